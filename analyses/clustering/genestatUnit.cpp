#include "analyses/clustering/genestatUnit.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "numlib/parallel.h"

namespace stelk {

namespace {

// The passes over the cells before the pairs are compared let the window
// answer every so many rows: on a table of hundreds of thousands of
// sequences they take seconds.
constexpr int kTickRows = 8192;

// The cells as small whole numbers for the pair loop: 0 a gap, 1..4 the
// bases, and from 5 on one code for each other number, so that two codes
// are equal exactly when their cells are (a NaN, equal to nothing, gets a
// code of its own each time). Two known cells are a transition, A-G or T-C,
// exactly when their codes add up to 5.
std::vector<std::int32_t> cellcodes(const TarrayDD& arr, int n, int L, const std::function<void()>& tick) {
    std::vector<std::int32_t> codes(static_cast<std::size_t>(n) * static_cast<std::size_t>(L));
    std::map<double, std::int32_t> others;
    std::int32_t next = 5;
    std::size_t c = 0;
    for (int i = 1; i <= n; ++i) {
        if (tick && i % kTickRows == 0) tick();
        for (int k = 1; k <= L; ++k, ++c) {
            const double v = arr[i][k];
            if (ismissing(v)) codes[c] = 0;
            else if (v == 1 || v == 2 || v == 3 || v == 4) codes[c] = static_cast<std::int32_t>(v);
            else if (std::isnan(v)) codes[c] = next++;
            else {
                const auto [it, fresh] = others.try_emplace(v, next);
                if (fresh) ++next;
                codes[c] = it->second;
            }
        }
    }
    return codes;
}

// Of the sites of two coded sequences of length L: those known in both,
// those that differ, and those that are transitions.
struct Tpaircounts {
    int m = 0, D = 0, S = 0;
};

Tpaircounts paircounts(const std::int32_t* a, const std::int32_t* b, int L) {
    int m = 0, D = 0, S = 0;
    for (int k = 0; k < L; ++k) {
        const int known = (a[k] != 0) & (b[k] != 0);
        m += known;
        D += known & (a[k] != b[k]);
        S += known & (a[k] + b[k] == 5);
    }
    return {m, D, S};
}

}  // namespace

GeneStats genestats(const TarrayDD& arr, int n, int L, const std::function<void(int percent)>& progress) {
    GeneStats s;
    s.L = L;
    const std::function<void()> tick = [&progress] {
        if (progress) progress(-1);
    };
    for (int i = 1; i <= n; ++i) {
        if (i % kTickRows == 0) tick();
        for (int j = 1; j <= L; ++j) {
            const double v = arr[i][j];
            if (ismissing(v)) s.gap += 1;
            else if (v == 1) s.A += 1;
            else if (v == 2) s.T += 1;
            else if (v == 3) s.C += 1;
            else if (v == 4) s.G += 1;
        }
    }
    for (double* c : {&s.gap, &s.A, &s.T, &s.C, &s.G}) *c /= n;

    for (int j = 1; j <= L; ++j) {
        tick();
        for (int i = 2; i <= n; ++i)
            if (arr[i][j] != arr[1][j]) {
                ++s.polymorphic;
                break;
            }
    }

    // The pairs are counted on every core, a batch of rows at a time, and
    // summed here in the order of the rows and pairs, so that the sums are
    // those of one pass over the pairs.
    const std::vector<std::int32_t> codes = cellcodes(arr, n, L, tick);
    auto row = [&](int i) { return codes.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(L); };
    double sump = 0, sumjc = 0, sumP = 0, sumQ = 0, maxjc = 0;
    bool jcdefined = true;
    constexpr int batch = 32;
    std::vector<std::vector<Tpaircounts>> counts(batch);
    for (int first = 2; first <= n; first += batch) {
        const int rows = std::min(batch, n - first + 1);
        parallelfor(rows, [&](int r) {
            const int i = first + r;
            std::vector<Tpaircounts>& c = counts[static_cast<std::size_t>(r)];
            c.resize(static_cast<std::size_t>(i) - 1);
            for (int j = 1; j < i; ++j) c[static_cast<std::size_t>(j) - 1] = paircounts(row(i), row(j), L);
        });
        for (int r = 0; r < rows; ++r)
            for (const auto& [m, D, S] : counts[static_cast<std::size_t>(r)]) {
                if (m == 0) continue;
                ++s.pairs;
                const double p = static_cast<double>(D) / m;
                sump += p;
                sumP += static_cast<double>(S) / m;
                sumQ += static_cast<double>(D - S) / m;
                if (p < 0.75) {
                    const double d = -0.75 * std::log(1 - 4 * p / 3);
                    sumjc += d;
                    if (d > maxjc) maxjc = d;
                } else {
                    jcdefined = false;
                }
            }
        // The share of the pairs done so far.
        if (progress) {
            const double last = first + rows - 1;
            progress(static_cast<int>(100 * last * (last - 1) / (static_cast<double>(n) * (n - 1))));
        }
    }
    if (s.pairs == 0) return s;
    s.p = sump / s.pairs;
    s.P = sumP / s.pairs;
    s.Q = sumQ / s.pairs;
    if (jcdefined) {
        s.jc = sumjc / s.pairs;
        s.jcmax = maxjc;
    }
    if (s.Q > 0) s.R = s.P / s.Q;
    return s;
}

TgenestatForm::TgenestatForm(QWidget* owner)
    : TanalysisForm(owner, "Genetic sequence statistics", "genestat.html", QSize(453, 328)) {
    statGrid = makeResultGrid("statGrid", this);
    // The labels stand in column 0 from the first row, the values beside.
    setgridcaptions(statGrid, false, true);
    statGrid->horizontalHeader()->setDefaultSectionSize(150);
    setgridsize(statGrid, 2, 13);
    contentLayout()->addWidget(statGrid);
}

TgenestatForm::~TgenestatForm() = default;

QWidget* TgenestatForm::currentOutput() const { return statGrid; }

void TgenestatForm::execute() {
    if (processing) return;
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return;
    // Thousands of sequences make millions of pairs: the window is on
    // screen, with the bar and Stop, while they are compared, and a stopped
    // computation leaves the table as it was.
    show();
    GeneStats s;
    const bool done = runbusy([&](const BusyProgress& progress) {
        s = genestats(arr->arr, arr->numrows, arr->numcolumns, progress);
    });
    mainForm->freearray(arr);
    if (!done) return;
    static const char* labels[13] = {"Total length",        "Polymorphic sites",     "Average gap",
                                     "Average A",           "Average T or U",        "Average C",
                                     "Average G",           "Average p dist",        "Av. Jukes-Cantor d",
                                     "Max Jukes-Cantor d",  "Av. transitions (P)",   "Av. transversions (Q)",
                                     "R=P/Q"};
    const double values[13] = {0, 0, s.gap, s.A, s.T, s.C, s.G, s.p, s.jc, s.jcmax, s.P, s.Q, s.R};
    statGrid->setUpdatesEnabled(false);
    for (int r = 0; r < 13; ++r) {
        setgridcell(statGrid, 0, r, labels[r]);
        if (r >= 2)
            setgridcell(statGrid, 1, r,
                        ismissing(values[r]) ? QString("Undefined") : mainForm->myfloat(values[r], 4, 2));
    }
    setgridcell(statGrid, 1, 0, QString::number(s.L));
    setgridcell(statGrid, 1, 1, QString::number(s.polymorphic));
    statGrid->setUpdatesEnabled(true);
}

}  // namespace stelk
