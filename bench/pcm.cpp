// The PCM decoder on one channel of a 4800-frame stereo block, for every
// integer size, 32-bit floats and both byte orders, against a memcpy of the
// block and a fill of the decoded doubles (the larger of the two is the
// floor a decoder can reach). Prints nanoseconds per call and the ratio to
// that floor; asserts nothing.

#include "core/pcm.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

volatile double sink;

template <typename F>
double ns_per_call(F f)
{
    for (int i = 0; i < 100; ++i)
        f();
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        const int calls = 2000;
        for (int i = 0; i < calls; ++i)
            f();
        best = std::min(best, double(timer.nsecsElapsed()) / calls);
    }
    return best;
}

}  // namespace

int main()
{
    struct Format {
        const char* name;
        int bytes;
        QAudioFormat::SampleType type;
    };
    const Format formats[] = {{"u8", 1, QAudioFormat::UnSignedInt}, {"s8", 1, QAudioFormat::SignedInt},
                              {"s16", 2, QAudioFormat::SignedInt},  {"u16", 2, QAudioFormat::UnSignedInt},
                              {"s24", 3, QAudioFormat::SignedInt},  {"u24", 3, QAudioFormat::UnSignedInt},
                              {"s32", 4, QAudioFormat::SignedInt},  {"u32", 4, QAudioFormat::UnSignedInt},
                              {"f32", 4, QAudioFormat::Float}};
    const int frames = 4800;
    std::printf("data2pcm of channel 1 of a %d-frame stereo block (best of 7 rounds)\n", frames);
    std::printf("%-8s %12s %12s %12s %8s\n", "format", "data2pcm ns", "memcpy ns", "fill ns", "ratio");
    std::vector<double> out(frames);
    for (const Format& f : formats) {
        for (QAudioFormat::Endian endian : {QAudioFormat::LittleEndian, QAudioFormat::BigEndian}) {
            QByteArray block(frames * 2 * f.bytes, Qt::Uninitialized);
            for (int i = 0; i < block.size(); ++i)
                block[i] = char((i * 7919) >> 3);
            if (f.type == QAudioFormat::Float) {
                for (int i = 0; i < 2 * frames; ++i)
                    pcm2data(((i * 7919) % 60000 - 30000) * 65536.0, block.data() + 4 * i, 4, f.type, endian);
            }
            std::vector<char> copy(size_t(block.size()));
            const double d = ns_per_call([&]() {
                data2pcm(block.constData(), f.bytes, 2 * f.bytes, f.type, endian, out.data(), frames);
                sink = out[frames / 2];
            });
            const double c = ns_per_call([&]() {
                std::memcpy(copy.data(), block.constData(), copy.size());
                sink = copy[copy.size() / 2];
            });
            const double value = sink;
            const double fill = ns_per_call([&]() {
                std::fill_n(out.data(), frames, value);
                sink = out[frames / 2];
            });
            std::printf("%-4s %-3s %12.0f %12.0f %12.0f %8.2f\n", f.name,
                        endian == QAudioFormat::LittleEndian ? "le" : "be", d, c, fill, d / std::max(c, fill));
            std::fflush(stdout);
        }
    }
    return 0;
}
