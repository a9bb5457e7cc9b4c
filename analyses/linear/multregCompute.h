// The compute halves of the three regression windows with several variables:
// multiple regression (one dependent on several independents), multivariate
// regression (several dependents on one independent) and multivariate
// multiple regression (several dependents on several independents), with the
// Wilks' lambda test and Rao's F approximation that the last two share.
//
// Refusals that end a computation throw StelkError with the user's message;
// messages that let the computation go on are returned in `messages`.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "forms/analysiscommon.h"
#include "numlib/arrays.h"

namespace stelk {

// ---- Wilks' lambda ----

// The determinant of the n x n matrix a (a copy is LU-decomposed) as its
// sign and the natural logarithm of its absolute value: the product of
// many pivots of a wide data set under- or overflows a double long before
// the ratio of two such determinants does. False when the decomposition
// fails; sign 0 when a pivot is 0.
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

// ---- Multiple regression ----

struct MultipleResult {
    int n = 0, p = 0;
    int df1 = 0, df2 = 0;
    double R2 = 0, adjR2 = 0, F = 0, pF = 0;
    // 1..p + 1: the constant first, then the independents in selection order.
    TarrayD coeff, se, t, pt;
    TarrayD r2;  // 2..p + 1: squared simple correlation with the dependent
};
// data[1..n][1..p + 1], no missing values: column 1 the dependent. Throws
// "Matrix not invertible - multiple regression failed" and "All dependent
// values equal - multiple regression failed".
MultipleResult computeMultiple(const TarrayDD& data, int n, int p);
QString multiplereport(const MultipleResult& r, const QString& depname, const NumFormat& fmt);

// ---- Multivariate regression ----

struct LinmultivarResult {
    int n = 0, p = 0;
    TarrayD slopes, intercepts, errslopes, errintercepts, rs, ps;  // 1..p
    double R2 = 0, MSE = 0;
    double df1 = 0, df2 = 0;
    WilksTest test;
    std::vector<std::string> messages;
};
// x[1..n] the cases' independent values, Y[1..n][1..p] their dependents (no
// missing values). Throws "Zero variance on X".
LinmultivarResult computeLinmultivar(const TarrayD& x, const TarrayDD& Y, int n, int p);
QString linmultivarreport(const LinmultivarResult& r, const NumFormat& fmt);

// ---- Multivariate multiple regression ----

struct MultimultiResult {
    int n = 0, p = 0, q = 0;
    double df1 = 0, df2 = 0, s = 1;
    WilksTest test;
    // Coefficients [1..p + 1][1..q] (row 1 the constant), their standard
    // errors, t and two-tailed p; r2[j][k] the squared correlation of
    // dependent k with independent j.
    TarrayDD coeff, se, t, pt, r2;
    // Per independent j = 1..p.
    struct Independent {
        bool designok = false;  // the reduced design could be inverted
        bool lambdaok = false;
        bool Fok = false;
        double lambda = 0, F = 0, p = 0, df2 = 0;
    };
    std::vector<Independent> independents;  // index j - 1
    // Per dependent k = 1..q.
    struct Dependent {
        double R2 = 0, F = 0, p = 0;
        bool Fok = false;
    };
    std::vector<Dependent> dependents;  // index k - 1
    std::vector<std::string> messages;
};
// data[1..n][1..q + p], no missing values: columns 1..q the dependents.
// Throws "Matrix not invertible - multiple regression failed".
MultimultiResult computeMultimulti(const TarrayDD& data, int n, int q, int p);

}  // namespace stelk
