#include "uart/uarttx.h"

#include "core/pcm.h"
#include "core/settings.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// Sent values are dropped from the front in chunks of at least this many, so
// draining the queue one value at a time stays linear.
const int compact_min = 4096;

// Data bits per byte, kept within the 8 bits a byte has.
int data_bits(const Settings* settings)
{
    return qBound(0, settings->uart_bits, 8);
}

}  // namespace

UartTx::UartTx(Settings* settings, QObject* parent)
    : QObject(parent),
      bit_frames(0),
      bit_fraction(0),
      fraction_acc(0),
      sample_bytes(0),
      stride(0),
      level_mark(0),
      level_space(0),
      settings(settings),
      queue_head(0),
      last_level(0)
{
}

UartTx::~UartTx() = default;

void UartTx::reset(unsigned pcm_max, double pcm_zero)
{
    level_mark = pcm_zero;
    level_space = pcm_max * 0.5 * 0.5 + pcm_zero;
    last_level = level_mark;
    fraction_acc = 0;

    // A speed of 0 (or a rate below 0) renders nothing rather than dividing by zero.
    const int rate = settings->out_rate;
    const int bps = settings->uart_bps;
    if (bps >= 1 && rate >= 0) {
        bit_frames = rate / bps;
        bit_fraction = static_cast<double>(rate) / bps - bit_frames;
    } else {
        bit_frames = 0;
        bit_fraction = 0;
    }

    sample_bytes = std::max(0, settings->out_bits / 8);
    stride = sample_bytes * std::max(0, settings->out_channels);

    const int bits = data_bits(settings);
    bit_masks = QVector<unsigned char>(bits);
    for (int i = 0; i < bits; ++i)
        bit_masks[i] = static_cast<unsigned char>(1u << i);

    pcm_queue.clear();
    queue_head = 0;
}

void UartTx::pcm_append(double level)
{
    while (fraction_acc >= 1) {
        pcm_queue.append(last_level);
        fraction_acc -= 1;
    }
    for (int i = 0; i < bit_frames; ++i)
        pcm_queue.append(level);
    fraction_acc += bit_fraction;
    last_level = level;
}

void UartTx::send(const QByteArray& data)
{
    const int parity = settings->uart_parity;
    const int stop = settings->uart_stop;
    for (const char c : data) {
        const unsigned char byte = static_cast<unsigned char>(c);
        pcm_append(level_space);
        for (const unsigned char mask : qAsConst(bit_masks))
            pcm_append((byte & mask) ? level_mark : level_space);
        if (parity != 0)
            pcm_append(level_space);
        for (int i = 0; i < stop; ++i)
            pcm_append(level_mark);
    }
}

int UartTx::queued() const
{
    return pcm_queue.size() - queue_head;
}

void UartTx::drop_sent()
{
    if (queue_head >= pcm_queue.size()) {
        pcm_queue.clear();
        queue_head = 0;
    } else if (queue_head >= compact_min && queue_head * 2 >= pcm_queue.size()) {
        pcm_queue.remove(0, queue_head);
        queue_head = 0;
    }
}

double UartTx::read_pcm()
{
    if (queue_head >= pcm_queue.size())
        return level_mark;  // caller broke its promise; an idle line is harmless
    const double value = pcm_queue.at(queue_head++);
    drop_sent();
    return value;
}

int UartTx::skip(int count)
{
    const int n = std::max(0, std::min(count, queued()));
    queue_head += n;
    drop_sent();
    return n;
}

qint64 UartTx::read_data(char* data, qint64 len)
{
    // Without whole frames (OUT-bits or OUT-channels 0) nothing can be encoded.
    if (stride <= 0 || len <= 0)
        return 0;
    const qint64 n = std::min<qint64>(len, static_cast<qint64>(stride) * queued());
    const int count = static_cast<int>(n / stride);
    const auto type = static_cast<QAudioFormat::SampleType>(settings->out_sign);
    const auto endian = static_cast<QAudioFormat::Endian>(settings->out_endian);
    const double* values = pcm_queue.constData() + queue_head;
    for (int i = 0; i < count; ++i)
        pcm2data(values[i], data + static_cast<qint64>(i) * stride, sample_bytes, type, endian);
    queue_head += count;
    drop_sent();
    return n;
}
