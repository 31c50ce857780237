// The capture engine fed with hand-made PCM blocks: set-up from the settings,
// the read lengths, roll, hold-off, the edge triggers, the channel
// combinations, the spectrum, WAV sweeps and the stored-data file.

#include "core/logpanel.h"
#include "core/pcm.h"
#include "core/settings.h"
#include "generator/audiogenerator.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"
#include "scope/gaugef.h"
#include "tests/paintcounter.h"
#include "tests/readerowner.h"
#include "tests/formatpreset.h"
#include "wav/wavfile.h"
#include "tests/smalltmpfs.h"
#include "tests/soundtestmain.h"

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fftw3.h>

#include <cmath>
#include <functional>

namespace {

// A test signal: the sample value of frame j.
using Signal = std::function<double(qint64)>;

// Returns amplitude × sin(2πj / period) rounded to a whole number, so the value passes through
// integer PCM encoding and decoding unchanged and exact comparisons hold. For example, period 4
// and amplitude 10000 give 0, 10000, 0 and -10000 for frames 0 to 3.
double sine(qint64 j, double period, double amplitude)
{
    return std::round(amplitude * std::sin(2 * M_PI * double(j) / period));
}

}  // namespace

// A Qt Test fixture in which each private slot is one test. Each `_data` slot fills the rows that
// its same-named test reads with QFETCH or QTEST. The test runner calls init before every test and
// cleanup after it, so every test starts with fresh settings, a fresh log and a fresh reader.
class TestAudioReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sweep_memory_follows_the_sweep();
    void reset_derives_format_values_data();
    void reset_derives_format_values();
    void sweep_length_is_exact_data();
    void sweep_length_is_exact();
    void read_length_data();
    void read_length();
    void holdoff_setup_data();
    void holdoff_setup();
    void stride_of_zero_stores_nothing();
    void sampling_ratio_and_partial_stride();
    void sampling_ratio_holds_across_blocks_data();
    void sampling_ratio_holds_across_blocks();
    void undecodable_samples_store_zeros_data();
    void undecodable_samples_store_zeros();
    void reset_without_live_input_keeps_sweeps();
    void compound_shift_pads_and_resets();

    void start_notes_data();
    void start_notes();
    void timer_reads_a_plain_device_data();
    void timer_reads_a_plain_device();
    void edge_find_data();
    void edge_find();

    void roll_data();
    void roll();
    void holdoff_drops_whole_periods_and_fractions_data();
    void holdoff_drops_whole_periods_and_fractions();
    void init_waits_then_runs();
    void single_asks_to_end_once_per_overflowing_block();
    void repeat_follows_latest_edge_with_full_sweep_data();
    void repeat_follows_latest_edge_with_full_sweep();
    void repeat_moves_on_the_combined_trace();
    void edge_trims_both_channels_data();
    void edge_trims_both_channels();
    void edge_on_last_value_is_not_found();
    void edge_on_channel2_with_mono_input_never_triggers();
    void compound_pairs_each_frame_once_data();
    void compound_pairs_each_frame_once();
    void x_mode_scales_by_full_scale();
    void loopback_sums_are_triggered_and_combined();

    void spectrum_peaks_in_expected_bin_data();
    void spectrum_peaks_in_expected_bin();
    void spectrum_needs_enough_frames_data();
    void spectrum_needs_enough_frames();
    void spectrum_of_length_zero_does_nothing();
    void spectrum_setup_kept_while_length_holds();
    void spectrum_amplitudes_follow_the_newest_values_data();
    void spectrum_amplitudes_follow_the_newest_values();
    void spectrum_of_rolling_sweep_after_tone_starts_data();
    void spectrum_of_rolling_sweep_after_tone_starts();
    void spectrum_of_triggered_sweep_kept_data();
    void spectrum_of_triggered_sweep_kept();
    void spectrum_height_same_at_every_length_data();
    void spectrum_height_same_at_every_length();
    void spectrum_peak_frequency_read_off_data();
    void spectrum_peak_frequency_read_off();
    void paints_merged_to_display_frames_data();
    void paints_merged_to_display_frames();

    void wav_sweep_reads_the_sweep_at_a_frame();
    void wav_playback_by_timer_reaches_read_end_data();
    void wav_playback_by_timer_reaches_read_end();
    void manual_wav_sweep_is_read_whole_data();
    void manual_wav_sweep_is_read_whole();
    void recording_gets_every_raw_byte();
    void save_writes_exact_text();
    void save_mono_has_empty_second_section();
    void save_reports_failures_data();
    void save_reports_failures();

private:
    // Writes only the input-format fields of the settings. The reader picks them up only at its
    // next reset or start, which is why every call is followed by one of those before data is fed.
    void set_format(int bits, int type, int rate, int channels);
    // One block of frames j0 .. j0 + n - 1 of the two signals (ch2 ignored
    // for mono), encoded in the input format.
    QByteArray block(qint64 j0, int n, const Signal& ch1, const Signal& ch2 = Signal()) const;
    // Frame numbers run from j0, so consecutive calls that advance j0 by n continue the same
    // signal without a seam. Returns whatever AudioReader::write reports for the encoded bytes.
    qint64 feed(qint64 j0, int n, const Signal& ch1, const Signal& ch2 = Signal());
    // Counts every occurrence in the whole log panel since init. Because the log is new for each
    // test, a count of 1 means exactly one message during this test.
    int log_count(const QString& text) const;
    // Builds a shown display wired to the reader, with a paint counter. Its final paints() call
    // discards the paints caused by showing the window, so the first count a test reads covers
    // only its own blocks.
    void attach_display();
    // Returns the number of paints since the previous call, or -1 if the display still has a frame
    // pending after 5 s. A -1 fails any QCOMPARE against a real count instead of hanging the test.
    int paints();

    // All six pointers are rebuilt in init for every test. display and counter stay null unless
    // attach_display runs; deleting a null pointer does nothing, so cleanup handles both cases.
    LogPanel* log = nullptr;
    Settings* settings = nullptr;
    ReaderOwner* host = nullptr;
    AudioReader* reader = nullptr;
    DisplayPanel* display = nullptr;
    PaintCounter* counter = nullptr;
};

// Default capture for every test: 16-bit signed stereo at 44100 Hz, a 100 ms sweep (4410 frames),
// a sampling ratio of 1, no trigger, no hold-off, no channel shift, no WAV file and no output.
// Tests change settings before calling start or reset.
void TestAudioReader::init()
{
    log = new LogPanel(nullptr);
    settings = new Settings(log);
    // The log is given the settings only after both objects exist, because each is built before
    // the other can be passed to it.
    log->set_settings(settings);
    set_format(16, QAudioFormat::SignedInt, 44100, 2);
    // In WAV play mode, -1 means one sweep per read, as the read_length rows show. For live input
    // the buffer stays at 1 MiB either way.
    settings->in_push = -1;
    settings->timebase_dt = 100;
    settings->timebase_ratio = 1;
    settings->mode_axes = AXES_V_T;
    settings->mode_channel = CH_SPLIT;
    settings->mode_shift_x = 0;
    settings->trigger_holdoff = 0;
    settings->trigger_edge_type = EDGE_OFF;
    settings->trigger_edge_channel = 1;
    settings->trigger_edge_direction = EDGE_RAISING;
    settings->trigger_edge_threshold = 0;
    settings->wav_mode = WAV_MODE_OFF;
    settings->out_mode = OUT_MODE_OFF;
    settings->uart_rx_active = 0;
    // Live input is on. reset_without_live_input_keeps_sweeps shows that with in_power 0 a reset
    // keeps the stored sweeps and skips the shift set-up.
    settings->in_power = 1;
    // The host is built first because the reader's constructor takes it as its last argument. It
    // also counts read_end requests in single_asks_to_end_once_per_overflowing_block.
    host = new ReaderOwner;
    reader = new AudioReader(settings, log, nullptr, host);
}

// Deletes the display and counter first, since the display was given the reader, then the host.
// Settings and log go last, because every other object was built with them. The reader was built
// with host as its last argument, and here only its pointer is cleared.
void TestAudioReader::cleanup()
{
    delete display;
    display = nullptr;
    delete counter;
    counter = nullptr;
    delete host;
    host = nullptr;
    reader = nullptr;
    delete settings;
    settings = nullptr;
    delete log;
    log = nullptr;
}

void TestAudioReader::set_format(int bits, int type, int rate, int channels)
{
    karvelith_test::set_in_format(*settings, bits, type, rate, channels);
}

// Builds n frames of channels × sb bytes each. Frame i starts at byte i × channels × sb, with
// channel 1 first and channel 2 sb bytes later. Channel 2 is written only for exactly two channels
// and a non-empty ch2; otherwise its bytes stay zero. For example, 16-bit stereo with n = 3 gives
// 12 bytes, and frame 1 starts at byte 4.
QByteArray TestAudioReader::block(qint64 j0, int n, const Signal& ch1, const Signal& ch2) const
{
    // Integer division: 24 bits give 3 bytes per sample, while 4 bits give 0, which makes the
    // block empty whatever n is.
    const int sb = settings->in_bits / 8;
    const int channels = settings->in_channels;
    QByteArray bytes(n * channels * sb, 0);
    const auto type = QAudioFormat::SampleType(settings->in_type);
    const auto endian = QAudioFormat::Endian(settings->in_endian);
    for (int i = 0; i < n; ++i) {
        char* frame = bytes.data() + i * channels * sb;
        pcm2data(ch1(j0 + i), frame, sb, type, endian);
        if (channels == 2 && ch2)
            pcm2data(ch2(j0 + i), frame + sb, sb, type, endian);
    }
    return bytes;
}

qint64 TestAudioReader::feed(qint64 j0, int n, const Signal& ch1, const Signal& ch2)
{
    const QByteArray bytes = block(j0, n, ch1, ch2);
    return reader->write(bytes.constData(), bytes.size());
}

int TestAudioReader::log_count(const QString& text) const
{
    return log->txt_log->toPlainText().count(text);
}

void TestAudioReader::attach_display()
{
    display = new DisplayPanel(settings, log, reader, nullptr);
    counter = new PaintCounter;
    display->installEventFilter(counter);
    display->resize(400, 300);
    display->show();
    // Waits until the window can really be painted; paint counts taken before exposure would not
    // be reliable.
    QVERIFY(QTest::qWaitForWindowExposed(display));
    // Links the reader to the display. Tests without a display attached never count paints.
    reader->setup_display(display);
    paints();
}

int TestAudioReader::paints()
{
    // A request merged into the end of a display frame is painted then.
    if (!QTest::qWaitFor([this] { return !display->frame_pending(); }, 5000))
        return -1;
    // Two event passes: the first delivers what the finished frame posted, the second delivers
    // anything posted while the first was handled. Only then is the counter read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int n = counter->paints;
    // Zeroing the counter makes each call report only the paints since the previous call.
    counter->paints = 0;
    return n;
}

// ---------------------------------------------------------------- set-up

// A 10 s stereo sweep at 192 kHz takes little more memory than its values,
// and gives it back once the sweep is shortened.
void TestAudioReader::sweep_memory_follows_the_sweep()
{
    // At 192 kHz a 10 s sweep is 1,920,000 frames. Each 4800-frame block is 19,200 bytes of 16-bit
    // stereo.
    set_format(16, QAudioFormat::SignedInt, 192000, 2);
    settings->timebase_dt = 10000;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    const Signal ch1 = [](qint64 j) { return double(j % 20000); };
    const Signal ch2 = [](qint64 j) { return -double(j % 20000); };
    const QByteArray bytes = block(0, 4800, ch1, ch2);
    // The memory check: capacity holds at least the stored values and at most one and a half times
    // them plus the buffer's fixed slack. The bytes used equal the capacity in doubles, so no
    // second hidden copy is counted.
    auto fits = [](const SweepBuffer& v) {
        return v.capacity_values() >= v.size()
               && v.capacity_values() <= v.size() + v.size() / 2 + SweepBuffer::slack_values
               && v.storage_bytes() == v.capacity_values() * qint64(sizeof(double));
    };
    // 440 × 4800 = 2,112,000 frames, more than one sweep, so the sweep has rolled by the time it
    // is measured.
    for (int b = 0; b < 440; ++b)
        reader->write(bytes);
    QCOMPARE(reader->pcm1.size(), 1920000);
    QCOMPARE(reader->pcm2.size(), 1920000);
    QVERIFY2(fits(reader->pcm1) && fits(reader->pcm2), qPrintable(QString::number(reader->pcm1.capacity_values())));

    // 100 ms at 192 kHz is a 19,200-frame sweep, a hundredth of the long one. The second fits
    // check proves the memory shrank with it.
    settings->timebase_dt = 100;
    reader->reset();
    // 480 × 4 bytes is the first 480 stereo frames of the block, so each write ends on block frame
    // 479.
    for (int b = 0; b < 20; ++b)
        reader->write(bytes.constData(), 480 * 4);
    QCOMPARE(reader->pcm1.size(), 19200);
    QVERIFY2(fits(reader->pcm1) && fits(reader->pcm2), qPrintable(QString::number(reader->pcm1.capacity_values())));
    // 4800 × 0 + 479 is block frame 479 of the first block, the last one written, and the ramp's
    // value there is 479.
    QCOMPARE(reader->pcm1.last(), double((4800 * 0 + 479) % 20000));
}

// For b bits, pcm_max is 2^b − 1 and the edge tolerance is 1 % of it. below_zero is 0.5 for signed
// and float samples and 0 for unsigned ones. pcm_zero is pcm_max / 2 for unsigned samples and 0
// otherwise. Type numbers follow QAudioFormat::SampleType: 1 signed, 2 unsigned, 3 float. For
// example, 8-bit unsigned gives 255, 2.55, 0 and 127.5.
void TestAudioReader::reset_derives_format_values_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("pcm_max");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<double>("below_zero");
    QTest::addColumn<double>("pcm_zero");

    QTest::newRow("8 signed") << 8 << 1 << 255.0 << 2.55 << 0.5 << 0.0;
    QTest::newRow("8 unsigned") << 8 << 2 << 255.0 << 2.55 << 0.0 << 127.5;
    QTest::newRow("16 signed") << 16 << 1 << 65535.0 << 655.35 << 0.5 << 0.0;
    QTest::newRow("16 unsigned") << 16 << 2 << 65535.0 << 655.35 << 0.0 << 32767.5;
    QTest::newRow("24 signed") << 24 << 1 << 16777215.0 << 167772.15 << 0.5 << 0.0;
    QTest::newRow("24 unsigned") << 24 << 2 << 16777215.0 << 167772.15 << 0.0 << 8388607.5;
    QTest::newRow("32 signed") << 32 << 1 << 4294967295.0 << 42949672.95 << 0.5 << 0.0;
    QTest::newRow("32 float") << 32 << 3 << 4294967295.0 << 42949672.95 << 0.5 << 0.0;
    QTest::newRow("32 unsigned") << 32 << 2 << 4294967295.0 << 42949672.95 << 0.0 << 2147483647.5;
    // Sizes and types outside the tables keep what the last reset found
    // (here 16-bit unsigned).
    QTest::newRow("4 bits keeps pcm_max") << 4 << 2 << 65535.0 << 655.35 << 0.0 << 32767.5;
    QTest::newRow("40 bits keeps pcm_max") << 40 << 1 << 65535.0 << 655.35 << 0.5 << 0.0;
    // With type 0, pcm_max follows the 8 bits (255), but the unsigned below_zero from the earlier
    // reset stays, so pcm_zero becomes half the new maximum, 127.5.
    QTest::newRow("type 0 keeps below_zero") << 8 << 0 << 255.0 << 2.55 << 0.0 << 127.5;
}

void TestAudioReader::reset_derives_format_values()
{
    QFETCH(int, bits);
    QFETCH(int, type);
    // This first reset at 16-bit unsigned sets the previous values that the fallback rows expect
    // to survive.
    set_format(16, QAudioFormat::UnSignedInt, 44100, 1);
    reader->reset();
    set_format(bits, type, 44100, 1);
    // reset reports success even for sizes and types outside the tables.
    QVERIFY(reader->reset());
    QTEST(double(reader->pcm_max), "pcm_max");
    QTEST(reader->edge_tolerance, "tolerance");
    QTEST(reader->below_zero, "below_zero");
    QTEST(reader->pcm_zero, "pcm_zero");
}

// The sweep holds dt × rate / 1000 / ratio frames, rounded down. For example, 100 ms at 44100 Hz
// is 4410 frames, or 1470 at ratio 3. Ten seconds at 5,644,800 Hz is 56,448,000 frames, and 1 ms
// at 8000 Hz is 8 frames, which ratio 100 turns into 0.
void TestAudioReader::sweep_length_is_exact_data()
{
    QTest::addColumn<int>("dt");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("frames");

    QTest::newRow("700 ms at 44100") << 700 << 44100 << 1 << 30870;
    QTest::newRow("100 ms at 44100") << 100 << 44100 << 1 << 4410;
    QTest::newRow("100 ms at 44100 ratio 3") << 100 << 44100 << 3 << 1470;
    QTest::newRow("10 s at 5644800") << 10000 << 5644800 << 1 << 56448000;
    QTest::newRow("1 ms at 8000 ratio 100") << 1 << 8000 << 100 << 0;
    QTest::newRow("rate 0") << 100 << 0 << 1 << 0;
}

void TestAudioReader::sweep_length_is_exact()
{
    QFETCH(int, dt);
    QFETCH(int, rate);
    QFETCH(int, ratio);
    settings->timebase_dt = dt;
    settings->in_rate = rate;
    settings->timebase_ratio = ratio;
    reader->reset();
    QTEST(reader->sweep_frames, "frames");
    // frame_ms is the time one stored value spans: 1000 / rate × ratio, for example 1000 / 44100 ×
    // 3 ≈ 0.068 ms. For rate 0 the test expects 0.
    QCOMPARE(reader->frame_ms, rate > 0 ? 1000.0 / rate * ratio : 0.0);
    // One stride is ratio input frames. At ratio 3 with 4-byte stereo frames that is 12 bytes.
    QCOMPARE(reader->stride_bytes, ratio * reader->frame_bytes);
}

// Live input reads 1 MiB rounded down to whole frames: 1,048,576 bytes for 4-byte frames and
// 1,048,572 = 174,762 × 6 for 24-bit stereo, whatever the push setting. In play mode, push 0 reads
// two frames, and push p ms reads p × rate / 1000 frames, rounded down: 3 ms at 44100 Hz is 132
// frames, or 792 bytes. Push -1 reads one sweep. Both push cases are capped at one sweep and at
// the 1 MiB size, and frames under 8 bits give 0.
void TestAudioReader::read_length_data()
{
    QTest::addColumn<int>("wav_mode");
    QTest::addColumn<int>("push");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("dt");
    QTest::addColumn<qint64>("size");

    QTest::newRow("input, 16-bit stereo") << 0 << -1 << 16 << 2 << 44100 << 100 << qint64(1048576);
    QTest::newRow("input, 24-bit stereo") << 0 << 5 << 24 << 2 << 44100 << 100 << qint64(1048572);
    QTest::newRow("play, push 0: two frames") << 2 << 0 << 24 << 2 << 44100 << 100 << qint64(12);
    QTest::newRow("play, push 3 ms") << 2 << 3 << 24 << 2 << 44100 << 100 << qint64(792);
    QTest::newRow("play, push -1: one sweep") << 2 << -1 << 16 << 2 << 44100 << 100 << qint64(17640);
    // 500 ms of push exceeds the 10 ms sweep of 480 frames, so the read is one sweep: 480 × 2
    // bytes of mono.
    QTest::newRow("play, push longer than sweep") << 2 << 500 << 16 << 1 << 48000 << 10 << qint64(960);
    // Ten seconds at 48000 Hz in 24-bit stereo is 2,880,000 bytes, above capacity, so the read
    // falls back to the 1 MiB size.
    QTest::newRow("play, sweep above capacity") << 2 << -1 << 24 << 2 << 48000 << 10000 << qint64(1048572);
    QTest::newRow("play, under 8 bits") << 2 << -1 << 4 << 2 << 48000 << 100 << qint64(0);
}

void TestAudioReader::read_length()
{
    QFETCH(int, wav_mode);
    QFETCH(int, push);
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, dt);
    set_format(bits, QAudioFormat::SignedInt, rate, channels);
    settings->wav_mode = wav_mode;
    settings->in_push = push;
    settings->timebase_dt = dt;
    reader->reset();
    QTEST(reader->in_buffer_size, "size");
}

// The hold-off in frames is holdoff × rate / 1000. Its whole part becomes holdoff_frames and the
// rest holdoff_fraction. For example, 0.05 ms at 44100 Hz is 2.205 frames, giving 2 and 0.205, and
// 10.03125 ms at 48000 Hz gives 481 and 0.5. Below one frame (0.02 ms is 0.882 frames), with an
// edge trigger set, or for a NaN or infinite value, both are 0.
void TestAudioReader::holdoff_setup_data()
{
    QTest::addColumn<double>("holdoff");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("fraction");

    QTest::newRow("under one frame") << 0.02 << 44100 << 0 << 0 << 0.0;
    QTest::newRow("0.05 ms") << 0.05 << 44100 << 0 << 2 << 0.205;
    QTest::newRow("10 ms") << 10.0 << 44100 << 0 << 441 << 0.0;
    QTest::newRow("0.7 ms at 10000 Hz") << 0.7 << 10000 << 0 << 7 << 0.0;
    QTest::newRow("10.03125 ms at 48000 Hz") << 10.03125 << 48000 << 0 << 481 << 0.5;
    QTest::newRow("edge trigger overrides") << 10.0 << 44100 << int(EDGE_INIT) << 0 << 0.0;
    QTest::newRow("not a number") << qQNaN() << 44100 << 0 << 0 << 0.0;
    QTest::newRow("infinite") << qInf() << 44100 << 0 << 0 << 0.0;
}

void TestAudioReader::holdoff_setup()
{
    QFETCH(double, holdoff);
    QFETCH(int, rate);
    QFETCH(int, edge);
    QFETCH(double, fraction);
    settings->in_rate = rate;
    settings->trigger_holdoff = holdoff;
    settings->trigger_edge_type = EdgeType(edge);
    reader->reset();
    QTEST(reader->holdoff_frames, "frames");
    // 0.05 × 44.1 is not exact in binary floating point, so the fraction is compared within 1e-9.
    QVERIFY2(std::fabs(reader->holdoff_fraction - fraction) < 1e-9,
             qPrintable(QString::number(reader->holdoff_fraction, 'g', 17)));
    // The reader waits for an edge exactly when an edge trigger type is set.
    QCOMPARE(reader->edge_waiting, edge != 0);
}

void TestAudioReader::stride_of_zero_stores_nothing()
{
    // At 4 bits a sample is 0 bytes, so frames and strides are 0 bytes long. Every write must
    // still report all its bytes taken without storing anything or advancing the clock.
    set_format(4, QAudioFormat::SignedInt, 44100, 2);
    reader->reset();
    QCOMPARE(reader->stride_bytes, 0);
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    const QByteArray bytes(1000, '\x11');
    QCOMPARE(reader->write(bytes), qint64(1000));
    QVERIFY(reader->pcm1.isEmpty());
    QVERIFY(reader->pcm2.isEmpty());
    QCOMPARE(reader->elapsed_ms, 0.0);

    // With 0 channels the frame is empty too, and start is called again so the new format is used.
    set_format(16, QAudioFormat::SignedInt, 44100, 0);  // no channels
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->write(bytes), qint64(1000));
    QVERIFY(reader->pcm1.isEmpty());
}

// Only the first frame of every stride is decoded, channel 2 from the second
// sample; the bytes after the last whole stride are not.
void TestAudioReader::sampling_ratio_and_partial_stride()
{
    settings->timebase_ratio = 3;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->stride_bytes, 12);
    // Ten frames of 4-byte stereo are 40 bytes; channel 1 carries the frame number and channel 2
    // its negative.
    QByteArray bytes = block(
        0, 10, [](qint64 j) { return double(j); }, [](qint64 j) { return -double(j); });
    // 38 bytes hold three 12-byte strides and a 2-byte tail. Frame 9 starts at byte 36, but its 2
    // bytes do not make a whole stride, so only frames 0, 3 and 6 are stored.
    bytes.chop(2);  // 38 bytes: three whole strides
    reader->write(bytes);
    QCOMPARE(reader->pcm1.to_vector(), QVector<double>({0, 3, 6}));
    QCOMPARE(reader->pcm2.to_vector(), QVector<double>({0, -3, -6}));
    // Three stored values, each spanning three input frames of 1000 / 44100 ms.
    QCOMPARE(reader->elapsed_ms, 3 * (1000.0 / 44100 * 3));
}

// The block patterns cycle until the run ends. They include single frames, blocks that are not
// multiples of the ratio, and one block spanning several sweeps.
void TestAudioReader::sampling_ratio_holds_across_blocks_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QVector<int>>("blocks");  // block sizes in frames, repeated

    const QVector<int> ratios{1, 2, 3, 7, 50, 100};
    for (int ratio : ratios) {
        // The input frames of a sweep, rounded down to whole strides. For example, ratio 7 gives
        // 630 × 7 = 4410, and ratio 100 gives 4400.
        const int sweep = 4410 / ratio * ratio;  // a sweep's input frames
        const QVector<QPair<const char*, QVector<int>>> patterns{
            {"1 frame", {1}},
            {"2 frames", {2}},
            {"132 frames", {132}},
            {"ragged", {1, 997, 13, 2, 480, 71, 4096, 3}},
            {"several sweeps", {3 * sweep + 11}},
        };
        for (const auto& p : patterns)
            QTest::addRow("ratio %d, %s", ratio, p.first) << ratio << p.second;
    }
}

// Every ratio-th input frame is stored, whatever the blocks it arrives in:
// the stored values are exactly the frames 0, N, 2N ... of the input, and
// the elapsed time counts them.
void TestAudioReader::sampling_ratio_holds_across_blocks()
{
    QFETCH(int, ratio);
    QFETCH(QVector<int>, blocks);
    // 32-bit samples leave plenty of room for frame numbers as sample values.
    set_format(32, QAudioFormat::SignedInt, 44100, 2);
    settings->timebase_ratio = ratio;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    const Signal ch1 = [](qint64 j) { return double(j); };
    const Signal ch2 = [](qint64 j) { return -double(j); };
    // 13,247 frames: three 100 ms sweeps plus 17. This is no multiple of most ratios, so the final
    // stride is partial.
    const qint64 total = 3LL * 4410 + 17;
    qint64 j = 0;
    for (int b = 0; j < total; ++b) {
        // The block size comes from the pattern, wrapping with b % size, and is cut so the run
        // ends exactly at total.
        const int n = int(std::min<qint64>(blocks.at(b % blocks.size()), total - j));
        feed(j, n, ch1, ch2);
        j += n;
    }
    // Frames 0, ratio, 2·ratio and so on up to total − 1 are stored, which is total / ratio
    // rounded up. For ratio 7 that is 1893 values, the last being frame 1892 × 7 = 13,244.
    const qint64 stored = (total + ratio - 1) / ratio;
    QVERIFY(!reader->pcm1.isEmpty());
    QCOMPARE(reader->pcm1.last(), double((stored - 1) * ratio));
    QCOMPARE(reader->pcm2.last(), -double((stored - 1) * ratio));
    QCOMPARE(reader->pcm1.size(), reader->pcm2.size());
    // The sweep may have rolled, so only the newest sweep_frames values, or all of them if fewer,
    // are required.
    QVERIFY(reader->pcm1.size() >= std::min<qint64>(stored, reader->sweep_frames));
    // Neighbouring values must differ by exactly ratio. A frame skipped or stored twice at a block
    // boundary would break the step.
    for (int i = 1; i < reader->pcm1.size(); ++i) {
        if (reader->pcm1[i] - reader->pcm1[i - 1] != ratio || reader->pcm2[i] != -reader->pcm1[i])
            QFAIL(qPrintable(QString("value %1: %2 after %3").arg(i).arg(reader->pcm1[i]).arg(reader->pcm1[i - 1])));
    }
    // The clock counts every stored value, including those that rolled out; the tolerance is
    // relative.
    QVERIFY(std::fabs(reader->elapsed_ms - stored * reader->frame_ms) < 1e-6 * reader->elapsed_ms);
}

void TestAudioReader::undecodable_samples_store_zeros_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("type");
    QTest::newRow("24-bit float") << 24 << int(QAudioFormat::Float);
    QTest::newRow("24-bit unknown type") << 24 << int(QAudioFormat::Unknown);
    QTest::newRow("40-bit") << 40 << int(QAudioFormat::SignedInt);
}

// The codec writes nothing for such samples; the sweep's reused memory must
// not show through.
void TestAudioReader::undecodable_samples_store_zeros()
{
    QFETCH(int, bits);
    QFETCH(int, type);
    set_format(24, QAudioFormat::SignedInt, 44100, 2);
    // Known values are stored first, so memory reused by the next start would show 1234 and -77
    // instead of zeros.
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    feed(
        0, 500, [](qint64) { return 1234.0; }, [](qint64) { return -77.0; });
    QCOMPARE(reader->pcm1.last(), 1234.0);
    set_format(bits, type, 44100, 2);
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    // 500 stereo frames at bits / 8 bytes per sample: 3 bytes for the 24-bit rows and 5 for the
    // 40-bit row.
    const QByteArray bytes(500 * 2 * (bits / 8), '\x5a');
    reader->write(bytes);
    QCOMPARE(reader->pcm1.to_vector(), QVector<double>(500, 0.0));
    QCOMPARE(reader->pcm2.to_vector(), QVector<double>(500, 0.0));
}

void TestAudioReader::reset_without_live_input_keeps_sweeps()
{
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    feed(
        0, 100, [](qint64 j) { return double(j); }, [](qint64) { return 5.0; });
    // Live input is turned off and the channel mode and shift are changed before stop and reset.
    // The test then expects the 100 stored frames per channel to remain as they were, with no
    // shift set up and no "Sampling" message logged.
    settings->in_power = 0;
    settings->mode_channel = CH1_PLUS_CH2;
    settings->mode_shift_x = 100;
    reader->stop();
    reader->reset();
    QCOMPARE(reader->pcm1.size(), 100);
    QCOMPARE(reader->pcm2.size(), 100);
    QCOMPARE(reader->shift_frames, 0);
    QCOMPARE(log_count("Sampling"), 0);
}

void TestAudioReader::compound_shift_pads_and_resets()
{
    // A shift of -100 per mille of the 4410-frame sweep is -441 frames.
    settings->mode_channel = CH1_MINUS_CH2;
    settings->mode_shift_x = -100;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->sweep_frames, 4410);
    QCOMPARE(reader->shift_frames, -441);
    // Channel 1 starts with 441 zero values standing in for frames before the capture, and channel
    // 2 starts empty.
    QCOMPARE(reader->pcm1.size(), 441);
    QCOMPARE(reader->pcm1.first(), 0.0);
    QCOMPARE(reader->pcm1.last(), 0.0);
    QVERIFY(reader->pcm2.isEmpty());
    // The hold-off follows the shift's size, 441 frames, when no edge trigger is set.
    QCOMPARE(reader->holdoff_frames, 441);
    QCOMPARE(
        log_count(
            QString("Sampling <Shift>: %1 ms (-441 samples).").arg(QString::number(-441 * (1000.0 / 44100), 'f', 6))),
        1);

    // Unchanged shift: the sweeps restart from the padding, no new message.
    feed(
        0, 50, [](qint64) { return 1.0; }, [](qint64) { return 2.0; });
    // The second reset follows fed data: the sweep goes back to its 441 zeros, and the message is
    // not logged a second time.
    reader->reset();
    QCOMPARE(reader->pcm1.size(), 441);
    QCOMPARE(log_count("Sampling <Shift>:"), 1);

    // Leaving the compound mode clears both sweeps and logs the reset once; a further reset in
    // split mode logs nothing.
    settings->mode_channel = CH_SPLIT;
    reader->reset();
    QVERIFY(reader->pcm1.isEmpty());
    QVERIFY(reader->pcm2.isEmpty());
    QCOMPARE(log_count("Sampling <Shift> reset."), 1);
    reader->reset();
    QCOMPARE(log_count("Sampling <Shift> reset."), 1);
    QCOMPARE(reader->holdoff_frames, 0);
}

void TestAudioReader::start_notes_data()
{
    QTest::addColumn<double>("holdoff");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("overridden");
    QTest::newRow("hold-off alone") << 5.0 << int(EDGE_OFF) << 0;
    QTest::newRow("hold-off and edge") << 5.0 << int(EDGE_REPEAT) << 1;
    QTest::newRow("edge alone") << 0.0 << int(EDGE_SINGLE) << 0;
}

void TestAudioReader::start_notes()
{
    QFETCH(double, holdoff);
    QFETCH(int, edge);
    settings->trigger_holdoff = holdoff;
    settings->trigger_edge_type = EdgeType(edge);
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QVERIFY(reader->isOpen());
    QCOMPARE(reader->openMode(), QIODevice::WriteOnly);
    // 1 MiB of 4-byte frames is exactly 1,048,576 bytes, shown as 1.00 MB.
    QCOMPARE(log_count("IN buffer size: 1.00 MB"), 1);
    // The override note is logged only when a hold-off and an edge trigger are both set; with the
    // edge alone there is nothing to override.
    QTEST(log_count("Holdoff overridden by Edge trigger."), "overridden");
    QCOMPARE(log_count("Holdoff disabled"), 0);  // no played file
}

void TestAudioReader::timer_reads_a_plain_device_data()
{
    QTest::addColumn<int>("push");
    QTest::newRow("own timer, every millisecond") << 1;
    QTest::newRow("each ready-read") << 0;
}

// A source other than a WAV file: the whole buffer in one read, then a run of
// empty reads that logs once; once a block has arrived again, the next run of
// empty reads logs once more.
void TestAudioReader::timer_reads_a_plain_device()
{
    QFETCH(int, push);
    // 3000 stereo frames, 12,000 bytes: less than one 4410-frame sweep, so nothing rolls out.
    QByteArray bytes = block(
        0, 3000, [](qint64 j) { return double(j); }, [](qint64 j) { return -double(j); });
    QBuffer source(&bytes);
    QVERIFY(source.open(QIODevice::ReadOnly));
    settings->in_push = push;
    QSignalSpy ends(reader, &AudioReader::read_end);
    QVERIFY(reader->start(&source, nullptr, nullptr));
    // With a positive push the reader runs its own timer; with push 0 it reads on each readyRead
    // signal.
    QCOMPARE(reader->timer_id != 0, push > 0);
    // Many reads: the first takes everything, the rest find nothing.
    auto reads = [&](int count) {
        // qWait lets the reader's timer fire; emitting readyRead directly drives the push-0 path,
        // since Qt signals are callable functions.
        for (int i = 0; i < count; ++i) {
            if (push > 0)
                QTest::qWait(2);
            else
                emit source.readyRead();
        }
    };
    reads(50);
    // The first read takes all 3000 frames; later reads find nothing left.
    QCOMPARE(reader->pcm1.size(), 3000);
    QCOMPARE(reader->pcm2.last(), -2999.0);
    QCOMPARE(log_count("Read buffer empty."), 1);

    // buffer() returns the QBuffer's own byte array, so appending extends the readable data. The
    // read position stays at the old end, so the next read gets exactly the ten new frames.
    source.buffer().append(block(
        3000, 10, [](qint64 j) { return double(j); }, [](qint64) { return 0.0; }));
    reads(50);
    QCOMPARE(reader->pcm1.size(), 3010);
    QCOMPARE(log_count("Read buffer empty."), 2);
    // A plain device never asks for a read end, however many empty reads it sees.
    QCOMPARE(ends.count(), 0);

    // A new capture starts with no run of empty reads behind it.
    reader->stop();
    // The source is already at its end, so the new capture meets empty reads at once, and they log
    // once more.
    QVERIFY(reader->start(&source, nullptr, nullptr));
    reads(10);
    QCOMPARE(log_count("Read buffer empty."), 3);
    reader->stop();
    QCOMPARE(reader->timer_id, 0);
    QVERIFY(!reader->in_device);
}

// Values inside the 16-bit tolerance band around 0 (|x| < 655.35) count, and an edge is such a
// value followed by a rising or falling next value. In v, index 2 (-600, then 300) is the first
// rising edge, and index 7 (500, then -300) the first falling one from index 4. From index 4 the
// next rising edge is index 12 (100, then 3000). A call with no edge leaves edge_pos on the last
// index and keeps waiting.
void TestAudioReader::edge_find_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("new_frames");
    QTest::addColumn<bool>("rearm");
    QTest::addColumn<int>("start_pos");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("pos_after");
    QTest::addColumn<bool>("waiting_after");

    // 16-bit signed, level 0, tolerance 655.35; the sweep is 10 frames here.
    const QVector<double> v = {-9000, -5000, -600, 300, 4000, 9000, 4000, 500, -300, -4000, -9000, -2000, 100, 3000};
    QTest::newRow("rising: first band entry") << v << 1 << 0 << false << 0 << 2 << 0 << false;
    QTest::newRow("falling: from the peak on") << v << -1 << 0 << false << 4 << 7 << 0 << false;
    QTest::newRow("search resumes at edge_pos") << v << 1 << 0 << false << 4 << 12 << 0 << false;
    QTest::newRow("no edge: position after the last pair")
        << QVector<double>({-9000, -9000, -9000}) << 1 << 0 << false << 0 << 0 << 2 << true;
    QTest::newRow("edge on the last value is not one")
        << QVector<double>({-9000, -9000, 0}) << 1 << 0 << false << 0 << 0 << 2 << true;
    // Re-armed from a trigger point at 0: the band around it is stepped over.
    const QVector<double> w = {0, 200, 400, 9000, -9000, -200, 300, 9000, -9000, 0, 100};
    QTest::newRow("rearm: steps over the band") << w << 1 << 20 << true << 0 << 5 << 0 << false;
    QTest::newRow("rearm: too late for a full sweep") << w << 1 << 0 << true << 0 << 0 << 5 << false;
    QTest::newRow("rearm: nothing after the band")
        << QVector<double>({0, 100, 9000, 9000}) << 1 << 20 << true << 0 << 0 << 3 << true;
}

void TestAudioReader::edge_find()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, direction);
    QFETCH(int, new_frames);
    QFETCH(bool, rearm);
    QFETCH(int, start_pos);
    QFETCH(int, removed);
    // At 100 Hz the 100 ms sweep is 10 frames. EDGE_INIT makes reset set up the level, tolerance
    // and direction used by edge_find.
    settings->in_rate = 100;
    settings->trigger_edge_type = EDGE_INIT;
    settings->trigger_edge_direction = direction;
    reader->reset();
    QCOMPARE(reader->sweep_frames, 10);
    SweepBuffer sweep;
    for (double x : values)
        sweep.append(x);
    reader->edge_pos = start_pos;
    // A re-arm call starts from a triggered reader, while a first search starts from a waiting
    // one.
    reader->edge_waiting = !rearm;
    QCOMPARE(reader->edge_find(sweep, new_frames, rearm), removed);
    QTEST(reader->edge_pos, "pos_after");
    QTEST(reader->edge_waiting, "waiting_after");
    // The removed values leave from the front, so the sweep must start at values[removed].
    QCOMPARE(sweep.size(), values.size() - removed);
    if (removed)
        QCOMPARE(sweep.first(), values[removed]);
}

// --------------------------------------------------------------- sweeps

void TestAudioReader::roll_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("blocks");

    QTest::newRow("mono, short blocks") << 1 << 100 << 60;
    QTest::newRow("stereo, short blocks") << 2 << 333 << 40;
    QTest::newRow("stereo, block longer than sweep") << 2 << 6000 << 3;
}

// The sweep keeps the newest frames; a block longer than a sweep stays whole.
void TestAudioReader::roll()
{
    QFETCH(int, channels);
    QFETCH(int, block);
    QFETCH(int, blocks);
    // Only the channel count changes; the 16-bit 44100 Hz format stays.
    settings->in_channels = channels;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    attach_display();
    qint64 j = 0;
    for (int b = 0; b < blocks; ++b) {
        feed(
            j, block, [](qint64 k) { return double(k % 30000); }, [](qint64 k) { return -double(k % 30000); });
        j += block;
        // The sweep grows to 4410 frames and then rolls, but a block longer than that is kept
        // whole. For example, one 6000-frame block leaves 6000 values, not 4410.
        const int expect = int(std::max<qint64>(std::min<qint64>(j, 4410), block));
        QCOMPARE(reader->pcm1.size(), expect);
        QCOMPARE(reader->pcm1.last(), double((j - 1) % 30000));
        QCOMPARE(reader->pcm1.first(), double((j - expect) % 30000));
        QCOMPARE(reader->pcm2.size(), channels == 2 ? expect : 0);
        if (channels == 2)
            QCOMPARE(reader->pcm2.first(), -double((j - expect) % 30000));
        // Each block asks for exactly one paint.
        QCOMPARE(paints(), 1);
    }
    // The clock counts every frame fed, including the ones that rolled out.
    QCOMPARE(reader->elapsed_ms, j * (1000.0 / 44100));
}

void TestAudioReader::holdoff_drops_whole_periods_and_fractions_data()
{
    QTest::addColumn<int>("block");
    QTest::newRow("blocks of 100") << 100;
    QTest::newRow("blocks of 1000") << 1000;
    QTest::newRow("blocks of 7") << 7;
}

// 481.5 frames of hold-off against a 4800-frame sweep: once the sweep is
// full, blocks only collect until a whole period lies beyond it; then the
// periods that fit go at once, plus one frame for every two halves.
void TestAudioReader::holdoff_drops_whole_periods_and_fractions()
{
    QFETCH(int, block);
    set_format(16, QAudioFormat::SignedInt, 48000, 2);
    settings->trigger_holdoff = 10.03125;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->sweep_frames, 4800);
    // 10.03125 ms at 48000 Hz is 481.5 frames: 481 whole frames plus a half frame carried over.
    QCOMPARE(reader->holdoff_frames, 481);
    QCOMPARE(reader->holdoff_fraction, 0.5);
    attach_display();

    // Model of the drops: the front frame and the carry.
    qint64 front = 0;
    qint64 total = 0;
    double carry = 0;
    int moves = 0;
    for (int b = 0; b < 20000 / block + 20; ++b) {
        qint64 count = total - front;
        bool collecting = false;
        if (count + block > 4800) {
            if (count >= 4800 + 481) {
                // For example, with blocks of 1000: at 6000 stored, (6000 − 4800) / 481 = 2
                // periods leave, 962 frames, and the carry of 1.0 removes one more. That leaves
                // 5037 before the block and 6037 after it.
                const qint64 periods = (count - 4800) / 481;
                front += periods * 481;
                carry += periods * 0.5;
                ++moves;
            } else {
                collecting = true;
            }
            if (carry >= 1 && total > front) {
                const qint64 d = std::min<qint64>(qint64(carry), total - front);
                front += d;
                carry -= d;
            }
        }
        feed(
            total, block, [](qint64 k) { return double(k % 30000); }, [](qint64 k) { return double(k % 20000); });
        total += block;
        QCOMPARE(reader->pcm1.size(), int(total - front));
        QCOMPARE(reader->pcm2.size(), int(total - front));
        QCOMPARE(reader->pcm1.first(), double(front % 30000));
        QCOMPARE(reader->pcm2.first(), double(front % 20000));
        QCOMPARE(paints(), collecting ? 0 : 1);
    }
    QVERIFY(moves >= 3);
    // 2 × 481 + 1 can only be reached if a carried whole frame was dropped as well as whole
    // periods.
    QVERIFY(front >= 2 * 481 + 1);
}

namespace {

// A rising ramp that passes the zero level once every 50 frames: frames 24
// and 25 of each period lie inside a tolerance of 42949672.95.
double saw(qint64 j)
{
    // Steps of 4e7 from -1e9 up to 9.6e8. The drop from 9.6e8 back to -1e9 at each multiple of 50
    // lies far outside the band, so each period has only one rising edge, at frame 24.
    return double((j % 50) - 25) * 4e7;
}

// An independent check of a rising edge: a value within tol of level whose next value is larger.
// The last index has no next value and is never an edge.
bool is_edge(const SweepBuffer& v, int k, double level, double tol)
{
    return k + 1 < v.size() && std::fabs(v[k] - level) < tol && v[k + 1] > v[k];
}

}  // namespace

void TestAudioReader::init_waits_then_runs()
{
    // 4000 Hz × 100 ms gives a 400-frame sweep in 32-bit stereo, so the ramp's values up to ±1e9
    // fit.
    set_format(32, QAudioFormat::SignedInt, 4000, 2);
    settings->trigger_edge_type = EDGE_INIT;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->sweep_frames, 400);
    attach_display();
    // No edge: each block leaves both sweeps empty, and still repaints.
    feed(
        0, 60, [](qint64) { return -1e9; }, [](qint64 j) { return double(j); });
    QVERIFY(reader->pcm1.isEmpty());
    QVERIFY(reader->pcm2.isEmpty());
    // Without an edge the sweep stays empty and keeps waiting.
    QVERIFY(reader->edge_waiting);
    QCOMPARE(paints(), 1);
    // Frames 60.. carry the ramp; its first edge is at frame 74 (60 + 14 -> j%50 == 24).
    qint64 j = 60;
    feed(j, 40, saw, [](qint64 k) { return double(k); });
    j += 40;
    QVERIFY(!reader->edge_waiting);
    QCOMPARE(reader->pcm2.first(), 74.0);
    QCOMPARE(reader->pcm1.first(), saw(74));
    // The edge at frame 74 leaves frames 74 to 99 of the block, 26 values.
    QCOMPARE(reader->pcm1.size(), 26);
    // Then it rolls like an untriggered sweep.
    for (int b = 0; b < 20; ++b, j += 40)
        feed(j, 40, saw, [](qint64 k) { return double(k); });
    QCOMPARE(reader->pcm1.size(), 400);
    // After firing once, INIT searches no more: 26 + 800 frames roll down to the newest 400,
    // starting at frame j − 400.
    QCOMPARE(reader->pcm2.first(), double(j - 400));
}

void TestAudioReader::single_asks_to_end_once_per_overflowing_block()
{
    set_format(32, QAudioFormat::SignedInt, 4000, 1);
    settings->trigger_edge_type = EDGE_SINGLE;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    qint64 j = 0;
    // The first edge is at frame 24, so by frame 399 the sweep holds 376 of its 400 frames and
    // asks for nothing yet.
    for (; j < 400; j += 50)  // edge at 24, then 376 of 400 frames
        feed(j, 50, saw);
    QCoreApplication::processEvents();
    // host->read_ends counts the read-end requests the host receives.
    QCOMPARE(host->read_ends, 0);
    // 376 + 50 = 426 frames exceed the sweep. SINGLE keeps all of them and asks for the end.
    feed(j, 50, saw);  // 426 > 400: asks, keeps everything
    j += 50;
    QCOMPARE(host->read_ends, 0);  // deferred to the event loop
    // The request arrives only once the event loop runs, so it is counted after processEvents.
    QCoreApplication::processEvents();
    QCOMPARE(host->read_ends, 1);
    QCOMPARE(reader->pcm1.size(), 426);
    QCOMPARE(reader->pcm1.first(), saw(24));
    // Each further overflowing block asks again, once, and is kept whole: 476 values.
    feed(j, 50, saw);
    QCoreApplication::processEvents();
    QCOMPARE(host->read_ends, 2);
    QCOMPARE(reader->pcm1.size(), 476);
}

void TestAudioReader::repeat_follows_latest_edge_with_full_sweep_data()
{
    QTest::addColumn<double>("period");
    QTest::addColumn<int>("block");
    QTest::addColumn<bool>("never_empty");

    // The sweep is 500 frames.
    QTest::newRow("blocks shorter than the period") << 100.0 << 30 << true;
    QTest::newRow("blocks much shorter than the period") << 230.0 << 7 << true;
    QTest::newRow("blocks longer than the period") << 100.0 << 250 << true;
    QTest::newRow("blocks longer than the sweep") << 100.0 << 1200 << true;
    QTest::newRow("odd period, odd blocks") << 37.3 << 64 << true;
    QTest::newRow("period longer than the sweep") << 700.0 << 50 << false;
    QTest::newRow("period longer than the sweep, long blocks") << 700.0 << 900 << false;
}

// After every block that found its trigger: the sweep starts on an edge,
// holds at least a full sweep once it had one, and no later edge of the
// chain would still leave a full sweep. Channel 2 carries the frame number,
// so it shows that both channels moved alike.
void TestAudioReader::repeat_follows_latest_edge_with_full_sweep()
{
    QFETCH(double, period);
    QFETCH(int, block);
    QFETCH(bool, never_empty);
    // 5000 Hz × 100 ms gives 500 frames. 32-bit samples hold the 1e9 sine amplitude and the frame
    // numbers.
    set_format(32, QAudioFormat::SignedInt, 5000, 2);
    settings->trigger_edge_type = EDGE_REPEAT;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->sweep_frames, 500);
    const double level = reader->edge_level;
    const double tol = reader->edge_tolerance;
    const Signal ch1 = [period](qint64 j) { return sine(j, period, 1e9); };
    const Signal ch2 = [](qint64 j) { return double(j); };

    bool was_full = false;
    qint64 last_front = -1;
    int moves = 0;
    qint64 j = 0;
    for (; j < 60000; j += block) {
        feed(j, block, ch1, ch2);
        const SweepBuffer& v = reader->pcm1;
        if (reader->edge_waiting) {
            // While waiting, the sweep must hold nothing.
            QVERIFY(v.isEmpty());
            QVERIFY2(!(was_full && never_empty), "emptied after a full sweep");
            continue;
        }
        QVERIFY(!v.isEmpty());
        QCOMPARE(reader->pcm2.size(), v.size());
        // Channel 2 carries the frame number, so its first value names the frame at the front of
        // the sweep.
        const qint64 front = qint64(reader->pcm2.first());
        // Every 13th value is compared, which keeps the check quick while still covering the whole
        // sweep.
        for (int i = 0; i < v.size(); i += 13) {
            QCOMPARE(v[i], ch1(front + i));
            QCOMPARE(reader->pcm2[i], double(front + i));
        }
        // A single stored value has no next value to show a rise, so it is accepted as it is.
        QVERIFY2(is_edge(v, 0, level, tol) || v.size() == 1, "sweep does not start on an edge");
        if (v.size() >= 500)
            was_full = true;
        if (was_full && never_empty)
            QVERIFY(v.size() >= 500);
        // The chain of edges after the trigger point: step over its band,
        // then the next band entry.
        int k = 0;
        while (k < v.size() && std::fabs(v[k] - level) < tol)
            ++k;
        while (k < v.size() && !is_edge(v, k, level, tol))
            ++k;
        if (k < v.size() - 1 && v.size() > 500)
            QVERIFY2(k > v.size() - 500,
                     qPrintable(QString("edge at %1 leaves a full sweep of %2").arg(k).arg(v.size())));
        // Counting changes of the front frame shows that the trigger point keeps moving.
        if (front != last_front) {
            ++moves;
            last_front = front;
        }
    }
    // It keeps up with the signal: the sweep lies within the last periods.
    if (never_empty) {
        // The front must lie within the last sweep, one block, two periods and two frames of the
        // newest fed frame.
        QVERIFY(qint64(reader->pcm2.first()) > j - 500 - block - 2 * qint64(period) - 2);
        // For example, with period 100 and blocks of 30 the sweep must move more than 60000 / 300
        // = 200 times.
        QVERIFY(moves > 60000 / (std::max(qint64(period), qint64(block)) * 3));
    } else {
        QVERIFY(moves > 20);
    }
}

// In CH1+CH2 the sweep that REPEAT moves along holds the sums: once it has
// moved, it starts on an edge of the sum, not of channel 1 alone (which lies
// half a band of channel 2 lower here).
void TestAudioReader::repeat_moves_on_the_combined_trace()
{
    set_format(32, QAudioFormat::SignedInt, 5000, 2);
    settings->mode_channel = CH1_PLUS_CH2;
    settings->trigger_edge_type = EDGE_REPEAT;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->sweep_frames, 500);
    const double level = reader->edge_level;
    const double tol = reader->edge_tolerance;
    // Channel 2 is a ramp offset by 5e8. Its values stay below 2^31, so they fit in 32-bit
    // samples.
    const double offset = 5e8;
    const Signal ch1 = [](qint64 j) { return sine(j, 100, 1e9); };
    const Signal ch2 = [offset](qint64 j) { return offset + double(j); };
    qint64 first_front = -1;
    int moved = 0;
    for (qint64 j = 0; j < 20000; j += 30) {
        feed(j, 30, ch1, ch2);
        const SweepBuffer& v = reader->pcm1;
        if (reader->edge_waiting || v.size() < 2)
            continue;
        // pcm2 stores raw channel 2, so removing the offset gives the front frame number.
        const qint64 front = qint64(reader->pcm2.first() - offset);
        // In CH1+CH2, pcm1 holds the sum of both channels at the same frame.
        QCOMPARE(v[0], ch1(front) + ch2(front));
        if (first_front < 0)
            first_front = front;
        // The first trigger point comes from the wait, not from a move, so it is not counted.
        if (front == first_front)
            continue;  // still on the trigger point found while waiting
        ++moved;
        QVERIFY2(is_edge(v, 0, level, tol), qPrintable(QString("front %1: %2").arg(front).arg(v[0], 0, 'g', 12)));
    }
    QVERIFY(moved > 100);
}

void TestAudioReader::edge_trims_both_channels_data()
{
    QTest::addColumn<int>("edge_channel");
    QTest::newRow("edge on channel 1") << 1;
    QTest::newRow("edge on channel 2") << 2;
}

void TestAudioReader::edge_trims_both_channels()
{
    QFETCH(int, edge_channel);
    settings->trigger_edge_type = EDGE_INIT;
    settings->trigger_edge_channel = edge_channel;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    // The edge value 0 at frame 37, then rising.
    const Signal edge = [](qint64 j) { return j < 37 ? -20000.0 : j == 37 ? 0.0 : 5000.0; };
    const Signal ramp = [](qint64 j) { return double(j); };
    if (edge_channel == 1)
        feed(0, 100, edge, ramp);
    else
        feed(0, 100, ramp, edge);
    // The edge at frame 37 leaves 63 of the 100 frames, in both channels.
    QCOMPARE(reader->pcm1.size(), 63);
    QCOMPARE(reader->pcm2.size(), 63);
    const SweepBuffer& e = edge_channel == 1 ? reader->pcm1 : reader->pcm2;
    const SweepBuffer& o = edge_channel == 1 ? reader->pcm2 : reader->pcm1;
    QCOMPARE(e.first(), 0.0);
    // The other channel carries the frame number, so 37 shows it was cut at the same frame as the
    // edge channel.
    QCOMPARE(o.first(), 37.0);
    QVERIFY(!reader->edge_waiting);
}

void TestAudioReader::edge_on_last_value_is_not_found()
{
    settings->trigger_edge_type = EDGE_REPEAT;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    feed(
        0, 100, [](qint64 j) { return j == 99 ? 0.0 : -20000.0; }, [](qint64) { return 1.0; });
    QVERIFY(reader->edge_waiting);
    QVERIFY(reader->pcm1.isEmpty());
    QVERIFY(reader->pcm2.isEmpty());
    // The test expects edge_pos to be at 0, the start of the sweep, which is still empty.
    QCOMPARE(reader->edge_pos, 0);
}

void TestAudioReader::edge_on_channel2_with_mono_input_never_triggers()
{
    settings->in_channels = 1;
    settings->trigger_edge_type = EDGE_INIT;
    settings->trigger_edge_channel = 2;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    attach_display();
    for (int b = 0; b < 5; ++b) {
        // Mono input has no channel 2, so a trigger on channel 2 never fires. Each block still
        // repaints once.
        feed(b * 100, 100, [](qint64 j) { return sine(j, 20, 20000); });
        QVERIFY(reader->pcm1.isEmpty());
        QVERIFY(reader->pcm2.isEmpty());
        QVERIFY(reader->edge_waiting);
        QCOMPARE(paints(), 1);
    }
}

void TestAudioReader::compound_pairs_each_frame_once_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("block");

    // Sweep 400 frames: a shift of 100 per mille is 40 frames.
    QTest::newRow("+ shift 40, hold-off from the shift") << int(CH1_PLUS_CH2) << 100 << int(EDGE_OFF) << 37;
    QTest::newRow("- shift -40, hold-off from the shift") << int(CH1_MINUS_CH2) << -100 << int(EDGE_OFF) << 37;
    QTest::newRow("+ no shift, roll") << int(CH1_PLUS_CH2) << 0 << int(EDGE_OFF) << 64;
    QTest::newRow("x shift -20, INIT") << int(CH1_X_CH2) << -50 << int(EDGE_INIT) << 64;
    QTest::newRow("+ shift 32, REPEAT") << int(CH1_PLUS_CH2) << 80 << int(EDGE_REPEAT) << 23;
    QTest::newRow("- shift -48, REPEAT, long blocks") << int(CH1_MINUS_CH2) << -120 << int(EDGE_REPEAT) << 500;
    QTest::newRow("+ shift 100, INIT, block longer than sweep") << int(CH1_PLUS_CH2) << 250 << int(EDGE_INIT) << 450;
    QTest::newRow("- shift -100, INIT, block longer than sweep") << int(CH1_MINUS_CH2) << -250 << int(EDGE_INIT) << 450;
    QTest::newRow("+ shift -200, REPEAT, shift beyond a block") << int(CH1_PLUS_CH2) << -500 << int(EDGE_REPEAT) << 30;
    QTest::newRow("x shift 200, REPEAT, shift beyond a block") << int(CH1_X_CH2) << 500 << int(EDGE_REPEAT) << 30;
}

// Channel 2 carries its frame number + 1, so each stored pair names the
// channel-2 frame it holds; channel 1 at index i must then be channel-1
// frame (that frame + shift) combined with it exactly once, zeros standing
// in for frames before the start.
void TestAudioReader::compound_pairs_each_frame_once()
{
    QFETCH(int, mode);
    QFETCH(int, shift);
    QFETCH(int, edge);
    QFETCH(int, block);
    // 4000 Hz × 100 ms gives a 400-frame sweep, and 32-bit samples hold the ramp's values.
    set_format(32, QAudioFormat::SignedInt, 4000, 2);
    settings->mode_channel = DisplayChannel(mode);
    settings->mode_shift_x = shift;
    settings->trigger_edge_type = EdgeType(edge);
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->sweep_frames, 400);
    const int f = reader->shift_frames;
    QCOMPARE(f, 400 * shift / 1000);
    // 2^32 − 1 is pcm_max for 32-bit samples. The X mode divides channel 2 by it.
    const double scale = 4294967295.0;
    // Frame number plus one, so 0 in pcm2 can only be padding.
    const Signal ch2 = [](qint64 j) { return double(j + 1); };
    // Channel-1 frames before the capture start read as 0, like the padding zeros.
    auto ch1_at = [](qint64 j) { return j < 0 ? 0.0 : saw(j); };
    auto combined = [&](double a, double b) {
        return mode == CH1_PLUS_CH2 ? a + b : mode == CH1_MINUS_CH2 ? a - b : a * (b / scale);
    };

    int checked = 0;
    for (qint64 j = 0; j < 12000; j += block) {
        feed(j, block, saw, ch2);
        const SweepBuffer& p1 = reader->pcm1;
        const SweepBuffer& p2 = reader->pcm2;
        // The channel-2 frame of index 0, from any index that holds one.
        int anchor = -1;
        for (int i = 0; i < p2.size(); ++i) {
            if (p2[i] > 0) {
                anchor = i;
                break;
            }
        }
        if (anchor < 0)
            continue;
        // For example, pcm2[3] = 11 means index 3 holds channel-2 frame 10, so index 0 holds frame
        // 7.
        const qint64 frame2_0 = qint64(p2[anchor]) - 1 - anchor;
        for (int i = 0; i < p2.size(); ++i)
            QCOMPARE(p2[i], frame2_0 + i >= 0 ? double(frame2_0 + i + 1) : 0.0);
        // Only indices that have a channel-2 value are combined. Values of pcm1 beyond pcm2's end
        // hold raw channel 1.
        const int paired = std::min(p1.size(), p2.size());
        for (int i = 0; i < p1.size(); ++i) {
            // Channel 1 leads channel 2 by the shift, so index i pairs channel-2 frame frame2_0 +
            // i with channel-1 frame frame2_0 + i + f.
            const qint64 frame1 = frame2_0 + i + f;
            const double expect = i < paired ? combined(ch1_at(frame1), p2[i]) : ch1_at(frame1);
            if (p1[i] != expect)
                QFAIL(qPrintable(QString("block at %1: pcm1[%2] = %3, expected %4 (pcm2 %5)")
                                     .arg(j)
                                     .arg(i)
                                     .arg(p1[i], 0, 'f', 3)
                                     .arg(expect, 0, 'f', 3)
                                     .arg(i < p2.size() ? p2[i] : -1.0)));
        }
        checked += p1.size();
    }
    // More than a quarter of the 12,000 frames must have been checked, so a run with empty sweeps
    // cannot pass.
    QVERIFY(checked > 12000 / 4);
}

void TestAudioReader::x_mode_scales_by_full_scale()
{
    settings->mode_channel = CH1_X_CH2;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    feed(
        0, 3, [](qint64 j) { return 1000.0 * (j + 1); }, [](qint64 j) { return -500.0 * (j + 1); });
    // For 16-bit samples the full scale is 65535, so each product is ch1 × (ch2 / 65535). For
    // example, 1000 × (-500 / 65535) ≈ -7.63. pcm2 keeps channel 2 unscaled.
    QCOMPARE(reader->pcm1.to_vector(),
             QVector<double>({1000.0 * (-500.0 / 65535), 2000.0 * (-1000.0 / 65535), 3000.0 * (-1500.0 / 65535)}));
    QCOMPARE(reader->pcm2.to_vector(), QVector<double>({-500, -1000, -1500}));
}

// The generator's values join the samples before the edge search and the
// combination: a silent input triggers on the generated wave alone.
void TestAudioReader::loopback_sums_are_triggered_and_combined()
{
    // The output format is set to match the input, so generated and captured values line up frame
    // for frame.
    settings->out_bits = settings->in_bits;
    settings->out_sign = settings->in_type;
    settings->out_endian = settings->in_endian;
    settings->out_rate = settings->in_rate = 48000;
    settings->out_channels = 2;
    settings->out_push = -1;
    settings->out_mode = OUT_MODE_LOOPBACK;
    settings->fg1.wave = WAVE_SIN;
    settings->fg1.frequency = 1000;
    settings->fg1.peak = 50;
    settings->fg1.delay = 0;
    settings->fg2.wave = WAVE_SAWTOOTH;
    settings->fg2.frequency = 750;
    settings->fg2.peak = 20;
    settings->fg2.delay = 0;
    settings->mode_channel = CH1_PLUS_CH2;
    settings->trigger_edge_type = EDGE_INIT;
    AudioGenerator* gen = new AudioGenerator(settings, log, host);
    // The generator is assigned before the reader starts.
    reader->generator = gen;
    QVERIFY(gen->start(nullptr, nullptr));
    // The generator's started tables give the values it adds, and the test reads them directly.
    QVERIFY(!gen->pcm1.isEmpty() && !gen->pcm2.isEmpty());
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    // Silent input: every stored value comes from the generator alone.
    feed(
        0, 300, [](qint64) { return 0.0; }, [](qint64) { return 0.0; });
    QVERIFY(!reader->edge_waiting);
    // k is the number of frames cut before the trigger point.
    const int k = 300 - reader->pcm1.size();
    QVERIFY(k > 0);
    QCOMPARE(reader->pcm2.size(), reader->pcm1.size());
    for (int i = 0; i < reader->pcm1.size(); ++i) {
        // The generator tables repeat, so frame i + k of the capture uses index (i + k) modulo
        // each table's size.
        const double w1 = gen->pcm1[(i + k) % gen->pcm1.size()];
        const double w2 = gen->pcm2[(i + k) % gen->pcm2.size()];
        QCOMPARE(reader->pcm2[i], w2);
        QCOMPARE(reader->pcm1[i], w1 + w2);
    }
    // At the trigger frame, the generated channel-1 value lies within the tolerance of the zero
    // level.
    QVERIFY(std::fabs(gen->pcm1[k % gen->pcm1.size()]) < reader->edge_tolerance);
}

// ------------------------------------------------------------- spectrum

void TestAudioReader::spectrum_peaks_in_expected_bin_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("dt");
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("fft_len");
    QTest::addColumn<int>("bin");

    QTest::newRow("4410 frames, CH1") << 44100 << 100 << int(CH1) << qint64(4096) << 100;
    QTest::newRow("4410 frames, CH2") << 44100 << 100 << int(CH2) << qint64(4096) << 37;
    QTest::newRow("1025 frames, not a power of two") << 10250 << 100 << int(CH_OVER) << qint64(1020) << 50;
    QTest::newRow("split") << 48000 << 100 << int(CH_SPLIT) << qint64(4096) << 300;
}

// A sine on exactly bin k of the transform: the amplitude reads its
// peak-to-peak value.
void TestAudioReader::spectrum_peaks_in_expected_bin()
{
    QFETCH(int, rate);
    QFETCH(int, dt);
    QFETCH(int, mode);
    QFETCH(qint64, fft_len);
    QFETCH(int, bin);
    settings->in_rate = rate;
    settings->timebase_dt = dt;
    settings->mode_axes = AXES_F_A;
    settings->mode_channel = DisplayChannel(mode);
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->fft_len, fft_len);
    QCOMPARE(reader->fft_amp.size(), int(fft_len));
    attach_display();
    const double period = double(fft_len) / bin;
    const Signal tone = [period](qint64 j) { return sine(j, period, 10000); };
    const Signal other = [](qint64 j) { return sine(j, 7.0, 3000); };
    const Signal ch1 = mode == CH2 ? other : tone;
    const Signal ch2 = mode == CH2 ? tone : other;
    // One frame short of fft_len: no transform, the spectrum stays all zero, and nothing is
    // painted.
    feed(0, int(fft_len) - 1, ch1, ch2);
    QCOMPARE(paints(), 0);  // too few frames: no transform, no repaint
    QCOMPARE(*std::max_element(reader->spectrum().cbegin(), reader->spectrum().cend()), 0.0);
    // The frame that completes fft_len values brings one transform and one paint.
    feed(fft_len - 1, 1, ch1, ch2);
    QCOMPARE(paints(), 1);
    const auto peak = std::max_element(reader->spectrum().cbegin(), reader->spectrum().cbegin() + fft_len / 2);
    QCOMPARE(int(peak - reader->spectrum().cbegin()), bin);
    // The scaling |X[k]| × 4 / n turns a sine of amplitude A on a bin into 2A, its peak-to-peak
    // value: 20,000 here. Rounding the samples allows a 1 % deviation.
    QVERIFY2(std::fabs(*peak - 20000.0) < 20000.0 * 0.01, qPrintable(QString::number(*peak)));
    // Only the lower half of the bins carries amplitudes; the upper half stays 0.
    for (qint64 k = fft_len / 2; k < fft_len; ++k)
        QCOMPARE(reader->spectrum()[int(k)], 0.0);
}

void TestAudioReader::spectrum_needs_enough_frames_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("channels");
    QTest::newRow("split, mono input") << int(CH_SPLIT) << 1;
    QTest::newRow("CH2, mono input") << int(CH2) << 1;
    QTest::newRow("compound, channel 2 short by its shift") << int(CH1_PLUS_CH2) << 2;
}

// The chosen channels must hold fft_len values; channel 1 alone is not enough.
void TestAudioReader::spectrum_needs_enough_frames()
{
    QFETCH(int, mode);
    QFETCH(int, channels);
    settings->in_channels = channels;
    settings->mode_axes = AXES_F_A;
    settings->mode_channel = DisplayChannel(mode);
    settings->mode_shift_x = -100;            // compound: channel 1 leads by 441 zeros
    settings->trigger_edge_type = EDGE_INIT;  // no hold-off from the shift
    settings->trigger_edge_threshold = 0;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    // Cleared by hand, so the INIT trigger holds nothing back while its edge type still keeps the
    // shift from adding a hold-off.
    reader->edge_waiting = false;
    attach_display();
    // Stereo feeds 4096 − 441 + 10 = 3665 frames: channel 1 then holds 441 zeros plus 3665 values,
    // 4106 in all, while channel 2 holds 3665. Mono feeds 4200 frames, and channel 2 stays empty.
    feed(
        0, channels == 2 ? 4096 - 441 + 10 : 4200, [](qint64 j) { return sine(j, 41, 10000); },
        [](qint64 j) { return sine(j, 41, 100); });
    QVERIFY(reader->pcm1.size() >= 4096);
    QVERIFY(reader->pcm2.size() < 4096);
    QCOMPARE(paints(), 0);
    QCOMPARE(*std::max_element(reader->spectrum().cbegin(), reader->spectrum().cend()), 0.0);
}

void TestAudioReader::spectrum_of_length_zero_does_nothing()
{
    settings->in_rate = 1000;
    settings->timebase_dt = 1;  // one frame per sweep: no transform length
    settings->mode_axes = AXES_F_A;
    settings->mode_channel = CH1;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    // A one-frame sweep gives no transform length, no amplitude array and no plan.
    QCOMPARE(reader->fft_len, qint64(0));
    QVERIFY(reader->fft_amp.isEmpty());
    QVERIFY(!reader->fft_plan);
    attach_display();
    for (int b = 0; b < 3; ++b)
        feed(
            b * 10, 10, [](qint64 j) { return double(j); }, [](qint64) { return 0.0; });
    QCOMPARE(paints(), 0);
    // A later set-up with frames replaces the empty one.
    settings->timebase_dt = 100;
    reader->reset();
    // 100 ms at 1000 Hz is 100 frames, which gives a transform length of 64.
    QCOMPARE(reader->fft_len, qint64(64));
    QVERIFY(reader->fft_plan);
}

// A reset at the same transform length keeps the plan and its arrays; the
// spectrum starts silent and the next block brings it back. Another length
// plans anew.
void TestAudioReader::spectrum_setup_kept_while_length_holds()
{
    settings->mode_axes = AXES_F_A;
    settings->mode_channel = CH1;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    // A period of 64 frames puts the tone on bin 4096 / 64 = 64.
    const Signal ch1 = [](qint64 j) { return sine(j, 64, 10000); };
    const Signal ch2 = [](qint64) { return 0.0; };
    feed(0, reader->sweep_frames, ch1, ch2);
    const double peak = reader->spectrum().at(64);
    QVERIFY(peak > 1000);
    // The plan and input array are recorded here to show that the resets below reuse them rather
    // than replace them.
    const fftw_plan plan = reader->fft_plan;
    const double* in = reader->fft_in;
    for (int i = 0; i < 3; ++i) {
        settings->trigger_edge_threshold = 10 * i;  // a change that keeps the length
        reader->reset();
        QCOMPARE(reader->fft_plan, plan);
        QCOMPARE(reader->fft_in, in);
        QCOMPARE(*std::max_element(reader->spectrum().cbegin(), reader->spectrum().cend()), 0.0);
    }
    // 64 new frames roll the sweep by exactly one period of the rounded tone. The newest 4096
    // values are therefore the same as before, and the peak must match exactly.
    feed(reader->sweep_frames, 64, ch1, ch2);
    QCOMPARE(reader->spectrum().at(64), peak);

    settings->timebase_dt = 200;
    reader->reset();
    // 200 ms is 8820 frames, which gives a transform length of 8192 and a new plan.
    QCOMPARE(reader->fft_len, qint64(8192));
    QCOMPARE(reader->spectrum().size(), 8192);
    QVERIFY(reader->fft_plan);
}

void TestAudioReader::spectrum_amplitudes_follow_the_newest_values_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("fft_len");
    QTest::newRow("4096 points") << 44100 << qint64(4096);
    QTest::newRow("1020 points") << 10250 << qint64(1020);
}

// Rolled one frame at a time, the newest values lie at every offset in
// memory: each spectrum is that of the sweep's newest fft_len values, and
// each amplitude is |X[k]| * 4 / fft_len of a transform of just those values.
void TestAudioReader::spectrum_amplitudes_follow_the_newest_values()
{
    QFETCH(int, rate);
    QFETCH(qint64, fft_len);
    settings->in_rate = rate;
    settings->mode_axes = AXES_F_A;
    settings->mode_channel = CH1;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->fft_len, fft_len);
    const int n = int(fft_len);
    // A period of 37.7 falls on no bin, and the noise term lies between -1000 and 1000, so every
    // bin carries some amplitude to compare.
    const Signal ch1 = [](qint64 j) { return sine(j, 37.7, 12000) + double((j * 7919) % 2001) - 1000; };
    const Signal ch2 = [](qint64) { return 0.0; };
    feed(0, reader->sweep_frames, ch1, ch2);

    double* in = fftw_alloc_real(size_t(n));
    fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
    // The reference plan uses the same real-to-complex FFTW transform of n points, which yields n
    // / 2 + 1 complex outputs.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    qint64 next = reader->sweep_frames;
    for (int step = 0; step < 5; ++step) {
        // Several blocks before the spectrum is read: it is the newest sweep's.
        for (int b = 0; b <= step; ++b) {
            // Blocks of 1 to 3 frames shift the newest values to different places in the sweep's
            // memory.
            feed(next, 1 + b % 3, ch1, ch2);
            next += 1 + b % 3;
        }
        // The sweep itself is left as it was stored.
        const int from = reader->pcm1.size() - n;
        for (int i = 0; i < n; ++i) {
            in[i] = reader->pcm1[from + i];
            if (in[i] != ch1(next - n + i))
                QFAIL(qPrintable(QString("step %1: stored value %2 changed").arg(step).arg(i)));
        }
        fftw_execute(plan);
        for (int k = 0; k < n / 2; ++k) {
            const double expect = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) * (4.0 / n);
            // Bit-identical amplitudes are required, not values within a tolerance.
            if (reader->spectrum()[k] != expect)
                QFAIL(qPrintable(QString("step %1, bin %2: %3, expected %4")
                                     .arg(step)
                                     .arg(k)
                                     .arg(reader->spectrum()[k], 0, 'g', 17)
                                     .arg(expect, 0, 'g', 17)));
        }
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

namespace {

// The amplitudes of a reference transform of values [from, from + n) of v,
// scaled as the reader scales its spectrum.
QVector<double> reference_spectrum(const SweepBuffer& v, int from, int n)
{
    // Builds its own n-point plan for each call, so the result depends only on the values passed
    // in.
    double* in = fftw_alloc_real(size_t(n));
    fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i)
        in[i] = v[from + i];
    fftw_execute(plan);
    QVector<double> amp(n, 0.0);
    // Bins from n / 2 up stay 0, matching the reader's spectrum, so whole vectors can be compared.
    for (int k = 0; k < n / 2; ++k)
        amp[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) * (4.0 / n);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return amp;
}

// Index of the largest amplitude in [1, n / 2): the DC bin left out.
int peak_bin(const QVector<double>& amp)
{
    return int(std::max_element(amp.cbegin() + 1, amp.cbegin() + amp.size() / 2) - amp.cbegin());
}

}  // namespace

void TestAudioReader::spectrum_of_rolling_sweep_after_tone_starts_data()
{
    QTest::addColumn<int>("dt");
    QTest::addColumn<int>("edge");
    QTest::newRow("100 ms, no trigger") << 100 << int(EDGE_OFF);
    QTest::newRow("10 s, no trigger") << 10000 << int(EDGE_OFF);
    QTest::newRow("1 s, INIT once fired") << 1000 << int(EDGE_INIT);
}

// Silence fills the sweep, then a tone starts: 200 ms later the spectrum is
// the transform of the sweep's newest values, with the tone as its peak.
void TestAudioReader::spectrum_of_rolling_sweep_after_tone_starts()
{
    QFETCH(int, dt);
    QFETCH(int, edge);
    set_format(16, QAudioFormat::SignedInt, 48000, 1);
    settings->timebase_dt = dt;
    settings->mode_axes = AXES_F_A;
    settings->mode_channel = CH1;
    settings->trigger_edge_type = EdgeType(edge);
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    // The tone starts after two whole sweeps of silence.
    const qint64 tone_at = 2 * qint64(reader->sweep_frames);
    // A rising edge at frame 0 fires INIT; then silence, then 1500 Hz.
    const Signal ch1 = [tone_at](qint64 j) {
        // Frame 0 is 0, inside the band, and frame 1 rises to 100, so INIT fires at the first
        // frame. The tone has period 32, or 1500 Hz at 48000 Hz.
        return j < 2 ? double(j) * 100 : j < tone_at ? 0.0 : sine(j, 32.0, 10000);
    };
    const Signal none = [](qint64) { return 0.0; };
    const int block = 960;  // 20 ms
    qint64 j = 0;
    // 9600 frames of tone, 200 ms, are fed after the silence.
    for (; j < tone_at + 9600; j += block)
        feed(j, block, ch1, none);
    QVERIFY(!reader->edge_waiting);
    const int n = int(reader->fft_len);
    QVERIFY(reader->pcm1.size() >= n);
    const QVector<double> expect = reference_spectrum(reader->pcm1, reader->pcm1.size() - n, n);
    // For a rolling sweep the spectrum is that of the newest fft_len values.
    QCOMPARE(reader->spectrum(), expect);
    // A period of 32 puts the tone on bin n / 32 at every transform length n.
    QCOMPARE(peak_bin(expect), n / 32);
}

void TestAudioReader::spectrum_of_triggered_sweep_kept_data()
{
    QTest::addColumn<int>("edge");
    QTest::newRow("REPEAT") << int(EDGE_REPEAT);
    QTest::newRow("SINGLE") << int(EDGE_SINGLE);
}

// A triggered sweep keeps its values from the trigger point on: the spectrum
// is that of its first fft_len values, whatever comes after them.
void TestAudioReader::spectrum_of_triggered_sweep_kept()
{
    QFETCH(int, edge);
    set_format(16, QAudioFormat::SignedInt, 48000, 1);
    settings->mode_axes = AXES_F_A;
    settings->mode_channel = CH1;
    settings->trigger_edge_type = EdgeType(edge);
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    // A tone with a little noise: a rising edge every period, and no two
    // stretches of the sweep alike.
    const Signal ch1 = [](qint64 j) { return sine(j, 32.0, 10000) + double((j * 7919) % 601) - 300; };
    const Signal none = [](qint64) { return 0.0; };
    // Four 4800-frame sweeps in 20 ms blocks.
    for (qint64 j = 0; j < 4 * reader->sweep_frames; j += 960)
        feed(j, 960, ch1, none);
    QVERIFY(!reader->edge_waiting);
    const int n = int(reader->fft_len);
    const QVector<double> expect = reference_spectrum(reader->pcm1, 0, n);
    QCOMPARE(reader->spectrum(), expect);
    QCOMPARE(peak_bin(expect), n / 32);
    QVERIFY(reader->pcm1.size() > n);
    // A triggered sweep of more than n values must not show the spectrum of its newest values.
    QVERIFY(reader->spectrum() != reference_spectrum(reader->pcm1, reader->pcm1.size() - n, n));
}

// At 48000 Hz: 5 ms is 240 frames and gives a transform length of 128; 100 ms gives 4096, 1 s
// gives 32768 and 10 s gives 262144.
void TestAudioReader::spectrum_height_same_at_every_length_data()
{
    QTest::addColumn<int>("dt");
    QTest::addColumn<qint64>("fft_len");
    QTest::newRow("5 ms") << 5 << qint64(128);
    QTest::newRow("100 ms") << 100 << qint64(4096);
    QTest::newRow("1 s") << 1000 << qint64(32768);
    QTest::newRow("10 s") << 10000 << qint64(262144);
}

// A full-scale sine on a bin reaches the top of the plot at zoom 1, at
// every transform length; a half-scale one reaches half way.
void TestAudioReader::spectrum_height_same_at_every_length()
{
    QFETCH(int, dt);
    QFETCH(qint64, fft_len);
    set_format(16, QAudioFormat::SignedInt, 48000, 1);
    settings->timebase_dt = dt;
    settings->mode_axes = AXES_F_A;
    settings->mode_channel = CH1;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    QCOMPARE(reader->fft_len, fft_len);
    attach_display();
    // 32767 is the largest positive 16-bit sample; 16383.5 is half of 32767.
    for (double amplitude : {32767.0, 16383.5}) {
        const Signal ch1 = [amplitude](qint64 j) { return sine(j, 32.0, amplitude); };  // 1500 Hz
        const Signal none = [](qint64) { return 0.0; };
        // A whole sweep fed from frame 0 replaces the previous amplitude's values throughout.
        feed(0, reader->sweep_frames, ch1, none);
        const double peak = reader->spectrum().at(int(fft_len / 32));
        // The bin reads twice the amplitude, within 0.1 %.
        QVERIFY2(std::fabs(peak - 2 * amplitude) < 2 * amplitude * 1e-3, qPrintable(QString::number(peak)));
        const double top = display->y0 - display->y_scale * peak;
        // For example, an amplitude of 16383.5 puts the expected top at margin_y + plot_h / 2,
        // half way down the plot.
        const double expect_top = display->margin_y + display->plot_h * (1 - amplitude / 32767.5);
        QVERIFY2(std::fabs(top - expect_top) < 1.0, qPrintable(QString::number(top)));
    }
}

// The frequency per division is a tenth of half the stored rate, which is 48000 / ratio. For
// example, ratio 2 stores 24000 Hz, so the plot spans 0 to 12000 Hz at 1200 Hz per division.
void TestAudioReader::spectrum_peak_frequency_read_off_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("dt");
    QTest::addColumn<QString>("f_div");
    // 48000 Hz input, 1500 Hz tone, 10 divisions: F/div is a tenth of half
    // the stored frames' rate.
    QTest::newRow("ratio 1, 20 ms") << 1 << 20 << "F/div: 2400.000 Hz [0-24000]";
    QTest::newRow("ratio 1, 2 s") << 1 << 2000 << "F/div: 2400.000 Hz [0-24000]";
    QTest::newRow("ratio 2, 20 ms") << 2 << 20 << "F/div: 1200.000 Hz [0-12000]";
    QTest::newRow("ratio 2, 2 s") << 2 << 2000 << "F/div: 1200.000 Hz [0-12000]";
    QTest::newRow("ratio 5, 20 ms") << 5 << 20 << "F/div: 480.000 Hz [0-4800]";
    QTest::newRow("ratio 5, 2 s") << 5 << 2000 << "F/div: 480.000 Hz [0-4800]";
}

// The frequency cursor on a tone's peak reads the tone's frequency at every
// sampling ratio and transform length, within half a bin; the axis text
// spans what the plot shows.
void TestAudioReader::spectrum_peak_frequency_read_off()
{
    QFETCH(int, ratio);
    QFETCH(int, dt);
    QFETCH(QString, f_div);
    set_format(16, QAudioFormat::SignedInt, 48000, 1);
    settings->timebase_dt = dt;
    settings->timebase_ratio = ratio;
    settings->mode_axes = AXES_F_A;
    settings->mode_channel = CH1;
    settings->display_t_divs = 10;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    attach_display();
    display->resize(1000, 400);
    // The resize is applied asynchronously, so the test retries until the plot width follows the
    // new 1000-pixel window.
    QTRY_COMPARE(display->plot_w, 1000.0 - 2 * display->margin_x);
    const Signal ch1 = [](qint64 j) { return sine(j, 32.0, 10000); };  // 1500 Hz at 48 kHz
    const Signal none = [](qint64) { return 0.0; };
    // sweep_frames × ratio input frames fill exactly one sweep of stored values.
    feed(0, reader->sweep_frames * ratio, ch1, none);
    QVERIFY(display->txt_volt.startsWith(f_div));

    const double stored = 48000.0 / ratio;
    const int n = int(reader->fft_len);
    const int bin = peak_bin(reader->spectrum());
    // A bin k reads as k × stored / n Hz, and a tone lies within half a bin of its nearest bin.
    QVERIFY2(std::fabs(bin * stored / n - 1500) <= stored / n / 2, qPrintable(QString::number(bin)));
    display->gauge_f(true);
    // The gauge is placed on the peak bin's pixel column, so its reading comes from the display's
    // own scale.
    display->gauge_freq->move(DisplayPanel::px(display->x0 + bin * display->x_scale), int(display->margin_y));
    display->gauge_freq->set_val();
    const QString text = display->gauge_freq->txt_val->text();
    QCOMPARE(text, QString("f: %1 Hz").arg(QString::number(bin * stored / n, 'g', 6)));
    // mid(3, size − 6) drops the "f: " prefix and the " Hz" suffix, 3 characters each. For
    // example, "f: 1500 Hz" gives "1500".
    const double read = text.mid(3, text.size() - 6).toDouble();
    QVERIFY2(std::fabs(read - 1500) <= stored / n / 2, qPrintable(text));
}

void TestAudioReader::paints_merged_to_display_frames_data()
{
    QTest::addColumn<int>("axes");
    QTest::newRow("V/T") << int(AXES_V_T);
    QTest::newRow("X-Y") << int(AXES_X_Y);
    QTest::newRow("F/A") << int(AXES_F_A);
}

// A second of 10 ms blocks, each asking for a paint: the screen paints at
// most once per display frame (60 a second) and the last block is shown.
void TestAudioReader::paints_merged_to_display_frames()
{
    QFETCH(int, axes);
    set_format(16, QAudioFormat::SignedInt, 48000, 2);
    // A 20 ms sweep is 960 frames at 48000 Hz. Each 480-frame block is 10 ms of input.
    settings->timebase_dt = 20;
    settings->mode_axes = AxesMode(axes);
    settings->mode_channel = axes == AXES_F_A ? CH1 : CH_SPLIT;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    attach_display();
    const Signal ch1 = [](qint64 j) { return sine(j, 48.0, 10000); };
    const Signal ch2 = [](qint64 j) { return sine(j, 96.0, 10000); };
    qint64 j = 0;
    int blocks = 0;
    QTimer source;
    // A precise timer keeps the blocks close to every 10 ms.
    source.setTimerType(Qt::PreciseTimer);
    connect(&source, &QTimer::timeout, [&] {
        feed(j, 480, ch1, ch2);
        j += 480;
        ++blocks;
    });
    QElapsedTimer clock;
    clock.start();
    source.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(blocks >= 100, 30000);
    source.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    // Counting waits for a frame still pending from the last block.
    const int painted = paints();  // the merged request of the last block included
    QVERIFY2(painted >= 1, qPrintable(QString::number(painted)));
    // One paint per frame started within the run, and one for the last request.
    QVERIFY2(painted <= int(seconds * 60) + 2,
             qPrintable(QString("%1 paints for %2 blocks in %3 s").arg(painted).arg(blocks).arg(seconds)));
    // Once the merged request has been painted, no further paint follows.
    QCOMPARE(paints(), 0);  // nothing is left pending
}

// ------------------------------------------------------- WAV and saving

namespace {

// Writes a 16-bit mono recording of `frames` frames: sample j is j % 30000.
QString make_wav(const QString& dir, Settings* settings, LogPanel* log, int frames)
{
    const QString path = dir + "/ramp.wav";
    // A WavFile opened for writing is used as the recorder that produces the file.
    WavFile rec(settings, log, nullptr);
    // An empty path reports that the file could not be opened; callers check for it.
    if (!rec.open(path, QIODevice::WriteOnly))
        return QString();
    QByteArray bytes(frames * 2, 0);
    // Little-endian 16-bit mono. Values wrap at 30,000, so they stay within the 16-bit range.
    for (int j = 0; j < frames; ++j)
        pcm2data(j % 30000, bytes.data() + 2 * j, 2, QAudioFormat::SignedInt, QAudioFormat::LittleEndian);
    rec.write(bytes.constData(), bytes.size());
    rec.close();
    return path;
}

}  // namespace

void TestAudioReader::wav_sweep_reads_the_sweep_at_a_frame()
{
    QTemporaryDir dir;
    set_format(16, QAudioFormat::SignedInt, 44100, 1);
    // 100,000 frames, about 2.27 s at 44100 Hz.
    const QString path = make_wav(dir.path(), settings, log, 100000);
    QVERIFY(!path.isEmpty());
    WavFile play(settings, log, nullptr);
    QVERIFY(play.open(path, QIODevice::ReadOnly));
    // Play mode with live input off and push -1 reads manually: no timer runs, and the hold-off is
    // disabled with a logged note.
    settings->in_power = 0;
    settings->wav_mode = WAV_MODE_PLAY;
    settings->in_push = -1;
    settings->trigger_holdoff = 5;
    QVERIFY(reader->start(&play, nullptr, nullptr));
    QCOMPARE(reader->timer_id, 0);
    QCOMPARE(log_count("Holdoff disabled while manual(*) WAV-PLAY [(*) <Push T>: 'OFF']."), 1);
    // One sweep per read: 4410 frames × 2 bytes of mono.
    QCOMPARE(reader->in_buffer_size, qint64(8820));

    // The sweep at frame 44100 holds frames 44100 to 48509, each stored as frame modulo 30000.
    reader->wav_sweep(44100);
    QCOMPARE(reader->pcm1.size(), 4410);
    QCOMPARE(reader->pcm1.first(), double(44100 % 30000));
    QCOMPARE(reader->pcm1.last(), double((44100 + 4409) % 30000));
    // The clock shows the start frame's time plus one sweep: 44100 frames is 1000 ms, plus 100 ms.
    QCOMPARE(reader->elapsed_ms, 1000.0 + 4410 * (1000.0 / 44100));

    // Near the end only what is left; past it nothing.
    reader->wav_sweep(99000);
    // Only 1000 frames remain after frame 99000.
    QCOMPARE(reader->pcm1.size(), 1000);
    reader->wav_sweep(100000);
    QVERIFY(reader->pcm1.isEmpty());
    // Frames far beyond any file, whose byte positions do not fit in 32 or
    // even 64 bits, and negative frames read nothing.
    for (qint64 frame : {qint64(3) << 31, std::numeric_limits<qint64>::max() / 2, qint64(-5)}) {
        // Filling the sweep first shows that each following call empties it rather than leaving it
        // untouched.
        reader->wav_sweep(44100);
        reader->wav_sweep(frame);
        QVERIFY(reader->pcm1.isEmpty());
    }
    reader->wav_sweep(qint64(1) << 31);  // 2 x 2^31 bytes: position 0 in 32 bits
    QVERIFY(reader->pcm1.isEmpty());

    reader->stop();
    reader->wav_sweep(0);  // no played file any more
    QVERIFY(reader->pcm1.isEmpty());
}

void TestAudioReader::wav_playback_by_timer_reaches_read_end_data()
{
    QTest::addColumn<int>("push");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<qint64>("read_length");
    // Two frames per tick as fast as the event loop runs, 44 or 132 frames
    // per tick of 1 or 3 ms: reads that are shorter than one stride or no
    // multiple of it.
    QTest::newRow("as fast as possible") << 0 << 1 << qint64(4);
    QTest::newRow("as fast as possible, ratio 3") << 0 << 3 << qint64(4);
    QTest::newRow("every millisecond, ratio 50") << 1 << 50 << qint64(88);
    QTest::newRow("every 3 ms, ratio 100") << 3 << 100 << qint64(264);
}

void TestAudioReader::wav_playback_by_timer_reaches_read_end()
{
    QFETCH(int, push);
    QFETCH(int, ratio);
    QFETCH(qint64, read_length);
    QTemporaryDir dir;
    set_format(16, QAudioFormat::SignedInt, 44100, 1);
    // 2001 frames: no multiple of most reads or ratios, so the last read and stride are partial.
    const QString path = make_wav(dir.path(), settings, log, 2001);
    WavFile play(settings, log, nullptr);
    QVERIFY(play.open(path, QIODevice::ReadOnly));
    settings->in_power = 0;
    settings->wav_mode = WAV_MODE_PLAY;
    settings->in_push = push;
    settings->timebase_ratio = ratio;
    QSignalSpy ends(reader, &AudioReader::read_end);
    QVERIFY(reader->start(&play, nullptr, nullptr));
    // Play mode with push 0 reads two frames (4 bytes). With push 1 or 3 ms it reads 44 or 132
    // frames, giving 88 or 264 bytes.
    QCOMPARE(reader->in_buffer_size, read_length);
    QVERIFY(reader->timer_id != 0);
    QVERIFY(ends.wait(10000));
    // Every ratio-th of all 2001 frames.
    const int stored = (2001 + ratio - 1) / ratio;
    QCOMPARE(reader->pcm1.size(), stored);
    for (int i = 0; i < stored; ++i)
        QCOMPARE(reader->pcm1[i], double(i * ratio));
    QVERIFY(std::fabs(reader->elapsed_ms - stored * (1000.0 / 44100 * ratio)) < 1e-9);
    reader->stop();
    QCOMPARE(reader->timer_id, 0);
    QCOMPARE(reader->pcm1.size(), stored);  // kept for viewing and saving
    // Stopping closes the reader as a device, but the stored sweep remains.
    QVERIFY(!reader->isOpen());
}

void TestAudioReader::manual_wav_sweep_is_read_whole_data()
{
    QTest::addColumn<int>("ratio");
    QTest::newRow("ratio 1") << 1;
    QTest::newRow("ratio 3") << 3;
}

// A 10 s sweep of 44.1 kHz 16-bit stereo holds more bytes than one read of
// the buffer: the sweep at a frame still stores all of its frames.
void TestAudioReader::manual_wav_sweep_is_read_whole()
{
    QFETCH(int, ratio);
    QTemporaryDir dir;
    set_format(16, QAudioFormat::SignedInt, 44100, 2);
    // Ten seconds of frames plus 5000 more, so a 10 s sweep fits anywhere up to frame 5000.
    const int frames = 441000 + 5000;
    const QString path = dir.path() + "/long.wav";
    {
        WavFile rec(settings, log, nullptr);
        QVERIFY(rec.open(path, QIODevice::WriteOnly));
        const QByteArray bytes = block(
            0, frames, [](qint64 j) { return double(j % 30000); }, [](qint64 j) { return -double(j / 30000); });
        QCOMPARE(rec.write(bytes.constData(), bytes.size()), qint64(bytes.size()));
        // The recording is closed at the end of the block scope, before the file is opened for
        // playing.
        rec.close();
    }
    WavFile play(settings, log, nullptr);
    QVERIFY(play.open(path, QIODevice::ReadOnly));
    settings->in_power = 0;
    settings->wav_mode = WAV_MODE_PLAY;
    settings->in_push = -1;
    settings->timebase_dt = 10000;
    settings->timebase_ratio = ratio;
    QVERIFY(reader->start(&play, nullptr, nullptr));
    // Ten seconds at 44100 Hz is 441,000 input frames, or 147,000 stored values at ratio 3.
    QCOMPARE(reader->sweep_frames, 441000 / ratio);

    const qint64 frame = 4321;
    reader->wav_sweep(frame);
    QCOMPARE(reader->pcm1.size(), reader->sweep_frames);
    QCOMPARE(reader->pcm2.size(), reader->sweep_frames);
    for (int i = 0; i < reader->pcm1.size(); ++i) {
        // Stored value i is input frame 4321 + i × ratio.
        const qint64 j = frame + qint64(i) * ratio;
        if (reader->pcm1[i] != double(j % 30000) || reader->pcm2[i] != -double(j / 30000))
            QFAIL(qPrintable(QString("value %1 is not frame %2").arg(i).arg(j)));
    }
    // 4321 frames of time before the sweep, plus the sweep's 10 s.
    QVERIFY(std::fabs(reader->elapsed_ms - (frame * 1000.0 / 44100 + 10000)) < 1e-6);

    // Near the end only what is left.
    reader->wav_sweep(frames - 1000);
    // 1000 frames remain, so ratio 3 stores frames 0, 3, …, 999 of them: 334 values.
    QCOMPARE(reader->pcm1.size(), (1000 + ratio - 1) / ratio);
    reader->stop();
}

void TestAudioReader::recording_gets_every_raw_byte()
{
    QTemporaryDir dir;
    WavFile* rec = new WavFile(settings, log, nullptr);
    QVERIFY(rec->open(dir.path() + "/rec.wav", QIODevice::WriteOnly));
    // Ratio 2 thins what is stored but not what is recorded.
    settings->timebase_ratio = 2;
    QVERIFY(reader->start(nullptr, nullptr, rec));
    QByteArray bytes = block(
        0, 101, [](qint64 j) { return double(j); }, [](qint64) { return 0.0; });
    // Three bytes too few for a whole frame still reach the recorder.
    bytes.append("xyz", 3);
    reader->write(bytes);
    // 101 frames at ratio 2 give frames 0, 2, …, 100: 51 values.
    QCOMPARE(reader->pcm1.size(), 51);  // frames 0, 2 ... 100
    QCOMPARE(rec->data_size, qint32(bytes.size()));
    reader->stop();
    QVERIFY(!rec->isOpen());
    // A 44-byte header plus the 407 data bytes and one pad byte, since RIFF pads a chunk of odd
    // size to an even length.
    QCOMPARE(QFileInfo(dir.path() + "/rec.wav").size(), qint64(44 + bytes.size() + 1));
    delete rec;
}

void TestAudioReader::save_writes_exact_text()
{
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    feed(
        0, 4410, [](qint64 j) { return j == 0 ? -123.0 : double(j % 1000); },
        [](qint64 j) { return j == 4409 ? 32767.0 : -double(j % 7); });
    QTemporaryDir dir;
    const QString path = dir.path() + "/stored.txt";
    QVERIFY(reader->save(path));
    QCOMPARE(log_count(QString("Saved stored data to '%1'.").arg(path)), 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.endsWith("\n") && !text.endsWith("\n\n"));
    const QList<QByteArray> lines = text.split('\n');
    // The lines are: the title, a blank line, and for each channel a header and 4410 values. A
    // blank line separates the two channels, and the final newline leaves an empty last piece.
    QCOMPARE(lines.size(), 2 + 2 * (1 + 4410) + 1 + 1);
    // The title ends with the save time in parentheses: weekday, month, day padded to two places,
    // time and year.
    QVERIFY2(
        QRegularExpression("^Karvelith 1\\.0 - STORED DATA \\(\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\\)$")
            .match(QString::fromLatin1(lines[0]))
            .hasMatch(),
        lines[0].constData());
    QCOMPARE(lines[1], QByteArray());
    QCOMPARE(lines[2], QByteArray("[PCM-1 (4410)]"));
    // The time column is zero-filled to the width of the sweep's length: 4410 × 1000 / 44100 ms is
    // "100.000", 7 characters. The value column takes the width of "32767.000" plus one.
    QCOMPARE(lines[3], QByteArray("000.000:   -123.000"));
    QCOMPARE(lines[4], QByteArray("000.023:      1.000"));
    // Frame 4409 is 99.977 ms, and its value is 4409 modulo 1000.
    QCOMPARE(lines[3 + 4409], QByteArray("099.977:    409.000"));
    QCOMPARE(lines[3 + 4410], QByteArray());
    QCOMPARE(lines[4 + 4410], QByteArray("[PCM-2 (4410)]"));
    QCOMPARE(lines[5 + 4410], QByteArray("000.000:      0.000"));
    QCOMPARE(lines[6 + 4410], QByteArray("000.023:     -1.000"));
    QCOMPARE(lines[5 + 2 * 4410 - 1], QByteArray("099.977:  32767.000"));
}

void TestAudioReader::save_mono_has_empty_second_section()
{
    set_format(8, QAudioFormat::UnSignedInt, 8000, 1);
    // A 2000 ms sweep is 16,000 frames, but only 3 are fed.
    settings->timebase_dt = 2000;
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    // 8-bit unsigned holds 255 down to 253 exactly.
    feed(0, 3, [](qint64 j) { return 255.0 - j; });
    QTemporaryDir dir;
    const QString path = dir.path() + "/mono.txt";
    QVERIFY(reader->save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // w_t from 3 x 0.125 ms = "0.375"; w_v from "255.000" plus one.
    QCOMPARE(lines.mid(1), QList<QByteArray>({"", "[PCM-1 (3)]", "0.000:  255.000", "0.125:  254.000",
                                              "0.250:  253.000", "", "[PCM-2 (0)]", ""}));
}

void TestAudioReader::save_reports_failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");  // the system's own words
    // The reason column holds the operating system's error text for each failure.
    QTest::newRow("missing folder") << QString("/nonexistent-karvelith-dir/stored.txt")
                                    << QString("No such file or directory");
    // Place markers in the path stay as they are in the message.
    QTest::newRow("markers in the path") << QString("/nonexistent-karvelith-dir/%2 of %1%3.txt")
                                         << QString("No such file or directory");
    // /dev/full accepts opening but fails every write for lack of space.
    QTest::newRow("full device") << QString("/dev/full") << QString("No space left on device");
    QTest::newRow("full disk") << QString("tmpfs") << QString("No space left on device");
}

void TestAudioReader::save_reports_failures()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    if (path == "/dev/full" && !QFile::exists(path))
        QSKIP("no /dev/full here");
    // Built for every row but used only by the tmpfs row: a 64 KiB file system with 8 inodes.
    SmallTmpfs disk(QStringLiteral("size=64k,nr_inodes=8"));
    const bool on_disk = path == "tmpfs";
    if (on_disk) {
        if (!disk.mounted())
            QSKIP("cannot mount a tmpfs here (needs root)");
        // Fills the small file system so writing the stored text runs out of space.
        QVERIFY(disk.fill());
        path = disk.file("stored.txt");
    }
    QVERIFY(reader->start(nullptr, nullptr, nullptr));
    feed(
        0, 4410, [](qint64 j) { return double(j); }, [](qint64 j) { return double(j); });
    QVERIFY(!reader->save(path));
    const QString plain = log->txt_log->toPlainText();
    // The message holds the path, a positive error number and the system's reason. Both are
    // escaped so dots and percent markers match literally.
    QVERIFY2(QRegularExpression(QString("Could not save stored data to '%1' \\[error\\([1-9]\\d*\\): %2\\]\\.")
                                    .arg(QRegularExpression::escape(path), QRegularExpression::escape(reason)))
                 .match(plain)
                 .hasMatch(),
             qPrintable(plain));
    QCOMPARE(log_count("Saved stored data"), 0);
    // A device is written in place, never replaced by a file.
    if (path == "/dev/full")
        QVERIFY(!QFileInfo(path).isFile());
    // Nothing is left of a file that could not be written whole.
    if (on_disk)
        QVERIFY(!QFile::exists(path));
}

// Expands to the test program's main for this fixture.
KARVELITH_SOUND_TEST_MAIN(TestAudioReader)
#include "tst_audioreader.moc"
#include "moc_readerowner.cpp"
