#include "plots/polarplotUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grellipse.h"
#include "graph/grformat.h"
#include "graph/grgroups.h"
#include "graph/grlines.h"
#include "graph/grrecord.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
constexpr TColor gridgrey = 0xFFD3D3D3u, blue = 0xFF0000FFu;
}

TpolarplotForm::TpolarplotForm(QWidget* owner)
    : TgraphFrame(owner, "Polar plot", QString(), QSize(561, 420), QSize(380, 380)) {
    pointsCheck = addoption("pointsCheck", "Points", true);
    lineCheck = addoption("lineCheck", "Line", false);
    arrowCheck = addoption("arrowCheck", "Spokes", false);
    labelsCheck = addoption("labelsCheck", "Labels", false);
    convexCheck = addoption("convexCheck", "Convex hulls", false);
    geoCheck = addoption("geoCheck", "Geogr. convention", false);
    columnCheck = addoption("columnCheck", "Group by columns", false);
    gridGroup = new QGroupBox("Grid type", Panel2);
    gridGroup->setObjectName("gridGroup");
    new QVBoxLayout(gridGroup);
    panellayout()->addWidget(gridGroup);
    noneRadio = addradio("noneRadio", "None", false, gridGroup);
    coarseRadio = addradio("coarseRadio", "Coarse", false, gridGroup);
    fineRadio = addradio("fineRadio", "Fine", true, gridGroup);
    radvalsCheck = addoption("radvalsCheck", "Radius values", false);
    finishpanel();
    // The plot stays about square as the window changes its size: a round
    // grid in a tall box would leave most of the box empty. The box is as
    // tall as its place is wide, whatever width the options take.
    boxfollowswindow(boxrule::boxheight, [](int, int placewidth) { return placewidth; });
}

void TpolarplotForm::execute() {
    startexecute();
    if (!mainForm->getcolumns(columns)) return;
    auto refuse = [this](const char* message) {
        showError(message);
        mainForm->freecolumns(columns);
    };
    if (columns->numcolumns == 0) return refuse("No data selected");
    N2 = columns->numcolumns / 2;
    if (columns->numcolumns % 2 != 0) return refuse("Even number of columns required");
    for (int k = 0; k < N2; ++k)
        if (columns->columnlist[2 * k]->nall != columns->columnlist[2 * k + 1]->nall)
            return refuse("Unequal number of points in x/y columns");
    // An angle and its radius are those of one sheet row.
    alignbyrow(*columns);
    columnsplot();
    show();
    fitbox();
}

namespace {

// What a polar plot's objects are made from, read from the window
// beforehand: a build on a pool thread touches nothing of the window.
struct Tpolarplot {
    int N2 = 0;
    bool grouping = false, geo = false, points = false, line = false, arrows = false, labels = false;
    bool hulls = false, coarse = false, fine = false, radvals = false;
    TarrayCol colour;
    TarrayI rounds;
    double R = 0;  // the outer ring, found with the objects
};

// The outer ring for the largest radius R, drawn with `rings` rings at equal
// steps: `rings` times the least step that reaches R among those whose
// rings all read in two figures (1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a
// power of ten). A ring through the largest radius itself reads as values
// such as 3.93, 7.86, 11.79; round rings are read at a glance, and as no
// step is more than a quarter larger than the one before, the data still
// fill four fifths of the circle or more.
double roundedring(double R, int rings) {
    if (!(R > 0) || !std::isfinite(R) || rings < 1) return R;
    const double want = R / rings;
    const double power = std::pow(10.0, std::floor(std::log10(want)));
    for (const double m : {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
        // A step a rounding error short of the one wanted is that step;
        // a round ring past the largest double is no ring: R itself is.
        if (m * power >= want * (1 - 1e-9)) return std::isfinite(rings * m * power) ? rings * m * power : R;
    return R;
}

// Appends the series' objects and the grid in the order the plot draws
// them, and finds the outer ring; progress (when given) hears Stop after
// each series.
void addpolarobjects(grcontext& g, const Tcolumns& c, Tpolarplot& p, const TanalysisForm::BusyProgress* progress) {
    const int N2 = p.N2;
    const bool grouping = p.grouping, geo = p.geo;
    const TarrayCol& colour = p.colour;
    double R = 0;
    // The rows' names serve every series; their symbols, resolved once, the
    // points of every series drawn with them.
    const QStringList names = qlist(c.rownames);
    const std::vector<symboluse> uses = p.points && !grouping ? resolvesymbols(c.rowsymbols) : std::vector<symboluse>();
    // Room for every series' objects at once: a point, its label and its
    // spoke per row, so that a large table's objects are moved once at most.
    reserveobjects(g, static_cast<std::size_t>(N2) * static_cast<std::size_t>(c.numrows) * (2 + (p.arrows ? 1 : 0)));
    std::vector<std::size_t> serieshulls;
    for (int k = 1; k <= N2; ++k) {
        // The angle and the radius of one sheet row make a point, also when
        // the two columns start at different rows.
        const TarrayD angles = rowaligned(c, *c.columnlist[static_cast<std::size_t>(2 * k - 2)]);
        const TarrayD radii = rowaligned(c, *c.columnlist[static_cast<std::size_t>(2 * k - 1)]);
        const int n = c.numrows;
        const std::size_t len = static_cast<std::size_t>(n) + 1;
        TarrayD x(len, MISSING), y(len, MISSING);
        TarrayCol rowcolour(len, colour[k]);
        TarrayI groups(len, 1);
        const QString seriessymbol = symbolname((k - 1) % 16);
        for (int i = 1; i <= n; ++i) {
            const double t = angles[i], r = radii[i];
            rowcolour[i] = c.rowcolors[i];
            if (c.numgroups1 > 0) groups[i] = c.group1nums[i];
            if (t == MISSING || r == MISSING) continue;
            R = std::max(R, std::abs(r));
            const double rad = t * std::numbers::pi / 180;
            const double a = geo ? std::numbers::pi / 2 - rad : rad;
            x[i] = r * std::cos(a);
            y[i] = r * std::sin(a);
        }
        if (p.line) addpolyline(g, x, y, 1, colour[k], seriesdash(p.rounds[k]), false, -1);
        // Series drawn in one colour carry their dash on their spokes and
        // hulls too, so that two series sharing a colour stay apart.
        const dashstyle dash = grouping ? seriesdash(p.rounds[k]) : dashstyle::Solid;
        if (p.arrows)
            for (int i = 1; i <= n; ++i)
                addline(g, 0, 0, x[i], y[i], 1, grouping ? colour[k] : rowcolour[i], dash, 2);
        if (p.points) {
            if (grouping)
                plotsymbols(g, x, y, 1, QStringList(n, seriessymbol), QStringList(), TarrayCol(len, colour[k]), false);
            else
                plotsymbols(g, x, y, 1, uses, c.rownames, rowcolour, false);
        }
        plotlabels(g, x, y, blue, names, p.labels, false);
        if (p.hulls) {
            if (grouping) {
                const std::size_t at = g.grobjects.size();
                plothulls(g, x, y, TarrayI(len, 1), 1, TarrayCol(len, colour[k]), false);
                for (std::size_t i = at; i < g.grobjects.size(); ++i) {
                    g.grobjects[i].style = dash;
                    serieshulls.push_back(i);
                }
            } else
                plothulls(g, x, y, groups, std::max(1, c.numgroups1), rowcolour, false);
        }
        if (progress) (*progress)(100 * k / N2);
    }
    // The series' hulls lie over one another: outlined, and unfilled
    // beyond a few.
    keepoverlaysapart(g, serieshulls, static_cast<std::size_t>(N2));

    // Without a radius other than 0 the grid keeps a unit range.
    if (!(R > 0)) R = 1;
    R = roundedring(R, p.coarse ? 2 : 4);
    p.R = R;
    // An angle's name stands beyond the outer ring where its direction
    // meets it, clear of the ring and of the grid's spokes.
    auto label = [&](double degrees, const QString& text) {
        const double a = (geo ? 90 - degrees : degrees) * std::numbers::pi / 180;
        addtxtoutward(g, R * std::cos(a), R * std::sin(a), a, 2, colBlack, text);
    };
    auto radius = [&](double r) { addtxt(g, 0, r, 2, colBlack, generalformat(r, 4), true); };
    auto circle = [&](double r) { addellipse(g, 0, 0, r, r, 0, 0, gridgrey, dashstyle::Solid, 0, false, true); };
    const std::size_t grid = g.grobjects.size();
    if (p.coarse) {
        circle(R);
        circle(R / 2);
        addline(g, -R, 0, R, 0, 0, gridgrey, dashstyle::Solid, -1);
        addline(g, 0, -R, 0, R, 0, gridgrey, dashstyle::Solid, -1);
        // Right, up, left, down.
        const std::array<int, 4> mathematical = {0, 90, 180, 270}, geographic = {90, 0, 270, 180};
        for (const int degrees : geo ? geographic : mathematical) label(degrees, QString::number(degrees));
        if (p.radvals) {
            radius(R / 2);
            radius(R);
        }
    } else if (p.fine) {
        for (int i = 0; i < 12; ++i) {
            const double a = i * std::numbers::pi / 6;
            addline(g, 0, 0, R * std::cos(a), R * std::sin(a), 0, gridgrey, dashstyle::Solid, -1);
            label(i * 30, QString::number(i * 30));
        }
        for (double f : {0.25, 0.5, 0.75, 1.0}) {
            circle(f * R);
            if (p.radvals) radius(f * R);
        }
    }
    markguides(g, grid);
}

}  // namespace

void TpolarplotForm::columnsplot() {
    if (!columns || N2 == 0) return;
    const Tcolumns& c = *columns;
    auto plot = std::make_shared<Tpolarplot>();
    Tpolarplot& p = *plot;
    p.N2 = N2;
    p.grouping = N2 > 1 && columnCheck->isChecked();
    p.geo = geoCheck->isChecked();
    p.points = pointsCheck->isChecked();
    p.line = lineCheck->isChecked();
    p.arrows = arrowCheck->isChecked();
    p.labels = labelsCheck->isChecked();
    p.hulls = convexCheck->isChecked();
    p.coarse = coarseRadio->isChecked();
    p.fine = fineRadio->isChecked();
    p.radvals = radvalsCheck->isChecked();
    // A new graph has the first palette, a kept one the user's.
    auto firstsettings = [](grcontext& g) {
        g.axes = false;
        g.polargrid = true;
        g.frame = false;
        // Round circles whatever the box's shape, filling it.
        g.keepaspect = true;
        // The angles' names stand inside the range, which leaves room
        // around the outer ring: the box needs only a thin edge beyond it.
        g.xmargin = g.ymargin = 6;
    };
    // The legend and titles, and the range fitted to the outer ring.
    auto settings = [this](grcontext& g, const Tcolumns& c, const Tpolarplot& p) {
        setscale(g);
        g.legend = p.grouping;
        if (!p.grouping) {
            g.xlabeltext = QString::fromStdString(c.columnlist[0]->name);
            g.ylabeltext = QString::fromStdString(c.columnlist[1]->name);
        }
        g.legendstringlist = QStringList();
        for (int k = 1; k <= p.N2; ++k)
            g.legendstringlist << QString::fromStdString(c.columnlist[static_cast<std::size_t>(2 * k - 2)]->name);
        g.legendcolors = p.colour;
        const double R = p.R;
        g.xscalestart = g.yscalestart = -1.25 * R;
        g.xscaleend = g.yscaleend = 1.25 * R;
        // The range is fitted to the outer ring, and each render widens it
        // just enough to hold the angles' names and the symbols whole at the
        // box's size, so that the rings take what the names leave of the box.
        for (int k = 0; k < 4; ++k) {
            g.autofit[k] = k % 2 == 0 ? -R : R;
            g.autoset[k] = k % 2 == 0 ? -1.25 * R : 1.25 * R;
        }
        g.autoscaled = true;
        setscale(g);
        endplot();
    };
    // The window's copy of the selection stays while the window computes
    // (a new selection makes a new window).
    makeplot(
        static_cast<std::size_t>(N2) * static_cast<std::size_t>(c.numrows) * (2 + (p.arrows ? 1 : 0)),
        [&](grcontext& g, bool fresh) {
            if (fresh) firstsettings(g);
            p.colour = linecolours(N2, g.discretecolorscheme, &p.rounds);
        },
        [plot, columns = columns.get()](grcontext& g, const BusyProgress* progress) {
            addpolarobjects(g, *columns, *plot, progress);
        },
        [this, plot, settings](grcontext& g) { settings(g, *columns, *plot); }, {Panel2});
}

}  // namespace stelk
