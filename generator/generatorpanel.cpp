/*
 * Specialises the shared device panel for the generators' output. It adds a virtual loopback entry
 * to the device combo, loads the out_* settings and commits them at once. In loopback, reset
 * mirrors the input's format into both the widgets and the out_* members and locks those widgets.
 * commit always runs reset before checking and storing, so in loopback the input's format is what
 * gets stored; new_audio commits and then builds the stream from those stored members.
 */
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

// Label of the loopback entry; it carries no item data, so is_loopback tests the combo index
// rather than the data.
const char* const LOOPBACK = "(LOOPBACK)";

// Points DevicePanel's shared load, store and format code at the out_* settings fields.
const DeviceMembers OUT_MEMBERS = {&Settings::out_dev,    &Settings::out_bits, &Settings::out_sign,
                                   &Settings::out_endian, &Settings::out_rate, &Settings::out_channels,
                                   &Settings::out_push};

}  // namespace

GeneratorPanel::GeneratorPanel(Settings* settings, LogPanel* log, QWidget* parent) : DevicePanel(settings, log, parent)
{
    setup_ui();
    // The loopback has no device of its own: an entry without data, always the first.
    cmb_device->addItem(QLatin1String(LOOPBACK));
    load(QAudio::AudioOutput, OUT_MEMBERS,
         QStringLiteral("Setting error: could not find output device %1; setting default."));
    // Unlike the input's, the OUT members match the widgets from the start.
    commit();
    connect_ui();
}

void GeneratorPanel::setup_ui()
{
    init_resources();
    DevicePanel::setup_ui(QIcon(QStringLiteral(":/res/play-off.png")), QStringLiteral(":/res/output.png"));
    // Alt+S is the input's: with both panels on the screen at once a shared
    // key would be ambiguous and do nothing.
    btn_power->setShortcut(QKeySequence(Qt::ALT + Qt::Key_G));

    set_tool_tips({
        tr("Start / Stop generating the signal configured via the &lt;FG1&gt; / &lt;FG2&gt; tool boxes "
           "(Shortcut: Alt+G)."),
        tr("Select Audio Onput from the list of available devices in your system.<br>"
           "The virtual &lt;(LOOPBACK)&gt; device will not produce any audio, but will send the signal "
           "directly to the display for testing."),
        tr("Push PCM samples to the ouput device at the specified <b>milliseconds</b> interval.<br>"
           "The default settings is 'OFF' ('-1''), leaving up to the device querying new data when ready.<br>"
           "A value > '0' set the timer interval in milliseconds.<br>"
           "A value = 0 set the timer as fast as possible.<br>"
           "This function should be used only in case the audio output does not seem to react readly."),
        tr("Number of bit for generated PCM samples.<br>"
           "<b>Supported sizes are 8, 16 and 32; all other sizes will not produce any reasonable output.</b>"),
        tr("The generated samples PCM type."),
        tr("The audio sample byte order (for > 8 bit samples)."),
        tr("The frequenzy (Hz) at witch audio samples ar sent to each device channel, "
           "i.e. the number of frames per second sent to the device."),
        tr("Select this option to generate 1 single channel PCM frame."),
        tr("Select this option to generate 2 separate channels PCM frame."),
    });
}

void GeneratorPanel::reset(const QAudioDeviceInfo& device)
{
    fill_formats(device, cmb_device->currentIndex() > 0);
    reset();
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
        // A channel count other than 1 or 2 leaves the radio buttons as they are, though the count
        // is still copied below.
        if (settings->in_channels == 1)
            rdb_mono->setChecked(true);
        else if (settings->in_channels == 2)
            rdb_stereo->setChecked(true);
        spn_push->setValue(settings->in_push);
        // The input's sample type goes into out_sign, the output's field for the same property.
        settings->out_bits = settings->in_bits;
        settings->out_sign = settings->in_type;
        settings->out_endian = settings->in_endian;
        settings->out_rate = settings->in_rate;
        settings->out_channels = settings->in_channels;
        settings->out_push = settings->in_push;
    }
    // This runs on every call, so leaving loopback unlocks the widgets again.
    for (QWidget* w :
         std::initializer_list<QWidget*>{cmb_bits, cmb_type, cmb_endian, cmb_rate, rdb_mono, rdb_stereo, spn_push})
        w->setEnabled(!loopback);
}

void GeneratorPanel::commit()
{
    settings->out_dev = device_name(cmb_device, cmb_device->currentIndex());
    // reset runs before store: in loopback the widgets and members have just taken the input's
    // format, so that format is the one checked and stored.
    reset();
    check_format(QStringLiteral("Output "));
    store(OUT_MEMBERS);
}

QAudioOutput* GeneratorPanel::new_audio()
{
    commit();
    QAudioFormat format;
    // On a false return no output object is created and the caller gets null.
    if (!committed_format(OUT_MEMBERS, QStringLiteral("Invalid audio output format."), &format))
        return nullptr;
    return new QAudioOutput(selected_device(), format, parent());
}
