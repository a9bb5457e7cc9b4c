// The principal components analysis of shape variables that the landmark
// and outline windows share (relative warps of 2D and 3D landmarks, the PCA
// of elliptic Fourier coefficients, eigenshapes): one specimen per row, the
// eigen analysis of the covariance matrix of the centred variables (not
// standardised), three treatments of missing cells, three of the groups of
// the first group column, and a bootstrap of the percentages of variance.
//
// Method (numlib/pcacommon.h): the eigenvalues and eigenvectors come from
// the singular value decomposition of the centred data (of its transpose
// when there are more variables than rows). Under "Pairwise
// deletion" the missing cells stay missing and the analysis is that of the
// covariance matrix of pairwise-complete observations (each pair of
// variables over the rows where both are known, about those rows' means,
// divisor their count - 1), by the symmetric eigen decomposition; such a
// matrix need not be positive semi-definite, so an eigenvalue may be
// negative.
//
// Refusals that stop a computation throw StelkError; failures of the
// numerical routines have shown their own message and set `err`.
#pragma once

#include <functional>

#include "app/selection.h"
#include "numlib/arrays.h"

namespace stelk {

enum class ShapeGroups { Disregard = 0, Within = 1, Between = 2 };
enum class ShapeMissing { Mean = 0, Iterative = 1, Pairwise = 2 };

struct ShapePcaOptions {
    ShapeGroups groups = ShapeGroups::Disregard;  // "Groups" (ignored with fewer than 2 groups)
    ShapeMissing missing = ShapeMissing::Mean;    // "Missing values" (only when cells are missing)
    int bootn = 0;                                // "Bootstrap N:" (0: none)
};

struct ShapePcaResult {
    // 1 when a decomposition or the distance matrix failed, or the total
    // variance is zero (the message has been shown); the other fields are
    // then not results.
    int err = 0;
    int M = 0, N = 0;
    int nmiss = 0;           // missing cells of the selection
    int ng = 0;              // groups of the first group column
    bool groupsused = false; // a group treatment took effect
    bool pairwise = false;   // the pairwise-complete covariance was analysed
    int numcomp = 0;         // components reported
    int naxes = 0;           // leading components with d >= 1e-30 (the "PC k" items)
    TarrayDD arr;            // M x N: imputed, centred (missing cells kept under pairwise deletion)
    TarrayD meanshape;       // 1..N: column means after imputation, before centring
    TarrayD d;               // 1..N eigenvalues, descending (0 after ncomp)
    // N x ncomp eigenvectors in columns, each summing to 0 or more: all N
    // under pairwise deletion, else the min(rows analysed, N) components
    // that can carry variance, so that thousands of variables of a few
    // specimens make no N x N array.
    TarrayDD V;
    int ncomp = 0;
    double total = 0;        // sum of |d| over components 1..numcomp
    TarrayDD arr_bootfrom;   // M x N imputed, uncentred (bootn > 0 only)
    TarrayDD distmat;        // Euclidean distances between the rows of arr (see shapedistances)
    // The bootstrap's limits of the percentages of variance, 1..numcomp.
    bool bootdone = false;
    TarrayD booteiglo, booteighi;
};

// The computation up to the sign rule. Throws StelkError "No values for
// variable X in group G" and "No values for variable X"; sets err after
// "SVD did not converge", "Matrix contains pairs of rows with no common
// known values", "Eigenanalysis did not converge" or "Total variance is
// zero" (all shown through nlmessage).
ShapePcaResult computeShapePca(const Tmyarray& data, const ShapePcaOptions& options);

// The bootstrap of r.arr_bootfrom's rows (options.bootn replicates drawn with
// the run-time library's generator), each analysed as the data were and
// matched to the data's components; tick(percent) lets a window show
// progress. False after a message ("SVD did not converge", "Total variance
// is zero in bootstrap replicate"): r keeps no limits.
bool shapepcabootstrap(ShapePcaResult& r, const ShapePcaOptions& options, const std::function<void(int)>& tick);

// Euclidean distances between the rows of r.arr, made on first use (only the
// minimal spanning tree needs them).
const TarrayDD& shapedistances(ShapePcaResult& r);

// The score of specimen i on component c: the sum over the known cells of
// arr(i, k) V(k, c), with the eigenvalue scale 1/sqrt(d(c)) when scaled.
double shapescore(const ShapePcaResult& r, int i, int c, bool scaled);

}  // namespace stelk
