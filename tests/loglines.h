#ifndef KARVELITH_TESTS_LOGLINES_H
#define KARVELITH_TESTS_LOGLINES_H

// The log as the tests read it: one entry per line, "<level letter> <text>",
// without the time, e.g. "W FG1 1 changed, ...". A line without a time stays
// as it is.

#include "core/logpanel.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextEdit>

namespace karvelith_test {

inline QStringList log_lines(const LogPanel& log)
{
    static const QRegularExpression re(QStringLiteral("^([INWC]) \\[\\d\\d:\\d\\d:\\d\\d\\] (.*)$"));
    QString text = log.txt_log->toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = re.match(line);
        lines << (m.hasMatch() ? m.captured(1) + QLatin1Char(' ') + m.captured(2) : line);
    }
    return lines;
}

}  // namespace karvelith_test

#endif
