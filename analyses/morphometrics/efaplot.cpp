#include "analyses/morphometrics/efaplot.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "analyses/morphometrics/outlineplot.h"
#include "forms/ordinationFrame.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/efa.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
constexpr int outlinepoints = 100;
}  // namespace

QStringList efacoeffnames(int KM) {
    QStringList names;
    for (int p = 1; p <= KM; ++p) names << QString::fromStdString(efacoeffname(p));
    return names;
}

void addmodeoptions(QVBoxLayout* panel, QSpinBox*& modesSpin, QCheckBox*& rotCheck) {
    panel->addWidget(new QLabel("Modes:"));
    modesSpin = new QSpinBox;
    modesSpin->setObjectName("modesSpin");
    modesSpin->setRange(4, 40);
    modesSpin->setValue(20);
    panel->addWidget(modesSpin);
    rotCheck = new QCheckBox("Invariant to rotation+start");
    rotCheck->setObjectName("rotCheck");
    panel->addWidget(rotCheck);
}

QPushButton* finishefaoptions(TordinationForm& window, QVBoxLayout* panel) {
    auto* compute = new QPushButton("Compute");
    compute->setObjectName("recomputeButton");
    panel->addWidget(compute);
    panel->addStretch();
    window.useAniIndicator();
    QObject::disconnect(window.helpButton, nullptr, &window, nullptr);
    return compute;
}

bool EfaShapes::finish(const EfaMatrix& coeffs, bool ok, int harmonics, int rows, int columns, int& err) {
    if (coeffs.err != 0) showError("Error in EFA");
    if (!ok) {
        err = 1;
        return false;
    }
    kmax = harmonics;
    KM = 4 * harmonics;
    ea0 = coeffs.ea0;
    ec0 = coeffs.ec0;
    M = rows;
    N = columns;
    N2 = columns / 2;
    return true;
}

void EfaShapes::draw(grpaintbox* box, const Tprocedure& replot, const TarrayD& shape) const {
    drawefaoutline(box, replot, kmax, efaoutlineof(shape, kmax, ea0, ec0));
}

void setoutlinegraph(grcontext& g) {
    g.axes = false;
    g.filledpoly = true;
    g.keepaspect = true;
}

void plotefaoutline(grcontext& g, int H, const EfaOutline& o) {
    TarrayD xs, ys;
    efareconstruct(H, o.a, o.b, o.c, o.d, o.A0, o.C0, outlinepoints, xs, ys);
    addoutlinepolygon(g, xs, ys, outlinepoints);
    equalworldspans(g);
}

void drawefaoutline(grpaintbox* box, const Tprocedure& replot, int H, const EfaOutline& o) {
    bool fresh = false;
    grcontext& g = box->beginplot(replot, &fresh);
    if (fresh) setoutlinegraph(g);
    setscale(g);
    plotefaoutline(g, H, o);
    box->endplot();
}

}  // namespace stelk
