#include "analyses/morphometrics/efapcaUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "analyses/morphometrics/efaCompute.h"
#include "app/mainUnit.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

TshapeForm::Style efapcastyle() {
    TshapeForm::Style s;
    s.biplot = false;
    s.scattercaption = "Scatter plot";
    // The score table follows "Eigenvalue scale" as it was when computed.
    s.scaledtable = false;
    s.outline = true;
    return s;
}

// The deformation list offers the first ten components at most.
constexpr int maxdeformations = 10;

}  // namespace

TefapcaForm::TefapcaForm(QWidget* owner) : TpcaShapeForm(owner, "EFA PCA", QString(), efapcastyle()) {
    addmodeoptions(optionsPanel, modesSpin, rotCheck);
    optionsPanel->addWidget(new QLabel("Groups"));
    groupsCombo = new QComboBox;
    groupsCombo->setObjectName("groupsCombo");
    groupsCombo->addItems({"Disregard", "Within-group", "Between-group"});
    groupsCombo->setEnabled(false);
    optionsPanel->addWidget(groupsCombo);
    optionsPanel->addWidget(new QLabel("Bootstrap N:"));
    bootNumber = new QSpinBox;
    bootNumber->setObjectName("bootNumber");
    bootNumber->setRange(0, 100000);
    optionsPanel->addWidget(bootNumber);
    recomputeButton = finishefaoptions(*this, optionsPanel);
    connect(recomputeButton, &QPushButton::clicked, this, &TefapcaForm::recompute);
}

void TefapcaForm::execute() {
    // The computation lets the event loop run; a second run must not
    // replace the data it reads.
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (const std::string why = outlinerefusal(*fresh, true, true); !why.empty())
        return refuse(fresh, QString::fromStdString(why));
    const bool groupswas = groupsCombo->isEnabled(), shown = isVisible() && computed;
    groupsCombo->setEnabled(fresh->numgroups1 > 1);
    if (adoptorrestore(std::move(fresh), shown, [this] { return recompute(); })) {
        show();
        return;
    }
    if (shown) {
        groupsCombo->setEnabled(groupswas);
        return;
    }
    // A window without results stays hidden.
    mainForm->freearray(arr);
    computed = false;
}

bool TefapcaForm::recompute() {
    if (!arr || processing || computing) return false;
    const Computing busy(*this);
    err = 0;
    const int m = arr->numrows, n = arr->numcolumns, harmonics = modesSpin->value();
    const bool rotinv = rotCheck->isChecked();
    ShapePcaOptions o;
    o.groups = static_cast<ShapeGroups>(groupsCombo->currentIndex());
    o.bootn = bootNumber->value();
    EfaMatrix coeffs;
    ShapePcaResult r;
    bool ok = false;
    runspinning(
        *this, AniIndicator1,
        [&](const std::function<void(int)>& progress) {
            coeffs = efacoefficientmatrix(*arr, harmonics, rotinv, 100, [&] { progress(-1); });
            if (coeffs.err != 0) return;
            // The coefficients take the place of the selected values, with
            // the selection's groups.
            Tmyarray data;
            data.arr = std::move(coeffs.coeffs);
            data.numrows = m;
            data.numcolumns = 4 * harmonics;
            for (int p = 1; p <= data.numcolumns; ++p) data.colnames.push_back(efacoeffname(p));
            data.group1nums = arr->group1nums;
            data.group1names = arr->group1names;
            data.numgroups1 = arr->numgroups1;
            r = computeShapePca(data, o);
            progress(-1);
            if (r.err != 0) return;
            if (o.bootn > 0 && !r.groupsused) {
                // The events run before every thousandth replicate, and
                // more often when a thousand replicates take longer than
                // the interface may wait.
                int rep = 0;
                QElapsedTimer since;
                since.start();
                shapepcabootstrap(r, o, [&](int) {
                    if (++rep % 1000 == 0 || since.elapsed() >= 50) {
                        progress(-1);
                        since.restart();
                    }
                });
            }
            r.arr_bootfrom = TarrayDD();
            ok = true;
        },
        {recomputeButton});
    if (!efa.finish(coeffs, ok, harmonics, m, n, err)) return false;
    res = std::move(r);
    computed = true;

    listresults(maxdeformations, o.bootn > 0 ? 5 : 3);
    if (o.bootn > 0 && res.groupsused) {
        showError("Bootstrapping not yet supported for within- or between-group PCA");
        const QSignalBlocker block(bootNumber);
        bootNumber->setValue(0);
    }
    filllimits();
    showoutputs();
    return true;
}

void TefapcaForm::plotoutline(grpaintbox* box, const TarrayD& shape) {
    efa.draw(box, [this] { columnsplot2(); }, shape);
}

}  // namespace stelk
