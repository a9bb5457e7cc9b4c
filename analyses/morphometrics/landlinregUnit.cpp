#include "analyses/morphometrics/landlinregUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/output.h"
#include "app/mainUnit.h"
#include "forms/workend.h"
#include "forms/analysiscommon.h"
#include "forms/valuerange.h"
#include "graph/grhandover.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// The report and the residual and prediction tables are in the platform's
// number format, not the result format.
NumFormat platformformat() {
    return [](double v, int precision) { return myfloat(v, precision, 2, 0); };
}

// The selection's block holds only the columns with cells, so a column of
// the selection without any is not read at all, and every coordinate after
// it would be taken for the other one of its pair. The refusal that names
// such a column (or its place among the data columns when it has no name),
// or an empty text. Unnamed empty columns beyond the first and the last read
// are only the selection's slack.
QString skippedcolumnrefusal(const TSheet& s, const Tmyarray& a) {
    if (a.numcolumns < 1) return {};
    constexpr int firstdatacol = 4;
    const int first = a.datacolnums[1], last = a.datacolnums[a.numcolumns];
    const TSelection& sel = s.selection();
    std::vector<int> cols;
    switch (sel.mode) {
        case TSelectionMode::CellRange:
            for (int c = std::max(firstdatacol, std::min(sel.left, sel.right));
                 c <= std::min(s.colCount() - 1, std::max(sel.left, sel.right)); ++c)
                cols.push_back(c);
            break;
        case TSelectionMode::Columns:
            for (int c : sel.cols)
                if (c >= firstdatacol && c < s.colCount()) cols.push_back(c);
            break;
        case TSelectionMode::Rows:
            for (int c = first; c <= last; ++c) cols.push_back(c);
            break;
        case TSelectionMode::None: return {};
    }
    std::vector<int> read;
    for (int j = 1; j <= a.numcolumns; ++j) read.push_back(a.datacolnums[j]);
    int place = 0;
    for (int c : cols) {
        const std::string& type = s.cell(c, 1);
        if (type == "Group" || type == "String") continue;
        ++place;
        if (std::find(read.begin(), read.end(), c) != read.end()) continue;
        const std::string& name = s.cell(c, 2);
        if ((c > first && c < last) || !name.empty())
            return "No valid data in column " + (name.empty() ? QString::number(place) : QString::fromStdString(name));
    }
    return {};
}

}  // namespace

TlandlinregForm::TlandlinregForm(QWidget* owner) : TlandmarkregForm(owner, Setup{}) {}

TlandmarkregForm::TlandmarkregForm(QWidget* owner, const Setup& setup)
    : TordinationForm(owner, "Landmarks linear regression", setup.helppage, QSize(640, 480)), setup_(setup) {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(469, 414), "PaintBox1", &panel);
    plotpanel.build(panel);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    stat_HTMLText = addreporttab("Statistics", "stat_HTMLText");
    stat_HTMLText->setReport("Computing ...");

    auto* numbersPage = new QWidget;
    auto* nv = new QVBoxLayout(numbersPage);
    gridCombo = new QComboBox;
    gridCombo->setObjectName("gridCombo");
    gridCombo->addItems({"Slopes and intercepts", "Residuals", "Predictions"});
    nv->addWidget(gridCombo);
    tmsfncGrid1 = makeResultGrid("tmsfncGrid1");
    nv->addWidget(tmsfncGrid1, 1);
    addtab(numbersPage, "Numbers", tmsfncGrid1);

    if (setup.view3d) {
        Tlandmark3dsetup vs;
        vs.components = false;
        vs.bluespheres = true;
        vs.scorecaption = "Indvar";
        vs.scorelabelname = "indvarLabel";
        vs.scoredecimals = 3;
        view3d = new Tlandmark3dView(vs);
        // The coordinates of complete landmarks only: a last one or two
        // columns of an unfinished triplet take part in the regression only.
        view3d->reference = [this]() -> const TarrayD& { return meanshape; };
        view3d->values = [this] { return N - 1; };
        view3d->target = [this](double s, int, bool) {
            // The box keeps three decimals of the middle of the range; shown
            // there, it stands for the middle itself, where the prediction is
            // the reference and no arrow has a length.
            if (std::fabs(s - score) < 0.0005) s = score;
            TarrayD t(static_cast<std::size_t>(N), 0.0);
            for (int j = 1; j <= N - 1; ++j) t[j] = result.intercepts[j] + s * result.slopes[j];
            return t;
        };
        indvarLabel = view3d->scoreLabel;
        scoreSpin = view3d->scoreSpin;
        addtab(view3d, "Deformations", view3d->Viewport3D1);
    } else {
        PaintBox2 = addgraphtab("Deformations", QSize(480, 414), "PaintBox2", &panel);
        deformation.build(panel, "Grid (relative warp)", [this] {
            if (computed) columnsplot2();
        });
        indvarLabel = new QLabel;
        indvarLabel->setObjectName("indvarLabel");
        panel->addWidget(indvarLabel);
        scoreSpin = new QDoubleSpinBox;
        scoreSpin->setObjectName("scoreSpin");
        scoreSpin->setDecimals(3);
        scoreSpin->setRange(-10, 10);
        scoreSpin->setSingleStep(0.1);
        scoreSpin->setValue(0.1);
        panel->addWidget(scoreSpin);
        graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");
        panel->addStretch();
        connect(scoreSpin, &QDoubleSpinBox::valueChanged, this, [this] {
            if (computed) columnsplot2();
        });
    }

    connect(plotpanel.varCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed) columnsplot();
    });
    connect(plotpanel.labelsCheck, &QCheckBox::toggled, this, [this] {
        if (computed) columnsplot();
    });
    connect(gridCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed) filltable();
    });
}

double TlandmarkregForm::scorestep(double w) {
    const struct {
        double above, step;
    } steps[] = {{10000, 500}, {5000, 100}, {1000, 50}, {500, 10}, {100, 5}, {50, 1},
                 {10, 0.5},    {1, 0.1},    {0.5, 0.05}, {0.1, 0.01}, {0.05, 0.005}};
    for (const auto& s : steps)
        if (w > s.above) return s.step;
    return 0.001;
}

void TlandmarkregForm::execute() {
    if (processing) return;
    // The regressions divide by the variance of the independent variable
    // and of each coordinate, which squares of tiny values leave at zero.
    TmyarrayP fresh = fetchselection(Tmagnitudes::LargeAndSmall);
    if (!fresh) return;
    if (const QString r = skippedcolumnrefusal(mainForm->currentSheet(), *fresh); !r.isEmpty()) return refuse(fresh, r);
    if (fresh->numrows < 3 || fresh->numcolumns < setup_.mincolumns) return refuse(fresh, setup_.sizemessage);
    if (setup_.xypairs && fresh->numcolumns % 2 == 0)
        return refuse(fresh, "Odd number of columns required (1 indep. + xy pairs)");
    // Missing cells take their column's mean: a column without a value has
    // none to take.
    if (const QString r = emptycolumnrefusal(fresh->arr, fresh->numrows, fresh->numcolumns, fresh->colnames); !r.isEmpty())
        return refuse(fresh, r);
    // Many specimens take a while: the missing cells filled, the
    // regressions, the row texts and the plot's points are made in the
    // background on the selection's own copy, and a window on screen goes on
    // showing its results, with the data they came from, until a
    // computation gives new ones.
    const bool shown = computed && isVisible();
    struct Outcome {
        TmyarrayP data;
        Tselectiontexts texts;
        TarrayDD filled;
        LinmultivarResult r;
        grobjectlist points;
        Tworkend end;
    };
    auto out = std::make_shared<Outcome>();
    out->data = std::move(fresh);
    const bool labels = plotpanel.labelsCheck->isChecked();
    show();
    startbackground(
        [out, labels](const BusyProgress& progress) {
            runcaught(out->end, progress, [&] {
                const Tmyarray& a = *out->data;
                const int M = a.numrows, p = a.numcolumns - 1;
                out->filled = a.arr;
                fillmissingmean(out->filled);
                TarrayD x(static_cast<std::size_t>(M) + 1, 0.0);
                TarrayDD Y(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(p) + 1, 0.0);
                for (int i = 1; i <= M; ++i) {
                    x[i] = out->filled[i][1];
                    for (int k = 1; k <= p; ++k) Y[i][k] = out->filled[i][k + 1];
                }
                progress(-1);
                // Procrustes-fitted coordinates vary in fewer dimensions
                // than they have: the test is made in those.
                LinmultivarOptions o;
                o.residualspace = true;
                out->r = computeLinmultivar(x, Y, M, p, [&] { progress(-1); }, o);
                out->texts = selectiontexts(a);
                progress(-1);
                // The first dependent's plot, as the window opens on it.
                grcontext scratch;
                linmultivarobjects(scratch, a, out->filled, out->r, 1, labels);
                out->points = std::move(scratch.grobjects);
            });
        },
        [this, out, shown] {
            if (endedwithout(out->end)) {
                error = 1;
                if (!shown) hide();
                return;
            }
            error = 0;
            adoptarray(std::move(out->data), std::move(out->texts));
            M = arr->numrows;
            N = arr->numcolumns;
            values = std::move(out->filled);
            plotpanel.setvariates(*arr);
            indvarLabel->setText(colname(1));
            showresults(std::move(out->r), &out->points);
        },
        {plotpanel.varCombo, plotpanel.labelsCheck, gridCombo});
}

void TlandmarkregForm::showresults(LinmultivarResult r, grobjectlist* points) {
    const int p = N - 1;
    for (const std::string& m : r.messages) showError(QString::fromStdString(m));
    result = std::move(r);

    minsco = maxsco = values[1][1];
    for (int i = 2; i <= M; ++i) {
        minsco = std::min(minsco, values[i][1]);
        maxsco = std::max(maxsco, values[i][1]);
    }
    score = (minsco + maxsco) / 2;
    const double w = 4 * (maxsco - minsco);
    {
        const QSignalBlocker block(scoreSpin);
        scoreSpin->setRange(score - w / 2, score + w / 2);
        scoreSpin->setSingleStep(scorestep(w));
        scoreSpin->setValue(score);
    }
    first = true;
    region = DeformationRegion();
    meanshape = TarrayD(static_cast<std::size_t>(p) + 1, 0.0);
    for (int k = 1; k <= p; ++k) meanshape[k] = result.intercepts[k] + score * result.slopes[k];
    computed = true;
    columnsplot(points);
    columnsplot2();
    filltable();
    stat_HTMLText->setReport(linmultivarreport(result, platformformat()));
}

void TlandmarkregForm::filltable() {
    filllinmultivartable(tmsfncGrid1, gridCombo->currentIndex(), result, *arr, values, resultformat(), platformformat());
}

void TlandmarkregForm::columnsplot(grobjectlist* made) {
    const int k = plotpanel.varCombo->currentIndex();
    if (k < 0 || k + 2 > N) return;
    bool fresh = false;
    Tprocedure replot = [this] { columnsplot(); };
    grcontext& g = made ? beginplotwith(*PaintBox1, std::move(replot), std::move(*made), &fresh)
                        : PaintBox1->beginplot(std::move(replot), &fresh);
    if (fresh) g.axes = true;
    plotpanel.showvalues(result, k + 1, platformformat());
    if (made) {
        linmultivartitles(g, *arr, k + 1);
        setscale(g);
    } else {
        plotlinmultivar(g, *arr, values, result, k + 1, plotpanel.labelsCheck->isChecked());
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
}

void TlandmarkregForm::columnsplot2() {
    if (view3d) {
        view3d->plotpoints();
        return;
    }
    deformation.follow();
    grcontext& g = deformation.beginplot(PaintBox2, [this] { columnsplot2(); });
    score = scoreSpin->value();
    DeformationPlot p = deformation.options();
    p.K = N / 2;
    const std::size_t n = static_cast<std::size_t>(p.K) + 1;
    p.x0 = TarrayD(n), p.y0 = TarrayD(n), p.x1 = TarrayD(n), p.y1 = TarrayD(n);
    for (int l = 1; l <= p.K; ++l) {
        p.x0[l] = meanshape[2 * l - 1];
        p.y0[l] = meanshape[2 * l];
        p.x1[l] = result.intercepts[2 * l - 1] + score * result.slopes[2 * l - 1];
        p.y1[l] = result.intercepts[2 * l] + score * result.slopes[2 * l];
    }
    p.vectorcolour = 0xFF808080u;
    p.vectorwidth = 3;
    plotdeformation(g, p, region);
    // As in the relative warps: the grid's region already holds the
    // landmarks with room around them.
    autoscale(g, false, false);
    PaintBox2->endplot();
    first = false;
}

}  // namespace stelk
