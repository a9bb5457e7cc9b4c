#include "tools/toolwindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <vector>

#include "platform/windowkeys.h"

namespace stelk {

QPushButton* makebutton(QWidget* parent, const QString& text, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QHBoxLayout* buttonrow(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right) {
    auto* row = new QHBoxLayout;
    std::vector<QWidget*> buttons;
    for (QWidget* w : left) {
        row->addWidget(w);
        buttons.push_back(w);
    }
    row->addStretch(1);
    for (QWidget* w : right) {
        row->addWidget(w);
        buttons.push_back(w);
    }
    setbuttonrow(buttons);
    return row;
}

void showtool(QWidget* w) {
    // A tool works as a dialog: Enter does its work (the button that does
    // it keeps the design name computeButton in every tool), Esc closes it.
    if (auto* action = w->findChild<QPushButton*>(QStringLiteral("computeButton")); action && !action->isDefault())
        action->setDefault(true);
    makedialoglike(w);
    showinfront(w);
}

}  // namespace stelk
