// The trigger-level handle: where it sits for a threshold, and the threshold
// a drag with the left button hands to the screen.

#include "scope/edgehandle.h"
#include "tests/scopefixture.h"
#include "tests/soundtestmain.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// 832 x 432 with a 12-pixel font: m 16, plot 800 x 400, y0 216 for signed
// samples.
struct Screen : ScopeFixture {
    // Two input channels and EDGE_REPEAT give a shown handle; the closing reset places it from
    // these settings, and tests that change settings afterwards call reset again.
    Screen(int type, DisplayChannel channel, int edge_channel, double threshold)
    {
        settings.in_type = type;
        settings.in_channels = 2;
        settings.mode_channel = channel;
        settings.trigger_edge_type = EDGE_REPEAT;
        settings.trigger_edge_channel = edge_channel;
        settings.trigger_edge_threshold = threshold;
        make_reader();
        make_display(832, 432);
        display->reset();
    }

    EdgeHandle* handle() const { return display->edge_handle; }

    // What the main window does with a dragged level: the trigger panel
    // keeps 3 decimals, then everything is reset.
    void wire_like_main_window(QList<qreal>* received)
    {
        // The lambda runs with the display as context, so the connection ends with the display.
        // Rounding keeps 3 decimals: 24.5 stays 24.5, while 12.3456 becomes 12.346. Both resets
        // run inside the drag, which reset_during_drag_leaves_handle_at_pointer relies on.
        QObject::connect(display.get(), &DisplayPanel::edge_changed, display.get(), [this, received](qreal t) {
            received->append(t);
            settings.trigger_edge_threshold = std::round(t * 1000) / 1000;
            reader->reset();
            display->reset();
        });
    }

    void show() { QVERIFY(show_display()); }

    // A left-button drag of the handle to each y, in screen coordinates.
    void drag(const QList<int>& ys, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        EdgeHandle* h = handle();
        // Press and release stay at handle-local (5, 1), inside the 16 x 3 handle; only the moves
        // carry the target rows.
        QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, QPoint(5, 1));
        for (int y : ys) {
            // Each y is a display row. It is mapped into handle coordinates at the time of each
            // move, because the handle follows the pointer and its origin shifts after every move.
            const QPoint local = h->mapFromParent(QPoint(5, y));
            // The buttons argument is the button state the move reports, so Qt::RightButton keeps
            // a left press but makes the moves themselves no left-button drag.
            QMouseEvent move(QEvent::MouseMove, local, h->mapToGlobal(local), Qt::NoButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(h, &move);
        }
        QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, QPoint(5, 1));
    }
};

}  // namespace

class TestEdgeHandle : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void drag_sets_threshold_data();
    void drag_sets_threshold();
    void drag_beyond_full_scale_stops_at_last_level();
    void reset_during_drag_leaves_handle_at_pointer();
    void shown_only_with_an_edge_type();
    void drag_needs_left_button_and_a_plot();
};

void TestEdgeHandle::placement_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("edge_channel");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("top");

    // The top row is one above the level row. For one signed plot the level row is 216 - threshold
    // * 2, so 50 % gives 116 and a top of 115. Split plots are 200 rows each, centred at 116 and
    // 316, so channel 1 at 50 % gives 66 and a top of 65. Zoom 2 doubles the offset, so 50 % lands
    // on row 16 with a top of 15.
    QTest::newRow("signed 50 %") << 1 << int(CH1) << 1 << 50.0 << 1.0 << int(AXES_V_T) << 115;
    QTest::newRow("signed 0 %") << 1 << int(CH1) << 1 << 0.0 << 1.0 << int(AXES_V_T) << 215;
    QTest::newRow("signed +100 %") << 1 << int(CH1) << 1 << 100.0 << 1.0 << int(AXES_V_T) << 15;
    QTest::newRow("signed -100 %") << 1 << int(CH1) << 1 << -100.0 << 1.0 << int(AXES_V_T) << 415;
    QTest::newRow("unsigned 0 % at mid-scale") << 2 << int(CH1) << 1 << 0.0 << 1.0 << int(AXES_V_T) << 215;
    QTest::newRow("unsigned 50 %") << 2 << int(CH1) << 1 << 50.0 << 1.0 << int(AXES_V_T) << 115;
    QTest::newRow("split channel 1") << 1 << int(CH_SPLIT) << 1 << 50.0 << 1.0 << int(AXES_V_T) << 65;
    QTest::newRow("split channel 2, lower plot") << 1 << int(CH_SPLIT) << 2 << 50.0 << 1.0 << int(AXES_V_T) << 265;
    QTest::newRow("split channel 2 -100 %") << 1 << int(CH_SPLIT) << 2 << -100.0 << 1.0 << int(AXES_V_T) << 415;
    QTest::newRow("zoom 2") << 1 << int(CH1) << 1 << 50.0 << 2.0 << int(AXES_V_T) << 15;
    QTest::newRow("spectrum keeps the time scale") << 1 << int(CH1) << 1 << 50.0 << 1.0 << int(AXES_F_A) << 115;
}

void TestEdgeHandle::placement()
{
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(int, edge_channel);
    QFETCH(double, threshold);
    QFETCH(double, zoom);
    QFETCH(int, axes);
    QFETCH(int, top);

    Screen s(type, DisplayChannel(channel), edge_channel, threshold);
    s.settings.voltage_zoom_y = zoom;
    s.settings.mode_axes = AxesMode(axes);
    s.display->reset();
    // The handle spans the left margin: x 0 and width 16 as m, with 3 rows centred on the level
    // row.
    QCOMPARE(s.handle()->x(), 0);
    QCOMPARE(s.handle()->y(), top);
    QCOMPARE(s.handle()->width(), 16);
    QCOMPARE(s.handle()->height(), 3);
}

void TestEdgeHandle::drag_sets_threshold_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("edge_channel");
    QTest::addColumn<int>("y");
    QTest::addColumn<double>("threshold");

    // Placement inverted at the pointer row: (216 - 166) / 200 * 100 = 25. In the lower split plot
    // (316 - 266) / 100 * 100 = 50, and in the upper one (116 - 91) / 100 * 100 = 25. Rows 16 and
    // 416 still count, giving exactly +100 and -100.
    QTest::newRow("signed to 166") << 1 << int(CH1) << 1 << 166 << 25.0;
    QTest::newRow("signed to the top, +100 % included") << 1 << int(CH1) << 1 << 16 << 100.0;
    QTest::newRow("signed to the bottom, -100 % included") << 1 << int(CH1) << 1 << 416 << -100.0;
    QTest::newRow("unsigned to mid-scale") << 2 << int(CH1) << 1 << 216 << 0.0;
    QTest::newRow("split channel 2 in the lower plot") << 1 << int(CH_SPLIT) << 2 << 266 << 50.0;
    QTest::newRow("split channel 1 in the upper plot") << 1 << int(CH_SPLIT) << 1 << 91 << 25.0;
}

void TestEdgeHandle::drag_sets_threshold()
{
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(int, edge_channel);
    QFETCH(int, y);
    QFETCH(double, threshold);

    Screen s(type, DisplayChannel(channel), edge_channel, 50);
    s.show();
    QSignalSpy spy(s.display.get(), &DisplayPanel::edge_changed);
    s.drag({y});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDouble(), threshold);
    // After a drag the handle's y is the pointer row itself, not the row above the level that
    // placement would give.
    QCOMPARE(s.handle()->y(), y);
}

void TestEdgeHandle::drag_beyond_full_scale_stops_at_last_level()
{
    Screen s(1, CH1, 1, 50);
    s.show();
    QList<qreal> received;
    s.wire_like_main_window(&received);
    // Rows 10 and 430 lie outside the 16..416 plot and send no level, so only the move to 166
    // reaches the slot, and the handle stays where that move left it.
    s.drag({166, 10, 430});
    QCOMPARE(received, QList<qreal>{25.0});
    QCOMPARE(s.handle()->y(), 166);
    QCOMPARE(s.settings.trigger_edge_threshold, 25.0);
}

void TestEdgeHandle::reset_during_drag_leaves_handle_at_pointer()
{
    Screen s(1, CH1, 1, 50);
    s.show();
    QList<qreal> received;
    s.wire_like_main_window(&received);
    // Row 167 gives (216 - 167) / 200 * 100 = 24.5, which the 3-decimal rounding leaves as it is.
    s.drag({167});
    QCOMPARE(received.size(), 1);
    QCOMPARE(s.settings.trigger_edge_threshold, 24.5);
    // The reset inside the chain did not place the handle from the level...
    QCOMPARE(s.handle()->y(), 167);
    QVERIFY(!s.handle()->dragging);
    // ...the next one does: the level row is 167, the top row one above.
    s.display->reset();
    QCOMPARE(s.handle()->y(), 166);
}

void TestEdgeHandle::shown_only_with_an_edge_type()
{
    Screen s(1, CH1, 1, 50);
    // The list ends on EDGE_OFF again, so the handle is hidden after being shown. Threshold -50
    // puts the level at 216 + 100 = 316, a top of 315, for every type, hidden ones included.
    const EdgeType types[] = {EDGE_OFF, EDGE_INIT, EDGE_SINGLE, EDGE_REPEAT, EDGE_OFF};
    for (EdgeType type : types) {
        s.settings.trigger_edge_type = type;
        s.settings.trigger_edge_threshold = -50;
        s.display->reset();
        QCOMPARE(s.handle()->isHidden(), type == EDGE_OFF);
        QCOMPARE(s.handle()->y(), 315);
    }
}

void TestEdgeHandle::drag_needs_left_button_and_a_plot()
{
    {
        Screen s(1, CH1, 1, 50);
        s.show();
        QSignalSpy spy(s.display.get(), &DisplayPanel::edge_changed);
        // The press is left-button, but every move reports only the right button, so nothing is
        // sent and the handle keeps its 50 % placement at 115.
        s.drag({166}, Qt::RightButton);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(s.handle()->y(), 115);
    }
    {
        // No plot height: every position gives inf or NaN, none may pass.
        Screen s(1, CH1, 1, 50);
        // A display 20 rows high leaves no plot between the margins, so plot_h is 0.
        s.display->resize(832, 20);
        s.display->reset();
        QCOMPARE(s.display->plot_h, 0.0);
        s.show();
        QSignalSpy spy(s.display.get(), &DisplayPanel::edge_changed);
        s.drag({0, 5, 10, 16, 19});
        QCOMPARE(spy.count(), 0);
    }
    {
        // Zoom 0 makes 0 / 0 at the zero line.
        Screen s(1, CH1, 1, 0);
        s.settings.voltage_zoom_y = 0;
        s.display->reset();
        s.show();
        QSignalSpy spy(s.display.get(), &DisplayPanel::edge_changed);
        // The first move goes to y0 when it is positive, otherwise to row 0, and the second goes
        // to row 100; y0 is read after the reset that applied zoom 0.
        s.drag({s.display->y0 > 0 ? int(s.display->y0) : 0, 100});
        QCOMPARE(spy.count(), 0);
    }
}

KARVELITH_SOUND_TEST_MAIN(TestEdgeHandle)
#include "tst_edgehandle.moc"
