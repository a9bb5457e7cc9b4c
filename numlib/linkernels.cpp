// Inner loops of the matrix routines; see linkernels.h.
//
// The loops are written on vectors of the compiler's vector extension, eight
// doubles wide (four for the running sums of dot, whose lanes are the four
// sums); each build below splits them into the registers it has. Fused
// multiply-adds are switched off: they would round differently from the
// baseline build.
#include "linkernels.h"

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define STELK_KERNEL __attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off")))
#else
#define STELK_KERNEL
#endif

namespace stelk::linkernels {

namespace {

// Unaligned views of memory as vectors, which may alias the doubles there.
typedef double v4a __attribute__((vector_size(32)));
typedef double v8a __attribute__((vector_size(64)));
typedef v4a v4 __attribute__((aligned(8), may_alias));
typedef v8a v8 __attribute__((aligned(8), may_alias));

// (Functions, not one template: a template argument drops the alignment.)
inline const v4& at4(const double* p) { return *reinterpret_cast<const v4*>(p); }
inline const v8& at8(const double* p) { return *reinterpret_cast<const v8*>(p); }
inline v8& at8(double* p) { return *reinterpret_cast<v8*>(p); }

}  // namespace

// The loops of dot, axpy and rank2, inlined into each build of the kernels
// that use them, so that they round alike wherever they are used.
#define STELK_INLINE inline __attribute__((always_inline))

STELK_INLINE double dotloop(const double* x, const double* y, std::size_t n) {
    v4a s = {0, 0, 0, 0};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) s += at4(x + k) * at4(y + k);
    double s0 = s[0];
    for (; k < n; ++k) s0 += x[k] * y[k];
    return (s0 + s[1]) + (s[2] + s[3]);
}

STELK_INLINE void axpyloop(double alpha, const double* __restrict x, double* __restrict y, std::size_t n) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) at8(y + k) += alpha * at8(x + k);
    for (; k < n; ++k) y[k] += alpha * x[k];
}

STELK_INLINE void rank2loop(double f, const double* __restrict e, double g, const double* __restrict u,
                            double* __restrict y, std::size_t n) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) at8(y + k) -= f * at8(e + k) + g * at8(u + k);
    for (; k < n; ++k) y[k] -= (f * e[k] + g * u[k]);
}

// dotloop of the four rows y[0..3], each n long, with v, side by side, so
// that the four chains of dependent additions overlap.
STELK_INLINE void dot4loop(const double* const* y, const double* v, std::size_t n, double* out) {
    v4a s[4] = {};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const v4a vv = at4(v + k);
        s[0] += at4(y[0] + k) * vv;
        s[1] += at4(y[1] + k) * vv;
        s[2] += at4(y[2] + k) * vv;
        s[3] += at4(y[3] + k) * vv;
    }
    for (std::size_t r = 0; r < 4; ++r) {
        double s0 = s[r][0];
        for (std::size_t i = k; i < n; ++i) s0 += y[r][i] * v[i];
        out[r] = (s0 + s[r][1]) + (s[r][2] + s[r][3]);
    }
}

STELK_KERNEL double dot(const double* x, const double* y, std::size_t n) { return dotloop(x, y, n); }

STELK_KERNEL void rotate(double* __restrict x, double* __restrict z, std::size_t n, double c, double s) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const v8a xv = at8(x + k), zv = at8(z + k);
        at8(x + k) = xv * c + zv * s;
        at8(z + k) = zv * c - xv * s;
    }
    for (; k < n; ++k) {
        const double xv = x[k], zv = z[k];
        x[k] = xv * c + zv * s;
        z[k] = zv * c - xv * s;
    }
}

STELK_KERNEL void rotateqlwave(double* base, std::size_t ld, const RowRotation* rs, const RotationChain* chains,
                               std::size_t count, std::size_t k0, std::size_t width) {
    const std::size_t vectors = width / 8;
    auto turn = [&](std::int32_t i, double c, double s) {
        double* x = base + static_cast<std::size_t>(i) * ld + k0;
        double* z = x + ld;
        for (std::size_t v = 0; v < vectors; ++v) {
            const v8a xv = at8(x + 8 * v), f = at8(z + 8 * v);
            at8(z + 8 * v) = s * xv + c * f;
            at8(x + 8 * v) = c * xv - s * f;
        }
    };
    for (std::size_t g = 0; g < count; g += wavechains) {
        const RotationChain* ch = chains + g;
        const auto k = static_cast<std::int32_t>(count - g < wavechains ? count - g : wavechains);
        // Chain j turns rows top - tick + 2j at each tick: two rows below
        // the rows chain j - 1 turned at the tick before, so every row meets
        // the chains in their order, and the chains of one tick never share
        // a row.
        std::int32_t top = ch[0].hi, last = 0;
        for (std::int32_t j = 1; j < k; ++j) top = ch[j].hi - 2 * j > top ? ch[j].hi - 2 * j : top;
        for (std::int32_t j = 0; j < k; ++j) last = top + 2 * j - ch[j].lo > last ? top + 2 * j - ch[j].lo : last;
        for (std::int32_t tick = 0; tick <= last; ++tick)
            for (std::int32_t j = 0; j < k; ++j) {
                const std::int32_t i = top - tick + 2 * j;
                if (i > ch[j].hi || i < ch[j].lo) continue;
                const RowRotation& q = rs[ch[j].first + static_cast<std::size_t>(ch[j].hi - i)];
                turn(i, q.c, q.s);
            }
    }
}

STELK_KERNEL void reflectblock(double* X, std::size_t rows, const double* g, const double* w, const double* u,
                               double* next) {
    static_assert(reflectwidth == 32);
    const v8a g0 = at8(g), g1 = at8(g + 8), g2 = at8(g + 16), g3 = at8(g + 24);
    if (u == nullptr) {
        for (std::size_t k = 0; k < rows; ++k) {
            double* x = X + k * reflectwidth;
            const double wk = w[k];
            at8(x) -= g0 * wk;
            at8(x + 8) -= g1 * wk;
            at8(x + 16) -= g2 * wk;
            at8(x + 24) -= g3 * wk;
        }
        return;
    }
    v8a n0 = {}, n1 = {}, n2 = {}, n3 = {};
    for (std::size_t k = 0; k < rows; ++k) {
        double* x = X + k * reflectwidth;
        const double wk = w[k], uk = u[k];
        const v8a x0 = at8(x) - g0 * wk, x1 = at8(x + 8) - g1 * wk, x2 = at8(x + 16) - g2 * wk,
                  x3 = at8(x + 24) - g3 * wk;
        at8(x) = x0;
        at8(x + 8) = x1;
        at8(x + 16) = x2;
        at8(x + 24) = x3;
        n0 += uk * x0;
        n1 += uk * x1;
        n2 += uk * x2;
        n3 += uk * x3;
    }
    const double* x = X + rows * reflectwidth;
    const double uk = u[rows];
    at8(next) = n0 + uk * at8(x);
    at8(next + 8) = n1 + uk * at8(x + 8);
    at8(next + 16) = n2 + uk * at8(x + 16);
    at8(next + 24) = n3 + uk * at8(x + 24);
}

STELK_KERNEL void blocksums(const double* X, std::size_t rows, const double* u, double* g) {
    v8a s0 = {}, s1 = {}, s2 = {}, s3 = {};
    for (std::size_t k = 0; k < rows; ++k) {
        const double* x = X + k * reflectwidth;
        const double uk = u[k];
        s0 += uk * at8(x);
        s1 += uk * at8(x + 8);
        s2 += uk * at8(x + 16);
        s3 += uk * at8(x + 24);
    }
    at8(g) = s0;
    at8(g + 8) = s1;
    at8(g + 16) = s2;
    at8(g + 24) = s3;
}

STELK_KERNEL void axpy(double alpha, const double* __restrict x, double* __restrict y, std::size_t n) {
    axpyloop(alpha, x, y, n);
}

STELK_KERNEL void rank2(double f, const double* __restrict e, double g, const double* __restrict u,
                        double* __restrict y, std::size_t n) {
    rank2loop(f, e, g, u, y, n);
}

STELK_KERNEL void symvrows(const double* A, std::size_t ld, std::size_t rows, const double* v, double* p) {
    for (std::size_t j = 0; j < rows; ++j) {
        const double* y = A + j * ld;
        axpyloop(v[j], y, p, j);
        p[j] += dotloop(y, v, j + 1);
    }
}

STELK_KERNEL void rank2rows(double* A, std::size_t ld, std::size_t rows, const double* u, const double* q,
                            const double* v, double* p) {
    std::size_t j = 0;
    // Four rows at a time: along the stretch that all four share, each
    // element of a row gets its update, its term of the row's dot product
    // and its term of p from registers, and the four dot products, each a
    // chain of dependent additions, run side by side. Every element and sum
    // meets the arithmetic of the loops above in their order.
    if (v != nullptr)
        for (; j + 4 <= rows; j += 4) {
            double* y[4];
            double f[4], g[4], c[4];
            v4a s[4] = {};
            for (std::size_t r = 0; r < 4; ++r) {
                y[r] = A + (j + r) * ld;
                f[r] = u[j + r];
                g[r] = q[j + r];
                c[r] = v[j + r];
            }
            // Every row updates p[0..j-1] and reaches past column j.
            std::size_t k = 0;
            for (; k + 8 <= j; k += 8) {
                const v8a qv = at8(q + k), uv = at8(u + k), vv = at8(v + k);
                const v4a vlo = {vv[0], vv[1], vv[2], vv[3]}, vhi = {vv[4], vv[5], vv[6], vv[7]};
                v8a pv = at8(p + k);
                for (std::size_t r = 0; r < 4; ++r) {
                    const v8a yv = at8(y[r] + k) - (f[r] * qv + g[r] * uv);
                    at8(y[r] + k) = yv;
                    const v4a ylo = {yv[0], yv[1], yv[2], yv[3]}, yhi = {yv[4], yv[5], yv[6], yv[7]};
                    s[r] += ylo * vlo;
                    s[r] += yhi * vhi;
                    pv += c[r] * yv;
                }
                at8(p + k) = pv;
            }
            double dots[4];
            for (std::size_t r = 0; r < 4; ++r) {
                const std::size_t len = j + r + 1;
                rank2loop(f[r], q + k, g[r], u + k, y[r] + k, len - k);
                std::size_t i = k;
                for (; i + 4 <= len; i += 4) s[r] += at4(y[r] + i) * at4(v + i);
                double s0 = s[r][0];
                for (; i < len; ++i) s0 += y[r][i] * v[i];
                dots[r] = (s0 + s[r][1]) + (s[r][2] + s[r][3]);
            }
            for (std::size_t r = 0; r < 4; ++r) {
                axpyloop(c[r], y[r] + k, p + k, j + r - k);
                p[j + r] += dots[r];
            }
        }
    for (; j < rows; ++j) {
        double* y = A + j * ld;
        rank2loop(u[j], q, q[j], u, y, j + 1);
        if (v != nullptr) {
            axpyloop(v[j], y, p, j);
            p[j] += dotloop(y, v, j + 1);
        }
    }
}

STELK_KERNEL void bidiagrows(double* A, std::size_t ld, std::size_t rows, std::size_t len, double scale, bool divide,
                             const double* fv, const double* pivot, const double* rv, double* z, double* sums) {
    auto leftpart = [&](double* row) {
        if (scale == 0) return;
        const double x = divide ? row[0] / scale : row[0];
        if (fv != nullptr) axpyloop(x, fv, row + 1, len);
        row[0] = x * scale;
    };
    auto gatherpart = [&](const double* row) {
        if (z == nullptr) return;
        const double y = row[1];
        sums[0] += y < 0 ? -y : y;
        sums[1] += y * y;
        axpyloop(y, row + 2, z, len - 1);
    };
    std::size_t r = 0;
    // Four rows at a time when there is a right reflection, so that their
    // dot products, each a chain of dependent additions, run side by side.
    if (rv != nullptr)
        for (; r + 4 <= rows; r += 4) {
            double* row[4];
            for (std::size_t q = 0; q < 4; ++q) {
                row[q] = A + (r + q) * ld;
                leftpart(row[q]);
            }
            const double* y[4] = {row[0] + 1, row[1] + 1, row[2] + 1, row[3] + 1};
            double dots[4];
            dot4loop(y, pivot, len, dots);
            for (std::size_t q = 0; q < 4; ++q) {
                axpyloop(dots[q], rv, row[q] + 1, len);
                gatherpart(row[q]);
            }
        }
    for (; r < rows; ++r) {
        double* row = A + r * ld;
        leftpart(row);
        if (rv != nullptr) axpyloop(dotloop(row + 1, pivot, len), rv, row + 1, len);
        gatherpart(row);
    }
}

STELK_KERNEL void relaxpaths(double* __restrict row, const double* __restrict through, double im, double none,
                             std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        const double t = im + through[k];
        row[k] = through[k] != none && row[k] > t ? t : row[k];
    }
}

STELK_KERNEL void gemm(std::size_t m, std::size_t n, std::size_t k, const double* A, std::size_t ars,
                       std::size_t acs, const double* B, std::size_t ldb, double* C, std::size_t ldc,
                       bool accumulate) {
    auto put = [accumulate](double* c, const v8a& v) {
        if (accumulate)
            at8(c) += v;
        else
            at8(c) = v;
    };
    // One element, for the edges.
    auto single = [&](std::size_t i, std::size_t j) {
        double sum = 0;
        for (std::size_t p = 0; p < k; ++p) sum += A[i * ars + p * acs] * B[p * ldb + j];
        C[i * ldc + j] = accumulate ? C[i * ldc + j] + sum : sum;
    };
    std::size_t i = 0;
    // Tiles of 4 rows by 16 columns, held in registers over the whole sum.
    for (; i + 4 <= m; i += 4) {
        const double* a0 = A + i * ars;
        std::size_t j = 0;
        for (; j + 16 <= n; j += 16) {
            v8a c00 = {}, c01 = {}, c10 = {}, c11 = {}, c20 = {}, c21 = {}, c30 = {}, c31 = {};
            for (std::size_t p = 0; p < k; ++p) {
                const double* b = B + p * ldb + j;
                const v8a b0 = at8(b), b1 = at8(b + 8);
                const double* ap = a0 + p * acs;
                const double x0 = ap[0], x1 = ap[ars], x2 = ap[2 * ars], x3 = ap[3 * ars];
                c00 += x0 * b0;
                c01 += x0 * b1;
                c10 += x1 * b0;
                c11 += x1 * b1;
                c20 += x2 * b0;
                c21 += x2 * b1;
                c30 += x3 * b0;
                c31 += x3 * b1;
            }
            double* c = C + i * ldc + j;
            put(c, c00);
            put(c + 8, c01);
            put(c + ldc, c10);
            put(c + ldc + 8, c11);
            put(c + 2 * ldc, c20);
            put(c + 2 * ldc + 8, c21);
            put(c + 3 * ldc, c30);
            put(c + 3 * ldc + 8, c31);
        }
        // Then 4 rows by 8 columns, so that a block 8 columns wide is not
        // left to the single elements.
        for (; j + 8 <= n; j += 8) {
            v8a c0 = {}, c1 = {}, c2 = {}, c3 = {};
            for (std::size_t p = 0; p < k; ++p) {
                const v8a b0 = at8(B + p * ldb + j);
                const double* ap = a0 + p * acs;
                c0 += ap[0] * b0;
                c1 += ap[ars] * b0;
                c2 += ap[2 * ars] * b0;
                c3 += ap[3 * ars] * b0;
            }
            double* c = C + i * ldc + j;
            put(c, c0);
            put(c + ldc, c1);
            put(c + 2 * ldc, c2);
            put(c + 3 * ldc, c3);
        }
        for (; j < n; ++j)
            for (std::size_t r = 0; r < 4; ++r) single(i + r, j);
    }
    for (; i < m; ++i) {
        const double* a0 = A + i * ars;
        std::size_t j = 0;
        for (; j + 16 <= n; j += 16) {
            v8a c0 = {}, c1 = {};
            for (std::size_t p = 0; p < k; ++p) {
                const double* b = B + p * ldb + j;
                const double x = a0[p * acs];
                c0 += x * at8(b);
                c1 += x * at8(b + 8);
            }
            put(C + i * ldc + j, c0);
            put(C + i * ldc + j + 8, c1);
        }
        for (; j + 8 <= n; j += 8) {
            v8a c0 = {};
            for (std::size_t p = 0; p < k; ++p) c0 += a0[p * acs] * at8(B + p * ldb + j);
            put(C + i * ldc + j, c0);
        }
        for (; j < n; ++j) single(i, j);
    }
}

}  // namespace stelk::linkernels
