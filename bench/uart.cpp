// Prints how fast the UART receiver decodes a 48 kHz capture: samples per
// second and the ratio to real time, for capture blocks of several sizes,
// and how fast the transmitter's queue drains one value per frame.

#include "core/logpanel.h"
#include "bench/benchapp.h"
#include "core/settings.h"
#include "uart/uartrx.h"
#include "uart/uarttx.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

const int rate = 48000;

// Seconds of a line carrying back-to-back bytes at 9600 bit/s, 8N1.
QVector<double> make_line(Settings* settings, int seconds)
{
    UartTx tx(settings, nullptr);
    tx.reset(65535, 0);
    QByteArray text;
    for (int i = 0; i < 256; ++i)
        text.append(static_cast<char>(i));
    while (tx.queued() < seconds * rate)
        tx.send(text);
    QVector<double> line;
    line.reserve(seconds * rate);
    while (line.size() < seconds * rate)
        line.append(tx.read_pcm());
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    BenchApp bench(argc, argv);
    Settings& settings = bench.settings;
    settings.in_rate = rate;
    settings.out_rate = rate;
    settings.timebase_ratio = 1;
    settings.uart_bps = 9600;
    settings.uart_bits = 8;
    settings.uart_parity = 0;
    settings.uart_stop = 1;
    settings.out_bits = 16;
    settings.out_channels = 1;

    const int seconds = 120;
    QElapsedTimer timer;
    timer.start();
    const QVector<double> line = make_line(&settings, seconds);
    const double tx_s = timer.nsecsElapsed() / 1e9;
    std::printf("UartTx: %d values queued and drained by read_pcm in %.3f s: %.3g values/s\n",
                line.size(), tx_s, line.size() / tx_s);

    std::printf("UartRx at %d Hz, 9600 bit/s 8N1 (5 samples per bit), %d s of line:\n", rate, seconds);
    for (const int block : {480, 2400, 48000, static_cast<int>(line.size())}) {
        UartRx rx(&settings, nullptr);
        rx.reset(65535, 0.5);
        long long bytes = 0;
        QObject::connect(&rx, &UartRx::received, [&bytes](const char*) { ++bytes; });
        timer.restart();
        for (int s = 0; s < line.size(); s += block)
            rx.parse(line, s, std::min(s + block, line.size()));
        const double secs = timer.nsecsElapsed() / 1e9;
        const double per_s = line.size() / secs;
        std::printf("  blocks of %7d samples: %.3g samples/s, %.0f x real time (%lld bytes decoded)\n",
                    block, per_s, per_s / rate, bytes);
    }
    return 0;
}
