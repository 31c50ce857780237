#include "scope/gaugef.h"

#include "core/settings.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

bool GaugeF::first_place = true;

GaugeF::GaugeF(DisplayPanel* display, Settings* settings, AudioReader* reader)
    : QLabel(display), display(display), settings(settings), reader(reader), txt_val(nullptr)
{
    setFixedWidth(3);
    setCursor(Qt::SizeHorCursor);
    txt_val = new QLineEdit(display);
    txt_val->setFont(display->font());
    txt_val->setStyleSheet("border:0; margin:0; padding:0; background:#FF64FF; color:black;");
    txt_val->setReadOnly(true);
    txt_val->setCursor(Qt::IBeamCursor);
    txt_val->hide();
    hide();
}

void GaugeF::setVisible(bool visible)
{
    if (txt_val)
        txt_val->setVisible(visible);
    QLabel::setVisible(visible);
}

void GaugeF::reset()
{
    if (first_place) {
        if (isHidden())
            return;
        move(DisplayPanel::px(display->plot_w * 0.5 + display->margin_x - 1),
             DisplayPanel::px(display->margin_y));
        first_place = false;
    }
    setFixedHeight(qMax(0, DisplayPanel::px(display->plot_h)));
    txt_val->setFixedWidth(qMax(0, DisplayPanel::px(display->plot_w)));
    txt_val->move(DisplayPanel::px(display->margin_x), 0);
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
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int x = mapToParent(event->pos()).x();
    if (x < display->margin_x || x > display->margin_x + display->plot_w)
        return;
    move(x, y());
    set_val();
}

void GaugeF::mouseDoubleClickEvent(QMouseEvent*)
{
    const int x = this->x() + 1;
    if (x < display->margin_x || x > display->margin_x + display->plot_w)
        return;
    move(x, y());
    set_val();
}

void GaugeF::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0));
    painter.setPen(QPen(QBrush(QColor(255, 100, 255, 200)), 3, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(0, 0, 0, height());
}
