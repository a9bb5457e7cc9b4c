// Controls the phylogenetic windows build alike: a control with its name
// (the tests find it by that name), and the Consensus tab of the two tree
// windows with its Strict and Majority choice.
#pragma once

#include <QSize>
#include <QString>
#include <initializer_list>
#include <type_traits>
#include <utility>

class QBoxLayout;
class QPushButton;
class QWidget;
class QRadioButton;
class QVBoxLayout;

namespace stelk {

class TtabbedForm;
class grpaintbox;

template <class W>
W* named(const char* name, const QString& caption = QString()) {
    W* w = nullptr;
    if constexpr (std::is_constructible_v<W, QString>)
        w = new W(caption);
    else
        w = new W;
    w->setObjectName(name);
    return w;
}

// Rows of a caption and a control, added to a panel as one grid.
void addrows(QBoxLayout* panel, std::initializer_list<std::pair<const char*, QWidget*>> rows);

// "Consensus": PaintBox2 and a panel with the group "Consensus" ("Strict"
// selected, "Majority") above graphsetButton2, into the window's members of
// those names.
void addconsensustab(TtabbedForm& form, QSize size, grpaintbox*& PaintBox2, QRadioButton*& strictRadio,
                     QRadioButton*& majorityRadio, QPushButton*& graphsetButton2);

}  // namespace stelk
