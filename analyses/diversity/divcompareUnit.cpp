#include "analyses/diversity/divcompareUnit.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/diversity/diversityCompute.h"
#include "analyses/diversity/divformhelpers.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/valuerange.h"
#include "numlib/nlmessage.h"
#include "numlib/randtable.h"
#include "platform/dialogs.h"

namespace stelk {

const std::array<const char*, 12> divpermRowLabels = {
    "",        "Taxa S",    "Individuals", "Dominance",      "Shannon H",    "Evenness e^H/S",
    "Simpson indx", "Menhinick", "Margalef", "Equitability J", "Fisher alpha", "Berger-Parker"};

namespace {

struct SampleIndices {
    int S = 0;
    long long N = 0;
    double maxc = 0;
    double H = 0, D = 0, J = 0, alpha = 0, berger = 0, evenness = 0;
};

// The indices of one sample; vals holds counts >= 0 (slots 1..). An index
// the sample does not define is MISSING, by the definitions the indices
// window uses.
SampleIndices sampleindices(const TarrayD& vals, bool unbiased) {
    SampleIndices s;
    for (std::size_t i = 1; i < vals.length(); ++i)
        if (vals[i] > 0) {
            ++s.S;
            s.N += static_cast<long long>(std::trunc(vals[i]));
            s.maxc = std::max(s.maxc, std::trunc(vals[i]));
        }
    if (s.N == 0) return s;
    const double N = static_cast<double>(s.N);
    s.H = shannonindex(vals);
    s.D = dominanceindex(vals, unbiased);
    if (unbiased) s.H += (s.S - 1) / (2 * N);
    s.J = equitabilityindex(s.H, s.S);
    s.alpha = fisheralphaindex(N, s.S);
    s.berger = s.maxc / N;
    s.evenness = std::exp(s.H) / s.S;
    return s;
}

// A sample of individuals (N >= 1) in the grid's rows; MISSING where the
// sample leaves an index undefined.
std::array<double, 12> statistics(const SampleIndices& s) {
    const double N = static_cast<double>(s.N);
    std::array<double, 12> v{};
    v[dpTaxa] = s.S;
    v[dpIndividuals] = N;
    v[dpDominance] = s.D;
    v[dpShannon] = s.H;
    v[dpEvenness] = s.evenness;
    v[dpSimpson] = ismissing(s.D) ? MISSING : 1 - s.D;
    v[dpMenhinick] = s.S / std::sqrt(N);
    v[dpMargalef] = margalefindex(s.S, N);
    v[dpEquitability] = s.J;
    v[dpFisher] = s.alpha;
    v[dpBerger] = s.berger;
    return v;
}

}  // namespace

DivPermResult computedivperm(const TarrayDD& x, int M, bool unbiased, int rep,
                             const std::function<void(double)>& progress) {
    DivPermResult r;
    for (auto& row : r.values) row.fill(MISSING);
    r.p.fill(MISSING);
    auto cell = [&](int i, int c) {
        const double v = x[i][c];
        return ismissing(v) || v < 0 ? 0.0 : v;  // negative counts are taken as absences
    };
    // The permutations tabulate every individual (the table of factorials
    // runs up to both totals), and the counts become ints: totals are
    // checked while they are still doubles.
    for (int c = 1; c <= 2; ++c) {
        double total = 0;
        for (int i = 1; i <= M; ++i) total += std::trunc(cell(i, c));
        if (!(total <= largestcounttotal)) throw StelkError(toolargetext);
    }
    std::array<double, 12> observed[3];
    for (int c = 1; c <= 2; ++c) {
        TarrayD vals(M + 1);
        for (int i = 1; i <= M; ++i) vals[i] = cell(i, c);
        const SampleIndices s = sampleindices(vals, unbiased);
        r.S[c] = s.S;
        r.N[c] = s.N;
        r.values[dpTaxa][c] = s.S;
        r.values[dpIndividuals][c] = static_cast<double>(s.N);
        if (s.N == 0) return r;
        observed[c] = statistics(s);
        for (int row = dpDominance; row <= dpBerger; ++row) r.values[row][c] = observed[c][row];
    }
    r.complete = true;

    // The table of the rows that hold at least one individual.
    std::vector<std::array<int, 2>> rows;
    for (int i = 1; i <= M; ++i) {
        const int a = static_cast<int>(std::trunc(cell(i, 1))), b = static_cast<int>(std::trunc(cell(i, 2)));
        if (a >= 1 || b >= 1) rows.push_back({a, b});
    }
    const int j = static_cast<int>(rows.size());
    TarrayI rowt(j + 1), colt(3), jwork(3);
    for (int i = 1; i <= j; ++i) {
        rowt[i] = rows[i - 1][0] + rows[i - 1][1];
        colt[1] += rows[i - 1][0];
        colt[2] += rows[i - 1][1];
    }
    TarrayII table(j + 1, 3);
    TarrayD FACT(static_cast<std::size_t>(colt[1]) + colt[2] + 2);
    bool key = false;
    int ifault = 0, NTOTAL = 0, NROWM = 0, NCOLM = 0;

    const std::array<double, 12>& o1 = observed[1];
    const std::array<double, 12>& o2 = observed[2];
    // Per index: the replicates at least as extreme, and those in which both
    // columns define it. A replicate column may leave an index undefined
    // where neither sample does (all its individuals singletons, or one
    // taxon): such a replicate has no difference to compare and is left out
    // of that index's p.
    std::array<long long, 12> count{}, defined{};
    TarrayD y1(j + 1), y2(j + 1);
    for (int l = 1; l <= rep; ++l) {
        // Often enough for a prompt Stop when a replicate has many rows.
        if (l % 32 == 0 && progress) progress((l - 1) / double(rep));
        randomtable(j, 2, rowt, colt, jwork, table, key, ifault, NTOTAL, NROWM, NCOLM, FACT);
        if (ifault != 0) {
            r.errorcode = ifault;
            return r;
        }
        for (int i = 1; i <= j; ++i) {
            y1[i] = table[i][1];
            y2[i] = table[i][2];
        }
        const std::array<double, 12> s1 = statistics(sampleindices(y1, unbiased));
        const std::array<double, 12> s2 = statistics(sampleindices(y2, unbiased));
        for (int row = 1; row <= 11; ++row) {
            if (row == dpIndividuals || ismissing(o1[row]) || ismissing(o2[row]) || ismissing(s1[row]) ||
                ismissing(s2[row]))
                continue;
            ++defined[row];
            const double d = std::fabs(o1[row] - o2[row]);
            // A replicate equal to the observed difference counts as at least
            // as extreme; the tolerance keeps rounding in the last bits of
            // the same sums from deciding that.
            if (std::fabs(s1[row] - s2[row]) >= d - 1e-12 * std::max(1.0, d)) ++count[row];
        }
    }
    // An index that either sample leaves undefined has no p.
    for (int row = 1; row <= 11; ++row)
        if (defined[row] > 0) r.p[row] = resamplingp(count[row], defined[row]);
    return r;
}

TdivcompareForm::TdivcompareForm(QWidget* owner)
    : TanalysisForm(owner, "Diversity permutation test", "diversityperm.html", QSize(520, 380)) {
    divpermGrid = makeResultGrid("divpermGrid");
    setgridsize(divpermGrid, 4, 12);
    contentLayout()->addWidget(divpermGrid, 1);
    contentLayout()->addWidget(unbiasCheck = divform::check("unbiasCheck", "Unbiased", false));
    connect(unbiasCheck, &QCheckBox::toggled, this, [this] {
        if (!processing) compute();
    });
}

TdivcompareForm::~TdivcompareForm() = default;

void TdivcompareForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    if (fresh->numcolumns != 2) {
        showError("Two columns must be selected");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    M = arr->numrows;
    show();
    compute();
}

void TdivcompareForm::compute() {
    if (!arr || processing) return;
    const NumFormat fmt = resultformat();
    // The replicates of a large sample take long: they run with the bar and
    // Stop, and a stopped run leaves the previous results. A change of the
    // option meanwhile would start a second run on the same data: the box
    // waits until this one has finished.
    DivPermResult fresh;
    const bool unbiased = unbiasCheck->isChecked();
    if (!runbusy(
            [&](const BusyProgress& progress) {
                fresh = computedivperm(arr->arr, M, unbiased, 9999,
                                       [&](double f) { progress(static_cast<int>(100 * f)); });
            },
            {unbiasCheck}))
        return;
    res = std::move(fresh);

    QTableWidget* g = divpermGrid;
    g->setUpdatesEnabled(false);
    setgridcell(g, 1, 0, QString::fromStdString(arr->colnames[0]));
    setgridcell(g, 2, 0, QString::fromStdString(arr->colnames[1]));
    setgridcell(g, 3, 0, "Perm p(eq)");
    for (int row = 1; row <= 11; ++row) setgridcell(g, 0, row, divpermRowLabels[row]);
    for (int c = 1; c <= 2; ++c) {
        if (ismissing(res.values[dpTaxa][c])) break;  // an earlier sample had no individuals
        setgridcell(g, c, dpTaxa, QString::number(res.S[c]));
        setgridcell(g, c, dpIndividuals, QString::number(res.N[c]));
        if (res.N[c] == 0) break;
        for (int row = dpDominance; row <= dpBerger; ++row) {
            const double v = res.values[row][c];
            setgridcell(g, c, row, ismissing(v) ? QString() : fmt(v, 4));
        }
    }
    if (res.complete) {
        if (res.errorcode != 0) {
            for (int row = 1; row <= 11; ++row) setgridcell(g, 3, row, QString());
            g->setUpdatesEnabled(true);
            showError("Error " + QString::number(res.errorcode) + " in permutation");
            return;
        }
        for (int row = 1; row <= 11; ++row) {
            if (row == dpIndividuals)
                setgridcell(g, 3, row, res.N[1] == res.N[2] ? "1" : "0");
            else
                setgridcell(g, 3, row, ismissing(res.p[row]) ? QString() : fmt(res.p[row], 4));
        }
    }
    g->setUpdatesEnabled(true);
}

}  // namespace stelk
