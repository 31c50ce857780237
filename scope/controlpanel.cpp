/*
 * Builds a two-column form for the time base and voltage settings, loads it from Settings, keeps
 * each spin box equal to its slider or scroll bar, and writes the values back in commit().
 * Construction runs in a fixed order: setup_ui() creates and lays out the widgets, the settings
 * are loaded into them, and connect_ui() wires the signals only afterwards, so loading emits no
 * changed(). A spin box edit reaches value_changed(), which pulls every partner to its spin box
 * and emits changed() once. A slider or scroll bar edit reaches buddy_value_changed(), which
 * pushes the value into the spin box and so comes back through value_changed(). commit() copies
 * the seven values into the shared Settings.
 */
#include "scope/controlpanel.h"

#include "core/controls.h"
#include "core/log10slider.h"
#include "core/resetbutton.h"
#include "core/settings.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

namespace {

// Grid width: labels in column 0 and spin boxes in column 1, while sliders, scroll bars and group
// titles span both columns.
const int COLUMNS = 2;

// Spin boxes are right-aligned and get their range here; QSpinBox clamps any value set outside
// that range.
QSpinBox* new_spin_box(QWidget* parent, int min, int max)
{
    QSpinBox* spn = new QSpinBox(parent);
    spn->setAlignment(Qt::AlignRight);
    spn->setRange(min, max);
    return spn;
}

// A label in column 0 and its widget in column 1 of the given row, with the label parented to the
// grid's widget.
void add_row(QGridLayout* grid, int row, const QString& label, QWidget* widget)
{
    grid->addWidget(new QLabel(label, grid->parentWidget()), row, 0);
    grid->addWidget(widget, row, 1);
}

// The slider and its reset button on one row under the spin box they follow.
ResetButton* add_pair(QGridLayout* grid, int row, QAbstractSlider* slider, int reset_value)
{
    // The button is built on the slider it belongs to; setup_ui() passes 1 for the zooms and 0 for
    // the offsets, the same values the tool tips name.
    ResetButton* button = new ResetButton(slider, reset_value);
    grid->addLayout(reset_pair(slider, button), row, 0, 1, COLUMNS);
    return button;
}

}  // namespace

ControlPanel::ControlPanel(Settings* settings, LogPanel* log, QWidget* parent)
    : QWidget(parent),
      settings(settings),
      log(log)
{
    // setup_ui() must run first, because every member pointer used below is created there.
    setup_ui();
    quiet_returns(this);
    // Whole numbers only: the stored doubles are truncated toward zero, and
    // every widget clamps what lies outside its range.
    spn_timebase_dt->setValue(settings->timebase_dt);
    // Both widgets of a pair are set by hand, because no slot copies one into the other yet.
    sld_timebase_dt->setValue(settings->timebase_dt, false);
    spn_timebase_ratio->setValue(settings->timebase_ratio);
    spn_timebase_zoom_x->setValue(static_cast<int>(settings->timebase_zoom_x));
    sld_timebase_zoom_x->setValue(static_cast<int>(settings->timebase_zoom_x));
    spn_voltage_zoom_y->setValue(static_cast<int>(settings->voltage_zoom_y));
    sld_voltage_zoom_y->setValue(static_cast<int>(settings->voltage_zoom_y));
    spn_voltage_v_pk->setValue(settings->voltage_v_pk);
    spn_timebase_offset_x->setValue(static_cast<int>(settings->timebase_offset_x));
    scb_timebase_offset_x->setValue(static_cast<int>(settings->timebase_offset_x));
    spn_voltage_offset_y->setValue(static_cast<int>(settings->voltage_offset_y));
    scb_voltage_offset_y->setValue(static_cast<int>(settings->voltage_offset_y));
    // Connected only after loading, so the setValue() calls above emit no changed() while the
    // panel is built.
    connect_ui();
}

ControlPanel::~ControlPanel() = default;

void ControlPanel::setup_ui()
{
    QGridLayout* grid = new QGridLayout(this);
    // Suffix shared by both offset spin boxes, whose values are in per mille.
    const QString per_mille = tr(" %1").arg(QChar(0x2030));

    // Rows 0 to 9 hold the time base and rows 10 to 16 the voltage. Each partner's range equals
    // its spin box's range, so copying a value either way is never clamped.
    add_group_title(grid, 0, COLUMNS, tr("TIME BASE"));
    spn_timebase_dt = new_spin_box(this, 1, 10000);
    add_row(grid, 1, tr("%1T [ms]:").arg(QChar(0x0394)), spn_timebase_dt);
    sld_timebase_dt = new Log10Slider(this);
    sld_timebase_dt->setRange(1, 10000);
    // The decade slider takes a whole row under its spin box and gets no reset button.
    grid->addWidget(sld_timebase_dt, 2, 0, 1, COLUMNS);
    spn_timebase_ratio = new_spin_box(this, 1, 100);
    spn_timebase_ratio->setPrefix(tr("1/"));
    add_row(grid, 3, tr("Ratio:"), spn_timebase_ratio);
    add_group_spacer(grid, 4, COLUMNS);

    spn_timebase_zoom_x = new_spin_box(this, 1, 100);
    spn_timebase_zoom_x->setSuffix(tr(":1"));
    add_row(grid, 5, tr("Zoom x:"), spn_timebase_zoom_x);
    sld_timebase_zoom_x = new QSlider(Qt::Horizontal, this);
    sld_timebase_zoom_x->setRange(1, 100);
    ResetButton* rst_timebase_zoom_x = add_pair(grid, 6, sld_timebase_zoom_x, 1);
    spn_timebase_offset_x = new_spin_box(this, -500, 500);
    spn_timebase_offset_x->setSuffix(per_mille);
    add_row(grid, 7, tr("Offset x:"), spn_timebase_offset_x);
    scb_timebase_offset_x = new QScrollBar(Qt::Horizontal, this);
    scb_timebase_offset_x->setRange(-500, 500);
    ResetButton* rst_timebase_offset_x = add_pair(grid, 8, scb_timebase_offset_x, 0);
    add_group_spacer(grid, 9, COLUMNS);

    add_group_title(grid, 10, COLUMNS, tr("VOLTAGE"));
    // The label is built here instead of through add_row() so that its text format can be forced
    // to rich text and the subscript is always rendered as markup.
    spn_voltage_v_pk = new_spin_box(this, 1, 999999);
    QLabel* v_pk = new QLabel(tr("V<sub>pk</sub> [mV]:"), this);
    v_pk->setTextFormat(Qt::RichText);
    grid->addWidget(v_pk, 11, 0);
    grid->addWidget(spn_voltage_v_pk, 11, 1);
    add_group_spacer(grid, 12, COLUMNS);

    spn_voltage_zoom_y = new_spin_box(this, 1, 100);
    spn_voltage_zoom_y->setSuffix(tr(":1"));
    add_row(grid, 13, tr("Zoom y:"), spn_voltage_zoom_y);
    sld_voltage_zoom_y = new QSlider(Qt::Horizontal, this);
    sld_voltage_zoom_y->setRange(1, 100);
    ResetButton* rst_voltage_zoom_y = add_pair(grid, 14, sld_voltage_zoom_y, 1);
    spn_voltage_offset_y = new_spin_box(this, -500, 500);
    spn_voltage_offset_y->setSuffix(per_mille);
    add_row(grid, 15, tr("Offset y:"), spn_voltage_offset_y);
    scb_voltage_offset_y = new QScrollBar(Qt::Horizontal, this);
    scb_voltage_offset_y->setRange(-500, 500);
    ResetButton* rst_voltage_offset_y = add_pair(grid, 16, scb_voltage_offset_y, 0);

    // The reset buttons are not members, so setup_tool_tips() receives them as arguments.
    setup_tool_tips(rst_timebase_zoom_x, rst_timebase_offset_x, rst_voltage_zoom_y, rst_voltage_offset_y);
}

void ControlPanel::connect_ui()
{
    // The ratio and the voltage peak have no partner, but they are connected too so that their
    // edits also emit changed(). QOverload selects the int form of QSpinBox::valueChanged.
    for (QSpinBox* spn : {spn_timebase_dt, spn_timebase_ratio, spn_voltage_v_pk, spn_timebase_zoom_x,
                          spn_voltage_zoom_y, spn_timebase_offset_x, spn_voltage_offset_y})
        connect(spn, QOverload<int>::of(&QSpinBox::valueChanged), this, &ControlPanel::value_changed);
    // The decade slider's own signal carries the value, not the position.
    connect(sld_timebase_dt, &Log10Slider::valueChanged, this, &ControlPanel::buddy_value_changed);
    // The casts give the initializer list one element type, because a QSlider and a QScrollBar
    // would not deduce to a common one.
    for (QAbstractSlider* sld :
         {static_cast<QAbstractSlider*>(sld_timebase_zoom_x), static_cast<QAbstractSlider*>(sld_voltage_zoom_y),
          static_cast<QAbstractSlider*>(scb_timebase_offset_x), static_cast<QAbstractSlider*>(scb_voltage_offset_y)})
        connect(sld, &QAbstractSlider::valueChanged, this, &ControlPanel::buddy_value_changed);
}

// The partners follow their spin boxes. A partner set to the value it holds
// stays silent, so the two slots never chase each other and one edit gives
// one changed().
void ControlPanel::value_changed(int value)
{
    // It does not matter which spin box fired: syncing all five pairs also covers the one that
    // changed.
    Q_UNUSED(value);
    sld_timebase_dt->setValue(spn_timebase_dt->value(), false);
    sld_timebase_zoom_x->setValue(spn_timebase_zoom_x->value());
    scb_timebase_offset_x->setValue(spn_timebase_offset_x->value());
    sld_voltage_zoom_y->setValue(spn_voltage_zoom_y->value());
    scb_voltage_offset_y->setValue(spn_voltage_offset_y->value());
    // Emitted once per spin box change, including changes to the ratio and the voltage peak.
    emit changed();
}

// The spin boxes follow their partners; the one that really changes reports
// through value_changed().
void ControlPanel::buddy_value_changed(int value)
{
    Q_UNUSED(value);
    // Example: dragging the horizontal zoom slider to 5 sets spn_timebase_zoom_x to 5, which fires
    // value_changed(). That slot sets the slider to the 5 it already holds and emits changed()
    // once. The other spin boxes already equal their partners and stay silent.
    spn_timebase_dt->setValue(sld_timebase_dt->value());
    spn_timebase_zoom_x->setValue(sld_timebase_zoom_x->value());
    spn_timebase_offset_x->setValue(scb_timebase_offset_x->value());
    spn_voltage_zoom_y->setValue(sld_voltage_zoom_y->value());
    spn_voltage_offset_y->setValue(scb_voltage_offset_y->value());
}

void ControlPanel::commit()
{
    // Zooms and offsets are read from the partners; the time range, the ratio and the voltage peak
    // are read from spin boxes. The slots keep each pair equal, so either source gives the same
    // number.
    settings->timebase_dt = spn_timebase_dt->value();
    settings->timebase_ratio = spn_timebase_ratio->value();
    settings->voltage_v_pk = spn_voltage_v_pk->value();
    settings->timebase_zoom_x = sld_timebase_zoom_x->value();
    settings->voltage_zoom_y = sld_voltage_zoom_y->value();
    settings->timebase_offset_x = scb_timebase_offset_x->value();
    settings->voltage_offset_y = scb_voltage_offset_y->value();
}

void ControlPanel::setup_tool_tips(ResetButton* rst_timebase_zoom_x, ResetButton* rst_timebase_offset_x,
                                   ResetButton* rst_voltage_zoom_y, ResetButton* rst_voltage_offset_y)
{
    // Each entry pairs a widget with a title and a rich-text body; HTML entities stand in where
    // the text must show angle brackets.
    set_tool_tips({
        {spn_timebase_dt, tr("Time Range"),
         tr("Set the display time range in milliseconds.<br>The conventional <i>T/div</i> is showed on the "
            "top left corner of the display, and obtained dividing the time range by the &lt;X divs&gt; "
            "param in the &lt;OPT&gt; panel.<br><b>NB: depending on your CPU speed, to avoid display "
            "flickering/freezing when &#916;T > 1000 ms and IN/Rate > 48000, a sampling &lt;Ratio&gt; ~ "
            "&#916;T/1000 is advisable (see below).</b>")},
        {sld_timebase_dt, tr("Adjust Time Range"), tr("Adjust the display time range.")},
        {spn_timebase_ratio, tr("Sampling Ratio"), tr("Set the number of points to display per PCM sample.")},
        {spn_timebase_zoom_x, tr("Horizontal Zoom"),
         tr("Set the display horizontal scale.<br><b>NB: the display is 'expanded' symmetrically about the "
            "X center, you have to use the &lt;Offset x&gt; control to view the entire "
            "<i>sweep</i>.</b>")},
        {sld_timebase_zoom_x, tr("Adjust Horizontal Zoom"), tr("Adjust the display horizontal scale.<br>")},
        {rst_timebase_zoom_x, tr("Reset Horizontal Zoom"), tr("Reset the horizontal scale to 1/1.<br>")},
        {spn_timebase_offset_x, tr("Horizontal Offset"),
         tr("Set the display horizontal offset.<br>Value is expressed in thousands of the current "
            "time-range.")},
        {scb_timebase_offset_x, tr("Adjust Horizontal Offset"), tr("Adjust the display horizontal offset.<br>")},
        {rst_timebase_offset_x, tr("Reset Horizontal Offset"), tr("Reset the display horizontal offset to 0.<br>")},
        {spn_voltage_v_pk, tr("Voltage peak"),
         tr("Set the Voltage peak amplitude in millivolts.<br>Usual values are ~ 100 mV for MIC and 1736 mV "
            "for LINE-IN, you have calibrate according to your voltage-divider / probe-attenuator.<br><b>NB: "
            "this only affects the &lt;Voltage gauge&gt; tool and you have to calibrate it to get the correct "
            "measurements.</b>")},
        {spn_voltage_zoom_y, tr("Vertical Zoom"),
         tr("Set the display vertical scale.<br><b>NB: the display is 'expanded' symmetrically about the Y "
            "center, you have to use the &lt;Offset y&gt; control to view the entire "
            "<i>amplitude</i>.</b>")},
        {sld_voltage_zoom_y, tr("Adjust Vertical Zoom"), tr("Adjust the display vertical scale.<br>")},
        {rst_voltage_zoom_y, tr("Reset Vertical Zoom"), tr("Reset the vertical scale to 1/1.<br>")},
        {spn_voltage_offset_y, tr("Vertical Offset"),
         tr("Set the display vertical offset.<br>Value is expressed in thousands of the current "
            "amplitude.")},
        {scb_voltage_offset_y, tr("Adjust Vertical Offset"), tr("Adjust the display vertical offset.<br>")},
        {rst_voltage_offset_y, tr("Reset Vertical Offset"), tr("Reset the display vertical offset to 0.<br>")},
    });
}
