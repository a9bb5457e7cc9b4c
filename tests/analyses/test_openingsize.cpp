// A window opens at a size that shows its whole graph where the screen has
// room for it: on tables of a user's own size (seventy rows of thirty-five
// counts, a community table of twenty sites and thirty species, fifty
// named rows)
// the graphs of the windows that draw every row or column open unscrolled
// on every tab; scrolling is for windows made smaller than that.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "support/commandrun.h"
#include "support/figurecheck.h"
#include "support/layoutcheck.h"
#include "support/testdialogs.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// `cols` columns of counts over `rows` named rows: a few abundant columns
// and many rare ones, as in a community table.
struct Tcounts {
    std::vector<Tcolumnspec> columns;
    std::vector<std::string> rownames;
};

Tcounts counts(int rows, int cols, const char* rowstem, const char* colstem, unsigned seed) {
    std::mt19937 r(seed);
    Tcounts t;
    for (int j = 1; j <= cols; ++j) {
        std::poisson_distribution<int> p(j % 5 == 1 ? 12.0 : 2.5);
        Tcolumnspec c{"-", std::string(colstem) + " " + std::to_string(j), {}};
        for (int i = 0; i < rows; ++i) c.cells.push_back(std::to_string(p(r)));
        t.columns.push_back(std::move(c));
    }
    for (int i = 1; i <= rows; ++i) t.rownames.push_back(std::string(rowstem) + " " + std::to_string(i));
    return t;
}

// Fifty named rows over four columns of units far apart (a depth, a
// traffic in thousands, a salinity, a tide): in a covariance ordination the
// widest column stretches the first axis far beyond the others.
Tcounts mixedunits(int rows, unsigned seed) {
    std::mt19937 r(seed);
    std::normal_distribution<double> z(0, 1);
    Tcounts t;
    const struct {
        const char* name;
        double mean, sd;
    } units[] = {{"Depth", 12, 4}, {"Traffic", 1500, 1200}, {"Salinity", 32, 2}, {"Tide", 2.5, 1}};
    for (const auto& u : units) {
        Tcolumnspec c{"-", u.name, {}};
        for (int i = 0; i < rows; ++i) c.cells.push_back(std::to_string(std::abs(u.mean + u.sd * z(r))));
        t.columns.push_back(std::move(c));
    }
    const char* stems[] = {"Wyn", "Ors", "Ash", "Cor", "Fal", "Brye", "Lun", "Esk"};
    const char* ends[] = {"mouth", " Bay", " Sound", "ey", " Quay", "haven", "sunds"};
    for (int i = 0; i < rows; ++i)
        t.rownames.push_back(std::string(stems[i % 8]) + ends[(i / 8) % 7] + (i >= 56 ? std::to_string(i) : ""));
    return t;
}

struct Tcase {
    const char* caption;
    Tcounts table;
    std::function<void(QWidget*)> set;  // options the user sets once it opened
};

class OpeningSize : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        form->show();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form.get() && w->isVisible()) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form.reset();
    }
    std::unique_ptr<TmainForm> form;
};

// Each page of the window's outer tab widget in turn (the window itself
// where it has none).
void eachpage(QWidget* w, const std::function<void(const QString&)>& visit) {
    QTabWidget* tabs = w->findChild<QTabWidget*>();
    if (!tabs) return visit(QString());
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i)) continue;
        tabs->setCurrentIndex(i);
        for (int k = 0; k < 4; ++k) QApplication::processEvents();
        visit(tabs->tabText(i));
    }
}

}  // namespace

TEST_F(OpeningSize, GraphsOfWholeTablesOpenUnscrolled) {
    // The boxes a user ticks to see every name.
    auto check = [](std::vector<const char*> names) {
        return [names](QWidget* w) {
            for (const char* name : names) {
                auto* c = w->findChild<QCheckBox*>(name);
                ASSERT_NE(c, nullptr) << name;
                c->setChecked(true);
            }
        };
    };
    const std::vector<Tcase> cases = {
        {"Principal components (PCA)", counts(20, 30, "Site", "Species", 11), check({"biplotCheck", "labelsCheck"})},
        // Labels and arrows of fifty named rows on axes of unequal span ask
        // for a graph wider than the window first opened: it grows across.
        {"Principal components (PCA)", mixedunits(50, 21), check({"labelsCheck", "biplotCheck"})},
        // The relay plot's canvas is sized for thirty species while its
        // tab is not on view: the window opens as wide as the screen lets
        // it, not at the size it had before.
        {"Correspondence (CA)", counts(20, 30, "Site", "Species", 20), {}},
        {"Classical clustering", counts(20, 30, "Site", "Species", 12), check({"twowayCheck"})},
        {"Classical clustering", counts(70, 35, "Sample", "Taxon", 13), check({"twowayCheck"})},
        {"Mosaic plot", counts(50, 2, "Borehole sample", "Fraction", 14), {}},
        {"Stacked chart", counts(20, 30, "Site", "Species", 17), {}},
        {"Stacked chart", counts(50, 6, "Borehole sample", "Fraction", 15), {}},
        {"Matrix plot", counts(70, 35, "Sample", "Taxon", 16), {}},
        // Seventy slices keep pies of a useful size under a legend of
        // seventy names: the window grows down to show them.
        {"Pie chart", counts(70, 3, "Globigerina sample", "Core", 19), check({"rowlabelsCheck"})},
        // Taller than the screen: it scrolls up and down, and the window
        // grows across by the scroll bar's width rather than scroll
        // sideways too.
        {"Matrix plot", counts(70, 35, "Sample", "Taxon", 18), check({"xlabelsCheck", "ylabelsCheck"})},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " on " + std::to_string(c.table.rownames.size()) + " x " +
                     std::to_string(c.table.columns.size()));
        writecolumns(*form, c.table.columns);
        TSheet& s = form->currentSheet();
        for (std::size_t i = 0; i < c.table.rownames.size(); ++i) s.setCell(3, 3 + static_cast<int>(i), c.table.rownames[i]);
        const QSet<QWidget*> opened = runcommand(c.caption);
        ASSERT_FALSE(opened.isEmpty()) << dialogs().texts().join(" | ").toStdString();
        for (QWidget* w : opened) {
            if (c.set) c.set(w);
            waitallidle();
            for (int k = 0; k < 4; ++k) QApplication::processEvents();
            eachpage(w, [&](const QString& page) {
                EXPECT_EQ(describe(croppedgraphs(w)), "") << "page " << page.toStdString();
            });
            w->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(" | ").toStdString();
        dialogs().clear();
    }
}
