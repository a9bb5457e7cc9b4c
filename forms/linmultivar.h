// What the windows that regress several dependents on one variable share
// (the multivariate regression window and the landmark regression window):
// the report of the overall statistics and the Wilks test, the side panel of
// the plot of one dependent with its six value labels, that plot, and the
// "Numbers" table of coefficients, residuals or predictions.
//
// The windows differ in their number formats only, so every text is made by
// a NumFormat the window passes.
#pragma once

#include <QString>

#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "numlib/multivarreg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace stelk {

struct grcontext;

// "Overall statistics" (R^2, MSE) and "MANOVA" (Wilks' lambda, F, df1, df2,
// p, or "FAILED"), numbers with 4 significant digits through fmt; R^2 is
// "undefined" when no dependent varies, and a test made in fewer
// dimensions than there are dependents says so in a last line.
QString linmultivarreport(const LinmultivarResult& r, const NumFormat& fmt);

// The plot tab's options: "Variate" (`varCombo`), "Labels" (`labelsCheck`)
// and the six value labels "Slope a:" .. "p(uncorr.):".
struct TlinmultivarPanel {
    QComboBox* varCombo = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QLabel *slopeLabel = nullptr, *intLabel = nullptr, *erraLabel = nullptr, *errbLabel = nullptr,
           *rLabel = nullptr, *pLabel = nullptr;
    // Makes and names the controls at the end of panel.
    void build(QVBoxLayout* panel);
    // The varCombo items: the names of data columns 2..N.
    void setvariates(const Tmyarray& data);
    // Dependent k's six values (precision 5).
    void showvalues(const LinmultivarResult& r, int k, const NumFormat& fmt);
};

// Dependent k (data column k + 1) against the variable (column 1) of
// values[1..M][1..N]: the regression line in red from the smallest to the
// largest x, each row's symbol in its colour and its name as a blue label
// (shown while labels is set). Rows whose variable is missing in values are
// left out. The caller has begun the plot; axis titles are set here.
void plotlinmultivar(grcontext& g, const Tmyarray& data, const TarrayDD& values, const LinmultivarResult& r, int k,
                     bool labels);
// Its two halves: the axis titles, and the line, symbols and labels, which
// touch nothing but g's objects and so may be made off the interface thread
// on a graph of their own (graph/grhandover.h).
void namelinmultivar(grcontext& g, const Tmyarray& data, int k);
void linmultivarobjects(grcontext& g, const Tmyarray& data, const TarrayDD& values, const LinmultivarResult& r, int k,
                        bool labels);

// The "Numbers" table, by the index of its list: 0 "Slopes and intercepts"
// (through coeffmt), 1 "Residuals", 2 "Predictions" (through cellfmt, one row
// per data row; a row whose variable was missing as read shows "?" and no
// values). values as for the plot, with the analysed (filled) dependents.
void filllinmultivartable(QTableWidget* grid, int kind, const LinmultivarResult& r, const Tmyarray& data,
                          const TarrayDD& values, const NumFormat& coeffmt, const NumFormat& cellfmt);

}  // namespace stelk
