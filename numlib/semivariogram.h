// Empirical semivariogram of point pairs and the four classical variogram
// models, for any window that relates a pair's separation (a map distance,
// a dissimilarity) to half the squared difference of a value carried by the
// two members of the pair (Matheron 1963; Cressie 1993, Statistics for
// Spatial Data, sections 2.2-2.6).
//
// - Bins: equal-width classes [lo, hi) from 0 to the largest separation;
//   the pairs at exactly the largest separation fall in no class, and an
//   empty class is the point (0, 0).
// - Models: gamma(h) = nugget + scale * shape(h / range), with the unit-sill
//   shapes spherical, exponential, Gaussian and cubic (the last two reach
//   their sill only asymptotically or at h = range). gamma(0) = nugget.
// - Fit ("Optimize"): for each model and each of 1001 ranges from half to
//   one and a half times the largest separation, nugget and scale by linear
//   least squares (svdfit, singular values below 1e-5 of the largest cut
//   off); the trial with the smallest residual sum of squares wins, the
//   first one on ties (lowest model, then shortest range). Nugget and scale
//   are not constrained to be positive.
#pragma once

#include <array>

#include "arrays.h"

namespace stelk {

enum class SemiModel : int { Spherical = 0, Exponential, Gaussian, Cubic };
inline constexpr int SEMI_MODEL_COUNT = 4;
// The models' names in list order ("Spherical", ...).
extern const std::array<const char*, SEMI_MODEL_COUNT> semiModelCaptions;

struct SemiParams {
    double nugget = 0;
    double scale = 0;
    double range = 0;
};

// The unit-sill shape of model at separation x with the given range:
// spherical 1.5 h - 0.5 h^3 and cubic 7 h^2 - 8.75 h^3 + 3.5 h^5 - 0.75 h^7
// for h = x / range <= 1, else 1; exponential 1 - exp(-h); Gaussian
// 1 - exp(-h^2). Any other model index gives 0.
double semishape(double x, int model, double range);
// nugget + scale * semishape(x, model, range); 0 for an unknown model.
double semimodel(double x, int model, const SemiParams& p);

// The pairs dvec[1..npairs] (separations) and svec[1..npairs]
// (semivariances) binned into numbins classes: maxx receives the largest
// separation (-2147483647 when there are no pairs), bindvec and binsvec
// [1..numbins] the mean separation and mean semivariance of each class.
void calcbins(const TarrayD& dvec, const TarrayD& svec, int npairs, int numbins, double& maxx, TarrayD& bindvec,
              TarrayD& binsvec);

// Sum over the classes of (binsvec - model at bindvec)^2, empty ones too.
double semisserror(const TarrayD& bindvec, const TarrayD& binsvec, int numbins, int model, const SemiParams& p);

struct SemiFit {
    int model = 0;
    SemiParams params;
    double chisq = 0;  // residual sum of squares of the winning trial
};

// The Optimize search over the classes, maxx the largest separation. With
// fewer than three classes a two-parameter fit has no residual degree of
// freedom for its F ratio: by default StelkError("Too few points to
// calculate F and p") before any trial; with refusefewbins false the search
// runs anyway (the coefficients and residuals need no F). A decomposition
// that does not converge drops its trial silently.
SemiFit semioptimize(const TarrayD& bindvec, const TarrayD& binsvec, int numbins, double maxx,
                     bool refusefewbins = true);

}  // namespace stelk
