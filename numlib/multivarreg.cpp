#include "multivarreg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "eigen.h"
#include "linefit.h"
#include "linsolve.h"
#include "nlmessage.h"
#include "specfunc.h"
#include "vecstat.h"
#include "vecstat.h"

namespace stelk {

bool logdeterminant(TarrayDD a, int n, LogDeterminant& det) {
    TarrayI indx(n + 1);
    double d = 0;
    if (!ludecompose(a, n, indx, d)) return false;
    det.sign = d < 0 ? -1 : 1;
    det.logabs = 0;
    for (int j = 1; j <= n; ++j) {
        const double u = a[j][j];
        if (u == 0) {
            det.sign = 0;
            return true;
        }
        if (u < 0) det.sign = -det.sign;
        det.logabs += std::log(std::fabs(u));
    }
    return true;
}

double determinantratio(const LogDeterminant& a, const LogDeterminant& b) {
    if (a.sign == 0) return 0;
    return a.sign * b.sign * std::exp(a.logabs - b.logabs);
}

double fprob(double F, double df1, double df2) {
    const double p = incbeta(df2 / 2, df1 / 2, df2 / (df2 + df1 * F));
    return p > 1 ? 2 - p : p;
}

bool raof(double L, double s, double df1, double df2, double& F, double& p) {
    const double ls = std::pow(L, 1 / s);
    F = (1 - ls) / ls * df2 / df1;
    // An exact fit of every dependent gives lambda 0 and no finite F.
    if (!(F > 0) || !std::isfinite(F)) return false;
    p = fprob(F, df1, df2);
    return true;
}

WilksTest wilkstest(const TarrayDD& E, const TarrayDD& T, int q, double s, double df1, double df2,
                    bool enoughcases, std::vector<std::string>& messages) {
    WilksTest w;
    w.detEok = logdeterminant(E, q, w.detE);
    bool state = w.detEok;
    if (!enoughcases) {
        messages.push_back("Need two more cases than variables for MANOVA");
        state = false;
    }
    if (!state) return w;
    LogDeterminant detT;
    if (!logdeterminant(T, q, detT) || detT.sign == 0) return w;
    w.lambda = determinantratio(w.detE, detT);
    w.lambdaok = true;
    w.ok = raof(w.lambda, s, df1, df2, w.F, w.p);
    return w;
}

namespace {

// The principal components of T (q x q) whose eigenvalues exceed
// residualspacetolerance of the largest, as the columns 1..rank of V.
int residualcomponents(const TarrayDD& T, int q, TarrayDD& V) {
    TarrayDD a = T;
    TarrayD d;
    V = TarrayDD(q + 1, q + 1);
    std::int32_t iter = 0;
    eigensym(a, q, d, V, iter, true);
    if (iter != 0) return q;
    eigsort(d, V, q);
    int rank = 0;
    while (rank < q && d[rank + 1] > residualspacetolerance * d[1]) ++rank;
    return rank;
}

// V' A V for the first k columns of V.
TarrayDD projected(const TarrayDD& A, const TarrayDD& V, int q, int k) {
    TarrayDD AV(q + 1, k + 1), out(k + 1, k + 1);
    for (int i = 1; i <= q; ++i)
        for (int c = 1; c <= k; ++c) {
            double s = 0;
            for (int j = 1; j <= q; ++j) s += A[i][j] * V[j][c];
            AV[i][c] = s;
        }
    for (int a = 1; a <= k; ++a)
        for (int c = 1; c <= k; ++c) {
            double s = 0;
            for (int i = 1; i <= q; ++i) s += V[i][a] * AV[i][c];
            out[a][c] = s;
        }
    return out;
}

bool allfinite(const LinmultivarResult& r) {
    for (const TarrayD* v : {&r.slopes, &r.intercepts, &r.errslopes, &r.errintercepts, &r.rs, &r.ps})
        for (int k = 1; k <= r.p; ++k)
            if (!std::isfinite((*v)[k])) return false;
    return std::isfinite(r.MSE) && (!r.R2defined || std::isfinite(r.R2));
}

}  // namespace

LinmultivarResult computeLinmultivar(const TarrayD& x, const TarrayDD& Y, int n, int p,
                                     const std::function<void()>& progress, const LinmultivarOptions& options) {
    LinmultivarResult r;
    r.n = n;
    r.p = p;
    for (TarrayD* v : {&r.slopes, &r.intercepts, &r.errslopes, &r.errintercepts, &r.rs, &r.ps}) *v = TarrayD(p + 1);
    r.rdefined.assign(static_cast<std::size_t>(p) + 1, 1);
    const double sx = stdevvec(x);
    // Values such as 1e308 leave the sums of squares beyond the range of
    // doubles: no statistic of them is a number.
    if (!std::isfinite(sx)) throw StelkError(toolargemessage);
    bool zerodependent = false, everyzero = true;
    TarrayD y(n + 1);
    for (int k = 1; k <= p; ++k) {
        if (progress) progress();
        if (sx == 0) throw StelkError("Zero variance on X");
        for (int i = 1; i <= n; ++i) y[i] = Y[i][k];
        // Equal values are compared as they are: their deviations from a
        // mean that need not come out exact (0.1 ten times) are rounding
        // error, which made a correlation and an R^2 of 1.
        const bool flat = allequal(n, y);
        const double sy = flat ? 0.0 : stdevvec(y);
        if (!std::isfinite(sy)) throw StelkError(toolargemessage);
        everyzero = everyzero && sy == 0;
        double rr = 0;
        if (sy == 0)
            zerodependent = true;
        else
            // Divided one after the other: the product of two small
            // deviations could underflow where the quotients do not.
            rr = covariancevec(x, y, n) / sx / sy;
        rr = std::clamp(rr, -1.0, 1.0);
        const double df = n - 2;
        const double t2 = rr * rr * df / ((1 - rr + 1e-15) * (1 + rr + 1e-15));
        const double pr = df + t2 == 0 ? 1.0 : incbeta(df / 2, 0.5, df / (df + t2));
        double a = 0, b = 0, siga = 0, sigb = 0, chi2 = 0, q = 0;
        bool err = false;
        fitline(x, y, n, TarrayD(), false, a, b, siga, sigb, chi2, q, false, err);
        // A constant dependent lies on its flat line exactly; the sums leave
        // a slope of rounding error, which the plot would scale up into a
        // steep line and which gave that dependent a share of R^2.
        if (sy == 0) {
            a = y[1];
            b = siga = sigb = 0;
            r.rdefined[static_cast<std::size_t>(k)] = 0;
        }
        r.slopes[k] = b;
        r.intercepts[k] = a;
        r.errslopes[k] = sigb;
        r.errintercepts[k] = siga;
        r.rs[k] = rr;
        r.ps[k] = pr;
    }
    if (progress) progress();
    // Rao's s is 1 whenever the hypothesis has one degree of freedom.
    const double pp = static_cast<double>(p) * p;
    const double s = pp - 4 > 0 ? std::sqrt((pp - 4) / (pp - 4)) : 1.0;
    const int N = p + 1;
    r.df1 = p;
    r.df2 = (n - 2 - (N - 1) / 2.0) * s - (p - 2) / 2.0;

    TarrayD mean(p + 1);
    for (int k = 1; k <= p; ++k) {
        double sum = 0;
        for (int i = 1; i <= n; ++i) sum += Y[i][k];
        mean[k] = sum / n;
    }
    TarrayDD yhat(n + 1, p + 1);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= p; ++k) yhat[i][k] = r.intercepts[k] + r.slopes[k] * x[i];
    TarrayDD H(p + 1, p + 1), E(p + 1, p + 1), T(p + 1, p + 1);
    // One pass over the cases, each adding to every sum of products in the
    // order of the cases (so each sum is what a pass per pair would give),
    // and only the pairs k <= l: the matrices are symmetric, the product of
    // two factors the same in either order. A table of hundreds of
    // thousands of cases is read once instead of once per pair, and the
    // event loop runs between blocks of cases.
    std::vector<double> fitted(static_cast<std::size_t>(p) + 1), residual(static_cast<std::size_t>(p) + 1);
    const int block = std::max(1, (1 << 20) / std::max(1, p * p));
    for (int i = 1; i <= n; ++i) {
        if (progress && i % block == 0) progress();
        for (int k = 1; k <= p; ++k) {
            fitted[static_cast<std::size_t>(k)] = yhat[i][k] - mean[k];
            residual[static_cast<std::size_t>(k)] = Y[i][k] - yhat[i][k];
        }
        for (int k = 1; k <= p; ++k) {
            const double fk = fitted[static_cast<std::size_t>(k)], rk = residual[static_cast<std::size_t>(k)];
            for (int l = k; l <= p; ++l) {
                H[k][l] += fk * fitted[static_cast<std::size_t>(l)];
                E[k][l] += rk * residual[static_cast<std::size_t>(l)];
            }
        }
    }
    for (int k = 1; k <= p; ++k)
        for (int l = k; l <= p; ++l) {
            H[l][k] = H[k][l];
            E[l][k] = E[k][l];
            T[k][l] = T[l][k] = E[k][l] + H[k][l];
        }
    double trH = 0, trE = 0;
    for (int k = 1; k <= p; ++k) {
        trH += H[k][k];
        trE += E[k][k];
    }
    // Without any variation of the dependents there is nothing to explain.
    r.R2defined = !everyzero && trH + trE > 0;
    r.R2 = r.R2defined ? trH / (trH + trE) : 0;
    r.MSE = trE / (p * (n - 2.0));
    if (!allfinite(r)) throw StelkError(toolargemessage);
    r.rank = p;
    if (zerodependent) {
        r.messages.push_back("Zero variance on a dependent variable, can not run MANOVA");
        return r;
    }
    TarrayDD V;
    const int q = options.residualspace ? residualcomponents(T, p, V) : p;
    if (q == p) {
        r.test = wilkstest(E, T, p, s, r.df1, r.df2, n >= N + 1, r.messages);
        return r;
    }
    // The same test on the components that vary: Wilks' lambda does not
    // change under a change of basis within that space.
    r.rank = q;
    const double qq = static_cast<double>(q) * q;
    const double sq = qq - 4 > 0 ? std::sqrt((qq - 4) / (qq - 4)) : 1.0;
    r.df1 = q;
    r.df2 = (n - 2 - q / 2.0) * sq - (q - 2) / 2.0;
    r.test = wilkstest(projected(E, V, p, q), projected(T, V, p, q), q, sq, r.df1, r.df2, n >= q + 2, r.messages);
    return r;
}

}  // namespace stelk
