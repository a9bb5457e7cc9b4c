// The small modeless Find and Replace dialogs of the Edit menu. Their
// actions run the main window's findnext and replaceall on the current sheet.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace stelk {

class TmainForm;

class TfindDialog : public QDialog {
    Q_OBJECT
public:
    TfindDialog(TmainForm* owner, bool replace);

    static TfindDialog* showFind(TmainForm* owner);
    static TfindDialog* showReplace(TmainForm* owner);

    QComboBox* findEdit = nullptr;
    QComboBox* replaceEdit = nullptr;
    QCheckBox* caseCheck = nullptr;
    QCheckBox* wholeCheck = nullptr;
    QPushButton* actionButton = nullptr;

    void action();

private:
    TmainForm* owner_;
    bool replace_;
};

}  // namespace stelk
