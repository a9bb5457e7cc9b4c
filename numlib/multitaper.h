// Multitaper spectral estimation (Thomson, Proc. IEEE 70 (1982) 1055; Percival
// & Walden, Spectral Analysis for Physical Applications (1993), ch. 7): the
// Slepian tapers, Thomson's adaptive weighting and the harmonic F test, and
// the library's one-segment spectrum on flat 0-based arrays.
//
// Tapers: the K leading discrete prolate spheroidal sequences of length n for
// the time-bandwidth product NW are the eigenvectors of the tridiagonal
// matrix that commutes with the time- and band-limiting operator (sign
// reversed, so they belong to its K smallest eigenvalues), found by TRIDIB
// and TINVIT (tridiag.h) in either precision policy. Each taper is scaled to
// a root-mean-square of 1 (its squares sum to n) and keeps the sign inverse
// iteration gives it. The eigenvalues are replaced by the larger of two
// asymptotic bandwidth-retention estimates (Slepian 1978). Requires
// 1 <= K <= n and NW / n < 1/2 (std::invalid_argument otherwise).
#pragma once

#include <cstdint>
#include <vector>

#include "arrays.h"
#include "tridiag.h"

namespace stelk {

// tapers[k n + i] (k = 0..K-1, i = 0..n-1), el[1..K] the retention factors
// (el[1] the largest), tapsum[0..K-1] the sum of each scaled taper.
void slepiantapers(std::int32_t n, std::int32_t K, double NW, const eigenprecision& prec,
                   std::vector<double>& tapers, TarrayD& el, std::vector<double>& tapsum);

// The library's tapers: slepiantapers with the fixed precision of 1.25e-15.
// Returns 1.
std::int32_t dpsstapers(std::int32_t n, std::int32_t K, TarrayD& el, double NW, std::vector<double>& tapers,
                        std::vector<double>& tapsum);

// Thomson's adaptive weighting at nf frequencies. s[k nf + j] (k = 0..K-1):
// the per-taper powers at frequency j divided by the series' variance;
// lambda[0..K-1] the retention factors. At each frequency, starting from the
// mean of the first two powers, at most 20 rounds of
// S = sum d_k^2 s_k / sum d_k^2 with d_k = sqrt(lambda_k) S / (lambda_k S +
// 1 - lambda_k); a round whose relative change is below 3e-4 ends the
// iteration and keeps the S it started from. S[j] receives the estimate,
// weights[k nf + j] the d_k of it, dof[j] = 2 sum d_k^2 / d_0^2. Powers that
// are all zero give S = 0, weights 0 and dof 0. Requires K >= 2.
void adaptiveweights(const double* s, std::size_t nf, const double* lambda, std::int32_t K, double* S,
                     double* weights, double* dof);

// The harmonic F statistic of a line at one frequency from the
// eigencoefficients re[k] + i im[k] and the taper sums H[k]: the line
// amplitude mu = sum y_k H_k / sum H_k^2 and
// F = (K - 1) |mu|^2 sum H_k^2 / sum |y_k - mu H_k|^2, with 2 and 2K - 2
// degrees of freedom. mur, mui receive mu. A zero residual gives +inf
// (0/0: not a number).
double harmonicF(const double* re, const double* im, const double* H, std::int32_t K, double& mur, double& mui);

// ---- The library's one-segment spectrum, on 0-based flat arrays ---------------
//
// Per-taper arrays hold taper k at frequency i in [k F + i], F = nfft/2 + 1
// frequencies from 0 to the Nyquist frequency inclusive.

// Adaptive spectrum of F frequencies from the per-taper spectra spec (divided
// by avar before weighting): result[i] = S avar, weights[k F + i], degf[i].
// avar = 0 gives a zero spectrum.
void mtadaptweights(const std::vector<double>& spec, std::vector<double>& weights, const TarrayD& el, std::int32_t K,
                    std::int32_t F, std::vector<double>& result, std::vector<double>& degf, double avar);
// Harmonic F statistics of the F frequencies.
void mtfstat(const std::vector<double>& re, const std::vector<double>& im, std::int32_t F, std::int32_t K,
             std::vector<double>& Fstat, const std::vector<double>& tapsum);
// High-resolution amplitude: the square root of sum_k spec[k F + i] /
// (el[k+1] K). A value that is not positive stays unrooted; the message "sqrt
// problem in hires" is then given once.
void hires(const std::vector<double>& spec, const TarrayD& el, std::int32_t K, std::int32_t F,
           std::vector<double>& result);

// The multitaper spectrum of data[0..n-1] with precomputed tapers and the
// transform length nfft (a power of two >= n). kind 1: high-resolution
// amplitude with K - 1 degrees of freedom; kind 2: adaptive power; other
// kinds leave the outputs untouched. inorm 1 divides the powers by n^2, 2
// multiplies them by dt^2, 3 divides by n, others leave them. The outputs
// spectrum, dof and *Fval are 1-based, entry i + 1 for frequency i (resized
// to at least F + 1 entries); a caller that has no use for the F statistics
// passes Fval null and saves their computation.
void multitaperspectrum(const double* data, std::int32_t n, std::int32_t kind, std::int32_t K, std::int32_t inorm,
                        double dt, TarrayD& spectrum, TarrayD& dof, TarrayD* Fval, const TarrayD& el,
                        const std::vector<double>& tapers, const std::vector<double>& tapsum, std::int32_t nfft);

}  // namespace stelk
