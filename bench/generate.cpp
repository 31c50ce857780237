// Generation figures: time and peak memory of generate() for long and short
// periods with the progress shown on a real screen, the share of that time
// spent in progress repaints, and the throughput of the frames handed to a
// pulling output.

#include "core/logpanel.h"
#include "bench/benchapp.h"
#include "core/settings.h"
#include "generator/audiogenerator.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"
#include "tests/readerowner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>

#include <cstdio>

namespace {

// Peak resident memory of the process in kB, since the last reset_peak().
long peak_kb()
{
    // Reads VmHWM from the kernel's status file; the number is followed by its unit, so only the
    // first word after the colon is parsed. Returns -1 when the file cannot be opened or has no
    // such line.
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// As peak_kb, but for VmRSS, the resident size now.
long current_kb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void reset_peak()
{
    // Writes to the kernel's clear_refs to restart the peak; when the file cannot be opened
    // nothing happens, and peak_kb then gives an older peak that may be higher.
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Both generators run at the same frequency, a sine on fg1 and a triangle on fg2, in two-channel
// little-endian signed output.
void set_output(Settings& s, int bits, int rate, double frequency)
{
    s.out_bits = bits;
    s.out_sign = QAudioFormat::SignedInt;
    s.out_endian = QAudioFormat::LittleEndian;
    s.out_rate = rate;
    s.out_channels = 2;
    s.out_mode = OUT_MODE_DEVICE;
    s.fg1.wave = WAVE_SIN;
    s.fg1.frequency = frequency;
    s.fg2.wave = WAVE_TRIANGLE;
    s.fg2.frequency = frequency;
}

// Best of a few runs, in ms.
double time_generate(AudioGenerator& gen, int runs)
{
    // The fastest run is kept, so a single slow run does not raise the figure.
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        gen.generate();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

struct Case {
    double frequency;
    int rate;
};

// One period is 192000 frames at 1 Hz and 192 kHz, 5644800 at 1 Hz and 5644800 Hz, and about 109
// at 440 Hz and 48 kHz.
const Case cases[] = {{1, 192000}, {1, 5644800}, {440, 48000}};

// One generate() row: timed with the progress on screen and without it.
void generate_row(Settings& settings, AudioGenerator& gen, DisplayPanel& display, const Case& c)
{
    set_output(settings, 16, c.rate, c.frequency);
    gen.reset();
    gen.generate();  // first allocation out of the way
    // Rates above 1 MHz get 3 timed runs instead of 10.
    const int runs = c.rate > 1000000 ? 3 : 10;

    gen.setup_display(&display);
    // The peak is taken relative to the resident size before the timed runs, so it shows only what
    // generation added on top.
    const long before = current_kb();
    reset_peak();
    const double shown = time_generate(gen, runs);
    const long peak = peak_kb() - before;

    gen.setup_display(nullptr);
    const double bare = time_generate(gen, runs);
    // The display is attached again for the next row.
    gen.setup_display(&display);

    std::printf("  %6g Hz at %7d Hz: %8d values  %8.2f ms  peak +%ld kB  repaints %4.1f %% of the time\n", c.frequency,
                c.rate, gen.pcm1.size(), shown, peak, shown > 0 ? std::max(0.0, (shown - bare) / shown * 100.0) : 0.0);
}

void progress_row(DisplayPanel& display)
{
    const int calls = 100;
    QElapsedTimer t;
    t.start();
    // i % 34 grows the bar from 0 to 33 '#' and starts again, so consecutive calls set different
    // texts.
    for (int i = 0; i < calls; ++i)
        display.set_error(ERR_WARNING, QString("GENERATING FG1 SAMPLES, PLEASE WAIT\n\n%1").arg(QString(i % 34, '#')),
                          true);
    std::printf("  one progress repaint (set_error with events processed): %.3f ms on the \"%s\" platform\n",
                t.nsecsElapsed() / 1e6 / calls, qPrintable(QGuiApplication::platformName()));
}

// One readData() row: 512 MB of samples pulled in 4096-frame blocks.
void pull_row(Settings& settings, AudioGenerator& gen, int bits)
{
    set_output(settings, bits, 48000, 440);
    gen.reset();
    gen.setup_display(nullptr);
    gen.generate();
    gen.start(nullptr, nullptr);
    // 16 bits give 4 bytes per stereo frame, so a 4096-frame block is 16384 bytes.
    const int frame = bits / 8 * 2;
    QByteArray block(4096 * frame, 0);
    // 512 × 2^20 = 536870912 bytes; done sums what each read returns.
    const qint64 total = qint64(512) << 20;
    QElapsedTimer t;
    t.start();
    qint64 done = 0;
    while (done < total)
        done += gen.read(block.data(), block.size());
    const double s = t.nsecsElapsed() / 1e9;
    gen.stop();
    // MB here is 2^20 bytes, both for the rate and for the total.
    std::printf("  %d-bit stereo: %8.1f MB/s (%lld MB in %.3f s)\n", bits, done / 1048576.0 / s, done >> 20, s);
}

}  // namespace

int main(int argc, char** argv)
{
    BenchApp bench(argc, argv);
    LogPanel& log = bench.log;
    Settings& settings = bench.settings;
    ReaderOwner owner;
    // The reader is built with a pointer to gen, so gen comes first; display, reader and gen all
    // use the same settings and log.
    AudioGenerator gen(&settings, &log, &owner);
    AudioReader reader(&settings, &log, &gen, &owner);
    DisplayPanel display(&settings, &log, &reader, nullptr);
    display.resize(1024, 640);
    display.show();
    display.reset();
    bench.app.processEvents();

    std::printf("generate() of both generators (sine and triangle), 16-bit stereo, progress on screen:\n");
    for (const Case& c : cases)
        generate_row(settings, gen, display, c);
    progress_row(display);
    std::printf("readData() of 4096-frame blocks, 440 Hz sine and triangle, 48 kHz stereo:\n");
    for (int bits : {16, 24})
        pull_row(settings, gen, bits);
    return 0;
}
