#include "analyses/ordination/plsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/mainUnit.h"
#include "forms/ordinationpages.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/distances.h"
#include "numlib/eigen.h"
#include "numlib/random.h"
#include "numlib/svd.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

constexpr TColor aqua = 0xFF00FFFFu, black = 0xFF000000u;

std::size_t sz(int n) { return static_cast<std::size_t>(n); }

QString num(double x, int precision) { return mainForm->myfloat(x, precision, 2); }

// Singular values (descending) of a copy of R (p1 x p2) with the left
// vectors in u and the right ones in v; false after a failed decomposition.
bool sortedsvd(const TarrayDD& R, int p1, int p2, TarrayDD& u, TarrayD& w, TarrayDD& v) {
    u = R;
    w = TarrayD(sz(p2) + 1, 0.0);
    v = TarrayDD(sz(p2) + 1, sz(p2) + 1);
    std::int32_t err = 0;
    svd(u, p1, p2, w, v, err, {}, false);
    if (err != 0) return false;
    eigsort2(w, v, u, p2, p1);
    return true;
}

}  // namespace

// ---- Compute half ------------------------------------------------------------

void PLScovar(const TarrayDD& arr, TarrayDD& R12, int p1, const TarrayI& permvec) {
    const int M = static_cast<int>(arr.rows()), N = static_cast<int>(arr.cols()), p2 = N - p1;
    R12 = TarrayDD(sz(p1) + 1, sz(p2) + 1);
    for (int i = 1; i <= p1; ++i)
        for (int j = 1; j <= p2; ++j) {
            double s = 0;
            for (int k = 1; k <= M; ++k) s += arr[sz(permvec[k])][i] * arr[k][p1 + j];
            R12[i][j] = s / (M - 1);
        }
}

double PlsResult::score1(int r, int k) const {
    double s = 0;
    for (int i = 1; i <= p1; ++i) s += arr[r][i] * F1[i][k];
    return s;
}

double PlsResult::score2(int r, int k) const {
    double s = 0;
    for (int j = 1; j <= p2; ++j) s += arr[r][p1 + j] * F2[j][k];
    return s;
}

PlsStatus computePls(const TarrayDD& data, int M, int N, int p1, const PlsOptions& options, PlsResult& result,
                     const std::function<void(int percent)>& progress) {
    PlsResult r;
    r.M = M;
    r.N = N;
    r.p1 = p1;
    r.p2 = N - p1;
    const int p2 = r.p2;
    r.arr = TarrayDD(sz(M) + 1, sz(N) + 1);
    r.sd = TarrayD(sz(N) + 1, 0.0);
    for (int j = 1; j <= N; ++j) {
        double mean = 0;
        for (int i = 1; i <= M; ++i) mean += data[i][j];
        mean /= M;
        double ss = 0;
        for (int i = 1; i <= M; ++i) {
            r.arr[i][j] = data[i][j] - mean;
            ss += r.arr[i][j] * r.arr[i][j];
        }
        r.sd[j] = std::sqrt(ss / (M - 1));
    }
    if (options.correlation)
        for (int j = 1; j <= N; ++j) {
            if (r.sd[j] == 0) return PlsStatus::ZeroVariance;
            for (int i = 1; i <= M; ++i) r.arr[i][j] /= r.sd[j];
        }
    TarrayI order(sz(M) + 1, 0);
    for (int k = 1; k <= M; ++k) order[k] = k;
    PLScovar(r.arr, r.R12, p1, order);
    if (!sortedsvd(r.R12, p1, p2, r.F1, r.D, r.F2)) return PlsStatus::SvdFailed;
    r.pmin = std::min(p1, p2);
    for (int k = 1; k <= r.pmin; ++k) r.sumD += r.D[k] * r.D[k];

    r.p = TarrayD(sz(r.pmin) + 1, 0.0);
    if (options.nperm >= 1) {
        r.tested = true;
        TarrayI count(sz(r.pmin) + 1, 0);
        TarrayDD Rs, us, vs;
        TarrayD ws;
        // The order is shuffled in place and carried on to the next round.
        for (int perm = 1; perm <= options.nperm; ++perm) {
            if (progress) progress(static_cast<int>(100.0 * (perm - 1) / options.nperm));
            {
                // One permutation's draws at a time, so that other users of
                // the stream never wait long.
                RandomStreamLock stream;
                for (int q = M; q >= 2; --q) {
                    const int j = static_cast<int>(std::floor(stream.uniform() * q)) + 1;
                    std::swap(order[j], order[q]);
                }
            }
            PLScovar(r.arr, Rs, p1, order);
            if (!sortedsvd(Rs, p1, p2, us, ws, vs)) continue;
            double total = 0;
            for (int k = 1; k <= r.pmin; ++k) total += ws[k] * ws[k];
            for (int k = 1; k <= r.pmin; ++k)
                if (ws[k] * ws[k] / total >= r.D[k] * r.D[k] / r.sumD) ++count[k];
        }
        for (int k = 1; k <= r.pmin; ++k) r.p[k] = (count[k] + 1.0) / (options.nperm + 1.0);
    }

    // The distances of the rows (for the spanning tree) take a moment on a
    // large table and draw nothing from the stream: after the test, so that
    // Stop during the permutations is never kept waiting by them.
    if (progress) progress(-1);
    int err = 0;
    euclideandist(r.arr, r.distmat, M, N, err);

    double T = 0;
    if (options.correlation)
        T = static_cast<double>(p1) * p2;
    else
        for (int i = 1; i <= p1; ++i)
            for (int j = 1; j <= p2; ++j) T += std::pow(r.sd[i] * r.sd[p1 + j], 2);
    r.sqcovar = 100 * r.sumD / T;
    result = std::move(r);
    return PlsStatus::Ok;
}

// ---- Window half -----------------------------------------------------------------

TplsForm::TplsForm(QWidget* owner)
    : TordinationForm(owner, "Two-block Partial Least Squares", "pls.html", QSize(640, 480)) {
    // Summary: the axes with the options on the right.
    QVBoxLayout* options = addsummarypage(*this, summaryGrid);
    options->addWidget(new QLabel("Matrix"));
    matrixCombo = new QComboBox;
    matrixCombo->setObjectName("matrixCombo");
    matrixCombo->addItems({"Variance-covariance", "Correlation"});
    options->addWidget(matrixCombo);
    options->addWidget(new QLabel("Permutation N:"));
    permNumber = new QSpinBox;
    permNumber->setObjectName("permNumber");
    permNumber->setRange(0, 10000);
    permNumber->setValue(99);
    options->addWidget(permNumber);
    recomputeButton = addrecompute(options);
    options->addWidget(new QLabel("Squared covar %:"));
    sqcovarLabel = new QLabel;
    sqcovarLabel->setObjectName("sqcovarLabel");
    options->addWidget(sqcovarLabel);
    options->addStretch();

    // Scatter plot.
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", QSize(480, 414), "PaintBox1", &panel);
    auto axisrow = [&](const char* caption, QComboBox*& axis, const char* axisname, QComboBox*& block,
                       const char* blockname, int selected) {
        panel->addWidget(new QLabel(caption));
        auto* row = new QHBoxLayout;
        axis = new QComboBox;
        axis->setObjectName(axisname);
        block = new QComboBox;
        block->setObjectName(blockname);
        block->addItems({"Block 1", "Block 2"});
        block->setCurrentIndex(selected);
        row->addWidget(axis);
        row->addWidget(block);
        panel->addLayout(row);
    };
    axisrow("X axis:", xaxisCombo, "xaxisCombo", xblockCombo, "xblockCombo", 0);
    axisrow("Y axis:", yaxisCombo, "yaxisCombo", yblockCombo, "yblockCombo", 1);
    const auto replot = [this] { columnsplot(); };
    addscatterlayers(panel, replot,
                     {ScoreLayer::Ellipses, ScoreLayer::Hulls, ScoreLayer::Tree, ScoreLayer::RowLabels,
                      ScoreLayer::Legend});
    biplotCheck = addlayerbox(panel, "Biplot", "biplotCheck", replot);
    biplotCheck->setEnabled(false);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    scoreGrid = addvirtualgridtab("Scores", "scoreGrid");

    // Loadings plot.
    QVBoxLayout* panel2 = nullptr;
    PaintBox2 = addgraphtab("Loadings plot", QSize(480, 414), "PaintBox2", &panel2);
    auto* blockBox = new QGroupBox("Block");
    auto* blockRow = new QHBoxLayout(blockBox);
    block1Radio = new QRadioButton("1");
    block1Radio->setObjectName("block1Radio");
    block1Radio->setChecked(true);
    block2Radio = new QRadioButton("2");
    block2Radio->setObjectName("block2Radio");
    blockRow->addWidget(block1Radio);
    blockRow->addWidget(block2Radio);
    panel2->addWidget(blockBox);
    panel2->addWidget(new QLabel("Axis:"));
    axisCombo = new QComboBox;
    axisCombo->setObjectName("axisCombo");
    panel2->addWidget(axisCombo);
    graphsetButton2 = addgraphsettings(panel2, PaintBox2, "graphsetButton2");
    panel2->addStretch();

    loadGrid = addgridtab("Loadings", "loadGrid");

    connect(recomputeButton, &QPushButton::clicked, this, &TplsForm::compute);
    for (QComboBox* c : {xaxisCombo, xblockCombo, yaxisCombo, yblockCombo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    connect(axisCombo, &QComboBox::currentIndexChanged, this, [this] { columnsplot2(); });
    for (QRadioButton* b : {block1Radio, block2Radio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) columnsplot2();
        });
}

TplsForm::~TplsForm() = default;

void TplsForm::execute() {
    // A menu command must not swap the data under a running computation.
    if (processing) return;
    TmyarrayP fresh = fetchselection(Tmagnitudes::LargeAndSmall);
    if (!fresh) return;
    const std::optional<int> answer = inputInteger("Partial Least Squares", "Variables in first block:");
    if (!answer) {
        mainForm->freearray(fresh);
        return;
    }
    const int first = *answer;
    const int cols = fresh->numcolumns, rows = fresh->numrows;
    if (cols < 4 || rows < 4 || first < 2 || cols - first < 2)
        return refuse(fresh, "At least 4 rows and 2+2 columns required");
    adoptarray(std::move(fresh));
    computed = false;
    p1 = first;
    N = cols;
    p2 = N - p1;
    M = rows;
    startcompute(true);
    show();
}

void TplsForm::compute() { startcompute(false); }

void TplsForm::startcompute(bool newselection) {
    if (!arr || processing) return;
    PlsOptions options;
    options.nperm = permNumber->value();
    options.correlation = matrixCombo->currentIndex() == 1;
    // Empty cells take their column's mean; the copy of the selection stays
    // as it was read.
    auto data = std::make_shared<TarrayDD>(arr->arr);
    fillmissingmean(*data);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j)
            if (std::isnan((*data)[i][j])) (*data)[i][j] = 0;

    // The shown results are replaced only by a complete new computation, so
    // the plots always draw from the matrices the tables came from.
    auto fresh = std::make_shared<PlsResult>();
    auto status = std::make_shared<PlsStatus>(PlsStatus::SvdFailed);
    const int m = M, n = N, first = p1;
    startbackground(
        [=](const BusyProgress& progress) { *status = computePls(*data, m, n, first, options, *fresh, progress); },
        [this, fresh, status, newselection] {
            if (*status == PlsStatus::ZeroVariance) showError("Zero variance in column");
            if (*status == PlsStatus::Ok) {
                res = std::move(*fresh);
                computed = true;
            }
            showresults(newselection);
        },
        {recomputeButton});
}

void TplsForm::showresults(bool newselection) {
    if (computed) {
        summaryGrid->clearContents();
        const int cols = res.tested ? 4 : 3;
        setgridsize(summaryGrid, cols, res.pmin + 1);
        setgridcell(summaryGrid, 0, 0, "Axis");
        setgridcell(summaryGrid, 1, 0, "Sing.val.");
        setgridcell(summaryGrid, 2, 0, "% covar");
        if (res.tested) setgridcell(summaryGrid, 3, 0, "Perm.p");
        for (int k = 1; k <= res.pmin; ++k) {
            setgridcell(summaryGrid, 0, k, QString::number(k));
            setgridcell(summaryGrid, 1, k, num(res.D[k], 5));
            setgridcell(summaryGrid, 2, k, num(100 * res.D[k] * res.D[k] / res.sumD, 5));
            if (res.tested) setgridcell(summaryGrid, 3, k, num(res.p[k], 5));
        }
        sqcovarLabel->setText(num(res.sqcovar, 5));
    }
    if (newselection) {
        const int k = std::min(res.pmin, 6);
        for (QComboBox* c : {xaxisCombo, yaxisCombo, axisCombo}) {
            const QSignalBlocker block(c);
            c->clear();
            for (int a = 1; a <= k; ++a) c->addItem(c == axisCombo ? QString::number(a) : QString("Axis %1").arg(a));
            c->setCurrentIndex(0);
        }
    }
    if (!computed) return;
    columnsplot();
    columnsplot2();
    fillscores();
    filloadings();
}

void TplsForm::columnsplot() {
    if (!computed || xaxisCombo->count() == 0) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot({}, &fresh);
    if (fresh) g.axes = true;
    setscale(g);
    g.legend = grouplegendCheck->isChecked();
    const int ax = xaxisCombo->currentIndex() + 1, ay = yaxisCombo->currentIndex() + 1;
    const bool xb2 = xblockCombo->currentIndex() == 1, yb2 = yblockCombo->currentIndex() == 1;
    TarrayD x(sz(M) + 1), y(sz(M) + 1);
    for (int r = 1; r <= M; ++r) {
        x[r] = xb2 ? res.score2(r, ax) : res.score1(r, ax);
        y[r] = yb2 ? res.score2(r, ay) : res.score1(r, ay);
    }
    plotscoresymbols(g, x, y);
    if (mstCheck->isChecked()) plotscoremst(g, x, y, res.distmat);
    QStringList names;
    for (int r = 1; r <= M; ++r) names << rowname(r);
    plotlabels(g, x, y, black, names, labelsCheck->isChecked(), false);
    if (ellipseCheck->isChecked()) plotscoreellipses(g, x, y);
    if (convexCheck->isChecked()) plotscorehulls(g, x, y);
    if (grouplegendCheck->isChecked()) plotscorelegend(g, x, y);
    autoscale(g, true, true);
    PaintBox1->endplot();
}

void TplsForm::columnsplot2() {
    if (!computed || axisCombo->count() == 0) return;
    const bool first = block1Radio->isChecked();
    const int count = first ? res.p1 : res.p2, k = axisCombo->currentIndex() + 1;
    TarrayD h(sz(count) + 1);
    QStringList names;
    for (int i = 1; i <= count; ++i) {
        h[i] = first ? res.F1[i][k] : res.F2[i][k];
        names << colname(first ? i : res.p1 + i);
    }
    plotloadingbars(PaintBox2, h, names, aqua);
}

void TplsForm::fillscores() {
    if (!computed) return;
    const int P = res.pmin;
    QStringList captions, names;
    for (int k = 1; k <= P; ++k) captions << QString("B1:Axis %1").arg(k);
    for (int k = 1; k <= P; ++k) captions << QString("B2:Axis %1").arg(k);
    for (int r = 1; r <= M; ++r) names << rowname(r);
    setscoretable(scoreGrid, captions, names,
                  [this, P](int r, int k) { return num(k <= P ? res.score1(r, k) : res.score2(r, k - P), 5); });
}

void TplsForm::filloadings() {
    if (!computed) return;
    const int P = res.pmin;
    loadGrid->clearContents();
    setgridsize(loadGrid, 1 + P, res.p1 + res.p2 + 1);
    loadGrid->setColumnWidth(0, 100);
    for (int k = 1; k <= P; ++k) setgridcell(loadGrid, k, 0, QString("Axis %1").arg(k));
    for (int i = 1; i <= res.p1 + res.p2; ++i) {
        setgridcell(loadGrid, 0, i, colname(i));
        for (int k = 1; k <= P; ++k)
            setgridcell(loadGrid, k, i, num(i <= res.p1 ? res.F1[i][k] : res.F2[i - res.p1][k], 4));
    }
}

}  // namespace stelk
