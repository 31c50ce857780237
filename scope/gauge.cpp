/*
 * Implements the mechanics the measuring cursors share: a 3-pixel line sized across the plot,
 * placed with its read-out field from the screen's margin and plot members, and moved only within
 * the plot on a drag or a nudge. Subclasses choose where the field sits through field_y and
 * rewrite their value when drag() or nudge() report a move.
 */
#include "scope/gauge.h"

#include "scope/displaypanel.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

Gauge::Gauge(DisplayPanel* display, Settings* settings, Qt::Orientation moves, const QColor& colour)
    : QLabel(display),
      display(display),
      settings(settings),
      txt_val(nullptr),
      moves(moves),
      colour(colour)
{
    if (moves == Qt::Horizontal) {
        setFixedWidth(3);
        setCursor(Qt::SizeHorCursor);
    } else {
        setFixedHeight(3);
        setCursor(Qt::SizeVerCursor);
    }
}

void Gauge::add_field(const QString& style)
{
    // The field is a child of the screen, not of the cursor, so place_field can put it anywhere
    // there; setVisible keeps it in step with the cursor.
    txt_val = new QLineEdit(display);
    txt_val->setFont(display->font());
    txt_val->setStyleSheet(style);
    txt_val->setReadOnly(true);
    txt_val->setCursor(Qt::IBeamCursor);
    txt_val->hide();
}

void Gauge::setVisible(bool visible)
{
    if (txt_val)
        txt_val->setVisible(visible);
    QLabel::setVisible(visible);
}

void Gauge::place_first(double fraction)
{
    // With plot_w 600, margin_x 40 and fraction 0.25, a vertical line lands at x 189.
    if (moves == Qt::Horizontal)
        move(DisplayPanel::px(display->plot_w * fraction + display->margin_x - 1), DisplayPanel::px(display->margin_y));
    else
        move(DisplayPanel::px(display->margin_x), DisplayPanel::px(display->plot_h * fraction + display->margin_y - 1));
}

void Gauge::fit_to_plot()
{
    if (moves == Qt::Horizontal)
        setFixedHeight(qMax(0, DisplayPanel::px(display->plot_h)));
    else
        setFixedWidth(qMax(0, DisplayPanel::px(display->plot_w)));
}

void Gauge::place_field()
{
    txt_val->setFixedWidth(qMax(0, DisplayPanel::px(display->plot_w)));
    txt_val->move(DisplayPanel::px(display->margin_x), DisplayPanel::px(field_y()));
}

bool Gauge::move_along(int pos)
{
    // Both ends of the plot are allowed.
    if (moves == Qt::Horizontal) {
        // With margin 40 and width 600, positions 40 to 640 inclusive are accepted; outside them
        // the cursor stays put and false is returned.
        if (pos < display->margin_x || pos > display->margin_x + display->plot_w)
            return false;
        move(pos, y());
    } else {
        if (pos < display->margin_y || pos > display->margin_y + display->plot_h)
            return false;
        move(x(), pos);
    }
    return true;
}

bool Gauge::drag(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    const QPoint at = mapToParent(event->pos());
    return move_along(moves == Qt::Horizontal ? at.x() : at.y());
}

bool Gauge::nudge()
{
    // At the far end of the plot the nudge is refused.
    return move_along(moves == Qt::Horizontal ? x() + 1 : y() + 1);
}

void Gauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0));
    painter.setPen(QPen(QBrush(colour), 3, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    if (moves == Qt::Horizontal)
        painter.drawLine(0, 0, 0, height());
    else
        painter.drawLine(0, 0, width(), 0);
}
