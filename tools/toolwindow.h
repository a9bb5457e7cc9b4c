// Small helpers the tool windows share for building their layouts in code
// and for coming to the front.
#pragma once

#include <QString>
#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace stelk {

// A push button with its caption and object name.
QPushButton* makebutton(QWidget* parent, const QString& text, const char* name);
// A row of buttons: those of left at the left, those of right at the right.
// Tab reaches them after the options above.
QHBoxLayout* buttonrow(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right);
// Shows the window, not modal, in front of the others, with the focus on
// its first option; Enter presses its computeButton, Esc closes it.
void showtool(QWidget* w);

}  // namespace stelk
