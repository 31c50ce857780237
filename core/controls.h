#ifndef KARVELITH_CORE_CONTROLS_H
#define KARVELITH_CORE_CONTROLS_H

#include <QString>

class QAbstractButton;
class QAbstractSlider;
class QAction;
class QHBoxLayout;
class QWidget;
class ResetButton;

// "<h2>title</h2><p style='font-weight:normal'>text</p>"
void set_tool_tip(QWidget* widget, const QString& title, const QString& text);
void set_tool_tip(QAction* action, const QString& title, const QString& text);

// Companion buttons are 20 by 20 pixels with 12 by 12 icons.
void set_buddy_size(QAbstractButton* button);

// A new parentless row holding the slider and then its reset button.
QHBoxLayout* reset_pair(QAbstractSlider* slider, ResetButton* button);

#endif
