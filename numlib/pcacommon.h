// Pieces that every principal components analysis of the program shares
// (the PCA window and the shape PCAs of landmarks and outlines): centring on
// the known cells, the eigen analysis through the singular value
// decomposition of the centred data, iterative imputation of missing cells,
// the correlation of two loading vectors, the matching of a bootstrap
// replicate's components to the data's, the positions of the bootstrap
// limits, and the replicate loop itself.
//
// Method: the eigenvalues and eigenvectors of the covariance matrix of an
// n x p centred matrix X are d_k = s_k^2 / (n - 1) and the right singular
// vectors of X (Jolliffe 2002, Principal Component Analysis, 3.5); the
// cross-product matrix is never formed. Replicates are matched to the data's
// components by the correlation of their loadings (Peres-Neto, Jackson &
// Somers 2003, Ecology 84:2347, "reflection and reordering").
#pragma once

#include <functional>
#include <string>

#include "arrays.h"
#include "nlmessage.h"

namespace stelk {

// Centres each column of A[1..n][1..p] on the mean of its known cells.
// False (with the offending column in *badcolumn) when a column has none.
bool centrecolumns(TarrayDD& A, int n, int p, int* badcolumn = nullptr);

// The number of missing cells of A[1..n][1..p]: whether the missing-value
// treatment applies at all.
int missingcells(const TarrayDD& A, int n, int p);

// The first column of A[1..n][1..p] without a known cell; 0 when every
// column has one.
int emptycolumn(const TarrayDD& A, int n, int p);

// The means G[1..ng][1..p] of the rows of A[1..n][1..p] in each group of
// codes[1..n], over the known cells. False when a group has no known cell
// in a column: the first such group and column in emptygroup and emptycol.
bool groupmeans(const TarrayDD& A, const TarrayI& codes, int n, int p, int ng, TarrayDD& G, int& emptygroup,
                int& emptycol);
// The analysis within groups: every known cell less its group's mean
// (means from groupmeans; rows outside groups 1..ng as they are), the
// columns centred after.
TarrayDD withingroups(const TarrayDD& A, const TarrayI& codes, int n, int p, int ng, const TarrayDD& means);

// d[1..p] (descending) and the columns of V[1..p][1..p] from the SVD of a
// copy of X (n x p): the eigenvalues w^2 / (n - 1) of the covariance matrix
// and their eigenvectors. False when the decomposition did not converge
// ("SVD did not converge" unless quiet). progress is handed to the
// decomposition (answering false ends it: false, no message).
bool svdeigen(const TarrayDD& X, int n, int p, TarrayD& d, TarrayDD& V, bool quiet, const NlProgress& progress = {});

// The same analysis without any p x p array, for data with many more
// variables than rows (landmark and outline shapes of thousands of
// coordinates): only the K = min(n, p) components that can carry variance
// are kept. d gets p + 1 slots (d[K + 1..p] = 0, descending before), V is
// p x K. With p > n the transpose X' (p x n) is decomposed, whose left
// singular vectors are X's right ones, so the cost is O(p n^2) instead of
// O(p^3). progress is handed to the decomposition. Returns K, or 0 when the
// decomposition did not converge ("SVD did not converge" unless quiet).
int thinsvdeigen(const TarrayDD& X, int n, int p, TarrayD& d, TarrayDD& V, bool quiet,
                 const NlProgress& progress = {});

// Pearson correlation of column un of u and column vn of v over rows 1..M
// where both are known. Zero variance: the message "Zero variance" unless
// quiet, result 0 (*zero set when given).
double corrvec(const TarrayDD& u, const TarrayDD& v, int M, int un, int vn, bool quiet = false,
               bool* zero = nullptr);

// Iterative imputation of the missing cells of A (M x p) in place by the
// rank-2 SVD reconstruction of the centred (standardised when correlation)
// matrix, until the estimates change by less than 1e-4 (root of the summed
// squared changes) or after 101 passes. err becomes 1 when an SVD does not
// converge; A is then left centred with the estimates of the last pass.
void iterate_missing(TarrayDD& A, bool correlation, int& err);

// Puts a replicate's components (eigenvalues dB[1..p], eigenvector columns
// of VB[1..p][1..p]) into the order of the reference components V: for
// k = 1..p in turn, of the columns k..p of VB the one whose loadings
// correlate most strongly (in absolute value) with column k of V moves to k,
// the first on ties, with its eigenvalue; then each column that correlates
// negatively with its reference is negated. *zero is set when a column had
// no variance (its correlations count as 0); no message. ncols, when
// given, is the number of columns that VB and V hold (the components of a
// thin analysis, thinsvdeigen); the loadings still run over p rows.
void matchcomponents(TarrayD& dB, TarrayDD& VB, const TarrayDD& V, int p, bool* zero, int ncols = -1);

// Whether a total variance is nothing but rounding: at most 1e-24 of the
// mean square of the known cells of the uncentred data X (n x p). Rows that
// are all equal leave eigenvalues of that order instead of exact zeros.
bool negligiblevariance(double total, const TarrayDD& X, int n, int p);
// That bound, 1e-24 times the mean square of the known cells of X.
double negligiblebound(const TarrayDD& X, int n, int p);

// The positions of the 2.5 % and 97.5 % limits among B sorted replicates:
// Trunc(0.025 B) + 1 and Trunc(0.975 B), the upper held at 1 for B = 1 (a
// single replicate is its own limit on both sides).
int bootlowpos(int B);
int boothighpos(int B);

// The limits of rows 1..n of P (n x B, one row of replicate values per
// component): each row sorted in place, lo[k] and hi[k] the values at
// bootlowpos(B) and boothighpos(B). lo and hi get n + 1 slots.
void bootstraplimits(TarrayDD& P, int n, int B, TarrayD& lo, TarrayD& hi);

// The score of row i of the centred X (p columns) on component k of V: the
// sum over the known cells, divided by sqrt(d[k]) when scaled (0 for an
// eigenvalue of 0 or less).
double componentscore(const TarrayDD& X, const TarrayDD& V, const TarrayD& d, int p, int i, int k, bool scaled);

// The replicate loop of the PCA bootstraps. Each of the B replicates draws
// M rows with replacement from `from` (M x p, uncentred, missing cells
// allowed) with the run-time library's generator, in replicate order, so a
// run is repeated exactly by the same seed. `analyse` decomposes the
// replicate (it centres or standardises as its window does) into eigenvalues
// d[1..p] descending and eigenvector columns V, and returns an empty text or
// the message of its failure; it must be safe to run on several threads at
// once and show no message itself. Each replicate is matched to the
// reference components V (matchcomponents) and handed to `each` (replicate
// number, eigenvalues, vectors), from any thread, each replicate once.
// A replicate whose eigenvalues 1..numcomp sum to 0 in absolute value fails
// with "Total variance is zero in bootstrap replicate". tick(percent), when
// set, is called on the calling thread before each replicate's rows are
// drawn, with 100 (rep - 1) / B; the replicates then run in batches.
// Returns false after the message of the first failed replicate (shown
// through nlmessage); "Zero variance" is shown once when a loading vector
// without variance was met. ncols: as for matchcomponents.
using ReplicateAnalysis = std::function<std::string(TarrayDD& replicate, TarrayD& d, TarrayDD& V)>;
bool bootstrapcomponents(const TarrayDD& from, int M, int p, const TarrayDD& V, int numcomp, int B,
                         const ReplicateAnalysis& analyse,
                         const std::function<void(int rep, const TarrayD& d, const TarrayDD& V)>& each,
                         const std::function<void(int percent)>& tick, int ncols = -1);

}  // namespace stelk
