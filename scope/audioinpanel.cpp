/*
 * Specialises the shared device panel for audio capture. It loads the in_* settings into the
 * widgets, copies them back on commit, and creates a QAudioInput whose buffer is sized to blocks
 * of input_block_ms. While a WAV file plays, reset disables the power button, the device and the
 * format widgets.
 */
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

namespace {

// Points DevicePanel's shared load, store and format code at the in_* settings fields.
const DeviceMembers IN_MEMBERS = {&Settings::in_dev,  &Settings::in_bits,     &Settings::in_type, &Settings::in_endian,
                                  &Settings::in_rate, &Settings::in_channels, &Settings::in_push};

}  // namespace

AudioInPanel::AudioInPanel(Settings* settings, LogPanel* log, QWidget* parent) : DevicePanel(settings, log, parent)
{
    setup_ui();
    load(QAudio::AudioInput, IN_MEMBERS, QStringLiteral("Setting error: could not find device %1; setting default."));
    connect_ui();
}

void AudioInPanel::setup_ui()
{
    init_resources();
    QIcon power;
    // The power button has two states: play-on shows while it is checked and play-off otherwise.
    power.addFile(QStringLiteral(":/res/play-off.png"), QSize(), QIcon::Normal, QIcon::Off);
    power.addFile(QStringLiteral(":/res/play-on.png"), QSize(), QIcon::Normal, QIcon::On);
    DevicePanel::setup_ui(power, QStringLiteral(":/res/input.png"));

    set_tool_tips({
        tr("Start / Stop capturing PCM samples from the input device (Shortcut: Alt+S)."),
        tr("Select Audio Input from the list of available devices in your system."),
        tr("Query the input device at the specified <b>milliseconds</b> interval for PCM samples.<br>"
           "The default settings is 'OFF' ('-1''), leaving up to the device notify incoming data when ready.<br>"
           "A value > '0' sets the timer interval in milliseconds.<br>"
           "A value = 0 tells the timer to run as fast as possible.<br>"
           "This function should be used only in case the audio input does not seem to react readly."),
        tr("Number of bit for each PCM sample.<br>"
           "<b>Supported sizes are 8, 16 and 32; all other sizes will not produce any reasonable output.</b>"),
        tr("The audio samples PCM type."),
        tr("The audio sample byte order (for > 8 bit samples)."),
        tr("The frequenzy (Hz) at witch audio samples ar captured from each channel, "
           "i.e. the number of frames per second."),
        tr("Select this option to set sampling for 1 single channel (1 sample PCM frame)."),
        tr("Select this option to set sampling on 2 distinct channels "
           "(2 PCM samples per frame, if supported by your sound card)."),
    });
}

void AudioInPanel::reset(const QAudioDeviceInfo& device)
{
    fill_formats(device, true);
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
    check_format(QString());
    store(IN_MEMBERS);
}

QAudioInput* AudioInPanel::new_audio()
{
    // The settings are committed first so the format is built from the widgets as they stand now.
    commit();
    QAudioFormat format;
    if (!committed_format(IN_MEMBERS, QStringLiteral("Invalid audio input format."), &format))
        return nullptr;
    QAudioInput* audio = new QAudioInput(selected_device(), format, parent());
    // Blocks of 25 ms instead of the sound server's 50: the screen follows
    // the input at 40 refreshes a second, smooth to the eye; each refresh
    // more costs the processor as much again. The feeding mode stays the
    // user's.
    const qint64 frame = qint64(settings->in_channels) * (settings->in_bits / 8);
    // Dividing by 1000 before multiplying by the frame size drops a partial frame. At 44100 Hz
    // stereo 16-bit, 44100 * 25 / 1000 = 1102 frames, times 4 bytes gives 4408 bytes, a whole
    // number of frames.
    const qint64 block = qint64(settings->in_rate) * input_block_ms / 1000 * frame;
    // A zero block, from no channels or sub-byte samples, keeps the default buffer size; the upper
    // bound guards the conversion to int.
    if (block > 0 && block <= INT_MAX)
        audio->setBufferSize(int(block));
    return audio;
}
