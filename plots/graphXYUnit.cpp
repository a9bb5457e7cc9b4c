#include "plots/graphXYUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grgroups.h"
#include "graph/grlegend.h"
#include "graph/grmst.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"
#include "plots/plotcolumns.h"

namespace stelk {

namespace {
constexpr TColor red = 0xFFFF0000u;
constexpr TColor blue = 0xFF0000FFu;
}  // namespace

QString pairsymbol(int p) {
    static const char* const names[16] = {"Dot",         "Plus", "Square",      "X",           "Triangle",
                                          "O",           "Diamond", "Dash",     "Bar",         "Fill square",
                                          "Star",        "Oval", "Fill triang", "Inv. triang", "Fill inv. tri",
                                          "Fill diamond"};
    return QString::fromLatin1(names[(p - 1) % 16]);
}

TgraphXYForm::TgraphXYForm(QWidget* owner)
    : TgraphFrame(owner, "XY graph", QString(), QSize(540, 400), QSize(392, 360)) {
    auto* label = new QLabel("Plot style", Panel2);
    panellayout()->addWidget(label);
    pointsCheck = addoption("pointsCheck", "Points", true);
    lineCheck = addoption("lineCheck", "Line", false);
    silhouetteCheck = addoption("silhouetteCheck", "Silhouette", false);
    logCheck = addoption("logCheck", "Log Y", false);
    avgCheck = addoption("avgCheck", "3-point average", false);
    ellipseCheck = addoption("ellipseCheck", "95% ellipses", false);
    convexCheck = addoption("convexCheck", "Convex hulls", false);
    mstCheck = addoption("mstCheck", "Min. spanning tree", false);
    labelsCheck = addoption("labelsCheck", "Labels", false);
    grouplabelsCheck = addoption("grouplabelsCheck", "Group labels", false);
    grouplegendCheck = addoption("grouplegendCheck", "Group legend", false);
    vankrevelenCheck = addoption("vankrevelenCheck", "van Krevelen", false);
    flipCheck = addoption("flipCheck", "Flip axes", false);
    columnCheck = addoption("columnCheck", "Group by columns", false);
    disconnect(columnCheck, nullptr, this, nullptr);
    connect(columnCheck, &QCheckBox::toggled, this, &TgraphXYForm::columnCheckChange);
    finishpanel();
}

void TgraphXYForm::columnCheckChange() {
    if (columnCheck->isChecked()) {
        setchecksilently(grouplegendCheck, false);
        grouplegendCheck->setEnabled(false);
    } else {
        grouplegendCheck->setEnabled(true);
    }
    columnsplot();
}

void TgraphXYForm::execute() {
    startexecute();
    if (!getplotcolumns(columns)) return;
    N2 = columns->numcolumns / 2;
    if (columns->numcolumns % 2 != 0) {
        showError("Even number of columns required");
        return;
    }
    for (int p = 1; p <= N2; ++p)
        if (columns->columnlist[2 * p - 2]->nall != columns->columnlist[2 * p - 1]->nall) {
            showError("Unequal number of points in x/y columns");
            return;
        }
    columnCheck->setEnabled(N2 > 1);
    // Shown first, so that the graph is drawn once, at the size it is
    // shown at: a graph of hundreds of thousands of objects takes a while.
    show();
    columnsplot();
}

void addvankrevelen(grcontext& g, bool flip) {
    auto text = [&](double x, double y, const char* t) {
        if (flip) std::swap(x, y);
        addtxt(g, x, y, 1, red, QString::fromLatin1(t), true);
    };
    auto curve = [&](const TarrayD& x, const TarrayD& y) {
        addpolyline(g, x, y, 1, red, dashstyle::Solid, flip, -1);
    };
    TarrayD x3(51), y3(51);
    for (int i = 1; i <= 50; ++i) {
        x3[i] = 140.0 * i / 50 + 20;
        const double q = (i - 25) / 25.0;
        y3[i] = 75 * (1 - q * q);
    }
    text(x3[30] + 50, y3[30], "III");
    curve(x3, y3);
    TarrayD x2(41), y2(41);
    for (int j = 1; j <= 40; ++j) {
        const double t = (600.0 * j + 1800) / 50 + 20;
        const double u = (t - 250) * 5 / 350;
        x2[j] = std::pow(u, 5) / 24 + 10;
        y2[j] = 1.3 * t - 70;
    }
    text(x2[40] + 5, y2[40], "II");
    curve(x2, y2);
    TarrayD x1(41), y1(41);
    for (int l = 1; l <= 40; ++l) {
        const double t = (900.0 * l + 900) / 40;
        const double u = (t - 450) * 5 / 600;
        x1[l] = std::pow(u, 5) / 40 + 8;
        y1[l] = t;
    }
    curve(x1, y1);
    text(x1[40] + 5, y1[40], "I");
}

void TgraphXYForm::columnsplot() {
    if (!columns) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) g.xlabels = false;
    const Tcolumns& c = *columns;
    // Each series has a symbol of its own too.
    TarrayI rounds;
    const TarrayCol palette = linecolours(N2, g.discretecolorscheme, &rounds);
    setscale(g);
    const bool flip = flipCheck->isChecked();
    g.flipaxes = flip;
    const bool bycolumns = N2 > 1 && columnCheck->isChecked();
    if (bycolumns) {
        g.legend = true;
        g.grouplegend = false;
        g.legendstringlist = QStringList();
        g.legendcolors = TarrayCol(static_cast<std::size_t>(N2) + 1);
    } else {
        g.xlabeltext = QString::fromStdString(c.columnlist[0]->name);
        g.ylabeltext = QString::fromStdString(c.columnlist[1]->name);
        g.legend = grouplegendCheck->isChecked();
    }
    if (vankrevelenCheck->isChecked()) addvankrevelen(g, flip);
    const QStringList rownames = qlist(c.rownames), group1names = qlist(c.group1names);
    // The rows' symbols as the points draw them; as texts only for the group legend.
    const std::vector<symboluse> uses = pointsCheck->isChecked() && !bycolumns ? resolvesymbols(c.rowsymbols)
                                                                               : std::vector<symboluse>();
    const QStringList rowsymbols = grouplegendCheck->isChecked() ? qlist(c.rowsymbols) : QStringList();
    // Room for every series' points and labels at once, so that a large
    // table's objects are moved once at most while the series are added.
    reserveobjects(g, static_cast<std::size_t>(N2) * static_cast<std::size_t>(c.numrows) *
                          (pointsCheck->isChecked() ? 2 : 1));
    for (int p = 1; p <= N2; ++p) {
        const Tcolumn& a = *c.columnlist[static_cast<std::size_t>(2 * p - 2)];
        const Tcolumn& b = *c.columnlist[static_cast<std::size_t>(2 * p - 1)];
        const TColor colour = palette[p];
        if (bycolumns) {
            g.legendstringlist << QString::fromStdString(a.name);
            g.legendcolors[p] = colour;
        }
        const int n = c.numrows;
        TarrayD x = rowaligned(c, a), y = rowaligned(c, b);
        const std::size_t len = static_cast<std::size_t>(n) + 1;
        TarrayCol colours(len, colour);
        TarrayI ones(len, 1);
        if (logCheck->isChecked()) logseries(y);
        if (avgCheck->isChecked()) average3(y);
        // A series of its own symbol, without names.
        const QStringList symbols = N2 > 1 ? QStringList(n, pairsymbol(p)) : QStringList();
        if (lineCheck->isChecked()) addpolyline(g, x, y, 1, colour, seriesdash(rounds[p]), flip, -1);
        if (pointsCheck->isChecked()) {
            if (bycolumns)
                plotsymbols(g, x, y, 1, symbols, QStringList(), colours, flip);
            else
                plotsymbols(g, x, y, 1, uses, c.rownames, c.rowcolors, flip);
        }
        if (silhouetteCheck->isChecked()) addsilhouettexy(g, x, y, 0, colour, flip);
        plotlabels(g, x, y, blue, rownames, labelsCheck->isChecked(), flip);
        if (convexCheck->isChecked()) {
            if (bycolumns)
                plothulls(g, x, y, ones, 1, colours, flip);
            else
                plothulls(g, x, y, c.group1nums, c.numgroups1, c.rowcolors, flip);
        }
        if (ellipseCheck->isChecked()) {
            if (bycolumns)
                plotellipses(g, x, y, ones, colours, flip);
            else
                plotellipses(g, x, y, c.group1nums, c.rowcolors, flip);
        }
        if (mstCheck->isChecked()) plotmst(g, x, y, n, TarrayDD(), false, flip);
        if (grouplabelsCheck->isChecked()) plotgrouplabels(g, x, y, c.group1nums, group1names, flip);
        if (grouplegendCheck->isChecked()) {
            setgrouplegend(g, x, y, c.group1nums, group1names, c.rowcolors, rowsymbols);
            g.grouplegend = true;
        }
    }
    autoscale(g, flip, !flip);
    if (vankrevelenCheck->isChecked()) {
        g.xscalestart = 0;
        g.yscalestart = 0;
        setscale(g);
    }
    endplot();
}

}  // namespace stelk
