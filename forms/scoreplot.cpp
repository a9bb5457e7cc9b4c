#include "forms/scoreplot.h"

#include <QCheckBox>
#include <QComboBox>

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

}  // namespace stelk
