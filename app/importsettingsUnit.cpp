#include "app/importsettingsUnit.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace stelk {

TimportsettingsForm::TimportsettingsForm(QWidget* owner) : QDialog(owner) {
    setObjectName("importsettingsForm");
    setWindowTitle("Form1");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    QHBoxLayout* groups = addattributegroups();

    okButton = new QPushButton("OK");
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    cancelButton = new QPushButton("Cancel");
    cancelButton->setObjectName("cancelButton");
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    layoutwindow(this, groups, okButton, cancelButton);
}

std::function<int(TimportsettingsForm&)>& TimportsettingsForm::modalHook() {
    static std::function<int(TimportsettingsForm&)> hook;
    return hook;
}

int TimportsettingsForm::showModal() {
    if (modalHook()) return modalHook()(*this);
    return exec();
}

}  // namespace stelk
