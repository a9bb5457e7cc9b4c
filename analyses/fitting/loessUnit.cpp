#include "analyses/fitting/loessUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analyses/fitting/loessCompute.h"
#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/valuerange.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

QString floattostr(double v) {
    QString t = QString::fromStdString(formatShortest(v));
    const char mark = localeDecimalSeparator();
    if (mark != '.') t.replace('.', QChar(mark));
    return t;
}

}  // namespace

TloessForm::TloessForm(QWidget* owner) : TanalysisForm(owner, "LOESS smoothing", "loess.html", QSize(561, 420)) {
    auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    TabControl1 = named(new QTabWidget, "TabControl1");
    auto* plotPage = new QWidget;
    auto* ph = new QHBoxLayout(plotPage);
    PaintBox1 = named(new grpaintbox(QSize(381, 345)), "PaintBox1");
    ph->addWidget(PaintBox1, 1);
    auto* panelWidget = new QWidget;
    panelWidget->setFixedWidth(160);
    auto* panel = new QVBoxLayout(panelWidget);
    panel->addWidget(new QLabel("Smoothing factor:"));
    smoothEdit = named(new QLineEdit(floattostr(0.3)), "smoothEdit");
    panel->addWidget(smoothEdit);
    computeButton = named(new QPushButton("Compute"), "computeButton");
    optimButton = named(new QPushButton("Optimize smoothing"), "optimButton");
    bootCheck = named(new QCheckBox("Bootstrap"), "bootCheck");
    labelsCheck = named(new QCheckBox("Labels"), "labelsCheck");
    pointsCheck = named(new QCheckBox("Data points"), "pointsCheck");
    pointsCheck->setChecked(true);
    flipCheck = named(new QCheckBox("Flip axes"), "flipCheck");
    reverseCheck = named(new QCheckBox("Reverse x axis"), "reverseCheck");
    graphsetButton = named(new QPushButton("Graph settings"), "graphsetButton");
    for (QWidget* w : std::initializer_list<QWidget*>{computeButton, optimButton, bootCheck, labelsCheck, pointsCheck,
                                                      flipCheck, reverseCheck, graphsetButton})
        panel->addWidget(w);
    panel->addStretch();
    ph->addWidget(panelWidget);
    TabControl1->addTab(plotPage, "Plot");
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    TabControl1->addTab(TMSFNCGrid1, "Numbers");
    contentLayout()->addWidget(TabControl1);

    connect(computeButton, &QPushButton::clicked, this, &TloessForm::compute);
    connect(optimButton, &QPushButton::clicked, this, &TloessForm::optimButtonClick);
    connect(bootCheck, &QCheckBox::toggled, this, &TloessForm::compute);
    for (QCheckBox* c : {labelsCheck, pointsCheck, flipCheck, reverseCheck})
        connect(c, &QCheckBox::toggled, this, &TloessForm::columnsplot);
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TloessForm::~TloessForm() = default;

QWidget* TloessForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(PaintBox1) : TMSFNCGrid1;
}

void TloessForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    if (fresh->numcolumns != 2) {
        showError("Two columns must be selected");
        mainForm->freearray(fresh);
        return;
    }
    const int n = fresh->numrows;
    TarrayD org1(n + 1), org2(n + 1);
    std::vector<double> xs, pos;
    for (int r = 1; r <= n; ++r) {
        org1[r] = fresh->arr[r][1];
        org2[r] = fresh->arr[r][2];
        if (!ismissing(org1[r]) && !ismissing(org2[r])) {
            xs.push_back(org1[r]);
            pos.push_back(r);
        }
    }
    // Without a complete row there is nothing to smooth.
    if (xs.empty()) {
        showError("No valid data in array");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    N = n;
    nomiss = static_cast<int>(xs.size());
    vec1org = org1;
    vec2org = org2;
    vec1 = TarrayD::fromRange(xs.begin(), xs.end());
    orgpos = TarrayD::fromRange(pos.begin(), pos.end());
    sortvec2(nomiss, vec1, orgpos);
    vec2 = TarrayD(nomiss + 1);
    for (int j = 1; j <= nomiss; ++j) vec2[j] = vec2org[static_cast<int>(orgpos[j])];
    smoothfact = 0.3;
    smoothEdit->setText(floattostr(smoothfact));
    compute();
    show();
}

void TloessForm::setrunning(bool running) {
    // The optimisation and the bootstrap let the event loop run; every
    // control that would start a second run is off meanwhile.
    setBusy(running);
    computeButton->setEnabled(!running);
    optimButton->setEnabled(!running);
    bootCheck->setEnabled(!running);
    TMSFNCProgressBar1->setRange(0, 100);
    TMSFNCProgressBar1->setValue(0);
}

void TloessForm::compute() {
    if (processing || !arr) return;
    double v = 0;
    if (parseNumber(smoothEdit->text().toStdString(), localeDecimalSeparator(), v)) smoothfact = v;
    loesssmooth(vec1, vec2, nomiss, smoothfact, ys, res);
    haveboot = false;
    if (bootCheck->isChecked()) {
        setrunning(true);
        loessbootstrap(vec1, vec2, nomiss, smoothfact, ys, res,
                       [this](int percent) {
                           TMSFNCProgressBar1->setValue(percent);
                           letEventLoopRun();
                       },
                       bootlo, boothi);
        setrunning(false);
        haveboot = true;
    }
    columnsplot();
    fillgrid();
}

void TloessForm::optimButtonClick() {
    if (processing || !arr) return;
    setrunning(true);
    const TarrayI perm = loessfoldorder(nomiss);
    TarrayD scores;
    const double best = loessoptimize(vec1, vec2, nomiss, perm,
                                      [this](int percent) {
                                          TMSFNCProgressBar1->setValue(percent);
                                          letEventLoopRun();
                                      },
                                      scores);
    setrunning(false);
    smoothEdit->setText(floattostr(best));
    compute();
}

void TloessForm::fillgrid() {
    const bool boot = bootCheck->isChecked() && haveboot;
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, boot ? 7 : 5, nomiss + 1);
    setgridcell(TMSFNCGrid1, 1, 0, QString::fromStdString(arr->colnames[0]));
    setgridcell(TMSFNCGrid1, 2, 0, QString::fromStdString(arr->colnames[1]));
    setgridcell(TMSFNCGrid1, 3, 0, "LOESS");
    setgridcell(TMSFNCGrid1, 4, 0, "Residual");
    if (boot) {
        setgridcell(TMSFNCGrid1, 5, 0, "2.5 percentile");
        setgridcell(TMSFNCGrid1, 6, 0, "97.5 percentile");
    }
    for (int j = 1; j <= nomiss; ++j) {
        const std::size_t row = static_cast<std::size_t>(orgpos[j]);
        if (row >= 1 && row <= arr->rownames.size())
            setgridcell(TMSFNCGrid1, 0, j, QString::fromStdString(arr->rownames[row - 1]));
        setgridcell(TMSFNCGrid1, 1, j, floattostr(vec1[j]));
        setgridcell(TMSFNCGrid1, 2, j, floattostr(vec2[j]));
        setgridcell(TMSFNCGrid1, 3, j, floattostr(ys[j]));
        setgridcell(TMSFNCGrid1, 4, j, floattostr(res[j]));
        if (boot) {
            setgridcell(TMSFNCGrid1, 5, j, floattostr(bootlo[j]));
            setgridcell(TMSFNCGrid1, 6, j, floattostr(boothi[j]));
        }
    }
}

void TloessForm::columnsplot() {
    if (!arr || ys.length() < static_cast<std::size_t>(nomiss + 1)) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.filledpoly = true;
    }
    const bool flip = flipCheck->isChecked();
    const QString xname = QString::fromStdString(arr->colnames[0]), yname = QString::fromStdString(arr->colnames[1]);
    g.xlabeltext = flip ? yname : xname;
    g.ylabeltext = flip ? xname : yname;
    g.reversex = reverseCheck->isChecked();
    setscale(g);
    if (bootCheck->isChecked() && haveboot) {
        if (g.filledpoly) {
            std::vector<double> px, py;
            for (int j = 1; j <= nomiss; ++j) {
                px.push_back(vec1[j]);
                py.push_back(bootlo[j]);
            }
            for (int j = nomiss; j >= 1; --j) {
                px.push_back(vec1[j]);
                py.push_back(boothi[j]);
            }
            if (flip) std::swap(px, py);
            grobject o;
            o.otyp = otype::Polygon;
            o.tag = 1;
            o.Color = 0xFFFF0000u;
            o.fillColor = 0xFFFF0000u;
            o.style = dashstyle::Solid;
            o.colormapped = false;
            o.transparent = true;
            o.nostroke = true;
            o.force_nofill = false;
            o.pointlistx = makepointlist(std::move(px));
            o.pointlisty = makepointlist(std::move(py));
            g.grobjects.push_back(std::move(o));
        } else {
            addpolyline(g, vec1, bootlo, 2, 0xFF0000FFu, dashstyle::Solid, flip, -1);
            addpolyline(g, vec1, boothi, 2, 0xFF0000FFu, dashstyle::Solid, flip, -1);
        }
    }
    addpolyline(g, vec1, ys, 2, 0xFFFF0000u, dashstyle::Solid, flip, -1);
    QStringList names, symbols;
    for (const std::string& s : arr->rownames) names << QString::fromStdString(s);
    for (const std::string& s : arr->rowsymbols) symbols << QString::fromStdString(s);
    if (pointsCheck->isChecked()) plotsymbols(g, vec1org, vec2org, 2, symbols, names, arr->rowcolors, flip);
    plotlabels(g, vec1org, vec2org, 0xFF0000FFu, names, labelsCheck->isChecked(), flip);
    autoscale(g, flip, !flip);
    PaintBox1->endplot();
}

}  // namespace stelk
