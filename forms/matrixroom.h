// The windows that compare every pair of selected rows hold a full square
// matrix of them (distances, similarities). On a long selection that matrix
// outgrows any memory (200,000 rows: 298 GB), so each of them asks here
// first and refuses the selection at once instead of running out of memory
// halfway.
#pragma once

#include <QString>

namespace stelk {

// Empty when a square matrix of doubles over n rows fits in the share of
// the machine's memory that the sheet's own cells may take
// (formats::maxFileBytes, which follows TSheet::maxCells); else the
// refusal naming both sizes: "200,000 rows need a distance matrix of 298.0
// GB; this machine has room for 7.8 GB". what names the matrix ("distance
// matrix", "similarity matrix"). A window whose work holds several such
// matrices at once (an embedding's weights and gradients beside its
// distances) counts them all: "10,000 rows need 6 matrices the size of
// their distance matrix, 4.8 GB in all; ...".
QString pairmatrixrefusal(long long n, const char* what = "distance matrix", int matrices = 1);

// The same refusal thrown as a StelkError, for the steps that report
// through one.
void checkpairmatrix(long long n, const char* what = "distance matrix");

}  // namespace stelk
