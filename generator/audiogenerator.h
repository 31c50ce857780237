#ifndef KARVELITH_GENERATOR_AUDIOGENERATOR_H
#define KARVELITH_GENERATOR_AUDIOGENERATOR_H

#include "core/generatorfunction.h"

#include <QAudioOutput>
#include <QByteArray>
#include <QIODevice>
#include <QVector>

class DisplayPanel;
class LogPanel;
class Settings;
class UartTx;

// The signal source of the two function generators: generator 1 on output
// channel 1, generator 2 on channel 2. Each generation fixes the waves'
// parameters and keeps the first period of each as PCM sample values (and
// encoded in the output format) for the log and the screen; playback computes
// every frame from an exact phase, so a wave plays at its set frequency at
// every rate: read by the audio output (pull), written into the output's
// device from the push timer, or handed out value by value to the capture
// engine in loopback.
class AudioGenerator : public QIODevice
{
    Q_OBJECT

public:
    AudioGenerator(Settings* settings, LogPanel* log, QObject* parent);
    ~AudioGenerator() override;

    void setup_display(DisplayPanel* display);

    // Recomputes the format members from the settings and restarts both start
    // delays. The waves go on where they stood, the one behind taken up to the
    // one ahead, so that after the delays the channels keep their set delay.
    bool reset() override;

    // Regenerates and encodes both generators.
    void generate();
    // Appends one period of the generator's values to pcm.
    void generate(GeneratorFunction& function, QVector<double>& pcm);

    bool start(QIODevice* push_device, QAudioOutput* output);
    void stop();

    // Loopback: the value of generator 1 or 2 for one stored frame, which
    // stands for `frames` output frames (the capture's sampling ratio): the
    // value of the first, and the generator, its start delay and the UART
    // values of its channel move on by all of them.
    double read_pcm1(int frames = 1);
    double read_pcm2(int frames = 1);

    QVector<double> pcm1;  // one period of generator 1, PCM sample values
    QVector<double> pcm2;  // one period of generator 2
    UartTx* uart_tx;       // owned (child object)
    double phase1;         // ms into the period of generator 1
    double phase2;         // ms into the period of generator 2
    double frame_ms;       // duration of one output frame
    double period1;        // ms, 0 while the generator is off
    double period2;
    double delay1;  // remaining start delay, ms
    double delay2;
    int sample_bytes;            // bytes per output sample
    int frame_bytes;             // bytes per output frame
    quint32 pcm_max;             // full scale of the output sample size
    double below_zero;           // fraction of the full scale below code 0
    double pcm_zero;             // the zero level, PCM units
    Settings* settings;          // not owned
    LogPanel* log;               // not owned
    DisplayPanel* display;       // not owned; null until setup_display
    QIODevice* push_device;      // device written by the push timer, else null
    QAudioOutput* audio_output;  // not owned
    int timer_id;                // push timer, 0 when none
    QByteArray fg1_bytes;        // generator 1's period in the output format
    qint64 fg1_size;             // bytes
    qint64 fg1_pos;              // byte position of the next frame's sample in that period
    QByteArray fg2_bytes;
    qint64 fg2_size;
    qint64 fg2_pos;

protected:
    void timerEvent(QTimerEvent* event) override;
    // Fills whole frames only and returns the bytes of those frames; the
    // bytes of an incomplete last frame are left as they were.
    qint64 readData(char* data, qint64 len) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    // What a period is computed and encoded for; generate() works on a copy
    // taken at its start, since its progress display lets resets run.
    struct OutFormat {
        double frame_ms;
        qint64 cycle;  // phase units of one period: out_rate * phase_unit
        quint32 pcm_max;
        double below_zero;
        double pcm_zero;
        int sample_bytes;
        int sign;
        int endian;
    };

    OutFormat current_format() const;
    void generate_period(const GeneratorFunction& function, const OutFormat& format, QVector<double>& pcm);
    // Rebuilds both byte buffers from pcm1 and pcm2 for the given format,
    // keeping each generator at the same sample of its period.
    void encode(const OutFormat& format);
    bool encoding_current() const;
    // One generator as it plays. Its phase is a whole count of 1/cycle parts
    // of a period, so it never drifts and a period need not be a whole number
    // of frames; run counts the frames of wave played since the last restart.
    struct Voice {
        GeneratorFunction function;  // as last generated: edits wait for GENERATE
        qint64 step;                 // phase advance per frame
        qint64 phase;                // 0 <= phase < cycle
        qint64 run;
    };

    double voice_value(const Voice& voice) const;
    void advance(Voice& voice, qint64 frames);
    void set_run(Voice& voice, qint64 run);
    // Takes up a new out_rate: the waves keep their frequency and place.
    void follow_rate();
    // The views of the voices kept in phase1/2 and fg1/2_pos.
    void show_phases();
    double read_pcm(int channel, double& delay, Voice& voice, int frames);
    int fill_channel(char* data, int frames, int channel, double& delay, Voice& voice);

    // Scale pcm1 and pcm2 were generated for.
    quint32 gen_max;
    double gen_zero;
    // Format the byte buffers hold.
    OutFormat enc;
    bool generating;
    bool generate_again;
    int rate;      // out_rate the voices' steps are for
    qint64 cycle;  // phase units of one period at that rate
    Voice voice1;
    Voice voice2;
    // The rest of a frame the push device took only in part; written first
    // on the next tick so the stream stays frame-aligned.
    QByteArray push_rest;
};

#endif
