#include "core/pcm.h"

#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const double FLOAT_SCALE = 2147483648.0;  // 2^31

typedef const unsigned char* Bytes;

// Byte readers; L little endian, B big endian.
inline double u8(Bytes p)
{
    return p[0];
}
inline double s8(Bytes p)
{
    return static_cast<int8_t>(p[0]);
}
inline double u16l(Bytes p)
{
    return p[0] | (p[1] << 8);
}
inline double u16b(Bytes p)
{
    return (p[0] << 8) | p[1];
}
inline double s16l(Bytes p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline double s16b(Bytes p)
{
    return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}
inline uint32_t bits24l(Bytes p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}
inline uint32_t bits24b(Bytes p)
{
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
}
inline double u24l(Bytes p)
{
    return bits24l(p);
}
inline double u24b(Bytes p)
{
    return bits24b(p);
}
// Sign extension by arithmetic on the value avoids shifting into the sign bit.
inline double s24l(Bytes p)
{
    const int32_t v = int32_t(bits24l(p));
    return v >= 0x800000 ? v - 0x1000000 : v;
}
inline double s24b(Bytes p)
{
    const int32_t v = int32_t(bits24b(p));
    return v >= 0x800000 ? v - 0x1000000 : v;
}
inline uint32_t bits32l(Bytes p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t bits32b(Bytes p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline double u32l(Bytes p)
{
    return bits32l(p);
}
inline double u32b(Bytes p)
{
    return bits32b(p);
}
inline double s32l(Bytes p)
{
    return static_cast<int32_t>(bits32l(p));
}
inline double s32b(Bytes p)
{
    return static_cast<int32_t>(bits32b(p));
}
inline double float_of(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    // A NaN or infinity from the device would poison every later sum. The
    // exponent bits tell them without a branch per sample.
    const double v = double(f) * FLOAT_SCALE;
    return (bits & 0x7f800000u) != 0x7f800000u ? v : 0.0;
}
inline double f32l(Bytes p)
{
    return float_of(bits32l(p));
}
inline double f32b(Bytes p)
{
    return float_of(bits32b(p));
}

// One loop per format; the reader is inlined into it.
template <double (*READ)(Bytes)>
void decode(Bytes p, int stride, double* out, int count)
{
    for (int i = 0; i < count; ++i, p += stride)
        out[i] = READ(p);
}

// 24-bit samples read as one 32-bit word whose fourth byte belongs to the
// next sample or channel, which lies inside the block for every sample but
// the last; that one is read byte by byte.
inline uint32_t word_at(Bytes p)
{
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
template <bool SIGNED, bool LITTLE, double (*READ)(Bytes)>
void decode24(Bytes p, int stride, double* out, int count)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const int words = count - 1;
    for (int i = 0; i < words; ++i, p += stride) {
        const uint32_t w = LITTLE ? word_at(p) << 8 : __builtin_bswap32(word_at(p));
        // The sample in the top three bytes: shifting down extends its sign.
        out[i] = SIGNED ? double(int32_t(w) >> 8) : double(w >> 8);
    }
    if (words >= 0)
        out[words] = READ(p);
#else
    decode<READ>(p, stride, out, count);
#endif
}

}  // namespace

quint32 pcm_full_scale(int sample_bytes, quint32 previous)
{
    switch (sample_bytes) {
    case 1:
        return 255u;
    case 2:
        return 65535u;
    case 3:
        return 16777215u;
    case 4:
        return 4294967295u;
    default:
        return previous;
    }
}

double pcm_below_zero(int type, double previous)
{
    switch (type) {
    case QAudioFormat::SignedInt:
    case QAudioFormat::Float:
        return 0.5;
    case QAudioFormat::UnSignedInt:
        return 0.0;
    default:
        return previous;
    }
}

void data2pcm(const char* data, int sample_bytes, int stride, QAudioFormat::SampleType type,
              QAudioFormat::Endian endian, double* out, int count)
{
    if (count <= 0 || data == nullptr || out == nullptr)
        return;
    const Bytes p = reinterpret_cast<Bytes>(data);
    const bool little = endian == QAudioFormat::LittleEndian;
    const bool is_unsigned = type == QAudioFormat::UnSignedInt;
    const bool is_signed = type == QAudioFormat::SignedInt;

    switch (sample_bytes) {
    case 1:
        if (is_unsigned)
            decode<u8>(p, stride, out, count);
        else
            decode<s8>(p, stride, out, count);
        break;
    case 2:
        if (is_unsigned)
            little ? decode<u16l>(p, stride, out, count) : decode<u16b>(p, stride, out, count);
        else
            little ? decode<s16l>(p, stride, out, count) : decode<s16b>(p, stride, out, count);
        break;
    case 3:
        // No device delivers 3-byte floats: such a block leaves out as it is.
        if (is_unsigned)
            little ? decode24<false, true, u24l>(p, stride, out, count)
                   : decode24<false, false, u24b>(p, stride, out, count);
        else if (is_signed)
            little ? decode24<true, true, s24l>(p, stride, out, count)
                   : decode24<true, false, s24b>(p, stride, out, count);
        break;
    case 4:
        if (is_unsigned)
            little ? decode<u32l>(p, stride, out, count) : decode<u32b>(p, stride, out, count);
        else if (is_signed)
            little ? decode<s32l>(p, stride, out, count) : decode<s32b>(p, stride, out, count);
        else
            little ? decode<f32l>(p, stride, out, count) : decode<f32b>(p, stride, out, count);
        break;
    default:
        break;
    }
}

void pcm2data(double value, char* dst, int sample_bytes, QAudioFormat::SampleType type, QAudioFormat::Endian endian)
{
    if (sample_bytes < 1 || sample_bytes > 4 || dst == nullptr)
        return;
    const bool little = endian == QAudioFormat::LittleEndian;
    const bool is_unsigned = type == QAudioFormat::UnSignedInt;
    const bool is_signed = type == QAudioFormat::SignedInt;

    uint32_t bits;
    if (sample_bytes == 4 && !is_unsigned && !is_signed) {
        // Float samples: full scale is 1.0; keep within it, NaN is silence.
        double f = std::isnan(value) ? 0.0 : value / FLOAT_SCALE;
        if (f > 1.0)
            f = 1.0;
        else if (f < -1.0)
            f = -1.0;
        const float single = static_cast<float>(f);
        std::memcpy(&bits, &single, sizeof bits);
    } else {
        // Integer codes: truncate toward zero, then saturate at the code range
        // of the size. Casting an out-of-range double is undefined, so the
        // clamp comes first. Sizes of 1 and 2 bytes that are not unsigned are
        // read back as signed; so is a 3-byte float or unknown sample.
        const double full = std::ldexp(1.0, 8 * sample_bytes);  // pcm_max + 1
        double lo, hi;
        if (is_unsigned) {
            lo = 0.0;
            hi = full - 1.0;
        } else {
            lo = -full / 2.0;
            hi = full / 2.0 - 1.0;
        }
        double v = std::isnan(value) ? 0.0 : std::trunc(value);
        if (v < lo)
            v = lo;
        else if (v > hi)
            v = hi;
        bits = static_cast<uint32_t>(static_cast<int64_t>(v));
    }

    unsigned char* d = reinterpret_cast<unsigned char*>(dst);
    if (little) {
        for (int i = 0; i < sample_bytes; ++i)
            d[i] = static_cast<unsigned char>(bits >> (8 * i));
    } else {
        for (int i = 0; i < sample_bytes; ++i)
            d[i] = static_cast<unsigned char>(bits >> (8 * (sample_bytes - 1 - i)));
    }
}
