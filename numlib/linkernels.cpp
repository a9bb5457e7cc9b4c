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

STELK_KERNEL double dot(const double* x, const double* y, std::size_t n) {
    v4a s = {0, 0, 0, 0};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) s += at4(x + k) * at4(y + k);
    double s0 = s[0];
    for (; k < n; ++k) s0 += x[k] * y[k];
    return (s0 + s[1]) + (s[2] + s[3]);
}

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

STELK_KERNEL void rotateql(double* __restrict x, double* __restrict z, std::size_t n, double c, double s) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const v8a xv = at8(x + k), f = at8(z + k);
        at8(z + k) = s * xv + c * f;
        at8(x + k) = c * xv - s * f;
    }
    for (; k < n; ++k) {
        const double f = z[k];
        z[k] = s * x[k] + c * f;
        x[k] = c * x[k] - s * f;
    }
}

STELK_KERNEL void rotateqlwave(double* base, std::size_t ld, const RowRotation* rs, const RotationChain* chains,
                               std::size_t count, std::size_t k0) {
    constexpr std::size_t vectors = waveslice / 8;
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

STELK_KERNEL void axpy(double alpha, const double* __restrict x, double* __restrict y, std::size_t n) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) at8(y + k) += alpha * at8(x + k);
    for (; k < n; ++k) y[k] += alpha * x[k];
}

STELK_KERNEL void axmy(double alpha, const double* __restrict x, double* __restrict y, std::size_t n) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) at8(y + k) -= at8(x + k) * alpha;
    for (; k < n; ++k) y[k] -= x[k] * alpha;
}

STELK_KERNEL void axmyaxpy(double alpha, const double* __restrict x, double* __restrict y, double beta,
                           double* __restrict acc, std::size_t n) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const v8a yv = at8(y + k) - at8(x + k) * alpha;
        at8(y + k) = yv;
        at8(acc + k) += beta * yv;
    }
    for (; k < n; ++k) {
        y[k] -= x[k] * alpha;
        acc[k] += beta * y[k];
    }
}

STELK_KERNEL void rank2(double f, const double* __restrict e, double g, const double* __restrict u,
                        double* __restrict y, std::size_t n) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) at8(y + k) -= f * at8(e + k) + g * at8(u + k);
    for (; k < n; ++k) y[k] -= (f * e[k] + g * u[k]);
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
        for (; j < n; ++j) single(i, j);
    }
}

}  // namespace stelk::linkernels
