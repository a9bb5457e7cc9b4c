// Two-way crossed permutational MANOVA with replication: the squared
// distances are split into the effects of the two factors, their
// interaction and the residual, and the three pseudo-F values are tested by
// permuting the rows' pairs of labels. The test runs when Compute is
// pressed.
#pragma once

#include "analyses/clustering/twowayanosimUnit.h"

namespace stelk {

struct TwowayPermanovaTable {
    double SSA = 0, SSB = 0, SSAB = 0, SSres = 0, SST = 0;
    int dfA = 0, dfB = 0, dfAB = 0, dfres = 0;
    double MSA = 0, MSB = 0, MSAB = 0, MSres = 0;
    double FA = 0, FB = 0, FAB = 0;
    double pA = 1, pB = 1, pAB = 1;
};

// The sums of squares, mean squares and F of one labelling (p left at 1).
TwowayPermanovaTable twowaysums(const TarrayDD& cmat, const TarrayI& a, const TarrayI& b, int M, int nfacA,
                                int nfacB);
// The whole test; throws StelkError("") after a distance failure and
// "Zero within-group sum of squares" when the residual is 0.
TwowayPermanovaTable twowaypermanova(const TwoFactorInput& in, const PercentProgress& progress = {});
// fmt: the general format with the locale's decimal mark.
QString twowaypermanovareport(const TwowayPermanovaTable& t, const TwoFactorInput& in, const NumFormat& fmt);

class TtwowaypermanovaForm : public TtwofactorForm {
    Q_OBJECT
public:
    explicit TtwowaypermanovaForm(QWidget* owner);
    ~TtwowaypermanovaForm() override;

    void execute();

protected:
    QString testreport(const TwoFactorInput& in, const BusyProgress& progress) override;
};

}  // namespace stelk
