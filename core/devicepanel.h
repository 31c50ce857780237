#ifndef KARVELITH_CORE_DEVICEPANEL_H
#define KARVELITH_CORE_DEVICEPANEL_H

#include <QAudio>
#include <QAudioFormat>
#include <QStringList>
#include <QWidget>

class LogPanel;
class QAudioDeviceInfo;
class QComboBox;
class QIcon;
class QPushButton;
class QRadioButton;
class QSpinBox;
class Settings;

// The Settings members of one direction, IN or OUT.
struct DeviceMembers {
    QString Settings::*dev;
    int Settings::*bits;
    int Settings::*type;
    int Settings::*endian;
    int Settings::*rate;
    int Settings::*channels;
    int Settings::*push;
};

// What the input and the output panel share: the widgets and their layout,
// the stored device and format shown at construction, the change slots with
// the sample-size coupling, and the commit's format check. Each panel adds
// its direction, commit(), reset() and new_audio(). Every user change is
// reported as changed(); the main window then stops, commits and starts again.
class DevicePanel : public QWidget
{
    Q_OBJECT

public:
    QPushButton* btn_power;  // connected and switched by the main window

signals:
    void changed();

protected:
    DevicePanel(Settings* settings, LogPanel* log, QWidget* parent);

    // Builds the widgets, each named after its member, and lays them out:
    // power button, the grid of device and format, the panel's picture. The
    // power button gets the icon as it is and no connection.
    void setup_ui(const QIcon& power_icon, const QString& picture);
    // One text per widget, in the order of the members: btn_power through
    // rdb_stereo. Both panels give the same titles, and each format combo's
    // text ends with the note on the bracketed entries.
    void set_tool_tips(const QStringList& texts);
    void connect_ui();
    // Removes only the panel's own connections from its inputs: others may
    // listen to them too.
    void disconnect_ui();
    // Lists the devices of the direction after any entries already there,
    // selects the stored one (or settles a missing one, logging the message
    // with %1 the stored name), refills the format combos for it and shows
    // the stored format and push period. Runs before connect_ui().
    void load(QAudio::Mode mode, const DeviceMembers& members, const QString& missing);
    // Refills the format combos for the device; each panel its own way.
    virtual void reset(const QAudioDeviceInfo& device) = 0;
    // The device's lists into the four format combos (see fill_formats()).
    void fill_formats(const QAudioDeviceInfo& device, bool select_preferred);
    // The commit's checks, logged with the prefix before each text; a size
    // they refuse becomes 16 bits, set without a change report.
    void check_format(const QString& prefix);
    // Copies the widgets into the members, the device's name aside.
    void store(const DeviceMembers& members);
    // The format the members hold; false with the message logged as
    // critical when no stream can use it.
    bool committed_format(const DeviceMembers& members, const QString& invalid, QAudioFormat* format) const;
    QAudioDeviceInfo selected_device() const;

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

private slots:
    void cmb_device_currentIndexChanged(int index);
    void value_changed(int index);
    void value_changed(bool checked);

private:
    void build_widgets(const QIcon& power_icon);
    void lay_out(const QString& picture);
};

#endif
