#include "scope/tracerenderer.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

const double px_limit = 1e7;

// A coordinate known not to be NaN, truncated to a whole pixel.
inline int clamp_px(double v)
{
    return int(std::max(-px_limit, std::min(px_limit, v)));
}

// Draws single points of the pen, spaced well apart, at first ... first +
// count - 1 along one axis, and reads back the extent each one paints along
// it; false unless every point paints a filled, opaque rectangle of the same
// extent across.
bool measure_points(const QPen& pen, const QPoint& offset, bool along_x, int first, int count, int reach,
                    std::vector<std::pair<int, int>>& out)
{
    const int space = 2 * reach + 1;
    const int off_along = along_x ? offset.x() : offset.y();
    const int off_across = along_x ? offset.y() : offset.x();
    const int length = off_along + first + count + reach + 1;
    QImage probe(along_x ? length : space, along_x ? space : length, QImage::Format_ARGB32_Premultiplied);
    if (probe.isNull())
        return false;
    out.assign(size_t(count), std::make_pair(0, 0));
    const int across = reach - off_across;  // device coordinate `reach` across
    std::pair<int, int> across_extent(1, 0);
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
            if (painted == 0 || lo_a == centre - reach || hi_a == centre + reach || lo_c == 0 || hi_c == space - 1
                || painted != (hi_a - lo_a + 1) * (hi_c - lo_c + 1))
                return false;
            if (across_extent.first > across_extent.second)
                across_extent = std::make_pair(lo_c, hi_c);
            else if (across_extent != std::make_pair(lo_c, hi_c))
                return false;
            out[size_t(i)] = std::make_pair(lo_a - centre, hi_a - centre);
        }
    }
    return true;
}

// The x of a time trace: the step summed once per value, as the screen
// has always placed its values.
struct SweepX {
    double x;
    double step;
    double next()
    {
        const double at = x;
        x += step;
        return at;
    }
};

// The x of a spectrum bin: its index times the step.
struct BinX {
    double x0;
    double step;
    int i;
    double next() { return x0 + i++ * step; }
};

// For x that never decreases: the first x past the pixel column cx, where
// a truncated coordinate leaves the column.
double column_end(int cx)
{
    if (cx >= int(px_limit))
        return std::numeric_limits<double>::infinity();
    if (cx >= 0)
        return cx + 1.0;
    return std::nextafter(double(cx), std::numeric_limits<double>::infinity());
}

// The scans of one pixel column, kept out of line so that their running
// values stay in registers: the drawing around them calls out.

// Lines: from value j, already in the column, on to the first value past
// end or the first gap; widens [v_min, v_max] by the values between. Gives
// the index of that first value (last when there is none), whose x is then
// in x.
template <typename X>
Q_NEVER_INLINE int scan_line_column(const double* v, int j, int last, X& gen, double& x, double end, double& v_min,
                                    double& v_max)
{
    X g = gen;
    double at = x;
    double lo = v_min;
    double hi = v_max;
    for (;;) {
        if (++j >= last)
            break;
        at = g.next();
        const double vj = v[j];
        if (at >= end || std::isnan(vj))
            break;
        lo = std::min(lo, vj);
        hi = std::max(hi, vj);
    }
    gen = g;
    x = at;
    v_min = lo;
    v_max = hi;
    return j;
}

// Points: marks with stamp the rows (less band_first, within band) of the
// values from j, already in the column, on to the first value past end,
// and widens [lo, hi] by them; a row outside the band is left out. Gives
// the index of that first value (last when there is none), whose x is then
// in x.
template <typename X>
Q_NEVER_INLINE int scan_point_column(const double* v, int j, int last, X& gen, double& x, double end,
                                     double y_zero, double y_scale, quint32* marks, quint32 stamp, int band_first,
                                     int band, int& lo, int& hi)
{
    X g = gen;
    double at = x;
    int top = lo;
    int bottom = hi;
    for (;;) {
        const double vj = v[j];
        if (!std::isnan(vj)) {
            const int r = clamp_px(y_zero - y_scale * vj) - band_first;
            if (unsigned(r) < unsigned(band)) {
                marks[r] = stamp;
                top = std::min(top, r);
                bottom = std::max(bottom, r);
            }
        }
        if (++j >= last)
            break;
        at = g.next();
        if (at >= end)
            break;
    }
    gen = g;
    x = at;
    lo = top;
    hi = bottom;
    return j;
}

// Skips the values from j, already in the column, on to the first value
// past end, as scan_point_column does.
template <typename X>
Q_NEVER_INLINE int skip_column(int j, int last, X& gen, double& x, double end)
{
    X g = gen;
    double at = x;
    for (;;) {
        if (++j >= last)
            break;
        at = g.next();
        if (at >= end)
            break;
    }
    gen = g;
    x = at;
    return j;
}

}  // namespace

QRect TraceRenderer::PointShape::run(int x, int lo, int hi) const
{
    const qint64 i = qint64(x) - x_first;
    const qint64 a = qint64(lo) - y_first;
    const qint64 b = qint64(hi) - y_first;
    if (i < 0 || i >= qint64(cols.size()) || a < 0 || b >= qint64(rows.size()))
        return QRect();
    return QRect(QPoint(x + cols[size_t(i)].first, lo + rows[size_t(a)].first),
                 QPoint(x + cols[size_t(i)].second, hi + rows[size_t(b)].second));
}

const TraceRenderer::PointShape& TraceRenderer::point_shape(const QPen& pen, const QPoint& offset, const QSize& size)
{
    QPen black(pen);
    black.setBrush(QBrush(Qt::black));
    for (const PointShape& kept : shapes)
        if (kept.pen == black && kept.offset == offset && kept.size == size)
            return kept;
    PointShape& shape = shapes[next_shape];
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
        const int nx = size.width() + reach - shape.x_first;
        const int ny = size.height() + reach - shape.y_first;
        shape.valid = nx > 0 && ny > 0 && measure_points(black, offset, true, shape.x_first, nx, reach, shape.cols)
                      && measure_points(black, offset, false, shape.y_first, ny, reach, shape.rows);
        // A run of rows joins up only where each next point's rows follow on.
        for (size_t i = 1; shape.valid && i < shape.rows.size(); ++i) {
            const int top = shape.rows[i].first + 1;
            const int bottom = shape.rows[i].second + 1;
            shape.valid = top >= shape.rows[i - 1].first && top <= shape.rows[i - 1].second + 1
                          && bottom >= shape.rows[i - 1].second;
        }
    }
    if (!shape.valid) {
        shape.cols.clear();
        shape.rows.clear();
    }
    return shape;
}

bool TraceRenderer::opaque_pen(const QPainter& painter, const QPen& pen)
{
    return pen.color().alpha() == 255 && pen.brush().style() == Qt::SolidPattern && !pen.brush().gradient()
           && painter.compositionMode() == QPainter::CompositionMode_SourceOver
           && !painter.testRenderHint(QPainter::Antialiasing);
}

const TraceRenderer::PointShape* TraceRenderer::shape_on_target(QPainter& painter, const QPen& pen)
{
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster || !painter.device())
        return nullptr;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())
        || std::fabs(t.dx()) > 16384 || std::fabs(t.dy()) > 16384 || painter.device()->devicePixelRatioF() != 1)
        return nullptr;
    const QPaintDevice* device = painter.device();
    const PointShape& shape =
        point_shape(pen, QPoint(int(t.dx()), int(t.dy())), QSize(device->width(), device->height()));
    return shape.valid ? &shape : nullptr;
}

void TraceRenderer::draw_batches(QPainter& painter, const QPen& pen)
{
    if (!points.empty())
        painter.drawPoints(points.data(), int(points.size()));
    if (!segs.empty())
        painter.drawLines(segs.data(), int(segs.size()));
    if (!rects.empty()) {
        const QBrush brush = painter.brush();
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.brush());
        painter.drawRects(rects.data(), int(rects.size()));
        painter.setBrush(brush);
        painter.setPen(pen);
    }
}

// Draws the values [first, last) of a trace. xy(i, x, y) yields the pixel
// position of value i (called once per i, in order, so it may keep a
// running sum). With lines, the first value is a point and each further
// value is joined to the one before; a NaN position breaks the trace and
// the next value starts it again with a point.
//
// Batched, the same points and segments go to the painter in two calls
// instead of one call each, and with an opaque pen work that cannot change
// a pixel is left out: a point already drawn in its column is not drawn
// again, and a run of segments inside one pixel column (a long sweep packs
// hundreds of values into each column) becomes the one vertical segment
// that covers the same pixels. Painting the same opaque pixels twice or in
// another order gives the same image. Points are gathered per column, and
// each run of adjacent rows is filled as the one rectangle its points paint.
//
// Two kinds of pen paint differently when their segments come in one call,
// so they keep one call per segment: a thin pen with flat caps (the painter
// joins them differently from separate lines) and a wide
// translucent pen with round caps (the overlaps are blended once instead of
// twice).
template <typename XY>
void TraceRenderer::draw_values(QPainter& painter, int first, int last, bool lines, bool batched, XY xy, int height)
{
    std::vector<int>& stacked = column_rows;
    const QPen pen = painter.pen();
    const bool opaque = opaque_pen(painter, pen);
    const bool thin = pen.widthF() <= 1;
    if (lines && (thin ? pen.capStyle() == Qt::FlatCap : !opaque && pen.capStyle() != Qt::SquareCap))
        batched = false;
    const bool dedupe = batched && opaque;
    const bool merge = batched && opaque && pen.style() == Qt::SolidLine && pen.capStyle() == Qt::SquareCap;
    // Points of an opaque pen are filled by runs where their shape on this
    // target is known.
    const PointShape* shape = dedupe && !lines ? shape_on_target(painter, pen) : nullptr;
    const bool stack = shape != nullptr;

    points.clear();
    segs.clear();
    rects.clear();
    if (batched) {
        const size_t n = size_t(std::max(0, last - first));
        if (lines)
            segs.reserve(merge ? std::min(n, size_t(65536)) : n);
        else
            points.reserve(dedupe ? std::min(n, size_t(65536)) : n);
    }
    if (dedupe)
        rows.assign(size_t(std::max(0, height)), 0);
    quint32 gen = 0;
    int column = 0;
    auto fresh = [&](const QPoint& p) {
        if (gen == 0 || p.x() != column) {
            column = p.x();
            ++gen;
        }
        if (p.y() < 0 || p.y() >= int(rows.size()))
            return true;
        quint32& seen = rows[size_t(p.y())];
        if (seen == gen)
            return false;
        seen = gen;
        return true;
    };

    bool run = false;
    int run_x = 0;
    int run_lo = 0;
    int run_hi = 0;
    auto flush = [&] {
        if (run)
            segs.push_back(QLine(run_x, run_lo, run_x, run_hi));
        run = false;
    };

    // Rows of the column being gathered for stacked points.
    stacked.clear();
    // In a column, every point marks its row with the column's own number
    // (no branch on whether it was seen: the rows walk skips repeats).
    int stack_x = INT_MIN;
    quint32 stack_gen = 0;
    int stack_lo = 0;
    int stack_hi = 0;
    bool stack_out = false;  // a row outside the screen, which has no mark
    auto emit_run = [&](int lo, int hi) {
        const QRect r = shape->run(stack_x, lo, hi);
        if (!r.isEmpty()) {
            rects.push_back(r);
        } else {
            for (qint64 y = lo; y <= hi; ++y)
                points.push_back(QPoint(stack_x, int(y)));
        }
    };
    auto flush_column = [&] {
        if (stacked.empty())
            return;
        const int lo = stack_lo;
        const int hi = stack_hi;
        const quint32 gen = stack_gen;
        if (!stack_out && qint64(hi) - lo < 4 * qint64(stacked.size()) + 16) {
            // Dense enough to walk the rows marked in this column.
            int start = lo;
            for (int y = lo + 1; y <= hi + 1; ++y) {
                if (y > hi || rows[size_t(y)] != gen) {
                    emit_run(start, y - 1);
                    while (y < hi && rows[size_t(y + 1)] != gen)
                        ++y;
                    start = y + 1;
                }
            }
        } else {
            std::sort(stacked.begin(), stacked.end());
            size_t a = 0;
            while (a < stacked.size()) {
                size_t b = a;
                while (b + 1 < stacked.size() && stacked[b + 1] - stacked[b] <= 1)
                    ++b;
                emit_run(stacked[a], stacked[b]);
                a = b + 1;
            }
        }
        stacked.clear();
        stack_out = false;
    };

    bool have_prev = false;
    QPoint prev;
    for (int i = first; i < last; ++i) {
        double x;
        double y;
        xy(i, x, y);
        if (std::isnan(x) || std::isnan(y)) {
            flush();
            have_prev = false;
            continue;
        }
        const QPoint p(clamp_px(x), clamp_px(y));
        if (!lines || !have_prev) {
            if (!batched) {
                painter.drawPoint(p);
            } else if (stack) {
                if (p.x() != stack_x) {
                    flush_column();
                    stack_x = p.x();
                    ++stack_gen;
                    stack_lo = stack_hi = p.y();
                }
                const int row = p.y();
                if (unsigned(row) < unsigned(rows.size()))
                    rows[size_t(row)] = stack_gen;
                else
                    stack_out = true;
                stack_lo = std::min(stack_lo, row);
                stack_hi = std::max(stack_hi, row);
                stacked.push_back(row);
            } else if (!dedupe || fresh(p)) {
                points.push_back(p);
            }
        } else if (!batched) {
            painter.drawLine(prev, p);
        } else if (merge && p.x() == prev.x()) {
            if (!run) {
                run = true;
                run_x = p.x();
                run_lo = run_hi = prev.y();
            }
            run_lo = std::min(run_lo, p.y());
            run_hi = std::max(run_hi, p.y());
        } else {
            flush();
            segs.push_back(QLine(prev, p));
        }
        prev = p;
        have_prev = true;
    }
    flush();
    flush_column();
    draw_batches(painter, pen);
}

// The fast form of draw_values for traces whose x never decreases from one
// value to the next, so that the values of one pixel column come together:
// gen.next() yields the x of each value in turn, y = y_zero - y_scale * v[i].
// False where it does not apply: the caller then draws with draw_values.
//
// It hands the painter the same strokes as draw_values, without the work
// per value on coordinates. Lines: the values of one column are joined to
// the previous column's last value and cover the rows between the smallest
// and the largest of them; as the row of a value moves only one way while
// the value grows, the smallest and largest value give those rows. Points:
// each column marks the rows of its values and fills each run of marked
// rows as the rectangle its points paint. Strokes that cannot reach the
// clip are left out.
template <typename X>
bool TraceRenderer::draw_columns(QPainter& painter, const double* v, int first, int last, X gen, double y_zero,
                                 double y_scale, bool lines)
{
    if (!std::isfinite(y_zero) || !std::isfinite(y_scale) || y_scale == 0)
        return false;
    const QPen pen = painter.pen();
    if (!opaque_pen(painter, pen))
        return false;
    const PointShape* shape = nullptr;
    if (lines) {
        if (pen.style() != Qt::SolidLine || pen.capStyle() != Qt::SquareCap)
            return false;
    } else {
        shape = shape_on_target(painter, pen);
        if (!shape)
            return false;
    }

    // Anything farther than a pen's reach outside the clip paints nothing.
    const int reach = int(std::min(1e6, std::ceil(pen.widthF()))) + 2;
    QRect visible(QPoint(-int(px_limit), -int(px_limit)), QPoint(int(px_limit), int(px_limit)));
    if (painter.hasClipping() && painter.deviceTransform().type() <= QTransform::TxTranslate)
        visible = painter.clipBoundingRect().toAlignedRect().adjusted(-reach, -reach, reach, reach);
    const int vis_left = visible.left();
    const int vis_right = visible.right();
    const int vis_top = visible.top();
    const int vis_bottom = visible.bottom();

    points.clear();
    segs.clear();
    rects.clear();
    auto row_of = [y_zero, y_scale](double value) { return clamp_px(y_zero - y_scale * value); };
    // A larger value lies higher up (a smaller row) when the scale is positive.
    const bool up = y_scale > 0;

    if (lines) {
        auto add_seg = [&](const QPoint& a, const QPoint& b) {
            if (std::max(a.x(), b.x()) < vis_left || std::min(a.x(), b.x()) > vis_right
                || std::max(a.y(), b.y()) < vis_top || std::min(a.y(), b.y()) > vis_bottom)
                return;
            segs.push_back(QLine(a, b));
        };
        bool have_prev = false;
        QPoint prev;
        auto add_column = [&](int cx, double v_first, double v_last, double v_min, double v_max, bool run) {
            const QPoint entry(cx, row_of(v_first));
            if (!have_prev) {
                if (visible.contains(entry))
                    points.push_back(entry);
            } else {
                add_seg(prev, entry);
            }
            if (run)
                add_seg(QPoint(cx, row_of(up ? v_max : v_min)), QPoint(cx, row_of(up ? v_min : v_max)));
            prev = QPoint(cx, row_of(v_last));
            have_prev = true;
        };
        double x = first < last ? gen.next() : 0.0;
        int i = first;
        while (i < last) {
            const double value = v[i];
            if (std::isnan(value)) {
                // A gap: the next value starts the trace again.
                have_prev = false;
                if (++i < last)
                    x = gen.next();
                continue;
            }
            const int cx = clamp_px(x);
            double v_min = value;
            double v_max = value;
            const int j = scan_line_column(v, i, last, gen, x, column_end(cx), v_min, v_max);
            add_column(cx, value, v[j - 1], v_min, v_max, j - i > 1);
            i = j;
        }
    } else {
        // Rows are marked with the number of their column, in the band of
        // rows the shape was measured for, which must hold every row that
        // can reach the clip.
        const int band_first = shape->y_first;
        const int band = int(shape->rows.size());
        if (vis_top < band_first || vis_bottom >= band_first + band)
            return false;
        rows.assign(size_t(band), 0);
        quint32* marks = rows.data();
        quint32 stamp = 0;
        auto add_run = [&](int cx, int a, int b) {
            const QRect r = shape->run(cx, band_first + a, band_first + b);
            if (!r.isEmpty()) {
                rects.push_back(r);
            } else {
                for (int y = a; y <= b; ++y)
                    points.push_back(QPoint(cx, band_first + y));
            }
        };
        auto add_column = [&](int cx, int lo, int hi) {
            int start = lo;
            for (int r = lo + 1; r <= hi + 1; ++r) {
                if (r > hi || marks[r] != stamp) {
                    add_run(cx, start, r - 1);
                    while (r < hi && marks[r + 1] != stamp)
                        ++r;
                    start = r + 1;
                }
            }
        };
        double x = first < last ? gen.next() : 0.0;
        int i = first;
        while (i < last) {
            const int cx = clamp_px(x);
            const double end = column_end(cx);
            if (cx < vis_left || cx > vis_right) {
                i = skip_column(i, last, gen, x, end);
                continue;
            }
            ++stamp;
            int lo = INT_MAX;
            int hi = INT_MIN;
            i = scan_point_column(v, i, last, gen, x, end, y_zero, y_scale, marks, stamp, band_first, band, lo, hi);
            if (lo <= hi)
                add_column(cx, lo, hi);
        }
    }
    draw_batches(painter, pen);
    return true;
}

TraceRenderer::TraceRenderer() : next_shape(0) {}

void TraceRenderer::draw_sweep(QPainter& painter, const double* v, int first, int last, double x0, double x_step,
                               double y_zero, double y_scale, bool lines, bool batched, int height)
{
    if (batched && std::isfinite(x0) && std::isfinite(x_step) && x_step >= 0
        && draw_columns(painter, v, first, last, SweepX{x0, x_step}, y_zero, y_scale, lines))
        return;
    double x = x0;
    draw_values(painter, first, last, lines, batched,
                [&](int i, double& px_x, double& px_y) {
                    px_x = x;
                    px_y = y_zero - y_scale * v[i];
                    x += x_step;
                },
                height);
}

void TraceRenderer::draw_bins(QPainter& painter, const double* amp, int count, double x0, double x_step,
                              double y_zero, double y_scale, bool batched, int height)
{
    // Only the bins whose lines can reach the clip, one more on each side:
    // a spectrum's upper half and a zoomed one's hidden bins cost nothing.
    int first = 0;
    int last = count;
    if (painter.hasClipping() && std::isfinite(x0) && std::isfinite(x_step) && x_step > 0) {
        const QRectF clip = painter.clipBoundingRect();
        const double reach = std::min(1e6, std::ceil(painter.pen().widthF())) + 2;
        const double lo = std::floor((clip.left() - reach - x0) / x_step) - 1;
        const double hi = std::ceil((clip.right() + reach - x0) / x_step) + 2;
        first = int(std::max(0.0, std::min(double(count), lo)));
        last = int(std::max(double(first), std::min(double(count), hi)));
    }
    if (batched && std::isfinite(x0) && std::isfinite(x_step) && x_step >= 0
        && draw_columns(painter, amp, first, last, BinX{x0, x_step, first}, y_zero, y_scale, true))
        return;
    draw_values(painter, first, last, true, batched,
                [&](int i, double& px_x, double& px_y) {
                    px_x = x0 + i * x_step;
                    px_y = y_zero - y_scale * amp[i];
                },
                height);
}

void TraceRenderer::draw_xy(QPainter& painter, const double* vx, const double* vy, int first, int last, double x0,
                            double x_scale, double y0, double y_scale, bool lines, bool batched, int height)
{
    draw_values(painter, first, last, lines, batched,
                [&](int i, double& px_x, double& px_y) {
                    px_x = x0 + x_scale * vx[i];
                    px_y = y0 - y_scale * vy[i];
                },
                height);
}
