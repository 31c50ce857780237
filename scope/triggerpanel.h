#ifndef KARVELITH_SCOPE_TRIGGERPANEL_H
#define KARVELITH_SCOPE_TRIGGERPANEL_H

#include <QWidget>

class AudioReader;
class Log10Slider;
class LogPanel;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QPushButton;
class QScrollBar;
class QSpinBox;
class ResetButton;
class Settings;
class SweepBuffer;

// The SET panel: display mode (axes, channel mode, channel-2 shifts) and
// trigger (hold-off, edge type, channel, direction and level). It writes
// Settings only in commit(); changed(true) asks for a restart of the capture
// (any combo box), changed(false) for a commit and a reset only.
class TriggerPanel : public QWidget
{
    Q_OBJECT

public:
    TriggerPanel(Settings* settings, LogPanel* log, AudioReader* reader, QWidget* parent);

    void commit();
    // Enables widgets and combo items for the input channel count and the
    // chosen modes, and moves selections that are no longer allowed.
    void reset();
    // Sets the hold-off to the period estimated over one stored sweep.
    void guess_holdoff(const SweepBuffer& sweep);

    Settings* settings;   // not owned
    LogPanel* log;        // not owned
    AudioReader* reader;  // not owned; read for pcm1, pcm2 and edge_tolerance
    QComboBox* cmb_axes;
    QComboBox* cmb_channel;
    QSpinBox* spn_shift_x;  // per mille of the time range
    QSpinBox* spn_shift_y;  // per mille of V-peak
    QPushButton* btn_holdoff_auto_1;
    QPushButton* btn_holdoff_auto_2;
    QDoubleSpinBox* spn_holdoff;  // ms
    Log10Slider* sld_holdoff;
    ResetButton* rst_holdoff;
    QComboBox* cmb_edge_type;
    QComboBox* cmb_edge_channel;
    QComboBox* cmb_edge_direction;
    QDoubleSpinBox* spn_edge_threshold;  // per cent of V-peak
    QScrollBar* scb_edge_threshold;
    ResetButton* rst_edge_threshold;

public slots:
    // A level dragged on the screen; the caller applies it, so nothing is emitted.
    void set_edge(qreal threshold);

signals:
    void changed(bool restart);

private slots:
    void value_changed_restart(int value);
    void value_changed(double value);
    void value_changed(int value);
    void btn_holdoff_auto_1_clicked();
    void btn_holdoff_auto_2_clicked();

private:
    void setup_ui();
    // The grid's groups: MODE, the TRIGGER hold-off, the edge trigger.
    void setup_mode(QGridLayout* grid);
    void setup_holdoff(QGridLayout* grid);
    void setup_edge(QGridLayout* grid);
    void setup_tool_tips();
    void connect_ui();
    // The one connection of a mirrored widget to the panel. Setting a widget
    // from its partner cuts it first, so that only the widget the user moved
    // reports; other listeners of the widget keep theirs.
    void connect_mirror(QWidget* widget);
    void disconnect_mirror(QWidget* widget);
    // Writes the selections reset() forced while the panel was being built.
    void commit_forced();
};

#endif
