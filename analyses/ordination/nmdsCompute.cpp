#include "analyses/ordination/nmdsCompute.h"

#include <cmath>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "numlib/eigen.h"
#include "numlib/geometry.h"
#include "numlib/nlmessage.h"
#include "numlib/ordination.h"
#include "numlib/parallel.h"
#include "numlib/radixsort.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

// The sort itself on plain storage: x[1..NN] the values, IPERM[1..NN] the
// permutation; the callers have checked the bounds once. The insertion sort
// runs only on segments with an element on their left that is no greater
// than any in them, so it never reads before x[1]. tick, when set, is
// called after about every million values partitioned (a long sort checks
// there whether it is to stop).
void spsortcore(double* x, int NN, int* IPERM, int KFLAG, const std::function<void()>* tick = nullptr) {
    const int KK = std::abs(KFLAG);
    for (int i = 1; i <= NN; ++i) IPERM[i] = i;
    if (NN == 1) return;
    if (KFLAG <= -1)
        for (int i = 1; i <= NN; ++i) x[i] = -x[i];

    // Singleton's quicksort on the permutation; il/iu hold the segments
    // still to be sorted (21 levels suffice for 2^21 values and more).
    int il[40], iu[40];
    int m = 1, i = 1, j = NN, k = 0, l = 0, lm = 0, ij = 0;
    double r = 0.375;
    long long partitioned = 0;
    enum Step { S30, S40, S60, S80, S90, S100, Done } step = S30;
    while (step != Done) {
        switch (step) {
        case S30:
            if (i == j) {
                step = S80;
                break;
            }
            r = r <= 0.5898437 ? r + 3.90625e-2 : r - 0.21875;
            [[fallthrough]];
        case S40: {
            k = i;
            // A central element, kept in lm, with the ends ordered about it.
            ij = i + static_cast<int>((j - i) * r);
            lm = IPERM[ij];
            if (x[IPERM[i]] > x[lm]) {
                IPERM[ij] = IPERM[i];
                IPERM[i] = lm;
                lm = IPERM[ij];
            }
            l = j;
            if (x[IPERM[j]] < x[lm]) {
                IPERM[ij] = IPERM[j];
                IPERM[j] = lm;
                lm = IPERM[ij];
                if (x[IPERM[i]] > x[lm]) {
                    IPERM[ij] = IPERM[i];
                    IPERM[i] = lm;
                    lm = IPERM[ij];
                }
            }
            step = S60;
            break;
        }
        case S60:
            if (tick && (partitioned += j - i) >= 1 << 20) {
                partitioned = 0;
                (*tick)();
            }
            // Partition: from the right an element not above lm's value,
            // from the left one not below it, exchanged while they cross not.
            for (;;) {
                do --l;
                while (x[IPERM[l]] > x[lm]);
                do ++k;
                while (x[IPERM[k]] < x[lm]);
                if (k > l) break;
                const int lmt = IPERM[l];
                IPERM[l] = IPERM[k];
                IPERM[k] = lmt;
            }
            // The longer part waits on the stack; the shorter is sorted next.
            if (l - i > j - k) {
                il[m - 1] = i;
                iu[m - 1] = l;
                i = k;
            } else {
                il[m - 1] = k;
                iu[m - 1] = j;
                j = l;
            }
            ++m;
            step = S90;
            break;
        case S80:
            --m;
            if (m == 0) {
                step = Done;
                break;
            }
            i = il[m - 1];
            j = iu[m - 1];
            [[fallthrough]];
        case S90:
            if (j - i >= 1) {
                step = S40;
                break;
            }
            if (i == 1) {
                step = S30;
                break;
            }
            --i;
            [[fallthrough]];
        case S100:
            // Straight insertion; the element left of the segment is no
            // greater than any in it and stops the inner loop.
            for (;;) {
                ++i;
                if (i == j) break;
                lm = IPERM[i + 1];
                if (x[IPERM[i]] <= x[lm]) continue;
                k = i;
                do {
                    IPERM[k + 1] = IPERM[k];
                    --k;
                } while (x[lm] < x[IPERM[k]]);
                IPERM[k + 1] = lm;
            }
            step = S80;
            break;
        case Done:
            break;
        }
    }

    if (KFLAG <= -1)
        for (int q = 1; q <= NN; ++q) x[q] = -x[q];
    if (KK == 2) {
        // Rearrange X along the permutation cycles, marking visited slots by
        // a negative sign.
        for (int istrt = 1; istrt <= NN; ++istrt) {
            if (IPERM[istrt] < 0) continue;
            int indx = istrt, indx0 = indx;
            const double temp = x[istrt];
            while (IPERM[indx] > 0) {
                x[indx] = x[IPERM[indx]];
                indx0 = indx;
                IPERM[indx] = -IPERM[indx];
                indx = std::abs(IPERM[indx]);
            }
            x[indx0] = temp;
        }
        for (int q = 1; q <= NN; ++q) IPERM[q] = -IPERM[q];
    }
}

// Straight insertion of perm[1..n] into the ascending order of x[perm[.]],
// equal values left as they stand. Gives up (false, perm still a
// permutation) once it has moved elements more than budget places in all.
bool insertionrank(const double* x, int n, int* perm, long long budget) {
    for (int i = 2; i <= n; ++i) {
        const int v = perm[i];
        const double key = x[v];
        int k = i - 1;
        while (k >= 1 && x[perm[k]] > key) {
            perm[k + 1] = perm[k];
            --k;
        }
        perm[k + 1] = v;
        budget -= i - 1 - k;
        if (budget < 0) return false;
    }
    return true;
}

// Working storage of the ranking, kept from one iteration to the next.
struct RankScratch {
    std::vector<std::uint64_t> keyed, spare;
    std::vector<std::size_t> count;
    std::vector<double> sorted;  // the distances in the order of the ranking
    // The last iterations ranked afresh: straight insertion is tried again
    // only now and then.
    bool fresh = false;
    int sincetried = 0;
};

// The ranking of the pair distances x[1..n] into perm[1..n], as SPSORT
// (KFLAG 1) gives it. Without ties the ascending order is unique and that is
// SPSORT's, however it is found; when two distances are equal (or undefined)
// SPSORT itself decides their order. Between two iterations of a small
// table the points move little, so the previous ranking, left in perm, is
// nearly in order and straight insertion from it takes few steps. On a
// large table (and from a random start) the points jump by more than their
// spread and the ranking is new every iteration, where straight insertion
// would cost the square of the number of pairs: it gives up after a few
// moves per pair, and the pairs are ranked afresh by a radix sort of the
// distances scaled to 22 bits, which leaves only distances within some
// millionths of the largest of each other for straight insertion to order.
// tick: as for spsortcore.
void rankpairs(double* x, int n, int* perm, RankScratch& w, const std::function<void()>* tick) {
    const long long budget = 4LL * n;
    // After fresh rankings, straight insertion is tried again every 16th
    // iteration, with a move a pair: enough for a ranking that has settled.
    if (!w.fresh || ++w.sincetried == 16) {
        w.fresh = !insertionrank(x, n, perm, w.fresh ? n : budget);
        w.sincetried = 0;
    }
    if (w.fresh) {
        std::vector<std::uint64_t>& keyed = w.keyed;
        keyed.resize(static_cast<std::size_t>(n));
        if (tick) (*tick)();
        w.spare.resize(keyed.size());
        if (tick) (*tick)();
        // Distances are never negative; SPSORT decides where a NaN goes.
        // (Four running maxima, so that the comparisons need not wait for
        // each other; a NaN makes its sum a NaN.)
        double top[4] = {0, 0, 0, 0}, sum = 0;
        int j = 1;
        for (; j + 3 <= n; j += 4)
            for (int k = 0; k < 4; ++k) {
                top[k] = std::max(top[k], x[j + k]);
                sum += x[j + k];
            }
        for (; j <= n; ++j) {
            top[0] = std::max(top[0], x[j]);
            sum += x[j];
        }
        const double largest = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
        if (!(largest > 0) || !std::isfinite(largest) || !std::isfinite(sum)) {
            spsortcore(x, n, perm, 1, tick);
            return;
        }
        // A key of 22 bits that grows with the distance (a product and its
        // rounding never reverse an order), sorted by its two 11-bit digits.
        constexpr int digits = 2, bins = 2048;
        const double scale = (double(1 << 22) - 1) / largest;
        for (int q = 1; q <= n; ++q) {
            const auto key = std::min<std::uint64_t>(static_cast<std::uint64_t>(x[q] * scale), (1u << 22) - 1);
            keyed[static_cast<std::size_t>(q) - 1] = key << 32 | std::uint64_t(q);
        }
        std::vector<std::size_t>& count = w.count;
        count.assign(static_cast<std::size_t>(digits) * (bins + 1), 0);
        for (const std::uint64_t e : keyed)
            for (int d = 0; d < digits; ++d) ++count[d * (bins + 1) + ((e >> (32 + 11 * d)) & (bins - 1)) + 1];
        for (int d = 0; d < digits; ++d) {
            std::size_t* c = count.data() + d * (bins + 1);
            if (std::any_of(c + 1, c + bins + 1, [&](std::size_t k) { return k == keyed.size(); })) continue;
            for (int b = 1; b <= bins; ++b) c[b] += c[b - 1];
            const int shift = 32 + 11 * d;
            for (const std::uint64_t e : keyed) w.spare[c[(e >> shift) & (bins - 1)]++] = e;
            keyed.swap(w.spare);
        }
        // Straight insertion finishes the order on a copy of the distances
        // in rank order, which it then reads front to back, as does the
        // search for ties.
        std::vector<double>& xs = w.sorted;
        xs.resize(static_cast<std::size_t>(n) + 1);
        if (tick) (*tick)();
        for (int l = 1; l <= n; ++l) {
            const int q = static_cast<int>(keyed[static_cast<std::size_t>(l) - 1] & 0xFFFFFFFFu);
            perm[l] = q;
            xs[static_cast<std::size_t>(l)] = x[q];
        }
        double* s = xs.data();
        long long left = budget;
        for (int i = 2; i <= n; ++i) {
            const int v = perm[i];
            const double key = s[i];
            int k = i - 1;
            while (k >= 1 && s[k] > key) {
                s[k + 1] = s[k];
                perm[k + 1] = perm[k];
                --k;
            }
            s[k + 1] = key;
            perm[k + 1] = v;
            left -= i - 1 - k;
            if (left < 0) {
                spsortcore(x, n, perm, 1, tick);
                return;
            }
        }
        for (int i = 1; i < n; ++i)
            if (!(s[i] < s[i + 1])) {
                spsortcore(x, n, perm, 1, tick);
                return;
            }
        return;
    }
    for (int i = 1; i < n; ++i)
        if (!(x[perm[i]] < x[perm[i + 1]])) {
            spsortcore(x, n, perm, 1, tick);
            return;
        }
}

}  // namespace

void SPSORT(TarrayD& X, int N, TarrayI& IPERM, int KFLAG, int& IER, int startindex) {
    IER = 0;
    if (N < 1) {
        IER = 1;
        return;
    }
    if (std::abs(KFLAG) != 1 && std::abs(KFLAG) != 2) {
        IER = 2;
        return;
    }
    // The values x(k) = X[startindex + k - 1], k = 1..N.
    if (startindex < 0) throw TarrayBoundsError(0, X.length());
    (void)X[static_cast<std::size_t>(startindex) + N - 1];
    // The permutation array is kept when it has the right length already,
    // so a caller that sorts again and again allocates nothing.
    if (IPERM.length() != static_cast<std::size_t>(N) + 1) IPERM = TarrayI(static_cast<std::size_t>(N) + 1);
    if (startindex >= 1) {
        spsortcore(X.data() + startindex - 1, N, IPERM.data(), KFLAG);
        return;
    }
    // Values from slot 0: sorted in a copy that starts at slot 1.
    std::vector<double> shifted(static_cast<std::size_t>(N) + 1);
    std::copy(X.data(), X.data() + N, shifted.begin() + 1);
    spsortcore(shifted.data(), N, IPERM.data(), KFLAG);
    std::copy(shifted.begin() + 1, shifted.end(), X.data());
}

namespace {
// The Jacobi sweeps a principal coordinates start usually takes, for its
// progress.
constexpr double nmdsstartsweeps = 10;
}  // namespace

NmdsEngine::NmdsEngine(const TarrayDD& carr, int M_, int p_, std::function<void()> meanwhile_)
    : M(M_), p(p_), meanwhile(std::move(meanwhile_)), carr_(carr) {
    if (M < 2) throw StelkError("At least 2 rows required");
    ntbnd = M * (M - 1) / 2;
    prep();
}

void NmdsEngine::prep() {
    const auto T = static_cast<std::size_t>(ntbnd) + 1;
    nbdwk1 = TarrayI(T);
    nbdwk2 = TarrayI(T);
    nbdrnklo = TarrayI(T);
    nbdrnkhi = TarrayI(T);
    TarrayD values(T);
    int pair = 0;
    for (int i = 1; i < M; ++i)
        for (int j = i + 1; j <= M; ++j) {
            ++pair;
            nbdwk1[pair] = i;
            nbdwk2[pair] = j;
            values[pair] = carr_[i][j];
        }
    // SPSORT with KFLAG 2, stoppable on a large table.
    TarrayI perm(T);
    spsortcore(values.data(), ntbnd, perm.data(), 2, meanwhile ? &meanwhile : nullptr);
    // Blocks of equal dissimilarities share the rank range lo..hi.
    int lo = 1;
    while (lo <= ntbnd) {
        int hi = lo;
        while (hi < ntbnd && values[hi + 1] == values[lo]) ++hi;
        for (int l = lo; l <= hi; ++l) {
            nbdrnklo[perm[l]] = lo;
            nbdrnkhi[perm[l]] = hi;
        }
        lo = hi + 1;
    }
    iperm = perm;
}

void NmdsEngine::init(bool pcoinit, TarrayDD& rval) const {
    rval = TarrayDD(static_cast<std::size_t>(p) + 1, static_cast<std::size_t>(M) + 1, 0.0);
    if (!pcoinit) {
        for (int i = 1; i <= M; ++i)
            for (int k = 1; k <= p; ++k) rval[k][i] = rtlRandom();
        return;
    }
    // Each M x M store takes a while to come into use and each pass over it
    // to run, the more so on a loaded machine: a stop is looked for between
    // them and every block of rows.
    auto look = [this] {
        if (meanwhile) meanwhile();
    };
    TarrayDD b(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(M) + 1, 0.0);
    for (int i = 1; i <= M; ++i) {
        if (i % 64 == 0) look();
        for (int j = 1; j <= M; ++j) b[i][j] = -0.5 * carr_[i][j] * carr_[i][j];
    }
    look();
    transform(b);
    look();
    // The Jacobi method whatever M is, without pumping the event loop.
    TarrayD d(static_cast<std::size_t>(M) + 1, 0.0);
    TarrayDD v(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(M) + 1, 0.0);
    look();
    std::int32_t nrot = 0;
    NlProgress progress;
    if (meanwhile || startprogress) progress = [this](double fraction) {
        if (meanwhile) meanwhile();
        // The routine tells the sweeps done out of its 50.
        if (startprogress) startprogress(std::min(1.0, fraction * 50 / nmdsstartsweeps));
        return true;
    };
    jacobieigen(b, M, d, v, nrot, progress);
    eigsort(d, v, M);
    for (int k = 1; k <= p && k <= M; ++k) {
        const double root = d[k] < 0 ? 0 : std::sqrt(d[k]);
        for (int i = 1; i <= M; ++i) rval[k][i] = v[i][k] * root;
    }
}

bool NmdsEngine::normalise(TarrayDD& rval, int M, int p) {
    double ss = 0;
    for (int k = 1; k <= p; ++k) {
        double mean = 0;
        for (int i = 1; i <= M; ++i) mean += rval[k][i];
        mean /= M;
        for (int i = 1; i <= M; ++i) {
            rval[k][i] -= mean;
            ss += rval[k][i] * rval[k][i];
        }
    }
    double norm = std::sqrt(ss);
    const bool coincide = norm == 0;
    if (coincide) norm = 1;
    for (int k = 1; k <= p; ++k)
        for (int i = 1; i <= M; ++i) rval[k][i] /= norm;
    return !coincide;
}

void NmdsEngine::renorm(TarrayDD& rval, int M, int p) {
    if (!normalise(rval, M, p)) nlmessage("All points coincide");
}

void NmdsEngine::mds(TarrayDD& rval) {
    int coincide = 0;
    iterations = run(rval, iperm, coincide, true);
}

int NmdsEngine::run(TarrayDD& rval, TarrayI& ranking, int& coincide, bool tell) const {
    const auto m1 = static_cast<std::size_t>(M) + 1;
    // The working storage of the run, made once: the copy R of the
    // configuration, the pair distances and forces in pair order, the sums
    // of the forces on each point, and the ranking. The loops below read them
    // without bounds checks; the sizes are fixed here.
    (void)rval(static_cast<std::size_t>(p), static_cast<std::size_t>(M));
    const auto T1 = static_cast<std::size_t>(ntbnd) + 1;
    std::vector<double> R(static_cast<std::size_t>(p + 1) * m1), A(static_cast<std::size_t>(p + 1) * m1);
    // Each store of a large table takes a while to come into use: a stop
    // is looked for between them.
    const std::function<void()>* tick = meanwhile ? &meanwhile : nullptr;
    auto ticked = [tick](auto&& store) {
        if (tick) (*tick)();
        return std::move(store);
    };
    std::vector<double> pairdist = ticked(std::vector<double>(T1)), force = ticked(std::vector<double>(T1));
    std::vector<int> rankof = ticked(std::vector<int>(T1));
    RankScratch scratch;
    // The ranking starts from the last one (any permutation of the pairs
    // will do); a ranking that is none starts from the pairs in order.
    bool permutation = ranking.length() == T1;
    std::vector<char> seen(T1, 0);
    for (int l = 1; l <= ntbnd && permutation; ++l) {
        const int q = ranking.data()[l];
        permutation = q >= 1 && q <= ntbnd && !seen[q];
        if (permutation) seen[q] = 1;
    }
    if (!permutation) {
        ranking = TarrayI(T1);
        for (int l = 1; l <= ntbnd; ++l) ranking[l] = l;
    }
    const int* pi = nbdwk1.data();
    const int* pj = nbdwk2.data();
    const int* lo = nbdrnklo.data();
    const int* hi = nbdrnkhi.data();
    int* rank = ranking.data();
    double* conf = rval.data();
    const std::size_t stride = rval.rowlength();
    auto Rk = [&](int k) { return R.data() + static_cast<std::size_t>(k) * m1; };
    auto Ak = [&](int k) { return A.data() + static_cast<std::size_t>(k) * m1; };
    const float mf = static_cast<float>(M);
    const float m3 = mf * mf * mf;  // single precision, as the step size has always been formed
    double step = 1.0 / static_cast<double>(m3);
    // Settling: the configuration of lowest rank stress ranked so far, with
    // its ranking, and the iterations since it was found.
    double sumsq = 0;
    for (int l = 1; l <= ntbnd; ++l) sumsq += static_cast<double>(l) * l;
    double lowest = 0;
    std::vector<double> bestconf;
    TarrayI bestranking;
    int sincebest = 0;
    int made = 0;
    for (int iter = 1; iter <= maxiterations; ++iter) {
        // The window's stop request is checked here, on whichever thread
        // runs this start.
        if (eachiteration) eachiteration();
        made = iter;
        if (!normalise(rval, M, p)) {
            ++coincide;
            if (tell) nlmessage("All points coincide");
        }
        for (int k = 1; k <= p; ++k) std::copy(conf + k * stride, conf + k * stride + m1, Rk(k));
        // distcal: distances between the points, pair by pair in pair order
        // (the pairs run along the rows of the upper triangle).
        for (int q = 1; q <= ntbnd; ++q) {
            const int i = pi[q], j = pj[q];
            double s = 0;
            for (int k = 1; k <= p; ++k) s += (Rk(k)[i] - Rk(k)[j]) * (Rk(k)[i] - Rk(k)[j]);
            pairdist[q] = std::sqrt(s);
        }
        if (tick) (*tick)();
        rankpairs(pairdist.data(), ntbnd, rank, scratch, tick);
        if (tick) (*tick)();
        // fcal: how far each pair's present rank lies outside its target
        // block, pair by pair.
        for (int l = 1; l <= ntbnd; ++l) rankof[rank[l]] = l;
        if (settle) {
            double num = 0;
            for (int l = 1; l <= ntbnd; ++l) {
                const double diff = static_cast<double>(lo[rank[l]]) - l;
                num += diff * diff;
            }
            const double stress = sumsq > 0 ? std::sqrt(num / sumsq) : 0;
            if (bestconf.empty() || stress < lowest) {
                lowest = stress;
                bestconf = R;
                bestranking = ranking;
                sincebest = 0;
            } else if (++sincebest == settlepatience) {
                // The points are thrown past the order they seek: shorter
                // steps from here on.
                step /= 2;
                sincebest = 0;
            }
        }
        for (int q = 1; q <= ntbnd; ++q) {
            // lo - l below the block, hi - l above it, else 0 (lo <= hi),
            // without a branch that the random ranks would mispredict.
            const int l = rankof[q];
            force[q] = std::max(lo[q] - l, 0) + std::min(hi[q] - l, 0);
        }
        // The pull of every other point j on point i, F (R_j - R_i) / D, summed
        // over j = 1..M in order. Pair (i, j), i < j, gives point i its term
        // and point j the term negated (exactly the term of the pair seen
        // from j); taking the pairs row by row hands each point its terms in
        // the order of j, so every sum is the sum of the loop over j. Every
        // point moves from the copy R, so the order of points is immaterial.
        std::fill(A.begin(), A.end(), 0.0);
        for (int q = 1; q <= ntbnd; ++q) {
            const double d = pairdist[q];
            if (d == 0) continue;
            const int i = pi[q], j = pj[q];
            for (int k = 1; k <= p; ++k) {
                const double term = force[q] * (Rk(k)[j] - Rk(k)[i]) / d;
                Ak(k)[i] += term;
                Ak(k)[j] += -term;
            }
        }
        double s = 0;
        for (int i = 1; i <= M; ++i)
            for (int k = 1; k <= p; ++k) {
                const double ri = Rk(k)[i];
                const double g = -step * Ak(k)[i];
                conf[k * stride + i] = ri + g;
                s += g * g;
            }
        if (std::sqrt(s) / M < 0.00005) break;
    }
    if (settle && !bestconf.empty()) {
        for (int k = 1; k <= p; ++k)
            std::copy(bestconf.begin() + static_cast<std::ptrdiff_t>(k * m1),
                      bestconf.begin() + static_cast<std::ptrdiff_t>((k + 1) * m1), conf + k * stride);
        ranking = std::move(bestranking);
    }
    return made;
}

void NmdsEngine::mds(TarrayD& vecx, TarrayD& vecy, TarrayD& vecz, bool pcoinit) {
    TarrayDD rval;
    init(pcoinit, rval);
    mds(rval);
    const auto m1 = static_cast<std::size_t>(M) + 1;
    vecx = TarrayD(m1, 0.0);
    vecy = TarrayD(m1, 0.0);
    if (p == 3) vecz = TarrayD(m1, 0.0);
    for (int i = 1; i <= M; ++i) {
        vecx[i] = rval[1][i];
        vecy[i] = rval[2][i];
        if (p == 3) vecz[i] = rval[3][i];
    }
}

double NmdsEngine::stress() const { return stress(iperm); }

double NmdsEngine::stress(const TarrayI& ranking) const {
    double num = 0, den = 0;
    for (int l = 1; l <= ntbnd; ++l) {
        const double diff = static_cast<double>(nbdrnklo[ranking[l]]) - l;
        num += diff * diff;
        den += static_cast<double>(l) * l;
    }
    return den > 0 ? std::sqrt(num / den) : 0;
}

namespace {

// The correlation of a[1..n] and b[1..n]; not finite where it is undefined
// (a constant vector, a single pair).
double correlation(const TarrayD& a, const TarrayD& b, int n) {
    return covariancevec(a, b, n) / (stdevvec(a) * stdevvec(b));
}

// A correlation limited to [lo, 1]; undefined counts as no correlation.
double limitedcorr(const TarrayD& a, const TarrayD& b, int n, double lo) {
    const double r = correlation(a, b, n);
    if (!std::isfinite(r)) return 0;
    return r > 1 ? 1 : (r < lo ? lo : r);
}

}  // namespace

int nmdsmatrices() {
    // In units of a matrix: a table of ints over the pairs is a quarter, of
    // doubles a half.
    const double fixed = 5 * 0.25 + 2 * 0.5 + nmdsruns * 0.25 + 2;
    const double perrun = 2 * 0.5 + 0.25;
    const int together = std::min(nmdsruns, std::max(1, parallelthreads()));
    return static_cast<int>(std::ceil(fixed + together * perrun));
}

double nmdsstartiterations(int M, int p) {
    const double m = M, pairs = m * (m - 1) / 2;
    const double iteration = pairs * std::log2(pairs + 2) + m * m * p;
    return nmdsstartsweeps * m * m * m / iteration;
}

NmdsResult computeNmds(const TarrayDD& carr, int M, int p, const TarrayDD& Y, int n, const TarrayDD& env, int envN,
                       const std::function<void(int run)>& beforerun, const std::function<void()>& eachiteration,
                       const std::function<void()>& meanwhile, const std::function<void(double done)>& progress) {
    NmdsEngine engine(carr, M, p, meanwhile);
    engine.settle = true;
    // The work done, in iterations: those made, those a run that ended
    // early did not need, and the share of the first start done.
    const double startwork = nmdsstartiterations(M, p);
    const double allwork = startwork + static_cast<double>(nmdsruns) * engine.maxiterations;
    std::atomic<long long> iterationsdone{0};
    std::atomic<double> startdone{0};
    // Runs on other threads tell at the same time: one at a time, and the
    // share told never goes back.
    std::mutex telling;
    double told = 0;
    auto tell = [&] {
        if (!progress) return;
        const std::lock_guard<std::mutex> lock(telling);
        const double done = std::min(1.0, (startdone.load() * startwork + static_cast<double>(iterationsdone.load())) / allwork);
        if (done <= told) return;
        told = done;
        progress(done);
    };
    engine.eachiteration = [&] {
        if (eachiteration) eachiteration();
        ++iterationsdone;
        tell();
    };
    engine.startprogress = [&](double share) {
        startdone = share;
        tell();
    };
    NmdsResult res;
    res.M = M;
    res.p = p;
    res.T = engine.ntbnd;
    const auto T1 = static_cast<std::size_t>(res.T) + 1;
    const auto m1 = static_cast<std::size_t>(M) + 1;
    res.beststress = 2147483647.0;
    res.shepvec1 = TarrayD(T1, 0.0);
    res.shepvec2 = TarrayD(T1, 0.0);
    // The random starts are drawn in run order, here on one thread. The runs
    // are independent of each other, so they go to all cores, each the run
    // it would be alone; the first also finds its start, the principal
    // coordinates (on a large table that takes as long as a run, and the
    // random runs need not wait for it). The best is then chosen in run
    // order (the earliest of equal stresses).
    constexpr int runs = nmdsruns;
    std::vector<TarrayDD> conf(runs + 1);
    std::vector<TarrayI> ranking(runs + 1);
    std::vector<int> coincide(runs + 1, 0);
    for (int r = 2; r <= runs; ++r) engine.init(false, conf[r]);
    std::mutex started;
    int count = 0;
    parallelfor(runs, [&](int k) {
        const int r = k + 1;
        if (beforerun) {
            // In increasing order, whichever thread starts a run.
            const std::lock_guard<std::mutex> lock(started);
            beforerun(++count);
        }
        // Each run starts from the ranking of the dissimilarities (a copy of
        // some megabytes on a large table, made only once it is known that
        // the computation goes on).
        if (meanwhile) meanwhile();
        ranking[r] = engine.iperm;
        if (r == 1) {
            engine.init(true, conf[1]);
            startdone = 1.0;
        }
        const int made = engine.run(conf[r], ranking[r], coincide[r], false);
        iterationsdone += engine.maxiterations - made;
        tell();
    });
    for (int r = 1; r <= runs; ++r)
        for (int c = 0; c < coincide[r]; ++c) nlmessage("All points coincide");
    for (int r = 1; r <= runs; ++r) {
        const double stress = engine.stress(ranking[r]);
        if (stress < res.beststress) {
            res.vec1 = TarrayD(m1, 0.0);
            res.vec2 = TarrayD(m1, 0.0);
            res.vec3 = TarrayD(m1, 0.0);
            for (int i = 1; i <= M; ++i) {
                res.vec1[i] = conf[r][1][i];
                res.vec2[i] = conf[r][2][i];
                if (p == 3) res.vec3[i] = conf[r][3][i];
            }
            for (int l = 1; l <= res.T; ++l) {
                res.shepvec1[l] = engine.nbdrnklo[ranking[r][l]];
                res.shepvec2[l] = l;
            }
            res.beststress = stress;
        }
    }
    if (p == 2)
        principalaxes2d(res.vec1, res.vec2, M);
    else
        principalaxes3d(res.vec1, res.vec2, res.vec3, M);
    for (TarrayD* v : {&res.vec1, &res.vec2, &res.vec3}) {
        if (v == &res.vec3 && p != 3) continue;
        if ((*v)[1] > (*v)[M])
            for (int i = 1; i <= M; ++i) (*v)[i] = -(*v)[i];
    }

    // R^2 of dissimilarity against the separation along each axis.
    TarrayD o(T1), a(T1);
    double* r2[3] = {&res.ax1r2, &res.ax2r2, &res.ax3r2};
    const TarrayD* vecs[3] = {&res.vec1, &res.vec2, &res.vec3};
    for (int k = 0; k < p; ++k) {
        int q = 0;
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j < i; ++j) {
                ++q;
                o[q] = carr[i][j];
                a[q] = std::fabs((*vecs[k])[i] - (*vecs[k])[j]);
            }
        // One pair (two rows), or separations all alike along the axis, fit
        // no line: the R^2 is undefined, not 0.
        const double r = correlation(o, a, res.T);
        *r2[k] = std::isfinite(r) ? std::pow(std::clamp(r, 0.0, 1.0), 2) : MISSING;
    }

    // Correlations of the environmental variables with the axes.
    TarrayD* corrs[3] = {&res.envcorr1, &res.envcorr2, &res.envcorr3};
    for (TarrayD* c : corrs) *c = TarrayD(static_cast<std::size_t>(envN) + 1, 0.0);
    TarrayD col(m1);
    for (int e = 1; e <= envN; ++e) {
        for (int i = 1; i <= M; ++i) col[i] = env[i][e];
        for (int k = 0; k < p; ++k) (*corrs[k])[e] = limitedcorr(*vecs[k], col, M, -1);
    }

    // Column scores by weighted averaging of the row scores.
    res.colscores = TarrayDD(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(p) + 1, 0.0);
    for (int j = 1; j <= n; ++j) {
        double s = 0;
        for (int i = 1; i <= M; ++i)
            if (!ismissing(Y[i][j])) s += Y[i][j];
        if (s == 0) continue;
        for (int k = 0; k < p; ++k) {
            double w = 0;
            for (int i = 1; i <= M; ++i)
                if (!ismissing(Y[i][j])) w += (*vecs[k])[i] * Y[i][j];
            res.colscores[j][k + 1] = w / s;
        }
    }
    return res;
}

const char* nmdsadvice(double stress) {
    if (stress > 0.2)
        return "This is bad. The NMDS distances do not reflect well the original distances, and the Shepard plot is "
               "very scattered.";
    if (stress > 0.15)
        return "This is OK but not great. The NMDS distances partly reflect the original distances, and the Shepard "
               "plot is somewhat scattered.";
    if (stress > 0.1)
        return "This is good. The NMDS distances reflect the original distances quite well, and the Shepard plot is "
               "not very scattered.";
    return "This is almost ideal. The NMDS distances reflect the original distances almost perfectly, and the Shepard "
           "plot shows very little scatter.";
}

}  // namespace stelk
