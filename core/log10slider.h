#ifndef KARVELITH_CORE_LOG10SLIDER_H
#define KARVELITH_CORE_LOG10SLIDER_H

#include <QAbstractSlider>

class QSlider;

// A slider whose 38 positions step through decades: 0..9, 10..90, 100..900,
// 1000..9000 and 10000. value(), setValue() and setRange() hide the base
// class's; valueChanged(int) carries the decade value.
class Log10Slider : public QAbstractSlider
{
    Q_OBJECT

public:
    explicit Log10Slider(QWidget* parent);
    ~Log10Slider() override;

    int value() const;
    void setRange(int min, int max);

    // Position of a value and value of a position on the inner slider.
    static int value_to_position(int value);
    static int position_to_value(int position);

    QSlider* slider;
    int val;

public slots:
    void setValue(int value, bool reset = false);

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void slider_valueChanged(int position);
};

#endif
