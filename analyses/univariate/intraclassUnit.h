// Intraclass correlation: k raters who each rated the same n cases (an
// n x k table, one row per case). The two-way ANOVA of the ratings and the
// six coefficients of the three classical models, single-rater and
// mean-of-k forms, each with its 95 % interval. One-shot: computed in
// execute, no data kept.
#pragma once

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

namespace stelk {

class TreportView;

struct IntraclassValue {
    double icc = 0, lower = 0, upper = 0;
};

struct IntraclassResult {
    int n = 0, k = 0;
    double SSJ = 0, SSB = 0, SSW = 0, SSE = 0, SST = 0;  // raters, cases, within cases, residual, total
    double JMS = 0, BMS = 0, WMS = 0, EMS = 0;
    double Fraters = 0, Fcases = 0;
    // [model 1..3][0 single rater, 1 mean of k]; index 0 of the models unused.
    IntraclassValue icc[4][2];
    QString refusal;  // "Zero error sum-of-squares, can not continue", or empty
};

// The ANOVA, coefficients and limits of x[1..n][1..k] (no missing values).
IntraclassResult intraclass(const TarrayDD& x);
QString intraclassreport(const IntraclassResult& r, const NumFormat& fmt);

class TintraclassForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TintraclassForm(QWidget* owner);
    ~TintraclassForm() override;

    TreportView* anova_HTMLText = nullptr;

    void execute();
};

}  // namespace stelk
