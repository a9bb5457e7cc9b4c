// How the program's windows take the keyboard: a window opens with the
// focus on its first option control, Tab runs through the options before
// the row of buttons at its bottom (Close, Copy, OK, Cancel, ...), and a
// window that works as a dialog answers Enter with its default button and
// Esc by closing.
#pragma once

#include <vector>

class QAbstractButton;
class QWidget;

namespace stelk {

// Marks the buttons of a window's button row, in their order.
void setbuttonrow(const std::vector<QWidget*>& buttons);
// Whether w is a button of a button row.
bool inbuttonrow(const QWidget* w);

// Whether w is an option control or an input: a check box, radio button,
// list of choices, number or text box, slider, or a list or table the user
// picks in or types into. Result tables, reports and graphs are none.
bool isoption(const QWidget* w);

// Puts the window's button row at the end of its Tab order: the buttons
// are made with a frame's window, before the controls above them.
void buttonrowlast(QWidget* window);
// The same, and the focus on the window's first option control on view, or
// else on its first other control outside the button row (a frame that
// only holds controls is none), or else on the first button of the row.
// A text or number box that takes the focus has its content selected, so
// that typing replaces it. Tab enters each group of radio buttons at its
// checked button.
void focusfirstoption(QWidget* window);
// Shows the window in front with the keyboard: a window asked for again
// while it is open (behind others) comes forward as it did when it opened,
// so that the keys the user presses next reach it.
void showinfront(QWidget* window);
// A window that takes the focus as focusfirstoption puts it at each of its
// showings.
void focusatshowing(QWidget* window);

// A window that works as a dialog: at each showing the focus goes as
// focusfirstoption puts it; Enter presses the push button that has the
// focus, else the window's default push button; Esc presses cancel when it
// is given, else closes the window. A key that the control with the focus
// takes for itself (Enter in a text of several lines, Esc in an open list)
// stays its own.
void makedialoglike(QWidget* window, QAbstractButton* cancel = nullptr);

}  // namespace stelk
