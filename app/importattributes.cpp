#include "app/importattributes.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/windowkeys.h"

namespace stelk {

QRadioButton* TimportAttributeChoice::radio(const char* name, const char* text, QLayout* into) {
    auto* r = new QRadioButton(text);
    r->setObjectName(name);
    into->addWidget(r);
    return r;
}

QHBoxLayout* TimportAttributeChoice::addattributegroups() {
    auto* rows = new QGroupBox("Rows contain");
    auto* rl = new QVBoxLayout(rows);
    norowRadio = radio("norowRadio", "Only data cells", rl);
    rownameRadio = radio("rownameRadio", "Names, data", rl);
    rowsymRadio = radio("rowsymRadio", "Symbols, names, data", rl);
    rowcolorRadio = radio("rowcolorRadio", "Colors, symbols, names, data", rl);
    rownameRadio->setChecked(true);
    // An enlarged window keeps the choices together at the top.
    rl->addStretch();

    auto* cols = new QGroupBox("Columns contain");
    auto* cl = new QVBoxLayout(cols);
    nocolumnRadio = radio("nocolumnRadio", "Only data cells", cl);
    columnnameRadio = radio("columnnameRadio", "Names, data", cl);
    columntypeRadio = radio("columntypeRadio", "Types, names, data", cl);
    columnnameRadio->setChecked(true);
    cl->addStretch();

    auto* groups = new QHBoxLayout;
    groups->addWidget(rows);
    groups->addWidget(cols);
    return groups;
}

void TimportAttributeChoice::layoutwindow(QWidget* window, QHBoxLayout* groups, QPushButton* ok,
                                          QPushButton* cancel) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* main = new QVBoxLayout(window);
    main->addLayout(groups);
    main->addLayout(buttons);
    setbuttonrow({ok, cancel});
}

int TimportAttributeChoice::firstColumn() const {
    return rowcolorRadio->isChecked() ? 1 : rowsymRadio->isChecked() ? 2 : rownameRadio->isChecked() ? 3 : 4;
}

int TimportAttributeChoice::firstRow() const {
    return columntypeRadio->isChecked() ? 1 : columnnameRadio->isChecked() ? 2 : 3;
}

}  // namespace stelk
