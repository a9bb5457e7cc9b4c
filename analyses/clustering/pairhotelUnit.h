// Paired Hotelling's test: two multivariate samples (the two groups of the
// first group column) paired by their order, tested for equal means by the
// one-sample T2 of the paired differences, with an exact p value from all
// sign flips of the pairs for at most 16 pairs.
#pragma once

#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

namespace stelk {

class TreportView;

inline constexpr int PAIRHOTEL_EXACT_MAX = 16;

// T2 = n dbar' S^(-1) dbar of the n x p difference matrix d; err = 1 when
// the covariance of the differences cannot be inverted.
double pairedt2(const TarrayDD& d, int& err);

// The refusal of differences whose covariance matrix cannot be inverted.
inline constexpr const char* pairhotelsingularmessage =
    "The covariance matrix of the differences cannot be inverted: a variable differs by the same amount in every "
    "pair, or the differences of some variables depend on each other";

struct PairhotelResult {
    int n = 0, p = 0;  // pairs, variables
    double T2 = 0, F = 0, pvalue = 0;
    bool exact = false;  // the exact test ran (n <= 16)
    double pexact = 0;
    int failures = 0;  // sign-flip assignments whose covariance was singular
    bool ok = false;   // the observed covariance could be inverted
    QString report;
};

// The test of the pairs (a[i], b[i]) of rows of x, i = 1..n. Without an
// invertible observed covariance there is no result (ok false, the caller
// shows pairhotelsingularmessage); sign flips whose covariance is singular
// are skipped, counted in `failures` and named in the report.
PairhotelResult computepairhotel(const TarrayDD& x, const TarrayI& a, const TarrayI& b, const NumFormat& fmt);

class TpairhotelForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TpairhotelForm(QWidget* owner);
    ~TpairhotelForm() override;

    TreportView* TMSFNCHTMLText1 = nullptr;

    void execute();
    void compute();

    TmyarrayP arr;
    int M = 0, N = 0, ma = 0, mb = 0, err = 0;

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
