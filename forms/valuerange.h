// The magnitudes the windows compute with. Beyond the largest, sums,
// squares and the higher moments of a few thousand values overflow; below
// the smallest (other than zero), squares and products underflow to zero and
// the ratios built on them become infinite. Either way a result would be a
// number that is not finite, so such data are refused before any
// computation, with a message that says why.
//
// 1e60 leaves room for the sixth power of a difference of two values
// summed over millions of them; no measurement or count a user works with
// comes near either end.
#pragma once

#include <span>

#include "numlib/arrays.h"

namespace stelk {

struct Tcolumns;
struct Tmyarray;

inline constexpr double largestmagnitude = 1e60;
inline constexpr double smallestmagnitude = 1e-60;
// The most individuals in one sample that the windows drawing individuals
// one by one, or tabulating every count up to the total, can take.
inline constexpr double largestcounttotal = 1e7;
inline constexpr const char* toolargetext = "The values are too large to compute with.";
inline constexpr const char* toosmalltext = "The values are too small to compute with.";

// Which ends a computation cannot take: all of them refuse the largest
// values; those that divide by squares or products of the values refuse the
// smallest as well. Own: the window checks the range of each value itself,
// with a message that names the row (a latitude beyond 90 degrees says more
// than "too large").
enum class Tmagnitudes { Large, LargeAndSmall, Own };

// The refusal for the known values among these (missing values are
// skipped), or nullptr when every one can be computed with.
const char* magnituderefusal(std::span<const double> values, Tmagnitudes ends = Tmagnitudes::Large);
const char* magnituderefusal(const TarrayDD& arr, int rows, int cols, Tmagnitudes ends = Tmagnitudes::Large);
// Numeric columns only; text columns are not values.
const char* magnituderefusal(const Tcolumns& c, Tmagnitudes ends = Tmagnitudes::Large);

// For compute halves: throws StelkError with the refusal.
void checkmagnitudes(std::span<const double> values, Tmagnitudes ends = Tmagnitudes::Large);
void checkmagnitudes(const TarrayDD& arr, int rows, int cols, Tmagnitudes ends = Tmagnitudes::Large);

// For windows taking a selection: false after the message.
bool magnitudesok(const Tmyarray& a, Tmagnitudes ends = Tmagnitudes::Large);
bool magnitudesok(const Tcolumns& c, Tmagnitudes ends = Tmagnitudes::Large);

}  // namespace stelk
