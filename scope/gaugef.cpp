#include "scope/gaugef.h"

#include "core/settings.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

bool GaugeF::first_place = true;

GaugeF::GaugeF(DisplayPanel* display, Settings* settings, AudioReader* reader)
    : Gauge(display, settings, Qt::Horizontal, QColor(255, 100, 255, 200)),
      reader(reader)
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
    txt_val->setText(QString("f: %1 Hz").arg(QString::number(bin_at(x()) * reader->stored_rate() / n, 'g', 6)));
}

double GaugeF::bin_at(int x) const
{
    // The bin drawn in this pixel column, the highest of them where several
    // share it (the peak the eye sees there), else the nearest one; within
    // the computed half. The spectrum's scale holds also outside its view:
    // half the bins span the plot width at zoom 1.
    const double step = display->plot_w / double(reader->fft_len) * 2 * settings->timebase_zoom_x;
    const qint64 half = reader->fft_len / 2;
    if (!std::isfinite(step) || step <= 0)
        return 0;
    const double at = (x - display->x0) / step;
    const double first = std::ceil(at - 1e-9);
    if (!(first >= 0 && first <= double(half)) || DisplayPanel::px(display->x0 + first * step) != x)
        return std::max(0.0, std::min(double(half), std::round(at)));
    const QVector<double>& amp = reader->spectrum();
    qint64 best = qint64(first);
    for (qint64 b = best + 1; b <= half && b < amp.size() && DisplayPanel::px(display->x0 + b * step) == x; ++b) {
        if (amp[int(b)] > amp[int(best)])
            best = b;
    }
    return double(best);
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
