#include "analyses/morphometrics/shapepcaCompute.h"

#include <cmath>

#include "forms/landmarkcells.h"
#include "numlib/distances.h"
#include "numlib/eigen.h"
#include "numlib/nlmessage.h"
#include "numlib/pcacommon.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

inline std::size_t sz(int n) { return static_cast<std::size_t>(n) + 1; }

// The covariance matrix of pairwise-complete observations of X (n x p); a
// pair with fewer than two rows in common has no covariance and counts as 0.
TarrayDD pairwisecovariance(const TarrayDD& X, int n, int p) {
    TarrayDD S(sz(p), sz(p), 0.0);
    for (int a = 1; a <= p; ++a)
        for (int b = a; b <= p; ++b) {
            double sa = 0, sb = 0;
            int k = 0;
            for (int i = 1; i <= n; ++i)
                if (!ismissing(X[i][a]) && !ismissing(X[i][b])) {
                    sa += X[i][a];
                    sb += X[i][b];
                    ++k;
                }
            if (k < 2) continue;
            const double ma = sa / k, mb = sb / k;
            double s = 0;
            for (int i = 1; i <= n; ++i)
                if (!ismissing(X[i][a]) && !ismissing(X[i][b])) s += (X[i][a] - ma) * (X[i][b] - mb);
            S[a][b] = S[b][a] = s / (k - 1);
        }
    return S;
}

// Eigenvalues (descending) and eigenvectors of the pairwise-complete
// covariance of X. False after "Eigenanalysis did not converge" (shown
// unless quiet).
bool pairwiseeigen(const TarrayDD& X, int n, int p, TarrayD& d, TarrayDD& V, bool quiet) {
    TarrayDD S = pairwisecovariance(X, n, p);
    V = TarrayDD(sz(p), sz(p), 0.0);
    std::int32_t iter = 0;
    eigensym(S, p, d, V, iter, quiet);
    if (iter >= 100000) return false;
    eigsort(d, V, p);
    return true;
}

// The eigen analysis of X (n x p) as the options say; the number of
// components kept (columns of V), 0 after a failure.
int analyse(const TarrayDD& X, int n, int p, bool pairwise, TarrayD& d, TarrayDD& V, bool quiet) {
    if (pairwise) return pairwiseeigen(X, n, p, d, V, quiet) ? p : 0;
    return thinsvdeigen(X, n, p, d, V, quiet);
}

// Group means [1..ng][1..N] over the known cells; a group without a known
// value in a column stops with the window's message.
TarrayDD groupmeansof(const Tmyarray& data, const TarrayDD& A, int M, int N, int ng) {
    TarrayDD G;
    int g = 0, j = 0;
    if (!groupmeans(A, data.group1nums, M, N, ng, G, g, j))
        throw StelkError("No values for variable " + nameof(data.colnames, j) + " in group " +
                         nameof(data.group1names, g));
    return G;
}

}  // namespace

ShapePcaResult computeShapePca(const Tmyarray& data, const ShapePcaOptions& o) {
    ShapePcaResult r;
    const int M = r.M = data.numrows;
    const int N = r.N = data.numcolumns;
    const int ng = r.ng = data.numgroups1;
    TarrayDD& arr = r.arr;
    arr = TarrayDD(sz(M), sz(N), 0.0);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) {
            arr[i][j] = data.arr[i][j];
            if (ismissing(arr[i][j])) ++r.nmiss;
        }
    // A column without any value has nothing to impute from or centre on.
    if (const int j = emptycolumn(arr, M, N)) throw StelkError("No values for variable " + nameof(data.colnames, j));
    r.pairwise = r.nmiss > 0 && o.missing == ShapeMissing::Pairwise;
    if (r.nmiss > 0 && o.missing == ShapeMissing::Mean) fillmissingmean(arr);
    if (r.nmiss > 0 && o.missing == ShapeMissing::Iterative) {
        int err = 0;
        iterate_missing(arr, false, err);
        if (err) {
            r.err = 1;
            return r;
        }
    }
    r.meanshape = TarrayD(sz(N), 0.0);
    for (int j = 1; j <= N; ++j) {
        double s = 0;
        int k = 0;
        for (int i = 1; i <= M; ++i)
            if (!ismissing(arr[i][j])) {
                s += arr[i][j];
                ++k;
            }
        r.meanshape[j] = s / k;
    }
    if (o.bootn > 0) r.arr_bootfrom = arr;

    const bool within = ng > 1 && o.groups == ShapeGroups::Within;
    const bool between = ng > 1 && o.groups == ShapeGroups::Between;
    r.groupsused = within || between;
    TarrayDD W, G;
    if (within) {
        W = withingroups(arr, data.group1nums, M, N, ng, groupmeansof(data, arr, M, N, ng));
    } else if (between) {
        G = groupmeansof(data, arr, M, N, ng);
        centrecolumns(G, ng, N);
    }
    centrecolumns(arr, M, N);

    if (r.pairwise) {
        // Rows without a common known column have no distance; with the
        // missing cells kept that is known only now.
        int err = 0;
        euclideandist(arr, r.distmat, M, N, err);
        if (err) {
            r.err = 1;
            return r;
        }
    }
    const TarrayDD& X = between ? G : within ? W : arr;
    const int n = between ? ng : M;
    r.ncomp = analyse(X, n, N, r.pairwise, r.d, r.V, false);
    if (r.ncomp == 0) {
        r.err = 1;
        return r;
    }
    r.numcomp = std::min(N, between ? ng - 1 : M - 1);
    while (r.naxes < r.numcomp && !(r.d[r.naxes + 1] < 1e-30)) ++r.naxes;
    for (int k = 1; k <= r.numcomp; ++k) r.total += std::fabs(r.d[k]);
    if (negligiblevariance(r.total, data.arr, M, N)) {
        nlmessage("Total variance is zero");
        r.err = 1;
        return r;
    }
    // Each eigenvector is turned so that its entries sum to 0 or more.
    for (int k = 1; k <= r.ncomp; ++k) {
        double s = 0;
        for (int j = 1; j <= N; ++j) s += r.V[j][k];
        if (s < 0)
            for (int j = 1; j <= N; ++j) r.V[j][k] = -r.V[j][k];
    }
    return r;
}

bool shapepcabootstrap(ShapePcaResult& r, const ShapePcaOptions& o, const std::function<void(int)>& tick) {
    r.bootdone = false;
    r.booteiglo = TarrayD();
    r.booteighi = TarrayD();
    const int M = r.M, N = r.N, B = o.bootn;
    const bool pairwise = r.pairwise;
    const int nc = r.numcomp;
    TarrayDD P(sz(nc), sz(B), 0.0);
    auto replicate = [&](TarrayDD& b, TarrayD& dB, TarrayDD& VB) -> std::string {
        // One row drawn M times centres to rounding, not always to exact
        // zeros: no variance, as the data's own total is judged.
        const double negligible = negligiblebound(b, M, N);
        centrecolumns(b, M, N);
        if (analyse(b, M, N, pairwise, dB, VB, true) == 0)
            return pairwise ? "Eigenanalysis did not converge" : "SVD did not converge";
        double T = 0;
        for (int k = 1; k <= nc; ++k) T += std::fabs(dB[k]);
        return T > negligible ? std::string() : "Total variance is zero in bootstrap replicate";
    };
    auto record = [&](int rep, const TarrayD& dB, const TarrayDD&) {
        double T = 0;
        for (int k = 1; k <= r.numcomp; ++k) T += std::fabs(dB[k]);
        for (int k = 1; k <= nc; ++k) P[k][rep] = 100 * dB[k] / T;
    };
    if (!bootstrapcomponents(r.arr_bootfrom, M, N, r.V, r.numcomp, B, replicate, record, tick, r.ncomp)) return false;
    bootstraplimits(P, nc, B, r.booteiglo, r.booteighi);
    r.bootdone = true;
    return true;
}

const TarrayDD& shapedistances(ShapePcaResult& r) {
    if (r.distmat.rows() == 0) {
        int err = 0;
        euclideandist(r.arr, r.distmat, r.M, r.N, err);
    }
    return r.distmat;
}

double shapescore(const ShapePcaResult& r, int i, int c, bool scaled) {
    return componentscore(r.arr, r.V, r.d, r.N, i, c, scaled);
}

}  // namespace stelk
