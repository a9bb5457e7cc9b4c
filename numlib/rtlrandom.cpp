/*
 * Serves uniform, integer and normal draws from one process-wide engine, seeded from the clock on
 * first use. Every access to the engine holds rtlMutex. The integer and normal draws reach it
 * through rtlRandom(), which locks for itself.
 */
#include "rtlrandom.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <random>

namespace stelk {

namespace {
std::mutex rtlMutex;
std::mt19937& engine() {
    static std::mt19937 e(static_cast<std::uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return e;
}
}  // namespace

void rtlRandomize() {
    std::lock_guard<std::mutex> lock(rtlMutex);
    engine().seed(static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

void rtlRandSeed(std::uint32_t seed) {
    std::lock_guard<std::mutex> lock(rtlMutex);
    engine().seed(seed);
}

double rtlRandom() {
    std::lock_guard<std::mutex> lock(rtlMutex);
    // 53 random bits, so the value never reaches 1.
    std::uint64_t a = engine()() >> 5, b = engine()() >> 6;
    // a gives 27 high bits and b 26 low ones, so a * 2^26 + b is at most 2^53 - 1.
    return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) / 9007199254740992.0;
}

int rtlRandom(int n) {
    if (n <= 0) return 0;
    int k = static_cast<int>(rtlRandom() * n);
    return k < n ? k : n - 1;
}

double Tgasdev::next() {
    if (iset == 0) {
        double s, t, r;
        do {
            s = 2 * rtlRandom() - 1;
            t = 2 * rtlRandom() - 1;
            // r must lie in (0, 1): at 0 the logarithm and the division below break down.
            r = s * s + t * t;
        } while (r >= 1 || r == 0);
        const double fac = std::sqrt(-2 * std::log(r) / r);
        gset = s * fac;
        iset = 1;
        return t * fac;
    }
    iset = 0;
    return gset;
}

}  // namespace stelk
