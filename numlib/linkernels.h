// Inner loops shared by the matrix routines: contiguous vectors only, so the
// compiler can keep them in registers and vector units.
#pragma once

#include <cstddef>

namespace stelk::linkernels {

// Dot product with four running sums: several multiplications stay in flight
// without reassociating one sum (no fast-math), deterministic on every run.
inline double dot(const double* x, const double* y, std::size_t n) {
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

// Plane rotation of two contiguous vectors: (x, z) <- (x c + z s, z c - x s).
inline void rotate(double* __restrict x, double* __restrict z, std::size_t n, double c, double s) {
    for (std::size_t k = 0; k < n; ++k) {
        const double xv = x[k], zv = z[k];
        x[k] = xv * c + zv * s;
        z[k] = zv * c - xv * s;
    }
}

// y += alpha x.
inline void axpy(double alpha, const double* __restrict x, double* __restrict y, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) y[k] += alpha * x[k];
}

}  // namespace stelk::linkernels
