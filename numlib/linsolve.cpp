/*
 * Solves dense square linear systems held in 1-based arrays, whose row 0 and column 0 stay unused,
 * so n unknowns need n + 1 slots each way. gaussjordan works alone and leaves the inverse in a and
 * the solutions in b. The other two form a pair: ludecompose has to run first and return true,
 * then lubksb applies its factors and indx to as many right-hand sides as needed. Both routes
 * overwrite the matrix and the right-hand side.
 */
#include "linsolve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "nlmessage.h"

namespace stelk {

void gaussjordan(TarrayDD& a, std::int32_t n, TarrayDD& b, std::int32_t m, std::int32_t& err, bool quiet,
                 const std::function<void()>& pivoted) {
    // An empty system returns with its arguments untouched, err included.
    if (n < 1) return;
    const std::size_t n1 = static_cast<std::size_t>(n) + 1;
    if (a.length() < n1) throw TarrayBoundsError(n1 - 1, a.length());
    if (a.rowlength() < n1) throw TarrayBoundsError(n1 - 1, a.rowlength());
    if (m > 0) {
        if (b.length() < n1) throw TarrayBoundsError(n1 - 1, b.length());
        if (b.rowlength() < static_cast<std::size_t>(m) + 1) throw TarrayBoundsError(m, b.rowlength());
    }
    const std::size_t la = a.rowlength(), lb = b.rowlength();
    double* A = a.data();
    double* B = b.data();
    auto arow = [&](std::int32_t i) { return A + static_cast<std::size_t>(i) * la; };
    auto brow = [&](std::int32_t i) { return B + static_cast<std::size_t>(i) * lb; };

    // A pivot is negligible when it is not above rounding of the size the
    // elimination produces on this matrix: n units of double precision of
    // its largest entry. Below that the computed inverse is noise (a
    // reciprocal condition number under machine precision).
    double biggest = 0;
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = 1; j <= n; ++j) biggest = std::max(biggest, std::fabs(arow(i)[j]));
    // For n = 3 and a largest entry of 100 the limit is 3 * 2.2e-16 * 100, about 6.7e-14.
    const double negligible = n * DBL_EPSILON * biggest;

    std::vector<std::int32_t> indxc(n1), indxr(n1), ipiv(n1, 0);
    std::int32_t irow = 0, icol = 0;
    auto fail = [&](const char* text) {
        err = 1;
        if (!quiet) nlmessage(text);
    };
    for (std::int32_t i = 1; i <= n; ++i) {
        double big = 0;
        for (std::int32_t j = 1; j <= n; ++j) {
            if (ipiv[j] == 1) continue;
            const double* aj = arow(j);
            for (std::int32_t k = 1; k <= n; ++k) {
                if (ipiv[k] == 0) {
                    // With >= an all-zero remainder still sets irow and icol, and the pivot test
                    // below then rejects it.
                    if (std::fabs(aj[k]) >= big) {
                        big = std::fabs(aj[k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    return fail("Error in Gauss - singular matrix");
                }
            }
        }
        ++ipiv[icol];
        // The pivot moves to the diagonal, so row icol of b ends up holding unknown icol and b
        // needs no unscrambling at the end.
        if (irow != icol) {
            std::swap_ranges(arow(irow) + 1, arow(irow) + n + 1, arow(icol) + 1);
            if (m > 0) std::swap_ranges(brow(irow) + 1, brow(irow) + m + 1, brow(icol) + 1);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        double* pr = arow(icol);
        // The negated > also fails a NaN pivot, and the 0 of an all-zero matrix, whose limit is 0
        // too.
        if (!(std::fabs(pr[icol]) > negligible)) return fail("Error in Gauss - ill conditioned matrix");
        const double pivinv = 1.0 / pr[icol];
        // The 1 stands for the identity's column, which lets the inverse grow in a's own storage:
        // a 1 x 1 matrix of 4 becomes 1 * 0.25.
        pr[icol] = 1.0;
        for (std::int32_t k = 1; k <= n; ++k) pr[k] *= pivinv;
        double* pb = m > 0 ? brow(icol) : nullptr;
        for (std::int32_t k = 1; k <= m; ++k) pb[k] *= pivinv;
        for (std::int32_t ll = 1; ll <= n; ++ll) {
            if (ll == icol) continue;
            double* al = arow(ll);
            // The factor is saved before its slot is cleared; the loop then leaves -dum * pivinv
            // there, an entry of the growing inverse.
            const double dum = al[icol];
            al[icol] = 0;
            for (std::int32_t k = 1; k <= n; ++k) al[k] -= pr[k] * dum;
            if (m > 0) {
                double* bl = brow(ll);
                for (std::int32_t k = 1; k <= m; ++k) bl[k] -= pb[k] * dum;
            }
        }
        if (pivoted) pivoted();
    }
    // Row exchanges of a appear as column exchanges in its inverse, so they are undone here, the
    // last one first.
    for (std::int32_t l = n; l >= 1; --l) {
        if (indxr[l] == indxc[l]) continue;
        for (std::int32_t k = 1; k <= n; ++k) std::swap(arow(k)[indxr[l]], arow(k)[indxc[l]]);
    }
}

// For rows (1, 2) and (3, 4) the scaled pivot candidates are 1/2 and 3/4, so the rows swap: U
// becomes 3, 4 and 2/3, L holds 1/3, d is -1 and the determinant is -1 * 3 * 2/3 = -2.
bool ludecompose(TarrayDD& a, std::int32_t n, TarrayI& indx, double& d) {
    d = 1;
    if (n < 1) return true;
    const std::size_t n1 = static_cast<std::size_t>(n) + 1;
    if (a.length() < n1) throw TarrayBoundsError(n1 - 1, a.length());
    if (a.rowlength() < n1) throw TarrayBoundsError(n1 - 1, a.rowlength());
    if (indx.length() < n1) throw TarrayBoundsError(n1 - 1, indx.length());
    const std::size_t la = a.rowlength();
    double* A = a.data();
    auto arow = [&](std::int32_t i) { return A + static_cast<std::size_t>(i) * la; };

    std::vector<double> vv(n1);
    bool result = true;
    for (std::int32_t i = 1; i <= n; ++i) {
        double big = 0;
        for (std::int32_t j = 1; j <= n; ++j) big = std::max(big, std::fabs(arow(i)[j]));
        if (big == 0) result = false;
        vv[i] = 1.0 / big;
    }
    // A zero row leaves nothing to factor; the caller only looks at the result.
    if (!result) return false;

    // Crout's column j is gathered into a contiguous buffer so that every
    // sum runs along a row of a; the sums keep their order.
    std::vector<double> col(n1);
    for (std::int32_t j = 1; j <= n; ++j) {
        for (std::int32_t i = 1; i <= n; ++i) col[i] = arow(i)[j];
        for (std::int32_t i = 1; i < j; ++i) {
            const double* ai = arow(i);
            double sum = col[i];
            // Each col[k] with k < i is already final, which is why i has to ascend.
            for (std::int32_t k = 1; k < i; ++k) sum -= ai[k] * col[k];
            col[i] = sum;
        }
        double big = 0;
        std::int32_t imax = j;
        for (std::int32_t i = j; i <= n; ++i) {
            const double* ai = arow(i);
            double sum = col[i];
            for (std::int32_t k = 1; k < j; ++k) sum -= ai[k] * col[k];
            col[i] = sum;
            const double dum = vv[i] * std::fabs(sum);
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        // Column j goes back before the exchange, so that the swap moves its new values with the
        // rows.
        for (std::int32_t i = 1; i <= n; ++i) arow(i)[j] = col[i];
        if (j != imax) {
            std::swap_ranges(arow(imax) + 1, arow(imax) + n + 1, arow(j) + 1);
            d = -d;
            // vv[j] is not read again after step j, so a copy in one direction is enough.
            vv[imax] = vv[j];
        }
        indx[j] = imax;
        double* aj = arow(j);
        if (aj[j] == 0) aj[j] = 1e-20;
        if (j != n)
            for (std::int32_t i = j + 1; i <= n; ++i) arow(i)[j] /= aj[j];
    }
    return true;
}

void lubksb(const TarrayDD& a, std::int32_t n, const TarrayI& indx, TarrayD& b) {
    std::int32_t ii = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t ip = indx[i];
        // Replays exchange i while substituting. With the factors of (1, 2), (3, 4) and b = (5,
        // 11), indx is (2, 2) and b becomes (11, 4/3); back substitution then gives x = (1, 2).
        double sum = b[ip];
        b[ip] = b[i];
        // ii is the first row with a nonzero sum; 0 can mean none yet because indices start at 1.
        if (ii)
            for (std::int32_t j = ii; j <= i - 1; ++j) sum -= a[i][j] * b[j];
        else if (sum != 0)
            ii = i;
        b[i] = sum;
    }
    for (std::int32_t i = n; i >= 1; --i) {
        double sum = b[i];
        for (std::int32_t j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

}  // namespace stelk
