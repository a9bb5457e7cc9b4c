// The small modal dialog that asks, before a workbook is imported, which
// leading rows and columns of the workbook hold attributes. One instance
// lives for the whole run, so the last choices are offered again.
#pragma once

#include <QDialog>
#include <functional>

#include "app/importattributes.h"

class QPushButton;

namespace stelk {

class TimportsettingsForm : public QDialog, public TimportAttributeChoice {
    Q_OBJECT
public:
    explicit TimportsettingsForm(QWidget* owner);

    // Shows the dialog modally: QDialog::Accepted for OK; firstColumn()
    // and firstRow() then say where the workbook's first cell goes.
    int showModal();

    // Tests answer the dialog through this hook instead of a modal loop.
    static std::function<int(TimportsettingsForm&)>& modalHook();

    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

}  // namespace stelk
