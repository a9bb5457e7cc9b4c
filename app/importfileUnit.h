// The plain-text import window: the user picks the separator and how many
// leading fields and lines hold row and column attributes, and Import lays
// the file's lines into the current sheet. The window is modeless; the main
// window stays usable while it is open. Enter presses Import, Esc cancels.
#pragma once

#include <QString>
#include <string>
#include <QWidget>

#include "app/formats/delimited.h"
#include "app/importattributes.h"

class QPushButton;
class QRadioButton;

namespace stelk {

class TSheet;

class TimportfileForm : public QWidget, public TimportAttributeChoice {
    Q_OBJECT
public:
    explicit TimportfileForm(QWidget* owner);

    // Shows the window for the file, with the separator its first lines
    // show chosen; throws StelkError when the file cannot be read. The file
    // is read whole only at Import, a piece at a time.
    void execute(const QString& filename);
    // Import: fills the sheet that is current now, then closes the window.
    // When the choices would put every line into the attribute columns and
    // leave each data cell empty, it says so instead and changes nothing.
    void okButtonClick();
    // Closes the window; the sheet is not touched.
    void cancelButtonClick();

    QRadioButton* tabRadio = nullptr;
    QRadioButton* whitespaceRadio = nullptr;
    QRadioButton* commaRadio = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    QString filename;

private:
    formats::TImportSeparator separator() const;
    // Why Import laid nothing: each line fell into the attribute columns.
    QString nodatacells() const;
    // Why Import laid nothing: the cells would keep a separator of the file.
    QString keptseparator(const formats::TLeftSeparator& left) const;
    // What to tell of a file whose lines all fell into the attribute rows,
    // the blank lines below them aside; empty for blank lines only.
    QString nodatarows(long long lines, int firstcol, int firstrow, formats::TImportSeparator sep) const;
    // What to tell of data columns of the sheet just laid whose numbers
    // group thousands with commas; empty when there are none.
    QString thousandsNotice(const TSheet& sheet, int firstcol, std::size_t leaveOut,
                            formats::TImportSeparator sep) const;

    // The separator the file's first lines show.
    formats::TImportSeparator guessed = formats::TImportSeparator::Tab;
    bool semicolons = false;  // the file is a table separated by semicolons
    // The file's first lines, decoded, and whether they are all of it.
    std::string head;
    bool headIsWhole = false;
};

}  // namespace stelk
