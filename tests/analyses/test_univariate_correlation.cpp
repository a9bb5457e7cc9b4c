#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>

#include "analyses/univariate/correlationUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "graph/grcontext.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "support/figurecheck.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

const std::vector<double> A = {2.1, 3.4, 1.9, 5.6, 4.4, 3.3, 2.8, 6.1, 4.9, 3.7};
const std::vector<double> B = {1.2, 2.9, 2.2, 4.1, 3.9, 2.5, 2.6, 5.2, 3.8, 3.1};
const std::vector<double> C = {7.3, 5.1, 6.8, 4.2, 5.5, 6.1, 6.0, 3.9, 4.8, 5.0};
const std::vector<double> D = {0.5, 1.7, 0.9, 1.1, 2.3, 0.4, 1.9, 1.2, 0.8, 2.0};

TarrayD vec(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

// Columns side by side as the window's data matrix [row][column].
TarrayDD matrix(const std::vector<std::vector<double>>& cols) {
    const std::size_t M = cols[0].size();
    TarrayDD m(M + 1, cols.size() + 1);
    for (std::size_t j = 0; j < cols.size(); ++j)
        for (std::size_t i = 0; i < M; ++i) m[i + 1][j + 1] = cols[j][i];
    return m;
}

CorrelationMatrices run(const std::vector<std::vector<double>>& cols, CorrStat stat, bool perm = false) {
    CorrelationMatrices m;
    computecorrelation(matrix(cols), static_cast<int>(cols[0].size()), static_cast<int>(cols.size()), stat, perm,
                       m);
    return m;
}

}  // namespace

TEST(CorrelationCompute, LinearRAndBayesFactorAgainstR) {
    const CorrelationMatrices m = run({A, B, C, D}, CorrStat::Pearson);
    // R: cor.test(x, y) for (B,A) (C,A) (D,A) (C,B) (D,B) (D,C): estimate, p.value
    const struct {
        int b, a;
        double r, p;
    } cases[] = {{2, 1, 0.947602597448177, 3.09488629900555e-05}, {3, 1, -0.930227577101815, 9.52530564644902e-05},
                 {4, 1, 0.143342824827813, 0.692801349375854},    {3, 2, -0.921895485195701, 0.000148042143719517},
                 {4, 2, 0.310296534659767, 0.38289230530102},     {4, 3, -0.300895391969046, 0.398216779748028}};
    for (const auto& c : cases) {
        EXPECT_NEAR(m.rvals[c.b][c.a], c.r, 1e-12);
        EXPECT_EQ(m.rvals[c.a][c.b], m.rvals[c.b][c.a]);
        EXPECT_NEAR(m.pvals[c.a][c.b], c.p, 2e-7 + 1e-5 * c.p);
        EXPECT_TRUE(ismissing(m.ppvals[c.a][c.b]));
    }
    EXPECT_EQ(m.rvals[1][1], 0);
    EXPECT_FALSE(m.haveperm);
    // R: Jeffreys' factor with 2F1 by its Euler integral,
    // sqrt(pi)/2 exp(lgamma((n+1)/2) - lgamma((n+2)/2)) gamma(c)/(gamma(b)gamma(c-b))
    //   integrate(t^(b-1) (1-t)^(c-b-1) (1 - r^2 t)^(-a), 0, 1), a = (2n-3)/4, b = (2n-1)/4, c = (n+2)/2
    EXPECT_NEAR(m.bayesvals[4][1], 0.414515479745556, 1e-9);
    // The series stops after the constant term and 101 further terms; near
    // r^2 = 0.9 that is 0.1 % short of the integral (577.635053083574,
    // 244.868445593707). R, the truncated series:
    //   i <- 0:100; terms <- cumprod((a+i)(b+i) r^2/((c+i)(i+1)));
    //   sqrt(pi)/2 gamma((n+1)/2)/gamma((n+2)/2) (1 + sum(terms))
    EXPECT_NEAR(m.bayesvals[2][1] / 576.932327212871, 1, 1e-10);
    EXPECT_NEAR(m.bayesvals[3][1] / 244.856784369434, 1, 1e-10);
}

TEST(CorrelationCompute, RankStatisticsAgainstR) {
    // R: cor.test(B, A, method="spearman", exact=FALSE) and cor.test(D, C, ...): rho, p (t approximation)
    const CorrelationMatrices rs = run({A, B, C, D}, CorrStat::SpearmanRS);
    EXPECT_NEAR(rs.rvals[2][1], 0.963636363636364, 1e-12);
    EXPECT_NEAR(rs.pvals[2][1], 7.32097480952982e-06, 1e-8);
    EXPECT_NEAR(rs.rvals[4][3], -0.321212121212121, 1e-12);
    EXPECT_NEAR(rs.pvals[4][3], 0.36546831043867, 1e-6);

    // R: d <- sum((rank(D) - rank(A))^2); zd <- (d - (n^3-n)/6) / sqrt((n-1) n^2 (n+1)^2 / 36); 2 pnorm(-|zd|)
    const CorrelationMatrices d = run({A, D}, CorrStat::SpearmanD);
    EXPECT_EQ(d.rvals[2][1], 122);
    EXPECT_NEAR(d.pvals[2][1], 0.434321434162717, 1e-6);

    // Seven rows: the exact p over all 7! orderings.
    // R: share of the rows of all permutations p of rank(A[1:7]) with cor(rank(D[1:7]), p)^2 >= rs^2
    const std::vector<double> a7(A.begin(), A.begin() + 7), d7(D.begin(), D.begin() + 7);
    const CorrelationMatrices e = run({a7, d7}, CorrStat::SpearmanRS);
    EXPECT_NEAR(e.rvals[2][1], 0.428571428571428, 1e-12);
    EXPECT_NEAR(e.pvals[2][1], 0.353571428571429, 1e-12);

    // R: cor.test(B, A, method="kendall", exact=FALSE, continuity=FALSE)
    const CorrelationMatrices k = run({A, B, C, D}, CorrStat::Kendall);
    EXPECT_NEAR(k.rvals[2][1], 0.866666666666667, 1e-12);
    EXPECT_NEAR(k.pvals[2][1], 0.00048616407497927, 1e-8);
    EXPECT_NEAR(k.rvals[4][3], -0.2, 1e-12);
    EXPECT_NEAR(k.pvals[4][3], 0.42082864053497, 1e-6);
    // Ties: tau-b, p with the tie-corrected variance.
    // R: cor.test(u, v, method="kendall", exact=FALSE, continuity=FALSE)
    const CorrelationMatrices t = run({{2, 1, 3, 3, 5, 4, 6, 6, 8, 7}, {1, 2, 2, 3, 4, 4, 4, 5, 6, 7}},
                                      CorrStat::Kendall);
    EXPECT_NEAR(t.rvals[2][1], 0.833569639401696, 1e-12);
    EXPECT_NEAR(t.pvals[2][1], 0.00130419186293635, 1e-9);
}

// A constant column correlates with nothing: linear r is 0/0 there, and
// showing it as r = 0 with p = 1 claimed "no correlation".
TEST(CorrelationCompute, ConstantColumnIsNotAvailable) {
    const std::vector<double> k(10, 1.0);
    for (CorrStat s : {CorrStat::Pearson, CorrStat::SpearmanD, CorrStat::SpearmanRS, CorrStat::Kendall}) {
        const CorrelationMatrices m = run({A, k}, s, true);
        EXPECT_TRUE(ismissing(m.rvals[2][1])) << corrStatCaptions[static_cast<int>(s)];
        EXPECT_TRUE(ismissing(m.ppvals[2][1]));
    }
}

TEST(CorrelationCompute, PhiAgainstR) {
    // R: var(log(x/y)) / var(log(x)); p: u, v the centred log values, cor.test(u + v, u - v)$p.value
    // (the Pitman-Morgan test, the same F with 1 and n - 2 df); x the later column
    const CorrelationMatrices m = run({A, B, C, D}, CorrStat::Phi);
    EXPECT_NEAR(m.rvals[2][1], 0.196065322629658, 1e-12);
    EXPECT_NEAR(m.pvals[1][2], 0.777801852924738, 1e-6);
    EXPECT_NEAR(m.rvals[4][3], 1.36347181749791, 1e-12);
    EXPECT_NEAR(m.pvals[4][3], 0.00395202762553048, 1e-8);

    // Any non-positive value refuses, also in a row the pair would skip.
    std::vector<double> a = A, b = B;
    a[3] = 0;
    b[3] = MISSING;
    EXPECT_THROW(
        {
            try {
                run({a, b}, CorrStat::Phi);
            } catch (const StelkError& e) {
                EXPECT_STREQ(e.what(), "All values must be positive (not 0)");
                throw;
            }
        },
        StelkError);
}

TEST(CorrelationCompute, PartialCorrelationAgainstInverseCorrelationMatrix) {
    // R: P <- solve(cor(cbind(A,B,C,D))); pc <- -P[i,j]/sqrt(P[i,i] P[j,j]);
    //    2 pt(-|pc sqrt(df/(1-pc^2))|, df), df = n - 4
    const CorrelationMatrices m = run({A, B, C, D}, CorrStat::Partial);
    const struct {
        int a, b;
        double r, p;
    } cases[] = {{1, 2, 0.728340133444743, 0.0404636298158723}, {1, 3, -0.550545636994283, 0.157348284614028},
                 {2, 3, -0.121786780072221, 0.773897670383032}, {1, 4, -0.579283544096174, 0.132368928469742},
                 {2, 4, 0.471653064846743, 0.238050681933554},  {3, 4, -0.346329023325277, 0.400689676691679}};
    for (const auto& c : cases) {
        EXPECT_NEAR(m.rvals[c.a][c.b], c.r, 1e-10);
        EXPECT_NEAR(m.pvals[c.b][c.a], c.p, 1e-6);
    }
    // A missing value counts as its column's mean.
    // R: B2 <- B; B2[4] <- mean(B[-4]); the same with cbind(A, B2, C), df = n - 3
    std::vector<double> b = B;
    b[3] = MISSING;
    const CorrelationMatrices f = run({A, b, C}, CorrStat::Partial);
    EXPECT_NEAR(f.rvals[1][2], 0.377138250508969, 1e-10);
    EXPECT_NEAR(f.pvals[1][2], 0.317036585824616, 1e-6);
    EXPECT_NEAR(f.rvals[1][3], -0.754584114549732, 1e-10);
    EXPECT_NEAR(f.pvals[1][3], 0.0187829101020329, 1e-6);

    // Two columns: exactly linear r, Bayes factors included.
    const CorrelationMatrices two = run({A, D}, CorrStat::Partial), lin = run({A, D}, CorrStat::Pearson);
    EXPECT_EQ(two.rvals[2][1], lin.rvals[2][1]);
    EXPECT_EQ(two.pvals[2][1], lin.pvals[2][1]);
    EXPECT_EQ(two.bayesvals[2][1], lin.bayesvals[2][1]);

    // No residual degree of freedom (3 rows, 3 columns) and a singular
    // design: not available.
    const CorrelationMatrices none = run({{1, 2, 3}, {2, 1, 4}, {5, 3, 3}}, CorrStat::Partial);
    EXPECT_TRUE(ismissing(none.rvals[1][2]));
    const std::vector<double> k(10, 2.0);
    const CorrelationMatrices sing = run({A, B, k, k}, CorrStat::Partial);
    EXPECT_TRUE(ismissing(sing.rvals[1][2]));
}

TEST(CorrelationCompute, TetrachoricAgainstItsFormula) {
    // R: Bonett & Price (2005): cells + 0.5, kappa = (1 - |r1 - c1|/5 - (1/2 - pmin)^2)/2,
    //    r = cos(pi/(1 + OR^kappa)), se = s pi kappa w sin(pi/(1+w))/(1+w)^2, p = 2 pnorm(-|r|/se)
    const std::vector<double> t1 = {1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1}, t2 = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1};
    double r, p;
    tetrachoric(vec(t1), vec(t2), 12, r, p);
    EXPECT_NEAR(r, 0.774018775892079, 1e-12);
    EXPECT_NEAR(p, 0.000453642761789774, 1e-9);
    // Zero and negative values are one class.
    tetrachoric(vec({0.3, -1, 2, 5, -0.2, 0, 0.1, -4, 1, 2, -1, 3}), vec({-1, 2, 0.5, 1, 0, 0, -2, -1, 3, 1, 0.4, 2}),
                12, r, p);
    EXPECT_NEAR(r, 0.41540131917001, 1e-12);
    EXPECT_NEAR(p, 0.26202367501389, 1e-7);
    // Identical columns: close to but below 1.
    tetrachoric(vec(t1), vec(t1), 12, r, p);
    EXPECT_NEAR(r, 0.973742641431301, 1e-12);
    EXPECT_LT(r, 1);
}

TEST(CorrelationCompute, PolyserialAgainstIndependentMaximumLikelihood) {
    // R: thresholds qnorm(cumsum(tabulate(y))/n), z = (x - mean)/sqrt(sum((x-mean)^2)/n),
    //    f(rho) = -sum(log(P_i)), optimize(f, c(-0.999999, 0.999999), tol=1e-12),
    //    chi = 2 (f(0) - f(rho^)), pchisq(chi, 1, lower.tail=FALSE)
    const std::vector<double> x = {1.3, 2.8, 0.7, 3.9, 2.2, 4.6, 1.9, 3.1, 0.2, 5.0, 2.6, 3.6, 1.1, 4.2, 2.9};
    const std::vector<double> y = {1, 2, 1, 3, 2, 3, 1, 2, 1, 3, 2, 3, 2, 3, 1};
    auto codes = [&](double shift, double top) {
        std::vector<double> c = y;
        for (double& v : c) v = v == 3 ? top : v + shift;
        return c;
    };
    for (const auto& yc : {y, codes(9, 12), codes(-1, 2), codes(0, 4)}) {
        const CorrelationMatrices m = run({x, yc}, CorrStat::Polyserial);
        EXPECT_NEAR(m.rvals[1][2], 0.88221327324178, 2e-6);
        EXPECT_NEAR(m.pvals[2][1], 4.77095572572631e-05, 1e-8);
        EXPECT_TRUE(ismissing(m.ppvals[1][2]));
    }
    const std::vector<double> weak = {2, 1, 3, 1, 2, 3, 2, 1, 3, 2, 1, 3, 1, 2, 3};
    const CorrelationMatrices w = run({x, weak}, CorrStat::Polyserial);
    EXPECT_NEAR(w.rvals[1][2], -0.0978145179803853, 2e-6);
    EXPECT_NEAR(w.pvals[1][2], 0.734544197554761, 1e-6);

    // A fractional code, a single category and a constant x: not available.
    std::vector<double> frac = y;
    frac[4] = 2.5;
    EXPECT_TRUE(ismissing(run({x, frac}, CorrStat::Polyserial).rvals[1][2]));
    EXPECT_TRUE(ismissing(run({x, std::vector<double>(15, 2)}, CorrStat::Polyserial).rvals[2][1]));
    EXPECT_TRUE(ismissing(run({std::vector<double>(15, 1), y}, CorrStat::Polyserial).pvals[2][1]));
    // More than 100 categories.
    std::vector<double> wide = y;
    wide[0] = 200;
    EXPECT_TRUE(ismissing(run({x, wide}, CorrStat::Polyserial).rvals[1][2]));

    EXPECT_THROW(run({x, y, x}, CorrStat::Polyserial), StelkError);
    EXPECT_THROW(run({{1, 2, MISSING, 4}, {1, MISSING, 2, 2}}, CorrStat::Polyserial), StelkError);
}

TEST(CorrelationCompute, PolyserialChiSquareIsNeverBelowItsFloor) {
    // The fitted rho is no better than 0 when the codes are balanced against x.
    const TarrayD z = vec({-1.5, -0.5, 0.5, 1.5}), tau = vec({0, 0});
    const TarrayI y = TarrayI::fromValues({1, 2, 2, 1});
    double rho, chisq;
    polyser(z, tau, y, 4, 2, rho, chisq, 1);
    EXPECT_NEAR(rho, 0, 1e-5);
    EXPECT_GE(chisq, 1e-10);
    EXPECT_EQ(func(1, tau, z, y, 4, 2), 1e100);
    EXPECT_EQ(clipln(0), std::log(1e-200));
}

TEST(CorrelationCompute, PermutationPValuesAgreeWithFullEnumeration) {
    // R: the share of all 720 orderings of y with |sum((x-mx)(y*-my))| >= observed (0.0625),
    //    and with |cor(x, y*, method="kendall")| >= observed (0.136111111111111)
    const std::vector<double> x = {1.2, 2.3, 2.9, 4.1, 4.8, 6.0}, y = {2.0, 1.1, 3.5, 3.0, 5.2, 4.4};
    // 9999 replicates: standard error sqrt(p(1-p)/9999) is at most 0.0035.
    const CorrelationMatrices lin = run({y, x}, CorrStat::Pearson, true);
    EXPECT_TRUE(lin.haveperm);
    EXPECT_NEAR(lin.ppvals[2][1], 0.0625, 0.012);
    EXPECT_EQ(lin.ppvals[1][2], lin.ppvals[2][1]);
    const CorrelationMatrices ken = run({y, x}, CorrStat::Kendall, true);
    EXPECT_NEAR(ken.ppvals[2][1], 0.136111111111111, 0.015);
    // Spearman's D two-sided, never above 1, for a positive and a negative association.
    for (const auto& yy : {y, std::vector<double>{5.2, 4.4, 3.0, 3.5, 1.1, 2.0}}) {
        const CorrelationMatrices d = run({yy, x}, CorrStat::SpearmanD, true);
        const CorrelationMatrices r = run({yy, x}, CorrStat::SpearmanRS, true);
        EXPECT_LE(d.ppvals[2][1], 1);
        // D and rs are one statistic in different units: the same ordering counts.
        EXPECT_NEAR(d.ppvals[2][1], r.ppvals[2][1], 0.02);
    }
    // Phi has no permutation test.
    const CorrelationMatrices phi = run({A, B}, CorrStat::Phi, true);
    EXPECT_FALSE(phi.haveperm);
    EXPECT_TRUE(ismissing(phi.ppvals[2][1]));
}

TEST(CorrelationCompute, TooFewCompleteRowsStopsAtThatPair) {
    // Pair (2,1) is complete; pair (3,1) has two complete rows.
    CorrelationMatrices m;
    const TarrayDD data = matrix({{1, 2, 3, 4}, {2, 1, 4, 3}, {1, MISSING, MISSING, 2}});
    try {
        computecorrelation(data, 4, 3, CorrStat::Pearson, false, m);
        FAIL() << "not refused";
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "Some pair of columns contains too many missing values");
    }
    EXPECT_NEAR(m.rvals[2][1], 0.6, 1e-12);
    EXPECT_EQ(m.rvals[3][1], 0);
}

// ---- The window ------------------------------------------------------------

namespace {

class CorrelationWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void fill(const std::vector<std::vector<double>>& cols, const std::vector<std::string>& names) {
        TSheet& s = form->currentSheet();
        for (std::size_t j = 0; j < cols.size(); ++j) {
            const int col = 4 + static_cast<int>(j);
            s.setCell(col, 2, names[j]);
            for (std::size_t i = 0; i < cols[j].size(); ++i)
                s.setCell(col, 3 + static_cast<int>(i),
                          ismissing(cols[j][i]) ? std::string("?") : QString::number(cols[j][i]).toStdString());
        }
        s.selectRange(4, 3, 3 + static_cast<int>(cols.size()), 2 + static_cast<int>(cols[0].size()));
    }
    TcorrelationForm* open() {
        auto* w = openform<TcorrelationForm>(form.get());
        w->execute();
        return w;
    }
    static std::vector<const grobject*> objects(TcorrelationForm* w, otype kind) {
        std::vector<const grobject*> out;
        if (grcontextP g = w->PaintBox1->grc())
            for (const grobject& o : g->grobjects)
                if (o.otyp == kind) out.push_back(&o);
        return out;
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(CorrelationWindow, RefusesTooSmallSelections) {
    fill({{1, 2}, {3, 4}}, {"a", "b"});
    auto* w = open();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 3 rows and 2 columns required"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);
    dialogs().clear();
    fill({{1, 2, 3, 4}}, {"a"});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 3 rows and 2 columns required"}));
    w->close();
}

TEST_F(CorrelationWindow, TwoColumnsFillOnePairAndDisableBonferroni) {
    fill({A, B}, {"A", "B"});
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(gridcell(w->corrGrid, 1, 0), "A");
    EXPECT_EQ(gridcell(w->corrGrid, 0, 2), "B");
    EXPECT_EQ(gridcell(w->corrGrid, 1, 1), "");
    // R: cor.test(B, A): 0.947602597448177, p 3.09488629900555e-05
    EXPECT_EQ(gridcell(w->corrGrid, 1, 2), myfloat(0.947602597448177, 5, 2, form->decimalsep));
    EXPECT_EQ(gridcell(w->corrGrid, 2, 1), myfloat(3.09488629900555e-05, 5, 2, form->decimalsep));
    EXPECT_FALSE(w->bonfCheck->isEnabled());
    EXPECT_FALSE(w->bonfCheck->isChecked());

    // The plot: four cells, the diagonal at full size in the colour of +1,
    // the two off-diagonal cells with the same statistic.
    const auto circles = objects(w, otype::Colcircle);
    ASSERT_EQ(circles.size(), 4u);
    int full = 0;
    for (const grobject* o : circles) {
        if (o->fillValue == 1) {
            EXPECT_DOUBLE_EQ(o->r, 0.45);
            ++full;
        } else {
            EXPECT_NEAR(o->fillValue, 0.947602597448177, 1e-12);
        }
    }
    EXPECT_EQ(full, 2);
    EXPECT_EQ(objects(w, otype::Toplabel).size(), 2u);
    const grcontext& g = *w->PaintBox1->grc();
    EXPECT_EQ(g.colorscheme, 4);
    EXPECT_EQ(g.ylabelstringlist, QStringList({"A", "B"}));
    EXPECT_EQ(g.xscaleend, 2);
    EXPECT_DOUBLE_EQ(g.xlabeloffset, 1.5);
    w->close();
}

TEST_F(CorrelationWindow, TableFormatsBonferroniAndStatisticChanges) {
    fill({A, B, C, D}, {"A", "B", "C", "D"});
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(w->bonfCheck->isEnabled());
    const int dsep = form->decimalsep;
    // Pair (D, A): R: cor.test(D, A) p 0.692801349375854; times 6 capped at 1.
    const QString p41 = gridcell(w->corrGrid, 4, 1);
    EXPECT_EQ(p41, myfloat(w->results().pvals[4][1], 5, 2, dsep));
    w->bonfCheck->setChecked(true);
    EXPECT_EQ(gridcell(w->corrGrid, 4, 1), "1");
    EXPECT_EQ(gridcell(w->corrGrid, 2, 1), myfloat(w->results().pvals[2][1] * 6, 5, 2, dsep));
    EXPECT_EQ(gridcell(w->corrGrid, 1, 4), myfloat(w->results().rvals[4][1], 5, 2, dsep));
    w->BayesRadio->setChecked(true);
    EXPECT_EQ(gridcell(w->corrGrid, 1, 2), myfloat(w->results().bayesvals[2][1], 5, 2, dsep));
    EXPECT_EQ(gridcell(w->corrGrid, 2, 1), gridcell(w->corrGrid, 1, 2));

    // Leaving linear r resets the format and disables the Bayes factor.
    w->kendallRadio->setChecked(true);
    EXPECT_TRUE(w->stat_and_pRadio->isChecked());
    EXPECT_FALSE(w->BayesRadio->isEnabled());
    // R: cor.test(B, A, method="kendall", exact=FALSE): tau 0.866666666666667
    EXPECT_EQ(gridcell(w->corrGrid, 1, 2), myfloat(0.866666666666667, 5, 2, dsep));
    w->statisticRadio->setChecked(true);
    EXPECT_EQ(gridcell(w->corrGrid, 2, 1), gridcell(w->corrGrid, 1, 2));
    w->pearsonRadio->setChecked(true);
    EXPECT_TRUE(w->BayesRadio->isEnabled());

    // Permutation p: computed on demand, Bonferroni applied.
    EXPECT_FALSE(w->results().haveperm);
    w->permutRadio->setChecked(true);
    EXPECT_TRUE(w->results().haveperm);
    EXPECT_EQ(gridcell(w->corrGrid, 4, 1), "1");
    // Phi has none: every cell "NA".
    w->phiRadio->setChecked(true);
    EXPECT_TRUE(w->stat_and_pRadio->isChecked());
    w->permutRadio->setChecked(true);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c)
            if (r != c) {
                EXPECT_EQ(gridcell(w->corrGrid, c, r), "NA");
            }
    w->close();
}

TEST_F(CorrelationWindow, RefusalsKeepTheLastTableAndPlot) {
    std::vector<double> c = C;
    c[2] = c[5] = c[6] = c[7] = c[8] = c[9] = c[4] = c[3] = MISSING;  // two rows left
    fill({A, B, c}, {"A", "B", "C"});
    auto* w = open();
    EXPECT_EQ(dialogs().texts(), QStringList({"Some pair of columns contains too many missing values"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(gridcell(w->corrGrid, 1, 2), "");
    EXPECT_EQ(w->PaintBox1->grc(), nullptr);
    w->graphsetButton->click();  // no graph yet: nothing to show, no failure

    // Polyserial with three columns is refused; the pearson table stays.
    dialogs().clear();
    fill({A, B, C}, {"A", "B", "C"});
    w->execute();
    const QString before = gridcell(w->corrGrid, 1, 2);
    EXPECT_FALSE(before.isEmpty());
    w->polyserialRadio->setChecked(true);
    EXPECT_EQ(dialogs().texts(), QStringList({"Polyserial correlation supported for two columns only"}));
    EXPECT_EQ(gridcell(w->corrGrid, 1, 2), before);
    w->close();
}

TEST_F(CorrelationWindow, PlotOptionsDecideTheObjects) {
    fill({A, B, C, D}, {"A", "B", "C", "D"});
    auto* w = open();
    // 4 diagonal + 12 off-diagonal circles.
    EXPECT_EQ(objects(w, otype::Colcircle).size(), 16u);
    w->lowerCheck->setChecked(false);
    EXPECT_EQ(objects(w, otype::Colcircle).size(), 10u);
    for (const grobject* o : objects(w, otype::Colcircle)) {
        // Column i spans x from i - 1 to i, column j the row from the top;
        // only i >= j remains.
        const int i = static_cast<int>(o->x1 + 0.5), j = 4 - static_cast<int>(o->y1 - 0.5);
        EXPECT_GE(i, j);
    }
    w->diagonalCheck->setChecked(false);
    EXPECT_EQ(objects(w, otype::Colcircle).size(), 6u);
    w->diagonalCheck->setChecked(true);
    w->lowerCheck->setChecked(true);

    // Boxed: the diagonal (p = 0) and the three significant pairs (B,A),
    // (C,A), (C,B) twice each.
    w->ppinkRadio->setChecked(true);
    EXPECT_EQ(objects(w, otype::Rec).size(), 10u);
    // Crossed: the six cells of the three non-significant pairs, two lines each.
    w->pcrossRadio->setChecked(true);
    EXPECT_EQ(objects(w, otype::Rec).size(), 0u);
    EXPECT_EQ(objects(w, otype::Line).size(), 12u);
    // Blank: non-significant cells stay empty, also without numbers.
    w->numbersCheck->setChecked(true);
    w->pblankRadio->setChecked(true);
    EXPECT_EQ(objects(w, otype::Colcircle).size(), 10u);
    EXPECT_EQ(objects(w, otype::TxtCenter).size(), 10u);
    w->pnoneRadio->setChecked(true);
    EXPECT_EQ(objects(w, otype::TxtCenter).size(), 16u);

    // Ellipses: rising lines of width 2 on the diagonal, ellipses elsewhere
    // with the minor semi-axis from r.
    w->numbersCheck->setChecked(false);
    w->ellipseCheck->setChecked(true);
    const auto lines = objects(w, otype::Line);
    ASSERT_EQ(lines.size(), 4u);
    for (const grobject* o : lines) {
        EXPECT_EQ(o->width, 2);
        EXPECT_GT(o->y2, o->y1);
    }
    const auto ellipses = objects(w, otype::Ellipse);
    ASSERT_EQ(ellipses.size(), 12u);
    const double r = w->results().rvals[3][1];  // negative: falling
    int found = 0;
    for (const grobject* o : ellipses)
        if (std::fabs(o->x1 - 0.5) < 1e-12 && std::fabs(o->y1 - 1.5) < 1e-12) {
            ++found;
            EXPECT_DOUBLE_EQ(o->x2, 0.45);
            EXPECT_NEAR(o->y2, 0.45 * std::sqrt((1 + r) / (1 - r)), 1e-12);
            EXPECT_LT(o->r, 0);
        }
    EXPECT_EQ(found, 1);

    // Bonferroni redraws: (D,C) etc. were already non-significant; the
    // significant pairs stay below 0.05 after times 6, so boxes are unchanged.
    w->ellipseCheck->setChecked(false);
    w->ppinkRadio->setChecked(true);
    w->bonfCheck->setChecked(true);
    EXPECT_EQ(objects(w, otype::Rec).size(), 10u);
    w->close();
}

TEST_F(CorrelationWindow, NotAvailablePairsShowNAAndLeaveTheirCellsEmpty) {
    fill({{1.3, 2.8, 0.7, 3.9, 2.2, 4.6}, {1, 2, 1, 2.5, 2, 1}}, {"x", "code"});
    auto* w = open();
    w->polyserialRadio->setChecked(true);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(gridcell(w->corrGrid, 1, 2), "NA");
    EXPECT_EQ(gridcell(w->corrGrid, 2, 1), "NA");
    EXPECT_EQ(objects(w, otype::Colcircle).size(), 2u);  // the diagonal only
    w->close();

    // Linear r beside a constant column, in every table format.
    fill({{1.3, 2.8, 0.7, 3.9, 2.2, 4.6}, {5, 5, 5, 5, 5, 5}}, {"x", "flat"});
    w = open();
    w->pearsonRadio->setChecked(true);
    for (QRadioButton* format : {w->statisticRadio, w->pRadio, w->permutRadio, w->BayesRadio, w->stat_and_pRadio}) {
        format->setChecked(true);
        EXPECT_EQ(gridcell(w->corrGrid, 1, 2), "NA") << format->text().toStdString();
        EXPECT_EQ(gridcell(w->corrGrid, 2, 1), "NA") << format->text().toStdString();
    }
    EXPECT_EQ(objects(w, otype::Colcircle).size(), 2u);
    w->close();
}

// Fifteen variables of long names in a window made small: every name stays,
// down the side and along the top, and the graph scrolls rather than thin
// or shorten them. It drew every other name, cut to "Globigerin...des".
TEST_F(CorrelationWindow, EveryVariableKeepsItsNameInASmallWindow) {
    const std::vector<std::string> genera = {"Globigerina", "Neogloboquadrina", "Orbulina", "Globorotalia", "Turborotalita"};
    std::vector<std::vector<double>> cols;
    std::vector<std::string> names;
    for (int j = 0; j < 15; ++j) {
        names.push_back(genera[static_cast<std::size_t>(j) % genera.size()] + " specimen " + std::to_string(j + 1));
        std::vector<double> c;
        for (int i = 0; i < 20; ++i) c.push_back(std::sin(1.7 * i * (j + 1)) + 0.1 * j * i);
        cols.push_back(c);
    }
    fill(cols, names);
    auto* w = open();
    w->TabControl1->setCurrentIndex(1);
    for (const QSize size : {w->size(), QSize(430, 340)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        stelk::test::resizewindow(w, size);
        grcontext& g = *w->PaintBox1->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
            if (f.rule == 9) ADD_FAILURE() << f.what;
        const QStringList drawn = stelk::test::drawntexts(g);
        for (const std::string& n : names) EXPECT_EQ(drawn.count(QString::fromStdString(n)), 2) << n;
    }
    w->close();
}
