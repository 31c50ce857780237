// Loopback: the generation engine hands one value per stored frame to the
// capture engine, which adds it to the captured samples of each channel.

#include "core/pcm.h"
#include "tests/enginefixture.h"
#include "uart/uartrx.h"
#include "uart/uarttx.h"
#include "wav/wavfile.h"
#include "tests/soundtestmain.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

class TestLoopback : public QObject, private EngineFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The generator's side.
    void turn_visits_every_value_once_data();
    void turn_visits_every_value_once();
    void start_delay_adds_zero_first();
    void uart_values_replace_wave_which_runs_on();
    void off_adds_nothing_data();
    void off_adds_nothing();
    void values_follow_the_zero_line_without_restart();

    // Through the capture engine.
    void silent_block_gets_generator_values_data();
    void silent_block_gets_generator_values();
    void captured_samples_get_generator_values_added();
    void wav_sweep_gets_generator_values();
    void waves_follow_a_new_rate_data();
    void waves_follow_a_new_rate();
    void mono_input_leaves_generator2_alone();
    void sampling_ratio_advances_one_frame_per_stored_frame();
    void sine_keeps_its_frequency_and_delay_data();
    void sine_keeps_its_frequency_and_delay();
    void uart_line_comes_back_data();
    void uart_line_comes_back();
    void uart_levels_reach_the_stored_sweep();
    void no_values_added_outside_loopback();

private:
    void set_wave(GeneratorFunction& fg, int wave, double frequency, double peak = 50, double delay = 0);
    // Feeds frames of the given channel values (stereo when ch2 is given).
    void feed(const QVector<double>& ch1, const QVector<double>& ch2 = QVector<double>());
    // The generator's values of one channel for frames [from, from + count).
    QVector<double> wave(const QVector<double>& period, int from, int count) const;
};

void TestLoopback::init()
{
    make_settings();
    settings->timebase_dt = 1000;
    settings->mode_shift_x = 0;
    settings->uart_tx_ch = 1;
    settings->uart_bps = 9600;
    settings->uart_bits = 8;
    settings->uart_parity = 0;
    settings->uart_stop = 1;
    settings->out_push = -1;
    settings->out_mode = OUT_MODE_LOOPBACK;
    make_engines();
}

void TestLoopback::cleanup()
{
    release();
}

void TestLoopback::set_wave(GeneratorFunction& fg, int wave, double frequency, double peak, double delay)
{
    fg.wave = FunctionWave(wave);
    fg.frequency = frequency;
    fg.peak = peak;
    fg.duty = 50;
    fg.delay = delay;
}

void TestLoopback::feed(const QVector<double>& ch1, const QVector<double>& ch2)
{
    const int channels = ch2.isEmpty() ? 1 : 2;
    const int sb = settings->in_bits / 8;
    QByteArray block(ch1.size() * channels * sb, 0);
    for (int j = 0; j < ch1.size(); ++j) {
        char* frame = block.data() + j * channels * sb;
        pcm2data(ch1.at(j), frame, sb, QAudioFormat::SampleType(settings->in_type), QAudioFormat::LittleEndian);
        if (channels == 2)
            pcm2data(ch2.at(j), frame + sb, sb, QAudioFormat::SampleType(settings->in_type),
                     QAudioFormat::LittleEndian);
    }
    QCOMPARE(reader->write(block), qint64(block.size()));
}

QVector<double> TestLoopback::wave(const QVector<double>& period, int from, int count) const
{
    QVector<double> out;
    for (int j = from; j < from + count; ++j)
        out.append(period.at(j % period.size()));
    return out;
}

// Call j hands out the wave at its exact phase, j * frequency / rate periods
// on, also where a period is no whole number of frames: the first period's
// calls give the values the log counts, and no later turn drifts from it.
void TestLoopback::turn_visits_every_value_once_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("n");

    QTest::newRow("440 Hz at 48 kHz") << 440.0 << 48000 << 110;
    QTest::newRow("1 kHz at 48 kHz") << 1000.0 << 48000 << 48;
    QTest::newRow("1 kHz at 44.1 kHz") << 1000.0 << 44100 << 45;
    QTest::newRow("7 Hz at 44.1 kHz") << 7.0 << 44100 << 6300;
    QTest::newRow("20 kHz at 44.1 kHz") << 20000.0 << 44100 << 3;
    QTest::newRow("1 Hz at 5.6448 MHz") << 1.0 << 5644800 << 5644800;
}

void TestLoopback::turn_visits_every_value_once()
{
    QFETCH(double, frequency);
    QFETCH(int, rate);
    QFETCH(int, n);

    set_format(16, QAudioFormat::SignedInt, rate, 2);
    set_wave(settings->fg1, WAVE_SAWTOOTH, frequency);  // every value differs
    set_wave(settings->fg2, WAVE_SAWTOOTH, frequency, -50);
    QVERIFY(gen->start(nullptr, nullptr));
    QCOMPARE(gen->pcm1.size(), n);
    const int turns = n > 100000 ? 2 : 5;
    const double a = 65535 * 0.5 * 0.5;
    for (qint64 j = 0; j < qint64(turns) * n; ++j) {
        const double v1 = gen->read_pcm1();
        const double v2 = gen->read_pcm2();
        if (j < n && (v1 != gen->pcm1.at(int(j)) || v2 != gen->pcm2.at(int(j))))
            QFAIL(qPrintable(QString("call %1 gave the value of another frame").arg(j)));
        const double x = std::fmod(double(j) * frequency / rate, 1.0);
        if (std::fabs(v1 - (-a + 2 * a * x)) > 1e-6 * a || std::fabs(v2 - (a - 2 * a * x)) > 1e-6 * a)
            QFAIL(qPrintable(QString("call %1 is off the wave: %2, expected %3").arg(j).arg(v1).arg(-a + 2 * a * x)));
    }
}

// 10 ms at 48 kHz: 480 calls give 0, then the wave starts at its first value;
// every reset runs the delay again.
void TestLoopback::start_delay_adds_zero_first()
{
    set_wave(settings->fg1, WAVE_SQUARE, 12000, 100, 10);
    set_wave(settings->fg2, WAVE_SAWTOOTH, 9600, 100, 0);
    QVERIFY(gen->start(nullptr, nullptr));
    for (int j = 0; j < 480; ++j)
        QCOMPARE(gen->read_pcm1(), 0.0);
    for (int j = 0; j < 9; ++j)
        QCOMPARE(gen->read_pcm1(), gen->pcm1.at(j % 4));
    for (int j = 0; j < 9; ++j)
        QCOMPARE(gen->read_pcm2(), gen->pcm2.at(j % 5));

    gen->reset();
    for (int j = 0; j < 480; ++j)
        QCOMPARE(gen->read_pcm1(), 0.0);
    QCOMPARE(gen->read_pcm1(), gen->pcm1.at(9 % 4));
    QCOMPARE(gen->read_pcm2(), gen->pcm2.at(9 % 5));
}

// Queued UART values replace the values of their channel; the phase moves on
// underneath, so the wave comes back where it would have been.
void TestLoopback::uart_values_replace_wave_which_runs_on()
{
    set_wave(settings->fg1, WAVE_SAWTOOTH, 1000);
    set_wave(settings->fg2, WAVE_SAWTOOTH, 1000, -50);
    QVERIFY(gen->start(nullptr, nullptr));
    gen->uart_tx->send(QByteArray(1, char(0x0F)));  // 10 bits of 5 frames
    const QString bits = "0111100001";
    const double space = 65535 / 4.0;
    for (int j = 0; j < 60; ++j) {
        const double v1 = gen->read_pcm1();
        const double v2 = gen->read_pcm2();
        QCOMPARE(v1, j < 50 ? (bits.at(j / 5) == '0' ? space : 0.0) : gen->pcm1.at(j % 48));
        QCOMPARE(v2, gen->pcm2.at(j % 48));
    }
}

void TestLoopback::off_adds_nothing_data()
{
    QTest::addColumn<int>("sign");
    QTest::newRow("signed") << int(QAudioFormat::SignedInt);
    QTest::newRow("unsigned") << int(QAudioFormat::UnSignedInt);
}

void TestLoopback::off_adds_nothing()
{
    QFETCH(int, sign);
    set_format(8, sign, 48000, 2);
    QVERIFY(gen->start(nullptr, nullptr));
    QCOMPARE(gen->pcm_zero, 0.0);
    for (int j = 0; j < 10; ++j) {
        QCOMPARE(gen->read_pcm1(), 0.0);
        QCOMPARE(gen->read_pcm2(), 0.0);
    }
}

// Periods generated for an unsigned output, then the output moved to
// loopback with a reset only (as while a WAV file plays, which does not start
// the generator): the values come centred on 0, not on the old mid-scale.
void TestLoopback::values_follow_the_zero_line_without_restart()
{
    set_format(8, QAudioFormat::UnSignedInt, 48000, 2);
    settings->out_mode = OUT_MODE_DEVICE;
    set_wave(settings->fg1, WAVE_SQUARE, 12000, 100);
    gen->reset();
    gen->generate();
    QCOMPARE(gen->pcm1.first(), 255.0);

    settings->out_mode = OUT_MODE_LOOPBACK;
    set_format(16, QAudioFormat::SignedInt, 48000, 2);
    gen->reset();
    const QVector<double> expected{32767.5, 32767.5, -32767.5, -32767.5};
    for (int j = 0; j < 8; ++j)
        QCOMPARE(gen->read_pcm1(), expected.at(j % 4));
}

// A silent input shows the generators' waves alone, frame for frame, in both
// channels, across blocks.
void TestLoopback::silent_block_gets_generator_values_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("sign");
    QTest::newRow("s16") << 16 << int(QAudioFormat::SignedInt);
    QTest::newRow("u8") << 8 << int(QAudioFormat::UnSignedInt);
    QTest::newRow("s24") << 24 << int(QAudioFormat::SignedInt);
    QTest::newRow("f32") << 32 << int(QAudioFormat::Float);
}

void TestLoopback::silent_block_gets_generator_values()
{
    QFETCH(int, bits);
    QFETCH(int, sign);

    set_format(bits, sign, 48000, 2);
    set_wave(settings->fg1, WAVE_SIN, 440, 40);
    set_wave(settings->fg2, WAVE_TRIANGLE, 1000, -60);
    QVERIFY(gen->start(nullptr, nullptr));
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    const double silence = reader->pcm_zero;
    feed(QVector<double>(300, silence), QVector<double>(300, silence));
    feed(QVector<double>(77, silence), QVector<double>(77, silence));

    QCOMPARE(reader->pcm1.size(), 377);
    QCOMPARE(reader->pcm2.size(), 377);
    // 440 Hz is 109.09 frames at 48 kHz: the sine goes on at its exact phase
    // past the first period; 1 kHz is 48 frames, its period repeats.
    const QVector<double> w2 = wave(gen->pcm2, 0, 377);
    const double a1 = gen->pcm_max * 0.5 * 0.4;
    for (int j = 0; j < 377; ++j) {
        const double w1 = a1 * std::sin(2 * M_PI * std::fmod(j * 440.0 / 48000, 1.0) + 2.0);
        QVERIFY(std::fabs(reader->pcm1.at(j) - (std::trunc(silence) + w1)) <= 1e-6 * gen->pcm_max);
        QCOMPARE(reader->pcm2.at(j), std::trunc(silence) + w2.at(j));
    }
}

// A captured signal is kept and the waves are added to it.
void TestLoopback::captured_samples_get_generator_values_added()
{
    set_wave(settings->fg1, WAVE_SQUARE, 12000, 10);
    set_wave(settings->fg2, WAVE_SAWTOOTH, 9600, 10);
    QVERIFY(gen->start(nullptr, nullptr));
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QVector<double> in1;
    QVector<double> in2;
    for (int j = 0; j < 100; ++j) {
        in1.append(100 * j - 5000);
        in2.append(-37 * j);
    }
    feed(in1, in2);
    for (int j = 0; j < 100; ++j) {
        QCOMPARE(reader->pcm1.at(j), in1.at(j) + gen->pcm1.at(j % 4));
        QCOMPARE(reader->pcm2.at(j), in2.at(j) + gen->pcm2.at(j % 5));
    }
}

// A played WAV file in loopback: its samples plus the waves, for one sweep of
// the scroll bar.
void TestLoopback::wav_sweep_gets_generator_values()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("ramp.wav");
    settings->timebase_dt = 10;  // 480 frames per sweep
    {
        WavFile rec(settings, log.get(), nullptr);
        QVERIFY(rec.open(name, QIODevice::WriteOnly));
        QByteArray block(1000 * 4, 0);
        for (int j = 0; j < 1000; ++j) {
            pcm2data(10 * j, block.data() + 4 * j, 2, QAudioFormat::SignedInt, QAudioFormat::LittleEndian);
            pcm2data(-10 * j, block.data() + 4 * j + 2, 2, QAudioFormat::SignedInt, QAudioFormat::LittleEndian);
        }
        QCOMPARE(rec.write(block.constData(), block.size()), qint64(block.size()));
        rec.close();
    }
    WavFile play(settings, log.get(), nullptr);
    QVERIFY(play.open(name, QIODevice::ReadOnly));

    set_wave(settings->fg1, WAVE_SQUARE, 12000, 10);
    set_wave(settings->fg2, WAVE_SAWTOOTH, 9600, 10);
    settings->in_power = 0;
    settings->wav_mode = WAV_MODE_PLAY;
    gen->reset();
    gen->generate();  // the generator is not started for a played file
    QVERIFY(reader->start(&play, nullptr, nullptr));
    reader->wav_sweep(100);

    QVERIFY(reader->pcm1.size() >= 480);
    for (int j = 0; j < 480; ++j) {
        QCOMPARE(reader->pcm1.at(j), 10.0 * (100 + j) + gen->pcm1.at(j % 4));
        QCOMPARE(reader->pcm2.at(j), -10.0 * (100 + j) + gen->pcm2.at(j % 5));
    }
    reader->stop();
}

// Waves generated at one rate, then a WAV file of another rate played in
// loopback (its rate copied into the output's, as the OUT panel does, with or
// without the main window's reset): the waves play at their own frequency at
// the file's rate, not the old period stretched or cut.
void TestLoopback::waves_follow_a_new_rate_data()
{
    QTest::addColumn<int>("generated_at");
    QTest::addColumn<int>("file_rate");
    QTest::addColumn<bool>("reset");

    QTest::newRow("44.1 kHz, then a 22.05 kHz file") << 44100 << 22050 << true;
    QTest::newRow("22.05 kHz, then a 48 kHz file") << 22050 << 48000 << true;
    QTest::newRow("22.05 kHz, then 44.1 kHz, no reset") << 22050 << 44100 << false;
    QTest::newRow("8 kHz, then 192 kHz") << 8000 << 192000 << true;
}

void TestLoopback::waves_follow_a_new_rate()
{
    QFETCH(int, generated_at);
    QFETCH(int, file_rate);
    QFETCH(bool, reset);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("silence.wav");
    set_format(16, QAudioFormat::SignedInt, file_rate, 2);
    {
        WavFile rec(settings, log.get(), nullptr);
        QVERIFY(rec.open(name, QIODevice::WriteOnly));
        const QByteArray silence(file_rate / 5 * 4, 0);
        QCOMPARE(rec.write(silence.constData(), silence.size()), qint64(silence.size()));
    }

    set_format(16, QAudioFormat::SignedInt, generated_at, 2);
    set_wave(settings->fg1, WAVE_SAWTOOTH, 500, 50);
    set_wave(settings->fg2, WAVE_SQUARE, 500, 50);
    gen->reset();
    gen->generate();

    WavFile play(settings, log.get(), nullptr);
    QVERIFY(play.open(name, QIODevice::ReadOnly));
    QCOMPARE(settings->in_rate, file_rate);
    settings->out_rate = settings->in_rate;
    if (reset)
        gen->reset();
    settings->in_power = 0;
    settings->wav_mode = WAV_MODE_PLAY;
    settings->timebase_dt = 100;
    QVERIFY(reader->start(&play, nullptr, nullptr));
    reader->wav_sweep(0);
    const int frames = file_rate / 10;
    QVERIFY(reader->pcm1.size() >= frames);
    const double a = 65535 * 0.5 * 0.5;
    int wraps = 0;
    for (int j = 0; j < frames; ++j) {
        const double x = std::fmod(j * 500.0 / file_rate, 1.0);
        QVERIFY2(std::fabs(reader->pcm1.at(j) - (-a + 2 * a * x)) <= 1e-6 * a,
                 qPrintable(QString("frame %1: %2, expected %3").arg(j).arg(reader->pcm1.at(j)).arg(-a + 2 * a * x)));
        const double mid = std::fmod((j + 0.5) * 500.0 / file_rate, 1.0);
        QCOMPARE(reader->pcm2.at(j), mid < 0.5 ? a : -a);
        wraps += j > 0 && reader->pcm1.at(j) < reader->pcm1.at(j - 1) ? 1 : 0;
    }
    QCOMPARE(wraps, 49);  // 50 periods in 0.1 s: 500 Hz
    reader->stop();
}

// With a mono input only channel 1 asks for values: generator 2's phase and
// delay stand still.
void TestLoopback::mono_input_leaves_generator2_alone()
{
    set_format(16, QAudioFormat::SignedInt, 48000, 1);
    set_wave(settings->fg1, WAVE_SAWTOOTH, 1000);
    set_wave(settings->fg2, WAVE_SAWTOOTH, 1000, 50, 5);
    QVERIFY(gen->start(nullptr, nullptr));
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    feed(QVector<double>(200, 0.0));
    QCOMPARE(reader->pcm1.size(), 200);
    QCOMPARE(reader->pcm1.at(199), gen->pcm1.at(199 % 48));
    QCOMPARE(gen->phase2, 0.0);
    QCOMPARE(gen->delay2, 5.0);
}

// One stored frame per N captured frames, and N generator frames per stored
// frame: the stored wave shows what a cable from the output to the input
// would bring back.
void TestLoopback::sampling_ratio_advances_one_frame_per_stored_frame()
{
    settings->timebase_ratio = 3;
    set_wave(settings->fg1, WAVE_SAWTOOTH, 1000);
    set_wave(settings->fg2, WAVE_SAWTOOTH, 9600);
    QVERIFY(gen->start(nullptr, nullptr));
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    feed(QVector<double>(300, 0.0), QVector<double>(300, 0.0));
    QCOMPARE(reader->pcm1.size(), 100);
    for (int j = 0; j < 100; ++j) {
        QCOMPARE(reader->pcm1.at(j), gen->pcm1.at(3 * j % 48));
        QCOMPARE(reader->pcm2.at(j), gen->pcm2.at(3 * j % 5));
    }
}

void TestLoopback::sine_keeps_its_frequency_and_delay_data()
{
    QTest::addColumn<int>("ratio");
    QTest::newRow("ratio 1") << 1;
    QTest::newRow("ratio 2") << 2;
    QTest::newRow("ratio 5") << 5;
}

// A 1 kHz sine after a start delay of 10 ms, fed by blocks that are not
// multiples of the ratio: 1000 periods per second of stored time, and the
// delay lasts 10 ms of it, at every ratio.
void TestLoopback::sine_keeps_its_frequency_and_delay()
{
    QFETCH(int, ratio);
    settings->timebase_ratio = ratio;
    settings->timebase_dt = 2000;
    set_wave(settings->fg1, WAVE_SIN, 1000, 50, 10);
    QVERIFY(gen->start(nullptr, nullptr));
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    for (int i = 0; i < 100; ++i)
        feed(QVector<double>(481, 0.0), QVector<double>(481, 0.0));
    const int stored = (100 * 481 + ratio - 1) / ratio;
    QCOMPARE(reader->pcm1.size(), stored);
    int zeros = 0;
    while (zeros < stored && reader->pcm1.at(zeros) == 0.0)
        ++zeros;
    QCOMPARE(zeros * reader->frame_ms, (480 + ratio - 1) / ratio * reader->frame_ms);
    int rising = 0;
    for (int j = zeros; j + 1 < stored; ++j) {
        const qint64 input = qint64(j) * ratio;
        QCOMPARE(reader->pcm1.at(j), gen->pcm1.at(int((input - 480) % 48)));
        if (reader->pcm1.at(j) < 0 && reader->pcm1.at(j + 1) >= 0)
            ++rising;
    }
    const double seconds = (stored - 1 - zeros) * reader->frame_ms / 1000;
    QVERIFY2(std::fabs(rising / seconds - 1000) < 2, qPrintable(QString::number(rising / seconds)));
}

void TestLoopback::uart_line_comes_back_data()
{
    QTest::addColumn<int>("ratio");
    QTest::newRow("ratio 1") << 1;
    QTest::newRow("ratio 2") << 2;
    QTest::newRow("ratio 5") << 5;
}

// A text sent by the transmitter and decoded by the receiver, both through
// the loopback: the same text at every ratio.
void TestLoopback::uart_line_comes_back()
{
    QFETCH(int, ratio);
    settings->timebase_ratio = ratio;
    settings->uart_bps = 1200;
    settings->uart_tx_ch = 1;
    settings->uart_rx_active = CH1;
    QVERIFY(gen->start(nullptr, nullptr));
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QByteArray text;
    connect(reader->uart_rx, &UartRx::received, this, [&text](const char* c) { text.append(*c); });
    gen->uart_tx->send("Hello, loopback");
    for (int i = 0; i < 30; ++i)
        feed(QVector<double>(479, 0.0), QVector<double>(479, 0.0));
    QCOMPARE(text, QByteArray("Hello, loopback"));
    QVERIFY(gen->uart_tx->pcm_queue.isEmpty());
}

// UART levels queued for channel 2 are added to the captured samples, one per
// stored frame; channel 1 keeps its wave.
void TestLoopback::uart_levels_reach_the_stored_sweep()
{
    settings->uart_tx_ch = 2;
    set_wave(settings->fg1, WAVE_SQUARE, 12000, 20);
    QVERIFY(gen->start(nullptr, nullptr));
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    gen->uart_tx->send(QByteArray(1, char(0x01)));
    feed(QVector<double>(60, 100.0), QVector<double>(60, 100.0));
    const QString bits = "0100000001";
    for (int j = 0; j < 60; ++j) {
        QCOMPARE(reader->pcm1.at(j), 100.0 + gen->pcm1.at(j % 4));
        QCOMPARE(reader->pcm2.at(j), 100.0 + (j < 50 && bits.at(j / 5) == '0' ? 65535 / 4.0 : 0.0));
    }
}

void TestLoopback::no_values_added_outside_loopback()
{
    set_wave(settings->fg1, WAVE_FLAT, 1000, 50);
    set_wave(settings->fg2, WAVE_FLAT, 1000, 50);
    QVERIFY(gen->start(nullptr, nullptr));
    settings->out_mode = OUT_MODE_DEVICE;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    feed(QVector<double>(20, 7.0), QVector<double>(20, -7.0));
    for (int j = 0; j < 20; ++j) {
        QCOMPARE(reader->pcm1.at(j), 7.0);
        QCOMPARE(reader->pcm2.at(j), -7.0);
    }
    QCOMPARE(gen->phase1, 0.0);
}

KARVELITH_SOUND_TEST_MAIN(TestLoopback)
#include "tst_loopback.moc"
#include "moc_readerowner.cpp"
