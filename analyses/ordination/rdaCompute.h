// The computation of the redundancy analysis window: the centred response
// variables regressed on the centred explanatory variables by least
// squares, the fitted and the residual parts decomposed by SVD, the site,
// fitted-site and response scores, the correlations with the explanatory
// variables, and the overall permutation test of the fit.
//
// Method: Legendre & Legendre (2012), Numerical Ecology, 3rd ed., section
// 11.1; the F statistic (R2/m) / ((1 - R2)/(n - m - 1)) is compared with
// 999 permutations of the rows of the response table.
#pragma once

#include <functional>

#include "numlib/arrays.h"

namespace stelk {

struct RdaResult {
    // 0 success, 1 X'X not invertible, 2 SVD of the fitted values failed,
    // 3 SVD of the residuals failed, 4 explanatory column constcolumn is
    // constant (refused before X'X, whose inversion would only say that it
    // failed).
    int err = 0;
    int constcolumn = 0;
    int M = 0, N = 0, Nmyst = 0, P = 0;
    int numaxes = 0;  // min(M, P, N - 1)
    int numnon = 0;   // min(P, N - 1)
    TarrayDD X, Y, Ymyst;   // filled and centred
    TarrayDD U, Unon;       // P x P
    TarrayDD F, Z, Fmyst, Fnon;
    TarrayDD Rxz;           // M x numaxes
    TarrayD d, dnon;        // P each, descending
    TarrayD corr;           // numaxes
    double sumeig = 0;
    double R2 = 0, R2adj = 0, Fstat = 0, p = 0;
};

// X (N x M), Y (N x P) and Ymyst (Nmyst x P) as taken from the selection,
// with their missing values. nperm permutations (999 in the window) with
// the run-time library's generator; tick(percent) before each, and
// tick(-1) between the steps before them and within the decompositions (it
// may throw to abandon the computation).
RdaResult computeRda(const TarrayDD& X, const TarrayDD& Y, const TarrayDD& Ymyst, int N, int M, int P, int Nmyst,
                     int nperm = 999, const std::function<void(int)>& tick = {});

}  // namespace stelk
