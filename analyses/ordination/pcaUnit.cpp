#include "analyses/ordination/pcaUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QHBoxLayout>
#include <QSlider>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/backgroundTask.h"
#include "forms/analysiscommon.h"
#include "forms/graphplace.h"
#include "forms/ordinationpages.h"
#include "forms/scoreplot.h"
#include "forms/view3dpanel.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grhistogram.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/pcacommon.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"
#include "platform/viewport3d.h"

namespace stelk {

namespace {

QComboBox* combo(const char* name, std::initializer_list<const char*> items) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    for (const char* s : items) c->addItem(s);
    c->setCurrentIndex(0);
    return c;
}

QCheckBox* check(QVBoxLayout* panel, const char* caption, const char* name, bool on = false) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    c->setChecked(on);
    panel->addWidget(c);
    return c;
}

QSpinBox* number(const char* name) {
    auto* s = new QSpinBox;
    s->setObjectName(name);
    s->setRange(0, 100);
    s->setValue(0);
    return s;
}

constexpr TColor green = 0xFF008000u, blue = 0xFF0000FFu, red = 0xFFFF0000u, orange = 0xFFFFA500u,
                 aqua = 0xFF00FFFFu, black = 0xFF000000u;

}  // namespace

TpcaForm::TpcaForm(QWidget* owner)
    : TordinationForm(owner, "Principal components analysis", "pca.html", QSize(640, 480)) {
    // Summary with the options on the right.
    QVBoxLayout* options = addsummarypage(*this, summaryGrid);
    options->addWidget(new QLabel("Matrix"));
    options->addWidget(matrixCombo = combo("matrixCombo", {"Variance-covariance", "Correlation"}));
    options->addWidget(new QLabel("Groups"));
    options->addWidget(groupsCombo = combo("groupsCombo", {"Disregard", "Within-group", "Between-group"}));
    options->addWidget(new QLabel("Missing values"));
    options->addWidget(missingCombo = combo("missingCombo", {"Mean value imputation", "Iterative imputation"}));
    options->addWidget(new QLabel("Suppl. vars:"));
    options->addWidget(envirNumber = number("envirNumber"));
    options->addWidget(new QLabel("Bootstrap N:"));
    options->addWidget(bootNumber = number("bootNumber"));
    recomputeButton = addrecompute(options);
    options->addStretch();

    // Scatter plot.
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", QSize(480, 414), "PaintBox1", &panel);
    panel->addWidget(new QLabel("X axis:"));
    panel->addWidget(pc1Combo = combo("pc1Combo", {}));
    panel->addWidget(new QLabel("Y axis:"));
    panel->addWidget(pc2Combo = combo("pc2Combo", {}));
    addscatterlayers(panel, [this] { columnsplot1(); });
    biplotCheck = check(panel, "Biplot", "biplotCheck");
    triplotCheck = check(panel, "Triplot", "triplotCheck");
    triplotCheck->setEnabled(false);
    scaleCheck = check(panel, "Eigenvalue scale", "scaleCheck");
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    TMSFNCGrid1 = addvirtualgridtab("Scores", "TMSFNCGrid1");

    // Loadings plot.
    PaintBox2 = addgraphtab("Loadings plot", QSize(480, 414), "PaintBox2", &panel);
    valuesGroup = new QGroupBox("Values");
    valuesGroup->setObjectName("valuesGroup");
    auto* vbox = new QVBoxLayout(valuesGroup);
    coeffRadio = new QRadioButton("Coefficients");
    coeffRadio->setObjectName("coeffRadio");
    coeffRadio->setChecked(true);
    corrRadio = new QRadioButton("Correlations");
    corrRadio->setObjectName("corrRadio");
    vbox->addWidget(coeffRadio);
    vbox->addWidget(corrRadio);
    panel->addWidget(valuesGroup);
    panel->addWidget(new QLabel("Component"));
    panel->addWidget(compoCombo = combo("compoCombo", {}));
    graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");
    panel->addStretch();

    TMSFNCGrid2 = addvirtualgridtab("Loadings", "TMSFNCGrid2");

    // Scree plot with the advice pop-up.
    PaintBox3 = addgraphtab("Scree plot", QSize(480, 414), "PaintBox3", &panel);
    brstickCheck = check(panel, "Broken stick", "brstickCheck", true);
    guttmanCheck = check(panel, "Guttman-Kaiser", "guttmanCheck");
    logCheck = check(panel, "Log eigenvalues", "logCheck");
    addadvice(panel, 100);
    graphsetButton3 = addgraphsettings(panel, PaintBox3, "graphsetButton3");
    panel->addStretch();

    sphericityHTMLText = addreporttab("Sphericity", "sphericityHTMLText");
    sphericityHTMLText->setReport("Computing ...");

    // 3D scatter: the viewport and its side panel.
    auto* page3d = new QWidget;
    auto* row3d = new QHBoxLayout(page3d);
    Viewport3D1 = new TViewport3D(page3d);
    Viewport3D1->setObjectName("Viewport3D1");
    row3d->addWidget(Viewport3D1, 1);
    T3dpanelsetup setup;
    setup.types = {"Bubbles", "Bubbles+sticks", "Bars"};
    setup.linescaption = "Biplot";
    setup.zoomtext = [](double v) { return mainForm->myfloat(v, 3, 2); };
    panel3d = new T3dpanel(setup, page3d);
    row3d->addWidget(panel3d);
    addtab(page3d, "3D scatter", Viewport3D1);

    missingCombo->setEnabled(false);
    groupsCombo->setEnabled(false);

    connect(recomputeButton, &QPushButton::clicked, this, &TpcaForm::recompute);
    for (QComboBox* c : {pc1Combo, pc2Combo}) connect(c, &QComboBox::currentIndexChanged, this, [this] { columnsplot1(); });
    for (QCheckBox* c : {biplotCheck, triplotCheck}) connect(c, &QCheckBox::toggled, this, [this] { columnsplot1(); });
    connect(scaleCheck, &QCheckBox::toggled, this, [this] {
        columnsplot1();
        fillscoretable();
    });
    connect(compoCombo, &QComboBox::currentIndexChanged, this, [this] { columnsplot2(false); });
    for (QRadioButton* r : {coeffRadio, corrRadio})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) columnsplot2(true);
        });
    for (QCheckBox* c : {brstickCheck, guttmanCheck, logCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot3(); });

    // The 3D view's options act on the scene as it stands.
    auto camera = [this] {
        placescattercamera(*Viewport3D1, panel3d->azimuth(), panel3d->elevation(), panel3d->zoom());
        Viewport3D1->invalidate();
    };
    camera();
    placescatterlight(*Viewport3D1, panel3d->lightelevation());
    connect(panel3d->AziDial, &QDial::valueChanged, this, camera);
    connect(panel3d->eleTrack, &QSlider::valueChanged, this, camera);
    connect(panel3d->zoomTrack, &QSlider::valueChanged, this, camera);
    connect(panel3d->lightelTrack, &QSlider::valueChanged, this, [this] {
        placescatterlight(*Viewport3D1, panel3d->lightelevation());
        Viewport3D1->invalidate();
    });
    auto display = [this] {
        const auto type = static_cast<Tscatter3dtype>(panel3d->type());
        scene3d.setsizes(panel3d->sizepercent(), type);
        scene3d.setvisibility(type, panel3d->linesCheck->isChecked());
        Viewport3D1->invalidate();
    };
    connect(panel3d->sizeTrack, &QSlider::valueChanged, this, display);
    connect(panel3d->typeComboBox, &QComboBox::currentIndexChanged, this, display);
    connect(panel3d->linesCheck, &QCheckBox::toggled, this, display);
    connect(panel3d->savejpgButton, &QPushButton::clicked, this, [this] { savejpgimage(*Viewport3D1); });
}

struct TpcaForm::Tmade {
    int a = 0, b = 0;
    bool scaled = false, labels = false;
    grobjectlist rows;  // empty: not made
};

TpcaForm::~TpcaForm() = default;

PcaOptions TpcaForm::options() const {
    PcaOptions o;
    o.matrix = static_cast<PcaMatrix>(matrixCombo->currentIndex());
    o.groups = static_cast<PcaGroups>(groupsCombo->currentIndex());
    o.missing = static_cast<PcaMissing>(missingCombo->currentIndex());
    o.envn = envirNumber->value();
    o.bootn = bootNumber->value();
    return o;
}

void TpcaForm::execute() {
    // The bootstrap lets the event loop run; a second run must not replace
    // the data it reads.
    if (processing) return;
    err = 0;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (fresh->numrows < 2 || fresh->numcolumns < 2) return refuse(fresh, "At least 2 rows and 2 columns required");
    if (fresh->numcolumns > 10000) return refuse(fresh, "PCA handles maximum 10,000 columns");

    // The new table is analysed before the window takes it: while the run
    // goes on, and after it is stopped or fails, the window shows its
    // earlier results with the table, sizes and row names they came from.
    // A table the analysis refuses (a constant column, say) is taken all
    // the same: the window opens with the message and empty results.
    PcaResult r;
    Tselectiontexts texts;
    const Analysis outcome = analyse(*fresh, r, &texts);
    if (outcome == Analysis::Failed) {
        if (!isVisible()) mainForm->freearray(arr);
        return;
    }
    if (outcome == Analysis::Done)
        adoptarray(std::move(fresh), std::move(texts));
    else
        adoptarray(std::move(fresh));
    M = arr->numrows;
    N = arr->numcolumns;
    nmiss = missingcells(arr->arr, M, N);
    missingCombo->setEnabled(nmiss > 0);
    groupsCombo->setEnabled(arr->numgroups1 >= 2);
    computed = false;
    if (outcome == Analysis::Done) present(std::move(r));
    show();
}

TpcaForm::Analysis TpcaForm::analyse(const Tmyarray& data, PcaResult& r, Tselectiontexts* texts) {
    err = 0;
    const PcaOptions o = options();

    // With the bar and Stop; the window answers between the analysis and
    // its plots, which take their own time on hundreds of thousands of rows.
    QString refusal;
    auto made = std::make_unique<Tmade>();
    // The options the scatter plot opens with, read here: its largest parts
    // are made on the pool.
    const bool arrows = biplotCheck->isChecked() || triplotCheck->isChecked();
    const bool scaled = scaleCheck->isChecked(), labels = labelsCheck->isChecked();
    const QStringList shownnames = rownames_, shownsymbols = rowsymbols_;
    const bool done = runbusy(
        [&](const BusyProgress& progress) {
            // Each step on the pool: between its progress points the
            // analysis of many rows takes long on a busy machine.
            try {
                runpooled([&](const BusyProgress& tick) { r = computePca(data, o, nlprogress(tick)); },
                          progress);
            } catch (const StelkError& e) {
                refusal = QString::fromStdString(e.what());
                return;
            }
            progress(-1);
            // The names of hundreds of thousands of rows take a while of
            // their own.
            if (texts) {
                runpooled([&] { *texts = selectiontexts(data); }, progress);
                progress(-1);
            }
            // So do the scatter plot's largest parts, for the components it
            // opens with, where nothing stands between its symbols and labels.
            if (r.err != 0 || r.naxes < 1 || arrows) return;
            made->a = 1;
            made->b = r.naxes > 1 ? 2 : 1;
            made->scaled = scaled;
            made->labels = labels;
            runpooled([&] {
                TarrayD x(static_cast<std::size_t>(data.numrows) + 1), y(static_cast<std::size_t>(data.numrows) + 1);
                for (int i = 1; i <= data.numrows; ++i) {
                    x[i] = pcascore(r, i, made->a, made->scaled);
                    y[i] = r.naxes > 1 ? pcascore(r, i, made->b, made->scaled) : 0.0;
                }
                grcontext scratch;
                const QStringList& names = texts ? texts->rownames : shownnames;
                plotscoresymbols(scratch, x, y, texts ? texts->rowsymbols : shownsymbols, names, data.rowcolors);
                plotlabels(scratch, x, y, blue, names, made->labels, false);
                made->rows = std::move(scratch.grobjects);
            }, progress);
            progress(-1);
        },
        {recomputeButton});
    if (!refusal.isEmpty()) {
        sphericityHTMLText->setReport("Sphericity tests failed<br>");
        showError(refusal);
        return Analysis::Refused;
    }
    // Stopped: the earlier results stay.
    if (!done) {
        err = 1;
        return Analysis::Failed;
    }
    if (r.err != 0) {
        sphericityHTMLText->setReport("Sphericity tests failed<br>");
        err = 1;
        if (!r.d.empty()) {
            // The component lists were refilled before the total was found zero.
            for (QComboBox* c : {pc1Combo, pc2Combo, compoCombo}) {
                const QSignalBlocker block(c);
                c->clear();
            }
            showError("Total variance is zero");
        }
        return Analysis::Failed;
    }
    made_ = std::move(made);
    return Analysis::Done;
}

void TpcaForm::recompute() {
    if (!arr || processing) return;
    PcaResult r;
    if (analyse(*arr, r) == Analysis::Done) present(std::move(r));
}

void TpcaForm::present(PcaResult r) {
    const PcaOptions o = options();
    bootn_ = o.bootn;
    res = std::move(r);
    computed = true;
    // The virtual tables read the results whenever they are painted (the
    // bootstrap below lets the event loop run): emptied until they are
    // filled from the new results.
    for (TvirtualGrid* g : {TMSFNCGrid1, TMSFNCGrid2}) g->setcells(0, 0, {});

    if (o.envn == 0) {
        const QSignalBlocker block(triplotCheck);
        triplotCheck->setChecked(false);
        triplotCheck->setEnabled(false);
    } else {
        triplotCheck->setEnabled(true);
    }
    for (QComboBox* c : {pc1Combo, pc2Combo, compoCombo}) {
        const QSignalBlocker block(c);
        c->clear();
        for (int k = 1; k <= res.naxes; ++k) c->addItem(QString("PC %1").arg(k));
    }

    summaryGrid->clearContents();
    setgridsize(summaryGrid, bootn_ > 0 ? 5 : 3, res.numcomp + 1);
    setgridcell(summaryGrid, 0, 0, "PC");
    setgridcell(summaryGrid, 1, 0, "Eigenvalue");
    setgridcell(summaryGrid, 2, 0, "% variance");
    for (int k = 1; k <= res.numcomp; ++k) {
        setgridcell(summaryGrid, 0, k, QString::number(k));
        setgridcell(summaryGrid, 1, k, mainForm->myfloat(res.d[k], 6, 2));
        setgridcell(summaryGrid, 2, k, mainForm->myfloat(100 * res.d[k] / res.total, 5, 2));
    }

    if (bootn_ > 0) {
        if (res.groupsused) {
            showError("Bootstrapping not yet supported for within- or between-group PCA");
            bootn_ = 0;
            bootNumber->setValue(0);
        } else {
            bootstrap();
        }
    }
    res.arr_bootfrom = TarrayDD();

    for (QComboBox* c : {pc1Combo, pc2Combo, compoCombo}) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(0);
    }
    if (pc2Combo->count() > 1) {
        const QSignalBlocker block(pc2Combo);
        pc2Combo->setCurrentIndex(1);
    }

    columnsplot1();
    columnsplot2(true);
    columnsplot3();
    fillscoretable();
    if (res.numcomp > 2 && M < 1000 && res.p < 1000) columnsplot3d();
    sphericityHTMLText->setReport(
        sphericityreport(res, o.matrix, [](double x) { return mainForm->myfloat(x, 5, 2); }));
}

void TpcaForm::bootstrap() {
    const PcaOptions o = options();
    bool ok = false;
    runbusy([&](const BusyProgress& progress) { ok = pcabootstrap(res, o, progress); }, {recomputeButton});
    if (!ok) return;
    setgridcell(summaryGrid, 3, 0, "Eig 2.5%");
    setgridcell(summaryGrid, 4, 0, "Eig 97.5%");
    for (int k = 1; k <= res.numcomp; ++k) {
        setgridcell(summaryGrid, 3, k, mainForm->myfloat(res.booteiglo[k], 5, 2));
        setgridcell(summaryGrid, 4, k, mainForm->myfloat(res.booteighi[k], 5, 2));
    }
}

void TpcaForm::fillscoretable() {
    if (!computed) return;
    const bool scaled = scaleCheck->isChecked();
    // Cells are formatted when shown: a table of 200,000 rows costs nothing
    // until it is scrolled or copied. The results it reads stay in place
    // until the next fill.
    TMSFNCGrid1->setcells(res.numcomp + 1, M + 1, [this, scaled](int k, int i) -> QString {
        if (i == 0) return k == 0 ? QString() : QString("PC %1").arg(k);
        if (k == 0) return rowname(i);
        return mainForm->myfloat(pcascore(res, i, k, scaled), 5, 2);
    });
}

void TpcaForm::filloadtable() {
    if (!computed) return;
    const int envn = N - res.p;
    const bool coefficients = coeffRadio->isChecked();
    QStringList names;
    for (int j = 1; j <= N; ++j) names << colname(j);
    // A row per column of the selection, up to thousands: formatted when
    // shown. The supplementary (environmental) columns stand out in colour.
    TMSFNCGrid2->setcells(
        res.numcomp + 1, N + 1,
        [this, names, envn, coefficients](int k, int j) -> QString {
            if (j == 0) return k == 0 ? QString() : QString("PC %1").arg(k);
            if (k == 0) return names[j - 1];
            const double v = j <= envn ? res.envcorr[j][k] : coefficients ? res.V[j - envn][k] : pcaloadcorr(res, j - envn, k);
            return mainForm->myfloat(v, 5, 2);
        },
        [envn](int k, int j) -> unsigned {
            if (k == 0 || j == 0) return 0;
            return j <= envn ? significantFill : plainFill;
        });
}

void TpcaForm::columnsplot1() {
    if (!computed || pc1Combo->count() == 0 || pc2Combo->count() == 0) return;
    grcontext& g = begincentredplot(PaintBox1, [this] { columnsplot1(); });
    setscale(g);
    g.legend = grouplegendCheck->isChecked();
    const int a = pc1Combo->currentIndex() + 1, b = pc2Combo->currentIndex() + 1;
    g.xlabeltext = QString("Component %1").arg(a);
    g.ylabeltext = QString("Component %1").arg(b);
    // One component carries all the variance (two rows): the scores lie
    // along it alone. Plotted against itself they made a diagonal under two
    // axes both called Component 1; they stand on the one axis instead,
    // with no vertical axis drawn.
    const bool oneaxis = res.naxes < 2;
    g.novertaxis = oneaxis;
    if (oneaxis) g.ylabeltext.clear();
    const bool scaled = scaleCheck->isChecked();
    auto factor = [&](int k) { return !scaled ? 1.0 : res.d[k] == 0 ? 0.0 : 1 / std::sqrt(res.d[k]); };
    const double sx = factor(a), sy = oneaxis ? 0.0 : factor(b);

    TarrayD x(static_cast<std::size_t>(M) + 1), y(static_cast<std::size_t>(M) + 1);
    for (int i = 1; i <= M; ++i) {
        x[i] = pcascore(res, i, a, scaled);
        y[i] = oneaxis ? 0.0 : pcascore(res, i, b, scaled);
    }
    const bool taken = made_ && !made_->rows.empty() && made_->a == a && made_->b == b && made_->scaled == scaled &&
                       made_->labels == labelsCheck->isChecked() && !biplotCheck->isChecked() &&
                       !triplotCheck->isChecked() && g.grobjects.empty();
    if (taken)
        g.grobjects = std::move(made_->rows);
    else
        plotscoresymbols(g, x, y);
    if (made_) made_->rows = grobjectlist();
    // The plot's axes are not drawn in equal units, and in a covariance
    // analysis the first component's scores can span a hundred times the
    // second's. Each arrow component is therefore scaled by its own axis's
    // reach: a variable that makes up the horizontal component reaches as
    // far across as one that makes up the vertical reaches up, instead of
    // shrinking to a dot beside a long vertical arrow.
    const int envn = N - res.p;
    std::vector<double> cx, cy;
    if (biplotCheck->isChecked())
        for (int j = 1; j <= res.p; ++j) {
            cx.push_back(sx * res.V[j][a]);
            cy.push_back(sy * res.V[j][b]);
        }
    if (triplotCheck->isChecked())
        for (int e = 1; e <= envn; ++e) {
            cx.push_back(res.envcorr[e][a]);
            cy.push_back(oneaxis ? 0.0 : res.envcorr[e][b]);
        }
    const double Lx = biplotreach(x, cx), Ly = biplotreach(y, cy);
    if (biplotCheck->isChecked())
        for (int j = 1; j <= res.p; ++j) {
            const double ex = Lx * sx * res.V[j][a], ey = Ly * sy * res.V[j][b];
            addbiplotarrow(g, ex, ey, 1, green, green, colname(j + envn));
        }
    if (triplotCheck->isChecked() && envn > 0)
        for (int e = 1; e <= envn; ++e) {
            const double ex = Lx * res.envcorr[e][a], ey = oneaxis ? 0.0 : Ly * res.envcorr[e][b];
            addbiplotarrow(g, ex, ey, 1, blue, blue, colname(e));
        }
    if (!taken) plotscorelabels(g, x, y);
    if (convexCheck->isChecked()) plotscorehulls(g, x, y);
    if (ellipseCheck->isChecked()) plotscoreellipses(g, x, y);
    if (mstCheck->isChecked()) plotscoremst(g, x, y, pcarowdistances(res));
    if (grouplabelsCheck->isChecked()) plotscoregrouplabels(g, x, y);
    if (grouplegendCheck->isChecked()) plotscorelegend(g, x, y);
    autoscale(g, true, true);
    PaintBox1->endplot();
    keeproomforlabels(PaintBox1);
}

void TpcaForm::columnsplot2(bool loadtable) {
    if (!computed || compoCombo->count() == 0) return;
    // The loadings plot has no re-plot callback.
    grcontext& g = PaintBox2->beginplot({});
    setscale(g);
    const int k = compoCombo->currentIndex() + 1;
    const int p = res.p, envn = N - res.p;
    const bool coefficients = coeffRadio->isChecked();
    TarrayD h(static_cast<std::size_t>(p) + 1);
    TarrayCol colours(static_cast<std::size_t>(p) + 1, aqua);
    QStringList names;
    for (int j = 1; j <= p; ++j) {
        h[j] = coefficients ? res.V[j][k] : pcaloadcorr(res, j, k);
        names << colname(j + envn);
    }
    g.xlabels = true;
    g.xlabelstringlist = names;
    g.M = p;
    plotbars(g, h, 1, 1, 1, colours, false);
    if (bootn_ > 0 && res.bootdone && coefficients)
        for (int j = 1; j <= p; ++j) addvertbarline(g, res.bootloadlo[j][k], res.bootloadhi[j][k], j, 1, black, dashstyle::Solid);
    // The range takes the bars in with room at their ends: a loading of
    // 0.99999 (one column that carries the variance) ended on the rounded
    // range's end and its bar ran into the frame as if cut.
    autoscalehistogram(g, true, true, true);
    g.xscalestart = 0;
    g.xscaleend = p + 1;
    setscale(g);
    g.ylabeltext = coefficients ? "Loading" : "Correlation";
    PaintBox2->endplot();
    if (loadtable) filloadtable();
}

void TpcaForm::columnsplot3() {
    if (!computed || res.numcomp < 1) return;
    grcontext& g = beginscreeplot(PaintBox3, [this] { columnsplot3(); });
    const int n = res.numcomp;
    ScreeCurves s = screecurves(res.d, n);
    const QString advice = screeadvice(s.k1, s.k2);
    TarrayD lo(static_cast<std::size_t>(n) + 1), hi(static_cast<std::size_t>(n) + 1);
    const bool whiskers = bootn_ > 0 && res.bootdone;
    for (int k = 1; k <= n && whiskers; ++k) {
        lo[k] = res.booteiglo[k];
        hi[k] = res.booteighi[k];
    }
    if (logCheck->isChecked()) {
        // A share of zero or less has no logarithm: the point is left out
        // rather than drawn far below the others.
        auto ln = [](double v) { return v > 0 ? std::log(v) : MISSING; };
        for (int k = 1; k <= n; ++k) {
            s.e[k] = ln(s.e[k]);
            s.b[k] = ln(s.b[k]);
            lo[k] = ln(lo[k]);
            hi[k] = ln(hi[k]);
        }
        s.g = std::log(s.g);
    }
    TarrayD xs(static_cast<std::size_t>(n) + 1);
    for (int k = 1; k <= n; ++k) xs[k] = k;
    plotlines(g, s.e, 1, blue, dashstyle::Solid, false, -1);
    plotxy(g, xs, s.e, blue, false);
    if (whiskers)
        for (int k = 1; k <= n; ++k) addvertbarline(g, lo[k], hi[k], k, 1, black, dashstyle::Solid);
    if (brstickCheck->isChecked()) plotlines(g, s.b, 1, red, dashstyle::Solid, false, 0.5);
    if (guttmanCheck->isChecked()) addline(g, 1, s.g, n, s.g, 1, orange, dashstyle::Solid, 0.5);
    fitscreeaxes(g, n, logCheck->isChecked());
    prundelHTMLText->setReport(advice);
    PaintBox3->endplot();
}

void TpcaForm::columnsplot3d() {
    const bool scaled = scaleCheck->isChecked();
    auto factor = [&](int k) { return !scaled ? 1.0 : res.d[k] == 0 ? 0.0 : 1 / std::sqrt(res.d[k]); };
    const std::size_t n = static_cast<std::size_t>(M) + 1;
    Tscatter3dinput in;
    in.x = TarrayD(n), in.y = TarrayD(n), in.z = TarrayD(n);
    in.colours = TarrayCol(n);
    for (int i = 1; i <= M; ++i) {
        in.x[i] = pcascore(res, i, 1, scaled);
        in.y[i] = pcascore(res, i, 2, scaled);
        in.z[i] = pcascore(res, i, 3, scaled);
        in.colours[i] = arr->rowcolors[i];
        in.symbols << QString::fromStdString(arr->rowsymbols[static_cast<std::size_t>(i - 1)]);
    }
    in.titles = {"PC 1", "PC 2", "PC 3"};
    in.ticklabel = [](double t, double first, double last) {
        return std::abs(t / (last - first)) < 0.001 ? QString("0") : mainForm->myfloat(t, 5, 2);
    };
    const int envn = N - res.p;
    for (int j = 1; j <= res.p; ++j)
        in.vectors.push_back({factor(1) * res.V[j][1], factor(2) * res.V[j][2], factor(3) * res.V[j][3], colname(envn + j)});
    in.vectorspan = 0.7;
    // The scores keep one scale on the three axes, the honest picture of
    // how much each component spreads the rows; a component of little
    // spread (a third of closed data is about 0) still gets a box a third
    // as deep as the longest side, so that the points stand in a box and
    // not on a line that hides them.
    in.leastside = 1.0 / 3;
    scene3d.build(*Viewport3D1, in);
    const auto type = static_cast<Tscatter3dtype>(panel3d->type());
    scene3d.setsizes(panel3d->sizepercent(), type);
    scene3d.setcolours(type, 0);
    scene3d.setvisibility(type, panel3d->linesCheck->isChecked());
    Viewport3D1->invalidate();
}

}  // namespace stelk
