#include "plots/vectorUnit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "app/mainUnit.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"

namespace stelk {

TvectorForm::TvectorForm(QWidget* owner)
    : TgraphFrame(owner, "Vector plot", "vectorplot.html", QSize(540, 400), QSize(392, 360)) {
    panellayout()->addWidget(new QLabel("Head size:", Panel2));
    headComboTrack = new QSpinBox(Panel2);
    headComboTrack->setObjectName("headComboTrack");
    headComboTrack->setRange(0, 12);
    headComboTrack->setValue(6);
    panellayout()->addWidget(headComboTrack);
    panellayout()->addWidget(new QLabel("Scale:", Panel2));
    scaleComboTrack = new QDoubleSpinBox(Panel2);
    scaleComboTrack->setObjectName("scaleComboTrack");
    scaleComboTrack->setRange(-1, 1);
    scaleComboTrack->setDecimals(2);
    scaleComboTrack->setSingleStep(0.05);
    scaleComboTrack->setValue(0);
    panellayout()->addWidget(scaleComboTrack);
    filledCheck = addoption("filledCheck", "Filled heads", false);
    labelsCheck = addoption("labelsCheck", "Labels", false);
    anglesCheck = addoption("anglesCheck", "Angles+lengths", false);
    finishpanel();
    connect(headComboTrack, &QSpinBox::valueChanged, this, [this] { columnsplot(); });
    connect(scaleComboTrack, &QDoubleSpinBox::valueChanged, this, [this] { columnsplot(); });
}

void TvectorForm::execute() {
    startexecute();
    if (!mainForm->getarray(arr, false)) return;
    if (arr->numcolumns < 4 || arr->numcolumns > 5) {
        showError("Four or five columns must be selected");
        mainForm->freearray(arr);
        return;
    }
    // Shown first, so that the graph is drawn once, at the size it is
    // shown at: a graph of hundreds of thousands of objects takes a while.
    show();
    columnsplot();
}

void TvectorForm::columnsplot() {
    if (!arr) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) g.xlabels = false;
    setscale(g);
    const Tmyarray& a = *arr;
    // The arrows stand at the positions of the first two columns: the axes
    // show those columns and carry their names.
    g.xlabeltext = QString::fromStdString(a.colnames.at(0));
    g.ylabeltext = QString::fromStdString(a.colnames.at(1));
    const double s = std::pow(10.0, scaleComboTrack->value());
    const bool angles = anglesCheck->isChecked();
    for (int i = 1; i <= a.numrows; ++i) {
        const double x = a.arr[i][1], y = a.arr[i][2], c3 = a.arr[i][3], c4 = a.arr[i][4];
        if (x == MISSING || y == MISSING || c3 == MISSING || c4 == MISSING) continue;
        double ex, ey;
        if (angles) {
            const double t = c3 * std::numbers::pi / 180;
            ex = x + std::cos(t) * c4 * s;
            ey = y + std::sin(t) * c4 * s;
        } else {
            ex = x + c3 * s;
            ey = y + c4 * s;
        }
        // An empty width cell draws the default width.
        const double width = a.numcolumns == 5 && a.arr[i][5] != MISSING ? a.arr[i][5] : -1;
        addarrow(g, x, y, ex, ey, 2, a.rowcolors[i], headComboTrack->value(), width, filledCheck->isChecked() ? 1 : 0,
                 false);
        if (labelsCheck->isChecked())
            addtxt(g, (x + ex) / 2, (y + ey) / 2, 3, a.rowcolors[i],
                   QString::fromStdString(a.rownames[static_cast<std::size_t>(i - 1)]), true);
    }
    // Positions often start on a round number (a grid of stations from 0):
    // the range would end on it and the arrows leaving that end would
    // start on the frame's line, read as part of it.
    autoscaleclear(g, true, true, true, true);
    endplot();
}

}  // namespace stelk
