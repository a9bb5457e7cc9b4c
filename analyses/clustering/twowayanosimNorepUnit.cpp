#include "analyses/clustering/twowayanosimNorepUnit.h"

#include <algorithm>

#include "numlib/nlmessage.h"
#include "numlib/permutation.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// The test of one factor with `a` levels (labels) in `b` blocks.
//
// Relabelling the rows of a block only relabels its distance matrix, and
// ranks do not depend on the order of the rows, so each block's ranked
// matrix is computed once (by level) and a permutation reads it through
// the block's arrangement instead of computing and ranking it again.
struct Levels {
    int a = 0, b = 0;
    const TarrayI* labels = nullptr;  // the factor tested
    const TarrayI* blocks = nullptr;  // the other factor
};

void testfactor(const TwoFactorInput& in, const Levels& f, const PercentProgress& progress, double& R, double& p) {
    const int a = f.a, b = f.b;
    const int n = a * (a - 1) / 2;
    // The ranked matrix of every block, rows and columns by level.
    std::vector<TarrayDD> ranked(b + 1);
    for (int i = 1; i <= b; ++i) {
        std::vector<int> rows(a, 0);
        for (int r = 1; r <= in.M; ++r)
            if ((*f.blocks)[r] == i) rows[(*f.labels)[r] - 1] = r;
        if (!rankeddistances(in, rows, ranked[i])) throw StelkError("");
    }
    // Column i of the rank table: block i's lower triangle in the order
    // (2,1), (3,1), (3,2), ... of its rows; block row r holds level at[r].
    auto fillcolumn = [&](TarrayDD& table, int i, const TarrayI& at) {
        int t = 0;
        for (int r = 2; r <= a; ++r)
            for (int s = 1; s < r; ++s) {
                const int hi = std::max(at[r], at[s]), lo = std::min(at[r], at[s]);
                table[++t][i] = ranked[i][hi][lo];
            }
    };
    auto meanrho = [&](const TarrayDD& table) {
        double sum = 0;
        for (int i = 1; i <= b; ++i)
            for (int h = 1; h < i; ++h) {
                double D = 0;
                for (int t = 1; t <= n; ++t) D += (table[t][i] - table[t][h]) * (table[t][i] - table[t][h]);
                sum += 1 - 6 * D / (n * (static_cast<double>(n) * n - 1));
            }
        return sum / (b * (b - 1) / 2.0);
    };
    // A permutation: the running arrangement of the levels and, for every
    // block, the block row of each level after that block's exchanges.
    struct Arrangement {
        TarrayI perm;
        std::vector<TarrayI> at;
    };
    Arrangement running{TarrayI(a + 1), std::vector<TarrayI>(b + 1, TarrayI(a + 1))};
    for (int k = 1; k <= a; ++k) running.perm[k] = k;
    TarrayDD table(n + 1, b + 1);
    for (int i = 1; i <= b; ++i) fillcolumn(table, i, running.perm);
    R = meanrho(table);
    const int count = in.permutations;
    const long long c = permutationcount(
        count, R, running,
        [&](Arrangement& x) {
            for (int i = 1; i <= b; ++i) {
                exchangelabels(x.perm, a, a);
                for (int k = 1; k <= a; ++k) x.at[i][x.perm[k]] = k;
            }
        },
        [&](const Arrangement& x) {
            TarrayDD permuted(n + 1, b + 1);
            for (int i = 1; i <= b; ++i) fillcolumn(permuted, i, x.at[i]);
            return meanrho(permuted);
        },
        {[&](int k) {
             if (progress) progress(static_cast<int>(static_cast<double>(k) / count * 100));
         }});
    p = resamplingp(c, count);
}

}  // namespace

AnosimNorepResult twowayanosimnorep(const TwoFactorInput& in, const PercentProgress& progress) {
    AnosimNorepResult r;
    testfactor(in, {in.nfacA, in.nfacB, &in.codesA, &in.codesB}, progress, r.RA, r.pA);
    testfactor(in, {in.nfacB, in.nfacA, &in.codesB, &in.codesA}, progress, r.RB, r.pB);
    return r;
}

QString twowaynorepreport(const AnosimNorepResult& r, const TwoFactorInput& in, const NumFormat& fmt) {
    return twofactorRreport("Two-way ANOSIM without replicates", r, in, fmt, "<br><br>");
}

TtwowayanosimNorepForm::TtwowayanosimNorepForm(QWidget* owner)
    : TtwofactorForm(owner, "Two-way ANOSIM without replication", "two-way-anosim-without-replication.html",
                     QSize(560, 320), 1, 1000000, "Recompute", "Computing ...") {}

TtwowayanosimNorepForm::~TtwowayanosimNorepForm() = default;

QString TtwowayanosimNorepForm::testreport(const TwoFactorInput& in, const BusyProgress& progress) {
    return twowaynorepreport(twowayanosimnorep(in, progress), in, resultformat());
}

void TtwowayanosimNorepForm::execute() {
    if (processing) return;
    // The ranked distances, as the two-way test with replication holds them.
    auto in = twofactorinput(3, "At least 3 levels required for each factor", 3);
    if (!in) return;
    std::vector<int> cells(static_cast<std::size_t>(in->nfacA) * in->nfacB, 0);
    for (int r = 1; r <= in->M; ++r) ++cells[(in->codesA[r] - 1) * in->nfacB + in->codesB[r] - 1];
    if (std::any_of(cells.begin(), cells.end(), [](int c) { return c != 1; })) {
        showError("There must be one row for each group combination");
        return;
    }
    input_ = std::move(in);
    show();
    compute();
}

}  // namespace stelk
