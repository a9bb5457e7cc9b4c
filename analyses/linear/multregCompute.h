// The compute halves of two regression windows with several variables:
// multiple regression (one dependent on several independents) and
// multivariate multiple regression (several dependents on several
// independents). Multivariate regression on one independent and the Wilks'
// lambda test are in numlib/multivarreg.h.
//
// Refusals that end a computation throw StelkError with the user's message;
// messages that let the computation go on are returned in `messages`.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "forms/analysiscommon.h"
#include "numlib/arrays.h"
#include "numlib/multivarreg.h"

namespace stelk {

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
        double R2 = 0, F = 0, p = 0;  // R2 MISSING for a dependent of equal values
        bool Fok = false;
    };
    std::vector<Dependent> dependents;  // index k - 1
    std::vector<std::string> messages;
};
// data[1..n][1..q + p], no missing values: columns 1..q the dependents.
// Throws "Matrix not invertible - multiple regression failed". progress, when
// given, is told the share done before the reduced model of every
// independent (each a regression of its own); it may stop by throwing.
MultimultiResult computeMultimulti(const TarrayDD& data, int n, int q, int p,
                                   const std::function<void(int)>& progress = {});

}  // namespace stelk
