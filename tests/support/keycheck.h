// How a window takes the keyboard as it opens: the keyboard itself (the
// window is the active one, where the keys a user presses go), the focus
// on a control the user sees, on one of its option controls where it has
// any, on the checked button of a group of radio buttons, with the text of
// a box selected so that typing replaces it; Tab through every option
// before the row of buttons at its bottom; and, in a window that works as a
// dialog, Enter pressing the focused button and Esc closing the window,
// while an analysis window stays at Esc (there Esc only stops a running
// computation). Keys are pressed as a user presses them: where the
// keyboard is, not on the window looked at.
#pragma once

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QWidget>
#include <memory>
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

// Where the keys a user presses go: the control with the keyboard's focus,
// else the active window.
inline QWidget* keyboardat() {
    return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
}

// Shows the window with the keyboard, as a window the user opens.
inline void showactive(QWidget& window) {
    window.show();
    window.activateWindow();
    QApplication::processEvents();
}

// Presses a key where the user's keys go and lets the events run.
inline void presskey(Qt::Key key) {
    if (QWidget* at = keyboardat()) QTest::keyClick(at, key);
    QApplication::processEvents();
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

// A radio button that is not its group's checked button, where the group
// has one: Tab should have entered the group at the checked one.
inline bool uncheckedradio(const QWidget* w) {
    const auto* radio = qobject_cast<const QRadioButton*>(w);
    if (!radio || radio->isChecked() || !radio->autoExclusive() || !radio->parentWidget()) return false;
    for (const QRadioButton* other : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (other->isChecked() && other->autoExclusive()) return true;
    return false;
}

// The text a user would type over in a box that has the focus, and whether
// it is selected (typing replaces it) or not (typing adds to it).
inline bool textselected(const QWidget* w, std::string& text) {
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
        const auto* edit = spin->findChild<QLineEdit*>();
        text = spin->text().toStdString();
        // The number between a prefix and a suffix is what selecting takes.
        QString value = spin->text();
        if (const auto* whole = qobject_cast<const QSpinBox*>(w)) value = whole->cleanText();
        if (const auto* real = qobject_cast<const QDoubleSpinBox*>(w)) value = real->cleanText();
        if (!edit || value.trimmed().isEmpty()) return true;
        const QString selected = edit->selectedText();
        return selected == spin->text() || selected.trimmed() == value.trimmed();
    }
    const QLineEdit* edit = qobject_cast<const QLineEdit*>(w);
    if (const auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable()) edit = combo->lineEdit();
    if (!edit || edit->isReadOnly()) return true;
    text = edit->text().toStdString();
    return edit->text().isEmpty() || edit->selectedText() == edit->text();
}

// What is wrong with how the window takes the keyboard at its opening; the
// focus it had is left where Tab took it.
inline std::vector<std::string> keyfaults(QWidget* window) {
    std::vector<std::string> faults;
    if (QApplication::activeWindow() != window) {
        const QWidget* active = QApplication::activeWindow();
        faults.push_back("the window does not have the keyboard: the keys go to " +
                         (active ? "\"" + active->windowTitle().toStdString() + "\"" : std::string("no window")));
        // Nothing else can be told from the keys.
        return faults;
    }
    const std::vector<QWidget*> options = optionsonview(window);
    QWidget* focus = window->focusWidget();
    if (!options.empty() && !(tabstop(focus, window) && !buttonrowbutton(focus) && isoption(focus)))
        faults.push_back("the focus at opening is on " + controlof(focus) + ", not on an option such as " +
                         controlof(options.front()));
    else if (options.empty() && focus &&
             (!tabstop(focus, window) || focus->width() == 0 || focus->height() == 0 || qobject_cast<QScrollArea*>(focus)))
        faults.push_back("the focus at opening is on " + controlof(focus) + ", which shows no focus");
    if (uncheckedradio(focus)) faults.push_back("the focus at opening is on the unchecked " + controlof(focus));
    if (std::string text; !textselected(focus, text))
        faults.push_back("the text \"" + text + "\" of " + controlof(focus) + " is not selected: typing adds to it");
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
    for (std::size_t k = 1; k < round.size(); ++k)
        if (uncheckedradio(round[k])) {
            faults.push_back("Tab lands on the unchecked " + controlof(round[k]));
            break;
        }
    return faults;
}

// Presses Enter on a push button that has the keyboard's focus (one put
// into the window for the check, so that nothing of the window's own
// runs); true when the button was pressed. The focus goes back where it
// was.
inline bool enterpressesfocusedbutton(QWidget* window) {
    const QPointer<QWidget> before = window->focusWidget();
    auto probe = std::make_unique<QPushButton>(QStringLiteral("Probe"), window);
    probe->show();
    int pressed = 0;
    QObject::connect(probe.get(), &QPushButton::clicked, [&pressed] { ++pressed; });
    probe->setFocus(Qt::TabFocusReason);
    presskey(Qt::Key_Return);
    probe.reset();
    if (before) before->setFocus(Qt::TabFocusReason);
    return pressed == 1;
}

// Presses Esc where the user's keys go, and lets the events run; true when
// the window went. A window that closes itself on Esc may be deleted by
// the events processed here: it is watched, not read again blindly.
inline bool escapecloses(QWidget* window) {
    const QPointer<QWidget> watched(window);
    presskey(Qt::Key_Escape);
    return !watched || !watched->isVisible();
}

}  // namespace stelk::test
