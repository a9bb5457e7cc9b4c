// The help window: one manual page in a text browser. Every Help button and
// the Manual command create their own help window, so several can be open at
// once; closing one destroys it.
//
// The manual is a folder of HTML pages named "manual" beside the program.
// The environment variable STELK_MANUAL_URL names another folder or a web
// address instead. Local pages are shown in the window itself; a page at a
// web address is handed to the system's web browser and the window says so.
#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace stelk {

class ThelpForm : public QWidget {
    Q_OBJECT
public:
    explicit ThelpForm(QWidget* owner = nullptr);

    QTextBrowser* WebBrowser1 = nullptr;

    // Shows the window and loads the manual page named url (such as
    // "stelk5manual.html", optionally with "#anchor").
    void execute(const QString& url);

    // Where the manual's pages are: a local folder or a web address.
    static QString manualBase();
    // The address of one page: the base followed by the page name.
    static QUrl manualPageUrl(const QString& page);
};

}  // namespace stelk
