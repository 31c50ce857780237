#ifndef KARVELITH_TESTS_FORMATPRESET_H
#define KARVELITH_TESTS_FORMATPRESET_H

// The sample format of the input or the output in one call, little endian
// as the sound server prefers; by default signed 16-bit stereo at 48 kHz.
// The input's format as one value, and the plain capture the engine tests
// start from.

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

// The input's format as one value, to compare before and after.
struct InFormat {
    int bits, type, endian, rate, channels;
    bool operator==(const InFormat& o) const
    {
        return bits == o.bits && type == o.type && endian == o.endian && rate == o.rate && channels == o.channels;
    }
};

inline InFormat in_format(const Settings& s)
{
    return {s.in_bits, s.in_type, s.in_endian, s.in_rate, s.in_channels};
}

// Each sweep shown as it comes: one stored frame per input frame, V/T on the
// channels given, no trigger and no hold-off, no WAV file.
inline void set_plain_capture(Settings& s, DisplayChannel channels)
{
    s.timebase_ratio = 1;
    s.mode_axes = AXES_V_T;
    s.mode_channel = channels;
    s.trigger_edge_type = EDGE_OFF;
    s.trigger_holdoff = 0;
    s.wav_mode = WAV_MODE_OFF;
}

}  // namespace karvelith_test

#endif
