// Windows that combine columns value by value take the values of one sheet
// row together, also where the columns start on different rows (a blank
// first cell) or the rows were picked one by one. Regression: they paired
// the i-th value of one column with the i-th value of the other.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSpinBox>
#include <cmath>

#include "analyses/fitting/deboorUnit.h"
#include "analyses/linear/glimUnit.h"
#include "analyses/linear/linmodUnit.h"
#include "analyses/linear/polynomialUnit.h"
#include "analyses/univariate/ancovaUnit.h"
#include "analyses/univariate/survivalUnit.h"
#include "analyses/univariate/twosamplepairedUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "graph/grcontext.h"
#include "plots/polarplotUnit.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

class PairsBySheetRow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    // Cells of grid column col from sheet row `first` on ("" leaves a cell
    // empty).
    void cells(int col, int first, const std::vector<std::string>& v) {
        for (std::size_t i = 0; i < v.size(); ++i) sheet().setCell(col, first + static_cast<int>(i), v[i]);
    }
    void pickRows(std::set<int> rows) {
        TSelection s;
        s.mode = TSelectionMode::Rows;
        s.rows = std::move(rows);
        sheet().setSelection(s);
    }
    // x in rows 3..7, y in rows 4..8: five values each, four sheet rows
    // (4..7) with both, (2, 10), (3, 21), (4, 29), (5, 41).
    void offsetpair(int xcol) {
        cells(xcol, 3, {"1", "2", "3", "4", "5"});
        cells(xcol + 1, 4, {"10", "21", "29", "41", "50"});
    }
    std::unique_ptr<TmainForm> form;
};

// Slots 1.. of a vector.
std::vector<double> values(const TarrayD& v) { return std::vector<double>(v.storage().begin() + 1, v.storage().end()); }

// R: coef(lm(c(10,21,29,41) ~ c(2,3,4,5))) -> -10.1, 10.1; glm() of the
// gaussian family gives the same.
constexpr double kIntercept = -10.1, kSlope = 10.1;

}  // namespace

TEST_F(PairsBySheetRow, TheSelectionsColumnsAreReadOntoItsRows) {
    // Rows 3, 5, 7 and 9 picked; column 4 has values on all of them, column
    // 5 from row 5 on, with decoys on the rows between.
    cells(4, 3, {"1", "100", "2", "100", "3", "100", "4"});
    cells(5, 3, {"", "100", "20", "100", "30", "100", "40"});
    pickRows({3, 5, 7, 9});
    TcolumnsP c;
    ASSERT_TRUE(form->getcolumns(c));
    ASSERT_EQ(c->numrows, 4);
    EXPECT_EQ(c->columnlist[1]->nall, 3);
    const TarrayD a = rowaligned(*c, *c->columnlist[0]), b = rowaligned(*c, *c->columnlist[1]);
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(values(b), (std::vector<double>{MISSING, 20, 30, 40}));
    alignbyrow(*c);
    for (const TcolumnP& col : c->columnlist) {
        EXPECT_EQ(col->nall, 4);
        EXPECT_EQ(col->firstrow, 3);
    }
    EXPECT_EQ(values(c->columnlist[1]->vec), values(b));
}

TEST_F(PairsBySheetRow, RegressionsFitTheRowsWithBothValues) {
    offsetpair(4);
    sheet().selectRange(4, 3, 5, 8);

    auto* lin = openform<TlinmodForm>(form.get());
    lin->execute();
    stelk::test::waitidle(lin);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(lin->slopeLabel->text().replace(',', '.').toDouble(), kSlope);
    EXPECT_EQ(lin->intLabel->text().replace(',', '.').toDouble(), kIntercept);
    lin->close();

    auto* glm = openform<TglimForm>(form.get());
    glm->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(glm->N, 4);
    EXPECT_NEAR(glm->fit.slope, kSlope, 1e-9);
    EXPECT_NEAR(glm->fit.intercept, kIntercept, 1e-9);
    glm->close();

    auto* poly = openform<TpolynomialForm>(form.get());
    poly->execute();
    poly->orderSpin->setValue(1);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(poly->N, 4);
    EXPECT_NEAR(static_cast<double>(poly->a[1]), kIntercept, 1e-9);
    EXPECT_NEAR(static_cast<double>(poly->a[2]), kSlope, 1e-9);
    poly->close();

    // The smoothing spline takes the same four points.
    auto* spline = openform<TdeboorForm>(form.get());
    spline->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_EQ(spline->npoints, 4);
    EXPECT_EQ(spline->x[1], 2);
    EXPECT_EQ(spline->y[1], 10);
    EXPECT_EQ(spline->x[4], 5);
    EXPECT_EQ(spline->y[4], 41);
    spline->close();
}

TEST_F(PairsBySheetRow, AncovaTakesEachGroupsPointsByRow) {
    // Group 1 as above; group 2 starts on the same row in both columns.
    offsetpair(4);
    cells(6, 3, {"1", "2", "3", "4", "5"});
    cells(7, 3, {"2", "4", "7", "8", "10"});
    sheet().selectRange(4, 3, 7, 8);
    auto* w = openform<TancovaForm>(form.get());
    w->execute();
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // R: coef(lm(c(10,21,29,41) ~ c(2,3,4,5)))[2] -> 10.1;
    //    coef(lm(c(2,4,7,8,10) ~ 1:5))[2] -> 2
    EXPECT_NEAR(w->slopes[1], kSlope, 1e-9);
    EXPECT_NEAR(w->slopes[2], 2, 1e-9);
    EXPECT_EQ(w->Nnonmiss[1], 4);
    w->close();
}

TEST_F(PairsBySheetRow, SurvivalPairsATimeWithItsOwnCensorCode) {
    cells(4, 3, {"5", "8", "12", "15", "20"});
    cells(5, 4, {"1", "0", "1", "1", "1"});
    sheet().selectRange(4, 3, 5, 8);
    auto* w = openform<TsurvivalForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_EQ(w->curves().size(), 1u);
    const SurvivalCurve& c = w->curves()[0];
    // R: library(survival); summary(survfit(Surv(c(8,12,15,20), c(1,0,1,1)) ~ 1))
    //    -> n 4, events 3, time 8 15 20, surv 0.75 0.375 0
    EXPECT_EQ(c.ns, 4);
    EXPECT_EQ(c.events, 3);
    ASSERT_EQ(c.nt, 4);
    const double times[] = {0, 8, 15, 20}, surv[] = {1, 0.75, 0.375, 0};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(c.tvecs[i], times[i - 1]) << i;
        EXPECT_NEAR(c.Svecs[i], surv[i - 1], 1e-12) << i;
    }
    w->close();
}

TEST_F(PairsBySheetRow, PairedTestsOnRowsPickedOneByOne) {
    // Rows 3, 5, 7, 9 and 11 picked, the second column empty on row 3; the
    // rows between hold values that are not part of the selection.
    cells(4, 3, {"5.1", "99", "7.3", "99", "6.2", "99", "8.0", "99", "4.4"});
    cells(5, 3, {"", "99", "6.1", "99", "5.3", "99", "7.4", "99", "4.9"});
    pickRows({3, 5, 7, 9, 11});
    auto* w = openform<TtwosamplepairedForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    stelk::test::waitidle(w);
    const PairedData& d = w->pairs();
    ASSERT_EQ(d.N, 4);
    EXPECT_EQ(values(d.vec1), (std::vector<double>{7.3, 6.2, 8.0, 4.4}));
    EXPECT_EQ(values(d.vec2), (std::vector<double>{6.1, 5.3, 7.4, 4.9}));
    // R: t.test(c(5.1,7.3,6.2,8.0,4.4), c(NA,6.1,5.3,7.4,4.9), paired=TRUE)
    //    -> t 1.48323969741913, p 0.234645669512016
    const TarrayD diff = d.vec;
    double mean = 0, ss = 0;
    for (int i = 1; i <= 4; ++i) mean += diff[i] / 4;
    for (int i = 1; i <= 4; ++i) ss += (diff[i] - mean) * (diff[i] - mean);
    EXPECT_NEAR(mean / std::sqrt(ss / 3 / 4), 1.48323969741913, 1e-12);
    EXPECT_TRUE(w->close());
}

TEST_F(PairsBySheetRow, PolarPlotDrawsAnAngleWithItsOwnRadius) {
    // Angles in rows 3..5, radii in rows 4..6: rows 4 (90, 2) and 5 (45, 1).
    cells(4, 3, {"0", "90", "45"});
    cells(5, 4, {"2", "1", "4"});
    sheet().selectRange(4, 3, 5, 6);
    auto* w = new TpolarplotForm(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    std::vector<const grobject*> dots;
    for (const grobject& o : w->grc()->grobjects)
        if (o.otyp == otype::Dot) dots.push_back(&o);
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_NEAR(dots[0]->x1, 0, 1e-12);
    EXPECT_NEAR(dots[0]->y1, 2, 1e-12);
    EXPECT_NEAR(dots[1]->x1, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(dots[1]->y1, std::sqrt(0.5), 1e-12);
    delete w;
}
