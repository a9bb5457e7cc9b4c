#include "analyses/timeseries/lagsums.h"

#include <algorithm>
#include <cstdint>

#include "numlib/fft.h"

namespace stelk {

std::vector<double> lagproducts(const double* a, int na, const double* b, int nb, int below, int above) {
    std::int32_t N = 1;
    while (N < na + nb) N *= 2;
    // Both real series in one complex one, a the real part and b the
    // imaginary part; their transforms are parted again below.
    std::vector<double> z(2 * static_cast<std::size_t>(N), 0.0);
    for (int l = 0; l < na; ++l) z[2 * static_cast<std::size_t>(l)] = a[l];
    for (int l = 0; l < nb; ++l) z[2 * static_cast<std::size_t>(l) + 1] = b[l];
    fftcore(z.data(), N, -1, std::max(na, nb));
    // With Z_m the transform, A_m = (Z_m + conj Z_{N-m}) / 2 and
    // B_m = (Z_m - conj Z_{N-m}) / 2i; the sums are the inverse transform
    // of conj(A_m) B_m, lag k at point k mod N.
    std::vector<double> p(2 * static_cast<std::size_t>(N));
    for (std::int32_t m = 0; m < N; ++m) {
        const std::size_t i = 2 * static_cast<std::size_t>(m), j = 2 * static_cast<std::size_t>((N - m) % N);
        const double zr = z[i], zi = z[i + 1], wr = z[j], wi = -z[j + 1];
        const double ar = (zr + wr) / 2, ai = (zi + wi) / 2;
        // (Z - conj Z') / 2i: (x + iy) / 2i = (y - ix) / 2.
        const double dr = zr - wr, di = zi - wi;
        const double br = di / 2, bi = -dr / 2;
        // conj(A) B
        p[i] = ar * br + ai * bi;
        p[i + 1] = ar * bi - ai * br;
    }
    fftcore(p.data(), N, 1);
    std::vector<double> s(static_cast<std::size_t>(below) + static_cast<std::size_t>(above) + 1, 0.0);
    for (int k = -below; k <= above; ++k) {
        // Lags beyond the series have no pairs.
        if (k >= nb || -k >= na) continue;
        const std::int32_t at = k >= 0 ? k : N + k;
        s[static_cast<std::size_t>(k + below)] = p[2 * static_cast<std::size_t>(at)] / N;
    }
    return s;
}

}  // namespace stelk
