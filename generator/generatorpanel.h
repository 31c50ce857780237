#ifndef KARVELITH_GENERATOR_GENERATORPANEL_H
#define KARVELITH_GENERATOR_GENERATORPANEL_H

#include <QAudioDeviceInfo>
#include <QWidget>

class LogPanel;
class QAudioOutput;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class Settings;
struct DevicePanelWidgets;

// The OUT dock: where the two function generators play (an output device,
// or "(LOOPBACK)" into the oscilloscope, always entry 0), the output format,
// push period and the output's power button. In loopback the format follows
// the input's and cannot be edited.
class GeneratorPanel : public QWidget
{
    Q_OBJECT

public:
    GeneratorPanel(Settings* settings, LogPanel* log, QWidget* parent);

    bool is_loopback() const;
    // In loopback: shows the input's format and push period, copies them into
    // the OUT members and locks those widgets; otherwise unlocks them.
    void reset();
    // Copies the widgets into the OUT members of the settings.
    void commit();
    // Commits, then a new output on the chosen device and format, owned by
    // the panel's parent; null for a format no stream can use.
    QAudioOutput* new_audio();

    QPushButton* btn_power;  // connected, switched and given its icon by the main window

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
    // Refills the format combos for the device (the preferred values shown
    // only for a device entry), then the loopback lock.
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
