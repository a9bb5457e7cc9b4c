// The multitaper spectrum of one evenly spaced series as the multitaper
// window shows it: Thomson's estimate from K Slepian tapers (high-resolution
// or adaptively weighted), the harmonic F statistic at every frequency, a
// robust red-noise background (an AR(1) spectrum fitted to a running median
// of the spectrum), chi-square confidence factors over that background, and
// a reshaped spectrum in which significant lines are replaced by the level
// of their neighbourhood, with a harmonic spectrum holding the line power.
// References: Thomson, Proc. IEEE 70 (1982) 1055; Mann & Lees, Climatic
// Change 33 (1996) 409 (robust red-noise background and reshaping).
#pragma once

#include <cstdint>
#include <functional>

#include "numlib/arrays.h"

namespace stelk {

// Chi-square quantiles divided by the degrees of freedom nu = 1..16, at
// 50, 90, 95, 99 and 99.9 %, and F(2, d) quantiles for d = 2, 4, ..., 14 at
// 50, 90, 95, 99, 99.5 and 99.9 %.
double chi2factor(int nu, int level);  // level 1..5
double fquantile2(int d, int level);   // level 1..6

struct MultitaperOptions {
    int K = 5;             // tapers (2 to 8)
    int NW = 3;            // time-bandwidth product, a whole number
    double dt = 1.0;       // sample interval
    int ispec = 1;         // 0 high-resolution, 1 adaptive
    int iper = 3;          // F-test level of the reshaping: 1..6 = 50, 90, 95, 99, 99.5, 99.9 %
    int inoise = 0;        // < 1: estimate the lag-one correlation; 2: no red-noise fit; >= 2: median background
    int ismooth = 1;       // 1: running-median smoothing and robust fit
    int ilog = 1;          // non-zero: the red-noise fit compares logarithms
    double fsmooth = 0.1;  // width of the median window, frequency units
    int isignal = 0;       // 2: no background; the reshaped spectrum is returned as background
    int inorm = 0;         // spectrum normaliser: 1 by N, 2 by 1/dt, others none
    int iresh = 1;         // 1: reshape
};

struct MultitaperResult {
    int M = 0;        // frequencies (q - 1) df, q = 1..M, 0 up to one step below Nyquist
    double df = 0;    // frequency spacing 1 / (T dt), T the transform length
    int nbnd = 0;     // the full bandwidth 2W in frequency steps
    // 1..M
    TarrayD specraw, specmed, specresh, harmonic, specback, ftest;
    double conf[5] = {0, 0, 0, 0, 0};      // [1..4] chi-square factors at 50, 90, 95, 99 %
    double fconf[7] = {0, 0, 0, 0, 0, 0, 0};  // [1..6] F quantiles
    double whiteraw = 0, whiterob = 0, rhoraw = 0, rhorob = 0, tauraw = 0, taurob = 0;
};

// The transform length: the smallest power of two not below N, at least 1024.
std::int32_t multitaperlength(std::int32_t N);

// The whole computation on x[1..N]. Refuses (StelkError) a series that is
// too short for the tapers (K > N or N <= 2 NW) or whose values are all
// equal. Its independent parts (the tapers' transforms, blocks of
// frequencies) run on the parallel loops; the numbers are the same on any
// number of threads. between (may be empty) looks at Stop between the
// steps, from any of their threads, so that a series of hundreds of
// thousands of values hears Stop within a small part of its work; it stops
// the computation by throwing.
MultitaperResult multitaperspec(const TarrayD& x, std::int32_t N, const MultitaperOptions& opt,
                                const std::function<void()>& between = {});

}  // namespace stelk
