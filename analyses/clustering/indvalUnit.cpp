/*
 * Scores how well each taxon marks each group of rows, tests the scores by shuffling the group
 * labels, and shows them as a table and as a plot of circles. execute takes the selection, runs
 * indval in the background and stores the result with its names. fillgrid and columnsplot then
 * draw from that stored result alone, so changing a display option computes nothing again. Both
 * return at once while the stored result has no groups, which lets the controls call them before
 * the first computation. Tables are indexed by group, then taxon, both from 1, while the lists of
 * names start at 0.
 */
#include "analyses/clustering/indvalUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/backgroundTask.h"
#include "forms/graphplace.h"
#include "forms/multitest.h"
#include "forms/optioncolumn.h"
#include "forms/valuerange.h"
#include "graph/grellipse.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"

namespace stelk {

// The order is a contract: the combo's index picks the case in fillgrid, so a caption moved or
// inserted here needs the same change there.
const std::array<const char*, 5> indvalDisplayCaptions = {"IndVal (%)", "p(raw)", "p(Bonferroni)", "Specificity A",
                                                          "Fidelity B"};

namespace {

// The indicator values of one labelling; A and B when asked for.
void indicatorvalues(const TarrayDD& x, int M, int N, const TarrayI& labels, const std::vector<int>& n, int g,
                     TarrayDD& IV, TarrayDD* A, TarrayDD* B) {
    // Fresh sums on each call: S totals the values and F counts the rows with a value above 0, by
    // group and taxon.
    TarrayDD S(g + 1, N + 1, 0.0), F(g + 1, N + 1, 0.0);
    for (int j = 1; j <= M; ++j) {
        const int c = labels[j];
        // Such rows are left out of n as well, so the means below stay consistent.
        if (c == MISSING_INT) continue;
        for (int i = 1; i <= N; ++i) {
            const double v = x[j][i];
            // A missing cell adds nothing, yet its row still counts in n, so it lowers the mean
            // and the frequency just as a zero would.
            if (ismissing(v)) continue;
            S[c][i] += v;
            if (v > 0) F[c][i] += 1;
        }
    }
    for (int i = 1; i <= N; ++i) {
        double T = 0;
        // Means rather than sums are compared, so a large group does not win by its size. Every
        // group 1..g needs a row, since n[c] divides.
        for (int c = 1; c <= g; ++c) T += S[c][i] / n[c];
        for (int c = 1; c <= g; ++c) {
            // A taxon absent from every row indicates nothing: A = 0, so
            // every permutation ties and its p is 1.
            const double a = T > 0 ? S[c][i] / n[c] / T : 0, b = F[c][i] / n[c];
            // With group means 6 and 2, A for the first group is 6 / 8 = 0.75. If the taxon occurs
            // in 3 of its 4 rows, B is 0.75 and the value 56.25.
            IV[c][i] = 100 * a * b;
            if (A) (*A)[c][i] = a;
            if (B) (*B)[c][i] = b;
        }
    }
}

}  // namespace

// Computes the observed table first, then counts for each cell how many relabellings reach it.
// groups holds codes 1..g or MISSING_INT, and another code would index outside the tables.
IndvalResult indval(const TarrayDD& x, int M, int N, const TarrayI& groups, int g, int permutations,
                    const std::function<void(int)>& progress) {
    IndvalResult r;
    r.g = g;
    r.N = N;
    std::vector<int> n(g + 1, 0);
    std::vector<int> known;  // the rows with a group, where labels move
    for (int j = 1; j <= M; ++j)
        if (groups[j] != MISSING_INT) {
            ++n[groups[j]];
            known.push_back(j);
        }
    r.A = r.B = r.IV = TarrayDD(g + 1, N + 1, 0.0);
    indicatorvalues(x, M, N, groups, n, g, r.IV, &r.A, &r.B);
    TarrayDD count(g + 1, N + 1, 0.0);
    TarrayI labels = groups;
    // At least one slot even when no permutations are asked for, and no more slots than
    // permutations or than the batch limit.
    const int width = std::min(std::max(permutations, 1), permutationbatch);
    // Each slot of a batch has its own labels and its own table, so one relabelling never
    // overwrites another that is still to be counted.
    std::vector<TarrayI> drawn(width);
    std::vector<TarrayDD> iv(width, TarrayDD(g + 1, N + 1, 0.0));
    permutationbatches(
        permutations, width,
        [&](int, int s) {
            // The shuffle goes on from the previous order. It only moves labels among the grouped
            // rows, so the group sizes in n hold for every permutation.
            shufflepositions(labels, known);
            drawn[s] = labels;
        },
        [&](int s) { indicatorvalues(x, M, N, drawn[s], n, g, iv[s], nullptr, nullptr); },
        [&](int, int s) {
            // Each cell is compared with its own observed value. Ties count as reaching it, which
            // keeps the p of a tied cell from coming out too small.
            for (int c = 1; c <= g; ++c)
                for (int i = 1; i <= N; ++i)
                    if (atleast(iv[s][c][i], r.IV[c][i])) count[c][i] += 1;
        },
        {progress ? PermutationYield([&](int i) { progress(static_cast<int>((i - 1) * 100LL / permutations)); })
                  : PermutationYield(),
         permutationstep(static_cast<double>(M) * N)});
    r.p = TarrayDD(g + 1, N + 1, 1.0);
    for (int c = 1; c <= g; ++c)
        for (int i = 1; i <= N; ++i) r.p[c][i] = resamplingp(static_cast<long long>(count[c][i]), permutations);
    return r;
}

TindvalForm::TindvalForm(QWidget* owner)
    : TanalysisForm(owner, "Indicator species", "indval.html", QSize(700, 480)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    auto* numbers = new QWidget;
    numbers->setObjectName("TabItem1");
    auto* nv = new QVBoxLayout(numbers);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName("ComboBox1");
    // Filled before the signal is connected, so adding the items does not call fillgrid.
    for (const char* c : indvalDisplayCaptions) ComboBox1->addItem(c);
    nv->addWidget(ComboBox1);
    indvalGrid = makeResultGrid("indvalGrid");
    nv->addWidget(indvalGrid, 1);
    TabControl1->addTab(numbers, "Numbers");

    auto* plot = new QWidget;
    plot->setObjectName("TabItem2");
    auto* ph = new QHBoxLayout(plot);
    PaintBox1 = new grpaintbox(QSize(480, 414));
    PaintBox1->setObjectName("PaintBox1");
    ph->addWidget(PaintBox1, 1);
    auto* panel = new Toptioncolumn(170);
    auto* pv = panel->column();
    auto* sigGroup = new QGroupBox("Significance");
    sigGroup->setObjectName("sigGroup");
    auto* sv = new QVBoxLayout(sigGroup);
    // The buttons share one parent, the group box, which makes them exclusive.
    auto radio = [sv](const char* caption, const char* name) {
        auto* r = new QRadioButton(caption);
        r->setObjectName(name);
        sv->addWidget(r);
        return r;
    };
    pcrossRadio = radio("p>0.05 crossed", "pcrossRadio");
    pblankRadio = radio("p>0.05 blank", "pblankRadio");
    ppinkRadio = radio("p<0.05 boxed", "ppinkRadio");
    pnoneRadio = radio("None", "pnoneRadio");
    pnoneRadio->setChecked(true);
    pv->addWidget(sigGroup);
    bonfCheck = new QCheckBox("Bonferroni correction");
    bonfCheck->setObjectName("bonfCheck");
    pv->addWidget(bonfCheck);
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    pv->addWidget(graphsetButton);
    pv->addStretch();
    ph->addWidget(panel);
    TabControl1->addTab(plot, "Plot");
    contentLayout()->addWidget(TabControl1);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TindvalForm::fillgrid);
    connect(bonfCheck, &QCheckBox::toggled, this, &TindvalForm::columnsplot);
    // Choosing another button toggles two of them, one off and one on; only the one switched on
    // redraws.
    for (QRadioButton* r : {pcrossRadio, pblankRadio, ppinkRadio, pnoneRadio})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) columnsplot();
        });
    connect(graphsetButton, &QPushButton::clicked, this, [this] {
        if (PaintBox1->grc()) PaintBox1->showsettings();
    });
}

TindvalForm::~TindvalForm() = default;

QWidget* TindvalForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(indvalGrid) : PaintBox1;
}

void TindvalForm::execute() {
    // The window answers while a computation runs, so a second call can arrive before the first
    // has ended.
    if (processing) return;
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return;
    if (!magnitudesok(*arr)) return;
    QString refusal;
    if (arr->numrows < 6)
        refusal = "At least 6 rows required";
    else if (arr->numgroups1 < 2)
        refusal = "At least two groups required";
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return;
    }
    // The names are copied now because the selection is freed before anything is drawn.
    QStringList taxa, groupnames;
    for (const std::string& s : arr->colnames) taxa << QString::fromStdString(s);
    for (const std::string& s : arr->group1names) groupnames << QString::fromStdString(s);
    // Ten thousand permutations of a large table take long: they run with
    // the bar and Stop, and a stopped run leaves what the window showed.
    show();
    IndvalResult r;
    // On the pool: the stretches between progress points of many rows are
    // long on a busy machine.
    const bool done = runbusy([&](const BusyProgress& progress) {
        runpooled(
            [&](const BusyProgress& tick) {
                r = indval(arr->arr, arr->numrows, arr->numcolumns, arr->group1nums, arr->numgroups1, 9999, tick);
            },
            progress);
    });
    // Names and result are replaced together and only after a full run, so the table never pairs
    // new names with old values.
    if (done) {
        taxa_ = taxa;
        groupnames_ = groupnames;
        result_ = std::move(r);
    }
    mainForm->freearray(arr);
    if (!done) return;
    fillgrid();
    columnsplot();
}

void TindvalForm::fillgrid() {
    const int g = result_.g, N = result_.N;
    if (g == 0) return;
    const int item = ComboBox1->currentIndex();
    // One test per taxon and group. With 20 taxa and 3 groups K is 60, so a raw p of 0.001 becomes
    // 0.06 and loses its mark.
    const int K = N * g;
    const NumFormat fmt = resultformat();
    indvalGrid->setUpdatesEnabled(false);
    indvalGrid->clearContents();
    // Taxa run across and groups down, with column 0 and row 0 for the names.
    setgridsize(indvalGrid, N + 1, g + 1);
    for (int c = 1; c <= g; ++c) setgridcell(indvalGrid, 0, c, groupnames_[c - 1]);
    for (int t = 1; t <= N; ++t) setgridcell(indvalGrid, t, 0, taxa_[t - 1]);
    for (int c = 1; c <= g; ++c)
        for (int t = 1; t <= N; ++t) {
            setgridfill(indvalGrid, t, c, plainFill);
            double v = 0;
            bool significant = false;
            // Only the two p displays mark cells; the mark follows the p shown, raw or corrected.
            switch (item) {
                case 0: v = result_.IV[c][t]; break;
                case 1:
                    v = result_.p[c][t];
                    significant = v < 0.05;
                    break;
                case 2:
                    v = bonferronip(result_.p[c][t], K);
                    significant = v < 0.05;
                    break;
                case 3: v = result_.A[c][t]; break;
                default: v = result_.B[c][t];
            }
            setgridcell(indvalGrid, t, c, fmt(v, 4));
            if (significant) setgridfill(indvalGrid, t, c, significantFill);
        }
    indvalGrid->setUpdatesEnabled(true);
}

void TindvalForm::columnsplot() {
    const int g = result_.g, N = result_.N;
    if (g == 0) return;
    bool fresh = false;
    grcontext& gr = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    // Set on a fresh plot only; later redraws leave these two as they are, while the settings
    // below are applied each time.
    if (fresh) {
        gr.axes = true;
        gr.colorscaletitle = "Ind.val.";
    }
    // Square cells: a circle's size tells the value, which a stretched
    // cell would draw as an ellipse of twice or half its area.
    gr.keepaspect = true;
    constexpr TColor black = 0xFF000000;
    for (int t = 1; t <= N; ++t) addtoplabel(gr, t - 0.5, N - 1, 10, black, taxa_[t - 1]);
    gr.xlabels = true;
    gr.M = 0;
    gr.xlabeloffset = g - 0.5;
    gr.ylabels = true;
    gr.N = g;
    gr.ylabelstringlist = groupnames_;
    gr.ylabelcolors = TarrayCol(g + 1, black);
    gr.colorscale = true;
    gr.colorscalemin = 0;
    gr.colorscalemax = 100;
    gr.colorscheme = 0;
    gr.filledpoly = true;
    gr.grid = true;
    setscale(gr);
    const int K = N * g;
    for (int t = 1; t <= N; ++t)
        for (int c = 1; c <= g; ++c) {
            double p = result_.p[c][t];
            // The correction applies to the boxes, the crosses and the blanks alike.
            if (bonfCheck->isChecked()) p = bonferronip(p, K);
            // Group 1 goes at the top: with 3 groups its cells span y from 2 to 3, and those of
            // group 3 from 0 to 1.
            const double y = g - c;
            if (ppinkRadio->isChecked() && p < 0.05)
                addrec(gr, t - 0.95, y + 0.05, t - 0.05, y + 0.95, 1, 0xFFD3D3D3, false, false);
            // A p of exactly 0.05 is neither crossed, blanked nor boxed.
            if (pcrossRadio->isChecked() && p > 0.05) {
                addline(gr, t - 0.8, y + 0.2, t - 0.2, y + 0.8, 3, black, dashstyle::Solid, -1);
                addline(gr, t - 0.8, y + 0.8, t - 0.2, y + 0.2, 3, black, dashstyle::Solid, -1);
            }
            // A value of 100 gives a radius of 0.45, nine tenths of the cell across, and 50 gives
            // 0.225. Blanking omits the circle but keeps the cell.
            if (!(pblankRadio->isChecked() && p > 0.05))
                addcolcircle(gr, t - 0.5, y + 0.5, 0.9 * result_.IV[c][t] / 200, result_.IV[c][t], 2, false);
        }
    // The limits are whole cells, one unit for each taxon and group, so the grid lines up with the
    // circles.
    gr.xscalestart = 0;
    gr.xscaleend = N;
    gr.yscalestart = 0;
    gr.yscaleend = g;
    setscale(gr);
    // Every taxon and group keeps its whole name: a box too small for them
    // at the least text size keeps the size they need (beside the colour
    // key), and its place scrolls. The layout gives names above the plot
    // what the grid's rows leave of the height, so that a small box of few
    // groups shows its grid under the names. The cells keep a
    // readable size too: with many taxa and few groups, square cells a
    // line wide would make the grid a strip of dots.
    constexpr int leastcell = 18;
    gr.plotleastheight = g * leastcell;
    // The rows, the margins and what the colour key reaches beyond a low
    // grid.
    const int gridroom = 60 + g * leastcell;
    // With 5 groups gridroom is 60 + 90 = 150, which is used as it is; from 7 groups on the height
    // asked for here stops at 180.
    const QSize names = leastsizefornames(groupnames_, taxa_, {}, QSize(160, std::min(180, gridroom)));
    const int gridwidth = leastsizefornames(groupnames_, {}, {}, QSize(160 + N * leastcell, 0)).width();
    const int gridheight = leastsizefornames({}, taxa_, {}, QSize(0, gridroom)).height();
    // The larger need wins in each direction, whether it comes from the names or from the cells.
    keepleastsize(PaintBox1, names.expandedTo(QSize(gridwidth, gridheight)));
    PaintBox1->endplot();
}

}  // namespace stelk
