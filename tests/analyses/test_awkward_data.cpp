// What the windows do with data they cannot compute with: values so large
// that sums and squares overflow, values so small that squares and ratios
// underflow, columns without a value or without variation. Each window
// refuses with a message that names the reason, or leaves a cell empty and
// says why; none shows a number that is not finite or a bare library text.
// And the long computations of large tables end promptly on Stop, leaving
// the window usable.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <memory>

#include "analyses/clustering/similarityUnit.h"
#include "app/mainUnit.h"
#include "forms/mixeddistForm.h"
#include "forms/valuerange.h"
#include "platform/eventloop.h"
#include "support/busystop.h"
#include "support/commandrun.h"
#include "support/resulttext.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::Tcolumnspec;

namespace {

Tcolumnspec num(const char* name, std::vector<std::string> cells) { return {"-", name, std::move(cells)}; }
Tcolumnspec group(const char* name, std::vector<std::string> cells) { return {"Group", name, std::move(cells)}; }

const std::vector<std::string> huge = {"1e308", "-1e308", "3", "1e308", "2", "-1e308"};
const std::vector<std::string> tiny = {"4.94e-324", "1e-323", "0", "2e-323", "4.94e-324", "1.5e-323"};
const std::vector<std::string> plain = {"4", "7", "3", "9", "5", "6"};
const std::vector<std::string> other = {"2.5", "3.1", "5.2", "4.8", "6.0", "1.5"};

struct Tcase {
    const char* caption;
    std::vector<Tcolumnspec> columns;
    const char* message;
};

class AwkwardData : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        // The mixed index's choice of indices per type keeps its defaults.
        oldhook = setMixedDialogHook([](TmixeddistForm&) {});
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form.get() && w->isVisible()) w->close();
        withdrawstop();
        setMixedDialogHook(oldhook);
    }
    // Every text the windows show, checked.
    static void expectshownsound(const QSet<QWidget*>& windows) {
        for (QWidget* w : windows)
            for (const QString& t : stelk::test::shownTexts(w))
                EXPECT_EQ(stelk::test::faultyText(t), "") << w->windowTitle().toStdString();
    }
    // Each command, run on its columns, says exactly its message.
    template <std::size_t n>
    void expectrefusals(const Tcase (&cases)[n]) {
        for (const Tcase& c : cases) {
            SCOPED_TRACE(c.caption);
            stelk::test::writecolumns(*form, c.columns);
            dialogs().clear();
            const QSet<QWidget*> opened = stelk::test::runcommand(c.caption);
            EXPECT_EQ(dialogs().texts(), QStringList{c.message});
            expectshownsound(opened);
            for (QWidget* w : opened) w->close();
        }
    }
    std::unique_ptr<TmainForm> form;
    MixedDialogHook oldhook;
};

}  // namespace

TEST_F(AwkwardData, ValuesBeyondTheRangeAreRefusedWithTheReason) {
    const Tcase cases[] = {
        // The shared intakes: sample columns, x-y pairs, grouped rows, tabbed windows.
        {"Summary statistics", {num("a", huge), num("b", plain)}, toolargetext},
        {"Several-sample tests (ANOVA, Kruskal-Wallis)", {num("a", huge), num("b", plain)}, toolargetext},
        {"Polynomial", {num("x", plain), num("y", huge)}, toolargetext},
        {"One-way PERMANOVA",
         {group("g", {"A", "A", "A", "B", "B", "B"}), num("a", huge), num("b", plain)},
         toolargetext},
        {"Principal components (PCA)", {num("a", huge), num("b", plain), num("c", other)}, toolargetext},
        // Windows that read the selection themselves.
        {"Correlation", {num("a", huge), num("b", plain)}, toolargetext},
        {"Two-way ANOVA",
         {group("g1", {"A", "A", "A", "B", "B", "B"}), group("g2", {"x", "y", "x", "y", "x", "y"}), num("v", huge)},
         toolargetext},
        {"Diversity indices", {num("a", huge), num("b", plain)}, toolargetext},
        {"Similarity and distance indices", {num("a", huge), num("b", plain)}, toolargetext},
        {"Box-Cox", {num("a", huge)}, toolargetext},
        {"Mixture analysis", {num("a", huge)}, toolargetext},
        {"K-means", {num("a", huge), num("b", plain)}, toolargetext},
        {"Taxonomic distinctness",
         {group("genus", {"G1", "G1", "G2", "G3", "G3", "G4"}), num("s1", huge)},
         toolargetext},
        {"K-medoids", {num("a", huge), num("b", plain)}, toolargetext},
        // Observed values of the modern samples, then two samples to reconstruct.
        {"WA-PLS", {num("env", {"1e308", "-1e308", "3", "1e308", "", ""}), num("t1", plain), num("t2", other)},
         toolargetext},
        // Where squares and ratios of tiny values break the computation.
        {"Risk/odds", {num("a", {"4.94e-324", "7"}), num("b", {"5", "1e-323"})}, toosmalltext},
        {"Bivariate regression", {num("x", tiny), num("y", plain)}, toosmalltext},
        {"Fit spiral", {num("x", tiny), num("y", other)}, toosmalltext},
        {"Diversity t test", {num("a", tiny), num("b", plain)}, toosmalltext},
        {"Combine errors", {num("value", plain), num("error", tiny)}, toosmalltext},
        {"Weighted average (WA)", {num("env", {"4.94e-324", "1e-323", "0", "2e-323", "", ""}), num("t1", plain), num("t2", other)},
         toosmalltext},
        {"2D Linear regression, 1 indep.",
         {num("size", tiny), num("x1", plain), num("y1", other), num("x2", other), num("y2", plain)},
         toosmalltext},
        // Tests and models that divide by variances and covariances, whose
        // squares of tiny values would otherwise be called no spread.
        {"Several-sample tests (ANOVA, Kruskal-Wallis)", {num("a", tiny), num("b", plain)}, toosmalltext},
        {"Normality tests", {num("a", tiny)}, toosmalltext},
        {"Outlier tests", {num("a", tiny)}, toosmalltext},
        {"One-way ANCOVA", {num("x1", tiny), num("y1", plain), num("x2", other), num("y2", plain)}, toosmalltext},
        {"Two-way ANOVA",
         {group("g1", {"A", "A", "A", "B", "B", "B"}), group("g2", {"x", "y", "x", "y", "x", "y"}), num("v", tiny)},
         toosmalltext},
        {"Box's M for equal var-covar",
         {group("g", {"A", "A", "A", "B", "B", "B"}), num("a", tiny), num("b", plain)},
         toosmalltext},
        {"Discriminant analysis (LDA)",
         {group("g", {"A", "A", "A", "B", "B", "B"}), num("a", tiny), num("b", plain)},
         toosmalltext},
        {"Multivariate normality", {num("a", tiny), num("b", plain)}, toosmalltext},
        {"Multivariate regression (1 independent, n dependent)", {num("x", tiny), num("y", plain), num("z", other)},
         toosmalltext},
        {"Redundancy Analysis (RDA)", {num("a", tiny), num("b", plain), num("c", other), num("d", plain)}, toosmalltext},
        {"Canonical correspondence (CCA)", {num("a", tiny), num("b", plain), num("c", other), num("d", plain)},
         toosmalltext},
        {"Remove trend", {num("x", tiny), num("y", plain)}, toosmalltext},
    };
    expectrefusals(cases);
}

TEST_F(AwkwardData, ColumnsWithoutValuesOrVariationAreRefusedWithTheReason) {
    const std::vector<std::string> none = {"", "?", "", "?", "", "?"};
    const Tcase cases[] = {
        // Gaps filled with the column's mean: a column without values has none.
        {"Multiple regression (1 dependent, n independent)",
         {num("y", plain), num("b", none), num("c", other)},
         "No valid data in column b"},
        {"K-means", {num("a", plain), num("b", none)}, "No valid data in column b"},
        {"2D Linear regression, 1 indep.",
         {num("size", none), num("x1", plain), num("y1", other), num("x2", other), num("y2", plain)},
         "No valid data in column size"},
        {"3D Linear regression, 1 indep.", {num("size", none), num("x1", plain), num("y1", other), num("z1", plain)},
         "No valid data in column size"},
        {"Discriminant analysis (LDA)",
         {group("g", {"A", "A", "A", "B", "B", "B"}), num("a", plain), num("b", none), num("c", other)},
         "No valid data in column b"},
        {"Species packing (Gaussian)", {num("gradient", none), num("t1", plain)}, "No valid data in column gradient"},
        // Missing cells are refused before a column of them alone is
        // called one without variance.
        {"Naive Bayes", {group("g", {"A", "A", "B", "B", "?", "?"}), num("a", plain), num("b", none)},
         "Missing values not supported"},
        {"Regular interpolation", {num("x", plain), num("b", none)}, "No valid data in column b"},
        // No variation where the method divides by it.
        {"Two-way repeated measures ANOVA",
         {group("A", {"a1", "a1", "a2", "a2", "a1", "a1", "a2", "a2"}),
          group("B", {"b1", "b2", "b1", "b2", "b1", "b2", "b1", "b2"}),
          group("subject", {"s1", "s1", "s1", "s1", "s2", "s2", "s2", "s2"}),
          num("v", {"3", "3", "3", "3", "3", "3", "3", "3"})},
         "Zero variance - ANOVA failed"},
        {"Species packing (Gaussian)",
         {num("gradient", {"5", "5", "5", "5", "5", "5"}), num("t1", plain)},
         "The gradient (first column) has no variation"},
    };
    expectrefusals(cases);
}

TEST_F(AwkwardData, AnUndefinedSimilarityIsAnEmptyCellWithTheReason) {
    // Mahalanobis of rows with gaps, one of them all zero: the pairs the
    // index cannot take stay empty, and the window says why.
    stelk::test::writecolumns(*form, {num("a", {"0", "1", "3", "2", "4"}), num("b", {"0", "2", "", "5", "3"}),
                                      num("c", {"0", "", "4", "1", "2"})});
    const QSet<QWidget*> opened = stelk::test::runcommand("Similarity and distance indices");
    ASSERT_EQ(opened.size(), 1);
    auto* w = qobject_cast<TsimilarityForm*>(*opened.begin());
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < w->corrCombo->count(); ++i) {
        SCOPED_TRACE(w->corrCombo->itemText(i).toStdString());
        dialogs().clear();
        w->corrCombo->setCurrentIndex(i);
        stelk::test::waitidle(w);
        expectshownsound({w});
        const QAbstractItemModel* m = w->simGrid->model();
        bool empty = false;
        for (int r = 1; r < m->rowCount(); ++r)
            for (int c = 1; c < m->columnCount(); ++c) empty = empty || m->index(r, c).data().toString().isEmpty();
        // Every empty cell has its reason beside the matrix.
        if (empty && dialogs().requests.empty()) {
            EXPECT_FALSE(w->noteLabel->text().isEmpty());
        }
    }
}

TEST_F(AwkwardData, StopEndsTheLongComputationsOfALargeTable) {
    // 1,500 subjects by 60 treatments: the permutations and the pairwise
    // tests of the repeated-measures window, and the bootstrap of every
    // pair of the bivariate regression, run for many seconds.
    std::vector<Tcolumnspec> big;
    for (int j = 0; j < 60; ++j) {
        Tcolumnspec c{"-", "v" + std::to_string(j + 1), {}};
        for (int i = 0; i < 1500; ++i) c.cells.push_back(std::to_string((i * 7919 + j * 104729) % 1000));
        big.push_back(std::move(c));
    }
    for (const char* caption : {"Several-sample repeated measures tests", "Bivariate regression"}) {
        SCOPED_TRACE(caption);
        stelk::test::writecolumns(*form, big);
        dialogs().clear();
        QSet<QWidget*> opened;
        {
            const stelk::test::StopAtProgressPoint stop;
            opened = stelk::test::runcommand(caption);
            ASSERT_TRUE(stop.clicked);
        }
        ASSERT_EQ(opened.size(), 1);
        auto* w = qobject_cast<TanalysisForm*>(*opened.begin());
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->processing);
        // Stopped, not run to its end: the table of results stays empty.
        const auto* table = w->findChild<QAbstractItemView*>("TMSFNCGrid1");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->model()->rowCount(), 0);
        EXPECT_TRUE(w->closeButton->isEnabled());
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        // The window works on a new selection afterwards.
        stelk::test::writecolumns(*form, {num("a", plain), num("b", other)});
        stelk::test::menucommand(caption).run();
        stelk::test::waitallidle();
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        expectshownsound({w});
        w->close();
    }
}
