#ifndef KARVELITH_SCOPE_GAUGET_H
#define KARVELITH_SCOPE_GAUGET_H

#include <QLabel>

class DisplayPanel;
class QLineEdit;
class Settings;

// A pair of vertical time cursors over the screen. The primary, which the
// screen creates, owns its partner and the read-out field along the top of
// the plot.
class GaugeT : public QLabel
{
    Q_OBJECT

public:
    GaugeT(DisplayPanel* display, Settings* settings, bool primary);

    // Places the pair on its first showing, then sizes it to the plot and
    // moves the field.
    void reset();
    // Writes the two times, their difference and its frequency.
    void set_val();

    void setVisible(bool visible) override;

    DisplayPanel* display;  // parent
    Settings* settings;     // not owned
    GaugeT* partner;        // the other cursor of the pair
    bool primary;
    QLineEdit* txt_val;     // primary only

    // Cleared when the pair is first placed; shared by both cursors.
    static bool first_place;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

#endif
