#include "plots/matrixplotUnit.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include "app/mainUnit.h"
#include "forms/backgroundTask.h"
#include "forms/graphplace.h"
#include "graph/grcontour.h"
#include "graph/grhandover.h"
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

void TmatrixplotForm::releasedata() {
    TgraphFrame::releasedata();
    block_.reset();
}

void TmatrixplotForm::execute() {
    startexecute();
    if (!mainForm->getarray(arr, false)) return;
    block_ = std::move(arr);
    // A large block is drawn with the bar and Stop, in the window on view.
    if (static_cast<std::size_t>(block_->numrows) * static_cast<std::size_t>(block_->numcolumns) >= backgroundfrom)
        show();
    columnsplot();
    show();
}

void TmatrixplotForm::columnsplot() {
    if (!block_) return;
    const int plot = ++plots_;
    const Tdrawn asked{interCheck->isChecked(), contoursCheck->isChecked(), xlabelsCheck->isChecked(),
                       ylabelsCheck->isChecked()};
    const std::shared_ptr<const Tmyarray> block = block_;
    const Tmyarray& a = *block;
    const int R = a.numrows, C = a.numcolumns;
    // Contours take the graph's colour scheme.
    const TColor contourcolour = grc() && grc()->colorscheme != 0 ? 0xFF0000FFu : colBlack;
    // The marks and the bands' names, made on a graph of their own.
    grcontext made;
    double vmin = 0, vmax = 1;
    const auto make = [&] {
        // Rows and columns named at their bands' centres, by their names where
        // asked, else by their numbers.
        namematrixbands(made, R, C, asked.xlabels ? qlist(a.colnames) : QStringList(),
                        asked.ylabels ? qlist(a.rownames) : QStringList(), a.rowcolors);
        // The colour range of the values shown (missing cells take the
        // engine's colour for missing values and stay out of it).
        knownrange(a.arr, vmin, vmax);
        addmatrix(made, a.arr, 0, -R, C, 0, 0, 0, asked.inter);
        if (asked.contours)
            plotcontours(made, a.arr, 0, -R, C, 0, false, TarrayD(), TarrayD(), 10, vmin, vmax, contourcolour);
    };
    if (static_cast<std::size_t>(R) * static_cast<std::size_t>(C) < backgroundfrom) {
        make();
    } else if (!runbusy([&](const BusyProgress& progress) { runpooled(make, progress); }, {Panel2})) {
        // Stopped: the boxes show again what the graph shows.
        const QSignalBlocker b1(interCheck), b2(contoursCheck), b3(xlabelsCheck), b4(ylabelsCheck);
        interCheck->setChecked(drawn_.inter);
        contoursCheck->setChecked(drawn_.contours);
        xlabelsCheck->setChecked(drawn_.xlabels);
        ylabelsCheck->setChecked(drawn_.ylabels);
        return;
    }
    // A later plot (or a new selection) began while this one was made.
    if (plot != plots_ || block != block_) return;
    drawn_ = asked;
    bool fresh;
    // Preference changes do not rebuild this graph: no re-plot callback.
    grcontext& g = beginplot(&fresh, false);
    takematrixbands(g, made);
    takeobjects(g, made.grobjects);
    setscale(g);
    g.colorscale = true;
    g.colorscalemin = vmin;
    g.colorscalemax = vmax;
    g.xscalestart = 0;
    g.xscaleend = C;
    g.yscalestart = -R;
    g.yscaleend = 0;
    g.negativey = true;
    setscale(g);
    // Every row and column keeps its name, apart from its neighbours: a box
    // too small for them at the least text size keeps the size its render
    // found they need (beside the colour key), and its place scrolls. Bands
    // numbered in place of names are thinned as ticks are and ask no room.
    endplot();
    keepcategoryroom(PaintBox1, QSize(160, 80));
}

}  // namespace stelk
