// Grain size analysis, the compute half: sieve data (mesh sizes in mm, one
// per row from the finest, 0 or less for the pan; the weight retained in
// each size class) turned into gravel, sand and mud shares with Folk's
// (1954) textural group, the moment measures and the Folk & Ward (1957)
// graphic mean, sorting and skewness with their verbal classes.
//
// Sizes are handled as L = log2(mesh size in mm); the grain size in phi
// units is -L. The weight in row i belongs to the class between the mesh
// sizes of rows i and i + 1, so n rows make n - 1 classes and the last
// row's weight is not used.
#pragma once

#include <string>

#include "numlib/arrays.h"

namespace stelk {

// L for every row: log2 of the mesh size; -10 (phi 10) for a first row of 0
// or less (the pan).
TarrayD grainphi(const TarrayD& mesh);

// The cumulative percentage finer at each boundary j = 1..n: 0 at the
// first, 100 at the last.
TarrayD graincumulative(const TarrayD& weights, int n);

// The phi value at which the cumulative percentage finer reaches percent,
// by linear interpolation in L between the boundaries around it.
double phipercentile(const TarrayD& phi, const TarrayD& cumulvec, double percent);

std::string folk1954(double gravel, double sand, double mud);
std::string folkwardsorting(double sorting);
std::string folkwardskewness(double skewness);

struct Tgrainsample {
    double gravel = 0, sand = 0, mud = 0;  // percent
    double meanphimom = 0, meanphifw = 0, meanmmmom = 0, meanmmfw = 0;
    double sortingmom = 0, sortingfw = 0, skewnessfw = 0;
    std::string texture, sortingclass, skewnessclass;
};

// One sample: L for rows 1..n (grainphi), weights for rows 1..n (the last
// one not used); the weights of the classes must not sum to 0.
Tgrainsample grainsample(const TarrayD& phi, const TarrayD& weights, int n);

// A number of the table: rounded to 5 significant digits and written with
// the given number of decimals ('.' as the mark), in exponent form when
// more than 5 digits precede the point.
std::string graintablenumber(double x, int decimals);

}  // namespace stelk
