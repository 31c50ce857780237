#include "wav/wavfile.h"

#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/pcm.h"
#include "core/settings.h"
#include "tests/formatpreset.h"
#include "tests/soundtestmain.h"

#include <QAudioFormat>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

using karvelith_test::in_format;
using karvelith_test::InFormat;

namespace {

void put16(QByteArray& b, qint16 v)
{
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

void put32(QByteArray& b, qint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((quint32(v) >> (8 * i)) & 0xff));
}

void patch16(QByteArray& b, int at, qint16 v)
{
    QByteArray x;
    put16(x, v);
    b.replace(at, 2, x);
}

void patch32(QByteArray& b, int at, qint32 v)
{
    QByteArray x;
    put32(x, v);
    b.replace(at, 4, x);
}

// The canonical header, built field by field the way any WAV writer does.
QByteArray header(const char* riff, qint32 riff_size, int channels, int rate, int bits, qint32 data_size,
                  qint16 format = 1)
{
    QByteArray b(riff, 4);
    put32(b, riff_size);
    b.append("WAVEfmt ", 8);
    put32(b, 16);
    put16(b, format);
    put16(b, qint16(channels));
    put32(b, rate);
    put32(b, channels * rate * bits / 8);
    put16(b, qint16(channels * bits / 8));
    put16(b, qint16(bits));
    b.append("data", 4);
    put32(b, data_size);
    return b;
}

QByteArray pattern(int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 37 + 11) & 0xff);
    return b;
}

// The program's own layout: header, data, type byte.
QByteArray own_file(int channels, int rate, int bits, char type, int data_bytes)
{
    QByteArray b = header("RIFF", 36 + data_bytes, channels, rate, bits, data_bytes);
    b += pattern(data_bytes);
    b.append(type);
    return b;
}

}  // namespace

class TestWavFile : public QObject
{
    Q_OBJECT

public:
    TestWavFile() : log(nullptr), settings(&log) { log.set_settings(&settings); }

private:
    LogPanel log;
    Settings settings;
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    void write_bytes(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }

    QByteArray read_bytes(const QString& name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList log_lines() const { return log.txt_log->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    int log_count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : log_lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    void set_in(int bits, int type, int endian, int rate, int channels)
    {
        settings.in_bits = bits;
        settings.in_type = type;
        settings.in_endian = endian;
        settings.in_rate = rate;
        settings.in_channels = channels;
    }

    // Makes a file with sox or python3 into the temporary folder.
    bool run_tool(const QString& program, const QStringList& args)
    {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(program, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private slots:
    void init() { log.txt_log->clear(); }

    void round_trip_data();
    void round_trip();
    void refusal_data();
    void refusal();
    void type_byte_data();
    void type_byte();
    void probe_only_reads();
    void bad_open_flags_leave_file_alone();
    void missing_folder();
    void reads_stop_at_data_end();
    void read_data_bounds_data();
    void read_data_bounds();
    void summary();
    void foreign_files_data();
    void foreign_files();
    void short_write_data();
    void short_write();
    void header_write_failure();
    void special_files();
    void size_limit();
    void cut_recording_plays_what_its_header_counts();
    void recordings_read_by_sox_data();
    void recordings_read_by_sox();
    void older_recordings_play_as_before_data();
    void older_recordings_play_as_before();
    void cut_recording_plays_as_its_type_data();
    void cut_recording_plays_as_its_type();
    void append_goes_on_after_the_samples_data();
    void append_goes_on_after_the_samples();
};

void TestWavFile::round_trip_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("endian");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("frames");

    const int S = QAudioFormat::SignedInt, U = QAudioFormat::UnSignedInt, F = QAudioFormat::Float;
    const int L = QAudioFormat::LittleEndian, B = QAudioFormat::BigEndian;
    QTest::newRow("empty recording") << 16 << S << L << 2 << 48000 << 0;
    QTest::newRow("u8 mono") << 8 << U << L << 1 << 8000 << 1000;
    QTest::newRow("s8 stereo big") << 8 << S << B << 2 << 11025 << 333;
    QTest::newRow("s16le stereo") << 16 << S << L << 2 << 44100 << 250;
    QTest::newRow("s16be mono") << 16 << S << B << 1 << 22050 << 257;
    QTest::newRow("u16le mono") << 16 << U << L << 1 << 16000 << 100;
    QTest::newRow("s24le stereo") << 24 << S << L << 2 << 96000 << 171;
    QTest::newRow("s24be mono") << 24 << S << B << 1 << 48000 << 99;
    QTest::newRow("u24be stereo") << 24 << U << B << 2 << 32000 << 10;
    QTest::newRow("s32le mono") << 32 << S << L << 1 << 192000 << 64;
    QTest::newRow("u32be stereo") << 32 << U << B << 2 << 8000 << 31;
    QTest::newRow("f32le stereo") << 32 << F << L << 2 << 48000 << 128;
    QTest::newRow("f32be mono") << 32 << F << B << 1 << 5644800 << 17;
}

void TestWavFile::round_trip()
{
    QFETCH(int, bits);
    QFETCH(int, type);
    QFETCH(int, endian);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, frames);

    const QString name = path("rt.wav");
    const int bytes = frames * channels * bits / 8;
    const QByteArray data = pattern(bytes);

    set_in(bits, type, endian, rate, channels);
    {
        WavFile rec(&settings, &log, nullptr);
        QVERIFY(rec.open(name, QIODevice::WriteOnly));
        QCOMPARE(rec.openMode(), QIODevice::OpenMode(QIODevice::WriteOnly));
        QCOMPARE(rec.size(), qint64(44));
        // Two blocks, as the capture engine appends them.
        const int first = (frames / 2) * channels * bits / 8;
        QCOMPARE(rec.write(data.constData(), first), qint64(first));
        QCOMPARE(rec.write(data.constData() + first, bytes - first), qint64(bytes - first));
        QCOMPARE(rec.data_size, bytes);
        rec.close();
        QVERIFY(!rec.isOpen());
    }
    QCOMPARE(log_count(QStringLiteral("Wav file '%1' write header Ok.").arg(name)), 1);
    QCOMPARE(log_count(QStringLiteral("Wav file '%1' updated and closed.").arg(name)), 1);

    // 8-bit samples have no byte order and are "RIFF"; float samples carry
    // the float tag.
    const bool riff = endian == QAudioFormat::LittleEndian || bits == 8;
    QByteArray expected =
        header(riff ? "RIFF" : "RIFX", 36 + bytes, channels, rate, bits, bytes, type == QAudioFormat::Float ? 3 : 1);
    expected += data;
    expected.append(char(type));
    QCOMPARE(read_bytes("rt.wav"), expected);

    // Playback puts the recorded format back into the IN settings.
    set_in(16, 0, 1 - endian, 1, 3 - channels);
    WavFile play(&settings, &log, nullptr);
    QVERIFY(play.open(name, QIODevice::ReadOnly));
    QCOMPARE(play.openMode(), QIODevice::OpenMode(QIODevice::ReadOnly));
    QCOMPARE(in_format(settings),
             (InFormat{bits, type, riff ? int(QAudioFormat::LittleEndian) : endian, rate, channels}));
    QCOMPARE(int(play.sign), type);
    QCOMPARE(play.frame_count(), frames);
    QCOMPARE(play.pos(), qint64(44));
    QCOMPARE(play.readAll(), data);  // the type byte is not a sample
    QVERIFY(play.atEnd());
    QCOMPARE(log_count(QStringLiteral("Wav file '%1' read header Ok.").arg(name)), 1);
}

void TestWavFile::refusal_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");

    const QByteArray good = own_file(2, 44100, 16, QAudioFormat::SignedInt, 400);
    auto with = [&](auto change) {
        QByteArray b = good;
        change(b);
        return b;
    };

    QTest::newRow("empty") << QByteArray() << "WAV file header too small (min size = 44).";
    QTest::newRow("43 bytes") << good.left(43) << "WAV file header too small (min size = 44).";
    QTest::newRow("RIFF id") << with([](QByteArray& b) { b.replace(0, 4, "RIFY"); })
                             << "Unsupported WAV file type (RIFY).";
    QTest::newRow("binary id") << with([](QByteArray& b) { b.replace(0, 4, QByteArray("\x01R&\xff", 4)); })
                               << "Unsupported WAV file type (?R?"
                                  "?).";
    QTest::newRow("RIFF size past the end")
        << with([](QByteArray& b) { patch32(b, 4, 1000); }) << "Invalid WAV file RIFF chunk size (1000).";
    QTest::newRow("RIFF size below the header")
        << with([](QByteArray& b) { patch32(b, 4, 20); }) << "Invalid WAV file RIFF chunk size (20).";
    // Shorter than the file, as a cut recording, but the data is past the chunk.
    QTest::newRow("data past a short RIFF chunk")
        << with([](QByteArray& b) { patch32(b, 4, 400); }) << "Invalid WAV file data chunk size (400).";
    QTest::newRow("truncated") << good.left(300) << "Invalid WAV file RIFF chunk size (436).";
    QTest::newRow("big-endian RIFX header") << with([](QByteArray& b) {
        b.replace(0, 4, "RIFX");
        b.replace(4, 4, QByteArray("\0\0\x01\xb4", 4));
    }) << "Invalid WAV file RIFF chunk size (-1275002880).";
    QTest::newRow("WAVE id") << with([](QByteArray& b) { b.replace(8, 4, "AVI "); })
                             << "Invalid WAV file format (AVI ).";
    QTest::newRow("fmt id") << with([](QByteArray& b) { b.replace(12, 4, "junk"); })
                            << "Invalid WAV file fmt header (junk).";
    QTest::newRow("extensible fmt") << with([](QByteArray& b) { patch32(b, 16, 40); })
                                    << "Invalid WAV file fmt header size (40).";
    QTest::newRow("float format tag") << with([](QByteArray& b) { patch16(b, 20, 3); })
                                      << "WAV file audio format is not PCM (format=3).";
    QTest::newRow("ADPCM format tag") << with([](QByteArray& b) { patch16(b, 20, 2); })
                                      << "WAV file audio format is not PCM (format=2).";
    QTest::newRow("no channels") << with([](QByteArray& b) { patch16(b, 22, 0); })
                                 << "Unsupported WAV file channels count (0).";
    QTest::newRow("6 channels") << with([](QByteArray& b) { patch16(b, 22, 6); })
                                << "Unsupported WAV file channels count (6).";
    QTest::newRow("rate 0") << with([](QByteArray& b) { patch32(b, 24, 0); }) << "Invalid WAV file sample rate (0).";
    QTest::newRow("rate negative") << with([](QByteArray& b) { patch32(b, 24, -44100); })
                                   << "Invalid WAV file sample rate (-44100).";
    QTest::newRow("rate too high") << with([](QByteArray& b) { patch32(b, 24, 5644801); })
                                   << "Invalid WAV file sample rate (5644801).";
    QTest::newRow("12 bits") << with([](QByteArray& b) { patch16(b, 34, 12); })
                             << "Invalid WAV file bits per sample (12).";
    QTest::newRow("0 bits") << with([](QByteArray& b) { patch16(b, 34, 0); })
                            << "Invalid WAV file bits per sample (0).";
    QTest::newRow("block align 0") << with([](QByteArray& b) { patch16(b, 32, 0); })
                                   << "Invalid WAV file block align (0).";
    QTest::newRow("block align of mono") << with([](QByteArray& b) { patch16(b, 32, 2); })
                                         << "Invalid WAV file block align (2).";

    // A LIST chunk between "fmt " and "data", as many tools write it.
    QByteArray list = header("RIFF", 0, 2, 44100, 16, 0).left(36);
    list.append("LIST", 4);
    put32(list, 4);
    list.append("INFO", 4);
    list.append("data", 4);
    put32(list, 8);
    list += pattern(8);
    patch32(list, 4, list.size() - 8);
    QTest::newRow("LIST before data") << list << "Invalid WAV file data header (LIST).";

    QTest::newRow("data size past the end")
        << with([](QByteArray& b) { patch32(b, 40, 401); }) << "Invalid WAV file data chunk size (401).";
    QTest::newRow("data size huge") << with([](QByteArray& b) { patch32(b, 40, 0x7fffffff); })
                                    << "Invalid WAV file data chunk size (2147483647).";
    QTest::newRow("data size negative") << with([](QByteArray& b) { patch32(b, 40, -4); })
                                        << "Invalid WAV file data chunk size (-4).";
    QTest::newRow("type byte 4") << own_file(1, 8000, 8, 4, 10) << "Invalid WAV file CUSTOM sign footer (4).";
    QTest::newRow("type byte 255") << own_file(1, 8000, 8, char(0xff), 10)
                                   << "Invalid WAV file CUSTOM sign footer (255).";
}

// Every refusal logs one critical line with error code 0, closes the file
// and leaves the IN settings as they were.
void TestWavFile::refusal()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);

    write_bytes("bad.wav", file);
    const QString name = path("bad.wav");
    set_in(24, QAudioFormat::Float, QAudioFormat::BigEndian, 12345, 1);
    const InFormat before = in_format(settings);

    WavFile play(&settings, &log, nullptr);
    QVERIFY(!play.open(name, QIODevice::ReadOnly));
    QVERIFY(!play.isOpen());
    const QString line = QStringLiteral("Wav file error(0): %1 [file name: %2]").arg(message, name);
    QCOMPARE(play.errorString(), line);
    QCOMPARE(log_count(line), 1);
    QVERIFY(log_lines().last().endsWith(line));
    QCOMPARE(in_format(settings), before);
    QCOMPARE(read_bytes("bad.wav"), file);

    // The probe refuses it the same way, except for the type byte it ignores.
    WavFile probe(&settings, &log, nullptr);
    const bool probed = probe.open(name, QIODevice::ReadWrite);
    QCOMPARE(probed, message.startsWith(QLatin1String("Invalid WAV file CUSTOM")));
    QCOMPARE(in_format(settings), before);
}

void TestWavFile::type_byte_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("sign");
    QTest::addColumn<int>("in_type");

    QTest::newRow("signed") << own_file(1, 8000, 16, 1, 20) << 1 << 1;
    QTest::newRow("unsigned") << own_file(1, 8000, 16, 2, 20) << 2 << 2;
    QTest::newRow("float") << own_file(2, 8000, 32, 3, 32) << 3 << 3;
    QTest::newRow("0 keeps the setting") << own_file(1, 8000, 16, 0, 20) << 0 << int(QAudioFormat::Float);
    // Without the type byte a file follows the WAV convention.
    QTest::newRow("no type byte, 16 bits") << own_file(1, 8000, 16, 3, 20).left(64) << 1 << 1;
    QTest::newRow("no type byte, 8 bits") << header("RIFF", 36 + 20, 1, 8000, 8, 20) + pattern(20) << 2 << 2;
    // Another program's odd count of 8-bit samples, padded with a 0 byte
    // that the RIFF size leaves out: the pad is no type, the samples unsigned.
    QTest::newRow("8-bit pad byte") << header("RIFF", 36 + 3, 1, 8000, 8, 3) + pattern(3) + QByteArray(1, '\0') << 2
                                    << 2;
    // A finished recording of 1000 sample bytes: 1045 = 1036 + 9.
    QTest::newRow("1000 bytes recorded") << own_file(2, 48000, 16, 2, 1000) << 2 << 2;
}

void TestWavFile::type_byte()
{
    QFETCH(QByteArray, file);
    QFETCH(int, sign);
    QFETCH(int, in_type);

    write_bytes("type.wav", file);
    settings.in_type = QAudioFormat::Float;
    WavFile play(&settings, &log, nullptr);
    QVERIFY(play.open(path("type.wav"), QIODevice::ReadOnly));
    QCOMPARE(int(play.sign), sign);
    QCOMPARE(settings.in_type, in_type);
    QCOMPARE(play.readAll().size(), int(play.data_size));
}

void TestWavFile::probe_only_reads()
{
    write_bytes("probe.wav", own_file(2, 22050, 24, QAudioFormat::UnSignedInt, 600));
    const QString name = path("probe.wav");
    QVERIFY(QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    set_in(16, QAudioFormat::SignedInt, QAudioFormat::BigEndian, 8000, 1);
    const InFormat before = in_format(settings);

    WavFile probe(&settings, &log, nullptr);
    QVERIFY(probe.open(name, QIODevice::ReadWrite));
    QCOMPARE(probe.openMode(), QIODevice::OpenMode(QIODevice::ReadOnly));
    QCOMPARE(in_format(settings), before);
    QCOMPARE(probe.sample_rate, 22050);
    QCOMPARE(probe.frame_count(), 100);
    probe.close();
    QCOMPARE(read_bytes("probe.wav"), own_file(2, 22050, 24, QAudioFormat::UnSignedInt, 600));

    // Probing a missing file reports it and leaves nothing behind.
    WavFile missing(&settings, &log, nullptr);
    QVERIFY(!missing.open(path("none.wav"), QIODevice::ReadWrite));
    QVERIFY(!QFile::exists(path("none.wav")));
    QCOMPARE(log_count(QStringLiteral("[file name: %1]").arg(path("none.wav"))), 1);
}

void TestWavFile::bad_open_flags_leave_file_alone()
{
    const QByteArray file = own_file(1, 8000, 16, 1, 20);
    write_bytes("flags.wav", file);
    const QList<QIODevice::OpenMode> modes = {QIODevice::ReadWrite | QIODevice::Truncate,
                                              QIODevice::WriteOnly | QIODevice::Append, QIODevice::NotOpen,
                                              QIODevice::ReadOnly | QIODevice::Text};
    for (QIODevice::OpenMode mode : modes) {
        WavFile wav(&settings, &log, nullptr);
        QVERIFY(!wav.open(path("flags.wav"), mode));
        QVERIFY(!wav.isOpen());
    }
    QCOMPARE(log_count(QStringLiteral("Wav file error(0): Invalid WAV file open flags.")), modes.size());
    QCOMPARE(read_bytes("flags.wav"), file);
}

void TestWavFile::missing_folder()
{
    const QString name = path("no/such/folder/x.wav");
    for (QIODevice::OpenMode mode : {QIODevice::WriteOnly, QIODevice::ReadOnly}) {
        log.txt_log->clear();
        WavFile wav(&settings, &log, nullptr);
        QVERIFY(!wav.open(name, mode));
        // The file's own error code and text.
        const QStringList lines = log_lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains(QStringLiteral("Wav file error(5): ")));
        QVERIFY(lines[0].endsWith(QStringLiteral(" [file name: %1]").arg(name)));
        QVERIFY(!lines[0].contains(QStringLiteral("Wav file error(5):  [")));
        wav.close();  // closing a failed file does not complete anything
        QCOMPARE(log_lines().size(), 1);
    }
}

void TestWavFile::reads_stop_at_data_end()
{
    // 100 data bytes, then a chunk inside the RIFF chunk (riff_size = size - 8).
    QByteArray file = header("RIFF", 0, 1, 8000, 16, 100) + pattern(100);
    file.append("LIST", 4);
    put32(file, 6);
    file.append("INFOab", 6);
    patch32(file, 4, file.size() - 8);
    write_bytes("tail.wav", file);

    WavFile play(&settings, &log, nullptr);
    QVERIFY(play.open(path("tail.wav"), QIODevice::ReadOnly));
    QCOMPARE(play.bytesAvailable(), qint64(100));
    char buf[256];
    QCOMPARE(play.read(buf, 64), qint64(64));
    QCOMPARE(play.read(buf + 64, 256), qint64(36));
    QCOMPARE(QByteArray(buf, 100), pattern(100));
    QCOMPARE(play.read(buf, 256), qint64(0));
    QVERIFY(play.atEnd());
    QCOMPARE(play.bytesAvailable(), qint64(0));
    QVERIFY(play.reset());
    QCOMPARE(play.readAll(), pattern(100));
    // A sweep read from the middle neither goes past the data.
    QCOMPARE(play.read_data(buf, 90, 256), qint64(10));
    QCOMPARE(QByteArray(buf, 10), pattern(100).mid(90));
}

void TestWavFile::read_data_bounds_data()
{
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("len");
    QTest::addColumn<qint64>("count");

    // Data of 120 bytes followed by the type byte.
    QTest::newRow("start") << qint64(0) << qint64(50) << qint64(50);
    QTest::newRow("whole") << qint64(0) << qint64(120) << qint64(120);
    QTest::newRow("overlong") << qint64(100) << qint64(1000) << qint64(20);
    QTest::newRow("at end") << qint64(120) << qint64(10) << qint64(0);
    QTest::newRow("past end") << qint64(500) << qint64(10) << qint64(0);
    QTest::newRow("negative length") << qint64(0) << qint64(-1) << qint64(0);
    QTest::newRow("zero length") << qint64(10) << qint64(0) << qint64(0);
    QTest::newRow("negative position") << qint64(-44) << qint64(44) << qint64(0);
    QTest::newRow("huge length") << qint64(1) << std::numeric_limits<qint64>::max() << qint64(119);
}

void TestWavFile::read_data_bounds()
{
    QFETCH(qint64, pos);
    QFETCH(qint64, len);
    QFETCH(qint64, count);

    write_bytes("sweep.wav", own_file(2, 8000, 24, 1, 120));
    WavFile play(&settings, &log, nullptr);
    QVERIFY(play.open(path("sweep.wav"), QIODevice::ReadOnly));
    QByteArray buf(200, '\x55');
    QCOMPARE(play.read_data(buf.data(), pos, len), count);
    QCOMPARE(buf.left(int(count)), pattern(120).mid(int(qMax<qint64>(pos, 0)), int(count)));
    QCOMPARE(buf.mid(int(count)), QByteArray(200 - int(count), '\x55'));
    QVERIFY(play.isOpen());
}

void TestWavFile::summary()
{
    write_bytes("info.wav", own_file(2, 44100, 16, 1, 176400));
    WavFile wav(&settings, &log, nullptr);
    QVERIFY(wav.open(path("info.wav"), QIODevice::ReadWrite));
    QCOMPARE(wav.to_info(), QStringLiteral("16 bits SIGNED LITTLE\n44100 Hz STEREO\n%1\n44100 frames (%2)")
                                .arg(ms2time(1000.0, 3, true), bytes2size(176400, 2, true)));

    QByteArray big = own_file(1, 8000, 24, 2, 30);
    big.replace(0, 4, "RIFX");
    write_bytes("info2.wav", big);
    WavFile wav2(&settings, &log, nullptr);
    QVERIFY(wav2.open(path("info2.wav"), QIODevice::ReadOnly));
    QCOMPARE(wav2.to_info(), QStringLiteral("24 bits UNSIGNED BIG\n8000 Hz MONO\n%1\n10 frames (%2)")
                                 .arg(ms2time(1.25, 3, true), bytes2size(30, 2, true)));
    QCOMPARE(settings.in_endian, int(QAudioFormat::BigEndian));

    // A type byte past the known types is probed, and named as unknown.
    write_bytes("info3.wav", own_file(1, 8000, 8, 4, 10));
    WavFile wav3(&settings, &log, nullptr);
    QVERIFY(wav3.open(path("info3.wav"), QIODevice::ReadWrite));
    QVERIFY2(wav3.to_info().startsWith(QStringLiteral("8 bits  -  LITTLE\n")), qPrintable(wav3.to_info()));

    // A file object that holds no header divides by nothing.
    WavFile none(&settings, &log, nullptr);
    QCOMPARE(none.frame_count(), 0);
    QVERIFY(none.to_info().contains(ms2time(0.0, 3, true)));
}

void TestWavFile::foreign_files_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");  // empty: the file opens
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("type");

    auto py = [](int bits, int channels, int frames) {
        return QStringList{QStringLiteral("-c"),
                           QStringLiteral("import wave\n"
                                          "w = wave.open('foreign.wav', 'wb')\n"
                                          "w.setnchannels(%1); w.setsampwidth(%2); w.setframerate(11025)\n"
                                          "w.writeframes(bytes((i * 7) & 255 for i in range(%3)))\n"
                                          "w.close()\n")
                               .arg(channels)
                               .arg(bits / 8)
                               .arg(frames * channels * bits / 8)};
    };
    const int S = QAudioFormat::SignedInt, U = QAudioFormat::UnSignedInt;
    QTest::newRow("python u8 mono odd") << "python3" << py(8, 1, 1001) << QString() << 8 << 1 << U;
    QTest::newRow("python s16 stereo") << "python3" << py(16, 2, 500) << QString() << 16 << 2 << S;
    QTest::newRow("python s24 mono odd") << "python3" << py(24, 1, 333) << QString() << 24 << 1 << S;
    QTest::newRow("python s32 stereo") << "python3" << py(32, 2, 64) << QString() << 32 << 2 << S;

    auto sox = [](int bits, const char* encoding, int channels) {
        return QStringList{"-n",
                           "-r",
                           "11025",
                           "-c",
                           QString::number(channels),
                           "-b",
                           QString::number(bits),
                           "-e",
                           encoding,
                           "foreign.wav",
                           "synth",
                           "0.1",
                           "sine",
                           "1000"};
    };
    QTest::newRow("sox u8 mono") << "sox" << sox(8, "unsigned-integer", 1) << QString() << 8 << 1 << U;
    QTest::newRow("sox s16 stereo") << "sox" << sox(16, "signed-integer", 2) << QString() << 16 << 2 << S;
    QTest::newRow("sox s24 extensible") << "sox" << sox(24, "signed-integer", 1)
                                        << "Invalid WAV file fmt header size (40)." << 0 << 0 << 0;
    QTest::newRow("sox float") << "sox" << sox(32, "floating-point", 1) << "Invalid WAV file fmt header size (18)." << 0
                               << 0 << 0;
}

void TestWavFile::foreign_files()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(int, type);

    QFile::remove(path("foreign.wav"));
    if (!run_tool(program, args))
        QSKIP(qPrintable(program + QStringLiteral(" is not available")));
    const QByteArray file = read_bytes("foreign.wav");
    QVERIFY(file.size() > 44);

    set_in(16, QAudioFormat::Float, QAudioFormat::BigEndian, 8000, 1);
    const InFormat before = in_format(settings);
    WavFile play(&settings, &log, nullptr);
    const bool opened = play.open(path("foreign.wav"), QIODevice::ReadOnly);
    if (!error.isEmpty()) {
        QVERIFY(!opened);
        QVERIFY(log_lines().last().contains(error));
        QCOMPARE(in_format(settings), before);
        return;
    }
    QVERIFY(opened);
    QCOMPARE(in_format(settings), (InFormat{bits, type, int(QAudioFormat::LittleEndian), 11025, channels}));
    const qint32 data_bytes = qFromLittleEndian<qint32>(file.constData() + 40);
    QCOMPARE(play.data_size, data_bytes);
    QCOMPARE(play.readAll(), file.mid(44, data_bytes));
}

void TestWavFile::short_write_data()
{
    QTest::addColumn<int>("limit");   // file size limit in bytes
    QTest::addColumn<int>("second");  // bytes kept of the second block
    QTest::addColumn<bool>("closed_ok");
    QTest::addColumn<int>("sign");  // type found when read back

    // 24-bit stereo, 6-byte frames; the first block of 600 bytes fits.
    // 356 bytes fit of the second block, a partial frame, so 354 stay.
    QTest::newRow("partial frame") << 1000 << 354 << true << int(QAudioFormat::UnSignedInt);
    // Exactly 300 bytes fit; the type byte then cannot be appended and the
    // file is left valid without it.
    QTest::newRow("full at a frame") << 944 << 300 << false << int(QAudioFormat::SignedInt);
}

void TestWavFile::short_write()
{
    QFETCH(int, limit);
    QFETCH(int, second);
    QFETCH(bool, closed_ok);
    QFETCH(int, sign);

    const QString name = path("short.wav");
    const QByteArray data = pattern(1800);
    set_in(24, QAudioFormat::UnSignedInt, QAudioFormat::LittleEndian, 48000, 2);

    rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = rlim_t(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    qint64 r1, r2, r3;
    {
        WavFile rec(&settings, &log, nullptr);
        const bool opened = rec.open(name, QIODevice::WriteOnly);
        r1 = rec.write(data.constData(), 600);
        r2 = rec.write(data.constData() + 600, 600);
        r3 = rec.write(data.constData() + 1200, 600);
        rec.close();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        QVERIFY(opened);
    }
    QCOMPARE(r1, qint64(600));
    QCOMPARE(r2, qint64(second));
    QCOMPARE(r3, qint64(0));
    QCOMPARE(log_count(QStringLiteral("Wav write error.")), 1);
    QCOMPARE(log_count(QStringLiteral("updated and closed.")), closed_ok ? 1 : 0);
    QCOMPARE(log_count(QStringLiteral("Wav file update error")), closed_ok ? 0 : 1);

    // Whatever happened, the header describes the samples that are there.
    WavFile play(&settings, &log, nullptr);
    QVERIFY(play.open(name, QIODevice::ReadOnly));
    QCOMPARE(play.data_size, 600 + second);
    QCOMPARE(int(play.sign), sign);
    QCOMPARE(play.readAll(), data.left(600 + second));
}

void TestWavFile::header_write_failure()
{
    rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 30;  // not even the header fits
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    WavFile rec(&settings, &log, nullptr);
    const bool opened = rec.open(path("header.wav"), QIODevice::WriteOnly);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    QVERIFY(!opened);
    QVERIFY(!rec.isOpen());
    QVERIFY(log_lines().last().contains(
        QStringLiteral("WAV write header stream error. [file name: %1]").arg(path("header.wav"))));
    QCOMPARE(rec.write("abcd", 4), qint64(0));
}

// Pipes and devices are refused before they are opened: opening a pipe
// would block until a writer or reader appears.
void TestWavFile::special_files()
{
    const QString fifo = path("pipe.wav");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QStringList names = {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/full")};
    for (const QString& name : names) {
        for (QIODevice::OpenMode mode : {QIODevice::ReadOnly, QIODevice::ReadWrite, QIODevice::WriteOnly}) {
            WavFile wav(&settings, &log, nullptr);
            QVERIFY(!wav.open(name, mode));
            QVERIFY(log_lines().last().endsWith(
                QStringLiteral("Wav file error(0): Not a regular file. [file name: %1]").arg(name)));
        }
    }
    // A folder fails with the file's own error.
    WavFile wav(&settings, &log, nullptr);
    QVERIFY(!wav.open(dir.path(), QIODevice::ReadOnly));
    QVERIFY(!log_lines().last().contains(QStringLiteral("error(0)")));
}

// A recording whose program died leaves the file as it stood: the header's
// sizes as last brought up to date, then more samples.
void TestWavFile::cut_recording_plays_what_its_header_counts()
{
    set_in(16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, 8000, 1);
    const QString name = path("cut.wav");
    WavFile rec(&settings, &log, nullptr);
    QCOMPARE(rec.header_patch_ms, 1000);
    // Not due again until the test says so, however slow the machine.
    rec.header_patch_ms = 3600000;
    QVERIFY(rec.open(name, QIODevice::WriteOnly));
    const QByteArray samples = pattern(4000);
    QCOMPARE(rec.write(samples.constData(), 1000), qint64(1000));  // the first block updates the header
    QCOMPARE(rec.write(samples.constData() + 1000, 600), qint64(600));
    const QByteArray first = read_bytes("cut.wav");
    rec.header_patch_ms = 0;
    QCOMPARE(rec.write(samples.constData() + 1600, 400), qint64(400));  // due again
    rec.header_patch_ms = 3600000;
    QCOMPARE(rec.write(samples.constData() + 2000, 2), qint64(2));
    const QByteArray second = read_bytes("cut.wav");

    struct Case {
        QByteArray file;
        int counted;
    };
    for (const Case& c : {Case{first, 1000}, Case{second, 2000}}) {
        QCOMPARE(c.file.size(), 44 + (c.counted == 1000 ? 1600 : 2002));
        write_bytes("left.wav", c.file);
        log.txt_log->clear();
        settings.in_rate = 1;
        WavFile play(&settings, &log, nullptr);
        QVERIFY(play.open(path("left.wav"), QIODevice::ReadOnly));
        QCOMPARE(int(play.data_size), c.counted);
        QCOMPARE(settings.in_rate, 8000);
        QCOMPARE(settings.in_type, int(QAudioFormat::SignedInt));
        QCOMPARE(play.readAll(), samples.left(c.counted));
        QCOMPARE(log_count(QStringLiteral("only the %1 counted sample bytes are read.").arg(c.counted)), 1);
    }
    rec.close();
    // Closed as usual, the recording is whole and carries its type byte.
    WavFile whole(&settings, &log, nullptr);
    QVERIFY(whole.open(name, QIODevice::ReadOnly));
    QCOMPARE(int(whole.data_size), 2002);
    QCOMPARE(read_bytes("cut.wav").size(), 44 + 2002 + 1);
}

void TestWavFile::size_limit()
{
    set_in(16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, 48000, 2);
    WavFile rec(&settings, &log, nullptr);
    QVERIFY(rec.open(path("limit.wav"), QIODevice::WriteOnly));
    QCOMPARE(rec.write("abcd", 4), qint64(4));
    // As if 2 GiB had been recorded: the next block would overflow riff_size.
    rec.data_size = std::numeric_limits<qint32>::max() - 36 - 4;
    QCOMPARE(rec.write("abcdefgh", 8), qint64(0));
    QCOMPARE(rec.write("ab", 2), qint64(0));  // stopped for good
    QCOMPARE(rec.data_size, std::numeric_limits<qint32>::max() - 40);
    QCOMPARE(log_count(QStringLiteral("Wav file size limit reached")), 1);
    rec.data_size = 4;
    rec.close();
    QCOMPARE(read_bytes("limit.wav").size(), 49);

    // Nor does a closed or read-only file take samples.
    QCOMPARE(rec.write("abcd", 4), qint64(0));
    WavFile play(&settings, &log, nullptr);
    QVERIFY(play.open(path("limit.wav"), QIODevice::ReadOnly));
    QCOMPARE(play.write("abcd", 4), qint64(0));
    play.close();
    QCOMPARE(read_bytes("limit.wav").size(), 49);
}

namespace {

// Samples spread over the whole range of a format, and what each stands for
// as a fraction of full scale (the way sox and numpy read them).
QByteArray samples_of(int bits, int type, int endian, int count, QVector<double>& fraction)
{
    const int sb = bits / 8;
    QByteArray b(count * sb, 0);
    fraction.clear();
    for (int i = 0; i < count; ++i) {
        double value;
        if (type == QAudioFormat::Float) {
            const float x = i % 7 == 0 ? 0.3399f : float((i % 64) - 32) / 32.5f;
            fraction.append(double(x));
            value = double(x) * 2147483648.0;
        } else {
            const double full = std::ldexp(1.0, bits);
            const double code = std::fmod(i * 0.618034 * full, full);  // 0 ... full
            value = type == QAudioFormat::UnSignedInt ? std::floor(code) : std::floor(code - full / 2);
            fraction.append(type == QAudioFormat::UnSignedInt ? (value - full / 2) / (full / 2) : value / (full / 2));
        }
        pcm2data(value, b.data() + i * sb, sb, QAudioFormat::SampleType(type), QAudioFormat::Endian(endian));
    }
    return b;
}

}  // namespace

// Recordings of the formats the sound server delivers in WAV's own order
// (8-bit unsigned, little-endian signed and float), read by sox: the
// encoding it names and every sample's value as it decodes it.
void TestWavFile::recordings_read_by_sox_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("endian");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("encoding");

    const int S = QAudioFormat::SignedInt, U = QAudioFormat::UnSignedInt, F = QAudioFormat::Float;
    const int L = QAudioFormat::LittleEndian, B = QAudioFormat::BigEndian;
    // The IN panel couples 8 bits to big-endian.
    QTest::newRow("u8 mono, big-endian setting") << 8 << U << B << 1 << "Unsigned Integer PCM";
    QTest::newRow("u8 stereo") << 8 << U << L << 2 << "Unsigned Integer PCM";
    QTest::newRow("s16 stereo") << 16 << S << L << 2 << "Signed Integer PCM";
    QTest::newRow("s24 mono") << 24 << S << L << 1 << "Signed Integer PCM";
    QTest::newRow("s32 stereo") << 32 << S << L << 2 << "Signed Integer PCM";
    QTest::newRow("f32 mono") << 32 << F << L << 1 << "Floating Point PCM";
    QTest::newRow("f32 stereo") << 32 << F << L << 2 << "Floating Point PCM";
}

void TestWavFile::recordings_read_by_sox()
{
    QFETCH(int, bits);
    QFETCH(int, type);
    QFETCH(int, endian);
    QFETCH(int, channels);
    QFETCH(QString, encoding);

    if (QStandardPaths::findExecutable("sox").isEmpty())
        QSKIP("sox is not available");
    QVector<double> fraction;
    const QByteArray data = samples_of(bits, type, endian, 500 * channels, fraction);
    set_in(bits, type, endian, 44100, channels);
    {
        WavFile rec(&settings, &log, nullptr);
        QVERIFY(rec.open(path("rec.wav"), QIODevice::WriteOnly));
        QCOMPARE(rec.write(data.constData(), data.size()), qint64(data.size()));
    }

    QProcess info;
    info.start("sox", {"--i", "-e", path("rec.wav")});
    QVERIFY(info.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(info.readAllStandardOutput()).trimmed(), encoding);

    QFile::remove(path("rec.f64"));
    QVERIFY(run_tool("sox", {"-V1", "rec.wav", "-t", "raw", "-e", "floating-point", "-b", "64", "-L", "rec.f64"}));
    const QByteArray out = read_bytes("rec.f64");
    QCOMPARE(out.size(), fraction.size() * 8);
    for (int i = 0; i < fraction.size(); ++i) {
        const double got = qFromLittleEndian<double>(out.constData() + 8 * i);
        QVERIFY2(std::fabs(got - fraction.at(i)) <= 1e-9, qPrintable(QString("sample %1: sox reads %2, recorded %3")
                                                                         .arg(i)
                                                                         .arg(got, 0, 'g', 10)
                                                                         .arg(fraction.at(i), 0, 'g', 10)));
    }
}

// Files as the program wrote them before: float samples tagged as integer
// PCM and 8-bit samples as "RIFX", each with its type byte. They play as
// they did: the same format in the IN settings and the same sample bytes.
void TestWavFile::older_recordings_play_as_before_data()
{
    QTest::addColumn<QByteArray>("riff");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channels");

    const int S = QAudioFormat::SignedInt, U = QAudioFormat::UnSignedInt, F = QAudioFormat::Float;
    QTest::newRow("f32 little-endian") << QByteArray("RIFF") << 32 << F << 2;
    QTest::newRow("f32 big-endian") << QByteArray("RIFX") << 32 << F << 1;
    QTest::newRow("u8 RIFX") << QByteArray("RIFX") << 8 << U << 1;
    QTest::newRow("s8 RIFX") << QByteArray("RIFX") << 8 << S << 2;
    QTest::newRow("s16 big-endian") << QByteArray("RIFX") << 16 << S << 2;
    QTest::newRow("u24 little-endian") << QByteArray("RIFF") << 24 << U << 1;
}

void TestWavFile::older_recordings_play_as_before()
{
    QFETCH(QByteArray, riff);
    QFETCH(int, bits);
    QFETCH(int, type);
    QFETCH(int, channels);

    const int bytes = 120 * channels * bits / 8;
    write_bytes("old.wav", header(riff.constData(), 36 + bytes, channels, 22050, bits, bytes) + pattern(bytes)
                               + QByteArray(1, char(type)));
    set_in(16, 0, QAudioFormat::LittleEndian, 8000, 3 - channels);
    WavFile play(&settings, &log, nullptr);
    QVERIFY(play.open(path("old.wav"), QIODevice::ReadOnly));
    const int endian = riff == "RIFF" ? QAudioFormat::LittleEndian : QAudioFormat::BigEndian;
    QCOMPARE(in_format(settings), (InFormat{bits, type, endian, 22050, channels}));
    QCOMPARE(play.readAll(), pattern(bytes));
}

// A recording that never got its type byte (the program killed, the machine
// down) plays as the type it was recorded in, in every format the sound
// server delivers: float by its tag, the others by WAV's rules, which are
// those formats' own.
void TestWavFile::cut_recording_plays_as_its_type_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("endian");

    const int S = QAudioFormat::SignedInt, U = QAudioFormat::UnSignedInt, F = QAudioFormat::Float;
    const int L = QAudioFormat::LittleEndian, B = QAudioFormat::BigEndian;
    QTest::newRow("u8") << 8 << U << B;
    QTest::newRow("s16le") << 16 << S << L;
    QTest::newRow("s16be") << 16 << S << B;
    QTest::newRow("s24le") << 24 << S << L;
    QTest::newRow("s24be") << 24 << S << B;
    QTest::newRow("s32le") << 32 << S << L;
    QTest::newRow("s32be") << 32 << S << B;
    QTest::newRow("f32le") << 32 << F << L;
    QTest::newRow("f32be") << 32 << F << B;
}

void TestWavFile::cut_recording_plays_as_its_type()
{
    QFETCH(int, bits);
    QFETCH(int, type);
    QFETCH(int, endian);

    QVector<double> fraction;
    const QByteArray data = samples_of(bits, type, endian, 600, fraction);
    set_in(bits, type, endian, 48000, 2);
    WavFile rec(&settings, &log, nullptr);
    rec.header_patch_ms = 0;  // the header counts every block
    QVERIFY(rec.open(path("rec.wav"), QIODevice::WriteOnly));
    const int half = data.size() / 2;
    QCOMPARE(rec.write(data.constData(), half), qint64(half));
    QCOMPARE(rec.write(data.constData() + half, data.size() - half), qint64(data.size() - half));
    // What a kill leaves on disk: the header and the samples, no type byte.
    const QByteArray cut = read_bytes("rec.wav");
    QCOMPARE(cut.size(), 44 + data.size());
    rec.close();
    write_bytes("cut.wav", cut);

    set_in(16, 0, 1 - endian, 8000, 1);
    WavFile play(&settings, &log, nullptr);
    QVERIFY(play.open(path("cut.wav"), QIODevice::ReadOnly));
    const int played_endian = bits == 8 ? int(QAudioFormat::LittleEndian) : endian;
    QCOMPARE(in_format(settings), (InFormat{bits, type, played_endian, 48000, 2}));
    QCOMPARE(play.readAll(), data);
}

void TestWavFile::append_goes_on_after_the_samples_data()
{
    // The IN format at the second opening, against a first recording of
    // 16-bit signed little-endian stereo at 48 kHz; a 16-bit file whose
    // data ends in half a frame (`odd`) keeps its whole frames.
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("endian");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("odd");
    QTest::addColumn<bool>("goes_on");
    const int S = QAudioFormat::SignedInt, U = QAudioFormat::UnSignedInt;
    const int L = QAudioFormat::LittleEndian, B = QAudioFormat::BigEndian;
    QTest::newRow("same format") << 16 << S << L << 48000 << 2 << false << true;
    QTest::newRow("same format, half a frame at the end") << 16 << S << L << 48000 << 2 << true << true;
    QTest::newRow("other rate") << 16 << S << L << 44100 << 2 << false << false;
    QTest::newRow("other channels") << 16 << S << L << 48000 << 1 << false << false;
    QTest::newRow("other type") << 16 << U << L << 48000 << 2 << false << false;
    QTest::newRow("other byte order") << 16 << S << B << 48000 << 2 << false << false;
    QTest::newRow("other size") << 24 << S << L << 48000 << 2 << false << false;
}

void TestWavFile::append_goes_on_after_the_samples()
{
    QFETCH(int, bits);
    QFETCH(int, type);
    QFETCH(int, endian);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(bool, odd);
    QFETCH(bool, goes_on);

    const QString name = path("append.wav");
    const QByteArray first = pattern(400 + (odd ? 2 : 0));
    const QByteArray whole = first.left(400);  // 100 frames of 4 bytes
    const QByteArray second = pattern(200);
    set_in(16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, 48000, 2);
    {
        WavFile rec(&settings, &log, nullptr);
        QVERIFY(rec.open(name, QIODevice::WriteOnly));
        QCOMPARE(rec.write(first.constData(), first.size()), qint64(first.size()));
    }
    const QByteArray finished = read_bytes("append.wav");

    set_in(bits, type, endian, rate, channels);
    {
        WavFile rec(&settings, &log, nullptr);
        QCOMPARE(rec.open(name, QIODevice::Append), goes_on);
        if (goes_on) {
            QCOMPARE(rec.data_size, whole.size());
            QCOMPARE(rec.write(second.constData(), second.size()), qint64(second.size()));
        }
    }
    // The IN settings stay as they were set.
    QCOMPARE(settings.in_rate, rate);
    QCOMPARE(settings.in_bits, bits);
    if (!goes_on) {
        QCOMPARE(read_bytes("append.wav"), finished);
        QCOMPARE(log_count(QStringLiteral("Cannot go on recording: the file's format is not the IN format.")), 1);
        return;
    }
    const QByteArray done = read_bytes("append.wav");
    const int data = whole.size() + second.size();
    QCOMPARE(done.size(), 44 + data + 1);
    QCOMPARE(qFromLittleEndian<qint32>(done.constData() + 4), data + 36);
    QCOMPARE(qFromLittleEndian<qint32>(done.constData() + 40), data);
    QCOMPARE(done.mid(44, data), whole + second);
    QCOMPARE(done.at(44 + data), char(QAudioFormat::SignedInt));
    WavFile play(&settings, &log, nullptr);
    QVERIFY(play.open(name, QIODevice::ReadOnly));
    QCOMPARE(play.frame_count(), data / 4);
}

KARVELITH_SOUND_TEST_MAIN(TestWavFile)
#include "tst_wavfile.moc"
