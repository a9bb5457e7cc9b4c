// The multivariate regression window: the first selected column is the
// independent x, every further column a dependent regressed on it by least
// squares; all dependents together are tested by Wilks' lambda. A plot of
// one chosen dependent with its line, a report and tables of coefficients,
// residuals or predictions. It computes once; the options only redraw.
#pragma once

#include "analyses/linear/multregCompute.h"
#include "forms/linmultivar.h"
#include "app/selection.h"
#include "forms/analysisForm.h"
#include "graph/grcontext.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;

namespace stelk {

class TreportView;
class TvirtualGrid;
class grpaintbox;

class TlinmultivarForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TlinmultivarForm(QWidget* owner);
    ~TlinmultivarForm() override;

    QTabWidget* TabControl1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    TreportView* stat_HTMLText = nullptr;
    QComboBox* gridCombo = nullptr;
    // A row per data row in the residuals and predictions: formed when shown.
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    QComboBox* varCombo = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    QLabel *slopeLabel = nullptr, *intLabel = nullptr, *erraLabel = nullptr, *errbLabel = nullptr,
           *rLabel = nullptr, *pLabel = nullptr;

    TmyarrayP orgarr;  // the selection as read
    int M = 0;         // selected rows
    int N = 0;         // selected columns (1 + dependents)
    int Mnonmiss = 0;  // rows whose x is present (the cases)
    TarrayDD arr;      // the values, missing dependents replaced by their column mean
    TarrayD slopes, intercepts, errslopes, errintercepts, rs, ps;
    bool computed = false;
    int error = 0;
    LinmultivarResult result;
    TlinmultivarPanel plotpanel;  // the plot tab's options, made once

    void execute();
    // Takes r as the window's results and shows them.
    void present(LinmultivarResult r);
    void columnsplot();
    // Draws again for the dependent and labels option on view (the options
    // call it).
    void redraw();
    void filltable();

protected:
    QWidget* currentOutput() const override;

private:
    // The plot's objects made on the pool with the results, for the
    // dependent and labels option they name, until a plot takes them.
    struct Tmade {
        int k = 0;
        bool labels = false;
        grobjectlist objects;
    };
    std::unique_ptr<Tmade> made_;
    // Beyond this many rows the plot's objects are made on the pool.
    static constexpr int busyobjects = 20000;
    // The dependent and labels option of the graph on view.
    int drawnk_ = 1;
    bool drawnlabels_ = false;
};

}  // namespace stelk
