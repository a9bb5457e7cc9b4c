// Least trimmed squares line by the FAST-LTS algorithm (Rousseeuw & Van
// Driessen, "Computing LTS regression for large data sets", Data Mining and
// Knowledge Discovery 12 (2006) 29-45), for one regressor with or without an
// intercept: elemental starts (all of them for small samples, 500 random ones
// otherwise), concentration steps, nested subsamples for n >= 600 and the
// intercept adjusted by the univariate LTS location in every step. The raw
// LTS line is returned (no reweighting). Random draws come from the run-time
// library's generator (rtlRandom), so results may vary between calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "numlib/arrays.h"

namespace stelk {

// Fits y on x (slots 1..n) by LTS with coverage h = Trunc((n + p + 1) / 2),
// p = 2 with an intercept and 1 without. On success ltserr = false and slope,
// interc hold the line in the units of the data (interc = 0 with zeroInter).
// On failure ltserr = true and slope, interc are untouched: a column whose
// median and mean absolute deviations are both at most 1e-6 (no message), or
// 2p >= n ("The number of rows must be at least 5" through message unless
// quiet).
void fastlts(const TarrayD& xdata, const TarrayD& ydata, int n, double& slope, double& interc, bool& ltserr,
             bool zeroInter, bool quiet, const std::function<void(const std::string&)>& message = {});

// The helpers, exposed for tests. Vectors are 1-based (slot 0 unused).
namespace lts {

// The k-th smallest of aw[1..ncas] by Hoare's FIND; afterwards aw[1..k] hold
// the k smallest values and index[t] the position aw[t] had before.
double findq(std::vector<double>& aw, int ncas, int k, std::vector<int>& index);

// Univariate LTS location of the ascending w[1..ncas] with coverage jqu: the
// mean of the jqu-window of least spread (of c tied windows the one numbered
// Trunc((c + 1) / 2)); len receives the start of the first such window.
double mcduni(const std::vector<double>& w, int ncas, int jqu, int& len);

// Advances index[1..nsel] to the next nsel-subset of 1..n in lexicographic
// order (start from 1, 2, ..., nsel - 1, nsel - 1).
void genpn(int n, int nsel, std::vector<int>& index);

// The binomial coefficient C(n, k) computed in doubles and rounded.
long long ncomb(int k, int n);

// Median of aa[1..n] (reorders aa).
double amdan(std::vector<double>& aa, int n);

}  // namespace lts

}  // namespace stelk
