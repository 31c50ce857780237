#ifndef KARVELITH_UART_UARTTX_H
#define KARVELITH_UART_UARTTX_H

#include <QByteArray>
#include <QObject>
#include <QVector>

class Settings;

// Turns bytes into the levels of an asynchronous serial line, one PCM sample
// value per output frame, and queues them until the output takes them.
// Per byte: a start bit at space, UART-bits data bits least significant
// first (1 = mark, 0 = space), a parity bit at space when UART-parity is 1,
// then UART-stop stop bits at mark. A bit lasts OUT-rate / UART-bps frames
// on average.
class UartTx : public QObject
{
    Q_OBJECT

public:
    UartTx(Settings* settings, QObject* parent);
    ~UartTx() override;

    // pcm_max: the output's largest PCM code; pcm_zero: its zero line (0 in
    // loopback). Recomputes levels and timing; drops every queued value.
    void reset(unsigned pcm_max, double pcm_zero);

    // Queues the frames of every byte of data, behind what is still queued.
    void send(const QByteArray& data);

    // Removes and returns the oldest queued value; the queue must not be empty.
    double read_pcm();

    // Removes up to count of the oldest queued values, as for frames that go
    // out but are not looked at; the number removed.
    int skip(int count);

    // Encodes queued values into consecutive output frames from data on, one
    // sample of sample_bytes per frame (the other bytes of each frame are left
    // alone), removes them and returns the bytes covered, at most len.
    qint64 read_data(char* data, qint64 len);

    // Values still waiting to go out.
    int queued() const;

    // Values waiting to go out, oldest first, from queue_head on (those
    // before it are already sent). Empty exactly when nothing is waiting.
    QVector<double> pcm_queue;
    int bit_frames;       // whole output frames per bit
    double bit_fraction;  // fractional frames per bit, 0 <= value < 1
    double fraction_acc;  // fractional frames accumulated, not yet inserted
    int sample_bytes;     // OUT-bits / 8
    int stride;           // bytes per output frame
    double level_mark;
    double level_space;
    Settings* settings;                // not owned
    QVector<unsigned char> bit_masks;  // entry i = 2^i, one per data bit
    int queue_head;

private:
    void pcm_append(double level);
    void drop_sent();

    double last_level;  // level of the bit appended last
};

#endif
