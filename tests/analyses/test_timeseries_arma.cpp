// ARMA estimation and the ARMA window.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextStream>
#include <cmath>
#include <vector>

#include "analyses/timeseries/armaCompute.h"
#include "analyses/timeseries/armaUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "platform/eventloop.h"

#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// The numbers of a fixture file, lines starting with # skipped.
std::vector<double> loadseries(const char* name) {
    QFile f(QString(STELK_TEST_DATA) + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    std::vector<double> v;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#')) continue;
        for (const QString& t : line.split(' ', Qt::SkipEmptyParts)) v.push_back(t.toDouble());
    }
    return v;
}

// tests/data/timeseries_arma.txt: R 4.2, set.seed(11); round(arima.sim(list(ar
// = c(0.6, -0.3), ma = 0.4), n = 200) + 5, 4).
std::vector<double> series200() { return loadseries("timeseries_arma.txt"); }

// tests/data/timeseries_arma_step.txt: 300 values of an ARMA(2, 1) series
// with a step of 3 from value 201 on (the R call is in the file).
std::vector<double> stepseries() { return loadseries("timeseries_arma_step.txt"); }

TarrayD centred(const std::vector<double>& v, int first, int last) {
    double m = 0;
    for (int i = first; i <= last; ++i) m += v[static_cast<std::size_t>(i - 1)];
    m /= last - first + 1;
    TarrayD y(static_cast<std::size_t>(last - first) + 2);
    for (int i = first; i <= last; ++i) y[i - first + 1] = v[static_cast<std::size_t>(i - 1)] - m;
    return y;
}

// The partial autocorrelations of stationary AR coefficients phi[1..p]
// (the Durbin-Levinson recursion run backwards), mapped to the optimiser's
// coordinates theta = ln((1 + r) / (1 - r)).
std::vector<double> thetaof(std::vector<double> phi) {
    const int p = static_cast<int>(phi.size());
    std::vector<double> r(static_cast<std::size_t>(p));
    for (int k = p; k >= 1; --k) {
        const double rk = phi[static_cast<std::size_t>(k - 1)];
        r[static_cast<std::size_t>(k - 1)] = rk;
        std::vector<double> prev(static_cast<std::size_t>(k - 1));
        for (int j = 1; j < k; ++j)
            prev[static_cast<std::size_t>(j - 1)] =
                (phi[static_cast<std::size_t>(j - 1)] + rk * phi[static_cast<std::size_t>(k - j - 1)]) / (1 - rk * rk);
        phi = prev;
    }
    std::vector<double> t;
    for (double x : r) t.push_back(std::log((1 + x) / (1 - x)));
    return t;
}

// R's fits: arima(x - mean(x), order = c(p, 0, q), include.mean = FALSE,
// method = "ML", optim.control = list(reltol = 1e-12)): ar, ma, -2 logLik.
struct RFit { int p, q; std::vector<double> ar, ma; double m2ll; };
const RFit rfits[] = {
    {1, 0, {0.584319722548}, {}, 590.0534597979},
    {2, 0, {0.816960985687, -0.400522576675}, {}, 555.2494581983},
    {2, 1, {0.409457447082, -0.166026891963}, {0.519086438492}, 543.5643856197},
    {1, 2, {-0.330637847251}, {1.259744802730, 0.484579449512}, 542.8995104939},
    {0, 1, {}, {0.733638417640}, 556.5543939316},
    // The search from the white-noise model stops at another local optimum
    // of this series here (-2 log L 543.48): used for the likelihood only.
    {2, 2, {-0.578203928371, 0.128359891602}, {1.518874452485, 0.633847683529}, 541.8620352020},
};

}  // namespace

TEST(TimeseriesArma, ExactLikelihoodAtRsEstimates) {
    const std::vector<double> v = series200();
    ASSERT_EQ(v.size(), 200u);
    const TarrayD y = centred(v, 1, 200);
    for (const RFit& r : rfits) {
        // R's MA polynomial 1 + ma B is ours as beta = ma, and its partial
        // autocorrelations come from -ma as for an AR polynomial.
        std::vector<double> ar = r.ar, negma;
        for (double m : r.ma) negma.push_back(-m);
        const std::vector<double> ta = thetaof(ar), tb = thetaof(negma);
        TarrayD theta(static_cast<std::size_t>(r.p + r.q) + 1);
        for (int j = 0; j < r.p; ++j) theta[j + 1] = ta[static_cast<std::size_t>(j)];
        for (int j = 0; j < r.q; ++j) theta[r.p + j + 1] = tb[static_cast<std::size_t>(j)];
        TarrayD alpha(static_cast<std::size_t>(r.p) + 1), beta(static_cast<std::size_t>(r.q) + 1), e(201);
        ArmaWork w;
        double rv = 0;
        int ier = 0;
        const double m2ll = armalk(theta, r.p, r.q, 200, y, alpha, beta, e, w, rv, ier);
        ASSERT_LE(ier, 0);
        // The filter gives way to the plain recursions once its prediction
        // variance is within 1e-4 of the innovations': exact for AR models,
        // within that tolerance's effect for MA parts.
        EXPECT_NEAR(m2ll, r.m2ll, r.q == 0 ? 1e-6 : 1e-3) << r.p << " " << r.q;
        // Without the switch the filter is R's exact likelihood.
        TarrayD P(static_cast<std::size_t>(r.p) + 1), Q(static_cast<std::size_t>(r.q) + 1);
        for (int j = 1; j <= r.p; ++j) P[j] = r.ar[static_cast<std::size_t>(j - 1)];
        for (int j = 1; j <= r.q; ++j) Q[j] = -r.ma[static_cast<std::size_t>(j - 1)];
        double S = 0, F = 0;
        lkhood(P, r.p, Q, r.q, y, e, 200, S, F, w, 1e-15, ier);
        EXPECT_NEAR(200 * (std::log(2 * M_PI) + 1 + std::log(S / 200) + std::log(F)), r.m2ll, 1e-6);
        for (int j = 1; j <= r.p; ++j) EXPECT_NEAR(alpha[j], -r.ar[static_cast<std::size_t>(j - 1)], 1e-10);
        for (int j = 1; j <= r.q; ++j) EXPECT_NEAR(beta[j], r.ma[static_cast<std::size_t>(j - 1)], 1e-10);
    }
}

TEST(TimeseriesArma, FitsAgreeWithR) {
    const std::vector<double> v = series200();
    const TarrayD y = centred(v, 1, 200);
    for (const RFit& r : rfits) {
        if (r.p == 2 && r.q == 2) continue;
        const ArmaFit fit = dtarma(TarrayD(static_cast<std::size_t>(r.p + r.q) + 1, 0.0), 0.001, 1000000, y, 200, r.p, r.q);
        ASSERT_LE(fit.ier, 0) << r.p << " " << r.q;
        EXPECT_NEAR(fit.am2ll, r.m2ll, 0.01) << r.p << " " << r.q;
        for (int j = 1; j <= r.p; ++j) EXPECT_NEAR(fit.alpha[j], -r.ar[static_cast<std::size_t>(j - 1)], 0.01) << r.p << r.q;
        for (int j = 1; j <= r.q; ++j) EXPECT_NEAR(fit.beta[j], r.ma[static_cast<std::size_t>(j - 1)], 0.01) << r.p << r.q;
    }
}

// R 4.2.2 log-likelihoods: arima(y - mean(y), order = c(p, 0, q), include.mean =
// FALSE, method = "ML", optim.control = list(maxit = 5000, reltol = 1e-12))
// $loglik. At (7, 2) and (9, 9) on the step series R stops at its iteration
// limit (code 1); its values there are only bounds.
struct ROrder { int p, q; double loglik; };
const ROrder stepfits[] = {
    {1, 0, -494.034185}, {2, 0, -480.019197}, {0, 3, -456.630898}, {2, 1, -453.526770}, {1, 2, -442.610620},
    {3, 3, -427.862519}, {4, 4, -427.195295}, {6, 3, -426.655662}, {3, 6, -423.233535}, {5, 5, -423.928639},
    {7, 2, -426.476127}, {9, 0, -428.538478}, {0, 9, -441.405672}, {9, 9, -421.259545}, {8, 8, -418.687760},
};
const ROrder fits200[] = {
    {3, 3, -270.743676}, {5, 5, -267.013376}, {2, 7, -267.599052}, {8, 8, -264.656106}, {9, 9, -262.005358},
};

TEST(TimeseriesArma, SearchReachesTheMaximumLikelihoodAtEveryOrder) {
    // The simplex search alone stopped short at higher orders (ARMA(4, 4)
    // at -426.99 where the optimum is above -426.9, ARMA(9, 9) not
    // converging): no order may end below R's optimum by more than 0.01.
    struct Case { std::vector<double> v; const ROrder* fits; std::size_t count; };
    const Case cases[] = {{stepseries(), stepfits, std::size(stepfits)}, {series200(), fits200, std::size(fits200)}};
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.v.size());
        const TarrayD y = centred(c.v, 1, n);
        for (std::size_t i = 0; i < c.count; ++i) {
            const ROrder& r = c.fits[i];
            const ArmaFit fit = armafit(y, n, r.p, r.q);
            EXPECT_LE(fit.ier, 0) << n << ": " << r.p << "," << r.q;
            EXPECT_GE(-0.5 * fit.am2ll, r.loglik - 0.01) << n << ": " << r.p << "," << r.q;
            // The coefficients shown belong to the value shown.
            TarrayD alpha(fit.alpha), beta(fit.beta), e(static_cast<std::size_t>(n) + 1);
            ArmaWork w;
            double rv = 0;
            int ier = 0;
            EXPECT_DOUBLE_EQ(armalk(fit.theta, r.p, r.q, n, y, alpha, beta, e, w, rv, ier), fit.am2ll);
        }
    }
}

TEST(TimeseriesArma, RecursionsAndEdgeCases) {
    const TarrayD y = TarrayD::fromValues({1.5, -0.3, 0.8, 2.1, -1.2});
    ArmaWork w;
    int ier = 0;
    // AR(1): the filter leaves at observation 2.
    TarrayD a = TarrayD::fromValues({-0.6}), b(1), e(6);
    myarmalk(1, 0, 5, y, a, b, e, w, ier);
    EXPECT_EQ(ier, -2);
    EXPECT_NEAR(e[1], 1.5 * std::sqrt(1 - 0.36), 1e-14);
    EXPECT_NEAR(e[3], 0.8 - 0.6 * -0.3, 1e-14);
    EXPECT_DOUBLE_EQ(a[1], -0.6);  // display signs kept
    // theta = 0: white noise, e = y.
    TarrayD theta(3, 0.0), alpha(2), beta(2);
    double rv = 0;
    const double m2ll = armalk(theta, 1, 1, 5, y, alpha, beta, e, w, rv, ier);
    double ss = 0;
    for (int i = 1; i <= 5; ++i) ss += y[i] * y[i];
    EXPECT_NEAR(m2ll, 5 * (std::log(2 * M_PI) + 1 + std::log(ss / 5)), 1e-12);
    EXPECT_NEAR(e[4], 2.1, 1e-14);
    // A coefficient driven to 1 fails in wilson, and the signs come back.
    TarrayD unit = TarrayD::fromValues({-1.0}), none(1);
    myarmalk(1, 0, 5, y, unit, none, e, w, ier);
    EXPECT_EQ(ier, 5);
    EXPECT_DOUBLE_EQ(unit[1], -1.0);
}

// ---- The window ----------------------------------------------------------------------

class ArmaWindow : public test::SheetWindowTest {
protected:
    // Types a value into a box as the user does and waits for the fit it
    // starts.
    static void typein(TarmaForm* w, QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->textEdited(text);
        emit edit->editingFinished();
        waitIdle(w);
    }
};

TEST_F(ArmaWindow, WholeSeriesStretchAndIntervention) {
    std::vector<double> v = series200();
    fill(4, v);
    select(4, 4, 200);
    auto* w = openform<TarmaForm>(form.get());
    w->execute();
    // The fit runs in the background; the window shows the data meanwhile.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->processing);
    EXPECT_FALSE(w->pSpin->isEnabled());
    waitIdle(w);
    EXPECT_TRUE(w->pSpin->isEnabled());
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // AR(2) on the whole series: R's -2 log L 555.2494581983, its AIC less 2.
    EXPECT_EQ(w->lhoodLabel->text(), form->myfloat(-0.5 * 555.2494581983, 4, 2));
    EXPECT_EQ(w->akaLabel->text(), form->myfloat(555.2494581983 + 4, 4, 2));
    EXPECT_NEAR(w->analysis().alpha[1], -0.816960985687, 0.01);
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 0, 0), "AR");
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 3);
    // No intervention point inside the series.
    EXPECT_EQ(w->magLabel->text(), "-");
    EXPECT_EQ(w->TMSFNCGrid3->rowCount(), 1002);
    EXPECT_EQ(w->TMSFNCGrid3->cell(1, 500), form->myfloat(0, 6, 2));
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 201);
    EXPECT_EQ(w->TMSFNCGrid1->cell(2, 100), form->myfloat(0, 6, 2));

    // Points 1..150: R 4.2 arima(x[1:150] - mean(x[1:150]), c(2, 0, 0),
    // include.mean = FALSE, method = "ML"): ar 0.791246473580,
    // -0.389047912735, -2 log L 416.8225881119.
    typein(w, w->lastnNumber, "150");
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_NEAR(w->analysis().L2, 416.8225881119, 0.01);
    EXPECT_NEAR(w->analysis().alpha[2], 0.389047912735, 0.01);
    EXPECT_NE(w->magLabel->text(), "-");
    // 200 - 151 - 2 = 47 residual degrees of freedom.
    EXPECT_GT(w->analysis().se, 0);
}

TEST_F(ArmaWindow, StepAfterTheStretchIsFound) {
    // White noise plus a step of 5 from point 151 on: the stretch 1..150,
    // a step model, no decay.
    std::vector<double> v = series200();
    for (std::size_t i = 150; i < 200; ++i) v[i] += 5;
    const TarrayD x = TarrayD::fromRange(v.begin(), v.end());
    const ArmaAnalysis a = armaanalysis(x, 200, 1, 1, 1, 150, false);
    ASSERT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    EXPECT_NEAR(a.magnitude, 5, 0.5);
    EXPECT_LT(a.delta, 0.2);
    EXPECT_NEAR(a.indicator[200] / a.magnitude, 1 / (1 - a.delta), 0.5);
    // A pulse at the stretch's start when the stretch runs to the end.
    const ArmaAnalysis b = armaanalysis(x, 200, 1, 0, 151, 200, true);
    EXPECT_TRUE(b.error.isEmpty());
    EXPECT_EQ(b.indicator[150], 0.0);
}

TEST_F(ArmaWindow, Messages) {
    std::vector<double> v = series200();
    fill(4, v);
    fill(5, {1, 2, NAN, 4, 5, 6});
    form->currentSheet().setCell(3, 5, "Sample 3");
    auto* w = openform<TarmaForm>(form.get());
    select(5, 5, 6);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Missing value in row Sample 3"});
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    select(4, 4, 200);
    w->execute();
    waitIdle(w);
    ASSERT_EQ(w->TMSFNCGrid2->rowCount(), 3);
    w->pSpin->setValue(0);
    EXPECT_EQ(dialogs().texts(), QStringList{"p and q can not both be zero"});
    EXPECT_EQ(w->lhoodLabel->text(), "-");
    // No table of the earlier fit stays beside the failed one.
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 1);
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 1);
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 1, 0), "MA");
    EXPECT_EQ(w->TMSFNCGrid3->rowCount(), 1);
    dialogs().clear();
    w->pSpin->setValue(1);
    waitIdle(w);
    typein(w, w->firstnNumber, "197");
    EXPECT_EQ(dialogs().texts(), QStringList{"Invalid value"});
    EXPECT_EQ(w->firstnNumber->text(), "1");
    dialogs().clear();
    // A stretch inside the series touches neither end.
    typein(w, w->firstnNumber, "10");
    typein(w, w->lastnNumber, "150");
    EXPECT_EQ(dialogs().texts().last(), "Analyzed range must include one end point");
    EXPECT_EQ(w->akaLabel->text(), "-");
    dialogs().clear();
    // No more points than parameters.
    typein(w, w->lastnNumber, "12");
    w->pSpin->setValue(3);
    waitIdle(w);
    EXPECT_EQ(dialogs().texts().last(), "The analyzed range must hold more values than AR and MA coefficients together");
}

TEST_F(ArmaWindow, RefusesColumnsItCannotFit) {
    // A constant column gave "Log l.hood: INF" and every residual 0; two
    // values a bare "Invalid value" and an empty window; values near the
    // largest double overflow the sums of squares.
    struct Case { std::vector<double> values; const char* message; };
    const Case cases[] = {
        {{4, 4, 4, 4, 4, 4, 4, 4}, "The column has no variation"},
        {{1.5, 2.5}, "Too few values: at least 5 are needed"},
        {{1e308, -1e308, 1e308, 2, -1e308, 3}, "The values are too large to compute with."},
        // Values that differ but whose squares underflow passed for a
        // constant column.
        {{5e-324, 1e-323, 0, 5e-324, 1.5e-323, 0}, "The values are too small to compute with."},
    };
    auto* w = openform<TarmaForm>(form.get());
    for (const Case& c : cases) {
        dialogs().clear();
        fill(6, c.values);
        select(6, 6, static_cast<int>(c.values.size()));
        w->execute();
        waitIdle(w);
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible()) << c.message;
        for (int r = 3; r <= 20; ++r) form->currentSheet().setCell(6, r, "");
    }
    // A stretch of equal values inside a varying column.
    std::vector<double> v(40, 2.0);
    for (int i = 30; i < 40; ++i) v[static_cast<std::size_t>(i)] = i % 3;
    fill(6, v);
    select(6, 6, 40);
    dialogs().clear();
    w->execute();
    waitIdle(w);
    typein(w, w->lastnNumber, "25");
    EXPECT_EQ(dialogs().texts(), QStringList{"The analyzed range has no variation"});
    EXPECT_EQ(w->lhoodLabel->text(), "-");
}

TEST_F(ArmaWindow, StoppedFitKeepsThePreviousResults) {
    fill(4, stepseries());
    select(4, 4, 300);
    auto* w = openform<TarmaForm>(form.get());
    w->execute();
    waitIdle(w);
    w->qSpin->setValue(9);
    waitIdle(w);
    const QString before = w->lhoodLabel->text();
    ASSERT_NE(before, "-");
    // ARMA(9, 9) searches for a second or more.
    w->pSpin->setValue(9);
    EXPECT_TRUE(w->processing);
    EXPECT_TRUE(stopAndWait(w)) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->lhoodLabel->text(), before);
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 10);
    EXPECT_TRUE(w->pSpin->isEnabled());
    EXPECT_TRUE(w->close());
}
