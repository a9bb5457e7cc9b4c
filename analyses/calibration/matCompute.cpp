#include "analyses/calibration/matCompute.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numlib/nlmessage.h"
#include "numlib/parallel.h"

namespace stelk {

const std::array<const char*, MAT_MEASURE_COUNT> matMeasureCaptions = {
    "Manhattan", "Squared Euclidean", "Squared cosine", "Canberra",
    "Sqrd std Euclidean", "Squared chord", "Squared chi2", "Bray-Curtis"};

const std::array<const char*, 3> matWeightingCaptions = {"Equal", "Inverse dissimilarity", "Inverse rank"};

namespace {

std::size_t sz(int n) { return static_cast<std::size_t>(std::max(n, 0)) + 1; }

// dist[i][j] = f(row i of arr1, row j of arr2). With the same matrix on
// both sides the lower triangle is computed and mirrored.
template <class F>
void pairwise(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax, F f,
              const MatProgress& progress = {}) {
    dist = TarrayDD(sz(M1), sz(M2), 0.0);
    if (M1 < 1 || M2 < 1) return;
    (void)arr1[static_cast<std::size_t>(M1)][static_cast<std::size_t>(ntax)];
    (void)arr2[static_cast<std::size_t>(M2)][static_cast<std::size_t>(ntax)];
    const bool same = &arr1 == &arr2;
    double* out = dist[0].data();
    const std::size_t stride = sz(M2);
    parallelblocks(
        M1,
        [&](int i) {
            const double* a = arr1[static_cast<std::size_t>(i)].data();
            double* row = out + static_cast<std::size_t>(i) * stride;
            if (same) {
                for (int j = 1; j < i; ++j) {
                    const double d = f(a, arr2[static_cast<std::size_t>(j)].data());
                    row[j] = d;
                    out[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(i)] = d;
                }
                row[i] = 0;  // a sample compared with itself
            } else {
                for (int j = 1; j <= M2; ++j) row[j] = f(a, arr2[static_cast<std::size_t>(j)].data());
            }
        },
        progress);
}

// Squared Euclidean distance on transformed rows: the measures that are a
// squared difference of some function of the proportions (square roots,
// unit-length rows, standardised taxa) transform each matrix once and share
// this kernel, instead of transforming every pair again.
void sqeuclidean(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax,
                 const MatProgress& progress = {}) {
    pairwise(
        dist, arr1, arr2, M1, M2, ntax,
        [ntax](const double* a, const double* b) {
            double s = 0;
            for (int l = 1; l <= ntax; ++l) s += (a[l] - b[l]) * (a[l] - b[l]);
            return s;
        },
        progress);
}

template <class T>
TarrayDD transformed(const TarrayDD& arr, int M, int ntax, T t) {
    TarrayDD out(sz(M), sz(ntax), 0.0);
    for (int i = 1; i <= M; ++i) t(arr[static_cast<std::size_t>(i)].data(), out[static_cast<std::size_t>(i)].data());
    return out;
}

// The same-matrix shortcut survives a transformation.
template <class T>
void transformedsq(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax, T t,
                   const MatProgress& progress = {}) {
    const TarrayDD t1 = transformed(arr1, M1, ntax, t);
    if (&arr1 == &arr2) return sqeuclidean(dist, t1, t1, M1, M2, ntax, progress);
    sqeuclidean(dist, t1, transformed(arr2, M2, ntax, t), M1, M2, ntax, progress);
}

void manhattan(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax,
               const MatProgress& progress) {
    pairwise(
        dist, arr1, arr2, M1, M2, ntax,
        [ntax](const double* a, const double* b) {
            double s = 0;
            for (int l = 1; l <= ntax; ++l) s += std::fabs(a[l] - b[l]);
            return s;
        },
        progress);
}

void sqrdcosine(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax,
                const MatProgress& progress) {
    // Unit-length rows; a row without any abundance stays all zero and is
    // marked in slot 0, since its pairs keep the dissimilarity 0.
    auto unit = [ntax](const double* a, double* o) {
        double A = 0;
        for (int l = 1; l <= ntax; ++l) A += a[l] * a[l];
        if (A == 0) {
            o[0] = 1;
            return;
        }
        const double len = std::sqrt(A);
        for (int l = 1; l <= ntax; ++l) o[l] = a[l] / len;
    };
    const TarrayDD t1 = transformed(arr1, M1, ntax, unit);
    const TarrayDD t2 = &arr1 == &arr2 ? TarrayDD() : transformed(arr2, M2, ntax, unit);
    const TarrayDD& u2 = &arr1 == &arr2 ? t1 : t2;
    pairwise(
        dist, t1, u2, M1, M2, ntax,
        [ntax](const double* a, const double* b) {
            if (a[0] != 0 || b[0] != 0) return 0.0;
            double s = 0;
            for (int l = 1; l <= ntax; ++l) s += (a[l] - b[l]) * (a[l] - b[l]);
            return s;
        },
        progress);
}

void canberra(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax,
              const MatProgress& progress) {
    pairwise(
        dist, arr1, arr2, M1, M2, ntax,
        [ntax](const double* a, const double* b) {
            double s = 0;
            for (int l = 1; l <= ntax; ++l) {
                const double sum = a[l] + b[l];
                if (sum != 0) s += std::fabs(a[l] - b[l]) / sum;
            }
            return s;
        },
        progress);
}

void sqrdstdeuclid(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax,
                   const MatProgress& progress) {
    // Divided by the standard deviation itself (not the variance): each
    // taxon is scaled by the square root of its standard deviation over the
    // modern samples (arr2); a taxon without spread adds nothing.
    TarrayD scale(sz(ntax), 0.0);
    for (int l = 1; l <= ntax; ++l) {
        double mean = 0;
        for (int i = 1; i <= M2; ++i) mean += arr2[i][l];
        mean /= M2;
        double ss = 0;
        for (int i = 1; i <= M2; ++i) ss += (arr2[i][l] - mean) * (arr2[i][l] - mean);
        const double s = M2 > 1 ? std::sqrt(ss / (M2 - 1)) : 0;
        scale[l] = s > 0 ? 1 / std::sqrt(s) : 0;
    }
    transformedsq(
        dist, arr1, arr2, M1, M2, ntax,
        [&scale, ntax](const double* a, double* o) {
            for (int l = 1; l <= ntax; ++l) o[l] = a[l] * scale[l];
        },
        progress);
}

void sqrdchi2(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax,
              const MatProgress& progress) {
    pairwise(
        dist, arr1, arr2, M1, M2, ntax,
        [ntax](const double* a, const double* b) {
            double s = 0;
            for (int l = 1; l <= ntax; ++l) {
                const double sum = a[l] + b[l];
                if (sum != 0) s += (a[l] - b[l]) * (a[l] - b[l]) / sum;
            }
            return s;
        },
        progress);
}

void braycurtis(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax,
                const MatProgress& progress) {
    pairwise(
        dist, arr1, arr2, M1, M2, ntax,
        [ntax](const double* a, const double* b) {
            double num = 0, den = 0;
            for (int l = 1; l <= ntax; ++l) {
                num += std::fabs(a[l] - b[l]);
                den += a[l] + b[l];
            }
            if (den == 0) return 0.0;
            return std::min(num / den, 1.0);
        },
        progress);
}

}  // namespace

MatData matprepare(const TarrayDD& arr, int nmod, int npal, int ntax, const std::vector<std::string>& rownames) {
    MatData d;
    d.ntax = ntax;
    d.nmod = nmod;
    d.npal = npal;
    d.modernarr = TarrayDD(sz(nmod), sz(ntax), 0.0);
    d.palarr = TarrayDD(sz(npal), sz(ntax), 0.0);
    d.env = TarrayD(sz(nmod), 0.0);
    for (int j = 1; j <= nmod + npal; ++j) {
        double s = 0;
        for (int l = 1; l <= ntax; ++l) s += arr[j][l + 1];
        if (s == 0)
            throw StelkError("Row " + rownames.at(static_cast<std::size_t>(j - 1)) + " has sum zero - please remove");
        auto target = j <= nmod ? d.modernarr[static_cast<std::size_t>(j)]
                                : d.palarr[static_cast<std::size_t>(j - nmod)];
        for (int l = 1; l <= ntax; ++l) target[l] = arr[j][l + 1] / s;
        if (j <= nmod) d.env[j] = arr[j][1];
    }
    return d;
}

void mat_manhattan(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax) {
    manhattan(dist, arr1, arr2, M1, M2, ntax, {});
}
void mat_sqrdeuclid(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax) {
    sqeuclidean(dist, arr1, arr2, M1, M2, ntax);
}
void mat_sqrdcosine(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax) {
    sqrdcosine(dist, arr1, arr2, M1, M2, ntax, {});
}
void mat_canberra(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax) {
    canberra(dist, arr1, arr2, M1, M2, ntax, {});
}
void mat_sqrdstdeuclid(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax) {
    sqrdstdeuclid(dist, arr1, arr2, M1, M2, ntax, {});
}
void mat_sqrdchord(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax) {
    matdistance(MatMeasure::SqrdChord, dist, arr1, arr2, M1, M2, ntax);
}
void mat_sqrdchi2(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax) {
    sqrdchi2(dist, arr1, arr2, M1, M2, ntax, {});
}
void mat_braycurtis(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax) {
    braycurtis(dist, arr1, arr2, M1, M2, ntax, {});
}

void matdistance(MatMeasure measure, TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2,
                 int ntax, const MatProgress& progress) {
    switch (measure) {
        case MatMeasure::Manhattan: return manhattan(dist, arr1, arr2, M1, M2, ntax, progress);
        case MatMeasure::SqrdEuclidean: return sqeuclidean(dist, arr1, arr2, M1, M2, ntax, progress);
        case MatMeasure::SqrdCosine: return sqrdcosine(dist, arr1, arr2, M1, M2, ntax, progress);
        case MatMeasure::Canberra: return canberra(dist, arr1, arr2, M1, M2, ntax, progress);
        case MatMeasure::SqrdStdEuclidean: return sqrdstdeuclid(dist, arr1, arr2, M1, M2, ntax, progress);
        case MatMeasure::SqrdChord:
            return transformedsq(
                dist, arr1, arr2, M1, M2, ntax,
                [ntax](const double* a, double* o) {
                    for (int l = 1; l <= ntax; ++l) o[l] = std::sqrt(a[l]);
                },
                progress);
        case MatMeasure::SqrdChi2: return sqrdchi2(dist, arr1, arr2, M1, M2, ntax, progress);
        case MatMeasure::BrayCurtis: return braycurtis(dist, arr1, arr2, M1, M2, ntax, progress);
    }
    throw StelkError("Unknown dissimilarity measure");
}

double compute_threshold(const TarrayDD& moddist, int nmod, int& ndist, TarrayD& moddist_vec) {
    ndist = nmod * (nmod - 1) / 2;
    moddist_vec = TarrayD(sz(ndist), 0.0);
    double* v = moddist_vec.data();
    int k = 0;
    for (int l = 1; l <= nmod; ++l)
        for (int m = 1; m < l; ++m) v[++k] = moddist[l][m];
    std::sort(v + 1, v + 1 + ndist);
    const int position = ndist / 10;
    return position >= 1 ? v[position] : 0.0;
}

MatDistances newdistance(const MatData& data, MatMeasure measure, const MatProgress& progress) {
    MatDistances d;
    // The modern pairs are about a third of the work when there are as many
    // downcore as modern samples.
    const double share = data.npal > 0 ? 1.0 * data.nmod / (data.nmod + 2.0 * data.npal) : 1.0;
    auto part = [&](double from, double width) -> MatProgress {
        if (!progress) return {};
        return [&progress, from, width](int p) { progress(static_cast<int>(from + width * p / 100)); };
    };
    matdistance(measure, d.moddist, data.modernarr, data.modernarr, data.nmod, data.nmod, data.ntax,
                part(0, 100 * share));
    d.threshold = compute_threshold(d.moddist, data.nmod, d.ndist, d.moddist_vec);
    matdistance(measure, d.crossdist, data.palarr, data.modernarr, data.npal, data.nmod, data.ntax,
                part(100 * share, 100 * (1 - share)));
    return d;
}

void recon(const TarrayDD& dist, const TarrayD& modenv, TarrayD& palenv, int Mmod, int Mpal, bool leaveout,
           const MatOptions& options) {
    palenv = TarrayD(sz(Mpal), MISSING);
    if (Mmod >= 1) (void)modenv[static_cast<std::size_t>(Mmod)];
    const double threshold = options.dist_threshold;
    parallelfor(Mpal, [&](int k) {
        const int p = k + 1;
        const auto row = dist[static_cast<std::size_t>(p)];
        (void)row[static_cast<std::size_t>(Mmod)];
        const double* drow = row.data();
        std::vector<std::pair<double, int>> cand;
        cand.reserve(static_cast<std::size_t>(Mmod));
        for (int i = 1; i <= Mmod; ++i)
            if (!(leaveout && i == p)) cand.emplace_back(drow[i], i);
        const int n = static_cast<int>(cand.size());
        if (n == 0) return;
        const int nanal = std::clamp(options.nretain, 1, n);
        std::partial_sort(cand.begin(), cand.begin() + nanal, cand.end());
        auto d = [&](int i) { return cand[static_cast<std::size_t>(i - 1)].first; };
        auto env = [&](int i) { return modenv[static_cast<std::size_t>(cand[static_cast<std::size_t>(i - 1)].second)]; };
        if ((d(1) == 0 && options.weighting != MatWeighting::Equal) || d(1) > threshold) {
            palenv[static_cast<std::size_t>(p)] = env(1);
            return;
        }
        double S = 0, W = 0;
        for (int i = 1; i <= nanal; ++i) {
            if (d(i) > threshold) break;  // sorted: every later one lies beyond too
            // Inverse dissimilarities relative to the nearest one, which
            // leaves the weighted mean as it is but keeps the weights at most
            // 1: the inverse of a dissimilarity near zero overflows.
            const double w = options.weighting == MatWeighting::Equal                  ? 1.0
                             : options.weighting == MatWeighting::InverseDissimilarity ? d(1) / d(i)
                                                                                       : 1.0 / i;
            S += w * env(i);
            W += w;
            if (options.jump && i >= 2) {
                const double c = d(i - 1) == 0 ? 100 : (d(i) / d(i - 1) - 1) * 100;
                if (c >= options.jump_threshold) break;
            }
        }
        palenv[static_cast<std::size_t>(p)] = S / W;
    });
}

MatReconstruction matreconstruct(const MatData& data, const MatDistances& d, const MatOptions& options) {
    MatReconstruction r;
    recon(d.moddist, data.env, r.modreconenv, data.nmod, data.nmod, true, options);
    recon(d.crossdist, data.env, r.palreconenv, data.nmod, data.npal, false, options);
    r.rmsep = rms(r.modreconenv, data.env, data.nmod);
    return r;
}

}  // namespace stelk
