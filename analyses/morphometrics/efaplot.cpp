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

void EfaShapes::take(const EfaMatrix& m, int harmonics) {
    kmax = harmonics;
    KM = 4 * harmonics;
    ea0 = m.ea0;
    ec0 = m.ec0;
}

void EfaShapes::draw(grpaintbox* box, const Tprocedure& replot, const TarrayD& shape) const {
    drawefaoutline(box, replot, kmax, efaoutlineof(shape, kmax, ea0, ec0));
}

void setoutlinegraph(grcontext& g) {
    g.axes = false;
    g.filledpoly = true;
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
