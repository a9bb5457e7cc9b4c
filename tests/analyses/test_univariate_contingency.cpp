#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>

#include "analyses/univariate/contingencyUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "platform/reportview.h"
#include "support/reportlayout.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

using Rows = std::vector<std::vector<double>>;

TarrayDD block(const Rows& rows) {
    TarrayDD m(rows.size() + 1, rows[0].size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) m[i + 1][j + 1] = rows[i][j];
    return m;
}

TarrayII counts(const Rows& rows) {
    TarrayII c;
    EXPECT_TRUE(truncatecounts(block(rows), c));
    return c;
}

struct Chi {
    double chisq, df, p, V, C;
};
Chi chi(const Rows& rows) {
    Chi r{};
    const TarrayII t = counts(rows);
    cntab1(t, static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), r.chisq, r.df, r.p, r.V, r.C);
    return r;
}

const NumFormat plain = [](double v, int) { return QString::number(v, 'g', 12); };

double valueAfter(const QString& report, const QString& label, int stops = 1) {
    int at = report.indexOf(label);
    if (at < 0) return NAN;
    for (int i = 0; i < stops; ++i) at = report.indexOf("\">", report.indexOf("<ind", at)) + 2;
    int end = at;
    while (end < report.size() && report[end] != '<' && report[end] != ' ') ++end;
    return report.mid(at, end - at).toDouble();
}

// Rows of matrix(c(20,15,8, 10,12,25, 5,9,14), 3) in R.
const Rows T3 = {{20, 10, 5}, {15, 12, 9}, {8, 25, 14}};

}  // namespace

TEST(ContingencyTests, ChiSquareAgainstR) {
    // R: chisq.test(m, correct=FALSE); V = sqrt(X2/(n (min(r,c)-1))),
    // C = sqrt(X2/(X2+n)).
    const Chi a = chi(T3);
    EXPECT_NEAR(a.chisq, 14.9188210879, 1e-7);
    EXPECT_EQ(a.df, 4);
    EXPECT_NEAR(a.p, 0.00487258321415, 1e-7);
    EXPECT_NEAR(a.V, 0.251426616715, 1e-8);
    EXPECT_NEAR(a.C, 0.335022528887, 1e-8);

    // R: chisq.test(matrix(c(12,5,7,9),2), correct=TRUE)
    const Chi b = chi({{12, 7}, {5, 9}});
    EXPECT_NEAR(b.chisq, 1.45599637881, 1e-7);
    EXPECT_NEAR(b.p, 0.227568214576, 1e-7);
    // Counts within 0.5 of their expectation: Yates' correction stops at 0.
    // R: chisq.test(matrix(c(5,5,5,6),2)) -> X2 = 0, p = 1
    const Chi c = chi({{5, 5}, {5, 6}});
    EXPECT_EQ(c.chisq, 0);
    EXPECT_NEAR(c.p, 1, 1e-12);

    // An empty column takes no part: the test is that of the 2 x 2 table
    // with the correction. R: chisq.test(matrix(c(10,3,4,9),2))
    const Chi d = chi({{10, 4, 0}, {3, 9, 0}});
    EXPECT_EQ(d.df, 1);
    EXPECT_NEAR(d.chisq, 3.86904761905, 1e-7);
    EXPECT_NEAR(d.p, 0.0491844234667, 1e-7);
    EXPECT_NEAR(d.V, 0.385758374905, 1e-8);
    EXPECT_NEAR(d.C, 0.359907875374, 1e-8);
}

TEST(ContingencyTests, ReportsMonteCarloAndFisherAgainstR) {
    const TarrayII t = counts(T3);
    const FisherOutcome fisher = fisheroutcome(t, 3, 3);
    ASSERT_FALSE(fisher.err);
    // R: fisher.test(m)$p.value
    EXPECT_NEAR(fisher.p, 0.00413139817681, 1e-9);
    // R: chisq.test(m, simulate.p.value=TRUE, B=2e6)$p.value -> 0.00448
    const ContingencyReport r = contingencyreport(block(T3), t, false, 20000, fisher, plain);
    EXPECT_NEAR(valueAfter(r.text, "Monte Carlo <i>p</i> :</b>"), 0.00448, 0.0015);
    EXPECT_TRUE(r.text.startsWith("<p align=\"center\"><b>Chi squared</b></p><br>"));
    EXPECT_TRUE(r.text.contains("<b>Rows, columns:</b><ind x=\"110\">3, 3<ind x=\"200\"><b>Degrees freedom:</b>"
                                "<ind x=\"310\">4<br>"));
    EXPECT_NEAR(valueAfter(r.text.mid(r.text.indexOf("s exact")), "(no assoc.):</b>"), 0.00413139817681, 1e-9);
    EXPECT_NEAR(r.chisqorg, 14.9188210879, 1e-7);
    EXPECT_EQ(r.mcfault, 0);
    // No random tables: p = 1.
    EXPECT_TRUE(contingencyreport(block(T3), t, false, 0, fisher, plain)
                    .text.contains("Monte Carlo <i>p</i> :</b><ind x=\"110\">1</p>"));

    // A 2 x 2 table says so; tiny p values are written as a bound.
    // R: chisq.test(matrix(c(40,2,3,38),2))$p.value 6.4e-15, fisher 1.2e-17
    const Rows tiny = {{40, 3}, {2, 38}};
    const TarrayII tt = counts(tiny);
    const ContingencyReport s = contingencyreport(block(tiny), tt, false, 10, fisheroutcome(tt, 2, 2), plain);
    EXPECT_TRUE(s.text.contains("<b>Chi squared</b> (with Yates correction)</p>"));
    EXPECT_EQ(s.text.count("&lt;0.000001"), 2);

    // An empty column: the correction without the suffix, and the random
    // tables drawn over the columns that hold counts. Regression: the empty
    // column stopped the Monte Carlo test ("zero column total", NA).
    // R: the exact conditional p of the Yates chi-square of matrix(c(10,3,4,9),2),
    //   sum(dhyper(a, 14, 12, 13)[cs >= obs]) over the tables a with these margins, 0.04717997039
    const Rows zero = {{10, 4, 0}, {3, 9, 0}};
    const TarrayII zc = counts(zero);
    int fault = -1;
    EXPECT_NEAR(montecarl(zc, 2, 3, 3.869047619047619, 99999, fault), 0.04717997039, 0.004);
    EXPECT_EQ(fault, 0);
    const ContingencyReport z = contingencyreport(block(zero), zc, false, 10, fisher, plain);
    EXPECT_EQ(z.mcfault, 0);
    EXPECT_FALSE(z.text.contains("NA</p>"));
    EXPECT_FALSE(z.text.contains("Yates"));
    // Fewer than two columns with counts (expected proportions read as
    // counts truncate to 0): no random table, NA, and the report says why.
    const Rows props = {{12, 0.25}, {30, 0.5}, {8, 0.25}};
    const ContingencyReport pz = contingencyreport(block(props), counts(props), false, 10, fisher, plain);
    EXPECT_EQ(pz.mcfault, 2);
    EXPECT_TRUE(montecarlmessage(pz.mcfault).isEmpty());
    EXPECT_TRUE(pz.text.contains("Monte Carlo <i>p</i> :</b><ind x=\"110\">NA<br><i>No random tables: fewer than two "
                                 "rows or columns hold counts"));

    // A failed exact test.
    FisherOutcome failed;
    failed.err = true;
    EXPECT_TRUE(contingencyreport(block(T3), t, false, 0, failed, plain)
                    .text.contains("<p align=\"left\">Not available</p><hr><br>"));
    const Rows big = {{3000, 10}, {20, 2500}};
    const FisherOutcome large = fisheroutcome(counts(big), 2, 2);
    EXPECT_TRUE(large.err);
    EXPECT_EQ(large.errmsg, "Table too large for Fisher\u00b4s exact test");
}

TEST(ContingencyTests, SampleAgainstExpectedAgainstR) {
    // R: chisq.test(c(18,25,30,27), p=c(0.2,0.3,0.25,0.25)) -> X2 2.19333,
    // df 3, p 0.533262690122; proportions and counts give the same test.
    FisherOutcome none;
    for (double scale : {1.0, 100.0}) {
        const Rows gof = {{18, 0.2 * scale}, {25, 0.3 * scale}, {30, 0.25 * scale}, {27, 0.25 * scale}};
        const ContingencyReport r = contingencyreport(block(gof), counts(gof), true, 999, none, plain);
        EXPECT_NEAR(r.chisqorg, 2.19333333333, 1e-9);
        EXPECT_NEAR(valueAfter(r.text, "(no assoc.):</b>"), 0.533262690122, 1e-7);
        EXPECT_TRUE(r.text.contains("Degrees freedom:</b><ind x=\"310\">3<br>"));
        EXPECT_FALSE(r.text.contains("Monte Carlo"));
        EXPECT_FALSE(r.text.contains("Fisher"));
    }
    // A row expecting 0 adds nothing but counts in df. R:
    // sum(((s-e')^2/e')[e>0]) with e' = e*sum(s)/sum(e), pchisq(., 3)
    const Rows z = {{18, 20}, {25, 30}, {30, 0}, {27, 25}};
    const ContingencyReport rz = contingencyreport(block(z), counts(z), true, 0, none, plain);
    EXPECT_NEAR(rz.chisqorg, 9.645, 1e-9);
    EXPECT_NEAR(valueAfter(rz.text, "(no assoc.):</b>"), 0.0218377993343, 1e-7);
    // Two rows: no correction is applied, so none is named.
    const Rows two = {{18, 20}, {25, 30}};
    EXPECT_FALSE(contingencyreport(block(two), counts(two), true, 0, none, plain).text.contains("Yates"));
    // Three columns are refused.
    const ContingencyReport bad = contingencyreport(block(T3), counts(T3), true, 0, none, plain);
    EXPECT_EQ(bad.refusal, "Two columns required (sample and expected values)");
    EXPECT_TRUE(bad.text.isEmpty());
}

TEST(ContingencyTests, ResidualTablesAgainstR) {
    // R: cs <- chisq.test(m); cs$expected, cs$residuals, cs$stdres,
    // 2*pnorm(-abs(cs$stdres)), row by row.
    const double expected[] = {12.7542372881, 13.9406779661, 8.30508474576, 13.1186440678, 14.3389830508,
                               8.54237288136, 17.1271186441, 18.7203389831, 11.1525423729};
    const double pearson[] = {2.02888233616,  -1.05542893922, -1.14686042193, 0.519429358522, -0.617686200539,
                              0.156575025144, -2.20542118932, 1.45137402524,  0.852649082558};
    const double adjusted[] = {3.03437457341,  -1.62234339446, -1.56578551793, 0.781575508857, -0.955242872304,
                               0.215068257539, -3.56626609043, 2.41214274617,  1.25864109454};
    const double pvals[] = {0.00241034958133, 0.104729842067, 0.117398837726, 0.434464084775, 0.33945488972,
                            0.829714101624,   0.000362103713735, 0.0158590710826, 0.208159996728};
    const TarrayDD a = block(T3);
    const TarrayII t = counts(T3);
    auto table = [&](ResidualKind k) { return residualtable(a, t, false, k, plain); };
    const auto E = table(ResidualKind::Expected), raw = table(ResidualKind::Raw),
               st = table(ResidualKind::Standardized), adj = table(ResidualKind::Adjusted), p = table(ResidualKind::P),
               bon = table(ResidualKind::Bonferroni);
    int pink = 0, pinkBonferroni = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int k = 3 * i + j;
            EXPECT_NEAR(E[i][j].text.toDouble(), expected[k], 1e-9);
            EXPECT_NEAR(raw[i][j].text.toDouble(), T3[i][j] - expected[k], 1e-9);
            EXPECT_NEAR(st[i][j].text.toDouble(), pearson[k], 1e-9);
            EXPECT_NEAR(adj[i][j].text.toDouble(), adjusted[k], 1e-9);
            EXPECT_NEAR(p[i][j].text.toDouble(), pvals[k], 1e-7);
            EXPECT_NEAR(bon[i][j].text.toDouble(), std::min(1.0, 9 * pvals[k]), 1e-6);
            EXPECT_EQ(p[i][j].significant, pvals[k] < 0.05);
            EXPECT_FALSE(raw[i][j].significant);
            pink += p[i][j].significant;
            pinkBonferroni += bon[i][j].significant;
        }
    EXPECT_EQ(pink, 3);
    EXPECT_EQ(pinkBonferroni, 2);

    // An empty column has no residuals to standardise.
    const Rows zero = {{10, 4, 0}, {3, 9, 0}};
    const auto zs = residualtable(block(zero), counts(zero), false, ResidualKind::Adjusted, plain);
    EXPECT_EQ(zs[0][2].text, "N/A");
    EXPECT_NE(zs[0][0].text, "N/A");

    // Sample against expected: raw and standardized residuals only.
    const Rows gof = {{18, 20}, {25, 16}};
    const auto g = residualtable(block(gof), counts(gof), true, ResidualKind::Standardized, plain);
    EXPECT_NEAR(g[1][0].text.toDouble(), 9 / 4.0, 1e-12);
    EXPECT_EQ(g[1][1].text, "0");
    EXPECT_EQ(residualtable(block(gof), counts(gof), true, ResidualKind::P, plain)[0][0].text, "N/A");
}

TEST(ContingencyTests, CountsAreTruncated) {
    TarrayII c;
    ASSERT_TRUE(truncatecounts(block({{2.7, -1.5}, {3e10, 0}}), c));
    EXPECT_EQ(c[1][1], 2);
    EXPECT_EQ(c[1][2], -1);
    EXPECT_EQ(c[2][1], 2147483647);
    EXPECT_FALSE(truncatecounts(block({{1, MISSING}}), c));
}

TEST(ContingencyTests, DegenerateTablesAreReportedNotFailed) {
    // One cell, one column, one row, no counts, a negative count: every
    // part of the window still produces its report and tables.
    const Rows cases[] = {{{5}}, {{1}, {2}, {3}}, {{1, 2, 3}}, {{0, 0}, {0, 0}}, {{4, -1}, {2, 6}}};
    for (const Rows& rows : cases) {
        const TarrayII t = counts(rows);
        const int r = static_cast<int>(rows.size()), c = static_cast<int>(rows[0].size());
        SCOPED_TRACE(r * 10 + c);
        FisherOutcome f;
        ASSERT_NO_THROW(f = fisheroutcome(t, r, c));
        ContingencyReport rep;
        ASSERT_NO_THROW(rep = contingencyreport(block(rows), t, false, 5, f, plain));
        EXPECT_EQ(rep.text.contains("Not available"), f.err);
        // Random tables need two rows and two columns with positive totals.
        const bool drawable = r > 1 && c > 1 && rows != Rows{{0, 0}, {0, 0}};
        EXPECT_EQ(rep.text.contains("<b>Monte Carlo <i>p</i> :</b><ind x=\"110\">NA"), !drawable);
        EXPECT_EQ(rep.mcfault != 0, !drawable);
        for (int k = 0; k < 6; ++k)
            EXPECT_NO_THROW(residualtable(block(rows), t, false, static_cast<ResidualKind>(k), plain));
        EXPECT_NO_THROW(contingencyreport(block(rows), t, true, 5, f, plain));
        EXPECT_NO_THROW(residualtable(block(rows), t, true, ResidualKind::Raw, plain));
    }
    TarrayII negative = counts({{4, -1}, {2, 6}});
    EXPECT_EQ(fisheroutcome(negative, 2, 2).errmsg, "Exact: All elements of table must be positive");
    // R: fisher.test(matrix(5)), fisher.test(matrix(1:3)), fisher.test(t(1:3))
    // -> "'x' must have at least 2 rows and columns"
    for (const Rows& rows : {Rows{{5}}, Rows{{1}, {2}, {3}}, Rows{{1, 2, 3}}}) {
        const FisherOutcome f = fisheroutcome(counts(rows), static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
        EXPECT_TRUE(f.err);
        EXPECT_EQ(f.errmsg, "Fisher\u00b4s exact test needs a table of at least two rows and two columns");
    }
}

namespace {

class ContingencyWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void fill(const std::vector<std::vector<QString>>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = 0; j < rows[i].size(); ++j)
                form->currentSheet().setCell(4 + static_cast<int>(j), 3 + static_cast<int>(i), rows[i][j].toStdString());
        form->currentSheet().selectRange(4, 3, 3 + static_cast<int>(rows[0].size()), 2 + static_cast<int>(rows.size()));
    }
    static void waitIdle(TanalysisForm* w) { EXPECT_TRUE(stelk::test::waitidle(w)) << "still computing"; }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(ContingencyWindow, RunsTheExactTestInTheBackground) {
    fill({{"20", "10", "5"}, {"15", "12", "9"}, {"8", "25", "14"}});
    form->currentSheet().setCell(4, 2, "Low");
    auto* w = openform<TcontingencyForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->contingency_HTMLText->report(), "Processing ...");
    EXPECT_TRUE(w->processing);
    EXPECT_FALSE(w->computeButton->isEnabled());
    waitIdle(w);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->computeButton->isEnabled());
    EXPECT_FALSE(w->AniIndicator1->isVisible());
    const QString r = w->contingency_HTMLText->report();
    EXPECT_TRUE(r.contains("Fisher\u00b4s exact"));
    EXPECT_NEAR(w->fisherp, 0.00413139817681, 1e-9);  // R: fisher.test(m)
    // The view shows the Monte Carlo and the exact p, not only their labels.
    const QString shown = w->contingency_HTMLText->toPlainText();
    EXPECT_TRUE(shown.contains(QRegularExpression("Monte Carlo p :\\s+0\\.\\d"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QRegularExpression("Fisher\u00b4s exact\\s+p \\(no assoc\\.\\):\\s+0\\.0041314")))
        << shown.toStdString();
    EXPECT_EQ(stelk::test::reportlayoutfaults(*w->contingency_HTMLText), "");

    // The residual tab: names in row 0, the chosen table, pink p values.
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 4);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 4);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 0), "Low");
    w->residCombo->setCurrentIndex(3);  // "p values"
    EXPECT_EQ(gridfill(w->TMSFNCGrid1, 1, 1), significantFill);
    EXPECT_EQ(gridfill(w->TMSFNCGrid1, 2, 1), plainFill);
    EXPECT_EQ(w->residCombo->currentText(), "p values");

    // Recompute rebuilds the report with the current count.
    w->permNumber->setValue(0);
    w->computeButton->click();
    EXPECT_TRUE(w->contingency_HTMLText->report().contains("Monte Carlo <i>p</i> :</b><ind x=\"110\">1</p>"));

    // Three columns cannot be tested against expected values: the report stays.
    const QString before = w->contingency_HTMLText->report();
    w->expectedCheck->setChecked(true);
    EXPECT_EQ(dialogs().texts(), QStringList({"Two columns required (sample and expected values)"}));
    EXPECT_EQ(w->contingency_HTMLText->report(), before);
    EXPECT_TRUE(w->close());
}

TEST_F(ContingencyWindow, ReportsWhatCannotBeComputed) {
    auto* w = openform<TcontingencyForm>(form.get());
    fill({{"3", "?"}, {"4", "5"}});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Missing values not supported"}));
    EXPECT_FALSE(w->isVisible());

    // Too many counts for the exact test; the empty column leaves the Monte
    // Carlo test a 2 x 2 table.
    dialogs().clear();
    fill({{"3000", "10", "0"}, {"20", "2500", "0"}});
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Table too large for Fisher\u00b4s exact test"}));
    const QString r = w->contingency_HTMLText->report();
    EXPECT_TRUE(r.contains("Not available"));
    EXPECT_FALSE(r.contains("NA</p>"));
    const QString shown = w->contingency_HTMLText->toPlainText();
    EXPECT_TRUE(shown.contains("Not available")) << shown.toStdString();

    // A sample column beside expected proportions: opening reads them as
    // counts and says in the report why there is no Monte Carlo p, without
    // a message; the goodness-of-fit test takes the proportions as given.
    // R: chisq.test(c(12, 30, 8), p = c(0.25, 0.5, 0.25))$statistic 2.64, p-value 0.2671353
    dialogs().clear();
    fill({{"12", "0.25"}, {"30", "0.5"}, {"8", "0.25"}});
    w->execute();
    waitIdle(w);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const QString asread = w->contingency_HTMLText->toPlainText();
    EXPECT_TRUE(asread.contains(QRegularExpression("Monte Carlo p :\\s+NA"))) << asread.toStdString();
    EXPECT_TRUE(asread.contains("fewer than two rows or columns hold counts")) << asread.toStdString();
    w->expectedCheck->setChecked(true);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const QString gof = w->contingency_HTMLText->report();
    EXPECT_TRUE(gof.contains(">2.64<")) << gof.toStdString();
    EXPECT_TRUE(gof.contains(">0.26714<")) << gof.toStdString();
    w->expectedCheck->setChecked(false);

    // One cell: the exact test says why in words.
    dialogs().clear();
    for (int col = 4; col <= 6; ++col)
        for (int row = 3; row <= 4; ++row) form->currentSheet().setCell(col, row, "");
    fill({{"7"}});
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(),
              QStringList({"Fisher\u00b4s exact test needs a table of at least two rows and two columns"}));
    EXPECT_TRUE(w->contingency_HTMLText->toPlainText().contains("Not available"));
    EXPECT_TRUE(w->close());
}
