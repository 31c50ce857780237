#ifndef KARVELITH_SCOPE_POINTSHAPES_H
#define KARVELITH_SCOPE_POINTSHAPES_H

#include <QPen>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <utility>
#include <vector>

class QPainter;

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

// The shapes of a few pens' points, each measured once and kept while pen,
// target size and offset stay the same. Filling a column's points as one
// rectangle is what makes a long sweep of wide points cheap (48 000 points of
// width 3 in about a tenth of the time), so the measuring pays for itself. A
// few are kept, so that two channels drawn with pens of different widths do
// not measure again at every paint.
class PointShapes
{
public:
    // The measured shape of the pen's points where the painter's target
    // allows one, else null.
    const PointShape* on_target(QPainter& painter, const QPen& pen);

private:
    // The shape of the pen's points on a target of the size at the offset,
    // measured unless it is kept.
    const PointShape& measure(const QPen& pen, const QPoint& offset, const QSize& size);

    PointShape shapes[4];
    int next_shape = 0;
};

#endif
