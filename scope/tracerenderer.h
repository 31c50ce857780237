#ifndef KARVELITH_SCOPE_TRACERENDERER_H
#define KARVELITH_SCOPE_TRACERENDERER_H

#include "scope/pointshapes.h"

#include <QLine>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <algorithm>
#include <vector>

class QPainter;

// The farthest a pixel coordinate lies from the origin: far outside any
// screen, well within what the painter's integers hold.
constexpr double px_limit = 1e7;

// A coordinate known not to be NaN, truncated to a whole pixel.
inline int clamp_px(double v)
{
    return int(std::max(-px_limit, std::min(px_limit, v)));
}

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
    // Values [first, last) of a time trace: value i at x = x0 plus x_step
    // summed once per value before it, y = y_zero - y_scale * v[i].
    void draw_sweep(QPainter& painter, const double* v, int first, int last, double x0, double x_step, double y_zero,
                    double y_scale, bool lines, bool batched, int height);
    // Bins [0, count) of a spectrum, joined by lines: bin i at
    // x = x0 + i * x_step, y = y_zero - y_scale * amp[i].
    void draw_bins(QPainter& painter, const double* amp, int count, double x0, double x_step, double y_zero,
                   double y_scale, bool batched, int height);
    // Pairs [first, last) of an X-Y figure: pair i at x = x0 + x_scale * vx[i],
    // y = y0 - y_scale * vy[i].
    void draw_xy(QPainter& painter, const double* vx, const double* vy, int first, int last, double x0, double x_scale,
                 double y0, double y_scale, bool lines, bool batched, int height);

private:
    // How one trace goes to the painter, chosen once from the pen, the
    // target and the trace. Painting the same opaque pixels twice or in
    // another order gives the same image, which the batched paths use.
    enum class Path {
        per_value,      // one call per value: asked for, or a pen that paints otherwise in one call
        gathered,       // every point and segment, in two calls
        once,           // an opaque pen's points drawn once per pixel
        merged,         // as once, and the segments inside one pixel column as one
        stacked,        // an opaque pen's points of known shape, each column's runs of rows as rectangles
        column_lines,   // x never decreases: each column's values as one vertical segment
        column_points,  // x never decreases: each column's marked rows as rectangles
    };
    struct Plan {
        Path path = Path::per_value;
        const PointShape* shape = nullptr;  // the points' shape, for the paths that fill runs
        QRect visible;                      // where strokes can reach the clip, for the column paths
        bool thin = false;                  // a pen of width 1 or less, whose column lines are rectangles
    };
    // The rows a thin pen paints in one pixel column, which follow on.
    struct ColumnSpan {
        bool open = false;
        int x = 0;
        int lo = 0;
        int hi = 0;
        void start(const QPoint& p)
        {
            open = true;
            x = p.x();
            lo = hi = p.y();
        }
        void add(int row)
        {
            lo = std::min(lo, row);
            hi = std::max(hi, row);
        }
    };

    // columns: the trace's x never decreases and its rows are finite.
    Plan choose_path(QPainter& painter, bool lines, bool batched, bool columns);
    static bool columns_apply(double x0, double x_step, double y_zero, double y_scale);
    // An opaque pen paints the same pixels however often and in whatever
    // order its strokes come.
    static bool opaque_pen(const QPainter& painter, const QPen& pen);
    // Hands the gathered points, segments and rectangles to the painter.
    void draw_batches(QPainter& painter);
    void clear_batches();
    // The points (x, lo) ... (x, hi) as the rectangle they paint, or one by
    // one where the shape does not cover them.
    void add_point_run(const PointShape& shape, int x, int lo, int hi);

    template <typename X>
    void draw_columns(QPainter& painter, const Plan& plan, const double* v, int first, int last, X gen, double y_zero,
                      double y_scale);
    template <typename X>
    void draw_column_lines(const Plan& plan, const double* v, int first, int last, X gen, double y_zero,
                           double y_scale);
    template <typename X>
    void draw_column_points(const Plan& plan, const double* v, int first, int last, X gen, double y_zero,
                            double y_scale);
    template <typename XY>
    void draw_values(QPainter& painter, const Plan& plan, int first, int last, bool lines, XY xy, int height);
    template <typename XY>
    void gather_values(Path path, int first, int last, bool lines, XY xy);
    template <typename XY>
    void stack_points(const PointShape& shape, int first, int last, XY xy);

    PointShapes shapes;

    // Scratch space, reused between paints so a long sweep allocates once.
    std::vector<QPoint> points;
    std::vector<QLine> segs;
    std::vector<quint32> rows;     // per row: the column in which a point was last drawn
    std::vector<int> column_rows;  // rows of one column's points
    std::vector<QRect> rects;      // runs of points as the rectangles they paint
};

#endif
