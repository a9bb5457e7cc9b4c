#include "analyses/ordination/rdaUnit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <memory>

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
    err = 0;
    // The results shown belong to an earlier selection.
    TMSFNCHTMLText1->setReport(QString());
    clearscores();
    auto d = std::make_shared<const CcaData>(ccadata(*arr, M, Nmyst));
    // The decompositions and the permutations take long on a large table:
    // they run in the background with the bar and Stop; a stopped analysis
    // leaves the window without results.
    auto fresh = std::make_shared<RdaResult>();
    const int n = N, m = M, p = P, myst = Nmyst;
    startbackground(
        [d, fresh, n, m, p, myst](const BusyProgress& progress) {
            *fresh = computeRda(d->X, d->Y, d->Ymyst, n, m, p, myst, 999, progress);
        },
        [this, d, fresh] {
            res = std::move(*fresh);
            err = res.err;
            if (err == 4)
                showError("Zero standard deviation in explanatory variable \"" + d->envnames.value(res.constcolumn - 1) +
                          "\"");
            if (err == 1)
                showError("The explanatory variables are linearly dependent (one is a combination of the others, or "
                          "there are no more rows than explanatory variables): the regression on them has no unique "
                          "solution");
            if (err != 0) {
                computationfailed();
                return;
            }
            showresults();
        });
}

void TrdaForm::showresults() {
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
    auto num = [](double v) { return mainForm->myfloat(v, 6, 2); };
    QStringList responses, sites, mystery, explanatory;
    for (int j = 1; j <= P; ++j) responses << colname(M + j);
    for (int i = 1; i <= N; ++i) sites << rowname(i);
    for (int i = N + 1; i <= N + Nmyst; ++i) mystery << rowname(i);
    for (int i = 1; i <= M; ++i) explanatory << colname(i);
    const int all = numaxes + numnon, n = N;
    const bool fitted = fittedCheck->isChecked();
    // Mystery rows have no fitted or residual scores.
    setscoresections(all, {{"Response", responses, all, [this, num](int j, int k) { return num(responsescore(j, k)); }},
                           {"Site", sites, all, [this, num](int i, int k) { return num(sitescore(i, k)); }},
                           {QString(), mystery, numaxes,
                            [this, num, n, fitted](int i, int k) { return fitted ? QString("?") : num(sitescore(n + i, k)); }},
                           {"Explanatory", explanatory, numaxes,
                            [this, num](int i, int k) { return num(envscore(i, k)); }}});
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
