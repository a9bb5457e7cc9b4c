/*
 * Checks the analysis of covariance twice: first the bare computation, against reference values
 * and for the messages it refuses input with, then the window that runs it on a selection of the
 * sheet. The window tests write columns into the sheet, select them, call execute() and read back
 * the report, the group table and the plot objects. Results arrive in the background, so a test
 * has to wait for the window to become idle, or to be gone, before it reads them. Messages collect
 * in the shared dialogs() recorder, which is cleared before each window test and again between
 * cases, so that an exact comparison of texts sees one run only.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

#include "analyses/univariate/ancovaUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::gonewithin;
using stelk::test::waitidle;

namespace {

// Ignores the number of digits asked for and gives 12 significant ones, so table cells can be
// turned back into numbers closely enough to compare, and expected report lines can be built with
// the same formatter.
const NumFormat plain = [](double v, int) { return QString::number(v, 'g', 12); };

const std::vector<double> X1 = {2.1, 3.4, 4.0, 5.2, 6.3}, Y1 = {5.0, 6.9, 7.4, 9.8, 11.1};
const std::vector<double> X2 = {1.8, 2.9, 4.4, 5.0, 6.8}, Y2 = {6.2, 7.1, 9.9, 10.4, 13.9};
const std::vector<double> X3 = {3.0, 3.9, 4.7, 5.9, 7.1, 8.0}, Y3 = {4.9, 6.1, 6.0, 7.9, 8.8, 10.2};

AncovaGroup group(const std::vector<double>& x, const std::vector<double>& y, const char* name) {
    return {TarrayD::fromRange(x.begin(), x.end()), TarrayD::fromRange(y.begin(), y.end()), name};
}

// Returns the refusal's message, or an empty string when the computation went through. Only
// StelkError is caught; another exception escapes and fails the test.
std::string refusal(const std::vector<AncovaGroup>& g) {
    try {
        computeancova(g, plain);
    } catch (const StelkError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Ancova, TwoAndThreeGroupsAgainstR) {
    // R: anova(lm(y ~ x + g)) for the adjusted means and error,
    // anova(lm(y ~ x * g)) row x:g for the slopes, coef(lm(y ~ x + g))[2]
    // for the common slope, sum(resid(lm(y ~ x))^2) for the adjusted total.
    struct Case {
        std::vector<AncovaGroup> groups;
        // Adjusted means, error and total, then the slope test, then the common slope. The sums of
        // squares add up: in the first case 5.5548 + 0.8193 = 6.3741. F follows from them as
        // 5.5548 / (0.8193 / 7) = 47.46.
        double ssM, F, p, ssE, ssT, Fs, ps, bwg;
        std::vector<double> adjusted;
    } cases[] = {
        {{group(X1, Y1, "y1"), group(X2, Y2, "y2")},
         5.554774300502428, 47.4602143956225, 2.33599360935193e-04, 0.819284543878997, 6.37405884438143,
         0.27989506631177, 6.15761791778771e-01, 1.5318260595557, {8.02468173940444, 9.51531826059556}},
        {{group(X1, Y1, "y1"), group(X2, Y2, "y2"), group(X3, Y3, "y3")},
         37.16564821407053, 53.9455720705592, 1.00546011549558e-06, 4.13368290900231, 41.2993311230728,
         10.2037263164282, 3.84680175520689e-03, 1.31897916920453,
         {8.64178424594957, 10.1281638293337, 6.29170993726398}},
    };
    for (const Case& c : cases) {
        const AncovaResult r = computeancova(c.groups, plain);
        const int k = static_cast<int>(c.groups.size());
        EXPECT_NEAR(r.means.ss, c.ssM, 1e-9);
        EXPECT_EQ(r.means.df, k - 1);
        EXPECT_NEAR(r.means.F, c.F, 1e-8 * c.F);
        EXPECT_NEAR(r.means.p, c.p, 1e-8 * c.p);
        EXPECT_NEAR(r.error.ss, c.ssE, 1e-10);
        // One degree of freedom goes to each group's mean and one to the common slope: 10 - 2 - 1
        // = 7 for two groups, 16 - 3 - 1 = 12 for three.
        EXPECT_EQ(r.error.df, r.N - k - 1);
        EXPECT_NEAR(r.sstotal, c.ssT, 1e-9);
        EXPECT_NEAR(r.Fslopes, c.Fs, 1e-8 * c.Fs);
        EXPECT_NEAR(r.pslopes, c.ps, 1e-8);
        EXPECT_NEAR(r.bwg, c.bwg, 1e-12);
        // The first index picks the statistic, the second the group, with names at index 0. An
        // adjusted mean is the group's mean moved along the common slope to the grand mean of x:
        // 8.04 - 1.53183 * (4.2 - 4.19) = 8.02468 for y1.
        for (int i = 1; i <= k; ++i) EXPECT_NEAR(r.groups.at(2, i).toDouble(), c.adjusted[i - 1], 1e-10);
    }
    // Two groups of five pairs: df 1, 7 and 8; slopes df (1, 6) by R's
    // residual df of lm(y ~ x * g).
    const AncovaResult r = computeancova(cases[0].groups, plain);
    // The "<" after the degrees of freedom ends the number, so 1 cannot match the start of 10. The
    // 6 passed to plain has no effect on the text.
    EXPECT_TRUE(r.report.contains("<b>Adj. mean:</b><ind x=\"100\">" + plain(r.means.ss, 6) + "<ind x=\"200\">1<"));
    EXPECT_TRUE(r.report.contains("<b>Adj. error:</b><ind x=\"100\">" + plain(r.error.ss, 6) + "<ind x=\"200\">7<"));
    EXPECT_TRUE(r.report.contains("<b>Adj. total:</b><ind x=\"100\">" + plain(r.sstotal, 6) + "<ind x=\"200\">8<br><br>"));
    EXPECT_TRUE(r.report.endsWith("<b><i>p</i> (same)</b><ind x=\"100\">" + plain(r.pslopes, 6) + "<br>"));
    // R: coef(lm(y1 ~ x1))[2], coef(lm(y2 ~ x2))[2]
    EXPECT_NEAR(r.slopes[1], 1.48666666666667, 1e-12);
    EXPECT_NEAR(r.slopes[2], 1.56367544331005, 1e-12);
    EXPECT_EQ(r.groups.at(1, 0), "Mean");
    EXPECT_EQ(r.groups.at(2, 0), "Adjusted mean");
    EXPECT_EQ(r.groups.at(3, 0), "Slope");
    EXPECT_EQ(r.groups.at(0, 2), "y2");
    EXPECT_NEAR(r.groups.at(1, 1).toDouble(), 8.04, 1e-12);
}

TEST(Ancova, IncompletePairsAndRefusals) {
    // A row with x but no y: out of every sum, but its x still stretches the line.
    std::vector<double> x = X1, y = Y1;
    x.push_back(9.5);
    y.push_back(MISSING);
    const AncovaResult r = computeancova({group(x, y, "y1"), group(X2, Y2, "y2")}, plain);
    EXPECT_EQ(r.N, 10);
    EXPECT_EQ(r.n[1], 5);
    // The largest x of the complete pairs is 6.3; 9.5 comes from the row without y, while F below
    // stays that of the five complete pairs.
    EXPECT_EQ(r.xmax[1], 9.5);
    EXPECT_NEAR(r.means.F, 47.4602143956225, 1e-7);

    EXPECT_EQ(refusal({group({2, 2, 2}, {1, 2, 3}, "a"), group(X2, Y2, "b")}), "Group contains all equal x values");
    // Constant y in the first group leaves no residual yet; in a later group it passes.
    EXPECT_EQ(refusal({group({1, 2, 3}, {0.1, 0.1, 0.1}, "a"), group(X2, Y2, "b")}),
              "Group contains all equal y values");
    // The empty string means that nothing was thrown, so the outcome depends on the order of the
    // groups. In doubles 0.1 + 0.1 + 0.1 is not exactly 0.3, which makes these values a harder
    // case of constant y than whole numbers would be.
    EXPECT_EQ(refusal({group(X2, Y2, "b"), group({1, 2, 3}, {0.1, 0.1, 0.1}, "a")}), "");
    // Two pairs leave the slope test without degrees of freedom.
    EXPECT_EQ(refusal({group({1, 2, MISSING}, {1, 3, 2}, "a"), group(X2, Y2, "b")}),
              "At least three points are required in each group");
}

namespace {

class AncovaWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // Puts the name in row 2 and the values from row 3 down, a missing value as an empty cell.
    // Only v.size() cells are written, so a shorter column leaves the old values below it in
    // place.
    void fill(int col, const std::vector<double>& v, const char* name) {
        form->currentSheet().setCell(col, 2, name);
        for (std::size_t i = 0; i < v.size(); ++i)
            form->currentSheet().setCell(col, 3 + static_cast<int>(i),
                                         ismissing(v[i]) ? "" : QString::number(v[i]).toStdString());
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(AncovaWindow, ShowsReportPlotAndGroupsAndRedrawsLabels) {
    fill(4, X1, "x1");
    fill(5, Y1, "y1");
    fill(6, X2, "x2");
    fill(7, Y2, "y2");
    // Row names go in column 3, outside the selection: rows 3 to 7 become r1 to r5, so "r3" names
    // the third pair of each group.
    for (int r = 3; r <= 7; ++r) form->currentSheet().setCell(3, r, "r" + std::to_string(r - 2));
    form->currentSheet().selectRange(4, 3, 7, 7);
    // A QPointer turns null when the window is deleted, which lets a test notice a window that
    // closes itself instead of touching a dangling pointer.
    QPointer<TancovaForm> w = openform<TancovaForm>(form.get());
    w->execute();
    ASSERT_TRUE(waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->ancova_HTMLText->report().startsWith("<b>Test for equal means, adjusted for covariate</b>"));
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 3);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 1), "y1");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 0), "Adjusted mean");
    EXPECT_NEAR(w->bwg, 1.5318260595557, 1e-12);

    grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    // Counts the labels of the third pair by text, colour and visibility. The context g is fetched
    // once, so the count after the box is ticked shows that the flags changed in that same
    // context.
    auto labels = [&](bool visible) {
        int n = 0;
        for (const grobject& o : g->grobjects)
            if (o.text == "r3" && o.visible == visible && o.Color == 0xFF0000FFu) ++n;
        return n;
    };
    EXPECT_EQ(labels(false), 2);  // one row-name label per group at row 3, hidden
    EXPECT_EQ(labels(true), 0);
    w->labelsCheck->setChecked(true);
    EXPECT_EQ(labels(true), 2);
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}

TEST_F(AncovaWindow, EntryChecksAndClosingAfterARefusal) {
    struct Case {
        int lastcol;
        std::vector<double> y2;
        QString message;
    } cases[] = {
        {5, Y2, "At least four columns required"},
        {6, Y2, "Even number of columns required"},
        {7, {6.2, 7.1, 9.9, 10.4}, "Unequal number of points in x/y columns"},
    };
    for (const Case& c : cases) {
        dialogs().clear();
        // Without this the fifth value of the previous y2, 13.9, would stay in column 7 under the
        // four values of the last case, and the lengths would match again.
        form->currentSheet().deleteCols(4, 4);
        fill(4, X1, "x1");
        fill(5, Y1, "y1");
        fill(6, X2, "x2");
        fill(7, c.y2, "y2");
        form->currentSheet().selectRange(4, 3, c.lastcol, 7);
        QPointer<TancovaForm> w = openform<TancovaForm>(form.get());
        w->execute();
        // These checks are made before execute() returns, so there is no wait; the window is never
        // shown and the test deletes it itself.
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible());
        delete w.data();
    }
    // All x equal in a group: the message, then the window closes itself.
    dialogs().clear();
    fill(4, {2, 2, 2, 2, 2}, "x1");
    // Restores the fifth y value, so that the equal x values are the only reason left to refuse.
    // Columns 5 and 6 still hold the last case's data.
    fill(7, Y2, "y2");
    form->currentSheet().selectRange(4, 3, 7, 7);
    QPointer<TancovaForm> w = openform<TancovaForm>(form.get());
    w->execute();
    EXPECT_TRUE(gonewithin(w));
    EXPECT_EQ(dialogs().texts(), QStringList{"Group contains all equal x values"});
}

TEST_F(AncovaWindow, StopKeepsTheShownResultsOrClosesAWindowWithoutAny) {
    fill(4, X1, "x1");
    fill(5, Y1, "y1");
    fill(6, X2, "x2");
    fill(7, Y2, "y2");
    form->currentSheet().selectRange(4, 3, 7, 7);
    QPointer<TancovaForm> w = openform<TancovaForm>(form.get());
    w->execute();
    ASSERT_TRUE(waitidle(w));
    // The report, a table cell and the number of plot objects are copied now, because the second
    // run overwrites what the window shows before Stop brings it back.
    const QString report = w->ancova_HTMLText->report();
    const QString mean = gridcell(w->TMSFNCGrid1, 1, 1);
    const std::size_t objects = w->PaintBox1->grc()->grobjects.size();

    // Two groups of 60,000 rows: making their quarter of a million plot
    // objects is work that Stop, clicked as soon as the window is busy,
    // ends before it is complete; the report and table of these rows,
    // shown meanwhile, give way to those of before.
    constexpr int rows = 60000;
    TSheet& s = form->currentSheet();
    s.setRowCount(rows + 10);
    // Even c gives the x columns (0 to 100), odd c the y columns (0 to 96). The first row is 0, 5,
    // 2, 15. Both vary within a group, so neither constant-value refusal can end the run before
    // Stop does.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            s.setCell(4 + c, 3 + r, std::to_string(c % 2 == 0 ? (r * 7 + c) % 101 : (r * 13 + 5 * c) % 97));
    s.selectRange(4, 3, 7, 2 + rows);
    w->execute();
    // Stop must meet a run in progress; had the work already finished, the comparisons below would
    // say nothing about stopping.
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    ASSERT_TRUE(waitidle(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->ancova_HTMLText->report(), report);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 1), mean);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), objects);
    EXPECT_NEAR(w->bwg, 1.5318260595557, 1e-12);
    // The window's own fields have to go back along with the display: 5 pairs again, not 60,000.
    EXPECT_EQ(w->Nnonmiss[1], 5);

    // Stopped before its first results, the window has nothing to show.
    QPointer<TancovaForm> second = new TancovaForm(form.get());
    // Created directly, this window is separate from w and has no earlier results to return to. It
    // reads the same large selection, so it is still busy when Stop is clicked, and it then closes
    // without a message.
    second->execute();
    ASSERT_TRUE(second->processing);
    second->stopButton->click();
    EXPECT_TRUE(gonewithin(second));
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}
