#include "analyses/timeseries/armaCompute.h"

#include <algorithm>
#include <cmath>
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
        if (r <= 1e-10) {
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
        const double w1 = vw[1], a = y[i] - w1;
        e[i] = a / std::sqrt(r);
        const double aor = a / r;
        sumsq += a * aor;
        const double l1 = vl[1], alf = l1 / r;
        for (int j = 1; j <= loop; ++j) {
            const double f = vl[j + 1] + P[j] * l1;
            vw[j] = vw[j + 1] + P[j] * w1 + aor * vk[j];
            vl[j] = f - alf * vk[j];
            vk[j] = vk[j] - alf * f;
        }
        for (int j = jfrom; j <= nq; ++j) {
            vw[j] = vw[j + 1] + aor * vk[j];
            vl[j] = vl[j + 1] - alf * vk[j];
            vk[j] = vk[j] - alf * vl[j + 1];
        }
        for (int j = jfrom; j <= np; ++j) vw[j] = vw[j + 1] + P[j] * y[i];
        r -= alf * l1;
    }
    if (quick) {
        ier = -quick;
        const double* yy = y.data();
        double* ee = e.data();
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
              TarrayD& e, ArmaWork& w, double& rv, int& ier) {
    for (int j = 1; j <= np; ++j) alpha[j] = (1 - std::exp(-theta[j])) / (1 + std::exp(-theta[j]));
    partar(alpha, np);
    flip(alpha, np);
    for (int j = 1; j <= nq; ++j) beta[j] = (1 - std::exp(-theta[np + j])) / (1 + std::exp(-theta[np + j]));
    partar(beta, nq);
    flip(beta, nq);
    double S = 0, F = 0;
    lkhood(alpha, np, beta, nq, y, e, n, S, F, w, 0.0001, ier);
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

ArmaFit dtarma(TarrayD start, double eps, int maxit, const TarrayD& dat, int ny, int np, int nq) {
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
            if (icount > maxit) return fit.ier = 1, fit;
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
        return fit;
    }
}

}  // namespace stelk
