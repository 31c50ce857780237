/*
 * Builds the default of every setting, which load() may then replace. The audio input and output
 * formats come from the default devices through preferred_format, so the size, rate and channel
 * count are at least 1. The font takes the pixel size of the log panel's font, or of the
 * application's font when there is no panel. Scope, trigger, generator and UART values start from
 * fixed values, and the run state starts with everything stopped. display_v_splits and x_in work
 * out their answers from the mode and run-state members alone.
 */
#include "core/settings.h"

#include "core/conversions.h"
#include "core/logpanel.h"

#include <QApplication>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QBrush>
#include <QFontInfo>

namespace {

// One pixel wide with square caps and bevel joins, the same shape parse_pen builds, so a default
// pen and a loaded one differ only in color, width and style.
QPen make_pen(const QColor& color, Qt::PenStyle style)
{
    return QPen(QBrush(color, Qt::SolidPattern), 1, style, Qt::SquareCap, Qt::BevelJoin);
}

}  // namespace

namespace {

// The device's preferred format, or, without a device (no sound server) or
// with a format of no size, rate or channels, 16-bit signed little-endian stereo at
// 48000 Hz: the record never holds a channel count, size or rate below 1.
QAudioFormat preferred_format(const QAudioDeviceInfo& device)
{
    // A null device gives a default QAudioFormat, whose size, rate and channel count are not
    // positive, so it always takes the fallback below.
    const QAudioFormat preferred = device.isNull() ? QAudioFormat() : device.preferredFormat();
    if (preferred.sampleSize() > 0 && preferred.sampleRate() > 0 && preferred.channelCount() > 0)
        return preferred;
    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleRate(48000);
    format.setChannelCount(2);
    return format;
}

}  // namespace

Settings::Settings(LogPanel* log)
{
    file_name = app_data(QStringLiteral("cfg"));

    font.setFamily(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    font.setPixelSize(QFontInfo(log ? log->font() : QApplication::font()).pixelSize());
    // 75 is QFont::Bold on this Qt weight scale.
    font.setWeight(75);

    const QAudioDeviceInfo in_info = QAudioDeviceInfo::defaultInputDevice();
    const QAudioFormat in_format = preferred_format(in_info);
    in_dev = in_info.deviceName();
    in_bits = in_format.sampleSize();
    in_type = in_format.sampleType();
    in_endian = in_format.byteOrder();
    in_rate = in_format.sampleRate();
    in_channels = in_format.channelCount();
    in_push = -1;

    timebase_dt = 100;
    display_t_divs = 10;
    timebase_ratio = 1;
    voltage_v_pk = 100;
    display_v_divs = 10;
    timebase_zoom_x = 1;
    voltage_zoom_y = 1;
    timebase_offset_x = 0;
    voltage_offset_y = 0;

    mode_axes = AXES_V_T;
    // A stereo input starts split, which display_v_splits turns into two stacked plots; any other
    // channel count shows channel 1 alone.
    mode_channel = in_format.channelCount() == 2 ? CH_SPLIT : CH1;
    mode_shift_x = 0;
    mode_shift_y = 0;
    samples_stroke = 1;

    display_grid = make_pen(QColor(150, 255, 150, 80), Qt::DashLine);
    samples_ch1 = make_pen(QColor(150, 150, 255, 255), Qt::SolidLine);
    samples_ch2 = make_pen(QColor(255, 150, 150, 255), Qt::SolidLine);
    display_back = QColor(0, 0, 0);
    text_info = QColor(211, 211, 211);
    text_notice = QColor(0, 187, 0);
    text_warning = QColor(255, 255, 0);
    text_critical = QColor(255, 0, 0);

    trigger_holdoff = 0;
    trigger_edge_type = EDGE_OFF;
    trigger_edge_channel = 1;
    trigger_edge_direction = EDGE_RAISING;
    trigger_edge_threshold = 0;

    const QAudioDeviceInfo out_info = QAudioDeviceInfo::defaultOutputDevice();
    const QAudioFormat out_format = preferred_format(out_info);
    out_dev = out_info.deviceName();
    out_bits = out_format.sampleSize();
    out_sign = out_format.sampleType();
    out_endian = out_format.byteOrder();
    out_rate = out_format.sampleRate();
    out_channels = out_format.channelCount();
    out_push = -1;

    fg1.init(1);
    fg2.init(2);

    uart_bits = 7;
    uart_parity = 0;
    uart_stop = 1;
    uart_bps = 9600;
    uart_rx_ch = 1;
    uart_tx_ch = 1;
    uart_view_state = 0;
    uart_view_codec = QStringLiteral("UTF-8");
    uart_view_tx_hex = 0;
    uart_view_rx_hex = 0;
    uart_view_rx_wrap = 0;
    uart_view_rx_scroll = 0;

    // All run state starts off, so x_in() returns false until in_power or wav_mode is changed.
    in_power = 0;
    wav_mode = WAV_MODE_OFF;
    out_mode = OUT_MODE_OFF;
    uart_rx_active = 0;

    this->log = log;
}

Settings::~Settings() = default;

int Settings::display_v_splits() const
{
    return mode_channel == CH_SPLIT ? 2 : 1;
}

bool Settings::x_in() const
{
    // For example, with in_power at 0 but wav_mode at WAV_MODE_PLAY, the input still counts as
    // live.
    return in_power != 0 || wav_mode == WAV_MODE_PLAY;
}
