// The UART receiver fed arbitrary levels, in any line format and sample
// format, in blocks of arbitrary sizes.

#include "tests/fuzz/fuzzapp.h"
#include "uart/uartrx.h"

#include <QObject>
#include <QVector>

#include <cmath>

// Builds the application and the default record once, before any input; each input below starts
// from a copy of that record.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::pristine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in{data, size};
    Settings settings = fuzz::pristine();
    // Each take(n) turns one byte into 0 to n-1, so the line gets 5 to 8 data bits, 1 to 1000000
    // bit/s and an input rate of 1 to 5644800; a spent input gives 0 to each, the smallest values.
    settings.uart_bits = 5 + int(in.take(4));
    settings.uart_parity = int(in.take(2));
    settings.uart_stop = int(in.take(4));
    settings.uart_bps = 1 + int(in.take32() % 1000000);
    settings.in_rate = 1 + int(in.take32() % 5644800);
    settings.timebase_ratio = 1 + int(in.take(100));
    static const unsigned full_scale[] = {255u, 65535u, 16777215u, 4294967295u};
    const unsigned pcm_max = full_scale[in.take(4)];
    const double below_zero = in.take(2) ? 0.5 : 0.0;

    UartRx rx(&settings, nullptr);
    int bytes = 0;
    QObject::connect(&rx, &UartRx::received, [&bytes](const char* c) {
        if (!c)
            fuzz::fail("received a null byte pointer");
        ++bytes;
    });
    rx.reset(pcm_max, below_zero);

    // Levels as 16-bit codes around the zero line, scaled to the full scale.
    QVector<double> samples;
    // A signed format levels around 0; an unsigned one levels around half its full scale, e.g.
    // 127.5 for 255.
    const double zero = below_zero > 0 ? 0.0 : pcm_max / 2.0;
    while (in.size >= 2) {
        // Two bytes make one big-endian signed 16-bit code. For example, 0x80 0x00 gives -32768,
        // which at full scale 255 scales to -127.5 and lands on 0 above the 127.5 zero line.
        const int code = int(int16_t(uint16_t(in.take(256) << 8 | in.take(256))));
        samples.append(zero + code * (pcm_max / 65536.0));
    }
    qint64 from = 0;
    // Block sizes are read again from the input's own first bytes, each block 1 to 97 samples
    // long.
    fuzz::Input blocks{data, size};
    while (from < samples.size()) {
        const qint64 to = qMin<qint64>(samples.size(), from + 1 + blocks.take(97));
        rx.parse(samples, from, to);
        from = to;
        if (rx.queued() < 0 || rx.queued() > samples.size())
            fuzz::fail("queue out of bounds");
    }
    // Finally a range that starts before the first sample and ends past the last one.
    rx.parse(samples, -5, samples.size() + 5);
    if (!std::isfinite(rx.fraction_acc))
        fuzz::fail("fraction not finite");
    return 0;
}
