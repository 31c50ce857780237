/*
 * Builds the SET panel's widgets, loads them from Settings, and keeps paired widgets in step while
 * reporting edits through changed(). The constructor runs setup_ui(), fills every widget, then
 * calls reset() to narrow the choices to the input's channel count and modes. It then calls
 * commit_forced() to store any selection reset() moved, and only then connect_ui(), so none of the
 * loading emits anything. Afterwards any combo box emits changed(true), and the other editors emit
 * changed(false). The hold-off box and slider, and the threshold box and scroll bar, mirror each
 * other through the two value_changed overloads.
 */
#include "scope/triggerpanel.h"

#include "core/controls.h"
#include "core/conversions.h"
#include "core/log10slider.h"
#include "core/logpanel.h"
#include "core/resetbutton.h"
#include "core/resources.h"
#include "core/settings.h"
#include "scope/audioreader.h"
#include "scope/sweepbuffer.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Mask of the three compound channel modes; reset() turns the Y shift off for any selected channel
// whose data shares a bit with it.
const int COMPOUND_BITS = CH1_PLUS_CH2 | CH1_MINUS_CH2 | CH1_X_CH2;

// Both shift boxes share this integer range of -500 to 500 and the same right-aligned suffix.
QSpinBox* shift_box(QWidget* parent)
{
    QSpinBox* box = new QSpinBox(parent);
    box->setRange(-500, 500);
    box->setAlignment(Qt::AlignRight);
    box->setSuffix(QStringLiteral(" \u2030"));
    return box;
}

// A combo box of the items {text, data}, in order.
QComboBox* item_box(std::initializer_list<std::pair<const char*, int>> items, QWidget* parent)
{
    QComboBox* box = new QComboBox(parent);
    for (const auto& item : items)
        box->addItem(QString::fromLatin1(item.first), item.second);
    return box;
}

// An icon-only push button, sized by set_buddy_size() so it fits the row beside its label.
QPushButton* auto_button(const QString& icon, QWidget* parent)
{
    QPushButton* button = new QPushButton(parent);
    button->setIcon(QIcon(icon));
    set_buddy_size(button);
    return button;
}

}  // namespace

TriggerPanel::TriggerPanel(Settings* settings, LogPanel* log, AudioReader* reader, QWidget* parent)
    : QWidget(parent),
      settings(settings),
      log(log),
      reader(reader)
{
    setup_ui();
    quiet_returns(this);
    select_data(cmb_axes, settings->mode_axes);
    select_data(cmb_channel, settings->mode_channel);
    spn_shift_x->setValue(settings->mode_shift_x);
    spn_shift_y->setValue(settings->mode_shift_y);
    spn_holdoff->setValue(settings->trigger_holdoff);
    // The slider takes the box's value, already clamped to the box's range and truncated to an
    // integer; 2.75 ms puts it at 2.
    sld_holdoff->setValue(int(spn_holdoff->value()), false);
    select_data(cmb_edge_type, settings->trigger_edge_type);
    select_data(cmb_edge_channel, settings->trigger_edge_channel);
    select_data(cmb_edge_direction, settings->trigger_edge_direction);
    spn_edge_threshold->setValue(settings->trigger_edge_threshold);
    // The threshold box has already clamped the setting to ±100, and the cast truncates toward
    // zero, so -12.9 puts the scroll bar at -12.
    scb_edge_threshold->setValue(int(spn_edge_threshold->value()));
    reset();
    // Nothing is connected yet, so what reset() forced has reached no one:
    // written now, the capture starts with what the panel shows.
    commit_forced();
    // From here on every widget edit emits changed(); any setValue() above this line stayed
    // silent.
    connect_ui();
}

void TriggerPanel::setup_ui()
{
    // Runs before the groups are built, since setup_holdoff() loads its icons from :/res paths.
    init_resources();
    QGridLayout* grid = new QGridLayout(this);
    setup_mode(grid);
    setup_holdoff(grid);
    setup_edge(grid);
    // Last, so that every widget pointer it names has been set by the three groups.
    setup_tool_tips();
}

void TriggerPanel::setup_mode(QGridLayout* grid)
{
    // The groups share one three-column grid at fixed rows: MODE 0–5, hold-off 6–10, edge 11–15. A
    // widget added in one method must not reuse another group's rows.
    add_group_title(grid, 0, 3, tr("MODE"));
    cmb_axes =
        item_box({{"OFF", AXES_OFF}, {"V/T", AXES_V_T}, {"V", AXES_V}, {"X-Y", AXES_X_Y}, {"F/A", AXES_F_A}}, this);
    grid->addWidget(new QLabel(tr("Axes:"), this), 1, 0);
    grid->addWidget(cmb_axes, 1, 1, 1, 2);
    cmb_channel = new QComboBox(this);
    // Each item's data is the enum value as an int, which select_data(), selected_data() and
    // set_item_enabled() match against; the list order is only the display order.
    for (DisplayChannel ch : {CH1, CH2, CH_SPLIT, CH_OVER, CH1_PLUS_CH2, CH1_MINUS_CH2, CH1_X_CH2})
        cmb_channel->addItem(channel_name(ch), int(ch));
    grid->addWidget(new QLabel(tr("Ch:"), this), 2, 0);
    grid->addWidget(cmb_channel, 2, 1, 1, 2);
    spn_shift_x = shift_box(this);
    spn_shift_y = shift_box(this);
    grid->addWidget(new QLabel(tr("Shift"), this), 3, 0);
    grid->addWidget(new QLabel(tr("X<sub>0</sub>2:"), this), 3, 1);
    grid->addWidget(spn_shift_x, 3, 2);
    grid->addWidget(new QLabel(tr("Y<sub>0</sub>2:"), this), 4, 1);
    grid->addWidget(spn_shift_y, 4, 2);
    add_group_spacer(grid, 5, 3);
}

void TriggerPanel::setup_holdoff(QGridLayout* grid)
{
    add_group_title(grid, 6, 3, tr("TRIGGER"));
    btn_holdoff_auto_1 = auto_button(QStringLiteral(":/res/auto-2.png"), this);
    btn_holdoff_auto_2 = auto_button(QStringLiteral(":/res/auto.png"), this);
    QHBoxLayout* autos = new QHBoxLayout;
    autos->addWidget(btn_holdoff_auto_1, 2);
    autos->addWidget(btn_holdoff_auto_2, 2);
    grid->addWidget(new QLabel(tr("Holdoff"), this), 7, 0);
    grid->addWidget(new QLabel(tr("ms:"), this), 7, 1);
    grid->addLayout(autos, 7, 2, Qt::AlignRight);
    spn_holdoff = new QDoubleSpinBox(this);
    spn_holdoff->setDecimals(6);
    // 0 to 10000 ms with six decimals; the minimum shows as OFF through the special value text,
    // and commit() still writes 0.
    spn_holdoff->setRange(0, 10000);
    spn_holdoff->setSingleStep(0.001);
    spn_holdoff->setAlignment(Qt::AlignRight);
    spn_holdoff->setSpecialValueText(tr("OFF"));
    grid->addWidget(spn_holdoff, 8, 0, 1, 3);
    sld_holdoff = new Log10Slider(this);
    // The slider range matches the box's, so a value mirrored either way is never clamped.
    sld_holdoff->setRange(0, 10000);
    rst_holdoff = new ResetButton(sld_holdoff, 0);
    grid->addLayout(reset_pair(sld_holdoff, rst_holdoff), 9, 0, 1, 3);
    add_group_spacer(grid, 10, 2);
}

void TriggerPanel::setup_edge(QGridLayout* grid)
{
    cmb_edge_type =
        item_box({{"OFF", EDGE_OFF}, {"INIT", EDGE_INIT}, {"SINGLE", EDGE_SINGLE}, {"REPEAT", EDGE_REPEAT}}, this);
    grid->addWidget(new QLabel(tr("Edge:"), this), 11, 0);
    grid->addWidget(cmb_edge_type, 11, 1, 1, 2);
    // The data are the PCM channel numbers; reset() refers to CH2 by its index 1, so the two items
    // must keep this order.
    cmb_edge_channel = item_box({{"CH1", 1}, {"CH2", 2}}, this);
    grid->addWidget(cmb_edge_channel, 12, 1, 1, 2);
    cmb_edge_direction = item_box({{"RAISING", EDGE_RAISING}, {"FALLING", EDGE_FALLING}}, this);
    grid->addWidget(cmb_edge_direction, 13, 1, 1, 2);
    spn_edge_threshold = new QDoubleSpinBox(this);
    spn_edge_threshold->setDecimals(3);
    // The ±100 range matches the scroll bar's, which set_edge() relies on when it clamps both to
    // the same bounds.
    spn_edge_threshold->setRange(-100, 100);
    spn_edge_threshold->setSingleStep(0.1);
    spn_edge_threshold->setSuffix(QStringLiteral(" %"));
    spn_edge_threshold->setAlignment(Qt::AlignRight);
    grid->addWidget(spn_edge_threshold, 14, 0, 1, 3);
    // The scroll bar moves in whole steps, so a box value reaches it truncated, and a bar value
    // reaches the box as a whole number.
    scb_edge_threshold = new QScrollBar(Qt::Horizontal, this);
    scb_edge_threshold->setRange(-100, 100);
    rst_edge_threshold = new ResetButton(scb_edge_threshold, 0);
    grid->addLayout(reset_pair(scb_edge_threshold, rst_edge_threshold), 15, 0, 1, 3);
}

void TriggerPanel::connect_ui()
{
    // Every combo box asks for a restart; the index argument is ignored.
    for (QComboBox* combo : {cmb_axes, cmb_channel, cmb_edge_type, cmb_edge_channel, cmb_edge_direction})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TriggerPanel::value_changed_restart);
    // The shift boxes are no mirror widgets, so value_changed(int) only emits changed(false) for
    // them.
    for (QSpinBox* box : {spn_shift_x, spn_shift_y})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this,
                QOverload<int>::of(&TriggerPanel::value_changed));
    connect_mirror(spn_holdoff);
    connect_mirror(sld_holdoff);
    connect(btn_holdoff_auto_1, &QPushButton::clicked, this, &TriggerPanel::btn_holdoff_auto_1_clicked);
    connect(btn_holdoff_auto_2, &QPushButton::clicked, this, &TriggerPanel::btn_holdoff_auto_2_clicked);
    connect_mirror(spn_edge_threshold);
    connect_mirror(scb_edge_threshold);
}

void TriggerPanel::connect_mirror(QWidget* widget)
{
    // Chooses the overload by widget identity; a widget that is none of the four gets no
    // connection.
    if (widget == spn_holdoff || widget == spn_edge_threshold)
        connect(static_cast<QDoubleSpinBox*>(widget), QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                QOverload<double>::of(&TriggerPanel::value_changed));
    else if (widget == sld_holdoff)
        // Log10Slider's own signal carries the decade value, not the position.
        connect(sld_holdoff, &Log10Slider::valueChanged, this, QOverload<int>::of(&TriggerPanel::value_changed));
    else if (widget == scb_edge_threshold)
        connect(scb_edge_threshold, &QScrollBar::valueChanged, this, QOverload<int>::of(&TriggerPanel::value_changed));
}

void TriggerPanel::disconnect_mirror(QWidget* widget)
{
    // Cuts every connection from the widget to this panel, whatever the signal; connections to
    // other receivers stay.
    QObject::disconnect(widget, nullptr, this, nullptr);
}

void TriggerPanel::value_changed_restart(int value)
{
    Q_UNUSED(value);
    emit changed(true);
}

void TriggerPanel::value_changed(double value)
{
    if (sender() == spn_edge_threshold) {
        // Without the cut, the bar's own valueChanged would run value_changed(int) and write its
        // integer back. A box at 12.5 would become 12 and changed() would be emitted twice.
        disconnect_mirror(scb_edge_threshold);
        scb_edge_threshold->setValue(int(value));
        connect_mirror(scb_edge_threshold);
    } else if (sender() == spn_holdoff) {
        disconnect_mirror(sld_holdoff);
        sld_holdoff->setValue(int(value), false);
        connect_mirror(sld_holdoff);
    }
    // Reached once per user move, whichever of the two mirrored widgets moved.
    emit changed(false);
}

void TriggerPanel::value_changed(int value)
{
    if (sender() == scb_edge_threshold) {
        disconnect_mirror(spn_edge_threshold);
        // A bar at -37 sets the box to -37.000 %.
        spn_edge_threshold->setValue(value);
        connect_mirror(spn_edge_threshold);
    } else if (sender() == sld_holdoff) {
        disconnect_mirror(spn_holdoff);
        // Reads the slider itself rather than the signal's argument.
        spn_holdoff->setValue(sld_holdoff->value());
        connect_mirror(spn_holdoff);
    }
    emit changed(false);
}

void TriggerPanel::set_edge(qreal threshold)
{
    disconnect_mirror(spn_edge_threshold);
    disconnect_mirror(scb_edge_threshold);
    // The box clamps on its own, and the bar gets the same bounds below: 140 sets both to 100, and
    // -3.7 sets the box to -3.7 and the bar to -3.
    spn_edge_threshold->setValue(threshold);
    // A NaN from a degenerate drag would be no integer at all.
    scb_edge_threshold->setValue(std::isfinite(threshold) ? int(qBound(-100.0, threshold, 100.0)) : 0);
    connect_mirror(spn_edge_threshold);
    connect_mirror(scb_edge_threshold);
}

void TriggerPanel::btn_holdoff_auto_1_clicked()
{
    // Channel 1's stored sweep; the channel 2 button is disabled in mono by reset().
    guess_holdoff(reader->pcm1);
}

void TriggerPanel::btn_holdoff_auto_2_clicked()
{
    guess_holdoff(reader->pcm2);
}

// The period, taken as the distance from the signal's peak to its next
// return to the peak level after a dip. Raw PCM values: the same rules hold
// for signed and unsigned samples.
void TriggerPanel::guess_holdoff(const SweepBuffer& sweep)
{
    const int n = sweep.size();
    const double* v = sweep.constData();
    // One tenth of the reader's edge tolerance is the dead band of all three scans, so noise
    // smaller than it moves neither the peak, the dip nor the return.
    const double tol = reader->edge_tolerance / 10;

    // Peak starts at 0 with c at 0, and each sample more than tol above the current peak replaces
    // it. With samples 0, 5, 5.05 and tol 0.1, the peak stays at index 1.
    double peak = 0;
    int c = 0;
    for (int i = 0; i < n; ++i) {
        if (v[i] - peak > tol) {
            peak = v[i];
            c = i;
        }
    }
    // d is the first sample after the peak lying more than tol below it, and stays 0 when none
    // does.
    int d = 0;
    for (int k = c + 1; k < n; ++k) {
        if (peak - v[k] > tol) {
            d = k;
            break;
        }
    }
    int b = 0;
    // b is the first sample after the dip back within tol of the peak; b − c samples make the
    // period.
    for (int j = d + 1; j < n; ++j) {
        if (std::fabs(v[j] - peak) < tol) {
            b = j;
            break;
        }
    }
    // A WAV header may give a rate of 0, which times nothing.
    if (b <= c || settings->in_rate <= 0)
        return;
    // With c = 100, b = 580 and a 48000 Hz rate: 1000 × 480 / 48000 = 10 ms.
    const double h = 1000.0 * (b - c) / settings->in_rate;
    // Unlike set_edge(), this goes through the connected box, so the slider follows and
    // changed(false) is emitted; values above 10000 ms are clamped by the box.
    spn_holdoff->setValue(h);
    log_write(log, ERR_INFO,
              QStringLiteral("Auto <Holdoff>: %1 ms (%2 samples).")
                  .arg(QString::number(h, 'f', 6), QString::number(double(b - c), 'g', 6)));
}

void TriggerPanel::commit()
{
    // Together with commit_forced(), the only writer of Settings here; the casts rely on the combo
    // data being the enum values that setup put in.
    settings->mode_axes = static_cast<AxesMode>(selected_data(cmb_axes));
    settings->mode_channel = static_cast<DisplayChannel>(selected_data(cmb_channel));
    settings->mode_shift_x = spn_shift_x->value();
    settings->mode_shift_y = spn_shift_y->value();
    settings->trigger_holdoff = spn_holdoff->value();
    settings->trigger_edge_type = static_cast<EdgeType>(selected_data(cmb_edge_type));
    settings->trigger_edge_channel = selected_data(cmb_edge_channel);
    settings->trigger_edge_direction = selected_data(cmb_edge_direction);
    settings->trigger_edge_threshold = spn_edge_threshold->value();
}

// Before reset() each combo box either shows its setting or has no selection,
// so a selection that differs from the setting is one that reset() forced.
void TriggerPanel::commit_forced()
{
    // A combo left with no selection writes nothing. Only these three combos can be moved by
    // reset(); it never changes the edge type, direction or the spin boxes.
    if (cmb_axes->currentIndex() >= 0 && selected_data(cmb_axes) != settings->mode_axes)
        settings->mode_axes = static_cast<AxesMode>(selected_data(cmb_axes));
    if (cmb_channel->currentIndex() >= 0 && selected_data(cmb_channel) != settings->mode_channel)
        settings->mode_channel = static_cast<DisplayChannel>(selected_data(cmb_channel));
    if (cmb_edge_channel->currentIndex() >= 0 && selected_data(cmb_edge_channel) != settings->trigger_edge_channel)
        settings->trigger_edge_channel = selected_data(cmb_edge_channel);
}

// A forced selection reaches the main window like a user's choice once the
// panel is connected; each step reads the selections afresh, since the
// restart that follows may already have run a nested reset().
void TriggerPanel::reset()
{
    // Read once, as reset() never changes the edge type, so the value holds for the whole call.
    const bool edge_off = selected_data(cmb_edge_type) == EDGE_OFF;

    if (settings->in_channels == 1) {
        for (DisplayChannel ch : {CH2, CH_OVER, CH_SPLIT, CH1_PLUS_CH2, CH1_MINUS_CH2, CH1_X_CH2})
            set_item_enabled(cmb_channel, ch, false);
        set_item_enabled(cmb_channel, CH1, true);
        // Mono allows CH1 only, so it is selected whatever the setting was.
        select_data(cmb_channel, CH1);
        set_item_enabled(cmb_axes, AXES_X_Y, false);
        if (selected_data(cmb_axes) == AXES_X_Y)
            select_data(cmb_axes, AXES_V_T);
        // Index 1 is CH2 in the edge channel list.
        set_item_enabled_at(cmb_edge_channel, 1, false);
        if (cmb_edge_channel->currentIndex() == 1)
            cmb_edge_channel->setCurrentIndex(0);
        // In mono this button stays off, since the hold-off loop at the end does not touch it.
        btn_holdoff_auto_2->setEnabled(false);
    } else {
        set_item_enabled(cmb_axes, AXES_X_Y, true);
        if (selected_data(cmb_axes) == AXES_X_Y)
            select_data(cmb_channel, CH_OVER);
        // Read again after the moves above, as the branches below depend on the final axes.
        const int axes = selected_data(cmb_axes);
        const bool xy = axes == AXES_X_Y;
        set_item_enabled(cmb_channel, CH1, !xy);
        set_item_enabled(cmb_channel, CH2, !xy);
        set_item_enabled(cmb_channel, CH_OVER, true);
        set_item_enabled(cmb_channel, CH_SPLIT, !xy && axes != AXES_F_A);
        // F/A disables SPLIT, so a SPLIT selection falls back to CH1.
        if (axes == AXES_F_A && selected_data(cmb_channel) == CH_SPLIT)
            select_data(cmb_channel, CH1);
        for (DisplayChannel ch : {CH1_PLUS_CH2, CH1_MINUS_CH2, CH1_X_CH2})
            set_item_enabled(cmb_channel, ch, !xy);
        set_item_enabled_at(cmb_edge_channel, 1, true);
        // Follows the same rule as the first auto button below: usable only while the edge trigger
        // is off.
        btn_holdoff_auto_2->setEnabled(edge_off);
    }

    // Read after every forced move, so the shift boxes follow the channel that will be committed.
    const int m = selected_data(cmb_channel);
    spn_shift_x->setEnabled(m > 2);
    spn_shift_y->setEnabled(m > 2 && !(m & COMPOUND_BITS));
    // The edge widgets and the hold-off widgets are enabled oppositely, so exactly one of the two
    // trigger groups can be edited at a time.
    for (QWidget* w : std::initializer_list<QWidget*>{cmb_edge_channel, cmb_edge_direction, spn_edge_threshold,
                                                      scb_edge_threshold, rst_edge_threshold})
        w->setEnabled(!edge_off);
    for (QWidget* w : std::initializer_list<QWidget*>{spn_holdoff, sld_holdoff, btn_holdoff_auto_1})
        w->setEnabled(edge_off);
}

void TriggerPanel::setup_tool_tips()
{
    // Each entry gives a widget, its title and its rich-text tip; the reset tip escapes < and >
    // for that reason.
    set_tool_tips({
        {cmb_axes, tr("Axes Mode"),
         tr("<ul><li><b>OFF</b>: no sample is shown;</li>"
            "<li><b>V/T</b>: the voltage over time;</li>"
            "<li><b>V</b>: the time base switched off, the X coordinate fixed at the centre;</li>"
            "<li><b>X-Y</b>: channel 1 on the X axis, channel 2 on the Y axis;</li>"
            "<li><b>F/A</b>: the peak amplitude over frequency.</li></ul>"
            "<b>NB: the time range may need adjusting for a reasonable F/A diagram.</b>")},
        {cmb_channel, tr("Channel Mode"),
         tr("<ul><li><b>CH1</b>: channel 1 only;</li>"
            "<li><b>CH2</b>: channel 2 only;</li>"
            "<li><b>SPLIT</b>: channel 1 above, channel 2 below;</li>"
            "<li><b>OVER</b>: both channels over each other;</li>"
            "<li><b>CH1 + CH2</b>: the sum of the two channels;</li>"
            "<li><b>CH1 - CH2</b>: channel 2 subtracted from channel 1;</li>"
            "<li><b>CH1 x CH2</b>: the product of the two channels.</li></ul>"
            "Every mode but CH1 needs a stereo input.<br>"
            "The three compound modes combine channel 2 into channel 1 before display "
            "and leave channel 2 unchanged.")},
        {spn_shift_x, tr("Horizontal Shift"),
         tr("Horizontally displace channel 2 diagram from the actual time.<br>"
            "Value is expressed in thousands of the current time range and applied when the signals are "
            "drawn, except in a compound channel mode, where it is applied before sampling by prepending "
            "empty samples.")},
        {spn_shift_y, tr("Vertical Shift"),
         tr("Vertically displace channel 2 diagram from the actual V value.<br>"
            "Value is expressed in thousands of the current V-peak amplitude. ")},
        {btn_holdoff_auto_1, tr("Auto Holdoff 1"),
         tr("Try and guess the correct amount of time to suspend drawing for a stable display by analyzing "
            "channel 1 signal; a few try can be needed.")},
        {btn_holdoff_auto_2, tr("Auto Holdoff 2"),
         tr("Try and guess the correct amount of time to suspend drawing for a stable display by analyzing "
            "channel 2 signal; a few try can be needed.")},
        {spn_holdoff, tr("Holdoff Time"),
         tr("Set the holdoff time in milliseconds (with nanoseconds decimal precision).<br>"
            "<b>NB: trigger is disabled when edge is active.")},
        {sld_holdoff, tr("Adjust Holdoff"), tr("Adjust the Holdoff time.")},
        {rst_holdoff, tr("Reset Holdoff"), tr("Reset the Holdoff time to 0 milliseconds (&lt;OFF&gt;).")},
        {cmb_edge_type, tr("Edge Trigger Mode:"),
         tr("<ul><li><b>OFF</b>: no edge trigger;</li>"
            "<li><b>INIT</b>: wait for the level threshold before starting the display;</li>"
            "<li><b>SINGLE</b>: wait for the level threshold and stop when the sweep is complete;</li>"
            "<li><b>REPEAT</b>: wait for the level threshold before every sweep, cutting the preceding "
            "samples off.</li></ul>")},
        {cmb_edge_channel, tr("Edge Trigger Channel"), tr("Set the PCM channel to wait the level threshold for.")},
        {cmb_edge_direction, tr("Edge Trigger Direction"),
         tr("Set the Edge direction (RAISING / FALLING) of the signal at the selected level threshold.")},
        {spn_edge_threshold, tr("Edge Trigger Threshold"),
         tr("Set the Edge Trigger Level Threshold in thousands of the V-peak amplitude.")},
        {scb_edge_threshold, tr("Adjust Edge Trigger Threshold"), tr("Adjust the Edge Trigger level Threshold.")},
        {rst_edge_threshold, tr("Reset Edge Trigger Threshold"), tr("Reset the Edge Trigger Threshold to 0.")},
    });
}
