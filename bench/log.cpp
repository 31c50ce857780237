// Cost of one line written to the message log as the log grows, shown as
// the main window shows it: the write itself and the write with the repaint
// that follows it. Prints milliseconds per line; asserts nothing.

#include "bench/benchapp.h"
#include "core/logpanel.h"
#include "core/settings.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    BenchApp bench(argc, argv);
    LogPanel& log = bench.log;
    log.reset();
    log.resize(900, 300);
    log.show();
    QApplication::processEvents();

    std::printf("%8s %12s %16s\n", "lines", "write ms", "write+paint ms");
    int lines = 0;
    const ErrLevel levels[] = {ERR_INFO, ERR_NOTICE, ERR_WARNING, ERR_CRITICAL};
    for (int target : {10, 250, 1000, 4000, 10000}) {
        while (lines < target) {
            log.write(levels[lines % 4], QStringLiteral("Filler line %1 <with brackets> [file-name: x.wav]").arg(lines),
                      false);
            ++lines;
        }
        QApplication::processEvents();
        const int runs = 50;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; ++i)
            log.write(levels[i % 4], QStringLiteral("Measured line %1 [elapsed: 1.5 ms]").arg(i), false);
        const double write_ms = timer.nsecsElapsed() / 1e6 / runs;
        QApplication::processEvents();
        timer.restart();
        for (int i = 0; i < runs; ++i) {
            log.write(levels[i % 4], QStringLiteral("Measured line %1 [elapsed: 1.5 ms]").arg(i), false);
            QApplication::processEvents();
        }
        const double painted_ms = timer.nsecsElapsed() / 1e6 / runs;
        lines += 2 * runs;
        std::printf("%8d %12.3f %16.3f\n", target, write_ms, painted_ms);
        std::fflush(stdout);
    }
    return 0;
}
