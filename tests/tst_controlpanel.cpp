/*
 * Tests ControlPanel by moving its spin boxes, sliders, scroll bars and reset buttons the way a
 * user would, then checking how often `changed` fires and what reaches Settings. The `controls`
 * table ties each settings key to a spin box member pointer, an optional partner widget and getter
 * and setter lambdas on Settings. `act()` uses a table entry to find the widget to move, and
 * `committed()` reads all seven values back in table order. Each test writes the stored values
 * into `settings` before `make_panel`, so the panel opens on them. `saved_lines` and
 * `changed_keys` compare two saved configurations to find which keys a commit rewrote.
 */
#include "scope/controlpanel.h"

#include "core/log10slider.h"
#include "core/logpanel.h"
#include "core/resetbutton.h"
#include "core/settings.h"
#include "tests/paneltest.h"
#include "tests/soundtestmain.h"

#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using karvelith_test::changed_keys;
using karvelith_test::saved_lines;

namespace {

// One control of the panel: its spin box, the partner that follows it (none
// for the ratio and the voltage peak) and its member of the settings.
struct Control {
    // Settings key, matched by `control()` and also used as the key that `changed_keys` reports.
    const char* key;
    // Pointer to member, so one entry can reach its spin box in whichever panel a test builds.
    QSpinBox* ControlPanel::*spn;
    // Null for the ratio and the voltage peak; `act()` and the partner checks skip a null partner.
    std::function<QAbstractSlider*(ControlPanel*)> partner;
    std::function<double(const Settings&)> get;
    // The setters for time range, ratio and voltage peak cast to int, so a fractional value for
    // those fields is truncated before the panel sees it.
    std::function<void(Settings&, double)> set;
};

// The order of this table fixes the order of `committed()` and of every expected list in
// `one_edit_one_change_data`.
const Control controls[] = {
    {"CTR-timebase-dt", &ControlPanel::spn_timebase_dt, [](ControlPanel* p) { return p->sld_timebase_dt; },
     [](const Settings& s) { return s.timebase_dt; }, [](Settings& s, double v) { s.timebase_dt = int(v); }},
    {"CTR-timebase-ratio", &ControlPanel::spn_timebase_ratio, nullptr,
     [](const Settings& s) { return s.timebase_ratio; }, [](Settings& s, double v) { s.timebase_ratio = int(v); }},
    {"CTR-voltage-v-pk", &ControlPanel::spn_voltage_v_pk, nullptr, [](const Settings& s) { return s.voltage_v_pk; },
     [](Settings& s, double v) { s.voltage_v_pk = int(v); }},
    {"CTR-timebase-zoom-x", &ControlPanel::spn_timebase_zoom_x, [](ControlPanel* p) { return p->sld_timebase_zoom_x; },
     [](const Settings& s) { return s.timebase_zoom_x; }, [](Settings& s, double v) { s.timebase_zoom_x = v; }},
    {"CTR-voltage-zoom-y", &ControlPanel::spn_voltage_zoom_y, [](ControlPanel* p) { return p->sld_voltage_zoom_y; },
     [](const Settings& s) { return s.voltage_zoom_y; }, [](Settings& s, double v) { s.voltage_zoom_y = v; }},
    {"CTR-timebase-offset-x", &ControlPanel::spn_timebase_offset_x,
     [](ControlPanel* p) { return p->scb_timebase_offset_x; }, [](const Settings& s) { return s.timebase_offset_x; },
     [](Settings& s, double v) { s.timebase_offset_x = v; }},
    {"CTR-voltage-offset-y", &ControlPanel::spn_voltage_offset_y,
     [](ControlPanel* p) { return p->scb_voltage_offset_y; }, [](const Settings& s) { return s.voltage_offset_y; },
     [](Settings& s, double v) { s.voltage_offset_y = v; }},
};

// Linear search by key; an unknown key aborts the run through `qFatal` instead of returning a
// reference.
const Control& control(const QString& key)
{
    for (const Control& c : controls)
        if (key == QLatin1String(c.key))
            return c;
    qFatal("no control %s", qPrintable(key));
}

// The value a partner shows; the decade slider's is its own, not the base's.
int partner_value(QAbstractSlider* partner)
{
    // `value()` is not virtual in QAbstractSlider, so only the cast reaches the decade slider's
    // own value, which can sit between steps (150 while its inner slider stands at the position of
    // 100).
    if (Log10Slider* log10 = qobject_cast<Log10Slider*>(partner))
        return log10->value();
    return partner->value();
}

// Finds the ResetButton whose `slider` field is the given widget; returns null when no button is
// tied to it.
ResetButton* reset_button_of(ControlPanel* panel, QAbstractSlider* slider)
{
    for (ResetButton* button : panel->findChildren<ResetButton*>())
        if (button->slider == slider)
            return button;
    return nullptr;
}

// The seven settings in the order timebase_dt, ratio, v-peak, zoom x, zoom y,
// offset x, offset y.
QList<double> committed(const Settings& s)
{
    QList<double> values;
    for (const Control& c : controls)
        values << c.get(s);
    return values;
}

// Moves a control the way a user does: "spin up", "spin down", "=150" (typed
// into the spin box), "slider up", "slider down", "slider min", "slider max",
// "reset".
void act(ControlPanel* panel, const Control& c, const QString& action)
{
    // Reads this entry's spin box out of the given panel through the member pointer.
    QSpinBox* spn = panel->*c.spn;
    QAbstractSlider* partner = c.partner ? c.partner(panel) : nullptr;
    // The decade slider is moved by its inner slider, as the user's mouse does.
    Log10Slider* log10 = qobject_cast<Log10Slider*>(partner);
    // The decade slider is moved through its inner `slider`, whose positions are decade steps;
    // other partners are moved directly.
    QAbstractSlider* handle = log10 ? log10->slider : partner;
    if (action == "spin up")
        spn->stepBy(1);
    else if (action == "spin down")
        spn->stepBy(-1);
    else if (action.startsWith('='))
        spn->setValue(action.mid(1).toInt());
    else if (action == "slider up")
        handle->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (action == "slider down")
        handle->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (action == "slider min")
        handle->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (action == "slider max")
        handle->triggerAction(QAbstractSlider::SliderToMaximum);
    else if (action == "reset")
        QTest::mouseClick(reset_button_of(panel, partner), Qt::LeftButton);
    else
        QFAIL(qPrintable("unknown action " + action));
}

}  // namespace

// Private slots run in declaration order, with `init` and `cleanup` around each one, and each
// `_data` slot supplies the rows for its partner. `settings`, `dir` and `panel` are used below
// without a declaration and come from the fixture base.
class TestControlPanel : public QObject, public karvelith_test::CommittingPanelFixture<ControlPanel>
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stored_values_show_whole_until_the_first_commit_data();
    void stored_values_show_whole_until_the_first_commit();
    void one_edit_one_change_data();
    void one_edit_one_change();
    void time_range_between_decade_steps();
    void look();
};

void TestControlPanel::init()
{
    // Runs before each test function and before each data row.
    make_record();
}

void TestControlPanel::cleanup()
{
    // Runs after each test function and after each data row, so no panel or settings carry over.
    release();
}

// Each row gives the whole number the panel must show for a stored value. Fractions are truncated
// toward zero (2.7 shows 2, -2.7 shows -2, 499.99 shows 499). -600 shows -500 because the offset
// range ends there. A stored 0 for the voltage peak or the time range shows 1.
void TestControlPanel::stored_values_show_whole_until_the_first_commit_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("shown");

    QTest::newRow("zoom x 2.7") << "CTR-timebase-zoom-x" << 2.7 << 2;
    QTest::newRow("zoom y 99.9") << "CTR-voltage-zoom-y" << 99.9 << 99;
    QTest::newRow("offset x toward zero") << "CTR-timebase-offset-x" << -2.7 << -2;
    QTest::newRow("offset y 499.99") << "CTR-voltage-offset-y" << 499.99 << 499;
    QTest::newRow("offset y past the end") << "CTR-voltage-offset-y" << -600.0 << -500;
    QTest::newRow("v-peak 0") << "CTR-voltage-v-pk" << 0.0 << 1;
    QTest::newRow("time range 0") << "CTR-timebase-dt" << 0.0 << 1;
}

void TestControlPanel::stored_values_show_whole_until_the_first_commit()
{
    QFETCH(QString, key);
    QFETCH(double, stored);
    QFETCH(int, shown);
    const Control& c = control(key);
    c.set(*settings, stored);
    // Snapshot of the saved file before the panel exists, used later to find which keys the commit
    // rewrote.
    const QStringList before = saved_lines(*settings, dir.filePath("before.cfg"));

    make_panel();
    QSignalSpy spy(panel.get(), &ControlPanel::changed);
    QCOMPARE((panel.get()->*c.spn)->value(), shown);
    // Partners are checked for every key that has one except the time range.
    if (c.partner && key != "CTR-timebase-dt")
        QCOMPARE(partner_value(c.partner(panel.get())), shown);
    // Opening the panel and showing stored values must not count as an edit.
    QVERIFY(spy.isEmpty());
    // Until a commit, Settings still holds the fractional stored value, not the shown one.
    QCOMPARE(c.get(*settings), stored);

    // Any change commits all seven, this one in its whole form.
    act(panel.get(), control("CTR-timebase-ratio"), "spin up");
    // The single step on the ratio is one edit, so `changed` fires exactly once.
    QCOMPARE(spy.size(), 1);
    // The commit writes the shown whole number back, so 2.7 becomes 2.
    QCOMPARE(c.get(*settings), double(shown));
    // The ratio opens at 1, so one step up gives 2.
    QCOMPARE(settings->timebase_ratio, 2);
    const QStringList after = saved_lines(*settings, dir.filePath("after.cfg"));
    // Only the ratio and the key under test differ: the other values are already whole and are
    // written back unchanged. Both lists are sorted so their order does not matter.
    QStringList keys = changed_keys(before, after);
    keys.sort();
    QStringList expected{"CTR-timebase-ratio", key};
    expected.sort();
    QCOMPARE(keys, expected);
}

// Values a key does not set open at time range 100, ratio 1, voltage peak 100, zooms 1 and offsets
// 0, as the expected lists show. "slider min" then "slider down" from 5 counts one change, because
// the second move is already at the bottom (1). A reset while standing on the reset value counts
// 2: the button steps off by one and back, as `reset_button` in tst_controls shows. "two edits"
// moves zoom y 1 to 2 to 3, one change each.
void TestControlPanel::one_edit_one_change_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("start");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("changes");
    QTest::addColumn<QList<double>>("expected");  // dt, ratio, v-peak, zoom x, zoom y, offset x, offset y

    const QString dt = "CTR-timebase-dt";
    const QString zx = "CTR-timebase-zoom-x";
    const QString zy = "CTR-voltage-zoom-y";
    const QString ox = "CTR-timebase-offset-x";
    const QString oy = "CTR-voltage-offset-y";
    using L = QList<double>;
    QTest::newRow("time range slider step")
        << dt << 100.0 << QStringList{"slider up"} << 1 << L{200, 1, 100, 1, 1, 0, 0};
    QTest::newRow("time range slider bottom is 1")
        << dt << 5.0 << QStringList{"slider min", "slider down"} << 1 << L{1, 1, 100, 1, 1, 0, 0};
    QTest::newRow("time range slider top")
        << dt << 100.0 << QStringList{"slider max"} << 1 << L{10000, 1, 100, 1, 1, 0, 0};
    QTest::newRow("ratio") << "CTR-timebase-ratio" << 1.0 << QStringList{"spin up"} << 1 << L{100, 2, 100, 1, 1, 0, 0};
    QTest::newRow("v-peak typed") << "CTR-voltage-v-pk" << 100.0 << QStringList{"=1736"} << 1
                                  << L{100, 1, 1736, 1, 1, 0, 0};
    QTest::newRow("zoom x spin box") << zx << 1.0 << QStringList{"spin up"} << 1 << L{100, 1, 100, 2, 1, 0, 0};
    QTest::newRow("zoom x slider") << zx << 1.0 << QStringList{"slider up"} << 1 << L{100, 1, 100, 2, 1, 0, 0};
    QTest::newRow("zoom x spin box at its top")
        << zx << 100.0 << QStringList{"spin up"} << 0 << L{100, 1, 100, 100, 1, 0, 0};
    QTest::newRow("zoom x reset standing at 1") << zx << 1.0 << QStringList{"reset"} << 2 << L{100, 1, 100, 1, 1, 0, 0};
    QTest::newRow("zoom y reset from 5") << zy << 5.0 << QStringList{"reset"} << 1 << L{100, 1, 100, 1, 1, 0, 0};
    QTest::newRow("zoom y typed") << zy << 1.0 << QStringList{"=100"} << 1 << L{100, 1, 100, 1, 100, 0, 0};
    QTest::newRow("offset x spin box down")
        << ox << 0.0 << QStringList{"spin down"} << 1 << L{100, 1, 100, 1, 1, -1, 0};
    QTest::newRow("offset x scroll bar to the end")
        << ox << 0.0 << QStringList{"slider max"} << 1 << L{100, 1, 100, 1, 1, 500, 0};
    QTest::newRow("offset y scroll bar to -500")
        << oy << 0.0 << QStringList{"slider min"} << 1 << L{100, 1, 100, 1, 1, 0, -500};
    QTest::newRow("offset y reset standing at 0")
        << oy << 0.0 << QStringList{"reset"} << 2 << L{100, 1, 100, 1, 1, 0, 0};
    QTest::newRow("offset y reset from -40") << oy << -40.0 << QStringList{"reset"} << 1 << L{100, 1, 100, 1, 1, 0, 0};
    QTest::newRow("two edits") << zy << 1.0 << QStringList{"slider up", "spin up"} << 2 << L{100, 1, 100, 1, 3, 0, 0};
}

void TestControlPanel::one_edit_one_change()
{
    QFETCH(QString, key);
    QFETCH(double, start);
    QFETCH(QStringList, actions);
    QFETCH(int, changes);
    QFETCH(QList<double>, expected);
    const Control& c = control(key);
    // The start value goes into Settings before `make_panel`, so the panel opens on it.
    c.set(*settings, start);
    make_panel();
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    // The spy is attached after the panel is built, so its construction is not counted.
    QSignalSpy spy(panel.get(), &ControlPanel::changed);

    for (const QString& action : actions)
        act(panel.get(), c, action);
    // Checks the count of `changed`, then all seven committed values, so an edit that also
    // disturbs another setting fails the row.
    QCOMPARE(spy.size(), changes);
    QCOMPARE(committed(*settings), expected);
    // The pairs agree after every edit.
    for (const Control& other : controls)
        if (other.partner)
            QCOMPARE(partner_value(other.partner(panel.get())), (panel.get()->*other.spn)->value());
}

// 150 lies between the decade steps 100 and 200. Typing it keeps the exact value, while the inner
// slider shows the step below.
void TestControlPanel::time_range_between_decade_steps()
{
    make_panel();
    QSignalSpy spy(panel.get(), &ControlPanel::changed);
    act(panel.get(), control("CTR-timebase-dt"), "=150");
    QCOMPARE(spy.size(), 1);
    QCOMPARE(settings->timebase_dt, 150);
    // The slider stands at the step below and keeps the typed value.
    QCOMPARE(panel->sld_timebase_dt->slider->value(), Log10Slider::value_to_position(100));
    QCOMPARE(panel->sld_timebase_dt->value(), 150);

    act(panel.get(), control("CTR-timebase-dt"), "slider up");
    QCOMPARE(spy.size(), 2);
    // One step right from the position of 100 (19) lands on 20, which is 200.
    QCOMPARE(panel->spn_timebase_dt->value(), 200);
    QCOMPARE(settings->timebase_dt, 200);

    // Dragging steps through the decades.
    QList<int> shown;
    // From 200 (position 20), three steps left pass 19, 18 and 17, which are 100, 90 and 80. Each
    // step is one change, so the count goes from 2 to 5.
    for (int i = 0; i < 3; ++i) {
        act(panel.get(), control("CTR-timebase-dt"), "slider down");
        shown << panel->spn_timebase_dt->value();
    }
    QCOMPARE(shown, QList<int>({100, 90, 80}));
    QCOMPARE(spy.size(), 5);
}

void TestControlPanel::look()
{
    make_panel();
    // The panel is built with its stored defaults, then handed to the shared look check with a
    // fixed size and the name "controlpanel".
    karvelith_test::check_panel_look(panel.get(), QSize(230, 560), QStringLiteral("controlpanel"));
}

KARVELITH_SOUND_TEST_MAIN(TestControlPanel)
#include "tst_controlpanel.moc"
