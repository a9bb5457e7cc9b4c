#include "analyses/clustering/permanovaUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "numlib/distsums.h"
#include "numlib/nlmessage.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// What the sums of squares need of one matrix of squared distances, made
// once: the packed lower triangle, the total and, with repeated measures,
// the sum over pairs of one subject. Only the within-group sums depend on
// the labels, so a permutation recomputes nothing else.
class PermanovaMatrix {
public:
    PermanovaMatrix(const TarrayDD& cmat, int m, bool repmeas, int a) : d2_(cmat, m), m_(m), repmeas_(repmeas) {
        total_ = d2_.sum();
        if (repmeas)
            for (int i = 2; i <= m; ++i)
                for (int j = 1; j < i; ++j)
                    if ((i - 1) % a == (j - 1) % a) subject_ += cmat[i][j];
    }
    // ssw = sum over groups g of (the squared distances within g) / groupn[g].
    PermanovaSS operator()(const TarrayI& group, const TarrayI& groupn, int k) const {
        const int groups = static_cast<int>(groupn.length()) - 1;
        std::vector<double> within;
        d2_.withinsums(group, groups, within);
        return sums(within, groupn, k);
    }
    // The same for n labellings at once, the matrix read once for all.
    void operator()(const TarrayI* const* labels, int n, const TarrayI& groupn, int k, PermanovaSS* out) const {
        const int groups = static_cast<int>(groupn.length()) - 1;
        std::vector<std::vector<double>> within(static_cast<std::size_t>(n));
        d2_.withinsums(labels, n, groups, within.data());
        for (int t = 0; t < n; ++t) out[t] = sums(within[static_cast<std::size_t>(t)], groupn, k);
    }

    // Permutations evaluated together by one core: the labels of eight
    // permutations and a row of the matrix stay in the fast caches.
    static constexpr int group = 8;

private:
    PermanovaSS sums(const std::vector<double>& within, const TarrayI& groupn, int k) const {
        PermanovaSS s;
        for (std::size_t g = 1; g < within.size(); ++g)
            if (within[g] != 0) s.ssw += within[g] / groupn[static_cast<int>(g)];
        s.sst = total_ / m_;
        if (repmeas_) s.ssbsub = s.sst - subject_ / k;
        return s;
    }

    LowerTriangle d2_;
    int m_;
    bool repmeas_;
    double total_ = 0, subject_ = 0;
};

}  // namespace

PermanovaSS dostat(const TarrayDD& cmat, const TarrayI& group, const TarrayI& groupn, int m, bool repmeas,
                   int a, int k) {
    return PermanovaMatrix(cmat, m, repmeas, a)(group, groupn, k);
}

namespace {

// The squared distances of the listed rows; false when the routine failed.
bool squaredblock(const PermanovaInput& in, const std::vector<int>& rows, TarrayDD& cmat) {
    const int n = static_cast<int>(rows.size());
    const TarrayDD block = rowblock(in.data, rows, in.N, in.dist.index);
    if (!blockdistances(block, n, blockcolumns(n, in.N, in.dist.index), in.dist, cmat)) return false;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) cmat[i][j] *= cmat[i][j];
    return true;
}

TarrayI groupsizes(const TarrayI& groups, int M, int pg) {
    TarrayI n(pg + 1, 0);
    for (int i = 1; i <= M; ++i) ++n[groups[i]];
    return n;
}

}  // namespace

PermanovaResult permanovaoverall(const PermanovaInput& in, const PercentProgress& progress) {
    const int M = in.M, pg = in.pg;
    const TarrayI groupn = groupsizes(in.groups, M, pg);
    const int a = groupn[1];
    if (in.repmeas)
        for (int g = 2; g <= pg; ++g)
            if (groupn[g] != a) throw StelkError("Repeated measures requires equal N in each group");
    TarrayDD cmat;
    if (!squaredblock(in, allrows(M), cmat)) throw StelkError("Error in distance computation");

    auto fstat = [&](const PermanovaSS& s) {
        if (in.repmeas) return ((s.sst - s.ssw) / (pg - 1)) / ((s.ssw - s.ssbsub) / ((a - 1.0) * (pg - 1)));
        return ((s.sst - s.ssw) / (pg - 1)) / (s.ssw / (M - pg));
    };
    PermanovaResult r;
    const PermanovaMatrix matrix(cmat, M, in.repmeas, a);
    const PermanovaSS obs = matrix(in.groups, groupn, pg);
    if (obs.ssw == 0) throw StelkError("Zero within-group sum of squares");
    r.sst = obs.sst;
    r.ssw = obs.ssw;
    r.sse = obs.ssw - obs.ssbsub;
    r.F = fstat(obs);

    // Repeated measures: the rows of subject s sit at s, s + a, ...
    std::vector<std::vector<int>> subjects;
    if (in.repmeas)
        for (int s = 1; s <= a; ++s) {
            std::vector<int> pos;
            for (int g = 0; g < pg; ++g) pos.push_back(s + g * a);
            subjects.push_back(pos);
        }
    TarrayI group = in.groups;
    const int count = in.permutations;
    const long long c = permutationcountgrouped(
        count, PermanovaMatrix::group, r.F, group,
        [&](TarrayI& labels) {
            if (in.repmeas)
                for (const auto& pos : subjects) shufflepositions(labels, pos);
            else
                shufflelabels(labels, M);
        },
        [&](const TarrayI* const* labels, int n, double* values) {
            std::vector<PermanovaSS> s(static_cast<std::size_t>(n));
            matrix(labels, n, groupn, pg, s.data());
            for (int t = 0; t < n; ++t) values[t] = fstat(s[static_cast<std::size_t>(t)]);
        },
        {[&](int i) {
             if (progress) progress(static_cast<int>(static_cast<long long>(i) * 100 / count));
         }});
    r.p = resamplingp(c, count);
    return r;
}

void permanovapairs(const PermanovaInput& in, PermanovaResult& r, const PercentProgress& progress) {
    const int pg = in.pg;
    r.pairs.init(pg);
    const TarrayI groupn = groupsizes(in.groups, in.M, pg);
    const int a = groupn[1];
    const int count = in.permutations;
    const double total = static_cast<double>(count) * r.pairs.pairs();
    long long counter = 0;
    for (int ga = 1; ga <= pg; ++ga)
        for (int gb = 1; gb < ga; ++gb) {
            std::vector<int> rows;
            for (int i = 1; i <= in.M; ++i)
                if (in.groups[i] == ga || in.groups[i] == gb) rows.push_back(i);
            const int n = static_cast<int>(rows.size());
            TarrayDD cmat;
            if (!squaredblock(in, rows, cmat)) {
                r.pairs.mark();
                return;
            }
            TarrayI codes(n + 1);
            for (int i = 1; i <= n; ++i) codes[i] = in.groups[rows[i - 1]];
            auto fstat = [&](const PermanovaSS& s) {
                if (in.repmeas) return (s.sst - s.ssw) / ((s.ssw - s.ssbsub) / (a - 1.0));
                return (s.sst - s.ssw) / (s.ssw / (n - 2));
            };
            const PermanovaMatrix matrix(cmat, n, in.repmeas, a);
            const PermanovaSS obs = matrix(codes, groupn, 2);
            if (obs.ssw == 0) {
                counter += count;
                r.pairs.set(ga, gb, 1, NAN);
                continue;
            }
            const double F = fstat(obs);
            const long long base = counter;
            const long long c = permutationcountgrouped(
                count, PermanovaMatrix::group, F, codes,
                [&](TarrayI& labels) {
                    if (in.repmeas)
                        for (int j = 1; j <= a; ++j) shufflepositions(labels, {j, a + j});
                    else
                        exchangelabels(labels, n, n);
                },
                [&](const TarrayI* const* labels, int m, double* values) {
                    std::vector<PermanovaSS> s(static_cast<std::size_t>(m));
                    matrix(labels, m, groupn, 2, s.data());
                    for (int t = 0; t < m; ++t) values[t] = fstat(s[static_cast<std::size_t>(t)]);
                },
                {[&](int i) {
                     if (progress) progress(static_cast<int>((base + i) / total * 100));
                 }});
            counter += count;
            r.pairs.set(ga, gb, resamplingp(c, count), F);
        }
    r.pairs.mark();
}

QString permanovareport(const PermanovaResult& r, const PermanovaInput& in, const NumFormat& fmt) {
    QString s = QString("<b>PERMANOVA</b><br><br><b>Permutation <i>N</i>:</b><ind x=\"200\">%1<br>")
                    .arg(in.permutations);
    s += "<b>Total sum of squares:</b><ind x=\"200\">" + fmt(r.sst, 4) + "<br>";
    s += "<b>Within-group sum of squares:</b><ind x=\"200\">" + fmt(r.ssw, 4) + "<br>";
    if (in.repmeas) s += "<b>Error sum of squares:</b><ind x=\"200\">" + fmt(r.sse, 4) + "<br>";
    s += "<b><i>F</i>:</b><ind x=\"200\">" + fmt(r.F, 4) + "<br>";
    s += "<b><i>p</i> (same):</b><ind x=\"200\">" + fmt(r.p, 4) + "<br>";
    return s;
}

TpermanovaForm::TpermanovaForm(QWidget* owner)
    : TanalysisForm(owner, "One-way PERMANOVA", "permanova.html", QSize(600, 380)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    auto* summary = new QWidget;
    auto* sv = new QVBoxLayout(summary);
    QVBoxLayout* panel = reportwithpanel(sv, TMSFNCHTMLText1);
    corrCombo = makeindexcombo("corrCombo");
    addlabelled(panel, "Similarity index", corrCombo);
    nNumber = makecountbox("nNumber", 0, 100000);
    addlabelled(panel, "Permutation N:", nNumber);
    repmeasCheck = new QCheckBox("Repeated measures");
    repmeasCheck->setObjectName("repmeasCheck");
    panel->addWidget(repmeasCheck);
    recomputeButton = new QPushButton("Compute");
    recomputeButton->setObjectName("recomputeButton");
    panel->addWidget(recomputeButton);
    panel->addStretch();
    TabControl1->addTab(summary, "Summary");

    auto* pairwise = new QWidget;
    auto* pv = new QVBoxLayout(pairwise);
    pairwiseCombo = new QComboBox;
    pairwiseCombo->setObjectName("pairwiseCombo");
    pairwiseCombo->addItems(paircaptions("F values"));
    pv->addWidget(pairwiseCombo);
    pairGrid = makeResultGrid("pairGrid");
    pv->addWidget(pairGrid, 1);
    TabControl1->addTab(pairwise, "Pairwise");
    contentLayout()->addWidget(TabControl1);

    connect(recomputeButton, &QPushButton::clicked, this, &TpermanovaForm::compute);
    connect(pairwiseCombo, &QComboBox::currentIndexChanged, this, &TpermanovaForm::fillstringgrid);
}

TpermanovaForm::~TpermanovaForm() = default;

QWidget* TpermanovaForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(TMSFNCHTMLText1) : pairGrid;
}

void TpermanovaForm::execute() {
    if (processing) return;
    TmyarrayP arr = groupedselection(4, "At least four rows required");
    if (!arr) return;
    input_.reset();
    const int M = arr->numrows;
    input_ = std::make_unique<PermanovaInput>();
    input_->data = arr->arr;
    input_->M = M;
    input_->N = arr->numcolumns;
    input_->groups = arr->group1nums;
    input_->pg = arr->numgroups1;
    input_->dist.mixed.datatypes = arr->datatypes;
    names_.clear();
    for (const std::string& s : arr->group1names) names_ << QString::fromStdString(s);
    mainForm->freearray(arr);
    show();
}

void TpermanovaForm::compute() {
    if (!input_ || processing) return;
    PermanovaInput& in = *input_;
    in.permutations = nNumber->value();
    in.repmeas = repmeasCheck->isChecked();
    if (in.repmeas) {
        const TarrayI n = groupsizes(in.groups, in.M, in.pg);
        for (int g = 2; g <= in.pg; ++g)
            if (n[g] != n[1]) {
                showError("Repeated measures requires equal N in each group");
                repmeasCheck->setChecked(false);
                return;
            }
    }
    if (!distancechoice(this, comboindex(corrCombo), in.dist.mixed.datatypes, in.dist)) return;
    const NumFormat fmt = resultformat();
    runbusy(
        [&](const BusyProgress& progress) {
            PermanovaResult r = permanovaoverall(in, progress);
            TMSFNCHTMLText1->setReport(permanovareport(r, in, fmt));
            permanovapairs(in, r, progress);
            result_ = std::move(r);
            computed = true;
        },
        {recomputeButton});
    fillstringgrid();
}

void TpermanovaForm::fillstringgrid() {
    if (!computed) return;
    fillpairgrid(pairGrid, names_, result_.pairs, pairwiseCombo->currentIndex(), resultformat());
}

}  // namespace stelk
