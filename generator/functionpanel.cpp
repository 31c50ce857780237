/*
 * Builds the editor for one function generator and keeps its widgets and its GeneratorFunction in
 * step. A table of rows drives the building, connecting, disconnecting and mirroring of the four
 * values. Each value is a spin box paired with a slider and a reset button. The constructor loads
 * the stored values into the widgets before any signal is connected. After that, every edit
 * reaches a value_changed slot, which copies the edited widget into its partner with the
 * connections cut, then updates enabling, commits the whole panel into the settings and warns
 * while an output runs.
 */
#include "generator/functionpanel.h"

#include "core/controls.h"
#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/resetbutton.h"
#include "core/settings.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// One value of the panel: a spin box holding it, a slider mirroring its
// integer part and the slider's reset button (always back to 0).
struct ValueRow {
    // These are pointers to members, so the one table both creates the widgets in setup_ui and
    // finds them again for connecting and mirroring.
    QDoubleSpinBox* FunctionPanel::*spn;
    QSlider* FunctionPanel::*sld;
    ResetButton* FunctionPanel::*rst;
    // The strings are only marked for translation here; setup_ui passes each one through tr(),
    // which looks it up in the same FunctionPanel context.
    const char* label;
    double min;
    double max;
    const char* suffix;
    // The slider's range may be narrower than the spin box's: delay spins up to 1000 ms but slides
    // only to 100, so a larger delay leaves the slider pinned at its end.
    int sld_min;
    int sld_max;
    const char* spn_title;
    const char* spn_text;
    const char* sld_title;
    const char* sld_text;
    const char* rst_title;
    const char* rst_text;
};

// Order matters: the constructor's values array lists peak, frequency, delay and duty in this same
// order and indexes the table with it.
const ValueRow value_rows[] = {
    {&FunctionPanel::spn_peak, &FunctionPanel::sld_peak, &FunctionPanel::rst_peak,
     QT_TRANSLATE_NOOP("FunctionPanel", "Peak:"), -100, 100, QT_TRANSLATE_NOOP("FunctionPanel", " %"), -100, 100,
     QT_TRANSLATE_NOOP("FunctionPanel", "Peak Amplitude"),
     QT_TRANSLATE_NOOP("FunctionPanel",
                       "Set the function peak amplitude: value is expressed in thousands of the current V peak."),
     QT_TRANSLATE_NOOP("FunctionPanel", "Adjust Peak Amplitude"),
     QT_TRANSLATE_NOOP("FunctionPanel", "Adjust the function peak amplitude."),
     QT_TRANSLATE_NOOP("FunctionPanel", "Reset Peak Amplitude"),
     QT_TRANSLATE_NOOP("FunctionPanel", "Reset the function peak amplitude to 0.")},
    {&FunctionPanel::spn_frequency, &FunctionPanel::sld_frequency, &FunctionPanel::rst_frequency,
     QT_TRANSLATE_NOOP("FunctionPanel", "F [Hz]:"), 1, 20000, "", 1, 20000,
     QT_TRANSLATE_NOOP("FunctionPanel", "Frequency"),
     QT_TRANSLATE_NOOP("FunctionPanel", "Set the function frequency Hz."),
     QT_TRANSLATE_NOOP("FunctionPanel", "Adjust Frequency"),
     QT_TRANSLATE_NOOP("FunctionPanel", "Adjust the function frequency Hz."),
     QT_TRANSLATE_NOOP("FunctionPanel", "Reset Frequency"),
     QT_TRANSLATE_NOOP("FunctionPanel", "Reset the function frequency to 1 Hz.")},
    {&FunctionPanel::spn_delay, &FunctionPanel::sld_delay, &FunctionPanel::rst_delay,
     QT_TRANSLATE_NOOP("FunctionPanel", "D [ms]:"), 0, 1000, "", 0, 100, QT_TRANSLATE_NOOP("FunctionPanel", "Delay"),
     QT_TRANSLATE_NOOP("FunctionPanel",
                       "Set the delay milliseconds ('phase') of the function generated on this channel with "
                       "respect to the function generated on the other channel."),
     QT_TRANSLATE_NOOP("FunctionPanel", "Adjust Delay"),
     QT_TRANSLATE_NOOP("FunctionPanel", "Adjust the delay milliseconds for this channel."),
     QT_TRANSLATE_NOOP("FunctionPanel", "Reset Delay"),
     QT_TRANSLATE_NOOP("FunctionPanel", "Reset the delay for this channel to 0 milliseconds.")},
    {&FunctionPanel::spn_duty, &FunctionPanel::sld_duty, &FunctionPanel::rst_duty,
     QT_TRANSLATE_NOOP("FunctionPanel", "Duty:"), 0, 100, QT_TRANSLATE_NOOP("FunctionPanel", " %"), 0, 100,
     QT_TRANSLATE_NOOP("FunctionPanel", "Duty Cycle"),
     QT_TRANSLATE_NOOP("FunctionPanel", "Set the <i>Duty Cycle</i> for the PWM function."),
     QT_TRANSLATE_NOOP("FunctionPanel", "Adjust Duty Cycle"),
     QT_TRANSLATE_NOOP("FunctionPanel", "Adjust the <i>Duty Cycle</i> for the PWM function."),
     QT_TRANSLATE_NOOP("FunctionPanel", "Reset Duty Cycle"),
     QT_TRANSLATE_NOOP("FunctionPanel", "Reset the <i>Duty Cycle</i> for the PWM function to 0%.")},
};

}  // namespace

FunctionPanel::FunctionPanel(int id, Settings* settings, LogPanel* log, AudioGenerator* generator, QWidget* parent)
    : QWidget(parent),
      id(id),
      btn_generate(nullptr),
      settings(settings),
      log(log),
      generator(generator),
      function(id == 1 ? &settings->fg1 : &settings->fg2)
{
    setup_ui();
    quiet_returns(this);
    select_data(cmb_wave, function->wave);
    const double values[] = {function->peak, function->frequency, function->delay, function->duty};
    // No connections exist yet, so these setValue calls neither mirror nor commit nor log.
    for (int i = 0; i < 4; ++i) {
        (this->*value_rows[i].spn)->setValue(values[i]);
        (this->*value_rows[i].sld)->setValue(static_cast<int>(values[i]));
    }
    // Also runs before connect_ui, so forcing FG2 to WAVE_OFF on a mono output changes only the
    // combo here; the function keeps its stored wave until the next edit commits.
    reset();
    connect_ui();
}

void FunctionPanel::setup_ui()
{
    QGridLayout* grid = new QGridLayout(this);

    add_group_title(grid, 0, 2, tr("FUNCTION GEN CH%1").arg(id));

    cmb_wave = new QComboBox(this);
    for (FunctionWave wave : function_waves)
        cmb_wave->addItem(function_name(wave), int(wave));
    set_tool_tip(cmb_wave, tr("Wave Form"), tr("Select the function wave form."));
    grid->addWidget(new QLabel(tr("Wave:"), this), 1, 0);
    grid->addWidget(cmb_wave, 1, 1);

    // Each value takes two grid rows, with label and spin box above and slider and reset below.
    // The four values fill rows 2 to 9, which leaves row 10 for the spacer before the button.
    int row = 2;
    for (const ValueRow& v : value_rows) {
        QDoubleSpinBox* spn = new QDoubleSpinBox(this);
        spn->setDecimals(3);
        spn->setSingleStep(0.1);
        spn->setAlignment(Qt::AlignRight);
        spn->setRange(v.min, v.max);
        spn->setSuffix(tr(v.suffix));
        set_tool_tip(spn, tr(v.spn_title), tr(v.spn_text));

        QSlider* sld = new QSlider(Qt::Horizontal, this);
        sld->setRange(v.sld_min, v.sld_max);
        set_tool_tip(sld, tr(v.sld_title), tr(v.sld_text));

        ResetButton* rst = new ResetButton(sld, 0);
        set_tool_tip(rst, tr(v.rst_title), tr(v.rst_text));

        this->*v.spn = spn;
        this->*v.sld = sld;
        this->*v.rst = rst;
        grid->addWidget(new QLabel(tr(v.label), this), row, 0);
        grid->addWidget(spn, row, 1);
        grid->addLayout(reset_pair(sld, rst), row + 1, 0, 1, 2);
        row += 2;
    }

    add_group_spacer(grid, 10, 2);
    btn_generate = new QPushButton(tr("GENERATE"), this);
    grid->addWidget(btn_generate, 11, 0, 1, 2, Qt::AlignCenter);
    add_group_spacer(grid, 12, 2);
}

void FunctionPanel::connect_ui()
{
    // The combo's index signal reaches the int slot, where no slider matches the sender, so
    // nothing is mirrored but the change is still committed.
    connect(cmb_wave, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            QOverload<int>::of(&FunctionPanel::value_changed));
    for (const ValueRow& v : value_rows) {
        connect(this->*v.sld, &QSlider::valueChanged, this, QOverload<int>::of(&FunctionPanel::value_changed));
        connect(this->*v.spn, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                QOverload<double>::of(&FunctionPanel::value_changed));
    }
}

void FunctionPanel::disconnect_ui()
{
    // Removes every connection from each widget to this panel, so a later connect_ui adds them
    // once again instead of doubling them.
    QObject::disconnect(cmb_wave, nullptr, this, nullptr);
    for (const ValueRow& v : value_rows) {
        QObject::disconnect(this->*v.sld, nullptr, this, nullptr);
        QObject::disconnect(this->*v.spn, nullptr, this, nullptr);
    }
}

void FunctionPanel::reset()
{
    // With a one-channel output the second generator has nothing to drive, so its wave is forced
    // off and the whole panel is disabled.
    if (id == 2 && settings->out_channels == 1) {
        select_data(cmb_wave, WAVE_OFF);
        setEnabled(false);
    } else {
        setEnabled(true);
    }
    // The combo is read after the forcing above, so a forced WAVE_OFF also disables the duty
    // widgets.
    const bool pwm = selected_data(cmb_wave) == WAVE_PWM;
    spn_duty->setEnabled(pwm);
    sld_duty->setEnabled(pwm);
    rst_duty->setEnabled(pwm);
}

void FunctionPanel::commit()
{
    function->wave = FunctionWave(selected_data(cmb_wave));
    function->peak = spn_peak->value();
    function->frequency = spn_frequency->value();
    function->delay = spn_delay->value();
    function->duty = spn_duty->value();
}

void FunctionPanel::value_changed(int value)
{
    QObject* source = sender();
    // The connections are cut first, because setting the partner would otherwise fire its own
    // signal back into these slots. A spin value of 12.7 sent to the slider as 12 would then come
    // back and overwrite the spin box with 12.
    disconnect_ui();
    for (const ValueRow& v : value_rows) {
        if (source == this->*v.sld)
            (this->*v.spn)->setValue(value);
    }
    connect_ui();
    handle_change(QStringLiteral("FG1 %1 changed, click 'GENERATE'' to apply."));
}

void FunctionPanel::value_changed(double value)
{
    QObject* source = sender();
    disconnect_ui();
    for (const ValueRow& v : value_rows) {
        // Truncated toward zero; the slider clamps what lies past its end.
        if (source == this->*v.spn)
            (this->*v.sld)->setValue(static_cast<int>(value));
    }
    connect_ui();
    handle_change(QStringLiteral("FG1 %1 changed, click 'GENERATE' to apply.."));
}

void FunctionPanel::handle_change(const QString& warning)
{
    // reset comes before commit so that a wave forced off for a mono output is what gets stored.
    reset();
    commit();
    // The warning appears only while an output runs, because the engine takes up the new values
    // only on GENERATE.
    if (settings->out_mode != OUT_MODE_OFF)
        log_write(log, ERR_WARNING, warning.arg(id));
}
