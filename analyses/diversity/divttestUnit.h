// Diversity t tests: do two samples (columns of counts, taxa in rows) have
// the same Shannon index and the same Simpson index? Each index is tested by
// a t test with its analytic variance and Welch-type degrees of freedom
// (Hutcheson, J. Theor. Biol. 29 (1970) 151, for H; the same form for D).
#pragma once

#include <QString>

#include "forms/analysisForm.h"
#include "forms/analysiscommon.h"
#include "numlib/arrays.h"

namespace stelk {

class TreportView;

struct DivTTest {
    double index[3] = {0, 0, 0}, variance[3] = {0, 0, 0};
    bool failed = false;  // the summed variance is not positive
    double t = 0, df = 0, p = 0;
};
struct DivTTests {
    double N[3] = {0, 0, 0};
    DivTTest shannon, simpson;
};

// x1, x2: the known values of each column (slots 1..). Values above 0 are
// counts; zeros and negative values count as absences.
DivTTests computedivttests(const TarrayD& x1, const TarrayD& x2);
QString divttestreport(const DivTTests& r, const QString& name1, const QString& name2, const NumFormat& fmt);

class TdivttestForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TdivttestForm(QWidget* owner);
    ~TdivttestForm() override;

    TreportView* TMSFNCHTMLText1 = nullptr;

    void execute();
};

}  // namespace stelk
