// The menu table against the menu as it must appear: commands per top menu,
// captions with their odd spellings, the eight shortcuts, the script names.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <map>
#include <set>

#include "app/mainUnit.h"
#include "menu/mainMenu.h"
#include "menu/menuTable.h"
#include "support/testdialogs.h"

using namespace stelk;

namespace {

QString topMenu(const TmenuRow& r) { return QString::fromUtf8(r.path).section(" > ", 0, 0); }

const TmenuRow* findRow(const char* path, const char* caption) {
    for (const TmenuRow& r : menuTable())
        if (QString::fromUtf8(r.path) == path && QString::fromUtf8(r.caption) == caption) return &r;
    return nullptr;
}

}  // namespace

TEST(MenuTable, HasTheCommandsOfEachTopMenuInOrder) {
    const std::vector<std::pair<QString, int>> expected = {
        {"File", 5},        {"Edit", 24},      {"Transform", 14}, {"Plot", 22},      {"Univariate", 24},
        {"Multivariate", 43}, {"Model", 15},   {"Diversity", 11}, {"Timeseries", 21}, {"Geometry", 31},
        {"Stratigraphy", 8}, {"Script", 1},    {"Help", 2}};
    std::vector<std::pair<QString, int>> seen;
    int commands = 0, others = 0;
    for (const TmenuRow& r : menuTable()) {
        if (!r.command) {
            ++others;
            continue;
        }
        ++commands;
        if (seen.empty() || seen.back().first != topMenu(r)) seen.push_back({topMenu(r), 0});
        ++seen.back().second;
    }
    EXPECT_EQ(commands, 221);
    EXPECT_EQ(commands, menuCommandCount);
    EXPECT_EQ(others, 1);
    EXPECT_EQ(seen, expected);

    EXPECT_EQ(QString(menuTable().front().caption), "New");
    EXPECT_EQ(QString(menuTable().back().caption), "About Stelk");
}

TEST(MenuTable, KeepsCaptionsExactlyAsWritten) {
    const std::vector<std::pair<const char*, const char*>> tricky = {
        {"Multivariate > Clustering", "Neighbour  joining"},
        {"Univariate", "Contingency table (chi^2 etc.)"},
        {"Univariate > Two-sample tests", "Two-sample tests (F, t, Mann-Wh, Kolm-Sm etc.)"},
        {"Multivariate > Tests", "Box's M for equal var-covar"},
        {"Stratigraphy", "Distrib. free range conf. interval"},
        {"Diversity", "Sample rarefaction (Mao's tau)"},
        {"Edit", "Remove uninformative rows/columns ..."},
        {"Model > Linear", "Multivariate regression (1 independent, n dependent)"},
        {"Geometry > Outlines (2D) > Elliptic Fourier", "EFA Common Allom. Component"},
        {"Geometry > Point pattern analysis (2D)", "Ripley's K"},
        {"Multivariate > Phylogenetic", "Phyl. indep. contrasts"},
        {"Plot > 3D plots", "Scatter/bubble/line"},
        {"Help", "About Stelk"},
    };
    for (const auto& [path, caption] : tricky) EXPECT_NE(findRow(path, caption), nullptr) << path << " > " << caption;
    EXPECT_EQ(findRow("Multivariate > Clustering", "Neighbour joining"), nullptr);

    std::set<std::pair<std::string, std::string>> unique;
    for (const TmenuRow& r : menuTable()) EXPECT_TRUE(unique.insert({r.path, r.caption}).second) << r.caption;
}

TEST(MenuTable, OnlyTheEightEditingAndFileCommandsHaveShortcuts) {
    const std::map<QString, QString> expected = {{"Open ...", "Ctrl+O"}, {"Save", "Ctrl+S"},  {"Exit", "Ctrl+Q"},
                                                 {"Undo", "Ctrl+Z"},     {"Cut", "Ctrl+X"},   {"Copy", "Ctrl+C"},
                                                 {"Paste", "Ctrl+V"},    {"Select all", "Ctrl+A"}};
    std::map<QString, QString> seen;
    for (const TmenuRow& r : menuTable())
        if (*r.shortcut) seen[r.caption] = r.shortcut;
    EXPECT_EQ(seen, expected);
}

TEST(MenuTable, ScriptNamesAreCaptionsInCapitalsSaveTheListedOnes) {
    // The names that are not simply the caption in capitals.
    const std::map<QString, QString> renamed = {
        {"Log 10", "LOG"},
        {"Procrustes (2D+3D)", "PROCRUSTES"},
        {"Bookstein fitting (2D)", "BOOKSTEIN FITTING"},
        {"Transform (2D)", "LANDMARKS TRANSFORM"},
        {"XY with error bars", "XY GRAPH WITH ERROR BARS"},
        {"One-sample tests (t, Wilcoxon, single-case)", "ONE-SAMPLE TESTS"},
        {"Two-sample tests (F, t, Mann-Wh, Kolm-Sm etc.)", "TWO-SAMPLE TESTS"},
        {"Several-sample tests (ANOVA, Kruskal-Wallis)", "SEVERAL-SAMPLE TESTS"},
        {"Contingency table (chi^2 etc.)", "CONTINGENCY TABLE"},
        {"Principal components (PCA)", "PRINCIPAL COMPONENTS"},
        {"Principal coordinates (PCoA)", "PRINCIPAL COORDINATES"},
        {"Correspondence (CA)", "CORRESPONDENCE"},
        {"Detrended correspondence (DCA)", "DETRENDED CORRESPONDENCE"},
        {"Canonical correspondence (CCA)", "CANONICAL CORRESPONDENCE"},
        {"Discriminant analysis (LDA)", "DISCRIMINANT ANALYSIS"},
        {"Partial Least Squares (PLS)", "PARTIAL LEAST SQUARES"},
        {"Factor analysis (CABFAC)", "FACTOR ANALYSIS"},
        {"Redundancy Analysis (RDA)", "REDUNDANCY ANALYSIS"},
        {"Nonlinear ordination (UMAP)", "NONLINEAR ORDINATION"},
        {"Neighbour  joining", "NEIGHBOUR JOINING"},
        {"Box's M for equal var-covar", "BOX M"},
        {"Parsimony (cladistic)", "PARSIMONY"},
        {"Multivariate regression (1 independent, n dependent)", "MULTIVARIATE REGRESSION"},
        {"Multiple regression (1 dependent, n independent)", "MULTIPLE REGRESSION"},
        {"Multivariate multiple (m indep., n dep.)", "MULTIVARIATE MULTIPLE"},
        {"Species packing (Gaussian)", "SPECIES PACKING"},
        {"Fit spiral", "LOGARITHMIC SPIRAL"},
        {"Sample rarefaction (Mao's tau)", "SAMPLE RAREFACTION"},
        {"Ripley's K", "RIPLEYS K"},
        {"2D PCA (relative warps)", "2D PCA"},
        {"3D PCA (relative warps)", "3D PCA"},
    };
    ASSERT_EQ(renamed.size(), 31u);

    const std::map<QString, int> perMenu = {{"File", 5},       {"Edit", 7},      {"Transform", 14}, {"Plot", 21},
                                            {"Univariate", 23}, {"Multivariate", 35}, {"Model", 15}, {"Diversity", 11},
                                            {"Timeseries", 21}, {"Geometry", 22}};
    std::map<QString, int> counted;
    std::set<QString> names;
    int renamedSeen = 0;
    for (const TmenuRow& r : menuTable()) {
        if (!*r.name) continue;
        const QString caption = r.caption, name = r.name;
        ++counted[topMenu(r)];
        EXPECT_TRUE(names.insert(name).second) << r.name;
        if (auto it = renamed.find(caption); it != renamed.end()) {
            ++renamedSeen;
            EXPECT_EQ(name, it->second);
        } else {
            QString plain = caption.toUpper();
            if (plain.endsWith(" ...")) plain.chop(4);
            EXPECT_EQ(name, plain);
        }
    }
    EXPECT_EQ(names.size(), 174u);
    EXPECT_EQ(renamedSeen, 31);
    EXPECT_EQ(counted, perMenu);
    // A few that scripts cannot run.
    for (auto [path, caption] : {std::pair{"Plot", "Vector plot"}, {"Univariate", "Propagate errors"},
                                 {"Multivariate > Ordination", "Nonlinear ordination (ISOMAP)"},
                                 {"Edit", "Undo"}, {"Help", "Manual"}}) {
        const TmenuRow* r = findRow(path, caption);
        ASSERT_NE(r, nullptr) << caption;
        EXPECT_STREQ(r->name, "") << caption;
    }
}

namespace {

struct MenuCounts {
    int menus = 0, commands = 0, disabled = 0;
};

void countMenu(QMenu* m, MenuCounts& c) {
    ++c.menus;
    for (QAction* a : m->actions()) {
        if (a->menu()) {
            countMenu(a->menu(), c);
        } else {
            ++c.commands;
            if (!a->isEnabled()) ++c.disabled;
        }
    }
}

QMenu* childMenu(const QList<QAction*>& actions, const QString& title) {
    for (QAction* a : actions)
        if (a->menu() && a->menu()->title() == title) return a->menu();
    return nullptr;
}

}  // namespace

TEST(MainMenu, IsBuiltFromTheTableWithUnbuiltCommandsDisabled) {
    stelk::test::dialogs().clear();
    TmainForm form;
    buildMainMenu(form);
    QMenuBar* bar = form.menuBar();

    QStringList tops;
    MenuCounts c;
    for (QAction* a : bar->actions()) {
        ASSERT_NE(a->menu(), nullptr);
        tops << a->menu()->title();
        countMenu(a->menu(), c);
    }
    EXPECT_EQ(tops, QStringList({"File", "Edit", "Transform", "Plot", "Univariate", "Multivariate", "Model",
                                 "Diversity", "Timeseries", "Geometry", "Stratigraphy", "Script", "Help"}));
    // 13 top menus and 22 submenus; 221 commands and the one disabled entry.
    EXPECT_EQ(c.menus, 35);
    EXPECT_EQ(c.commands, 222);
    EXPECT_EQ(c.menus + c.commands, 257);

    int unbuilt = 1;  // the entry that is no command
    for (const TmenuRow& r : menuTable())
        if (r.command && !r.run) ++unbuilt;
    EXPECT_EQ(c.disabled, unbuilt);

    QMenu* ef = childMenu(childMenu(childMenu(bar->actions(), "Geometry")->actions(), "Outlines (2D)")->actions(),
                          "Elliptic Fourier");
    ASSERT_NE(ef, nullptr);
    QStringList efa;
    for (QAction* a : ef->actions()) efa << a->text();
    EXPECT_EQ(efa, QStringList({"EFA coefficients", "EFA PCA", "EFA linear regression, 1 indep.",
                                "EFA Common Allom. Component"}));
    EXPECT_FALSE(ef->actions()[2]->isEnabled());

    QMenu* file = childMenu(bar->actions(), "File");
    EXPECT_EQ(file->actions()[1]->text(), "Open ...");
    EXPECT_EQ(file->actions()[1]->shortcut(), QKeySequence("Ctrl+O"));
    QMenu* help = childMenu(bar->actions(), "Help");
    EXPECT_TRUE(help->actions()[0]->isEnabled());
    EXPECT_TRUE(help->actions()[1]->isEnabled());
}
