#include "analyses/timeseries/autocorrUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analyses/timeseries/lagplot.h"
#include "analyses/timeseries/seriescheck.h"
#include "app/mainUnit.h"
#include "forms/optionpanel.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

void autocorr(const TarrayD& y, int n, TarrayD& r, int rn) {
    r.setlength(static_cast<std::size_t>(rn) + 1, 0.0);
    if (n > static_cast<int>(y.count())) throw StelkError("Series shorter than its stated length");
    const double* v = y.data();
    for (int k = 0; k < rn; ++k) {
        const int len = n - k;
        double s1 = 0, s2 = 0;
        int c1 = 0, c2 = 0;
        for (int l = 1; l <= len; ++l) {
            const double a = v[l], b = v[l + k];
            if (a != MISSING) {
                s1 += a;
                ++c1;
            }
            if (b != MISSING) {
                s2 += b;
                ++c2;
            }
        }
        const double m1 = c1 ? s1 / c1 : 0, m2 = c2 ? s2 / c2 : 0;
        double s11 = 0, s22 = 0, s12 = 0;
        for (int l = 1; l <= len; ++l) {
            const double a = v[l], b = v[l + k];
            const bool pa = a != MISSING, pb = b != MISSING;
            const double da = pa ? a - m1 : 0, db = pb ? b - m2 : 0;
            s11 += da * da;
            s22 += db * db;
            if (pa && pb) s12 += da * db;
        }
        // The square roots are taken apart: the product of two large sums
        // of squares would overflow.
        r[k + 1] = s11 > 0 && s22 > 0 ? s12 / (std::sqrt(s11) * std::sqrt(s22)) : MISSING;
    }
}

AutocorrResult autocorrelations(const Tcolumns& columns) {
    AutocorrResult res;
    const int C = columns.numcolumns;
    res.clengths.setlength(static_cast<std::size_t>(C) + 1, 0);
    for (int c = 1; c <= C; ++c) {
        const Tcolumn& col = *columns.columnlist[static_cast<std::size_t>(c - 1)];
        if (const char* refusal = squaresrefusal(col.vec, col.nall)) throw StelkError(refusal);
        if (variancevec(col.vec) == 0) throw StelkError("Zero variance in column");
        res.clengths[c] = col.nall / 2;
        res.cmax = std::max(res.cmax, res.clengths[c]);
    }
    res.cvec2 = TarrayDD(static_cast<std::size_t>(res.cmax) + 1, static_cast<std::size_t>(C) + 1, 0.0);
    res.confvec2 = res.cvec2;
    TarrayD r;
    for (int c = 1; c <= C; ++c) {
        const Tcolumn& col = *columns.columnlist[static_cast<std::size_t>(c - 1)];
        const int m = res.clengths[c];
        autocorr(col.vec, col.nall, r, m);
        for (int p = 1; p <= m; ++p) {
            res.cvec2[p][c] = r[p];
            // The band narrows with the position among the lags, not with the
            // number of pairs.
            res.confvec2[p][c] = 1.76 * std::sqrt(1.0 / (m - p + 3));
        }
    }
    return res;
}

// ---- Window half -------------------------------------------------------------------

TautocorrForm::TautocorrForm(QWidget* owner)
    : TtimeseriesForm(owner, "Autocorrelation", "autocorr.html", QSize(600, 444)) {
    setObjectName("autocorrForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(419, 380), "PaintBox1", &panel);
    plotCombo = addplotstylecombo(panel);
    confCheck = addcheck(panel, "95% confidence", "confCheck", false);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
    connect(plotCombo, &QComboBox::currentIndexChanged, this, &TautocorrForm::columnsplot);
    connect(confCheck, &QCheckBox::toggled, this, &TautocorrForm::columnsplot);
}

void TautocorrForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns < 1) return refuse(fresh, "No data selected");
    // A refused selection leaves the window with the data and results it
    // shows.
    err = 0;
    AutocorrResult res;
    try {
        res = autocorrelations(*fresh);
    } catch (const StelkError& e) {
        err = 1;
        return refuse(fresh, QString::fromStdString(e.what()));
    }
    adoptcolumns(std::move(fresh));
    showresults(std::move(res));
    show();
}

bool TautocorrForm::compute() {
    err = 0;
    if (!columns) return false;
    try {
        showresults(autocorrelations(*columns));
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        err = 1;
        return false;
    }
    return true;
}

void TautocorrForm::showresults(AutocorrResult res) {
    res_ = std::move(res);
    names_.clear();
    for (const TcolumnP& c : columns->columnlist) names_.push_back(QString::fromStdString(c->name));
    columnsplot();
    filltable();
}

void TautocorrForm::columnsplot() {
    const int C = static_cast<int>(names_.size());
    if (C < 1) return;
    bool fresh = PaintBox1->grc() == nullptr;
    grcontext& g = beginlagplot(PaintBox1, [this] { columnsplot(); }, "Correlation");
    if (fresh) g.filledpoly = true;
    setscale(g);
    g.legend = C != 1;
    g.legendstringlist.clear();
    g.legendcolors = TarrayCol(static_cast<std::size_t>(C) + 1);
    std::vector<TColor> palette;
    for (const serieslook& l : strokedseries(C, g.discretecolorscheme)) palette.push_back(l.colour);
    const LagPlotStyle style = plotstyle(plotCombo);
    for (int c = 1; c <= C; ++c) {
        const TColor k = palette.empty() ? 0xFF000000u : palette[static_cast<std::size_t>(c - 1)];
        const int m = res_.clengths[c];
        g.legendstringlist << names_[static_cast<std::size_t>(c - 1)];
        g.legendcolors[c] = k;
        TarrayD r(static_cast<std::size_t>(m) + 1), w(static_cast<std::size_t>(m) + 1);
        for (int i = 1; i <= m; ++i) {
            r[i] = res_.cvec2[i][c];
            w[i] = res_.confvec2[i][c];
        }
        plotlagcurve(g, r, 0, style, {k, k, k}, c, C);
        if (!confCheck->isChecked()) continue;
        if (g.filledpoly) {
            std::vector<double> px, py;
            for (int i = 1; i <= m; ++i) {
                px.push_back(i - 1);
                py.push_back(-w[i]);
            }
            for (int i = m; i >= 1; --i) {
                px.push_back(i - 1);
                py.push_back(w[i]);
            }
            addshade(g, std::move(px), std::move(py), 1, k);
        } else {
            TarrayD minus(w.length());
            for (int i = 1; i <= m; ++i) minus[i] = -w[i];
            plotlines(g, w, 0, k, dashstyle::Solid, false, -1.0);
            plotlines(g, minus, 0, k, dashstyle::Solid, false, -1.0);
        }
    }
    autoscale(g, false, true);
    PaintBox1->endplot();
}

void TautocorrForm::filltable() {
    const int C = static_cast<int>(names_.size());
    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, 2 * C + 1, res_.cmax + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "Lag");
    for (int i = 1; i <= res_.cmax; ++i) setgridcell(TMSFNCGrid1, 0, i, QString::number(i - 1));
    for (int c = 1; c <= C; ++c) {
        setgridcell(TMSFNCGrid1, 2 * c - 1, 0, "Correlation");
        setgridcell(TMSFNCGrid1, 2 * c, 0, "Confidence");
        for (int i = 1; i <= res_.cmax; ++i) {
            setgridcell(TMSFNCGrid1, 2 * c - 1, i, lagnumber(res_.cvec2[i][c]));
            setgridcell(TMSFNCGrid1, 2 * c, i, lagnumber(res_.confvec2[i][c]));
        }
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
