#include "analyses/ordination/rdaCompute.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analyses/ordination/ccaCompute.h"
#include "numlib/eigen.h"
#include "numlib/linsolve.h"
#include "numlib/rtlrandom.h"
#include "numlib/svd.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

TarrayDD matrix(int rows, int cols) { return TarrayDD(static_cast<std::size_t>(rows) + 1, static_cast<std::size_t>(cols) + 1); }
TarrayD vector(int n) { return TarrayD(static_cast<std::size_t>(n) + 1); }

// A (n x m) times B (m x p).
TarrayDD multiply(const TarrayDD& A, const TarrayDD& B, int n, int m, int p) {
    TarrayDD C = matrix(n, p);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= m; ++k) {
            const double a = A[i][k];
            if (a == 0) continue;
            for (int j = 1; j <= p; ++j) C[i][j] += a * B[k][j];
        }
    return C;
}

// Sum of squares of all n x p entries about their grand mean.
double grandss(const TarrayDD& A, int n, int p) {
    double s = 0, ss = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= p; ++j) {
            s += A[i][j];
            ss += A[i][j] * A[i][j];
        }
    return ss - s * s / (static_cast<double>(n) * p);
}

// The eigenvalues (squared singular values over N - 1, descending) and
// right singular vectors of A (N x P); false when the SVD fails. check is
// passed to the SVD, which calls it at every row and column.
bool decompose(const TarrayDD& A, int N, int P, TarrayD& d, TarrayDD& U, const NlProgress& check) {
    TarrayDD a = A;
    d = vector(P);
    U = matrix(P, P);
    std::int32_t err = 0;
    svd(a, N, P, d, U, err, check, false);
    if (err != 0) return false;
    for (int k = 1; k <= P; ++k) d[k] = d[k] * d[k] / (N - 1);
    eigsort(d, U, P);
    return true;
}

double pearson(const TarrayDD& A, int ca, const TarrayDD& B, int cb, int N) {
    double sa = 0, sb = 0;
    for (int i = 1; i <= N; ++i) {
        sa += A[i][ca];
        sb += B[i][cb];
    }
    const double ma = sa / N, mb = sb / N;
    double sab = 0, saa = 0, sbb = 0;
    for (int i = 1; i <= N; ++i) {
        const double x = A[i][ca] - ma, y = B[i][cb] - mb;
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    // A constant column (an axis without variance) has no correlation; 0
    // keeps the tables and the plot readable.
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

}  // namespace

RdaResult computeRda(const TarrayDD& Xin, const TarrayDD& Yin, const TarrayDD& Ymystin, int N, int M, int P,
                     int Nmyst, int nperm, const std::function<void(int)>& tick) {
    RdaResult r;
    r.M = M;
    r.N = N;
    r.P = P;
    r.Nmyst = Nmyst;
    r.numaxes = std::min({P, M, N - 1});
    r.numnon = std::min(P, N - 1);
    r.X = Xin;
    r.Y = Yin;
    r.Ymyst = Ymystin;
    fillmissingmean(r.X);
    fillmissingmean(r.Y);
    if (Nmyst > 0) fillmissingmean(r.Ymyst);
    for (int j = 1; j <= M; ++j) {
        double s = 0, raw = 0, ss = 0;
        for (int i = 1; i <= N; ++i) {
            s += r.X[i][j];
            raw += r.X[i][j] * r.X[i][j];
        }
        for (int i = 1; i <= N; ++i) {
            r.X[i][j] -= s / N;
            ss += r.X[i][j] * r.X[i][j];
        }
        if (constantcolumn(ss, raw)) {
            r.err = 4;
            r.constcolumn = j;
            return r;
        }
    }
    for (int j = 1; j <= P; ++j) {
        double s = 0;
        for (int i = 1; i <= N; ++i) s += r.Y[i][j];
        for (int i = 1; i <= N; ++i) r.Y[i][j] -= s / N;
        for (int i = 1; i <= Nmyst; ++i) r.Ymyst[i][j] -= s / N;
    }

    TarrayDD XtX = matrix(M, M);
    for (int a = 1; a <= M; ++a)
        for (int b = 1; b <= M; ++b) {
            double s = 0;
            for (int i = 1; i <= N; ++i) s += r.X[i][a] * r.X[i][b];
            XtX[a][b] = s;
        }
    TarrayDD dummy = matrix(M, 1);
    std::int32_t gerr = 0;
    gaussjordan(XtX, M, dummy, 1, gerr, true);
    if (gerr != 0) {
        r.err = 1;
        return r;
    }
    TarrayDD C = matrix(M, N);
    for (int a = 1; a <= M; ++a)
        for (int i = 1; i <= N; ++i) {
            double s = 0;
            for (int b = 1; b <= M; ++b) s += XtX[a][b] * r.X[i][b];
            C[a][i] = s;
        }
    // On a large table each step below takes a moment: Stop is looked at
    // between them, and in the decompositions at every row.
    const auto look = [&tick] {
        if (tick) tick(-1);
    };
    const NlProgress check = [&look](double) {
        look();
        return true;
    };
    look();
    const TarrayDD B = multiply(C, r.Y, M, N, P);
    const TarrayDD Yhat = multiply(r.X, B, N, M, P);
    look();
    if (!decompose(Yhat, N, P, r.d, r.U, check)) {
        r.err = 2;
        return r;
    }
    TarrayDD R = matrix(N, P);
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= P; ++j) R[i][j] = r.Y[i][j] - Yhat[i][j];
    if (!decompose(R, N, P, r.dnon, r.Unon, check)) {
        r.err = 3;
        return r;
    }
    r.sumeig = 0;
    for (int k = 1; k <= P; ++k) r.sumeig += r.d[k] + r.dnon[k];
    look();
    r.F = multiply(r.Y, r.U, N, P, P);
    look();
    r.Z = multiply(Yhat, r.U, N, P, P);
    look();
    r.Fnon = multiply(R, r.Unon, N, P, P);
    look();
    r.corr = vector(r.numaxes);
    for (int k = 1; k <= r.numaxes; ++k) r.corr[k] = pearson(r.F, k, r.Z, k, N);
    r.Rxz = matrix(M, r.numaxes);
    for (int i = 1; i <= M; ++i)
        for (int k = 1; k <= r.numaxes; ++k) r.Rxz[i][k] = pearson(r.X, i, r.Z, k, N);
    r.Fmyst = multiply(r.Ymyst, r.U, Nmyst, P, P);

    const double SStot = grandss(r.Y, N, P);
    r.R2 = grandss(Yhat, N, P) / SStot;
    const int dfres = N - M - 1;
    if (dfres <= 0) {
        // The model uses every degree of freedom: no adjusted R2, no F and
        // nothing to test.
        r.R2adj = r.Fstat = r.p = std::numeric_limits<double>::quiet_NaN();
        return r;
    }
    auto fstat = [&](double R2) { return (R2 / (static_cast<double>(M) * P)) / ((1 - R2) / (static_cast<double>(dfres) * P)); };
    r.R2adj = 1 - (1 - r.R2) * (N - 1) / dfres;
    r.Fstat = fstat(r.R2);
    TarrayDD Yp = r.Y;
    int count = 0;
    for (int j = 1; j <= nperm; ++j) {
        // Each permutation fits the whole table again: Stop is looked at each time.
        if (tick) tick(static_cast<int>(100.0 * j / nperm));
        for (int e = 0; e < N; ++e) {
            const int a = rtlRandom(N) + 1, b = rtlRandom(N) + 1;
            if (a != b)
                for (int c = 1; c <= P; ++c) std::swap(Yp[a][c], Yp[b][c]);
        }
        const TarrayDD Bp = multiply(C, Yp, M, N, P);
        const TarrayDD fit = multiply(r.X, Bp, N, M, P);
        if (fstat(grandss(fit, N, P) / SStot) >= r.Fstat) ++count;
    }
    r.p = (count + 1.0) / (nperm + 1.0);
    return r;
}

}  // namespace stelk
