#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "numlib/pointpattern.h"
#include "numlib/random.h"

using namespace stelk;

TEST(PointPattern, PatternsTakeTheStreamXBeforeYPointByPoint) {
    const PatternRect rect{2, 6, -1, 1};
    setrandseed(-5);
    TarrayD x, y;
    drawpattern(4, rect, x, y);
    setrandseed(-5);
    for (int k = 1; k <= 4; ++k) {
        const double u = uniformdeviate(), v = uniformdeviate();
        EXPECT_DOUBLE_EQ(x[k], u * 4 + 2);
        EXPECT_DOUBLE_EQ(y[k], v * 2 - 1);
    }
    EXPECT_EQ(x.length(), 5u);
}

TEST(PointPattern, SimulationRowsProgressAndMeans) {
    // The statistic writes the pattern number into every bin and returns it
    // as the mean, so rows and means show where each pattern went.
    int calls = 0;
    std::vector<int> shown;
    const PatternSimulation sim = simulatepatterns(
        25, 3, 2, PatternRect{0, 1, 0, 1},
        [&](const TarrayD& x, const TarrayD&, TarrayD& row) {
            ++calls;
            EXPECT_EQ(x.length(), 4u);
            row[1] = calls;
            row[2] = -calls;
            return static_cast<double>(calls);
        },
        [&](int percent) {
            if (percent >= 0) shown.push_back(percent);
        });
    EXPECT_EQ(calls, 25);
    EXPECT_EQ(shown, (std::vector<int>{40, 80}));  // patterns 10 and 20
    for (int i = 1; i <= 25; ++i) {
        EXPECT_DOUBLE_EQ(sim.all[i][1], i);
        EXPECT_DOUBLE_EQ(sim.all[i][2], -i);
        EXPECT_DOUBLE_EQ(sim.means[i], i);
    }
    EXPECT_DOUBLE_EQ(sim.meanofmeans, 13.0);
    // 999 patterns end at 99 (990 * 100 / 999 = 99.099...).
    std::vector<int> last;
    simulatepatterns(
        999, 1, 1, PatternRect{0, 1, 0, 1}, [](const TarrayD&, const TarrayD&, TarrayD&) { return 0.0; },
        [&](int percent) {
            if (percent >= 0) last.push_back(percent);
        });
    ASSERT_EQ(last.size(), 99u);
    EXPECT_EQ(last.back(), 99);
}

TEST(PointPattern, EnvelopePositionsAndMean) {
    // Column 1 holds 400..1 (reversed), column 2 the squares of 1..400.
    TarrayDD all(401, 3);
    for (int i = 1; i <= 400; ++i) {
        all[i][1] = 401 - i;
        all[i][2] = static_cast<double>(i) * i;
    }
    TarrayD lo, hi, mean;
    patternenvelopes(all, 400, 2, 10, 390, lo, hi);
    EXPECT_DOUBLE_EQ(lo[1], 10);
    EXPECT_DOUBLE_EQ(hi[1], 390);
    EXPECT_DOUBLE_EQ(lo[2], 100);
    EXPECT_DOUBLE_EQ(hi[2], 390.0 * 390);
    patternenvelopes(all, 400, 2, 25, 374, lo, hi, &mean);
    EXPECT_DOUBLE_EQ(lo[1], 25);
    EXPECT_DOUBLE_EQ(mean[1], 200.5);
    EXPECT_DOUBLE_EQ(mean[2], 400.0 * 401 * 801 / 6 / 400);
}

TEST(PointPattern, TwoSidedPOfTheMeanDistance) {
    // Means 1..9 around the expected 5: |m - 5| >= |obs - 5|.
    const TarrayD means = TarrayD::fromValues({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_DOUBLE_EQ(meandistancep(means, 9, 5.0, 5.0), 1.0);  // every pattern counts
    EXPECT_DOUBLE_EQ(meandistancep(means, 9, 5.0, 8.0), 0.5);  // 1, 2, 8, 9, plus one, of 10
    EXPECT_DOUBLE_EQ(meandistancep(means, 9, 5.0, 2.0), 0.5);  // the same from below
    EXPECT_DOUBLE_EQ(meandistancep(means, 9, 5.0, 100.0), 0.1);
}

TEST(PointPattern, ConcurrentSimulationsDrawWholePatterns) {
    // Two simulations at once: each pattern's 2N draws are taken under one
    // lock, so both runs together consume exactly the stream of one thread
    // drawing all patterns in some order, pattern by pattern.
    const int N = 50, S = 40;
    setrandseed(-3);
    std::vector<std::vector<double>> single;
    {
        TarrayD x, y;
        for (int i = 0; i < 2 * S; ++i) {
            drawpattern(N, PatternRect{0, 1, 0, 1}, x, y);
            single.push_back(std::vector<double>(x.storage().begin() + 1, x.storage().end()));
        }
    }
    setrandseed(-3);
    std::vector<std::vector<double>> seen[2];
    auto run = [&](int t) {
        simulatepatterns(S, N, 1, PatternRect{0, 1, 0, 1}, [&](const TarrayD& x, const TarrayD&, TarrayD&) {
            seen[t].push_back(std::vector<double>(x.storage().begin() + 1, x.storage().end()));
            return 0.0;
        });
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    int found = 0;
    for (const auto& run : seen)
        for (const auto& pattern : run)
            for (const auto& p : single)
                if (p == pattern) {
                    ++found;
                    break;
                }
    EXPECT_EQ(found, 2 * S);
}

TEST(PointPattern, PatternsEvaluatedOnAllCoresMatchOneAfterTheOther) {
    // The statistic (sum and largest x, first and last y) depends on the
    // pattern only, so the same seed must give the same rows and means
    // whether the patterns are evaluated on all cores or one at a time;
    // the progress calls are the same too.
    const PatternRect rect{-2, 3, 10, 11};
    auto statistic = [](const TarrayD& x, const TarrayD& y, TarrayD& row) {
        double sum = 0, top = -1e300;
        for (std::size_t k = 1; k < x.length(); ++k) {
            sum += x[k];
            top = std::max(top, x[k]);
        }
        row[1] = top;
        row[2] = y[1];
        row[3] = y[y.length() - 1];
        return sum;
    };
    auto run = [&](bool concurrent, std::vector<int>& shown) {
        setrandseed(-11);
        return simulatepatterns(
            137, 25, 3, rect, statistic,
            [&](int percent) {
                if (percent >= 0) shown.push_back(percent);
            },
            concurrent);
    };
    std::vector<int> shownserial, shownconcurrent;
    const PatternSimulation serial = run(false, shownserial);
    const PatternSimulation concurrent = run(true, shownconcurrent);
    EXPECT_EQ(shownserial, shownconcurrent);
    for (int i = 1; i <= 137; ++i) {
        for (int j = 1; j <= 3; ++j) ASSERT_EQ(concurrent.all[i][j], serial.all[i][j]) << i << " " << j;
        ASSERT_EQ(concurrent.means[i], serial.means[i]) << i;
    }
    EXPECT_EQ(concurrent.meanofmeans, serial.meanofmeans);
    // Not all patterns alike: the rows really come from the stream.
    EXPECT_NE(serial.all[1][1], serial.all[2][1]);
}
