// Read throughput of WavFile against a plain QFile::read of the same file,
// for the block sizes the capture engine asks for. Prints MB/s; the file is
// in the page cache after the first pass, so this measures our overhead.

#include "wav/wavfile.h"

#include "core/logpanel.h"
#include "bench/benchapp.h"
#include "core/settings.h"
#include "tests/formatpreset.h"

#include <QApplication>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const qint64 data_bytes = 256LL * 1024 * 1024;
const int passes = 5;

// Best of several passes, in MB/s (10^6 bytes).
double best_rate(const std::function<qint64()>& pass)
{
    double best = 0;
    for (int i = 0; i < passes; ++i) {
        QElapsedTimer t;
        t.start();
        const qint64 bytes = pass();
        const double s = t.nsecsElapsed() / 1e9;
        if (s > 0)
            best = std::max(best, bytes / s / 1e6);
    }
    return best;
}

// 256 MiB of 16-bit stereo, written as the capture engine records it;
// false when the file cannot be made.
bool record_row(Settings& settings, LogPanel& log, const QString& name)
{
    std::vector<char> block(19200);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 31);
    WavFile rec(&settings, &log, nullptr);
    if (!rec.open(name, QIODevice::WriteOnly))
        return false;
    QElapsedTimer t;
    t.start();
    for (qint64 left = data_bytes; left > 0; left -= qint64(block.size()))
        rec.write(block.data(), std::min<qint64>(left, qint64(block.size())));
    rec.close();
    std::printf("record 19200-byte blocks: %.0f MB/s\n", data_bytes / (t.nsecsElapsed() / 1e9) / 1e6);
    return true;
}

// One read row: the file read in blocks of `block` bytes by QFile, by
// WavFile as a device and by read_data.
void read_row(Settings& settings, const QString& name, qint64 block)
{
    std::vector<char> buf(size_t(block) + 1);
    // Small blocks take long per byte: read a part of the file for them.
    const qint64 span = block < 1024 ? data_bytes / 256 : data_bytes;

    // Bytes read until span, each block by read(bytes so far).
    auto read_span = [&](auto read) {
        qint64 total = 0, n;
        while (total < span && (n = read(total)) > 0)
            total += n;
        return total;
    };
    const double plain = best_rate([&] {
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        f.seek(WavFile::header_size);
        return read_span([&](qint64) { return f.read(buf.data(), block); });
    });
    const double wav = best_rate([&] {
        WavFile f(&settings, nullptr, nullptr);
        f.open(name, QIODevice::ReadOnly);
        return read_span([&](qint64) { return f.read(buf.data(), block); });
    });
    const double sweep = best_rate([&] {
        WavFile f(&settings, nullptr, nullptr);
        f.open(name, QIODevice::ReadOnly);
        return read_span([&](qint64 total) { return f.read_data(buf.data(), total, block); });
    });
    std::printf("%10lld %14.1f %16.1f %14.1f %8.2f\n", block, plain, wav, sweep, wav / plain);
}

}  // namespace

int main(int argc, char** argv)
{
    BenchApp bench(argc, argv);
    Settings& settings = bench.settings;

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("bench.wav"));
    karvelith_test::set_in_format(settings);
    if (!record_row(settings, bench.log, name))
        return 1;

    std::printf("file: %lld MB of samples\n", data_bytes / 1000000);
    std::printf("%10s %14s %16s %14s %8s\n", "block", "QFile MB/s", "WavFile MB/s", "read_data MB/s", "ratio");
    // Two frames (the reader's shortest read), 25 ms, one 100 ms sweep, and larger reads.
    const qint64 blocks[] = {8, 4800, 19200, 65536, 1048576};
    for (qint64 block : blocks)
        read_row(settings, name, block);
    return 0;
}
