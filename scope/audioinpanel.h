#ifndef KARVELITH_SCOPE_AUDIOINPANEL_H
#define KARVELITH_SCOPE_AUDIOINPANEL_H

#include <QAudioDeviceInfo>
#include <QWidget>

class LogPanel;
class QAudioInput;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class Settings;
struct DevicePanelWidgets;

// The IN dock: input device, capture format, push period and the input's
// power button. Every user change is reported as changed(); the main window
// then stops, commits and starts again.
class AudioInPanel : public QWidget
{
    Q_OBJECT

public:
    AudioInPanel(Settings* settings, LogPanel* log, QWidget* parent);

    // While a WAV file plays, only the push period stays enabled.
    void reset();
    // Copies the widgets into the IN members of the settings.
    void commit();
    // Commits, then a new input on the chosen device and format, owned by
    // the panel's parent; null for a format no stream can use.
    QAudioInput* new_audio();
    // Length of the input's blocks in ms, asked of the sound server.
    static const int input_block_ms = 20;

    QPushButton* btn_power;  // connected and switched by the main window

signals:
    void changed();

private slots:
    void cmb_device_currentIndexChanged(int index);
    void value_changed(int index);
    void value_changed(bool checked);

private:
    void setup_ui();
    void connect_ui();
    void disconnect_ui();
    // Refills the format combos for the device, each showing its preferred value.
    void reset(const QAudioDeviceInfo& device);
    DevicePanelWidgets widgets() const;

    Settings* settings;  // not owned
    LogPanel* log;       // not owned
    QComboBox* cmb_device;
    QSpinBox* spn_push;
    QComboBox* cmb_bits;
    QComboBox* cmb_type;
    QComboBox* cmb_endian;
    QComboBox* cmb_rate;
    QRadioButton* rdb_mono;
    QRadioButton* rdb_stereo;
};

#endif
