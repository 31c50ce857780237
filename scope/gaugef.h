#ifndef KARVELITH_SCOPE_GAUGEF_H
#define KARVELITH_SCOPE_GAUGEF_H

#include <QLabel>

class AudioReader;
class DisplayPanel;
class QLineEdit;
class Settings;

// The frequency cursor of the spectrum view, with its read-out field at the
// top edge of the screen.
class GaugeF : public QLabel
{
    Q_OBJECT

public:
    GaugeF(DisplayPanel* display, Settings* settings, AudioReader* reader);

    // Places the cursor on its first showing, then sizes it to the plot and
    // moves the field.
    void reset();
    // Writes the frequency under the cursor.
    void set_val();

    void setVisible(bool visible) override;

    DisplayPanel* display;  // parent
    Settings* settings;     // not owned
    AudioReader* reader;    // not owned; read for fft_len
    QLineEdit* txt_val;

    // Cleared when the cursor is first placed.
    static bool first_place;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

#endif
