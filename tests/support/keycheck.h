// How a window takes the keyboard as it opens: the focus on one of its
// option controls (where it has any), Tab through every option before the
// row of buttons at its bottom, and Esc closing a window that works as a
// dialog while an analysis window stays (there Esc only stops a running
// computation). Keys are pressed as a user presses them, on the control
// that has the focus.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/windowkeys.h"

namespace stelk::test {

// The buttons of the row at a window's bottom, known by their captions as a
// user knows them (or marked as such by the window).
inline bool buttonrowbutton(const QWidget* w) {
    static const QSet<QString> captions = {"Close", "Copy", "Print", "Help", "Stop", "Cancel"};
    const auto* b = qobject_cast<const QPushButton*>(w);
    return b && (captions.contains(b->text()) || inbuttonrow(b));
}

// A control Tab can stop at, on view.
inline bool tabstop(const QWidget* w, const QWidget* window) {
    return w && w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

inline std::string controlof(const QWidget* w) {
    if (!w) return "nothing";
    std::string s = w->metaObject()->className();
    if (!w->objectName().isEmpty()) s += " " + w->objectName().toStdString();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        s += " \"" + b->text().toStdString() + "\"";
    return s;
}

// The option controls on view, outside the button row.
inline std::vector<QWidget*> optionsonview(QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (tabstop(w, window) && !buttonrowbutton(w) && isoption(w)) out.push_back(w);
    return out;
}

// The controls the focus visits when Tab is pressed from the focus the
// window has, once round (the focus first).
inline std::vector<QWidget*> tabround(QWidget* window) {
    std::vector<QWidget*> stops;
    QWidget* at = window->focusWidget();
    if (!at) return stops;
    stops.push_back(at);
    for (int k = 0; k < 400; ++k) {
        QTest::keyClick(at, Qt::Key_Tab);
        QWidget* next = window->focusWidget();
        // A control that keeps Tab for itself (a text editor) ends the round.
        if (!next || next == at || next == stops.front()) break;
        stops.push_back(next);
        at = next;
    }
    return stops;
}

// What is wrong with how the window takes the keyboard at its opening; the
// focus it had is left where Tab took it.
inline std::vector<std::string> keyfaults(QWidget* window) {
    std::vector<std::string> faults;
    const std::vector<QWidget*> options = optionsonview(window);
    QWidget* focus = window->focusWidget();
    if (!options.empty() && !(tabstop(focus, window) && !buttonrowbutton(focus) && isoption(focus)))
        faults.push_back("the focus at opening is on " + controlof(focus) + ", not on an option such as " +
                         controlof(options.front()));
    const std::vector<QWidget*> round = tabround(window);
    const QWidget* firstbutton = nullptr;
    for (const QWidget* w : round) {
        if (buttonrowbutton(w)) {
            if (!firstbutton) firstbutton = w;
        } else if (firstbutton && isoption(w)) {
            faults.push_back("Tab reaches " + controlof(firstbutton) + " of the button row before the option " +
                             controlof(w));
            break;
        }
    }
    return faults;
}

// Presses Esc on the control that has the focus (the window where none
// has it), and lets the events run; true when the window went.
inline bool escapecloses(QWidget* window) {
    QWidget* at = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(at, Qt::Key_Escape);
    QApplication::processEvents();
    return !window->isVisible();
}

}  // namespace stelk::test
