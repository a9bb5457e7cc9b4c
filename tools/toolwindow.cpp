#include "tools/toolwindow.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace stelk {

QPushButton* makebutton(QWidget* parent, const QString& text, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QHBoxLayout* buttonrow(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : left) row->addWidget(w);
    row->addStretch(1);
    for (QWidget* w : right) row->addWidget(w);
    return row;
}

void showtool(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

}  // namespace stelk
