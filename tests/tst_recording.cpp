// Recordings through the main window while a 1 kHz sine plays into the
// sink: restarts go on in the same file, a format change completes it, a
// refused start leaves it as it was; a confirmed field that changed nothing
// reports nothing, and a typed push interval is applied once.

#include "app/mainwindow.h"
#include "core/logpanel.h"
#include "core/settings.h"
#include "generator/functionpanel.h"
#include "generator/generatorpanel.h"
#include "scope/audioinpanel.h"
#include "scope/controlpanel.h"
#include "scope/optionpanel.h"
#include "scope/triggerpanel.h"
#include "tests/appfixture.h"
#include "tests/soundtestmain.h"
#include "wav/wavfile.h"
#include "wav/wavpanel.h"

#include <QAbstractSpinBox>
#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace karvelith_test;

namespace {

// Sample rate shared by the tone, the IN-rate setting and every conversion between bytes, frames
// and seconds in these tests.
constexpr int rate = 48000;
constexpr int frame_bytes = 4;  // 16-bit stereo

// True only when the variable is exactly 1; tests that need a sound server skip then, and the one
// that needs its absence skips otherwise.
bool no_audio()
{
    return qEnvironmentVariableIntValue("KARVELITH_EXPECT_NO_AUDIO") == 1;
}

// An endless 16-bit stereo sine at half scale, pulled by an audio output.
class ToneSource : public QIODevice
{
public:
    // Phase advance per frame: at 1000 Hz and 48000 Hz it is 2π/48, so one period spans 48 frames.
    explicit ToneSource(double frequency) : step(2 * M_PI * frequency / rate) {}

protected:
    // Fills only whole frames and returns their byte count. A request of 10 bytes writes 2 frames
    // and returns 8, leaving the last 2 bytes untouched. It never returns 0 or signals an end, so
    // the output pulls from it as long as it runs.
    qint64 readData(char* data, qint64 len) override
    {
        const qint64 frames = len / frame_bytes;
        for (qint64 i = 0; i < frames; ++i) {
            // 16384 is half of the 16-bit full scale, so the samples stay within ±16384.
            const qint16 v = qint16(std::lround(16384 * std::sin(phase)));
            // Wrapping keeps the phase within [0, 2π), so the sine's precision does not decay as
            // the tone plays on.
            phase = std::fmod(phase + step, 2 * M_PI);
            // The same sample goes to the left channel at the frame's start and to the right
            // channel 2 bytes later, both little-endian.
            qToLittleEndian<qint16>(v, data + frame_bytes * i);
            qToLittleEndian<qint16>(v, data + frame_bytes * i + 2);
        }
        return frames * frame_bytes;
    }
    // The device is read-only, so every write is refused.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    double phase = 0;
    double step;
};

// An unreadable file gives an empty array, so a comparison against earlier bytes fails instead of
// aborting.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sample bytes on disk so far, cut to whole frames.
QByteArray data_on_disk(const QString& path)
{
    // Skips the 44-byte header. A file shorter than that gives an empty array.
    QByteArray data = file_bytes(path).mid(44);
    // Drops a partly written frame: 1030 bytes lose 1030 % 4 = 2 and keep 1028.
    data.chop(data.size() % frame_bytes);
    return data;
}

// Frequency of the left channel's rising zero crossings over frames
// [from, from + n) of 16-bit stereo data.
double tone_of(const QByteArray& data, int from, int n)
{
    // -1 marks that no crossing has been found yet.
    double first = -1;
    double last = -1;
    int count = 0;
    auto left = [&data](int i) { return double(qFromLittleEndian<qint16>(data.constData() + frame_bytes * i)); };
    // Stops one frame early so that i + 1 still lies inside the range.
    for (int i = from; i + 1 < from + n; ++i) {
        const double a = left(i);
        const double b = left(i + 1);
        if (a < 0 && b >= 0) {
            // Linear interpolation between the two samples: a = -100 and b = 300 put the crossing
            // at i + 0.25.
            const double t = i + a / (a - b);
            if (first < 0)
                first = t;
            last = t;
            ++count;
        }
    }
    // count - 1 periods lie between the first and last crossings. 100 crossings spanning 4752
    // frames give 48000 · 99 / 4752 = 1000 Hz. With fewer than two crossings the result is 0,
    // which fails the ±5 Hz checks.
    return count < 2 ? 0 : rate * (count - 1) / (last - first);
}

// A finished recording as the program plays it back: its header opened by
// the player, its sample bytes read through it.
struct Played {
    // False when the player could not open the file; the other fields then stay empty.
    bool opened = false;
    // Sample byte count as taken from the file's header by the player.
    qint64 data_size = 0;
    QByteArray data;
};

// Builds its own log and settings so that the file is read apart from the window's state, the way
// a later session would open it.
Played play_back(const QString& path)
{
    LogPanel log(nullptr);
    Settings settings(&log);
    log.set_settings(&settings);
    WavFile wav(&settings, &log, nullptr);
    Played p;
    p.opened = wav.open(path, QIODevice::ReadOnly);
    if (!p.opened)
        return p;
    p.data_size = wav.data_size;
    // Sized for the full declared data first, then shrunk to what read_data actually delivered, so
    // a short read shows up as a shorter array.
    p.data.resize(int(wav.data_size));
    p.data.resize(int(wav.read_data(p.data.data(), 0, wav.data_size)));
    return p;
}

// Byte count as seconds of 16-bit stereo at 48 kHz: 192000 bytes give "1.00 s".
QString seconds(qint64 bytes)
{
    return QString::number(double(bytes) / frame_bytes / rate, 'f', 2) + QStringLiteral(" s");
}

// One user change each, applied by act(). OUT_POWER_ON and OUT_POWER_OFF perform the same click;
// which one happens depends on whether the row started the output first.
enum Action {
    OUT_POWER_ON,
    OUT_POWER_OFF,
    SET_AXES,
    SET_CHANNEL,
    SET_EDGE_TYPE,
    SET_EDGE_CHANNEL,
    SET_EDGE_DIRECTION,
    IN_PUSH_CHANGE,
    OUT_RATE_CHANGE,
    IN_PUSH_RETURN,
    OUT_PUSH_RETURN,
};

// A panel's own widget by its object name.
template <class W>
W* child(QWidget* panel, const char* name)
{
    // Stops the whole test run at once, since every later step would dereference the widget.
    W* w = panel->findChild<W*>(QLatin1String(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

void next_item(QComboBox* combo)
{
    // Steps to the next entry and wraps from the last back to the first.
    combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
}

}  // namespace

// Needed so Action can serve as a QTest data column.
Q_DECLARE_METATYPE(Action)

class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void restart_goes_on_in_the_file_data();
    void restart_goes_on_in_the_file();
    void format_change_completes_the_file();
    void refused_start_leaves_the_file_data();
    void refused_start_leaves_the_file();
    void bare_return_reports_no_change_data();
    void bare_return_reports_no_change();
    void typed_push_applies_once_data();
    void typed_push_applies_once();

private:
    void make_window(const QStringList& settings_lines = {});
    void start_tone();
    // WAV-REC and IN on, until the file holds at least `bytes` of samples.
    void record(const QString& file, qint64 bytes);
    void act(Action action);
    // Current log length, used as the starting index for since().
    int mark() const { return log_lines(*w).size(); }
    QStringList since(int from) const { return log_since(*w, from); }

    // Holds each test's WAV file. It is removed with the test object.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
    // Kept alive as long as the player reads from it.
    std::unique_ptr<ToneSource> tone;
    std::unique_ptr<QAudioOutput> player;
};

void TestRecording::init()
{
    // Each test starts from the settings that make_window writes and nothing left over.
    remove_settings();
}

void TestRecording::cleanup()
{
    // The window goes first. The player is stopped before the tone is freed, because the player
    // reads from the tone.
    w.reset();
    if (player)
        player->stop();
    player.reset();
    tone.reset();
    // Runs pending deleteLater calls now, so nothing from this test is destroyed during the next
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    remove_settings();
}

void TestRecording::make_window(const QStringList& settings_lines)
{
    // 16-bit stereo at 48 kHz, pushed; the generators silent.
    QStringList lines = {"IN-push:-1",    "IN-bits:16",  "IN-type:1",          "IN-endian:1",       "IN-rate:48000",
                         "IN-channels:2", "OUT-push:-1", "CTR-timebase-dt:10", "SET-mode-channel:1"};
    // The test's own lines come after the defaults.
    lines << settings_lines;
    write_settings(lines);
    w.reset(new MainWindow(nullptr));
    w->resize(1000, 700);
    w->show();
    // A failure here ends only this helper; the calling test sees it recorded.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void TestRecording::start_tone()
{
    tone.reset(new ToneSource(1000));
    // The output pulls through read(), so the device must be open before start.
    tone->open(QIODevice::ReadOnly);
    player.reset(new QAudioOutput(QAudioDeviceInfo::defaultOutputDevice(), s16_stereo_format(rate)));
    player->start(tone.get());
    // Checked right after start, so a refused tone format fails here and not later as a missing
    // signal.
    QCOMPARE(player->error(), QAudio::NoError);
}

void TestRecording::record(const QString& file, qint64 bytes)
{
    // REC is armed before the input starts, so recording begins with the input's first data.
    w->pnl_wav->btn_rec->click();
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    // Waits up to 20 s for the header plus the requested sample bytes.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() >= 44 + bytes, 20000);
}

void TestRecording::act(Action action)
{
    TriggerPanel* set = w->pnl_trigger;
    switch (action) {
    case OUT_POWER_ON:
    case OUT_POWER_OFF:
        w->pnl_generator->btn_power->click();
        break;
    case SET_AXES:
        next_item(set->cmb_axes);
        break;
    case SET_CHANNEL:
        next_item(set->cmb_channel);
        break;
    case SET_EDGE_TYPE:
        next_item(set->cmb_edge_type);
        break;
    case SET_EDGE_CHANNEL:
        next_item(set->cmb_edge_channel);
        break;
    case SET_EDGE_DIRECTION:
        next_item(set->cmb_edge_direction);
        break;
    case IN_PUSH_CHANGE:
        // Set from code, as a committed value change of the input's push interval.
        child<QSpinBox>(w->pnl_audioin, "spn_push")->setValue(50);
        break;
    case OUT_RATE_CHANGE:
        next_item(child<QComboBox>(w->pnl_generator, "cmb_rate"));
        break;
    case IN_PUSH_RETURN:
        // Return with nothing typed: the value stays the same.
        QTest::keyClick(child<QSpinBox>(w->pnl_audioin, "spn_push"), Qt::Key_Return);
        break;
    case OUT_PUSH_RETURN:
        QTest::keyClick(child<QSpinBox>(w->pnl_generator, "spn_push"), Qt::Key_Return);
        break;
    }
}

// restarts tells whether the action should log a "goes on" note and a new IN-on line; the two
// Return rows expect neither. before_ms sets how much is recorded first: 500 ms gives 48000 · 4 ·
// 500 / 1000 = 96000 bytes.
void TestRecording::restart_goes_on_in_the_file_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("output_first");
    QTest::addColumn<bool>("restarts");
    QTest::addColumn<int>("before_ms");  // recorded before the action
    QTest::newRow("OUT power on") << OUT_POWER_ON << false << true << 2500;
    QTest::newRow("OUT power off") << OUT_POWER_OFF << true << true << 500;
    QTest::newRow("SET axes") << SET_AXES << false << true << 2100;
    QTest::newRow("SET channel mode") << SET_CHANNEL << false << true << 500;
    QTest::newRow("SET edge type") << SET_EDGE_TYPE << false << true << 500;
    QTest::newRow("SET edge channel") << SET_EDGE_CHANNEL << false << true << 500;
    QTest::newRow("SET edge direction") << SET_EDGE_DIRECTION << false << true << 500;
    QTest::newRow("IN push interval") << IN_PUSH_CHANGE << false << true << 500;
    QTest::newRow("OUT rate") << OUT_RATE_CHANGE << true << true << 500;
    QTest::newRow("Return in IN Push T") << IN_PUSH_RETURN << false << false << 3000;
    QTest::newRow("Return in OUT Push T") << OUT_PUSH_RETURN << true << false << 500;
}

void TestRecording::restart_goes_on_in_the_file()
{
    QFETCH(Action, action);
    QFETCH(bool, output_first);
    QFETCH(bool, restarts);
    QFETCH(int, before_ms);
    if (no_audio())
        QSKIP("needs the sound server");
    const QString file = dir.filePath(QStringLiteral("restart.wav"));
    make_window({"WAV-filename:" + file});
    start_tone();
    // Rows that switch the output off or change its rate need it running first.
    if (output_first)
        w->pnl_generator->btn_power->click();
    // Computed in 64 bits: 2500 ms gives 480000 bytes.
    record(file, qint64(rate) * frame_bytes * before_ms / 1000);

    const QByteArray before = data_on_disk(file);
    // Marked after the recording started, so the lines checked come from the action alone.
    const int from = mark();
    act(action);
    // The action must leave both the input and recording on.
    QVERIFY(w->mic);
    QCOMPARE(w->settings->wav_mode, int(WAV_MODE_REC));
    const QStringList lines = since(from);

    // Half a second more after the action: 96000 bytes.
    const qint64 after = rate * frame_bytes / 2;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() >= 44 + before.size() + after, 20000);
    // Switches recording off before the file is read back.
    w->pnl_wav->btn_rec->click();
    const Played played = play_back(file);
    QVERIFY(played.opened);
    // Length of the common prefix of the earlier bytes and the played data, reported only for the
    // log.
    const int kept =
        int(std::mismatch(before.begin(), before.end(), played.data.begin(), played.data.end()).first - before.begin());
    qInfo("%s: %s recorded before, %s of them kept, %s in the file", QTest::currentDataTag(),
          qPrintable(seconds(before.size())), qPrintable(seconds(kept)), qPrintable(seconds(played.data_size)));
    QCOMPARE(lines.filter(QRegularExpression("^N WAV-REC goes on in '.*restart\\.wav' after ")).size(),
             restarts ? 1 : 0);
    QCOMPARE(lines.filter(QRegularExpression("^N IN on \\[WAV-REC: on;")).size(), restarts ? 1 : 0);
    // One byte follows the sample data beyond the 44-byte header.
    QCOMPARE(QFileInfo(file).size(), 44 + played.data_size + 1);
    QCOMPARE(played.data_size % frame_bytes, 0);
    // Every frame before the restart, in order, then the frames after it.
    QVERIFY(played.data.startsWith(before));
    QVERIFY(played.data.size() >= before.size() + after);
    const int frames = played.data.size() / frame_bytes;
    const int before_frames = before.size() / frame_bytes;
    // The last 0.1 s (4800 frames) before the action must still hold the 1 kHz tone within 5 Hz,
    // and so must the last 0.1 s of the file.
    QVERIFY2(std::abs(tone_of(played.data, before_frames - rate / 10, rate / 10) - 1000) < 5,
             "1 kHz before the restart");
    QVERIFY2(std::abs(tone_of(played.data, frames - rate / 10, rate / 10) - 1000) < 5, "1 kHz at the end");
}

void TestRecording::format_change_completes_the_file()
{
    if (no_audio())
        QSKIP("needs the sound server");
    const QString file = dir.filePath(QStringLiteral("format.wav"));
    make_window({"WAV-filename:" + file});
    start_tone();
    record(file, rate * frame_bytes / 2);

    const QByteArray before = data_on_disk(file);
    const int from = mark();
    QComboBox* rates = child<QComboBox>(w->pnl_audioin, "cmb_rate");
    // -1 when the combo does not offer 44100 Hz.
    const int other = rates->findData(44100);
    QVERIFY(other >= 0);
    rates->setCurrentIndex(other);

    QCOMPARE(w->settings->in_rate, 44100);
    QVERIFY(w->mic);
    // Changing the input rate switches recording off while the input goes on.
    QCOMPARE(w->settings->wav_mode, int(WAV_MODE_OFF));
    QVERIFY(!w->pnl_wav->btn_rec->isChecked());
    const QStringList lines = since(from);
    const QStringList warning = lines.filter(QRegularExpression(
        "^W WAV-REC off: the IN format changed; the recording '.*format\\.wav' is complete, .* ms\\.$"));
    QVERIFY2(warning.size() == 1, qPrintable(lines.join('\n')));
    // The input's new start reports recording off.
    QVERIFY(lines.contains("N IN on [WAV-REC: off; OUT(LOOPBACK): off]."));

    const QByteArray finished = file_bytes(file);
    const Played played = play_back(file);
    QVERIFY(played.opened);
    QCOMPARE(qint64(finished.size()), 44 + played.data_size + 1);
    QVERIFY(played.data.startsWith(before));
    // The header's sample rate at offset 24 stays 48000, the rate the file was recorded at.
    QCOMPARE(qFromLittleEndian<qint32>(finished.constData() + 24), rate);
    qInfo("%s", qPrintable(warning.value(0)));
    // The input goes on without recording: the file stays as it was completed.
    QTRY_VERIFY_WITH_TIMEOUT(data_on_disk(file).size() != played.data.size() || w->pnl_wav->wav, 5000);
    // Nothing was written after the file was completed.
    QCOMPARE(file_bytes(file), finished);
}

void TestRecording::refused_start_leaves_the_file_data()
{
    QTest::addColumn<bool>("with_server");
    QTest::newRow("8-bit signed refused by the device") << true;
    QTest::newRow("no sound server") << false;
}

void TestRecording::refused_start_leaves_the_file()
{
    QFETCH(bool, with_server);
    // Each row runs only where its environment holds: the server row needs audio, and the other
    // row needs none.
    if (with_server == no_audio())
        QSKIP(with_server ? "needs the sound server" : "runs without a sound server");
    const QString file = dir.filePath(QStringLiteral("kept.wav"));
    make_window({"WAV-filename:" + file});
    if (with_server) {
        // A recording of 1.45 s, finished by switching the input off.
        start_tone();
        // 1.45 s is 48000 · 4 · 145 / 100 = 278400 bytes.
        record(file, qint64(rate) * frame_bytes * 145 / 100);
        // Switching the input off finishes the file.
        w->pnl_audioin->btn_power->click();
        QVERIFY(!w->mic);
    } else {
        // A finished recording from an earlier run.
        WavFile earlier(w->settings, nullptr, nullptr);
        QVERIFY(earlier.open(file, QIODevice::WriteOnly));
        // A quarter second of stereo frames: 48000 bytes, all 0x5a.
        const QByteArray samples(rate * frame_bytes / 4, char(0x5a));
        QCOMPARE(earlier.write(samples.constData(), samples.size()), qint64(samples.size()));
        earlier.close();
        // Arms recording with no input running.
        w->pnl_wav->btn_rec->click();
    }
    const QByteArray kept = file_bytes(file);
    // More than the header and the trailing byte, so some samples are present.
    QVERIFY(kept.size() > 45);

    if (with_server) {
        // Bits first: the size coupling sets the type, which is then chosen.
        AudioInPanel* in = w->pnl_audioin;
        QComboBox* bits = child<QComboBox>(in, "cmb_bits");
        QComboBox* type = child<QComboBox>(in, "cmb_type");
        bits->setCurrentIndex(bits->findData(8));
        type->setCurrentIndex(type->findData(int(QAudioFormat::SignedInt)));
        QCOMPARE(w->settings->in_bits, 8);
        QCOMPARE(w->settings->in_type, int(QAudioFormat::SignedInt));
    }
    const int from = mark();
    // The start is refused: the button falls back, no input exists, and recording stays armed.
    w->pnl_audioin->btn_power->click();
    QVERIFY(!w->pnl_audioin->btn_power->isChecked());
    QVERIFY(!w->mic);
    qInfo("%s: %lld bytes before, %lld after", QTest::currentDataTag(), qint64(kept.size()), QFileInfo(file).size());
    if (with_server)
        QVERIFY(since(from).contains("C IN error(1): open error."));
    // The file is not written again, not even its header.
    QCOMPARE(since(from).filter(QRegularExpression("write header")), QStringList());
    QCOMPARE(file_bytes(file), kept);
    QCOMPARE(w->settings->wav_mode, int(WAV_MODE_REC));
}

void TestRecording::bare_return_reports_no_change_data()
{
    QTest::addColumn<QString>("panel");
    // One row per panel name, looked up in the test's map.
    for (const char* name : {"IN", "OUT", "SET", "CTR", "OPT", "FG1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestRecording::bare_return_reports_no_change()
{
    QFETCH(QString, panel);
    make_window();
    // Maps each row's name to the window's panel.
    const QMap<QString, QWidget*> panels = {{"IN", w->pnl_audioin},  {"OUT", w->pnl_generator}, {"SET", w->pnl_trigger},
                                            {"CTR", w->pnl_control}, {"OPT", w->pnl_option},    {"FG1", w->pnl_func_1}};
    QWidget* p = panels.value(panel);
    // The FG warning is logged only while the output runs.
    if (panel == "FG1" && !no_audio())
        w->pnl_generator->btn_power->click();
    // A panel may have changed(bool), changed() or neither. The spy watches changed(bool) when
    // present, otherwise changed(); a panel with neither is checked through the log alone.
    const bool has_changed = p->metaObject()->indexOfSignal("changed()") >= 0;
    const bool has_restart = p->metaObject()->indexOfSignal("changed(bool)") >= 0;
    std::unique_ptr<QSignalSpy> changed;
    if (has_changed || has_restart)
        changed.reset(new QSignalSpy(p, has_restart ? SIGNAL(changed(bool)) : SIGNAL(changed())));

    const QList<QAbstractSpinBox*> boxes = p->findChildren<QAbstractSpinBox*>();
    // A panel with no spin box would test nothing.
    QVERIFY(!boxes.isEmpty());
    const int from = mark();
    for (QAbstractSpinBox* box : boxes) {
        const QString text = box->text();
        // Both Return and Enter, with nothing typed, must leave the text as it was.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Enter);
        QCOMPARE(box->text(), text);
    }
    if (changed)
        QCOMPARE(changed->count(), 0);
    // Any of these lines would mean a change was reported or a device was started again.
    QCOMPARE(since(from).filter(QRegularExpression("changed, click|reset|Reset|IN on|OUT on")), QStringList());
}

void TestRecording::typed_push_applies_once_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("by_return");
    // The value the setting must hold afterwards, equal to what was typed.
    QTest::addColumn<int>("committed");
    QTest::newRow("IN 100, Return") << "IN"
                                    << "100" << true << 100;
    QTest::newRow("IN 250, focus leaves") << "IN"
                                          << "250" << false << 250;
    QTest::newRow("OUT 100, Return") << "OUT"
                                     << "100" << true << 100;
    QTest::newRow("OUT 40, focus leaves") << "OUT"
                                          << "40" << false << 40;
}

void TestRecording::typed_push_applies_once()
{
    QFETCH(QString, panel);
    QFETCH(QString, typed);
    QFETCH(bool, by_return);
    QFETCH(int, committed);
    make_window();
    const bool in = panel == "IN";
    // Only the two panels with a push interval are used.
    QWidget* p = in ? static_cast<QWidget*>(w->pnl_audioin) : static_cast<QWidget*>(w->pnl_generator);
    QSpinBox* push = in ? child<QSpinBox>(w->pnl_audioin, "spn_push") : child<QSpinBox>(w->pnl_generator, "spn_push");
    QSignalSpy changed(p, SIGNAL(changed()));
    // Keyboard focus needs an active window, and the focus-leave rows depend on focus moving.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    push->setFocus();
    QTRY_VERIFY(push->hasFocus());
    // Selecting all makes the typed digits replace the shown value.
    push->selectAll();
    const int from = mark();
    QTest::keyClicks(push, typed);
    // Typing alone commits nothing.
    QCOMPARE(changed.count(), 0);
    if (by_return)
        QTest::keyClick(push, Qt::Key_Return);
    else
        child<QComboBox>(p, "cmb_device")->setFocus();
    // Waits for the commit, which must arrive exactly once.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(in ? w->settings->in_push : w->settings->out_push, committed);
    const QString reset = in ? "W IN reset." : "W OUT reset, generate and/or restart may be required.";
    // The reset notice appears exactly once, so the value was applied once.
    QCOMPARE(since(from).filter(reset).size(), 1);
}

KARVELITH_SOUND_TEST_MAIN(TestRecording)
#include "tst_recording.moc"
