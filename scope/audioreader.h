#ifndef KARVELITH_SCOPE_AUDIOREADER_H
#define KARVELITH_SCOPE_AUDIOREADER_H

#include "core/enums.h"
#include "scope/sweepbuffer.h"

#include <QAudioInput>
#include <QIODevice>
#include <QString>
#include <QVector>

#include <fftw3.h>

#include <deque>

class AudioGenerator;
class DisplayPanel;
class LogPanel;
class Settings;
class UartRx;
class WavFile;

// The capture engine. Every block of raw PCM bytes, written by the audio input
// (push), read from the input's device or a played WAV file by the reader
// itself (ready-read or its own timer), or read for one sweep of the WAV panel,
// passes through writeData() into one stored sweep per channel. The screen,
// the cursors, the panels and the main window read the members in place.
class AudioReader : public QIODevice
{
    Q_OBJECT

public:
    // The parent must have a slot ar_read_end(): a single-shot edge sweep ends
    // the input by calling it once the sweep is full.
    AudioReader(Settings* settings, LogPanel* log, AudioGenerator* generator, QObject* parent);
    ~AudioReader() override;

    // Begins a capture and opens the reader write-only. Push mode:
    // start(nullptr, nullptr, rec), then the audio input writes into the
    // reader; pull mode: start(input's device, audio_in, rec); WAV playback:
    // start(open WavFile, nullptr, nullptr). rec is the WAV recording or null.
    bool start(QIODevice* source, QAudioInput* audio_in, WavFile* rec);
    // Records every later block into rec (null: none), so a push-mode
    // capture can be started before its recording file is opened.
    void record_into(WavFile* rec);
    // Ends a capture; the stored sweeps stay for viewing and saving.
    void stop();
    // Recomputes every derived value from the settings and the run state; with
    // a live input also the channel-2 shift and the spectrum set-up.
    bool reset() override;
    void setup_display(DisplayPanel* display);

    // Number of values removed from the front of channel; 0 without a usable
    // edge. new_frames is the size of the block about to be appended.
    int edge_find(SweepBuffer& channel, int new_frames, bool rearm);
    // Reads and stores the sweep that starts at file frame `frame` of the
    // played WAV file.
    void wav_sweep(qint64 frame);
    // Writes the stored sweeps as text to path; false when it could not.
    bool save(const QString& path);
    // The spectrum amplitudes (fft_amp) of the newest sweep that held enough
    // values, transformed on the first read after a block. The screen and
    // everything else that shows the spectrum read it through here.
    const QVector<double>& spectrum();
    // Rate of the stored frames in Hz, the input rate over the sampling
    // ratio: spectrum bin i lies at i * stored_rate() / fft_len.
    double stored_rate() const;
    // Factor from a transform magnitude to its amplitude in fft_amp: a sine
    // on a bin reads its peak-to-peak value in PCM units at every length.
    double spectrum_scale() const;

    int buffer_capacity;        // bytes of the raw read buffer
    SweepBuffer pcm1;           // stored sweep of channel 1, PCM sample values
    SweepBuffer pcm2;           // stored sweep of channel 2
    QVector<double> fft_amp;    // spectrum amplitudes, PCM units; fft_len values
    UartRx* uart_rx;            // owned (child object)
    double elapsed_ms;          // time of the newest stored frame since the start
    double frame_ms;            // ms per stored frame
    int sample_bytes;           // bytes per sample
    int frame_bytes;            // bytes per input frame, all channels
    int stride_bytes;           // bytes from one stored frame to the next
    int sweep_frames;           // stored frames per sweep
    quint32 pcm_max;            // full scale of the sample size
    double edge_tolerance;      // half-width of the band around the trigger level
    double below_zero;          // fraction of the full scale below PCM 0
    double pcm_zero;            // PCM value of the zero line
    int holdoff_frames;         // whole stored frames dropped per hold-off period
    double holdoff_fraction;    // fractional part of the hold-off, frames
    double holdoff_carry;       // hold-off fractions accumulated so far
    bool edge_waiting;          // the edge trigger waits for its level
    int edge_pos;               // index in the edge channel where the search resumes
    double edge_level;          // trigger level, PCM units
    qint64 fft_len;             // transform length; 0 until the first spectrum set-up
    Settings* settings;         // not owned
    LogPanel* log;              // not owned
    AudioGenerator* generator;  // not owned; loopback only
    QIODevice* in_device;       // source read by the reader itself; null in push mode
    QAudioInput* audio_in;      // gates the reads by its state; null in push mode and WAV playback
    WavFile* wav_play;          // the source when it is a played WAV file
    DisplayPanel* display;      // not owned; null until setup_display
    WavFile* wav_rec;           // receives every raw block while recording
    char* in_buffer;            // raw read buffer of buffer_capacity bytes, owned
    qint64 in_buffer_size;      // bytes asked for per read
    int timer_id;               // the reader's read timer, 0 when none runs
    int shift_frames;           // channel-2 shift in the compound modes, frames
    int pad_frames1;            // zero frames ahead of channel 1 (negative shift)
    int pad_frames2;            // zero frames ahead of channel 2 (positive shift)
    fftw_plan fft_plan;         // kept real-to-complex plan, valid while fft_in is set
    double* fft_in;             // fft_len transform inputs, owned
    fftw_complex* fft_out;      // fft_len / 2 + 1 transform outputs, owned

signals:
    // A played WAV file has no more data.
    void read_end();

protected:
    void timerEvent(QTimerEvent* event) override;
    qint64 readData(char* data, qint64 len) override;
    qint64 writeData(const char* data, qint64 len) override;

private slots:
    void read_io_readyRead();

private:
    // The bytes asked for per read and per manual WAV sweep.
    void reset_read_size();
    // The edge trigger armed afresh, or the hold-off set up without one.
    void reset_trigger();
    // Channel-2 shift state of a compound mode; live input only.
    void reset_shift();
    // Releases and re-makes the transform for the current sweep length.
    void reset_fft();
    void free_fft();
    // Transforms fft_len values of the chosen channel (fft_offset); false
    // when it holds too few.
    bool fft_step();
    // Index of the first value the spectrum is taken from.
    qint64 fft_offset(const SweepBuffer& v) const;
    // The sweep the spectrum is taken from, null while it holds too few values.
    const SweepBuffer* fft_source() const;
    // Brings fft_amp up to date with the stored sweeps, before they change.
    void settle_spectrum();
    // How the stored sweeps are emptied or started afresh.
    enum SweepRestart {
        SWEEPS_EMPTY,    // emptied while the edge is awaited
        SWEEPS_CAPTURE,  // a capture starts
        SWEEPS_WAV       // a manual WAV sweep starts on its own frame
    };
    // Every emptying or fresh start of the stored sweeps comes through here,
    // so that a spectrum still owed to them is taken first.
    void restart_sweeps(SweepRestart how);
    // Arms the edge search afresh (waiting: whether it waits for its level):
    // it resumes at index 0 and the REPEAT chain starts over.
    void rearm_edge(bool waiting);
    // Drops k values from the front of one sweep. While channels are
    // combined, what it lacks is taken from its next values instead, so that
    // index i of both sweeps keeps pairing the same frames.
    void drop_front(SweepBuffer& v, qint64 k);
    // Drops k values from the front of both sweeps.
    void drop_both(qint64 k);
    // Empties both sweeps; while channels are combined, channel 2 keeps the
    // values that wait for their channel-1 partners.
    void empty_both();
    void show_waiting();
    // What making room leaves for the rest of a block.
    struct Room {
        bool collecting = false;  // the block only collects a hold-off period
        bool repeat_due = false;  // REPEAT moves the sweep once the block is stored
    };
    // Stored frames the block of len bytes yields; first becomes the byte
    // offset of the first of them.
    int frames_to_store(qint64 len, qint64& first);
    // Makes room for the m frames about to be stored, by the hold-off or the
    // edge trigger, only when they would overflow the sweep.
    Room make_room(int m);
    // Drops the whole hold-off periods and the carried fractions that fit;
    // true while the period is still being collected.
    bool drop_holdoff();
    // Rolls the oldest values out so that m more make a full sweep.
    void roll(int m);
    // Stores the m frames of one channel; while the edge is awaited on it,
    // the number of values before the edge that were dropped.
    int store_channel(SweepBuffer& v, const char* data, int m, int uart_bit);
    // An edge found at k1 in channel 1 or k2 in channel 2 trims the other
    // channel by as many values, so both start at the trigger point.
    void trim_at_edge(int k1, int k2);
    // Moves a REPEAT sweep on to its latest edge (repeat_due: the block
    // overflowed the sweep).
    void follow_repeat(bool repeat_due);
    // Empties the sweeps while the edge is awaited, else repaints the screen
    // or marks the spectrum due; nothing while collecting a hold-off period.
    void finish_block(bool collecting);
    // Appends n values decoded from the block, adds the loopback values and
    // hands them to the UART receiver; uart_bit is CH1 or CH2.
    void append_channel(SweepBuffer& v, const char* data, int n, int uart_bit);
    // Combines the pairs of frames that are complete since the last block.
    void combine();
    // Continues the REPEAT edge chain over the values appended to the edge
    // channel since the last block.
    void repeat_scan(const SweepBuffer& e);
    // Moves the sweep to the latest edge that still leaves a full sweep. With
    // may_wait (the block overflowed the sweep) and no edge after the trigger
    // point at all, the trigger waits again.
    void repeat_move(SweepBuffer& e, bool may_wait);
    // Reads one block from in_device and stores it; false when the device
    // had nothing (or failed), true also while no input runs.
    bool read_block();
    void note_empty_read();
    void repaint();

    int combine_mode;    // compound mode while stereo frames are combined, else 0
    int paired_frames;   // leading indices already combined
    qint64 lag_frames1;  // values of channel 1 still to drop as they arrive
    qint64 lag_frames2;  // the same for channel 2
    // REPEAT edge chain: positions (front_index based) of the band entries
    // after the trigger point, found as values arrive.
    struct RepeatChain {
        bool valid = false;
        bool in_band = true;  // skipping the band of the last edge
        qint64 pos = 0;       // next position to examine
        std::deque<qint64> edges;
        // Forgets the chain; the next scan starts on the trigger point. The
        // queue keeps its memory.
        void clear()
        {
            valid = false;
            in_band = true;
            pos = 0;
            edges.clear();
        }
    };
    RepeatChain chain;
    QVector<double> block_values;  // new values of one channel, outside the sweep
    bool empty_noted;              // reads are empty and that was logged
    int skip_frames;               // input frames still to skip before the next stored one
    qint64 sweep_read_bytes;       // bytes of one manual WAV sweep, read in_buffer_size at a time
    bool fft_stale;                // the stored sweep's spectrum is not yet computed
    bool fft_zero_due;             // fft_amp reads as silent until the next spectrum
};

#endif
