/*
 * Builds the Find and Replace windows and turns their fields into calls on the main window.
 * showFind and showReplace reuse the dialog already parented to the owner, looked up by object
 * name, or create it on first use. The action button runs action(), which gathers the options and
 * texts and calls findnext or replaceall, depending on the mode fixed at construction.
 */
#include "app/finddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/mainUnit.h"

namespace stelk {

// The owner is also the Qt parent, so it deletes the dialog. The object names set here must match
// those searched for in showFind and showReplace, or each call would build another dialog. In Find
// mode replaceEdit stays null.
TfindDialog::TfindDialog(TmainForm* owner, bool replace) : QDialog(owner), owner_(owner), replace_(replace) {
    setObjectName(replace ? "TMSFNCReplaceDialog1" : "TMSFNCFindDialog1");
    setWindowTitle(replace ? "Replace" : "Find");
    setModal(false);
    auto* form = new QFormLayout;
    findEdit = new QComboBox;
    findEdit->setObjectName("findEdit");
    findEdit->setEditable(true);
    form->addRow("Find:", findEdit);
    if (replace) {
        replaceEdit = new QComboBox;
        replaceEdit->setObjectName("replaceEdit");
        replaceEdit->setEditable(true);
        // "empty" stands for the empty cell, on both sides.
        findEdit->addItems(owner->replacehistory);
        // Filling an empty combo box selects its first entry, so the field is cleared to start
        // blank.
        findEdit->setCurrentText(QString());
        form->addRow("Replace with:", replaceEdit);
    }
    caseCheck = new QCheckBox("Case sensitive");
    caseCheck->setObjectName("caseCheck");
    wholeCheck = new QCheckBox("Whole word only");
    wholeCheck->setObjectName("wholeCheck");
    actionButton = new QPushButton(replace ? "Replace" : "Find");
    actionButton->setObjectName("actionButton");
    actionButton->setDefault(true);
    auto* close = new QPushButton("Close");
    connect(actionButton, &QPushButton::clicked, this, &TfindDialog::action);
    // Closing only hides the dialog, so its texts and check marks are still there when it is shown
    // again.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(actionButton);
    buttons->addWidget(close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(caseCheck);
    v->addWidget(wholeCheck);
    v->addLayout(buttons);
}

void TfindDialog::action() {
    TmainForm::FindOptions o;
    o.caseSensitive = caseCheck->isChecked();
    o.wholeWord = wholeCheck->isChecked();
    const QString t = findEdit->currentText();
    if (t.isEmpty()) return;
    if (replace_) {
        if (!owner_->replacehistory.contains(t)) owner_->replacehistory.append(t);
        QString u = replaceEdit->currentText();
        // The word is matched in any case, so "Empty" or "EMPTY" replaces with nothing.
        if (u.compare("empty", Qt::CaseInsensitive) == 0) u.clear();
        owner_->replaceall(t, u, o);
    } else {
        owner_->findnext(t, o);
    }
}

TfindDialog* TfindDialog::showFind(TmainForm* owner) {
    auto* d = owner->findChild<TfindDialog*>("TMSFNCFindDialog1");
    if (!d) d = new TfindDialog(owner, false);
    d->show();
    d->raise();
    return d;
}

TfindDialog* TfindDialog::showReplace(TmainForm* owner) {
    auto* d = owner->findChild<TfindDialog*>("TMSFNCReplaceDialog1");
    if (!d) d = new TfindDialog(owner, true);
    d->show();
    d->raise();
    return d;
}

}  // namespace stelk
