// Through a real sound server: the generation engine plays into the default
// output (the test rig's null sink), an audio input on its monitor feeds the
// capture engine, and the stored sweeps must show what was generated, pulled
// by the output or pushed from the engine's timer. UART levels take the same
// path and decode back to the bytes sent.

#include "core/pcm.h"
#include "tests/enginefixture.h"
#include "tests/soundtestmain.h"
#include "uart/uartrx.h"
#include "uart/uarttx.h"

#include <QApplication>
#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <cmath>
#include <numeric>

namespace {

struct Crossings {
    int count = 0;     // rising crossings of the mean
    double first = 0;  // frame position of the first, interpolated
    double last = 0;   // of the last
};

Crossings rising_crossings(const QVector<double>& v, double level)
{
    Crossings c;
    for (int i = 1; i < v.size(); ++i) {
        if (v.at(i - 1) < level && v.at(i) >= level) {
            const double at = i - 1 + (level - v.at(i - 1)) / (v.at(i) - v.at(i - 1));
            if (c.count == 0)
                c.first = at;
            c.last = at;
            ++c.count;
        }
    }
    return c;
}

double measured_frequency(const QVector<double>& v, int rate)
{
    const double mean = std::accumulate(v.cbegin(), v.cend(), 0.0) / v.size();
    const Crossings c = rising_crossings(v, mean);
    if (c.count < 2)
        return 0;
    return rate * (c.count - 1) / (c.last - c.first);
}

// Half the distance between the levels a square sits on: the means of the
// values above and below its middle.
double square_amplitude(const QVector<double>& v)
{
    const double mean = std::accumulate(v.cbegin(), v.cend(), 0.0) / v.size();
    double hi = 0;
    double lo = 0;
    int nh = 0;
    int nl = 0;
    for (double x : v) {
        if (x >= mean) {
            hi += x;
            ++nh;
        } else {
            lo += x;
            ++nl;
        }
    }
    return nh && nl ? (hi / nh - lo / nl) / 2 : 0;
}

double sine_amplitude(const QVector<double>& v)
{
    const auto mm = std::minmax_element(v.cbegin(), v.cend());
    return (*mm.second - *mm.first) / 2;
}

}  // namespace

class TestAudioGeneratorPulse : public QObject, private EngineFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void generated_waves_come_back_data();
    void generated_waves_come_back();
    void uart_bytes_come_back_data();
    void uart_bytes_come_back();
    void push_gives_back_frames_not_taken();

private:
    QAudioFormat format() const;
    bool have_devices() const;
    // Plays the generator (pull with OUT-push negative, else push) and
    // captures ms milliseconds of sound after the first sound on channel 2
    // came back, when `on_sound` is called.
    void play_and_capture(int ms, const std::function<void()>& on_sound = {});
};

void TestAudioGeneratorPulse::init()
{
    make_settings();
    settings->timebase_dt = 200;  // 9600 stored frames
    settings->out_mode = OUT_MODE_DEVICE;
    make_engines();
}

void TestAudioGeneratorPulse::cleanup()
{
    release();
}

QAudioFormat TestAudioGeneratorPulse::format() const
{
    return karvelith_test::s16_stereo_format(48000);
}

bool TestAudioGeneratorPulse::have_devices() const
{
    return !QAudioDeviceInfo::defaultOutputDevice().isNull() && !QAudioDeviceInfo::defaultInputDevice().isNull();
}

void TestAudioGeneratorPulse::play_and_capture(int ms, const std::function<void()>& on_sound)
{
    QAudioOutput output(QAudioDeviceInfo::defaultOutputDevice(), format());
    QAudioInput input(QAudioDeviceInfo::defaultInputDevice(), format());

    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    input.start(reader);
    QCOMPARE(input.error(), QAudio::NoError);

    if (settings->out_push < 0) {
        QVERIFY(gen->start(nullptr, nullptr));
        output.start(gen);
    } else {
        QIODevice* device = output.start();
        QVERIFY(device);
        QVERIFY(gen->start(device, &output));
        QVERIFY(gen->timer_id != 0);
    }
    QCOMPARE(output.error(), QAudio::NoError);

    // Counted in captured time from the first sound, not wall time, so that
    // a slow start of either stream cannot shorten the capture: the newest
    // sweep, which the tests measure, then lies well after the first sound.
    // The null sink is silent until the generator's samples reach it.
    auto sounding = [this]() {
        const SweepBuffer& v = reader->pcm2;
        for (int i = std::max(0, v.size() - 480); i < v.size(); ++i) {
            if (std::fabs(v[i]) > 100)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sounding(), 30000);
    const double heard = reader->elapsed_ms;
    if (on_sound)
        on_sound();
    QTRY_VERIFY_WITH_TIMEOUT(reader->elapsed_ms >= heard + ms, ms + 30000);
    input.stop();
    output.stop();
    gen->stop();
    reader->stop();
    QVERIFY(gen->timer_id == 0);
}

// A 1 kHz sine on channel 1 and a 750 Hz square on channel 2, both at half
// of full scale: each comes back at its frequency and amplitude.
void TestAudioGeneratorPulse::generated_waves_come_back_data()
{
    QTest::addColumn<int>("push");
    QTest::newRow("pulled by the output") << -1;
    QTest::newRow("pushed every 10 ms") << 10;
}

void TestAudioGeneratorPulse::generated_waves_come_back()
{
    QFETCH(int, push);
    if (!have_devices())
        QSKIP("no sound server");

    settings->out_push = push;
    settings->fg1.wave = WAVE_SIN;
    settings->fg1.frequency = 1000;
    settings->fg1.peak = 50;
    settings->fg2.wave = WAVE_SQUARE;
    settings->fg2.frequency = 750;
    settings->fg2.peak = 50;
    play_and_capture(1500);
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(reader->pcm1.size() >= reader->sweep_frames, qPrintable(QString::number(reader->pcm1.size())));
    QVector<double> ch1;
    QVector<double> ch2;
    reader->pcm1.copy_to(ch1, 0, reader->sweep_frames);
    reader->pcm2.copy_to(ch2, 0, reader->sweep_frames);

    const double amplitude = 65535 * 0.5 * 0.5;
    const double f1 = measured_frequency(ch1, 48000);
    const double f2 = measured_frequency(ch2, 48000);
    const double a1 = sine_amplitude(ch1);
    const double a2 = square_amplitude(ch2);
    qInfo("sine %.3f Hz amplitude %.1f; square %.3f Hz amplitude %.1f", f1, a1, f2, a2);
    QVERIFY2(std::fabs(f1 - 1000) <= 5, qPrintable(QString::number(f1)));
    QVERIFY2(std::fabs(f2 - 750) <= 3.75, qPrintable(QString::number(f2)));
    QVERIFY2(std::fabs(a1 - amplitude) <= 0.02 * amplitude, qPrintable(QString::number(a1)));
    QVERIFY2(std::fabs(a2 - amplitude) <= 0.02 * amplitude, qPrintable(QString::number(a2)));
}

// Bytes queued in the transmitter go out on channel 1 and the receiver,
// listening to the captured channel 1, decodes them.
void TestAudioGeneratorPulse::uart_bytes_come_back_data()
{
    QTest::addColumn<int>("push");
    QTest::newRow("pulled by the output") << -1;
    QTest::newRow("pushed every 10 ms") << 10;
}

void TestAudioGeneratorPulse::uart_bytes_come_back()
{
    QFETCH(int, push);
    if (!have_devices())
        QSKIP("no sound server");

    settings->out_push = push;
    settings->fg1.wave = WAVE_OFF;  // the idle line is the zero line
    settings->fg2.wave = WAVE_SIN;
    settings->fg2.frequency = 1000;
    settings->uart_bps = 4800;  // 10 frames per bit
    settings->uart_bits = 8;
    settings->uart_parity = 0;
    settings->uart_stop = 1;
    settings->uart_tx_ch = 1;
    settings->uart_rx_active = CH1;
    reader->reset();

    QByteArray got;
    connect(reader->uart_rx, &UartRx::received, this, [&](const char* c) { got.append(*c); });
    const QByteArray sent = QByteArray("Karvelith UART\n") + QByteArray::fromHex("00ff55aa7f80");
    // Queued once the streams run: the sound server may drop the first few
    // milliseconds of a new playback stream.
    play_and_capture(1200, [&] { gen->uart_tx->send(sent); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(got.toHex(' '), sent.toHex(' '));
}

// The push device takes fewer bytes than offered: the frames not taken are
// produced again from the same samples on the next tick, so the stream that
// arrives stays one continuous wave.
void TestAudioGeneratorPulse::push_gives_back_frames_not_taken()
{
    if (!have_devices())
        QSKIP("no sound server");

    // A device that takes at most a fixed number of bytes per write, some
    // ending inside a frame.
    class Narrow : public QIODevice
    {
    public:
        explicit Narrow(qint64 take) : take(take) { open(QIODevice::WriteOnly); }
        QByteArray taken;
        qint64 take;

    protected:
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char* data, qint64 len) override
        {
            const qint64 n = std::min(len, take);
            taken.append(data, int(n));
            return n;
        }
    };

    settings->out_channels = 2;
    settings->out_push = 0;
    settings->fg1.wave = WAVE_SAWTOOTH;
    settings->fg1.frequency = 9600;  // 5 values
    settings->fg1.peak = 100;
    settings->fg2.wave = WAVE_SAWTOOTH;
    settings->fg2.frequency = 12000;  // 4 values
    settings->fg2.peak = -100;

    QAudioOutput output(QAudioDeviceInfo::defaultOutputDevice(), format());
    QIODevice* audio = output.start();
    QVERIFY(audio);
    QVERIFY(output.bytesFree() > 64);
    Narrow narrow(4 * 7 + 2);
    QVERIFY(gen->start(&narrow, &output));
    for (int tick = 0; tick < 10; ++tick) {
        QTimerEvent event(gen->timer_id);
        QCoreApplication::sendEvent(gen, &event);
    }
    output.stop();
    gen->stop();

    // The last frame may be taken in part; its rest waits for the next tick.
    const int frames = narrow.taken.size() / 4;
    QVERIFY(frames >= 50);
    QVector<double> ch1(frames);
    QVector<double> ch2(frames);
    data2pcm(narrow.taken.constData(), 2, 4, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, ch1.data(), frames);
    data2pcm(narrow.taken.constData() + 2, 2, 4, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, ch2.data(),
             frames);
    for (int j = 0; j < frames; ++j) {
        QCOMPARE(ch1.at(j), std::trunc(gen->pcm1.at(j % 5)));
        QCOMPARE(ch2.at(j), std::trunc(gen->pcm2.at(j % 4)));
    }
}

KARVELITH_SOUND_TEST_MAIN(TestAudioGeneratorPulse)
#include "tst_audiogenerator_pulse.moc"
#include "moc_readerowner.cpp"
