#ifndef KARVELITH_WAV_WAVFILE_H
#define KARVELITH_WAV_WAVFILE_H

#include "core/enums.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

class Settings;
class LogPanel;

// The program's WAV file: a canonical 44-byte PCM header (every header
// integer little-endian, "RIFX" standing for big-endian samples of 16 bits and
// more, the float tag for float samples), the sample bytes exactly as
// captured, then one byte outside the RIFF chunk holding the
// QAudioFormat::SampleType of the samples.
//
// The open mode chooses the use:
//   WriteOnly  recording: header from the IN settings, samples appended by
//              write(), sizes and type byte completed by close();
//   ReadOnly   playback: header checked, its format copied into the IN
//              settings; reads stop at the end of the data;
//   ReadWrite  probe: header checked and summarised; the settings are left
//              alone and the file is only read, never opened for writing;
//   Append     going on with a finished recording of this program in the IN
//              format: its type byte is dropped, samples are appended after
//              its data and close() completes it again.
class WavFile : public QFile
{
public:
    WavFile(Settings* settings, LogPanel* log, QObject* parent);
    ~WavFile() override;

    // Opens the named file in one of the three modes above and reads or
    // writes the header. False (with a critical log line) on any failure.
    bool open(const QString& name, QIODevice::OpenMode mode);
    // Completes a recording (sizes, type byte), then closes.
    void close() override;

    // Appends sample bytes while recording; returns the bytes actually
    // written, which are the only ones data_size counts. After a short write
    // (or at the 32-bit size limit) the data is cut back to whole frames and
    // nothing more is appended; the failure is logged once.
    qint64 write(const char* data, qint64 len);
    // Reads up to len sample bytes from byte pos of the data, never past its
    // end; returns the count read (0 on a failed seek or a bad range).
    qint64 read_data(char* data, qint64 pos, qint64 len);

    // Whole frames of the data; 0 for a file without a frame size.
    int frame_count() const;
    // Four-line summary: format, rate and channels, duration, frames and size.
    QString to_info() const;

    bool read_header();
    bool write_header();
    // The Append step: the header read as a probe reads it, its format
    // matched against the IN settings, the file cut back to its whole frames.
    bool append_header();
    bool error_exit(const QString& msg);

    // Reads as a device stop at the end of the data chunk; reset() goes back
    // to the first sample.
    bool reset() override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    // Header image, in file order.
    char riff_id[4];
    qint32 riff_size;
    char wave_id[4];
    char fmt_id[4];
    qint32 fmt_size;
    qint16 audio_format;
    qint16 num_channels;
    qint32 sample_rate;  // Hz
    qint32 byte_rate;    // bytes per second
    qint16 block_align;  // bytes per frame
    qint16 bits_per_sample;
    char data_id[4];
    qint32 data_size;  // sample bytes

    char sign;  // QAudioFormat::SampleType: the trailing type byte

    Settings* settings;  // not owned
    LogPanel* log;       // not owned
    QDataStream stream;  // header integers little-endian, ids raw

    // Format tags of the fmt chunk: integer PCM, and IEEE float for 32-bit
    // float samples.
    static constexpr qint16 format_pcm = 1;
    static constexpr qint16 format_float = 3;
    // Size of the canonical header; the first sample byte is here.
    static constexpr qint64 header_size = 44;
    // While recording, the header's sizes are brought up to date at least
    // this often (ms), so a recording cut short loses at most that much.
    int header_patch_ms = 1000;
    // Highest rate the settings accept.
    static constexpr qint32 max_sample_rate = 5644800;

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 readLineData(char* data, qint64 maxlen) override;

private:
    void clear_header();
    // The steps of read_header, each from the header image in: the RIFF
    // header ("RIFF" or "RIFX", its size, "WAVE"; cut is set for a
    // recording cut short), the chunk walk, the fmt chunk, the data chunk,
    // then the type byte after the data. Each logs its refusal.
    bool read_riff_header(QDataStream& in, qint64 file_size, bool& cut);
    bool read_chunks(QDataStream& in);
    bool read_fmt_chunk(QDataStream& in);
    bool read_data_chunk(QDataStream& in);
    bool read_type_byte(qint64 file_size);
    // Copies the checked format and the type (0: unknown) into the IN settings.
    void take_format(int type);
    // Stops a recording after a failed append, keeping only whole frames.
    void stop_recording(const QString& msg);
    // Writes the sizes of the samples written so far into the header.
    void patch_sizes();

    QIODevice::OpenMode wav_open_mode;  // the use asked for, not the file's mode
    qint64 data_end;                    // end of the data chunk; -1 while unknown
    bool write_failed;                  // appending stopped; reported once
    QElapsedTimer patch_clock;          // since the header's sizes were last written
};

#endif
