#include "wav/wavfile.h"

#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/settings.h"

#include <QAudioFormat>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace {

// Header ids as log text: anything that is not plain printable ASCII (or
// would start an entity in the log) shows as '?'.
QString id_text(const char* id)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(id[i]);
        const bool plain = c >= 0x20 && c < 0x7f && c != '&';
        text += plain ? QChar(c) : QChar('?');
    }
    return text;
}

bool same_id(const char* id, const char* expected)
{
    return std::memcmp(id, expected, 4) == 0;
}

// Samples go straight to the descriptor: the count the system reports is
// the count on disk, with no write buffer that could fail later.
qint64 write_fd(int fd, const char* data, qint64 len)
{
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = ::write(fd, data + done, size_t(len - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

bool pwrite_all(int fd, const char* data, qint64 len, qint64 at)
{
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(len - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool pwrite32(int fd, qint32 value, qint64 at)
{
    char le[4];
    qToLittleEndian<qint32>(value, le);
    return pwrite_all(fd, le, 4, at);
}

}  // namespace

WavFile::WavFile(Settings* settings, LogPanel* log, QObject* parent)
    : QFile(parent),
      sign(0),
      settings(settings),
      log(log),
      wav_open_mode(QIODevice::NotOpen),
      data_end(-1),
      write_failed(false)
{
    clear_header();
    stream.setDevice(this);
    stream.setByteOrder(QDataStream::LittleEndian);
}

WavFile::~WavFile()
{
    close();
}

void WavFile::clear_header()
{
    std::memcpy(riff_id, "RIFF", 4);
    riff_size = 0;
    std::memcpy(wave_id, "WAVE", 4);
    std::memcpy(fmt_id, "fmt ", 4);
    fmt_size = 0;
    audio_format = 0;
    num_channels = 0;
    sample_rate = 0;
    byte_rate = 0;
    block_align = 0;
    bits_per_sample = 0;
    std::memcpy(data_id, "data", 4);
    data_size = 0;
}

bool WavFile::open(const QString& name, QIODevice::OpenMode mode)
{
    if (isOpen())
        close();
    clear_header();
    sign = 0;
    data_end = -1;
    write_failed = false;
    patch_clock.invalidate();
    wav_open_mode = mode;
    setFileName(name);

    // Refused before touching the file: a mode with Truncate or Append
    // would otherwise alter a file that is then not used.
    if (mode != QIODevice::ReadOnly && mode != QIODevice::WriteOnly && mode != QIODevice::ReadWrite
        && mode != QIODevice::Append)
        return error_exit(QStringLiteral("Invalid WAV file open flags."));

    // A pipe would block the opening until its other end shows up, and a
    // device has no size to check.
    const QFileInfo info(name);
    if (info.exists() && !info.isFile() && !info.isDir())
        return error_exit(QStringLiteral("Not a regular file."));

    // A probe only reads, so a read-only file can be probed and played.
    const QIODevice::OpenMode file_mode = mode == QIODevice::WriteOnly ? QIODevice::WriteOnly
                                          : mode == QIODevice::Append  ? QIODevice::ReadWrite
                                                                       : QIODevice::ReadOnly;
    if (!QFile::open(file_mode))
        return error_exit(errorString());

    stream.setDevice(this);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.resetStatus();
    if (mode == QIODevice::Append)
        return append_header();
    return mode == QIODevice::WriteOnly ? write_header() : read_header();
}

bool WavFile::append_header()
{
    // Read as a probe, so the IN settings stay as they are.
    wav_open_mode = QIODevice::ReadWrite;
    const bool read = read_header();
    wav_open_mode = QIODevice::Append;
    if (!read)
        return false;
    const bool little = riff_id[3] == 'F';
    // 8-bit samples have no byte order to match.
    const bool same = settings && num_channels == settings->in_channels && sample_rate == settings->in_rate
                      && bits_per_sample == settings->in_bits && static_cast<unsigned char>(sign) == settings->in_type
                      && (bits_per_sample == 8 || little == (settings->in_endian == QAudioFormat::LittleEndian));
    if (!same)
        return error_exit(QStringLiteral("Cannot go on recording: the file's format is not the IN format."));

    // A partial frame at the end would shift every later sample.
    data_size -= data_size % block_align;
    const qint64 end = header_size + data_size;
    data_end = -1;
    if (!resize(end) || ::lseek(handle(), off_t(end), SEEK_SET) != off_t(end))
        return error_exit(QStringLiteral("Wav file seek error."));
    riff_size = fmt_size + data_size + 20;
    wav_open_mode = QIODevice::WriteOnly;
    log_write(
        log, ERR_INFO,
        QStringLiteral("Wav file '%1' goes on after %2 sample bytes.").arg(fileName(), QString::number(data_size)));
    return true;
}

bool WavFile::read_header()
{
    if (!isOpen())
        return error_exit(QStringLiteral("Cannot read WAV file header: file is not opened."));
    const qint64 file_size = size();
    if (file_size < header_size)
        return error_exit(QStringLiteral("WAV file header too small (min size = %1).").arg(header_size));

    // The whole header in one read, then parsed from memory. The read bound
    // keeps the device's read-ahead out of the data until its end is known.
    char image[header_size];
    data_end = header_size;
    stream.resetStatus();
    if (!seek(0) || stream.readRawData(image, int(header_size)) != int(header_size))
        return error_exit(QStringLiteral("Cannot read WAV file header: read error."));
    QDataStream in(QByteArray::fromRawData(image, int(header_size)));
    in.setByteOrder(QDataStream::LittleEndian);

    bool cut = false;
    if (!read_riff_header(in, file_size, cut) || !read_chunks(in) || !read_type_byte(file_size))
        return false;
    const bool probe = wav_open_mode == QIODevice::ReadWrite;
    const int type = static_cast<unsigned char>(sign);
    if (!probe && type > QAudioFormat::Float)
        return error_exit(QStringLiteral("Invalid WAV file CUSTOM sign footer (%1).").arg(type));

    // Going back to the first sample drops whatever was read ahead.
    if (!seek(header_size))
        return error_exit(QStringLiteral("Wav file seek error."));
    data_end = header_size + data_size;

    // Only a file that passed every check changes the IN format.
    if (!probe && settings)
        take_format(type);

    if (cut)
        log_write(log, ERR_NOTICE,
                  QStringLiteral("Wav file '%1' goes on past its header's sizes (a recording cut short?): "
                                 "only the %2 counted sample bytes are read.")
                      .arg(fileName(), QString::number(data_size)));
    log_write(log, ERR_INFO, QStringLiteral("Wav file '%1' read header Ok.").arg(fileName()));
    return true;
}

bool WavFile::read_riff_header(QDataStream& in, qint64 file_size, bool& cut)
{
    in.readRawData(riff_id, 4);
    if (!same_id(riff_id, "RIFF") && !same_id(riff_id, "RIFX"))
        return error_exit(QStringLiteral("Unsupported WAV file type (%1).").arg(id_text(riff_id)));
    in >> riff_size;
    // A file longer than its RIFF chunk and its type byte is a recording that
    // was cut short: its header counts what was on disk at its last update.
    cut = riff_size >= header_size - 8 && riff_size < file_size - 9;
    if (riff_size != file_size - 8 && riff_size != file_size - 9 && !cut)
        return error_exit(QStringLiteral("Invalid WAV file RIFF chunk size (%1).").arg(riff_size));
    in.readRawData(wave_id, 4);
    if (!same_id(wave_id, "WAVE"))
        return error_exit(QStringLiteral("Invalid WAV file format (%1).").arg(id_text(wave_id)));
    return true;
}

bool WavFile::read_chunks(QDataStream& in)
{
    // The one layout this program writes: "fmt " right after "WAVE", then
    // "data"; any other chunk fails the check of the one expected there.
    in.readRawData(fmt_id, 4);
    if (!same_id(fmt_id, "fmt "))
        return error_exit(QStringLiteral("Invalid WAV file fmt header (%1).").arg(id_text(fmt_id)));
    if (!read_fmt_chunk(in))
        return false;
    in.readRawData(data_id, 4);
    if (!same_id(data_id, "data"))
        return error_exit(QStringLiteral("Invalid WAV file data header (%1).").arg(id_text(data_id)));
    return read_data_chunk(in);
}

bool WavFile::read_fmt_chunk(QDataStream& in)
{
    in >> fmt_size;
    if (fmt_size != 16)
        return error_exit(QStringLiteral("Invalid WAV file fmt header size (%1).").arg(fmt_size));
    in >> audio_format;
    if (audio_format != format_pcm && audio_format != format_float)
        return error_exit(QStringLiteral("WAV file audio format is not PCM (format=%1).").arg(audio_format));
    in >> num_channels;
    if (num_channels != 1 && num_channels != 2)
        return error_exit(QStringLiteral("Unsupported WAV file channels count (%1).").arg(num_channels));
    in >> sample_rate >> byte_rate >> block_align >> bits_per_sample;
    // The settings' own range: a rate of 0 would stall every consumer that
    // divides by it.
    if (sample_rate < 1 || sample_rate > max_sample_rate)
        return error_exit(QStringLiteral("Invalid WAV file sample rate (%1).").arg(sample_rate));
    if (bits_per_sample != 8 && bits_per_sample != 16 && bits_per_sample != 24 && bits_per_sample != 32)
        return error_exit(QStringLiteral("Invalid WAV file bits per sample (%1).").arg(bits_per_sample));
    // Floats are read as single precision only.
    if (audio_format == format_float && bits_per_sample != 32)
        return error_exit(QStringLiteral("WAV file audio format is not PCM (format=%1).").arg(audio_format));
    if (block_align != num_channels * bits_per_sample / 8)
        return error_exit(QStringLiteral("Invalid WAV file block align (%1).").arg(block_align));
    return true;
}

bool WavFile::read_data_chunk(QDataStream& in)
{
    in >> data_size;
    // The data must lie inside the RIFF chunk; the type byte after it never
    // counts as a sample.
    if (data_size < 0 || header_size + data_size > qint64(riff_size) + 8)
        return error_exit(QStringLiteral("Invalid WAV file data chunk size (%1).").arg(data_size));
    return true;
}

bool WavFile::read_type_byte(qint64 file_size)
{
    if (file_size == qint64(riff_size) + 9) {
        data_end = file_size;
        if (!seek(qint64(riff_size) + 8) || !getChar(&sign))
            return error_exit(QStringLiteral("Cannot read WAV file header: read error."));
        data_end = header_size;
        // An odd count of 8-bit samples from another program is followed by
        // a pad byte of 0, which is no type: such samples are unsigned.
        if (sign == 0 && bits_per_sample == 8)
            sign = QAudioFormat::UnSignedInt;
    } else {
        // No type byte: a file from another program, or a recording that was
        // cut before its end. WAV's own rules then give the type: the float
        // tag, else 8-bit samples unsigned and wider ones signed, which are
        // the types the sound server delivers.
        sign = bits_per_sample == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt;
    }
    // The float tag names the type itself; a byte after the data of such a
    // file can only be part of a sample that was cut.
    if (audio_format == format_float)
        sign = QAudioFormat::Float;
    return true;
}

void WavFile::take_format(int type)
{
    settings->in_endian = same_id(riff_id, "RIFF") ? QAudioFormat::LittleEndian : QAudioFormat::BigEndian;
    settings->in_channels = num_channels;
    settings->in_rate = sample_rate;
    settings->in_bits = bits_per_sample;
    if (type != 0)
        settings->in_type = type;
}

bool WavFile::write_header()
{
    if (!isOpen())
        return error_exit(QStringLiteral("Cannot write WAV file header: file is not opened."));
    data_end = -1;
    resize(header_size);
    seek(0);
    stream.resetStatus();
    stream.setByteOrder(QDataStream::LittleEndian);

    const int channels = settings ? settings->in_channels : 0;
    const int rate = settings ? settings->in_rate : 0;
    const int bits = settings ? settings->in_bits : 0;
    const int endian = settings ? settings->in_endian : QAudioFormat::LittleEndian;
    const int type = settings ? settings->in_type : 0;

    // An 8-bit sample has no byte order: such recordings are plain "RIFF"
    // files, which every program reads. Float samples carry WAV's float tag.
    std::memcpy(riff_id, "RIFF", 4);
    riff_id[3] = endian == QAudioFormat::LittleEndian || bits == 8 ? 'F' : 'X';
    riff_size = 36;
    std::memcpy(wave_id, "WAVE", 4);
    std::memcpy(fmt_id, "fmt ", 4);
    fmt_size = 16;
    audio_format = type == QAudioFormat::Float && bits == 32 ? format_float : format_pcm;
    num_channels = qint16(channels);
    sample_rate = qint32(rate);
    byte_rate = qint32(qint64(channels) * rate * bits / 8);
    block_align = qint16(channels * bits / 8);
    bits_per_sample = qint16(bits);
    std::memcpy(data_id, "data", 4);
    data_size = 0;

    const QString stream_error = QStringLiteral("WAV write header stream error.");
    if (stream.writeRawData(riff_id, 4) != 4)
        return error_exit(stream_error);
    stream << riff_size;
    if (stream.writeRawData(wave_id, 4) != 4)
        return error_exit(stream_error);
    if (stream.writeRawData(fmt_id, 4) != 4)
        return error_exit(stream_error);
    stream << fmt_size << audio_format << num_channels << sample_rate << byte_rate << block_align << bits_per_sample;
    if (stream.writeRawData(data_id, 4) != 4)
        return error_exit(stream_error);
    stream << data_size;
    if (stream.status() != QDataStream::Ok || !flush())
        return error_exit(stream_error);

    sign = char(type);
    log_write(log, ERR_INFO, QStringLiteral("Wav file '%1' write header Ok.").arg(fileName()));
    return true;
}

void WavFile::stop_recording(const QString& msg)
{
    write_failed = true;
    // A partial frame would shift every later sample, so the data keeps
    // whole frames only.
    if (block_align > 0 && data_size % block_align != 0) {
        data_size -= data_size % block_align;
        resize(header_size + data_size);
    }
    log_write(log, ERR_CRITICAL, msg);
}

qint64 WavFile::write(const char* data, qint64 len)
{
    if (!data || len <= 0 || write_failed)
        return 0;
    if (!isOpen() || wav_open_mode != QIODevice::WriteOnly) {
        write_failed = true;
        log_write(log, ERR_CRITICAL, QStringLiteral("Wav write error."));
        return 0;
    }
    // riff_size (data_size + 36) must still fit in its 32 bits.
    const qint64 room = qint64(std::numeric_limits<qint32>::max()) - 36 - data_size;
    if (len > room) {
        write_failed = true;
        log_write(log, ERR_CRITICAL,
                  QStringLiteral("Wav file size limit reached (%1): no more samples are recorded.")
                      .arg(bytes2size(std::numeric_limits<qint32>::max(), 2, true)));
        return 0;
    }
    const qint32 before = data_size;
    const qint64 written = write_fd(handle(), data, len);
    data_size += qint32(written);
    if (written < len)
        stop_recording(QStringLiteral("Wav write error."));
    else if (!patch_clock.isValid() || patch_clock.elapsed() >= header_patch_ms)
        patch_sizes();
    return data_size - before;
}

void WavFile::patch_sizes()
{
    // The sizes of the samples on disk so far, so a recording that is never
    // closed (the program killed, the machine down) still plays all but the
    // samples of its last moments. A failure here is reported at closing.
    patch_clock.start();
    const int fd = handle();
    pwrite32(fd, fmt_size + data_size + 20, 4);
    pwrite32(fd, data_size, 40);
}

void WavFile::close()
{
    if (isOpen() && wav_open_mode == QIODevice::WriteOnly) {
        riff_size = fmt_size + data_size + 20;
        const qint64 end = header_size + data_size;
        // The type byte goes right after the counted data; the sizes are
        // patched even when it cannot be written, so the header always
        // describes the samples that are there.
        const int fd = handle();
        const bool placed = size() == end || resize(end);
        const bool typed = placed && pwrite_all(fd, &sign, 1, end);
        const int type_errno = errno;
        const bool patched = pwrite32(fd, riff_size, 4) && pwrite32(fd, data_size, 40);
        const bool ok = typed && patched;
        if (!ok) {
            const QString what = patched ? QStringLiteral("type byte") : QStringLiteral("header sizes");
            error_exit(QStringLiteral("Wav file update error: the %1 could not be written (%2).")
                           .arg(what, qt_error_string(patched ? type_errno : errno)));
            wav_open_mode = QIODevice::NotOpen;
            return;
        }
        log_write(log, ERR_NOTICE, QStringLiteral("Wav file '%1' updated and closed.").arg(fileName()));
    }
    QFile::close();
    wav_open_mode = QIODevice::NotOpen;
    data_end = -1;
}

bool WavFile::error_exit(const QString& msg)
{
    const int code = int(error());
    QFile::close();
    data_end = -1;
    const QString text =
        QStringLiteral("Wav file error(%1): %2 [file name: %3]").arg(QString::number(code), msg, fileName());
    setErrorString(text);
    log_write(log, ERR_CRITICAL, text);
    return false;
}

qint64 WavFile::read_data(char* data, qint64 pos, qint64 len)
{
    if (!data || len <= 0 || pos < 0 || !isOpen() || data_end < 0)
        return 0;
    const qint64 rest = qint64(data_size) - pos;
    if (rest <= 0)
        return 0;
    if (!seek(header_size + pos)) {
        error_exit(QStringLiteral("Wav file seek error."));
        return 0;
    }
    const qint64 n = read(data, qMin(len, rest));
    return n > 0 ? n : 0;
}

// The toolkit calls this only with its buffer drained, so pos() is where
// the file itself stands.
qint64 WavFile::readData(char* data, qint64 maxlen)
{
    if (data_end >= 0) {
        const qint64 rest = data_end - pos();
        if (rest <= 0)
            return 0;
        maxlen = qMin(maxlen, rest);
    }
    return QFile::readData(data, maxlen);
}

qint64 WavFile::readLineData(char* data, qint64 maxlen)
{
    // The generic line reader goes through readData and so keeps the bound.
    return QIODevice::readLineData(data, maxlen);
}

bool WavFile::reset()
{
    // Rewinding a played file starts again at its first sample, not at the header.
    if (data_end >= 0 && isOpen())
        return seek(header_size);
    return QFile::reset();
}

bool WavFile::atEnd() const
{
    if (data_end >= 0 && isOpen())
        return pos() >= data_end;
    return QFile::atEnd();
}

qint64 WavFile::bytesAvailable() const
{
    if (data_end >= 0 && isOpen())
        return qMax<qint64>(0, data_end - pos());
    return QFile::bytesAvailable();
}

int WavFile::frame_count() const
{
    return block_align > 0 && data_size > 0 ? data_size / block_align : 0;
}

QString WavFile::to_info() const
{
    // A type byte past the known types names the unknown one.
    const int code = static_cast<unsigned char>(sign);
    const QString type =
        sample_type_name(code <= QAudioFormat::Float ? QAudioFormat::SampleType(code) : QAudioFormat::Unknown, false);
    const QString endian = riff_id[3] == 'F' ? endian_name(QAudioFormat::LittleEndian, false)
                                             : endian_name(QAudioFormat::BigEndian, false);
    QString channels;
    if (num_channels == 1)
        channels = QStringLiteral("MONO");
    else if (num_channels == 2)
        channels = QStringLiteral("STEREO");
    else
        channels = QStringLiteral("%1 channels").arg(num_channels);
    const double ms = sample_rate > 0 && block_align > 0 ? 1000.0 / sample_rate * data_size / block_align : 0.0;

    QStringList lines;
    lines << QStringLiteral("%1 bits %2 %3").arg(QString::number(bits_per_sample), type, endian)
          << QStringLiteral("%1 Hz %2").arg(QString::number(sample_rate), channels) << ms2time(ms, 3, true)
          << QStringLiteral("%1 frames (%2)").arg(QString::number(frame_count()), bytes2size(data_size, 2, true));
    return lines.join(QLatin1Char('\n'));
}
