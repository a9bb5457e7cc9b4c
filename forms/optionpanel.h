// The option controls on the side panels of analysis windows, built in one
// call each: a caption with the control below it, the control named for
// findChild. Typed numbers are read in the locale's format, and an edit
// box acts when editing ends (Return or leaving the box) after the user
// typed in it, so that a window does not recompute at every keystroke.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;

namespace stelk {

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// A caption label, then the value label `name` showing `start`.
QLabel* addvaluelabel(QVBoxLayout* panel, const QString& caption, const char* name, const QString& start = "-");
QCheckBox* addcheck(QVBoxLayout* panel, const QString& caption, const char* name, bool checked);
// A caption label (none when empty), then the control.
QComboBox* addcombo(QVBoxLayout* panel, const QString& caption, const QStringList& items, int current,
                    const char* name);
QLineEdit* addedit(QVBoxLayout* panel, const QString& caption, const QString& text, const char* name);
QSpinBox* addspin(QVBoxLayout* panel, const QString& caption, int low, int high, int value, const char* name);
// A titled group with its buttons one below the other.
QGroupBox* addgroup(QVBoxLayout* panel, const QString& caption, const char* name);
QRadioButton* addradio(QGroupBox* group, const QString& caption, const char* name, bool checked);

// A list of choices at least as wide as its widest item (and the scroll bar
// it may need), so that no choice shows cut at the right; call it once the
// items are in.
void fitlisttoitems(QListWidget* list);

// The trimmed text as a number in the locale's decimal format; false when
// it is none.
bool readeditnumber(const QString& text, double& value);

// Runs changed() when editing of the box ends after the user typed in it.
void oneditdone(QLineEdit* edit, std::function<void()> changed);

}  // namespace stelk
