#include "core/conversions.h"

#include <QCoreApplication>
#include <QtTest>

class TestConversions : public QObject
{
    Q_OBJECT

private slots:
    void html_colors_data();
    void html_colors();
    void html_round_trip_every_component();
    void rgba_colors_data();
    void rgba_colors();
    void css_entries_data();
    void css_entries();
    void css_write_read_back();
    void app_data_paths();
    void format_names();
    void sizes_data();
    void sizes();
    void durations_data();
    void durations();
    void bin_ceil_lengths_data();
    void bin_ceil_lengths();
};

// Blanks around the text are ignored and hex digits may be either case. Exactly six digits after
// '#' are valid: five digits, no '#', a non-hex digit, a minus sign or empty text are all invalid.
void TestConversions::html_colors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("color");

    QTest::newRow("mixed case, blanks around") << " #A0b0C0 " << true << QColor(0xa0, 0xb0, 0xc0);
    QTest::newRow("black") << "#000000" << true << QColor(0, 0, 0);
    QTest::newRow("six digits short") << "#a0b0c" << false << QColor();
    QTest::newRow("no hash") << "a0b0c0d" << false << QColor();
    QTest::newRow("not hex") << "#a0b0cg" << false << QColor();
    QTest::newRow("negative pair") << "#-1b0c0" << false << QColor();
    QTest::newRow("empty") << "" << false << QColor();
}

void TestConversions::html_colors()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QColor, color);
    const QColor result = color_from_html(text);
    QCOMPARE(result.isValid(), valid);
    if (valid) {
        QCOMPARE(result, color);
        // A colour read from HTML is always opaque.
        QCOMPARE(result.alpha(), 255);
    }
}

void TestConversions::html_round_trip_every_component()
{
    // Each value 0 to 255 is tried in every component, with the middle one in upper case; writing
    // always gives lower case.
    for (int c = 0; c <= 255; ++c) {
        const QString digits = QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0'));
        const QString text = QStringLiteral("#%1%2%3").arg(digits, digits.toUpper(), digits);
        QCOMPARE(color_to_html(color_from_html(text)), text.toLower());
    }
    // Writing drops the alpha, so alpha 7 does not appear.
    QCOMPARE(color_to_html(QColor(10, 11, 12, 7)), QStringLiteral("#0a0b0c"));
    QCOMPARE(color_to_html(QColor(211, 211, 211)), QStringLiteral("#d3d3d3"));
}

// Any non-empty prefix before '(' is accepted. Three parts give alpha 255 and four set it. Empty
// parts are dropped before counting, text after ')' is ignored, and each part must be a number
// from 0 to 255.
void TestConversions::rgba_colors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("color");

    QTest::newRow("three parts, alpha 255") << "rgba(1,2,3)" << true << QColor(1, 2, 3, 255);
    QTest::newRow("rgb with blanks") << "rgb(1, 2, 3, 4)" << true << QColor(1, 2, 3, 4);
    QTest::newRow("empty part dropped") << "rgba(1,,2,3)" << true << QColor(1, 2, 3, 255);
    QTest::newRow("any prefix") << "x(1,2,3)" << true << QColor(1, 2, 3, 255);
    QTest::newRow("text after bracket ignored") << " rgba(150,255,150,80);1;2" << true << QColor(150, 255, 150, 80);
    QTest::newRow("no prefix") << "(1,2,3)" << false << QColor();
    QTest::newRow("two parts") << "rgba(1,2)" << false << QColor();
    QTest::newRow("five parts") << "rgba(1,2,3,4,5)" << false << QColor();
    QTest::newRow("no closing bracket") << "rgba(1,2,3" << false << QColor();
    QTest::newRow("empty brackets") << "rgba()" << false << QColor();
    QTest::newRow("component too large") << "rgba(256,0,0)" << false << QColor();
    QTest::newRow("negative alpha") << "rgba(0,0,0,-1)" << false << QColor();
    QTest::newRow("not a number") << "rgba(a,0,0)" << false << QColor();
}

void TestConversions::rgba_colors()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QColor, color);
    const QColor result = color_from_rgba(text);
    QCOMPARE(result.isValid(), valid);
    if (valid) {
        QCOMPARE(result, color);
        // Writing a valid colour and reading it back gives the same colour, alpha included.
        QCOMPARE(color_from_rgba(color_to_rgba(result)), result);
    }
}

// The name is found as part of an entry, so "back" matches "background". An entry must end with
// ';' and hold exactly one ':'. The `rgba` flag picks which value form is parsed.
void TestConversions::css_entries_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rgba");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("color");

    const QString css = QStringLiteral("background:#000000;color:#d3d3d3;");
    QTest::newRow("second entry") << css << "color" << false << true << QColor(211, 211, 211);
    QTest::newRow("name inside a word") << css << "back" << false << true << QColor(0, 0, 0);
    QTest::newRow("missing name") << css << "border" << false << false << QColor();
    QTest::newRow("no semicolon") << "color:#d3d3d3"
                                  << "color" << false << false << QColor();
    QTest::newRow("rgba form") << "pen:rgba(1,2,3,4);"
                               << "pen" << true << true << QColor(1, 2, 3, 4);
    QTest::newRow("three parts") << "a:b:#000000;"
                                 << "a" << false << false << QColor();
}

void TestConversions::css_entries()
{
    QFETCH(QString, css);
    QFETCH(QString, name);
    QFETCH(bool, rgba);
    QFETCH(bool, valid);
    QFETCH(QColor, color);
    const QColor result = color_from_css(css, name, rgba);
    QCOMPARE(result.isValid(), valid);
    if (valid)
        QCOMPARE(result, color);
}

void TestConversions::css_write_read_back()
{
    QCOMPARE(color_to_css(QColor(0, 0, 0), "background", false), QStringLiteral("background:#000000;"));
    QCOMPARE(color_to_css(QColor(1, 2, 3, 4), "color", true), QStringLiteral("color:rgba(1,2,3,4);"));
    // Two entries written one after the other can each be read back by name.
    const QString css =
        color_to_css(QColor(1, 2, 3), "background", false) + color_to_css(QColor(4, 5, 6, 7), "color", true);
    QCOMPARE(color_from_css(css, "background", false), QColor(1, 2, 3));
    QCOMPARE(color_from_css(css, "color", true), QColor(4, 5, 6, 7));
}

void TestConversions::app_data_paths()
{
    const QString dir = QCoreApplication::applicationDirPath();
    // The result is the executable's directory plus "/Karvelith." and the extension; an empty
    // extension gives only the directory and "/".
    QCOMPARE(app_data("cfg"), dir + "/Karvelith.cfg");
    QCOMPARE(app_data(""), dir + "/");
}

void TestConversions::format_names()
{
    QCOMPARE(sample_type_name(QAudioFormat::Unknown, false), QStringLiteral(" - "));
    QCOMPARE(sample_type_name(QAudioFormat::SignedInt, false), QStringLiteral("SIGNED"));
    QCOMPARE(sample_type_name(QAudioFormat::UnSignedInt, true), QStringLiteral("[UNSIGNED]"));
    QCOMPARE(sample_type_name(QAudioFormat::Float, true), QStringLiteral("[FLOAT]"));
    QCOMPARE(sample_type_name(QAudioFormat::SampleType(7), true), QStringLiteral("???"));
    QCOMPARE(sample_type_name(QAudioFormat::SampleType(-1), false), QStringLiteral("???"));
    QCOMPARE(endian_name(QAudioFormat::BigEndian, false), QStringLiteral("BIG"));
    QCOMPARE(endian_name(QAudioFormat::LittleEndian, true), QStringLiteral("[LITTLE]"));
    QCOMPARE(endian_name(QAudioFormat::Endian(2), true), QStringLiteral("???"));

    const QStringList channels = {"CH1", "CH2", "SPLIT", "OVER", "CH1 + CH2", "CH1 - CH2", "CH1 x CH2"};
    // Channels are single bits from 1 to 64; a mix of bits (3) or 0 gives an empty string.
    for (int i = 0; i < channels.size(); ++i)
        QCOMPARE(channel_name(DisplayChannel(1 << i)), channels[i]);
    QCOMPARE(channel_name(DisplayChannel(3)), QString());
    QCOMPARE(channel_name(DisplayChannel(0)), QString());

    // `WAVE_OFF` has its own name; the other waves are single bits from 1 to 32, and 3 gives an
    // empty string.
    QCOMPARE(function_name(WAVE_OFF), QStringLiteral("(OFF)"));
    const QStringList waves = {"FLAT", "SAWTOOTH", "TRIANGLE", "SQUARE", "PWM", "SIN"};
    for (int i = 0; i < waves.size(); ++i)
        QCOMPARE(function_name(FunctionWave(1 << i)), waves[i]);
    QCOMPARE(function_name(FunctionWave(3)), QString());
}

// Units step by 1024. Bytes, including negative ones, print as whole numbers with no decimals.
// Larger units use `precision` decimals: 1048575 bytes is 1023.999 KB, not rounded up to 1 MB.
// `with_unit` adds the unit.
void TestConversions::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("precision");
    QTest::addColumn<bool>("with_unit");
    QTest::addColumn<QString>("text");

    QTest::newRow("KB") << qint64(1536) << 2 << true << "1.50 KB";
    QTest::newRow("top of B") << qint64(1023) << 2 << true << "1023 B";
    QTest::newRow("MB, no unit") << qint64(1048576) << 1 << false << "1.0";
    QTest::newRow("negative") << qint64(-5) << 2 << true << "-5 B";
    QTest::newRow("zero") << qint64(0) << 3 << false << "0";
    QTest::newRow("top of KB") << qint64(1048575) << 3 << true << "1023.999 KB";
    QTest::newRow("GB") << qint64(3) * 1073741824 << 2 << true << "3.00 GB";
    QTest::newRow("TB") << qint64(1099511627776) << 0 << true << "1 TB";
}

void TestConversions::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(int, precision);
    QFETCH(bool, with_unit);
    QFETCH(QString, text);
    QCOMPARE(bytes2size(bytes, precision, with_unit), text);
}

// Durations print as hours, minutes and seconds, then the rest in milliseconds with `precision`
// decimals. Hours do not wrap at 24 (100:00:00). A negative duration gets one leading '-'. For
// example, 3723456.7 ms is 1 h, 2 min, 3 s and 456.7 ms.
void TestConversions::durations_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<int>("precision");
    QTest::addColumn<bool>("with_unit");
    QTest::addColumn<QString>("text");

    QTest::newRow("h m s ms") << 3723456.7 << 1 << true << "01:02:03 456.7 ms";
    QTest::newRow("zero") << 0.0 << 3 << false << "00:00:00 0.000";
    QTest::newRow("just under a minute") << 59999.0 << 0 << true << "00:00:59 999 ms";
    QTest::newRow("exact hour") << 3600000.0 << 0 << false << "01:00:00 0";
    QTest::newRow("hundred hours") << 360000000.0 + 1.5 << 1 << false << "100:00:00 1.5";
    QTest::newRow("negative") << -1500.0 << 0 << true << "-00:00:01 500 ms";
}

void TestConversions::durations()
{
    QFETCH(double, ms);
    QFETCH(int, precision);
    QFETCH(bool, with_unit);
    QFETCH(QString, text);
    QCOMPARE(ms2time(ms, precision, with_unit), text);
}

void TestConversions::bin_ceil_lengths_data()
{
    QTest::addColumn<qulonglong>("n");
    QTest::addColumn<qulonglong>("length");

    // Results are not always powers of two (257 gives 255, 1025 gives 1020), so each row fixes an
    // exact length.
    const unsigned long table[][2] = {{0, 0},       {1, 0},         {2, 1},         {5, 4},        {256, 128},
                                      {257, 255},   {1000, 512},    {1025, 1020},   {2048, 1024},  {4097, 4080},
                                      {4410, 4096}, {44100, 32768}, {48000, 32768}, {65537, 65280}};
    for (const auto& row : table)
        QTest::newRow(qPrintable(QString::number(row[0]))) << qulonglong(row[0]) << qulonglong(row[1]);
}

void TestConversions::bin_ceil_lengths()
{
    QFETCH(qulonglong, n);
    QFETCH(qulonglong, length);
    // The result is converted to `qulonglong` so it compares with the column type whatever type
    // `bin_ceil` returns.
    QCOMPARE(qulonglong(bin_ceil(n)), length);
}

QTEST_MAIN(TestConversions)
#include "tst_conversions.moc"
