/*
 * Runs a canonical correspondence analysis on the selected table and shows its triplot, tables and
 * permutation test. Execution takes the selection through the base class, makes one data copy,
 * sets the number of axes and lets showfirst call compute, which consumes that copy and fills res.
 * The plot and the score cells read res afterwards, so it is replaced only by a completed
 * analysis. The permutation test starts from its own button, works on res and not on the sheet
 * data, and needs computed to be set.
 */
#include "analyses/ordination/ccaUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainUnit.h"
#include "forms/negativecounts.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

TccaForm::TccaForm(QWidget* owner)
    : TconstrainedForm(owner, "Canonical Correspondence", "cca.html", QSize(640, 480), QSize(480, 414),
                       {"Triplot", false, "Canonical correspondence", "No. of environ. vars:",
                        "Mystery rows (all ? for environmental variables) must be at the bottom of the matrix",
                        "At least 2 rows, 2 envir. and 2 count data columns required"}) {
    // Assigned before finishpanel, which connects this spin to the replot.
    triplotSpin = addampspin("Triplot amp:", "triplotSpin", 9.5);
    finishpanel();

    auto* permPage = new QWidget;
    auto* permBox = new QVBoxLayout(permPage);
    auto* top = new QHBoxLayout;
    auto* Label6 = new QLabel("N:");
    Label6->setObjectName("Label6");
    top->addWidget(Label6);
    permNumber = new QSpinBox;
    permNumber->setObjectName("permNumber");
    // The box admits more than permutation() accepts: 0, 1 and values above 999999 can be entered
    // and are answered there with a message.
    permNumber->setRange(0, 9999999);
    permNumber->setValue(999);
    top->addWidget(permNumber);
    permButton = new QPushButton("Compute");
    permButton->setObjectName("permButton");
    top->addWidget(permButton);
    auto* Label4 = new QLabel("Trace:");
    Label4->setObjectName("Label4");
    top->addWidget(Label4);
    traceLabel = new QLabel("-");
    traceLabel->setObjectName("traceLabel");
    top->addWidget(traceLabel);
    auto* Label5 = new QLabel("Trace p:");
    Label5->setObjectName("Label5");
    top->addWidget(Label5);
    tracepLabel = new QLabel("-");
    tracepLabel->setObjectName("tracepLabel");
    top->addWidget(tracepLabel);
    top->addStretch();
    permBox->addLayout(top);
    TMSFNCGrid3 = makeResultGrid("TMSFNCGrid3", permPage);
    permBox->addWidget(TMSFNCGrid3);
    addtab(permPage, "Permutation", TMSFNCGrid3);

    connect(permButton, &QPushButton::clicked, this, &TccaForm::permutation);
}

TccaForm::~TccaForm() = default;

void TccaForm::execute() {
    if (processing) return;
    err = 0;
    // Cleared before the selection is taken: takeselection overwrites M, N, Nmyst and P even when
    // it then refuses, and old scores must not be indexed with the new sizes.
    computed = false;
    if (!takeselection()) return;
    // Negative totals are not refused; the chi-square weights then mean
    // nothing, and the user is told before the analysis runs.
    // The copy checked here is the one the analysis runs on: a table of
    // hundreds of thousands of rows is not copied twice.
    taken = std::make_unique<CcaData>(ccadata(*arr, M, Nmyst));
    // This reference ends with showfirst: compute moves the copy out of taken and destroys it on
    // return, so counts must not be read after that call.
    const CcaData& counts = *taken;
    if (hasnegativevalue(counts.Y, counts.N, counts.P) || hasnegativevalue(counts.Ymyst, counts.Nmyst, counts.P))
        showError(QString::fromStdString(negativecountsmessage("CCA")));
    // One less than the species, one less than the active sites, or the number of variables,
    // whichever is smallest. With 5 species, 3 variables and 10 sites this is min(4, 3, 9) = 3.
    // The minimums enforced by takeselection keep it at 1 or more.
    numaxes = std::min({P - 1, M, N - 1});
    showfirst();
}

void TccaForm::compute() {
    // Test results of an earlier data copy do not belong to this one.
    TMSFNCGrid3->clearContents();
    setgridsize(TMSFNCGrid3, 3, 1);
    traceLabel->setText("-");
    tracepLabel->setText("-");
    // A large table takes long: the analysis runs with the bar and Stop; a
    // stopped or refused analysis leaves the window without results.
    CcaResult fresh;
    // Taking the pointer leaves taken empty, so a later compute without execute builds its own
    // copy from arr instead of using a stale one.
    std::unique_ptr<const CcaData> d = std::move(taken);
    if (!d) d = std::make_unique<const CcaData>(ccadata(*arr, M, Nmyst));
    // The window answers once more between the analysis and its plot.
    if (!runbusy(
            [&](const BusyProgress& progress) {
                fresh = computeCca(*d, progress);
                progress(-1);
            },
            {permButton})) {
        // The local result is dropped and res stays as it was; showfirst sees the nonzero err,
        // releases the data and hides the window.
        err = 1;
        return;
    }
    res = std::move(fresh);
    // Set before the three calls below, since the plot and both tables show nothing while it is
    // false.
    computed = true;
    scatplot();
    fillgrid1();
    fillgrid2();
}

void TccaForm::permutation() {
    const int nperm = permNumber->value();
    if (nperm < 2 || nperm > 999999) {
        showError("Illegal permutation N value");
        return;
    }
    // The range is checked first, so an illegal N is reported even when there are no results to
    // test.
    if (!computed || processing) return;
    // A stopped test leaves the previous test results.
    CcaPermResult fresh;
    if (!runbusy([&](const BusyProgress& progress) { fresh = ccapermutation(res, nperm, progress); }, {permButton}))
        return;
    perm = std::move(fresh);
    fillgrid3();
}

double TccaForm::columnplotscore(int j, int k) const { return res.speciesscore(j, k, scalingCheck->isChecked()); }

double TccaForm::sitescore(int i, int k) const { return res.sitescore(i, k, scalingCheck->isChecked()); }

// Correlations do not depend on the scaling type, so the scaling box is not consulted here.
double TccaForm::envscore(int i, int k) const { return res.Cor[i][k]; }

// The cell functions run later, whenever a cell is shown. They hold the scaling type as it was at
// this call but read res through the window, so a change of scaling needs a new call, which the
// base class makes.
void TccaForm::fillgrid1() {
    if (!computed) return;
    const bool type2 = scalingCheck->isChecked();
    auto num = [](double v) { return mainForm->myfloat(v, 6, 2); };
    // Every row is a site.
    QStringList species, sites = rownames_, env;
    // Species columns follow the M environmental ones: with M = 3, species 1 is column 4.
    for (int j = 1; j <= P; ++j) species << colname(M + j);
    for (int j = 1; j <= M; ++j) env << colname(j);
    // Species, sites, then the environmental variables, without captions.
    setscoresections(numaxes, {{QString(), species, numaxes,
                                [this, type2, num](int j, int k) { return num(res.speciesscore(j, k, type2)); }},
                               {QString(), sites, numaxes,
                                [this, type2, num](int i, int k) { return num(res.sitescore(i, k, type2)); }},
                               {QString(), env, numaxes, [this, num](int j, int k) { return num(res.Cor[j][k]); }}});
}

void TccaForm::fillgrid2() {
    if (!computed) return;
    QTableWidget* grid = TMSFNCGrid2;
    grid->clearContents();
    setgridsize(grid, 4, numaxes + 1);
    setgridcell(grid, 0, 0, "Axis");
    setgridcell(grid, 1, 0, "Eigenvalue");
    setgridcell(grid, 2, 0, "% of constr. in.");
    setgridcell(grid, 3, 0, "% of total inertia");
    // The constrained inertia is the sum over the axes shown. With eigenvalues 0.4 and 0.1 and a
    // total inertia of 1, axis 1 has 80% of the constrained and 40% of the total inertia.
    double sum = 0;
    for (int k = 1; k <= numaxes; ++k) sum += res.lambda[k];
    for (int k = 1; k <= numaxes; ++k) {
        setgridcell(grid, 0, k, QString::number(k));
        setgridcell(grid, 1, k, mainForm->myfloat(res.lambda[k], 5, 2));
        setgridcell(grid, 2, k, mainForm->myfloat(100 * res.lambda[k] / sum, 4, 2));
        setgridcell(grid, 3, k, mainForm->myfloat(100 * res.lambda[k] / res.totalinert, 4, 2));
    }
}

// Makes no check of its own that results exist: it relies on permutation() having just filled perm
// from the current res, with a p value for each axis 1..numaxes.
void TccaForm::fillgrid3() {
    QTableWidget* grid = TMSFNCGrid3;
    grid->clearContents();
    setgridsize(grid, 3, numaxes + 1);
    setgridcell(grid, 0, 0, "Axis");
    setgridcell(grid, 1, 0, "Eigenval");
    setgridcell(grid, 2, 0, "p");
    for (int k = 1; k <= numaxes; ++k) {
        setgridcell(grid, 0, k, QString::number(k));
        setgridcell(grid, 1, k, mainForm->myfloat(res.lambda[k], 4, 2));
        setgridcell(grid, 2, k, mainForm->myfloat(perm.pvec[k], 4, 2));
    }
    traceLabel->setText(mainForm->myfloat(perm.trace, 4, 2));
    tracepLabel->setText(mainForm->myfloat(perm.tracep, 4, 2));
}

}  // namespace stelk
