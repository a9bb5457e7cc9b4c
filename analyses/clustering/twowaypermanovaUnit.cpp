#include "analyses/clustering/twowaypermanovaUnit.h"

#include <algorithm>

#include "app/output.h"
#include "numlib/distsums.h"
#include "numlib/nlmessage.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// The squared distances packed once with their total; a labelling then
// costs three within-group sums: by A, by B and by cell.
class TwowayMatrix {
public:
    TwowayMatrix(const TarrayDD& cmat, int M, int nfacA, int nfacB)
        : d2_(cmat, M), M_(M), nfacA_(nfacA), nfacB_(nfacB), total_(d2_.sum()) {}

    TwowayPermanovaTable operator()(const TarrayI& a, const TarrayI& b) const {
        const int cells = nfacA_ * nfacB_;
        std::vector<int> nA(nfacA_ + 1, 0), nB(nfacB_ + 1, 0), n(cells + 1, 0);
        TarrayI cell(M_ + 1, 0);
        for (int i = 1; i <= M_; ++i) {
            ++nA[a[i]];
            ++nB[b[i]];
            cell[i] = (a[i] - 1) * nfacB_ + b[i];
            ++n[cell[i]];
        }
        TwowayPermanovaTable t;
        const double withinA = within(a, nA), withinB = within(b, nB);
        t.SST = total_ / M_;
        t.SSres = within(cell, n);
        t.dfres = M_ - nfacA_ * nfacB_;
        t.MSres = t.SSres / t.dfres;
        t.SSA = t.SST - withinA;
        t.dfA = nfacA_ - 1;
        t.MSA = t.SSA / t.dfA;
        t.FA = t.MSA / t.MSres;
        t.SSB = t.SST - withinB;
        t.dfB = nfacB_ - 1;
        t.MSB = t.SSB / t.dfB;
        t.FB = t.MSB / t.MSres;
        t.SSAB = t.SST - t.SSA - t.SSB - t.SSres;
        t.dfAB = t.dfA * t.dfB;
        t.MSAB = t.SSAB / t.dfAB;
        t.FAB = t.MSAB / t.MSres;
        return t;
    }

private:
    // Sum over the labels' groups of (squared distances within) / size.
    double within(const TarrayI& labels, const std::vector<int>& sizes) const {
        std::vector<double> sums;
        d2_.withinsums(labels, static_cast<int>(sizes.size()) - 1, sums);
        double s = 0;
        for (std::size_t g = 1; g < sizes.size(); ++g)
            if (sums[g] != 0) s += sums[g] / sizes[g];
        return s;
    }

    LowerTriangle d2_;
    int M_, nfacA_, nfacB_;
    double total_;
};

}  // namespace

TwowayPermanovaTable twowaysums(const TarrayDD& cmat, const TarrayI& a, const TarrayI& b, int M, int nfacA,
                                int nfacB) {
    return TwowayMatrix(cmat, M, nfacA, nfacB)(a, b);
}

TwowayPermanovaTable twowaypermanova(const TwoFactorInput& in, const PercentProgress& progress) {
    TarrayDD cmat;
    if (!squareddistances(in, allrows(in.M), cmat, progress)) throw StelkError("");
    const TwowayMatrix matrix(cmat, in.M, in.nfacA, in.nfacB);
    TwowayPermanovaTable t = matrix(in.codesA, in.codesB);
    if (t.SSres == 0) throw StelkError("Zero within-group sum of squares");
    // Shuffling row positions and reading both codes through them keeps
    // every row's pair of labels together, so all counts stay the same.
    TarrayI order(in.M + 1);
    for (int i = 1; i <= in.M; ++i) order[i] = i;
    const int count = in.permutations;
    const int width = std::min(std::max(count, 1), permutationbatch);
    std::vector<TarrayI> drawn(width);
    std::vector<TwowayPermanovaTable> tables(width);
    long long cA = 0, cB = 0, cAB = 0;
    permutationbatches(
        count, width,
        [&](int, int s) {
            shufflelabels(order, in.M);
            drawn[s] = order;
        },
        [&](int s) {
            TarrayI a(in.M + 1), b(in.M + 1);
            for (int i = 1; i <= in.M; ++i) {
                a[i] = in.codesA[drawn[s][i]];
                b[i] = in.codesB[drawn[s][i]];
            }
            tables[s] = matrix(a, b);
        },
        [&](int, int s) {
            cA += atleast(tables[s].FA, t.FA) ? 1 : 0;
            cB += atleast(tables[s].FB, t.FB) ? 1 : 0;
            cAB += atleast(tables[s].FAB, t.FAB) ? 1 : 0;
        },
        {[&](int i) {
             if (progress) progress(static_cast<int>(static_cast<long long>(i) * 100 / count));
         },
         permutationstep(0.5 * in.M * (in.M - 1.0))});
    t.pA = resamplingp(cA, count);
    t.pB = resamplingp(cB, count);
    t.pAB = resamplingp(cAB, count);
    return t;
}

QString twowaypermanovareport(const TwowayPermanovaTable& t, const TwoFactorInput& in, const NumFormat& fmt) {
    auto num = [&](double v, int digits) { return fmt(v, digits); };
    const QString i100 = "<ind x=\"100\">", i180 = "<ind x=\"180\">", i220 = "<ind x=\"220\">",
                  i320 = "<ind x=\"320\">", i400 = "<ind x=\"400\">";
    QString s = QString("<b>Two-way PERMANOVA</b><br><br><b>Permutation <i>N</i>:</b>") + i100 +
                QString::number(in.permutations) + "<br><br>";
    s += "<b>Source" + i100 + "Sum of sqrs" + i180 + "df" + i220 + "Mean square" + i320 + "<i>F</i>" + i400 +
         "<i>p</i></b><br>";
    s += "<b>" + reporttext(QString::fromStdString(in.nameA)) + "</b>" + i100 + num(t.SSA, 6) + i180 + QString::number(t.dfA) +
         i220 + num(t.MSA, 5) + i320 + num(t.FA, 5) + i400 + num(t.pA, 5) + "<br>";
    s += "<b>" + reporttext(QString::fromStdString(in.nameB)) + "</b>" + i100 + num(t.SSB, 6) + i180 + QString::number(t.dfB) +
         i220 + num(t.MSB, 5) + i320 + num(t.FB, 5) + i400 + num(t.pB, 6) + "<br>";
    s += "<b>Interaction</b>" + i100 + num(t.SSAB, 6) + i180 + QString::number(t.dfAB) + i220 + num(t.MSAB, 5) +
         i320 + num(t.FAB, 5) + i400 + num(t.pAB, 5) + "<br>";
    s += "<b>Residual</b>" + i100 + num(t.SSres, 6) + i180 + QString::number(t.dfres) + i220 + num(t.MSres, 5) +
         "<br>";
    s += "<b>Total</b>" + i100 + num(t.SST, 5) + i180 + QString::number(in.M - 1) + "<br>";
    return s;
}

TtwowaypermanovaForm::TtwowaypermanovaForm(QWidget* owner)
    : TtwofactorForm(owner, "Two-way PERMANOVA", "permanova-twoway.html", QSize(700, 320), 1, 1000000, "Compute") {}

TtwowaypermanovaForm::~TtwowaypermanovaForm() = default;

QString TtwowaypermanovaForm::testreport(const TwoFactorInput& in, const BusyProgress& progress) {
    // The general number format with the locale's decimal mark.
    const NumFormat fmt = [](double v, int digits) { return myfloat(v, digits, 2, 0); };
    return twowaypermanovareport(twowaypermanova(in, progress), in, fmt);
}

void TtwowaypermanovaForm::execute() {
    if (processing) return;
    // The squared distances and their packed triangle.
    auto in = twofactorinput(2, "At least two levels required for each factor", 2);
    if (!in) return;
    if (in->nfacA * in->nfacB >= in->M) {
        showError("No replication, not supported");
        return;
    }
    input_ = std::move(in);
    show();
}

}  // namespace stelk
