#include "scope/gaugev.h"

#include "core/settings.h"
#include "scope/displaypanel.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

bool GaugeV::first_place = true;

GaugeV::GaugeV(DisplayPanel* display, Settings* settings, bool primary)
    : QLabel(display), display(display), settings(settings), partner(nullptr), primary(primary),
      txt_val(nullptr)
{
    setFixedHeight(3);
    setCursor(Qt::SizeVerCursor);
    if (primary) {
        partner = new GaugeV(display, settings, false);
        partner->partner = this;
        txt_val = new QLineEdit(display);
        txt_val->setFont(display->font());
        txt_val->setStyleSheet("border:0; margin:0; padding:0; background:#FF0000; color:black;");
        txt_val->setReadOnly(true);
        txt_val->setCursor(Qt::IBeamCursor);
        txt_val->hide();
        // The field lies beneath everything else on the screen, so the
        // cursors stay grabbable where they cross it.
        txt_val->lower();
        partner->raise();
    }
    hide();
    raise();
}

void GaugeV::setVisible(bool visible)
{
    if (primary) {
        if (partner)
            partner->setVisible(visible);
        if (txt_val)
            txt_val->setVisible(visible);
    }
    QLabel::setVisible(visible);
}

void GaugeV::reset()
{
    const double h = display->plot_h;
    if (first_place) {
        if (isHidden())
            return;
        move(DisplayPanel::px(display->margin_x),
             DisplayPanel::px(h * (primary ? 0.25 : 0.75) + display->margin_y - 1));
        if (primary)
            partner->reset();
        first_place = false;
    }
    setFixedWidth(qMax(0, DisplayPanel::px(display->plot_w)));
    if (primary) {
        partner->reset();
        txt_val->setFixedWidth(qMax(0, DisplayPanel::px(display->plot_w)));
        txt_val->move(DisplayPanel::px(display->margin_x),
                      DisplayPanel::px(display->margin_y + h - txt_val->height()));
        set_val();
    }
}

void GaugeV::set_val()
{
    GaugeV* p = primary ? this : partner;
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
    p->txt_val->setText(QString("v': %1 mV    v\": %2 mV    dv: %3 mV")
                            .arg(QString::number(v1, 'f', 3), QString::number(v2, 'f', 3),
                                 QString::number(v2 - v1, 'f', 3)));
}

void GaugeV::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int y = mapToParent(event->pos()).y();
    if (y < display->margin_y || y > display->margin_y + display->plot_h)
        return;
    move(x(), y);
    set_val();
}

void GaugeV::mouseDoubleClickEvent(QMouseEvent*)
{
    const int y = this->y() + 1;
    if (y < display->margin_y || y > display->margin_y + display->plot_h)
        return;
    move(x(), y);
    set_val();
}

void GaugeV::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0));
    painter.setPen(QPen(QBrush(QColor(255, 0, 0, 200)), 3, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(0, 0, width(), 0);
}
