#ifndef KARVELITH_CORE_SETTINGS_H
#define KARVELITH_CORE_SETTINGS_H

#include "core/enums.h"
#include "core/generatorfunction.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

class LogPanel;

// The one record of everything the user can set, plus the run state.
// Every part reads and writes its members in place.
class Settings
{
public:
    explicit Settings(LogPanel* log);
    ~Settings();

    // Number of stacked plots on the screen: 2 in SPLIT mode, else 1.
    int display_v_splits() const;
    // Whether an input is live: the audio input, or a WAV file playing.
    bool x_in() const;

    bool load();
    bool save();
    bool save(const QString& path);

    QString parse_line(const QByteArray& line, QByteArray* value);
    double parse_num(const QString& key, const QByteArray& value, double min, double max, double def);
    QColor parse_color(const QString& key, const QByteArray& value, bool rgba, const QColor& def);
    QPen parse_pen(const QString& key, const QByteArray& value, const QPen& def);
    QString pen_to_str(const QPen& pen);

    QString file_name;  // default settings file; not saved
    QFont font;         // screen and text-view font; not saved

    QString in_dev;
    int in_bits;
    int in_type;    // QAudioFormat::SampleType
    int in_endian;  // QAudioFormat::Endian
    int in_rate;    // Hz
    int in_channels;
    int in_push;  // ms; negative: the audio input writes into the reader

    int timebase_dt;  // ms per sweep
    int display_t_divs;
    int timebase_ratio;  // one stored frame per this many input frames
    int voltage_v_pk;    // mV that a full-scale peak stands for
    int display_v_divs;
    double timebase_zoom_x;
    double voltage_zoom_y;
    double timebase_offset_x;  // per mille of the plot width
    double voltage_offset_y;   // per mille of the plot height

    AxesMode mode_axes;
    DisplayChannel mode_channel;
    int mode_shift_x;    // per mille of the time range
    int mode_shift_y;    // per mille of V-peak
    int samples_stroke;  // 1 lines, 0 points

    QPen display_grid;
    QPen samples_ch1;
    QPen samples_ch2;
    QColor display_back;
    QColor text_info;
    QColor text_notice;
    QColor text_warning;
    QColor text_critical;

    double trigger_holdoff;  // ms; 0 is off
    EdgeType trigger_edge_type;
    int trigger_edge_channel;
    int trigger_edge_direction;     // EdgeDirection
    double trigger_edge_threshold;  // per cent of the peak amplitude

    QString wav_filename;

    QString out_dev;  // or "(LOOPBACK)"
    int out_bits;
    int out_sign;    // QAudioFormat::SampleType
    int out_endian;  // QAudioFormat::Endian
    int out_rate;
    int out_channels;
    int out_push;  // ms; negative: the audio output reads from the generator

    GeneratorFunction fg1;
    GeneratorFunction fg2;

    int uart_bits;
    int uart_parity;
    int uart_stop;
    int uart_bps;
    int uart_rx_ch;
    int uart_tx_ch;
    int uart_view_state;
    QString uart_view_codec;
    int uart_view_tx_hex;
    int uart_view_rx_hex;
    int uart_view_rx_wrap;
    int uart_view_rx_scroll;
    QString uart_view_rx_file;

    QByteArray window_geometry;
    QByteArray window_state;

    // Run state, never saved.
    int in_power;
    int wav_mode;        // WavMode
    int out_mode;        // OutMode
    int uart_rx_active;  // receive channel while the UART receiver runs, else 0

    LogPanel* log;  // not owned
};

#endif
