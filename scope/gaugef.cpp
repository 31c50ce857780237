#include "scope/gaugef.h"

#include "core/settings.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"

#include <QLineEdit>

#include <cmath>

bool GaugeF::first_place = true;

GaugeF::GaugeF(DisplayPanel* display, Settings* settings, AudioReader* reader)
    : Gauge(display, settings, Qt::Horizontal, QColor(255, 100, 255, 200)), reader(reader)
{
    add_field("border:0; margin:0; padding:0; background:#FF64FF; color:black;");
    hide();
}

double GaugeF::field_y() const
{
    return 0;
}

void GaugeF::reset()
{
    if (first_place) {
        if (isHidden())
            return;
        place_first(0.5);
        first_place = false;
    }
    fit_to_plot();
    place_field();
    set_val();
}

void GaugeF::set_val()
{
    const qint64 n = reader->fft_len;
    if (n <= 0) {
        txt_val->setText("f: N/A");
        return;
    }
    // The same axis as the screen's F/div text: f_min to f_max over the plot
    // width at zoom 1, bin 0 at x0.
    const qint64 f_min = qint64(settings->in_rate) / n;
    const qint64 f_max = qint64(settings->in_rate) / 2;
    const double span = display->plot_w * settings->timebase_zoom_x;
    double f = double(f_min);
    if (std::isfinite(span) && span != 0)
        f = f_min + (x() - display->x0) / span * double(f_max - f_min);
    if (!(f >= f_min))
        f = double(f_min);
    if (f > f_max)
        f = double(f_max);
    txt_val->setText(QString("f: %1 Hz").arg(QString::number(f, 'g', 6)));
}

void GaugeF::mouseMoveEvent(QMouseEvent* event)
{
    if (drag(event))
        set_val();
}

void GaugeF::mouseDoubleClickEvent(QMouseEvent*)
{
    if (nudge())
        set_val();
}
