// The manual keeps up with the windows. Every window of the menu is opened
// as a user opens it (support/menuwalk.h); its Help button must open a page
// of the manual that ships with the program, and that page must name every
// caption the window shows (check boxes, radio buttons, group titles,
// labels, tabs and option buttons). A window that gains an option without
// its page saying what it does fails here.
//
// With STELK_MANUAL_DUMP naming a file, the walk also writes there, one JSON
// line per window, the captions and option lists it found: the checklist of
// whoever writes or revises a page.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBrowser>
#include <map>
#include <set>
#include <string>

#include "support/manualcheck.h"
#include "support/menuwalk.h"

using namespace stelk;
using namespace stelk::test;

namespace {

constexpr int shards = 4;

// A page shorter than this says too little to explain a window.
constexpr int leastwords = 250;

void dump(const TmenuRow& r, QWidget* w, const QString& page, const QStringList& captions) {
    const QString file = qEnvironmentVariable("STELK_MANUAL_DUMP");
    if (file.isEmpty()) return;
    QJsonObject o;
    o["command"] = QString::fromUtf8(r.caption);
    o["path"] = QString::fromUtf8(r.path);
    o["class"] = QString::fromLatin1(w->metaObject()->className());
    o["title"] = w->windowTitle();
    o["page"] = page;
    o["captions"] = QJsonArray::fromStringList(captions);
    QJsonObject lists;
    for (const auto& [name, items] : windowlists(w)) lists[name] = QJsonArray::fromStringList(items);
    o["lists"] = lists;
    QFile out(file);
    if (out.open(QIODevice::Append)) out.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
}

// What a page lacks to explain its window: too few words, no links to its
// neighbours, or captions of the window it never names.
std::string pagefaults(const QString& page, const QStringList& captions) {
    const QString html = shippedpage(page);
    if (html.isEmpty()) return "  no page \"" + page.toStdString() + "\" in the manual\n";
    const QString text = plainpage(html);
    std::string found;
    const int words = static_cast<int>(text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts).size());
    if (words < leastwords) found += "  the page has " + std::to_string(words) + " words\n";
    if (!text.contains("See also")) found += "  the page has no \"See also\"\n";
    const QString searched = searchform(text);
    QStringList missing;
    for (const QString& c : captions)
        if (!searched.contains(searchform(c))) missing << c;
    if (!missing.isEmpty())
        found += "  the page does not name: \"" + missing.join("\", \"").toStdString() + "\"\n";
    return found;
}

class ManualWalk : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ManualWalk, EveryHelpButtonOpensAPageThatNamesItsWindowsOptions) {
    std::map<std::string, std::string> faults;
    std::set<std::string> withouthelp;
    int helped = 0;
    walkmenu(GetParam(), shards, [&](const TmenuRow& r, const sheets::Tlayout&, const std::vector<QPointer<QWidget>>& opened) {
        for (const QPointer<QWidget>& w : opened) {
            if (!w || !w->isVisible() || qobject_cast<ThelpForm*>(w.data())) continue;
            const std::string where = std::string(r.caption) + " [" + w->windowTitle().toStdString() + "]";
            QAbstractButton* help = helpbuttonof(w);
            if (!help) {
                withouthelp.insert(where);
                dump(r, w, QString(), windowcaptions(w));
                continue;
            }
            // The walk points the manual at an empty folder; Help must find
            // the pages that ship with the program.
            const QByteArray empty = qgetenv("STELK_MANUAL_URL");
            qunsetenv("STELK_MANUAL_URL");
            const QList<ThelpForm*> before = w->findChildren<ThelpForm*>();
            help->click();
            qputenv("STELK_MANUAL_URL", empty);
            ThelpForm* shown = nullptr;
            for (ThelpForm* h : w->findChildren<ThelpForm*>())
                if (!before.contains(h)) shown = h;
            if (!shown) {
                faults[where] = "  Help opened no help window\n";
                continue;
            }
            ++helped;
            const QString page = shown->page();
            const QStringList captions = windowcaptions(w);
            dump(r, w, page, captions);
            std::string found = pagefaults(page, captions);
            QString file = page;
            if (const qsizetype hash = file.indexOf('#'); hash >= 0) file.truncate(hash);
            if (found.empty() && shown->WebBrowser1->source().path() != "/manual/" + file)
                found = "  the help window shows no page (" + shown->WebBrowser1->source().toString().toStdString() + ")\n";
            if (!found.empty()) faults[where + " " + page.toStdString()] = found;
            shown->close();
        }
    });
    std::string all;
    for (const auto& [where, what] : faults) all += where + ":\n" + what;
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << helped << " help pages fall short of their windows:\n" << all;
    if (!withouthelp.empty()) {
        std::string list;
        for (const std::string& s : withouthelp) list += "  " + s + "\n";
        std::printf("Windows without a Help button:\n%s", list.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ManualWalk, ::testing::Range(0, shards));

// Every link of the manual leads somewhere: a page of the manual (and the
// place in it an anchor names) or an address on the web; and every page
// can be reached from the main page by following links.
TEST(Manual, EveryLinkResolvesAndTheMainPageReachesEveryPage) {
    std::map<QString, QString> pages;
    QDirIterator it(ThelpForm::shippedManual(), {"*.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        pages[QDir(ThelpForm::shippedManual()).relativeFilePath(path)] = shippedpage(QDir(ThelpForm::shippedManual()).relativeFilePath(path));
    }
    ASSERT_TRUE(pages.count("stelk5manual.html")) << "the main page is missing";

    static const QRegularExpression href("<a\\s[^>]*href=\"([^\"]+)\"", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression src("<img\\s[^>]*src=\"([^\"]+)\"", QRegularExpression::CaseInsensitiveOption);
    auto anchors = [](const QString& html) {
        QSet<QString> names;
        static const QRegularExpression named("(?:name|id)=\"([^\"]+)\"");
        for (auto m = named.globalMatch(html); m.hasNext();) names.insert(m.next().captured(1));
        return names;
    };
    std::map<QString, QSet<QString>> links;
    std::string faults;
    for (const auto& [name, html] : pages) {
        for (auto m = href.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            if (target.startsWith("http://") || target.startsWith("https://") || target.startsWith("mailto:")) continue;
            const qsizetype hash = target.indexOf('#');
            const QString file = hash == 0 ? name : QDir::cleanPath(QFileInfo(name).path() + '/' + target.left(hash < 0 ? target.size() : hash));
            const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
            if (!pages.count(file)) {
                faults += name.toStdString() + ": link to a missing page \"" + target.toStdString() + "\"\n";
                continue;
            }
            if (!anchor.isEmpty() && !anchors(pages[file]).contains(anchor))
                faults += name.toStdString() + ": link to a missing place \"" + target.toStdString() + "\"\n";
            links[name].insert(file);
        }
        for (auto m = src.globalMatch(html); m.hasNext();) {
            const QString image = m.next().captured(1);
            if (!QFile::exists(ThelpForm::shippedManual() + '/' + QDir::cleanPath(QFileInfo(name).path() + '/' + image)))
                faults += name.toStdString() + ": missing picture \"" + image.toStdString() + "\"\n";
        }
    }
    std::set<QString> reached = {"stelk5manual.html"};
    std::vector<QString> todo = {"stelk5manual.html"};
    while (!todo.empty()) {
        const QString at = todo.back();
        todo.pop_back();
        for (const QString& to : links[at])
            if (reached.insert(to).second) todo.push_back(to);
    }
    for (const auto& [name, html] : pages)
        if (!reached.count(name)) faults += name.toStdString() + ": not reached from the main page\n";
    EXPECT_TRUE(faults.empty()) << faults;
}
