#include "analyses/morphometrics/landtpsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "analyses/morphometrics/landtpsCompute.h"
#include "app/mainUnit.h"
#include "forms/landmarkcells.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

constexpr TColor black = 0xFF000000u, maroon = 0xFF800000u;

QComboBox* combo(QVBoxLayout* panel, const char* caption, const char* name) {
    panel->addWidget(new QLabel(caption));
    auto* c = new QComboBox;
    c->setObjectName(name);
    panel->addWidget(c);
    return c;
}

// Lists the entries in a model of plain strings: the specimens of a
// selection of hundreds of thousands of rows are listed at once, where an
// item object per entry took seconds.
void setentries(QComboBox* c, QStringList entries) {
    c->setModel(new QStringListModel(std::move(entries), c));
}

QCheckBox* check(QVBoxLayout* panel, const char* caption, const char* name) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    panel->addWidget(c);
    return c;
}

grcontext& begin(grpaintbox* box, Tprocedure replot) {
    bool fresh = false;
    grcontext& g = box->beginplot(std::move(replot), &fresh);
    if (fresh) {
        g.axes = false;
        g.frame = false;
    }
    setscale(g);
    return g;
}

}  // namespace

TlandtpsForm::TlandtpsForm(QWidget* owner)
    : TordinationForm(owner, "Thin-plate spline deformation", "landspline.html", QSize(640, 480)) {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Deformation", QSize(480, 414), "PaintBox1", &panel);
    fromCombo = combo(panel, "From shape", "fromCombo");
    toCombo = combo(panel, "To shape", "toCombo");
    deformation.build(panel, "Grid", [this] { columnsplot(); });
    strainCheck = check(panel, "Principal strains", "strainCheck");
    extendxCheck = check(panel, "Extend grid x", "extendxCheck");
    extendyCheck = check(panel, "Extend grid y", "extendyCheck");
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    PaintBox2 = addgraphtab("Partial warps", QSize(480, 414), "PaintBox2", &panel);
    compoCombo = combo(panel, "Partial warp", "compoCombo");
    panel->addWidget(new QLabel("Amplification"));
    scoreSpin = new QDoubleSpinBox;
    scoreSpin->setObjectName("scoreSpin");
    scoreSpin->setRange(-10, 10);
    scoreSpin->setSingleStep(0.1);
    scoreSpin->setValue(1);
    panel->addWidget(scoreSpin);
    deformation2.build(panel, "Grid", [this] { columnsplot2(); });
    // The second tab's boxes keep the names the first tab's have, with a 2.
    deformation2.vectorCheck->setObjectName("vectorCheck2");
    deformation2.splineCheck->setObjectName("splineCheck2");
    deformation2.jacobiCheck->setObjectName("jacobiCheck2");
    deformation2.linkCheck->setObjectName("linkCheck2");
    deformation2.gridlinesSpin->setObjectName("gridlinesSpin2");
    graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");
    panel->addStretch();

    tmsfncGrid1 = addvirtualgridtab("Warp scores", "tmsfncGrid1");

    for (QComboBox* c : {fromCombo, toCombo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            columnsplot();
            columnsplot2();
            warpscores();
        });
    for (QCheckBox* c : {strainCheck, extendxCheck, extendyCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot(); });
    connect(compoCombo, &QComboBox::currentIndexChanged, this, [this] { columnsplot2(); });
    connect(scoreSpin, &QDoubleSpinBox::valueChanged, this, [this] { columnsplot2(); });
}

void TlandtpsForm::execute() {
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (fresh->numcolumns / 2 < 3) return refuse(fresh, "At least six columns (three landmarks) must be selected");
    try {
        refusemissingcells(fresh->arr, fresh->numrows, 2 * (fresh->numcolumns / 2), fresh->rownames, fresh->colnames);
    } catch (const StelkError& e) {
        return refuse(fresh, QString::fromStdString(e.what()));
    }
    adoptarray(std::move(fresh));
    M = arr->numrows;
    k = arr->numcolumns / 2;
    failedfrom_ = failedto_ = -1;
    {
        const QSignalBlocker b1(fromCombo), b2(toCombo), b3(compoCombo);
        setentries(fromCombo, QStringList{"Mean shape"} + rownames_);
        setentries(toCombo, rownames_);
        compoCombo->clear();
        compoCombo->addItem("Affine");
        for (int j = 1; j <= k - 3; ++j) compoCombo->addItem(QString("Warp %1").arg(j));
        for (QComboBox* c : {fromCombo, toCombo, compoCombo}) c->setCurrentIndex(0);
    }
    columnsplot();
    columnsplot2();
    warpscores();
    show();
}

DeformationRegion TlandtpsForm::lattice(double x0, double y0, double x1, double y1) const {
    const double fx_ = extendxCheck->isChecked() ? 1.5 : 1.25, fy_ = extendyCheck->isChecked() ? 1.5 : 1.25;
    return {false, x1 - fx_ * (x1 - x0), y1 - fy_ * (y1 - y0), x0 + fx_ * (x1 - x0), y0 + fy_ * (y1 - y0)};
}

void TlandtpsForm::columnsplot() {
    deformation.follow();
    if (!arr) return;
    grcontext& g = begin(PaintBox1, [this] { columnsplot(); });
    shapenum = toCombo->currentIndex() + 1;
    const int from = fromCombo->currentIndex();
    tpsreference(arr->arr, M, k, from, fx, fy);
    TarrayD X, Y;
    tpsrow(arr->arr, shapenum, k, X, Y);
    // A failure is shown once for a reference and target, not at every
    // redraw; nothing is drawn from a spline or warps that could not be
    // made. The principal warps depend on the reference only, but the
    // partial-warp graph needs the target's spline too.
    const bool quiet = from == failedfrom_ && toCombo->currentIndex() == failedto_;
    splineok = tpsfit(fx, fy, X, Y, k, spline, true);
    if (!splineok && !quiet) showError(QString::fromStdString(tpsrefusal(fx, fy, X, Y, k)));
    warpsok = splineok && principalwarps(spline.bendingenergy(), k, lambdaprin, gammaprin, quiet);
    failedfrom_ = warpsok ? -1 : from;
    failedto_ = warpsok ? -1 : toCombo->currentIndex();
    if (from == 0) {
        xstart = ystart = 2147483647.0;
        xend = yend = -2147483647.0;
        for (int t = 1; t <= k; ++t)
            for (const auto& [x, y] : {std::pair{fx[t], fy[t]}, std::pair{X[t], Y[t]}}) {
                xstart = std::min(xstart, x);
                xend = std::max(xend, x);
                ystart = std::min(ystart, y);
                yend = std::max(yend, y);
            }
    }
    DeformationPlot p = deformation.options();
    p.K = k;
    p.x0 = fx, p.y0 = fy, p.x1 = X, p.y1 = Y;
    p.grid = p.grid && splineok;
    DeformationRegion r = lattice(xstart, ystart, xend, yend);
    plotdeformation(g, p, r);
    if (strainCheck->isChecked() && splineok)
        for (int t = 1; t <= k; ++t) {
            double w1, w2, u11, u21, u12, u22;
            if (!principalstrains(spline, fx[t], fy[t], w1, w2, u11, u21, u12, u22, true)) continue;
            const double ax = X[t] - 0.05 * w1 * u11, ay = Y[t] - 0.05 * w1 * u21;
            addline(g, ax, ay, X[t] + 0.05 * w1 * u11, Y[t] + 0.05 * w1 * u21, 1, black, dashstyle::Solid, -1);
            addtxt(g, ax, ay, 1, black, mainForm->myfloat(w1, 4, 2), true);
            const double bx = X[t] - 0.05 * w2 * u12, by = Y[t] - 0.05 * w2 * u22;
            addline(g, bx, by, X[t] + 0.05 * w2 * u12, Y[t] + 0.05 * w2 * u22, 1, maroon, dashstyle::Solid, -1);
            addtxt(g, bx, by, 1, maroon, mainForm->myfloat(w2, 3, 2), true);
        }
    // The deformed grid is a shape, as the partial warps are: one scale for
    // both axes, the lattice filling the box rather than a range rounded
    // out to whole numbers that leaves a band of it empty.
    g.keepaspect = true;
    autoscale(g, false, false);
    PaintBox1->endplot();
}

void TlandtpsForm::columnsplot2() {
    deformation2.follow();
    if (!arr) return;
    grcontext& g = begin(PaintBox2, [this] { columnsplot2(); });
    if (warpsok) {
        TarrayD X, Y, px, py;
        tpsrow(arr->arr, shapenum, k, X, Y);
        displacedlandmarks(fx, fy, X, Y, k, spline, lambdaprin, gammaprin, compoCombo->currentIndex(),
                           scoreSpin->value(), px, py);
        double x0 = 2147483647.0, y0 = 2147483647.0, x1 = -2147483647.0, y1 = -2147483647.0;
        for (int t = 1; t <= k; ++t)
            for (const auto& [x, y] : {std::pair{fx[t], fy[t]}, std::pair{px[t], py[t]}}) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        DeformationPlot p = deformation2.options();
        p.K = k;
        p.x0 = fx, p.y0 = fy, p.x1 = px, p.y1 = py;
        DeformationRegion r = lattice(x0, y0, x1, y1);
        plotdeformation(g, p, r);
        // The warp is a shape: one scale for both axes, and the lattice
        // with its landmarks filling the box, not a range rounded out to
        // whole numbers around them.
        g.keepaspect = true;
        autoscale(g, false, false);
    }
    PaintBox2->endplot();
}

void TlandtpsForm::warpscores() {
    // A few thousand specimens of a hundred landmarks make a table of
    // hundreds of thousands of scores: the grid formats only the cells it
    // shows, from its own copy of the scores and names.
    auto scores = std::make_shared<TarrayDD>();
    const bool scored = warpsok && stelk::warpscores(arr->arr, M, k, fx, fy, gammaprin, *scores);
    const QStringList names = rownames_;
    tmsfncGrid1->setcells(2 * k - 3, M + 1, [scores, scored, names](int c, int i) -> QString {
        if (i == 0) return c % 2 == 1 ? QString("Warp %1").arg(c / 2) : QString();
        if (c == 0) return names.value(i - 1);
        return scored ? mainForm->myfloat((*scores)[i][c], 5, 2) : QString();
    });
}

}  // namespace stelk
