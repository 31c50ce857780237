// Soak: the program's main window runs for a long time with the loopback
// generator feeding the capture, and prints what a long session costs:
// screen refreshes per second, resident memory and its growth after the first
// minute, the capture's elapsed time against the wall clock, the CPU share and
// every warning or critical line of the log. Each phase runs in a process of
// its own, so that its memory is its own; the spectrum phases are then
// compared with the time-trace phases of the same sweep.
//
//   bench_soak [seconds per phase]      (default 600; scripts/soak runs it)
//
// Phases 1-4: 48 kHz stereo at the default feeding (the input pushing its
// blocks), V/T and F/A with a 100 ms and a 10 s sweep.
// Phase 5: 192 kHz stereo, F/A with a 10 s sweep, the capture reading every 1 ms.

#include "app/mainwindow.h"
#include "core/conversions.h"
#include "core/enums.h"
#include "core/logpanel.h"
#include "core/settings.h"
#include "generator/generatorpanel.h"
#include "scope/audioinpanel.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"
#include "tests/paintcounter.h"

#include <QPushButton>
#include <QApplication>
#include <QProcess>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Phase {
    const char* name;
    int rate;
    int axes;  // AxesMode
    int sweep_ms;
    int push;  // IN-push
};

const Phase phases[] = {
    {"48 kHz stereo, V/T, 100 ms sweep, input pushing", 48000, AXES_V_T, 100, -1},
    {"48 kHz stereo, F/A, 100 ms sweep, input pushing", 48000, AXES_F_A, 100, -1},
    {"48 kHz stereo, V/T, 10 s sweep, input pushing", 48000, AXES_V_T, 10000, -1},
    {"48 kHz stereo, F/A, 10 s sweep, input pushing", 48000, AXES_F_A, 10000, -1},
    {"192 kHz stereo, F/A, 10 s sweep, read every 1 ms", 192000, AXES_F_A, 10000, 1},
};
const int phase_count = int(sizeof(phases) / sizeof(phases[0]));

// What one phase's process reports back on its last line.
struct Figures {
    double refreshes = 0;  // paints of the screen per second
    double cpu = 0;        // % of one core
    double rss = 0;        // MB resident at the end
    double sweeps = 0;     // MB of the stored sweeps' values
};

double resident_mb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

double cpu_s()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Lets the program run, idle between its own events, for ms milliseconds.
void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The settings file the window loads: loopback sine on FG1 into the input.
void write_settings(const Phase& p)
{
    QFile f(app_data(QStringLiteral("cfg")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(QStringLiteral("Karvelith 1.0 - SETTINGS\n\n"
                           "IN-bits:16\nIN-type:1\nIN-endian:1\nIN-rate:%1\nIN-channels:2\nIN-push:%2\n\n"
                           "OUT-dev:(LOOPBACK)\n\n"
                           "SET-mode-axes:%3\nSET-mode-channel:%4\nSET-trigger-edge-type:0\nSET-trigger-holdoff:0\n\n"
                           "CTR-timebase-dt:%5\nCTR-timebase-ratio:1\n\n"
                           "FG1-wave:32\nFG1-frequency:1000\nFG1-peak:50\nFG2-wave:0\n")
                .arg(p.rate)
                .arg(p.push)
                .arg(p.axes)
                .arg(p.axes == AXES_F_A ? CH1 : CH_SPLIT)
                .arg(p.sweep_ms)
                .toUtf8());
}

void run(const Phase& p, int seconds)
{
    write_settings(p);
    MainWindow w(nullptr);
    w.show();
    wait_ms(200);
    w.pnl_log->txt_log->clear();

    // Loopback first (no input yet: this only arms it), then the input.
    w.pnl_generator->btn_power->setChecked(true);
    w.pnl_audioin->btn_power->setChecked(true);
    wait_ms(1000);

    // A spectrum shows once the sweep holds a whole transform's values
    // (over 5 s for a 10 s sweep): the count starts with the first paint
    // after that, so that it says how often a running screen refreshes.
    PaintCounter counter;
    w.pnl_display->installEventFilter(&counter);
    for (int waited = 0; waited < 30000 && w.ar->pcm1.size() < w.ar->fft_len; waited += 50)
        wait_ms(50);
    wait_ms(100);
    counter.paints = 0;
    QElapsedTimer wall;
    wall.start();
    const double elapsed0 = w.ar->elapsed_ms;
    const double cpu0 = cpu_s();
    double rss_minute = 0;
    const int minute = qMin(60, seconds / 2);
    while (wall.elapsed() < qint64(seconds) * 1000) {
        wait_ms(1000);
        if (rss_minute == 0 && wall.elapsed() >= minute * 1000)
            rss_minute = resident_mb();
    }
    const double wall_ms = double(wall.elapsed());
    const double capture_ms = w.ar->elapsed_ms - elapsed0;
    const double cpu = cpu_s() - cpu0;
    const double rss_end = resident_mb();
    const double refreshes = counter.paints / (wall_ms / 1000.0);
    const double sweeps = double(w.ar->pcm1.size() + w.ar->pcm2.size()) * sizeof(double) / 1e6;

    std::printf("%s, %d s:\n", p.name, seconds);
    std::printf("  screen refreshes: %.1f per second\n", refreshes);
    std::printf("  resident memory: %.1f MB after %d s, %.1f MB at the end: growth %.2f MB\n", rss_minute, minute,
                rss_end, rss_end - rss_minute);
    std::printf("  capture elapsed %.0f ms against %.0f ms of wall clock: %+.3f %%\n", capture_ms, wall_ms,
                100.0 * (capture_ms - wall_ms) / wall_ms);
    std::printf("  CPU: %.1f %% of one core\n", 100.0 * cpu / (wall_ms / 1000.0));
    int flagged = 0;
    for (const QString& line : w.pnl_log->txt_log->toPlainText().split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("W ")) || line.startsWith(QLatin1String("C "))) {
            std::printf("  log: %s\n", qPrintable(line));
            ++flagged;
        }
    }
    std::printf("  warning or critical log lines: %d\n", flagged);
    std::printf("figures %.3f %.3f %.3f %.3f\n", refreshes, 100.0 * cpu / (wall_ms / 1000.0), rss_end, sweeps);
    std::fflush(stdout);
    w.close();
}

// Runs one phase in a child process, passes its report on and reads its
// figures from the last line.
Figures run_child(const QString& self, int phase, int seconds)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QString::number(seconds), QString::number(phase)});
    child.waitForFinished(-1);
    Figures f;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("figures ")) {
            const QList<QByteArray> v = line.split(' ');
            if (v.size() == 5)
                f = Figures{v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toDouble()};
        } else if (!line.isEmpty()) {
            std::printf("%s\n", line.constData());
        }
    }
    std::fflush(stdout);
    return f;
}

void print_ratio(const char* sweep, const Figures& vt, const Figures& fa)
{
    const double vt_extra = vt.rss - vt.sweeps;
    const double fa_extra = fa.rss - fa.sweeps;
    std::printf("F/A against V/T, %s sweep: CPU %.1f %% / %.1f %% = %.2f; memory beyond the sweeps' values "
                "%.1f MB / %.1f MB = %.2f; refreshes %.1f / %.1f per second\n",
                sweep, fa.cpu, vt.cpu, vt.cpu > 0 ? fa.cpu / vt.cpu : 0.0, fa_extra, vt_extra,
                vt_extra > 0 ? fa_extra / vt_extra : 0.0, fa.refreshes, vt.refreshes);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(10, atoi(argv[1])) : 600;
    if (argc > 2) {
        const int phase = atoi(argv[2]);
        if (phase >= 0 && phase < phase_count)
            run(phases[phase], seconds);
        // Past Qt's PulseAudio teardown, which can abort on a late server packet.
        std::fflush(stdout);
        _exit(0);
    }
    Figures f[phase_count];
    for (int i = 0; i < phase_count; ++i)
        f[i] = run_child(QCoreApplication::applicationFilePath(), i, seconds);
    print_ratio("100 ms", f[0], f[1]);
    print_ratio("10 s", f[2], f[3]);
    std::fflush(stdout);
    return 0;
}
