#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "analyses/fitting/changepointUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "numlib/random.h"
#include "numlib/rtlrandom.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// A plain transcription of the chain, written from the description of the
// run step by step, with no code shared with the window: the start, the
// four steps with their acceptance rules, and the recording. It draws from
// the same two generators in the same order.
struct Plain {
    int n, p;
    std::vector<std::vector<double>> d;  // [series][row], rows 0-based
    long hist[1000] = {};
    long updated = 0;
    double av = 0;
    std::vector<double> history;

    void stats(int c, int from, int to, double& mu, double& sd) const {
        double s = 0;
        int k = 0;
        for (int r = from; r <= to; ++r) s += d[c][r], ++k;
        mu = s / k;
        double a = 0, b = 0;
        for (int r = from; r <= to; ++r) a += d[c][r] - mu, b += (d[c][r] - mu) * (d[c][r] - mu);
        sd = std::sqrt((b - a * a / k) / (k - 1));
    }
    std::vector<std::vector<double>> model(const std::vector<int>& b, int K) const {
        std::vector<std::vector<double>> m(p, std::vector<double>(n));
        for (int c = 0; c < p; ++c)
            for (int k = 0; k <= K; ++k) {
                double mu, sd;
                stats(c, b[k], b[k + 1] - 1, mu, sd);
                const double level = mu + normaldeviate() * sd / std::sqrt(double(b[k + 1] - b[k]));
                for (int r = b[k]; r < b[k + 1]; ++r) m[c][r] = level;
            }
        return m;
    }
    double ll(const std::vector<std::vector<double>>& m, const std::vector<double>& s) const {
        double t = 0;
        for (int c = 0; c < p; ++c)
            for (int r = 0; r < n; ++r) t += std::pow((d[c][r] - m[c][r]) / s[c], 2);
        return -0.5 * t;
    }
    double lq(const std::vector<int>& b, int k) const {
        double t = 0;
        for (int c = 0; c < p; ++c) {
            double mu, sd;
            stats(c, b[k], b[k + 1] - 1, mu, sd);
            sd += 1e-15;
            const double x = d[c][b[k]];
            const double hi = *std::max_element(d[c].begin(), d[c].end());
            const double lo = *std::min_element(d[c].begin(), d[c].end());
            t += -std::log(sd * std::sqrt(6.283185307)) - 0.5 * std::pow((x - mu) / sd, 2) + std::log(hi - lo + 1e-15);
        }
        return t;
    }
    static int uniq(std::vector<int>& a, int np) {
        std::sort(a.begin(), a.begin() + np);
        int k = 0;
        for (int i = 0; i < np; ++i)
            if (i == 0 || a[i] != a[i - 1]) a[k++] = a[i];
        return k;
    }
    void run(int kmax, int nsims) {
        std::vector<double> s(p, 1.0);
        std::vector<std::vector<double>> m(p, std::vector<double>(n, 0.0));
        std::vector<int> b(kmax + 4, 0);
        b[3] = n;
        b[1] = int(rtlRandom() * (n - 1));
        b[2] = int(rtlRandom() * (n - 1));
        int K = uniq(b, 4) - 2;
        double aS = (n - 1) / 2.0, L = ll(m, s);
        for (int i = 0; i < nsims; ++i) {
            const double u1 = rtlRandom(), u2 = rtlRandom();
            if (u1 < 0.3 && K > 0) {
                std::vector<int> bp = b;
                const int j = int(rtlRandom() * K) + 1;
                const int cu = int(rtlRandom() * (bp[j + 1] - bp[j - 1] - 1)) + bp[j - 1] + 1;
                const int cn = int(normaldeviate() * aS + b[j]);
                bp[j] = (std::abs(cn - b[j]) < std::abs(cu - b[j]) && bp[j - 1] < cn && cn < bp[j + 1]) ? cn : cu;
                m = model(bp, K);
                const double Lp = ll(m, s);
                if (u2 < std::exp(Lp - L)) aS = std::fabs((bp[j] - b[j]) * 2.9), b = bp, L = Lp;
            } else if (u1 < 0.5) {
                std::vector<double> sp = s;
                const int c = int(rtlRandom() * p);
                sp[c] = rtlRandom();
                const double Lp = ll(m, sp);
                if (u2 < std::exp(n * std::log(sp[c] / s[c]) + Lp - L)) s = sp, L = Lp;
            } else if (u1 < 0.75) {
                if (K < kmax) {
                    std::vector<int> bp = b;
                    const int k = int(rtlRandom() * (K + 1));
                    bp[K + 2] = int(rtlRandom() * (bp[k + 1] - bp[k] - 1)) + bp[k] + 1;
                    const int Kp = uniq(bp, K + 3) - 2;
                    m = model(bp, Kp);
                    const double q = lq(bp, k), Lp = ll(m, s);
                    if (u2 < std::exp(Lp - q - L)) K = Kp, b = bp, L = Lp;
                }
            } else if (K > 0) {
                std::vector<int> bp = b;
                const int j = int(rtlRandom() * K) + 1;
                bp[j] = bp[j + 1];
                const int Kp = uniq(bp, K + 2) - 2;
                m = model(bp, Kp);
                const double Lp = ll(m, s), q = lq(b, j);
                if (u2 < std::exp(q + Lp - L)) K = Kp, b = bp, L = Lp;
            }
            if (i >= 20000) {
                for (int j = 1; j <= K; ++j) ++hist[b[j]];
                ++updated;
                av += K;
            }
            if (i % 10 == 0) history.push_back(L);
        }
        av /= updated;
    }
};

// Two series of n rows: levels that step at row `at` by `step` standard
// deviations, plus noise from the run-time generator.
TarrayDD stepseries(int n, int at, double step, std::uint32_t seed) {
    rtlRandSeed(seed);
    Tgasdev g;
    TarrayDD a(static_cast<std::size_t>(n) + 1, 3);
    for (int r = 1; r <= n; ++r) {
        a[r][1] = (r > at ? step : 0.0) + g.next();
        a[r][2] = 10 + (r > at ? -step : 0.0) + g.next();
    }
    return a;
}

}  // namespace

TEST(FittingChangepoint, RunEqualsAPlainTranscription) {
    const int n = 60;
    const TarrayDD a = stepseries(n, 25, 3.0, 17);
    Plain plain{n, 2, {}, {}, 0, 0, {}};
    plain.d.assign(2, std::vector<double>(n));
    for (int c = 1; c <= 2; ++c) {
        double mean = 0, ss = 0;
        for (int r = 1; r <= n; ++r) mean += a[r][c] / n;
        for (int r = 1; r <= n; ++r) ss += (a[r][c] - mean) * (a[r][c] - mean);
        const double sd = std::sqrt(ss / (n - 1));
        for (int r = 1; r <= n; ++r) plain.d[c - 1][r - 1] = (a[r][c] - mean) / sd;
    }
    ChangepointOptions opt;
    opt.kmax = 4;
    opt.nsims = 50000;
    rtlRandSeed(99);
    setrandseed(-5);
    setgausscache(0);
    const ChangepointResult r = computechangepoint(a, n, 2, opt, {});
    rtlRandSeed(99);
    setrandseed(-5);
    setgausscache(0);
    plain.run(4, 50000);
    ASSERT_EQ(r.nupdated, plain.updated);
    EXPECT_NEAR(r.avchp, plain.av, 1e-12);
    for (int b = 1; b < n; ++b) EXPECT_EQ(r.histogram[static_cast<std::size_t>(b)], plain.hist[b]) << b;
    ASSERT_EQ(r.history.size(), plain.history.size());
    for (std::size_t h = 0; h < r.history.size(); h += 97) EXPECT_NEAR(r.history[h], plain.history[h], 1e-9) << h;
}

TEST(FittingChangepoint, AFiveDeviationStepIsFound) {
    // 200 rows stepping by 5 standard deviations after row 100: the chain
    // holds a change point between rows 100 and 101 in over 90 % of the
    // recorded samples.
    const TarrayDD a = stepseries(200, 100, 5.0, 23);
    rtlRandSeed(4);
    ChangepointOptions opt;
    opt.nsims = 60000;
    const ChangepointResult r = computechangepoint(a, 200, 2, opt, {});
    ASSERT_EQ(r.nupdated, 40000);
    EXPECT_GT(static_cast<double>(r.histogram[100]) / r.nupdated, 0.9);
    // The average model of series 1 sits at the two levels.
    EXPECT_NEAR(r.meanmodel[1][50] * r.colstd[1] + r.colmeans[1], 0.0, 0.4);
    EXPECT_NEAR(r.meanmodel[1][150] * r.colstd[1] + r.colmeans[1], 5.0, 0.4);
    EXPECT_EQ(r.history.size(), 6000u);
}

TEST(FittingChangepoint, TheScaleOfTheSeriesDoesNotMoveTheChangePoints) {
    // Whole-number states that step up after row 30. Multiplied by a power
    // of two they are the same series: 2^-1074 (5e-324) makes them a few
    // denormals apart, whose squares underflow to zero, and the run must
    // still see the step, sample for sample as on the whole numbers.
    const int n = 60;
    const int states[] = {1, 2, 0, 1, 2, 1, 0, 2, 1, 1};
    auto series = [&](double scale) {
        TarrayDD a(static_cast<std::size_t>(n) + 1, 2);
        for (int r = 1; r <= n; ++r) a[r][1] = (states[r % 10] + (r > 30 ? 4 : 0)) * scale;
        return a;
    };
    auto run = [&](double scale) {
        rtlRandSeed(8);
        setrandseed(-3);
        setgausscache(0);
        ChangepointOptions opt;
        opt.kmax = 3;
        opt.nsims = 50000;
        return computechangepoint(series(scale), n, 1, opt, {});
    };
    const ChangepointResult whole = run(1.0);
    const auto top = std::max_element(whole.histogram.begin() + 1, whole.histogram.end());
    // The step after row 30, in most of the recorded samples.
    ASSERT_EQ(top - whole.histogram.begin(), 30);
    EXPECT_GT(static_cast<double>(*top) / whole.nupdated, 0.5);
    for (const double scale : {0x1p-1074, 0x1p-1060, 0x1p-30, 0x1p40}) {
        SCOPED_TRACE(scale);
        const ChangepointResult r = run(scale);
        EXPECT_EQ(r.histogram, whole.histogram);
        EXPECT_EQ(r.avchp, whole.avchp);
        EXPECT_EQ(r.colstd[1], std::ldexp(whole.colstd[1], std::ilogb(scale)));
        EXPECT_EQ(r.colmeans[1], std::ldexp(whole.colmeans[1], std::ilogb(scale)));
    }
}

TEST(FittingChangepoint, HelpersAndOneRowSegments) {
    std::vector<int> b = {5, 0, 9, 5, 2};
    EXPECT_EQ(unique_uints(b, 5), 4);
    EXPECT_EQ((std::vector<int>(b.begin(), b.begin() + 4)), (std::vector<int>{0, 2, 5, 9}));
    // Gaps filled per column: ends by the nearest value, inside linearly.
    const double M = MISSING;
    TarrayDD a(5, 3);
    const double col1[] = {M, 2, M, 6}, col2[] = {1, M, M, M};
    for (int r = 1; r <= 4; ++r) a[r][1] = col1[r - 1], a[r][2] = col2[r - 1];
    interimpute(a, 4, 2);
    EXPECT_EQ(a[1][1], 2);
    EXPECT_EQ(a[3][1], 4);
    EXPECT_EQ(a[4][2], 1);
    // A segment of one row has no deviation: the model and the density
    // term become not a number, so such a proposal cannot be accepted.
    const std::vector<double> d = {0.1, -0.4, 0.8, 1.2, 0.3, -0.9};
    std::vector<double> m(6, 0.0);
    update_model({0, 1, 6}, 1, 6, 1, d, m);
    EXPECT_TRUE(std::isnan(m[0]));
    EXPECT_FALSE(std::isnan(m[3]));
    EXPECT_TRUE(std::isnan(lqxz(d, {0, 1, 6}, 0, 6, 1)));
    EXPECT_FALSE(0.5 < std::exp(log_likelihood(d, m, {1.0}, 6, 1)));
}

// ---- The window ----------------------------------------------------------------------

using ChangepointWindow = test::SheetWindowTest;

TEST_F(ChangepointWindow, RunsOnRequestAndShowsItsThreeViews) {
    const TarrayDD a = stepseries(80, 40, 5.0, 31);
    std::vector<double> c1(80), c2(80);
    for (int r = 1; r <= 80; ++r) c1[static_cast<std::size_t>(r - 1)] = a[r][1], c2[static_cast<std::size_t>(r - 1)] = a[r][2];
    c1[7] = NAN;  // filled by interpolation
    fill(4, c1);
    fill(5, c2);
    form->currentSheet().setCell(4, 2, "Ca");
    form->currentSheet().setCell(5, 2, "Mg");
    select(4, 5, 80);
    auto* w = openform<TchangepointForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->result(), nullptr);
    EXPECT_EQ(w->data()->arr[8][1], (a[7][1] + a[9][1]) / 2);
    w->nsimNumber->setValue(50000);
    w->computeButton->click();
    ASSERT_NE(w->result(), nullptr);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->computeButton->isEnabled());
    EXPECT_EQ(w->nLabel->text(), form->myfloat(w->result()->avchp, 3, 2));
    // Change points: a bar per row and the percentages.
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 81);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 0), " % change points");
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), 80u);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Change points (%)");
    // The average model: the series' points and its line.
    w->modelRadio->setChecked(true);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 3);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 0), "Mg");
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Ca");
    // The history: one entry per ten iterations and the end of the burn-in.
    w->historyRadio->setChecked(true);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 5001);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 2), form->myfloat(11, 5, 2));
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Iteration");
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), 2u);
    EXPECT_TRUE(w->close());
}

TEST_F(ChangepointWindow, RefusesASingleRowAndAnEmptyColumn) {
    fill(4, {1, 2, 3});
    fill(6, {4, 5, 6});
    // A column of unknown values ("?") takes part in the block with nothing
    // to fill its gaps from.
    form->currentSheet().setCell(5, 2, "Empty");
    for (int r = 3; r <= 5; ++r) form->currentSheet().setCell(5, r, "?");
    auto* w = openform<TchangepointForm>(form.get());
    select(4, 4, 1);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least two rows required"}));
    dialogs().clear();
    select(4, 6, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Column Empty holds no value"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);
}
