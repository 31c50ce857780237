// Paint time of the oscilloscope screen at 1920 x 1080 for long sweeps, with
// the traces handed to the painter in batches and one call per value.
// Prints milliseconds per paint (processor time of the painting thread, so
// that other load on the machine counts less; wall time beside it) and the
// ratio; asserts nothing. "bench_paint batched" leaves out the slow
// one-call-per-value paints.

#include "core/logpanel.h"
#include "bench/benchapp.h"
#include "core/settings.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"
#include "tests/formatpreset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

double thread_ms()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Cost {
    double cpu_ms;
    double wall_ms;
};

// Milliseconds per paint: repeated until about half a second has passed
// (at least twice, once for the slowest cases).
Cost ms_per_paint(DisplayPanel* display, QImage* image, bool batched)
{
    display->draw_batched = batched;
    display->render(image, QPoint(), QRegion(), QWidget::DrawWindowBackground);  // warm-up
    QElapsedTimer timer;
    timer.start();
    const double cpu = thread_ms();
    int runs = 0;
    do {
        display->render(image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        ++runs;
    } while (timer.nsecsElapsed() < 500000000LL && (runs < 2 || timer.nsecsElapsed() < 100000000LL));
    return Cost{(thread_ms() - cpu) / runs, timer.nsecsElapsed() / 1e6 / runs};
}

}  // namespace

int main(int argc, char** argv)
{
    const bool per_call = !(argc > 1 && std::strcmp(argv[1], "batched") == 0);
    BenchApp bench(argc, argv);
    LogPanel& log = bench.log;
    Settings& settings = bench.settings;
    settings.font.setPixelSize(12);
    karvelith_test::set_in_format(settings, 16, QAudioFormat::SignedInt, 48000, 1);
    settings.timebase_ratio = 1;
    settings.mode_axes = AXES_V_T;
    settings.mode_channel = CH1;
    settings.trigger_edge_type = EDGE_OFF;
    settings.in_power = 0;
    settings.wav_mode = WAV_MODE_OFF;

    AudioReader reader(&settings, &log, nullptr, nullptr);
    DisplayPanel display(&settings, &log, &reader, nullptr);
    display.resize(1920, 1080);
    display.show();
    QApplication::processEvents();
    QImage image(1920, 1080, QImage::Format_RGB32);

    std::printf("screen 1920x1080, one channel V/T, 16-bit sine with noise\n");
    // What every paint costs whatever the sweep: background, graticule,
    // frame and texts.
    reader.pcm1.clear();
    display.reset();
    const Cost empty = ms_per_paint(&display, &image, true);
    std::printf("empty sweep: %.3f ms per paint (wall %.3f ms)\n", empty.cpu_ms, empty.wall_ms);
    std::printf("%9s %6s %5s %12s %12s %12s %7s\n", "values", "stroke", "width", "batched ms", "(wall ms)",
                "per-call ms", "ratio");
    const int sizes[] = {4800, 48000, 480000, 1920000};
    for (int n : sizes) {
        settings.timebase_dt = n / 48;  // ms at 48 kHz
        reader.reset();
        reader.pcm1.clear();
        for (int i = 0; i < n; ++i) {
            // Five periods over the sweep plus a little noise, as a real
            // capture gives.
            const double noise = double((i * 7919LL) % 1001 - 500) * 2.0;
            reader.pcm1.append(20000 * std::sin(i * 2 * M_PI * 5 / n) + noise);
        }
        for (int stroke : {1, 0}) {
            for (int width : {1, 3}) {
                settings.samples_stroke = stroke;
                settings.samples_ch1.setWidth(width);
                display.reset();
                const Cost batched = ms_per_paint(&display, &image, true);
                if (per_call) {
                    const Cost single = ms_per_paint(&display, &image, false);
                    std::printf("%9d %6s %5d %12.3f %12.3f %12.3f %7.2f\n", reader.sweep_frames,
                                stroke ? "lines" : "points", width, batched.cpu_ms, batched.wall_ms, single.cpu_ms,
                                single.cpu_ms / batched.cpu_ms);
                } else {
                    std::printf("%9d %6s %5d %12.3f %12.3f\n", reader.sweep_frames, stroke ? "lines" : "points",
                                width, batched.cpu_ms, batched.wall_ms);
                }
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
