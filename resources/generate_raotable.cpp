// Generates resources/raotable.inc, the upper-tail probabilities of Rao's
// spacing statistic under uniformity, by Monte Carlo simulation. Not part of
// the build: run it by hand when the table must be made again.
//
//   g++ -O2 -std=c++20 -pthread resources/generate_raotable.cpp -o /tmp/raotable
//   /tmp/raotable > resources/raotable.inc
//
// Method: the n spacings of n points placed independently and uniformly on
// the circle are distributed as n independent exponential deviates scaled
// to sum to 360 degrees, so one sample of Rao's U = 1/2 sum |T_i - 360/n|
// needs n exponential deviates and no sorting. For every sample size the
// program draws `samples` values of U and writes P(U >= heading) for the
// headings 45, 50, ..., 220 degrees, rounded to three decimals.
//
// The deviates come from xoshiro256** seeded by splitmix64 from the master
// seed, the sample size and the block number, so the table does not depend
// on the number of threads.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t masterseed = 20240531;
constexpr long long samples = 10'000'000;
constexpr int blocks = 100;  // samples / blocks per block
constexpr int headings = 36;
constexpr std::array<int, 43> sizes = {4,  5,  6,  7,  8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,
                                       19, 20, 21, 22, 23,  24,  25,  26,  27,  28,  29,  30,  35,  40,  45,
                                       50, 75, 100, 150, 200, 300, 400, 500, 600, 700, 800, 900, 1000};

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

struct Xoshiro {
    std::uint64_t s[4];
    explicit Xoshiro(std::uint64_t seed) {
        for (auto& w : s) w = splitmix64(seed);
    }
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t next() {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
    // Uniform in (0, 1]: never 0, so its logarithm is finite.
    double uniform() { return (static_cast<double>(next() >> 11) + 1.0) * 0x1.0p-53; }
};

// Counts of U in [45 + 5k, 45 + 5(k + 1)), the last one open above.
using Histogram = std::array<long long, headings>;

Histogram simulate(int n, int block) {
    Histogram h{};
    Xoshiro rng(masterseed ^ (static_cast<std::uint64_t>(n) << 32) ^ static_cast<std::uint64_t>(block));
    std::vector<double> e(static_cast<std::size_t>(n));
    const long long count = samples / blocks;
    for (long long s = 0; s < count; ++s) {
        double sum = 0.0;
        for (double& v : e) {
            v = -std::log(rng.uniform());
            sum += v;
        }
        const double mean = sum / n;
        double dev = 0.0;
        for (double v : e) dev += std::fabs(v - mean);
        const double U = 180.0 * dev / sum;
        if (U < 45.0) continue;
        int k = static_cast<int>((U - 45.0) / 5.0);
        if (k >= headings) k = headings - 1;
        ++h[static_cast<std::size_t>(k)];
    }
    return h;
}

}  // namespace

int main() {
    const unsigned threads = std::max(1u, std::min(3u, std::thread::hardware_concurrency()));
    std::printf("// Upper-tail probabilities P(U >= heading) of Rao's spacing statistic U\n");
    std::printf("// under uniformity: one row per sample size (4..30, 35, 40, 45, 50, 75,\n");
    std::printf("// 100, 150, 200, 300, ..., 1000), one column per heading 45, 50, ..., 220\n");
    std::printf("// degrees. Made by resources/generate_raotable.cpp: Monte Carlo with\n");
    std::printf("// %lld samples per size, master seed %llu; do not edit by hand.\n", samples,
                static_cast<unsigned long long>(masterseed));
    for (int n : sizes) {
        std::vector<Histogram> parts(blocks);
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (int b = static_cast<int>(t); b < blocks; b += static_cast<int>(threads)) parts[b] = simulate(n, b);
            });
        for (auto& th : pool) th.join();
        Histogram total{};
        for (const auto& p : parts)
            for (int k = 0; k < headings; ++k) total[k] += p[k];
        std::printf("{%d", n);
        long long above = 0;
        std::array<double, headings> p{};
        for (int k = headings - 1; k >= 0; --k) {
            above += total[k];
            p[k] = static_cast<double>(above) / static_cast<double>(samples);
        }
        for (int k = 0; k < headings; ++k) std::printf(", %.3f", p[k]);
        std::printf("},\n");
        std::fflush(stdout);
    }
    return 0;
}
