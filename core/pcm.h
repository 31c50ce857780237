#ifndef KARVELITH_CORE_PCM_H
#define KARVELITH_CORE_PCM_H

#include <QAudioFormat>

// PCM sample values are doubles holding the raw integer code in sample units:
// full scale 255, 65535, 16777215 or 4294967295 for 1 to 4 bytes; signed and
// float samples centred on 0 (float scaled by 2^31), unsigned on half scale.

// Full scale of a sample of sample_bytes bytes (255 ... 4294967295); any
// other size keeps the given previous value.
quint32 pcm_full_scale(int sample_bytes, quint32 previous);

// Fraction of the full scale below code 0: 0.5 for signed and float samples,
// 0 for unsigned ones; any other type keeps the given previous value.
double pcm_below_zero(int type, double previous);

// Decodes count samples; sample i is read at data + i * stride.
void data2pcm(const char* data, int sample_bytes, int stride, QAudioFormat::SampleType type,
              QAudioFormat::Endian endian, double* out, int count);

// Encodes one sample of sample_bytes bytes at dst.
void pcm2data(double value, char* dst, int sample_bytes, QAudioFormat::SampleType type, QAudioFormat::Endian endian);

#endif
