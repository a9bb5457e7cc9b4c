// Risk difference, risk ratio and odds ratio of one 2x2 table of counts
// (rows the two groups, columns events and non-events), each with a 95 %
// interval and a normal test.
#pragma once

#include <QString>

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

namespace stelk {

class TreportView;

struct RiskOddsResult {
    double RD = 0, RDlower = 0, RDupper = 0, zpooled = 0, ppooled = 1, zunpooled = 0, punpooled = 1;
    double RR = 0, RRlower = 0, RRupper = 0, zRR = 0, pRR = 1;
    double OR = 0, ORlower = 0, ORupper = 0, zOR = 0, pOR = 1;
    // A zero cell leaves the logarithm of a ratio, and with it the ratio's
    // interval, z and p, without a value (NaN here): the zero cells that do
    // it ("a = 0"), "" when there are none. A zero in the ratio's
    // denominator also leaves the ratio itself without bound.
    QString RRzeros, ORzeros;
    bool RRbounded = true, ORbounded = true;
    // Each group with all its counts in one column: the unpooled standard
    // error is 0 and the unpooled z has no value.
    bool zunpooleddefined = true;
};

// The refusal of a selection (rows x 2 data columns), or "" when the table
// (a, b; c, d) can be analysed.
QString riskoddscheck(const TarrayDD& table);
RiskOddsResult riskodds(double a, double b, double c, double d);
QString riskoddsreport(const RiskOddsResult& r, const NumFormat& fmt);

class TriskoddsForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TriskoddsForm(QWidget* owner);

    TreportView* TMSFNCHTMLText1 = nullptr;

    void execute();

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
