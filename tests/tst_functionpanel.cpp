/*
 * Tests the generator panel, which shows function fg1 or fg2 of a Settings record as a wave list
 * plus a spin box, slider and reset button for each of peak, frequency, delay and duty. init
 * builds a fresh log, Settings and AudioGenerator for every test, and make_panel binds a panel to
 * them by id; cleanup removes the panel first, since it was built on the other three. The tests
 * check that loading fills the widgets, that each value's spin box, slider and stored field mirror
 * one another, that changes log a warning while an output runs, and that panel 2 turns off on a
 * mono output.
 */
#include "generator/functionpanel.h"

#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/resetbutton.h"
#include "core/settings.h"
#include "generator/audiogenerator.h"
#include "tests/paneltest.h"
#include "tests/soundtestmain.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using karvelith_test::log_lines;

// Types a value into a spin box as a user does: select all, type, Enter.
void type_into(QDoubleSpinBox* spn, const QString& text)
{
    // Select-all first so the typed text replaces the old value instead of joining it; Return ends
    // the edit so the typed value is taken.
    spn->setFocus();
    spn->selectAll();
    QTest::keyClicks(spn, text);
    QTest::keyClick(spn, Qt::Key_Return);
}

// Both texts take the panel id as %1 and differ in punctuation; the tests expect the first after
// wave, slider and reset-button changes and the second after a spin-box change.
const QString int_warning = QStringLiteral("W FG1 %1 changed, click 'GENERATE'' to apply.");
const QString double_warning = QStringLiteral("W FG1 %1 changed, click 'GENERATE' to apply..");

}  // namespace

class TestFunctionPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loads_its_generator_data();
    void loads_its_generator();
    void unknown_wave_selects_nothing_and_commits_off();
    void mirroring_data();
    void mirroring();
    void frequency_reset_from_any_value_data();
    void frequency_reset_from_any_value();
    void delay_past_the_slider_survives_a_restart();
    void lists_every_wave_in_order();
    void duty_only_for_pwm_data();
    void duty_only_for_pwm();
    void second_panel_on_a_mono_output();
    void warnings_while_an_output_runs_data();
    void warnings_while_an_output_runs();
    void mirroring_keeps_other_receivers();
    void look();

private:
    FunctionPanel* make_panel(int id);

    // Fresh for each test from init. settings and generator are raw pointers deleted in cleanup,
    // and every make_panel call replaces panel, deleting the previous one.
    std::unique_ptr<LogPanel> log;
    Settings* settings = nullptr;
    AudioGenerator* generator = nullptr;
    std::unique_ptr<FunctionPanel> panel;
};

void TestFunctionPanel::init()
{
    // The log is built without settings and linked afterwards, since Settings itself takes the
    // log. Stereo with no output keeps both panels enabled and silent until a test sets out_mode.
    log.reset(new LogPanel(nullptr));
    settings = new Settings(log.get());
    log->set_settings(settings);
    settings->out_channels = 2;
    settings->out_mode = OUT_MODE_OFF;
    generator = new AudioGenerator(settings, log.get(), nullptr);
}

void TestFunctionPanel::cleanup()
{
    // The panel goes first as it was built with the generator, settings and log; the log goes last
    // since the others were given it.
    panel.reset();
    delete generator;
    generator = nullptr;
    delete settings;
    settings = nullptr;
    log.reset();
}

FunctionPanel* TestFunctionPanel::make_panel(int id)
{
    panel.reset(new FunctionPanel(id, settings, log.get(), generator, nullptr));
    return panel.get();
}

void TestFunctionPanel::loads_its_generator_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("wave");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("delay");
    QTest::addColumn<double>("duty");
    QTest::addColumn<QVector<int>>("sliders");  // peak, frequency, delay, duty

    // Sliders show whole units truncated toward zero: 12.7 becomes 12, -12.7 becomes -12, 440.5
    // becomes 440 and 99.999 becomes 99. A delay of 1000 leaves the delay slider at 100, as typed
    // 500 does elsewhere.
    QTest::newRow("FG1 sine") << 1 << int(WAVE_SIN) << 12.7 << 440.5 << 3.9 << 50.0 << QVector<int>{12, 440, 3, 50};
    QTest::newRow("FG2 inverted square") << 2 << int(WAVE_SQUARE) << -12.7 << 1.0 << 0.0 << 0.0
                                         << QVector<int>{-12, 1, 0, 0};
    QTest::newRow("FG1 delay past the slider")
        << 1 << int(WAVE_PWM) << 100.0 << 20000.0 << 1000.0 << 99.999 << QVector<int>{100, 20000, 100, 99};
}

void TestFunctionPanel::loads_its_generator()
{
    QFETCH(int, id);
    QFETCH(int, wave);
    QFETCH(double, peak);
    QFETCH(double, frequency);
    QFETCH(double, delay);
    QFETCH(double, duty);
    QFETCH(QVector<int>, sliders);

    // The other function gets a wave of its own so the test can see the panel leaves it untouched.
    GeneratorFunction& f = id == 1 ? settings->fg1 : settings->fg2;
    GeneratorFunction& other = id == 1 ? settings->fg2 : settings->fg1;
    f.wave = FunctionWave(wave);
    f.peak = peak;
    f.frequency = frequency;
    f.delay = delay;
    f.duty = duty;
    other.wave = WAVE_FLAT;
    const QStringList before = log_lines(*log);

    FunctionPanel* p = make_panel(id);
    QCOMPARE(p->function, &f);
    QCOMPARE(p->cmb_wave->currentData().toInt(), wave);
    QCOMPARE(p->cmb_wave->currentText(), function_name(FunctionWave(wave)));
    QCOMPARE(p->spn_peak->value(), peak);
    QCOMPARE(p->spn_frequency->value(), frequency);
    QCOMPARE(p->spn_delay->value(), delay);
    QCOMPARE(p->spn_duty->value(), duty);
    QCOMPARE(
        (QVector<int>{p->sld_peak->value(), p->sld_frequency->value(), p->sld_delay->value(), p->sld_duty->value()}),
        sliders);
    QCOMPARE(log_lines(*log), before);

    // The spin boxes hold the values, so a commit gives them back unchanged.
    p->commit();
    QCOMPARE(int(f.wave), wave);
    QCOMPARE(f.peak, peak);
    QCOMPARE(f.frequency, frequency);
    QCOMPARE(f.delay, delay);
    QCOMPARE(f.duty, duty);
    QCOMPARE(int(other.wave), int(WAVE_FLAT));
}

void TestFunctionPanel::unknown_wave_selects_nothing_and_commits_off()
{
    // 3 matches no item data in the list (0, 1, 2, 4, 8, 16, 32), so the combo has no selection
    // and duty is disabled as for non-PWM waves; the stored 3 stays until commit writes WAVE_OFF.
    settings->fg1.wave = FunctionWave(3);
    FunctionPanel* p = make_panel(1);
    QCOMPARE(p->cmb_wave->currentIndex(), -1);
    QVERIFY(!p->spn_duty->isEnabled());
    QCOMPARE(int(settings->fg1.wave), 3);
    p->commit();
    QCOMPARE(int(settings->fg1.wave), int(WAVE_OFF));
}

void TestFunctionPanel::mirroring_data()
{
    QTest::addColumn<QString>("control");  // spin box (typed), slider or reset button of a value
    QTest::addColumn<int>("value");        // "peak" 0, "frequency" 1, "delay" 2, "duty" 3
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("spin");
    QTest::addColumn<int>("slider");

    // Each row drives one control and checks both widgets and the stored field. Typed delay 500
    // keeps 500 in the spin box and the field while the slider stops at 100; the frequency reset
    // goes to its minimum of 1 and the peak reset to 0.
    QTest::newRow("typed peak 12.7") << "spin" << 0 << "12.7" << 12.7 << 12;
    QTest::newRow("typed peak -12.7") << "spin" << 0 << "-12.7" << -12.7 << -12;
    QTest::newRow("peak slider to 30") << "slider" << 0 << "30" << 30.0 << 30;
    QTest::newRow("typed delay 500") << "spin" << 2 << "500" << 500.0 << 100;
    QTest::newRow("delay slider to 42") << "slider" << 2 << "42" << 42.0 << 42;
    QTest::newRow("typed frequency 1000.5") << "spin" << 1 << "1000.5" << 1000.5 << 1000;
    QTest::newRow("frequency reset to its minimum") << "reset" << 1 << "" << 1.0 << 1;
    QTest::newRow("peak reset") << "reset" << 0 << "" << 0.0 << 0;
    QTest::newRow("typed duty 33.3") << "spin" << 3 << "33.3" << 33.3 << 33;
}

void TestFunctionPanel::mirroring()
{
    QFETCH(QString, control);
    QFETCH(int, value);
    QFETCH(QString, input);
    QFETCH(double, spin);
    QFETCH(int, slider);

    // PWM keeps the duty controls enabled, so the duty row can be driven.
    settings->fg1.wave = WAVE_PWM;
    settings->fg1.peak = 50;
    settings->fg1.frequency = 440;
    settings->fg1.delay = 5;
    settings->fg1.duty = 50;
    FunctionPanel* p = make_panel(1);
    p->show();
    QDoubleSpinBox* spins[] = {p->spn_peak, p->spn_frequency, p->spn_delay, p->spn_duty};
    QSlider* sliders[] = {p->sld_peak, p->sld_frequency, p->sld_delay, p->sld_duty};
    ResetButton* resets[] = {p->rst_peak, p->rst_frequency, p->rst_delay, p->rst_duty};
    double* fields[] = {&settings->fg1.peak, &settings->fg1.frequency, &settings->fg1.delay, &settings->fg1.duty};

    if (control == QLatin1String("spin"))
        type_into(spins[value], input);
    else if (control == QLatin1String("slider"))
        sliders[value]->setValue(input.toInt());
    else
        QTest::mouseClick(resets[value], Qt::LeftButton);

    QCOMPARE(spins[value]->value(), spin);
    QCOMPARE(sliders[value]->value(), slider);
    QCOMPARE(*fields[value], spin);
    // A slider move gives a whole number that the spin box shows with 3 decimals, e.g. 42 as
    // "42.000" followed by the suffix.
    if (control == QLatin1String("slider"))
        QCOMPARE(spins[value]->text(), QStringLiteral("%1.000").arg(input) + spins[value]->suffix());
}

void TestFunctionPanel::frequency_reset_from_any_value_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("out_mode");

    // Between 1 and 2 Hz the slider already stands at its lowest position.
    QTest::newRow("1.5 Hz") << 1.5 << int(OUT_MODE_OFF);
    QTest::newRow("1.999 Hz, output running") << 1.999 << int(OUT_MODE_DEVICE);
    QTest::newRow("already 1 Hz") << 1.0 << int(OUT_MODE_OFF);
    QTest::newRow("2 Hz") << 2.0 << int(OUT_MODE_OFF);
    QTest::newRow("20000 Hz, output running") << 20000.0 << int(OUT_MODE_DEVICE);
}

// The reset button brings the frequency to 1 Hz and commits it, with the
// change warning while an output runs.
void TestFunctionPanel::frequency_reset_from_any_value()
{
    QFETCH(double, start);
    QFETCH(int, out_mode);

    settings->fg1.wave = WAVE_SIN;
    settings->fg1.frequency = start;
    FunctionPanel* p = make_panel(1);
    p->show();
    // out_mode changes only after the panel exists, so the state at the click, not at
    // construction, decides the warning.
    settings->out_mode = out_mode;
    const int before = log_lines(*log).size();
    QTest::mouseClick(p->rst_frequency, Qt::LeftButton);
    QCOMPARE(p->spn_frequency->value(), 1.0);
    QCOMPARE(p->sld_frequency->value(), 1);
    QCOMPARE(settings->fg1.frequency, 1.0);
    // Only lines after the click count; with an output running at least one must follow, and the
    // last must be the FG1 warning.
    const QStringList warnings = log_lines(*log).mid(before);
    if (out_mode == OUT_MODE_OFF)
        QCOMPARE(warnings, QStringList());
    else
        QVERIFY(!warnings.isEmpty() && warnings.last() == int_warning.arg(1));
}

void TestFunctionPanel::delay_past_the_slider_survives_a_restart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file sits in a temporary directory that is removed when dir goes out of scope.
    settings->file_name = dir.filePath(QStringLiteral("karvelith.cfg"));
    FunctionPanel* p = make_panel(1);
    p->show();
    // 500 is past the slider's reach: the slider stops at 100 while the field keeps 500, which
    // save writes.
    type_into(p->spn_delay, QStringLiteral("500"));
    QCOMPARE(p->sld_delay->value(), 100);
    QCOMPARE(settings->fg1.delay, 500.0);
    QVERIFY(settings->save());
    panel.reset();

    // A new start: a fresh record loaded from the saved file, a fresh panel.
    Settings loaded(log.get());
    loaded.file_name = settings->file_name;
    QVERIFY(loaded.load());
    // The new panel takes the delay from the loaded record into the spin box, so commit returns
    // 500 and not the slider's 100.
    FunctionPanel again(1, &loaded, log.get(), generator, nullptr);
    QCOMPARE(again.spn_delay->value(), 500.0);
    QCOMPARE(again.sld_delay->value(), 100);
    again.commit();
    QCOMPARE(loaded.fg1.delay, 500.0);
}

void TestFunctionPanel::lists_every_wave_in_order()
{
    const QStringList names = {"(OFF)", "FLAT", "SAWTOOTH", "TRIANGLE", "SQUARE", "PWM", "SIN"};
    // Item data carries each wave's value; other tests find items with findData on these values.
    const QList<int> values = {0, 1, 2, 4, 8, 16, 32};
    FunctionPanel* p = make_panel(1);
    QCOMPARE(p->cmb_wave->count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(p->cmb_wave->itemText(i), names[i]);
        QCOMPARE(p->cmb_wave->itemData(i).toInt(), values[i]);
    }
}

void TestFunctionPanel::duty_only_for_pwm_data()
{
    QTest::addColumn<int>("wave");
    for (FunctionWave w : function_waves)
        QTest::newRow(qPrintable(function_name(w))) << int(w);
}

void TestFunctionPanel::duty_only_for_pwm()
{
    QFETCH(int, wave);
    // The starting wave always differs from the tested one, so the selection below is a real
    // change; duty is enabled at first only when the panel starts on PWM.
    settings->fg2.wave = wave == WAVE_PWM ? WAVE_SIN : WAVE_PWM;
    FunctionPanel* p = make_panel(2);
    p->show();
    QCOMPARE(p->spn_duty->isEnabled(), wave != WAVE_PWM);

    p->cmb_wave->setCurrentIndex(p->cmb_wave->findData(wave));
    const bool pwm = wave == WAVE_PWM;
    QCOMPARE(p->spn_duty->isEnabled(), pwm);
    QCOMPARE(p->sld_duty->isEnabled(), pwm);
    QCOMPARE(p->rst_duty->isEnabled(), pwm);
    // The other values' controls stay enabled for every wave, and the chosen wave is stored in fg2
    // at once, without a commit.
    QVERIFY(p->spn_peak->isEnabled() && p->sld_delay->isEnabled() && p->rst_frequency->isEnabled());
    QCOMPARE(int(settings->fg2.wave), wave);
}

void TestFunctionPanel::second_panel_on_a_mono_output()
{
    // With one output channel only panel 1 is usable.
    settings->out_channels = 1;
    settings->fg1.wave = WAVE_SIN;
    settings->fg2.wave = WAVE_SQUARE;
    FunctionPanel first(1, settings, log.get(), generator, nullptr);
    FunctionPanel* p = make_panel(2);
    QVERIFY(first.isEnabled());
    QCOMPARE(first.cmb_wave->currentText(), QStringLiteral("SIN"));
    QVERIFY(!p->isEnabled());
    QCOMPARE(p->cmb_wave->currentText(), QStringLiteral("(OFF)"));
    // Selected before the connections exist: the stored wave stays until a commit.
    QCOMPARE(int(settings->fg2.wave), int(WAVE_SQUARE));

    // Stereo again: enabled, and still "(OFF)".
    settings->out_channels = 2;
    p->reset();
    QVERIFY(p->isEnabled());
    QCOMPARE(p->cmb_wave->currentText(), QStringLiteral("(OFF)"));

    // The output turns mono while a wave is chosen and an output runs: the
    // reset of the main window switches panel 2 off through its own handling.
    p->cmb_wave->setCurrentIndex(p->cmb_wave->findData(int(WAVE_SIN)));
    QCOMPARE(int(settings->fg2.wave), int(WAVE_SIN));
    settings->out_mode = OUT_MODE_DEVICE;
    settings->out_channels = 1;
    const int lines = log_lines(*log).size();
    // Panel 2 resets first: it writes WAVE_OFF to fg2 and, as an output runs, logs exactly one
    // warning, while panel 1's reset leaves fg1 on SIN.
    p->reset();
    first.reset();
    QVERIFY(!p->isEnabled());
    QVERIFY(first.isEnabled());
    QCOMPARE(p->cmb_wave->currentText(), QStringLiteral("(OFF)"));
    QCOMPARE(int(settings->fg2.wave), int(WAVE_OFF));
    QCOMPARE(int(settings->fg1.wave), int(WAVE_SIN));
    QCOMPARE(log_lines(*log).mid(lines), QStringList{int_warning.arg(2)});
}

void TestFunctionPanel::warnings_while_an_output_runs_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("out_mode");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("FG1, no output") << 1 << int(OUT_MODE_OFF) << QStringList();
    QTest::newRow("FG2, no output") << 2 << int(OUT_MODE_OFF) << QStringList();
    // A wave change, a slider move and a spin-box change give three warnings in that order, the
    // last in the second text.
    const QStringList one = {int_warning.arg(1), int_warning.arg(1), double_warning.arg(1)};
    const QStringList two = {int_warning.arg(2), int_warning.arg(2), double_warning.arg(2)};
    QTest::newRow("FG1, device") << 1 << int(OUT_MODE_DEVICE) << one;
    QTest::newRow("FG2, device") << 2 << int(OUT_MODE_DEVICE) << two;
    QTest::newRow("FG2, loopback") << 2 << int(OUT_MODE_LOOPBACK) << two;
}

void TestFunctionPanel::warnings_while_an_output_runs()
{
    QFETCH(int, id);
    QFETCH(int, out_mode);
    QFETCH(QStringList, expected);

    settings->out_mode = out_mode;
    FunctionPanel* p = make_panel(id);
    const int lines = log_lines(*log).size();
    // A wave, a slider, a spin box: one warning per change, the mirroring adds none.
    p->cmb_wave->setCurrentIndex(p->cmb_wave->findData(int(WAVE_TRIANGLE)));
    p->sld_frequency->setValue(1000);
    p->spn_peak->setValue(-20.5);
    QCOMPARE(log_lines(*log).mid(lines), expected);
}

void TestFunctionPanel::mirroring_keeps_other_receivers()
{
    FunctionPanel* p = make_panel(1);
    // Spies outside the panel: the mirrored widgets must still notify their other receivers.
    QSignalSpy slider(p->sld_peak, &QSlider::valueChanged);
    QSignalSpy spin(p->spn_delay, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    p->spn_peak->setValue(12.7);
    p->sld_delay->setValue(7);
    p->spn_peak->setValue(-3.2);
    // 12.7 and -3.2 reach the peak slider truncated to 12 and -3, and the delay slider's 7 reaches
    // its spin box once as 7.0.
    QCOMPARE(slider.size(), 2);
    QCOMPARE(slider.at(0).at(0).toInt(), 12);
    QCOMPARE(slider.at(1).at(0).toInt(), -3);
    QCOMPARE(spin.size(), 1);
    QCOMPARE(spin.at(0).at(0).toDouble(), 7.0);
    // The panel still reacts to every widget afterwards.
    p->sld_peak->setValue(40);
    // The slider still drives the stored peak, so mirroring kept the panel's own connections.
    QCOMPARE(settings->fg1.peak, 40.0);
}

void TestFunctionPanel::look()
{
    // fg2 on PWM gives panel 2 enabled duty controls in its look.
    settings->fg2.wave = WAVE_PWM;
    // make_panel replaces the panel, so each id is checked alone at 260 x 430 against its own
    // reference, stopping at the first failure.
    for (int id : {1, 2}) {
        FunctionPanel* p = make_panel(id);
        karvelith_test::check_panel_look(p, QSize(260, 430), QStringLiteral("fg%1").arg(id));
        if (QTest::currentTestFailed())
            return;
    }
}

KARVELITH_SOUND_TEST_MAIN(TestFunctionPanel)
#include "tst_functionpanel.moc"
