#include "analyses/morphometrics/eigenshapesUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "analyses/morphometrics/landmarkplots.h"
#include "analyses/morphometrics/outlineplot.h"
#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "forms/optionpanel.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

namespace {

// Refills a list without drawing (the computation draws everything once
// its results are complete).
void refill(QComboBox* c, const QStringList& items, int select) {
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(items);
    c->setCurrentIndex(select);
}

}  // namespace

TeigenshapesForm::TeigenshapesForm(QWidget* owner)
    : TordinationForm(owner, "Eigenshapes", "eigenshapes.html", QSize(640, 480)) {
    auto* summaryPage = new QWidget;
    auto* summaryRow = new QHBoxLayout(summaryPage);
    summaryGrid = makeResultGrid("summaryGrid", summaryPage);
    summaryRow->addWidget(summaryGrid, 1);
    auto* options = new QVBoxLayout;
    summaryRow->addLayout(options);
    closedCheck = addcheck(options, "Closed outline", "closedCheck", false);
    groupsCombo = addcombo(options, "Groups", {"Disregard", "Within-group", "Between-group"}, 0, "groupsCombo");
    groupsCombo->setEnabled(false);
    recomputeButton = new QPushButton("Compute");
    recomputeButton->setObjectName("recomputeButton");
    options->addWidget(recomputeButton);
    pointNLabel = addvaluelabel(options, "Interpolated points:", "pointNLabel", QString());
    options->addStretch();
    addtab(summaryPage, "Summary", summaryGrid);

    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", QSize(480, 414), "PaintBox1", &panel);
    pc1Combo = addcombo(panel, "X axis:", {}, -1, "pc1Combo");
    pc2Combo = addcombo(panel, "Y axis:", {}, -1, "pc2Combo");
    // The score layers of the frame that this window offers.
    ellipseCheck = addcheck(panel, "95% ellipses", "ellipseCheck", false);
    convexCheck = addcheck(panel, "Convex hulls", "convexCheck", false);
    mstCheck = addcheck(panel, "Min. spanning tree", "mstCheck", false);
    labelsCheck = addcheck(panel, "Row labels", "labelsCheck", false);
    scaleCheck = addcheck(panel, "Eigenvalue scale", "scaleCheck", false);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    TMSFNCGrid1 = addvirtualgridtab("Scores", "TMSFNCGrid1");

    PaintBox2 = addgraphtab("Deformations", QSize(480, 414), "PaintBox2", &panel);
    shapeCombo = addcombo(panel, "Component:", {}, -1, "shapeCombo");
    panel->addWidget(new QLabel("Score"));
    scoreSpin = new QDoubleSpinBox;
    scoreSpin->setObjectName("scoreSpin");
    scoreSpin->setRange(-10, 10);
    scoreSpin->setSingleStep(0.1);
    scoreSpin->setDecimals(2);
    scoreSpin->setValue(0.1);
    panel->addWidget(scoreSpin);
    eigenvalCheck = addcheck(panel, "Eigenvalue scale", "eigenvalCheck", false);
    graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");
    panel->addStretch();

    PaintBox3 = addgraphtab("Scree plot", QSize(480, 414), "PaintBox3", &panel);
    brstickCheck = addcheck(panel, "Broken stick", "brstickCheck", false);
    graphsetButton3 = addgraphsettings(panel, PaintBox3, "graphsetButton3");
    panel->addStretch();

    connect(recomputeButton, &QPushButton::clicked, this, [this] { recompute(); });
    for (QComboBox* c : {pc1Combo, pc2Combo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { columnsplot1(); });
    for (QCheckBox* c : {ellipseCheck, convexCheck, mstCheck, labelsCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot1(); });
    // The scale applies to the scores wherever they are shown: the plot and
    // the Scores table change together.
    connect(scaleCheck, &QCheckBox::toggled, this, [this] {
        columnsplot1();
        fillscoretable();
    });
    connect(shapeCombo, &QComboBox::currentIndexChanged, this, [this] { columnsplot2(); });
    connect(scoreSpin, &QDoubleSpinBox::valueChanged, this, [this] { columnsplot2(); });
    connect(eigenvalCheck, &QCheckBox::toggled, this, [this] { columnsplot2(); });
    connect(brstickCheck, &QCheckBox::toggled, this, [this] { columnsplot3(); });
}

void TeigenshapesForm::execute() {
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    try {
        checkeigenshapes(*fresh);
    } catch (const StelkError& e) {
        return refuse(fresh, QString::fromStdString(e.what()));
    }
    // Shown first, so that its Stop can be reached.
    show();
    startcompute(std::move(fresh));
}

void TeigenshapesForm::recompute() {
    if (!arr || processing) return;
    startcompute(nullptr);
}

void TeigenshapesForm::startcompute(TmyarrayP fresh) {
    // Thousands of outlines take a while: the computation runs in the
    // background with the bar and Stop, on its own copy of the data, and
    // the window shows its earlier results until the new ones are complete.
    EigenshapesOptions o;
    o.closed = closedCheck->isChecked();
    o.groups = static_cast<ShapeGroups>(groupsCombo->currentIndex());
    const bool newselection = fresh != nullptr;
    auto data = newselection ? std::make_shared<TmyarrayP>(std::move(fresh))
                             : std::make_shared<TmyarrayP>(std::make_unique<Tmyarray>(*arr));
    struct Outcome {
        EigenshapesResult r;
        bool halted = false;
        QString refusal;
    };
    auto out = std::make_shared<Outcome>();
    startbackground(
        [data, o, out](const BusyProgress& progress) {
            try {
                out->r = computeEigenshapes(**data, o, progress);
                progress(-1);
            } catch (const ComputationStopped&) {
                out->halted = true;
            } catch (const StelkError& e) {
                out->refusal = QString::fromStdString(e.what());
            }
        },
        [this, data, out, newselection] {
            if (!out->refusal.isEmpty()) showError(out->refusal);
            const bool failed = !out->refusal.isEmpty() || out->r.err != 0;
            if (out->halted || failed) {
                if (failed) err = 1;
                // A window that shows results goes on showing them, with the
                // data they came from, and Compute works on those; one
                // without results takes the new data, so that Compute can
                // run on them again (stopped, too: its Compute would
                // otherwise have no data to run on).
                if (newselection && !computed) takeselection(std::move(*data));
                return;
            }
            if (newselection) takeselection(std::move(*data));
            showresults(std::move(out->r));
        },
        {recomputeButton});
}

void TeigenshapesForm::takeselection(TmyarrayP fresh) {
    if (arr) mainForm->freearray(arr);
    adoptarray(std::move(fresh));
    groupsCombo->setEnabled(arr->numgroups1 > 1);
}

void TeigenshapesForm::showresults(EigenshapesResult r) {
    err = 0;
    // The score table's cells read the results: emptied before they go.
    clearcomponenttable(TMSFNCGrid1);
    res = std::move(r);
    computed = true;

    QStringList axes, shapes;
    for (int k = 1; k <= res.pca.naxes; ++k) {
        axes << QString("PC %1").arg(k);
        if (k <= 10) shapes << QString("PC %1").arg(k);
    }
    refill(pc1Combo, axes, 0);
    refill(pc2Combo, axes, axes.size() > 1 ? 1 : 0);
    refill(shapeCombo, shapes, 0);

    const int n = res.pca.numcomp;
    summaryGrid->setUpdatesEnabled(false);
    summaryGrid->clearContents();
    setgridsize(summaryGrid, 3, n + 1);
    setgridcell(summaryGrid, 0, 0, "PC");
    setgridcell(summaryGrid, 1, 0, "Eigenvalue");
    setgridcell(summaryGrid, 2, 0, "% variance");
    for (int k = 1; k <= n; ++k) {
        setgridcell(summaryGrid, 0, k, QString::number(k));
        setgridcell(summaryGrid, 1, k, mainForm->myfloat(res.pca.d[k], 6, 2));
        setgridcell(summaryGrid, 2, k, mainForm->myfloat(100 * res.pca.d[k] / res.pca.total, 5, 2));
    }
    summaryGrid->setUpdatesEnabled(true);

    // Every graph is drawn from the eigenvectors after their sign rule.
    columnsplot1();
    columnsplot2();
    columnsplot3();
    fillscoretable();
    pointNLabel->setText(QString::number(res.max));
}

void TeigenshapesForm::fillscoretable() {
    if (!computed) return;
    const bool scaled = scaleCheck->isChecked();
    QStringList heads;
    for (int c = 1; c <= res.pca.numcomp; ++c) heads << QString("PC %1").arg(c);
    fillcomponenttable(TMSFNCGrid1, rownames_, heads, [this, scaled](int i, int c) { return shapescore(res.pca, i, c, scaled); });
}

void TeigenshapesForm::columnsplot1() {
    if (!computed || pc1Combo->count() == 0 || pc2Combo->count() == 0) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot1(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.centerAx = true;
    }
    setscale(g);
    const int a = pc1Combo->currentIndex() + 1, b = pc2Combo->currentIndex() + 1;
    g.xlabeltext = QString("Component %1").arg(a);
    g.ylabeltext = QString("Component %1").arg(b);
    const bool scaled = scaleCheck->isChecked();
    const int M = res.M;
    TarrayD x(static_cast<std::size_t>(M) + 1, 0.0), y(x);
    for (int i = 1; i <= M; ++i) {
        x[static_cast<std::size_t>(i)] = shapescore(res.pca, i, a, scaled);
        y[static_cast<std::size_t>(i)] = shapescore(res.pca, i, b, scaled);
    }
    plotscorelayers(g, x, y, mstCheck->isChecked() ? &shapedistances(res.pca) : nullptr);
    autoscale(g, true, true);
    PaintBox1->endplot();
    // Every outline's name stays at the window's own size, as in the other
    // score plots: the plot keeps the room its labels need and scrolls.
    keeproomforlabels(PaintBox1);
}

void TeigenshapesForm::columnsplot2() {
    if (!computed || shapeCombo->count() == 0) return;
    TarrayD x, y;
    eigenshapeoutline(res, shapeCombo->currentIndex() + 1, scoreSpin->value(), eigenvalCheck->isChecked(), x, y);
    plotoutline(PaintBox2, [this] { columnsplot2(); }, x, y, res.Nang);
}

void TeigenshapesForm::columnsplot3() {
    if (!computed || res.pca.numcomp < 1) return;
    grcontext& g = beginscreeplot(PaintBox3, [this] { columnsplot3(); });
    plotscree(g, res.pca.d, res.pca.numcomp, false, TarrayD(), TarrayD(), brstickCheck->isChecked());
    PaintBox3->endplot();
}

}  // namespace stelk
