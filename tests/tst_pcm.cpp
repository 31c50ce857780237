/*
 * Pins down the PCM codec. data2pcm reads count samples of size bytes each, stepping stride bytes
 * between them, into doubles; pcm2data writes one double as one sample. Table tests fix exact
 * byte-to-value pairs for each size, sample type and endianness, including truncation, saturation
 * and NaN on encode, and the rejected sizes and counts that must leave buffers untouched. Two
 * randomized sweeps with fixed seeds then check that decoding and re-encoding returns the input
 * bytes, and that strided block decoding agrees with decoding each sample alone.
 */
#include "core/pcm.h"

#include <QtTest>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// One-letter aliases keep the data rows short. The rows show that X (Unknown) is read as signed
// for 1 byte and as float for 4 bytes.
const QAudioFormat::SampleType S = QAudioFormat::SignedInt;
const QAudioFormat::SampleType U = QAudioFormat::UnSignedInt;
const QAudioFormat::SampleType F = QAudioFormat::Float;
const QAudioFormat::SampleType X = QAudioFormat::Unknown;
const QAudioFormat::Endian LE = QAudioFormat::LittleEndian;
const QAudioFormat::Endian BE = QAudioFormat::BigEndian;

// Each int is truncated to a char, so literals from 0x80 to 0xff fit.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

QByteArray float_bytes(float f, QAudioFormat::Endian endian)
{
    unsigned char raw[4];
    std::memcpy(raw, &f, 4);  // host is little endian
    QByteArray b(reinterpret_cast<const char*>(raw), 4);
    // Big-endian rows get the same bytes in reverse order.
    if (endian == BE)
        std::reverse(b.begin(), b.end());
    return b;
}

}  // namespace

class TestPcm : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void decode_stride_picks_one_channel();
    void decode_leaves_out_untouched_data();
    void decode_leaves_out_untouched();
    void encode_data();
    void encode();
    void encode_writes_nothing_for_bad_size();
    void round_trip_every_format();
    void block_decodes_as_sample_by_sample();
};

void TestPcm::decode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("size");
    QTest::addColumn<QAudioFormat::SampleType>("type");
    QTest::addColumn<QAudioFormat::Endian>("endian");
    QTest::addColumn<double>("value");

    // Integers decode to their raw code with no scaling: unsigned from 0 to 2^N-1, and signed as
    // two's complement. So 0x80 is 128 unsigned and -128 signed.
    QTest::newRow("u8 0x80") << bytes({0x80}) << 1 << U << LE << 128.0;
    QTest::newRow("s8 0x80") << bytes({0x80}) << 1 << S << BE << -128.0;
    // One-byte float and unknown samples are read as signed 8-bit.
    QTest::newRow("float8 0x80") << bytes({0x80}) << 1 << F << LE << -128.0;
    QTest::newRow("unknown8 0x80") << bytes({0x80}) << 1 << X << LE << -128.0;
    QTest::newRow("s16le") << bytes({0x34, 0x12}) << 2 << S << LE << 4660.0;
    QTest::newRow("s16be") << bytes({0x12, 0x34}) << 2 << S << BE << 4660.0;
    QTest::newRow("u16 ffff") << bytes({0xff, 0xff}) << 2 << U << LE << 65535.0;
    QTest::newRow("s16 ffff") << bytes({0xff, 0xff}) << 2 << S << BE << -1.0;
    QTest::newRow("s16le min") << bytes({0x00, 0x80}) << 2 << S << LE << -32768.0;
    QTest::newRow("u16be") << bytes({0x80, 0x01}) << 2 << U << BE << 32769.0;
    // Sign extension comes from the top byte: 0x800001 is -8388607 signed and 8388609 unsigned.
    QTest::newRow("s24le") << bytes({0x01, 0x00, 0x80}) << 3 << S << LE << -8388607.0;
    QTest::newRow("u24le") << bytes({0x01, 0x00, 0x80}) << 3 << U << LE << 8388609.0;
    QTest::newRow("s24be") << bytes({0x80, 0x00, 0x01}) << 3 << S << BE << -8388607.0;
    QTest::newRow("u24be") << bytes({0x80, 0x00, 0x01}) << 3 << U << BE << 8388609.0;
    QTest::newRow("s24le max") << bytes({0xff, 0xff, 0x7f}) << 3 << S << LE << 8388607.0;
    QTest::newRow("u32le max") << bytes({0xff, 0xff, 0xff, 0xff}) << 4 << U << LE << 4294967295.0;
    QTest::newRow("s32le -1") << bytes({0xff, 0xff, 0xff, 0xff}) << 4 << S << LE << -1.0;
    QTest::newRow("s32be min") << bytes({0x80, 0x00, 0x00, 0x00}) << 4 << S << BE << -2147483648.0;
    // Floats are scaled by 2^31, so 1.0 reads as 2147483648 and -0.5 as -1073741824.
    QTest::newRow("f32le 1.0") << bytes({0x00, 0x00, 0x80, 0x3f}) << 4 << F << LE << 2147483648.0;
    QTest::newRow("f32be -0.5") << bytes({0xbf, 0x00, 0x00, 0x00}) << 4 << F << BE << -1073741824.0;
    QTest::newRow("unknown32 reads float") << bytes({0x00, 0x00, 0x80, 0x3f}) << 4 << X << LE << 2147483648.0;
    // Non-finite floats read as 0.
    QTest::newRow("f32 NaN reads 0") << float_bytes(std::numeric_limits<float>::quiet_NaN(), LE) << 4 << F << LE << 0.0;
    QTest::newRow("f32 +inf reads 0") << float_bytes(std::numeric_limits<float>::infinity(), BE) << 4 << F << BE << 0.0;
}

void TestPcm::decode()
{
    QFETCH(QByteArray, data);
    QFETCH(int, size);
    QFETCH(QAudioFormat::SampleType, type);
    QFETCH(QAudioFormat::Endian, endian);
    QFETCH(double, value);
    // Preset to a value no row expects, so a call that writes nothing fails the compare.
    double out = 12345.0;
    // With stride equal to size and a count of 1, this reads one sample from the start of data.
    data2pcm(data.constData(), size, size, type, endian, &out, 1);
    QCOMPARE(out, value);
}

void TestPcm::decode_stride_picks_one_channel()
{
    // 16-bit little-endian stereo: channel 1 is 1, 2, 3; channel 2 is -1, -2, -3.
    const QByteArray block = bytes({1, 0, 0xff, 0xff, 2, 0, 0xfe, 0xff, 3, 0, 0xfd, 0xff});
    double ch1[3] = {0, 0, 0};
    double ch2[3] = {0, 0, 0};
    // Stride 4 skips the other channel's 2 bytes, and the second call starts 2 bytes in.
    data2pcm(block.constData(), 2, 4, S, LE, ch1, 3);
    data2pcm(block.constData() + 2, 2, 4, S, LE, ch2, 3);
    QCOMPARE(ch1[0], 1.0);
    QCOMPARE(ch1[1], 2.0);
    QCOMPARE(ch1[2], 3.0);
    QCOMPARE(ch2[0], -1.0);
    QCOMPARE(ch2[1], -2.0);
    QCOMPARE(ch2[2], -3.0);

    // Every second frame, as with a sampling ratio of 2.
    double every_other[2] = {0, 0};
    // Stride 8 reads the frames at bytes 0 and 8, giving 1 and 3.
    data2pcm(block.constData(), 2, 8, S, LE, every_other, 2);
    QCOMPARE(every_other[0], 1.0);
    QCOMPARE(every_other[1], 3.0);
}

void TestPcm::decode_leaves_out_untouched_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QAudioFormat::SampleType>("type");
    QTest::addColumn<int>("count");

    // Inputs the decoder leaves alone: 3-byte float or unknown, sizes outside 1 to 4, and counts
    // of zero or below.
    QTest::newRow("3-byte float") << 3 << F << 2;
    QTest::newRow("3-byte unknown") << 3 << X << 2;
    QTest::newRow("size 0") << 0 << S << 2;
    QTest::newRow("size 5") << 5 << S << 2;
    QTest::newRow("count 0") << 2 << S << 0;
    QTest::newRow("count negative") << 2 << S << -3;
}

void TestPcm::decode_leaves_out_untouched()
{
    QFETCH(int, size);
    QFETCH(QAudioFormat::SampleType, type);
    QFETCH(int, count);
    const QByteArray block(16, char(0x11));
    double out[2] = {7.0, 7.0};
    // The block is filled with 0x11, so any write would replace the 7.0 sentinels. qMax keeps the
    // stride positive for the size 0 row.
    data2pcm(block.constData(), size, qMax(size, 1), type, LE, out, count);
    QCOMPARE(out[0], 7.0);
    QCOMPARE(out[1], 7.0);
}

void TestPcm::encode_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("size");
    QTest::addColumn<QAudioFormat::SampleType>("type");
    QTest::addColumn<QAudioFormat::Endian>("endian");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("s16be 4660") << 4660.0 << 2 << S << BE << bytes({0x12, 0x34});
    QTest::newRow("s8 -1") << -1.0 << 1 << S << LE << bytes({0xff});
    // Encoding truncates toward zero: -1.9 becomes -1 (0xffff), and 127.5 becomes 127.
    QTest::newRow("s16le -1.9 truncates") << -1.9 << 2 << S << LE << bytes({0xff, 0xff});
    QTest::newRow("u24be max") << 16777215.0 << 3 << U << BE << bytes({0xff, 0xff, 0xff});
    QTest::newRow("s24le min") << -8388608.0 << 3 << S << LE << bytes({0x00, 0x00, 0x80});
    QTest::newRow("u32le max") << 4294967295.0 << 4 << U << LE << bytes({0xff, 0xff, 0xff, 0xff});
    QTest::newRow("s32be") << -2.0 << 4 << S << BE << bytes({0xff, 0xff, 0xff, 0xfe});
    // Floats encode by dividing by 2^31, so 1073741824 becomes 0.5f and -2147483648 becomes -1.0f.
    QTest::newRow("f32le half") << 1073741824.0 << 4 << F << LE << float_bytes(0.5f, LE);
    QTest::newRow("f32be half") << 1073741824.0 << 4 << F << BE << float_bytes(0.5f, BE);
    QTest::newRow("unknown32 writes float") << -2147483648.0 << 4 << X << LE << float_bytes(-1.0f, LE);
    QTest::newRow("u8 127.5 truncates") << 127.5 << 1 << U << LE << bytes({0x7f});

    // Values outside the code range saturate instead of wrapping.
    QTest::newRow("s16 40000 saturates") << 40000.0 << 2 << S << LE << bytes({0xff, 0x7f});
    QTest::newRow("s16 -40000 saturates") << -40000.0 << 2 << S << BE << bytes({0x80, 0x00});
    QTest::newRow("u8 300 saturates") << 300.0 << 1 << U << LE << bytes({0xff});
    // Unsigned codes clamp at 0 instead of wrapping to the top.
    QTest::newRow("u8 -1 saturates") << -1.0 << 1 << U << LE << bytes({0x00});
    QTest::newRow("s8 200 saturates") << 200.0 << 1 << S << LE << bytes({0x7f});
    QTest::newRow("u24 -5 saturates") << -5.0 << 3 << U << LE << bytes({0x00, 0x00, 0x00});
    QTest::newRow("s32 1e12 saturates") << 1e12 << 4 << S << LE << bytes({0xff, 0xff, 0xff, 0x7f});
    QTest::newRow("u32 1e12 saturates") << 1e12 << 4 << U << BE << bytes({0xff, 0xff, 0xff, 0xff});
    QTest::newRow("s16 +inf saturates") << std::numeric_limits<double>::infinity() << 2 << S << LE
                                        << bytes({0xff, 0x7f});
    // Floats clamp to the range from -1.0 to 1.0.
    QTest::newRow("f32 2.0 saturates at 1.0") << 2.0 * 2147483648.0 << 4 << F << LE << float_bytes(1.0f, LE);
    QTest::newRow("f32 -inf saturates") << -std::numeric_limits<double>::infinity() << 4 << F << BE
                                        << float_bytes(-1.0f, BE);

    // NaN is the zero code.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("s16 NaN") << nan << 2 << S << LE << bytes({0x00, 0x00});
    // For unsigned samples the zero code is all 0x00 bytes, not the midpoint.
    QTest::newRow("u8 NaN") << nan << 1 << U << LE << bytes({0x00});
    QTest::newRow("u32 NaN") << nan << 4 << U << LE << bytes({0x00, 0x00, 0x00, 0x00});
    QTest::newRow("f32 NaN") << nan << 4 << F << LE << float_bytes(0.0f, LE);

    // No device has 3-byte floats; they are written as signed 24-bit.
    QTest::newRow("3-byte float as s24le") << -8388608.0 << 3 << F << LE << bytes({0x00, 0x00, 0x80});
    // 4660 is 0x001234, written as three big-endian bytes.
    QTest::newRow("3-byte unknown as s24be") << 4660.0 << 3 << X << BE << bytes({0x00, 0x12, 0x34});
    QTest::newRow("3-byte float saturates") << 1e9 << 3 << F << LE << bytes({0xff, 0xff, 0x7f});
}

void TestPcm::encode()
{
    QFETCH(double, value);
    QFETCH(int, size);
    QFETCH(QAudioFormat::SampleType, type);
    QFETCH(QAudioFormat::Endian, endian);
    QFETCH(QByteArray, data);
    // Six 0x5a bytes leave at least two trailing bytes to reveal any write past the sample.
    // Comparing hex gives readable failure output.
    QByteArray out(6, char(0x5a));
    pcm2data(value, out.data(), size, type, endian);
    QCOMPARE(out.left(size).toHex(), data.toHex());
    QCOMPARE(out.mid(size), QByteArray(6 - size, char(0x5a)));  // nothing beyond the sample
}

void TestPcm::encode_writes_nothing_for_bad_size()
{
    // Sizes outside 1 to 4 must leave all eight bytes as they were.
    for (int size : {0, -1, 5, 8}) {
        QByteArray out(8, char(0x5a));
        pcm2data(100.0, out.data(), size, S, LE);
        QCOMPARE(out, QByteArray(8, char(0x5a)));
    }
}

void TestPcm::round_trip_every_format()
{
    // Decoding and re-encoding any bytes gives them back, for every format the
    // codec defines (3-byte floats excluded; float NaN/inf and out-of-range
    // floats decode to values that cannot give the same bits back).
    QRandomGenerator rng(42);
    // Covers every type, including Unknown, at each size and each endianness.
    const QAudioFormat::SampleType types[] = {S, U, F, X};
    const QAudioFormat::Endian endians[] = {LE, BE};
    for (int size = 1; size <= 4; ++size) {
        for (QAudioFormat::SampleType type : types) {
            // 3-byte float and unknown samples have no decode, and encode writes them as signed
            // 24-bit, so they cannot round-trip.
            if (size == 3 && (type == F || type == X))
                continue;
            for (QAudioFormat::Endian endian : endians) {
                for (int i = 0; i < 2000; ++i) {
                    QByteArray in(size, Qt::Uninitialized);
                    for (int b = 0; b < size; ++b)
                        in[b] = char(rng.bounded(256));
                    // Random 4-byte patterns can be NaN, an infinity or a float beyond ±1.0. These
                    // formats therefore get a float drawn from the range -1.0 up to 1.0 instead.
                    if (size == 4 && (type == F || type == X)) {
                        float f = float(rng.generateDouble() * 2.0 - 1.0);
                        in = float_bytes(f, endian);
                    }
                    double value = 0;
                    data2pcm(in.constData(), size, size, type, endian, &value, 1);
                    QByteArray out(size, char(0));
                    pcm2data(value, out.data(), size, type, endian);
                    // Reports the first mismatch with its format, the input and output bytes in
                    // hex, and the decoded value to 12 significant digits.
                    if (out != in)
                        QFAIL(qPrintable(QString("size %1 type %2 endian %3: %4 -> %5 -> %6")
                                             .arg(size)
                                             .arg(type)
                                             .arg(endian)
                                             .arg(QString(in.toHex()))
                                             .arg(value, 0, 'g', 12)
                                             .arg(QString(out.toHex()))));
                }
            }
        }
    }
}

// A whole block of either channel, mono or stereo, decodes to what each
// sample gives alone, up to the block's last byte.
void TestPcm::block_decodes_as_sample_by_sample()
{
    QRandomGenerator rng(7);
    const QAudioFormat::SampleType types[] = {S, U, F, X};
    for (int size = 1; size <= 4; ++size) {
        for (QAudioFormat::SampleType type : types) {
            for (QAudioFormat::Endian endian : {LE, BE}) {
                for (int channels : {1, 2}) {
                    // For the last channel, the last frame's sample ends exactly at the block's
                    // last byte.
                    const int frames = 37;
                    QByteArray block(frames * channels * size, Qt::Uninitialized);
                    for (char& b : block)
                        b = char(rng.bounded(256));
                    for (int ch = 0; ch < channels; ++ch) {
                        // The frame stride covers every channel, and channel ch starts ch*size
                        // bytes in. For stereo 16-bit, channel 1 reads bytes 2-3, 6-7 and so on.
                        const int stride = channels * size;
                        // Sized exactly, so that the sanitizer sees any byte
                        // read past the block's end.
                        const std::vector<char> exact(block.begin(), block.end());
                        // Prefilled with 12345.0. The 3-byte float and unknown cases are not
                        // skipped: there both calls leave 12345.0 in place and still agree.
                        std::vector<double> whole(frames, 12345.0);
                        data2pcm(exact.data() + ch * size, size, stride, type, endian, whole.data(), frames);
                        for (int i = 0; i < frames; ++i) {
                            double one = 12345.0;
                            data2pcm(exact.data() + ch * size + i * stride, size, size, type, endian, &one, 1);
                            // Written as a negated equality, so a NaN on either side also fails.
                            if (!(one == whole[size_t(i)]))
                                QFAIL(qPrintable(QString("size %1 type %2 endian %3 channels %4 ch %5 frame %6: "
                                                         "%7 against %8")
                                                     .arg(size)
                                                     .arg(type)
                                                     .arg(endian)
                                                     .arg(channels)
                                                     .arg(ch)
                                                     .arg(i)
                                                     .arg(whole[size_t(i)], 0, 'g', 12)
                                                     .arg(one, 0, 'g', 12)));
                        }
                    }
                }
            }
        }
    }
}

// No application object is created, since these tests touch only the codec.
QTEST_APPLESS_MAIN(TestPcm)
#include "tst_pcm.moc"
