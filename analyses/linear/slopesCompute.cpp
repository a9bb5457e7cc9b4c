#include "analyses/linear/slopesCompute.h"

#include <algorithm>
#include <cmath>

#include "app/output.h"
#include "numlib/specfunc.h"

namespace stelk {

SlopeFtest slopeftest(const SlopeMoments& m) {
    SlopeFtest r;
    double N = 0, SSx = 0, SSy = 0, SP = 0, S = 0;
    for (int i = 1; i <= m.k; ++i) {
        const double n = m.n[i];
        const double ssx = m.sumxx[i] - m.sumx[i] * m.sumx[i] / n;
        const double spi = m.sumxy[i] - m.sumx[i] * m.sumy[i] / n;
        if (!(ssx > 0)) return r;
        N += n;
        SSx += ssx;
        SSy += m.sumyy[i] - m.sumy[i] * m.sumy[i] / n;
        SP += spi;
        S += spi * spi / ssx;
    }
    const double ssslopes = S - SP * SP / SSx;
    const double sswithin = (SSy - SP * SP / SSx) - ssslopes;
    const double df1 = m.k - 1, df2 = N - 2.0 * m.k;
    if (df1 <= 0 || df2 <= 0) return r;
    // Identical slopes can leave a rounding residue just below zero.
    r.F = std::max(0.0, (ssslopes / df1) / (sswithin / df2));
    r.p = incbeta(df2 / 2, df1 / 2, df2 / (df2 + df1 * r.F));
    r.valid = std::isfinite(r.F);
    return r;
}

namespace {

struct PairTerms {
    double r, f, w;
};

PairTerms pairterms(const SlopeMoments& m, int i, double b, AxisMethod method) {
    const double sxx = m.s2x[i], syy = m.s2y[i], sxy = m.sxy[i];
    const double c = (m.n[i] - 1.0) / (m.n[i] - 2.0);
    PairTerms t;
    t.r = (syy - 2 * b * sxy + b * b * sxx) * c;
    if (method == AxisMethod::RMA) {
        t.f = (syy + 2 * b * sxy + b * b * sxx) * c;
        t.w = m.n[i] * (1 / t.r + 1 / t.f);
    } else {
        t.f = (b * b * syy + 2 * b * sxy + sxx) * c;
        t.w = m.n[i] * (1 / t.r - 1 / t.f);
    }
    return t;
}

double axisslope(double A, double B, double C, AxisMethod method) {
    if (method == AxisMethod::RMA) return C <= 0 ? -std::sqrt(B / A) : std::sqrt(B / A);
    return ((B - A) + std::sqrt((B - A) * (B - A) + 4 * C * C)) / (2 * C);
}

}  // namespace

CommonSlope commonslope(const SlopeMoments& m, AxisMethod method) {
    CommonSlope r;
    r.b0 = axisslope(m.Pxx, m.Pyy, m.Pxy, method);
    double b = r.b0, d = 0;
    for (int it = 0; it < 500; ++it) {
        double A = 0, B = 0, C = 0;
        for (int i = 1; i <= m.k; ++i) {
            const PairTerms t = pairterms(m, i, b, method);
            A += t.w * m.s2x[i];
            B += t.w * m.s2y[i];
            C += t.w * m.sxy[i];
        }
        const double bnew = axisslope(A, B, C, method);
        d = std::fabs(b - bnew);
        b = bnew;
    }
    // A last step that is not a number counts as not converged as well.
    r.converged = d <= 0.0001;
    r.b = r.converged ? b : r.b0;
    double X = 0;
    for (int i = 1; i <= m.k; ++i) {
        const double sxx = m.s2x[i], syy = m.s2y[i], sxy = m.sxy[i];
        const double c = (m.n[i] - 1.0) / (m.n[i] - 2.0);
        const PairTerms t = pairterms(m, i, r.b, method);
        const double g = method == AxisMethod::RMA ? (syy - r.b * r.b * sxx) * c
                                                   : ((sxy + r.b * syy) - r.b * sxx - r.b * r.b * sxy) * c;
        double rho2 = g / std::sqrt(t.r * t.f);
        rho2 *= rho2;
        if (rho2 >= 1) rho2 = 0.999999999999999;
        X += -(m.n[i] - 2.5) * std::log(1 - rho2);
    }
    r.chi2 = X;
    r.p = X < 0 ? 1.0 : gammq((m.k - 1) / 2.0, X / 2);
    return r;
}

QString compareslopes(const SlopeMoments& m, const LinmodOptions& opt, int decimalsep) {
    auto num = [decimalsep](double x) { return myfloat(x, 5, 2, decimalsep); };
    if (m.k < 2) return "Only one x-y pair given";
    if (opt.method == RegressionMethod::RMA || opt.method == RegressionMethod::MA) {
        // The weights divide by n - 2: a pair of two points has no common-slope test.
        for (int i = 1; i <= m.k; ++i)
            if (m.n[i] < 3) return "Comparison of slopes needs at least three points in every pair";
        const CommonSlope c =
            commonslope(m, opt.method == RegressionMethod::RMA ? AxisMethod::RMA : AxisMethod::MA);
        QString s = "<b>Common slope, initial estimate:</b> " + num(c.b0) + "<br>";
        if (c.converged)
            s += "<b>Common slope, max likelihood:</b> " + num(c.b) + "<br>";
        else
            s += "Iteration did not converge; using initial estimate<br>";
        s += "<b>chi<sup>2</sup>:</b> " + num(c.chi2) + "<br>";
        s += "<b>p(same slope):</b> " + num(c.p) + "<br>";
        return s;
    }
    if (opt.method == RegressionMethod::OLS) {
        if (opt.zeroInter) return "Comparison of slopes not implemented for OLS with zero intercept";
        const SlopeFtest f = slopeftest(m);
        if (!f.valid) return "Comparison of slopes needs at least three points in every pair";
        return "<b><i>F</i>:</b> " + num(f.F) + "<br>" + "<b>p(same slope):</b> " + num(f.p) + "<br>";
    }
    if (opt.method == RegressionMethod::Robust) return "Comparison of slopes not implemented for robust regression";
    return "Comparison of slopes not implemented for Prais-Winsten regression";
}

}  // namespace stelk
