/*
 * Opens a plot of two score axes, lays group layers over it and scales biplot arrows to it.
 * beginscoreplot builds on begincentredplot and returns a graph only when there are axes to plot;
 * plotgrouplayers draws onto a graph it is given.
 */
#include "forms/scoreplot.h"

#include <QCheckBox>
#include <QComboBox>
#include <algorithm>
#include <cmath>

#include "forms/ordinationFrame.h"
#include "graph/grcontext.h"
#include "graph/grscale.h"

namespace stelk {

grcontext& begincentredplot(grpaintbox* box, Tprocedure replot) {
    bool fresh = false;
    grcontext& g = box->beginplot(std::move(replot), &fresh);
    if (fresh) {
        g.axes = true;
        g.centerAx = true;
        g.frame = false;
    }
    return g;
}

grcontext* beginscoreplot(grpaintbox* box, Tprocedure replot, bool ready, const QComboBox* xaxis,
                          const QComboBox* yaxis, const QString& axisname, bool legend, int& a, int& b) {
    grcontext& g = begincentredplot(box, std::move(replot));
    // The plot is already begun here, so box has its replot even when null is returned; a and b
    // are then left unset.
    if (!ready || xaxis->count() == 0) return nullptr;
    setscale(g);
    g.legend = legend;
    a = xaxis->currentIndex() + 1;
    b = yaxis->currentIndex() + 1;
    g.xlabeltext = axisname + QString(" %1").arg(a);
    g.ylabeltext = axisname + QString(" %1").arg(b);
    return &g;
}

void plotgrouplayers(const TordinationForm& form, grcontext& g, const TarrayD& x, const TarrayD& y) {
    if (form.ellipseCheck->isChecked()) form.plotscoreellipses(g, x, y);
    if (form.convexCheck->isChecked()) form.plotscorehulls(g, x, y);
    if (form.grouplabelsCheck->isChecked()) form.plotscoregrouplabels(g, x, y);
    if (form.grouplegendCheck->isChecked()) form.plotscorelegend(g, x, y);
}

double biplotreach(const TarrayD& x, const std::vector<double>& components) {
    // Starting both ends at 0 counts the origin in, so neither side's length is negative.
    double lo = 0, hi = 0;
    for (std::size_t i = 1; i < x.length(); ++i)
        if (std::isfinite(x[i])) {
            lo = std::min(lo, x[i]);
            hi = std::max(hi, x[i]);
        }
    double reach = 0.7 * (hi - lo);
    // Scores from -1 to 3 give a reach of 2.8; a component of -0.5 would end at -1.4, beyond -1,
    // so the reach drops to 2.
    for (const double c : components) {
        const double side = c > 0 ? hi : -lo;
        if (std::fabs(c) * reach > side) reach = side / std::fabs(c);
    }
    return reach;
}

}  // namespace stelk
