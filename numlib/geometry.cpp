/*
 * Turns point sets onto their principal axes, wraps the Fourier routines, removes a straight-line
 * trend and tests a point against a polygon. Coordinates are read from element 1, so n points need
 * arrays of n + 1, while the Fourier wrappers work on raw storage from element 0. Both axis
 * routines share one covariance and eigenvector step and differ in how they apply its vectors.
 */
#include "geometry.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "eigen.h"
#include "fft.h"

namespace stelk {

namespace {

// Covariance eigenvectors (divisor n - 1) of the coordinate columns, sorted by
// descending variance, with negative eigenvalues turned positive together
// with their vectors. False when the covariance matrix is zero (identical
// points): there is no axis to turn to, and the points stay as they are.
bool principalvectors(const TarrayD* const* coords, std::int32_t dim, std::int32_t n, TarrayDD& v) {
    TarrayD mean(static_cast<std::size_t>(dim) + 1);
    for (std::int32_t c = 1; c <= dim; ++c) {
        double s = 0;
        for (std::int32_t i = 1; i <= n; ++i) s += (*coords[c - 1])[i];
        mean[c] = s / n;
    }
    TarrayDD cov(static_cast<std::size_t>(dim) + 1, static_cast<std::size_t>(dim) + 1);
    for (std::int32_t r = 1; r <= dim; ++r)
        for (std::int32_t c = 1; c <= dim; ++c) {
            double s = 0;
            for (std::int32_t i = 1; i <= n; ++i)
                s += ((*coords[r - 1])[i] - mean[r]) * ((*coords[c - 1])[i] - mean[c]);
            // Needs n of at least 2, which both callers ensure by returning early.
            cov[r][c] = s / (n - 1);
        }
    bool spread = false;
    for (std::int32_t r = 1; r <= dim; ++r)
        for (std::int32_t c = 1; c <= dim; ++c) spread = spread || cov[r][c] != 0;
    if (!spread) return false;
    TarrayD d(static_cast<std::size_t>(dim) + 1);
    v = TarrayDD(static_cast<std::size_t>(dim) + 1, static_cast<std::size_t>(dim) + 1);
    std::int32_t nrot = 0;
    jacobieigen(cov, dim, d, v, nrot);
    eigsort(d, v, dim);
    // A covariance matrix has no negative eigenvalue in exact arithmetic, so this only catches
    // rounding. d is local: just the flipped vectors reach the caller.
    for (std::int32_t k = 1; k <= dim; ++k)
        if (d[k] < 0) {
            d[k] = -d[k];
            for (std::int32_t i = 1; i <= dim; ++i) v[i][k] = -v[i][k];
        }
    return true;
}

}  // namespace

void principalaxes2d(TarrayD& x, TarrayD& y, std::int32_t n) {
    // One point (or none) has no spread to orient.
    if (n < 2) return;
    const TarrayD* coords[] = {&x, &y};
    TarrayDD v;
    if (!principalvectors(coords, 2, n, v)) return;
    // Only the first vector is used, as an angle, so the result is a pure rotation about the
    // origin and never a mirror image. For points along y = x, theta is 45 degrees (or -135) and
    // (1, 1) goes to (1.414, 0) or its negative.
    const double theta = std::atan2(v[2][1], v[1][1]);
    const double c = std::cos(theta), s = std::sin(theta);
    for (std::int32_t i = 1; i <= n; ++i) {
        const double xi = x[i], yi = y[i];
        x[i] = c * xi + s * yi;
        y[i] = -s * xi + c * yi;
    }
}

void principalaxes3d(TarrayD& x, TarrayD& y, TarrayD& z, std::int32_t n) {
    if (n < 2) return;
    const TarrayD* coords[] = {&x, &y, &z};
    TarrayDD v;
    if (!principalvectors(coords, 3, n, v)) return;
    for (std::int32_t i = 1; i <= n; ++i) {
        const double xi = x[i], yi = y[i], zi = z[i];
        // The first index of v is the old coordinate and the second the new axis, so x receives
        // the direction of largest variance.
        x[i] = v[1][1] * xi + v[2][1] * yi + v[3][1] * zi;
        y[i] = v[1][2] * xi + v[2][2] * yi + v[3][2] * zi;
        z[i] = v[1][3] * xi + v[2][3] * yi + v[3][3] * zi;
    }
}

void bitreverse(TarrayD& data, std::int32_t count) {
    if (count <= 0) return;
    // Checked here because the raw pointer passed on bypasses the array's own index test.
    if (data.length() < static_cast<std::size_t>(count)) throw TarrayBoundsError(count - 1, data.length());
    bitreversepairs(data.data(), count);
}

void fftcomplex(TarrayD& data, std::int32_t nn, bool sign) {
    if (nn < 1 || (nn & (nn - 1)) != 0)
        throw std::invalid_argument("fftcomplex: the number of points must be a power of 2");
    const std::int32_t n = 2 * nn;
    if (data.length() < static_cast<std::size_t>(n)) throw TarrayBoundsError(n - 1, data.length());
    fftcore(data.data(), nn, sign ? 1 : -1);
    double* p = data.data();
    // The two factors multiply to 1 / nn (for 8 points, 1/16 times 2), which cancels the gain of
    // an unscaled transform pair.
    const double factor = sign ? 1.0 / n : 2.0;
    for (std::int32_t i = 0; i < n; ++i) p[i] *= factor;
}

void detrendvec(const TarrayD& x, TarrayD& y, std::int32_t n) {
    double sx = 0, sy = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        sx += x[i];
        sy += y[i];
    }
    const double xm = sx / n;
    double sxx = 0, sxy = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const double t = x[i] - xm;
        sxx += t * t;
        sxy += t * y[i];
    }
    // The raw y suffices in sxy because the centred x values sum to 0. At least two x values must
    // differ, or sxx is 0. For x = 1, 2, 3 and y = 3, 5, 7, b is 2, a is 1 and y becomes 0.
    const double b = sxy / sxx;
    const double a = (sy - sx * b) / n;
    for (std::int32_t i = 1; i <= n; ++i) y[i] -= a + b * x[i];
}

bool pointinpolygon(double px, double py, const TarrayD& polyx, const TarrayD& polyy) {
    const std::int32_t n = static_cast<std::int32_t>(polyx.length()) - 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t j = i == n ? 1 : i + 1;
        // A positive value puts the point to the right of the edge from i to j, so the polygon
        // must be convex with its corners counterclockwise; points on an edge count as inside. For
        // the unit square and (2, 0.5), the edge from (1, 0) to (1, 1) gives 1, hence false.
        if ((polyx[j] - px) * (polyy[i] - py) - (polyx[i] - px) * (polyy[j] - py) > 0) return false;
    }
    return true;
}

}  // namespace stelk
