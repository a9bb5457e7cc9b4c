#include "analyses/timeseries/multitaper2Compute.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <queue>
#include <vector>

#include "analyses/timeseries/seriescheck.h"
#include "numlib/fft.h"
#include "numlib/cpustate.h"
#include "numlib/multitaper.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"

namespace stelk {

namespace {

// SciPy 1.10: [round(scipy.stats.chi2.ppf(q, nu) / nu, 3) for q in
// (0.5, 0.9, 0.95, 0.99, 0.999)], nu = 1..16.
constexpr double chi2table[16][5] = {
    {0.455, 2.706, 3.841, 6.635, 10.828}, {0.693, 2.303, 2.996, 4.605, 6.908}, {0.789, 2.084, 2.605, 3.782, 5.422},
    {0.839, 1.945, 2.372, 3.319, 4.617},  {0.870, 1.847, 2.214, 3.017, 4.103}, {0.891, 1.774, 2.099, 2.802, 3.743},
    {0.907, 1.717, 2.010, 2.639, 3.475},  {0.918, 1.670, 1.938, 2.511, 3.266}, {0.927, 1.632, 1.880, 2.407, 3.097},
    {0.934, 1.599, 1.831, 2.321, 2.959},  {0.940, 1.570, 1.789, 2.248, 2.842}, {0.945, 1.546, 1.752, 2.185, 2.742},
    {0.949, 1.524, 1.720, 2.130, 2.656},  {0.953, 1.505, 1.692, 2.082, 2.580}, {0.956, 1.487, 1.666, 2.039, 2.513},
    {0.959, 1.471, 1.644, 2.000, 2.453}};

// SciPy 1.10: [float("%.4g" % scipy.stats.f.ppf(q, 2, d)) for q in
// (0.5, 0.9, 0.95, 0.99, 0.995, 0.999)], d = 2, 4, ..., 14.
constexpr double ftable[7][6] = {{1.0, 9.0, 19.0, 99.0, 199.0, 999.0},       {0.8284, 4.325, 6.944, 18.0, 26.28, 61.25},
                                 {0.7798, 3.463, 5.143, 10.92, 14.54, 27.0}, {0.7568, 3.113, 4.459, 8.649, 11.04, 18.49},
                                 {0.7435, 2.924, 4.103, 7.559, 9.427, 14.91}, {0.7348, 2.807, 3.885, 6.927, 8.51, 12.97},
                                 {0.7286, 2.726, 3.739, 6.515, 7.922, 11.78}};

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define STELK_BOUNDS __attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off")))
#else
#define STELK_BOUNDS
#endif

typedef double v8d __attribute__((vector_size(64)));
typedef long long v8l __attribute__((vector_size(64)));
typedef v8d v8du __attribute__((aligned(8), may_alias));

// A lower bound of the red-noise misfit over 0 <= ra <= rho <= rb < 1, for
// the frequencies with cos theta in c[0..n-1] and smoothed values a[0..n-1]
// (max(|value|, 1e-12) when the misfit compares logarithms). At each
// frequency the red-noise value lies between its numerator's smallest value
// over its denominator's largest and the other way round (the denominator is
// a parabola in rho with its vertex at cos theta), and the squared distance
// of the smoothed value to that range is the least the term can be.
// Distances of logarithms are bounded from below without taking any:
// ln x >= (e - 1) ln 2 + 2 (m - 1) / (m + 1) for x = m 2^(e-1) >= 1,
// 1 <= m < 2. Eight frequencies at a time, in vectors; the bound only
// steers the search, and rounding in it is covered by the search's margin.
STELK_BOUNDS double redbound(const double* c, const double* a, std::size_t n, double white, double ra, double rb,
                             bool logs) {
    const double nmax = white * (1.0 - ra * ra), nmin = white * (1.0 - rb * rb);
    const v8d one = {1, 1, 1, 1, 1, 1, 1, 1};
    v8d sum = {};
    std::size_t q = 0;
    for (; q + 8 <= n; q += 8) {
        const v8d cq = *reinterpret_cast<const v8du*>(c + q), aq = *reinterpret_cast<const v8du*>(a + q);
        const v8d da = one - 2.0 * ra * cq + ra * ra, db = one - 2.0 * rb * cq + rb * rb;
        const v8d dmax = da > db ? da : db;
        const v8d dmin = (cq > ra) & (cq < rb) ? one - cq * cq : (da < db ? da : db);
        v8d d;
        if (logs) {
            // Above the range: ln(lo / a); below it: ln(a / max(hi, 1e-12)).
            const v8l above = nmin > aq * dmax, below = aq * dmin > nmax;
            const v8d hiden = nmax > 1e-12 * dmin ? nmax * one : 1e-12 * dmin;
            const v8d num = above ? nmin * one : below ? aq * dmin : one;
            const v8d den = above ? aq * dmax : below ? hiden : one;
            const v8d x = num / den;
            v8l bits;
            std::memcpy(&bits, &x, sizeof bits);
            // The exponent as a double without an integer conversion, and
            // the mantissa in [1, 2).
            v8l ebits = (bits >> 52 & 0x7ff) | 0x4330000000000000LL;
            v8d e;
            std::memcpy(&e, &ebits, sizeof e);
            e -= 4503599627370496.0 + 1023.0;
            v8l mbits = (bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL;
            v8d m;
            std::memcpy(&m, &mbits, sizeof m);
            const v8d ln = e * 0.6931471805599453 + 2.0 * (m - 1.0) / (m + 1.0);
            d = x > 1.0 ? ln : v8d{};
        } else {
            const v8d lo = nmin / dmax, hi = nmax / dmin;
            d = aq < lo ? lo - aq : aq > hi ? aq - hi : v8d{};
        }
        sum += d * d;
    }
    double total = 0;
    for (int l = 0; l < 8; ++l) total += sum[l];
    for (; q < n; ++q) {
        // The frequencies left over, one at a time.
        const double cq = c[q], aq = a[q];
        const double da = 1.0 - 2.0 * ra * cq + ra * ra, db = 1.0 - 2.0 * rb * cq + rb * rb;
        const double dmax = std::max(da, db), dmin = cq > ra && cq < rb ? 1.0 - cq * cq : std::min(da, db);
        const double lo = nmin / dmax, hi = nmax / dmin;
        double d;
        if (logs) {
            const double x = aq < lo ? lo / aq : aq > hi ? aq / std::max(hi, 1e-12) : 1.0;
            int e = 0;
            const double m = 2.0 * std::frexp(x, &e);
            d = x > 1.0 ? (e - 1) * 0.6931471805599453 + 2.0 * (m - 1.0) / (m + 1.0) : 0.0;
        } else {
            d = aq < lo ? lo - aq : aq > hi ? aq - hi : 0.0;
        }
        total += d * d;
    }
    return total;
}

// The misfit between the smoothed spectrum and the red-noise spectrum of
// lag-one correlation rho with the given white level, over q = 1..M.
struct RedNoiseFit {
    const std::vector<double>& costheta;  // cos of pi f_q / f_Nyquist (pi as 3.1415926)
    const std::vector<double>& logmed;    // ln max(|specmed|, 1e-12)
    const std::vector<double>& med;       // max(|specmed|, 1e-12) when logs, specmed otherwise
    double white;
    bool logs;
    double mse(double rho) const {
        double sum = 0;
        const double num = white * (1.0 - rho * rho);
        for (std::size_t q = 0; q < costheta.size(); ++q) {
            const double R = num / (1.0 - 2.0 * rho * costheta[q] + rho * rho);
            const double d = logs ? logmed[q] - std::log(std::max(std::fabs(R), 1e-12)) : med[q] - R;
            sum += d * d;
        }
        return sum;
    }
    // A lower bound of mse over 0 <= ra <= rho <= rb < 1; see redbound.
    double lowerbound(double ra, double rb) const {
        return redbound(costheta.data(), med.data(), costheta.size(), white, ra, rb, logs);
    }
};

// The first value of the grid 0, 0.001, ..., 0.998 (made by repeated
// addition, as 0.001 steps add up in double arithmetic) at which mse is
// smallest. Rather than evaluating all 999, the grid is searched by branch
// and bound, best first: stretches of the grid are taken in the order of
// their lower bounds; a stretch of one value is evaluated, a longer one is
// halved. The search ends when the smallest bound left exceeds the best
// value found (with a margin of a relative 1e-9 for the rounding of both):
// no value left out can then be at or below the smallest, so the choice is
// that of the whole grid.
double robustrho(const RedNoiseFit& fit, const std::function<void()>& between) {
    std::vector<double> grid;
    for (double rho = 0; rho <= 0.999; rho += 0.001) grid.push_back(rho);
    struct Stretch {
        double bound;
        std::size_t i0, i1;
        bool operator<(const Stretch& o) const { return bound > o.bound; }
    };
    std::priority_queue<Stretch> open;
    open.push({0.0, 0, grid.size() - 1});
    double best = 1e30, rho = -1;
    std::size_t at = grid.size();
    while (!open.empty()) {
        const Stretch s = open.top();
        if (s.bound > best * (1 + 1e-9)) break;
        open.pop();
        if (s.i0 == s.i1) {
            if (between) between();
            const double v = fit.mse(grid[s.i0]);
            // The first of equal values.
            if (v < best || (v == best && s.i0 < at)) {
                best = v;
                rho = grid[s.i0];
                at = s.i0;
            }
            continue;
        }
        const std::size_t mid = (s.i0 + s.i1) / 2;
        open.push({fit.lowerbound(grid[s.i0], grid[mid]), s.i0, mid});
        open.push({fit.lowerbound(grid[mid + 1], grid[s.i1]), mid + 1, s.i1});
    }
    return best < 1e30 ? rho : -1;
}

// The running median of v[0..M-1] over the windows max(0, j - half) ..
// min(M - 1, j + half), the lower middle value of an even count, into
// out[0..M-1]. The values are ranked once (equal values by position, so
// every value has a rank of its own); each window's ranks are counted in a
// Fenwick tree, which adds, removes and finds the middle rank in log M
// steps. Blocks of windows are independent of each other.
void runningmedian(const double* v, std::int32_t M, std::int32_t half, double* out) {
    const std::size_t m = static_cast<std::size_t>(M);
    // A key whose unsigned order is the order of the (finite) doubles.
    auto key = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b >> 63 ? ~b : b | (std::uint64_t{1} << 63);
    };
    // Kept from call to call (see multitaperspec); named through references
    // so that the loop's other threads use this thread's arrays.
    thread_local std::vector<std::pair<std::uint64_t, std::int32_t>> keptsorted;
    thread_local std::vector<std::int32_t> keptrank;
    std::vector<std::pair<std::uint64_t, std::int32_t>>& sorted = keptsorted;
    std::vector<std::int32_t>& rank = keptrank;
    sorted.resize(m);
    rank.resize(m);
    for (std::size_t i = 0; i < m; ++i) sorted[i] = {key(v[i]), static_cast<std::int32_t>(i)};
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < m; ++i) rank[static_cast<std::size_t>(sorted[i].second)] = static_cast<std::int32_t>(i) + 1;
    std::int32_t top = 1;
    while (2 * top <= M) top *= 2;
    // One block per thread (each block fills its first window afresh), at
    // least a thousand windows each.
    const std::int32_t nblocks = std::max(1, std::min(parallelthreads(), M / 1024));
    const std::int32_t blocksize = (M + nblocks - 1) / nblocks;
    parallelfor(nblocks, [&](int b) {
        thread_local std::vector<std::int32_t> tree;
        tree.assign(m + 1, 0);
        auto add = [&](std::int32_t i, std::int32_t by) {
            for (std::int32_t r = rank[static_cast<std::size_t>(i)]; r <= M; r += r & -r) tree[static_cast<std::size_t>(r)] += by;
        };
        // The rank of the k-th smallest value in the window.
        auto kth = [&](std::int32_t k) {
            std::int32_t at = 0;
            for (std::int32_t step = top; step > 0; step /= 2)
                if (at + step <= M && tree[static_cast<std::size_t>(at + step)] < k) {
                    at += step;
                    k -= tree[static_cast<std::size_t>(at)];
                }
            return at + 1;
        };
        const std::int32_t j0 = b * blocksize, j1 = std::min(M, j0 + blocksize);
        std::int32_t lo = std::max(0, j0 - half), hi = lo - 1;
        for (std::int32_t j = j0; j < j1; ++j) {
            const std::int32_t wantlo = std::max(0, j - half);
            const std::int32_t wanthi = static_cast<std::int32_t>(std::min<std::int64_t>(M - 1, static_cast<std::int64_t>(j) + half));
            for (; hi < wanthi; ++hi) add(hi + 1, 1);
            for (; lo < wantlo; ++lo) add(lo, -1);
            out[j] = v[static_cast<std::size_t>(sorted[static_cast<std::size_t>(kth((hi - lo + 2) / 2) - 1)].second)];
        }
    });
}

}  // namespace

double chi2factor(int nu, int level) { return chi2table[nu - 1][level - 1]; }
double fquantile2(int d, int level) { return ftable[d / 2 - 1][level - 1]; }

std::int32_t multitaperlength(std::int32_t N) {
    std::int32_t e = 0;
    for (std::int32_t m = N - 1; m > 0; m /= 2) ++e;
    const std::int32_t p = std::int32_t{1} << e;
    return p <= 1024 ? 1024 : p;
}

MultitaperResult multitaperspec(const TarrayD& a, std::int32_t N, const MultitaperOptions& opt,
                                const std::function<void()>& between) {
    const auto look = [&between] {
        if (between) between();
    };
    cleanvectorstate();
    const int K = opt.K;
    if (K < 2 || K > 8) throw StelkError("The number of tapers must be between 2 and 8");
    if (K > N || N <= 2 * opt.NW) throw StelkError("Too few values for the number of tapers");
    const double dt = opt.dt;
    MultitaperResult r;
    const std::int32_t T = multitaperlength(N);
    const double ddf = 1.0 / (T * dt);
    r.df = ddf;
    const double fnynew = 0.5 / dt;
    const std::int32_t nhigh = static_cast<std::int32_t>((fnynew + 0.1 * ddf) / ddf);
    const std::int32_t M = nhigh;  // nf - 1 with the lowest frequency 0
    r.M = M;
    const double fR = 1.0 / (N * dt);
    r.nbnd = static_cast<int>(2.0 * opt.NW * fR / ddf);
    const int nR = static_cast<int>(fR / ddf);

    TarrayD x(static_cast<std::size_t>(N) + 1);
    double mean = 0;
    for (std::int32_t i = 1; i <= N; ++i) mean += a[i];
    mean /= N;
    bool constant = true;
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
        r.rhoraw = (lag / (N - 1)) / (s2 / N);
    }
    for (int l = 1; l <= 4; ++l) r.conf[l] = chi2factor(2 * K, l);
    for (int l = 1; l <= 6; ++l) r.fconf[l] = fquantile2(2 * K - 2, l);
    const double fcrit = r.fconf[opt.iper];
    double c = 0;
    if (opt.iresh == 1 && opt.isignal != 2) c = r.conf[std::min(opt.iper, 4)];

    std::vector<double> tapers, tapsum;
    TarrayD el;
    slepiantapers(N, K, opt.NW, laterprecision, tapers, el, tapsum);
    look();
    double v = 1.0;
    if (opt.inorm == 2) v = 1.0 / dt;
    if (opt.inorm == 1) v = N;

    // Eigencoefficients of taper k at frequency q: yr[k M + q - 1] + i
    // yi[k M + q - 1]. The tapers' transforms are independent of each other.
    const std::size_t nf = static_cast<std::size_t>(M);
    // The large working arrays are kept from call to call (as the
    // transforms' buffers are): fresh memory of their size costs more to
    // fault in than the work done in it. Every entry is written before it
    // is read. They are named through references, so that the loops' other
    // threads use this thread's arrays.
    thread_local std::vector<double> kept[6];
    std::vector<double>&yr = kept[0], &yi = kept[1], &costheta = kept[2], &logmed = kept[3], &med = kept[4],
                       &bgcos = kept[5];
    yr.resize(nf * K);
    yi.resize(nf * K);
    parallelfor(K, [&](int k) {
        look();
        // The tapered series as complex points, padded with zeros.
        thread_local std::vector<double> buf;
        buf.resize(2 * static_cast<std::size_t>(T));
        const double* taper = tapers.data() + static_cast<std::size_t>(k) * N;
        for (std::int32_t i = 0; i < N; ++i) {
            buf[2 * static_cast<std::size_t>(i)] = x[i + 1] * taper[i];
            buf[2 * static_cast<std::size_t>(i) + 1] = 0.0;
        }
        std::fill(buf.begin() + 2 * static_cast<std::ptrdiff_t>(N), buf.end(), 0.0);
        fftcore(buf.data(), T, 1);
        double* re = yr.data() + static_cast<std::size_t>(k) * nf;
        double* im = yi.data() + static_cast<std::size_t>(k) * nf;
        for (std::size_t q = 0; q < nf; ++q) {
            re[q] = buf[2 * q] / v;
            im[q] = buf[2 * q + 1] / v;
        }
    });

    for (TarrayD* o : {&r.specraw, &r.specmed, &r.specresh, &r.harmonic, &r.specback, &r.ftest})
        o->setlength(static_cast<std::size_t>(M) + 1, 0.0);
    std::vector<double> lambda(static_cast<std::size_t>(K));
    for (int k = 1; k <= K; ++k) lambda[static_cast<std::size_t>(k - 1)] = el[k];
    double avar = 0;
    if (opt.ispec == 1) {
        for (std::int32_t i = 1; i <= N; ++i) avar += x[i] * x[i];
        if (opt.inorm == 1) avar /= static_cast<double>(N) * N;
        if (opt.inorm == 2) avar *= dt * dt;
    }
    // The spectrum and the F statistic, frequency by frequency, and the
    // cosines that the red-noise fit (pi as 3.1415926) and the background
    // take: blocks of frequencies are independent of each other.
    const double pi = 3.141592653589793;
    const bool fitting = opt.ismooth == 1 && opt.inoise != 2, rednoise = opt.isignal != 2 && opt.inoise < 2;
    for (std::vector<double>* v : {&costheta, &logmed, &med, &bgcos}) v->resize(nf);
    const std::size_t blocksize = 1024, nblocks = (nf + blocksize - 1) / blocksize;
    parallelfor(static_cast<int>(nblocks), [&](int b) {
        if (b % 16 == 0) look();
        const std::size_t j0 = static_cast<std::size_t>(b) * blocksize, nb = std::min(blocksize, nf - j0);
        thread_local std::vector<double> s, S, weights, dof;
        S.resize(nb);
        if (opt.ispec == 0) {
            for (std::size_t j = 0; j < nb; ++j) {
                double sum = 0;
                for (int k = 0; k < K; ++k) {
                    const std::size_t at = static_cast<std::size_t>(k) * nf + j0 + j;
                    sum += (yr[at] * yr[at] + yi[at] * yi[at]) / (el[k + 1] * K);
                }
                S[j] = sum;
            }
        } else {
            s.resize(nb * K);
            weights.resize(s.size());
            dof.resize(nb);
            for (int k = 0; k < K; ++k)
                for (std::size_t j = 0; j < nb; ++j) {
                    const std::size_t at = static_cast<std::size_t>(k) * nf + j0 + j;
                    s[static_cast<std::size_t>(k) * nb + j] = (yr[at] * yr[at] + yi[at] * yi[at]) / avar;
                }
            adaptiveweights(s.data(), nb, lambda.data(), K, S.data(), weights.data(), dof.data());
            for (double& w : S) w = std::fabs(w * avar);
        }
        double rek[8], imk[8];
        for (std::size_t j = 0; j < nb; ++j) {
            const std::int32_t q = static_cast<std::int32_t>(j0 + j) + 1;
            r.specraw[q] = r.specresh[q] = r.harmonic[q] = S[j];
            for (int k = 0; k < K; ++k) {
                rek[k] = yr[static_cast<std::size_t>(k) * nf + j0 + j];
                imk[k] = yi[static_cast<std::size_t>(k) * nf + j0 + j];
            }
            double mur = 0, mui = 0;
            r.ftest[q] = harmonicF(rek, imk, tapsum.data(), K, mur, mui);
        }
        for (std::size_t j = j0; j < j0 + nb && fitting; ++j)
            costheta[j] = std::cos(3.1415926 * (static_cast<std::int32_t>(j) * ddf) / fnynew);
        for (std::size_t j = j0; j < j0 + nb && rednoise; ++j)
            bgcos[j] = std::cos(pi * (static_cast<std::int32_t>(j) * ddf) / fnynew);
    });

    // Values close to the largest double can overflow the squared
    // transforms: no such number is shown, nor smoothed.
    if (!allfinite(r.specraw, M)) throw StelkError(tooLargeMessage);
    double wraw = 0;
    for (std::int32_t q = 1; q <= M; ++q) wraw += r.specraw[q];
    wraw /= M;
    double white = wraw;
    double rhorob = r.rhoraw;
    if (opt.ismooth == 1) {
        const double width = opt.fsmooth / ddf;
        const std::int32_t half = width < 2.0 * M ? static_cast<std::int32_t>(width) / 2 : M;
        runningmedian(r.specraw.data() + 1, M, half, r.specmed.data() + 1);
        look();
        white = 0;
        for (std::int32_t j = 1; j <= M; ++j) white += r.specmed[j];
        white /= M;
        if (opt.inoise != 2) {
            for (std::size_t j = 0; j < nf; ++j) {
                const double m = r.specmed[j + 1];
                med[j] = opt.ilog != 0 ? std::max(std::fabs(m), 1e-12) : m;
                logmed[j] = std::log(std::max(std::fabs(m), 1e-12));
            }
            const RedNoiseFit fit{costheta, logmed, med, white, opt.ilog != 0};
            const double rho = robustrho(fit, between);
            if (rho >= 0) rhorob = rho;
        }
    }
    r.whiteraw = wraw;
    r.whiterob = white;
    r.rhorob = rhorob;
    r.tauraw = r.rhoraw > 0 ? -dt / std::log(r.rhoraw) : 1e16;
    r.taurob = rhorob > 0 ? -dt / std::log(rhorob) : 1e16;

    for (std::int32_t q = 1; q <= M; ++q) {
        double bg;
        if (opt.isignal == 2)
            bg = 0;
        else if (opt.inoise >= 2)
            bg = r.specmed[q] * r.conf[1];
        else {
            const double cth = bgcos[static_cast<std::size_t>(q - 1)];
            if (opt.ismooth == 1)
                bg = white * (1 - rhorob * rhorob) / (1 - 2 * rhorob * cth + rhorob * rhorob);
            else
                bg = wraw * (1 - r.rhoraw * r.rhoraw) / (1 - 2 * r.rhoraw * cth + r.rhoraw * r.rhoraw);
        }
        r.specback[q] = bg;
    }

    if (opt.iresh == 1) {
        std::vector<char> line(static_cast<std::size_t>(M) + 1, 0), reshaped(line.size(), 0);
        for (std::int32_t q = std::max(r.nbnd, 1); q <= M; ++q)
            line[static_cast<std::size_t>(q)] = r.ftest[q] > fcrit && r.specraw[q] > c * r.specback[q];
        for (std::int32_t q = std::max(r.nbnd, 1); q <= M; ++q) {
            if (reshaped[static_cast<std::size_t>(q)] || !line[static_cast<std::size_t>(q)]) continue;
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
            for (std::int32_t j = lo2; j <= hi2; ++j) r.harmonic[j] = P / (hi2 - lo2 + 1);
        }
    }
    if (opt.isignal == 2)
        for (std::int32_t q = 1; q <= M; ++q) r.specback[q] = r.specresh[q];
    // Values close to the largest double can still overflow the squared
    // transforms: no such number is shown.
    for (const TarrayD* v : {&r.specraw, &r.specmed, &r.specresh, &r.harmonic, &r.specback})
        if (!allfinite(*v, M)) throw StelkError(tooLargeMessage);
    return r;
}

}  // namespace stelk
