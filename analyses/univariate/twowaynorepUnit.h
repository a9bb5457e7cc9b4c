// Two-way ANOVA without replication: an r x c table with one observation
// per cell, tested for equal row means and equal column means. The window
// is one-shot: it computes once in execute and keeps no data.
#pragma once

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

namespace stelk {

class TreportView;

// The sums of squares of a two-way table x[1..r][1..c] with one value per
// cell: rows, columns, total and error (total less rows and columns).
// Computed from deviations about the means; an error sum that rounding
// leaves at or below 1e-12 of the total (or below zero) is set to 0.
struct NorepSums {
    int r = 0, c = 0;
    double SSR = 0, SSC = 0, SST = 0, SSE = 0;
};
NorepSums norepsums(const TarrayDD& x);

// The tests of the table, with the report; empty report text and the
// message "Zero error sum-of-squares, can not continue" in `refusal` when
// the error sum of squares is zero.
struct TwowayNorepResult {
    NorepSums s;
    int dfR = 0, dfC = 0, dfE = 0;
    double MSR = 0, MSC = 0, MSE = 0, FR = 0, FC = 0, pR = 1, pC = 1;
    QString refusal;
};
TwowayNorepResult twowaynorep(const TarrayDD& x);
QString twowaynorepreport(const TwowayNorepResult& t, const NumFormat& fmt);

class TtwowaynorepForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TtwowaynorepForm(QWidget* owner);
    ~TtwowaynorepForm() override;

    TreportView* anova_HTMLText = nullptr;

    void execute();
};

}  // namespace stelk
