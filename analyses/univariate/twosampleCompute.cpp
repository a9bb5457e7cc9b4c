#include "analyses/univariate/twosampleCompute.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

#include "numlib/distrib.h"
#include "numlib/fisherexact.h"
#include "numlib/quadrature.h"
#include "numlib/random.h"
#include "numlib/rtlrandom.h"
#include "numlib/specfunc.h"
#include "numlib/twosample.h"
#include "numlib/vecstat.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

QString stop(int x) { return QString("<ind x=\"%1\">").arg(x); }

QString title(const QString& text) { return "<b><font color=\"gcBrown\">" + text + "</font></b><br><br>"; }

QString headings(const TwoSampleData& d, int second) {
    return "<i><b>" + reporttext(d.name1) + "</b></i>" + stop(second) + "<i><b>" + reporttext(d.name2) + "</b></i><br>";
}

// A two-column line: label, value 1 at stop 100, label again at the second
// stop, value 2 at the third.
QString pairline(const QString& label, const QString& a, const QString& b, int second, int third,
                 const QString& end = "<br>") {
    return label + stop(100) + a + stop(second) + label + stop(third) + b + end;
}

std::vector<double> values(const TarrayD& v) {
    return std::vector<double>(v.storage().begin() + (v.length() ? 1 : 0), v.storage().end());
}

TarrayD pooled(const TarrayD& a, const TarrayD& b) {
    std::vector<double> p = values(a);
    const std::vector<double> q = values(b);
    p.insert(p.end(), q.begin(), q.end());
    return TarrayD::fromRange(p.begin(), p.end());
}

// Visits every subset of k of the n values (0-based indexes into x),
// keeping the running sum and sum of squares of the subset; leaf(sum, ss)
// is called once per subset.
void forsubsets(const std::vector<double>& x, int k, const std::function<void(double, double)>& leaf) {
    const int n = static_cast<int>(x.size());
    long long visited = 0;
    std::function<void(int, int, double, double)> rec = [&](int from, int left, double s, double ss) {
        if (left == 0) {
            // Ten million subsets take a while: Stop is heard on the way.
            if ((++visited & 0xFFFF) == 0) checkstop();
            leaf(s, ss);
            return;
        }
        for (int i = from; i <= n - left; ++i) rec(i + 1, left - 1, s + x[i], ss + x[i] * x[i]);
    };
    rec(0, k, 0, 0);
}

// The library's permutation loops hear Stop through their progress calls.
bool stopprogress(double) {
    checkstop();
    return true;
}

// Comparisons of a replicate with the observed statistic allow for the
// rounding of sums taken in another order.
constexpr double kRel = 1e-12;

}  // namespace

double bayesttest(double t, double N, double nu) {
    const double r = std::sqrt(2.0) / 2;
    auto f = [&](double g) {
        const double a = 1 + N * g * r * r;
        return std::pow(a, -0.5) * std::pow(1 + t * t / (a * nu), -(nu + 1) / 2) / std::sqrt(2 * M_PI) *
               std::pow(g, -1.5) * std::exp(-1 / (2 * g));
    };
    const double s = midpointrule(f, 0, 50000, 13);
    return s / std::pow(1 + t * t / nu, -(nu + 1) / 2);
}

double exactpermttest(const TarrayD& v1, const TarrayD& v2) {
    const int n1 = static_cast<int>(v1.count()), n2 = static_cast<int>(v2.count());
    const int N = n1 + n2;
    const bool firstSmaller = n1 < n2;
    const int k = firstSmaller ? n1 : n2;
    std::vector<double> x = values(pooled(v1, v2));
    const double total = std::accumulate(x.begin(), x.end(), 0.0);
    double sk = 0;
    for (int i = 0; i < k; ++i) sk += firstSmaller ? x[i] : x[n1 + i];
    auto diff = [&](double s) { return std::fabs(s / k - (total - s) / (N - k)); };
    const double observed = diff(sk);
    const double tol = kRel * (std::fabs(observed) + std::fabs(total) / N);
    long long count = 0, subsets = 0;
    forsubsets(x, k, [&](double s, double) {
        ++subsets;
        if (diff(s) >= observed - tol) ++count;
    });
    // The observed split is one of the subsets; the +1 on both sides keeps
    // the usual correction of a permutation p.
    return static_cast<double>(count + 1) / static_cast<double>(subsets + 1);
}

double exactpermftest(const TarrayD& v1, const TarrayD& v2, double F) {
    const int n1 = static_cast<int>(v1.count()), n2 = static_cast<int>(v2.count());
    const int N = n1 + n2;
    const int k = n1 < n2 ? n1 : n2;
    std::vector<double> x = values(pooled(v1, v2));
    // Centred values keep the sums of squares free of cancellation.
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / N;
    for (double& v : x) v -= mean;
    const double total = std::accumulate(x.begin(), x.end(), 0.0);
    double totalss = 0;
    for (double v : x) totalss += v * v;
    const double scale = totalss / N;
    long long count = 0, counted = 0;
    forsubsets(x, k, [&](double s, double ss) {
        const double va = (ss - s * s / k) / (k - 1);
        const double rs = total - s, rss = totalss - ss;
        const double vb = (rss - rs * rs / (N - k)) / (N - k - 1);
        if (va <= kRel * scale || vb <= kRel * scale) return;
        ++counted;
        const double ratio = va > vb ? va / vb : vb / va;
        if (ratio >= F * (1 - kRel)) ++count;
    });
    return counted ? static_cast<double>(count) / static_cast<double>(counted) : 1.0;
}

QString ttests(const TwoSampleData& d, int B, int P, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    const int N1 = static_cast<int>(d.v1.count()), N2 = static_cast<int>(d.v2.count()), N = N1 + N2;
    const double m1 = meanvec(d.v1), m2 = meanvec(d.v2), V1 = variancevec(d.v1), V2 = variancevec(d.v2);
    double t1 = 0, t2 = 0;
    tquantile(0.975, N1 - 1, t1);
    tquantile(0.975, N2 - 1, t2);
    const double h1 = t1 * std::sqrt(V1) / std::sqrt(static_cast<double>(N1));
    const double h2 = t2 * std::sqrt(V2) / std::sqrt(static_cast<double>(N2));
    QString r = title("t tests for equal means") + headings(d, 220);
    r += pairline("<b>N:</b>", QString::number(d.n1), QString::number(d.n2), 220, 320);
    r += pairline("<b>Mean:</b>", f(m1), f(m2), 220, 320);
    r += pairline("<b>95% conf.:</b>", "(" + f(m1 - h1) + " " + f(m1 + h1) + ")", "(" + f(m2 - h2) + " " + f(m2 + h2) + ")",
                  220, 320);
    r += pairline("<b>Variance:</b>", f(V1), f(V2), 220, 320, "<br><br>");
    if (V1 * V2 == 0) return r + "<b>Zero variance, can not perform tests<br>";

    double ss = 0;
    for (int i = 1; i <= N1; ++i) ss += (d.v1[i] - m1) * (d.v1[i] - m1);
    for (int i = 1; i <= N2; ++i) ss += (d.v2[i] - m2) * (d.v2[i] - m2);
    const double s2 = ss / (N - 2);
    double tc = 0;
    tquantile(0.975, N - 2, tc);
    const double H = tc * std::sqrt(s2 * (1.0 / N1 + 1.0 / N2));

    // Bootstrap of the difference in the direction of the observed one.
    const double D = std::fabs(m2 - m1);
    QString bootText;
    {
        TarrayD rep(B + 1);
        for (int b = 1; b <= B; ++b) {
            checkstop();
            // One replicate's draws are one batch of the shared stream.
            RandomStreamLock stream;
            double sa = 0, sb = 0;
            for (int i = 0; i < N1; ++i) sa += d.v1[static_cast<int>(stream.uniform() * N1) + 1];
            for (int i = 0; i < N2; ++i) sb += d.v2[static_cast<int>(stream.uniform() * N2) + 1];
            const double a = sa / N1, bb = sb / N2;
            rep[b] = m1 > m2 ? a - bb : bb - a;
        }
        sortvec(B, rep);
        // Without replicates there is no interval; with few, the positions
        // stay among the replicates.
        if (B < 1) {
            bootText = "(NA NA)";
        } else {
            const BootPositions pos = bootpositions(B);
            bootText = "(" + f(2 * D - rep[pos.upper]) + " " + f(2 * D - rep[pos.lower]) + ")";
        }
    }

    double t = 0, p = 0, tw = 0, pw = 0, dfw = 0, pperm = 1;
    ttestpooled(V1, V2, m1, m2, N1, N2, t, p);
    ttestwelch(V1, V2, m1, m2, N1, N2, tw, pw, dfw);
    permtestmean(d.v1, d.v2, D, pperm, P, stopprogress);
    double tcw = 0;
    tquantile(0.975, dfw, tcw);

    const double sp = std::sqrt(((N1 - 1) * V1 + (N2 - 1) * V2) / (N - 2));
    const double cohen = D / sp;
    const double bf = bayesttest(t, static_cast<double>(N1) * N2 / N, N - 2);

    r += "<b>Difference between means:</b>" + stop(220) + f(D) + "<br>";
    r += "<b>95% conf. interval (parametric):</b>" + stop(220) + "(" + f(D - H) + " " + f(D + H) + ")<br>";
    r += "<b>95% conf. interval (bootstrap):</b>" + stop(220) + bootText + "<br><br>";
    r += "<b><i>t</i> :</b>" + stop(100) + f(std::fabs(t)) + stop(220) + "<b><i>p</i> (same mean)</b>:" + stop(320) + f(p) +
         stop(440) + "<b>Critical <i>t</i> value (p=0.05):</b>" + stop(600) + f(tc) + "<br>";
    r += "<b>Uneq. var. <i>t</i> :</b>" + stop(100) + f(std::fabs(tw)) + stop(220) + "<b><i>p</i> (same mean)</b>:" +
         stop(320) + f(pw) + stop(440) + "<b>Critical <i>t</i> value (p=0.05):</b>" + stop(600) + f(tcw) + "<br>";
    r += "<b>Monte Carlo permutation:</b>" + stop(220) + "<b><i>p</i> (same mean)</b>:" + stop(320) + f(pperm) + "<br>";
    if (N <= 26)
        r += "<b>Exact permutation:</b>" + stop(220) + "<b><i>p</i> (same mean)</b>:" + stop(320) +
             f(exactpermttest(d.v1, d.v2)) + "<br>";
    r += "<br><b>Bayes factor:</b>" + stop(220) + fmt(bf, 4) + stop(410) + QString::fromUtf8("<b>Cohen\u00b4s <i>D</i>:</b>") +
         stop(540) + fmt(cohen, 4) + "<br>";
    const QString evidence = bayesevidence(bf);
    QString size;
    if (cohen < 0.01)
        size = "Tiny";
    else if (cohen < 0.2)
        size = "Very small";
    else if (cohen < 0.5)
        size = "Small";
    else if (cohen < 0.8)
        size = "Medium";
    else if (cohen < 1.2)
        size = "Large";
    else if (cohen < 2)
        size = "Very large";
    else
        size = "Huge";
    r += evidence + stop(540) + size + " effect size<br>";
    return r;
}

QString Ftests(const TwoSampleData& d, int P, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    const int N1 = static_cast<int>(d.v1.count()), N2 = static_cast<int>(d.v2.count());
    const double V1 = variancevec(d.v1), V2 = variancevec(d.v2);
    QString r = title("F test for equal variances") + headings(d, 200);
    r += pairline("<b>N:</b>", QString::number(d.n1), QString::number(d.n2), 200, 310);
    r += pairline("<b>Variance:</b>", f(V1), f(V2), 200, 310, "<br><br>");
    if (V1 * V2 == 0) return r + "<b>Zero variance, can not perform tests</b><br>";
    double F = 0, p = 0, pperm = 1;
    int df1 = 0, df2 = 0;
    ftestvar(V1, V2, N1, N2, F, p, df1, df2);
    permtestvar(d.v1, d.v2, F, pperm, P, stopprogress);
    r += "<b><i>F</i> :</b>" + stop(100) + f(F) + stop(200) + "<b><i>p</i> (same var.)</b>:" + stop(310) + f(p) + "<br>";
    r += "<b>Critical <i>F</i> value (p=0.05):</b>" + stop(200) + f(finv(df1, df2, 0.025)) + "<br>";
    r += "<b>Monte Carlo permutation:</b>" + stop(200) + "<b><i>p</i> (same var.)</b>:" + stop(310) + f(pperm) + "<br>";
    if (N1 + N2 <= 26)
        r += "<b>Exact permutation:</b>" + stop(200) + "<b><i>p</i> (same var.)</b>:" + stop(310) +
             f(exactpermftest(d.v1, d.v2, F));
    return r;
}

namespace {

// Brunner-Munzel statistic from the labels of the sorted pooled values: the
// pooled mid-ranks, and within each sample the mid-ranks of its own sorted
// values. Undefined (NaN) when its standard error is 0.
double brunnermunzel(const std::vector<double>& sortedValues, const std::vector<double>& ranks,
                     const std::vector<int>& label, int n1, int n2, double* dfOut) {
    const int N = n1 + n2;
    double R[2] = {0, 0};
    for (int i = 0; i < N; ++i) R[label[i]] += ranks[i];
    double S[2] = {0, 0};
    const int n[2] = {n1, n2};
    for (int g = 0; g < 2; ++g) {
        // Members in sorted order with their within-sample mid-ranks.
        std::vector<int> idx;
        for (int i = 0; i < N; ++i)
            if (label[i] == g) idx.push_back(i);
        for (std::size_t a = 0; a < idx.size();) {
            std::size_t b = a;
            while (b + 1 < idx.size() && sortedValues[idx[b + 1]] == sortedValues[idx[a]]) ++b;
            const double q = (a + b + 2) / 2.0;
            for (std::size_t c = a; c <= b; ++c) {
                const double e = ranks[idx[c]] - q - R[g] / n[g] + (n[g] + 1) / 2.0;
                S[g] += e * e;
            }
            a = b + 1;
        }
        S[g] /= n[g] - 1;
    }
    const double sigma = std::sqrt(S[0] / (n1 * static_cast<double>(n2) * n2) + S[1] / (static_cast<double>(n1) * n1 * n2));
    if (dfOut) {
        const double num = S[0] / n2 + S[1] / n1;
        *dfOut = num * num / (S[0] * S[0] / (static_cast<double>(n2) * n2 * (n1 - 1)) +
                              S[1] * S[1] / (static_cast<double>(n1) * n1 * (n2 - 1)));
    }
    if (sigma == 0) return std::numeric_limits<double>::quiet_NaN();
    return (R[1] / n2 - R[0] / n1) / (N * sigma);
}

}  // namespace

MannWhitneyResult mannwhit(const TarrayD& v1, const TarrayD& v2, int permn) {
    MannWhitneyResult res;
    const int n1 = static_cast<int>(v1.count()), n2 = static_cast<int>(v2.count()), N = n1 + n2;
    TarrayD keys = pooled(v1, v2);
    TarrayD labels(N + 1);
    for (int i = 1; i <= N; ++i) labels[i] = i <= n1 ? 0 : 1;
    bool allequal = true;
    for (int i = 1; i <= N; ++i) allequal = allequal && keys[i] == v1[1];
    double min1 = v1[1], max1 = v1[1], min2 = v2[1], max2 = v2[1];
    for (int i = 1; i <= n1; ++i) min1 = std::min(min1, v1[i]), max1 = std::max(max1, v1[i]);
    for (int i = 1; i <= n2; ++i) min2 = std::min(min2, v2[i]), max2 = std::max(max2, v2[i]);
    res.overlap = !(min1 > max2 || min2 > max1);

    sortvec2(N, keys, labels);
    std::vector<double> sortedValues = values(keys);
    double s = 0;
    rankvec(N, keys, s);
    std::vector<double> ranks = values(keys);
    std::vector<int> label(N);
    for (int i = 0; i < N; ++i) label[i] = static_cast<int>(labels[i + 1]);

    for (int i = 0; i < N; ++i) (label[i] == 0 ? res.R1 : res.R2) += ranks[i];
    const double c1 = n1 * (n1 + 1) / 2.0, c2 = static_cast<double>(n1) * n2;
    const double U1 = res.R1 - c1;
    res.U = std::min(U1, c2 - U1);
    // The continuity correction moves U towards its mean by at most 0.5, so
    // U at the mean gives z = 0 and p = 1.
    const double a = std::max(0.0, std::fabs(res.U - c2 / 2) - 0.5);
    res.z = a < 1e-12 ? 0 : a / std::sqrt(c2 / (N * (N - 1.0)) * (static_cast<double>(N) * N * N - N - s) / 12);
    res.p = erfcomp(std::fabs(res.z) / std::sqrt(2.0));
    res.A = (res.R1 / n1 - (n1 + 1) / 2.0) / n2;
    res.phat = (res.R2 / n2 - res.R1 / n1) / N + 0.5;
    if (allequal) {
        res.z = 0;
        res.p = 1;
        res.bm = 0;
        res.pbm = 1;
        res.permp = res.permpbm = 1;
        res.exactp = N <= 26 ? 1 : MISSING;
        return res;
    }
    if (res.overlap) {
        double df = 0;
        res.bm = brunnermunzel(sortedValues, ranks, label, n1, n2, &df);
        res.df = df;
        res.pbm = incbeta(df / 2, 0.5, df / (df + res.bm * res.bm));
    } else {
        res.bm = std::numeric_limits<double>::infinity();
        res.pbm = 0;
    }

    // Monte Carlo: a running chain of exchanges between the two samples.
    std::vector<int> pos1, pos2;
    for (int i = 0; i < N; ++i) (label[i] == 0 ? pos1 : pos2).push_back(i);
    long long hits = 0, hitsbm = 0;
    std::vector<int> lab = label;
    for (int rep = 0; rep < permn; ++rep) {
        checkstop();
        for (int e = 0; e < N; ++e) {
            const int i = rtlRandom(n1), j = rtlRandom(n2);
            lab[pos1[i]] = 1;
            lab[pos2[j]] = 0;
            std::swap(pos1[i], pos2[j]);
        }
        double r1 = 0;
        for (int p : pos1) r1 += ranks[p];
        const double u1 = r1 - c1;
        if (res.U >= std::min(u1, c2 - u1)) ++hits;
        if (res.overlap) {
            const double bmStar = brunnermunzel(sortedValues, ranks, lab, n1, n2, nullptr);
            // A replicate without spread has no statistic and counts as no hit.
            if (!std::isnan(bmStar) && std::fabs(bmStar) >= std::fabs(res.bm)) ++hitsbm;
        }
    }
    res.permp = resamplingp(hits, permn);
    res.permpbm = res.overlap ? resamplingp(hitsbm, permn) : 0;

    if (N <= 26) {
        long long subsets = 0, exacthits = 0;
        std::function<void(int, int, double)> placezeros = [&](int from, int left, double up) {
            if (left == 0) {
                if ((++subsets & 0xFFFF) == 0) checkstop();
                const double u = up - c1;
                if (res.U >= std::min(u, c2 - u)) ++exacthits;
                return;
            }
            for (int i = from; i <= N - left; ++i) placezeros(i + 1, left - 1, up + ranks[i]);
        };
        placezeros(0, n1, 0);
        res.exactp = static_cast<double>(exacthits) / static_cast<double>(subsets);
    }
    return res;
}

QString manntests(const TwoSampleData& d, int P, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    const int N1 = static_cast<int>(d.v1.count()), N2 = static_cast<int>(d.v2.count());
    const MannWhitneyResult m = mannwhit(d.v1, d.v2, P);
    QString r = headings(d, 200);
    r += pairline("<b>N:</b>", QString::number(d.n1), QString::number(d.n2), 200, 310);
    r += pairline("<b>Mean rank:</b>", f(m.R1 / N1), f(m.R2 / N2), 200, 310, "<br><br>");
    r += "<b><font color=\"gcBrown\">Mann-Whitney test for stochastic equality</font></b><br>";
    r += "<b><i>U </i>:</b>" + stop(100) + f(m.U) + "<br>";
    r += "<b><i>z</i> :</b>" + stop(100) + f(m.z) + stop(200) + "<b><i>p</i> (equal)</b>:" + stop(310) + f(m.p) + "<br>";
    r += "<b>Monte Carlo permutation:</b>" + stop(200) + "<b><i>p</i> (equal)</b>:" + stop(310) + f(m.permp) + "<br>";
    if (N1 + N2 <= 26)
        r += "<b>Exact permutation:</b>" + stop(200) + "<b><i>p</i> (equal)</b>:" + stop(310) + f(m.exactp) + "<br>";
    r += "<br><b>Vargha-Delaney <i>A</i> effect size:</b>" + stop(200) + fmt(m.A, 4);
    if (m.A <= 0.29 || m.A >= 0.71)
        r += " (large)";
    else if (m.A <= 0.36 || m.A >= 0.64)
        r += " (medium)";
    else
        r += " (small)";
    r += "<br><br><b><font color=\"gcBrown\">Brunner-Munzel test for stochastic equality</font></b><br>";
    r += "<b><i>phat </i>:</b>" + stop(100) + f(m.phat) + stop(200) + "<b><i>BM </i></b>:" + stop(310) +
         (std::isinf(m.bm) && m.bm > 0 ? QString("Undefined (no overlap)") : f(m.bm));
    r += "<br><b><i>df </i>:</b>" + stop(100) + (ismissing(m.df) ? QString("NA") : f(m.df)) + stop(200) +
         "<b><i>p</i> (equal)</b>:" + stop(310) + f(m.pbm) + "<br>";
    r += "<b>Monte Carlo permutation:</b>" + stop(200) + "<b><i>p</i> (equal)</b>:" + stop(310) + f(m.permpbm) + "<br>";
    return r;
}

MoodResult moodmedian(const TarrayD& v1, const TarrayD& v2) {
    MoodResult res;
    const int n1 = static_cast<int>(v1.count()), n2 = static_cast<int>(v2.count()), N = n1 + n2;
    const double M = medianvec(pooled(v1, v2));
    long long a1 = 0, a2 = 0;
    for (int i = 1; i <= n1; ++i) a1 += v1[i] > M;
    for (int i = 1; i <= n2; ++i) a2 += v2[i] > M;
    res.table[0][0] = a1;
    res.table[0][1] = a2;
    res.table[1][0] = n1 - a1;
    res.table[1][1] = n2 - a2;
    const double rows[2] = {static_cast<double>(a1 + a2), static_cast<double>(N - a1 - a2)};
    const double cols[2] = {static_cast<double>(n1), static_cast<double>(n2)};
    res.df = ((rows[0] > 0) + (rows[1] > 0) - 1) * ((cols[0] > 0) + (cols[1] > 0) - 1);
    // Yates' correction never carries a cell past its expectation, and a cell
    // that cannot hold anything adds nothing.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double E = rows[i] * cols[j] / N;
            if (E <= 0) continue;
            const double dev = std::fabs(res.table[i][j] - E);
            const double c = dev - std::min(0.5, dev);
            res.chi2 += c * c / E;
        }
    res.p = res.df != 0 ? gammq(res.df / 2.0, res.chi2 / 2) : 1;
    TarrayII t(3, 3);
    t[1][1] = static_cast<int>(res.table[0][0]);
    t[1][2] = static_cast<int>(res.table[0][1]);
    t[2][1] = static_cast<int>(res.table[1][0]);
    t[2][2] = static_cast<int>(res.table[1][1]);
    double prt = 0, pre = 0;
    bool err = false;
    int itp = 0;
    fisherexact(2, 2, t, 2, -1, 0, 0, prt, pre, res.fishererror, err, itp);
    if (!err) res.fisherp = pre;
    return res;
}

QString moodtests(const TwoSampleData& d, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    const MoodResult m = moodmedian(d.v1, d.v2);
    QString r = title("Mood test for equal medians") + headings(d, 200);
    r += pairline("<b>N:</b>", QString::number(d.n1), QString::number(d.n2), 200, 310, "<br><br>");
    r += "<b>Chi<sup>2</sup>:</b>" + stop(100) + f(m.chi2) + stop(200) + "<b><i>p</i> (same med.):</b>" + stop(310) +
         f(m.p) + "<br>";
    r += "<b>Fisher exact</b><ind x=\"200\"></b>";
    if (ismissing(m.fisherp))
        r += reporttext(QString::fromStdString(m.fishererror)) + "<br>";
    else
        r += "<b><i>p</i> (same med.):</b>" + stop(310) + f(m.fisherp) + "<br>";
    return r;
}

namespace {

// Fisher-Yates from the last position down, continuing from the order the
// previous shuffle left. Its draws are one batch of the shared stream; the
// sorting and counting after it hold nobody up.
void shuffle(std::vector<double>& x) {
    checkstop();
    RandomStreamLock stream;
    for (int m = static_cast<int>(x.size()); m >= 2; --m) {
        const int j = static_cast<int>(stream.uniform() * m);
        std::swap(x[m - 1], x[j]);
    }
}

}  // namespace

QString kstests(const TwoSampleData& d, int P, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    const int N1 = static_cast<int>(d.v1.count()), N2 = static_cast<int>(d.v2.count());
    TarrayD a = d.v1, b = d.v2;
    double D = 0, p = 0;
    kstwosample(N1, N2, a, b, D, p);
    std::vector<double> pool = values(pooled(d.v1, d.v2));
    long long hits = 0;
    {
        std::vector<double> x(N1), y(N2);
        for (int rep = 0; rep < P; ++rep) {
            shuffle(pool);
            std::copy(pool.begin(), pool.begin() + N1, x.begin());
            std::copy(pool.begin() + N1, pool.end(), y.begin());
            std::sort(x.begin(), x.end());
            std::sort(y.begin(), y.end());
            if (ksdistance(x.data(), N1, y.data(), N2) >= D * (1 - kRel)) ++hits;
        }
    }
    QString r = title("Kolmogorov-Smirnov test for equal distributions") + headings(d, 200);
    r += pairline("<b>N:</b>", QString::number(d.n1), QString::number(d.n2), 200, 310, "<br><br>");
    r += "<b><i>D</i> :</b>" + stop(100) + f(D) + stop(200) + "<b><i>p</i> (same dist.)</b>:" + stop(310) + f(p) + "<br>";
    r += "<b>Monte Carlo permutation:</b>" + stop(200) + "<b><i>p</i> (same dist.)</b>:" + stop(310) +
         f(resamplingp(hits, P)) + "<br>";
    return r;
}

double adsigma(int n1, int n2) {
    const int N = n1 + n2;
    double h = 0, g = 0;
    for (int i = 1; i <= N - 1; ++i) h += 1.0 / i;
    // g = sum over i < j of 1 / ((N - i) j): the inner sum over j runs from
    // i + 1, so accumulate the harmonic tail from the top.
    double tail = 0;  // sum of 1/j for j = i + 1 .. N - 1
    for (int i = N - 2; i >= 1; --i) {
        tail += 1.0 / (i + 1);
        g += tail / (N - i);
    }
    const double H = 1.0 / n1 + 1.0 / n2;
    const double a = (4 * g - 6) + (10 - 6 * g) * H;
    const double b = 4 * (2 * g - 4) + 16 * h + (2 * g - 14 * h - 4) * H - 8 * h + 4 * g - 6;
    const double c = 4 * (6 * h + 2 * g - 2) + 2 * (4 * h - 4 * g + 6) + (2 * h - 6) * H + 4 * h;
    const double dd = 4 * (2 * h + 6) - 8 * h;
    const double n = N;
    return std::sqrt((a * n * n * n + b * n * n + c * n + dd) / ((n - 1) * (n - 2) * (n - 3)));
}

namespace {

struct AdLevels {
    std::vector<double> z;  // distinct values
    std::vector<double> l;  // their counts
    std::vector<double> B;  // cumulative counts
};

AdLevels adlevels(std::vector<double> pool) {
    std::sort(pool.begin(), pool.end());
    AdLevels lv;
    double cum = 0;
    for (std::size_t i = 0; i < pool.size();) {
        std::size_t j = i;
        while (j < pool.size() && pool[j] == pool[i]) ++j;
        cum += j - i;
        lv.z.push_back(pool[i]);
        lv.l.push_back(static_cast<double>(j - i));
        lv.B.push_back(cum);
        i = j;
    }
    return lv;
}

// A2 from the sorted values of sample 1 against the pooled levels.
double ada2(const AdLevels& lv, const std::vector<double>& s1sorted, int n1, int n2) {
    const double N = n1 + n2;
    double sum = 0;
    std::size_t m = 0;
    for (std::size_t j = 0; j + 1 < lv.z.size(); ++j) {
        while (m < s1sorted.size() && s1sorted[m] <= lv.z[j]) ++m;
        const double e = N * static_cast<double>(m) - n1 * lv.B[j];
        sum += lv.l[j] * e * e / (lv.B[j] * (N - lv.B[j]));
    }
    return sum / (static_cast<double>(n1) * n2);
}

}  // namespace

double adstatistic(const TarrayD& pooledSorted, const TarrayD& sample1Sorted, int n1, int n2) {
    return ada2(adlevels(values(pooledSorted)), values(sample1Sorted), n1, n2);
}

namespace {

// The upper tail of the standardised two-sample statistic from the
// asymptotic quantiles of Scholz and Stephens (1987, Table 1, one degree of
// freedom): log(p / (1 - p)) linear between them, and beyond the last along
// its last step. The closed form below leaves p at 0.0036 and more however
// far out Z lies, and said 0 from Z = 5 on; from Z = 3.5, where the two
// agree, the quantiles give the tail (as R's kSamples::ad.test does).
double adtailp(double Z) {
    static constexpr double upper[][2] = {
        {0.025, 2.7314},    {0.01, 3.7825},    {0.0075, 4.1241},  {0.005, 4.6044}, {0.0025, 5.409},
        {0.001, 6.4954},    {0.00075, 6.8279}, {0.0005, 7.2755},  {0.00025, 8.1885}, {0.0001, 9.3061},
        {7.5e-05, 9.6132},  {5e-05, 10.0989},  {2.5e-05, 10.8825}, {1e-05, 11.8537}};
    constexpr std::size_t n = std::size(upper);
    const auto logit = [](double p) { return std::log(p / (1 - p)); };
    std::size_t k = 1;
    while (k + 1 < n && Z > upper[k][1]) ++k;
    const double z0 = upper[k - 1][1], z1 = upper[k][1];
    const double l = logit(upper[k - 1][0]) + (logit(upper[k][0]) - logit(upper[k - 1][0])) * (Z - z0) / (z1 - z0);
    return 1 / (1 + std::exp(-l));
}

}  // namespace

double adpvalue(double Z) {
    if (Z >= 3.5) return adtailp(Z);
    if (Z >= 0.326) return 1 - (1 - 0.3461 * std::exp(-1.0332 * Z)) * 0.99638;
    if (Z >= -1.1)
        return 1 - (-0.200171 * std::pow(Z, 5) + 0.0132095 * std::pow(Z, 4) + 0.220207 * std::pow(Z, 3) -
                    0.2269 * Z * Z + 0.380208 * Z + 0.642981);
    return 1;
}

QString adtest(const TwoSampleData& d, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    const int N1 = static_cast<int>(d.v1.count()), N2 = static_cast<int>(d.v2.count()), N = N1 + N2;
    const double sigma = adsigma(N1, N2);
    std::vector<double> pool = values(pooled(d.v1, d.v2));
    const AdLevels lv = adlevels(pool);
    std::vector<double> s1 = values(d.v1);
    std::sort(s1.begin(), s1.end());
    const double A2 = ada2(lv, s1, N1, N2);
    const double Z = (A2 - 1) / sigma;
    QString r = title("Anderson-Darling test for equal distributions") + headings(d, 230);
    r += pairline("<b>N:</b>", QString::number(d.n1), QString::number(d.n2), 230, 330, "<br><br>");
    r += "<b><i>A<sup>2</sup><sub>mn</sub></i> :</b>" + stop(100) + f(A2) + "<br>";
    r += "<b><i>Z</i> :</b>" + stop(100) + f(Z) + stop(230) + "<b><i>p</i> (same dist.)</b>:" + stop(330) + fmt(adpvalue(Z), 4) +
         "<br>";
    if (N < 4000) {
        long long hits = 0;
        std::vector<double> x(N1);
        for (int rep = 0; rep < 999; ++rep) {
            shuffle(pool);
            std::copy(pool.begin(), pool.begin() + N1, x.begin());
            std::sort(x.begin(), x.end());
            if (ada2(lv, x, N1, N2) >= A2 * (1 - kRel)) ++hits;
        }
        r += "<b>Monte Carlo permutation, N=999:</b>" + stop(230) + "<b><i>p</i> (same dist.)</b>:" + stop(330) +
             f((hits + 1) / 1000.0) + "<br>";
    } else {
        r += "<br>Monte Carlo permutation test not executed because of large sample size<br>";
    }
    return r;
}

QString eppstest(const TwoSampleData& d, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    const int N1 = static_cast<int>(d.v1.count()), N2 = static_cast<int>(d.v2.count());
    double W2 = 0, p = 1;
    eppssingleton(N1, N2, d.v1, d.v2, W2, p);
    QString r = title("Epps-Singleton test for equal distributions") + headings(d, 200);
    r += pairline("<b>N:</b>", QString::number(d.n1), QString::number(d.n2), 200, 310, "<br><br>");
    if (ismissing(W2)) return r + "<i>Singular matrix, could not compute the test</i><br>";
    // The library marks a pool of equal values with an infinite statistic:
    // there is no spread to compare, and no number to show.
    if (std::isinf(W2)) return r + "<i>All values are equal, could not compute the test</i><br>";
    r += "<b><i>W<sub>2</sub></i> :</b>" + stop(100) + f(W2) + stop(200) + "<b><i>p</i> (same dist.)</b>:" + stop(310) +
         f(p) + "<br><br>";
    if (N1 < 25 && N2 < 25) r += "Small sample correction was applied<br><br>";
    r += p < 0.05 ? "Distributions are significantly different<br>" : "Distributions are not significantly different<br>";
    return r;
}

QString cvartests(const TwoSampleData& d, int B, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    const int N1 = static_cast<int>(d.v1.count()), N2 = static_cast<int>(d.v2.count()), N = N1 + N2;
    QString r = title("Fligner-Kileen test for equal coefficients of variation") + headings(d, 220);
    r += pairline("<b>N:</b>", QString::number(d.n1), QString::number(d.n2), 220, 330);
    for (int i = 1; i <= N1; ++i)
        if (d.v1[i] <= 0) return r + "<b>Zero or negative value in column 1</b><br>";
    for (int i = 1; i <= N2; ++i)
        if (d.v2[i] <= 0) return r + "<b>Zero or negative value in column 2</b><br>";

    const TarrayD* samples[2] = {&d.v1, &d.v2};
    const int sizes[2] = {N1, N2};
    double cv[2], lo[2], hi[2];
    {
        for (int g = 0; g < 2; ++g) {
            const TarrayD& x = *samples[g];
            const int n = sizes[g];
            cv[g] = 100 * stdevvec(x) / meanvec(x);
            TarrayD rep(B + 1), res(n + 1);
            for (int b = 1; b <= B; ++b) {
                checkstop();
                {
                    RandomStreamLock stream;
                    for (int k = 1; k <= n; ++k) res[k] = x[static_cast<int>(stream.uniform() * n) + 1];
                }
                rep[b] = 100 * stdevvec(res) / meanvec(res);
            }
            sortvec(B, rep);
            if (B < 1) {
                lo[g] = hi[g] = MISSING;
            } else {
                const BootPositions pos = bootpositions(B);
                lo[g] = 2 * cv[g] - rep[pos.upper];
                hi[g] = 2 * cv[g] - rep[pos.lower];
            }
        }
    }
    auto interval = [&](int g) {
        return ismissing(lo[g]) ? QString("(NA NA)") : "(" + f(lo[g]) + " " + f(hi[g]) + ")";
    };
    r += pairline("<b>CV:</b>", f(cv[0]), f(cv[1]), 220, 330);
    r += pairline("<b>95% conf.:</b>", interval(0), interval(1), 220, 330, "<br><br>");

    // Deviations of the logarithms from their median, one value left out.
    std::vector<double> dev;
    for (int g = 0; g < 2; ++g) {
        const TarrayD& x = *samples[g];
        const int n = sizes[g];
        TarrayD y(n + 1);
        for (int i = 1; i <= n; ++i) y[i] = std::log(x[i]);
        const double M = medianvec(y);
        int drop = 0;
        for (int i = 1; i <= n; ++i)
            if (y[i] >= M && (drop == 0 || y[i] < y[drop])) drop = i;
        for (int i = 1; i <= n; ++i)
            if (i != drop) dev.push_back(std::fabs(y[i] - M));
    }
    const int K = N - 2;
    TarrayD keys = TarrayD::fromRange(dev.begin(), dev.end());
    TarrayI pos(K + 1);
    for (int i = 1; i <= K; ++i) pos[i] = i;
    sortvec2(K, keys, pos);
    std::vector<double> score(K + 1);
    for (int rank = 1; rank <= K; ++rank) {
        double q = 0;
        normalquantile2((N - 1.0 + rank) / (2.0 * (N - 1)), q);
        score[pos[rank]] = q * q;
    }
    // Equal deviations share their mean score.
    for (int a = 1; a <= K;) {
        int b = a;
        while (b + 1 <= K && keys[b + 1] == keys[a]) ++b;
        double s = 0;
        for (int c = a; c <= b; ++c) s += score[pos[c]];
        for (int c = a; c <= b; ++c) score[pos[c]] = s / (b - a + 1);
        a = b + 1;
    }
    const bool firstSmaller = N1 < N2;
    const int first = firstSmaller ? 1 : N1;  // positions of the summed deviations
    const int count = firstSmaller ? N1 - 1 : N2 - 1;
    double T = 0, abar = 0;
    for (int i = first; i < first + count; ++i) T += score[i];
    for (int i = 1; i <= K; ++i) abar += score[i];
    abar /= K;
    const double expected = abar * count;
    double var = 0;
    for (int i = 1; i <= K; ++i) var += (score[i] - abar) * (score[i] - abar);
    var *= (N1 - 1.0) * (N2 - 1.0) / ((N - 3.0) * (N - 2.0));
    r += "<b><i>T </i>:</b>" + stop(100) + f(T) + "<br>";
    r += "<b>Expected <i>T </i>:</b>" + stop(100) + f(expected) + "<br>";
    if (var <= 0) return r + "<br>Zero standard error on <i>T</i>, <i>z</i> test failed<br>";
    const double z = (T - expected) / std::sqrt(var);
    const double p2 = erfcomp(std::fabs(z) / std::sqrt(2.0));
    r += "<b><i>z </i>:</b>" + stop(100) + f(z) + "<br>";
    r += "<b><i>p</i> (one-tailed):</b>" + stop(100) + f(p2 / 2) + "<br>";
    r += "<b><i>p</i> (two-tailed):</b>" + stop(100) + f(p2) + "<br>";
    return r;
}

}  // namespace stelk
