/*
 * Tests the wav panel against the settings, the audio reader and real files in a temporary
 * directory. Each test gets a fresh directory, log, settings and reader from init, which cleanup
 * destroys in reverse order. make_panel resets the reader and then builds the panel, which probes
 * settings->wav_filename as it is constructed. play repeats the main window's start of a playback,
 * so the scroll bar's range and the sweep the reader holds in pcm1 and pcm2 can be checked.
 * ModalDriver answers the file dialogs and message boxes and records each one it sees. wav_image
 * fills every file with the pattern of sample(), so any sweep that is read can be checked against
 * the frame it came from.
 */
#include "wav/wavpanel.h"

#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/settings.h"
#include "scope/audioreader.h"
#include "tests/formatpreset.h"
#include "tests/paneltest.h"
#include "tests/soundtestmain.h"
#include "wav/wavfile.h"

#include <QAbstractTextDocumentLayout>
#include <QAudioFormat>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

#include <memory>

using karvelith_test::in_format;
using karvelith_test::InFormat;
using karvelith_test::log_lines;
using karvelith_test::ModalDriver;

namespace {

// Channel 1 of frame i holds i modulo 30000, channel 2 its negative.
int sample(qint64 frame)
{
    // Taking the frame modulo 30000 keeps the value, and its negative on channel 2, inside a
    // 16-bit sample. A frame number past 30000 wraps back to 0.
    return int(frame % 30000);
}

// Appends v as two little-endian bytes, truncated to 16 bits.
void put16(QByteArray& b, int v)
{
    char x[2];
    qToLittleEndian<qint16>(qint16(v), x);
    b.append(x, 2);
}

void put32(QByteArray& b, qint32 v)
{
    char x[4];
    qToLittleEndian<qint32>(v, x);
    b.append(x, 4);
}

// A file as the program writes it: 44-byte header, the samples, the type byte.
QByteArray wav_image(int rate, int channels, int frames)
{
    const int bits = 16;
    // Samples are always 16-bit, so the data size is frames * channels * 2. For example, 100 mono
    // frames give 200 bytes.
    const qint32 data_size = frames * channels * bits / 8;
    QByteArray b("RIFF");
    // The RIFF size is 36 + data: the header after its first 8 bytes plus the samples, without the
    // trailing type byte. For 100 mono frames this gives 236, in a file of 245 bytes.
    put32(b, 36 + data_size);
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, channels * bits / 8);
    put16(b, bits);
    b.append("data");
    put32(b, data_size);
    for (int i = 0; i < frames; ++i) {
        put16(b, sample(i));
        if (channels == 2)
            put16(b, -sample(i));
    }
    // The type byte sits after the samples and is counted in neither size.
    b.append(char(QAudioFormat::SignedInt));
    return b;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Returns true only when the file opened, was truncated and took every byte.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// This is the text of the message box the panel shows when an open or a create is refused.
const QString error_box_text = QStringLiteral("Error opening wav file; see log for details.");

}  // namespace

class TestWavPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void enabling_by_run_state_data();
    void enabling_by_run_state();
    void steps_and_range_data();
    void steps_and_range();
    void last_position_shows_a_whole_sweep_data();
    void last_position_shows_a_whole_sweep();
    void scroll_bar_shows_the_sweep_at_its_frame();
    void reset_while_playing();
    void stored_name_probed_at_start_data();
    void stored_name_probed_at_start();
    void open_dialog_data();
    void open_dialog();
    void create_dialog_records_a_new_file();
    void recording_format_refused_data();
    void recording_format_refused();
    void create_in_a_refused_format_asks_nothing();
    void recording_through_the_panel_plays_back();
    void look();

private:
    WavPanel* make_panel();
    QString make_wav(const QString& name, int rate, int channels, int frames);
    // As the main window's start of a playback: the file opened for reading,
    // the reader started on it, then the reader's and the panel's reset.
    WavFile* play();
    void check_invalid_shown();

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<LogPanel> log;
    // The test owns settings through a plain pointer: init creates it and cleanup deletes it.
    Settings* settings = nullptr;
    AudioReader* ar = nullptr;
    std::unique_ptr<WavPanel> panel;
};

void TestWavPanel::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    log.reset(new LogPanel(nullptr));
    settings = new Settings(log.get());
    log->set_settings(settings);
    // The input is set to 16-bit signed samples to match what wav_image writes, so the panel's
    // summary and the sweeps it reads can be predicted.
    karvelith_test::set_in_format(*settings, 16, QAudioFormat::SignedInt, 44100, 2);
    karvelith_test::set_plain_capture(*settings, CH_SPLIT);
    // A value of -1 makes the scroll bar drive playback. The rows of enabling_by_run_state use 20
    // and 0 for the reader's timer mode and its fast mode.
    settings->in_push = -1;
    // With zoom 1, these settings give a 100 ms sweep, which is 4410 frames at 44100 Hz, split
    // into 10 divisions of 441 frames.
    settings->timebase_dt = 100;
    settings->timebase_zoom_x = 1;
    settings->display_t_divs = 10;
    settings->in_power = 0;
    settings->out_mode = OUT_MODE_OFF;
    settings->wav_filename.clear();
    ar = new AudioReader(settings, log.get(), nullptr, nullptr);
}

void TestWavPanel::cleanup()
{
    // This undoes init in reverse. The reader stops first. The panel goes next, and releasing it
    // can finish a recording file, so the reader, settings and log must still exist at that point.
    // The directory goes last, once no file in it is still open.
    ar->stop();
    panel.reset();
    delete ar;
    ar = nullptr;
    delete settings;
    settings = nullptr;
    log.reset();
    dir.reset();
}

WavPanel* TestWavPanel::make_panel()
{
    // The reader is reset before the panel exists, because the panel probes the stored file name
    // while it is being constructed.
    ar->reset();
    panel.reset(new WavPanel(settings, log.get(), ar, nullptr));
    return panel.get();
}

// Writes a 16-bit file of the given shape into the temporary directory and returns its path.
QString TestWavPanel::make_wav(const QString& name, int rate, int channels, int frames)
{
    const QString path = dir->filePath(name);
    write_file(path, wav_image(rate, channels, frames));
    return path;
}

WavFile* TestWavPanel::play()
{
    settings->wav_mode = WAV_MODE_PLAY;
    // The reader starts only when the read-only open succeeds. Both resets run either way, so a
    // refused file still leaves the reader and the panel reset.
    WavFile* f = panel->wav_probe(settings->wav_filename, QIODevice::ReadOnly);
    if (f)
        ar->start(f, nullptr, nullptr);
    ar->reset();
    panel->reset();
    return f;
}

void TestWavPanel::check_invalid_shown()
{
    // These are the signs of a refused or missing file: this text, drawn in the critical colour,
    // and a scroll bar whose range is 0 to 0.
    QCOMPARE(panel->txt_info->toPlainText(), QStringLiteral("INVALID WAV FILE"));
    QTextCursor cursor(panel->txt_info->document());
    // charFormat gives the format of the character just before the cursor, so position 1 reads the
    // first letter.
    cursor.setPosition(1);
    QCOMPARE(cursor.charFormat().foreground().color(), settings->text_critical);
    QCOMPARE(panel->scb_play->minimum(), 0);
    QCOMPARE(panel->scb_play->maximum(), 0);
}

void TestWavPanel::enabling_by_run_state_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("in_power");
    QTest::addColumn<int>("wav_mode");
    QTest::addColumn<int>("in_push");
    QTest::addColumn<bool>("playable");
    QTest::addColumn<bool>("rec");
    QTest::addColumn<bool>("files");  // open, create and the file field
    QTest::addColumn<bool>("scroll");

    // Play needs a file name and no running input. Record needs a name. The file controls are off
    // while recording is armed or playback runs. The scroll bar is on only when the bar drives
    // playback, that is, when in_push is -1.
    QTest::newRow("no file name") << false << 0 << int(WAV_MODE_OFF) << -1 << false << false << true << false;
    QTest::newRow("no file name, input on") << false << 1 << int(WAV_MODE_OFF) << -1 << false << false << true << false;
    QTest::newRow("all off") << true << 0 << int(WAV_MODE_OFF) << -1 << true << true << true << false;
    QTest::newRow("input on") << true << 1 << int(WAV_MODE_OFF) << -1 << false << true << true << false;
    QTest::newRow("recording armed") << true << 0 << int(WAV_MODE_REC) << -1 << false << true << false << false;
    QTest::newRow("recording") << true << 1 << int(WAV_MODE_REC) << -1 << false << true << false << false;
    QTest::newRow("playing by the bar") << true << 0 << int(WAV_MODE_PLAY) << -1 << true << false << false << true;
    QTest::newRow("auto-playing, timer") << true << 0 << int(WAV_MODE_PLAY) << 20 << true << false << false << false;
    QTest::newRow("auto-playing, fast") << true << 0 << int(WAV_MODE_PLAY) << 0 << true << false << false << false;
}

void TestWavPanel::enabling_by_run_state()
{
    QFETCH(bool, named);
    QFETCH(int, in_power);
    QFETCH(int, wav_mode);
    QFETCH(int, in_push);
    QFETCH(bool, playable);
    QFETCH(bool, rec);
    QFETCH(bool, files);
    QFETCH(bool, scroll);

    if (named)
        settings->wav_filename = make_wav(QStringLiteral("a.wav"), 44100, 2, 10000);
    make_panel();
    // A panel with a stored file shows that file's summary, whose first two lines give the format
    // and the rate. A panel without one shows a fixed text.
    QCOMPARE(panel->txt_info->toPlainText().startsWith(QStringLiteral("16 bits SIGNED LITTLE\n44100 Hz STEREO")),
             named);
    if (!named)
        QCOMPARE(panel->txt_info->toPlainText(), QStringLiteral("No file loaded."));

    settings->in_power = in_power;
    settings->in_push = in_push;
    settings->wav_mode = wav_mode;
    // Play rows start the reader on the file as the main window would. The reset pair below then
    // applies the new settings in every row.
    if (wav_mode == WAV_MODE_PLAY)
        QVERIFY(play());
    ar->reset();
    panel->reset();
    QCOMPARE(panel->btn_play->isEnabled(), playable);
    QCOMPARE(panel->btn_rec->isEnabled(), rec);
    QCOMPARE(panel->btn_open->isEnabled(), files);
    QCOMPARE(panel->btn_create->isEnabled(), files);
    QCOMPARE(panel->txt_file->isEnabled(), files);
    QCOMPARE(panel->scb_play->isEnabled(), scroll);
    // Both buttons are toggle buttons in every state.
    QVERIFY(panel->btn_play->isCheckable() && panel->btn_rec->isCheckable());
    // The summary's colours come from the display settings, whatever the run state.
    QCOMPARE(panel->txt_info->styleSheet(),
             QStringLiteral("QTextEdit{background:%1;color:%2;}")
                 .arg(color_to_html(settings->display_back), color_to_html(settings->text_info)));
}

void TestWavPanel::steps_and_range_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("dt");
    QTest::addColumn<int>("divs");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("single");
    QTest::addColumn<int>("page");

    // In these rows the sweep is dt ms of the file at its rate. The zoom divides it for the steps
    // only. single is that frame count divided by divs and rounded down, but at least 1. page is
    // single * divs. maximum is the file's frames minus the unzoomed sweep, but not below 0. For
    // example, 8 divisions give 4410 / 8 = 551 and a page of 4408. 8000 Hz at 1 ms gives 8 frames,
    // a single step of 1, a page of 10 and a maximum of 9992.
    QTest::newRow("44100 Hz, 100 ms") << 44100 << 10000 << 100 << 10 << 1.0 << 1 << 5590 << 441 << 4410;
    QTest::newRow("zoom 100") << 44100 << 10000 << 100 << 10 << 100.0 << 1 << 5590 << 4 << 40;
    QTest::newRow("8000 Hz, 1 ms") << 8000 << 10000 << 1 << 10 << 1.0 << 1 << 9992 << 1 << 10;
    QTest::newRow("shorter than a sweep") << 44100 << 1000 << 100 << 10 << 1.0 << 1 << 0 << 441 << 4410;
    QTest::newRow("8 divisions") << 44100 << 10000 << 100 << 8 << 1.0 << 1 << 5590 << 551 << 4408;
    // A stored frame per 2 or 4 file frames: the sweep still spans 4410 (or,
    // rounded down to whole stored frames, 4408) frames of the file.
    QTest::newRow("ratio 2") << 44100 << 10000 << 100 << 10 << 1.0 << 2 << 5590 << 441 << 4410;
    QTest::newRow("ratio 4") << 44100 << 10000 << 100 << 10 << 1.0 << 4 << 5592 << 441 << 4410;
    QTest::newRow("ratio 4, zoom 2") << 44100 << 10000 << 100 << 10 << 2.0 << 4 << 5592 << 220 << 2200;
}

void TestWavPanel::steps_and_range()
{
    QFETCH(int, rate);
    QFETCH(int, frames);
    QFETCH(int, dt);
    QFETCH(int, divs);
    QFETCH(double, zoom);
    QFETCH(int, ratio);
    QFETCH(int, maximum);
    QFETCH(int, single);
    QFETCH(int, page);

    settings->wav_filename = make_wav(QStringLiteral("a.wav"), rate, 2, frames);
    settings->in_rate = rate;
    settings->timebase_dt = dt;
    settings->display_t_divs = divs;
    settings->timebase_zoom_x = zoom;
    settings->timebase_ratio = ratio;
    make_panel();
    QVERIFY(panel->wav);
    // Playing and stopped alike, after the reader's reset as in the main window's.
    for (bool playing : {false, true}) {
        if (playing)
            QVERIFY(play());
        QCOMPARE(panel->scb_play->minimum(), 0);
        QCOMPARE(panel->scb_play->maximum(), maximum);
        QCOMPARE(panel->scb_play->singleStep(), single);
        QCOMPARE(panel->scb_play->pageStep(), page);
    }
}

void TestWavPanel::last_position_shows_a_whole_sweep_data()
{
    QTest::addColumn<int>("ratio");
    QTest::newRow("ratio 1") << 1;
    QTest::newRow("ratio 2") << 2;
    QTest::newRow("ratio 4") << 4;
    QTest::newRow("ratio 7") << 7;
}

void TestWavPanel::last_position_shows_a_whole_sweep()
{
    QFETCH(int, ratio);
    settings->timebase_ratio = ratio;
    settings->wav_filename = make_wav(QStringLiteral("a.wav"), 44100, 2, 10000);
    make_panel();
    QVERIFY(play());
    QScrollBar* bar = panel->scb_play;
    QVERIFY(bar->isEnabled());
    bar->setFocus();
    // The End key moves the bar to its maximum, and that reads the last sweep.
    QTest::keyClick(bar, Qt::Key_End);
    const int last = bar->value();
    QCOMPARE(last, bar->maximum());
    QVERIFY(last > 0);
    const int n = ar->sweep_frames;
    QCOMPARE(ar->pcm1.size(), n);
    QCOMPARE(ar->pcm2.size(), n);
    QCOMPARE(ar->pcm1.first(), double(sample(last)));
    // Stored frame k comes from file frame last + k * ratio. For example, with ratio 1, last 5590
    // and n 4410, the sweep ends at frame 9999, one frame before the end of the file.
    QCOMPARE(ar->pcm1.last(), double(sample(last + qint64(n - 1) * ratio)));
    QCOMPARE(ar->pcm2.last(), -double(sample(last + qint64(n - 1) * ratio)));
    // The file's last frame lies within one stride of the sweep's end.
    QVERIFY(10000 - (last + qint64(n - 1) * ratio) <= ratio);
}

void TestWavPanel::scroll_bar_shows_the_sweep_at_its_frame()
{
    settings->wav_filename = make_wav(QStringLiteral("a.wav"), 44100, 2, 44100);
    make_panel();
    QVERIFY(play());
    QScrollBar* bar = panel->scb_play;
    bar->setFocus();
    // Five page steps of 4410 frames reach frame 22050. That is half a second into the 44100 Hz
    // file, which the tooltip shows as t(0).
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(bar, Qt::Key_PageDown);
    QCOMPARE(bar->value(), 22050);
    QCOMPARE(bar->toolTip(), QStringLiteral("t(0): 500.000 ms"));
    QCOMPARE(ar->pcm1.size(), 4410);
    QCOMPARE(ar->pcm1.first(), double(sample(22050)));
    QCOMPARE(ar->pcm2.first(), -double(sample(22050)));
    // elapsed_ms counts up to the end of the sweep: the 500 ms at its start plus the 100 ms sweep.
    QVERIFY(qAbs(ar->elapsed_ms - 600.0) < 0.1);

    // A single step is one division: 441 frames, or 10 ms.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(bar->value(), 22491);
    QCOMPARE(ar->pcm1.first(), double(sample(22491)));
    QCOMPARE(bar->toolTip(), QStringLiteral("t(0): 510.000 ms"));
}

void TestWavPanel::reset_while_playing()
{
    settings->wav_filename = make_wav(QStringLiteral("a.wav"), 44100, 2, 44100);
    make_panel();
    QVERIFY(play());
    // Setting the value reads a 4410-frame sweep that starts at frame 4410.
    panel->scb_play->setValue(4410);
    QCOMPARE(ar->pcm1.size(), 4410);
    // Driven by the bar: after a change of the time base the reset shows the
    // sweep at the bar's frame anew, in its new length.
    settings->timebase_dt = 50;
    ar->reset();
    panel->reset();
    QCOMPARE(panel->scb_play->value(), 4410);
    // At dt 50 the sweep halves to 2205 frames. It still starts at frame 4410, so it ends at frame
    // 6614.
    QCOMPARE(ar->pcm1.size(), 2205);
    QCOMPARE(ar->pcm1.first(), double(sample(4410)));
    QCOMPARE(ar->pcm1.last(), double(sample(4410 + 2204)));

    // Played by the reader's own timer: the bar goes back to 0 without reading
    // a sweep in between, so the file goes on from where the reader stands.
    ar->stop();
    settings->in_push = 20;
    WavFile* f = play();
    QVERIFY(f);
    QCOMPARE(panel->scb_play->value(), 0);
    QCOMPARE(ar->pcm1.size(), 0);
    // The file still stands at header_size, where the first sample lies, so nothing has been read
    // yet.
    QCOMPARE(f->pos(), WavFile::header_size);
    QCOMPARE(panel->scb_play->toolTip(), QStringLiteral("t(0): 0.000 ms"));
}

void TestWavPanel::stored_name_probed_at_start_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("valid");
    QTest::newRow("good file") << "good" << true;
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("empty file") << "empty" << false;
    QTest::newRow("foreign chunk") << "list" << false;
}

void TestWavPanel::stored_name_probed_at_start()
{
    QFETCH(QString, kind);
    QFETCH(bool, valid);

    const QString path = dir->filePath(QStringLiteral("stored.wav"));
    QByteArray bytes;
    if (kind == QLatin1String("good")) {
        bytes = wav_image(8000, 1, 100);
    } else if (kind == QLatin1String("list")) {
        bytes = wav_image(8000, 1, 100);
        // The data chunk's id at offset 36 becomes LIST, so the header no longer names a data
        // chunk at that place.
        bytes.replace(36, 4, "LIST");
    }
    if (kind != QLatin1String("missing"))
        QVERIFY(write_file(path, bytes));
    settings->wav_filename = path;
    // The probe at start-up must leave the input format as it was, whatever the file holds.
    const InFormat before = in_format(*settings);

    ModalDriver modal;
    make_panel();
    // Lets any queued dialog appear before the test checks that none did.
    QCoreApplication::processEvents();
    QVERIFY(modal.seen.isEmpty());
    QCOMPARE(panel->txt_file->text(), path);
    QCOMPARE(settings->wav_filename, path);
    QVERIFY(in_format(*settings) == before);
    // Only read: a missing file is not created, an existing one not touched.
    QCOMPARE(QFileInfo::exists(path), kind != QLatin1String("missing"));
    if (kind != QLatin1String("missing"))
        QCOMPARE(read_file(path), bytes);
    QCOMPARE(panel->wav != nullptr, valid);
    if (valid) {
        QCOMPARE(panel->txt_info->toPlainText(), panel->wav->to_info());
        QVERIFY(panel->txt_info->toPlainText().startsWith(QStringLiteral("16 bits SIGNED LITTLE\n8000 Hz MONO\n")));
        // A probe opens the file for reading only.
        QVERIFY(!panel->wav->isWritable());
    } else {
        check_invalid_shown();
        QVERIFY(log_lines(*log).last().startsWith(QStringLiteral("C Wav file error(")));
    }
    // The buttons follow the stored name, whether or not it opened.
    QVERIFY(panel->btn_play->isEnabled() && panel->btn_rec->isEnabled());
}

void TestWavPanel::open_dialog_data()
{
    QTest::addColumn<QString>("choice");
    QTest::newRow("a good file") << "good";
    QTest::newRow("a refused file") << "refused";
    QTest::newRow("cancelled") << "";
}

void TestWavPanel::open_dialog()
{
    QFETCH(QString, choice);

    const QString previous = make_wav(QStringLiteral("previous.wav"), 44100, 2, 10000);
    settings->wav_filename = previous;
    make_panel();
    // The bar is moved off 0 so that a good choice can be seen to bring it back.
    panel->scb_play->setValue(4410);
    const QString previous_info = panel->txt_info->toPlainText();

    QString chosen;
    QByteArray bytes;
    if (choice == QLatin1String("good")) {
        // A subfolder keeps the chosen file apart from the previous file's folder, which is where
        // the dialog must open.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub")));
        chosen = dir->filePath(QStringLiteral("sub/chosen.wav"));
        bytes = wav_image(22050, 1, 50000);
    } else if (choice == QLatin1String("refused")) {
        chosen = dir->filePath(QStringLiteral("refused.wav"));
        bytes = wav_image(48000, 1, 100);
        // Audio format 3 replaces 1 at offset 20. The logged message checked below names this
        // value.
        bytes.replace(20, 2, QByteArray("\x03\x00", 2));  // not PCM
    }
    if (!chosen.isEmpty())
        QVERIFY(write_file(chosen, bytes));
    // Whatever the file says, choosing it in the dialog only probes it.
    settings->in_rate = 96000;
    settings->in_channels = 2;
    const InFormat before = in_format(*settings);

    ModalDriver modal;
    // An empty choice cancels the dialog. close_box dismisses the error box that a refused file
    // brings up.
    modal.choose(chosen);
    modal.close_box();
    QTest::mouseClick(panel->btn_open, Qt::LeftButton);

    QVERIFY(!modal.seen.isEmpty());
    const karvelith_test::SeenDialog dialog = modal.seen.first();
    QCOMPARE(dialog.kind, QStringLiteral("file"));
    QCOMPARE(dialog.title, QStringLiteral("Open existing wav file"));
    QCOMPARE(dialog.accept_mode, int(QFileDialog::AcceptOpen));
    // The dialog opens in the folder of the file that is already named.
    QCOMPARE(dialog.directory, QFileInfo(previous).absolutePath());
    QCOMPARE(dialog.filters.value(0), QStringLiteral("wav audio files (*.wav)"));
    QCOMPARE(dialog.filters.value(1).trimmed(), QStringLiteral("all files (*.*)"));
    QVERIFY(in_format(*settings) == before);

    if (choice == QLatin1String("good")) {
        QCOMPARE(modal.seen.size(), 1);
        QVERIFY(panel->wav);
        QCOMPARE(panel->wav->fileName(), chosen);
        QCOMPARE(panel->txt_file->text(), chosen);
        QCOMPARE(settings->wav_filename, chosen);
        QCOMPARE(panel->txt_info->toPlainText(), panel->wav->to_info());
        QCOMPARE(panel->scb_play->value(), 0);
        QCOMPARE(panel->scb_play->toolTip(), QStringLiteral("t(0): 0.000 ms"));
        QCOMPARE(read_file(chosen), bytes);
    } else if (choice == QLatin1String("refused")) {
        // A refused choice brings two modals: the file dialog, then the error box. The name is
        // kept all the same, and the summary switches to the invalid text.
        QCOMPARE(modal.seen.size(), 2);
        QCOMPARE(modal.seen[1].kind, QStringLiteral("box"));
        QCOMPARE(modal.seen[1].title, QStringLiteral("Error"));
        QCOMPARE(modal.seen[1].text, error_box_text);
        QVERIFY(!panel->wav);
        QCOMPARE(panel->txt_file->text(), chosen);
        QCOMPARE(settings->wav_filename, chosen);
        check_invalid_shown();
        QVERIFY(log_lines(*log).last().contains(QStringLiteral("WAV file audio format is not PCM (format=3).")));
        QCOMPARE(read_file(chosen), bytes);
    } else {
        // The previous file is released, its name and summary still shown.
        QCOMPARE(modal.seen.size(), 1);
        QVERIFY(!panel->wav);
        QCOMPARE(panel->txt_file->text(), previous);
        QCOMPARE(settings->wav_filename, previous);
        QCOMPARE(panel->txt_info->toPlainText(), previous_info);
    }
}

void TestWavPanel::create_dialog_records_a_new_file()
{
    // No name is stored, so nothing is open when the create button is pressed.
    make_panel();
    const QString path = dir->filePath(QStringLiteral("new.wav"));
    ModalDriver modal;
    modal.choose(path);
    QTest::mouseClick(panel->btn_create, Qt::LeftButton);

    QCOMPARE(modal.seen.size(), 1);
    QCOMPARE(modal.seen[0].title, QStringLiteral("Create new wav file"));
    QCOMPARE(modal.seen[0].accept_mode, int(QFileDialog::AcceptSave));
    // Nothing shown yet: the dialog starts in the program's directory.
    QCOMPARE(QDir(modal.seen[0].directory), QDir(app_data(QString())));
    QVERIFY(panel->wav);
    QVERIFY(panel->wav->isWritable());
    QCOMPARE(settings->wav_filename, path);
    // Creating the file writes only the header, before any sample.
    QCOMPARE(QFileInfo(path).size(), WavFile::header_size);
    QCOMPARE(panel->txt_info->toPlainText().section(QLatin1Char('\n'), 0, 1),
             QStringLiteral("16 bits SIGNED LITTLE\n44100 Hz STEREO"));
    QVERIFY(panel->btn_play->isEnabled() && panel->btn_rec->isEnabled());

    // Released with the panel: the empty recording is completed.
    panel.reset();
    // Releasing the panel closes the file, which adds one byte after the header, like the type
    // byte that ends a wav_image file.
    QCOMPARE(QFileInfo(path).size(), WavFile::header_size + 1);
}

void TestWavPanel::recording_format_refused_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("refused");

    QTest::newRow("16 bits") << 16 << 2 << 44100 << int(QAudioFormat::SignedInt) << false;
    QTest::newRow("8 bits unsigned mono") << 8 << 1 << 8000 << int(QAudioFormat::UnSignedInt) << false;
    QTest::newRow("32 bits float") << 32 << 2 << 48000 << int(QAudioFormat::Float) << false;
    QTest::newRow("12 bits") << 12 << 2 << 44100 << int(QAudioFormat::SignedInt) << true;
    QTest::newRow("0 bits") << 0 << 2 << 44100 << int(QAudioFormat::SignedInt) << true;
    QTest::newRow("4 channels") << 16 << 4 << 44100 << int(QAudioFormat::SignedInt) << true;
    QTest::newRow("rate 0") << 16 << 2 << 0 << int(QAudioFormat::SignedInt) << true;
    // Each refused row changes one value of the accepted 16-bit row: 12 or 0 bits, 4 channels, a
    // rate of 0, or type 4.
    QTest::newRow("type 4") << 16 << 2 << 44100 << 4 << true;
}

void TestWavPanel::recording_format_refused()
{
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, type);
    QFETCH(bool, refused);

    // An existing file sits under the stored name, and a refused recording must leave it byte for
    // byte as it was.
    const QString path = make_wav(QStringLiteral("kept.wav"), 44100, 2, 1000);
    const QByteArray bytes = read_file(path);
    settings->wav_filename = path;
    make_panel();
    WavFile* probe = panel->wav;
    QVERIFY(probe);
    const QString info = panel->txt_info->toPlainText();
    settings->in_bits = bits;
    settings->in_channels = channels;
    settings->in_rate = rate;
    settings->in_type = type;
    settings->wav_mode = WAV_MODE_REC;
    settings->in_power = 1;

    // As the main window's start asks for the recording.
    ModalDriver modal;
    WavFile* rec = panel->wav_probe(settings->wav_filename, QIODevice::WriteOnly);
    QCoreApplication::processEvents();
    // A refusal is reported only in the log, never in a message box.
    QVERIFY(modal.seen.isEmpty());
    QCOMPARE(rec == nullptr, refused);
    if (refused) {
        QCOMPARE(read_file(path), bytes);
        QCOMPARE(panel->wav, probe);
        QCOMPARE(panel->txt_info->toPlainText(), info);
        QCOMPARE(panel->record_format_error().isEmpty(), false);
        QCOMPARE(log_lines(*log).last(),
                 QStringLiteral("C Cannot record: a WAV file in this IN format could not be played back "
                                "[bits: %1; channels: %2; rate: %3; type: %4].")
                     .arg(bits)
                     .arg(channels)
                     .arg(rate)
                     .arg(type));
    } else {
        QCOMPARE(panel->wav, rec);
        QVERIFY(rec->isWritable());
        // An accepted recording replaces the 1000-frame file with a bare header.
        QCOMPARE(QFileInfo(path).size(), WavFile::header_size);
        QVERIFY(panel->record_format_error().isEmpty());
    }
}

void TestWavPanel::create_in_a_refused_format_asks_nothing()
{
    settings->wav_filename = make_wav(QStringLiteral("kept.wav"), 44100, 2, 1000);
    make_panel();
    // 12 bits is refused, so the create button shows the error box without a file dialog and keeps
    // the existing probe.
    settings->in_bits = 12;
    ModalDriver modal;
    modal.close_box();
    QTest::mouseClick(panel->btn_create, Qt::LeftButton);
    QCOMPARE(modal.seen.size(), 1);
    QCOMPARE(modal.seen[0].kind, QStringLiteral("box"));
    QCOMPARE(modal.seen[0].text, error_box_text);
    QVERIFY(panel->wav);
    QVERIFY(log_lines(*log).last().startsWith(QStringLiteral("C Cannot record: ")));
}

void TestWavPanel::recording_through_the_panel_plays_back()
{
    // The name points to a file that does not exist yet, so the panel shows the invalid text until
    // something is recorded.
    settings->wav_filename = dir->filePath(QStringLiteral("rec.wav"));
    settings->in_channels = 1;
    settings->in_rate = 8000;
    make_panel();
    check_invalid_shown();

    settings->in_power = 1;
    settings->wav_mode = WAV_MODE_REC;
    WavFile* rec = panel->wav_probe(settings->wav_filename, QIODevice::WriteOnly);
    QVERIFY(rec);
    // The reader gets only the recording file, passed as its third argument.
    ar->start(nullptr, nullptr, rec);
    QByteArray block;
    // 800 mono 16-bit frames make 1600 bytes.
    for (int i = 0; i < 800; ++i)
        put16(block, sample(i));
    QCOMPARE(ar->write(block), qint64(block.size()));
    ar->stop();
    settings->in_power = 0;
    settings->wav_mode = WAV_MODE_OFF;

    // Another format in the IN settings: playback brings the file's back.
    settings->in_rate = 44100;
    settings->in_channels = 2;
    settings->timebase_dt = 50;
    // At 8000 Hz, dt 50 gives a 400-frame sweep. The bar's maximum is therefore 800 - 400 = 400,
    // and the first sweep ends at frame 399.
    WavFile* played = play();
    QVERIFY(played);
    QCOMPARE(settings->in_rate, 8000);
    QCOMPARE(settings->in_channels, 1);
    QVERIFY(
        panel->txt_info->toPlainText().endsWith(QStringLiteral("\n800 frames (%1)").arg(bytes2size(1600, 2, true))));
    QCOMPARE(panel->scb_play->maximum(), 400);
    QCOMPARE(ar->pcm1.size(), 400);
    QCOMPARE(ar->pcm1.last(), double(sample(399)));
}

void TestWavPanel::look()
{
    // The font sizes of a desktop, not the larger default of the offscreen platform.
    const QFont app_font = QApplication::font();
    // The 12-pixel font applies only while the panel is built. The application's font is restored
    // right after.
    QFont font = app_font;
    font.setPixelSize(12);
    QApplication::setFont(font);
    settings->font.setPixelSize(12);
    settings->wav_filename = make_wav(QStringLiteral("look.wav"), 44100, 2, 44100);
    make_panel();
    QApplication::setFont(app_font);
    karvelith_test::check_panel_look(panel.get(), QSize(900, 90), QStringLiteral("wav"));
    // The summary's four lines are all in view.
    QTextEdit* info = panel->txt_info;
    const QTextBlock last = info->document()->lastBlock();
    QVERIFY(last.isValid());
    // The bottom of the summary's last line must fit within the visible height, so no scrolling is
    // needed.
    const QRectF box = info->document()->documentLayout()->blockBoundingRect(last);
    QVERIFY2(box.bottom() <= info->viewport()->height(), qPrintable(QString::number(box.bottom())));
}

int main(int argc, char* argv[])
{
    // Qt's own file dialogs, which the tests can drive: no desktop theme.
    qunsetenv("QT_QPA_PLATFORMTHEME");
    QApplication app(argc, argv);
    // Assuming 96 dpi keeps pixel sizes independent of the screen the tests run on.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWavPanel tc;
    QTEST_SET_MAIN_SOURCE_PATH
    karvelith_test::end_without_teardown(QTest::qExec(&tc, argc, argv));
}

#include "tst_wavpanel.moc"
