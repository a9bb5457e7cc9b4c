// Controls the phylogenetic windows build alike: a control with its name
// (the tests find it by that name), and the Consensus tab of the two tree
// windows with its Strict and Majority choice.
#pragma once

#include <QSize>
#include <QString>

class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace stelk {

class TtabbedForm;
class grpaintbox;

template <class W>
W* named(const char* name, const QString& caption = QString()) {
    auto* w = new W(caption);
    w->setObjectName(name);
    return w;
}

struct Tconsensustab {
    grpaintbox* box = nullptr;
    QRadioButton* strict = nullptr;
    QRadioButton* majority = nullptr;
    QPushButton* settings = nullptr;
};
// "Consensus": PaintBox2 and a panel with the group "Consensus" ("Strict"
// selected, "Majority") above graphsetButton2.
Tconsensustab addconsensustab(TtabbedForm& form, QSize size);

}  // namespace stelk
