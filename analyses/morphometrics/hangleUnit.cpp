#include "analyses/morphometrics/hangleUnit.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "analyses/morphometrics/landmarkplots.h"
#include "analyses/morphometrics/outlineplot.h"
#include "app/mainUnit.h"
#include "forms/landmarkcells.h"
#include "forms/optionpanel.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

ThangleForm::ThangleForm(QWidget* owner)
    : TtabbedForm(owner, "Hangle Fourier shape analysis", "hangle.html", QSize(640, 480)) {
    TabItemCoeff = new QWidget;
    auto* coeffRow = new QHBoxLayout(TabItemCoeff);
    coeffGrid = makeResultGrid("coeffGrid", TabItemCoeff);
    coeffGrid->setSelectionMode(QAbstractItemView::NoSelection);
    coeffRow->addWidget(coeffGrid, 1);
    auto* coeffPanel = new QVBoxLayout;
    coeffRow->addLayout(coeffPanel);
    QStringList starts, passes;
    for (const char* c : hanglestartcaptions()) starts << c;
    for (int n : hanglesmoothpasses()) passes << QString::number(n);
    startCombo = addcombo(coeffPanel, "Starting point normal.:", starts, static_cast<int>(HangleStart::Hmatch),
                          "startCombo");
    smoothCombo = addcombo(coeffPanel, "Smooth at least N times:", passes, 2, "smoothCombo");
    coeffPanel->addStretch();
    addtab(TabItemCoeff, "Coefficients", coeffGrid);

    // The Shapes page copies nothing, so it is laid out here rather than as
    // a graph page.
    TabItemShapes = new QWidget;
    auto* shapesRow = new QHBoxLayout(TabItemShapes);
    PaintBox1 = new grpaintbox(QSize(381, 343), TabItemShapes);
    PaintBox1->setObjectName("PaintBox1");
    shapesRow->addWidget(PaintBox1, 1);
    auto* shapesPanel = new QVBoxLayout;
    shapesRow->addLayout(shapesPanel);
    shapeCombo = addcombo(shapesPanel, "Shape:", {}, -1, "shapeCombo");
    modeSpin = addspin(shapesPanel, "Modes:", 1, hangleNFREQ, 5, "modeSpin");
    graphsetButton = addgraphsettings(shapesPanel, PaintBox1, "graphsetButton");
    shapesPanel->addStretch();
    addtab(TabItemShapes, "Shapes", nullptr);

    AniIndicator1 = makeBusyIndicator();

    for (QComboBox* c : {startCombo, smoothCombo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { compute(); });
    connect(shapeCombo, &QComboBox::currentIndexChanged, this, [this] { drawshape(); });
    connect(modeSpin, &QSpinBox::valueChanged, this, [this] { drawshape(); });
}

HangleOptions ThangleForm::options() const {
    HangleOptions o;
    o.start = static_cast<HangleStart>(startCombo->currentIndex());
    o.nadj = hanglesmoothpasses()[static_cast<std::size_t>(std::max(0, smoothCombo->currentIndex()))];
    return o;
}

void ThangleForm::execute() {
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    HangleData d;
    try {
        d = packhanglerows(*fresh);
    } catch (const StelkError& e) {
        return refuse(fresh, QString::fromStdString(e.what()));
    }
    // A window on screen keeps its table, drawing and data until the new
    // outlines are computed; a new window shows while it computes.
    if (!computed) show();
    HangleResult r;
    if (!run(d, r)) {
        mainForm->freearray(fresh);
        if (!computed) hide();
        return;
    }
    adoptarray(std::move(fresh));
    packed = std::move(d);
    res = std::move(r);
    computed = true;
    // The new outlines get a new graph with the default settings.
    PaintBox1->releasegraph();
    {
        const QSignalBlocker block(shapeCombo);
        shapeCombo->clear();
        for (const std::string& name : packed.rownames) shapeCombo->addItem(QString::fromStdString(name));
        shapeCombo->setCurrentIndex(0);
    }
    fillgrid();
    show();
    drawshape();
}

bool ThangleForm::run(const HangleData& d, HangleResult& r) {
    const HangleOptions o = options();
    // Warnings come per outline: a table of thousands of rough outlines
    // would otherwise ask the user to dismiss thousands of boxes. The first
    // few are shown as they come, the rest are counted in one box.
    constexpr int shownWarnings = 5;
    int warnings = 0;
    const bool done = runspinning(
        *this, AniIndicator1,
        [&](const std::function<void(int)>& progress) {
            // The event loop runs at the computation's fixed points, but not
            // more often than every 20 ms: the matching has many.
            QElapsedTimer clock;
            clock.start();
            HangleHooks hooks;
            hooks.message = [&warnings](const std::string& text) {
                if (++warnings <= shownWarnings) showError(QString::fromStdString(text));
            };
            hooks.pump = [&] {
                if (clock.elapsed() < 20) return;
                progress(-1);
                clock.restart();
            };
            r = computeHangle(d, o, hooks);
        },
        {startCombo, smoothCombo});
    if (warnings > shownWarnings)
        showError(QString("%1 further warnings were not shown.").arg(warnings - shownWarnings));
    return done;
}

void ThangleForm::compute() {
    if (!computed || processing) return;
    HangleResult r;
    if (!run(packed, r)) return;
    res = std::move(r);
    fillgrid();
    drawshape();
}

void ThangleForm::fillgrid() {
    coeffGrid->setUpdatesEnabled(false);
    coeffGrid->clearContents();
    setgridsize(coeffGrid, 2 * hangleNFREQ + 1, res.Marr + 1);
    for (int f = 2; f <= hangleNFREQ + 1; ++f) {
        setgridcell(coeffGrid, 2 * f - 3, 0, QString("cos %1").arg(f));
        setgridcell(coeffGrid, 2 * f - 2, 0, QString("sin %1").arg(f));
    }
    for (int r = 1; r <= res.Marr; ++r) {
        setgridcell(coeffGrid, 0, r, QString::fromStdString(nameof(packed.rownames, r)));
        for (int f = 2; f <= hangleNFREQ + 1; ++f) {
            setgridcell(coeffGrid, 2 * f - 3, r, mainForm->myfloat(res.outcoeffsre[r][f - 1], 6, 2));
            setgridcell(coeffGrid, 2 * f - 2, r, mainForm->myfloat(res.outcoeffsim[r][f - 1], 6, 2));
        }
    }
    coeffGrid->setUpdatesEnabled(true);
}

void ThangleForm::drawshape() {
    if (!computed) return;
    const int r = shapeCombo->currentIndex() + 1;
    if (r < 1 || r > res.Marr) return;
    TarrayD x, y;
    switch (hangleoutline(&res.outcoeffsre[r][1], &res.outcoeffsim[r][1], modeSpin->value(), x, y)) {
        case HangleDraw::Singular:
            showError(hanglesingularmessage);
            return;
        case HangleDraw::NotClosed:
            showError("The outline could not be closed");
            return;
        case HangleDraw::Drawn:
            break;
    }
    plotoutline(PaintBox1, [this] { drawshape(); }, x, y, hangleNFFT + 1, QString("Shape %1").arg(r));
}

}  // namespace stelk
