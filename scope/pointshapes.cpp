/*
 * Measures, by painting probe points into an offscreen image, which columns and rows a pen's point
 * covers at each x and y of a target, so a vertical run of points can be filled as one rectangle.
 * on_target accepts only a raster painter with a whole-pixel translation and pixel ratio 1, then
 * asks measure. measure returns a kept shape when pen, offset and size match; otherwise it reuses
 * one of four slots and probes each axis with measure_points. A shape is valid only if every point
 * paints an opaque, filled rectangle and successive rows chain up.
 */
#include "scope/pointshapes.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Draws single points of the pen, spaced well apart, at first ... first +
// count - 1 along one axis, and reads back the extent each one paints along
// it; false unless every point paints a filled, opaque rectangle of the same
// extent across.
bool measure_points(const QPen& pen, const QPoint& offset, bool along_x, int first, int count, int reach,
                    std::vector<std::pair<int, int>>& out)
{
    // Each probed point owns a window of reach pixels on each side: reach 5 gives 11, so points
    // painted space apart never meet.
    const int space = 2 * reach + 1;
    const int off_along = along_x ? offset.x() : offset.y();
    const int off_across = along_x ? offset.y() : offset.x();
    const int length = off_along + first + count + reach + 1;
    QImage probe(along_x ? length : space, along_x ? space : length, QImage::Format_ARGB32_Premultiplied);
    if (probe.isNull())
        return false;
    out.assign(size_t(count), std::make_pair(0, 0));
    // Puts the point at the window's centre on the device: offset across 3 and reach 5 give 2.
    const int across = reach - off_across;  // device coordinate `reach` across
    std::pair<int, int> across_extent(1, 0);
    // Points space apart share one pass, so count points need at most space passes, each index
    // painted once.
    for (int phase = 0; phase < space && phase < count; ++phase) {
        probe.fill(Qt::transparent);
        {
            QPainter painter(&probe);
            painter.translate(offset);
            painter.setPen(pen);
            for (int i = phase; i < count; i += space)
                painter.drawPoint(along_x ? QPoint(first + i, across) : QPoint(across, first + i));
        }
        for (int i = phase; i < count; i += space) {
            const int centre = off_along + first + i;  // device coordinate along
            int lo_a = INT_MAX, hi_a = INT_MIN, lo_c = INT_MAX, hi_c = INT_MIN;
            int painted = 0;
            for (int c = 0; c < space; ++c) {
                for (int a = centre - reach; a <= centre + reach; ++a) {
                    const QRgb px = along_x ? reinterpret_cast<const QRgb*>(probe.constScanLine(c))[a]
                                            : reinterpret_cast<const QRgb*>(probe.constScanLine(a))[c];
                    if (qAlpha(px) == 0)
                        continue;
                    if (qAlpha(px) != 255)
                        return false;
                    ++painted;
                    lo_a = std::min(lo_a, a);
                    hi_a = std::max(hi_a, a);
                    lo_c = std::min(lo_c, c);
                    hi_c = std::max(hi_c, c);
                }
            }
            // A point touching its window's edge may reach beyond it; painted equal to the
            // bounding box's area proves a solid rectangle.
            if (painted == 0 || lo_a == centre - reach || hi_a == centre + reach || lo_c == 0 || hi_c == space - 1
                || painted != (hi_a - lo_a + 1) * (hi_c - lo_c + 1))
                return false;
            // The empty pair (1, 0) lets the first point set the extent across; every later point
            // must match it.
            if (across_extent.first > across_extent.second)
                across_extent = std::make_pair(lo_c, hi_c);
            else if (across_extent != std::make_pair(lo_c, hi_c))
                return false;
            // Stored relative to the point: a point at 10 painting 9 to 11 gives (-1, 1).
            out[size_t(i)] = std::make_pair(lo_a - centre, hi_a - centre);
        }
    }
    return true;
}

}  // namespace

QRect PointShape::run(int x, int lo, int hi) const
{
    // 64-bit so extreme coordinates cannot overflow the subtraction.
    const qint64 i = qint64(x) - x_first;
    const qint64 a = qint64(lo) - y_first;
    const qint64 b = qint64(hi) - y_first;
    if (i < 0 || i >= qint64(cols.size()) || a < 0 || b >= qint64(rows.size()))
        return QRect();
    // The top comes from lo's rows and the bottom from hi's; the chaining checked in measure makes
    // the rows between them covered.
    return QRect(QPoint(x + cols[size_t(i)].first, lo + rows[size_t(a)].first),
                 QPoint(x + cols[size_t(i)].second, hi + rows[size_t(b)].second));
}

const PointShape& PointShapes::measure(const QPen& pen, const QPoint& offset, const QSize& size)
{
    // Only alpha is read, so pens differing only in colour share one measurement.
    QPen black(pen);
    black.setBrush(QBrush(Qt::black));
    for (const PointShape& kept : shapes)
        if (kept.pen == black && kept.offset == offset && kept.size == size)
            return kept;
    PointShape& shape = shapes[next_shape];
    // The four slots are overwritten in turn, oldest first.
    next_shape = (next_shape + 1) % 4;
    shape.pen = black;
    shape.offset = offset;
    shape.size = size;
    shape.cols.clear();
    shape.rows.clear();
    const double width = std::ceil(pen.widthF());
    shape.valid = width <= 32;
    if (shape.valid) {
        const int reach = int(width) + 2;
        // Only where the probe's neighbourhood of a point lies on the image.
        shape.x_first = std::max(-reach, reach - offset.x());
        shape.y_first = std::max(-reach, reach - offset.y());
        // Covers reach columns past the target's far edge: width 100, reach 5 and x_first 5 give
        // 100.
        const int nx = size.width() + reach - shape.x_first;
        const int ny = size.height() + reach - shape.y_first;
        shape.valid = nx > 0 && ny > 0 && measure_points(black, offset, true, shape.x_first, nx, reach, shape.cols)
                      && measure_points(black, offset, false, shape.y_first, ny, reach, shape.rows);
        // A run of rows joins up only where each next point's rows follow on.
        for (size_t i = 1; shape.valid && i < shape.rows.size(); ++i) {
            // Shifted by one because the next point lies a row lower; its top must touch or
            // overlap the previous rows and its bottom not lie above theirs.
            const int top = shape.rows[i].first + 1;
            const int bottom = shape.rows[i].second + 1;
            shape.valid = top >= shape.rows[i - 1].first && top <= shape.rows[i - 1].second + 1
                          && bottom >= shape.rows[i - 1].second;
        }
    }
    // A failed shape stays in its slot, so the same pen, offset and size return it without probing
    // again.
    if (!shape.valid) {
        shape.cols.clear();
        shape.rows.clear();
    }
    return shape;
}

const PointShape* PointShapes::on_target(QPainter& painter, const QPen& pen)
{
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster || !painter.device())
        return nullptr;
    const QTransform t = painter.deviceTransform();
    // Rotation, scaling or a fractional offset change how strokes round, so no measured shape
    // applies.
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())
        || std::fabs(t.dx()) > 16384 || std::fabs(t.dy()) > 16384 || painter.device()->devicePixelRatioF() != 1)
        return nullptr;
    const QPaintDevice* device = painter.device();
    const PointShape& measured =
        measure(pen, QPoint(int(t.dx()), int(t.dy())), QSize(device->width(), device->height()));
    // Null tells the caller to draw plain points.
    return measured.valid ? &measured : nullptr;
}
