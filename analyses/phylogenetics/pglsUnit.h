// The PGLS window: the regression of the second selected column (y) on the
// first (x) by phylogenetic generalised least squares on one tree of the
// tree collection, with Pagel's lambda 0, 1 or its maximum-likelihood value;
// a scatter plot with the line, a report, and the profile log-likelihoods
// over lambda. Row t of the selection belongs to the leaf of taxon t; the
// first row takes no part in the fit.
#pragma once

#include "analyses/phylogenetics/pglsCompute.h"
#include "app/selection.h"
#include "forms/tabbedForm.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace stelk {

class grpaintbox;
class TreportView;

class TpglsForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TpglsForm(QWidget* owner);

    // Plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QLabel* slopeLabel = nullptr;
    QLabel* intLabel = nullptr;
    QRadioButton* PGLSButton = nullptr;
    QRadioButton* RMAButton = nullptr;
    QSpinBox* treeSpin = nullptr;
    QRadioButton* lambdazeroRadio = nullptr;
    QRadioButton* lambdaoneRadio = nullptr;
    QRadioButton* lambdaoptimRadio = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Statistics tab.
    TreportView* stat_HTMLText = nullptr;
    // Lambda tab.
    grpaintbox* PaintBox2 = nullptr;
    QCheckBox* xCheck = nullptr;
    QCheckBox* yCheck = nullptr;
    QCheckBox* bothCheck = nullptr;
    QCheckBox* residCheck = nullptr;
    QPushButton* graphsetButton2 = nullptr;

    void execute();
    void compute();
    void columnsplot();
    void lambdaplot();

    // Read by the tests.
    bool haslambda = false;
    double optimlambda = 0;
    const Tglsfit& fit() const { return fit_; }
    const Tlambdaprofile& profile() const { return profile_; }

private:
    void selectlambdaone();
    TmyarrayP arr;
    Tpglsrows rows;
    Tglsfit fit_;
    Tlambdaprofile profile_;
};

}  // namespace stelk
