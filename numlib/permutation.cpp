#include "permutation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "parallel.h"
#include "random.h"

namespace stelk {

namespace {

int drawposition(int m) {
    const int r = static_cast<int>(uniformdeviate() * m) + 1;
    return std::min(r, m);
}

// A batch whose statistics take less than this on one core is evaluated
// there: waking the other cores would cost about as much as it saves.
constexpr double parallelbatchseconds = 200e-6;

}  // namespace

void shufflelabels(TarrayI& labels, int n) {
    if (n < 2) return;
    // The pass's draws in one batch: the same numbers of the stream as one
    // draw at a time, without taking the stream for each.
    thread_local std::vector<double> u;
    u.resize(static_cast<std::size_t>(n - 1));
    {
        RandomStreamLock lock;
        lock.uniforms(u.data(), n - 1);
    }
    labels[n];  // bounds checked once for the whole pass
    std::int32_t* v = labels.data();
    for (int m = n; m >= 2; --m) {
        const int r = std::min(static_cast<int>(u[static_cast<std::size_t>(n - m)] * m) + 1, m);
        std::swap(v[r], v[m]);
    }
}

void shufflepositions(TarrayI& labels, const std::vector<int>& positions) {
    for (int k = static_cast<int>(positions.size()); k >= 2; --k) {
        const int r = drawposition(k);
        std::swap(labels[positions[r - 1]], labels[positions[k - 1]]);
    }
}

void exchangelabels(TarrayI& labels, int n, int exchanges) {
    for (int e = 0; e < exchanges; ++e) {
        const int a = drawposition(n);
        const int b = drawposition(n);
        std::swap(labels[a], labels[b]);
    }
}

int permutationsfor(int asked, long long values) {
    if (asked <= 0 || static_cast<double>(asked) * static_cast<double>(values) <= static_cast<double>(permutationwork))
        return asked;
    for (const int fewer : {9999, 999})
        if (fewer < asked && static_cast<double>(fewer) * static_cast<double>(values) <= static_cast<double>(permutationwork))
            return fewer;
    return std::min(asked, 999);
}

bool atleast(double permuted, double observed) {
    if (permuted >= observed) return true;
    return std::isfinite(observed) && observed - permuted <= 1e-10 * std::max(1.0, std::fabs(observed));
}

void permutationloop(int count, const std::function<void(int)>& permutation, const PermutationYield& yield,
                     int step) {
    for (int i = 1; i <= count; ++i) {
        if (yield && step > 0 && i % step == 0) yield(i);
        permutation(i);
    }
}

long long permutationcount(int count, double observed, const std::function<double()>& permuted,
                           const PermutationYield& yield, int step) {
    long long c = 0;
    permutationloop(
        count, [&](int) { c += atleast(permuted(), observed) ? 1 : 0; }, yield, step);
    return c;
}

void permutationbatches(int count, int width, const std::function<void(int i, int slot)>& draw,
                        const std::function<void(int slot)>& evaluate,
                        const std::function<void(int i, int slot)>& consume, const PermutationPace& pace) {
    permutationbatches(count, width, 1, draw, [&](int first, int) { evaluate(first); }, consume, pace);
}

void permutationbatches(int count, int width, int group, const std::function<void(int i, int slot)>& draw,
                        const std::function<void(int first, int n)>& evaluate,
                        const std::function<void(int i, int slot)>& consume, const PermutationPace& pace) {
    if (count <= 0) return;
    width = std::clamp(width, 1, permutationbatch);
    group = std::clamp(group, 1, width);
    // The groups of a batch of n slots, each evaluated on one core.
    auto groups = [&](int n) { return (n + group - 1) / group; };
    auto evaluategroup = [&](int n) {
        return [&evaluate, n, group](int g) { evaluate(g * group, std::min(group, n - g * group)); };
    };
    const bool paced = pace.yield && pace.step > 0;
    auto due = [&](int i) { return ((i + pace.offset) % pace.step + pace.step) % pace.step == 0; };
    // The first batch is a single permutation, timed, so that a costly
    // statistic is not evaluated a whole batch long on one core.
    int size = 1;
    bool parallel = false;
    for (int i = 1; i <= count;) {
        if (paced && due(i)) pace.yield(i);
        int end = std::min(count, i + size - 1);
        if (paced)
            for (int j = i + 1; j <= end; ++j)
                if (due(j)) {
                    end = j - 1;
                    break;
                }
        const int n = end - i + 1;
        {
            RandomStreamLock lock;
            for (int k = 0; k < n; ++k) draw(i + k, k);
        }
        if (i == 1) {
            const auto start = std::chrono::steady_clock::now();
            evaluate(0, 1);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            parallel = parallelthreads() > 1 && took.count() * width > parallelbatchseconds;
            size = width;
        } else if (parallel) {
            parallelfor(groups(n), evaluategroup(n));
        } else {
            const auto each = evaluategroup(n);
            for (int g = 0; g < groups(n); ++g) each(g);
        }
        for (int k = 0; k < n; ++k) consume(i + k, k);
        i = end + 1;
    }
}

}  // namespace stelk
