// The program's shell with the sound server up: building the main window, one
// reset of everything with a live input and with a long log, the time from
// the input's switch-on to its first stored block, and a Save of two long
// stored sweeps. Prints figures only.

#include "app/mainwindow.h"
#include "app/quitsignals.h"
#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/settings.h"
#include "scope/audioinpanel.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// Uses nanoseconds rather than whole milliseconds so short times keep their fraction: 1234567 ns
// gives 1.234567 ms.
double ms_since(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// Mean cost of one reset in microseconds: 200 rounds taking 40 ms give 40e6 ns / 1e3 / 200 = 200
// us.
double us_per_reset(MainWindow& w, int rounds)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        w.reset();
    return t.nsecsElapsed() / 1e3 / rounds;
}

}  // namespace

int main(int argc, char** argv)
{
    // With no platform chosen and no X display, the offscreen platform lets the windows be built
    // and shown without a screen; a platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int code = 0;
    {
        QApplication app(argc, argv);
        // Removes the file app_data gives for "cfg" before any window exists, so no file left by
        // an earlier run is there when the first MainWindow is built.
        QFile::remove(app_data(QStringLiteral("cfg")));

        QElapsedTimer t;
        t.start();
        // The first build is timed apart from the next five, so its one-off cost does not blur the
        // steady cost of a build.
        auto* first = new MainWindow(nullptr);
        const double first_ms = ms_since(t);
        delete first;
        const int builds = 5;
        t.restart();
        for (int i = 0; i < builds; ++i)
            delete new MainWindow(nullptr);
        const double build_ms = ms_since(t) / builds;
        std::printf("MainWindow construction: first %.1f ms, then %.1f ms each (incl. destruction)\n", first_ms,
                    build_ms);

        // This window lives to the end of the block; it is shown and events are processed once so
        // it is laid out before the input is switched on.
        MainWindow w(nullptr);
        w.resize(1200, 800);
        w.show();
        QCoreApplication::processEvents();

        t.restart();
        // start_ms covers only the click's own work; the loop then waits, at most 5 s, until the
        // first values appear in pcm1.
        w.pnl_audioin->btn_power->click();
        const double start_ms = ms_since(t);
        while (w.ar->pcm1.isEmpty() && ms_since(t) < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        std::printf("input switch-on: start() %.1f ms, first stored block after %.1f ms\n", start_ms, ms_since(t));

        std::printf("reset(), live input: %.0f us\n", us_per_reset(w, 200));
        // Adding 10000 lines lets the second figure show how much a long log adds to the cost of
        // reset().
        for (int i = 0; i < 10000; ++i)
            w.pnl_log->write(ERR_INFO, QStringLiteral("Line %1 of a long log.").arg(i), false);
        std::printf("reset(), live input, 10000-line log: %.0f us\n", us_per_reset(w, 200));

        // The second click switches the input off, so no live block changes pcm1 and pcm2 while
        // they are filled by hand.
        w.pnl_audioin->btn_power->click();
        const int n = 192000;
        w.ar->pcm1.clear();
        w.ar->pcm2.clear();
        for (int i = 0; i < n; ++i) {
            w.ar->pcm1.append(std::round(20000 * std::sin(i * 0.01)));
            w.ar->pcm2.append(std::round(-20000 * std::sin(i * 0.01)));
        }
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("run1"));
        // data_ms covers only ar->save; the total also includes the display panel's and the
        // settings' files, the three writers of the Save action in the same order. The printed
        // size is that of the file at name alone.
        t.restart();
        w.ar->save(name);
        const double data_ms = ms_since(t);
        w.pnl_display->save(name);
        w.settings->save(name + QStringLiteral(".cfg"));
        std::printf("Save of 2 x %d values: %.1f ms (stored data %.1f ms, %.1f MB)\n", n, ms_since(t), data_ms,
                    QFileInfo(name).size() / 1e6);
    }
    // The window and the application are destroyed at the end of the block above, before
    // end_process is reached.
    end_process(code);
}
