/*
 * Fits a first-order autoregressive time constant to an unevenly sampled series, then judges the
 * series' spectrum against simulations of that process. computeredfit drives the run: gettau
 * averages the fits of half-overlapping segments, makear1 turns the resulting tau into simulated
 * series, and redfitspectra transforms data and simulations together over the same trigonometric
 * tables. computeredfit then scales the spectra to a common area and derives the bias correction,
 * percentile curves, chi-square factors and runs test. TarrayD vectors hold values from index 1,
 * while the plain buffers start at 0. Conditions that leave no result throw StelkError; milder
 * ones go through the warn callback.
 */
#include "analyses/timeseries/redfitCompute.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "numlib/minimize.h"
#include "numlib/cpustate.h"
#include "numlib/distrib.h"
#include "numlib/geometry.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

constexpr double pi = 3.141592653589793;

// The points of segment k (1..n50) start after this one.
int segmentstart(int k, int M) { return (k - 1) * M / 2; }

// Brent's minimisation of redfitls over the bracket (ax, bx, cx), at most
// 100 iterations.
double brent(double ax, double bx, double cx, double tol, double& xmin, const TarrayD& t, const TarrayD& x, int n,
             bool& failed, const RedfitWarn& warn) {
    bool converged = true;
    const double fmin =
        brentminimum(ax, bx, cx, [&](double a) { return redfitls(a, t, x, n); }, tol, 1e-18, 100, xmin, converged);
    // failed is set here but not cleared, so minls can run its three searches and test the flag
    // once.
    if (!converged) {
        failed = true;
        warn("brent: exceed maximum iterations");
    }
    return fmin;
}

// The products of one series (row[0..m-1]) with eight columns of the
// cosine and sine tables (point j's eight entries at c[8 j], s[8 j]): the
// sums stay in registers (pairs of doubles) while the points pass.
void chunkproducts(const double* row, std::size_t m, const double* c, const double* s, double* ac, double* as) {
    typedef double pair __attribute__((vector_size(16)));
    // Copying through memcpy lets the tables be read at any address, with no 16-byte alignment
    // required.
    auto load = [](const double* p) {
        pair v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    pair c0 = {0, 0}, c1 = c0, c2 = c0, c3 = c0, s0 = c0, s1 = c0, s2 = c0, s3 = c0;
    // Each step reads eight entries from both tables, even when fewer columns are in use, so the
    // caller must provide full chunks of eight.
    for (std::size_t j = 0; j < m; ++j, c += 8, s += 8) {
        const pair v = {row[j], row[j]};
        c0 += v * load(c);
        c1 += v * load(c + 2);
        c2 += v * load(c + 4);
        c3 += v * load(c + 6);
        s0 += v * load(s);
        s1 += v * load(s + 2);
        s2 += v * load(s + 4);
        s3 += v * load(s + 6);
    }
    const pair cs[] = {c0, c1, c2, c3}, ss[] = {s0, s1, s2, s3};
    for (int k = 0; k < 4; ++k) {
        ac[2 * k] = cs[k][0];
        ac[2 * k + 1] = cs[k][1];
        as[2 * k] = ss[k][0];
        as[2 * k + 1] = ss[k][1];
    }
}

// Mean and variance (divisor n - 1, with the two-pass correction) of
// data[1..n].
void avevar(const TarrayD& data, int n, double& ave, double& var) {
    ave = 0;
    for (int j = 1; j <= n; ++j) ave += data[j];
    ave /= n;
    // ep would be zero in exact arithmetic; what it collects is the rounding error of the mean,
    // which the last line takes out of s. For 1, 2, 3, 4 the mean is 2.5, s is 5 and the variance
    // 5/3. n must be at least 2.
    double s = 0, ep = 0;
    for (int j = 1; j <= n; ++j) {
        const double d = data[j] - ave;
        ep += d;
        s += d * d;
    }
    var = (s - ep * ep / n) / (n - 1);
}

// Lag-one autocorrelation estimate.
double rhoest(int n, const TarrayD& x) {
    // No mean is subtracted, so the series must already be centred. The first value enters the
    // numerator only, which lets the ratio pass 1: for the values 2, 1 it is 2 / 1 = 2. tauest
    // therefore limits the result.
    double sum1 = 0, sum2 = 0;
    for (int i = 2; i <= n; ++i) {
        sum1 += x[i] * x[i - 1];
        sum2 += x[i] * x[i];
    }
    return sum1 / sum2;
}

// The AR(1) coefficient of one segment, the time axis reversed. False
// after a failed minimisation; rho is NaN when the fit gives no
// coefficient in (0, 1).
bool tauest(const TarrayD& t, const TarrayD& x, int np, const RedfitWarn& warn, bool& showerr, double& rho) {
    // showerr is one flag for the whole run: the first of these warnings clears it and silences
    // the others, in later segments too. Failed minimisations call warn directly and are still
    // reported.
    auto warnonce = [&](const char* text) {
        if (!showerr) return;
        showerr = false;
        warn(text);
    };
    TarrayD twk(static_cast<std::size_t>(np) + 1), xwk(twk.length());
    // Negating the times as well as reversing the order keeps them ascending, as redfitls needs:
    // 1, 2, 4 become -4, -2, -1.
    for (int j = 1; j <= np; ++j) {
        twk[j] = -t[np - j + 1];
        xwk[j] = x[np - j + 1];
    }
    double ave = 0, var = 0;
    avevar(xwk, np, ave, var);
    // Unit variance only sets the size of the least-squares sum; the position of its minimum does
    // not depend on it.
    const double sd = std::sqrt(var);
    for (int j = 1; j <= np; ++j) xwk[j] /= sd;
    const double dx = (twk[np] - twk[1]) / (np - 1);
    double r = rhoest(np, xwk);
    // The logarithm below needs a positive r, and one above 1 would turn the time scale negative,
    // so such estimates are replaced by a start value inside the range.
    if (r <= 0) {
        r = 0.05;
        warnonce("Warning: rho estimation: < 0");
    } else if (r > 1) {
        r = 0.95;
        warnonce("Warning: rho estimation: > 1");
    }
    // Stretches time so that a coefficient r per mean step becomes exp(-1) per unit of scaled
    // time, the point minls searches around. With r = 0.5 and dx = 2, scalt is 0.3466, a step of 2
    // becomes 0.693, and 0.3679 to that power is 0.5 again.
    const double scalt = -std::log(r) / dx;
    for (int j = 1; j <= np; ++j) twk[j] *= scalt;
    double amin = 0;
    bool multiple = false;
    if (!minls(twk, xwk, np, amin, multiple, warn)) {
        warn("Error in MNILS");
        return false;
    }
    if (multiple)
        warnonce("Estimation problem: LS function has > 1 minima");
    else if (amin <= 0)
        warnonce("Estimation problem: a_min =< 0");
    else if (amin >= 1)
        warnonce("Estimation problem: a_min >= 1");
    rho = std::nan("");
    if (amin > 0 && amin < 1) {
        // Undoes the scaling. In the same example amin = 0.3679 gives tau = 1 / 0.3466 = 2.885,
        // and exp(-2 / 2.885) returns rho = 0.5 for one mean step.
        const double tau = -1.0 / (scalt * std::log(amin));
        rho = std::exp(-dx / tau);
    }
    return true;
}

}  // namespace

// Sum of squared errors when each value is predicted from its predecessor by a raised to the time
// gap. The sign is split off because a negative base with a fractional exponent has no real power.
// With a = -0.5, a gap of 2 and a predecessor of 4 the prediction is -1. Times must ascend, or the
// power grows instead of decaying.
double redfitls(double a, const TarrayD& t, const TarrayD& x, int n) {
    double ls = 0;
    const double sign = a > 0 ? 1.0 : (a < 0 ? -1.0 : 0.0);
    const double mag = std::fabs(a);
    for (int i = 2; i <= n; ++i) {
        const double d = x[i] - x[i - 1] * sign * std::pow(mag, t[i] - t[i - 1]);
        ls += d * d;
    }
    return ls;
}

bool minls(const TarrayD& t, const TarrayD& x, int n, double& amin, bool& multiple, const RedfitWarn& warn) {
    // a0 is exp(-1), where the minimum falls if the first estimate in tauest was right. It also
    // divides the range: the first search covers -2 to 2, the second only the part above a0, the
    // third only the part below.
    constexpr double tol = 3e-8, a0 = 0.367879441;
    bool failed = false;
    double a1 = 0, a2 = 0, a3 = 0;
    const double f1 = brent(-2.0, a0, 2.0, tol, a1, t, x, n, failed, warn);
    const double f2 = brent(a0, 0.6839397205, 2.0, tol, a2, t, x, n, failed, warn);
    const double f3 = brent(-2.0, -0.31606027950000004, a0, tol, a3, t, x, n, failed, warn);
    if (failed) {
        warn("Error in MINLS (call to brent)");
        return false;
    }
    // A half-range search that ends at a0 has merely run into its edge and does not count. With a
    // single minimum at 0.5 the first two searches agree there and the third stops at a0, so
    // multiple stays false.
    multiple = (std::fabs(a2 - a1) > 1e-6 && std::fabs(a2 - a0) > 1e-6) ||
               (std::fabs(a3 - a1) > 1e-6 && std::fabs(a3 - a0) > 1e-6);
    // m is a copy of one of the three values, so exact comparison is sound. On a tie the upper
    // half wins, then the lower.
    const double m = std::min({f1, f2, f3});
    amin = m == f2 ? a2 : (m == f3 ? a3 : a1);
    return true;
}

// Averages the bias-corrected coefficients of the segments and converts the mean to a time
// constant with the mean spacing of the whole series. The segment length must exceed 4, which
// computeredfit checks beforehand.
double gettau(const TarrayD& t, const TarrayD& x, int np, int n50, const RedfitWarn& warn, bool& showerr) {
    const int M = redfitsegment(np, n50);
    TarrayD ts(static_cast<std::size_t>(M) + 1), xs(ts.length());
    double sum = 0;
    int used = 0;
    for (int k = 1; k <= n50; ++k) {
        // Consecutive segments share about half their points. The product is formed before
        // halving, so odd lengths do not drift: for M = 5 the starts are 0, 2, 5.
        const int s = segmentstart(k, M);
        for (int j = 1; j <= M; ++j) {
            ts[j] = t[s + j];
            xs[j] = x[s + j];
        }
        detrendvec(ts, xs, M);
        double rho = 0;
        if (!tauest(ts, xs, M, warn, showerr, rho)) throw StelkError("Error in GETTAU");
        // A segment without a coefficient in (0, 1) has no tau to give.
        if (!std::isfinite(rho)) continue;
        // Raises the estimate, which short segments bias downwards: with M = 54 a rho of 0.8
        // becomes (0.8 * 53 + 1) / 50 = 0.868.
        sum += (rho * (M - 1) + 1) / (M - 4);
        ++used;
    }
    const double rhoavg = used > 0 ? sum / used : std::nan("");
    // Written as a negation so that NaN, the mean when no segment was usable, is rejected too. The
    // correction can also push the mean past 1: M = 10 and rho = 0.9 give 9.1 / 6 = 1.52.
    if (!(rhoavg > 0 && rhoavg < 1)) throw StelkError("Error in GETTAU");
    const double D = (t[np] - t[1]) / (np - 1);
    return -D / std::log(rhoavg);
}

// Each value keeps exp(-d / tau) of its predecessor and gets fresh noise for the rest. Given
// unit-variance deviates, the series has unit variance at every point whatever the gaps, so no
// run-in is needed. The generator is passed by reference, so successive series continue one
// stream.
void makear1(const TarrayD& t, int np, double tau, Tgasdev& gauss, TarrayD& red) {
    red.setlength(static_cast<std::size_t>(np) + 1);
    red[1] = gauss.next();
    for (int i = 2; i <= np; ++i) {
        const double d = t[i] - t[i - 1];
        // This is the variance of the added noise, hence the root below. For a gap equal to tau
        // the memory factor is 0.368 and sigma 0.865.
        const double sigma = 1 - std::exp(-2 * d / tau);
        red[i] = std::exp(-d / tau) * red[i - 1] + std::sqrt(sigma) * gauss.next();
    }
}

TarrayD winwgt(const TarrayD& t, int n, RedfitWindow iwin) {
    TarrayD w(static_cast<std::size_t>(n) + 1);
    const double T = t[n] - t[1];
    const double half = n / 2.0;
    double sumsq = 0;
    for (int j = 1; j <= n; ++j) {
        // The window follows the actual times, not the index: p runs from 0 at the first point to
        // n at the last, so uneven gaps get the weight of their true position.
        const double p = n * (t[j] - t[1]) / T;
        const double q = (p - (half - 0.5)) / (half + 0.5);
        switch (iwin) {
            case RedfitWindow::Welch: w[j] = 1 - q * q; break;
            case RedfitWindow::Hanning: w[j] = 0.5 * (1 - std::cos(2 * pi * p / (n - 1))); break;
            case RedfitWindow::Triangle: w[j] = 1 - std::fabs(q); break;
            case RedfitWindow::BlackmanHarris:
                w[j] = 0.4243801 - 0.4973406 * std::cos(2 * pi * p / (n - 1)) + 0.0782793 * std::cos(4 * pi * p / (n - 1));
                break;
            default: w[j] = 1;
        }
        sumsq += w[j] * w[j];
    }
    // Makes the squared weights sum to n, as they do for the rectangle, so the choice of window
    // leaves the overall power level comparable.
    const double scale = std::sqrt(n / sumsq);
    for (int j = 1; j <= n; ++j) w[j] *= scale;
    return w;
}

// df carries a factor 1 / ofac from redfitspectra, which the product removes, so oversampling does
// not narrow the bandwidth. The table is indexed by the enumerator's value and must keep that
// order.
double winbw(RedfitWindow iwin, double df, double ofac) {
    const double factor[] = {1.21, 1.59, 2.0, 1.78, 2.26};
    return df * ofac * factor[static_cast<int>(iwin)];
}

// Overlapping segments are not independent, so the count falls below 2 per segment. With the first
// table entry and n50 = 3, c2 is 0.5 and the result 6 / 1.333 = 4.5. For n50 = 1 the terms in c2
// cancel and leave 2.
double getdof(RedfitWindow iwin, int n50) {
    const double overlap[] = {0.5, 0.344, 0.167, 0.25, 0.096};
    const double c2 = 2 * overlap[static_cast<int>(iwin)] * overlap[static_cast<int>(iwin)];
    return 2 * n50 / (1 + c2 - c2 / n50);
}

RedfitSpectra redfitspectra(const TarrayD& t, const TarrayD& x, int np, double ofac, int n50, RedfitWindow iwin,
                            const std::vector<TarrayD>& simulated, const std::function<void(int percent)>& progress) {
    cleanvectorstate();
    RedfitSpectra r;
    const int M = redfitsegment(np, n50);
    const double D = (t[np] - t[1]) / (np - 1);
    // The grid runs from zero to the mean Nyquist frequency 1 / (2 D). With D = 2, M = 128 and
    // ofac = 4, df is 1/1024 and nfreq 0.25 * 1024 + 1 = 257.
    r.df = 1.0 / (ofac * D * M);
    r.nfreq = static_cast<int>(1.0 / (2 * D) / r.df + 1);
    const int nfreq = r.nfreq;
    const double wz = 2 * pi * r.df;
    const std::size_t nser = 1 + simulated.size(), nf = static_cast<std::size_t>(nfreq), m = static_cast<std::size_t>(M);
    // gall[s nf + f - 1]: series s (0 the data) at frequency f.
    std::vector<double> gall(nser * nf, 0.0);

    // B must stay a multiple of chunk, or the last chunk of a full block would overrun the tables.
    constexpr std::size_t B = 64, chunk = 8;
    // Table entry of point j (0-based) and frequency b of the block: the
    // block's columns in chunks of eight, each chunk point by point.
    auto tableat = [m](int j, int b) {
        const std::size_t bb = static_cast<std::size_t>(b);
        // With m = 100, point 2 and frequency 10 of the block land at 1 * 8 * 100 + 2 * 8 + 2 =
        // 818. Any change here must be matched in chunkproducts and in the offsets b0 * m below.
        return (bb / chunk) * chunk * m + static_cast<std::size_t>(j) * chunk + bb % chunk;
    };
    // Progress counts the frequencies done over all segments; it is given
    // after every chunk of frequencies, so that the interface waits little.
    const long units = static_cast<long>(n50) * std::max(nfreq - 1, 1);
    long done = 0;
    std::vector<double> xx(nser * m), ct(m * B), st(m * B), scc(B), sss(B), stcs(B), rowsum(nser);
    TarrayD ts(m + 1), seg(m + 1);
    for (int k = 1; k <= n50; ++k) {
        const int s0 = segmentstart(k, M);
        for (int j = 1; j <= M; ++j) ts[j] = t[s0 + j];
        const TarrayD w = winwgt(ts, M, iwin);
        // Each series' segment, detrended and weighted; the zero frequency
        // is its mean term.
        for (std::size_t s = 0; s < nser; ++s) {
            const TarrayD& v = s == 0 ? x : simulated[s - 1];
            for (int j = 1; j <= M; ++j) seg[j] = v[s0 + j];
            detrendvec(ts, seg, M);
            double sum = 0;
            double* row = xx.data() + s * m;
            for (int j = 1; j <= M; ++j) {
                row[j - 1] = seg[j] * w[j];
                sum += row[j - 1];
            }
            rowsum[s] = sum;
            gall[s * nf] += sum * sum / M;
        }
        for (int f0 = 2; f0 <= nfreq; f0 += static_cast<int>(B)) {
            // The last block may be short: nfreq = 101 gives blocks of 64 and 36 frequencies, the
            // second ending in a chunk of only four.
            const int nb = std::min(static_cast<int>(B), nfreq - f0 + 1);
            // The Lomb time offsets and the rotated cosines and sines of
            // this block's frequencies at the segment's times.
            std::fill(ct.begin(), ct.end(), 0.0);
            std::fill(st.begin(), st.end(), 0.0);
            for (int b = 0; b < nb; ++b) {
                const double omega = (f0 + b - 1) * wz;
                double C = 0, S = 0;
                for (int j = 1; j <= M; ++j) {
                    C += std::cos(2 * omega * ts[j]);
                    S += std::sin(2 * omega * ts[j]);
                }
                double angle;
                // The angle is chosen so that the products of rotated cosine and sine sum to zero,
                // which lets the two halves of the power simply add. When both sums vanish it is
                // undefined, and the time-weighted sums supply the direction in which (C, S)
                // leaves zero as the frequency is lowered.
                if (std::fabs(S) > 1e-4 || std::fabs(C) > 1e-4) {
                    angle = std::atan2(S, C);
                } else {
                    double tc = 0, tsn = 0;
                    for (int j = 1; j <= M; ++j) {
                        tc += ts[j] * std::cos(2 * omega * ts[j]);
                        tsn += ts[j] * std::sin(2 * omega * ts[j]);
                    }
                    angle = std::atan2(-tc, tsn);
                }
                const double wtau = angle / 2;
                double a = 0, c = 0, d = 0;
                for (int j = 1; j <= M; ++j) {
                    const double arg = omega * ts[j] - wtau;
                    const double cj = std::cos(arg), sj = std::sin(arg);
                    ct[tableat(j - 1, b)] = cj;
                    st[tableat(j - 1, b)] = sj;
                    a += cj * cj;
                    c += sj * sj;
                    d += ts[j] * cj * sj;
                }
                scc[static_cast<std::size_t>(b)] = a;
                sss[static_cast<std::size_t>(b)] = c;
                stcs[static_cast<std::size_t>(b)] = d;
            }
            // Every series against the same tables: the products with the
            // rotated cosines and sines give the two halves of the power.
            // Eight frequencies at a time, their sums held in registers
            // while a series' points pass; the eight columns of the tables
            // stay in cache while all series pass.
            for (std::size_t b0 = 0; b0 < static_cast<std::size_t>(nb); b0 += chunk) {
                const double* cc = ct.data() + b0 * m;
                const double* sc = st.data() + b0 * m;
                for (std::size_t s = 0; s < nser; ++s) {
                    double ac[chunk], as[chunk];
                    chunkproducts(xx.data() + s * m, m, cc, sc, ac, as);
                    double* g = gall.data() + s * nf + static_cast<std::size_t>(f0 - 1) + b0;
                    // chunkproducts fills all eight sums; only those with a real frequency may be
                    // added, or the write would spill into the next series.
                    const std::size_t nq = std::min(chunk, static_cast<std::size_t>(nb) - b0);
                    for (std::size_t q = 0; q < nq; ++q) {
                        const std::size_t bb = b0 + q;
                        // The factor is the root of one half, so re * re + im * im is half of the
                        // cosine product squared over scc plus the sine product squared over sss.
                        const double re = 0.7071067811865475 * ac[q] / std::sqrt(scc[bb]);
                        double im;
                        // With evenly spaced times the rotated sine can vanish at every point at
                        // the highest frequency. Dividing by its sum of squares would then blow
                        // up, so a limiting value takes its place.
                        if (sss[bb] > 1e-4)
                            im = 0.7071067811865475 * as[q] / std::sqrt(sss[bb]);
                        else
                            im = std::fabs(stcs[bb]) > 1e-8 ? 0.0 : 0.7071067811865475 * rowsum[s] / std::sqrt(static_cast<double>(M));
                        g[q] += re * re + im * im;
                    }
                }
                done += static_cast<long>(std::min(chunk, static_cast<std::size_t>(nb) - b0));
                if (progress) progress(static_cast<int>(100 * done / units));
            }
        }
    }
    // r.df * ofac * M equals 1 / D, so this amounts to 2 D / n50: the mean over the segments,
    // expressed as one-sided power per unit of frequency.
    const double scale = 2.0 / (n50 * M * r.df * ofac);
    for (double& v : gall) v *= scale;
    r.frq = TarrayD(nf + 1);
    r.gxx = TarrayD(nf + 1);
    for (int i = 1; i <= nfreq; ++i) {
        r.frq[i] = (i - 1) * r.df;
        r.gxx[i] = gall[static_cast<std::size_t>(i - 1)];
    }
    // The simulations keep the buffer: no second copy of what may be the
    // largest array of the computation.
    gall.erase(gall.begin(), gall.begin() + static_cast<std::ptrdiff_t>(nf));
    // With the data's row removed, simulation s, counted from 0, starts at s * nf.
    r.sims = std::move(gall);
    return r;
}

RedfitResult computeredfit(const TarrayD& t, const TarrayD& x, int np, const RedfitOptions& opt,
                           const RedfitWarn& warn, const std::function<void(int percent)>& progress) {
    const int M = redfitsegment(np, opt.n50);
    // The bias correction of rho divides by M - 4, and a segment needs
    // points to fit a line to.
    if (M <= 4) throw StelkError("Too few points per segment: more values or fewer segments are needed");
    bool showerr = true;
    RedfitResult r;
    r.tau = gettau(t, x, np, opt.n50, warn, showerr);
    r.mctest = opt.montecarlo;
    // One simulation is still needed without Monte Carlo, because the bias correction below
    // divides its spectrum by the theoretical one.
    const int nsim = opt.montecarlo ? 1000 : 1;
    if (progress) progress(0);
    Tgasdev gauss;
    std::vector<TarrayD> simulated(static_cast<std::size_t>(nsim));
    for (std::size_t s = 0; s < simulated.size(); ++s) {
        makear1(t, np, r.tau, gauss, simulated[s]);
        if (progress && s % 100 == 99) progress(0);
    }
    RedfitSpectra sp = redfitspectra(t, x, np, opt.ofac, opt.n50, opt.iwin, simulated, progress);
    simulated.clear();
    const int nout = sp.nfreq;
    const std::size_t nf = static_cast<std::size_t>(nout);
    const double df = sp.df;
    r.nout = nout;
    r.freq = std::move(sp.frq);
    r.gxx = std::move(sp.gxx);
    double area = 0;
    for (int i = 1; i <= nout; ++i) area += r.gxx[i];
    area *= df;
    // Every simulated spectrum scaled to the data's area, then their mean.
    std::vector<double> mean(nf, 0.0);
    for (int s = 0; s < nsim; ++s) {
        double* g = sp.sims.data() + static_cast<std::size_t>(s) * nf;
        double sum = 0;
        for (std::size_t i = 0; i < nf; ++i) sum += g[i];
        // Only the shape of a simulated spectrum matters: if the data's area is 6 and the
        // simulation's 3, every value is doubled.
        const double f = area / (sum * df);
        for (std::size_t i = 0; i < nf; ++i) {
            g[i] *= f;
            mean[i] += g[i];
        }
    }
    double msum = 0;
    for (double& v : mean) msum += (v /= nsim);
    for (double& v : mean) v *= area / (msum * df);

    const double D = (t[np] - t[1]) / (np - 1);
    // D is the same mean spacing as in gettau, so this recovers the averaged coefficient. fN is
    // the last grid frequency.
    const double rho = std::exp(-D / r.tau), fN = r.freq[nout];
    r.gredth = TarrayD(nf + 1);
    double gsum = 0;
    for (int i = 1; i <= nout; ++i) {
        // The theoretical first-order spectrum, before scaling: for rho = 0.5 it falls from 0.75 /
        // 0.25 = 3 at zero frequency to 0.75 / 2.25 = 1/3 at fN.
        r.gredth[i] = (1 - rho * rho) / (1 - 2 * rho * std::cos(pi * r.freq[i] / fN) + rho * rho);
        gsum += r.gredth[i];
    }
    for (int i = 1; i <= nout; ++i) r.gredth[i] *= area / (gsum * df);
    r.corr = TarrayD(nf + 1);
    r.gxxc = TarrayD(nf + 1);
    for (int i = 1; i <= nout; ++i) {
        // corr tells how far uneven sampling distorts a known spectrum. Where the simulated mean
        // is 3 and theory says 2, corr is 1.5 and a data value of 6 is corrected to 4.
        r.corr[i] = mean[static_cast<std::size_t>(i - 1)] / r.gredth[i];
        r.gxxc[i] = r.gxx[i] / r.corr[i];
    }
    if (opt.montecarlo) {
        for (TarrayD* c : {&r.ci80, &r.ci90, &r.ci95, &r.ci99}) c->setlength(nf + 1);
        TarrayD column(static_cast<std::size_t>(nsim) + 1);
        for (int i = 1; i <= nout; ++i) {
            for (int s = 1; s <= nsim; ++s) column[s] = sp.sims[static_cast<std::size_t>(s - 1) * nf + static_cast<std::size_t>(i - 1)];
            sortvec(nsim, column);
            // column is sorted ascending from index 1, so with 1000 simulations these are the
            // 800th, 900th, 950th and 990th smallest values. They are divided by corr to be
            // comparable with gxxc.
            r.ci80[i] = column[static_cast<int>(0.80 * nsim)] / r.corr[i];
            r.ci90[i] = column[static_cast<int>(0.90 * nsim)] / r.corr[i];
            r.ci95[i] = column[static_cast<int>(0.95 * nsim)] / r.corr[i];
            r.ci99[i] = column[static_cast<int>(0.99 * nsim)] / r.corr[i];
        }
    }
    // Chi-square levels; a failed quantile has given its own message.
    const double dof = getdof(opt.iwin, opt.n50);
    int err = 0;
    // A chi-square variable has mean dof, so dividing by dof gives a factor relative to the
    // expected spectrum.
    r.fac80 = getchi2(dof, 0.2, err) / dof;
    r.fac90 = getchi2(dof, 0.1, err) / dof;
    r.fac95 = getchi2(dof, 0.05, err) / dof;
    r.fac99 = getchi2(dof, 0.01, err) / dof;
    if (err) throw StelkError("");
    r.faccrit = getchi2(dof, 1.0 / M, err) / dof;
    if (err) throw StelkError("");
    // Runs test of the corrected spectrum against the theoretical one.
    r.runs = 1;
    // A run ends where the difference changes sign, and a zero difference counts as positive: the
    // signs + + - + make 3 runs.
    for (int i = 2; i <= nout; ++i)
        if ((r.gxxc[i] - r.gredth[i] >= 0) != (r.gxxc[i - 1] - r.gredth[i - 1] >= 0)) ++r.runs;
    // The acceptance limits depend only on the number of frequencies: nout = 200 gives h = 10 and
    // limits of 86 and 115.
    const double h = std::sqrt(nout / 2.0);
    r.runlow = static_cast<int>(std::nearbyint(std::pow(1.0088719 * h - 0.79557086, 2)));
    r.runhigh = static_cast<int>(std::nearbyint(std::pow(0.9955133 * h + 0.75751462, 2)));
    r.runsshown = opt.iwin == RedfitWindow::Rectangle && opt.ofac == 1 && opt.n50 == 1 && opt.montecarlo;
    r.bandwidth = winbw(opt.iwin, r.freq[2] - r.freq[1], opt.ofac);
    // The confidence that belongs to faccrit, whose tail probability is 1 / M: for M = 100 it is
    // 99 percent.
    r.alarm = (1 - 1.0 / M) * 100;
    return r;
}

}  // namespace stelk
