#include "analyses/timeseries/armaCompute.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace stelk {

void partar(TarrayD& a, int p) {
    for (int k = 2; k <= p; ++k) {
        const double c = a[k];
        for (int j = 1; j <= k / 2; ++j) {
            const double u = a[j], v = a[k - j];
            a[k - j] = v - c * u;
            a[j] = u - c * v;
        }
    }
    for (int j = 1; j <= p; ++j) a[j] = -a[j];
}

void wilson(const TarrayD& P, int np, const TarrayD& Q, int nq, TarrayD& acf, int ma, TarrayD& cvli, int mxpqp1,
            TarrayD& alph, int mxpq, int& ier) {
    ier = 0;
    if (np < 0 || nq < 0) ier = 1;
    if (mxpq != std::max(np, nq)) ier = 2;
    if (mxpqp1 != mxpq + 1) ier = 3;
    if (ma < mxpqp1) ier = 4;
    if (ier) return;
    acf[1] = 1;
    cvli[1] = 1;
    if (ma == 1) return;
    for (int i = 2; i <= ma; ++i) acf[i] = 0;
    if (mxpqp1 == 1) return;
    for (int i = 2; i <= mxpqp1; ++i) cvli[i] = 0;
    for (int k = 1; k <= mxpq; ++k) alph[k] = 0;
    for (int j = 1; j <= nq; ++j) {
        cvli[j + 1] = -Q[j];
        acf[j + 1] = -Q[j];
        for (int l = 1; l <= nq - j; ++l) acf[j + 1] += Q[l] * Q[j + l];
        acf[1] += Q[j] * Q[j];
    }
    if (np == 0) return;
    for (int j = 1; j <= np; ++j) {
        alph[j] = P[j];
        cvli[j] = P[j];
    }
    for (int l = 1; l <= mxpq; ++l) {
        const int k = mxpq - l;
        if (k < np) {
            const double div = 1 - alph[k + 1] * alph[k + 1];
            if (div <= 1e-20) {
                ier = 5;
                return;
            }
            if (k == 0) continue;
            for (int j = 1; j <= k; ++j) alph[j] = (cvli[j] + alph[k + 1] * cvli[k - j + 1]) / div;
        }
        if (k < nq)
            for (int j = std::max(k - np + 1, 1); j <= k; ++j) acf[j + 1] += acf[k + 2] * alph[k - j + 1];
        if (k < np)
            for (int j = 1; j <= k; ++j) cvli[j] = alph[j];
    }
    acf[1] /= 2;
    for (int k = 1; k <= mxpq; ++k) {
        if (k > np) break;
        const double div = 1 - alph[k] * alph[k];
        for (int j = 1; j <= k + 1; ++j) cvli[j] = (acf[j] + alph[k] * acf[k - j + 2]) / div;
        for (int j = 1; j <= k + 1; ++j) acf[j] = cvli[j];
    }
    for (int i = 1; i <= ma; ++i)
        for (int j = 1; j <= std::min(i - 1, np); ++j) acf[i] += P[j] * acf[i - j];
    acf[1] *= 2;
    cvli[1] = 1;
    for (int i = 1; i <= nq; ++i) {
        cvli[i + 1] = -Q[i];
        for (int j = 1; j <= std::min(i, np); ++j) cvli[i + 1] += P[j] * cvli[i + 1 - j];
    }
}

void lkhood(const TarrayD& P, int np, const TarrayD& Q, int nq, const TarrayD& y, TarrayD& e, int n, double& sumsq,
            double& fact, ArmaWork& w, double tol, int& ier) {
    TarrayD& vw = w.vw;
    TarrayD& vl = w.vl;
    TarrayD& vk = w.vk;
    fact = 0;
    sumsq = 0;
    const int mr = std::max(np, nq + 1), mxpq = std::max(np, nq);
    wilson(P, np, Q, nq, vw, mxpq + 1, vl, mxpq + 1, vk, mxpq, ier);
    if (ier > 0) return;
    vk[1] = vw[1];
    for (int k = 2; k <= mr; ++k) {
        vk[k] = 0;
        if (k <= np)
            for (int j = k; j <= np; ++j) vk[k] += P[j] * vw[j - k + 2];
        if (k <= nq + 1)
            for (int j = k; j <= nq + 1; ++j) vk[k] -= Q[j - 1] * vl[j - k + 1];
    }
    double r = vk[1];
    vl[mr] = 0;
    for (int j = 1; j <= mr; ++j) {
        vw[j] = 0;
        if (j != mr) vl[j] = vk[j + 1];
        if (j <= np) vl[j] += P[j] * r;
        vk[j] = vl[j];
    }
    const int last = np - nq + 1;
    int loop = np, jfrom = np + 1;
    vw[np + 1] = 0;
    vl[mxpq + 1] = 0;
    double dm = 1;
    int dc = 0;
    if (n <= 0) {
        ier = 9;
        return;
    }
    // The filter runs over every observation while its gain has not
    // settled (a root near the unit circle): unchecked access, with the
    // bounds checked once here (the work vectors hold 21 slots and
    // max(p, q) + 1 <= 21 once wilson has accepted the orders).
    if (y.length() <= static_cast<std::size_t>(n)) throw TarrayBoundsError(static_cast<std::size_t>(n), y.length());
    if (e.length() <= static_cast<std::size_t>(n)) throw TarrayBoundsError(static_cast<std::size_t>(n), e.length());
    if (vw.length() < static_cast<std::size_t>(mxpq) + 2) throw TarrayBoundsError(static_cast<std::size_t>(mxpq) + 1, vw.length());
    if (P.length() <= static_cast<std::size_t>(np)) throw TarrayBoundsError(static_cast<std::size_t>(np), P.length());
    const double* yy = y.data();
    double* ee = e.data();
    double* pw = vw.data();
    double* pl = vl.data();
    double* pk = vk.data();
    const double* PP = P.data();
    int quick = 0;  // observation at which the plain recursions take over
    for (int i = 1; i <= n; ++i) {
        if (i == last) {
            loop = std::min(np, nq);
            jfrom = loop + 1;
            if (nq <= 0) {
                quick = i;
                break;
            }
        }
        // (A ratio that is not a number would keep the scaling loops
        // below from ending.)
        if (r <= 1e-10 || !std::isfinite(r)) {
            ier = 8;
            return;
        }
        if (std::fabs(r - 1) < tol && i > mxpq) {
            quick = i;
            break;
        }
        dm *= r;
        while (std::fabs(dm) >= 1) {
            dm *= 0.0625;
            dc += 4;
        }
        while (std::fabs(dm) < 0.0625) {
            dm *= 16;
            dc -= 4;
        }
        // One division per observation: the filter's own chain of steps
        // runs through it.
        const double inv = 1 / r;
        const double w1 = pw[1], a = yy[i] - w1;
        ee[i] = a * std::sqrt(inv);
        const double aor = a * inv;
        sumsq += a * aor;
        const double l1 = pl[1], alf = l1 * inv;
        for (int j = 1; j <= loop; ++j) {
            const double f = pl[j + 1] + PP[j] * l1;
            pw[j] = pw[j + 1] + PP[j] * w1 + aor * pk[j];
            pl[j] = f - alf * pk[j];
            pk[j] = pk[j] - alf * f;
        }
        for (int j = jfrom; j <= nq; ++j) {
            pw[j] = pw[j + 1] + aor * pk[j];
            pl[j] = pl[j + 1] - alf * pk[j];
            pk[j] = pk[j] - alf * pl[j + 1];
        }
        for (int j = jfrom; j <= np; ++j) pw[j] = pw[j + 1] + PP[j] * yy[i];
        r -= alf * l1;
    }
    if (quick) {
        ier = -quick;
        for (int i = quick; i <= n; ++i) {
            double v = yy[i];
            for (int j = 1; j <= np; ++j) v -= P[j] * yy[i - j];
            for (int j = 1; j <= nq; ++j) v += Q[j] * ee[i - j];
            ee[i] = v;
            sumsq += v * v;
        }
    }
    fact = std::pow(dm, 1.0 / n) * std::pow(2.0, static_cast<double>(dc) / n);
}

namespace {


void flip(TarrayD& a, int n) {
    for (int j = 1; j <= n; ++j) a[j] = -a[j];
}

}  // namespace

double armalk(const TarrayD& theta, int np, int nq, int n, const TarrayD& y, TarrayD& alpha, TarrayD& beta,
              TarrayD& e, ArmaWork& w, double& rv, int& ier, double tol) {
    for (int j = 1; j <= np; ++j) alpha[j] = (1 - std::exp(-theta[j])) / (1 + std::exp(-theta[j]));
    partar(alpha, np);
    flip(alpha, np);
    for (int j = 1; j <= nq; ++j) beta[j] = (1 - std::exp(-theta[np + j])) / (1 + std::exp(-theta[np + j]));
    partar(beta, nq);
    flip(beta, nq);
    double S = 0, F = 0;
    lkhood(alpha, np, beta, nq, y, e, n, S, F, w, tol, ier);
    flip(alpha, np);
    flip(beta, nq);
    if (ier > 0) return 0;
    rv = S / n;
    return n * (std::log(8 * std::atan(1.0)) + 1 + std::log(rv) + std::log(F));
}

void myarmalk(int np, int nq, int n, const TarrayD& y, TarrayD& alpha, TarrayD& beta, TarrayD& e, ArmaWork& w,
              int& ier) {
    flip(alpha, np);
    flip(beta, nq);
    double S = 0, F = 0;
    lkhood(alpha, np, beta, nq, y, e, n, S, F, w, 0.0001, ier);
    // The coefficients keep the signs the window shows, whatever happened.
    flip(alpha, np);
    flip(beta, nq);
}

ArmaFit dtarma(TarrayD start, double eps, int maxit, const TarrayD& dat, int ny, int np, int nq,
               const ArmaTick& tick) {
    ArmaFit fit;
    const int n = np + nq;
    fit.alpha = TarrayD(static_cast<std::size_t>(np) + 1, 0.0);
    fit.beta = TarrayD(static_cast<std::size_t>(nq) + 1, 0.0);
    if (eps <= 0 || n > 20 || n < 1) return fit;
    ArmaWork w;
    TarrayD e(static_cast<std::size_t>(ny) + 1, 0.0);
    int status = 0;
    // The objective; a failure of the likelihood ends the search.
    auto f = [&](const TarrayD& th) {
        if (tick) tick(-1);
        double rv = 0;
        const double v = armalk(th, np, nq, ny, dat, fit.alpha, fit.beta, e, w, rv, status);
        fit.rv = rv;
        return v;
    };
    const int konvge = 10;
    const std::size_t len = static_cast<std::size_t>(n) + 1;
    // p[i][j]: coordinate i of vertex j.
    std::vector<TarrayD> vert(static_cast<std::size_t>(n) + 2, TarrayD(len, 0.0));
    TarrayD y(static_cast<std::size_t>(n) + 2, 0.0), c(len, 0.0), pstar(len, 0.0), p2star(len, 0.0);
    long long icount = 0;
    double del = 1;
    while (true) {
        // The simplex around start, edges del.
        vert[static_cast<std::size_t>(n + 1)] = start;
        y[n + 1] = f(start);
        if (status > 0) return fit.ier = status, fit;
        for (int j = 1; j <= n; ++j) {
            start[j] += del;
            vert[static_cast<std::size_t>(j)] = start;
            y[j] = f(start);
            if (status > 0) return fit.ier = status, fit;
            start[j] -= del;
        }
        int jcount = konvge;
        int ihi = 1;
        double yhat = 0;
        while (true) {
            int ilo = 1;
            ihi = 1;
            for (int i = 2; i <= n + 1; ++i) {
                if (y[i] < y[ilo]) ilo = i;
                if (y[i] > y[ihi]) ihi = i;
            }
            for (int i = 1; i <= n; ++i) {
                double s = 0;
                for (int j = 1; j <= n + 1; ++j)
                    if (j != ihi) s += vert[static_cast<std::size_t>(j)][i];
                c[i] = s / n;
            }
            TarrayD& hi = vert[static_cast<std::size_t>(ihi)];
            for (int i = 1; i <= n; ++i) pstar[i] = 2 * c[i] - hi[i];
            const double ystar = f(pstar);
            if (status > 0) return fit.ier = status, fit;
            ++icount;
            if (ystar < y[ilo]) {
                for (int i = 1; i <= n; ++i) p2star[i] = 2 * pstar[i] - c[i];
                const double y2star = f(p2star);
                if (status > 0) return fit.ier = status, fit;
                ++icount;
                if (y2star < y[ilo]) {
                    hi = p2star;
                    y[ihi] = y2star;
                } else {
                    hi = pstar;
                    y[ihi] = ystar;
                }
            } else {
                int L = 0;
                for (int i = 1; i <= n + 1; ++i) L += y[i] > ystar;
                if (L > 1) {
                    hi = pstar;
                    y[ihi] = ystar;
                } else {
                    if (L == 1) {
                        hi = pstar;
                        y[ihi] = ystar;
                    }
                    for (int i = 1; i <= n; ++i) p2star[i] = 0.5 * hi[i] + 0.5 * c[i];
                    const double y2star = f(p2star);
                    if (status > 0) return fit.ier = status, fit;
                    ++icount;
                    if (y2star <= y[ihi]) {
                        hi = p2star;
                        y[ihi] = y2star;
                    } else {
                        const TarrayD low = vert[static_cast<std::size_t>(ilo)];
                        for (int j = 1; j <= n + 1; ++j) {
                            TarrayD& v = vert[static_cast<std::size_t>(j)];
                            for (int i = 1; i <= n; ++i) v[i] = (v[i] + low[i]) * 0.5;
                            y[j] = f(v);
                            if (status > 0) return fit.ier = status, fit;
                        }
                        icount += n + 1;
                    }
                }
            }
            if (--jcount > 0) continue;
            if (icount > maxit) {
                int best = 1;
                for (int i = 2; i <= n + 1; ++i)
                    if (y[i] < y[best]) best = i;
                fit.theta = vert[static_cast<std::size_t>(best)];
                return fit.ier = 1, fit;
            }
            jcount = konvge;
            // The variance of the vertex values, taken afresh from them.
            double sy = 0, syy = 0;
            for (int i = 1; i <= n + 1; ++i) {
                sy += y[i];
                syy += y[i] * y[i];
            }
            const double z = (syy - sy * sy / (n + 1)) / n;
            fit.vvar = z;
            if (z >= eps) continue;
            yhat = y[ihi];
            break;
        }
        // Local check of the end point: a lower value 0.001 away restarts
        // the search there with a small simplex.
        TarrayD x = vert[static_cast<std::size_t>(ihi)];
        bool restart = false;
        for (int i = 1; i <= n && !restart; ++i) {
            const double d = 0.001;
            x[i] += d;
            double z = f(x);
            if (status > 0) return fit.ier = status, fit;
            if (yhat > z) {
                restart = true;
                break;
            }
            x[i] -= 2 * d;
            z = f(x);
            if (status > 0) return fit.ier = status, fit;
            if (yhat > z) {
                restart = true;
                break;
            }
            x[i] += d;
        }
        if (restart) {
            start = x;
            del = 0.001;
            ++icount;
            continue;
        }
        // The end point itself: its value and coefficients, not those of
        // the last probe 0.001 off it.
        fit.am2ll = f(x);
        fit.ier = status > 0 ? status : 0;
        fit.theta = x;
        return fit;
    }
}

// ---- The search of the window --------------------------------------------------------

namespace {

// The optimiser's coordinates of the polynomial 1 - phi_1 B - ... - phi_p
// B^p (an autoregressive part in the usual sign, or the negated
// moving-average coefficients of the display): 2 atanh of its partial
// autocorrelations, found by the Durbin-Levinson recursion run backwards.
// False when a root lies on or inside the unit circle.
bool polynomialtheta(const std::vector<double>& phi, std::vector<double>& theta) {
    std::vector<double> a(phi);
    theta.assign(a.size(), 0.0);
    for (std::size_t k = a.size(); k >= 1; --k) {
        const double r = a[k - 1];
        if (!(std::fabs(r) < 1)) return false;
        theta[k - 1] = std::log((1 + r) / (1 - r));
        if (!std::isfinite(theta[k - 1])) return false;
        std::vector<double> prev(k - 1);
        for (std::size_t j = 1; j < k; ++j) prev[j - 1] = (a[j - 1] + r * a[k - j - 1]) / (1 - r * r);
        a = std::move(prev);
    }
    return true;
}

// theta of phi; roots on or inside the unit circle are first pulled
// outwards (phi_j c^j), as little as will do.
bool admissibletheta(const std::vector<double>& phi, std::vector<double>& theta) {
    for (double c : {1.0, 1 - 1e-9, 1 - 1e-7, 1 - 1e-5, 1 - 1e-3, 0.99, 0.95, 0.9, 0.8, 0.5, 0.0}) {
        std::vector<double> shrunk(phi);
        double power = 1;
        for (double& v : shrunk) v *= (power *= c);
        if (polynomialtheta(shrunk, theta)) return true;
    }
    return false;
}

// The moving-average coefficients b of 1 + b_1 B + ... + b_q B^q with every
// root inside the unit circle replaced by its reflection 1 / conj(z): the
// same autocovariances up to the innovation variance, so the same
// likelihood, now invertible. Roots by the Durand-Kerner iteration.
std::vector<double> invertiblema(const std::vector<double>& b) {
    std::size_t q = b.size();
    while (q > 0 && b[q - 1] == 0) --q;
    if (q == 0) return b;
    using C = std::complex<double>;
    // Monic: z^q + (b_{q-1} / b_q) z^{q-1} + ... + 1 / b_q.
    std::vector<C> c(q + 1);
    c[q] = 1;
    for (std::size_t j = 0; j < q; ++j) c[j] = (j == 0 ? 1.0 : b[j - 1]) / b[q - 1];
    double bound = 0;
    for (std::size_t j = 0; j < q; ++j) bound = std::max(bound, std::abs(c[j]));
    bound += 1;
    std::vector<C> z(q);
    for (std::size_t i = 0; i < q; ++i) z[i] = bound * std::pow(C(0.4, 0.9), static_cast<double>(i));
    for (int iter = 0; iter < 1000; ++iter) {
        double change = 0;
        for (std::size_t i = 0; i < q; ++i) {
            C v = c[q];
            for (std::size_t j = q; j-- > 0;) v = v * z[i] + c[j];
            C d = 1;
            for (std::size_t j = 0; j < q; ++j)
                if (j != i) d *= z[i] - z[j];
            if (std::abs(d) == 0) d = 1e-300;
            const C step = v / d;
            z[i] -= step;
            change = std::max(change, std::abs(step) / std::max(1.0, std::abs(z[i])));
        }
        if (change < 1e-15) break;
    }
    bool flipped = false;
    for (C& r : z)
        if (std::abs(r) < 1) {
            r = 1.0 / std::conj(r);
            flipped = true;
        }
    if (!flipped) return b;
    // prod (1 - B / z_i), its constant 1.
    std::vector<C> poly{C(1)};
    for (const C& r : z) {
        std::vector<C> next(poly.size() + 1, C(0));
        for (std::size_t j = 0; j < poly.size(); ++j) {
            next[j] += poly[j];
            next[j + 1] -= poly[j] / r;
        }
        poly = std::move(next);
    }
    std::vector<double> out(b.size(), 0.0);
    for (std::size_t j = 1; j <= q; ++j) out[j - 1] = poly[j].real();
    return out;
}

// Least squares by the normal equations, solved by Gaussian elimination
// with partial pivoting: x[0..k-1] for rows of X (k columns) against z.
bool leastsquares(const std::vector<std::vector<double>>& X, const std::vector<double>& z, std::size_t k,
                  std::vector<double>& x) {
    std::vector<std::vector<double>> A(k, std::vector<double>(k + 1, 0.0));
    for (std::size_t r = 0; r < X.size(); ++r)
        for (std::size_t i = 0; i < k; ++i) {
            for (std::size_t j = 0; j < k; ++j) A[i][j] += X[r][i] * X[r][j];
            A[i][k] += X[r][i] * z[r];
        }
    for (std::size_t c = 0; c < k; ++c) {
        std::size_t piv = c;
        for (std::size_t r = c + 1; r < k; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
        if (A[piv][c] == 0) return false;
        std::swap(A[c], A[piv]);
        for (std::size_t r = c + 1; r < k; ++r) {
            const double m = A[r][c] / A[c][c];
            for (std::size_t j = c; j <= k; ++j) A[r][j] -= m * A[c][j];
        }
    }
    x.assign(k, 0.0);
    for (std::size_t c = k; c-- > 0;) {
        double v = A[c][k];
        for (std::size_t j = c + 1; j < k; ++j) v -= A[c][j] * x[j];
        x[c] = v / A[c][c];
    }
    for (double v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

// The Hannan-Rissanen estimate of ARMA(p, q) for y[1..n]: a long
// autoregression (Yule-Walker, so that it is stationary) gives estimated
// innovations, on which y is regressed together with its own past. phi in
// the usual autoregressive sign, ma as the display's beta. False when the
// series is too short for it or the regression is singular.
bool hannanrissanen(const TarrayD& y, int n, int p, int q, std::vector<double>& phi, std::vector<double>& ma) {
    const int k = p + q;
    const int m = q == 0 ? 0 : std::max(k, static_cast<int>(std::ceil(std::pow(std::log(std::max(n, 2)), 1.5))));
    const int first = std::max(m + q, p) + 1;
    if (k < 1 || n - first + 1 < 2 * k + 2) return false;
    std::vector<double> e(static_cast<std::size_t>(n) + 1, 0.0);
    if (q > 0) {
        std::vector<double> acov(static_cast<std::size_t>(m) + 1, 0.0);
        for (int h = 0; h <= m; ++h) {
            double s = 0;
            for (int t = h + 1; t <= n; ++t) s += y[t] * y[t - h];
            acov[static_cast<std::size_t>(h)] = s / n;
        }
        if (!(acov[0] > 0)) return false;
        std::vector<double> a(static_cast<std::size_t>(m) + 1, 0.0), prev;
        double v = acov[0];
        for (int j = 1; j <= m; ++j) {
            double s = acov[static_cast<std::size_t>(j)];
            for (int i = 1; i < j; ++i) s -= a[static_cast<std::size_t>(i)] * acov[static_cast<std::size_t>(j - i)];
            const double r = s / v;
            prev = a;
            a[static_cast<std::size_t>(j)] = r;
            for (int i = 1; i < j; ++i)
                a[static_cast<std::size_t>(i)] = prev[static_cast<std::size_t>(i)] - r * prev[static_cast<std::size_t>(j - i)];
            v *= 1 - r * r;
            if (!(v > 0)) return false;
        }
        for (int t = m + 1; t <= n; ++t) {
            double s = y[t];
            for (int j = 1; j <= m; ++j) s -= a[static_cast<std::size_t>(j)] * y[t - j];
            e[static_cast<std::size_t>(t)] = s;
        }
    }
    std::vector<std::vector<double>> X;
    std::vector<double> z;
    for (int t = first; t <= n; ++t) {
        std::vector<double> row(static_cast<std::size_t>(k));
        for (int i = 1; i <= p; ++i) row[static_cast<std::size_t>(i - 1)] = y[t - i];
        for (int j = 1; j <= q; ++j) row[static_cast<std::size_t>(p + j - 1)] = e[static_cast<std::size_t>(t - j)];
        X.push_back(std::move(row));
        z.push_back(y[t]);
    }
    std::vector<double> b;
    if (!leastsquares(X, z, static_cast<std::size_t>(k), b)) return false;
    phi.assign(b.begin(), b.begin() + p);
    ma.assign(b.begin() + p, b.end());
    return true;
}

using Point = std::vector<double>;

// -2 log L of lkhood as a function of the search's coordinates (0-based),
// infinite where lkhood or wilson fail; every evaluation ticks. In the design's coordinates every part is given by its partial
// autocorrelations tanh(theta / 2). In the other coordinates the
// autoregressive part has the partial autocorrelations tanh(x) and the
// moving-average part is given by its coefficients themselves (display
// signs).
class ArmaObjective {
public:
    ArmaObjective(const TarrayD& y, int n, int p, int q, bool rawma, const ArmaTick& tick)
        : y_(y), n_(n), p_(p), q_(q), rawma_(rawma), tick_(tick), e_(static_cast<std::size_t>(n) + 1, 0.0),
          P_(static_cast<std::size_t>(p) + 1, 0.0), Q_(static_cast<std::size_t>(q) + 1, 0.0) {}

    double operator()(const Point& x) {
        if (tick_) tick_(-1);
        for (int j = 1; j <= p_; ++j) P_[j] = std::tanh(x[static_cast<std::size_t>(j - 1)] * (rawma_ ? 1.0 : 0.5));
        partar(P_, p_);
        flip(P_, p_);
        for (int j = 1; j <= q_; ++j) Q_[j] = rawma_ ? -x[static_cast<std::size_t>(p_ + j - 1)] : std::tanh(x[static_cast<std::size_t>(p_ + j - 1)] / 2);
        if (!rawma_) {
            partar(Q_, q_);
            flip(Q_, q_);
        }
        double S = 0, F = 0;
        int ier = 0;
        // A tight switch to the plain recursions keeps the surface smooth
        // for the differences that give the gradient.
        lkhood(P_, p_, Q_, q_, y_, e_, n_, S, F, w_, 1e-12, ier);
        if (ier > 0) {
            if (!failure_) failure_ = ier;
            return HUGE_VAL;
        }
        const double v = n_ * (std::log(8 * std::atan(1.0)) + 1 + std::log(S / n_) + std::log(F));
        return std::isfinite(v) ? v : HUGE_VAL;
    }
    int failure() const { return failure_; }

private:
    const TarrayD& y_;
    int n_, p_, q_;
    bool rawma_;
    const ArmaTick& tick_;
    TarrayD e_, P_, Q_;
    ArmaWork w_;
    int failure_ = 0;
};

double dot(const Point& a, const Point& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// The gradient by forward differences of 1e-5 (backward beside a region
// where the likelihood fails): one likelihood per coordinate, and an
// error of the order of 1e-5 times the curvature, far below what the
// descent needs.
Point gradient(ArmaObjective& f, Point x, double fx) {
    const double h = 1e-5;
    Point g(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double xi = x[i];
        x[i] = xi + h;
        const double up = f(x);
        if (std::isfinite(up)) {
            g[i] = (up - fx) / h;
        } else {
            x[i] = xi - h;
            const double down = f(x);
            if (std::isfinite(down)) g[i] = (fx - down) / h;
        }
        x[i] = xi;
    }
    return g;
}

// Quasi-Newton descent (BFGS update of the inverse Hessian, backtracking
// line search with the Armijo condition, no step longer than maxstep in a
// coordinate) from x, until a step gains less than a relative 1e-10 (a
// thousandth of the precision the window shows, even summed over every
// step of a slow crawl towards the edge of the admissible region) or no
// step along the descent direction gains. False when it was still gaining
// after its iterations.
bool bfgs(ArmaObjective& f, Point& x, double& fx, double maxstep) {
    const std::size_t k = x.size();
    Point g = gradient(f, x, fx);
    std::vector<Point> H(k, Point(k, 0.0));
    auto identity = [&](double scale) {
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = 0; j < k; ++j) H[i][j] = i == j ? scale : 0.0;
    };
    identity(1);
    bool scaled = false;
    Point d(k), xn(k), s(k), yv(k), Hy(k);
    for (int iter = 0; iter < 1000; ++iter) {
        for (std::size_t i = 0; i < k; ++i) d[i] = -dot(H[i], g);
        double slope = dot(g, d);
        if (!(slope < 0)) {
            identity(1);
            for (std::size_t i = 0; i < k; ++i) d[i] = -g[i];
            slope = dot(g, d);
            if (!(slope < 0)) return true;
        }
        double big = 0;
        for (double v : d) big = std::max(big, std::fabs(v));
        double t = big > maxstep ? maxstep / big : 1;
        double fn = HUGE_VAL;
        bool found = false;
        for (int half = 0; half < 60 && !found; ++half, t *= 0.5) {
            for (std::size_t i = 0; i < k; ++i) xn[i] = x[i] + t * d[i];
            fn = f(xn);
            found = fn <= fx + 1e-4 * t * slope;
        }
        if (!found) return true;
        const double gain = fx - fn;
        for (std::size_t i = 0; i < k; ++i) s[i] = xn[i] - x[i];
        x = xn;
        fx = fn;
        if (gain <= 1e-10 * (std::fabs(fx) + 1e-10)) return true;
        const Point gn = gradient(f, x, fx);
        for (std::size_t i = 0; i < k; ++i) yv[i] = gn[i] - g[i];
        g = gn;
        const double sy = dot(s, yv);
        if (!(sy > 1e-12 * std::sqrt(dot(s, s) * dot(yv, yv)))) continue;
        // The first curvature seen sets the scale of the start matrix.
        if (!scaled) {
            identity(sy / dot(yv, yv));
            scaled = true;
        }
        // H := (I - rho s y') H (I - rho y s') + rho s s'
        const double rho = 1 / sy;
        for (std::size_t i = 0; i < k; ++i) Hy[i] = dot(H[i], yv);
        const double yHy = dot(yv, Hy);
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = 0; j < k; ++j)
                H[i][j] += rho * ((1 + rho * yHy) * s[i] * s[j] - Hy[i] * s[j] - s[i] * Hy[j]);
    }
    return false;
}

// Nash's variable metric method (Compact Numerical Methods for Computers,
// 2nd ed., 1990, algorithm 21): BFGS updates of the inverse Hessian from
// the identity, steps cut by 0.2 until the Armijo test (1e-4) holds, the
// metric reset whenever a step fails, central differences of 0.001 for the
// gradient, on the value scaled to -log L / n; it stops when a step gains
// less than a relative 1e-10, or after 1000 iterations (false then).
bool variablemetric(ArmaObjective& f, Point& x, double& fx, int n) {
    const std::size_t k = x.size();
    const double scale = 0.5 / n;
    auto value = [&](const Point& p) { return f(p) * scale; };
    auto grad = [&](Point p) {
        Point g(k, 0.0);
        for (std::size_t i = 0; i < k; ++i) {
            const double xi = p[i];
            p[i] = xi + 1e-3;
            const double up = value(p);
            p[i] = xi - 1e-3;
            const double down = value(p);
            p[i] = xi;
            g[i] = (up - down) / 2e-3;
        }
        return g;
    };
    double fmin = fx * scale;
    if (!std::isfinite(fmin)) return true;
    Point g = grad(x), t(k), X(k), c(k), b(k);
    std::vector<Point> B(k, Point(k, 0.0));
    int gradcount = 1, ilast = gradcount, iter = 1;
    std::size_t count = 0;
    do {
        if (ilast == gradcount)
            for (std::size_t i = 0; i < k; ++i)
                for (std::size_t j = 0; j < k; ++j) B[i][j] = i == j;
        X = x;
        c = g;
        double gradproj = 0;
        for (std::size_t i = 0; i < k; ++i) {
            t[i] = -dot(B[i], g);
            gradproj += t[i] * g[i];
        }
        if (gradproj < 0) {
            double step = 1, fnew = HUGE_VAL;
            bool accpoint = false;
            do {
                count = 0;
                for (std::size_t i = 0; i < k; ++i) {
                    b[i] = X[i] + step * t[i];
                    if (10.0 + X[i] == 10.0 + b[i]) ++count;
                }
                if (count < k) {
                    fnew = value(b);
                    accpoint = std::isfinite(fnew) && fnew <= fmin + gradproj * step * 1e-4;
                    if (!accpoint) step *= 0.2;
                }
            } while (!(count == k || accpoint));
            if (count < k) {
                if (!(std::fabs(fnew - fmin) > 1e-10 * (std::fabs(fmin) + 1e-10))) {
                    // Too small a gain: the end.
                    x = b;
                    fmin = fnew;
                    count = k;
                    ilast = gradcount;
                } else {
                    x = b;
                    fmin = fnew;
                    g = grad(x);
                    ++gradcount;
                    ++iter;
                    double D1 = 0;
                    for (std::size_t i = 0; i < k; ++i) {
                        t[i] *= step;
                        c[i] = g[i] - c[i];
                        D1 += t[i] * c[i];
                    }
                    if (D1 > 0) {
                        double D2 = 0;
                        for (std::size_t i = 0; i < k; ++i) {
                            X[i] = dot(B[i], c);
                            D2 += X[i] * c[i];
                        }
                        D2 = 1 + D2 / D1;
                        for (std::size_t i = 0; i < k; ++i)
                            for (std::size_t j = 0; j < k; ++j) B[i][j] += (D2 * t[i] * t[j] - X[i] * t[j] - t[i] * X[j]) / D1;
                    } else {
                        ilast = gradcount;
                    }
                }
            } else if (ilast < gradcount) {
                count = 0;
                ilast = gradcount;
            }
        } else {
            count = 0;
            if (ilast == gradcount)
                count = k;
            else
                ilast = gradcount;
        }
        if (iter >= 1000) {
            fx = fmin / scale;
            return false;
        }
        if (gradcount - ilast > 2 * static_cast<int>(k)) ilast = gradcount;
    } while (count != k || ilast != gradcount);
    fx = fmin / scale;
    return true;
}

// The descent, then the simplex's local check: a lower value 0.001 away
// along a coordinate means the descent stopped short, and it goes on from
// there.
bool refine(ArmaObjective& f, Point& x, double& fx, double maxstep) {
    bool settled = bfgs(f, x, fx, maxstep);
    for (int round = 0; round < 20; ++round) {
        bool lower = false;
        for (std::size_t i = 0; i < x.size() && !lower; ++i)
            for (double d : {0.001, -0.001}) {
                Point probe(x);
                probe[i] += d;
                const double fp = f(probe);
                if (fp < fx) {
                    x = std::move(probe);
                    fx = fp;
                    lower = true;
                    break;
                }
            }
        if (!lower) break;
        settled = bfgs(f, x, fx, maxstep);
    }
    return settled;
}

// The search's coordinates of coefficients (phi in the usual sign, ma as
// the display's beta), the moving-average part made invertible first.
bool thetaof(const std::vector<double>& phi, const std::vector<double>& ma, Point& theta) {
    std::vector<double> ta, tb, negma;
    for (double b : invertiblema(ma)) negma.push_back(-b);
    if (!admissibletheta(phi, ta) || !admissibletheta(negma, tb)) return false;
    theta = ta;
    theta.insert(theta.end(), tb.begin(), tb.end());
    return true;
}

}  // namespace

ArmaFit armafit(const TarrayD& dat, int ny, int np, int nq, const ArmaTick& tick) {
    const int k = np + nq;
    ArmaFit fit;
    fit.alpha = TarrayD(static_cast<std::size_t>(np) + 1, 0.0);
    fit.beta = TarrayD(static_cast<std::size_t>(nq) + 1, 0.0);
    if (k < 1 || k > 20) return fit;
    ArmaObjective f(dat, ny, np, nq, false, tick);
    Point best;
    double fbest = HUGE_VAL;
    bool settled = true;
    auto keep = [&](const Point& x, double fx, bool ok) {
        if (fx < fbest) {
            fbest = fx;
            best = x;
            settled = ok;
        }
    };

    std::vector<Point> starts{Point(static_cast<std::size_t>(k), 0.0)};
    std::vector<double> hrphi, hrma;
    Point hrtheta;
    if (hannanrissanen(dat, ny, np, nq, hrphi, hrma) && thetaof(hrphi, hrma, hrtheta)) starts.push_back(hrtheta);
    // Every start is one stage of the progress shown.
    const int stages = static_cast<int>(starts.size()) + (nq > 0 ? 1 : 0);
    int stage = 0;
    auto next = [&] {
        if (tick) tick(100 * stage++ / stages);
    };
    int failure = 0;
    for (const Point& start : starts) {
        next();
        // The simplex search of the design, on a short budget: the descent
        // takes over from wherever it stopped.
        TarrayD from = TarrayD::fromRange(start.begin(), start.end());
        const ArmaFit nm = dtarma(from, 0.001, 20 * (k + 1), dat, ny, np, nq, tick);
        if (nm.ier > 1 && !failure) failure = nm.ier;
        if (nm.ier <= 1 && !nm.theta.empty()) from = nm.theta;
        Point x(from.data() + 1, from.data() + k + 1);
        double fx = f(x);
        if (!std::isfinite(fx)) continue;
        const bool ok = refine(f, x, fx, 5);
        keep(x, fx, ok);
    }
    if (nq > 0) {
        // The descent over the moving-average coefficients themselves from
        // the white-noise model (with the partial autocorrelations of the
        // autoregressive part as tanh of the coordinates): in these
        // coordinates the surface has other valleys, and an optimum on the
        // edge of invertibility lies at a finite point. The end point, made
        // invertible, is refined once more in the coordinates of the design.
        next();
        ArmaObjective raw(dat, ny, np, nq, true, tick);
        Point x(static_cast<std::size_t>(k), 0.0);
        double fx = raw(x);
        if (std::isfinite(fx)) {
            variablemetric(raw, x, fx, ny);
            std::vector<double> phi(static_cast<std::size_t>(np)), ma(x.begin() + np, x.end());
            TarrayD a(static_cast<std::size_t>(np) + 1);
            for (int j = 1; j <= np; ++j) a[j] = std::tanh(x[static_cast<std::size_t>(j - 1)]);
            partar(a, np);
            for (int j = 1; j <= np; ++j) phi[static_cast<std::size_t>(j - 1)] = -a[j];
            Point th;
            double ft = HUGE_VAL;
            if (thetaof(phi, ma, th)) ft = f(th);
            if (std::isfinite(ft)) {
                const bool ok = refine(f, th, ft, 5);
                keep(th, ft, ok);
            }
        }
    }
    if (!std::isfinite(fbest)) {
        fit.ier = failure ? failure : f.failure() ? f.failure() : 8;
        return fit;
    }
    fit.theta = TarrayD::fromRange(best.begin(), best.end());
    ArmaWork w;
    TarrayD e(static_cast<std::size_t>(ny) + 1, 0.0);
    int ier = 0;
    // The value and coefficients shown are those of the design's likelihood
    // at the end point.
    fit.am2ll = armalk(fit.theta, np, nq, ny, dat, fit.alpha, fit.beta, e, w, fit.rv, ier);
    fit.ier = ier > 0 ? ier : settled ? 0 : 1;
    return fit;
}

}  // namespace stelk
