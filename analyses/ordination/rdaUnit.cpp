#include "analyses/ordination/rdaUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/ordination/ccaCompute.h"
#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

QCheckBox* checkbox(QVBoxLayout* panel, const char* caption, const char* name, bool on) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    c->setChecked(on);
    panel->addWidget(c);
    return c;
}

QDoubleSpinBox* ampspin(QVBoxLayout* panel, const char* caption, const char* name, double max) {
    panel->addWidget(new QLabel(caption));
    auto* s = new QDoubleSpinBox;
    s->setObjectName(name);
    s->setRange(0.5, max);
    s->setSingleStep(0.5);
    s->setDecimals(1);
    s->setValue(1.0);
    panel->addWidget(s);
    return s;
}

}  // namespace

TrdaForm::TrdaForm(QWidget* owner) : TordinationForm(owner, "Redundancy analysis", "rda.html", QSize(640, 530)) {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", QSize(480, 464), "PaintBox1", &panel);
    panel->addWidget(new QLabel("X axis:"));
    pc1Combo = new QComboBox;
    pc1Combo->setObjectName("pc1Combo");
    panel->addWidget(pc1Combo);
    panel->addWidget(new QLabel("Y axis:"));
    pc2Combo = new QComboBox;
    pc2Combo->setObjectName("pc2Combo");
    panel->addWidget(pc2Combo);
    rowCheck = checkbox(panel, "Row (site) dots", "rowCheck", true);
    rowlabelsCheck = checkbox(panel, "Row labels", "rowlabelsCheck", true);
    grouplabelsCheck = checkbox(panel, "Group labels", "grouplabelsCheck", false);
    grouplegendCheck = checkbox(panel, "Group legend", "grouplegendCheck", false);
    ellipseCheck = checkbox(panel, "95% ellipses", "ellipseCheck", false);
    convexCheck = checkbox(panel, "Convex hulls", "convexCheck", false);
    dotCheck = checkbox(panel, "Column (sp.) dots", "dotCheck", true);
    labelCheck = checkbox(panel, "Column labels", "labelCheck", true);
    triplotCheck = checkbox(panel, "Explanatory vars", "triplotCheck", true);
    scalingCheck = checkbox(panel, "Scaling Type 2", "scalingCheck", false);
    fittedCheck = checkbox(panel, "Fitted site scores", "fittedCheck", false);
    colSpin = ampspin(panel, "Col amp:", "colSpin", 10);
    triplotSpin = ampspin(panel, "Expl. amp:", "triplotSpin", 99);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    TMSFNCGrid1 = addgridtab("Scores", "TMSFNCGrid1");
    TMSFNCGrid2 = addgridtab("Eigenvalues", "TMSFNCGrid2");
    TMSFNCHTMLText1 = addreporttab("Statistics", "TMSFNCHTMLText1", false);

    auto replot = [this] {
        if (computed) scatplot();
    };
    connect(pc1Combo, &QComboBox::currentIndexChanged, this, replot);
    connect(pc2Combo, &QComboBox::currentIndexChanged, this, replot);
    for (QCheckBox* c : {rowCheck, rowlabelsCheck, grouplabelsCheck, grouplegendCheck, ellipseCheck, convexCheck,
                         dotCheck, labelCheck, triplotCheck})
        connect(c, &QCheckBox::toggled, this, replot);
    for (QDoubleSpinBox* s : {colSpin, triplotSpin}) connect(s, &QDoubleSpinBox::valueChanged, this, replot);
    for (QCheckBox* c : {scalingCheck, fittedCheck})
        connect(c, &QCheckBox::toggled, this, [this] {
            if (!computed) return;
            scatplot();
            fillgrid1();
        });
}

TrdaForm::~TrdaForm() = default;

void TrdaForm::execute() {
    if (processing) return;
    err = 0;
    computed = false;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    const std::optional<int> entry = inputInteger("Redundancy analysis", "No. of explanatory vars:");
    if (!entry) {
        mainForm->freearray(fresh);
        return;
    }
    M = *entry;
    N = fresh->numrows;
    P = fresh->numcolumns - M;
    Nmyst = 0;
    if (M <= fresh->numcolumns) {
        Nmyst = countmysteryrows(*fresh, M);
        if (Nmyst < 0)
            return refuse(fresh, "Mystery rows (all ? for explanatory variables) must be at the bottom of the matrix");
        N -= Nmyst;
    }
    if (N < 2 || M < 2 || P < 2)
        return refuse(fresh, "At least 2 rows, 2 explanatory and 2 response data columns required");
    adoptarray(std::move(fresh));
    numaxes = std::min({P, M, N - 1});
    numnon = std::min(P, N - 1);
    for (QComboBox* c : {pc1Combo, pc2Combo}) {
        const QSignalBlocker block(c);
        c->clear();
        for (int k = 1; k <= numaxes; ++k) c->addItem(QString("Axis %1").arg(k));
        c->setCurrentIndex(c == pc2Combo && numaxes > 1 ? 1 : 0);
    }
    show();
    compute();
    if (err != 0 && err != stoppedrun) {
        mainForm->freearray(arr);
        hide();
    }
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

double TrdaForm::explscore(int i, int k) const {
    if (scalingCheck->isChecked()) return res.Rxz[i][k];
    return res.Rxz[i][k] * std::sqrt(res.d[k]) / std::sqrt(res.sumeig);
}

void TrdaForm::scatplot() {
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { scatplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.centerAx = true;
        g.frame = false;
    }
    if (!computed || pc1Combo->count() == 0) return;
    setscale(g);
    g.legend = grouplegendCheck->isChecked();
    const int a = pc1Combo->currentIndex() + 1, b = pc2Combo->currentIndex() + 1;
    g.xlabeltext = QString("Axis %1").arg(a);
    g.ylabeltext = QString("Axis %1").arg(b);

    if (dotCheck->isChecked() || labelCheck->isChecked()) {
        const double amp = colSpin->value();
        TarrayD x(static_cast<std::size_t>(P) + 1), y(static_cast<std::size_t>(P) + 1);
        for (int j = 1; j <= P; ++j) {
            x[j] = responsescore(j, a) * amp;
            y[j] = responsescore(j, b) * amp;
        }
        if (dotCheck->isChecked()) plotxy(g, x, y, 0xFF0000FFu, false);
        QStringList names;
        for (int j = 1; j <= arr->numcolumns; ++j) names << colname(j);
        plotlabelsoffset(g, x, y, 0xFF0000FFu, names, M, labelCheck->isChecked(), false);
    }
    if (rowCheck->isChecked() || rowlabelsCheck->isChecked()) {
        // Mystery rows have no fitted scores: they are left out (missing)
        // while the fitted scores are shown.
        const int rows = N + Nmyst;
        const int shown = fittedCheck->isChecked() ? N : rows;
        TarrayD x(static_cast<std::size_t>(rows) + 1, MISSING), y(static_cast<std::size_t>(rows) + 1, MISSING);
        QStringList names;
        for (int i = 1; i <= rows; ++i) {
            if (i <= shown) {
                x[i] = sitescore(i, a);
                y[i] = sitescore(i, b);
            }
            names << rowname(i);
        }
        if (rowCheck->isChecked()) plotscoresymbols(g, x, y);
        plotlabels(g, x, y, 0xFF000000u, names, rowlabelsCheck->isChecked(), false);
        if (ellipseCheck->isChecked()) plotscoreellipses(g, x, y);
        if (convexCheck->isChecked()) plotscorehulls(g, x, y);
        if (grouplabelsCheck->isChecked()) plotscoregrouplabels(g, x, y);
        if (grouplegendCheck->isChecked()) plotscorelegend(g, x, y);
    }
    if (triplotCheck->isChecked()) {
        const double amp = triplotSpin->value();
        for (int i = 1; i <= M; ++i) {
            const double u = explscore(i, a) * amp, v = explscore(i, b) * amp;
            addline(g, 0, 0, u, v, 1, 0xFF008000u, dashstyle::Solid, -1);
            addtxt(g, u, v, 1, 0xFF0000FFu, colname(i), true);
        }
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
}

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
        for (int c = 1; c <= numaxes; ++c) setgridcell(grid, c, first + i, num(explscore(i, c)));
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
