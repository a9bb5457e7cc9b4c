// The worker pool, the batched permutation loop (its results must be those
// of a loop that takes one permutation at a time, on any number of threads)
// and the packed lower triangle that the permutation statistics scan.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "numlib/distsums.h"
#include "numlib/parallel.h"
#include "numlib/permutation.h"
#include "numlib/random.h"
#include "support/threadcount.h"

using namespace stelk;

namespace {

// A statistic that takes several microseconds, so that the batched loop
// finds it worth spreading over the cores: a weighted sum of the labels.
double slowstatistic(const TarrayI& labels, int n) {
    double s = 0;
    for (int r = 0; r < 30; ++r)
        for (int i = 1; i <= n; ++i) s += std::sin(0.001 * r + i) * labels[i];
    return s;
}

// What a run leaves: every statistic in order, what the yields saw (each
// yield draws once from the stream, as a window would that runs while the
// event loop runs), and the stream's next value afterwards.
struct LoopRun {
    std::vector<double> values;
    std::vector<std::pair<int, double>> yields;
    double next = 0;
};

LoopRun serialrun(int count, int n) {
    setrandseed(-17);
    LoopRun run;
    TarrayI labels(n + 1);
    for (int i = 1; i <= n; ++i) labels[i] = 1 + i % 3;
    permutationloop(
        count,
        [&](int) {
            shufflelabels(labels, n);
            run.values.push_back(slowstatistic(labels, n));
        },
        [&](int i) { run.yields.emplace_back(i, uniformdeviate()); }, 100);
    run.next = uniformdeviate();
    return run;
}

LoopRun batchedrun(int count, int n, std::set<std::thread::id>* threads = nullptr) {
    setrandseed(-17);
    LoopRun run;
    TarrayI labels(n + 1);
    for (int i = 1; i <= n; ++i) labels[i] = 1 + i % 3;
    std::mutex m;
    permutationstatistics(
        count, labels, [&](TarrayI& l) { shufflelabels(l, n); },
        [&](const TarrayI& l) {
            if (threads) {
                std::lock_guard<std::mutex> lock(m);
                threads->insert(std::this_thread::get_id());
            }
            return slowstatistic(l, n);
        },
        [&](int i, double v) {
            EXPECT_EQ(i, static_cast<int>(run.values.size()) + 1);
            run.values.push_back(v);
        },
        {[&](int i) { run.yields.emplace_back(i, uniformdeviate()); }, 100});
    run.next = uniformdeviate();
    return run;
}

}  // namespace

TEST(ParallelFor, RunsEveryIterationOnceAndRethrows) {
    const test::ThreadCount four(4);
    std::vector<std::atomic<int>> hits(1000);
    parallelfor(1000, [&](int k) { ++hits[static_cast<std::size_t>(k)]; });
    for (const auto& h : hits) EXPECT_EQ(h.load(), 1);
    // A loop inside an iteration finds the pool busy and runs serially.
    std::atomic<int> inner{0};
    parallelfor(8, [&](int) { parallelfor(10, [&](int) { ++inner; }); });
    EXPECT_EQ(inner.load(), 80);
    EXPECT_THROW(parallelfor(100,
                             [](int k) {
                                 if (k == 37) throw std::out_of_range("37");
                             }),
                 std::out_of_range);
    // The pool is usable again after an exception.
    std::atomic<int> after{0};
    parallelfor(50, [&](int) { ++after; });
    EXPECT_EQ(after.load(), 50);
    parallelfor(0, [](int) { FAIL(); });
}

// Iterations made on several threads are taken one at a time and in order,
// each after its own making, while later ones are still being made; an
// exception from either side stops the takes at once and is rethrown.
TEST(ParallelOrdered, TakesInOrderWhileMakingAndStopsAtTheFirstException) {
    const test::ThreadCount eight(8);
    const int count = 2000;
    std::vector<int> made(count, -1), taken;
    std::atomic<int> makes{0}, inside{0};
    int makesAtFirstTake = -1;
    bool overlapped = false;
    parallelordered(
        count,
        [&](int k) {
            // Uneven iterations, so that they finish out of order.
            volatile double x = 0;
            for (int i = 0; i < (k * 7919) % 97 * 50; ++i) x = x + i;
            made[static_cast<std::size_t>(k)] = k * 3;
            ++makes;
        },
        [&](int k) {
            overlapped = overlapped || inside.fetch_add(1) != 0;
            if (taken.empty()) makesAtFirstTake = makes.load();
            EXPECT_EQ(made[static_cast<std::size_t>(k)], k * 3);
            taken.push_back(k);
            inside.fetch_sub(1);
        });
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(static_cast<int>(taken.size()), count);
    for (int k = 0; k < count; ++k) EXPECT_EQ(taken[static_cast<std::size_t>(k)], k);
    EXPECT_LT(makesAtFirstTake, count);

    struct Failed {};
    const struct {
        const char* what;
        bool inTake;
    } sides[] = {{"make", false}, {"take", true}};
    for (const auto& side : sides) {
        SCOPED_TRACE(side.what);
        std::vector<int> got;
        EXPECT_THROW(parallelordered(
                         500,
                         [&](int k) {
                             if (!side.inTake && k == 70) throw Failed();
                         },
                         [&](int k) {
                             got.push_back(k);
                             if (side.inTake && k == 50) throw Failed();
                         }),
                     Failed);
        if (side.inTake) {
            ASSERT_EQ(got.size(), 51u);
        } else {
            EXPECT_LE(got.size(), 70u);
        }
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], static_cast<int>(k));
    }
}

TEST(PermutationBatches, GiveExactlyTheSerialLoopsResultsOnAnyNumberOfThreads) {
    const int count = 1234, n = 60;
    const LoopRun serial = serialrun(count, n);
    ASSERT_EQ(serial.values.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(serial.yields.size(), 12u);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const test::ThreadCount t(threads);
        std::set<std::thread::id> used;
        const LoopRun batched = batchedrun(count, n, &used);
        EXPECT_EQ(batched.values, serial.values);
        EXPECT_EQ(batched.yields, serial.yields);
        EXPECT_EQ(batched.next, serial.next);
        if (threads > 1 && std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(used.size(), 1u);
        }
    }
}

TEST(PermutationBatches, GroupedStatisticsCountAsOneAtATime) {
    // Statistics evaluated eight permutations at a time count the same
    // permutations as one at a time, from the same draws, on any number of
    // threads, and leave the stream where the plain loop leaves it.
    const int n = 40, count = 999;
    auto shuffle = [&](TarrayI& l) { shufflelabels(l, n); };
    auto statistic = [&](const TarrayI& l) { return slowstatistic(l, n); };
    TarrayI start(n + 1);
    for (int i = 1; i <= n; ++i) start[i] = 1 + i % 4;
    const double observed = slowstatistic(start, n);
    setrandseed(-5);
    TarrayI one = start;
    const long long plain = permutationcount(count, observed, one, shuffle, statistic);
    const double nextplain = uniformdeviate();
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const test::ThreadCount t(threads);
        setrandseed(-5);
        TarrayI grouped = start;
        std::atomic<int> largest{0};
        const long long c = permutationcountgrouped(
            count, 8, observed, grouped, shuffle, [&](const TarrayI* const* sets, int m, double* values) {
                int seen = largest.load();
                while (m > seen && !largest.compare_exchange_weak(seen, m)) {
                }
                for (int s = 0; s < m; ++s) values[s] = slowstatistic(*sets[s], n);
            });
        EXPECT_EQ(c, plain);
        EXPECT_TRUE(grouped == one);
        EXPECT_EQ(uniformdeviate(), nextplain);
        EXPECT_EQ(largest.load(), 8);
    }
}

TEST(PermutationBatches, PaceOffsetsAndCountingTies) {
    // A pace that continues a running count: yields where i + offset is a
    // multiple of the step.
    std::vector<int> yields;
    TarrayI labels(4, 1);
    permutationstatistics(
        25, labels, [](TarrayI&) {}, [](const TarrayI&) { return 1.0; }, [](int, double) {},
        {[&](int i) { yields.push_back(i); }, 10, 3});
    EXPECT_EQ(yields, std::vector<int>({7, 17}));
    yields.clear();
    permutationstatistics(
        12, labels, [](TarrayI&) {}, [](const TarrayI&) { return 1.0; }, [](int, double) {},
        {[&](int i) { yields.push_back(i); }, 5, -1});
    EXPECT_EQ(yields, std::vector<int>({1, 6, 11}));
    // Ties count; no permutations give no count.
    EXPECT_EQ(permutationcount(
                  10, 1.0, labels, [](TarrayI&) {}, [](const TarrayI&) { return 1.0; }),
              10);
    EXPECT_EQ(permutationcount(
                  0, 1.0, labels, [](TarrayI&) { FAIL(); }, [](const TarrayI&) { return 2.0; }),
              0);
    // An evaluation that throws ends the loop with its exception.
    const test::ThreadCount four(4);
    EXPECT_THROW(permutationcount(
                     300, 0.0, labels, [](TarrayI&) {},
                     [](const TarrayI&) -> double { throw std::out_of_range("statistic"); }),
                 std::out_of_range);
}

TEST(PermutationsFor, TheAskedCountUntilTheWorkPassesItsBudget) {
    struct Case {
        int asked;
        long long values;
        int expected;
    };
    const Case cases[] = {
        {99999, 3000, 99999},       // small samples keep every permutation
        {99999, 5000, 99999},       // 5e8 moves: at the budget, still all
        {99999, 5001, 9999},        // one past it: the next count that fits
        {99999, 50000, 9999},       // 9999 x 50,000 is just under the budget
        {99999, 50006, 999},
        {9999, 800000, 999},        // four columns of 200,000
        {99999, 50000000, 999},     // never fewer than 999
        {500, 50000000, 500},       // nor more than asked
        {5000, 1000000, 999},
        {0, 800000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + " x " + std::to_string(c.values));
        EXPECT_EQ(permutationsfor(c.asked, c.values), c.expected);
    }
}

TEST(LowerTriangle, WithinGroupSumsAgainstPairByPairSums) {
    std::uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int n : {0, 1, 2, 3, 5, 8, 9, 16, 17, 40}) {
        for (bool whole : {true, false}) {
            SCOPED_TRACE(n);
            TarrayDD d(n + 1, n + 1, 0.0);
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j)
                    d[i][j] = whole ? static_cast<double>(next() % 1000) / 2 : (next() % 100000) / 997.0;
            TarrayI labels(n + 1);
            for (int i = 1; i <= n; ++i) labels[i] = 1 + static_cast<int>(next() % 3);
            const LowerTriangle t(d, n);
            std::vector<double> expect(4, 0.0);
            double total = 0;
            for (int i = 2; i <= n; ++i)
                for (int j = 1; j < i; ++j) {
                    total += d[i][j];
                    if (labels[i] == labels[j]) expect[labels[i]] += d[i][j];
                }
            std::vector<double> sums;
            t.withinsums(labels, 3, sums);
            ASSERT_EQ(sums.size(), 4u);
            EXPECT_EQ(t.sum(), total);  // the same order
            const double within = t.within(labels);
            for (int g = 1; g <= 3; ++g) {
                if (whole) {
                    // Halves add exactly in any order.
                    EXPECT_EQ(sums[g], expect[g]);
                } else {
                    EXPECT_NEAR(sums[g], expect[g], 1e-12 * std::max(1.0, expect[g]));
                }
            }
            if (whole) {
                EXPECT_EQ(within, expect[1] + expect[2] + expect[3]);
            }
            // Each row's part in four interleaved partial sums, as the scan
            // adds it: the same bits.
            std::vector<double> fourlane(4, 0.0);
            for (int i = 2; i <= n; ++i) {
                double a[4] = {0, 0, 0, 0};
                const int m = i - 1;
                int j = 1;
                for (; j + 3 <= m; j += 4)
                    for (int k = 0; k < 4; ++k) a[k] += labels[j + k] == labels[i] ? d[i][j + k] : 0.0;
                for (; j <= m; ++j) a[0] += labels[j] == labels[i] ? d[i][j] : 0.0;
                fourlane[labels[i]] += (a[0] + a[1]) + (a[2] + a[3]);
            }
            for (int g = 1; g <= 3; ++g) EXPECT_EQ(sums[g], fourlane[g]) << g;
            // Several labellings at once give each its own sums to the last bit.
            std::vector<TarrayI> others(3, labels);
            for (TarrayI& o : others)
                for (int i = 1; i <= n; ++i) o[i] = 1 + static_cast<int>(next() % 3);
            const TarrayI* sets[3] = {&others[0], &others[1], &others[2]};
            std::vector<double> together[3];
            t.withinsums(sets, 3, 3, together);
            for (int s = 0; s < 3; ++s) {
                std::vector<double> alone;
                t.withinsums(others[static_cast<std::size_t>(s)], 3, alone);
                EXPECT_EQ(together[s], alone) << s;
            }
        }
    }
    // Labels outside 1..groups are refused, not read past the sums.
    std::vector<double> sums;
    EXPECT_THROW(LowerTriangle(TarrayDD(4, 4, 1.0), 3).withinsums(TarrayI::fromValues({1, 2, 5}), 3, sums),
                 std::out_of_range);
}
