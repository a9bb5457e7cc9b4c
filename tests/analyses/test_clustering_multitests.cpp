#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QLabel>
#include <QRadioButton>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>
#include <cstdint>
#include <map>

#include "analyses/clustering/anosimUnit.h"
#include "analyses/clustering/indvalUnit.h"
#include "analyses/clustering/mantelUnit.h"
#include "analyses/clustering/multinormUnit.h"
#include "analyses/clustering/naivebayesUnit.h"
#include "analyses/clustering/permanovaUnit.h"
#include "analyses/clustering/permdispUnit.h"
#include "analyses/clustering/simperUnit.h"
#include "analyses/clustering/twowayanosimNorepUnit.h"
#include "analyses/clustering/twowayanosimUnit.h"
#include "analyses/clustering/twowaypermanovaUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/random.h"
#include "numlib/permutation.h"
#include "platform/reportview.h"
#include "support/busystop.h"
#include "support/waitidle.h"
#include "support/reportlayout.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayDD matrix(const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size()), m = static_cast<int>(rows[0].size());
    TarrayDD a(n + 1, m + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) a[i][j] = rows[i - 1][j - 1];
    return a;
}

TarrayI codes(const std::vector<int>& v) { return TarrayI::fromRange(v.begin(), v.end()); }

// Twelve rows in three groups of four (the fixture of the R calls below).
const std::vector<std::vector<double>> X12 = {
    {2.1, 3.4, 1.0}, {2.5, 3.1, 1.4}, {1.8, 3.9, 0.7}, {2.9, 2.8, 1.2}, {4.0, 2.2, 2.5}, {3.6, 2.9, 2.1},
    {4.4, 1.8, 2.9}, {3.9, 2.4, 1.9}, {2.2, 1.1, 3.8}, {3.1, 0.6, 4.2}, {2.6, 1.5, 3.1}, {1.9, 0.9, 4.6}};
const std::vector<int> G12 = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};

// Six rows in two groups of three: small enough to enumerate in R.
const std::vector<std::vector<double>> X6 = {{1.0, 2.0}, {1.5, 2.6}, {2.2, 1.9}, {2.8, 3.1}, {3.5, 2.4}, {2.9, 3.9}};
const std::vector<int> G6 = {1, 1, 1, 2, 2, 2};

AnosimInput anosiminput(const std::vector<std::vector<double>>& x, const std::vector<int>& g, int ng, int perms,
                        DistIndex index = DistIndex::Euclidean) {
    AnosimInput in;
    in.data = matrix(x);
    in.M = static_cast<int>(x.size());
    in.N = static_cast<int>(x[0].size());
    in.groups = codes(g);
    in.ng = ng;
    in.dist.index = index;
    in.permutations = perms;
    return in;
}

PermanovaInput permanovainput(const std::vector<std::vector<double>>& x, const std::vector<int>& g, int pg,
                              int perms) {
    PermanovaInput in;
    in.data = matrix(x);
    in.M = static_cast<int>(x.size());
    in.N = static_cast<int>(x[0].size());
    in.groups = codes(g);
    in.pg = pg;
    in.permutations = perms;
    return in;
}

TwoFactorInput twowayinput12(const std::vector<int>& a, const std::vector<int>& b, int perms) {
    TwoFactorInput in;
    const int M = static_cast<int>(a.size());
    in.data = matrix(std::vector<std::vector<double>>(X12.begin(), X12.begin() + M));
    in.M = M;
    in.N = 3;
    in.codesA = codes(a);
    in.codesB = codes(b);
    in.nfacA = *std::max_element(a.begin(), a.end());
    in.nfacB = *std::max_element(b.begin(), b.end());
    in.nameA = "A";
    in.nameB = "B";
    in.permutations = perms;
    return in;
}

const NumFormat plain = [](double v, int) { return QString::number(v, 'g', 12); };

}  // namespace

// ---- The shared permutation helper ------------------------------------------

TEST(MultitestPermutations, ShufflesKeepTheLabelsAndEqualStatisticsCount) {
    TarrayI labels = codes({1, 1, 2, 2, 3, 3, 3});
    for (int r = 0; r < 50; ++r) {
        shufflelabels(labels, 7);
        exchangelabels(labels, 7, 7);
        shufflepositions(labels, {2, 4, 6});
        std::vector<int> count(4, 0);
        for (int i = 1; i <= 7; ++i) ++count[labels[i]];
        EXPECT_EQ(count, std::vector<int>({0, 2, 2, 3}));
    }
    // Positions not listed never move.
    TarrayI fixed = codes({1, 2, 3, 4, 5});
    for (int r = 0; r < 20; ++r) shufflepositions(fixed, {1, 3});
    EXPECT_EQ(fixed[2], 2);
    EXPECT_EQ(fixed[4], 4);
    EXPECT_EQ(fixed[5], 5);
    // A tie with the observed value counts, within rounding.
    EXPECT_TRUE(atleast(0.1 + 0.2, 0.3));
    EXPECT_TRUE(atleast(0.3, 0.1 + 0.2));
    EXPECT_FALSE(atleast(0.2999, 0.3));
    int calls = 0;
    std::vector<int> yields;
    permutationloop(2500, [&](int) { ++calls; }, [&](int i) { yields.push_back(i); });
    EXPECT_EQ(calls, 2500);
    EXPECT_EQ(yields, std::vector<int>({1000, 2000}));
    EXPECT_EQ(permutationcount(10, 1.0, [] { return 1.0; }), 10);  // every tie counts: p = 1
    EXPECT_EQ(resamplingp(permutationcount(0, 1.0, [] { return 2.0; }), 0), 1.0);
}

// ---- One-way ANOSIM ----------------------------------------------------------

TEST(Anosim, StatisticAndPairsAgainstVegan) {
    AnosimInput in = anosiminput(X12, G12, 3, 999);
    AnosimResult r = anosimoverall(in);
    // R: a <- anosim(dist(X), g); a$statistic; rank(dist(X)) means within/between
    EXPECT_NEAR(r.stat.R, 0.958333333333333, 1e-12);
    EXPECT_NEAR(r.stat.rW, 10.5, 1e-12);
    EXPECT_NEAR(r.stat.rB, 42.125, 1e-12);
    EXPECT_GE(r.p, 1.0 / 1000);
    EXPECT_LT(r.p, 0.01);  // exact p = 12!/(4!)^3/3! arrangements, only the observed one reaches 0.958
    // The box plot's ranks: 48 pairs between groups of mean rank rB, 3 x 6
    // within of mean rank rW, each box in order.
    const std::vector<TarrayD> boxes = anosimboxes(r.ranked, in.groups, 12, 3);
    ASSERT_EQ(boxes.size(), 4u);
    double within = 0;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const TarrayD& b = boxes[k];
        ASSERT_EQ(b.count(), k == 0 ? 48u : 6u);
        double sum = 0;
        for (std::size_t i = 1; i <= b.count(); ++i) {
            sum += b[i];
            if (i > 1) {
                EXPECT_LE(b[i - 1], b[i]);
            }
        }
        if (k == 0) {
            EXPECT_NEAR(sum / 48, 42.125, 1e-12);
        } else {
            within += sum;
        }
    }
    EXPECT_NEAR(within / 18, 10.5, 1e-12);
    anosimpairs(in, r);
    // R: anosim(dist(X[g %in% c(a,b),]), g[g %in% c(a,b)])$statistic
    EXPECT_NEAR(r.pairs.stat[2][1], 0.916666666666667, 1e-12);
    EXPECT_NEAR(r.pairs.stat[1][3], 1.0, 1e-12);
    EXPECT_NEAR(r.pairs.stat[3][2], 0.989583333333333, 1e-12);
    for (int a = 2; a <= 3; ++a)
        for (int b = 1; b < a; ++b) {
            EXPECT_GE(r.pairs.p[a][b], 0.001);
            EXPECT_LE(r.pairs.p[a][b], 0.05);  // groups of 4: exact p = 1/35
            EXPECT_DOUBLE_EQ(r.pairs.bonf[a][b], std::min(1.0, 3 * r.pairs.p[a][b]));
        }
    // R: anosim(vegdist(X, "bray"), g)$statistic
    AnosimInput bray = anosiminput(X12, G12, 3, 0, DistIndex::BrayCurtis);
    EXPECT_NEAR(anosimoverall(bray).stat.R, 0.93287037037037, 1e-12);
}

TEST(Anosim, PermutationPAgreesWithExhaustiveEnumeration) {
    // R: all 20 splits of X6 into 3 + 3 (combn(6, 3)); R_obs = 0.888888888888889,
    // exact p = mean(R_split >= R_obs) = 0.1
    AnosimInput in = anosiminput(X6, G6, 2, 9999);
    AnosimResult r = anosimoverall(in);
    EXPECT_NEAR(r.stat.R, 0.888888888888889, 1e-12);
    EXPECT_NEAR(r.p, 0.1, 0.012);  // four standard errors of 9999 permutations
    // Two groups: the one pair is the whole data.
    anosimpairs(in, r);
    EXPECT_NEAR(r.pairs.stat[2][1], r.stat.R, 1e-12);
    EXPECT_NEAR(r.pairs.p[2][1], 0.1, 0.012);
    // N = 1 gives 0.5 or 1.
    in.permutations = 1;
    const double p1 = anosimoverall(in).p;
    EXPECT_TRUE(p1 == 0.5 || p1 == 1.0);
}

TEST(Anosim, ExtremeAndTiedRanks) {
    // Between distances all larger than within: R = 1; identical rows: R = 0.
    AnosimInput far = anosiminput({{0}, {0.1}, {10}, {10.1}}, {1, 1, 2, 2}, 2, 0);
    EXPECT_NEAR(anosimoverall(far).stat.R, 1.0, 1e-12);
    // Opposite corners of a unit square form each group: every between
    // distance (1) is below every within distance (sqrt 2), R = -1.
    AnosimInput near = anosiminput({{0, 0}, {1, 1}, {1, 0}, {0, 1}}, {1, 1, 2, 2}, 2, 0);
    EXPECT_NEAR(anosimoverall(near).stat.R, -1.0, 1e-12);
    // Tied distances take mean ranks: within 4.5 and 4.5, between 1.5, 1.5, 3, 6.
    AnosimInput tied = anosiminput({{0}, {10}, {0.1}, {10.1}}, {1, 1, 2, 2}, 2, 0);
    EXPECT_NEAR(anosimoverall(tied).stat.R, -0.5, 1e-12);
    AnosimInput same = anosiminput({{1}, {1}, {1}, {1}}, {1, 1, 2, 2}, 2, 0);
    EXPECT_NEAR(anosimoverall(same).stat.R, 0.0, 1e-12);
}

// ---- One-way PERMANOVA --------------------------------------------------------

TEST(Permanova, SumsOfSquaresAndFAgainstAdonis2) {
    PermanovaInput in = permanovainput(X12, G12, 3, 999);
    PermanovaResult r = permanovaoverall(in);
    // R: adonis2(X ~ factor(g), method = "euclidean")
    EXPECT_NEAR(r.sst, 39.1033333333333, 1e-10);
    EXPECT_NEAR(r.ssw, 5.625, 1e-10);
    EXPECT_NEAR(r.F, 26.7826666666667, 1e-9);
    EXPECT_LT(r.p, 0.01);
    permanovapairs(in, r);
    // R: adonis2(X[s,] ~ factor(g[s]), method = "euclidean")$F[1] for each pair s
    EXPECT_NEAR(r.pairs.stat[2][1], 20.121835443038, 1e-9);
    EXPECT_NEAR(r.pairs.stat[3][1], 39.1580882352941, 1e-9);
    EXPECT_NEAR(r.pairs.stat[3][2], 19.4401496259352, 1e-9);
    EXPECT_TRUE(permanovareport(r, in, plain).contains("<b>Within-group sum of squares:</b><ind x=\"200\">5.625<br>"));
}

TEST(Permanova, ExhaustiveEnumerationZeroPermutationsAndRefusals) {
    // R: exact p over combn(6, 3) of adonis2(X6 ~ split)$F: F_obs = 7.87362637362637, p = 0.1
    PermanovaInput in = permanovainput(X6, G6, 2, 9999);
    const PermanovaResult r = permanovaoverall(in);
    EXPECT_NEAR(r.F, 7.87362637362637, 1e-10);
    EXPECT_NEAR(r.p, 0.1, 0.012);
    in.permutations = 0;
    PermanovaResult z = permanovaoverall(in);
    permanovapairs(in, z);
    EXPECT_EQ(z.p, 1.0);
    EXPECT_EQ(z.pairs.bonf[2][1], 1.0);
    // Rows identical within every group.
    PermanovaInput flat = permanovainput({{1}, {1}, {2}, {2}}, {1, 1, 2, 2}, 2, 10);
    EXPECT_THROW(
        {
            try {
                permanovaoverall(flat);
            } catch (const StelkError& e) {
                EXPECT_STREQ(e.what(), "Zero within-group sum of squares");
                throw;
            }
        },
        StelkError);
    // Repeated measures: one variable, three subjects in two groups. R:
    // summary(aov(y ~ g + Error(s/g))), y = c(1,2,4,2,3,6): g SS 2.6667, error
    // SS 0.3333, F = 16; exact p over the 2^3 within-subject swaps = 0.25
    PermanovaInput rm = permanovainput({{1}, {2}, {4}, {2}, {3}, {6}}, {1, 1, 1, 2, 2, 2}, 2, 9999);
    rm.repmeas = true;
    PermanovaResult rr = permanovaoverall(rm);
    EXPECT_NEAR(rr.sst - rr.ssw, 2.66666666666667, 1e-12);
    EXPECT_NEAR(rr.sse, 0.333333333333333, 1e-12);
    EXPECT_NEAR(rr.F, 16, 1e-9);
    EXPECT_NEAR(rr.p, 0.25, 0.02);
    EXPECT_TRUE(permanovareport(rr, rm, plain).contains("<b>Error sum of squares:</b>"));
    permanovapairs(rm, rr);
    EXPECT_NEAR(rr.pairs.stat[2][1], 16, 1e-9);
    EXPECT_NEAR(rr.pairs.p[2][1], 0.25, 0.02);
    rm.groups = codes({1, 1, 2, 2, 2, 2});
    EXPECT_THROW(permanovaoverall(rm), StelkError);
}

// ---- Two-way tests ------------------------------------------------------------

TEST(TwowayAnosim, MeanBlockRAgainstVegan) {
    // R: mean(sapply(1:3, function(i) anosim(dist(X[B == i,]), A[B == i])$statistic)), A = rep(1:2, each = 6),
    // B = rep(1:3, 4); and the same with the roles exchanged
    const std::vector<int> A = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}, B = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    TwoFactorInput in = twowayinput12(A, B, 999);
    const TwowayAnosimResult r = twowayanosim(in);
    EXPECT_NEAR(r.RA, 0.5, 1e-12);
    EXPECT_NEAR(r.RB, -0.0555555555555555, 1e-12);
    EXPECT_GT(r.pA, 0.0);
    EXPECT_LE(r.pA, 1.0);
    EXPECT_GT(r.pB, 0.3);  // no B effect
    in.permutations = 0;
    const TwowayAnosimResult z = twowayanosim(in);
    EXPECT_EQ(z.pA, 1.0);
    EXPECT_EQ(z.pB, 1.0);
    // A level of A with one row stops the test of B.
    TwoFactorInput single = twowayinput12({1, 1, 1, 2, 2, 2, 3}, {1, 2, 1, 2, 1, 2, 1}, 5);
    try {
        twowayanosim(single);
        FAIL();
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "Factor A contains level(s) with only one row");
    }
}

TEST(TwowayAnosimNorep, MeanRankCorrelationAgainstHandComputation) {
    // R: for each block the ranks of dist(X[block rows ordered by level,]), rho = 1 - 6 D / (n (n^2 - 1)),
    // mean over block pairs; A = rep(1:3, each = 3), B = rep(1:3, 3) on X rows 1..9
    TwoFactorInput in = twowayinput12({1, 1, 1, 2, 2, 2, 3, 3, 3}, {1, 2, 3, 1, 2, 3, 1, 2, 3}, 1);
    const AnosimNorepResult r = twowayanosimnorep(in);
    EXPECT_NEAR(r.RA, 0.0, 1e-12);
    EXPECT_NEAR(r.RB, -0.333333333333333, 1e-12);
    EXPECT_TRUE(r.pA == 0.5 || r.pA == 1.0);
    // Identical blocks agree perfectly: R = 1.
    TwoFactorInput same = in;
    same.data = matrix({{0}, {0}, {0}, {1}, {1}, {1}, {5}, {5}, {5}});
    same.N = 1;
    same.permutations = 99;
    const AnosimNorepResult s = twowayanosimnorep(same);
    EXPECT_NEAR(s.RA, 1.0, 1e-12);
    EXPECT_LT(s.pA, 0.5);
}

TEST(TwowayPermanova, TableAgainstAdonis2) {
    // R: adonis2(X ~ factor(A) * factor(B), method = "euclidean", by = "terms") (balanced, 2 rows per cell)
    TwoFactorInput in = twowayinput12({1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 999);
    const TwowayPermanovaTable t = twowaypermanova(in);
    EXPECT_NEAR(t.SSA, 19.6666666666667, 1e-10);
    EXPECT_NEAR(t.SSB, 2.59333333333333, 1e-10);
    EXPECT_NEAR(t.SSAB, 6.32333333333334, 1e-10);
    EXPECT_NEAR(t.SSres, 10.52, 1e-10);
    EXPECT_NEAR(t.SST, 39.1033333333333, 1e-10);
    EXPECT_NEAR(t.FA, 11.2167300380228, 1e-9);
    EXPECT_NEAR(t.FB, 0.739543726235741, 1e-9);
    EXPECT_NEAR(t.FAB, 1.8032319391635, 1e-9);
    EXPECT_EQ(t.dfres, 6);
    EXPECT_EQ(t.dfAB, 2);
    EXPECT_LT(t.pA, 0.05);
    EXPECT_GT(t.pB, 0.2);
    const QString report = twowaypermanovareport(t, in, plain);
    EXPECT_TRUE(report.contains("<b>Residual</b><ind x=\"100\">10.52<ind x=\"180\">6<ind x=\"220\">"));
    EXPECT_TRUE(report.contains("<b>Total</b><ind x=\"100\">39.1033333333<ind x=\"180\">11<br>"));
}

// ---- Multivariate dispersion ---------------------------------------------------

TEST(Permdisp, CentroidDistancesAndAnovaAgainstBetadisper) {
    PermdispInput in;
    in.data = matrix(X12);
    in.M = 12;
    in.N = 3;
    in.groups = codes(G12);
    in.pg = 3;
    in.permutations = 9999;
    PermdispResult r = permdisp(in);
    ASSERT_TRUE(r.ok);
    // R: betadisper(dist(X), g, type = "centroid")$distances
    const double z[] = {0.257390753524676, 0.419821390593667, 0.881050509335304, 0.772172260574025,
                        0.196850196850295, 0.730581959810122, 0.871062569509216, 0.462331050222673,
                        0.289395922569756, 0.823862852664203, 0.963716763369818, 0.879630604287958};
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(r.z[i], z[i - 1], 1e-9) << i;
    EXPECT_EQ(r.axes, 3);
    // R: anova(betadisper(...)): SS 0.0734205131921 / 0.8040550090239, F 0.41091; p of the F over
    // 20000 random relabellings of the distances: mean(replicate(20000, Fz(sample(g)) >= Fo)) = 0.62485
    EXPECT_NEAR(r.SSbetween, 0.0734205131921, 1e-10);
    EXPECT_NEAR(r.SSwithin, 0.8040550090239, 1e-10);
    EXPECT_NEAR(r.F, 0.410906, 1e-5);
    EXPECT_NEAR(r.p, 0.62485, 0.02);
    // R: anova(lm(distances[s] ~ factor(g[s])))$F[1] for each pair s
    EXPECT_NEAR(r.pairs.stat[2][1], 0.00692950350349979, 1e-9);
    EXPECT_NEAR(r.pairs.stat[3][1], 0.547726225651051, 1e-9);
    EXPECT_NEAR(r.pairs.stat[3][2], 0.664029900722799, 1e-9);
    EXPECT_FALSE(r.pairs.seq[2][1]);
}

// ---- Mantel -------------------------------------------------------------------

TEST(Mantel, CorrelationPartialAndExhaustiveP) {
    MantelBlock b1, b2, b3;
    b1.data = matrix(std::vector<std::vector<double>>(X12.begin(), X12.begin() + 6));
    b1.columns = 3;
    b2.data = matrix({{0.3, 1.2}, {0.8, 1.0}, {0.1, 1.9}, {1.4, 0.4}, {1.9, 0.2}, {1.1, 1.3}});
    b2.columns = 2;
    b3.data = matrix({{5, 1, 0}, {3, 2, 1}, {6, 0, 0}, {1, 4, 2}, {0, 6, 3}, {2, 3, 1}});
    b3.columns = 3;
    b3.dist.index = DistIndex::BrayCurtis;
    // R: mantel(dist(X[1:6,]), dist(Y), method = "pearson")$statistic; exact p over all 720 orders = 0.0305556
    const MantelTestResult r = manteltest(b1, b2, nullptr, 6, 9999);
    EXPECT_NEAR(r.R, 0.641728243687383, 1e-12);
    EXPECT_NEAR(r.p, 0.0305556, 0.007);
    // R: mantel.partial(dist(X[1:6,]), dist(Y), vegdist(Z, "bray"), method = "pearson")$statistic
    const MantelTestResult partial = manteltest(b1, b2, &b3, 6, 99);
    EXPECT_NEAR(partial.R, -0.0378595438723561, 1e-12);
    EXPECT_GT(partial.p, 0.1);
    EXPECT_TRUE(mantelreport(partial, true, 99, plain).contains("<b>Partial correlation <i>R</i>:</b>"));
}

// ---- SIMPER -------------------------------------------------------------------

namespace {

SimperData simperdata() {
    SimperData d;
    d.x = matrix({{10, 0, 3, 1}, {8, 1, 4, 0}, {12, 2, 2, 2}, {3, 6, 5, 0}, {1, 9, 4, 1}, {2, 7, 6, 3},
                  {0, 3, 9, 8}, {1, 2, 7, 9}, {0, 4, 8, 6}});
    d.m = 9;
    d.n = 4;
    d.groups = codes({1, 1, 1, 2, 2, 2, 3, 3, 3});
    d.ngroup = 3;
    return d;
}

}  // namespace

TEST(Simper, ContributionsAgainstVegan) {
    const SimperData d = simperdata();
    // R: simper(S, g)$`1_2`$average (fractions; ours in percent), $overall 0.570360361416782
    const SimperResult r = simper(d, SimperMeasure::BrayCurtis, 1, 2);
    const double avg12[] = {0.259048834553253, 0.209315388986474, 0.0629646297595253, 0.0390315081175296};
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(r.contrib[i], 100 * avg12[i - 1], 1e-10);
    EXPECT_NEAR(r.delta, 57.0360361416782, 1e-10);
    EXPECT_EQ(r.order, std::vector<int>({1, 2, 3, 4}));
    // R: simper(S, g)$`1_2`$ava, $avb
    EXPECT_NEAR(meanabund(d, 2, 2), 7.33333333333333, 1e-12);
    // Pooled: R mean over all between-group pairs of |x - y| / sum(row sums), times 100
    const SimperResult pooled = simper(d, SimperMeasure::BrayCurtis, 0, 0);
    const double pool[] = {19.6782343287467, 13.1580984161612, 9.87689534666866, 14.0394923610632};
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(pooled.contrib[i], pool[i - 1], 1e-10);
    EXPECT_NEAR(pooled.delta, 56.7527204526398, 1e-10);
    EXPECT_EQ(pooled.order, std::vector<int>({1, 4, 2, 3}));
    // Euclidean terms: R mean((S[j, i] - S[k, i])^2) over the 9 pairs of groups 1 and 2
    const SimperResult eu = simper(d, SimperMeasure::Euclidean, 1, 2);
    const double e12[] = {67.3333333333333, 42.3333333333333, 5.33333333333333, 2.33333333333333};
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(eu.contrib[i], e12[i - 1], 1e-10);
}

// ---- Indicator species -----------------------------------------------------------

TEST(Indval, ValuesAgainstHandComputationAndExhaustiveP) {
    const SimperData d = simperdata();
    const IndvalResult r = indval(d.x, 9, 4, d.groups, 3, 9999);
    // R: a <- apply(S, 2, function(x) tapply(x, g, mean)); A <- sweep(a, 2, colSums(a), "/");
    //    B <- apply(S > 0, 2, function(x) tapply(x, g, mean)); 100 * A * B
    const double iv[3][4] = {{81.0810810810811, 5.88235294117647, 18.75, 6.66666666666667},
                             {16.2162162162162, 64.7058823529412, 31.25, 8.88888888888889},
                             {0.900900900900901, 26.4705882352941, 50, 76.6666666666667}};
    for (int c = 1; c <= 3; ++c)
        for (int t = 1; t <= 4; ++t) EXPECT_NEAR(r.IV[c][t], iv[c - 1][t - 1], 1e-10) << c << " " << t;
    EXPECT_NEAR(r.A[1][1], 0.810810810810811, 1e-12);
    EXPECT_NEAR(r.B[3][1], 1.0 / 3, 1e-12);
    // R: exact p over all 1680 labellings with group sizes 3, 3, 3 of IV[group 2, taxon 2] = 0.0119048,
    // and of IV[group 1, taxon 3] = 1
    EXPECT_NEAR(r.p[2][2], 0.0119048, 0.0045);
    EXPECT_EQ(r.p[1][3], 1.0);
    for (int c = 1; c <= 3; ++c)
        for (int t = 1; t <= 4; ++t) EXPECT_GE(r.p[c][t], 1.0 / 10000);
    // A taxon absent everywhere: IV 0 and p 1 in every group.
    TarrayDD x = d.x;
    for (int j = 1; j <= 9; ++j) x[j][4] = 0;
    const IndvalResult empty = indval(x, 9, 4, d.groups, 3, 99);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(empty.IV[c][4], 0.0);
        EXPECT_EQ(empty.p[c][4], 1.0);
    }
}

// ---- Parallel evaluation and the reordered sums ------------------------------------

namespace {

// A reproducible random data set with random (null) group labels, large
// enough that each permutation's statistic is spread over the cores.
struct RandomDesign {
    TarrayDD x;
    TarrayI g, h;
    int n, m, groups;
    RandomDesign(int rows, int cols, int k, std::uint32_t seed) : x(rows + 1, cols + 1), g(rows + 1), h(rows + 1) {
        n = rows;
        m = cols;
        groups = k;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= m; ++j) x[i][j] = (next() % 10000) / 1000.0;
            g[i] = 1 + (i - 1) % k;  // every group the same size
            h[i] = 1 + static_cast<int>(next() % 3);
        }
        // Relabel the rows at random so that the groups are not contiguous.
        for (int i = n; i >= 2; --i) std::swap(g[i], g[1 + next() % i]);
    }
};

// Runs `test` with one thread and with four, from the same stream position,
// and hands both results and the stream's next value to `same`.
template <class Test, class Same>
void serialandparallel(Test test, Same same) {
    setparallelthreads(1);
    setrandseed(-31);
    const auto serial = test();
    const double nextserial = uniformdeviate();
    setparallelthreads(4);
    setrandseed(-31);
    const auto parallel = test();
    const double nextparallel = uniformdeviate();
    setparallelthreads(0);
    same(serial, parallel);
    EXPECT_EQ(nextserial, nextparallel);
}

}  // namespace

TEST(MultitestParallel, EveryTestGivesExactlyTheSerialResults) {
    const RandomDesign d(240, 6, 4, 4711);
    {
        SCOPED_TRACE("ANOSIM");
        AnosimInput in;
        in.data = d.x;
        in.M = d.n;
        in.N = d.m;
        in.groups = d.g;
        in.ng = d.groups;
        in.permutations = 499;
        serialandparallel(
            [&] {
                AnosimResult r = anosimoverall(in);
                anosimpairs(in, r);
                return r;
            },
            [](const AnosimResult& a, const AnosimResult& b) {
                EXPECT_EQ(a.p, b.p);
                EXPECT_EQ(a.stat.R, b.stat.R);
                EXPECT_EQ(a.pairs.p, b.pairs.p);
                EXPECT_GT(a.p, 0.01);  // null labels: no extreme p by construction
            });
    }
    {
        SCOPED_TRACE("PERMANOVA");
        PermanovaInput in;
        in.data = d.x;
        in.M = d.n;
        in.N = d.m;
        in.groups = d.g;
        in.pg = d.groups;
        in.permutations = 499;
        for (bool repmeas : {false, true}) {
            in.repmeas = repmeas;
            serialandparallel(
                [&] {
                    PermanovaResult r = permanovaoverall(in);
                    permanovapairs(in, r);
                    return r;
                },
                [](const PermanovaResult& a, const PermanovaResult& b) {
                    EXPECT_EQ(a.p, b.p);
                    EXPECT_EQ(a.F, b.F);
                    EXPECT_EQ(a.pairs.p, b.pairs.p);
                });
        }
    }
    {
        SCOPED_TRACE("Two-way");
        TwoFactorInput in;
        in.data = d.x;
        in.M = d.n;
        in.N = d.m;
        in.codesA = d.g;
        in.codesB = d.h;
        in.nfacA = d.groups;
        in.nfacB = 3;
        in.permutations = 299;
        serialandparallel(
            [&] { return std::make_pair(twowaypermanova(in), twowayanosim(in)); },
            [](const auto& a, const auto& b) {
                EXPECT_EQ(a.first.pA, b.first.pA);
                EXPECT_EQ(a.first.pB, b.first.pB);
                EXPECT_EQ(a.first.pAB, b.first.pAB);
                EXPECT_EQ(a.second.pA, b.second.pA);
                EXPECT_EQ(a.second.pB, b.second.pB);
            });
        // Without replication: one row per combination of 12 x 10 levels.
        TwoFactorInput norep = in;
        norep.M = 120;
        norep.data = TarrayDD(121, d.m + 1);
        norep.codesA = TarrayI(121);
        norep.codesB = TarrayI(121);
        for (int i = 1; i <= 120; ++i) {
            for (int j = 1; j <= d.m; ++j) norep.data[i][j] = d.x[i][j];
            norep.codesA[i] = 1 + (i - 1) / 10;
            norep.codesB[i] = 1 + (i - 1) % 10;
        }
        norep.nfacA = 12;
        norep.nfacB = 10;
        serialandparallel([&] { return twowayanosimnorep(norep); },
                          [](const AnosimNorepResult& a, const AnosimNorepResult& b) {
                              EXPECT_EQ(a.pA, b.pA);
                              EXPECT_EQ(a.pB, b.pB);
                          });
    }
    {
        SCOPED_TRACE("Dispersion, Mantel, indicator species");
        PermdispInput in;
        in.data = d.x;
        in.M = d.n;
        in.N = d.m;
        in.groups = d.g;
        in.pg = d.groups;
        in.permutations = 999;
        serialandparallel([&] { return permdisp(in); },
                          [](const PermdispResult& a, const PermdispResult& b) {
                              EXPECT_EQ(a.p, b.p);
                              EXPECT_EQ(a.pairs.p, b.pairs.p);
                          });
        MantelBlock b1, b2;
        b1.data = d.x;
        b1.columns = 3;
        b2.data = TarrayDD(d.n + 1, 4);
        for (int i = 1; i <= d.n; ++i)
            for (int j = 1; j <= 3; ++j) b2.data[i][j] = d.x[i][j + 3];
        b2.columns = 3;
        serialandparallel([&] { return manteltest(b1, b2, nullptr, d.n, 499); },
                          [](const MantelTestResult& a, const MantelTestResult& b) { EXPECT_EQ(a.p, b.p); });
        serialandparallel([&] { return indval(d.x, d.n, d.m, d.g, d.groups, 499); },
                          [](const IndvalResult& a, const IndvalResult& b) { EXPECT_EQ(a.p, b.p); });
    }
}

TEST(MultitestParallel, GroupedSumsOfSquaresAgreeWithPairByPairSums) {
    // The sums of squares add the squared distances group by group and
    // divide once per group; the pair-by-pair sums divide every pair.
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const RandomDesign d(90, 4, 3, seed);
        TarrayDD cmat(d.n + 1, d.n + 1, 0.0);
        for (int i = 1; i <= d.n; ++i)
            for (int j = 1; j <= d.n; ++j) {
                double s = 0;
                for (int k = 1; k <= d.m; ++k) s += (d.x[i][k] - d.x[j][k]) * (d.x[i][k] - d.x[j][k]);
                cmat[i][j] = s;
            }
        TarrayI groupn(d.groups + 1, 0), nB(4, 0);
        for (int i = 1; i <= d.n; ++i) {
            ++groupn[d.g[i]];
            ++nB[d.h[i]];
        }
        std::map<std::pair<int, int>, int> cell;
        for (int i = 1; i <= d.n; ++i) ++cell[{d.g[i], d.h[i]}];
        double total = 0, ssw = 0, withinB = 0, res = 0;
        for (int i = 2; i <= d.n; ++i)
            for (int j = 1; j < i; ++j) {
                total += cmat[i][j];
                if (d.g[i] == d.g[j]) ssw += cmat[i][j] / groupn[d.g[i]];
                if (d.h[i] == d.h[j]) withinB += cmat[i][j] / nB[d.h[i]];
                if (d.g[i] == d.g[j] && d.h[i] == d.h[j]) res += cmat[i][j] / cell[{d.g[i], d.h[i]}];
            }
        const PermanovaSS s = dostat(cmat, d.g, groupn, d.n, false, 0, d.groups);
        EXPECT_EQ(s.sst, total / d.n);  // the total keeps its order
        EXPECT_NEAR(s.ssw, ssw, 1e-12 * ssw);
        const TwowayPermanovaTable t = twowaysums(cmat, d.g, d.h, d.n, d.groups, 3);
        EXPECT_EQ(t.SST, total / d.n);
        EXPECT_NEAR(t.SSres, res, 1e-12 * res);
        EXPECT_NEAR(t.SSB, total / d.n - withinB, 1e-12 * total);
    }
}

// ---- Windows, headless ------------------------------------------------------------

namespace {

class MultitestWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    void column(int col, const std::string& name, const std::vector<std::string>& cells, bool group = false) {
        if (group) sheet().setCell(col, 1, "Group");
        sheet().setCell(col, 2, name);
        for (std::size_t i = 0; i < cells.size(); ++i) sheet().setCell(col, 3 + static_cast<int>(i), cells[i]);
    }
    void data12(int firstcol) {
        for (int j = 0; j < 3; ++j) {
            std::vector<std::string> v;
            for (const auto& row : X12) v.push_back(QString::number(row[j]).toStdString());
            column(firstcol + j, "v" + std::to_string(j + 1), v);
        }
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(MultitestWindow, AnosimChecksComputesOnlyOnComputeAndFillsItsTabs) {
    column(4, "site", {"a", "a", "a", "a", "b", "b", "b", "b", "c", "c", "c", "c"}, true);
    data12(5);
    sheet().selectRange(4, 3, 7, 14);
    auto* w = openform<TanosimForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->computed);
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().isEmpty());
    w->nNumber->setValue(99);
    w->recomputeButton->click();
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(w->computed);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().startsWith("<b>ANOSIM</b><br><br><b>Permutation <i>N</i>:</b><ind x=\"150\">99<br>"));
    EXPECT_EQ(gridcell(w->pairGrid, 1, 0), "a");
    const double p21 = w->result().pairs.p[2][1];
    EXPECT_EQ(gridfill(w->pairGrid, 2, 1), p21 < 0.05 ? significantFill : plainFill);
    EXPECT_EQ(gridfill(w->pairGrid, 1, 1), plainFill);
    w->pairwiseCombo->setCurrentIndex(3);
    EXPECT_EQ(gridcell(w->pairGrid, 2, 1).replace(',', '.'), "0.9167");
    EXPECT_EQ(gridfill(w->pairGrid, 2, 1), plainFill);
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    // The boxes are named as the pairwise table names the groups.
    EXPECT_EQ(w->PaintBox1->grc()->xlabelstringlist, QStringList({"Between", "a", "b", "c"}));
    w->close();

    // A group of one row is refused.
    sheet().selectRange(4, 10, 7, 14);  // rows of b (1), c (4)
    auto* w2 = openform<TanosimForm>(form.get());
    w2->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Each group must contain at least two rows"}));
}

// A long run of the permutations ends at Stop: the window is idle again and
// still shows the results of the run before, and computes afresh after.
TEST_F(MultitestWindow, AnosimStopKeepsThePreviousResults) {
    // 90 rows in three groups: a million permutations of them run for
    // many seconds, and Stop is pressed as soon as they start.
    std::vector<std::string> g, x, y;
    for (int i = 0; i < 90; ++i) {
        g.push_back(std::string(1, static_cast<char>('a' + i / 30)));
        x.push_back(std::to_string((i * 37) % 101 + i / 30 * 20));
        y.push_back(std::to_string((i * 53) % 97));
    }
    column(4, "site", g, true);
    column(5, "x", x);
    column(6, "y", y);
    sheet().selectRange(4, 3, 6, 92);
    auto* w = openform<TanosimForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->nNumber->setValue(99);
    w->recomputeButton->click();
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(w->computed);
    const QString report = w->TMSFNCHTMLText1->report();
    ASSERT_TRUE(report.contains("<ind x=\"150\">99<br>"));
    const double p21 = w->result().pairs.p[2][1];
    const QString cell = gridcell(w->pairGrid, 2, 1);
    ASSERT_FALSE(cell.isEmpty());

    w->nNumber->setValue(1000000);
    {
        const stelk::test::StopAtProgressPoint stop(w);
        w->recomputeButton->click();
        ASSERT_TRUE(stelk::test::waitidle(w));
        ASSERT_TRUE(stop.clicked);
        EXPECT_TRUE(stop.offered);
    }
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->recomputeButton->isEnabled());
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_FALSE(w->stopButton->isVisibleTo(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->computed);
    EXPECT_EQ(w->TMSFNCHTMLText1->report(), report);
    EXPECT_EQ(w->result().pairs.p[2][1], p21);
    EXPECT_EQ(gridcell(w->pairGrid, 2, 1), cell);

    w->nNumber->setValue(50);
    w->recomputeButton->click();
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<ind x=\"150\">50<br>"));
    w->close();
}

TEST_F(MultitestWindow, PermanovaRepeatedMeasuresRefusalSwitchesTheBoxOff) {
    column(4, "site", {"a", "a", "a", "b", "b", "b", "b", "c", "c", "c", "c", "c"}, true);
    data12(5);
    sheet().selectRange(4, 3, 7, 14);
    auto* w = openform<TpermanovaForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    w->repmeasCheck->setChecked(true);
    w->recomputeButton->click();
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(dialogs().texts(), QStringList({"Repeated measures requires equal N in each group"}));
    EXPECT_FALSE(w->repmeasCheck->isChecked());
    EXPECT_FALSE(w->computed);
    dialogs().clear();
    w->nNumber->setValue(50);
    w->recomputeButton->click();
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_TRUE(w->computed);
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<b><i>F</i>:</b>"));
    w->close();
}

TEST_F(MultitestWindow, TwowayWindowsCheckTheirDesigns) {
    column(4, "A", {"x", "x", "x", "y", "y", "y", "z", "z", "z"}, true);
    column(5, "B", {"p", "q", "r", "p", "q", "r", "p", "q", "r"}, true);
    data12(6);
    sheet().selectRange(4, 3, 8, 11);
    auto* norep = openform<TtwowayanosimNorepForm>(form.get());
    norep->execute();
    ASSERT_TRUE(stelk::test::waitidle(norep));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(norep->TMSFNCHTMLText1->report().startsWith("<b>Two-way ANOSIM without replicates</b>"));
    EXPECT_TRUE(norep->TMSFNCHTMLText1->report().contains("<b>Factor A</b>"));
    norep->close();
    // One row per combination: no replication for the two-way PERMANOVA.
    auto* pm = openform<TtwowaypermanovaForm>(form.get());
    pm->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"No replication, not supported"}));
    EXPECT_FALSE(pm->isVisible());
    dialogs().clear();
    // A missing combination for the design without replication.
    sheet().selectRange(4, 3, 8, 10);
    auto* n2 = openform<TtwowayanosimNorepForm>(form.get());
    n2->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"There must be one row for each group combination"}));
}

TEST_F(MultitestWindow, TwowayPermanovaTableIsShownOnItsRows) {
    // Three levels of A by two of B, two replicates each. The p values of
    // the table once landed on the next line, under the row labels.
    // The first factor's name holds a "<", shown as typed.
    column(4, "d<13C", {"x", "x", "x", "x", "y", "y", "y", "y", "z", "z", "z", "z"}, true);
    column(5, "B", {"p", "p", "q", "q", "p", "p", "q", "q", "p", "p", "q", "q"}, true);
    data12(6);
    sheet().selectRange(4, 3, 8, 14);
    auto* pm = openform<TtwowaypermanovaForm>(form.get());
    pm->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    pm->nNumber->setValue(99);
    pm->recomputeButton->click();
    ASSERT_TRUE(stelk::test::waitidle(pm));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(pm->TMSFNCHTMLText1->report().contains("<ind"));
    // Also in a window made narrower than the table: it scrolls, it never
    // wraps.
    pm->resize(360, 320);
    QCoreApplication::processEvents();
    EXPECT_EQ(stelk::test::reportlayoutfaults(*pm->TMSFNCHTMLText1), "");
    EXPECT_TRUE(pm->TMSFNCHTMLText1->toPlainText().contains("d<13C\t")) << pm->TMSFNCHTMLText1->toPlainText().toStdString();
    pm->close();
}

TEST_F(MultitestWindow, SimperAndIndvalOpenComputed) {
    column(4, "g", {"a", "a", "a", "b", "b", "b", "c", "c", "c"}, true);
    const std::vector<std::vector<std::string>> cols = {{"10", "8", "12", "3", "1", "2", "0", "1", "0"},
                                                        {"0", "1", "2", "6", "9", "7", "3", "2", "4"},
                                                        {"3", "4", "2", "5", "4", "6", "9", "7", "8"},
                                                        {"1", "0", "2", "0", "1", "3", "8", "9", "6"}};
    for (int j = 0; j < 4; ++j) column(5 + j, "t" + std::to_string(j + 1), cols[j]);
    sheet().selectRange(4, 3, 8, 11);
    auto* s = openform<TsimperForm>(form.get());
    s->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(gridcell(s->simperGrid, 0, 1), "t1");
    EXPECT_EQ(gridcell(s->simperGrid, 4, 0), "Mean a");
    EXPECT_EQ(s->deltaLabel->text().replace(',', '.'), "57.04");
    s->groupCombo2->setCurrentIndex(0);
    s->recomputeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Please select two different groups"}));
    dialogs().clear();
    s->poolCheck->setChecked(true);
    s->recomputeButton->click();
    EXPECT_EQ(s->simperGrid->columnCount(), 7);
    EXPECT_EQ(s->deltaLabel->text().replace(',', '.'), "56.75");
    EXPECT_EQ(s->deltaCaption->text(), "Overall average dissimilarity:");
    EXPECT_EQ(gridcell(s->simperGrid, 1, 0), "Av. dissim");

    // Cosine is a similarity, and was shown as "Overall average dissimilarity".
    // R: S <- the table above; g <- rep(1:3, each=3); c <- 0
    //    for (j in which(g==1)) for (k in which(g==2))
    //      c <- c + S[j,]*S[k,]/sqrt(sum(S[j,]^2)*sum(S[k,]^2)); c/9; sum(c/9)
    // 0.2059056612340359 0.0701840030654891 0.1588970388738473 0.0114551758876104, 0.446441879060983
    s->poolCheck->setChecked(false);
    s->groupCombo2->setCurrentIndex(1);
    s->distCombo->setCurrentIndex(static_cast<int>(SimperMeasure::Cosine));
    s->recomputeButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(s->deltaCaption->text(), "Overall average similarity:");
    EXPECT_EQ(gridcell(s->simperGrid, 1, 0), "Av. simil");
    EXPECT_EQ(s->deltaLabel->text().replace(',', '.'), "0.4464");
    EXPECT_EQ(gridcell(s->simperGrid, 0, 1), "t1");
    EXPECT_EQ(gridcell(s->simperGrid, 1, 1).replace(',', '.'), "0.2059");
    EXPECT_EQ(gridcell(s->simperGrid, 0, 2), "t3");

    auto* iv = openform<TindvalForm>(form.get());
    iv->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(gridcell(iv->indvalGrid, 1, 1).replace(',', '.'), "81.08");
    iv->ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(gridfill(iv->indvalGrid, 2, 2), significantFill);  // p about 0.012
    EXPECT_EQ(gridcell(iv->indvalGrid, 3, 1), "1");
    iv->ppinkRadio->setChecked(true);
    ASSERT_NE(iv->PaintBox1->grc(), nullptr);
    EXPECT_FALSE(iv->PaintBox1->grc()->grobjects.empty());
}

// Two groups and many taxa: the grid of square cells would be a strip a
// line high under the taxa's names, and its colour key a stub. The cells
// keep a readable size (the box scrolls) and the key keeps a bar that
// holds several numbers.
TEST_F(MultitestWindow, IndvalGridOfManyTaxaKeepsReadableCellsAndKey) {
    std::vector<std::string> groups;
    for (int r = 0; r < 12; ++r) groups.push_back(r < 6 ? "GC-12" : "GC-14");
    sheet().setColCount(60);
    column(4, "core", groups, true);
    for (int t = 0; t < 45; ++t) {
        std::vector<std::string> counts;
        for (int r = 0; r < 12; ++r) counts.push_back(std::to_string((r * 7 + t * 3) % 5 == 0 ? 0 : (r + t) % 9));
        column(5 + t, "Globorotalia sp. " + std::to_string(t + 1), counts);
    }
    sheet().selectRange(4, 3, 49, 14);
    auto* iv = openform<TindvalForm>(form.get());
    iv->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    iv->show();
    for (QWidget* p = iv->PaintBox1; p && p != iv; p = p->parentWidget())
        if (const int at = iv->TabControl1->indexOf(p); at >= 0) iv->TabControl1->setCurrentIndex(at);
    QCoreApplication::processEvents();
    ASSERT_NE(iv->PaintBox1->grc(), nullptr);
    grcontext& g = *iv->PaintBox1->grc();
    g.recordmarks = true;
    ASSERT_TRUE(drawgraph(g));
    g.recordmarks = false;
    // A cell is a unit of the world range, square.
    EXPECT_GE(g.scalex, 18);
    QRectF bar;
    for (const grmarkbox& m : g.drawnmarks)
        if (m.kind == grmarkkind::Key) bar = m.box;
    QStringList numbers;
    for (const grtextbox& t : g.drawntexts) {
        bool number = false;
        t.text.toDouble(&number);
        if (t.role == grtextrole::Key && number) numbers << t.text;
    }
    EXPECT_GE(bar.height(), 50);
    EXPECT_GE(numbers.size(), 3) << numbers.join(' ').toStdString();
    iv->close();
}

// The same two groups in a window made small: the taxa's names stand above
// a grid of two rows, which needs little height. The names take what the
// rows leave, so that the box opens with the grid in view under them (the
// grid stood below the visible part, under names given the usual share).
TEST_F(MultitestWindow, IndvalGridOfFewGroupsIsInViewInASmallWindow) {
    std::vector<std::string> groups;
    for (int r = 0; r < 12; ++r) groups.push_back(r < 6 ? "GC-12" : "GC-14");
    sheet().setColCount(60);
    column(4, "core", groups, true);
    const char* genera[] = {"Epistominella mediterranensis", "Globigerinoides wuellerstorfi", "Cibicidoides umbonatus"};
    for (int t = 0; t < 45; ++t) {
        std::vector<std::string> counts;
        for (int r = 0; r < 12; ++r) counts.push_back(std::to_string((r * 7 + t * 3) % 5 == 0 ? 0 : (r + t) % 9));
        column(5 + t, genera[t % 3], counts);
    }
    sheet().selectRange(4, 3, 49, 14);
    auto* iv = openform<TindvalForm>(form.get());
    iv->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    iv->resize(430, 340);
    iv->show();
    for (QWidget* p = iv->PaintBox1; p && p != iv; p = p->parentWidget())
        if (const int at = iv->TabControl1->indexOf(p); at >= 0) iv->TabControl1->setCurrentIndex(at);
    QCoreApplication::processEvents();
    QAbstractScrollArea* place = nullptr;
    for (QWidget* p = iv->PaintBox1->parentWidget(); p && !place; p = p->parentWidget())
        place = qobject_cast<QAbstractScrollArea*>(p);
    ASSERT_NE(place, nullptr);
    ASSERT_NE(iv->PaintBox1->grc(), nullptr);
    grcontext& g = *iv->PaintBox1->grc();
    g.recordmarks = true;
    ASSERT_TRUE(drawgraph(g));
    g.recordmarks = false;
    double lowest = 0;
    int cells = 0;
    for (const grmarkbox& m : g.drawnmarks)
        if (m.kind == grmarkkind::Ellipse) {
            lowest = std::max(lowest, m.box.bottom());
            ++cells;
        }
    ASSERT_GT(cells, 0);
    // Every taxon's name is still there whole or shortened, none left out.
    int names = 0;
    for (const grtextbox& t : g.drawntexts)
        if (t.text.startsWith("Epistominella") || t.text.startsWith("Globigerinoides") || t.text.startsWith("Cibicidoides"))
            ++names;
    EXPECT_EQ(names, 45);
    EXPECT_LE(lowest, place->viewport()->height()) << "grid ends at " << lowest << " px";
    iv->close();
}

// SIMPER adds its terms pair by pair for blocks of taxa on several cores: every
// contribution must equal, to the last bit, the sum of the term-by-term
// definition taken over the pairs in their order. 40 taxa make three blocks;
// zero rows give the pairs whose terms are all 0 (no denominator).
TEST(Simper, BlockSumsEqualTheTermByTermSumsOnRandomData) {
    const RandomDesign r(60, 40, 4, 97);
    SimperData d;
    d.m = r.n;
    d.n = r.m;
    d.x = r.x;
    d.groups = r.g;
    d.ngroup = r.groups;
    for (int j : {5, 17})
        for (int i = 1; i <= d.n; ++i) d.x[j][i] = 0;
    // Signed values, so that cosine terms of both signs occur.
    for (int i = 1; i <= d.n; i += 3) d.x[8][i] = -d.x[8][i];
    std::vector<double> S(d.m + 1, 0.0), Q(d.m + 1, 0.0);
    for (int j = 1; j <= d.m; ++j)
        for (int i = 1; i <= d.n; ++i) {
            S[j] += d.x[j][i];
            Q[j] += d.x[j][i] * d.x[j][i];
        }
    for (SimperMeasure measure :
         {SimperMeasure::BrayCurtis, SimperMeasure::Euclidean, SimperMeasure::Cosine, SimperMeasure::Chord})
        for (std::pair<int, int> groups : {std::pair{0, 0}, std::pair{3, 1}}) {
            SCOPED_TRACE(simperMeasureCaptions[static_cast<int>(measure)]);
            std::vector<double> contrib(d.n + 1, 0.0);
            long long P = 0;
            auto pairs = [&](int gk, int gl) {
                for (int j = 1; j <= d.m; ++j)
                    for (int k = 1; k <= d.m; ++k)
                        if (d.groups[j] == gk && d.groups[k] == gl) {
                            ++P;
                            for (int i = 1; i <= d.n; ++i) contrib[i] += simpdissim(d, S, Q, measure, j, k, i);
                        }
            };
            if (groups.first == 0) {
                for (int gk = 1; gk <= d.ngroup; ++gk)
                    for (int gl = 1; gl < gk; ++gl) pairs(gk, gl);
            } else {
                pairs(groups.first, groups.second);
            }
            for (int threads : {1, 4}) {
                setparallelthreads(threads);
                std::vector<int> shown;
                const SimperResult s = simper(d, measure, groups.first, groups.second, [&](int p) { shown.push_back(p); });
                ASSERT_FALSE(shown.empty());
                for (int i = 1; i <= d.n; ++i) EXPECT_EQ(s.contrib[i], contrib[i] / static_cast<double>(P)) << i;
            }
            setparallelthreads(0);
        }
}

// The windows' other loops that now run on all cores give exactly the
// serial numbers.
TEST(MultitestParallel, NormalityNaiveBayesAndIndicatorProgressKeepTheSerialResults) {
    const RandomDesign d(150, 6, 3, 1234);
    serialandparallel([&] { return computemultinorm(d.x, nullptr, 0, [](double v, int) { return QString::number(v, 'g', 17); }); },
                      [](const MultinormResult& a, const MultinormResult& b) {
                          EXPECT_EQ(a.report, b.report);
                          EXPECT_EQ(a.b1, b.b1);
                          EXPECT_EQ(a.b2, b.b2);
                          EXPECT_EQ(a.Ep, b.Ep);
                      });
    TarrayI groups = d.g;
    for (int i = 1; i <= d.n; i += 7) groups[i] = MISSING_INT;
    for (BayesModel model : {BayesModel::Gaussian, BayesModel::Multinomial, BayesModel::Bernoulli}) {
        BayesInput in;
        in.x = &d.x;
        in.groups = &groups;
        in.m = d.n;
        in.n = d.m;
        in.G = d.groups;
        in.model = model;
        serialandparallel([&] { return naivebayes(in); },
                          [](const BayesResult& a, const BayesResult& b) {
                              EXPECT_EQ(a.unknowns, b.unknowns);
                              EXPECT_EQ(a.decided, b.decided);
                              EXPECT_EQ(a.correct, b.correct);
                              EXPECT_EQ(a.unknowns.size(), 22u);
                          });
    }
    // Reporting progress does not move the permutations' draws.
    serialandparallel([&] { return indval(d.x, d.n, d.m, d.g, d.groups, 499); },
                      [&](const IndvalResult& a, const IndvalResult& b) {
                          EXPECT_EQ(a.p, b.p);
                          setrandseed(-31);
                          const IndvalResult c = indval(d.x, d.n, d.m, d.g, d.groups, 499, [](int) {});
                          EXPECT_EQ(a.p, c.p);
                      });
}
