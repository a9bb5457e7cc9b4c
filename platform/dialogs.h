// The one way the program talks to the user in a modal dialog: error
// messages with one OK button, Yes/No questions, input of a value, and file
// names to open or save. Tests install a handler that records every request
// and answers it, so nothing can block on a modal dialog.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace stelk {

enum class DialogKind { Error, YesNo, Input, OpenFile, SaveFile, YesNoCancel };

struct DialogRequest {
    DialogKind kind;
    QString caption;  // window title (input, file dialogs)
    QString text;     // message, question or prompt
    QString value;    // default value, default file name or folder
    QString filter;   // file-type filter list ("Text files (*.txt);;All files (*)")
};

struct DialogAnswer {
    bool accepted = true;  // OK / Yes / a file chosen (Yes/No/Cancel: false is Cancel)
    QString value;         // the typed value or the chosen file name (Yes/No/Cancel: "Yes" or "No")
    QString filter;        // the filter the user picked (file dialogs)
};

using DialogHandler = std::function<DialogAnswer(const DialogRequest&)>;

// Replaces the handler (an empty handler restores the real dialogs) and
// returns the previous one.
DialogHandler setDialogHandler(DialogHandler handler);

// An error, warning or notice with one OK button.
void showError(const QString& text);
// A Yes/No confirmation with Yes as the default button; true for Yes.
bool askYesNo(const QString& question);
// A Yes/No/Cancel question whose default button is Yes or No as given.
enum class YesNoCancel { Yes, No, Cancel };
YesNoCancel askYesNoCancel(const QString& question, YesNoCancel defaultButton = YesNoCancel::No);
// A one-line input; nothing when cancelled.
std::optional<QString> inputQuery(const QString& caption, const QString& prompt, const QString& value = QString());
// A whole number typed into the input dialog. Nothing when the dialog is
// cancelled or left empty; a text that is not a whole number is refused with
// the message "'text' is not a valid whole number", and gives nothing too.
std::optional<int> inputInteger(const QString& caption, const QString& prompt, const QString& value = QString());
// File names; an empty text when cancelled. selectedFilter, when given,
// receives the filter the user chose.
QString getOpenFileName(const QString& caption, const QString& filter, const QString& dir = QString(),
                        QString* selectedFilter = nullptr);
QString getSaveFileName(const QString& caption, const QString& filter, const QString& dir = QString(),
                        QString* selectedFilter = nullptr);

// Routes the numerical library's messages to showError on the interface
// thread; messages from other threads wait until the dialog is closed.
void installLibraryMessageSink();

}  // namespace stelk
