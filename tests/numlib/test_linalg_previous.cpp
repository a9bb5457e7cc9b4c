// The matrix routines were made faster: their inner loops became kernels
// built for wide vector units, the eigen-decomposition gathers each step's
// sums during the previous step's pass (in the reduction as in the forming
// of the transformation), forms the transformation in blocks of columns and
// applies the QL rotations in waves on all cores, the SVD applies the left
// and right reflections of a step in one pass that also gathers the next
// step's sums, in blocks of rows on all cores, and forms U from blocks of
// reflections at once. These tests hold each routine against the
// implementation it replaced, kept here: the kernels, the
// eigen-decomposition and the Jacobi method (whose eigenvectors now turn
// along rows of a transposed store) must give the same numbers to the last
// bit, on any number of cores (only the order of passes changed, not the
// order of any sum); the SVD (blocked products and gathered sums add in
// another order) its singular values within 1e-13 of the largest, and each
// pair of singular vectors within 64 eps w_max / gap, gap being the distance
// of its value to the nearest other one: the bound of rounding for a vector
// (the vectors of a repeated value are not unique and are not compared). A
// pair may come out with both vectors negated, as the sweeps set the signs
// by the arithmetic. The SVD gives the same numbers on any number of cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <bit>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "numlib/eigen.h"
#include "numlib/linkernels.h"
#include "numlib/parallel.h"
#include "numlib/svd.h"
#include "support/threadcount.h"

using namespace stelk;

namespace {

namespace previous {

// The scalar loops the kernels replaced.
double dot(const double* x, const double* y, std::size_t n) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        s0 += x[k] * y[k];
        s1 += x[k + 1] * y[k + 1];
        s2 += x[k + 2] * y[k + 2];
        s3 += x[k + 3] * y[k + 3];
    }
    for (; k < n; ++k) s0 += x[k] * y[k];
    return (s0 + s1) + (s2 + s3);
}

void rotate(double* __restrict x, double* __restrict z, std::size_t n, double c, double s) {
    for (std::size_t k = 0; k < n; ++k) {
        const double xv = x[k], zv = z[k];
        x[k] = xv * c + zv * s;
        z[k] = zv * c - xv * s;
    }
}

void axpy(double alpha, const double* __restrict x, double* __restrict y, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) y[k] += alpha * x[k];
}

void previousTridiag(TarrayDD& a, std::int32_t n, double* d, double* e) {
    const std::size_t ld = a.rowlength();
    double* A = a.data();
    auto row = [&](std::int32_t i) { return A + static_cast<std::size_t>(i) * ld; };
    std::vector<double> p(static_cast<std::size_t>(n) + 1);

    for (std::int32_t i = n; i >= 2; --i) {
        const std::int32_t l = i - 1;
        double* ai = row(i);
        double h = 0;
        if (l > 1) {
            double scale = 0;
            for (std::int32_t k = 1; k <= l; ++k) scale += std::fabs(ai[k]);
            if (scale == 0) {
                e[i] = ai[l];
            } else {
                for (std::int32_t k = 1; k <= l; ++k) {
                    ai[k] /= scale;
                    h += ai[k] * ai[k];
                }
                double f = ai[l];
                double g = -signof(std::sqrt(h), f);
                e[i] = scale * g;
                h -= f * g;
                ai[l] = f - g;
                // p = (leading l x l block) * u, u = row i, from the lower triangle only.
                std::fill(p.begin() + 1, p.begin() + l + 1, 0.0);
                for (std::int32_t j = 1; j <= l; ++j) {
                    const double* aj = row(j);
                    const double uj = ai[j];
                    double* pp = p.data();
                    for (std::int32_t k = 1; k < j; ++k) pp[k] += aj[k] * uj;
                    pp[j] += dot(aj + 1, ai + 1, static_cast<std::size_t>(j));
                }
                f = 0;
                for (std::int32_t j = 1; j <= l; ++j) {
                    row(j)[i] = ai[j] / h;
                    e[j] = p[j] / h;
                    f += e[j] * ai[j];
                }
                const double hh = f / (h + h);
                for (std::int32_t j = 1; j <= l; ++j) {
                    f = ai[j];
                    g = e[j] - hh * f;
                    e[j] = g;
                    double* aj = row(j);
                    for (std::int32_t k = 1; k <= j; ++k) aj[k] -= (f * e[k] + g * ai[k]);
                }
            }
        } else {
            e[i] = ai[l];
        }
        d[i] = h;
    }
    d[1] = 0;
    e[1] = 0;
    std::vector<double> g(static_cast<std::size_t>(n) + 1);
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t l = i - 1;
        double* ai = row(i);
        if (d[i] != 0) {
            // g[j] = sum_k a[i][k] a[k][j], then a[k][j] -= g[j] a[k][i]:
            // column j is only changed after its own g[j] is complete.
            double* gg = g.data();
            std::fill(gg + 1, gg + l + 1, 0.0);
            for (std::int32_t k = 1; k <= l; ++k) {
                const double* ak = row(k);
                const double aik = ai[k];
                for (std::int32_t j = 1; j <= l; ++j) gg[j] += aik * ak[j];
            }
            for (std::int32_t k = 1; k <= l; ++k) {
                double* ak = row(k);
                const double aki = ak[i];
                for (std::int32_t j = 1; j <= l; ++j) ak[j] -= gg[j] * aki;
            }
        }
        d[i] = ai[i];
        ai[i] = 1;
        for (std::int32_t j = 1; j <= l; ++j) {
            row(j)[i] = 0;
            ai[j] = 0;
        }
    }
}

// QL with implicit shifts on the tridiagonal matrix (d, e), rotating the
// rows of the transposed transformation so that each rotation touches two
// contiguous rows (consecutive rotations share a row, so a sweep streams the
// matrix once). Returns false after 100000 steps on one eigenvalue.
bool previousQl(double* d, double* e, std::int32_t n, TarrayDD& a, std::int32_t& iter) {
    const std::size_t ld = a.rowlength();
    double* A = a.data();
    auto row = [&](std::int32_t i) { return A + static_cast<std::size_t>(i) * ld; };
    for (std::int32_t i = 2; i <= n; ++i)
        for (std::int32_t j = 1; j < i; ++j) std::swap(row(i)[j], row(j)[i]);
    for (std::int32_t i = 2; i <= n; ++i) e[i - 1] = e[i];
    e[n] = 0;

    for (std::int32_t l = 1; l <= n; ++l) {
        iter = 0;
        for (;;) {
            std::int32_t m = l;
            for (; m <= n - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) + dd == dd) break;
            }
            if (m == l) break;
            if (iter == 100000) return false;
            ++iter;
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::sqrt(g * g + 1.0);
            g = d[m] - d[l] + e[l] / (g + signof(r, g));
            double s = 1, c = 1, p = 0;
            bool restarted = false;
            for (std::int32_t i = m - 1; i >= l; --i) {
                double f = s * e[i];
                const double b = c * e[i];
                r = std::sqrt(f * f + g * g);
                e[i + 1] = r;
                if (r == 0) {
                    d[i + 1] -= p;
                    e[m] = 0;
                    restarted = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                double* __restrict ri = row(i);
                double* __restrict ri1 = row(i + 1);
                for (std::int32_t k = 1; k <= n; ++k) {
                    f = ri1[k];
                    ri1[k] = s * ri[k] + c * f;
                    ri[k] = c * ri[k] - s * f;
                }
            }
            if (restarted) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0;
        }
    }
    return true;
}


bool previousSvd(TarrayDD& a, std::int32_t m, std::int32_t n, TarrayD& w, TarrayDD& v) {
    if (n < 1) return true;
    const std::size_t m1 = static_cast<std::size_t>(std::max(m, 0)) + 1, n1 = static_cast<std::size_t>(n) + 1;
    if (a.length() < m1) throw TarrayBoundsError(m1 - 1, a.length());
    if (a.rowlength() < n1) throw TarrayBoundsError(n1 - 1, a.rowlength());
    if (w.length() < n1) throw TarrayBoundsError(n1 - 1, w.length());
    if (v.length() < n1) throw TarrayBoundsError(n1 - 1, v.length());
    if (v.rowlength() < n1) throw TarrayBoundsError(n1 - 1, v.rowlength());

    const std::size_t la = a.rowlength(), lv = v.rowlength();
    double* A = a.data();
    double* V = v.data();
    double* W = w.data();
    auto arow = [&](std::int32_t i) { return A + static_cast<std::size_t>(i) * la; };
    auto vrow = [&](std::int32_t i) { return V + static_cast<std::size_t>(i) * lv; };
    std::vector<double> rv1(n1), sv(n1), fv(n1);

    // 1. Householder bidiagonalisation.
    double g = 0, scale = 0, anorm = 0;
    std::int32_t l = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = 0;
        double s = 0;
        scale = 0;
        if (i <= m) {
            for (std::int32_t k = i; k <= m; ++k) scale += std::fabs(arow(k)[i]);
            if (scale != 0) {
                for (std::int32_t k = i; k <= m; ++k) {
                    double& x = arow(k)[i];
                    x /= scale;
                    s += x * x;
                }
                double f = arow(i)[i];
                g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
                const double h = f * g - s;
                arow(i)[i] = f - g;
                if (l <= n) {
                    // s_j = sum_k a[k][i] a[k][j], then a[k][j] += (s_j/h) a[k][i].
                    std::fill(sv.begin() + l, sv.end(), 0.0);
                    double* svp = sv.data();
                    for (std::int32_t k = i; k <= m; ++k) {
                        const double* ak = arow(k);
                        const double aki = ak[i];
                        for (std::int32_t j = l; j <= n; ++j) svp[j] += aki * ak[j];
                    }
                    double* fvp = fv.data();
                    for (std::int32_t j = l; j <= n; ++j) fvp[j] = svp[j] / h;
                    for (std::int32_t k = i; k <= m; ++k) {
                        double* ak = arow(k);
                        const double aki = ak[i];
                        for (std::int32_t j = l; j <= n; ++j) ak[j] += fvp[j] * aki;
                    }
                }
                for (std::int32_t k = i; k <= m; ++k) arow(k)[i] *= scale;
            }
        }
        W[i] = scale * g;
        g = 0;
        s = 0;
        scale = 0;
        if (i <= m && i != n) {
            double* ai = arow(i);
            for (std::int32_t k = l; k <= n; ++k) scale += std::fabs(ai[k]);
            if (scale != 0) {
                for (std::int32_t k = l; k <= n; ++k) {
                    ai[k] /= scale;
                    s += ai[k] * ai[k];
                }
                double f = ai[l];
                g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
                const double h = f * g - s;
                ai[l] = f - g;
                for (std::int32_t k = l; k <= n; ++k) rv1[k] = ai[k] / h;
                const std::size_t len = static_cast<std::size_t>(n - l + 1);
                for (std::int32_t j = l; j <= m; ++j) {
                    double* aj = arow(j);
                    const double sj = dot(aj + l, ai + l, len);
                    const double* r = rv1.data();
                    for (std::int32_t k = l; k <= n; ++k) aj[k] += sj * r[k];
                }
                for (std::int32_t k = l; k <= n; ++k) ai[k] *= scale;
            }
        }
        anorm = std::max(anorm, std::fabs(W[i]) + std::fabs(rv1[i]));
    }

    // 2. Accumulation of the right-hand transformations.
    for (std::int32_t i = n; i >= 1; --i) {
        double* vi = vrow(i);
        if (i < n) {
            if (g != 0) {
                const double* ai = arow(i);
                for (std::int32_t j = l; j <= n; ++j) vrow(j)[i] = (ai[j] / ai[l]) / g;
                std::fill(sv.begin() + l, sv.end(), 0.0);
                double* svp = sv.data();
                for (std::int32_t k = l; k <= n; ++k) {
                    const double* vk = vrow(k);
                    const double aik = ai[k];
                    for (std::int32_t j = l; j <= n; ++j) svp[j] += aik * vk[j];
                }
                for (std::int32_t k = l; k <= n; ++k) {
                    double* vk = vrow(k);
                    const double vki = vk[i];
                    for (std::int32_t j = l; j <= n; ++j) vk[j] += svp[j] * vki;
                }
            }
            for (std::int32_t j = l; j <= n; ++j) {
                vi[j] = 0;
                vrow(j)[i] = 0;
            }
        }
        vi[i] = 1;
        g = rv1[i];
        l = i;
    }

    // 3. Accumulation of the left-hand transformations.
    for (std::int32_t i = std::min(m, n); i >= 1; --i) {
        l = i + 1;
        g = W[i];
        double* ai = arow(i);
        for (std::int32_t j = l; j <= n; ++j) ai[j] = 0;
        if (g != 0) {
            g = 1.0 / g;
            if (l <= n) {
                std::fill(sv.begin() + l, sv.end(), 0.0);
                double* svp = sv.data();
                for (std::int32_t k = l; k <= m; ++k) {
                    const double* ak = arow(k);
                    const double aki = ak[i];
                    for (std::int32_t j = l; j <= n; ++j) svp[j] += aki * ak[j];
                }
                double* fvp = fv.data();
                for (std::int32_t j = l; j <= n; ++j) fvp[j] = (svp[j] / ai[i]) * g;
                for (std::int32_t k = i; k <= m; ++k) {
                    double* ak = arow(k);
                    const double aki = ak[i];
                    for (std::int32_t j = l; j <= n; ++j) ak[j] += fvp[j] * aki;
                }
            }
            for (std::int32_t j = i; j <= m; ++j) arow(j)[i] *= g;
        } else {
            for (std::int32_t j = i; j <= m; ++j) arow(j)[i] = 0;
        }
        ai[i] += 1;
    }

    // 4. Diagonalisation of the bidiagonal form. The QR sweeps rotate pairs
    // of columns. Those of V are rotated in a transposed copy, vt[j] being
    // column j (contiguous); those of U (m x n, m often much larger than n)
    // are collected in an n x n matrix P, pt[j] being its column j, and U is
    // multiplied by P once at the end: each rotation then costs n instead
    // of m operations and U is streamed through once.
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double> pt(nn * n1, 0.0), vt(nn * n1);
    auto ucol = [&](std::int32_t j) { return pt.data() + static_cast<std::size_t>(j) * nn; };
    auto vcol = [&](std::int32_t j) { return vt.data() + static_cast<std::size_t>(j) * nn; };
    for (std::int32_t j = 1; j <= n; ++j) ucol(j)[j - 1] = 1.0;
    for (std::int32_t r = 1; r <= n; ++r) {
        const double* vr = vrow(r);
        for (std::int32_t j = 1; j <= n; ++j) vcol(j)[r - 1] = vr[j];
    }
    auto copyBack = [&]() {
        // U <- U P, row by row: row r of the result is sum_k U[r][k] (row k of P).
        std::vector<double> prow(nn * n1), out(n1);
        for (std::int32_t k = 1; k <= n; ++k)
            for (std::int32_t j = 1; j <= n; ++j) prow[k * nn + (j - 1)] = ucol(j)[k - 1];
        for (std::int32_t r = 1; r <= m; ++r) {
            double* ar = arow(r);
            std::fill(out.begin(), out.end(), 0.0);
            for (std::int32_t k = 1; k <= n; ++k) axpy(ar[k], prow.data() + k * nn, out.data(), nn);
            std::copy(out.begin(), out.begin() + n, ar + 1);
        }
        for (std::int32_t r = 1; r <= n; ++r) {
            double* vr = vrow(r);
            for (std::int32_t j = 1; j <= n; ++j) vr[j] = vcol(j)[r - 1];
        }
    };

    for (std::int32_t k = n; k >= 1; --k) {
        for (std::int32_t its = 1;; ++its) {
            bool flag = true;
            std::int32_t nm = 0;
            for (l = k; l >= 1; --l) {
                nm = l - 1;
                // rv1[1] is always 0, so the search ends at l = 1 (tested
                // directly so that not-a-number data cannot carry it below).
                if (l == 1 || std::fabs(rv1[l]) + anorm == anorm) {
                    flag = false;
                    break;
                }
                if (std::fabs(W[nm]) + anorm == anorm) break;
            }
            if (flag) {
                double c = 0, s = 1;
                for (std::int32_t i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = W[i];
                    double h = pythagsum(f, g);
                    W[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    rotate(ucol(nm), ucol(i), nn, c, s);
                }
            }
            double z = W[k];
            if (l == k) {
                if (z < 0) {
                    W[k] = -z;
                    double* vk = vcol(k);
                    for (std::size_t j = 0; j < nn; ++j) vk[j] = -vk[j];
                }
                break;
            }
            if (its == 100) {
                copyBack();
                return false;
            }
            double x = W[l];
            nm = k - 1;
            double y = W[nm];
            g = rv1[nm];
            double h = rv1[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = pythagsum(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + (f >= 0 ? std::fabs(g) : -std::fabs(g)))) - h)) / x;
            double c = 1, s = 1;
            for (std::int32_t j = l; j <= nm; ++j) {
                const std::int32_t i = j + 1;
                g = rv1[i];
                y = W[i];
                h = s * g;
                g = c * g;
                z = pythagsum(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                rotate(vcol(j), vcol(i), nn, c, s);
                z = pythagsum(f, h);
                W[j] = z;
                if (z != 0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                rotate(ucol(j), ucol(i), nn, c, s);
            }
            rv1[l] = 0;
            rv1[k] = f;
            W[k] = x;
        }
    }
    copyBack();
    return true;
}


// The Jacobi method as it was written, the eigenvectors rotated down the
// columns of v.
void previousJacobi(TarrayDD& a, std::int32_t n, TarrayD& d, TarrayDD& v, std::int32_t& nrot) {
    auto at = [&](std::int32_t i, std::int32_t j) -> double& { return a[i][j]; };
    auto vt = [&](std::int32_t i, std::int32_t j) -> double& { return v[i][j]; };
    std::vector<double> b(n + 1), z(n + 1, 0.0);
    for (std::int32_t p = 1; p <= n; ++p) {
        for (std::int32_t q = 1; q <= n; ++q) vt(p, q) = 0;
        vt(p, p) = 1;
        b[p] = d[p] = at(p, p);
    }
    nrot = 0;
    const double nn = static_cast<double>(n) * n;
    for (std::int32_t sweep = 1; sweep <= 50; ++sweep) {
        double sm = 0;
        for (std::int32_t p = 1; p < n; ++p)
            for (std::int32_t q = p + 1; q <= n; ++q) sm += std::fabs(at(p, q));
        if (sm == 0) return;
        const double tresh = sweep < 4 ? 0.2 * sm / nn : 0.0;
        for (std::int32_t p = 1; p < n; ++p)
            for (std::int32_t q = p + 1; q <= n; ++q) {
                const double apq = at(p, q);
                const double g = 100.0 * std::fabs(apq);
                if (sweep > 4 && g <= 6e-08 * std::fabs(d[p]) && g <= 6e-08 * std::fabs(d[q])) {
                    at(p, q) = 0;
                } else if (std::fabs(apq) > tresh) {
                    double h = d[q] - d[p];
                    double t;
                    if (g <= 6e-08 * std::fabs(h)) {
                        t = apq / h;
                    } else {
                        const double theta = 0.5 * h / apq;
                        t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                        if (theta < 0) t = -t;
                    }
                    const double c = 1.0 / std::sqrt(t * t + 1.0);
                    const double s = t * c;
                    const double tau = s / (1.0 + c);
                    h = t * apq;
                    z[p] -= h;
                    z[q] += h;
                    d[p] -= h;
                    d[q] += h;
                    at(p, q) = 0;
                    auto rot = [s, tau](double& x, double& y) {
                        const double gx = x, hy = y;
                        x = gx - s * (hy + gx * tau);
                        y = hy + s * (gx - hy * tau);
                    };
                    for (std::int32_t j = 1; j < p; ++j) rot(at(j, p), at(j, q));
                    for (std::int32_t j = p + 1; j < q; ++j) rot(at(p, j), at(j, q));
                    for (std::int32_t j = q + 1; j <= n; ++j) rot(at(p, j), at(q, j));
                    for (std::int32_t j = 1; j <= n; ++j) rot(vt(j, p), vt(j, q));
                    ++nrot;
                }
            }
        for (std::int32_t p = 1; p <= n; ++p) {
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0;
        }
    }
}

}  // namespace previous

std::vector<double> randomVector(std::mt19937_64& gen, std::size_t n) {
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> v(n);
    for (double& x : v) x = u(gen);
    return v;
}

// Bitwise equality, so that -0 and +0 (and any last bit) count.
void expectSameBits(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(a[k]), std::bit_cast<std::uint64_t>(b[k])) << "element " << k;
}

// The slots 1..n of singular values w, largest first (ties in slot order).
std::vector<int> bySize(const TarrayD& w, int n) {
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) order[static_cast<std::size_t>(j)] = j + 1;
    std::stable_sort(order.begin(), order.end(), [&w](int x, int y) { return w[x] > w[y]; });
    return order;
}

}  // namespace

// Every length up to several vector widths, at every alignment of the data.
TEST(LinearKernels, GiveTheScalarLoopsResultsBitForBit) {
    std::mt19937_64 gen(3);
    for (std::size_t n = 0; n <= 41; ++n)
        for (std::size_t off = 0; off < 8; ++off) {
            SCOPED_TRACE(testing::Message() << "n " << n << " offset " << off);
            const std::vector<double> x = randomVector(gen, n + off), y = randomVector(gen, n + off),
                                      e = randomVector(gen, n + off);
            const double c = 0.8, s = -0.6, alpha = 1.7, beta = -0.3;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(linkernels::dot(x.data() + off, y.data() + off, n)),
                      std::bit_cast<std::uint64_t>(previous::dot(x.data() + off, y.data() + off, n)));
            auto x1 = x, y1 = y, x2 = x, y2 = y;
            linkernels::rotate(x1.data() + off, y1.data() + off, n, c, s);
            previous::rotate(x2.data() + off, y2.data() + off, n, c, s);
            expectSameBits(x1, x2);
            expectSameBits(y1, y2);
            y1 = y, y2 = y;
            linkernels::axpy(alpha, x.data() + off, y1.data() + off, n);
            previous::axpy(alpha, x.data() + off, y2.data() + off, n);
            expectSameBits(y1, y2);
            y1 = y, y2 = y;
            linkernels::rank2(alpha, e.data() + off, beta, x.data() + off, y1.data() + off, n);
            for (std::size_t k = off; k < n + off; ++k) y2[k] -= (alpha * e[k] + beta * x[k]);
            expectSameBits(y1, y2);
        }
}

TEST(LinearKernels, WavesOfRotationChainsAreTheRowRotationsInTheirOrder) {
    // QL steps' chains of every shape: long ones, one starting above the
    // chain before it, one ending above it, single rotations, the first and
    // the last row, more chains than one wave takes; on a slice of the
    // columns of a matrix whose rows are not a slice apart. Each element as
    // a QL step's rotation gives it, the rotations one after the other.
    std::mt19937_64 gen(5);
    const std::int32_t rows = 40;
    const std::size_t width = 24, ld = 2 * width + 13, k0 = 7;
    const std::vector<double> start = randomVector(gen, (rows + 1) * ld);
    const std::pair<std::int32_t, std::int32_t> spans[] = {{38, 1},  {38, 1},  {20, 3},  {39, 2},  {30, 30},
                                                           {39, 35}, {12, 5},  {39, 1},  {1, 1},   {25, 24},
                                                           {39, 39}, {38, 10}, {17, 2},  {39, 20}, {5, 4}};
    std::vector<linkernels::RowRotation> rs;
    std::vector<linkernels::RotationChain> chains;
    for (const auto& [hi, lo] : spans) {
        chains.push_back({rs.size(), hi, lo});
        for (std::int32_t i = hi; i >= lo; --i) {
            const double t = 0.37 * static_cast<double>(rs.size()) + 0.1;
            rs.push_back({i, std::cos(t), std::sin(t)});
        }
    }
    ASSERT_GT(chains.size(), linkernels::wavechains);
    std::vector<double> waved = start, plain = start;
    linkernels::rotateqlwave(waved.data(), ld, rs.data(), chains.data(), chains.size(), k0, width);
    for (const auto& q : rs)
        for (std::size_t k = k0; k < k0 + width; ++k) {
            double& x = plain[static_cast<std::size_t>(q.i) * ld + k];
            double& z = plain[static_cast<std::size_t>(q.i + 1) * ld + k];
            const double f = z;
            z = q.s * x + q.c * f;
            x = q.c * x - q.s * f;
        }
    expectSameBits(waved, plain);
}

// The kernels that walk the rows of a triangle or of a bidiagonalisation
// step, against their loops written out with the scalar kernels above: rows
// of every length up to several vector widths, starting anywhere.
TEST(LinearKernels, RowKernelsGiveTheirLoopsResultsBitForBit) {
    std::mt19937_64 gen(7);
    const std::size_t ld = 53;
    for (std::size_t rows = 0; rows <= 41; ++rows)
        for (const std::size_t off : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "rows " << rows << " offset " << off);
            const std::vector<double> start = randomVector(gen, (rows + 1) * ld + off), u = randomVector(gen, ld),
                                      q = randomVector(gen, ld), v = randomVector(gen, ld);
            // The lower triangle: rank-2 updates, with and without the
            // symmetric product of the updated rows.
            for (const bool product : {false, true}) {
                std::vector<double> a1 = start, a2 = start, p1(ld, 0.0), p2(ld, 0.0);
                linkernels::rank2rows(a1.data() + off, ld, rows, u.data(), q.data(), product ? v.data() : nullptr,
                                      p1.data());
                for (std::size_t j = 0; j < rows; ++j) {
                    double* y = a2.data() + off + j * ld;
                    for (std::size_t k = 0; k <= j; ++k) y[k] -= (u[j] * q[k] + q[j] * u[k]);
                    if (!product) continue;
                    previous::axpy(v[j], y, p2.data(), j);
                    p2[j] += previous::dot(y, v.data(), j + 1);
                }
                expectSameBits(a1, a2);
                expectSameBits(p1, p2);
            }
            std::vector<double> p1(ld, 0.0), p2(ld, 0.0);
            linkernels::symvrows(start.data() + off, ld, rows, v.data(), p1.data());
            for (std::size_t j = 0; j < rows; ++j) {
                const double* y = start.data() + off + j * ld;
                previous::axpy(v[j], y, p2.data(), j);
                p2[j] += previous::dot(y, v.data(), j + 1);
            }
            expectSameBits(p1, p2);
            // A bidiagonalisation step's rows: left update with and without
            // division, right update, gathered sums.
            const std::size_t len = std::min<std::size_t>(rows + 2, ld - 1);
            for (const bool divide : {false, true})
                for (const bool right : {false, true}) {
                    std::vector<double> b1 = start, b2 = start, z1(ld, 0.0), z2(ld, 0.0);
                    double sums1[2] = {0, 0}, sums2[2] = {0, 0};
                    const double scale = 1.75;
                    linkernels::bidiagrows(b1.data() + off, ld, rows, len, scale, divide, q.data(), u.data(),
                                           right ? v.data() : nullptr, z1.data(), sums1);
                    for (std::size_t r = 0; r < rows; ++r) {
                        double* row = b2.data() + off + r * ld;
                        const double x = divide ? row[0] / scale : row[0];
                        previous::axpy(x, q.data(), row + 1, len);
                        row[0] = x * scale;
                        if (right) previous::axpy(previous::dot(row + 1, u.data(), len), v.data(), row + 1, len);
                        sums2[0] += std::fabs(row[1]);
                        sums2[1] += row[1] * row[1];
                        previous::axpy(row[1], row + 2, z2.data(), len - 1);
                    }
                    expectSameBits(b1, b2);
                    expectSameBits(z1, z2);
                    expectSameBits({sums1[0], sums1[1]}, {sums2[0], sums2[1]});
                }
            // A reflection on a block of columns, with and without the next
            // reflection's sums, and those sums alone.
            const std::size_t cw = linkernels::reflectwidth;
            const std::vector<double> block = randomVector(gen, (rows + 1) * cw), g = randomVector(gen, cw);
            for (const bool gather : {false, true}) {
                std::vector<double> x1 = block, x2 = block, n1(cw), n2(cw, 0.0);
                linkernels::reflectblock(x1.data(), rows, g.data(), q.data(), gather ? u.data() : nullptr, n1.data());
                for (std::size_t k = 0; k < rows; ++k)
                    for (std::size_t j = 0; j < cw; ++j) x2[k * cw + j] -= g[j] * q[k];
                expectSameBits(x1, x2);
                if (!gather) continue;
                for (std::size_t k = 0; k <= rows; ++k)
                    for (std::size_t j = 0; j < cw; ++j) n2[j] += u[k] * x2[k * cw + j];
                expectSameBits(n1, n2);
            }
            std::vector<double> s1(cw), s2(cw, 0.0);
            linkernels::blocksums(block.data(), rows, u.data(), s1.data());
            for (std::size_t k = 0; k < rows; ++k)
                for (std::size_t j = 0; j < cw; ++j) s2[j] += u[k] * block[k * cw + j];
            expectSameBits(s1, s2);
        }
}

// Each element of a product is its sum in the order of p, started from 0,
// whatever the tile it falls in; A read directly and transposed.
TEST(LinearKernels, MatrixProductSumsEachElementInOrder) {
    std::mt19937_64 gen(5);
    for (const auto& [m, n, k] : {std::tuple<std::size_t, std::size_t, std::size_t>{1, 1, 1}, {4, 16, 3}, {7, 35, 9},
                                 {13, 50, 0}, {9, 17, 40}, {6, 27, 11}, {5, 8, 7}}) {
        SCOPED_TRACE(testing::Message() << m << " x " << n << " x " << k);
        const std::size_t lda = k + 3, ldt = m + 2, ldb = n + 5, ldc = n + 1;
        const std::vector<double> a = randomVector(gen, m * lda), b = randomVector(gen, std::max<std::size_t>(k, 1) * ldb),
                                  c0 = randomVector(gen, m * ldc);
        std::vector<double> at(std::max<std::size_t>(k, 1) * ldt);
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t p = 0; p < k; ++p) at[p * ldt + i] = a[i * lda + p];
        for (const bool accumulate : {false, true}) {
            std::vector<double> expected = c0;
            for (std::size_t i = 0; i < m; ++i)
                for (std::size_t j = 0; j < n; ++j) {
                    double sum = 0;
                    for (std::size_t p = 0; p < k; ++p) sum += a[i * lda + p] * b[p * ldb + j];
                    expected[i * ldc + j] = accumulate ? c0[i * ldc + j] + sum : sum;
                }
            std::vector<double> direct = c0, transposed = c0;
            linkernels::gemm(m, n, k, a.data(), lda, 1, b.data(), ldb, direct.data(), ldc, accumulate);
            linkernels::gemm(m, n, k, at.data(), 1, ldt, b.data(), ldb, transposed.data(), ldc, accumulate);
            expectSameBits(direct, expected);
            expectSameBits(transposed, expected);
        }
    }
}

TEST(Eigensym, GivesThePreviousImplementationsNumbersBitForBit) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> u(-1, 1);
    // Trials 0 and 1 are large enough for all cores (the first on one, two
    // and all of them); trial 2 takes more rotations than one record holds.
    const int threads[] = {1, 2, 0};
    for (int trial = 0; trial < 42; ++trial) {
        const int n = trial == 0 ? 130 : trial == 1 ? 300 : trial == 2 ? 520 : 1 + static_cast<int>(gen() % 70);
        test::ThreadCount count(trial < 3 ? 0 : threads[trial % 3]);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
        TarrayDD a(n + 1, n + 1);
        // Some matrices with zero rows, so that steps without a reflection occur.
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j) a[i][j] = a[j][i] = trial % 4 == 1 && i % 3 == 0 ? 0.0 : u(gen);
        TarrayDD a1 = a, a2 = a, v1(n + 1, n + 1);
        TarrayD d1;
        std::int32_t iter1 = 0, iter2 = 0;
        eigensym(a1, n, d1, v1, iter1, true);
        if (trial == 0)
            for (const int t : threads) {
                count.set(t);
                TarrayDD a3 = a, v3(n + 1, n + 1);
                TarrayD d3;
                std::int32_t iter3 = 0;
                eigensym(a3, n, d3, v3, iter3, true);
                ASSERT_EQ(a3, a1) << t << " threads";
                ASSERT_EQ(d3, d1) << t << " threads";
            }
        count.set(0);
        std::vector<double> d2(n + 1), e2(n + 1);
        previous::previousTridiag(a2, n, d2.data(), e2.data());
        ASSERT_TRUE(previous::previousQl(d2.data(), e2.data(), n, a2, iter2));
        EXPECT_EQ(iter1, iter2);
        for (int i = 1; i <= n; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(d1[i]), std::bit_cast<std::uint64_t>(d2[i])) << "value " << i;
            for (int j = 1; j <= n; ++j)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a1[i][j]), std::bit_cast<std::uint64_t>(a2[i][j])) << i << "," << j;
        }
    }
}

TEST(Jacobi, GivesThePreviousImplementationsNumbersBitForBit) {
    // The eigenvectors now turn along rows of a transposed store; every
    // element gets the same arithmetic as before.
    std::mt19937_64 gen(17);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 12; ++trial) {
        const int n = trial == 0 ? 90 : 1 + static_cast<int>(gen() % 40);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
        TarrayDD a(n + 1, n + 1);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j) a[i][j] = a[j][i] = trial % 3 == 1 && i % 4 == 0 ? 0.0 : u(gen);
        TarrayDD a1 = a, a2 = a, v1(n + 1, n + 1), v2(n + 1, n + 1);
        TarrayD d1(n + 1), d2(n + 1);
        std::int32_t nrot1 = 0, nrot2 = 0;
        jacobieigen(a1, n, d1, v1, nrot1);
        previous::previousJacobi(a2, n, d2, v2, nrot2);
        EXPECT_EQ(nrot1, nrot2);
        for (int i = 1; i <= n; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(d1[i]), std::bit_cast<std::uint64_t>(d2[i])) << "value " << i;
            for (int j = 1; j <= n; ++j) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(v1[i][j]), std::bit_cast<std::uint64_t>(v2[i][j])) << i << "," << j;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a1[i][j]), std::bit_cast<std::uint64_t>(a2[i][j])) << i << "," << j;
            }
        }
    }
}

TEST(Svd, AgreesWithThePreviousImplementationToRounding) {
    std::mt19937_64 gen(13);
    std::uniform_real_distribution<double> u(-1, 1);
    // Tall and wide, narrower and wider than a block of reflections, large
    // enough for all cores or not, with zero columns (reflections skipped)
    // in some; in the later rounds scaled so far down or up that the sums of
    // the bidiagonalisation are formed from the scaled columns instead of
    // being gathered unscaled (not so far that the sweeps, which square the
    // values, would leave the range of doubles).
    const std::pair<int, int> sizes[] = {{700, 90}, {400, 150}, {150, 400}, {300, 100}, {90, 70},
                                         {40, 33},  {20, 60},   {64, 64},   {5, 3},     {1, 1}};
    for (int trial = 0; trial < 40; ++trial) {
        const auto [m, n] = sizes[trial % std::size(sizes)];
        const int round = trial / static_cast<int>(std::size(sizes));
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << m << " x " << n);
        TarrayDD a(m + 1, n + 1);
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= n; ++j) {
                const double scale = round == 2 ? 1e-120 : round == 3 ? 1e120 : 1.0;
                a[i][j] = trial % 3 == 2 && j % 5 == 1 ? 0.0 : scale * u(gen);
            }
        TarrayDD a1 = a, a2 = a, v1(n + 1, n + 1), v2(n + 1, n + 1);
        TarrayD w1(n + 1), w2(n + 1);
        std::int32_t err = 0;
        svd(a1, m, n, w1, v1, err, {}, true);
        ASSERT_EQ(err, 0);
        ASSERT_TRUE(previous::previousSvd(a2, m, n, w2, v2));
        // The values come out in no particular order, and a value that
        // splits off a step earlier or later can take another place: they
        // are matched by size.
        const std::vector<int> order1 = bySize(w1, n), order2 = bySize(w2, n);
        double largest = 0;
        for (int j = 1; j <= n; ++j) largest = std::max(largest, w2[j]);
        for (std::size_t r = 0; r < order2.size(); ++r) {
            const int j1 = order1[r], j = order2[r];
            EXPECT_NEAR(w1[j1], w2[j], 1e-13 * largest) << "value " << j;
            double gap = HUGE_VAL;
            for (int k = 1; k <= n; ++k)
                if (k != j) gap = std::min(gap, std::fabs(w2[k] - w2[j]));
            if (gap < 1e-8 * largest) continue;
            const double tol = largest == 0 ? 0 : 64 * 2.220446049250313e-16 * largest / std::min(gap, largest);
            double along = 0;
            for (int i = 1; i <= n; ++i) along += v1[i][j1] * v2[i][j];
            const double sign = along < 0 ? -1 : 1;
            for (int i = 1; i <= m; ++i) EXPECT_NEAR(sign * a1[i][j1], a2[i][j], tol) << "U " << i << "," << j;
            for (int i = 1; i <= n; ++i) EXPECT_NEAR(sign * v1[i][j1], v2[i][j], tol) << "V " << i << "," << j;
        }
    }
}

// Tall matrices (at least twice as many rows as columns) are reduced to a
// triangle first: held against the previous implementation on large, exactly
// twice as tall, rank-deficient and badly scaled matrices, the singular
// values agree within 1e-12 of the largest and each pair of vectors whose
// value stands apart (by 1e-4 of the largest) within 1e-9 up to sign; every
// decomposition gives A back and U has orthonormal columns, the vectors of
// repeated zero values included. A column below the smallest normal number
// among ordinary ones is reduced like the others (its reflection's vector is
// formed by division, as the reciprocal overflows); the vectors of values at
// rounding level are not compared.
TEST(Svd, TallMatricesAgreeWithThePreviousImplementation) {
    std::mt19937_64 gen(31);
    std::uniform_real_distribution<double> u(-1, 1);
    struct Case {
        const char* name;
        int m, n;
        int rank;          // 0: full
        double spread;     // columns scaled from 10^-spread to 10^spread
        double second = 1; // the second column's scale
    };
    const Case cases[] = {{"2000 x 200", 2000, 200, 0, 0},    {"exactly twice as tall", 300, 150, 0, 0},
                          {"rank 7 of 60", 600, 60, 7, 0},    {"columns 1e-6 to 1e6", 500, 41, 0, 6},
                          {"rank 3, scaled", 90, 33, 3, 3},   {"one column", 50, 1, 0, 0},
                          {"a column of 1e-310", 80, 6, 0, 0, 1e-310}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int m = c.m, n = c.n;
        TarrayDD a(m + 1, n + 1);
        if (c.rank > 0) {
            std::vector<double> left(static_cast<std::size_t>(m) * c.rank), right(static_cast<std::size_t>(c.rank) * n);
            for (double& x : left) x = u(gen);
            for (double& x : right) x = u(gen);
            for (int i = 1; i <= m; ++i)
                for (int j = 1; j <= n; ++j)
                    for (int k = 0; k < c.rank; ++k)
                        a[i][j] += left[static_cast<std::size_t>((i - 1) * c.rank + k)] *
                                   right[static_cast<std::size_t>(k * n + j - 1)];
        } else {
            for (int i = 1; i <= m; ++i)
                for (int j = 1; j <= n; ++j) a[i][j] = u(gen);
        }
        if (c.spread > 0)
            for (int j = 1; j <= n; ++j) {
                const double scale = std::pow(10.0, c.spread * (2.0 * (j - 1) / std::max(n - 1, 1) - 1));
                for (int i = 1; i <= m; ++i) a[i][j] *= scale;
            }
        if (n >= 2)
            for (int i = 1; i <= m; ++i) a[i][2] *= c.second;
        TarrayDD a1 = a, a2 = a, v1(n + 1, n + 1), v2(n + 1, n + 1);
        TarrayD w1(n + 1), w2(n + 1);
        std::int32_t err = 0;
        svd(a1, m, n, w1, v1, err, {}, true);
        ASSERT_EQ(err, 0);
        ASSERT_TRUE(previous::previousSvd(a2, m, n, w2, v2));
        const std::vector<int> order1 = bySize(w1, n), order2 = bySize(w2, n);
        const double largest = w2[order2[0]];
        for (std::size_t r = 0; r < order2.size(); ++r) {
            const int j1 = order1[r], j = order2[r];
            EXPECT_NEAR(w1[j1], w2[j], 1e-12 * largest) << "value " << r + 1;
            double gap = HUGE_VAL;
            for (int k = 1; k <= n; ++k)
                if (k != j) gap = std::min(gap, std::fabs(w2[k] - w2[j]));
            if (gap < 1e-4 * largest || w2[j] < 1e-10 * largest) continue;
            double along = 0;
            for (int i = 1; i <= n; ++i) along += v1[i][j1] * v2[i][j];
            const double sign = along < 0 ? -1 : 1;
            for (int i = 1; i <= m; ++i) ASSERT_NEAR(sign * a1[i][j1], a2[i][j], 1e-9) << "U " << i << ", value " << r + 1;
            for (int i = 1; i <= n; ++i) ASSERT_NEAR(sign * v1[i][j1], v2[i][j], 1e-9) << "V " << i << ", value " << r + 1;
        }
        // A = U W V^T entry by entry, to rounding of the column's size.
        for (int j = 1; j <= n; ++j) {
            double size = 0;
            for (int i = 1; i <= m; ++i) size = std::max(size, std::fabs(a[i][j]));
            for (int i = 1; i <= m; ++i) {
                double sum = 0;
                for (int k = 1; k <= n; ++k) sum += a1[i][k] * w1[k] * v1[j][k];
                ASSERT_NEAR(sum, a[i][j], 1e-12 * std::max(largest, size)) << i << "," << j;
            }
        }
        for (int k = 1; k <= n; ++k)
            for (int l = k; l <= n; ++l) {
                double uu = 0;
                for (int i = 1; i <= m; ++i) uu += a1[i][k] * a1[i][l];
                ASSERT_NEAR(uu, k == l ? 1.0 : 0.0, 1e-12) << "U columns " << k << ", " << l;
            }
    }
}

// A tall matrix with a value that is not a number fails as a square one
// does; a stop in any of its three phases (the reduction to a triangle, the
// triangle's decomposition, forming U) ends it quietly.
TEST(Svd, TallMatrixFailsOnNotANumberAndStopsInEveryPhase) {
    std::mt19937_64 gen(37);
    std::uniform_real_distribution<double> u(-1, 1);
    const int m = 300, n = 70;
    TarrayDD a(m + 1, n + 1), v(n + 1, n + 1);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) a[i][j] = u(gen);
    TarrayD w(n + 1);
    {
        TarrayDD bad = a;
        bad[200][40] = std::nan("");
        std::int32_t err = 0;
        svd(bad, m, n, w, v, err, {}, true);
        EXPECT_EQ(err, 1);
    }
    std::vector<double> all;
    {
        TarrayDD a1 = a;
        std::int32_t err = 0;
        svd(a1, m, n, w, v, err, [&](double f) {
            all.push_back(f);
            return true;
        }, true);
        ASSERT_EQ(err, 0);
    }
    ASSERT_GT(all.size(), 10u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_LT(all[1], 0.2);
    EXPECT_GE(all.back(), 0.8);
    for (const std::size_t stopAt : {std::size_t(2), all.size() / 2, all.size()}) {
        SCOPED_TRACE(testing::Message() << "stop at call " << stopAt);
        TarrayDD a1 = a;
        std::int32_t err = 0;
        std::size_t calls = 0;
        svd(a1, m, n, w, v, err, [&](double) { return ++calls < stopAt; }, true);
        EXPECT_EQ(err, 1);
        EXPECT_EQ(calls, stopAt);
    }
}

// The blocks of rows of the bidiagonalisation add their sums in a fixed
// order, and each column of U is formed alike on any core.
TEST(Svd, GivesTheSameNumbersOnAnyNumberOfCores) {
    std::mt19937_64 gen(19);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const auto& [m, n] : {std::pair<int, int>{700, 90}, {400, 150}, {150, 400}, {300, 100}}) {
        SCOPED_TRACE(testing::Message() << m << " x " << n);
        TarrayDD a(m + 1, n + 1);
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= n; ++j) a[i][j] = u(gen);
        TarrayDD a0, v0;
        TarrayD w0;
        test::ThreadCount count;
        for (const int threads : {1, 2, 3, 0}) {
            count.set(threads);
            TarrayDD a1 = a, v1(n + 1, n + 1);
            TarrayD w1(n + 1);
            std::int32_t err = 0;
            svd(a1, m, n, w1, v1, err, {}, true);
            ASSERT_EQ(err, 0);
            if (threads == 1) {
                a0 = a1, v0 = v1, w0 = w1;
                continue;
            }
            EXPECT_EQ(a1, a0) << threads << " threads";
            EXPECT_EQ(v1, v0) << threads << " threads";
            EXPECT_EQ(w1, w0) << threads << " threads";
        }
    }
}

// A decomposition started while the cores serve another loop (here: from
// inside one) runs on its calling thread alone, to the same numbers.
TEST(EigensymAndSvd, RunAloneWhileTheCoresServeAnotherLoop) {
    std::mt19937_64 gen(29);
    std::uniform_real_distribution<double> u(-1, 1);
    const int n = 300, m = 700, p = 90;
    TarrayDD s(n + 1, n + 1), x(m + 1, p + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) s[i][j] = s[j][i] = u(gen);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= p; ++j) x[i][j] = u(gen);
    struct Result {
        TarrayDD a, v;
        TarrayD d;
        std::int32_t status = 0;
    };
    auto eigen = [&](Result& r) {
        r.a = s;
        r.v = TarrayDD(n + 1, n + 1);
        eigensym(r.a, n, r.d, r.v, r.status, true);
    };
    auto singular = [&](Result& r) {
        r.a = x;
        r.v = TarrayDD(p + 1, p + 1);
        r.d = TarrayD(p + 1);
        svd(r.a, m, p, r.d, r.v, r.status, {}, true);
    };
    Result e0, s0, inner[2];
    eigen(e0);
    singular(s0);
    parallelfor(2, [&](int k) {
        if (k == 0)
            eigen(inner[0]);
        else
            singular(inner[1]);
    });
    for (int k = 0; k < 2; ++k) {
        const Result& r0 = k == 0 ? e0 : s0;
        EXPECT_EQ(inner[k].status, 0);
        EXPECT_EQ(inner[k].a, r0.a);
        EXPECT_EQ(inner[k].v, r0.v);
        EXPECT_EQ(inner[k].d, r0.d);
    }
}

// On all cores only the calling thread reports progress; a cancel stops the
// decomposition at once, without a message.
TEST(Svd, CancelOnAllCoresStopsQuietly) {
    std::mt19937_64 gen(23);
    std::uniform_real_distribution<double> u(-1, 1);
    const int m = 700, n = 90;
    TarrayDD a(m + 1, n + 1), v(n + 1, n + 1);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) a[i][j] = u(gen);
    TarrayD w(n + 1);
    // In the bidiagonalisation, in forming V, in the sweeps.
    for (const std::size_t stopAt : {std::size_t(30), std::size_t(150), std::size_t(200)}) {
        SCOPED_TRACE(testing::Message() << "cancel at call " << stopAt);
        TarrayDD a1 = a;
        std::int32_t err = 0;
        std::vector<double> fractions;
        const auto caller = std::this_thread::get_id();
        bool elsewhere = false;
        svd(a1, m, n, w, v, err, [&](double f) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            fractions.push_back(f);
            return fractions.size() < stopAt;
        }, true);
        EXPECT_EQ(err, 1);
        EXPECT_FALSE(elsewhere);
        EXPECT_EQ(fractions.size(), stopAt);
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    }
    // A busy window's progress stops by throwing: the throw comes back from
    // every phase, no thread is left behind at work, and the next run gives
    // the numbers of an undisturbed one.
    struct Stopped {};
    TarrayDD clean = a, vclean(n + 1, n + 1);
    TarrayD wclean(n + 1);
    std::int32_t err = 0;
    svd(clean, m, n, wclean, vclean, err, {}, true);
    ASSERT_EQ(err, 0);
    for (const std::size_t stopAt : {std::size_t(30), std::size_t(150), std::size_t(200)}) {
        SCOPED_TRACE(testing::Message() << "thrown at call " << stopAt);
        TarrayDD a1 = a;
        std::size_t calls = 0;
        EXPECT_THROW(svd(a1, m, n, w, v, err, [&](double) -> bool {
            if (++calls == stopAt) throw Stopped();
            return true;
        }, true), Stopped);
        EXPECT_EQ(calls, stopAt);
        TarrayDD a2 = a;
        svd(a2, m, n, w, v, err, {}, true);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(a2, clean);
        EXPECT_EQ(w, wclean);
        EXPECT_EQ(v, vclean);
    }
}
