#include "app/helpUnit.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <mutex>

static void initmanual() { Q_INIT_RESOURCE(manual); }

namespace stelk {

namespace {

bool isWebAddress(const QString& base) {
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]+://");
    return scheme.match(base).hasMatch() && !base.startsWith("file:", Qt::CaseInsensitive);
}

bool isResource(const QString& base) { return base.startsWith("qrc:", Qt::CaseInsensitive) || base.startsWith(':'); }

QString localFolder(const QString& base) {
    if (base.startsWith("file:", Qt::CaseInsensitive)) return QUrl(base).toLocalFile();
    return base;
}

// The manual's look: readable type, tables with rules, formulas set apart.
// The pages carry no style of their own, so a page reads the same in the
// help window and in any browser.
const char* manualstyle =
    "body { font-size: 10pt; }"
    "h1 { font-size: 16pt; margin-bottom: 6px; }"
    "h2 { font-size: 13pt; margin-top: 14px; }"
    "h3 { font-size: 11pt; margin-top: 10px; }"
    "table { border-collapse: collapse; margin-top: 4px; margin-bottom: 4px; }"
    "th { background-color: #e8e8e8; text-align: left; padding: 2px 6px; }"
    "td { padding: 2px 6px; }"
    "code { font-family: monospace; }"
    "pre { font-family: monospace; background-color: #f4f4f4; }"
    ".formula { margin-left: 24px; font-style: italic; }";

}  // namespace

ThelpForm::ThelpForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    static std::once_flag once;
    std::call_once(once, initmanual);
    setObjectName("helpForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Help");
    resize(800, 600);
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName("WebBrowser1");
    WebBrowser1->document()->setDefaultStyleSheet(QString::fromLatin1(manualstyle));
    // Links inside the manual stay in this window; links to the web go to
    // the system's browser.
    WebBrowser1->setOpenLinks(true);
    WebBrowser1->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1);
}

QString ThelpForm::shippedManual() { return QStringLiteral(":/manual"); }

QString ThelpForm::manualBase() {
    const QString env = qEnvironmentVariable("STELK_MANUAL_URL").trimmed();
    if (!env.isEmpty()) return env;
    return QStringLiteral("qrc:/manual");
}

QUrl ThelpForm::manualPageUrl(const QString& page) {
    const QString base = manualBase();
    if (isWebAddress(base)) return QUrl(base.endsWith('/') ? base + page : base + '/' + page);

    const qsizetype hash = page.indexOf('#');
    const QString file = hash < 0 ? page : page.left(hash);
    QUrl url;
    if (isResource(base)) {
        QString folder = base.startsWith(':') ? base.mid(1) : QUrl(base).path();
        if (!folder.startsWith('/')) folder.prepend('/');
        if (!folder.endsWith('/')) folder += '/';
        url.setScheme("qrc");
        url.setPath(folder + file);
    } else {
        url = QUrl::fromLocalFile(QDir(localFolder(base)).filePath(file));
    }
    if (hash >= 0) url.setFragment(page.mid(hash + 1));
    return url;
}

void ThelpForm::execute(const QString& url) {
    page_ = url;
    show();
    raise();
    const QUrl address = manualPageUrl(url);

    if (address.scheme() != "qrc" && !address.isLocalFile()) {
        const QString link = address.toString().toHtmlEscaped();
        WebBrowser1->setHtml(QString("<p>The manual page is shown in your web browser:</p>"
                                     "<p><a href=\"%1\">%1</a></p>")
                                 .arg(link));
        QDesktopServices::openUrl(address);
        return;
    }

    const QString path = address.scheme() == "qrc" ? ':' + address.path() : address.toLocalFile();
    if (QFileInfo(path).isFile()) {
        WebBrowser1->setSource(address);
        return;
    }
    // Only a manual named in the environment can lack a page (the shipped
    // one is checked page by page). Say which page is missing and what to
    // do, in the window itself; folders of the machine stay out of it.
    const bool ownmanual = !qEnvironmentVariable("STELK_MANUAL_URL").trimmed().isEmpty();
    WebBrowser1->setHtml(QString("<h3>Manual page not found</h3>"
                                 "<p>The page \"%1\" is not in the manual %2.</p>%3")
                             .arg(url.toHtmlEscaped(),
                                  ownmanual ? QStringLiteral("that the environment variable STELK_MANUAL_URL names")
                                            : QStringLiteral("that comes with Stelk"),
                                  ownmanual ? QStringLiteral("<p>Remove that variable to read the manual that comes with Stelk.</p>")
                                            : QString()));
}

}  // namespace stelk
