/*
 * Turns a table of distances into the axes of an ordination. The distances are raised to a power
 * and scaled by -0.5 in a work matrix, so the caller's table is not changed; that matrix is then
 * centred in place and decomposed, which overwrites it.
 */
#include "ordination.h"

#include <cmath>

#include "eigen.h"

namespace stelk {

void transform(TarrayDD& A) {
    const std::size_t n = A.rows();
    if (A.cols() != n) throw TarrayBoundsError(A.cols(), n + 1);
    if (n == 0) return;
    TarrayD r(n + 1, 0.0), m(n + 1, 0.0);
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= n; ++j) {
            r[i] += A[i][j];
            m[j] += A[i][j];
        }
    double g = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        r[i] /= static_cast<double>(n);
        m[i] /= static_cast<double>(n);
        g += r[i];
    }
    g /= static_cast<double>(n);
    // All means are complete before an entry changes. For rows (0, -2) and (-2, 0) each mean is
    // -1, so the diagonal becomes 0 - 1 + 1 + 1 = 1 and the rest -1: rows and columns sum to 0.
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= n; ++j) A[i][j] += g - r[i] - m[j];
}

void ordinationeigen(TarrayDD& b, std::int32_t n, TarrayD& d, TarrayDD& v, const NlProgress& progress) {
    const std::size_t n1 = static_cast<std::size_t>(n) + 1;
    d = TarrayD(n1, 0.0);
    v = TarrayDD(n1, n1, 0.0);
    std::int32_t nrot = 0;
    if (n <= 500) {
        jacobieigen(b, n, d, v, nrot, progress);
    } else {
        TarrayDD copy = b;
        std::int32_t iter = 0;
        eigensym(copy, n, d, v, iter, true, progress);
        // On -1 the pairs stay unsorted and no second method is tried.
        if (iter == -1) return;
        if (iter == 100000) jacobieigen(b, n, d, v, nrot, progress);
    }
    eigsort(d, v, n);
}

void principalcoordinates(const TarrayDD& dist, std::int32_t n, double c, TarrayD& d, TarrayDD& v,
                          const NlProgress& progress) {
    const std::size_t n1 = static_cast<std::size_t>(n) + 1;
    TarrayDD B(n1, n1, 0.0);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = 1; j <= n; ++j) B[i][j] = -0.5 * std::pow(dist[i][j], c);
    transform(B);
    ordinationeigen(B, n, d, v, progress);
}

}  // namespace stelk
