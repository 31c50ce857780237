/*
 * Keeps the trigger-level bar in step with the edge threshold, mapping per cent to a pixel row of
 * the screen and back. reset() turns the stored threshold into a row, using the screen's scale
 * members, the voltage zoom, the split count and the reader's below_zero. mouseMoveEvent inverts
 * that mapping and hands the result to the screen.
 */
#include "scope/edgehandle.h"

#include "core/settings.h"
#include "scope/audioreader.h"
#include "scope/displaypanel.h"

#include <QMouseEvent>
#include <QPainter>

EdgeHandle::EdgeHandle(DisplayPanel* display, Settings* settings, AudioReader* reader)
    : QLabel(display),
      dragging(false),
      display(display),
      settings(settings),
      reader(reader)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(3);
}

// In the spectrum view the reference is shifted by below_zero times the plot height.
double EdgeHandle::y_ref() const
{
    double y = display->y0;
    if (settings->mode_axes == AXES_F_A)
        y -= reader->below_zero * display->plot_h;
    return y;
}

void EdgeHandle::reset()
{
    const double h = display->plot_h;
    const double z = settings->voltage_zoom_y;
    const int k = settings->display_v_splits();
    const double bz = reader->below_zero;

    setFixedWidth(qMax(0, DisplayPanel::px(display->margin_x)));
    int y =
        DisplayPanel::px(y_ref() - h * settings->trigger_edge_threshold / 100.0 * 0.5 * z / k - (0.5 - bz) * h * z / k);
    // With two splits, channel 2's plot is the lower half, so its level sits half a plot height
    // lower.
    if (k == 2 && settings->trigger_edge_channel == 2)
        y = DisplayPanel::px(y + 0.5 * h);
    move(0, y - height() / 2);
    update();
}

void EdgeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int p = mapToParent(event->pos()).y();
    const double h = display->plot_h;
    const double z = settings->voltage_zoom_y;
    const int k = settings->display_v_splits();

    double d = y_ref() - p - (0.5 - reader->below_zero) * h * z / k;
    if (k == 2 && settings->trigger_edge_channel == 2)
        d += 0.5 * h;
    // This inverts reset's mapping: with h 400, zoom 1 and one split, d 100 gives 50 per cent.
    const double t = d / h / z * 100.0 * 2.0 * k;
    // A flat plot or zero zoom gives inf or NaN, which must not pass.
    if (!(t >= -100.0 && t <= 100.0))
        return;
    dragging = true;
    move(0, p);
    display->edge_handle_changed(t);
    dragging = false;
}

void EdgeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(settings->trigger_edge_channel == 1 ? settings->samples_ch1 : settings->samples_ch2);
    painter.drawLine(0, 0, width(), 0);
}
