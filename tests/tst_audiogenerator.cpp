// The generation engine without a sound card: period lengths, the values of
// every wave in several output formats, the encoding, the log lines, the
// start's regeneration rule and the frames handed to a pulling output.

#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/pcm.h"
#include "core/settings.h"
#include "generator/audiogenerator.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"
#include "tests/loglines.h"
#include "tests/readerowner.h"
#include "uart/uarttx.h"
#include "tests/soundtestmain.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTimer>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace {

struct Format {
    int bits;
    int sign;    // QAudioFormat::SampleType
    int endian;  // QAudioFormat::Endian
};

// The value a PCM sample value comes back as after encoding and decoding.
double round_trip(double value, const Format& f)
{
    char bytes[4] = {};
    double out = 0;
    pcm2data(value, bytes, f.bits / 8, QAudioFormat::SampleType(f.sign), QAudioFormat::Endian(f.endian));
    data2pcm(bytes, f.bits / 8, f.bits / 8, QAudioFormat::SampleType(f.sign), QAudioFormat::Endian(f.endian), &out, 1);
    return out;
}

QVector<double> decode(const QByteArray& bytes, int offset, int stride, int count, const Format& f)
{
    QVector<double> out(count);
    data2pcm(bytes.constData() + offset, f.bits / 8, stride, QAudioFormat::SampleType(f.sign),
             QAudioFormat::Endian(f.endian), out.data(), count);
    return out;
}

}  // namespace

class TestAudioGenerator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void period_length_data();
    void period_length();
    void wave_values_data();
    void wave_values();
    void wave_shapes_data();
    void wave_shapes();
    void levels_data();
    void levels();
    void encoded_bytes_data();
    void encoded_bytes();
    void unknown_wave_plays_zero_level();
    void progress_on_screen_data();
    void progress_on_screen();
    void generation_survives_what_its_progress_runs();

    void start_log_line();
    void start_regeneration_data();
    void start_regeneration();

    void read_data_interleaves_and_wraps();
    void read_data_whole_frames_only();
    void read_data_mono_leaves_generator2();
    void read_data_start_delay();
    void read_data_uart_replaces_channel_data();
    void read_data_uart_replaces_channel();
    void read_data_after_format_change();
    void no_sample_size_outputs_nothing_harmful_data();
    void no_sample_size_outputs_nothing_harmful();

    void frequency_holds_over_a_minute_data();
    void frequency_holds_over_a_minute();
    void pwm_duty_and_delay_to_the_nearest_frame_data();
    void pwm_duty_and_delay_to_the_nearest_frame();
    void delay_between_generators_holds_data();
    void delay_between_generators_holds();

private:
    void set_format(const Format& f, int rate, int channels, bool loopback = false);
    void set_wave(GeneratorFunction& fg, int wave, double frequency, double peak = 50, double duty = 50,
                  double delay = 0);
    QStringList log_lines() const;
    int count_lines(const QString& text) const;
    // Hands the frames of both channels, block by block, to take(ch1, ch2,
    // count): read by a pulling output of 32-bit signed samples, or value by
    // value as the capture engine asks for them in loopback.
    template <typename Take>
    void play(qint64 frames, bool loopback, Take take);

    std::unique_ptr<LogPanel> log;
    Settings* settings = nullptr;
    AudioGenerator* gen = nullptr;
    ReaderOwner owner;
};

void TestAudioGenerator::init()
{
    log.reset(new LogPanel(nullptr));
    settings = new Settings(log.get());
    log->set_settings(settings);
    settings->out_push = -1;
    settings->out_mode = OUT_MODE_DEVICE;
    settings->uart_tx_ch = 1;
    settings->uart_bps = 9600;
    settings->uart_bits = 8;
    settings->uart_parity = 0;
    settings->uart_stop = 1;
    set_format({16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian}, 48000, 2);
    gen = new AudioGenerator(settings, log.get(), nullptr);
}

void TestAudioGenerator::cleanup()
{
    delete gen;
    gen = nullptr;
    delete settings;
    settings = nullptr;
    log.reset();
}

void TestAudioGenerator::set_format(const Format& f, int rate, int channels, bool loopback)
{
    settings->out_bits = f.bits;
    settings->out_sign = f.sign;
    settings->out_endian = f.endian;
    settings->out_rate = rate;
    settings->out_channels = channels;
    settings->out_mode = loopback ? OUT_MODE_LOOPBACK : OUT_MODE_DEVICE;
}

void TestAudioGenerator::set_wave(GeneratorFunction& fg, int wave, double frequency, double peak, double duty,
                                  double delay)
{
    fg.wave = FunctionWave(wave);
    fg.frequency = frequency;
    fg.peak = peak;
    fg.duty = duty;
    fg.delay = delay;
}

QStringList TestAudioGenerator::log_lines() const
{
    return karvelith_test::log_lines(*log);
}

int TestAudioGenerator::count_lines(const QString& text) const
{
    int n = 0;
    for (const QString& line : log_lines())
        n += line.endsWith(text) ? 1 : 0;
    return n;
}

// One period holds the smallest whole number of frames that covers it: a
// period of whole frames gets exactly that many, not one more.
void TestAudioGenerator::period_length_data()
{
    QTest::addColumn<int>("wave");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("n");

    QTest::newRow("440 Hz at 48 kHz") << int(WAVE_SIN) << 440.0 << 48000 << 110;
    QTest::newRow("1 kHz at 48 kHz") << int(WAVE_SIN) << 1000.0 << 48000 << 48;
    QTest::newRow("12 kHz at 48 kHz") << int(WAVE_SQUARE) << 12000.0 << 48000 << 4;
    QTest::newRow("9.6 kHz at 48 kHz") << int(WAVE_SQUARE) << 9600.0 << 48000 << 5;
    QTest::newRow("1 kHz at 44.1 kHz") << int(WAVE_SAWTOOTH) << 1000.0 << 44100 << 45;
    QTest::newRow("20 kHz at 44.1 kHz") << int(WAVE_TRIANGLE) << 20000.0 << 44100 << 3;
    QTest::newRow("20 kHz at 8 kHz") << int(WAVE_SIN) << 20000.0 << 8000 << 1;
    QTest::newRow("1 Hz at 192 kHz") << int(WAVE_PWM) << 1.0 << 192000 << 192000;
    QTest::newRow("3 Hz at 44.1 kHz") << int(WAVE_FLAT) << 3.0 << 44100 << 14700;
    QTest::newRow("off") << int(WAVE_OFF) << 440.0 << 48000 << 1;
    QTest::newRow("0 Hz") << int(WAVE_SIN) << 0.0 << 48000 << 1;
}

void TestAudioGenerator::period_length()
{
    QFETCH(int, wave);
    QFETCH(double, frequency);
    QFETCH(int, rate);
    QFETCH(int, n);

    set_format({16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian}, rate, 2);
    set_wave(settings->fg1, wave, frequency);
    set_wave(settings->fg2, wave, frequency);
    gen->reset();
    gen->generate();

    QCOMPARE(gen->pcm1.size(), n);
    QCOMPARE(gen->pcm2.size(), n);
    QCOMPARE(gen->fg1_size, qint64(n) * 2);
    QCOMPARE(gen->fg1_bytes.size(), n * 2);
    QCOMPARE(gen->fg1_pos, qint64(0));
    const QStringList lines = log_lines();
    QVERIFY(lines.size() >= 2);
    QVERIFY2(lines.at(lines.size() - 2).startsWith("N "), qPrintable(lines.at(lines.size() - 2)));
    QVERIFY(lines.at(lines.size() - 2).endsWith(QString("FG1: generated %1 / %1 samples.").arg(n)));
    QVERIFY(lines.last().endsWith(QString("FG2: generated %1 / %1 samples.").arg(n)));
}

// Every value of every wave, against the formulas of one period:
// A = pcm_max * peak / 200, H = zero + A, L = zero - A, value i taken at the
// exact phase x = i * frequency / rate (in periods, its fraction), the edges
// of square and PWM at the phase of the frame's middle.
void TestAudioGenerator::wave_values_data()
{
    QTest::addColumn<int>("wave");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("duty");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("sign");
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<double>("pcm_max");
    QTest::addColumn<double>("zero");

    const int s = QAudioFormat::SignedInt;
    const int u = QAudioFormat::UnSignedInt;
    const int f = QAudioFormat::Float;
    QTest::newRow("flat s16") << int(WAVE_FLAT) << 440.0 << 100.0 << 50.0 << 16 << s << false << 65535.0 << 0.0;
    QTest::newRow("flat u8 negative") << int(WAVE_FLAT) << 440.0 << -40.0 << 50.0 << 8 << u << false << 255.0 << 127.5;
    QTest::newRow("sawtooth s16") << int(WAVE_SAWTOOTH) << 440.0 << 50.0 << 50.0 << 16 << s << false << 65535.0 << 0.0;
    QTest::newRow("sawtooth u8 falling") << int(WAVE_SAWTOOTH) << 1000.0 << -100.0 << 50.0 << 8 << u << false << 255.0
                                         << 127.5;
    QTest::newRow("triangle s24 even n") << int(WAVE_TRIANGLE) << 440.0 << 75.0 << 50.0 << 24 << s << false
                                         << 16777215.0 << 0.0;
    QTest::newRow("triangle u16 odd n") << int(WAVE_TRIANGLE) << 9600.0 << 100.0 << 50.0 << 16 << u << false << 65535.0
                                        << 32767.5;
    QTest::newRow("square s32") << int(WAVE_SQUARE) << 440.0 << 100.0 << 50.0 << 32 << s << false << 4294967295.0
                                << 0.0;
    QTest::newRow("square u24") << int(WAVE_SQUARE) << 9600.0 << 20.0 << 50.0 << 24 << u << false << 16777215.0
                                << 8388607.5;
    QTest::newRow("pwm s16 duty 50") << int(WAVE_PWM) << 440.0 << 100.0 << 50.0 << 16 << s << false << 65535.0 << 0.0;
    QTest::newRow("pwm u8 duty 0") << int(WAVE_PWM) << 440.0 << 100.0 << 0.0 << 8 << u << false << 255.0 << 127.5;
    QTest::newRow("pwm u16 duty 100") << int(WAVE_PWM) << 1000.0 << 50.0 << 100.0 << 16 << u << false << 65535.0
                                      << 32767.5;
    QTest::newRow("sin f32") << int(WAVE_SIN) << 440.0 << 100.0 << 50.0 << 32 << f << false << 4294967295.0 << 0.0;
    QTest::newRow("sin u16") << int(WAVE_SIN) << 1000.0 << 30.0 << 50.0 << 16 << u << false << 65535.0 << 32767.5;
    QTest::newRow("sin u8 loopback") << int(WAVE_SIN) << 440.0 << 100.0 << 50.0 << 8 << u << true << 255.0 << 0.0;
    QTest::newRow("square f32 loopback") << int(WAVE_SQUARE) << 1000.0 << 50.0 << 50.0 << 32 << f << true
                                         << 4294967295.0 << 0.0;
    QTest::newRow("off u8") << int(WAVE_OFF) << 440.0 << 100.0 << 50.0 << 8 << u << false << 255.0 << 127.5;
}

void TestAudioGenerator::wave_values()
{
    QFETCH(int, wave);
    QFETCH(double, frequency);
    QFETCH(double, peak);
    QFETCH(double, duty);
    QFETCH(int, bits);
    QFETCH(int, sign);
    QFETCH(bool, loopback);
    QFETCH(double, pcm_max);
    QFETCH(double, zero);

    const int rate = 48000;
    set_format({bits, sign, QAudioFormat::LittleEndian}, rate, 2, loopback);
    set_wave(settings->fg1, wave, frequency, peak, duty);
    gen->reset();
    QCOMPARE(double(gen->pcm_max), pcm_max);
    QCOMPARE(gen->pcm_zero, zero);
    gen->generate();

    const double frame_ms = 1000.0 / rate;
    const double period = wave ? 1000.0 / frequency : 0;
    const int n = wave ? int(std::ceil(period / frame_ms - 1e-9)) : 1;
    const double a = pcm_max * 0.5 * peak / 100.0;
    const double h = zero + a;
    const double l = zero - a;
    QCOMPARE(gen->pcm1.size(), n);
    for (int i = 0; i < n; ++i) {
        const double x = std::fmod(i * frequency / rate, 1.0);
        const double mid = std::fmod((i + 0.5) * frequency / rate, 1.0);
        double v = zero;
        switch (wave) {
        case WAVE_FLAT:
            v = h;
            break;
        case WAVE_SAWTOOTH:
            v = l + 2 * a * x;
            break;
        case WAVE_TRIANGLE:
            v = x < 0.5 ? l + 4 * a * x : h - 4 * a * (x - 0.5);
            break;
        case WAVE_SQUARE:
            v = mid < 0.5 ? h : l;
            break;
        case WAVE_PWM:
            v = mid < duty / 100 ? h : zero;
            break;
        case WAVE_SIN:
            v = zero + a * std::sin(M_PI * frequency * (2.0 * i * frame_ms / 1000.0) + 2.0);
            break;
        default:
            break;
        }
        QVERIFY2(
            std::fabs(gen->pcm1.at(i) - v) <= 1e-6 * std::max(1.0, std::fabs(v)),
            qPrintable(QString("value %1: %2, expected %3").arg(i).arg(gen->pcm1.at(i), 0, 'f', 4).arg(v, 0, 'f', 4)));
    }
    // Peak and negative peak of the period: the whole swing of the wave.
    const auto mm = std::minmax_element(gen->pcm1.cbegin(), gen->pcm1.cend());
    const double top = std::max(h, l);
    const double bottom = std::min(h, l);
    if (wave == WAVE_SQUARE) {
        QCOMPARE(*mm.second, top);
        QCOMPARE(*mm.first, bottom);
    }
    if (wave == WAVE_TRIANGLE) {
        QVERIFY(std::fabs(*mm.second - top) <= std::fabs(4 * a * frequency / rate) + 1e-6);
        QVERIFY(std::fabs(*mm.first - bottom) <= std::fabs(4 * a * frequency / rate) + 1e-6);
    }
    // Every value lies within the codes of the format.
    for (double v : gen->pcm1)
        QVERIFY(v >= zero - pcm_max / 2 - 0.5 && v <= zero + pcm_max / 2 + 0.5);
}

// The named points of each wave's shape.
void TestAudioGenerator::wave_shapes_data()
{
    QTest::addColumn<int>("wave");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("duty");
    // Per value: H above the zero line by the amplitude, L below it, Z on it;
    // a final '*' repeats the letter before it to the end of the period.
    QTest::addColumn<QString>("shape");

    QTest::newRow("square n=5") << int(WAVE_SQUARE) << 9600.0 << 50.0 << 50.0 << "HHLLL";
    QTest::newRow("square n=4") << int(WAVE_SQUARE) << 12000.0 << 50.0 << 50.0 << "HHLL";
    QTest::newRow("square inverted") << int(WAVE_SQUARE) << 9600.0 << -50.0 << 50.0 << "LLHHH";
    QTest::newRow("pwm duty 0") << int(WAVE_PWM) << 440.0 << 50.0 << 0.0 << "Z*";
    QTest::newRow("pwm duty 50 of 48") << int(WAVE_PWM) << 1000.0 << 50.0 << 50.0
                                       << QString(24, 'H') + QString(24, 'Z');
    // 440 Hz at 48 kHz is 109.09 frames: the 110th value opens the next period.
    QTest::newRow("pwm duty 50 of 109.09")
        << int(WAVE_PWM) << 440.0 << 50.0 << 50.0 << QString(55, 'H') + QString(54, 'Z') + "H";
    QTest::newRow("flat") << int(WAVE_FLAT) << 12000.0 << 50.0 << 50.0 << "HHHH";
}

void TestAudioGenerator::wave_shapes()
{
    QFETCH(int, wave);
    QFETCH(double, frequency);
    QFETCH(double, peak);
    QFETCH(double, duty);
    QFETCH(QString, shape);

    set_format({16, QAudioFormat::UnSignedInt, QAudioFormat::LittleEndian}, 48000, 2);
    set_wave(settings->fg1, wave, frequency, peak, duty);
    gen->reset();
    gen->generate();
    const double a = 65535 * 0.5 * peak / 100;
    const QVector<double>& v = gen->pcm1;
    if (shape.endsWith('*')) {
        shape.chop(1);
        shape += QString(v.size() - shape.size(), shape.at(shape.size() - 1));
    }
    QCOMPARE(v.size(), shape.size());
    for (int i = 0; i < v.size(); ++i) {
        const QChar c = shape.at(i);
        const double expected = c == 'H' ? 32767.5 + std::fabs(a) : c == 'L' ? 32767.5 - std::fabs(a) : 32767.5;
        QVERIFY2(v.at(i) == expected, qPrintable(QString("value %1 is %2, expected %3").arg(i).arg(v.at(i)).arg(c)));
    }
}

// Levels of the formats, the sine's start phase of 2 rad, the triangle's top.
void TestAudioGenerator::levels_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("sign");
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<double>("zero");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("low");

    QTest::newRow("s16") << 16 << int(QAudioFormat::SignedInt) << false << 0.0 << 32767.5 << -32767.5;
    QTest::newRow("u8") << 8 << int(QAudioFormat::UnSignedInt) << false << 127.5 << 255.0 << 0.0;
    QTest::newRow("u8 loopback") << 8 << int(QAudioFormat::UnSignedInt) << true << 0.0 << 127.5 << -127.5;
    QTest::newRow("f32") << 32 << int(QAudioFormat::Float) << false << 0.0 << 2147483647.5 << -2147483647.5;
    QTest::newRow("u32") << 32 << int(QAudioFormat::UnSignedInt) << false << 2147483647.5 << 4294967295.0 << 0.0;
}

void TestAudioGenerator::levels()
{
    QFETCH(int, bits);
    QFETCH(int, sign);
    QFETCH(bool, loopback);
    QFETCH(double, zero);
    QFETCH(double, high);
    QFETCH(double, low);

    set_format({bits, sign, QAudioFormat::BigEndian}, 48000, 2, loopback);
    set_wave(settings->fg1, WAVE_TRIANGLE, 1000, 100);
    set_wave(settings->fg2, WAVE_SIN, 440, 100);
    gen->reset();
    gen->generate();
    QCOMPARE(gen->pcm_zero, zero);
    QCOMPARE(gen->pcm1.first(), low);
    QCOMPARE(gen->pcm1.at(24), high);  // n = 48: the top of the triangle is at n / 2
    QCOMPARE(gen->pcm2.first(), zero + (high - zero) * std::sin(2.0));
}

// The byte buffers hold the values one after another in the output format.
void TestAudioGenerator::encoded_bytes_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("sign");
    QTest::addColumn<int>("endian");

    for (int bits : {8, 16, 24, 32})
        for (int sign : {int(QAudioFormat::SignedInt), int(QAudioFormat::UnSignedInt)})
            for (int endian : {int(QAudioFormat::BigEndian), int(QAudioFormat::LittleEndian)})
                QTest::addRow("%d-bit %s %s", bits, sign == 1 ? "signed" : "unsigned", endian ? "le" : "be")
                    << bits << sign << endian;
    QTest::newRow("float le") << 32 << int(QAudioFormat::Float) << int(QAudioFormat::LittleEndian);
    QTest::newRow("float be") << 32 << int(QAudioFormat::Float) << int(QAudioFormat::BigEndian);
}

void TestAudioGenerator::encoded_bytes()
{
    QFETCH(int, bits);
    QFETCH(int, sign);
    QFETCH(int, endian);

    const Format f{bits, sign, endian};
    set_format(f, 48000, 2);
    set_wave(settings->fg1, WAVE_SIN, 1000, 100);
    set_wave(settings->fg2, WAVE_SAWTOOTH, 1000, -100);
    gen->reset();
    gen->generate();
    const int sb = bits / 8;
    QCOMPARE(gen->fg1_size, qint64(48 * sb));
    QCOMPARE(gen->fg2_size, qint64(48 * sb));
    const QVector<double> d1 = decode(gen->fg1_bytes, 0, sb, 48, f);
    const QVector<double> d2 = decode(gen->fg2_bytes, 0, sb, 48, f);
    for (int i = 0; i < 48; ++i) {
        QCOMPARE(d1.at(i), round_trip(gen->pcm1.at(i), f));
        QCOMPARE(d2.at(i), round_trip(gen->pcm2.at(i), f));
        // The encoded wave stays within one code of its value: nothing wraps.
        QVERIFY(std::fabs(d1.at(i) - gen->pcm1.at(i)) <= (sign == QAudioFormat::Float ? 256.0 : 1.0));
    }
}

// A wave code that names no wave yields no values; its channel then carries
// the zero level, and every start tries again.
void TestAudioGenerator::unknown_wave_plays_zero_level()
{
    const Format f{8, QAudioFormat::UnSignedInt, QAudioFormat::LittleEndian};
    set_format(f, 48000, 2);
    set_wave(settings->fg1, 3, 440);
    set_wave(settings->fg2, WAVE_SQUARE, 12000, 100);
    QVERIFY(gen->start(nullptr, nullptr));
    QVERIFY(gen->pcm1.isEmpty());
    QCOMPARE(gen->fg1_size, qint64(0));
    QCOMPARE(count_lines("FG1: generated 0 samples, expected 110."), 1);
    QVERIFY(log_lines().filter("FG1: generated 0 samples").first().startsWith("W "));

    QByteArray out(2 * 10, char(0x55));
    QCOMPARE(gen->read(out.data(), out.size()), qint64(out.size()));
    const QVector<double> ch1 = decode(out, 0, 2, 10, f);
    const QVector<double> ch2 = decode(out, 1, 2, 10, f);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(ch1.at(i), 127.0);
        QCOMPARE(ch2.at(i), i % 4 < 2 ? 255.0 : 0.0);
    }
    gen->stop();
    gen->start(nullptr, nullptr);
    QCOMPARE(count_lines("Regenerating functions."), 2);
}

// The progress text shows the generator's number and one '#' for each new
// percentage that is a multiple of 3; the last text stays on the screen.
void TestAudioGenerator::progress_on_screen_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("signs");

    QTest::newRow("110 values") << 440.0 << 48000 << 33;  // every percentage from 1 to 99
    QTest::newRow("5 values") << 9600.0 << 48000 << 1;    // 20 40 60 80
    QTest::newRow("4 values") << 12000.0 << 48000 << 1;   // 25 50 75
    QTest::newRow("3 values") << 20000.0 << 44100 << 2;   // 33 66
    QTest::newRow("1 value") << 20000.0 << 8000 << 0;
}

void TestAudioGenerator::progress_on_screen()
{
    QFETCH(double, frequency);
    QFETCH(int, rate);
    QFETCH(int, signs);

    AudioReader reader(settings, log.get(), gen, &owner);
    DisplayPanel display(settings, log.get(), &reader, nullptr);
    gen->setup_display(&display);
    set_format({16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian}, rate, 2);
    set_wave(settings->fg1, WAVE_SIN, 440);
    set_wave(settings->fg2, WAVE_SIN, frequency);
    gen->reset();

    QString first;
    QTimer::singleShot(0, this, [&] { first = display.err_text; });
    gen->generate();
    QCOMPARE(first, QString("GENERATING FG1 SAMPLES, PLEASE WAIT\n\n"));
    QCOMPARE(display.err_level, ERR_WARNING);
    QCOMPARE(display.err_text, "GENERATING FG2 SAMPLES, PLEASE WAIT\n\n" + QString(signs, '#'));
    gen->setup_display(nullptr);
}

// Progress repaints let timers run in the middle of a generation: a reset to
// a new format followed by a start that wants to regenerate, and the
// consumers of the old period. None of them sees a half-made period, and the
// generation ends in the format the settings hold at its end.
void TestAudioGenerator::generation_survives_what_its_progress_runs()
{
    AudioReader reader(settings, log.get(), gen, &owner);
    DisplayPanel display(settings, log.get(), &reader, nullptr);
    gen->setup_display(&display);
    const Format f16{16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian};
    set_format(f16, 48000, 2);
    set_wave(settings->fg1, WAVE_SQUARE, 12000, 100);
    set_wave(settings->fg2, WAVE_SQUARE, 12000, 100);
    QVERIFY(gen->start(nullptr, nullptr));
    const QVector<double> old_period = gen->pcm1;

    set_wave(settings->fg1, WAVE_SAWTOOTH, 440, 100);
    set_wave(settings->fg2, WAVE_SIN, 1000, 100);
    const Format f24{24, QAudioFormat::UnSignedInt, QAudioFormat::BigEndian};
    QVector<double> looped;
    QByteArray pulled(4 * 8, 0);
    qint64 pulled_len = -1;
    int restarts = 0;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (looped.isEmpty()) {
            for (int i = 0; i < 8; ++i)
                looped.append(gen->read_pcm1());
            pulled_len = gen->read(pulled.data(), pulled.size());
            return;
        }
        if (restarts++ == 0) {
            set_format(f24, 48000, 2);
            gen->stop();
            gen->start(nullptr, nullptr);
        }
    });
    timer.start();
    gen->generate();
    timer.stop();

    QVERIFY(restarts > 0);
    // The old period served the loopback and the output while the new one grew.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(looped.at(i), old_period.at(i % 4));
    QCOMPARE(pulled_len, qint64(pulled.size()));
    const QVector<double> ch1 = decode(pulled, 0, 4, 8, f16);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(ch1.at(i), round_trip(old_period.at(i % 4), f16));

    // The end: the new waves, made for and encoded in the 24-bit format.
    QCOMPARE(gen->pcm1.size(), 110);
    QCOMPARE(gen->pcm2.size(), 48);
    QCOMPARE(gen->pcm1.first(), 0.0);
    QCOMPARE(gen->fg1_size, qint64(110 * 3));
    QCOMPARE(gen->fg2_size, qint64(48 * 3));
    const QVector<double> d1 = decode(gen->fg1_bytes, 0, 3, 110, f24);
    for (int i = 0; i < 110; ++i)
        QCOMPARE(d1.at(i), round_trip(gen->pcm1.at(i), f24));
    QVERIFY(count_lines("FG1: generated 110 / 110 samples.") >= 2);
    gen->setup_display(nullptr);
}

void TestAudioGenerator::start_log_line()
{
    QVERIFY(gen->start(nullptr, nullptr));
    QVERIFY(gen->isOpen());
    QVERIFY(gen->isReadable());
    QVERIFY(!gen->isWritable());
    QStringList lines = log_lines();
    QVERIFY(lines.size() >= 2);
    QVERIFY2(lines.at(0).startsWith("N ") && lines.at(0).endsWith("FG1[OFF]: N/A, FG2[OFF]: N/A"),
             qPrintable(lines.at(0)));
    QVERIFY(lines.at(1).startsWith("W ") && lines.at(1).endsWith("Regenerating functions."));
    QVERIFY(lines.at(2).endsWith("FG1: generated 1 / 1 samples."));
    QCOMPARE(gen->pcm1, QVector<double>{0.0});
    gen->stop();
    QVERIFY(!gen->isOpen());

    set_wave(settings->fg1, WAVE_SIN, 1000);
    set_wave(settings->fg2, WAVE_SQUARE, 12000, 12.5);
    gen->start(nullptr, nullptr);
    lines = log_lines();
    const int at = lines.indexOf(QRegularExpression(".*FG1\\[1 samples\\].*"));
    QVERIFY2(at > 0, qPrintable(lines.join('\n')));
    QVERIFY(lines.at(at).startsWith("I "));
    QVERIFY(lines.at(at).endsWith(
        "FG1[1 samples]: SIN(pk: 50 %, F:1000 Hz), FG2[1 samples]: SQUARE(pk: 12.5 %, F:12000 Hz)"));
    gen->stop();
    gen->start(nullptr, nullptr);
    QVERIFY(log_lines().last().endsWith(
        "FG1[48 samples]: SIN(pk: 50 %, F:1000 Hz), FG2[4 samples]: SQUARE(pk: 12.5 %, F:12000 Hz)"));
}

// What a start does with the periods after a change: regenerate when the
// length or the scale of the values no longer fits; re-encode when only the
// bytes of the same values differ; nothing when only the shape or the rate
// changed and the length still fits (that waits for GENERATE).
void TestAudioGenerator::start_regeneration_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("regenerated");

    QTest::newRow("nothing") << "" << false;
    QTest::newRow("peak") << "peak" << false;
    QTest::newRow("frequency, same length") << "1001 Hz" << false;
    QTest::newRow("frequency, new length") << "440 Hz" << true;
    QTest::newRow("rate, same length") << "47999 Hz rate" << false;
    QTest::newRow("rate, new length") << "44100 Hz rate" << true;
    QTest::newRow("sample size") << "24 bit" << true;
    QTest::newRow("signed to unsigned") << "unsigned" << true;
    QTest::newRow("signed to float") << "float" << false;
    QTest::newRow("byte order") << "big endian" << false;
    QTest::newRow("device to loopback, unsigned") << "loopback" << true;
}

void TestAudioGenerator::start_regeneration()
{
    QFETCH(QString, change);
    QFETCH(bool, regenerated);

    // Signed samples sit on 0 in loopback too: the move into loopback shows on
    // unsigned ones.
    set_format({change == "24 bit" ? 16 : 32,
                change == "loopback" ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt, QAudioFormat::LittleEndian},
               48000, 2);
    set_wave(settings->fg1, WAVE_SIN, 1000, 50);
    set_wave(settings->fg2, WAVE_SAWTOOTH, 1000, 50);
    gen->start(nullptr, nullptr);
    gen->stop();
    const QVector<double> before = gen->pcm1;

    if (change == "peak")
        settings->fg1.peak = 80;
    else if (change == "1001 Hz")
        settings->fg1.frequency = 1001;
    else if (change == "440 Hz")
        settings->fg1.frequency = 440;
    else if (change == "47999 Hz rate")
        settings->out_rate = 47999;
    else if (change == "44100 Hz rate")
        settings->out_rate = 44100;
    else if (change == "24 bit")
        settings->out_bits = 24;
    else if (change == "unsigned")
        settings->out_sign = QAudioFormat::UnSignedInt;
    else if (change == "float")
        settings->out_sign = QAudioFormat::Float;
    else if (change == "big endian")
        settings->out_endian = QAudioFormat::BigEndian;
    else if (change == "loopback")
        settings->out_mode = OUT_MODE_LOOPBACK;

    const int regenerations = count_lines("Regenerating functions.");
    gen->start(nullptr, nullptr);
    QCOMPARE(count_lines("Regenerating functions.") - regenerations, regenerated ? 1 : 0);
    if (!regenerated)
        QCOMPARE(gen->pcm1, before);

    // Whatever happened, the bytes are the current values in the current format.
    const Format f{settings->out_bits, settings->out_sign, settings->out_endian};
    const int n = gen->pcm1.size();
    QCOMPARE(gen->fg1_size, qint64(n) * (f.bits / 8));
    const QVector<double> d = decode(gen->fg1_bytes, 0, f.bits / 8, n, f);
    for (int i = 0; i < n; ++i)
        QCOMPARE(d.at(i), round_trip(gen->pcm1.at(i), f));
    // And the values sit on the current zero line.
    const double mean = std::accumulate(gen->pcm2.cbegin(), gen->pcm2.cend(), 0.0) / gen->pcm2.size();
    QVERIFY(std::fabs(mean - gen->pcm_zero) < 0.05 * gen->pcm_max);
}

// Frames interleave channel 1 and 2; each channel runs through its period
// and wraps, continuously across reads.
void TestAudioGenerator::read_data_interleaves_and_wraps()
{
    const Format f{16, QAudioFormat::SignedInt, QAudioFormat::BigEndian};
    set_format(f, 48000, 2);
    set_wave(settings->fg1, WAVE_SQUARE, 12000, 100);  // 4 values
    set_wave(settings->fg2, WAVE_SAWTOOTH, 9600, 60);  // 5 values
    QVERIFY(gen->start(nullptr, nullptr));

    QVector<double> ch1;
    QVector<double> ch2;
    for (int frames : {3, 1, 7, 13, 2}) {
        QByteArray block(frames * 4, 0);
        QCOMPARE(gen->read(block.data(), block.size()), qint64(block.size()));
        ch1 += decode(block, 0, 4, frames, f);
        ch2 += decode(block, 2, 4, frames, f);
    }
    for (int j = 0; j < ch1.size(); ++j) {
        QCOMPARE(ch1.at(j), round_trip(gen->pcm1.at(j % 4), f));
        QCOMPARE(ch2.at(j), round_trip(gen->pcm2.at(j % 5), f));
    }
    QCOMPARE(gen->fg1_pos, qint64(26 % 4) * 2);
    QCOMPARE(gen->fg2_pos, qint64(26 % 5) * 2);
}

// A length that ends inside a frame: only whole frames are produced and
// counted, the tail is not touched, and the next read goes on with the next
// frame, so the stream never shifts by part of a frame.
void TestAudioGenerator::read_data_whole_frames_only()
{
    const Format f{24, QAudioFormat::SignedInt, QAudioFormat::LittleEndian};
    set_format(f, 48000, 2);
    set_wave(settings->fg1, WAVE_SAWTOOTH, 9600, 100);
    set_wave(settings->fg2, WAVE_SAWTOOTH, 9600, -100);
    QVERIFY(gen->start(nullptr, nullptr));

    QByteArray block(3 * 6 + 4, char(0xAA));
    QCOMPARE(gen->read(block.data(), block.size()), qint64(18));
    QCOMPARE(block.mid(18), QByteArray(4, char(0xAA)));
    QByteArray small(5, char(0xAA));
    QCOMPARE(gen->read(small.data(), small.size()), qint64(0));
    QCOMPARE(small, QByteArray(5, char(0xAA)));
    QByteArray next(6, 0);
    QCOMPARE(gen->read(next.data(), next.size()), qint64(6));
    QCOMPARE(decode(next, 0, 6, 1, f).first(), round_trip(gen->pcm1.at(3), f));
    QCOMPARE(decode(next, 3, 6, 1, f).first(), round_trip(gen->pcm2.at(3), f));
}

// A mono output still has generator 2's period, but plays channel 1 only.
void TestAudioGenerator::read_data_mono_leaves_generator2()
{
    const Format f{16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian};
    set_format(f, 48000, 1);
    set_wave(settings->fg1, WAVE_SQUARE, 12000, 100);
    set_wave(settings->fg2, WAVE_SIN, 1000, 100);
    QVERIFY(gen->start(nullptr, nullptr));
    QCOMPARE(gen->pcm2.size(), 48);
    QCOMPARE(gen->fg2_size, qint64(96));

    QByteArray block(10 * 2, 0);
    QCOMPARE(gen->read(block.data(), block.size()), qint64(20));
    const QVector<double> ch = decode(block, 0, 2, 10, f);
    for (int j = 0; j < 10; ++j)
        QCOMPARE(ch.at(j), round_trip(gen->pcm1.at(j % 4), f));
    QCOMPARE(gen->fg2_pos, qint64(0));
}

// A start delay of 10 ms at 48 kHz is 480 frames of the zero level on that
// channel; then the wave starts at its first value. A reset runs it again.
void TestAudioGenerator::read_data_start_delay()
{
    const Format f{16, QAudioFormat::UnSignedInt, QAudioFormat::LittleEndian};
    set_format(f, 48000, 2);
    set_wave(settings->fg1, WAVE_SQUARE, 12000, 100, 50, 10);
    set_wave(settings->fg2, WAVE_SQUARE, 12000, 100, 50, 0);
    QVERIFY(gen->start(nullptr, nullptr));

    auto read_frames = [&](int frames, QVector<double>& ch1, QVector<double>& ch2) {
        QByteArray block(frames * 4, 0);
        QCOMPARE(gen->read(block.data(), block.size()), qint64(block.size()));
        ch1 = decode(block, 0, 4, frames, f);
        ch2 = decode(block, 2, 4, frames, f);
    };
    QVector<double> ch1;
    QVector<double> ch2;
    QVector<double> more1;
    QVector<double> more2;
    read_frames(300, ch1, ch2);
    read_frames(300, more1, more2);
    ch1 += more1;
    ch2 += more2;
    for (int j = 0; j < 480; ++j)
        QVERIFY2(ch1.at(j) == 32767.0, qPrintable(QString("frame %1").arg(j)));
    for (int j = 480; j < 600; ++j)
        QCOMPARE(ch1.at(j), round_trip(gen->pcm1.at((j - 480) % 4), f));
    for (int j = 0; j < 600; ++j)
        QCOMPARE(ch2.at(j), round_trip(gen->pcm2.at(j % 4), f));

    gen->reset();
    read_frames(481, ch1, ch2);
    for (int j = 0; j < 480; ++j)
        QCOMPARE(ch1.at(j), 32767.0);
    QCOMPARE(ch1.at(480), round_trip(gen->pcm1.at(120 % 4), f));  // the wave resumes where it stood
}

// Queued UART levels take the transmit channel's first frames; the wave of
// that channel then resumes where it stood and the other channel runs on.
void TestAudioGenerator::read_data_uart_replaces_channel_data()
{
    QTest::addColumn<int>("channel");
    QTest::newRow("channel 1") << 1;
    QTest::newRow("channel 2") << 2;
}

void TestAudioGenerator::read_data_uart_replaces_channel()
{
    QFETCH(int, channel);

    const Format f{16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian};
    set_format(f, 48000, 2);
    settings->uart_tx_ch = channel;
    set_wave(settings->fg1, WAVE_SAWTOOTH, 9600, 50);
    set_wave(settings->fg2, WAVE_SAWTOOTH, 9600, -50);
    QVERIFY(gen->start(nullptr, nullptr));
    gen->uart_tx->send(QByteArray(1, char(0x55)));  // 10 bits of 5 frames

    QByteArray block(70 * 4, 0);
    QCOMPARE(gen->read(block.data(), 30 * 4), qint64(30 * 4));
    QCOMPARE(gen->read(block.data() + 30 * 4, 40 * 4), qint64(40 * 4));
    const QVector<double> tx = decode(block, channel == 1 ? 0 : 2, 4, 70, f);
    const QVector<double> other = decode(block, channel == 1 ? 2 : 0, 4, 70, f);
    const QVector<double>& tx_wave = channel == 1 ? gen->pcm1 : gen->pcm2;
    const QVector<double>& other_wave = channel == 1 ? gen->pcm2 : gen->pcm1;
    const double space = round_trip(65535 / 4.0, f);
    const QString bits = "0101010101";  // start, 0x55 from bit 0, stop
    for (int j = 0; j < 50; ++j)
        QCOMPARE(tx.at(j), bits.at(j / 5) == '0' ? space : 0.0);
    for (int j = 50; j < 70; ++j)
        QCOMPARE(tx.at(j), round_trip(tx_wave.at((j - 50) % 5), f));
    for (int j = 0; j < 70; ++j)
        QCOMPARE(other.at(j), round_trip(other_wave.at(j % 5), f));
    QVERIFY(gen->uart_tx->pcm_queue.isEmpty());
}

// A reset that changes the sample size under running buffers: the frames
// come out in the new format with the same wave, never from the old bytes.
void TestAudioGenerator::read_data_after_format_change()
{
    set_format({16, QAudioFormat::SignedInt, QAudioFormat::LittleEndian}, 48000, 2);
    set_wave(settings->fg1, WAVE_SQUARE, 12000, 100);
    set_wave(settings->fg2, WAVE_FLAT, 12000, 50);
    QVERIFY(gen->start(nullptr, nullptr));
    QByteArray block(4 * 3, 0);
    gen->read(block.data(), block.size());

    const Format f{24, QAudioFormat::UnSignedInt, QAudioFormat::BigEndian};
    set_format(f, 48000, 2);
    gen->reset();
    block = QByteArray(6 * 5, 0);
    QCOMPARE(gen->read(block.data(), block.size()), qint64(30));
    const QVector<double> ch1 = decode(block, 0, 6, 5, f);
    const QVector<double> ch2 = decode(block, 3, 6, 5, f);
    const QString square = "LHHLL";  // the 4th value onwards of H H L L
    for (int j = 0; j < 5; ++j) {
        QCOMPARE(ch1.at(j), square.at(j) == 'H' ? 16777215.0 : 0.0);
        QCOMPARE(ch2.at(j), std::trunc(8388607.5 + 16777215 * 0.25));
    }
}

// Sample sizes under 8 bits and a rate of 0: nothing divides by zero, no
// buffer is read, the output gets silence.
void TestAudioGenerator::no_sample_size_outputs_nothing_harmful_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("rate");
    QTest::newRow("4 bits") << 4 << 48000;
    QTest::newRow("0 bits") << 0 << 48000;
    QTest::newRow("rate 0") << 16 << 0;
}

void TestAudioGenerator::no_sample_size_outputs_nothing_harmful()
{
    QFETCH(int, bits);
    QFETCH(int, rate);

    set_format({bits, QAudioFormat::SignedInt, QAudioFormat::LittleEndian}, rate, 2);
    set_wave(settings->fg1, WAVE_SIN, 1000, 100, 50, 5);
    set_wave(settings->fg2, WAVE_PWM, 1000, 100);
    QVERIFY(gen->start(nullptr, nullptr));
    QByteArray block(64, char(0x55));
    const qint64 got = gen->read(block.data(), block.size());
    QVERIFY(got >= 0 && got <= block.size());
    if (bits < 8)
        QCOMPARE(block, QByteArray(64, 0));
    for (int i = 0; i < 100; ++i) {
        const double v1 = gen->read_pcm1();
        const double v2 = gen->read_pcm2();
        QVERIFY(std::isfinite(v1) && std::isfinite(v2));
    }
}

template <typename Take>
void TestAudioGenerator::play(qint64 frames, bool loopback, Take take)
{
    const int block = 4096;
    QVector<double> ch1(block);
    QVector<double> ch2(block);
    QByteArray bytes(block * 8, 0);
    for (qint64 done = 0; done < frames; done += block) {
        const int n = int(std::min<qint64>(block, frames - done));
        if (loopback) {
            for (int j = 0; j < n; ++j) {
                ch1[j] = gen->read_pcm1();
                ch2[j] = gen->read_pcm2();
            }
        } else {
            QCOMPARE(gen->read(bytes.data(), n * 8), qint64(n) * 8);
            data2pcm(bytes.constData(), 4, 8, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, ch1.data(), n);
            data2pcm(bytes.constData() + 4, 4, 8, QAudioFormat::SignedInt, QAudioFormat::LittleEndian, ch2.data(), n);
        }
        take(ch1.constData(), ch2.constData(), n);
    }
}

namespace {

// Where a signal rises through a level, in frames: interpolated between the
// frames on either side, or the first frame at or above it.
struct Crossings {
    double level = 0;
    bool interpolate = true;
    QVector<double> at;
    double prev = 0;
    qint64 frame = 0;

    void take(const double* v, int n)
    {
        for (int j = 0; j < n; ++j, ++frame) {
            if (frame > 0 && prev < level && v[j] >= level)
                at.append(interpolate ? double(frame - 1) + (level - prev) / (v[j] - prev) : double(frame));
            prev = v[j];
        }
    }
};

// Least-squares line through the crossings: their spacing (one period, in
// frames) and how far the farthest lies off the line.
void fit_period(const QVector<double>& at, double& period, double& worst)
{
    const int n = at.size();
    const double mean_k = (n - 1) / 2.0;
    double mean_x = 0;
    for (double x : at)
        mean_x += x / n;
    double sxy = 0;
    double sxx = 0;
    for (int k = 0; k < n; ++k) {
        sxy += (k - mean_k) * (at.at(k) - mean_x);
        sxx += (k - mean_k) * (k - mean_k);
    }
    period = sxy / sxx;
    worst = 0;
    for (int k = 0; k < n; ++k)
        worst = std::max(worst, std::fabs(at.at(k) - (mean_x + (k - mean_k) * period)));
}

}  // namespace

// A minute of frames of every wave: the measured frequency is the set one to
// better than 1e-6 at every rate, also where a period is no whole number of
// frames, and no crossing strays from the line, so the phase never jumps.
void TestAudioGenerator::frequency_holds_over_a_minute_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<bool>("loopback");

    for (int rate : {8000, 44100, 48000, 192000})
        for (double frequency : {440.0, 1000.0, 1234.567})
            for (bool loopback : {false, true})
                QTest::addRow("%g Hz at %d Hz%s", frequency, rate, loopback ? " loopback" : "")
                    << rate << frequency << loopback;
}

void TestAudioGenerator::frequency_holds_over_a_minute()
{
    QFETCH(int, rate);
    QFETCH(double, frequency);
    QFETCH(bool, loopback);

    set_format({32, QAudioFormat::SignedInt, QAudioFormat::LittleEndian}, rate, 2, loopback);
    const int waves[][2] = {{WAVE_SIN, WAVE_SAWTOOTH}, {WAVE_TRIANGLE, WAVE_SQUARE}};
    for (const auto& pair : waves) {
        set_wave(settings->fg1, pair[0], frequency, 80);
        set_wave(settings->fg2, pair[1], frequency, 80);
        QVERIFY(gen->start(nullptr, nullptr));
        Crossings c1;
        Crossings c2;
        c1.level = c2.level = gen->pcm_zero;
        play(qint64(rate) * 60, loopback, [&](const double* v1, const double* v2, int n) {
            c1.take(v1, n);
            c2.take(v2, n);
        });
        gen->stop();
        for (const Crossings* c : {&c1, &c2}) {
            const int wave = c == &c1 ? pair[0] : pair[1];
            double period = 0;
            double worst = 0;
            fit_period(c->at, period, worst);
            const double measured = rate / period;
            const double error = measured / frequency - 1;
            // Square edges lie on the frame nearest to them; the others are
            // interpolated.
            const double stray = wave == WAVE_SQUARE ? 0.5 + 1e-6 : 0.05;
            const QString what = QString("%1: %2 Hz measured (error %3), farthest crossing %4 frames off")
                                     .arg(function_name(FunctionWave(wave)))
                                     .arg(measured, 0, 'f', 6)
                                     .arg(error, 0, 'g', 3)
                                     .arg(worst, 0, 'f', 4);
            qInfo("%s", qPrintable(what));
            QVERIFY2(std::fabs(error) < 1e-6, qPrintable(what));
            QVERIFY2(worst <= stray, qPrintable(what));
        }
    }
}

// PWM after a start delay, frame by frame: the delay is the nearest whole
// number of frames, and in every period the wave is high exactly on the
// frames whose middle lies within the duty time (no edge more than half a
// frame from where it belongs).
void TestAudioGenerator::pwm_duty_and_delay_to_the_nearest_frame_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("duty");
    QTest::addColumn<double>("delay");
    QTest::addColumn<bool>("loopback");

    for (int rate : {8000, 44100, 48000, 192000})
        for (double frequency : {440.0, 1000.0, 1234.567})
            for (bool loopback : {false, true})
                QTest::addRow("25 %% of %g Hz at %d Hz%s", frequency, rate, loopback ? " loopback" : "")
                    << rate << frequency << 25.0 << 0.7 << loopback;
    QTest::newRow("10 % at 8 kHz, 0.5 ms") << 8000 << 440.0 << 10.0 << 0.5 << false;
    QTest::newRow("75 % at 44.1 kHz, 3.3 ms") << 44100 << 1000.0 << 75.0 << 3.3 << true;
}

void TestAudioGenerator::pwm_duty_and_delay_to_the_nearest_frame()
{
    QFETCH(int, rate);
    QFETCH(double, frequency);
    QFETCH(double, duty);
    QFETCH(double, delay);
    QFETCH(bool, loopback);

    set_format({32, QAudioFormat::SignedInt, QAudioFormat::LittleEndian}, rate, 2, loopback);
    set_wave(settings->fg1, WAVE_PWM, frequency, 50, duty, delay);
    set_wave(settings->fg2, WAVE_PWM, frequency, 50, duty, 0);
    QVERIFY(gen->start(nullptr, nullptr));
    const double p = rate / frequency;  // frames of one period
    const qint64 delay_frames = std::llround(delay * rate / 1000.0);
    const qint64 total = qint64(rate) * 5;
    // The duty is measured over whole periods only.
    const double span = std::floor((total - delay_frames) / p) * p;
    qint64 frame = 0;
    qint64 high = 0;
    qint64 wrong = -1;
    play(total, loopback, [&](const double* v1, const double*, int n) {
        for (int j = 0; j < n; ++j, ++frame) {
            const bool is = v1[j] > gen->pcm_zero;
            if (frame >= delay_frames && frame - delay_frames < span)
                high += is ? 1 : 0;
            const double in_period = std::fmod(double(frame - delay_frames) + 0.5, p);
            // A frame whose middle falls on an edge may go either way.
            if (std::fabs(in_period - duty / 100 * p) < 1e-6 || in_period < 1e-6 || p - in_period < 1e-6)
                continue;
            const bool want = frame >= delay_frames && in_period < duty / 100 * p;
            if (is != want && wrong < 0)
                wrong = frame;
        }
    });
    QVERIFY2(wrong < 0, qPrintable(QString("frame %1 of a %2-frame period").arg(wrong).arg(p)));
    // Over whole periods the duty is off by less than half a frame a period
    // (what rounding every edge to its nearest frame leaves).
    const double measured = high / span * 100;
    qInfo("duty %.6f %% for %.3f %%, delay %lld frames", measured, duty, delay_frames);
    QVERIFY2(std::fabs(measured - duty) <= 50.0 / p, qPrintable(QString("duty %1 %").arg(measured, 0, 'f', 6)));
}

// Two square waves of one frequency, FG2 delayed against FG1: after the
// start, a reset, GENERATE (generation then reset) and a change of rate,
// every edge of channel 2 follows its edge of channel 1 by the delays'
// difference to the nearest frame.
void TestAudioGenerator::delay_between_generators_holds_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("delay1");
    QTest::addColumn<double>("delay2");
    QTest::addColumn<bool>("loopback");

    for (int rate : {8000, 44100, 48000, 192000})
        for (bool loopback : {false, true}) {
            QTest::addRow("0.5 ms at %d Hz%s", rate, loopback ? " loopback" : "") << rate << 0.0 << 0.5 << loopback;
            QTest::addRow("0.3 to 1.1 ms at %d Hz%s", rate, loopback ? " loopback" : "")
                << rate << 0.3 << 1.1 << loopback;
        }
}

void TestAudioGenerator::delay_between_generators_holds()
{
    QFETCH(int, rate);
    QFETCH(double, delay1);
    QFETCH(double, delay2);
    QFETCH(bool, loopback);

    set_format({32, QAudioFormat::SignedInt, QAudioFormat::LittleEndian}, rate, 2, loopback);
    set_wave(settings->fg1, WAVE_SQUARE, 500, 50, 50, delay1);
    set_wave(settings->fg2, WAVE_SQUARE, 500, 50, 50, delay2);
    QVERIFY(gen->start(nullptr, nullptr));

    const QStringList steps{"start", "reset", "GENERATE", "rate", "reset again"};
    for (const QString& step : steps) {
        if (step == "reset" || step == "reset again") {
            gen->reset();
        } else if (step == "GENERATE") {
            gen->generate();
            gen->reset();
        } else if (step == "rate") {
            rate = rate == 44100 ? 48000 : 44100;
            settings->out_rate = rate;
            gen->reset();
        }
        // Each delay is the nearest whole number of frames.
        const qint64 d1 = std::llround(delay1 * rate / 1000.0);
        const qint64 d2 = std::llround(delay2 * rate / 1000.0);
        Crossings c1;
        Crossings c2;
        c1.level = c2.level = gen->pcm_zero + gen->pcm_max / 8.0;  // half way up
        c1.interpolate = c2.interpolate = false;
        const qint64 frames = rate / 10;
        play(frames, loopback, [&](const double* v1, const double* v2, int n) {
            c1.take(v1, n);
            c2.take(v2, n);
        });
        QVERIFY2(c1.at.size() >= 40, qPrintable(step));
        // Edges from where both delays have run out: each has its partner.
        const qint64 from = std::max(d1, d2) + 1;
        QSet<qint64> edges2;
        for (double x : c2.at)
            edges2.insert(qint64(x));
        QSet<qint64> edges1;
        for (double x : c1.at)
            edges1.insert(qint64(x));
        for (qint64 x : edges1)
            QVERIFY2(
                x < from || x + d2 - d1 >= frames || edges2.contains(x + d2 - d1),
                qPrintable(
                    QString("after %1: no edge of FG2 %2 frames after FG1's at %3").arg(step).arg(d2 - d1).arg(x)));
        for (qint64 y : edges2)
            QVERIFY2(y - (d2 - d1) < from || edges1.contains(y - (d2 - d1)),
                     qPrintable(QString("after %1: FG2's edge at %2 has no partner").arg(step).arg(y)));
    }
}

KARVELITH_SOUND_TEST_MAIN(TestAudioGenerator)
#include "tst_audiogenerator.moc"
#include "moc_readerowner.cpp"
