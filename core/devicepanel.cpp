/*
 * DevicePanel is one row of audio device controls: a checkable power button, the device combo, a
 * push interval spin box, four format combos and mono/stereo buttons, with a picture at the side.
 * The widgets are null until setup_ui builds them. load then fills them from the Settings members
 * that a DeviceMembers names, store writes them back, and committed_format builds the stream
 * format from what store wrote. Each change of an input connected in connect_ui ends in one
 * changed() signal. Programmatic changes run between disconnect_ui and connect_ui, so they neither
 * re-enter the slots nor report.
 */
#include "core/devicepanel.h"

#include "core/audiodevices.h"
#include "core/controls.h"
#include "core/logpanel.h"
#include "core/settings.h"

#include <QAudioDeviceInfo>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

// Widget pointers stay null until setup_ui builds them.
DevicePanel::DevicePanel(Settings* settings, LogPanel* log, QWidget* parent)
    : QWidget(parent),
      btn_power(nullptr),
      settings(settings),
      log(log),
      cmb_device(nullptr),
      spn_push(nullptr),
      cmb_bits(nullptr),
      cmb_type(nullptr),
      cmb_endian(nullptr),
      cmb_rate(nullptr),
      rdb_mono(nullptr),
      rdb_stereo(nullptr)
{
}

void DevicePanel::setup_ui(const QIcon& power_icon, const QString& picture)
{
    build_widgets(power_icon);
    lay_out(picture);
    // This runs after build_widgets so that the push box is among the boxes covered. The next line
    // turns its tracking off, and the filter then leaves that box to the toolkit.
    quiet_returns(this);
    // A new push interval restarts the device: it is applied once, when the
    // number has been typed in whole.
    spn_push->setKeyboardTracking(false);
}

void DevicePanel::build_widgets(const QIcon& power_icon)
{
    btn_power = new QPushButton(this);
    btn_power->setObjectName(QStringLiteral("btn_power"));
    btn_power->setCheckable(true);
    btn_power->setIcon(power_icon);
    btn_power->setShortcut(QKeySequence(Qt::ALT + Qt::Key_S));
    btn_power->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);

    cmb_device = new QComboBox(this);
    cmb_device->setObjectName(QStringLiteral("cmb_device"));
    // Long device names must not widen the dock.
    cmb_device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    spn_push = new QSpinBox(this);
    spn_push->setObjectName(QStringLiteral("spn_push"));
    // -1 is the minimum and shows the special text "OFF"; values from 0 to 1000 are shown as
    // numbers.
    spn_push->setRange(-1, 1000);
    spn_push->setAlignment(Qt::AlignRight);
    spn_push->setSpecialValueText(tr("OFF"));

    // Pointers to the members let a single loop create and store all four combos.
    QComboBox** combos[] = {&cmb_bits, &cmb_type, &cmb_endian, &cmb_rate};
    const char* const names[] = {"cmb_bits", "cmb_type", "cmb_endian", "cmb_rate"};
    for (int i = 0; i < 4; ++i) {
        *combos[i] = new QComboBox(this);
        (*combos[i])->setObjectName(QLatin1String(names[i]));
        // Refilled with every device change: the width follows the entries,
        // bracketed ones included, not those of the first device shown.
        (*combos[i])->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }

    rdb_mono = new QRadioButton(tr("MONO"), this);
    rdb_mono->setObjectName(QStringLiteral("rdb_mono"));
    rdb_stereo = new QRadioButton(tr("STEREO"), this);
    rdb_stereo->setObjectName(QStringLiteral("rdb_stereo"));
}

void DevicePanel::lay_out(const QString& picture)
{
    QGridLayout* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Dev:"), this), 0, 0);
    // In row 0, the label is in column 0, the device spans columns 1 to 7, and the push label and
    // box sit in columns 8 and 9. In row 1, each format label and combo pair fills columns 0 to 7,
    // followed by the two radio buttons in 8 and 9.
    grid->addWidget(cmb_device, 0, 1, 1, 7);
    grid->addWidget(new QLabel(tr("     Push T:"), this), 0, 8);
    grid->addWidget(spn_push, 0, 9);
    const char* const labels[] = {QT_TR_NOOP("Bits:"), QT_TR_NOOP("Type:"), QT_TR_NOOP("Endian:"), QT_TR_NOOP("Rate:")};
    QComboBox* const combos[] = {cmb_bits, cmb_type, cmb_endian, cmb_rate};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(tr(labels[i]), this), 1, 2 * i);
        grid->addWidget(combos[i], 1, 2 * i + 1);
    }
    grid->addWidget(rdb_mono, 1, 8);
    grid->addWidget(rdb_stereo, 1, 9);

    // A new child widget is 30 pixels high; the picture is a square of two.
    QLabel* image = new QLabel(this);
    // With the 30-pixel height, side is 60, and the picture is scaled to 60 by 60.
    const int side = 2 * image->height();
    image->setFixedSize(side, side);
    image->setScaledContents(true);
    image->setPixmap(QPixmap(picture));

    // Installing the row on the panel also gives the grid its parent, and the stretches centre
    // each part by sharing the spare width.
    QHBoxLayout* row = new QHBoxLayout(this);
    row->addStretch();
    row->addWidget(btn_power);
    row->addStretch();
    row->addLayout(grid);
    row->addStretch();
    row->addWidget(image);
    row->addStretch();
}

void DevicePanel::set_tool_tips(const QStringList& texts)
{
    QWidget* const widgets[] = {btn_power,  cmb_device, spn_push, cmb_bits,  cmb_type,
                                cmb_endian, cmb_rate,   rdb_mono, rdb_stereo};
    const char* const titles[] = {
        QT_TR_NOOP("Start / Stop"),  QT_TR_NOOP("Device"),      QT_TR_NOOP("Push Timer"),
        QT_TR_NOOP("Sample Size"),   QT_TR_NOOP("Sample Type"), QT_TR_NOOP("Sample Endianness"),
        QT_TR_NOOP("Sampling Rate"), QT_TR_NOOP("Mono"),        QT_TR_NOOP("Stereo")};
    const QString bracketed =
        tr("<br>Bottom items in square bracket are not apparently supported by the current selected device.");
    // texts must hold nine entries in the order of widgets. Entries 3 to 6, the format combos, get
    // the note on bracketed entries appended.
    Q_ASSERT(texts.size() == 9);
    for (int i = 0; i < 9; ++i) {
        const bool format = i >= 3 && i <= 6;  // the four format combos
        set_tool_tip(widgets[i], tr(titles[i]), format ? texts.at(i) + bracketed : texts.at(i));
    }
}

void DevicePanel::connect_ui()
{
    // Each call adds connections, so a second call without a disconnect_ui in between doubles
    // every changed() report.
    connect(cmb_device, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DevicePanel::cmb_device_currentIndexChanged);
    connect(spn_push, QOverload<int>::of(&QSpinBox::valueChanged), this,
            QOverload<int>::of(&DevicePanel::value_changed));
    for (QComboBox* combo : {cmb_bits, cmb_type, cmb_endian, cmb_rate})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                QOverload<int>::of(&DevicePanel::value_changed));
    for (QRadioButton* button : {rdb_mono, rdb_stereo})
        connect(button, &QRadioButton::toggled, this, QOverload<bool>::of(&DevicePanel::value_changed));
}

void DevicePanel::disconnect_ui()
{
    // This removes every connection from these inputs to the panel, including any made outside
    // connect_ui; the power button stays connected.
    for (const QObject* input : std::initializer_list<const QObject*>{cmb_device, spn_push, cmb_bits, cmb_type,
                                                                      cmb_endian, cmb_rate, rdb_mono, rdb_stereo})
        disconnect(input, nullptr, this, nullptr);
}

namespace {

QAudioDeviceInfo default_device(QAudio::Mode mode)
{
    return mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice()
                                      : QAudioDeviceInfo::defaultOutputDevice();
}

}  // namespace

void DevicePanel::load(QAudio::Mode mode, const DeviceMembers& m, const QString& missing)
{
    add_devices(cmb_device, mode);
    // settings->*m.dev is the stored device name, reached through a member pointer;
    // settle_missing_device may rewrite it to the default's name.
    int index = find_device(cmb_device, settings->*m.dev);
    if (index < 0)
        index = settle_missing_device(cmb_device, mode, &(settings->*m.dev), log, missing);
    // An index of -1 leaves no device selected.
    cmb_device->setCurrentIndex(index);
    // A default device that is not listed still gives its formats.
    reset(index >= 0 ? device_at(cmb_device, index) : default_device(mode));

    // The stored values are selected only after reset, so a stored value the refilled combo does
    // not hold leaves that combo without a selection.
    spn_push->setValue(settings->*m.push);
    select_data(cmb_bits, settings->*m.bits);
    select_data(cmb_type, settings->*m.type);
    select_data(cmb_endian, settings->*m.endian);
    select_data(cmb_rate, settings->*m.rate);
    // Any channel count other than 1 is shown as stereo.
    if (settings->*m.channels == 1)
        rdb_mono->setChecked(true);
    else
        rdb_stereo->setChecked(true);
}

void DevicePanel::fill_formats(const QAudioDeviceInfo& device, bool select_preferred)
{
    ::fill_formats(cmb_bits, cmb_type, cmb_endian, cmb_rate, device_formats(device), select_preferred);
}

void DevicePanel::check_format(const QString& prefix)
{
    // This reads the combos, not the settings, so it checks what is shown. Example: 12 selected
    // bits are replaced by 16 with SIGNED and LITTLE.
    if (!format_refused(selected_data(cmb_bits), selected_data(cmb_rate), log, prefix))
        return;
    // Set by hand, with the coupling: commit() runs inside the main window's
    // apply and start, which a change report would re-enter.
    disconnect_ui();
    select_data(cmb_bits, 16);
    couple_sample_size(cmb_type, cmb_endian, 16);
    connect_ui();
}

void DevicePanel::store(const DeviceMembers& m)
{
    // Each value goes straight into the Settings member the DeviceMembers names; a combo without a
    // selection stores 0.
    settings->*m.push = spn_push->value();
    settings->*m.bits = selected_data(cmb_bits);
    settings->*m.type = selected_data(cmb_type);
    settings->*m.endian = selected_data(cmb_endian);
    settings->*m.rate = selected_data(cmb_rate);
    // Only 1 or 2 channels are ever stored.
    settings->*m.channels = rdb_mono->isChecked() ? 1 : 2;
}

bool DevicePanel::committed_format(const DeviceMembers& m, const QString& invalid, QAudioFormat* format) const
{
    *format =
        pcm_format(settings->*m.bits, settings->*m.type, settings->*m.endian, settings->*m.rate, settings->*m.channels);
    if (pcm_format_usable(*format))
        return true;
    // log is used here without a check as well.
    log->write(ERR_CRITICAL, invalid, false);
    return false;
}

QAudioDeviceInfo DevicePanel::selected_device() const
{
    // The result is a null device when nothing is selected or when the selected entry belongs to
    // an absent device.
    return device_at(cmb_device, cmb_device->currentIndex());
}

void DevicePanel::cmb_device_currentIndexChanged(int index)
{
    // Whatever reset changes in the other inputs goes unreported, and the panel reports the device
    // change once.
    disconnect_ui();
    reset(device_at(cmb_device, index));
    emit changed();
    connect_ui();
}

void DevicePanel::value_changed(int index)
{
    // Only the bits combo drives the coupling; changes to type, endian, rate and push just report.
    if (sender() == cmb_bits) {
        disconnect_ui();
        // index is the new bits entry. At -1 the data is invalid and converts to 0, which takes
        // the non-8 branch, SIGNED and LITTLE.
        couple_sample_size(cmb_type, cmb_endian, cmb_bits->itemData(index).toInt());
        connect_ui();
    }
    // One report covers both the bits change and its coupling.
    emit changed();
}

void DevicePanel::value_changed(bool checked)
{
    // The button switched on reports; its sibling switched off does not.
    if (checked)
        emit changed();
}
