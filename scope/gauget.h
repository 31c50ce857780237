#ifndef KARVELITH_SCOPE_GAUGET_H
#define KARVELITH_SCOPE_GAUGET_H

#include "scope/gaugepair.h"

// A pair of vertical time cursors over the screen, with the read-out field
// along the top of the plot.
class GaugeT : public GaugePair<GaugeT>
{
    Q_OBJECT

public:
    GaugeT(DisplayPanel* display, Settings* settings, bool primary);

    // Writes the two times, their difference and its frequency.
    void set_val();

    // Cleared when the pair is first placed; shared by both cursors.
    static bool first_place;

protected:
    double field_y() const override;
};

#endif
