// The runs test, Mann-Kendall, point events and Markov chain windows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPointer>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "analyses/timeseries/mannkendallUnit.h"
#include "analyses/timeseries/markovUnit.h"
#include "analyses/timeseries/multitaper2Compute.h"
#include "analyses/timeseries/pointeventsUnit.h"
#include "analyses/timeseries/pointspectrumUnit.h"
#include "analyses/timeseries/runsUnit.h"
#include "analyses/timeseries/waveletunequalUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "numlib/nlmessage.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayD vec(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

const std::vector<double> y20 = {3.1, 2.4, 5.6, 4.4, 4.9, 1.2, 0.7, 3.3, 6.1, 5.8,
                                 2.2, 2.9, 4.0, 4.7, 1.9, 3.6, 5.2, 2.8, 4.1, 3.9};

Tcolumns columnsof(const std::vector<std::vector<double>>& cols) {
    Tcolumns c;
    for (const auto& v : cols) {
        auto col = std::make_unique<Tcolumn>();
        col->nall = static_cast<int>(v.size());
        col->vec = vec(v);
        c.columnlist.push_back(std::move(col));
        ++c.numcolumns;
    }
    return c;
}

}  // namespace

// ---- Runs test -----------------------------------------------------------------------

TEST(TimeseriesRuns, NormalApproximationMatchesR) {
    // R 4.2, tseries::runs.test(factor(...)): statistic and p.value.
    setrandseed(-2);
    struct Case { std::vector<double> x; RunsPreprocessing pre; int N1, N2, R; double Z, p; };
    const Case cases[] = {
        {{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, RunsPreprocessing::None, 5, 5, 10, 2.6832815730, 0.0072903581},
        // factor(y > mean(y))
        {y20, RunsPreprocessing::Mean, 10, 10, 10, -0.4594682917, 0.6458979170},
        // factor(diff(y) > 0)
        {y20, RunsPreprocessing::Differences, 9, 10, 13, 1.1962674871, 0.2315921922},
    };
    for (const Case& c : cases) {
        const RunsResult r = runstest(vec(c.x), static_cast<int>(c.x.size()), c.pre, 999);
        EXPECT_EQ(r.N1, c.N1);
        EXPECT_EQ(r.N2, c.N2);
        EXPECT_EQ(r.R, c.R);
        EXPECT_NEAR(r.Z, c.Z, 1e-9);
        EXPECT_NEAR(r.p, c.p, 1e-6);  // erfcomp's accuracy
    }
}

TEST(TimeseriesRuns, MonteCarloIsTheExactPermutationP) {
    // Exact p over all C(n, N1) arrangements from the runs distribution
    // (P(R = 2k) = 2 C(N1-1, k-1) C(N2-1, k-1) / C(n, N1) and its odd
    // counterpart), summed in Python with fractions.Fraction: |R* - E| >=
    // |R - E|.
    setrandseed(-2);
    struct Case { std::vector<double> x; RunsPreprocessing pre; double exact; };
    const Case cases[] = {{{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, RunsPreprocessing::None, 0.015873015873015872},
                          {y20, RunsPreprocessing::Mean, 0.8281408993483297},
                          {y20, RunsPreprocessing::Differences, 0.24254692675745307}};
    for (const Case& c : cases) {
        const RunsResult r = runstest(vec(c.x), static_cast<int>(c.x.size()), c.pre);
        EXPECT_NEAR(r.pmc, c.exact, 0.02);
    }
}

TEST(TimeseriesRuns, AllOnOneSideIsUndefined) {
    const RunsResult r = runstest(vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 10, RunsPreprocessing::None, 99);
    EXPECT_EQ(r.N1, 0);
    EXPECT_EQ(r.R, 1);
    EXPECT_DOUBLE_EQ(r.E, 1.0);
    EXPECT_EQ(r.Z, MISSING);
    const QString report = runsreport(r);
    EXPECT_TRUE(report.contains("<b><i>Z</i></b><ind x=\"100\">Undefined<br>"));
    EXPECT_TRUE(report.contains("<b><i>p</i>(random):</b><ind x=\"100\">Undefined<br>"));
    // Every arrangement of one class has one run: the Monte Carlo p is 1.
    EXPECT_DOUBLE_EQ(r.pmc, 1.0);
}

using ReportWindows = test::SheetWindowTest;

TEST_F(ReportWindows, RunsWindowReportsAndRecomputes) {
    fill(4, y20);
    fill(5, {1, 2, 3});
    auto* w = openform<TrunsForm>(form.get());
    select(4, 5, 20);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"One column must be selected"});
    dialogs().clear();
    select(5, 5, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least 10 values required"});
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    select(4, 4, 20);
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->result().n, 20);
    const QString text = htmltotext(w->TMSFNCHTMLText1->report());
    EXPECT_TRUE(text.startsWith("N1:\t0\r\nN2:\t20\r\nRuns:\t1\r\n")) << text.toStdString();
    w->diffRadio->setChecked(true);
    // The options wait while a run computes.
    EXPECT_FALSE(w->noneRadio->isEnabled());
    waitIdle(w);
    EXPECT_TRUE(w->noneRadio->isEnabled());
    EXPECT_EQ(w->result().n, 19);
    EXPECT_EQ(w->result().R, 13);
}

// ---- Mann-Kendall --------------------------------------------------------------------

// From 4 to 10 values the p was one-sided (the table's upper tail), from 11
// values two-sided, with the same conclusion at 0.05.
TEST(TimeseriesMannKendall, ExactPIsTwoSidedAndRsExactP) {
    // R 4.2: cor.test(1:n, x, method = "kendall", exact = TRUE)$p.value (two-sided)
    // for the permutations x with d = 0 .. T/2 discordant pairs (built from their
    // Lehmer code), S = T - 2d.
    const std::vector<std::vector<std::pair<int, double>>> R = {
        {{6, 0.0833333333333}, {4, 0.333333333333}, {2, 0.75}, {0, 1}},
        {{10, 0.0166666666667}, {8, 0.0833333333333}, {6, 0.233333333333}, {4, 0.483333333333},
         {2, 0.816666666667}, {0, 1}},
        {{15, 0.00277777777778}, {13, 0.0166666666667}, {11, 0.0555555555556}, {9, 0.136111111111},
         {7, 0.272222222222}, {5, 0.469444444444}, {3, 0.719444444444}, {1, 1}},
        {{21, 0.000396825396825}, {19, 0.00277777777778}, {17, 0.0107142857143}, {15, 0.0301587301587},
         {13, 0.0690476190476}, {11, 0.136111111111}, {9, 0.238888888889}, {7, 0.381349206349},
         {5, 0.561904761905}, {3, 0.772619047619}, {1, 1}},
        {{28, 4.96031746031e-05}, {26, 0.000396825396825}, {24, 0.00173611111111}, {22, 0.00550595238095},
         {20, 0.0141369047619}, {18, 0.0311507936508}, {16, 0.0610119047619}, {14, 0.108680555556},
         {12, 0.178869047619}, {10, 0.275099206349}, {8, 0.398759920635}, {6, 0.548412698413},
         {4, 0.719543650794}, {2, 0.904861111111}, {0, 1}},
        {{36, 5.51146384487e-06}, {34, 4.96031746031e-05}, {32, 0.000242504409171}, {30, 0.000854276895944},
         {28, 0.00242504409171}, {26, 0.00588624338624}, {24, 0.0126653439153}, {22, 0.0247409611993},
         {20, 0.0446152998236}, {18, 0.075176366843}, {16, 0.119438932981}, {14, 0.180180776014},
         {12, 0.25951829806}, {10, 0.358487654321}, {8, 0.476708553792}, {6, 0.612202380952},
         {4, 0.761414241623}, {2, 0.919455467372}, {0, 1}},
        {{45, 5.51146384531e-07}, {43, 5.51146384487e-06}, {41, 2.9761904762e-05}, {39, 0.000115189594356},
         {37, 0.000357694003527}, {35, 0.000946318342152}, {33, 0.00221285273369}, {31, 0.00468694885362},
         {29, 0.00914847883598}, {27, 0.0166661155203}, {25, 0.028609457672}, {23, 0.0466225749559},
         {21, 0.072550154321}, {19, 0.108313492063}, {17, 0.155741843034}, {15, 0.21637345679},
         {13, 0.291248346561}, {11, 0.380719797178}, {9, 0.484312720459}, {7, 0.600653659612},
         {5, 0.727489528219}, {3, 0.861800595238}, {1, 1}}};
    for (int n = 4; n <= 10; ++n)
        for (auto [S, p] : R[static_cast<std::size_t>(n - 4)]) {
            // R prints 12 digits and its own sums drift in the last ones.
            EXPECT_NEAR(mannkendallexactp(n, S), p, 1e-9 * p) << n << " " << S;
            EXPECT_EQ(mannkendallexactp(n, -S), mannkendallexactp(n, S)) << n << " " << S;
        }
    EXPECT_THROW(mannkendallexactp(11, 3), StelkError);
}

TEST(TimeseriesMannKendall, NormalApproximationMatchesR) {
    // R 4.2: cor.test(1:n, x, method = "kendall", exact = FALSE, continuity =
    // TRUE): statistic z and p.value.
    struct Case { std::vector<double> x; long long S; double z, p; };
    const Case cases[] = {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 55, 4.2038942985, 2.623614939e-05},
                          {{2, 1, 3, 3, 5, 4, 4, 4, 8, 7, 9, 9, 12}, 0, 3.8230837791, 0.0001317929745},
                          {{5, 5, 4, 6, 3, 3, 2, 2, 2, 1, 0, 1}, 0, -3.5533383729, 0.0003803748561}};
    for (const Case& c : cases) {
        const MannKendallResult r = mannkendall(vec(c.x), static_cast<int>(c.x.size()));
        if (c.S) {
            EXPECT_EQ(r.S, c.S);
        }
        EXPECT_NEAR(r.Z, c.z, 1e-9);
        EXPECT_NEAR(r.p, c.p, 1e-7);
    }
}

TEST(TimeseriesMannKendall, SmallSeriesAndEdgeCases) {
    // Two-sided exact p: four values in order reach only 2/24 (R:
    // cor.test(1:4, 1:4, method = "kendall")$p.value 0.0833333333333), five
    // 2/120 (0.0166666666667).
    struct Case { std::vector<double> x; long long S; double p; const char* conclusion; };
    const Case cases[] = {{{1, 2, 3, 4}, 6, 0.0833333333333, "no statistically significant trend"},
                          {{4, 3, 2, 1}, -6, 0.0833333333333, "no statistically significant trend"},
                          {{1, 2, 3, 4, 5}, 10, 0.0166666666667, "increasing"},
                          {{5, 4, 3, 2, 1}, -10, 0.0166666666667, "decreasing"},
                          {{1, 2, 3, 5, 5}, 9, 0.0166666666667, "increasing"},
                          {{1, MISSING, 2, 3, 4}, 6, 0.0833333333333, "no statistically significant trend"}};
    for (const Case& c : cases) {
        const MannKendallResult r = mannkendall(vec(c.x), static_cast<int>(c.x.size()));
        EXPECT_EQ(r.S, c.S);
        EXPECT_NEAR(r.p, c.p, 1e-11);
        EXPECT_TRUE(mannkendallreport(r).contains(c.conclusion));
        EXPECT_FALSE(mannkendallreport(r).contains("<i>Z</i>"));
    }
    // Eleven equal values: S = 0 and Z = 0 without dividing by zero.
    const MannKendallResult flat = mannkendall(vec(std::vector<double>(11, 3.0)), 11);
    EXPECT_EQ(flat.Z, 0.0);
    EXPECT_DOUBLE_EQ(flat.p, 1.0);
    EXPECT_TRUE(mannkendallreport(flat).contains("<br>There is no statistically significant trend<br>"));
    // A p of exactly 0.05 is no trend.
    MannKendallResult edge;
    edge.S = 3;
    edge.p = 0.05;
    EXPECT_TRUE(mannkendallreport(edge).contains("no statistically significant trend"));
    EXPECT_THROW(mannkendall(vec({1, 2, MISSING}), 3), StelkError);
}

TEST(TimeseriesMannKendall, SCountedByRankIsThePairCount) {
    // S counted by rank against the count over every pair, on series with
    // many ties, runs of equal values, negative values and missing values
    // between them, short and long.
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> level(-6, 6), gap(0, 9);
    for (const int n : {4, 5, 11, 40, 333, 2000}) {
        std::vector<double> x;
        for (int i = 0; i < n; ++i) {
            x.push_back(i % 7 == 3 ? x.empty() ? 0.5 : x.back() : level(gen) + 0.25 * (i % 3));
            if (gap(gen) == 0) x.push_back(MISSING);
        }
        std::vector<double> present;
        for (double v : x)
            if (v != MISSING) present.push_back(v);
        long long S = 0;
        for (std::size_t a = 0; a < present.size(); ++a)
            for (std::size_t b = a + 1; b < present.size(); ++b) S += (present[b] > present[a]) - (present[b] < present[a]);
        const MannKendallResult r = mannkendall(vec(x), static_cast<int>(x.size()));
        EXPECT_EQ(r.n, static_cast<int>(present.size())) << n;
        EXPECT_EQ(r.S, S) << n;
    }
}

TEST_F(ReportWindows, MannKendallWindowKeepsNoCopy) {
    fill(4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    auto* w = openform<TmannkendallForm>(form.get());
    select(4, 4, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least 4 values required"});
    dialogs().clear();
    select(4, 4, 11);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->data(), nullptr);
    const QString text = htmltotext(w->TMSFNCHTMLText1->report());
    EXPECT_EQ(text, "S :\t55\r\nZ :\t" + form->myfloat(54 / std::sqrt(165.0), 5, 2) + "\r\np (no trend):\t" +
                        form->myfloat(w->result().p, 5, 2) +
                        "\r\n\r\nThere is a statistically significant increasing trend\r\n");
}

// ---- Point events --------------------------------------------------------------------

TEST(TimeseriesPointEvents, RegularEventsAndTrends) {
    setrandseed(-2);
    // The Part's worked example: ten events at 1..10.
    const PointEventsResult r = pointevents(vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 10, 999);
    EXPECT_DOUBLE_EQ(r.w, 1.0);
    EXPECT_DOUBLE_EQ(r.T, 10.0);
    EXPECT_DOUBLE_EQ(r.M, 0.0);
    EXPECT_NEAR(r.EM, 0.34688, 1e-5);
    EXPECT_NEAR(r.Z, -4.2878, 1e-4);
    EXPECT_NEAR(r.pZ, 0.000018, 1e-6);
    EXPECT_NEAR(r.U, 0.0, 1e-12);
    EXPECT_NEAR(r.pU, 1.0, 1e-7);
    EXPECT_DOUBLE_EQ(r.pUmc, 1.0);   // every simulation is at least as extreme as U = 0
    EXPECT_LT(r.pZmc, 0.01);
    // Crowded towards the end or the start.
    EXPECT_GT(pointevents(vec({0, 5, 7, 8, 8.5, 9, 9.3, 9.6, 9.8, 10}), 10, 9).U, 0);
    EXPECT_LT(pointevents(vec({0, 0.2, 0.4, 0.7, 1, 1.5, 2, 3, 5, 10}), 10, 9).U, 0);
    // Two events.
    const PointEventsResult two = pointevents(vec({3, 7}), 2, 9);
    EXPECT_DOUBLE_EQ(two.M, 0.0);
    EXPECT_NEAR(two.EM, 1 / std::exp(1.0) - 0.189, 1e-15);
    EXPECT_NEAR(two.U, 0.0, 1e-12);
    EXPECT_THROW(pointevents(vec({4, 4, 4}), 3, 9), StelkError);
    // A span beyond the largest double showed U as NAN, one of denormal
    // numbers as -INF.
    for (const TarrayD& v : {vec({-1e308, 0, 5, 1e308}), vec({0, 5e-324, 1e-323, 2e-323})})
        EXPECT_THROW(pointevents(v, 4, 9), StelkError);
}

TEST(TimeseriesSimulations, ProgressComesInStepsAndAStopEndsTheRun) {
    // The Monte Carlo p runs in the background: its progress moves the bar
    // and is where a stop (the window's, or the program ending) takes hold.
    const TarrayD x = vec({3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4});
    const std::vector<std::pair<const char*, std::function<void(const std::function<void(int)>&)>>> runs = {
        {"runs", [&](const std::function<void(int)>& p) { runstest(x, 20, RunsPreprocessing::Mean, 999, p); }},
        {"point events",
         [&](const std::function<void(int)>& p) {
             TarrayD t = x;
             sortvec(20, t);
             pointevents(t, 20, 999, p);
         }},
    };
    for (const auto& [name, run] : runs) {
        SCOPED_TRACE(name);
        std::vector<int> seen;
        run([&](int percent) { seen.push_back(percent); });
        ASSERT_GE(seen.size(), 9u);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_LE(seen.back(), 100);
        int calls = 0;
        EXPECT_THROW(run([&](int) {
                         if (++calls == 3) throw ComputationStopped();
                     }),
                     ComputationStopped);
        EXPECT_EQ(calls, 3);
    }
}

TEST(TimeseriesStop, LongLoopsHearStopWithinTheirFirstReportedStep) {
    // A stop asked at a loop's look ends the work before its first progress
    // report: on many values one reported step (100 simulated processes,
    // 50 simulated series, 10 time steps, the whole spectrum) ran for
    // seconds without hearing Stop. `at`: the look that asks to stop (the
    // spectrum of events looks 10 times at the events themselves first,
    // then before each simulated series is drawn).
    TarrayD events(4001), times(4001), values(4001);
    for (int i = 1; i <= 4000; ++i) {
        events[i] = i + 0.5 * std::sin(i * 0.7);
        times[i] = i;
        values[i] = std::sin(i * 0.05) + 0.3 * std::cos(i * 1.3);
    }
    using Looks = std::function<void()>;
    using Reports = std::function<void(int)>;
    struct Loop {
        const char* name;
        int at;
        std::function<void(const Reports&, const Looks&)> run;
    };
    const std::vector<Loop> loops = {
        {"point events", 1,
         [&](const Reports& progress, const Looks& look) {
             // Its progress is its look: after the first process it still
             // shows 0 %.
             int seen = 0;
             pointevents(events, 4000, 999, [&](int percent) {
                 if (percent > 0) progress(percent);
                 if (seen++ > 0) look();
             });
         }},
        {"point events spectrum", 12,
         [&](const Reports& progress, const Looks& look) {
             pointspectrum(events, 4000, 2, true, 100, [&](double p) { progress(static_cast<int>(p)); }, look);
         }},
        {"wavelets for unequal spacing", 1,
         [&](const Reports& progress, const Looks& look) {
             WwzResult r = wwzgrids(times, 4000);
             wwztransform(times, values, 4000, r, progress, look);
         }},
        {"multitaper", 1, [&](const Reports&, const Looks& look) { multitaperspec(values, 4000, MultitaperOptions{}, look); }},
    };
    for (const Loop& loop : loops) {
        SCOPED_TRACE(loop.name);
        std::atomic<int> reports{0}, looks{0};
        EXPECT_THROW(loop.run([&](int) { ++reports; },
                              [&] {
                                  // Looks from several threads of a parallel
                                  // loop may still come after the first.
                                  if (++looks >= loop.at) throw ComputationStopped();
                              }),
                     ComputationStopped);
        EXPECT_GE(looks.load(), loop.at);
        EXPECT_EQ(reports.load(), 0);
    }
}

TEST_F(ReportWindows, PointEventsWindowSortsAndRefuses) {
    fill(4, {10, 3, NAN, 1, 2, 4, 5, 6, 7, 8, 9});
    fill(5, {2, 2, 2});
    auto* w = openform<TpointeventsForm>(form.get());
    select(5, 5, 3);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"The event times must not all be equal"});
    dialogs().clear();
    select(4, 4, 1);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least two events required"});
    dialogs().clear();
    select(4, 4, 11);
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_NEAR(w->result().Z, -4.2878, 1e-4);
    const QString text = htmltotext(w->TMSFNCHTMLText1->report());
    EXPECT_TRUE(text.startsWith("Density trend (Laplace test)\r\n\r\nU:\t")) << text.toStdString();
    EXPECT_TRUE(text.contains("Mean waiting time:\t1\r\n"));
}

// ---- Markov chain --------------------------------------------------------------------

TEST(TimeseriesMarkov, AlternatingChainAndEmbedding) {
    // The Part's example; scipy.stats.chi2.sf(6, 1) = 0.014305878435429631.
    const MarkovCounts c = markovcounts(columnsof({{1, 2, 1, 2, 1, 2, 1}}));
    ASSERT_EQ(c.nsyms(), 2);
    EXPECT_DOUBLE_EQ(c.obsfreq[1][2], 3);
    EXPECT_DOUBLE_EQ(c.obsfreq[1][1], 0);
    EXPECT_DOUBLE_EQ(c.obsgrandtot, 6);
    const MarkovTest t = markovtest(c, false);
    EXPECT_DOUBLE_EQ(t.expfreq[2][1], 1.5);
    EXPECT_DOUBLE_EQ(t.expprob[1][1], 0.5);
    EXPECT_DOUBLE_EQ(t.chi2, 6.0);
    EXPECT_DOUBLE_EQ(t.df, 1.0);
    EXPECT_NEAR(t.p, 0.014305878435429631, 1e-8);  // gammq's accuracy
    // Two states embedded: no degrees of freedom, no p.
    EXPECT_EQ(markovtest(c, true).p, MISSING);

    // Three states, embedded (df = (3 - 1)^2 - 3 = 1). The expected
    // off-diagonal counts are q_i q_j T of the quasi-independence fit: at its
    // fixed point each state's off-diagonal steps plus its fitted diagonal
    // T q_i^2 make up q_i T.
    const MarkovCounts c3 = markovcounts(columnsof({{1, 2, 3, 1, 2, 1, 3, 2, 3, 3, 1, 2, 1}}));
    const MarkovTest e = markovtest(c3, true);
    EXPECT_DOUBLE_EQ(e.df, 1.0);
    // Fitted diagonals d_i = T q_i^2 from the off-diagonal products.
    const double d[4] = {0, e.expfreq[1][2] * e.expfreq[1][3] / e.expfreq[2][3],
                         e.expfreq[1][2] * e.expfreq[2][3] / e.expfreq[1][3],
                         e.expfreq[1][3] * e.expfreq[2][3] / e.expfreq[1][2]};
    double o[4] = {0, 0, 0, 0}, T = 0;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j)
            if (j != i) o[i] += c3.obsfreq[i][j];
        T += o[i] + d[i];
    }
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(e.expfreq[i][i], 0.0);
        EXPECT_NEAR(d[i], (o[i] + d[i]) * (o[i] + d[i]) / T, 1e-6 * T);
        double rowsum = 0;
        for (int j = 1; j <= 3; ++j) rowsum += e.expprob[i][j];
        EXPECT_NEAR(rowsum, 1.0, 1e-12);
    }
}

TEST(TimeseriesMarkov, StepsStayInsideColumnsAndJumpGaps) {
    const MarkovCounts c = markovcounts(columnsof({{1, 2}, {2, 1}, {1, MISSING, 2}}));
    EXPECT_DOUBLE_EQ(c.obsfreq[1][2], 2);
    EXPECT_DOUBLE_EQ(c.obsfreq[2][1], 1);
    EXPECT_DOUBLE_EQ(c.obsgrandtot, 3);
    EXPECT_THROW(markovcounts(columnsof({{1, 2, 1, 3}})), StelkError);
}

TEST_F(ReportWindows, MarkovWindowGridAndOptions) {
    fill(4, {1, 2, 1, 2, 1, 2, 1});
    auto* w = openform<TmarkovForm>(form.get());
    select(4, 4, 7);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 3);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 0), "2");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 1), form->myfloat(3, 4, 2));
    EXPECT_EQ(w->chi2Label->text(), form->myfloat(6, 4, 2));
    EXPECT_EQ(w->pLabel->text(), form->myfloat(0.014305878435429631, 4, 2));
    w->matrixCombo->setCurrentIndex(2);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 1), form->myfloat(1.5, 4, 2));
    w->embedCheck->setChecked(true);
    EXPECT_EQ(w->pLabel->text(), "-");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 1), form->myfloat(0, 4, 2));

    // A state without a successor closes the window.
    fill(4, {1, 2, 1, 3, NAN, NAN, NAN});
    select(4, 4, 4);
    QPointer<TmarkovForm> alive(w);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Found states without successors - exiting"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}
