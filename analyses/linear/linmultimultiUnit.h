// The multivariate multiple regression window: the user gives the number of
// dependent columns (the first selected ones); each is fitted on all the
// remaining columns by least squares. One grid holds the Wilks tests of the
// independents, the F tests of the dependents and every coefficient; a
// panel above it the overall Wilks test. No options, one computation.
#pragma once

#include "analyses/linear/multregCompute.h"
#include "app/selection.h"
#include "forms/analysisForm.h"

class QLabel;
class QTableWidget;

namespace stelk {

class TlinmultimultiForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TlinmultimultiForm(QWidget* owner);
    ~TlinmultimultiForm() override;

    QLabel *lambdaLabel = nullptr, *FLabel = nullptr, *df1Label = nullptr, *df2Label = nullptr,
           *pregLabel = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    TmyarrayP arr;  // the selection, released at the end of the computation
    int depn = 0;   // dependent variables (the first selected columns)
    int n = 0;      // rows
    int p = 0;      // independent variables
    int err = 0;    // 1 when the computation failed

    void execute();
    void compute();
};

}  // namespace stelk
