// The oscilloscope screen: scales, information texts, status box, the pixels
// of drawn sweeps, batched against one-call-per-value drawing, degenerate
// inputs and the snapshot.

#include "scope/edgehandle.h"
#include "scope/gauget.h"
#include "scope/gaugev.h"
#include "tests/scopefixture.h"
#include "tests/soundtestmain.h"

#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtEndian>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

namespace {

// The mono screen, little-endian, without hold-off or output.
struct Screen : ScopeFixture {
    // The settings are changed before make_reader, so the reader is created from them; later
    // changes reach the reader and the panel only through build or a reset.
    Screen()
    {
        settings.in_endian = 1;
        settings.trigger_holdoff = 0;
        settings.out_mode = OUT_MODE_OFF;
        make_reader();
    }

    // Applies the settings to the reader, builds the screen at w x h.
    DisplayPanel* build(int w, int h)
    {
        // The panel is made at the requested size first; for a zero width or height it is not
        // shown, and the reset below still runs, which the degenerate-input rows rely on.
        make_display(w, h);
        // Shown, so that rendering delivers no pending resize (whose reset
        // would rebuild the status box).
        if (w > 0 && h > 0 && !show_display())
            qWarning("screen not exposed");
        // The reset after showing recomputes margins, scales, texts and the status box at the
        // final size; every value the tests read from the panel comes from this or a later reset.
        display->reset();
        return display.get();
    }

    // Renders the panel into a fresh image with the chosen drawing path. The magenta fill marks
    // any pixel the render leaves untouched. Without the DrawChildren flag, child widgets are left
    // out, so the image holds only the panel's own painting and background.
    QImage image(bool batched)
    {
        display->draw_batched = batched;
        QImage img(display->size(), QImage::Format_ARGB32);
        img.fill(Qt::magenta);
        display->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return img;
    }

    // Snapshot tests read the fixture's log as plain text to find the saved or failed message.
    QString log_text() const { return log.txt_log->toPlainText(); }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // Counts every paint event delivered while the filter is installed; a bool adds 0 or 1.
    int count = 0;
    // Returning false lets each event go on to the widget, so counting does not change what is
    // painted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// Pixels of exactly this colour inside the rectangle.
QSet<QPair<int, int>> pixels_of(const QImage& img, const QColor& color, const QRect& area)
{
    // Collects the coordinates of matching pixels. Both rectangle bounds are inclusive, so
    // QRect(0, 0, 232, 232) scans columns and rows 0 to 231.
    QSet<QPair<int, int>> out;
    // The alpha bits are masked off on both sides. A pixel blended from a translucent pen over the
    // background has different RGB values and is not counted.
    const QRgb want = color.rgb();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (want & 0xffffff))
                out.insert(qMakePair(x, y));
    return out;
}

// The pixels only one of the two sets holds, for a failure message.
QByteArray pixel_diff(const QSet<QPair<int, int>>& got, const QSet<QPair<int, int>>& want)
{
    // Extra pixels are listed with a leading "+", missing ones with "-"; the order follows set
    // iteration, which is not sorted.
    QString out;
    for (const auto& p : got - want)
        out += QString(" +(%1,%2)").arg(p.first).arg(p.second);
    for (const auto& p : want - got)
        out += QString(" -(%1,%2)").arg(p.first).arg(p.second);
    return out.toLatin1();
}

// Each argument is evaluated once into a local, so a pixels_of call is not repeated to build the
// message. On a mismatch QVERIFY2 returns from the calling test function with the listed
// differences. The do-while wrapper makes the macro one statement.
#define COMPARE_PIXELS(got, want)                                                                                      \
    do {                                                                                                               \
        const auto got_ = (got);                                                                                       \
        const auto want_ = (want);                                                                                     \
        QVERIFY2(got_ == want_, pixel_diff(got_, want_).constData());                                                  \
    } while (0)

// Relative tolerance of 1e-9, or an absolute one when |b| is below 1. For b = 76.8 the allowed gap
// is 7.68e-8, and for b = 0 it is 1e-9.
bool close_to(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// Flags infinite or undefined numbers as QString::number prints them ("inf", "-inf", "nan"),
// matched anywhere in the text and case-insensitively.
bool has_bad_number(const QString& text)
{
    return text.contains("inf", Qt::CaseInsensitive) || text.contains("nan", Qt::CaseInsensitive);
}

}  // namespace

// QtTest runs each private slot as a test in declaration order. It calls init before every test
// and before every data row, and feeds each slot the rows added by the matching _data slot.
class TestDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void scales_data();
    void scales();
    void texts_data();
    void texts();
    void v_div_text_spans_one_division_data();
    void v_div_text_spans_one_division();
    void status_box_data();
    void status_box();
    void critical_box_survives_set_but_not_clear();
    void set_error_shows_and_removes_box();
    void long_status_text_wraps_inside_half_width();
    void time_trace_points_land_on_their_pixels();
    void captured_block_drawn_and_counted();
    void split_channel2_in_lower_half_clipped();
    void v_axes_draws_on_centre_line();
    void channels_drawn_per_mode_data();
    void channels_drawn_per_mode();
    void axes_off_keeps_x_scale_and_draws_nothing();
    void xy_pairs_shifted_values();
    void spectrum_bins_and_channel1_trace();
    void nan_value_draws_no_pixel();
    void batched_equals_one_call_per_value_data();
    void batched_equals_one_call_per_value();
    void zoomed_batched_equals_one_call_per_value();
    void kept_background_follows_changes_data();
    void kept_background_follows_changes();
    void degenerate_inputs_read_out_finite_data();
    void degenerate_inputs_read_out_finite();
    void trigger_ticks_follow_edge_state();
    void snapshot_written_as_png_with_children();
    void snapshot_failure_reported();
};

void TestDisplay::init()
{
    // Cursors are placed at their first showing, once per class.
    GaugeT::first_place = true;
    // Both flags are static and shared by all panels. Setting them before every test and data row
    // keeps one test's cursor placement from carrying into the next.
    GaugeV::first_place = true;
}

// Expected margins and scales per axes mode. x0/y0 is the pixel of sample value zero, and
// x_scale/y_scale are pixels per frame (or per bin, or per sample unit on the X-Y horizontal axis)
// and per sample unit. 56.8 is 568 / 10 and 76.8 is 768 / 10.
void TestDisplay::scales_data()
{
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("zoom_x");
    QTest::addColumn<double>("offset_x");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("y0");
    QTest::addColumn<double>("x_scale");
    QTest::addColumn<double>("y_scale");
    QTest::addColumn<double>("v_div_px");

    // 800 x 600, font 12: m 16, W 768, H 568; 44100 Hz, 100 ms: 4410 frames.
    QTest::newRow("V/T signed 16") << int(AXES_V_T) << int(CH1) << 16 << 1 << 1.0 << 0.0 << 16.0 << 300.0
                                   << 768.0 / 4410 << 568.0 / 65535 << 56.8;
    // Split puts channel 1 in the upper half: its zero row is 16 + 284 / 2 = 158, and both the y
    // scale and the division height are halved.
    QTest::newRow("V/T split") << int(AXES_V_T) << int(CH_SPLIT) << 16 << 1 << 1.0 << 0.0 << 16.0 << 158.0
                               << 768.0 / 4410 << 568.0 / 65535 / 2 << 28.4;
    // Unsigned 8-bit puts zero on the bottom row, 16 + 568 = 584, with 255 steps over the height.
    QTest::newRow("V/T unsigned 8") << int(AXES_V_T) << int(CH1) << 8 << 2 << 1.0 << 0.0 << 16.0 << 584.0
                                    << 768.0 / 4410 << 568.0 / 255 << 56.8;
    // Zoom 2 doubles the x scale. Widening the plot about its centre column 400 moves the left
    // edge to 400 - 2 * 384 = 16 - 384, and offset 100 then adds 153.6, giving x0 = -214.4.
    QTest::newRow("V/T zoom 2 offset 100") << int(AXES_V_T) << int(CH1) << 16 << 1 << 2.0 << 100.0 << 16 - 384 + 153.6
                                           << 300.0 << 768.0 / 4410 * 2 << 568.0 / 65535 << 56.8;
    // Voltage-only mode draws on the centre column, 400, with no horizontal scale, whatever the
    // zoom or offset in the next two rows.
    QTest::newRow("V centre") << int(AXES_V) << int(CH1) << 16 << 1 << 1.0 << 0.0 << 400.0 << 300.0 << 0.0
                              << 568.0 / 65535 << 56.8;
    QTest::newRow("V centre at zoom 3") << int(AXES_V) << int(CH1) << 16 << 1 << 3.0 << 0.0 << 400.0 << 300.0 << 0.0
                                        << 568.0 / 65535 << 56.8;
    QTest::newRow("V centre at zoom 0.5 offset -200")
        << int(AXES_V) << int(CH1) << 16 << 1 << 0.5 << -200.0 << 400.0 << 300.0 << 0.0 << 568.0 / 65535 << 56.8;
    // X-Y signed centres both axes; channel 1 spans the 768 columns with 65535 steps.
    QTest::newRow("X-Y signed") << int(AXES_X_Y) << int(CH1) << 16 << 1 << 1.0 << 0.0 << 400.0 << 300.0 << 768.0 / 65535
                                << 568.0 / 65535 << 56.8;
    // X-Y unsigned puts the origin at the bottom-left corner, (16, 584), with 255 steps along each
    // axis.
    QTest::newRow("X-Y unsigned") << int(AXES_X_Y) << int(CH1) << 8 << 2 << 1.0 << 0.0 << 16.0 << 584.0 << 768.0 / 255
                                  << 568.0 / 255 << 56.8;
    // fft_len 4096 (set below): amplitude 0 at the bottom.
    QTest::newRow("F/A signed") << int(AXES_F_A) << int(CH1) << 16 << 1 << 1.0 << 0.0 << 16.0 << 584.0
                                << 768.0 / 4096 * 2 << 568.0 / 65535 << 56.8;
}

// fft_len is set after build and the panel is reset again, because the spectrum's x scale depends
// on it and build's reset ran with the reader's previous value.
void TestDisplay::scales()
{
    QFETCH(int, axes);
    QFETCH(int, channel);
    QFETCH(int, bits);
    QFETCH(int, type);
    QFETCH(double, zoom_x);
    QFETCH(double, offset_x);

    Screen s;
    s.settings.mode_axes = AxesMode(axes);
    s.settings.mode_channel = DisplayChannel(channel);
    s.settings.in_bits = bits;
    s.settings.in_type = type;
    s.settings.timebase_zoom_x = zoom_x;
    s.settings.timebase_offset_x = offset_x;
    DisplayPanel* d = s.build(800, 600);
    s.reader->fft_len = 4096;
    d->reset();

    // 44100 Hz times 100 ms gives 4410 frames per sweep.
    QCOMPARE(s.reader->sweep_frames, 4410);
    QCOMPARE(d->margin_x, 16.0);
    QCOMPARE(d->margin_y, 16.0);
    QCOMPARE(d->plot_w, 768.0);
    QCOMPARE(d->plot_h, 568.0);
    QVERIFY(close_to(d->t_div_px, 76.8));
    QFETCH(double, x0);
    QFETCH(double, y0);
    QFETCH(double, x_scale);
    QFETCH(double, y_scale);
    QFETCH(double, v_div_px);
    QVERIFY2(close_to(d->x0, x0), qPrintable(QString::number(d->x0, 'g', 12)));
    QVERIFY2(close_to(d->y0, y0), qPrintable(QString::number(d->y0, 'g', 12)));
    QVERIFY2(close_to(d->x_scale, x_scale), qPrintable(QString::number(d->x_scale, 'g', 12)));
    QVERIFY2(close_to(d->y_scale, y_scale), qPrintable(QString::number(d->y_scale, 'g', 12)));
    QVERIFY2(close_to(d->v_div_px, v_div_px), qPrintable(QString::number(d->v_div_px, 'g', 12)));
}

// Each %4 stays in the expected text, a placeholder filled later with .arg. T/div is 100 ms over
// ten divisions, and T/frame is 1 / 44100 s, about 0.0227 ms, printed with three decimals as
// 0.023.
void TestDisplay::texts_data()
{
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("zoom_x");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("volt");

    const QString t = "T/div: 10.000 ms    frames: 4410    T/frame: 0.023 ms    t: %4 ms";
    QTest::newRow("V/T mono") << int(AXES_V_T) << 1 << 1.0 << t << "V/div: 20.000 mV    channels: 1    samples/ch: %4";
    QTest::newRow("V/T stereo, the same V/div")
        << int(AXES_V_T) << 2 << 1.0 << t << "V/div: 20.000 mV    channels: 2    samples/ch: %4";
    // F/div is the 22050 Hz half-rate range over ten divisions, 2205 Hz.
    QTest::newRow("F/A 44100 Hz 4096 bins")
        << int(AXES_F_A) << 1 << 1.0 << t
        << "F/div: 2205.000 Hz [0-22050]    V/div: 20.000 mV    channels: 1    samples/ch: %4";
    // Zoom 4 divides both T/div (10 / 4 = 2.5 ms) and F/div (2205 / 4 = 551.25 Hz), while frames
    // and T/frame stay as they are.
    QTest::newRow("F/A zoom 4 divides F/div")
        << int(AXES_F_A) << 1 << 4.0 << "T/div: 2.500 ms    frames: 4410    T/frame: 0.023 ms    t: %4 ms"
        << "F/div: 551.250 Hz [0-22050]    V/div: 20.000 mV    channels: 1    samples/ch: %4";
    QTest::newRow("X-Y has no frequency prefix")
        << int(AXES_X_Y) << 1 << 1.0 << t << "V/div: 20.000 mV    channels: 1    samples/ch: %4";
}

// The voltage text does not depend on the zoom, which only changes the time and frequency lines.
void TestDisplay::texts()
{
    QFETCH(int, axes);
    QFETCH(int, channels);
    QFETCH(double, zoom_x);
    QFETCH(QString, time);
    QFETCH(QString, volt);

    Screen s;
    s.settings.mode_axes = AxesMode(axes);
    s.settings.in_channels = channels;
    s.settings.timebase_zoom_x = zoom_x;
    DisplayPanel* d = s.build(800, 600);
    // A second reset after fft_len changes, as in scales, so the F/A frequency text uses 4096
    // bins.
    s.reader->fft_len = 4096;
    d->reset();
    QCOMPARE(d->txt_time, time);
    QCOMPARE(d->txt_volt, volt);
}

void TestDisplay::v_div_text_spans_one_division_data()
{
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("zoom_y");
    QTest::newRow("V/T mono") << int(AXES_V_T) << 1 << int(CH1) << 1.0;
    QTest::newRow("V/T stereo CH1") << int(AXES_V_T) << 2 << int(CH1) << 1.0;
    QTest::newRow("V/T stereo split") << int(AXES_V_T) << 2 << int(CH_SPLIT) << 1.0;
    QTest::newRow("V/T stereo over, zoom 2") << int(AXES_V_T) << 2 << int(CH_OVER) << 2.0;
    QTest::newRow("V stereo") << int(AXES_V) << 2 << int(CH1) << 1.0;
}

// A constant trace of the value the V/div text names lies one graticule
// division above its zero line, with one input channel or two.
void TestDisplay::v_div_text_spans_one_division()
{
    QFETCH(int, axes);
    QFETCH(int, channels);
    QFETCH(int, mode);
    QFETCH(double, zoom_y);
    Screen s;
    s.settings.mode_axes = AxesMode(axes);
    s.settings.in_channels = channels;
    s.settings.mode_channel = DisplayChannel(mode);
    s.settings.voltage_zoom_y = zoom_y;
    s.settings.samples_stroke = 1;
    DisplayPanel* d = s.build(800, 600);
    // Takes the printed V/div number, so the check follows whatever value the panel reports
    // instead of a fixed one.
    const QRegularExpression re("V/div: ([0-9.]+) mV");
    const QRegularExpressionMatch match = re.match(d->txt_volt);
    QVERIFY(match.hasMatch());
    // Full scale spans 2 * V-peak.
    const double pcm = match.captured(1).toDouble() / (2 * s.settings.voltage_v_pk) * s.reader->pcm_max;
    // fill with a size both resizes and sets every value. Emptying channel 2 leaves channel 1's
    // pen as the only trace in the image.
    s.reader->pcm1.fill(pcm, s.reader->sweep_frames);
    s.reader->pcm2.fill(0.0, 0);
    const QImage img = s.image(true);
    const QSet<QPair<int, int>> drawn = pixels_of(img, s.settings.samples_ch1.color(), d->rect());
    QVERIFY(!drawn.isEmpty());
    // The smallest row among the drawn pixels is the top edge of the pen, which is compared with
    // the division line.
    int row = drawn.begin()->second;
    for (const auto& p : drawn)
        row = std::min(row, p.second);
    // y0 is the zero line of the trace being checked; in split mode it is the upper half's zero
    // (158 at 800 x 600, per scales), where v_div_px is also halved.
    const double expected = d->y0 - d->v_div_px;
    // One pixel of slack covers rows truncated from fractional positions.
    QVERIFY2(std::fabs(row - expected) <= 1.0,
             qPrintable(QString("trace at row %1, one division above zero at %2").arg(row).arg(expected)));
}

// stored is the static stored_channel before the reset and stored_after its value afterwards; pcm1
// and pcm2 are sample counts, all zero-valued. live maps to in_power.
void TestDisplay::status_box_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("pcm1");
    QTest::addColumn<int>("pcm2");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored_after");

    const QString off = "SET/MODE/AXES OFF";
    // Filled with the active channel's name as %1 and the stored channel's name as %2.
    const QString bad = "NO STORED DATA OR INVALID CH SELECTION\n[ACTIVE CH: <%1>]\n[STORED CH: <%2>]";
    // When live, the reset raises no box and records the chosen channel as the stored one.
    QTest::newRow("live clears and remembers the channel")
        << true << int(AXES_V_T) << 0 << int(CH_SPLIT) << 0 << 0 << int(ERR_NONE) << QString() << int(CH_SPLIT);
    // Axes off raises the warning, live or stopped, and leaves the stored channel alone.
    QTest::newRow("live axes off") << true << int(AXES_OFF) << 0 << int(CH1) << 0 << 0 << int(ERR_WARNING) << off
                                   << int(CH1);
    QTest::newRow("stopped axes off") << false << int(AXES_OFF) << int(CH1) << int(CH1) << 10 << 0 << int(ERR_WARNING)
                                      << off << int(CH1);
    // Stopped with no samples at all and a stored value of 0: no box, and the stored value stays
    // 0.
    QTest::newRow("nothing captured yet")
        << false << int(AXES_V_T) << 0 << int(CH2) << 0 << 0 << int(ERR_NONE) << QString() << 0;
    // A compound mode chosen over split data is rejected with both names.
    QTest::newRow("split stored, compound chosen")
        << false << int(AXES_V_T) << int(CH_SPLIT) << int(CH1_PLUS_CH2) << 10 << 10 << int(ERR_WARNING)
        << bad.arg("CH1 + CH2", "SPLIT") << int(CH_SPLIT);
    QTest::newRow("split stored, CH1 chosen") << false << int(AXES_V_T) << int(CH_SPLIT) << int(CH1) << 10 << 10
                                              << int(ERR_NONE) << QString() << int(CH_SPLIT);
    // Even with matching channels, stored data with no samples gives the warning.
    QTest::newRow("CH1 chosen, CH1 empty") << false << int(AXES_V_T) << int(CH1) << int(CH1) << 0 << 0
                                           << int(ERR_WARNING) << bad.arg("CH1", "CH1") << int(CH1);
    QTest::newRow("mono stored, OVER chosen") << false << int(AXES_V_T) << int(CH1) << int(CH_OVER) << 10 << 0
                                              << int(ERR_WARNING) << bad.arg("OVER", "CH1") << int(CH1);
    QTest::newRow("same compound mode") << false << int(AXES_F_A) << int(CH1_X_CH2) << int(CH1_X_CH2) << 10 << 10
                                        << int(ERR_NONE) << QString() << int(CH1_X_CH2);
}

// Samples go in before the settings change, and a single reset then decides the box from both.
void TestDisplay::status_box()
{
    QFETCH(bool, live);
    QFETCH(int, axes);
    QFETCH(int, stored);
    QFETCH(int, channel);
    QFETCH(int, pcm1);
    QFETCH(int, pcm2);
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(int, stored_after);

    Screen s;
    DisplayPanel* d = s.build(800, 600);
    s.reader->pcm1.fill(0.0, pcm1);
    s.reader->pcm2.fill(0.0, pcm2);
    // stored_channel is static, shared across panels, so each row sets it before the reset reads
    // it.
    DisplayPanel::stored_channel = stored;
    s.settings.in_power = live ? 1 : 0;
    s.settings.mode_axes = AxesMode(axes);
    s.settings.mode_channel = DisplayChannel(channel);
    d->reset();
    QCOMPARE(int(d->err_level), level);
    QCOMPARE(d->err_text, text);
    QCOMPARE(DisplayPanel::stored_channel, stored_after);
}

// The reset's own warnings do not replace a critical box, but a reset with nothing to warn about
// clears the box whatever its level.
void TestDisplay::critical_box_survives_set_but_not_clear()
{
    Screen s;
    DisplayPanel* d = s.build(800, 600);
    // The last argument false asks for no immediate repaint; only the error state is checked here.
    d->set_error(ERR_CRITICAL, "IN ERROR", false);
    s.settings.mode_axes = AXES_OFF;
    d->reset();
    QCOMPARE(int(d->err_level), int(ERR_CRITICAL));
    QCOMPARE(d->err_text, QString("IN ERROR"));

    s.settings.mode_axes = AXES_V_T;
    d->reset();
    QCOMPARE(int(d->err_level), int(ERR_NONE));
    QVERIFY(d->err_text.isEmpty());

    // A lower box is replaced by the reset's own.
    d->set_error(ERR_NOTICE, "START", false);
    s.settings.mode_axes = AXES_OFF;
    d->reset();
    QCOMPARE(int(d->err_level), int(ERR_WARNING));
    QCOMPARE(d->err_text, QString("SET/MODE/AXES OFF"));
}

void TestDisplay::set_error_shows_and_removes_box()
{
    Screen s;
    // At 400 x 300 the plot is 368 x 268 from (16, 16); the rectangle below is inset by one pixel
    // on each side, which leaves out the frame lines.
    DisplayPanel* d = s.build(400, 300);
    // A full sweep of 4410 nonzero values, so channel 1 draws a trace wherever no box hides it.
    s.reader->pcm1.fill(10000.0, 4410);
    const QRect plot(17, 17, 366, 266);

    // With its flag the box is painted before set_error returns.
    PaintCounter paints;
    // The filter is installed before set_error, so a paint made during that call is counted.
    d->installEventFilter(&paints);
    d->set_error(ERR_WARNING, "START", true);
    QVERIFY(paints.count > 0);
    QImage img = s.image(true);
    // While the warning box is up, no channel 1 pixels are drawn inside the plot.
    QVERIFY(pixels_of(img, s.settings.samples_ch1.color(), plot).isEmpty());
    QVERIFY(!pixels_of(img, s.settings.text_warning, plot).isEmpty());

    // Clearing the box brings the trace back on the next render.
    d->set_error(ERR_NONE, QString(), false);
    img = s.image(true);
    QVERIFY(!pixels_of(img, s.settings.samples_ch1.color(), plot).isEmpty());
    QVERIFY(pixels_of(img, s.settings.text_warning, plot).isEmpty());
}

// 600 px wide: the box may be at most 300 + 2 * 2 = 304 px wide, with its middle within 2 px of
// column 300.
void TestDisplay::long_status_text_wraps_inside_half_width()
{
    Screen s;
    DisplayPanel* d = s.build(600, 400);
    const QString text = "GENERATING FG1 SAMPLES, PLEASE WAIT WHILE THE WAVE IS BUILT AND ENCODED";
    d->set_error(ERR_CRITICAL, text, false);
    const QImage img = s.image(true);
    // Every pixel in the critical colour belongs to the box, its frame or its text, so their
    // bounds are the box's.
    const auto red = pixels_of(img, s.settings.text_critical, QRect(0, 0, 600, 400));
    QVERIFY(!red.isEmpty());
    int left = 600, right = 0, top = 400, bottom = 0;
    for (const auto& p : red) {
        left = qMin(left, p.first);
        right = qMax(right, p.first);
        top = qMin(top, p.second);
        bottom = qMax(bottom, p.second);
    }
    // The frame of the box bounds everything; it is at most half the
    // screen plus the 2-pixel border on each side, and centred.
    QVERIFY2(right - left + 1 <= 300 + 4, qPrintable(QString::number(right - left + 1)));
    QVERIFY(qAbs((left + right) / 2 - 300) <= 2);
    const int line = QFontMetrics(d->font()).height();
    // More than two line heights means the text runs over at least three lines.
    QVERIFY2(bottom - top + 1 > 2 * line, "the text must wrap over several lines");
}

// y0 is the plot's middle row, 16 + 200 / 2 = 116, and y_scale is 200 / 65535 px per step.
void TestDisplay::time_trace_points_land_on_their_pixels()
{
    // 232 x 232: m 16, W = H = 200; 1000 Hz and 10 ms: 10 frames, 20 px each.
    Screen s;
    s.settings.in_rate = 1000;
    s.settings.timebase_dt = 10;
    // samples_stroke 0 draws each value as single points, so every value is one pixel whose
    // position can be computed exactly.
    s.settings.samples_stroke = 0;
    DisplayPanel* d = s.build(232, 232);
    QCOMPARE(s.reader->sweep_frames, 10);
    const double v[] = {0, 16384, -16384, 32767, -32768, 1000, -1000, 8000, -8000, 20000, 5};
    for (double x : v)
        s.reader->pcm1.append(x);  // one more than a sweep: not drawn

    QSet<QPair<int, int>> expected;
    // Expected positions follow the panel's own x0, x_scale, y0 and y_scale, truncated with int()
    // like the drawing.
    double x = d->x0;
    const QRect plot(16, 16, 200, 200);
    for (int i = 0; i < 10; ++i) {
        const QPoint p(int(x), int(d->y0 - d->y_scale * v[i]));
        // The plot rectangle covers rows and columns 16 to 215. 32767 lands at 116 - 99.998, row
        // 16, inside; -32768 lands at 116 + 100.0015, row 216, outside.
        if (plot.contains(p))
            expected.insert(qMakePair(p.x(), p.y()));
        x += d->x_scale;
    }
    QVERIFY(expected.contains(qMakePair(36, 65)));  // 116 - 16384 * 200 / 65535 = 65.99
    QCOMPARE(expected.size(), 9);                   // -32768 lands on row 216, outside the plot
    const QImage img = s.image(true);
    COMPARE_PIXELS(pixels_of(img, s.settings.samples_ch1.color(), QRect(0, 0, 232, 232)), expected);
}

// 1000 Hz and 10 ms give 10 frames of 20 px each at 232 x 232. OVER draws both channels about the
// same zero row, 116.
void TestDisplay::captured_block_drawn_and_counted()
{
    // A stereo block written into the running capture engine, as the audio
    // input does in push mode, reaches the screen with its texts.
    Screen s;
    s.settings.in_rate = 1000;
    s.settings.timebase_dt = 10;
    s.settings.in_channels = 2;
    s.settings.samples_stroke = 0;
    s.settings.mode_channel = CH_OVER;
    s.settings.in_power = 1;
    DisplayPanel* d = s.build(232, 232);
    // The reader is connected to this panel and started with null arguments before the reset, and
    // it must report success.
    s.reader->setup_display(d);
    QVERIFY(s.reader->start(nullptr, nullptr, nullptr));
    d->reset();

    const qint16 ch1[10] = {0, 8000, 16000, 24000, 32000, -8000, -16000, -24000, -32000, 100};
    QByteArray block;
    for (int i = 0; i < 10; ++i) {
        // Each frame is two little-endian 16-bit samples, channel 1 then channel 2 at half its
        // value with the opposite sign (integer division: 100 becomes -50). The 10 frames make 40
        // bytes.
        const qint16 frame[2] = {qToLittleEndian(ch1[i]), qToLittleEndian(qint16(-ch1[i] / 2))};
        block.append(reinterpret_cast<const char*>(frame), 4);
    }
    // write reports every byte taken, and the block is split into 10 values per channel.
    QCOMPARE(s.reader->write(block), qint64(block.size()));
    QCOMPARE(s.reader->pcm1.size(), 10);
    QCOMPARE(s.reader->pcm2.size(), 10);

    QSet<QPair<int, int>> want1;
    QSet<QPair<int, int>> want2;
    double x = d->x0;
    for (int i = 0; i < 10; ++i) {
        want1.insert(qMakePair(int(x), int(d->y0 - d->y_scale * ch1[i])));
        want2.insert(qMakePair(int(x), int(d->y0 - d->y_scale * (-ch1[i] / 2))));
        x += d->x_scale;
    }
    // Channel 2 is drawn over channel 1 where they meet (at 0).
    QCOMPARE((want1 & want2).size(), 1);
    const QImage img = s.image(true);
    // Channel 1 shows only where channel 2 does not cover it, so its expected set is want1 minus
    // want2.
    COMPARE_PIXELS(pixels_of(img, s.settings.samples_ch1.color(), QRect(0, 0, 232, 232)), want1 - want2);
    COMPARE_PIXELS(pixels_of(img, s.settings.samples_ch2.color(), QRect(0, 0, 232, 232)), want2);

    // The open fields of both lines: elapsed time and values per channel.
    QCOMPARE(d->txt_time.arg(QString::number(s.reader->elapsed_ms, 'f', 3)),
             QString("T/div: 1.000 ms    frames: 10    T/frame: 1.000 ms    t: %1 ms")
                 .arg(QString::number(s.reader->elapsed_ms, 'f', 3)));
    QVERIFY(d->txt_volt.arg(s.reader->pcm1.size()).endsWith("channels: 2    samples/ch: 10"));
    // The capture engine is stopped before the fixture goes away.
    s.reader->stop();
}

// In split mode with a 200-row plot, channel 1's zero row is 16 + 100 / 2 = 66 and channel 2's is
// 100 rows lower; the shifts move channel 2 only, as the expected channel 1 pixels show.
void TestDisplay::split_channel2_in_lower_half_clipped()
{
    Screen s;
    s.settings.in_rate = 1000;
    s.settings.timebase_dt = 10;
    s.settings.in_channels = 2;
    s.settings.samples_stroke = 0;
    s.settings.mode_channel = CH_SPLIT;
    s.settings.mode_shift_x = 100;  // 20 px right
    s.settings.mode_shift_y = -10;  // 2 px up
    DisplayPanel* d = s.build(232, 232);
    QCOMPARE(d->y0, 66.0);
    for (int i = 0; i < 10; ++i) {
        s.reader->pcm1.append(0.0);
        // Channel 2 takes 0, -8000 and -16000 in turn, with 32767 at frame 3.
        s.reader->pcm2.append(i == 3 ? 32767.0 : -8000.0 * (i % 3));
    }

    QSet<QPair<int, int>> ch1;
    QSet<QPair<int, int>> ch2;
    double x = d->x0;
    for (int i = 0; i < 10; ++i) {
        ch1.insert(qMakePair(int(x), 66));
        const int x2 = int(x + 20);
        // Channel 2's row: 66 + 100 for the lower half, 2 up for the shift, then the value at the
        // halved y scale (100 / 65535).
        const int y2 = int(66 + 100 - 2 - d->y_scale * s.reader->pcm2[i]);
        // 32767 lands near row 114, above the lower half, and frame 9 shifted to column 16 + 180 +
        // 20 = 216 passes the right edge at 215; the other eight points stay.
        if (x2 <= 215 && y2 >= 116 && y2 <= 215)  // the lower half's clip
            ch2.insert(qMakePair(x2, y2));
        x += d->x_scale;
    }
    QVERIFY2(ch2.size() == 8, qPrintable(QString::number(
                                  ch2.size())));  // the top value and the last, shifted past the edge, are clipped
    const QImage img = s.image(true);
    COMPARE_PIXELS(pixels_of(img, s.settings.samples_ch1.color(), QRect(0, 0, 232, 232)), ch1);
    COMPARE_PIXELS(pixels_of(img, s.settings.samples_ch2.color(), QRect(0, 0, 232, 232)), ch2);
}

// With a zero x scale, every channel 1 pixel, at any zoom, must lie on the centre column 116.
void TestDisplay::v_axes_draws_on_centre_line()
{
    // Zoomed in, the line stays on the centre line too.
    for (double zoom : {1.0, 3.0}) {
        Screen s;
        s.settings.mode_axes = AXES_V;
        s.settings.in_rate = 1000;
        s.settings.timebase_dt = 10;
        s.settings.timebase_zoom_x = zoom;
        s.build(232, 232);
        for (int i = 0; i < 10; ++i)
            s.reader->pcm1.append(3000.0 * i - 15000);
        const auto px = pixels_of(s.image(true), s.settings.samples_ch1.color(), QRect(0, 0, 232, 232));
        // More than ten pixels show that lines joined the ten values along the column instead of
        // ten points.
        QVERIFY(px.size() > 10);
        for (const auto& p : px)
            QCOMPARE(p.first, 116);
    }
}

void TestDisplay::channels_drawn_per_mode_data()
{
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("ch1");
    QTest::addColumn<bool>("ch2");

    // ch1 and ch2 are the pens expected in V/T; fft_ch2 says whether F/A draws its spectrum in
    // channel 2's pen.
    struct Row {
        const char* name;
        int channel;
        bool ch1;
        bool ch2;
        bool fft_ch2;
    };
    const Row rows[] = {{"CH1", CH1, true, false, false},
                        {"CH2", CH2, false, true, true},
                        {"SPLIT", CH_SPLIT, true, true, true},
                        {"OVER", CH_OVER, true, true, true},
                        {"CH1 + CH2", CH1_PLUS_CH2, true, false, false},
                        {"CH1 - CH2", CH1_MINUS_CH2, true, false, false},
                        {"CH1 x CH2", CH1_X_CH2, true, false, false}};
    for (const Row& r : rows) {
        QTest::newRow(qPrintable(QString("V/T %1").arg(r.name))) << int(AXES_V_T) << r.channel << r.ch1 << r.ch2;
        // The spectrum takes channel 2's pen where channel 2 is shown, and
        // SPLIT and OVER add channel 1's time trace.
        const bool split_or_over = r.channel == CH_SPLIT || r.channel == CH_OVER;
        // In F/A, channel 1's pen appears when the spectrum uses it or when SPLIT or OVER add
        // channel 1's time trace; for CH2 only channel 2's pen shows.
        QTest::newRow(qPrintable(QString("F/A %1").arg(r.name)))
            << int(AXES_F_A) << r.channel << (!r.fft_ch2 || split_or_over) << r.fft_ch2;
    }
}

void TestDisplay::channels_drawn_per_mode()
{
    QFETCH(int, axes);
    QFETCH(int, channel);
    QFETCH(bool, ch1);
    QFETCH(bool, ch2);

    Screen s;
    s.settings.mode_axes = AxesMode(axes);
    s.settings.mode_channel = DisplayChannel(channel);
    s.settings.in_channels = 2;
    s.settings.in_rate = 1000;
    // 100 ms at 1000 Hz: 100 frames, all filled below.
    s.settings.timebase_dt = 100;
    DisplayPanel* d = s.build(232, 232);
    // 64 bins with only the first 32 nonzero; the reset after this picks up the new fft_len.
    s.reader->fft_len = 64;
    s.reader->fft_amp.fill(0.0, 64);
    for (int i = 0; i < 100; ++i) {
        s.reader->pcm1.append(10000.0);
        s.reader->pcm2.append(-10000.0);
        if (i < 32)
            s.reader->fft_amp[i] = 5000.0 + 100 * i;
    }
    d->reset();
    const QImage img = s.image(true);
    QCOMPARE(!pixels_of(img, s.settings.samples_ch1.color(), QRect(0, 0, 232, 232)).isEmpty(), ch1);
    QCOMPARE(!pixels_of(img, s.settings.samples_ch2.color(), QRect(0, 0, 232, 232)).isEmpty(), ch2);
}

// Switching axes off leaves x0, y0 and x_scale as the last reset with axes on computed them (x0
// 16, y0 300 at 800 x 600).
void TestDisplay::axes_off_keeps_x_scale_and_draws_nothing()
{
    Screen s;
    DisplayPanel* d = s.build(800, 600);
    const double x_scale = d->x_scale;
    QVERIFY(x_scale > 0);
    s.reader->pcm1.fill(1000.0, 4410);
    s.settings.mode_axes = AXES_OFF;
    d->reset();
    QCOMPARE(d->x_scale, x_scale);
    QCOMPARE(d->x0, 16.0);
    QCOMPARE(d->y0, 300.0);
    // Removing the warning box that the reset raised checks that axes off itself suppresses the
    // traces.
    d->set_error(ERR_NONE, QString(), false);  // even without the box: no traces
    QVERIFY(pixels_of(s.image(true), s.settings.samples_ch1.color(), QRect(0, 0, 800, 600)).isEmpty());
}

void TestDisplay::xy_pairs_shifted_values()
{
    // k = ((shift_x - shift_y) * dt) / 1000 frames of channel 2 ahead.
    struct Case {
        int shift_x;
        int first;
        int offset;
    };
    // first is the first channel 1 index drawn, offset how many places ahead channel 2's index is.
    // With dt 100: shift 10 gives k = 1000 / 1000 = 1, shift -10 gives -1, and shift 5 gives 500 /
    // 1000 = 0 after integer division.
    const Case cases[] = {{10, 0, 1}, {-10, 1, 0}, {5, 0, 0}};
    for (const Case& c : cases) {
        Screen s;
        s.settings.mode_axes = AXES_X_Y;
        s.settings.mode_channel = CH1;
        s.settings.samples_stroke = 0;
        s.settings.in_rate = 1000;
        s.settings.timebase_dt = 100;
        s.settings.mode_shift_x = c.shift_x;
        s.settings.mode_shift_y = 0;
        DisplayPanel* d = s.build(232, 232);
        QCOMPARE(s.reader->sweep_frames, 100);
        for (int i = 0; i < 6; ++i) {
            s.reader->pcm1.append(4000.0 * i);
            s.reader->pcm2.append(-1000.0 * i * i);
        }
        QSet<QPair<int, int>> expected;
        // The pairs stop where channel 2's index would pass the six values; 100 is the sweep
        // length and does not bind here.
        const int last = qMin(6 - c.offset, 100);
        for (int i = c.first; i < last; ++i)
            expected.insert(qMakePair(int(d->x0 + d->x_scale * s.reader->pcm1[i]),
                                      int(d->y0 - d->y_scale * s.reader->pcm2[i + c.offset])));
        const auto got = pixels_of(s.image(true), s.settings.samples_ch1.color(), QRect(0, 0, 232, 232));
        QVERIFY2(got == expected,
                 qPrintable(QString("shift_x %1:%2").arg(c.shift_x).arg(QString(pixel_diff(got, expected)))));
    }
}

// 8 bins over 200 columns: 200 / 8 * 2 = 50 px per bin, with zero amplitude on the bottom row,
// 216.
void TestDisplay::spectrum_bins_and_channel1_trace()
{
    Screen s;
    s.settings.mode_axes = AXES_F_A;
    s.settings.mode_channel = CH_OVER;
    s.settings.in_rate = 1000;
    s.settings.timebase_dt = 10;
    DisplayPanel* d = s.build(232, 232);
    s.reader->fft_len = 8;
    s.reader->fft_amp = QVector<double>{0, 2000, 30000, 1000, 0, 0, 0, 0};
    d->reset();
    QCOMPARE(d->y0, 216.0);
    QCOMPARE(d->x_scale, 50.0);
    for (int i = 0; i < 10; ++i)
        s.reader->pcm1.append(16384.0);
    const QImage img = s.image(true);

    // The spectrum in channel 2's pen, joined bins; channel 1 flat on the
    // time traces' zero line, 116 - 50 = 66 (truncated from 65.99: row 65).
    const auto ch2 = pixels_of(img, s.settings.samples_ch2.color(), QRect(0, 0, 232, 232));
    // Bins 1 to 3 land on columns 66, 116 and 166 at rows from their amplitudes.
    for (int i = 1; i < 4; ++i)  // bin 0 lies on the bottom edge, outside the clip
        QVERIFY(ch2.contains(qMakePair(16 + 50 * i, int(216 - d->y_scale * s.reader->fft_amp[i]))));
    const auto ch1 = pixels_of(img, s.settings.samples_ch1.color(), QRect(0, 0, 232, 232));
    QVERIFY(!ch1.isEmpty());
    for (const auto& p : ch1)
        QCOMPARE(p.second, 65);
}

// The NaN is frame 4, at column 16 + 4 * 20 = 96; the nine other frames each give one point.
void TestDisplay::nan_value_draws_no_pixel()
{
    Screen s;
    s.settings.in_rate = 1000;
    s.settings.timebase_dt = 10;
    s.settings.samples_stroke = 0;
    DisplayPanel* d = s.build(232, 232);
    for (int i = 0; i < 10; ++i)
        s.reader->pcm1.append(i == 4 ? std::nan("") : 1000.0 * i);
    const auto got = pixels_of(s.image(true), s.settings.samples_ch1.color(), QRect(0, 0, 232, 232));
    QCOMPARE(got.size(), 9);
    for (const auto& p : got)
        QVERIFY(p.first != int(d->x0 + 4 * d->x_scale));

    // Lines: the gap breaks the trace, both sides still drawn.
    s.settings.samples_stroke = 1;
    // With lines, both drawing paths must break the trace at the gap in the same way, pixel for
    // pixel.
    QCOMPARE(s.image(true), s.image(false));
}

// Each row draws the same data with both paths and must match exactly. Counted out: 40 pen and
// mode rows, 2 dashed, 16 cap rows, 12 long sweeps, 4 thin pens and 4 full-HD sweeps.
void TestDisplay::batched_equals_one_call_per_value_data()
{
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("stroke");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("dt");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QSize>("size");

    // 50 ms: 2205 frames, about 5 per pixel column of the 400-pixel plot.
    const int modes[][2] = {
        {AXES_V_T, CH1}, {AXES_V_T, CH_SPLIT}, {AXES_V_T, CH_OVER}, {AXES_X_Y, CH1}, {AXES_F_A, CH_SPLIT}};
    for (const auto& mode : modes) {
        for (int stroke : {0, 1}) {
            for (int width : {1, 3}) {
                for (int alpha : {255, 120}) {
                    const QString name = QString("axes %1 ch %2 %3 w%4 a%5")
                                             .arg(mode[0])
                                             .arg(mode[1])
                                             .arg(stroke ? "lines" : "points")
                                             .arg(width)
                                             .arg(alpha);
                    QTest::newRow(qPrintable(name))
                        << mode[0] << mode[1] << stroke << width << alpha << int(Qt::SolidLine) << int(Qt::SquareCap)
                        << 50 << 44100 << QSize(432, 332);
                }
            }
        }
    }
    QTest::newRow("dashed lines w1") << int(AXES_V_T) << int(CH1) << 1 << 1 << 255 << int(Qt::DashLine)
                                     << int(Qt::SquareCap) << 50 << 44100 << QSize(432, 332);
    QTest::newRow("dashed lines w3") << int(AXES_V_T) << int(CH1) << 1 << 3 << 255 << int(Qt::DashLine)
                                     << int(Qt::SquareCap) << 50 << 44100 << QSize(432, 332);
    for (int cap : {int(Qt::FlatCap), int(Qt::RoundCap)}) {
        for (int stroke : {0, 1}) {
            for (int width : {1, 3}) {
                for (int alpha : {255, 120}) {
                    const QString name = QString("%1 cap %2 w%3 a%4")
                                             .arg(cap == Qt::FlatCap ? "flat" : "round")
                                             .arg(stroke ? "lines" : "points")
                                             .arg(width)
                                             .arg(alpha);
                    QTest::newRow(qPrintable(name)) << int(AXES_V_T) << int(CH1) << stroke << width << alpha
                                                    << int(Qt::SolidLine) << cap << 50 << 44100 << QSize(432, 332);
                }
            }
        }
    }
    // 1 s: 44100 frames, over 100 per column, where columns merge most.
    for (int stroke : {0, 1}) {
        for (int width : {1, 2, 3}) {
            for (int axes : {int(AXES_V_T), int(AXES_X_Y)}) {
                const QString name =
                    QString("long axes %1 %2 w%3").arg(axes).arg(stroke ? "lines" : "points").arg(width);
                QTest::newRow(qPrintable(name)) << axes << int(CH_OVER) << stroke << width << 255 << int(Qt::SolidLine)
                                                << int(Qt::SquareCap) << 1000 << 44100 << QSize(432, 332);
            }
        }
    }
    // Thin pens, whose columns are filled as rectangles: a hairline, and a
    // 2 ms sweep of 88 values whose segments span several columns each.
    for (int dt : {50, 2}) {
        for (int width : {0, 1}) {
            const QString name = QString("thin lines w%1 %2 ms").arg(width).arg(dt);
            QTest::newRow(qPrintable(name)) << int(AXES_V_T) << int(CH_SPLIT) << 1 << width << 255 << int(Qt::SolidLine)
                                            << int(Qt::SquareCap) << dt << 44100 << QSize(432, 332);
        }
    }
    // 10 s at 192 kHz on a full-HD screen: 1 000 values per column, with
    // spikes that leave rows out within a column (channel 1 alone, which
    // keeps the test quick).
    for (int stroke : {0, 1}) {
        for (int width : {1, 3}) {
            const QString name = QString("1920000 values %1 w%2").arg(stroke ? "lines" : "points").arg(width);
            QTest::newRow(qPrintable(name)) << int(AXES_V_T) << int(CH1) << stroke << width << 255 << int(Qt::SolidLine)
                                            << int(Qt::SquareCap) << 10000 << 192000 << QSize(1920, 1080);
        }
    }
}

void TestDisplay::batched_equals_one_call_per_value()
{
    QFETCH(int, axes);
    QFETCH(int, channel);
    QFETCH(int, stroke);
    QFETCH(int, width);
    QFETCH(int, alpha);
    QFETCH(int, style);
    QFETCH(int, cap);
    QFETCH(int, dt);
    QFETCH(int, rate);
    QFETCH(QSize, size);

    Screen s;
    s.settings.in_rate = rate;
    s.settings.mode_axes = AxesMode(axes);
    s.settings.mode_channel = DisplayChannel(channel);
    s.settings.in_channels = 2;
    s.settings.samples_stroke = stroke;
    s.settings.mode_shift_x = 30;
    s.settings.mode_shift_y = -50;
    s.settings.timebase_dt = dt;
    // Both channels' pens get the row's alpha, width, style and cap, so batching is compared on
    // each kind of stroke.
    for (QPen* pen : {&s.settings.samples_ch1, &s.settings.samples_ch2}) {
        QColor c = pen->color();
        c.setAlpha(alpha);
        pen->setColor(c);
        pen->setWidth(width);
        pen->setStyle(Qt::PenStyle(style));
        pen->setCapStyle(Qt::PenCapStyle(cap));
    }
    DisplayPanel* d = s.build(size.width(), size.height());
    // 2048 bins, of which the first 1024 get a peak near bin 300 and a small saw-tooth.
    s.reader->fft_len = 2048;
    s.reader->fft_amp.fill(0.0, 2048);
    for (int i = 0; i < 1024; ++i)
        s.reader->fft_amp[i] = 40000.0 / (1 + std::abs(i - 300)) + (i % 7) * 50;
    // 100 values past the sweep, which are left over beyond the drawn frames.
    const int n = s.reader->sweep_frames + 100;
    // Only the 10 s rows at 192 kHz pass a million values (1 920 100); those fill channel 1 alone.
    const bool spikes = n > 1000000;
    for (int i = 0; i < n; ++i) {
        if (spikes) {
            // Slow waves with a little noise and now and then a spike.
            const double spike = i % 997 == 0 ? 12000.0 * (i % 3 - 1) : 0.0;
            // The 64-bit product keeps i * 7919 from overflowing int at up to 1.92 million values.
            // For i of 0 or more, % 400 - 200 gives noise from -200 to 199. Every 997th value adds
            // -12000, 0 or +12000 as i % 3 is 0, 1 or 2.
            s.reader->pcm1.append(20000 * std::sin(i * 3e-6) + double((i * 7919LL) % 400 - 200) + spike);
        } else {
            s.reader->pcm1.append(20000 * std::sin(i * 0.013) + double((i * 7919LL) % 2000 - 1000));
            s.reader->pcm2.append(15000 * std::cos(i * 0.021) + double((i * 104729LL) % 3000 - 1500));
        }
    }
    // No box may be up: a status box suppresses the traces, and both images would then match
    // without drawing any.
    d->reset();
    QCOMPARE(int(d->err_level), int(ERR_NONE));
    const QImage batched = s.image(true);
    const QImage single = s.image(false);
    if (batched != single) {
        // Counts every differing pixel but lists only the first eight coordinates.
        int diff = 0;
        QString where;
        for (int y = 0; y < batched.height(); ++y)
            for (int x = 0; x < batched.width(); ++x)
                if (batched.pixel(x, y) != single.pixel(x, y) && ++diff <= 8)
                    where += QString(" (%1,%2)").arg(x).arg(y);
        QFAIL(qPrintable(QString("%1 pixels differ:%2").arg(diff).arg(where)));
    }
    // The painter rounds wide strokes by where they lie on the target, so
    // the same holds with the screen away from the image's corner (on the
    // small screens, which keeps the test quick).
    auto at_offset = [&](bool batched_drawing) {
        d->draw_batched = batched_drawing;
        QImage img(d->width() + 37, d->height() + 23, QImage::Format_ARGB32);
        img.fill(Qt::magenta);
        d->render(&img, QPoint(37, 23), QRegion(), QWidget::DrawWindowBackground);
        return img;
    };
    // The full-HD rows skip the offset render.
    if (!spikes)
        QVERIFY(at_offset(true) == at_offset(false));
    // And the traces were really there.
    s.reader->pcm1.clear();
    s.reader->pcm2.clear();
    s.reader->fft_amp.clear();
    QVERIFY(s.image(true) != batched);
}

// Zoomed and moved, traces start left of the screen (negative columns) and
// run past its right edge; the spectrum's bins and the time trace beside
// it, too.
void TestDisplay::zoomed_batched_equals_one_call_per_value()
{
    struct View {
        int axes;
        double zoom;
        double offset;
    };
    // Zoom 3, zoom 7.5 moved right, zoom 0.5 moved left, and a zoomed spectrum moved left.
    const View views[] = {
        {AXES_V_T, 3.0, 0.0}, {AXES_V_T, 7.5, 130.0}, {AXES_V_T, 0.5, -300.0}, {AXES_F_A, 4.0, -60.0}};
    for (const View& view : views) {
        for (int stroke : {0, 1}) {
            for (int width : {1, 3}) {
                Screen s;
                s.settings.mode_axes = AxesMode(view.axes);
                s.settings.mode_channel = CH_OVER;
                s.settings.in_channels = 2;
                s.settings.samples_stroke = stroke;
                s.settings.timebase_zoom_x = view.zoom;
                s.settings.timebase_offset_x = view.offset;
                s.settings.samples_ch1.setWidth(width);
                s.settings.samples_ch2.setWidth(width);
                DisplayPanel* d = s.build(432, 332);
                s.reader->fft_len = 4096;
                s.reader->fft_amp.fill(0.0, 4096);
                for (int i = 0; i < 2048; ++i)
                    s.reader->fft_amp[i] = 30000.0 / (1 + std::abs(i - 700)) + (i % 5) * 300;
                for (int i = 0; i < s.reader->sweep_frames; ++i) {
                    s.reader->pcm1.append(20000 * std::sin(i * 0.002) + double((i * 7919LL) % 600 - 300));
                    // Every 311th channel 2 value is NaN, so gaps also fall at columns off the
                    // screen.
                    s.reader->pcm2.append(i % 311 == 0 ? std::nan("") : 9000 * std::cos(i * 0.003));
                }
                d->reset();
                QVERIFY2(s.image(true) == s.image(false), qPrintable(QString("axes %1 zoom %2 offset %3 %4 w%5")
                                                                         .arg(view.axes)
                                                                         .arg(view.zoom)
                                                                         .arg(view.offset)
                                                                         .arg(stroke ? "lines" : "points")
                                                                         .arg(width)));
            }
        }
    }
}

void TestDisplay::kept_background_follows_changes_data()
{
    // Each row changes one thing the kept background shows; "separator colour" also switches to
    // split, where the separator is drawn.
    QTest::addColumn<QString>("change");
    for (const char* change :
         {"back colour", "grid pen", "divisions", "split", "separator colour", "size", "font", "translucent back"})
        QTest::newRow(change) << QString(change);
}

// The background kept between paints is drawn again whenever anything it
// shows changes: the screen after the change looks exactly like one painted
// without the kept image and like a new screen with the final settings.
void TestDisplay::kept_background_follows_changes()
{
    QFETCH(QString, change);

    // Applies the row's change to the settings of the screen given; it is used on the changed
    // screen and on the fresh one.
    auto apply = [&](Screen& s) {
        Settings& st = s.settings;
        if (change == "back colour")
            st.display_back = QColor(10, 20, 90);
        if (change == "grid pen")
            st.display_grid = QPen(QBrush(QColor(200, 40, 40, 160)), 3, Qt::DotLine, Qt::RoundCap, Qt::MiterJoin);
        if (change == "divisions") {
            st.display_t_divs = 7;
            st.display_v_divs = 4;
        }
        if (change == "split" || change == "separator colour")
            st.mode_channel = CH_SPLIT;
        if (change == "separator colour")
            st.text_info = QColor(0, 255, 255);
        if (change == "font")
            st.font.setPixelSize(20);
        if (change == "translucent back")
            st.display_back = QColor(0, 0, 255, 100);
    };
    auto fill = [](Screen& s) {
        for (int i = 0; i < s.reader->sweep_frames; ++i)
            s.reader->pcm1.append(20000 * std::sin(i * 0.01));
        s.reader->pcm2 = s.reader->pcm1;
    };
    const QSize size = change == "size" ? QSize(517, 283) : QSize(432, 332);

    Screen s;
    s.settings.in_channels = 2;
    s.settings.in_power = 1;  // live, so no status box hides the traces
    DisplayPanel* d = s.build(432, 332);
    fill(s);
    // This first paint stores the background that the later checks require to be replaced.
    const QImage before = s.image(true);  // paints with the first background kept
    apply(s);
    // The font change has to reach the widget itself, not only the settings, before the reset.
    if (d->font() != s.settings.font)
        d->setFont(s.settings.font);
    if (change == "size")
        d->resize(size);
    d->reset();
    QCOMPARE(int(d->err_level), int(ERR_NONE));
    const QImage kept = s.image(true);
    // The change must show, or the equality checks below would prove nothing.
    QVERIFY(kept != before);
    // Also where the screen lies away from the image's corner, as a child
    // of the main window does.
    auto at_offset = [&] {
        QImage img(d->width() + 37, d->height() + 23, QImage::Format_ARGB32);
        img.fill(Qt::magenta);
        d->render(&img, QPoint(37, 23), QRegion(), QWidget::DrawWindowBackground);
        return img;
    };
    const QImage kept_offset = at_offset();
    // With the kept image turned off, every paint draws the background anew; the kept renders must
    // equal it at both positions.
    d->cache_background = false;
    QCOMPARE(kept, s.image(true));
    QCOMPARE(kept_offset, at_offset());

    Screen fresh;
    fresh.settings.in_channels = 2;
    fresh.settings.in_power = 1;
    apply(fresh);
    // Built with the final settings from the start, the fresh screen must look exactly like the
    // changed one.
    fresh.build(size.width(), size.height());
    fill(fresh);
    QCOMPARE(kept, fresh.image(true));
}

// Each row drives one input to zero or to a size too small for the plot; values is the number of
// samples per channel.
void TestDisplay::degenerate_inputs_read_out_finite_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("dt");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("v_pk");
    QTest::addColumn<int>("divs");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("values");

    QTest::newRow("zero-sized screen") << 0 << 0 << int(AXES_V_T) << 100 << 16 << 100 << 10 << 1.0 << 100;
    // Margins of 16 on each side exceed 20 x 10, so the plot size would be negative (20 - 32 =
    // -12) unless the panel limits it.
    QTest::newRow("screen smaller than its margins")
        << 20 << 10 << int(AXES_X_Y) << 100 << 16 << 100 << 10 << 1.0 << 100;
    // dt 0 gives a sweep of zero frames.
    QTest::newRow("sweep_frames 0") << 400 << 300 << int(AXES_V_T) << 0 << 16 << 100 << 10 << 1.0 << 100;
    QTest::newRow("fft_len 0") << 400 << 300 << int(AXES_F_A) << 100 << 16 << 100 << 10 << 1.0 << 100;
    QTest::newRow("pcm_max 0") << 400 << 300 << int(AXES_X_Y) << 100 << 4 << 100 << 10 << 1.0 << 100;
    QTest::newRow("v_pk 0") << 400 << 300 << int(AXES_V_T) << 100 << 16 << 0 << 10 << 1.0 << 100;
    QTest::newRow("no divisions, zoom 0") << 400 << 300 << int(AXES_F_A) << 100 << 16 << 100 << 0 << 0.0 << 100;
    QTest::newRow("empty sweep") << 400 << 300 << int(AXES_X_Y) << 100 << 16 << 100 << 10 << 1.0 << 0;
}

void TestDisplay::degenerate_inputs_read_out_finite()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, axes);
    QFETCH(int, dt);
    QFETCH(int, bits);
    QFETCH(int, v_pk);
    QFETCH(int, divs);
    QFETCH(double, zoom);
    QFETCH(int, values);

    Screen s;
    s.settings.mode_axes = AxesMode(axes);
    s.settings.timebase_dt = dt;
    s.settings.in_bits = bits;
    s.settings.voltage_v_pk = v_pk;
    s.settings.display_t_divs = divs;
    s.settings.display_v_divs = divs;
    s.settings.timebase_zoom_x = zoom;
    s.settings.voltage_zoom_y = zoom;
    // A repeating edge trigger, with all three cursors shown below, brings the handle and the
    // read-outs into the computation too.
    s.settings.trigger_edge_type = EDGE_REPEAT;
    DisplayPanel* d = s.build(w, h);
    // fft_len is set to 0 after build and takes effect at the reset below.
    if (axes == AXES_F_A)
        s.reader->fft_len = 0;
    for (int i = 0; i < values; ++i) {
        s.reader->pcm1.append(100.0 * i);
        s.reader->pcm2.append(-100.0 * i);
    }
    d->gauge_t(true);
    d->gauge_v(true);
    d->gauge_f(true);
    d->reset();

    // Every scale and size, and every text and cursor field, must read out as a finite number.
    for (double v : {d->plot_w, d->plot_h, d->x0, d->y0, d->x_scale, d->y_scale, d->t_div_px, d->v_div_px})
        QVERIFY(std::isfinite(v));
    QVERIFY(d->plot_w >= 0 && d->plot_h >= 0);
    QVERIFY2(!has_bad_number(d->txt_time), qPrintable(d->txt_time));
    QVERIFY2(!has_bad_number(d->txt_volt), qPrintable(d->txt_volt));
    for (QLineEdit* field : {d->gauge_time->txt_val, d->gauge_volt->txt_val})
        QVERIFY2(!has_bad_number(field->text()), qPrintable(field->text()));
    // A zero-sized panel gives nothing to render, so only the non-empty screens are painted.
    if (w > 0 && h > 0)
        s.image(true);  // paints without a fault under the sanitizers
}

// At 432 x 432 with threshold 50, the handle's top row is 115. Since the image leaves out
// children, the pixels in column 3 are the panel's own ticks beside the handle.
void TestDisplay::trigger_ticks_follow_edge_state()
{
    Screen s;
    s.settings.trigger_edge_type = EDGE_REPEAT;
    s.settings.trigger_edge_threshold = 50;
    DisplayPanel* d = s.build(432, 432);
    const int y = d->edge_handle->y();
    QCOMPARE(y, 115);  // level at 116, handle's top row one above

    // A waiting trigger draws its ticks in the info colour, a fired one in the warning colour.
    s.reader->edge_waiting = true;
    QImage img = s.image(true);
    QCOMPARE(QColor(img.pixel(3, y + 5)), s.settings.text_info);
    QCOMPARE(QColor(img.pixel(3, y - 5)), s.settings.text_info);

    s.reader->edge_waiting = false;
    img = s.image(true);
    QCOMPARE(QColor(img.pixel(3, y + 5)), s.settings.text_warning);
    QCOMPARE(QColor(img.pixel(3, y - 5)), s.settings.text_warning);

    // With the trigger off, the reset hides the handle and the ticks are gone, leaving the back
    // colour.
    s.settings.trigger_edge_type = EDGE_OFF;
    d->reset();
    QVERIFY(d->edge_handle->isHidden());
    img = s.image(true);
    QCOMPARE(QColor(img.pixel(3, y + 5)), s.settings.display_back);
}

// The snapshot includes child widgets, unlike image(): the trigger handle, the time cursor and its
// read-out field must appear in the file.
void TestDisplay::snapshot_written_as_png_with_children()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Screen s;
    s.settings.trigger_edge_type = EDGE_INIT;
    s.settings.trigger_edge_threshold = 0;
    s.settings.samples_ch1.setColor(QColor(0, 200, 0));  // the handle's pen for channel 1
    DisplayPanel* d = s.build(432, 432);
    d->gauge_t(true);
    // gauge_t(true) shows the time cursor; its middle column is one past its left edge.
    const int cursor_x = d->gauge_time->x() + 1;  // middle column of the 3-pixel cursor

    const QString name = dir.filePath("run1");
    // save appends ".png" to the name, returns true on success and logs the full file name.
    QVERIFY(d->save(name));
    QVERIFY(s.log_text().contains(QString("Saved snapshot to '%1.png'.").arg(name)));

    QImageReader reader(name + ".png");
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage img = reader.read();
    QCOMPARE(img.size(), QSize(432, 432));
    // The handle: a line in channel 1's pen on its middle row.
    const int handle_y = d->edge_handle->y();
    QCOMPARE(QColor(img.pixel(5, handle_y)), QColor(0, 200, 0));
    // The time cursor: dotted yellow over the black plot, somewhere down its column.
    int yellow = 0;
    // Dotted means only some rows are yellow; more than 50 of the 360 rows scanned must be.
    for (int y = 40; y < 400; ++y) {
        const QColor c(img.pixel(cursor_x, y));
        yellow += c.red() > 150 && c.green() > 150 && c.blue() < 100;
    }
    QVERIFY(yellow > 50);
    // The read-out field along the top of the plot.
    const QColor field(img.pixel(30, 18));
    QCOMPARE(field, QColor(255, 255, 0));
}

void TestDisplay::snapshot_failure_reported()
{
    // Saving into a folder that does not exist must fail, be logged, and leave no file.
    QTemporaryDir dir;
    Screen s;
    DisplayPanel* d = s.build(200, 100);
    const QString name = dir.filePath("missing/folder/run1");
    QVERIFY(!d->save(name));
    QVERIFY(s.log_text().contains(QString("Error saving snapshot to '%1.png'.").arg(name)));
    QVERIFY(!QFile::exists(name + ".png"));

    // An empty screen has nothing to write: failure, not an empty file.
    d->resize(0, 0);
    QVERIFY(!d->save(dir.filePath("empty")));
    QVERIFY(!QFile::exists(dir.filePath("empty.png")));
}

KARVELITH_SOUND_TEST_MAIN(TestDisplay)
#include "tst_display.moc"
