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

// The scatter plot's columns, with their labels, then its rows' symbols and
// labels, on axes a and a + 1, as the window's boxes choose them. Made
// from plain data: the computation makes them for its results in the
// background. x, y: the rows' positions (MISSING for rows left out).
grobjectlist dcaplotobjects(const DcaResult& r, int M, int N, const TdetrendForm::PlotChoice& c,
                            const QStringList& colnames, const QStringList& rownames, const QStringList& rowsymbols,
                            const TarrayCol& rowcolours, TarrayD& x, TarrayD& y) {
    grcontext g;
    const int a = c.a, b = a + 1;
    if (c.columns) {
        TarrayD cx(static_cast<std::size_t>(M) + 1), cy(static_cast<std::size_t>(M) + 1);
        for (int j = 1; j <= M; ++j) {
            const bool kept = r.colkept[static_cast<std::size_t>(j)];
            cx[j] = kept ? colaxis(r, a)[j] : MISSING;
            cy[j] = kept ? colaxis(r, b)[j] : MISSING;
        }
        plotxy(g, cx, cy, 0xFF0000FFu, false);
        plotlabelsoffset(g, cx, cy, 0xFF0000FFu, colnames, 0, c.labels, false);
    }
    x = TarrayD(static_cast<std::size_t>(N) + 1);
    y = TarrayD(static_cast<std::size_t>(N) + 1);
    for (int i = 1; i <= N; ++i) {
        const bool kept = r.rowkept[static_cast<std::size_t>(i)];
        x[i] = kept ? rowaxis(r, a)[i] : MISSING;
        y[i] = kept ? rowaxis(r, b)[i] : MISSING;
    }
    if (c.rows) {
        TordinationForm::plotscoresymbols(g, x, y, rowsymbols, rownames, rowcolours);
        plotlabels(g, x, y, colBlack, rownames, c.labels, false);
    }
    return std::move(g.grobjects);
}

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
    MKSpin->setRange(kDcaMinSegments, kDcaMaxSegments);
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
    // Zero and negative values count as absent: a table without a positive
    // value has no species in any sample, and the first axis cannot be
    // found. Said so here rather than as a failed eigenanalysis.
    bool present = false;
    for (int i = 1; i <= fresh->numrows && !present; ++i)
        for (int j = 1; j <= fresh->numcolumns && !present; ++j) present = fresh->arr[i][j] > 0;
    if (!present)
        return refuse(fresh, "No positive values: detrended correspondence analysis counts zero and negative values as absent");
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
    // The plot of hundreds of thousands of rows is made with the results,
    // from the names, symbols and colours of the table they belong to.
    struct Plot {
        PlotChoice choice;
        Tselectiontexts texts;  // of a new table, for the window to take
        QStringList colnames, rownames, rowsymbols;
        TarrayCol rowcolours;
        grobjectlist objects;
        TarrayD x, y;
    };
    auto plot = std::make_shared<Plot>();
    plot->choice = plotchoice();
    if (!pending) {
        plot->rownames = rownames_;
        plot->rowsymbols = rowsymbols_;
        plot->rowcolours = arr->rowcolors;
        for (int j = 1; j <= M; ++j) plot->colnames << colname(j);
    }
    std::shared_ptr<const TmyarrayP> table = pending;
    startbackground(
        [data, M, N, options, fresh, halted, plot, table](const BusyProgress& progress) {
            try {
                *fresh = computeDetrended(*data, M, N, options, nlprogress(progress));
                if (fresh->overflow) return;
                if (table) {
                    const Tmyarray& t = **table;
                    plot->colnames = qlist(t.colnames);
                    plot->texts = selectiontexts(t);
                    plot->rownames = plot->texts.rownames;
                    plot->rowsymbols = plot->texts.rowsymbols;
                    plot->rowcolours = t.rowcolors;
                }
                progress(-1);
                plot->objects = dcaplotobjects(*fresh, M, N, plot->choice, plot->colnames, plot->rownames,
                                               plot->rowsymbols, plot->rowcolours, plot->x, plot->y);
            } catch (const ComputationStopped&) {
                *halted = true;
            }
        },
        [this, fresh, halted, options, pending, data, M, N, plot] {
            if (*halted || fresh->overflow) {
                if (!*halted) showError(QString::fromStdString(dcaoverflowmessage(fresh->positives, N, M)));
                err = 1;
                // A window without results of this data has nothing to show;
                // one with results shows the options they were made with.
                if (!computed) hide();
                else showoptions(shown_);
                return;
            }
            if (pending) {
                adoptarray(std::move(*pending), std::move(plot->texts));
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
            // Boxes changed while it ran: the plot is made for them.
            if (plot->choice == plotchoice())
                columnsplot(&plot->objects, &plot->x, &plot->y);
            else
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
        if (rows)
            s->names = rownames_;
        else
            for (int j = 1; j <= count; ++j) s->names << colname(j);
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

TdetrendForm::PlotChoice TdetrendForm::plotchoice() const {
    return {axisCheck->isChecked() ? 2 : 1, columnsCheck->isChecked(), rowsCheck->isChecked(),
            labelsCheck->isChecked()};
}

void TdetrendForm::columnsplot(grobjectlist* made, TarrayD* madex, TarrayD* madey) {
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    if (!computed) return;
    setscale(g);
    g.legend = grouplegendCheck->isChecked();
    const PlotChoice c = plotchoice();
    g.xlabeltext = QString("Axis %1").arg(c.a);
    g.ylabeltext = QString("Axis %1").arg(c.a + 1);
    TarrayD x, y;
    if (made) {
        g.grobjects = std::move(*made);
        x = std::move(*madex);
        y = std::move(*madey);
    } else {
        QStringList colnames;
        for (int j = 1; j <= dcaM; ++j) colnames << colname(j);
        g.grobjects =
            dcaplotobjects(res, dcaM, dcaN, c, colnames, rownames_, rowsymbols_, arr->rowcolors, x, y);
    }
    if (c.rows) plotgrouplayers(*this, g, x, y);
    autoscale(g, true, true);
    PaintBox1->endplot();
}

}  // namespace stelk
