#ifndef KARVELITH_CORE_RESETBUTTON_H
#define KARVELITH_CORE_RESETBUTTON_H

#include <QPushButton>

class QAbstractSlider;

// Puts its buddy slider back to a fixed value, and always makes the slider
// emit, so the panel reacts even when the value was already there.
class ResetButton : public QPushButton
{
    Q_OBJECT

public:
    ResetButton(QAbstractSlider* slider, int reset_value);

    QAbstractSlider* slider;  // not owned
    int reset_value;

private slots:
    void this_clicked();
};

#endif
