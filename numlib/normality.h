// Tests of the hypothesis that a sample comes from a normal distribution:
// Shapiro-Wilk W, Jarque-Bera JB, Lilliefors L and Anderson-Darling A. The
// last three also give a p value from nsim simulated normal samples drawn
// from the library's shared stream; progress, when given, is told the share
// of the simulations made, and answering false ends them early (the p value
// then counts those made). All work on slots 1..n and skip no missing values. A
// constant sample gives W = 1 and p = 1, and JB, L and A = MISSING with their
// p values left untouched; so does a sample holding a value that is not
// finite (and nothing is sorted then).
#pragma once

#include "arrays.h"
#include "nlmessage.h"

namespace stelk {

// c0 + c1 x + ... + c(m-1) x^(m-1) by Horner's rule on a copy of c[0..high]
// (m <= high + 1).
double evalpoly(const double* c, int high, int m, double x);

// Shapiro-Wilk W and its p value, algorithm AS R94 (Royston, Appl. Statist.
// 44 (1995) 547), for 3 <= n <= 5000 (larger n are computed the same way).
// x sorted ascending, n1 uncensored values (callers pass n), n2 = the length
// of the coefficient vector a (callers pass n div 2); init false makes the
// routine fill a and set init. w must be >= 0 on entry (a negative w asks for
// the p value of -w). Early returns leave w = 1 and pw = 1: n < 3, n2 too
// small, a range below 1e-19, unusable censoring. The last argument is not
// used.
void shapirowilk(bool& init, const TarrayD& x, int n, int n1, int n2, TarrayD& a, double& w, double& pw,
                 int unused);

// Jarque-Bera: jb = n/6 (S^2 + K^2/4) from moments with divisor n; p from
// chi-square with 2 df; pmc = (simulated jb >= jb count + 1) / (nsim + 1).
void jarquebera(const TarrayD& x, int n, int nsim, double& jb, double& p, double& pmc,
                const NlProgress& progress = {});

// Lilliefors: the Kolmogorov-Smirnov distance to the normal with the sample's
// mean and sd; p by the Molin-Abdi approximation (clipped to [0.0001, 1]);
// pmc simulated (1 when nsim <= 1). Sorts x in place.
void lilliefors(TarrayD& x, int n, int nsim, double& l, double& p, double& pmc, const NlProgress& progress = {});

// Anderson-Darling A^2 against the normal with the sample's mean and sd
// (returned unadjusted); p from the adjusted A^2 (1 + 0.75/n + 2.25/n^2) by
// D'Agostino & Stephens' piecewise formula; pmc simulated (1 when nsim <= 1).
// Sorts x in place.
void andersondarling(TarrayD& x, int n, int nsim, double& a2, double& p, double& pmc,
                     const NlProgress& progress = {});

}  // namespace stelk
