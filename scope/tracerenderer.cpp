#include "scope/tracerenderer.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// The row of a value on a trace of the zero row and scale.
inline int row_of(double y_zero, double y_scale, double v)
{
    return clamp_px(y_zero - y_scale * v);
}

// How far outside its position a stroke of the pen can paint.
int pen_reach(const QPen& pen)
{
    return int(std::min(1e6, std::ceil(pen.widthF()))) + 2;
}

// Anything farther than a pen's reach outside the clip paints nothing.
QRect visible_rect(const QPainter& painter, const QPen& pen)
{
    const int reach = pen_reach(pen);
    if (painter.hasClipping() && painter.deviceTransform().type() <= QTransform::TxTranslate)
        return painter.clipBoundingRect().toAlignedRect().adjusted(-reach, -reach, reach, reach);
    return QRect(QPoint(-int(px_limit), -int(px_limit)), QPoint(int(px_limit), int(px_limit)));
}

// Walks the values [first, last) of a trace: xy(i, x, y) yields the pixel
// position of value i (called once per i, in order, so it may keep a
// running sum). Without lines every value is a point; with lines the first
// value is a point and each further value a segment from the one before. A
// NaN position is a gap: the next value starts the trace again.
template <typename XY, typename Point, typename Seg, typename Gap>
inline void walk_values(int first, int last, bool lines, XY& xy, Point point, Seg seg, Gap gap)
{
    bool have_prev = false;
    QPoint prev;
    for (int i = first; i < last; ++i) {
        double x;
        double y;
        xy(i, x, y);
        if (std::isnan(x) || std::isnan(y)) {
            gap();
            have_prev = false;
            continue;
        }
        const QPoint p(clamp_px(x), clamp_px(y));
        if (!lines || !have_prev)
            point(p);
        else
            seg(prev, p);
        prev = p;
        have_prev = true;
    }
}

// Whether a point is the first drawn at its pixel: rows[y] holds the
// number of the column in which row y last had a point.
struct FirstInPixel {
    std::vector<quint32>& rows;
    quint32 gen = 0;
    int column = 0;

    bool operator()(const QPoint& p)
    {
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
    }
};

// Calls run(a, b) for each run a ... b of rows in [lo, hi] whose mark is
// stamp; rows lo and hi are marked.
template <typename Run>
inline void marked_runs(const quint32* marks, quint32 stamp, int lo, int hi, Run run)
{
    int start = lo;
    for (int r = lo + 1; r <= hi + 1; ++r) {
        if (r > hi || marks[r] != stamp) {
            run(start, r - 1);
            while (r < hi && marks[r + 1] != stamp)
                ++r;
            start = r + 1;
        }
    }
}

// Sorts the rows and calls run(a, b) for each run a ... b of them that
// follow on.
template <typename Run>
void sorted_runs(std::vector<int>& rows, Run run)
{
    std::sort(rows.begin(), rows.end());
    size_t a = 0;
    while (a < rows.size()) {
        size_t b = a;
        while (b + 1 < rows.size() && rows[b + 1] - rows[b] <= 1)
            ++b;
        run(rows[a], rows[b]);
        a = b + 1;
    }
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

// Steps from value j, already in the column, on to the first value that
// take(k, in) refuses; take is asked for each value k after j, with in
// telling whether k still lies in the column (x before end), and refuses
// at least every value past it. Gives the index of the value it stopped at
// (last when there is none), whose x is then in x.
template <typename X, typename Take>
Q_ALWAYS_INLINE int walk_in_column(int j, int last, X& gen, double& x, double end, Take take)
{
    X g = gen;
    double at = x;
    for (;;) {
        if (++j >= last)
            break;
        at = g.next();
        if (!take(j, !(at >= end)))
            break;
    }
    gen = g;
    x = at;
    return j;
}

// Lines: from value j, already in the column, on to the first value past
// end or the first gap; widens [v_min, v_max] by the values between.
template <typename X>
Q_NEVER_INLINE int scan_line_column(const double* v, int j, int last, X& gen, double& x, double end, double& v_min,
                                    double& v_max)
{
    double lo = v_min;
    double hi = v_max;
    j = walk_in_column(j, last, gen, x, end, [&](int k, bool in) {
        // Read before the test, so the load overlaps the comparison of x.
        const double vk = v[k];
        if (!in || std::isnan(vk))
            return false;
        lo = std::min(lo, vk);
        hi = std::max(hi, vk);
        return true;
    });
    v_min = lo;
    v_max = hi;
    return j;
}

// Points: marks with stamp the rows (less band_first, within band) of the
// values from j, already in the column, on to the first value past end,
// and widens [lo, hi] by them; a row outside the band is left out.
template <typename X>
Q_NEVER_INLINE int scan_point_column(const double* v, int j, int last, X& gen, double& x, double end, double y_zero,
                                     double y_scale, quint32* marks, quint32 stamp, int band_first, int band, int& lo,
                                     int& hi)
{
    int top = lo;
    int bottom = hi;
    auto mark = [&](int k) {
        const double vk = v[k];
        if (!std::isnan(vk)) {
            const int r = row_of(y_zero, y_scale, vk) - band_first;
            if (unsigned(r) < unsigned(band)) {
                marks[r] = stamp;
                top = std::min(top, r);
                bottom = std::max(bottom, r);
            }
        }
    };
    mark(j);
    j = walk_in_column(j, last, gen, x, end, [&](int k, bool in) {
        if (in)
            mark(k);
        return in;
    });
    lo = top;
    hi = bottom;
    return j;
}

// Skips the values from j, already in the column, on to the first value
// past end, as scan_point_column does.
template <typename X>
Q_NEVER_INLINE int skip_column(int j, int last, X& gen, double& x, double end)
{
    return walk_in_column(j, last, gen, x, end, [](int, bool in) { return in; });
}

// Walks the values [first, last) of a trace whose x never decreases, one
// pixel column at a time: column(cx, v_first, v_last, v_min, v_max, run)
// for the values of column cx up to a gap (run: more than one value), and
// gap() for each NaN value.
template <typename X, typename Column, typename Gap>
void walk_columns(const double* v, int first, int last, X& gen, Column column, Gap gap)
{
    double x = first < last ? gen.next() : 0.0;
    int i = first;
    while (i < last) {
        const double value = v[i];
        if (std::isnan(value)) {
            gap();
            if (++i < last)
                x = gen.next();
            continue;
        }
        const int cx = clamp_px(x);
        double v_min = value;
        double v_max = value;
        const int j = scan_line_column(v, i, last, gen, x, column_end(cx), v_min, v_max);
        column(cx, value, v[j - 1], v_min, v_max, j - i > 1);
        i = j;
    }
}

}  // namespace

// Two kinds of pen paint differently when their segments come in one call,
// so they keep one call per segment: a thin pen with flat caps (the painter
// joins them differently from separate lines) and a wide translucent pen
// with round caps (the overlaps are blended once instead of twice).
TraceRenderer::Plan TraceRenderer::choose_path(QPainter& painter, bool lines, bool batched, bool columns)
{
    Plan plan;
    const QPen pen = painter.pen();
    const bool opaque = opaque_pen(painter, pen);
    const bool thin = pen.widthF() <= 1;
    if (!batched || (lines && (thin ? pen.capStyle() == Qt::FlatCap : !opaque && pen.capStyle() != Qt::SquareCap)))
        return plan;
    plan.path = Path::gathered;
    if (!opaque)
        return plan;
    plan.visible = visible_rect(painter, pen);
    if (lines) {
        const bool square = pen.style() == Qt::SolidLine && pen.capStyle() == Qt::SquareCap;
        plan.path = !square ? Path::once : columns ? Path::column_lines : Path::merged;
        // The painter's rule for one-pixel lines holds on whole pixels:
        // scaled, the pen is wider than a column.
        const QTransform t = painter.deviceTransform();
        plan.thin =
            thin && t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
        return plan;
    }
    plan.shape = shapes.on_target(painter, pen);
    if (!plan.shape) {
        plan.path = Path::once;
        return plan;
    }
    // Columns mark their rows in the band the shape was measured for, which
    // must hold every row that can reach the clip.
    const int band_first = plan.shape->y_first;
    const int band_end = band_first + int(plan.shape->rows.size());
    const bool in_band = plan.visible.top() >= band_first && plan.visible.bottom() < band_end;
    plan.path = columns && in_band ? Path::column_points : Path::stacked;
    return plan;
}

bool TraceRenderer::columns_apply(double x0, double x_step, double y_zero, double y_scale)
{
    return std::isfinite(x0) && std::isfinite(x_step) && x_step >= 0 && std::isfinite(y_zero) && std::isfinite(y_scale)
           && y_scale != 0;
}

bool TraceRenderer::opaque_pen(const QPainter& painter, const QPen& pen)
{
    return pen.color().alpha() == 255 && pen.brush().style() == Qt::SolidPattern && !pen.brush().gradient()
           && painter.compositionMode() == QPainter::CompositionMode_SourceOver
           && !painter.testRenderHint(QPainter::Antialiasing);
}

void TraceRenderer::draw_batches(QPainter& painter)
{
    const QPen pen = painter.pen();  // a copy: the rectangles change the painter's own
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

void TraceRenderer::clear_batches()
{
    points.clear();
    segs.clear();
    rects.clear();
}

void TraceRenderer::add_point_run(const PointShape& shape, int x, int lo, int hi)
{
    const QRect r = shape.run(x, lo, hi);
    if (!r.isEmpty()) {
        rects.push_back(r);
    } else {
        for (qint64 y = lo; y <= hi; ++y)
            points.push_back(QPoint(x, int(y)));
    }
}

// Draws the values [first, last) of a trace on the plan's path, from the
// positions xy(i, x, y) yields (see walk_values).
template <typename XY>
void TraceRenderer::draw_values(QPainter& painter, const Plan& plan, int first, int last, bool lines, XY xy, int height)
{
    if (plan.path == Path::per_value) {
        walk_values(
            first, last, lines, xy, [&](const QPoint& p) { painter.drawPoint(p); },
            [&](const QPoint& a, const QPoint& b) { painter.drawLine(a, b); }, [] {});
        return;
    }
    clear_batches();
    // An opaque pen leaves out strokes, so fewer than one per value.
    const size_t n = size_t(std::max(0, last - first));
    const bool fewer = lines ? plan.path == Path::merged : plan.path != Path::gathered;
    const size_t most = fewer ? std::min(n, size_t(65536)) : n;
    if (lines)
        segs.reserve(most);
    else
        points.reserve(most);
    if (plan.path != Path::gathered)
        rows.assign(size_t(std::max(0, height)), 0);
    if (plan.path == Path::stacked)
        stack_points(*plan.shape, first, last, xy);
    else
        gather_values(plan.path, first, last, lines, xy);
    draw_batches(painter);
}

// The points and segments of a trace in two batches. Once and merged leave
// out a point already drawn in its column; merged makes a run of segments
// inside one pixel column (a long sweep packs hundreds of values into each
// column) the one vertical segment that covers the same pixels.
template <typename XY>
void TraceRenderer::gather_values(Path path, int first, int last, bool lines, XY xy)
{
    FirstInPixel fresh{rows};
    const bool once = path != Path::gathered;
    const bool merge = path == Path::merged;
    bool run = false;
    int run_x = 0;
    int run_lo = 0;
    int run_hi = 0;
    auto flush = [&] {
        if (run)
            segs.push_back(QLine(run_x, run_lo, run_x, run_hi));
        run = false;
    };
    auto add_seg = [&](const QPoint& a, const QPoint& b) {
        if (!merge || b.x() != a.x()) {
            flush();
            segs.push_back(QLine(a, b));
            return;
        }
        if (!run) {
            run = true;
            run_x = b.x();
            run_lo = run_hi = a.y();
        }
        run_lo = std::min(run_lo, b.y());
        run_hi = std::max(run_hi, b.y());
    };
    walk_values(
        first, last, lines, xy,
        [&](const QPoint& p) {
            if (!once || fresh(p))
                points.push_back(p);
        },
        add_seg, flush);
    flush();
}

// Points gathered per column, each run of adjacent rows filled as the one
// rectangle its points paint.
template <typename XY>
void TraceRenderer::stack_points(const PointShape& shape, int first, int last, XY xy)
{
    std::vector<int>& stacked = column_rows;
    stacked.clear();
    // In a column, every point marks its row with the column's own number
    // (no branch on whether it was seen: the rows walk skips repeats).
    int stack_x = INT_MIN;
    quint32 stamp = 0;
    int lo = 0;
    int hi = 0;
    bool out = false;  // a row outside the screen, which has no mark
    auto add_run = [&](int a, int b) { add_point_run(shape, stack_x, a, b); };
    auto flush_column = [&] {
        if (stacked.empty())
            return;
        if (!out && qint64(hi) - lo < 4 * qint64(stacked.size()) + 16)
            marked_runs(rows.data(), stamp, lo, hi, add_run);  // dense enough to walk the rows
        else
            sorted_runs(stacked, add_run);
        stacked.clear();
        out = false;
    };
    auto add_point = [&](const QPoint& p) {
        if (p.x() != stack_x) {
            flush_column();
            stack_x = p.x();
            ++stamp;
            lo = hi = p.y();
        }
        const int row = p.y();
        if (unsigned(row) < unsigned(rows.size()))
            rows[size_t(row)] = stamp;
        else
            out = true;
        lo = std::min(lo, row);
        hi = std::max(hi, row);
        stacked.push_back(row);
    };
    walk_values(
        first, last, false, xy, add_point, [](const QPoint&, const QPoint&) {}, [] {});
    flush_column();
}

// The fast form of draw_values for traces whose x never decreases from one
// value to the next, so that the values of one pixel column come together:
// gen.next() yields the x of each value in turn, y = y_zero - y_scale * v[i].
// It hands the painter the same strokes as draw_values, without the work
// per value on coordinates. Strokes that cannot reach the clip are left out.
template <typename X>
void TraceRenderer::draw_columns(QPainter& painter, const Plan& plan, const double* v, int first, int last, X gen,
                                 double y_zero, double y_scale)
{
    clear_batches();
    if (plan.path == Path::column_lines)
        draw_column_lines(plan, v, first, last, gen, y_zero, y_scale);
    else
        draw_column_points(plan, v, first, last, gen, y_zero, y_scale);
    draw_batches(painter);
}

// The values of one column are joined to the previous column's last value
// and cover the rows between the smallest and the largest of them; as the
// row of a value moves only one way while the value grows, the smallest and
// largest value give those rows.
//
// A thin pen paints a segment into the next column as the rows from its
// start up to the one before its end, then its end in the next column (the
// painter's own rule for a one-pixel line), so each column of such a trace
// is one rectangle, and rectangles fill faster than lines are stroked.
template <typename X>
void TraceRenderer::draw_column_lines(const Plan& plan, const double* v, int first, int last, X gen, double y_zero,
                                      double y_scale)
{
    const QRect visible = plan.visible;
    auto add_seg = [&](const QPoint& a, const QPoint& b) {
        if (std::max(a.x(), b.x()) < visible.left() || std::min(a.x(), b.x()) > visible.right()
            || std::max(a.y(), b.y()) < visible.top() || std::min(a.y(), b.y()) > visible.bottom())
            return;
        segs.push_back(QLine(a, b));
    };
    ColumnSpan span;  // a thin pen's rows in the column of prev
    auto flush_span = [&] {
        if (span.open && span.x >= visible.left() && span.x <= visible.right() && span.hi >= visible.top()
            && span.lo <= visible.bottom())
            rects.push_back(QRect(QPoint(span.x, span.lo), QPoint(span.x, span.hi)));
        span.open = false;
    };
    // A larger value lies higher up (a smaller row) when the scale is positive.
    const bool up = y_scale > 0;
    bool have_prev = false;
    QPoint prev;
    auto add_column = [&](int cx, double v_first, double v_last, double v_min, double v_max, bool run) {
        const QPoint entry(cx, row_of(y_zero, y_scale, v_first));
        const QPoint top(cx, row_of(y_zero, y_scale, up ? v_max : v_min));
        const QPoint bottom(cx, row_of(y_zero, y_scale, up ? v_min : v_max));
        if (plan.thin) {
            if (have_prev && cx == prev.x() + 1)
                span.add(entry.y() - (entry.y() > prev.y()) + (entry.y() < prev.y()));
            else if (have_prev)
                add_seg(prev, entry);
            flush_span();
            span.start(entry);
            if (run) {
                span.add(top.y());
                span.add(bottom.y());
            }
        } else {
            if (!have_prev) {
                if (visible.contains(entry))
                    points.push_back(entry);
            } else {
                add_seg(prev, entry);
            }
            if (run)
                add_seg(top, bottom);
        }
        prev = QPoint(cx, row_of(y_zero, y_scale, v_last));
        have_prev = true;
    };
    walk_columns(v, first, last, gen, add_column, [&] {
        // A gap: the next value starts the trace again.
        flush_span();
        have_prev = false;
    });
    flush_span();
}

// Each column marks the rows of its values with the number of the column,
// in the band of rows the shape was measured for, and fills each run of
// marked rows as the rectangle its points paint.
template <typename X>
void TraceRenderer::draw_column_points(const Plan& plan, const double* v, int first, int last, X gen, double y_zero,
                                       double y_scale)
{
    const PointShape& shape = *plan.shape;
    const int band_first = shape.y_first;
    const int band = int(shape.rows.size());
    rows.assign(size_t(band), 0);
    quint32* marks = rows.data();
    quint32 stamp = 0;
    double x = first < last ? gen.next() : 0.0;
    int i = first;
    while (i < last) {
        const int cx = clamp_px(x);
        const double end = column_end(cx);
        if (cx < plan.visible.left() || cx > plan.visible.right()) {
            i = skip_column(i, last, gen, x, end);
            continue;
        }
        ++stamp;
        int lo = INT_MAX;
        int hi = INT_MIN;
        i = scan_point_column(v, i, last, gen, x, end, y_zero, y_scale, marks, stamp, band_first, band, lo, hi);
        if (lo <= hi)
            marked_runs(marks, stamp, lo, hi,
                        [&](int a, int b) { add_point_run(shape, cx, band_first + a, band_first + b); });
    }
}

void TraceRenderer::draw_sweep(QPainter& painter, const double* v, int first, int last, double x0, double x_step,
                               double y_zero, double y_scale, bool lines, bool batched, int height)
{
    const Plan plan = choose_path(painter, lines, batched, columns_apply(x0, x_step, y_zero, y_scale));
    if (plan.path == Path::column_lines || plan.path == Path::column_points) {
        draw_columns(painter, plan, v, first, last, SweepX{x0, x_step}, y_zero, y_scale);
        return;
    }
    double x = x0;
    draw_values(
        painter, plan, first, last, lines,
        [&](int i, double& px_x, double& px_y) {
            px_x = x;
            px_y = y_zero - y_scale * v[i];
            x += x_step;
        },
        height);
}

void TraceRenderer::draw_bins(QPainter& painter, const double* amp, int count, double x0, double x_step, double y_zero,
                              double y_scale, bool batched, int height)
{
    // Only the bins whose lines can reach the clip, one more on each side:
    // a spectrum's upper half and a zoomed one's hidden bins cost nothing.
    int first = 0;
    int last = count;
    if (painter.hasClipping() && std::isfinite(x0) && std::isfinite(x_step) && x_step > 0) {
        const QRectF clip = painter.clipBoundingRect();
        const double reach = pen_reach(painter.pen());
        const double lo = std::floor((clip.left() - reach - x0) / x_step) - 1;
        const double hi = std::ceil((clip.right() + reach - x0) / x_step) + 2;
        first = int(std::max(0.0, std::min(double(count), lo)));
        last = int(std::max(double(first), std::min(double(count), hi)));
    }
    const Plan plan = choose_path(painter, true, batched, columns_apply(x0, x_step, y_zero, y_scale));
    if (plan.path == Path::column_lines) {
        draw_columns(painter, plan, amp, first, last, BinX{x0, x_step, first}, y_zero, y_scale);
        return;
    }
    draw_values(
        painter, plan, first, last, true,
        [&](int i, double& px_x, double& px_y) {
            px_x = x0 + i * x_step;
            px_y = y_zero - y_scale * amp[i];
        },
        height);
}

void TraceRenderer::draw_xy(QPainter& painter, const double* vx, const double* vy, int first, int last, double x0,
                            double x_scale, double y0, double y_scale, bool lines, bool batched, int height)
{
    draw_values(
        painter, choose_path(painter, lines, batched, false), first, last, lines,
        [&](int i, double& px_x, double& px_y) {
            px_x = x0 + x_scale * vx[i];
            px_y = y0 - y_scale * vy[i];
        },
        height);
}
