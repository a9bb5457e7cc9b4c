#include "plots/graphXYerrorUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grgroups.h"
#include "graph/grlines.h"
#include "graph/grmst.h"
#include "graph/grscale.h"
#include "platform/dialogs.h"
#include "plots/plotcolumns.h"

namespace stelk {

TgraphXYerrorForm::TgraphXYerrorForm(QWidget* owner)
    : TgraphFrame(owner, "XY graph with error bars", QString(), QSize(540, 400), QSize(392, 360)) {
    styleGroupBox = new QGroupBox("Plot style", Panel2);
    styleGroupBox->setObjectName("styleGroupBox");
    auto* box = new QVBoxLayout(styleGroupBox);
    panellayout()->addWidget(styleGroupBox);
    pointsCheck = addoption("pointsCheck", "Points", true, box);
    linesCheck = addoption("linesCheck", "Lines", false, box);
    ellipseCheck = addoption("ellipseCheck", "95% ellipses", false);
    convexCheck = addoption("convexCheck", "Convex hulls", false);
    mstCheck = addoption("mstCheck", "Min. span tree", false);
    labelsCheck = addoption("labelsCheck", "Labels", false);
    grouplabelsCheck = addoption("grouplabelsCheck", "Group labels", false);
    flipCheck = addoption("flipCheck", "Flip axes", false);
    finishpanel();
}

void TgraphXYerrorForm::execute() {
    startexecute();
    if (!getplotcolumns(columns)) return;
    N2 = columns->numcolumns / 4;
    if (columns->numcolumns % 4 != 0) {
        showError("Multiple of four columns required (x, y, x err, y err)");
        return;
    }
    for (int s = 1; s <= N2; ++s) {
        const int n = columns->columnlist[static_cast<std::size_t>(4 * s - 4)]->nall;
        for (int k = 1; k <= 3; ++k)
            if (columns->columnlist[static_cast<std::size_t>(4 * s - 4 + k)]->nall != n) {
                showError("Unequal number of points in x/y/xerr/yerr columns");
                close();
                return;
            }
    }
    // Shown first, so that the graph is drawn once, at the size it is
    // shown at: a graph of hundreds of thousands of objects takes a while.
    show();
    columnsplot();
}

void adderrorbars(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayD& ex, const TarrayD& ey,
                  bool flip) {
    constexpr TColor black = 0xFF000000u;
    const std::size_t n = x.length() ? x.length() - 1 : 0;
    for (std::size_t i = 1; i <= n; ++i) {
        if (x[i] == MISSING || y[i] == MISSING) continue;
        if (ex[i] != MISSING && ex[i] > 0) {
            if (flip)
                addvertbarline(g, x[i] - ex[i], x[i] + ex[i], y[i], 1, black, dashstyle::Solid);
            else
                addhoribarline(g, x[i] - ex[i], x[i] + ex[i], y[i], 1, black, dashstyle::Solid);
        }
        if (ey[i] != MISSING && ey[i] > 0) {
            if (flip)
                addhoribarline(g, y[i] - ey[i], y[i] + ey[i], x[i], 1, black, dashstyle::Solid);
            else
                addvertbarline(g, y[i] - ey[i], y[i] + ey[i], x[i], 1, black, dashstyle::Solid);
        }
    }
}

namespace {

// What the graph's objects are made from, read from the window beforehand:
// a build on a pool thread touches nothing of the window.
struct Terrorplot {
    int N2 = 0;
    bool flip = false, points = false, lines = false, labels = false, hulls = false, ellipses = false, mst = false;
    bool grouplabels = false;
    TarrayCol palette;
    TarrayI rounds;
};

// Appends the graph's objects in drawing order; progress (when given)
// hears Stop after each series.
void adderrorobjects(grcontext& g, const Tcolumns& c, const Terrorplot& q, const TanalysisForm::BusyProgress* progress) {
    const bool flip = q.flip;
    const QStringList rownames = qlist(c.rownames), group1names = qlist(c.group1names);
    const std::vector<symboluse> uses = q.points ? resolvesymbols(c.rowsymbols) : std::vector<symboluse>();
    // Room for every series' points, labels and error bars at once, so that
    // a large table's objects are moved once at most.
    reserveobjects(g, static_cast<std::size_t>(q.N2) * static_cast<std::size_t>(c.numrows) * (q.points ? 4 : 3));
    for (int s = 1; s <= q.N2; ++s) {
        auto column = [&](int k) -> const Tcolumn& { return *c.columnlist[static_cast<std::size_t>(4 * s - 5 + k)]; };
        const int n = c.numrows;
        const TarrayD x = rowaligned(c, column(1)), y = rowaligned(c, column(2));
        const TarrayD ex = rowaligned(c, column(3)), ey = rowaligned(c, column(4));
        if (q.lines) addpolyline(g, x, y, 1, q.palette[s], seriesdash(q.rounds[s]), flip, -1);
        if (q.points) plotsymbols(g, x, y, 1, uses, c.rownames, c.rowcolors, flip);
        plotlabels(g, x, y, 0xFF0000FFu, rownames, q.labels, flip);
        if (q.hulls) plothulls(g, x, y, c.group1nums, c.numgroups1, c.rowcolors, flip);
        if (q.ellipses) plotellipses(g, x, y, c.group1nums, c.rowcolors, flip);
        if (q.mst) plotmst(g, x, y, n, TarrayDD(), false, flip);
        if (q.grouplabels) plotgrouplabels(g, x, y, c.group1nums, group1names, flip);
        adderrorbars(g, x, y, ex, ey, flip);
        if (progress) (*progress)(100 * s / q.N2);
    }
}

}  // namespace

void TgraphXYerrorForm::columnsplot() {
    if (!columns) return;
    const Tcolumns& c = *columns;
    auto plot = std::make_shared<Terrorplot>();
    Terrorplot& q = *plot;
    q.N2 = N2;
    q.flip = flipCheck->isChecked();
    q.points = pointsCheck->isChecked();
    q.lines = linesCheck->isChecked();
    q.labels = labelsCheck->isChecked();
    q.hulls = convexCheck->isChecked();
    q.ellipses = ellipseCheck->isChecked();
    q.mst = mstCheck->isChecked();
    q.grouplabels = grouplabelsCheck->isChecked();
    // The titles, and the range once the graph holds its objects.
    auto settings = [this](grcontext& g, const Tcolumns& c, const Terrorplot& q) {
        setscale(g);
        g.flipaxes = q.flip;
        if (q.N2 == 1) {
            g.xlabeltext = QString::fromStdString(c.columnlist[0]->name);
            g.ylabeltext = QString::fromStdString(c.columnlist[1]->name);
        }
        autoscale(g, q.flip, !q.flip);
        endplot();
    };
    // The window's copy of the selection stays while the window computes
    // (a new selection makes a new window).
    makeplot(
        static_cast<std::size_t>(N2) * static_cast<std::size_t>(c.numrows) * (q.points ? 4 : 3),
        [&](grcontext& g, bool) { q.palette = linecolours(N2, g.discretecolorscheme, &q.rounds); },
        [plot, columns = columns.get()](grcontext& g, const BusyProgress* progress) {
            adderrorobjects(g, *columns, *plot, progress);
        },
        [this, plot, settings](grcontext& g) { settings(g, *columns, *plot); }, {Panel2});
}

}  // namespace stelk
