#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>

#include "analyses/univariate/anovaCompute.h"
#include "analyses/univariate/anovaUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/valuerange.h"
#include "graph/grpaintbox.h"
#include "platform/reportview.h"
#include "support/busystop.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::oneway;
using stelk::test::dialogs;
using stelk::test::waitidle;

namespace {

TarrayD arr(std::initializer_list<double> v) { return TarrayD::fromValues(v); }

// Three samples with a tie across samples (5.1 in A and C).
const Samples abc = {arr({4.2, 5.1, 3.9, 6.0, 5.5, 4.8}), arr({6.1, 7.3, 5.9, 6.8, 7.0}),
                     arr({5.0, 5.1, 4.4, 6.2, 5.8, 5.3, 4.9})};

const NumFormat plain = [](double v, int) { return QString::number(v, 'g', 12); };

void expectRel(double got, double want, double rel) { EXPECT_NEAR(got, want, rel * std::fabs(want)) << want; }

// Fills a sheet column from row 3 on, with its name in row 2.
void fillColumn(TSheet& s, int col, const std::string& name, const std::vector<std::string>& cells) {
    s.setCell(col, 2, name);
    for (std::size_t i = 0; i < cells.size(); ++i) s.setCell(col, 3 + static_cast<int>(i), cells[i]);
}

double cellnumber(const QTableWidget* g, int col, int row) {
    return gridcell(g, col, row).replace(',', '.').toDouble();
}

}  // namespace

TEST(OnewayAnova, AgainstR) {
    const AnovaResult r = anova(abc, 9999);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.N, 18);
    EXPECT_EQ(r.df_within, 15);
    // R: summary(aov(x ~ g)), x = c(g1, g2, g3), g = rep(A, B, C) with sizes 6, 5, 7
    expectRel(r.SSB, 8.771523809524, 1e-10);
    expectRel(r.SSW, 6.673476190476, 1e-10);
    expectRel(r.F, 9.8579, 1e-4);
    expectRel(r.p, 0.0018481, 1e-4);
    expectRel(r.critF, 3.68232034367324, 1e-8);  // R: qf(0.95, 2, 15)
    // R: (SSB - 2 MSW) / (SSB + SSW + MSW); n0 = (N - sum(n^2)/N)/(k-1); (MSB - MSW)/n0
    expectRel(r.omega2, 0.496021231817839, 1e-10);
    expectRel(r.vargroup, 0.662948998664887, 1e-10);
    expectRel(r.icc, 0.598411831688149, 1e-10);
    // R: anova(lm(abs(x - ave(x, g)) ~ g)) and the same with ave(x, g, FUN = median)
    ASSERT_TRUE(r.leveneMeanP && r.leveneMedianP);
    EXPECT_NEAR(*r.leveneMeanP, 0.67504, 1e-5);
    EXPECT_NEAR(*r.leveneMedianP, 0.67821, 1e-5);
    // R: oneway.test(x ~ g, var.equal = FALSE)
    expectRel(r.welchF, 10.06979129539, 1e-10);
    expectRel(r.welchDf, 9.357597711718, 1e-10);
    expectRel(r.welchP, 0.00464595941227, 1e-7);
    // R: the integrand summed on the 3^12 midpoints of [0, 50000]:
    //   sum(f((seq_len(3^12) - 0.5) * h)) * h, h = 50000 / 3^12  -> 23.4210781951647
    //   integrate(f, 0, 50000)                                     -> 23.4194758934812
    expectRel(r.bayes, 23.4210781951647, 1e-8);
    EXPECT_EQ(bayesverdict(r.bayes), "strong evidence for unequal means");

    // R: TukeyHSD(aov(x ~ g)); ptukey(Q, 3, 15, lower.tail = FALSE)
    const double Q[3][3] = {{0, 5.9641492082101, 1.24310786872375}, {0, 0, 4.98662790193503}};
    const double P[3][3] = {{0, 0.00202693109888, 0.661243715548673}, {0, 0, 0.00807956442332491}};
    for (int i = 1; i <= 3; ++i)
        for (int j = i + 1; j <= 3; ++j) {
            expectRel(r.tukeyQ[i][j], Q[i - 1][j - 1], 1e-10);
            EXPECT_EQ(r.tukeyQ[j][i], r.tukeyQ[i][j]);
            EXPECT_NEAR(r.tukeybP[i][j], P[i - 1][j - 1], 1e-6);
            EXPECT_NEAR(r.tukeyaP[i][j], P[i - 1][j - 1], 5e-4);  // AS 190's own accuracy
        }
    // R: qt(1 - 0.05/(3 * 2), 15)
    expectRel(effectst(3, 15), 2.69373931919649, 1e-4);
    expectRel(r.multiplet[1][2], std::sqrt(r.MSW * (1.0 / 6 + 1.0 / 5)), 1e-12);

    const QString rep = anovareport(r, plain);
    EXPECT_TRUE(rep.startsWith("<b>Test for equal means</b><br><br><b><ind x=\"120\">Sum of sqrs"));
    EXPECT_TRUE(rep.contains("<b>Within groups:</b><ind x=\"120\">6.67347619048<ind x=\"210\">15<ind x=\"250\">"));
    EXPECT_TRUE(rep.contains(QString("Levene") + QChar(0x00B4) + "s test, from medians"));
    EXPECT_TRUE(rep.contains("<b>Total:</b><ind x=\"120\">15.445<ind x=\"210\">17<ind x=\"450\">"));
    EXPECT_TRUE(rep.endsWith(" (strong evidence for unequal means)<br>"));
}

TEST(OnewayAnova, PermutationPAgainstFullEnumeration) {
    // R: every one of the 1680 labellings of 3 groups of 3, counting
    // anova(lm(x ~ factor(l)))[1, 4] >= F0: p = 72/1680 = 0.0428571428571429
    const Samples s = {arr({1.1, 2.3, 1.9}), arr({2.8, 3.1, 2.2}), arr({3.9, 2.6, 3.4})};
    const AnovaResult r = anova(s, 99999);
    ASSERT_TRUE(r.ok);
    expectRel(r.F, 5.30263157894737, 1e-10);
    EXPECT_NEAR(r.permp, 0.0428571428571429, 0.004);  // six standard errors of 99999 draws
    // A p is (c + 1)/100000: a whole number of steps.
    EXPECT_NEAR(r.permp * 100000, std::round(r.permp * 100000), 1e-6);
    // Only the 3! relabellings of a complete separation reach its F:
    // 6/1680 of the labellings, the observed one among them.
    const Samples far = {arr({1, 2, 3}), arr({11, 12, 13}), arr({21, 22, 23})};
    EXPECT_NEAR(anova(far, 99999).permp, 6.0 / 1680, 0.0012);
}

TEST(OnewayAnova, TwoSamplesAndEdgeCases) {
    // Welch with two samples is the unequal-variance t test.
    // R: t.test(g1, g2, var.equal = FALSE): t = -4.07161620686, df = 8.951778120142
    const AnovaResult two = anova({abc[0], abc[1]}, 99);
    ASSERT_TRUE(two.ok);
    expectRel(two.welchF, 4.07161620686 * 4.07161620686, 1e-10);
    expectRel(two.welchDf, 8.951778120142, 1e-10);
    expectRel(two.welchP, 0.00282437246216, 1e-7);

    // Identical samples: F = 0, p = 1, omega^2 = 0, a negative Var(group).
    const AnovaResult same = anova({abc[0], abc[0]}, 99);
    ASSERT_TRUE(same.ok);
    EXPECT_NEAR(same.F, 0, 1e-12);
    EXPECT_NEAR(same.p, 1, 1e-12);
    EXPECT_EQ(same.omega2, 0);
    const double n0 = (12 - 72.0 / 12) / 1;
    expectRel(same.vargroup, -same.MSW / n0, 1e-12);

    const AnovaResult one = anova({abc[0], arr({3})}, 99);
    EXPECT_FALSE(one.ok);
    EXPECT_EQ(one.message, "More than one value must be given in each sample");
    const AnovaResult flat = anova({arr({2, 2, 2}), abc[0], arr({1})}, 99);
    EXPECT_FALSE(flat.ok);
    EXPECT_EQ(flat.message, "Sample contains all equal values (no variance)");  // the first offending sample
    // Unequal values whose variance is lost beside the others' (squares of
    // 1e-323 next to those of 7) are too small to compute with; equal ones
    // are said to be equal.
    const AnovaResult lost = anova({arr({4.94e-324, 1e-323, 2e-323}), arr({4, 7, 3})}, 99);
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.message, toosmalltext);
    const AnovaResult equal = anova({arr({1e-300, 1e-300}), arr({4, 7, 3})}, 99);
    EXPECT_EQ(equal.message, "Sample contains all equal values (no variance)");

    // Equal absolute deviations in every sample: Levene cannot be computed.
    const AnovaResult lev = anova({arr({1, 3}), arr({5, 7}), arr({2, 4})}, 99);
    ASSERT_TRUE(lev.ok);
    EXPECT_FALSE(lev.leveneMeanP.has_value());
    EXPECT_TRUE(anovareport(lev, plain).contains("from means<ind x=\"350\"><i>p</i> (same):</b><ind x=\"450\">N/A<br>"));

    // Many values and a strong effect: the power term of the Bayes factor
    // leaves the range of a double; the report still says something sound.
    Samples big(2);
    std::vector<double> a, b;
    for (int i = 0; i < 1500; ++i) {
        a.push_back(std::sin(i));
        b.push_back(5 + std::cos(i));
    }
    big[0] = TarrayD::fromRange(a.begin(), a.end());
    big[1] = TarrayD::fromRange(b.begin(), b.end());
    const AnovaResult br = anova(big, 9);
    ASSERT_TRUE(br.ok);
    const QString brep = anovareport(br, plain);
    EXPECT_FALSE(std::isnan(br.bayes));
    EXPECT_TRUE(brep.contains("(decisive evidence for unequal means)<br>"));
}

// The tests do not change with the scale of the values: on values below
// 1e-60 they are computed as on any others (they were refused, where the
// two-sample tests computed them), and what is in the values' units comes
// back in them. R, with y <- c(g1, g2, g3) * 1e-70 and g the samples:
// anova(lm(y ~ g)); oneway.test(y ~ g) (Welch); anova(lm(abs(y - ave(y, g))
// ~ g)) and the same with ave(y, g, FUN = median) (Levene from means and
// from medians); tapply(y, g, mean); shapiro.test(residuals(lm(y ~ g))).
TEST(OnewayAnova, LargeSamplesTakeFewerPermutationsAndTheReportSaysHowMany) {
    // Small samples: all 99999 shuffles, and the report says so.
    EXPECT_TRUE(anovareport(onewaytests(abc).anova, plain).contains("Permutation <i>p</i> (n=99999)"));
    // 5,001 values are one past the shuffles' budget: 9999 of them. Three
    // samples far apart are never reached by a shuffle, so p is the least
    // that 9999 shuffles give, 1/10000 (99999 would give 1/100000).
    Samples far(3, TarrayD(1667 + 1));
    for (int g = 0; g < 3; ++g)
        for (int j = 1; j <= 1667; ++j) far[static_cast<std::size_t>(g)][j] = 100.0 * g + j % 7;
    const OnewayResults r = onewaytests(far);
    ASSERT_TRUE(r.anova.ok);
    EXPECT_EQ(r.anova.N, 5001);
    EXPECT_EQ(r.anova.nperm, 9999);
    EXPECT_DOUBLE_EQ(r.anova.permp, 1.0 / 10000);
    EXPECT_TRUE(anovareport(r.anova, plain).contains("Permutation <i>p</i> (n=9999)"));
}

TEST(OnewayAnova, ValuesFarBelowOneAgainstR) {
    const Samples tiny = {arr({2.1e-70, 3.4e-70, 1.9e-70, 2.8e-70, 3.0e-70, 2.5e-70}),
                          arr({4.2e-70, 5.1e-70, 4.8e-70, 5.5e-70, 4.9e-70}),
                          arr({3.1e-70, 2.9e-70, 3.8e-70, 3.3e-70, 3.6e-70, 3.0e-70})};
    const OnewayResults all = onewaytests(tiny);
    const AnovaResult& r = all.anova;
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    expectRel(r.F, 33.1371500471846, 1e-10);
    expectRel(r.p, 4.90750279965597e-06, 1e-8);
    expectRel(r.SSB, 1.47539215686274e-139, 1e-10);
    expectRel(r.SSW, 3.11666666666667e-140, 1e-10);
    expectRel(r.MSW, 2.22619047619050e-141, 1e-10);
    expectRel(r.means[2], 4.9e-70, 1e-12);
    expectRel(r.welchF, 28.0201121480602, 1e-10);
    expectRel(r.welchDf, 8.67460254334417, 1e-10);
    expectRel(r.welchP, 0.000163908721520161, 1e-7);
    ASSERT_TRUE(r.leveneMeanP && r.leveneMedianP);
    expectRel(*r.leveneMeanP, 0.512369009797853, 1e-9);
    expectRel(*r.leveneMedianP, 0.529192472895034, 1e-9);
    expectRel(all.W, 0.9774060024401, 1e-6);
    // The same values times 1e70 give the same tests.
    Samples plainscale = tiny;
    for (TarrayD& x : plainscale)
        for (std::size_t j = 1; j < x.length(); ++j) x[j] *= 1e70;
    const AnovaResult back = anova(plainscale, 99);
    expectRel(back.F, r.F, 1e-12);
    expectRel(back.welchF, r.welchF, 1e-12);
    expectRel(back.SSB * 1e-140, r.SSB, 1e-12);
}

TEST(OnewayRankTests, KruskalDunnAndMannWhitneyAgainstR) {
    const KruskalResult r = kruskal(abc);
    // R: kruskal.test(x ~ g); H without the tie correction by hand from rank(x)
    expectRel(r.Hc, 8.841078807556, 1e-10);
    expectRel(r.H, 8.83195488721803, 1e-10);
    expectRel(r.p, 0.0120277427248, 1e-8);
    EXPECT_EQ(r.T, 6);
    EXPECT_TRUE(kruskalreport(r, plain).endsWith("There is a significant difference between sample medians<br>"));

    // R: z = |Rbar_i - Rbar_j| / sqrt((N(N+1)/12 - T/(12(N-1))) (1/n_i + 1/n_j)), 2 pnorm(-z)
    const double dz[3][3] = {{0, 2.83196028588971, 0.613573922897089}, {0, 0, 2.34565698688407}};
    const double dp[3][3] = {{0, 0.00462635943271171, 0.539496919918522}, {0, 0, 0.0189935781092046}};
    // R: pairwise.wilcox.test(x, g, p.adjust.method = "none", exact = FALSE);
    //    U = min(W, n1 n2 - W) of wilcox.test(exact = FALSE)
    const double mp[3][3] = {{0, 0.0137108300781332, 0.474442900437055}, {0, 0, 0.0148509378873649}};
    const double mu[3][3] = {{0, 1, 15.5}, {0, 0, 2}};
    for (int i = 1; i <= 3; ++i)
        for (int j = i + 1; j <= 3; ++j) {
            expectRel(r.dunnsZ[j][i], dz[i - 1][j - 1], 1e-10);
            EXPECT_NEAR(r.dunnsP[i][j], dp[i - 1][j - 1], 2e-7);  // erfcomp's accuracy
            EXPECT_NEAR(r.dunnbonfP[i][j], std::min(1.0, 3 * r.dunnsP[i][j]), 1e-15);
            EXPECT_NEAR(r.mannwhitP[j][i], mp[i - 1][j - 1], 2e-7);
            EXPECT_EQ(r.mannwhitU[i][j], mu[i - 1][j - 1]);
            EXPECT_EQ(r.mannwhitbonfP[i][j], std::min(1.0, 3 * r.mannwhitP[i][j]));
        }
    // R: p.adjust(p, "holm") < 0.05 flags (1,2) and (2,3) in both tables.
    for (const TarrayBB* f : {&r.seqbonfsig, &r.seqbonfsig_dunn}) {
        EXPECT_TRUE((*f)[2][1] && (*f)[1][2]);
        EXPECT_TRUE((*f)[3][2] && (*f)[2][3]);
        EXPECT_FALSE((*f)[3][1] || (*f)[1][3]);
    }
}

TEST(OnewayRankTests, DegenerateSamples) {
    // An empty sample takes no part: H of the two others. R: kruskal.test(list(g1, g3))
    const KruskalResult e = kruskal({abc[0], TarrayD(1), abc[2]});
    EXPECT_NEAR(e.p, 0.43140141694718, 1e-8);
    EXPECT_EQ(e.dunnsP[1][2], 1);
    EXPECT_EQ(e.mannwhitP[2][3], 1);
    EXPECT_FALSE(std::isnan(e.dunnsZ[1][3]));

    // All values equal: no evidence, no NaN.
    const KruskalResult t = kruskal({arr({2, 2}), arr({2, 2, 2})});
    EXPECT_EQ(t.p, 1);
    EXPECT_EQ(t.dunnsP[1][2], 1);
    EXPECT_EQ(t.mannwhitP[1][2], 1);
    EXPECT_EQ(t.mannwhitU[1][2], 3);  // n1 n2 / 2 for a complete tie

    // Two samples: one pair, and the sequential rule flags it exactly when p < 0.05.
    const KruskalResult two = kruskal({abc[0], abc[1]});
    EXPECT_EQ(two.mannwhitbonfP[1][2], two.mannwhitP[1][2]);
    EXPECT_EQ(two.seqbonfsig[2][1] != 0, two.mannwhitP[2][1] < 0.05);

    // Values far below 1e-60 are ranked like any others. R, with g1..g3
    // these times 1e-70: kruskal.test(list(g1, g2, g3)) (no ties, H = Hc),
    // wilcox.test(g1, g2, exact = FALSE).
    const KruskalResult small = kruskal({arr({1.2e-70, 2.5e-70, 0.8e-70, 1.9e-70, 2.2e-70, 3.3e-70}),
                                         arr({3.1e-70, 4.4e-70, 3.8e-70, 2.9e-70, 4.0e-70}),
                                         arr({5.5e-70, 6.1e-70, 4.9e-70, 5.2e-70, 7.0e-70, 4.2e-70})});
    expectRel(small.H, 12.9816993464052, 1e-12);
    expectRel(small.Hc, 12.9816993464052, 1e-12);
    expectRel(small.p, 0.00151725928566774, 1e-10);
    EXPECT_EQ(small.mannwhitU[1][2], 2);
    EXPECT_NEAR(small.mannwhitP[2][1], 0.0224788733661253, 2e-7);

    // U at exactly n1 n2 / 2 keeps the continuity half: p just below 1.
    double p, U;
    mannwhit(arr({1, 4}), arr({2, 3}), 2, 2, p, U);
    EXPECT_EQ(U, 2);
    EXPECT_LT(p, 1);
    EXPECT_GT(p, 0.6);
}

namespace {

class AnovaWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(AnovaWindow, GroupsBecomeSamplesAndEveryTabIsFilled) {
    sheet().setCell(4, 1, "Group");
    fillColumn(sheet(), 4, "site", {"A", "A", "A", "A", "A", "A", "B", "B", "B", "B", "B", "C", "C", "C", "C", "C", "C", "C", "C"});
    fillColumn(sheet(), 5, "len", {"4.2", "5.1", "3.9", "6.0", "5.5", "4.8", "6.1", "7.3", "5.9", "6.8", "7.0", "5.0",
                                   "5.1", "4.4", "?", "6.2", "5.8", "5.3", "4.9"});
    sheet().selectRange(4, 3, 5, 21);
    auto* w = openform<TanovaForm>(form.get());
    w->execute();
    // The permutation test runs in the background; the window shows what
    // it had until the results are complete.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->processing);
    EXPECT_TRUE(w->stopButton->isVisibleTo(w));
    EXPECT_EQ(w->anova_HTMLText->report(), "Computing ...");
    waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->anovaOK);
    EXPECT_EQ(w->anovaResult().N, 18);  // the "?" is skipped
    EXPECT_TRUE(w->anova_HTMLText->report().startsWith("<b>Test for equal means</b>"));

    // Effects: names in the margins, Bonferroni t intervals of row minus column.
    // R: m1 - m2 -/+ qt(1 - 0.05/6, 15) sqrt(MSW) sqrt(1/6 + 1/5)
    QTableWidget* eff = w->TMSFNCGrid4;
    ASSERT_EQ(eff->rowCount(), 4);
    EXPECT_EQ(gridcell(eff, 0, 1), "A");
    EXPECT_EQ(gridcell(eff, 3, 0), "C");
    EXPECT_EQ(gridcell(eff, 1, 1), "");
    const QStringList lim = gridcell(eff, 2, 1).replace(',', '.').split("; ");
    ASSERT_EQ(lim.size(), 2);
    EXPECT_NEAR(lim[0].toDouble(), -2.79131532979238, 2e-3);
    EXPECT_NEAR(lim[1].toDouble(), -0.615351336874283, 2e-3);
    EXPECT_EQ(gridfill(eff, 2, 1), significantFill);
    EXPECT_EQ(gridfill(eff, 3, 1), plainFill);  // A - C: -1.3258; 0.6734 spans 0
    EXPECT_EQ(gridfill(eff, 1, 3), plainFill);
    EXPECT_EQ(gridcell(eff, 1, 2).left(1), "0");  // the negated interval, positive

    // Tukey: Q below, p above; the algorithm combo changes only p.
    QTableWidget* tk = w->TMSFNCGrid1;
    EXPECT_NEAR(cellnumber(tk, 1, 2), 5.964, 1e-3);  // R: TukeyHSD Q of B - A
    EXPECT_NEAR(cellnumber(tk, 2, 1), 0.002027, 1e-6);
    EXPECT_EQ(gridfill(tk, 3, 1), plainFill);
    EXPECT_EQ(gridfill(tk, 3, 2), significantFill);
    const QString qcell = gridcell(tk, 1, 2);
    w->ComboBox2->setCurrentIndex(0);
    EXPECT_NEAR(cellnumber(tk, 2, 1), 0.002027, 5e-4);
    EXPECT_EQ(gridcell(tk, 1, 2), qcell);

    // Rank tests.
    EXPECT_TRUE(w->kruskal_HTMLText->report().contains("There is a significant difference"));
    QTableWidget* mw = w->TMSFNCGrid2;
    EXPECT_NEAR(cellnumber(mw, 1, 3), 0.4744, 1e-4);  // R: pairwise.wilcox.test, C vs A
    EXPECT_EQ(cellnumber(mw, 3, 1), cellnumber(mw, 1, 3));
    EXPECT_EQ(gridfill(mw, 2, 1), significantFill);
    w->mannwhitCombo->setCurrentIndex(2);  // Bonferroni: 3 x 0.01485 = 0.04455 stays below 0.05
    EXPECT_EQ(gridfill(mw, 3, 2), significantFill);
    EXPECT_EQ(gridfill(mw, 2, 1), significantFill);
    w->mannwhitCombo->setCurrentIndex(3);
    EXPECT_EQ(gridcell(mw, 3, 1), "15.5");
    EXPECT_EQ(gridfill(mw, 2, 1), plainFill);
    QTableWidget* dn = w->TMSFNCGrid3;
    w->dunnsCombo->setCurrentIndex(1);
    EXPECT_EQ(gridfill(dn, 2, 3), significantFill);
    EXPECT_EQ(gridfill(dn, 1, 3), plainFill);
    w->dunnsCombo->setCurrentIndex(3);
    EXPECT_NEAR(cellnumber(dn, 2, 1), 2.832, 1e-3);

    // Residuals: Shapiro-Wilk of the residuals. R: shapiro.test(x - ave(x, g))
    EXPECT_NEAR(w->WLabel->text().replace(',', '.').toDouble(), 0.9702, 1e-4);
    EXPECT_NEAR(w->pLabel->text().replace(',', '.').toDouble(), 0.8002, 1e-4);
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Normal order statistic medians");
    EXPECT_FALSE(w->binsSpin->isEnabled());
    std::size_t normalObjects = w->PaintBox1->grc()->grobjects.size();
    EXPECT_EQ(normalObjects, 19u);  // 18 points and the reference line

    w->ComboBox1->setCurrentIndex(2);
    EXPECT_TRUE(w->binsSpin->isEnabled());
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Frequency");
    w->binsSpin->setValue(1);
    ASSERT_EQ(w->PaintBox1->grc()->grobjects.size(), 1u);  // one bar holding every residual
    // A typed Start equal to End: "No spread in data", no bars; text that
    // is no number changes nothing.
    w->endEdit->setText("1");
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->endbin, 1);
    w->startEdit->setText("1");
    EXPECT_EQ(dialogs().texts(), QStringList({"No spread in data"}));
    EXPECT_TRUE(w->PaintBox1->grc()->grobjects.empty());
    dialogs().clear();
    w->startEdit->setText("abc");
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->startbin, 1);

    w->TabControl1->setCurrentIndex(4);
    w->copyButtonClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Kruskal-Wallis test for equal medians\r\n"));
    w->TabControl1->setCurrentIndex(5);
    w->copyButtonClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("\tA\tB\tC\r\n"));
    w->close();
}

// The Residuals graph of many residuals is made off the interface thread:
// with the tests, and again in the background when an option changes; Stop
// leaves the graph and the options as they were.
TEST_F(AnovaWindow, ManyResidualsAreDrawnOffTheInterfaceThread) {
    const int n = 10001;  // 20,002 residuals
    std::vector<std::string> a, b;
    for (int i = 1; i <= n; ++i) {
        a.push_back(QString::number((i * 37) % 1001 / 10.0).toStdString());
        b.push_back(QString::number((i * 53) % 997 / 10.0 + 20).toStdString());
    }
    sheet().setSize(8, n + 10);
    fillColumn(sheet(), 4, "a", a);
    fillColumn(sheet(), 5, "b", b);
    sheet().selectRange(4, 3, 5, 2 + n);
    auto* w = openform<TanovaForm>(form.get());
    w->execute();
    ASSERT_TRUE(waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->anovaOK);
    const auto normalplot = [&] {
        const grcontext& g = *w->PaintBox1->grc();
        ASSERT_EQ(g.xlabeltext, "Normal order statistic medians");
        ASSERT_EQ(g.grobjects.size(), static_cast<std::size_t>(2 * n + 1));  // the line, then the points
        // R: i <- 1:10001; a <- (i * 37) %% 1001 / 10; b <- (i * 53) %% 997 / 10 + 20;
        // e <- c(a - mean(a), b - mean(b)); range(e); qnorm(1 - 0.5^(1 / 20002))
        const grobject& first = g.grobjects[1];
        const grobject& last = g.grobjects.back();
        // normalinv is good to about 1e-4 this far out (its header).
        EXPECT_NEAR(first.x1, -3.9786537515121725, 2e-4);
        EXPECT_NEAR(first.y1, -49.978242175782420, 1e-9);
        EXPECT_NEAR(last.x1, 3.9786537515121725, 2e-4);
        EXPECT_NEAR(last.y1, 50.021757824217580, 1e-9);
    };
    normalplot();
    {
        const stelk::test::StopAtProgressPoint stop(w);
        w->ComboBox1->setCurrentIndex(1);
        ASSERT_TRUE(stop.clicked);
        EXPECT_TRUE(stop.offered);
    }
    EXPECT_FALSE(w->processing);
    EXPECT_EQ(w->ComboBox1->currentIndex(), 0);
    normalplot();
    w->flipCheck->setChecked(true);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), static_cast<std::size_t>(2 * n + 1));
    EXPECT_NEAR(w->PaintBox1->grc()->grobjects[1].y1, -3.9786537515121725, 2e-4);
    w->flipCheck->setChecked(false);
    w->ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Group means");
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), static_cast<std::size_t>(2 * n));
    // R: mean(a), mean(b)
    EXPECT_NEAR(w->PaintBox1->grc()->grobjects[0].x1, 49.978242175782420, 1e-9);
    EXPECT_NEAR(w->PaintBox1->grc()->grobjects.back().x1, 69.778892110788917, 1e-9);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->close();
}

TEST_F(AnovaWindow, RefusalsAndAFailedAnova) {
    // One data column without groups is one sample.
    fillColumn(sheet(), 4, "a", {"1", "2", "3"});
    sheet().selectRange(4, 3, 4, 5);
    auto* w = openform<TanovaForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Need at least two columns or groups for ANOVA"}));
    EXPECT_FALSE(w->isVisible());

    // A sample of one value: the ANOVA fails, the rank tests still run.
    dialogs().clear();
    fillColumn(sheet(), 5, "b", {"7"});
    sheet().selectRange(4, 3, 5, 5);
    w->execute();
    waitidle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"More than one value must be given in each sample"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->anovaOK);
    EXPECT_EQ(w->anova_HTMLText->report(), "ANOVA failed");
    EXPECT_EQ(w->WLabel->text(), "N/A");
    EXPECT_FALSE(w->startEdit->isEnabled());
    EXPECT_EQ(w->TMSFNCGrid4->rowCount(), 0);
    EXPECT_TRUE(w->kruskal_HTMLText->report().startsWith("<b>Kruskal-Wallis test for equal medians</b>"));
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 3);
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 2, 0), "b");
    EXPECT_TRUE(w->PaintBox1->grc()->grobjects.empty());

    // Used again on a good selection, the open window recomputes with the
    // options as they stand.
    dialogs().clear();
    w->ComboBox1->setCurrentIndex(1);
    fillColumn(sheet(), 5, "b", {"7", "9", "8.5"});
    w->execute();
    EXPECT_FALSE(w->anovaOK);
    waitidle(w);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(w->anovaOK);
    EXPECT_EQ(w->ComboBox1->currentIndex(), 1);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Group means");
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), 6u);
    EXPECT_EQ(w->TMSFNCGrid4->rowCount(), 3);

    // Values below 1e-60 beside ordinary ones: the ANOVA computes them as
    // the two-sample tests do (it refused them), and the rank tests take
    // them too. R: y <- c(1, 2, 3, c(1, 2, 3) * 1e-70); g <- factor(rep(1:2,
    // each = 3)); anova(lm(y ~ g)): F 12, p 0.0257214207425065;
    // kruskal.test(list(c(1, 2, 3), c(1, 2, 3) * 1e-70)): H 3.85714285714286,
    // p 0.0495346134356268.
    dialogs().clear();
    fillColumn(sheet(), 5, "b", {"1e-70", "2e-70", "3e-70"});
    w->execute();
    waitidle(w);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->anovaOK);
    const QString an = w->anova_HTMLText->report();
    EXPECT_TRUE(an.contains("<ind x=\"350\">" + form->myfloat(12, 4, 2) + "<ind x=\"450\">" +
                            form->myfloat(0.0257214207425065, 4, 2)))
        << an.toStdString();
    const QString kw = w->kruskal_HTMLText->report();
    EXPECT_TRUE(kw.contains("(<i>chi</i><sup>2</sup>):</b><ind x=\"150\">" + form->myfloat(3.85714285714286, 4, 2) + "<br>"))
        << kw.toStdString();
    EXPECT_TRUE(kw.contains("<b><i>p</i> (same):</b><ind x=\"150\">" + form->myfloat(0.0495346134356268, 4, 2) + "<br>"))
        << kw.toStdString();
    w->close();
}
