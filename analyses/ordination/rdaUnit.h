// The redundancy analysis window: the response variables fitted to the
// explanatory variables and the fitted values ordinated, with the triplot
// of responses, sites and explanatory variables, the score and eigenvalue
// tables and the overall test of the fit.
#pragma once

#include "analyses/ordination/constrainedFrame.h"
#include "analyses/ordination/rdaCompute.h"

namespace stelk {

class TrdaForm : public TconstrainedForm {
    Q_OBJECT
public:
    explicit TrdaForm(QWidget* owner);
    ~TrdaForm() override;

    QCheckBox* fittedCheck = nullptr;
    QDoubleSpinBox* colSpin = nullptr;
    TreportView* TMSFNCHTMLText1 = nullptr;

    // err (besides 0): the failure of RdaResult, known when the computation
    // in the background ends.

    void execute();
    void compute() override;
    void fillgrid1() override;
    void fillgrid2() override;

    const RdaResult& results() const { return res; }

    // Scores as shown (k a canonical axis, or a residual axis for the
    // residual forms), with the current scaling and fitted-score options.
    double responsescore(int j, int k) const;
    double sitescore(int i, int k) const override;  // i = 1..N+Nmyst
    double envscore(int i, int k) const override;

protected:
    double columnplotscore(int j, int k) const override;
    // Mystery rows have no fitted scores: they are left out (missing) while
    // the fitted scores are shown.
    int plottedsites() const override;

private:
    void showresults();
    int numnon = 0;
    RdaResult res;
};

}  // namespace stelk
