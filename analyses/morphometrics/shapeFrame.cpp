/*
 * Lays out a tabbed window for shape components and draws its graphs and tables from values that a
 * derived window supplies through virtual hooks. The constructor makes the controls and connects
 * them to the drawing methods. After a computation the derived window calls setcomponentlists,
 * which refills the lists without drawing, and then showoutputs, which redraws everything. The
 * drawing and table methods return early unless `computed` is set and `processing` is clear, so a
 * change of an option at another time does no harm to what is shown. Result arrays count from 1,
 * items of the combo boxes from 0.
 */
#include "analyses/morphometrics/shapeFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grmst.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"

namespace stelk {

namespace {

// The state is set before the caller can connect a handler, so a default of true triggers no
// drawing.
QCheckBox* check(QVBoxLayout* panel, const QString& caption, const char* name, bool on) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    c->setChecked(on);
    panel->addWidget(c);
    return c;
}

// The list is returned empty; setcomponentlists fills it after a computation, and until then the
// count of 0 keeps the plots from being drawn.
QComboBox* combo(QVBoxLayout* panel, const QString& caption, const char* name) {
    panel->addWidget(new QLabel(caption));
    auto* c = new QComboBox;
    c->setObjectName(name);
    panel->addWidget(c);
    return c;
}

// "Score" (-10 to 10, default 0.1) under its caption.
QDoubleSpinBox* scorebox(QVBoxLayout* panel, double step) {
    panel->addWidget(new QLabel("Score"));
    auto* s = new QDoubleSpinBox;
    s->setObjectName("scoreSpin");
    s->setRange(-10, 10);
    s->setSingleStep(step);
    // Two decimals are needed for the 0.01 step that the outline window uses; with one decimal
    // such a step would be rounded away.
    s->setDecimals(2);
    s->setValue(0.1);
    panel->addWidget(s);
    return s;
}

constexpr TColor green = 0xFF008000u, blue = 0xFF0000FFu;

}  // namespace

void TdeformationPanel::build(QVBoxLayout* panel, const QString& gridcaption, const std::function<void()>& replot) {
    vectorCheck = check(panel, "Vectors", "vectorCheck", true);
    splineCheck = check(panel, gridcaption, "splineCheck", true);
    jacobiCheck = check(panel, "Expansion factors", "jacobiCheck", false);
    linkCheck = check(panel, "Links", "linkCheck", true);
    panel->addWidget(new QLabel("Grid lines"));
    gridlinesSpin = new QSpinBox;
    gridlinesSpin->setObjectName("gridlinesSpin");
    gridlinesSpin->setRange(4, 50);
    gridlinesSpin->setValue(20);
    panel->addWidget(gridlinesSpin);
    // Connected after the defaults are set, so that building the panel calls no replot. Each
    // control is its own context object, which ends the connection together with the control.
    for (QCheckBox* c : {vectorCheck, splineCheck, jacobiCheck, linkCheck})
        QObject::connect(c, &QCheckBox::toggled, c, [replot] { replot(); });
    QObject::connect(gridlinesSpin, &QSpinBox::valueChanged, gridlinesSpin, [replot] { replot(); });
}

// columnsplot2 calls this ahead of its test for results, so the two controls follow the grid box
// even while there is nothing to draw.
void TdeformationPanel::follow() const {
    const QSignalBlocker b1(jacobiCheck), b2(gridlinesSpin);
    jacobiCheck->setEnabled(splineCheck->isChecked());
    gridlinesSpin->setEnabled(splineCheck->isChecked());
}

// Fills in just what the controls decide. The number of landmarks, both sets of coordinates and
// the vector width are left to the caller, which must set them before plotting.
DeformationPlot TdeformationPanel::options() const {
    DeformationPlot p;
    // A pointer to the main window's own polygons, not a copy; null where there is no main window.
    p.links = mainForm ? &mainForm->landmarkpolygons : nullptr;
    p.showlinks = linkCheck->isChecked();
    p.grid = splineCheck->isChecked();
    p.expansion = jacobiCheck->isChecked();
    p.gridlines = gridlinesSpin->value();
    p.vectors = vectorCheck->isChecked();
    return p;
}

// The settings are applied just when the box reports a fresh graph, so a redraw does not force
// them back. The caller must finish the returned graph with endplot on the same box.
grcontext& TdeformationPanel::beginplot(grpaintbox* box, std::function<void()> replot) const {
    bool fresh = false;
    grcontext& g = box->beginplot(std::move(replot), &fresh);
    if (fresh) {
        g.axes = false;
        g.frame = false;
        g.colorscheme = 0;
        g.keepaspect = true;
    }
    setscale(g);
    return g;
}

// The hooks are pure virtual here and must not be called while this constructor runs, so they are
// reached through lambdas that run later. The style decides which of three forms the Deformations
// tab takes, and with it which member pointers stay null.
TshapeForm::TshapeForm(QWidget* owner, const QString& caption, const QString& helppage, const Style& style)
    : TordinationForm(owner, caption, helppage, QSize(640, 480)), style_(style) {
    auto* summaryPage = new QWidget;
    auto* summaryRow = new QHBoxLayout(summaryPage);
    summaryGrid = makeResultGrid("summaryGrid", summaryPage);
    summaryRow->addWidget(summaryGrid, 1);
    optionsPanel = new QVBoxLayout;
    summaryRow->addLayout(optionsPanel);
    addtab(summaryPage, "Summary", summaryGrid);

    QVBoxLayout* panel = nullptr;
    // A caption given by the style wins; otherwise it is "Scatter plot" with a biplot box and
    // "Scatter" without one.
    const QString scattercaption =
        !style.scattercaption.isEmpty() ? style.scattercaption : style.biplot ? "Scatter plot" : "Scatter";
    PaintBox1 = addgraphtab(scattercaption, QSize(480, 414), "PaintBox1", &panel);
    pc1Combo = combo(panel, "X axis:", "pc1Combo");
    pc2Combo = combo(panel, "Y axis:", "pc2Combo");
    addscatterlayers(panel, [this] { columnsplot1(); });
    if (style.biplot) {
        biplotCheck = check(panel, "Biplot", "biplotCheck", false);
        connect(biplotCheck, &QCheckBox::toggled, this, [this] { columnsplot1(); });
    }
    scaleCheck = check(panel, "Eigenvalue scale", "scaleCheck", false);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    TMSFNCGrid1 = addvirtualgridtab("Scores", "TMSFNCGrid1");

    if (style.view3d) {
        view3d = new Tlandmark3dView(Tlandmark3dsetup{});
        // The written return type matters: without it the lambda would return a copy of the mean
        // shape instead of a reference to the window's own.
        view3d->reference = [this]() -> const TarrayD& { return meanshape(); };
        view3d->values = [this] { return variables(); };
        // Moves a copy of the mean shape along the direction: a mean coordinate of 2, a
        // displacement of 0.5 and a score of 0.1 give 2.05. Score 0 gives the mean itself.
        view3d->target = [this](double score, int item, bool scaled) {
            const TarrayD e = direction(item, scaled);
            TarrayD t = meanshape();
            for (int j = 1; j <= variables(); ++j) t[j] += score * e[j];
            return t;
        };
        view3d->computing = [this] { return computing; };
        // These are the view's own controls under the frame's names, so setcomponentlists fills
        // the view's component list without knowing about 3D.
        compoCombo = view3d->compoCombo;
        eigenvalCheck = view3d->eigenvalCheck;
        scoreSpin = view3d->scoreSpin;
        addtab(view3d, "Deformations", view3d->Viewport3D1);
    } else if (style.outline) {
        PaintBox2 = addgraphtab("Deformations", QSize(480, 414), "PaintBox2", &panel);
        compoCombo = combo(panel, "Component:", "shapeCombo");
        scoreSpin = scorebox(panel, 0.01);
        eigenvalCheck = check(panel, "Eigenvalue scale", "eigenvalCheck", false);
        graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");
        panel->addStretch();
    } else {
        PaintBox2 = addgraphtab("Deformations", QSize(480, 414), "PaintBox2", &panel);
        deformation.build(panel, "Grid (relative warp)", [this] { columnsplot2(); });
        compoCombo = combo(panel, "Component", "compoCombo");
        eigenvalCheck = check(panel, "Eigenvalue scale", "eigenvalCheck", false);
        scoreSpin = scorebox(panel, 0.1);
        graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");
        panel->addStretch();
    }

    TMSFNCGrid2 = addvirtualgridtab("Loadings", "TMSFNCGrid2");

    PaintBox3 = addgraphtab("Scree plot", QSize(480, 414), "PaintBox3", &panel);
    // Takes the last tab as the scree page, so this has to follow directly on the adding of that
    // tab; currentOutput compares with it.
    screepage_ = TabControl1->widget(TabControl1->count() - 1);
    brstickCheck = check(panel, "Broken stick", "brstickCheck", false);
    graphsetButton3 = addgraphsettings(panel, PaintBox3, "graphsetButton3");
    panel->addStretch();

    // Refilling the lists changes their index, hence the test of `computing`: without it a plot
    // could be drawn from half-replaced results.
    for (QComboBox* c : {pc1Combo, pc2Combo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!computing) columnsplot1();
        });
    connect(scaleCheck, &QCheckBox::toggled, this, [this] {
        columnsplot1();
        // The score table keeps the scale it was filled with, so it has to be filled again to
        // follow the box.
        if (style_.scaledtable) fillscoretable();
    });
    // The 3D view moves its scene itself when its controls change.
    if (!view3d) {
        connect(compoCombo, &QComboBox::currentIndexChanged, this, [this] {
            if (!computing) columnsplot2();
        });
        connect(eigenvalCheck, &QCheckBox::toggled, this, [this] { columnsplot2(); });
        connect(scoreSpin, &QDoubleSpinBox::valueChanged, this, [this] { columnsplot2(); });
    }
    connect(brstickCheck, &QCheckBox::toggled, this, [this] { columnsplot3(); });
}

// With screecopy off, a null result while the scree page is in front means there is nothing to
// copy; other pages go to the base class.
QWidget* TshapeForm::currentOutput() const {
    if (!style_.screecopy && TabControl1->currentWidget() == screepage_) return nullptr;
    return TordinationForm::currentOutput();
}

QStringList TshapeForm::variablenames() const {
    QStringList names;
    for (int j = 1; j <= variables(); ++j) names << colname(j);
    return names;
}

// The tables are emptied first, before the lists change. Signals are blocked throughout, so the
// handlers see none of the intermediate indices.
void TshapeForm::setcomponentlists(const QStringList& axes, const QStringList& components) {
    clearcomponenttable(TMSFNCGrid1);
    clearcomponenttable(TMSFNCGrid2);
    for (QComboBox* c : {pc1Combo, pc2Combo}) {
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(axes);
        c->setCurrentIndex(0);
    }
    {
        const QSignalBlocker block(pc2Combo);
        // The Y axis starts on the second item, so that the first plot shows two different axes;
        // with a single item both boxes show the same one.
        pc2Combo->setCurrentIndex(pc2Combo->count() > 1 ? 1 : 0);
    }
    const QSignalBlocker block(compoCombo);
    compoCombo->clear();
    compoCombo->addItems(components);
    compoCombo->setCurrentIndex(0);
    first = true;
    region = DeformationRegion();
}

// The first row holds the heads, so rows must be at least n + 1. The total is the divisor of the
// percentages and must not be 0: an eigenvalue of 3 in a total of 12 is listed as 25 %.
void TshapeForm::filleigenvalues(const QString& head, const TarrayD& d, int n, double total, int cols, int rows) {
    summaryGrid->clearContents();
    setgridsize(summaryGrid, cols, rows);
    setgridcell(summaryGrid, 0, 0, head);
    setgridcell(summaryGrid, 1, 0, "Eigenvalue");
    setgridcell(summaryGrid, 2, 0, "% variance");
    for (int k = 1; k <= n; ++k) {
        setgridcell(summaryGrid, 0, k, QString::number(k));
        setgridcell(summaryGrid, 1, k, mainForm->myfloat(d[k], 6, 2));
        setgridcell(summaryGrid, 2, k, mainForm->myfloat(100 * d[k] / total, 5, 2));
    }
}

void TshapeForm::columnsplot1() {
    if (!computed || processing || pc1Combo->count() == 0 || pc2Combo->count() == 0) return;
    const int a = pc1Combo->currentIndex(), b = pc2Combo->currentIndex();
    const bool scaled = scaleCheck->isChecked();
    const int M = specimens();
    // One element more than there are specimens, because index 0 stays unused.
    TarrayD x(static_cast<std::size_t>(M) + 1), y(static_cast<std::size_t>(M) + 1);
    for (int i = 1; i <= M; ++i) {
        x[i] = axisvalue(a, i, scaled);
        y[i] = axisvalue(b, i, scaled);
    }
    // The marks of many specimens are made on the pool first; a stop
    // leaves the plot shown, and the options show again what it shows.
    if (!premakescoremarks(x, y)) {
        // The blockers keep the restored options from calling this method again. The indices are
        // tested because the lists may have become shorter since the last drawing.
        const QSignalBlocker q1(pc1Combo), q2(pc2Combo), q3(scaleCheck), q4(labelsCheck);
        if (drawn_.a < pc1Combo->count()) pc1Combo->setCurrentIndex(drawn_.a);
        if (drawn_.b < pc2Combo->count()) pc2Combo->setCurrentIndex(drawn_.b);
        scaleCheck->setChecked(drawn_.scaled);
        labelsCheck->setChecked(drawn_.labels);
        return;
    }
    // Recorded only once the marks are ready, so that a stopped drawing can still go back to the
    // options of the plot on screen.
    drawn_ = {a, b, scaled, labelsCheck->isChecked()};
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot1(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.centerAx = style_.centredaxes;
    }
    setscale(g);
    g.legend = grouplegendCheck->isChecked();
    g.xlabeltext = axistitle(a);
    g.ylabeltext = axistitle(b);
    if (biplotCheck && biplotCheck->isChecked() && M > 0) {
        // Skips the unused element 0, which is no score; M > 0 ensures that there is a range to
        // search.
        const auto [ymin, ymax] = std::minmax_element(y.storage().begin() + 1, y.storage().end());
        // The arrows are sized by the spread of the Y scores: from -2 to 3 this is 3.5, so a
        // loading of 0.4 reaches 1.4. The same factor on both axes keeps the arrow's direction
        // true to the loadings.
        const double L = 0.7 * (*ymax - *ymin);
        for (int j = 1; j <= variables(); ++j) {
            const double ex = L * axisloading(a, j, scaled), ey = L * axisloading(b, j, scaled);
            addbiplotarrow(g, ex, ey, 1, green, blue, colname(j));
        }
    }
    const bool tree = mstCheck->isChecked();
    // Null has two causes, no tree wanted or no distances supplied. In the second case the tree is
    // drawn separately below, with an empty matrix.
    const TarrayDD* dist = tree ? treedistances() : nullptr;
    plotscorelayers(g, x, y, dist);
    if (tree && !dist) plotmst(g, x, y, M, TarrayDD(), false, false);
    autoscale(g, true, true);
    PaintBox1->endplot();
    // Forty named specimens keep every name at the window's own size: the
    // plot keeps the size at which each label finds its place and scrolls.
    keeproomforlabels(PaintBox1);
}

// Draws the mean shape displaced by score times direction, in one of three ways. The 3D and
// outline branches must return before the landmark code, since the controls of the deformation
// panel and, in 3D, PaintBox2 are null there.
void TshapeForm::columnsplot2() {
    if (view3d) {
        // The scene is built once per computation; the view's controls
        // then only move it.
        if (computed && !processing && compoCombo->count() > 0) view3d->plotpoints();
        return;
    }
    if (style_.outline) {
        if (!computed || processing || compoCombo->count() == 0) return;
        const double t = scoreSpin->value();
        const TarrayD e = direction(compoCombo->currentIndex(), eigenvalCheck->isChecked());
        // A copy, because the displacement is added in place and the window's mean shape must stay
        // as computed.
        TarrayD shape = meanshape();
        for (int j = 1; j <= variables(); ++j) shape[j] += t * e[j];
        plotoutline(PaintBox2, shape);
        return;
    }
    deformation.follow();
    if (!computed || processing || compoCombo->count() == 0) return;
    if (first) {
        // Setting the score would otherwise call this method again through the box's handler.
        // Score 0 makes the first picture the undeformed mean.
        const QSignalBlocker block(scoreSpin);
        scoreSpin->setValue(0);
    }
    grcontext& g = deformation.beginplot(PaintBox2, [this] { columnsplot2(); });
    const double t = scoreSpin->value();
    const TarrayD e = direction(compoCombo->currentIndex(), eigenvalCheck->isChecked());
    const TarrayD& mean = meanshape();
    DeformationPlot p = deformation.options();
    // Coordinates alternate, x then y: 12 variables are 6 landmarks, and landmark 3 has its x in
    // variable 5 and its y in variable 6.
    p.K = variables() / 2;
    const std::size_t n = static_cast<std::size_t>(p.K) + 1;
    p.x0 = TarrayD(n), p.y0 = TarrayD(n), p.x1 = TarrayD(n), p.y1 = TarrayD(n);
    for (int i = 1; i <= p.K; ++i) {
        p.x0[i] = mean[2 * i - 1];
        p.y0[i] = mean[2 * i];
        p.x1[i] = p.x0[i] + t * e[2 * i - 1];
        p.y1[i] = p.y0[i] + t * e[2 * i];
    }
    // The undeformed grid of score 0 has nothing to colour.
    p.expansion = p.expansion && t != 0;
    p.vectorwidth = style_.vectorwidth;
    // The region is a member, so it lasts from one redraw to the next until setcomponentlists
    // resets it.
    plotdeformation(g, p, region);
    // The grid's region already holds the landmarks with room around them:
    // the plot shows it whole at one scale for both axes, as a shape is
    // drawn, without a second margin around it.
    autoscale(g, false, false);
    PaintBox2->endplot();
    // Cleared only after a finished drawing; a call that returned early leaves the reset to score
    // 0 for the next one.
    first = false;
}

void TshapeForm::columnsplot3() {
    const TarrayD* d = nullptr;
    const TarrayD *lo = nullptr, *hi = nullptr;
    int n = 0;
    bool bars = false;
    if (!computed || processing) return;
    // Asked for only after the test above, as the pointers lead into the window's results.
    scree(d, n, bars, lo, hi);
    if (n < 1) return;
    grcontext& g = beginscreeplot(PaintBox3, [this] { columnsplot3(); });
    // The limits are dereferenced only with bars, so a window without them may leave lo and hi
    // null.
    plotscree(g, *d, n, bars, bars ? *lo : TarrayD(), bars ? *hi : TarrayD(), brstickCheck->isChecked());
    PaintBox3->endplot();
}

// `computed` must already be set and `processing` cleared, otherwise each of these calls returns
// without output.
void TshapeForm::showoutputs() {
    columnsplot1();
    columnsplot2();
    columnsplot3();
    fillscoretable();
    filloadtable();
}

void TshapeForm::fillscoretable() {
    if (!computed || processing) return;
    const bool scaled = scaleCheck->isChecked();
    // The names of the table's rows are shared whole where every row is a
    // specimen: hundreds of thousands of them are not listed again.
    QStringList rows = rownames_;
    // The shared names fit only if there is one per specimen; otherwise the list is built anew
    // through rowname.
    if (rows.size() != specimens()) {
        rows.clear();
        for (int i = 1; i <= specimens(); ++i) rows << rowname(i);
    }
    // The scale is captured by value, so cells read later keep it even if the box has changed. The
    // scores themselves are read from the window's results when a cell is asked for.
    fillcomponenttable(TMSFNCGrid1, rows, tableheads(), [this, scaled](int i, int c) { return tablescore(i, c, scaled); });
}

// Rows are variables here, and no eigenvalue scale is passed on, so the scale box leaves this
// table as it is.
void TshapeForm::filloadtable() {
    if (!computed || processing) return;
    fillcomponenttable(TMSFNCGrid2, variablenames(), tableheads(), [this](int j, int c) { return tableloading(j, c); });
}

}  // namespace stelk
