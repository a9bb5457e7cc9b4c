#include "analyses/ordination/rdaUnit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "analyses/ordination/ccaCompute.h"
#include "app/mainUnit.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"

namespace stelk {

TrdaForm::TrdaForm(QWidget* owner)
    : TconstrainedForm(owner, "Redundancy analysis", "rda.html", QSize(640, 530), QSize(480, 464),
                       {"Explanatory vars", true, "Redundancy analysis", "No. of explanatory vars:",
                        "Mystery rows (all ? for explanatory variables) must be at the bottom of the matrix",
                        "At least 2 rows, 2 explanatory and 2 response data columns required"}) {
    fittedCheck = addbox("Fitted site scores", "fittedCheck");
    colSpin = addampspin("Col amp:", "colSpin", 10);
    triplotSpin = addampspin("Expl. amp:", "triplotSpin", 99);
    finishpanel({colSpin}, {fittedCheck});

    TMSFNCHTMLText1 = addreporttab("Statistics", "TMSFNCHTMLText1", false);
}

TrdaForm::~TrdaForm() = default;

void TrdaForm::execute() {
    if (processing) return;
    err = 0;
    computed = false;
    if (!takeselection()) return;
    numaxes = std::min({P, M, N - 1});
    numnon = std::min(P, N - 1);
    showfirst();
}

void TrdaForm::compute() {
    const CcaData d = ccadata(*arr, M, Nmyst);
    // The permutations take long on a large table: they run with the bar
    // and Stop; a stopped analysis leaves the window without results.
    RdaResult fresh;
    const bool done = runbusy([&](const BusyProgress& progress) {
        fresh = computeRda(d.X, d.Y, d.Ymyst, N, M, P, Nmyst, 999, progress);
    });
    if (!done) {
        computed = false;
        err = stoppedrun;
        TMSFNCHTMLText1->setReport(QString());
        for (QTableWidget* g : {TMSFNCGrid1, TMSFNCGrid2}) g->clearContents();
        scatplot();
        return;
    }
    res = std::move(fresh);
    err = res.err;
    if (err == 4)
        showError("Zero standard deviation in explanatory variable \"" + d.envnames.value(res.constcolumn - 1) + "\"");
    if (err != 0) return;
    auto num = [](double v) { return mainForm->myfloat(v, 4, 2); };
    TMSFNCHTMLText1->setReport("<b>Overall test</b><br><br>"
                               "<b>R<sup>2</sup> :</b><ind x=\"100\">" + num(res.R2) + "<br>"
                               "<b>R<sup>2</sup><sub>adj</sub> :</b><ind x=\"100\">" + num(res.R2adj) + "<br>"
                               "<b><i>F</i> :</b><ind x=\"100\">" + num(res.Fstat) + "<br>"
                               "<b>Perm <i>p</i>, n=999:</b><ind x=\"100\">" + num(res.p) + "<br>");
    computed = true;
    scatplot();
    fillgrid1();
    fillgrid2();
}

double TrdaForm::responsescore(int j, int k) const {
    const bool type2 = scalingCheck->isChecked();
    if (k <= numaxes) return type2 ? res.U[j][k] * std::sqrt(res.d[k]) : res.U[j][k];
    const int r = k - numaxes;
    return type2 ? res.Unon[j][r] * std::sqrt(res.dnon[r]) : res.Unon[j][r];
}

double TrdaForm::sitescore(int i, int k) const {
    const bool type2 = scalingCheck->isChecked();
    double s;
    double eig;
    if (k <= numaxes) {
        s = i <= N ? (fittedCheck->isChecked() ? res.Z[i][k] : res.F[i][k]) : res.Fmyst[i - N][k];
        eig = res.d[k];
    } else {
        s = res.Fnon[i][k - numaxes];
        eig = res.dnon[k - numaxes];
    }
    // An axis without variance has no type 2 scores.
    return type2 ? (eig > 0 ? s / std::sqrt(eig) : 0) : s;
}

double TrdaForm::envscore(int i, int k) const {
    if (scalingCheck->isChecked()) return res.Rxz[i][k];
    return res.Rxz[i][k] * std::sqrt(res.d[k]) / std::sqrt(res.sumeig);
}

double TrdaForm::columnplotscore(int j, int k) const { return responsescore(j, k) * colSpin->value(); }

int TrdaForm::plottedsites() const { return fittedCheck->isChecked() ? N : N + Nmyst; }

void TrdaForm::fillgrid1() {
    if (!computed) return;
    QTableWidget* grid = TMSFNCGrid1;
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    setgridsize(grid, numaxes + numnon + 1, P + N + Nmyst + M + 4);
    auto num = [](double v) { return mainForm->myfloat(v, 6, 2); };
    for (int c = 1; c <= numaxes + numnon; ++c) setgridcell(grid, c, 0, QString("Axis %1").arg(c));
    setgridcell(grid, 0, 1, "Response");
    for (int j = 1; j <= P; ++j) {
        setgridcell(grid, 0, j + 1, colname(M + j));
        for (int c = 1; c <= numaxes + numnon; ++c) setgridcell(grid, c, j + 1, num(responsescore(j, c)));
    }
    setgridcell(grid, 0, P + 2, "Site");
    for (int i = 1; i <= N; ++i) {
        setgridcell(grid, 0, P + 2 + i, rowname(i));
        for (int c = 1; c <= numaxes + numnon; ++c) setgridcell(grid, c, P + 2 + i, num(sitescore(i, c)));
    }
    for (int i = N + 1; i <= N + Nmyst; ++i) {
        setgridcell(grid, 0, P + 2 + i, rowname(i));
        for (int c = 1; c <= numaxes; ++c)
            setgridcell(grid, c, P + 2 + i, fittedCheck->isChecked() ? QString("?") : num(sitescore(i, c)));
    }
    const int first = P + N + Nmyst + 3;
    setgridcell(grid, 0, first, "Explanatory");
    for (int i = 1; i <= M; ++i) {
        setgridcell(grid, 0, first + i, colname(i));
        for (int c = 1; c <= numaxes; ++c) setgridcell(grid, c, first + i, num(envscore(i, c)));
    }
    grid->setUpdatesEnabled(true);
}

void TrdaForm::fillgrid2() {
    if (!computed) return;
    QTableWidget* grid = TMSFNCGrid2;
    grid->clearContents();
    setgridsize(grid, 5, numaxes + numnon + 3);
    const char* heads[] = {"Axis", "Eigenvalue", "%", "Cumulative %", "XY corr. (R)"};
    for (int c = 0; c < 5; ++c) setgridcell(grid, c, 0, heads[c]);
    setgridcell(grid, 0, 1, "Canonical");
    setgridcell(grid, 0, numaxes + 2, "Residual");
    double S = 0;
    for (int k = 1; k <= numaxes; ++k) S += res.d[k];
    for (int k = 1; k <= numnon; ++k) S += res.dnon[k];
    auto f4 = [](double v) { return mainForm->myfloat(v, 4, 2); };
    double cum = 0;
    for (int k = 1; k <= numaxes; ++k) {
        const double pct = 100 * res.d[k] / S;
        cum += pct;
        setgridcell(grid, 0, k + 1, QString::number(k));
        setgridcell(grid, 1, k + 1, mainForm->myfloat(res.d[k], 5, 2));
        setgridcell(grid, 2, k + 1, f4(pct));
        setgridcell(grid, 3, k + 1, f4(cum));
        setgridcell(grid, 4, k + 1, f4(res.corr[k]));
    }
    for (int k = 1; k <= numnon; ++k) {
        const double pct = 100 * res.dnon[k] / S;
        cum += pct;
        const int row = numaxes + k + 2;
        setgridcell(grid, 0, row, QString::number(numaxes + k));
        setgridcell(grid, 1, row, mainForm->myfloat(res.dnon[k], 5, 2));
        setgridcell(grid, 2, row, f4(pct));
        setgridcell(grid, 3, row, f4(cum));
    }
}

}  // namespace stelk
