// The check that the landmark windows and tools make before they compute:
// a landmark configuration, a size or a coordinate that is missing cannot
// enter a fit as a number, so the first missing cell is named and the
// computation refused.
#pragma once

#include "app/selection.h"

namespace stelk {

// Throws StelkError "Missing value in row R, column C" (the row's and the
// column's names) for the first missing cell of columns 1..N, rows 1..M of
// a, read row by row.
void refusemissingcells(const TarrayDD& a, int M, int N, const TStringList& rownames, const TStringList& colnames);

// Entry i - 1 of a name list, or the number i when the list is shorter.
std::string nameof(const TStringList& names, int i);

}  // namespace stelk
