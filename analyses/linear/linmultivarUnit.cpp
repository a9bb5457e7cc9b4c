/*
 * Regresses every selected column after the first on the first one and shows a plot of one
 * dependent, a report and a table. execute works on a local copy of the selection in the
 * background and replaces the window's data only on success; present then stores the result and
 * fills all three tabs. A change of dependent or labels goes through redraw to columnsplot, and a
 * change of table to filltable, both reading the stored result without fitting again. Plot objects
 * made in the background wait in made_ until the next columnsplot, which uses them if they match
 * its options and drops them otherwise.
 */
#include "analyses/linear/linmultivarUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "analyses/linear/regressionpages.h"
#include "app/mainUnit.h"
#include "forms/backgroundTask.h"
#include "forms/linmultivar.h"
#include "forms/virtualGrid.h"
#include "forms/valuerange.h"
#include "graph/grhandover.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

TlinmultivarForm::TlinmultivarForm(QWidget* owner)
    : TanalysisForm(owner, "Multivariate linear regression (1 independent, n dependent)", "linearmod-1indep.html",
                    QSize(620, 440)) {
    auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    const TplotTab plot = beginplottab(QSize(376, 345));
    TabControl1 = plot.tabs;
    PaintBox1 = plot.box;
    plotpanel.build(plot.panel);
    // The panel creates these controls; the form keeps pointers to them, so build must have run
    // first.
    varCombo = plotpanel.varCombo;
    labelsCheck = plotpanel.labelsCheck;
    slopeLabel = plotpanel.slopeLabel;
    intLabel = plotpanel.intLabel;
    erraLabel = plotpanel.erraLabel;
    errbLabel = plotpanel.errbLabel;
    rLabel = plotpanel.rLabel;
    pLabel = plotpanel.pLabel;
    graphsetButton = finishplottab(plot);

    stat_HTMLText = computingreport("stat_HTMLText");
    TabControl1->addTab(stat_HTMLText, "Statistics");

    auto* numbersPage = new QWidget;
    auto* nv = new QVBoxLayout(numbersPage);
    gridCombo = named(new QComboBox, "gridCombo");
    gridCombo->addItems({"Slopes and intercepts", "Residuals", "Predictions"});
    nv->addWidget(gridCombo);
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1");
    nv->addWidget(TMSFNCGrid1, 1);
    TabControl1->addTab(numbersPage, "Numbers");
    contentLayout()->addWidget(TabControl1);

    // The handlers are connected after the combo box is filled, so adding its entries triggers
    // nothing.
    connect(varCombo, &QComboBox::currentIndexChanged, this, &TlinmultivarForm::redraw);
    connect(labelsCheck, &QCheckBox::toggled, this, &TlinmultivarForm::redraw);
    connect(gridCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed) filltable();
    });
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TlinmultivarForm::~TlinmultivarForm() {
    if (orgarr && mainForm) mainForm->freearray(orgarr);
}

// The cases follow the order in which the tabs are added: plot, statistics, numbers.
QWidget* TlinmultivarForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
        case 0: return PaintBox1;
        case 1: return stat_HTMLText;
        default: return TMSFNCGrid1;
    }
}

void TlinmultivarForm::execute() {
    if (processing) return;
    // The new selection is analysed before the window takes it: stopped,
    // refused or failed, the window keeps showing its earlier results with
    // the selection they came from.
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    // The regressions divide by the variance of each variable.
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return mainForm->freearray(fresh);
    const int m = fresh->numrows, n = fresh->numcolumns;
    // The values with their missing dependents filled, the regressions and
    // the plot of the first dependent, a point and a label per row, are
    // made on the pool with the bar and Stop, the window answering.
    int nonmiss = 0;
    TarrayDD values;
    LinmultivarResult r;
    QString refusal;
    bool failed = false;  // the regressions, not the selection, refused
    auto made = std::make_unique<Tmade>();
    made->k = 1;
    // The option is read here, before the work goes to the pool, so that the background code
    // touches no widget.
    made->labels = labelsCheck->isChecked();
    if (!runbusy([&](const BusyProgress& progress) {
            runpooled([&] {
                // Rows count as cases by their x alone; a missing dependent does not remove a row.
                for (int i = 1; i <= m; ++i)
                    if (!ismissing(fresh->arr[i][1])) ++nonmiss;
                if (nonmiss < 3 || n < 2) {
                    refusal = "At least 3 rows and 2 columns required";
                    return;
                }
                // Missing dependents take their column's mean over every
                // selected row; a missing x keeps its row out of everything
                // else.
                values = TarrayDD(m + 1, n + 1);
                // The values are copied before filling, so fresh keeps its missing cells as they
                // were read.
                for (int i = 1; i <= m; ++i)
                    for (int j = 1; j <= n; ++j) values[i][j] = fresh->arr[i][j];
                for (int j = 2; j <= n; ++j) {
                    double sum = 0;
                    int count = 0;
                    for (int i = 1; i <= m; ++i)
                        if (!ismissing(values[i][j])) {
                            sum += values[i][j];
                            ++count;
                        }
                    // A dependent without any value has no mean to stand in
                    // for its cells.
                    if (count == 0) {
                        refusal = "No valid data in column " + QString::fromStdString(fresh->colnames[j - 1]);
                        return;
                    }
                    // The sum is complete before any cell is filled, so filling does not shift the
                    // mean. A column of 2, missing, 4 and 6 has sum 12 and count 3, and its gap
                    // becomes 4.
                    for (int i = 1; i <= m; ++i)
                        if (ismissing(values[i][j])) values[i][j] = sum / count;
                }
                const int p = n - 1;
                TarrayD x(nonmiss + 1);
                TarrayDD Y(nonmiss + 1, p + 1);
                // Packs the rows that have an x into 1..nonmiss without gaps. If x is missing in
                // row 3 of 5, rows 4 and 5 become cases 3 and 4; column k + 1 of the selection
                // becomes dependent k.
                for (int i = 1, c = 0; i <= m; ++i) {
                    if (ismissing(values[i][1])) continue;
                    ++c;
                    x[c] = values[i][1];
                    for (int k = 1; k <= p; ++k) Y[c][k] = values[i][k + 1];
                }
                try {
                    r = computeLinmultivar(x, Y, nonmiss, p);
                } catch (const StelkError& e) {
                    // The text is carried out of the pooled work and shown after the busy run, as
                    // a dialog must not be opened from a pool thread.
                    refusal = QString::fromStdString(e.what());
                    failed = true;
                    return;
                }
                // The objects are built in a context of their own and moved out, so the paint box
                // on view is not touched from the background.
                grcontext scratch;
                linmultivarobjects(scratch, *fresh, values, r, made->k, made->labels);
                made->objects = std::move(scratch.grobjects);
            }, progress);
        })) {
        mainForm->freearray(fresh);
        return;
    }
    if (!refusal.isEmpty()) {
        if (failed) error = 1;
        showError(refusal);
        mainForm->freearray(fresh);
        return;
    }
    // From here on nothing can refuse the new data, so the earlier selection is given back and the
    // selection, filled values and counts are replaced together. made_ has to be set before
    // present, whose call of columnsplot takes it.
    if (orgarr) mainForm->freearray(orgarr);
    orgarr = std::move(fresh);
    arr = std::move(values);
    M = m;
    N = n;
    Mnonmiss = nonmiss;
    made_ = std::move(made);
    plotpanel.setvariates(*orgarr);
    present(std::move(r));
    show();
}

void TlinmultivarForm::present(LinmultivarResult r) {
    error = 0;
    result = std::move(r);
    for (const std::string& m : result.messages) showError(QString::fromStdString(m));
    slopes = result.slopes;
    intercepts = result.intercepts;
    errslopes = result.errslopes;
    errintercepts = result.errintercepts;
    rs = result.rs;
    ps = result.ps;
    const QString report = linmultivarreport(result, resultformat());
    columnsplot();
    filltable();
    stat_HTMLText->setReport(report);
    TabControl1->update();
    // Until this is first set, redraw and the table choice return at once, since there is no
    // result to show.
    computed = true;
}

// Called by the dependent and label options. Small data are drawn directly by columnsplot; above
// busyobjects rows the objects are made first, unless made_ already matches or another run is in
// progress.
void TlinmultivarForm::redraw() {
    if (!computed) return;
    const int k = varCombo->currentIndex() + 1;
    const bool labels = labelsCheck->isChecked();
    // The points of many rows for the dependent or labels asked for are
    // made on the pool first.
    if (!processing && M > busyobjects && k >= 1 && k + 1 <= N && !(made_ && made_->k == k && made_->labels == labels)) {
        auto made = std::make_unique<Tmade>();
        made->k = k;
        made->labels = labels;
        if (!runbusy([&](const BusyProgress& progress) {
                runpooled([&] {
                    grcontext scratch;
                    linmultivarobjects(scratch, *orgarr, arr, result, k, labels);
                    made->objects = std::move(scratch.grobjects);
                }, progress);
            })) {
            // Stopped: the options show again what the graph shows.
            const QSignalBlocker q1(varCombo), q2(labelsCheck);
            varCombo->setCurrentIndex(drawnk_ - 1);
            labelsCheck->setChecked(drawnlabels_);
            return;
        }
        made_ = std::move(made);
    }
    columnsplot();
}

void TlinmultivarForm::columnsplot() {
    const int k = varCombo->currentIndex();
    // The combo box counts from 0, so entry k stands for dependent k + 1 in column k + 2. With N =
    // 4 the entries 0 to 2 are valid; an empty combo box gives -1.
    if (k < 0 || k + 2 > N) return;
    bool fresh = false;
    const bool labels = labelsCheck->isChecked();
    drawnk_ = k + 1;
    drawnlabels_ = labels;
    // The objects made with the results, once, when they were made for
    // what this plot shows.
    const bool ready = made_ && made_->k == k + 1 && made_->labels == labels;
    // The plot is handed this method as its callback, so a later call finds made_ empty and builds
    // the objects again from the stored data.
    grcontext& g = ready ? beginplotwith(*PaintBox1, [this] { columnsplot(); }, std::move(made_->objects), &fresh)
                         : PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    // Matching objects have been moved out by now, and any others belong to options no longer on
    // view.
    made_.reset();
    if (fresh) g.axes = true;
    plotpanel.showvalues(result, k + 1, resultformat());
    // Ready objects lack only the titles and the scale; otherwise plotlinmultivar builds the whole
    // plot.
    if (ready) {
        linmultivartitles(g, *orgarr, k + 1);
        setscale(g);
    } else {
        plotlinmultivar(g, *orgarr, arr, result, k + 1, labels);
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
}

// The position in gridCombo selects the table, so the order of its entries must agree with what
// linmultivartable expects.
void TlinmultivarForm::filltable() {
    const NumFormat fmt = resultformat();
    TlinmultivarTable t = linmultivartable(gridCombo->currentIndex(), result, *orgarr, arr, fmt, fmt);
    TMSFNCGrid1->setcells(t.cols, t.rows, std::move(t.text));
}

}  // namespace stelk
