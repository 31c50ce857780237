/*
 * Draws the oscilloscope screen: a graticule, the reader's samples traced in one of four axis
 * modes, two text lines of scale readouts, and a message box or a one-line failure notice. reset()
 * recomputes margins, origins, pixel scales, readout texts and the message from the settings and
 * the reader. paintEvent() only reads these members, so they stay as they are until reset() runs
 * again; resizeEvent() calls reset() on every size change. A paint fills the background, draws the
 * trigger ticks, then draws either the box or the mode's traces, and finally the texts. The
 * graticule can be kept as image strips keyed on everything that shapes it, and request_frame()
 * paces repaints to the screen's refresh rate.
 */
#include "scope/displaypanel.h"

#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/savefile.h"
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
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>

// Shared by every panel: reset_box() records the channel mode here while x_in() is true and
// compares against it when x_in() is false.
int DisplayPanel::stored_channel = 0;

namespace {

// a / b, or 0 where the quotient is no number a screen could use.
double safe_div(double a, double b)
{
    // For example, 1/0 and 0/0 both give 0, so a zero sweep length or division count yields a zero
    // scale instead of infinity or NaN.
    const double r = a / b;
    return std::isfinite(r) ? r : 0.0;
}

double finite_or_0(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// Prints three decimals; a non-finite value prints as 0.000.
QString fixed3(double v)
{
    return QString::number(finite_or_0(v), 'f', 3);
}

// Negative widths and heights become 0, so a clip rectangle on a tiny screen is empty, not
// inverted.
QRect px_rect(double x, double y, double w, double h)
{
    return QRect(DisplayPanel::px(x), DisplayPanel::px(y), std::max(0, DisplayPanel::px(w)),
                 std::max(0, DisplayPanel::px(h)));
}

}  // namespace

int DisplayPanel::px(double v)
{
    // NaN is mapped to 0 here, before clamp_px() ever sees it.
    if (std::isnan(v))
        return 0;
    return clamp_px(v);
}

DisplayPanel::DisplayPanel(Settings* settings, LogPanel* log, AudioReader* reader, QWidget* parent)
    : QWidget(parent),
      edge_handle(nullptr),
      plot_w(0),
      plot_h(0),
      margin_x(0),
      margin_y(0),
      x0(0),
      y0(0),
      x_scale(0),
      y_scale(0),
      t_div_px(0),
      v_div_px(0),
      settings(settings),
      log(log),
      reader(reader),
      gauge_time(nullptr),
      gauge_volt(nullptr),
      gauge_freq(nullptr),
      err_level(ERR_INFO),
      draw_batched(true),
      cache_background(true)
{
    setObjectName("pnl_display");
    setFont(settings->font);
    // The edge handle and the gauges are created before reset(), because reset() resets each of
    // them.
    edge_handle = new EdgeHandle(this, settings, reader);
    gauge_time = new GaugeT(this, settings, true);
    gauge_volt = new GaugeV(this, settings, true);
    gauge_freq = new GaugeF(this, settings, reader);
    // Single-shot: request_frame() starts it for the rest of one frame, and each timeout repaints
    // once. QOverload selects the no-argument update().
    frame_timer.setSingleShot(true);
    frame_timer.setTimerType(Qt::PreciseTimer);
    connect(&frame_timer, &QTimer::timeout, this, QOverload<>::of(&QWidget::update));
    reset();
}

DisplayPanel::~DisplayPanel() = default;

// pixelSize() is -1 for a font set in points; QFontInfo then gives the pixel size the font
// actually resolves to.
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
    // Unlike set_box(), this clears whatever level is set, critical included.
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
    reset_scales();
    reset_texts();
    reset_box();

    // While the handle is being dragged, neither its position nor its visibility is touched, so a
    // reset in the middle of a drag does not pull the handle away.
    if (!edge_handle->dragging) {
        edge_handle->reset();
        edge_handle->setVisible(s->trigger_edge_type != EDGE_OFF);
    }
    gauge_time->reset();
    gauge_volt->reset();
    gauge_freq->reset();
    update();
}

void DisplayPanel::reset_scales()
{
    const Settings* s = settings;
    const int fpx = font_px();
    // Every margin is the font's pixel height plus 4. With a 12 px font and a 400 px wide panel, m
    // is 16 and plot_w is 368.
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

    // Zoom grows the sweep about the plot centre, and the offset moves it by per mille of the
    // zoomed width. With m 16, w 368, zoom 2 and offset 0, x0 is 16 - 184 = -168, and the sweep's
    // midpoint at x0 + w * zoom / 2 lands on 200, the centre. Offset 250 at zoom 1 moves x0 right
    // by 92.
    x0 = m + (1 - zx) * w / 2 + w * zx / 1000 * s->timebase_offset_x;
    // The zero line sits (1 - below_zero) of the zoomed height down, so zoom 1 and below_zero 0.5
    // put it at m + h / 2. The offset is subtracted because y grows downward, so a positive offset
    // raises the trace.
    y0 = m + (1 - bz) * h * zy + (1 - zy) * h / 2 - h * zy / 1000 * s->voltage_offset_y;
    switch (s->mode_axes) {
    case AXES_V_T:
        x_scale = safe_div(w, reader->sweep_frames) * zx;
        break;
    case AXES_V:
        // Without a time base every value lies on the centre line, whatever
        // the zoom and offset of the time base.
        x0 = m + w / 2;
        x_scale = 0;
        break;
    case AXES_X_Y:
        // Here below_zero places the horizontal origin across the width without the centring term,
        // and y0 receives the centring term (1 - zy) * h / 2 a second time.
        x0 = m + bz * w + w * zx / 1000 * s->timebase_offset_x;
        y0 += (1 - zy) * h / 2;
        x_scale = safe_div(w, reader->pcm_max) * zx;
        break;
    case AXES_F_A:
        y0 += bz * h;
        // Bin fft_len / 2 lands at x0 + w * zoom, so half the bins fill the plot at zoom 1. With w
        // 368 and fft_len 1024, one bin is 368 / 512 = 0.72 px wide.
        x_scale = safe_div(w, double(reader->fft_len)) * 2 * zx;
        break;
    default:
        break;
    }
    y_scale = safe_div(h, reader->pcm_max) * zy;
    // A split screen draws each trace in half the height: y0 moves halfway towards the top margin
    // and the scale halves. A y0 of m + h / 2 becomes m + h / 4, the centre of the upper half.
    if (splits == 2) {
        y0 = (y0 + m) / 2;
        y_scale /= 2;
    }
    // Graticule spacings. With h 300, 8 divisions and a split, v_div_px is 18.75 and paint_grid()
    // draws 17 horizontal lines.
    t_div_px = safe_div(w, s->display_t_divs);
    v_div_px = safe_div(safe_div(h, s->display_v_divs), splits);
}

void DisplayPanel::reset_texts()
{
    const Settings* s = settings;
    const double zx = s->timebase_zoom_x;
    const double zy = s->voltage_zoom_y;
    // %4 stays open and is filled with the elapsed time at each paint. T/div is the time range
    // divided by the divisions and the zoom: 100 ms, 10 divisions and zoom 2 give 5.000 ms.
    txt_time = QString("T/div: %1 ms    frames: %2    T/frame: %3 ms    t: %4 ms")
                   .arg(fixed3(safe_div(safe_div(s->timebase_dt, s->display_t_divs), zx)))
                   .arg(reader->sweep_frames)
                   .arg(fixed3(reader->frame_ms));

    QString prefix;
    if (s->mode_axes == AXES_F_A && reader->fft_len > 0) {
        // Bin i is drawn at x0 + i * x_scale and lies at i * rate / fft_len,
        // the rate of the stored frames: bin 0 (0 Hz) at x0, half the rate
        // one plot width further at zoom 1.
        const double f_hi = reader->stored_rate() / 2;
        // With a stored rate of 48000, f_hi is 24000, and 10 divisions at zoom 1 give 2400.000 Hz
        // per division.
        prefix = QString("F/div: %1 Hz [0-%2]    ")
                     .arg(fixed3(safe_div(safe_div(f_hi, s->display_t_divs), zx)))
                     .arg(QString::number(f_hi, 'g', 8));
    }
    // One division of the drawn trace: the plot height spans 2 * V-peak at
    // zoom 1 in every mode, one plot of a split screen as well.
    const double v_div = safe_div(safe_div(2.0 * s->voltage_v_pk, s->display_v_divs), zy);
    // The three-argument arg() fills %1 to %3 in one pass, with the prefix possibly empty; %4 is
    // left for the sample count at paint time. A 1000 mV peak over 8 divisions at zoom 1 gives
    // 250.000 mV.
    txt_volt = QString("%1V/div: %2 mV    channels: %3    samples/ch: %4")
                   .arg(prefix, fixed3(v_div), QString::number(s->in_channels));
}

void DisplayPanel::reset_box()
{
    const Settings* s = settings;
    if (s->x_in()) {
        // With x_in() true, the active channel mode is recorded, and only a disabled axis mode
        // raises a box.
        stored_channel = s->mode_channel;
        if (s->mode_axes == AXES_OFF)
            set_box("SET/MODE/AXES OFF");
        else
            clear_box();
    } else if (s->mode_axes == AXES_OFF) {
        set_box("SET/MODE/AXES OFF");
    } else {
        const int a = s->mode_channel;
        // The modes that combine both channels, tested below as a bit mask.
        const int compound = CH1_PLUS_CH2 | CH1_MINUS_CH2 | CH1_X_CH2;
        // Nothing has been recorded yet, so there is nothing to compare against.
        if (stored_channel == 0) {
            clear_box();
        } else if ((a == CH1 && reader->pcm1.isEmpty()) || (a > CH1 && reader->pcm2.isEmpty())
                   || ((a & compound) && a != stored_channel)) {
            // arg() fills %1 with the stored name and %2 with the active one, which matches the
            // labels in the text despite their order.
            set_box(QString("NO STORED DATA OR INVALID CH SELECTION\n[ACTIVE CH: <%2>]\n[STORED CH: <%1>]")
                        .arg(channel_name(DisplayChannel(stored_channel)), channel_name(DisplayChannel(a))));
        } else {
            clear_box();
        }
    }
}

void DisplayPanel::set_error(ErrLevel level, const QString& text, bool process_events)
{
    // Unlike set_box(), any level replaces the current one, critical included.
    err_level = level;
    err_text = text;
    update();
    // Lets the queued repaint run before returning, without handling user input, so the message
    // can be painted before the caller gets back to the event loop.
    if (process_events)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool DisplayPanel::save(const QString& name)
{
    const QString path = name + ".png";
    bool ok = false;
    // An empty widget gives a null pixmap; ok then stays false and the failure is logged.
    QPixmap pixmap(size());
    if (!pixmap.isNull()) {
        render(&pixmap, QPoint(), QRegion(), DrawWindowBackground | DrawChildren);
        // Encoded in memory and committed as a whole, so a failed write
        // never leaves a truncated PNG behind.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (pixmap.save(&buffer, "PNG", 100)) {
            SaveFile file(path);
            ok = file.open() && file.device()->write(bytes) == bytes.size() && file.commit();
        }
    }
    // Both outcomes are logged at notice level when a log is attached.
    if (log) {
        log->write(ERR_NOTICE,
                   ok ? QString("Saved snapshot to '%1.png'.").arg(name)
                      : QString("Error saving snapshot to '%1.png'.").arg(name),
                   false);
    }
    return ok;
}

void DisplayPanel::request_frame()
{
    // A pending timer already covers this frame, so repeated requests within one frame collapse
    // into a single repaint.
    if (frame_timer.isActive())
        return;
    // The screen's own rate where it gives a plausible one.
    const QScreen* shown_on = screen();
    const qreal rate = shown_on ? shown_on->refreshRate() : 0;
    // A rate outside 24 to 240 Hz, or no screen, falls back to 60 Hz, which is 16666666 ns per
    // frame.
    const qint64 frame_ns = qint64(1e9 / (rate >= 24 && rate <= 240 ? rate : 60));
    // Before the first paint a whole frame counts as elapsed, so the first request repaints at
    // once.
    const qint64 since = since_paint.isValid() ? since_paint.nsecsElapsed() : frame_ns;
    // Otherwise the timer runs for the rest of the frame, rounded up to whole ms: 10 ms after a
    // paint at 60 Hz leaves 6666666 ns, which becomes 7 ms.
    if (since >= frame_ns)
        update();
    else
        frame_timer.start(int((frame_ns - since + 999999) / 1000000));
}

void DisplayPanel::gauge_t(bool active)
{
    // Showing or hiding a gauge also resets it.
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
    // Margins, scales and texts all depend on the size, so all of them are recomputed.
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
            // The pad is read from the pen set when the stroke is drawn, so each mark matches its
            // own stroke's width; a 1.5 px pen pads every side by 4.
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
    // t_divs + 1 vertical lines run from the left edge to the right one, t_div_px apart.
    for (int i = 0; i <= s->display_t_divs; ++i) {
        line(px(x), px(m), px(x), px(m + h));
        x += t_div_px;
    }
    for (int i = 0; i <= s->display_v_divs * splits; ++i) {
        const int y = px(m + i * v_div_px);
        line(px(m), y, px(m + w), y);
    }

    // The border uses a plain pen in the grid colour. drawRect() does not go through line(), so
    // its four edges are marked one by one below.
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
    // A split screen also gets lines at the centres of its two halves, plus a divider between the
    // halves in the info colour with the grid's width and style.
    if (splits == 2) {
        line(px(m), px(m + h / 4), px(m + w), px(m + h / 4));
        line(px(m), px(m + 3 * h / 4), px(m + w), px(m + 3 * h / 4));
        painter.setPen(QPen(QBrush(s->text_info), s->display_grid.widthF(), s->display_grid.style(), Qt::SquareCap,
                            Qt::BevelJoin));
        line(px(m), px(m + h / 2), px(m + w), px(m + h / 2));
    } else {
        line(px(m), px(m + h / 2), px(m + w), px(m + h / 2));
    }
}

// Every field that shapes the kept background takes part, so a change to the size, offset, format,
// geometry, division counts or any of the three colours rebuilds it.
bool DisplayPanel::BackKey::operator==(const BackKey& o) const
{
    return size == o.size && offset == o.offset && format == o.format && margin == o.margin && w == o.w && h == o.h
           && t_div == o.t_div && v_div == o.v_div && t_divs == o.t_divs && v_divs == o.v_divs && splits == o.splits
           && back == o.back && info == o.info && grid == o.grid;
}

bool DisplayPanel::back_key_on(QPainter& painter, BackKey& key) const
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
    // Offsets are also capped at 16384, which keeps the kept image, the widget size plus the
    // offset, bounded.
    const bool usable = cache_background && s->display_back.alpha() == 255 && target
                        && target->devType() == QInternal::Image && t.type() <= QTransform::TxTranslate
                        && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy()) && t.dx() >= 0 && t.dy() >= 0
                        && t.dx() <= 16384 && t.dy() <= 16384 && static_cast<QImage*>(target)->devicePixelRatio() == 1;
    if (!usable)
        return false;

    // The key records the target's format and offset along with the geometry and colours the
    // graticule is drawn from.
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
    return true;
}

void DisplayPanel::keep_background(const BackKey& key)
{
    back_marks.clear();
    back_strips.clear();
    // The image is larger by the offset and is drawn translated by it, so its graticule pixels
    // match those drawn straight onto the target.
    QImage whole(size() + QSize(key.offset.x(), key.offset.y()), key.format);
    if (!whole.isNull() && !size().isEmpty()) {
        QPainter cache(&whole);
        cache.translate(key.offset);
        cache.fillRect(rect(), settings->display_back);
        paint_grid(cache, &back_marks);
    }
    // Each mark is clipped to the widget and its strip copied out. An empty mark keeps a null
    // image, so back_strips[i] still belongs to back_marks[i].
    for (QRect& r : back_marks) {
        r &= rect();
        back_strips.push_back(r.isEmpty() ? QImage() : whole.copy(r.translated(key.offset)));
    }
    // The key is stored last; a later paint with an equal key reuses the strips.
    back_key = key;
}

void DisplayPanel::paint_background(QPainter& painter)
{
    const Settings* s = settings;
    BackKey key;
    // Fallback: fill the background and draw the graticule directly on every paint.
    if (!back_key_on(painter, key)) {
        painter.fillRect(rect(), s->display_back);
        paint_grid(painter, nullptr);
        return;
    }
    if (!(key == back_key))
        keep_background(key);
    // Filling writes each pixel once; copying a whole image would also read
    // them. Only the strips the graticule touched are copied, each from an
    // image of its own, band by band while the band's filled rows are still
    // in the processor's cache.
    const int band = 32;
    // Source mode writes the strip pixels over the fill instead of blending them. It is restored
    // afterwards so that traces and text blend normally.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int y = 0; y < height(); y += band) {
        const QRect rows(0, y, width(), std::min(band, height() - y));
        painter.fillRect(rows, s->display_back);
        for (size_t i = 0; i < back_marks.size(); ++i) {
            const QRect part = back_marks[i] & rows;
            // Source coordinates lie inside the strip: a mark at (100, 20) that overlaps the band
            // starting at y 32 is copied from row 12 of its strip.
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
        // Two short lines, 5 px above and below the edge handle, cross the left margin. They are
        // in the info colour while the reader waits for an edge and in the warning colour
        // otherwise.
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
    // The count is never more than the samples held, never more than one sweep, and never
    // negative.
    const int n = std::max(0, std::min(reader->pcm1.size(), reader->sweep_frames));
    const double xs = x_scale;
    const double ys = y_scale;

    // Any mode bit other than CH2 draws channel 1, clipped to the upper plot of a split screen or
    // to the whole plot otherwise.
    if (ch & ~CH2) {
        painter.setPen(s->samples_ch1);
        painter.setClipRect(px_rect(m, m, w, h / splits));
        renderer.draw_sweep(painter, reader->pcm1.constData(), 0, n, x0, xs, y0, ys, lines, draw_batched, height());
    }
    if (ch & (CH2 | CH_SPLIT | CH_OVER)) {
        painter.setPen(s->samples_ch2);
        if (splits == 2)
            painter.setClipRect(px_rect(m, m + h / 2, w, h / 2));
        else
            painter.setClipRect(px_rect(m, m, w, h));
        // On a split screen channel 2 draws in the lower half, with its zero line h / 2 further
        // down.
        double y_zero = splits == 2 ? y0 + h / 2 : y0;
        double x = x0;
        if (ch & (CH_SPLIT | CH_OVER)) {
            // Shifts are per mille of the zoomed plot: w 368, zoom 1 and shift 100 move channel 2
            // right by 36.8 px.
            x += w * s->timebase_zoom_x * s->mode_shift_x / 1000;
            y_zero += h * s->voltage_zoom_y * s->mode_shift_y / 1000;
        }
        // Also capped by pcm2's length, so reading channel 2 stays within its samples.
        const int n2 = std::min(n, reader->pcm2.size());
        renderer.draw_sweep(painter, reader->pcm2.constData(), 0, n2, x, xs, y_zero, ys, lines, draw_batched, height());
    }
}

void DisplayPanel::paint_xy(QPainter& painter)
{
    const Settings* s = settings;
    // The shift is in per mille of the time range in ms, not of the sweep.
    const qint64 k = (qint64(s->mode_shift_x - s->mode_shift_y) * s->timebase_dt) / 1000;
    const qint64 first = k >= 0 ? 0 : -k;
    const qint64 offset = k >= 0 ? k : 0;
    // The end stays below each buffer's length minus the offset and below one sweep; an empty
    // range draws nothing.
    qint64 last = std::min(qint64(reader->pcm1.size()) - offset, qint64(reader->sweep_frames));
    last = std::min(last, qint64(reader->pcm2.size()) - offset);
    if (last <= first)
        return;

    painter.setPen(s->samples_ch1);
    painter.setClipRect(px_rect(margin_x, margin_y, plot_w, plot_h));
    renderer.draw_xy(painter, reader->pcm1.constData(), reader->pcm2.constData() + offset, int(first), int(last), x0,
                     x_scale, y0, y_scale, s->samples_stroke != 0, draw_batched, height());
}

void DisplayPanel::paint_fft(QPainter& painter)
{
    const Settings* s = settings;
    const QVector<double>& amp = reader->spectrum();
    const int n = amp.size();
    // With no spectrum yet, nothing is drawn.
    if (n == 0)
        return;
    const double m = margin_x;
    const double w = plot_w;
    const double h = plot_h;
    const int splits = s->display_v_splits();
    const int ch = s->mode_channel;

    // One spectrum is drawn, in the channel 2 colour when the channel 2, split or overlay bit is
    // set.
    painter.setPen(ch & (CH2 | CH_SPLIT | CH_OVER) ? s->samples_ch2 : s->samples_ch1);
    painter.setClipRect(px_rect(m, m, w, h / splits));
    renderer.draw_bins(painter, amp.constData(), n, x0, x_scale, y0, y_scale, draw_batched, height());

    if ((ch & (CH_SPLIT | CH_OVER)) && !reader->pcm1.isEmpty()) {
        // Channel 1's time trace beside its spectrum, on the time traces'
        // zero line.
        const double bz = reader->below_zero;
        painter.setPen(s->samples_ch1);
        // In this mode y0 carries an extra below_zero * h, and subtracting it gives the zero line
        // the time modes use. On a split screen reset_scales() halved both terms, so only half is
        // removed and h / 2 moves the trace into the lower half.
        double y_zero = y0 - h * bz;
        if (ch & CH_SPLIT) {
            y_zero = y0 - h * bz / 2 + h / 2;
            painter.setClipRect(px_rect(m, m + h / 2, w, h / 2));
        }
        const int count = std::max(0, std::min(reader->pcm1.size(), reader->sweep_frames));
        // The spectrum's x_scale does not fit samples, so the time step is rebuilt the way
        // reset_scales() computes it for AXES_V_T.
        const double step = safe_div(w, reader->sweep_frames) * s->timebase_zoom_x;
        renderer.draw_sweep(painter, reader->pcm1.constData(), 0, count, x0, step, y_zero, y_scale, true, draw_batched,
                            height());
    }
}

void DisplayPanel::paint_box(QPainter& painter)
{
    const Settings* s = settings;
    const QFontMetrics metrics(font());
    // The text wraps within half the panel's width and height; the box centres it with 2 px of
    // padding on each side.
    const QRect bound = metrics.boundingRect(QRect(0, 0, width() / 2, height() / 2),
                                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, err_text);
    const int tw = bound.width();
    const int th = bound.height();
    const QRect box((width() - tw) / 2 - 2, (height() - th - 2) / 2, tw + 4, th + 4);
    painter.fillRect(box, s->display_back);

    QColor color;
    switch (err_level) {
    case ERR_INFO:
        color = s->text_info;
        break;
    case ERR_NOTICE:
        color = s->text_notice;
        break;
    case ERR_WARNING:
        color = s->text_warning;
        break;
    case ERR_CRITICAL:
        color = s->text_critical;
        break;
    // Any other level leaves only the filled patch, without frame or text.
    default:
        return;
    }
    painter.setPen(QPen(color));
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one because a one-pixel drawRect() outline covers width + 1 pixels.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(QRect(box.x() + 2, box.y() + 2, tw, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     err_text);
}

void DisplayPanel::paintEvent(QPaintEvent*)
{
    const Settings* s = settings;
    // Restarted on every paint so that request_frame() can measure the time since this one.
    since_paint.start();
    QPainter painter(this);
    paint_background(painter);
    paint_ticks(painter);

    const bool beside = failure_beside_traces();
    // The message box replaces the traces unless the failure is shown beside them.
    if (err_level != ERR_NONE && !beside) {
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

    // Trace painting left a clip in place, and the texts lie in the margins outside it.
    painter.setClipping(false);
    painter.setPen(QPen(s->text_info));
    const int fpx = font_px();
    const int x = px(margin_x + 2);
    painter.drawText(QPoint(x, fpx + 2), txt_time.arg(fixed3(reader->elapsed_ms)));
    const int y = px(fpx + margin_y + plot_h + 2);
    // The voltage line's last open placeholder receives channel 1's sample count.
    QString volt = txt_volt.arg(reader->pcm1.size());
    if (beside) {
        // The failure keeps its place at the right end; the voltage line
        // gives way to it on a narrow screen.
        const QFontMetrics metrics(font());
        const int right = px(margin_x + plot_w - 2);
        const int failure_w = paint_failure_line(painter, right, y, right - x);
        // Four spaces separate the voltage line from the failure; with no room left, the voltage
        // line is dropped.
        const int room = right - x - failure_w - 4 * metrics.horizontalAdvance(QLatin1Char(' '));
        volt = room > 0 ? metrics.elidedText(volt, Qt::ElideRight, room) : QString();
        // paint_failure_line() switched the pen to the critical colour, so it is set back here.
        painter.setPen(QPen(s->text_info));
    }
    painter.drawText(QPoint(x, y), volt);
}

bool DisplayPanel::failure_beside_traces() const
{
    // True only for a critical message while x_in() is true, the reader is open and channel 1
    // holds samples.
    return err_level == ERR_CRITICAL && settings->x_in() && reader->isOpen() && !reader->pcm1.isEmpty();
}

int DisplayPanel::paint_failure_line(QPainter& painter, int right, int y, int room)
{
    if (room <= 0)
        return 0;
    const QFontMetrics metrics(font());
    QString text = err_text;
    // Newlines become spaces so the message fits on one line; it is elided at the right to the
    // given room and right-aligned at the right edge.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = metrics.elidedText(text, Qt::ElideRight, room);
    const int w = metrics.horizontalAdvance(text);
    painter.setPen(QPen(settings->text_critical));
    painter.drawText(QPoint(right - w, y), text);
    return w;
}
