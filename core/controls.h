#ifndef KARVELITH_CORE_CONTROLS_H
#define KARVELITH_CORE_CONTROLS_H

#include <QString>

class QAbstractButton;
class QAbstractSlider;
class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QWidget;
class ResetButton;

// "<h2>title</h2><p style='font-weight:normal'>text</p>"
void set_tool_tip(QWidget* widget, const QString& title, const QString& text);
void set_tool_tip(QAction* action, const QString& title, const QString& text);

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

#endif
