#include "analyses/ordination/discrimCompute.h"

#include <algorithm>
#include <cmath>

#include "numlib/eigen.h"
#include "numlib/linsolve.h"

namespace stelk {

const char* const cvaSingularWarning =
    "Classification failed, singular within-groups covar matrix. Try to delete constant-valued columns "
    "(\"Remove uninformative rows/columns\" in the Edit menu).";
const char* const cvaJackknifeError = "Cross-validation failed, singular within-groups covar matrix";

namespace {

std::size_t sz(int n) { return static_cast<std::size_t>(n); }

bool grouped(const TarrayI& groups, int r, int ng) { return groups[r] >= 1 && groups[r] <= ng; }

// Eigenvalues (descending) and eigenvectors of a copy of the symmetric p x p
// matrix a.
void sortedeigen(const TarrayDD& a, int p, TarrayD& d, TarrayDD& v) {
    TarrayDD work = a;
    d = TarrayD(sz(p) + 1, 0.0);
    v = TarrayDD(sz(p) + 1, sz(p) + 1);
    std::int32_t nrot = 0;
    jacobieigen(work, p, d, v, nrot);
    eigsort(d, v, p);
}

// The group with the smallest squared Mahalanobis distance d' Sinv d from
// row x to its mean; the lowest group number wins a tie.
int nearestgroup(const TarrayDD& B, int r, const TarrayDD& means, const TarrayDD& Sinv, int p, int ng,
                 TarrayD& diff) {
    int best = 1;
    double bestd = 0;
    for (int g = 1; g <= ng; ++g) {
        for (int j = 1; j <= p; ++j) diff[j] = B[r][j] - means[g][j];
        double d2 = 0;
        for (int i = 1; i <= p; ++i) {
            double s = 0;
            for (int j = 1; j <= p; ++j) s += Sinv[i][j] * diff[j];
            d2 += diff[i] * s;
        }
        if (g == 1 || d2 < bestd) {
            best = g;
            bestd = d2;
        }
    }
    return best;
}

// Inverse of S in place; false when it is numerically singular.
bool invert(TarrayDD& S, int p) {
    TarrayDD rhs = TarrayDD(sz(p) + 1, 2);
    std::int32_t err = 0;
    gaussjordan(S, p, rhs, 1, err, true);
    return err == 0;
}

}  // namespace

int cvagroupedrows(const TarrayI& groups, int n, int ng) {
    int N = 0;
    for (int r = 1; r <= n; ++r)
        if (grouped(groups, r, ng)) ++N;
    return N;
}

CvaResult cva(TarrayDD& B, int n, int mk, const TarrayI& groups, int ng) {
    const int p = mk, G = ng;
    CvaResult res;
    res.p = p;
    res.G = G;
    res.K = std::min(p, G - 1);
    res.N = cvagroupedrows(groups, n, ng);
    const int N = res.N, K = res.K;

    // Centring on the rows that take part; the others are moved along.
    for (int j = 1; j <= p; ++j) {
        double s = 0;
        for (int r = 1; r <= n; ++r)
            if (grouped(groups, r, ng)) s += B[r][j];
        const double mu = N > 0 ? s / N : 0;
        for (int r = 1; r <= n; ++r) B[r][j] -= mu;
    }

    res.nwg = TarrayI(sz(G) + 1, 0);
    res.Gmeans = TarrayDD(sz(G) + 1, sz(p) + 1);
    for (int r = 1; r <= n; ++r) {
        if (!grouped(groups, r, ng)) continue;
        const int g = groups[r];
        ++res.nwg[g];
        for (int j = 1; j <= p; ++j) res.Gmeans[g][j] += B[r][j];
    }
    for (int g = 1; g <= G; ++g)
        for (int j = 1; j <= p; ++j)
            if (res.nwg[g] > 0) res.Gmeans[g][j] /= res.nwg[g];

    TarrayDD W = TarrayDD(sz(p) + 1, sz(p) + 1);
    for (int r = 1; r <= n; ++r) {
        if (!grouped(groups, r, ng)) continue;
        const int g = groups[r];
        for (int i = 1; i <= p; ++i) {
            const double di = B[r][i] - res.Gmeans[g][i];
            for (int j = 1; j <= p; ++j) W[i][j] += di * (B[r][j] - res.Gmeans[g][j]);
        }
    }
    TarrayDD S = W;
    for (int i = 1; i <= p; ++i)
        for (int j = 1; j <= p; ++j) S[i][j] = W[i][j] / (N - G);
    res.covWbak = S;

    // Whitening by the within-group matrix; an eigenvalue that is (nearly)
    // zero belongs to a direction without within-group spread and is left out.
    TarrayD lw, ls;
    TarrayDD V, Vs;
    sortedeigen(W, p, lw, V);
    sortedeigen(S, p, ls, Vs);
    TarrayD a(sz(p) + 1, 0.0), b(sz(p) + 1, 0.0);
    for (int j = 1; j <= p; ++j)
        if (!(lw[j] < 1e-7)) {
            a[j] = 1 / std::sqrt(lw[j]);
            b[j] = 1 / std::sqrt(ls[j]);
        }

    TarrayDD Bg = TarrayDD(sz(p) + 1, sz(p) + 1);
    for (int g = 1; g <= G; ++g)
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= p; ++j) Bg[i][j] += res.nwg[g] * res.Gmeans[g][i] * res.Gmeans[g][j];

    // H = A V' Bg V A.
    TarrayDD BV = TarrayDD(sz(p) + 1, sz(p) + 1), H = TarrayDD(sz(p) + 1, sz(p) + 1);
    for (int i = 1; i <= p; ++i)
        for (int k = 1; k <= p; ++k) {
            double s = 0;
            for (int j = 1; j <= p; ++j) s += Bg[i][j] * V[j][k];
            BV[i][k] = s;
        }
    for (int l = 1; l <= p; ++l)
        for (int k = 1; k <= p; ++k) {
            double s = 0;
            for (int i = 1; i <= p; ++i) s += V[i][l] * BV[i][k];
            H[l][k] = a[l] * s * a[k];
        }
    TarrayD gamma;
    TarrayDD U;
    sortedeigen(H, p, gamma, U);
    res.eigenvalues = TarrayD(sz(K) + 1, 0.0);
    for (int k = 1; k <= K; ++k) res.eigenvalues[k] = gamma[k];

    res.CV = TarrayDD(sz(p) + 1, sz(G));
    for (int i = 1; i <= p; ++i)
        for (int k = 1; k <= K; ++k) {
            double s = 0;
            for (int j = 1; j <= p; ++j) s += V[i][j] * b[j] * U[j][k];
            res.CV[i][k] = s;
        }
    res.CVscores = TarrayDD(sz(n) + 1, sz(G));
    for (int r = 1; r <= n; ++r)
        for (int k = 1; k <= G - 1; ++k) {
            double s = 0;
            for (int j = 1; j <= p; ++j) s += B[r][j] * res.CV[j][k];
            res.CVscores[r][k] = s;
        }
    res.CVvis = TarrayDD(sz(p) + 1, sz(G));
    for (int i = 1; i <= p; ++i)
        for (int k = 1; k <= G - 1; ++k) {
            double s = 0;
            for (int j = 1; j <= p; ++j) s += S[i][j] * res.CV[j][k];
            res.CVvis[i][k] = s;
        }

    TarrayDD Sinv = S;
    if (!invert(Sinv, p)) {
        res.errtype = 1;
        return res;
    }
    res.covWinv = Sinv;
    TarrayD diff(sz(p) + 1, 0.0);
    res.classified = TarrayI(sz(n) + 1, MISSING_INT);
    for (int r = 1; r <= n; ++r) res.classified[r] = nearestgroup(B, r, res.Gmeans, Sinv, p, G, diff);

    // Leave-one-out: the rule (means and pooled matrix) is rebuilt without
    // the row; the canonical axes stay as they are.
    res.jackknifed = TarrayI(sz(n) + 1, MISSING_INT);
    TarrayI cnt(sz(G) + 1, 0);
    TarrayDD means = TarrayDD(sz(G) + 1, sz(p) + 1), Wr = TarrayDD(sz(p) + 1, sz(p) + 1);
    TarrayD allmean(sz(p) + 1, 0.0);
    for (int out = 1; out <= n; ++out) {
        if (!grouped(groups, out, ng)) continue;
        cnt.fill(0);
        means.fill(0.0);
        Wr.fill(0.0);
        allmean.fill(0.0);
        for (int r = 1; r <= n; ++r) {
            if (r == out || !grouped(groups, r, ng)) continue;
            const int g = groups[r];
            ++cnt[g];
            for (int j = 1; j <= p; ++j) {
                means[g][j] += B[r][j];
                allmean[j] += B[r][j];
            }
        }
        for (int j = 1; j <= p; ++j) allmean[j] /= N - 1;
        for (int g = 1; g <= G; ++g)
            for (int j = 1; j <= p; ++j) means[g][j] = cnt[g] > 0 ? means[g][j] / cnt[g] : allmean[j];
        for (int r = 1; r <= n; ++r) {
            if (r == out || !grouped(groups, r, ng)) continue;
            const int g = groups[r];
            for (int i = 1; i <= p; ++i) {
                const double di = B[r][i] - means[g][i];
                for (int j = 1; j <= p; ++j) Wr[i][j] += di * (B[r][j] - means[g][j]);
            }
        }
        // With no degrees of freedom left the reduced matrix does not exist.
        const int df = N - G - 1;
        bool ok = df > 0;
        if (ok) {
            for (int i = 1; i <= p; ++i)
                for (int j = 1; j <= p; ++j) Wr[i][j] /= df;
            ok = invert(Wr, p);
        }
        if (!ok) {
            res.errtype = 2;
            return res;
        }
        res.jackknifed[out] = nearestgroup(B, out, means, Wr, p, G, diff);
    }
    return res;
}

}  // namespace stelk
