/*
 * Shared parts of the permutation tests on distances: preparing distance matrices for chosen rows,
 * running a test over pairs of groups, and the two base windows with their common controls. A
 * selection's data and group codes are first moved into an input record, the index and permutation
 * count are added when a test starts, and the matrix functions then work from that record alone.
 * The grouped window shows a report, a pairwise grid and an added graph; the two-factor window
 * runs its test in the background and shows one report.
 */
#include "analyses/clustering/distancetestForm.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "numlib/distranks.h"
#include "platform/reportview.h"

namespace stelk {

// Row numbers are renumbered by their place in the list: with rows 4 and 9, d[1][2] is the
// distance between rows 4 and 9. The width of the block depends on the index, so it is asked for
// rather than taken as N. False means there is no usable matrix.
bool rowdistances(const DistanceTestInput& in, const std::vector<int>& rows, TarrayDD& d) {
    const int n = static_cast<int>(rows.size());
    const TarrayDD block = rowblock(in.data, rows, in.N, in.dist.index);
    return blockdistances(block, n, blockcolumns(n, in.N, in.dist.index), in.dist, d);
}

// Ranks replace the distances in the same matrix, so the distances themselves are gone afterwards.
// The progress call between the two steps is a chance to report before the ranking starts.
bool rankeddistances(const DistanceTestInput& in, const std::vector<int>& rows, TarrayDD& ranked,
                     const PercentProgress& progress) {
    if (!rowdistances(in, rows, ranked)) return false;
    if (progress) progress(-1);
    rankdistmatrix(ranked, static_cast<int>(rows.size()));
    return true;
}

// Squares in place over the full matrix, both triangles and the diagonal, so a symmetric matrix
// stays symmetric.
bool squareddistances(const DistanceTestInput& in, const std::vector<int>& rows, TarrayDD& d2,
                      const PercentProgress& progress) {
    if (!rowdistances(in, rows, d2)) return false;
    if (progress) progress(-1);
    const int n = static_cast<int>(rows.size());
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) d2[i][j] *= d2[i][j];
    return true;
}

// The column types must already be in the record, because the choice of index is made against
// them. On false the caller must not start the test; the permutation count has been stored by
// then.
bool testoptions(QWidget* owner, const QSpinBox* count, const QComboBox* index, DistanceTestInput& in) {
    in.permutations = count->value();
    return distancechoice(owner, comboindex(index), in.dist.mixed.datatypes, in.dist);
}

// Three groups are tested in the order 2-1, 3-1, 3-2; fewer than two groups give no pair and the
// table is only initialised and marked.
void testgrouppairs(PairTable& t, const TarrayI& groups, int M, int k,
                    const std::function<bool(const GroupPair& pair)>& test) {
    t.init(k);
    for (int a = 1; a <= k; ++a)
        for (int b = 1; b < a; ++b) {
            GroupPair pair;
            pair.a = a;
            pair.b = b;
            // Rows are gathered in ascending order. For groups 1, 2, 3, 1 and the pair 3-1 this
            // gives rows 1, 3 and 4.
            for (int i = 1; i <= M; ++i)
                if (groups[i] == a || groups[i] == b) pair.rows.push_back(i);
            const int n = static_cast<int>(pair.rows.size());
            // Codes count from 1 while the row list counts from 0, and they keep the original
            // group numbers: the same example gives 1, 3, 1, not codes renumbered to 1 and 2.
            pair.codes = TarrayI(n + 1);
            for (int i = 1; i <= n; ++i) pair.codes[i] = groups[pair.rows[i - 1]];
            // A false result ends the whole series, not just this pair; the table is still marked
            // with what was entered so far.
            if (!test(pair)) {
                t.mark();
                return;
            }
        }
    t.mark();
}

namespace {

// The index, the permutation count and the compute button of a panel.
void addtestoptions(QVBoxLayout* panel, QComboBox*& index, QSpinBox*& count, int permmin, int permmax,
                    QPushButton*& button, const QString& caption) {
    // The pointers come in by reference, so the calling form's own members are set here.
    index = makeindexcombo("corrCombo");
    addlabelled(panel, "Similarity index", index);
    count = makecountbox("nNumber", permmin, permmax);
    addlabelled(panel, "Permutation N:", count);
    button = new QPushButton(caption);
    button->setObjectName("recomputeButton");
    panel->addWidget(button);
    panel->addStretch();
}

}  // namespace

TgrouptestForm::TgrouptestForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size,
                               const Controls& controls)
    : TanalysisForm(owner, caption, helppage, size) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    auto* summary = new QWidget;
    summary->setObjectName("TabItemSummary");
    auto* sv = new QVBoxLayout(summary);
    panel_ = reportwithpanel(sv, TMSFNCHTMLText1, controls.waiting);
    addtestoptions(panel_, corrCombo, nNumber, controls.permmin, controls.permmax, recomputeButton,
                   controls.computecaption);
    TabControl1->addTab(summary, "Summary");

    auto* pairwise = new QWidget;
    pairwise->setObjectName("TabItemPairwise");
    auto* pv = new QVBoxLayout(pairwise);
    pairwiseCombo = new QComboBox;
    pairwiseCombo->setObjectName("pairwiseCombo");
    pairwiseCombo->addItems(paircaptions(controls.statcaption));
    pv->addWidget(pairwiseCombo);
    pairGrid = makeResultGrid("pairGrid");
    pv->addWidget(pairGrid, 1);
    TabControl1->addTab(pairwise, "Pairwise");
    contentLayout()->addWidget(TabControl1);

    // Connected after the captions are filled in, so filling them does not trigger a refill. A
    // later choice shows another statistic of the existing table without a new test.
    connect(pairwiseCombo, &QComboBox::currentIndexChanged, this, &TgrouptestForm::fillstringgrid);
}

// The graph page has to be the third tab or later, since the output lookup reserves the first two
// positions for the report and the grid. A second call would replace the remembered graph.
void TgrouptestForm::addgraphtab(QWidget* page, QWidget* graph, const QString& caption) {
    graph_ = graph;
    TabControl1->addTab(page, caption);
}

QWidget* TgrouptestForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
        case 0: return TMSFNCHTMLText1;
        case 1: return pairGrid;
        default: return graph_;
    }
}

// Changing the statistic before a test has finished does nothing, as there is no table to show
// yet.
void TgrouptestForm::fillstringgrid() {
    if (!computed) return;
    fillpairgrid(pairGrid, names_, pairtable(), pairwiseCombo->currentIndex(), resultformat());
}

// The array is released last, after the data, codes, column types and names have been taken from
// it. The names are cleared first so that those of an earlier selection do not stay in front.
void TgrouptestForm::takegroups(std::unique_ptr<Tmyarray>& arr, GroupedDistanceInput& in) {
    in.data = arr->arr;
    in.M = arr->numrows;
    in.N = arr->numcolumns;
    in.groups = arr->group1nums;
    in.dist.mixed.datatypes = arr->datatypes;
    names_.clear();
    for (const std::string& s : arr->group1names) names_ << QString::fromStdString(s);
    mainForm->freearray(arr);
}

TtwofactorForm::TtwofactorForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size,
                               int permmin, int permmax, const QString& computecaption, const QString& waiting)
    : TanalysisForm(owner, caption, helppage, size) {
    QVBoxLayout* panel = reportwithpanel(contentLayout(), TMSFNCHTMLText1, waiting);
    addtestoptions(panel, corrCombo, nNumber, permmin, permmax, recomputeButton, computecaption);
    connect(recomputeButton, &QPushButton::clicked, this, &TtwofactorForm::compute);
}

QWidget* TtwofactorForm::currentOutput() const { return TMSFNCHTMLText1; }

// Does nothing until a selection has supplied the input, or while a run is still going. The report
// is written in the background and shown by the finishing step; an empty one leaves the previous
// text in place.
void TtwofactorForm::compute() {
    if (!input_ || processing) return;
    TwoFactorInput& in = *input_;
    if (!testoptions(this, nNumber, corrCombo, in)) return;
    // The test runs in the background; the input changes only with a new
    // selection, which waits for it.
    auto report = std::make_shared<QString>();
    const TwoFactorInput* input = &in;
    startbackground([this, report, input](const BusyProgress& progress) { *report = testreport(*input, progress); },
                    [this, report] {
                        if (!report->isEmpty()) TMSFNCHTMLText1->setReport(*report);
                    },
                    {recomputeButton});
}

}  // namespace stelk
