#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/fitting/nonlinearUnit.h"
#include "analyses/fitting/sinusoidalUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grcontext.h"
#include "graph/grpaintbox.h"
#include "numlib/rtlrandom.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayD vec(std::vector<double> v) { return TarrayD::fromRange(v.begin(), v.end()); }

const std::vector<double> xs10{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

NlRange rangeof(const TarrayD& x, const TarrayD& y, int n) {
    NlRange r{x[1], x[1], y[1], y[1]};
    for (int i = 2; i <= n; ++i) {
        r.minx = std::min(r.minx, x[i]);
        r.maxx = std::max(r.maxx, x[i]);
        r.miny = std::min(r.miny, y[i]);
        r.maxy = std::max(r.maxy, y[i]);
    }
    return r;
}

struct NlCase {
    const char* call;
    int eq;
    bool zero;
    std::vector<double> y;
    double a, b, c, d;
    // The window's mark of a fit that did not converge (no parameters to
    // compare then).
    const char* failure = nullptr;
};

}  // namespace

// x = 1:10 throughout.
TEST(NonlinearFit, ModelsAgainstR) {
    const NlCase cases[] = {
        // R: coef(lm(y ~ 0 + x))  (a = slope, b = 0 with zero constant)
        {"lm(y ~ 0 + x)", 0, true, {2.1, 3.9, 6.2, 8.1, 9.8, 12.2, 13.9, 16.1, 18.2, 19.9}, 2.00519480519, 0, 0, 0},
        // R: coef(lm(y ~ I(x^2) + x))
        {"lm(y ~ I(x^2) + x)", 1, false, {3.2, 5.1, 9.3, 14.8, 23.1, 33.2, 44.8, 59.1, 74.9, 93.2},
         1.00757575758, -1.09727272727, 3.31333333333, 0},
        // R: coef(lm(y ~ 0 + I(x^2) + x))
        {"lm(y ~ 0 + I(x^2) + x)", 1, true, {3.2, 5.1, 9.3, 14.8, 23.1, 33.2, 44.8, 59.1, 74.9, 93.2},
         0.907776560789, 0.160197152245, 0, 0},
        // R: nls(y ~ a*x^b, start=list(a=2,b=1.5))
        {"nls power", 2, true, {1.9, 5.8, 10.1, 16.3, 22.0, 29.5, 37.0, 45.1, 54.9, 63.0}, 1.98199199767,
         1.50517437077, 0, 0},
        // R: nls(y ~ a*exp(b*x)+c, start=list(a=1,b=0.3,c=1))
        {"nls exponential", 3, false, {2.9, 3.6, 4.7, 6.1, 8.2, 11.0, 15.1, 20.6, 28.3, 38.9}, 1.414626755935,
         0.329216315041, 0.878115757989, 0},
        // R: nls(y ~ a*(1-b*exp(-c*x)), start=list(a=13,b=1,c=0.3))
        {"nls von Bertalanffy", 4, false, {3.0, 5.2, 7.0, 8.3, 9.4, 10.2, 10.8, 11.3, 11.6, 11.9}, 12.864659458228,
         0.997531485956, 0.260435171977, 0},
        // R: nls(y ~ a*x/(b+x), start=list(a=5,b=3))
        {"nls Michaelis-Menten", 5, false, {1.1, 1.9, 2.4, 2.9, 3.1, 3.4, 3.5, 3.7, 3.8, 3.9}, 5.35175366872,
         3.61053267937, 0, 0},
        // R: nls(y ~ a/(1+b*exp(-c*x)), start=list(a=10,b=30,c=0.8))
        {"nls logistic", 6, false, {0.6, 1.1, 2.0, 3.3, 5.0, 6.6, 7.8, 8.6, 9.1, 9.4}, 9.62682403949, 31.16671296868,
         0.70080576671, 0},
        // R: nls(y ~ a*exp(b*exp(c*x)), start=list(a=10,b=-5,c=-0.4))
        {"nls Gompertz", 7, false, {0.5, 1.3, 2.6, 4.1, 5.6, 6.8, 7.7, 8.4, 8.8, 9.1}, 9.742392874201,
         -4.762869339896, -0.429385530385, 0},
        // R: nls(y ~ a*exp(-(x-b)^2/(2*c^2)), start=list(a=7,b=6,c=2))
        {"nls Gaussian", 8, false, {0.3, 1.0, 2.6, 4.8, 6.9, 7.6, 6.6, 4.5, 2.4, 1.1}, 7.63311674954, 5.94335212270,
         2.00560261693, 0},
        // R: nls(y ~ d+(a-d)/(1+(b/x)^c), start=list(a=7,b=4.5,c=3,d=0.5))
        {"nls Hill", 9, false, {0.55, 0.8, 1.5, 2.6, 3.9, 5.0, 5.8, 6.3, 6.6, 6.8}, 7.338153383474, 5.022569185140,
         3.624133795639, 0.555359383252},
        // Data that do not suit the model: the minimiser runs into its
        // evaluation limit with a parameter drifting away, and R's nls fails
        // from the same (the window's linearised) starting values:
        // R: nls(y ~ a/(1+b*exp(-c*x)), start=list(a=8.008, b=0.7688793,
        //    c=0.0680587)): "step factor 0.000488281 reduced below 'minFactor'"
        {"nls logistic fails", 6, false, {5, 3, 6, 2, 7, 1, 8, 2, 6, 3}, 0, 0, 0, 0, "Fit did not converge"},
        // R: nls(y ~ a*(1-b*exp(-c*x)), start=list(a=9.009, b=0.0147578,
        //    c=-0.5134035)): "number of iterations exceeded maximum of 50"
        {"nls von Bertalanffy fails", 4, false, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0.5}, 0, 0, 0, 0,
         "Fit did not converge"},
    };
    const TarrayD x = vec(xs10);
    for (const NlCase& c : cases) {
        SCOPED_TRACE(c.call);
        const TarrayD y = vec(c.y);
        NlParams p;
        QString message;
        ASSERT_EQ(nlfit(c.eq, c.zero, x, y, 10, rangeof(x, y, 10), false, 0, p, message), 0);
        EXPECT_EQ(QString(p.failure()), QString(c.failure));
        if (c.failure) continue;
        EXPECT_NEAR(p.a, c.a, 1e-5 * std::max(1.0, std::fabs(c.a)));
        EXPECT_NEAR(p.b, c.b, 1e-5 * std::max(1.0, std::fabs(c.b)));
        EXPECT_NEAR(p.c, c.c, 1e-5 * std::max(1.0, std::fabs(c.c)));
        EXPECT_NEAR(p.d, c.d, 1e-5 * std::max(1.0, std::fabs(c.d)));
    }
}

TEST(NonlinearFit, DataChecksAndModelValues) {
    const TarrayD x = vec({0, 1, 2, 3});
    const TarrayD yneg = vec({1, -1, 2, 3});
    const struct {
        int eq;
        const char* message;
    } refusals[] = {{2, "Negative values not accepted for this equation"},
                    {3, "Negative y values not accepted for this equation"},
                    {5, "Cannot fit x=0 values"},
                    {6, "Negative y values not accepted for this equation"},
                    {7, "Negative y values not accepted for this equation"},
                    {9, "Negative or zero values not accepted for this equation"}};
    for (const auto& r : refusals) {
        NlParams p;
        QString message;
        EXPECT_EQ(nlfit(r.eq, false, x, yneg, 4, rangeof(x, yneg, 4), false, 0, p, message), 2) << r.eq;
        EXPECT_EQ(message, r.message);
    }
    // Michaelis-Menten has no value where b + x = 0; Hill with zero constant
    // drops d; an unknown model is 0.
    EXPECT_EQ(nlfuncs(5, false, NlParams{2, -3, 0, 0}, 3), MISSING);
    EXPECT_DOUBLE_EQ(nlfuncs(9, true, NlParams{4, 2, 1, 9}, 2), 2);
    EXPECT_DOUBLE_EQ(nlfuncs(9, false, NlParams{4, 2, 1, 1}, 2), 2.5);
    EXPECT_EQ(nlfuncs(10, false, NlParams{1, 1, 1, 1}, 1), 0);
    EXPECT_EQ(nlparamcount(0, true), 1);
    EXPECT_EQ(nlparamcount(9, false), 4);
    EXPECT_EQ(nlparamcount(5, true), 2);
}

TEST(NonlinearFit, EquationTexts) {
    const auto fmt = [](double v, int) { return QString::number(v); };
    EXPECT_EQ(nlequation(0, false, NlParams{2, 0, 0, 0}, fmt), "y = 2x");
    EXPECT_EQ(nlequation(0, false, NlParams{2, -1.5, 0, 0}, fmt), "y = 2x - 1.5");
    EXPECT_EQ(nlequation(1, false, NlParams{1, -2, 3, 0}, fmt), "y = 1x^2 - 2x + 3");
    EXPECT_EQ(nlequation(4, false, NlParams{12, 1, 0.25, 0}, fmt), "y = 12*(1 - 1*exp(-0.25x))");
    EXPECT_EQ(nlequation(6, false, NlParams{9, 31, 0.7, 0}, fmt), "y = 9 / (1 + 31*exp(-0.7x))");
    EXPECT_EQ(nlequation(8, false, NlParams{7, 6, 2, 0}, fmt), "y = 7*exp(-((x - 6)^2) / (2*4))");
    // Hill: the exponent of x/b is -c.
    EXPECT_EQ(nlequation(9, false, NlParams{7, 5, 2, 0.5}, fmt), "y = 0.5 + (7-0.5) / (1+(x/5)^-2)");
    EXPECT_EQ(nlequation(9, true, NlParams{7, 5, 2, 0}, fmt), "y = 7 / (1+(x/5)^-2)");
}

TEST(NonlinearFit, BootstrapBracketsFitAndFailsOnDegenerateSamples) {
    const TarrayD x = vec(xs10);
    const TarrayD y = vec({1.1, 1.9, 2.4, 2.9, 3.1, 3.4, 3.5, 3.7, 3.8, 3.9});
    const NlRange r = rangeof(x, y, 10);
    NlParams p;
    QString message;
    ASSERT_EQ(nlfit(5, false, x, y, 10, r, false, 0, p, message), 0);
    rtlRandSeed(4711);
    NlBoot boot;
    std::vector<int> reported;
    ASSERT_TRUE(nlbootstrap(5, false, x, y, 10, r, p, [&reported](int percent) { reported.push_back(percent); }, boot));
    // Replicates 200, 400, ..., 1800 always report; a slow replicate on a
    // loaded machine may report between them, never going back.
    for (int percent = 9; percent <= 89; percent += 10)
        EXPECT_NE(std::find(reported.begin(), reported.end(), percent), reported.end()) << percent;
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_LT(boot.lo.a, p.a);
    EXPECT_GT(boot.hi.a, p.a);
    EXPECT_LT(boot.lo.b, p.b);
    EXPECT_GT(boot.hi.b, p.b);
    for (int i : {1, 100, 200}) {
        const double xi = 1 + (i - 1) * 9.0 / 199;
        EXPECT_LE(boot.conflo[i], nlfuncs(5, false, p, xi) + 1e-9);
        EXPECT_GE(boot.confhi[i], nlfuncs(5, false, p, xi) - 1e-9);
    }
    // Hill replicates start from the same orientation as the main fit, so
    // the c interval stays on the side of the fitted c.
    const TarrayD yh = vec({0.55, 0.8, 1.5, 2.6, 3.9, 5.0, 5.8, 6.3, 6.6, 6.8});
    const NlRange rh = rangeof(x, yh, 10);
    ASSERT_EQ(nlfit(9, false, x, yh, 10, rh, false, 0, p, message), 0);
    ASSERT_TRUE(nlbootstrap(9, false, x, yh, 10, rh, p, nullptr, boot));
    EXPECT_GT(boot.lo.c, 0);
    EXPECT_LT(boot.lo.c, p.c);
    EXPECT_GT(boot.hi.c, p.c);
    // No sample of x without spread can be fitted by a line: every attempt
    // fails and the run ends once the 9999 attempts are used up.
    const TarrayD xs = vec({1, 1, 1});
    const TarrayD ys = vec({1, 2, 3});
    EXPECT_FALSE(nlbootstrap(0, false, xs, ys, 3, rangeof(xs, ys, 3), NlParams{}, nullptr, boot));
}

// ---- Sum of sinusoids ----

namespace {
const std::vector<double> sy{7.1, 6.0, 3.9, 2.8, 3.5, 4.9, 6.6, 7.3, 5.8, 4.1,
                             3.0, 3.4, 5.2, 6.9, 7.0, 5.9, 4.0, 2.9, 3.6, 5.1};
TarrayD sx() {
    TarrayD x(21);
    for (int i = 1; i <= 20; ++i) x[i] = i;
    return x;
}
}  // namespace

TEST(SumOfSinusoids, FixedPeriodAgainstR) {
    const TarrayD x = sx(), y = vec(sy);
    SinPeriods pers{};
    pers[1] = 7;
    SinFit fit;
    // R: t <- 2*pi*(x-1)/7; f <- lm(y ~ cos(t) + sin(t)); coef(f)
    ASSERT_EQ(sinfit(x, y, 20, 1, 20, sinFree, 1, pers, false, fit), 0);
    EXPECT_NEAR(fit.a[1], 5.036479263730, 1e-9);
    EXPECT_NEAR(fit.a[2], 2.068598322763, 1e-9);
    EXPECT_NEAR(fit.a[3], -0.562570484904, 1e-9);
    // R: rss <- sum(resid(f)^2); 1 - rss/sum((y - coef(f)[1])^2)
    EXPECT_NEAR(fit.chisq, 0.257400483223, 1e-9);
    EXPECT_NEAR(fit.r2, 0.994345279079, 1e-9);
    // R: sqrt(a2^2 + a3^2), atan2(a3, a2)
    EXPECT_NEAR(sinamplitude(fit, sinFree, 1), 2.143731459727, 1e-9);
    EXPECT_NEAR(sinphase(fit, 1), -0.265535273874, 1e-9);
    // R: pf(((tss-rss)/2)/(rss/17), 2, 17, lower.tail=FALSE)
    EXPECT_NEAR(sinpvalue(fit, 20, 3), 7.86131131897e-20, 1e-25);
    EXPECT_NEAR(sinvalue(fit, sinFree, 1, pers, 1, 8), 5.036479263730 + 2.068598322763, 1e-9);
    // R: coef(lm(y ~ cos(t)))
    ASSERT_EQ(sinfit(x, y, 20, 1, 20, sinCosines, 1, pers, false, fit), 0);
    EXPECT_NEAR(fit.a[1], 5.01359801326, 1e-9);
    EXPECT_NEAR(sinamplitude(fit, sinCosines, 1), 2.04006587012, 1e-9);
    EXPECT_EQ(sincoefcount(sinFree, 8), 17);
    EXPECT_EQ(sincoefcount(sinSines, 8), 9);
    EXPECT_TRUE(ismissing(sinpvalue(fit, 2, 2)));
}

// y all one value: the offset is the value and the partials nothing; with
// nothing to explain, R^2 is undefined (0/0: R gives NaN for
// summary(lm(rep(4, 12) ~ cos(t) + sin(t)))$r.squared where the fit is
// exactly flat) and the F test has no p (it read R^2 = -0.67 and p = 1 from
// rounding error).
TEST(SumOfSinusoids, ConstantDataAreTheirOffset) {
    const TarrayD x = vec({3, 5, 4, 8, 6, 7, 2, 9, 1, 5, 6, 3});
    const TarrayD y = vec(std::vector<double>(12, 4.0));
    SinPeriods pers{};
    pers[1] = 8;
    for (const int mode : {sinFree, sinCosines}) {
        SinFit fit;
        ASSERT_EQ(sinfit(x, y, 12, 1, 9, mode, 1, pers, false, fit), 0);
        EXPECT_EQ(fit.a[1], 4);
        EXPECT_EQ(sinamplitude(fit, mode, 1), 0);
        EXPECT_EQ(fit.chisq, 0);
        EXPECT_TRUE(ismissing(fit.r2));
        EXPECT_TRUE(ismissing(sinpvalue(fit, 12, sincoefcount(mode, 1))));
    }
}

TEST(SumOfSinusoids, PeriodSearchAgainstR) {
    const TarrayD x = sx(), y = vec(sy);
    SinPeriods pers{};
    pers[1] = 19;
    int ticks = 0;
    // R: the same two-stage grid with chi(P) = sum(resid(lm(y ~ cos(t) +
    // sin(t)))^2), t = 2*pi*(x-1)/P: best P = 6.972957329826, chi 0.239119866394
    // A tick at every 200th of the 2000 grid points, and one more for each
    // tenth of a second spent between them (a slow or loaded machine).
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(sinsearch(x, y, 20, 1, 20, sinFree, 1, pers, [&ticks] { ++ticks; }), 0);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ticks, 10);
    EXPECT_LE(ticks, 10 + elapsed.count() / 100);
    EXPECT_NEAR(pers[1], 6.972957329826, 1e-8);
    SinFit fit;
    ASSERT_EQ(sinfit(x, y, 20, 1, 20, sinFree, 1, pers, false, fit), 0);
    EXPECT_NEAR(fit.chisq, 0.239119866394, 1e-9);
}

// ---- The windows ----

namespace {
class FittingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    void column(int col, const std::string& name, const std::vector<std::string>& cells) {
        sheet().setCell(col, 2, name);
        for (std::size_t i = 0; i < cells.size(); ++i) sheet().setCell(col, 3 + static_cast<int>(i), cells[i]);
    }
    std::unique_ptr<TmainForm> form;
};
}  // namespace

TEST_F(FittingWindow, NonlinearIntakeMessages) {
    auto* w = openform<TnonlinearForm>(form.get());
    column(4, "x", {"1", "2", "?"});
    column(5, "y", {"1", "2", "3"});
    sheet().selectRange(4, 3, 5, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts().join("|"), "At least 3 value pairs must be given");
    dialogs().clear();
    column(4, "x", {"2", "2", "2"});
    w->execute();
    EXPECT_EQ(dialogs().texts().join("|"), "All x values are identical");
    dialogs().clear();
    sheet().selectRange(4, 3, 4, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts().join("|"), "Two columns not selected");
}

TEST_F(FittingWindow, NonlinearModelsLabelsAndBootstrap) {
    column(4, "x", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    column(5, "y", {"1.1", "1.9", "2.4", "2.9", "3.1", "3.4", "3.5", "3.7", "3.8", "3.9"});
    sheet().selectRange(4, 3, 5, 12);
    auto* w = openform<TnonlinearForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "Nonlinear fit");
    EXPECT_EQ(w->N, 10);
    // Michaelis-Menten: R: f <- nls(y ~ a*x/(b+x), start=list(a=5,b=3));
    // s <- deviance(f); s + 4 + 12/7 = 5.73248901008; R^2 = 0.9975860899353
    w->findChild<QRadioButton*>("RadioButton6")->setChecked(true);
    EXPECT_NEAR(w->a, 5.35175366872, 1e-5);
    EXPECT_EQ(w->aicLabel->text(), form->myfloat(5.7324890100839, 5, 2));
    EXPECT_EQ(w->R2Label->text(), form->myfloat(0.9975860899353, 4, 2));
    EXPECT_TRUE(w->cLabel->isHidden());
    EXPECT_TRUE(w->dLabel->isHidden());
    EXPECT_EQ(w->equation, "y = " + form->myfloat(w->a, 5, 2) + "x / (" + form->myfloat(w->b, 5, 2) + " + x)");
    // Linear through the origin hides b; Zero constant refits at once.
    w->findChild<QRadioButton*>("RadioButton1")->setChecked(true);
    w->zeroCheck->setChecked(true);
    EXPECT_TRUE(w->bLabel->isHidden());
    EXPECT_EQ(w->equation, "y = " + form->myfloat(w->a, 5, 2) + "x");
    // Bootstrap of the linear model.
    rtlRandSeed(99);
    w->confCheck->setChecked(true);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->hasboot);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->modelGroup->isEnabled());
    EXPECT_FALSE(w->aconfLabel->isHidden());
    EXPECT_TRUE(w->bconfLabel->isHidden());
    EXPECT_EQ(w->aconfLabel->text(),
              "(" + form->myfloat(2 * w->a - w->ahi, 4, 2) + ", " + form->myfloat(2 * w->a - w->alo, 4, 2) + ")");
    EXPECT_LT(w->alo, w->a);
    EXPECT_GT(w->ahi, w->a);
    // A data check refuses and keeps the previous results.
    column(5, "y", {"1.1", "-1.9", "2.4", "2.9", "3.1", "3.4", "3.5", "3.7", "3.8", "3.9"});
    w->confCheck->setChecked(false);
    w->execute();
    dialogs().clear();
    const QString before = w->aLabel->text();
    w->findChild<QRadioButton*>("RadioButton4")->setChecked(true);
    EXPECT_EQ(dialogs().texts().join("|"), "Negative y values not accepted for this equation");
    EXPECT_EQ(w->aLabel->text(), before);
}

TEST_F(FittingWindow, NonlinearFitThatDoesNotConvergeIsMarked) {
    column(4, "x", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    column(5, "y", {"5", "3", "6", "2", "7", "1", "8", "2", "6", "3"});
    sheet().selectRange(4, 3, 5, 12);
    auto* w = openform<TnonlinearForm>(form.get());
    w->execute();
    EXPECT_TRUE(w->statusLabel->isHidden());
    // The logistic curve of the case above: marked beside its parameters.
    w->findChild<QRadioButton*>("RadioButton7")->setChecked(true);
    EXPECT_FALSE(w->statusLabel->isHidden());
    EXPECT_EQ(w->statusLabel->text(), "Fit did not converge");
    // The Gaussian converges on these data: the mark goes.
    w->findChild<QRadioButton*>("RadioButton9")->setChecked(true);
    EXPECT_TRUE(w->statusLabel->isHidden());
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
}

TEST_F(FittingWindow, NonlinearHillNA) {
    column(4, "x", {"1", "2", "4"});
    column(5, "y", {"1", "3", "4"});
    sheet().selectRange(4, 3, 5, 5);
    auto* w = openform<TnonlinearForm>(form.get());
    w->execute();
    w->findChild<QRadioButton*>("RadioButton10")->setChecked(true);
    EXPECT_EQ(w->aicLabel->text(), "NA");
    EXPECT_FALSE(w->dLabel->isHidden());
    EXPECT_EQ(w->cLabel->text(), form->myfloat(-w->c, 5, 2));
}

// R^2 of y all one value reads the same in every fitting window: NA, with
// the reason (it read 1 here, 0 in the others). Every model that fits them
// exactly, the straight line and the parabola, is exactly flat.
TEST_F(FittingWindow, ConstantYHasNoRSquared) {
    column(4, "x", {"1", "2", "3", "4", "5", "6"});
    column(5, "y", {"0.1", "0.1", "0.1", "0.1", "0.1", "0.1"});
    sheet().selectRange(4, 3, 5, 8);
    auto* w = openform<TnonlinearForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const struct {
        const char* button;
        double a, b, c;  // the flat fit: slope (or x^2 term), then the rest
    } flat[] = {{"RadioButton1", 0, 0.1, 0}, {"RadioButton2", 0, 0, 0.1}};
    for (const auto& f : flat) {
        SCOPED_TRACE(f.button);
        w->findChild<QRadioButton*>(f.button)->setChecked(true);
        EXPECT_EQ(w->a, f.a);
        EXPECT_EQ(w->b, f.b);
        EXPECT_EQ(w->c, f.c);
        EXPECT_EQ(w->R2Label->text(), "NA (all y equal)");
    }
    // The models fitted by the minimiser come close, and still explain no
    // spread.
    w->findChild<QRadioButton*>("RadioButton4")->setChecked(true);
    EXPECT_EQ(w->R2Label->text(), "NA (all y equal)");
    w->close();

    auto* s = openform<TsinusoidalForm>(form.get());
    s->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(s->r2Label->text(), "NA (all y equal)");
    EXPECT_EQ(s->pLabel->text(), "NA");
    EXPECT_EQ(s->constLabel->text(), form->myfloat(0.1, 4, 1));
    s->close();
}

TEST_F(FittingWindow, SinusoidalWindow) {
    std::vector<std::string> xs, ys;
    for (int i = 1; i <= 20; ++i) {
        xs.push_back(std::to_string(i));
        ys.push_back(QString::number(sy[i - 1]).toStdString());
    }
    column(4, "t", xs);
    column(5, "v", ys);
    sheet().selectRange(4, 3, 5, 22);
    auto* w = openform<TsinusoidalForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "Sum-of-sinusoids fit");
    EXPECT_EQ(w->Edit[1]->text(), form->myfloat(19, 4, 2));
    EXPECT_TRUE(w->Edit[2]->isHidden());
    // A typed period, free phase. R: coef(lm(y ~ cos(t) + sin(t))), t = 2*pi*(x-1)/7
    w->Edit[1]->setText("7");
    w->Button1->click();
    EXPECT_EQ(w->constLabel->text(), form->myfloat(5.036479263730, 4, 1));
    EXPECT_EQ(w->aLabel[1]->text(), form->myfloat(2.143731459727, 4, 1));
    EXPECT_EQ(w->chi2Label->text(), form->myfloat(0.257400483223, 5, 2));
    // R: 0.257400483223 + 4 + 2*2*3/(20-2-1)
    EXPECT_EQ(w->akaikeLabel->text(), form->myfloat(0.257400483223 + 4 + 12.0 / 17, 5, 2));
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 0), "Fitted y");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 21);
    // Fixed phase: empty phase labels.
    w->phaseCombo->setCurrentIndex(1);
    w->Button1->click();
    EXPECT_EQ(w->pLabelk[1]->text(), "");
    EXPECT_EQ(w->aLabel[1]->text(), form->myfloat(2.04006587012, 4, 1));
    // Eight free partials need 17 points: fine with 20; with fitted periods
    // the window stays usable.
    w->phaseCombo->setCurrentIndex(0);
    w->periodCheck->setChecked(true);
    w->Button1->click();
    EXPECT_EQ(w->Edit[1]->text(), form->myfloat(6.972957329826, 4, 2));
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->Button1->isEnabled());
    w->plotCombo->setCurrentIndex(2);
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(FittingWindow, SinusoidalTooFewPoints) {
    column(4, "t", {"1", "2", "3", "4", "5", "6"});
    column(5, "v", {"1", "3", "2", "5", "1", "4"});
    sheet().selectRange(4, 3, 5, 8);
    auto* w = openform<TsinusoidalForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    w->nCombo->setCurrentIndex(7);
    EXPECT_FALSE(w->Edit[8]->isHidden());
    w->Button1->click();
    EXPECT_EQ(dialogs().texts().join("|"), "Need at least 17 data points");
    dialogs().clear();
    column(4, "t", {"1", "2", "3", "?", "?", "?"});
    sheet().selectRange(4, 3, 5, 8);
    w->execute();
    EXPECT_EQ(dialogs().texts().join("|"), "At least 4 value pairs must be given");
}

// The fitted curve of a long series is drawn through as many samples as its
// shortest period needs (sixteen to a cycle), not four to every point: each
// sample lies on the model, the fast partial is not aliased, and a slow one
// takes a few thousand samples however many points there are.
TEST_F(FittingWindow, SinusoidalCurveSamplesFollowTheShortestPeriod) {
    constexpr int n = 5000;
    sheet().setRowCount(n + 10);
    std::vector<std::string> xs, ys;
    for (int i = 1; i <= n; ++i) {
        xs.push_back(std::to_string(i));
        ys.push_back(QString::number(3 + std::sin(2 * M_PI * i / 8.0) + 0.5 * std::cos(2 * M_PI * i / 2500.0)).toStdString());
    }
    column(4, "t", xs);
    column(5, "v", ys);
    sheet().selectRange(4, 3, 5, 2 + n);
    auto* w = openform<TsinusoidalForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const struct {
        const char* period;
        std::size_t samples;  // at least
        std::size_t most;
    } cases[] = {{"2500", 200, 2000}, {"8", 16 * 4999 / 8, 4 * n}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        w->Edit[1]->setText(c.period);
        w->Button1->click();
        const grobject& curve = w->PaintBox1->grc()->grobjects.back();
        ASSERT_TRUE(curve.pointlistx);
        const std::vector<double>& px = *curve.pointlistx;
        const std::vector<double>& py = *curve.pointlisty;
        EXPECT_GE(px.size(), c.samples);
        EXPECT_LE(px.size(), c.most);
        const double period = std::stod(c.period);
        EXPECT_LE(px[1] - px[0], period / 16 + 1e-9);
        for (std::size_t i = 0; i < px.size(); i += 97)
            EXPECT_NEAR(py[i], sinvalue(w->fit, w->mode, w->numharms, w->pers, w->minx, px[i]), 1e-9) << i;
    }
}
