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

double mannkendallexactp(int n, long long S) {
    if (n < 4 || n > 10) throw StelkError("The exact distribution is counted for 4 to 10 values");
    // counts[d]: orders with d discordant pairs, counted by inserting the
    // values one at a time (the k-th value placed in any of k positions adds
    // 0..k-1 discordant pairs).
    std::vector<std::int64_t> counts{1};
    std::int64_t total = 1;
    for (int k = 2; k <= n; ++k) {
        std::vector<std::int64_t> next(counts.size() + static_cast<std::size_t>(k) - 1, 0);
        for (std::size_t d = 0; d < counts.size(); ++d)
            for (int j = 0; j < k; ++j) next[d + static_cast<std::size_t>(j)] += counts[d];
        counts = std::move(next);
        total *= k;
    }
    // S = T - 2d, so S >= |S| holds for d <= (T - |S|) / 2. The distribution
    // is symmetric: the two tails together are twice the upper one, held at
    // 1 where they overlap (|S| of 0 or 1).
    const long long T = static_cast<long long>(n) * (n - 1) / 2, a = std::llabs(S);
    if (a > T) return 0;
    std::int64_t c = 0;
    for (long long d = 0; d <= (T - a) / 2; ++d) c += counts[static_cast<std::size_t>(d)];
    return std::min(1.0, 2.0 * static_cast<double>(c) / static_cast<double>(total));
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
    // The exact p for few values is two-sided, as the normal approximation
    // for more values is and as the report's conclusion reads both.
    if (n <= 10) {
        r.p = mannkendallexactp(n, r.S);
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
