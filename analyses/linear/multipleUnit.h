// The multiple regression window: one dependent column (the first selected)
// fitted by least squares with a constant on every further selected column;
// a report of the fit and its overall F test, and a coefficient table. It
// computes once when it opens.
#pragma once

#include "analyses/linear/multregCompute.h"
#include "app/selection.h"
#include "forms/analysisForm.h"

class QTabWidget;
class QTableWidget;

namespace stelk {

class TreportView;

class TmultipleForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TmultipleForm(QWidget* owner);
    ~TmultipleForm() override;

    QTabWidget* TabControl1 = nullptr;
    TreportView* stat_HTMLText = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    TmyarrayP arr;  // the selection, held until the window is destroyed
    int n = 0;      // cases
    int p = 0;      // independent variables
    int error = 0;  // 1 when the computation failed or was stopped

    void execute();
    void compute();

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
