#ifndef KARVELITH_TESTS_FORMATPRESET_H
#define KARVELITH_TESTS_FORMATPRESET_H

// The sample format of the input or the output in one call, little endian
// as the sound server prefers; by default signed 16-bit stereo at 48 kHz.

#include "core/settings.h"

#include <QAudioFormat>

namespace karvelith_test {

inline void set_in_format(Settings& s, int bits = 16, int type = QAudioFormat::SignedInt, int rate = 48000,
                          int channels = 2)
{
    s.in_bits = bits;
    s.in_type = type;
    s.in_endian = QAudioFormat::LittleEndian;
    s.in_rate = rate;
    s.in_channels = channels;
}

inline void set_out_format(Settings& s, int bits = 16, int sign = QAudioFormat::SignedInt, int rate = 48000,
                           int channels = 2)
{
    s.out_bits = bits;
    s.out_sign = sign;
    s.out_endian = QAudioFormat::LittleEndian;
    s.out_rate = rate;
    s.out_channels = channels;
}

}  // namespace karvelith_test

#endif
