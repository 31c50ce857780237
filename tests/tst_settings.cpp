/*
 * Tests for Settings and GeneratorFunction, run as a Qt test whose entry point comes from a
 * project macro. Each test builds a LogPanel and a Settings bound to it, then either writes a
 * settings file and calls load, or sets members and calls save, and compares members, saved
 * "key:value" lines and log messages. Load messages are read from the panel's memorized HTML lines
 * through memorized_messages; tests that read txt_log call set_settings first. init gives every
 * test the same fresh cfg path in one shared temporary folder, and fix_devices pins the
 * sound-dependent members so that saved files do not depend on the machine. Some tests lower
 * process limits, set file attributes or mount a small tmpfs, and skip themselves where the system
 * does not allow that.
 */
#include "core/logpanel.h"
#include "core/settings.h"
#include "tests/formatpreset.h"
#include "tests/smalltmpfs.h"
#include "tests/soundtestmain.h"

#include <QApplication>
#include <QAudioFormat>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The loader's held-back lines as "L text", L the level letter, text unescaped.
QStringList memorized_messages(const LogPanel& log)
{
    // Matches one memorized HTML line: group 2 is the level letter, group 3 the text, and the
    // hh:mm:ss stamp is matched but dropped so that expected lists need no clock.
    static const QRegularExpression line(
        QStringLiteral("^<font color='#display_color_(info|notice|warning|critical)'><b>([INWC])</b> "
                       "\\[\\d\\d:\\d\\d:\\d\\d\\] (.*)</font><br>$"));
    QStringList out;
    for (const QString& html : log.memorized) {
        const QRegularExpressionMatch m = line.match(html);
        // A line of another shape is kept with a "? " prefix so it shows up in a failed comparison
        // instead of being lost.
        if (!m.hasMatch()) {
            out << QStringLiteral("? ") + html;
            continue;
        }
        QString text = m.captured(3);
        // Only the two entities the messages are expected to hold are undone; any other entity,
        // such as &amp;, stays in the text.
        text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
        // For example a warning line yields "W Invalid <IN-bits>, ...", which is the form the
        // expected lists in the data functions use.
        out << m.captured(2) + QLatin1Char(' ') + text;
    }
    return out;
}

// Device-dependent members set to fixed values, so that files are predictable.
void fix_devices(Settings& s)
{
    // The default devices and formats come from the sound server (see default_devices), so without
    // these fixed values a saved file would differ from machine to machine.
    s.in_dev = QStringLiteral("in-device");
    karvelith_test::set_in_format(s);
    s.mode_channel = CH_SPLIT;
    s.out_dev = QStringLiteral("out-device");
    karvelith_test::set_out_format(s, 16, QAudioFormat::SignedInt, 44100, 2);
}

// Truncate so that a file left by an earlier data row never keeps trailing bytes after shorter
// content.
void write_file(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), qint64(content.size()));
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    // A marker in place of an empty array, so a missing file never compares equal to an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Saved key lines, "key:value", in file order.
QStringList saved_lines(Settings& s, const QString& path)
{
    // On a failed save the result is a one-line marker that cannot match any expected key line.
    if (!s.save(path))
        return {QStringLiteral("<save failed>")};
    QStringList lines = QString::fromUtf8(read_file(path)).split(QLatin1Char('\n'));
    // Drops the blank line after the header and the empty piece after the final newline.
    lines.removeAll(QString());
    // The first line is the header; the rest are key lines in the order save wrote them.
    lines.removeFirst();  // header
    return lines;
}

}  // namespace

// Qt runs each private slot as one test, calls init before each, and feeds a slot with the rows of
// the matching _data slot, one run per row.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaults();
    void default_devices();
    void run_state_data();
    void run_state();
    void generator_function_data();
    void generator_function();
    void missing_file();
    void header_data();
    void header();
    void lines_data();
    void lines();
    void saved_layout_is_fixed();
    void round_trip();
    void utf8_text_survives_cycles();
    void save_cannot_open();
    void failed_write_keeps_previous_file();
    void line_break_never_sets_another_key_data();
    void line_break_never_sets_another_key();
    void saves_in_place_where_no_file_can_be_made();
    void loaded_values_load_back_data();
    void loaded_values_load_back();
    void only_a_regular_file_is_read_data();
    void only_a_regular_file_is_read();
    void many_bad_lines_are_counted_data();
    void many_bad_lines_are_counted();
    void full_disk_keeps_the_old_file_data();
    void full_disk_keeps_the_old_file();

private:
    // Created once with the test object and shared by all tests; files a test leaves behind stay
    // until the object is destroyed.
    QTemporaryDir tmp;
    // Path of the settings file most tests load from and save to; it is set by init.
    QString cfg;
};

void TestSettings::init()
{
    // Without a usable folder every path built from tmp would be wrong, so the test stops here.
    QVERIFY(tmp.isValid());
    cfg = tmp.filePath(QStringLiteral("Karvelith.cfg"));
    // Removes a file left by an earlier test or data row, so each test starts with no settings
    // file.
    QFile::remove(cfg);
}

// What the saved file does not show (saved_layout_is_fixed holds every
// stored default): the file's place, the font, the pens' caps and joins,
// and the states that always start off.
void TestSettings::defaults()
{
    // With a null parent the panel is a top-level widget the test owns on its stack; Settings
    // keeps a pointer to it, checked below.
    LogPanel log(nullptr);
    Settings s(&log);
    // The default file sits beside the executable, not in the test's folder; tests that load or
    // save set file_name themselves.
    QCOMPARE(s.file_name, QCoreApplication::applicationDirPath() + "/Karvelith.cfg");
    QCOMPARE(s.log, &log);

    QCOMPARE(s.font.family(), QStringLiteral("Courier"));
    QCOMPARE(s.font.styleHint(), QFont::TypeWriter);
    // The settings font takes its pixel size from the log panel's own font, so it follows the
    // platform's default.
    QCOMPARE(s.font.pixelSize(), QFontInfo(log.font()).pixelSize());
    QCOMPARE(s.font.weight(), 75);

    // Cap and join styles are not written to the file, so these fixed values are what a loaded pen
    // keeps (round_trip checks this after a load).
    for (const QPen& pen : {s.display_grid, s.samples_ch1, s.samples_ch2}) {
        QCOMPARE(pen.brush().style(), Qt::SolidPattern);
        QCOMPARE(pen.capStyle(), Qt::SquareCap);
        QCOMPARE(pen.joinStyle(), Qt::BevelJoin);
    }
    QCOMPARE(s.fg1.id, 1);
    QCOMPARE(s.fg2.id, 2);
    QCOMPARE(s.in_power + s.wav_mode + s.out_mode + s.uart_rx_active, 0);
}

// Two setups: a machine with no sound server, or the test rig whose sink name is given by an
// environment variable; anywhere else the test skips.
void TestSettings::default_devices()
{
    LogPanel log(nullptr);
    Settings s(&log);
    // Set to 1 by the environment that runs without audio; then the constructor must fall back to
    // fixed names and formats.
    if (qEnvironmentVariableIntValue("KARVELITH_EXPECT_NO_AUDIO") == 1) {
        // No sound server: empty names and, in place of the toolkit's empty
        // format (-1 everywhere), 16-bit signed little-endian stereo at 48 kHz.
        QVERIFY(s.in_dev.isEmpty());
        QVERIFY(s.out_dev.isEmpty());
        const int in_format[] = {s.in_bits, s.in_type, s.in_endian, s.in_rate, s.in_channels};
        const int out_format[] = {s.out_bits, s.out_sign, s.out_endian, s.out_rate, s.out_channels};
        for (const int* format : {in_format, out_format}) {
            QCOMPARE(format[0], 16);
            QCOMPARE(format[1], int(QAudioFormat::SignedInt));
            QCOMPARE(format[2], int(QAudioFormat::LittleEndian));
            QCOMPARE(format[3], 48000);
            QCOMPARE(format[4], 2);
        }
        QCOMPARE(s.mode_channel, CH_SPLIT);
        QCOMPARE(s.display_v_splits(), 2);
        return;
    }
    // On the rig the input defaults to the sink's monitor, so capture hears what playback sends.
    const QString sink = qEnvironmentVariable("KARVELITH_RIG_SINK");
    if (sink.isEmpty())
        QSKIP("needs the test rig's sound server");
    QCOMPARE(s.in_dev, sink + ".monitor");
    QCOMPARE(s.out_dev, sink);
    QCOMPARE(s.in_bits, 16);
    QCOMPARE(s.in_type, int(QAudioFormat::SignedInt));
    QCOMPARE(s.in_endian, int(QAudioFormat::LittleEndian));
    QCOMPARE(s.in_rate, 48000);
    QCOMPARE(s.in_channels, 2);
    QCOMPARE(s.out_rate, 48000);
    QCOMPARE(s.out_channels, 2);
    QCOMPARE(s.mode_channel, CH_SPLIT);
    QCOMPARE(s.display_v_splits(), 2);
}

// x_in and display_v_splits are derived from in_power, wav_mode and mode_channel; each row sets
// those three and states both results.
void TestSettings::run_state_data()
{
    QTest::addColumn<int>("in_power");
    QTest::addColumn<int>("wav_mode");
    QTest::addColumn<int>("mode_channel");
    QTest::addColumn<bool>("x_in");
    QTest::addColumn<int>("splits");

    // Per these rows x_in is true when the input is powered or a wav file is playing, and false
    // when recording is only armed.
    QTest::newRow("input on, wav off") << 1 << int(WAV_MODE_OFF) << int(CH1) << true << 1;
    QTest::newRow("input on, recording") << 1 << int(WAV_MODE_REC) << int(CH_SPLIT) << true << 2;
    QTest::newRow("input on, playing") << 1 << int(WAV_MODE_PLAY) << int(CH_OVER) << true << 1;
    // Playing alone is enough for x_in, even with the input off.
    QTest::newRow("playing only") << 0 << int(WAV_MODE_PLAY) << int(CH1_PLUS_CH2) << true << 1;
    QTest::newRow("nothing") << 0 << int(WAV_MODE_OFF) << int(CH2) << false << 1;
    // Only CH_SPLIT gives two vertical splits; every other channel mode in these rows gives one.
    QTest::newRow("recording armed only") << 0 << int(WAV_MODE_REC) << int(CH_SPLIT) << false << 2;
}

// A fresh Settings per row, so no value from an earlier row leaks into the derived results.
void TestSettings::run_state()
{
    QFETCH(int, in_power);
    QFETCH(int, wav_mode);
    QFETCH(int, mode_channel);
    QFETCH(bool, x_in);
    QFETCH(int, splits);
    LogPanel log(nullptr);
    Settings s(&log);
    s.in_power = in_power;
    s.wav_mode = wav_mode;
    s.mode_channel = DisplayChannel(mode_channel);
    QCOMPARE(s.x_in(), x_in);
    QCOMPARE(s.display_v_splits(), splits);
}

// Rows give a wave, peak and frequency, and the expected period and text; the period is 1000
// divided by the frequency, and 0 when the wave is off.
void TestSettings::generator_function_data()
{
    QTest::addColumn<int>("wave");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("period");
    QTest::addColumn<QString>("text");

    // With the wave off the text is "N/A" and the period 0, whatever the peak and frequency hold.
    QTest::newRow("off") << int(WAVE_OFF) << 50.0 << 1000.0 << 0.0 << "N/A";
    QTest::newRow("sin defaults") << int(WAVE_SIN) << 50.0 << 440.0 << 1000.0 / 440 << "SIN(pk: 50 %, F:440 Hz)";
    QTest::newRow("square") << int(WAVE_SQUARE) << 12.5 << 1000.0 << 1.0 << "SQUARE(pk: 12.5 %, F:1000 Hz)";
    // A value that names no single wave prints with an empty name before the parenthesis.
    QTest::newRow("no single wave") << 3 << 50.0 << 440.0 << 1000.0 / 440 << "(pk: 50 %, F:440 Hz)";
    // Numbers print with six significant digits: -33.333333 becomes -33.3333 and 1234.5678 becomes
    // 1234.57.
    QTest::newRow("six digits") << int(WAVE_PWM) << -33.333333 << 1234.5678 << 1000.0 / 1234.5678
                                << "PWM(pk: -33.3333 %, F:1234.57 Hz)";
}

void TestSettings::generator_function()
{
    QFETCH(int, wave);
    QFETCH(double, peak);
    QFETCH(double, frequency);
    QFETCH(double, period);
    QFETCH(QString, text);
    // Built with id 2; init(1) below must then replace the id as well as every other field.
    GeneratorFunction fg(2);
    fg.wave = FunctionWave(wave);
    fg.peak = peak;
    fg.frequency = frequency;
    QCOMPARE(fg.period(), period);
    QCOMPARE(fg.to_string(), text);

    // Non-default duty and delay so that the checks below show init resets them to 50 and 0.
    fg.duty = 10;
    fg.delay = 7;
    fg.init(1);
    QCOMPARE(fg.id, 1);
    QCOMPARE(fg.wave, WAVE_OFF);
    QCOMPARE(fg.peak, 50.0);
    QCOMPARE(fg.frequency, 440.0);
    QCOMPARE(fg.duty, 50.0);
    QCOMPARE(fg.delay, 0.0);
    // A default-constructed function has id 0.
    QCOMPARE(GeneratorFunction().id, 0);
}

// A missing file makes load return false with a single notice and leaves every member as it was,
// which the two saved copies compare.
void TestSettings::missing_file()
{
    LogPanel log(nullptr);
    Settings s(&log);
    s.file_name = cfg;
    fix_devices(s);
    // Saved to another path, so cfg itself still does not exist when load runs.
    const QStringList before = saved_lines(s, tmp.filePath("before.cfg"));
    // Clears messages from construction and from the save above, so only the load's messages are
    // compared.
    log.memorized.clear();
    QVERIFY(!s.load());
    QCOMPARE(memorized_messages(log), QStringList{"N Loading default settings (first run?)."});
    QCOMPARE(saved_lines(s, tmp.filePath("after.cfg")), before);

    // The first save then creates the file.
    QVERIFY(s.save());
    QVERIFY(QFile::exists(cfg));
}

// Rows give file contents and whether the first line is accepted as a settings header.
void TestSettings::header_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");

    // An empty file has no header and is refused like a wrong one.
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("bracketed") << QByteArray("[settings]\nIN-push:5\n") << false;
    QTest::newRow("lower case") << QByteArray("karvelith 1.0 - settings\nIN-push:5\n") << false;
    // Leading blanks, another version text and a CR before the line end are all accepted; case is
    // not ignored, as the lower case row shows.
    QTest::newRow("blanks and another version")
        << QByteArray("  \tKarvelith 2.7 beta SETTINGS \r\nIN-push:5\n") << true;
    // A header with no newline and no keys still loads.
    QTest::newRow("header only") << QByteArray("Karvelith 1.0 - SETTINGS") << true;
}

// A refused header must leave in_push at its default of -1 even though the body holds a valid line
// for it.
void TestSettings::header()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);
    write_file(cfg, content);
    LogPanel log(nullptr);
    Settings s(&log);
    s.file_name = cfg;
    QCOMPARE(s.load(), accepted);
    if (accepted) {
        // Other messages may come first, so only the last one, the success line, is checked.
        QCOMPARE(memorized_messages(log).last(), "I Loaded last settings [file-name: " + cfg + "].");
        if (content.contains("IN-push"))
            QCOMPARE(s.in_push, 5);
    } else {
        // A bad header gives exactly one warning naming the file, and no success line.
        QCOMPARE(memorized_messages(log),
                 QStringList{"W Invalid settings, loading defaults [file-name: " + cfg + "; invalid header]."});
        QCOMPARE(s.in_push, -1);
    }
}

// Each row's body follows a header and a blank line; expected holds key lines as a later save
// writes them, and messages the warnings in order before the success line.
void TestSettings::lines_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");  // key lines as saved afterwards
    QTest::addColumn<QStringList>("messages");  // F stands for the file name

    // Range warning: key, the value kept, the raw text, then the bounds printed in six significant
    // digits.
    const QString range =
        QStringLiteral("W Invalid <%1>, setting default: %2 [\"%3\" out of range (%4 - %5); file-name: F].");
    // Warning for a value that does not parse as a number.
    const QString unreadable = QStringLiteral("W Invalid <%1>, setting default: %2 [parse_num(\"%3\"); file-name: F].");

    // A fraction in an integer key is cut off, with no warning.
    QTest::newRow("integer truncated") << QByteArray("IN-bits:16.9") << QStringList{"IN-bits:16"} << QStringList();
    QTest::newRow("blank after colon") << QByteArray("IN-bits: 24") << QStringList{"IN-bits:24"} << QStringList();
    // 0 is below the bounds 1 to 32, so the default 16 stays and the warning shows those bounds.
    QTest::newRow("integer below range") << QByteArray("IN-bits:0") << QStringList{"IN-bits:16"}
                                         << QStringList{range.arg("IN-bits", "16", "0", "1", "32")};
    QTest::newRow("integer unreadable") << QByteArray("IN-bits:abc") << QStringList{"IN-bits:16"}
                                        << QStringList{unreadable.arg("IN-bits", "16", "abc")};
    // "nan" parses as a number but fails the range check, so it gives the range warning, not the
    // parse warning.
    QTest::newRow("nan") << QByteArray("IN-bits:nan") << QStringList{"IN-bits:16"}
                         << QStringList{range.arg("IN-bits", "16", "nan", "1", "32")};
    // The upper bound of the rate prints in six significant digits, as "5.6448e+06".
    QTest::newRow("inf, range in six digits") << QByteArray("IN-rate:inf") << QStringList{"IN-rate:48000"}
                                              << QStringList{range.arg("IN-rate", "48000", "inf", "1", "5.6448e+06")};
    QTest::newRow("IN-rate 0 refused") << QByteArray("IN-rate:0") << QStringList{"IN-rate:48000"}
                                       << QStringList{range.arg("IN-rate", "48000", "0", "1", "5.6448e+06")};
    // Every wave's value loads, the sine's (the largest) too; a value that is no wave loads as it is.
    QTest::newRow("wave at its top") << QByteArray("FG1-wave:32") << QStringList{"FG1-wave:32"} << QStringList();
    // 3 is inside the range 0 to 32, so it is kept though it names no single wave.
    QTest::newRow("wave between waves") << QByteArray("FG2-wave:3") << QStringList{"FG2-wave:3"} << QStringList();
    // A wave out of range falls back to 0, the off wave's value.
    QTest::newRow("wave above range") << QByteArray("FG1-wave:33") << QStringList{"FG1-wave:0"}
                                      << QStringList{range.arg("FG1-wave", "0", "33", "0", "32")};
    // Zero is inside the range for the output rate and bits, unlike IN-rate; the expected lines
    // are matched by key, so their order here does not matter.
    QTest::newRow("OUT rate and bits 0 accepted")
        << QByteArray("OUT-rate:0\nOUT-bits:0") << QStringList{"OUT-bits:0", "OUT-rate:0"} << QStringList();
    // A V-peak below 1 takes the nearest whole value in range, which loads back.
    QTest::newRow("V-peak 0.5 loads as 1")
        << QByteArray("CTR-voltage-v-pk:0.5") << QStringList{"CTR-voltage-v-pk:1"} << QStringList();
    // Any value between the lower bound and 1 becomes 1, so the saved text is a whole number that
    // passes the check on the next load.
    QTest::newRow("V-peak 0.001 loads as 1")
        << QByteArray("CTR-voltage-v-pk:0.001") << QStringList{"CTR-voltage-v-pk:1"} << QStringList();
    // Above 1 the fraction is cut off, not rounded: 1.9 gives 1.
    QTest::newRow("V-peak 1.9 truncates to 1")
        << QByteArray("CTR-voltage-v-pk:1.9") << QStringList{"CTR-voltage-v-pk:1"} << QStringList();
    QTest::newRow("V-peak at its top") << QByteArray("CTR-voltage-v-pk:999999")
                                       << QStringList{"CTR-voltage-v-pk:999999"} << QStringList();
    // 0 is below the printed lower bound 0.001, so the default 100 stays.
    QTest::newRow("V-peak 0 refused") << QByteArray("CTR-voltage-v-pk:0") << QStringList{"CTR-voltage-v-pk:100"}
                                      << QStringList{range.arg("CTR-voltage-v-pk", "100", "0", "0.001", "999999")};
    QTest::newRow("delays up to 1000 ms") << QByteArray("FG1-delay:500\nFG2-delay:1000")
                                          << QStringList{"FG1-delay:500", "FG2-delay:1000"} << QStringList();
    QTest::newRow("delay above 1000 refused") << QByteArray("FG1-delay:1000.5") << QStringList{"FG1-delay:0"}
                                              << QStringList{range.arg("FG1-delay", "0", "1000.5", "0", "1000")};
    // Real keys keep their decimals and sign.
    QTest::newRow("real keeps decimals") << QByteArray("SET-trigger-edge-threshold:-12.5")
                                         << QStringList{"SET-trigger-edge-threshold:-12.5"} << QStringList();
    // A channel mode that is no enumerator but inside 0 to 64 is kept as it is.
    QTest::newRow("channel mode naming no enumerator")
        << QByteArray("SET-mode-channel:3") << QStringList{"SET-mode-channel:3"} << QStringList();
    // 128 is above 64, so the default 4 stays.
    QTest::newRow("channel mode above range") << QByteArray("SET-mode-channel:128") << QStringList{"SET-mode-channel:4"}
                                              << QStringList{range.arg("SET-mode-channel", "4", "128", "0", "64")};
    QTest::newRow("edge direction 0 accepted")
        << QByteArray("SET-trigger-edge-direction:0") << QStringList{"SET-trigger-edge-direction:0"} << QStringList();
    // Number keys skip a blank after the colon, but text keys keep it as part of the value.
    QTest::newRow("text keeps leading blank")
        << QByteArray("IN-dev: USB Audio") << QStringList{"IN-dev: USB Audio"} << QStringList();
    QTest::newRow("empty text") << QByteArray("WAV-filename:") << QStringList{"WAV-filename:"} << QStringList();
    // Only the first colon splits key and value; later colons stay in the value.
    QTest::newRow("second colon stays in value")
        << QByteArray("UART-view-rx-file:/tmp/a:b") << QStringList{"UART-view-rx-file:/tmp/a:b"} << QStringList();
    // The explicit length keeps the zero byte in the body; the value ends at it, so only "ISO" is
    // stored.
    QTest::newRow("text ends at zero byte")
        << QByteArray("UART-view-codec:ISO\0-8859-1", 27) << QStringList{"UART-view-codec:ISO"} << QStringList();
    // An empty key is an invalid line, not an unknown key.
    QTest::newRow("line starting with colon")
        << QByteArray(":5") << QStringList() << QStringList{"W Skipping invalid settings line: :5 [file-name: F]."};
    QTest::newRow("line without colon") << QByteArray("no colon here") << QStringList()
                                        << QStringList{
                                               "W Skipping invalid settings line: no colon here [file-name: F]."};
    // A line of blanks gives no warning at all.
    QTest::newRow("blank line skipped silently") << QByteArray("   \t ") << QStringList() << QStringList();
    QTest::newRow("unknown key") << QByteArray("Foo:1") << QStringList()
                                 << QStringList{"W Ignoring unknown setting: 'Foo' [file-name: F]."};
    // Keys are compared case by case, so "in-bits" is unknown and IN-bits keeps 16.
    QTest::newRow("key is case-sensitive") << QByteArray("in-bits:8") << QStringList{"IN-bits:16"}
                                           << QStringList{"W Ignoring unknown setting: 'in-bits' [file-name: F]."};
    // The file's text is placed into messages as it stands: %1 and %2 in a key or value are not
    // filled in as placeholders.
    QTest::newRow("placeholders in file text stay as they are")
        << QByteArray("a%2b%1:1\nIN-bits:%1x%2") << QStringList{"IN-bits:16"}
        << QStringList{"W Ignoring unknown setting: 'a%2b%1' [file-name: F].",
                       unreadable.arg("IN-bits", "16", "%1x%2")};
    // A pen is "color;width;style". A colour without alpha gets 255, and a bad style falls back
    // alone, with the part named after a slash in the warning.
    QTest::newRow("pen style out of range")
        << QByteArray("OPT-display-grid:rgba(10,20,30);2;9") << QStringList{"OPT-display-grid:rgba(10,20,30,255);2;2"}
        << QStringList{range.arg("OPT-display-grid/style", "2", "9", "1", "5")};
    // A pen with other than three parts is refused whole and takes its full default.
    QTest::newRow("pen with two parts")
        << QByteArray("OPT-display-grid:rgba(10,20,30,40);2")
        << QStringList{"OPT-display-grid:rgba(150,255,150,80);1;2"}
        << QStringList{"W Invalid <OPT-display-grid>, setting default: rgba(150,255,150,80);1;2 [invalid pen: "
                       "\"rgba(10,20,30,40);2\"; file-name: F]."};
    // Each part is judged alone: a bad colour and a bad width each give a warning and their own
    // default, while the valid style 3 is kept.
    QTest::newRow("pen parts judged alone")
        << QByteArray("OPT-samples-ch1:red;x;3") << QStringList{"OPT-samples-ch1:rgba(150,150,255,255);1;3"}
        << QStringList{"W Invalid <OPT-samples-ch1/color>, setting default: rgba(150,150,255,255) [invalid color: "
                       "\"red\"; file-name: F].",
                       unreadable.arg("OPT-samples-ch1/width", "1", "x")};
    QTest::newRow("colour") << QByteArray("OPT-display-back:#0a0b0c") << QStringList{"OPT-display-back:#0a0b0c"}
                            << QStringList();
    // A colour needs the leading '#'; without it the default black stays.
    QTest::newRow("colour without hash")
        << QByteArray("OPT-display-back:0a0b0c") << QStringList{"OPT-display-back:#000000"}
        << QStringList{
               "W Invalid <OPT-display-back>, setting default: #000000 [invalid color: \"0a0b0c\"; file-name: F]."};
    // A key given twice takes the later value.
    QTest::newRow("later value wins") << QByteArray("IN-push:5\nIN-push:7") << QStringList{"IN-push:7"}
                                      << QStringList();
    // A later invalid value keeps the earlier one, and the warning names 5, the value held at that
    // point, as the setting kept.
    QTest::newRow("later invalid keeps earlier") << QByteArray("IN-push:5\nIN-push:x") << QStringList{"IN-push:5"}
                                                 << QStringList{unreadable.arg("IN-push", "5", "x")};
    // CR before LF is stripped, so the values end at "card" and "300".
    QTest::newRow("CR LF line ends") << QByteArray("IN-push:5\r\nUART-bps:300\r\nIN-dev:card\r\n")
                                     << QStringList{"IN-dev:card", "IN-push:5", "UART-bps:300"} << QStringList();
    QTest::newRow("empty geometry") << QByteArray("window-geometry:") << QStringList{"window-geometry:"}
                                    << QStringList();
    // Byte values are read as hex digit pairs with other characters skipped, and saved in lower
    // case.
    QTest::newRow("bytes skip non-hex") << QByteArray("window-state:01 0A-ff") << QStringList{"window-state:010aff"}
                                        << QStringList();
}

// Loads the row's body, checks all messages in order, then saves a copy and checks each expected
// line by its key.
void TestSettings::lines()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, messages);

    // Header, blank line, body, newline: the body starts on the file's third line.
    write_file(cfg, "Karvelith 1.0 - SETTINGS\n\n" + body + "\n");
    LogPanel log(nullptr);
    Settings s(&log);
    fix_devices(s);
    s.file_name = cfg;
    // load returns true for every row, since bad lines in the body do not refuse the file.
    QVERIFY(s.load());

    // The rows write F for the file name, which is known only once init has set cfg.
    for (QString& m : messages)
        m.replace(QLatin1String("file-name: F]"), "file-name: " + cfg + "]");
    // Every load that accepts the file ends with this line.
    messages << "I Loaded last settings [file-name: " + cfg + "].";
    QCOMPARE(memorized_messages(log), messages);

    // Saved to another path so cfg is left as loaded.
    const QStringList saved = saved_lines(s, tmp.filePath("check.cfg"));
    for (const QString& line : expected) {
        // The key includes its colon, so "IN-push:" cannot match a longer key that starts the same
        // way.
        const QString key = line.left(line.indexOf(QLatin1Char(':')) + 1);
        bool found = false;
        for (const QString& s_line : saved) {
            // Every saved line with this key must equal the expected one; a row with no expected
            // lines checks messages only.
            if (s_line.startsWith(key)) {
                QCOMPARE(s_line, line);
                found = true;
            }
        }
        QVERIFY2(found, qPrintable(key));
    }
}

// The saved file with all defaults must equal a reference file from the folder named by
// KARVELITH_TEST_DATA, byte for byte.
void TestSettings::saved_layout_is_fixed()
{
    LogPanel log(nullptr);
    Settings s(&log);
    fix_devices(s);
    // After set_settings the panel shows new messages in txt_log, which the checks below read.
    log.set_settings(&s);
    const QString path = tmp.filePath("layout.cfg");
    QVERIFY(s.save(path));
    QCOMPARE(QString::fromUtf8(read_file(path)),
             QString::fromUtf8(read_file(qEnvironmentVariable("KARVELITH_TEST_DATA") + "/core/fixed.cfg")));
    // The save's own message is the last one shown, naming the path it wrote.
    QVERIFY(log.txt_log->toPlainText().trimmed().endsWith("] Saved settings to '" + path + "'."));
    QVERIFY(log.txt_log->toPlainText().startsWith("N ["));
}

// Sets members of many kinds to values other than their defaults, saves, and loads into a second
// Settings with its own log.
void TestSettings::round_trip()
{
    LogPanel log(nullptr);
    Settings a(&log);
    fix_devices(a);
    a.file_name = cfg;
    a.in_dev = "hw:1,0";
    a.in_rate = 96000;
    a.in_push = 20;
    a.timebase_dt = 2500;
    a.timebase_zoom_x = 12.25;
    // A small negative value, kept exactly by the six significant digits the file uses.
    a.timebase_offset_x = -0.00001;
    a.voltage_offset_y = 499.5;
    a.mode_axes = AXES_F_A;
    a.mode_channel = CH1_X_CH2;
    // Eight significant digits; only six survive the save, giving 1234.57 below.
    a.trigger_holdoff = 1234.5678;
    a.trigger_edge_type = EDGE_REPEAT;
    a.trigger_edge_direction = EDGE_FALLING;
    a.display_grid = QPen(QBrush(QColor(1, 2, 3, 4)), 3, Qt::DashDotDotLine);
    a.text_warning = QColor(0x12, 0x34, 0x56);
    a.fg1.wave = WAVE_PWM;
    a.fg1.frequency = 1234.5678;
    a.fg2.peak = -75;
    a.fg2.delay = 750;
    a.uart_view_codec = "ISO-8859-1";
    a.wav_filename = "/tmp/x y/rec.wav";
    // Holds a zero byte and bytes above 0x7f, which pass through the hex text form.
    a.window_geometry = QByteArray("\x01\x00\xff\x7f", 4);
    // 300 bytes, so a long value is saved and read back whole.
    a.window_state = QByteArray(300, char(0xab));
    QVERIFY(a.save());

    LogPanel log2(nullptr);
    Settings b(&log2);
    b.file_name = cfg;
    QVERIFY(b.load());
    // A clean load gives the success line and nothing else.
    QCOMPARE(memorized_messages(log2), QStringList{"I Loaded last settings [file-name: " + cfg + "]."});
    QCOMPARE(b.in_dev, a.in_dev);
    QCOMPARE(b.in_rate, 96000);
    QCOMPARE(b.in_push, 20);
    QCOMPARE(b.timebase_dt, 2500);
    QCOMPARE(b.timebase_zoom_x, 12.25);
    QCOMPARE(b.timebase_offset_x, -0.00001);
    QCOMPARE(b.voltage_offset_y, 499.5);
    QCOMPARE(b.mode_axes, AXES_F_A);
    QCOMPARE(b.mode_channel, CH1_X_CH2);
    QCOMPARE(b.trigger_holdoff, 1234.57);  // six significant digits
    QCOMPARE(b.trigger_edge_type, EDGE_REPEAT);
    QCOMPARE(b.trigger_edge_direction, int(EDGE_FALLING));
    QCOMPARE(b.display_grid.color(), QColor(1, 2, 3, 4));
    QCOMPARE(b.display_grid.width(), 3);
    QCOMPARE(b.display_grid.style(), Qt::DashDotDotLine);
    // Cap and join are not saved; the loaded pen keeps the constructor's fixed styles.
    QCOMPARE(b.display_grid.capStyle(), Qt::SquareCap);
    QCOMPARE(b.display_grid.joinStyle(), Qt::BevelJoin);
    QCOMPARE(b.text_warning, QColor(0x12, 0x34, 0x56));
    QCOMPARE(b.fg1.wave, WAVE_PWM);
    QCOMPARE(b.fg1.frequency, 1234.57);
    QCOMPARE(b.fg2.peak, -75.0);
    QCOMPARE(b.fg2.delay, 750.0);
    QCOMPARE(b.uart_view_codec, a.uart_view_codec);
    QCOMPARE(b.wav_filename, a.wav_filename);
    QCOMPARE(b.window_geometry, a.window_geometry);
    QCOMPARE(b.window_state, a.window_state);
}

// Non-ASCII device names and paths must survive several save and load cycles unchanged.
void TestSettings::utf8_text_survives_cycles()
{
    const QString device = QString::fromUtf8("Gerät «Äußen» – 音频 ☃");
    const QString path = QString::fromUtf8("/home/zoë/записи/ß.wav");
    LogPanel log(nullptr);
    Settings s(&log);
    s.file_name = cfg;
    s.in_dev = device;
    s.out_dev = device + "-out";
    s.wav_filename = path;
    s.uart_view_rx_file = path + ".txt";
    // Three cycles, each saving what the last load gave, so any change in encoding would grow from
    // cycle to cycle.
    for (int cycle = 0; cycle < 3; ++cycle) {
        QVERIFY(s.save());
        Settings next(&log);
        next.file_name = cfg;
        QVERIFY(next.load());
        QCOMPARE(next.in_dev, device);
        QCOMPARE(next.out_dev, device + "-out");
        QCOMPARE(next.wav_filename, path);
        QCOMPARE(next.uart_view_rx_file, path + ".txt");
        // The next save writes the loaded values, not the original ones.
        s.in_dev = next.in_dev;
        s.out_dev = next.out_dev;
        s.wav_filename = next.wav_filename;
        s.uart_view_rx_file = next.uart_view_rx_file;
    }
    // The file holds the name's UTF-8 bytes as they are, not an escaped form.
    QVERIFY(read_file(cfg).contains(device.toUtf8()));
}

// Saving into a folder that does not exist fails at open: no file is made and a critical message
// carries the open error code.
void TestSettings::save_cannot_open()
{
    LogPanel log(nullptr);
    Settings s(&log);
    log.set_settings(&s);
    // The parent folder is never created, so opening the file must fail.
    const QString path = tmp.filePath("missing-folder/copy.cfg");
    QVERIFY(!s.save(path));
    QVERIFY(!QFile::exists(path));
    const QString text = log.txt_log->toPlainText();
    QVERIFY2(text.startsWith("C ["), qPrintable(text));
    // The message holds the Qt error code, then the system's reason text, which is not compared.
    QVERIFY2(text.contains("] Could not open settings [file-name: " + path + "; file-error("
                           + QString::number(QFileDevice::OpenError) + "): "),
             qPrintable(text));
    QVERIFY(!text.contains("Saved settings"));
}

// A save that fails while writing must leave the old file's bytes and no extra file in the folder.
void TestSettings::failed_write_keeps_previous_file()
{
    // A folder of its own, so the listing below sees only this test's files.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cfg = dir.filePath("Karvelith.cfg");
    LogPanel log(nullptr);
    Settings s(&log);
    log.set_settings(&s);
    s.file_name = cfg;
    QVERIFY(s.save());
    const QByteArray previous = read_file(cfg);
    // More than 1000 bytes, so a 200-byte limit on file size stops the write partway.
    QVERIFY(previous.size() > 1000);

    // Limit the size of files this process may write, so the write fails midway.
    rlimit old_limit;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Past the file size limit the system sends SIGXFSZ, which ends the process by default;
    // ignored, the write fails with an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // The limit applies to any file this process writes from now on, until it is restored below.
    small.rlim_cur = 200;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    log.txt_log->clear();
    s.in_dev = "changed";
    const bool saved = s.save();
    // Limit and handler are restored before any check, since a failing check returns from the test
    // and would leave the limit on for the tests after it.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    QVERIFY(!saved);
    // Byte for byte the old content, not a cut-off new one.
    QCOMPARE(read_file(cfg), previous);
    // No leftover file beside the settings file after the failed save.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Karvelith.cfg"});
    const QString text = log.txt_log->toPlainText();
    QVERIFY2(text.startsWith("C ["), qPrintable(text));
    // The stream's write failure and the file's own error, not a later one.
    QVERIFY2(text.contains("] Could not save settings [file-name: " + cfg
                           + "; stream-status: " + QString::number(QTextStream::WriteFailed) + "; file-error("
                           + QString::number(QFileDevice::WriteError) + "): "),
             qPrintable(text));
    QVERIFY(!text.contains("Saved settings"));
}

// Rows give a text key and a value holding a line break, which if written would add a line that
// could read as another key.
void TestSettings::line_break_never_sets_another_key_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("wav name") << "WAV-filename"
                              << "/tmp/a.wav\nIN-push:1000";
    // A CR LF break followed by an unknown key.
    QTest::newRow("device, CR LF") << "IN-dev"
                                   << "card\r\nKarvelith-extra:7";
    QTest::newRow("record file, trailing break") << "UART-view-rx-file"
                                                 << "/tmp/rx.txt\n";
}

// A value with a line break is not saved at all: its key is left out with a warning, and the file
// loads back without warnings.
void TestSettings::line_break_never_sets_another_key()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    LogPanel log(nullptr);
    Settings s(&log);
    log.set_settings(&s);
    fix_devices(s);
    s.file_name = cfg;
    // Points at the member named by the row's key; any other key would go to uart_view_rx_file.
    QString* member = key == "WAV-filename" ? &s.wav_filename : key == "IN-dev" ? &s.in_dev : &s.uart_view_rx_file;
    *member = text;
    log.txt_log->clear();
    QVERIFY(s.save());
    const QString shown = log.txt_log->toPlainText();
    QVERIFY2(shown.contains("W [") && shown.contains("Not saving <" + key + ">: its text holds a line break"),
             qPrintable(shown));

    // Every line of the file is one known key; the text's key is missing.
    const QStringList lines = saved_lines(s, tmp.filePath("copy.cfg"));
    // The number of key lines expected with the refused key left out; it changes when a key is
    // added to or removed from the saved set.
    QCOMPARE(lines.size(), 66);
    for (const QString& line : lines)
        QVERIFY2(!line.startsWith(key + ':'), qPrintable(line));

    Settings next(&log);
    // A Settings with no log, used only for its default values.
    const Settings defaults(nullptr);
    next.file_name = cfg;
    QVERIFY(next.load());
    QCOMPARE(next.in_push, defaults.in_push);
    QCOMPARE(next.timebase_ratio, defaults.timebase_ratio);
    // The refused key loads as its default, so no loaded text holds a line break.
    QVERIFY(!next.wav_filename.contains('\n') && !next.in_dev.contains('\n') && !next.uart_view_rx_file.contains('\n'));
    const QStringList loaded = memorized_messages(log);
    // The file written by saved_lines loads with no warning of any kind.
    for (const QString& m : loaded)
        QVERIFY2(!m.startsWith("W "), qPrintable(m));
}

// When the folder takes no new file, save must write into the existing file.
void TestSettings::saves_in_place_where_no_file_can_be_made()
{
    // An immutable folder takes no new file, even from root, while the
    // settings file inside it stays writable.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("locked");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/Karvelith.cfg";
    write_file(path, "Karvelith 1.0 - SETTINGS\n");
    // Sets the immutable flag on the folder; where chattr fails the test cannot run.
    if (QProcess::execute("chattr", {"+i", folder}) != 0)
        QSKIP("chattr +i is not available here");
    // Some systems still allow new files in an immutable folder; then the test cannot tell which
    // way the save went.
    QFile probe(folder + "/probe");
    const bool creatable = probe.open(QIODevice::WriteOnly);
    if (creatable)
        probe.remove();

    LogPanel log(nullptr);
    Settings s(&log);
    log.set_settings(&s);
    s.in_dev = "written-in-place";
    const bool saved = s.save(path);
    const QByteArray content = read_file(path);
    // The flag is cleared before any check or skip, so the temporary folder can be deleted.
    QProcess::execute("chattr", {"-i", folder});
    if (creatable)
        QSKIP("the immutable folder still takes new files here");

    // The save is checked only now, after the folder is writable again.
    QVERIFY(saved);
    QVERIFY(content.contains("\nIN-dev:written-in-place\n"));
    QVERIFY(log.txt_log->toPlainText().contains("Saved settings to '" + path + "'."));
}

// Rows give a V-peak text and the whole value it loads as.
void TestSettings::loaded_values_load_back_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("loaded");
    // Values below 1 load as 1, as in lines_data.
    QTest::newRow("0.5") << QByteArray("0.5") << 1;
    QTest::newRow("0.001") << QByteArray("0.001") << 1;
    QTest::newRow("0.9999") << QByteArray("0.9999") << 1;
    QTest::newRow("1.5") << QByteArray("1.5") << 1;
    QTest::newRow("1736") << QByteArray("1736") << 1736;
    // The fraction is cut off: 999998.7 loads as 999998.
    QTest::newRow("999998.7") << QByteArray("999998.7") << 999998;
    QTest::newRow("999999") << QByteArray("999999") << 999999;
}

// The loaded value is saved, and the saved text must load again to the same value with no warning.
void TestSettings::loaded_values_load_back()
{
    QFETCH(QByteArray, value);
    QFETCH(int, loaded);
    write_file(cfg, "Karvelith 1.0 - SETTINGS\n\nCTR-voltage-v-pk:" + value + "\n");
    LogPanel log(nullptr);
    Settings s(&log);
    s.file_name = cfg;
    QVERIFY(s.load());
    QCOMPARE(s.voltage_v_pk, loaded);
    // Overwrites cfg with the value as held after loading.
    QVERIFY(s.save());

    // What was saved loads again without a warning, to the same value.
    LogPanel next_log(nullptr);
    Settings next(&next_log);
    next.file_name = cfg;
    QVERIFY(next.load());
    QCOMPARE(memorized_messages(next_log), QStringList{"I Loaded last settings [file-name: " + cfg + "]."});
    QCOMPARE(next.voltage_v_pk, loaded);
}

// Rows give a kind of path at cfg and whether load and save succeed; only a regular file is
// loaded.
void TestSettings::only_a_regular_file_is_read_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<QString>("error");  // the save's reason, when it fails
    // A pipe with no reader fails to open for writing with this reason.
    QTest::newRow("pipe without a writer") << "fifo" << false << false << "No such device or address";
    QTest::newRow("folder") << "folder" << false << false << "Is a directory";
    // A link to a device is not loaded, yet save reports success; the check below keeps it a link.
    QTest::newRow("link to a device") << "device" << false << true << QString();
    QTest::newRow("missing") << "missing" << false << true << QString();
    QTest::newRow("regular file") << "file" << true << true << QString();
}

// Makes the path of the row's kind, then loads and saves, and checks the path's type afterwards.
void TestSettings::only_a_regular_file_is_read()
{
    QFETCH(QString, kind);
    QFETCH(bool, loads);
    QFETCH(bool, saves);
    QFETCH(QString, error);
    const QByteArray name = QFile::encodeName(cfg);
    if (kind == "fifo")
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(cfg));
    else if (kind == "device")
        QCOMPARE(::symlink("/dev/zero", name.constData()), 0);
    else if (kind == "file")
        write_file(cfg, "Karvelith 1.0 - SETTINGS\nIN-push:5\n");
    // stat follows links, so the device row reports the type of the link's target; 0 means the
    // path does not exist.
    const auto type = [&] {
        struct stat st;
        return ::stat(name.constData(), &st) != 0 ? 0u : unsigned(st.st_mode & S_IFMT);
    };
    // The type before any load or save, so the check below can see whether save replaced the path.
    const unsigned type_before = type();

    LogPanel log(nullptr);
    Settings s(&log);
    log.set_settings(&s);
    s.file_name = cfg;
    QCOMPARE(s.load(), loads);
    // Anything other than a regular file loads like a missing one: the first-run notice and
    // default values.
    if (!loads) {
        QCOMPARE(memorized_messages(log), QStringList{"N Loading default settings (first run?)."});
        QCOMPARE(s.in_push, -1);
    }

    // Save without a path writes to file_name, which is cfg.
    QCOMPARE(s.save(), saves);
    const QString shown = log.txt_log->toPlainText();
    if (saves) {
        QVERIFY2(shown.contains("Saved settings to '" + cfg + "'."), qPrintable(shown));
    } else {
        QVERIFY2(shown.contains("Could not open settings [file-name: " + cfg + "; file-error("
                                + QString::number(QFileDevice::OpenError) + "): " + error + "]."),
                 qPrintable(shown));
    }
    // Only a regular file or a missing one is replaced by the saved file.
    if (kind == "missing" || kind == "file")
        QCOMPARE(type(), unsigned(S_IFREG));
    else
        QCOMPARE(type(), type_before);
    // The link itself must still be there, not replaced by a regular file.
    if (kind == "device")
        QVERIFY(QFileInfo(cfg).isSymLink());
    // remove takes files, pipes and links; rmdir takes the folder row's directory; each fails
    // without effect on the other kinds.
    QFile::remove(cfg);
    QDir().rmdir(cfg);
}

// Rows give a line pattern repeated many times; each kind of warning lists its first twenty, then
// one line counts the rest.
void TestSettings::many_bad_lines_are_counted_data()
{
    QTest::addColumn<QByteArray>("pattern");  // %1: the repeat's number
    QTest::addColumn<int>("repeats");
    QTest::addColumn<QStringList>("listed");  // the first warnings, F for the file name
    QTest::addColumn<QStringList>("counted");

    // Summary warning: the count, the message's start in quotes, the first and last line numbers
    // counted, and the file.
    const QString more = QStringLiteral("W %1 more warnings like \"%2\" not listed (lines %3 to %4) [file-name: F].");
    const QString skipping = QStringLiteral("W Skipping invalid settings line: bad %1 [file-name: F].");
    // The body starts on the file's third line.
    QTest::newRow("lines without a colon")
        << QByteArray("bad %1") << 100000 << QStringList{skipping.arg(0), skipping.arg(19)}
        << QStringList{more.arg(99980).arg("Skipping invalid settings line").arg(23).arg(100002)};
    // Only the first unknown key is checked by text; the other nineteen listed ones are counted by
    // size below.
    QTest::newRow("unknown keys") << QByteArray("Key%1:1") << 100000
                                  << QStringList{"W Ignoring unknown setting: 'Key0' [file-name: F]."}
                                  << QStringList{more.arg(99980).arg("Ignoring unknown setting").arg(23).arg(100002)};
    QTest::newRow("bad lines between good ones")
        << QByteArray("IN-push:5\nbad %1") << 50000 << QStringList{skipping.arg(0), skipping.arg(19)}
        << QStringList{more.arg(49980).arg("Skipping invalid settings line").arg(44).arg(100002)};
    QTest::newRow("two kinds, each counted")
        << QByteArray("bad %1\nIN-push:x%1") << 30000
        << QStringList{skipping.arg(0), "W Invalid <IN-push>, setting default: -1 [parse_num(\"x0\"); file-name: F]."}
        << QStringList{more.arg(29980).arg("Skipping invalid settings line").arg(43).arg(60001),
                       more.arg(29980).arg("Invalid number").arg(44).arg(60002)};
    // Twenty bad lines fill the list exactly, so no summary line follows.
    QTest::newRow("a few, all listed") << QByteArray("bad %1") << 20 << QStringList{skipping.arg(0), skipping.arg(19)}
                                       << QStringList();
}

// Builds the file from the pattern, loads it, and checks the number of messages, the listed ones,
// the summaries and the success line.
void TestSettings::many_bad_lines_are_counted()
{
    QFETCH(QByteArray, pattern);
    QFETCH(int, repeats);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, counted);
    QByteArray text("Karvelith 1.0 - SETTINGS\n\n");
    for (int i = 0; i < repeats; ++i)
        text += QByteArray(pattern).replace("%1", QByteArray::number(i)) + '\n';
    write_file(cfg, text);
    // The expected lists were built before cfg was known, so F is replaced here.
    for (QStringList* list : {&listed, &counted})
        for (QString& m : *list)
            m.replace(QLatin1String("file-name: F]"), "file-name: " + cfg + "]");

    LogPanel log(nullptr);
    Settings s(&log);
    log.set_settings(&s);
    s.file_name = cfg;
    QVERIFY(s.load());
    const QStringList messages = memorized_messages(log);
    // Each kind lists its first twenty, then one line counts the rest.
    const int kinds = qMax(1, int(counted.size()));
    // For example the two-kind row expects 20 times 2 listed, 2 summaries and 1 success line, 43
    // in all.
    QCOMPARE(messages.size(), 20 * kinds + int(counted.size()) + 1);
    for (const QString& m : listed)
        QVERIFY2(messages.contains(m), qPrintable(m));
    // The summaries come just before the success line, in the order their kinds first appeared.
    QCOMPARE(messages.mid(messages.size() - 1 - counted.size(), counted.size()), counted);
    QCOMPARE(messages.last(), "I Loaded last settings [file-name: " + cfg + "].");

    // The log shows all of it as a few lines.
    log.write_memorized();
    // The shown text is read after write_memorized has moved the held messages into the log.
    const QString shown = log.txt_log->toPlainText();
    // The log has at most one line per message and one more, not one per bad line in the file.
    QVERIFY(int(shown.count(QLatin1Char('\n'))) <= int(messages.size()) + 1);
    for (const QString& m : counted)
        QVERIFY2(shown.contains(m.mid(2)), qPrintable(m));
}

// Rows give the tmpfs inode limit, the old file's size, and the expected save result and stream
// status; the old file must always survive a failed save.
void TestSettings::full_disk_keeps_the_old_file_data()
{
    QTest::addColumn<int>("inodes");    // of the tmpfs, the root's included
    QTest::addColumn<int>("old_size");  // bytes of the file before the save
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("status");  // the stream's status in the message
    // No inode for a new file: the text is written in place, or not at all.
    QTest::newRow("no inode, no space, old file shorter") << 3 << 100 << false << int(QTextStream::Ok);
    // The old file's 16000 bytes take more room than the new text, so writing in place fits and
    // the save succeeds; the status is not used then.
    QTest::newRow("no inode, no space, old file longer") << 3 << 16000 << true << 0;
    // A new file beside the old one, which the disk cannot hold.
    QTest::newRow("free inode, no space") << 4 << 100 << false << int(QTextStream::WriteFailed);
}

// Mounts a small tmpfs, writes an old file, fills the disk, then saves longer text over it.
void TestSettings::full_disk_keeps_the_old_file()
{
    QFETCH(int, inodes);
    QFETCH(int, old_size);
    QFETCH(bool, saved);
    QFETCH(int, status);
    // 64 kB with the row's inode limit; the mount needs root, so elsewhere the test skips.
    SmallTmpfs disk(QStringLiteral("size=64k,nr_inodes=%1").arg(inodes));
    if (!disk.mounted())
        QSKIP("cannot mount a tmpfs here (needs root)");
    const QString path = disk.file("Karvelith.cfg");
    QByteArray old("Karvelith 1.0 - SETTINGS\n");
    // Repeats a valid line until the file reaches the row's size.
    while (old.size() < old_size)
        old += "IN-push:5\n";
    write_file(path, old);
    // Fills the rest of the disk with a file named filler, so no byte is free for the save.
    QVERIFY(disk.fill());

    LogPanel log(nullptr);
    Settings s(&log);
    log.set_settings(&s);
    fix_devices(s);
    // Longer than the page the old file takes on the disk.
    s.wav_filename = "/tmp/" + QString(6000, QLatin1Char('w')) + ".wav";
    // The full text, saved on the ordinary temporary folder, to compare with what lands on the
    // small disk.
    const QByteArray whole = [&] {
        const QString elsewhere = tmp.filePath("elsewhere.cfg");
        return s.save(elsewhere) ? read_file(elsewhere) : QByteArray();
    }();
    // Longer than 6000 bytes, so a 100-byte old file's space cannot hold it.
    QVERIFY(whole.size() > 6000);
    log.txt_log->clear();
    // Saves to the small disk's path given directly, not file_name.
    QCOMPARE(s.save(path), saved);

    const QString shown = log.txt_log->toPlainText();
    // On success the file holds the whole new text; on failure the old bytes, not a part of the
    // new.
    QCOMPARE(read_file(path), saved ? whole : old);
    QStringList files = QDir(QFileInfo(path).path()).entryList(QDir::Files);
    files.sort();
    // No extra file is left on the disk, even when a new one could be made.
    QCOMPARE(files, (QStringList{"Karvelith.cfg", "filler"}));
    if (saved) {
        QVERIFY2(shown.contains("Saved settings to '" + path + "'."), qPrintable(shown));
    } else {
        // The failure message holds the stream status of the row and the system's no-space reason.
        QVERIFY2(shown.contains("Could not save settings [file-name: " + path
                                + "; stream-status: " + QString::number(status) + "; file-error("
                                + QString::number(QFileDevice::WriteError) + "): No space left on device]."),
                 qPrintable(shown));
    }
}

KARVELITH_SOUND_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
