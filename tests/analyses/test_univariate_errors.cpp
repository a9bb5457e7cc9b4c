#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>

#include "analyses/univariate/combineerrorsUnit.h"
#include "analyses/univariate/outlierUnit.h"
#include "analyses/univariate/propagateUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/random.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayDD rowsOf(std::vector<std::pair<double, double>> rows) {
    TarrayDD m(rows.size() + 1, 3);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        m[i + 1][1] = rows[i].first;
        m[i + 1][2] = rows[i].second;
    }
    return m;
}

OutlierSample sampleOf(std::vector<double> x) {
    OutlierSample s;
    s.x = x;
    for (std::size_t i = 0; i < x.size(); ++i) s.pos.push_back(static_cast<int>(i) + 1);
    return s;
}

// Nine significant digits, a period as the mark.
QString fine(double v, int) { return QString::number(v, 'g', 9); }

void fillColumn(TSheet& s, int col, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) s.setCell(col, 3 + static_cast<int>(i), cells[i]);
}

class ErrorWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        setLocaleDecimalSeparator('.');
        form = std::make_unique<TmainForm>();
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
    TSheet& sheet() { return form->currentSheet(); }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

// ---- Propagate errors ----

TEST(PropagateErrors, FunctionsAgainstR) {
    struct Case {
        PropagateFunction fn;
        std::vector<std::pair<double, double>> rows;
        double a, f, V;
    } cases[] = {
        // R: sum(c(10,20)); sum(c(1,2)^2)
        {PropagateFunction::Sum, {{10, 1}, {20, 2}}, 1, 30, 5},
        // R: 10/20; 0.25 * ((1/10)^2 + (2/20)^2)
        {PropagateFunction::Ratio, {{10, 1}, {20, 2}}, 1, 0.5, 0.005},
        // R: 4^0.5; (2 * 0.5 * 0.2 / 4)^2
        {PropagateFunction::Power, {{4, 0.2}}, 0.5, 2, 0.0025},
        // R: prod(c(2,3,4)); 24^2 * sum((c(0.1,0.2,0.3)/c(2,3,4))^2)
        {PropagateFunction::Product, {{2, 0.1}, {3, 0.2}, {4, 0.3}}, 1, 24, 7.24},
        // R: 2^3; 64 * ((3*0.1/2)^2 + (log(2)*0.2)^2)
        {PropagateFunction::Power2, {{2, 0.1}, {3, 0.2}}, 1, 8, 2.6699597156306},
        // R: sum(c(1,2,3)); 1+4+9
        {PropagateFunction::Sum, {{1, 1}, {2, 2}, {3, 3}}, 1, 6, 14},
    };
    for (const Case& c : cases) {
        const PropagateResult r = propagateerrors(rowsOf(c.rows), c.fn, c.a);
        EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
        EXPECT_NEAR(r.f, c.f, 1e-12);
        EXPECT_NEAR(r.V, c.V, 1e-12);
    }
}

TEST(PropagateErrors, RowCountsAndMissingCellsAreRefused) {
    const TarrayDD one = rowsOf({{4, 0.2}}), three = rowsOf({{1, 1}, {2, 1}, {3, 1}});
    EXPECT_EQ(propagateerrors(one, PropagateFunction::Sum, 1).message, "At least two rows required for sum");
    EXPECT_EQ(propagateerrors(one, PropagateFunction::Product, 1).message, "At least two rows required for product");
    EXPECT_EQ(propagateerrors(three, PropagateFunction::Ratio, 1).message, "Exactly two rows required for ratio");
    EXPECT_EQ(propagateerrors(three, PropagateFunction::Power, 1).message,
              "Exactly one row required for power with constant");
    EXPECT_EQ(propagateerrors(three, PropagateFunction::Power2, 1).message, "Exactly two rows required for power");
    EXPECT_TRUE(propagateerrors(three, PropagateFunction::Product, 1).message.isEmpty());
    EXPECT_EQ(propagateerrors(rowsOf({{1, 1}, {2, MISSING}}), PropagateFunction::Sum, 1).message,
              "Missing values not allowed");
    // A negative base with a fractional exponent is not a number, written as such.
    const PropagateResult nan = propagateerrors(rowsOf({{-4, 0.2}}), PropagateFunction::Power, 0.5);
    EXPECT_TRUE(std::isnan(nan.f));
    EXPECT_TRUE(propagatereport(nan, fine).startsWith("<b>Value:</b><ind x=\"150\">NAN<br>"));
}

TEST_F(ErrorWindows, PropagateRecomputesOnFunctionAndExponent) {
    fillColumn(sheet(), 4, {"4"});
    fillColumn(sheet(), 5, {"0.2"});
    sheet().selectRange(4, 3, 4, 3);
    auto* w = openform<TpropagateForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Two columns required (values and standard devs)"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();

    // One row with the default sum: the message, and the window with an empty report.
    sheet().selectRange(4, 3, 5, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least two rows required for sum"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().isEmpty());
    dialogs().clear();
    w->aNumber->setValue(0.5);
    EXPECT_EQ(dialogs().texts(), QStringList({"At least two rows required for sum"}));
    dialogs().clear();
    w->powerRadio->setChecked(true);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->TMSFNCHTMLText1->report(),
              "<b>Value:</b><ind x=\"150\">2<br><b>Variance:</b><ind x=\"150\">0.0025<br>"
              "<b>Stdev:</b><ind x=\"150\">0.05<br><br>Covariance disregarded<br>");
    // A failing function keeps the previous report.
    w->ratioRadio->setChecked(true);
    EXPECT_EQ(dialogs().texts(), QStringList({"Exactly two rows required for ratio"}));
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("0.0025"));
    w->close();
}

// ---- Combine errors ----

TEST(CombineErrors, WeightedMeanCurveAndArea) {
    // Two measurements 10 +- 1 and 12 +- 1: mean 11, standard error sqrt(0.5).
    WeightedMean two = weightedmean(TarrayD::fromValues({10, 12}), TarrayD::fromValues({1, 1}));
    EXPECT_DOUBLE_EQ(two.mean, 11);
    EXPECT_DOUBLE_EQ(two.se, std::sqrt(0.5));
    const TarrayD x = TarrayD::fromValues({10.2, 9.8, 10.5, 11.0}), s = TarrayD::fromValues({0.3, 0.2, 0.5, 0.4});
    // R: weighted.mean(x, 1/s^2); sqrt(1/sum(1/s^2))
    const WeightedMean wm = weightedmean(x, s);
    EXPECT_NEAR(wm.mean, 10.118034751348112, 1e-12);
    EXPECT_NEAR(wm.se, 0.146866613894419, 1e-12);

    EXPECT_NEAR(histogramarea(x, 4, 9.8, 11.0), 4 * 0.3, 1e-12);  // the end value counts
    EXPECT_NEAR(histogramarea(x, 4, 10.0, 11.0), 3 * 0.25, 1e-12);  // 9.8 lies outside
    EXPECT_EQ(histogramarea(x, 4, 11.0, 11.0), 0);
    EXPECT_EQ(histogramarea(x, 4, 11.0, 10.0), 0);

    // R: S <- 1.2; L <- 1.1*9.8-0.1*11; U <- 1.1*11-0.1*9.8;
    // xs <- L+(0:100)*(U-L)/100; S/4*sum(dnorm(xs[j], x, s)) at j = 1, 51, 101
    TarrayD cx, cy;
    measurementcurve(x, s, 9.8, 11.0, 1.2, cx, cy);
    ASSERT_EQ(cx.count(), 101u);
    EXPECT_NEAR(cx[1], 9.68, 1e-12);
    EXPECT_NEAR(cy[1], 0.652323949329843, 1e-12);
    EXPECT_NEAR(cx[51], 10.4, 1e-12);
    EXPECT_NEAR(cy[51], 0.657859591274950, 1e-12);
    EXPECT_NEAR(cx[101], 11.12, 1e-12);
    EXPECT_NEAR(cy[101], 0.400623666609397, 1e-12);
}

TEST_F(ErrorWindows, CombineErrorsChecksAndRedraws) {
    sheet().setCell(4, 2, "Age");
    fillColumn(sheet(), 4, {"10.2", "9.8", "10.5", "11.0", "12"});
    fillColumn(sheet(), 5, {"0.3", "0.2", "0.5", "0.4", "?"});
    auto* w = openform<TcombineerrorsForm>(form.get());
    sheet().selectRange(4, 3, 4, 7);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Two columns required"}));
    dialogs().clear();
    sheet().selectRange(4, 3, 5, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"More than one value must be given"}));
    dialogs().clear();
    sheet().setCell(5, 4, "0");
    sheet().selectRange(4, 3, 5, 7);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Standard deviations must be positive"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();

    // The row with a missing deviation is left out of the mean and the graph.
    sheet().setCell(5, 4, "0.2");
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->meanLabel->text(), "10.118");
    EXPECT_EQ(w->stdLabel->text(), "0.14687");
    EXPECT_EQ(w->startbin, 9.8);
    EXPECT_EQ(w->endbin, 11.0);
    EXPECT_EQ(w->binsSpin->value(), w->numbins);
    EXPECT_EQ(w->startEdit->text(), "9.8");
    grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Age");
    EXPECT_EQ(g->ylabeltext, "Frequency");
    EXPECT_EQ(g->yscalestart, 0);
    int bars = 0, curves = 0;
    for (const grobject& o : g->grobjects) {
        bars += o.otyp == otype::Rec;
        if (o.otyp == otype::Polyline) {
            ++curves;
            EXPECT_EQ(o.Color, 0xFFFF0000u);
            EXPECT_EQ(o.pointcount(), 101u);
        }
    }
    EXPECT_GT(bars, 0);
    EXPECT_EQ(curves, 1);
    // Four values counted over bins of width 1.2 / numbins.
    EXPECT_NEAR(g->doublescalefact, w->numbins / (4 * 1.2), 1e-12);

    // Typed range ends redraw; text that does not read is ignored.
    w->startEdit->setText("10");
    emit w->startEdit->textEdited("10");
    EXPECT_EQ(w->startbin, 10);
    emit w->endEdit->textEdited("1x");
    EXPECT_EQ(w->endbin, 11.0);
    EXPECT_NEAR(w->PaintBox1->grc()->doublescalefact, w->numbins / 3.0, 1e-12);  // 9.8 left out

    // Flipped: the bars run horizontally and the frequency axis starts at 0.
    w->flipCheck->setChecked(true);
    g = w->PaintBox1->grc();
    EXPECT_EQ(g->xlabeltext, "Frequency");
    EXPECT_EQ(g->ylabeltext, "Age");
    EXPECT_EQ(g->xscalestart, 0);
    w->binsSpin->setValue(7);
    EXPECT_EQ(w->numbins, 7);
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}

// ---- Outlier tests ----

TEST(OutlierTests, GrubbsAgainstR) {
    // R: gc <- function(p,N){t<-qt(p/(2*N),N-2); (N-1)/sqrt(N)*sqrt(t^2/(N-2+t^2))};
    // gc(0.05, N) for N = 3, 5, 8
    EXPECT_NEAR(grubbscritical(0.05, 3), 1.15430485134404, 1e-9);
    EXPECT_NEAR(grubbscritical(0.05, 5), 1.71503731234336, 1e-9);
    EXPECT_NEAR(grubbscritical(0.05, 8), 2.12664508719546, 1e-9);
    EXPECT_NEAR(grubbscritical(0.05, 12), 2.41155951843165, 1e-9);
    EXPECT_NEAR(grubbscritical(0.05, 20), 2.70824564580575, 1e-9);

    // The p at which the critical value equals G, in closed form:
    // R: G <- max(abs(x-mean(x)))/sd(x); t <- sqrt(G^2*N*(N-2)/((N-1)^2-N*G^2));
    //    min(1, 2*N*pt(t, N-2, lower.tail=FALSE))
    // Regression: p was found by bisection to 1e-6 absolute, between 0.0001
    // and 0.999999 only (0 beyond).
    struct Case {
        std::vector<double> x;
        double G, p;
        int suspect;
    } cases[] = {
        {{1, 2, 3, 4, 10}, 1.697056274847714041, 0.069234164944295296, 4},
        {{2.1, 2.3, 2.2, 2.5, 2.4, 3.9, 2.2, 2.3}, 2.417976782686658499, 0.00023884673126897872, 5},
        {{1, 2, 3, 4, 5}, 1.26491106406735176, 0.90845056908104616, 0},
        {{0.5, 3.1, 3.3, 3.0, 3.2, 3.4, 2.9, 3.1, 3.25}, 2.6277407239650037, 1.0978585771503881e-05, 0},
        {{9.8, 10.1, 10.3, 9.9, 10.0, 10.2, 12.6, 10.05, 9.95, 10.15}, 2.7997869375537121, 2.9953308439510631e-06, 6},
        // The bound exceeds 1 (R: 1.2150291881711319): p = 1.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1.4863010829205867, 1, 0},
        // G at its largest, (N - 1)/sqrt(N): t is infinite, p = 0.
        {{0, 0, 0, 0, 1}, 1.7888543819998319, 0, 4},
    };
    for (const Case& c : cases) {
        const GrubbsResult r = grubbstest(sampleOf(c.x));
        EXPECT_NEAR(r.G, c.G, 1e-12);
        EXPECT_NEAR(r.p, c.p, 1e-9 * c.p + 1e-14);
        EXPECT_EQ(r.suspect, c.suspect);
    }
}

TEST(OutlierTests, DixonRatiosAndSimulatedP) {
    struct Case {
        std::vector<double> x;
        const char* label;
        double R;
        bool low;
    } cases[] = {
        {{1, 2, 3, 4, 10}, "(r10)", 6.0 / 9, false},
        {{0.5, 3.1, 3.3, 3.0, 3.2, 3.4, 2.9, 3.1, 3.25}, "(r11)", 2.4 / 2.8, true},
        {{1, 5, 6, 6.5, 7, 7, 7.5, 8, 8.5, 9, 9.5, 10}, "(r21)", 5.0 / 8.5, true},
        {{10.2, 10.5, 9.9, 10.1, 10.4, 10.0, 9.8, 10.3, 10.1, 10.6, 9.7, 10.2, 10.0, 10.4, 12.0}, "(r22)", 1.5 / 2.1,
         false},
        // Equal gaps make the high end suspect.
        {{1, 2, 3, 4, 5}, "(r10)", 0.25, false},
    };
    for (const Case& c : cases) {
        const int N = static_cast<int>(c.x.size());
        TarrayD s = TarrayD::fromRange(c.x.begin(), c.x.end());
        std::sort(s.storage().begin() + 1, s.storage().end());
        bool low;
        EXPECT_NEAR(dixonratio(s, N, low), c.R, 1e-12) << c.label;
        EXPECT_EQ(low, c.low) << c.label;
        EXPECT_STREQ(dixonlabel(N), c.label);
    }
    EXPECT_STREQ(dixonlabel(30), "(r22)");
    EXPECT_STREQ(dixonlabel(3), "(r10)");

    // Monte Carlo p against a simulation in R with many more samples:
    // dixon() as above; set.seed(1); q <- apply(matrix(rnorm(N*B),B,N),1,dixon); mean(q >= R)
    // with B = 2e6 (N = 5): 0.079387, B = 1e6 (N = 15): 0.001561, (N = 9): 7.4e-05
    setrandseed(-11);
    const DixonResult d5 = dixontest(sampleOf({1, 2, 3, 4, 10}));
    EXPECT_NEAR(d5.p, 0.079387, 0.003);  // five standard errors of 199999 samples
    EXPECT_EQ(d5.suspect, 4);
    const DixonResult d15 =
        dixontest(sampleOf({10.2, 10.5, 9.9, 10.1, 10.4, 10.0, 9.8, 10.3, 10.1, 10.6, 9.7, 10.2, 10.0, 10.4, 12.0}));
    EXPECT_NEAR(d15.p, 0.001561, 0.0005);
    const DixonResult d9 = dixontest(sampleOf({0.5, 3.1, 3.3, 3.0, 3.2, 3.4, 2.9, 3.1, 3.25}));
    EXPECT_NEAR(d9.p, 7.4e-05, 5e-5);
    EXPECT_EQ(d9.suspect, 0);
}

TEST(OutlierTests, DixonSuspectLevelWithItsNeighboursIsNoOutlier) {
    // x1 = x2 < x3 = ... = x14: equal (zero) gaps put the suspect at the
    // high end, where both the gap and the r22 range are 0. The ratio is 0,
    // never an outlier (0/0 would otherwise count as reached by no sample).
    std::vector<double> x = {1, 1};
    for (int i = 0; i < 12; ++i) x.push_back(5);
    TarrayD s = TarrayD::fromRange(x.begin(), x.end());
    bool low;
    EXPECT_EQ(dixonratio(s, 14, low), 0);
    const DixonResult d = dixontest(sampleOf(x), 999, 0);
    EXPECT_EQ(d.p, 1);
}

TEST(OutlierTests, GeneralizedEsdAgainstR) {
    // R: w <- y; for i in 1:k { n <- length(w); m <- mean(w); j <- which.max(abs(w-m));
    //   R <- abs(w[j]-m)/sd(w); t <- qt(0.05/(2*n), n-2);
    //   lam <- (n-1)/sqrt(n)*sqrt(t^2/(n-2+t^2)); w <- w[-j] }
    const OutlierSample y = sampleOf({5.1, 4.9, 5.3, 5.0, 4.8, 5.2, 5.1, 4.7, 5.0, 6.4, 4.9, 5.2, 7.9, 2.0, 5.05, 4.95,
                                      5.15, 4.85, 5.25, 4.75});
    const std::vector<GesdStep> st = gesdsteps(y);
    ASSERT_EQ(st.size(), 4u);
    const double value[] = {2.0, 7.9, 6.4, 4.7};
    const double R[] = {3.01433230859808, 3.60574394328520, 3.53938066257134, 1.74171745611595};
    const double Rcrit[] = {2.70824564580575, 2.68093109677539, 2.65159912012979, 2.61996363983444};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(y.x[st[i].index], value[i]);
        EXPECT_NEAR(st[i].R, R[i], 1e-12);
        EXPECT_NEAR(st[i].Rcrit, Rcrit[i], 1e-3);
        EXPECT_EQ(st[i].significant, i < 3);
        EXPECT_EQ(st[i].outlier, i < 3);
    }
    // Masking: two high values together; only the second step exceeds its
    // critical value, and both are outliers.
    // R: as above on c(5.1,4.9,5.3,5.0,4.8,5.2,5.1,4.7,5.0,4.9,8.0,8.1), k = 2:
    // R 2.16182729831954 2.96131148016364, Rcrit 2.41155951843165 2.35473005156554
    const std::vector<GesdStep> m = gesdsteps(sampleOf({5.1, 4.9, 5.3, 5.0, 4.8, 5.2, 5.1, 4.7, 5.0, 4.9, 8.0, 8.1}));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_NEAR(m[0].R, 2.16182729831954, 1e-12);
    EXPECT_NEAR(m[1].R, 2.96131148016364, 1e-12);
    EXPECT_FALSE(m[0].significant);
    EXPECT_TRUE(m[1].significant);
    EXPECT_TRUE(m[0].outlier);
    EXPECT_TRUE(m[1].outlier);
    // Three values: one step with one degree of freedom.
    EXPECT_EQ(gesdsteps(sampleOf({1, 2, 4})).size(), 1u);
}

// The steps take the value farthest from the mean of those left, the first
// in the sample's order among equally far ones (R's which.max), whatever
// ties stand at either end; checked against that definition step by step.
TEST(OutlierTests, GeneralizedEsdTakesTheFirstFarthestValueWithTiesAtBothEnds) {
    const std::vector<std::vector<double>> samples = {
        {3, 9, 1, 9, 5, 1, 5, 5, 9, 1, 5, 4, 6, 5, 5},  // equal runs at both ends, symmetric about 5
        {2, 2, 2, 2, 8, 2, 2, 2, 2, 2, 2, 8},          // one value repeated but for two
        {7, 7, 7, 7, 7, 7, 7, 7, 7, 1},                // all equal after one step
        {1.5, -3, 4.25, 10, -3, 0.5, 2, 10, 1, -7.5, 3, 3, 0, 12, -7.5, 6, 2.5, 1, 1, 0},
        // A far outlier, then values whose spread is a billionth of it: taken
        // out of running sums it would leave rounding larger than that spread.
        {1e9, 5.1, 4.9, 5.0, 5.2, 4.8, 5.05, 4.95, 5.15, 4.85, 1e9, 5.3, 4.7, 5.0, 5.1},
        {-2e8, 3, 3, 3, 3, 3, 3, 3, 3, 3},  // all equal after one step
    };
    for (const std::vector<double>& x : samples) {
        const std::vector<GesdStep> st = gesdsteps(sampleOf(x));
        std::vector<double> w = x;
        std::vector<int> at(x.size());
        for (std::size_t i = 0; i < at.size(); ++i) at[i] = static_cast<int>(i);
        ASSERT_EQ(st.size(), std::max<std::size_t>(1, x.size() / 5));
        for (const GesdStep& step : st) {
            double m = 0;
            for (double v : w) m += v;
            m /= static_cast<double>(w.size());
            double ss = 0;
            for (double v : w) ss += (v - m) * (v - m);
            std::size_t j = 0;
            for (std::size_t i = 1; i < w.size(); ++i)
                if (std::fabs(w[i] - m) > std::fabs(w[j] - m)) j = i;
            EXPECT_EQ(step.index, at[j]);
            const double R = std::fabs(w[j] - m) / std::sqrt(ss / (static_cast<double>(w.size()) - 1));
            if (ss == 0) {
                // Equal values have no outlier.
                EXPECT_EQ(step.R, 0);
                EXPECT_FALSE(step.significant);
            } else {
                EXPECT_NEAR(step.R, R, 1e-9 * std::max(1.0, R));
            }
            w.erase(w.begin() + static_cast<std::ptrdiff_t>(j));
            at.erase(at.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
}

TEST(OutlierTests, ReportLinesAndTheDixonSizeLimit) {
    auto row = [](int i) { return QString("r%1").arg(i + 1); };
    const QString r = outlierreport(sampleOf({0.5, 3.1, 3.3, 3.0, 3.2, 3.4, 2.9, 3.1, 3.25}), row, fine);
    EXPECT_TRUE(r.startsWith("<b>Grubbs test</b><br><br><b><i>G</i>:</b><ind x=\"100\">2.62774072<br>"
                             // R: 2*N*pt(t, N-2, lower.tail=FALSE) as in GrubbsAgainstR
                             "<b><i>p(no outlier)</i>:</b><ind x=\"100\">1.09785858e-05<br><br>"
                             "The value 0.5 in row r1 is an outlier at p&lt;0.05<br><hr>"
                             "<br><b>Dixon <i>Q</i> test</b><br><br><b><i>Q (r11)</i>:</b><ind x=\"100\">0.857142857<br>"))
        << r.toStdString();
    EXPECT_TRUE(r.endsWith("The value 0.5 in row r1 is an outlier at p&lt;0.05<br><hr>"));

    std::vector<double> many;
    for (int i = 0; i < 31; ++i) many.push_back(std::sin(i * 1.3));
    const QString big = outlierreport(sampleOf(many), row, fine);
    EXPECT_TRUE(big.endsWith("<br><b>Dixon <i>Q</i> test</b><br><br>Sample size too large for Dixon test (n>30)<br>"));
    EXPECT_TRUE(big.contains("No significant outliers<br><hr>"));
    many.pop_back();
    EXPECT_TRUE(outlierreport(sampleOf(many), row, fine).contains("Q (r22)"));
}

TEST_F(ErrorWindows, OutlierWindowChecksNamesRowsAndFillsTheGrid) {
    const std::vector<std::string> values = {"3.1", "3.3", "?", "3.0", "0.5", "3.2", "3.4", "2.9", "3.1", "3.25"};
    fillColumn(sheet(), 4, values);
    fillColumn(sheet(), 5, {"1", "1"});
    for (int i = 0; i < 10; ++i) sheet().setCell(3, 3 + i, "s" + std::to_string(i + 1));
    auto* w = openform<ToutlierForm>(form.get());
    sheet().selectRange(4, 3, 5, 12);
    w->execute();
    sheet().selectRange(4, 3, 4, 4);
    w->execute();
    fillColumn(sheet(), 5, {"1", "1", "1"});
    sheet().selectRange(5, 3, 5, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"One column must be selected", "At least 3 values must be given",
                                              "All values are equal"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();

    sheet().selectRange(4, 3, 4, 12);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(w->isVisible());
    // The missing cell is skipped and 0.5 keeps its own row's name.
    EXPECT_TRUE(w->outlier_HTMLText->report().contains("The value 0.5 in row s5 is an outlier")) <<
        w->outlier_HTMLText->report().toStdString();
    const TvirtualGrid* g = w->TMSFNCGrid1;
    ASSERT_EQ(g->rowCount(), 2);  // nine values: one step
    EXPECT_EQ(gridcell(g, 0, 0), "Row");
    EXPECT_EQ(gridcell(g, 4, 0), "Outlier");
    EXPECT_EQ(gridcell(g, 0, 1), "s5");
    EXPECT_EQ(gridcell(g, 1, 1), "0.5");
    EXPECT_EQ(gridcell(g, 2, 1), "2.628");
    EXPECT_EQ(gridcell(g, 4, 1), "Yes");
    EXPECT_EQ(gridfill(g, 3, 1), significantFill);
    w->close();
}

TEST_F(ErrorWindows, CombineErrorsWithoutSpreadShowsTheMeanWithoutCurve) {
    sheet().setCell(4, 2, "x");
    fillColumn(sheet(), 4, {"5", "5", "7"});
    fillColumn(sheet(), 5, {"1", "2", "?"});
    sheet().selectRange(4, 3, 5, 5);
    auto* w = openform<TcombineerrorsForm>(form.get());
    w->execute();
    // The histogram says so; there are no bars and hence no curve.
    EXPECT_EQ(dialogs().texts(), QStringList({"No spread in data"}));
    EXPECT_TRUE(w->isVisible());
    for (const grobject& o : w->PaintBox1->grc()->grobjects) EXPECT_NE(o.otyp, otype::Polyline);
    EXPECT_EQ(w->meanLabel->text(), "5");
    EXPECT_EQ(w->stdLabel->text(), "0.89443");  // R: sqrt(1/(1 + 1/4))
    w->close();
}
