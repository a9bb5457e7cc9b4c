#include "app/importsettingsUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace stelk {

namespace {

QRadioButton* radio(const char* name, const char* text, QLayout* into) {
    auto* r = new QRadioButton(text);
    r->setObjectName(name);
    into->addWidget(r);
    return r;
}

}  // namespace

TimportsettingsForm::TimportsettingsForm(QWidget* owner) : QDialog(owner) {
    setObjectName("importsettingsForm");
    setWindowTitle("Form1");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(449, 190);

    auto* rows = new QGroupBox("Rows contain");
    auto* rl = new QVBoxLayout(rows);
    norowRadio = radio("norowRadio", "Only data cells", rl);
    rownameRadio = radio("rownameRadio", "Names, data", rl);
    rowsymRadio = radio("rowsymRadio", "Symbols, names, data", rl);
    rowcolorRadio = radio("rowcolorRadio", "Colors, symbols, names, data", rl);
    rownameRadio->setChecked(true);

    auto* cols = new QGroupBox("Columns contain");
    auto* cl = new QVBoxLayout(cols);
    nocolumnRadio = radio("nocolumnRadio", "Only data cells", cl);
    columnnameRadio = radio("columnnameRadio", "Names, data", cl);
    columntypeRadio = radio("columntypeRadio", "Types, names, data", cl);
    columnnameRadio->setChecked(true);

    okButton = new QPushButton("OK");
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    cancelButton = new QPushButton("Cancel");
    cancelButton->setObjectName("cancelButton");
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* groups = new QHBoxLayout;
    groups->addWidget(rows);
    groups->addWidget(cols);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* main = new QVBoxLayout(this);
    main->addLayout(groups);
    main->addLayout(buttons);
}

std::function<int(TimportsettingsForm&)>& TimportsettingsForm::modalHook() {
    static std::function<int(TimportsettingsForm&)> hook;
    return hook;
}

int TimportsettingsForm::showModal() {
    if (modalHook()) return modalHook()(*this);
    return exec();
}

int TimportsettingsForm::firstColumn() const {
    return rowcolorRadio->isChecked() ? 1 : rowsymRadio->isChecked() ? 2 : rownameRadio->isChecked() ? 3 : 4;
}

int TimportsettingsForm::firstRow() const {
    return columntypeRadio->isChecked() ? 1 : columnnameRadio->isChecked() ? 2 : 3;
}

}  // namespace stelk
