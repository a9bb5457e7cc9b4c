/*
 * Centres tables by column or group, decomposes them into component variances and axes, fills
 * missing cells from the leading components and resamples rows to see how far the components vary.
 * The decompositions take the table as it stands, so the caller centres it first if the squared
 * singular values are to be variances. In a bootstrap run rows are drawn, the caller's analysis
 * decomposes each replicate, matchcomponents lines the result up with the reference axes by means
 * of corrvec, and a callback receives it. Tables are indexed from 1 throughout.
 */
#include "pcacommon.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "eigen.h"
#include "nlmessage.h"
#include "parallel.h"
#include "rtlrandom.h"
#include "svd.h"
#include "vecstat.h"

namespace stelk {

namespace {

inline std::size_t sz(int n) { return static_cast<std::size_t>(n) + 1; }

}  // namespace

// Missing cells neither count in the mean nor change. When a column has no known value the work
// stops there: the columns before it are already centred, and those after it are not.
bool centrecolumns(TarrayDD& A, int n, int p, int* badcolumn) {
    for (int j = 1; j <= p; ++j) {
        double s = 0;
        int k = 0;
        for (int i = 1; i <= n; ++i)
            if (!ismissing(A[i][j])) {
                s += A[i][j];
                ++k;
            }
        if (k == 0) {
            if (badcolumn) *badcolumn = j;
            return false;
        }
        const double mean = s / k;
        for (int i = 1; i <= n; ++i)
            if (!ismissing(A[i][j])) A[i][j] -= mean;
    }
    return true;
}

int missingcells(const TarrayDD& A, int n, int p) {
    int count = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= p; ++j)
            if (ismissing(A[i][j])) ++count;
    return count;
}

int emptycolumn(const TarrayDD& A, int n, int p) {
    for (int j = 1; j <= p; ++j) {
        bool known = false;
        for (int i = 1; i <= n && !known; ++i) known = !ismissing(A[i][j]);
        if (!known) return j;
    }
    return 0;
}

// emptygroup and emptycol are written only on failure, and G then holds just the means found
// before the empty cell. One group without a known value in one column is enough to fail.
bool groupmeans(const TarrayDD& A, const TarrayI& codes, int n, int p, int ng, TarrayDD& G, int& emptygroup,
                int& emptycol) {
    G = TarrayDD(sz(ng), sz(p), 0.0);
    for (int g = 1; g <= ng; ++g)
        for (int j = 1; j <= p; ++j) {
            double s = 0;
            int k = 0;
            for (int i = 1; i <= n; ++i)
                if (codes[i] == g && !ismissing(A[i][j])) {
                    s += A[i][j];
                    ++k;
                }
            if (k == 0) {
                emptygroup = g;
                emptycol = j;
                return false;
            }
            G[g][j] = s / k;
        }
    return true;
}

TarrayDD withingroups(const TarrayDD& A, const TarrayI& codes, int n, int p, int ng, const TarrayDD& means) {
    TarrayDD W = A;
    for (int i = 1; i <= n; ++i) {
        const int g = codes[i];
        // Rows with a code outside 1..ng keep their own values, yet they still count in the column
        // centring below.
        if (g < 1 || g > ng) continue;
        for (int j = 1; j <= p; ++j)
            if (!ismissing(W[i][j])) W[i][j] -= means[g][j];
    }
    centrecolumns(W, n, p);
    return W;
}

bool svdeigen(const TarrayDD& X, int n, int p, TarrayD& d, TarrayDD& V, bool quiet, const NlProgress& progress) {
    TarrayDD a(sz(std::max(n, p)), sz(p), 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= p; ++j) a[i][j] = X[i][j];
    TarrayD w(sz(p), 0.0);
    V = TarrayDD(sz(p), sz(p), 0.0);
    std::int32_t err = 0;
    svd(a, n, p, w, V, err, progress, quiet);
    if (err) return false;
    d = TarrayD(sz(p), 0.0);
    // A squared singular value over n - 1 is the variance along its axis when the columns are
    // centred: w = 6 with n = 10 gives 36 / 9 = 4. n must be at least 2.
    for (int k = 1; k <= p; ++k) d[k] = w[k] * w[k] / (n - 1);
    eigsort(d, V, p);
    return true;
}

// Returns the number of components K, or 0 when svd fails. V has only K columns, while d has p
// slots, those past K being 0, so loops over the axes must stop at K.
int thinsvdeigen(const TarrayDD& X, int n, int p, TarrayD& d, TarrayDD& V, bool quiet, const NlProgress& progress) {
    const int K = std::min(n, p);
    TarrayD w;
    std::int32_t err = 0;
    if (p <= n) {
        TarrayDD a(sz(n), sz(p), 0.0);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= p; ++j) a[i][j] = X[i][j];
        w = TarrayD(sz(p), 0.0);
        V = TarrayDD(sz(p), sz(p), 0.0);
        svd(a, n, p, w, V, err, progress, quiet);
    } else {
        // X' = U W Q' gives X = Q W U': the p x n matrix U holds X's right
        // singular vectors.
        TarrayDD a(sz(p), sz(n), 0.0);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= p; ++j) a[j][i] = X[i][j];
        w = TarrayD(sz(n), 0.0);
        TarrayDD q(sz(n), sz(n), 0.0);
        svd(a, p, n, w, q, err, progress, quiet);
        V = std::move(a);
    }
    if (err) return 0;
    d = TarrayD(sz(p), 0.0);
    for (int k = 1; k <= K; ++k) d[k] = w[k] * w[k] / (n - 1);
    // Descending by selection, the last of equal largest values winning, as
    // eigsort orders the full analysis.
    for (int i = 1; i < K; ++i) {
        // With d = (3, 5, 5) the >= picks slot 3, and the swap gives (5, 5, 3) with the old third
        // axis first. The columns of V move with their values.
        int k = i;
        for (int j = i + 1; j <= K; ++j)
            if (d[j] >= d[k]) k = j;
        if (k == i) continue;
        std::swap(d[i], d[k]);
        for (int r = 1; r <= p; ++r) std::swap(V[r][i], V[r][k]);
    }
    return K;
}

// Only rows known in both columns count. For x = 1, 2, 3 and y = 2, 4, 6 the covariance is (3 * 28
// - 6 * 12) / 6 = 2 and the deviations are 1 and 2, so the result is 1.
double corrvec(const TarrayDD& u, const TarrayDD& v, int M, int un, int vn, bool quiet, bool* zero) {
    double sx = 0, sy = 0, sxy = 0;
    int n = 0;
    for (int r = 1; r <= M; ++r) {
        const double x = u[r][un], y = v[r][vn];
        if (ismissing(x) || ismissing(y)) continue;
        sx += x;
        sy += y;
        sxy += x * y;
        ++n;
    }
    double ssx = 0, ssy = 0;
    if (n > 0) {
        const double mx = sx / n, my = sy / n;
        for (int r = 1; r <= M; ++r) {
            const double x = u[r][un], y = v[r][vn];
            if (ismissing(x) || ismissing(y)) continue;
            ssx += (x - mx) * (x - mx);
            ssy += (y - my) * (y - my);
        }
    }
    if (zero) *zero = false;
    // Fewer than two complete pairs are treated like a constant column. The flag is set on both
    // paths, so a 0 returned here can be told from a true correlation of 0.
    if (n < 2 || ssx == 0 || ssy == 0) {
        if (!quiet) nlmessage("Zero variance");
        if (zero) *zero = true;
        return 0;
    }
    return ((n * sxy - sx * sy) / (static_cast<double>(n) * (n - 1))) /
           (std::sqrt(ssx / (n - 1)) * std::sqrt(ssy / (n - 1)));
}

// Alternates between decomposing the filled table and replacing the missing cells by their
// rank-two estimate. err is written only when svd fails, and A is then still in standardised
// units; a column of zero variance ends the work with a message alone.
void iterate_missing(TarrayDD& A, bool correlation, int& err) {
    const int M = static_cast<int>(A.rows()), p = static_cast<int>(A.cols());
    struct Cell {
        int i, j;
        double prev;
    };
    // The positions are noted first, because a filled cell can no longer be told from a measured
    // one.
    std::vector<Cell> missing;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= p; ++j)
            if (ismissing(A[i][j])) missing.push_back({i, j, 0.0});

    TarrayD mean(sz(p), 0.0), scale(sz(p), 1.0);
    for (int j = 1; j <= p; ++j) {
        double s = 0;
        int k = 0;
        for (int i = 1; i <= M; ++i)
            if (!ismissing(A[i][j])) {
                s += A[i][j];
                ++k;
            }
        mean[j] = k > 0 ? s / k : 0;
        if (correlation) {
            double ss = 0;
            for (int i = 1; i <= M; ++i)
                if (!ismissing(A[i][j])) ss += (A[i][j] - mean[j]) * (A[i][j] - mean[j]);
            scale[j] = k > 1 ? std::sqrt(ss / (k - 1)) : 0;
            if (scale[j] == 0) {
                nlmessage("Zero variance in column");
                return;
            }
        }
    }
    // In these units 0 is the column mean, so each missing cell starts from the mean of its
    // column's known values.
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= p; ++j) A[i][j] = ismissing(A[i][j]) ? 0 : (A[i][j] - mean[j]) / scale[j];

    // With more columns than rows the transpose is decomposed (its left
    // singular vectors are A's right ones), so that no p x p array is made.
    const bool wide = p > M;
    const int K = std::min(M, p);
    TarrayDD u(sz(wide ? p : M), sz(K), 0.0), v(sz(K), sz(K), 0.0);
    TarrayD w(sz(K), 0.0);
    for (int pass = 0;; ++pass) {
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= p; ++j) (wide ? u[j][i] : u[i][j]) = A[i][j];
        std::int32_t e = 0;
        if (wide)
            svd(u, p, M, w, v, e, {}, false);
        else
            svd(u, M, p, w, v, e, {}, false);
        if (e) {
            err = 1;
            return;
        }
        const TarrayDD& left = wide ? v : u;
        const TarrayDD& right = wide ? u : v;
        TarrayD keys = w;
        TarrayI pos(sz(K));
        for (int k = 1; k <= K; ++k) pos[k] = k;
        sortvec2(K, keys, pos);
        // Reading from the end relies on sortvec2 ordering the keys upward and carrying pos along.
        // With K = 1 there is no second component, which c2 = 0 marks.
        const int c1 = pos[K];
        const double s1 = keys[K];
        const int c2 = K > 1 ? pos[K - 1] : 0;
        const double s2 = K > 1 ? keys[K - 1] : 0;
        // Products 0.5 * 4 * 0.5 and 0.2 * 1 * 0.5 give an estimate of 1 + 0.1 = 1.1. Known cells
        // are left alone.
        for (const Cell& c : missing) {
            double x = left[c.i][c1] * s1 * right[c.j][c1];
            if (c2) x += left[c.i][c2] * s2 * right[c.j][c2];
            A[c.i][c.j] = x;
        }
        // Back to the original units, in which the change is measured and the next means are
        // taken.
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= p; ++j) A[i][j] = A[i][j] * scale[j] + mean[j];
        double change = 0;
        for (Cell& c : missing) {
            const double now = A[c.i][c.j];
            change += (c.prev - now) * (c.prev - now);
            c.prev = now;
        }
        // Two cells moving by 0.00003 and 0.00004 give 0.00005, which ends the loop. In the first
        // pass prev is 0, so the size of the estimates themselves is tested. At most 101
        // decompositions are made, and A is returned filled in original units.
        if (std::sqrt(change) < 0.0001 || pass >= 100) return;

        for (int j = 1; j <= p; ++j) {
            double s = 0;
            for (int i = 1; i <= M; ++i) s += A[i][j];
            mean[j] = s / M;
            if (correlation) {
                double ss = 0;
                for (int i = 1; i <= M; ++i) ss += (A[i][j] - mean[j]) * (A[i][j] - mean[j]);
                scale[j] = M > 1 ? std::sqrt(ss / (M - 1)) : 0;
                if (scale[j] == 0) {
                    nlmessage("Zero variance in column");
                    return;
                }
            }
        }
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= p; ++j) A[i][j] = (A[i][j] - mean[j]) / scale[j];
    }
}

// Pairs greedily: each reference axis in turn takes the most correlated of the replicate axes not
// yet placed, whatever the sign. If axis 1 correlates 0.2 with column 1 and -0.9 with column 2,
// the columns and their eigenvalues change places. zero is only ever set to true, so the caller
// must clear it first.
void matchcomponents(TarrayD& dB, TarrayDD& VB, const TarrayDD& V, int p, bool* zero, int ncols) {
    const int K = ncols < 0 ? p : ncols;
    auto corr = [&](int c, int k) {
        bool z = false;
        const double x = corrvec(VB, V, p, c, k, true, &z);
        if (z && zero) *zero = true;
        return x;
    };
    for (int k = 1; k <= K; ++k) {
        double best = -1;
        int c = k;
        for (int cc = k; cc <= K; ++cc) {
            const double x = std::fabs(corr(cc, k));
            if (x > best) {
                best = x;
                c = cc;
            }
        }
        if (c != k) {
            std::swap(dB[k], dB[c]);
            for (int j = 1; j <= p; ++j) std::swap(VB[j][k], VB[j][c]);
        }
    }
    // Signs are settled after all the swaps. Turning an axis round leaves its eigenvalue as it is.
    for (int k = 1; k <= K; ++k)
        if (corr(k, k) < 0)
            for (int j = 1; j <= p; ++j) VB[j][k] = -VB[j][k];
}

// The bound follows the scale of the data: a mean square of 1e6 gives 1e-18. Without known cells
// it is 0.
double negligiblebound(const TarrayDD& X, int n, int p) {
    double ss = 0;
    long long k = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= p; ++j)
            if (isknown(X[i][j])) {
                ss += X[i][j] * X[i][j];
                ++k;
            }
    return k > 0 ? 1e-24 * ss / static_cast<double>(k) : 0;
}

// Written as a negation so that a total that is not a number also counts as negligible, as does 0
// against a bound of 0.
bool negligiblevariance(double total, const TarrayDD& X, int n, int p) { return !(total > negligiblebound(X, n, p)); }

// For B = 1000 the limits are the 26th and the 975th sorted values, leaving 25 on either side.
int bootlowpos(int B) { return static_cast<int>(B * 0.025) + 1; }
// B = 1 would give position 0, which holds no replicate; the maximum raises it to 1.
int boothighpos(int B) { return std::max(1, static_cast<int>(B * 0.975)); }

void bootstraplimits(TarrayDD& P, int n, int B, TarrayD& lo, TarrayD& hi) {
    lo = TarrayD(sz(n), 0.0);
    hi = TarrayD(sz(n), 0.0);
    const int l = bootlowpos(B), h = boothighpos(B);
    TarrayD e(sz(B), 0.0);
    for (int k = 1; k <= n; ++k) {
        for (int rep = 1; rep <= B; ++rep) e[rep] = P[k][rep];
        sortvec(B, e);
        // The sorted values go back into P, so a column of P no longer belongs to one replicate
        // afterwards.
        for (int rep = 1; rep <= B; ++rep) P[k][rep] = e[rep];
        lo[k] = e[l];
        hi[k] = e[h];
    }
}

double componentscore(const TarrayDD& X, const TarrayDD& V, const TarrayD& d, int p, int i, int k, bool scaled) {
    double s = 0;
    for (int j = 1; j <= p; ++j)
        if (!ismissing(X[i][j])) s += X[i][j] * V[j][k];
    // Scaling gives scores of unit variance: s = 6 with d = 4 becomes 3. An axis without positive
    // variance scores 0.
    if (scaled) s = d[k] > 0 ? s / std::sqrt(d[k]) : 0;
    return s;
}

// Returns false as soon as a batch holds a failed replicate. The callback each runs on several
// threads at once and in no fixed order, so it may write only to places that belong to its own
// rep.
bool bootstrapcomponents(const TarrayDD& from, int M, int p, const TarrayDD& V, int numcomp, int B,
                         const ReplicateAnalysis& analyse,
                         const std::function<void(int rep, const TarrayD& d, const TarrayDD& V)>& each,
                         const std::function<void(int percent)>& tick, int ncols) {
    // Replicates run in batches over the worker threads; the rows of a
    // batch are drawn beforehand on this thread, in replicate order.
    const int batch = std::max(8, 4 * parallelthreads());
    std::vector<int> rows;
    std::vector<std::string> failure(static_cast<std::size_t>(batch));
    std::atomic<bool> zero{false};
    bool warned = false;
    for (int first = 1; first <= B; first += batch) {
        const int count = std::min(batch, B - first + 1);
        // One flat array holds the draws, replicate b owning the M entries from b * M. As they are
        // drawn in sequence, the batch size, which depends on the thread count, does not alter
        // which rows a replicate gets.
        rows.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(M), 0);
        for (int b = 0; b < count; ++b) {
            // Replicate 51 of 200 reports 50 * 100 / 200 = 25. The call comes while rows are
            // drawn, ahead of the batch's analysis, and 100 is never reported.
            if (tick) tick(static_cast<int>(static_cast<long long>(first + b - 1) * 100 / B));
            for (int i = 0; i < M; ++i)
                rows[static_cast<std::size_t>(b) * static_cast<std::size_t>(M) + static_cast<std::size_t>(i)] =
                    rtlRandom(M) + 1;
        }
        std::fill(failure.begin(), failure.end(), std::string());
        parallelfor(count, [&](int b) {
            TarrayDD rep(sz(M), sz(p), 0.0);
            const int* drawn = rows.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(M);
            for (int i = 1; i <= M; ++i)
                for (int j = 1; j <= p; ++j) rep[i][j] = from[drawn[i - 1]][j];
            TarrayD dB;
            TarrayDD VB;
            std::string& why = failure[static_cast<std::size_t>(b)];
            // An empty string means success. Each iteration writes only its own slot, so no lock
            // is needed.
            why = analyse(rep, dB, VB);
            if (!why.empty()) return;
            bool z = false;
            matchcomponents(dB, VB, V, p, &z, ncols);
            if (z) zero = true;
            double total = 0;
            for (int k = 1; k <= numcomp; ++k) total += std::fabs(dB[k]);
            if (total == 0) {
                why = "Total variance is zero in bootstrap replicate";
                return;
            }
            each(first + b, dB, VB);
        });
        if (zero && !warned) {
            nlmessage("Zero variance");
            warned = true;
        }
        // Scanned in replicate order, so the lowest failing replicate of the batch gives the
        // message on any number of threads. Others of that batch may already have reached the
        // callback.
        for (int b = 0; b < count; ++b)
            if (!failure[static_cast<std::size_t>(b)].empty()) {
                nlmessage(failure[static_cast<std::size_t>(b)]);
                return false;
            }
    }
    return true;
}

}  // namespace stelk
