// What the time-series windows check before they show numbers: values near
// the largest double (1e308) overflow the sums of squares that every
// spectrum, correlation and likelihood is made of, and a result would show
// as infinite or undefined. Such series are refused with one message.
#pragma once

#include "numlib/arrays.h"

namespace stelk {

inline constexpr const char* tooLargeMessage = "The values are too large to compute with.";
// Values that differ but whose squares underflow (below about 1e-154) would
// pass for a series without variation.
inline constexpr const char* tooSmallMessage = "The values are too small to compute with.";
// Times whose span has no finite reciprocal (a span of a few denormal
// numbers) give no frequencies to compute at.
inline constexpr const char* tooCloseMessage = "The times are too close together to compute with.";

// The refusal of a span of times from first to last (last > first): too
// large, too close together, or null when frequencies can be formed.
const char* spanrefusal(double first, double last);

// Why the values of x[1..n] that are not missing cannot be computed with:
// their sum of squares about their mean overflows (tooLargeMessage), or it
// underflows below the smallest normal double although the values differ
// (tooSmallMessage); null otherwise (a constant series included).
const char* squaresrefusal(const TarrayD& x, int n);

// True when every value of x[1..n] that is not missing is finite.
bool allfinite(const TarrayD& x, int n);

}  // namespace stelk
