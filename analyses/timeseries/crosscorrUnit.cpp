#include "analyses/timeseries/crosscorrUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "analyses/timeseries/lagplot.h"
#include "analyses/timeseries/lagsums.h"
#include "analyses/timeseries/seriescheck.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "forms/virtualGrid.h"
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

// The sums of one series over the pairs of every lag, and where its values
// change: a centred series with 0 for a missing value, its presences, its
// squares, and prefix counts of the positions whose present value differs
// from the present one before it (a window without such a position holds
// one value only).
struct Lagseries {
    std::vector<double> x, present, squares;
    std::vector<int> changes;  // [i]: changes at positions 1..i
    bool gaps = false;
    explicit Lagseries(const std::vector<double>& c, int n)
        : x(static_cast<std::size_t>(n), 0.0), present(x), squares(x), changes(static_cast<std::size_t>(n) + 1, 0) {
        double last = MISSING;
        for (int i = 1; i <= n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            const double v = c[k];
            changes[k] = changes[k - 1];
            if (v == MISSING) {
                gaps = true;
                continue;
            }
            x[k - 1] = v;
            present[k - 1] = 1;
            squares[k - 1] = v * v;
            if (last != MISSING && v != last) ++changes[k];
            last = v;
        }
    }
    // Whether the present values of positions from..to are all one value.
    bool flat(int from, int to) const { return changes[static_cast<std::size_t>(to)] == changes[static_cast<std::size_t>(from)]; }
};

// The correlation of pairs pairs with centred cross sum cxy and sums of
// squares vx and vy, and its two-tailed p from Student's t with pairs - 2
// degrees of freedom (1 with fewer than three pairs). The square roots are
// taken apart: the product of two large sums of squares would overflow.
void pearson(double cxy, double vx, double vy, double pairs, double& r, double& p) {
    const double c = std::clamp(cxy / (std::sqrt(vx) * std::sqrt(vy)), -1.0, 1.0);
    r = c;
    const double df = pairs - 2;
    if (df <= 0) {
        p = 1;
        return;
    }
    const double t = c * c < 1 ? c * std::sqrt(df / (1 - c * c)) : 999999.0;
    p = incbeta(df / 2, 0.5, df / (df + t * t));
}

// A prefix sum of v[0..i-1] at [i].
std::vector<double> prefix(const std::vector<double>& v) {
    std::vector<double> s(v.size() + 1, 0.0);
    for (std::size_t i = 0; i < v.size(); ++i) s[i + 1] = s[i] + v[i];
    return s;
}

}  // namespace

void crosscorrbyfft(const TarrayD& y1, const TarrayD& y2, int nv1, int nv2, TarrayD& r, int rn, TarrayD& p) {
    if (nv1 > static_cast<int>(y1.count()) || nv2 > static_cast<int>(y2.count()))
        throw StelkError("Series shorter than its stated length");
    r.setlength(2 * static_cast<std::size_t>(rn) + 2, 0.0);
    p.setlength(2 * static_cast<std::size_t>(rn) + 2, 0.0);
    const Lagseries a(centred(y1, nv1), nv1), b(centred(y2, nv2), nv2);
    // Lag m pairs a[k] with b[k - m]: the sums over l of b[l] a[l + m].
    auto sums = [&](const std::vector<double>& bs, const std::vector<double>& as) {
        return lagproducts(bs.data(), nv2, as.data(), nv1, rn, rn);
    };
    const std::vector<double> sxy = sums(b.x, a.x);
    const bool gaps = a.gaps || b.gaps;
    std::vector<double> sx, sy, sxx, syy, pairs;
    if (gaps) {
        sx = sums(b.present, a.x);
        sy = sums(b.x, a.present);
        sxx = sums(b.present, a.squares);
        syy = sums(b.squares, a.present);
        pairs = sums(b.present, a.present);
    }
    const std::vector<double> ax = prefix(a.x), axx = prefix(a.squares), bx = prefix(b.x), bxx = prefix(b.squares);
    // The transform's sums are good to a few units of rounding of the whole
    // series' energy (times the log of its length), whatever a lag's own
    // share: a variance below that is none.
    const double rounding = 1e-14 * std::log2(static_cast<double>(nv1 + nv2) + 2);
    const double noisex = rounding * axx.back(), noisey = rounding * bxx.back();
    for (int m = -rn; m <= rn; ++m) {
        const std::size_t at = static_cast<std::size_t>(rn + m + 1), q = at - 1;
        const int from = std::max(1, 1 + m), to = std::min(nv1, nv2 + m);
        r[at] = p[at] = MISSING;
        if (from > to) continue;
        const auto F = static_cast<std::size_t>(from), T = static_cast<std::size_t>(to);
        const auto G = static_cast<std::size_t>(from - m), U = static_cast<std::size_t>(to - m);
        const double j = gaps ? std::round(pairs[q]) : to - from + 1;
        const double Sx = gaps ? sx[q] : ax[T] - ax[F - 1], Sy = gaps ? sy[q] : bx[U] - bx[G - 1];
        const double Sxx = gaps ? sxx[q] : axx[T] - axx[F - 1], Syy = gaps ? syy[q] : bxx[U] - bxx[G - 1];
        // One pair has no correlation.
        if (j < 2 || a.flat(from, to) || b.flat(from - m, to - m)) continue;
        const double vx = Sxx - Sx * Sx / j, vy = Syy - Sy * Sy / j, cxy = sxy[q] - Sx * Sy / j;
        // With gaps the pairs may hold one value of a series whose window
        // holds more: what is left of its sum of squares is then rounding.
        if (!(vx > std::max(1e-12 * Sxx, noisex)) || !(vy > std::max(1e-12 * Syy, noisey))) continue;
        pearson(cxy, vx, vy, j, r[at], p[at]);
    }
}

void crosscorr(const TarrayD& y1, const TarrayD& y2, int nv1, int nv2, TarrayD& r, int rn, TarrayD& p) {
    // Every lag sums over its pairs: on long series the sums of all lags at
    // once through the Fourier transform take a fraction of the time.
    if (static_cast<long long>(std::max(nv1, nv2)) * (2LL * rn + 1) > 4'000'000)
        return crosscorrbyfft(y1, y2, nv1, nv2, r, rn, p);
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
        pearson(cxy, vx, vy, j, r[at], p[at]);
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
    // A series' long name wraps under its caption rather than widen the
    // option column until the graph beside it is a sliver.
    lagLabel->setWordWrap(true);
    lagLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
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
    // One row per lag, as many as the series has values: the table formats
    // only the rows it shows, from its own copy of the results.
    auto r = std::make_shared<const std::pair<TarrayD, TarrayD>>(cvec, p);
    const int lags = cn;
    TMSFNCGrid1->setcells(3, 2 * cn + 2, [r, lags](int col, int row) -> QString {
        if (row == 0) return QStringList{"Lag", "Correlation", "p"}[col];
        if (col == 0) return QString::number(row - lags - 1);
        return lagnumber(col == 1 ? r->first[static_cast<std::size_t>(row)] : r->second[static_cast<std::size_t>(row)]);
    });
    // A new table takes the columns back to their width.
    for (int c = 0; c < 3; ++c) TMSFNCGrid1->setColumnWidth(c, 150);
}

}  // namespace stelk
