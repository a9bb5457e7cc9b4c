#include "plots/matrixplotUnit.h"

#include <QCheckBox>

#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "graph/grcontour.h"
#include "graph/grmatrix.h"
#include "graph/grscale.h"

namespace stelk {

void knownrange(const TarrayDD& values, double& lo, double& hi) {
    lo = MISSING;
    hi = -MISSING;
    bool any = false;
    for (std::size_t i = 1; i <= values.rows(); ++i)
        for (std::size_t j = 1; j <= values.cols(); ++j) {
            const double v = values(i, j);
            if (v == MISSING) continue;
            any = true;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (!any) {
        lo = 0;
        hi = 1;
    }
}

TmatrixplotForm::TmatrixplotForm(QWidget* owner)
    : TgraphFrame(owner, "Matrix plot", QString(), QSize(540, 400), QSize(392, 360)) {
    interCheck = addoption("interCheck", "Interpolate", false);
    contoursCheck = addoption("contoursCheck", "Contours", false);
    xlabelsCheck = addoption("xlabelsCheck", "Column labels", false);
    ylabelsCheck = addoption("ylabelsCheck", "Row labels", false);
    finishpanel();
}

void TmatrixplotForm::execute() {
    startexecute();
    if (!mainForm->getarray(arr, false)) return;
    columnsplot();
    show();
}

void TmatrixplotForm::columnsplot() {
    if (!arr) return;
    bool fresh;
    // Preference changes do not rebuild this graph: no re-plot callback.
    grcontext& g = beginplot(&fresh, false);
    const Tmyarray& a = *arr;
    const int R = a.numrows, C = a.numcolumns;
    // Rows and columns named at their bands' centres, by their names where
    // asked, else by their numbers.
    namematrixbands(g, R, C, xlabelsCheck->isChecked() ? qlist(a.colnames) : QStringList(),
                    ylabelsCheck->isChecked() ? qlist(a.rownames) : QStringList(), a.rowcolors);
    setscale(g);
    // The colour range of the values shown (missing cells take the
    // engine's colour for missing values and stay out of it).
    double vmin, vmax;
    knownrange(a.arr, vmin, vmax);
    addmatrix(g, a.arr, 0, -R, C, 0, 0, 0, interCheck->isChecked());
    if (contoursCheck->isChecked())
        plotcontours(g, a.arr, 0, -R, C, 0, false, TarrayD(), TarrayD(), 10, vmin, vmax,
                     g.colorscheme != 0 ? 0xFF0000FFu : colBlack);
    g.colorscale = true;
    g.colorscalemin = vmin;
    g.colorscalemax = vmax;
    g.xscalestart = 0;
    g.xscaleend = C;
    g.yscalestart = -R;
    g.yscaleend = 0;
    g.negativey = true;
    setscale(g);
    // Every row and column keeps its name: a box too small for them at the
    // least text size keeps the size they need (beside the colour key), and
    // its place scrolls.
    keepleastsize(PaintBox1, leastsizefornames(ylabelsCheck->isChecked() ? g.ylabelstringlist : QStringList(),
                                               xlabelsCheck->isChecked() ? g.xlabelstringlist : QStringList(), {},
                                               QSize(160, 80)));
    endplot();
}

}  // namespace stelk
