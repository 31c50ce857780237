// Paint time of the oscilloscope screen at 1920 x 1080 for long sweeps, with
// the traces handed to the painter in batches and one call per value.
// Prints milliseconds per paint (processor time of the painting thread, so
// that other load on the machine counts less; wall time beside it) and the
// ratio; asserts nothing. "bench_paint batched" leaves out the slow
// one-call-per-value paints. Beside the hot-cache figures (paints one after
// the other) it prints the cost at the program's own rhythm, with the caches
// cold between paints, and the spectrum: its paint against a time trace of
// the same width, and a whole F/A refresh (block, transform and paint).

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
#include <vector>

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

// Milliseconds per paint with the processor's caches emptied before each
// one, as between two refreshes of a running program: a buffer larger than
// the caches is walked between paints, outside the measured time.
Cost ms_per_cold_paint(DisplayPanel* display, QImage* image)
{
    static std::vector<char> sweep(size_t(64) << 20, 1);
    display->draw_batched = true;
    double cpu = 0;
    double wall = 0;
    const int runs = 20;
    volatile char sink = 0;
    for (int r = 0; r < runs; ++r) {
        for (size_t i = 0; i < sweep.size(); i += 64)
            sweep[i] = char(sweep[i] + 1);
        sink = sink + sweep[size_t(r) * 4096];
        QElapsedTimer timer;
        timer.start();
        const double c = thread_ms();
        display->render(image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        cpu += thread_ms() - c;
        wall += timer.nsecsElapsed() / 1e6;
    }
    return Cost{cpu / runs, wall / runs};
}

// A whole F/A refresh: one 20 ms block written (so the spectrum is due
// again), the transform on the screen's read, the paint.
Cost ms_per_spectrum_refresh(AudioReader* reader, DisplayPanel* display, QImage* image, const QByteArray& block)
{
    display->draw_batched = true;
    QElapsedTimer timer;
    timer.start();
    const double cpu = thread_ms();
    int runs = 0;
    do {
        reader->write(block.constData(), block.size());
        display->render(image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        ++runs;
    } while (timer.nsecsElapsed() < 500000000LL || runs < 2);
    return Cost{(thread_ms() - cpu) / runs, timer.nsecsElapsed() / 1e6 / runs};
}

// 16-bit mono bytes of a 1500 Hz sine with a little noise at 48 kHz.
QByteArray sine_bytes(int frames, qint64 from)
{
    QByteArray bytes(frames * 2, 0);
    for (int i = 0; i < frames; ++i) {
        const qint64 j = from + i;
        const qint16 v = qint16(12000 * std::sin(j * 2 * M_PI / 32) + double((j * 7919) % 1001 - 500));
        bytes[2 * i] = char(v & 0xff);
        bytes[2 * i + 1] = char((v >> 8) & 0xff);
    }
    return bytes;
}

// The spectrum against the time trace: F/A sweeps whose transforms have
// 4096 and 131072 bins.
void spectrum_rows(Settings& settings, AudioReader& reader, DisplayPanel& display, QImage& image)
{
    std::printf("\nspectrum, one channel, lines of width 1\n");
    std::printf("%9s %14s %14s %14s %16s\n", "bins", "F/A paint ms", "V/T paint ms", "F/A cold ms", "F/A refresh ms");
    settings.samples_stroke = 1;
    settings.samples_ch1.setWidth(1);
    settings.in_power = 1;
    for (int dt : {100, 3000}) {
        settings.timebase_dt = dt;
        settings.mode_axes = AXES_F_A;
        reader.start(nullptr, nullptr, nullptr);
        const int frames = reader.sweep_frames;
        const QByteArray sweep = sine_bytes(frames, 0);
        reader.write(sweep.constData(), sweep.size());
        const QByteArray block = sine_bytes(960, frames);
        const int bins = int(reader.fft_len);
        display.reset();
        reader.spectrum();
        const Cost fa = ms_per_paint(&display, &image, true);
        const Cost fa_cold = ms_per_cold_paint(&display, &image);
        const Cost refresh = ms_per_spectrum_refresh(&reader, &display, &image, block);
        // A time trace of as many values as the spectrum has bins.
        settings.mode_axes = AXES_V_T;
        settings.timebase_dt = bins / 48.0 >= 1 ? int(bins / 48) : 1;
        reader.stop();
        reader.pcm1.clear();
        const QByteArray values = sine_bytes(bins, 0);
        for (int i = 0; i < bins; ++i)
            reader.pcm1.append(double(qint16(quint8(values[2 * i]) | (quint8(values[2 * i + 1]) << 8))));
        display.reset();
        const Cost vt = ms_per_paint(&display, &image, true);
        std::printf("%9d %14.3f %14.3f %14.3f %16.3f\n", bins, fa.cpu_ms, vt.cpu_ms, fa_cold.cpu_ms, refresh.cpu_ms);
        std::fflush(stdout);
    }
    settings.in_power = 0;
}

void vt_row(const Settings& settings, AudioReader& reader, DisplayPanel& display, QImage& image, bool per_call)
{
    display.reset();
    const Cost batched = ms_per_paint(&display, &image, true);
    const Cost cold = ms_per_cold_paint(&display, &image);
    const char* stroke = settings.samples_stroke ? "lines" : "points";
    const int width = settings.samples_ch1.width();
    if (per_call) {
        const Cost single = ms_per_paint(&display, &image, false);
        std::printf("%9d %6s %5d %12.3f %12.3f %12.3f %12.3f %7.2f\n", reader.sweep_frames, stroke, width,
                    batched.cpu_ms, batched.wall_ms, cold.cpu_ms, single.cpu_ms, single.cpu_ms / batched.cpu_ms);
    } else {
        std::printf("%9d %6s %5d %12.3f %12.3f %12.3f\n", reader.sweep_frames, stroke, width, batched.cpu_ms,
                    batched.wall_ms, cold.cpu_ms);
    }
    std::fflush(stdout);
}

// The time-trace rows: lines and points of width 1 and 3 for each sweep
// length, batched, cold and (with per_call) one call per value.
void vt_rows(Settings& settings, AudioReader& reader, DisplayPanel& display, QImage& image, bool per_call)
{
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
                vt_row(settings, reader, display, image, per_call);
            }
        }
    }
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
    karvelith_test::set_plain_capture(settings, CH1);
    settings.in_power = 0;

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
    std::printf("%9s %6s %5s %12s %12s %12s %12s %7s\n", "values", "stroke", "width", "batched ms", "(wall ms)",
                "cold ms", "per-call ms", "ratio");
    vt_rows(settings, reader, display, image, per_call);
    spectrum_rows(settings, reader, display, image);
    return 0;
}
