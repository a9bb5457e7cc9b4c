// The arithmetic of the six sheet transforms of the Transform menu, on plain
// vectors: the column transforms replace the known values of one column,
// the row transforms those of each row of a block. Missing values
// (MISSING) are never changed, except where "Remove trend" marks a row it
// could not compute. A refusal is a StelkError carrying the user's message,
// thrown before anything is changed.
#pragma once

#include "numlib/arrays.h"

namespace stelk {

// Decimal logarithm of every known value of v[1..]; a value of 0 or less
// refuses the whole column: "Can not log-transform zero or negative values".
void log10column(TarrayD& v);
// Every known value minus the mean of the known values; nothing to do for a
// column without one.
void subtractmeancolumn(TarrayD& v);
// Ranks 1..k of the k known values, ties getting the mean of the ranks they
// span.
void rankcolumn(TarrayD& v);
// Residuals from the least-squares line y = a + b x over the m rows where
// both are known; MISSING where either is missing. Refuses fewer than three
// rows ("More than two values must be given"), known x or y without spread
// ("Zero variation on X", "Zero variance on Y"), and complete pairs whose x
// have no spread ("Zero variation on X").
TarrayD removetrend(const TarrayD& x, const TarrayD& y, int m);
// Each row i = 1..rows of a[1..rows][1..cols]: every known value as a
// percentage of the row's sum of known values, or divided by the square
// root of the row's sum of squared known values. A row whose sum is 0 stays.
void rowpercentage(TarrayDD& a, int rows, int cols);
void rownormalize(TarrayDD& a, int rows, int cols);

}  // namespace stelk
