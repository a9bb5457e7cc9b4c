#include "analyses/univariate/unisummaryUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "forms/analysiscommon.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "numlib/distrib.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

const std::array<const char*, 18> summaryRowCaptions = {
    "",           "N",          "Min",        "Max",  "Sum",      "Mean",     "Std. error", "Variance",   "Stand. dev",
    "Median",     "25 prcntil", "75 prcntil", "Mode", "Skewness", "Kurtosis", "Geom. mean", "Harm. mean", "Coeff. var"};

const std::array<const char*, 3> bootTypeCaptions = {"Simple", "Percentile", "BCa"};

double vec_mode(const TarrayD& x) {
    const int n = static_cast<int>(x.count());
    if (n < 1) return MISSING;
    int best = 1, bestEnd = 1, run = 1;
    double bestValue = x[1];
    for (int i = 2; i <= n; ++i) {
        run = x[i] == x[i - 1] ? run + 1 : 1;
        if (run > best) {
            best = run;
            bestValue = x[i];
            bestEnd = i;
        }
    }
    if (best == 1) return MISSING;
    // A later run as long as the first longest one means no single mode.
    run = 1;
    for (int i = bestEnd + 2; i <= n; ++i) {
        run = x[i] == x[i - 1] ? run + 1 : 1;
        if (run >= best) return MISSING;
    }
    return bestValue;
}

namespace {

// The eleven resampled statistics, in the order of their replicate arrays.
enum Boot { bMean, bSD, bVar, bMedian, bP25, bP75, bSkew, bKurt, bGeo, bHarm, bCV, bCount };

// The coefficient of variation in percent. It has no value at a mean of 0
// (the division gives INF or NAN): the cell reads "NA".
double coeffvar(double sd, double mean) { return mean == 0 ? MISSING : 100 * sd / mean; }

// Median of a sorted sample: the middle value, or the mean of the two.
double sortedmedian(const TarrayD& x, int n) { return n % 2 ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2; }

std::array<double, bCount> bootstats(const TarrayD& x) {
    const int n = static_cast<int>(x.count());
    std::array<double, bCount> s{};
    s[bMean] = sumvec(x) / n;
    s[bVar] = variancevec(x);
    s[bSD] = std::sqrt(s[bVar]);
    s[bMedian] = sortedmedian(x, n);
    s[bP25] = percentilevec(x, 0.25);
    s[bP75] = percentilevec(x, 0.75);
    s[bSkew] = skewnessvec(x);
    s[bKurt] = kurtosisvec(x);
    s[bGeo] = geomeanvec(x);
    s[bHarm] = harmmeanvec(x);
    // A replicate whose mean is 0 has no coefficient: it sorts above every
    // other replicate, and a limit that falls on it stays empty.
    s[bCV] = s[bMean] == 0 ? HUGE_VAL : 100 * s[bSD] / s[bMean];
    return s;
}

// The grid row of each resampled statistic.
constexpr SummaryRow bootRow[bCount] = {rowMean, rowSD,   rowVar,  rowMedian,   rowP25,     rowP75,
                                        rowSkew, rowKurt, rowGeomean, rowHarmmean, rowCV};

}  // namespace

SampleSummary summarystats(const TarrayD& x) {
    SampleSummary r;
    const int n = static_cast<int>(x.count());
    r.n = n;
    r.values[rowN] = n;
    if (n < 1) return r;
    auto& v = r.values;
    v[rowMin] = x[1];
    v[rowMax] = x[n];
    v[rowSum] = sumvec(x);
    v[rowMean] = v[rowSum] / n;
    v[rowVar] = variancevec(x);
    v[rowSD] = stdevvec(x);
    v[rowSE] = v[rowSD] / std::sqrt(static_cast<double>(n));
    v[rowMedian] = medianvec(x);
    v[rowP25] = percentilevec(x, 0.25);
    v[rowP75] = percentilevec(x, 0.75);
    v[rowMode] = vec_mode(x);
    v[rowSkew] = skewnessvec(x);
    v[rowKurt] = kurtosisvec(x);
    // Both means are defined for positive values; a zero makes them 0 (their
    // limit), a negative value leaves them undefined, never 0.
    const bool negative = x[1] < 0;
    v[rowGeomean] = negative ? MISSING : geomeanvec(x);
    v[rowHarmmean] = negative ? MISSING : harmmeanvec(x);
    v[rowCV] = coeffvar(v[rowSD], v[rowMean]);
    return r;
}

double bcavalue(const TarrayD& t) {
    const double tm = meanvec(t);
    double q = 0, c = 0;
    for (std::size_t i = 1; i < t.length(); ++i) {
        const double d = tm - t[i];
        q += d * d;
        c += d * d * d;
    }
    return q == 0 ? 0 : c / (6 * std::pow(q, 1.5));
}

SummaryLimits bootstraplimits(const TarrayD& x, const SampleSummary& point, BootType type, int B,
                              const BootProgress& progress) {
    SummaryLimits lim;
    const int n = point.n;
    lim.present[rowN] = true;
    lim.lower[rowN] = lim.upper[rowN] = n;
    if (n < 1 || B < 1) return lim;  // no replicates: the limit cells stay empty
    const auto& pv = point.values;

    // Jackknife accelerations for BCa.
    std::array<double, bCount> accel{};
    const bool bca = type == BootType::BCa;
    if (bca && n >= 2) {
        std::array<TarrayD, bCount> jack;
        for (auto& j : jack) j.setlength(n + 1);
        TarrayD rest(n);
        for (int i = 1; i <= n; ++i) {
            for (int k = 1, m = 1; k <= n; ++k)
                if (k != i) rest[m++] = x[k];
            const auto s = bootstats(rest);
            for (int b = 0; b < bCount; ++b) jack[b][i] = s[b];
        }
        for (int b = 0; b < bCount; ++b) accel[b] = bcavalue(jack[b]);
    }

    std::array<TarrayD, bCount> rep;
    for (auto& r : rep) r.setlength(B + 1);
    TarrayD sample(n + 1);
    for (int r = 1; r <= B; ++r) {
        if (r % 1000 == 0 && progress) progress(r);
        {
            // One replicate's draws are one batch of the shared stream; the
            // sorting and the statistics hold nobody up.
            RandomStreamLock stream;
            for (int k = 1; k <= n; ++k) sample[k] = x[static_cast<int>(n * stream.uniform()) + 1];
        }
        sortvec(n, sample);
        const auto s = bootstats(sample);
        for (int b = 0; b < bCount; ++b) rep[b][r] = s[b];
    }
    for (auto& r : rep) sortvec(B, r);

    const double dn = n;
    // A limit that is not finite (a coefficient of variation over a replicate
    // whose mean is 0) is left empty rather than shown as INF.
    auto set = [&](SummaryRow row, double lo, double hi) {
        if (!std::isfinite(lo) || !std::isfinite(hi)) return;
        lim.lower[row] = lo;
        lim.upper[row] = hi;
        lim.present[row] = true;
    };

    if (type == BootType::Simple || type == BootType::Percentile) {
        const BootPositions pos = bootpositions(B);
        const int b = pos.lower, c = pos.upper;
        const double mean = pv[rowMean], s2 = pv[rowVar], S = pv[rowSum];
        if (type == BootType::Simple) {
            set(rowSum, 2 * S - dn * rep[bMean][c], 2 * S - dn * rep[bMean][b]);
            set(rowMean, 2 * mean - rep[bMean][c], 2 * mean - rep[bMean][b]);
            set(rowSE, std::sqrt(std::max(0.0, 2 * s2 - rep[bVar][c]) / dn), std::sqrt((2 * s2 - rep[bVar][b]) / dn));
            set(rowVar, 2 * s2 - rep[bVar][c], 2 * s2 - rep[bVar][b]);
            for (int k = 0; k < bCount; ++k) {
                if (k == bMean || k == bVar) continue;
                const double th = pv[bootRow[k]];
                set(bootRow[k], 2 * th - rep[k][c], 2 * th - rep[k][b]);
            }
        } else {
            set(rowSum, dn * rep[bMean][b], dn * rep[bMean][c]);
            set(rowMean, rep[bMean][b], rep[bMean][c]);
            set(rowSE, std::sqrt(rep[bVar][b] / dn), std::sqrt(rep[bVar][c] / dn));
            set(rowVar, rep[bVar][b], rep[bVar][c]);
            for (int k = 0; k < bCount; ++k)
                if (k != bMean && k != bVar) set(bootRow[k], rep[k][b], rep[k][c]);
        }
        return lim;
    }

    // BCa.
    if (n == 1) {
        for (int row = rowSum; row <= rowCV; ++row)
            if (row != rowMode && row != rowMin && row != rowMax) set(static_cast<SummaryRow>(row), pv[row], pv[row]);
        return lim;
    }
    std::array<int, bCount> P{}, R{};
    const double z = 1.959964;
    for (int k = 0; k < bCount; ++k) {
        const double th = pv[bootRow[k]];
        int K = 0;
        for (int r = 1; r <= B; ++r) K += k == bMedian ? rep[k][r] <= th : rep[k][r] < th;
        double z0 = -2147483647.0;
        if (K > 0) normalquantile2(static_cast<double>(K) / (B + 1), z0);
        const double a = accel[k];
        const double a1 = normaltail(z0 + (z0 - z) / (1 - a * (z0 - z)), false);
        const double a2 = normaltail(z0 + (z0 + z) / (1 - a * (z0 + z)), false);
        // Jackknife values that overflow leave the acceleration, and with
        // it the positions among the replicates, undefined (the normal tail
        // of NaN reads as 0, the first replicate): those limits stay empty
        // (position 0).
        if (!std::isfinite(a) || !std::isfinite(a1) || !std::isfinite(a2)) continue;
        P[k] = std::clamp(static_cast<int>((B + 1) * a1), 1, B);
        R[k] = std::clamp(static_cast<int>((B + 1) * a2), 1, B);
    }
    auto setbca = [&](SummaryRow row, int k, auto scale) {
        if (P[k] > 0) set(row, scale(rep[k][P[k]]), scale(rep[k][R[k]]));
    };
    setbca(rowSum, bMean, [dn](double v) { return dn * v; });
    setbca(rowMean, bMean, [](double v) { return v; });
    setbca(rowSE, bVar, [dn](double v) { return std::sqrt(v / dn); });
    setbca(rowVar, bVar, [](double v) { return v; });
    for (int k = 0; k < bCount; ++k)
        if (k != bMean && k != bVar) setbca(bootRow[k], k, [](double v) { return v; });
    return lim;
}

std::vector<SummarySample> summarysamples(const Tcolumns& cols) {
    std::vector<SummarySample> out;
    for (const TcolumnP& c : cols.columnlist) {
        SummarySample s;
        s.name = QString::fromStdString(c->name);
        std::vector<double> v;
        // String columns carry texts, not numbers: their sample is empty.
        for (std::size_t i = 1; i < c->vec.length(); ++i)
            if (!ismissing(c->vec[i])) v.push_back(c->vec[i]);
        s.sorted = TarrayD::fromRange(v.begin(), v.end());
        sortvec(static_cast<int>(v.size()), s.sorted);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<SummaryColumn> summarycolumns(const Tcolumns& cols, const SummaryOptions& opt,
                                          const std::function<void(int percent)>& progress) {
    const std::vector<SummarySample> samples = summarysamples(cols);
    const long long k = static_cast<long long>(samples.size());
    std::vector<SummaryColumn> table;
    for (long long j = 0; j < k; ++j) {
        const SummarySample& s = samples[static_cast<std::size_t>(j)];
        if (progress) progress(static_cast<int>(100 * j / k));
        SummaryColumn c{s.name, summarystats(s.sorted), {}};
        if (opt.bootstrap)
            c.limits = bootstraplimits(s.sorted, c.stats, opt.boottype, opt.bootn, [&](int r) {
                if (progress) progress(static_cast<int>((100 * j + 100LL * r / std::max(opt.bootn, 1)) / k));
            });
        table.push_back(std::move(c));
    }
    return table;
}

TunisummaryForm::TunisummaryForm(QWidget* owner)
    : TanalysisForm(owner, "Univariate statistics", "unisummary.html", QSize(562, 430)) {
    auto* row = new QHBoxLayout;
    univarGrid = makeResultGrid("univarGrid");
    setgridsize(univarGrid, 1, 18);
    row->addWidget(univarGrid, 1);

    auto* panel = new QVBoxLayout;
    bootCheck = new QCheckBox("Bootstrap");
    bootCheck->setObjectName("bootCheck");
    bootComb = new QComboBox;
    bootComb->setObjectName("bootComb");
    for (const char* c : bootTypeCaptions) bootComb->addItem(c);
    bootnNumber = new QSpinBox;
    bootnNumber->setObjectName("bootnNumber");
    bootnNumber->setRange(0, 99999);
    bootnNumber->setValue(9999);
    computeButton = new QPushButton("Recompute");
    computeButton->setObjectName("computeButton");
    panel->addWidget(bootCheck);
    panel->addWidget(new QLabel("Bootstrap type:"));
    panel->addWidget(bootComb);
    panel->addWidget(new QLabel("Bootstrap N:"));
    panel->addWidget(bootnNumber);
    panel->addWidget(computeButton);
    panel->addStretch();
    row->addLayout(panel);
    contentLayout()->addLayout(row);

    // A change of the box during a bootstrap waits: no second computation
    // runs inside the first.
    connect(bootCheck, &QCheckBox::toggled, this, [this] {
        if (!processing) compute();
    });
    connect(computeButton, &QPushButton::clicked, this, &TunisummaryForm::compute);
}

TunisummaryForm::~TunisummaryForm() = default;

void TunisummaryForm::execute() {
    if (processing) return;
    TcolumnsP fresh;
    if (!samplecolumns(fresh)) return;
    columns = std::move(fresh);
    show();
    compute();
}

void TunisummaryForm::compute() {
    if (!columns || processing) return;
    SummaryOptions opt;
    opt.bootstrap = bootCheck->isChecked();
    opt.boottype = static_cast<BootType>(bootComb->currentIndex());
    opt.bootn = bootnNumber->value();
    // The grid keeps the previous results until the new ones are complete.
    auto table = std::make_shared<std::vector<SummaryColumn>>();
    startbackground(
        [data = columns, opt, table](const BusyProgress& progress) { *table = summarycolumns(*data, opt, progress); },
        [this, opt, table] { fillgrid(*table, opt); }, {computeButton});
}

void TunisummaryForm::fillgrid(const std::vector<SummaryColumn>& table, const SummaryOptions& opt) {
    const int k = static_cast<int>(table.size());
    const int dsep = mainForm->decimalsep;
    auto fmt = [dsep](double v) { return myfloat(v, 7, 2, dsep); };

    univarGrid->setUpdatesEnabled(false);
    univarGrid->clearContents();
    setgridsize(univarGrid, opt.bootstrap ? 3 * k + 1 : k + 1, 18);
    for (int r = 1; r <= 17; ++r) setgridcell(univarGrid, 0, r, summaryRowCaptions[r]);
    for (int j = 1; j <= k; ++j) {
        const SummaryColumn& c = table[static_cast<std::size_t>(j - 1)];
        const SampleSummary& st = c.stats;
        const int col = opt.bootstrap ? 3 * j - 2 : j;
        setgridcell(univarGrid, col, 0, c.name);
        setgridcell(univarGrid, col, rowN, QString::number(st.n));
        // A group combination without values shows an empty column.
        if (st.n > 0)
            for (int r = rowMin; r <= rowCV; ++r)
                setgridcell(univarGrid, col, r,
                            ismissing(st.values[r]) ? QString("NA") : fmt(st.values[r]));
        if (!opt.bootstrap) continue;
        setgridcell(univarGrid, col + 1, 0, "Lower conf.");
        setgridcell(univarGrid, col + 2, 0, "Upper conf.");
        for (int r = rowN; r <= rowCV; ++r) {
            if (!c.limits.present[r] || ismissing(st.values[r])) continue;
            const bool whole = r == rowN;
            setgridcell(univarGrid, col + 1, r, whole ? QString::number(st.n) : fmt(c.limits.lower[r]));
            setgridcell(univarGrid, col + 2, r, whole ? QString::number(st.n) : fmt(c.limits.upper[r]));
        }
    }
    univarGrid->setUpdatesEnabled(true);
}

}  // namespace stelk
