#include "scope/gauget.h"

#include "core/settings.h"
#include "scope/displaypanel.h"

#include <QLineEdit>

#include <cmath>

bool GaugeT::first_place = true;

GaugeT::GaugeT(DisplayPanel* display, Settings* settings, bool primary)
    : GaugePair(display, settings, primary, Qt::Horizontal, QColor(255, 255, 0, 200))
{
    pair_up("border:0; margin:0; padding:0; background:#FFFF00; color:black;");
}

double GaugeT::field_y() const
{
    return display->margin_y;
}

void GaugeT::set_val()
{
    GaugeT* p = holder();
    if (!p || !p->txt_val)
        return;
    // Pixels per millisecond of the zoomed view; the horizontal offset does
    // not enter.
    const double s = display->plot_w / settings->timebase_dt * settings->timebase_zoom_x;
    double t1 = 0;
    double t2 = 0;
    double d = 0;
    double f = 0;
    // A flat plot or an empty time range has no time scale: everything
    // reads 0 rather than inf or NaN.
    if (std::isfinite(s) && s > 0) {
        t1 = (p->x() - display->margin_x) / s;
        t2 = (p->partner->x() - display->margin_x) / s;
        if (t1 > t2)
            std::swap(t1, t2);
        d = t2 - t1;
        f = 1000.0 / d;
    }
    p->txt_val->setText(QString("t': %1 ms    t\": %2 ms    dt: %3 ms (%4 Hz)")
                            .arg(QString::number(t1, 'f', 3), QString::number(t2, 'f', 3), QString::number(d, 'f', 3),
                                 QString::number(f, 'f', 3)));
}
