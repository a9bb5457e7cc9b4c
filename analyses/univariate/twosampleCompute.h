// The tests of the two-sample window, as plain functions of the two samples:
// each builds the report of one tab. They touch no control and read no
// global but the random streams, so the window runs them in a background
// task on a copy of its samples. Their resampling loops end with
// ComputationStopped when the program ends (platform/eventloop.h).
#pragma once

#include <QString>

#include "forms/analysiscommon.h"
#include "numlib/arrays.h"

namespace stelk {

struct TwoSampleData {
    TarrayD v1, v2;         // the known values in sheet order, slots 1..N
    QString name1, name2;   // the sample headings
    int n1 = 0, n2 = 0;     // the sizes shown
};

// Replicate counts of the tabs (0 to 999999).
struct TwoSampleCounts {
    int tBoot = 9999, tPerm = 9999, fPerm = 9999, mwPerm = 9999, ksPerm = 9999, cvBoot = 9999;
};

QString ttests(const TwoSampleData& d, int B, int P, const NumFormat& fmt);
QString Ftests(const TwoSampleData& d, int P, const NumFormat& fmt);
QString manntests(const TwoSampleData& d, int P, const NumFormat& fmt);
QString moodtests(const TwoSampleData& d, const NumFormat& fmt);
QString kstests(const TwoSampleData& d, int P, const NumFormat& fmt);
QString adtest(const TwoSampleData& d, const NumFormat& fmt);
QString eppstest(const TwoSampleData& d, const NumFormat& fmt);
QString cvartests(const TwoSampleData& d, int B, const NumFormat& fmt);

// The Bayes factor for unequal means of a two-sample t with effective size
// N and nu degrees of freedom (JZS prior, scale sqrt(2)/2), by the extended
// midpoint rule over [0, 50000] in 13 stages.
double bayesttest(double t, double N, double nu);

// Exact permutation tests over every split of the pooled samples into a
// subset of k = min(N1, N2) values and the rest (N <= 26). The t test
// counts |mean difference| >= the observed one; the F test counts
// larger/smaller variance >= F, leaving out splits with a zero variance.
// Both p values are count / splits counted: an enumeration is exact.
double exactpermttest(const TarrayD& v1, const TarrayD& v2);
double exactpermftest(const TarrayD& v1, const TarrayD& v2, double F);

struct MannWhitneyResult {
    double U = 0, z = 0, p = 1, permp = 1, exactp = MISSING;
    double R1 = 0, R2 = 0, A = 0.5, phat = 0.5;
    double bm = 0, pbm = 1, permpbm = 1, df = MISSING;
    bool overlap = true;
};
MannWhitneyResult mannwhit(const TarrayD& v1, const TarrayD& v2, int permn);

struct MoodResult {
    long long table[2][2] = {{0, 0}, {0, 0}};  // [above / not above][sample]
    double chi2 = 0, p = 1, fisherp = MISSING;
    int df = 0;
    std::string fishererror;
};
MoodResult moodmedian(const TarrayD& v1, const TarrayD& v2);

// The two-sample Anderson-Darling statistic for tied data and its
// standardised form, as the Anderson tab computes them.
double adstatistic(const TarrayD& pooledSorted, const TarrayD& sample1Sorted, int n1, int n2);
double adsigma(int n1, int n2);
// The asymptotic p of the standardised statistic Z = (A2 - 1) / sigma.
double adpvalue(double Z);

}  // namespace stelk
