/*
 * Computes a continuous wavelet transform by way of the Fourier domain, and the levels its power
 * is judged by. WAVELET transforms the series once; for each scale it then has wave_function fill
 * the spectrum of the daughter wavelet, multiplies the two, transforms back and hands the
 * coefficients to the caller's callback. WAVE_SIGNIF works from the periods, one per scale, that
 * WAVELET fills in. Complex arrays hold real and imaginary parts in turn from index 0, while the
 * real arrays start at 1.
 */
#include "analyses/timeseries/waveletCompute.h"

#include <cmath>

#include "numlib/distrib.h"
#include "numlib/geometry.h"
#include "numlib/specfunc.h"

namespace stelk {

namespace {

constexpr double pi = 3.141592653589793;

// Integer power, so that a negative wave number keeps its sign for odd m.
double ipow(double x, int m) {
    double r = 1.0;
    for (int i = 0; i < m; ++i) r *= x;
    return r;
}

}  // namespace

// Worked in double because 13! already exceeds a 32-bit int. An n below 2 gives 1.
double factoril(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
}

void wave_function(int nk, double dt, Mother mother, double param, double scale1, const TarrayD& kwave,
                   double& period1, double& coi1, TarrayD& daughter) {
    // Grows with the root of the scale, so that daughters of all scales have the same energy and
    // their coefficients can be compared.
    const double norm0 = std::sqrt(2.0 * pi * scale1 / dt);
    const double s = scale1;
    if (daughter.length() < 2 * static_cast<std::size_t>(nk)) daughter.setlength(2 * static_cast<std::size_t>(nk));
    double* d = daughter.data();
    const double* k = kwave.data();
    const int half = nk / 2 + 1;
    switch (mother) {
        case Mother::Paul: {
            // A negative param selects order 4, for which the period is 4 pi / 9 = 1.396 times the
            // scale.
            const int m = param < 0 ? 4 : static_cast<int>(param);
            const double c = norm0 * std::pow(2.0, m) / std::sqrt(m * factoril(2 * m - 1));
            for (int j = 1; j <= nk; ++j) {
                const double sk = s * k[j];
                // The negative frequencies, the bins after half, are set to zero, so the
                // coefficients come out complex and carry a phase.
                d[2 * j - 2] = j <= half ? c * ipow(sk, m) * std::exp(-sk) : 0.0;
                d[2 * j - 1] = 0.0;
            }
            period1 = s * 4.0 * pi / (2.0 * m + 1.0);
            coi1 = (4.0 * pi / (2.0 * m + 1.0)) * std::sqrt(2.0);
            break;
        }
        case Mother::DOG: {
            const int m = param < 0 ? 2 : static_cast<int>(param);
            const double c = norm0 / std::sqrt(std::exp(loggamma2(m + 0.5)));
            for (int j = 1; j <= nk; ++j) {
                const double sk = s * k[j];
                // Both halves of the spectrum are filled. For an even order they are symmetric, so
                // the coefficients of a real series are real but for rounding.
                d[2 * j - 2] = c * ipow(sk, m) * std::exp(-sk * sk / 2.0);
                d[2 * j - 1] = 0.0;
            }
            period1 = s * 2.0 * pi * std::sqrt(2.0 / (2.0 * m + 1.0));
            coi1 = 2.0 * pi * std::sqrt(2.0 / (2.0 * m + 1.0)) / std::sqrt(2.0);
            break;
        }
        default: {
            const double k0 = param < 0 ? 6.0 : param;
            const double c = norm0 * std::pow(pi, -0.25);
            for (int j = 1; j <= nk; ++j) {
                const double e = s * k[j] - k0;
                d[2 * j - 2] = j <= half ? c * std::exp(-e * e / 2.0) : 0.0;
                d[2 * j - 1] = 0.0;
            }
            // Ratio of Fourier period to scale: for k0 = 6 it is 12.566 / (6 + 6.164) = 1.033.
            const double f = 4.0 * pi / (k0 + std::sqrt(2.0 + k0 * k0));
            period1 = s * f;
            coi1 = f / std::sqrt(2.0);
        }
    }
}

void WAVELET(int n, const TarrayD& y, double dt, Mother mother, double param, double s0, double dj, int jtot,
             int npad, TarrayD& scale, TarrayD& period, TarrayD& coi,
             const std::function<void(int j, const double* re, const double* im)>& coefficients) {
    if (mother != Mother::Paul && mother != Mother::DOG) mother = Mother::Morlet;
    double mean = 0;
    for (int i = 1; i <= n; ++i) mean += y[i];
    mean /= n;
    const std::size_t np = static_cast<std::size_t>(npad);
    TarrayD Y(2 * np), daughter(2 * np), kwave(np + 1);
    // Removing the mean makes the step to the zero padding smaller. The imaginary parts and the
    // places after n are not written, so they must start as zeros, and npad must be at least n.
    for (int i = 1; i <= n; ++i) Y[2 * static_cast<std::size_t>(i) - 2] = y[i] - mean;
    fftcomplex(Y, npad, true);
    for (int k = 2; k <= npad / 2 + 1; ++k) kwave[k] = 2.0 * pi * (k - 1) / (npad * dt);
    // The upper bins mirror the lower ones with a minus sign: for npad = 8, bin 6 takes -kwave[4]
    // and bin 8 takes -kwave[2].
    for (int k = npad / 2 + 2; k <= npad; ++k) kwave[k] = -kwave[npad - k + 2];
    scale.setlength(static_cast<std::size_t>(jtot) + 1);
    period.setlength(static_cast<std::size_t>(jtot) + 1);
    coi.setlength(static_cast<std::size_t>(n) + 1);
    std::vector<double> re(static_cast<std::size_t>(n)), im(re.size());
    double coi1 = 0;
    const double* yk = Y.data();
    for (int j = 1; j <= jtot; ++j) {
        // With dj = 0.25 the scale doubles every four steps: scale[5] is 2 s0.
        scale[j] = s0 * std::pow(2.0, (j - 1) * dj);
        double period1 = 0;
        wave_function(npad, dt, mother, param, scale[j], kwave, period1, coi1, daughter);
        period[j] = period1;
        double* d = daughter.data();
        for (std::size_t k = 0; k < np; ++k) {
            // All four parts are copied first, since the product overwrites the daughter in place.
            // wave_function fills it anew for the next scale.
            const double dr = d[2 * k], di = d[2 * k + 1], yr = yk[2 * k], yi = yk[2 * k + 1];
            d[2 * k] = dr * yr - di * yi;
            d[2 * k + 1] = di * yr + dr * yi;
        }
        // The inverse transform doubles, and the forward one divided by
        // 2 npad: the coefficients carry 1/npad as they stand.
        fftcomplex(daughter, npad, false);
        // Only the first n points belong to the series; the rest is padding and is dropped.
        for (int t = 0; t < n; ++t) {
            re[static_cast<std::size_t>(t)] = d[2 * t];
            im[static_cast<std::size_t>(t)] = d[2 * t + 1];
        }
        // re and im are reused for the next scale, so a callback that wants to keep the values
        // must copy them.
        coefficients(j, re.data(), im.data());
    }
    // The limit rises evenly from both ends to the middle. coi1 does not depend on the scale, so
    // the value from the last one serves for all.
    for (int i = 1; i <= (n + 1) / 2; ++i) {
        coi[i] = coi1 * dt * (i - 1);
        coi[n - i + 1] = coi[i];
    }
    // The loop leaves 0 at both ends; this replaces it with a small positive value.
    coi[1] = 0.00001;
    coi[n] = 0.00001;
}

WaveSignif WAVE_SIGNIF(int n, const TarrayD& y, double dt, Mother mother, int jtot, const TarrayD& period,
                       double lag1, double siglvl) {
    if (siglvl <= 0) siglvl = 0.05;
    // At 0 the noise spectrum below is flat and equal to the variance (white noise).
    if (lag1 <= 0) lag1 = 0;
    // Real coefficients have one degree of freedom, complex ones have two.
    const double dofmin = mother == Mother::DOG ? 1.0 : 2.0;
    WaveSignif r;
    for (int i = 1; i <= n; ++i) r.ymean += y[i];
    r.ymean /= n;
    for (int i = 1; i <= n; ++i) r.variance += (y[i] - r.ymean) * (y[i] - r.ymean);
    r.variance /= n;
    int err = 0;
    const double chi2 = getchi2(dofmin, siglvl, err);
    r.dof.setlength(static_cast<std::size_t>(jtot) + 1);
    r.fft_theor.setlength(r.dof.length());
    r.signif.setlength(r.dof.length());
    for (int j = 1; j <= jtot; ++j) {
        // Red-noise spectrum at the frequency dt / period. With lag1 = 0.5 it nears 0.75 / 0.25 =
        // 3 times the variance at long periods and falls to 0.75 / 2.25 = 0.33 times at a period
        // of 2 dt.
        r.fft_theor[j] =
            r.variance * (1 - lag1 * lag1) / (1 - 2 * lag1 * std::cos(2 * pi * dt / period[j]) + lag1 * lag1);
        r.dof[j] = dofmin;
        r.signif[j] = r.fft_theor[j] * chi2 / dofmin;
    }
    return r;
}

}  // namespace stelk
