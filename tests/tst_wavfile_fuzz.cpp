// Random-mutation run over the header reader: valid files of every kind,
// damaged byte by byte, truncated, extended, with lying sizes, and plain
// noise. A fixed seed keeps every run the same; any failure names the input.

#include "wav/wavfile.h"

#include "core/logpanel.h"
#include "core/settings.h"
#include "tests/soundtestmain.h"

#include <QAudioFormat>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

namespace {

// Number of mutated inputs per run. The last check requires that more than a twentieth of them,
// 1000 here, open for playback.
const int input_count = 20000;

// Writes v little-endian, low byte first, over the two bytes at offset at. The caller must keep at
// + 1 inside b.
void put16(QByteArray& b, int at, qint16 v)
{
    for (int i = 0; i < 2; ++i)
        b[at + i] = char((quint16(v) >> (8 * i)) & 0xff);
}

// Works like put16 but writes four bytes. It is used for the RIFF size, the format fields and the
// data size.
void put32(QByteArray& b, int at, qint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((quint32(v) >> (8 * i)) & 0xff);
}

// Builds a seed file: a 44-byte header with its fields at fixed offsets, then data_bytes + tail
// filler bytes, so the tail lies after the declared data. The offsets are RIFF size 4, format size
// 16, audio format 20, channels 22, rate 24, byte rate 28, block align 32, bits 34 and data size
// 40. A type of -1 leaves out the trailing type byte.
QByteArray make_file(const char* riff, int channels, int rate, int bits, int data_bytes, int type, int tail)
{
    QByteArray b(44, 0);
    b.replace(0, 4, riff, 4);
    b.replace(8, 8, "WAVEfmt ", 8);
    put32(b, 16, 16);
    put16(b, 20, 1);
    put16(b, 22, qint16(channels));
    put32(b, 24, rate);
    // The byte rate and block align are derived from the other fields. For example, 2 channels at
    // 44100 Hz and 16 bits give 176400 and 4.
    put32(b, 28, channels * rate * bits / 8);
    put16(b, 32, qint16(channels * bits / 8));
    put16(b, 34, qint16(bits));
    b.replace(36, 4, "data", 4);
    put32(b, 40, data_bytes);
    for (int i = 0; i < data_bytes + tail; ++i)
        b.append(char(i * 13 + 5));
    // The RIFF size counts every byte after the first 8, the tail included.
    put32(b, 4, b.size() - 8);
    if (type >= 0) {
        b.append(char(type));
        // The appended type byte stays outside the RIFF size, so the size written here equals the
        // one written above.
        put32(b, 4, b.size() - 9);
    }
    return b;
}

// Holds the five input-format settings, so they can be compared before and after an open to see
// whether the reader wrote them.
struct InFormat {
    int bits, type, endian, rate, channels;
    bool operator==(const InFormat& o) const
    {
        return bits == o.bits && type == o.type && endian == o.endian && rate == o.rate && channels == o.channels;
    }
    bool operator!=(const InFormat& o) const { return !(*this == o); }
};

InFormat in_format(const Settings& s)
{
    return {s.in_bits, s.in_type, s.in_endian, s.in_rate, s.in_channels};
}

}  // namespace

class TestWavFileFuzz : public QObject
{
    Q_OBJECT

public:
    // log is declared before settings, so it is already built when settings receives its address.
    // The log is then pointed back at the settings.
    TestWavFileFuzz() : log(nullptr), settings(&log) { log.set_settings(&settings); }

private:
    LogPanel log;
    Settings settings;
    QTemporaryDir dir;
    // Every draw in mutate, check and the choice of seed comes from this one engine. Adding or
    // removing a single pick call anywhere therefore changes every input after it.
    std::mt19937 rng{20261216u};
    // Counts the inputs that opened for playback and passed the format checks. mutated_headers
    // requires enough of them.
    int played = 0;

    // Returns a uniform integer from lo to hi, both ends included.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    QByteArray mutate(QByteArray b);
    QString check(const QByteArray& input, QIODevice::OpenMode mode);

private slots:
    void mutated_headers();
};

QByteArray TestWavFileFuzz::mutate(QByteArray b)
{
    // These are edge values to write into header fields: small sizes, the offsets of the header's
    // own fields, and the 16-bit and 32-bit limits. 5644800 is the highest sample rate that check
    // accepts, and 5644801 is one above it.
    static const qint32 interesting[] = {0,         1,       -1,      2,          3,
                                         4,         6,       8,       12,         16,
                                         18,        24,      32,      36,         40,
                                         44,        255,     256,     0x7fff,     -0x8000,
                                         0xffff,    5644800, 5644801, 0x7fffffff, qint32(0x80000000u),
                                         0x40000000};
    static const int fields16[] = {20, 22, 32, 34};
    static const int fields32[] = {4, 16, 24, 28, 40};
    static const char* ids[] = {"RIFF", "RIFX", "WAVE", "fmt ", "data", "LIST", "fact", "\0\0\0\0"};

    // Half the inputs get a single mutation. The rest get two to four, each acting on the output
    // of the one before.
    const int steps = pick(0, 1) ? 1 : pick(2, 4);
    for (int s = 0; s < steps; ++s) {
        // Cases past the last one repeat the gentle ones, so that enough
        // inputs reach the reads.
        const int kind = pick(0, 12);
        // Kinds 9 to 12 map by parity onto case 5 or 6: 10 and 12 append bytes, and 9 and 11 set
        // the data size. Each of those two cases is therefore drawn 3 times in 13.
        switch (kind > 8 ? 5 + (kind & 1) : kind) {
        case 0:  // random bytes anywhere, mostly in the header
            for (int n = pick(1, 6); n > 0 && !b.isEmpty(); --n)
                b[pick(0, qMin(b.size(), pick(0, 1) ? 48 : b.size()) - 1)] = char(pick(0, 255));
            break;
        case 1:  // an interesting value in a 32-bit field
            // Mutations that write at fixed header offsets, up to byte 43, are skipped once the
            // array is shorter than 44 bytes.
            if (b.size() >= 44)
                put32(b, fields32[pick(0, 4)], interesting[pick(0, int(std::size(interesting)) - 1)]);
            break;
        case 2:  // an interesting value in a 16-bit field
            if (b.size() >= 44)
                put16(b, fields16[pick(0, 3)], qint16(interesting[pick(0, int(std::size(interesting)) - 1)]));
            break;
        case 3:  // an id in the wrong place
            if (b.size() >= 44)
                b.replace(4 * pick(0, 10), 4, ids[pick(0, 7)], 4);
            break;
        case 4:  // truncation
            // The new length can be anything from 0 to the whole array, so empty files occur too.
            b.truncate(pick(0, b.size()));
            break;
        case 5:  // more bytes at the end
            for (int n = pick(1, 300); n > 0; --n)
                b.append(char(pick(0, 255)));
            break;
        case 6:  // a data size near the truth or far from it
            if (b.size() >= 44)
                put32(b, 40, pick(0, 1) ? b.size() - 44 + pick(-10, 10) : qint32(rng()));
            break;
        case 7:  // a chunk between the format and the data
            if (b.size() >= 44)
                b.insert(36, QByteArray("LIST\x04\0\0\0INFO", 12));
            break;
        case 8:  // noise
            // Replaces the whole input with 0 to 200 random bytes.
            b = QByteArray(pick(0, 200), 0);
            for (char& c : b)
                c = char(pick(0, 255));
            break;
        default:
            break;
        }
    }
    // Mostly keep the RIFF size consistent so that the later checks are reached.
    if (b.size() >= 44 && pick(0, 3) != 0)
        put32(b, 4, b.size() - pick(8, 9));
    return b;
}

// Empty when every promise holds for this input, else what broke.
QString TestWavFileFuzz::check(const QByteArray& input, QIODevice::OpenMode mode)
{
    const QString name = dir.filePath(QStringLiteral("fuzz.wav"));
    // No seed carries these values, such as 12 bits or 777 Hz. A refused open or a probe that
    // writes any of these fields therefore shows up in the comparison.
    settings.in_bits = 12;
    settings.in_type = 0;
    settings.in_endian = 1;
    settings.in_rate = 777;
    settings.in_channels = 1;
    const InFormat before = in_format(settings);

    // Each open uses a fresh reader. A refused open must leave it closed, leave the settings as
    // set above, and give an error text with the reader's prefix.
    WavFile wav(&settings, &log, nullptr);
    if (!wav.open(name, mode)) {
        if (wav.isOpen())
            return QStringLiteral("a refused file stays open");
        if (in_format(settings) != before)
            return QStringLiteral("a refused file changed the settings");
        if (!wav.errorString().startsWith(QLatin1String("Wav file error(")))
            return QStringLiteral("no error text: ") + wav.errorString();
        return QString();
    }
    // Asking for ReadWrite is a probe: the file must still open read-only and the settings must
    // stay unchanged. Asking for ReadOnly is a playback open, which copies the file's format into
    // the settings.
    const bool probe = mode == QIODevice::ReadWrite;
    if (wav.openMode() & QIODevice::WriteOnly)
        return QStringLiteral("opened for writing");
    if (probe && in_format(settings) != before)
        return QStringLiteral("the probe changed the settings");
    if (wav.sample_rate < 1 || wav.sample_rate > 5644800)
        return QStringLiteral("rate %1 accepted").arg(wav.sample_rate);
    if (wav.block_align <= 0 || wav.block_align != wav.num_channels * wav.bits_per_sample / 8)
        return QStringLiteral("block align %1 accepted").arg(wav.block_align);
    // The data must fit in the input after the 44-byte header. For example, a 100-byte input
    // allows at most 56 data bytes.
    if (wav.data_size < 0 || 44 + qint64(wav.data_size) > input.size())
        return QStringLiteral("data size %1 accepted for %2 bytes").arg(wav.data_size).arg(input.size());
    // Frames are whole blocks: 401 data bytes with a block align of 4 give 100 frames.
    if (wav.frame_count() != wav.data_size / wav.block_align)
        return QStringLiteral("frame count");
    // The summary must have exactly four lines, which means three newlines.
    if (wav.to_info().split(QLatin1Char('\n')).size() != 4)
        return QStringLiteral("summary");
    if (!probe) {
        const InFormat after = in_format(settings);
        if (after.rate != wav.sample_rate || after.bits != wav.bits_per_sample || after.channels != wav.num_channels)
            return QStringLiteral("format not copied");
        if (after.type < 0 || after.type > 3)
            return QStringLiteral("type %1").arg(after.type);
        ++played;
    }

    // Samples are expected right after the 44-byte header. The size check above keeps this slice
    // inside the input.
    const QByteArray data = input.mid(44, wav.data_size);
    if (wav.readAll() != data)
        return QStringLiteral("samples differ or run past the data");
    // readAll must stop at the end of the declared data and leave later bytes, such as a type byte
    // or a tail, unread.
    if (!wav.atEnd() || wav.bytesAvailable() != 0)
        return QStringLiteral("not at the end after the data");
    for (int i = 0; i < 3; ++i) {
        // Positions and lengths reach 5 past both ends of the data, so the edges get hit.
        const qint64 pos = pick(-5, wav.data_size + 5);
        const qint64 len = pick(-5, wav.data_size + 5);
        // The buffer holds one byte more than the request, and at least one byte, so data() has
        // room even for a zero or negative length.
        QByteArray buf(int(qMax<qint64>(len, 0)) + 1, '\0');
        const qint64 n = wav.read_data(buf.data(), pos, len);
        // The expected count is 0 for a negative position or a length of 0 or less. Otherwise it
        // is the request cut off at the end of the data. With 400 data bytes, pos 398 and len 5
        // give 2, while pos 403 gives 0.
        const qint64 expected = pos < 0 || len <= 0 ? 0 : qMax<qint64>(0, qMin<qint64>(len, wav.data_size - pos));
        if (n != expected)
            return QStringLiteral("read_data(%1, %2) gave %3").arg(pos).arg(len).arg(n);
        if (n > 0 && buf.left(int(n)) != data.mid(int(pos), int(n)))
            return QStringLiteral("read_data(%1, %2) content").arg(pos).arg(len);
    }
    // reset must go back to the first sample, so a second readAll yields the same bytes.
    if (!wav.reset() || wav.readAll() != data)
        return QStringLiteral("samples differ after a rewind");
    return QString();
}

void TestWavFileFuzz::mutated_headers()
{
    // The seven seeds cover both RIFF ids, 8 to 32 bits, one and two channels, the top accepted
    // rate, each type byte from 0 to 3, no type byte, bytes after the data, and an empty data
    // chunk.
    const QList<QByteArray> seeds = {
        make_file("RIFF", 2, 44100, 16, 400, 1, 0),  make_file("RIFX", 1, 8000, 8, 33, 2, 0),
        make_file("RIFF", 2, 48000, 24, 60, 3, 0),   make_file("RIFX", 1, 5644800, 32, 16, 0, 0),
        make_file("RIFF", 1, 11025, 8, 101, -1, 0),   // another program's file
        make_file("RIFF", 2, 22050, 16, 40, -1, 18),  // a chunk after the data
        make_file("RIFF", 1, 8000, 16, 0, 1, 0),      // an empty recording
    };
    const QString name = dir.filePath(QStringLiteral("fuzz.wav"));
    for (int i = 0; i < input_count; ++i) {
        const QByteArray input = mutate(seeds[pick(0, int(seeds.size()) - 1)]);
        {
            // This QFile closes at the end of its scope, before check opens the same file.
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(input), qint64(input.size()));
        }
        // Each input is opened once to play and once to probe. A failure message gives the index,
        // the mode and the first 64 bytes in hex, enough to rebuild the case.
        for (QIODevice::OpenMode mode : {QIODevice::ReadOnly, QIODevice::ReadWrite}) {
            const QString fault = check(input, mode);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("input %1 (%2): %3; bytes %4")
                                                     .arg(i)
                                                     .arg(mode == QIODevice::ReadOnly ? "play" : "probe")
                                                     .arg(fault)
                                                     .arg(QString::fromLatin1(input.left(64).toHex()))));
        }
        // Neither open may have written to the file.
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(f.readAll() == input, "the reader changed the file");
        // The log's text is cleared every ten inputs so it does not keep growing over the run.
        if (i % 10 == 0)
            log.txt_log->clear();
    }
    // The run is only worth something if many inputs get past the checks.
    qInfo("%d of %d inputs played", played, input_count);
    // More than 1000 of the 20000 inputs must have played. Otherwise the run mostly tests
    // refusals.
    QVERIFY(played > input_count / 20);
}

KARVELITH_SOUND_TEST_MAIN(TestWavFileFuzz)
#include "tst_wavfile_fuzz.moc"
