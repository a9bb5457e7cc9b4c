// The Mann-Kendall trend test window: the statistic S of one series in row
// order, its exact upper-tail probability from a stored table for 4 to 10
// values, a normal approximation with continuity correction and tie
// correction for more, and a one-line conclusion. A report without tabs;
// the selection is not kept.
#pragma once

#include <vector>

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

namespace stelk {

class TreportView;

// ---- Compute half ---------------------------------------------------------------

// The stored exact table: entry k (0..n(n-1)/2) of the row for n (4..10) is
// P(S >= k) for n distinct values in random order, rounded to three
// decimals, or to two significant digits below 0.01.
double mannkendalltable(int n, int k);

// The generator of that table: the distribution of S over all n! orders,
// counted by inserting the values one at a time (the k-th value placed in
// any of k positions adds 0..k-1 discordant pairs), then rounded as stored.
std::vector<double> mannkendalltablerow(int n);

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
