// Run control: what runs follows the run state in Settings. Every slot sets
// the run state, logs, then calls start(), stop() or reset().

#include "app/mainwindow.h"

#include "app/soundserver.h"
#include "core/conversions.h"
#include "core/logpanel.h"
#include "core/settings.h"
#include "generator/audiogenerator.h"
#include "generator/functionpanel.h"
#include "generator/generatorpanel.h"
#include "scope/audioinpanel.h"
#include "scope/audioreader.h"
#include "scope/controlpanel.h"
#include "scope/displaypanel.h"
#include "scope/optionpanel.h"
#include "scope/triggerpanel.h"
#include "uart/uartdialog.h"
#include "wav/wavfile.h"
#include "wav/wavpanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QAudioInput>
#include <QAudioOutput>
#include <QDockWidget>
#include <QIcon>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

// Keeps the text so switch_on can show it again, puts it on the screen as critical, and returns
// false so callers can return this result directly.
bool MainWindow::start_failed(const QString& text)
{
    start_error = text;
    pnl_display->set_error(ERR_CRITICAL, text, false);
    return false;
}

// Every device error is logged with its numeric code. Only a FatalError is taken as an unreachable
// sound server, and then a warning tells the user to switch that side on again.
bool MainWindow::device_failed(const QString& side, QAudio::Error error)
{
    log_write(pnl_log, ERR_CRITICAL,
              QStringLiteral("%1 error(%2): open error.").arg(side, QString::number(int(error))));
    if (error != QAudio::FatalError)
        return start_failed(side + QStringLiteral(" ERROR"));
    log_write(pnl_log, ERR_WARNING,
              QStringLiteral("No sound server answers: switch %1 on again once it runs.").arg(side));
    return start_failed(side + QStringLiteral(" ERROR: NO SOUND SERVER"));
}

// Example: IN is switched on but the input cannot be made, so start() returns false with
// start_error set to IN ERROR, and the button then goes off.
void MainWindow::switch_on(QAbstractButton* power)
{
    if (start())
        return;
    // Copied first: unchecking WAV-REC with IN on runs a new start(), which clears start_error.
    const QString failure = start_error;
    power->setChecked(false);
    if (!failure.isEmpty())
        pnl_display->set_error(ERR_CRITICAL, failure, false);
}

// Compares what this start made with what the window holds now. A stop while events are processed
// nulls mic or out, and ar->wav_play no longer matches the file this start opened. IN is checked
// first, then OUT, then WAV-PLAY, and only the first loss is named.
QString MainWindow::start_lost() const
{
    if (start_mic && mic != start_mic)
        return QStringLiteral("IN ERROR");
    if (start_out && out != start_out)
        return QStringLiteral("OUT ERROR");
    if (start_play && ar->wav_play != start_play)
        return QStringLiteral("WAV-PLAY ERROR");
    return QString();
}

bool MainWindow::start()
{
    // A commit inside a start can reach a change slot, which stops and starts
    // again. That inner start is refused; once the outer one is done it
    // starts over if the inner stop took its devices, with the values the
    // change slot committed. A reset that forces a selection asks at most
    // once more, so a few passes always settle.
    if (starting) {
        start_again = true;
        return false;
    }
    starting = true;
    bool ok = false;
    // At most three passes. A pass repeats only when a nested start was refused during it and
    // something this pass made was lost. Otherwise its result stands.
    for (int pass = 0; pass < 3; ++pass) {
        start_again = false;
        ok = start_once();
        const bool lost = !start_lost().isEmpty();
        if (!(start_again && lost))
            break;
    }
    // Cleared so that no later comparison runs against devices this start made.
    start_mic = nullptr;
    start_out = nullptr;
    start_play = nullptr;
    starting = false;
    return ok;
}

bool MainWindow::start_once()
{
    start_error.clear();
    start_mic = nullptr;
    start_out = nullptr;
    start_play = nullptr;
    // All flags false, so no notice is logged; the stop's reset still runs.
    stop(false, false, false, false, false);
    input_ended = false;

    const Settings* s = settings;
    // A sound server that went away may be back.
    if (s->in_power || s->out_mode == OUT_MODE_DEVICE)
        SoundServer::watch()->revive();
    // IN and WAV playback exclude each other: with IN on, a WAV_MODE_PLAY setting starts no
    // playback.
    if (s->in_power) {
        if (!start_input())
            return false;
    } else if (s->wav_mode == WAV_MODE_PLAY) {
        if (!start_wav_play())
            return false;
    }

    // The value is logged only for zero or more, with zero shown as auto.
    if (s->x_in() && s->in_push >= 0) {
        log_write(pnl_log, ERR_WARNING,
                  QStringLiteral("<Push>: %1")
                      .arg(s->in_push > 0 ? QStringLiteral("%1 ms. ").arg(s->in_push) : QStringLiteral("auto. ")));
    }
    // The loopback needs no device here, since its generation was started inside start_input.
    if (s->out_mode == OUT_MODE_DEVICE && !start_output())
        return false;

    // Reached only when every part started. A failure returns earlier and leaves its own text on
    // the screen.
    pnl_display->set_error(ERR_WARNING, QStringLiteral("START"), false);
    reset();
    return true;
}

// Example: ag->start returns true, but its progress events let a change slot stop the input.
// start_lost then gives IN ERROR, which is shown instead of success. With nothing lost, a false
// done shows the step's own failure.
bool MainWindow::start_step(bool done, const QString& failure)
{
    const QString lost = start_lost();
    if (!lost.isEmpty())
        return start_failed(lost);
    return done || start_failed(failure);
}

bool MainWindow::start_input()
{
    const Settings* s = settings;
    start_mic = pnl_audioin->new_audio();
    // Set at once so a stop that runs while this start processes events releases the new input.
    // start_mic keeps the pointer for start_lost.
    mic = start_mic;
    if (!mic)
        return start_failed(QStringLiteral("IN ERROR"));
    // A restart with another file name or another IN format must not append to the running
    // recording. end_recording_of_other_format sets wav_mode to off, so the recording branch below
    // is skipped and the reader gets no file.
    if (s->wav_mode == WAV_MODE_REC && !rec_name.isEmpty()
        && (rec_name != s->wav_filename || rec_format != in_format()))
        end_recording_of_other_format();

    // A start may generate, and generation shows its progress with pending
    // events processed.
    if (s->out_mode == OUT_MODE_LOOPBACK
        && !start_step(ag->start(nullptr, nullptr), QStringLiteral("OUT(LOOPBACK) ERROR")))
        return false;

    QIODevice* device = nullptr;
    // With in_push below zero, the input writes into the reader, so the reader is started first
    // with no source. Otherwise the input hands out a device for the reader to read from.
    if (s->in_push < 0) {
        ar->start(nullptr, nullptr, nullptr);
        mic->start(ar);
    } else {
        device = mic->start();
    }
    if (mic->error() != QAudio::NoError)
        return device_failed(QStringLiteral("IN"), mic->error());
    // Some back ends refuse a stream without reporting an error.
    if (s->in_push >= 0 && !device)
        return start_failed(QStringLiteral("IN ERROR"));

    // Only an input that runs creates, empties or goes on with the file: a
    // refused start leaves it as it was.
    WavFile* rec = nullptr;
    if (s->wav_mode == WAV_MODE_REC) {
        rec = open_recording();
        if (!start_step(rec != nullptr, QStringLiteral("WAV-REC ERROR")))
            return false;
    }
    // The reader gets the recording only now. In the first mode it already runs and just gains the
    // file; in the second it starts with device, input and file together.
    if (s->in_push < 0)
        ar->record_into(rec);
    else
        ar->start(device, mic, rec);
    // Connected only after a successful start. release_devices disconnects it again before
    // stopping the device.
    connect(mic, &QAudioInput::stateChanged, this, &MainWindow::mic_stateChanged);
    log_write(pnl_log, ERR_NOTICE,
              QStringLiteral("IN on [WAV-REC: %1; OUT(LOOPBACK): %2].")
                  .arg(s->wav_mode == WAV_MODE_REC ? QStringLiteral("on") : QStringLiteral("off"),
                       s->out_mode == OUT_MODE_LOOPBACK ? QStringLiteral("on") : QStringLiteral("off")));
    return true;
}

bool MainWindow::start_wav_play()
{
    WavFile* file = pnl_wav->wav_probe(settings->wav_filename, QIODevice::ReadOnly);
    // The playback may have been switched off while a dialog was open.
    if (!file || settings->wav_mode != WAV_MODE_PLAY)
        return start_failed(QStringLiteral("WAV-PLAY ERROR"));
    ar->start(file, nullptr, nullptr);
    // Recorded only once the reader holds the file, so start_lost can later tell whether this
    // playback was released.
    start_play = file;
    log_write(pnl_log, ERR_NOTICE, QStringLiteral("WAV-PLAY on."));
    return true;
}

bool MainWindow::start_output()
{
    start_out = pnl_generator->new_audio();
    out = start_out;
    if (!out)
        return start_failed(QStringLiteral("OUT ERROR"));
    // With out_push below zero, the generator is prepared first and the output pulls from it.
    // Otherwise the output's device is taken first and given to the generator with the output.
    if (settings->out_push < 0) {
        if (!start_step(ag->start(nullptr, nullptr), QStringLiteral("OUT ERROR")))
            return false;
        out->start(ag);
    } else {
        QIODevice* device = out->start();
        if (!device)
            return start_failed(QStringLiteral("OUT ERROR"));
        if (!start_step(ag->start(device, out), QStringLiteral("OUT ERROR")))
            return false;
    }
    if (out->error() != QAudio::NoError)
        return device_failed(QStringLiteral("OUT"), out->error());
    connect(out, &QAudioOutput::stateChanged, this, &MainWindow::out_stateChanged);
    log_write(pnl_log, ERR_NOTICE, QStringLiteral("OUT on."));
    return true;
}

// Five values in a fixed order. Two formats match only when all five do, which is what rec_format
// != in_format() tests.
QVector<int> MainWindow::in_format() const
{
    const Settings* s = settings;
    return {s->in_bits, s->in_type, s->in_endian, s->in_rate, s->in_channels};
}

WavFile* MainWindow::open_recording()
{
    Settings* s = settings;
    // A set rec_name means a recording runs from an earlier start, so the file is reopened to
    // append. Example: 48000 frames at 48000 Hz logs 1000 ms. On failure null is returned and
    // rec_name stays.
    if (!rec_name.isEmpty()) {
        WavFile* rec = pnl_wav->wav_probe(rec_name, QIODevice::Append);
        if (rec)
            log_write(pnl_log, ERR_NOTICE,
                      QStringLiteral("WAV-REC goes on in '%1' after %2.")
                          .arg(rec_name, ms2time(1000.0 * rec->frame_count() / rec->sample_rate, 3, true)));
        return rec;
    }
    // With no file name this asks for one in a dialog.
    WavFile* rec = pnl_wav->wav_probe(s->wav_filename, QIODevice::WriteOnly);
    if (rec) {
        // Name and format are kept only when the file opened, so a failed probe leaves no
        // recording to go on in.
        rec_name = s->wav_filename;
        rec_format = in_format();
    }
    return rec;
}

void MainWindow::end_recording_of_other_format()
{
    // The stop before this start has completed the file.
    const WavFile* done = pnl_wav->wav;
    // A missing file or a zero rate gives 0 ms instead of a division by zero.
    const double ms = done && done->sample_rate > 0 ? 1000.0 * done->frame_count() / done->sample_rate : 0.0;
    log_write(pnl_log, ERR_WARNING,
              QStringLiteral("WAV-REC off: the IN format changed; the recording '%1' is complete, %2.")
                  .arg(rec_name, ms2time(ms, 3, true)));
    rec_name.clear();
    // Set directly, so start_input's later check skips open_recording.
    settings->wav_mode = WAV_MODE_OFF;
    // Off without its slot, which would stop and restart inside this start.
    const QSignalBlocker quiet(pnl_wav->btn_rec);
    pnl_wav->btn_rec->setChecked(false);
}

void MainWindow::release_devices(bool at_once)
{
    ar->stop();
    ag->stop();
    // Disconnected first, so that stopping reports no state change; the
    // deletion waits for the event loop, since this also runs inside the
    // device's own state notification.
    if (QAudioInput* m = mic) {
        // Nulled before the stop, so code reached during the stop finds no device, and start_lost
        // sees the release.
        mic = nullptr;
        m->disconnect(this);
        m->stop();
        dispose(m, at_once);
    }
    if (QAudioOutput* o = out) {
        out = nullptr;
        o->disconnect(this);
        o->stop();
        dispose(o, at_once);
    }
}

void MainWindow::dispose(QObject* device, bool at_once)
{
    // A sound-server device's destructor runs the event loop for a moment:
    // it must not die with the panel that made it, in the middle of the
    // window's destruction, nor through a posted deletion that such a
    // moment could deliver while it is being deleted already.
    device->setParent(nullptr);
    if (at_once) {
        delete device;
        return;
    }
    // Deleted from a zero-time timer, on a later pass of the event loop. Several releases before
    // then post several timers: the first deletes every device, and the others find an empty list.
    released.append(device);
    QTimer::singleShot(0, this, [this]() { delete_released(); });
}

void MainWindow::delete_released()
{
    // A copy is walked because a deletion runs the event loop, which can reach dispose and append
    // to released.
    const QList<QObject*> pending = released;
    released.clear();
    for (QObject* device : pending)
        delete device;
}

// The flags only shape the log line, and WAV-REC and loopback are named only with in_off. Example:
// stop(false, true, false, false, true) logs nothing.
void MainWindow::stop(bool in_off, bool wav_rec_off, bool wav_play_off, bool out_off, bool loopback_off)
{
    release_devices(false);

    QString notice;
    if (in_off) {
        notice += QStringLiteral("IN off; ");
        if (wav_rec_off)
            notice += QStringLiteral("WAV-REC off; ");
        if (loopback_off)
            notice += QStringLiteral("OUT(LOOPBACK) off; ");
    }
    if (wav_play_off)
        notice += QStringLiteral("WAV-PLAY off; ");
    if (out_off)
        notice += QStringLiteral("OUT off; ");
    if (!notice.isEmpty())
        log_write(pnl_log, ERR_NOTICE, notice);

    // Runs even for a silent stop, so every panel shows the stopped state.
    reset();
}

void MainWindow::stop_all()
{
    const Settings* s = settings;
    stop(s->in_power != 0, s->wav_mode == WAV_MODE_REC, s->wav_mode == WAV_MODE_PLAY, s->out_mode == OUT_MODE_DEVICE,
         s->out_mode == OUT_MODE_LOOPBACK);
}

// Every panel, both engines and the dialog are reset in this order. Then the tool-bar buttons are
// coloured from the run state: blue for IN, red for WAV recording, blue for playback, green for
// loopback and blue for OUT to a device.
void MainWindow::reset()
{
    pnl_audioin->reset();
    pnl_trigger->reset();
    pnl_generator->reset();
    ar->reset();
    ag->reset();
    pnl_display->reset();
    pnl_wav->reset();
    pnl_log->reset();
    pnl_func_1->reset();
    pnl_func_2->reset();
    dlg_uart->reset();

    const Settings* s = settings;
    // A dock whose button is not on the tool bar gets no colour.
    auto paint = [this](QDockWidget* dock, const QString& css) {
        if (QWidget* w = tool_bar->widgetForAction(dock->toggleViewAction()))
            w->setStyleSheet(css);
    };
    paint(dck_audioin, s->in_power ? QStringLiteral("color:#0000FF") : QString());
    paint(dck_wav, s->wav_mode == WAV_MODE_REC    ? QStringLiteral("color:#FF0000")
                   : s->wav_mode == WAV_MODE_PLAY ? QStringLiteral("color:#0000FF")
                                                  : QString());
    if (s->out_mode == OUT_MODE_LOOPBACK) {
        paint(dck_generator, QStringLiteral("color:#00BB00"));
        pnl_generator->btn_power->setIcon(QIcon(QStringLiteral(":/res/play-on-lb.png")));
    } else if (s->out_mode == OUT_MODE_DEVICE) {
        paint(dck_generator, QStringLiteral("color:#0000FF"));
        pnl_generator->btn_power->setIcon(QIcon(QStringLiteral(":/res/play-on.png")));
    } else {
        paint(dck_generator, QString());
        pnl_generator->btn_power->setIcon(QIcon(QStringLiteral(":/res/play-off.png")));
    }
    // The UART button's four looks come from the dialog's two buttons, read from their check state
    // rather than from Settings.
    const bool rx = dlg_uart->btn_rx_power->isChecked();
    const bool rec = dlg_uart->btn_rx_rec->isChecked();
    btn_uart->setStyleSheet(rx && rec ? QStringLiteral("color:#FF0000")
                            : rx      ? QStringLiteral("color:#00BB00")
                            : rec     ? QStringLiteral("color:#FFFF00")
                                      : QString());
}

// A threshold set on the screen is committed to the trigger without a restart.
void MainWindow::pnl_display_edge_changed(qreal threshold)
{
    pnl_trigger->set_edge(threshold);
    pnl_trigger_changed(false);
}

void MainWindow::pnl_audioin_power_toggled(bool checked)
{
    Settings* s = settings;
    if (checked) {
        s->in_power = 1;
        log_write(pnl_log, ERR_INFO, QStringLiteral("Start IN."));
        switch_on(pnl_audioin->btn_power);
    } else {
        s->in_power = 0;
        // Ends the recording for good: a later IN start opens a new file instead of appending.
        rec_name.clear();
        log_write(pnl_log, ERR_INFO, QStringLiteral("Stop IN."));
        // wav_mode stays REC, so the notice names WAV-REC off while the mode is kept for the next
        // IN start.
        stop(true, s->wav_mode == WAV_MODE_REC, false, s->out_mode == OUT_MODE_DEVICE,
             s->out_mode == OUT_MODE_LOOPBACK);
    }
}

void MainWindow::pnl_wav_play_toggled(bool checked)
{
    Settings* s = settings;
    if (checked) {
        s->wav_mode = WAV_MODE_PLAY;
        log_write(pnl_log, ERR_INFO, QStringLiteral("Start WAV-PLAY."));
        switch_on(pnl_wav->btn_play);
    } else {
        s->wav_mode = WAV_MODE_OFF;
        log_write(pnl_log, ERR_INFO, QStringLiteral("Stop WAV-PLAY."));
        stop(false, false, true, s->out_mode == OUT_MODE_DEVICE, s->out_mode == OUT_MODE_LOOPBACK);
    }
}

void MainWindow::pnl_wav_rec_toggled(bool checked)
{
    Settings* s = settings;
    if (checked) {
        s->wav_mode = WAV_MODE_REC;
        log_write(pnl_log, ERR_INFO, QStringLiteral("Start WAV-REC."));
        switch_on(pnl_wav->btn_rec);
    } else {
        s->wav_mode = WAV_MODE_OFF;
        rec_name.clear();
        log_write(pnl_log, ERR_INFO, QStringLiteral("Stop WAV-REC."));
        // The stop takes every device, so a running IN is started again without the file.
        stop(s->in_power != 0, true, false, s->out_mode == OUT_MODE_DEVICE, s->out_mode == OUT_MODE_LOOPBACK);
        if (s->in_power) {
            log_write(pnl_log, ERR_WARNING, QStringLiteral("Restart IN."));
            start();
        }
    }
}

void MainWindow::pnl_gen_power_toggled(bool checked)
{
    Settings* s = settings;
    if (checked) {
        const bool loopback = pnl_generator->is_loopback();
        s->out_mode = loopback ? OUT_MODE_LOOPBACK : OUT_MODE_DEVICE;
        log_write(pnl_log, ERR_INFO,
                  QStringLiteral("Start OUT%1.").arg(loopback ? QStringLiteral("(LOOPBACK)") : QString()));
        // The loopback rides on the input: it starts with the next input start.
        if (loopback && !s->x_in()) {
            reset();
            return;
        }
        // Committed before the start so the generation uses the panel's values.
        pnl_generator->commit();
        switch_on(pnl_generator->btn_power);
    } else {
        // Decides the notice: OUT_MODE_DEVICE logs OUT off, and any other value logs OUT(LOOPBACK)
        // off.
        const int previous = s->out_mode;
        s->out_mode = OUT_MODE_OFF;
        log_write(
            pnl_log, ERR_INFO,
            QStringLiteral("Stop OUT%1.").arg(previous == OUT_MODE_DEVICE ? QString() : QStringLiteral("(LOOPBACK)")));
        stop(s->in_power != 0, s->wav_mode == WAV_MODE_REC, s->wav_mode == WAV_MODE_PLAY, previous == OUT_MODE_DEVICE,
             previous != OUT_MODE_DEVICE);
        // The stop also took the input or the playback, so that part starts again without the
        // output.
        if (s->in_power || s->wav_mode == WAV_MODE_PLAY) {
            log_write(
                pnl_log, ERR_WARNING,
                QStringLiteral("Restart %1.").arg(s->in_power ? QStringLiteral("IN") : QStringLiteral("WAV-PLAY")));
            start();
        }
    }
}

// Stops before committing, so the new IN values apply while no device runs. A loopback generator
// is committed as well, since it takes the input's format.
void MainWindow::pnl_audioin_changed()
{
    log_write(pnl_log, ERR_WARNING, QStringLiteral("IN reset."));
    stop_all();
    pnl_audioin->commit();
    if (settings->out_mode == OUT_MODE_LOOPBACK)
        pnl_generator->commit();
    start();
}

void MainWindow::pnl_gen_changed()
{
    log_write(pnl_log, ERR_WARNING, QStringLiteral("OUT reset, generate and/or restart may be required."));
    // A running loopback follows the input by itself; a device output that
    // was just switched to the loopback gives way to it, since the panel has
    // already taken the input's format for it.
    if (pnl_generator->is_loopback() && settings->x_in() && settings->out_mode != OUT_MODE_DEVICE)
        return;
    stop_all();
    pnl_generator->commit();
    pnl_func_1->commit();
    pnl_func_2->commit();
    // A running OUT follows the panel's choice between device and loopback, while an output that
    // is off stays off.
    if (settings->out_mode != OUT_MODE_OFF)
        settings->out_mode = pnl_generator->is_loopback() ? OUT_MODE_LOOPBACK : OUT_MODE_DEVICE;
    start();
}

// Generates with the committed values and stops nothing; the reset shows the result.
void MainWindow::pnl_func_generate()
{
    pnl_generator->commit();
    pnl_func_1->commit();
    pnl_func_2->commit();
    ag->generate();
    reset();
}

// With restart, a full stop, commit and start; otherwise the commit only needs a reset.
void MainWindow::pnl_trigger_changed(bool restart)
{
    if (restart) {
        log_write(pnl_log, ERR_WARNING, QStringLiteral("Reset."));
        stop_all();
        pnl_trigger->commit();
        start();
    } else {
        pnl_trigger->commit();
        reset();
    }
}

void MainWindow::pnl_control_changed()
{
    pnl_control->commit();
    reset();
}

void MainWindow::pnl_option_changed()
{
    pnl_option->commit();
    reset();
}

void MainWindow::dlg_uart_rx_power_toggled(bool checked)
{
    if (checked) {
        dlg_uart->commit();
        // Copied from the committed channel setting. A later channel change through
        // dlg_uart_changed leaves uart_rx_active as it is until RX is switched on again.
        settings->uart_rx_active = settings->uart_rx_ch;
        log_write(pnl_log, ERR_INFO, QStringLiteral("Start UART-RX."));
    } else {
        settings->uart_rx_active = 0;
        log_write(pnl_log, ERR_INFO, QStringLiteral("Stop UART-RX."));
    }
    reset();
}

// Nothing starts or stops here; the reset recolours the UART button from the dialog's buttons.
void MainWindow::dlg_uart_rx_rec_toggled(bool)
{
    reset();
}

void MainWindow::dlg_uart_changed()
{
    dlg_uart->commit();
    reset();
}
