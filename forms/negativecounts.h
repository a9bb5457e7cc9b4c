// Bray-Curtis and the chi-square geometry of canonical correspondence
// analysis are built for counts and abundances: with a negative value the
// sums they divide by no longer bound the differences, distances can leave
// their range or change sign, and the results mean nothing, although they
// still compute. The windows then compute as asked and say so once.
#pragma once

#include <string>

#include "numlib/arrays.h"
#include "numlib/distances.h"

namespace stelk {

// True when a value of rows 1..rows, columns 1..cols is below 0.
bool hasnegativevalue(const TarrayDD& arr, int rows, int cols);

// The warning for method ("Bray-Curtis", "CCA").
std::string negativecountsmessage(const std::string& method);

// Shows the warning for method (one OK) when the block holds a negative
// value. It goes through the library's message route, so a computation in
// the background may call it; the computation goes on either way.
void warnnegativecounts(const TarrayDD& arr, int rows, int cols, const std::string& method);

// The same for a catalogue index: only Bray-Curtis is built for counts.
void warnnegativecounts(const TarrayDD& arr, int rows, int cols, DistIndex index);

}  // namespace stelk
