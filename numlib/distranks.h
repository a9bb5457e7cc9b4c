// Ranks of a distance matrix for analysis of similarities (ANOSIM, Clarke
// 1993, Austral. J. Ecol. 18:117): the statistic compares the mean rank of the
// distances between groups with the mean rank within groups.
#pragma once

#include "arrays.h"

namespace stelk {

// Replaces the lower triangle of the (n + 1) x (n + 1) distance matrix (row r,
// column c < r) by the ranks 1..n(n-1)/2 of its entries, ties getting their
// mean rank. The diagonal and the upper triangle are left as they are; n < 2
// leaves the matrix unchanged. O(N log N) for N = n(n-1)/2 entries.
void rankdistmatrix(TarrayDD& d, int n);

// From a ranked matrix (lower triangle) and one group code per row: the mean
// rank of the pairs within groups (equal codes) and between groups. The caller
// passes the numbers of within and between pairs and the sum of all
// n(n-1)/2 ranks. No within pair gives a mean within rank of 0; no between pair
// gives MISSING (no result) as the mean between rank.
void anosimranks(const TarrayDD& ranked, const TarrayI& groups, int n, int withinpairs,
                 int betweenpairs, double& meanbetween, double& meanwithin, double totalranksum);

}  // namespace stelk
