#include "analyses/ordination/detrendUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "analyses/ordination/meanfill.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/scoreplot.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

namespace {

const TarrayI& rowaxis(const DcaResult& r, int axis) { return axis == 1 ? r.ix1 : axis == 2 ? r.ix2 : r.ix3; }
const TarrayI& colaxis(const DcaResult& r, int axis) { return axis == 1 ? r.iy1 : axis == 2 ? r.iy2 : r.iy3; }

}  // namespace

TdetrendForm::TdetrendForm(QWidget* owner)
    : TordinationForm(owner, "Detrended correspondence analysis", "dca.html", QSize(640, 480)) {
    useAniIndicator();
    AniIndicator1->setVisible(false);

    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", QSize(471, 414), "PaintBox1", &panel);
    auto box = [&](QCheckBox*& c, const char* caption, const char* name, bool on) {
        c = new QCheckBox(caption);
        c->setObjectName(name);
        c->setChecked(on);
        panel->addWidget(c);
    };
    box(detrendCheck, "Detrending", "detrendCheck", true);
    auto* segRow = new QHBoxLayout;
    Label1 = new QLabel("Segments");
    Label1->setObjectName("Label1");
    MKSpin = new QSpinBox;
    MKSpin->setObjectName("MKSpin");
    MKSpin->setRange(2, 99);
    MKSpin->setValue(26);
    segRow->addWidget(Label1);
    segRow->addWidget(MKSpin);
    panel->addLayout(segRow);

    // The eigenvalues stand in a small table of labels.
    auto* eigs = new QGridLayout;
    eigs->addWidget(new QLabel("Axis"), 0, 0);
    eigs->addWidget(new QLabel("Eigenvalue"), 0, 1);
    QLabel** labels[4] = {&e1Label, &e2Label, &e3Label, &e4Label};
    for (int k = 0; k < 4; ++k) {
        eigs->addWidget(new QLabel(QString::number(k + 1)), k + 1, 0);
        *labels[k] = new QLabel;
        (*labels[k])->setObjectName(QString("e%1Label").arg(k + 1));
        eigs->addWidget(*labels[k], k + 1, 1);
    }
    panel->addLayout(eigs);

    box(axisCheck, "Axes 2+3", "axisCheck", false);
    box(rowsCheck, "Plot rows", "rowsCheck", true);
    box(columnsCheck, "Plot columns", "columnsCheck", true);
    box(labelsCheck, "Labels", "labelsCheck", true);
    box(grouplabelsCheck, "Group labels", "grouplabelsCheck", false);
    box(grouplegendCheck, "Group legend", "grouplegendCheck", false);
    box(convexCheck, "Convex hulls (rows)", "convexCheck", false);
    box(ellipseCheck, "95% ellipses (rows)", "ellipseCheck", false);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    TMSFNCGrid1 = addvirtualgridtab("Row scores", "TMSFNCGrid1");
    TMSFNCGrid2 = addvirtualgridtab("Column scores", "TMSFNCGrid2");

    auto replot = [this] {
        if (computed) columnsplot();
    };
    for (QCheckBox* c : {axisCheck, rowsCheck, columnsCheck, labelsCheck, grouplabelsCheck, grouplegendCheck,
                         convexCheck, ellipseCheck})
        connect(c, &QCheckBox::toggled, this, replot);
    auto rerun = [this] {
        if (!arr || processing) return;
        compute();
    };
    connect(detrendCheck, &QCheckBox::toggled, this, rerun);
    connect(MKSpin, &QSpinBox::valueChanged, this, rerun);
}

TdetrendForm::~TdetrendForm() = default;

void TdetrendForm::execute() {
    if (processing) return;
    err = 0;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    fillmissingmeanorzero(fresh->arr, fresh->numrows, fresh->numcolumns);
    if (fresh->numcolumns < 2 || fresh->numrows < 4) return refuse(fresh, "At least 4 rows and 2 coumns required");
    show();
    const int N = fresh->numrows, M = fresh->numcolumns;
    auto species = std::make_shared<TarrayDD>(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1);
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= M; ++j) (*species)[j][i] = fresh->arr[i][j];
    // The new table is taken only with its results: a stopped analysis of
    // it leaves the window showing the earlier table and results.
    compute(std::make_shared<TmyarrayP>(std::move(fresh)), std::move(species));
}

void TdetrendForm::compute(std::shared_ptr<TmyarrayP> pending, std::shared_ptr<const TarrayDD> pendingdata) {
    const bool detrending = detrendCheck->isChecked();
    Label1->setEnabled(detrending);
    MKSpin->setEnabled(detrending);
    DcaOptions options;
    options.detrending = detrending;
    options.segments = MKSpin->value();
    // A large table takes long: the analysis runs in the background with
    // the bar and Stop, and the window shows its earlier results until the
    // new ones are complete. A stopped one leaves the window as a failed
    // one does.
    auto fresh = std::make_shared<DcaResult>();
    auto halted = std::make_shared<bool>(false);
    const std::shared_ptr<const TarrayDD> data = pendingdata ? pendingdata : dcarr;
    const int M = pending ? (*pending)->numcolumns : dcaM, N = pending ? (*pending)->numrows : dcaN;
    startbackground(
        [data, M, N, options, fresh, halted](const BusyProgress& progress) {
            try {
                *fresh = computeDetrended(*data, M, N, options, nlprogress(progress));
            } catch (const ComputationStopped&) {
                *halted = true;
            }
        },
        [this, fresh, halted, options, pending, data, M, N] {
            if (*halted || fresh->overflow) {
                if (!*halted) showError("No more space for data");
                err = 1;
                // A window without results of this data has nothing to show;
                // one with results shows the options they were made with.
                if (!computed) hide();
                else showoptions(shown_);
                return;
            }
            if (pending) {
                adoptarray(std::move(*pending));
                dcaN = N;
                dcaM = M;
                dcarr = data;
            }
            shown_ = options;
            MKSpin->setEnabled(detrendCheck->isChecked());
            err = 0;
            if (fresh->failedaxis != 0) showError(QString("Eigenanalysis failed for axis %1").arg(fresh->failedaxis));
            res = std::move(*fresh);
            QLabel* labels[4] = {e1Label, e2Label, e3Label, e4Label};
            // An axis the engine failed on, and every later one, has no eigenvalue.
            for (int k = 1; k <= 4; ++k)
                labels[k - 1]->setText(k <= res.axes ? mainForm->myfloat(res.eig[k], 4, 2) : QString());
            computed = true;
            fillgrid();
            columnsplot();
        },
        {detrendCheck, MKSpin});
}

void TdetrendForm::showoptions(const DcaOptions& o) {
    const QSignalBlocker quiet1(detrendCheck), quiet2(MKSpin);
    detrendCheck->setChecked(o.detrending);
    MKSpin->setValue(o.segments);
    Label1->setEnabled(o.detrending);
    MKSpin->setEnabled(o.detrending);
}

void TdetrendForm::fillgrid() {
    // One row per sample, thousands of them: the grids format the rows on
    // view, from their own copy of the scores, as the next computation
    // replaces the window's while the grids still show these.
    auto fill = [&](TvirtualGrid* grid, int count, bool rows) {
        struct Scores {
            QStringList names;
            std::vector<bool> kept;
            TarrayI axis[3];
        };
        auto s = std::make_shared<Scores>();
        for (int i = 1; i <= count; ++i) s->names << (rows ? rowname(i) : colname(i));
        s->kept = rows ? res.rowkept : res.colkept;
        for (int k = 1; k <= 3; ++k) s->axis[k - 1] = rows ? rowaxis(res, k) : colaxis(res, k);
        grid->setcells(4, count + 1, [s](int k, int i) -> QString {
            if (i == 0) return k == 0 ? QString() : QString("Axis %1").arg(k);
            if (k == 0) return s->names.value(i - 1);
            // A row or column without positive values took no part: no scores.
            if (!s->kept[static_cast<std::size_t>(i)]) return QString();
            return mainForm->myfloat(s->axis[k - 1][i], 5, 2);
        });
    };
    fill(TMSFNCGrid1, dcaN, true);
    fill(TMSFNCGrid2, dcaM, false);
}

void TdetrendForm::columnsplot() {
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    if (!computed) return;
    setscale(g);
    g.legend = grouplegendCheck->isChecked();
    const int a = axisCheck->isChecked() ? 2 : 1, b = a + 1;
    g.xlabeltext = QString("Axis %1").arg(a);
    g.ylabeltext = QString("Axis %1").arg(b);
    if (columnsCheck->isChecked()) {
        TarrayD x(static_cast<std::size_t>(dcaM) + 1), y(static_cast<std::size_t>(dcaM) + 1);
        for (int j = 1; j <= dcaM; ++j) {
            const bool kept = res.colkept[static_cast<std::size_t>(j)];
            x[j] = kept ? colaxis(res, a)[j] : MISSING;
            y[j] = kept ? colaxis(res, b)[j] : MISSING;
        }
        plotxy(g, x, y, 0xFF0000FFu, false);
        plotlabelsoffset(g, x, y, 0xFF0000FFu, qlist(arr->colnames), 0, labelsCheck->isChecked(), false);
    }
    if (rowsCheck->isChecked()) {
        TarrayD x(static_cast<std::size_t>(dcaN) + 1), y(static_cast<std::size_t>(dcaN) + 1);
        for (int i = 1; i <= dcaN; ++i) {
            const bool kept = res.rowkept[static_cast<std::size_t>(i)];
            x[i] = kept ? rowaxis(res, a)[i] : MISSING;
            y[i] = kept ? rowaxis(res, b)[i] : MISSING;
        }
        plotscoresymbols(g, x, y);
        plotlabels(g, x, y, colBlack, qlist(arr->rownames), labelsCheck->isChecked(), false);
        plotgrouplayers(*this, g, x, y);
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
}

}  // namespace stelk
