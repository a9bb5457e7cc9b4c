/*
 * Takes the selected columns, asks how many of the first ones are dependents, fits each of those
 * on all the others and writes the tests into one grid and a small panel. execute obtains and
 * checks the selection, sets depn, n and p and then calls compute, which passes the numbers to
 * computeMultimulti and fills the widgets from its result. The row captions are read from arr, so
 * the selection must stay held until the last cell is written; compute releases it on both of its
 * ways out. Through err, compute tells execute that a run was stopped or refused.
 */
#include "analyses/linear/linmultimultiUnit.h"

#include <QFont>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analyses/linear/regressionintake.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/analysiscommon.h"
#include "forms/valuerange.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

TlinmultimultiForm::TlinmultimultiForm(QWidget* owner)
    : TanalysisForm(owner, "Multivariate multiple linear regression", "linearmod-multimulti.html", QSize(600, 460)) {
    auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Overall MANOVA"), 0, 0, 1, 2);
    const char* captions[] = {"Wilks' lambda:", "F:", "df1:", "df2:", "p(regression)"};
    const char* names[] = {"lambdaLabel", "FLabel", "df1Label", "df2Label", "pregLabel"};
    // The three arrays run in step: entry i gives the caption, the object name and the member that
    // keeps the label, all for row i + 1 of the panel.
    QLabel** labels[] = {&lambdaLabel, &FLabel, &df1Label, &df2Label, &pregLabel};
    for (int i = 0; i < 5; ++i) {
        top->addWidget(new QLabel(captions[i]), i + 1, 0);
        *labels[i] = named(new QLabel, names[i]);
        top->addWidget(*labels[i], i + 1, 1);
    }
    top->setColumnStretch(2, 1);
    contentLayout()->addLayout(top);
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(79);
    contentLayout()->addWidget(TMSFNCGrid1, 1);
}

TlinmultimultiForm::~TlinmultimultiForm() {
    // A selection still held when the window goes is given back here, provided the main form that
    // lent it still exists.
    if (arr && mainForm) mainForm->freearray(arr);
}

void TlinmultimultiForm::execute() {
    if (!mainForm->getarray(arr, false)) return;
    if (!magnitudesok(*arr, Tmagnitudes::LargeAndSmall)) return mainForm->freearray(arr);
    const std::optional<int> answer = inputInteger("Linear regression", "Number of dependent vars:");
    if (!answer) {
        mainForm->freearray(arr);
        return;
    }
    // At least one dependent and one independent must remain.
    const int typed = *answer;
    // With 5 selected columns 1 to 4 are accepted; 5 would make p zero and leave no independent to
    // fit.
    if (typed < 1 || typed >= arr->numcolumns) {
        showError("The number of dependent variables must be between 1 and " +
                  QString::number(arr->numcolumns - 1));
        mainForm->freearray(arr);
        return;
    }
    depn = typed;
    n = arr->numrows;
    p = arr->numcolumns - depn;
    if (n <= p) {
        showError("Need more rows than independent variables");
        mainForm->freearray(arr);
        return;
    }
    if (!fillunlessemptycolumn(arr, n)) return;
    err = 0;
    // Shown first, so that Stop and Esc reach a regression on many
    // variables; a first computation that gave nothing leaves no window.
    const bool shown = isVisible();
    show();
    compute();
    if (err != 0 && !shown) hide();
}

void TlinmultimultiForm::compute() {
    const int q = depn;
    MultimultiResult r;
    // Every independent is tested by a regression of its own, which on
    // hundreds of variables takes long: the tests run with the bar and
    // Stop, and the tables change only when all are done. A refusal's text
    // is shown by the runner.
    if (!runbusy([&](const BusyProgress& progress) { r = computeMultimulti(arr->arr, n, q, p, progress); })) {
        err = 1;
        mainForm->freearray(arr);
        return;
    }
    // The computation only collects its messages; they are shown here, after the busy run has
    // ended.
    for (const std::string& m : r.messages) showError(QString::fromStdString(m));
    auto name = [this](int col) { return QString::fromStdString(arr->colnames[col - 1]); };
    const int dsep = mainForm->decimalsep;
    auto f4 = [dsep](double x) { return myfloat(x, 4, 2, dsep); };
    auto f5 = [dsep](double x) { return myfloat(x, 5, 2, dsep); };

    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    // clearContents keeps merged cells, so the section rows of an earlier result would otherwise
    // stay merged across what are now ordinary rows.
    TMSFNCGrid1->clearSpans();
    // Three section titles and three header rows make the 6. With p = 3 and q = 2 there are 19
    // rows: independents in 2 to 4, dependents in 7 and 8, coefficients in 11 to 18.
    setgridsize(TMSFNCGrid1, 7, p + q + (p + 1) * q + 6);
    auto section = [this](int row, const char* text) {
        setgridcell(TMSFNCGrid1, 0, row, text);
        TMSFNCGrid1->setSpan(row, 0, 1, 7);
        QFont bold = TMSFNCGrid1->font();
        bold.setBold(true);
        // The text must be set before this, because a cleared cell has no item to take the font.
        TMSFNCGrid1->item(row, 0)->setFont(bold);
    };
    auto headers = [this](int row, int first, const QStringList& texts) {
        for (int c = 0; c < texts.size(); ++c) setgridcell(TMSFNCGrid1, first + c, row, texts[c]);
    };
    section(0, "Tests on independent variables");
    headers(1, 1, {"Wilks lambda", "F", "df1", "df2", "p"});
    for (int j = 1; j <= p; ++j) {
        const MultimultiResult::Independent& ind = r.independents[j - 1];
        const int row = j + 1;
        // The independents follow the q dependents in the selection, hence column q + j. A reduced
        // design that could not be inverted gives one "error" and no other cells, while a failed
        // lambda or F marks just its own cells.
        setgridcell(TMSFNCGrid1, 0, row, name(q + j));
        if (!ind.designok) {
            setgridcell(TMSFNCGrid1, 1, row, "error");
            continue;
        }
        setgridcell(TMSFNCGrid1, 3, row, QString::number(q));
        setgridcell(TMSFNCGrid1, 4, row, f4(ind.df2));
        setgridcell(TMSFNCGrid1, 1, row, ind.lambdaok ? f4(ind.lambda) : QString("error"));
        setgridcell(TMSFNCGrid1, 2, row, ind.Fok ? f4(ind.F) : QString("error"));
        setgridcell(TMSFNCGrid1, 5, row, ind.Fok ? f4(ind.p) : QString("error"));
    }
    section(p + 2, "Tests on dependent variables");
    headers(p + 3, 1, {"R^2", "F", "df1", "df2", "p"});
    for (int k = 1; k <= q; ++k) {
        const MultimultiResult::Dependent& d = r.dependents[k - 1];
        const int row = p + 3 + k;
        setgridcell(TMSFNCGrid1, 0, row, name(k));
        // R^2 is missing when all values of the dependent are equal, and a text giving that reason
        // takes its place.
        setgridcell(TMSFNCGrid1, 1, row, ismissing(d.R2) ? QString(naAllYEqual) : f4(d.R2));
        setgridcell(TMSFNCGrid1, 2, row, d.Fok ? f4(d.F) : QString("error"));
        setgridcell(TMSFNCGrid1, 3, row, QString::number(p));
        setgridcell(TMSFNCGrid1, 4, row, QString::number(n - p - 1));
        setgridcell(TMSFNCGrid1, 5, row, d.Fok ? f4(d.p) : QString("error"));
    }
    section(p + q + 4, "Regression coefficients and statistics");
    headers(p + q + 5, 2, {"Coeff.", "Std.err.", "t", "p", "R^2"});
    for (int k = 1; k <= q; ++k) {
        // Each dependent has a block of p + 1 rows, the constant first: with p = 3 and q = 2 the
        // blocks start at rows 11 and 15.
        const int first = p + q + 6 + (k - 1) * (p + 1);
        setgridcell(TMSFNCGrid1, 0, first, name(k));
        for (int a = 1; a <= p + 1; ++a) {
            const int row = first + a - 1;
            setgridcell(TMSFNCGrid1, 1, row, a == 1 ? QString("Constant") : name(q + a - 1));
            setgridcell(TMSFNCGrid1, 2, row, f5(r.coeff[a][k]));
            setgridcell(TMSFNCGrid1, 3, row, f5(r.se[a][k]));
            setgridcell(TMSFNCGrid1, 4, row, f5(r.t[a][k]));
            setgridcell(TMSFNCGrid1, 5, row, f5(r.pt[a][k]));
            // The constant has no column of data to correlate with the dependent, so its R^2 cell
            // stays empty.
            if (a > 1) setgridcell(TMSFNCGrid1, 6, row, f5(r.r2[a][k]));
        }
    }
    TMSFNCGrid1->setUpdatesEnabled(true);

    // df1 is the product p * q and so a whole number; df2 comes from a formula with a square root
    // and may have decimals.
    df1Label->setText(QString::number(static_cast<int>(r.df1)));
    df2Label->setText(f4(r.df2));
    lambdaLabel->setText(r.test.lambdaok ? f4(r.test.lambda) : QString("error"));
    FLabel->setText(r.test.ok ? f4(r.test.F) : QString("error"));
    pregLabel->setText(r.test.ok ? f4(r.test.p) : QString("error"));
    mainForm->freearray(arr);
}

}  // namespace stelk
