// The plain-text import window: the user picks the separator and how many
// leading fields and lines hold row and column attributes, and Import lays
// the file's lines into the current sheet. The window is modeless; the main
// window stays usable while it is open.
#pragma once

#include <QString>
#include <QWidget>

#include "app/importattributes.h"

class QPushButton;
class QRadioButton;

namespace stelk {

class TimportfileForm : public QWidget, public TimportAttributeChoice {
    Q_OBJECT
public:
    explicit TimportfileForm(QWidget* owner);

    // Shows the window for the file; throws StelkError when the file cannot
    // be read or is too large for any sheet. The file is read only at
    // Import, a piece at a time.
    void execute(const QString& filename);
    // Import: fills the sheet that is current now, then closes the window.
    void okButtonClick();
    // Closes the window; the sheet is not touched.
    void cancelButtonClick();

    QRadioButton* tabRadio = nullptr;
    QRadioButton* whitespaceRadio = nullptr;
    QRadioButton* commaRadio = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    QString filename;
};

}  // namespace stelk
