#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analyses/timeseries/pointspectrumUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "graph/grpaintbox.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/eventloop.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// The references' events: sorted 7 i + 2.5 sin(2 pi i / 5) + 1.7 cos(0.77
// i^2), i = 1..60.
TarrayD events60() {
    TarrayD t(61);
    for (int i = 1; i <= 60; ++i) t[i] = 7.0 * i + 2.5 * std::sin(2 * M_PI * i / 5.0) + 1.7 * std::cos(0.77 * i * i);
    sortvec(60, t);
    return t;
}

}  // namespace

TEST(TimeseriesPointSpectrum, FoldedResultantMatchesNumpy) {
    // /usr/bin/python3, NumPy 1.24: the fraction of the cycle
    // f = frac((t - t[0]) / p) and the incomplete last cycle frac(T / p)
    // compared in exact rational arithmetic on the doubles (fractions.Fraction),
    // so that the last event, which ends the span, is not counted in the
    // incomplete cycle by rounding; weights c/(c+1) there (c = trunc(T/p))
    // with the wrapping correction; R = |weighted mean of exp(2 pi i f)| and
    // the phase p/(2 pi) atan2(S, C) + t[0], at trial periods i. (The last
    // period, T/3, is left out: whether its span holds three cycles or just
    // under is a matter of the last bit.)
    const TarrayD t = events60();
    struct Case { int i; bool wrap; double R, phase; };
    const Case cases[] = {{1, true, 0.07696136253189353, 9.04708413089173},
                          {1, false, 0.07541236094490124, 9.018439330481643},
                          {37, true, 0.03809802253133395, 5.268925906584767},
                          {100, true, 0.08598409973632118, -2.0450400264461166},
                          {100, false, 0.07024817910265478, -3.3382570455916447},
                          {250, true, 0.027058359368962306, 7.581312562783374},
                          {250, false, 0.02235013457445876, 29.52060904511657},
                          {499, true, 0.015425675896629642, 18.109889328348267},
                          {499, false, 0.01933298262763794, 16.52160997938114}};
    for (bool wrap : {true, false}) {
        const PointSpectrumResult r = pointspectrum(t, 60, 1, wrap, 20, {});
        ASSERT_EQ(r.specN, 500);
        EXPECT_NEAR(r.periodvec[500], (t[60] - t[1]) / 3, 1e-12);
        for (const Case& c : cases)
            if (c.wrap == wrap) {
                EXPECT_NEAR(r.Rvec[c.i], c.R, 1e-12) << c.i;
                EXPECT_NEAR(r.phasevec[c.i], c.phase, 1e-9) << c.i;
            }
    }
}

TEST(TimeseriesPointSpectrum, FoldsTwoAndFourAtATimeAsOneByOne) {
    // The fold taken two and four events at a time against the plain sum
    // with the library's sine and cosine, on random events (counts that
    // leave one to three events to the single fold), periods short and
    // long, with and without the wrapping correction. Both differ from the
    // plain sum only by rounding: 1e-13 in R and the phase angle.
    std::mt19937_64 rng(106);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<int> widths{2};
    if (foldsfourwide()) widths.push_back(4);
    for (int n : {4, 5, 6, 7, 101, 1000, 3001}) {
        std::vector<double> t(static_cast<std::size_t>(n));
        for (double& v : t) v = 1000 * u(rng);
        std::sort(t.begin(), t.end());
        const double T = t.back() - t.front();
        // (Not T / 3 exactly: whether the span then holds three whole
        // cycles or just under is a matter of the last bit.)
        for (double p : {T / (n - 1) * 1.01, T / (n - 1) * 1.37, T / 7.3, T / 3.01}) {
            for (bool wrap : {false, true}) {
                const double turns = T / p, c = std::trunc(turns), last = turns - c;
                double sw = 0, ss = 0, sc = 0;
                for (double v : t) {
                    const double phase = std::fmod(v - t.front(), p) / p;
                    // The last event ends the incomplete cycle: outside it.
                    const bool inlast = v != t.back() && phase < last;
                    const double w = wrap && inlast ? c / (c + 1) : 1.0;
                    sw += w;
                    ss += w * std::sin(2 * M_PI * phase);
                    sc += w * std::cos(2 * M_PI * phase);
                }
                for (int lanes : widths) {
                    double R = 0, angle = 0;
                    foldedresultant(t.data(), n, t.front(), p, T, wrap, R, angle, lanes);
                    EXPECT_NEAR(R, std::hypot(ss / sw, sc / sw), 1e-13) << n << " " << p << " " << wrap << " " << lanes;
                    EXPECT_NEAR(angle, std::atan2(ss / sw, sc / sw), 1e-12) << n << " " << p << " " << wrap << " " << lanes;
                }
            }
        }
    }
}

TEST(TimeseriesPointSpectrum, EdgeCasesOfThePeriodGrid) {
    // Four events at 0, 1, 2, 3: every trial period is 1, R is 1.
    const TarrayD four = TarrayD::fromValues({0, 1, 2, 3});
    PointSpectrumResult r = pointspectrum(four, 4, 1, true, 10, {});
    for (int i : {1, 250, 500}) {
        EXPECT_DOUBLE_EQ(r.periodvec[i], 1.0);
        EXPECT_NEAR(r.Rvec[i], 1.0, 1e-14);
    }
    // Ten events every 10 time units: the trial period nearest 10 gives R
    // near 1 and a phase near the first event.
    const TarrayD ten = TarrayD::fromValues({0, 10, 20, 30, 40, 50, 60, 70, 80, 90});
    r = pointspectrum(ten, 10, 1, true, 10, {});
    int nearest = 1;
    for (int i = 2; i <= 500; ++i)
        if (std::fabs(r.periodvec[i] - 10) < std::fabs(r.periodvec[nearest] - 10)) nearest = i;
    EXPECT_GT(r.Rvec[nearest], 0.99);
    EXPECT_NEAR(r.phasevec[nearest], 0.0, 0.2);
}

TEST(TimeseriesPointSpectrum, ExponentialLevelNearRayleigh) {
    // Uniform random events: P(R > r) is about exp(-N r^2) (Rayleigh), so
    // the 95 % level is about sqrt(ln 20 / N); N = 100, within 10 %.
    setrandseed(-7);
    TarrayD t(101);
    for (int i = 1; i <= 100; ++i) t[i] = 1000 * uniformdeviate();
    sortvec(100, t);
    int steps = 0;
    const PointSpectrumResult r = pointspectrum(t, 100, 1, true, 1000, [&](double) { ++steps; });
    EXPECT_EQ(steps, 20);
    std::vector<double> levels(r.sigvec.data() + 1, r.sigvec.data() + 501);
    std::nth_element(levels.begin(), levels.begin() + 250, levels.end());
    EXPECT_NEAR(levels[250], std::sqrt(std::log(20.0) / 100), 0.1 * std::sqrt(std::log(20.0) / 100));
}

// ---- The window ----------------------------------------------------------------------

using PointSpectrumWindow = test::SheetWindowTest;

TEST_F(PointSpectrumWindow, RunsInTheBackgroundAndShowsPlotAndTable) {
    const TarrayD t = events60();
    std::vector<double> v(t.data() + 1, t.data() + 61);
    std::reverse(v.begin(), v.end());  // sorted by the window
    fill(4, v);
    select(4, 4, 60);
    auto* w = openform<TpointspectrumForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    w->gamma2Radio->setChecked(true);  // ignored while the task runs
    waitIdle(w);
    ASSERT_NE(w->result(), nullptr);
    EXPECT_NEAR(w->result()->Rvec[100], 0.08598409973632118, 1e-12);
    const grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Period");
    EXPECT_EQ(g->ylabeltext, "R");
    EXPECT_EQ(g->grobjects.size(), 2u);
    EXPECT_DOUBLE_EQ(g->xscalestart, 0.0);
    w->phaseCheck->setChecked(true);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Phase");
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), 1u);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 501);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 0), "95% level");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 100), myfloat(w->result()->Rvec[100], 6, 2, 0));
    // A new shape recomputes.
    const PointSpectrumResult* before = w->result();
    w->gamma1Radio->setChecked(true);
    w->gamma3Radio->setChecked(true);
    waitIdle(w);
    EXPECT_NE(w->result(), before);
    EXPECT_TRUE(w->close());
}

TEST_F(PointSpectrumWindow, StoppedRunKeepsThePreviousResults) {
    const TarrayD t = events60();
    fill(4, std::vector<double>(t.data() + 1, t.data() + 61));
    select(4, 4, 60);
    auto* w = openform<TpointspectrumForm>(form.get());
    w->execute();
    waitIdle(w);
    const PointSpectrumResult* before = w->result();
    ASSERT_NE(before, nullptr);
    const QString cell = gridcell(w->TMSFNCGrid1, 2, 100);
    w->gamma3Radio->setChecked(true);
    EXPECT_TRUE(w->processing);
    EXPECT_TRUE(stopAndWait(w)) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->result(), before);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 100), cell);
    EXPECT_TRUE(w->closeButton->isEnabled());
}

TEST_F(PointSpectrumWindow, Refusals) {
    fill(4, {1, 2, 3});
    fill(5, {5, 5, 5, 5, 5});
    auto* w = openform<TpointspectrumForm>(form.get());
    select(4, 5, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"One column of event times must be selected"}));
    dialogs().clear();
    select(4, 4, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 4 event times required"}));
    dialogs().clear();
    select(5, 5, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"The event times must not all be equal"}));
    // A span beyond the largest double, and one of denormal numbers whose
    // trial periods have no reciprocal, showed INF or NAN or never ended.
    struct Case { std::vector<double> times; const char* message; };
    const Case cases[] = {{{1e308, -1e308, 0, 5}, "The values are too large to compute with."},
                          {{0, 5e-324, 1e-323, 1.5e-323}, "The event times are too close together to compute with."}};
    for (const Case& c : cases) {
        dialogs().clear();
        fill(6, c.times);
        select(6, 6, 4);
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList({c.message}));
    }
    EXPECT_FALSE(w->processing);
    EXPECT_EQ(w->data(), nullptr);
}
