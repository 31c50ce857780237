#ifndef KARVELITH_SCOPE_EDGEHANDLE_H
#define KARVELITH_SCOPE_EDGEHANDLE_H

#include <QLabel>

class AudioReader;
class DisplayPanel;
class Settings;

// The trigger-level handle: a 3-pixel bar across the screen's left margin at
// the height of the edge level. Dragging it with the left button hands a new
// threshold (per cent) to the screen.
class EdgeHandle : public QLabel
{
    Q_OBJECT

public:
    EdgeHandle(DisplayPanel* display, Settings* settings, AudioReader* reader);

    // Sizes the handle to the margin and places it at the stored threshold.
    void reset();

    bool dragging;          // set only while a dragged level is handed on
    DisplayPanel* display;  // parent
    Settings* settings;     // not owned
    AudioReader* reader;    // not owned

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // y of PCM 0 on the time traces' scale, also in the spectrum view.
    double y_ref() const;
};

#endif
