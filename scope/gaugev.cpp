#include "scope/gaugev.h"

#include "core/settings.h"
#include "scope/displaypanel.h"

#include <QLineEdit>

#include <cmath>

bool GaugeV::first_place = true;

GaugeV::GaugeV(DisplayPanel* display, Settings* settings, bool primary)
    : GaugePair(display, settings, primary, Qt::Vertical, QColor(255, 0, 0, 200))
{
    pair_up("border:0; margin:0; padding:0; background:#FF0000; color:black;");
    if (primary) {
        // The field lies beneath everything else on the screen, so the
        // cursors stay grabbable where they cross it.
        txt_val->lower();
        partner->raise();
    }
    raise();
}

double GaugeV::field_y() const
{
    return display->margin_y + display->plot_h - txt_val->height();
}

void GaugeV::set_val()
{
    GaugeV* p = holder();
    if (!p || !p->txt_val)
        return;
    // One plot's height; in SPLIT mode each cursor measures against the plot
    // it lies in. Neither the offset, the unsigned zero line nor the channel
    // count enters.
    const double h = display->plot_h / settings->display_v_splits();
    const double zoom = settings->voltage_zoom_y;
    const double v_pk = settings->voltage_v_pk;
    const double s = h / (2.0 * v_pk) * zoom;  // pixels per mV
    const double top = zoom != 0 ? v_pk / zoom : 0.0;
    auto volt = [&](const GaugeV* g) {
        double off = g->y() - display->margin_y;
        if (settings->display_v_splits() == 2 && off > h)
            off -= h;
        // A flat plot or a zero V-peak has no scale: the cursor reads the
        // bottom of the range instead of inf or NaN.
        const double v = std::isfinite(s) && s > 0 ? (h - off) / s : 0.0;
        return v - top;
    };
    double v1 = volt(p);
    double v2 = volt(p->partner);
    if (v1 > v2)
        std::swap(v1, v2);
    p->txt_val->setText(
        QString("v': %1 mV    v\": %2 mV    dv: %3 mV")
            .arg(QString::number(v1, 'f', 3), QString::number(v2, 'f', 3), QString::number(v2 - v1, 'f', 3)));
}
