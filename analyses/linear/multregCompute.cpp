/*
 * Computes least-squares fits with a constant, for one dependent in computeMultiple and for
 * several at once in computeMultimulti. Both build a design X whose first column is ones, invert
 * X'X and derive coefficients, then residuals, then the tests from it. The numeric arrays are
 * indexed from 1 and so made one larger than their counts, while the vectors of dependents and
 * independents start at 0. A singular full design is thrown as StelkError; in computeMultimulti,
 * failures of single tests are only flagged and the other results stand.
 */
#include "analyses/linear/multregCompute.h"

#include <algorithm>
#include <cmath>

#include "numlib/linefit.h"
#include "numlib/linsolve.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// Used as the standard error when a diagonal element of the inverse is negative and has no real
// square root. Being so large, it brings t close to 0 and p close to 1.
constexpr double missingse = 2147483647.0;

// (X'X)^-1 of the n x m design X, by Gauss-Jordan without a message of its
// own; false when the cross products are singular.
bool invertcrossproducts(const TarrayDD& X, int n, int m, TarrayDD& C) {
    C = TarrayDD(m + 1, m + 1);
    for (int a = 1; a <= m; ++a)
        for (int b = 1; b <= m; ++b) {
            double s = 0;
            for (int i = 1; i <= n; ++i) s += X[i][a] * X[i][b];
            C[a][b] = s;
        }
    TarrayDD dummy(m + 1, 2);
    std::int32_t err = 0;
    // The inverse replaces C in place. The solver also wants a right-hand side, so it gets a
    // single column whose solution is ignored.
    gaussjordan(C, m, dummy, 1, err, true);
    return err == 0;
}

// B = C^-1 X'Y for the n x m design X and the n x q responses Y: m x q.
TarrayDD coefficients(const TarrayDD& C, const TarrayDD& X, const TarrayDD& Y, int n, int m, int q) {
    TarrayDD XtY(m + 1, q + 1);
    for (int a = 1; a <= m; ++a)
        for (int k = 1; k <= q; ++k) {
            double s = 0;
            for (int i = 1; i <= n; ++i) s += X[i][a] * Y[i][k];
            XtY[a][k] = s;
        }
    TarrayDD B(m + 1, q + 1);
    for (int a = 1; a <= m; ++a)
        for (int k = 1; k <= q; ++k) {
            double s = 0;
            for (int b = 1; b <= m; ++b) s += C[a][b] * XtY[b][k];
            B[a][k] = s;
        }
    return B;
}

// Residuals Y - X B (n x q).
TarrayDD residuals(const TarrayDD& B, const TarrayDD& X, const TarrayDD& Y, int n, int m, int q) {
    TarrayDD e(n + 1, q + 1);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= q; ++k) {
            double yhat = 0;
            for (int a = 1; a <= m; ++a) yhat += X[i][a] * B[a][k];
            e[i][k] = Y[i][k] - yhat;
        }
    return e;
}

// The q x q matrix e'e, with each dependent's residual sum of squares on the diagonal. The Wilks
// tests compare determinants of such matrices.
TarrayDD crossproducts(const TarrayDD& e, int n, int q) {
    TarrayDD E(q + 1, q + 1);
    for (int k = 1; k <= q; ++k)
        for (int l = 1; l <= q; ++l) {
            double s = 0;
            for (int i = 1; i <= n; ++i) s += e[i][k] * e[i][l];
            E[k][l] = s;
        }
    return E;
}

TarrayD column(const TarrayDD& m, int n, int c) {
    TarrayD v(n + 1);
    for (int i = 1; i <= n; ++i) v[i] = m[i][c];
    return v;
}

// The squared simple correlation, 0 when either variable is constant
// (compared as they are: deviations from a mean that is not exact are
// rounding error).
double squaredcorrelation(const TarrayD& y, const TarrayD& x, int n) {
    if (allequal(n, y) || allequal(n, x)) return 0;
    const double sy = stdevvec(y), sx = stdevvec(x);
    if (sx == 0 || sy == 0) return 0;
    // Rounding can carry the quotient slightly past 1 for exactly proportional columns, so it is
    // clamped before squaring.
    const double r = std::clamp(covariancevec(y, x, n) / (sy * sx), -1.0, 1.0);
    return r * r;
}

// Two-tailed p of Student's t through the incomplete beta function. At t = 0 the last argument is
// 1 and p is 1; as t grows in either direction the argument and p fall towards 0.
double twotailedt(double t, double df) { return incbeta(df / 2, 0.5, df / (df + t * t)); }

}  // namespace

// Expects the dependent in column 1 of data and the independents in columns 2 to p + 1, and n of
// at least p + 2, since df2 = n - p - 1 is a divisor below.
MultipleResult computeMultiple(const TarrayDD& data, int n, int p) {
    MultipleResult r;
    r.n = n;
    r.p = p;
    const int m = p + 1;
    TarrayDD X(n + 1, m + 1), Y(n + 1, 2);
    for (int i = 1; i <= n; ++i) {
        X[i][1] = 1.0;
        for (int k = 2; k <= m; ++k) X[i][k] = data[i][k];
        Y[i][1] = data[i][1];
    }
    TarrayDD C;
    if (!invertcrossproducts(X, n, m, C)) throw StelkError("Matrix not invertible - multiple regression failed");
    const TarrayDD B = coefficients(C, X, Y, n, m, 1);
    const TarrayDD e = residuals(B, X, Y, n, m, 1);
    const TarrayD y = column(Y, n, 1);
    const double ybar = meanvec(y);
    double ssres = 0, sstot = 0;
    for (int i = 1; i <= n; ++i) {
        ssres += e[i][1] * e[i][1];
        sstot += (y[i] - ybar) * (y[i] - ybar);
    }
    // Equal values are compared as they are: their deviations from a mean
    // that need not come out exact left an R^2 of rounding error.
    if (sstot == 0 || allequal(n, y)) throw StelkError("All dependent values equal - multiple regression failed");
    r.R2 = 1 - ssres / sstot;
    // With n = 20, p = 3 and R^2 = 0.8 this gives 1 - 0.2 * 19 / 16 = 0.7625, and F below is (0.8
    // / 3) / (0.2 / 16), about 21.3.
    r.adjR2 = 1 - (1 - r.R2) * (n - 1) / (n - p - 1);
    r.df1 = p;
    r.df2 = n - p - 1;
    r.F = (r.R2 / r.df1) / ((1 - r.R2) / r.df2);
    r.pF = fprob(r.F, r.df1, r.df2);
    r.coeff = TarrayD(m + 1);
    r.se = TarrayD(m + 1);
    r.t = TarrayD(m + 1);
    r.pt = TarrayD(m + 1);
    r.r2 = TarrayD(m + 1);
    for (int k = 1; k <= m; ++k) {
        r.coeff[k] = B[k][1];
        r.se[k] = C[k][k] < 0 ? missingse : std::sqrt(C[k][k] * ssres / r.df2);
        r.t[k] = r.coeff[k] / r.se[k];
        r.pt[k] = twotailedt(r.t[k], r.df2);
        if (k >= 2) r.r2[k] = squaredcorrelation(y, column(X, n, k), n);
    }
    return r;
}

QString multiplereport(const MultipleResult& r, const QString& depname, const NumFormat& fmt) {
    QString s;
    s += "<b>Dependent variable:</b><ind x=\"140\">" + reporttext(depname) + "<br>";
    s += "<b><i>N</i>:</b><ind x=\"140\">" + QString::number(r.n) + "<br>";
    // A negative R^2 has no real root, so multiple R becomes NA while R^2 itself is printed as
    // computed.
    s += "<b>Multiple <i>R</i>:</b><ind x=\"140\">" + (r.R2 < 0 ? QString("NA") : fmt(std::sqrt(r.R2), 5)) + "<br>";
    s += "<b>Multiple <i>R</i><sup>2</sup>:</b><ind x=\"140\">" + fmt(r.R2, 5) + "<br>";
    s += "<b>Multiple <i>R</i><sup>2</sup> adj.:</b><ind x=\"140\">" + fmt(r.adjR2, 5) + "<br><br>";
    s += "<b>ANOVA</b><br>";
    s += "<b><i>F</i></b>:<ind x=\"140\">" + fmt(r.F, 5) + "<br>";
    s += "<b>df1, df2</b>:<ind x=\"140\">" + QString::number(r.df1) + ", " + QString::number(r.df2) + "<br>";
    s += "<b><i>p</i></b>:<ind x=\"140\">" + fmt(r.pF, 5) + "<br>";
    return s;
}

MultimultiResult computeMultimulti(const TarrayDD& data, int n, int q, int p, const std::function<void(int)>& progress) {
    MultimultiResult r;
    r.n = n;
    r.q = q;
    r.p = p;
    const int m = p + 1;
    TarrayDD X(n + 1, m + 1), Y(n + 1, q + 1);
    for (int i = 1; i <= n; ++i) {
        X[i][1] = 1.0;
        // The first q columns of data are the dependents, so independent j is read from column q +
        // j and goes to design column 1 + j, after the constant.
        for (int j = 1; j <= p; ++j) X[i][1 + j] = data[i][q + j];
        for (int k = 1; k <= q; ++k) Y[i][k] = data[i][k];
    }
    TarrayDD C;
    if (!invertcrossproducts(X, n, m, C)) throw StelkError("Matrix not invertible - multiple regression failed");
    const TarrayDD B = coefficients(C, X, Y, n, m, q);
    const TarrayDD e = residuals(B, X, Y, n, m, q);
    r.coeff = B;
    r.se = TarrayDD(m + 1, q + 1);
    r.t = TarrayDD(m + 1, q + 1);
    r.pt = TarrayDD(m + 1, q + 1);
    r.r2 = TarrayDD(m + 1, q + 1);
    const double dfe = n - p - 1;
    TarrayD mean(q + 1);
    r.dependents.resize(q);
    for (int k = 1; k <= q; ++k) {
        const TarrayD y = column(Y, n, k);
        double sse = 0, ssr = 0;
        mean[k] = 0;
        for (int i = 1; i <= n; ++i) mean[k] += y[i];
        mean[k] /= n;
        for (int i = 1; i <= n; ++i) {
            sse += e[i][k] * e[i][k];
            // The fitted value is recovered from the residual, which saves a second product of X
            // and B.
            const double yhat = y[i] - e[i][k];
            ssr += (yhat - mean[k]) * (yhat - mean[k]);
        }
        for (int a = 1; a <= m; ++a) {
            r.se[a][k] = C[a][a] < 0 ? missingse : std::sqrt(C[a][a] * sse / dfe);
            r.t[a][k] = B[a][k] / r.se[a][k];
            r.pt[a][k] = twotailedt(r.t[a][k], dfe);
        }
        for (int j = 1; j <= p; ++j) r.r2[1 + j][k] = squaredcorrelation(y, column(X, n, 1 + j), n);
        MultimultiResult::Dependent& d = r.dependents[k - 1];
        // A dependent of equal values has no spread to explain (0/0): no
        // R^2 and no F; its deviations from a mean that need not come out
        // exact are rounding error.
        const bool flat = allequal(n, y);
        d.R2 = flat ? MISSING : ssr / (ssr + sse);
        d.F = (ssr / p) / (sse / dfe);
        // A zero F, a NaN and the infinite F of a fit without residuals are all turned away here,
        // and p is computed only for what remains.
        d.Fok = !flat && d.F > 0 && std::isfinite(d.F);
        if (d.Fok) d.p = fprob(d.F, p, dfe);
    }

    r.df1 = static_cast<double>(p) * q;
    const double den = static_cast<double>(q) * q + static_cast<double>(p) * p - 5;
    // Rao's approximation of Wilks' lambda by F. With n = 20, p = 3 and q = 2, df1 is 6, den is 8,
    // s is sqrt(32 / 8) = 2 and df2 is 16 * 2 - 2 = 30. For p = q = 1, den is -3 and s is set to
    // 1.
    r.s = den > 0 ? std::sqrt((r.df1 * r.df1 - 4) / den) : 1.0;
    r.df2 = (n - p - 1 - (q - p + 1) / 2.0) * r.s - (r.df1 - 2) / 2;

    const TarrayDD E = crossproducts(e, n, q);
    TarrayDD T(q + 1, q + 1);
    for (int k = 1; k <= q; ++k)
        for (int l = 1; l <= q; ++l) {
            double h = 0;
            for (int i = 1; i <= n; ++i)
                h += (Y[i][k] - e[i][k] - mean[k]) * (Y[i][l] - e[i][l] - mean[l]);
            // The total is the residual matrix plus that of the fitted values about their means;
            // lambda compares the determinants of E and T.
            T[k][l] = E[k][l] + h;
        }
    const bool enoughcases = n >= q + 2;
    r.test = wilkstest(E, T, q, r.s, r.df1, r.df2, enoughcases, r.messages);

    // Each independent: the reduced model without it against the full one.
    const double qq = static_cast<double>(q) * q;
    // With one independent under test the general formula for s reduces to 1, in both branches.
    // df2 then comes to n - p - q, for example 15 with n = 20, p = 3 and q = 2.
    const double sj = qq - 4 > 0 ? std::sqrt((qq - 4) / (qq - 4)) : 1.0;
    r.independents.resize(p);
    for (int j = 1; j <= p; ++j) {
        // Reports the share already done before each test, so 4 independents give 0, 25, 50 and
        // 75; an empty function is allowed.
        if (progress) progress(static_cast<int>(100.0 * (j - 1) / p));
        MultimultiResult::Independent& ind = r.independents[j - 1];
        ind.df2 = (n - p - 1 - q / 2.0) * sj - (q - 2) / 2.0;
        TarrayDD Xj(n + 1, m);
        // Copies the design without column 1 + j, closing the gap: for p = 3 and j = 2, columns 1,
        // 2 and 4 become 1, 2 and 3.
        for (int i = 1; i <= n; ++i)
            for (int a = 1, c = 1; a <= m; ++a)
                if (a != 1 + j) Xj[i][c++] = X[i][a];
        TarrayDD Cj;
        // A singular reduced design leaves designok unset and moves on, so one independent that
        // cannot be tested does not stop the others.
        if (!invertcrossproducts(Xj, n, m - 1, Cj)) continue;
        ind.designok = true;
        const TarrayDD Bj = coefficients(Cj, Xj, Y, n, m - 1, q);
        const TarrayDD Ej = crossproducts(residuals(Bj, Xj, Y, n, m - 1, q), n, q);
        if (!r.test.detEok || !enoughcases) continue;
        LogDeterminant detEj;
        if (!logdeterminant(Ej, q, detEj) || detEj.sign == 0) continue;
        // The full model's residual determinant over that of the model without independent j. The
        // nearer the ratio is to 1, the less the independent adds to the fit.
        ind.lambda = determinantratio(r.test.detE, detEj);
        ind.lambdaok = true;
        ind.Fok = raof(ind.lambda, sj, q, ind.df2, ind.F, ind.p);
    }
    return r;
}

}  // namespace stelk
