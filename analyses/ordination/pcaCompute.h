// The computation of the principal components window: missing values,
// group options, supplementary variables, the singular value decomposition
// of the centred (or standardised) data, the row bootstrap of the
// percentages of variance and of the coefficients, the sphericity tests,
// and the scree plot's broken stick and Kaiser-Guttman guides.
//
// Method: the eigenvalues and eigenvectors of the covariance (or
// correlation) matrix are taken from the SVD of the n x p data matrix X,
// d_k = s_k^2 / (n - 1), never from the cross-product matrix (Jolliffe
// 2002, Principal Component Analysis, ch. 3.5). Bartlett's sphericity test
// (Bartlett 1951), the Kaiser-Meyer-Olkin measure (Kaiser 1970) and the
// broken-stick model (Jackson 1993, Ecology 74:2204).
//
// Messages: a computation that must stop throws StelkError with the user's
// message; the numerical routines show their own (nlmessage), and so do the
// correlations of zero-variance vectors ("Zero variance").
#pragma once

#include <QString>
#include <functional>

#include "numlib/arrays.h"
#include "numlib/nlmessage.h"
#include "numlib/pcacommon.h"

namespace stelk {

struct Tmyarray;

enum class PcaMatrix { Covariance = 0, Correlation = 1 };
enum class PcaGroups { Disregard = 0, Within = 1, Between = 2 };
enum class PcaMissing { Mean = 0, Iterative = 1 };

struct PcaOptions {
    PcaMatrix matrix = PcaMatrix::Covariance;  // "Matrix"
    PcaGroups groups = PcaGroups::Disregard;   // "Groups" (ignored with fewer than 2 groups)
    PcaMissing missing = PcaMissing::Mean;     // "Missing values"
    int envn = 0;                              // "Suppl. vars:": the first envn columns
    int bootn = 0;                             // "Bootstrap N:" (0..100)
};

struct PcaResult {
    // 0 success; 1 when the decomposition failed or the total variance is
    // zero (the window is then not opened at first).
    int err = 0;
    int M = 0, N = 0;
    int p = 0;          // data columns N - envn
    int numcomp = 0;    // components reported
    int naxes = 0;      // leading components with d >= 1e-30 ("PC k" entries)
    bool groupsused = false;  // a group option was in force
    int nobs = 0;       // rows of the decomposed matrix
    TarrayD d;          // eigenvalues d[1..p], descending
    TarrayDD V;         // eigenvectors in columns, V[j][k], oriented
    TarrayDD arr;       // M x p: filled, centred (and standardised)
    TarrayDD arr_bootfrom;  // M x p filled, before centring (bootn > 0 only)
    TarrayDD distmat;   // Euclidean distances between the rows of arr, made by pcarowdistances
    TarrayDD envcorr;   // envn x numcomp correlations with the scores
    double total = 0;   // sum of |d| over the reported components
    double determinant = 0;
    double KMO = 0;     // 0 with the variance-covariance matrix
    // Bootstrap limits (after pcabootstrap succeeded).
    bool bootdone = false;
    TarrayD booteiglo, booteighi;
    TarrayDD bootloadlo, bootloadhi;
};

// Kaiser-Meyer-Olkin measure of the columns of X[1..nobs][1..p]; 0 when
// the correlation matrix cannot be inverted.
double kmomeasure(const TarrayDD& X, int nobs, int p);

// The whole computation on the selection (steps up to the supplementary
// correlations). Throws StelkError to stop with a message. progress, when
// set, is told the share of the decomposition done; answering false stops
// the computation (ComputationStopped), as does what it throws.
PcaResult computePca(const Tmyarray& data, const PcaOptions& options, const NlProgress& progress = {});

// The Euclidean distances between the rows of r.arr, made on first use: an
// M x M matrix that only the minimal spanning tree of the scatter plot
// needs, and that a large table could not hold.
const TarrayDD& pcarowdistances(PcaResult& r);

// The score of row i on component k, with the eigenvalue scale (divide by
// sqrt(d[k]), 0 when d[k] is 0) when scaled.
double pcascore(const PcaResult& r, int i, int k, bool scaled);
// The correlation of data column j with component k.
double pcaloadcorr(const PcaResult& r, int j, int k);

// The row bootstrap (bootn replicates drawn with the run-time library's
// generator). tick(percent) is called before each replicate. False after
// a message (zero variance, no convergence, zero total): no limits.
bool pcabootstrap(PcaResult& r, const PcaOptions& options, const std::function<void(int)>& tick);

// The Sphericity report. fmt formats a number (precision 5, 2 exponent digits).
QString sphericityreport(const PcaResult& r, PcaMatrix matrix, const std::function<QString(double)>& fmt);

// The scree plot's quantities for n components: percentages e, broken
// stick b, the average g, and the counts k1 (leading e above b) and k2
// (leading e above g).
struct ScreeCurves {
    TarrayD e, b;
    double g = 0;
    int k1 = 0, k2 = 0;
};
ScreeCurves screecurves(const TarrayD& d, int n);
// The advice text for k1 and k2.
QString screeadvice(int k1, int k2);

}  // namespace stelk
