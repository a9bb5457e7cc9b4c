// Canonical variates analysis: the discriminant axes of the groups of the
// first group column, the rows' scores on them, and classification of every
// row to the nearest group mean in the metric of the pooled within-group
// covariance matrix, with a leave-one-out (jackknifed) check.
#pragma once

#include <QString>
#include <functional>

#include "numlib/arrays.h"

namespace stelk {

struct CvaResult {
    int p = 0;                 // data columns
    int G = 0;                 // groups
    int K = 0;                 // canonical axes: min(p, G - 1)
    int N = 0;                 // rows with a known group
    TarrayI nwg;               // [1..G] rows in each group
    TarrayDD Gmeans;           // [1..G][1..p] group means of the centred data
    TarrayDD covWbak;          // [1..p][1..p] pooled within-group covariance S
    TarrayDD covWinv;          // its inverse (empty when S is singular)
    TarrayD eigenvalues;       // [1..K] canonical eigenvalues, descending
    TarrayDD CV;               // [1..p][1..G-1] canonical coefficients (columns > K are 0)
    TarrayDD CVscores;         // [1..rows][1..G-1] scores of every row
    TarrayDD CVvis;            // [1..p][1..G-1] S * CV, the structure (biplot) vectors
    TarrayI classified;        // [1..rows] nearest group of each row
    TarrayI jackknifed;        // [1..rows] leave-one-out group; MISSING_INT without a group
    int errtype = 0;           // 0 all done; 1 no classification; 2 no jackknife
};

// The warning shown when the pooled within-group matrix cannot be inverted,
// and the error shown when a leave-one-out matrix cannot.
extern const char* const cvaSingularWarning;
extern const char* const cvaJackknifeError;

// Told the share of the computation done, every few milliseconds of it; a
// caller stops the computation by throwing.
using CvaProgress = std::function<void(double share)>;

// B[1..n][1..mk] (no missing values) is centred in place on the mean of the
// rows with a known group; groups[1..n] holds codes 1..ng or MISSING_INT.
// The caller makes sure that more rows have a group than there are groups.
// Messages of the eigen routines reach the user on their own; errtype
// tells the caller which of the two failure messages to show.
CvaResult cva(TarrayDD& B, int n, int mk, const TarrayI& groups, int ng, const CvaProgress& progress = {});

// Rows with a group code 1..ng.
int cvagroupedrows(const TarrayI& groups, int n, int ng);

}  // namespace stelk
