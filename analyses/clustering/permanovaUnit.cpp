#include "analyses/clustering/permanovaUnit.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/selection.h"
#include "numlib/distsums.h"
#include "numlib/nlmessage.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"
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
    if (!squareddistances(in, allrows(M), cmat, progress)) throw StelkError("Error in distance computation");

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
         },
         permutationstep(0.5 * M * (M - 1.0))});
    r.p = resamplingp(c, count);
    return r;
}

void permanovapairs(const PermanovaInput& in, PermanovaResult& r, const PercentProgress& progress) {
    const int pg = in.pg;
    const TarrayI groupn = groupsizes(in.groups, in.M, pg);
    const int a = groupn[1];
    const int count = in.permutations;
    const double total = static_cast<double>(count) * (pg * (pg - 1) / 2);
    long long counter = 0;
    testgrouppairs(r.pairs, in.groups, in.M, pg, [&](const GroupPair& pair) {
        const int n = static_cast<int>(pair.rows.size());
        TarrayDD cmat;
        if (!squareddistances(in, pair.rows, cmat, progress)) return false;
        TarrayI codes = pair.codes;
        auto fstat = [&](const PermanovaSS& s) {
            if (in.repmeas) return (s.sst - s.ssw) / ((s.ssw - s.ssbsub) / (a - 1.0));
            return (s.sst - s.ssw) / (s.ssw / (n - 2));
        };
        const PermanovaMatrix matrix(cmat, n, in.repmeas, a);
        const PermanovaSS obs = matrix(codes, groupn, 2);
        if (obs.ssw == 0) {
            counter += count;
            r.pairs.set(pair.a, pair.b, 1, NAN);
            return true;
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
             },
             permutationstep(0.5 * n * (n - 1.0))});
        counter += count;
        r.pairs.set(pair.a, pair.b, resamplingp(c, count), F);
        return true;
    });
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
    : TgrouptestForm(owner, "One-way PERMANOVA", "permanova.html", QSize(600, 380), {"F values", 0, 100000, "Compute", QString()}) {
    repmeasCheck = new QCheckBox("Repeated measures");
    repmeasCheck->setObjectName("repmeasCheck");
    summarypanel()->insertWidget(summarypanel()->indexOf(recomputeButton), repmeasCheck);
    connect(recomputeButton, &QPushButton::clicked, this, &TpermanovaForm::compute);
}

TpermanovaForm::~TpermanovaForm() = default;

void TpermanovaForm::execute() {
    if (processing) return;
    // The squared distances and their packed triangle.
    TmyarrayP arr = groupedselection(4, "At least four rows required", 2);
    if (!arr) return;
    input_ = std::make_unique<PermanovaInput>();
    input_->pg = arr->numgroups1;
    takegroups(arr, *input_);
    show();
}

void TpermanovaForm::compute() {
    if (!input_ || processing) return;
    PermanovaInput& in = *input_;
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
    if (!takeoptions(in)) return;
    // The distances and the permutations run in the background; the report
    // and the pairs change together, once all of them are done (a stop
    // among the pairs leaves both as they were). The input changes only
    // with a new selection, which waits for the work.
    auto r = std::make_shared<PermanovaResult>();
    const PermanovaInput* input = &in;
    startbackground(
        [r, input](const BusyProgress& progress) {
            *r = permanovaoverall(*input, progress);
            permanovapairs(*input, *r, progress);
        },
        [this, r] {
            TMSFNCHTMLText1->setReport(permanovareport(*r, *input_, resultformat()));
            result_ = std::move(*r);
            computed = true;
            fillstringgrid();
        },
        {recomputeButton});
}

}  // namespace stelk
