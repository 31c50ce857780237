// The transmitter's line: frame layout, bit timing with carried fractions,
// levels per output format and the encoding into output frames.

#include "core/logpanel.h"
#include "core/pcm.h"
#include "core/settings.h"
#include "uart/uarttx.h"
#include "tests/soundtestmain.h"

#include <QApplication>
#include <QtTest>

#include <cmath>

namespace {

// "s10 m4" -> ten values at space, then four at mark.
QVector<double> runs(const QString& pattern, double mark, double space)
{
    // Each run is a letter and a count; any letter other than 'm' selects space, and a count that
    // is not a number reads as 0 and adds nothing.
    QVector<double> out;
    for (const QString& run : pattern.split(' ', Qt::SkipEmptyParts)) {
        const double level = run.at(0) == 'm' ? mark : space;
        const int count = run.mid(1).toInt();
        for (int i = 0; i < count; ++i)
            out.append(level);
    }
    return out;
}

// Values before queue_head have already been drained by read_pcm, so only the rest is still
// waiting.
QVector<double> pending(const UartTx& tx)
{
    return tx.pcm_queue.mid(tx.queue_head);
}

unsigned full_scale(int bits)
{
    // 1u << 32 is undefined for a 32-bit unsigned, so the 32-bit full scale is written out.
    return bits >= 32 ? 4294967295u : (1u << bits) - 1u;
}

}  // namespace

// Each test builds a transmitter on a default 16-bit signed little-endian mono output, so one
// frame is 2 bytes unless a test changes the format before reset.
class TestUartTx : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frame_layout_data();
    void frame_layout();
    void levels_data();
    void levels();
    void sends_follow_without_gap();
    void empty_send_queues_nothing();
    void reset_drops_queue();
    void read_pcm_drains_in_order();
    void read_data_encodes_transmit_channel_data();
    void read_data_encodes_transmit_channel();
    void read_data_takes_whole_frames_only();
    void read_data_without_frames();

private:
    void configure(int rate, int bps, int bits, int parity, int stop);

    LogPanel* log = nullptr;
    Settings* settings = nullptr;
    UartTx* tx = nullptr;
};

void TestUartTx::init()
{
    log = new LogPanel(nullptr);
    settings = new Settings(log);
    settings->out_bits = 16;
    settings->out_sign = QAudioFormat::SignedInt;
    settings->out_endian = QAudioFormat::LittleEndian;
    settings->out_channels = 1;
    tx = new UartTx(settings, nullptr);
}

void TestUartTx::cleanup()
{
    delete tx;
    delete settings;
    delete log;
}

void TestUartTx::configure(int rate, int bps, int bits, int parity, int stop)
{
    settings->out_rate = rate;
    settings->uart_bps = bps;
    settings->uart_bits = bits;
    settings->uart_parity = parity;
    settings->uart_stop = stop;
    // For these levels mark is 0 and space is 65535/4 = 16383.75, as the levels table shows.
    tx->reset(65535, 0);
}

void TestUartTx::frame_layout_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bps");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<double>("fraction");

    // 96000/9600 = 10 frames per bit. 0x55 is sent least significant bit first, so the levels
    // alternate from the start bit (space) through the stop bit (mark).
    QTest::newRow("ten frames per bit, 8N1, 0x55")
        << 96000 << 9600 << 8 << 0 << 1 << 0x55 << "s10 m10 s10 m10 s10 m10 s10 m10 s10 m10" << 0.0;
    // 4.59375 frames per bit: one extra frame of the previous level goes in
    // before bits 2, 4, 6, 7 and 9 (the start bit counted as 0).
    QTest::newRow("fractional bits carry")
        << 44100 << 9600 << 8 << 0 << 1 << 0x55 << "s4 m5 s4 m5 s4 m5 s5 m4 s5 m4" << 0.9375;
    // With 0xff the parity bit is the only space between the data and the stop bit.
    QTest::newRow("parity bit is space whatever the data")
        << 96000 << 9600 << 8 << 1 << 1 << 0xff << "s10 m80 s10 m10" << 0.0;
    // 0x80 has bits 0 to 6 at space, which join the start bit into 80 frames; only bit 7 is mark.
    QTest::newRow("no stop bits") << 96000 << 9600 << 8 << 0 << 0 << 0x80 << "s80 m10" << 0.0;
    // 0x0f is four mark bits then four space bits, followed by three stop bits of 10 frames each.
    QTest::newRow("three stop bits") << 96000 << 9600 << 8 << 0 << 3 << 0x0f << "s10 m40 s40 m30" << 0.0;
    // 0xe0 has its five low bits clear, giving 60 frames of space with the start bit and then two
    // stop bits.
    QTest::newRow("five bits leave the high bits unsent") << 96000 << 9600 << 5 << 0 << 2 << 0xe0 << "s60 m20" << 0.0;
    // At 0.5 frames per bit no bit gets a whole frame. Every second bit start finds 1.0 carried
    // and emits one frame of the previous bit's level, which is always a mark data bit of 0x55
    // here. The stop bit leaves 1.0 still carried.
    QTest::newRow("speed above the rate gives only carried frames")
        << 4800 << 9600 << 8 << 0 << 1 << 0x55 << "m4" << 1.0;
    // Rate 0 or speed 0 is expected to queue no frames and carry no fraction.
    QTest::newRow("output rate 0 queues nothing") << 0 << 9600 << 8 << 0 << 1 << 0x55 << "" << 0.0;
    QTest::newRow("speed 0 queues nothing") << 96000 << 0 << 8 << 0 << 1 << 0x55 << "" << 0.0;
}

void TestUartTx::frame_layout()
{
    QFETCH(int, rate);
    QFETCH(int, bps);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stop);
    QFETCH(int, byte);
    QFETCH(QString, levels);
    QFETCH(double, fraction);

    configure(rate, bps, bits, parity, stop);
    tx->send(QByteArray(1, static_cast<char>(byte)));

    // The transmitter's own mark and space levels are used, so the row's pattern checks timing and
    // order only.
    QCOMPARE(pending(*tx), runs(levels, tx->level_mark, tx->level_space));
    QCOMPARE(tx->queued(), pending(*tx).size());
    QCOMPARE(tx->fraction_acc, fraction);
}

void TestUartTx::levels_data()
{
    QTest::addColumn<unsigned>("pcm_max");
    QTest::addColumn<double>("pcm_zero");
    QTest::addColumn<double>("mark");
    QTest::addColumn<double>("space");

    // Space is pcm_zero plus a quarter of full scale, e.g. 127.5 + 63.75 = 191.25, and mark is
    // pcm_zero itself.
    QTest::newRow("16-bit signed") << 65535u << 0.0 << 0.0 << 16383.75;
    QTest::newRow("8-bit unsigned") << 255u << 127.5 << 127.5 << 191.25;
    QTest::newRow("32-bit loopback") << 4294967295u << 0.0 << 0.0 << 1073741823.75;
}

void TestUartTx::levels()
{
    QFETCH(unsigned, pcm_max);
    QFETCH(double, pcm_zero);
    QFETCH(double, mark);
    QFETCH(double, space);

    settings->out_rate = 96000;
    settings->uart_bps = 9600;
    settings->uart_bits = 8;
    settings->uart_parity = 0;
    settings->uart_stop = 1;
    tx->reset(pcm_max, pcm_zero);
    // 0x01 sends the start bit, one mark data bit, seven space data bits and the stop bit.
    tx->send(QByteArray(1, '\x01'));

    QCOMPARE(pending(*tx), runs("s10 m10 s70 m10", mark, space));
}

void TestUartTx::sends_follow_without_gap()
{
    // 44100 Hz gives fractional bits, so the carried fraction has to pass from A's frame into B's.
    configure(44100, 9600, 8, 1, 2);
    tx->send("AB");
    const QVector<double> together = pending(*tx);

    configure(44100, 9600, 8, 1, 2);
    tx->send("A");
    // Draining 7 values before sending B shows that reading from the front leaves the carried
    // fraction and the layout of B unchanged.
    QVector<double> drained;
    for (int i = 0; i < 7; ++i)
        drained.append(tx->read_pcm());
    tx->send("B");
    drained += pending(*tx);

    QCOMPARE(drained, together);
}

void TestUartTx::empty_send_queues_nothing()
{
    configure(96000, 9600, 8, 0, 1);
    tx->send(QByteArray());
    QVERIFY(tx->pcm_queue.isEmpty());
    QCOMPARE(tx->queued(), 0);
}

void TestUartTx::reset_drops_queue()
{
    configure(44100, 9600, 8, 0, 1);
    tx->send("x");
    const QVector<double> fresh = pending(*tx);
    // These leave pending values, a moved queue head and a nonzero carried fraction for reset to
    // clear.
    tx->send("yz");
    tx->read_pcm();

    // If fraction_acc were left nonzero, 44100 Hz timing would shift the frames of the next "x"
    // away from fresh.
    tx->reset(65535, 0);
    QVERIFY(tx->pcm_queue.isEmpty());
    QCOMPARE(tx->fraction_acc, 0.0);
    tx->send("x");
    QCOMPARE(pending(*tx), fresh);
}

void TestUartTx::read_pcm_drains_in_order()
{
    // Long enough that sent values are dropped from the front on the way,
    // with a send in the middle of draining.
    configure(96000, 9600, 8, 0, 1);
    QByteArray text;
    // i * 37 wraps when cast to char, giving 200 varied bytes of 100 frames each, 20000 frames in
    // all.
    for (int i = 0; i < 200; ++i)
        text.append(static_cast<char>(i * 37));
    tx->send(text + "!");
    const QVector<double> expected = pending(*tx);

    configure(96000, 9600, 8, 0, 1);
    tx->send(text);
    QVector<double> drained;
    // 15000 reads stop partway through the text, so "!" is sent while frames are still pending.
    for (int i = 0; i < 15000; ++i)
        drained.append(tx->read_pcm());
    tx->send("!");
    // The loop ends only because the queue is expected to be empty once every value has been read.
    while (!tx->pcm_queue.isEmpty())
        drained.append(tx->read_pcm());

    QCOMPARE(drained, expected);
    QCOMPARE(tx->queued(), 0);
}

void TestUartTx::read_data_encodes_transmit_channel_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("sign");
    QTest::addColumn<int>("endian");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("channel");

    QTest::newRow("16-bit signed little-endian mono")
        << 16 << int(QAudioFormat::SignedInt) << int(QAudioFormat::LittleEndian) << 1 << 1;
    QTest::newRow("8-bit unsigned mono") << 8 << int(QAudioFormat::UnSignedInt) << int(QAudioFormat::LittleEndian) << 1
                                         << 1;
    QTest::newRow("24-bit signed big-endian stereo, channel 2")
        << 24 << int(QAudioFormat::SignedInt) << int(QAudioFormat::BigEndian) << 2 << 2;
    QTest::newRow("16-bit unsigned big-endian stereo, channel 2")
        << 16 << int(QAudioFormat::UnSignedInt) << int(QAudioFormat::BigEndian) << 2 << 2;
    QTest::newRow("32-bit float little-endian stereo, channel 1")
        << 32 << int(QAudioFormat::Float) << int(QAudioFormat::LittleEndian) << 2 << 1;
}

void TestUartTx::read_data_encodes_transmit_channel()
{
    QFETCH(int, bits);
    QFETCH(int, sign);
    QFETCH(int, endian);
    QFETCH(int, channels);
    QFETCH(int, channel);

    settings->out_bits = bits;
    settings->out_sign = sign;
    settings->out_endian = endian;
    settings->out_channels = channels;
    settings->out_rate = 96000;
    settings->uart_bps = 9600;
    settings->uart_bits = 8;
    settings->uart_parity = 0;
    settings->uart_stop = 1;
    const unsigned pcm_max = full_scale(bits);
    // Unsigned formats centre on half of full scale (127.5 for 8 bits); signed and float formats
    // centre on 0.
    const double pcm_zero = sign == QAudioFormat::UnSignedInt ? pcm_max / 2.0 : 0.0;
    tx->reset(pcm_max, pcm_zero);
    tx->send("\x55");
    const QVector<double> values = pending(*tx);

    const int sample_bytes = bits / 8;
    const int stride = sample_bytes * channels;
    const int frames = values.size() + 3;  // room to spare after the line
    // The 0xa5 filler shows any byte the encoder writes outside its own samples.
    QByteArray buffer(frames * stride, '\xa5');
    const int offset = (channel - 1) * sample_bytes;
    const qint64 len = buffer.size();

    // Given the whole buffer, read_data is expected to write and report only the queued frames,
    // 100 * stride bytes.
    QCOMPARE(tx->read_data(buffer.data() + offset, len), qint64(values.size()) * stride);
    QVERIFY(tx->pcm_queue.isEmpty());

    QVector<double> decoded(values.size());
    data2pcm(buffer.constData() + offset, sample_bytes, stride, QAudioFormat::SampleType(sign),
             QAudioFormat::Endian(endian), decoded.data(), decoded.size());
    for (int i = 0; i < values.size(); ++i) {
        // Integer formats may round by one PCM unit; 32-bit float loses relative precision on
        // large values.
        const double tolerance = std::max(1.0, std::fabs(values[i]) * 1e-6);  // float rounding
        if (std::fabs(decoded[i] - values[i]) > tolerance)
            QFAIL(qPrintable(QString("frame %1: %2 sent as %3").arg(i).arg(values[i]).arg(decoded[i])));
    }
    // The other channel and the frames after the line are left alone.
    for (int i = 0; i < buffer.size(); ++i) {
        const int frame = i / stride;
        // Byte i lies in frame i / stride and is ours only within the line's frames and inside
        // this channel's sample slot.
        const bool ours = frame < values.size() && (i % stride) / sample_bytes == channel - 1;
        if (!ours && buffer.at(i) != '\xa5')
            QFAIL(qPrintable(QString("byte %1 overwritten").arg(i)));
    }
}

void TestUartTx::read_data_takes_whole_frames_only()
{
    // The channel count is set before configure, so the reset inside it works on the stereo
    // layout.
    settings->out_channels = 2;  // 16-bit stereo: 4 bytes per frame
    configure(96000, 9600, 8, 0, 1);
    tx->send("\x55");
    // 10 bits of 10 frames each.
    QCOMPARE(tx->queued(), 100);
    QByteArray buffer(400, '\0');

    // 40 bytes are 10 frames of 4 bytes.
    QCOMPARE(tx->read_data(buffer.data(), 40), qint64(40));
    QCOMPARE(tx->queued(), 90);
    // A length that ends inside a frame covers it but encodes only whole frames.
    QCOMPARE(tx->read_data(buffer.data(), 42), qint64(42));
    QCOMPARE(tx->queued(), 80);
    // 80 frames remain, 320 bytes, which is less than the 400 offered.
    QCOMPARE(tx->read_data(buffer.data(), 400), qint64(320));
    QVERIFY(tx->pcm_queue.isEmpty());
    QCOMPARE(tx->read_data(buffer.data(), 400), qint64(0));
}

void TestUartTx::read_data_without_frames()
{
    // A sample size below 8 bits or no channels leaves nothing to write into.
    char buffer[16] = {};
    // 0 bits gives a sample size of 0 bytes, and 0 channels gives a stride of 0.
    for (const auto& format : {std::make_pair(0, 1), std::make_pair(16, 0)}) {
        settings->out_bits = format.first;
        settings->out_channels = format.second;
        configure(96000, 9600, 8, 0, 1);
        tx->send("a");
        QCOMPARE(tx->read_data(buffer, sizeof buffer), qint64(0));
        // Nothing was encoded, so all 100 queued frames are still waiting.
        QCOMPARE(tx->queued(), 100);
    }
    // The buffer must still be all zero, because nothing was written into it.
    for (char c : buffer)
        QCOMPARE(c, '\0');
}

KARVELITH_SOUND_TEST_MAIN(TestUartTx)
#include "tst_uarttx.moc"
