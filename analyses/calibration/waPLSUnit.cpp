/*
 * Supplies the WA-PLS side of the weighted-averaging window: the component count, the model to run
 * and the table of taxon coefficients. A change of the count starts a background computation
 * through the base class, which calls back into filloptima, errortext and afterresults once
 * results arrive. ncomp remembers the count behind the results shown, so that a failed
 * recomputation can restore the box.
 */
#include "analyses/calibration/waPLSUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "app/output.h"

namespace stelk {

TwaPLSForm::TwaPLSForm(QWidget* owner) : TwaShellForm(owner, "WA-PLS", "wapls.html") {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Components:"));
    ncompSpin = new QSpinBox;
    ncompSpin->setObjectName("ncompSpin");
    ncompSpin->setRange(1, 20);
    ncompSpin->setValue(1);
    row->addWidget(ncompSpin, 1);
    optionpanel->addLayout(row);
    finishpanel();
    connect(ncompSpin, &QSpinBox::valueChanged, this, [this] {
        // Before the first results there is nothing to redo, and execute will read the box itself.
        if (!computed || processing) return;
        compute([this](bool done) {
            if (done) return plot_x_vs_xhat();
            // Refused or stopped: the box goes back to the count the results
            // were made with.
            const QSignalBlocker block(ncompSpin);
            ncompSpin->setValue(ncomp);
        });
    });
}

TwaPLSForm::~TwaPLSForm() = default;

QWidget* TwaPLSForm::optioncontrol() const { return ncompSpin; }

TwaShellForm::WaRun TwaPLSForm::run() const {
    // The count is copied here, on the calling thread, so the background work never reads the
    // widget.
    return [n = ncompSpin->value()](const WaData& data, const WaProgress& progress) {
        return computeWaplsAll(data, n, progress);
    };
}

// Reached only after a successful run, so a refusal or Stop leaves the earlier count for the box
// to return to.
void TwaPLSForm::afterresults() { ncomp = ncompSpin->value(); }

QString TwaPLSForm::errortext(double value) const {
    return ismissing(value) ? QString("Undefined") : myfloat(value, 5, 2, 0);
}

void TwaPLSForm::filloptima() {
    QTableWidget* g = TMSFNCGridOptima;
    g->setUpdatesEnabled(false);
    g->clearContents();
    // Grid row 0 holds the headings, which lets taxon k sit in grid row k.
    setgridsize(g, 2, ntax + 1);
    setgridcell(g, 0, 0, "Species");
    setgridcell(g, 1, 0, "u hat");
    for (int k = 1; k <= ntax; ++k) {
        setgridcell(g, 0, k, QString::fromStdString(arr->colnames.at(static_cast<std::size_t>(k))));
        setgridcell(g, 1, k, mainForm->myfloat(res.uhat[k], 4, 2));
    }
    g->setUpdatesEnabled(true);
}

}  // namespace stelk
