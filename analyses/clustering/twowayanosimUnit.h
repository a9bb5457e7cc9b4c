// Two-way crossed analysis of similarities: each factor is tested within the
// levels of the other. For factor A every level of B is a block; the ANOSIM
// R of the A labels is computed on each block's own ranked distances, the
// mean over the blocks is the statistic, and the A labels are permuted
// within the blocks. Factor B likewise. Computes on execute and Recompute.
#pragma once

#include "analyses/clustering/distancetestForm.h"

namespace stelk {

struct TwowayAnosimResult {
    double RA = 0, pA = 1, RB = 0, pB = 1;
};

// Both tests. A stop throws StelkError with its message ("Factor B contains
// level(s) with only one row", "Factor A ...", "Insufficient group level
// combinations"), or with an empty text after a distance routine's own
// message. progress gets the percentage of the running factor's test.
TwowayAnosimResult twowayanosim(const TwoFactorInput& in, const PercentProgress& progress = {});
QString twowayanosimreport(const TwowayAnosimResult& r, const TwoFactorInput& in, const NumFormat& fmt);
// The report of a two-factor test of R: the title, the permutation count,
// then R and p of each factor; tail ends it.
QString twofactorRreport(const QString& title, const TwowayAnosimResult& r, const TwoFactorInput& in,
                         const NumFormat& fmt, const QString& tail);

class TtwowayanosimForm : public TtwofactorForm {
    Q_OBJECT
public:
    explicit TtwowayanosimForm(QWidget* owner);
    ~TtwowayanosimForm() override;

    void execute();

protected:
    QString testreport(const TwoFactorInput& in, const BusyProgress& progress) override;
};

// The intake the two-way windows share: two group columns, levels, no
// unknown codes, and room for the `matrices` matrices of its rows that the
// test holds at once (forms/matrixroom.h). minlevels: the fewest levels
// each factor needs, with its message. Null after the refusal was shown.
std::unique_ptr<TwoFactorInput> twofactorinput(int minlevels, const QString& levelsmessage, int matrices);

}  // namespace stelk
