/*
 * Fits the first selected column on all the others and shows a report and a coefficient table.
 * execute checks the selection, sets n and p and calls compute, which runs computeMultiple on the
 * pool and fills both tabs afterwards. The window is shown only if error is still 0 after that, so
 * a stopped or refused run opens nothing. arr supplies the column names as well as the data.
 */
#include "analyses/linear/multipleUnit.h"

#include <QTabWidget>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analyses/linear/regressionintake.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/analysiscommon.h"
#include "forms/backgroundTask.h"
#include "forms/valuerange.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

TmultipleForm::TmultipleForm(QWidget* owner)
    : TanalysisForm(owner, "Multiple linear regression (1 dependent, n independent)", "linearmod-1dep.html",
                    QSize(541, 409)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    stat_HTMLText = new TreportView;
    stat_HTMLText->setObjectName("stat_HTMLText");
    stat_HTMLText->setContentsMargins(10, 10, 10, 10);
    stat_HTMLText->setReport("Computing ...");
    TabControl1->addTab(stat_HTMLText, "Statistics");
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(85);
    TMSFNCGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    TabControl1->addTab(TMSFNCGrid1, "Numbers");
    contentLayout()->addWidget(TabControl1);
}

TmultipleForm::~TmultipleForm() {
    if (arr && mainForm) mainForm->freearray(arr);
}

QWidget* TmultipleForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(stat_HTMLText) : TMSFNCGrid1;
}

void TmultipleForm::execute() {
    if (!mainForm->getarray(arr, false)) return;
    if (!magnitudesok(*arr)) return mainForm->freearray(arr);
    n = arr->numrows;
    p = arr->numcolumns - 1;
    // The fit has p + 1 coefficients, so n = p + 2 is the smallest size that leaves a residual
    // degree of freedom: 3 independents need 5 rows.
    if (n < p + 2) {
        showError("Need more rows than columns");
        mainForm->freearray(arr);
        return;
    }
    if (!fillunlessemptycolumn(arr, n)) return;
    error = 0;
    compute();
    if (error == 0) show();
}

void TmultipleForm::compute() {
    // Hundreds of thousands of rows take a while: on the pool, with the bar
    // and Stop. A stopped computation shows no window.
    MultipleResult r;
    QString refusal;
    if (!runbusy([&](const BusyProgress& progress) {
            runpooled([&] {
                try {
                    r = computeMultiple(arr->arr, n, p);
                } catch (const StelkError& e) {
                    // The exception is turned into text on the pool thread and shown once the busy
                    // run is over.
                    refusal = QString::fromStdString(e.what());
                }
            }, progress);
        })) {
        error = 1;
        return;
    }
    if (!refusal.isEmpty()) {
        showError(refusal);
        error = 1;
        return;
    }
    auto name = [this](int col) { return QString::fromStdString(arr->colnames[col - 1]); };
    stat_HTMLText->setReport(multiplereport(r, name(1), resultformat()));

    // The table uses the platform's own number format.
    auto num = [](double x) { return myfloat(x, 5, 2, 0); };
    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    // One header row, one row for the constant and p for the independents.
    setgridsize(TMSFNCGrid1, 6, p + 2);
    const char* headers[] = {"Coeff.", "Std.err.", "t", "p", "R^2"};
    for (int c = 0; c < 5; ++c) setgridcell(TMSFNCGrid1, c + 1, 0, headers[c]);
    for (int k = 1; k <= p + 1; ++k) {
        // The constant takes the place of the dependent in the numbering, so coefficient k belongs
        // to selection column k from 2 on.
        setgridcell(TMSFNCGrid1, 0, k, k == 1 ? QString("Constant") : name(k));
        setgridcell(TMSFNCGrid1, 1, k, num(r.coeff[k]));
        setgridcell(TMSFNCGrid1, 2, k, num(r.se[k]));
        setgridcell(TMSFNCGrid1, 3, k, num(r.t[k]));
        setgridcell(TMSFNCGrid1, 4, k, num(r.pt[k]));
        // The constant has no correlation with the dependent, so its last cell stays empty.
        if (k >= 2) setgridcell(TMSFNCGrid1, 5, k, num(r.r2[k]));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
