/*
 * Fits a cubic smoothing spline, evaluates its piecewise form and tests it for monotony. smooth
 * calls setupq once for the banded matrices, then chol1d for each trial p until the weighted
 * residual sum comes near s, and finally turns the solution into derivatives per interval. The
 * output array a doubles as workspace: until that conversion column 4 holds the right side, column
 * 3 the solution and column 1 the residual vector. splinecoefs transposes a into the layout ppvalu
 * and monotone read; ppvalu finds its piece through interv, which remembers its last position in
 * ilo.
 */
#include "numlib/smoothspline.h"

#include <cmath>

namespace stelk {

namespace {
// The secant search converges in a handful of steps; this bound only keeps
// a pathological case (no exact stagnation but no progress) from spinning.
constexpr int maxsecant = 1000;
}  // namespace

// Needs at least three points and strictly increasing x, since the interval lengths are divisors.
void Tdeboor::setupq(const TarrayD& x, const TarrayD& dx, const TarrayD& y, int npoint, TarrayDD& v, TarrayDD& qty,
                     int qtycol) {
    const int n = npoint;
    v[1][4] = x[2] - x[1];
    for (int i = 2; i <= n - 1; ++i) {
        v[i][4] = x[i + 1] - x[i];
        v[i][1] = dx[i - 1] / v[i - 1][4];
        v[i][2] = -dx[i] / v[i][4] - dx[i] / v[i - 1][4];
        v[i][3] = dx[i + 1] / v[i][4];
    }
    v[n][1] = 0;
    // Columns 5 to 7 take the diagonal and the two bands above it of a symmetric matrix; entries
    // past its end are set to zero.
    for (int i = 2; i <= n - 1; ++i) v[i][5] = v[i][1] * v[i][1] + v[i][2] * v[i][2] + v[i][3] * v[i][3];
    if (n - 1 >= 3) {
        for (int i = 3; i <= n - 1; ++i) v[i - 1][6] = v[i - 1][2] * v[i][1] + v[i - 1][3] * v[i][2];
    }
    if (n - 1 >= 2) v[n - 1][6] = 0;
    if (n - 1 >= 4) {
        for (int i = 4; i <= n - 1; ++i) v[i - 2][7] = v[i - 2][3] * v[i][1];
    }
    if (n - 2 >= 1) v[n - 2][7] = 0;
    if (n - 1 >= 1) v[n - 1][7] = 0;
    // Each entry is the change of slope at an interior point: for (0, 0), (1, 1), (2, 4) the
    // slopes are 1 and 3, so qty[2] = 2.
    double prev = (y[2] - y[1]) / v[1][4];
    for (int i = 2; i <= n - 1; ++i) {
        const double diff = (y[i + 1] - y[i]) / v[i][4];
        qty[i][qtycol] = diff - prev;
        prev = diff;
    }
}

void Tdeboor::chol1d(double p, TarrayDD& v, const TarrayDD& qty, int qtycol, int npoint, int /*ncol*/, TarrayDD& u,
                     int ucol, TarrayDD& qu, int qucol) {
    const int n = npoint;
    const double six1mp = 6 * (1 - p), twop = 2 * p;
    // Columns 1 to 3 are rebuilt from columns 4 to 7, which stay untouched, so one v serves every
    // trial p.
    for (int i = 2; i <= n - 1; ++i) {
        v[i][1] = six1mp * v[i][5] + twop * (v[i - 1][4] + v[i][4]);
        v[i][2] = six1mp * v[i][6] + p * v[i][4];
        v[i][3] = six1mp * v[i][7];
    }
    if (n - 2 < 2) {
        u[1][ucol] = 0;
        u[2][ucol] = qty[2][qtycol] / v[2][1];
        u[3][ucol] = 0;
    } else {
        // Factors the band matrix in place as L D L^T: pivots in column 1, multipliers in columns
        // 2 and 3.
        for (int i = 2; i <= n - 2; ++i) {
            double r = v[i][2] / v[i][1];
            v[i + 1][1] -= r * v[i][2];
            v[i + 1][2] -= r * v[i][3];
            v[i][2] = r;
            r = v[i][3] / v[i][1];
            v[i + 2][1] -= r * v[i][3];
            v[i][3] = r;
        }
        u[1][ucol] = 0;
        v[1][3] = 0;
        u[2][ucol] = qty[2][qtycol];
        for (int i = 2; i <= n - 2; ++i)
            u[i + 1][ucol] = qty[i + 1][qtycol] - v[i][2] * u[i][ucol] - v[i - 1][3] * u[i - 1][ucol];
        u[n][ucol] = 0;
        u[n - 1][ucol] = u[n - 1][ucol] / v[n - 1][1];
        // u[n] = 0 lets the first backward step read u[i + 2] without a special case.
        for (int i = n - 2; i >= 2; --i)
            u[i][ucol] = u[i][ucol] / v[i][1] - u[i + 1][ucol] * v[i][2] - u[i + 2][ucol] * v[i][3];
    }
    double prev = 0;
    // qu[i] first holds the slope of u over the interval left of i; the next pass turns it into a
    // difference of slopes.
    for (int i = 2; i <= n; ++i) {
        qu[i][qucol] = (u[i][ucol] - u[i - 1][ucol]) / v[i - 1][4];
        qu[i - 1][qucol] = qu[i][qucol] - prev;
        prev = qu[i][qucol];
    }
    qu[n][qucol] = -qu[n][qucol];
}

double Tdeboor::smooth(const TarrayD& x, const TarrayD& y, const TarrayD& dy, int npoint, double s, TarrayDD& a) {
    err = 0;
    const int n = npoint;
    if (n == 2) {
        a[1][1] = y[1];
        a[2][1] = y[2];
        a[1][2] = (y[2] - y[1]) / (x[2] - x[1]);
        a[1][3] = 0;
        a[1][4] = 0;
        return 0;
    }
    TarrayDD v(n + 1, 8);
    setupq(x, dy, y, n, v, a, 4);
    double p, c, sf;
    auto weightedsum = [&](double scale) {
        double t = 0;
        for (int i = 1; i <= n; ++i) {
            const double r = a[i][1] * dy[i];
            t += r * r;
        }
        // The search works with q = p / (1 - p), so 1 - p equals 1 / (1 + q) and scale carries the
        // factor (1 - p)^2 of the residual sum.
        return 36 * t / (scale * scale);
    };
    if (s <= 0) {
        p = 1;
        chol1d(p, v, a, 4, n, 1, a, 3, a, 1);
        c = 0;
        sf = 0;
    } else {
        p = 0;
        chol1d(p, v, a, 4, n, 1, a, 3, a, 1);
        c = 6;
        sf = weightedsum(1);
        // When this test fails, the straight line of p = 0 already stays within s and is kept.
        if (sf > s) {
            double utru = 0;
            for (int i = 2; i <= n; ++i)
                utru += v[i - 1][4] * (a[i - 1][3] * (a[i - 1][3] + a[i][3]) + a[i][3] * a[i][3]);
            const double ooss = 1 / std::sqrt(s);
            double oosf = 1 / std::sqrt(sf);
            double q = -(oosf - ooss) * sf / (6 * utru * oosf);
            double prevq = 0, prevsf = oosf;
            for (int iter = 0;; ++iter) {
                p = q / (1 + q);
                chol1d(p, v, a, 4, n, 1, a, 3, a, 1);
                sf = weightedsum(1 + q);
                // Within one percent is enough: s = 100 accepts 99 to 101.
                if (std::fabs(sf - s) <= 0.01 * s) {
                    c = 6 / (1 + q);
                    break;
                }
                oosf = 1 / std::sqrt(sf);
                // An unchanged oosf would make the secant's divisor zero. This return skips the
                // conversion below, so a holds no spline when err is 1.
                if (oosf == prevsf || iter >= maxsecant || !std::isfinite(oosf)) {
                    err = 1;
                    return sf;
                }
                const double change = (q - prevq) / (oosf - prevsf) * (oosf - ooss);
                prevq = q;
                q = q - change;
                prevsf = oosf;
            }
        }
    }
    // The order matters: column 1 becomes values, column 3 second derivatives, then column 4 third
    // derivatives, and the slope formula for column 2 reads all three.
    for (int i = 1; i <= n; ++i) a[i][1] = y[i] - c * dy[i] * dy[i] * a[i][1];
    for (int i = 1; i <= n; ++i) a[i][3] = 6 * p * a[i][3];
    for (int i = 1; i <= n - 1; ++i) {
        a[i][4] = (a[i + 1][3] - a[i][3]) / v[i][4];
        a[i][2] = (a[i + 1][1] - a[i][1]) / v[i][4] - (a[i][3] + a[i][4] / 3 * v[i][4]) / 2 * v[i][4];
    }
    return sf;
}

void Tdeboor::interv(const TarrayD& xt, int lxt, double x, int& left, int& mflag) {
    auto atend = [&] {
        // For breaks 1, 2, 3 both x = 3 and x = 5 give left = 2; only mflag differs, 0 and 1.
        mflag = x == xt[lxt] ? 0 : 1;
        left = lxt;
        while (left > 1 && !(xt[left] < xt[lxt])) --left;
    };
    // Holds xt[lo] <= x < xt[hi] until the two are neighbours.
    auto bisect = [&](int lo, int hi) {
        for (;;) {
            const int middle = (lo + hi) / 2;
            if (middle == lo) {
                ilo = lo;
                mflag = 0;
                left = lo;
                return;
            }
            if (x < xt[middle])
                hi = middle;
            else
                lo = middle;
        }
    };
    if (ilo < 1) ilo = 1;
    int ihi = ilo + 1;
    if (ihi >= lxt) {
        if (x >= xt[lxt]) return atend();
        if (lxt <= 1) {
            mflag = -1;
            left = 1;
            return;
        }
        ilo = lxt - 1;
        ihi = lxt;
    }
    if (x >= xt[ihi]) {
        // Steps of 1, 2, 4 and so on bracket x from the last position, so nearby points cost few
        // comparisons.
        int step = 1;
        for (;;) {
            ilo = ihi;
            ihi = ilo + step;
            if (ihi >= lxt) {
                if (x >= xt[lxt]) return atend();
                ihi = lxt;
                return bisect(ilo, ihi);
            }
            if (x < xt[ihi]) return bisect(ilo, ihi);
            step *= 2;
        }
    }
    if (x >= xt[ilo]) {
        mflag = 0;
        left = ilo;
        return;
    }
    int step = 1;
    for (;;) {
        ihi = ilo;
        ilo = ihi - step;
        if (ilo <= 1) {
            ilo = 1;
            if (x < xt[1]) {
                mflag = -1;
                left = 1;
                return;
            }
            return bisect(ilo, ihi);
        }
        if (x >= xt[ilo]) return bisect(ilo, ihi);
        step *= 2;
    }
}

double Tdeboor::ppvalu(const TarrayD& brk, const TarrayDD& coef, int l, int k, double x, int jderiv) {
    int m = k - jderiv;
    if (m <= 0) return 0;
    int i = 1, mflag = 0;
    interv(brk, l + 1, x, i, mflag);
    // Beyond the last break the last piece carries on.
    if (i > l) i = l;
    const double h = x - brk[i];
    double value = 0;
    // Nested Taylor sum: for k = 4 and jderiv = 0 it is c1 + h (c2 + h/2 (c3 + h/3 c4)).
    for (int j = k; j >= jderiv + 1; --j) {
        value = value / m * h + coef[j][i];
        --m;
    }
    return value;
}

bool monotone(const TarrayD& brk, const TarrayDD& coef, int l) {
    const double d1 = coef[2][1];
    for (int i = 2; i <= l; ++i)
        if ((d1 < 0 && coef[2][i] > 0) || (d1 > 0 && coef[2][i] < 0)) return false;
    for (int i = 1; i <= l; ++i) {
        const double c2 = coef[2][i], c3 = coef[3][i], c4 = coef[4][i];
        const double h = brk[i + 1] - brk[i];
        auto inside = [h](double t) { return t >= 0 && t < h; };
        if (c4 != 0) {
            // The slope c2 + c3 t + c4 t^2 / 2 has its zeros at (-c3 +- sqrt(e)) / c4; a negative
            // e means it has none.
            const double e = c3 * c3 - 2 * c2 * c4;
            if (e < 0) continue;
            if (inside((-c3 - std::sqrt(e)) / c4)) return false;
            if (inside((-c3 + std::sqrt(e)) / c4)) return false;
        } else if (c3 != 0) {
            if (inside(-c2 / c3)) return false;
        }
    }
    return true;
}

TarrayDD splinecoefs(const TarrayDD& a, int n) {
    TarrayDD coef(5, n + 1);
    for (int i = 1; i <= n - 1; ++i)
        for (int j = 1; j <= 4; ++j) coef[j][i] = a[i][j];
    return coef;
}

}  // namespace stelk
