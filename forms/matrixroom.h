// The windows that compare every pair of selected rows hold full square
// matrices of them (distances, similarities, their ranks, the copies a
// computation works on). On a long selection they outgrow any memory
// (200,000 rows: 298 GB for one), so each of them counts here, before it
// allocates, every such matrix it holds at once, and refuses the selection
// at once instead of running out of memory halfway.
//
// The room is the share of the machine's memory that the sheet's own cells
// may take (formats::maxFileBytes, which follows TSheet::maxCells, so that
// a test sets it low through TSheet::setMaxCells).
#pragma once

#include <QString>
#include <string>

namespace stelk {

// What a computation over the pairs of `rows` rows holds at once: `count`
// matrices of (rows + 1 + border) x (rows + 1 + border) doubles (the first
// row and column unused; a border for the rows a system adds to the
// points, as a kriging system's row of ones).
struct PairMatrices {
    long long rows = 0;
    int count = 1;
    int border = 0;
    // Bytes of other arrays held meanwhile (a matrix of these rows against
    // others), counted in the size the message names.
    double extra = 0;
    // What the message calls one matrix ("distance matrix").
    const char* what = "distance matrix";
    // How the message names the rows ("3 groups of 20,000 rows"); "20,000
    // rows" when empty.
    std::string subject;

    // Their size in bytes (held at the largest count for sizes beyond it).
    double bytes() const;
    // Empty when they fit in the room; else the refusal naming both sizes:
    // "200,000 rows need a distance matrix of 298.0 GB; this machine has
    // room for 7.8 GB", or for several "10,000 rows need 6 matrices the
    // size of their distance matrix, 4.8 GB in all; ...".
    QString refusal() const;
    bool fit() const { return refusal().isEmpty(); }
};

// The refusal of `matrices` matrices of n rows, as PairMatrices gives it.
QString pairmatrixrefusal(long long n, const char* what = "distance matrix", int matrices = 1);

// The same refusal thrown as a StelkError, for the steps that report
// through one.
void checkpairmatrix(long long n, const char* what = "distance matrix", int matrices = 1);

// The room in bytes.
long long pairmatrixroom();

}  // namespace stelk
