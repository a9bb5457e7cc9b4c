#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/linear/glimUnit.h"
#include "analyses/linear/polynomialUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/rtlrandom.h"
#include "numlib/svdfit.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayD vec(std::vector<double> v) { return TarrayD::fromRange(v.begin(), v.end()); }
TarrayE vecE(std::vector<double> v) { return TarrayE::fromRange(v.begin(), v.end()); }

void expectRel(double got, double want, double rel, const char* what) {
    EXPECT_NEAR(got, want, rel * std::max(1.0, std::fabs(want))) << what;
}

struct GlimCase {
    const char* call;
    GlimDistribution dist;
    GlimLink link;
    std::vector<double> x, y, t;
    double b0, b1, se0, se1, dev, phi, G, p, loglik;
};

}  // namespace

TEST(GeneralizedLinearModel, FitsAgainstRGlm) {
    const std::vector<double> xg{1.2, 2.3, 3.1, 4.8, 5.5, 6.1, 7.4};
    const std::vector<double> yga{1.5, 2.1, 2.2, 3.9, 4.1, 7.2, 8.8};
    const std::vector<GlimCase> cases{
        // Coefficients and standard errors: R's glm(..., control=glm.control(epsilon=1e-15,
        // maxit=200)), then glm(..., start=coef(m)) again until the coefficients stop changing,
        // summary(m)$coefficients; at R's default epsilon its standard errors
        // still carry the convergence error (0.0912683 for 0.0912694 in the Poisson slope).
        // R: glm(y ~ x, family=poisson), x <- 1:8; y <- c(0,1,2,4,3,6,8,11);
        // G = null.deviance - deviance, p = pchisq(G, 1, lower.tail=FALSE);
        // in every case the last value is as.numeric(logLik(m)) of the fit m
        {"poisson", GlimDistribution::Poisson, GlimLink::Log, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 4, 3, 6, 8, 11}, {},
         -0.62056857377902996, 0.38533916746711422, 0.59557585919559475, 0.091269445910608538, 2.64173645632186, 1,
         22.0252987993935, 2.69080279044305e-06, -12.6797448477332},
        // R: glm(cbind(s, t-s) ~ x, family=binomial), x <- 1:6,
        // s <- c(1,2,4,6,8,9), t <- c(10,10,12,12,10,10)
        {"binomial trials", GlimDistribution::Binomial, GlimLink::Logit, {1, 2, 3, 4, 5, 6},
         {0.1, 0.2, 4.0 / 12, 0.5, 0.8, 0.9}, {10, 10, 12, 12, 10, 10}, -3.2888822028496896, 0.88669994842703925,
         0.86772071719401012, 0.22434982191044772, 0.395825327180285, 1, 23.1455625195298, 1.50189394868652e-06, -7.41179178870086},
        // R: glm(y ~ x, family=gaussian), x <- c(1.2,2.3,3.1,4.8,5.5,6.1,7.4),
        // y <- c(2.9,4.1,6.3,8.8,10.1,12.5,14.2); G = (null - dev)/dispersion
        {"gaussian", GlimDistribution::Normal, GlimLink::Identity, xg, {2.9, 4.1, 6.3, 8.8, 10.1, 12.5, 14.2}, {},
         0.22612055641421705, 1.8854327666151471, 0.48487591828730919, 0.10091575108835728, 1.50606646058733,
         0.301213292117465, 349.063297402497, 6.77829765118226e-78, -4.55513861702929},
        // R: glm(y ~ x, family=Gamma(link="log")), y <- c(1.5,2.1,2.2,3.9,4.1,7.2,8.8)
        {"gamma log", GlimDistribution::Gamma, GlimLink::Log, xg, yga, {}, 0.0036245569031078343, 0.29212051846451775,
         0.1237673153687093, 0.025759315155804454, 0.098359144178697, 0.0196256833343063, 125.78945971185,
         3.41898611445308e-29, -3.86978267067022},
        // R: glm(y ~ x, family=Gamma(link="inverse")), same data
        {"gamma inverse", GlimDistribution::Gamma, GlimLink::Reciprocal, xg, yga, {}, 0.63482318272852423,
         -0.072775591385625421, 0.070368173579936036, 0.010647030363820005, 0.199620887510728, 0.0440176248638213,
         53.7839641982149, 2.23791847599333e-13, -6.35550146335239},
        // R: glm(y ~ x, family=binomial), x <- c(0.5,1.1,1.8,2.2,2.9,3.4,4.0,4.6),
        // y <- c(0,0,1,0,1,0,1,1)
        {"logistic 0/1", GlimDistribution::Binomial, GlimLink::Logit, {0.5, 1.1, 1.8, 2.2, 2.9, 3.4, 4.0, 4.6},
         {0, 0, 1, 0, 1, 0, 1, 1}, {}, -2.8699343481769515, 1.118698101414316, 2.2066779986798166, 0.79017488737062325,
         8.12234998571827, 1, 2.96800490324085, 0.0849265330518379, -4.06117499285914},
    };
    for (const GlimCase& c : cases) {
        SCOPED_TRACE(c.call);
        const int N = static_cast<int>(c.x.size());
        TarrayD t(N + 1, 1.0);
        for (std::size_t i = 0; i < c.t.size(); ++i) t[i + 1] = c.t[i];
        GlimResult r;
        ASSERT_EQ(glimfit({c.dist, c.link}, vec(c.x), vec(c.y), t, N, r), 0);
        // Regression: the iteration stopped at a deviance change of 1e-6 and the
        // standard errors came from the weights the last step started from
        // (0.091264 for the Poisson slope's 0.0912694).
        expectRel(r.intercept, c.b0, 1e-9, "intercept");
        expectRel(r.slope, c.b1, 1e-9, "slope");
        expectRel(r.seintercept, c.se0, 1e-9, "se intercept");
        expectRel(r.seslope, c.se1, 1e-9, "se slope");
        expectRel(r.deviance, c.dev, 1e-6, "deviance");
        expectRel(r.phi, c.phi, 1e-5, "dispersion");
        expectRel(r.G, c.G, 1e-5, "G");
        EXPECT_NEAR(r.p / c.p, 1, 1e-3);
        expectRel(r.loglik, c.loglik, 1e-6, "log likelihood");
    }
}

TEST(GeneralizedLinearModel, ModelFunctionGuardsAndRefusals) {
    const GlimModel poisson{GlimDistribution::Poisson, GlimLink::Log};
    // y = 0 uses y = 1e-9: the deviance term is about 2 mu.
    EXPECT_NEAR(poisson.devfun(0.7, 0, 1), 1.4, 1e-7);
    const GlimModel binom{GlimDistribution::Binomial, GlimLink::Logit};
    // y = 0 and y = 1 stay finite through the added 1 in the logarithms.
    EXPECT_NEAR(binom.devfun(0.25, 0, 4), -8 * std::log(0.75), 1e-12);
    EXPECT_NEAR(binom.devfun(0.25, 1, 1), -2 * std::log(0.25), 1e-12);
    EXPECT_TRUE(std::isfinite(binom.devfun(0, 1, 1)));
    EXPECT_TRUE(std::isfinite(binom.linkfun(1)));
    EXPECT_EQ(binom.linkinvfun(1001), 1);
    EXPECT_DOUBLE_EQ(binom.initfun(0.5, 4), 2.5 / 5);
    EXPECT_EQ(binom.varfun(1, 1), 1e-9);

    const TarrayD x = vec({1, 2, 3, 4}), t(5, 1.0);
    struct Refusal {
        GlimModel m;
        std::vector<double> y, t;
        const char* message;
    };
    const std::vector<Refusal> refusals{
        {{GlimDistribution::Gamma, GlimLink::Reciprocal}, {1, 0, 0, 2}, {}, "Gamma distribution requires positive, non-zero y values"},
        {{GlimDistribution::Binomial, GlimLink::Logit}, {0.5, 1.5, 0, 1}, {}, "Binomial distribution requires values between 0 and 1 inclusive"},
        {{GlimDistribution::Normal, GlimLink::Reciprocal}, {1, 2, 0, 3}, {}, "Reciprocal link requires non-zero values"},
        {{GlimDistribution::Binomial, GlimLink::Logit}, {0.5, 0.5, 0.5, 0.5}, {3, 0, 2, 2}, "Binomial distribution requires at least one trial per case"},
    };
    for (const Refusal& r : refusals) {
        dialogs().clear();
        TarrayD tt(5, 1.0);
        for (std::size_t i = 0; i < r.t.size(); ++i) tt[i + 1] = r.t[i];
        GlimResult res;
        res.slope = 42;
        EXPECT_EQ(glimfit(r.m, x, vec(r.y), tt, 4, res), 1);
        // Only the first offending case speaks.
        EXPECT_EQ(dialogs().texts(), QStringList({r.message}));
        EXPECT_EQ(res.slope, 42);
    }
    dialogs().clear();
}

namespace {

class LinearWindow : public ::testing::Test {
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

TEST_F(LinearWindow, GlimBinomialTrialsAndLinkSwitch) {
    // Third column 2.9 counts as 2 trials; the row with a missing count is
    // left out of the fit but still plotted.
    column(4, "dose", {"1", "2", "3", "4", "5", "6", "7"});
    column(5, "prop", {"0", "0.5", "0.25", "0.5", "0.75", "1", "0.5"});
    column(6, "n", {"2", "2.9", "4", "4", "4", "3", "?"});
    sheet().selectRange(4, 3, 6, 9);
    auto* w = openform<TglimForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "Generalized linear model");
    EXPECT_EQ(w->N, 6);
    EXPECT_EQ(w->vec3[2], 2);
    EXPECT_TRUE(w->stats_HTMLText->report().startsWith("<b>Generalized linear model</b><br>Normal distribution, identity link"));
    EXPECT_TRUE(w->stats_HTMLText->report().contains(" (estimated)<br><br>"));

    w->distribCombo->setCurrentIndex(2);
    EXPECT_EQ(w->linkCombo->currentIndex(), 3);
    EXPECT_FALSE(w->notrig);
    // R: glm(cbind(s, n-s) ~ dose, family=binomial) with dose 1..6,
    // s <- c(0,1,1,2,3,3), n <- c(2,2,4,4,4,3)
    EXPECT_NEAR(w->fit.slope, 0.945005610862916, 1e-5);
    EXPECT_NEAR(w->fit.intercept, -3.468885934357739, 1e-5);
    const QString report = w->stats_HTMLText->report();
    EXPECT_TRUE(report.contains("Binomial distribution, logit link")) << report.toStdString();
    EXPECT_TRUE(report.contains("1 (assumed)<br><br>")) << report.toStdString();
    // The log-likelihood row shows R's logLik(m) of that fit, -4.58098024588815
    // (once -D/(2 phi)), to the five digits shown.
    const QString label = "<b>Log likelihood:</b><ind x=\"100\">";
    const qsizetype at = report.indexOf(label) + label.size();
    ASSERT_GE(at, label.size());
    EXPECT_NEAR(report.mid(at, report.indexOf("<br>", at) - at).replace(',', '.').toDouble(), -4.58098024588815, 5e-4);
    EXPECT_TRUE(w->PaintBox1->grc()->title.startsWith("y = exp("));
    // Another link under Binomial recomputes and returns to logit.
    w->linkCombo->setCurrentIndex(0);
    EXPECT_EQ(w->linkCombo->currentIndex(), 3);

    // Gamma refuses y = 0 and keeps the previous report.
    w->distribCombo->setCurrentIndex(1);
    EXPECT_EQ(dialogs().texts(), QStringList({"Gamma distribution requires positive, non-zero y values"}));
    EXPECT_EQ(w->err, 1);
    EXPECT_EQ(w->stats_HTMLText->report(), report);
    dialogs().clear();

    w->flipCheck->setChecked(true);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "prop");
    // Seven plotted rows (the missing count does not hide its point), the
    // curve as one polyline.
    int polylines = 0;
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        if (o.otyp == otype::Polyline) ++polylines;
    EXPECT_EQ(polylines, 1);
    w->close();
}

TEST_F(LinearWindow, GlimIntakeMessages) {
    column(4, "a", {"1", "2", "3"});
    column(5, "b", {"1", "2"});
    auto* w = openform<TglimForm>(form.get());
    sheet().selectRange(4, 3, 4, 5);
    w->execute();
    sheet().selectRange(4, 3, 5, 5);
    w->execute();
    column(5, "b", {"1", "2", "?"});
    w->execute();
    column(4, "a", {"2", "2", "2"});
    column(5, "b", {"1", "2", "3"});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Two or three columns must be selected", "Column counts must be equal",
                                              "At least 3 value pairs must be given", "All x values are identical"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    w->close();
}

// Data that lie exactly on the curve leave a dispersion of 0 under the
// normal and gamma families: the log likelihood and G divided by it
// and read "INF" or a figure of rounding error; they read "NA", and why.
TEST_F(LinearWindow, GlimPerfectFitShowsNoLikelihoodOrG) {
    struct {
        const char* what;
        std::vector<std::string> y;
        int distribution;  // 0 normal, 1 gamma, 3 Poisson
        bool perfect;
    } cases[] = {
        {"a line, normal", {"3", "5", "7", "9", "11"}, 0, true},
        {"constant y, normal", {"4", "4", "4", "4", "4"}, 0, true},
        {"constant y, gamma", {"4", "4", "4", "4", "4"}, 1, true},
        // Means that do not come out exact (five times 0.47 over 5 is
        // 0.4699999999999999).
        {"constant 0.47, normal", {"0.47", "0.47", "0.47", "0.47", "0.47"}, 0, true},
        {"constant 0.21, gamma", {"0.21", "0.21", "0.21", "0.21", "0.21"}, 1, true},
        {"scattered y, normal", {"3", "6", "6", "10", "11"}, 0, false},
        // The Poisson dispersion is 1, not estimated: its likelihood stands.
        {"a line, Poisson", {"3", "5", "7", "9", "11"}, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs().clear();
        column(4, "x", {"1", "2", "3", "4", "5"});
        column(5, "y", c.y);
        sheet().selectRange(4, 3, 5, 7);
        auto* w = openform<TglimForm>(form.get());
        w->execute();
        w->distribCombo->setCurrentIndex(c.distribution);
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        const QString report = w->stats_HTMLText->report();
        EXPECT_EQ(w->fit.perfect, c.perfect);
        EXPECT_EQ(report.contains("<b>Log likelihood:</b><ind x=\"100\">NA<br>"), c.perfect) << report.toStdString();
        EXPECT_EQ(report.contains("<b><i>G</i>:</b><ind x=\"100\">NA<ind x=\"200\"><b><i>p</i>(slope=0):</b><ind x=\"300\">NA<br>"),
                  c.perfect)
            << report.toStdString();
        EXPECT_EQ(report.contains("not defined"), c.perfect);
        EXPECT_FALSE(report.contains("INF", Qt::CaseInsensitive)) << report.toStdString();
        w->close();
    }
}

// A trial count beyond the 32-bit whole numbers became -2147483648 and was
// refused for "at least one trial", or was fitted with as that.
TEST_F(LinearWindow, GlimTrialCountsBeyondWholeNumbersAreRefused) {
    for (const char* trials : {"1e308", "-1e308", "3e9"}) {
        SCOPED_TRACE(trials);
        dialogs().clear();
        column(4, "dose", {"1", "2", "3", "4"});
        column(5, "prop", {"0", "0.5", "0.25", "1"});
        column(6, "n", {"2", trials, "4", "4"});
        sheet().selectRange(4, 3, 6, 6);
        auto* w = openform<TglimForm>(form.get());
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList({"The values are too large to compute with."}));
        EXPECT_FALSE(w->isVisible());
        w->close();
    }
}

TEST(SvdFit, AgainstLmFit) {
    const TarrayE x = vecE({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const TarrayE y = vecE({2.1, 3.9, 8.2, 15.8, 26.1, 37.2, 50.9, 65.1, 81.8, 101.2});
    struct Case {
        const char* call;
        SvdBasis basis;
        std::vector<double> coef;
        double rss;
    };
    const std::vector<Case> cases{
        // R: lm.fit(cbind(1, x, sin(x)), y)
        {"1, x, sin x",
         [](double v, TarrayE& p) {
             p[1] = 1;
             p[2] = v;
             p[3] = std::sin(v);
         },
         {-23.46146513932289, 11.29917050897986, 3.86927323857098}, 465.097821379676},
        // A zero column drops out. R: qr.solve(cbind(1, x), y)
        {"zero column",
         [](double v, TarrayE& p) {
             p[1] = 1;
             p[2] = 0;
             p[3] = v;
         },
         {-22.04, 0, 11.14}, 534.904},
        // Two equal columns share the coefficient (minimum norm).
        // R: coef(lm(y ~ 0 + x)) / 2
        {"duplicate column",
         [](double v, TarrayE& p) {
             p[1] = v;
             p[2] = v;
         },
         {3.99571428571429, 3.99571428571429}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const int ma = static_cast<int>(c.coef.size());
        TarrayEE u(11, ma + 1), v(ma + 1, ma + 1);
        TarrayE w(ma + 1), a(ma + 1);
        double chisq = 0, r2 = 0, F = 0;
        std::int32_t err = 0;
        svdfit(x, y, 10, a, ma, c.basis, u, v, w, chisq, r2, F, err, false);
        ASSERT_EQ(err, 0);
        for (int j = 1; j <= ma; ++j) {
            // A dropped column's coefficient is exactly 0.
            if (c.coef[j - 1] == 0) {
                EXPECT_EQ(a[j], 0);
            }
            EXPECT_NEAR(a[j], c.coef[j - 1], 1e-9 * std::max(1.0, std::fabs(c.coef[j - 1])));
        }
        if (c.rss >= 0) {
            EXPECT_NEAR(chisq, c.rss, 1e-9 * c.rss);
        }
    }

    // Three points and three coefficients: exact, F = 0. A perfect fit with
    // a spare point: F is the missing-value marker; constant y: R^2 and F
    // undefined (R: summary(lm(rep(5, 4) ~ c(1, 2, 3, 4))) gives NaN for both
    // where the fit is exactly flat), the constant carrying y exactly.
    const SvdBasis quad = [](double v, TarrayE& p) {
        p[1] = 1;
        p[2] = v;
        p[3] = v * v;
    };
    TarrayEE u(5, 4), v(4, 4);
    TarrayE w(4), a(4);
    double chisq = 1, r2 = 0, F = 1;
    std::int32_t err = 0;
    svdfit(vecE({1, 2, 4}), vecE({3, 1, 7}), 3, a, 3, quad, u, v, w, chisq, r2, F, err, false);
    EXPECT_NEAR(chisq, 0, 1e-20);
    EXPECT_EQ(F, 0);
    // One live column fits constant y exactly (SSE is exactly 0).
    svdfit(vecE({1, 2, 3, 4}), vecE({5, 5, 5, 5}), 4, a, 3, [](double, TarrayE& p) {
        p[1] = 1;
        p[2] = 0;
        p[3] = 0;
    }, u, v, w, chisq, r2, F, err, false);
    EXPECT_EQ(chisq, 0);
    EXPECT_EQ(F, MISSING);
    EXPECT_EQ(r2, MISSING);
    svdfit(vecE({1, 2, 3, 4}), vecE({5, 5, 5, 5}), 4, a, 3, quad, u, v, w, chisq, r2, F, err, false);
    EXPECT_EQ(r2, MISSING);
    EXPECT_EQ(F, MISSING);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(a[1], 5);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(a[3], 0);
    EXPECT_EQ(chisq, 0);
}

// y all one value is its own flat line: the constant exactly, every other
// coefficient exactly 0, and no R^2 or F (0/0). It read F -28 (order 1) and
// -13.5 (order 2), R^2 0 and a slope of 7E-33. R: m <- lm(rep(0.1, 6) ~
// poly(1:6, k, raw=TRUE)); coef(m) gives 0.10000000000000002 and 0s;
// summary(m)$r.squared and $fstatistic["value"] are NaN.
TEST(PolynomialRegression, ConstantYIsAFlatLineWithoutRSquaredOrF) {
    const TarrayD x = vec({1, 2, 3, 4, 5, 6});
    const TarrayD y = vec(std::vector<double>(6, 0.1));
    for (const int order : {1, 2, 3}) {
        SCOPED_TRACE(order);
        PolyFit fit;
        ASSERT_EQ(polyfit(x, y, 6, order, false, fit), 0);
        EXPECT_EQ(fit.a[1], 0.1);
        for (int k = 1; k <= order; ++k) EXPECT_EQ(fit.a[k + 1], 0) << k;
        EXPECT_EQ(fit.chisq, 0);
        EXPECT_TRUE(ismissing(fit.r2));
        EXPECT_TRUE(ismissing(fit.F));
    }
}

TEST(PolynomialRegression, FitsAgainstRLm) {
    const TarrayD x = vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const TarrayD y = vec({2.1, 3.9, 8.2, 15.8, 26.1, 37.2, 50.9, 65.1, 81.8, 101.2});
    struct Case {
        int order;
        std::vector<double> coef;
        double rss, r2, F;
    };
    // R: m <- lm(y ~ poly(x, k, raw=TRUE)); coef(m); sum(resid(m)^2);
    // summary(m)$r.squared; summary(m)$fstatistic
    const std::vector<Case> cases{
        {1, {-22.04, 11.14}, 534.904, 0.950348278832104, 153.122309797646},
        {2, {0.00999999999997798, 0.11500000000000693, 1.00227272727272676}, 4.50127272727267, 0.999582175608417,
         8373.22493638174},
        {3, {2.3633333333332809, -1.9722804972804691, 1.4548368298368251, -0.0274281274281272}, 2.17756177156175,
         0.999797870851765, 9892.66396838285},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        PolyFit fit;
        ASSERT_EQ(polyfit(x, y, 10, c.order, false, fit), 0);
        for (int k = 0; k <= c.order; ++k) EXPECT_NEAR(fit.a[k + 1], c.coef[k], 1e-8);
        EXPECT_NEAR(fit.chisq, c.rss, 1e-8 * c.rss);
        EXPECT_NEAR(fit.r2, c.r2, 1e-12);
        EXPECT_NEAR(fit.F, c.F, 1e-7 * c.F);
    }
    // Order 3 on x shifted by 1000 (raw powers near 1e9): the standardised
    // fit still recovers the same curve. R: the order-3 coefficients above,
    // re-expanded about x - 1000, give the same fitted values.
    TarrayD xo(11);
    for (int i = 1; i <= 10; ++i) xo[i] = x[i] + 1000;
    PolyFit shifted, plain;
    ASSERT_EQ(polyfit(xo, y, 10, 3, false, shifted), 0);
    ASSERT_EQ(polyfit(x, y, 10, 3, false, plain), 0);
    for (int i = 1; i <= 10; ++i) EXPECT_NEAR(polyvalue(shifted.a, 3, xo[i]), polyvalue(plain.a, 3, x[i]), 1e-5);
}

TEST(PolynomialRegression, EquationJoints) {
    const auto fmt = [](double v, int) { return QString::number(v); };
    // Order 2: a joint before a0 and a1 is " + " when the coefficient is >= 0.
    EXPECT_EQ(polyequation(vecE({0, -2.5, 1.5}), 2, fmt), "1.5x² -2.5x + 0");
    EXPECT_EQ(polyequation(vecE({-1, 0, 2}), 2, fmt), "2x² + 0x -1");
    // From a2 upward an exact 0 takes a single blank.
    EXPECT_EQ(polyequation(vecE({1, 2, 0, 4}), 3, fmt), "4x³ 0x² + 2x + 1");
}

TEST_F(LinearWindow, FitsPairXAndYBySheetRow) {
    // x stands in rows 3..9, y one row lower in rows 4..10: the pairs are
    // the six rows holding both, (2, 5) .. (7, 15), on the line y = 2x + 1
    // exactly; paired by position, the last pair would be (7, 100).
    column(4, "x", {"1", "2", "3", "4", "5", "6", "7", ""});
    column(5, "y", {"", "5", "7", "9", "11", "13", "15", "100"});
    sheet().selectRange(4, 3, 5, 10);
    auto* w = openform<TpolynomialForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->orderSpin->setValue(1);
    EXPECT_NEAR(w->a[1], 1, 1e-12);
    EXPECT_NEAR(w->a[2], 2, 1e-12);
    w->close();
}

// Where F or R^2 is undefined the labels and the report say NA and why:
// y all one value (0/0), or a curve through every point with points to
// spare (F unbounded; the regression is certain, p = 0). R on the first:
// NaN for both, as in the compute test above; on the last,
// summary(lm(c(3, 5, 7, 9, 11) ~ c(1, 2, 3, 4, 5))) warns of an essentially
// perfect fit and gives r.squared 1.
TEST_F(LinearWindow, PolynomialShowsUndefinedFAndRSquaredWithTheReason) {
    const struct {
        std::vector<std::string> y;
        int order;
        const char *r2, *F, *p;
    } cases[] = {
        {{"0.1", "0.1", "0.1", "0.1", "0.1"}, 1, "NA (all y equal)", "NA (all y equal)", "NA"},
        {{"0.1", "0.1", "0.1", "0.1", "0.1"}, 2, "NA (all y equal)", "NA (all y equal)", "NA"},
        {{"3", "5", "7", "9", "11"}, 1, nullptr, "NA (exact fit)", nullptr},
    };
    column(4, "x", {"1", "2", "3", "4", "5"});
    auto* w = openform<TpolynomialForm>(form.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y[0] + " order " + std::to_string(c.order));
        column(5, "y", c.y);
        sheet().selectRange(4, 3, 5, 7);
        w->orderSpin->setValue(c.order);
        w->execute();
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        EXPECT_EQ(w->r2Label->text(), c.r2 ? QString(c.r2) : form->myfloat(1, 5, 2));
        EXPECT_EQ(w->FLabel->text(), c.F);
        EXPECT_EQ(w->pLabel->text(), c.p ? QString(c.p) : form->myfloat(0, 5, 2));
        const QString report = w->stats_HTMLText->report();
        EXPECT_TRUE(report.contains("<b><i>F</i>:</b><ind x=\"100\">" + QString(c.F) + "<br>")) << report.toStdString();
        // The line is exactly flat, and so is the equation.
        if (c.r2) {
            EXPECT_EQ(w->a[1], 0.1);
            for (int k = 1; k <= c.order; ++k) EXPECT_EQ(w->a[k + 1], 0);
        }
    }
    w->close();
}

TEST_F(LinearWindow, PolynomialExactFitBootstrapAndFlip) {
    column(4, "x", {"1", "2", "4"});
    column(5, "y", {"3", "1", "7"});
    sheet().selectRange(4, 3, 5, 5);
    auto* w = openform<TpolynomialForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "Polynomial fit");
    EXPECT_EQ(w->aiccLabel->text(), "NA");
    EXPECT_EQ(w->FLabel->text(), "NA");
    EXPECT_EQ(w->pLabel->text(), "NA");
    EXPECT_TRUE(w->stats_HTMLText->report().contains("<b>Akaike IC:</b><ind x=\"100\">NA<br>"));
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 3, 0), "Residual");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 4);

    column(4, "x", {"1", "2", "3", "4", "5", "6", "7", "8"});
    column(5, "y", {"1.2", "1.9", "3.4", "3.8", "5.1", "6.3", "6.6", "8.1"});
    sheet().selectRange(4, 3, 5, 10);
    w->execute();
    w->orderSpin->setValue(1);
    rtlRandSeed(12345);
    w->confCheck->setChecked(true);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->hasboot);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->orderSpin->isEnabled());
    // The basic interval brackets the slope; the band brackets the curve.
    EXPECT_LT(2 * w->a[2] - w->boot.hi[1], w->a[2]);
    EXPECT_GT(2 * w->a[2] - w->boot.lo[1], w->a[2]);
    EXPECT_LE(w->boot.conflo[100], polyvalue(w->a, 1, 1 + 99 * 7.0 / 199));
    EXPECT_GE(w->boot.confhi[100], polyvalue(w->a, 1, 1 + 99 * 7.0 / 199));
    EXPECT_TRUE(w->stats_HTMLText->report().contains("<ind x=\"200\">("));
    int polygons = 0;
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        if (o.otyp == otype::Polygon) {
            ++polygons;
            EXPECT_EQ(o.pointcount(), 400u);
        }
    EXPECT_EQ(polygons, 1);

    const QString title = w->PaintBox1->grc()->title;
    w->flipCheck->setChecked(true);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "y");
    EXPECT_EQ(w->PaintBox1->grc()->title, title);
    w->close();
}
