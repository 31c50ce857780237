#ifndef KARVELITH_SCOPE_GAUGEPAIR_H
#define KARVELITH_SCOPE_GAUGEPAIR_H

#include "scope/gauge.h"

// Two cursors that measure together, G being the cursor class itself. The
// primary, which the screen creates, creates its partner and holds the one
// field both write into; it also shows, hides and resets the partner along
// with itself. G provides first_place, shared by both cursors, and set_val().
template <class G>
class GaugePair : public Gauge
{
public:
    // Places the pair on its first showing, then sizes it to the plot and
    // moves the field.
    void reset();

    void setVisible(bool visible) override;

    G* partner;  // the other cursor of the pair
    bool primary;

protected:
    GaugePair(DisplayPanel* display, Settings* settings, bool primary, Qt::Orientation moves, const QColor& colour);

    // Called first in G's constructor, where this is a G: the primary
    // creates its partner and the field; every cursor ends hidden.
    void pair_up(const QString& field_style);

    // The cursor holding the field.
    G* holder() { return primary ? static_cast<G*>(this) : partner; }

    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

template <class G>
GaugePair<G>::GaugePair(DisplayPanel* display, Settings* settings, bool primary, Qt::Orientation moves,
                        const QColor& colour)
    : Gauge(display, settings, moves, colour),
      partner(nullptr),
      primary(primary)
{
}

template <class G>
void GaugePair<G>::pair_up(const QString& field_style)
{
    if (primary) {
        partner = new G(display, settings, false);
        partner->partner = static_cast<G*>(this);
        add_field(field_style);
    }
    hide();
}

template <class G>
void GaugePair<G>::setVisible(bool visible)
{
    if (primary && partner)
        partner->setVisible(visible);
    Gauge::setVisible(visible);
}

template <class G>
void GaugePair<G>::reset()
{
    if (G::first_place) {
        if (isHidden())
            return;
        place_first(primary ? 0.25 : 0.75);
        // The partner is placed while the flag still says so.
        if (primary)
            partner->reset();
        G::first_place = false;
    }
    fit_to_plot();
    if (primary) {
        partner->reset();
        place_field();
        static_cast<G*>(this)->set_val();
    }
}

template <class G>
void GaugePair<G>::mouseMoveEvent(QMouseEvent* event)
{
    if (drag(event))
        static_cast<G*>(this)->set_val();
}

template <class G>
void GaugePair<G>::mouseDoubleClickEvent(QMouseEvent*)
{
    if (nudge())
        static_cast<G*>(this)->set_val();
}

#endif
