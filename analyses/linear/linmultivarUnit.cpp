#include "analyses/linear/linmultivarUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {
constexpr TColor red = 0xFFFF0000, blue = 0xFF0000FF;
}

TlinmultivarForm::TlinmultivarForm(QWidget* owner)
    : TanalysisForm(owner, "Multivariate linear regression (1 independent, n dependent)", "linearmod-1indep.html",
                    QSize(620, 440)) {
    auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    TabControl1 = named(new QTabWidget, "TabControl1");

    auto* plotPage = new QWidget;
    auto* ph = new QHBoxLayout(plotPage);
    PaintBox1 = named(new grpaintbox(QSize(376, 345)), "PaintBox1");
    ph->addWidget(PaintBox1, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(new QLabel("Variate"));
    varCombo = named(new QComboBox, "varCombo");
    panel->addWidget(varCombo);
    labelsCheck = named(new QCheckBox("Labels"), "labelsCheck");
    panel->addWidget(labelsCheck);
    auto* values = new QGridLayout;
    const char* captions[] = {"Slope a:", "Intercept b:", "Stderr a:", "Stderr b:", "r:", "p(uncorr.):"};
    const char* names[] = {"slopeLabel", "intLabel", "erraLabel", "errbLabel", "rLabel", "pLabel"};
    QLabel** labels[] = {&slopeLabel, &intLabel, &erraLabel, &errbLabel, &rLabel, &pLabel};
    for (int i = 0; i < 6; ++i) {
        values->addWidget(new QLabel(captions[i]), i, 0);
        *labels[i] = named(new QLabel, names[i]);
        values->addWidget(*labels[i], i, 1);
    }
    panel->addLayout(values);
    graphsetButton = named(new QPushButton("Graph settings"), "graphsetButton");
    panel->addWidget(graphsetButton);
    panel->addStretch();
    ph->addLayout(panel);
    TabControl1->addTab(plotPage, "Plot");

    stat_HTMLText = named(new TreportView, "stat_HTMLText");
    stat_HTMLText->setReport("Computing ...");
    TabControl1->addTab(stat_HTMLText, "Statistics");

    auto* numbersPage = new QWidget;
    auto* nv = new QVBoxLayout(numbersPage);
    gridCombo = named(new QComboBox, "gridCombo");
    gridCombo->addItems({"Slopes and intercepts", "Residuals", "Predictions"});
    nv->addWidget(gridCombo);
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    nv->addWidget(TMSFNCGrid1, 1);
    TabControl1->addTab(numbersPage, "Numbers");
    contentLayout()->addWidget(TabControl1);

    connect(varCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed) columnsplot();
    });
    connect(labelsCheck, &QCheckBox::toggled, this, [this] {
        if (computed) columnsplot();
    });
    connect(gridCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed) filltable();
    });
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TlinmultivarForm::~TlinmultivarForm() {
    if (orgarr && mainForm) mainForm->freearray(orgarr);
}

QWidget* TlinmultivarForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
        case 0: return PaintBox1;
        case 1: return stat_HTMLText;
        default: return TMSFNCGrid1;
    }
}

void TlinmultivarForm::execute() {
    if (!mainForm->getarray(orgarr, false)) return;
    M = orgarr->numrows;
    N = orgarr->numcolumns;
    Mnonmiss = 0;
    for (int i = 1; i <= M; ++i)
        if (!ismissing(orgarr->arr[i][1])) ++Mnonmiss;
    if (Mnonmiss < 3 || N < 2) {
        showError("At least 3 rows and 2 columns required");
        mainForm->freearray(orgarr);
        return;
    }
    // Missing dependents take their column's mean over every selected row;
    // a missing x keeps its row out of everything else.
    arr = TarrayDD(M + 1, N + 1);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) arr[i][j] = orgarr->arr[i][j];
    for (int j = 2; j <= N; ++j) {
        double sum = 0;
        int count = 0;
        for (int i = 1; i <= M; ++i)
            if (!ismissing(arr[i][j])) {
                sum += arr[i][j];
                ++count;
            }
        // A dependent without any value has no mean to stand in for its cells.
        if (count == 0) {
            showError("No valid data in column " + QString::fromStdString(orgarr->colnames[j - 1]));
            mainForm->freearray(orgarr);
            return;
        }
        for (int i = 1; i <= M; ++i)
            if (ismissing(arr[i][j])) arr[i][j] = sum / count;
    }
    {
        const QSignalBlocker block(varCombo);
        varCombo->clear();
        for (int j = 2; j <= N; ++j) varCombo->addItem(QString::fromStdString(orgarr->colnames[j - 1]));
        varCombo->setCurrentIndex(0);
    }
    compute();
    if (error == 0) show();
}

void TlinmultivarForm::compute() {
    error = 0;
    const int n = Mnonmiss, p = N - 1;
    TarrayD x(n + 1);
    TarrayDD Y(n + 1, p + 1);
    for (int i = 1, c = 0; i <= M; ++i) {
        if (ismissing(arr[i][1])) continue;
        ++c;
        x[c] = arr[i][1];
        for (int k = 1; k <= p; ++k) Y[c][k] = arr[i][k + 1];
    }
    try {
        result = computeLinmultivar(x, Y, n, p);
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        error = 1;
        return;
    }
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
    computed = true;
}

void TlinmultivarForm::columnsplot() {
    const int k = varCombo->currentIndex();
    if (k < 0 || k + 2 > N) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    g.xlabeltext = QString::fromStdString(orgarr->colnames[0]);
    g.ylabeltext = QString::fromStdString(orgarr->colnames[k + 1]);
    setscale(g);
    const NumFormat fmt = resultformat();
    slopeLabel->setText(fmt(slopes[k + 1], 5));
    intLabel->setText(fmt(intercepts[k + 1], 5));
    erraLabel->setText(fmt(errslopes[k + 1], 5));
    errbLabel->setText(fmt(errintercepts[k + 1], 5));
    rLabel->setText(fmt(rs[k + 1], 5));
    pLabel->setText(fmt(ps[k + 1], 5));

    // One point per sheet row; rows without x are missing and not drawn, so
    // every point keeps its own row's symbol, colour and name.
    TarrayD px(M + 1), py(M + 1);
    double xmin = 2147483647.0, xmax = -2147483647.0;
    QStringList symbols, names;
    for (int i = 1; i <= M; ++i) {
        const bool present = !ismissing(arr[i][1]);
        px[i] = present ? arr[i][1] : MISSING;
        py[i] = present ? arr[i][k + 2] : MISSING;
        if (present) {
            xmin = std::min(xmin, px[i]);
            xmax = std::max(xmax, px[i]);
        }
        symbols << QString::fromStdString(orgarr->rowsymbols[i - 1]);
        names << QString::fromStdString(orgarr->rownames[i - 1]);
    }
    const double a = slopes[k + 1], b = intercepts[k + 1];
    addline(g, xmin, b + a * xmin, xmax, b + a * xmax, 1, red, dashstyle::Solid, -1);
    plotsymbols(g, px, py, 1, symbols, names, orgarr->rowcolors, false);
    plotlabels(g, px, py, blue, names, labelsCheck->isChecked(), false);
    autoscale(g, true, true);
    PaintBox1->endplot();
}

void TlinmultivarForm::filltable() {
    const NumFormat fmt = resultformat();
    const int p = N - 1;
    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    if (gridCombo->currentIndex() <= 0) {
        setgridsize(TMSFNCGrid1, 7, N);
        const char* headers[] = {"Variable", "Slope", "Error", "Intercept", "Error", "r", "p"};
        for (int c = 0; c < 7; ++c) setgridcell(TMSFNCGrid1, c, 0, headers[c]);
        for (int k = 1; k <= p; ++k) {
            setgridcell(TMSFNCGrid1, 0, k, QString::fromStdString(orgarr->colnames[k]));
            const double cells[] = {slopes[k], errslopes[k], intercepts[k], errintercepts[k], rs[k], ps[k]};
            for (int c = 0; c < 6; ++c) setgridcell(TMSFNCGrid1, c + 1, k, fmt(cells[c], 5));
        }
    } else {
        const bool residuals = gridCombo->currentIndex() == 1;
        setgridsize(TMSFNCGrid1, N, M + 1);
        for (int c = 0; c < N; ++c) setgridcell(TMSFNCGrid1, c, 0, QString::fromStdString(orgarr->colnames[c]));
        for (int r = 1; r <= M; ++r) {
            const double x = arr[r][1];
            if (ismissing(x)) {
                setgridcell(TMSFNCGrid1, 0, r, "?");
                continue;
            }
            setgridcell(TMSFNCGrid1, 0, r, fmt(x, 5));
            for (int k = 1; k <= p; ++k) {
                const double pred = intercepts[k] + slopes[k] * x;
                setgridcell(TMSFNCGrid1, k, r, fmt(residuals ? arr[r][k + 1] - pred : pred, 5));
            }
        }
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
