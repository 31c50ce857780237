/*
 * Small widget helpers shared by the panels: HTML tool tips, companion button sizing, grid titles
 * and spacers, bold text, on/off icons and lookups in int-valued combos. It also holds
 * QuietReturn, an event filter that resends Return to a spin box with keyboard tracking switched
 * off. All combo helpers go through find_data, so an item counts as holding a value only when its
 * default data role is valid.
 */
#include "core/controls.h"

#include "core/resetbutton.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QWidget>

namespace {

QString tool_tip(const QString& title, const QString& text)
{
    // Title and text are inserted without escaping, so any markup in either is rendered.
    return QStringLiteral("<h2>%1</h2><p style='font-weight:normal'>%2</p>").arg(title, text);
}

}  // namespace

void set_tool_tip(QWidget* widget, const QString& title, const QString& text)
{
    // A null widget is skipped, as is a null action in the overload below.
    if (widget)
        widget->setToolTip(tool_tip(title, text));
}

void set_tool_tip(QAction* action, const QString& title, const QString& text)
{
    if (action)
        action->setToolTip(tool_tip(title, text));
}

void set_tool_tips(std::initializer_list<ToolTip> tips)
{
    for (const ToolTip& tip : tips)
        set_tool_tip(tip.widget, tip.title, tip.text);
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
    // The label is parented to the grid's widget when the grid already has one.
    QLabel* label = bold_label(text, grid->parentWidget());
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, row, 0, 1, columns);
    return label;
}

void add_group_spacer(QGridLayout* grid, int row, int columns)
{
    // Minimum horizontally keeps the spacer from widening columns, and Maximum vertically lets it
    // shrink from 10000 down to 0.
    grid->addItem(new QSpacerItem(0, 10000, QSizePolicy::Minimum, QSizePolicy::Maximum), row, 0, 1, columns);
}

namespace {

class QuietReturn : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // inside lets the key press resent below pass through this same filter on to the box.
        if (inside || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* box = qobject_cast<QAbstractSpinBox*>(watched);
        // Boxes that already have tracking off, and all keys other than Return and Enter, keep the
        // toolkit's normal handling.
        if (!box || !box->keyboardTracking() || (key != Qt::Key_Return && key != Qt::Key_Enter))
            return false;
        // Without tracking, Return reports only a value that differs; the
        // rest of its handling (fix-up, editingFinished) stays the toolkit's.
        box->setKeyboardTracking(false);
        inside = true;
        // sendEvent is synchronous, so tracking is back on before the filter returns; returning
        // true then drops the original event.
        QCoreApplication::sendEvent(box, event);
        inside = false;
        box->setKeyboardTracking(true);
        return true;
    }

private:
    bool inside = false;
};

}  // namespace

void quiet_returns(QWidget* panel)
{
    // One filter, a child of the panel, serves all of its spin boxes and is deleted with the
    // panel.
    auto* filter = new QuietReturn(panel);
    for (QAbstractSpinBox* box : panel->findChildren<QAbstractSpinBox*>())
        box->installEventFilter(filter);
}

QFont bold_font(QFont font)
{
    // 75 is the toolkit's bold weight.
    font.setWeight(75);
    return font;
}

QLabel* bold_label(const QString& text, QWidget* parent)
{
    QLabel* label = new QLabel(text, parent);
    label->setFont(bold_font(label->font()));
    return label;
}

QIcon on_off_icon(const QString& off, const QString& on)
{
    QIcon icon;
    icon.addFile(off, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
    return icon;
}

int find_data(const QComboBox* combo, int value)
{
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i);
        // Invalid data, such as a separator's, never matches; when several items hold the same
        // value, the first one wins.
        if (data.isValid() && data.toInt() == value)
            return i;
    }
    return -1;
}

void select_data(QComboBox* combo, int value)
{
    combo->setCurrentIndex(find_data(combo, value));
}

int selected_data(const QComboBox* combo)
{
    const QVariant data = combo->currentData();
    return data.isValid() ? data.toInt() : 0;
}

void set_item_enabled_at(QComboBox* combo, int index, bool enabled)
{
    QStandardItemModel* model = qobject_cast<QStandardItemModel*>(combo->model());
    // This only works with a QStandardItemModel, the combo's default model; an index of -1 or past
    // the end finds no item and changes nothing.
    if (model && model->item(index))
        model->item(index)->setEnabled(enabled);
}

void set_item_enabled(QComboBox* combo, int value, bool enabled)
{
    set_item_enabled_at(combo, find_data(combo, value), enabled);
}
