// The Mann-Kendall trend test window: the statistic S of one series in row
// order, its exact two-sided probability for 4 to 10 values, a normal
// approximation with continuity correction and tie correction for more, and
// a one-line conclusion. A report without tabs;
// the selection is not kept.
#pragma once

#include <vector>

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

namespace stelk {

class TreportView;

// ---- Compute half ---------------------------------------------------------------

// The exact two-sided p of S for n (4..10) distinct values in random order,
// P(|S'| >= |S|), counted over all n! orders.
double mannkendallexactp(int n, long long S);

struct MannKendallResult {
    int n = 0;
    long long S = 0;
    double Z = MISSING;  // for n >= 11
    double p = 0;
};

// The test on the present values of x[1..nall] in order (at least 4).
MannKendallResult mannkendall(const TarrayD& x, int nall);
QString mannkendallreport(const MannKendallResult& r);

// ---- Window half -------------------------------------------------------------------

class TmannkendallForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TmannkendallForm(QWidget* owner);
    void execute();

    TreportView* TMSFNCHTMLText1 = nullptr;
    const MannKendallResult& result() const { return res_; }

private:
    MannKendallResult res_;
};

}  // namespace stelk
