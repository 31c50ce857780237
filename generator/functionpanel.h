#ifndef KARVELITH_GENERATOR_FUNCTIONPANEL_H
#define KARVELITH_GENERATOR_FUNCTIONPANEL_H

#include <QWidget>

class AudioGenerator;
class GeneratorFunction;
class LogPanel;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSlider;
class ResetButton;
class Settings;

// The editor of one function generator (FG1 edits fg1, FG2 edits fg2). Every
// change goes into its GeneratorFunction at once; the engine takes it up on
// GENERATE, whose button the main window connects. Each value is a spin box
// holding it and a slider mirroring its integer part.
class FunctionPanel : public QWidget
{
    Q_OBJECT

public:
    FunctionPanel(int id, Settings* settings, LogPanel* log, AudioGenerator* generator, QWidget* parent);

    void setup_ui();
    void connect_ui();
    // Cuts this panel's own connections to its nine value widgets.
    void disconnect_ui();
    // Enabling by the output's channel count and the wave.
    void reset();
    // Copies the widgets into the edited generator.
    void commit();

    int id;                       // generator number, 1 or 2
    QPushButton* btn_generate;    // connected by the main window
    Settings* settings;           // not owned
    LogPanel* log;                // not owned
    AudioGenerator* generator;    // not owned; kept, not used
    GeneratorFunction* function;  // fg1 or fg2 of the settings
    QComboBox* cmb_wave;          // item data: the FunctionWave
    QDoubleSpinBox* spn_peak;
    QSlider* sld_peak;
    ResetButton* rst_peak;
    QDoubleSpinBox* spn_frequency;
    QSlider* sld_frequency;
    ResetButton* rst_frequency;
    QDoubleSpinBox* spn_delay;
    QSlider* sld_delay;
    ResetButton* rst_delay;
    QDoubleSpinBox* spn_duty;
    QSlider* sld_duty;
    ResetButton* rst_duty;

public slots:
    // The wave combo or a slider.
    void value_changed(int value);
    // A spin box.
    void value_changed(double value);

private:
    // After the mirroring: enabling, commit and the warning while an output runs.
    void handle_change(const QString& warning);
};

#endif
