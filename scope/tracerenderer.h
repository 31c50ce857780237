#ifndef KARVELITH_SCOPE_TRACERENDERER_H
#define KARVELITH_SCOPE_TRACERENDERER_H

#include <QLine>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <utility>
#include <vector>

class QPainter;

// Draws the traces of one screen: runs of values as points or as lines
// joining them, in pixel coordinates truncated toward zero, with the
// painter's pen and clip. A value whose position is not a number breaks the
// trace; with lines, the next value starts it again with a point.
//
// Batched, the traces go to the painter in a few calls with the work that
// cannot change a pixel left out, and give the same image as one call per
// value (batched false), which stays for comparison.
class TraceRenderer
{
public:
    TraceRenderer();

    // Values [first, last) of a time trace: value i at x = x0 plus x_step
    // summed once per value before it, y = y_zero - y_scale * v[i].
    void draw_sweep(QPainter& painter, const double* v, int first, int last, double x0, double x_step,
                    double y_zero, double y_scale, bool lines, bool batched, int height);
    // Bins [0, count) of a spectrum, joined by lines: bin i at
    // x = x0 + i * x_step, y = y_zero - y_scale * amp[i].
    void draw_bins(QPainter& painter, const double* amp, int count, double x0, double x_step, double y_zero,
                   double y_scale, bool batched, int height);
    // Pairs [first, last) of an X-Y figure: pair i at x = x0 + x_scale * vx[i],
    // y = y0 - y_scale * vy[i].
    void draw_xy(QPainter& painter, const double* vx, const double* vy, int first, int last, double x0,
                 double x_scale, double y0, double y_scale, bool lines, bool batched, int height);

private:
    // Where the points of one pen paint on one target, measured for every
    // column and row a point can take on the screen. A point is drawn as a
    // rectangle whose edges follow from its x and from its y alone, so a
    // point at (x, y) paints the columns x + cols[x - x_first] and the rows
    // y + rows[y - y_first] (first and last, relative to the point). The
    // painter rounds wide strokes by where they lie on the target, so the
    // measuring is done at the screen's offset on it; a point it cannot
    // vouch for is drawn as a point.
    struct PointShape {
        QPen pen{Qt::NoPen};
        QPoint offset;
        QSize size;
        bool valid = false;
        int x_first = 0;
        int y_first = 0;
        std::vector<std::pair<int, int>> cols;
        std::vector<std::pair<int, int>> rows;

        // The rectangle the points (x, lo) ... (x, hi) paint together, or an
        // empty one where they lie outside what was measured.
        QRect run(int x, int lo, int hi) const;
    };

    // The shape of the pen's points on a target of the size at the offset,
    // measured once and kept while they stay the same. A few are kept, so
    // that two channels drawn with pens of different widths do not measure
    // again at every paint.
    const PointShape& point_shape(const QPen& pen, const QPoint& offset, const QSize& size);

    // An opaque pen paints the same pixels however often and in whatever
    // order its strokes come.
    static bool opaque_pen(const QPainter& painter, const QPen& pen);
    // The measured shape of the pen's points where the painter's target
    // allows one, else null.
    const PointShape* shape_on_target(QPainter& painter, const QPen& pen);
    // Hands the gathered points, segments and rectangles to the painter.
    void draw_batches(QPainter& painter, const QPen& pen);

    template <typename X>
    bool draw_columns(QPainter& painter, const double* v, int first, int last, X gen, double y_zero,
                      double y_scale, bool lines);
    template <typename XY>
    void draw_values(QPainter& painter, int first, int last, bool lines, bool batched, XY xy, int height);

    PointShape shapes[4];
    int next_shape;

    // Scratch space, reused between paints so a long sweep allocates once.
    std::vector<QPoint> points;
    std::vector<QLine> segs;
    std::vector<quint32> rows;  // per row: the column in which a point was last drawn
    std::vector<int> column_rows;  // rows of one column's points
    std::vector<QRect> rects;   // runs of points as the rectangles they paint
};

#endif
