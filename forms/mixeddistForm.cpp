/*
 * Asks which measure to use for each column type and returns the four list positions.
 * choosemixedindices makes the dialog on the stack, has it count the types, shows it or hands it
 * to the installed hook, and then reads the lists. The hook is one value for the whole program, so
 * whoever replaces it keeps the returned one to put back.
 */
#include "forms/mixeddistForm.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stelk {

namespace {

// Made on first use, so its order against other static objects does not matter. An empty hook
// means the dialog is shown modally.
MixedDialogHook& dialoghook() {
    static MixedDialogHook hook;
    return hook;
}

}  // namespace

MixedDialogHook setMixedDialogHook(MixedDialogHook hook) {
    MixedDialogHook old = std::move(dialoghook());
    dialoghook() = std::move(hook);
    return old;
}

TmixeddistForm::TmixeddistForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Form1");
    resize(283, 276);
    auto* box = new QVBoxLayout(this);
    // Both arrays must keep the order of mixedTypeTable, since t picks the table row, the object
    // name and the member together.
    QComboBox** combos[] = {&contCombo, &ordinalCombo, &nominalCombo, &binaryCombo};
    const char* names[] = {"contCombo", "ordinalCombo", "nominalCombo", "binaryCombo"};
    for (int t = 0; t < MIXED_TYPE_COUNT; ++t) {
        const MixedTypeInfo& info = mixedTypeTable[static_cast<std::size_t>(t)];
        box->addWidget(new QLabel(info.label, this));
        auto* c = new QComboBox(this);
        c->setObjectName(names[t]);
        for (const MixedChoice& choice : info.choices) c->addItem(choice.caption);
        c->setCurrentIndex(0);
        box->addWidget(c);
        *combos[t] = c;
    }
    closeButton = new QPushButton("Close", this);
    closeButton->setObjectName("closeButton");
    box->addWidget(closeButton, 0, Qt::AlignHCenter);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Adds to the counters without clearing them, so call it once per dialog. A text that matches none
// of the four is not counted.
void TmixeddistForm::counttypes(const std::vector<std::string>& datatypes) {
    for (const std::string& t : datatypes) {
        if (t == "-")
            ++numcont;
        else if (t == "Ordinal")
            ++numord;
        else if (t == "Nominal")
            ++numnom;
        else if (t == "Binary")
            ++numbin;
    }
    contCombo->setEnabled(numcont > 0);
    ordinalCombo->setEnabled(numord > 0);
    nominalCombo->setEnabled(numnom > 0);
    binaryCombo->setEnabled(numbin > 0);
}

MixedChoices TmixeddistForm::choices() const {
    return {contCombo->currentIndex(), ordinalCombo->currentIndex(), nominalCombo->currentIndex(),
            binaryCombo->currentIndex()};
}

MixedChoices choosemixedindices(const std::vector<std::string>& datatypes, QWidget* owner) {
    TmixeddistForm dialog(owner);
    dialog.counttypes(datatypes);
    if (dialoghook())
        dialoghook()(dialog);
    else
        dialog.exec();
    // The positions are read however the dialog was closed, and a disabled list still gives its
    // own.
    return dialog.choices();
}

}  // namespace stelk
