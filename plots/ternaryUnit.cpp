#include "plots/ternaryUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grgroups.h"
#include "graph/grlegend.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/ternarygrid.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

double ternarybubblefactor(int S) { return std::pow(10.0, (S - 50) / 25.0) * 0.001; }

int ternarybubblestart(const Tmyarray& a) {
    // The values may be fractions or thousands: a fixed start would draw
    // one table's bubbles smaller than a pixel and another's over the whole
    // triangle. The largest bubble starts a visible but modest share of the
    // triangle's side, and the box then scales all of them from there.
    constexpr double largestradius = 0.08;
    double largest = 0;
    for (int r = 1; r <= a.numrows; ++r) {
        double x, y;
        const double v = a.arr[r][4];
        if (v != MISSING && ternarypoint(a.arr[r][1], a.arr[r][2], a.arr[r][3], x, y))
            largest = std::max(largest, std::fabs(v));
    }
    if (!(largest > 0) || !std::isfinite(largest)) return 50;
    const double S = 50 + 25 * std::log10(largestradius / (0.001 * largest));
    return static_cast<int>(std::lround(std::clamp(S, 0.0, 100.0)));
}

TternaryForm::TternaryForm(QWidget* owner)
    : TgraphFrame(owner, "Ternary plot", QString(), QSize(571, 460), QSize(380, 380)) {
    labelsCheck = addoption("labelsCheck", "Row labels", false);
    convexCheck = addoption("convexCheck", "Convex hulls", false);
    finegridCheck = addoption("finegridCheck", "Fine grid", false);
    GroupBox1 = new QGroupBox("Fourth column as", Panel2);
    GroupBox1->setObjectName("GroupBox1");
    auto* fourth = new QVBoxLayout(GroupBox1);
    panellayout()->addWidget(GroupBox1);
    bubblesRadio = new QRadioButton("Bubbles", GroupBox1);
    bubblesRadio->setObjectName("bubblesRadio");
    bubblesRadio->setChecked(true);
    mapRadio = new QRadioButton("Gridded map", GroupBox1);
    mapRadio->setObjectName("mapRadio");
    fourth->addWidget(bubblesRadio);
    fourth->addWidget(mapRadio);
    // One re-plot per switch, from the Bubbles button.
    connect(bubblesRadio, &QRadioButton::toggled, this, [this] { columnsplot(); });
    bubbleLabel = new QLabel("Bubble size", Panel2);
    bubbleLabel->setObjectName("bubbleLabel");
    panellayout()->addWidget(bubbleLabel);
    bubbleComboTrackBar = new QSpinBox(Panel2);
    bubbleComboTrackBar->setObjectName("bubbleComboTrackBar");
    bubbleComboTrackBar->setRange(0, 100);
    panellayout()->addWidget(bubbleComboTrackBar);
    subtractCheck = addoption("subtractCheck", "Subtract minimum", false);
    grouplabelsCheck = addoption("grouplabelsCheck", "Group labels", false);
    densityCheck = addoption("densityCheck", "Density map", false);
    grouplegendCheck = addoption("grouplegendCheck", "Group legend", false);
    finishpanel();
    // The box stays about square as the window changes its size, so that
    // the triangle fills it rather than float in a tall box: a little
    // shorter than its place is wide, whatever width the options take.
    boxfollowswindow(boxrule::boxheight, [this](int, int placewidth) {
        const int place = PaintBox1->parentWidget() ? PaintBox1->parentWidget()->height() : 0;
        return place > 0 ? std::min(place, placewidth - 15) : -1;
    });
}

void TternaryForm::showbubbleoptions(bool shown) {
    bubbleComboTrackBar->setVisible(shown);
    bubbleLabel->setVisible(shown);
    subtractCheck->setVisible(shown);
}

namespace {

// The first row that cannot stand in the triangle, named as the sheet shows
// it, or empty when every row can. The parts of a row are shares of one
// whole: three zeros share nothing out, and a negative share has no place
// in the triangle (its point would fall outside it, where no mixture of the
// three lies). Either makes the diagram wrong as a whole, so it is refused
// before the window opens, rather than drawing the rest as if they were
// all. Rows with a missing part are left out of the diagram, and so of
// this check.
QString compositionrefusal(const Tmyarray& a) {
    for (int r = 1; r <= a.numrows; ++r) {
        const double part[3] = {a.arr[r][1], a.arr[r][2], a.arr[r][3]};
        if (part[0] == MISSING || part[1] == MISSING || part[2] == MISSING) continue;
        const QString row = QString::fromStdString(sheetrowname(a.rownames, a.gridrows, r));
        for (int c = 0; c < 3; ++c)
            if (part[c] < 0)
                return "A row contains a negative value (row " + row + ", column " +
                       QString::fromStdString(a.colnames[static_cast<std::size_t>(c)]) + ")";
        if (part[0] == 0 && part[1] == 0 && part[2] == 0) return "A row contains all zeros (row " + row + ")";
    }
    return QString();
}

}  // namespace

void TternaryForm::execute() {
    startexecute();
    if (!mainForm->getarray(arr, false)) return;
    if (arr->numcolumns != 3 && arr->numcolumns != 4) {
        showError("3 or 4 columns required");
        mainForm->freearray(arr);
        return;
    }
    if (const QString refusal = compositionrefusal(*arr); !refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return;
    }
    GroupBox1->setVisible(arr->numcolumns == 4);
    showbubbleoptions(arr->numcolumns == 4);
    if (arr->numcolumns == 4) bubbleComboTrackBar->setValue(ternarybubblestart(*arr));
    columnsplot();
    show();
}

namespace {

// What the diagram's marks are made from, read from the window beforehand:
// a build on a pool thread touches nothing of the window.
struct Tternaryplot {
    bool bubbles = false, labels = false, hulls = false, grouplabels = false, grouplegend = false, finegrid = false;
    double f = 0, m = 0;  // bubble size factor and the value subtracted
    // What the build found: the group legend.
    QStringList legendnames, legendsymbols;
    TarrayCol legendcolours;
};

// Appends the frame, a mark and a label per row (the largest bubble
// first) and the hulls, group labels and legend asked for; the map and
// density layers are the window's own. X and Y get each row's place.
// progress (when given) hears Stop once the rows are ordered.
void addternaryobjects(grcontext& g, const Tmyarray& a, Tternaryplot& q, TarrayD& X, TarrayD& Y,
                       const TanalysisForm::BusyProgress* progress) {
    addternaryframe(g, q.finegrid);
    const int n = a.numrows;
    TarrayI order(static_cast<std::size_t>(n) + 1);
    for (int r = 1; r <= n; ++r) order[r] = r;
    if (q.bubbles) {
        // Largest bubble first (rows without a value before all), so that
        // smaller ones lie on top.
        TarrayD key(static_cast<std::size_t>(n) + 1);
        for (int r = 1; r <= n; ++r) key[r] = a.arr[r][4] == MISSING ? -MISSING : -a.arr[r][4];
        sortvec2(n, key, order);
    }
    if (progress) (*progress)(30);
    X = TarrayD(static_cast<std::size_t>(n) + 1, MISSING);
    Y = X;
    const std::vector<symboluse> uses = q.bubbles ? std::vector<symboluse>() : resolvesymbols(a.rowsymbols);
    // A mark and a label per row, in room taken once.
    reserveobjects(g, 2 * static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const int r = order[i];
        const double c1 = a.arr[r][1], c2 = a.arr[r][2], c3 = a.arr[r][3];
        // Rows with a missing part have no point; execute refused the rows
        // of zeros and the negative parts.
        double x, y;
        if (!ternarypoint(c1, c2, c3, x, y)) continue;
        X[r] = x;
        Y[r] = y;
        const QString name = QString::fromStdString(a.rownames[static_cast<std::size_t>(r - 1)]);
        if (q.bubbles) {
            const double v = a.arr[r][4];
            if (v != MISSING) addbubble(g, x, y, (v - q.m) * q.f, a.rowcolors[r], 0, false, 0, 1, true);
        } else {
            addsymbol(g, x, y, 2, symbolofrow(uses, static_cast<std::size_t>(r)), name, a.rowcolors[r]);
        }
        addtxt(g, x, y, 2, colBlack, name, q.labels);
    }
}

// The hulls, group labels and group legend over the rows' places.
void addternarygroups(grcontext& g, const Tmyarray& a, Tternaryplot& q, const TarrayD& X, const TarrayD& Y) {
    if (q.hulls) plothulls(g, X, Y, a.group1nums, a.numgroups1, a.rowcolors, false);
    if (q.grouplabels) plotgrouplabels(g, X, Y, a.group1nums, qlist(a.group1names), false);
    if (q.grouplegend) {
        setgrouplegend(g, X, Y, a.group1nums, qlist(a.group1names), a.rowcolors, qlist(a.rowsymbols));
        q.legendnames = g.legendstringlist;
        q.legendsymbols = g.symbolstringlist;
        q.legendcolours = g.legendcolors;
    }
}

}  // namespace

void TternaryForm::columnsplot() {
    if (!arr) return;
    const Tmyarray& a = *arr;
    const bool four = a.numcolumns == 4, density = densityCheck->isChecked();
    const bool bubbles = four && bubblesRadio->isChecked(), map = four && mapRadio->isChecked();
    if (four) showbubbleoptions(bubbles);
    auto plot = std::make_shared<Tternaryplot>();
    Tternaryplot& q = *plot;
    q.bubbles = bubbles;
    q.labels = labelsCheck->isChecked();
    q.hulls = convexCheck->isChecked();
    q.grouplabels = grouplabelsCheck->isChecked();
    q.grouplegend = grouplegendCheck->isChecked();
    q.finegrid = finegridCheck->isChecked();
    if (bubbles) {
        q.f = ternarybubblefactor(bubbleComboTrackBar->value());
        if (subtractCheck->isChecked()) {
            q.m = MISSING;
            for (int r = 1; r <= a.numrows; ++r) q.m = std::min(q.m, a.arr[r][4]);
        }
    }
    auto first = [](grcontext& g) { startternary(g); };
    // The keys, the corners' names and the range.
    auto settings = [this, density, map](grcontext& g, const Tmyarray& a, const Tternaryplot& q) {
        // The scale keys the one map drawn (the density map where both are
        // asked for), and is titled by what that map shows.
        g.colorscale = density || map;
        g.colorscaletitle = map && !density ? QString::fromStdString(a.colnames[3]) : QStringLiteral("Density");
        setscale(g);
        g.legend = q.grouplegend;
        if (q.grouplegend) {
            g.legendstringlist = q.legendnames;
            g.symbolstringlist = q.legendsymbols;
            g.legendcolors = q.legendcolours;
            g.grouplegend = true;
        }
        g.ternarylabel1 = QString::fromStdString(a.colnames[0]);
        g.ternarylabel2 = QString::fromStdString(a.colnames[1]);
        g.ternarylabel3 = QString::fromStdString(a.colnames[2]);
        setternaryrange(g);
        setscale(g);
        endplot();
    };
    // The density and map layers keep what they found in the window: those
    // plots are made at once, and only they touch the window in the build.
    // Otherwise the window's copy of the selection stays while the window
    // computes (a new selection makes a new window).
    const bool here = density || map;
    makeplot(
        here ? 0 : 2 * static_cast<std::size_t>(std::max(a.numrows, 0)),
        [&](grcontext& g, bool fresh) {
            if (fresh) first(g);
        },
        [this, plot, table = arr.get(), density, map](grcontext& g, const BusyProgress* progress) {
            TarrayD X, Y;
            addternaryobjects(g, *table, *plot, X, Y, progress);
            if (density)
                tridensity(g, *table, densitycache);
            else if (map)
                M2 = trigrid(g, *table, gridcache);
            addternarygroups(g, *table, *plot, X, Y);
        },
        [this, plot, settings](grcontext& g) { settings(g, *arr, *plot); },
        {Panel2});
}

}  // namespace stelk
