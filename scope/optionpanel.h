#ifndef KARVELITH_SCOPE_OPTIONPANEL_H
#define KARVELITH_SCOPE_OPTIONPANEL_H

#include <QWidget>

class LogPanel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class Settings;

// The display options: graticule divisions, lines or points, background,
// message colours and the three pens. A chosen colour lives in its button's
// style sheet until commit(); any change emits changed(), and the main window
// then commits and resets.
class OptionPanel : public QWidget
{
    Q_OBJECT

public:
    OptionPanel(Settings* settings, LogPanel* log, QWidget* parent);
    ~OptionPanel() override;

    // Copies every option into the settings, whichever one changed.
    void commit();
    // Shows each message colour on the background the background button shows.
    void update_text_colors();

    Settings* settings;  // not owned
    LogPanel* log;       // not owned; kept, not used
    QSpinBox* spn_display_t_divs;
    QSpinBox* spn_display_v_divs;
    QRadioButton* rdb_samples_points;
    QRadioButton* rdb_samples_lines;
    QPushButton* btn_display_color_back;
    QPushButton* btn_display_color_info;
    QPushButton* btn_display_color_notice;
    QPushButton* btn_display_color_warning;
    QPushButton* btn_display_color_critical;
    QPushButton* btn_display_pen_grid_color;
    QSpinBox* spn_display_pen_grid_width;
    QPushButton* btn_display_pen_ch1_color;
    QSpinBox* spn_display_pen_ch1_width;
    QPushButton* btn_display_pen_ch2_color;
    QSpinBox* spn_display_pen_ch2_width;

signals:
    void changed();

private slots:
    void value_changed(int value);
    void value_changed(bool checked);
    void btn_display_color_back_clicked();
    void btn_display_color_info_clicked();
    void btn_display_color_notice_clicked();
    void btn_display_color_warning_clicked();
    void btn_display_color_critical_clicked();
    void btn_display_pen_grid_color_clicked();
    void btn_display_pen_ch1_color_clicked();
    void btn_display_pen_ch2_color_clicked();

private:
    void setup_ui();
    void connect_ui();
    void setup_tool_tips();
    // Asks for a colour; invalid when the dialog was cancelled.
    QColor ask_color(const QColor& initial, const QString& title, bool alpha);
    void pick_text_color(QPushButton* button, const QColor& initial, const QString& title);
    void pick_pen_color(QPushButton* button, const QColor& initial, const QString& title);
    QColor back_color() const;
};

#endif
