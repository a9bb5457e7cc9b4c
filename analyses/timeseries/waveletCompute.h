// The continuous wavelet transform of an evenly spaced series by the fast
// Fourier transform, with Morlet, Paul and derivative-of-Gaussian (DOG)
// mother wavelets, the Fourier period of each scale, the cone of influence,
// and the significance level of the power against a red-noise background.
// Reference: Torrence & Compo, Bull. Amer. Meteor. Soc. 79 (1998) 61.
//
// Normalisation: the coefficient at time t and scale s is
//   W_t(s) = (1/npad) sum_k psi^(s omega_k) X_k exp(-2 pi i (k-1)(t-1)/npad),
// X_k the transform of the mean-removed series padded to npad points, so
// that white noise of variance sigma^2 has an expected power |W|^2 of
// sigma^2 at every scale, the level the significance test assumes. (The
// series is transformed with the positive exponent, so W is the complex
// conjugate of the published convention; power and real part agree.)
#pragma once

#include <functional>

#include "numlib/arrays.h"

namespace stelk {

enum class Mother { Morlet = 0, Paul = 1, DOG = 2 };

// n! as a double; 1 for n < 1.
double factoril(int n);

// One scaled wavelet in the frequency domain at the angular wave numbers
// kwave[1..nk], as interleaved complex values daughter[0..2nk-1] (imaginary
// parts 0); period1 receives the scale's Fourier period and coi1 the
// cone-of-influence factor. param < 0 chooses the family's default (6, 4, 2).
void wave_function(int nk, double dt, Mother mother, double param, double scale1, const TarrayD& kwave,
                   double& period1, double& coi1, TarrayD& daughter);

// The transform of y[1..n] at jtot scales s0 2^((j-1) dj), padded to npad (a
// power of two >= n). scale, period (1..jtot) and coi (1..n, as a Fourier
// period, 0.00001 at both ends) are filled; coefficients(j, re, im) receives
// the coefficients of scale j at times 1..n (arrays indexed from 0).
void WAVELET(int n, const TarrayD& y, double dt, Mother mother, double param, double s0, double dj, int jtot,
             int npad, TarrayD& scale, TarrayD& period, TarrayD& coi,
             const std::function<void(int j, const double* re, const double* im)>& coefficients);

// The significance level of the power at each scale: the red-noise
// spectrum of lag-one coefficient lag1 (<= 0 counts as 0) times the
// population variance of y, times chi2(dofmin, siglvl) / dofmin with dofmin
// 2 for Morlet and Paul, 1 for DOG (siglvl <= 0 counts as 0.05).
struct WaveSignif {
    TarrayD dof, fft_theor, signif;  // 1..jtot
    double ymean = 0, variance = 0;
};
WaveSignif WAVE_SIGNIF(int n, const TarrayD& y, double dt, Mother mother, int jtot, const TarrayD& period,
                       double lag1, double siglvl);

}  // namespace stelk
