// Small layout helpers of the diversity windows: named controls (tests find
// them by object name) and a labelled row for a combo box.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace stelk::divform {

inline QComboBox* combo(const char* name, const QStringList& items, int current) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->addItems(items);
    c->setCurrentIndex(current);
    return c;
}

inline QCheckBox* check(const char* name, const char* caption, bool on) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
}

inline QPushButton* button(const char* name, const char* caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    return b;
}

// "caption" followed by the control on one line.
inline QHBoxLayout* labelled(const char* caption, QWidget* control) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    row->addWidget(control, 1);
    return row;
}

}  // namespace stelk::divform
