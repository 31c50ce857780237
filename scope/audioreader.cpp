#include "scope/audioreader.h"

#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/pcm.h"
#include "core/savefile.h"
#include "core/settings.h"
#include "generator/audiogenerator.h"
#include "scope/displaypanel.h"
#include "uart/uartrx.h"
#include "wav/wavfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

int clamp_int(qint64 v)
{
    return int(std::max<qint64>(INT_MIN, std::min<qint64>(INT_MAX, v)));
}

bool is_compound(int mode)
{
    return mode & (CH1_PLUS_CH2 | CH1_MINUS_CH2 | CH1_X_CH2);
}

// First index in [from, to) whose value lies within tol of level (the band
// around the trigger level); `to` when there is none.
qint64 find_in_band(const double* v, qint64 from, qint64 to, double level, double tol)
{
    for (qint64 i = from; i < to; ++i) {
        if (std::fabs(v[i] - level) < tol)
            return i;
    }
    return to;
}

// amp[k] = |out[k]| * scale for `bins` interleaved complex values.
void amplitudes(const double* out, double* amp, qint64 bins, double scale)
{
    for (qint64 k = 0; k < bins; ++k) {
        const double re = out[2 * k];
        const double im = out[2 * k + 1];
        amp[k] = std::sqrt(re * re + im * im) * scale;
    }
}

}  // namespace

AudioReader::AudioReader(Settings* settings, LogPanel* log, AudioGenerator* generator, QObject* parent)
    : QIODevice(parent),
      buffer_capacity(1048576),
      uart_rx(nullptr),
      elapsed_ms(0),
      frame_ms(0),
      sample_bytes(0),
      frame_bytes(0),
      stride_bytes(0),
      sweep_frames(0),
      pcm_max(0),
      edge_tolerance(0),
      below_zero(0),
      pcm_zero(0),
      holdoff_frames(0),
      holdoff_fraction(0),
      holdoff_carry(0),
      edge_waiting(false),
      edge_pos(0),
      edge_level(0),
      fft_len(0),
      settings(settings),
      log(log),
      generator(generator),
      in_device(nullptr),
      audio_in(nullptr),
      wav_play(nullptr),
      display(nullptr),
      wav_rec(nullptr),
      in_buffer(nullptr),
      in_buffer_size(0),
      timer_id(0),
      shift_frames(0),
      pad_frames1(0),
      pad_frames2(0),
      fft_plan(nullptr),
      fft_in(nullptr),
      fft_out(nullptr),
      combine_mode(0),
      paired_frames(0),
      lag_frames1(0),
      lag_frames2(0),
      empty_noted(false),
      skip_frames(0),
      sweep_read_bytes(0),
      fft_stale(false),
      fft_zero_due(false)
{
    in_buffer = new char[size_t(buffer_capacity)];
    uart_rx = new UartRx(settings, this);
    reset();
}

AudioReader::~AudioReader()
{
    if (timer_id)
        killTimer(timer_id);
    free_fft();
    delete[] in_buffer;
}

void AudioReader::setup_display(DisplayPanel* display)
{
    this->display = display;
}

void AudioReader::repaint()
{
    if (display)
        display->request_frame();
}

bool AudioReader::reset()
{
    const qint64 rate = settings->in_rate;
    const qint64 ratio = settings->timebase_ratio;
    const qint64 dt = settings->timebase_dt;

    sample_bytes = std::max(0, settings->in_bits / 8);
    frame_bytes = clamp_int(qint64(std::max(0, settings->in_channels)) * sample_bytes);
    stride_bytes = ratio > 0 ? clamp_int(ratio * frame_bytes) : 0;
    frame_ms = rate > 0 ? 1000.0 / double(rate) * double(ratio) : 0.0;
    // A smaller ratio owes fewer frames; the spacing across the change is
    // kept as far as it can be.
    skip_frames = ratio > 0 ? int(std::min<qint64>(skip_frames, ratio - 1)) : 0;
    // Integer arithmetic: the floating form loses a frame for many settings.
    sweep_frames = (rate > 0 && ratio > 0 && dt > 0) ? clamp_int(dt * rate / (1000 * ratio)) : 0;

    pcm_max = pcm_full_scale(sample_bytes, pcm_max);
    edge_tolerance = pcm_max / 100.0;
    below_zero = pcm_below_zero(settings->in_type, below_zero);
    pcm_zero = (0.5 - below_zero) * pcm_max;

    reset_read_size();
    reset_trigger();

    combine_mode = 0;
    // A spectrum still owed to the last block is taken before the sweeps
    // change, unless the set-up below starts it afresh anyway.
    if (settings->x_in() && settings->mode_axes == AXES_F_A)
        fft_stale = false;
    else
        settle_spectrum();
    if (settings->x_in()) {
        reset_shift();
        if (settings->mode_axes == AXES_F_A)
            reset_fft();
    }

    // What a sweep holds at most in steady state: its length, a hold-off
    // period collected on top and the shift's padding.
    const int expected = clamp_int(qint64(sweep_frames) + holdoff_frames + std::max(pad_frames1, pad_frames2));
    pcm1.set_expected(expected);
    pcm2.set_expected(expected);

    uart_rx->reset(pcm_max, below_zero);
    return true;
}

void AudioReader::reset_read_size()
{
    const qint64 rate = settings->in_rate;
    const qint64 dt = settings->timebase_dt;
    qint64 size = buffer_capacity;
    if (settings->wav_mode == WAV_MODE_PLAY) {
        size = rate * frame_bytes * dt / 1000;
        if (settings->in_push >= 0)
            size = std::min(size, rate * frame_bytes * settings->in_push / 1000);
    }
    sweep_read_bytes = 0;
    if (frame_bytes > 0) {
        size -= size % frame_bytes;
        if (size < 2 * qint64(frame_bytes))
            size = 2 * qint64(frame_bytes);
        // A manual sweep reads its whole time, in as many reads as it takes,
        // and ends on a whole stride so that it stores exactly its frames.
        sweep_read_bytes = size;
        if (stride_bytes > 0 && size >= stride_bytes)
            sweep_read_bytes -= size % stride_bytes;
        if (size > buffer_capacity)
            size = buffer_capacity - buffer_capacity % frame_bytes;
    } else if (size < 0) {
        size = 0;
    }
    in_buffer_size = size;
}

void AudioReader::reset_trigger()
{
    rearm_edge(settings->trigger_edge_type != EDGE_OFF);
    holdoff_carry = 0;
    holdoff_frames = 0;
    holdoff_fraction = 0;
    if (edge_waiting) {
        edge_level = pcm_zero + pcm_max * 0.5 / 100 * settings->trigger_edge_threshold;
        return;
    }
    edge_level = 0;
    const qint64 rate = settings->in_rate;
    const double t = settings->trigger_holdoff;
    if (!std::isfinite(t) || t <= 0 || rate <= 0)
        return;
    // The hold-off in millionths of a millisecond, so that times the user
    // typed in decimals count whole frames exactly.
    const double units = std::min(std::round(t * 1e6), 1e15);
    const __int128 scaled = __int128(rate) * __int128(qint64(units));
    const __int128 whole = scaled / 1000000000;
    if (whole > 0) {
        holdoff_frames = whole > INT_MAX ? INT_MAX : int(whole);
        holdoff_fraction = whole > INT_MAX ? 0.0 : double(qint64(scaled % 1000000000)) / 1e9;
    }
}

void AudioReader::reset_shift()
{
    const int mode = settings->mode_channel;
    if (is_compound(mode)) {
        const int f = clamp_int(qint64(settings->mode_shift_x) * sweep_frames / 1000);
        if (f != shift_frames) {
            shift_frames = f;
            pad_frames1 = f < 0 ? -f : 0;
            pad_frames2 = f > 0 ? f : 0;
            log_write(log, ERR_WARNING,
                      tr("Sampling <Shift>: %1 ms (%2 samples).")
                          .arg(QString::number(shift_frames * frame_ms, 'f', 6), QString::number(shift_frames)));
        }
        pcm1.fill(0.0, pad_frames1);
        pcm2.fill(0.0, pad_frames2);
        if (holdoff_frames == 0 && !edge_waiting)
            holdoff_frames = std::abs(shift_frames);
        if (settings->in_channels == 2 && (mode == CH1_PLUS_CH2 || mode == CH1_MINUS_CH2 || mode == CH1_X_CH2))
            combine_mode = mode;
    } else {
        if (pad_frames1 + pad_frames2 != 0) {
            pcm1.fill(0.0, 0);
            pcm2.fill(0.0, 0);
            log_write(log, ERR_WARNING, tr("Sampling <Shift> reset."));
        }
        shift_frames = 0;
        pad_frames1 = 0;
        pad_frames2 = 0;
    }
    paired_frames = 0;
    lag_frames1 = 0;
    lag_frames2 = 0;
}

void AudioReader::free_fft()
{
    if (fft_in) {
        fftw_free(fft_in);
        fft_in = nullptr;
    }
    if (fft_out) {
        fftw_free(fft_out);
        fft_out = nullptr;
    }
    if (fft_plan) {
        fftw_destroy_plan(fft_plan);
        fft_plan = nullptr;
    }
}

void AudioReader::reset_fft()
{
    const qint64 len = qint64(bin_ceil((unsigned long)std::max(0, sweep_frames)));
    fft_stale = false;
    if (len == fft_len && fft_amp.size() == len && (fft_plan || len <= 0)) {
        // The same length keeps its plan and arrays: planning again after
        // the library's clean-up costs milliseconds, on every step of a
        // dragged control. The spectrum starts silent all the same.
        fft_zero_due = true;
        return;
    }
    if (fft_in || fft_plan) {
        free_fft();
        fftw_cleanup();
    }
    fft_len = len;
    fft_amp = QVector<double>(int(fft_len), 0.0);
    fft_zero_due = false;
    if (fft_len <= 0)
        return;  // nothing to transform: no plan
    fft_in = static_cast<double*>(fftw_malloc(sizeof(double) * size_t(fft_len)));
    fft_out = fftw_alloc_complex(size_t(fft_len / 2 + 1));
    fft_plan = fftw_plan_dft_r2c_1d(int(fft_len), fft_in, fft_out, FFTW_ESTIMATE);
}

const SweepBuffer* AudioReader::fft_source() const
{
    if (fft_len <= 0 || !fft_plan || fft_amp.size() < fft_len)
        return nullptr;
    const int mode = settings->mode_channel;
    if (mode & (CH1 | CH_OVER))
        return pcm1.size() >= fft_len ? &pcm1 : nullptr;
    if (mode == CH2)
        return pcm2.size() >= fft_len ? &pcm2 : nullptr;
    return pcm1.size() >= fft_len && pcm2.size() >= fft_len ? &pcm1 : nullptr;
}

const QVector<double>& AudioReader::spectrum()
{
    settle_spectrum();
    return fft_amp;
}

void AudioReader::settle_spectrum()
{
    if (fft_stale) {
        fft_stale = false;
        if (fft_step()) {
            fft_zero_due = false;
            return;
        }
    }
    if (fft_zero_due) {
        fft_zero_due = false;
        std::fill(fft_amp.begin(), fft_amp.begin() + std::min<qint64>(fft_amp.size(), fft_len / 2), 0.0);
    }
}

bool AudioReader::fft_step()
{
    const SweepBuffer* v = fft_source();
    if (!v)
        return false;
    // The transform reads the sweep in place when it lies as the plan's own
    // input does; otherwise it goes through the plan's array.
    double* in = const_cast<double*>(v->constData()) + fft_offset(*v);
    if (fftw_alignment_of(in) != fftw_alignment_of(fft_in)) {
        std::memcpy(fft_in, in, sizeof(double) * size_t(fft_len));
        in = fft_in;
    }
    fftw_execute_dft_r2c(fft_plan, in, fft_out);
    amplitudes(&fft_out[0][0], fft_amp.data(), fft_len / 2, spectrum_scale());
    return true;
}

qint64 AudioReader::fft_offset(const SweepBuffer& v) const
{
    // A trigger or a hold-off holds the sweep from its first value on; a
    // rolling sweep is shown as it is now, so its newest values count.
    const EdgeType edge = settings->trigger_edge_type;
    if (holdoff_frames > 0 || (edge != EDGE_OFF && edge != EDGE_INIT))
        return 0;
    // Channel-1 values still waiting for their channel-2 partners are not
    // final yet.
    const qint64 end = combine_mode && &v == &pcm1 ? std::min(v.size(), paired_frames) : v.size();
    return std::max<qint64>(0, end - fft_len);
}

double AudioReader::spectrum_scale() const
{
    // A sine of amplitude A on a bin gives |X| = A * fft_len / 2: its peak
    // reads 2 * A, so a full-scale sine reaches pcm_max whatever the length.
    return fft_len > 0 ? 4.0 / double(fft_len) : 0.0;
}

double AudioReader::stored_rate() const
{
    const int ratio = std::max(1, settings->timebase_ratio);
    return double(settings->in_rate) / ratio;
}

bool AudioReader::start(QIODevice* source, QAudioInput* audio_in, WavFile* rec)
{
    if (timer_id) {
        killTimer(timer_id);
        timer_id = 0;
    }
    elapsed_ms = 0;
    restart_sweeps(SWEEPS_CAPTURE);
    std::memset(in_buffer, 0, size_t(buffer_capacity));
    empty_noted = false;
    skip_frames = 0;

    reset();

    in_device = source;
    this->audio_in = audio_in;
    wav_rec = rec;
    if (source) {
        wav_play = dynamic_cast<WavFile*>(source);
        const int push = settings->in_push;
        if (push == 0) {
            if (wav_play)
                timer_id = startTimer(0);
            else
                connect(source, SIGNAL(readyRead()), this, SLOT(read_io_readyRead()), Qt::UniqueConnection);
        } else if (push > 0) {
            timer_id = startTimer(push);
        }
    } else {
        wav_play = nullptr;
    }

    log_write(log, ERR_INFO, tr("IN buffer size: %1").arg(bytes2size(in_buffer_size, 2, true)));
    if (settings->trigger_holdoff != 0 && edge_waiting)
        log_write(log, ERR_WARNING, tr("Holdoff overridden by Edge trigger."));
    if (wav_play && settings->in_push < 0 && holdoff_frames != 0)
        log_write(log, ERR_WARNING, tr("Holdoff disabled while manual(*) WAV-PLAY [(*) &lt;Push T&gt;: 'OFF']."));

    if (isOpen())
        close();
    return open(QIODevice::WriteOnly);
}

void AudioReader::record_into(WavFile* rec)
{
    wav_rec = rec;
}

void AudioReader::stop()
{
    if (timer_id) {
        killTimer(timer_id);
        timer_id = 0;
    }
    wav_play = nullptr;
    in_device = nullptr;
    audio_in = nullptr;
    if (wav_rec) {
        wav_rec->close();
        wav_rec = nullptr;
    }
    reset();
    close();
}

bool AudioReader::read_block()
{
    if (!in_device)
        return true;
    if (audio_in && audio_in->state() == QAudio::StoppedState)
        return true;
    const qint64 n = in_device->read(in_buffer, std::min<qint64>(in_buffer_size, buffer_capacity));
    if (n <= 0)
        return false;
    empty_noted = false;
    write(in_buffer, n);
    return true;
}

void AudioReader::read_io_readyRead()
{
    if (!read_block())
        note_empty_read();
}

void AudioReader::timerEvent(QTimerEvent*)
{
    if (read_block())
        return;
    if (settings->wav_mode == WAV_MODE_PLAY)
        emit read_end();
    else
        note_empty_read();
}

// Once per run of empty reads: a device that has nothing for a while would
// otherwise bury every other message under hundreds of lines a second.
void AudioReader::note_empty_read()
{
    if (empty_noted)
        return;
    empty_noted = true;
    log_write(log, ERR_INFO, tr("Read buffer empty."));
}

qint64 AudioReader::readData(char*, qint64)
{
    return 0;
}

void AudioReader::drop_front(SweepBuffer& v, qint64 k)
{
    if (k <= 0)
        return;
    if (combine_mode && k > v.size())
        (&v == &pcm1 ? lag_frames1 : lag_frames2) += k - v.size();
    v.drop_front(k);
}

void AudioReader::drop_both(qint64 k)
{
    if (k <= 0)
        return;
    drop_front(pcm1, k);
    drop_front(pcm2, k);
    paired_frames = int(std::max<qint64>(0, paired_frames - k));
}

// The sweeps were emptied while the trigger waits for its edge: nothing is
// stored after an edge, and the screen shows the empty sweep.
void AudioReader::show_waiting()
{
    rearm_edge(true);
    if (settings->mode_axes != AXES_F_A)
        repaint();
}

void AudioReader::rearm_edge(bool waiting)
{
    edge_waiting = waiting;
    edge_pos = 0;
    chain.clear();
}

void AudioReader::restart_sweeps(SweepRestart how)
{
    settle_spectrum();
    switch (how) {
    case SWEEPS_EMPTY:
        empty_both();
        return;
    case SWEEPS_WAV:
        if (!combine_mode) {
            pcm1.clear();
            pcm2.clear();
            return;
        }
        // A sweep of its own, paired as at the start of a capture: channel 1
        // from its first frame on, each with the channel-2 frame shift_frames
        // away.
        pcm1.fill(0.0, 0);
        pcm2.fill(0.0, pad_frames2);
        lag_frames1 = 0;
        lag_frames2 = pad_frames1;
        paired_frames = 0;
        return;
    case SWEEPS_CAPTURE:
        pcm1.fill(0.0, 0);
        pcm2.fill(0.0, 0);
        lag_frames1 = 0;
        lag_frames2 = 0;
        paired_frames = 0;
        return;
    }
}

void AudioReader::empty_both()
{
    if (combine_mode) {
        // Channel 1 goes whole; channel 2 drops as many, so its values still
        // waiting for channel-1 partners stay, and a shorter channel 2 skips
        // the partners of the channel-1 values that went.
        drop_both(pcm1.size());
    } else {
        pcm1.clear();
        pcm2.clear();
    }
}

void AudioReader::append_channel(SweepBuffer& v, const char* data, int n, int uart_bit)
{
    if (n <= 0)
        return;
    // Values read again within this block stay in the caches: by the edge
    // search and the chain of REPEAT edges on the edge channel, and by the
    // channel combination, unless the channel leads by a long shift and so
    // meets its partners only that much later. The others, in a sweep
    // larger than the caches, are decoded into a small buffer and copied
    // past the caches.
    const bool edge_channel = (&v == &pcm1) == (settings->trigger_edge_channel == 1);
    bool soon_read = edge_channel && (edge_waiting || settings->trigger_edge_type == EDGE_REPEAT);
    if (combine_mode && (&v == &pcm1 ? pad_frames1 : pad_frames2) < 65536)
        soon_read = true;
    const bool past_caches = !soon_read && v.outgrows_caches(n);
    if (past_caches)
        block_values.resize(n);
    double* p = past_caches ? block_values.data() : v.grow(n);

    const int type = settings->in_type;
    const bool decodable =
        sample_bytes == 1 || sample_bytes == 2 || sample_bytes == 4
        || (sample_bytes == 3 && (type == QAudioFormat::SignedInt || type == QAudioFormat::UnSignedInt));
    if (!decodable)
        std::fill(p, p + n, 0.0);  // the codec leaves such samples unwritten
    data2pcm(data, sample_bytes, stride_bytes, QAudioFormat::SampleType(type),
             QAudioFormat::Endian(settings->in_endian), p, n);
    if (settings->out_mode == OUT_MODE_LOOPBACK && generator) {
        // Each stored frame stands for `ratio` generated frames, so that the
        // waves, their delays and UART bits keep their own timing.
        const int ratio = frame_bytes > 0 ? std::max(1, stride_bytes / frame_bytes) : 1;
        if (uart_bit == CH1) {
            for (int i = 0; i < n; ++i)
                p[i] += generator->read_pcm1(ratio);
        } else {
            for (int i = 0; i < n; ++i)
                p[i] += generator->read_pcm2(ratio);
        }
    }
    if (settings->uart_rx_active & uart_bit)
        uart_rx->parse(p, n);
    if (past_caches)
        v.append(p, n, false);

    qint64& lag = &v == &pcm1 ? lag_frames1 : lag_frames2;
    if (lag > 0) {
        const qint64 d = std::min<qint64>(lag, n);
        v.drop_front(d);
        lag -= d;
    }
}

void AudioReader::combine()
{
    const int hi = std::min(pcm1.size(), pcm2.size());
    const int lo = std::max(0, std::min(paired_frames, hi));
    paired_frames = hi;
    if (lo >= hi)
        return;
    double* a = pcm1.data();
    const double* b = pcm2.constData();
    switch (combine_mode) {
    case CH1_PLUS_CH2:
        for (int i = lo; i < hi; ++i)
            a[i] += b[i];
        break;
    case CH1_MINUS_CH2:
        for (int i = lo; i < hi; ++i)
            a[i] -= b[i];
        break;
    case CH1_X_CH2:
        if (pcm_max) {
            const double scale = pcm_max;
            for (int i = lo; i < hi; ++i)
                a[i] *= b[i] / scale;
        }
        break;
    default:
        break;
    }
}

int AudioReader::edge_find(SweepBuffer& channel, int new_frames, bool rearm)
{
    const int n = channel.size();
    const double* v = channel.constData();
    const double level = edge_level;
    const double tol = edge_tolerance;
    int pos = std::max(0, edge_pos);
    if (rearm) {
        while (pos < n && std::fabs(v[pos] - level) < tol)
            ++pos;
        edge_waiting = true;
    }
    const bool rising = settings->trigger_edge_direction == EDGE_RAISING;
    int hit = -1;
    while (pos < n - 1) {
        const int k = int(find_in_band(v, pos, n - 1, level, tol));
        if (k >= n - 1) {
            pos = n - 1;
            break;
        }
        if (rising ? v[k + 1] > v[k] : v[k + 1] < v[k]) {
            hit = k;
            break;
        }
        pos = k + 1;
    }
    edge_pos = pos;
    if (hit < 0)
        return 0;
    edge_waiting = false;
    edge_pos = hit;
    if (rearm && qint64(n) + new_frames - hit < sweep_frames)
        return 0;
    channel.drop_front(hit);
    edge_pos = 0;
    return hit;
}

void AudioReader::repeat_scan(const SweepBuffer& e)
{
    const qint64 base = e.front_index();
    if (!chain.valid || chain.pos < base) {
        // A fresh chain starts on the trigger point at index 0.
        chain.clear();
        chain.valid = true;
        chain.pos = base;
    }
    while (!chain.edges.empty() && chain.edges.front() <= base)
        chain.edges.pop_front();

    // Channel-1 values still waiting for their channel-2 partners change
    // when combined: the chain takes them once they are final.
    const int n = combine_mode && &e == &pcm1 ? std::min(e.size(), paired_frames) : e.size();
    const double* v = e.constData();
    const double level = edge_level;
    const double tol = edge_tolerance;
    const bool rising = settings->trigger_edge_direction == EDGE_RAISING;
    qint64 i = chain.pos - base;
    for (;;) {
        if (chain.in_band) {
            // Step over the band in which the last edge lies.
            while (i < n && std::fabs(v[i] - level) < tol)
                ++i;
            if (i >= n)
                break;
            chain.in_band = false;
        }
        bool found = false;
        while (i < n - 1) {
            i = find_in_band(v, i, n - 1, level, tol);
            if (i < n - 1 && (rising ? v[i + 1] > v[i] : v[i + 1] < v[i])) {
                found = true;
                break;
            }
            if (i < n - 1)
                ++i;
        }
        if (!found)
            break;
        chain.edges.push_back(base + i);
        chain.in_band = true;
    }
    chain.pos = base + i;
}

void AudioReader::repeat_move(SweepBuffer& e, bool may_wait)
{
    const qint64 base = e.front_index();
    const qint64 limit = base + e.size() - sweep_frames;  // latest start that leaves a full sweep
    qint64 to = -1;
    while (!chain.edges.empty() && chain.edges.front() <= limit) {
        to = chain.edges.front();
        chain.edges.pop_front();
    }
    if (to > base) {
        drop_both(to - base);
    } else if (may_wait && chain.edges.empty()) {
        // The sweep overflows and no edge follows the trigger point: wait
        // for one, as after a reset.
        rearm_edge(true);
    }
    // Otherwise the next edge comes too late for a full sweep: the sweep
    // grows until it does not.
}

int AudioReader::frames_to_store(qint64 len, qint64& first)
{
    // Every ratio-th input frame is stored, counted across blocks: the block
    // starts with the frames the last one still owed to its stride.
    const qint64 input_frames = stride_bytes > 0 ? len / frame_bytes : 0;
    const qint64 ratio = stride_bytes > 0 ? stride_bytes / frame_bytes : 1;
    const qint64 skip = skip_frames;
    qint64 frames = input_frames > skip ? (input_frames - 1 - skip) / ratio + 1 : 0;
    if (stride_bytes > 0)
        skip_frames = int(skip + frames * ratio - input_frames);
    first = frames > 0 ? skip * frame_bytes : 0;
    // A sweep is indexed by int; a block beyond that is recorded but not stored.
    frames = std::min<qint64>(frames, INT_MAX / 2 - std::max(pcm1.size(), pcm2.size()));
    return int(std::max<qint64>(0, frames));
}

AudioReader::Room AudioReader::make_room(int m)
{
    Room room;
    if (qint64(pcm1.size()) + m <= sweep_frames)
        return room;
    if (holdoff_frames > 0) {
        room.collecting = drop_holdoff();
        return room;
    }
    if (edge_waiting)
        return room;  // the block is searched for the edge as it is stored
    switch (settings->trigger_edge_type) {
    case EDGE_REPEAT:
        room.repeat_due = true;  // after the block is stored, so its edges count too
        break;
    case EDGE_SINGLE:
        if (parent())
            QTimer::singleShot(0, parent(), SLOT(ar_read_end()));
        break;
    default:
        roll(m);
        break;
    }
    return room;
}

bool AudioReader::drop_holdoff()
{
    bool collecting = false;
    const qint64 c1 = pcm1.size();
    if (c1 >= qint64(sweep_frames) + holdoff_frames) {
        // All whole periods that fit, in one move.
        const qint64 periods = (c1 - sweep_frames) / holdoff_frames;
        drop_both(periods * holdoff_frames);
        holdoff_carry += periods * holdoff_fraction;
    } else {
        collecting = true;
    }
    if (holdoff_carry >= 1 && !pcm1.isEmpty()) {
        const qint64 d = std::min<qint64>(qint64(std::floor(holdoff_carry)), pcm1.size());
        drop_both(d);
        holdoff_carry -= d;
    }
    return collecting;
}

void AudioReader::roll(int m)
{
    const qint64 k = qint64(pcm1.size()) + m - sweep_frames;
    if (combine_mode) {
        drop_both(std::min<qint64>(k, pcm1.size()));
        return;
    }
    drop_front(pcm1, k);
    if (settings->in_channels == 2)
        drop_front(pcm2, qint64(pcm2.size()) + m - sweep_frames);
}

int AudioReader::store_channel(SweepBuffer& v, const char* data, int m, int uart_bit)
{
    append_channel(v, data, m, uart_bit);
    const bool edge_channel = (&v == &pcm1) == (settings->trigger_edge_channel == 1);
    return edge_waiting && edge_channel ? edge_find(v, m, false) : 0;
}

void AudioReader::trim_at_edge(int k1, int k2)
{
    // Only the edge channel is searched, so at most one of them is set.
    const int k = k1 > 0 ? k1 : k2;
    if (k <= 0)
        return;
    drop_front(k1 > 0 ? pcm2 : pcm1, k);
    paired_frames = std::max(0, paired_frames - k);
}

void AudioReader::follow_repeat(bool repeat_due)
{
    if (settings->trigger_edge_type != EDGE_REPEAT || edge_waiting)
        return;
    // After the combination: REPEAT follows the edge channel as stored, in
    // the compound modes the sums in channel 1.
    SweepBuffer& e = settings->trigger_edge_channel == 1 ? pcm1 : pcm2;
    repeat_scan(e);
    if (e.size() > sweep_frames)
        repeat_move(e, repeat_due);
}

void AudioReader::finish_block(bool collecting)
{
    if (edge_waiting) {
        restart_sweeps(SWEEPS_EMPTY);
        show_waiting();
        return;
    }
    if (collecting)
        return;
    if (settings->mode_axes == AXES_F_A) {
        // The transform waits for the screen's first read: blocks that come
        // faster than the screen paints cost no transforms it would not show.
        if (fft_source()) {
            fft_stale = true;
            repaint();
        }
    } else {
        repaint();
    }
}

qint64 AudioReader::writeData(const char* data, qint64 len)
{
    if (len < 0)
        return 0;
    qint64 first = 0;
    const int m = frames_to_store(len, first);
    if (settings->mode_axes != AXES_F_A)
        settle_spectrum();
    elapsed_ms += m * frame_ms;
    if (wav_rec)
        wav_rec->write(data, len);

    const Room room = make_room(m);
    const bool stereo = settings->in_channels == 2;
    const int k1 = store_channel(pcm1, data + first, m, CH1);
    if (edge_waiting && settings->trigger_edge_channel != 1 && !stereo) {
        // The edge channel does not exist: nothing ever triggers.
        finish_block(false);
        return len;
    }
    const int k2 = stereo ? store_channel(pcm2, data + first + sample_bytes, m, CH2) : 0;
    trim_at_edge(k1, k2);
    if (combine_mode)
        combine();
    follow_repeat(room.repeat_due);
    finish_block(room.collecting);
    return len;
}

void AudioReader::wav_sweep(qint64 frame)
{
    if (!wav_play || !wav_play->isOpen())
        return;
    elapsed_ms = wav_play->sample_rate > 0 ? double(frame) / wav_play->sample_rate * 1000.0 : 0.0;
    restart_sweeps(SWEEPS_WAV);
    rearm_edge(settings->trigger_edge_type != EDGE_OFF);
    skip_frames = 0;  // the sweep starts on its own frame
    // In 64 bits and checked: a frame past the end of any file reads nothing.
    const qint64 align = wav_play->block_align;
    const qint64 pos =
        frame >= 0 && align > 0 && frame <= std::numeric_limits<qint64>::max() / align ? frame * align : -1;
    qint64 left = settings->in_push < 0 ? sweep_read_bytes : in_buffer_size;
    const qint64 chunk = std::max<qint64>(1, std::min<qint64>(in_buffer_size, buffer_capacity));
    bool stored = false;
    for (qint64 at = pos; left > 0 && at >= 0;) {
        const qint64 n = wav_play->read_data(in_buffer, at, std::min(left, chunk));
        if (n <= 0)
            break;
        write(in_buffer, n);
        stored = true;
        at += n;
        left -= n;
    }
    if (!stored)
        writeData(in_buffer, 0);
}

bool AudioReader::save(const QString& path)
{
    // A failed save never leaves a truncated file behind (SaveFile).
    SaveFile file(path);
    if (!file.open()) {
        log_write(log, ERR_CRITICAL,
                  tr("Could not save stored data to '%1' [error(%2): %3].")
                      .arg(path, QString::number(int(file.error())), file.errorString()));
        return false;
    }

    const int n1 = pcm1.size();
    const int n2 = pcm2.size();
    const int w_t = QString::number(std::max(n1, n2) * frame_ms, 'f', 3).length();
    const int w_v = QString::number(double(pcm_max), 'f', 3).length() + 1;

    QTextStream out(file.device());
    out << "Karvelith 1.0 - STORED DATA (" << QDateTime::currentDateTime().toString() << ")\n";
    const SweepBuffer* sweeps[2] = {&pcm1, &pcm2};
    for (int c = 0; c < 2; ++c) {
        const SweepBuffer& v = *sweeps[c];
        out << "\n[PCM-" << (c + 1) << " (" << v.size() << ")]\n";
        double t = 0;
        QString line;
        for (int i = 0; i < v.size(); ++i) {
            line = QString::number(t, 'f', 3).rightJustified(w_t, '0');
            line += QLatin1String(": ");
            line += QString::number(v[i], 'f', 3).rightJustified(w_v, ' ');
            line += '\n';
            out << line;
            t += frame_ms;
        }
    }
    if (!file.finish(out)) {
        log_write(log, ERR_CRITICAL,
                  tr("Could not save stored data to '%1' [error(%2): %3].")
                      .arg(path, QString::number(int(file.error())), file.errorString()));
        return false;
    }
    log_write(log, ERR_NOTICE, tr("Saved stored data to '%1'.").arg(path));
    return true;
}
