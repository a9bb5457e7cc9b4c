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

TEST(TimeseriesMannKendall, TableIsItsGeneratorsAndRsExactP) {
    // R 4.2: cor.test(1:n, x, method = "kendall", exact = TRUE, alternative =
    // "greater")$p.value for permutations x with d discordant pairs, S = T - 2d.
    const std::vector<std::vector<std::pair<int, double>>> R = {
        {{6, 0.0416666666667}, {4, 0.166666666667}, {2, 0.375}, {0, 0.625}},
        {{10, 0.00833333333333}, {8, 0.0416666666667}, {6, 0.116666666667}, {4, 0.241666666667},
         {2, 0.408333333333}, {0, 0.591666666667}},
        {{15, 0.00138888888889}, {13, 0.00833333333333}, {11, 0.0277777777778}, {9, 0.0680555555556},
         {7, 0.136111111111}, {5, 0.234722222222}, {3, 0.359722222222}, {1, 0.5}},
        {{21, 0.000198412698413}, {19, 0.00138888888889}, {17, 0.00535714285714}, {15, 0.0150793650794},
         {13, 0.0345238095238}, {11, 0.0680555555556}, {9, 0.119444444444}, {7, 0.190674603175},
         {5, 0.280952380952}, {3, 0.38630952381}, {1, 0.5}},
        {{28, 2.48015873016e-05}, {26, 0.000198412698413}, {24, 0.000868055555556}, {22, 0.00275297619048},
         {20, 0.00706845238095}, {18, 0.0155753968254}, {16, 0.030505952381}, {14, 0.0543402777778},
         {12, 0.0894345238095}, {10, 0.137549603175}, {8, 0.199379960317}, {6, 0.274206349206},
         {4, 0.359771825397}, {2, 0.452430555556}, {0, 0.547569444444}},
        {{36, 2.75573192243e-06}, {34, 2.48015873016e-05}, {32, 0.000121252204586}, {30, 0.000427138447972},
         {28, 0.00121252204586}, {26, 0.00294312169312}, {24, 0.00633267195767}, {22, 0.0123704805996},
         {20, 0.0223076499118}, {18, 0.0375881834215}, {16, 0.0597194664903}, {14, 0.0900903880071},
         {12, 0.12975914903}, {10, 0.17924382716}, {8, 0.238354276896}, {6, 0.306101190476},
         {4, 0.380707120811}, {2, 0.459727733686}, {0, 0.540272266314}},
        {{45, 2.75573192265e-07}, {43, 2.75573192243e-06}, {41, 1.4880952381e-05}, {39, 5.75947971782e-05},
         {37, 0.000178847001764}, {35, 0.000473159171076}, {33, 0.00110642636684}, {31, 0.00234347442681},
         {29, 0.00457423941799}, {27, 0.00833305776014}, {25, 0.014304728836}, {23, 0.023311287478},
         {21, 0.0362750771605}, {19, 0.0541567460317}, {17, 0.0778709215168}, {15, 0.108186728395},
         {13, 0.14562417328}, {11, 0.190359898589}, {9, 0.242156360229}, {7, 0.300326829806},
         {5, 0.363744764109}, {3, 0.430900297619}, {1, 0.5}}};
    for (int n = 4; n <= 10; ++n) {
        const std::vector<double> row = mannkendalltablerow(n);
        ASSERT_EQ(static_cast<int>(row.size()), n * (n - 1) / 2 + 1);
        for (int k = 0; k < static_cast<int>(row.size()); ++k)
            EXPECT_EQ(mannkendalltable(n, k), row[static_cast<std::size_t>(k)]) << n << " " << k;
        for (auto [S, p] : R[static_cast<std::size_t>(n - 4)]) {
            // Rounded to three decimals, or to two significant digits below
            // 0.01 (half a unit of the last digit; the n = 8 entry 0.00019
            // of 0.000198 stays within a whole unit).
            const double unit = p >= 0.01 ? 0.001 : std::pow(10.0, std::floor(std::log10(p)) - 1);
            const double tol = n == 8 && S == 26 ? unit : unit / 2;
            EXPECT_NEAR(mannkendalltable(n, S), p, tol * (1 + 1e-9)) << n << " " << S;
            // S takes every second value: the entry below an attainable S is equal.
            if (S > 0 && S < n * (n - 1) / 2) {
                EXPECT_EQ(mannkendalltable(n, S - 1), mannkendalltable(n, S));
            }
        }
    }
    EXPECT_EQ(mannkendalltable(8, 25), 0.00019);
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
    struct Case { std::vector<double> x; long long S; double p; const char* conclusion; };
    const Case cases[] = {{{1, 2, 3, 4}, 6, 0.042, "increasing"},
                          {{4, 3, 2, 1}, -6, 0.042, "decreasing"},
                          {{1, 2, 3, 4, 5}, 10, 0.0083, "increasing"},
                          {{1, 2, 3, 5, 5}, 9, 0.0083, "increasing"},
                          {{1, MISSING, 2, 3, 4}, 6, 0.042, "increasing"}};
    for (const Case& c : cases) {
        const MannKendallResult r = mannkendall(vec(c.x), static_cast<int>(c.x.size()));
        EXPECT_EQ(r.S, c.S);
        EXPECT_EQ(r.p, c.p);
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
