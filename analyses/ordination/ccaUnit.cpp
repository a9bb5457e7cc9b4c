#include "analyses/ordination/ccaUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/negativecounts.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

namespace {

QCheckBox* checkbox(QVBoxLayout* panel, const char* caption, const char* name, bool on) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    c->setChecked(on);
    panel->addWidget(c);
    return c;
}

QComboBox* axiscombo(QVBoxLayout* panel, const char* caption, const char* name) {
    panel->addWidget(new QLabel(caption));
    auto* c = new QComboBox;
    c->setObjectName(name);
    panel->addWidget(c);
    return c;
}

}  // namespace

TccaForm::TccaForm(QWidget* owner) : TordinationForm(owner, "Canonical Correspondence", "cca.html", QSize(640, 480)) {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", QSize(480, 414), "PaintBox1", &panel);
    pc1Combo = axiscombo(panel, "X axis:", "pc1Combo");
    pc2Combo = axiscombo(panel, "Y axis:", "pc2Combo");
    rowCheck = checkbox(panel, "Row (site) dots", "rowCheck", true);
    rowlabelsCheck = checkbox(panel, "Row labels", "rowlabelsCheck", true);
    grouplabelsCheck = checkbox(panel, "Group labels", "grouplabelsCheck", false);
    grouplegendCheck = checkbox(panel, "Group legend", "grouplegendCheck", false);
    ellipseCheck = checkbox(panel, "95% ellipses", "ellipseCheck", false);
    convexCheck = checkbox(panel, "Convex hulls", "convexCheck", false);
    dotCheck = checkbox(panel, "Column (sp.) dots", "dotCheck", true);
    labelCheck = checkbox(panel, "Column labels", "labelCheck", true);
    triplotCheck = checkbox(panel, "Triplot", "triplotCheck", false);
    scalingCheck = checkbox(panel, "Scaling Type 2", "scalingCheck", false);
    panel->addWidget(new QLabel("Triplot amp:"));
    triplotSpin = new QDoubleSpinBox;
    triplotSpin->setObjectName("triplotSpin");
    triplotSpin->setRange(0.5, 9.5);
    triplotSpin->setSingleStep(0.5);
    triplotSpin->setDecimals(1);
    triplotSpin->setValue(1.0);
    panel->addWidget(triplotSpin);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    TMSFNCGrid1 = addgridtab("Scores", "TMSFNCGrid1");
    TMSFNCGrid2 = addgridtab("Eigenvalues", "TMSFNCGrid2");

    auto* permPage = new QWidget;
    auto* permBox = new QVBoxLayout(permPage);
    auto* top = new QHBoxLayout;
    auto* Label6 = new QLabel("N:");
    Label6->setObjectName("Label6");
    top->addWidget(Label6);
    permNumber = new QSpinBox;
    permNumber->setObjectName("permNumber");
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

    auto replot = [this] {
        if (computed) scatplot();
    };
    connect(pc1Combo, &QComboBox::currentIndexChanged, this, replot);
    connect(pc2Combo, &QComboBox::currentIndexChanged, this, replot);
    for (QCheckBox* c : {rowCheck, rowlabelsCheck, grouplabelsCheck, grouplegendCheck, ellipseCheck, convexCheck,
                         dotCheck, labelCheck, triplotCheck})
        connect(c, &QCheckBox::toggled, this, replot);
    connect(triplotSpin, &QDoubleSpinBox::valueChanged, this, replot);
    connect(scalingCheck, &QCheckBox::toggled, this, [this] {
        if (!computed) return;
        scatplot();
        fillgrid1();
    });
    connect(permButton, &QPushButton::clicked, this, &TccaForm::permutation);
}

TccaForm::~TccaForm() = default;

void TccaForm::execute() {
    if (processing) return;
    err = 0;
    computed = false;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    const std::optional<int> entry = inputInteger("Canonical correspondence", "No. of environ. vars:");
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
            return refuse(fresh, "Mystery rows (all ? for environmental variables) must be at the bottom of the matrix");
        N -= Nmyst;
    }
    if (N < 2 || M < 2 || P < 2) return refuse(fresh, "At least 2 rows, 2 envir. and 2 count data columns required");
    adoptarray(std::move(fresh));
    // Negative totals are not refused; the chi-square weights then mean
    // nothing, and the user is told before the analysis runs.
    const CcaData counts = ccadata(*arr, M, Nmyst);
    if (hasnegativevalue(counts.Y, counts.N, counts.P) || hasnegativevalue(counts.Ymyst, counts.Nmyst, counts.P))
        showError(QString::fromStdString(negativecountsmessage("CCA")));
    numaxes = std::min({P - 1, M, N - 1});
    for (QComboBox* c : {pc1Combo, pc2Combo}) {
        const QSignalBlocker block(c);
        c->clear();
        for (int k = 1; k <= numaxes; ++k) c->addItem(QString("Axis %1").arg(k));
        c->setCurrentIndex(c == pc2Combo && numaxes > 1 ? 1 : 0);
    }
    show();
    compute();
    if (err != 0) {
        mainForm->freearray(arr);
        hide();
    }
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
    const CcaData d = ccadata(*arr, M, Nmyst);
    if (!runbusy([&](const BusyProgress& progress) { fresh = computeCca(d, progress); }, {permButton})) {
        err = 1;
        return;
    }
    res = std::move(fresh);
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
    if (!computed || processing) return;
    // A stopped test leaves the previous test results.
    CcaPermResult fresh;
    if (!runbusy([&](const BusyProgress& progress) { fresh = ccapermutation(res, nperm, progress); }, {permButton}))
        return;
    perm = std::move(fresh);
    fillgrid3();
}

void TccaForm::scatplot() {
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
    const bool type2 = scalingCheck->isChecked();

    if (dotCheck->isChecked() || labelCheck->isChecked()) {
        TarrayD x(static_cast<std::size_t>(P) + 1), y(static_cast<std::size_t>(P) + 1);
        for (int j = 1; j <= P; ++j) {
            x[j] = res.speciesscore(j, a, type2);
            y[j] = res.speciesscore(j, b, type2);
        }
        if (dotCheck->isChecked()) plotxy(g, x, y, 0xFF0000FFu, false);
        QStringList names;
        for (int j = 1; j <= arr->numcolumns; ++j) names << colname(j);
        plotlabelsoffset(g, x, y, 0xFF0000FFu, names, M, labelCheck->isChecked(), false);
    }
    if (rowCheck->isChecked() || rowlabelsCheck->isChecked()) {
        const int rows = N + Nmyst;
        TarrayD x(static_cast<std::size_t>(rows) + 1), y(static_cast<std::size_t>(rows) + 1);
        QStringList names;
        for (int i = 1; i <= rows; ++i) {
            x[i] = res.sitescore(i, a, type2);
            y[i] = res.sitescore(i, b, type2);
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
            const double u = res.Cor[i][a] * amp, v = res.Cor[i][b] * amp;
            addline(g, 0, 0, u, v, 1, 0xFF008000u, dashstyle::Solid, -1);
            addtxt(g, u, v, 1, 0xFF0000FFu, colname(i), true);
        }
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
}

void TccaForm::fillgrid1() {
    if (!computed) return;
    QTableWidget* grid = TMSFNCGrid1;
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    setgridsize(grid, numaxes + 1, P + N + Nmyst + M + 1);
    const bool type2 = scalingCheck->isChecked();
    auto num = [](double v) { return mainForm->myfloat(v, 6, 2); };
    for (int k = 1; k <= numaxes; ++k) setgridcell(grid, k, 0, QString("Axis %1").arg(k));
    for (int j = 1; j <= P; ++j) {
        setgridcell(grid, 0, j, colname(M + j));
        for (int k = 1; k <= numaxes; ++k) setgridcell(grid, k, j, num(res.speciesscore(j, k, type2)));
    }
    for (int i = 1; i <= N + Nmyst; ++i) {
        setgridcell(grid, 0, P + i, rowname(i));
        for (int k = 1; k <= numaxes; ++k) setgridcell(grid, k, P + i, num(res.sitescore(i, k, type2)));
    }
    const int first = P + N + Nmyst;
    for (int j = 1; j <= M; ++j) {
        setgridcell(grid, 0, first + j, colname(j));
        for (int k = 1; k <= numaxes; ++k) setgridcell(grid, k, first + j, num(res.Cor[j][k]));
    }
    grid->setUpdatesEnabled(true);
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
    double sum = 0;
    for (int k = 1; k <= numaxes; ++k) sum += res.lambda[k];
    for (int k = 1; k <= numaxes; ++k) {
        setgridcell(grid, 0, k, QString::number(k));
        setgridcell(grid, 1, k, mainForm->myfloat(res.lambda[k], 5, 2));
        setgridcell(grid, 2, k, mainForm->myfloat(100 * res.lambda[k] / sum, 4, 2));
        setgridcell(grid, 3, k, mainForm->myfloat(100 * res.lambda[k] / res.totalinert, 4, 2));
    }
}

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
