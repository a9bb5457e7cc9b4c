#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analyses/timeseries/spectralUnit.h"
#include "analyses/timeseries/walshUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/analysisForm.h"
#include "forms/timeseriesFrame.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "platform/eventloop.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayD arr(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

double num(const QString& text) {
    QString t = text;
    t.replace(',', '.');
    return t.toDouble();
}

}  // namespace

// ---- Lomb periodogram: compute half ----------------------------------------------

TEST(TimeseriesLomb, PeriodogramMatchesScipy) {
    const TarrayD x = arr({0.3, 1.1, 2.0, 2.9, 4.2, 5.0, 6.1, 7.3, 8.0, 9.4, 10.2, 11.5});
    const TarrayD y = arr({1.2, 0.4, -0.9, -1.1, 0.2, 1.3, 0.8, -0.7, -1.2, 0.1, 1.0, 0.6});
    int steps = 0;
    const LombResult r = period(x, y, 12, 8.0, 2.0, [&](int i, int nout) {
        EXPECT_EQ(i % 100, 0);
        EXPECT_EQ(nout, 96);
        ++steps;
    });
    EXPECT_EQ(steps, 0);  // fewer than 100 frequencies: no progress step
    ASSERT_EQ(r.nout, 96);
    // SciPy 1.10: f = arange(1, 97) / (11.2 * 8);
    // lombscargle(x, y - y.mean(), 2*pi*f) / var(y, ddof=1)
    struct Case { int i; double f, p; };
    const Case cases[] = {{1, 0.011160714285714286, 0.01247696141811382},
                          {10, 0.11160714285714286, 0.06366006679793718},
                          {25, 0.27901785714285715, 0.04084041161161543},
                          {48, 0.5357142857142857, 0.13019500609396104},
                          {60, 0.6696428571428572, 0.0032081207396128806},
                          {96, 1.0714285714285714, 0.7432411663425403}};
    for (const Case& c : cases) {
        EXPECT_NEAR(r.px[c.i], c.f, 1e-12) << c.i;
        EXPECT_NEAR(r.py[c.i], c.p, 1e-9) << c.i;
    }
    // Peak over f <= 0.49 fhi (the last, highest line is excluded), its
    // false-alarm probability 1 - (1 - exp(-P))^M with M = 24, and the levels
    // log(M) - log(0.01) and -log(1 - 0.95^(1/M)) (numpy, same script).
    EXPECT_EQ(r.jmax, 17);
    EXPECT_NEAR(r.py[r.jmax], 5.345200032723424, 1e-9);
    EXPECT_NEAR(r.prob, 0.1084358999716053, 1e-9);
    EXPECT_NEAR(r.sig001, 7.783224016336036, 1e-12);
    EXPECT_NEAR(r.sig005, 6.149317499368514, 1e-12);
}

TEST(TimeseriesLomb, PureSineAndSmallProbabilityForm) {
    const int n = 100;
    TarrayD x(n + 1), y(n + 1);
    for (int i = 1; i <= n; ++i) {
        x[i] = i;
        y[i] = std::sin(2.0 * M_PI * i / 10.0);
    }
    int steps = 0;
    const LombResult r = period(x, y, n, 8.0, 2.0, [&](int, int) { ++steps; });
    EXPECT_EQ(r.nout, 800);
    EXPECT_EQ(steps, 8);
    EXPECT_NEAR(r.px[r.jmax], 0.1, 0.5 / (99.0 * 8.0));
    // M exp(-P) is tiny here, so it is reported as it stands.
    EXPECT_NEAR(r.prob, 200.0 * std::exp(-r.py[r.jmax]), 1e-12 * r.prob + 1e-300);
    EXPECT_LT(r.prob, 1e-10);
}

TEST(TimeseriesLomb, PreparationAndRefusals) {
    // Mean removed, sorted by time, least-squares line removed:
    // numpy: v - polyval(polyfit(t, v, 1), t) on the sorted pairs
    TarrayD t = arr({3, 1, 2, 5, 4}), v = arr({2, 1, 4, 3, 7});
    EXPECT_TRUE(lombprepare(5, t, v).isEmpty());
    const double expected[] = {-1.0, 1.3, -1.4, 2.9, -1.8};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_DOUBLE_EQ(t[i], i);
        EXPECT_NEAR(v[i], expected[i - 1], 1e-12);
    }
    TarrayD same = arr({2, 2, 2}), vals = arr({1, 5, 3});
    EXPECT_EQ(lombprepare(3, same, vals), "The times must not all be equal");
    TarrayD line = arr({1, 2, 3}), onit = arr({2, 4, 6});
    EXPECT_EQ(lombprepare(3, line, onit), "The values must not all be equal after removing the trend");
    EXPECT_THROW(period(arr({1, 1}), arr({1, 2}), 2, 8.0, 2.0), StelkError);
}

namespace {

// The periodogram as it was computed before the transform and the blocks:
// every point's sine and cosine advanced by the angle-addition recurrence
// from the first frequency to the last, two passes over the points per
// frequency. The reference of the faster forms.
std::vector<double> directlomb(const TarrayD& x, const TarrayD& y, int n, double ofac, double hifac) {
    const int nout = static_cast<int>(ofac * 0.5 * hifac * n);
    double ave = 0, var = 0, xmin = x[1], xmax = x[1];
    for (int j = 1; j <= n; ++j) {
        ave += y[j] / n;
        xmin = std::min(xmin, x[j]);
        xmax = std::max(xmax, x[j]);
    }
    for (int j = 1; j <= n; ++j) var += (y[j] - ave) * (y[j] - ave) / (n - 1);
    const double span = xmax - xmin, xave = 0.5 * (xmax + xmin);
    double f = 1.0 / (span * ofac);
    std::vector<double> wpr(n + 1), wpi(n + 1), wr(n + 1), wi(n + 1), py(nout + 1);
    for (int j = 1; j <= n; ++j) {
        const double arg = 2.0 * M_PI * (x[j] - xave) * f, s = std::sin(0.5 * arg);
        wpr[j] = -2.0 * s * s;
        wpi[j] = std::sin(arg);
        wr[j] = std::cos(arg);
        wi[j] = wpi[j];
    }
    for (int i = 1; i <= nout; ++i) {
        double sumsh = 0, sumc = 0;
        for (int j = 1; j <= n; ++j) {
            sumsh += wi[j] * wr[j];
            sumc += (wr[j] - wi[j]) * (wr[j] + wi[j]);
        }
        const double wtau = 0.5 * std::atan2(2.0 * sumsh, sumc), sw = std::sin(wtau), cw = std::cos(wtau);
        double sums = 0, sumc2 = 0, sumsy = 0, sumcy = 0;
        for (int j = 1; j <= n; ++j) {
            const double s = wi[j], c = wr[j], ss = s * cw - c * sw, cc = c * cw + s * sw, d = y[j] - ave;
            sums += ss * ss;
            sumc2 += cc * cc;
            sumsy += d * ss;
            sumcy += d * cc;
            const double t = wr[j];
            wr[j] = (wr[j] * wpr[j] - wi[j] * wpi[j]) + wr[j];
            wi[j] = (wi[j] * wpr[j] + t * wpi[j]) + wi[j];
        }
        // Where a rotated basis vanishes at every point its sum of squares
        // is rounding noise; such frequencies are left out of the
        // comparison (-1).
        if (sums < 1e-6 * n || sumc2 < 1e-6 * n)
            py[i] = -1;
        else
            py[i] = 0.5 * (sumcy * sumcy / sumc2 + sumsy * sumsy / sums) / var;
        f += 1.0 / (ofac * span);
    }
    return py;
}

}  // namespace

TEST(TimeseriesLomb, FastFormsAgreeWithTheDirectSums) {
    // Random series: evenly spaced (the transform), with gaps on the grid,
    // on a grid of tenths, and unevenly spaced (the blocks); the powers
    // agree with the direct sums to 1e-8 of the largest power.
    std::mt19937_64 rng(49);
    std::uniform_real_distribution<double> u(-1, 1);
    struct Case { const char* name; int n; int kind; };
    const Case cases[] = {{"even", 700, 0}, {"gaps", 500, 1}, {"tenths", 300, 2}, {"uneven", 400, 3}, {"even long", 3001, 0}};
    for (const Case& c : cases) {
        TarrayD x(static_cast<std::size_t>(c.n) + 1), y(x.length());
        double t = 0;
        for (int j = 1; j <= c.n; ++j) {
            t += c.kind == 1 ? 1 + (rng() % 4 == 0 ? 2 : 0) : c.kind == 3 ? 0.3 + std::fabs(u(rng)) : 1;
            x[j] = c.kind == 2 ? 0.1 * j + 2.5 : t;
            y[j] = std::sin(0.37 * j) + u(rng);
        }
        const LombResult r = period(x, y, c.n, 8.0, 2.0);
        const std::vector<double> ref = directlomb(x, y, c.n, 8.0, 2.0);
        ASSERT_EQ(r.nout, static_cast<int>(ref.size()) - 1) << c.name;
        double top = 0;
        for (int i = 1; i <= r.nout; ++i) top = std::max(top, ref[static_cast<std::size_t>(i)]);
        int compared = 0;
        for (int i = 1; i <= r.nout; ++i) {
            if (ref[static_cast<std::size_t>(i)] < 0) continue;
            ++compared;
            ASSERT_NEAR(r.py[i], ref[static_cast<std::size_t>(i)], 1e-8 * top) << c.name << " " << i;
        }
        EXPECT_GT(compared, r.nout - 10) << c.name;
        // The peak below 0.49 of the highest frequency.
        double peak = 0;
        for (int i = 1; i <= r.nout; ++i)
            if (r.px[i] <= 0.49 * r.px[r.nout]) peak = std::max(peak, ref[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(r.py[r.jmax], peak, 1e-8 * top) << c.name;
    }
}

// ---- Walsh transform: compute half -------------------------------------------------

TEST(TimeseriesWalsh, SpectrumMatchesDirectHadamard) {
    // Python/SciPy: rows of scipy.linalg.hadamard(M) ordered by their number
    // of sign changes, y = W @ s / M with s = trunc(2 v - 1) padded with zeros;
    // power[0] = y0^2, power[f] = y[2f-1]^2 + y[2f]^2, power[M/2] = y[M-1]^2.
    struct Case { std::vector<double> v; int M; std::vector<double> power; };
    const std::vector<Case> cases = {
        {{0, 1, 0, 1}, 4, {0.0, 0.0, 1.0}},
        {{1, 1, 0, 1, 0}, 8, {0.015625, 0.28125, 0.03125, 0.15625, 0.140625}},
        {{0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0.7, 3},
         16,
         {0.19140625, 0.2265625, 0.4765625, 0.0390625, 0.4765625, 0.4140625, 0.4140625, 0.1015625, 0.09765625}},
    };
    for (const Case& c : cases) {
        const WalshResult r = walshspectrum(arr(c.v), static_cast<int>(c.v.size()));
        ASSERT_EQ(r.M, c.M);
        ASSERT_EQ(r.sequency.length(), c.power.size() + 1);
        for (std::size_t i = 0; i < c.power.size(); ++i) {
            EXPECT_NEAR(r.sequency[static_cast<int>(i) + 1], c.power[i], 1e-12) << i;
            EXPECT_DOUBLE_EQ(r.xaxis[static_cast<int>(i) + 1], static_cast<double>(i) / c.M);
        }
    }
    // Equal powers in lines 3 and 5 of the last case: the first one is the peak.
    const auto& last = cases[2];
    EXPECT_EQ(walshspectrum(arr(last.v), 16).peak, 3);
    EXPECT_THROW(walshspectrum(arr({1, 0, 1}), 3), StelkError);
}

TEST(TimeseriesWalsh, FastTransformIsTheDirectSum) {
    // The butterflies against the n^2 direct sum on random whole numbers,
    // large ones included: the same numbers, exactly.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> v(-2147483647, 2147483647);
    for (int n : {4, 8, 64, 512, 2048}) {
        TarrayI x(static_cast<std::size_t>(n) + 1);
        for (int i = 1; i <= n; ++i) x[i] = n > 8 ? v(rng) : v(rng) % 5;
        TarrayD direct(x.length()), fast(x.length());
        WT(x, direct, n);
        fastWT(x, fast, n);
        for (int i = 1; i <= n; ++i) ASSERT_EQ(fast[i], direct[i]) << n << " " << i;
    }
}

TEST(TimeseriesWalsh, FunctionsAreSequencyOrdered) {
    // Walsh function w has exactly w sign changes over [0, 1).
    const int M = 32;
    for (int w = 0; w < M; ++w) {
        int changes = 0;
        for (int j = 1; j < M; ++j)
            changes += walsh(static_cast<std::uint16_t>(w), double(j) / M) !=
                       walsh(static_cast<std::uint16_t>(w), double(j - 1) / M);
        EXPECT_EQ(changes, w);
        EXPECT_EQ(walsh(static_cast<std::uint16_t>(w), 0.0), 1);
    }
}

// ---- Windows, driven headless ------------------------------------------------------------

namespace {

class TimeseriesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // Values from sheet row 3 on; NAN leaves the cell empty, Q writes "?".
    static constexpr double Q = -1e300;
    void fill(int col, const std::vector<double>& v) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (!std::isnan(v[i]))
                form->currentSheet().setCell(col, 3 + static_cast<int>(i),
                                             v[i] == Q ? std::string("?") : QString::number(v[i]).toStdString());
    }
    static void waitIdle(TanalysisForm* w) { EXPECT_TRUE(stelk::test::waitidle(w)) << "still computing"; }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(TimeseriesWindow, LombRunsInTheBackgroundAndFillsPlotAndTable) {
    fill(4, {1, 3, 2, NAN, 5, 4, 6, 2, 8, 7});
    form->currentSheet().selectRange(4, 3, 4, 12);
    auto* w = openform<TspectralForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    // Busy until the finishing step has run on the interface thread.
    EXPECT_TRUE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_TRUE(w->TMSFNCProgressBar1->isVisibleTo(w));
    EXPECT_TRUE(w->stopButton->isVisibleTo(w));
    w->execute();  // ignored while busy
    waitIdle(w);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_FALSE(w->TMSFNCProgressBar1->isVisibleTo(w));

    // 9 pairs: 72 frequencies, the table up to the mean Nyquist frequency.
    EXPECT_EQ(w->result().nout, 72);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 38);
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 0), "Frequency");
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 0), "Power");
    EXPECT_NEAR(num(w->TMSFNCGrid1->cell(0, 1)), 1.0 / 72.0, 1e-5);
    EXPECT_NEAR(num(w->fLabel->text()), w->result().px[w->result().jmax], 1e-3);
    EXPECT_FALSE(w->pLabel->text().isEmpty());
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Frequency");
    EXPECT_DOUBLE_EQ(w->PaintBox1->grc()->xscalestart, 0.0);
    // The spectrum is computed past the mean Nyquist frequency; its line
    // stops at the end of the frequency axis, where the table stops.
    const grcontext& g = *w->PaintBox1->grc();
    int lines = 0;
    for (const grobject& o : g.grobjects) {
        if (o.otyp != otype::Polyline) continue;
        ++lines;
        ASSERT_GE(o.pointcount(), 2u);
        for (const double x : *o.pointlistx) EXPECT_LE(x, g.xscaleend);
        EXPECT_DOUBLE_EQ(o.pointlistx->back(), g.xscaleend);
    }
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(w->close());
}

TEST_F(TimeseriesWindow, LombRefusals) {
    struct Case { std::vector<double> a, b; int lastrow; QString message; };
    const std::vector<Case> cases = {
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}, 8, "Equal number of values in the two columns required"},
        {{1, 2, Q, Q}, {Q, 5, 6, 7}, 6, "More than one value pair must be given"},
        {{2, 2, 2}, {1, 5, 3}, 5, "The times must not all be equal"},
        // Sums of squares beyond the largest double showed INF and NAN.
        {{1, 2, 3, 4}, {1e308, -1e308, 1e308, -1e308}, 6, "The values are too large to compute with."},
        {{1e308, -1e308, 0, 5}, {1, 2, 3, 4}, 6, "The values are too large to compute with."},
        // A span of denormal numbers has no frequencies (INF in the table).
        {{0, 5e-324, 1e-323, 1.5e-323}, {1, 2, 3, 5}, 6, "The times are too close together to compute with."},
    };
    auto* w = openform<TspectralForm>(form.get());
    for (const Case& c : cases) {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        fill(4, c.a);
        fill(5, c.b);
        form->currentSheet().selectRange(4, 3, 5, c.lastrow);
        w = openform<TspectralForm>(form.get());
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList({c.message}));
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->processing);
        EXPECT_EQ(w->data(), nullptr);
    }
    dialogs().clear();
    fill(6, {1, 2, 3});
    form->currentSheet().selectRange(4, 3, 6, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"One or two columns must be selected"}));
}

TEST_F(TimeseriesWindow, WalshShowsPeakAndTableAndChecksSelection) {
    fill(4, {0, 1, 0, 1});
    form->currentSheet().selectRange(4, 3, 4, 6);
    auto* w = openform<TwalshForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_DOUBLE_EQ(num(w->fLabel->text()), 0.5);
    EXPECT_DOUBLE_EQ(num(w->powLabel->text()), 1.0);
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Sequency");

    // Five values pad to eight: five lines.
    fill(4, {1, 1, 0, 1, 0});
    form->currentSheet().selectRange(4, 3, 4, 7);
    w->execute();
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 6);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 0), "Sequency");
    EXPECT_DOUBLE_EQ(num(gridcell(w->TMSFNCGrid1, 0, 2)), 0.125);
    EXPECT_DOUBLE_EQ(num(gridcell(w->TMSFNCGrid1, 1, 2)), 0.28125);

    // A refused selection keeps the previous results.
    fill(5, {1, 0, 1, 0, 1});
    form->currentSheet().selectRange(4, 3, 5, 7);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"One column must be selected"}));
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 6);
    dialogs().clear();
    form->currentSheet().selectRange(4, 3, 4, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least four values must be given"}));

    // Copy follows the tab: the table as text with CR LF line ends.
    w->TabControl1->setCurrentIndex(1);
    QGuiApplication::clipboard()->clear();
    w->copyButton->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Sequency\tPower\r\n"));
    EXPECT_TRUE(w->close());
}

TEST_F(TimeseriesWindow, StoppedLombKeepsThePreviousResults) {
    // 4,000 uneven times: 32,000 frequencies summed point by point.
    std::vector<double> t, v;
    for (int i = 1; i <= 4000; ++i) {
        t.push_back(i + 0.4 * std::sin(1.3 * i));
        v.push_back(std::sin(0.2 * i) + std::cos(2.1 * i * i));
    }
    fill(4, {1, 3, 2, 5, 4, 6, 2, 8, 7});
    form->currentSheet().selectRange(4, 3, 4, 11);
    auto* w = openform<TspectralForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_EQ(w->result().nout, 72);
    form->currentSheet().setRowCount(4010);
    fill(5, t);
    fill(6, v);
    form->currentSheet().selectRange(5, 3, 6, 4002);
    w->execute();
    EXPECT_TRUE(w->processing);
    requeststop();
    waitIdle(w);
    withdrawstop();
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->result().nout, 72);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 38);
    // The table's cells still show the kept result (times 1..9: the first
    // frequency is one over the span 8 times the oversampling 8).
    EXPECT_NEAR(num(w->TMSFNCGrid1->cell(0, 1)), 1.0 / 64.0, 1e-5);
    EXPECT_NEAR(num(w->TMSFNCGrid1->cell(1, 37)), w->result().py[37], 1e-4 * std::fabs(w->result().py[37]) + 1e-9);
    EXPECT_TRUE(w->closeButton->isEnabled());
}

TEST_F(TimeseriesWindow, FrameLeavesTheBusyStateWhenTheWorkFails) {
    TtimeseriesForm w(nullptr, "Frame", "frame.html", QSize(300, 200));
    bool finished = false;
    w.startbackground([](const TtimeseriesForm::Progress&) { throw StelkError("The series is too short"); },
                      [&] { finished = true; });
    EXPECT_TRUE(w.processing);
    EXPECT_TRUE(w.closeButton->isEnabled());
    waitIdle(&w);
    EXPECT_FALSE(w.processing);
    EXPECT_TRUE(w.closeButton->isEnabled());
    EXPECT_FALSE(finished);
    EXPECT_EQ(dialogs().texts(), QStringList({"The series is too short"}));
}
