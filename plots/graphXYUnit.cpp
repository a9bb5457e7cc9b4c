/*
 * Draws pairs of selected columns as one XY graph, with optional lines, silhouettes, group shapes,
 * labels, legends and three fixed reference curves. execute() takes the selection, checks that it
 * splits into equal-length pairs, shows the window and calls columnsplot(), which every later
 * option change also ends in. columnsplot() copies the check boxes into a shared Txyplot and hands
 * makeplot three steps: choose colours, append the objects, then set titles, legend and range. The
 * appending step works from that copy and the selected columns alone, and passes the group legend
 * it found to the last step through the same Txyplot.
 */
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

// p must be at least 1, since 0 would index before the table. The sixteen names repeat: p = 16
// gives "Fill diamond" and p = 17 gives "Dot" again.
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
    // Drops the connection to this form made when the option was added, so a toggle runs
    // columnCheckChange alone and the graph is drawn once, after the legend box has been adjusted.
    disconnect(columnCheck, nullptr, this, nullptr);
    connect(columnCheck, &QCheckBox::toggled, this, &TgraphXYForm::columnCheckChange);
    finishpanel();
}

// Grouping by columns brings its own legend, one entry per pair, and a group legend would
// overwrite it in columnsplot's last step. The box is therefore cleared as well as disabled,
// silently, so that clearing it starts no plot of its own.
void TgraphXYForm::columnCheckChange() {
    if (columnCheck->isChecked()) {
        setchecksilently(grouplegendCheck, false);
        grouplegendCheck->setEnabled(false);
    } else {
        grouplegendCheck->setEnabled(true);
    }
    columnsplot();
}

// Every check returns before show(), so a selection that fails gets a message and no graph.
void TgraphXYForm::execute() {
    startexecute();
    if (!getplotcolumns(columns)) return;
    // Pair p has its x at columnlist[2p - 2] and its y at columnlist[2p - 1], so pair 3 uses
    // entries 4 and 5. Five columns would give N2 = 2 with one left over, which the remainder test
    // turns away.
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
    // The coordinates are taken by value, so the swap stays inside. Texts are swapped here, while
    // curve() passes flip on to addpolyline and must be given unswapped arrays.
    auto text = [&](double x, double y, const char* t) {
        if (flip) std::swap(x, y);
        addtxt(g, x, y, 1, red, QString::fromLatin1(t), true);
    };
    auto curve = [&](const TarrayD& x, const TarrayD& y) {
        addpolyline(g, x, y, 1, red, dashstyle::Solid, flip, -1);
    };
    // Arrays count from 1, hence 51 places for 50 points. The curve is a parabola in x: it peaks
    // at (90, 75) for i = 25 and falls to (160, 0) for i = 50.
    TarrayD x3(51), y3(51);
    for (int i = 1; i <= 50; ++i) {
        x3[i] = 140.0 * i / 50 + 20;
        const double q = (i - 25) / 25.0;
        y3[i] = 75 * (1 - q * q);
    }
    // Point 30 is (104, 72), so the label stands at (154, 72), to the right of the peak.
    text(x3[30] + 50, y3[30], "III");
    curve(x3, y3);
    TarrayD x2(41), y2(41);
    for (int j = 1; j <= 40; ++j) {
        // t runs from 68 to 536 and is only a parameter: y is 1.3t - 70, from 18.4 to 626.8. The
        // fifth power makes x nearly constant around t = 250, where the point is (10, 255), and
        // bends it away towards both ends.
        const double t = (600.0 * j + 1800) / 50 + 20;
        const double u = (t - 250) * 5 / 350;
        x2[j] = std::pow(u, 5) / 24 + 10;
        y2[j] = 1.3 * t - 70;
    }
    text(x2[40] + 5, y2[40], "II");
    curve(x2, y2);
    TarrayD x1(41), y1(41);
    for (int l = 1; l <= 40; ++l) {
        // Here t, from 45 to 922.5, is y itself. At l = 19, t is 450 and u is 0, which gives the
        // point (8, 450) in the middle of the steep part.
        const double t = (900.0 * l + 900) / 40;
        const double u = (t - 450) * 5 / 600;
        x1[l] = std::pow(u, 5) / 40 + 8;
        y1[l] = t;
    }
    curve(x1, y1);
    text(x1[40] + 5, y1[40], "I");
}

namespace {

// What an XY graph's objects are made from, read from the window
// beforehand: a build on a pool thread touches nothing of the window.
struct Txyplot {
    int N2 = 0;
    bool flip = false, bycolumns = false, vankrevelen = false, line = false, points = false, silhouette = false;
    bool labels = false, hulls = false, ellipses = false, mst = false, grouplabels = false, grouplegend = false;
    bool log = false, avg = false;
    // Not read from the window: columnsplot's first step fills both, as they depend on the graph's
    // colour scheme. They are indexed by pair, from 1.
    TarrayCol palette;
    TarrayI rounds;
    // The group legend the build found.
    QStringList legendnames, legendsymbols;
    TarrayCol legendcolours;
};

// Appends the graph's objects in drawing order; progress (when given)
// hears Stop after each pair of columns.
void addxyobjects(grcontext& g, const Tcolumns& c, Txyplot& q, const TanalysisForm::BusyProgress* progress) {
    const int N2 = q.N2;
    const bool flip = q.flip, bycolumns = q.bycolumns;
    if (q.vankrevelen) addvankrevelen(g, flip);
    const QStringList rownames = qlist(c.rownames), group1names = qlist(c.group1names);
    // The rows' symbols as the points draw them; as texts only for the group legend.
    const std::vector<symboluse> uses = q.points && !bycolumns ? resolvesymbols(c.rowsymbols) : std::vector<symboluse>();
    const QStringList rowsymbols = q.grouplegend ? qlist(c.rowsymbols) : QStringList();
    // Room for every series' points and labels at once, so that a large
    // table's objects are moved once at most while the series are added.
    reserveobjects(g, static_cast<std::size_t>(N2) * static_cast<std::size_t>(c.numrows) * (q.points ? 2 : 1));
    // The shapes each pair lays over the others': silhouettes, and a pair's
    // hull and ellipse when each pair is a group.
    std::vector<std::size_t> silhouettes, pairshapes;
    // Collects the positions of the polygons and ellipses added since from, however many a builder
    // appended, even none. Positions stay valid when grobjects grows, which references would not.
    auto shapesince = [&g](std::size_t from, std::vector<std::size_t>& into) {
        for (std::size_t i = from; i < g.grobjects.size(); ++i)
            if (g.grobjects[i].otyp == otype::Polygon || g.grobjects[i].otyp == otype::Ellipse) into.push_back(i);
    };
    for (int p = 1; p <= N2; ++p) {
        const Tcolumn& a = *c.columnlist[static_cast<std::size_t>(2 * p - 2)];
        const Tcolumn& b = *c.columnlist[static_cast<std::size_t>(2 * p - 1)];
        const TColor colour = q.palette[p];
        const int n = c.numrows;
        TarrayD x = rowaligned(c, a), y = rowaligned(c, b);
        const std::size_t len = static_cast<std::size_t>(n) + 1;
        // For grouping by columns: one colour for all rows, and every row in group 1, so the hull
        // and ellipse builders treat the whole pair as a single group.
        TarrayCol colours(len, colour);
        TarrayI ones(len, 1);
        // The logarithm comes first, so the average is one of logarithms, not the logarithm of an
        // average. Everything drawn below, hulls, ellipses and tree included, uses the changed y;
        // the selection itself is untouched.
        if (q.log) logseries(y);
        if (q.avg) average3(y);
        // A series of its own symbol, without names.
        const QStringList symbols = N2 > 1 ? QStringList(n, pairsymbol(p)) : QStringList();
        if (q.line) addpolyline(g, x, y, 1, colour, seriesdash(q.rounds[p]), flip, -1);
        if (q.points) {
            if (bycolumns)
                plotsymbols(g, x, y, 1, symbols, QStringList(), colours, flip);
            else
                plotsymbols(g, x, y, 1, uses, c.rownames, c.rowcolors, flip);
        }
        if (q.silhouette) {
            const std::size_t at = g.grobjects.size();
            addsilhouettexy(g, x, y, 0, colour, flip);
            for (std::size_t i = at; i < g.grobjects.size(); ++i) g.grobjects[i].style = seriesdash(q.rounds[p]);
            shapesince(at, silhouettes);
        }
        plotlabels(g, x, y, blue, rownames, q.labels, flip);
        // Taken after the silhouette, which is collected separately, so that pairshapes receives
        // only this pair's hull and ellipse.
        const std::size_t groupshapes = g.grobjects.size();
        if (q.hulls) {
            if (bycolumns)
                plothulls(g, x, y, ones, 1, colours, flip);
            else
                plothulls(g, x, y, c.group1nums, c.numgroups1, c.rowcolors, flip);
        }
        if (q.ellipses) {
            if (bycolumns)
                plotellipses(g, x, y, ones, colours, flip);
            else
                plotellipses(g, x, y, c.group1nums, c.rowcolors, flip);
        }
        // Without grouping by columns these shapes belong to the row groups, not to the pair, and
        // are left out.
        if (bycolumns) shapesince(groupshapes, pairshapes);
        if (q.mst) plotmst(g, x, y, n, TarrayDD(), false, flip);
        if (q.grouplabels) plotgrouplabels(g, x, y, c.group1nums, group1names, flip);
        if (q.grouplegend) setgrouplegend(g, x, y, c.group1nums, group1names, c.rowcolors, rowsymbols);
        if (progress) (*progress)(100 * p / N2);
    }
    keepoverlaysapart(g, silhouettes, silhouettes.size());
    // A pair's hull and ellipse are one series' shapes.
    keepoverlaysapart(g, pairshapes, static_cast<std::size_t>(N2));
    // Read after the loop, when every pair has been through setgrouplegend, and kept for the last
    // step to put back into the graph.
    if (q.grouplegend) {
        q.legendnames = g.legendstringlist;
        q.legendsymbols = g.symbolstringlist;
        q.legendcolours = g.legendcolors;
    }
}

}  // namespace

void TgraphXYForm::columnsplot() {
    if (!columns) return;
    const Tcolumns& c = *columns;
    // Shared, because the later steps each hold a copy of the pointer: the plot must outlive this
    // call when the build runs on a pool thread.
    auto plot = std::make_shared<Txyplot>();
    Txyplot& q = *plot;
    q.N2 = N2;
    q.flip = flipCheck->isChecked();
    // The box can still be ticked while disabled for a single pair, so the number of pairs is
    // tested again.
    q.bycolumns = N2 > 1 && columnCheck->isChecked();
    q.vankrevelen = vankrevelenCheck->isChecked();
    q.line = lineCheck->isChecked();
    q.points = pointsCheck->isChecked();
    q.silhouette = silhouetteCheck->isChecked();
    q.labels = labelsCheck->isChecked();
    q.hulls = convexCheck->isChecked();
    q.ellipses = ellipseCheck->isChecked();
    q.mst = mstCheck->isChecked();
    q.grouplabels = grouplabelsCheck->isChecked();
    q.grouplegend = grouplegendCheck->isChecked();
    q.log = logCheck->isChecked();
    q.avg = avgCheck->isChecked();
    // The titles, the legend, and the range once the graph holds its objects.
    auto settings = [this](grcontext& g, const Tcolumns& c, const Txyplot& q) {
        setscale(g);
        g.flipaxes = q.flip;
        if (q.bycolumns) {
            g.legend = true;
            g.grouplegend = false;
            g.legendstringlist = QStringList();
            // Colours count from 1 and the names from 0: two pairs need three colour places, and
            // pair p's name, that of its x column, is at p - 1.
            g.legendcolors = TarrayCol(static_cast<std::size_t>(q.N2) + 1);
            for (int p = 1; p <= q.N2; ++p) {
                g.legendstringlist << QString::fromStdString(c.columnlist[static_cast<std::size_t>(2 * p - 2)]->name);
                g.legendcolors[p] = q.palette[p];
            }
        } else {
            // With several pairs not grouped by columns, the first pair alone names the axes.
            g.xlabeltext = QString::fromStdString(c.columnlist[0]->name);
            g.ylabeltext = QString::fromStdString(c.columnlist[1]->name);
            g.legend = q.grouplegend;
        }
        // Must follow the block above, whose legend entries it replaces with those found by the
        // build.
        if (q.grouplegend && q.N2 > 0) {
            g.legendstringlist = q.legendnames;
            g.symbolstringlist = q.legendsymbols;
            g.legendcolors = q.legendcolours;
            g.grouplegend = true;
        }
        autoscale(g, q.flip, !q.flip);
        // Both axes start at 0 for the reference curves. This has to come after autoscale, which
        // fits the range to the objects, and needs setscale again to take effect.
        if (q.vankrevelen) {
            g.xscalestart = 0;
            g.yscalestart = 0;
            setscale(g);
        }
        endplot();
    };
    // The window's copy of the selection stays while the window computes
    // (a new selection makes a new window).
    makeplot(
        static_cast<std::size_t>(N2) * static_cast<std::size_t>(c.numrows) * (q.points ? 2 : 1),
        [&](grcontext& g, bool fresh) {
            // Only a new graph has its row labels switched off; a kept one retains its setting.
            if (fresh) g.xlabels = false;
            // Each series has a symbol of its own too.
            q.palette = linecolours(N2, g.discretecolorscheme, &q.rounds);
        },
        [plot, columns = columns.get()](grcontext& g, const BusyProgress* progress) {
            addxyobjects(g, *columns, *plot, progress);
        },
        [this, plot, settings](grcontext& g) { settings(g, *columns, *plot); }, {Panel2});
}

}  // namespace stelk
