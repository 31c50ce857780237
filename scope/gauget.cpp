#include "scope/gauget.h"

#include "core/settings.h"
#include "scope/displaypanel.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

bool GaugeT::first_place = true;

GaugeT::GaugeT(DisplayPanel* display, Settings* settings, bool primary)
    : QLabel(display), display(display), settings(settings), partner(nullptr), primary(primary),
      txt_val(nullptr)
{
    setFixedWidth(3);
    setCursor(Qt::SizeHorCursor);
    if (primary) {
        partner = new GaugeT(display, settings, false);
        partner->partner = this;
        txt_val = new QLineEdit(display);
        txt_val->setFont(display->font());
        txt_val->setStyleSheet("border:0; margin:0; padding:0; background:#FFFF00; color:black;");
        txt_val->setReadOnly(true);
        txt_val->setCursor(Qt::IBeamCursor);
        txt_val->hide();
    }
    hide();
}

void GaugeT::setVisible(bool visible)
{
    if (primary) {
        if (partner)
            partner->setVisible(visible);
        if (txt_val)
            txt_val->setVisible(visible);
    }
    QLabel::setVisible(visible);
}

void GaugeT::reset()
{
    const double w = display->plot_w;
    if (first_place) {
        if (isHidden())
            return;
        move(DisplayPanel::px(w * (primary ? 0.25 : 0.75) + display->margin_x - 1),
             DisplayPanel::px(display->margin_y));
        if (primary)
            partner->reset();
        first_place = false;
    }
    setFixedHeight(qMax(0, DisplayPanel::px(display->plot_h)));
    if (primary) {
        partner->reset();
        txt_val->setFixedWidth(qMax(0, DisplayPanel::px(w)));
        txt_val->move(DisplayPanel::px(display->margin_x), DisplayPanel::px(display->margin_y));
        set_val();
    }
}

void GaugeT::set_val()
{
    GaugeT* p = primary ? this : partner;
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
                            .arg(QString::number(t1, 'f', 3), QString::number(t2, 'f', 3),
                                 QString::number(d, 'f', 3), QString::number(f, 'f', 3)));
}

void GaugeT::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int x = mapToParent(event->pos()).x();
    if (x < display->margin_x || x > display->margin_x + display->plot_w)
        return;
    move(x, y());
    set_val();
}

void GaugeT::mouseDoubleClickEvent(QMouseEvent*)
{
    const int x = this->x() + 1;
    if (x < display->margin_x || x > display->margin_x + display->plot_w)
        return;
    move(x, y());
    set_val();
}

void GaugeT::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0));
    painter.setPen(QPen(QBrush(QColor(255, 255, 0, 200)), 3, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(0, 0, 0, height());
}
