#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/timeseries/redfitCompute.h"
#include "analyses/timeseries/redfitUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "numlib/rtlrandom.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// The references' series: t_i = i + 0.4 sin(2.3 i), x_i = sin(2 pi t_i / 9)
// + 0.6 cos(0.41 i^2) + 0.02 t_i with its mean removed, i = 1..60.
void testseries(TarrayD& t, TarrayD& x) {
    t = TarrayD(61);
    x = TarrayD(61);
    double mean = 0;
    for (int i = 1; i <= 60; ++i) {
        t[i] = i + 0.4 * std::sin(2.3 * i);
        x[i] = std::sin(2 * M_PI * t[i] / 9.0) + 0.6 * std::cos(0.41 * i * i) + 0.02 * t[i];
        mean += x[i] / 60;
    }
    for (int i = 1; i <= 60; ++i) x[i] -= mean;
}

const RedfitWarn ignore = [](const std::string&) {};

}  // namespace

TEST(TimeseriesRedfit, SpectrumIsTheSegmentAverageOfScipyLombScargle) {
    // /usr/bin/python3, SciPy 1.10: for each segment k the times t_k, the
    // values x_k detrended by numpy.polyfit(t_k, x_k, 1) and multiplied by
    // the window weights w_k; gxx(1) = 2/(n50 M df ofac) sum_k (sum w_k x_k)^2
    // / M and gxx(i >= 2) = 2/(n50 M df ofac) sum_k
    // scipy.signal.lombscargle(t_k, w_k x_k, 2 pi frq_i).
    TarrayD t, x;
    testseries(t, x);
    struct Case {
        double ofac;
        int n50;
        RedfitWindow w;
        int nf;
        std::vector<std::pair<int, double>> g;
    };
    const std::vector<Case> cases = {
        {2, 2, RedfitWindow::Welch, 41,
         {{1, 0.17173864971137182}, {2, 0.13109473033331318}, {6, 1.2081042355726548}, {21, 3.9953752114912864},
          {41, 2.696049820769767}}},
        {1, 1, RedfitWindow::Rectangle, 31,
         {{2, 0.18751288494043317}, {6, 1.2342566883600485}, {16, 5.483256891117333}, {31, 0.23031204570464078}}},
        {4, 3, RedfitWindow::BlackmanHarris, 61,
         {{1, 0.18037713402529512}, {2, 0.11601629474752731}, {6, 0.429515256782047}, {31, 2.0333025048042583},
          {61, 3.278053485970068}}},
    };
    for (const Case& c : cases) {
        const RedfitSpectra s = redfitspectra(t, x, 60, c.ofac, c.n50, c.w, {}, {});
        ASSERT_EQ(s.nfreq, c.nf);
        EXPECT_DOUBLE_EQ(s.frq[2], s.df);
        for (const auto& [i, v] : c.g) EXPECT_NEAR(s.gxx[i], v, 1e-13 * v) << c.ofac << " " << i;
    }
    // Evenly spaced, Rectangle, ofac 1: 0, df, ..., the Nyquist frequency.
    TarrayD te(61);
    for (int i = 1; i <= 60; ++i) te[i] = i;
    const RedfitSpectra even = redfitspectra(te, x, 60, 1, 1, RedfitWindow::Rectangle, {}, {});
    EXPECT_EQ(even.nfreq, 31);
    EXPECT_NEAR(even.frq[31], 0.5, 1e-14);
    // The simulations go through the same tables: a copy of the data as a
    // simulated series gives the data's spectrum.
    const RedfitSpectra both = redfitspectra(t, x, 60, 2, 2, RedfitWindow::Hanning, {x}, {});
    for (int i = 1; i <= both.nfreq; ++i) EXPECT_NEAR(both.sims[static_cast<std::size_t>(i - 1)], both.gxx[i], 1e-14);
}

TEST(TimeseriesRedfit, LeastSquaresMinimumMatchesScipy) {
    // tests/data/redfit_ar1.txt; the minimum of the least-squares function
    // over a 4001-point grid on [-2, 2], refined by
    // scipy.optimize.minimize_scalar(ls, bounds=(grid[k-1], grid[k+1]),
    // method="bounded", options={"xatol": 1e-12}): a = 0.7006779649485598,
    // ls = 30.980287483906107.
    std::ifstream in(std::string(STELK_TEST_DATA) + "/redfit_ar1.txt");
    ASSERT_TRUE(in);
    std::string line;
    std::vector<double> tv, xv;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        double a = 0, b = 0;
        s >> a >> b;
        tv.push_back(a);
        xv.push_back(b);
    }
    ASSERT_EQ(tv.size(), 80u);
    const TarrayD t = TarrayD::fromRange(tv.begin(), tv.end()), x = TarrayD::fromRange(xv.begin(), xv.end());
    double amin = 0;
    bool multiple = true;
    ASSERT_TRUE(minls(t, x, 80, amin, multiple, ignore));
    EXPECT_FALSE(multiple);
    EXPECT_NEAR(amin, 0.7006779649485598, 1e-6);
    EXPECT_NEAR(redfitls(amin, t, x, 80), 30.980287483906107, 1e-9);
}

TEST(TimeseriesRedfit, TauOfSimulatedRedNoise) {
    // Twenty AR(1) series of tau 4 on uneven times (gaps 0.5 to 1.5): the
    // mean estimate lies within 15 % of 4.
    rtlRandSeed(11);
    Tgasdev gauss;
    double sum = 0;
    for (int r = 0; r < 20; ++r) {
        TarrayD t(301), x;
        t[1] = 0;
        for (int i = 2; i <= 300; ++i) t[i] = t[i - 1] + 0.5 + rtlRandom();
        makear1(t, 300, 4.0, gauss, x);
        bool showerr = true;
        sum += gettau(t, x, 300, 2, ignore, showerr);
    }
    EXPECT_NEAR(sum / 20, 4.0, 0.6);
}

TEST(TimeseriesRedfit, DegreesOfFreedomBandwidthAndRefusals) {
    EXPECT_DOUBLE_EQ(getdof(RedfitWindow::Rectangle, 1), 2.0);
    EXPECT_DOUBLE_EQ(getdof(RedfitWindow::Welch, 2), 4.0 / (1 + 2 * 0.344 * 0.344 - 0.344 * 0.344));
    EXPECT_DOUBLE_EQ(winbw(RedfitWindow::Hanning, 0.01, 2), 0.04);
    EXPECT_EQ(redfitsegment(100, 2), 66);
    // Weights whose squares sum to the segment length.
    TarrayD t(11);
    for (int i = 1; i <= 10; ++i) t[i] = i * i;
    for (RedfitWindow w : {RedfitWindow::Welch, RedfitWindow::Triangle, RedfitWindow::BlackmanHarris}) {
        const TarrayD ww = winwgt(t, 10, w);
        double s = 0;
        for (int i = 1; i <= 10; ++i) s += ww[i] * ww[i];
        EXPECT_NEAR(s, 10.0, 1e-12);
    }
    // Segments of four points are refused before anything is computed.
    TarrayD tt, x;
    testseries(tt, x);
    RedfitOptions opt;
    opt.n50 = 10;
    EXPECT_THROW(computeredfit(tt, x, 24, opt, ignore, {}), StelkError);
}

TEST(TimeseriesRedfit, ProgressComesOftenEnoughToKeepTheWindowAlive) {
    // Every 100 simulated series and every eight frequencies of a segment:
    // 60 points in two segments of 40, 41 frequencies, 1000 simulations.
    TarrayD t, x;
    testseries(t, x);
    RedfitOptions opt;
    opt.montecarlo = true;
    std::vector<int> seen;
    const RedfitResult r = computeredfit(t, x, 60, opt, ignore, [&](int p) { seen.push_back(p); });
    ASSERT_EQ(r.nout, 41);
    EXPECT_GE(seen.size(), 10u + 2 * 5);
    EXPECT_EQ(seen.back(), 100);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
}

TEST(TimeseriesRedfit, TauEstimationProblemsLeaveTheSegmentOut) {
    // A negative lag-one estimate: one warning for the computation even when
    // several segments are affected. An alternating series has no AR(1)
    // coefficient in (0, 1): its segments are left out, and with none left
    // the estimate fails.
    TarrayD t(41), x(41);
    for (int i = 1; i <= 40; ++i) {
        t[i] = i;
        x[i] = i % 2 ? 1.0 : -1.0;
    }
    std::vector<std::string> warnings;
    bool showerr = true;
    EXPECT_THROW(gettau(t, x, 40, 3, [&](const std::string& w) { warnings.push_back(w); }, showerr), StelkError);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Warning: rho estimation: < 0");
    try {
        showerr = true;
        gettau(t, x, 40, 3, ignore, showerr);
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "Error in GETTAU");
    }
}

// ---- The window ----------------------------------------------------------------------

namespace {

using RedfitWindowTest = test::SheetWindowTest;

std::vector<double> rednoise(int n, std::uint32_t seed) {
    rtlRandSeed(seed);
    Tgasdev g;
    std::vector<double> v(static_cast<std::size_t>(n));
    double r = 0;
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = r = 0.6 * r + g.next();
    return v;
}

}  // namespace

TEST_F(RedfitWindowTest, ComputesOnlyWhenAskedAndShowsLevelsTableAndRunsTest) {
    fill(4, rednoise(200, 5));
    select(4, 4, 200);
    auto* w = openform<TredfitForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->result(), nullptr);  // nothing until Compute
    EXPECT_EQ(w->tauLabel->text(), "-");

    // Without Monte Carlo: the uncorrected spectrum, 8 columns, the Monte
    // Carlo boxes unchecked and disabled.
    w->mc95Check->setChecked(true);
    w->computeButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->result(), nullptr);
    const RedfitResult& r = *w->result();
    EXPECT_FALSE(w->processing);
    EXPECT_FALSE(w->mc95Check->isChecked());
    EXPECT_FALSE(w->mc95Check->isEnabled());
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 8);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), r.nout + 1);
    EXPECT_EQ(w->TMSFNCGrid1->cell(7, 0), "chi2 crit.");
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 3), form->myfloat(r.gxx[3], 5, 2));
    EXPECT_EQ(w->tauLabel->text(), form->myfloat(r.tau, 5, 2));
    // M = 133: the critical level is (1 - 1/133) 100 percent.
    EXPECT_EQ(w->alLabel->text(), form->myfloat((1 - 1.0 / 133) * 100, 4, 2));
    EXPECT_FALSE(w->runsLabel->isVisibleTo(w));
    const grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Frequency");
    EXPECT_EQ(g->grobjects.size(), 1u);
    w->AR1Check->setChecked(true);
    w->chi95Check->setChecked(true);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), 3u);

    // Rectangle, oversampling 1, one segment and Monte Carlo: the runs test
    // is shown, and the corrected spectrum with its 12 columns.
    w->ofacSpinBox->setValue(1);
    w->segSpinBox->setValue(1);
    w->monteCheck->setChecked(true);
    w->computeButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const RedfitResult& mc = *w->result();
    EXPECT_TRUE(mc.mctest);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 12);
    EXPECT_EQ(w->TMSFNCGrid1->cell(10, 0), "Moca 95%");
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 5), form->myfloat(mc.gxxc[5], 5, 2));
    EXPECT_TRUE(w->mc95Check->isEnabled());
    EXPECT_TRUE(w->runsLabel->isVisibleTo(w));
    EXPECT_EQ(w->runsLabel->text(), QString::number(mc.runs));
    // nout = 101: the interval of the runs count.
    EXPECT_EQ(mc.nout, 101);
    EXPECT_EQ(w->runsintLabel->text(), "41-61");
    // The Monte Carlo levels rise with their level, and the chi-square
    // factors with theirs (2 degrees of freedom: 80 % is 1.609).
    for (int i = 2; i <= mc.nout; i += 25) {
        EXPECT_LE(mc.ci80[i], mc.ci90[i]);
        EXPECT_LE(mc.ci90[i], mc.ci95[i]);
        EXPECT_LE(mc.ci95[i], mc.ci99[i]);
    }
    EXPECT_NEAR(mc.fac80, 1.6094, 2e-3);
    EXPECT_TRUE(w->close());
}

TEST_F(RedfitWindowTest, TimesAndValuesPairBySheetRow) {
    // Times in rows 3..62, values in rows 5..64: each column has 60 entries,
    // but only rows 5..62 hold a pair, a time with the value of its row.
    TarrayD t, x;
    testseries(t, x);
    std::vector<double> tc(60), xc(62, NAN);
    for (int i = 1; i <= 60; ++i) {
        tc[static_cast<std::size_t>(i - 1)] = t[i];
        xc[static_cast<std::size_t>(i + 1)] = x[i];
    }
    fill(4, tc);
    fill(5, xc);
    select(4, 5, 62);
    auto* w = openform<TredfitForm>(form.get());
    w->execute();
    w->computeButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->result(), nullptr);
    TarrayD tp(59), xp(59);
    double mean = 0;
    for (int i = 1; i <= 58; ++i) mean += x[i] / 58;
    for (int i = 1; i <= 58; ++i) {
        tp[i] = t[i + 2];
        xp[i] = x[i] - mean;
    }
    const RedfitSpectra ref = redfitspectra(tp, xp, 58, 2, 2, RedfitWindow::Rectangle, {}, {});
    const RedfitResult& r = *w->result();
    ASSERT_EQ(r.nout, ref.nfreq);
    // (Frequency 1 carries only the rounding left by the detrending.)
    for (int i : {2, 10, ref.nfreq}) {
        EXPECT_DOUBLE_EQ(r.freq[i], ref.frq[i]);
        EXPECT_NEAR(r.gxx[i], ref.gxx[i], 1e-12 * ref.gxx[i]) << i;
    }
}

TEST_F(RedfitWindowTest, RefusalsAndAFailedEstimateKeepThePreviousResults) {
    auto* w = openform<TredfitForm>(form.get());
    // 6001 values: too many.
    std::vector<double> many(6001, 0.0);
    for (int i = 0; i < 6001; ++i) many[static_cast<std::size_t>(i)] = std::sin(i * 0.3);
    fill(4, many);
    select(4, 4, 6001);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Max N=6000 for REDFIT"}));
    // Two equal times after sorting.
    dialogs().clear();
    fill(5, {3, 1, 2, 3, 5});
    fill(6, {1, 2, 3, 4, 5});
    select(5, 6, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Duplicate time values not supported"}));
    EXPECT_FALSE(w->isVisible());
    // A constant column gave "Estimation problem: LS function has > 1
    // minima" and "Error in GETTAU"; values near the largest double
    // overflowed the sums of squares.
    struct Case { std::vector<double> values; const char* message; };
    const Case cases[] = {{std::vector<double>(20, 4.0), "The column has no variation"},
                          {{1e308, -1e308, 1e308, 0, 1, 2, 3}, "The values are too large to compute with."}};
    for (const Case& c : cases) {
        dialogs().clear();
        for (int r = 3; r <= 30; ++r) form->currentSheet().setCell(8, r, "");
        fill(8, c.values);
        select(8, 8, static_cast<int>(c.values.size()));
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList({c.message}));
        EXPECT_FALSE(w->isVisible());
    }

    // An alternating series: no AR(1) fit, "Error in GETTAU" after the
    // first warning; the earlier results stay, and the controls come back.
    dialogs().clear();
    std::vector<double> v = rednoise(100, 9);
    fill(7, v);
    select(7, 7, 100);
    w->execute();
    w->computeButton->click();
    ASSERT_NE(w->result(), nullptr);
    const RedfitResult* before = w->result();
    std::vector<double> alt(100);
    for (int i = 0; i < 100; ++i) alt[static_cast<std::size_t>(i)] = i % 2 ? 1 : -1;
    fill(7, alt);
    w->execute();
    dialogs().clear();
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Warning: rho estimation: < 0", "Error in GETTAU"}));
    EXPECT_EQ(w->result(), before);
    EXPECT_TRUE(w->computeButton->isEnabled());
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_FALSE(w->processing);
    // Ten segments of 24 values have 4 points each: refused before
    // computing.
    dialogs().clear();
    v.resize(24);
    for (int i = 3; i <= 102; ++i) form->currentSheet().setCell(7, i, "");
    fill(7, v);
    select(7, 7, 24);
    w->execute();
    w->segSpinBox->setValue(10);
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Too few points per segment: more values or fewer segments are needed"}));
    EXPECT_EQ(w->result(), before);
    // A later computation on other options succeeds.
    dialogs().clear();
    w->segSpinBox->setValue(1);
    w->computeButton->click();
    ASSERT_NE(w->result(), nullptr);
    EXPECT_EQ(w->result()->nout, 25);  // 24 points, oversampled twice
}
