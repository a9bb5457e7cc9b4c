// The statistics windows whose graphs name their categories, opened as a
// user opens them on tables of long names and made as small as a user
// often makes a window (430 x 340): every name shows whole, a graph that
// needs more room than its place keeps it and scrolls, and the figure keeps
// every rule of a finished figure (support/figurecheck.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <cmath>

#include "app/mainUnit.h"
#include "menu/mainMenu.h"
#include "support/figureexport.h"
#include "support/figurewalk.h"
#include "support/modalwatch.h"
#include "support/testdialogs.h"

using namespace stelk;
using namespace stelk::test;

namespace {

constexpr QSize usersmall(430, 340);

// The names a graph must show whole: its category names along either axis
// and the names above its columns.
QStringList categorynames(const grcontext& g) {
    QStringList names;
    if (g.xlabels) names << g.xlabelstringlist.mid(0, g.M);
    if (g.ylabels) names << g.ylabelstringlist.mid(0, g.N);
    for (const grobject& o : g.grobjects)
        if (o.tag == 10 && o.otyp == otype::Toplabel) names << o.text;
    return names;
}

bool drawnwhole(const grcontext& g, const QString& name) {
    for (const grtextbox& t : g.drawntexts)
        if (t.text.trimmed() == name.trimmed()) return true;
    return false;
}

struct Tnamedcase {
    Tfigurewindow window;
    int names;  // how many names the graph shows
};

class FigureNames : public ::testing::Test {
protected:
    const figuredialogs answering;
    std::map<QString, Tfigurefixture> fixtures = loadfixtures(QStringLiteral(STELK_TEST_DATA));
    TmainForm form;
    void SetUp() override {
        buildMainMenu(form);
        form.show();
    }

    // Opens the window of `w`, calls `check` with each graph it shows at
    // 430 x 340, and closes it.
    void atusersmall(const Tfigurewindow& w, const std::function<void(QWidget*, grpaintbox*)>& check) {
        ModalWatch watch;
        const QSet<QWidget*> opened = openfigurewindow(form, w, fixtures);
        ASSERT_FALSE(opened.isEmpty()) << dialogs().texts().join(" | ").toStdString();
        for (QWidget* win : opened) {
            resizewindow(win, usersmall);
            bool any = false;
            visitfigures(win, [&](const Tfigureview& v) {
                any = true;
                check(win, v.box);
            });
            EXPECT_TRUE(any) << "no graph shown";
            win->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        dialogs().clear();
        EXPECT_TRUE(watch.blocked.isEmpty());
    }
};

}  // namespace

TEST_F(FigureNames, CategoryNamesShowWholeInASmallWindow) {
    const Tnamedcase cases[] = {
        {{"Diversity indices", "zones"}, 12},
        {{"Multivariate dispersion", "zones", zonetaxa}, 3},
        {{"One-way ANOSIM", "zones", zonetaxa}, 4},
        {{"Indicator species", "zones", zonetaxa}, 15},
        {{"Correlation", "stations", stationmeasures}, 8},
    };
    for (const Tnamedcase& c : cases) {
        SCOPED_TRACE(c.window.caption);
        atusersmall(c.window, [&](QWidget*, grpaintbox* box) {
            grcontext& g = *box->grc();
            ASSERT_TRUE(renderrecorded(g));
            const QStringList names = categorynames(g);
            EXPECT_EQ(names.size(), c.names);
            for (const QString& name : names) EXPECT_TRUE(drawnwhole(g, name)) << name.toStdString() << " is not shown whole";
            figureneeds needs = c.window.needs;
            needs.ownsize = false;
            for (const figurefault& f : allfigurefaults(g, needs)) ADD_FAILURE() << "rule " << f.rule << ": " << f.what;
        });
    }
}

TEST_F(FigureNames, AFitKeepsItsTitleClearOfTheAxisNumbers) {
    for (const char* caption : {"Nonlinear fit", "Polynomial"}) {
        SCOPED_TRACE(caption);
        atusersmall({caption, "doses"}, [&](QWidget*, grpaintbox* box) {
            grcontext& g = *box->grc();
            ASSERT_TRUE(renderrecorded(g));
            ASSERT_FALSE(g.title.isEmpty());
            // The graph keeps a readable plot area (it scrolls in its place)
            // rather than squeeze its curve beside the options.
            EXPECT_GE(box->width(), 240);
            EXPECT_GE(box->height(), 200);
            for (const figurefault& f : allfigurefaults(g, {})) ADD_FAILURE() << "rule " << f.rule << ": " << f.what;
        });
    }
}

TEST_F(FigureNames, MatrixCellsStaySquareSoCirclesStayRound) {
    // A circle's area tells a correlation or an indicator value: a cell
    // stretched one way would draw it as an ellipse, the other plot style.
    const Tfigurewindow windows[] = {{"Correlation", "stations", stationmeasures}, {"Indicator species", "zones", zonetaxa}};
    for (const Tfigurewindow& w : windows) {
        SCOPED_TRACE(w.caption);
        atusersmall(w, [&](QWidget* win, grpaintbox* box) {
            for (const QSize size : {usersmall, QSize(900, 420), QSize(520, 700)}) {
                resizewindow(win, size);
                grcontext& g = *box->grc();
                ASSERT_TRUE(renderrecorded(g));
                EXPECT_NEAR(g.scalex, g.scaley, 1e-9 * g.scalex) << size.width() << " x " << size.height();
            }
        });
    }
}

TEST_F(FigureNames, AnosimBoxesAreNamedAsTheGroupsOfThePairwiseTable) {
    atusersmall({"One-way ANOSIM", "zones", zonetaxa}, [&](QWidget*, grpaintbox* box) {
        const grcontext& g = *box->grc();
        EXPECT_EQ(g.xlabelstringlist.mid(0, g.M),
                  QStringList({"Between", "Intertidal flat", "Subtidal channel", "Salt marsh"}));
    });
}
