// Every window of the menu that draws a graph, on realistic data (the shared
// fixtures, support/figurewalk.h) and again on a table of long names that
// fits it (a window so opened is named with its fixture after the caption,
// "Pie chart [taxa]"), every graph on every tab, at the
// window's own size and at 60 % of it: the figure check (the rules of
// support/figurecheck.h) on the screen's render, and the exported SVG file
// against that render (support/figureexport.h); every 3D view the same
// way at the angle it opens at (support/viewcheck3d.h), named by its
// viewport in place of a paint box.
//
// The graph engine and the windows are being brought to the rules; until
// they all keep them, `breaks` lists each (window, tab, paint box, size,
// rule) that breaks a rule today, and the test fails both on a break that
// is not listed and on a listed one that no longer happens, so that the
// list only shrinks and stays true. A window with graphs that draws nothing
// on its fixture is listed with rule 0. When the test fails it prints the
// list as it stands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <cstring>
#include <set>

#include "app/mainUnit.h"
#include "forms/mixeddistForm.h"
#include "menu/mainMenu.h"
#include "menu/menuTable.h"
#include "support/figureexport.h"
#include "support/figurewalk.h"
#include "support/modalwatch.h"
#include "support/testdialogs.h"
#include "support/viewcheck3d.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// Today's breaks: "caption|tab|paint box|size|rule".
const std::set<std::string> breaks = {
};

constexpr int shards = 8;

std::string key(const char* caption, const QString& tab, const QString& box, const char* size, int rule) {
    return std::string(caption) + "|" + tab.toStdString() + "|" + box.toStdString() + "|" + size + "|" + std::to_string(rule);
}

std::string key(const char* caption, const Tfigureview& v, const char* size, int rule) {
    return key(caption, v.tab, v.box ? v.box->objectName() : QString(), size, rule);
}

std::string caption(const std::string& key) { return key.substr(0, key.find('|')); }

class FigureWalk : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(FigureWalk, EveryGraphWindowReadsAsAFinishedFigure) {
    const figuredialogs answering;
    const std::map<QString, Tfigurefixture> fixtures = loadfixtures(QStringLiteral(STELK_TEST_DATA));
    for (const auto& [name, fx] : fixtures) ASSERT_FALSE(fx.columns.empty()) << name.toStdString();

    std::set<std::string> found, mine;
    std::map<std::string, std::string> first;
    {
        TmainForm form;
        buildMainMenu(form);
        form.show();
        int index = 0;
        for (const TmenuRow& r : menuTable()) {
            if (index++ % shards != GetParam() || !opensfigurewindow(r)) continue;
            for (const Tfigurerun& run : figureruns(r.caption)) {
                const char* name = run.name.c_str();
                mine.insert(run.name);
                SCOPED_TRACE(run.name);
                // A modal window outside the dialog layer would hold the
                // walk until its time limit: it is dismissed and fails it.
                ModalWatch watch;
                const QSet<QWidget*> opened = openfigurewindow(form, run.window, fixtures);
                // A run whose selection the window refuses shows no figure
                // at all: it breaks the walk, with the window's message.
                if (opened.isEmpty()) {
                    const std::string k = key(name, {}, "", 0);
                    found.insert(k);
                    first[k] = "opens no window: " + dialogs().texts().join(" | ").toStdString();
                }
                for (QWidget* win : opened) {
                    const bool boxes = !win->findChildren<grpaintbox*>().isEmpty();
                    const bool drawn = visitbothsizes(win, [&](const Tfigureview& v, const char* size) {
                        grcontext& g = *v.box->grc();
                        if (!renderrecorded(g)) return;
                        figureneeds needs = run.window.needs;
                        needs.ownsize = std::strcmp(size, "default") == 0;
                        std::vector<figurefault> faults = allfigurefaults(g, needs);
                        if (needs.ownsize)
                            for (figurefault& f : openscropped(win, v.box)) faults.push_back(std::move(f));
                        for (const figurefault& f : faults) {
                            const std::string k = key(name, v, size, f.rule);
                            if (found.insert(k).second) first[k] = f.what;
                        }
                    });
                    if (boxes && !drawn) found.insert(key(name, {}, "", 0));
                    // The 3D views, at the angle they open at.
                    visitviewports(win, [&](const QString& tab, TViewport3D* view, const char* size) {
                        renderview(*view);
                        for (const figurefault& f : viewfaults(*view)) {
                            const std::string k = key(name, tab, view->objectName(), size, f.rule);
                            if (found.insert(k).second) first[k] = f.what;
                        }
                    });
                    win->close();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
                dialogs().clear();
                EXPECT_TRUE(watch.blocked.isEmpty()) << "a modal window would block: " << watch.blocked.join(", ").toStdString();
            }
        }
    }

    std::string news, gone, list;
    for (const std::string& k : found) {
        list += "    \"" + k + "\",\n";
        if (!breaks.count(k)) news += k + ": " + first[k] + "\n";
    }
    for (const std::string& k : breaks)
        if (mine.count(caption(k)) && !found.count(k)) gone += k + "\n";
    EXPECT_TRUE(news.empty()) << "breaks not listed:\n" << news << "\nthe list of this shard as it stands:\n" << list;
    EXPECT_TRUE(gone.empty()) << "listed breaks that no longer happen (take them off the list):\n" << gone;
}

INSTANTIATE_TEST_SUITE_P(Shards, FigureWalk, ::testing::Range(0, shards));

// A table opened for the gallery's own tables is read as the program's text
// import reads a file: a quoted name may hold the separator, a column whose
// first cells are empty is still a data column, words make a group column,
// and names keep every character.
TEST(FigureTables, ATableIsReadAsTheTextImportReadsIt) {
    const QString path = QDir::temp().filePath(QStringLiteral("stelk-figuretable-%1.csv").arg(QCoreApplication::applicationPid()));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("site,\"Depth, top (m)\",Sutures,δ18O (‰),Lithology\n"
                "\"Ely, north pit\",12.5,,-1.25,Marl\n"
                "Zürich,13.0,,-0.80,Chalk\n"
                "Αθήνα,14.5,3,0.10,Marl\n");
    }
    const Tfigurefixture fx = importfixture(path);
    QFile::remove(path);
    EXPECT_EQ(fx.rownames, (std::vector<std::string>{"Ely, north pit", "Zürich", "Αθήνα"}));
    ASSERT_EQ(fx.columns.size(), 4u);
    const struct {
        const char* name;
        const char* type;
        std::vector<std::string> cells;
    } expected[] = {{"Depth, top (m)", "-", {"12.5", "13.0", "14.5"}},
                    {"Sutures", "-", {"", "", "3"}},
                    {"δ18O (‰)", "-", {"-1.25", "-0.80", "0.10"}},
                    {"Lithology", "Group", {"Marl", "Chalk", "Marl"}}};
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(fx.columns[j].name, expected[j].name) << j;
        EXPECT_EQ(fx.columns[j].type, expected[j].type) << j;
        EXPECT_EQ(fx.columns[j].cells, expected[j].cells) << j;
    }
}
