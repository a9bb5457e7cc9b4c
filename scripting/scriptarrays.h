// How the script functions read the script's arrays and make their results.
// Every array a function makes has lower bound 1 in each dimension; every
// array it reads is read from index 1 to the upper bound of each dimension
// (an index outside the array's bounds is a run-time error of the script).
#pragma once

#include "numlib/arrays.h"
#include "platform/scriptvalue.h"

namespace stelk::scriptarrays {

// The array a value holds; a run-time error for any other value.
const TscriptArray& arrayof(const TscriptValue& v);
// Upper bound of dimension d (from 0).
std::int64_t upper(const TscriptValue& v, int d);
// Values x[1] .. x[u] of a vector, or x[1, 1] .. x[u, 1] (the first column)
// of a matrix, u the upper bound of the first dimension; slot 0 empty.
TarrayD readvector(const TscriptValue& v);
// A number as a vector of one value, an array as readvector.
TarrayD readpoints(const TscriptValue& v);
// a[1..m][1..n] with m, n the upper bounds of the two dimensions.
TarrayDD readmatrix(const TscriptValue& v);
// A vector [1..n] and a matrix [1..m, 1..n] of reals.
TscriptValue makevector(const TarrayD& values, std::size_t n);
TscriptValue makematrix(const TarrayDD& values, std::size_t m, std::size_t n);

}  // namespace stelk::scriptarrays
