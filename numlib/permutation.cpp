#include "permutation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "random.h"

namespace stelk {

namespace {

int drawposition(int m) {
    const int r = static_cast<int>(uniformdeviate() * m) + 1;
    return std::min(r, m);
}

}  // namespace

void shufflelabels(TarrayI& labels, int n) {
    for (int m = n; m >= 2; --m) std::swap(labels[drawposition(m)], labels[m]);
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

}  // namespace stelk
