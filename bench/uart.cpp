// Prints how fast the UART receiver decodes a 48 kHz capture: samples per
// second and the ratio to real time, for capture blocks of several sizes,
// and how fast the transmitter's queue drains one value per frame. Then what
// a received byte costs the dialog's receive view (text and hex, wrapped or
// not) against the bytes received before it, on one endless line and on
// short lines.
//
//   bench_uart [largest count of bytes received before, default 1000000]

#include "core/logpanel.h"
#include "bench/benchapp.h"
#include "core/settings.h"
#include "uart/uartrx.h"
#include "uart/uartdialog.h"
#include "uart/uarttx.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

// Nanoseconds per byte of the dialog's view for 4800 bytes handed in after
// each count of bytes already received, in blocks of 48 as one 50 ms capture
// block brings them at 9600 bit/s, the event loop running after each block.
// A count whose bytes take more than 10 s ends the row.
void view_cost(Settings& settings, LogPanel& log, const char* name, const QByteArray& pattern, long long largest)
{
    UartRx rx(&settings, nullptr);
    UartDialog dialog(&settings, &log, &rx, nullptr, nullptr);
    dialog.resize(760, 420);
    dialog.show();
    QCoreApplication::processEvents();
    long long received = 0;
    auto receive = [&](long long count) {
        for (long long i = 0; i < count; ++i, ++received) {
            emit rx.received(pattern.constData() + received % pattern.size());
            if (received % 48 == 47)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    };
    std::printf("  %-34s", name);
    QElapsedTimer timer;
    for (long long before = 1000; before <= largest; before *= 4) {
        receive(before - received);
        timer.start();
        receive(4800);
        const double ns = double(timer.nsecsElapsed()) / 4800;
        std::printf(" %8.0f", ns);
        std::fflush(stdout);
        if (ns * 4800 > 10e9)
            break;
    }
    std::printf("\n");
}

void view_costs(Settings& settings, LogPanel& log, long long largest)
{
    std::printf("UartDialog receive view, ns per byte after this many bytes received:\n  %-34s", "");
    for (long long before = 1000; before <= largest; before *= 4)
        std::printf(" %8lld", before);
    std::printf("\n");
    const QByteArray endless("~|");
    const QByteArray lines = QByteArray("a line of text as a device logs it, sixty bytes or so.....") + '\n';
    const struct {
        const char* name;
        bool hex;
        bool wrap;
        const QByteArray* pattern;
    } rows[] = {
        {"text, one endless line", false, false, &endless}, {"text, one endless line, wrapped", false, true, &endless},
        {"hex, one endless line", true, false, &endless},   {"hex, one endless line, wrapped", true, true, &endless},
        {"text, lines of 60 bytes", false, false, &lines},
    };
    for (const auto& row : rows) {
        settings.uart_view_rx_hex = row.hex ? 1 : 0;
        settings.uart_view_rx_wrap = row.wrap ? 1 : 0;
        settings.uart_view_rx_scroll = 1;
        view_cost(settings, log, row.name, *row.pattern, largest);
    }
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
    std::printf("UartTx: %d values queued and drained by read_pcm in %.3f s: %.3g values/s\n", line.size(), tx_s,
                line.size() / tx_s);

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
        std::printf("  blocks of %7d samples: %.3g samples/s, %.0f x real time (%lld bytes decoded)\n", block, per_s,
                    per_s / rate, bytes);
    }

    const long long largest = argc > 1 ? std::max(1000LL, std::atoll(argv[1])) : 1100000;
    settings.uart_view_codec = QStringLiteral("UTF-8");
    view_costs(settings, bench.log, largest);
    return 0;
}
