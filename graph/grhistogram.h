// Univariate density plots: a default bin count, the Gaussian kernel
// bandwidth, and histograms with exact count intervals, a fitted normal
// curve and a kernel density curve, all scaled to counts per bin.
#pragma once

#include <vector>

#include "graph/grcontext.h"

namespace stelk {

// Default number of bins (at least 2) by Scott's rule h = 3.49 s n^(-1/3),
// s the smaller of the standard deviation and IQR/1.349 (quartiles
// c[floor(0.25n + 1)], c[floor(0.75n + 1)] of the sorted values); missing
// values are skipped. A sample without values or spread gives 2.
int histbins(const TarrayD& sample);

// Bandwidth 0.9 s N^(-0.2) of a Gaussian kernel over all N entries, s the
// standard deviation when it is below IQR/1.34 or the IQR is 0, else
// IQR/1.34 (quartiles as histbins). 0 for a sample without spread and for
// an empty sample.
double kernelbandwidth(const TarrayD& sample);

// Appends histogram k of g sharing the graph: bars of the bins between
// lower and upper (either >= 2147483647 asks for the sample's extreme,
// written back), shifted right by 0.2 k / groups of a bin width,
// optional exact 95 % count intervals, normal and kernel curves. Values
// outside [lower, upper] are not counted. colour 0 takes palette colour k.
// mirror hangs everything below (left of) zero without offset. Equal ends
// show "No spread in data" and add nothing; reversed ends add nothing.
void plothistogram(grcontext& g, const TarrayD& sample, int k, int groups, TColor colour, int bins,
                   double& lower, double& upper, bool normal, bool kernel, bool horizontal, bool intervals,
                   bool mirror);

// Fits the range to the graph as autoscale(g, xflag, yflag) does, then
// widens the axis of the bins (y when horizontal) so that the outer bars
// stand clear of the frame by a twenty-fifth of the bars' extent: a
// rounded range ends on the bars' edge whenever that edge is a round
// number (a whole minimum is its own rounded end). The counts' axis keeps
// the same room beyond the tallest bar (and the deepest downward one),
// its bars still standing on 0. The bins stay as they are. Without bars
// it is autoscale.
void autoscalehistogram(grcontext& g, bool horizontal, bool xflag = true, bool yflag = true);

// Counts are whole numbers: while g shows a histogram of counts (counts
// true) its counts' axis, x when the bars lie horizontal, is numbered at
// whole numbers only (0, 1, 2 or 0, 2, 4, never 0.75 or 1.5) and the
// other axis freely. A plot of something else on the same graph passes
// counts false and has both axes numbered freely again: the flags outlive
// a re-plot, and a residual plot numbered in whole steps would hide its
// scale.
void numbercounts(grcontext& g, bool counts, bool horizontal = false);

// The bars of a histogram counted elsewhere: count[1..bins] values in
// equal classes from lower to upper (histogramclass, numlib/vecstat.h), in
// colour; equal ends show "No spread in data" and add nothing.
void plothistogramcounts(grcontext& g, const std::vector<long long>& count, double lower, double upper,
                         TColor colour);

}  // namespace stelk
