// Stop in the windows whose computations can run for minutes: a permutation
// test, a bootstrap, a clustering bootstrap and the windows that build a
// matrix of distances between many rows. Each window
// first shows finished results; then a computation that would run for
// minutes is started, Stop is clicked as the user clicks it, and the window
// must be idle again, with what it showed before. How fast Stop takes
// effect is measured in bench/bench_stoplatency.cpp.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "analyses/clustering/clusterCompute.h"
#include "analyses/clustering/clusterUnit.h"
#include "analyses/clustering/indvalUnit.h"
#include "analyses/clustering/kmeansUnit.h"
#include "analyses/clustering/kmedoidsUnit.h"
#include "analyses/clustering/mantelUnit.h"
#include "analyses/clustering/multinormUnit.h"
#include "analyses/clustering/naivebayesUnit.h"
#include "analyses/clustering/neighjoinUnit.h"
#include "analyses/clustering/permanovaUnit.h"
#include "analyses/clustering/twowayanosimUnit.h"
#include "analyses/clustering/simperUnit.h"
#include "analyses/diversity/distinctUnit.h"
#include "analyses/diversity/diversityUnit.h"
#include "analyses/diversity/sqsUnit.h"
#include "analyses/morphometrics/multallometryUnit.h"
#include "analyses/spatial/sphericalUnit.h"
#include "analyses/univariate/contingencyUnit.h"
#include "analyses/timeseries/mantelcorrUnit.h"
#include "analyses/univariate/twosampleUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/analysisForm.h"
#include "platform/eventloop.h"
#include "graph/grpaintbox.h"
#include "platform/reportview.h"
#include "plots/networkUnit.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::idlewithin;

namespace {

// Fills a block of `rows` x `cols` values from column 4 and row 3 (names in
// row 2 and column 3) and selects it. The values are spread without ties.
void fillblock(TSheet& s, int rows, int cols, const std::function<double(int, int)>& value) {
    if (s.rowCount() < rows + 4) s.setRowCount(rows + 4);
    for (int j = 0; j < cols; ++j) s.setCell(4 + j, 2, "v" + std::to_string(j + 1));
    for (int i = 0; i < rows; ++i) {
        s.setCell(3, 3 + i, "r" + std::to_string(i + 1));
        for (int j = 0; j < cols; ++j) s.setCell(4 + j, 3 + i, QString::number(value(i, j), 'g', 10).toStdString());
    }
    s.selectRange(4, 3, 3 + cols, 2 + rows);
}

// A value of a scattered but repeatable table.
double scatter(int i, int j) { return std::fmod(std::sin(12.9898 * (i + 1) + 78.233 * (j + 1)) * 43758.5453, 1.0); }

// fillblock with a group column after the values (its name in row 1, as
// the sheet marks group columns; the columns before it lose that mark),
// selected with the values.
void groupedblock(TSheet& s, int rows, int cols, const std::function<const char*(int)>& group) {
    const int g = 4 + cols;
    if (s.colCount() < g + 1) s.setColCount(g + 1);
    fillblock(s, rows, cols, [](int i, int j) { return 1 + 9 * std::fabs(scatter(i, j)); });
    for (int c = 4; c < g; ++c) s.setCell(c, 1, "");
    s.setCell(g, 1, "Group");
    for (int i = 0; i < rows; ++i) s.setCell(g, 3 + i, group(i));
    s.selectRange(4, 3, g, 2 + rows);
}


struct StopCase {
    const char* name;
    // Fills the sheet, opens the window and leaves it idle with results.
    std::function<TanalysisForm*(TmainForm&)> prepare;
    // What the window shows, which a stopped computation must leave.
    std::function<QString(TanalysisForm*)> shown;
    // Starts a computation that would run for minutes: it returns at once
    // for a background computation, after the stop for one on the
    // interface thread.
    std::function<void(TanalysisForm*)> startlong;
    // The control that starts a computation, usable again after the stop.
    std::function<QWidget*(TanalysisForm*)> compute;
    // The messages the long computation shows before it is stopped.
    QStringList messages = {};
};

// An item grid or a virtual grid.
template <class Grid>
QString gridtext(const Grid* g) {
    QString t = QString::number(g->rowCount()) + "x" + QString::number(g->columnCount()) + ":";
    for (int r = 0; r < g->rowCount(); ++r)
        for (int c = 0; c < g->columnCount(); ++c) t += gridcell(g, c, r) + "|";
    return t;
}

// What a graph shows: its objects' kinds and first points.
QString graphtext(grpaintbox* box) {
    QString t;
    if (const grcontext* g = box->grc())
        for (const grobject& o : g->grobjects)
            t += QString("%1:%2,%3 ").arg(static_cast<int>(o.otyp)).arg(o.x1).arg(o.y1);
    return t;
}

// What a clustering window shows of its tree: its error state and the
// order of its leaves.
QString treetext(TanalysisForm* f) {
    auto* w = static_cast<TclusterForm*>(f);
    QString t = QString::number(w->errorflag());
    if (const Dendrogram* d = w->rowtree())
        for (nodetypeP leaf : make_toplist(d->root)) t += " " + QString::number(leaf->indx);
    return t;
}

// What a neighbour-joining window shows: its error state, its tree and
// the roots it offers.
QString njtext(TanalysisForm* f) {
    auto* w = static_cast<TneighjoinForm*>(f);
    return QString::number(w->errorflag()) + QString::fromStdString(w->treeline()) + QString::number(w->rootCombo->count());
}

std::vector<StopCase> stopcases() {
    return {
        {"two-sample permutation test",
         [](TmainForm& form) -> TanalysisForm* {
             // Two samples of 20,000 values: a million permutations of the F
             // test take minutes.
             fillblock(form.currentSheet(), 20000, 2, [](int i, int j) { return scatter(i, j) + j; });
             auto* w = openform<TtwosampleForm>(&form);
             for (QSpinBox* b : {w->ttest_bootN_Number, w->ttest_permN_Number, w->ftest_permN_Number,
                                 w->mwtest_permN_Number, w->kstest_permN_Number, w->cv_bootN_Number})
                 b->setValue(10);
             w->execute();
             idlewithin(w, 60000);
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TtwosampleForm*>(f);
             return w->F_HTMLText->report() + (w->AniIndicator1->isVisible() ? "busy" : "");
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TtwosampleForm*>(f);
             w->ftest_permN_Number->setValue(999999);
             w->F_computeButton->click();
         },
         [](TanalysisForm* f) { return static_cast<TtwosampleForm*>(f)->F_computeButton; }},
        {"diversity bootstrap",
         [](TmainForm& form) -> TanalysisForm* {
             // 5,000 taxa: 200,000 multinomial replicates take minutes.
             fillblock(form.currentSheet(), 5000, 1, [](int i, int) { return 1 + (i * 37) % 200; });
             auto* w = openform<TdiversityForm>(&form);
             w->execute();
             return w;
         },
         [](TanalysisForm* f) { return gridtext(static_cast<TdiversityForm*>(f)->divGrid); },
         [](TanalysisForm* f) {
             auto* w = static_cast<TdiversityForm*>(f);
             w->bootCombo->setCurrentIndex(static_cast<int>(DivCiType::BootPercentiles));
             w->bootEdit->setValue(200000);
             w->computeButton->click();
         },
         [](TanalysisForm* f) { return static_cast<TdiversityForm*>(f)->computeButton; }},
        {"clustering bootstrap",
         [](TmainForm& form) -> TanalysisForm* {
             // 800 rows: each of 5,000 replicates clusters them all again.
             fillblock(form.currentSheet(), 800, 4, scatter);
             auto* w = openform<TclusterForm>(&form);
             w->execute();
             idlewithin(w);
             return w;
         },
         treetext,
         [](TanalysisForm* f) {
             auto* w = static_cast<TclusterForm*>(f);
             w->bootNumber->setValue(5000);
             w->recomputeButton->click();
         },
         [](TanalysisForm* f) { return static_cast<TclusterForm*>(f)->recomputeButton; }},
        {"clustering tree of many rows",
         [](TmainForm& form) -> TanalysisForm* {
             // 8,000 rows, the most the window takes, of which the first 40
             // are clustered first.
             fillblock(form.currentSheet(), 8000, 2, scatter);
             form.currentSheet().selectRange(4, 3, 5, 42);
             auto* w = openform<TclusterForm>(&form);
             w->execute();
             idlewithin(w);
             return w;
         },
         treetext,
         [](TanalysisForm* f) {
             // All 8,000 rows: the passes of paired group linkage over 64
             // million similarities take seconds.
             mainForm->currentSheet().selectRange(4, 3, 5, 8002);
             static_cast<TclusterForm*>(f)->execute();
         },
         [](TanalysisForm* f) { return static_cast<TclusterForm*>(f)->recomputeButton; },
         {"Showing compressed dendrogram (N>800), export as SVG or PDF for full resolution"}},
        {"neighbour joining of a new selection",
         [](TmainForm& form) -> TanalysisForm* {
             fillblock(form.currentSheet(), 4000, 40, scatter);
             form.currentSheet().selectRange(4, 3, 43, 32);
             auto* w = openform<TneighjoinForm>(&form);
             w->execute();
             idlewithin(w);
             return w;
         },
         njtext,
         [](TanalysisForm* f) {
             // 4,000 rows of 40 columns by Gower's index, then joined.
             auto* w = static_cast<TneighjoinForm*>(f);
             w->corrCombo->setCurrentText("Gower");
             mainForm->currentSheet().selectRange(4, 3, 43, 4002);
             w->execute();
         },
         [](TanalysisForm* f) { return static_cast<TneighjoinForm*>(f)->recomputeButton; },
         {"Showing compressed plot (N>800), export as SVG or PDF for full resolution"}},
        {"network plot of a slow index",
         [](TmainForm& form) -> TanalysisForm* {
             // 400 rows: above the rows that the window computes at once.
             fillblock(form.currentSheet(), 400, 3, [](int i, int j) { return 1 + 9 * std::fabs(scatter(i, j)); });
             auto* w = openform<TnetworkForm>(&form);
             w->execute();
             idlewithin(w);
             w->cutoffNumberBox->setValue(95);
             idlewithin(w);
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TnetworkForm*>(f);
             return w->TMSFNCHTMLText1->report() + QString::number(w->PaintBox1->grc()->grobjects.size()) + " " +
                    QString::number(w->net.M) + " " + QString::number(w->cutoffNumberBox->value());
         },
         [](TanalysisForm* f) {
             // Raup-Crick draws a thousand random samples for each of the
             // 80,000 pairs.
             static_cast<TnetworkForm*>(f)->corrCombo->setCurrentText("Raup-Crick");
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TnetworkForm*>(f)->corrCombo; }},
        {"network plot drawing many edges",
         [](TmainForm& form) -> TanalysisForm* {
             // 600 rows at the cut-off of 50: some hundred thousand arcs,
             // whose objects are made in the background.
             fillblock(form.currentSheet(), 600, 3, [](int i, int j) { return 1 + 9 * std::fabs(scatter(i, j)); });
             auto* w = openform<TnetworkForm>(&form);
             w->labelsCheck->setChecked(false);
             w->execute();
             idlewithin(w);
             return w;
         },
         [](TanalysisForm* f) {
             const grcontext& g = *static_cast<TnetworkForm*>(f)->PaintBox1->grc();
             return QString::number(g.grobjects.size()) + " " +
                    (g.grobjects.empty() ? QString() : QString::number(g.grobjects.front().width));
         },
         [](TanalysisForm* f) {
             // Every edge drawn anew at the pen's width.
             static_cast<TnetworkForm*>(f)->edgelengthCheck->setChecked(false);
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TnetworkForm*>(f)->edgelengthCheck; }},
        {"Mantel correlogram of a slow index",
         [](TmainForm& form) -> TanalysisForm* {
             fillblock(form.currentSheet(), 1500, 3, [](int i, int j) { return 1 + 9 * std::fabs(scatter(i, j)); });
             auto* w = openform<TmantelcorrForm>(&form);
             w->execute();
             idlewithin(w);
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TmantelcorrForm*>(f);
             return gridtext(w->TMSFNCGrid1) + gridtext(w->TMSFNCGrid2);
         },
         [](TanalysisForm* f) {
             // Raup-Crick over a million pairs of rows.
             static_cast<TmantelcorrForm*>(f)->corrCombo->setCurrentText("Raup-Crick");
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TmantelcorrForm*>(f)->corrCombo; }},
        {"PERMANOVA permutations",
         [](TmainForm& form) -> TanalysisForm* {
             groupedblock(form.currentSheet(), 300, 3, [](int i) { return i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "c"; });
             auto* w = openform<TpermanovaForm>(&form);
             w->execute();
             w->nNumber->setValue(99);
             w->recomputeButton->click();
             idlewithin(w);
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TpermanovaForm*>(f);
             return w->TMSFNCHTMLText1->report() + gridtext(w->pairGrid);
         },
         [](TanalysisForm* f) {
             // 100,000 permutations of 45,000 squared distances, then of
             // each pair of groups.
             auto* w = static_cast<TpermanovaForm*>(f);
             w->nNumber->setValue(100000);
             w->recomputeButton->click();
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TpermanovaForm*>(f)->recomputeButton; }},
        {"two-way ANOSIM permutations",
         [](TmainForm& form) -> TanalysisForm* {
             TSheet& s = form.currentSheet();
             groupedblock(s, 300, 3, [](int i) { return i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "c"; });
             s.setCell(8, 1, "Group");
             for (int i = 0; i < 300; ++i) s.setCell(8, 3 + i, i / 150 ? "x" : "y");
             s.selectRange(4, 3, 8, 302);
             auto* w = openform<TtwowayanosimForm>(&form);
             w->nNumber->setValue(99);
             w->execute();
             idlewithin(w);
             return w;
         },
         [](TanalysisForm* f) { return static_cast<TtwowayanosimForm*>(f)->TMSFNCHTMLText1->report(); },
         [](TanalysisForm* f) {
             // 100,000 permutations within each level of each factor.
             auto* w = static_cast<TtwowayanosimForm*>(f);
             w->nNumber->setValue(100000);
             w->recomputeButton->click();
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TtwowayanosimForm*>(f)->recomputeButton; }},
        {"contingency table exact test",
         [](TmainForm& form) -> TanalysisForm* {
             fillblock(form.currentSheet(), 2, 2, [](int i, int j) { return i == j ? 9 : 2; });
             auto* w = openform<TcontingencyForm>(&form);
             w->execute();
             idlewithin(w, 60000);
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TcontingencyForm*>(f);
             return w->contingency_HTMLText->report() + gridtext(w->TMSFNCGrid1) +
                    (w->AniIndicator1->isVisible() ? "busy" : "");
         },
         [](TanalysisForm* f) {
             // A 6 x 6 table of 86 counts with uneven margins: the network
             // takes some forty seconds.
             static const int cells[6][6] = {{6, 1, 4, 2, 5, 1}, {2, 0, 1, 2, 2, 3}, {2, 2, 2, 2, 5, 1},
                                             {2, 3, 3, 0, 4, 2}, {2, 1, 4, 2, 1, 3}, {1, 2, 3, 1, 2, 4}};
             fillblock(mainForm->currentSheet(), 6, 6, [](int i, int j) { return cells[i][j]; });
             static_cast<TcontingencyForm*>(f)->execute();
         },
         [](TanalysisForm* f) { return static_cast<TcontingencyForm*>(f)->computeButton; }},
        {"contingency table Monte Carlo test of a long table",
         [](TmainForm& form) -> TanalysisForm* {
             // 3,000 rows of small counts: each random table has 12,000
             // cells, and the exact test refuses a table so large.
             fillblock(form.currentSheet(), 3000, 4, [](int i, int j) { return std::floor(4 * std::fabs(scatter(i, j))); });
             auto* w = openform<TcontingencyForm>(&form);
             w->permNumber->setValue(9);
             w->execute();
             idlewithin(w, 60000);
             dialogs().clear();
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TcontingencyForm*>(f);
             return w->contingency_HTMLText->report() + gridtext(w->TMSFNCGrid1) +
                    QString::number(w->residCombo->currentIndex());
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TcontingencyForm*>(f);
             w->permNumber->setValue(9999999);
             w->computeButton->click();
         },
         [](TanalysisForm* f) { return static_cast<TcontingencyForm*>(f)->computeButton; }},
        {"neighbour joining bootstrap",
         [](TmainForm& form) -> TanalysisForm* {
             // 300 rows: each of 100,000 replicates joins them all again.
             fillblock(form.currentSheet(), 300, 3, scatter);
             auto* w = openform<TneighjoinForm>(&form);
             w->execute();
             idlewithin(w);
             return w;
         },
         njtext,
         [](TanalysisForm* f) {
             auto* w = static_cast<TneighjoinForm*>(f);
             w->bootNumber->setValue(100000);
             w->recomputeButton->click();
         },
         [](TanalysisForm* f) { return static_cast<TneighjoinForm*>(f)->recomputeButton; }},
        {"Mantel test permutations",
         [](TmainForm& form) -> TanalysisForm* {
             // Two blocks of 300 rows: each permutation reads a 300 x 300
             // matrix, so a million of them take minutes.
             TSheet& s = form.currentSheet();
             fillblock(s, 600, 2, scatter);
             s.setCell(6, 1, "Group");
             for (int i = 0; i < 600; ++i) s.setCell(6, 3 + i, i < 300 ? "a" : "b");
             s.selectRange(4, 3, 6, 602);
             auto* w = openform<TmantelForm>(&form);
             w->execute();
             w->nNumber->setValue(99);
             w->recomputeButton->click();
             idlewithin(w);
             return w;
         },
         [](TanalysisForm* f) { return static_cast<TmantelForm*>(f)->TMSFNCHTMLText1->report(); },
         [](TanalysisForm* f) {
             auto* w = static_cast<TmantelForm*>(f);
             w->nNumber->setValue(1000000);
             w->recomputeButton->click();
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TmantelForm*>(f)->recomputeButton; }},
        {"Mantel test distances",
         [](TmainForm& form) -> TanalysisForm* {
             // Two blocks of 3,000 rows: Raup-Crick draws a thousand
             // random samples for each of their nine million pairs, so the
             // first matrix alone takes minutes.
             groupedblock(form.currentSheet(), 6000, 2, [](int i) { return i < 3000 ? "a" : "b"; });
             auto* w = openform<TmantelForm>(&form);
             w->execute();
             w->nNumber->setValue(9);
             w->recomputeButton->click();
             idlewithin(w);
             return w;
         },
         [](TanalysisForm* f) { return static_cast<TmantelForm*>(f)->TMSFNCHTMLText1->report(); },
         [](TanalysisForm* f) {
             auto* w = static_cast<TmantelForm*>(f);
             w->corrCombo1->setCurrentText("Raup-Crick");
             w->recomputeButton->click();
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TmantelForm*>(f)->recomputeButton; }},
        {"k-medoids partition",
         [](TmainForm& form) -> TanalysisForm* {
             // 4,000 rows: a partition into 400 clusters builds its medoids
             // over sixteen million distances each.
             fillblock(form.currentSheet(), 4000, 3, scatter);
             auto* w = openform<TkmedoidsForm>(&form);
             w->execute();
             idlewithin(w);
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TkmedoidsForm*>(f);
             return gridtext(w->kmedoidsGrid) + w->wgssLabel->text() + w->silLabel->text();
         },
         [](TanalysisForm* f) { static_cast<TkmedoidsForm*>(f)->groupSpin->setValue(400); },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TkmedoidsForm*>(f)->groupSpin; }},
        {"taxonomic distinctness subsamples",
         [](TmainForm& form) -> TanalysisForm* {
             TSheet& s = form.currentSheet();
             fillblock(s, 6, 2, [](int i, int j) { return 1 + (i * 3 + j) % 5; });
             s.setCell(6, 1, "Group");
             for (int i = 0; i < 6; ++i) s.setCell(6, 3 + i, i < 3 ? "a" : "b");
             s.selectRange(4, 3, 6, 8);
             auto* w = openform<TdistinctForm>(&form);
             w->execute();
             return w;
         },
         [](TanalysisForm* f) { return gridtext(static_cast<TdistinctForm*>(f)->distinctGrid); },
         [](TanalysisForm* f) {
             // 400 taxa of some hundred individuals each: ten thousand
             // subsamples of about 40,000 individuals per sample.
             TSheet& s = mainForm->currentSheet();
             fillblock(s, 400, 2, [](int i, int j) { return 50 + (i * 7 + j * 13) % 100; });
             for (int i = 0; i < 400; ++i) s.setCell(6, 3 + i, "g" + std::to_string(i % 9));
             s.selectRange(4, 3, 6, 402);
             static_cast<TdistinctForm*>(f)->execute();
         },
         [](TanalysisForm* f) -> QWidget* { return f->closeButton; }},
        {"indicator species permutations",
         [](TmainForm& form) -> TanalysisForm* {
             groupedblock(form.currentSheet(), 30, 3, [](int i) { return i % 3 ? "a" : "b"; });
             auto* w = openform<TindvalForm>(&form);
             w->execute();
             return w;
         },
         [](TanalysisForm* f) { return gridtext(static_cast<TindvalForm*>(f)->indvalGrid); },
         [](TanalysisForm* f) {
             // 3,000 rows of 300 taxa: each of the 9,999 permutations reads
             // the whole table.
             groupedblock(mainForm->currentSheet(), 3000, 300, [](int i) { return i % 3 ? "a" : "b"; });
             static_cast<TindvalForm*>(f)->execute();
         },
         [](TanalysisForm* f) -> QWidget* { return f->closeButton; }},
        {"SIMPER pairs of rows",
         [](TmainForm& form) -> TanalysisForm* {
             groupedblock(form.currentSheet(), 30, 3, [](int i) { return i % 2 ? "a" : "b"; });
             auto* w = openform<TsimperForm>(&form);
             w->execute();
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TsimperForm*>(f);
             return gridtext(w->simperGrid) + w->deltaLabel->text();
         },
         [](TanalysisForm* f) {
             // 20,000 rows in two groups: a hundred million pairs of rows.
             groupedblock(mainForm->currentSheet(), 20000, 10, [](int i) { return i % 2 ? "a" : "b"; });
             static_cast<TsimperForm*>(f)->execute();
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TsimperForm*>(f)->recomputeButton; }},
        {"naive Bayes leaving out each row",
         [](TmainForm& form) -> TanalysisForm* {
             groupedblock(form.currentSheet(), 30, 3, [](int i) { return i % 5 == 0 ? "?" : i % 2 ? "a" : "b"; });
             auto* w = openform<TnaivebayesForm>(&form);
             w->execute();
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TnaivebayesForm*>(f);
             return gridtext(w->knnGrid) + w->jackLabel->text();
         },
         [](TanalysisForm* f) {
             // 8,000 rows of 60 variables: every training row is classified
             // by a model trained on all the others.
             groupedblock(mainForm->currentSheet(), 8000, 60, [](int i) { return i % 5 == 0 ? "?" : i % 2 ? "a" : "b"; });
             static_cast<TnaivebayesForm*>(f)->execute();
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TnaivebayesForm*>(f)->gaussRadio; }},
        {"k-means silhouette",
         [](TmainForm& form) -> TanalysisForm* {
             fillblock(form.currentSheet(), 40, 3, scatter);
             auto* w = openform<TkmeansForm>(&form);
             w->execute();
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TkmeansForm*>(f);
             return gridtext(w->partitionGrid) + w->silLabel->text() + QString::number(w->groupSpin->value());
         },
         [](TanalysisForm* f) {
             // 12,000 rows of 60 variables: the silhouette takes 144 million
             // distances.
             fillblock(mainForm->currentSheet(), 12000, 60, scatter);
             static_cast<TkmeansForm*>(f)->execute();
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TkmeansForm*>(f)->groupSpin; }},
        {"multivariate allometry bootstrap",
         [](TmainForm& form) -> TanalysisForm* {
             fillblock(form.currentSheet(), 30, 3, [](int i, int j) { return 1 + 9 * std::fabs(scatter(i, j)); });
             auto* w = openform<TmultallometryForm>(&form);
             w->execute();
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TmultallometryForm*>(f);
             return gridtext(w->TMSFNCGrid1) + w->varLabel->text() + graphtext(w->PaintBox1);
         },
         [](TanalysisForm* f) {
             // 20,000 rows: each of the 1,999 replicates copies and
             // decomposes them all.
             fillblock(mainForm->currentSheet(), 20000, 4, [](int i, int j) { return 1 + 9 * std::fabs(scatter(i, j)); });
             static_cast<TmultallometryForm*>(f)->execute();
         },
         [](TanalysisForm* f) -> QWidget* { return f->closeButton; }},
        {"shareholder quorum subsampling trials",
         [](TmainForm& form) -> TanalysisForm* {
             fillblock(form.currentSheet(), 40, 2, [](int i, int j) { return 1 + (i * 7 + j * 3) % 9; });
             auto* w = openform<TsqsForm>(&form);
             w->execute();
             return w;
         },
         [](TanalysisForm* f) { return gridtext(static_cast<TsqsForm*>(f)->sqsGrid); },
         [](TanalysisForm* f) {
             // 20,000 rows of counts: each of a million trials draws from
             // an urn of half a million individuals.
             fillblock(mainForm->currentSheet(), 20000, 2, [](int i, int j) { return (i * 7 + j * 13) % 50; });
             auto* w = static_cast<TsqsForm*>(f);
             w->trialsNumber->setValue(1000000);
             w->execute();
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TsqsForm*>(f)->computeButton; }},
        {"stereoplot of many directions",
         [](TmainForm& form) -> TanalysisForm* {
             fillblock(form.currentSheet(), 30, 2, [](int i, int j) { return j == 0 ? (i * 37) % 360 : (i * 13) % 90; });
             auto* w = openform<TsphericalForm>(&form);
             w->mapCheck->setChecked(true);
             w->execute();
             return w;
         },
         [](TanalysisForm* f) {
             auto* w = static_cast<TsphericalForm*>(f);
             return w->meanLabel->text() + w->sLabel->text() + w->pLabel->text() + graphtext(w->PaintBox1);
         },
         [](TanalysisForm* f) {
             // 30,000 directions: their marks and the density of the net
             // are made on the pool.
             fillblock(mainForm->currentSheet(), 30000, 2,
                       [](int i, int j) { return j == 0 ? (i * 37) % 360 : (i * 13) % 90; });
             static_cast<TsphericalForm*>(f)->execute();
         },
         [](TanalysisForm* f) -> QWidget* { return static_cast<TsphericalForm*>(f)->mapCheck; }},
        {"multivariate normality skewness sums",
         [](TmainForm& form) -> TanalysisForm* {
             fillblock(form.currentSheet(), 40, 3, scatter);
             auto* w = openform<TmultinormForm>(&form);
             w->execute();
             return w;
         },
         [](TanalysisForm* f) { return static_cast<TmultinormForm*>(f)->TMSFNCHTMLText->report(); },
         [](TanalysisForm* f) {
             // 12,000 rows of 60 variables: Mardia's skewness sums over
             // 39,000 index triples of 12,000 rows each.
             fillblock(mainForm->currentSheet(), 12000, 60, scatter);
             static_cast<TmultinormForm*>(f)->execute();
         },
         [](TanalysisForm* f) -> QWidget* { return f->closeButton; }},
    };
}

}  // namespace

TEST(StopLongWindows, StopEndsTheComputationPromptlyAndKeepsThePreviousResults) {
    for (const StopCase& c : stopcases()) {
        SCOPED_TRACE(c.name);
        dialogs().clear();
        auto form = std::make_unique<TmainForm>();
        TanalysisForm* w = c.prepare(*form);
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        ASSERT_TRUE(w->isVisible());
        ASSERT_FALSE(w->processing);
        const QString before = c.shown(w);

        // Stop is clicked once the computation has started (the window
        // busy), whenever the events next run: not after a time, which a
        // loaded machine can spend still reading the selection.
        bool offered = false, clicked = false;
        QTimer click;
        QObject::connect(&click, &QTimer::timeout, w, [&] {
            if (clicked || !w->processing) return;
            offered = w->stopButton->isVisibleTo(w) && w->stopButton->isEnabled() && w->closeButton->isEnabled();
            clicked = true;
            w->stopButton->click();
        });
        click.start(0);
        c.startlong(w);
        // A background computation still runs here; the timer stops it.
        EXPECT_TRUE(idlewithin(w));
        EXPECT_TRUE(offered);
        ASSERT_TRUE(clicked);
        EXPECT_FALSE(w->processing);
        EXPECT_FALSE(w->stopButton->isVisibleTo(w));
        EXPECT_TRUE(c.compute(w)->isEnabled());
        EXPECT_EQ(c.shown(w), before);
        EXPECT_EQ(dialogs().texts(), c.messages);
        // Only this computation was asked to stop.
        EXPECT_FALSE(stoprequested());
        w->close();
    }
}
