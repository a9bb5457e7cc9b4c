#include "analyses/morphometrics/landpcaUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "numlib/nlmessage.h"
#include "numlib/pcacommon.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

QComboBox* combo(QVBoxLayout* panel, const char* caption, const char* name, const QStringList& items) {
    panel->addWidget(new QLabel(caption));
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->addItems(items);
    panel->addWidget(c);
    return c;
}

}  // namespace

TlandpcaForm::TlandpcaForm(QWidget* owner) : TlandmarkpcaForm(owner, Setup{}) {}

TlandmarkpcaForm::TlandmarkpcaForm(QWidget* owner, const Setup& setup)
    : TpcaShapeForm(owner, setup.caption, setup.helppage, setup.style),
      mincolumns_(setup.mincolumns),
      sizemessage_(setup.sizemessage) {
    groupsCombo = combo(optionsPanel, "Groups", "groupsCombo", {"Disregard", "Within-group", "Between-group"});
    missingCombo = combo(optionsPanel, "Missing values", "missingCombo",
                         {"Mean value imputation", "Iterative imputation", "Pairwise deletion"});
    optionsPanel->addWidget(new QLabel("Bootstrap N:"));
    bootNumber = new QSpinBox;
    bootNumber->setObjectName("bootNumber");
    bootNumber->setRange(0, setup.maxboot);
    optionsPanel->addWidget(bootNumber);
    recomputeButton = new QPushButton("Recompute");
    recomputeButton->setObjectName("recomputeButton");
    optionsPanel->addWidget(recomputeButton);
    optionsPanel->addStretch();
    groupsCombo->setEnabled(false);
    missingCombo->setEnabled(false);
    connect(recomputeButton, &QPushButton::clicked, this, &TlandmarkpcaForm::recompute);
}

ShapePcaOptions TlandmarkpcaForm::options() const {
    ShapePcaOptions o;
    o.groups = static_cast<ShapeGroups>(groupsCombo->currentIndex());
    o.missing = static_cast<ShapeMissing>(missingCombo->currentIndex());
    o.bootn = bootNumber->value();
    return o;
}

void TlandmarkpcaForm::execute() {
    // The bootstrap lets the event loop run; a second run must not replace
    // the data it reads.
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (fresh->numrows < 2 || fresh->numcolumns < mincolumns_) return refuse(fresh, sizemessage_);
    if (fresh->numcolumns > 10000) return refuse(fresh, "PCA handles maximum 10,000 columns");
    TmyarrayP previous = std::move(arr);
    const bool wascomputed = computed;
    adoptarray(std::move(fresh));
    M = arr->numrows;
    N = arr->numcolumns;
    nmiss = missingcells(arr->arr, M, N);
    const bool missingwas = missingCombo->isEnabled(), groupswas = groupsCombo->isEnabled();
    missingCombo->setEnabled(nmiss > 0);
    groupsCombo->setEnabled(arr->numgroups1 >= 2);
    const bool replaced = recompute(), ok = err == 0 && replaced;
    if (!ok && isVisible() && previous && wascomputed) {
        // A window on screen goes on showing the earlier results with the
        // data they came from, and Recompute works on those.
        adoptarray(std::move(previous));
        missingCombo->setEnabled(missingwas);
        groupsCombo->setEnabled(groupswas);
        return;
    }
    if (err != 0) {
        mainForm->freearray(arr);
        computed = false;
        return;
    }
    show();
}

bool TlandmarkpcaForm::recompute() {
    if (!arr || processing || computing) return false;
    const Computing busy(*this);
    // Each computation starts afresh: a failure of an earlier one does not
    // stop it.
    err = 0;
    const ShapePcaOptions o = options();
    ShapePcaResult r;
    try {
        r = computeShapePca(*arr, o);
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    }
    if (r.err != 0) {
        err = 1;
        return false;
    }
    res = std::move(r);
    computed = true;

    listresults(res.naxes, o.bootn != 0 ? 5 : 3);
    if (o.bootn > 0) {
        if (res.groupsused) {
            showError("Bootstrapping not yet supported for within- or between-group PCA");
            const QSignalBlocker block(bootNumber);
            bootNumber->setValue(0);
        } else {
            bootstrap(o);
        }
    }
    res.arr_bootfrom = TarrayDD();

    showoutputs();
    return true;
}

void TlandmarkpcaForm::bootstrap(const ShapePcaOptions& o) {
    bool ok = false;
    runbusy(
        [&](const BusyProgress& progress) {
            // The bar moves and the events run every 500 replicates.
            int rep = 0;
            ok = shapepcabootstrap(res, o, [&](int percent) {
                if (++rep % 500 == 0) progress(percent);
            });
        },
        {recomputeButton});
    if (ok) filllimits();
}

}  // namespace stelk
