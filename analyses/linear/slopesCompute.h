// The comparison of the slopes of several x-y pairs fitted by the bivariate
// regression window: an F test of slope homogeneity for ordinary least
// squares, and for the reduced and major axis a maximum-likelihood common
// slope with a likelihood-ratio chi-square.
#pragma once

#include <QString>

#include "analyses/linear/linmodCompute.h"

namespace stelk {

// The per-pair inputs, slots 1..k, in the fitted units.
struct SlopeMoments {
    int k = 0;
    TarrayI n;                           // points per pair
    TarrayD s2x, s2y, sxy;               // variances and covariance (divisor n - 1)
    TarrayD sumx, sumy, sumxx, sumyy, sumxy;  // raw sums
    double Pxx = 0, Pyy = 0, Pxy = 0;    // pooled (n_i - 1) times the pair's moments
};

struct SlopeFtest {
    double F = 0, p = 1;
    bool valid = false;  // every pair has a spread in x and the df are positive
};
SlopeFtest slopeftest(const SlopeMoments& m);

enum class AxisMethod { RMA, MA };
struct CommonSlope {
    double b0 = 0;          // the pooled initial estimate
    double b = 0;           // the common slope used for the statistic
    bool converged = false;
    double chi2 = 0, p = 1;
};
// Exactly 500 iterations; needs at least three points in every pair.
CommonSlope commonslope(const SlopeMoments& m, AxisMethod method);

// The "Compare regressions" tab's text for the chosen method and options.
// decimalsep as myfloat's (0: the locale's mark).
QString compareslopes(const SlopeMoments& m, const LinmodOptions& opt, int decimalsep);

}  // namespace stelk
