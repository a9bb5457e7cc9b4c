#include "analyses/timeseries/multitaper2Compute.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "analyses/timeseries/seriescheck.h"
#include "numlib/fft.h"
#include "numlib/cpustate.h"
#include "numlib/multitaper.h"
#include "numlib/nlmessage.h"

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
    for (std::size_t i = 0; i < last; i += step) at(i);
    at(last);
    for (std::size_t i = 0; i < last; i += step) search(i, std::min(last, i + step));
    // The first value below 1e30 that no other undercuts.
    double rho = -1, smallest = 1e30;
    for (std::size_t i = 0; i <= last; ++i)
        if (value[i] >= 0 && value[i] < smallest) {
            smallest = value[i];
            rho = grid[i];
        }
    return rho;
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

MultitaperResult multitaperspec(const TarrayD& a, std::int32_t N, const MultitaperOptions& opt) {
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
    double v = 1.0;
    if (opt.inorm == 2) v = 1.0 / dt;
    if (opt.inorm == 1) v = N;

    // Eigencoefficients: ta[q][k] + i tai[q][k] of taper k at frequency q.
    TarrayDD ta(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(K) + 1);
    TarrayDD tai(ta.length(), ta.rowlength());
    TarrayD re(static_cast<std::size_t>(T) + 1), im(re.length());
    for (int k = 1; k <= K; ++k) {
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
        for (std::int32_t i = 1; i <= N; ++i) avar += x[i] * x[i];
        if (opt.inorm == 1) avar /= static_cast<double>(N) * N;
        if (opt.inorm == 2) avar *= dt * dt;
    }
    std::vector<double> S(static_cast<std::size_t>(M));
    if (opt.ispec == 0) {
        for (std::int32_t q = 1; q <= M; ++q) {
            double sum = 0;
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
        for (double& v : S) v = std::fabs(v * avar);
    }
    for (std::int32_t q = 1; q <= M; ++q) {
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
    double rhorob = r.rhoraw;
    if (opt.ismooth == 1) {
        // Running median over B frequencies, the lower middle value of an
        // even count.
        // The window's values are kept sorted: as it moves one frequency on,
        // at most one value leaves and one enters.
        const double width = opt.fsmooth / ddf;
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
            for (; lo < wantlo; ++lo) window.erase(std::lower_bound(window.begin(), window.end(), r.specraw[lo]));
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
