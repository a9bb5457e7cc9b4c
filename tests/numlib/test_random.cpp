// The shared random stream: bit-for-bit against an independent computation of
// the same recurrence, and the deviates' distributions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "numlib/random.h"
#include "numlib/specfunc.h"

using namespace stelk;

namespace {

// The reference stream below comes from this independent Python script, which
// uses exact big-integer arithmetic instead of Schrage's method:
//
//   M = 2147483647
//   def run(seed, count, reseed_at=None, reseed=None):
//       s = max(-seed, 1) if seed < 0 else 1
//       table = [0]*32
//       for j in range(39, -1, -1):
//           s = 16807 * s % M
//           if j < 32: table[j] = s
//       y = table[0]; out = []
//       for i in range(count):
//           if i == reseed_at: s = reseed
//           s = 16807 * s % M
//           j = y // 67108864; y = table[j]; table[j] = s
//           out.append(min(y / M, 0.9999999))
//       return out
//
//   run(-2, 110)[:8], run(-2, 110)[100:105], run(-123456789, 3),
//   run(-2, 60, reseed_at=5, reseed=12345)[55:60]
const double kSeedMinus2First[] = {0.34229876815448457, 0.4023811888892116, 0.3078379245977094,
                                   0.8206416609793165,  0.06914422105492289, 0.5128209719028421,
                                   0.8608729894556445,  0.6619306922247311};
const double kSeedMinus2After100[] = {0.026547404484146928, 0.7020304960673817, 0.304117371935452,
                                      0.7739813242917793, 0.2950660066190483};
const double kSeedBig[] = {0.9119770284332228, 0.06172722906886005, 0.3969884758801146};
const double kPositiveReseed[] = {0.03410877661505191, 0.3072250011876342, 0.19788841865858456,
                                  0.3347999171050265, 0.6045397038592676};

void restart(std::int32_t seed = -2) {
    setrandseed(seed);
    setgausscache(0);
}

// Upper-tail p of a chi-square goodness-of-fit of counts against
// probabilities, pooling cells with an expectation below 5.
double goodnessOfFit(const std::map<std::int64_t, long>& counts, long draws, std::int64_t n, double p) {
    double chi2 = 0, expectedPool = 0, observedPool = 0;
    int cells = 0;
    for (std::int64_t k = 0; k <= n; ++k) {
        const double logpmf = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                              k * std::log(p) + (n - k) * std::log1p(-p);
        expectedPool += draws * std::exp(logpmf);
        auto it = counts.find(k);
        observedPool += it == counts.end() ? 0 : it->second;
        if (expectedPool >= 5) {
            chi2 += (observedPool - expectedPool) * (observedPool - expectedPool) / expectedPool;
            ++cells;
            expectedPool = observedPool = 0;
        }
    }
    if (expectedPool > 0) {
        chi2 += (observedPool - expectedPool) * (observedPool - expectedPool) / std::max(expectedPool, 1e-300);
        ++cells;
    }
    return gammq((cells - 1) / 2.0, chi2 / 2);
}

}  // namespace

TEST(RandomStream, MatchesIndependentRecurrence) {
    restart();
    std::vector<double> v;
    for (int i = 0; i < 105; ++i) v.push_back(uniformdeviate());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], kSeedMinus2First[i]) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[100 + i], kSeedMinus2After100[i]) << i;
    restart(-123456789);
    for (double x : kSeedBig) EXPECT_EQ(uniformdeviate(), x);
}

TEST(RandomStream, DrawsAreOutputsOfTheMinimalStandardGenerator) {
    // Every value handed out is one of the first outputs of x -> 16807 x mod
    // (2^31 - 1) started from 2, merely reordered by the shuffle.
    std::minstd_rand0 lcg(2);
    std::set<std::uint32_t> outputs;
    for (int i = 0; i < 200; ++i) outputs.insert(static_cast<std::uint32_t>(lcg()));
    restart();
    for (int i = 0; i < 100; ++i) {
        const double u = uniformdeviate();
        EXPECT_TRUE(outputs.count(static_cast<std::uint32_t>(std::llround(u * 2147483647.0)))) << i;
    }
}

TEST(RandomStream, LongRunsAndExtremeSeedsFollowTheStandardLibrarysGenerator) {
    // The shuffle over std::minstd_rand0, which computes 16807 x mod
    // (2^31 - 1) exactly, for a million draws; then continued from the
    // largest and the smallest seeds the generator can hold.
    std::minstd_rand0 lcg(2);
    std::int32_t table[32];
    for (int j = 39; j >= 0; --j) {
        const auto x = static_cast<std::int32_t>(lcg());
        if (j < 32) table[j] = x;
    }
    std::int32_t y = table[0];
    auto next = [&] {
        const auto x = static_cast<std::int32_t>(lcg());
        const int j = y / 67108864;
        y = table[j];
        table[j] = x;
        return std::min(y / 2147483647.0, 0.9999999);
    };
    restart();
    for (int i = 0; i < 1000000; ++i) ASSERT_EQ(uniformdeviate(), next()) << i;
    for (std::uint32_t seed : {2147483646u, 1u, 16807u, 127773u}) {
        setrandseed(static_cast<std::int32_t>(seed));
        lcg.seed(seed);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(uniformdeviate(), next()) << seed << " " << i;
    }
}

TEST(RandomStream, NegativeSeedRestartsAndPositiveSeedContinues) {
    restart();
    const double first = uniformdeviate();
    restart();
    EXPECT_EQ(uniformdeviate(), first);
    restart();
    for (int i = 0; i < 5; ++i) uniformdeviate();
    setrandseed(12345);  // keeps the shuffle table
    std::vector<double> v;
    for (int i = 5; i < 60; ++i) v.push_back(uniformdeviate());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[50 + i], kPositiveReseed[i]) << i;
    // The ten values after the reseed still come from the old table.
    EXPECT_EQ(v[0], kSeedMinus2First[5]);
}

TEST(RandomStream, RangeAndMean) {
    restart(-7);
    double lo = 1, hi = 0, sum = 0;
    const int n = 1000000;
    for (int i = 0; i < n; ++i) {
        const double u = uniformdeviate();
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        sum += u;
    }
    EXPECT_GT(lo, 0.0);
    EXPECT_LE(hi, 0.9999999);
    EXPECT_NEAR(sum / n, 0.5, 5 * std::sqrt(1.0 / 12 / n));
}

TEST(RandomStream, DegenerateSeedsDoNotStallTheStream) {
    restart();
    uniformdeviate();
    setrandseed(0);
    double lo = 1;
    for (int i = 0; i < 200; ++i) lo = std::min(lo, uniformdeviate());
    EXPECT_GT(lo, 0.0);
    setrandseed(2147483647);
    for (int i = 0; i < 200; ++i) lo = std::min(lo, uniformdeviate());
    EXPECT_GT(lo, 0.0);
}

TEST(NormalDeviate, PolarPairAndCache) {
    // Independent evaluation of the polar method from the same uniforms.
    restart();
    double a, b, r;
    do {
        a = 2 * uniformdeviate() - 1;
        b = 2 * uniformdeviate() - 1;
        r = a * a + b * b;
    } while (r >= 1 || r == 0);
    const double f = std::sqrt(-2 * std::log(r) / r);
    const double next = uniformdeviate();

    restart();
    EXPECT_DOUBLE_EQ(normaldeviate(), b * f);
    EXPECT_DOUBLE_EQ(normaldeviate(), a * f);  // the cached partner, no uniforms used
    EXPECT_EQ(uniformdeviate(), next);

    // Clearing the cache drops the stored partner.
    restart();
    normaldeviate();
    setgausscache(0);
    EXPECT_NE(normaldeviate(), a * f);
}

TEST(NormalDeviate, Moments) {
    restart(-11);
    const int n = 400000;
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (int i = 0; i < n; ++i) {
        const double z = normaldeviate();
        s1 += z;
        s2 += z * z;
        s3 += z * z * z;
        s4 += z * z * z * z;
    }
    EXPECT_NEAR(s1 / n, 0, 5 / std::sqrt(n));
    EXPECT_NEAR(s2 / n, 1, 5 * std::sqrt(2.0 / n));
    EXPECT_NEAR(s3 / n, 0, 5 * std::sqrt(15.0 / n));
    EXPECT_NEAR(s4 / n, 3, 5 * std::sqrt(96.0 / n));
}

TEST(GammaDeviate, SmallOrdersUseExactlyKUniforms) {
    restart();
    const double u1 = uniformdeviate(), u2 = uniformdeviate(), u3 = uniformdeviate(), u4 = uniformdeviate();
    restart();
    EXPECT_DOUBLE_EQ(gammadeviate(3), -std::log(u1 * u2 * u3));
    EXPECT_EQ(uniformdeviate(), u4);
    restart();
    EXPECT_EQ(gammadeviate(0), 0.0);
    EXPECT_EQ(gammadeviate(-4), 0.0);
    EXPECT_EQ(uniformdeviate(), u1);  // nothing was drawn
}

TEST(GammaDeviate, Moments) {
    restart(-5);
    for (int k : {1, 4, 6, 9, 30}) {
        const int n = 200000;
        double s1 = 0, s2 = 0;
        for (int i = 0; i < n; ++i) {
            const double g = gammadeviate(k);
            ASSERT_GT(g, 0.0);
            s1 += g;
            s2 += g * g;
        }
        const double mean = s1 / n;
        const double var = s2 / n - mean * mean;
        // Gamma(k, 1): mean k, variance k, fourth central moment 3k^2 + 6k.
        EXPECT_NEAR(mean, k, 5 * std::sqrt(k / double(n))) << k;
        EXPECT_NEAR(var, k, 5 * std::sqrt((2.0 * k * k + 6.0 * k) / n)) << k;
    }
}

TEST(BinomialDeviate, Edges) {
    restart();
    EXPECT_EQ(binomialdeviate(17, 1), 17);
    EXPECT_EQ(binomialdeviate(17, 0.99999995), 17);
    EXPECT_EQ(binomialdeviate(17, 0), 0);
    EXPECT_EQ(binomialdeviate(17, 5e-8), 0);
    EXPECT_EQ(binomialdeviate(0, 0.4), 0);
    // p above one half is n minus a deviate drawn with 1 - p.
    for (std::int64_t n : {20, 500}) {
        restart();
        std::vector<std::int64_t> hi;
        for (int i = 0; i < 50; ++i) hi.push_back(binomialdeviate(n, 0.8));
        restart();
        for (int i = 0; i < 50; ++i) EXPECT_EQ(hi[i], n - binomialdeviate(n, 0.2)) << n;
    }
}

TEST(BinomialDeviate, DistributionMatchesTheBinomial) {
    struct Case {
        std::int64_t n;
        double p;
    };
    // Inversion (mean up to 30) and BTPE (above) alike.
    const Case cases[] = {{20, 0.3}, {100, 0.3}, {31, 0.97}, {200, 0.3}, {1000, 0.45}, {100000, 0.6}};
    restart(-3);
    for (const Case& c : cases) {
        const long draws = 200000;
        std::map<std::int64_t, long> counts;
        double sum = 0;
        for (long i = 0; i < draws; ++i) {
            const std::int64_t x = binomialdeviate(c.n, c.p);
            ASSERT_GE(x, 0);
            ASSERT_LE(x, c.n);
            ++counts[x];
            sum += static_cast<double>(x);
        }
        const double mean = c.n * c.p, sd = std::sqrt(c.n * c.p * (1 - c.p));
        EXPECT_NEAR(sum / draws, mean, 5 * sd / std::sqrt(draws)) << c.n << " " << c.p;
        EXPECT_GT(goodnessOfFit(counts, draws, c.n, c.p), 1e-4) << c.n << " " << c.p;
    }
}

TEST(RandomStreamLock, ALoneRunDrawsTheSameNumbersWhateverItsBatches) {
    // Single draws, then the same sequence in batches of different sizes,
    // with nested single draws and normal deviates inside a batch.
    restart();
    std::vector<double> reference;
    for (int i = 0; i < 5000; ++i) reference.push_back(i % 7 == 3 ? normaldeviate() : uniformdeviate());

    restart();
    std::vector<double> batched;
    for (int size : {1, 10, 1023, 1024, 1025, 3000}) {
        RandomStreamLock batch;
        for (int j = 0; j < size && batched.size() < reference.size(); ++j) {
            const std::size_t i = batched.size();
            batched.push_back(i % 7 == 3 ? (i % 2 ? batch.normal() : normaldeviate())
                                         : (i % 2 ? batch.uniform() : uniformdeviate()));
        }
    }
    ASSERT_EQ(batched.size(), reference.size());
    EXPECT_TRUE(batched == reference);

    // Many uniform draws at once, across the end of a turn.
    restart();
    std::vector<double> single;
    for (int i = 0; i < 3000; ++i) single.push_back(uniformdeviate());
    restart();
    std::vector<double> many(3000);
    {
        RandomStreamLock batch;
        batch.uniforms(many.data(), 1);
        batch.uniforms(many.data() + 1, 2999);
    }
    EXPECT_TRUE(many == single);
}

TEST(RandomStreamLock, ThreadsDrawingAtOnceShareOneUnbrokenStream) {
    // A batch holder and a thread of single draws: together they take every
    // value of the stream exactly once, each in the stream's order.
    const int each = 100000;
    restart();
    std::vector<double> reference;
    for (int i = 0; i < 2 * each; ++i) reference.push_back(uniformdeviate());

    restart();
    std::vector<double> a, b;
    std::thread holder([&] {
        for (int batch = 0; batch < each / 500; ++batch) {
            RandomStreamLock hold;
            for (int i = 0; i < 500; ++i) a.push_back(hold.uniform());
        }
    });
    std::thread single([&] {
        for (int i = 0; i < each; ++i) b.push_back(uniformdeviate());
    });
    holder.join();
    single.join();
    auto subsequence = [&](const std::vector<double>& part) {
        std::size_t k = 0;
        for (double r : reference)
            if (k < part.size() && part[k] == r) ++k;
        return k == part.size();
    };
    EXPECT_TRUE(subsequence(a));
    EXPECT_TRUE(subsequence(b));
    std::vector<double> all = a;
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    std::sort(reference.begin(), reference.end());
    EXPECT_TRUE(all == reference);
}

TEST(RandomStreamLock, AWaitingThreadDrawsWhileAHolderGoesOnDrawing) {
    // The holder keeps its lock and draws until the other thread's single
    // draw has come through; with a lock held for the whole run the other
    // thread would wait until the holder gave up after its last draw.
    restart();
    std::atomic<bool> holding{false}, drawn{false};
    long holderDraws = 0;
    const long giveUp = 200000000;
    std::thread holder([&] {
        RandomStreamLock hold;
        holding = true;
        while (!drawn && holderDraws < giveUp) {
            hold.uniform();
            ++holderDraws;
        }
    });
    while (!holding) std::this_thread::yield();
    const double u = uniformdeviate();
    drawn = true;
    holder.join();
    EXPECT_GT(u, 0);
    EXPECT_LT(holderDraws, giveUp);
}
