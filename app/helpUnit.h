// The help window: one manual page in a text browser. Every Help button and
// the Manual command create their own help window, so several can be open at
// once; closing one destroys it.
//
// The manual's pages are compiled into the program (resources/manual/), so
// Help works wherever the program runs, with nothing to install and nothing
// fetched from the network. The environment variable STELK_MANUAL_URL names
// another folder or a web address instead (a translated or newer manual).
// Pages are shown in the window itself; a page at a web address is handed
// to the system's web browser and the window says so.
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

    // The page asked for by the last execute ("pca.html#biplot").
    QString page() const { return page_; }

    // Where the manual's pages are: the manual built into the program
    // ("qrc:/manual"), or the folder or web address the environment names.
    static QString manualBase();
    // The address of one page: the base followed by the page name.
    static QUrl manualPageUrl(const QString& page);
    // The shipped manual's folder in the program's resources (":/manual").
    static QString shippedManual();

private:
    QString page_;
};

}  // namespace stelk
