#ifndef KARVELITH_APP_MAINWINDOW_H
#define KARVELITH_APP_MAINWINDOW_H

#include "core/enums.h"

#include <QAudio>
#include <QList>
#include <QRect>
#include <QMainWindow>
#include <QString>
#include <QVector>

class AudioGenerator;
class AudioInPanel;
class AudioReader;
class QAbstractButton;
class ControlPanel;
class DisplayPanel;
class FunctionPanel;
class GeneratorPanel;
class LogPanel;
class OptionPanel;
class QAction;
class QAudioInput;
class QAudioOutput;
class QCloseEvent;
class QDockWidget;
class QShortcut;
class QToolBar;
class QToolButton;
class Settings;
class TriggerPanel;
class UartDialog;
class WavFile;
class WavPanel;

// The program's frame: it owns the log, the settings record, both engines,
// the screen, the docked panels, the UART dialog and the tool bar, and decides
// what runs. Its code is split by concern: window and layout
// (mainwindow.cpp), run control (runcontrol.cpp), device reports
// (devicereports.cpp), Save and About (saveabout.cpp).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent);
    ~MainWindow() override;

    // Stops everything silently, then starts what the run state asks for;
    // false at the first failure, whose text stays on the screen.
    bool start();
    // Stops both engines and releases both devices; the flags only choose
    // the words of the notice line.
    void stop(bool in_off, bool wav_rec_off, bool wav_play_off, bool out_off, bool loopback_off);
    // Brings every panel, both engines, the screen, the log view and the UART
    // dialog in line with the settings and the run state.
    void reset();

    Settings* settings;  // never deleted while the process runs
    QAudioInput* mic;    // while the capture runs, else null
    AudioReader* ar;
    QAudioOutput* out;  // while generation to a device runs, else null
    AudioGenerator* ag;
    DisplayPanel* pnl_display;
    AudioInPanel* pnl_audioin;
    QDockWidget* dck_audioin;
    GeneratorPanel* pnl_generator;
    QDockWidget* dck_generator;
    WavPanel* pnl_wav;
    QDockWidget* dck_wav;
    ControlPanel* pnl_control;
    QDockWidget* dck_control;
    TriggerPanel* pnl_trigger;
    QDockWidget* dck_trigger;
    OptionPanel* pnl_option;
    QDockWidget* dck_option;
    FunctionPanel* pnl_func_1;
    QDockWidget* dck_func_1;
    FunctionPanel* pnl_func_2;
    QDockWidget* dck_func_2;
    QToolButton* btn_uart;
    UartDialog* dlg_uart;
    LogPanel* pnl_log;
    QDockWidget* dck_log;
    QToolBar* tool_bar;
    QAction* act_gauge_t;
    QAction* act_gauge_v;
    QAction* act_gauge_f;
    QAction* act_save;
    QAction* act_about;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void mic_stateChanged(QAudio::State state);
    void out_stateChanged(QAudio::State state);
    void ar_read_end();

    void pnl_display_edge_changed(qreal threshold);
    void pnl_audioin_power_toggled(bool checked);
    void pnl_audioin_changed();
    void pnl_wav_play_toggled(bool checked);
    void pnl_wav_rec_toggled(bool checked);
    void pnl_gen_power_toggled(bool checked);
    void pnl_gen_changed();
    void pnl_func_generate();
    void pnl_control_changed();
    void pnl_option_changed();
    void pnl_trigger_changed(bool restart);
    void dlg_uart_rx_power_toggled(bool checked);
    void dlg_uart_rx_rec_toggled(bool checked);
    void dlg_uart_changed();

    void dock_LocationChanged(Qt::DockWidgetArea area);
    void dock_topLevelChanged(bool topLevel);
    void act_dockview_toggled(bool visible);

    void about();
    void save();

private:
    struct DockRow;

    void setup_ui();
    void setup_tool_bar();
    // IN, WAV and OUT, each with its connections to the run control.
    void setup_device_docks();
    // SET, CTR, OPT, then FG1 and FG2.
    void setup_tool_docks();
    // The UART dialog and the tool-bar button that shows it.
    void setup_uart();
    // The right end of the tool bar: the cursor actions, the MSG dock's
    // button, Save and About.
    void setup_actions();
    QDockWidget* add_dock(QWidget* panel, const DockRow& row);
    void default_layout();
    // The saved geometry and state, each only when it lies within the
    // screens there are; else the window on the screen, the docks where
    // setup_ui put them.
    void restore_layout();
    QList<QDockWidget*> docks() const;
    // Whether the window manager has framed the shown window.
    bool framed() const;
    // The room the window has on its screen, without its frame.
    QRect screen_room() const;
    // Docks side by side that need more room than the screen has go into
    // tab groups, the dock just shown at the front; a window larger than
    // the screen is brought within it.
    void fit_to_screen(QDockWidget* shown);
    // Joins one group of docks of an area to the area's first group; false
    // when no area has two groups.
    bool tabify_one(QDockWidget* shown, bool too_high);
    // The heights of the docks above and below the screen and the widths
    // of those beside it, as they are now, to be given back.
    struct DockSizes {
        QList<QDockWidget*> high;
        QList<int> heights;
        QList<QDockWidget*> wide;
        QList<int> widths;
    };
    DockSizes dock_sizes() const;
    void resize_docks(const DockSizes& sizes);
    void setup_power_keys();
    // Moves a power button's key between the button and the window as its
    // dock floats or docks.
    void keep_power_key(QDockWidget* dock);
    // One pass of start(); false at the first failure.
    bool start_once();
    // The audio input with its recording and loopback; WAV playback; the
    // output to a device. Each false at its first failure.
    bool start_input();
    bool start_wav_play();
    bool start_output();
    // After a step that may process events (generation shows its progress, a
    // file dialog): true when the step was done and this start lost nothing
    // it made; else false, with the loss shown before the step's own failure.
    bool start_step(bool done, const QString& failure);
    // A switch-on slot's start(). On a failure the button goes off, which
    // runs its switch-off; that reset clears the screen, so the failure is
    // shown again.
    void switch_on(QAbstractButton* power);
    // The failure text when a device or a playback this start made was
    // released while the start processed events or committed a forced
    // selection (generation, a dialog, a reset); else empty.
    QString start_lost() const;
    bool start_failed(const QString& text);
    // A device in error right after its start: logged and shown, or, when
    // the sound server can be reached again, the start made over.
    bool device_failed(const QString& side, QAudio::Error error);
    // The recording of a start whose input runs: a new file, or the running
    // recording going on after a restart. Null when the file fails.
    WavFile* open_recording();
    // A restart in another IN format than the running recording's: the file
    // stays as the stop completed it and WAV-REC goes off, with a warning.
    void end_recording_of_other_format();
    QVector<int> in_format() const;
    // stop() with the flags of what runs, so the notice names it.
    void stop_all();
    // Stops both engines and releases both devices, with no notice and no
    // reset: the path shared by stop() and the destructor. Deferred deletion
    // unless at_once (no event loop will run any more).
    void release_devices(bool at_once);
    void dispose(QObject* device, bool at_once);
    void delete_released();
    // The device report shared by the input and the output.
    void device_state_changed(const QString& side, QAudio::State state, QAudio::Error error, bool has_device,
                              QAbstractButton* power);

    bool starting;                  // start() runs; a nested start() fails at once
    bool start_again;               // a nested start() was refused while start() ran
    QAudioInput* start_mic;         // the input the running start() made
    QAudioOutput* start_out;        // the output the running start() made
    WavFile* start_play = nullptr;  // the file the running start() plays
    // The end of input has switched the capture off; set until the next start.
    bool input_ended = false;
    QString start_error;  // failure text of the last start(), empty when it started
    // The file a running recording goes on in after a restart, and the IN
    // format it was started in; empty while no recording runs.
    QString rec_name;
    QVector<int> rec_format;
    // Devices released and waiting for their deferred deletion; owned.
    QList<QObject*> released;
    // The power buttons' keys, held by the window while their dock floats.
    QShortcut* key_in_power;
    QShortcut* key_out_power;
};

#endif
