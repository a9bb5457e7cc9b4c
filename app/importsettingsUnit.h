// The small modal dialog that asks, before a workbook is imported, which
// leading rows and columns of the workbook hold attributes. One instance
// lives for the whole run, so the last choices are offered again.
#pragma once

#include <QDialog>
#include <functional>

class QPushButton;
class QRadioButton;

namespace stelk {

class TimportsettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TimportsettingsForm(QWidget* owner);

    // Shows the dialog modally: QDialog::Accepted for OK.
    int showModal();
    // The sheet column and row that receive the workbook's first cell.
    int firstColumn() const;
    int firstRow() const;

    // Tests answer the dialog through this hook instead of a modal loop.
    static std::function<int(TimportsettingsForm&)>& modalHook();

    QRadioButton* norowRadio = nullptr;
    QRadioButton* rownameRadio = nullptr;
    QRadioButton* rowsymRadio = nullptr;
    QRadioButton* rowcolorRadio = nullptr;
    QRadioButton* nocolumnRadio = nullptr;
    QRadioButton* columnnameRadio = nullptr;
    QRadioButton* columntypeRadio = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

}  // namespace stelk
