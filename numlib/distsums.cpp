#include "distsums.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace stelk {

namespace {

// The sum of r[j] over the j < m with l[j] == g, in four interleaved
// partial sums a0..a3 (two vector registers of two lanes each), written
// with the vector instructions themselves: compilers turn the plain loop
// into a branch per entry, which random labels mispredict. An entry
// outside the group adds +0, as the plain loop does.
inline double maskedsum(const double* r, const double* l, double g, int m) {
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    int j = 0;
#ifdef __SSE2__
    const __m128d gg = _mm_set1_pd(g);
    __m128d s01 = _mm_setzero_pd(), s23 = _mm_setzero_pd();
    for (; j + 4 <= m; j += 4) {
        s01 = _mm_add_pd(s01, _mm_and_pd(_mm_cmpeq_pd(_mm_loadu_pd(l + j), gg), _mm_loadu_pd(r + j)));
        s23 = _mm_add_pd(s23, _mm_and_pd(_mm_cmpeq_pd(_mm_loadu_pd(l + j + 2), gg), _mm_loadu_pd(r + j + 2)));
    }
    a0 = _mm_cvtsd_f64(s01);
    a1 = _mm_cvtsd_f64(_mm_unpackhi_pd(s01, s01));
    a2 = _mm_cvtsd_f64(s23);
    a3 = _mm_cvtsd_f64(_mm_unpackhi_pd(s23, s23));
#else
    for (; j + 4 <= m; j += 4) {
        a0 += l[j] == g ? r[j] : 0.0;
        a1 += l[j + 1] == g ? r[j + 1] : 0.0;
        a2 += l[j + 2] == g ? r[j + 2] : 0.0;
        a3 += l[j + 3] == g ? r[j + 3] : 0.0;
    }
#endif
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

void LowerTriangle::withinsums(const TarrayI* const* labels, int sets, int groups, std::vector<double>* sums) const {
    std::vector<std::vector<double>> lab(static_cast<std::size_t>(sets > 0 ? sets : 0));
    for (int t = 0; t < sets; ++t) {
        sums[t].assign(static_cast<std::size_t>(groups < 0 ? 0 : groups) + 1, 0.0);
        if (n_ < 2) continue;
        const TarrayI& l = *labels[t];
        (void)l[static_cast<std::size_t>(n_)];
        for (int i = 1; i <= n_; ++i) (void)sums[t].at(static_cast<std::size_t>(l[i]));
        lab[static_cast<std::size_t>(t)].resize(static_cast<std::size_t>(n_));
        for (int i = 0; i < n_; ++i) lab[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)] = l.data()[i + 1];
    }
    if (n_ < 2) return;
    for (int i = 2; i <= n_; ++i) {
        const double* r = row(i);
        for (int t = 0; t < sets; ++t) {
            const double* l = lab[static_cast<std::size_t>(t)].data();
            sums[t][static_cast<std::size_t>(labels[t]->data()[i])] += maskedsum(r, l, l[i - 1], i - 1);
        }
    }
}

double LowerTriangle::within(const TarrayI& labels) const {
    double total = 0;
    if (n_ >= 2) eachrow(labels, [&](int, double s) { total += s; });
    return total;
}

}  // namespace stelk
