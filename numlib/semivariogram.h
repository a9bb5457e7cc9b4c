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
#include <functional>
#include <vector>

#include "arrays.h"
#include "histclass.h"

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

// The classes of a set of pairs: each class's mean separation and mean
// semivariance as calcbins gives them, and how many pairs a histogram of
// the separations from 0 to the largest counts in it (the largest in the
// last class, histogramclass).
struct SemiBins {
    int numbins = 0;
    double maxx = -2147483647.0;    // the largest separation
    TarrayD bindvec, binsvec;       // [1..numbins]
    std::vector<long long> counts;  // [1..numbins]
    std::vector<long long> pairs;   // [1..numbins] pairs in each class; an empty class has no mean
};

// Fills the classes of numbins and the largest separation maxx one pair at
// a time, without a table of the pairs.
class SemiBinner {
public:
    SemiBinner(int numbins, double maxx);
    void add(double d, double s) {
        if (!(maxx_ > 0) || !(d >= 0) || numbins_ < 1) return;
        // A first guess of the class, then the class whose bounds hold d,
        // so that rounding in the guess never moves a pair across a
        // boundary. The guess is limited before the cast: a separation
        // beyond the range of doubles would make no int.
        const double guess = d / maxx_ * numbins_;
        int j = guess < numbins_ ? static_cast<int>(guess) + 1 : numbins_;
        while (j > 1 && d < bound(j - 1)) --j;
        while (j <= numbins_ && d >= bound(j)) ++j;
        const int h = histogramclass(d, 0, maxx_, numbins_);
        if (h > 0) ++hist_[static_cast<std::size_t>(h)];
        if (j > numbins_) return;
        dsum_[static_cast<std::size_t>(j)] += d;
        ssum_[static_cast<std::size_t>(j)] += s;
        ++n_[static_cast<std::size_t>(j)];
    }
    // Adds the pairs of another binner of the same classes.
    void merge(const SemiBinner& other);
    SemiBins result() const;

private:
    double bound(int j) const { return j * maxx_ / numbins_; }
    int numbins_;
    double maxx_;
    std::vector<double> dsum_, ssum_;
    std::vector<long long> n_, hist_;
};

// Pairs without a table: items 1..n, the largest separation of any two,
// and row(i, into), which adds the pairs of item i with the items before
// it (the order a table of the pairs would list them in).
struct SemiPairs {
    int n = 0;
    double maxx = -2147483647.0;
    std::function<void(int i, SemiBinner& into)> row;
};

// The classes of the pairs (i, k), k < i, of items 1..n whose largest
// separation is maxx: row(i, into) adds the pairs of item i. The rows are
// binned in blocks on all cores and the blocks' sums added in row order,
// so that the result is the same on any number of threads. tick, when
// given, hears the share of the rows done between blocks, on the calling
// thread only; it may throw to stop the binning.
SemiBins binpairs(int n, int numbins, double maxx, const std::function<void(int i, SemiBinner& into)>& row,
                  const std::function<void(double share)>& tick = {});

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
