#include "core/resetbutton.h"

#include "core/controls.h"
#include "core/log10slider.h"
#include "core/resources.h"

#include <QAbstractSlider>
#include <QIcon>

ResetButton::ResetButton(QAbstractSlider* slider, int reset_value)
    : QPushButton(slider ? slider->parentWidget() : nullptr)
    , slider(slider)
    , reset_value(reset_value)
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
    } else if (slider->value() == reset_value) {
        // Step away and back, so the slider emits even though it stands there.
        slider->setValue(reset_value + 1);
        slider->setValue(reset_value);
    } else {
        slider->setValue(reset_value);
    }
}
