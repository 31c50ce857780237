// Run control and device reports of the main window, with the rig's sound
// server: what each power button and change starts and stops, the log lines
// and notices, the tool-bar colours, the loopback on the screen, a WAV file
// played to its end, device reports of real devices in error.

#include "app/mainwindow.h"
#include "app/quitsignals.h"
#include "generator/audiogenerator.h"
#include "generator/functionpanel.h"
#include "generator/generatorpanel.h"
#include "scope/audioinpanel.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"
#include "scope/triggerpanel.h"
#include "tests/appfixture.h"
#include "tests/soundtestmain.h"
#include "uart/uartdialog.h"
#include "wav/wavfile.h"
#include "wav/wavpanel.h"

#include <QAction>
#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QComboBox>
#include <QDockWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>

using namespace karvelith_test;

namespace {

// True only when the variable is exactly 1; tests that need the server skip then.
bool no_audio()
{
    return qEnvironmentVariableIntValue("KARVELITH_EXPECT_NO_AUDIO") == 1;
}

// Style sheet of the tool-bar button behind the dock's toggle action. Tests compare it against a
// colour such as "color:#0000FF", or against an empty string while the part is idle.
QString tool_css(const MainWindow& w, QDockWidget* dock)
{
    return w.tool_bar->widgetForAction(dock->toggleViewAction())->styleSheet();
}

// Pixels of the screen within a small distance of the colour, and the
// columns that hold any.
struct Trace {
    // Counts of matching pixels, of columns holding at least one, and of rows holding at least
    // one.
    int pixels = 0;
    int columns = 0;
    int rows = 0;
};

// Grabs the panel as drawn. A pixel matches when its summed absolute RGB difference from the
// colour is below 40, so a pixel off by 10 in each channel (30) counts.
Trace trace_of(DisplayPanel* screen, const QColor& color)
{
    const QImage image = screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Trace t;
    QVector<bool> rows(image.height(), false);
    for (int x = 0; x < image.width(); ++x) {
        bool column = false;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c(image.pixel(x, y));
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue())
                < 40) {
                ++t.pixels;
                column = true;
                // Rows are marked here and counted once after the scan, so a row hit in many
                // columns counts once.
                rows[y] = true;
            }
        }
        // Each column adds at most 1.
        t.columns += column;
    }
    t.rows = int(std::count(rows.begin(), rows.end(), true));
    return t;
}

// A 16-bit WAV file of the program's own form: the header, the frames of a
// sine on every channel and the trailing sample-type byte.
void write_wav(const QString& path, int rate, int frames, double hz, int channels = 2)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        // Amplitude 16000 on every channel of each frame.
        const qint16 v = qint16(16000 * std::sin(2 * M_PI * hz * i / rate));
        for (int c = 0; c < channels; ++c) {
            char b[2];
            qToLittleEndian<qint16>(v, b);
            data.append(b, 2);
        }
    }
    QByteArray h;
    auto u32 = [&h](quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        h.append(b, 4);
    };
    auto u16 = [&h](quint16 v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        h.append(b, 2);
    };
    h.append("RIFF");
    // RIFF size: the 36 header bytes after this field up to the data, plus the data. 4800 stereo
    // frames give 19200 + 36 = 19236.
    u32(36 + data.size());
    h.append("WAVEfmt ");
    // Length of the fmt chunk, then format tag 1 for PCM.
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(rate);
    // Byte rate: 48000 Hz stereo gives 192000, and the block align is 4 bytes per frame.
    u32(rate * 2 * channels);
    u16(quint16(2 * channels));
    u16(16);
    h.append("data");
    u32(data.size());
    QFile f(path);
    // A failed open ends only this helper; the calling test sees the failure.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(h + data);
    // The byte after the data carries the sample type.
    f.write(QByteArray(1, char(QAudioFormat::SignedInt)));
}

// Pixels of the colour on the lower information line, below the plot.
int pixels_below_plot(DisplayPanel* screen, const QColor& color)
{
    const QImage image = screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // First row below the plot's bottom edge; everything down to the image's end counts.
    const int top = int(screen->margin_y + screen->plot_h) + 1;
    int n = 0;
    for (int y = top; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            n += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                     + std::abs(c.blue() - color.blue())
                 < 40;
        }
    return n;
}

// A format with a sample size of zero, so a stream built on it fails to open.
QAudioFormat zero_size_format()
{
    QAudioFormat f = karvelith_test::s16_stereo_format(48000);
    f.setSampleSize(0);
    return f;
}

// Puts a real stream of the same kind that failed to open in the window's
// place of the running one, as a device in error would leave it; hands the
// running one back.
template <class Stream>
Stream* stand_in_failed(Stream*& place, const QAudioDeviceInfo& device)
{
    // The window's pointer now refers to the failed stream. The running one is reachable only
    // through the returned pointer and must go to let_go.
    Stream* running = place;
    place = new Stream(device, zero_size_format());
    place->start();
    return running;
}

// The stream a failed one stood in for: cut from the window, stopped, freed.
template <class Stream>
void let_go(Stream* running, MainWindow* window)
{
    // Cut from the window's slots first, so stopping it sends the window no state change.
    running->disconnect(window);
    running->stop();
    delete running;
}

}  // namespace

class TestRunControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void input_on_and_off();
    void input_that_cannot_open_switches_itself_off();
    void output_off_restarts_the_input_without_it();
    void input_off_stops_the_output_and_keeps_its_button();
    void recording_armed_then_started_with_the_input();
    void recording_file_that_cannot_be_opened();
    void loopback_waits_for_an_input_then_draws_its_sine();
    void output_change_in_loopback_with_live_input_is_only_logged();
    void push_warning_data();
    void push_warning();
    void generate_while_output_runs();
    void wav_file_plays_to_its_end();
    void wav_first_play_data();
    void wav_first_play();
    void failed_switch_on_keeps_the_input_in_view_data();
    void failed_switch_on_keeps_the_input_in_view();
    void loopback_chosen_while_a_device_output_plays();
    void summary_after_a_recording_data();
    void summary_after_a_recording();
    void single_sweep_ends_the_input_once();
    void end_of_input_with_nothing_live_only_warns();
    void uart_receive_and_record_colour_the_button();
    void channel_count_change_that_forces_a_mode_restarts_once();
    void device_state_reports_data();
    void device_state_reports();
    void critical_report_switches_the_output_off();
    void critical_report_switches_the_input_off();
    void close_completes_a_recording_and_saves();
    void quit_signal_closes_as_the_close_button_data();
    void quit_signal_closes_as_the_close_button();

private:
    MainWindow* make_window(const QStringList& settings_lines = {});
    // The input's power button, then the output's, as a user switches both on.
    void switch_both_on() const
    {
        w->pnl_audioin->btn_power->click();
        w->pnl_generator->btn_power->click();
    }
    int mark() const { return log_lines(*w).size(); }
    QStringList since(int from) const { return log_since(*w, from); }
    // The run control's own lines since `from`, without the engines' reports.
    QStringList run_lines(int from) const
    {
        // Built once. Matches the level letter and a space, then one of the run control's own
        // phrases, so engines' reports are excluded.
        static const QRegularExpression re(
            "^. (Start |Stop |Restart |Reset\\.|IN on|OUT on|WAV-PLAY on|.*off; $|IN reset|OUT reset|Audio input end|"
            "<Push>|IN device|OUT device|IN error|OUT error)");
        return since(from).filter(re);
    }

    std::unique_ptr<MainWindow> w;
    QTemporaryDir dir;
};

void TestRunControl::init()
{
    remove_settings();
}

void TestRunControl::cleanup()
{
    // The window goes before deferred deletions run and before the settings are removed.
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    remove_settings();
}

MainWindow* TestRunControl::make_window(const QStringList& settings_lines)
{
    // A short sweep keeps the screen tests quick; the OUT panel on the
    // sink, the generators silent unless a test sets them.
    QStringList lines = {"IN-push:-1", "CTR-timebase-dt:10", "SET-mode-channel:1"};
    lines << settings_lines;
    write_settings(lines);
    w.reset(new MainWindow(nullptr));
    w->resize(1000, 700);
    w->show();
    // A short wait lets the window show before the test acts.
    QTest::qWait(20);
    return w.get();
}

void TestRunControl::input_on_and_off()
{
    if (no_audio())
        QSKIP("needs the sound server");
    make_window();
    const int from = mark();
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    QCOMPARE(w->settings->in_power, 1);
    // Blue on the IN tool button while the input runs, cleared when it stops.
    QCOMPARE(tool_css(*w, w->dck_audioin), QStringLiteral("color:#0000FF"));
    QCOMPARE(w->pnl_display->err_text, QString());
    w->pnl_audioin->btn_power->click();
    QVERIFY(!w->mic);
    QCOMPARE(tool_css(*w, w->dck_audioin), QString());
    // The exact run lines of one start and one stop, in order.
    QCOMPARE(run_lines(from),
             QStringList({"I Start IN.", "N IN on [WAV-REC: off; OUT(LOOPBACK): off].", "I Stop IN.", "N IN off; "}));
}

void TestRunControl::input_that_cannot_open_switches_itself_off()
{
    // Runs only where no server exists, so the start must fail.
    if (!no_audio())
        QSKIP("runs without a sound server");
    make_window();
    const int from = mark();
    w->pnl_audioin->btn_power->click();
    QVERIFY(!w->pnl_audioin->btn_power->isChecked());
    QCOMPARE(w->settings->in_power, 0);
    QVERIFY(!w->mic);
    const QStringList lines = since(from);
    QVERIFY(lines.startsWith("I Start IN."));
    QVERIFY(lines.contains("I Stop IN."));
    QVERIFY(lines.contains("N IN off; "));
    QCOMPARE(lines.filter(QRegularExpression("^N IN on")), QStringList());
    // The failure stays on the screen after the switch-off.
    QCOMPARE(w->pnl_display->err_text, QStringLiteral("IN ERROR"));
    QCOMPARE(w->pnl_display->err_level, ERR_CRITICAL);
}

void TestRunControl::output_off_restarts_the_input_without_it()
{
    if (no_audio())
        QSKIP("needs the sound server");
    make_window();
    QVERIFY(!w->pnl_generator->is_loopback());
    switch_both_on();
    QVERIFY(w->mic);
    QVERIFY(w->out);
    // A device output and not the loopback, so a QAudioOutput exists.
    QCOMPARE(w->settings->out_mode, int(OUT_MODE_DEVICE));
    QCOMPARE(tool_css(*w, w->dck_generator), QStringLiteral("color:#0000FF"));
    QCOMPARE(w->pnl_generator->btn_power->icon().cacheKey() == 0, false);

    const int from = mark();
    w->pnl_generator->btn_power->click();
    const QStringList lines = run_lines(from);
    // Switching OUT off stops both parts and restarts the input alone, with a warning.
    QCOMPARE(lines, QStringList({"I Stop OUT.", "N IN off; OUT off; ", "W Restart IN.",
                                 "N IN on [WAV-REC: off; OUT(LOOPBACK): off]."}));
    QVERIFY(w->mic);
    QVERIFY(!w->out);
    QCOMPARE(w->settings->out_mode, int(OUT_MODE_OFF));
    QCOMPARE(tool_css(*w, w->dck_generator), QString());
}

void TestRunControl::input_off_stops_the_output_and_keeps_its_button()
{
    if (no_audio())
        QSKIP("needs the sound server");
    make_window();
    switch_both_on();
    QVERIFY(w->out);
    int from = mark();
    w->pnl_audioin->btn_power->click();
    // Stopping the input takes the output with it.
    QCOMPARE(run_lines(from), QStringList({"I Stop IN.", "N IN off; OUT off; "}));
    QVERIFY(!w->out);
    // The output's button and tool colour stay, so the next input start brings it back.
    QVERIFY(w->pnl_generator->btn_power->isChecked());
    QCOMPARE(tool_css(*w, w->dck_generator), QStringLiteral("color:#0000FF"));

    from = mark();
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    QVERIFY(w->out);
    QVERIFY(since(from).contains("N OUT on."));
}

void TestRunControl::recording_armed_then_started_with_the_input()
{
    if (no_audio())
        QSKIP("needs the sound server");
    const QString file = dir.filePath("armed.wav");
    make_window({"WAV-filename:" + file});
    int from = mark();
    w->pnl_wav->btn_rec->click();
    QCOMPARE(since(from).value(0), QStringLiteral("I Start WAV-REC."));
    // Red on the WAV tool button while recording is armed, even with no input.
    QCOMPARE(tool_css(*w, w->dck_wav), QStringLiteral("color:#FF0000"));
    QVERIFY(!w->mic);

    from = mark();
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    QVERIFY(since(from).contains("N IN on [WAV-REC: on; OUT(LOOPBACK): off]."));
    // Data reaches the file once the input starts.
    QTRY_VERIFY(QFileInfo(file).size() > 44);
}

void TestRunControl::recording_file_that_cannot_be_opened()
{
    if (no_audio())
        QSKIP("needs the sound server");
    // The directory does not exist, so the file cannot be created.
    make_window({"WAV-filename:" + dir.filePath("missing/rec.wav")});
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    const int from = mark();
    w->pnl_wav->btn_rec->click();
    QVERIFY(!w->pnl_wav->btn_rec->isChecked());
    QCOMPARE(w->settings->wav_mode, int(WAV_MODE_OFF));
    const QStringList lines = run_lines(from);
    // The refused recording stops, and the input restarts without it.
    QCOMPARE(lines, QStringList({"I Start WAV-REC.", "I Stop WAV-REC.", "N IN off; WAV-REC off; ", "W Restart IN.",
                                 "N IN on [WAV-REC: off; OUT(LOOPBACK): off]."}));
    QVERIFY(w->mic);
    QCOMPARE(w->pnl_display->err_text, QStringLiteral("WAV-REC ERROR"));
}

void TestRunControl::loopback_waits_for_an_input_then_draws_its_sine()
{
    if (no_audio())
        QSKIP("needs the sound server");
    make_window({"OUT-dev:(LOOPBACK)", "FG1-wave:32", "FG1-frequency:500", "FG1-peak:80"});
    QVERIFY(w->pnl_generator->is_loopback());
    int from = mark();
    w->pnl_generator->btn_power->click();
    // In loopback the output button only logs a start: no device stream is made, and the tool
    // colour is green.
    QCOMPARE(run_lines(from), QStringList({"I Start OUT(LOOPBACK)."}));
    QCOMPARE(w->settings->out_mode, int(OUT_MODE_LOOPBACK));
    QCOMPARE(tool_css(*w, w->dck_generator), QStringLiteral("color:#00BB00"));
    QVERIFY(!w->out);

    from = mark();
    w->pnl_audioin->btn_power->click();
    QVERIFY(since(from).contains("N IN on [WAV-REC: off; OUT(LOOPBACK): on]."));
    QVERIFY(!w->out);
    // The silent monitor plus the generator's sine: a trace over the whole
    // plot width, spread over many rows.
    const QColor ch1 = w->settings->samples_ch1.color();
    // Waits for one full sweep, then briefly for the repaint before grabbing.
    QTRY_VERIFY_WITH_TIMEOUT(w->ar->pcm1.size() >= w->ar->sweep_frames, 5000);
    QTest::qWait(50);
    const Trace t = trace_of(w->pnl_display, ch1);
    // The trace must cover over 90% of the plot width and over 30% of its height.
    QVERIFY2(t.columns > w->pnl_display->plot_w * 0.9, qPrintable(QString::number(t.columns)));
    QVERIFY2(t.rows > w->pnl_display->plot_h * 0.3, qPrintable(QString::number(t.rows)));
}

void TestRunControl::output_change_in_loopback_with_live_input_is_only_logged()
{
    if (no_audio())
        QSKIP("needs the sound server");
    make_window({"OUT-dev:(LOOPBACK)"});
    switch_both_on();
    QAudioInput* input = w->mic;
    const int bits = w->settings->out_bits;
    const int from = mark();
    // Calls the slot by name, as a changed OUT panel would.
    QMetaObject::invokeMethod(w.get(), "pnl_gen_changed");
    QCOMPARE(run_lines(from), QStringList({"W OUT reset, generate and/or restart may be required."}));
    // The same input object: the input was not restarted.
    QCOMPARE(w->mic, input);
    QCOMPARE(w->settings->out_bits, bits);
    QCOMPARE(w->settings->out_mode, int(OUT_MODE_LOOPBACK));
}

void TestRunControl::push_warning_data()
{
    QTest::addColumn<int>("push");
    QTest::addColumn<QString>("warning");
    QTest::newRow("20 ms") << 20 << "W <Push>: 20 ms. ";
    QTest::newRow("auto") << 0 << "W <Push>: auto. ";
    // With -1 the input pushes, and no push warning is logged.
    QTest::newRow("pushed by the input") << -1 << QString();
}

void TestRunControl::push_warning()
{
    QFETCH(int, push);
    QFETCH(QString, warning);
    if (no_audio())
        QSKIP("needs the sound server");
    make_window({QString("IN-push:%1").arg(push)});
    const int from = mark();
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    // The warning appears only for a set or automatic push interval.
    QCOMPARE(since(from).filter("<Push>"), warning.isEmpty() ? QStringList() : QStringList({warning}));
    QTRY_VERIFY_WITH_TIMEOUT(w->ar->pcm1.size() > 0, 5000);
}

void TestRunControl::generate_while_output_runs()
{
    if (no_audio())
        QSKIP("needs the sound server");
    make_window({"FG1-wave:32", "FG1-frequency:1000", "FG2-wave:8", "FG2-frequency:250"});
    w->pnl_generator->btn_power->click();
    QAudioOutput* output = w->out;
    QVERIFY(output);
    const int from = mark();
    w->pnl_func_1->btn_generate->click();
    // Generating reuses the running output without stopping it.
    QCOMPARE(w->out, output);
    QCOMPARE(output->state() == QAudio::StoppedState, false);
    QCOMPARE(run_lines(from), QStringList());
    // Both FG1 and FG2 have a wave set, so each reports its generation.
    QCOMPARE(since(from).filter(QRegularExpression("^. FG[12]: generated ")).size(), 2);
}

void TestRunControl::wav_file_plays_to_its_end()
{
    const QString file = dir.filePath("tone.wav");
    // 4800 frames at 48 kHz: a tenth of a second.
    write_wav(file, 48000, 4800, 1000);
    // IN-push:0 makes the playback log the automatic push warning.
    make_window({"WAV-filename:" + file, "IN-push:0"});
    const int from = mark();
    w->pnl_wav->btn_play->click();
    QCOMPARE(tool_css(*w, w->dck_wav), QStringLiteral("color:#0000FF"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->pnl_wav->btn_play->isChecked(), 5000);
    const QStringList lines = run_lines(from);
    // Playback reaching the file's end stops itself with the input-end warning.
    QCOMPARE(lines, QStringList({"I Start WAV-PLAY.", "N WAV-PLAY on.", "W <Push>: auto. ",
                                 "W Audio input end, stopping.", "I Stop WAV-PLAY.", "N WAV-PLAY off; "}));
    QCOMPARE(w->settings->wav_mode, int(WAV_MODE_OFF));
    QCOMPARE(tool_css(*w, w->dck_wav), QString());
    // The played sweep stays for viewing.
    QVERIFY(w->ar->pcm1.size() > 0);
}

void TestRunControl::wav_first_play_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("shown_mode");
    // SPLIT needs two channels: a mono file makes the trigger panel choose
    // CH1 at the end of the playback's own start.
    QTest::newRow("mono file from SPLIT") << 1 << int(CH_SPLIT) << int(CH1);
    QTest::newRow("mono file from CH1") << 1 << int(CH1) << int(CH1);
    QTest::newRow("stereo file from SPLIT") << 2 << int(CH_SPLIT) << int(CH_SPLIT);
}

void TestRunControl::wav_first_play()
{
    QFETCH(int, channels);
    QFETCH(int, mode);
    QFETCH(int, shown_mode);
    const QString file = dir.filePath(QString("first-%1.wav").arg(channels));
    // One second of a 500 Hz sine.
    write_wav(file, 48000, 48000, 500, channels);
    make_window({"WAV-filename:" + file, QString("SET-mode-channel:%1").arg(mode)});
    const int from = mark();
    w->pnl_wav->btn_play->click();
    QVERIFY(w->pnl_wav->btn_play->isChecked());
    QCOMPARE(w->settings->wav_mode, int(WAV_MODE_PLAY));
    QCOMPARE(w->settings->in_channels, channels);
    // The channel mode shown after the playback's start.
    QCOMPARE(int(w->settings->mode_channel), shown_mode);
    QVERIFY(w->ar->wav_play);
    QCOMPARE(run_lines(from).last(), QStringLiteral("N WAV-PLAY on."));
    // Choosing CH1 for a mono file is no error.
    QCOMPARE(w->pnl_display->err_level, ERR_NONE);
    const QColor ch1 = w->settings->samples_ch1.color();
    QTRY_VERIFY_WITH_TIMEOUT(trace_of(w->pnl_display, ch1).columns > w->pnl_display->plot_w * 0.9, 5000);
}

void TestRunControl::failed_switch_on_keeps_the_input_in_view_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("failure");
    // The sound server refuses 8-bit signed samples.
    QTest::newRow("OUT format refused") << QStringList({"OUT-bits:8", "OUT-sign:1", "OUT-push:-1"}) << "OUT"
                                        << "OUT ERROR"
                                        << "^C OUT error\\(1\\): open error\\.$";
    QTest::newRow("recording file not opened")
        << QStringList({"WAV-filename:" + dir.filePath("missing/rec.wav")}) << "REC"
        << "WAV-REC ERROR"
        << "^C Wav file error";
}

void TestRunControl::failed_switch_on_keeps_the_input_in_view()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, button);
    QFETCH(QString, screen);
    QFETCH(QString, failure);
    if (no_audio())
        QSKIP("needs the sound server");
    make_window(lines);
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    QAbstractButton* power =
        button == "OUT" ? static_cast<QAbstractButton*>(w->pnl_generator->btn_power) : w->pnl_wav->btn_rec;
    const int from = mark();
    power->click();
    // The failed part's button falls back, while the input is restarted and stays on.
    QVERIFY(!power->isChecked());
    QVERIFY(since(from).contains("W Restart IN."));
    QVERIFY2(!since(from).filter(QRegularExpression(failure)).isEmpty(), qPrintable(since(from).join('\n')));
    QVERIFY(w->mic);
    QCOMPARE(w->pnl_display->err_text, screen);
    QCOMPARE(w->pnl_display->err_level, ERR_CRITICAL);
    // The running input's trace over the whole plot width, the failure in
    // its colour on the line below the plot.
    const QColor ch1 = w->settings->samples_ch1.color();
    QTRY_VERIFY_WITH_TIMEOUT(trace_of(w->pnl_display, ch1).columns > w->pnl_display->plot_w * 0.9, 5000);
    // The failure text is drawn in the critical colour under the plot.
    QVERIFY(pixels_below_plot(w->pnl_display, w->settings->text_critical) > 10);
}

void TestRunControl::loopback_chosen_while_a_device_output_plays()
{
    if (no_audio())
        QSKIP("needs the sound server");
    make_window({"FG1-wave:32", "FG1-frequency:500", "FG1-peak:80"});
    switch_both_on();
    QVERIFY(w->out);
    QVERIFY(!w->pnl_generator->is_loopback());
    const int from = mark();
    QComboBox* device = w->pnl_generator->findChild<QComboBox*>(QStringLiteral("cmb_device"));
    QVERIFY(device);
    // Entry 0 is the loopback, as the check that follows shows.
    device->setCurrentIndex(0);
    QVERIFY(w->pnl_generator->is_loopback());
    QVERIFY(!w->out);
    QVERIFY(w->mic);
    QCOMPARE(w->settings->out_mode, int(OUT_MODE_LOOPBACK));
    QVERIFY(w->pnl_generator->btn_power->isChecked());
    QCOMPARE(tool_css(*w, w->dck_generator), QStringLiteral("color:#00BB00"));
    const QStringList lines = run_lines(from);
    // The switch to loopback stops both parts, and the input's new start shows the loopback on.
    QVERIFY2(lines.contains("N IN off; OUT off; "), qPrintable(lines.join('\n')));
    QCOMPARE(lines.last(), QStringLiteral("N IN on [WAV-REC: off; OUT(LOOPBACK): on]."));
    // The generator's sine on the screen, spread over many rows.
    const QColor ch1 = w->settings->samples_ch1.color();
    QTRY_VERIFY_WITH_TIMEOUT(w->ar->pcm1.size() >= w->ar->sweep_frames, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(trace_of(w->pnl_display, ch1).rows > w->pnl_display->plot_h * 0.3, 5000);
}

void TestRunControl::summary_after_a_recording_data()
{
    QTest::addColumn<bool>("input_off");
    QTest::newRow("record switched off") << false;
    QTest::newRow("input switched off") << true;
}

void TestRunControl::summary_after_a_recording()
{
    QFETCH(bool, input_off);
    if (no_audio())
        QSKIP("needs the sound server");
    const QString file = dir.filePath("summary.wav");
    make_window({"WAV-filename:" + file});
    w->pnl_wav->btn_rec->click();
    w->pnl_audioin->btn_power->click();
    // 4800 bytes past the header are 1200 frames, 25 ms.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 44 + 4800, 5000);
    (input_off ? static_cast<QAbstractButton*>(w->pnl_audioin->btn_power) : w->pnl_wav->btn_rec)->click();
    WavFile recorded(w->settings, nullptr, nullptr);
    QVERIFY(recorded.open(file, QIODevice::ReadWrite));
    QVERIFY(recorded.frame_count() > 0);
    // The panel shows the finished file's own info, whichever way it ended.
    QCOMPARE(w->pnl_wav->txt_info->toPlainText(), recorded.to_info());
}

void TestRunControl::single_sweep_ends_the_input_once()
{
    if (no_audio())
        QSKIP("needs the sound server");
    // The loopback's sine crosses the level, slowly enough for a value to
    // fall within its band; the silent monitor would not.
    make_window({"OUT-dev:(LOOPBACK)", "FG1-wave:32", "FG1-frequency:100", "FG1-peak:80", "SET-trigger-edge-type:2",
                 "SET-trigger-edge-threshold:0"});
    w->pnl_generator->btn_power->click();
    const int from = mark();
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    // A single sweep switches the input off by itself; the button unchecks without a click.
    QTRY_VERIFY_WITH_TIMEOUT(!w->pnl_audioin->btn_power->isChecked(), 5000);
    // Every end asked for before the input stopped arrives ahead of a call
    // queued now.
    bool drained = false;
    // Queued now, the lambda runs after every end request queued before it, so the count of end
    // lines below is final.
    QMetaObject::invokeMethod(
        w.get(), [&drained]() { drained = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(drained);
    const QStringList lines = run_lines(from);
    QCOMPARE(lines.filter("Audio input end").size(), 1);
    QVERIFY(lines.contains("I Stop IN."));
    QVERIFY(w->ar->pcm1.size() >= w->ar->sweep_frames);
}

void TestRunControl::end_of_input_with_nothing_live_only_warns()
{
    make_window();
    const int from = mark();
    // Calls the end slot with nothing running.
    QMetaObject::invokeMethod(w.get(), "ar_read_end");
    QCOMPARE(since(from), QStringList({"W Audio input end, stopping."}));
}

void TestRunControl::uart_receive_and_record_colour_the_button()
{
    make_window();
    int from = mark();
    // UART receive needs no sound server.
    w->dlg_uart->btn_rx_power->click();
    QCOMPARE(since(from), QStringList({"I Start UART-RX."}));
    // While receiving, the active channel equals the chosen one; it falls back to 0 when off.
    QCOMPARE(w->settings->uart_rx_active, w->settings->uart_rx_ch);
    QCOMPARE(w->btn_uart->styleSheet(), QStringLiteral("color:#00BB00"));
    from = mark();
    w->dlg_uart->btn_rx_power->click();
    QCOMPARE(since(from), QStringList({"I Stop UART-RX."}));
    QCOMPARE(w->settings->uart_rx_active, 0);
    QCOMPARE(w->btn_uart->styleSheet(), QString());
}

void TestRunControl::channel_count_change_that_forces_a_mode_restarts_once()
{
    if (no_audio())
        QSKIP("needs the sound server");
    // SPLIT needs two channels: going mono makes the trigger panel choose
    // CH1 in the middle of the input's restart, which asks for a restart of
    // its own inside it.
    make_window({"SET-mode-channel:4", "IN-channels:2"});
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    const int from = mark();
    QRadioButton* mono = nullptr;
    // The MONO radio button is found by its text.
    for (QRadioButton* r : w->pnl_audioin->findChildren<QRadioButton*>())
        if (r->text() == QLatin1String("MONO"))
            mono = r;
    QVERIFY(mono);
    mono->click();
    QCOMPARE(w->settings->in_channels, 1);
    QCOMPARE(int(w->settings->mode_channel), int(CH1));
    QVERIFY(w->mic);
    // The input after the restart is live and mono.
    QCOMPARE(w->mic->format().channelCount(), 1);
    QCOMPARE(w->mic->state() == QAudio::StoppedState, false);
    const QStringList lines = since(from);
    QVERIFY(lines.contains("W IN reset."));
    QVERIFY(lines.last().startsWith("N IN on") || lines.filter("N IN on").size() >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(w->ar->pcm1.size() > 0, 5000);
}

void TestRunControl::device_state_reports_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("line");
    QTest::newRow("active") << int(QAudio::ActiveState) << "I IN device state changed: activated.";
    QTest::newRow("suspended") << int(QAudio::SuspendedState) << "I IN device state changed: suspended.";
    QTest::newRow("idle") << int(QAudio::IdleState) << "I IN device state changed: idle.";
    QTest::newRow("interrupted") << int(QAudio::InterruptedState) << "I IN device state changed: interrupted.";
}

void TestRunControl::device_state_reports()
{
    QFETCH(int, state);
    QFETCH(QString, line);
    if (no_audio())
        QSKIP("needs the sound server");
    make_window();
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    const int from = mark();
    // Feeds the state straight to the slot, so each row yields exactly its own report line and the
    // input stays on.
    QMetaObject::invokeMethod(w.get(), "mic_stateChanged", Q_ARG(QAudio::State, QAudio::State(state)));
    QCOMPARE(run_lines(from), QStringList({line}));
    QVERIFY(w->pnl_audioin->btn_power->isChecked());
}

void TestRunControl::critical_report_switches_the_output_off()
{
    if (no_audio())
        QSKIP("needs the sound server");
    make_window();
    switch_both_on();
    QVERIFY(w->out);
    // A real output that failed to open stands in for the running one.
    QAudioOutput* running = stand_in_failed(w->out, QAudioDeviceInfo::defaultOutputDevice());
    QCOMPARE(w->out->error(), QAudio::OpenError);
    const int from = mark();
    QMetaObject::invokeMethod(w.get(), "out_stateChanged", Q_ARG(QAudio::State, QAudio::StoppedState));
    const QStringList lines = run_lines(from);
    // A stop with an error is critical: the output switches off and the input restarts alone.
    QCOMPARE(lines,
             QStringList({"C OUT device state changed: stopped [open error].", "I Stop OUT.", "N IN off; OUT off; ",
                          "W Restart IN.", "N IN on [WAV-REC: off; OUT(LOOPBACK): off]."}));
    QVERIFY(!w->pnl_generator->btn_power->isChecked());
    QCOMPARE(w->pnl_display->err_text, QStringLiteral("OUT DEVICE STATE CHANGED: STOPPED [OPEN ERROR]."));
    QVERIFY(w->mic);
    QVERIFY(!w->out);
    // Frees the original output, which the window no longer points to.
    let_go(running, w.get());
}

void TestRunControl::critical_report_switches_the_input_off()
{
    if (no_audio())
        QSKIP("needs the sound server");
    make_window();
    w->pnl_audioin->btn_power->click();
    QVERIFY(w->mic);
    QAudioInput* running = stand_in_failed(w->mic, QAudioDeviceInfo::defaultInputDevice());
    QCOMPARE(w->mic->error(), QAudio::OpenError);
    const int from = mark();
    QMetaObject::invokeMethod(w.get(), "mic_stateChanged", Q_ARG(QAudio::State, QAudio::StoppedState));
    QCOMPARE(run_lines(from),
             QStringList({"C IN device state changed: stopped [open error].", "I Stop IN.", "N IN off; "}));
    QVERIFY(!w->pnl_audioin->btn_power->isChecked());
    QCOMPARE(w->pnl_display->err_text, QStringLiteral("IN DEVICE STATE CHANGED: STOPPED [OPEN ERROR]."));
    QVERIFY(!w->mic);
    // The reader is stopped before the original input it read from is freed.
    w->ar->stop();
    let_go(running, w.get());
}

void TestRunControl::close_completes_a_recording_and_saves()
{
    if (no_audio())
        QSKIP("needs the sound server");
    const QString file = dir.filePath("closed.wav");
    make_window({"WAV-filename:" + file});
    w->pnl_wav->btn_rec->click();
    w->pnl_audioin->btn_power->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 44 + 4800, 5000);
    const int from = mark();
    // Closing completes the recording without the usual off lines.
    w->close();
    QCOMPARE(since(from).filter(QRegularExpression("off; $")), QStringList());
    QVERIFY(!w->mic);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The header's data size at offset 40 is the recorded byte count.
    const quint32 data_size = qFromLittleEndian<quint32>(bytes.constData() + 40);
    QVERIFY(data_size > 0);
    // Header, data and the one trailing byte.
    QCOMPARE(qint64(bytes.size()), qint64(44 + data_size + 1));
    // The window state was saved on close.
    QVERIFY(!settings_value(settings_path(), "window-state").isEmpty());
}

void TestRunControl::quit_signal_closes_as_the_close_button_data()
{
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestRunControl::quit_signal_closes_as_the_close_button()
{
    QFETCH(int, signal_number);
    make_window();
    // Routes the process's quit signals to the window.
    QuitSignals quit(w.get());
    QVERIFY(w->isVisible());
    ::raise(signal_number);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 10000);
    QVERIFY(!settings_value(settings_path(), "window-geometry").isEmpty());
    // A second signal after the window was shown again closes it again.
    remove_settings();
    w->show();
    ::raise(signal_number);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 10000);
    QVERIFY(!settings_value(settings_path(), "window-geometry").isEmpty());
}

KARVELITH_SOUND_TEST_MAIN(TestRunControl)
#include "tst_runcontrol.moc"
