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
// taken as noise when counting frames and when a delay runs down.
const double frame_tolerance = 1e-6;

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

// Copies samples of one channel from the encoded period into count frames,
// wrapping at the end of the period. The size is a template argument so the
// copy is a fixed-size move per frame.
template <int SB>
void copy_samples(char* dst, int stride, int count, const char* src, qint64 size, qint64& pos)
{
    qint64 p = pos;
    for (int i = 0; i < count; ++i) {
        std::memcpy(dst, src + p, SB);
        dst += stride;
        p += SB;
        if (p >= size)
            p = 0;
    }
    pos = p;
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
      enc{0, 0, 0, 0, 0, 0, 0},
      generating(false),
      generate_again(false)
{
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
    return true;
}

AudioGenerator::OutFormat AudioGenerator::current_format() const
{
    return OutFormat{frame_ms, pcm_max, below_zero, pcm_zero, sample_bytes, settings->out_sign, settings->out_endian};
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

void AudioGenerator::generate_period(const GeneratorFunction& function, const OutFormat& format,
                                     QVector<double>& pcm)
{
    const double period = function.period();
    const int n = function.wave == WAVE_OFF ? 1 : period_count(period, format.frame_ms);
    const double duty_ms = period * function.duty / 100.0;
    const double amp = format.pcm_max * 0.5 * function.peak / 100.0;
    const double zero = format.pcm_zero;
    const double high = zero + amp;
    const double low = zero - amp;
    const int half = n / 2;
    const double sin_step = M_PI * function.frequency * 2.0 * format.frame_ms / 1000.0;
    const double duty_limit = duty_ms + format.frame_ms * frame_tolerance;

    const QString head = QString("GENERATING FG%1 SAMPLES, PLEASE WAIT\n\n").arg(function.id);
    QString progress;
    if (display)
        display->set_error(ERR_WARNING, head + progress, true);

    const int first = pcm.size();
    const bool known = function.wave == WAVE_OFF || function.wave == WAVE_FLAT
                       || function.wave == WAVE_SAWTOOTH || function.wave == WAVE_TRIANGLE
                       || function.wave == WAVE_SQUARE || function.wave == WAVE_PWM
                       || function.wave == WAVE_SIN;
    if (known)
        pcm.resize(first + n);
    double* out = known ? pcm.data() + first : nullptr;

    qint64 shown = 0;       // largest percentage reached
    qint64 next_check = 0;  // first value index at which the percentage grows
    for (int i = 0; i < n; ++i) {
        if (out) {
            double v;
            switch (function.wave) {
            case WAVE_FLAT: v = high; break;
            case WAVE_SAWTOOTH: v = low + 2.0 * amp * i / n; break;
            case WAVE_TRIANGLE: v = i < half ? low + 4.0 * amp * i / n : high - 4.0 * amp * (i - half) / n; break;
            case WAVE_SQUARE: v = i < half ? high : low; break;
            case WAVE_PWM: v = i * format.frame_ms <= duty_limit ? high : zero; break;
            // The sine starts at a phase of 2 radians.
            case WAVE_SIN: v = zero + amp * std::sin(sin_step * i + 2.0); break;
            default: v = zero; break;
            }
            out[i] = v;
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

    if (!log)
        return;
    const int made = pcm.size() - first;
    if (made == n)
        log->write(ERR_NOTICE, QString("FG%1: generated %2 / %3 samples.").arg(function.id).arg(made).arg(n), false);
    else
        log->write(ERR_WARNING, QString("FG%1: generated %2 samples, expected %3.").arg(function.id).arg(made).arg(n),
                   false);
}

double AudioGenerator::rescaled(double value) const
{
    if (gen_max == pcm_max && gen_zero == pcm_zero)
        return value;
    if (gen_max == 0)
        return pcm_zero;
    return pcm_zero + (value - gen_zero) * (double(pcm_max) / gen_max);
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
    phase1 = 0;
    phase2 = 0;
    fg1_pos = 0;
    fg2_pos = 0;
    push_rest.clear();
    reset();

    const ErrLevel level = pcm1.isEmpty() && pcm2.isEmpty() ? ERR_NOTICE : ERR_INFO;
    auto count_text = [](const GeneratorFunction& f, const QVector<double>& pcm) {
        return f.wave < 1 ? QString("OFF") : QString("%1 samples").arg(pcm.size());
    };
    if (log)
        log->write(level,
                   QString("FG1[%1]: %2, FG2[%3]: %4")
                       .arg(count_text(settings->fg1, pcm1), settings->fg1.to_string(),
                            count_text(settings->fg2, pcm2), settings->fg2.to_string()),
                   false);

    // The periods are made for one scale: a new length, sample size or zero
    // line (device or loopback) needs new values; a new type or byte order
    // with the same scale only new bytes. A new rate that keeps the length
    // keeps the values, as a new shape does.
    const int n1 = settings->fg1.wave == WAVE_OFF ? 1 : period_count(settings->fg1.period(), frame_ms);
    const int n2 = settings->fg2.wave == WAVE_OFF ? 1 : period_count(settings->fg2.period(), frame_ms);
    if (pcm1.size() != n1 || pcm2.size() != n2 || gen_max != pcm_max || gen_zero != pcm_zero) {
        if (log)
            log->write(ERR_WARNING, "Regenerating functions.", false);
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
    return read_pcm(1, delay1, phase1, period1, pcm1, frames);
}

double AudioGenerator::read_pcm2(int frames)
{
    return read_pcm(2, delay2, phase2, period2, pcm2, frames);
}

double AudioGenerator::read_pcm(int channel, double& delay, double& phase, double period, const QVector<double>& pcm,
                                int frames)
{
    int left = std::max(1, frames);
    const bool uart = settings->uart_tx_ch == channel;
    // The start delay runs down first, frame by frame; a stored frame that
    // falls into it shows the zero level.
    bool in_delay = false;
    while (left > 0 && delay > frame_ms * frame_tolerance) {
        delay -= frame_ms;
        --left;
        in_delay = true;
    }
    if (left == 0)
        return pcm_zero;
    // The phase only ever holds whole frames, so its index is rounded, not
    // floored: a sum of frame_ms a hair below a whole frame must not repeat
    // the previous value. It wraps after the last value of the period.
    qint64 k = 0;
    if (frame_ms > 0.0) {
        k = std::llround(phase / frame_ms);
        const qint64 count = period_count(period, frame_ms);
        qint64 next = k + 1 >= count ? 0 : k + 1;
        next = (next + left - 1) % count;
        phase = next * frame_ms;
    }
    double value = pcm_zero;
    if (!in_delay) {
        if (uart && !uart_tx->pcm_queue.isEmpty())
            value = uart_tx->read_pcm();
        else
            value = k < pcm.size() ? rescaled(pcm[int(k)]) : pcm_zero;
        --left;
    }
    // The frames between stored ones go out unseen, UART values included.
    if (uart && left > 0 && !uart_tx->pcm_queue.isEmpty())
        uart_tx->skip(left);
    return value;
}

int AudioGenerator::fill_channel(char* data, int frames, int channel, double& delay, const QByteArray& bytes,
                                 qint64& pos)
{
    int done = 0;
    if (!uart_tx->pcm_queue.isEmpty() && settings->uart_tx_ch == channel) {
        const qint64 used = uart_tx->read_data(data, qint64(frames) * frame_bytes);
        done = int(std::min<qint64>(frames, (used + frame_bytes - 1) / frame_bytes));
    }

    char zero[4];
    pcm2data(clamp_code(pcm_zero, pcm_max, below_zero, sample_bytes, settings->out_sign), zero, sample_bytes,
             QAudioFormat::SampleType(settings->out_sign), QAudioFormat::Endian(settings->out_endian));
    char* dst = data + qint64(done) * frame_bytes;
    while (delay > frame_ms * frame_tolerance && done < frames) {
        std::memcpy(dst, zero, sample_bytes);
        delay -= frame_ms;
        dst += frame_bytes;
        ++done;
    }

    const int rest = frames - done;
    const qint64 size = bytes.size();
    if (rest <= 0)
        return frames;
    // A generator without values (an unknown wave) plays its zero level.
    if (size < sample_bytes || pos + sample_bytes > size) {
        for (int i = 0; i < rest; ++i, dst += frame_bytes)
            std::memcpy(dst, zero, sample_bytes);
        pos = 0;
        return frames;
    }
    const char* src = bytes.constData();
    switch (sample_bytes) {
    case 1: copy_samples<1>(dst, frame_bytes, rest, src, size, pos); break;
    case 2: copy_samples<2>(dst, frame_bytes, rest, src, size, pos); break;
    case 3: copy_samples<3>(dst, frame_bytes, rest, src, size, pos); break;
    default: copy_samples<4>(dst, frame_bytes, rest, src, size, pos); break;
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

    const qint64 frames = std::min<qint64>(len / frame_bytes, 0x7fffffff);
    fill_channel(data, int(frames), 1, delay1, fg1_bytes, fg1_pos);
    if (settings->out_channels == 2)
        fill_channel(data + sample_bytes, int(frames), 2, delay2, fg2_bytes, fg2_pos);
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
    auto step_back = [&](qint64& pos, qint64 size) {
        if (size < sample_bytes)
            return;
        const qint64 samples = size / sample_bytes;
        qint64 index = pos / sample_bytes - back % samples;
        if (index < 0)
            index += samples;
        pos = index * sample_bytes;
    };
    step_back(fg1_pos, fg1_size);
    if (settings->out_channels == 2)
        step_back(fg2_pos, fg2_size);
}
