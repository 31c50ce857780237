#ifndef KARVELITH_CORE_PCM_H
#define KARVELITH_CORE_PCM_H

#include <QAudioFormat>

// PCM sample values are doubles holding the raw integer code in sample units:
// full scale 255, 65535, 16777215 or 4294967295 for 1 to 4 bytes; signed and
// float samples centred on 0 (float scaled by 2^31), unsigned on half scale.

// Decodes count samples; sample i is read at data + i * stride.
void data2pcm(const char* data, int sample_bytes, int stride, QAudioFormat::SampleType type,
              QAudioFormat::Endian endian, double* out, int count);

// Encodes one sample of sample_bytes bytes at dst.
void pcm2data(double value, char* dst, int sample_bytes, QAudioFormat::SampleType type,
              QAudioFormat::Endian endian);

#endif
