// The measuring cursors: first placement, read-outs, dragging and nudging
// with real mouse events, and what survives hiding and resizing.

#include "scope/gaugef.h"
#include "scope/gauget.h"
#include "scope/gaugev.h"
#include "tests/scopefixture.h"
#include "tests/soundtestmain.h"

#include <QLineEdit>
#include <QtTest>

namespace {

// 832 x 432 with a 12-pixel font: margins 16, plot 800 x 400.
struct Screen : ScopeFixture {
    // At zoom 1 the numbers the tests expect work out to 8 px per ms across the 800-pixel plot and
    // 2 px per mV down the 400-pixel one, both measured from the 16-pixel margin.
    explicit Screen(DisplayChannel channel = CH1, int channels = 1)
    {
        settings.in_channels = channels;
        settings.timebase_zoom_x = 1;
        settings.voltage_zoom_y = 1;
        settings.mode_channel = channel;
        make_reader();
        make_display(832, 432);
        QVERIFY(show_display());
    }

    // The second time and voltage cursors are reached through the primary's partner pointer, and
    // t2 has no read-out field of its own (it is null), so every time text is read from t1's
    // field.
    GaugeT* t1() const { return display->gauge_time; }
    GaugeT* t2() const { return display->gauge_time->partner; }
    GaugeV* v1() const { return display->gauge_volt; }
    GaugeV* v2() const { return display->gauge_volt->partner; }
    GaugeF* f() const { return display->gauge_freq; }
};

// A left-button drag of a cursor to a point of the screen.
void drag(QWidget* cursor, QPoint to)
{
    // The press lands at (1, 1) inside the cursor and starts the drag.
    QTest::mousePress(cursor, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    // The target is given in the display's coordinates and mapped into the cursor's own, since
    // mouse events carry widget-local positions.
    const QPoint local = cursor->mapFromParent(to);
    // The move has NoButton as its button but LeftButton in its held buttons, as in a real drag; a
    // move without a held left button is ignored, as the nudge test shows.
    QMouseEvent move(QEvent::MouseMove, local, cursor->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(cursor, &move);
    // The release is sent at the same target.
    QTest::mouseRelease(cursor, Qt::LeftButton, Qt::NoModifier, cursor->mapFromParent(to));
}

void double_click(QWidget* cursor)
{
    QTest::mouseDClick(cursor, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
}

// The expected time read-out is built from strings so each test states the exact rounding,
// including "inf" when dt is zero.
QString t_text(const char* t1, const char* t2, const char* dt, const char* hz)
{
    return QString("t': %1 ms    t\": %2 ms    dt: %3 ms (%4 Hz)").arg(t1, t2, dt, hz);
}

// The expected voltage read-out, with the smaller voltage given first.
QString v_text(const char* v1, const char* v2, const char* dv)
{
    return QString("v': %1 mV    v\": %2 mV    dv: %3 mV").arg(v1, v2, dv);
}

}  // namespace

class TestGauges : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void all_hidden_until_switched_on();
    void time_cursors_first_placement();
    void time_cursor_dragged_past_partner_and_same_column();
    void time_cursor_stays_inside_plot();
    void voltage_cursors_first_placement();
    void voltage_cursors_stereo_measure_the_division_text();
    void voltage_cursor_split_boundary();
    void frequency_cursor_data();
    void frequency_cursor();
    void frequency_cursor_dragged_and_without_spectrum();
    void positions_survive_hiding_and_resizing();
    void flat_plot_reads_finite();
};

// The first_place flags are static, so they are shared by every cursor of a class and would carry
// over between tests; setting them here gives each new Screen its first placement again.
void TestGauges::init()
{
    GaugeT::first_place = true;
    GaugeV::first_place = true;
    GaugeF::first_place = true;
}

void TestGauges::all_hidden_until_switched_on()
{
    Screen s;
    for (QWidget* w : std::initializer_list<QWidget*>{s.t1(), s.t2(), s.t1()->txt_val, s.v1(), s.v2(), s.v1()->txt_val,
                                                      s.f(), s.f()->txt_val})
        QVERIFY(w->isHidden());
    // A reset while hidden places nothing yet.
    s.display->reset();
    // A reset while the cursors are hidden leaves every flag set, so placement waits until a gauge
    // is switched on.
    QVERIFY(GaugeT::first_place && GaugeV::first_place && GaugeF::first_place);
    QVERIFY(s.t1()->txt_val->isReadOnly());
    QCOMPARE(s.t2()->partner, s.t1());
    QVERIFY(s.t2()->txt_val == nullptr);
}

void TestGauges::time_cursors_first_placement()
{
    Screen s;
    s.display->gauge_t(true);
    QVERIFY(!s.t1()->isHidden() && !s.t2()->isHidden() && !s.t1()->txt_val->isHidden());
    // First placement takes the quarter and three-quarter columns, 16 + 200 and 16 + 600, less one
    // so the 3-pixel line centres on them: 215 and 615.
    QCOMPARE(s.t1()->pos(), QPoint(215, 16));
    QCOMPARE(s.t2()->pos(), QPoint(615, 16));
    QCOMPARE(s.t1()->size(), QSize(3, 400));
    QCOMPARE(s.t2()->size(), QSize(3, 400));
    QCOMPARE(s.t1()->txt_val->pos(), QPoint(16, 16));
    QCOMPARE(s.t1()->txt_val->width(), 800);
    // Times are (x - 16) / 8 ms: (215 - 16) / 8 = 24.875 and (615 - 16) / 8 = 74.875; dt 50 ms
    // gives 1000 / 50 = 20 Hz.
    QCOMPARE(s.t1()->txt_val->text(), t_text("24.875", "74.875", "50.000", "20.000"));
}

void TestGauges::time_cursor_dragged_past_partner_and_same_column()
{
    Screen s;
    s.display->gauge_t(true);
    drag(s.t1(), QPoint(700, 100));
    // The drop point becomes the cursor's left edge, and a time cursor keeps its top on the plot's
    // top row whatever y the drop had.
    QCOMPARE(s.t1()->pos(), QPoint(700, 16));
    // The smaller time comes first whichever cursor holds it.
    QCOMPARE(s.t1()->txt_val->text(), t_text("74.875", "85.500", "10.625", "94.118"));

    // The partner writes into the primary's field.
    drag(s.t2(), QPoint(700, 300));
    QCOMPARE(s.t2()->x(), 700);
    // Equal times give dt 0, and the frequency then reads "inf".
    QCOMPARE(s.t1()->txt_val->text(), t_text("85.500", "85.500", "0.000", "inf"));
}

void TestGauges::time_cursor_stays_inside_plot()
{
    Screen s;
    s.display->gauge_t(true);
    const QString before = s.t1()->txt_val->text();
    // 15 is one pixel left of the plot, 817 one past the last allowed column 816, and -20 well
    // outside; each drop is refused, so t1 stays at 215 and the text does not change.
    for (int x : {15, 817, -20}) {
        drag(s.t1(), QPoint(x, 100));
        QCOMPARE(s.t1()->x(), 215);
    }
    QCOMPARE(s.t1()->txt_val->text(), before);

    // Both ends of the band are allowed.
    drag(s.t1(), QPoint(16, 100));
    QCOMPARE(s.t1()->x(), 16);
    // t1 at 16 reads 0 ms, t2 still at 615 reads 74.875, and 1000 / 74.875 = 13.356 Hz.
    QCOMPARE(s.t1()->txt_val->text(), t_text("0.000", "74.875", "74.875", "13.356"));
    drag(s.t1(), QPoint(816, 100));
    QCOMPARE(s.t1()->x(), 816);

    // A double click nudges one pixel right, but not past the right edge.
    double_click(s.t1());
    // From 816 the nudge would reach 817, outside the band, so the cursor stays.
    QCOMPARE(s.t1()->x(), 816);
    double_click(s.t2());
    // t2 goes from 615 to 616, which is (616 - 16) / 8 = 75 ms; t1 at 816 reads 100 ms, so dt is
    // 25 ms and 1000 / 25 = 40 Hz.
    QCOMPARE(s.t2()->x(), 616);
    QCOMPARE(s.t1()->txt_val->text(), t_text("75.000", "100.000", "25.000", "40.000"));

    // Moving without the left button does nothing.
    QMouseEvent move(QEvent::MouseMove, QPoint(-300, 1), s.t2()->mapToGlobal(QPoint(-300, 1)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(s.t2(), &move);
    QCOMPARE(s.t2()->x(), 616);
}

void TestGauges::voltage_cursors_first_placement()
{
    Screen s;
    s.display->gauge_v(true);
    // Voltage cursors take the quarter and three-quarter rows, 16 + 100 - 1 and 16 + 300 - 1, and
    // span the plot's width.
    QCOMPARE(s.v1()->pos(), QPoint(16, 115));
    QCOMPARE(s.v2()->pos(), QPoint(16, 315));
    QCOMPARE(s.v1()->size(), QSize(800, 3));
    QLineEdit* field = s.v1()->txt_val;
    // The voltage field sits on the plot's bottom edge, so its y is computed from its own height.
    QCOMPARE(field->pos(), QPoint(16, 16 + 400 - field->height()));
    QCOMPARE(field->width(), 800);
    // Volts are (216 - y) / 2 mV from the middle row 216: y 115 gives 50.5, y 315 gives -49.5, dv
    // 100, listed smaller first.
    QCOMPARE(field->text(), v_text("-49.500", "50.500", "100.000"));

    drag(s.v2(), QPoint(300, 16));
    QCOMPARE(s.v2()->pos(), QPoint(16, 16));
    // At y 16 the partner reads (216 - 16) / 2 = 100 mV and now holds the larger value, so the
    // order of the text swaps.
    QCOMPARE(field->text(), v_text("50.500", "100.000", "49.500"));
    double_click(s.v2());
    // A double click nudges a voltage cursor one pixel down.
    QCOMPARE(s.v2()->y(), 17);
    drag(s.v2(), QPoint(300, 417));  // below the plot
    // Row 417 is one past the last allowed row 416, so the drop is refused and the cursor stays at
    // 17.
    QCOMPARE(s.v2()->y(), 17);
}

void TestGauges::voltage_cursors_stereo_measure_the_division_text()
{
    Screen s(CH1, 2);
    s.display->reset();
    QVERIFY(s.display->txt_volt.startsWith("V/div: 20.000 mV"));
    s.display->gauge_v(true);
    drag(s.v2(), QPoint(300, 155));  // one division (40 px) below the primary
    // 20 mV per division at 2 px per mV is 40 px, so y 155 reads (216 - 155) / 2 = 30.5 mV and dv
    // equals the division text's 20.
    QCOMPARE(s.v1()->txt_val->text(), v_text("30.500", "50.500", "20.000"));
}

void TestGauges::voltage_cursor_split_boundary()
{
    // Two plots of 200 px: 1 px per mV at V-peak 100.
    Screen s(CH_SPLIT, 2);
    s.display->reset();
    s.display->gauge_v(true);
    QCOMPARE(s.v1()->pos(), QPoint(16, 115));
    drag(s.v1(), QPoint(300, 216));  // offset 200: the bottom of the upper plot
    drag(s.v2(), QPoint(300, 217));  // one pixel into the lower plot: near its top
    // In split mode each 200-pixel plot spans 200 mV: offset 200 is the upper plot's bottom, -100
    // mV, and offset 201 is one pixel below the lower plot's top, 100 - 1 = 99 mV, so dv is 199.
    QCOMPARE(s.v1()->txt_val->text(), v_text("-100.000", "99.000", "199.000"));
}

void TestGauges::frequency_cursor_data()
{
    QTest::addColumn<double>("offset_x");
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("text");

    // 44100 Hz, fft_len 4096: bin i (i * 10.7666 Hz) at x0 + i * 0.390625 px,
    // bins 0 to 2048 over the 800-pixel plot.
    QTest::newRow("middle") << 0.0 << 416 << "f: 11025 Hz";
    QTest::newRow("at x0") << 0.0 << 16 << "f: 0 Hz";
    // Column 50 lies left of bin 0 and reads 0 Hz, not a negative frequency.
    QTest::newRow("left of x0") << 100.0 << 50 << "f: 0 Hz";  // x0 96
    QTest::newRow("at x0 + plot_w") << 0.0 << 816 << "f: 22050 Hz";
    // With x0 at -64, bin 2048 lands at 736; column 800 lies past it and reads the top bin's 22050
    // Hz.
    QTest::newRow("beyond x0 + plot_w") << -100.0 << 800 << "f: 22050 Hz";     // x0 -64
    // Column 17 spans 17 to 18; bin 2 falls at 16.78 and bin 3 at 17.17, so the first bin inside
    // is 3, and 3 * 10.7666 = 32.2998 Hz.
    QTest::newRow("first bin of the column") << 0.0 << 17 << "f: 32.2998 Hz";  // bin 3 at 17.17
}

void TestGauges::frequency_cursor()
{
    QFETCH(double, offset_x);
    QFETCH(int, x);
    QFETCH(QString, text);

    Screen s;
    s.settings.mode_axes = AXES_F_A;
    s.settings.timebase_offset_x = offset_x;
    s.reader->fft_len = 4096;
    s.display->reset();
    s.display->gauge_f(true);
    // The single frequency cursor starts at the middle column less one, 415, and its field sits
    // above the plot at y 0.
    QCOMPARE(s.f()->pos(), QPoint(415, 16));
    QCOMPARE(s.f()->size(), QSize(3, 400));
    QCOMPARE(s.f()->txt_val->pos(), QPoint(16, 0));
    // The cursor is placed with move, and its text is recomputed by calling set_val directly, with
    // no mouse event.
    s.f()->move(x, 16);
    s.f()->set_val();
    QCOMPARE(s.f()->txt_val->text(), text);
}

void TestGauges::frequency_cursor_dragged_and_without_spectrum()
{
    Screen s;
    s.display->gauge_f(true);
    // Before the frequency axes and an FFT length are set, the read-out is "f: N/A".
    QCOMPARE(s.f()->txt_val->text(), QString("f: N/A"));

    s.settings.mode_axes = AXES_F_A;
    s.reader->fft_len = 4096;
    // reset makes the display take up the new axes mode and FFT length before the drag.
    s.display->reset();
    drag(s.f(), QPoint(416, 200));
    QCOMPARE(s.f()->x(), 416);
    QCOMPARE(s.f()->txt_val->text(), QString("f: 11025 Hz"));
    double_click(s.f());
    QCOMPARE(s.f()->x(), 417);
    QCOMPARE(s.f()->txt_val->text(), QString("f: 11057.3 Hz"));  // bin 1027
    // Column 900 lies beyond the plot's right edge 816, so the drop is refused.
    drag(s.f(), QPoint(900, 200));
    QCOMPARE(s.f()->x(), 417);
}

void TestGauges::positions_survive_hiding_and_resizing()
{
    Screen s;
    s.display->gauge_t(true);
    s.display->gauge_v(true);
    drag(s.t1(), QPoint(300, 100));
    drag(s.v1(), QPoint(300, 200));
    s.display->gauge_t(false);
    s.display->gauge_v(false);
    // Switching a gauge off hides the partner and the field along with the primary.
    QVERIFY(s.t2()->isHidden() && s.t1()->txt_val->isHidden() && s.v2()->isHidden());
    s.display->gauge_t(true);
    s.display->gauge_v(true);
    QCOMPARE(s.t1()->pos(), QPoint(300, 16));
    // Switching back on restores the kept positions rather than placing the cursors afresh; t2 was
    // never dragged, so it is still at 615.
    QCOMPARE(s.t2()->pos(), QPoint(615, 16));
    QCOMPARE(s.v1()->pos(), QPoint(16, 200));

    s.display->resize(1032, 632);  // plot 1000 x 600
    // The resize is handled through events, so the check retries until plot_w reaches 1000.
    QTRY_COMPARE(s.display->plot_w, 1000.0);
    // Positions keep their pixel values, while lengths follow the new plot: heights 600, widths
    // 1000.
    QCOMPARE(s.t1()->pos(), QPoint(300, 16));
    QCOMPARE(s.t1()->height(), 600);
    QCOMPARE(s.t2()->height(), 600);
    QCOMPARE(s.v1()->pos(), QPoint(16, 200));
    QCOMPARE(s.v2()->width(), 1000);
    QCOMPARE(s.t1()->txt_val->width(), 1000);
    // The times use 10 px per ms: (300 - 16) / 10 = 28.4, (615 - 16) / 10 = 59.9, dt 31.5, and
    // 1000 / 31.5 = 31.746 Hz.
    QCOMPARE(s.v1()->txt_val->pos(), QPoint(16, 16 + 600 - s.v1()->txt_val->height()));
    // The times follow the new scale: 10 px per ms.
    QCOMPARE(s.t1()->txt_val->text(), t_text("28.400", "59.900", "31.500", "31.746"));
}

void TestGauges::flat_plot_reads_finite()
{
    Screen s;
    // A 20 x 20 display leaves no room inside the 16-pixel margins, and plot_w settles at 0.
    s.display->resize(20, 20);
    QTRY_COMPARE(s.display->plot_w, 0.0);
    // A zero V-peak together with a zero width makes both scales degenerate, yet every field must
    // still show finite text.
    s.settings.voltage_v_pk = 0;
    s.display->gauge_t(true);
    s.display->gauge_v(true);
    s.display->gauge_f(true);
    for (QLineEdit* field : {s.t1()->txt_val, s.v1()->txt_val, s.f()->txt_val}) {
        QVERIFY2(!field->text().contains("inf") && !field->text().contains("nan"), qPrintable(field->text()));
    }
    s.reader->fft_len = 4096;
    // With an FFT length set but no plot width, set_val reads 0 Hz.
    s.f()->set_val();
    QCOMPARE(s.f()->txt_val->text(), QString("f: 0 Hz"));
}

KARVELITH_SOUND_TEST_MAIN(TestGauges)
#include "tst_gauges.moc"
