#ifndef KARVELITH_SCOPE_GAUGEF_H
#define KARVELITH_SCOPE_GAUGEF_H

#include "scope/gauge.h"

class AudioReader;

// The frequency cursor of the spectrum view, with its read-out field at the
// top edge of the screen.
class GaugeF : public Gauge
{
    Q_OBJECT

public:
    GaugeF(DisplayPanel* display, Settings* settings, AudioReader* reader);

    // Places the cursor on its first showing, then sizes it to the plot and
    // moves the field.
    void reset();
    // Writes the frequency under the cursor.
    void set_val();

    AudioReader* reader;  // not owned; read for fft_len

    // Cleared when the cursor is first placed.
    static bool first_place;

protected:
    // The spectrum bin drawn in pixel column x.
    double bin_at(int x) const;
    double field_y() const override;

    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

#endif
