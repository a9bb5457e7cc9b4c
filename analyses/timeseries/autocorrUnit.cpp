#include "analyses/timeseries/autocorrUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "analyses/timeseries/lagplot.h"
#include "analyses/timeseries/lagsums.h"
#include "analyses/timeseries/seriescheck.h"
#include "app/mainUnit.h"
#include "forms/backgroundTask.h"
#include "forms/graphplace.h"
#include "forms/optionpanel.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grpaintbox.h"
#include "forms/virtualGrid.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

void autocorrbyfft(const TarrayD& y, int n, TarrayD& r, int rn) {
    r.setlength(static_cast<std::size_t>(rn) + 1, 0.0);
    if (n > static_cast<int>(y.count())) throw StelkError("Series shorter than its stated length");
    if (rn <= 0) return;
    const auto N = static_cast<std::size_t>(n);
    // The present values less their overall mean (which changes no
    // correlation), 0 where missing; p marks the present ones.
    double g = 0;
    int present = 0;
    for (int l = 1; l <= n; ++l)
        if (y[l] != MISSING) {
            g += y[l];
            ++present;
        }
    g = present ? g / present : 0;
    std::vector<double> x(N, 0.0), p(N, 0.0);
    // Prefix sums over positions 1..l (index l) of p, x and x^2.
    std::vector<double> cp(N + 1, 0.0), cx(N + 1, 0.0), cxx(N + 1, 0.0);
    for (int l = 1; l <= n; ++l) {
        const std::size_t i = static_cast<std::size_t>(l);
        if (y[l] != MISSING) {
            x[i - 1] = y[l] - g;
            p[i - 1] = 1;
        }
        cp[i] = cp[i - 1] + p[i - 1];
        cx[i] = cx[i - 1] + x[i - 1];
        cxx[i] = cxx[i - 1] + x[i - 1] * x[i - 1];
    }
    // A window of equal present values has a sum of squares of exactly 0
    // and no correlation; the sums below would leave rounding instead.
    // The first window 1..len is equal below the first position that
    // differs from the first present value, the second k+1..n above the
    // last one that differs from the last present value.
    int firstdiff = n + 1, lastdiff = 0;
    {
        double first = MISSING, last = MISSING;
        for (int l = 1; l <= n && firstdiff > n; ++l)
            if (y[l] != MISSING) {
                if (first == MISSING) first = y[l];
                else if (y[l] != first) firstdiff = l;
            }
        for (int l = n; l >= 1 && lastdiff == 0; --l)
            if (y[l] != MISSING) {
                if (last == MISSING) last = y[l];
                else if (y[l] != last) lastdiff = l;
            }
    }
    const bool gaps = present < n;
    const std::vector<double> xx = lagproducts(x.data(), n, x.data(), n, 0, rn - 1);
    std::vector<double> xp, px, pp;
    if (gaps) {
        xp = lagproducts(x.data(), n, p.data(), n, 0, rn - 1);
        px = lagproducts(p.data(), n, x.data(), n, 0, rn - 1);
        pp = lagproducts(p.data(), n, p.data(), n, 0, rn - 1);
    }
    for (int k = 0; k < rn; ++k) {
        const std::size_t len = N - static_cast<std::size_t>(k), K = static_cast<std::size_t>(k);
        const double c1 = cp[len], c2 = cp[N] - cp[K];
        const double s1 = cx[len], s2 = cx[N] - cx[K];
        const double m1 = c1 > 0 ? s1 / c1 : 0, m2 = c2 > 0 ? s2 / c2 : 0;
        const bool flat1 = static_cast<int>(len) < firstdiff, flat2 = k + 1 > lastdiff;
        const double s11 = flat1 ? 0 : std::max(0.0, cxx[len] - c1 * m1 * m1);
        const double s22 = flat2 ? 0 : std::max(0.0, cxx[N] - cxx[K] - c2 * m2 * m2);
        const double s12 = gaps ? xx[K] - m2 * xp[K] - m1 * px[K] + m1 * m2 * pp[K]
                                : xx[K] - static_cast<double>(len) * m1 * m2;
        r[k + 1] = s11 > 0 && s22 > 0 ? s12 / (std::sqrt(s11) * std::sqrt(s22)) : MISSING;
    }
}

void autocorr(const TarrayD& y, int n, TarrayD& r, int rn) {
    // Every lag sums over its pairs: beyond a few million pair steps (a
    // series of a few thousand values) the sums of all lags at once through
    // the Fourier transform take a fraction of the time.
    if (static_cast<long long>(n) * rn > 4'000'000) return autocorrbyfft(y, n, r, rn);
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
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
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
    QString refusal;
    // Stopped, the window keeps what it shows.
    if (!correlate(*fresh, res, refusal)) return mainForm->freecolumns(fresh);
    if (!refusal.isEmpty()) {
        err = 1;
        return refuse(fresh, refusal);
    }
    adoptcolumns(std::move(fresh));
    showresults(std::move(res));
    show();
}

bool TautocorrForm::correlate(const Tcolumns& data, AutocorrResult& res, QString& refusal) {
    // Long series take a while: on the pool, with the bar and Stop.
    return runbusy([&](const BusyProgress& progress) {
        runpooled([&] {
            try {
                res = autocorrelations(data);
            } catch (const StelkError& e) {
                refusal = QString::fromStdString(e.what());
            }
        }, progress);
    });
}

bool TautocorrForm::compute() {
    err = 0;
    if (!columns || processing) return false;
    AutocorrResult res;
    QString refusal;
    if (!correlate(*columns, res, refusal)) return false;
    if (!refusal.isEmpty()) {
        showError(refusal);
        err = 1;
        return false;
    }
    showresults(std::move(res));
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
    const LagPlotStyle style = plotstyle(plotCombo);
    // Lines and dots take colours that show on white, a series past the
    // palette's clearly different colours a dash or a symbol of its own
    // too; bars are fills, each of a colour of its own.
    const std::vector<serieslook> looks =
        style == LagPlotStyle::Bars ? filledseries(C, g.discretecolorscheme) : strokedseries(C, g.discretecolorscheme);
    for (int c = 1; c <= C; ++c) {
        const serieslook look = looks[static_cast<std::size_t>(c - 1)];
        const TColor k = look.colour;
        const int m = res_.clengths[c];
        g.legendstringlist << names_[static_cast<std::size_t>(c - 1)];
        g.legendcolors[c] = k;
        TarrayD r(static_cast<std::size_t>(m) + 1), w(static_cast<std::size_t>(m) + 1);
        for (int i = 1; i <= m; ++i) {
            r[i] = res_.cvec2[i][c];
            w[i] = res_.confvec2[i][c];
        }
        plotlagcurve(g, r, 0, style, {k, k, k}, c, C, look.round);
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
            plotlines(g, w, 0, k, seriesdash(look.round), false, -1.0);
            plotlines(g, minus, 0, k, seriesdash(look.round), false, -1.0);
        }
    }
    autoscale(g, false, true);
    // Each series keeps its whole name in the legend, a dozen of them too:
    // a box too small for them at the least text size keeps the size they
    // need and its place scrolls, rather than cutting the names that tell
    // the stations apart down to their shared beginning.
    keepleastsize(PaintBox1, leastsizefornames({}, {}, C > 1 ? g.legendstringlist : QStringList(), QSize(220, 160)));
    PaintBox1->endplot();
}

void TautocorrForm::filltable() {
    // One row per lag, half the series long: the table formats only the
    // rows it shows, from its own copy of the results.
    const int C = static_cast<int>(names_.size());
    auto res = std::make_shared<const AutocorrResult>(res_);
    TMSFNCGrid1->setcells(2 * C + 1, res_.cmax + 1, [res](int col, int row) -> QString {
        if (col == 0) return row == 0 ? QStringLiteral("Lag") : QString::number(row - 1);
        const auto c = static_cast<std::size_t>((col + 1) / 2);
        if (row == 0) return col % 2 ? QStringLiteral("Correlation") : QStringLiteral("Confidence");
        const auto i = static_cast<std::size_t>(row);
        return lagnumber(col % 2 ? res->cvec2[i][c] : res->confvec2[i][c]);
    });
}

}  // namespace stelk
