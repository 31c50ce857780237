#include "scope/audioinpanel.h"

#include "core/audiodevices.h"
#include "core/controls.h"
#include "core/logpanel.h"
#include "core/resources.h"
#include "core/settings.h"

#include <QAudioInput>
#include <QComboBox>
#include <QIcon>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <climits>

AudioInPanel::AudioInPanel(Settings* settings, LogPanel* log, QWidget* parent)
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
    add_devices(cmb_device, QAudio::AudioInput);

    int index = find_device(cmb_device, settings->in_dev);
    if (index < 0)
        index = settle_missing_device(cmb_device, QAudio::AudioInput, &settings->in_dev, log,
                                      QStringLiteral("Setting error: could not find device %1; setting default."));
    cmb_device->setCurrentIndex(index);
    // A default device that is not listed still gives its formats.
    reset(index >= 0 ? device_at(cmb_device, index) : QAudioDeviceInfo::defaultInputDevice());

    spn_push->setValue(settings->in_push);
    select_data(cmb_bits, settings->in_bits);
    select_data(cmb_type, settings->in_type);
    select_data(cmb_endian, settings->in_endian);
    select_data(cmb_rate, settings->in_rate);
    if (settings->in_channels == 1)
        rdb_mono->setChecked(true);
    else
        rdb_stereo->setChecked(true);

    connect_ui();
}

void AudioInPanel::setup_ui()
{
    init_resources();
    QIcon power;
    power.addFile(QStringLiteral(":/res/play-off.png"), QSize(), QIcon::Normal, QIcon::Off);
    power.addFile(QStringLiteral(":/res/play-on.png"), QSize(), QIcon::Normal, QIcon::On);
    const DevicePanelWidgets w = build_device_panel(this, power, QStringLiteral(":/res/input.png"));
    btn_power = w.btn_power;
    cmb_device = w.cmb_device;
    spn_push = w.spn_push;
    cmb_bits = w.cmb_bits;
    cmb_type = w.cmb_type;
    cmb_endian = w.cmb_endian;
    cmb_rate = w.cmb_rate;
    rdb_mono = w.rdb_mono;
    rdb_stereo = w.rdb_stereo;

    const struct {
        QWidget* widget;
        const char* title;
        const char* text;
    } tips[] = {
        {btn_power, QT_TR_NOOP("Start / Stop"),
         QT_TR_NOOP("Start / Stop capturing PCM samples from the input device (Shortcut: Alt+S).")},
        {cmb_device, QT_TR_NOOP("Device"),
         QT_TR_NOOP("Select Audio Input from the list of available devices in your system.")},
        {spn_push, QT_TR_NOOP("Push Timer"),
         QT_TR_NOOP("Query the input device at the specified <b>milliseconds</b> interval for PCM samples.<br>"
                    "The default settings is 'OFF' ('-1''), leaving up to the device notify incoming data when ready.<br>"
                    "A value > '0' sets the timer interval in milliseconds.<br>"
                    "A value = 0 tells the timer to run as fast as possible.<br>"
                    "This function should be used only in case the audio input does not seem to react readly.")},
        {cmb_bits, QT_TR_NOOP("Sample Size"),
         QT_TR_NOOP("Number of bit for each PCM sample.<br>"
                    "<b>Supported sizes are 8, 16 and 32; all other sizes will not produce any reasonable output.</b><br>"
                    "Bottom items in square bracket are not apparently supported by the current selected device.")},
        {cmb_type, QT_TR_NOOP("Sample Type"),
         QT_TR_NOOP("The audio samples PCM type.<br>"
                    "Bottom items in square bracket are not apparently supported by the current selected device.")},
        {cmb_endian, QT_TR_NOOP("Sample Endianness"),
         QT_TR_NOOP("The audio sample byte order (for > 8 bit samples).<br>"
                    "Bottom items in square bracket are not apparently supported by the current selected device.")},
        {cmb_rate, QT_TR_NOOP("Sampling Rate"),
         QT_TR_NOOP("The frequenzy (Hz) at witch audio samples ar captured from each channel, "
                    "i.e. the number of frames per second.<br>"
                    "Bottom items in square bracket are not apparently supported by the current selected device.")},
        {rdb_mono, QT_TR_NOOP("Mono"),
         QT_TR_NOOP("Select this option to set sampling for 1 single channel (1 sample PCM frame).")},
        {rdb_stereo, QT_TR_NOOP("Stereo"),
         QT_TR_NOOP("Select this option to set sampling on 2 distinct channels "
                    "(2 PCM samples per frame, if supported by your sound card).")},
    };
    for (const auto& tip : tips)
        set_tool_tip(tip.widget, tr(tip.title), tr(tip.text));
}

void AudioInPanel::connect_ui()
{
    connect_device_panel(widgets(), this, &AudioInPanel::cmb_device_currentIndexChanged,
                         QOverload<int>::of(&AudioInPanel::value_changed),
                         QOverload<bool>::of(&AudioInPanel::value_changed));
}

void AudioInPanel::disconnect_ui()
{
    disconnect_device_panel(widgets(), this);
}

DevicePanelWidgets AudioInPanel::widgets() const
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

void AudioInPanel::reset(const QAudioDeviceInfo& device)
{
    fill_formats(widgets(), device_formats(device), true);
}

void AudioInPanel::cmb_device_currentIndexChanged(int index)
{
    disconnect_ui();
    reset(device_at(cmb_device, index));
    emit changed();
    connect_ui();
}

void AudioInPanel::value_changed(int index)
{
    if (sender() == cmb_bits) {
        disconnect_ui();
        couple_sample_size(widgets(), cmb_bits->itemData(index).toInt());
        connect_ui();
    }
    emit changed();
}

void AudioInPanel::value_changed(bool checked)
{
    // The button switched on reports; its sibling switched off does not.
    if (checked)
        emit changed();
}

void AudioInPanel::reset()
{
    const bool enabled = settings->wav_mode != WAV_MODE_PLAY;
    for (QWidget* w : std::initializer_list<QWidget*>{btn_power, cmb_device, cmb_bits, cmb_type, cmb_endian, cmb_rate,
                                                      rdb_mono, rdb_stereo})
        w->setEnabled(enabled);
}

void AudioInPanel::commit()
{
    settings->in_dev = device_name(cmb_device, cmb_device->currentIndex());

    if (check_format(widgets(), log, QString())) {
        // Set by hand, with the coupling: commit() runs inside the main
        // window's apply and start, which a change report would re-enter.
        disconnect_ui();
        reset_sample_size(widgets());
        connect_ui();
    }

    settings->in_push = spn_push->value();
    settings->in_bits = selected_data(cmb_bits);
    settings->in_type = selected_data(cmb_type);
    settings->in_endian = selected_data(cmb_endian);
    settings->in_rate = selected_data(cmb_rate);
    settings->in_channels = rdb_mono->isChecked() ? 1 : 2;
}

QAudioInput* AudioInPanel::new_audio()
{
    commit();
    const QAudioDeviceInfo device = device_at(cmb_device, cmb_device->currentIndex());
    const QAudioFormat format = pcm_format(settings->in_bits, settings->in_type, settings->in_endian, settings->in_rate,
                                           settings->in_channels);
    if (!pcm_format_usable(format)) {
        log->write(ERR_CRITICAL, QStringLiteral("Invalid audio input format."), false);
        return nullptr;
    }
    QAudioInput* audio = new QAudioInput(device, format, parent());
    // Blocks of 20 ms instead of the sound server's 50: the screen follows
    // the input at 50 refreshes a second. The feeding mode stays the user's.
    const qint64 frame = qint64(settings->in_channels) * (settings->in_bits / 8);
    const qint64 block = qint64(settings->in_rate) * input_block_ms / 1000 * frame;
    if (block > 0 && block <= INT_MAX)
        audio->setBufferSize(int(block));
    return audio;
}
