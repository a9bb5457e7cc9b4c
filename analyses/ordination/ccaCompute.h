// The computation of the canonical correspondence window: the
// chi-square-standardised count table regressed on the environmental
// variables with the sites weighted by their totals, the eigen-analysis of
// the fitted table, weighted-average site scores, species scores, the
// correlations of the environmental variables with the site scores, and
// the permutation test of the axes and of their sum.
//
// Method: ter Braak (1986), Ecology 67:1167-1179; the site scores are the
// weighted averages of the species scores (Legendre & Legendre 2012,
// Numerical Ecology, 3rd ed., section 11.2).
//
// A computation that must stop throws StelkError with the user's message;
// the numerical routines show their own messages first.
#pragma once

#include <QStringList>
#include <functional>

#include "numlib/arrays.h"

namespace stelk {

struct Tmyarray;

// The selection split into its blocks: environmental values X (N x M),
// counts Y (N x P) and the counts of the mystery rows Ymyst (Nmyst x P),
// still with their missing values.
struct CcaData {
    int M = 0, N = 0, Nmyst = 0, P = 0;
    TarrayDD X, Y, Ymyst;
    QStringList rownames;      // N + Nmyst names, active sites first
    QStringList envnames;      // M names of the environmental (explanatory) columns
    QStringList speciesnames;  // P names
};

// A column whose sum of squares about its mean, ss, is below 1e-20 of its
// sum of squares about 0, rawss, is constant: its mean can round away from
// the equal values (weighted means over non-integer totals do), which leaves
// a spread of rounding noise instead of an exact 0.
inline bool constantcolumn(double ss, double rawss) { return ss <= 1e-20 * rawss; }

// Rows whose first M values are all missing, counted from the bottom.
// -1 when such a row stands above an ordinary row.
int countmysteryrows(const Tmyarray& data, int M);
CcaData ccadata(const Tmyarray& data, int M, int Nmyst);

struct CcaResult {
    int M = 0, N = 0, Nmyst = 0, P = 0;
    int numaxes = 0;       // min(P - 1, M, N - 1)
    TarrayDD X;            // N x M, missing values filled (kept for the test)
    TarrayDD Qb, Qbmyst;   // chi-square-standardised counts
    TarrayDD U;            // P x P eigenvectors, columns sorted by eigenvalue
    TarrayD lambda;        // P eigenvalues, descending, negatives set to 0
    TarrayDD Uhat, Uhatmyst;
    TarrayDD Vhat, Vhatmyst;  // site scores, type 2 scaling
    TarrayDD Cor;          // M x numaxes biplot scores
    TarrayD fi, fj, fimyst, fjmyst;
    double fpp = 0, fppmyst = 0;
    double totalinert = 0;

    // Scores as shown: type 1 scaling unless type2.
    double speciesscore(int j, int k, bool type2) const;
    double sitescore(int i, int k, bool type2) const;  // i = 1..N+Nmyst
};

// tick(percent) is called at each progress point.
CcaResult computeCca(const CcaData& data, const std::function<void(int)>& tick = {});

struct CcaPermResult {
    TarrayD pvec;  // 1..numaxes
    double trace = 0, tracep = 0;
};

// nperm replicates of the environmental rows shuffled against the counts
// (the run-time library's generator); tick(percent) every 100 replicates.
// Throws StelkError("SVD failed") when a replicate's decomposition fails.
CcaPermResult ccapermutation(const CcaResult& r, int nperm, const std::function<void(int)>& tick = {});

}  // namespace stelk
