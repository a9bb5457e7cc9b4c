// Multivariate regression of several dependents on one independent variable
// (one least-squares line per dependent, with the overall R^2 and mean square
// error), and Wilks' lambda with Rao's F approximation, the test that every
// multivariate regression shares.
//
// Wilks' lambda is det E / det T, E the error and T the total sums of squares
// and products. Both determinants are carried as logarithms: with many
// dependents their pivot products under- or overflow a double (0.03^240 is
// about 1e-366) long before their ratio does. Rao's F and its degrees of
// freedom follow Rao (1973), Linear Statistical Inference, 8c.5.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "arrays.h"

namespace stelk {

// ---- Wilks' lambda ----

// The determinant of the n x n matrix a (a copy is LU-decomposed) as its
// sign and the natural logarithm of its absolute value. False when the
// decomposition fails; sign 0 when a pivot is 0.
struct LogDeterminant {
    int sign = 0;
    double logabs = 0;
};
bool logdeterminant(TarrayDD a, int n, LogDeterminant& det);
// det a / det b from their logarithms; 0 when det a is 0.
double determinantratio(const LogDeterminant& a, const LogDeterminant& b);

// Rao's F for Wilks' lambda L: F = (1 - L^(1/s)) / L^(1/s) * df2/df1 and its
// upper-tail probability (2 - p when the beta function gives more than 1).
// False when F is not a positive finite number (the test cannot be reported).
bool raof(double L, double s, double df1, double df2, double& F, double& p);

// The upper-tail probability of F(df1, df2): incbeta(df2/2, df1/2,
// df2/(df2 + df1 F)), replaced by 2 - p above 1.
double fprob(double F, double df1, double df2);

// The overall test of a regression: E the error and T the total sums of
// squares and products (q x q). detEok: E could be decomposed; lambdaok: the
// test got as far as lambda; ok: F and p are valid too.
struct WilksTest {
    bool detEok = false;
    bool lambdaok = false;
    bool ok = false;
    LogDeterminant detE;
    double lambda = 0, F = 0, p = 0;
};
// enoughcases false: "Need two more cases than variables for MANOVA" is added
// to messages and the test fails after E's decomposition.
WilksTest wilkstest(const TarrayDD& E, const TarrayDD& T, int q, double s, double df1, double df2,
                    bool enoughcases, std::vector<std::string>& messages);

// ---- Multivariate regression ----

struct LinmultivarOptions {
    // Test in the space in which the dependents vary: on their principal
    // components (of the total sums of squares and products T, the
    // deviations from their means) whose variance is not 0 up to rounding,
    // with as many degrees of freedom as there are such components.
    // Procrustes-fitted landmarks vary in 4 (2D) or 7 (3D) dimensions fewer
    // than they have coordinates, so that E and T are singular and a test
    // on all coordinates is no test.
    bool residualspace = false;
};

// The eigenvalues of T up to which a principal component counts as no
// variation: this fraction of the largest. Rounding leaves some 1e-16 of it
// where the variation is exactly 0, and a generalised Procrustes fit that
// stopped at its tolerance some 1e-9 (the unit centroid size, a curved
// constraint, leaves a genuine dimension of about 1e-3).
inline constexpr double residualspacetolerance = 1e-7;

struct LinmultivarResult {
    int n = 0, p = 0;
    TarrayD slopes, intercepts, errslopes, errintercepts, rs, ps;  // 1..p
    // rdefined[k] is 0 where dependent k is constant: its correlation with
    // x, and so r and p, have no value (rs and ps hold 0 and 1 there).
    std::vector<char> rdefined;  // 1..p
    // R2 is undefined (R2defined false) when no dependent varies.
    double R2 = 0, MSE = 0;
    bool R2defined = true;
    double df1 = 0, df2 = 0;
    // The dimensions of the test: p, or with residualspace the number of
    // principal components that vary (df1 = rank, df2 = n - 1 - rank).
    int rank = 0;
    WilksTest test;
    // Messages after which the computation went on (the test failed).
    std::vector<std::string> messages;
};
// x[1..n] the cases' independent values, Y[1..n][1..p] their dependents (no
// missing values). Throws StelkError "Zero variance on X", and
// StelkError(toolargemessage) when a variance or a result would not be a
// finite number (values such as 1e308). progress, when set, is called
// before each dependent and before the overall statistics (a window lets
// the event loop run there).
LinmultivarResult computeLinmultivar(const TarrayD& x, const TarrayDD& Y, int n, int p,
                                     const std::function<void()>& progress = {},
                                     const LinmultivarOptions& options = {});

}  // namespace stelk
