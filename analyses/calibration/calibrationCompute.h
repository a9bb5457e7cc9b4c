// What the calibration windows share in their computations: the layout of
// the selection (column 1 the environmental variable, the other columns
// taxa; modern rows with a known value first, downcore rows with a missing
// value after them) and the root mean square error.
#pragma once

#include <functional>

#include "app/selection.h"
#include "numlib/arrays.h"

namespace stelk {

struct CalibrationLayout {
    int ntax = 0;              // taxa: columns 2..numcolumns
    int nmod = 0;              // modern samples: rows 1..nmod
    int npal = 0;              // downcore samples: rows nmod + 1..nmod + npal
    bool nodowncore = false;   // every row holds a value ("No downcore samples specified")
};

// The row split of a selection arr[1..numrows][1..numcolumns]. Throws
// StelkError("No modern samples specified") when row 1 has no value and
// StelkError("Modern and downcore samples must be in contiguous rows") when
// a row with a value follows a downcore row.
CalibrationLayout calibrationsplit(const TarrayDD& arr, int numrows, int numcolumns);

// The taxon cells (columns firstcol..numcolumns) of every row must be
// known: none of the calibrations has a rule for an unknown abundance.
// Throws StelkError("Missing value in row <name>, column <name>") for the
// first one, row by row.
void refusemissingtaxa(const Tmyarray& arr, int firstcol = 2);

// Progress of a long computation in percent, called on the calling thread
// between blocks of work; it may throw to stop the work.
using CalibrationProgress = std::function<void(int percent)>;

// body(i) for i = 1..n spread over the cores (numlib/parallel.h) in blocks
// of at most n / 50 items and about a tenth of a second, with progress
// after each block.
void parallelblocks(int n, const std::function<void(int i)>& body, const CalibrationProgress& progress);

// Root mean square difference of x and y over i = 1..n, skipping every i
// where either is missing; MISSING when no pair is left.
double rms(const TarrayD& x, const TarrayD& y, int n);

}  // namespace stelk
