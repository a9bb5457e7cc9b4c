#include "analyses/morphometrics/landpcaUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "app/mainUnit.h"
#include "forms/scoremarks.h"
#include "numlib/nlmessage.h"
#include "numlib/pcacommon.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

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
    // A second run must not replace the data the running one reads.
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (fresh->numrows < 2 || fresh->numcolumns < mincolumns_) return refuse(fresh, sizemessage_);
    if (fresh->numcolumns > 10000) return refuse(fresh, "PCA handles maximum 10,000 columns");
    // Shown first, so that its Stop can be reached.
    show();
    startcompute(std::move(fresh));
}

void TlandmarkpcaForm::recompute() {
    if (!arr || processing || computing) return;
    startcompute(nullptr);
}

void TlandmarkpcaForm::startcompute(TmyarrayP fresh) {
    // Many specimens take a while: the analysis and its bootstrap run in
    // the background with the bar and Stop, on their own copy of the data,
    // and the window shows its earlier results until the new ones are
    // complete.
    const ShapePcaOptions o = options();
    const bool newselection = fresh != nullptr;
    auto data = newselection ? std::make_shared<TmyarrayP>(std::move(fresh))
                             : std::make_shared<TmyarrayP>(std::make_unique<Tmyarray>(*arr));
    struct Outcome {
        ShapePcaResult r;
        Tselectiontexts texts;  // of a new selection
        std::unique_ptr<Tscoremarks> marks;
        bool booted = false, halted = false;
        QString refusal;
    };
    auto out = std::make_shared<Outcome>();
    // The score plot opens on the first two components.
    const bool scaled = scaleCheck->isChecked(), labels = labelsCheck->isChecked();
    const Tselectiontexts shown{rownames_, rowsymbols_, {}};
    startbackground(
        [data, o, out, newselection, scaled, labels, shown](const BusyProgress& progress) {
            try {
                out->r = computeShapePca(**data, o);
                progress(-1);
                // The row names and symbols of hundreds of thousands of
                // specimens are made texts here, not on the interface thread.
                if (newselection) out->texts = selectiontexts(**data);
                if (out->r.err == 0 && o.bootn > 0 && !out->r.groupsused)
                    out->booted = shapepcabootstrap(out->r, o, progress);
                progress(-1);
                // So are the score plot's symbols and labels.
                const int m = (**data).numrows;
                if (out->r.err == 0 && out->r.naxes >= 1 && m >= pooledscorerows) {
                    const int b = out->r.naxes > 1 ? 2 : 1;
                    TarrayD x(static_cast<std::size_t>(m) + 1), y(static_cast<std::size_t>(m) + 1);
                    for (int i = 1; i <= m; ++i) {
                        x[i] = shapescore(out->r, i, 1, scaled);
                        y[i] = shapescore(out->r, i, b, scaled);
                    }
                    const Tselectiontexts& t = newselection ? out->texts : shown;
                    out->marks = makescoremarks(x, y, t.rowsymbols, t.rownames, (**data).rowcolors, labels);
                    progress(-1);
                }
            } catch (const ComputationStopped&) {
                out->halted = true;
            } catch (const StelkError& e) {
                out->refusal = QString::fromStdString(e.what());
            }
        },
        [this, data, out, o, newselection] {
            if (!out->refusal.isEmpty()) showError(out->refusal);
            const bool failed = !out->refusal.isEmpty() || out->r.err != 0;
            err = failed ? 1 : 0;
            if (out->halted || failed) {
                // A window that shows results goes on showing them, with the
                // data they came from, and Recompute works on those; a new
                // one has nothing to show.
                if (!computed) hide();
                return;
            }
            if (newselection) {
                if (arr) mainForm->freearray(arr);
                adoptarray(std::move(*data), std::move(out->texts));
                M = arr->numrows;
                N = arr->numcolumns;
                nmiss = missingcells(arr->arr, M, N);
                missingCombo->setEnabled(nmiss > 0);
                groupsCombo->setEnabled(arr->numgroups1 >= 2);
            }
            keepscoremarks(std::move(out->marks));
            showresults(std::move(out->r), o, out->booted);
        },
        {recomputeButton});
}

void TlandmarkpcaForm::showresults(ShapePcaResult r, const ShapePcaOptions& o, bool booted) {
    const Computing busy(*this);
    res = std::move(r);
    computed = true;
    listresults(res.naxes, o.bootn != 0 ? 5 : 3);
    if (o.bootn > 0) {
        if (res.groupsused) {
            showError("Bootstrapping not yet supported for within- or between-group PCA");
            const QSignalBlocker block(bootNumber);
            bootNumber->setValue(0);
        } else if (booted) {
            filllimits();
        }
    }
    res.arr_bootfrom = TarrayDD();
    showoutputs();
}

}  // namespace stelk
