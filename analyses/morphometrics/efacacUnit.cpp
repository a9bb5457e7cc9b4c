#include "analyses/morphometrics/efacacUnit.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analyses/morphometrics/efaCompute.h"
#include "app/mainUnit.h"

namespace stelk {

namespace {

TshapeForm::Style efacacstyle() {
    TshapeForm::Style s;
    s.centredaxes = false;
    s.scaledtable = false;
    s.outline = true;
    return s;
}

// The summary table keeps the five columns of its layout.
constexpr int summarycolumns = 5;

}  // namespace

TefacacForm::TefacacForm(QWidget* owner)
    : TcacShapeForm(owner, "EFA Common Allometric Component", QString(), efacacstyle()) {
    addmodeoptions(optionsPanel, modesSpin, rotCheck);
    centerCheck = new QCheckBox("Center group means");
    centerCheck->setObjectName("centerCheck");
    centerCheck->setChecked(true);
    optionsPanel->addWidget(centerCheck);
    recomputeButton = finishefaoptions(*this, optionsPanel);
    // The biplot of the other component windows is not offered here.
    biplotCheck->setEnabled(false);
    disconnect(biplotCheck, nullptr, this, nullptr);
    setgridsize(summaryGrid, summarycolumns, 1);
    connect(recomputeButton, &QPushButton::clicked, this, &TefacacForm::recompute);
}

void TefacacForm::execute() {
    if (processing) return;
    // An empty block passes here and is refused below, naming its first cell.
    TmyarrayP fresh;
    if (!mainForm || !mainForm->getarray(fresh, true)) return;
    // One outline would leave nothing to divide the residual variance by.
    if (const std::string why = outlinerefusal(*fresh, true, false); !why.empty())
        return refuse(fresh, QString::fromStdString(why));
    show();
    adoptorrestore(std::move(fresh), computed, [this] { return recompute(); });
}

bool TefacacForm::recompute() {
    if (!arr || processing || computing) return false;
    const Computing busy(*this);
    err = 0;
    const int m = arr->numrows, n = arr->numcolumns, harmonics = modesSpin->value();
    const bool rotinv = rotCheck->isChecked();
    CacOptions o;
    o.logsize = true;
    o.centergroups = centerCheck->isChecked();
    EfaMatrix coeffs;
    CacResult r;
    bool ok = false;
    runspinning(
        *this, AniIndicator1,
        [&](const std::function<void(int)>& progress) {
            coeffs = efacoefficientmatrix(*arr, harmonics, rotinv, 10, [&] { progress(-1); });
            if (coeffs.err != 0) return;
            progress(-1);
            const int km = 4 * harmonics;
            r = computeCac(coeffs.sizes, coeffs.coeffs, m, km, arr->group1nums, arr->numgroups1, o, km, [&](double) {
                progress(-1);
                return true;
            });
            ok = r.err == 0;
        },
        {recomputeButton});
    if (!efa.finish(coeffs, ok, harmonics, m, n, err)) return false;
    res = std::move(r);
    sizevec = std::move(coeffs.sizes);
    computed = true;

    listresults(summarycolumns);
    showoutputs();
    return true;
}

void TefacacForm::plotoutline(grpaintbox* box, const TarrayD& shape) {
    efa.draw(box, [this] { columnsplot2(); }, shape);
}

}  // namespace stelk
