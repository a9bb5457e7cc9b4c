#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/linear/linmodUnit.h"
#include "analyses/linear/linmultimultiUnit.h"
#include "analyses/linear/linmultivarUnit.h"
#include "analyses/linear/multipleUnit.h"
#include "analyses/linear/multregCompute.h"
#include "analyses/linear/slopesCompute.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "platform/reportview.h"
#include "support/busystop.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;

namespace {

// The fixture of the regression cases (n = 10).
const std::vector<double> Y1 = {3.1, 4.0, 5.2, 6.1, 7.9, 8.2, 9.8, 10.1, 12.5, 12.2};
const std::vector<double> Y2 = {2.0, 1.5, 3.3, 2.9, 4.1, 5.5, 4.8, 6.2, 6.0, 7.7};
const std::vector<double> X1 = {1.2, 2.5, 3.1, 4.8, 5.0, 6.3, 7.7, 8.1, 9.4, 10.2};
const std::vector<double> X2 = {5.1, 3.3, 4.4, 2.0, 6.1, 3.9, 5.5, 2.8, 4.0, 3.6};

TarrayDD matrix(const std::vector<std::vector<double>>& cols) {
    const int n = static_cast<int>(cols[0].size()), m = static_cast<int>(cols.size());
    TarrayDD a(n + 1, m + 1);
    for (int j = 1; j <= m; ++j)
        for (int i = 1; i <= n; ++i) a[i][j] = cols[j - 1][i - 1];
    return a;
}

TarrayD vec(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const StelkError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(MultipleRegression, AgainstR) {
    const MultipleResult r = computeMultiple(matrix({Y1, X1, X2}), 10, 2);
    // R: s <- summary(lm(y1 ~ x1 + x2)); s$coefficients
    const double coef[3][4] = {{0.354695344495654, 0.558518527312197, 0.635064598846133, 5.45576738212497e-01},
                               {1.090281188726460, 0.044614728846763, 24.437696180362771, 4.89335195297571e-08},
                               {0.294586074994861, 0.107952606837397, 2.728846330117626, 2.93876106454141e-02}};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(r.coeff[k], coef[k - 1][0], 1e-11);
        EXPECT_NEAR(r.se[k], coef[k - 1][1], 1e-11);
        EXPECT_NEAR(r.t[k], coef[k - 1][2], 1e-9);
        EXPECT_NEAR(r.pt[k] / coef[k - 1][3], 1, 1e-8);
    }
    // R: c(s$r.squared, s$adj.r.squared); s$fstatistic;
    //    pf(s$fstatistic[1], 2, 7, lower.tail=FALSE)
    EXPECT_NEAR(r.R2, 0.988435552890742, 1e-12);
    EXPECT_NEAR(r.adjR2, 0.985131425145239, 1e-12);
    EXPECT_NEAR(r.F, 299.151736562306, 1e-8);
    EXPECT_EQ(r.df1, 2);
    EXPECT_EQ(r.df2, 7);
    EXPECT_NEAR(r.pF / 1.66317159695774e-07, 1, 1e-8);
    // R: c(cor(y1, x1)^2, cor(y1, x2)^2)
    EXPECT_NEAR(r.r2[2], 0.97613329026707485, 1e-12);
    EXPECT_NEAR(r.r2[3], 0.00182136493485706, 1e-12);

    const QString report = multiplereport(r, "y1", [](double x, int) { return QString::number(x, 'g', 5); });
    EXPECT_TRUE(report.startsWith("<b>Dependent variable:</b><ind x=\"140\">y1<br><b><i>N</i>:</b><ind x=\"140\">10<br>"));
    EXPECT_TRUE(report.contains("<b>df1, df2</b>:<ind x=\"140\">2, 7<br>"));
    EXPECT_TRUE(report.contains("<b>Multiple <i>R</i>:</b><ind x=\"140\">0.99420<br>") ||
                report.contains("<b>Multiple <i>R</i>:</b><ind x=\"140\">0.9942<br>"));
}

TEST(MultipleRegression, Refusals) {
    const std::vector<double> same = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(refusal([&] { computeMultiple(matrix({{3, 1, 4, 1, 5, 9}, same, same}), 6, 2); }),
              "Matrix not invertible - multiple regression failed");
    // Equal values whose mean does not come out exact (0.1 six times): the
    // same refusal, not an R^2 of rounding error.
    for (const double v : {2.0, 0.1})
        EXPECT_EQ(refusal([&] { computeMultiple(matrix({std::vector<double>(6, v), same, {1, 0, 3, 1, 2, 5}}), 6, 2); }),
                  "All dependent values equal - multiple regression failed")
            << v;
}

TEST(MultivariateRegression, RegressionsAndWilksAgainstR) {
    const LinmultivarResult r = computeLinmultivar(vec(X1), matrix({Y1, Y2, X2}), 10, 3);
    ASSERT_TRUE(r.messages.empty());
    // R: Y <- cbind(y1, y2, x2); summary(lm(Y[, k] ~ x1))$coefficients
    const double fits[3][4] = {{1.66305115173275, 0.3849657400388335, 1.07151781273881, 0.0592374172534677},
                               {0.789884887374003, 0.516639196807993, 0.619230722577358, 0.079498948835614},
                               {4.4413362283329905, 0.938223028888639, -0.0636940357346467, 0.144371052430489}};
    // R: cor(x1, Y); the slope's p value of summary(lm(Y[, k] ~ x1))
    const double rs[3] = {0.987994580079807, 0.939948269742786, -0.154118099006407};
    const double ps[3] = {8.95812269506051e-08, 5.28974734007815e-05, 0.67076090438873037};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(r.intercepts[k], fits[k - 1][0], 1e-11);
        EXPECT_NEAR(r.errintercepts[k], fits[k - 1][1], 1e-11);
        EXPECT_NEAR(r.slopes[k], fits[k - 1][2], 1e-12);
        EXPECT_NEAR(r.errslopes[k], fits[k - 1][3], 1e-12);
        EXPECT_NEAR(r.rs[k], rs[k - 1], 1e-12);
        EXPECT_NEAR(r.ps[k] / ps[k - 1], 1, 1e-6);
    }
    // R: f <- lm(Y ~ x1); E <- crossprod(resid(f));
    //    H <- crossprod(scale(fitted(f), scale=FALSE));
    //    c(sum(diag(H)) / (sum(diag(H)) + sum(diag(E))), sum(diag(E)) / (3 * (10 - 2)))
    EXPECT_NEAR(r.R2, 0.862227438487535, 1e-12);
    EXPECT_NEAR(r.MSE, 0.842881050286468, 1e-12);
    // R: summary(manova(f), test="Wilks")$stats
    ASSERT_TRUE(r.test.ok);
    EXPECT_NEAR(r.test.lambda, 0.0101712503597633, 1e-13);
    EXPECT_NEAR(r.test.F, 194.632658646555, 1e-8);
    EXPECT_DOUBLE_EQ(r.df1, 3);
    EXPECT_DOUBLE_EQ(r.df2, 6);
    EXPECT_NEAR(r.test.p / 2.29302102236253e-06, 1, 1e-8);
    const QString report = linmultivarreport(r, [](double x, int) { return QString::number(x, 'g', 4); });
    EXPECT_TRUE(report.contains("<b>Wilks\u00B4 lambda:</b><ind x=\"100\">0.01017<br>"));
    EXPECT_TRUE(report.contains("<b>df1:</b><ind x=\"100\">3<br><b>df2:</b><ind x=\"100\">6<br>"));
    EXPECT_FALSE(report.contains("FAILED"));
}

TEST(MultivariateRegression, FailuresOfTheTest) {
    EXPECT_EQ(refusal([] { computeLinmultivar(vec({2, 2, 2, 2}), matrix({{1, 2, 3, 4}}), 4, 1); }),
              "Zero variance on X");
    // A constant dependent: its regression exists, the test does not.
    LinmultivarResult r = computeLinmultivar(vec(X1), matrix({Y1, std::vector<double>(10, 4.0)}), 10, 2);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Zero variance on a dependent variable, can not run MANOVA"});
    EXPECT_EQ(r.rs[2], 0);
    EXPECT_EQ(r.ps[2], 1);
    EXPECT_FALSE(r.test.lambdaok);
    EXPECT_TRUE(linmultivarreport(r, [](double x, int) { return QString::number(x); }).endsWith("<b>FAILED</b>"));
    // Alone, a constant dependent is its own flat line exactly, with nothing
    // to explain: no R^2, no correlation. Also where its mean does not come
    // out exact (0.1, whose deviations from it made a correlation and an
    // R^2 of 1).
    for (const double v : {4.0, 0.1})
        for (const std::vector<double>& x : {X1, {3, 5, 4, 8, 6, 7, 2, 9, 1, 5, 6, 3}}) {
            const int n = static_cast<int>(x.size());
            r = computeLinmultivar(vec(x), matrix({std::vector<double>(x.size(), v)}), n, 1);
            EXPECT_EQ(r.slopes[1], 0);
            EXPECT_EQ(r.intercepts[1], v);
            EXPECT_EQ(r.errslopes[1], 0);
            EXPECT_EQ(r.rs[1], 0);
            EXPECT_FALSE(r.R2defined) << r.R2;
            EXPECT_EQ(r.MSE, 0);
        }
    // Three cases, two dependents: n = p + 1.
    r = computeLinmultivar(vec({1, 2, 4}), matrix({{1, 3, 2}, {5, 1, 2}}), 3, 2);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Need two more cases than variables for MANOVA"});
    EXPECT_FALSE(r.test.ok);
}

TEST(MultivariateMultipleRegression, AgainstRWilksTests) {
    const MultimultiResult r = computeMultimulti(matrix({Y1, Y2, X1, X2}), 10, 2, 2);
    ASSERT_TRUE(r.messages.empty());
    // R: YY <- cbind(y1, y2); g <- lm(YY ~ x1 + x2); anova(g, lm(YY ~ 1), test="Wilks")
    EXPECT_DOUBLE_EQ(r.s, 2);
    EXPECT_DOUBLE_EQ(r.df1, 4);
    EXPECT_DOUBLE_EQ(r.df2, 12);
    ASSERT_TRUE(r.test.ok);
    EXPECT_NEAR(r.test.lambda, 0.01030062210826, 1e-13);
    EXPECT_NEAR(r.test.F, 26.55898569388, 1e-9);
    EXPECT_NEAR(r.test.p / 6.98493632937467e-06, 1, 1e-8);
    // R: anova(g, update(g, . ~ . - x1), test="Wilks"); likewise without x2
    const double ind[2][3] = {{0.01041871984048, 284.9432450372, 1.13094915388939e-06},
                              {0.4706949370171, 3.37355485277, 0.104284216038678}};
    for (int j = 0; j < 2; ++j) {
        const auto& t = r.independents[j];
        ASSERT_TRUE(t.Fok);
        EXPECT_DOUBLE_EQ(t.df2, 6);
        EXPECT_NEAR(t.lambda, ind[j][0], 1e-12);
        EXPECT_NEAR(t.F, ind[j][1], 1e-8);
        EXPECT_NEAR(t.p / ind[j][2], 1, 1e-8);
    }
    // R: s2 <- summary(lm(y2 ~ x1 + x2)); s2$coefficients; c(s2$r.squared, s2$fstatistic);
    //    pf(s2$fstatistic[1], 2, 7, lower.tail=FALSE); cor(y2, x2)^2
    const double coef[3][4] = {{0.278895973622448, 1.0530379179903020, 0.264848937400768, 0.798755156277073053},
                               {0.626558910415259, 0.0841171758483779, 7.448644157343545, 0.000143383245336654},
                               {0.115052967728892, 0.2035352146557079, 0.565273031123931, 0.589537802292215640}};
    for (int a = 1; a <= 3; ++a) {
        EXPECT_NEAR(r.coeff[a][2], coef[a - 1][0], 1e-11);
        EXPECT_NEAR(r.se[a][2], coef[a - 1][1], 1e-11);
        EXPECT_NEAR(r.t[a][2], coef[a - 1][2], 1e-9);
        EXPECT_NEAR(r.pt[a][2] / coef[a - 1][3], 1, 1e-8);
    }
    EXPECT_NEAR(r.dependents[1].R2, 0.888588427070759, 1e-12);
    EXPECT_NEAR(r.dependents[1].F, 27.915048795899217, 1e-9);
    EXPECT_NEAR(r.dependents[1].p / 0.000461589658235524, 1, 1e-8);
    EXPECT_NEAR(r.r2[3][2], 0.00553552870998026, 1e-12);
    // The first dependent's coefficients are those of the multiple regression.
    // R: coef(lm(y1 ~ x1 + x2))
    EXPECT_NEAR(r.coeff[2][1], 1.090281188726460, 1e-11);
}

TEST(MultivariateRegression, WilksLambdaOfWideData) {
    // 300 cases, 240 dependents: with the dependents scaled by 100, det E and
    // det T overflow a double, scaled by 0.01 they underflow; their ratio,
    // Wilks' lambda, is the same either way and fits easily. The data are
    // the Lehmer generator's draws, row by row, 242 to a row:
    //   m <- 2147483647; s <- 12345; U <- numeric(300*242)
    //   for (k in seq_along(U)) { s <- (16807*s) %% m; U[k] <- s/m }
    //   M <- matrix(U, 300, 242, byrow=TRUE); x1 <- M[,1]; Y <- M[,2:241]; x2 <- M[,242]
    const int n = 300, q = 240;
    TarrayDD M(n + 1, 243);
    double seed = 12345;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= 242; ++j) {
            seed = std::fmod(16807 * seed, 2147483647.0);
            M[i][j] = seed / 2147483647.0;
        }
    TarrayD x(n + 1);
    TarrayDD Y(n + 1, q + 1), YX(n + 1, q + 3);
    for (int i = 1; i <= n; ++i) {
        x[i] = M[i][1];
        for (int k = 1; k <= q; ++k) {
            Y[i][k] = 100 * M[i][k + 1];
            YX[i][k] = 0.01 * M[i][k + 1];
        }
        YX[i][q + 1] = M[i][1];
        YX[i][q + 2] = M[i][242];
    }
    // R: summary(manova(100*Y ~ x1), test="Wilks")$stats
    const LinmultivarResult r = computeLinmultivar(x, Y, n, q);
    ASSERT_TRUE(r.test.ok);
    EXPECT_NEAR(r.test.lambda, 0.236063388200283, 1e-10);
    EXPECT_NEAR(r.test.F, 0.795553622973339, 1e-9);
    EXPECT_DOUBLE_EQ(r.df2, 59);
    // The incomplete beta function with 120-odd degrees of freedom on each
    // side is good to a few units in 1e-9.
    EXPECT_NEAR(r.test.p, 0.880507359190813, 1e-8);
    // R: g <- lm(0.01*Y ~ x1 + x2); anova(g, lm(0.01*Y ~ 1), test="Wilks");
    //    anova(g, update(g, . ~ . - x2), test="Wilks")
    const MultimultiResult mm = computeMultimulti(YX, n, q, 2);
    ASSERT_TRUE(mm.test.ok);
    EXPECT_NEAR(mm.test.lambda, 0.0529066743916444, 1e-11);
    EXPECT_NEAR(mm.test.F, 0.808991692335906, 1e-9);
    EXPECT_NEAR(mm.df2, 116, 1e-9);
    EXPECT_NEAR(mm.test.p, 0.934216638759584, 1e-8);
    const auto& t = mm.independents[1];
    ASSERT_TRUE(t.Fok);
    EXPECT_NEAR(t.lambda, 0.224120626222451, 1e-10);
    EXPECT_NEAR(t.F, 0.83662171196208, 1e-9);
    EXPECT_NEAR(t.p, 0.820679634554866, 1e-8);
}

TEST(MultivariateMultipleRegression, DegenerateDesigns) {
    // n = q + 1: the overall and the per-independent Wilks tests fail.
    MultimultiResult r = computeMultimulti(matrix({{1, 3, 2}, {5, 1, 2}, {1, 2, 4}}), 3, 2, 1);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Need two more cases than variables for MANOVA"});
    EXPECT_FALSE(r.test.lambdaok);
    EXPECT_TRUE(r.independents[0].designok);
    EXPECT_FALSE(r.independents[0].lambdaok);
    EXPECT_EQ(refusal([] { computeMultimulti(matrix({{1, 3, 2, 5}, {1, 2, 3, 4}, {1, 2, 3, 4}}), 4, 1, 2); }),
              "Matrix not invertible - multiple regression failed");
    // A constant dependent: r^2 0, no F and no R^2 of that dependent (R^2
    // was 0/0, or a ratio of rounding error where the mean is not exact).
    for (const double v : {3.0, 0.1}) {
        r = computeMultimulti(matrix({std::vector<double>(10, v), Y2, X1}), 10, 2, 1);
        EXPECT_EQ(r.r2[2][1], 0) << v;
        EXPECT_FALSE(r.dependents[0].Fok) << v;
        EXPECT_TRUE(ismissing(r.dependents[0].R2)) << v;
        EXPECT_FALSE(ismissing(r.dependents[1].R2)) << v;
    }
}

namespace {

SlopeMoments moments(const std::vector<std::vector<double>>& xs, const std::vector<std::vector<double>>& ys) {
    SlopeMoments m;
    m.k = static_cast<int>(xs.size());
    m.n = TarrayI(m.k + 1);
    for (TarrayD* v : {&m.s2x, &m.s2y, &m.sxy, &m.sumx, &m.sumy, &m.sumxx, &m.sumyy, &m.sumxy})
        *v = TarrayD(m.k + 1);
    for (int i = 1; i <= m.k; ++i) {
        const auto &x = xs[i - 1], &y = ys[i - 1];
        const double n = static_cast<double>(x.size());
        m.n[i] = static_cast<int>(x.size());
        for (std::size_t j = 0; j < x.size(); ++j) {
            m.sumx[i] += x[j];
            m.sumy[i] += y[j];
            m.sumxx[i] += x[j] * x[j];
            m.sumyy[i] += y[j] * y[j];
            m.sumxy[i] += x[j] * y[j];
        }
        m.s2x[i] = (m.sumxx[i] - m.sumx[i] * m.sumx[i] / n) / (n - 1);
        m.s2y[i] = (m.sumyy[i] - m.sumy[i] * m.sumy[i] / n) / (n - 1);
        m.sxy[i] = (m.sumxy[i] - m.sumx[i] * m.sumy[i] / n) / (n - 1);
        m.Pxx += (n - 1) * m.s2x[i];
        m.Pyy += (n - 1) * m.s2y[i];
        m.Pxy += (n - 1) * m.sxy[i];
    }
    return m;
}

const std::vector<std::vector<double>> SX = {
    {1, 2, 3, 4, 5, 6, 7}, {1.5, 2, 3.5, 4, 5.5, 6}, {2, 3, 4, 5, 6, 7, 8, 9}};
const std::vector<std::vector<double>> SY = {
    {2.1, 3.9, 6.2, 8.2, 9.9, 12.1, 14.2}, {1, 1.4, 2.2, 2.4, 3.1, 3.3}, {5.5, 6.1, 8.3, 8.0, 10.2, 11.9, 12.2, 14.8}};

}  // namespace

TEST(SlopeComparison, OrdinaryLeastSquaresAgainstInteractionAnova) {
    // R: d <- data.frame(x = c(xa, xb, xc), y = c(ya, yb, yc), g = factor(rep(1:3, c(7, 6, 8))));
    //    anova(lm(y ~ x * g, data = d))["x:g", c("F value", "Pr(>F)")]
    SlopeFtest f = slopeftest(moments(SX, SY));
    ASSERT_TRUE(f.valid);
    EXPECT_NEAR(f.F, 67.7699131857911, 1e-9);
    EXPECT_NEAR(f.p / 3.07821437489575e-08, 1, 1e-8);
    // R: the same with groups 1 and 2 only
    f = slopeftest(moments({SX[0], SX[1]}, {SY[0], SY[1]}));
    EXPECT_NEAR(f.F, 1639.48936001867, 1e-7);
    EXPECT_NEAR(f.p / 1.70198380522421e-11, 1, 1e-7);
    // Identical slopes, different intercepts: F = 0, p = 1.
    f = slopeftest(moments({{1, 2, 3, 4}, {1, 2, 3, 4}}, {{1, 3, 2, 5}, {11, 13, 12, 15}}));
    EXPECT_NEAR(f.F, 0, 1e-12);
    EXPECT_NEAR(f.p, 1, 1e-12);
}

TEST(SlopeComparison, ReducedMajorAxisCommonSlope) {
    // R: the root of the likelihood equation b^2 A(b) = B(b) by uniroot
    //    (tol 1e-14) with the weights n (1/r + 1/f), and
    //    X = sum -(n - 2.5) log(1 - g^2 / (r f)); pchisq(X, 2, lower.tail=FALSE)
    const CommonSlope c = commonslope(moments(SX, SY), AxisMethod::RMA);
    EXPECT_NEAR(c.b0, 1.48547002121532, 1e-12);
    ASSERT_TRUE(c.converged);
    EXPECT_NEAR(c.b, 1.39325082395330, 1e-9);
    EXPECT_NEAR(c.chi2, 42.2110787315800, 1e-7);
    EXPECT_NEAR(c.p / 6.82308396651870e-10, 1, 1e-6);
    // Negative pooled covariance: a negative slope.
    const CommonSlope neg = commonslope(moments({{1, 2, 3, 4, 5}, {2, 3, 4, 5, 6}}, {{5, 4.2, 3, 2.1, 1}, {9, 7.5, 7, 5, 4}}),
                                        AxisMethod::RMA);
    EXPECT_LT(neg.b0, 0);
    EXPECT_LT(neg.b, 0);
    // Pairs with the same moments share their slope exactly.
    const CommonSlope same =
        commonslope(moments({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}}, {{1, 3, 2, 5, 4}, {1, 3, 2, 5, 4}}), AxisMethod::MA);
    ASSERT_TRUE(same.converged);
    EXPECT_NEAR(same.b, same.b0, 1e-9);
    EXPECT_NEAR(same.p, 1, 1e-9);
}

TEST(SlopeComparison, TextsByMethod) {
    const SlopeMoments m = moments(SX, SY);
    LinmodOptions opt;
    EXPECT_TRUE(compareslopes(m, opt, 1).startsWith("<b><i>F</i>:</b> 67.77<br><b>p(same slope):</b> 3.0782E-08"));
    opt.zeroInter = true;
    EXPECT_EQ(compareslopes(m, opt, 1), "Comparison of slopes not implemented for OLS with zero intercept");
    opt.method = RegressionMethod::RMA;
    EXPECT_TRUE(compareslopes(m, opt, 1).startsWith("<b>Common slope, initial estimate:</b> 1.4855<br>"
                                                   "<b>Common slope, max likelihood:</b> 1.3933<br>"));
    opt.method = RegressionMethod::Robust;
    EXPECT_EQ(compareslopes(m, opt, 1), "Comparison of slopes not implemented for robust regression");
    opt.method = RegressionMethod::Prais;
    EXPECT_EQ(compareslopes(m, opt, 1), "Comparison of slopes not implemented for Prais-Winsten regression");
    SlopeMoments one = moments({SX[0]}, {SY[0]});
    EXPECT_EQ(compareslopes(one, opt, 1), "Only one x-y pair given");
}

namespace {

class MultipleWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        form->decimalsep = 1;
    }
    TSheet& sheet() { return form->currentSheet(); }
    void column(int col, const std::string& name, const std::vector<std::string>& cells) {
        sheet().setCell(col, 2, name);
        for (std::size_t i = 0; i < cells.size(); ++i) sheet().setCell(col, 3 + static_cast<int>(i), cells[i]);
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(MultipleWindows, MultipleRegressionWindow) {
    column(4, "y", {"1", "3", "2", "5"});
    column(5, "a", {"1", "2", "3", "4"});
    column(6, "b", {"2", "1", "1", "3"});
    sheet().selectRange(4, 3, 6, 5);
    auto* w = openform<TmultipleForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Need more rows than columns"});
    EXPECT_FALSE(w->isVisible());
    w->close();

    dialogs().clear();
    sheet().selectRange(4, 3, 6, 6);
    w = openform<TmultipleForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Multiple linear regression (1 dependent, n independent)");
    EXPECT_TRUE(w->stat_HTMLText->report().contains("<b>df1, df2</b>:<ind x=\"140\">2, 1<br>"));
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 4);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 1), "Constant");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 3), "b");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 5, 0), "R^2");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 5, 1), "");
    // R: coef(lm(c(1, 3, 2, 5) ~ c(1, 2, 3, 4) + c(2, 1, 1, 3)))
    //    -0.478260869565217 0.956521739130434 0.478260869565218
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 1), "-0.47826");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), "0.95652");
    w->close();

    // Two equal independent columns.
    dialogs().clear();
    column(6, "b", {"1", "2", "3", "4", "5"});
    column(5, "a", {"1", "2", "3", "4", "5"});
    column(4, "y", {"1", "3", "2", "5", "4"});
    sheet().selectRange(4, 3, 6, 7);
    w = openform<TmultipleForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Matrix not invertible - multiple regression failed"});
    EXPECT_FALSE(w->isVisible());
    w->close();
}

// The fit runs on the pool with the bar and Stop: stopped, the window does
// not open and says nothing; run again, it shows its results.
TEST_F(MultipleWindows, MultipleRegressionStoppedOpensNoWindow) {
    column(4, "y", {"1", "3", "2", "5", "4"});
    column(5, "a", {"1", "2", "3", "4", "5"});
    column(6, "b", {"2", "1", "1", "3", "2"});
    sheet().selectRange(4, 3, 6, 7);
    auto* w = openform<TmultipleForm>(form.get());
    ASSERT_TRUE(stelk::test::stoppedatfirstpoint(w, [w] { w->execute(); }));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_FALSE(w->isVisible());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 1), "Constant");
    w->close();
}

TEST_F(MultipleWindows, MultivariateRegressionWindow) {
    column(4, "x", {"1", "2", "?", "4", "5", "6"});
    column(5, "u", {"2.1", "3.9", "7", "", "9.9", "12.2"});
    column(6, "v", {"5", "4.1", "1", "2.8", "2.2", "0.9"});
    sheet().selectRange(4, 3, 6, 8);
    auto* w = openform<TlinmultivarForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Mnonmiss, 5);
    EXPECT_EQ(w->varCombo->count(), 2);
    // The missing u takes the mean of all six rows, the row without x too.
    EXPECT_NEAR(w->arr[4][2], (2.1 + 3.9 + 7 + 9.9 + 12.2) / 5, 1e-12);
    EXPECT_TRUE(w->stat_HTMLText->report().contains("<b>df2:</b><ind x=\"100\">2<br>"));
    w->gridCombo->setCurrentIndex(1);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 7);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 3), "?");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 3), "");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 0), "v");
    const QString before = w->slopeLabel->text();
    w->varCombo->setCurrentIndex(1);
    EXPECT_NE(w->slopeLabel->text(), before);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "v");
    w->close();

    dialogs().clear();
    sheet().selectRange(4, 3, 4, 8);
    w = openform<TlinmultivarForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least 3 rows and 2 columns required"});
    w->close();
}

// A constant dependent has no correlation with x: its r and p are
// undefined in the table and beside the plot (R: cor() gives NA with a
// warning, cor.test() refuses), while the other dependent keeps its values.
TEST_F(MultipleWindows, MultivariateRegressionConstantDependentHasNoCorrelation) {
    column(4, "x", {"1", "2", "3", "4", "5"});
    column(5, "u", {"2.1", "3.9", "6.2", "8.1", "9.9"});
    column(6, "c", {"7", "7", "7", "7", "7"});
    sheet().selectRange(4, 3, 6, 7);
    auto* w = openform<TlinmultivarForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Zero variance on a dependent variable, can not run MANOVA"});
    ASSERT_TRUE(w->isVisible());
    w->gridCombo->setCurrentIndex(0);
    // R: cor(x, u) = 0.9991338681; the constant c: NA.
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 2), "c");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 5, 2), "undefined");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 6, 2), "undefined");
    EXPECT_NEAR(gridcell(w->TMSFNCGrid1, 5, 1).toDouble(), 0.9991338681, 1e-4);
    EXPECT_NE(gridcell(w->TMSFNCGrid1, 6, 1), "undefined");
    w->varCombo->setCurrentIndex(1);
    EXPECT_EQ(w->rLabel->text(), "undefined");
    EXPECT_EQ(w->pLabel->text(), "undefined");
    w->close();
}

// A new selection is analysed with the bar and Stop: stopped, the window
// keeps the selection and results it shows; not stopped, the new ones
// replace them (u on x over five rows: slope Sxy / Sxx = 19.8 / 10).
TEST_F(MultipleWindows, MultivariateRegressionStopKeepsTheShownSelection) {
    column(4, "x", {"1", "2", "3", "4", "5", "6"});
    column(5, "u", {"2.1", "3.9", "6.2", "8.1", "9.9", "12.2"});
    column(6, "v", {"5", "4.1", "3.3", "2.8", "2.2", "0.9"});
    sheet().selectRange(4, 3, 6, 8);
    auto* w = openform<TlinmultivarForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const double slope = w->slopes[1];
    const QString label = w->slopeLabel->text();
    sheet().selectRange(4, 3, 5, 7);
    {
        stelk::test::StopAtProgressPoint stop(w, 1);
        w->execute();
        EXPECT_TRUE(stop.clicked);
    }
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->M, 6);
    EXPECT_EQ(w->orgarr->numrows, 6);
    EXPECT_EQ(w->varCombo->count(), 2);
    EXPECT_EQ(w->slopes[1], slope);
    EXPECT_EQ(w->slopeLabel->text(), label);
    w->execute();
    EXPECT_EQ(w->M, 5);
    EXPECT_EQ(w->varCombo->count(), 1);
    EXPECT_NEAR(w->slopes[1], 1.98, 1e-12);
    EXPECT_NE(w->slopeLabel->text(), label);
    w->close();
}

// The points and labels of many rows for another dependent are made on the
// pool with the bar and Stop: stopped, the graph and the options stay as
// they were; not stopped, the graph shows the dependent asked for.
TEST_F(MultipleWindows, MultivariateRegressionRedrawOfManyRowsStops) {
    const int rows = 20050;
    sheet().setRowCount(rows + 10);
    sheet().setCell(4, 2, "x");
    sheet().setCell(5, 2, "u");
    sheet().setCell(6, 2, "v");
    for (int i = 0; i < rows; ++i) {
        sheet().setCell(4, 3 + i, std::to_string(i % 101));
        sheet().setCell(5, 3 + i, std::to_string((i * 7) % 13));
        sheet().setCell(6, 3 + i, std::to_string((i * 11) % 17));
    }
    sheet().selectRange(4, 3, 6, 2 + rows);
    auto* w = openform<TlinmultivarForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const std::size_t objects = w->PaintBox1->grc()->grobjects.size();
    ASSERT_TRUE(stelk::test::stoppedatfirstpoint(w, [w] { w->varCombo->setCurrentIndex(1); }));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->varCombo->currentIndex(), 0);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "u");
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), objects);
    w->varCombo->setCurrentIndex(1);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "v");
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), objects);
    w->close();
}

TEST_F(MultipleWindows, MultivariateMultipleWindow) {
    column(4, "y1", {"1", "3", "2", "5", "4", "6"});
    column(5, "y2", {"2", "2.5", "1", "4", "3", "5.5"});
    column(6, "x1", {"1", "2", "3", "4", "5", "6"});
    column(7, "x2", {"2", "1", "1", "3", "5", "2"});
    sheet().selectRange(4, 3, 7, 8);
    auto* w = openform<TlinmultimultiForm>(form.get());
    answerNext(true, "5");
    w->execute();
    ASSERT_EQ(dialogs().requests.size(), 2u);
    EXPECT_EQ(dialogs().texts()[1], "The number of dependent variables must be between 1 and 3");
    EXPECT_FALSE(w->isVisible());
    w->close();

    dialogs().clear();
    w = openform<TlinmultimultiForm>(form.get());
    answerNext(true, "2");
    w->execute();
    ASSERT_EQ(dialogs().requests.size(), 1u) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Multivariate multiple linear regression");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 2 + 2 + 3 * 2 + 6);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 0), "Tests on independent variables");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 2), "x1");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 3, 2), "2");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 4, 2), "2");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 4), "Tests on dependent variables");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 7), "y2");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 4, 7), "3");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 10), "Constant");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 13), "y2");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 15), "x2");
    EXPECT_EQ(w->df1Label->text(), "4");
    EXPECT_NE(w->lambdaLabel->text(), "error");
    EXPECT_FALSE(w->arr);
    w->close();

    dialogs().clear();
    w = openform<TlinmultimultiForm>(form.get());
    answerNext(false);
    w->execute();
    EXPECT_EQ(dialogs().requests.size(), 1u);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->arr);
    w->close();
}

TEST_F(MultipleWindows, BivariateWindowComparesSlopes) {
    column(4, "x1", {"1", "2", "3", "4", "5", "6", "7"});
    column(5, "y1", {"2.1", "3.9", "6.2", "8.2", "9.9", "12.1", "14.2"});
    column(6, "x2", {"1.5", "2", "3.5", "4", "5.5", "6", ""});
    column(7, "y2", {"1", "1.4", "2.2", "2.4", "3.1", "3.3", ""});
    sheet().selectRange(4, 3, 7, 9);
    auto* w = openform<TlinmodForm>(form.get());
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // R: anova(lm(y ~ x * g))["x:g", ] for the first two groups: F 1639.48936
    EXPECT_TRUE(w->compare_HTMLText->report().startsWith("<b><i>F</i>:</b> 1639.5<br>"))
        << w->compare_HTMLText->report().toStdString();
    w->RMAButton->setChecked(true);
    stelk::test::waitidle(w);
    EXPECT_TRUE(w->compare_HTMLText->report().startsWith("<b>Common slope, initial estimate:</b> "));
    w->RobustButton->setChecked(true);
    stelk::test::waitidle(w);
    EXPECT_EQ(w->compare_HTMLText->report(), "Comparison of slopes not implemented for robust regression");
    w->close();
}
