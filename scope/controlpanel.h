#ifndef KARVELITH_SCOPE_CONTROLPANEL_H
#define KARVELITH_SCOPE_CONTROLPANEL_H

#include <QWidget>

class Log10Slider;
class LogPanel;
class QScrollBar;
class QSlider;
class QSpinBox;
class ResetButton;
class Settings;

// The time base and voltage editor. Every value is a whole number; all but
// the sampling ratio and the voltage peak are a spin box and a slider or
// scroll bar that follow each other. Any change emits changed(); the main
// window then commits and resets.
class ControlPanel : public QWidget
{
    Q_OBJECT

public:
    ControlPanel(Settings* settings, LogPanel* log, QWidget* parent);
    ~ControlPanel() override;

    // Copies all seven values into the settings.
    void commit();

    Settings* settings;         // not owned
    LogPanel* log;              // not owned; kept, not used
    QSpinBox* spn_timebase_dt;  // ms
    Log10Slider* sld_timebase_dt;
    QSpinBox* spn_timebase_ratio;
    QSpinBox* spn_timebase_zoom_x;
    QSlider* sld_timebase_zoom_x;
    QSpinBox* spn_timebase_offset_x;  // per mille
    QScrollBar* scb_timebase_offset_x;
    QSpinBox* spn_voltage_v_pk;  // mV
    QSpinBox* spn_voltage_zoom_y;
    QSlider* sld_voltage_zoom_y;
    QSpinBox* spn_voltage_offset_y;  // per mille
    QScrollBar* scb_voltage_offset_y;

signals:
    void changed();

private slots:
    void value_changed(int value);
    void buddy_value_changed(int value);

private:
    void setup_ui();
    void connect_ui();
    void setup_tool_tips(ResetButton* rst_timebase_zoom_x, ResetButton* rst_timebase_offset_x,
                         ResetButton* rst_voltage_zoom_y, ResetButton* rst_voltage_offset_y);
};

#endif
