#include "analyses/morphometrics/cacCompute.h"

#include <cmath>

#include "analyses/morphometrics/eigenscale.h"
#include "numlib/linefit.h"
#include "numlib/pcacommon.h"

namespace stelk {

namespace {
inline std::size_t sz(int n) { return static_cast<std::size_t>(n) + 1; }
}  // namespace

CacResult computeCac(const TarrayD& size, const TarrayDD& shape, int M, int N, const TarrayI& groups, int ng,
                     const CacOptions& o, int numcomp, const NlProgress& progress) {
    CacResult r;
    r.M = M;
    r.N = N;
    r.sizevec = TarrayD(sz(M), 0.0);
    for (int i = 1; i <= M; ++i) r.sizevec[i] = o.logsize ? std::log(size[i]) : size[i];
    r.meanshape = TarrayD(sz(N), 0.0);
    r.landcenter = TarrayDD(sz(M), sz(N), 0.0);
    for (int j = 1; j <= N; ++j) {
        double s = 0;
        for (int i = 1; i <= M; ++i) s += shape[i][j];
        r.meanshape[j] = s / M;
        for (int i = 1; i <= M; ++i) r.landcenter[i][j] = shape[i][j] - r.meanshape[j];
    }
    r.X = TarrayDD(sz(M), sz(N), 0.0);
    if (o.centergroups) {
        for (int g = 1; g <= ng; ++g)
            for (int j = 1; j <= N; ++j) {
                double s = 0;
                int k = 0;
                for (int i = 1; i <= M; ++i)
                    if (groups[i] == g) {
                        s += shape[i][j];
                        ++k;
                    }
                if (k == 0) continue;
                for (int i = 1; i <= M; ++i)
                    if (groups[i] == g) r.X[i][j] = shape[i][j] - s / k;
            }
    } else {
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= N; ++j) r.X[i][j] = shape[i][j];
    }
    centrecolumns(r.X, M, N);

    double ss = 0;
    for (int i = 1; i <= M; ++i) ss += r.sizevec[i] * r.sizevec[i];
    r.a = TarrayD(sz(N), 0.0);
    double len = 0;
    for (int j = 1; j <= N; ++j) {
        double s = 0;
        for (int i = 1; i <= M; ++i) s += r.X[i][j] * r.sizevec[i];
        r.a[j] = s / ss;
        len += r.a[j] * r.a[j];
    }
    len = std::sqrt(len);
    // |sum_i X_ij s_i| is at most |X_.j| |s| (Cauchy-Schwarz): a CAC shorter
    // than rounding against that bound is no direction at all.
    double xx = 0;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) xx += r.X[i][j] * r.X[i][j];
    if (!(len > 1e-12 * std::sqrt(xx / ss)) || !std::isfinite(len))
        throw StelkError("Shape does not change with size: the common allometric component has length zero");
    for (int j = 1; j <= N; ++j) r.a[j] /= len;

    // R = X - (X a) a', centred again.
    TarrayDD R(sz(M), sz(N), 0.0);
    for (int i = 1; i <= M; ++i) {
        double xa = 0;
        for (int j = 1; j <= N; ++j) xa += r.X[i][j] * r.a[j];
        for (int j = 1; j <= N; ++j) R[i][j] = r.X[i][j] - xa * r.a[j];
    }
    centrecolumns(R, M, N);
    r.ncomp = thinsvdeigen(R, M, N, r.d, r.v, false, progress);
    if (r.ncomp == 0) {
        r.err = 1;
        return r;
    }
    r.numcomp = M - 1 < N ? M - 1 : numcomp;
    while (r.naxes < r.numcomp - 1 && !(r.d[r.naxes + 1] < 1e-30)) ++r.naxes;
    for (int k = 1; k <= r.numcomp - 1; ++k) r.total += std::fabs(r.d[k]);
    if (negligiblevariance(r.total, shape, M, N)) throw StelkError("Total variance is zero");
    for (int k = 1; k <= r.ncomp; ++k) {
        double s = 0;
        for (int j = 1; j <= N; ++j) s += r.v[j][k];
        if (s < 0)
            for (int j = 1; j <= N; ++j) r.v[j][k] = -r.v[j][k];
    }

    // The lines are fitted to the centred coordinates that E compares them
    // with: fitted to the raw coordinates, F would hold their squared means
    // and the ratio would stay near 0.5 for landmarks far from the origin.
    double F = 0, E = 0;
    TarrayD y(sz(M), 0.0);
    for (int j = 1; j <= N; ++j) {
        for (int i = 1; i <= M; ++i) y[i] = r.X[i][j];
        double p = 0, q = 0, siga = 0, sigb = 0, chi2 = 0, gq = 0;
        bool ferr = false;
        fitline(r.sizevec, y, M, TarrayD(), false, p, q, siga, sigb, chi2, gq, false, ferr);
        for (int i = 1; i <= M; ++i) {
            const double fit = p + q * r.sizevec[i];
            F += fit * fit;
            E += (r.X[i][j] - fit) * (r.X[i][j] - fit);
        }
    }
    r.R2 = F / (F + E);
    return r;
}

double cacscore(const CacResult& r, int i) {
    double s = 0;
    for (int j = 1; j <= r.N; ++j) s += r.landcenter[i][j] * r.a[j];
    return s;
}

double rscscore(const CacResult& r, int i, int k, bool scaled) {
    double s = 0;
    for (int j = 1; j <= r.N; ++j) s += r.landcenter[i][j] * r.v[j][k];
    return scaled ? s * inverseroot(r.d[k]) : s;
}

}  // namespace stelk
