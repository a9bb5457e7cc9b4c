#include "analyses/timeseries/crosscorrUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "analyses/timeseries/lagplot.h"
#include "analyses/timeseries/seriescheck.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

namespace {

// The present values of y[1..n] less their mean (missing ones stay
// MISSING): the sums of one pass over a lag's pairs then lose nothing to
// a large common offset.
std::vector<double> centred(const TarrayD& y, int n) {
    double s = 0;
    int k = 0;
    for (int i = 1; i <= n; ++i)
        if (y[i] != MISSING) {
            s += y[i];
            ++k;
        }
    const double m = k ? s / k : 0;
    std::vector<double> c(static_cast<std::size_t>(n) + 1, MISSING);
    for (int i = 1; i <= n; ++i)
        if (y[i] != MISSING) c[static_cast<std::size_t>(i)] = y[i] - m;
    return c;
}

}  // namespace

void crosscorr(const TarrayD& y1, const TarrayD& y2, int nv1, int nv2, TarrayD& r, int rn, TarrayD& p) {
    if (nv1 > static_cast<int>(y1.count()) || nv2 > static_cast<int>(y2.count()))
        throw StelkError("Series shorter than its stated length");
    r.setlength(2 * static_cast<std::size_t>(rn) + 2, 0.0);
    p.setlength(2 * static_cast<std::size_t>(rn) + 2, 0.0);
    const std::vector<double> ca = centred(y1, nv1), cb = centred(y2, nv2);
    const double* a = ca.data();
    const double* b = cb.data();
    for (int m = -rn; m <= rn; ++m) {
        const std::size_t at = static_cast<std::size_t>(rn + m + 1);
        // Positions k with 1 <= k <= nv1 and 1 <= k - m <= nv2.
        const int from = std::max(1, 1 + m), to = std::min(nv1, nv2 + m);
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
        int j = 0;
        for (int k = from; k <= to; ++k) {
            const double x = a[k], y = b[k - m];
            if (x == MISSING || y == MISSING) continue;
            if (j == 0) {
                xlo = xhi = x;
                ylo = yhi = y;
            }
            xlo = std::min(xlo, x);
            xhi = std::max(xhi, x);
            ylo = std::min(ylo, y);
            yhi = std::max(yhi, y);
            sx += x;
            sy += y;
            sxx += x * x;
            syy += y * y;
            sxy += x * y;
            ++j;
        }
        r[at] = p[at] = MISSING;
        // No pair, or a constant segment, has no correlation: reporting r = 1
        // with p near 0 there would be a false certainty.
        if (j == 0 || xlo == xhi || ylo == yhi) continue;
        const double vx = sxx - sx * sx / j, vy = syy - sy * sy / j, cxy = sxy - sx * sy / j;
        // The square roots apart: the product of two large sums of squares
        // would overflow.
        const double c = std::clamp(cxy / (std::sqrt(vx) * std::sqrt(vy)), -1.0, 1.0);
        r[at] = c;
        const double df = j - 2;
        if (df <= 0) {
            p[at] = 1;
            continue;
        }
        const double t = c * c < 1 ? c * std::sqrt(df / (1 - c * c)) : 999999.0;
        p[at] = incbeta(df / 2, 0.5, df / (df + t * t));
    }
}

// ---- Window half -------------------------------------------------------------------

TcrosscorrForm::TcrosscorrForm(QWidget* owner)
    : TtimeseriesForm(owner, "Cross correlation", "crosscorr.html", QSize(600, 444)) {
    setObjectName("crosscorrForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(419, 380), "PaintBox1", &panel);
    plotCombo = addplotstylecombo(panel);
    confCheck = addcheck(panel, "p values", "confCheck", false);
    lagLabel = addvaluelabel(panel, "Positive lags:", "lagLabel", QString());
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
    for (int c = 0; c < 3; ++c) TMSFNCGrid1->setColumnWidth(c, 150);
    connect(plotCombo, &QComboBox::currentIndexChanged, this, &TcrosscorrForm::columnsplot);
    connect(confCheck, &QCheckBox::toggled, this, &TcrosscorrForm::columnsplot);
}

void TcrosscorrForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 2) return refuse(fresh, "Two columns must be selected");
    const Tcolumn& c1 = *fresh->columnlist[0];
    const Tcolumn& c2 = *fresh->columnlist[1];
    if (c1.n < 5 || c2.n < 5) return refuse(fresh, "Need at least five values");
    for (const Tcolumn* c : {&c1, &c2})
        if (const char* refusal = squaresrefusal(c->vec, c->nall)) return refuse(fresh, refusal);
    cn = std::max(c1.n, c2.n) / 2;
    // Positions count sheet rows, so that lag 0 pairs the values of one row
    // also when one column's first value stands lower down.
    const TarrayD y1 = rowaligned(*fresh, c1), y2 = rowaligned(*fresh, c2);
    crosscorr(y1, y2, fresh->numrows, fresh->numrows, cvec, cn, p);
    lagLabel->setText(QString::fromStdString(c2.name) + " leads");
    adoptcolumns(std::move(fresh));
    columnsplot();
    filltable();
    show();
}

void TcrosscorrForm::columnsplot() {
    if (cvec.empty()) return;
    grcontext& g = beginlagplot(PaintBox1, [this] { columnsplot(); }, "Correlation");
    setscale(g);
    plotlagcurve(g, cvec, -cn, plotstyle(plotCombo), {0xFF0000FFu, 0xFF0000FFu, 0xFF000000u});
    if (confCheck->isChecked()) plotlines(g, p, -cn, 0xFFFF0000u, dashstyle::Solid, false, -1.0);
    autoscale(g, false, true);
    if (g.yscalestart < -1) g.yscalestart = -1;
    if (g.yscaleend > 1) g.yscaleend = 1;
    setscale(g);
    PaintBox1->endplot();
}

void TcrosscorrForm::filltable() {
    TMSFNCGrid1->setUpdatesEnabled(false);
    setgridsize(TMSFNCGrid1, 3, 2 * cn + 2);
    setgridcell(TMSFNCGrid1, 0, 0, "Lag");
    setgridcell(TMSFNCGrid1, 1, 0, "Correlation");
    setgridcell(TMSFNCGrid1, 2, 0, "p");
    for (int i = 1; i <= 2 * cn + 1; ++i) {
        setgridcell(TMSFNCGrid1, 0, i, QString::number(i - cn - 1));
        setgridcell(TMSFNCGrid1, 1, i, lagnumber(cvec[i]));
        setgridcell(TMSFNCGrid1, 2, i, lagnumber(p[i]));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
