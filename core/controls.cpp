#include "core/controls.h"

#include "core/resetbutton.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QHBoxLayout>
#include <QWidget>

namespace {

QString tool_tip(const QString& title, const QString& text)
{
    return QStringLiteral("<h2>%1</h2><p style='font-weight:normal'>%2</p>").arg(title, text);
}

} // namespace

void set_tool_tip(QWidget* widget, const QString& title, const QString& text)
{
    if (widget)
        widget->setToolTip(tool_tip(title, text));
}

void set_tool_tip(QAction* action, const QString& title, const QString& text)
{
    if (action)
        action->setToolTip(tool_tip(title, text));
}

void set_buddy_size(QAbstractButton* button)
{
    if (!button)
        return;
    button->setFixedSize(20, 20);
    button->setIconSize(QSize(12, 12));
}

QHBoxLayout* reset_pair(QAbstractSlider* slider, ResetButton* button)
{
    QHBoxLayout* layout = new QHBoxLayout;
    layout->addWidget(slider);
    layout->addWidget(button);
    return layout;
}
