// The Mantel-Cochran-Haenszel test of a stack of 2x2 tables: whether the
// odds ratio common to all tables differs from 1, and the pooled odds ratio
// with its 95 % interval, with the adviser's sentence on the result.
#pragma once

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

namespace stelk {

class TreportView;
class TportraitImage;
class TadvicePopup;

struct MantelResult {
    double chi2 = 0, p = 1;             // continuity-corrected chi^2 (1 df) and its p
    double OR = 0, lower = 0, upper = 0;  // pooled odds ratio, 95 % limits
    // Some table has a variance (both rows and both columns filled): without
    // one, chi^2 and p have no value (NaN here, "undefined" in the report).
    bool tested = true;
    // Some table has a*d above 0: without one the odds ratio is 0 and its
    // interval, on the log scale, has no value.
    bool hasad = true;
    // Some table has b*c above 0: without one the odds ratio is without
    // bound and has no value. Such a table has all four margins filled, so
    // hasbc implies tested.
    bool hasbc = true;
};

// Rows 2g-1 and 2g of the two columns are table g: (a, b) over (c, d).
// Tables of fewer than two counts carry no information and are passed
// over.
MantelResult mantelhaenszel(const TarrayDD& tables);
// The refusal of a selection, or "" when it can be tested: the shape, then
// missing and negative counts.
QString mantelcheck(const TarrayDD& tables);

QString mantelreport(const MantelResult& r, const NumFormat& fmt);
QString manteladvice(const MantelResult& r, const NumFormat& fmt);

class TmantelcochranForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TmantelcochranForm(QWidget* owner);

    TreportView* TMSFNCHTMLText1 = nullptr;
    TportraitImage* Image1 = nullptr;
    TadvicePopup* prundelPopup = nullptr;
    TreportView* prundelHTMLText = nullptr;

    void execute();
    void Image1Click();

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
