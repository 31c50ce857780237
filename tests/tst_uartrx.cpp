// The receiver on hand-built sample streams: levels and timing per format,
// one frame decoded in one call or split anywhere, noise, a line held at
// space, resets in mid-frame and speeds it cannot decode.

#include "core/logpanel.h"
#include "core/settings.h"
#include "uart/uartrx.h"
#include "tests/soundtestmain.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// 16-bit signed line levels as a capture sees them.
const double mark = 0;
const double space = 16383;

// One frame of `bits` data bits with `tail` mark bits after it, each bit
// `frames` samples long.
QVector<double> frame(int byte, int bits, int tail, int frames)
{
    // The start bit comes first, `frames` samples at space; the data bits follow least significant
    // first, with a 1 at mark and a 0 at space. For example, frame(0x41, 7, 1, 5) gives 5 space, 5
    // mark, 25 space, 5 mark and 5 mark: 45 samples.
    QVector<double> out(frames, space);
    for (int i = 0; i < bits; ++i)
        out += QVector<double>(frames, (byte >> i) & 1 ? mark : space);
    out += QVector<double>(tail * frames, mark);
    return out;
}

// Mark is the idle level, so silence is simply n samples at mark.
QVector<double> silence(int n)
{
    return QVector<double>(n, mark);
}

}  // namespace

// Each test gets a fresh receiver from init, reads the receiver's public fields directly and
// collects the bytes emitted by the received signal in got.
class TestUartRx : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void levels_data();
    void levels();
    void timing_data();
    void timing();
    void decodes_frame_split_anywhere();
    void silence_and_small_noise_emit_nothing();
    void spike_is_invalid_start_and_search_goes_on();
    void weak_line_decodes_nothing();
    void space_line_gives_zero_bytes();
    void five_bits_stay_below_32();
    void reset_drops_partial_byte();
    void parse_takes_only_the_given_range();
    void undecodable_speeds_data();
    void undecodable_speeds();

private:
    // 48 kHz, ratio 1, 9600 bit/s: 5 samples per bit.
    void configure(int bits, int parity, int stop);

    LogPanel* log = nullptr;
    Settings* settings = nullptr;
    UartRx* rx = nullptr;
    QByteArray got;
};

void TestUartRx::init()
{
    log = new LogPanel(nullptr);
    settings = new Settings(log);
    // 48000 / 9600 gives exactly 5 samples per bit, which is the bit length passed to frame()
    // throughout.
    settings->in_rate = 48000;
    settings->timebase_ratio = 1;
    settings->uart_bps = 9600;
    rx = new UartRx(settings, nullptr);
    got.clear();
    // Each emission carries a pointer to one decoded byte, so exactly one char is appended per
    // signal.
    connect(rx, &UartRx::received, this, [this](const char* c) { got.append(c, 1); });
}

void TestUartRx::cleanup()
{
    // rx was constructed with settings, and settings with log, so they are deleted in the reverse
    // order.
    delete rx;
    delete settings;
    delete log;
}

void TestUartRx::configure(int bits, int parity, int stop)
{
    settings->uart_bits = bits;
    settings->uart_parity = parity;
    settings->uart_stop = stop;
    // reset re-reads the settings, so bit timing follows the fields set before the call. It also
    // returns the receiver to WAIT_START and drops any partial byte.
    rx->reset(65535, 0.5);
}

void TestUartRx::levels_data()
{
    QTest::addColumn<unsigned>("pcm_max");
    QTest::addColumn<double>("below_zero");
    QTest::addColumn<double>("zero");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("tol");

    // In every row level_high is level_zero plus a quarter of full scale, e.g. 127.5 + 255/4 =
    // 191.25. level_tol is 65535/12 for the signed row but a sixth of full scale for the unsigned
    // rows, e.g. 255/6 = 42.5.
    QTest::newRow("16-bit signed") << 65535u << 0.5 << 0.0 << 16383.75 << 5461.25;
    QTest::newRow("8-bit unsigned") << 255u << 0.0 << 127.5 << 191.25 << 42.5;
    QTest::newRow("16-bit unsigned") << 65535u << 0.0 << 32767.5 << 49151.25 << 10922.5;
}

void TestUartRx::levels()
{
    QFETCH(unsigned, pcm_max);
    QFETCH(double, below_zero);
    QFETCH(double, zero);
    QFETCH(double, high);
    QFETCH(double, tol);

    rx->reset(pcm_max, below_zero);
    QCOMPARE(rx->level_zero, zero);
    QCOMPARE(rx->level_high, high);
    QCOMPARE(rx->level_tol, tol);
}

void TestUartRx::timing_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("bps");
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("stop_frames");

    // Parity 1 and 2 stop bits throughout: the tail is three bits long.
    QTest::newRow("44.1 kHz") << 44100 << 1 << 9600 << 4 << 0.59375 << 12;
    // 48000/9600 = 5 exactly, so nothing is carried, and the three-bit tail takes 3 * 5 = 15
    // frames. At 44.1 kHz, 4.59375 splits into 4 frames plus 0.59375.
    QTest::newRow("48 kHz") << 48000 << 1 << 9600 << 5 << 0.0 << 15;
    // Ratio 2 halves the stored rate: 22050/9600 = 2.296875 gives 2 whole frames.
    QTest::newRow("44.1 kHz, ratio 2") << 44100 << 2 << 9600 << 2 << 0.296875 << 6;
    // 44100/76800 = 0.57421875, which is under one sample per bit, so no whole frames are counted.
    QTest::newRow("speed above the stored rate") << 44100 << 1 << 76800 << 0 << 0.57421875 << 0;
    // Speed 0 and ratio 0 are expected to leave every timing field at zero rather than dividing by
    // them.
    QTest::newRow("speed 0") << 48000 << 1 << 0 << 0 << 0.0 << 0;
    QTest::newRow("ratio 0") << 48000 << 0 << 9600 << 0 << 0.0 << 0;
}

void TestUartRx::timing()
{
    QFETCH(int, rate);
    QFETCH(int, ratio);
    QFETCH(int, bps);
    QFETCH(int, frames);
    QFETCH(double, fraction);
    QFETCH(int, stop_frames);

    settings->in_rate = rate;
    settings->timebase_ratio = ratio;
    settings->uart_bps = bps;
    // Parity plus 2 stop bits make the three-bit tail measured by stop_frames; bit_values is sized
    // to the 8 data bits.
    configure(8, 1, 2);
    QCOMPARE(rx->bit_frames, frames);
    QCOMPARE(rx->bit_fraction, fraction);
    QCOMPARE(rx->stop_frames, stop_frames);
    // The tail's fraction is expected to stay unrolled into stop_frames: at 44.1 kHz it is 3 *
    // 0.59375 = 1.78125 while stop_frames stays 12.
    QCOMPARE(rx->stop_fraction, 3 * fraction);
    QCOMPARE(rx->bit_values.size(), 8);
}

void TestUartRx::decodes_frame_split_anywhere()
{
    configure(7, 0, 1);
    // The line is 9 + 45 + 3 = 57 samples long.
    const QVector<double> line = silence(9) + frame(0x41, 7, 1, 5) + silence(3);

    rx->parse(line, 0, line.size());
    QCOMPARE(got, QByteArray("\x41"));
    QCOMPARE(rx->queued(), 0);

    // The splits include 0 and 57, so one of the two calls gets an empty range; configure clears
    // the receiver state before each split.
    for (int split = 0; split <= line.size(); ++split) {
        configure(7, 0, 1);
        got.clear();
        rx->parse(line, 0, split);
        rx->parse(line, split, line.size());
        if (got != QByteArray("\x41"))
            QFAIL(qPrintable(QString("split at %1 gave %2").arg(split).arg(QString(got.toHex()))));
    }
}

void TestUartRx::silence_and_small_noise_emit_nothing()
{
    configure(8, 0, 1);
    // The global generator is unseeded, so each run draws different values, from -5000 to 4999.
    auto* random = QRandomGenerator::global();
    for (int call = 0; call < 20; ++call) {
        QVector<double> block(480);
        for (double& v : block)
            v = random->bounded(10000) - 5000;  // within the idle threshold of 5461.25
        rx->parse(block, 0, block.size());
        // After every block nothing is held as partial, because no sample ever left the idle band.
        QCOMPARE(rx->queued(), 0);
    }
    QVERIFY(got.isEmpty());
}

void TestUartRx::spike_is_invalid_start_and_search_goes_on()
{
    configure(7, 0, 1);
    // Mean 3276.6 over the five samples from the spike on: below 10922.5.
    const QVector<double> line = QVector<double>{16383} + silence(20) + frame(0x41, 7, 1, 5);
    // Only 0x41 is expected: the rejected spike yields no byte, and the search resumes in time for
    // the real start bit 20 samples later.
    rx->parse(line, 0, line.size());
    QCOMPARE(got, QByteArray("\x41"));
}

void TestUartRx::weak_line_decodes_nothing()
{
    // A space level of an eighth of the full scale leaves the idle threshold
    // but never reaches the space threshold: every start bit is invalid.
    configure(8, 0, 1);
    QVector<double> line;
    for (int byte : {0x00, 0x55, 0x0f})
        line += frame(byte, 8, 1, 5);
    for (double& v : line)
        v = v == space ? 8191 : v;
    // Even 0x00, whose data bits are all at the weak space level, produces no byte.
    rx->parse(line, 0, line.size());
    QVERIFY(got.isEmpty());
}

void TestUartRx::space_line_gives_zero_bytes()
{
    // 8 data bits, parity, 2 stop bits: 12 bits = 60 samples per byte.
    configure(8, 1, 2);
    const QVector<double> line(600, space);
    // The test expects exactly 600 / 60 = 10 zero bytes, so each new start is taken straight from
    // the space level that continues after the previous frame.
    rx->parse(line, 0, line.size());
    QCOMPARE(got, QByteArray(10, '\0'));
}

void TestUartRx::five_bits_stay_below_32()
{
    // Five data bits and no stop bits give six-bit frames of 30 samples each.
    configure(5, 0, 0);
    auto* random = QRandomGenerator::global();
    QVector<double> line(20000);
    // Each five-sample block is one random bit, aligned to the bit length.
    for (int i = 0; i < line.size(); i += 5)
        std::fill(line.begin() + i, line.begin() + i + 5, random->bounded(2) ? space : mark);
    rx->parse(line, 0, line.size());
    QVERIFY(got.size() > 100);
    // Any byte below 32 = 2^5 means nothing was set above the fifth data bit.
    for (char c : qAsConst(got))
        QVERIFY(static_cast<unsigned char>(c) < 32);
}

void TestUartRx::reset_drops_partial_byte()
{
    configure(8, 0, 1);
    const QVector<double> first = frame(0xff, 8, 1, 5);
    // 22 samples cover the start bit, three full data bits and 2 samples of the fourth.
    rx->parse(first, 0, 22);  // start bit and the first data bits
    QVERIFY(got.isEmpty());
    QCOMPARE(rx->state, READ_BITS);

    // The second frame must decode on its own; any 0xff bits left from the first frame would
    // corrupt it.
    configure(8, 0, 1);
    QCOMPARE(rx->state, WAIT_START);
    QCOMPARE(rx->queued(), 0);
    const QVector<double> second = frame(0x3c, 8, 1, 5);
    rx->parse(second, 0, second.size());
    QCOMPARE(got, QByteArray("\x3c"));
}

void TestUartRx::parse_takes_only_the_given_range()
{
    configure(8, 0, 1);
    // Space outside the range would decode as 0x00 bytes if it were taken.
    const QVector<double> inner = frame(0xa7, 8, 1, 5);
    const QVector<double> line = QVector<double>(100, space) + inner + QVector<double>(100, space);

    // An empty range and an end before its start must each take nothing.
    rx->parse(line, 100, 100);
    rx->parse(line, 100, 50);
    QCOMPARE(rx->queued(), 0);
    // The range covers exactly the inner frame, from 100 to 100 + 50.
    rx->parse(line, 100, 100 + inner.size());
    QCOMPARE(got, QByteArray("\xa7"));

    // Indices beyond the vector are clipped to it.
    got.clear();
    configure(8, 0, 1);
    // After clipping to the vector, the range is the whole inner frame.
    rx->parse(inner, -50, inner.size() + 50);
    QCOMPARE(got, QByteArray("\xa7"));
}

void TestUartRx::undecodable_speeds_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("bps");

    // 44100/76800 is under one sample per bit, and 48000/96000 is exactly 0.5.
    QTest::newRow("bit shorter than a sample") << 44100 << 1 << 76800;
    QTest::newRow("bit shorter than a sample, no fraction") << 48000 << 1 << 96000;
    QTest::newRow("speed 0") << 48000 << 1 << 0;
    QTest::newRow("ratio 0") << 48000 << 0 << 9600;
}

void TestUartRx::undecodable_speeds()
{
    QFETCH(int, rate);
    QFETCH(int, ratio);
    QFETCH(int, bps);

    settings->in_rate = rate;
    settings->timebase_ratio = ratio;
    settings->uart_bps = bps;
    configure(8, 0, 1);
    QVector<double> line;
    // At 3 samples per bit none of these 64 frames can be decoded at any of the speeds in the
    // table.
    for (int byte = 0; byte < 64; ++byte)
        line += frame(byte, 8, 1, 3);
    // Three calls check that nothing builds up in the receiver's state across calls.
    for (int call = 0; call < 3; ++call) {
        rx->parse(line, 0, line.size());
        QCOMPARE(rx->queued(), 0);
    }
    QVERIFY(got.isEmpty());
}

KARVELITH_SOUND_TEST_MAIN(TestUartRx)
#include "tst_uartrx.moc"
