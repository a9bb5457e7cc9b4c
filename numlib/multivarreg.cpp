#include "multivarreg.h"

#include <algorithm>
#include <cmath>

#include "linefit.h"
#include "linsolve.h"
#include "nlmessage.h"
#include "specfunc.h"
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

LinmultivarResult computeLinmultivar(const TarrayD& x, const TarrayDD& Y, int n, int p,
                                     const std::function<void()>& progress) {
    LinmultivarResult r;
    r.n = n;
    r.p = p;
    for (TarrayD* v : {&r.slopes, &r.intercepts, &r.errslopes, &r.errintercepts, &r.rs, &r.ps}) *v = TarrayD(p + 1);
    const double sx = stdevvec(x);
    bool zerodependent = false;
    TarrayD y(n + 1);
    for (int k = 1; k <= p; ++k) {
        if (progress) progress();
        if (sx == 0) throw StelkError("Zero variance on X");
        for (int i = 1; i <= n; ++i) y[i] = Y[i][k];
        const double sy = stdevvec(y);
        double rr = 0;
        if (sy == 0)
            zerodependent = true;
        else
            rr = covariancevec(x, y, n) / (sx * sy);
        rr = std::clamp(rr, -1.0, 1.0);
        const double df = n - 2;
        const double t2 = rr * rr * df / ((1 - rr + 1e-15) * (1 + rr + 1e-15));
        const double pr = df + t2 == 0 ? 1.0 : incbeta(df / 2, 0.5, df / (df + t2));
        double a = 0, b = 0, siga = 0, sigb = 0, chi2 = 0, q = 0;
        bool err = false;
        fitline(x, y, n, TarrayD(), false, a, b, siga, sigb, chi2, q, false, err);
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
    for (int k = 1; k <= p; ++k)
        for (int l = 1; l <= p; ++l) {
            double h = 0, e = 0;
            for (int i = 1; i <= n; ++i) {
                h += (yhat[i][k] - mean[k]) * (yhat[i][l] - mean[l]);
                e += (Y[i][k] - yhat[i][k]) * (Y[i][l] - yhat[i][l]);
            }
            H[k][l] = h;
            E[k][l] = e;
            T[k][l] = e + h;
        }
    double trH = 0, trE = 0;
    for (int k = 1; k <= p; ++k) {
        trH += H[k][k];
        trE += E[k][k];
    }
    r.R2 = trH / (trH + trE);
    r.MSE = trE / (p * (n - 2.0));
    if (zerodependent)
        r.messages.push_back("Zero variance on a dependent variable, can not run MANOVA");
    else
        r.test = wilkstest(E, T, p, s, r.df1, r.df2, n >= N + 1, r.messages);
    return r;
}

}  // namespace stelk
