// Device state reports and the end of input. Both switch things off only
// through the panels' power buttons, whose switch-off path logs and stops.

#include "app/mainwindow.h"

#include "scope/audioinpanel.h"
#include "scope/displaypanel.h"
#include "generator/generatorpanel.h"
#include "core/logpanel.h"
#include "core/settings.h"
#include "wav/wavpanel.h"

#include <QAudioInput>
#include <QAudioOutput>
#include <QPushButton>

void MainWindow::mic_stateChanged(QAudio::State state)
{
    device_state_changed(QStringLiteral("IN"), state, mic ? mic->error() : QAudio::NoError, mic != nullptr,
                         pnl_audioin->btn_power);
}

void MainWindow::out_stateChanged(QAudio::State state)
{
    device_state_changed(QStringLiteral("OUT"), state, out ? out->error() : QAudio::NoError, out != nullptr,
                         pnl_generator->btn_power);
}

void MainWindow::device_state_changed(const QString& side, QAudio::State state, QAudio::Error error, bool has_device,
                                      QAbstractButton* power)
{
    QString text;
    switch (state) {
    case QAudio::ActiveState:
        text = QStringLiteral("%1 device state changed: activated%2.");
        break;
    case QAudio::SuspendedState:
        text = QStringLiteral("%1 device state changed: suspended%2.");
        break;
    case QAudio::StoppedState:
        text = QStringLiteral("%1 device state changed: stopped%2.");
        break;
    case QAudio::IdleState:
        text = QStringLiteral("%1 device state changed: idle%2.");
        break;
    case QAudio::InterruptedState:
        text = QStringLiteral("%1 device state changed: interrupted%2.");
        break;
    }

    QString suffix;
    ErrLevel level = ERR_INFO;
    if (has_device) {
        switch (error) {
        case QAudio::NoError:
            break;
        case QAudio::OpenError:
            suffix = QStringLiteral(" [open error]");
            level = ERR_CRITICAL;
            break;
        case QAudio::IOError:
            suffix = QStringLiteral(" [write error]");
            level = ERR_WARNING;
            break;
        case QAudio::UnderrunError:
            suffix = QStringLiteral(" [underrun error]");
            level = ERR_WARNING;
            break;
        case QAudio::FatalError:
            suffix = QStringLiteral(" [fatal error]");
            level = ERR_CRITICAL;
            break;
        }
    }
    text = text.arg(side, suffix);
    log_write(pnl_log, level, text);
    // A running stream fails this way when the sound server goes away.
    if (has_device && error == QAudio::FatalError)
        log_write(pnl_log, ERR_WARNING,
                  QStringLiteral("No sound server answers: switch %1 on again once it runs.").arg(side));

    if (level == ERR_CRITICAL) {
        // Runs the power slot's switch-off at once; that releases this very
        // device, deferred, so it outlives this notification.
        power->setChecked(false);
        pnl_display->set_error(ERR_CRITICAL, text.toUpper(), false);
    }
}

void MainWindow::ar_read_end()
{
    // A single sweep asks again with every block that overflows it until
    // the input stops: the asks queued behind the one that stopped it end
    // nothing more.
    if (input_ended)
        return;
    log_write(pnl_log, ERR_WARNING, QStringLiteral("Audio input end, stopping."));
    if (settings->in_power) {
        input_ended = true;
        pnl_audioin->btn_power->setChecked(false);
    } else if (settings->wav_mode == WAV_MODE_PLAY) {
        input_ended = true;
        pnl_wav->btn_play->setChecked(false);
    }
}
