// The plain-text import window: the user picks the separator and how many
// leading fields and lines hold row and column attributes, and Import lays
// the file's lines into the current sheet. The window is modeless; the main
// window stays usable while it is open.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

class QPushButton;
class QRadioButton;

namespace stelk {

class TimportfileForm : public QWidget {
    Q_OBJECT
public:
    explicit TimportfileForm(QWidget* owner);
    ~TimportfileForm() override;

    // Loads the file's lines and shows the window; throws StelkError when the
    // file cannot be read.
    void execute(const QString& filename);
    // Import: fills the sheet that is current now, then closes the window.
    void okButtonClick();
    // Closes the window; the sheet is not touched.
    void cancelButtonClick();

    QRadioButton* norowRadio = nullptr;
    QRadioButton* rownameRadio = nullptr;
    QRadioButton* rowsymRadio = nullptr;
    QRadioButton* rowcolorRadio = nullptr;
    QRadioButton* nocolumnRadio = nullptr;
    QRadioButton* columnnameRadio = nullptr;
    QRadioButton* columntypeRadio = nullptr;
    QRadioButton* tabRadio = nullptr;
    QRadioButton* whitespaceRadio = nullptr;
    QRadioButton* commaRadio = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    QString filename;
    // The file's text (UTF-8) and its lines, in order.
    std::string filetext;
    std::vector<std::string_view> slist;
    std::size_t filebytes = 0;
};

}  // namespace stelk
