/*
 * Maps a decade value onto an inner QSlider with positions from the minimum to 37, and maps
 * positions back, keeping the last value in val. Program changes go through setValue() and
 * setRange() with the inner slider's signals blocked, so only user moves reach
 * slider_valueChanged() and are re-emitted as decade values. paintEvent() draws the tick marks.
 */
#include "core/log10slider.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

namespace {

const int TOP_POSITION = 37;

}  // namespace

Log10Slider::Log10Slider(QWidget* parent) : QAbstractSlider(parent), slider(nullptr), val(0)
{
    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    slider = new QSlider(Qt::Horizontal, this);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    layout->addWidget(slider);
    connect(slider, &QSlider::valueChanged, this, &Log10Slider::slider_valueChanged);
}

Log10Slider::~Log10Slider() = default;

int Log10Slider::value() const
{
    return val;
}

void Log10Slider::setRange(int min, int max)
{
    Q_UNUSED(max);  // the top is always 10000
    // The range may move the position; that is no user action.
    const QSignalBlocker blocker(slider);
    slider->setRange(min, TOP_POSITION);
}

// Rounds down within a decade: 250 gives 250 / 100 + 18 = 20, and position 20 maps back to 200.
int Log10Slider::value_to_position(int value)
{
    if (value <= 9)
        return value;
    if (value < 100)
        return value / 10 + 9;
    if (value < 1000)
        return value / 100 + 18;
    if (value < 10000)
        return value / 1000 + 27;
    return TOP_POSITION;
}

// Position 15 gives 10 * 15 - 90 = 60; position 10 gives 10, the first step above 9.
int Log10Slider::position_to_value(int position)
{
    if (position <= 9)
        return position;
    if (position <= 18)
        return 10 * position - 90;
    if (position <= 27)
        return 100 * (position - 18);
    if (position < TOP_POSITION)
        return 1000 * (position - 27);
    return 10000;
}

// val changes only when the value differs; reset re-emits valueChanged even for an unchanged
// value.
void Log10Slider::setValue(int value, bool reset)
{
    if (value != val) {
        // Moving the slider from here is no user action: it must not report back.
        const QSignalBlocker blocker(slider);
        slider->setValue(value_to_position(value));
        val = value;
    }
    if (reset)
        emit valueChanged(value);
}

void Log10Slider::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Integer division: step starts at a quarter of the width and halves per row, giving 1, 2, 4
    // and 8 ticks that crowd toward the right edge.
    double step = w / 4;
    double x = 0;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < (1 << k); ++i) {
            x += step;
            painter.drawLine(int(x), 0, int(x), h / 2);
        }
        step /= 2;
    }
}

void Log10Slider::slider_valueChanged(int position)
{
    val = position_to_value(position);
    emit valueChanged(val);
}
