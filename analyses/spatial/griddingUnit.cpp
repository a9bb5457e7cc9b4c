#include "analyses/spatial/griddingUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "app/formats/document.h"
#include "forms/matrixroom.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grcontour.h"
#include "graph/grmatrix.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/geometry.h"
#include "numlib/linefit.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

constexpr TColor black = 0xFF000000u, red = 0xFFFF0000u, blue = 0xFF0000FFu;

QSpinBox* spinbox(const char* name, int lo, int hi, int value) {
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(lo, hi);
    box->setValue(value);
    return box;
}

QHBoxLayout* labelled(const QString& caption, QWidget* control) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    row->addWidget(control, 1);
    return row;
}

QRadioButton* radio(QVBoxLayout* box, const QString& caption, const char* name) {
    auto* b = new QRadioButton(caption);
    b->setObjectName(name);
    box->addWidget(b);
    return b;
}

QCheckBox* checkbox(QVBoxLayout* box, const QString& caption, const char* name) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    box->addWidget(c);
    return c;
}

}  // namespace

TgriddingForm::TgriddingForm(QWidget* owner)
    : TtabbedForm(owner, "Gridding (spatial interpolation)", "gridding.html", QSize(562, 427)) {
    setObjectName("griddingForm");

    auto* settings = new QWidget;
    auto* settingsBox = new QVBoxLayout(settings);
    auto* algorithm = new QGroupBox("Algorithm");
    auto* algorithmBox = new QVBoxLayout(algorithm);
    inverseRadio = radio(algorithmBox, gridMethodCaptions[0], "inverseRadio");
    splineRadio = radio(algorithmBox, gridMethodCaptions[1], "splineRadio");
    multiRadio = radio(algorithmBox, gridMethodCaptions[2], "multiRadio");
    krigingRadio = radio(algorithmBox, gridMethodCaptions[3], "krigingRadio");
    inverseRadio->setChecked(true);
    settingsBox->addWidget(algorithm);
    nnNumber = spinbox("nnNumber", 1, 10000, 10);
    settingsBox->addLayout(labelled("Neighbourhood:", nnNumber));
    crossvalCheck = checkbox(settingsBox, "Cross-validate (jackknife)", "crossvalCheck");
    auto* size = new QGroupBox("Matrix size");
    auto* sizeBox = new QVBoxLayout(size);
    columnNumber = spinbox("columnNumber", 2, 2000, 100);
    rowNumber = spinbox("rowNumber", 2, 2000, 100);
    sizeBox->addLayout(labelled("Columns:", columnNumber));
    sizeBox->addLayout(labelled("Rows:", rowNumber));
    settingsBox->addWidget(size);
    computeButton = new QPushButton("Compute");
    computeButton->setObjectName("computeButton");
    settingsBox->addWidget(computeButton);
    settingsBox->addStretch();
    addtab(settings, "Settings", nullptr);

    semitab = new TsemivariogramTab(*this, {"PaintBox1", "r2Label", "graphsetButton"}, QSize(402, 361), 1000);
    // Optimize searches one or two bins too; the F ratio it cannot give is
    // not used there.
    semitab->refusefewbins = false;

    QVBoxLayout* panel = nullptr;
    PaintBox2 = addgraphtab("Plot", QSize(402, 361), "PaintBox2", &panel);
    dataCheck = checkbox(panel, "Data points", "dataCheck");
    labelsCheck = checkbox(panel, "Labels", "labelsCheck");
    contourCheck = checkbox(panel, "Contours", "contourCheck");
    convexCheck = checkbox(panel, "Crop to points", "convexCheck");
    plotGroupBox = new QGroupBox("Map");
    plotGroupBox->setObjectName("plotGroupBox");
    auto* mapBox = new QVBoxLayout(plotGroupBox);
    valuesRadio = radio(mapBox, "Values", "valuesRadio");
    stdRadio = radio(mapBox, "Std. error", "stdRadio");
    valuesRadio->setChecked(true);
    panel->addWidget(plotGroupBox);
    graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");
    panel->addStretch();

    numbersGrid = addvirtualgridtab("Numbers", "numbersGrid");
    numbersGrid->horizontalHeader()->setDefaultSectionSize(80);

    auto* cross = new QWidget;
    auto* crossBox = new QVBoxLayout(cross);
    auto* mseRow = new QHBoxLayout;
    mseRow->addWidget(new QLabel("Mean squared error:"));
    mseLabel = new QLabel("N/A");
    mseLabel->setObjectName("mseLabel");
    mseRow->addWidget(mseLabel, 1);
    crossBox->addLayout(mseRow);
    // One row per point: formatted as rows come into view.
    crossvalGrid = new TvirtualGrid("crossvalGrid", cross);
    crossBox->addWidget(crossvalGrid);
    addtab(cross, "Cross validation", crossvalGrid);

    connect(inverseRadio, &QRadioButton::toggled, nnNumber, &QWidget::setEnabled);
    connect(computeButton, &QPushButton::clicked, this, &TgriddingForm::compute);
    for (QCheckBox* c : {dataCheck, labelsCheck, contourCheck})
        connect(c, &QCheckBox::toggled, this, [this] {
            if (computed) columnsplot();
        });
    connect(convexCheck, &QCheckBox::toggled, this, [this] {
        if (!computed) return;
        columnsplot();
        fillnumbers();
    });
    for (QRadioButton* b : {valuesRadio, stdRadio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (!on || !computed) return;
            columnsplot();
            fillnumbers();
        });
}

void TgriddingForm::execute() {
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (fresh->numcolumns != 3) return refuse(fresh, "Three columns required (x, y, z)");
    GridPoints p = gridpoints(fresh->arr, fresh->numrows, fresh->rownames);
    if (p.n < 4) return refuse(fresh, "At least 4 rows must be selected");
    if (!gridcomputable(p)) return refuse(fresh, gridtoolarge);
    // Points on one line leave no trend plane; an open window keeps its
    // data and results.
    if (!gridtrend(p)) return refuse(fresh, gridonelinemessage);
    if (!std::isfinite(p.b0) || !std::isfinite(p.b1) || !std::isfinite(p.b2)) return refuse(fresh, gridtoolarge);
    // Shown first: binning the pairs of many points takes a while, with
    // the bar and Stop. A stop leaves the window with the points it showed
    // (a new window goes).
    show();
    if (!semitab->setpairs(gridpairs(p))) {
        mainForm->freearray(fresh);
        if (pts.n < 4) close();
        return;
    }
    adoptarray(std::move(fresh));
    pts = std::move(p);
    nnNumber->setValue(std::min(pts.n, 10));
    nnNumber->setEnabled(inverseRadio->isChecked());
    semitab->semivarmodel = -1;
    semitab->initparams();
    convexhull(pts.x, pts.y, hullx, hully);
    semitab->plot();
}

QString TgriddingForm::roomrefusal(GridMethod method) const {
    const int order = gridsystemorder(method, pts.n);
    if (order == 0) return {};
    PairMatrices m;
    m.rows = pts.n;
    m.border = order - pts.n;
    m.what = "system matrix";
    m.subject = formats::groupedNumber(pts.n) + " points";
    return m.refusal();
}

GridMethod TgriddingForm::method() const {
    if (splineRadio->isChecked()) return GridMethod::Spline;
    if (multiRadio->isChecked()) return GridMethod::Multiquadric;
    if (krigingRadio->isChecked()) return GridMethod::Kriging;
    return GridMethod::InverseDistance;
}

void TgriddingForm::compute() {
    if (processing || pts.n < 4) return;
    GriddingOptions o;
    o.method = method();
    o.rows = rowNumber->value();
    o.cols = columnNumber->value();
    if (o.rows < 0) return showError("Invalid numerical value for rows");
    if (o.cols < 0) return showError("Invalid numerical value for columns");
    if (o.method == GridMethod::Kriging && semitab->semivarmodel == -1)
        return showError("Semivariogram not specified");
    o.nn = nnNumber->value();
    o.model = semitab->modelCombo->currentIndex();
    o.semi = semitab->params();
    o.crossval = crossvalCheck->isChecked();
    if (const QString refusal = roomrefusal(o.method); !refusal.isEmpty()) return showError(refusal);
    // In the background, on a copy of the points; a refused neighbourhood,
    // a singular system or a stop leaves the tabs with the last results (the
    // background helper shows the refusal).
    auto points = std::make_shared<const GridPoints>(pts);
    auto r = std::make_shared<GriddingResult>();
    startbackground([points, o, r](const BusyProgress& progress) { *r = computegridding(*points, o, progress); },
                    [this, r] {
                        res = std::move(*r);
                        computed = true;
                        columnsplot();
                        fillnumbers();
                        // Without the jackknife the tab keeps what it showed.
                        if (res.crossvalidated) fillcrossval();
                        if (res.crossvalidated && res.unpredicted > 0)
                            showError(QString("%1 of the %2 points could not be predicted from the others: their system of "
                                              "equations is singular. They are left out of the mean squared error.")
                                          .arg(res.unpredicted)
                                          .arg(pts.n));
                    },
                    {computeButton});
}

const TarrayDD& TgriddingForm::shown() const { return res.kriged && stdRadio->isChecked() ? res.varians : res.grd; }

bool TgriddingForm::outsidehull(double x, double y) const { return !pointinpolygon(x, y, hullx, hully); }

void TgriddingForm::columnsplot() {
    if (!computed) return;
    // Standard errors exist only for a kriged grid.
    plotGroupBox->setEnabled(res.kriged);
    if (!res.kriged) valuesRadio->setChecked(true);

    bool fresh = false;
    grcontext& g = PaintBox2->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    setscale(g);
    const GridExtent& e = res.ext;
    const TarrayDD& grid = shown();
    const int M = static_cast<int>(grid.rows()), N = static_cast<int>(grid.cols());
    double lo = grid[1][1], hi = grid[1][1];
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) {
            lo = std::min(lo, grid[i][j]);
            hi = std::max(hi, grid[i][j]);
        }
    TarrayDD copy = grid;
    const bool crop = convexCheck->isChecked();
    if (crop)
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= N; ++j) {
                const double x = (e.maxx - e.minx) * (j - 0.5) / N + e.minx;
                const double y = (e.maxy - e.miny) * (M - i + 0.5) / M + e.miny;
                if (outsidehull(x, y)) copy[i][j] = MISSING;
            }
    if (contourCheck->isChecked())
        plotcontours(g, grid, e.minx, e.miny, e.maxx, e.maxy, crop, hullx, hully, 10, MISSING, MISSING,
                     g.colorscheme == 0 ? black : blue);
    addmatrix(g, copy, e.minx, e.miny, e.maxx, e.maxy, 0, 0, true);
    g.colorscale = true;
    g.colorscalemin = lo;
    g.colorscalemax = hi;
    const TColor pointcolour = g.colorscheme == 1 ? red : black;
    QStringList names;
    for (const std::string& s : pts.names) names << QString::fromStdString(s);
    if (dataCheck->isChecked()) {
        plotxy(g, pts.x, pts.y, pointcolour, false);
        plotlabels(g, pts.x, pts.y, pointcolour, names, labelsCheck->isChecked(), false);
    } else if (labelsCheck->isChecked()) {
        plotlabels(g, pts.x, pts.y, pointcolour, names, true, false);
    }
    g.xscalestart = e.minx;
    g.xscaleend = e.maxx;
    g.yscalestart = e.miny;
    g.yscaleend = e.maxy;
    setscale(g);
    PaintBox2->endplot();
}

void TgriddingForm::fillnumbers() {
    if (!computed) return;
    const TarrayDD grid = shown();
    const int M = static_cast<int>(grid.rows()), N = static_cast<int>(grid.cols());
    const GridExtent e = res.ext;
    const bool crop = convexCheck->isChecked();
    // Headers are the nodes where the values were computed, edge to edge;
    // cropping asks of the same positions whether they lie in the hull.
    auto cx = [e, N](int c) { return gridnodex(e, c, N); };
    auto cy = [e, M](int r) { return gridnodey(e, r, M); };
    numbersGrid->setcells(N + 1, M + 1, [this, grid, crop, cx, cy](int c, int r) -> QString {
        if (r == 0) return c == 0 ? QString() : mainForm->myfloat(cx(c), 6, 2);
        if (c == 0) return mainForm->myfloat(cy(r), 6, 2);
        const double v = crop && outsidehull(cx(c), cy(r)) ? 0.0 : grid[r][c];
        return mainForm->myfloat(v, 6, 2);
    });
}

void TgriddingForm::fillcrossval() {
    // The table reads its own copy of the points and predictions: a later
    // selection replaces those of the window.
    struct Rows {
        std::vector<std::string> names;
        TarrayD x, y, z, jack;
    };
    auto t = std::make_shared<const Rows>(Rows{pts.names, pts.x, pts.y, pts.zorg, res.jack});
    crossvalGrid->setcells(6, pts.n + 1, [t](int c, int k) -> QString {
        static const char* const headers[] = {"", "x", "y", "z", "Cross val", "Difference"};
        if (k == 0) return headers[c];
        if (c == 0) return QString::fromStdString(t->names[static_cast<std::size_t>(k - 1)]);
        const double jack = t->jack[static_cast<std::size_t>(k)];
        // A point whose system was singular has no prediction.
        if (c >= 4 && jack == MISSING) return {};
        const std::size_t i = static_cast<std::size_t>(k);
        const double v = c == 1 ? t->x[i] : c == 2 ? t->y[i] : c == 3 ? t->z[i] : c == 4 ? jack : t->z[i] - jack;
        return mainForm->myfloat(v, 6, 2);
    });
    mseLabel->setText(res.mse == MISSING ? QString("N/A") : mainForm->myfloat(res.mse, 5, 2));
}

}  // namespace stelk
