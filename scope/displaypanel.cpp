#include "scope/displaypanel.h"

#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/settings.h"
#include "scope/audioreader.h"
#include "scope/edgehandle.h"
#include "scope/gaugef.h"
#include "scope/gauget.h"
#include "scope/gaugev.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cmath>

int DisplayPanel::stored_channel = 0;

namespace {

const double px_limit = 1e7;

// a / b, or 0 where the quotient is no number a screen could use.
double safe_div(double a, double b)
{
    const double r = a / b;
    return std::isfinite(r) ? r : 0.0;
}

// A coordinate known not to be NaN, truncated to a whole pixel.
inline int clamp_px(double v)
{
    return int(std::max(-px_limit, std::min(px_limit, v)));
}

double finite_or_0(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

QString fixed3(double v)
{
    return QString::number(finite_or_0(v), 'f', 3);
}

// Where the points of one pen paint on one target, measured for every
// column and row a point can take on the screen. A point is drawn as a
// rectangle whose edges follow from its x and from its y alone, so a point
// at (x, y) paints the columns x + cols[x - x_first] and the rows
// y + rows[y - y_first] (first and last, relative to the point). The
// painter rounds wide strokes by where they lie on the target, so the
// measuring is done at the screen's offset on it; a point it cannot vouch
// for is drawn as a point.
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
    QRect run(int x, int lo, int hi) const
    {
        const qint64 i = qint64(x) - x_first;
        const qint64 a = qint64(lo) - y_first;
        const qint64 b = qint64(hi) - y_first;
        if (i < 0 || i >= qint64(cols.size()) || a < 0 || b >= qint64(rows.size()))
            return QRect();
        return QRect(QPoint(x + cols[size_t(i)].first, lo + rows[size_t(a)].first),
                     QPoint(x + cols[size_t(i)].second, hi + rows[size_t(b)].second));
    }
};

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

// The shape of the pen's points on a screen of the size at the offset,
// measured once and kept while they stay the same. A few are kept, so that
// two channels drawn with pens of different widths do not measure again at
// every paint.
const PointShape& point_shape(const QPen& pen, const QPoint& offset, const QSize& size)
{
    static PointShape shapes[4];
    static int next = 0;
    QPen black(pen);
    black.setBrush(QBrush(Qt::black));
    for (const PointShape& kept : shapes)
        if (kept.pen == black && kept.offset == offset && kept.size == size)
            return kept;
    PointShape& shape = shapes[next];
    next = (next + 1) % 4;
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
template <typename XY, typename Buffers>
void draw_values(QPainter& painter, int first, int last, bool lines, bool batched, XY xy, Buffers& buffers,
                 int height)
{
    std::vector<QPoint>& points = buffers.points;
    std::vector<QLine>& segs = buffers.lines;
    std::vector<quint32>& rows = buffers.rows;
    std::vector<int>& stacked = buffers.stack;
    std::vector<QRect>& rects = buffers.rects;
    const QPen pen = painter.pen();
    const bool opaque = pen.color().alpha() == 255 && pen.brush().style() == Qt::SolidPattern
                        && !pen.brush().gradient() && painter.compositionMode() == QPainter::CompositionMode_SourceOver
                        && !painter.testRenderHint(QPainter::Antialiasing);
    const bool thin = pen.widthF() <= 1;
    if (lines && (thin ? pen.capStyle() == Qt::FlatCap : !opaque && pen.capStyle() != Qt::SquareCap))
        batched = false;
    const bool dedupe = batched && opaque;
    const bool merge = batched && opaque && pen.style() == Qt::SolidLine && pen.capStyle() == Qt::SquareCap;
    // Points of an opaque pen are filled by runs where their shape on this
    // target is known.
    const PointShape* shape = nullptr;
    if (dedupe && !lines && painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster) {
        const QTransform t = painter.deviceTransform();
        if (t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy())
            && std::fabs(t.dx()) <= 16384 && std::fabs(t.dy()) <= 16384 && painter.device()
            && painter.device()->devicePixelRatioF() == 1) {
            const QPaintDevice* device = painter.device();
            shape = &point_shape(pen, QPoint(int(t.dx()), int(t.dy())), QSize(device->width(), device->height()));
            if (!shape->valid)
                shape = nullptr;
        }
    }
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

QRect px_rect(double x, double y, double w, double h)
{
    return QRect(DisplayPanel::px(x), DisplayPanel::px(y), std::max(0, DisplayPanel::px(w)),
                 std::max(0, DisplayPanel::px(h)));
}

}  // namespace

int DisplayPanel::px(double v)
{
    if (std::isnan(v))
        return 0;
    return clamp_px(v);
}

DisplayPanel::DisplayPanel(Settings* settings, LogPanel* log, AudioReader* reader, QWidget* parent)
    : QWidget(parent), edge_handle(nullptr), plot_w(0), plot_h(0), margin_x(0), margin_y(0), x0(0),
      y0(0), x_scale(0), y_scale(0), t_div_px(0), v_div_px(0), settings(settings), log(log),
      reader(reader), gauge_time(nullptr), gauge_volt(nullptr), gauge_freq(nullptr),
      err_level(ERR_INFO), draw_batched(true), cache_background(true)
{
    setObjectName("pnl_display");
    setFont(settings->font);
    edge_handle = new EdgeHandle(this, settings, reader);
    gauge_time = new GaugeT(this, settings, true);
    gauge_volt = new GaugeV(this, settings, true);
    gauge_freq = new GaugeF(this, settings, reader);
    reset();
}

DisplayPanel::~DisplayPanel() = default;

int DisplayPanel::font_px() const
{
    const int size = font().pixelSize();
    return size > 0 ? size : QFontInfo(font()).pixelSize();
}

void DisplayPanel::set_box(const QString& text)
{
    // A critical message outlives the routine boxes of a reset.
    if (err_level > ERR_WARNING)
        return;
    err_level = ERR_WARNING;
    err_text = text;
    update();
}

void DisplayPanel::clear_box()
{
    err_level = ERR_NONE;
    err_text.clear();
    update();
}

void DisplayPanel::reset()
{
    const Settings* s = settings;
    // An opaque background covers every pixel, so nothing needs to be
    // painted beneath the screen first.
    setAttribute(Qt::WA_OpaquePaintEvent, s->display_back.alpha() == 255);
    const int fpx = font_px();
    const double m = fpx + 4;
    margin_x = m;
    margin_y = m;
    // A screen smaller than its margins has an empty plot, never a negative one.
    plot_w = std::max(0.0, width() - 2 * m);
    plot_h = std::max(0.0, height() - 2 * m);
    const double w = plot_w;
    const double h = plot_h;
    const double zx = s->timebase_zoom_x;
    const double zy = s->voltage_zoom_y;
    const double bz = reader->below_zero;
    const int splits = s->display_v_splits();

    x0 = m + (1 - zx) * w / 2 + w * zx / 1000 * s->timebase_offset_x;
    y0 = m + (1 - bz) * h * zy + (1 - zy) * h / 2 - h * zy / 1000 * s->voltage_offset_y;
    switch (s->mode_axes) {
    case AXES_V_T:
        x_scale = safe_div(w, reader->sweep_frames) * zx;
        break;
    case AXES_V:
        x0 += w / 2;
        x_scale = 0;
        break;
    case AXES_X_Y:
        x0 = m + bz * w + w * zx / 1000 * s->timebase_offset_x;
        y0 += (1 - zy) * h / 2;
        x_scale = safe_div(w, reader->pcm_max) * zx;
        break;
    case AXES_F_A:
        y0 += bz * h;
        x_scale = safe_div(w, double(reader->fft_len)) * 2 * zx;
        break;
    default:
        break;
    }
    y_scale = safe_div(h, reader->pcm_max) * zy;
    if (splits == 2) {
        y0 = (y0 + m) / 2;
        y_scale /= 2;
    }
    t_div_px = safe_div(w, s->display_t_divs);
    v_div_px = safe_div(safe_div(h, s->display_v_divs), splits);

    txt_time = QString("T/div: %1 ms    frames: %2    T/frame: %3 ms    t: %4 ms")
                   .arg(fixed3(safe_div(safe_div(s->timebase_dt, s->display_t_divs), zx)))
                   .arg(reader->sweep_frames)
                   .arg(fixed3(reader->frame_ms));

    QString prefix;
    if (s->mode_axes == AXES_F_A && reader->fft_len > 0) {
        const qint64 f_lo = qint64(s->in_rate) / reader->fft_len;
        const qint64 f_hi = qint64(s->in_rate) / 2;
        const qint64 f_div = s->display_t_divs != 0 ? (f_hi - f_lo) / s->display_t_divs : 0;
        prefix = QString("F/div: %1 Hz [%2-%3]    ")
                     .arg(fixed3(safe_div(double(f_div), zx)))
                     .arg(f_lo)
                     .arg(f_hi);
    }
    // The channel count divides the value: a stereo input shows half the
    // mono value per division.
    const double v_div = safe_div(
        safe_div(safe_div(2.0 * s->voltage_v_pk, s->display_v_divs), zy), s->in_channels);
    txt_volt = QString("%1V/div: %2 mV    channels: %3    samples/ch: %4")
                   .arg(prefix, fixed3(v_div), QString::number(s->in_channels));

    if (s->x_in()) {
        stored_channel = s->mode_channel;
        if (s->mode_axes == AXES_OFF)
            set_box("SET/MODE/AXES OFF");
        else
            clear_box();
    } else if (s->mode_axes == AXES_OFF) {
        set_box("SET/MODE/AXES OFF");
    } else {
        const int a = s->mode_channel;
        const int compound = CH1_PLUS_CH2 | CH1_MINUS_CH2 | CH1_X_CH2;
        if (stored_channel == 0) {
            clear_box();
        } else if ((a == CH1 && reader->pcm1.isEmpty()) || (a > CH1 && reader->pcm2.isEmpty())
                   || ((a & compound) && a != stored_channel)) {
            set_box(QString("NO STORED DATA OR INVALID CH SELECTION\n[ACTIVE CH: <%2>]\n[STORED CH: <%1>]")
                        .arg(channel_name(DisplayChannel(stored_channel)),
                             channel_name(DisplayChannel(a))));
        } else {
            clear_box();
        }
    }

    if (!edge_handle->dragging) {
        edge_handle->reset();
        edge_handle->setVisible(s->trigger_edge_type != EDGE_OFF);
    }
    gauge_time->reset();
    gauge_volt->reset();
    gauge_freq->reset();
    update();
}

void DisplayPanel::set_error(ErrLevel level, const QString& text, bool process_events)
{
    err_level = level;
    err_text = text;
    update();
    if (process_events)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool DisplayPanel::save(const QString& name)
{
    const QString path = name + ".png";
    bool ok = false;
    QPixmap pixmap(size());
    if (!pixmap.isNull()) {
        render(&pixmap, QPoint(), QRegion(), DrawWindowBackground | DrawChildren);
        // Encoded in memory and committed as a whole, so a failed write
        // never leaves a truncated PNG behind.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (pixmap.save(&buffer, "PNG", 100)) {
            QSaveFile file(path);
            ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        }
    }
    if (log) {
        log->write(ERR_NOTICE,
                   ok ? QString("Saved snapshot to '%1.png'.").arg(name)
                      : QString("Error saving snapshot to '%1.png'.").arg(name),
                   false);
    }
    return ok;
}

void DisplayPanel::gauge_t(bool active)
{
    gauge_time->setVisible(active);
    gauge_time->reset();
}

void DisplayPanel::gauge_v(bool active)
{
    gauge_volt->setVisible(active);
    gauge_volt->reset();
}

void DisplayPanel::gauge_f(bool active)
{
    gauge_freq->setVisible(active);
    gauge_freq->reset();
}

void DisplayPanel::edge_handle_changed(qreal threshold)
{
    emit edge_changed(threshold);
}

void DisplayPanel::resizeEvent(QResizeEvent*)
{
    reset();
}

void DisplayPanel::paint_grid(QPainter& painter, std::vector<QRect>* marks)
{
    const Settings* s = settings;
    const double m = margin_x;
    const double w = plot_w;
    const double h = plot_h;
    const int splits = s->display_v_splits();

    // With marks, each stroke also leaves a rectangle that holds every
    // pixel it can touch: its end points widened by the pen's reach
    // (half the width, caps and mitred corners stay within one width).
    auto mark = [&](const QRect& r) {
        if (marks) {
            const int pad = int(std::ceil(painter.pen().widthF())) + 2;
            marks->push_back(r.normalized().adjusted(-pad, -pad, pad, pad));
        }
    };
    auto line = [&](int x1, int y1, int x2, int y2) {
        painter.drawLine(x1, y1, x2, y2);
        mark(QRect(QPoint(x1, y1), QPoint(x2, y2)));
    };

    painter.setPen(s->display_grid);
    double x = m;
    for (int i = 0; i <= s->display_t_divs; ++i) {
        line(px(x), px(m), px(x), px(m + h));
        x += t_div_px;
    }
    for (int i = 0; i <= s->display_v_divs * splits; ++i) {
        const int y = px(m + i * v_div_px);
        line(px(m), y, px(m + w), y);
    }

    const QPen plain(s->display_grid.color());
    painter.setPen(plain);
    painter.drawRect(px(m), px(m), px(w), px(h));
    {
        const int l = px(m);
        const int r = px(m) + px(w);
        const int b = px(m) + px(h);
        mark(QRect(QPoint(l, l), QPoint(r, l)));
        mark(QRect(QPoint(l, b), QPoint(r, b)));
        mark(QRect(QPoint(l, l), QPoint(l, b)));
        mark(QRect(QPoint(r, l), QPoint(r, b)));
    }
    line(px(m + w / 2), px(m), px(m + w / 2), px(m + h));
    if (splits == 2) {
        line(px(m), px(m + h / 4), px(m + w), px(m + h / 4));
        line(px(m), px(m + 3 * h / 4), px(m + w), px(m + 3 * h / 4));
        painter.setPen(QPen(QBrush(s->text_info), s->display_grid.widthF(), s->display_grid.style(),
                            Qt::SquareCap, Qt::BevelJoin));
        line(px(m), px(m + h / 2), px(m + w), px(m + h / 2));
    } else {
        line(px(m), px(m + h / 2), px(m + w), px(m + h / 2));
    }
}

bool DisplayPanel::BackKey::operator==(const BackKey& o) const
{
    return size == o.size && offset == o.offset && format == o.format && margin == o.margin && w == o.w && h == o.h
           && t_div == o.t_div && v_div == o.v_div && t_divs == o.t_divs && v_divs == o.v_divs
           && splits == o.splits && back == o.back && info == o.info && grid == o.grid;
}

void DisplayPanel::paint_background(QPainter& painter)
{
    const Settings* s = settings;
    // The kept image stands in for the drawing only where a blit gives the
    // very same pixels: an opaque background, an image target at scale 1
    // whose pixel format the kept image shares, and a whole-pixel offset.
    // Wide strokes are rounded by where they lie on the target, so the
    // kept image is drawn at the screen's own offset on it.
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
    const QTransform t = painter.deviceTransform();
    const bool usable = cache_background && s->display_back.alpha() == 255 && target
                        && target->devType() == QInternal::Image && t.type() <= QTransform::TxTranslate
                        && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy()) && t.dx() >= 0
                        && t.dy() >= 0 && t.dx() <= 16384 && t.dy() <= 16384
                        && static_cast<QImage*>(target)->devicePixelRatio() == 1;
    if (!usable) {
        painter.fillRect(rect(), s->display_back);
        paint_grid(painter, nullptr);
        return;
    }

    BackKey key;
    key.size = size();
    key.offset = QPoint(int(t.dx()), int(t.dy()));
    key.format = static_cast<QImage*>(target)->format();
    key.margin = margin_x;
    key.w = plot_w;
    key.h = plot_h;
    key.t_div = t_div_px;
    key.v_div = v_div_px;
    key.t_divs = s->display_t_divs;
    key.v_divs = s->display_v_divs;
    key.splits = s->display_v_splits();
    key.back = s->display_back;
    key.info = s->text_info;
    key.grid = s->display_grid;
    if (!(key == back_key)) {
        back_marks.clear();
        back_strips.clear();
        QImage whole(size() + QSize(key.offset.x(), key.offset.y()), key.format);
        if (!whole.isNull() && !size().isEmpty()) {
            QPainter cache(&whole);
            cache.translate(key.offset);
            cache.fillRect(rect(), s->display_back);
            paint_grid(cache, &back_marks);
        }
        for (QRect& r : back_marks) {
            r &= rect();
            back_strips.push_back(r.isEmpty() ? QImage() : whole.copy(r.translated(key.offset)));
        }
        back_key = key;
    }
    // Filling writes each pixel once; copying a whole image would also read
    // them. Only the strips the graticule touched are copied, each from an
    // image of its own, band by band while the band's filled rows are still
    // in the processor's cache.
    const int band = 32;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int y = 0; y < height(); y += band) {
        const QRect rows(0, y, width(), std::min(band, height() - y));
        painter.fillRect(rows, s->display_back);
        for (size_t i = 0; i < back_marks.size(); ++i) {
            const QRect part = back_marks[i] & rows;
            if (!part.isEmpty())
                painter.drawImage(part.topLeft(), back_strips[i], part.translated(-back_marks[i].topLeft()));
        }
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void DisplayPanel::paint_ticks(QPainter& painter)
{
    const Settings* s = settings;
    if (s->trigger_edge_type != EDGE_OFF) {
        painter.setPen(QPen(reader->edge_waiting ? s->text_info : s->text_warning));
        const int y = edge_handle->y();
        painter.drawLine(0, y + 5, px(margin_x), y + 5);
        painter.drawLine(0, y - 5, px(margin_x), y - 5);
    }
}

void DisplayPanel::paint_time(QPainter& painter)
{
    const Settings* s = settings;
    const double m = margin_x;
    const double w = plot_w;
    const double h = plot_h;
    const int splits = s->display_v_splits();
    const int ch = s->mode_channel;
    const bool lines = s->samples_stroke != 0;
    const int n = std::max(0, std::min(reader->pcm1.size(), reader->sweep_frames));
    const double xs = x_scale;
    const double ys = y_scale;

    if (ch & ~CH2) {
        painter.setPen(s->samples_ch1);
        painter.setClipRect(px_rect(m, m, w, h / splits));
        const double* v = reader->pcm1.constData();
        const double y_zero = y0;
        double x = x0;
        draw_values(painter, 0, n, lines, draw_batched,
                    [&](int i, double& px_x, double& px_y) {
                        px_x = x;
                        px_y = y_zero - ys * v[i];
                        x += xs;
                    },
                    batch, height());
    }
    if (ch & (CH2 | CH_SPLIT | CH_OVER)) {
        painter.setPen(s->samples_ch2);
        if (splits == 2)
            painter.setClipRect(px_rect(m, m + h / 2, w, h / 2));
        else
            painter.setClipRect(px_rect(m, m, w, h));
        double y_zero = splits == 2 ? y0 + h / 2 : y0;
        double x = x0;
        if (ch & (CH_SPLIT | CH_OVER)) {
            x += w * s->timebase_zoom_x * s->mode_shift_x / 1000;
            y_zero += h * s->voltage_zoom_y * s->mode_shift_y / 1000;
        }
        const int n2 = std::min(n, reader->pcm2.size());
        const double* v = reader->pcm2.constData();
        draw_values(painter, 0, n2, lines, draw_batched,
                    [&](int i, double& px_x, double& px_y) {
                        px_x = x;
                        px_y = y_zero - ys * v[i];
                        x += xs;
                    },
                    batch, height());
    }
}

void DisplayPanel::paint_xy(QPainter& painter)
{
    const Settings* s = settings;
    // The shift is in per mille of the time range in ms, not of the sweep.
    const qint64 k = (qint64(s->mode_shift_x - s->mode_shift_y) * s->timebase_dt) / 1000;
    const qint64 first = k >= 0 ? 0 : -k;
    const qint64 offset = k >= 0 ? k : 0;
    qint64 last = std::min(qint64(reader->pcm1.size()) - offset, qint64(reader->sweep_frames));
    last = std::min(last, qint64(reader->pcm2.size()) - offset);
    if (last <= first)
        return;

    painter.setPen(s->samples_ch1);
    painter.setClipRect(px_rect(margin_x, margin_y, plot_w, plot_h));
    const double* v1 = reader->pcm1.constData();
    const double* v2 = reader->pcm2.constData() + offset;
    const double xz = x0;
    const double yz = y0;
    const double xs = x_scale;
    const double ys = y_scale;
    draw_values(painter, int(first), int(last), s->samples_stroke != 0, draw_batched,
                [&](int i, double& px_x, double& px_y) {
                    px_x = xz + xs * v1[i];
                    px_y = yz - ys * v2[i];
                },
                batch, height());
}

void DisplayPanel::paint_fft(QPainter& painter)
{
    const Settings* s = settings;
    const int n = reader->fft_amp.size();
    if (n == 0)
        return;
    const double m = margin_x;
    const double w = plot_w;
    const double h = plot_h;
    const int splits = s->display_v_splits();
    const int ch = s->mode_channel;
    const double xz = x0;
    const double yz = y0;
    const double xs = x_scale;
    const double ys = y_scale;

    painter.setPen(ch & (CH2 | CH_SPLIT | CH_OVER) ? s->samples_ch2 : s->samples_ch1);
    painter.setClipRect(px_rect(m, m, w, h / splits));
    const double* amp = reader->fft_amp.constData();
    draw_values(painter, 0, n, true, draw_batched,
                [&](int i, double& px_x, double& px_y) {
                    px_x = xz + i * xs;
                    px_y = yz - ys * amp[i];
                },
                batch, height());

    if ((ch & (CH_SPLIT | CH_OVER)) && !reader->pcm1.isEmpty()) {
        // Channel 1's time trace beside its spectrum, on the time traces'
        // zero line.
        const double bz = reader->below_zero;
        painter.setPen(s->samples_ch1);
        double y_zero = y0 - h * bz;
        if (ch & CH_SPLIT) {
            y_zero = y0 - h * bz / 2 + h / 2;
            painter.setClipRect(px_rect(m, m + h / 2, w, h / 2));
        }
        const int count = std::max(0, std::min(reader->pcm1.size(), reader->sweep_frames));
        const double step = safe_div(w, reader->sweep_frames) * s->timebase_zoom_x;
        const double* v = reader->pcm1.constData();
        double x = x0;
        draw_values(painter, 0, count, true, draw_batched,
                    [&](int i, double& px_x, double& px_y) {
                        px_x = x;
                        px_y = y_zero - ys * v[i];
                        x += step;
                    },
                    batch, height());
    }
}

void DisplayPanel::paint_box(QPainter& painter)
{
    const Settings* s = settings;
    const QFontMetrics metrics(font());
    const QRect bound = metrics.boundingRect(QRect(0, 0, width() / 2, height() / 2),
                                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, err_text);
    const int tw = bound.width();
    const int th = bound.height();
    const QRect box((width() - tw) / 2 - 2, (height() - th - 2) / 2, tw + 4, th + 4);
    painter.fillRect(box, s->display_back);

    QColor color;
    switch (err_level) {
    case ERR_INFO: color = s->text_info; break;
    case ERR_NOTICE: color = s->text_notice; break;
    case ERR_WARNING: color = s->text_warning; break;
    case ERR_CRITICAL: color = s->text_critical; break;
    default: return;
    }
    painter.setPen(QPen(color));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(QRect(box.x() + 2, box.y() + 2, tw, th),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, err_text);
}

void DisplayPanel::paintEvent(QPaintEvent*)
{
    const Settings* s = settings;
    QPainter painter(this);
    paint_background(painter);
    paint_ticks(painter);

    if (err_level != ERR_NONE) {
        paint_box(painter);
    } else {
        switch (s->mode_axes) {
        case AXES_V_T:
        case AXES_V:
            paint_time(painter);
            break;
        case AXES_X_Y:
            paint_xy(painter);
            break;
        case AXES_F_A:
            paint_fft(painter);
            break;
        default:
            break;
        }
    }

    painter.setClipping(false);
    painter.setPen(QPen(s->text_info));
    const int fpx = font_px();
    const int x = px(margin_x + 2);
    painter.drawText(QPoint(x, fpx + 2), txt_time.arg(fixed3(reader->elapsed_ms)));
    painter.drawText(QPoint(x, px(fpx + margin_y + plot_h + 2)), txt_volt.arg(reader->pcm1.size()));
}
