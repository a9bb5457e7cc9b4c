/*
 * Runs the weighted-averaging windows: takes the selected data, computes in the background and
 * fills the tabs. execute prepares wdata and calls compute, which runs the model supplied by the
 * derived window and, on success, moves the outcome into res before refreshing labels, grids and
 * plot. The option handlers call compute again on the same wdata. The flag computed tells whether
 * res belongs to the current samples, and both plotting and the option handlers depend on it.
 */
#include "analyses/calibration/waUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/mainUnit.h"
#include "forms/workend.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

// ---- The shell -------------------------------------------------------------------

TwaShellForm::TwaShellForm(QWidget* owner, const QString& caption, const QString& helppage)
    : TcalibrationForm(owner, caption, helppage) {
    // Left open for the derived constructor, which adds its option and then calls finishpanel.
    optionpanel = addplottab();
    TMSFNCGridOptima = addgridtab("Optima", "TMSFNCGridOptima");
    TMSFNCGridOptima->setSelectionMode(QAbstractItemView::NoSelection);
    addresultgrids();
}

TwaShellForm::~TwaShellForm() = default;

// Has to run before any computation, since it creates the labels that compute writes to.
void TwaShellForm::finishpanel() {
    addr2label(optionpanel);
    // The label pointer is taken by reference, so the call sets the member itself.
    auto label = [&](const char* caption, QLabel*& l, const char* name) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(caption));
        l = new QLabel;
        l->setObjectName(name);
        row->addWidget(l, 1);
        optionpanel->addLayout(row);
    };
    label("RMSE:", rmseLabel, "rmseLabel");
    label("RMSEP:", rmsepLabel, "rmsepLabel");
    graphsetButton = addgraphsettings(optionpanel, PaintBox1, "graphsetButton");
    optionpanel->addStretch();
}

void TwaShellForm::execute() {
    // wdata is in use by the background work while processing is set, so it must not be replaced
    // now.
    if (processing) return;
    if (!takeselection(false)) return;
    try {
        wdata = waprepare(*arr, nmod, npal, ntax);
    } catch (const StelkError& e) {
        refuseandclose(QString::fromStdString(e.what()));
        return;
    }
    // From here wdata no longer matches the old res; clearing the flag keeps a replot or an option
    // change from using the two together.
    computed = false;
    // Shown while it computes, for its bar and Stop; a refused or stopped
    // first computation closes it.
    show();
    compute([this](bool done) {
        if (!done) return void(close());
        // Set before plotting, because plot_x_vs_xhat draws nothing without it.
        computed = true;
        plot_x_vs_xhat();
    });
}

// Leaves computed alone, so during a recomputation the earlier results can still be plotted.
void TwaShellForm::compute(std::function<void(bool)> after) {
    // The leave-one-out runs of many samples take long: in the background,
    // on the window's samples, which no new selection replaces meanwhile.
    struct Outcome {
        WaResult r;
        Tworkend end;
    };
    // Shared by the work and the completion step: the first writes it, the second reads it, and it
    // lives until both are gone.
    auto out = std::make_shared<Outcome>();
    // run() is evaluated while the closure is built, so the options are read on the calling
    // thread. The samples are passed by pointer and not copied, which requires wdata to stay
    // unchanged until the work ends.
    startbackground(
        [out, model = run(), data = &wdata](const BusyProgress& progress) {
            runcaught(out->end, progress, [&] { out->r = model(*data, progress); });
        },
        [this, out, after] {
            // Returning before res is assigned is what keeps the earlier results intact after a
            // refusal or Stop.
            if (endedwithout(out->end)) {
                if (after) after(false);
                return;
            }
            // Has to come before the fill calls, since filloptima and afterresults read the member
            // res and not the outcome.
            res = std::move(out->r);
            rmseLabel->setText(errortext(res.rmse));
            rmsepLabel->setText(errortext(res.rmsep));
            filloptima();
            fillrecon(res.xpal);
            fillcrossval(res.x, res.crossval);
            afterresults();
            if (after) after(true);
        },
        {optioncontrol()});
}

void TwaShellForm::plot_x_vs_xhat() {
    if (computed) plotobserved(res.x, res.xhat, false);
}

// ---- Weighted averaging -----------------------------------------------------------

TwaForm::TwaForm(QWidget* owner) : TwaShellForm(owner, "Weighted average (WA)", "wa.html") {
    tolwCheck = new QCheckBox("Tol. weighted");
    tolwCheck->setObjectName("tolwCheck");
    // Set before the signal is connected, so the default does not trigger the handler.
    tolwCheck->setChecked(true);
    optionpanel->addWidget(tolwCheck);
    finishpanel();
    connect(tolwCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!computed || processing) return;
        compute([this, on](bool done) {
            if (done) return plot_x_vs_xhat();
            // Refused or stopped: the box goes back to the setting the
            // results were made with.
            const QSignalBlocker block(tolwCheck);
            // A check box has two states, so the earlier setting is simply the opposite of the
            // refused one and needs no member to remember it.
            tolwCheck->setChecked(!on);
        });
    });
}

TwaForm::~TwaForm() = default;

QWidget* TwaForm::optioncontrol() const { return tolwCheck; }

TwaShellForm::WaRun TwaForm::run() const {
    WaOptions o;
    o.tolweighted = tolwCheck->isChecked();
    // The options are captured by value, so the background work does not touch the check box.
    return [o](const WaData& data, const WaProgress& progress) { return computeWaAll(data, o, progress); };
}

QString TwaForm::errortext(double value) const {
    return ismissing(value) ? QString("Undefined") : mainForm->myfloat(value, 5, 2);
}

void TwaForm::filloptima() {
    QTableWidget* g = TMSFNCGridOptima;
    g->setUpdatesEnabled(false);
    g->clearContents();
    setgridsize(g, 3, ntax + 1);
    setgridcell(g, 0, 0, "Species");
    setgridcell(g, 1, 0, "Optimum");
    setgridcell(g, 2, 0, "Tolerance");
    // Grid row 0 holds the headings, so taxon number, grid row and index into uhat and that are
    // all k.
    for (int k = 1; k <= ntax; ++k) {
        setgridcell(g, 0, k, QString::fromStdString(arr->colnames.at(static_cast<std::size_t>(k))));
        setgridcell(g, 1, k, mainForm->myfloat(res.uhat[k], 4, 2));
        setgridcell(g, 2, k, mainForm->myfloat(res.that[k], 4, 2));
    }
    g->setUpdatesEnabled(true);
}

void TwaForm::afterresults() {
    // An empty list means no tolerance was replaced, and no message is shown.
    if (res.zerotolerance.empty()) return;
    QStringList names;
    // The list holds taxon numbers, which index colnames directly, as in filloptima.
    for (int k : res.zerotolerance) names << QString::fromStdString(arr->colnames.at(static_cast<std::size_t>(k)));
    showError("Zero tolerance (taxon in one sample or at one value only), given the mean tolerance of the others: " +
              names.join(", "));
}

}  // namespace stelk
