#ifndef KARVELITH_WAV_WAVPANEL_H
#define KARVELITH_WAV_WAVPANEL_H

#include <QIODevice>
#include <QString>
#include <QWidget>

class AudioReader;
class LogPanel;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTextEdit;
class QToolButton;
class Settings;
class WavFile;

// The WAV dock: the current file, its summary, the record and play toggles
// (the main window connects them) and the scroll bar that moves a played
// file sweep by sweep. The panel owns the one file it holds.
class WavPanel : public QWidget
{
    Q_OBJECT

public:
    WavPanel(Settings* settings, LogPanel* log, AudioReader* ar, QWidget* parent);

    void setup_ui();
    // Enabling by run state, the summary's colours, the scroll bar's range and steps.
    void reset();
    // Releases the held file and opens the named one in mode: ReadWrite probes
    // it (read only), ReadOnly opens it for playback, WriteOnly creates or
    // empties it for recording, Append goes on with a finished recording in
    // the IN format. An empty name asks for one in a file dialog.
    // Null on cancel or failure.
    WavFile* wav_probe(QString name, QIODevice::OpenModeFlag mode);
    // Why a recording in the current IN format would make a file that cannot
    // be played back; empty when it can be recorded.
    QString record_format_error() const;

    QPushButton* btn_play;  // play toggle
    QPushButton* btn_rec;   // record toggle
    Settings* settings;     // not owned
    LogPanel* log;          // not owned
    AudioReader* ar;        // not owned
    QLineEdit* txt_file;    // the file's path, read-only
    QToolButton* btn_open;
    QToolButton* btn_create;
    QScrollBar* scb_play;  // first file frame of the shown sweep
    QTextEdit* txt_info;   // the file's summary
    WavFile* wav;          // owned (child object); null when none

public slots:
    void btn_open_clicked();
    void btn_create_clicked();
    void scb_play_valueChanged(int value);

private:
    // The row's parts, left to right: record and play, the file, the summary.
    void setup_buttons(QHBoxLayout* row);
    void setup_file(QHBoxLayout* row);
    void setup_info(QHBoxLayout* row);
    void show_time(int value);
};

#endif
