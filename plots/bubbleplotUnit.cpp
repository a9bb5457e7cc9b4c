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

void TbubbleplotForm::columnsplot() {
    if (!arr) return;
    grcontext& g = beginplot();
    const bool colourmap = colorCheck->isChecked(), flip = flipCheck->isChecked();
    subtractCheck->setEnabled(!colourmap);
    setscale(g);
    g.flipaxes = flip;
    const Tmyarray& a = *arr;
    g.xlabeltext = QString::fromStdString(a.colnames[0]);
    g.ylabeltext = QString::fromStdString(a.colnames[1]);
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
        if (subtractCheck->isChecked() && !colourmap) z[r] -= zmin;
        if (z[r] < 0) z[r] = 0;
        zmax = std::max(zmax, z[r]);
    }
    // The third variable is keyed: by the colour scale on a colour map
    // (switching it off takes the scale away too), else by a key of bubble
    // sizes; both are titled with its column's name.
    const QString zname = QString::fromStdString(a.colnames[2]);
    const int v = bubbleComboTrackBar->value();
    const double s = bubblefactor(v);
    g.colorscale = colourmap;
    if (colourmap) {
        g.colorscalemin = zmin;
        g.colorscalemax = zmax;
        g.colorscaletitle = zname;
    } else {
        g.sizekeymax = zmax;
        g.sizekeyfactor = s;
        g.sizekeytitle = zname;
    }
    // Largest bubble first, so that smaller ones lie on top.
    TarrayD key(static_cast<std::size_t>(n) + 1);
    TarrayI order(static_cast<std::size_t>(n) + 1);
    for (int r = 1; r <= n; ++r) {
        key[r] = -z[r];
        order[r] = r;
    }
    sortvec2(n, key, order);
    // A bubble and a label per row, in room taken once.
    reserveobjects(g, 2 * static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const int r = order[i];
        if (x[r] == MISSING || y[r] == MISSING || z[r] == MISSING) continue;
        const double px = flip ? y[r] : x[r], py = flip ? x[r] : y[r];
        if (colourmap) {
            const TColor c = gradientcolor(g, z[r]);
            addbubble(g, px, py, v, c, c, true, z[r], 1, true);
        } else {
            addbubble(g, px, py, z[r] * s, a.rowcolors[r], 0, false, 0, 1, true);
        }
        addtxt(g, px, py, 2, 0xFF0000FFu, QString::fromStdString(a.rownames[static_cast<std::size_t>(r - 1)]),
               labelsCheck->isChecked());
    }
    if (mstCheck->isChecked()) {
        TarrayD tx = x, ty = y;
        for (int r = 1; r <= n; ++r)
            if (z[r] == MISSING) tx[r] = ty[r] = MISSING;
        plotmst(g, tx, ty, n, TarrayDD(), false, flip);
    }
    if (ellipseCheck->isChecked()) plotellipses(g, x, y, a.group1nums, a.rowcolors, flip);
    autoscale(g, true, true);
    endplot();
}

}  // namespace stelk
