// The start with a damaged settings file: the main window built and shown
// over a file of N lines without a colon (N from the command line, default
// 100000), then the log's held-back lines written. Prints the time to the
// shown window, the log's line count and the process's peak memory.

#include "app/mainwindow.h"
#include "core/conversions.h"
#include "core/logpanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

bool write_damaged(const QString& path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text("Karvelith 1.0 - SETTINGS\n");
    for (int i = 0; i < lines; ++i)
        text += "damaged line " + QByteArray::number(i) + " without a colon\n";
    return f.write(text) == text.size();
}

long peak_mb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const QString cfg = app_data(QStringLiteral("cfg"));
    if (!write_damaged(cfg, lines)) {
        std::printf("cannot write %s\n", qPrintable(cfg));
        return 1;
    }
    const long before_mb = peak_mb();
    QElapsedTimer t;
    t.start();
    auto* w = new MainWindow(nullptr);
    w->show();
    QCoreApplication::processEvents();
    const double shown_ms = t.nsecsElapsed() / 1e6;
    // One event-loop turn after the window shows: how long the log keeps it.
    t.restart();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    const double turn_ms = t.nsecsElapsed() / 1e6;
    const int log_lines = w->findChild<LogPanel*>()->txt_log->document()->blockCount();
    std::printf("%d bad lines: window shown in %.0f ms, next event-loop turn %.1f ms, "
                "%d log lines, peak memory %ld MB (%ld MB before the window)\n",
                lines, shown_ms, turn_ms, log_lines, peak_mb(), before_mb);
    std::fflush(stdout);
    QFile::remove(cfg);
    delete w;
    return 0;
}
