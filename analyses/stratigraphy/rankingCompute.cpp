/*
 * Orders events by how often one lies above another across wells, then spaces them along a scale.
 * Tranking::compute drives the work: events found in enough wells are kept, their pair counts are
 * presorted and refined by exchanges, and the counts, redone in ranked order, become normal
 * z-values whose averages give the distances between neighbours. The steps share member matrices
 * and must run in that order: rank feeds the scaling, while ircode and qdar feed the plot
 * functions at the end. Arrays count from 1, and a depth of 0 means that the event is absent from
 * the well.
 */
#include "analyses/stratigraphy/rankingCompute.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "numlib/distrib.h"
#include "numlib/linefit.h"
#include "numlib/parallel.h"
#include "numlib/svdfit.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

std::size_t z_(int i) { return static_cast<std::size_t>(i); }

// The ranking stops after this many exchanges in all ...
constexpr int maxexchanges = 90000;
// ... or when the store of removed links (two slots a link) is full.
constexpr int maxlinkslots = 3000;
// Exchanges at one position before cycles are looked for.
constexpr int exchangesbeforecycles = 100;

// A pair's frequency matrix over the given columns of the events: m[a][b]
// counts the wells where both occur and a lies higher, plus one half per
// well with equal depths; pairs found together in fewer than threshold
// wells count as never found together.
void pairfrequencies(const TarrayDD& events, int M, const std::vector<int>& cols, int threshold, TarrayDD& m) {
    const int N = static_cast<int>(cols.size()) - 1;
    m = TarrayDD(z_(N) + 1, z_(N) + 1, 0.0);
    for (int w = 1; w <= M; ++w) {
        const auto row = events[z_(w)];
        for (int i = 1; i <= N; ++i) {
            const double di = row[z_(cols[z_(i)])];
            if (di == 0) continue;
            auto mi = m[z_(i)];
            // Both (i, j) and (j, i) are visited, so a tie gives one half to each side and two
            // mirrored cells add up to the number of wells holding both events. Depths 10 and 10
            // in one well and 10 and 20 in another make the cells 1.5 and 0.5.
            for (int j = 1; j <= N; ++j) {
                if (j == i) continue;
                const double dj = row[z_(cols[z_(j)])];
                if (dj == 0) continue;
                if (di < dj)
                    mi[z_(j)] += 1;
                else if (di == dj)
                    mi[z_(j)] += 0.5;
            }
        }
    }
    // A cell is cleared before its mirror is tested. That works because zeroing one only lowers
    // the sum, so the mirror fails the same test later: 1.5 and 0.5 against a threshold of 3 both
    // end as 0.
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
            if (m[z_(i)][z_(j)] + m[z_(j)][z_(i)] < threshold) m[z_(i)][z_(j)] = 0;
}

// Weight of one z-value v with companion count c (the scaling's weighted
// distances); adjust replaces a saturated value by the quantile of
// (n - 0.5)/n.
double zweight(double& v, double c, bool adjust, double AAA) {
    double p = ZTOF(v);
    // The companion count is the share 1 - p of the pair's wells, so the division gives their
    // total back: a count of 1 at p = 0.75 means 4 wells.
    double n = c / (1 - p);
    if (adjust) {
        // For a saturated pair compute_z stored ZTOF(-AAA) times the total, which this division
        // undoes. Ten wells then give p = 0.95 and v of about 1.645; v is a reference, so the
        // caller's distance uses the new value too.
        n = c / ZTOF(-AAA);
        p = (n - 0.5) / n;
        v = normalinv(p);
    }
    return n * std::exp(-v * v) / (6.283185308 * p * (1 - p));
}

}  // namespace

// Standard normal distribution function: a polynomial approximation for the absolute value,
// mirrored for negative Z. Through the mirroring ZTOF(-AAA) and ZTOF(AAA) add up to 1, on which
// the shares stored by compute_z and read back by zweight and REORD depend.
double ZTOF(double Z) {
    const double x = std::fabs(Z);
    const double t = 1 / (1 + 0.2316419 * x);
    const double poly =
        t * (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
    const double P = 1 - std::exp(-x * x / 2) / std::sqrt(6.283185308) * poly;
    return Z >= 0 ? P : 1 - P;
}

double evalquad(const TarrayD& a, double x) { return a[1] + a[2] * x + a[3] * x * x; }

// Least-squares parabola through n points counted from 1, with the coefficients in a[1] to a[3],
// so a needs four slots. It returns false, leaving a untouched, for fewer than two points or when
// x has no spread. The points must come in order of x, since the first and last are taken as the
// ends of the range.
bool fitquad(const TarrayD& x, const TarrayD& y, TarrayD& a, int n) {
    if (n < 2) return false;
    TarrayD xs(z_(n) + 1), ys(z_(n) + 1);
    for (int i = 1; i <= n; ++i) {
        xs[z_(i)] = x[z_(i)];
        ys[z_(i)] = y[z_(i)];
    }
    const double mx = meanvec(xs), sx = stdevvec(xs), my = meanvec(ys);
    if (!(sx > 0)) return false;
    auto straight = [&] {
        double icpt, slope, siga, sigb, chi2, q;
        bool err = false;
        fitline(xs, ys, n, TarrayD(), false, icpt, slope, siga, sigb, chi2, q, false, err);
        a[1] = icpt;
        a[2] = slope;
        a[3] = 0;
    };
    // Two points leave the parabola underdetermined: their line is the fit.
    if (n == 2) {
        straight();
        return true;
    }
    // The fit runs on centred and scaled x and centred y, which keeps the three basis columns of
    // similar size however large the depths or positions are.
    TarrayE xe(z_(n) + 1), ye(z_(n) + 1), c(4), w(4);
    for (int i = 1; i <= n; ++i) {
        xe[z_(i)] = (xs[z_(i)] - mx) / sx;
        ye[z_(i)] = ys[z_(i)] - my;
    }
    TarrayEE u(z_(n) + 1, 4), v(4, 4);
    double chisq, r2, F;
    std::int32_t err = 0;
    svdfit(xe, ye, n, c, 3, [](double t, TarrayE& p) {
        p[1] = 1;
        p[2] = t;
        p[3] = t * t;
    }, u, v, w, chisq, r2, F, err, false);
    double a1 = c[1], a2 = c[2], a3 = c[3];
    // Expands the fit back to the original x and y. The order matters: a1 needs a2 before its own
    // correction, and a3 already divided by sx squared. With mx = 2, sx = 1, my = 0 and a fit of t
    // squared, the result is 4 - 4x + x squared.
    a2 = a2 / sx;
    a1 = a1 - a2 * mx;
    a3 = a3 / (sx * sx);
    a1 = a1 + a3 * mx * mx;
    a2 = a2 - 2 * a3 * mx;
    a1 = a1 + my;
    a[1] = a1;
    a[2] = a2;
    a[3] = a3;
    // A parabola that turns strictly between the end points would make depth run back on itself
    // along the sequence, so the straight line replaces it. A turn at or beyond an end is kept.
    if (a3 != 0) {
        const double turn = -a2 / (2 * a3);
        const double lo = std::min(xs[1], xs[z_(n)]), hi = std::max(xs[1], xs[z_(n)]);
        if (turn > lo && turn < hi) straight();
    }
    return true;
}

// ---- Driver ----------------------------------------------------------------------

void Tranking::compute(const TarrayDD& data, int wells, int columns, const Trankingoptions& o,
                       const std::function<void()>& letrun) {
    M = wells;
    ncols = columns;
    kc = o.kc;
    mc1 = o.mc1;
    mc2 = o.mc2;
    tol = o.tol;
    messages.clear();
    exchanges = cycles = 0;
    rankingdone = false;
    eventfilter(data);
    compute_s();
    presort();
    haymethod();
    if (letrun) letrun();
    computeranges();

    // From here s is indexed by rank position instead of event number, and z starts as a copy of
    // it: compute_z turns the upper triangle into z-values and leaves counts below the diagonal.
    compute_s_again();
    z = s;
    compute_z(rankingAAA);
    qdar = TarrayD(z_(N) + 2, 0.0);
    mpair = TarrayI(z_(N) + 1, 0);
    ircode = TarrayI(z_(N) + 1, 0);
    st = TarrayD(z_(N) + 1, 0.0);
    ssize = TarrayI(z_(N) + 1, 0);
    wgt = TarrayD(z_(N) + 1, 0.0);
    temporder = TarrayI(z_(N) + 1, 0);
    for (int m = 1; m <= N; ++m) ircode[z_(m)] = static_cast<int>(rank[z_(m)]);
    jircod = ircode;
    // Of the first two calls only mpair has a lasting effect: wdist resets ircode from jircod and
    // rebuilds qdar, and the second ORDER restarts temporder. Throughout, jircod names the events
    // in the order in which z is laid out.
    auto pass = [&] {
        dist(qdar, mpair, rankingAAA);
        ORDER(qdar);
        wdist(jircod, qdar, mpair, rankingAAA);
        ORDER(qdar);
    };
    pass();
    int E = 1;
    // Stops when a pass leaves the order unchanged, or at E = 5, so z is rearranged at most four
    // times. The last pass repeats the one before on the same z and jircod and gives the same
    // result.
    for (;; ++E) {
        bool converged = E == 5;
        if (!converged) {
            converged = true;
            for (int m = 1; m <= N; ++m)
                if (jircod[z_(m)] != ircode[z_(m)]) converged = false;
        }
        if (!converged) {
            REORD(rankingAAA);
            jircod = ircode;
            compute_z(rankingAAA);
        }
        pass();
        if (converged) break;
    }
    scalingiterations = E;
}

// Keeps the columns with a depth in at least kc wells and renumbers them 1 to N; eventindices
// leads back from the new number to the data column. MISSING becomes 0, so later steps have a
// single mark of absence to test.
void Tranking::eventfilter(const TarrayDD& data) {
    std::vector<int> kept;
    for (int c = 1; c <= ncols; ++c) {
        int found = 0;
        for (int w = 1; w <= M; ++w) {
            const double v = data[z_(w)][z_(c)];
            if (v != 0 && v != MISSING) ++found;
        }
        if (found >= kc) kept.push_back(c);
    }
    N = static_cast<int>(kept.size());
    eventindices = TarrayI(z_(N) + 1, 0);
    events = TarrayDD(z_(M) + 1, z_(N) + 1, 0.0);
    for (int k = 1; k <= N; ++k) {
        eventindices[z_(k)] = kept[z_(k) - 1];
        for (int w = 1; w <= M; ++w) {
            const double v = data[z_(w)][z_(kept[z_(k) - 1])];
            events[z_(w)][z_(k)] = v == MISSING ? 0 : v;
        }
    }
}

// ---- Ranking ---------------------------------------------------------------------

void Tranking::compute_s() {
    std::vector<int> cols(z_(N) + 1);
    for (int k = 1; k <= N; ++k) cols[z_(k)] = k;
    pairfrequencies(events, M, cols, mc1, s);
}

// Scores each event by the companions it mostly lies above, one for a majority and one half for an
// even split, and sorts by falling score. This gives haymethod a starting order that needs fewer
// exchanges.
void Tranking::presort() {
    Ai = TarrayD(z_(N) + 1, 0.0);
    for (int i = 1; i <= N; ++i) {
        double score = 0;
        int f = 0;
        for (int j = 1; j <= N; ++j) {
            if (j == i) continue;
            const double sij = s[z_(i)][z_(j)], sji = s[z_(j)][z_(i)];
            if (sij == 0 && sji == 0) continue;
            const double p = sij / (sij + sji);
            if (p > 0.5)
                score += 1;
            else if (p == 0.5)
                score += 0.5;
            ++f;
        }
        // Scales the score as if the event had met all N - 1 others, so that rarely paired events
        // compare fairly: 1.5 from 3 companions among N = 5 becomes 1.5 * 4 / 3 = 2.
        Ai[z_(i)] = f == 0 ? 0 : score * (N - 1) / f;
    }
    rank = TarrayD(z_(N) + 1, 0.0);
    // rank[p] holds the event at position p, not the position of event p; positionof does the
    // reverse lookup.
    for (int p = 1; p <= N; ++p) rank[z_(p)] = p;
    for (int p = 1; p <= N - 1; ++p)
        for (int q = p + 1; q <= N; ++q)
            if (Ai[z_(q)] > Ai[z_(p)]) {
                std::swap(rank[z_(p)], rank[z_(q)]);
                std::swap(Ai[z_(p)], Ai[z_(q)]);
            }
    s2 = TarrayDD(z_(N) + 1, z_(N) + 1, 0.0);
    for (int p = 1; p <= N; ++p)
        for (int q = 1; q <= N; ++q)
            s2[z_(p)][z_(q)] = s[z_(static_cast<int>(rank[z_(p)]))][z_(static_cast<int>(rank[z_(q)]))];
}

int Tranking::positionof(int event) const {
    for (int p = 1; p <= N; ++p)
        if (static_cast<int>(rank[z_(p)]) == event) return p;
    return 0;
}

// With ICORT 0, breaks the cycle held in WVEC[1] to WVEC[ICYC] by zeroing its weakest link and
// storing both counts; with ICORT 1, writes the stored counts back. Links are kept by event number
// because exchanges go on moving positions after a removal. IA is the next free slot and advances
// by two, as CC needs two values per link.
void Tranking::CYCLE(int ICORT, int ICYC, const std::vector<int>& WVEC, int& IA, std::vector<int>& A,
                     std::vector<int>& B, std::vector<double>& CC) {
    if (ICORT == 1) {
        for (int k = 1; k <= IA - 2; k += 2) {
            const int pa = positionof(A[z_(k)]), pb = positionof(B[z_(k)]);
            s2[z_(pa)][z_(pb)] = CC[z_(k)];
            s2[z_(pb)][z_(pa)] = CC[z_(k) + 1];
        }
        return;
    }
    std::vector<int> pos(z_(ICYC) + 1);
    for (int k = 1; k <= ICYC; ++k) pos[z_(k)] = positionof(WVEC[z_(k)]);
    std::vector<double> d(z_(ICYC) + 1);
    for (int k = 1; k <= ICYC; ++k) {
        const int a = pos[z_(k)], b = pos[z_(k == ICYC ? 1 : k + 1)];
        d[z_(k)] = std::fabs(s2[z_(a)][z_(b)] - s2[z_(b)][z_(a)]);
    }
    // The weakest link is the one whose two counts differ least, the first of them on a tie; the
    // last event links back to the first. Differences of 4, 1 and 3 remove the link from the
    // second event to the third.
    int o = 1;
    for (int k = 2; k <= ICYC; ++k)
        if (d[z_(k)] < d[z_(o)]) o = k;
    const int o2 = o == ICYC ? 1 : o + 1;
    const int a = pos[z_(o)], b = pos[z_(o2)];
    A[z_(IA)] = WVEC[z_(o)];
    B[z_(IA)] = WVEC[z_(o2)];
    CC[z_(IA)] = s2[z_(a)][z_(b)];
    CC[z_(IA) + 1] = s2[z_(b)][z_(a)];
    IA += 2;
    s2[z_(a)][z_(b)] = 0;
    s2[z_(b)][z_(a)] = 0;
}

// Fills positions from the top: while a later event lies above the one at j more often, by more
// than tol, the two change places. Events that beat each other in a ring would repeat this
// forever, so after many exchanges at one position the ring is found and CYCLE cuts it. Both early
// returns leave rankingdone false, cycles at 0 and the cut links at zero in s2.
void Tranking::haymethod() {
    std::vector<int> WVEC(11, 0), A(z_(maxlinkslots) + 2, 0), B(z_(maxlinkslots) + 2, 0);
    std::vector<double> CC(z_(2 * maxlinkslots) + 2, 0.0);
    std::vector<int> atposition(z_(N) + 1, 0);
    int IA = 1, total = 0;
    for (int j = 1; j <= N; ++j) {
    restart:
        std::fill(WVEC.begin(), WVEC.end(), 0);
        atposition[z_(j)] = 0;
        for (;;) {
            int l = 0;
            const auto sj = s2[z_(j)];
            for (int c = j + 1; c <= N; ++c)
                if (sj[z_(c)] < s2[z_(c)][z_(j)] - tol) {
                    l = c;
                    break;
                }
            if (l == 0) break;
            // Exchange positions j and l: rows, then columns, then the order.
            for (int c = 1; c <= N; ++c) std::swap(s2[z_(j)][z_(c)], s2[z_(l)][z_(c)]);
            for (int r = 1; r <= N; ++r) std::swap(s2[z_(r)][z_(j)], s2[z_(r)][z_(l)]);
            std::swap(rank[z_(j)], rank[z_(l)]);
            // WVEC[1] to WVEC[10] hold the last ten events brought to position j, the newest at
            // the end.
            for (int e = 1; e <= 9; ++e) WVEC[z_(e)] = WVEC[z_(e) + 1];
            WVEC[10] = static_cast<int>(rank[z_(j)]);
            if (++total >= maxexchanges) {
                exchanges = total;
                messages.push_back("NUMBER OF ALLOWED MATRIX TRANSFORMATIONS EXCEEDED");
                return;
            }
            if (++atposition[z_(j)] <= exchangesbeforecycles || WVEC[1] == 0) continue;
            // The distance to the next appearance of the oldest event is the cycle's length.
            // Starting at 4 makes three events the shortest cycle: 7, 2, 5, 7 gives e = 4 and the
            // cycle 7, 2, 5. Ten slots allow at most nine.
            int e = 4;
            while (e <= 10 && WVEC[z_(e)] != WVEC[1]) ++e;
            if (e > 10) continue;
            CYCLE(0, e - 1, WVEC, IA, A, B, CC);
            // IA is 3001 after the 1500th removed link, which ends the ranking before a further
            // link could run past A and B.
            if (IA > maxlinkslots) {
                exchanges = total;
                messages.push_back("NUMBER OF CYCLES HAS EXCEEDED THE ALLOWED MAXIMUM");
                return;
            }
            goto restart;
        }
    }
    CYCLE(1, 0, WVEC, IA, A, B, CC);
    exchanges = total;
    cycles = (IA - 1) / 2;
    rankingdone = true;
}

// Finds for each position the nearest one above and below whose order against it is settled by a
// majority in s2. Ties and pairs without counts are passed over. The limits lie outside the range
// itself, so 0 and N + 1 mean that nothing bounds it on that side.
void Tranking::computeranges() {
    irange = TarrayII(z_(N) + 1, 3, 0);
    for (int i = 1; i <= N; ++i) {
        int a = i;
        while (a > 1 && s2[z_(a) - 1][z_(i)] - s2[z_(i)][z_(a) - 1] <= 0) --a;
        irange[z_(i)][1] = a - 1;
        int b = i;
        while (b < N && s2[z_(i)][z_(b) + 1] - s2[z_(b) + 1][z_(i)] <= 0) ++b;
        irange[z_(i)][2] = b + 1;
    }
}

// ---- Scaling ---------------------------------------------------------------------

void Tranking::compute_s_again() {
    std::vector<int> cols(z_(N) + 1);
    for (int p = 1; p <= N; ++p) cols[z_(p)] = static_cast<int>(rank[z_(p)]);
    pairfrequencies(events, M, cols, mc2, s);
}

// Expects counts in both triangles. Above the diagonal each pair's share becomes its normal
// quantile; below it stays the count from which zweight and REORD recover the total. Counts 3 and
// 1 give a share of 0.75 and a z of about 0.674, with the 1 kept.
void Tranking::compute_z(double AAA) {
    for (int p = 1; p <= N; ++p)
        for (int q = p + 1; q <= N; ++q) {
            double& up = z[z_(p)][z_(q)];
            double& lo = z[z_(q)][z_(p)];
            const double m = up + lo;
            if (m == 0) {
                // The 9 marks a pair without counts; the tests against 3 and AAA in dist and wdist
                // then leave it out.
                up = 9;
                continue;
            }
            const double r = up / m;
            if (r > 0 && r < 1) {
                up = normalinv(r);
            } else if (r == 1) {
                // A share of 1 or 0 has no finite quantile, so z is held at AAA or -AAA. The count
                // below is set to match, so that dividing it by 1 - ZTOF(z) still yields m.
                up = AAA;
                lo = ZTOF(-AAA) * m;
            } else {
                up = -AAA;
                lo = ZTOF(AAA) * m;
            }
        }
}

// Estimates the distance between neighbours k and k + 1 as a plain mean of their direct z-value
// and the differences of their z-values against every other usable event. QDAR sums these
// distances from 0, and MPAIR keeps the number of terms for wdist.
void Tranking::dist(TarrayD& QDAR, TarrayI& MPAIR, double AAA) {
    QDAR[1] = 0;
    for (int k = 1; k <= N - 1; ++k) {
        double sum = 0;
        int count = 0;
        // One direction of terms (a, b) adding b - a: a run of five
        // saturated terms ends it and takes itself off the count, as does
        // a shorter run at its end.
        auto direction = [&](int from, int to, int step, auto term) {
            int run = 0;
            for (int l = from; step > 0 ? l <= to : l >= to; l += step) {
                const auto [a, b] = term(l);
                // Terms left out here neither count nor break a run of saturated ones.
                if (std::fabs(a) > 3 || std::fabs(b) > 3) continue;
                ++count;
                run = a == AAA && b == AAA ? run + 1 : 0;
                if (run == 5) {
                    // Saturated pairs add 0 to the sum, so only the count has to be corrected;
                    // otherwise they would pull the mean towards zero.
                    count -= 5;
                    return;
                }
                sum += b - a;
            }
            count -= run;
        };
        direction(k - 1, 1, -1, [&](int l) { return std::pair(z[z_(l)][z_(k)], z[z_(l)][z_(k) + 1]); });
        const double direct = z[z_(k)][z_(k) + 1];
        if (direct >= -AAA && direct <= AAA) {
            ++count;
            sum += direct;
        }
        // From later positions the term adds a - b: passed as (b, a).
        direction(k + 2, N, 1, [&](int l) { return std::pair(z[z_(k) + 1][z_(l)], z[z_(k)][z_(l)]); });
        const double distance = count == 0 ? 0 : sum / count;
        QDAR[z_(k) + 1] = QDAR[z_(k)] + distance;
        MPAIR[z_(k)] = count;
    }
}

// Same terms as dist, but each weighted by the wells behind it. It reads z in the order of JIRCOD
// and needs the MPAIR that dist made from the same z. Entries k of st, wgt and ssize belong to the
// gap between positions k and k + 1 of that order; ORDER does not move them.
void Tranking::wdist(const TarrayI& JIRCOD, TarrayD& QDAR, const TarrayI& MPAIR, double AAA) {
    for (int m = 1; m <= N; ++m) ircode[z_(m)] = JIRCOD[z_(m)];
    QDAR[1] = 0;
    for (int k = 1; k <= N - 1; ++k) {
        double S1 = 0, S2 = 0, SW = 0;
        auto add = [&](double W, double d, double storedx) {
            S1 += W * d;
            S2 += W * d * d;
            // A saturated term with no difference carries no information on the distance, so its
            // weight stays out of the divisor.
            if (!(W * d == 0 && storedx == AAA)) SW += W;
        };
        // A term of two z-values x at (xi, xj) and y at (yi, yj), each
        // above the diagonal with its companion count mirrored below it;
        // its difference is y - x from earlier positions, x - y from later
        // ones.
        auto direction = [&](int from, int to, int step, auto cells) {
            int run = 0;
            for (int l = from; step > 0 ? l <= to : l >= to; l += step) {
                const auto [xi, xj, yi, yj] = cells(l);
                double x = z[z_(xi)][z_(xj)], y = z[z_(yi)][z_(yj)];
                if (std::fabs(x) > 3 || std::fabs(y) > 3) continue;
                const double storedx = x;
                run = x == AAA && y == AAA ? run + 1 : 0;
                if (run == 5) return;
                // Taken before the zweight calls, which may replace x and y. Two equal saturated
                // values keep their difference of 0, whereas a single one is replaced by its
                // finite-sample quantile.
                const bool differ = y - x != 0;
                const double wx = zweight(x, z[z_(xj)][z_(xi)], differ && x == AAA, AAA);
                const double wy = zweight(y, z[z_(yj)][z_(yi)], differ && y == AAA, AAA);
                // The combined weight is the reciprocal of 1/wx + 1/wy, so the weaker value
                // dominates: weights 6 and 3 give 2.
                add(wx * wy / (wx + wy), step < 0 ? y - x : x - y, storedx);
            }
        };
        direction(k - 1, 1, -1, [&](int l) { return std::array<int, 4>{l, k, l, k + 1}; });
        double v = z[z_(k)][z_(k) + 1];
        if (v >= -AAA && v <= AAA) {
            const double stored = v;
            const double w = zweight(v, z[z_(k) + 1][z_(k)], v == AAA, AAA);
            add(w, v, stored);
        }
        direction(k + 2, N, 1, [&](int l) { return std::array<int, 4>{k, l, k + 1, l}; });
        const double t = SW == 0 ? 0 : S1 / SW;
        const double D = (MPAIR[z_(k)] - 1) * SW;
        const double variance = D == 0 ? 0 : (S2 - t * t * SW) / D;
        // Marker values stand in where no deviation can be given: -111.1111 for a negative
        // variance, 999.9999 for a single term or a zero divisor.
        double sd = variance >= 0 ? std::sqrt(variance) : -111.1111;
        if (D == 0 || MPAIR[z_(k)] == 1) sd = 999.9999;
        QDAR[z_(k) + 1] = QDAR[z_(k)] + t;
        st[z_(k)] = sd;
        wgt[z_(k)] = SW;
        ssize[z_(k)] = MPAIR[z_(k)];
    }
}

// Sorts the positions by ascending distance and carries ircode along. Afterwards temporder[p] is
// the former position of the event now at p, which REORD uses to rearrange z. Equal distances are
// not exchanged, which also lets the loop end.
void Tranking::ORDER(TarrayD& QDAR) {
    for (int i = 1; i <= N; ++i) temporder[z_(i)] = i;
    QDAR[1] = 0;
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (int i = 1; i <= N - 1; ++i)
            if (QDAR[z_(i)] > QDAR[z_(i) + 1]) {
                std::swap(QDAR[z_(i)], QDAR[z_(i) + 1]);
                std::swap(ircode[z_(i)], ircode[z_(i) + 1]);
                std::swap(temporder[z_(i)], temporder[z_(i) + 1]);
                exchanged = true;
            }
    }
}

// Turns z back into counts, undoing compute_z, and then lays them out in the order left by ORDER.
// Moving whole counts lets a pair that changes order swap its two sides by itself; compute_z must
// follow before z is used for distances again.
void Tranking::REORD(double AAA) {
    for (int p = 1; p <= N; ++p)
        for (int q = p + 1; q <= N; ++q) {
            double& up = z[z_(p)][z_(q)];
            double& lo = z[z_(q)][z_(p)];
            if (up >= 3) {
                up = 0;
                lo = 0;
            } else if (up == AAA) {
                up = lo / ZTOF(-AAA);
                lo = 0;
            } else if (up == -AAA) {
                lo = lo / ZTOF(AAA);
                up = 0;
            } else {
                const double P = ZTOF(up);
                // With z = 0.674 and a lower count of 1, P is 0.75 and the upper count comes back
                // as 1 * 0.75 / 0.25 = 3.
                up = lo * P / (1 - P);
            }
        }
    TarrayDD moved(z_(N) + 1, z_(N) + 1, 0.0);
    for (int p = 1; p <= N; ++p)
        for (int q = 1; q <= N; ++q) moved[z_(p)][z_(q)] = z[z_(temporder[z_(p)])][z_(temporder[z_(q)])];
    z = std::move(moved);
}

// ---- What the plots draw ---------------------------------------------------------

Trankingpoints wellpoints(const Tranking& r, int well, bool scaled, bool ranked) {
    // The one-element arrays supply the unused slot 0, so points count from 1 while kept counts
    // from 0: kept[0] belongs to x[1].
    Trankingpoints pts;
    pts.x = TarrayD(1);
    pts.y = TarrayD(1);
    if (well < 1 || well > r.M) return pts;
    for (int k = 1; k <= r.N; ++k) {
        const int e = r.ircode[z_(k)];
        const double depth = r.events[z_(well)][z_(e)];
        if (depth == 0) continue;
        pts.x.storage().push_back(scaled ? r.qdar[z_(k)] : k);
        pts.y.storage().push_back(depth);
        pts.kept.push_back(e);
    }
    if (ranked) {
        // Dense ranks: the distinct depths numbered 1, 2, ... from the top.
        std::map<double, int> dense;
        // The map sorts the depths and merges equal ones: 30, 12 and 12 become 2, 1 and 1.
        for (int i = 1; i <= pts.n(); ++i) dense[pts.y[z_(i)]] = 0;
        int next = 0;
        for (auto& [depth, number] : dense) number = ++next;
        for (int i = 1; i <= pts.n(); ++i) pts.y[z_(i)] = dense[pts.y[z_(i)]];
    }
    return pts;
}

// Gives for each well how far the event's depth, or its rank, lies from the curve fitted through
// that well's events, positive when the value exceeds the fit. MISSING stays where the event was
// filtered out, is absent from the well, or no curve can be fitted.
TarrayD eventdeviations(const Tranking& r, int column, bool scaled, bool ranked) {
    TarrayD dev(z_(r.M) + 1, MISSING);
    int event = 0;
    for (int k = 1; k <= r.N; ++k)
        if (r.eventindices[z_(k)] == column) event = k;
    if (event == 0) return dev;
    // One line of correlation per well, each fitted on its own: hundreds of
    // thousands of wells go to all cores, in blocks so that handing out
    // the work costs little beside the fits.
    constexpr int block = 512;
    // The block count is rounded up, so 1000 wells make two blocks, 1 to 512 and 513 to 1000. Each
    // block writes only the dev entries of its own wells, so no locking is needed.
    parallelfor((r.M + block - 1) / block, [&](int b) {
        for (int w = b * block + 1; w <= std::min(r.M, (b + 1) * block); ++w) {
            const Trankingpoints pts = wellpoints(r, w, scaled, ranked);
            const auto at = std::find(pts.kept.begin(), pts.kept.end(), event);
            if (at == pts.kept.end()) continue;
            TarrayD a(4, 0.0);
            if (!fitquad(pts.x, pts.y, a, pts.n())) continue;
            const std::size_t i = static_cast<std::size_t>(at - pts.kept.begin()) + 1;
            dev[z_(w)] = pts.y[i] - evalquad(a, pts.x[i]);
        }
    });
    return dev;
}

}  // namespace stelk
