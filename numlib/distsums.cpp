#include "distsums.h"

namespace stelk {

namespace {

// The sum of r[j] over the j < m with l[j] == g, in four interleaved
// partial sums (two vector registers of two lanes each).
double maskedsum(const double* r, const double* l, double g, int m) {
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    int j = 0;
    for (; j + 4 <= m; j += 4) {
        a0 += l[j] == g ? r[j] : 0.0;
        a1 += l[j + 1] == g ? r[j + 1] : 0.0;
        a2 += l[j + 2] == g ? r[j + 2] : 0.0;
        a3 += l[j + 3] == g ? r[j + 3] : 0.0;
    }
    for (; j < m; ++j) a0 += l[j] == g ? r[j] : 0.0;
    return (a0 + a1) + (a2 + a3);
}

}  // namespace

LowerTriangle::LowerTriangle(const TarrayDD& matrix, int n) : n_(n < 0 ? 0 : n) {
    if (n_ < 2) return;
    (void)matrix(static_cast<std::size_t>(n_), static_cast<std::size_t>(n_ - 1));
    v_.resize(static_cast<std::size_t>(n_) * (n_ - 1) / 2);
    for (int i = 2; i <= n_; ++i) {
        const double* src = matrix[i].data() + 1;
        double* dst = v_.data() + static_cast<std::size_t>(i - 1) * (i - 2) / 2;
        for (int j = 0; j < i - 1; ++j) dst[j] = src[j];
    }
}

double LowerTriangle::sum() const {
    double s = 0;
    for (double x : v_) s += x;
    return s;
}

template <class PerRow>
void LowerTriangle::eachrow(const TarrayI& labels, PerRow perrow) const {
    (void)labels[static_cast<std::size_t>(n_)];
    // The labels as doubles, so that comparing them and masking the entries
    // run in the same vector lanes.
    std::vector<double> lab(static_cast<std::size_t>(n_));
    for (int i = 0; i < n_; ++i) lab[static_cast<std::size_t>(i)] = labels.data()[i + 1];
    for (int i = 2; i <= n_; ++i) perrow(i, maskedsum(row(i), lab.data(), lab[i - 1], i - 1));
}

void LowerTriangle::withinsums(const TarrayI& labels, int groups, std::vector<double>& sums) const {
    sums.assign(static_cast<std::size_t>(groups < 0 ? 0 : groups) + 1, 0.0);
    if (n_ < 2) return;
    for (int i = 1; i <= n_; ++i) (void)sums.at(static_cast<std::size_t>(labels[i]));
    eachrow(labels, [&](int i, double s) { sums[static_cast<std::size_t>(labels.data()[i])] += s; });
}

double LowerTriangle::within(const TarrayI& labels) const {
    double total = 0;
    if (n_ >= 2) eachrow(labels, [&](int, double s) { total += s; });
    return total;
}

}  // namespace stelk
