#include "analyses/ordination/cabfacUnit.h"

#include "forms/virtualGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/backgroundTask.h"
#include "forms/graphplace.h"
#include "forms/ordinationpages.h"
#include "forms/scoreplot.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grmst.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

constexpr TColor red = 0xFFFF0000u, blue = 0xFF0000FFu, tanfill = 0xFFD2B48Cu;
constexpr int reconPlotTab = 5, reconTab = 6;

QComboBox* addcombo(QVBoxLayout* panel, const QString& caption, const char* name) {
    panel->addWidget(new QLabel(caption));
    auto* c = new QComboBox;
    c->setObjectName(name);
    panel->addWidget(c);
    return c;
}

QCheckBox* addcheck(QVBoxLayout* panel, const QString& caption, const char* name) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    panel->addWidget(c);
    return c;
}

QString fmt(double x, int precision = 5, int digits = 2) { return mainForm->myfloat(x, precision, digits); }

}  // namespace

TcabfacForm::TcabfacForm(QWidget* owner)
    : TordinationForm(owner, "CABFAC factor analysis", "cabfac.html", QSize(597, 409)) {
    const QSize graphsize(437, 343);

    // Summary: eigenvalues, factor count and the transfer-function file.
    QVBoxLayout* options = addsummarypage(*this, summaryGrid);
    setgridsize(summaryGrid, 3, 1);
    options->addWidget(new QLabel("Varimax factors:"));
    factorsSpin = new QSpinBox;
    factorsSpin->setObjectName("factorsSpin");
    factorsSpin->setRange(2, 25);
    factorsSpin->setValue(11);
    options->addWidget(factorsSpin);
    saveButton = new QPushButton("Save transfer function");
    saveButton->setObjectName("saveButton");
    options->addWidget(saveButton);
    options->addStretch();

    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", graphsize, "PaintBox1", &panel);
    pc1Combo = addcombo(panel, "X axis:", "pc1Combo");
    pc2Combo = addcombo(panel, "Y axis:", "pc2Combo");
    addscatterlayers(panel, [this] { columnsplot1(); });
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    factorsGrid = addvirtualgridtab("Factors", "factorsGrid");

    PaintBox2 = addgraphtab("Score plot", graphsize, "PaintBox2", &panel);
    compoCombo = addcombo(panel, "Component", "compoCombo");
    graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");
    panel->addStretch();

    scoresGrid = addgridtab("Scores", "scoresGrid");

    PaintBox3 = addgraphtab("Reconstruction plot", graphsize, "PaintBox3", &panel);
    crossvalCombo = addcombo(panel, "Cross validation:", "crossvalCombo");
    crossvalCombo->addItems({"None", "Leave one out", "10-fold", "5-fold", "2-fold"});
    reconellipseCheck = addcheck(panel, "95% ellipses", "reconellipseCheck");
    reconvexCheck = addcheck(panel, "Convex hulls", "reconvexCheck");
    reconlabelsCheck = addcheck(panel, "Row labels", "reconlabelsCheck");
    recongroupCheck = addcheck(panel, "Group labels", "recongroupCheck");
    auto* statsRow = new QHBoxLayout;
    statsRow->addWidget(new QLabel("R2:"));
    r2Label = new QLabel("-");
    r2Label->setObjectName("r2Label");
    statsRow->addWidget(r2Label);
    panel->addLayout(statsRow);
    auto* rmseRow = new QHBoxLayout;
    rmseRow->addWidget(new QLabel("RMSE:"));
    rmsepLabel = new QLabel("-");
    rmsepLabel->setObjectName("rmsepLabel");
    rmseRow->addWidget(rmsepLabel);
    panel->addLayout(rmseRow);
    graphsetButton3 = addgraphsettings(panel, PaintBox3, "graphsetButton3");
    panel->addStretch();

    reconGrid = addvirtualgridtab("Reconstruction", "reconGrid");

    connect(factorsSpin, &QSpinBox::valueChanged, this, &TcabfacForm::factorsSpinChange);
    connect(saveButton, &QPushButton::clicked, this, &TcabfacForm::saveButtonClick);
    for (QComboBox* c : {pc1Combo, pc2Combo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (computed) columnsplot1();
        });
    connect(compoCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed) columnsplot2();
    });
    connect(crossvalCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed) columnsplot3();
    });
    for (QCheckBox* c : {reconellipseCheck, reconvexCheck, reconlabelsCheck, recongroupCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot3(); });
}

struct TcabfacForm::Tmade {
    int a = 0, c = 0;
    bool labels = false;
    grobjectlist rows;  // empty: not made
};

TcabfacForm::~TcabfacForm() = default;

void TcabfacForm::execute() {
    // The decomposition lets the event loop run: a second run waits.
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    const YesNoCancel answer = askYesNoCancel("Does first column contain environmental data?");
    if (answer == YesNoCancel::Cancel) {
        if (mainForm) mainForm->freearray(fresh);
        return;
    }
    CabfacData d;
    try {
        d = cabfacprepare(fresh->arr, fresh->numrows, fresh->numcolumns, answer == YesNoCancel::Yes);
    } catch (const StelkError& e) {
        return refuse(fresh, QString::fromStdString(e.what()));
    }
    // With the bar and Stop, the window answering before and after it; a
    // stopped one leaves the window with its earlier selection and results.
    // The rotation and transfer function of the starting factor count run
    // in the same busy block, the window answering between the steps: on
    // a large selection they take as long as the decomposition.
    CabfacEigen e;
    CabfacModel m;
    int fn = 0, most = 1;
    Tselectiontexts texts;
    auto made = std::make_unique<Tmade>();
    if (!runbusy([&](const BusyProgress& progress) {
            e = cabfacdecompose(d.abund, d.M, d.N, false, nlprogress(progress));
            progress(-1);
            const bool labels = labelsCheck->isChecked();
            // The model, the rows' names and the scatter plot's marks take a
            // while of their own on hundreds of thousands of rows: they are
            // made on the pool, the window answering meanwhile.
            runpooled([&] {
                // The rotation can only turn factors that exist, so the count
                // is also held to the retained eigenvectors.
                most = std::max(1, std::min({d.N, 10, cabfacretained(e.lambda, d.N)}));
                fn = std::min(d.N < 4 ? d.N : 4, most);
                m = cabfacmodel(d, e, fn, false);
                texts = selectiontexts(*fresh);
                // The scatter plot's largest parts, on the factors it opens with.
                const int items = cabfacfactorlist(e.lambda, d.N, fn);
                made->a = 1;
                made->c = items > 1 ? 2 : 1;
                if (items < 1 || made->c > m.k) return;
                made->labels = labels;
                TarrayD x(static_cast<std::size_t>(d.M) + 1), y(static_cast<std::size_t>(d.M) + 1);
                for (int i = 1; i <= d.M; ++i) {
                    x[i] = m.F[i][made->a];
                    y[i] = m.F[i][made->c];
                }
                grcontext scratch;
                plotscoresymbols(scratch, x, y, texts.rowsymbols, texts.rownames, fresh->rowcolors);
                plotlabels(scratch, x, y, blue, texts.rownames, made->labels, false);
                made->rows = std::move(scratch.grobjects);
            }, progress);
        })) {
        if (mainForm) mainForm->freearray(fresh);
        return;
    }
    adoptarray(std::move(fresh), std::move(texts));
    made_ = std::move(made);
    // Nothing may be recomputed from the earlier selection's decomposition
    // while the new one is being set up.
    computed = false;
    cdata = std::move(d);
    eig = std::move(e);

    saveButton->setEnabled(cdata.hasenv);
    TabControl1->setTabEnabled(reconPlotTab, cdata.hasenv);
    TabControl1->setTabEnabled(reconTab, cdata.hasenv);

    factorsn = fn;
    {
        const QSignalBlocker block(factorsSpin);
        factorsSpin->setRange(std::min(2, most), most);
        factorsSpin->setValue(factorsn);
    }

    setgridsize(summaryGrid, 3, 1);
    setgridcell(summaryGrid, 0, 0, "PC");
    setgridcell(summaryGrid, 1, 0, "Eigenvalue");
    setgridcell(summaryGrid, 2, 0, "% variance");
    compute(&m);
    show();
}

bool TcabfacForm::compute(CabfacModel* ready) {
    if (!arr) return false;
    // A new factor count's rotation runs with the bar and Stop; stopped, the
    // window keeps the results of the count before.
    CabfacModel m;
    if (ready)
        m = std::move(*ready);
    else if (!runbusy([&](const BusyProgress& progress) {
                 runpooled([&] { m = cabfacmodel(cdata, eig, factorsn, false); }, progress);
             }, {factorsSpin}))
        return false;
    const int N = cdata.N;
    const int r = cabfacretained(eig.lambda, N);
    summaryGrid->clearContents();
    setgridsize(summaryGrid, 3, r + 1);
    setgridcell(summaryGrid, 0, 0, "PC");
    setgridcell(summaryGrid, 1, 0, "Eigenvalue");
    setgridcell(summaryGrid, 2, 0, "% variance");
    const QChar sep = QChar::fromLatin1(localeDecimalSeparator());
    for (int p = 1; p <= r; ++p) {
        setgridcell(summaryGrid, 0, p, QString::number(p));
        setgridcell(summaryGrid, 1, p, fmt(eig.lambda[p]));
        setgridcell(summaryGrid, 2, p,
                    QString::number(eig.lambda[p] * 100 / eig.eigtotal, 'f', 2).replace(QLatin1Char('.'), sep));
    }

    const int items = cabfacfactorlist(eig.lambda, N, factorsn);
    for (QComboBox* c : {pc1Combo, pc2Combo, compoCombo}) {
        const QSignalBlocker block(c);
        c->clear();
        for (int p = 1; p <= items; ++p) c->addItem(QString("Fac %1").arg(p));
        c->setCurrentIndex(c == pc2Combo && c->count() > 1 ? 1 : 0);
    }

    mdl = std::move(m);
    computed = true;
    columnsplot1();
    columnsplot2();
    if (cdata.hasenv) columnsplot3();
    fillfactors();
    fillscores();
    if (cdata.hasenv) fillenv();
    return true;
}

void TcabfacForm::factorsSpinChange() {
    const int was = factorsn;
    factorsn = factorsSpin->value();
    if (!computed || compute()) return;
    factorsn = was;
    const QSignalBlocker block(factorsSpin);
    factorsSpin->setValue(was);
}

void TcabfacForm::saveButtonClick() {
    if (!computed || !cdata.hasenv) return;
    const QString filename = getSaveFileName("Save transfer function", QString());
    if (filename.isEmpty()) return;
    const std::string text = formats::cabfactransfertext(cabfactransfer(cdata, eig, mdl), localeDecimalSeparator());
    // Written whole or not at all: a failed save keeps the earlier file.
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly)) {
        showError(QString("Cannot create file \"%1\". %2").arg(filename, file.errorString()));
        return;
    }
    const auto size = static_cast<qint64>(text.size());
    if (file.write(text.data(), size) != size || !file.commit())
        showError(QString("Cannot write file \"%1\". %2").arg(filename, file.errorString()));
}

// The tables of rows format only the cells on view: a sheet of hundreds of
// thousands of samples shows them at once.
void TcabfacForm::fillfactors() {
    if (!computed) return;
    const int M = cdata.M, k = mdl.k;
    factorsGrid->setcells(k + 1, M + 1, [this, F = mdl.F](int col, int row) -> QString {
        if (row == 0) return col == 0 ? QString() : QString("Factor %1").arg(col);
        return col == 0 ? rowname(row) : fmt(F[row][col]);
    });
}

void TcabfacForm::fillscores() {
    if (!computed) return;
    const int N = cdata.N, k = mdl.k, first = cdata.hasenv ? 1 : 0;
    scoresGrid->clearContents();
    setgridsize(scoresGrid, k + 1, N + 1);
    for (int j = 1; j <= k; ++j) setgridcell(scoresGrid, j, 0, QString("Factor %1").arg(j));
    for (int i = 1; i <= N; ++i) {
        setgridcell(scoresGrid, 0, i, colname(i + first));
        for (int j = 1; j <= k; ++j) setgridcell(scoresGrid, j, i, fmt(mdl.A[i][j]));
    }
}

void TcabfacForm::fillenv() {
    if (!computed || !cdata.hasenv) return;
    const int M = cdata.M;
    // Without a fitted transfer function only the headings remain.
    const int rows = mdl.fitted ? M + 1 : 1;
    reconGrid->setcells(4, rows, [this, env = cdata.env, fitted = mdl.Yhatct](int col, int row) -> QString {
        if (row == 0) {
            static const char* const heads[] = {"", "", "Reconstructed", "Residual"};
            return col == 1 ? colname(1) : QString(heads[col]);
        }
        switch (col) {
            case 0: return rowname(row);
            case 1: return fmt(env[row]);
            case 2: return fmt(fitted[row]);
            default: return fmt(fitted[row] - env[row]);
        }
    });
}

void TcabfacForm::columnsplot1() {
    if (!computed || pc1Combo->count() == 0) return;
    grcontext& g = begincentredplot(PaintBox1, {});
    setscale(g);
    g.legend = grouplegendCheck->isChecked();
    const int M = cdata.M;
    const int a = pc1Combo->currentIndex() + 1, c = pc2Combo->currentIndex() + 1;
    g.xlabeltext = QString("Factor %1").arg(a);
    g.ylabeltext = QString("Factor %1").arg(c);
    TarrayD x(static_cast<std::size_t>(M) + 1), y(static_cast<std::size_t>(M) + 1);
    for (int i = 1; i <= M; ++i) {
        x[i] = mdl.F[i][a];
        y[i] = mdl.F[i][c];
    }
    if (made_ && !made_->rows.empty() && made_->a == a && made_->c == c && made_->labels == labelsCheck->isChecked() &&
        g.grobjects.empty()) {
        g.grobjects = std::move(made_->rows);
    } else {
        plotscoresymbols(g, x, y);
        plotscorelabels(g, x, y);
    }
    if (made_) made_->rows = grobjectlist();
    if (convexCheck->isChecked()) plotscorehulls(g, x, y);
    if (ellipseCheck->isChecked()) plotscoreellipses(g, x, y);
    // The tree joins the points as they lie in the plot plane.
    if (mstCheck->isChecked()) plotmst(g, x, y, M, TarrayDD(), false, false);
    if (grouplabelsCheck->isChecked()) plotscoregrouplabels(g, x, y);
    if (grouplegendCheck->isChecked()) plotscorelegend(g, x, y);
    autoscale(g, true, true);
    PaintBox1->endplot();
}

void TcabfacForm::columnsplot2() {
    if (!computed || compoCombo->count() == 0) return;
    const int N = cdata.N, c = compoCombo->currentIndex() + 1, first = cdata.hasenv ? 1 : 0;
    TarrayD h(static_cast<std::size_t>(N) + 1);
    QStringList names;
    for (int i = 1; i <= N; ++i) {
        h[i] = mdl.A[i][c];
        names << colname(i + first);
    }
    plotloadingbars(PaintBox2, h, names, tanfill, "Score");
}

void TcabfacForm::columnsplot3() {
    if (!computed || !cdata.hasenv) return;
    bool fresh = false;
    grcontext& g = PaintBox3->beginplot({}, &fresh);
    if (fresh) {
        g.xlabeltext = colname(1);
        g.ylabeltext = "Reconstructed";
    }
    const int M = cdata.M;
    if (!mdl.fitted) {
        // The coefficients of an unsolved system mean nothing: no statistics,
        // no points, only the empty axes.
        pred = TarrayD();
        r2Label->setText("-");
        rmsepLabel->setText("-");
        setscale(g);
        endplotonview(PaintBox3);
        return;
    }
    pred = cabfaccrossvalidate(cdata, mdl, static_cast<CabfacCrossval>(crossvalCombo->currentIndex()), false);
    double r2 = 0, rmse = 0;
    const std::string problem = cabfacfitstats(cdata.env, pred, M, r2, rmse);
    if (!problem.empty()) {
        showError(QString::fromStdString(problem));
        return;
    }
    r2Label->setText(fmt(r2));
    rmsepLabel->setText(fmt(rmse, 4, 4));

    setscale(g);
    double lo = cdata.env[1], hi = cdata.env[1];
    for (int i = 2; i <= M; ++i) {
        lo = std::min(lo, cdata.env[i]);
        hi = std::max(hi, cdata.env[i]);
    }
    addline(g, lo, lo, hi, hi, 1, red, dashstyle::Solid, -1);
    plotscoresymbols(g, cdata.env, pred);
    QStringList names;
    for (int i = 1; i <= M; ++i) names << rowname(i);
    plotlabels(g, cdata.env, pred, blue, names, reconlabelsCheck->isChecked(), false);
    if (reconvexCheck->isChecked()) plotscorehulls(g, cdata.env, pred);
    if (reconellipseCheck->isChecked()) plotscoreellipses(g, cdata.env, pred);
    if (recongroupCheck->isChecked()) plotscoregrouplabels(g, cdata.env, pred);
    autoscale(g, true, true);
    // The reconstruction of every row, on a page the window does not open
    // at: drawn when that page is opened.
    endplotonview(PaintBox3);
}

}  // namespace stelk
