#include "core/resetbutton.h"

#include "core/controls.h"
#include "core/log10slider.h"
#include "core/resources.h"

#include <QAbstractSlider>
#include <QIcon>

ResetButton::ResetButton(QAbstractSlider* slider, int reset_value)
    : QPushButton(slider ? slider->parentWidget() : nullptr),
      slider(slider),
      reset_value(reset_value)
{
    init_resources();
    setIcon(QIcon(QStringLiteral(":/res/reset.png")));
    set_buddy_size(this);
    connect(this, &QPushButton::clicked, this, &ResetButton::this_clicked);
}

void ResetButton::this_clicked()
{
    if (!slider)
        return;
    if (Log10Slider* log10 = qobject_cast<Log10Slider*>(slider)) {
        log10->setValue(reset_value, true);
        return;
    }
    // A reset value past the slider's end lands on that end: the frequency's
    // 0 means its lowest 1 Hz, and a slider already standing there must
    // still emit.
    const int target = qBound(slider->minimum(), reset_value, slider->maximum());
    if (slider->value() == target) {
        // Step away and back, so the slider emits even though it stands there.
        slider->setValue(target + 1);
        slider->setValue(target);
    } else {
        slider->setValue(target);
    }
}
