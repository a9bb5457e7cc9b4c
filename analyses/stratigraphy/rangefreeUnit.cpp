#include "analyses/stratigraphy/rangefreeUnit.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/graphplace.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
std::size_t z(int i) { return static_cast<std::size_t>(i); }
}  // namespace

namespace rangefree {

double LnPermute(int n, int r) { return loggamma2(n + 1) - loggamma2(n - r + 1) - loggamma2(r + 1); }

void computeranks(double C, double gamma, int N, int& xlow, int& xup) {
    // The binomial distribution function is summed from where its terms
    // first matter: below N C - t (Hoeffding: P < exp(-2 t^2 / N) < 1e-300)
    // they add nothing a double can hold. The sum stops at the upper rank,
    // so a column of hundreds of thousands of levels takes some thousand
    // terms instead of one per level.
    const int first = std::max(0, static_cast<int>(std::floor(N * C - std::sqrt(350.0 * N))));
    xlow = first - 1;
    xup = N + 1;
    const double lc = std::log(C), lq = std::log(1 - C);
    double F = 0;
    for (int i = first; i <= N; ++i) {
        F += std::exp(LnPermute(N, i) + i * lc + (N - i) * lq);
        if (F < gamma) xlow = i;
        if (F > 1 - gamma) {
            xup = i;
            break;
        }
    }
}

}  // namespace rangefree

std::vector<Trangebounds> rangefreebounds(const TarrayD& levels) {
    TarrayD v = levels;
    const int n = static_cast<int>(v.count());
    sortvec(n, v);
    const int N = n - 1;
    TarrayD gaps(z(N) + 1);
    for (int i = 1; i <= N; ++i) gaps[z(i)] = v[z(i) + 1] - v[z(i)];
    sortvec(N, gaps);
    std::vector<Trangebounds> out;
    for (double C : rangefreelevels) {
        int xlow, xup;
        rangefree::computeranks(C, 0.025, N, xlow, xup);
        Trangebounds b;
        if (xlow != -1) {
            b.lowrank = xlow + 1;
            b.lo = gaps[z(xlow) + 1];
        }
        if (xup != N) {
            b.uprank = xup + 1;
            b.hi = gaps[z(xup) + 1];
        }
        out.push_back(b);
    }
    return out;
}

TrangefreeForm::TrangefreeForm(QWidget* owner)
    : TgraphFrame(owner, "Distrib. free range conf. intervals", "rangefree.html", QSize(540, 400), QSize(381, 346)) {
    levelGroup = new QGroupBox("Confidence level", Panel2);
    levelGroup->setObjectName("levelGroup");
    new QVBoxLayout(levelGroup);
    panellayout()->addWidget(levelGroup);
    Radio50 = addradio("Radio50", "0.50", true, levelGroup);
    Radio80 = addradio("Radio80", "0.80", false, levelGroup);
    Radio95 = addradio("Radio95", "0.95", false, levelGroup);
    finishpanel();
    addnumberstab("Plot");
    // The table comes first.
    TabControl1->tabBar()->moveTab(1, 0);
    TabControl1->setCurrentIndex(0);
    rangeGrid = TMSFNCGrid1;
    rangeGrid->setObjectName("rangeGrid");
    setgridsize(rangeGrid, 2, 13);
}

void TrangefreeForm::execute() {
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return;
    std::vector<std::vector<Trangebounds>> all;
    std::vector<std::vector<double>> levels;
    for (const TcolumnP& col : fresh->columnlist) {
        TarrayD v = presentvalues(*col);
        if (v.count() < 6) {
            showError("At least 6 levels must be given in each column");
            return;
        }
        // In order, for the plot's one dot per level (the bounds sort a
        // copy of their own, as their other callers hand them raw levels).
        sortvec(static_cast<int>(v.count()), v);
        all.push_back(rangefreebounds(v));
        // A level found in many samples is one dot: dots at the same place
        // are drawn over each other, and hundreds of thousands of samples
        // often hold only a few thousand levels, whose dots are all the
        // graph needs to hold.
        std::vector<double> distinct(v.data() + 1, v.data() + v.length());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        levels.push_back(std::move(distinct));
    }
    // The graph and its settings stay across runs.
    startexecute(true);
    columns = std::move(fresh);
    bounds_ = std::move(all);
    levels_ = std::move(levels);
    const int cols = columns->numcolumns;
    const NumFormat fmt = resultformat();
    rangeGrid->clearContents();
    setgridsize(rangeGrid, cols + 2, 13);
    const char* labels[4] = {"Lower rank", "Upper rank", "Lower bound", "Upper bound"};
    for (int l = 0; l < 3; ++l) {
        setgridcell(rangeGrid, 0, 4 * l + 1, QString("C=") + QString::number(rangefreelevels[l]));
        for (int k = 0; k < 4; ++k) setgridcell(rangeGrid, 1, 4 * l + 1 + k, labels[k]);
    }
    for (int c = 1; c <= cols; ++c) {
        setgridcell(rangeGrid, c + 1, 0, QString::fromStdString(columns->columnlist[z(c) - 1]->name));
        for (int l = 0; l < 3; ++l) {
            const Trangebounds& b = bounds_[z(c) - 1][z(l)];
            const int row = 4 * l + 1;
            setgridcell(rangeGrid, c + 1, row, b.lowrank ? QString::number(b.lowrank) : "*");
            setgridcell(rangeGrid, c + 1, row + 1, b.uprank ? QString::number(b.uprank) : "*");
            setgridcell(rangeGrid, c + 1, row + 2, b.lowrank ? fmt(b.lo, 6) : "0");
            setgridcell(rangeGrid, c + 1, row + 3, b.uprank ? fmt(b.hi, 6) : "*");
        }
    }
    columnsplot();
    show();
}

void TrangefreeForm::columnsplot() {
    if (!columns || bounds_.empty()) return;
    bool fresh = false;
    grcontext& g = beginplot(&fresh);
    if (fresh) g.xlabels = true;
    const int cols = columns->numcolumns;
    g.xlabelstringlist.clear();
    for (const TcolumnP& col : columns->columnlist) g.xlabelstringlist << QString::fromStdString(col->name);
    g.M = cols;
    setscale(g);
    const int level = Radio50->isChecked() ? 0 : Radio80->isChecked() ? 1 : Radio95->isChecked() ? 2 : -1;
    // Room is made once, not by moving every object the graph holds each
    // time it grows.
    std::size_t objects = g.grobjects.size();
    for (const std::vector<double>& v : levels_) objects += v.size() + 6;
    g.grobjects.reserve(objects);
    for (int c = 1; c <= cols; ++c) {
        const std::vector<double>& v = levels_[z(c) - 1];
        double lo = 0, hi = 0;
        if (level >= 0) {
            lo = bounds_[z(c) - 1][z(level)].lo;
            hi = bounds_[z(c) - 1][z(level)].hi;
        }
        for (const double y : v) adddot(g, c, y, 1, colBlack);
        const double mn = v.front(), mx = v.back();
        auto line = [&](double x1, double y1, double x2, double y2) {
            addline(g, x1, y1, x2, y2, 2, colBlack, dashstyle::Solid, -1);
        };
        line(c - 0.1, mn - lo, c + 0.1, mn - lo);
        line(c - 0.1, mx + lo, c + 0.1, mx + lo);
        if (hi != -1) {
            line(c - 0.1, mn - hi, c + 0.1, mn - hi);
            line(c - 0.1, mx + hi, c + 0.1, mx + hi);
            line(c, mn - lo, c, mn - hi);
            line(c, mx + lo, c, mx + hi);
        } else {
            // An open upper bound: a stub half the lower bound long.
            line(c, mn - lo, c, mn - 1.5 * lo);
            line(c, mx + lo, c, mx + 1.5 * lo);
        }
    }
    autoscale(g, true, true);
    g.xscalestart = 0;
    g.xscaleend = cols + 1;
    setscale(g);
    // Every taxon keeps its name along the foot: a box too small for them
    // at the least text size keeps the size they need, and its place
    // scrolls.
    endplot();
    keepcategoryroom(PaintBox1, QSize(80, 80));
}

}  // namespace stelk
