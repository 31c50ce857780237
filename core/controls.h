#ifndef KARVELITH_CORE_CONTROLS_H
#define KARVELITH_CORE_CONTROLS_H

#include <QString>

#include <initializer_list>

class QAbstractButton;
class QAbstractSlider;
class QAction;
class QComboBox;
class QFont;
class QGridLayout;
class QHBoxLayout;
class QIcon;
class QLabel;
class QWidget;
class ResetButton;

// "<h2>title</h2><p style='font-weight:normal'>text</p>"
void set_tool_tip(QWidget* widget, const QString& title, const QString& text);
void set_tool_tip(QAction* action, const QString& title, const QString& text);

// One row of a panel's tool-tip table.
struct ToolTip {
    QWidget* widget;
    QString title;
    QString text;
};
void set_tool_tips(std::initializer_list<ToolTip> tips);

// Companion buttons are 20 by 20 pixels with 12 by 12 icons.
void set_buddy_size(QAbstractButton* button);

// A new parentless row holding the slider and then its reset button.
QHBoxLayout* reset_pair(QAbstractSlider* slider, ResetButton* button);

// The panels' grid look: a group opens with a bold (weight 75), centred title
// spanning all columns, and groups stand apart by a spacer 0 wide and up to
// 10000 high that gives up its height first when the dock is short.
QLabel* add_group_title(QGridLayout* grid, int row, int columns, const QString& text);
void add_group_spacer(QGridLayout* grid, int row, int columns);

// Return in a spin box reports a value change only when it changes the
// value: a box that tracks the keyboard has reported what was typed already,
// yet the toolkit reports it again at every Return. Covers every spin box
// the panel holds now.
void quiet_returns(QWidget* panel);

// The font at the weight of the panels' bold texts (75).
QFont bold_font(QFont font);
QLabel* bold_label(const QString& text, QWidget* parent);

// The icon a checkable button shows off and on.
QIcon on_off_icon(const QString& off, const QString& on);

// Combo items carry an int as their data. The index of the first item whose
// data is valid and equals value (a separator holds none); -1 when none does.
int find_data(const QComboBox* combo, int value);
// Selects that item; no item when none holds the value.
void select_data(QComboBox* combo, int value);
// The data of the selected item; 0 when none is selected.
int selected_data(const QComboBox* combo);
// A disabled item stays in the list, greyed and not selectable by the user.
void set_item_enabled_at(QComboBox* combo, int index, bool enabled);
void set_item_enabled(QComboBox* combo, int value, bool enabled);

#endif
