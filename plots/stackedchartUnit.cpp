#include "plots/stackedchartUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "graph/grbounds.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "graph/grscale.h"

namespace stelk {

namespace {
// The most cells a chart stacks: a bar (or a step of an area) and a row
// name for each, thinner than a pixel beyond this on the largest box, and
// seconds to draw.
constexpr int moststacked = 20000;
}  // namespace

double stackedbarwidth(const TarrayD& x, int r, bool xvalues) {
    const int n = static_cast<int>(x.count());
    if (!xvalues || n < 2) return 0.6;
    if (r == 1) return 0.6 * (x[2] - x[1]);
    if (r == n) return 0.6 * (x[n] - x[n - 1]);
    return 0.6 * (x[r + 1] - x[r - 1]) / 2;
}

TstackedchartForm::TstackedchartForm(QWidget* owner)
    : TgraphFrame(owner, "Stacked chart", QString(), QSize(540, 480), QSize(392, 440)) {
    panellayout()->addWidget(new QLabel("Graph style", Panel2));
    typeComboBox = new QComboBox(Panel2);
    typeComboBox->setObjectName("typeComboBox");
    typeComboBox->addItems({"Stacked bar", "Stacked area"});
    panellayout()->addWidget(typeComboBox);
    flipCheck = addoption("flipCheck", "Flip axes", false);
    percCheck = addoption("percCheck", "Percentages", false);
    xvaluesCheck = addoption("xvaluesCheck", "First col. x vals", false);
    finishpanel();
    connect(typeComboBox, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
}

void TstackedchartForm::execute() {
    // A repeated run keeps the graph with the settings made in it.
    startexecute(true);
    if (!mainForm->getarray(arr, false)) return;
    if (toomanyshapes(static_cast<long long>(arr->numrows) * arr->numcolumns, moststacked, "stacked values", "cells"))
        return;
    columnsplot();
    show();
}

void TstackedchartForm::columnsplot() {
    if (!arr) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) {
        g.xlabels = false;
        g.discretecolorscheme = 1;
    }
    setscale(g);
    const bool flip = flipCheck->isChecked(), perc = percCheck->isChecked(), xvalues = xvaluesCheck->isChecked();
    g.flipaxes = flip;
    const Tmyarray& a = *arr;
    const int n = a.numrows, first = xvalues ? 2 : 1, K = a.numcolumns - first + 1;
    if (xvalues) {
        g.xlabels = false;
    } else {
        g.xlabels = true;
        g.M = n;
        g.xlabelstringlist = qlist(a.rownames);
    }
    if (K <= 0) return;  // x values and no series: nothing to draw
    const TarrayCol colour = palettecolours(K, g.discretecolorscheme);
    if (K == 1) {
        g.legend = false;
        g.title = QString::fromStdString(a.colnames[static_cast<std::size_t>(first - 1)]);
    } else {
        g.legend = true;
        g.legendstringlist = QStringList();
        for (int k = 1; k <= K; ++k)
            g.legendstringlist << QString::fromStdString(a.colnames[static_cast<std::size_t>(first + k - 2)]);
        g.legendcolors = colour;
    }
    TarrayD x(static_cast<std::size_t>(n) + 1);
    for (int r = 1; r <= n; ++r) x[r] = xvalues ? a.arr[r][1] : r;
    // The shown value of a cell: as it stands, or in percent of its row's
    // total (a total of 0 taken as 1).
    TarrayDD w(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(K) + 1, MISSING);
    for (int r = 1; r <= n; ++r) {
        double total = 0;
        for (int k = 1; k <= K; ++k)
            if (a.arr[r][first + k - 1] != MISSING) total += a.arr[r][first + k - 1];
        if (total == 0) total = 1;
        for (int k = 1; k <= K; ++k) {
            const double v = a.arr[r][first + k - 1];
            if (v != MISSING) w[r][k] = perc ? 100 * v / total : v;
        }
    }
    // The farthest any stack reaches from 0 upwards (rightwards flipped).
    double top = 0;
    if (typeComboBox->currentIndex() == 0) {
        for (int r = 1; r <= n; ++r) {
            const double W = stackedbarwidth(x, r, xvalues);
            double base = 0;
            for (int k = 1; k <= K; ++k) {
                if (w[r][k] == MISSING) continue;
                if (flip)
                    addrec(g, base, x[r] - W / 2, base + w[r][k], x[r] + W / 2, 1, colour[k], false, false);
                else
                    addrec(g, x[r] - W / 2, base, x[r] + W / 2, base + w[r][k], 1, colour[k], false, false);
                base += w[r][k];
                top = std::max(top, base);
            }
        }
    } else {
        TarrayDD cum(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(K) + 1, 0.0);
        for (int r = 1; r <= n; ++r)
            for (int k = 1; k <= K; ++k) {
                cum[r][k] = cum[r][k - 1] + (w[r][k] == MISSING ? 0 : w[r][k]);
                top = std::max(top, cum[r][k]);
            }
        for (int k = 1; k <= K; ++k) {
            std::vector<double> pos, val;
            for (int r = 1; r <= n; ++r) {
                pos.push_back(x[r]);
                val.push_back(cum[r][k - 1]);
            }
            for (int r = n; r >= 1; --r) {
                pos.push_back(x[r]);
                val.push_back(cum[r][k]);
            }
            pos.push_back(x[1]);
            val.push_back(cum[1][k - 1]);
            grobject o;
            o.otyp = otype::Polygon;
            o.tag = 0;
            o.Color = colour[k];
            o.fillColor = colour[k];
            o.style = dashstyle::Solid;
            o.pointlistx = makepointlist(flip ? val : pos);
            o.pointlisty = makepointlist(flip ? pos : val);
            g.grobjects.push_back(std::move(o));
        }
    }
    // The rows' axis keeps room beside the outer bars, which would stand on
    // the frame at the rows' exact extent; the values' axis keeps room
    // beyond the tallest stack (and the deepest one below 0), whose end a
    // rounded range can leave on the frame, while the stacks go on
    // standing on 0.
    autoscalehistogram(g, flip, flip, !flip);
    clearofframe(g, flip, !flip, true);
    // Percentages of the rows' totals reach 100 and no further unless a
    // row mixes signs: the axis ends at 100, with its tick, and a strip
    // beyond it keeps the stacks' ends off the frame, where they would
    // merge with it. Stacks that pass 100 keep the range fitted to them,
    // which shows them whole. The sums of a row's shares may pass 100 by
    // their rounding: the bound is then their sum, still labelled 100.
    if (perc && top <= 100 * (1 + 1e-12)) {
        const double bound = std::max(100.0, top);
        holdbounds(g, flip ? axisbounds{.xhi = bound} : axisbounds{.yhi = bound});
    }
    // Each row's name stands at its bar, and the legend names every series:
    // a box too small for them at the least text size keeps the size they
    // need, and its place scrolls.
    const QStringList rows = xvalues ? QStringList() : g.xlabelstringlist;
    keepleastsize(PaintBox1, leastsizefornames(flip ? rows : QStringList(), flip ? QStringList() : rows,
                                               g.legend ? g.legendstringlist : QStringList(), QSize(120, 120)));
    endplot();
}

}  // namespace stelk
