/*
 * Decodes serial bytes from queued samples with a three-state machine that keeps its state across
 * calls, so a byte may span several capture blocks. Each parse() call appends samples, then runs
 * start, data and stop steps until one lacks samples, and finally removes the consumed front of
 * the queue. Each bit is read as the mean of bit_frames samples; the fractional part of a bit
 * collects in fraction_acc, and drop_fraction skips one sample each time it reaches 1. Until
 * reset() sets bit_frames, parse() discards everything.
 */
#include "uart/uartrx.h"

#include "core/settings.h"

#include <QtGlobal>

#include <algorithm>

UartRx::UartRx(Settings* settings, QObject* parent)
    : QObject(parent),
      bit_frames(0),
      bit_fraction(0),
      fraction_acc(0),
      level_zero(0),
      level_high(0),
      level_tol(0),
      settings(settings),
      state(WAIT_START),
      bit_index(0),
      stop_frames(0),
      stop_fraction(0),
      queue_head(0)
{
}

UartRx::~UartRx() = default;

void UartRx::reset(unsigned pcm_max, double below_zero)
{
    // Example: signed 16-bit gives pcm_max 32767 and below_zero 0.5, so level_zero 0, level_high
    // 8191.75 and level_tol about 5461; unsigned (below_zero 0) shifts the zero line to 16383.5.
    level_zero = (0.5 - below_zero) * pcm_max;
    level_high = pcm_max * 0.5 * 0.5 + level_zero;
    level_tol = (1 - below_zero) * pcm_max / 6;

    fraction_acc = 0;

    // A speed or ratio of 0 leaves bit_frames 0, which parse() treats as
    // undecodable, instead of dividing by zero.
    const int rate = settings->in_rate;
    const int ratio = settings->timebase_ratio;
    const int bps = settings->uart_bps;
    if (ratio >= 1 && bps >= 1 && rate >= 0) {
        // Example: 44100 Hz, ratio 1, 9600 bps gives 4 whole samples per bit and a fraction of
        // 0.59375.
        bit_frames = rate / ratio / bps;
        bit_fraction = static_cast<double>(rate) / ratio / bps - bit_frames;
    } else {
        bit_frames = 0;
        bit_fraction = 0;
    }

    pcm_queue.clear();
    queue_head = 0;

    // Clamped to 0..8 data bits, because parse_stop packs them into one byte.
    bit_values = QVector<char>(qBound(0, settings->uart_bits, 8), 0);

    state = WAIT_START;
    bit_index = 0;

    // Any positive parity setting counts as one bit, so parity and stop bits are skipped together
    // as one span.
    const int tail_bits = std::max(0, settings->uart_parity) + std::max(0, settings->uart_stop);
    stop_frames = tail_bits * bit_frames;
    stop_fraction = tail_bits * bit_fraction;
}

int UartRx::queued() const
{
    return pcm_queue.size() - queue_head;
}

void UartRx::parse(const QVector<double>& samples, qint64 from, qint64 to)
{
    from = std::max<qint64>(from, 0);
    to = std::min<qint64>(to, samples.size());
    parse(samples.constData() + std::min<qint64>(from, samples.size()), int(std::max<qint64>(0, to - from)));
}

void UartRx::parse(const double* samples, int n)
{
    if (n > 0) {
        pcm_queue.reserve(queued() + n);
        for (int i = 0; i < n; ++i)
            pcm_queue.append(samples[i]);
    }
    parse();
}

void UartRx::parse()
{
    // A bit shorter than one sample cannot be decoded; without this guard
    // the steps would take no samples and never lack any.
    if (bit_frames < 1) {
        pcm_queue.clear();
        queue_head = 0;
        return;
    }

    bool more = true;
    while (more) {
        switch (state) {
        // STEP_INVALID leaves the state at WAIT_START; the averaged samples are already consumed
        // and the search for an edge continues.
        case WAIT_START: {
            const StepResult r = parse_start();
            if (r == STEP_LACKS) {
                more = false;
            } else if (r == STEP_DONE) {
                bit_index = 0;
                // With zero data bits the start bit leads straight to the stop step, which then
                // emits a 0 byte.
                state = bit_values.isEmpty() ? READ_STOP : READ_BITS;
            }
            break;
        }
        case READ_BITS:
            if (parse_bit() == STEP_LACKS) {
                more = false;
            } else if (++bit_index >= bit_values.size()) {
                state = READ_STOP;
            }
            break;
        case READ_STOP:
            if (parse_stop() == STEP_LACKS)
                more = false;
            else
                state = WAIT_START;
            break;
        }
    }

    // Whatever is left is shorter than one step, so this move is short.
    if (queue_head > 0) {
        pcm_queue.remove(0, queue_head);
        queue_head = 0;
    }
}

void UartRx::drop_fraction()
{
    while (fraction_acc >= 1 && queue_head < pcm_queue.size()) {
        ++queue_head;
        fraction_acc -= 1;
    }
}

double UartRx::take_mean()
{
    const double* p = pcm_queue.constData() + queue_head;
    double sum = 0;
    for (int i = 0; i < bit_frames; ++i)
        sum += p[i];
    queue_head += bit_frames;
    fraction_acc += bit_fraction;
    return sum / bit_frames;
}

UartRx::StepResult UartRx::parse_start()
{
    drop_fraction();
    const double idle = level_zero + level_tol;
    const int size = pcm_queue.size();
    const double* data = pcm_queue.constData();
    // Samples at or below the idle threshold are skipped, so the first sample above it is taken as
    // the start-bit edge.
    while (queue_head < size && data[queue_head] <= idle)
        ++queue_head;
    if (queued() < bit_frames || queued() == 0)
        return STEP_LACKS;
    return take_mean() >= level_high - level_tol ? STEP_DONE : STEP_INVALID;
}

UartRx::StepResult UartRx::parse_bit()
{
    drop_fraction();
    if (queued() < bit_frames)
        return STEP_LACKS;
    // A mean at the space level reads as 0, anything lower reads as mark, which is 1.
    bit_values[bit_index] = take_mean() >= level_high - level_tol ? 0 : 1;
    return STEP_DONE;
}

UartRx::StepResult UartRx::parse_stop()
{
    drop_fraction();
    if (queued() < stop_frames)
        return STEP_LACKS;
    queue_head += stop_frames;
    fraction_acc += stop_fraction;

    unsigned value = 0;
    for (int i = 0; i < bit_values.size(); ++i)
        value |= static_cast<unsigned>(bit_values.at(i) & 1) << i;
    const char byte = static_cast<char>(value & 0xff);
    // byte lives on the stack, so the pointer is only valid during the emission.
    emit received(&byte);
    return STEP_DONE;
}
