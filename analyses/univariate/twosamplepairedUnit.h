// The paired two-sample tests window: two columns of values paired row by
// row, compared through their differences by the paired t test, the sign
// test and the Wilcoxon signed-rank test. The three tests run as one
// background task; the report is shown when it is done.
#pragma once

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QProgressBar;

namespace stelk {

class TreportView;

// The pairs the tests run on, taken once by execute.
struct PairedData {
    QString name1, name2;  // the column names (the report's headings)
    TarrayD vec1, vec2;    // the complete pairs in row order, slots 1..N
    TarrayD vec;           // the differences vec1 - vec2
    TarrayD vec0;          // the non-zero differences in row order, slots 1..N0
    int N = 0, N0 = 0;
};

// Builds the pairs from two columns whose entry i holds the value of the
// same sheet row in both (as alignbyrow leaves them). Rows where either
// column has no value are left out, so a missing cell never shifts the
// values below it onto other partners.
PairedData pairvalues(const TarrayD& a, const TarrayD& b, const QString& name1, const QString& name2);

// The parts of the report, in the order the window joins them.
QString pairedttest(const PairedData& d, const NumFormat& fmt);
QString signtest(const PairedData& d, const NumFormat& fmt);
// mcReplicates: the Monte Carlo sign flips (the window uses 99999).
QString wilcoxontest(const PairedData& d, const NumFormat& fmt, int mcReplicates = 99999);

// Exact sign-flip permutation p of the mean difference: the share of the
// 2^N patterns of swapped pairs whose mean difference is at least as far
// from 0 as the observed one. N at most 22.
double pairedexactp(const TarrayD& differences);

// Two-sided sign test p for pos positive and neg negative differences:
// twice the binomial tail of the larger count, at most 1.
double signtestp(int pos, int neg);

struct PairedWilcoxon {
    double W = 0;       // the smaller of the signed-rank sums
    double z = 0, p = 1;  // normal approximation, ties corrected
    double mcp = 1;     // Monte Carlo sign flips, (c + 1) / (R + 1)
    double exactp = MISSING;  // all 2^N0 sign patterns; MISSING when N0 > 22
    int positive = 0;   // the number of positive differences
};
// nonzero: the non-zero differences, slots 1..N0 (N0 >= 1).
PairedWilcoxon wilcoxonpaired(const TarrayD& nonzero, int mcReplicates);

class TtwosamplepairedForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TtwosamplepairedForm(QWidget* owner);
    ~TtwosamplepairedForm() override;

    TreportView* TMSFNCHTMLText1 = nullptr;
    QProgressBar* AniIndicator1 = nullptr;  // busy indicator

    void execute();

    // The pairs of the last successful execute.
    const PairedData& pairs() const { return data_; }

protected:
    QWidget* currentOutput() const override;

private:

    PairedData data_;
};

}  // namespace stelk
