/*
 * Computes the multitaper spectrum of an evenly spaced series, with its harmonic F test, noise
 * background and reshaped lines. slepiantapers sets up a symmetric tridiagonal matrix, TRIDIB
 * finds its lowest eigenvalues and TINVIT their vectors, which are scaled into tapers. TINVIT
 * depends on TRIDIB having run first, because it reads the block boundaries left as zeros in E2
 * and the block tags in IND. multitaperspec then transforms the tapered series, combines the
 * transforms, fits a red-noise background and replaces significant lines. The TarrayD data count
 * from 1, the std::vector data from 0.
 */
#include "multitaper2Reference.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "analyses/timeseries/seriescheck.h"
#include "numlib/cpustate.h"
#include "numlib/fft.h"
#include "numlib/multitaper.h"
#include "numlib/nlmessage.h"

namespace stelk::reference {


namespace {

// Index 0 is not used, so reaching index n takes n + 1 elements. The routines below check once
// here and then work through raw pointers, which check nothing.
void need(const TarrayD& a, std::int32_t n) {
    if (a.length() < static_cast<std::size_t>(n) + 1) throw TarrayBoundsError(static_cast<std::size_t>(n), a.length());
}
void need(const TarrayI& a, std::int32_t n) {
    if (a.length() < static_cast<std::size_t>(n) + 1) throw TarrayBoundsError(static_cast<std::size_t>(n), a.length());
}

// The precision-dependent steps of both routines, in one place.
struct precisionsteps {
    // A fixedeps above 0 selects tests against that fixed relative precision; otherwise the tests
    // ask whether the floating-point sum changes. This is a reference, so the eigenprecision must
    // outlive the struct.
    const eigenprecision& p;
    // The machine precision scaled by |x|.
    double eps(double x) const { return p.fixedeps > 0 ? p.fixedeps * std::fabs(x) : EPSLON(x); }
    // Whether the sub-diagonal element e between diagonals d1 and d0 is
    // negligible.
    bool negligible(double e, double d1, double d0) const {
        const double tst1 = std::fabs(d1) + std::fabs(d0);
        if (p.fixedeps > 0) return std::fabs(e) <= p.fixedeps * tst1;
        // The element is negligible when adding it leaves the sum unchanged: 1e-17 added to 2.0 is
        // lost, 1e-10 is not. Written as a negated comparison, the test also counts NaN as
        // negligible.
        return !(tst1 + std::fabs(e) > tst1);
    }
    // Whether the bisection interval [xu, x0] is narrow enough.
    bool converged(double xu, double x0, double eps1) const {
        // eps1 enters by its absolute value because TRIDIB stores a tolerance it chose itself with
        // a negative sign.
        if (p.fixedeps > 0) return x0 - xu <= 2.0 * p.fixedeps * (std::fabs(xu) + std::fabs(x0)) + std::fabs(eps1);
        if (x0 - xu <= std::fabs(eps1)) return true;
        const double tst1 = 2.0 * (std::fabs(xu) + std::fabs(x0));
        return tst1 + (x0 - xu) == tst1;
    }
    // sqrt of the sum of squares of v[p..q].
    double length(const double* v, std::int32_t from, std::int32_t to) const {
        double u = 0;
        if (p.fixedeps > 0) {
            for (std::int32_t i = from; i <= to; ++i) u += v[i] * v[i];
            return std::sqrt(u);
        }
        // PYTHAG takes in one element at a time as sqrt(u*u + v*v) without forming the plain
        // squares, which could overflow or underflow. An empty range gives 0.
        for (std::int32_t i = from; i <= to; ++i) u = PYTHAG(u, v[i]);
        return u;
    }
};

}  // namespace


// Finds eigenvalues number M11 to M11 + M - 1, counted from the smallest, of the matrix with
// diagonal D[1..N] and sub-diagonal E[2..N]. E2 holds the squares of E on entry and has zeros at
// the block starts on return. W receives the eigenvalues in ascending order, IND the number of the
// block each belongs to, and LB and UB the interval around them. IERR is 0, or 3N + 1 or 3N + 2
// when no lower or upper limit separates the wanted eigenvalues from the others.
void TRIDIB(std::int32_t N, double& EPS1, const TarrayD& D, const TarrayD& E, TarrayD& E2, double& LB, double& UB,
            std::int32_t M11, std::int32_t M, TarrayD& W, TarrayI& IND, std::int32_t& IERR, TarrayD& RV4,
            TarrayD& RV5, const eigenprecision& prec) {
    IERR = 0;
    if (N < 1 || M < 1) return;
    need(D, N), need(E, N), need(E2, N), need(RV4, N), need(RV5, N), need(W, M), need(IND, M);
    const precisionsteps ps{prec};
    const double* d = D.data();
    const double* e = E.data();
    double* e2 = E2.data();
    double* rv4 = RV4.data();
    double* rv5 = RV5.data();

    // Sturm count: s = p - 1 + the number of eigenvalues of block p..q below x1.
    std::int32_t p = 1, q = N;
    const double einv = 1.0 / ps.eps(1.0);
    // p and q are captured by reference, so the same function counts over the whole matrix now and
    // over a single block once the loop below has moved them. Each negative pivot u stands for one
    // eigenvalue below x1.
    auto sturm = [&](double x1) {
        std::int32_t s = p - 1;
        double u = 1.0;
        for (std::int32_t i = p; i <= q; ++i) {
            double v;
            // A zero pivot cannot be divided by, so a very large quotient takes its place. For
            // diagonal 2, 2 and sub-diagonal 1 at x1 = 2, the first u is 0, the second is hugely
            // negative, and the count is 1, which fits the eigenvalues 1 and 3.
            if (u != 0.0)
                v = e2[i] / u;
            else
                v = e2[i] == 0.0 ? 0.0 : std::fabs(e[i]) * einv;
            u = d[i] - x1 - v;
            if (u < 0.0) ++s;
        }
        return s;
    };

    // Negligible sub-diagonal elements, and the Gerschgorin interval of all
    // eigenvalues.
    double xu = d[1], x0 = d[1], u = 0.0;
    for (std::int32_t i = 1; i <= N; ++i) {
        const double x1 = u;
        u = i != N ? std::fabs(e[i + 1]) : 0.0;
        xu = std::min(d[i] - (x1 + u), xu);
        x0 = std::max(d[i] + (x1 + u), x0);
        // A zero in e2 marks the first row of a block. Row 1 always gets one, which TINVIT also
        // reads as the sign that the eigenvalues ascend.
        if (i == 1 || ps.negligible(e[i], d[i], d[i - 1])) e2[i] = 0.0;
    }
    // The interval is widened by N rounding units of its larger end, so that rounding in the
    // bounds leaves no eigenvalue outside.
    double x1 = N * ps.eps(std::max(std::fabs(xu), std::fabs(x0)));
    xu -= x1;
    double t1 = xu;
    x0 += x1;
    double t2 = x0;

    // An interval holding exactly the wanted eigenvalues: bisect until the
    // count below the point is `target`.
    auto bisectcount = [&](std::int32_t target, std::int32_t isturm) {
        for (;;) {
            const double v = x1;
            x1 = xu + (x0 - xu) * 0.5;
            // A midpoint that repeats means the interval can be halved no further, so no point has
            // exactly target eigenvalues below it. This happens with coinciding eigenvalues: if
            // the second and third are equal, the count jumps from 1 to 3 and never shows 2.
            if (x1 == v) {
                IERR = 3 * N + isturm;
                return false;
            }
            const std::int32_t s = sturm(x1);
            if (s < target)
                xu = x1;
            else if (s > target)
                x0 = x1;
            else
                return true;
        }
    };
    // m1 is the number of eigenvalues to leave below the interval. For M11 = 1 it is 0, and the
    // Gerschgorin limit already serves as the lower end.
    std::int32_t m1 = M11 - 1;
    if (m1 != 0) {
        if (!bisectcount(m1, 1)) {
            LB = t1, UB = t2;
            return;
        }
        xu = x1;
        t1 = x1;
    }
    const std::int32_t m22 = m1 + M;
    if (m22 != N) {
        // The first search may have lowered x0, so the upper end is restored. xu stays at the
        // lower limit just found, since the upper one cannot lie below it.
        x0 = t2;
        if (!bisectcount(m22, 2)) {
            LB = t1, UB = t2;
            return;
        }
        t2 = x1;
    }

    // Each diagonal block in turn, its interval refined by its own
    // Gerschgorin bounds.
    q = 0;
    // r counts the eigenvalues stored so far and tag the blocks visited, including blocks that
    // contribute no eigenvalue.
    std::int32_t r = 0, tag = 0;
    while (r != M) {
        ++tag;
        p = q + 1;
        xu = d[p];
        x0 = d[p];
        u = 0.0;
        // The scan leaves q on the last row of the block: the one before a zero in e2, or N, where
        // v stays 0. The bounds use this block's elements alone and so are tighter than those of
        // the whole matrix.
        for (q = p; q <= N; ++q) {
            const double xprev = u;
            double v = 0.0;
            u = 0.0;
            if (q != N) {
                u = std::fabs(e[q + 1]);
                v = e2[q + 1];
            }
            xu = std::min(d[q] - (xprev + u), xu);
            x0 = std::max(d[q] + (xprev + u), x0);
            if (v == 0.0) break;
        }
        x1 = ps.eps(std::max(std::fabs(xu), std::fabs(x0)));
        // A tolerance of 0 or less is replaced by the block's own, kept negative so that the next
        // block replaces it again. A positive one from the caller stays for all blocks.
        if (EPS1 <= 0.0) EPS1 = -x1;
        std::int32_t m2 = 0;
        bool found = true;
        // The interval takes in t1 but not t2, in line with the Sturm count, which counts values
        // strictly below a point.
        if (p == q) {
            // An isolated root: taken when it lies in the interval.
            if (t1 > d[p] || d[p] >= t2) {
                found = false;
            } else {
                m1 = p;
                m2 = p;
                rv5[p] = d[p];
            }
        } else {
            x1 *= (q - p + 1);
            LB = std::max(t1, xu - x1);
            UB = std::min(t2, x0 + x1);
            // sturm starts from p - 1, so m1 and m2 are positions within rows p to q. In a block
            // starting at row 4 with two eigenvalues below LB, m1 is 3 + 2 + 1 = 6.
            m1 = sturm(LB) + 1;
            m2 = sturm(UB);
            if (m1 > m2) {
                found = false;
            } else {
                // The roots by bisection, from the largest down, each search
                // narrowed by what the earlier ones learned.
                x0 = UB;
                // rv4[i] and rv5[i] hold the best known lower and upper limit of root i, and start
                // as the whole interval.
                for (std::int32_t i = m1; i <= m2; ++i) {
                    rv5[i] = UB;
                    rv4[i] = LB;
                }
                for (std::int32_t k = m2; k >= m1; --k) {
                    xu = LB;
                    // A lower limit of a smaller root is also one of root k, so the first one
                    // above LB, going down from k, can be the start.
                    for (std::int32_t i = k; i >= m1; --i)
                        if (xu < rv4[i]) {
                            xu = rv4[i];
                            break;
                        }
                    // x0 still holds the upper end from the next larger root, which root k cannot
                    // exceed; rv5[k] may be lower still.
                    if (x0 > rv5[k]) x0 = rv5[k];
                    for (;;) {
                        x1 = (xu + x0) * 0.5;
                        if (ps.converged(xu, x0, EPS1)) break;
                        const std::int32_t s = sturm(x1);
                        // With k or more eigenvalues below x1, root k is below it too, and the
                        // upper end moves down.
                        if (s >= k) {
                            x0 = x1;
                            continue;
                        }
                        xu = x1;
                        // The count also informs the other roots. With k = 5, m1 = 2 and s = 3,
                        // root 4 is not below x1, so rv4[4] rises to x1, and root 3 is below it,
                        // so rv5[3] is lowered to at most x1. A count under m1 puts the whole
                        // remaining set above x1.
                        if (s >= m1) {
                            rv4[s + 1] = x1;
                            if (rv5[s] > x1) rv5[s] = x1;
                        } else {
                            rv4[m1] = x1;
                        }
                    }
                    rv5[k] = x1;
                }
            }
        }
        if (found) {
            // Merge this block's roots into W in ascending order, tagged.
            const std::int32_t s = r;
            // The merge works in place. With 1, 4 stored and 2, 3 new, the 1 is passed over, the 4
            // moves up twice to make room, and W ends as 1, 2, 3, 4. s is the old count, j the
            // next old entry, k the next new root and l the slot being filled.
            r = r + m2 - m1 + 1;
            std::int32_t j = 1, k = m1;
            for (std::int32_t l = 1; l <= r; ++l) {
                if (j <= s) {
                    if (k > m2) break;
                    // On equal values the entry of the earlier block stays first.
                    if (rv5[k] >= W[l]) {
                        ++j;
                        continue;
                    }
                    // The entries still to be passed move up by one from the top down, so none is
                    // overwritten before it is copied. IND moves along with W to keep the tags
                    // matched.
                    for (std::int32_t ii = j; ii <= s; ++ii) {
                        const std::int32_t i = l + s - ii;
                        W[i + 1] = W[i];
                        IND[i + 1] = IND[i];
                    }
                }
                W[l] = rv5[k];
                IND[l] = tag;
                ++k;
            }
        }
        if (q >= N) break;
    }
    // LB and UB were used for single blocks in between, so the limits of the whole search are put
    // back for the caller.
    LB = t1;
    UB = t2;
}

// Finds the eigenvectors for W[1..M] by inverse iteration, block by block. E2, W and IND must come
// as TRIDIB leaves them: zeros at the block starts, ascending values and matching tags. Vector r
// goes to Z[(r - 1) * NM + 1] onwards with unit length. IERR is 0, or -r for the last vector that
// did not converge, whose column is then zero.
void TINVIT(std::int32_t NM, std::int32_t N, const TarrayD& D, const TarrayD& E, const TarrayD& E2, std::int32_t M,
            const TarrayD& W, const TarrayI& IND, TarrayD& Z, std::int32_t& IERR, TarrayD& RV1, TarrayD& RV2,
            TarrayD& RV3, TarrayD& RV4, TarrayD& RV6, const eigenprecision& prec) {
    IERR = 0;
    if (M == 0 || N < 1) return;
    need(D, N), need(E, N), need(E2, N), need(W, M), need(IND, M);
    need(RV1, N), need(RV2, N), need(RV3, N), need(RV4, N), need(RV6, N);
    need(Z, (M - 1) * NM + N);
    const precisionsteps ps{prec};
    const double* d = D.data();
    const double* e = E.data();
    const double* e2 = E2.data();
    double* rv1 = RV1.data();
    double* rv2 = RV2.data();
    double* rv3 = RV3.data();
    double* rv4 = RV4.data();
    double* rv6 = RV6.data();
    double* z = Z.data();
    auto zat = [&](std::int32_t i, std::int32_t r) -> double& { return z[static_cast<std::size_t>(r - 1) * NM + i]; };

    // With the 0 that TRIDIB leaves in e2[1], order is 1, for ascending eigenvalues. It sets the
    // direction in which close ones are pushed apart.
    const double order = 1.0 - e2[1];
    std::int32_t q = 0, tag = 0;
    double x0 = 0, xu = 0, u = 0, v = 0, eps2 = 0, eps3 = 0, eps4 = 0, uk = 0;
    std::int32_t ip = 0, group = 0;
    do {
        const std::int32_t p = q + 1;
        // Blocks are numbered by the same zeros in e2 that TRIDIB used, so tag agrees with IND.
        for (q = p; q < N; ++q)
            if (e2[q + 1] == 0.0) break;
        ++tag;
        std::int32_t s = 0;
        for (std::int32_t r = 1; r <= M; ++r) {
            if (IND[r] != tag) continue;
            std::int32_t its = 1;
            double x1 = W[r];
            bool isolated = false;
            // s = 0 marks the first vector of a block, for which the tolerances are computed once.
            // Later s is the row where a start vector that vanished is begun anew.
            if (s == 0) {
                xu = 1.0;
                if (p == q) {
                    rv6[p] = 1.0;
                    isolated = true;
                } else {
                    double norm = std::fabs(d[p]);
                    ip = p + 1;
                    for (std::int32_t i = ip; i <= q; ++i) norm = std::max(norm, std::fabs(d[i]) + std::fabs(e[i]));
                    // eps2 groups close roots, eps3 replaces zero pivots and
                    // separates equal roots, eps4 keeps the start vector
                    // small enough not to overflow.
                    eps2 = 1.0e-3 * norm;
                    eps3 = ps.eps(norm);
                    // uk is first the block size and then the value of each start element. For
                    // four rows eps4 is 4 * eps3 and uk is 2 * eps3, which gives the start vector
                    // the length eps4.
                    uk = q - p + 1;
                    eps4 = uk * eps3;
                    uk = eps4 / std::sqrt(uk);
                    s = p;
                    group = 0;
                }
            } else if (std::fabs(x1 - x0) >= eps2) {
                group = 0;
            } else {
                ++group;
                // Equal eigenvalues would repeat the same elimination and yield the same vector.
                // Since x0 is the shifted value of the previous one, three equal roots x are used
                // as x, x + eps3 and x + 2 * eps3.
                if (order * (x1 - x0) <= 0.0) x1 = x0 + order * eps3;
            }
            if (!isolated) {
                // Elimination with interchanges, and the start vector.
                v = 0.0;
                for (std::int32_t i = p; i <= q; ++i) {
                    rv6[i] = uk;
                    if (i != p) {
                        // The larger of the two candidates becomes the pivot, so the multiplier in
                        // rv4 never exceeds 1 in size. rv1, rv2 and rv3 receive the diagonal and
                        // the two diagonals above it; a row swap is what fills rv3.
                        if (std::fabs(e[i]) >= std::fabs(u)) {
                            xu = u / e[i];
                            rv4[i] = xu;
                            rv1[i - 1] = e[i];
                            rv2[i - 1] = d[i] - x1;
                            // For the last row e[i + 1] would belong to the next block, so 0
                            // stands in its place.
                            rv3[i - 1] = i != q ? e[i + 1] : 0.0;
                            u = v - xu * rv2[i - 1];
                            v = -xu * rv3[i - 1];
                            continue;
                        }
                        xu = e[i] / u;
                        rv4[i] = xu;
                        rv1[i - 1] = u;
                        rv2[i - 1] = v;
                        rv3[i - 1] = 0.0;
                    }
                    // In the first row v is 0, so the value xu still holds from earlier has no
                    // effect.
                    u = d[i] - x1 - xu * v;
                    if (i != q) v = e[i + 1];
                }
                // The last pivot is divided by in the back substitution and must not be 0.
                if (u == 0.0) u = eps3;
                rv1[q] = u;
                rv2[q] = 0.0;
                rv3[q] = 0.0;
                for (;;) {
                    // Back substitution.
                    for (std::int32_t i = q; i >= p; --i) {
                        // At i = q both rv2 and rv3 are 0, so the values left in u and v from
                        // before do not count.
                        rv6[i] = (rv6[i] - u * rv2[i] - v * rv3[i]) / rv1[i];
                        v = u;
                        u = rv6[i];
                    }
                    // Orthogonal to the earlier vectors of the group.
                    std::int32_t j = r;
                    // The loop steps back over the last group vectors of this block. Vectors of
                    // other blocks lie in between because W is sorted across blocks, and they are
                    // skipped by their tag.
                    for (std::int32_t jj = 1; jj <= group; ++jj) {
                        do --j;
                        while (IND[j] != tag);
                        double dot = 0.0;
                        for (std::int32_t i = p; i <= q; ++i) dot += rv6[i] * zat(i, j);
                        for (std::int32_t i = p; i <= q; ++i) rv6[i] -= dot * zat(i, j);
                    }
                    double norm = 0.0;
                    for (std::int32_t i = p; i <= q; ++i) norm += std::fabs(rv6[i]);
                    // Growth from the tiny start size to a sum of at least 1 shows that the vector
                    // has converged. xu then scales it to unit length when it is copied to Z.
                    if (norm >= 1.0) {
                        xu = 1.0 / ps.length(rv6, p, q);
                        break;
                    }
                    // After the fifth failed round xu = 0 makes the stored column zero, and
                    // slepiantapers leaves such a taper out.
                    if (its == 5) {
                        IERR = -r;
                        xu = 0.0;
                        break;
                    }
                    // The vector is brought back to the size eps4 for the next round. If nothing
                    // is left of it, a single element restarts it, at another row each time.
                    if (norm != 0.0) {
                        xu = eps4 / norm;
                        for (std::int32_t i = p; i <= q; ++i) rv6[i] *= xu;
                    } else {
                        rv6[s] = eps4;
                        if (++s > q) s = p;
                    }
                    // Forward substitution: the elimination applied to the
                    // next vector.
                    for (std::int32_t i = ip; i <= q; ++i) {
                        u = rv6[i];
                        // The stored pivot equals e[i] exactly when the rows were swapped, because
                        // a tie also took that branch. The same swap is then made in the vector.
                        if (rv1[i - 1] == e[i]) {
                            u = rv6[i - 1];
                            rv6[i - 1] = rv6[i];
                        }
                        rv6[i] = u - rv4[i] * rv6[i - 1];
                    }
                    ++its;
                }
            }
            // The whole column is cleared first, as the vector is zero outside its own block.
            for (std::int32_t i = 1; i <= N; ++i) zat(i, r) = 0.0;
            for (std::int32_t i = p; i <= q; ++i) zat(i, r) = rv6[i] * xu;
            x0 = x1;
        }
    } while (q < N);
}

// Fills tapers with K sequences of n values one after the other, el[1..K] with their retention
// factors and tapsum with the sum of each taper. NW is the half bandwidth times the length.
void slepiantapers(std::int32_t n, std::int32_t K, double NW, const eigenprecision& prec,
                   std::vector<double>& tapers, TarrayD& el, std::vector<double>& tapsum) {
    const double W = NW / n;
    // The negated comparisons also refuse a W that is NaN.
    if (K < 1 || K > n || !(W > 0.0) || !(W < 0.5))
        throw std::invalid_argument("slepiantapers: needs 1 <= K <= n and 0 < NW/n < 1/2");
    const double pi = 3.141592653589793;
    const double cs = std::cos(2.0 * pi * W);
    const std::size_t len = static_cast<std::size_t>(n) + 1;
    TarrayD d(len), e(len), e2(len), rv1(len), rv2(len), rv3(len), rv4(len), rv5(len), rv6(len);
    // The signs of the matrix are reversed, so the leading taper belongs to the smallest
    // eigenvalue and TRIDIB can be asked for numbers 1 to K. For n = 4, c runs 1.5, 0.5, -0.5,
    // -1.5 and e[2..4] is -1.5, -2, -1.5; e[1] is 0.
    for (std::int32_t i = 0; i < n; ++i) {
        const double c = (n - 1) / 2.0 - i;
        d[i + 1] = -cs * c * c;
        e[i + 1] = -static_cast<double>(i) * (n - i) / 2.0;
        e2[i + 1] = e[i + 1] * e[i + 1];
    }
    el.setlength(static_cast<std::size_t>(K) + 1, 0.0);
    TarrayI ind(static_cast<std::size_t>(K) + 1);
    double eps1 = 1e-13, lb = 0, ub = 0;
    std::int32_t ierr = 0;
    reference::TRIDIB(n, eps1, d, e, e2, lb, ub, 1, K, el, ind, ierr, rv4, rv5, prec);
    TarrayD z(static_cast<std::size_t>(n) * K + 1);
    reference::TINVIT(n, n, d, e, e2, K, el, ind, z, ierr, rv1, rv2, rv3, rv4, rv6, prec);

    // The eigenvalues found above only order the tapers; their retention
    // factors come from the asymptotic formulas.
    const double c = n * pi * W;
    // f is one minus the retention factor and grows by r / k per taper. For NW = 2 the factors are
    // about 0.99994, 0.9969 and 0.922, but the fourth comes out at -0.31, beyond the range where
    // this formula holds.
    const double r = 8.0 * c;
    double f = 4.0 * std::sqrt(pi * c) * std::exp(-2.0 * c);
    for (std::int32_t k = 1; k <= K; ++k) {
        el[k] = 1.0 - f;
        f = f * r / k;
    }
    const double gamma = std::log(8.0 * n * std::sin(2.0 * pi * W)) + 0.5772156649;
    for (std::int32_t k = 1; k <= K; ++k) {
        // The second formula takes over where the first falls too low. It always lies between 0
        // and 1, so el stays positive for the division by el[k] in multitaperspec.
        const double b = -2.0 * pi * (n * W - (k - 1) / 2.0 - 0.25) / gamma;
        el[k] = std::max(el[k], 1.0 / (1.0 + std::exp(pi * b)));
    }

    tapers.assign(static_cast<std::size_t>(n) * K, 0.0);
    tapsum.assign(static_cast<std::size_t>(K), 0.0);
    for (std::int32_t k = 0; k < K; ++k) {
        // z counts from 1, so vector k, counted from 0, starts at k * n + 1.
        const double* zk = z.data() + static_cast<std::size_t>(k) * n + 1;
        double sum = 0, ss = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            sum += zk[i];
            ss += zk[i] * zk[i];
        }
        // A vector that did not converge stays zero.
        const double a = std::sqrt(ss / n);
        if (!(a > 0.0)) continue;
        tapsum[static_cast<std::size_t>(k)] = sum / a;
        double* t = tapers.data() + static_cast<std::size_t>(k) * n;
        for (std::int32_t i = 0; i < n; ++i) t[i] = zk[i] / a;
    }
}


namespace {

// The misfit between the smoothed spectrum and the red-noise spectrum of
// lag-one correlation rho with the given white level, over q = 1..M.
struct RedNoiseFit {
    const std::vector<double>& costheta;  // cos of pi f_q / f_Nyquist (pi as 3.1415926)
    const std::vector<double>& logmed;    // ln max(|specmed|, 1e-12)
    const TarrayD& specmed;
    double white;
    bool logs;
    double mse(double rho) const {
        double sum = 0;
        // For rho = 0 the model is the flat level white. Below rho = 1 the denominator is at least
        // (1 - rho) squared, so it does not reach 0. costheta and logmed count from 0, specmed
        // from 1.
        const double num = white * (1.0 - rho * rho);
        for (std::size_t q = 0; q < costheta.size(); ++q) {
            const double R = num / (1.0 - 2.0 * rho * costheta[q] + rho * rho);
            const double d = logs ? logmed[q] - std::log(std::max(std::fabs(R), 1e-12)) : specmed[q + 1] - R;
            sum += d * d;
        }
        return sum;
    }
    // A lower bound of mse over 0 <= ra <= rho <= rb < 1: at each frequency
    // the red-noise value lies between its numerator's smallest value over
    // its denominator's largest and the other way round (the denominator is
    // a parabola in rho with its vertex at cos theta), and the squared
    // distance of the smoothed spectrum to that range is the least the term
    // can be.
    double lowerbound(double ra, double rb) const {
        double sum = 0;
        const double nmax = white * (1.0 - ra * ra), nmin = white * (1.0 - rb * rb);
        for (std::size_t q = 0; q < costheta.size(); ++q) {
            const double c = costheta[q];
            const double da = 1.0 - 2.0 * ra * c + ra * ra, db = 1.0 - 2.0 * rb * c + rb * rb;
            // When c lies inside the stretch the smallest denominator is at the vertex, not at an
            // end. For ra = 0.4, rb = 0.6 and c = 0.5 both ends give 0.76, but the vertex gives
            // 0.75.
            const double dmax = std::max(da, db), dmin = c > ra && c < rb ? 1.0 - c * c : std::min(da, db);
            double lo = nmin / dmax, hi = nmax / dmin, a = specmed[q + 1];
            if (logs) {
                lo = std::log(std::max(lo, 1e-12));
                hi = std::log(std::max(hi, 1e-12));
                a = logmed[q];
            }
            const double d = a < lo ? lo - a : a > hi ? a - hi : 0.0;
            sum += d * d;
        }
        return sum;
    }
};

// The first value of the grid 0, 0.001, ..., 0.998 (made by repeated
// addition, as 0.001 steps add up in double arithmetic) at which mse is
// smallest. Rather than evaluating all 999, the grid is searched by branch
// and bound: every 64th value first, then each stretch between them whose
// lower bound does not exceed the best value found (with a margin of a
// relative 1e-9 for the rounding of both) is halved, its middle evaluated,
// down to stretches of 8 that are evaluated whole. A stretch left out can
// hold no value at or below the smallest, so the choice is that of the
// whole grid.
double robustrho(const RedNoiseFit& fit) {
    std::vector<double> grid;
    for (double rho = 0; rho <= 0.999; rho += 0.001) grid.push_back(rho);
    const std::size_t last = grid.size() - 1;
    // A negative value marks a grid point not yet evaluated, as a sum of squares cannot be
    // negative. Points shared by two stretches are thus computed once.
    std::vector<double> value(grid.size(), -1.0);
    double best = 1e30;
    auto at = [&](std::size_t i) {
        if (value[i] >= 0) return;
        value[i] = fit.mse(grid[i]);
        best = std::min(best, value[i]);
    };
    std::function<void(std::size_t, std::size_t)> search = [&](std::size_t i0, std::size_t i1) {
        if (i1 - i0 <= 8) {
            for (std::size_t i = i0; i <= i1; ++i) at(i);
            return;
        }
        if (fit.lowerbound(grid[i0], grid[i1]) > best * (1 + 1e-9)) return;
        const std::size_t mid = (i0 + i1) / 2;
        at(mid);
        search(i0, mid);
        search(mid, i1);
    };
    const std::size_t step = 64;
    // The coarse pass comes first because it lowers best, and a low best lets search drop more
    // stretches. The end point is added separately since 998 is not a multiple of 64; the last
    // stretch is 960 to 998.
    for (std::size_t i = 0; i < last; i += step) at(i);
    at(last);
    for (std::size_t i = 0; i < last; i += step) search(i, std::min(last, i + step));
    // The first value below 1e30 that no other undercuts.
    double rho = -1, smallest = 1e30;
    // The strict comparison keeps the smallest rho among equal misfits. If no value is below 1e30
    // the result stays -1, and the caller keeps the raw estimate.
    for (std::size_t i = 0; i <= last; ++i)
        if (value[i] >= 0 && value[i] < smallest) {
            smallest = value[i];
            rho = grid[i];
        }
    return rho;
}

}  // namespace


MultitaperResult multitaperspec(const TarrayD& a, std::int32_t N, const MultitaperOptions& opt) {
    cleanvectorstate();
    const int K = opt.K;
    if (K < 2 || K > 8) throw StelkError("The number of tapers must be between 2 and 8");
    // slepiantapers needs NW / N below one half and K no larger than N. Testing here turns a short
    // series into a message for the user.
    if (K > N || N <= 2 * opt.NW) throw StelkError("Too few values for the number of tapers");
    const double dt = opt.dt;
    MultitaperResult r;
    const std::int32_t T = multitaperlength(N);
    const double ddf = 1.0 / (T * dt);
    r.df = ddf;
    const double fnynew = 0.5 / dt;
    // The tenth of a step keeps a quotient that rounds to just under a whole number from losing a
    // frequency. With T = 1024 and dt = 1, M is 512; index q stands for (q - 1) * ddf, so the last
    // one is a step below Nyquist.
    const std::int32_t nhigh = static_cast<std::int32_t>((fnynew + 0.1 * ddf) / ddf);
    const std::int32_t M = nhigh;  // nf - 1 with the lowest frequency 0
    r.M = M;
    const double fR = 1.0 / (N * dt);
    // Both widths are in frequency steps, cut to whole numbers. For NW = 2, N = 500, T = 1024 and
    // dt = 1, the taper bandwidth nbnd is 8 and the plain resolution nR is 2.
    r.nbnd = static_cast<int>(2.0 * opt.NW * fR / ddf);
    const int nR = static_cast<int>(fR / ddf);

    TarrayD x(static_cast<std::size_t>(N) + 1);
    double mean = 0;
    for (std::int32_t i = 1; i <= N; ++i) mean += a[i];
    mean /= N;
    bool constant = true;
    // Equality is tested on the given values, because a rounded mean could leave small differences
    // in x. A constant series would make the variance below 0.
    for (std::int32_t i = 1; i <= N; ++i) {
        x[i] = a[i] - mean;
        constant = constant && a[i] == a[1];
    }
    if (constant) throw StelkError("The values must not all be equal");
    if (const char* refusal = squaresrefusal(a, N)) throw StelkError(refusal);

    if (opt.inoise < 1) {
        double s2 = 0, lag = 0;
        for (std::int32_t i = 1; i <= N; ++i) s2 += x[i] * x[i];
        for (std::int32_t i = 2; i <= N; ++i) lag += x[i - 1] * x[i];
        // The lagged products are averaged over their N - 1 pairs and the squares over N values.
        r.rhoraw = (lag / (N - 1)) / (s2 / N);
    }
    for (int l = 1; l <= 4; ++l) r.conf[l] = chi2factor(2 * K, l);
    for (int l = 1; l <= 6; ++l) r.fconf[l] = fquantile2(2 * K - 2, l);
    const double fcrit = r.fconf[opt.iper];
    double c = 0;
    // conf has four levels against the six of fconf, so choices 5 and 6 use the fourth. With c = 0
    // the power test for a line only asks for positive power.
    if (opt.iresh == 1 && opt.isignal != 2) c = r.conf[std::min(opt.iper, 4)];

    std::vector<double> tapers, tapsum;
    TarrayD el;
    reference::slepiantapers(N, K, opt.NW, laterprecision, tapers, el, tapsum);
    double v = 1.0;
    if (opt.inorm == 2) v = 1.0 / dt;
    if (opt.inorm == 1) v = N;

    // Eigencoefficients: ta[q][k] + i tai[q][k] of taper k at frequency q.
    TarrayDD ta(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(K) + 1);
    TarrayDD tai(ta.length(), ta.rowlength());
    TarrayD re(static_cast<std::size_t>(T) + 1), im(re.length());
    for (int k = 1; k <= K; ++k) {
        // FFT2 returns its result in the same arrays, so they are cleared for each taper. The
        // zeros after element N pad the series to length T.
        re.fill(0.0);
        im.fill(0.0);
        const double* taper = tapers.data() + static_cast<std::size_t>(k - 1) * N;
        for (std::int32_t i = 1; i <= N; ++i) re[i] = x[i] * taper[i - 1];
        FFT2(re, im, T);
        for (std::int32_t q = 1; q <= M; ++q) {
            ta[q][k] = re[q] / v;
            tai[q][k] = im[q] / v;
        }
    }

    for (TarrayD* o : {&r.specraw, &r.specmed, &r.specresh, &r.harmonic, &r.specback, &r.ftest})
        o->setlength(static_cast<std::size_t>(M) + 1, 0.0);
    std::vector<double> lambda(static_cast<std::size_t>(K)), H(tapsum);
    std::vector<double> rek(lambda.size()), imk(lambda.size());
    for (int k = 1; k <= K; ++k) lambda[static_cast<std::size_t>(k - 1)] = el[k];
    double avar = 0;
    if (opt.ispec == 1) {
        // avar is the sum of squares in the same normalization as the squared transforms: these
        // carry 1 / N twice for inorm 1 and dt twice for inorm 2.
        for (std::int32_t i = 1; i <= N; ++i) avar += x[i] * x[i];
        if (opt.inorm == 1) avar /= static_cast<double>(N) * N;
        if (opt.inorm == 2) avar *= dt * dt;
    }
    std::vector<double> S(static_cast<std::size_t>(M));
    if (opt.ispec == 0) {
        for (std::int32_t q = 1; q <= M; ++q) {
            double sum = 0;
            // The plain estimate averages the K tapers' power, each divided by its retention
            // factor.
            for (int k = 1; k <= K; ++k) sum += (ta[q][k] * ta[q][k] + tai[q][k] * tai[q][k]) / (el[k] * K);
            S[static_cast<std::size_t>(q - 1)] = sum;
        }
    } else {
        const std::size_t nf = static_cast<std::size_t>(M);
        std::vector<double> s(nf * K), weights(s.size()), dof(nf);
        for (int k = 1; k <= K; ++k)
            for (std::int32_t q = 1; q <= M; ++q)
                s[static_cast<std::size_t>(k - 1) * nf + static_cast<std::size_t>(q - 1)] =
                    (ta[q][k] * ta[q][k] + tai[q][k] * tai[q][k]) / avar;
        adaptiveweights(s.data(), nf, lambda.data(), K, S.data(), weights.data(), dof.data());
        // The spectra went in divided by avar, so the result is multiplied back to the units of
        // the plain estimate.
        for (double& v : S) v = std::fabs(v * avar);
    }
    for (std::int32_t q = 1; q <= M; ++q) {
        // The reshaped and harmonic spectra start as copies, so frequencies without a line keep
        // their raw value.
        r.specraw[q] = r.specresh[q] = r.harmonic[q] = S[static_cast<std::size_t>(q - 1)];
        for (int k = 1; k <= K; ++k) {
            rek[static_cast<std::size_t>(k - 1)] = ta[q][k];
            imk[static_cast<std::size_t>(k - 1)] = tai[q][k];
        }
        double mur = 0, mui = 0;
        r.ftest[q] = harmonicF(rek.data(), imk.data(), H.data(), K, mur, mui);
    }

    double wraw = 0;
    for (std::int32_t q = 1; q <= M; ++q) wraw += r.specraw[q];
    wraw /= M;
    double white = wraw;
    // The raw estimate stands unless the median fit below finds a better one.
    double rhorob = r.rhoraw;
    if (opt.ismooth == 1) {
        // Running median over B frequencies, the lower middle value of an
        // even count.
        // The window's values are kept sorted: as it moves one frequency on,
        // at most one value leaves and one enters.
        const double width = opt.fsmooth / ddf;
        // A width of 2M or more is caught before the conversion, where a huge one would not fit an
        // integer. A width of 9.7 steps becomes 9, half is 4, and the window spans 9 frequencies,
        // fewer near the ends.
        const std::int32_t half = width < 2.0 * M ? static_cast<std::int32_t>(width) / 2 : M;
        std::vector<double> window;
        window.reserve(static_cast<std::size_t>(std::min<std::int64_t>(2 * static_cast<std::int64_t>(half) + 1, M)));
        std::int32_t lo = 1, hi = 0;
        white = 0;
        for (std::int32_t j = 1; j <= M; ++j) {
            const std::int32_t wantlo = std::max(1, j - half), wanthi = static_cast<std::int32_t>(std::min<std::int64_t>(M, static_cast<std::int64_t>(j) + half));
            for (; hi < wanthi; ++hi) {
                const double v = r.specraw[hi + 1];
                window.insert(std::upper_bound(window.begin(), window.end(), v), v);
            }
            // The value leaving is looked up by equality and is surely present, as the same
            // element of specraw was inserted earlier; specraw must therefore not change inside
            // this loop.
            for (; lo < wantlo; ++lo) window.erase(std::lower_bound(window.begin(), window.end(), r.specraw[lo]));
            // Five values give position 2, the middle one; six also give position 2, the lower of
            // the middle two.
            r.specmed[j] = window[(window.size() + 1) / 2 - 1];
            white += r.specmed[j];
        }
        white /= M;
        if (opt.inoise != 2) {
            std::vector<double> costheta(static_cast<std::size_t>(M)), logmed(costheta.size());
            for (std::int32_t q = 1; q <= M; ++q) {
                costheta[static_cast<std::size_t>(q - 1)] = std::cos(3.1415926 * ((q - 1) * ddf) / fnynew);
                logmed[static_cast<std::size_t>(q - 1)] = std::log(std::max(std::fabs(r.specmed[q]), 1e-12));
            }
            const RedNoiseFit fit{costheta, logmed, r.specmed, white, opt.ilog != 0};
            const double rho = robustrho(fit);
            if (rho >= 0) rhorob = rho;
        }
    }
    r.whiteraw = wraw;
    r.whiterob = white;
    r.rhorob = rhorob;
    // This solves rho = exp(-dt / tau): dt = 1 and rho = 0.5 give about 1.44. A rho of 0 or less
    // has no such time, and 1e16 marks that.
    r.tauraw = r.rhoraw > 0 ? -dt / std::log(r.rhoraw) : 1e16;
    r.taurob = rhorob > 0 ? -dt / std::log(rhorob) : 1e16;

    const double pi = 3.141592653589793;
    for (std::int32_t q = 1; q <= M; ++q) {
        const double cth = std::cos(pi * ((q - 1) * ddf) / fnynew);
        double bg;
        if (opt.isignal == 2)
            bg = 0;
        else if (opt.inoise >= 2)
            bg = r.specmed[q] * r.conf[1];
        else if (opt.ismooth == 1)
            bg = white * (1 - rhorob * rhorob) / (1 - 2 * rhorob * cth + rhorob * rhorob);
        else
            bg = wraw * (1 - r.rhoraw * r.rhoraw) / (1 - 2 * r.rhoraw * cth + r.rhoraw * r.rhoraw);
        r.specback[q] = bg;
    }

    if (opt.iresh == 1) {
        std::vector<char> line(static_cast<std::size_t>(M) + 1, 0), reshaped(line.size(), 0);
        for (std::int32_t q = std::max(r.nbnd, 1); q <= M; ++q)
            line[static_cast<std::size_t>(q)] = r.ftest[q] > fcrit && r.specraw[q] > c * r.specback[q];
        for (std::int32_t q = std::max(r.nbnd, 1); q <= M; ++q) {
            // Lines are taken from low to high frequency, and one already covered by an earlier
            // band is not reshaped again.
            if (reshaped[static_cast<std::size_t>(q)] || !line[static_cast<std::size_t>(q)]) continue;
            // The limits keep lo - 1 and hi + 1 inside the spectrum for the level below. With nbnd
            // = 8 and nR = 2, a line at 100 clears 96 to 104 to the mean of 95 and 105, and its
            // power goes into 98 to 102.
            const std::int32_t lo = std::max(q - r.nbnd / 2, r.nbnd + 1), hi = std::min(q + r.nbnd / 2, M - 1);
            const std::int32_t lo2 = std::max(q - nR / 2 - 1, r.nbnd), hi2 = std::min(q + nR / 2 + 1, M);
            if (lo > hi) continue;
            const double level = (r.specraw[lo - 1] + r.specraw[hi + 1]) / 2;
            double P = 0;
            for (std::int32_t j = lo; j <= hi; ++j) {
                r.specresh[j] = r.harmonic[j] = level;
                P += r.specraw[j];
                reshaped[static_cast<std::size_t>(j)] = 1;
            }
            // This must follow the loop above, which sets the whole band to the level. The raw
            // power of the wide band is spread evenly over the narrow one, in the example nine
            // values over five.
            for (std::int32_t j = lo2; j <= hi2; ++j) r.harmonic[j] = P / (hi2 - lo2 + 1);
        }
    }
    // This waits until the lines are reshaped, since the background shown here is the reshaped
    // spectrum itself; the line test above worked with 0.
    if (opt.isignal == 2)
        for (std::int32_t q = 1; q <= M; ++q) r.specback[q] = r.specresh[q];
    // Values close to the largest double can still overflow the squared
    // transforms: no such number is shown.
    for (const TarrayD* v : {&r.specraw, &r.specmed, &r.specresh, &r.harmonic, &r.specback})
        if (!allfinite(*v, M)) throw StelkError(tooLargeMessage);
    return r;
}

}  // namespace stelk::reference
