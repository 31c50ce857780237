// The SET panel: mirrored spin box / slider pairs and the change signals they
// give, the rules that enable controls and force selections, the selections
// forced at build time reaching the settings, and the automatic hold-off.

#include "core/log10slider.h"
#include "core/resetbutton.h"
#include "scope/triggerpanel.h"
#include "tests/scopefixture.h"
#include "tests/soundtestmain.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// A 16-bit signed input at 44.1 kHz without trigger; the test sets the rest,
// then builds the panel.
struct Panel : ScopeFixture {
    // Owns the panel under test; build() replaces it, and unique_ptr deletes the earlier panel
    // only after the new one has been constructed.
    std::unique_ptr<TriggerPanel> panel;

    // Two input channels by default; a row passes 1 for a mono input. The edge and shift fields
    // set here are the baseline each test changes before it calls build().
    Panel(int channels = 2)
    {
        settings.in_channels = channels;
        settings.trigger_edge_channel = 1;
        settings.trigger_edge_direction = EDGE_RAISING;
        settings.trigger_edge_threshold = 0;
        settings.mode_shift_x = 0;
        settings.mode_shift_y = 0;
        make_reader();
    }

    // Resets the reader before the panel is constructed, so each build starts from the same reader
    // state. The panel gets the fixture's settings, log and reader, and no parent widget.
    TriggerPanel* build()
    {
        reader->reset();
        panel.reset(new TriggerPanel(&settings, &log, reader.get(), nullptr));
        return panel.get();
    }

    // What the main window does on a change: commit, then reset.
    void apply()
    {
        // The commit must come first: the settings then hold the panel's current choices when the
        // reader and panel are reset. Any selection that panel->reset() forces is only written to
        // the settings by the next apply().
        panel->commit();
        reader->reset();
        panel->reset();
    }

    // Empty lines are skipped, so a trailing newline in the log adds no entry and a fresh log
    // gives an empty list.
    QStringList log_lines() const { return log.txt_log->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Bit i set when item i of the combo box can be chosen.
int enabled_items(const QComboBox* combo)
{
    // Whether an item is enabled is read from the QStandardItemModel behind the combo box, where
    // the panel greys out items it does not allow.
    const QStandardItemModel* model = qobject_cast<const QStandardItemModel*>(combo->model());
    int mask = 0;
    // Item i sets bit 1 << i. For example, enabled items 0, 1 and 3 give 0x0b.
    for (int i = 0; i < combo->count(); ++i)
        if (model->item(i)->isEnabled())
            mask |= 1 << i;
    return mask;
}

// The restart flags expected when n changed() emissions all carry the same value; repeated(2,
// false) gives {false, false}.
QList<bool> repeated(int n, bool restart)
{
    QList<bool> flags;
    for (int i = 0; i < n; ++i)
        flags << restart;
    return flags;
}

// The first argument of each changed() emission, in the order they were emitted. It is the restart
// flag that the tests compare against.
QList<bool> restart_flags(const QSignalSpy& spy)
{
    QList<bool> flags;
    for (const QList<QVariant>& args : spy)
        flags << args.at(0).toBool();
    return flags;
}

// n samples of a sine starting at 0 and rising, with period samples per cycle. With period 100,
// sample 25 is the positive peak, amplitude.
QVector<double> sine(int n, int period, double amplitude)
{
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(2 * M_PI * i / period);
    return v;
}

// Channel-mode items in combo order: CH1, CH2, SPLIT, OVER, +, -, x.
const int ALL_CHANNELS = 0x7f;
// Bit 0 only: CH1 is the only channel mode that can be chosen.
const int ONLY_CH1 = 0x01;
// Bit 3 only: OVER is the only choice, as with X-Y axes on a stereo input.
const int ONLY_OVER = 0x08;
// 0x7f with bit 2 cleared: every mode except SPLIT.
const int ALL_BUT_SPLIT = 0x7b;

}  // namespace

class TestTriggerPanel : public QObject
{
    Q_OBJECT

private slots:
    void mirrored_pairs_data();
    void mirrored_pairs();
    void set_edge_emits_nothing();
    void mirroring_keeps_other_listeners();
    void combo_change_asks_for_restart_data();
    void combo_change_asks_for_restart();
    void forced_selections_data();
    void forced_selections();
    void disabled_items_are_skipped_by_the_user();
    void unmatched_setting();
    void forced_selection_at_run_time_restarts_once();
    void leaving_x_y_keeps_the_channel_mode();
    void enabling_by_edge_and_channel_mode_data();
    void enabling_by_edge_and_channel_mode();
    void auto_holdoff_data();
    void auto_holdoff();
};

// Each row moves one control. It gives the expected number of changed() emissions and the
// resulting state of both threshold widgets and both hold-off widgets, so a row also checks that
// the controls it did not touch stay put.
void TestTriggerPanel::mirrored_pairs_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<double>("input");
    QTest::addColumn<int>("changes");
    QTest::addColumn<QString>("threshold_text");
    QTest::addColumn<int>("threshold_bar");
    QTest::addColumn<double>("holdoff");
    QTest::addColumn<int>("holdoff_slider");

    // The spin box shows three decimals and a percent sign, and the scroll bar takes the integer
    // part: 12.7 gives 12, and -12.7 gives -12.
    QTest::newRow("threshold spin box 12.7") << "threshold spin" << 12.7 << 1 << "12.700 %" << 12 << 0.0 << 0;
    QTest::newRow("threshold spin box -12.7") << "threshold spin" << -12.7 << 1 << "-12.700 %" << -12 << 0.0 << 0;
    QTest::newRow("threshold scroll bar -37") << "threshold bar" << -37.0 << 1 << "-37.000 %" << -37 << 0.0 << 0;
    // The scroll bar already stands at 0: the reset button steps to 1 and back.
    QTest::newRow("threshold reset at 0") << "threshold reset" << 0.0 << 2 << "0.000 %" << 0 << 0.0 << 0;
    // int(0.5) is 0, so the log slider stays at 0 while the spin box keeps 0.5.
    QTest::newRow("hold-off spin box 0.5") << "holdoff spin" << 0.5 << 1 << "0.000 %" << 0 << 0.5 << 0;
    // The slider holds the truncated integer, 1234, and the spin box keeps all four decimals.
    QTest::newRow("hold-off spin box 1234.5678")
        << "holdoff spin" << 1234.5678 << 1 << "0.000 %" << 0 << 1234.5678 << 1234;
    QTest::newRow("hold-off slider 300") << "holdoff slider" << 300.0 << 1 << "0.000 %" << 0 << 300.0 << 300;
    // Unlike the threshold reset, this one emits once, even though the hold-off already stands at
    // 0.
    QTest::newRow("hold-off reset at 0") << "holdoff reset" << 0.0 << 1 << "0.000 %" << 0 << 0.0 << 0;
    QTest::newRow("horizontal shift") << "shift x" << 12.0 << 1 << "0.000 %" << 0 << 0.0 << 0;
    QTest::newRow("vertical shift") << "shift y" << -40.0 << 1 << "0.000 %" << 0 << 0.0 << 0;
}

// Sets one control the way the row says and checks that its partner follows, that nothing else
// moves, and that every emission asks for no restart.
void TestTriggerPanel::mirrored_pairs()
{
    QFETCH(QString, control);
    QFETCH(double, input);
    QFETCH(int, changes);
    QFETCH(QString, threshold_text);
    QFETCH(int, threshold_bar);
    QFETCH(double, holdoff);
    QFETCH(int, holdoff_slider);

    Panel p;
    // The threshold controls are live with an edge trigger only.
    p.settings.trigger_edge_type = control.startsWith("threshold") ? EDGE_REPEAT : EDGE_OFF;
    TriggerPanel* t = p.build();
    // The spy starts after build(), so any emissions during construction are not counted.
    QSignalSpy spy(t, &TriggerPanel::changed);
    if (control == "threshold spin")
        t->spn_edge_threshold->setValue(input);
    else if (control == "threshold bar")
        t->scb_edge_threshold->setValue(int(input));
    else if (control == "threshold reset")
        QTest::mouseClick(t->rst_edge_threshold, Qt::LeftButton);
    else if (control == "holdoff spin")
        t->spn_holdoff->setValue(input);
    else if (control == "holdoff slider")
        t->sld_holdoff->slider->setValue(Log10Slider::value_to_position(int(input)));
    else if (control == "holdoff reset")
        QTest::mouseClick(t->rst_holdoff, Qt::LeftButton);
    else if (control == "shift x")
        t->spn_shift_x->setValue(int(input));
    else if (control == "shift y")
        t->spn_shift_y->setValue(int(input));

    // These controls never ask for a restart: each emission carries false.
    QCOMPARE(restart_flags(spy), repeated(changes, false));
    QCOMPARE(t->spn_edge_threshold->text(), threshold_text);
    QCOMPARE(t->scb_edge_threshold->value(), threshold_bar);
    QCOMPARE(t->spn_holdoff->value(), holdoff);
    QCOMPARE(t->sld_holdoff->value(), holdoff_slider);

    // The settings come from the spin boxes, with their decimals.
    t->commit();
    // The threshold setting comes from the spin box, so 12.7 stays 12.7 and not the scroll bar's
    // 12.
    QCOMPARE(p.settings.trigger_edge_threshold, t->spn_edge_threshold->value());
    QCOMPARE(p.settings.trigger_holdoff, holdoff);
    QCOMPARE(p.settings.mode_shift_x, t->spn_shift_x->value());
    QCOMPARE(p.settings.mode_shift_y, t->spn_shift_y->value());
}

// set_edge() updates both threshold widgets without emitting changed(), and afterwards the usual
// mirroring and reporting work again.
void TestTriggerPanel::set_edge_emits_nothing()
{
    Panel p;
    p.settings.trigger_edge_type = EDGE_REPEAT;
    TriggerPanel* t = p.build();
    QSignalSpy spy(t, &TriggerPanel::changed);

    // 45.6789 is shown rounded to three decimals, 45.679, while the scroll bar takes 45.
    t->set_edge(45.6789);
    QCOMPARE(t->spn_edge_threshold->text(), QStringLiteral("45.679 %"));
    QCOMPARE(t->scb_edge_threshold->value(), 45);
    t->set_edge(-0.9);
    QCOMPARE(t->spn_edge_threshold->text(), QStringLiteral("-0.900 %"));
    QCOMPARE(t->scb_edge_threshold->value(), 0);  // truncated toward zero
    QCOMPARE(spy.count(), 0);

    // Both connections are back: the user's next move mirrors and reports once.
    t->scb_edge_threshold->setValue(20);
    // A scroll bar move copies its integer value into the spin box.
    QCOMPARE(t->spn_edge_threshold->value(), 20.0);
    t->spn_edge_threshold->setValue(-5.5);
    // Spin box to scroll bar truncates toward zero: -5.5 gives -5, not -6.
    QCOMPARE(t->scb_edge_threshold->value(), -5);
    QCOMPARE(restart_flags(spy), QList<bool>() << false << false);
}

// Only the panel's own connections are cut while a partner is set.
void TestTriggerPanel::mirroring_keeps_other_listeners()
{
    // Spies on the widgets' own signals, which must keep firing however the panel connects and
    // disconnects its mirroring.
    Panel p;
    TriggerPanel* t = p.build();
    QSignalSpy bar(t->scb_edge_threshold, &QScrollBar::valueChanged);
    QSignalSpy spin(t->spn_edge_threshold, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    QSignalSpy holdoff(t->spn_holdoff, QOverload<double>::of(&QDoubleSpinBox::valueChanged));

    t->set_edge(30.25);
    t->spn_edge_threshold->setValue(12.5);
    t->scb_edge_threshold->setValue(-7);
    t->sld_holdoff->slider->setValue(Log10Slider::value_to_position(20));
    // Each threshold widget changes three times: once from set_edge(), once when the user sets it,
    // and once as the mirror of its partner. The hold-off spin box changes once, from the slider.
    QCOMPARE(bar.count(), 3);
    QCOMPARE(spin.count(), 3);
    QCOMPARE(holdoff.count(), 1);

    t->set_edge(1.0);  // still connected to the panel afterwards
    QSignalSpy changed(t, &TriggerPanel::changed);
    t->spn_edge_threshold->setValue(2.0);
    // One emission: set_edge() left the spin box connected to the panel.
    QCOMPARE(changed.count(), 1);
}

// An index in one combo box. Each index differs from what the combo box shows after build().
void TestTriggerPanel::combo_change_asks_for_restart_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<int>("index");

    QTest::newRow("axes V") << "axes" << 2;
    QTest::newRow("axes F/A") << "axes" << 4;
    QTest::newRow("channel OVER") << "channel" << 3;
    QTest::newRow("edge type INIT") << "edge type" << 1;
    QTest::newRow("edge channel CH2") << "edge channel" << 1;
    QTest::newRow("edge direction FALLING") << "edge direction" << 1;
}

void TestTriggerPanel::combo_change_asks_for_restart()
{
    QFETCH(QString, combo);
    QFETCH(int, index);

    Panel p;
    // SPLIT is shown at index 2, so the channel row's index 3 (OVER) is a real change.
    p.settings.mode_channel = CH_SPLIT;
    TriggerPanel* t = p.build();
    // Any name that is not listed falls through to the edge-direction combo box.
    QComboBox* box = combo == "axes"           ? t->cmb_axes
                     : combo == "channel"      ? t->cmb_channel
                     : combo == "edge type"    ? t->cmb_edge_type
                     : combo == "edge channel" ? t->cmb_edge_channel
                                               : t->cmb_edge_direction;
    QSignalSpy spy(t, &TriggerPanel::changed);
    box->setCurrentIndex(index);
    // A combo box change is the one kind of edit here that asks for a restart: a single emission
    // carrying true.
    QCOMPARE(restart_flags(spy), QList<bool>() << true);
    // The same item again is no change.
    box->setCurrentIndex(index);
    QCOMPARE(spy.count(), 1);
}

// Stored settings for a mono or stereo input, the selections the panel must force at build time,
// and which channel, X-Y and CH2-edge items stay enabled.
void TestTriggerPanel::forced_selections_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("edge_channel");
    QTest::addColumn<int>("want_axes");
    QTest::addColumn<int>("want_channel");
    QTest::addColumn<int>("want_edge_channel");
    QTest::addColumn<int>("channel_items");
    QTest::addColumn<bool>("xy_item");
    QTest::addColumn<bool>("ch2_edge_item");

    // A mono input allows only CH1. SPLIT falls back to CH1, and both the X-Y axes item and the
    // CH2 edge item are greyed.
    QTest::newRow("mono SPLIT") << 1 << int(AXES_V_T) << int(CH_SPLIT) << 1 << int(AXES_V_T) << int(CH1) << 1
                                << ONLY_CH1 << false << false;
    // X-Y needs two channels, so on a mono input the axes fall back to V/T.
    QTest::newRow("mono X-Y") << 1 << int(AXES_X_Y) << int(CH1) << 1 << int(AXES_V_T) << int(CH1) << 1 << ONLY_CH1
                              << false << false;
    // Mono: the CH2 edge channel falls back to 1 and CH1 x CH2 falls back to CH1, while F/A axes
    // are kept.
    QTest::newRow("mono edge channel 2") << 1 << int(AXES_F_A) << int(CH1_X_CH2) << 2 << int(AXES_F_A) << int(CH1) << 1
                                         << ONLY_CH1 << false << false;
    // Stereo X-Y forces OVER and leaves it as the only channel item, whatever channel mode was
    // stored.
    QTest::newRow("stereo X-Y") << 2 << int(AXES_X_Y) << int(CH1) << 2 << int(AXES_X_Y) << int(CH_OVER) << 2
                                << ONLY_OVER << true << true;
    // F/A rules out SPLIT: CH1 is forced and every other channel item stays enabled.
    QTest::newRow("stereo F/A SPLIT") << 2 << int(AXES_F_A) << int(CH_SPLIT) << 1 << int(AXES_F_A) << int(CH1) << 1
                                      << ALL_BUT_SPLIT << true << true;
    QTest::newRow("stereo F/A OVER") << 2 << int(AXES_F_A) << int(CH_OVER) << 1 << int(AXES_F_A) << int(CH_OVER) << 1
                                     << ALL_BUT_SPLIT << true << true;
    // V axes allow every channel mode, and nothing is forced.
    QTest::newRow("stereo V SPLIT") << 2 << int(AXES_V) << int(CH_SPLIT) << 2 << int(AXES_V) << int(CH_SPLIT) << 2
                                    << ALL_CHANNELS << true << true;
    QTest::newRow("stereo OFF CH1 - CH2") << 2 << int(AXES_OFF) << int(CH1_MINUS_CH2) << 1 << int(AXES_OFF)
                                          << int(CH1_MINUS_CH2) << 1 << ALL_CHANNELS << true << true;
}

// What the built panel shows is also what the settings hold, so that the
// capture starts with it.
void TestTriggerPanel::forced_selections()
{
    QFETCH(int, channels);
    QFETCH(int, axes);
    QFETCH(int, channel);
    QFETCH(int, edge_channel);
    QFETCH(int, want_axes);
    QFETCH(int, want_channel);
    QFETCH(int, want_edge_channel);
    QFETCH(int, channel_items);
    QFETCH(bool, xy_item);
    QFETCH(bool, ch2_edge_item);

    Panel p(channels);
    p.settings.mode_axes = AxesMode(axes);
    p.settings.mode_channel = DisplayChannel(channel);
    p.settings.trigger_edge_channel = edge_channel;
    TriggerPanel* t = p.build();

    // Items are compared by their data, not their index, so a change in item order would not break
    // these checks.
    QCOMPARE(t->cmb_axes->currentData().toInt(), want_axes);
    QCOMPARE(t->cmb_channel->currentData().toInt(), want_channel);
    QCOMPARE(t->cmb_edge_channel->currentData().toInt(), want_edge_channel);
    QCOMPARE(enabled_items(t->cmb_channel), channel_items);
    // 0x1f enables all five axes items; 0x17 differs only in bit 3, the X-Y item.
    QCOMPARE(enabled_items(t->cmb_axes), xy_item ? 0x1f : 0x17);
    QCOMPARE(enabled_items(t->cmb_edge_channel), ch2_edge_item ? 0x3 : 0x1);
    // The forced values are already in the settings after build(), before any commit().
    QCOMPARE(int(p.settings.mode_axes), want_axes);
    QCOMPARE(int(p.settings.mode_channel), want_channel);
    QCOMPARE(p.settings.trigger_edge_channel, want_edge_channel);

    // Nothing more to force: a second reset signals nothing.
    QSignalSpy spy(t, &TriggerPanel::changed);
    t->reset();
    QCOMPARE(spy.count(), 0);
}

// A greyed item is not selectable with the keyboard either.
void TestTriggerPanel::disabled_items_are_skipped_by_the_user()
{
    // F/A axes with CH2 shown: the channel list greys SPLIT.
    Panel p;
    p.settings.mode_axes = AXES_F_A;
    p.settings.mode_channel = CH2;
    TriggerPanel* t = p.build();
    t->cmb_channel->setFocus();
    // From CH2, at index 1, the Down key lands on OVER, at index 3, and skips the disabled index
    // 2.
    QTest::keyClick(t->cmb_channel, Qt::Key_Down);
    QCOMPARE(t->cmb_channel->currentData().toInt(), int(CH_OVER));  // past SPLIT

    // On a mono input CH1 is the only enabled channel item, so Down leaves it in place. Among the
    // axes, End reaches F/A and Up then skips the greyed X-Y.
    Panel mono(1);
    TriggerPanel* m = mono.build();
    QSignalSpy spy(m, &TriggerPanel::changed);
    QTest::keyClick(m->cmb_channel, Qt::Key_Down);
    QTest::keyClick(m->cmb_axes, Qt::Key_End);
    QTest::keyClick(m->cmb_axes, Qt::Key_Up);
    QCOMPARE(m->cmb_channel->currentData().toInt(), int(CH1));
    QCOMPARE(m->cmb_axes->currentData().toInt(), int(AXES_V));  // F/A, then past X-Y
    // Two restarts, one for each axes move; the Down key on the channel box changed nothing.
    QCOMPARE(restart_flags(spy), QList<bool>() << true << true);
}

// A stored value that matches no item leaves the combo box without a
// selection; only the commit turns it into 0.
void TestTriggerPanel::unmatched_setting()
{
    // The stored channel mode is left unchanged by build(), and with no channel selected both
    // shift spin boxes are disabled.
    Panel p;
    p.settings.mode_channel = DisplayChannel(3);
    p.settings.mode_shift_x = 10;
    TriggerPanel* t = p.build();
    QCOMPARE(t->cmb_channel->currentIndex(), -1);
    QCOMPARE(int(p.settings.mode_channel), 3);
    QVERIFY(!t->spn_shift_x->isEnabled());
    QVERIFY(!t->spn_shift_y->isEnabled());
    t->commit();
    // Committing with no selection writes 0, while the shift setting of a disabled spin box keeps
    // its stored 10.
    QCOMPARE(int(p.settings.mode_channel), 0);
    QCOMPARE(p.settings.mode_shift_x, 10);
}

void TestTriggerPanel::forced_selection_at_run_time_restarts_once()
{
    Panel p;
    p.settings.mode_channel = CH_SPLIT;
    TriggerPanel* t = p.build();
    QSignalSpy spy(t, &TriggerPanel::changed);

    t->cmb_axes->setCurrentIndex(t->cmb_axes->findData(int(AXES_F_A)));
    // The first emission is the user's axes choice. The second comes from the reset inside
    // apply(), which forces CH1.
    p.apply();  // SPLIT is not allowed with F/A: CH1, signalled as a choice
    QCOMPARE(t->cmb_channel->currentData().toInt(), int(CH1));
    QCOMPARE(restart_flags(spy), QList<bool>() << true << true);
    // The settings now hold CH1, so a second apply has nothing to force and emits nothing.
    p.apply();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(int(p.settings.mode_channel), int(CH1));

    // The input turns mono while X-Y is chosen.
    t->cmb_axes->setCurrentIndex(t->cmb_axes->findData(int(AXES_X_Y)));
    p.apply();
    QCOMPARE(t->cmb_channel->currentData().toInt(), int(CH_OVER));
    p.settings.in_channels = 1;
    spy.clear();
    // The reset after a mono input forces both V/T and CH1, and each forced selection is reported
    // as one restart.
    p.apply();
    QCOMPARE(t->cmb_axes->currentData().toInt(), int(AXES_V_T));
    QCOMPARE(t->cmb_channel->currentData().toInt(), int(CH1));
    QCOMPARE(restart_flags(spy), QList<bool>() << true << true);
}

// CH1 + CH2 is shown as OVER while X-Y is chosen.
void TestTriggerPanel::leaving_x_y_keeps_the_channel_mode()
{
    Panel p;
    p.settings.mode_axes = AXES_X_Y;
    p.settings.mode_channel = CH1_PLUS_CH2;
    TriggerPanel* t = p.build();
    QCOMPARE(t->cmb_channel->currentData().toInt(), int(CH_OVER));
    QCOMPARE(enabled_items(t->cmb_channel), ONLY_OVER);

    t->cmb_axes->setCurrentIndex(t->cmb_axes->findData(int(AXES_V_T)));
    p.apply();
    QCOMPARE(enabled_items(t->cmb_channel), ALL_CHANNELS);
    // After leaving X-Y every channel item is enabled again, but OVER stays selected; the stored
    // CH1 + CH2 is not brought back.
    QCOMPARE(t->cmb_channel->currentData().toInt(), int(CH_OVER));
}

// Expected enabled states: the two shift spin boxes, the edge-trigger controls and the channel-2
// auto hold-off button. The hold-off controls are expected to be the opposite of the edge
// controls.
void TestTriggerPanel::enabling_by_edge_and_channel_mode_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("edge");
    QTest::addColumn<bool>("shift_x");
    QTest::addColumn<bool>("shift_y");
    QTest::addColumn<bool>("edge_controls");
    QTest::addColumn<bool>("auto_2");

    QTest::newRow("mono, edge off") << 1 << int(CH1) << int(EDGE_OFF) << false << false << false << false;
    QTest::newRow("mono, INIT") << 1 << int(CH1) << int(EDGE_INIT) << false << false << true << false;
    // CH2 on its own: no shift spin box, and the channel-2 auto button is live because the edge is
    // off.
    QTest::newRow("CH2, edge off") << 2 << int(CH2) << int(EDGE_OFF) << false << false << false << true;
    QTest::newRow("SPLIT, SINGLE") << 2 << int(CH_SPLIT) << int(EDGE_SINGLE) << true << true << true << false;
    QTest::newRow("OVER, edge off") << 2 << int(CH_OVER) << int(EDGE_OFF) << true << true << false << true;
    // Combined modes enable the horizontal shift only. The channel-2 auto button depends on the
    // edge being off: it is enabled in the CH1 - CH2 row and disabled in this REPEAT row.
    QTest::newRow("CH1 + CH2, REPEAT") << 2 << int(CH1_PLUS_CH2) << int(EDGE_REPEAT) << true << false << true << false;
    QTest::newRow("CH1 - CH2, edge off") << 2 << int(CH1_MINUS_CH2) << int(EDGE_OFF) << true << false << false << true;
    QTest::newRow("CH1 x CH2, INIT") << 2 << int(CH1_X_CH2) << int(EDGE_INIT) << true << false << true << false;
}

// Builds with the stored channel mode and edge type, checks which controls are enabled, then flips
// the shown edge type and resets.
void TestTriggerPanel::enabling_by_edge_and_channel_mode()
{
    QFETCH(int, channels);
    QFETCH(int, channel);
    QFETCH(int, edge);
    QFETCH(bool, shift_x);
    QFETCH(bool, shift_y);
    QFETCH(bool, edge_controls);
    QFETCH(bool, auto_2);

    Panel p(channels);
    p.settings.mode_channel = DisplayChannel(channel);
    p.settings.trigger_edge_type = EdgeType(edge);
    TriggerPanel* t = p.build();

    QCOMPARE(t->spn_shift_x->isEnabled(), shift_x);
    QCOMPARE(t->spn_shift_y->isEnabled(), shift_y);
    for (QWidget* w : std::initializer_list<QWidget*>{t->cmb_edge_channel, t->cmb_edge_direction, t->spn_edge_threshold,
                                                      t->scb_edge_threshold, t->rst_edge_threshold})
        QCOMPARE(w->isEnabled(), edge_controls);
    for (QWidget* w : std::initializer_list<QWidget*>{t->spn_holdoff, t->sld_holdoff, t->btn_holdoff_auto_1})
        QCOMPARE(w->isEnabled(), !edge_controls);
    // The hold-off reset button and the edge-type combo box stay enabled in every row.
    QCOMPARE(t->btn_holdoff_auto_2->isEnabled(), auto_2);
    QVERIFY(t->rst_holdoff->isEnabled());
    QVERIFY(t->cmb_edge_type->isEnabled());

    // The edge type as shown counts, not as stored.
    t->cmb_edge_type->setCurrentIndex(edge == EDGE_OFF ? 1 : 0);
    t->reset();
    // After the flip the edge-type state is inverted, so the hold-off and threshold controls swap
    // enabled states; the flip works only if index 0 is the off item.
    QCOMPARE(t->spn_holdoff->isEnabled(), edge_controls);
    QCOMPARE(t->spn_edge_threshold->isEnabled(), !edge_controls);
}

// A captured sweep, the input type and rate, the log message expected after an auto click (empty
// for none), and the hold-off the spin box should then hold.
void TestTriggerPanel::auto_holdoff_data()
{
    QTest::addColumn<QVector<double>>("sweep");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("holdoff");

    const QString none;
    // A period of 100 is measured as 99 samples; at 44100 Hz that is 99 / 44100 s = 2.244898 ms,
    // printed with six decimals.
    QTest::newRow("sine of period 100") << sine(1000, 100, 10000) << 1 << 44100
                                        << "Auto <Holdoff>: 2.244898 ms (99 samples)." << 2.244898;
    // Silence gives one sample, 1 / 44100 s = 0.022676 ms.
    QTest::newRow("signed silence") << QVector<double>(500, 0.0) << 1 << 44100
                                    << "Auto <Holdoff>: 0.022676 ms (1 samples)." << 0.022676;
    // Unsigned input with every sample at 32768 gives the same result as signed silence.
    QTest::newRow("unsigned silence") << QVector<double>(500, 32768.0) << 2 << 44100
                                      << "Auto <Holdoff>: 0.022676 ms (1 samples)." << 0.022676;
    // The rows without a message leave the hold-off at 0 and emit nothing.
    QTest::newRow("constant -1000") << QVector<double>(500, -1000.0) << 1 << 44100 << none << 0.0;
    QTest::newRow("empty sweep") << QVector<double>() << 1 << 44100 << none << 0.0;
    QTest::newRow("peak without a return")
        << (QVector<double>(50, 0.0) << 5000.0 << QVector<double>(50, 0.0)) << 1 << 44100 << none << 0.0;
    // A rate of 0 (from a WAV header) times nothing.
    QTest::newRow("rate 0") << sine(1000, 100, 10000) << 1 << 0 << none << 0.0;
    // Above the spin box's top: limited there, the message tells the estimate.
    QVector<double> pulse(10002, 0.0);
    pulse[0] = pulse[10001] = 5000.0;
    QTest::newRow("above 10000 ms") << pulse << 1 << 1000 << "Auto <Holdoff>: 10001.000000 ms (10001 samples)."
                                    << 10000.0;
}

// Each row runs twice: the sweep goes into pcm1 and the channel-1 button is clicked, then into
// pcm2 with the channel-2 button.
void TestTriggerPanel::auto_holdoff()
{
    QFETCH(QVector<double>, sweep);
    QFETCH(int, type);
    QFETCH(int, rate);
    QFETCH(QString, message);
    QFETCH(double, holdoff);

    for (int channel : {1, 2}) {
        Panel p;
        p.settings.in_type = type;
        p.settings.in_rate = rate;
        TriggerPanel* t = p.build();
        (channel == 1 ? p.reader->pcm1 : p.reader->pcm2).append(sweep.constData(), sweep.size());
        // A snapshot of the log, so only the lines added by the click are compared.
        const QStringList before = p.log_lines();
        QSignalSpy spy(t, &TriggerPanel::changed);

        QTest::mouseClick(channel == 1 ? t->btn_holdoff_auto_1 : t->btn_holdoff_auto_2, Qt::LeftButton);

        const QStringList lines = p.log_lines().mid(before.size());
        if (message.isEmpty()) {
            QCOMPARE(lines, QStringList());
            QCOMPARE(spy.count(), 0);
        } else {
            QCOMPARE(lines.size(), 1);
            // The line must start with "I [" and end with "] " plus the message; what lies between
            // the brackets is not checked.
            QVERIFY2(lines[0].startsWith(QLatin1String("I [")) && lines[0].endsWith(QLatin1String("] ") + message),
                     qPrintable(lines[0]));
            // A successful estimate is reported once, and it asks for no restart.
            QCOMPARE(restart_flags(spy), QList<bool>() << false);
        }
        QCOMPARE(t->spn_holdoff->value(), holdoff);
        // The slider follows the spin box with the integer part: 2.244898 gives 2, and 10000 gives
        // 10000.
        QCOMPARE(t->sld_holdoff->value(), int(holdoff));
    }
}

KARVELITH_SOUND_TEST_MAIN(TestTriggerPanel)
#include "tst_triggerpanel.moc"
