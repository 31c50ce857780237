// The capture engine fed by a real audio input: a 1 kHz tone played into the
// sound server's sink comes back from its monitor, in push mode and in both
// pull modes, and the stored sweep shows its frequency and amplitude.

#include "core/logpanel.h"
#include "core/settings.h"
#include "scope/audioreader.h"
#include "tests/readerowner.h"
#include "tests/formatpreset.h"
#include "tests/soundtestmain.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// An endless 16-bit stereo sine, pulled by the audio output.
class ToneSource : public QIODevice
{
public:
    // The phase advances by step radians per frame, so a 1000 Hz tone at 48000 Hz advances 2π/48
    // per frame and repeats every 48 frames.
    ToneSource(double frequency, double amplitude, int rate) : step(2 * M_PI * frequency / rate), amplitude(amplitude)
    {
    }

protected:
    qint64 readData(char* data, qint64 len) override
    {
        // Each frame takes 4 bytes, one 16-bit sample for each of two channels; any leftover bytes
        // of len that do not fill a whole frame are left unwritten.
        const qint64 frames = len / 4;
        for (qint64 i = 0; i < frames; ++i) {
            const qint16 v = qint16(std::lround(amplitude * std::sin(phase)));
            // Wrapping the phase into one turn stops it from growing without bound, which would
            // cost sin() precision over a long run.
            phase = std::fmod(phase + step, 2 * M_PI);
            // The sample is written low byte first and copied to both channels, so the left and
            // right channels carry identical data.
            const uchar lo = uchar(quint16(v) & 0xff);
            const uchar hi = uchar(quint16(v) >> 8);
            data[4 * i] = char(lo);
            data[4 * i + 1] = char(hi);
            data[4 * i + 2] = char(lo);
            data[4 * i + 3] = char(hi);
        }
        // The returned count is a whole number of frames and is positive whenever len is at least
        // 4, so the output keeps reading.
        return frames * 4;
    }
    // Writes are refused with -1 because the device only produces data.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    double phase = 0;
    double step;
    double amplitude;
};

// Frequency of a sampled sine from its rising zero crossings, interpolated.
double crossing_frequency(const SweepBuffer& v, int n, double rate)
{
    double first = -1;
    double last = -1;
    int count = 0;
    for (int i = 0; i + 1 < n; ++i) {
        if (v[i] < 0 && v[i + 1] >= 0) {
            // Linear interpolation between the two samples gives a fractional index for the
            // crossing: if v[i] is -1 and v[i+1] is 3, then t is i + 0.25.
            const double t = i + v[i] / (v[i] - v[i + 1]);
            if (first < 0)
                first = t;
            last = t;
            ++count;
        }
    }
    // With fewer than two crossings there is no full period to measure, so 0 is returned and the
    // frequency check then fails.
    if (count < 2)
        return 0;
    // The first and last crossings are count - 1 periods apart: 100 crossings at 48-sample spacing
    // give 48000 * 99 / 4752, which is 1000 Hz.
    return rate * (count - 1) / (last - first);
}

}  // namespace

class TestAudioReaderLive : public QObject
{
    Q_OBJECT

private slots:
    void tone_comes_back_data();
    void tone_comes_back();
};

void TestAudioReaderLive::tone_comes_back_data()
{
    QTest::addColumn<int>("push");
    QTest::newRow("push: the input writes (IN-push -1)") << -1;
    QTest::newRow("pull on ready-read (IN-push 0)") << 0;
    QTest::newRow("pull every 5 ms (IN-push 5)") << 5;
}

void TestAudioReaderLive::tone_comes_back()
{
    QFETCH(int, push);
    const QAudioDeviceInfo in_info = QAudioDeviceInfo::defaultInputDevice();
    const QAudioDeviceInfo out_info = QAudioDeviceInfo::defaultOutputDevice();
    if (in_info.isNull() || out_info.isNull())
        QSKIP("no sound server: run through scripts/rig");

    const QAudioFormat format = karvelith_test::s16_stereo_format(48000);

    LogPanel log(nullptr);
    Settings settings(&log);
    log.set_settings(&settings);
    karvelith_test::set_in_format(settings);
    karvelith_test::set_plain_capture(settings, CH_SPLIT);
    settings.in_push = push;
    settings.timebase_dt = 100;
    settings.mode_shift_x = 0;
    settings.out_mode = OUT_MODE_OFF;
    settings.uart_rx_active = 0;
    settings.in_power = 1;

    ReaderOwner host;
    AudioReader* reader = new AudioReader(&settings, &log, nullptr, &host);

    ToneSource tone(1000, 16384, 48000);
    tone.open(QIODevice::ReadOnly);
    QAudioOutput output(out_info, format);
    output.start(&tone);
    QCOMPARE(output.error(), QAudio::NoError);

    QAudioInput input(in_info, format);
    // With a negative push value the reader is itself the sink that the input writes into;
    // otherwise the input hands back a device that the reader pulls from.
    if (push < 0) {
        QVERIFY(reader->start(nullptr, nullptr, nullptr));
        input.start(reader);
    } else {
        QIODevice* device = input.start();
        QVERIFY(device);
        QVERIFY(reader->start(device, &input, nullptr));
    }
    QCOMPARE(input.error(), QAudio::NoError);
    // The reader should run a timer only when push is positive, which is the "pull every N ms"
    // row.
    QCOMPARE(reader->timer_id != 0, push > 0);

    // Silence may come first; after half a second the whole sweep is tone.
    QTRY_VERIFY_WITH_TIMEOUT(reader->elapsed_ms > 700 && reader->pcm1.size() == 4800, 10000);
    // Stopping everything first means the sweep buffers no longer change while they are checked.
    input.stop();
    output.stop();
    reader->stop();

    const SweepBuffer& v = reader->pcm1;
    // Both channels carry the same tone, so each must measure within 1 Hz of 1000.
    const double f1 = crossing_frequency(v, v.size(), 48000);
    const double f2 = crossing_frequency(reader->pcm2, reader->pcm2.size(), 48000);
    QVERIFY2(std::fabs(f1 - 1000) < 1.0, qPrintable(QString::number(f1)));
    QVERIFY2(std::fabs(f2 - 1000) < 1.0, qPrintable(QString::number(f2)));
    const double peak = *std::max_element(v.begin(), v.end());
    // The peak must stay within 200 of the 16384 amplitude that was played.
    QVERIFY2(std::fabs(peak - 16384) < 200, qPrintable(QString::number(peak)));
}

KARVELITH_SOUND_TEST_MAIN(TestAudioReaderLive)
#include "tst_audioreader_live.moc"
#include "moc_readerowner.cpp"
