#include "app/helpUnit.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace stelk {

namespace {

bool isWebAddress(const QString& base) {
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]+://");
    return scheme.match(base).hasMatch() && !base.startsWith("file:", Qt::CaseInsensitive);
}

QString localFolder(const QString& base) {
    if (base.startsWith("file:", Qt::CaseInsensitive)) return QUrl(base).toLocalFile();
    return base;
}

}  // namespace

ThelpForm::ThelpForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("helpForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Help");
    resize(800, 600);
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName("WebBrowser1");
    // Links inside the manual stay in this window; links to the web go to
    // the system's browser.
    WebBrowser1->setOpenLinks(true);
    WebBrowser1->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1);
}

QString ThelpForm::manualBase() {
    const QString env = qEnvironmentVariable("STELK_MANUAL_URL").trimmed();
    if (!env.isEmpty()) return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath("manual");
}

QUrl ThelpForm::manualPageUrl(const QString& page) {
    const QString base = manualBase();
    if (isWebAddress(base)) return QUrl(base.endsWith('/') ? base + page : base + '/' + page);

    const qsizetype hash = page.indexOf('#');
    const QString file = hash < 0 ? page : page.left(hash);
    QUrl url = QUrl::fromLocalFile(QDir(localFolder(base)).filePath(file));
    if (hash >= 0) url.setFragment(page.mid(hash + 1));
    return url;
}

void ThelpForm::execute(const QString& url) {
    show();
    raise();
    const QUrl address = manualPageUrl(url);

    if (!address.isLocalFile()) {
        const QString link = address.toString().toHtmlEscaped();
        WebBrowser1->setHtml(QString("<p>The manual page is shown in your web browser:</p>"
                                     "<p><a href=\"%1\">%1</a></p>")
                                 .arg(link));
        QDesktopServices::openUrl(address);
        return;
    }

    const QFileInfo file(address.toLocalFile());
    if (file.isFile()) {
        WebBrowser1->setSource(address);
        return;
    }
    // A missing page is not an error worth a dialog: say what is missing and
    // where it was looked for, in the window itself.
    WebBrowser1->setHtml(QString("<h3>Manual page not found</h3>"
                                 "<p>The page \"%1\" is not in the manual folder:</p>"
                                 "<p>%2</p>"
                                 "<p>Install the manual there, or set the environment variable "
                                 "STELK_MANUAL_URL to the folder or web address of the manual.</p>")
                             .arg(url.toHtmlEscaped(), QDir::toNativeSeparators(file.absolutePath()).toHtmlEscaped()));
}

}  // namespace stelk
