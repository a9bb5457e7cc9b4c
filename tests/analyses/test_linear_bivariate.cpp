/*
 * Checks bivariate regression on three levels: the numerical routines called directly, the report
 * texts built from their results, and the window that runs the fits on a sheet. Numeric cases go
 * through fit(), which runs oneregress on one pair and keeps results, messages and error code
 * together for comparison with reference values from R. Window cases fill a sheet, select a range,
 * call execute() and, where fits start, wait for the background work before reading widgets. The
 * recorded dialogs are shared state, so they are cleared before each window case and after
 * expected messages. Result vectors are indexed by pair number starting at 1.
 */
#include <gtest/gtest.h>

#include "numlib/rtlrandom.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <cmath>
#include <fstream>
#include <vector>

#include "analyses/linear/fastltsCompute.h"
#include "analyses/linear/linmodCompute.h"
#include "analyses/linear/linmodUnit.h"
#include "forms/virtualGrid.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "graph/grpaintbox.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayD vec(std::vector<double> v) { return TarrayD::fromRange(v.begin(), v.end()); }

// The fixture of most cases (n = 12).
const std::vector<double> X = {1.2, 2.5, 3.1, 4.8, 5.0, 6.3, 7.7, 8.1, 9.4, 10.2, 11.8, 12.5};
// Paired with X by position. The points rise almost linearly but their residuals tend to alternate
// in sign, which is why the Durbin-Watson statistic of this fixture lies far above 2 and the
// Prais-Winsten rho is negative.
const std::vector<double> Y = {3.1, 4.0, 5.2, 6.1, 7.9, 8.2, 9.8, 10.1, 12.5, 12.2, 14.9, 15.1};

// Everything one call of oneregress produces. An error of 0 means the pair was fitted; otherwise
// messages tells why, in the order the texts were issued.
struct Fit {
    LinmodResults res;
    PairAccumulators acc;
    std::vector<std::string> messages;
    int error = 0;
    // Points handed back by a successful fit, with the first at index 1: 12 pairs give length 13.
    // They stay empty when the fit fails.
    TarrayD fx, fy;
};

// Runs the regression of a single pair with otherwise default options. Results are sized before
// the call, so after a refusal the entries at index 1 still hold their initial zeros, which the
// refusal cases rely on.
Fit fit(const std::vector<double>& x, const std::vector<double>& y, RegressionMethod m, bool zero = false,
        bool loglog = false) {
    Fit f;
    f.res.resize(1);
    f.acc.resize(1);
    LinmodOptions opt;
    opt.method = m;
    opt.zeroInter = zero;
    opt.loglog = loglog;
    RegressHooks hooks;
    // The hook writes through a reference to the local f, so it may be used during the call below
    // but not after this function returns.
    hooks.message = [&f](const std::string& s) { f.messages.push_back(s); };
    f.error = oneregress(vec(x), vec(y), f.fx, f.fy, static_cast<int>(x.size()), 1, opt, f.res, f.acc, hooks);
    return f;
}

// Sum of the h smallest squared residuals of y = a + b x.
double ltsobjective(const std::vector<double>& x, const std::vector<double>& y, double a, double b, int h) {
    // Squares all residuals, sorts them ascending and adds the first h. Since h is not checked
    // against the number of points, it must not exceed x.size(), and y must be at least as long as
    // x.
    std::vector<double> r;
    for (std::size_t i = 0; i < x.size(); ++i) r.push_back((y[i] - a - b * x[i]) * (y[i] - a - b * x[i]));
    std::sort(r.begin(), r.end());
    double s = 0;
    for (int i = 0; i < h; ++i) s += r[i];
    return s;
}

}  // namespace

TEST(BivariateRegression, OrdinaryLeastSquaresAgainstR) {
    Fit f = fit(X, Y, RegressionMethod::OLS);
    ASSERT_EQ(f.error, 0);
    EXPECT_TRUE(f.messages.empty());
    const LinmodResults& r = f.res;
    // R: m <- lm(y ~ x); coef(m); summary(m)$coefficients
    EXPECT_NEAR(r.avec[1], 1.57045246443487, 1e-12);
    EXPECT_NEAR(r.bvec[1], 1.0926703441499, 1e-12);
    EXPECT_NEAR(r.sigavec[1], 0.320771279643797, 1e-12);
    EXPECT_NEAR(r.sigbvec[1], 0.0414742291066628, 1e-13);
    EXPECT_NEAR(r.atvec[1], 26.3457662188195, 1e-9);
    EXPECT_NEAR(r.apvec[1], 1.43059516057558e-10, 1e-18);
    // R: cor.test(x, y)
    EXPECT_NEAR(r.rvec[1], 0.9928733352246, 1e-12);
    EXPECT_NEAR(r.tvec[1], 26.3457662188194, 1e-9);
    EXPECT_NEAR(r.pvec[1], 1.43059516057567e-10, 1e-18);
    // R: anova(m)$`Sum Sq`; summary(m)$sigma
    EXPECT_NEAR(r.regSSvec[1], 178.201785310167, 1e-9);
    EXPECT_NEAR(r.resSSvec[1], 2.56738135649999, 1e-11);
    EXPECT_NEAR(r.SEEvec[1], 0.506693334917679, 1e-12);
    // s2 is the residual variance, the square of SEE: 2.56738 / 10 degrees of freedom = 0.256738,
    // whose root is 0.506693.
    EXPECT_NEAR(r.s2vec[1], 0.506693334917679 * 0.506693334917679, 1e-12);
    // R: lmtest::dwtest(m, exact=TRUE) (Pan's algorithm; ours uses 12 terms)
    EXPECT_NEAR(r.durbinvec[1], 3.438246992986, 1e-10);
    EXPECT_NEAR(r.durbinpvec[1], 0.996920802332875, 2e-3);
    // R: lmtest::bptest(m) (studentized: n R^2 of e^2 on x)
    EXPECT_NEAR(r.breuschvec[1], 0.0087411497590205, 1e-10);
    EXPECT_NEAR(r.breuschpvec[1], 0.925511023835737, 1e-9);
    // No shuffle of such a strong correlation comes close: (0 + 1) / 10000.
    EXPECT_DOUBLE_EQ(r.ppermutvec[1], 1e-4);
    // Basic bootstrap limits bracket the estimate within a few standard errors.
    EXPECT_LT(r.blovec[1], r.bvec[1]);
    EXPECT_GT(r.bhivec[1], r.bvec[1]);
    // Five standard errors are about 0.207, so the lower limit must stay above 0.885 and the upper
    // one below 1.300. The limits come from random resampling, hence a bracket and not fixed
    // numbers.
    EXPECT_GT(r.blovec[1], r.bvec[1] - 5 * r.sigbvec[1]);
    EXPECT_LT(r.bhivec[1], r.bvec[1] + 5 * r.sigbvec[1]);
    EXPECT_LT(r.alovec[1], r.avec[1]);
    EXPECT_GT(r.ahivec[1], r.avec[1]);
    ASSERT_EQ(f.fx.length(), 13u);
    EXPECT_EQ(f.fy[12], 15.1);

    const NumFormat fmt = [](double v, int p) { return myfloat(v, p, 2, 1); };
    // The report names the slope a, while the results keep the slope in bvec and the intercept in
    // avec. The 1.0927 expected after "Slope a" is therefore bvec[1].
    const QString stats = statsreport(r, 1, LinmodOptions{}, "x-y", fmt);
    EXPECT_TRUE(stats.startsWith("<b>Ordinary Least Squares Regression: x-y</b><br><br>"));
    EXPECT_TRUE(stats.contains("<b>Slope <i>a</i>:</b><ind x=\"100\">1.0927<ind x=\"200\"><b>Std. error <i>a</i>"));
    EXPECT_TRUE(stats.contains("<b>95% bootstrapped confidence intervals (<i>N</i>=1999):</b><br>"));
    EXPECT_TRUE(stats.contains("<b>Permutation <i>p</i>:</b><ind x=\"100\">0.0001<br>"));
    const QString anova = anovareport(r, 1, LinmodOptions{}, "x-y", fmt);
    // R: anova(m): F 694.099397656693, df 10
    EXPECT_TRUE(anova.contains("<ind x=\"340\">694.1<ind x=\"430\">"));
    // The residual row holds the sum of squares and n - 2 = 10 degrees of freedom. F is 178.2018 /
    // 0.256738 = 694.1, which is also the square of the slope's t value, 26.3458.
    EXPECT_TRUE(anova.contains("<b>Residual</b><ind x=\"90\">2.5674<ind x=\"180\">10<ind x=\"250\">"));
    EXPECT_FALSE(anova.contains("uncertain"));
    const QString resid = residualreport(r, 1, fmt);
    EXPECT_TRUE(resid.contains("<b>Durbin-Watson statistic:</b><br>3.4382<br>"));
}

// The limits carry the t quantile of Hill's approximation (a few 1e-7
// relative at 10 and 11 degrees of freedom), hence their tolerance.
TEST(BivariateRegression, BandsAndPredictionsAgainstR) {
    constexpr double tol = 2e-5;
    for (bool zero : {false, true}) {
        Fit f = fit(X, Y, RegressionMethod::OLS, zero);
        ASSERT_EQ(f.error, 0);
        TarrayD bx, lo, hi;
        // Band ends at min x = 1.2 and max x = 12.5.
        // R: predict(lm(y ~ x), data.frame(x=c(1.2, 12.5)), interval="confidence"); zero: lm(y ~ 0 + x)
        regressionband(f.res, 1, zero, bx, lo, hi);
        // Eleven band points at indexes 1 to 11; index 0 is not part of the band. The filled
        // polygon of 22 vertices in the window case follows from this count.
        ASSERT_EQ(bx.length(), 12u);
        EXPECT_DOUBLE_EQ(bx[1], 1.2);
        EXPECT_DOUBLE_EQ(bx[11], 12.5);
        // Through the origin the confidence half width is t times the slope error times x. At x =
        // 1.2 that is 2.201 * 0.033234 * 1.2 = 0.0878, so the lower limit is 1.5281 - 0.0878 =
        // 1.4403.
        const double clo1 = zero ? 1.44028232129679 : 2.26355441407871, chi11 = zero ? 16.8316416390184 : 15.8417081292375;
        EXPECT_NEAR(lo[1], clo1, tol);
        EXPECT_NEAR(hi[11], chi11, tol);
        // R: the same with interval="prediction"
        forecastband(f.res, 1, zero, bx, lo, hi);
        // The forecast band adds the scatter of single points to the uncertainty of the line, so
        // it is wider than the confidence band. With a zero intercept its lower limit at x = 1.2
        // even falls below zero.
        const double plo1 = zero ? -0.433698792161576 : 1.59454635075032, phi11 = zero ? 18.0798890169299 : 16.5134407686534;
        EXPECT_NEAR(lo[1], plo1, tol);
        EXPECT_NEAR(hi[11], phi11, tol);
    }
    Fit f = fit(X, Y, RegressionMethod::OLS);
    // R: predict(m, data.frame(x=c(0.5, 6, 14)), interval="prediction")
    const double xs[3] = {0.5, 6, 14};
    // Fitted values are a + b x, for example 1.57045 + 1.09267 * 0.5 = 2.11679. The first and last
    // x lie outside the data range of 1.2 to 12.5, so extrapolation is covered as well; the
    // interval is narrowest at 6, near the mean.
    const double fitv[3] = {2.11678763650982, 8.12647452933426, 16.8678372825334};
    const double lwr[3] = {0.801954847280476, 6.94855981565687, 15.5212386013459};
    const double upr[3] = {3.43162042573915, 9.30438924301165, 18.214435963721};
    for (int k = 0; k < 3; ++k) {
        const Prediction p = predict(f.res, false, xs[k]);
        EXPECT_NEAR(p.y, fitv[k], 1e-11);
        EXPECT_NEAR(p.lo, lwr[k], tol);
        EXPECT_NEAR(p.hi, upr[k], tol);
    }
}

TEST(BivariateRegression, ZeroInterceptOrdinaryLeastSquaresAndItsAnova) {
    Fit f = fit(X, Y, RegressionMethod::OLS, true);
    ASSERT_EQ(f.error, 0);
    // R: summary(lm(y ~ 0 + x))$coefficients
    EXPECT_EQ(f.res.avec[1], 0);
    EXPECT_NEAR(f.res.bvec[1], 1.2733832994344, 1e-12);
    EXPECT_NEAR(f.res.sigbvec[1], 0.0332342230258504, 1e-13);
    // With no intercept to test, the t value is that of the slope: 1.27338 / 0.0332342 = 38.3154.
    // Its square is the F of 1468.1 in the table below.
    EXPECT_NEAR(f.res.atvec[1], 38.3154225824365, 1e-9);
    EXPECT_NEAR(f.res.apvec[1], 4.62889135803832e-13, 1e-20);
    LinmodOptions opt;
    // The report takes its options as a separate argument, so they have to repeat the setting used
    // for the fit. A default LinmodOptions would describe an ordinary intercept model.
    opt.zeroInter = true;
    const NumFormat fmt = [](double v, int p) { return myfloat(v, p, 2, 1); };
    const QString anova = anovareport(f.res, 1, opt, "x-y", fmt);
    EXPECT_TRUE(anova.contains("ANOVA table controversial for zero intercepts<br>"));
    // R: coef(m0) * sum(x*y) = 1163.94873868101; anova(m0) F 1468.07160767068, df 11
    EXPECT_TRUE(anova.contains("<b>Regression</b><ind x=\"90\">1163.9<ind x=\"180\">1<ind x=\"250\">1163.9"
                               "<ind x=\"340\">1468.1"));
    // One estimated parameter leaves n - 1 = 11 residual degrees of freedom, against 10 when the
    // intercept is fitted too.
    EXPECT_TRUE(anova.contains("<ind x=\"180\">11<ind x=\"250\">"));
}

TEST(BivariateRegression, AxisEstimatorsAgainstFormulasInR) {
    // R: r <- cor(x,y); b <- sign(r)*sd(y)/sd(x); a0 <- mean(y)-b*mean(x);
    //    se1 <- abs(b)*sqrt((1-r^2)/(n-2)); u <- y-b*x;
    //    se0 <- sqrt(sum((u-mean(u))^2)/(n-1)/n + mean(x)^2*se1^2)
    Fit rma = fit(X, Y, RegressionMethod::RMA);
    ASSERT_EQ(rma.error, 0);
    // The RMA slope is the OLS slope divided by r: 1.09267 / 0.992873 = 1.10051. Its standard
    // error reduces algebraically to that of the OLS slope, so the value two lines below equals
    // the one in the first case.
    EXPECT_NEAR(rma.res.bvec[1], 1.10051333376047, 1e-12);
    EXPECT_NEAR(rma.res.avec[1], 1.51646655261545, 1e-12);
    EXPECT_NEAR(rma.res.sigbvec[1], 0.041474229106663, 1e-13);
    EXPECT_NEAR(rma.res.sigavec[1], 0.317834520032707, 1e-12);
    // R: b0 <- sign(r)*sqrt(sum(y^2)/sum(x^2));
    //    abs(b0)*sqrt((1-sum(x*y)^2/(sum(x^2)*sum(y^2)))/(n-1))
    Fit rma0 = fit(X, Y, RegressionMethod::RMA, true);
    EXPECT_NEAR(rma0.res.bvec[1], 1.27814501394008, 1e-12);
    EXPECT_NEAR(rma0.res.sigbvec[1], 0.033234223025851, 1e-13);
    EXPECT_EQ(rma0.res.avec[1], 0);
    // R: vxx <- var(x); vyy <- var(y); vxy <- cov(x,y);
    //    b <- ((vyy-vxx)+sqrt((vyy-vxx)^2+4*vxy^2))/(2*vxy); u <- y-b*x; w <- b*y+x;
    //    se1 <- sqrt(((b^2+1)^2/(n-2))/(var(w)/var(u)+var(u)/var(w)-1));
    //    se0 <- sqrt(var(u)/n + mean(x)^2*se1^2)
    Fit ma = fit(X, Y, RegressionMethod::MA);
    ASSERT_EQ(ma.error, 0);
    EXPECT_NEAR(ma.res.bvec[1], 1.10126783038516, 1e-12);
    EXPECT_NEAR(ma.res.avec[1], 1.51127310084883, 1e-12);
    EXPECT_NEAR(ma.res.sigbvec[1], 0.0417261785936897, 1e-13);
    EXPECT_NEAR(ma.res.sigavec[1], 0.319415102409921, 1e-12);
    const NumFormat fmt = [](double v, int p) { return myfloat(v, p, 2, 1); };
    LinmodOptions opt;
    // The note about the ANOVA table depends on the method in the options, so it must name the
    // method that was fitted.
    opt.method = RegressionMethod::MA;
    EXPECT_TRUE(anovareport(ma.res, 1, opt, "x-y", fmt)
                    .contains("Meaning of ANOVA table uncertain for other than OLS regression<br>"));
}

TEST(BivariateRegression, UncorrelatedDataHaveNoMajorAxis) {
    // cov = 0 exactly: the major axis slope would divide by zero.
    Fit ma = fit({1, 2, 3, 4, 5}, {2, 1, 3, 1, 2}, RegressionMethod::MA);
    // The mean of x is 3, so the products (x - 3) y are -4, -1, 0, 1 and 4 and add up to zero. The
    // refusal must come through as an error code, with the slope left at its initial zero and no
    // points handed back.
    EXPECT_EQ(ma.error, 1);
    EXPECT_EQ(ma.messages.back(), "Error in regression");
    EXPECT_EQ(ma.res.bvec[1], 0);
    EXPECT_TRUE(ma.fx.empty());
}

TEST(BivariateRegression, PraisWinstenAgainstIterationInR) {
    // R: the iteration by hand: rho <- sum(e[-n]*e[-1])/sum(e[-n]^2); transformed
    //    points; lm(ys ~ 0 + z + xs) with z = (sqrt(1-rho^2), 1-rho, ...), until
    //    |rho - previous| <= 0.001 (3 passes here)
    Fit f = fit(X, Y, RegressionMethod::Prais);
    ASSERT_EQ(f.error, 0);
    EXPECT_NEAR(f.res.avec[1], 1.49527064973107, 1e-10);
    EXPECT_NEAR(f.res.bvec[1], 1.10308999204178, 1e-10);
    EXPECT_NEAR(f.res.sigavec[1], 0.133995114438791, 1e-10);
    EXPECT_NEAR(f.res.sigbvec[1], 0.017587203894882, 1e-11);
    // A negative rho fits the Durbin-Watson statistic of the same data: 1 - 3.438 / 2 is about
    // -0.72, close to the iterated value.
    EXPECT_NEAR(f.res.rhovec[1], -0.746648779163778, 1e-10);
    // R: 2*pt(abs(b)/se, n-3, lower.tail=FALSE)
    EXPECT_NEAR(f.res.apvec[1], 3.35802164397693e-13, 1e-18);
    // No bootstrap: the limits stay as they were.
    EXPECT_EQ(f.res.blovec[1], 0);
    const NumFormat fmt = [](double v, int p) { return myfloat(v, p, 2, 1); };
    LinmodOptions opt;
    opt.method = RegressionMethod::Prais;
    const QString stats = statsreport(f.res, 1, opt, "a", fmt);
    // With Prais as the method the report gains the rho line and drops the bootstrap section,
    // since no limits were computed.
    EXPECT_TRUE(stats.contains("<b><i>rho</i>:</b><ind x=\"100\">-0.74665<br><br>"));
    EXPECT_FALSE(stats.contains("bootstrapped"));

    // R: zero intercept, lm(ys ~ 0 + xs) in each pass
    Fit f0 = fit(X, Y, RegressionMethod::Prais, true);
    ASSERT_EQ(f0.error, 0);
    EXPECT_NEAR(f0.res.bvec[1], 1.26625991180032, 1e-10);
    EXPECT_NEAR(f0.res.sigbvec[1], 0.042136405670538, 1e-11);
    // Forcing the line through the origin leaves mostly positive residuals at small x and mostly
    // negative ones at large x. Neighbours then tend to share a sign, so rho turns positive.
    EXPECT_NEAR(f0.res.rhovec[1], 0.283949062757131, 1e-10);
}

TEST(BivariateRegression, RefusalsKeepThePreviousResults) {
    // The second y value is 0, which has no logarithm. Comparing the whole message list also
    // proves that the reason is given once and no general error text follows it.
    Fit f = fit({1, 2, 3}, {1, 0, 2}, RegressionMethod::OLS, false, true);
    EXPECT_EQ(f.error, 1);
    EXPECT_EQ(f.messages, std::vector<std::string>{"Cannot logplot zero or negative values"});
    EXPECT_EQ(f.res.n1vec[1], 0);
    f = fit({2, 2, 2}, {1, 2, 3}, RegressionMethod::RMA);
    EXPECT_EQ(f.messages, std::vector<std::string>{"Zero variance on X"});
    f = fit({1, 2, 3}, {5, 5, 5}, RegressionMethod::OLS);
    EXPECT_EQ(f.messages, std::vector<std::string>{"Zero variance on Y"});
    // Equal values whose mean rounds away from them, and two points (no
    // residual degree of freedom).
    f = fit({0.1, 0.1, 0.1}, {1, 2, 3}, RegressionMethod::OLS);
    // In double arithmetic (0.1 + 0.1 + 0.1) / 3 is 0.10000000000000002, so the deviations from
    // the mean are tiny but not zero. A comparison of the sum of squares with exactly zero would
    // let this column pass.
    EXPECT_EQ(f.messages, std::vector<std::string>{"Zero variance on X"});
    f = fit({1, 2}, {1, 3}, RegressionMethod::OLS);
    EXPECT_EQ(f.messages, std::vector<std::string>{"At least 3 value pairs must be given"});
    EXPECT_EQ(f.res.n1vec[1], 0);
    // Robust on four points: FAST-LTS refuses, so does every bootstrap refit.
    f = fit({1, 2, 3, 4}, {1, 3, 2, 5}, RegressionMethod::Robust);
    // The row limit appears once although the bootstrap refits run into it too, so their refusals
    // must stay silent.
    EXPECT_EQ(f.messages, (std::vector<std::string>{"The number of rows must be at least 5", "Bootstrapping failed",
                                                    "Error in regression"}));
    EXPECT_EQ(f.res.bvec[1], 0);
}

TEST(BivariateRegression, ExactLineGivesDegenerateBootstrapAndNoDurbinWatson) {
    // The points lie exactly on y = 1 + 2x. Resampling points of one line gives the same line
    // again, so lower and upper limits collapse onto slope 2 and intercept 1.
    Fit f = fit({1, 2, 3, 4, 5, 6}, {3, 5, 7, 9, 11, 13}, RegressionMethod::OLS);
    ASSERT_EQ(f.error, 0);
    EXPECT_NEAR(f.res.blovec[1], 2, 1e-12);
    EXPECT_NEAR(f.res.bhivec[1], 2, 1e-12);
    EXPECT_NEAR(f.res.alovec[1], 1, 1e-12);
    EXPECT_NEAR(f.res.bootconflo[1][1], 3, 1e-12);
    // Index 1 of the bootstrap band belongs to x = 1 (value 3) and index 21 to x = 6 (1 + 2 * 6 =
    // 13).
    EXPECT_NEAR(f.res.bootconfhi[1][21], 13, 1e-12);
    // Both statistics divide by a quantity that is zero when all residuals are zero. They are
    // marked as missing, and the report prints "Not available" in place of a number.
    EXPECT_TRUE(ismissing(f.res.durbinvec[1]));
    EXPECT_TRUE(ismissing(f.res.breuschvec[1]));
    EXPECT_EQ(f.res.SEEvec[1], 0);
    const NumFormat fmt = [](double v, int p) { return myfloat(v, p, 2, 1); };
    EXPECT_TRUE(residualreport(f.res, 1, fmt).contains("<b>Durbin-Watson statistic:</b><br>Not available<br>"));
}

TEST(ResidualDiagnostics, PanProcedureAndDurbinWatson) {
    // Pan's procedure on the worked cases: eigenvalues 3, 1 with d = 2 and
    // 1.5 (exact 1/2 and 1/3), and 4, 3, 2, 1 with d = 1.2.
    struct Case {
        // Element 0 is the statistic d, the rest are the eigenvalues. For {2, 3, 1} the question
        // is how often 3u + v < 2(u + v) for squared normals u and v, that is u < v, hence 1/2.
        // For d = 1.5 it becomes 3u < v, hence 1/3.
        std::vector<double> a;
        double expected;
    };
    const Case cases[] = {{{2, 3, 1}, 0.4995}, {{1.5, 3, 1}, 0.3325}, {{1.2, 4, 3, 2, 1}, 0.0161}};
    for (const Case& c : cases) {
        TarrayD A(c.a.size());
        for (std::size_t i = 0; i < c.a.size(); ++i) A[i] = c.a[i];
        // The second argument counts the eigenvalues without d. The 12 terms give 0.4995 where the
        // exact value is 0.5, so the expected numbers are those of the approximation and the
        // tolerance is tight around them.
        EXPECT_NEAR(GRADSOL(A, static_cast<int>(c.a.size()) - 1, 0, 12), c.expected, 1e-4);
    }
    // R: m2 <- lm(y2 ~ x2); lmtest::dwtest(m2, exact=TRUE); lmtest::bptest(m2)
    std::vector<double> x2, y2 = {1.0, 1.8, 3.5, 4.9, 5.2, 5.1, 6.0, 7.9, 9.6, 10.2, 10.1, 10.8, 12.9, 14.8, 15.2};
    for (int i = 1; i <= 15; ++i) x2.push_back(i);
    Fit f = fit(x2, y2, RegressionMethod::OLS);
    EXPECT_NEAR(f.res.durbinvec[1], 1.21933692359475, 1e-10);
    // The probability is the lower tail. A statistic of 1.22, well below 2, gives 0.025 here,
    // whereas 3.44 in the fixture gives 0.997.
    EXPECT_NEAR(f.res.durbinpvec[1], 0.0247600033156374, 1e-3);
    EXPECT_NEAR(f.res.breuschvec[1], 0.817543931716587, 1e-10);
    EXPECT_NEAR(f.res.breuschpvec[1], 0.365899242443529, 1e-8);
    EXPECT_NEAR(f.res.SEEvec[1], 0.690015793204616, 1e-12);

    // Beyond 400 points there is no exact probability.
    for (int n : {400, 401}) {
        LinmodResults res;
        res.resize(1);
        // One element more than n, because the points occupy indexes 1 to n.
        TarrayD x(n + 1), y(n + 1);
        for (int i = 1; i <= n; ++i) {
            x[i] = i;
            // The scatter around y = x repeats 0, 2, -1, 1, -2, so the residuals are neither all
            // zero nor growing with n. A missing probability can then be put down to the size
            // alone.
            y[i] = i + ((i * 7) % 5) - 2;
        }
        residualstats(x, y, 1, 0, 1, res);
        EXPECT_EQ(ismissing(res.durbinpvec[1]), n == 401) << n;
    }
}

TEST(FastLts, HelpersFollowTheirDefinitions) {
    int len = 0;
    // Data start at index 1. Of the values 0, 0, 1, 1 two pairs tie with no spread and the lower
    // one, 0, is returned; with three tied pairs in 0, 0, 1, 1, 2, 2 it is the middle one, 1.
    EXPECT_EQ(lts::mcduni({0, 0, 0, 1, 1}, 4, 2, len), 0);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(lts::mcduni({0, 0, 0, 1, 1, 2, 2}, 6, 2, len), 1);
    // The subset size comes first: 2 out of 50 gives 50 * 49 / 2 = 1225.
    EXPECT_EQ(lts::ncomb(2, 50), 1225);
    // genpn steps to the next pair out of 1 to 5 in ascending order. The start {1, 1} is no valid
    // pair but the state before the first, so one call yields {1, 2}. From {1, 5} the last place
    // is exhausted: the first moves to 2 and the last restarts at 3.
    std::vector<int> idx = {0, 1, 1};
    lts::genpn(5, 2, idx);
    EXPECT_EQ(idx, (std::vector<int>{0, 1, 2}));
    idx = {0, 1, 5};
    lts::genpn(5, 2, idx);
    EXPECT_EQ(idx, (std::vector<int>{0, 2, 3}));
    std::vector<double> aw = {0, 5, 1, 4, 2, 3};
    std::vector<int> index(6);
    // The second smallest of 5, 1, 4, 2, 3 is 2. The search reorders aw so that its first two
    // places hold the two smallest values, in either order.
    EXPECT_EQ(lts::findq(aw, 5, 2, index), 2);
    EXPECT_EQ(std::max(aw[1], aw[2]), 2);
    // index follows the values as they move. The value 1 started at position 2, so whichever of
    // the first two places carries index 2 must now hold 1.
    EXPECT_EQ(aw[index[1] == 2 ? 1 : 2], 1);
}

TEST(FastLts, AgainstRobustbase) {
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // The first twelve points lie near y = 1 + 2x and the other eight far from it. With h = 11 the
    // best subset fits among the good points, so the outliers have no pull on the result.
    const std::vector<double> y = {3.1, 4.9, 7.2, 8.8, 11.1, 13.0, 14.8, 17.1, 19.0, 20.9,
                                   23.2, 24.8, 40, 42, 45, 2, 1, 0.5, 30, 35};
    double slope = 0, interc = 0;
    // Starts as true so that the assertion after the call proves fastlts resets it.
    bool err = true;
    // R: robustbase::ltsReg(x, y, nsamp="exact")$raw.coefficients; objective over h = 11
    fastlts(vec(x), vec(y), 20, slope, interc, err, false, true);
    ASSERT_FALSE(err);
    EXPECT_NEAR(interc, 1.07210526315789, 1e-9);
    EXPECT_NEAR(slope, 1.98368421052632, 1e-9);
    EXPECT_NEAR(ltsobjective(x, y, interc, slope, 11), 0.169631578947367, 1e-9);
    // R: ltsReg(x, y, intercept=FALSE, nsamp="exact")$raw.coefficients
    fastlts(vec(x), vec(y), 20, slope, interc, err, true, true);
    ASSERT_FALSE(err);
    EXPECT_EQ(interc, 0);
    EXPECT_NEAR(slope, 2.11602465331279, 1e-9);

    // 700 rows: the partitioned search (two groups of 350).
    // R: set.seed(7); n <- 700; xx <- round(runif(n, 0, 10), 4);
    //    yy <- 1 + 2*xx + rnorm(n, 0, 0.1); yy[1:140] <- yy[1:140] + 20 + runif(140, 0, 5);
    //    yy <- round(yy, 4); ltsReg(xx, yy)$raw.coefficients
    std::ifstream in(STELK_TEST_DATA "/lts_partitioned.txt");
    std::vector<double> bx, by;
    double a, b;
    // Reading stops at the first pair that cannot be extracted, so an unreadable file just leaves
    // too few rows.
    while (in >> a >> b) {
        bx.push_back(a);
        by.push_back(b);
    }
    // The calls below pass 700 as a fixed row count; with fewer values read, that count would no
    // longer match the arrays, so the case has to end here.
    ASSERT_EQ(bx.size(), 700u);
    // The partitioned search draws random subsets from the clock-seeded
    // generator: a fixed seed keeps the test repeatable, and since the search
    // is approximate its fit is held to within 0.1 % of R's objective.
    rtlRandSeed(20261212);
    fastlts(vec(bx), vec(by), 700, slope, interc, err, false, true);
    ASSERT_FALSE(err);
    EXPECT_NEAR(interc, 1.01639287816622, 1e-2);
    EXPECT_NEAR(slope, 1.99584871414332, 1e-2);
    // Bounded from above only, because a smaller sum than R's would be an even better solution.
    // The coefficients are held more loosely, to 0.01.
    EXPECT_LE(ltsobjective(bx, by, interc, slope, 351), 0.770116066239916 * 1.001);
    // R: ltsReg(xx, yy, intercept=FALSE)$raw.coefficients; objective over h = 351
    fastlts(vec(bx), vec(by), 700, slope, interc, err, true, true);
    // The generator is not seeded again, so this search continues the sequence left by the
    // previous one. Reordering the two calls changes the subsets drawn.
    ASSERT_FALSE(err);
    EXPECT_NEAR(slope, 2.13449434968351, 1e-2);
    EXPECT_LE(ltsobjective(bx, by, 0, slope, 351), 25.6422763351273 * 1.001);
}

TEST(FastLts, SizeLimitsAndDegenerateColumns) {
    std::vector<std::string> said;
    auto sink = [&said](const std::string& s) { said.push_back(s); };
    // Recognisable start values: if the refusal below wrote any slope, it would no longer be 7.
    double slope = 7, interc = 7;
    bool err = false;
    fastlts(vec({1, 2, 3, 4}), vec({2, 4, 6, 9}), 4, slope, interc, err, false, false, sink);
    EXPECT_TRUE(err);
    EXPECT_EQ(said, std::vector<std::string>{"The number of rows must be at least 5"});
    EXPECT_EQ(slope, 7);
    // Five rows are the smallest accepted size with an intercept. Four of them lie on y = 2x, and
    // the outlier 30 is left out of the fit.
    fastlts(vec({1, 2, 3, 4, 5}), vec({2, 4, 6, 8, 30}), 5, slope, interc, err, false, false, sink);
    EXPECT_FALSE(err);
    EXPECT_NEAR(slope, 2, 1e-12);
    EXPECT_NEAR(interc, 0, 1e-12);
    // Without an intercept three rows are enough, and two are refused.
    fastlts(vec({1, 2, 3}), vec({3, 6, 20}), 3, slope, interc, err, true, false, sink);
    EXPECT_FALSE(err);
    fastlts(vec({1, 2}), vec({3, 6}), 2, slope, interc, err, true, true, sink);
    EXPECT_TRUE(err);
    // Drops the earlier refusals, so the final check concerns the constant x column alone: it sets
    // the error flag without a message.
    said.clear();
    fastlts(vec({3, 3, 3, 3, 3, 3}), vec({1, 2, 3, 4, 5, 6}), 6, slope, interc, err, false, false, sink);
    EXPECT_TRUE(err);
    EXPECT_TRUE(said.empty());
}

namespace {

// Gives each window case a new main form and an empty dialog record, and helps to fill its current
// sheet.
class BivariateWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    // Writes the name to row 2 and the cells from row 3 downwards, so n values end at row n + 2.
    // Selections in the cases below follow this layout, with arguments in the order column, row,
    // column, row.
    void column(int col, const std::string& name, const std::vector<std::string>& cells) {
        sheet().setCell(col, 2, name);
        for (std::size_t i = 0; i < cells.size(); ++i) sheet().setCell(col, 3 + static_cast<int>(i), cells[i]);
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(BivariateWindow, TwoPairsWithPredictionsAndMethodSwitches) {
    column(4, "x1", {"1", "2", "3", "4", "5", "6", "7"});
    column(5, "y1", {"2.1", "3.9", "", "8.2", "9.9", "?", "14.2"});
    column(6, "x2", {"1", "2", "3", "4", "5", "6", "7"});
    column(7, "y2", {"1", "1.4", "2.2", "2.4", "3.1", "3.3", "?"});
    sheet().selectRange(4, 3, 7, 9);
    auto* w = openform<TlinmodForm>(form.get());
    w->execute();
    stelk::test::waitidle(w);
    // Prints the recorded dialog texts on failure, which tells why the window did not open
    // normally.
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "Linear fit");
    EXPECT_EQ(w->numreg, 2);
    EXPECT_EQ(w->pairCombo->count(), 2);
    EXPECT_EQ(w->pairCombo->itemText(1), "x2-y2");
    EXPECT_FALSE(w->slopeLabel->isVisibleTo(w));
    // Pair 1 has two rows with x present and y missing; pair 2's gap gives none.
    EXPECT_EQ(w->numforecast, 2);
    // Rows 3 and 6 have an x but no y, so these two x values get predictions. The grid then has
    // three rows, the header included.
    EXPECT_TRUE(w->predictionsCheck->isEnabled());
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 3);
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 1, 0), "x");
    // Each pair takes three grid columns, x, y and the fitted values, so pair 2 starts at column 4
    // and its fit stands in column 6.
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 4, 0), "x2");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 6, 0), "Regress.");
    // Rows lacking a y are left out per pair: seven rows minus two for pair 1, minus one for pair
    // 2.
    EXPECT_EQ(w->results.n1vec[1], 5);
    EXPECT_EQ(w->results.n1vec[2], 6);
    EXPECT_TRUE(w->stat_HTMLText->report().startsWith("<b>Ordinary Least Squares Regression: x1-y1</b>"));
    // The ANOVA tab's selector is its own.
    w->pairComboANOVA->setCurrentIndex(1);
    EXPECT_TRUE(w->anova_HTMLText->report().contains("x2-y2"));
    EXPECT_TRUE(w->stat_HTMLText->report().contains("x1-y1"));
    EXPECT_TRUE(w->PaintBox1->grc()->legend);

    w->confidenceCheck->setChecked(true);
    w->forecastCheck->setChecked(true);
    w->RMAButton->setChecked(true);
    stelk::test::waitidle(w);
    // Both bands were switched on before the change of method. Switching to RMA has to clear and
    // disable them, or they would be drawn for a fit they do not describe.
    EXPECT_FALSE(w->confidenceCheck->isChecked());
    EXPECT_FALSE(w->confidenceCheck->isEnabled());
    EXPECT_FALSE(w->forecastCheck->isEnabled());
    EXPECT_TRUE(w->stat_HTMLText->report().startsWith("<b>RMA Regression: x1-y1</b>"));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // Five points of pair 1 give a lag-one autocorrelation beyond 1, where
    // the transformation fails in both remaining passes.
    w->bootconfCheck->setChecked(true);
    w->praisButton->setChecked(true);
    stelk::test::waitidle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Matrix not invertible - regression failed",
                                              "Matrix not invertible - regression failed", "Error in regression"}));
    // The three messages were expected; removing them lets the next check show that nothing
    // further was reported.
    dialogs().clear();
    EXPECT_FALSE(w->bootconfCheck->isChecked());
    EXPECT_FALSE(w->bootconfCheck->isEnabled());
    // A failed fit must still end the processing state and give the method buttons back, otherwise
    // no other method could be chosen.
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->RMAButton->isEnabled());
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();

    // The filled band is one polygon of 22 vertices.
    w->OLSButton->setChecked(true);
    stelk::test::waitidle(w);
    // Needs no wait, as the drawing is read straight after the box is set; the fit itself has to
    // be finished by then, hence the wait before it.
    w->confidenceCheck->setChecked(true);
    int polygons = 0;
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        if (o.otyp == otype::Polygon) {
            ++polygons;
            EXPECT_EQ(o.pointcount(), 22u);
        }
    // One polygon per pair, each running along the eleven points of one limit and back along the
    // other.
    EXPECT_EQ(polygons, 2);
    w->close();
}

TEST_F(BivariateWindow, OneColumnUsesPositionsAndChecksTheSelection) {
    column(4, "v", {"1.5", "2.9", "", "5.2", "6.8"});
    sheet().selectRange(4, 3, 4, 7);
    auto* w = openform<TlinmodForm>(form.get());
    w->execute();
    stelk::test::waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // The positions 1 to 5 serve as x. The empty third cell thus becomes a prediction at x = 3.
    EXPECT_EQ(w->numforecast, 1);
    EXPECT_EQ(w->forecastx[1], 3);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "i");
    EXPECT_TRUE(w->slopeLabel->isVisibleTo(w));
    EXPECT_FALSE(w->pairCombo->isVisibleTo(w));
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 0), "Regr. y");
    EXPECT_EQ(w->compare_HTMLText->report(), "Only one x-y pair given");

    column(5, "w", {"1", "2"});
    column(6, "u", {"1", "2", "3"});
    // Columns 4 to 6 are three, which can be read neither as a single series nor as pairs. The
    // refusal comes within execute(), so no wait is needed before looking at the dialogs.
    sheet().selectRange(4, 3, 6, 7);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Need either one or an even number of columns"}));
    dialogs().clear();
    // Column v reaches its fifth row, while w stops after its second. This differs from the gaps
    // inside the columns of the two-pair case, which are accepted as missing values.
    sheet().selectRange(4, 3, 5, 7);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"x-y columns must have equal numbers of values"}));
    // The window keeps the data it had.
    EXPECT_EQ(w->numreg, 1);
    w->close();
}

TEST_F(BivariateWindow, PairsThatCannotBeFittedAreRefused) {
    struct Case {
        std::vector<std::string> x, y;
        const char* message;
    };
    // The second case has four rows but two complete pairs, so the minimum of three must be tested
    // after incomplete rows are dropped.
    const Case cases[] = {
        {{"1", "2"}, {"3", "5"}, "At least 3 value pairs must be given"},
        {{"1", "2", "3", "4"}, {"3", "?", "", "6"}, "At least 3 value pairs must be given"},
        {{"2", "2", "2", "2"}, {"1", "3", "2", "5"}, "Zero variance on X"},
        {{"0.1", "0.1", "0.1"}, {"1", "3", "2"}, "Zero variance on X"},
        {{"1", "2", "3"}, {"4", "4", "4"}, "Zero variance on Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new form for every case, so that neither cells nor results of the previous one carry
        // over and a numreg of 0 belongs to this refusal.
        form = std::make_unique<TmainForm>();
        dialogs().clear();
        column(4, "x", c.x);
        column(5, "y", c.y);
        // Data begin in row 3, so four values end in row 6 and three in row 5.
        sheet().selectRange(4, 3, 5, 2 + static_cast<int>(c.x.size()));
        auto* w = openform<TlinmodForm>(form.get());
        w->execute();
        // One message and no window: nothing is shown as a result.
        EXPECT_EQ(dialogs().texts(), QStringList({c.message}));
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->numreg, 0);
    }
}

// The fits, their bootstrap and the permutation test of a large table run
// in the background: the window opens at once with the interface thread
// free, and Stop in a recomputation leaves the previous results shown.
TEST_F(BivariateWindow, ComputesInTheBackgroundAndStopKeepsThePreviousResults) {
    std::vector<std::string> x, y;
    for (int i = 1; i <= 5000; ++i) {
        x.push_back(std::to_string(i));
        // Adds a repeating offset between 0 and 12 to 2i, for example 2 + 2 = 4 for i = 1, so the
        // line is strong but not exact.
        y.push_back(std::to_string(2 * i + (i * 7919) % 13));
    }
    // The data reach down to row 5002, so the sheet is enlarged before they are written.
    sheet().setRowCount(5003);
    column(4, "x", x);
    column(5, "y", y);
    sheet().selectRange(4, 3, 5, 5002);
    auto* w = openform<TlinmodForm>(form.get());
    w->execute();
    // execute() returns while the fits are still running; the 5000 rows keep them busy long enough
    // for this to be observed.
    EXPECT_TRUE(w->processing);
    EXPECT_TRUE(w->stopButton->isVisible());
    stelk::test::waitidle(w);
    ASSERT_FALSE(w->processing);
    // Keeps a copy of the report to compare with after the stopped run.
    const QString ols = w->stat_HTMLText->report();
    ASSERT_TRUE(ols.startsWith("<b>Ordinary Least Squares Regression")) << ols.toStdString();
    const double slope = w->results.bvec[1];
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 5001);

    w->RMAButton->setChecked(true);
    // Asserted, because Stop would have nothing to interrupt if the recomputation had not started.
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    // Stop is followed by another wait, since the window must be idle again before its contents
    // can be judged.
    stelk::test::waitidle(w);
    EXPECT_FALSE(w->processing);
    EXPECT_EQ(w->stat_HTMLText->report(), ols);
    EXPECT_EQ(w->results.bvec[1], slope);
    // Stopping at the user's request is not an error and must not raise a dialog.
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->close();
}
