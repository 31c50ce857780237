#ifndef KARVELITH_TESTS_APPFIXTURE_H
#define KARVELITH_TESTS_APPFIXTURE_H

// The whole main window, offscreen, for the tests of the program's shell.
// Each test program of the shell runs from a folder of its own, which holds
// the settings file the window loads at start and saves at close.

#include "app/mainwindow.h"
#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/settings.h"
#include "tests/loglines.h"
#include "tests/modaldriver.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QtTest>

namespace karvelith_test {

inline QString settings_path()
{
    return app_data(QStringLiteral("cfg"));
}

inline void remove_settings()
{
    QFile::remove(settings_path());
}

// A settings file of the given "key:value" lines; every other key keeps its
// default.
inline void write_settings(const QStringList& lines)
{
    QFile file(settings_path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    out << "Karvelith 1.0 - SETTINGS\n\n";
    for (const QString& line : lines)
        out << line << "\n";
}

inline QString settings_value(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString prefix = key + QLatin1Char(':');
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

// The log's lines as "<level letter> <text>", without their times.
inline QStringList log_lines(const MainWindow& w)
{
    return log_lines(*w.pnl_log);
}

// The lines written since `from` lines were there.
inline QStringList log_since(const MainWindow& w, int from)
{
    return log_lines(w).mid(from);
}

}  // namespace karvelith_test

#endif
