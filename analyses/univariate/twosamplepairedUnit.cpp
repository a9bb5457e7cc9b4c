/*
 * Runs the paired t, sign and Wilcoxon signed-rank tests on two columns and shows them as one
 * report. execute checks the selection, lines the columns up by sheet row and has pairvalues
 * reduce them to complete pairs and their differences. A background task then calls pairedttest,
 * signtest and wilcoxontest on a snapshot of those pairs and joins their text in that order. The t
 * test works on the differences with zeros kept, the other two on the non-zero ones. The
 * statistics are free functions apart from the window, and their arrays count from slot 1.
 */
#include "analyses/univariate/twosamplepairedUnit.h"

#include <QBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <vector>

#include "analyses/univariate/twosampleCompute.h"
#include "analyses/univariate/backgroundreports.h"
#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/backgroundTask.h"
#include "forms/valuerange.h"
#include "numlib/distrib.h"
#include "numlib/rtlrandom.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// Moves the text that follows to horizontal position x; the same few positions (110, 200, 320) are
// reused so that the parts of the report line up in columns.
QString stop(int x) { return QString("<ind x=\"%1\">").arg(x); }

QString brown(const QString& text) { return "<b><font color=\"gcBrown\">" + text + "</font></b><br>"; }


// Both exact tests are limited to 22 values (4194304 sign patterns).
constexpr int kExactLimit = 22;

}  // namespace

PairedData pairvalues(const TarrayD& a, const TarrayD& b, const QString& name1, const QString& name2) {
    PairedData d;
    d.name1 = name1;
    d.name2 = name2;
    std::vector<double> x, y, diff, nonzero;
    const std::size_t n = std::min(a.count(), b.count());
    // A row with either value missing is dropped from all the lists together, so vec1, vec2 and
    // vec stay in step. vec0 also loses the zero differences, so its slots need not match theirs.
    for (std::size_t i = 1; i <= n; ++i) {
        const double u = a[i], v = b[i];
        if (ismissing(u) || ismissing(v)) continue;
        x.push_back(u);
        y.push_back(v);
        diff.push_back(u - v);
        if (u - v != 0) nonzero.push_back(u - v);
    }
    d.vec1 = TarrayD::fromRange(x.begin(), x.end());
    d.vec2 = TarrayD::fromRange(y.begin(), y.end());
    d.vec = TarrayD::fromRange(diff.begin(), diff.end());
    d.vec0 = TarrayD::fromRange(nonzero.begin(), nonzero.end());
    d.N = static_cast<int>(x.size());
    d.N0 = static_cast<int>(nonzero.size());
    return d;
}

// Tries all 2^N sign patterns while storing only the sums of two halves: at N = 22 each half has
// 2048 sums and the double loop visits 4194304 pairs. The time doubles with each further value,
// and the caller has to keep to the limit. Differences 1, 2, 3 have the observed sum 6, reached in
// size only by all plus and all minus, so p = 2/8 = 0.25.
double pairedexactp(const TarrayD& differences) {
    const int N = static_cast<int>(differences.count());
    if (N < 1) return 1;
    // Every pattern's sum is the sum of a pattern of the first half and one
    // of the second half, each added up directly, so no sum carries the
    // rounding of a long running update.
    const int h = N / 2;
    auto halfsums = [&](int from, int count) {
        // A set bit j in m negates difference from + j. With count 0, as for the first half when N
        // is 1, the result is the single sum 0, so the double loop still runs.
        std::vector<double> s(std::size_t(1) << count);
        for (std::size_t m = 0; m < s.size(); ++m) {
            double v = 0;
            for (int j = 0; j < count; ++j) v += (m >> j & 1) ? -differences[from + j] : differences[from + j];
            s[m] = v;
        }
        return s;
    };
    const std::vector<double> lo = halfsums(1, h), hi = halfsums(1 + h, N - h);
    double observed = 0, scale = 0;
    for (int j = 1; j <= N; ++j) {
        observed += differences[j];
        scale += std::fabs(differences[j]);
    }
    // A pattern whose sum equals the observed one up to rounding counts as
    // at least as extreme (the unswapped pattern always does).
    const double limit = std::fabs(observed) - 1e-11 * scale;
    long long count = 0;
    for (double a : lo)
        for (double b : hi)
            if (std::fabs(a + b) >= limit) ++count;
    return static_cast<double>(count) / std::ldexp(1.0, N);
}

// Zero differences have to be left out by the caller. With 5 positive and 1 negative, r is 5, the
// tail is (6 + 1)/64 and p is 14/64 = 0.21875.
double signtestp(int pos, int neg) {
    const int n = pos + neg;
    if (n == 0) return 1;
    const int r = std::max(pos, neg);
    // The binomial tail P(X >= r) of n fair trials, doubled. With r at
    // least n/2 the doubled tail can exceed 1 (a balanced split); the
    // two-sided p is then 1.
    const double p = 2 * incbeta(r, n - r + 1, 0.5);
    return std::min(1.0, p);
}

// Ranks the absolute differences and derives three p values from the rank sum of the positive
// ones. For 1, -2, 2, 3 the mid-ranks are 1, 2.5, 2.5, 4, so rank2 is 2, 5, 5, 8, total2 is 20 and
// plus2 is 15; W2 is then min(15, 5) = 5 and W is 2.5. Empty input returns the defaults of the
// struct.
PairedWilcoxon wilcoxonpaired(const TarrayD& nonzero, int mcReplicates) {
    PairedWilcoxon res;
    const int n = static_cast<int>(nonzero.count());
    if (n < 1) return res;
    TarrayD a(n + 1), signs(n + 1);
    for (int i = 1; i <= n; ++i) {
        a[i] = std::fabs(nonzero[i]);
        signs[i] = nonzero[i];
    }
    // The signed values travel with their magnitudes, because rankvec then replaces a by ranks and
    // signs alone tells which ranks were positive. Equal magnitudes must be neighbours for the
    // mid-ranks, hence the sort first.
    sortvec2(n, a, signs);
    double T = 0;
    rankvec(n, a, T);
    // Mid-ranks are whole or half numbers: twice them are integers, so every
    // rank sum below is exact.
    std::vector<long long> rank2(n);
    std::vector<bool> positive(n);
    long long total2 = 0, plus2 = 0;
    for (int i = 0; i < n; ++i) {
        rank2[i] = std::llround(2 * a[i + 1]);
        positive[i] = signs[i + 1] > 0;
        total2 += rank2[i];
        if (positive[i]) {
            plus2 += rank2[i];
            ++res.positive;
        }
    }
    // Both rank sums add up to total2, so one gives the other. The smaller is at most half the
    // total, which is mu, so z is zero or negative and the p below uses its size.
    const long long W2 = std::min(plus2, total2 - plus2);
    res.W = W2 / 2.0;
    const double mu = n * (n + 1.0) / 4;
    // T / 48 is the tie correction: the one tied pair among 1, -2, 2, 3 contributes 2^3 - 2 = 6,
    // which lowers the variance from 7.5 to 7.375.
    const double sigma = std::sqrt(n * (n + 1.0) * (2.0 * n + 1) / 24 - T / 48);
    res.z = (res.W - mu) / sigma;
    res.p = erfcomp(std::fabs(res.z) / std::sqrt(2.0));

    long long hits = 0;
    for (int rep = 0; rep < mcReplicates; ++rep) {
        checkstop();
        long long s = 0;
        for (int i = 0; i < n; ++i) {
            const bool keep = rtlRandom() > 0.5;
            // A rank counts as positive when a positive difference is kept or a negative one is
            // flipped. The total stays the same under flips, so the smaller sum compares directly
            // with W2.
            if (keep == positive[i]) s += rank2[i];
        }
        if (W2 >= std::min(s, total2 - s)) ++hits;
    }
    res.mcp = resamplingp(hits, mcReplicates);

    if (n <= kExactLimit) {
        // Each sign pattern makes one set of positive differences, so the
        // patterns are counted by the rank sums of all subsets.
        std::vector<double> ways(static_cast<std::size_t>(total2) + 1, 0.0);
        ways[0] = 1;
        long long reach = 0;
        for (int i = 0; i < n; ++i) {
            // Going down uses each rank at most once, as a raised entry has already served as a
            // source; going up would add the same rank repeatedly. Ranks 1, 2, 3, all positive,
            // give W2 = 0 and total2 = 12; only s = 0 and s = 12 count, so exactp is 2/8 = 0.25.
            for (long long s = reach; s >= 0; --s)
                if (ways[s] != 0) ways[s + rank2[i]] += ways[s];
            reach += rank2[i];
        }
        double count = 0;
        for (long long s = 0; s <= total2; ++s)
            if (W2 >= std::min(s, total2 - s)) count += ways[s];
        res.exactp = count / std::ldexp(1.0, n);
    }
    return res;
}

// Needs at least two pairs, which execute ensures, because the variance divides by N - 1.
QString pairedttest(const PairedData& d, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    const int N = d.N;
    QString r = "<i><b>" + reporttext(d.name1) + "</b></i>" + stop(200) + "<i><b>" + reporttext(d.name2) + "</b></i><br>";
    r += "<b>N:</b>" + stop(110) + QString::number(N) + "<br>";
    r += "<b>Mean:</b>" + stop(110) + f(meanvec(d.vec1)) + stop(200) + "<b>Mean:</b>" + stop(320) + f(meanvec(d.vec2)) +
         "<br>";
    r += "<b>Median:</b>" + stop(110) + f(medianvec(d.vec1)) + stop(200) + "<b>Median:</b>" + stop(320) +
         f(medianvec(d.vec2)) + "<br><br>";

    const double dbar = meanvec(d.vec);
    double SS = 0;
    for (int i = 1; i <= N; ++i) SS += (d.vec[i] - dbar) * (d.vec[i] - dbar);
    // Equal differences would make t a division by zero. Only this part ends early, without exact
    // test and Bayes factor; the other two tests still follow in the report.
    if (SS == 0) return r + "Zero variance in difference - t test aborted<br><br>";

    const double s = std::sqrt(SS / (N - 1));
    const double t = dbar / (s / std::sqrt(static_cast<double>(N)));
    const double df = N - 1;
    const double p = incbeta(df / 2, 0.5, df / (df + t * t));
    double tc = 0;
    tquantile(0.975, df, tc);
    const double E = tc * s / std::sqrt(static_cast<double>(N));
    // The interval is built around the size of the mean difference; its direction shows only in
    // the sign of t.
    const double D = std::fabs(dbar);
    r += brown("t test");
    r += "<b>Mean difference:</b>" + stop(110) + f(D) + stop(200) + "<b>95% conf.:</b>" + stop(320) + "(" + f(D - E) +
         " " + f(D + E) + ")<br>";
    r += "<i><b>t :</b></i>" + stop(110) + f(t) + stop(200) + "<b><i>p</i> (same mean):</b>" + stop(320) + f(p) + "<br>";
    if (N > kExactLimit)
        r += "Exact test not executed (N>22)<br><br>";
    else
        r += "<b>Exact permutation:</b>" + stop(200) + "<b><i>p</i> (same mean):</b>" + stop(320) +
             f(pairedexactp(d.vec)) + "<br><br>";
    const double bf = bayesttest(t, N, N - 1);
    r += "<b>Bayes factor:</b>" + stop(110) + fmt(bf, 4) + "<br>" + bayesevidence(bf) + "<br><br>";
    return r;
}

QString signtest(const PairedData& d, const NumFormat& fmt) {
    int pos = 0, neg = 0;
    // vec0 holds no zeros, so whatever is not positive is negative.
    for (int i = 1; i <= d.N0; ++i) (d.vec0[i] > 0 ? pos : neg)++;
    return brown("Sign test") + "<i><b>r :</b></i>" + stop(110) + QString::number(std::max(pos, neg)) + stop(200) +
           "<b><i>p</i> (same median):</b>" + stop(320) + fmt(signtestp(pos, neg), 5) + "<br><br>";
}

QString wilcoxontest(const PairedData& d, const NumFormat& fmt, int mcReplicates) {
    auto f = [&](double v) { return fmt(v, 5); };
    const PairedWilcoxon w = wilcoxonpaired(d.vec0, mcReplicates);
    QString r = "<b><font color=\"gcBrown\">Wilcoxon test for stochastic equality</font>";
    if (d.N0 < 6) r += " (normal approximation inaccurate)";
    r += " :</b><br>";
    r += "<b><i>W :</i></b>" + stop(110) + f(w.W) + "<br>";
    r += "<b>Normal appr. <i>z :</i></b>" + stop(110) + f(w.z) + stop(200) + "<b><i>p</i> (equal):</b>" + stop(320) +
         f(w.p) + "<br>";
    r += "<b>Monte Carlo (n=" + QString::number(mcReplicates) + "):</b>" + stop(200) + "<b><i>p</i> (equal):</b>" +
         stop(320) + f(w.mcp) + "<br>";
    if (d.N0 > kExactLimit)
        r += "Exact test not executed (N>22)<br><br>";
    else
        r += "<b>Exact:</b>" + stop(200) + "<b><i>p</i> (equal):</b>" + stop(320) + f(w.exactp) + "<br><br>";
    // A is the share of positive differences among the non-zero ones. The size limits lie evenly
    // around 0.5, so direction does not matter: 7 of 10 gives 0.7, medium, and so does 3 of 10.
    const double A = d.N0 > 0 ? static_cast<double>(w.positive) / d.N0 : 0.5;
    QString size;
    if (A <= 0.29 || A >= 0.71)
        size = " (large)";
    else if (A <= 0.36 || A >= 0.64)
        size = " (medium)";
    else
        size = " (small)";
    r += "<b>Vargha-Delaney <i>A</i> effect size:</b>" + stop(200) + fmt(A, 4) + size + "<br>";
    return r;
}

TtwosamplepairedForm::TtwosamplepairedForm(QWidget* owner)
    : TanalysisForm(owner, "Two-sample paired tests", "twosamplepaired.html", QSize(461, 472)) {
    TMSFNCHTMLText1 = new TreportView;
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    // This text stays until the finished task replaces it.
    TMSFNCHTMLText1->setReport("Computing ...");
    contentLayout()->addWidget(TMSFNCHTMLText1);

    AniIndicator1 = makeBusyIndicator();
}

TtwosamplepairedForm::~TtwosamplepairedForm() = default;

QWidget* TtwosamplepairedForm::currentOutput() const { return TMSFNCHTMLText1; }

void TtwosamplepairedForm::execute() {
    if (processing) return;
    TcolumnsP columns;
    if (!mainForm->getcolumns(columns)) return;
    if (!magnitudesok(*columns)) return;
    // The checks work on the new selection; the window's pairs are replaced
    // only when it passes them.
    QString refusal;
    PairedData d;
    if (columns->numcolumns != 2) {
        refusal = "Two columns must be selected";
    } else {
        // Pairs are the sheet rows where both columns have a value, as the
        // columns may start and end on different rows, and rows picked one
        // by one need not follow each other.
        alignbyrow(*columns);
        const Tcolumn& a = *columns->columnlist[0];
        const Tcolumn& b = *columns->columnlist[1];
        d = pairvalues(a.vec, b.vec, QString::fromStdString(a.name), QString::fromStdString(b.name));
        // These two checks guard the tests: one pair has no variance, and without a non-zero
        // difference there is nothing to rank.
        if (d.N < 2)
            refusal = "More than one value pair must be given";
        else if (d.N0 == 0)
            refusal = "The samples are identical";
    }
    // a and b refer into columns, so d must be complete before this call.
    mainForm->freecolumns(columns);
    if (!refusal.isEmpty()) {
        showError(refusal);
        return;
    }
    data_ = std::move(d);

    show();
    const NumFormat fmt = resultformat();
    // The builder captures this snapshot and the number format instead of the window, so a later
    // change of data_ does not concern it.
    const PairedData snap = data_;
    // The Monte Carlo loop of the Wilcoxon test hears Stop, Esc and Close.
    startreports(
        *this, AniIndicator1, 1,
        [snap, fmt](std::size_t) { return pairedttest(snap, fmt) + signtest(snap, fmt) + wilcoxontest(snap, fmt); },
        [this](const BackgroundReports& out) {
            // The report list is read only when there is no error text.
            TMSFNCHTMLText1->setReport(out.error.isEmpty() ? out.reports[0] : failedreport(out.error));
        });
}

}  // namespace stelk
