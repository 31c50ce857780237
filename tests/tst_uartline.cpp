// Bytes sent by the transmitter into output frames, decoded back into
// samples as the capture stores them (every ratio-th frame of one channel)
// and handed to the receiver block by block, as a loopback cable would.

#include "core/logpanel.h"
#include "core/pcm.h"
#include "core/settings.h"
#include "uart/uartrx.h"
#include "uart/uarttx.h"
#include "tests/soundtestmain.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QtTest>

namespace {

struct Format {
    int bits;
    QAudioFormat::SampleType type;
    QAudioFormat::Endian endian;
    int channels;

    int sample_bytes() const { return bits / 8; }
    int stride() const { return sample_bytes() * channels; }
    unsigned pcm_max() const { return bits >= 32 ? 4294967295u : (1u << bits) - 1u; }
    double below_zero() const { return type == QAudioFormat::UnSignedInt ? 0.0 : 0.5; }
    double pcm_zero() const { return (0.5 - below_zero()) * pcm_max(); }
};

}  // namespace

Q_DECLARE_METATYPE(Format)

class TestUartLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void round_trip_data();
    void round_trip();
    void joining_mid_frame_resynchronises();

private:
    void set_line(int rate, int ratio, int bps, int bits, int parity, int stop, const Format& format);
    // Appends idle frames (zero line on every channel) to the wire.
    void idle(int frames);
    // Drains the transmitter onto the wire in chunks of uneven size.
    void transmit(int channel);
    // Decodes the wire as the capture stores it and feeds the receiver in
    // blocks of uneven size; noise is added up to +-noise PCM units.
    void receive(int channel, int from_frame, double noise);

    LogPanel* log = nullptr;
    Settings* settings = nullptr;
    UartTx* tx = nullptr;
    UartRx* rx = nullptr;
    Format format{};
    QByteArray wire;
    QByteArray got;
};

void TestUartLine::init()
{
    log = new LogPanel(nullptr);
    settings = new Settings(log);
    tx = new UartTx(settings, nullptr);
    rx = new UartRx(settings, nullptr);
    wire.clear();
    got.clear();
    connect(rx, &UartRx::received, this, [this](const char* c) { got.append(c, 1); });
}

void TestUartLine::cleanup()
{
    delete rx;
    delete tx;
    delete settings;
    delete log;
}

void TestUartLine::set_line(int rate, int ratio, int bps, int bits, int parity, int stop, const Format& f)
{
    format = f;
    settings->out_rate = rate;
    settings->out_bits = f.bits;
    settings->out_sign = f.type;
    settings->out_endian = f.endian;
    settings->out_channels = f.channels;
    settings->in_rate = rate;
    settings->timebase_ratio = ratio;
    settings->uart_bps = bps;
    settings->uart_bits = bits;
    settings->uart_parity = parity;
    settings->uart_stop = stop;
    tx->reset(f.pcm_max(), f.pcm_zero());
    rx->reset(f.pcm_max(), f.below_zero());
}

void TestUartLine::idle(int frames)
{
    QByteArray sample(format.sample_bytes(), '\0');
    pcm2data(format.pcm_zero(), sample.data(), format.sample_bytes(), format.type, format.endian);
    for (int i = 0; i < frames * format.channels; ++i)
        wire += sample;
}

void TestUartLine::transmit(int channel)
{
    static const int chunks[] = {1, 13, 250, 7, 4096, 61};
    const int stride = format.stride();
    for (int k = 0; tx->queued() > 0; ++k) {
        const int frames = std::min(tx->queued(), chunks[k % 6]);
        const int at = wire.size();
        idle(frames);  // the generator's own samples on the other channel
        const qint64 len = qint64(frames) * stride;
        QCOMPARE(tx->read_data(wire.data() + at + (channel - 1) * format.sample_bytes(), len), len);
    }
}

void TestUartLine::receive(int channel, int from_frame, double noise)
{
    const int ratio = settings->timebase_ratio;
    const int stride = format.stride();
    const int frames = wire.size() / stride;
    QVector<double> stored((frames - from_frame + ratio - 1) / ratio);
    data2pcm(wire.constData() + qint64(from_frame) * stride + (channel - 1) * format.sample_bytes(),
             format.sample_bytes(), stride * ratio, format.type, format.endian, stored.data(), stored.size());
    QRandomGenerator random(42);
    for (double& v : stored)
        v += (random.generateDouble() * 2 - 1) * noise;

    static const int blocks[] = {480, 1, 2400, 3, 17, 9000};
    for (int s = 0, k = 0; s < stored.size(); ++k) {
        const int m = std::min<int>(stored.size() - s, blocks[k % 6]);
        rx->parse(stored, s, s + m);
        s += m;
    }
}

void TestUartLine::round_trip_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("bps");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stop");
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("noise");  // in twelfths of the tolerance

    const Format s16le{16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, 1};
    const Format s16le_stereo{16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, 2};
    const Format u8{8, QAudioFormat::UnSignedInt, QAudioFormat::LittleEndian, 1};
    const Format s24be_stereo{24, QAudioFormat::SignedInt, QAudioFormat::BigEndian, 2};
    const Format u16be{16, QAudioFormat::UnSignedInt, QAudioFormat::BigEndian, 1};
    const Format f32le_stereo{32, QAudioFormat::Float, QAudioFormat::LittleEndian, 2};
    const Format s32be{32, QAudioFormat::SignedInt, QAudioFormat::BigEndian, 1};

    QTest::newRow("48k 7N1, the defaults") << 48000 << 1 << 9600 << 7 << 0 << 1 << s16le << 1 << 0.0;
    QTest::newRow("44.1k 8N1, fractional bits") << 44100 << 1 << 9600 << 8 << 0 << 1 << s16le << 1 << 0.0;
    QTest::newRow("44.1k 8 bits parity 2 stop, channel 2")
        << 44100 << 1 << 4800 << 8 << 1 << 2 << s16le_stereo << 2 << 0.0;
    QTest::newRow("8-bit unsigned 6N3") << 8000 << 1 << 1200 << 6 << 0 << 3 << u8 << 1 << 0.0;
    QTest::newRow("96k ratio 2, 5 bits no stop, 24-bit big-endian")
        << 96000 << 2 << 9600 << 5 << 0 << 0 << s24be_stereo << 2 << 0.0;
    QTest::newRow("96k ratio 3, 8 bits parity no stop, unsigned big-endian")
        << 96000 << 3 << 4800 << 8 << 1 << 0 << u16be << 1 << 0.0;
    QTest::newRow("float stereo 7 bits parity 1 stop") << 48000 << 1 << 4800 << 7 << 1 << 1 << f32le_stereo << 1 << 0.0;
    QTest::newRow("192k 32-bit big-endian 8N2") << 192000 << 1 << 19200 << 8 << 0 << 2 << s32be << 1 << 0.0;
    QTest::newRow("noise within the tolerance") << 48000 << 1 << 4800 << 8 << 0 << 1 << s16le << 1 << 10.0;
    // Unsigned lines have less room: their idle threshold lies only a
    // twelfth of the full scale below the space level.
    QTest::newRow("noise on unsigned samples") << 44100 << 1 << 4410 << 8 << 1 << 1 << u8 << 1 << 5.0;
}

void TestUartLine::round_trip()
{
    QFETCH(int, rate);
    QFETCH(int, ratio);
    QFETCH(int, bps);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stop);
    QFETCH(Format, format);
    QFETCH(int, channel);
    QFETCH(double, noise);

    set_line(rate, ratio, bps, bits, parity, stop, format);
    QByteArray data;
    for (int i = 0; i < 256; ++i)
        data.append(static_cast<char>(i));
    data += "Karvelith\n";
    data.append('\0');

    idle(37);
    tx->send(data.left(100));
    tx->send(data.mid(100));  // queued behind the first while it is still waiting
    transmit(channel);
    idle(rate / bps * 3);
    receive(channel, 0, noise * rx->level_tol / 12);

    QByteArray expected;
    for (char c : qAsConst(data))
        expected.append(static_cast<char>(c & ((1 << bits) - 1)));
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got.toHex(' '), expected.toHex(' '));
    QCOMPARE(rx->queued(), 0);
}

void TestUartLine::joining_mid_frame_resynchronises()
{
    const Format s16le{16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, 1};
    set_line(48000, 1, 9600, 8, 0, 1, s16le);
    tx->send("\x0f\x33\x0f");
    transmit(1);
    idle(5 * 10);  // one frame length of idle line
    tx->send("OK");
    transmit(1);
    idle(20);

    // The receiver comes in during the first frame's data bits and may decode
    // garbage there, but the idle gap brings it back into step.
    receive(1, 17, 0);
    QVERIFY(got.endsWith("OK"));
    QVERIFY(got.size() <= 5);
}

KARVELITH_SOUND_TEST_MAIN(TestUartLine)
#include "tst_uartline.moc"
