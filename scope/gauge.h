#ifndef KARVELITH_SCOPE_GAUGE_H
#define KARVELITH_SCOPE_GAUGE_H

#include <QColor>
#include <QLabel>

class DisplayPanel;
class QLineEdit;
class Settings;

// What every measuring cursor shares: a 3-pixel dotted line across the plot
// that the user drags along one axis, within the plot, and the read-out
// field it writes into. The field and the cursor are both children of the
// screen, whose scale members place them.
class Gauge : public QLabel
{
    Q_OBJECT

public:
    // Shows or hides the field, then the cursor.
    void setVisible(bool visible) override;

    DisplayPanel* display;  // parent
    Settings* settings;     // not owned
    QLineEdit* txt_val;     // null where another cursor holds the field

protected:
    // moves: the axis the cursor is dragged along, Qt::Horizontal for a
    // vertical line.
    Gauge(DisplayPanel* display, Settings* settings, Qt::Orientation moves, const QColor& colour);

    // Creates the read-out field, hidden, with its style sheet.
    void add_field(const QString& style);
    // The first placement: at the fraction of the plot along the axis, at
    // the plot's edge across it.
    void place_first(double fraction);
    // Stretches the cursor across the plot.
    void fit_to_plot();
    // Gives the field the plot's width and moves it to field_y().
    void place_field();
    virtual double field_y() const = 0;

    // Move the cursor along its axis and tell whether it moved: a drag with
    // the left button held, a nudge by one pixel. Neither leaves the plot.
    bool drag(QMouseEvent* event);
    bool nudge();

    void paintEvent(QPaintEvent* event) override;

private:
    bool move_along(int pos);

    Qt::Orientation moves;
    QColor colour;
};

#endif
