/*
 * Measures how often a nominal series repeats its state at each lag and shows the result as a plot
 * and a table with p values. execute checks the selected column, computes associations and
 * chi-square values at once, then calls compute, which works in the background on copies of the
 * data. There autoassoc builds on lagcounts, while norep_perm scores arrangements against the
 * associations execute stored. The finishing step replaces the window's results before it draws
 * and fills the table, so both come from one run. Lag k is entry k + 1 in cvec and pvec, but entry
 * k in the vectors of lagcounts.
 */
#include "analyses/timeseries/autoassocUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "analyses/timeseries/lagplot.h"
#include "analyses/timeseries/lagsums.h"
#include "app/mainUnit.h"
#include "forms/optionpanel.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "forms/virtualGrid.h"
#include "graph/grscale.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

namespace {

// g / P at lag k over the present pairs of v[1..n]; MISSING without pairs.
inline double association(const double* v, int n, int k, int& P, int& g) {
    // The counts are handed back as well because lagcounts needs them without the ratio. For 1, 2,
    // 1, 1 at lag 2 the pairs are (1, 1) and (2, 1), so P = 2, g = 1 and the result is 0.5. At lag
    // 0 each present value pairs with itself, which gives 1.
    P = g = 0;
    for (int l = 1; l <= n - k; ++l) {
        const double a = v[l], b = v[l + k];
        if (a == MISSING || b == MISSING) continue;
        ++P;
        g += a == b;
    }
    return P ? static_cast<double>(g) / P : MISSING;
}

// The enumeration of arrangements, positions n down to 1.
struct Enumeration {
    // The values in their current order, from index 1. They are permuted in place, and the
    // positions above the one being filled are already settled.
    TarrayD permvec;
    int n = 0, cn = 0;
    // Borrowed from the caller of norep_perm, like pvec and stop, so all three must outlive the
    // enumeration.
    const TarrayD* cvec = nullptr;
    TarrayD* pvec = nullptr;
    // Counts only arrangements that pass the neighbour test; it becomes the denominator of the p
    // values.
    double totperm = 0;
    const std::function<bool()>* stop = nullptr;
    bool stopped = false;
    long long sincecheck = 0;

    void finish() {
        const double* v = permvec.data();
        // enumerate compares a placed value with the one above it and stops placing at position 2,
        // so the last pair of neighbours is tested here. This needs at least two values.
        if (v[1] == v[2]) return;
        totperm += 1;
        for (int k = 0; k < cn; ++k) {
            int P, g;
            const double a = association(v, n, k, P, g);
            const double obs = (*cvec)[k + 1];
            // Ties count, so an observed order without equal neighbours contributes to its own p
            // value. Both sides are quotients of whole numbers, rounded alike, so equal fractions
            // such as 1/2 and 2/4 compare equal without a tolerance.
            if (a != MISSING && obs != MISSING && a >= obs) (*pvec)[k + 1] += 1;
        }
        if (++sincecheck >= 4096) {
            sincecheck = 0;
            if (*stop && (*stop)()) stopped = true;
        }
    }

    // Fills position pos with each distinct value still free below it, then recurses downwards.
    // With 1, 1, 2, position 3 takes the second 1, giving 1, 2, 1, which is counted; then it takes
    // 2, leaving 1, 1, 2, which finish rejects. The total is one arrangement.
    void enumerate(int pos) {
        if (stopped) return;
        if (pos == 1) return finish();
        double* v = permvec.data();
        for (int i = 1; i <= pos; ++i) {
            // Each distinct value goes to position pos once.
            bool repeated = false;
            for (int j = i + 1; j <= pos && !repeated; ++j) repeated = v[j] == v[i];
            if (repeated) continue;
            std::swap(v[i], v[pos]);
            // A value equal to its upper neighbour ends the branch here, which saves walking
            // through all orders of the positions below.
            if (!(pos < n && v[pos + 1] == v[pos])) enumerate(pos - 1);
            // The order is restored before the next i, because both the search for repeats and the
            // remaining choices rely on the order the loop began with.
            std::swap(v[i], v[pos]);
            if (stopped) return;
        }
    }
};

}  // namespace

// Both ways below give the same counts; only the cost differs. With cn = n / 2 the pairwise way
// serves series of up to about 2,800 values. cn must not exceed n, or the shortcut for series
// without gaps would give negative pair counts.
void lagcounts(const TarrayD& vec, int n, int cn, std::vector<long long>& pairs, std::vector<long long>& equal) {
    pairs.assign(static_cast<std::size_t>(std::max(cn, 0)), 0);
    equal = pairs;
    if (cn <= 0) return;
    // Short series: the pairs of each lag one by one.
    if (static_cast<long long>(n) * cn <= 4'000'000) {
        const double* v = vec.data();
        for (int k = 0; k < cn; ++k) {
            int P, g;
            association(v, n, k, P, g);
            pairs[static_cast<std::size_t>(k)] = P;
            equal[static_cast<std::size_t>(k)] = g;
        }
        return;
    }
    // Long ones: the positions of each state. A state at c positions gives
    // c^2 / 2 pairs of positions at most; a frequent state counts its
    // equal pairs through the sums of lagged products of its indicator
    // instead, which cost the same whatever c is.
    const auto N = static_cast<std::size_t>(n);
    // Missing values are left out; otherwise they would sort together and be counted as one more
    // state with equal pairs.
    std::vector<int> order;
    order.reserve(N);
    for (int i = 1; i <= n; ++i)
        if (vec[i] != MISSING) order.push_back(i);
    // Stability matters: equal values keep their positions ascending, so the differences below are
    // never negative and the inner loop may stop at the first one that reaches cn.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return vec[a] < vec[b]; });
    std::vector<double> indicator(N, 0.0);
    // Sums of products of zeros and ones are whole numbers, so rounding removes the floating-point
    // error.
    const auto count = [](double x) { return static_cast<long long>(std::llround(x)); };
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j < order.size() && vec[order[j]] == vec[order[i]]) ++j;
        const std::size_t c = j - i;
        // At this limit the pair loop takes at most about 33.5 million steps for one state.
        if (c > 8192) {
            for (std::size_t q = i; q < j; ++q) indicator[static_cast<std::size_t>(order[q]) - 1] = 1;
            const std::vector<double> s = lagproducts(indicator.data(), n, indicator.data(), n, 0, cn - 1);
            for (int k = 0; k < cn; ++k) equal[static_cast<std::size_t>(k)] += count(s[static_cast<std::size_t>(k)]);
            // The marks are cleared so that the next frequent state, and the count of present
            // pairs at the end, start from zeros.
            for (std::size_t q = i; q < j; ++q) indicator[static_cast<std::size_t>(order[q]) - 1] = 0;
        } else {
            // Positions in ascending order: the pairs within cn lags.
            for (std::size_t a = i; a < j; ++a)
                for (std::size_t b = a; b < j && order[b] - order[a] < cn; ++b) ++equal[static_cast<std::size_t>(order[b] - order[a])];
        }
        i = j;
    }
    if (order.size() == N) {
        for (int k = 0; k < cn; ++k) pairs[static_cast<std::size_t>(k)] = n - k;
    } else {
        // Marking the present positions makes a product 1 just where both ends of a pair are
        // present, so the lag sums are the pair counts.
        for (int i : order) indicator[static_cast<std::size_t>(i) - 1] = 1;
        const std::vector<double> s = lagproducts(indicator.data(), n, indicator.data(), n, 0, cn - 1);
        for (int k = 0; k < cn; ++k) pairs[static_cast<std::size_t>(k)] = count(s[static_cast<std::size_t>(k)]);
    }
}

void autoassoc(const TarrayD& vec, TarrayD& cvec, TarrayD& pvec, int n, int cn, double& expected) {
    cvec.setlength(static_cast<std::size_t>(cn) + 1, 0.0);
    pvec.setlength(static_cast<std::size_t>(cn) + 1, 0.0);
    TarrayD sorted(static_cast<std::size_t>(n) + 1);
    int N = 0;
    for (int i = 1; i <= n; ++i)
        if (vec[i] != MISSING) sorted[++N] = vec[i];
    // Sorting brings equal states together, so the length of each run is the count of one state.
    sortvec(N, sorted);
    double sumsq = 0;
    for (int i = 1; i <= N;) {
        int j = i;
        while (j < N && sorted[j + 1] == sorted[i]) ++j;
        const double c = j - i + 1;
        sumsq += c * c;
        i = j + 1;
    }
    // The chance that two different positions drawn at random hold the same state. For 1, 1, 2, 2
    // the squares sum to 8, so e = (8 - 4) / (16 - 4) = 1/3. The product is formed in double
    // because N * N would overflow an int in long series.
    const double e = N > 1 ? (sumsq - N) / (static_cast<double>(N) * N - N) : MISSING;
    expected = e;
    std::vector<long long> pairs, equal;
    lagcounts(vec, n, cn, pairs, equal);
    for (int k = 0; k < cn; ++k) {
        const int P = static_cast<int>(pairs[static_cast<std::size_t>(k)]);
        const int g = static_cast<int>(equal[static_cast<std::size_t>(k)]);
        cvec[k + 1] = P ? static_cast<double>(g) / P : MISSING;
        pvec[k + 1] = MISSING;
        // All states distinct (e = 0) or one state (e = 1) leave a cell
        // without an expected count, and a lag without pairs has no test.
        if (P == 0 || !(e > 0 && e < 1)) continue;
        const double t = g - e * P - 0.5, u = (P - g) - (1 - e) * P - 0.5;
        const double chi2 = t * t / (e * P) + u * u / ((1 - e) * P);
        // The upper tail of chi-square with one degree of freedom is the incomplete gamma function
        // Q at 0.5 and half the statistic.
        pvec[k + 1] = gammq(0.5, chi2 / 2);
    }
}

bool norep_perm(const TarrayD& vec, int n, int cn, const TarrayD& cvec, TarrayD& pvec, double& totperm,
                const std::function<bool()>& stop) {
    Enumeration en;
    // A copy, since the enumeration reorders it while the caller's series must keep its order.
    en.permvec = vec;
    en.permvec.setlength(static_cast<std::size_t>(n) + 1);
    en.n = n;
    en.cn = cn;
    en.cvec = &cvec;
    pvec.setlength(static_cast<std::size_t>(cn) + 1, 0.0);
    en.pvec = &pvec;
    en.stop = &stop;
    en.enumerate(n);
    totperm = en.totperm;
    // A stopped run leaves raw tallies in pvec; only a complete one turns them into shares.
    if (en.stopped) return false;
    for (int i = 1; i <= cn; ++i)
        pvec[i] = totperm > 0 && cvec[i] != MISSING ? pvec[i] / totperm : MISSING;
    return true;
}

// ---- Window half -------------------------------------------------------------------

TautoassocForm::TautoassocForm(QWidget* owner)
    : TtimeseriesForm(owner, "Autoassociation", "autoassoc.html", QSize(600, 444)) {
    setObjectName("autoassocForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(419, 380), "PaintBox1", &panel);
    norepCheck = addcheck(panel, "No repetitions", "norepCheck", false);
    cancelButton = named(new QPushButton("Cancel"), "cancelButton");
    cancelButton->setEnabled(false);
    panel->addWidget(cancelButton);
    plotCombo = addplotstylecombo(panel);
    confCheck = addcheck(panel, "p values", "confCheck", false);
    expLabel = addvaluelabel(panel, "Expected:", "expLabel", QString());
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
    for (int c = 0; c < 3; ++c) TMSFNCGrid1->setColumnWidth(c, 150);
    AniIndicator1 = makeBusyIndicator();
    connect(norepCheck, &QCheckBox::toggled, this, &TautoassocForm::compute);
    connect(plotCombo, &QComboBox::currentIndexChanged, this, &TautoassocForm::columnsplot);
    connect(confCheck, &QCheckBox::toggled, this, &TautoassocForm::columnsplot);
    // Only raises the flag. The worker sees it when the enumeration next asks stop, so the run
    // ends a little later and through its normal finishing step.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        if (cancel_) *cancel_ = true;
    });
}

void TautoassocForm::execute() {
    // A run in progress will still write its results into this window, so the series must not
    // change under it.
    if (processing) return;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 1) return refuse(fresh, "One column must be selected");
    const Tcolumn& c = *fresh->columnlist[0];
    if (c.nall <= 3) return refuse(fresh, "At least four values must be given");
    // States are matched for equality: values a few denormals apart are
    // different states, though their variance underflows to 0.
    const double* first = nullptr;
    bool different = false;
    for (int i = 1; i <= c.nall && !different; ++i) {
        if (ismissing(c.vec[i])) continue;
        if (!first) first = &c.vec[i];
        different = c.vec[i] != *first;
    }
    if (!different) return refuse(fresh, "All states are equal");
    n = c.nall;
    vec = c.vec;
    adoptcolumns(std::move(fresh));
    {
        // The exact test is offered only where its enumeration can end.
        const QSignalBlocker quiet(norepCheck);
        if (n > 40) norepCheck->setChecked(false);
        norepCheck->setEnabled(n <= 40);
    }
    // Lags go from 0 to n / 2 - 1, so even the longest spans more than half the series. For n = 9
    // these are lags 0 to 3.
    cn = n / 2;
    double e = 0;
    // Done before compute because the exact test needs cvec as the observed associations to
    // compare with.
    autoassoc(vec, cvec, pvec, n, cn, e);
    expLabel->setText(ismissing(e) ? "-" : mainForm->myfloat(e, 4, 2));
    show();
    compute();
}

void TautoassocForm::compute() {
    if (processing || n < 4) return;
    const bool exact = norepCheck->isChecked();
    // The worker gets its own copies, so it never reads the window's fields from another thread.
    auto data = std::make_shared<const TarrayD>(vec);
    auto observed = std::make_shared<const TarrayD>(cvec);
    const int nn = n, lags = cn;
    struct Out {
        TarrayD cvec, pvec;
        double totperm = 0;
        bool cancelled = false;
        QString error;
    };
    auto out = std::make_shared<Out>();
    // Each run has a new flag, so an earlier Cancel cannot stop it; the worker holds its own
    // reference.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto cancel = cancel_;
    std::vector<QWidget*> controls;
    if (n <= 40) controls.push_back(norepCheck);
    startbackground(
        [=](const Progress& progress) {
            try {
                if (exact) {
                    const bool done = norep_perm(*data, nn, lags, *observed, out->pvec, out->totperm, [&] {
                        progress(-1);  // ends the work when the program ends
                        return cancel->load();
                    });
                    out->cvec = *observed;
                    // A complete enumeration skips the chi-square step. A cancelled one falls
                    // through to it, and autoassoc then overwrites the partial tallies.
                    if (done) return;
                    out->cancelled = true;
                }
                double e = 0;
                autoassoc(*data, out->cvec, out->pvec, nn, lags, e);
            } catch (const std::exception& e) {
                // Kept for the finishing step, which always hides the indicator.
                out->error = errortext(e);
            }
        },
        [this, out] {
            AniIndicator1->setVisible(false);
            cancelButton->setEnabled(false);
            // After an error the window's fields, plot and table keep the previous results.
            if (!out->error.isEmpty()) return showError(out->error);
            if (out->cancelled) {
                // The table shows chi-square values again: the box says so.
                const QSignalBlocker quiet(norepCheck);
                norepCheck->setChecked(false);
            }
            cvec = out->cvec;
            pvec = out->pvec;
            // A stopped enumeration also reports the count it had reached, which describes no
            // complete test and is therefore dropped.
            totperm = out->cancelled ? 0 : out->totperm;
            columnsplot();
            filltable();
        },
        controls);
    // The exact test has no progress to show: an animated indicator instead.
    TMSFNCProgressBar1->setVisible(false);
    AniIndicator1->setVisible(true);
    cancelButton->setEnabled(exact);
}

void TautoassocForm::columnsplot() {
    if (processing || cvec.empty()) return;
    grcontext& g = beginlagplot(PaintBox1, [this] { columnsplot(); }, "Association");
    setscale(g);
    plotlagcurve(g, cvec, 0, plotstyle(plotCombo), {0xFF000000u, 0xFF0000FFu, 0xFF000000u});
    if (confCheck->isChecked()) plotlines(g, pvec, 0, 0xFFFF0000u, dashstyle::Solid, false, -1.0);
    autoscale(g, false, false);
    PaintBox1->endplot();
}

void TautoassocForm::filltable() {
    // One row per lag, half the series long: the table formats only the
    // rows it shows, from its own copy of the results.
    auto r = std::make_shared<const std::pair<TarrayD, TarrayD>>(cvec, pvec);
    TMSFNCGrid1->setcells(3, cn + 1, [r](int col, int row) -> QString {
        if (row == 0) return QStringList{"Lag", "Association", "p(no assoc.)"}[col];
        // Row 0 holds the headings, so row r shows lag r - 1 and reads entry r of the results.
        if (col == 0) return QString::number(row - 1);
        return lagnumber(col == 1 ? r->first[static_cast<std::size_t>(row)] : r->second[static_cast<std::size_t>(row)]);
    });
    // A new table takes the columns back to their width.
    for (int c = 0; c < 3; ++c) TMSFNCGrid1->setColumnWidth(c, 150);
}

}  // namespace stelk
