#include "analyses/clustering/twowayanosimUnit.h"

#include <algorithm>

#include "analyses/clustering/anosimUnit.h"
#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/matrixroom.h"
#include "forms/valuerange.h"
#include "numlib/distranks.h"
#include "numlib/nlmessage.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// The test of one factor: labels, the blocks' codes and their counts. The
// result: observed mean R and the count of permutations at least as large.
struct FactorTest {
    double R = 0, p = 1;
};

FactorTest testfactor(const TwoFactorInput& in, const TarrayI& labels, const TarrayI& blocks, int nblocks,
                      const char* onerow, const PercentProgress& progress) {
    const int count = in.permutations;
    std::vector<double> acc(count + 1, 0.0);
    double R = 0;
    for (int i = 1; i <= nblocks; ++i) {
        std::vector<int> rows;
        for (int r = 1; r <= in.M; ++r)
            if (blocks[r] == i) rows.push_back(r);
        const int j = static_cast<int>(rows.size());
        if (j == 1) throw StelkError(onerow);
        TarrayDD ranked;
        if (!rankeddistances(in, rows, ranked, progress)) throw StelkError("");
        TarrayI codes(j + 1);
        for (int k = 1; k <= j; ++k) codes[k] = labels[rows[k - 1]];
        const AnosimStat s = anosimstat(ranked, codes, j);
        if (s.between == 0) throw StelkError("Insufficient group level combinations");
        R += s.R;
        const LowerTriangle ranks(ranked, j);
        permutationstatistics(
            count, codes,
            [&](TarrayI& perm) {
                // As many exchanges as the whole selection has rows.
                exchangelabels(perm, j, in.M);
            },
            [&](const TarrayI& perm) { return anosimR(ranks, perm, s); },
            [&](int l, double value) { acc[l] += value; },
            {[&](int l) {
                 if (progress)
                     progress(static_cast<int>(((i - 1.0) / nblocks + static_cast<double>(l) / (nblocks * count)) * 100));
             },
             permutationstep(0.5 * j * (j - 1.0))});
    }
    FactorTest t;
    t.R = std::min(1.0, R / nblocks);
    long long c = 0;
    for (int l = 1; l <= count; ++l) c += atleast(std::min(1.0, acc[l] / nblocks), t.R) ? 1 : 0;
    t.p = resamplingp(c, count);
    return t;
}

}  // namespace

TwowayAnosimResult twowayanosim(const TwoFactorInput& in, const PercentProgress& progress) {
    TwowayAnosimResult r;
    const FactorTest a = testfactor(in, in.codesA, in.codesB, in.nfacB,
                                    "Factor B contains level(s) with only one row", progress);
    const FactorTest b = testfactor(in, in.codesB, in.codesA, in.nfacA,
                                    "Factor A contains level(s) with only one row", progress);
    r.RA = a.R;
    r.pA = a.p;
    r.RB = b.R;
    r.pB = b.p;
    return r;
}

QString twofactorRreport(const QString& title, const TwowayAnosimResult& r, const TwoFactorInput& in,
                         const NumFormat& fmt, const QString& tail) {
    QString s = "<b>" + title + QString("</b><br><br><b>Permutation <i>N</i>:</b><ind x=\"150\">%1<br><br>")
                                    .arg(in.permutations);
    s += "<b>Factor " + reporttext(QString::fromStdString(in.nameA)) + "</b><br>";
    s += "<b><i>R</i>:</b><ind x=\"150\">" + fmt(r.RA, 5) + "<br>";
    s += "<b><i>p</i> (same):</b><ind x=\"150\">" + fmt(r.pA, 5) + "<br><br>";
    s += "<b>Factor " + reporttext(QString::fromStdString(in.nameB)) + "</b><br>";
    s += "<b><i>R</i>:</b><ind x=\"150\">" + fmt(r.RB, 5) + "<br>";
    s += "<b><i>p</i> (same):</b><ind x=\"150\">" + fmt(r.pB, 5) + tail;
    return s;
}

QString twowayanosimreport(const TwowayAnosimResult& r, const TwoFactorInput& in, const NumFormat& fmt) {
    return twofactorRreport("Two-way ANOSIM", r, in, fmt, "<br>");
}

std::unique_ptr<TwoFactorInput> twofactorinput(int minlevels, const QString& levelsmessage, int matrices) {
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return nullptr;
    if (!magnitudesok(*arr)) return nullptr;
    const int M = arr->numrows;
    QString refusal;
    if (M < 3)
        refusal = "At least two rows required";
    else if (arr->numgroups != 2)
        refusal = "Two group columns required";
    else if (arr->numgroups1 < minlevels || arr->numgroups2 < minlevels)
        refusal = levelsmessage;
    else
        for (int i = 1; i <= M; ++i)
            if (arr->group1nums[i] == MISSING_INT || arr->group2nums[i] == MISSING_INT)
                refusal = "Group column can not contain unknown values";
    if (refusal.isEmpty()) refusal = pairmatrixrefusal(M, "distance matrix", matrices);
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return nullptr;
    }
    auto in = std::make_unique<TwoFactorInput>();
    in->data = arr->arr;
    in->M = M;
    in->N = arr->numcolumns;
    in->codesA = arr->group1nums;
    in->codesB = arr->group2nums;
    in->nfacA = arr->numgroups1;
    in->nfacB = arr->numgroups2;
    in->nameA = arr->group1name;
    in->nameB = arr->group2name;
    in->dist.mixed.datatypes = arr->datatypes;
    mainForm->freearray(arr);
    return in;
}

TtwowayanosimForm::TtwowayanosimForm(QWidget* owner)
    : TtwofactorForm(owner, "Two-way ANOSIM", "two-way-anosim.html", QSize(560, 320), 0, 100000, "Recompute",
                     "Computing ...") {}

TtwowayanosimForm::~TtwowayanosimForm() = default;

QString TtwowayanosimForm::testreport(const TwoFactorInput& in, const BusyProgress& progress) {
    return twowayanosimreport(twowayanosim(in, progress), in, resultformat());
}

void TtwowayanosimForm::execute() {
    if (processing) return;
    // The distances and, while they are ranked, their entries with their
    // places and their values and ranks.
    input_ = twofactorinput(2, "At least 2 levels required for each factor", 3);
    if (!input_) return;
    show();
    compute();
}

}  // namespace stelk
