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
void sortedeigen(const TarrayDD& a, int p, TarrayD& d, TarrayDD& v, const CvaProgress& progress, double at) {
    TarrayDD work = a;
    d = TarrayD(sz(p) + 1, 0.0);
    v = TarrayDD(sz(p) + 1, sz(p) + 1);
    std::int32_t nrot = 0;
    jacobieigen(work, p, d, v, nrot, [&progress, at](double) {
        if (progress) progress(at);
        return true;
    });
    eigsort(d, v, p);
}

// d' M d for the p x p matrix M, summed row by row.
double quadform(const TarrayDD& M, const double* d, int p) {
    double d2 = 0;
    for (int i = 1; i <= p; ++i) {
        const double* mi = M[i].data();
        double s = 0;
        for (int j = 1; j <= p; ++j) s += mi[j] * d[j];
        d2 += d[i] * s;
    }
    return d2;
}

// The group with the smallest squared Mahalanobis distance d' Sinv d from
// row x to its mean; the lowest group number wins a tie.
int nearestgroup(const TarrayDD& B, int r, const TarrayDD& means, const TarrayDD& Sinv, int p, int ng,
                 TarrayD& diff) {
    int best = 1;
    double bestd = 0;
    const double* x = B[r].data();
    for (int g = 1; g <= ng; ++g) {
        const double* m = means[g].data();
        for (int j = 1; j <= p; ++j) diff[j] = x[j] - m[j];
        const double d2 = quadform(Sinv, diff.data(), p);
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

// The leave-one-out classification of every row. Leaving out row x of
// group g (n_g rows, mean m_g) moves only that group's mean, to
// (n_g m_g - x) / (n_g - 1), and takes c u u' off the within-group scatter,
// u = x - m_g, c = n_g / (n_g - 1); a group left empty takes the mean of
// the other rows, and the scatter keeps its terms. The inverse of the
// reduced covariance matrix then follows from the full one by the
// Sherman-Morrison formula in O(p^2), where rebuilding the matrix from the
// rows and inverting it costs O(N p^2 + p^3) a row, which on some thousand
// rows and a few hundred columns takes many minutes. A small divisor of the
// update means that the reduced matrix is close to singular and that the
// update loses accuracy: that row takes the long way, whose inversion
// decides whether the matrix can be inverted at all.
class JackknifeRule {
public:
    JackknifeRule(const TarrayDD& B, int n, int p, const TarrayI& groups, int ng, const TarrayDD& means,
                  const TarrayI& counts, const TarrayDD& Sinv, int N)
        : B_(B), n_(n), p_(p), G_(ng), N_(N), groups_(groups), means_(means), counts_(counts), Sinv_(Sinv),
          sums_(sz(ng) + 1, sz(p) + 1), total_(sz(p) + 1, 0.0), rest_(sz(p) + 1, 0.0), own_(sz(p) + 1, 0.0),
          u_(sz(p) + 1, 0.0), z_(sz(p) + 1, 0.0), diff_(sz(p) + 1, 0.0) {
        for (int r = 1; r <= n; ++r) {
            if (!grouped(groups, r, ng)) continue;
            const double* x = B[r].data();
            double* s = sums_[groups[r]].data();
            for (int j = 1; j <= p; ++j) {
                s[j] += x[j];
                total_[j] += x[j];
            }
        }
    }

    // The group of row out by the rule built without it; false when the
    // reduced covariance matrix cannot be inverted.
    bool classify(int out, int& group) {
        const int p = p_, g = groups_[out], ng = counts_[g];
        const double* x = B_[out].data();
        for (int j = 1; j <= p; ++j) rest_[j] = (total_[j] - x[j]) / (N_ - 1);
        // S_r^-1 = f (Sinv + c' z z' / (1 - c' u' z)), z = Sinv u,
        // c' = c / (N - G), f = (N - G - 1) / (N - G).
        double cp = 0, denom = 1;
        if (ng >= 2) {
            const double* m = means_[g].data();
            const double* s = sums_[g].data();
            for (int j = 1; j <= p; ++j) {
                u_[j] = x[j] - m[j];
                own_[j] = (s[j] - x[j]) / (ng - 1);
            }
            for (int i = 1; i <= p; ++i) {
                const double* si = Sinv_[i].data();
                double t = 0;
                for (int j = 1; j <= p; ++j) t += si[j] * u_[j];
                z_[i] = t;
            }
            cp = static_cast<double>(ng) / (ng - 1) / (N_ - G_);
            double uz = 0;
            for (int j = 1; j <= p; ++j) uz += u_[j] * z_[j];
            denom = 1 - cp * uz;
            if (!(denom > 1e-3)) return rebuilt(out, group);
        }
        const double f = static_cast<double>(N_ - G_ - 1) / (N_ - G_);
        double bestd = 0;
        for (int h = 1; h <= G_; ++h) {
            const double* m = h == g ? (ng >= 2 ? own_.data() : rest_.data())
                                     : (counts_[h] > 0 ? means_[h].data() : rest_.data());
            for (int j = 1; j <= p; ++j) diff_[j] = x[j] - m[j];
            double d2 = quadform(Sinv_, diff_.data(), p);
            if (cp != 0) {
                double zd = 0;
                for (int j = 1; j <= p; ++j) zd += z_[j] * diff_[j];
                d2 += cp * zd * zd / denom;
            }
            d2 *= f;
            if (h == 1 || d2 < bestd) {
                group = h;
                bestd = d2;
            }
        }
        return true;
    }

private:
    // The rule rebuilt from the other rows: their group means (the mean of
    // all of them for a group left empty) and pooled covariance matrix,
    // inverted.
    bool rebuilt(int out, int& group) {
        const int p = p_, G = G_;
        TarrayI cnt(sz(G) + 1, 0);
        TarrayDD means(sz(G) + 1, sz(p) + 1), Wr(sz(p) + 1, sz(p) + 1);
        TarrayD allmean(sz(p) + 1, 0.0);
        for (int r = 1; r <= n_; ++r) {
            if (r == out || !grouped(groups_, r, G)) continue;
            const int g = groups_[r];
            ++cnt[g];
            for (int j = 1; j <= p; ++j) {
                means[g][j] += B_[r][j];
                allmean[j] += B_[r][j];
            }
        }
        for (int j = 1; j <= p; ++j) allmean[j] /= N_ - 1;
        for (int g = 1; g <= G; ++g)
            for (int j = 1; j <= p; ++j) means[g][j] = cnt[g] > 0 ? means[g][j] / cnt[g] : allmean[j];
        for (int r = 1; r <= n_; ++r) {
            if (r == out || !grouped(groups_, r, G)) continue;
            const int g = groups_[r];
            for (int i = 1; i <= p; ++i) {
                const double di = B_[r][i] - means[g][i];
                for (int j = 1; j <= p; ++j) Wr[i][j] += di * (B_[r][j] - means[g][j]);
            }
        }
        const int df = N_ - G - 1;
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= p; ++j) Wr[i][j] /= df;
        if (!invert(Wr, p)) return false;
        group = nearestgroup(B_, out, means, Wr, p, G, diff_);
        return true;
    }

    const TarrayDD& B_;
    const int n_, p_, G_, N_;
    const TarrayI& groups_;
    const TarrayDD& means_;
    const TarrayI& counts_;
    const TarrayDD& Sinv_;
    TarrayDD sums_;                          // [1..G][1..p] column sums of each group's rows
    TarrayD total_, rest_, own_, u_, z_, diff_;  // [1..p]
};

}  // namespace

int cvagroupedrows(const TarrayI& groups, int n, int ng) {
    int N = 0;
    for (int r = 1; r <= n; ++r)
        if (grouped(groups, r, ng)) ++N;
    return N;
}

CvaResult cva(TarrayDD& B, int n, int mk, const TarrayI& groups, int ng, const CvaProgress& progress) {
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
        if (progress && r % 64 == 0) progress(0.1 * r / n);
        if (!grouped(groups, r, ng)) continue;
        const double* x = B[r].data();
        const double* m = res.Gmeans[groups[r]].data();
        for (int i = 1; i <= p; ++i) {
            const double di = x[i] - m[i];
            double* wi = W[i].data();
            for (int j = 1; j <= p; ++j) wi[j] += di * (x[j] - m[j]);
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
    sortedeigen(W, p, lw, V, progress, 0.1);
    sortedeigen(S, p, ls, Vs, progress, 0.2);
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
    sortedeigen(H, p, gamma, U, progress, 0.3);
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
    for (int r = 1; r <= n; ++r) {
        res.classified[r] = nearestgroup(B, r, res.Gmeans, Sinv, p, G, diff);
        if (progress && r % 64 == 0) progress(0.4 + 0.1 * r / n);
    }

    // Leave-one-out: the rule (means and pooled matrix) is rebuilt without
    // the row; the canonical axes stay as they are. With no degrees of
    // freedom left the reduced matrix does not exist.
    res.jackknifed = TarrayI(sz(n) + 1, MISSING_INT);
    const int df = N - G - 1;
    JackknifeRule rule(B, n, p, groups, ng, res.Gmeans, res.nwg, Sinv, N);
    for (int out = 1; out <= n; ++out) {
        if (!grouped(groups, out, ng)) continue;
        if (df <= 0 || !rule.classify(out, res.jackknifed[out])) {
            res.errtype = 2;
            return res;
        }
        if (progress && out % 64 == 0) progress(0.5 + 0.5 * out / n);
    }
    return res;
}

}  // namespace stelk
