#ifndef KARVELITH_UART_UARTRX_H
#define KARVELITH_UART_UARTRX_H

#include <QObject>
#include <QVector>

class Settings;

// Parser state, one bit each.
enum UartRxState {
    WAIT_START = 1,  // looking for a start bit
    READ_BITS = 2,   // reading data bits
    READ_STOP = 4    // skipping parity and stop bits
};

// Decodes asynchronous serial bytes from the stored samples of one input
// channel. Idle and logic 1 sit at the zero line (mark), the start bit and
// logic 0 a quarter of the full scale above it (space). Counts in stored
// frames: one bit lasts IN-rate / (CTR-timebase-ratio x UART-bps) samples.
class UartRx : public QObject
{
    Q_OBJECT

public:
    UartRx(Settings* settings, QObject* parent);
    ~UartRx() override;

    // Recomputes levels and timing from the capture format and the settings,
    // empties the queue and drops a byte under way. pcm_max is the largest
    // PCM code of the sample size, below_zero the fraction of the full scale
    // below PCM 0 (0.5 signed and float, 0 unsigned).
    void reset(unsigned pcm_max, double below_zero);

    // Queues samples[from] .. samples[to - 1] (PCM sample values) and decodes
    // as far as they reach. Out-of-range indices are clipped to the vector.
    void parse(const QVector<double>& samples, qint64 from, qint64 to);
    // The same for the n values at samples, read in place (the capture
    // engine's newly stored ones); nothing queued when n is not positive.
    void parse(const double* samples, int n);

    // Samples received and not yet consumed.
    int queued() const;

    int bit_frames;            // whole samples per bit
    double bit_fraction;       // fractional samples per bit, 0 <= value < 1
    double fraction_acc;       // fractional samples accumulated, not yet dropped
    double level_zero;         // PCM value of the silent line (mark)
    double level_high;         // PCM value of the space level
    double level_tol;          // tolerance applied to both levels
    Settings* settings;        // not owned
    QVector<char> bit_values;  // data bits of the byte under way, 0 or 1, index = bit number
    UartRxState state;
    int bit_index;         // number of the next data bit
    int stop_frames;       // samples skipped after the last data bit
    double stop_fraction;  // fractional samples added after them
    // Received samples, oldest first; those before queue_head are consumed.
    // Between calls of parse() the consumed ones are gone.
    QVector<double> pcm_queue;
    int queue_head;

signals:
    // One decoded byte, which may be 0x00: c points to exactly one byte and
    // is valid only during the emission, so receivers copy it.
    void received(const char* c);

private:
    enum StepResult {
        STEP_LACKS = 0,    // not enough samples; wait for the next call
        STEP_INVALID = 1,  // start step only: the bit was not a start bit
        STEP_DONE = 2
    };

    void parse();
    StepResult parse_start();
    StepResult parse_bit();
    StepResult parse_stop();

    void drop_fraction();
    double take_mean();
};

#endif
