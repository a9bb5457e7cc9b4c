#include "analyses/clustering/anosimUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/graphplace.h"
#include "forms/matrixroom.h"
#include "forms/optioncolumn.h"
#include "forms/valuerange.h"
#include "graph/grboxplot.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/distranks.h"
#include "numlib/distsums.h"
#include "numlib/nlmessage.h"
#include "numlib/permutation.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

AnosimStat anosimstat(const TarrayDD& ranked, const TarrayI& codes, int n) {
    AnosimStat s;
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) {
            s.ranksum += ranked[i][j];
            if (codes[i] == codes[j])
                ++s.within;
            else
                ++s.between;
        }
    if (s.between == 0) {
        s.R = NAN;
        return s;
    }
    anosimranks(ranked, codes, n, s.within, s.between, s.rB, s.rW, s.ranksum);
    s.R = (s.rB - s.rW) / (n * (n - 1) / 4.0);
    return s;
}

double anosimR(const LowerTriangle& ranks, const TarrayI& codes, const AnosimStat& fixed) {
    // Ranks are whole or half numbers, so their sums are exact in any order
    // and R equals that of anosimranks to the last digit.
    const double within = ranks.within(codes);
    const double rB = fixed.between > 0 ? (fixed.ranksum - within) / fixed.between : MISSING;
    const double rW = fixed.within > 0 ? within / fixed.within : 0;
    const int n = ranks.n();
    return (rB - rW) / (n * (n - 1) / 4.0);
}

AnosimResult anosimoverall(const AnosimInput& in, const PercentProgress& progress) {
    AnosimResult r;
    if (!rankeddistances(in, allrows(in.M), r.ranked, progress)) throw StelkError("Error in distance computation");
    r.stat = anosimstat(r.ranked, in.groups, in.M);
    TarrayI codes = in.groups;
    const int count = in.permutations;
    const LowerTriangle ranks(r.ranked, in.M);
    const long long c = permutationcount(
        count, r.stat.R, codes, [&](TarrayI& labels) { shufflelabels(labels, in.M); },
        [&](const TarrayI& labels) { return anosimR(ranks, labels, r.stat); },
        {[&](int i) {
             if (progress) progress(static_cast<int>(static_cast<long long>(i - 1) * 100 / count));
         },
         permutationstep(0.5 * in.M * (in.M - 1.0))});
    r.p = resamplingp(c, count);
    return r;
}

void anosimpairs(const AnosimInput& in, AnosimResult& r, const PercentProgress& progress) {
    const int count = in.permutations;
    const double total = static_cast<double>(count) * (in.ng * (in.ng - 1) / 2);
    long long counter = 0;
    testgrouppairs(r.pairs, in.groups, in.M, in.ng, [&](const GroupPair& pair) {
        const int n = static_cast<int>(pair.rows.size());
        TarrayDD ranked;
        if (!rankeddistances(in, pair.rows, ranked, progress)) return false;
        TarrayI codes = pair.codes;
        const AnosimStat s = anosimstat(ranked, codes, n);
        const LowerTriangle ranks(ranked, n);
        // The progress counts the permutations of all pairs from 0, and
        // shows before the ones at which that count is a multiple of the
        // step.
        const long long base = counter;
        const int step = permutationstep(0.5 * n * (n - 1.0));
        const long long c = permutationcount(
            count, s.R, codes, [&](TarrayI& labels) { exchangelabels(labels, n, n); },
            [&](const TarrayI& labels) { return anosimR(ranks, labels, s); },
            {[&](int i) {
                 if (progress) progress(static_cast<int>((base + i - 1) / total * 100));
             },
             step, static_cast<int>((base - 1) % step)});
        counter += count;
        r.pairs.set(pair.a, pair.b, resamplingp(c, count), s.R);
        return true;
    });
}

std::vector<TarrayD> anosimboxes(const TarrayDD& ranked, const TarrayI& groups, int n, int ng) {
    auto box = [&groups](int i, int j) { return groups[i] == groups[j] ? groups[i] : 0; };
    std::vector<std::size_t> count(static_cast<std::size_t>(ng) + 1, 0);
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) ++count[static_cast<std::size_t>(box(i, j))];
    std::vector<TarrayD> boxes;
    for (std::size_t c : count) boxes.emplace_back(c + 1);
    std::vector<std::size_t> filled(count.size(), 0);
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) {
            const auto k = static_cast<std::size_t>(box(i, j));
            boxes[k][++filled[k]] = ranked[i][j];
        }
    for (std::size_t k = 0; k < boxes.size(); ++k) sortvec(static_cast<int>(count[k]), boxes[k]);
    return boxes;
}

QString anosimreport(const AnosimResult& r, int permutations, const NumFormat& fmt) {
    return QString("<b>ANOSIM</b><br><br><b>Permutation <i>N</i>:</b><ind x=\"150\">%1<br>").arg(permutations) +
           "<b>Mean rank within:</b><ind x=\"150\">" + fmt(r.stat.rW, 4) + "<br>" +
           "<b>Mean rank between:</b><ind x=\"150\">" + fmt(r.stat.rB, 4) + "<br>" +
           "<b><i>R</i>:</b><ind x=\"150\">" + fmt(r.stat.R, 4) + "<br>" +
           "<b><i>p</i> (same):</b><ind x=\"150\">" + fmt(r.p, 4) + "<br>";
}

TanosimForm::TanosimForm(QWidget* owner)
    : TgrouptestForm(owner, "One-way ANOSIM", "anosim.html", QSize(640, 420), {"R values", 1, 1000000, "Compute", QString()}) {
    auto* plot = new QWidget;
    auto* ph = new QHBoxLayout(plot);
    PaintBox1 = new grpaintbox(QSize(381, 346));
    PaintBox1->setObjectName("PaintBox1");
    ph->addWidget(PaintBox1, 1);
    auto* plotpanel = new Toptioncolumn(170);
    auto* pp = plotpanel->column();
    outlierCheck = new QCheckBox("Outliers");
    outlierCheck->setObjectName("outlierCheck");
    pp->addWidget(outlierCheck);
    auto* quartiles = new QGroupBox("Quartile method");
    auto* qv = new QVBoxLayout(quartiles);
    roundingRadio = new QRadioButton("Rounding");
    roundingRadio->setObjectName("roundingRadio");
    interpRadio = new QRadioButton("Interpolation");
    interpRadio->setObjectName("interpRadio");
    interpRadio->setChecked(true);
    qv->addWidget(roundingRadio);
    qv->addWidget(interpRadio);
    pp->addWidget(quartiles);
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    pp->addWidget(graphsetButton);
    pp->addStretch();
    ph->addWidget(plotpanel);
    addgraphtab(plot, PaintBox1, "Box plot");

    connect(recomputeButton, &QPushButton::clicked, this, &TanosimForm::compute);
    connect(outlierCheck, &QCheckBox::toggled, this, &TanosimForm::columnsplot);
    connect(roundingRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) columnsplot();
    });
    connect(interpRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) columnsplot();
    });
    connect(graphsetButton, &QPushButton::clicked, this, [this] {
        if (computed) PaintBox1->showsettings();
    });
}

TanosimForm::~TanosimForm() = default;

void TanosimForm::execute() {
    if (processing) return;
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return;
    if (!magnitudesok(*arr)) return;
    computed = false;
    input_.reset();
    const int M = arr->numrows;
    const int ng = arr->numgroups1;
    QString refusal;
    if (M < 2)
        refusal = "At least 2 rows required";
    else if (ng < 2)
        refusal = "At least 2 groups required";
    else {
        std::vector<int> size(ng + 1, 0);
        for (int i = 1; i <= M && refusal.isEmpty(); ++i) {
            if (arr->group1nums[i] == MISSING_INT)
                refusal = "Group column can not contain unknown values";
            else
                ++size[arr->group1nums[i]];
        }
        for (int g = 1; g <= ng && refusal.isEmpty(); ++g)
            if (size[g] < 2) refusal = "Each group must contain at least two rows";
    }
    // The distances, and while they are ranked their entries with their
    // places (a matrix) and the values and ranks (half a matrix each).
    if (refusal.isEmpty()) refusal = pairmatrixrefusal(M, "distance matrix", 3);
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return;
    }
    input_ = std::make_unique<AnosimInput>();
    input_->ng = ng;
    takegroups(arr, *input_);
    show();
}

void TanosimForm::compute() {
    // A refused re-selection leaves no data: nothing to compute.
    if (!input_ || processing) return;
    AnosimInput& in = *input_;
    if (!takeoptions(in)) return;
    // The distances, their ranks and the permutations run in the background;
    // the window shows the new results only once all of them are done. The
    // input changes only with a new selection, which waits for the work.
    auto r = std::make_shared<AnosimResult>();
    const AnosimInput* input = &in;
    startbackground(
        [r, input](const BusyProgress& progress) {
            *r = anosimoverall(*input, progress);
            anosimpairs(*input, *r, progress);
            // Sorted here: a box plot of millions of pairs then draws at once.
            r->boxes = anosimboxes(r->ranked, input->groups, input->M, input->ng);
        },
        [this, r] {
            TMSFNCHTMLText1->setReport(anosimreport(*r, input_->permutations, resultformat()));
            result_ = std::move(*r);
            computed = true;
            fillstringgrid();
            columnsplot();
        },
        {recomputeButton});
}

void TanosimForm::columnsplot() {
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = true;
        g.ylabeltext = "Ranked distance";
    }
    if (!computed || !input_) {
        PaintBox1->endplot();
        return;
    }
    const int ng = input_->ng;
    g.xlabelstringlist.clear();
    g.xlabelstringlist << "Between";
    // Each group's box is named as the group is in the pairwise table, so
    // that the two read together; a group without a name keeps its number.
    for (int k = 1; k <= ng; ++k)
        g.xlabelstringlist << (k - 1 < names_.size() && !names_[k - 1].trimmed().isEmpty() ? names_[k - 1]
                                                                                         : QString("Group %1").arg(k));
    g.M = ng + 1;
    setscale(g);
    const int method = roundingRadio->isChecked() ? boxquartilesRounded : boxquartilesInterpolated;
    // The boxes were sorted in the background: their quartiles, whiskers and
    // outliers are found by bisection, without a pass over the millions of
    // ranks on the interface thread.
    for (int k = 0; k <= ng && static_cast<std::size_t>(k) < result_.boxes.size(); ++k)
        plotsortedboxplot(g, result_.boxes[static_cast<std::size_t>(k)], k + 1, 1, method, false,
                          outlierCheck->isChecked(), false, 0xFFD2B48C);
    autoscale(g, true, true);
    g.xscalestart = 0;
    g.xscaleend = ng + 2;
    setscale(g);
    PaintBox1->endplot();
    // Every category keeps its whole name: a box too small for them at the
    // least text size keeps the size they need, and its place scrolls.
    keepcategoryroom(PaintBox1);
}

}  // namespace stelk
