/*
 * Runs a principal coordinates analysis on the rows of the selected table and shows its
 * eigenvalues, a scatter plot and the scores. A run fixes its settings first, then computes
 * distances and eigenvectors in a background job on its own buffers. The finishing step moves
 * those buffers into the window's members and sets the computed flag before anything is redrawn.
 * The axis selectors are filled ahead of the plot and score table, since both depend on them.
 * Arrays are used from index 1, so they are sized one larger than their count.
 */
#include "analyses/ordination/pcoUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/distanceindex.h"
#include "forms/graphplace.h"
#include "forms/ordinationpages.h"
#include "forms/scoreplot.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/ordination.h"
#include "platform/eventloop.h"

namespace stelk {

// An index outside the table, such as the -1 of a combo with nothing selected, gives 2, which is
// also the exponent the window starts with.
double pcoexponent(int item) {
    static const double exponents[] = {1, 2, 4, 6};
    return item >= 0 && item < 4 ? exponents[item] : 2;
}

// Returns false and leaves result untouched when all eigenvalues are zero. S sums absolute
// eigenvalues, K is the number of axes listed, and P counts the leading ones up to the first below
// 1e-30. With M = 5, N = 3 and eigenvalues 4, 1, 0, -0.5, -0.5, S is 6, K is 3 and P is 2.
bool computePco(const TarrayDD& carr, int M, int N, double c, PcoResult& result, const NlProgress& progress) {
    PcoResult r;
    principalcoordinates(carr, M, c, r.d, r.v, progress);
    for (int k = 1; k <= M; ++k) r.S += std::fabs(r.d[k]);
    if (r.S == 0) return false;
    r.K = std::min(M, N);
    while (r.P < r.K && !(r.d[r.P + 1] < 1e-30)) ++r.P;
    // Only the axes listed are ever read: the other M - K columns of the
    // eigenvectors are not kept with the results.
    if (r.K < M) {
        // With M = 200 and K = 10 this keeps 10 eigenvector columns instead of 200. Reading an
        // axis above K from the stored result would run past the row.
        TarrayDD kept(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(r.K) + 1, 0.0);
        for (int i = 1; i <= M; ++i)
            for (int k = 1; k <= r.K; ++k) kept[i][k] = r.v[i][k];
        r.v = std::move(kept);
    }
    result = std::move(r);
    return true;
}

TpcoForm::TpcoForm(QWidget* owner)
    : TordinationForm(owner, "Principal coordinates analysis", "pco.html", QSize(640, 480)) {
    useAniIndicator();

    // Summary: the eigenvalue table with the options on the right.
    QVBoxLayout* options = addsummarypage(*this, summaryGrid);
    setgridsize(summaryGrid, 3, 1);
    options->addWidget(new QLabel("Similarity index"));
    corrCombo = new QComboBox;
    corrCombo->setObjectName("corrCombo");
    filldistcombo(corrCombo);
    options->addWidget(corrCombo);
    options->addWidget(new QLabel("Transformation exponent"));
    exponentCombo = new QComboBox;
    exponentCombo->setObjectName("exponentCombo");
    // The order must match the table in pcoexponent, which is looked up by item index.
    exponentCombo->addItems({"c=1", "c=2", "c=4", "c=6"});
    exponentCombo->setCurrentIndex(1);
    options->addWidget(exponentCombo);
    recomputeButton = addrecompute(options);
    options->addStretch();

    // Scatter plot.
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Scatter plot", QSize(480, 414), "PaintBox1", &panel);
    pc1Combo = addcaptionedcombo(panel, "X axis:", "pc1Combo");
    pc2Combo = addcaptionedcombo(panel, "Y axis:", "pc2Combo");
    addscatterlayers(panel, [this] { columnsplot(); });
    scaleCheck = new QCheckBox("Eigenvalue scale");
    scaleCheck->setObjectName("scaleCheck");
    panel->addWidget(scaleCheck);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    scoreGrid = addvirtualgridtab("Scores", "TMSFNCGrid1");

    // The index and exponent combos have no handler of their own, so a change there takes effect
    // only at the next recompute.
    connect(recomputeButton, &QPushButton::clicked, this, &TpcoForm::recompute);
    connect(pc1Combo, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    connect(pc2Combo, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    connect(scaleCheck, &QCheckBox::toggled, this, [this] {
        columnsplot();
        fillscores();
    });
}

TpcoForm::~TpcoForm() = default;

void TpcoForm::execute() {
    if (!adoptselection(1 + pcoothers)) return;
    M = arr->numrows;
    N = arr->numcolumns;
    // Results of an earlier selection do not belong to the new rows.
    computed = false;
    show();
    recompute();
}

void TpcoForm::recompute() {
    if (!arr || processing) return;
    const double c = pcoexponent(exponentCombo->currentIndex());
    // The index may ask the user (Mixed), so it is fixed here; the distances
    // and the eigenanalysis of many rows take long: they run in the
    // background, and the window shows its previous results until the new
    // ones are complete.
    auto job = std::make_shared<OrdinationDistanceJob>();
    if (!ordinationdistancejob(*arr, corrCombo->currentIndex(), this, *job, pcoothers)) return;
    auto r = std::make_shared<PcoResult>();
    auto ok = std::make_shared<bool>(false);
    auto shared = std::make_shared<TarrayDD>();
    // The worker gets copies of the sizes and shares ownership of its buffers, so it does not read
    // the window's members.
    const int rows = M, cols = N;
    startbackground(
        [=](const BusyProgress& progress) {
            if (!ordinationdistances(*job, *shared, [&progress] { progress(-1); })) return;
            *ok = computePco(*shared, rows, cols, c, *r, nlprogress(progress));
        },
        [this, r, ok, shared] {
            // The flag stays false when the distances are not completed or the eigenvalues are all
            // zero; the window's results are then left as they were.
            if (!*ok) return;
            carr = std::move(*shared);
            res = std::move(*r);
            computed = true;
            showresults();
        },
        {recomputeButton});
}

void TpcoForm::showresults() {
    summaryGrid->clearContents();
    setgridsize(summaryGrid, 3, res.K + 1);
    setgridcell(summaryGrid, 0, 0, "Axis");
    setgridcell(summaryGrid, 1, 0, "Eigenvalue");
    setgridcell(summaryGrid, 2, 0, "Percent");
    for (int k = 1; k <= res.K; ++k) {
        setgridcell(summaryGrid, 0, k, QString::number(k));
        setgridcell(summaryGrid, 1, k, mainForm->myfloat(res.d[k], 5, 2));
        // S is a sum of absolute values, so a negative eigenvalue shows a negative percentage.
        setgridcell(summaryGrid, 2, k, mainForm->myfloat(100 * res.d[k] / res.S, 5, 2));
    }

    // Refilled quietly: the plot is drawn once below.
    for (QComboBox* c : {pc1Combo, pc2Combo}) {
        const QSignalBlocker block(c);
        c->clear();
        for (int k = 1; k <= res.P; ++k) c->addItem(QString("Coord %1").arg(k));
        // The Y axis starts on the second coordinate; with a single one, both selectors show it.
        c->setCurrentIndex(c == pc2Combo && c->count() > 1 ? 1 : 0);
    }

    columnsplot();
    fillscores();
}

void TpcoForm::columnsplot() {
    int a = 0, b = 0;
    grcontext* plot = beginscoreplot(PaintBox1, [this] { columnsplot(); }, computed, pc1Combo, pc2Combo, "Coordinate",
                                     grouplegendCheck->isChecked(), a, b);
    if (!plot) return;
    grcontext& g = *plot;
    // Multiplying by the root of the eigenvalue stretches an axis: a coordinate of 0.3 with
    // eigenvalue 4 is plotted at 0.6.
    const double sa = scaleCheck->isChecked() ? std::sqrt(res.d[a]) : 1;
    const double sb = scaleCheck->isChecked() ? std::sqrt(res.d[b]) : 1;
    TarrayD x(static_cast<std::size_t>(M) + 1), y(static_cast<std::size_t>(M) + 1);
    for (int i = 1; i <= M; ++i) {
        x[i] = res.v[i][a] * sa;
        y[i] = res.v[i][b] * sb;
    }
    plotscorelayers(g, x, y, &carr);
    autoscale(g, true, true);
    PaintBox1->endplot();
    keeproomforlabels(PaintBox1);
}

void TpcoForm::fillscores() {
    if (!computed) return;
    // The column count comes from the selector, so showresults must refill it before calling this.
    const int P = pc2Combo->count();
    const bool scaled = scaleCheck->isChecked();
    QStringList captions, names;
    for (int k = 1; k <= P; ++k) captions << QString("Coord %1").arg(k);
    for (int i = 1; i <= M; ++i) names << rowname(i);
    setscoretable(scoreGrid, captions, names, [this, scaled](int i, int k) {
        double value = res.v[i][k];
        // Scaled scores on an axis with an eigenvalue below 1e-6 are listed as 0.
        if (scaled) value = res.d[k] >= 1e-6 ? value * std::sqrt(res.d[k]) : 0;
        return mainForm->myfloat(value, 5, 2);
    });
}

}  // namespace stelk
