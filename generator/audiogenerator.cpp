#include "generator/audiogenerator.h"

#include "core/logpanel.h"
#include "core/pcm.h"
#include "core/settings.h"
#include "scope/displaypanel.h"
#include "uart/uarttx.h"

#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Periods are whole frames apart from rounding noise; this much of a frame is
// taken as noise when counting frames.
const double frame_tolerance = 1e-6;

// Phase units per Hz of frequency: a period is out_rate * phase_unit units and
// a frame advances frequency * phase_unit of them, so the frequency is kept to
// 2^-28 Hz, and twice a period still counts exactly in a double at every rate.
const double phase_unit = double(1 << 28);

// Longest period kept, in values (about 3 s at the highest output rate).
const int max_period_values = 1 << 24;

// Values of one period: the smallest whole count of frames that covers it.
// A period of whole frames must not get one value more, or the wave plays
// too low (1 kHz at 48 kHz would play 48 values + 1).
int period_count(double period, double frame_ms)
{
    if (!(period > 0.0) || !(frame_ms > 0.0))
        return 1;
    const double frames = period / frame_ms;
    if (!std::isfinite(frames))  // a frequency of 0 has no period to fill
        return 1;
    if (frames >= max_period_values)
        return max_period_values;
    return std::max(1, int(std::ceil(frames - frame_tolerance)));
}

qint64 cycle_for(int rate)
{
    return rate > 0 ? qint64(rate) * qint64(phase_unit) : 0;
}

qint64 step_for(double frequency, qint64 cycle)
{
    if (cycle <= 0 || !(frequency > 0.0) || !std::isfinite(frequency))
        return 0;
    return std::llround(std::fmod(frequency * phase_unit, double(cycle))) % cycle;
}

// (a * b) mod m without overflow.
qint64 mul_mod(qint64 a, qint64 b, qint64 m)
{
    __extension__ typedef unsigned __int128 wide;
    return m > 0 ? qint64(wide(a) * wide(b) % wide(m)) : 0;
}

// The value of a wave at a phase, for one frame whose phase advance is step.
// The continuous waves are taken at the frame's start; the edges of square
// and PWM at the frame nearest to them (the frame's middle decides), so a
// duty cycle comes out exact to the nearest frame in every period.
double wave_value(FunctionWave wave, double duty, qint64 phase, qint64 step, qint64 cycle, double amp, double zero)
{
    const double x = cycle > 0 ? double(phase) / double(cycle) : 0.0;  // 0 <= x < 1
    qint64 mid = 2 * phase + step;                                     // twice the phase of the frame's middle
    if (mid >= 2 * cycle)
        mid -= 2 * cycle;
    switch (wave) {
    case WAVE_OFF:
        return zero;
    case WAVE_FLAT:
        return zero + amp;
    case WAVE_SAWTOOTH:
        return zero - amp + 2.0 * amp * x;
    case WAVE_TRIANGLE:
        return x < 0.5 ? zero - amp + 4.0 * amp * x : zero + amp - 4.0 * amp * (x - 0.5);
    case WAVE_SQUARE:
        return mid < cycle ? zero + amp : zero - amp;
    case WAVE_PWM:
        return double(mid) < duty / 50.0 * double(cycle) ? zero + amp : zero;
    // The sine starts at a phase of 2 radians.
    case WAVE_SIN:
        return zero + amp * std::sin(2.0 * M_PI * x + 2.0);
    }
    return zero;  // a value that is no wave
}

// Keeps a value within the codes of the format, so that pcm2data never
// converts an out-of-range double.
double clamp_code(double value, const quint32 pcm_max, double below_zero, int sample_bytes, int sign)
{
    double lo;
    double hi;
    if (sign == QAudioFormat::Float || (sign == QAudioFormat::Unknown && sample_bytes == 4)) {
        lo = -2147483648.0;
        hi = 2147483648.0;
    } else if (below_zero > 0.0) {
        lo = -(double(pcm_max) + 1.0) / 2.0;
        hi = (double(pcm_max) - 1.0) / 2.0;
    } else {
        lo = 0.0;
        hi = double(pcm_max);
    }
    return std::min(hi, std::max(lo, value));
}

}  // namespace

AudioGenerator::AudioGenerator(Settings* settings, LogPanel* log, QObject* parent)
    : QIODevice(parent),
      uart_tx(nullptr),
      phase1(0),
      phase2(0),
      frame_ms(0),
      period1(0),
      period2(0),
      delay1(0),
      delay2(0),
      sample_bytes(0),
      frame_bytes(0),
      pcm_max(0),
      below_zero(0),
      pcm_zero(0),
      settings(settings),
      log(log),
      display(nullptr),
      push_device(nullptr),
      audio_output(nullptr),
      timer_id(0),
      fg1_size(0),
      fg1_pos(0),
      fg2_size(0),
      fg2_pos(0),
      gen_max(0),
      gen_zero(0),
      enc{0, 0, 0, 0, 0, 0, 0, 0},
      generating(false),
      generate_again(false),
      rate(0),
      cycle(0),
      voice1{GeneratorFunction(1), 0, 0, 0},
      voice2{GeneratorFunction(2), 0, 0, 0}
{
    voice1.function.wave = WAVE_OFF;
    voice2.function.wave = WAVE_OFF;
    uart_tx = new UartTx(settings, this);
    reset();
}

AudioGenerator::~AudioGenerator() = default;

void AudioGenerator::setup_display(DisplayPanel* display)
{
    this->display = display;
}

bool AudioGenerator::reset()
{
    frame_ms = settings->out_rate > 0 ? 1000.0 / settings->out_rate : 0.0;
    period1 = settings->fg1.period();
    period2 = settings->fg2.period();
    delay1 = settings->fg1.delay;
    delay2 = settings->fg2.delay;
    sample_bytes = settings->out_bits / 8;
    pcm_max = pcm_full_scale(sample_bytes, pcm_max);
    below_zero = pcm_below_zero(settings->out_sign, below_zero);
    // In loopback the values are added to captured samples, so silence is 0.
    pcm_zero = settings->out_mode == OUT_MODE_LOOPBACK ? 0.0 : (0.5 - below_zero) * pcm_max;
    frame_bytes = sample_bytes * settings->out_channels;
    uart_tx->reset(pcm_max, pcm_zero);
    follow_rate();
    // Both delays run again from here: the channels must then stand at the
    // same point of their waves, or the delay between them would move.
    const qint64 run = std::max(voice1.run, voice2.run);
    set_run(voice1, run);
    set_run(voice2, run);
    show_phases();
    return true;
}

void AudioGenerator::follow_rate()
{
    rate = settings->out_rate;
    frame_ms = rate > 0 ? 1000.0 / rate : 0.0;
    cycle = cycle_for(rate);
    voice1.step = step_for(voice1.function.frequency, cycle);
    voice2.step = step_for(voice2.function.frequency, cycle);
    set_run(voice1, voice1.run);
    set_run(voice2, voice2.run);
}

void AudioGenerator::set_run(Voice& voice, qint64 run)
{
    voice.run = std::max<qint64>(0, run);
    voice.phase = mul_mod(voice.run, voice.step, cycle);
}

void AudioGenerator::advance(Voice& voice, qint64 frames)
{
    voice.run += frames;
    if (cycle <= 0)
        return;
    const qint64 count = frames < 0 ? -frames : frames;
    // A short step needs no wide product (step < cycle < 2^51 at every rate
    // the settings take).
    const bool narrow = count < 4096 && cycle < (qint64(1) << 51);
    const qint64 turn = narrow ? count * voice.step % cycle : mul_mod(count, voice.step, cycle);
    voice.phase = frames < 0 ? (voice.phase - turn + cycle) % cycle : (voice.phase + turn) % cycle;
}

double AudioGenerator::voice_value(const Voice& voice) const
{
    const double amp = pcm_max * 0.5 * voice.function.peak / 100.0;
    return wave_value(voice.function.wave, voice.function.duty, voice.phase, voice.step, cycle, amp, pcm_zero);
}

void AudioGenerator::show_phases()
{
    auto view = [this](const Voice& voice, double& phase, qint64& pos, qint64 size) {
        const qint64 frame = voice.step > 0 ? voice.phase / voice.step : 0;
        phase = frame_ms * (voice.step > 0 ? double(voice.phase) / double(voice.step) : 0.0);
        pos = sample_bytes > 0 && frame * sample_bytes < size ? frame * sample_bytes : 0;
    };
    view(voice1, phase1, fg1_pos, fg1_size);
    view(voice2, phase2, fg2_pos, fg2_size);
}

AudioGenerator::OutFormat AudioGenerator::current_format() const
{
    return OutFormat{
        frame_ms, cycle, pcm_max, below_zero, pcm_zero, sample_bytes, settings->out_sign, settings->out_endian};
}

void AudioGenerator::generate()
{
    // A progress repaint can run a start that wants to regenerate: let the
    // running generation go round once more instead of nesting.
    if (generating) {
        generate_again = true;
        return;
    }
    generating = true;
    do {
        generate_again = false;
        const OutFormat format = current_format();
        const GeneratorFunction function1 = settings->fg1;
        const GeneratorFunction function2 = settings->fg2;
        // The old periods stay in use until both new ones are complete; they
        // are swapped in with no event processing in between.
        QVector<double> values1;
        QVector<double> values2;
        generate_period(function1, format, values1);
        generate_period(function2, format, values2);

        pcm1.swap(values1);
        pcm2.swap(values2);
        period1 = function1.period();
        period2 = function2.period();
        gen_max = format.pcm_max;
        gen_zero = format.pcm_zero;
        voice1.function = function1;
        voice2.function = function2;
        follow_rate();
        // Both waves start again at the beginning of their periods.
        set_run(voice1, 0);
        set_run(voice2, 0);
        fg1_pos = 0;
        fg2_pos = 0;
        encode(format);
    } while (generate_again);
    generating = false;
}

void AudioGenerator::generate(GeneratorFunction& function, QVector<double>& pcm)
{
    // Made apart and appended at the end: the progress repaints may run code
    // that touches the caller's vector.
    QVector<double> values;
    generate_period(function, current_format(), values);
    pcm += values;
}

void AudioGenerator::generate_period(const GeneratorFunction& function, const OutFormat& format, QVector<double>& pcm)
{
    const double period = function.period();
    const int n = function.wave == WAVE_OFF ? 1 : period_count(period, format.frame_ms);
    const double amp = format.pcm_max * 0.5 * function.peak / 100.0;
    const double zero = format.pcm_zero;
    const qint64 step = step_for(function.frequency, format.cycle);
    qint64 phase = 0;

    const QString head = QStringLiteral("GENERATING FG%1 SAMPLES, PLEASE WAIT\n\n").arg(function.id);
    QString progress;
    if (display)
        display->set_error(ERR_WARNING, head + progress, true);

    const int first = pcm.size();
    const bool known = is_function_wave(function.wave);
    if (known)
        pcm.resize(first + n);
    double* out = known ? pcm.data() + first : nullptr;

    qint64 shown = 0;       // largest percentage reached
    qint64 next_check = 0;  // first value index at which the percentage grows
    for (int i = 0; i < n; ++i) {
        // The frames of the first period, as playback produces them.
        if (out) {
            out[i] = wave_value(function.wave, function.duty, phase, step, format.cycle, amp, zero);
            phase = format.cycle > 0 ? (phase + step) % format.cycle : 0;
        }
        if (i < n - 1 && i >= next_check) {
            const qint64 p = qint64(i + 1) * 100 / n;
            if (p > shown) {
                shown = p;
                if (p % 3 == 0) {
                    progress += '#';
                    if (display)
                        display->set_error(ERR_WARNING, head + progress, true);
                }
            }
            next_check = ((shown + 1) * n + 99) / 100 - 1;
        }
    }

    const int made = pcm.size() - first;
    if (made == n)
        log_write(log, ERR_NOTICE,
                  QStringLiteral("FG%1: generated %2 / %3 samples.").arg(function.id).arg(made).arg(n));
    else
        log_write(log, ERR_WARNING,
                  QStringLiteral("FG%1: generated %2 samples, expected %3.").arg(function.id).arg(made).arg(n));
}

void AudioGenerator::encode(const OutFormat& format)
{
    const int sb = format.sample_bytes;
    const bool codable = sb >= 1 && sb <= 4;
    const bool same_scale = gen_max == format.pcm_max && gen_zero == format.pcm_zero;
    const double scale = gen_max ? double(format.pcm_max) / gen_max : 0.0;
    const int old_sb = enc.sample_bytes;

    auto build = [&](const QVector<double>& pcm, QByteArray& bytes, qint64& size, qint64& pos) {
        const qint64 index = old_sb > 0 ? pos / old_sb : 0;
        if (!codable) {
            bytes.clear();
            size = 0;
            pos = 0;
            return;
        }
        QByteArray fresh(pcm.size() * sb, Qt::Uninitialized);
        char* dst = fresh.data();
        for (double v : pcm) {
            if (!same_scale)
                v = gen_max ? format.pcm_zero + (v - gen_zero) * scale : format.pcm_zero;
            v = clamp_code(v, format.pcm_max, format.below_zero, sb, format.sign);
            pcm2data(v, dst, sb, QAudioFormat::SampleType(format.sign), QAudioFormat::Endian(format.endian));
            dst += sb;
        }
        bytes.swap(fresh);
        size = bytes.size();
        pos = index < pcm.size() ? index * sb : 0;
    };
    build(pcm1, fg1_bytes, fg1_size, fg1_pos);
    build(pcm2, fg2_bytes, fg2_size, fg2_pos);
    enc = format;
}

bool AudioGenerator::encoding_current() const
{
    return enc.sample_bytes == sample_bytes && enc.sign == settings->out_sign && enc.endian == settings->out_endian
           && enc.pcm_max == pcm_max && enc.pcm_zero == pcm_zero;
}

bool AudioGenerator::start(QIODevice* push_device, QAudioOutput* output)
{
    voice1.run = 0;
    voice2.run = 0;
    push_rest.clear();
    reset();

    const ErrLevel level = pcm1.isEmpty() && pcm2.isEmpty() ? ERR_NOTICE : ERR_INFO;
    auto count_text = [](const GeneratorFunction& f, const QVector<double>& pcm) {
        return f.wave < 1 ? QStringLiteral("OFF") : QStringLiteral("%1 samples").arg(pcm.size());
    };
    log_write(log, level,
              QStringLiteral("FG1[%1]: %2, FG2[%3]: %4")
                  .arg(count_text(settings->fg1, pcm1), settings->fg1.to_string(), count_text(settings->fg2, pcm2),
                       settings->fg2.to_string()));

    // The periods are made for one scale: a new length, sample size or zero
    // line (device or loopback) needs new values; a new type or byte order
    // with the same scale only new bytes. A new rate that keeps the length
    // keeps the values, as a new shape does.
    const int n1 = settings->fg1.wave == WAVE_OFF ? 1 : period_count(settings->fg1.period(), frame_ms);
    const int n2 = settings->fg2.wave == WAVE_OFF ? 1 : period_count(settings->fg2.period(), frame_ms);
    if (pcm1.size() != n1 || pcm2.size() != n2 || gen_max != pcm_max || gen_zero != pcm_zero) {
        log_write(log, ERR_WARNING, QStringLiteral("Regenerating functions."));
        generate();
    } else if (!encoding_current()) {
        encode(current_format());
    }

    if (timer_id)
        killTimer(timer_id);
    timer_id = 0;
    this->push_device = push_device;
    audio_output = output;
    if (push_device)
        timer_id = startTimer(std::max(0, settings->out_push));

    // Unbuffered: each read of the output reaches readData with its own
    // length, so no partial frame sits in a buffer between two reads.
    return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void AudioGenerator::stop()
{
    if (timer_id)
        killTimer(timer_id);
    timer_id = 0;
    push_device = nullptr;
    audio_output = nullptr;
    push_rest.clear();
    reset();
    close();
}

double AudioGenerator::read_pcm1(int frames)
{
    return read_pcm(1, delay1, voice1, frames);
}

double AudioGenerator::read_pcm2(int frames)
{
    return read_pcm(2, delay2, voice2, frames);
}

double AudioGenerator::read_pcm(int channel, double& delay, Voice& voice, int frames)
{
    if (settings->out_rate != rate)
        follow_rate();
    int left = std::max(1, frames);
    const bool uart = settings->uart_tx_ch == channel;
    // The start delay runs down first, frame by frame, for as many frames as
    // come nearest to it; a stored frame that falls into it shows the zero
    // level.
    bool in_delay = false;
    while (left > 0 && delay > frame_ms * 0.5) {
        delay -= frame_ms;
        --left;
        in_delay = true;
    }
    if (left == 0)
        return pcm_zero;
    double value = pcm_zero;
    if (!in_delay) {
        if (uart && !uart_tx->pcm_queue.isEmpty())
            value = uart_tx->read_pcm();
        else
            value = voice_value(voice);
    }
    // The wave runs on underneath UART values.
    advance(voice, left);
    if (!in_delay)
        --left;
    // The frames between stored ones go out unseen, UART values included.
    if (uart && left > 0 && !uart_tx->pcm_queue.isEmpty())
        uart_tx->skip(left);
    show_phases();
    return value;
}

int AudioGenerator::fill_channel(char* data, int frames, int channel, double& delay, Voice& voice)
{
    int done = 0;
    if (!uart_tx->pcm_queue.isEmpty() && settings->uart_tx_ch == channel) {
        const qint64 used = uart_tx->read_data(data, qint64(frames) * frame_bytes);
        done = int(std::min<qint64>(frames, (used + frame_bytes - 1) / frame_bytes));
    }

    const QAudioFormat::SampleType type = QAudioFormat::SampleType(settings->out_sign);
    const QAudioFormat::Endian endian = QAudioFormat::Endian(settings->out_endian);
    char zero[4];
    pcm2data(clamp_code(pcm_zero, pcm_max, below_zero, sample_bytes, type), zero, sample_bytes, type, endian);
    char* dst = data + qint64(done) * frame_bytes;
    while (delay > frame_ms * 0.5 && done < frames) {
        std::memcpy(dst, zero, sample_bytes);
        delay -= frame_ms;
        dst += frame_bytes;
        ++done;
    }

    // Every frame from the exact phase: no period is rounded to whole frames.
    voice.run += frames - done;
    for (; done < frames; ++done, dst += frame_bytes) {
        const double v = clamp_code(voice_value(voice), pcm_max, below_zero, sample_bytes, type);
        pcm2data(v, dst, sample_bytes, type, endian);
        voice.phase += voice.step;
        if (voice.phase >= cycle)
            voice.phase -= cycle;
    }
    return frames;
}

qint64 AudioGenerator::readData(char* data, qint64 len)
{
    if (len <= 0)
        return 0;
    // No sample size: there is no frame to fill and no level to encode.
    if (sample_bytes < 1 || sample_bytes > 4 || frame_bytes <= 0) {
        std::memset(data, 0, size_t(len));
        return len;
    }
    // A reset while playing may have changed the format under the buffers.
    if (!encoding_current())
        encode(current_format());

    if (settings->out_rate != rate)
        follow_rate();

    const qint64 frames = std::min<qint64>(len / frame_bytes, 0x7fffffff);
    fill_channel(data, int(frames), 1, delay1, voice1);
    if (settings->out_channels == 2)
        fill_channel(data + sample_bytes, int(frames), 2, delay2, voice2);
    show_phases();
    return frames * frame_bytes;
}

qint64 AudioGenerator::writeData(const char* data, qint64 len)
{
    Q_UNUSED(data);
    Q_UNUSED(len);
    return 0;
}

void AudioGenerator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_id) {
        QIODevice::timerEvent(event);
        return;
    }
    if (!push_device || !audio_output || audio_output->state() == QAudio::StoppedState || frame_bytes <= 0)
        return;

    if (!push_rest.isEmpty()) {
        const qint64 w = push_device->write(push_rest);
        if (w > 0)
            push_rest.remove(0, int(w));
        if (!push_rest.isEmpty())
            return;
    }

    qint64 n = audio_output->bytesFree();
    n -= n % frame_bytes;
    if (n <= 0)
        return;
    QByteArray buffer(int(n), Qt::Uninitialized);
    n = readData(buffer.data(), n);
    qint64 w = push_device->write(buffer.constData(), n);
    if (w < 0)
        w = 0;
    if (const qint64 part = w % frame_bytes) {
        push_rest = buffer.mid(int(w), int(frame_bytes - part));
        w += frame_bytes - part;
    }

    // Frames not taken are produced again next time: the waves step back by
    // as many samples. Delays and UART values are not given back.
    const qint64 back = (n - w) / frame_bytes;
    if (back <= 0)
        return;
    advance(voice1, -back);
    if (settings->out_channels == 2)
        advance(voice2, -back);
    show_phases();
}
