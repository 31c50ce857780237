// The PCM codec over arbitrary formats and bytes: every decoded value is
// finite and inside its format's codes, and integer samples encode back to
// the very bytes they came from.

#include "core/pcm.h"
#include "tests/fuzz/fuzzapp.h"

#include <cmath>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in{data, size};
    const int sample_bytes = 1 + int(in.take(4));
    const auto type = QAudioFormat::SampleType(in.take(4));
    const auto endian = QAudioFormat::Endian(in.take(2));
    const int channels = 1 + int(in.take(2));
    const int channel = int(in.take(unsigned(channels)));
    const int stride = sample_bytes * channels;
    const int count = int(in.size) / stride;
    if (count == 0)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(in.data);

    std::vector<double> values(size_t(count) + 1, -12345.0);
    data2pcm(bytes + channel * sample_bytes, sample_bytes, stride, type, endian, values.data(), count);
    if (values[size_t(count)] != -12345.0)
        fuzz::fail("decoded past the count");

    const double full = std::ldexp(1.0, 8 * sample_bytes);
    for (int i = 0; i < count; ++i) {
        const double v = values[size_t(i)];
        if (!std::isfinite(v))
            fuzz::fail("decoded value not finite");
        // Floats beyond +-1.0 are legal and decode beyond the codes.
        if (type != QAudioFormat::SignedInt && type != QAudioFormat::UnSignedInt)
            continue;
        if (v < -full || v > full)
            fuzz::fail("decoded value outside its format");
        char back[4];
        pcm2data(v, back, sample_bytes, type, endian);
        if (std::memcmp(back, bytes + size_t(i) * size_t(stride) + size_t(channel * sample_bytes), size_t(sample_bytes))
            != 0)
            fuzz::fail("an integer sample does not encode back to its bytes");
    }
    return 0;
}
