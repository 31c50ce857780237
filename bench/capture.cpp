// Capture engine throughput: writeData fed with blocks of typical sizes in
// every trigger path, for three input formats and a short and a long sweep;
// the PCM decoder against a plain copy of the same bytes; the spectrum step
// read against a bare transform of the same length; F/A blocks against V/T
// blocks; the cost of a reset in F/A; the mirrored sweep storage against a
// plain block; the memory of long sweeps. Prints
// figures only.

#include "core/logpanel.h"
#include "core/pcm.h"
#include "bench/benchapp.h"
#include "core/settings.h"
#include "scope/audioreader.h"
#include "tests/readerowner.h"

#include <QApplication>
#include <QElapsedTimer>

#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>

namespace {

// An input format: rate in Hz, bits per sample, and the QAudioFormat sample type kept as an int.
struct Format {
    const char* name;
    int rate;
    int bits;
    int type;
};

// A display and trigger setup that configure() copies into the settings: axes, channel view, edge
// type, hold-off, horizontal shift and the UART receiver's channel mask.
struct Mode {
    const char* name;
    AxesMode axes;
    DisplayChannel channel;
    EdgeType edge;
    double holdoff;
    int shift;
    int uart_rx;  // channels the UART receiver listens to
};

// Samples of 2, 3 and 4 bytes; later parts pick entries by index, formats[0] in fa_part and
// formats[1] and formats[2] in reset_part and ring_part.
const Format formats[] = {
    {"48 kHz 16-bit stereo", 48000, 16, QAudioFormat::SignedInt},
    {"192 kHz 24-bit stereo", 192000, 24, QAudioFormat::SignedInt},
    {"192 kHz 32-bit float stereo", 192000, 32, QAudioFormat::Float},
};

// Order matters: modes[0] (roll) and modes[4] (F/A) are picked by index in the spectrum, fa,
// reset, ring and memory parts.
const Mode modes[] = {
    {"roll", AXES_V_T, CH_SPLIT, EDGE_OFF, 0, 0, 0},
    {"hold-off 20 ms", AXES_V_T, CH_SPLIT, EDGE_OFF, 20, 0, 0},
    {"REPEAT", AXES_V_T, CH_SPLIT, EDGE_REPEAT, 0, 0, 0},
    {"CH1 + CH2, shift", AXES_V_T, CH1_PLUS_CH2, EDGE_OFF, 0, 100, 0},
    {"F/A", AXES_F_A, CH1, EDGE_OFF, 0, 0, 0},
    {"roll, UART RX 1+2", AXES_V_T, CH_SPLIT, EDGE_OFF, 0, 0, CH1 | CH2},
};

// At 48 kHz these are 10 ms, 100 ms and 1 s of audio; at 192 kHz the same frame counts last a
// quarter as long.
const int block_frames[] = {480, 4800, 48000};

// Two seconds of a stereo test signal: 997 Hz on channel 1, 1499 Hz on
// channel 2, half scale, in the input format.
QByteArray make_signal(const Format& f)
{
    const int sb = f.bits / 8;
    const int frames = 2 * f.rate;
    // Two seconds at 48 kHz and 16 bits: 96000 frames × 2 channels × 2 bytes = 384000 bytes.
    QByteArray bytes(frames * 2 * sb, 0);
    // full is the span of the sample range, and a quarter of it is half the positive peak: for 16
    // bits a = 65535 / 4 = 16383.75.
    const double full = f.bits == 16 ? 65535 : f.bits == 24 ? 16777215 : 4294967295.0;
    const double a = full / 4;
    for (int j = 0; j < frames; ++j) {
        char* frame = bytes.data() + j * 2 * sb;
        // Each frame holds channel 1 and then channel 2, sb bytes each, little-endian as
        // configure() declares.
        pcm2data(std::round(a * std::sin(2 * M_PI * 997.0 * j / f.rate)), frame, sb, QAudioFormat::SampleType(f.type),
                 QAudioFormat::LittleEndian);
        pcm2data(std::round(a * std::sin(2 * M_PI * 1499.0 * j / f.rate)), frame + sb, sb,
                 QAudioFormat::SampleType(f.type), QAudioFormat::LittleEndian);
    }
    return bytes;
}

// Writes into the one shared Settings before each reader is made, so every reader sees the format
// and mode of its own row; the trigger always watches channel 1, rising through 0, with WAV and
// output off.
void configure(Settings& s, const Format& f, const Mode& m, int dt)
{
    s.in_bits = f.bits;
    s.in_type = f.type;
    s.in_endian = QAudioFormat::LittleEndian;
    s.in_rate = f.rate;
    s.in_channels = 2;
    s.in_push = -1;
    s.timebase_dt = dt;
    s.timebase_ratio = 1;
    s.mode_axes = m.axes;
    s.mode_channel = m.channel;
    s.mode_shift_x = m.shift;
    s.trigger_holdoff = m.holdoff;
    s.trigger_edge_type = m.edge;
    s.trigger_edge_channel = 1;
    s.trigger_edge_direction = EDGE_RAISING;
    s.trigger_edge_threshold = 0;
    s.wav_mode = WAV_MODE_OFF;
    s.out_mode = OUT_MODE_OFF;
    s.uart_rx_active = m.uart_rx;
    s.in_power = 1;
}

struct Result {
    double us_per_block;
    double mb_per_s;
    double realtime;
};

// Feeds blocks cyclically from the signal: first enough to fill the sweep,
// then for at least `seconds` of wall time.
Result run(AudioReader* reader, const QByteArray& signal, int block_bytes, double audio_bytes_per_s, qint64 warm_bytes,
           double seconds)
{
    qint64 pos = 0;
    // When the next block would pass the signal's end, feeding restarts at byte 0, so every write
    // is a whole block and the tail shorter than a block is never sent.
    auto next = [&]() {
        if (pos + block_bytes > signal.size())
            pos = 0;
        reader->write(signal.constData() + pos, block_bytes);
        pos += block_bytes;
    };
    // Warm-up writes are not timed, so measurement starts with the sweep storage already filled.
    for (qint64 fed = 0; fed < warm_bytes; fed += block_bytes)
        next();
    QElapsedTimer timer;
    timer.start();
    qint64 blocks = 0;
    do {
        // Blocks go in groups of eight, so the timer is read once per eight writes.
        for (int i = 0; i < 8; ++i)
            next();
        blocks += 8;
    } while (timer.nsecsElapsed() < qint64(seconds * 1e9));
    const double s = timer.nsecsElapsed() / 1e9;
    const double bytes = double(blocks) * block_bytes;
    // Example: 4800-frame 16-bit stereo blocks are 19200 bytes and 48 kHz audio arrives at 192000
    // B/s; 1000 blocks in 0.1 s give 100 us per block, 192 MB/s and 19.2e6 / 192000 / 0.1 = 1000 ×
    // realtime.
    return {s / blocks * 1e6, bytes / s / 1e6, bytes / audio_bytes_per_s / s};
}

template <typename F>
double ns_per_call(F f, double seconds = 0.2)
{
    QElapsedTimer timer;
    timer.start();
    qint64 calls = 0;
    do {
        for (int i = 0; i < 16; ++i)
            f();
        calls += 16;
    } while (timer.nsecsElapsed() < qint64(seconds * 1e9));
    return double(timer.nsecsElapsed()) / calls;
}

// Each timed call stores one result here; being volatile, the store cannot be dropped, so the work
// that produced it is kept too.
volatile double sink;

// What every part of the benchmark works with.
struct Bench {
    Settings& settings;
    LogPanel& log;
    QObject& host;
    // Empty keeps every row.
    QString rows;  // keeps only the writeData rows whose format or mode contains it
};

// A reader of the settings configured for f, m and dt, started without a
// device: the benchmark writes its blocks itself.
AudioReader* started_reader(Bench& b, const Format& f, const Mode& m, int dt)
{
    configure(b.settings, f, m, dt);
    AudioReader* reader = new AudioReader(&b.settings, &b.log, nullptr, &b.host);
    reader->start(nullptr, nullptr, nullptr);
    return reader;
}

void stop_reader(AudioReader* reader)
{
    // Stops the reader before deleting it; each started_reader is matched by one stop_reader,
    // since every reader uses the same shared settings.
    reader->stop();
    delete reader;
}

// One writeData row: blocks of `frames` in format f and mode m, for a 100 ms
// and a 10 s sweep.
void write_row(Bench& b, const Format& f, const Mode& m, const QByteArray& signal, int frames)
{
    // Stereo, so 24-bit samples give 2 × 24 / 8 = 6 bytes per frame.
    const int frame_bytes = 2 * f.bits / 8;
    const double audio_bytes_per_s = double(f.rate) * frame_bytes;
    Result r[2];
    const int dts[2] = {100, 10000};
    for (int k = 0; k < 2; ++k) {
        AudioReader* reader = started_reader(b, f, m, dts[k]);
        // Past a full sweep; in F/A only up to the first transform, which
        // then runs for every block.
        const bool spectrum = m.axes == AXES_F_A;
        // In V/T, 1.3 sweeps plus one block: a 100 ms sweep at 48 kHz 16-bit is 192000 × 0.1 × 1.3
        // = 24960 bytes, plus 4 × frames.
        const qint64 warm = spectrum ? reader->fft_len * frame_bytes
                                     : qint64(audio_bytes_per_s * dts[k] / 1000.0 * 1.3) + frames * frame_bytes;
        // F/A with the 10 s sweep is measured for 0.5 s; every other case gets 0.15 s.
        const bool slow = spectrum && dts[k] > 1000;
        r[k] = run(reader, signal, frames * frame_bytes, audio_bytes_per_s, warm, slow ? 0.5 : 0.15);
        stop_reader(reader);
    }
    // The last column divides the 10 s per-block time by the 100 ms one; 1.00 means the sweep
    // length does not change what a block costs.
    std::printf("%-28s %-17s %7d | %9.1f %10.0f %9.2f | %9.1f %10.0f %9.2f | %6.2f\n", f.name, m.name, frames,
                r[0].mb_per_s, r[0].realtime, r[0].us_per_block, r[1].mb_per_s, r[1].realtime, r[1].us_per_block,
                r[1].us_per_block / r[0].us_per_block);
    std::fflush(stdout);
}

void write_part(Bench& b)
{
    std::printf("writeData, stereo blocks; per-block cost for a 100 ms and a 10 s sweep\n");
    std::printf("%-28s %-17s %7s | %9s %10s %9s | %9s %10s %9s | %6s\n", "format", "mode", "block", "MB/s",
                "x realtime", "us/block", "MB/s", "x realtime", "us/block", "10s/100ms");
    for (const Format& f : formats) {
        const QByteArray signal = make_signal(f);
        for (const Mode& m : modes) {
            // With a filter set, a row runs when the format name or the mode name contains it
            // (case-sensitive).
            if (!b.rows.isEmpty() && !QString(f.name).contains(b.rows) && !QString(m.name).contains(b.rows))
                continue;
            for (int frames : block_frames)
                write_row(b, f, m, signal, frames);
        }
    }
}

void decode_part(Bench&)
{
    std::printf("\ndata2pcm of channel 1 of a 4800-frame stereo block against memcpy of the block\n");
    std::printf("%-28s %12s %12s %8s\n", "format", "data2pcm ns", "memcpy ns", "ratio");
    for (const Format& f : formats) {
        const QByteArray signal = make_signal(f);
        const int sb = f.bits / 8;
        const int frames = 4800;
        std::vector<double> out(frames);
        std::vector<char> copy(size_t(frames) * 2 * sb);
        // With a stride of two samples, data2pcm decodes only channel 1 of the 4800 frames into
        // out, while memcpy copies both channels of the same block.
        const double d = ns_per_call([&]() {
            data2pcm(signal.constData(), sb, 2 * sb, QAudioFormat::SampleType(f.type), QAudioFormat::LittleEndian,
                     out.data(), frames);
            sink = out[frames / 2];
        });
        const double c = ns_per_call([&]() {
            std::memcpy(copy.data(), signal.constData(), copy.size());
            sink = copy[copy.size() / 2];
        });
        std::printf("%-28s %12.0f %12.0f %8.2f\n", f.name, d, c, d / c);
    }
}

// Writes a full sweep of the signal to a reader in F/A, in blocks of a tenth
// of a second.
void fill_sweep(AudioReader* reader, const Format& f, const QByteArray& signal, int dt)
{
    const int frame_bytes = 2 * f.bits / 8;
    // One sweep plus 16 frames, written from the signal's start in tenth-second blocks: 100 ms at
    // 48 kHz is 4816 frames, sent as 4800 and then 16.
    const qint64 warm = qint64(f.rate) * dt / 1000 + 16;
    for (qint64 j = 0; j < warm; j += f.rate / 10)
        reader->write(signal.constData(), std::min<qint64>(f.rate / 10, warm - j) * frame_bytes);
}

// A bare transform of n values, in ns per call.
double bare_fft_ns(int n, double seconds)
{
    double* in = static_cast<double*>(fftw_malloc(sizeof(double) * size_t(n)));
    fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
    // FFTW_ESTIMATE plans without trial runs, and planning happens before timing; a real transform
    // of n values fills n / 2 + 1 complex bins.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i)
        in[i] = std::sin(i * 0.01);
    const double bare = ns_per_call(
        [&]() {
            fftw_execute_dft_r2c(plan, in, out);
            sink = out[1][0];
        },
        seconds);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return bare;
}

void spectrum_row(Bench& b, const Format& f, const QByteArray& signal, int dt)
{
    AudioReader* reader = started_reader(b, f, modes[4], dt);
    const int frame_bytes = 2 * f.bits / 8;
    fill_sweep(reader, f, signal, dt);
    const int n = int(reader->fft_len);
    int pos = 0;
    const double seconds = dt > 1000 ? 1.0 : 0.3;
    const double step = ns_per_call(
        [&]() {
            // Each call writes a single frame and then reads the spectrum, so the figure is the
            // cost of a read after one new frame; pos advances a frame at a time and wraps by the
            // modulo before the signal's last frame.
            reader->write(signal.constData() + pos, frame_bytes);
            sink = reader->spectrum().at(1);
            pos = (pos + frame_bytes) % (signal.size() - frame_bytes);
        },
        seconds);
    stop_reader(reader);
    const double bare = bare_fft_ns(n, seconds);
    // spectra/s is 1e9 / step: a 2 ms step gives 500.
    std::printf("%-28s %6dms %10d %12.1f %12.1f %8.2f %10.0f\n", f.name, dt, n, step / 1000, bare / 1000, step / bare,
                1e9 / step);
    std::fflush(stdout);
}

void spectrum_part(Bench& b)
{
    std::printf("\nspectrum read (one frame written in F/A, then the screen's read of the spectrum) against a bare\n"
                "fftw_execute_dft_r2c; spectra/s: what a screen repainting without pause would get\n");
    std::printf("%-28s %8s %10s %12s %12s %8s %10s\n", "format", "sweep", "fft_len", "read us", "bare us", "ratio",
                "spectra/s");
    for (const Format& f : formats) {
        const QByteArray signal = make_signal(f);
        for (int dt : {100, 1000, 10000})
            spectrum_row(b, f, signal, dt);
    }
}

void fa_row(Bench& b, const Format& f, const QByteArray& signal, int dt)
{
    const int frame_bytes = 2 * f.bits / 8;
    const double audio_bytes_per_s = double(f.rate) * frame_bytes;
    double us[2];
    const Mode* pair[2] = {&modes[4], &modes[0]};
    for (int k = 0; k < 2; ++k) {
        // A copy, so the shared modes table keeps its channel; both F/A and roll are forced to
        // CH1, so the two runs differ only in their axes.
        Mode m = *pair[k];
        m.channel = CH1;
        AudioReader* reader = started_reader(b, f, m, dt);
        const qint64 warm = qint64(audio_bytes_per_s * dt / 1000.0 * 1.3) + 480 * frame_bytes;
        us[k] = run(reader, signal, 480 * frame_bytes, audio_bytes_per_s, warm, 0.3).us_per_block;
        stop_reader(reader);
    }
    std::printf("%-28s %6dms %12.2f %12.2f %8.2f\n", f.name, dt, us[0], us[1], us[0] / us[1]);
    std::fflush(stdout);
}

void fa_part(Bench& b)
{
    std::printf("\nwriteData of 480-frame blocks in F/A (CH1) against the same blocks in V/T, measured in turn\n");
    std::printf("%-28s %8s %12s %12s %8s\n", "format", "sweep", "F/A us", "V/T us", "F/A/V-T");
    // The 48 kHz 16-bit format and a 192 kHz 16-bit one that formats does not list.
    const Format fa_formats[] = {formats[0], {"192 kHz 16-bit stereo", 192000, 16, QAudioFormat::SignedInt}};
    for (const Format& f : fa_formats) {
        const QByteArray signal = make_signal(f);
        for (int dt : {100, 1000, 10000})
            fa_row(b, f, signal, dt);
    }
}

void reset_part(Bench& b)
{
    std::printf("\nreset() with live input in F/A at an unchanged transform length, a full sweep stored\n");
    std::printf("%-28s %8s %10s %12s\n", "format", "sweep", "fft_len", "reset us");
    const Format& f = formats[1];
    const QByteArray signal = make_signal(f);
    for (int dt : {25, 100, 1000, 6000}) {
        AudioReader* reader = started_reader(b, f, modes[4], dt);
        fill_sweep(reader, f, signal, dt);
        // The spectrum is read once before resets are timed, so one has been computed in the
        // stored sweep.
        sink = reader->spectrum().at(1);
        int step = 0;
        const double ns = ns_per_call(
            [&]() {
                // The threshold alternates between 10 (odd steps) and 0 (even steps), so every
                // reset sees changed settings.
                b.settings.trigger_edge_threshold = (++step % 2) * 10;  // as a dragged trigger handle
                reader->reset();
            },
            0.3);
        // fft_len is cast to long long to match %lld.
        std::printf("%-28s %6dms %10lld %12.2f\n", f.name, dt, (long long)reader->fft_len, ns / 1000);
        std::fflush(stdout);
        stop_reader(reader);
    }
}

// One row of the storage comparison: roll with 4800-frame blocks.
void ring_row(Bench& b, const Format& f, const QByteArray& signal, int dt, bool plain)
{
    const int frames = 4800;
    const int frame_bytes = 2 * f.bits / 8;
    const double audio_bytes_per_s = double(f.rate) * frame_bytes;
    // Only the soft limit is lowered to 0 and the hard limit stays, so the saved limit can be
    // restored after the reader has been stopped.
    rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    if (plain) {
        rlimit none = files;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &none);
    }
    AudioReader* reader = started_reader(b, f, modes[0], dt);
    const qint64 warm = qint64(audio_bytes_per_s * dt / 1000.0 * 1.3) + frames * frame_bytes;
    const Result r = run(reader, signal, frames * frame_bytes, audio_bytes_per_s, warm, 0.5);
    // Stored values over capacity, read before stop_reader deletes the reader.
    const double ratio = double(reader->pcm1.size()) / double(reader->pcm1.capacity_values());
    stop_reader(reader);
    setrlimit(RLIMIT_NOFILE, &files);
    // % of a core is 100 / realtime: a factor of 400 × realtime is 0.25 %.
    std::printf("%-28s %6dms %-9s %10.2f %10.3f %12.3f\n", f.name, dt, plain ? "plain" : "mirrored", r.us_per_block,
                100.0 / r.realtime, ratio);
    std::fflush(stdout);
}

// The mirrored sweep storage against the plain block it falls back to when
// no file descriptor is free.
void ring_part(Bench& b)
{
    std::printf("\nstored sweeps in the mirrored mapping against the plain block it falls back to (no free file\n"
                "descriptor), 192 kHz stereo, roll, 4800-frame blocks; %% of a core = time per block / block length\n");
    std::printf("%-28s %8s %-9s %10s %10s %12s\n", "format", "sweep", "storage", "us/block", "% of core", "values/cap");
    for (const Format& f : {formats[1], formats[2]}) {
        const QByteArray signal = make_signal(f);
        for (int dt : {100, 10000}) {
            for (bool plain : {false, true})
                ring_row(b, f, signal, dt, plain);
        }
    }
}

void memory_part(Bench& b)
{
    std::printf("\nstored sweep memory, 192 kHz 16-bit stereo, per channel (pages counted once)\n");
    std::printf("%-34s %12s %12s %8s\n", "state", "values", "storage MB", "ratio");
    const Format f = {"192 kHz 16-bit stereo", 192000, 16, QAudioFormat::SignedInt};
    const QByteArray signal = make_signal(f);
    // Roll with a 10 s sweep in 16-bit stereo, 4 bytes a frame.
    AudioReader* reader = started_reader(b, f, modes[0], 10000);
    auto show = [&](const char* state) {
        const SweepBuffer& v = reader->pcm1;
        // max(1, size) keeps an empty sweep from dividing by zero.
        std::printf("%-34s %12d %12.2f %8.3f\n", state, v.size(), v.storage_bytes() / 1e6,
                    double(v.capacity_values()) / std::max(1, v.size()));
    };
    // 110 blocks of 19200 frames (0.1 s at 192 kHz) make 11 s, more than the sweep holds; i % 20
    // steps through the 2 s signal, whose 1536000 bytes are exactly 20 such blocks.
    for (int i = 0; i < 11 * 10; ++i)
        reader->write(signal.constData() + (i % 20) * 19200 * 4, 19200 * 4);
    show("10 s sweep, full");
    // The shorter sweep is set before reset(), then 20 blocks of 480 frames write 9600 frames, 50
    // ms at 192 kHz.
    b.settings.timebase_dt = 100;
    reader->reset();
    for (int i = 0; i < 20; ++i)
        reader->write(signal.constData() + i * 480 * 4, 480 * 4);
    show("shortened to 100 ms");
    stop_reader(reader);
}

struct Part {
    const char* name;
    void (*run)(Bench& b);
};

// The first argument must equal one of these names exactly; without it every part runs, in this
// order.
const Part parts[] = {{"write", write_part}, {"decode", decode_part}, {"spectrum", spectrum_part}, {"fa", fa_part},
                      {"reset", reset_part}, {"ring", ring_part},     {"memory", memory_part}};

}  // namespace

int main(int argc, char** argv)
{
    BenchApp bench(argc, argv);
    ReaderOwner host;
    // An argument picks one part by name; a second one keeps only the
    // writeData rows whose format or mode contains it.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // b holds references to bench's settings and log, so every part and every reader works on the
    // same two objects.
    Bench b{bench.settings, bench.log, host, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString()};
    for (const Part& part : parts) {
        if (only.isEmpty() || only == QLatin1String(part.name))
            part.run(b);
    }
    return 0;
}
