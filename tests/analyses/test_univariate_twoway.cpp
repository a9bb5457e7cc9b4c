/*
 * Checks the two-way ANOVA calculations, crossed, nested and repeated-measures, against reference
 * values computed in R, and then the windows that present them. The calculation tests build small
 * 1-based inputs in code, call the compute functions directly and compare sums, F values,
 * probabilities and report fragments. The window tests write the same kind of data into the main
 * form's sheet, select it, run execute() and read back the report, the grid and the graph context.
 * Refusals arrive as exceptions in the first group and as recorded dialogs in the second, so the
 * window tests clear that shared record before each new expectation.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <QRadioButton>
#include <QCheckBox>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>

#include "analyses/univariate/twowayanovaCompute.h"
#include "analyses/univariate/twowayanovaUnit.h"
#include "analyses/univariate/twowayrepmeasUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "platform/reportview.h"
#include "support/reportlayout.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

const NumFormat plain = [](double v, int) { return QString::number(v, 'g', 12); };

// 2 x 3 crossed design, 4 values per cell, cells in the order A outer.
const std::vector<double> Y = {12.1, 13.4, 11.8, 12.9, 14.2, 15.1, 13.7, 14.9, 16.3, 15.8, 17.2, 16.1,
                               11.2, 10.9, 12.3, 11.7, 15.6, 16.2, 14.8, 15.9, 13.1, 12.4, 13.8, 12.6};

// Builds the design from the position of each value alone, so y must keep the cell order of Y. The
// arrays count from 1, which is why the code arrays get one slot more than there are values; slot
// 0 stays 0 and stands for no observation.
TwowayInput crossed(std::vector<double> y = Y) {
    TwowayInput in;
    in.values = TarrayD::fromRange(y.begin(), y.end());
    in.acodes.setlength(y.size() + 1, 0);
    in.bcodes.setlength(y.size() + 1, 0);
    for (int i = 1; i <= static_cast<int>(y.size()); ++i) {
        // Twelve values make one A level and four make one B level within it. For i = 17, A is 16
        // / 12 + 1 = 2 and B is (16 % 12) / 4 + 1 = 2, so the value belongs to cell (2, 2).
        in.acodes[i] = (i - 1) / 12 + 1;
        in.bcodes[i] = ((i - 1) % 12) / 4 + 1;
    }
    in.aname = "Dose";
    in.bname = "Site";
    return in;
}

// The tolerances for the sum of squares and F are relative above 1 and absolute below it. The one
// for p has a floor of 1e-8, which dominates for very small probabilities. The one for Fcrit is
// purely relative, so an expected 0 is met only by exactly 0; the repeated-measures test relies on
// that.
void expectLine(const AnovaLine& l, double ss, int df, double F, double p, double Fcrit) {
    EXPECT_NEAR(l.ss, ss, 1e-9 * std::max(1.0, ss));
    EXPECT_EQ(l.df, df);
    EXPECT_NEAR(l.F, F, 1e-8 * std::max(1.0, F));
    EXPECT_NEAR(l.p, p, 1e-8 + 1e-6 * p);
    EXPECT_NEAR(l.Fcrit, Fcrit, 1e-6 * Fcrit);
}

// Gives the message of a refused calculation, or an empty string when the calculation succeeds, so
// a test can expect "" to say that the input is accepted. Exceptions of other types are not caught
// and fail the test.
std::string refusal(const TwowayInput& in, TwowayDesign d) {
    try {
        computetwoanova(in, d, plain);
    } catch (const StelkError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(TwowayAnova, BalancedFixedAndRandomAgainstR) {
    const TwowayAnovaResult f = computetwoanova(crossed(), TwowayDesign::Fixed, plain);
    EXPECT_TRUE(f.balanced);
    EXPECT_EQ(f.r, 2);
    EXPECT_EQ(f.c, 3);
    // R: anova(lm(y ~ A*B)); qf(0.95, d1, 18)
    // a$`F value`, a$`Pr(>F)`, a$`Sum Sq`
    expectLine(f.A, 7.04166666666670, 1, 17.2919508867668, 5.90399839383970e-04, 4.41387341917057);
    expectLine(f.B, 42.97583333333323, 2, 52.7670532060028, 2.96053802206644e-08, 3.55455714566179);
    expectLine(f.AB, 20.48583333333335, 2, 25.1531377899046, 6.12783541775037e-06, 3.55455714566179);
    // The error mean square is 7.33 / 18 = 0.4072, with 24 values less 6 cells as its degrees of
    // freedom. The post-hoc tests further down divide by this same figure.
    EXPECT_NEAR(f.within.ss, 7.33, 1e-9);
    EXPECT_EQ(f.within.df, 18);
    // With equal cell sizes the four sums split the total exactly. The unbalanced test has no such
    // line because this does not hold there.
    EXPECT_NEAR(f.A.ss + f.B.ss + f.AB.ss + f.within.ss, f.sstotal, 1e-9);
    EXPECT_TRUE(f.report.startsWith("<b>FIXED-EFFECTS TWO-WAY ANOVA</b><br><br>"));
    EXPECT_TRUE(f.report.contains("<b>Dose:</b><ind x=\"100\">"));
    EXPECT_TRUE(f.report.contains("<b>Interaction:</b>"));
    EXPECT_TRUE(f.report.contains("<b>Total:</b><ind x=\"100\">" + plain(f.sstotal, 6) + "<ind x=\"200\">23<br>"));
    EXPECT_FALSE(f.report.contains("Components"));

    // The random design changes only the divisor of the main effects: they are tested against the
    // interaction mean square, 20.4858 / 2 = 10.2429, instead of the error. F for A falls from
    // 17.29 to 7.0417 / 10.2429 = 0.6875, on 2 denominator degrees of freedom. The interaction
    // itself is still tested against the error, so its p equals that of the fixed design.
    const TwowayAnovaResult r = computetwoanova(crossed(), TwowayDesign::Random, plain);
    // R: FA <- ms[1]/ms[3]; pf(FA, 1, 2, lower.tail=FALSE); qf(0.95, 1, 2)
    expectLine(r.A, 7.04166666667, 1, 0.687466948704392, 0.494228508850739, 18.5128205128205);
    expectLine(r.B, 42.97583333333, 2, 2.09783183500793, 0.322806418572892, 19);
    EXPECT_NEAR(r.AB.p, 6.12783541775037e-06, 1e-11);
    // R: (ms[1]-ms[3])/(n*3), (ms[2]-ms[3])/(n*2), (ms[3]-ms[4])/n, ms[4] with n = 4
    EXPECT_NEAR(r.varA, -0.266770833333331, 1e-10);
    // A component may come out negative and is reported as it is: A gives (7.0417 - 10.2429) / 12
    // = -0.2668. For B the result is (21.4879 - 10.2429) / 8 = 1.4056.
    EXPECT_NEAR(r.varB, 1.40562499999999, 1e-10);
    EXPECT_NEAR(r.varAB, 2.45892361111111, 1e-10);
    EXPECT_NEAR(r.varE, 0.407222222222221, 1e-10);
    EXPECT_TRUE(r.report.startsWith("<b>RANDOM-EFFECTS TWO-WAY ANOVA</b>"));
    EXPECT_TRUE(r.report.contains("<br><b>Components of variance:</b><br><b>Var(Dose):</b><ind x=\"150\">" +
                                  plain(r.varA, 6) + "<br>"));
    EXPECT_TRUE(r.report.endsWith("<b>Var(error):</b><ind x=\"150\">" + plain(r.varE, 6) + "<br>"));
    EXPECT_TRUE(r.report.contains("<b>Var(Dose x Site):</b>"));
}

TEST(TwowayAnova, UnbalancedTakesTypeTwoSumsFromTheRegressions) {
    std::vector<double> y = Y;
    y[4] = MISSING;  // the first value of cell (1, 2) is skipped, not counted
    const TwowayInput in = crossed(y);
    const TwowayAnovaResult f = computetwoanova(in, TwowayDesign::Fixed, plain);
    EXPECT_FALSE(f.balanced);
    // M counts the values used, 23 of the 24 passed in, which leaves 23 - 6 = 17 degrees of
    // freedom for the error.
    EXPECT_EQ(f.M, 23);
    // R: yu <- y[-5]; anova(lm(yu ~ Bu*Au)) for A adjusted for B, qf(0.95, d1, 17),
    // anova(lm(yu ~ Au*Bu)) for B adjusted for A and the interaction
    expectLine(f.A, 8.54003571428571, 1, 20.0826200082339, 0.000328593392936138, 4.45132177246813);
    expectLine(f.B, 45.2271136363636, 2, 53.1777013361279, 4.83026926844829e-08, 3.59153056847508);
    expectLine(f.AB, 18.2625833333333, 2, 21.4730086455332, 2.22768093155871e-05, 3.59153056847508);
    EXPECT_NEAR(f.within.ss, 7.22916666666666, 1e-9);
    EXPECT_EQ(f.within.df, 17);
    // The adjusted sums no longer add up to the total: 8.54 + 45.23 + 18.26 + 7.23 = 79.26,
    // against 77.75 here. The total must therefore come from the data and not from adding the
    // lines.
    EXPECT_NEAR(f.sstotal, 77.7495652173913, 1e-9);
    EXPECT_TRUE(f.report.startsWith("<b>FIXED-EFFECTS TWO-WAY ANOVA (unbalanced, Model II)</b>"));
    // The same input under the random design still gives a result; the report closes with a note
    // where the balanced one lists the components.
    const TwowayAnovaResult r = computetwoanova(in, TwowayDesign::Random, plain);
    EXPECT_TRUE(r.report.endsWith("<br>Unbalanced design (unequal N), components of variance not available<br>"));
}

TEST(TwowayAnova, NestedDesignsRenumberBWithinA) {
    const std::vector<double> y = {5.1, 5.6, 4.9, 6.2, 6.8, 6.4, 5.5, 5.2, 5.9,
                                   7.1, 7.6, 6.9, 8.2, 7.7, 8.4, 6.6, 7.3, 7.0};
    TwowayInput in;
    in.values = TarrayD::fromRange(y.begin(), y.end());
    in.acodes.setlength(19, 0);
    in.bcodes.setlength(19, 0);
    // Three values per pond and nine per lake: i = 10 gets A = 2 and B = 4. The B codes run on
    // from one lake to the next, so the calculation has to renumber them within each lake.
    for (int i = 1; i <= 18; ++i) {
        in.acodes[i] = (i - 1) / 9 + 1;
        in.bcodes[i] = (i - 1) / 3 + 1;  // b1..b6 across both A levels
    }
    in.aname = "Lake";
    in.bname = "Pond";
    const TwowayAnovaResult f = computetwoanova(in, TwowayDesign::NestedFixed, plain);
    // The number of B levels within one A level, not the six distinct codes in the input. B within
    // A then has 2 * (3 - 1) = 4 degrees of freedom and the error 18 - 6 = 12.
    EXPECT_EQ(f.c, 3);
    // R: anova(lm(y ~ A/B)); pf(ms/ms[3], ...); qf(0.95, ...)
    expectLine(f.A, 12.835555555556, 1, 105.497716894977, 2.68007363818027e-07, 4.74722534672251);
    expectLine(f.B, 4.735555555556, 4, 9.73059360730594, 0.000956627809339954, 3.25916672690125);
    EXPECT_EQ(f.within.df, 12);
    EXPECT_TRUE(f.report.startsWith("<b>FIXED-EFFECTS NESTED ANOVA</b>"));
    EXPECT_TRUE(f.report.contains("<b>Pond(Lake):</b>"));
    EXPECT_FALSE(f.report.contains("Interaction"));
    // In the random nested design A is tested against the mean square of B within A, 12.8356 /
    // 1.1839 = 10.84, where the fixed one divides by the error and gets 105.5. The denominator has
    // 4 degrees of freedom instead of 12, which raises the critical value from 4.75 to 7.71.
    const TwowayAnovaResult r = computetwoanova(in, TwowayDesign::NestedRandom, plain);
    // R: ms[1]/ms[2]; pf(FA, 1, 4, lower.tail=FALSE); qf(0.95, 1, 4)
    expectLine(r.A, 12.835555555556, 1, 10.8418582824965, 0.0301390999696183, 7.70864742217679);
    EXPECT_TRUE(r.report.startsWith("<b>RANDOM-EFFECTS NESTED ANOVA</b>"));

    // A level holding fewer B levels than the first: an empty cell, refused
    // instead of a mean of nothing.
    TwowayInput ragged = in;
    // Values 16 to 18 are all of the sixth pond, so the second lake keeps two ponds while the
    // first has three.
    for (int i = 16; i <= 18; ++i) ragged.values[i] = MISSING;
    EXPECT_EQ(refusal(ragged, TwowayDesign::NestedFixed),
              "One or more groups are empty (not all group combinations are given)");
}

TEST(TwowayAnova, Refusals) {
    TwowayInput in = crossed();
    // Values 5 to 8 are the whole of cell (1, 2). Their group codes stay in place, so both factors
    // keep all their levels and only the combination is empty.
    for (int i = 5; i <= 8; ++i) in.values[i] = MISSING;
    EXPECT_EQ(refusal(in, TwowayDesign::Fixed), "One or more groups are empty (not all group combinations are given)");

    // One value per cell.
    TwowayInput one = crossed();
    // Keeps values 1, 5, 9, 13, 17 and 21, the first of each cell. No cell is empty, but nothing
    // is left to estimate the error from.
    for (int i = 1; i <= 24; ++i)
        if ((i - 1) % 4 != 0) one.values[i] = MISSING;
    EXPECT_EQ(refusal(one, TwowayDesign::Fixed),
              "Need more than one value for each level combination (use 2-way ANOVA without replication)");

    std::vector<double> flat(24);
    // The integer division gives the values of a cell one shared number, 0 to 5. The cell means
    // differ, yet the variation within cells is zero and F would have no divisor.
    for (int i = 0; i < 24; ++i) flat[i] = i / 4;
    EXPECT_EQ(refusal(crossed(flat), TwowayDesign::Fixed), "Zero variance - ANOVA failed");

    // A value without its group cannot be placed; a missing value with a
    // missing group is skipped.
    TwowayInput nogroup = crossed();
    nogroup.bcodes[3] = MISSING_INT;
    EXPECT_EQ(refusal(nogroup, TwowayDesign::Fixed), "Group column can not contain unknown values");
    // The unknown group code is still there; only the value has gone. An accepted input shows that
    // missing values are dropped before the group codes are checked.
    nogroup.values[3] = MISSING;
    EXPECT_EQ(refusal(nogroup, TwowayDesign::Fixed), "");

    TwowayInput single = crossed();
    // B keeps its three levels with eight values each, so a single-level A alone is enough for the
    // refusal.
    for (int i = 1; i <= 24; ++i) single.acodes[i] = 1;
    EXPECT_EQ(refusal(single, TwowayDesign::Fixed), "Each factor must have at least two levels");
}

TEST(TwowayAnova, TukeyTablesAgainstPtukey) {
    const TwowayAnovaResult f = computetwoanova(crossed(), TwowayDesign::Random, plain);
    // The names are listed from 0 while the codes count from 1: "lo" belongs to code 1. In the
    // tables at() takes the column first and then the row, with names in row 0 and column 0.
    const QStringList an = {"lo", "hi"}, bn = {"b1", "b2", "b3"};
    const GridTable b = twowayposthoc(f, TwowayPosthoc::Bp, an, bn, plain);
    ASSERT_EQ(b.cols, 4);
    ASSERT_EQ(b.rows, 4);
    EXPECT_EQ(b.at(2, 0), "b2");
    EXPECT_EQ(b.at(0, 3), "b3");
    EXPECT_EQ(b.at(2, 2), "");
    // R: Q <- abs(mB[i]-mB[j])/sqrt(msw/sqrt(nB[i]*nB[j])); ptukey(Q, 3, 18, lower.tail=FALSE)
    // (the error term is the within mean square in the random design too)
    EXPECT_NEAR(b.at(2, 1).toDouble(), 6.2354130525577e-08, 1e-6);
    EXPECT_NEAR(b.at(3, 2).toDouble(), 0.460156603273424, 1e-6);
    EXPECT_EQ(b.at(3, 2), b.at(2, 3));
    EXPECT_EQ(b.fillat(2, 1), significantFill);
    EXPECT_EQ(b.fillat(3, 2), plainFill);
    EXPECT_EQ(b.fillat(1, 1), plainFill);
    const GridTable bq = twowayposthoc(f, TwowayPosthoc::BQ, an, bn, plain);
    // Column 3, row 1 compares b3 with b1. The means are 14.6625 and 12.0375 over 8 values each,
    // so Q = 2.625 / sqrt(0.40722 / 8) = 11.635.
    EXPECT_NEAR(bq.at(3, 1).toDouble(), 11.6347904686616, 1e-9);
    EXPECT_EQ(bq.fillat(3, 1), significantFill);  // coloured by p also when showing Q
    const GridTable a = twowayposthoc(f, TwowayPosthoc::AQ, an, bn, plain);
    EXPECT_EQ(a.rows, 3);
    EXPECT_NEAR(a.at(2, 1).toDouble(), 5.88080791843549, 1e-9);
    // With two levels the Tukey test is the F test over again: Q squared over 2 is 5.8808 * 5.8808
    // / 2 = 17.292, the F of the fixed design. So p equals the fixed p for A, although f was
    // computed as random.
    EXPECT_NEAR(twowayposthoc(f, TwowayPosthoc::Ap, an, bn, plain).at(1, 2).toDouble(), 0.00059039983927911, 1e-6);

    const GridTable in = twowayposthoc(f, TwowayPosthoc::Interactions, an, bn, plain);
    // Only pairs of cells that share a level of one factor are listed, one pair to a row, with the
    // two names followed by Q and p. Comparing all six cells with each other would give 15 pairs
    // instead of 9.
    ASSERT_EQ(in.rows, 10);  // 2*3*2/2 + 3*2*1/2 pairs and the header
    EXPECT_EQ(in.cols, 4);
    EXPECT_EQ(in.at(2, 0), "Q");
    EXPECT_EQ(in.at(3, 0), "p");
    EXPECT_EQ(in.at(0, 1), "lo-b1");
    EXPECT_EQ(in.at(1, 1), "lo-b2");
    EXPECT_EQ(in.at(1, 2), "lo-b3");
    EXPECT_EQ(in.at(1, 3), "hi-b1");
    // R: ptukey(Q, 5, 18, lower.tail=FALSE), 5 the adjusted number of means of a 2 x 3 design
    EXPECT_NEAR(in.at(2, 1).toDouble(), 6.03316210792184, 1e-9);
    EXPECT_NEAR(in.at(3, 1).toDouble(), 0.00372716190293187, 1e-6);
    EXPECT_NEAR(in.at(3, 3).toDouble(), 0.199366871419424, 1e-6);
    EXPECT_EQ(in.fillat(3, 1), significantFill);
    EXPECT_EQ(in.fillat(3, 3), plainFill);
    EXPECT_EQ(in.fillat(0, 1), plainFill);
}

TEST(TwowayAnova, AdjustedNumberOfMeans) {
    struct Case {
        int r, c, k;
    } cases[] = {{2, 3, 5}, {3, 2, 5}, {2, 2, 3}, {3, 7, 13}, {7, 7, 25}, {6, 6, 19}, {3, 8, 24}, {1, 4, 4}};
    // The expected numbers do not depend on which factor comes first (2 x 3 and 3 x 2 both give
    // 5). Up to 7 x 7 they lie below the number of cells, 25 instead of 49, whereas 3 x 8 and 1 x
    // 4 expect the plain product.
    for (const Case& k : cases) EXPECT_EQ(interactionmeans(k.r, k.c), k.k) << k.r << "x" << k.c;
}

namespace {

// Gives each test a main form of its own and an empty dialog record. The record is reached through
// a global function and outlives a test, so without the clearing a dialog of an earlier test would
// count in the next one.
class TwowayWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    // A in column 4, the data in column 5, B in column 6 (a group column may
    // stand on either side of the data).
    void fillcrossed(const std::vector<double>& y) {
        // Row 1 holds the column types, row 2 the names, and the data start in row 3. The "Group"
        // marks in row 1 tell the two factors from the data column between them.
        sheet().setCell(4, 1, "Group");
        sheet().setCell(6, 1, "Group");
        sheet().setCell(4, 2, "Dose");
        sheet().setCell(5, 2, "Length");
        sheet().setCell(6, 2, "Site");
        const char* b[] = {"b1", "b2", "b3"};
        for (int i = 0; i < static_cast<int>(y.size()); ++i) {
            sheet().setCell(4, 3 + i, i < 12 ? "lo" : "hi");
            // A missing value becomes an empty cell, so the window meets it as a user would leave
            // it.
            sheet().setCell(5, 3 + i, ismissing(y[i]) ? "" : QString::number(y[i]).toStdString());
            sheet().setCell(6, 3 + i, b[(i % 12) / 4]);
        }
        // The selection covers the data rows only, 3 to 26 for 24 values. A test that wants
        // another selection has to make it after this call.
        sheet().selectRange(4, 3, 6, 2 + static_cast<int>(y.size()));
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(TwowayWindow, ComputesShowsAndRecomputesOnItsLists) {
    fillcrossed(Y);
    QPointer<TtwowayANOVAForm> w = openform<TtwowayANOVAForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->anova_HTMLText->report().startsWith("<b>FIXED-EFFECTS TWO-WAY ANOVA</b>"));
    EXPECT_TRUE(w->anova_HTMLText->report().contains("<b>Dose:</b>"));
    EXPECT_TRUE(w->anova_HTMLText->report().contains("<b>Site:</b>"));
    // Factor A p values: a 3 x 3 grid with the level names.
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 3);
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 1, 0), "lo");
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 0, 2), "hi");

    // The graph: A on the category axis, one line per B level.
    grcontextP g = w->PaintBox1->grc();
    // The context is fetched once and read again after each change below, so the form has to
    // update this same object and not replace it.
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->legend);
    EXPECT_EQ(g->legendstringlist, QStringList({"b1", "b2", "b3"}));
    EXPECT_EQ(g->xlabelstringlist, QStringList({"lo", "hi"}));
    EXPECT_EQ(g->M, 2);
    EXPECT_EQ(g->xscalestart, 0);
    // The category scale runs from 0 to one past the number of levels, which leaves room on both
    // sides: 3 for the two A levels, 4 once the three B levels take the axis.
    EXPECT_EQ(g->xscaleend, 3);
    EXPECT_EQ(g->ylabeltext, "Length");
    w->BRadio->setChecked(true);
    EXPECT_EQ(g->legendstringlist, QStringList({"lo", "hi"}));
    EXPECT_EQ(g->xscaleend, 4);
    // Flipping moves the category scale to the y axis, and the name of the data column goes to the
    // x axis with the values.
    w->flipCheck->setChecked(true);
    EXPECT_TRUE(g->flipaxes);
    EXPECT_EQ(g->yscalestart, 0);
    EXPECT_EQ(g->yscaleend, 4);
    EXPECT_EQ(g->xlabeltext, "Length");
    EXPECT_TRUE(g->ylabeltext.isEmpty());

    // The cast works only while the entries of the combo box stand in the order of the enum; the
    // same holds for anovaCombo and TwowayDesign below. Setting a different index emits Qt's
    // change signal, which is enough to refresh the window without execute().
    w->posthocCombo->setCurrentIndex(static_cast<int>(TwowayPosthoc::Interactions));
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 10);
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 0, 1), "lo-b1");
    w->anovaCombo->setCurrentIndex(static_cast<int>(TwowayDesign::NestedFixed));
    EXPECT_TRUE(w->anova_HTMLText->report().startsWith("<b>FIXED-EFFECTS NESTED ANOVA"));
    // isHidden() reads the widget's own state. isVisible() would also be false for a grid on a tab
    // that is not in front.
    EXPECT_TRUE(w->TMSFNCGrid2->isHidden());
    w->anovaCombo->setCurrentIndex(static_cast<int>(TwowayDesign::Random));
    EXPECT_FALSE(w->TMSFNCGrid2->isHidden());
    EXPECT_TRUE(w->anova_HTMLText->report().contains("Components of variance"));
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}

TEST_F(TwowayWindow, RefusesBadSelectionsAndKeepsResultsAfterAFailedRecompute) {
    fillcrossed(Y);
    sheet().selectRange(4, 3, 5, 26);  // one group column only
    QPointer<TtwowayANOVAForm> w = openform<TtwowayANOVAForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(),
              QStringList{"Must have at least 4 rows and exactly 3 columns (two group columns, one data)"});
    EXPECT_FALSE(w->isVisible());
    // A selection of the wrong shape is refused before any data are kept. The one-value cells
    // below pass this check and fail only in the calculation.
    EXPECT_EQ(w->arr, nullptr);

    // Balanced cells of one value each: refused in the crossed design.
    dialogs().clear();
    std::vector<double> y = Y;
    for (int i = 0; i < 24; ++i)
        if (i % 4 != 0) y[i] = MISSING;
    fillcrossed(y);
    w->execute();
    EXPECT_EQ(dialogs().texts(),
              QStringList{"Need more than one value for each level combination (use 2-way ANOVA without replication)"});
    EXPECT_FALSE(w->isVisible());

    // Nested data (B levels b1..b3 under lo, b4..b6 under hi) under a
    // nested design; switching to a crossed design fails (empty cells) and
    // leaves the last report and the window as they were.
    dialogs().clear();
    fillcrossed(Y);
    // The rows under "hi" get new names: i = 16 becomes "b" + (4 + 4 / 4) = "b5". Read as a
    // crossed design this is 2 x 6 cells, half of them empty.
    for (int i = 12; i < 24; ++i) sheet().setCell(6, 3 + i, "b" + std::to_string(4 + (i % 12) / 4));
    w->anovaCombo->setCurrentIndex(static_cast<int>(TwowayDesign::NestedFixed));
    dialogs().clear();  // the change recomputed the refused copy it still holds
    w->execute();
    ASSERT_TRUE(w->isVisible()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->c, 3);
    EXPECT_TRUE(w->anova_HTMLText->report().contains("<b>Site(Dose):</b><ind x=\"100\">"));
    const QString before = w->anova_HTMLText->report();
    w->anovaCombo->setCurrentIndex(static_cast<int>(TwowayDesign::Fixed));
    EXPECT_EQ(dialogs().texts(), QStringList{"One or more groups are empty (not all group combinations are given)"});
    EXPECT_EQ(w->anova_HTMLText->report(), before);
    EXPECT_TRUE(w->isVisible());
    w->close();
}

namespace {

// a = 2, b = 3, s = 4; subjects innermost, A outermost.
const std::vector<double> R = {5.2, 6.1, 4.8, 5.9, 6.3, 7.0, 5.5, 6.8, 7.1, 8.2, 6.4, 7.5,
                               5.0, 5.7, 4.9, 6.6, 7.4, 8.3, 6.2, 7.9, 9.1, 9.9, 8.0, 9.6};

// Fills the design in order or back to front. The codes travel with their value, so both inputs
// describe the same data: R[0] stands at 1 or at 24, each time as subject 1 in cell (1, 1).
RepmeasInput repmeas(bool reversed) {
    RepmeasInput in;
    in.a = 2;
    in.b = 3;
    in.s = 4;
    in.values.setlength(25, 0.0);
    in.acodes.setlength(25, 0);
    in.bcodes.setlength(25, 0);
    in.scodes.setlength(25, 0);
    for (int i = 0; i < 24; ++i) {
        const int at = reversed ? 24 - i : i + 1;
        in.values[at] = R[i];
        in.scodes[at] = i % 4 + 1;
        in.bcodes[at] = (i / 4) % 3 + 1;
        in.acodes[at] = i / 12 + 1;
    }
    return in;
}

std::string repmeasrefusal(const RepmeasInput& in) {
    try {
        computetwowayrepmeas(in, plain);
    } catch (const StelkError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(TwowayRepmeas, AgainstAovWithErrorStrata) {
    // Running both orders shows that the calculation goes by the codes and not by the position of
    // a value.
    for (bool reversed : {false, true}) {
        const RepmeasResult r = computetwowayrepmeas(repmeas(reversed), plain);
        // R: summary(aov(y ~ A*B + Error(S/(A*B)))), strata S:A, S:B, S:A:B
        expectLine(r.A, 5.801666666666671, 1, 78.5187969924815, 0.00303004019142086, 0);
        // Each effect has its own error term, its interaction with the subjects: for B, (29.1733 /
        // 2) / (0.73 / 6) = 119.89. The last argument is 0 because these lines carry no critical
        // value.
        expectLine(r.B, 29.173333333333336, 2, 119.890410958904, 1.45482171394121e-05, 0);
        expectLine(r.AB, 3.253333333333336, 2, 32.1758241758244, 0.000620341618334488, 0);
        EXPECT_NEAR(r.AS.ss, 0.221666666666666, 1e-10);
        EXPECT_EQ(r.AS.df, 3);
        EXPECT_NEAR(r.BS.ss, 0.730000000000003, 1e-10);
        EXPECT_EQ(r.BS.df, 6);
        EXPECT_NEAR(r.ABS.ss, 0.303333333333331, 1e-10);
        EXPECT_EQ(r.ABS.df, 6);
        // R: sum((y-mean(y))^2); the subjects' stratum 9.315 (df 3) completes the total
        EXPECT_NEAR(r.sstotal, 48.7983333333333, 1e-9);
        EXPECT_NEAR(r.A.ss + r.B.ss + r.AB.ss + r.AS.ss + r.BS.ss + r.ABS.ss + 9.315, r.sstotal, 1e-9);
        // The cell means are indexed from 1, A first: [2][3] is the last four values of R.
        EXPECT_NEAR(r.meang[2][3], (9.1 + 9.9 + 8.0 + 9.6) / 4, 1e-12);
        EXPECT_TRUE(r.report.startsWith("<b><ind x=\"100\">Sum of sqrs<ind x=\"200\">df"));
        for (const char* label : {"<b>Factor A:</b>", "<b>Factor B:</b>", "<b>A x B:</b>", "<b>A x subj:</b>",
                                  "<b>B x subj:</b>", "<b>A x B x sub:</b>"})
            EXPECT_TRUE(r.report.contains(label)) << label;
        EXPECT_TRUE(r.report.endsWith("<b>Total:</b><ind x=\"100\">" + plain(r.sstotal, 6) + "<ind x=\"200\">23"));
    }
}

TEST(TwowayRepmeas, IncompleteDesignsAreRefused) {
    const std::string incomplete = "Each subject must have exactly one entry for each combination of levels";
    // One subject with a combination twice and another without it: the
    // count is right but the design is not complete.
    RepmeasInput twice = repmeas(false);
    twice.scodes[2] = 1;
    twice.scodes[1] = 2;
    EXPECT_EQ(repmeasrefusal(twice), "");  // only two subjects swapped: still complete
    twice.bcodes[1] = 2;                    // subject 2 now has (1, 2) twice and no (1, 1)
    EXPECT_EQ(repmeasrefusal(twice), incomplete);

    RepmeasInput shorter = repmeas(false);
    // The length includes the unused slot 0, so 24 leaves 23 values while a, b and s still call
    // for 2 * 3 * 4 = 24. The code arrays are cut alike, so the count is the only thing wrong.
    shorter.values.setlength(24);
    for (TarrayI* codes : {&shorter.acodes, &shorter.bcodes, &shorter.scodes}) codes->setlength(24);
    EXPECT_EQ(repmeasrefusal(shorter), incomplete);

    RepmeasInput missing = repmeas(false);
    // Unlike the crossed design, which skips a missing value, this one refuses it, since each
    // subject needs all its combinations.
    missing.values[7] = MISSING;
    EXPECT_EQ(repmeasrefusal(missing), "Data column can not contain unknown values");
}

TEST_F(TwowayWindow, RepeatedMeasuresWindowChecksAndDraws) {
    auto fill = [&](int rows, bool threegroups) {
        sheet().setCell(4, 1, "Group");
        sheet().setCell(5, 1, "Group");
        // Without the third "Group" mark the selection still has four columns, but only two of
        // them count as group columns. This reaches the check of the column types and not just
        // that of the width.
        sheet().setCell(6, 1, threegroups ? "Group" : "-");
        sheet().setCell(4, 2, "Season");
        sheet().setCell(5, 2, "Depth");
        sheet().setCell(6, 2, "Core");
        sheet().setCell(7, 2, "Count");
        const char* depth[] = {"top", "mid", "deep"};
        for (int i = 0; i < rows; ++i) {
            sheet().setCell(4, 3 + i, i < 12 ? "dry" : "wet");
            sheet().setCell(5, 3 + i, depth[(i / 4) % 3]);
            sheet().setCell(6, 3 + i, (threegroups ? "c" : "") + std::to_string(i % 4 + 1));
            sheet().setCell(7, 3 + i, QString::number(R[i]).toStdString());
        }
        sheet().selectRange(4, 3, 7, 2 + rows);
    };
    fill(24, false);
    QPointer<TtwowayrepmeasForm> w = openform<TtwowayrepmeasForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(),
              QStringList{"Must have at least 4 rows and exactly 4 columns (three group columns, one data)"});
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    // Row 26 keeps its text from the fill before but lies outside the new selection, so subject 4
    // lacks the combination wet and deep.
    fill(23, true);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Each subject must have exactly one entry for each combination of levels"});
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    fill(24, true);
    // Row 10 is i = 7. The "?" is read as an unknown group, and the next fill(24, true) writes
    // over it.
    sheet().setCell(6, 10, "?");
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Group column can not contain unknown values"});

    dialogs().clear();
    fill(24, true);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->anova_HTMLText->report().contains("<b>Factor A:</b>"));
    EXPECT_EQ(stelk::test::reportlayoutfaults(*w->anova_HTMLText), "");
    grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    // The levels keep the order in which they first appear in the sheet; sorted by name, "deep"
    // would come first.
    EXPECT_EQ(g->legendstringlist, QStringList({"top", "mid", "deep"}));
    EXPECT_EQ(g->xlabelstringlist, QStringList({"dry", "wet"}));
    EXPECT_EQ(g->ylabeltext, "Count");
    w->BRadio->setChecked(true);
    EXPECT_EQ(g->legendstringlist, QStringList({"dry", "wet"}));
    // M follows the factor on the category axis: three depths now, with one line for each season.
    EXPECT_EQ(g->M, 3);
    w->close();
}
