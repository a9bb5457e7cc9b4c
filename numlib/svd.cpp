#include "svd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "eigen.h"
#include "linkernels.h"

namespace stelk {

namespace {

using linkernels::axpy;
using linkernels::dot;
using linkernels::rotate;

// The decomposition proper. The reductions are written so that every inner
// loop runs along a row of the row-major matrices (the sums are formed in the
// same order as column by column); the QR sweeps rotate columns, so they work
// on column-contiguous copies (see step 4).
bool decompose(TarrayDD& a, std::int32_t m, std::int32_t n, TarrayD& w, TarrayDD& v, std::int32_t& err,
               const NlProgress& progress, bool quiet) {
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
    // Progress points: n in each of the first three phases, n in the last.
    const double total = 4.0 * n;
    double done = 0;
    auto tick = [&]() {
        if (!progress) return true;
        return progress(done++ / total);
    };
    auto cancelled = [&]() {
        err = 1;
        return false;
    };

    // 1. Householder bidiagonalisation. The left reflection of column i and
    // the right reflection of row i are applied in one pass over the rows:
    // each row gets its left update and then, once row i has its own, its
    // right update, while it is in the cache. Every element goes through
    // the same operations in the same order as in two passes.
    double g = 0, scale = 0, anorm = 0;
    std::int32_t l = 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (!tick()) return cancelled();
        l = i + 1;
        rv1[i] = scale * g;
        g = 0;
        double s = 0;
        scale = 0;
        const auto len = static_cast<std::size_t>(std::max(n - l + 1, 0));
        bool left = false;  // rows i..m get a[k][l..n] += fv a[k][i]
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
                    for (std::int32_t k = i; k <= m; ++k) axpy(arow(k)[i], arow(k) + l, svp + l, len);
                    double* fvp = fv.data();
                    for (std::int32_t j = l; j <= n; ++j) fvp[j] = svp[j] / h;
                    left = true;
                }
            }
        }
        // The left update of row k, then column i's entry scaled back.
        const double leftScale = scale;
        auto leftRow = [&](std::int32_t k) {
            double* ak = arow(k);
            if (left) axpy(ak[i], fv.data() + l, ak + l, len);
            if (leftScale != 0) ak[i] *= leftScale;
        };
        if (i <= m) leftRow(i);
        W[i] = scale * g;
        g = 0;
        s = 0;
        scale = 0;
        bool right = false;  // rows l..m get a[j][l..n] += (a[j] . a[i]) rv1
        double* ai = i <= m ? arow(i) : nullptr;
        if (i <= m && i != n) {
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
                right = true;
            }
        }
        for (std::int32_t k = i + 1; k <= m; ++k) {
            leftRow(k);
            if (right) {
                double* ak = arow(k);
                axpy(dot(ak + l, ai + l, len), rv1.data() + l, ak + l, len);
            }
        }
        if (right)
            for (std::int32_t k = l; k <= n; ++k) ai[k] *= scale;
        anorm = std::max(anorm, std::fabs(W[i]) + std::fabs(rv1[i]));
    }

    // 2. Accumulation of the right-hand transformations.
    for (std::int32_t i = n; i >= 1; --i) {
        if (!tick()) return cancelled();
        double* vi = vrow(i);
        if (i < n) {
            if (g != 0) {
                const double* ai = arow(i);
                for (std::int32_t j = l; j <= n; ++j) vrow(j)[i] = (ai[j] / ai[l]) / g;
                const auto len = static_cast<std::size_t>(n - l + 1);
                std::fill(sv.begin() + l, sv.end(), 0.0);
                double* svp = sv.data();
                for (std::int32_t k = l; k <= n; ++k) axpy(ai[k], vrow(k) + l, svp + l, len);
                for (std::int32_t k = l; k <= n; ++k) axpy(vrow(k)[i], svp + l, vrow(k) + l, len);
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

    // 3. Accumulation of the left-hand transformations, a block of up to
    // kBlock reflections at a time. Reflection i, H_i = I - t_i v_i v_i^T
    // with v_i = column i from row i on and t_i = -1 / (a[i][i] w[i]), acts
    // on the columns right of it. For the columns right of the block, the
    // block's reflections are applied at once as one block reflection
    // H_i0 ... H_i1 = I - V T V^T (V the reflection vectors, T upper
    // triangular): two matrix products that read those columns once,
    // instead of two passes over them for each reflection. The sums are
    // formed in another order than one reflection after the other, so the
    // results agree with that to rounding. The block's own columns are then
    // formed one reflection after the other.
    {
        constexpr std::int32_t kBlock = 32;
        std::vector<double> vpack, tmat, gram, ymat;
        for (std::int32_t i1 = std::min(m, n); i1 >= 1; i1 -= kBlock) {
            const std::int32_t i0 = std::max(1, i1 - kBlock + 1), c0 = i1 + 1;
            const auto nb = static_cast<std::size_t>(i1 - i0 + 1);
            if (c0 <= n) {
                const auto rows = static_cast<std::size_t>(m - i0 + 1), nc = static_cast<std::size_t>(n - c0 + 1);
                // The block's rows of these columns held the right-hand
                // reflections; each step would have cleared its row first.
                for (std::int32_t i = i0; i <= i1; ++i) std::fill(arow(i) + c0, arow(i) + n + 1, 0.0);
                vpack.assign(rows * nb, 0.0);
                for (std::size_t k = 0; k < rows; ++k) {
                    const double* ak = arow(i0 + static_cast<std::int32_t>(k)) + i0;
                    for (std::size_t b = 0; b <= std::min(k, nb - 1); ++b) vpack[k * nb + b] = ak[b];
                }
                gram.assign(nb * nb, 0.0);
                linkernels::gemm(nb, nb, rows, vpack.data(), 1, nb, vpack.data(), nb, gram.data(), nb, false);
                tmat.assign(nb * nb, 0.0);
                for (std::size_t b = 0; b < nb; ++b) {
                    const std::int32_t i = i0 + static_cast<std::int32_t>(b);
                    // A reflection skipped by the unblocked steps (w[i] = 0)
                    // gets t = 0 and with it a zero row and column of T.
                    const double t = W[i] != 0 ? -(1.0 / W[i]) / arow(i)[i] : 0.0;
                    tmat[b * nb + b] = t;
                    for (std::size_t r = 0; r < b; ++r) {
                        double sum = 0;
                        for (std::size_t c = r; c < b; ++c) sum += tmat[r * nb + c] * gram[c * nb + b];
                        tmat[r * nb + b] = -t * sum;
                    }
                }
                double* cblock = arow(i0) + c0;
                ymat.assign(nb * nc, 0.0);
                std::vector<double> zmat(nb * nc);
                linkernels::gemm(nb, nc, rows, vpack.data(), 1, nb, cblock, la, ymat.data(), nc, false);
                linkernels::gemm(nb, nc, nb, tmat.data(), nb, 1, ymat.data(), nc, zmat.data(), nc, false);
                for (double& z : zmat) z = -z;
                linkernels::gemm(rows, nc, nb, vpack.data(), nb, 1, zmat.data(), nc, cblock, la, true);
            }
            for (std::int32_t i = i1; i >= i0; --i) {
                if (!tick()) return cancelled();
                l = i + 1;
                g = W[i];
                double* ai = arow(i);
                for (std::int32_t j = l; j <= i1; ++j) ai[j] = 0;
                if (g != 0) {
                    g = 1.0 / g;
                    if (l <= i1) {
                        const auto len = static_cast<std::size_t>(i1 - l + 1);
                        std::fill(sv.begin() + l, sv.begin() + i1 + 1, 0.0);
                        double* svp = sv.data();
                        for (std::int32_t k = l; k <= m; ++k) axpy(arow(k)[i], arow(k) + l, svp + l, len);
                        double* fvp = fv.data();
                        for (std::int32_t j = l; j <= i1; ++j) fvp[j] = (svp[j] / ai[i]) * g;
                        for (std::int32_t k = i; k <= m; ++k) axpy(arow(k)[i], fvp + l, arow(k) + l, len);
                    }
                    for (std::int32_t j = i; j <= m; ++j) arow(j)[i] *= g;
                } else {
                    for (std::int32_t j = i; j <= m; ++j) arow(j)[i] = 0;
                }
                ai[i] += 1;
            }
        }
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
        // U <- U P, a block of rows at a time: row r of the result is
        // sum_k U[r][k] (row k of P).
        std::vector<double> prow(nn * nn);
        for (std::int32_t k = 1; k <= n; ++k)
            for (std::int32_t j = 1; j <= n; ++j) prow[(k - 1) * nn + (j - 1)] = ucol(j)[k - 1];
        constexpr std::int32_t kRows = 64;
        std::vector<double> out(static_cast<std::size_t>(kRows) * nn);
        for (std::int32_t r0 = 1; r0 <= m; r0 += kRows) {
            const auto rows = static_cast<std::size_t>(std::min(kRows, m - r0 + 1));
            linkernels::gemm(rows, nn, nn, arow(r0) + 1, la, 1, prow.data(), nn, out.data(), nn, false);
            for (std::size_t r = 0; r < rows; ++r)
                std::copy(out.begin() + static_cast<std::ptrdiff_t>(r * nn),
                          out.begin() + static_cast<std::ptrdiff_t>((r + 1) * nn), arow(r0 + static_cast<std::int32_t>(r)) + 1);
        }
        for (std::int32_t r = 1; r <= n; ++r) {
            double* vr = vrow(r);
            for (std::int32_t j = 1; j <= n; ++j) vr[j] = vcol(j)[r - 1];
        }
    };

    for (std::int32_t k = n; k >= 1; --k) {
        if (!tick()) {
            copyBack();
            return cancelled();
        }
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
                err = 1;
                if (!quiet) nlmessage("SVD did not converge");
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

}  // namespace

void svd(TarrayDD& a, std::int32_t m, std::int32_t n, TarrayD& w, TarrayDD& v, std::int32_t& err,
         const NlProgress& progress, bool quiet) {
    decompose(a, m, n, w, v, err, progress, quiet);
}

void svde(TarrayEE& a, std::int32_t m, std::int32_t n, TarrayE& w, TarrayEE& v, std::int32_t& err, bool quiet) {
    decompose(a, m, n, w, v, err, NlProgress(), quiet);
}

void svdsolve(const TarrayDD& u, const TarrayD& w, const TarrayDD& v, std::int32_t m, std::int32_t n,
              std::int32_t /*mp*/, std::int32_t np, const TarrayD& b, TarrayD& x) {
    TarrayD tmp(static_cast<std::size_t>(std::max(np, 0)) + 1);
    for (std::int32_t j = 1; j <= n; ++j) {
        double s = 0;
        if (w[j] != 0) {
            for (std::int32_t i = 1; i <= m; ++i) s += u[i][j] * b[i];
            s /= w[j];
        }
        tmp[j] = s;
    }
    for (std::int32_t j = 1; j <= n; ++j) {
        double s = 0;
        for (std::int32_t k = 1; k <= n; ++k) s += v[j][k] * tmp[k];
        x[j] = s;
    }
}

void svdsolvee(const TarrayEE& u, const TarrayE& w, const TarrayEE& v, std::int32_t m, std::int32_t n,
               std::int32_t mp, std::int32_t np, const TarrayE& b, TarrayE& x) {
    svdsolve(u, w, v, m, n, mp, np, b, x);
}

}  // namespace stelk
