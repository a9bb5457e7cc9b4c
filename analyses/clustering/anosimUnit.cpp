#include "analyses/clustering/anosimUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/valuerange.h"
#include "graph/grboxplot.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/distranks.h"
#include "numlib/distsums.h"
#include "numlib/nlmessage.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"
#include "platform/eventloop.h"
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

namespace {

// The ranked distance matrix of the listed rows; false when the index's
// routine failed.
bool rankedblock(const AnosimInput& in, const std::vector<int>& rows, TarrayDD& ranked) {
    const int n = static_cast<int>(rows.size());
    const TarrayDD block = rowblock(in.data, rows, in.N, in.dist.index);
    if (!blockdistances(block, n, blockcolumns(n, in.N, in.dist.index), in.dist, ranked)) return false;
    rankdistmatrix(ranked, n);
    return true;
}

}  // namespace

AnosimResult anosimoverall(const AnosimInput& in, const PercentProgress& progress) {
    AnosimResult r;
    if (!rankedblock(in, allrows(in.M), r.ranked)) throw StelkError("Error in distance computation");
    r.stat = anosimstat(r.ranked, in.groups, in.M);
    TarrayI codes = in.groups;
    const int count = in.permutations;
    const LowerTriangle ranks(r.ranked, in.M);
    const long long c = permutationcount(
        count, r.stat.R, codes, [&](TarrayI& labels) { shufflelabels(labels, in.M); },
        [&](const TarrayI& labels) { return anosimR(ranks, labels, r.stat); },
        {[&](int i) {
             if (progress) progress(static_cast<int>(static_cast<long long>(i - 1) * 100 / count));
         }});
    r.p = resamplingp(c, count);
    return r;
}

void anosimpairs(const AnosimInput& in, AnosimResult& r, const PercentProgress& progress) {
    const int ng = in.ng;
    r.pairs.init(ng);
    const int count = in.permutations;
    const double total = static_cast<double>(count) * r.pairs.pairs();
    long long counter = 0;
    for (int a = 1; a <= ng; ++a)
        for (int b = 1; b < a; ++b) {
            std::vector<int> rows;
            for (int i = 1; i <= in.M; ++i)
                if (in.groups[i] == a || in.groups[i] == b) rows.push_back(i);
            const int n = static_cast<int>(rows.size());
            TarrayDD ranked;
            if (!rankedblock(in, rows, ranked)) {
                r.pairs.mark();
                return;
            }
            TarrayI codes(n + 1);
            for (int i = 1; i <= n; ++i) codes[i] = in.groups[rows[i - 1]];
            const AnosimStat s = anosimstat(ranked, codes, n);
            const LowerTriangle ranks(ranked, n);
            // The progress counts the permutations of all pairs from 0, and
            // shows before the ones at which that count is a multiple of 1000.
            const long long base = counter;
            const long long c = permutationcount(
                count, s.R, codes, [&](TarrayI& labels) { exchangelabels(labels, n, n); },
                [&](const TarrayI& labels) { return anosimR(ranks, labels, s); },
                {[&](int i) {
                     if (progress) progress(static_cast<int>((base + i - 1) / total * 100));
                 },
                 1000, static_cast<int>((base - 1) % 1000)});
            counter += count;
            r.pairs.set(a, b, resamplingp(c, count), s.R);
        }
    r.pairs.mark();
}

QString anosimreport(const AnosimResult& r, int permutations, const NumFormat& fmt) {
    return QString("<b>ANOSIM</b><br><br><b>Permutation <i>N</i>:</b><ind x=\"150\">%1<br>").arg(permutations) +
           "<b>Mean rank within:</b><ind x=\"150\">" + fmt(r.stat.rW, 4) + "<br>" +
           "<b>Mean rank between:</b><ind x=\"150\">" + fmt(r.stat.rB, 4) + "<br>" +
           "<b><i>R</i>:</b><ind x=\"150\">" + fmt(r.stat.R, 4) + "<br>" +
           "<b><i>p</i> (same):</b><ind x=\"150\">" + fmt(r.p, 4) + "<br>";
}

TanosimForm::TanosimForm(QWidget* owner) : TanalysisForm(owner, "One-way ANOSIM", "anosim.html", QSize(640, 420)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    auto* summary = new QWidget;
    auto* sv = new QVBoxLayout(summary);
    QVBoxLayout* panel = reportwithpanel(sv, TMSFNCHTMLText1);
    corrCombo = makeindexcombo("corrCombo");
    addlabelled(panel, "Similarity index", corrCombo);
    nNumber = makecountbox("nNumber", 1, 1000000);
    addlabelled(panel, "Permutation N:", nNumber);
    recomputeButton = new QPushButton("Compute");
    recomputeButton->setObjectName("recomputeButton");
    panel->addWidget(recomputeButton);
    panel->addStretch();
    TabControl1->addTab(summary, "Summary");

    auto* pairwise = new QWidget;
    auto* pv = new QVBoxLayout(pairwise);
    pairwiseCombo = new QComboBox;
    pairwiseCombo->setObjectName("pairwiseCombo");
    pairwiseCombo->addItems(paircaptions("R values"));
    pv->addWidget(pairwiseCombo);
    pairGrid = makeResultGrid("pairGrid");
    pv->addWidget(pairGrid, 1);
    TabControl1->addTab(pairwise, "Pairwise");

    auto* plot = new QWidget;
    auto* ph = new QHBoxLayout(plot);
    PaintBox1 = new grpaintbox(QSize(381, 346));
    PaintBox1->setObjectName("PaintBox1");
    ph->addWidget(PaintBox1, 1);
    auto* plotpanel = new QWidget;
    plotpanel->setFixedWidth(170);
    auto* pp = new QVBoxLayout(plotpanel);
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
    TabControl1->addTab(plot, "Box plot");
    contentLayout()->addWidget(TabControl1);

    connect(recomputeButton, &QPushButton::clicked, this, &TanosimForm::compute);
    connect(pairwiseCombo, &QComboBox::currentIndexChanged, this, &TanosimForm::fillstringgrid);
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

QWidget* TanosimForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
        case 0: return TMSFNCHTMLText1;
        case 1: return pairGrid;
        default: return PaintBox1;
    }
}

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
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return;
    }
    input_ = std::make_unique<AnosimInput>();
    input_->data = arr->arr;
    input_->M = M;
    input_->N = arr->numcolumns;
    input_->groups = arr->group1nums;
    input_->ng = ng;
    input_->dist.mixed.datatypes = arr->datatypes;
    names_.clear();
    for (const std::string& s : arr->group1names) names_ << QString::fromStdString(s);
    mainForm->freearray(arr);
    show();
}

void TanosimForm::showprogress(int percent) {
    TMSFNCProgressBar1->setValue(percent);
    letEventLoopRun();
}

void TanosimForm::compute() {
    // A refused re-selection leaves no data: nothing to compute.
    if (!input_ || processing) return;
    AnosimInput& in = *input_;
    in.permutations = nNumber->value();
    if (!distancechoice(this, comboindex(corrCombo), in.dist.mixed.datatypes, in.dist)) return;
    const NumFormat fmt = resultformat();
    setBusy(true);
    recomputeButton->setEnabled(false);
    TMSFNCProgressBar1->setValue(0);
    auto progress = [this](int p) { showprogress(p); };
    try {
        AnosimResult r = anosimoverall(in, progress);
        TMSFNCHTMLText1->setReport(anosimreport(r, in.permutations, fmt));
        anosimpairs(in, r, progress);
        result_ = std::move(r);
        computed = true;
    } catch (const std::exception& e) {
        showError(errortext(e));
    }
    recomputeButton->setEnabled(true);
    setBusy(false);
    if (computed) {
        fillstringgrid();
        columnsplot();
    }
}

void TanosimForm::fillstringgrid() {
    if (!computed) return;
    fillpairgrid(pairGrid, names_, result_.pairs, pairwiseCombo->currentIndex(), resultformat());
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
    const int M = input_->M;
    const TarrayI& grp = input_->groups;
    g.xlabelstringlist.clear();
    g.xlabelstringlist << "Between";
    for (int k = 1; k <= ng; ++k) g.xlabelstringlist << QString("Group %1").arg(k);
    g.M = ng + 1;
    setscale(g);
    std::vector<std::vector<double>> boxes(ng + 1);
    for (int i = 2; i <= M; ++i)
        for (int j = 1; j < i; ++j)
            boxes[grp[i] == grp[j] ? grp[i] : 0].push_back(result_.ranked[i][j]);
    const int method = roundingRadio->isChecked() ? boxquartilesRounded : boxquartilesInterpolated;
    std::vector<bool> flags;
    for (int k = 0; k <= ng; ++k) {
        TarrayD v = TarrayD::fromRange(boxes[k].begin(), boxes[k].end());
        plotboxplot(g, v, k + 1, 1, method, false, outlierCheck->isChecked(), false, 0xFFD2B48C, flags);
    }
    autoscale(g, true, true);
    g.xscalestart = 0;
    g.xscaleend = ng + 2;
    setscale(g);
    PaintBox1->endplot();
}

}  // namespace stelk
