#include "generator/generatorpanel.h"

#include "core/audiodevices.h"
#include "core/controls.h"
#include "core/logpanel.h"
#include "core/resources.h"
#include "core/settings.h"

#include <QAudioOutput>
#include <QComboBox>
#include <QIcon>
#include <QKeySequence>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

const char* const LOOPBACK = "(LOOPBACK)";

} // namespace

GeneratorPanel::GeneratorPanel(Settings* settings, LogPanel* log, QWidget* parent)
    : QWidget(parent)
    , btn_power(nullptr)
    , settings(settings)
    , log(log)
{
    setup_ui();
    quiet_returns(this);
    // A new push interval restarts the device: it is applied once, when the
    // number has been typed in whole.
    spn_push->setKeyboardTracking(false);
    // The loopback has no device of its own: an entry without data, always the first.
    cmb_device->addItem(QLatin1String(LOOPBACK));
    add_devices(cmb_device, QAudio::AudioOutput);

    int index = find_device(cmb_device, settings->out_dev);
    if (index < 0)
        index = settle_missing_device(cmb_device, QAudio::AudioOutput, &settings->out_dev, log,
                                      QStringLiteral("Setting error: could not find output device %1; setting default."));
    cmb_device->setCurrentIndex(index);
    // A default device that is not listed still gives its formats.
    reset(index >= 0 ? device_at(cmb_device, index) : QAudioDeviceInfo::defaultOutputDevice());

    spn_push->setValue(settings->out_push);
    select_data(cmb_bits, settings->out_bits);
    select_data(cmb_type, settings->out_sign);
    select_data(cmb_endian, settings->out_endian);
    select_data(cmb_rate, settings->out_rate);
    if (settings->out_channels == 1)
        rdb_mono->setChecked(true);
    else
        rdb_stereo->setChecked(true);

    // Unlike the input's, the OUT members match the widgets from the start.
    commit();
    connect_ui();
}

void GeneratorPanel::setup_ui()
{
    init_resources();
    const DevicePanelWidgets w = build_device_panel(this, QIcon(QStringLiteral(":/res/play-off.png")),
                                                    QStringLiteral(":/res/output.png"));
    btn_power = w.btn_power;
    cmb_device = w.cmb_device;
    spn_push = w.spn_push;
    cmb_bits = w.cmb_bits;
    cmb_type = w.cmb_type;
    cmb_endian = w.cmb_endian;
    cmb_rate = w.cmb_rate;
    rdb_mono = w.rdb_mono;
    rdb_stereo = w.rdb_stereo;
    // Alt+S is the input's: with both panels on the screen at once a shared
    // key would be ambiguous and do nothing.
    btn_power->setShortcut(QKeySequence(Qt::ALT + Qt::Key_G));

    const struct {
        QWidget* widget;
        const char* title;
        const char* text;
    } tips[] = {
        {btn_power, QT_TR_NOOP("Start / Stop"),
         QT_TR_NOOP("Start / Stop generating the signal configured via the &lt;FG1&gt; / &lt;FG2&gt; tool boxes "
                    "(Shortcut: Alt+G).")},
        {cmb_device, QT_TR_NOOP("Device"),
         QT_TR_NOOP("Select Audio Onput from the list of available devices in your system.<br>"
                    "The virtual &lt;(LOOPBACK)&gt; device will not produce any audio, but will send the signal "
                    "directly to the display for testing.")},
        {spn_push, QT_TR_NOOP("Push Timer"),
         QT_TR_NOOP("Push PCM samples to the ouput device at the specified <b>milliseconds</b> interval.<br>"
                    "The default settings is 'OFF' ('-1''), leaving up to the device querying new data when ready.<br>"
                    "A value > '0' set the timer interval in milliseconds.<br>"
                    "A value = 0 set the timer as fast as possible.<br>"
                    "This function should be used only in case the audio output does not seem to react readly.")},
        {cmb_bits, QT_TR_NOOP("Sample Size"),
         QT_TR_NOOP("Number of bit for generated PCM samples.<br>"
                    "<b>Supported sizes are 8, 16 and 32; all other sizes will not produce any reasonable output.</b><br>"
                    "Bottom items in square bracket are not apparently supported by the current selected device.")},
        {cmb_type, QT_TR_NOOP("Sample Type"),
         QT_TR_NOOP("The generated samples PCM type.<br>"
                    "Bottom items in square bracket are not apparently supported by the current selected device.")},
        {cmb_endian, QT_TR_NOOP("Sample Endianness"),
         QT_TR_NOOP("The audio sample byte order (for > 8 bit samples).<br>"
                    "Bottom items in square bracket are not apparently supported by the current selected device.")},
        {cmb_rate, QT_TR_NOOP("Sampling Rate"),
         QT_TR_NOOP("The frequenzy (Hz) at witch audio samples ar sent to each device channel, "
                    "i.e. the number of frames per second sent to the device.<br>"
                    "Bottom items in square bracket are not apparently supported by the current selected device.")},
        {rdb_mono, QT_TR_NOOP("Mono"), QT_TR_NOOP("Select this option to generate 1 single channel PCM frame.")},
        {rdb_stereo, QT_TR_NOOP("Stereo"), QT_TR_NOOP("Select this option to generate 2 separate channels PCM frame.")},
    };
    for (const auto& tip : tips)
        set_tool_tip(tip.widget, tr(tip.title), tr(tip.text));
}

void GeneratorPanel::connect_ui()
{
    connect_device_panel(widgets(), this, &GeneratorPanel::cmb_device_currentIndexChanged,
                         QOverload<int>::of(&GeneratorPanel::value_changed),
                         QOverload<bool>::of(&GeneratorPanel::value_changed));
}

void GeneratorPanel::disconnect_ui()
{
    disconnect_device_panel(widgets(), this);
}

DevicePanelWidgets GeneratorPanel::widgets() const
{
    DevicePanelWidgets w;
    w.btn_power = btn_power;
    w.cmb_device = cmb_device;
    w.spn_push = spn_push;
    w.cmb_bits = cmb_bits;
    w.cmb_type = cmb_type;
    w.cmb_endian = cmb_endian;
    w.cmb_rate = cmb_rate;
    w.rdb_mono = rdb_mono;
    w.rdb_stereo = rdb_stereo;
    return w;
}

void GeneratorPanel::reset(const QAudioDeviceInfo& device)
{
    fill_formats(widgets(), device_formats(device), cmb_device->currentIndex() > 0);
    reset();
}

void GeneratorPanel::cmb_device_currentIndexChanged(int index)
{
    disconnect_ui();
    reset(device_at(cmb_device, index));
    emit changed();
    connect_ui();
}

void GeneratorPanel::value_changed(int index)
{
    if (sender() == cmb_bits) {
        disconnect_ui();
        couple_sample_size(widgets(), cmb_bits->itemData(index).toInt());
        connect_ui();
    }
    emit changed();
}

void GeneratorPanel::value_changed(bool checked)
{
    // The button switched on reports; its sibling switched off does not.
    if (checked)
        emit changed();
}

bool GeneratorPanel::is_loopback() const
{
    return cmb_device->currentIndex() == 0;
}

void GeneratorPanel::reset()
{
    const bool loopback = is_loopback();
    if (loopback) {
        // With the connections in place: what actually changes is reported.
        select_data(cmb_bits, settings->in_bits);
        select_data(cmb_type, settings->in_type);
        select_data(cmb_endian, settings->in_endian);
        select_data(cmb_rate, settings->in_rate);
        if (settings->in_channels == 1)
            rdb_mono->setChecked(true);
        else if (settings->in_channels == 2)
            rdb_stereo->setChecked(true);
        spn_push->setValue(settings->in_push);
        settings->out_bits = settings->in_bits;
        settings->out_sign = settings->in_type;
        settings->out_endian = settings->in_endian;
        settings->out_rate = settings->in_rate;
        settings->out_channels = settings->in_channels;
        settings->out_push = settings->in_push;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{cmb_bits, cmb_type, cmb_endian, cmb_rate, rdb_mono, rdb_stereo,
                                                      spn_push})
        w->setEnabled(!loopback);
}

void GeneratorPanel::commit()
{
    settings->out_dev = device_name(cmb_device, cmb_device->currentIndex());
    reset();
    if (check_format(widgets(), log, QStringLiteral("Output "))) {
        // Set by hand, with the coupling: commit() runs inside the main
        // window's apply and start, which a change report would re-enter.
        disconnect_ui();
        reset_sample_size(widgets());
        connect_ui();
    }

    settings->out_push = spn_push->value();
    settings->out_bits = selected_data(cmb_bits);
    settings->out_sign = selected_data(cmb_type);
    settings->out_endian = selected_data(cmb_endian);
    settings->out_rate = selected_data(cmb_rate);
    settings->out_channels = rdb_mono->isChecked() ? 1 : 2;
}

QAudioOutput* GeneratorPanel::new_audio()
{
    commit();
    const QAudioDeviceInfo device = device_at(cmb_device, cmb_device->currentIndex());
    const QAudioFormat format = pcm_format(settings->out_bits, settings->out_sign, settings->out_endian,
                                           settings->out_rate, settings->out_channels);
    if (!pcm_format_usable(format)) {
        log->write(ERR_CRITICAL, QStringLiteral("Invalid audio output format."), false);
        return nullptr;
    }
    return new QAudioOutput(device, format, parent());
}
