#include "core/controls.h"

#include "core/resetbutton.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QAbstractSlider>
#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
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

QLabel* add_group_title(QGridLayout* grid, int row, int columns, const QString& text)
{
    QLabel* label = new QLabel(text, grid->parentWidget());
    QFont font = label->font();
    font.setWeight(75);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, row, 0, 1, columns);
    return label;
}

void add_group_spacer(QGridLayout* grid, int row, int columns)
{
    grid->addItem(new QSpacerItem(0, 10000, QSizePolicy::Minimum, QSizePolicy::Maximum), row, 0, 1, columns);
}

namespace {

class QuietReturn : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (inside || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* box = qobject_cast<QAbstractSpinBox*>(watched);
        if (!box || !box->keyboardTracking() || (key != Qt::Key_Return && key != Qt::Key_Enter))
            return false;
        // Without tracking, Return reports only a value that differs; the
        // rest of its handling (fix-up, editingFinished) stays the toolkit's.
        box->setKeyboardTracking(false);
        inside = true;
        QCoreApplication::sendEvent(box, event);
        inside = false;
        box->setKeyboardTracking(true);
        return true;
    }

private:
    bool inside = false;
};

} // namespace

void quiet_returns(QWidget* panel)
{
    auto* filter = new QuietReturn(panel);
    for (QAbstractSpinBox* box : panel->findChildren<QAbstractSpinBox*>())
        box->installEventFilter(filter);
}
