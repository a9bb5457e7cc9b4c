#include "tridiag.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "parallel.h"

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define STELK_STURM __attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off")))
#else
#define STELK_STURM
#endif

namespace stelk {

namespace {

void need(const TarrayD& a, std::int32_t n) {
    if (a.length() < static_cast<std::size_t>(n) + 1) throw TarrayBoundsError(static_cast<std::size_t>(n), a.length());
}
void need(const TarrayI& a, std::int32_t n) {
    if (a.length() < static_cast<std::size_t>(n) + 1) throw TarrayBoundsError(static_cast<std::size_t>(n), a.length());
}

// The precision-dependent steps of both routines, in one place.
struct precisionsteps {
    const eigenprecision& p;
    // The machine precision scaled by |x|.
    double eps(double x) const { return p.fixedeps > 0 ? p.fixedeps * std::fabs(x) : EPSLON(x); }
    // Whether the sub-diagonal element e between diagonals d1 and d0 is
    // negligible.
    bool negligible(double e, double d1, double d0) const {
        const double tst1 = std::fabs(d1) + std::fabs(d0);
        if (p.fixedeps > 0) return std::fabs(e) <= p.fixedeps * tst1;
        return !(tst1 + std::fabs(e) > tst1);
    }
    // Whether the bisection interval [xu, x0] is narrow enough.
    bool converged(double xu, double x0, double eps1) const {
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
        for (std::int32_t i = from; i <= to; ++i) u = PYTHAG(u, v[i]);
        return u;
    }
};

// Sturm counts at several points at once. One count is a chain of
// divisions, each waiting for the one before; the counts at different points
// are independent chains, so that a vector of points costs little more than
// one of them. Each lane does exactly what the scalar count does (the same
// divisions and subtractions in the same order), so its count is the same.
constexpr int sturmvectors = 2, sturmlanes = 8 * sturmvectors;
typedef double sturmvec __attribute__((vector_size(64)));
typedef long long sturmmask __attribute__((vector_size(64)));

STELK_STURM void sturmcounts(const double* d, const double* e, const double* e2, std::int32_t p, std::int32_t q,
                             double einv, const double* x, std::int32_t* counts) {
    sturmvec xs[sturmvectors], us[sturmvectors];
    sturmmask cs[sturmvectors];
    const sturmvec one = {1, 1, 1, 1, 1, 1, 1, 1};
    for (int v = 0; v < sturmvectors; ++v) {
        for (int l = 0; l < 8; ++l) xs[v][l] = x[8 * v + l];
        us[v] = one;
        cs[v] = sturmmask{};
    }
    for (std::int32_t i = p; i <= q; ++i) {
        const double di = d[i], ei = e2[i];
        // The value that stands in for e2 / u when u is zero.
        const sturmvec alt = one * (ei == 0.0 ? 0.0 : std::fabs(e[i]) * einv);
        for (int v = 0; v < sturmvectors; ++v) {
            const sturmvec quot = ei / us[v];
            us[v] = di - xs[v] - (us[v] != 0.0 ? quot : alt);
            cs[v] -= us[v] < 0.0;
        }
    }
    for (int v = 0; v < sturmvectors; ++v)
        for (int l = 0; l < 8; ++l) counts[8 * v + l] = static_cast<std::int32_t>(cs[v][l]);
}

// The midpoints of the bisection tree below the interval [lo, hi] in
// breadth-first order (node j has children 2j + 1 and 2j + 2), count of them:
// the points a bisection from [lo, hi] can visit next, whatever the counts
// turn out to be. Each midpoint is computed as the bisection computes it:
// from the lower end (fromlower) or as the mean of the two ends.
void treepoints(double lo, double hi, int count, bool fromlower, double* out) {
    double los[sturmlanes] = {}, his[sturmlanes] = {};
    los[0] = lo;
    his[0] = hi;
    for (int j = 0; j < count; ++j) {
        out[j] = fromlower ? los[j] + (his[j] - los[j]) * 0.5 : (los[j] + his[j]) * 0.5;
        if (2 * j + 2 < count) {
            los[2 * j + 1] = los[j];
            his[2 * j + 1] = out[j];
            los[2 * j + 2] = out[j];
            his[2 * j + 2] = his[j];
        }
    }
}

// The roots number kfirst .. kfirst + count - 1 of block p..q, each by
// bisection of [lb, ub] until the test of its precision ends it, into
// root[0 .. count-1]. Each root is bisected as if alone: a step compares its
// count with the root's own number, so the intervals it passes through
// depend on nothing else (a search that starts where an earlier root's
// search left its interval, as the routine's loop from the largest root
// down does, starts at a node of this same path). Roots still in one
// interval share its counts, and each round evaluates the next levels of the
// bisection tree below every interval in flight at once.
void bisectroots(const double* d, const double* e, const double* e2, std::int32_t p, std::int32_t q, double einv,
                 std::int32_t kfirst, std::int32_t count, double lb, double ub, double eps1,
                 const precisionsteps& ps, double* root) {
    const std::size_t n = static_cast<std::size_t>(count);
    std::vector<double> lo(n, lb), hi(n, ub);
    std::vector<char> done(n, 0);
    std::vector<int> leader, group(n);
    double x[sturmlanes];
    std::int32_t c[sturmlanes];
    for (;;) {
        leader.clear();
        for (std::size_t r = 0; r < n; ++r) {
            if (done[r]) continue;
            if (ps.converged(lo[r], hi[r], eps1)) {
                root[r] = (lo[r] + hi[r]) * 0.5;
                done[r] = 1;
                continue;
            }
            std::size_t g = 0;
            while (g < leader.size() && !(lo[leader[g]] == lo[r] && hi[leader[g]] == hi[r])) ++g;
            if (g == leader.size()) leader.push_back(static_cast<int>(r));
            group[r] = static_cast<int>(g);
        }
        if (leader.empty()) return;
        const int groups = std::min<int>(static_cast<int>(leader.size()), sturmlanes);
        int depth = 1;
        while (groups * ((1 << (depth + 1)) - 1) <= sturmlanes) ++depth;
        const int per = (1 << depth) - 1;
        for (int g = 0; g < groups; ++g) treepoints(lo[leader[g]], hi[leader[g]], per, false, x + g * per);
        for (int l = groups * per; l < sturmlanes; ++l) x[l] = x[0];
        sturmcounts(d, e, e2, p, q, einv, x, c);
        for (std::size_t r = 0; r < n; ++r) {
            if (done[r] || group[r] >= groups) continue;
            const std::int32_t k = kfirst + static_cast<std::int32_t>(r);
            int j = 0;
            for (int level = 0; level < depth; ++level) {
                if (ps.converged(lo[r], hi[r], eps1)) break;
                const double x1 = (lo[r] + hi[r]) * 0.5;
                if (c[group[r] * per + j] + p - 1 >= k) {
                    hi[r] = x1;
                    j = 2 * j + 1;
                } else {
                    lo[r] = x1;
                    j = 2 * j + 2;
                }
            }
        }
    }
}

}  // namespace

double EPSLON(double x) {
    double a = 4.0 / 3.0, eps = 0;
    do {
        const double b = a - 1.0;
        const double c = b + b + b;
        eps = std::fabs(c - 1.0);
    } while (eps == 0.0);
    return eps * std::fabs(x);
}

double PYTHAG(double a, double b) {
    double p = std::max(std::fabs(a), std::fabs(b));
    if (p == 0.0) return 0.0;
    double r = std::min(std::fabs(a), std::fabs(b)) / p;
    r *= r;
    while (4.0 + r != 4.0) {
        const double s = r / (4.0 + r);
        const double u = 1.0 + 2.0 * s;
        p = u * p;
        r = (s / u) * (s / u) * r;
    }
    return p;
}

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
    double* rv5 = RV5.data();

    // The block whose eigenvalues are counted (p - 1 + the number below a
    // point), and the value that stands in for a zero pivot's quotient.
    std::int32_t p = 1, q = N;
    const double einv = 1.0 / ps.eps(1.0);

    // Negligible sub-diagonal elements, and the Gerschgorin interval of all
    // eigenvalues.
    double xu = d[1], x0 = d[1], u = 0.0;
    for (std::int32_t i = 1; i <= N; ++i) {
        const double x1 = u;
        u = i != N ? std::fabs(e[i + 1]) : 0.0;
        xu = std::min(d[i] - (x1 + u), xu);
        x0 = std::max(d[i] + (x1 + u), x0);
        if (i == 1 || ps.negligible(e[i], d[i], d[i - 1])) e2[i] = 0.0;
    }
    double x1 = N * ps.eps(std::max(std::fabs(xu), std::fabs(x0)));
    xu -= x1;
    double t1 = xu;
    x0 += x1;
    double t2 = x0;

    // An interval holding exactly the wanted eigenvalues: bisect until the
    // count below the point is `target`, as many levels per round of counts
    // as the lanes hold the points of.
    auto bisectcount = [&](std::int32_t target, std::int32_t isturm) {
        constexpr int depth = [] {
            int levels = 1;
            while ((1 << (levels + 1)) - 1 <= sturmlanes) ++levels;
            return levels;
        }();
        constexpr int points = (1 << depth) - 1;
        double x[sturmlanes];
        std::int32_t c[sturmlanes];
        for (;;) {
            treepoints(xu, x0, points, true, x);
            for (int l = points; l < sturmlanes; ++l) x[l] = x[0];
            sturmcounts(d, e, e2, p, q, einv, x, c);
            for (int level = 0, j = 0; level < depth; ++level) {
                const double v = x1;
                x1 = xu + (x0 - xu) * 0.5;
                if (x1 == v) {
                    IERR = 3 * N + isturm;
                    return false;
                }
                const std::int32_t s = c[j] + p - 1;
                if (s < target) {
                    xu = x1;
                    j = 2 * j + 2;
                } else if (s > target) {
                    x0 = x1;
                    j = 2 * j + 1;
                } else {
                    return true;
                }
            }
        }
    };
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
    std::int32_t r = 0, tag = 0;
    while (r != M) {
        ++tag;
        p = q + 1;
        xu = d[p];
        x0 = d[p];
        u = 0.0;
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
        if (EPS1 <= 0.0) EPS1 = -x1;
        std::int32_t m2 = 0;
        bool found = true;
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
            double ends[sturmlanes];
            std::int32_t c[sturmlanes];
            std::fill(ends, ends + sturmlanes, LB);
            ends[1] = UB;
            sturmcounts(d, e, e2, p, q, einv, ends, c);
            m1 = c[0] + p;
            m2 = c[1] + p - 1;
            if (m1 > m2) {
                found = false;
            } else {
                // Long blocks with several roots give each root a thread of
                // its own; the roots are the same either way.
                const std::int32_t roots = m2 - m1 + 1;
                double* out = rv5 + m1;
                if (roots > 1 && q - p >= 2000 && parallelthreads() > 1)
                    parallelfor(roots, [&](int r) {
                        bisectroots(d, e, e2, p, q, einv, m1 + r, 1, LB, UB, EPS1, ps, out + r);
                    });
                else
                    bisectroots(d, e, e2, p, q, einv, m1, roots, LB, UB, EPS1, ps, out);
            }
        }
        if (found) {
            // Merge this block's roots into W in ascending order, tagged.
            const std::int32_t s = r;
            r = r + m2 - m1 + 1;
            std::int32_t j = 1, k = m1;
            for (std::int32_t l = 1; l <= r; ++l) {
                if (j <= s) {
                    if (k > m2) break;
                    if (rv5[k] >= W[l]) {
                        ++j;
                        continue;
                    }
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
    LB = t1;
    UB = t2;
}

namespace {

// The working vectors of one eigenvector's inverse iteration: the factors of
// T - x1 I with interchanges (rv1 the pivots, rv2 and rv3 the next two
// elements of each row of U, rv4 the multipliers) and the iterate rv6.
struct Iterate {
    double *rv1, *rv2, *rv3, *rv4, *rv6;
};

void backsubstitute(std::int32_t p, std::int32_t q, const Iterate& it, double& u, double& v) {
    for (std::int32_t i = q; i >= p; --i) {
        it.rv6[i] = (it.rv6[i] - u * it.rv2[i] - v * it.rv3[i]) / it.rv1[i];
        v = u;
        u = it.rv6[i];
    }
}

// The eliminations with interchanges of block p..q shifted by x1[c], and
// the back substitutions of the start vector uk, of C vectors at once: the
// steps of one vector form a chain of divisions, and the chains of different
// vectors overlap in the processor. u and v receive what each vector's
// iteration goes on with. (The multiplier xu enters the first row only to
// multiply a zero, so each vector may start it at 1.)
template <int C>
void solveahead(const double* d, const double* e, std::int32_t p, std::int32_t q, const double* x1, double uk,
                double eps3, const Iterate* it, double* uout, double* vout) {
    double xu[C], u[C], v[C];
    for (int c = 0; c < C; ++c) {
        xu[c] = 1.0;
        u[c] = 0.0;
        v[c] = 0.0;
    }
    for (std::int32_t i = p; i <= q; ++i) {
        for (int c = 0; c < C; ++c) {
            const Iterate& t = it[c];
            t.rv6[i] = uk;
            if (i != p) {
                if (std::fabs(e[i]) >= std::fabs(u[c])) {
                    xu[c] = u[c] / e[i];
                    t.rv4[i] = xu[c];
                    t.rv1[i - 1] = e[i];
                    const double r2 = d[i] - x1[c], r3 = i != q ? e[i + 1] : 0.0;
                    t.rv2[i - 1] = r2;
                    t.rv3[i - 1] = r3;
                    u[c] = v[c] - xu[c] * r2;
                    v[c] = -xu[c] * r3;
                    continue;
                }
                xu[c] = e[i] / u[c];
                t.rv4[i] = xu[c];
                t.rv1[i - 1] = u[c];
                t.rv2[i - 1] = v[c];
                t.rv3[i - 1] = 0.0;
            }
            u[c] = d[i] - x1[c] - xu[c] * v[c];
            if (i != q) v[c] = e[i + 1];
        }
    }
    for (int c = 0; c < C; ++c) {
        if (u[c] == 0.0) u[c] = eps3;
        it[c].rv1[q] = u[c];
        it[c].rv2[q] = 0.0;
        it[c].rv3[q] = 0.0;
    }
    for (std::int32_t i = q; i >= p; --i)
        for (int c = 0; c < C; ++c) {
            const Iterate& t = it[c];
            t.rv6[i] = (t.rv6[i] - u[c] * t.rv2[i] - v[c] * t.rv3[i]) / t.rv1[i];
            v[c] = u[c];
            u[c] = t.rv6[i];
        }
    for (int c = 0; c < C; ++c) {
        uout[c] = u[c];
        vout[c] = v[c];
    }
}

// What TINVIT decides for vector r before iterating: its block p..q, its
// shifted eigenvalue, how many earlier vectors of its block it is made
// orthogonal to, and the block's tolerances.
struct VectorPlan {
    std::int32_t p = 0, q = 0, group = 0;
    double x1 = 0, eps3 = 0, eps4 = 0, uk = 0;
    bool first = false, isolated = false;
};

}  // namespace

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
    double* z = Z.data();
    auto zat = [&](std::int32_t i, std::int32_t r) -> double& { return z[static_cast<std::size_t>(r - 1) * NM + i]; };

    // The plan of every vector, block by block: eps2 groups close roots,
    // eps3 replaces zero pivots and separates equal roots, eps4 keeps the
    // start vector small enough not to overflow.
    const double order = 1.0 - e2[1];
    std::vector<VectorPlan> plan(static_cast<std::size_t>(M) + 1);
    {
        std::int32_t q = 0, tag = 0;
        double x0 = 0, eps2 = 0, eps3 = 0, eps4 = 0, uk = 0;
        do {
            const std::int32_t p = q + 1;
            for (q = p; q < N; ++q)
                if (e2[q + 1] == 0.0) break;
            ++tag;
            bool started = false;
            std::int32_t group = 0;
            for (std::int32_t r = 1; r <= M; ++r) {
                if (IND[r] != tag) continue;
                VectorPlan& pl = plan[static_cast<std::size_t>(r)];
                double x1 = W[r];
                pl.p = p;
                pl.q = q;
                if (!started) {
                    started = true;
                    pl.first = true;
                    if (p == q) {
                        pl.isolated = true;
                    } else {
                        double norm = std::fabs(d[p]);
                        for (std::int32_t i = p + 1; i <= q; ++i) norm = std::max(norm, std::fabs(d[i]) + std::fabs(e[i]));
                        eps2 = 1.0e-3 * norm;
                        eps3 = ps.eps(norm);
                        uk = q - p + 1;
                        eps4 = uk * eps3;
                        uk = eps4 / std::sqrt(uk);
                        group = 0;
                    }
                } else if (std::fabs(x1 - x0) >= eps2) {
                    group = 0;
                } else {
                    ++group;
                    if (order * (x1 - x0) <= 0.0) x1 = x0 + order * eps3;
                }
                pl.x1 = x1;
                pl.group = group;
                pl.eps3 = eps3;
                pl.eps4 = eps4;
                pl.uk = uk;
                x0 = x1;
            }
        } while (q < N);
    }

    // Each vector's elimination and first back substitution depend on its
    // own shifted root only: for long matrices they are done ahead, each in
    // working vectors of its own, several vectors of a block interleaved
    // (or one per thread on several); the iterations that follow (which make
    // a vector orthogonal to the earlier ones) go one vector after the other.
    const bool ahead = M > 1 && N >= 2000;
    thread_local std::vector<double> kept;
    std::vector<double>& work = kept;
    std::vector<double> aheadu(static_cast<std::size_t>(M) + 1), aheadv(aheadu.size());
    auto own = [&](std::int32_t r) {
        double* b = work.data() + static_cast<std::size_t>(r - 1) * 5 * (static_cast<std::size_t>(N) + 1);
        const std::size_t n1 = static_cast<std::size_t>(N) + 1;
        return Iterate{b, b + n1, b + 2 * n1, b + 3 * n1, b + 4 * n1};
    };
    if (ahead) {
        work.resize(static_cast<std::size_t>(M) * 5 * (static_cast<std::size_t>(N) + 1));
        // Runs of up to eight vectors of one block, or single vectors when
        // threads share them out.
        const int most = parallelthreads() > 1 ? 1 : 8;
        std::vector<std::pair<std::int32_t, int>> runs;
        for (std::int32_t r = 1; r <= M; ++r) {
            const VectorPlan& pl = plan[static_cast<std::size_t>(r)];
            if (pl.isolated) continue;
            if (!runs.empty()) {
                auto& [first, count] = runs.back();
                const VectorPlan& head = plan[static_cast<std::size_t>(first)];
                if (count < most && first + count == r && head.p == pl.p && head.q == pl.q) {
                    ++count;
                    continue;
                }
            }
            runs.push_back({r, 1});
        }
        parallelfor(static_cast<int>(runs.size()), [&](int k) {
            const auto [first, count] = runs[static_cast<std::size_t>(k)];
            const VectorPlan& head = plan[static_cast<std::size_t>(first)];
            Iterate it[8];
            double x1[8];
            for (int c = 0; c < count; ++c) {
                it[c] = own(first + c);
                x1[c] = plan[static_cast<std::size_t>(first + c)].x1;
            }
            double* u = aheadu.data() + first;
            double* v = aheadv.data() + first;
            switch (count) {
#define STELK_AHEAD(C) \
    case C: solveahead<C>(d, e, head.p, head.q, x1, head.uk, head.eps3, it, u, v); break;
                STELK_AHEAD(1) STELK_AHEAD(2) STELK_AHEAD(3) STELK_AHEAD(4)
                STELK_AHEAD(5) STELK_AHEAD(6) STELK_AHEAD(7) STELK_AHEAD(8)
#undef STELK_AHEAD
            }
        });
    }

    const Iterate shared{RV1.data(), RV2.data(), RV3.data(), RV4.data(), RV6.data()};
    double xu = 0, u = 0, v = 0;
    std::int32_t s = 0;
    for (std::int32_t r = 1; r <= M; ++r) {
        const VectorPlan& pl = plan[static_cast<std::size_t>(r)];
        const std::int32_t p = pl.p, q = pl.q;
        const Iterate it = ahead && !pl.isolated ? own(r) : shared;
        double* rv6 = it.rv6;
        if (pl.first) {
            xu = 1.0;
            s = p;
        }
        if (pl.isolated) {
            rv6[p] = 1.0;
        } else {
            std::int32_t its = 1;
            bool solved = true;
            if (ahead) {
                u = aheadu[static_cast<std::size_t>(r)];
                v = aheadv[static_cast<std::size_t>(r)];
            } else {
                solveahead<1>(d, e, p, q, &pl.x1, pl.uk, pl.eps3, &it, &u, &v);
            }
            for (;;) {
                if (!solved) backsubstitute(p, q, it, u, v);
                solved = false;
                // Orthogonal to the earlier vectors of the group.
                std::int32_t j = r;
                for (std::int32_t jj = 1; jj <= pl.group; ++jj) {
                    do --j;
                    while (IND[j] != IND[r]);
                    double dot = 0.0;
                    for (std::int32_t i = p; i <= q; ++i) dot += rv6[i] * zat(i, j);
                    for (std::int32_t i = p; i <= q; ++i) rv6[i] -= dot * zat(i, j);
                }
                double norm = 0.0;
                for (std::int32_t i = p; i <= q; ++i) norm += std::fabs(rv6[i]);
                if (norm >= 1.0) {
                    xu = 1.0 / ps.length(rv6, p, q);
                    break;
                }
                if (its == 5) {
                    IERR = -r;
                    xu = 0.0;
                    break;
                }
                if (norm != 0.0) {
                    xu = pl.eps4 / norm;
                    for (std::int32_t i = p; i <= q; ++i) rv6[i] *= xu;
                } else {
                    rv6[s] = pl.eps4;
                    if (++s > q) s = p;
                }
                // Forward substitution: the elimination applied to the
                // next vector.
                for (std::int32_t i = p + 1; i <= q; ++i) {
                    u = rv6[i];
                    if (it.rv1[i - 1] == e[i]) {
                        u = rv6[i - 1];
                        rv6[i - 1] = rv6[i];
                    }
                    rv6[i] = u - it.rv4[i] * rv6[i - 1];
                }
                ++its;
            }
        }
        for (std::int32_t i = 1; i <= N; ++i) zat(i, r) = 0.0;
        for (std::int32_t i = p; i <= q; ++i) zat(i, r) = rv6[i] * xu;
    }
}

}  // namespace stelk
