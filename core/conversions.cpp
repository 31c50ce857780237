/*
 * Text conversions used across the program: colours to and from "#rrggbb", "rgba(...)" and
 * style-sheet entries, the program's data path, display names of audio and scope enums, byte
 * counts and durations. The colour readers build on component, which accepts only 0 to 255, and
 * the CSS reader passes the value to the HTML or rgba reader. Each reader returns an invalid
 * QColor on any failure rather than a partial colour.
 */
#include "core/conversions.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>

namespace {

// One colour component of 0 to 255, or -1 when the text holds none.
int component(const QString& text, int base)
{
    // The base is 16 for the HTML form and 10 for rgba. Text that does not convert, such as "zz"
    // or an empty part, gives -1.
    bool ok = false;
    const int value = text.toInt(&ok, base);
    if (!ok || value < 0 || value > 255)
        return -1;
    return value;
}

QString two_digits(qint64 value)
{
    // The value is padded with zeros to at least two digits: 5 gives "05", and 123 stays "123".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

QColor color_from_html(QString text)
{
    text = text.trimmed();
    // Only the long form is read: "#ff8000" passes, while "#f80" and names such as "red" give an
    // invalid colour.
    if (text.length() != 7 || !text.startsWith(QLatin1Char('#')))
        return QColor();
    const int r = component(text.mid(1, 2), 16);
    const int g = component(text.mid(3, 2), 16);
    const int b = component(text.mid(5, 2), 16);
    if (r < 0 || g < 0 || b < 0)
        return QColor();
    // Example: "#ff8000" gives 255, 128, 0 at full alpha.
    return QColor(r, g, b, 255);
}

QString color_to_html(const QColor& color)
{
    // Each component is padded to two lowercase hex digits, so 255, 128, 0 gives "#ff8000"; alpha
    // is dropped.
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

QColor color_from_rgba(QString text)
{
    text = text.trimmed();
    const int open = text.indexOf(QLatin1Char('('));
    // The '(' must have text before it, but the prefix is not checked, so "rgb(1,2,3)" is read as
    // well as "rgba(...)".
    if (open < 1)
        return QColor();
    const QString rest = text.mid(open + 1);
    const int close = rest.indexOf(QLatin1Char(')'));
    // close < 1 also refuses empty brackets such as "rgba()".
    if (close < 1)
        return QColor();
    // Empty parts are dropped, so "1,,2,3" counts as three parts.
    const QStringList parts = rest.left(close).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != 3 && parts.size() != 4)
        return QColor();
    // With three parts, alpha stays at 255: "rgb(10,20,30)" gives 10, 20, 30, 255.
    int c[4] = {0, 0, 0, 255};
    for (int i = 0; i < parts.size(); ++i) {
        c[i] = component(parts[i].trimmed(), 10);
        if (c[i] < 0)
            return QColor();
    }
    return QColor(c[0], c[1], c[2], c[3]);
}

QString color_to_rgba(const QColor& color)
{
    // Alpha is always written, so reading the text back always finds four parts.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QColor color_from_css(QString css, const QString& name, bool rgba)
{
    const int start = css.indexOf(name);
    if (start < 0)
        return QColor();
    // The entry runs from the first occurrence of name up to the next ';'.
    const int end = css.indexOf(QLatin1Char(';'), start + 1);
    if (end < 0)
        return QColor();
    // The entry must contain exactly one ':': "color:#ff0000;" splits into "color" and "#ff0000",
    // and the reader the value goes to trims it.
    const QStringList parts = css.mid(start, end - start).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return QColor();
    return rgba ? color_from_rgba(parts[1]) : color_from_html(parts[1]);
}

QString color_to_css(const QColor& color, const QString& name, bool rgba)
{
    // Example: pure red with name "color" and rgba false gives "color:#ff0000;", which
    // color_from_css reads back.
    return QStringLiteral("%1:%2;").arg(name, rgba ? color_to_rgba(color) : color_to_html(color));
}

QString app_data(const QString& ext)
{
    // This is the directory of the executable, not the working directory.
    QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    if (!ext.isEmpty())
        path += QStringLiteral("Karvelith.") + ext;
    return path;
}

QString sample_type_name(QAudioFormat::SampleType type, bool bracket)
{
    QString name;
    switch (static_cast<int>(type)) {
    case QAudioFormat::Unknown:
        name = QStringLiteral(" - ");
        break;
    case QAudioFormat::SignedInt:
        name = QStringLiteral("SIGNED");
        break;
    case QAudioFormat::UnSignedInt:
        name = QStringLiteral("UNSIGNED");
        break;
    case QAudioFormat::Float:
        name = QStringLiteral("FLOAT");
        break;
    default:
        // An unknown value gets no brackets, whatever bracket says.
        return QStringLiteral("???");
    }
    return bracket ? QStringLiteral("[%1]").arg(name) : name;
}

QString endian_name(QAudioFormat::Endian endian, bool bracket)
{
    QString name;
    switch (static_cast<int>(endian)) {
    case QAudioFormat::BigEndian:
        name = QStringLiteral("BIG");
        break;
    case QAudioFormat::LittleEndian:
        name = QStringLiteral("LITTLE");
        break;
    default:
        return QStringLiteral("???");
    }
    return bracket ? QStringLiteral("[%1]").arg(name) : name;
}

QString channel_name(DisplayChannel channel)
{
    switch (channel) {
    case CH1:
        return QStringLiteral("CH1");
    case CH2:
        return QStringLiteral("CH2");
    case CH_SPLIT:
        return QStringLiteral("SPLIT");
    case CH_OVER:
        return QStringLiteral("OVER");
    case CH1_PLUS_CH2:
        return QStringLiteral("CH1 + CH2");
    case CH1_MINUS_CH2:
        return QStringLiteral("CH1 - CH2");
    case CH1_X_CH2:
        return QStringLiteral("CH1 x CH2");
    }
    return QString();  // no mode, or a combination of bits
}

QString function_name(FunctionWave wave)
{
    switch (wave) {
    case WAVE_OFF:
        return QStringLiteral("(OFF)");
    case WAVE_FLAT:
        return QStringLiteral("FLAT");
    case WAVE_SAWTOOTH:
        return QStringLiteral("SAWTOOTH");
    case WAVE_TRIANGLE:
        return QStringLiteral("TRIANGLE");
    case WAVE_SQUARE:
        return QStringLiteral("SQUARE");
    case WAVE_PWM:
        return QStringLiteral("PWM");
    case WAVE_SIN:
        return QStringLiteral("SIN");
    }
    return QString();  // a stored value that is no wave
}

QString bytes2size(qint64 bytes, int precision, bool with_unit)
{
    // Units are binary: 1536 bytes at precision 2 gives "1.50 KB". Counts below 1024 are written
    // whole, without decimals.
    static const qint64 KB = Q_INT64_C(1) << 10;
    static const qint64 MB = Q_INT64_C(1) << 20;
    static const qint64 GB = Q_INT64_C(1) << 30;
    static const qint64 TB = Q_INT64_C(1) << 40;

    QString number;
    QString unit;
    if (bytes < KB) {
        number = QString::number(bytes);
        unit = QStringLiteral(" B");
    } else if (bytes < MB) {
        number = QString::number(double(bytes) / double(KB), 'f', precision);
        unit = QStringLiteral(" KB");
    } else if (bytes < GB) {
        number = QString::number(double(bytes) / double(MB), 'f', precision);
        unit = QStringLiteral(" MB");
    } else if (bytes < TB) {
        number = QString::number(double(bytes) / double(GB), 'f', precision);
        unit = QStringLiteral(" GB");
    } else {
        // Everything from 1 TB up stays in TB, however large.
        number = QString::number(double(bytes) / double(TB), 'f', precision);
        unit = QStringLiteral(" TB");
    }
    return with_unit ? number + unit : number;
}

QString ms2time(double ms, int precision, bool with_unit)
{
    // Infinity and NaN are written as the number alone, with no hour, minute or second fields.
    if (!std::isfinite(ms))
        return QString::number(ms) + (with_unit ? QStringLiteral(" ms") : QString());
    // A negative duration is written as the positive one behind a minus sign.
    QString sign;
    if (ms < 0) {
        sign = QStringLiteral("-");
        ms = -ms;
    }
    // fmod is exact, so the rests stay exact however many hours there are.
    const double rest_h = std::fmod(ms, 3600000.0);
    // The difference is a whole number of hours, and rounding removes the small error of the
    // division. For 3723456.7 ms this gives hours 1 and a rest of 123456.7.
    const double hours = std::round((ms - rest_h) / 3600000.0);
    const double rest_m = std::fmod(rest_h, 60000.0);
    const double minutes = std::round((rest_h - rest_m) / 60000.0);
    const double rest_s = std::fmod(rest_m, 1000.0);
    // Continuing the example: minutes 2 from a rest of 3456.7, then seconds 3 with a rest of
    // 456.7, giving "01:02:03 456.7" at precision 1.
    const double seconds = std::round((rest_m - rest_s) / 1000.0);

    QString text = sign;
    // Below 1e15, hours fit a qint64 exactly; larger values are written from the double, without
    // padding.
    if (hours < 1e15)
        text += two_digits(qint64(hours));
    else
        text += QString::number(hours, 'f', 0);
    text += QLatin1Char(':') + two_digits(qint64(minutes)) + QLatin1Char(':') + two_digits(qint64(seconds));
    text += QLatin1Char(' ') + QString::number(rest_s, 'f', precision);
    if (with_unit)
        text += QStringLiteral(" ms");
    return text;
}

unsigned long bin_ceil(unsigned long n)
{
    unsigned long v = n - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    return (v + 1) >> 1;
}
