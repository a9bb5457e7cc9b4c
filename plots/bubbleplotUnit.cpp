#include "plots/bubbleplotUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "graph/grcolors.h"
#include "graph/grgroups.h"
#include "graph/grlines.h"
#include "graph/grmst.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

double bubblefactor(int v) { return std::pow(10.0, (v - 50) / 25.0); }

TbubbleplotForm::TbubbleplotForm(QWidget* owner)
    : TgraphFrame(owner, "Bubble plot", QString(), QSize(550, 400), QSize(392, 360)) {
    Panel2->setMinimumWidth(158);
    labelsCheck = addoption("labelsCheck", "Row labels", false);
    ellipseCheck = addoption("ellipseCheck", "95% ellipses", false);
    mstCheck = addoption("mstCheck", "Min. span tree", false);
    flipCheck = addoption("flipCheck", "Flip axes", false);
    colorCheck = addoption("colorCheck", "Color map", false);
    Label1 = new QLabel("Bubble size", Panel2);
    Label1->setObjectName("Label1");
    panellayout()->addWidget(Label1);
    bubbleComboTrackBar = new QSpinBox(Panel2);
    bubbleComboTrackBar->setObjectName("bubbleComboTrackBar");
    bubbleComboTrackBar->setRange(0, 100);
    bubbleComboTrackBar->setValue(0);
    panellayout()->addWidget(bubbleComboTrackBar);
    subtractCheck = addoption("subtractCheck", "Subtract minimum", false);
    finishpanel(true);
    connect(bubbleComboTrackBar, &QSpinBox::valueChanged, this, [this] { columnsplot(); });
}

void TbubbleplotForm::execute() {
    startexecute();
    if (!mainForm->getarray(arr, false)) return;
    if (arr->numcolumns != 3) {
        showError("3 columns required");
        mainForm->freearray(arr);
        return;
    }
    // Shown first, so that the graph is drawn once, at the size it is
    // shown at: a graph of hundreds of thousands of objects takes a while.
    show();
    columnsplot();
}

namespace {

// What the plot's objects are made from, read from the window beforehand:
// a build on a pool thread touches nothing of the window.
struct Tbubbleplot {
    bool colourmap = false, flip = false, subtract = false, labels = false, mst = false, ellipses = false;
    int v = 0;       // the size box's value
    double s = 0;    // world units of radius per unit of value
    double zmin = MISSING, zmax = 0;  // the third variable's range, found with the objects
};

// Appends a bubble and a label per row, the largest first, and the tree and
// ellipses asked for; a colour map takes its colours from g's gradient over
// the third variable's range, which g gets. progress (when given) hears
// Stop once the rows are ordered.
void addbubbleobjects(grcontext& g, const Tmyarray& a, Tbubbleplot& q, const TanalysisForm::BusyProgress* progress) {
    const bool colourmap = q.colourmap, flip = q.flip;
    const int n = a.numrows;
    TarrayD x(static_cast<std::size_t>(n) + 1), y(x), z(x);
    double zmin = MISSING;
    for (int r = 1; r <= n; ++r) {
        x[r] = a.arr[r][1];
        y[r] = a.arr[r][2];
        z[r] = a.arr[r][3];
        zmin = std::min(zmin, z[r]);
    }
    double zmax = 0;
    for (int r = 1; r <= n; ++r) {
        if (z[r] == MISSING) continue;
        if (q.subtract && !colourmap) z[r] -= zmin;
        if (z[r] < 0) z[r] = 0;
        zmax = std::max(zmax, z[r]);
    }
    q.zmin = zmin;
    q.zmax = zmax;
    if (colourmap) {
        g.colorscalemin = zmin;
        g.colorscalemax = zmax;
    }
    // Largest bubble first, so that smaller ones lie on top.
    TarrayD key(static_cast<std::size_t>(n) + 1);
    TarrayI order(static_cast<std::size_t>(n) + 1);
    for (int r = 1; r <= n; ++r) {
        key[r] = -z[r];
        order[r] = r;
    }
    sortvec2(n, key, order);
    if (progress) (*progress)(30);
    // A bubble and a label per row, in room taken once.
    reserveobjects(g, 2 * static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const int r = order[i];
        if (x[r] == MISSING || y[r] == MISSING || z[r] == MISSING) continue;
        const double px = flip ? y[r] : x[r], py = flip ? x[r] : y[r];
        if (colourmap) {
            const TColor c = gradientcolor(g, z[r]);
            addbubble(g, px, py, q.v, c, c, true, z[r], 1, true);
        } else {
            addbubble(g, px, py, z[r] * q.s, a.rowcolors[r], 0, false, 0, 1, true);
        }
        addtxt(g, px, py, 2, 0xFF0000FFu, QString::fromStdString(a.rownames[static_cast<std::size_t>(r - 1)]),
               q.labels);
    }
    if (q.mst) {
        TarrayD tx = x, ty = y;
        for (int r = 1; r <= n; ++r)
            if (z[r] == MISSING) tx[r] = ty[r] = MISSING;
        plotmst(g, tx, ty, n, TarrayDD(), false, flip);
    }
    if (q.ellipses) plotellipses(g, x, y, a.group1nums, a.rowcolors, flip);
}

}  // namespace

void TbubbleplotForm::columnsplot() {
    if (!arr) return;
    auto plot = std::make_shared<Tbubbleplot>();
    Tbubbleplot& q = *plot;
    q.colourmap = colorCheck->isChecked();
    q.flip = flipCheck->isChecked();
    q.subtract = subtractCheck->isChecked();
    q.labels = labelsCheck->isChecked();
    q.mst = mstCheck->isChecked();
    q.ellipses = ellipseCheck->isChecked();
    q.v = bubbleComboTrackBar->value();
    q.s = bubblefactor(q.v);
    subtractCheck->setEnabled(!q.colourmap);
    // The titles and keys, and the range once the graph holds its objects.
    // The third variable is keyed: by the colour scale on a colour map
    // (switching it off takes the scale away too), else by a key of bubble
    // sizes; both are titled with its column's name.
    auto settings = [this](grcontext& g, const Tmyarray& a, const Tbubbleplot& q) {
        setscale(g);
        g.flipaxes = q.flip;
        g.xlabeltext = QString::fromStdString(a.colnames[0]);
        g.ylabeltext = QString::fromStdString(a.colnames[1]);
        const QString zname = QString::fromStdString(a.colnames[2]);
        g.colorscale = q.colourmap;
        if (q.colourmap) {
            g.colorscalemin = q.zmin;
            g.colorscalemax = q.zmax;
            g.colorscaletitle = zname;
        } else {
            g.sizekeymax = q.zmax;
            g.sizekeyfactor = q.s;
            g.sizekeytitle = zname;
        }
        autoscale(g, true, true);
        endplot();
    };
    // The colours of a colour map follow the graph's gradient. The window's
    // copy of the selection stays while the window computes (a new
    // selection makes a new window).
    auto gradient = std::make_shared<std::pair<int, bool>>();
    makeplot(
        2 * static_cast<std::size_t>(std::max(arr->numrows, 0)),
        [gradient](grcontext& g, bool) { *gradient = {g.colorscheme, g.invertgradient}; },
        [plot, table = arr.get(), gradient](grcontext& g, const BusyProgress* progress) {
            g.colorscheme = gradient->first;
            g.invertgradient = gradient->second;
            addbubbleobjects(g, *table, *plot, progress);
        },
        [this, plot, settings](grcontext& g) { settings(g, *arr, *plot); }, {Panel2});
}

}  // namespace stelk
