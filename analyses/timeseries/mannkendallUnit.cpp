#include "analyses/timeseries/mannkendallUnit.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/mainUnit.h"
#include "forms/optionpanel.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/reportview.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

namespace {

// Rows for n = 4..10, made by mannkendalltablerow.
const std::vector<double> mktable[7] = {
    {0.625, 0.375, 0.375, 0.167, 0.167, 0.042, 0.042},
    {0.592, 0.408, 0.408, 0.242, 0.242, 0.117, 0.117, 0.042, 0.042, 0.0083, 0.0083},
    {0.5, 0.5, 0.36, 0.36, 0.235, 0.235, 0.136, 0.136, 0.068, 0.068, 0.028, 0.028, 0.0083, 0.0083, 0.0014, 0.0014},
    {0.5, 0.5, 0.386, 0.386, 0.281, 0.281, 0.191, 0.191, 0.119, 0.119, 0.068, 0.068, 0.035, 0.035, 0.015, 0.015,
     0.0054, 0.0054, 0.0014, 0.0014, 0.0002, 0.0002},
    {0.548, 0.452, 0.452, 0.36, 0.36, 0.274, 0.274, 0.199, 0.199, 0.138, 0.138, 0.089, 0.089, 0.054, 0.054,
     0.031, 0.031, 0.016, 0.016, 0.0071, 0.0071, 0.0028, 0.0028, 0.00087, 0.00087, 0.00019, 0.00019, 2.5e-05,
     2.5e-05},
    {0.54, 0.46, 0.46, 0.381, 0.381, 0.306, 0.306, 0.238, 0.238, 0.179, 0.179, 0.13, 0.13, 0.09, 0.09, 0.06,
     0.06, 0.038, 0.038, 0.022, 0.022, 0.012, 0.012, 0.0063, 0.0063, 0.0029, 0.0029, 0.0012, 0.0012, 0.00043,
     0.00043, 0.00012, 0.00012, 2.5e-05, 2.5e-05, 2.8e-06, 2.8e-06},
    {0.5, 0.5, 0.431, 0.431, 0.364, 0.364, 0.3, 0.3, 0.242, 0.242, 0.19, 0.19, 0.146, 0.146, 0.108, 0.108,
     0.078, 0.078, 0.054, 0.054, 0.036, 0.036, 0.023, 0.023, 0.014, 0.014, 0.0083, 0.0083, 0.0046, 0.0046,
     0.0023, 0.0023, 0.0011, 0.0011, 0.00047, 0.00047, 0.00018, 0.00018, 5.8e-05, 5.8e-05, 1.5e-05, 1.5e-05,
     2.8e-06, 2.8e-06, 2.8e-07, 2.8e-07},
};

// count / total rounded half up to three decimals, or to two significant
// digits below 0.01, in exact integer arithmetic.
double roundedshare(std::int64_t count, std::int64_t total) {
    if (100 * count >= total) return static_cast<double>((2000 * count + total) / (2 * total)) / 1000.0;
    std::int64_t scale = 1000;
    while (count * scale < 10 * total) scale *= 10;
    return static_cast<double>((2 * count * scale + total) / (2 * total)) / static_cast<double>(scale);
}

}  // namespace

double mannkendalltable(int n, int k) {
    if (n < 4 || n > 10) throw StelkError("The exact table holds 4 to 10 values");
    const std::vector<double>& row = mktable[n - 4];
    return row.at(static_cast<std::size_t>(k));
}

std::vector<double> mannkendalltablerow(int n) {
    // counts[d]: orders with d discordant pairs.
    std::vector<std::int64_t> counts{1};
    std::int64_t total = 1;
    for (int k = 2; k <= n; ++k) {
        std::vector<std::int64_t> next(counts.size() + static_cast<std::size_t>(k) - 1, 0);
        for (std::size_t d = 0; d < counts.size(); ++d)
            for (int j = 0; j < k; ++j) next[d + static_cast<std::size_t>(j)] += counts[d];
        counts = std::move(next);
        total *= k;
    }
    const int T = n * (n - 1) / 2;
    std::vector<double> row;
    for (int k = 0; k <= T; ++k) {
        // S = T - 2 d, so S >= k holds for d <= (T - k) / 2.
        std::int64_t c = 0;
        for (int d = 0; d <= (T - k) / 2; ++d) c += counts[static_cast<std::size_t>(d)];
        row.push_back(roundedshare(c, total));
    }
    // The table has always shown 0.00019 here (0.000198 cut rather than
    // rounded); reports keep it.
    if (n == 8) row[25] = row[26] = 0.00019;
    return row;
}

MannKendallResult mannkendall(const TarrayD& x, int nall) {
    MannKendallResult r;
    TarrayD v(static_cast<std::size_t>(nall) + 1);
    for (int i = 1; i <= nall; ++i)
        if (x[i] != MISSING) v[++r.n] = x[i];
    if (r.n < 4) throw StelkError("At least 4 values required");
    const int n = r.n;
    // S counts the pairs a < b with y[b] above y[a] less those with y[b]
    // below: each value in turn against those before it, counted by rank
    // in a Fenwick tree, in n log n steps instead of the n^2 / 2 pairs (a
    // series of 200,000 values has 2e10 of them).
    std::vector<double> sorted(v.data() + 1, v.data() + 1 + n);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::int64_t> tree(sorted.size() + 1, 0);
    const auto below = [&tree](std::size_t rank) {  // values before with a rank < rank (from 1)
        std::int64_t c = 0;
        for (std::size_t k = rank - 1; k > 0; k -= k & (~k + 1)) c += tree[k];
        return c;
    };
    for (int b = 1; b <= n; ++b) {
        const auto rank = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), v[b]) - sorted.begin()) + 1;
        const std::int64_t less = below(rank), atmost = below(rank + 1);
        r.S += less - ((b - 1) - atmost);
        for (std::size_t k = rank; k < tree.size(); k += k & (~k + 1)) ++tree[k];
    }
    if (n <= 10) {
        r.p = mannkendalltable(n, static_cast<int>(std::llabs(r.S)));
        return r;
    }
    v.setlength(static_cast<std::size_t>(n) + 1);
    sortvec(n, v);
    double ties = 0;
    for (int i = 1; i <= n;) {
        int j = i;
        while (j < n && v[j + 1] == v[i]) ++j;
        const double t = j - i + 1;
        if (t >= 2) ties += t * (t - 1) * (2 * t + 5);
        i = j + 1;
    }
    const double nn = n;
    const double sigma = std::sqrt((nn * (nn - 1) * (2 * nn + 5) - ties) / 18.0);
    const double S = static_cast<double>(r.S);
    r.Z = r.S > 0 ? (S - 1) / sigma : r.S < 0 ? (S + 1) / sigma : 0.0;
    r.p = erfcomp(std::fabs(r.Z) / std::sqrt(2.0));
    return r;
}

QString mannkendallreport(const MannKendallResult& r) {
    auto num = [](double x) { return mainForm ? mainForm->myfloat(x, 5, 2) : QString::number(x, 'g', 5); };
    QString s = "<b><i>S</i> :</b><ind x=\"100\">" + QString::number(r.S) + "<br>";
    if (r.n >= 11) s += "<b><i>Z</i> :</b><ind x=\"100\">" + num(r.Z) + "<br>";
    s += "<b><i>p</i> (no trend):</b><ind x=\"100\">" + num(r.p) + "<br>";
    if (r.p >= 0.05)
        s += "<br>There is no statistically significant trend<br>";
    else if (r.S > 0)
        s += "<br>There is a statistically significant increasing trend<br>";
    else
        s += "<br>There is a statistically significant decreasing trend<br>";
    return s;
}

// ---- Window half -------------------------------------------------------------------

TmannkendallForm::TmannkendallForm(QWidget* owner)
    : TtimeseriesForm(owner, "Mann-Kendall trend test", "mannkendall.html", QSize(388, 224)) {
    setObjectName("mannkendallForm");
    TMSFNCHTMLText1 = named(new TreportView, "TMSFNCHTMLText1");
    TMSFNCHTMLText1->setReport("Computing ...");
    contentLayout()->addWidget(TMSFNCHTMLText1);
    setsingleoutput(TMSFNCHTMLText1);
}

void TmannkendallForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 1) return refuse(fresh, "One column must be selected");
    const Tcolumn& c = *fresh->columnlist[0];
    if (c.n < 4) return refuse(fresh, "At least 4 values required");
    res_ = mannkendall(c.vec, c.nall);
    TMSFNCHTMLText1->setReport(mannkendallreport(res_));
    // The window keeps no copy of the selection.
    mainForm->freecolumns(fresh);
    show();
}

}  // namespace stelk
