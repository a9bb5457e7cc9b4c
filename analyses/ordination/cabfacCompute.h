// Q-mode factor analysis of samples described by species abundances, with a
// quadratic transfer function from the rotated factor loadings to an
// environmental variable, its cross-validation and its text file.
//
// Method (Imbrie & Kipp 1971): every sample is scaled to unit vector length;
// the principal factors come from the species-by-species cross-product
// matrix of the scaled data (so the eigen decomposition costs depend on the
// number of species only); the leading k factors are turned by Kaiser-
// normalised varimax; the environmental variable is regressed on all
// squares, cross products and linear terms of the rotated loadings.
#pragma once

#include <string>

#include "app/formats/cabfacfile.h"
#include "numlib/arrays.h"
#include "numlib/nlmessage.h"

namespace stelk {

// The samples of the selection.
struct CabfacData {
    int M = 0;             // samples (rows)
    int N = 0;             // species (columns, without the environmental one)
    bool hasenv = false;   // column 1 of the selection was the environmental variable
    TarrayDD abund;        // M x N abundances, each row scaled to unit length
    TarrayD env;           // M environmental values (hasenv only)
};

// Splits the selection arr[1..rows][1..cols] into environmental values and
// abundances and scales every sample to unit length. Throws StelkError when
// a cell is missing or a sample has no abundance at all (it cannot be
// scaled, and 0/0 would spread through every later result).
CabfacData cabfacprepare(const TarrayDD& arr, int rows, int cols, bool hasenv);

// The eigen decomposition made once per selection.
struct CabfacEigen {
    TarrayD lambda;        // N eigenvalues of the cross-product matrix, descending
    TarrayDD Fpca;         // N x N eigenvectors as columns, same order
    double eigtotal = 0;   // sum of all N eigenvalues
};

// Cross-product matrix of abund and its eigen decomposition (eigensym, then
// eigsort); a failure shows the library's message unless quiet.
// progress, when set, is told the share done; answering false stops the
// computation (ComputationStopped), as does what it throws.
CabfacEigen cabfacdecompose(const TarrayDD& abund, int M, int N, bool quiet, const NlProgress& progress = {});

// Eigenvalues below this are treated as zero: they end the summary table
// and the factor lists.
constexpr double cabfacEigenFloor = 0.0001;
// Retained eigenvectors r: the leading eigenvalues (at most 10) not below
// the floor.
int cabfacretained(const TarrayD& lambda, int N);
// Factors offered in the axis lists: p = 1..k, ending at the first
// eigenvalue below the floor.
int cabfacfactorlist(const TarrayD& lambda, int N, int k);
// Number of transfer-function terms g = (k^2 + 3k)/2 (coefficients g + 1).
int cabfacterms(int k);
// The g terms of the loadings f[row][1..k] into terms[1..g]: the k squares,
// the cross products j < l ordered by j then l, the k linear terms.
void cabfacexpand(const TarrayDD& f, int row, int k, TarrayD& terms);

// The model built by the factor count k.
struct CabfacModel {
    int r = 0;             // retained eigenvectors
    int k = 0;             // varimax factors actually used: min(asked, r)
    TarrayDD F;            // M x k varimax loadings of the samples
    TarrayDD USS;          // N x k varimax species scores; F = abund USS
    TarrayDD A;            // USS times sqrt(N)
    TarrayDD T;            // k x k varimax rotation
    TarrayD b;             // g + 1 coefficients, intercept first (hasenv)
    TarrayD Yhatct;        // M fitted environmental values (hasenv)
    bool fitted = false;   // hasenv and the normal equations could be solved
};

// Varimax and (with hasenv) the transfer function. The factor count is held
// to the retained eigenvectors, because the rotation can only turn factors
// that exist. A singular normal-equation matrix (more coefficients than
// samples, or dependent terms) is said unless quiet, in the words of the
// factor count, and leaves meaningless coefficients, as the least-squares
// routine leaves them.
CabfacModel cabfacmodel(const CabfacData& data, const CabfacEigen& eig, int k, bool quiet);

// Transfer-function prediction of one scaled sample abund[row][1..N].
double cabfacpredict(const CabfacModel& model, const TarrayDD& abund, int row, int N);

// Cross-validation choices, in the order of the window's list.
enum class CabfacCrossval { None, LeaveOneOut, TenFold, FiveFold, TwoFold };
// Predicted environmental values [1..M]: the fitted values for None, else
// every sample predicted once by a model built without it. The k-fold
// splits follow a Fisher-Yates shuffle drawn from uniformdeviate (drawn for
// leave-one-out too, which does not use it). full gives the fitted values
// and the factor count.
TarrayD cabfaccrossvalidate(const CabfacData& data, const CabfacModel& full, CabfacCrossval choice, bool quiet);
// First position of fold f (1..K+1) of M samples split into K folds.
int cabfacfoldstart(int f, int M, int K);

// r (clamped to -1..1) squared and the root mean squared error of predicted
// against observed. Returns the error message ("Zero variance on X",
// "Zero variance on Y") or an empty text.
std::string cabfacfitstats(const TarrayD& observed, const TarrayD& predicted, int M, double& r2, double& rmse);

// The transfer function as its file holds it: N, M, r, k; the species'
// components of the first r eigenvectors; the scaled samples; the
// coefficients (hasenv only).
formats::CabfacTransfer cabfactransfer(const CabfacData& data, const CabfacEigen& eig, const CabfacModel& model);

}  // namespace stelk
