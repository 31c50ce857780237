#ifndef KARVELITH_SCOPE_GAUGEV_H
#define KARVELITH_SCOPE_GAUGEV_H

#include "scope/gaugepair.h"

// A pair of horizontal voltage cursors over the screen, with the read-out
// field along the bottom of the plot.
class GaugeV : public GaugePair<GaugeV>
{
    Q_OBJECT

public:
    GaugeV(DisplayPanel* display, Settings* settings, bool primary);

    // Writes the two voltages and their difference.
    void set_val();

    // Cleared when the pair is first placed; shared by both cursors.
    static bool first_place;

protected:
    double field_y() const override;
};

#endif
