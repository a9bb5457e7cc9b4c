/*
 * Computes the one-way tests of several samples: the F test with its permutation, Levene, Welch,
 * Bayes and Tukey companions, and Kruskal-Wallis with two families of pairwise tests.
 * onewaytests() is the entry that runs both branches and then tests the residuals of the first for
 * normality; the report functions only turn finished results into text. The list of samples counts
 * from 0, but values, per-sample arrays and pair matrices count from 1 and leave slot 0 unused.
 * The permutation test draws from a shared random stream, which it locks for one shuffle at a
 * time.
 */
#include "analyses/univariate/anovaCompute.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "forms/valuerange.h"
#include "numlib/quadrature.h"
#include "numlib/distrib.h"
#include "numlib/normality.h"
#include "numlib/permutation.h"
#include "numlib/random.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"

namespace stelk::oneway {

namespace {

// Upper tail of F(d1, d2) at F; a rounding excess above 1 folded back.
double fupper(double F, double d1, double d2) {
    // F = 0 makes the last argument 1 and p = 1; a growing F drives both towards 0. With F = 4, d1
    // = 2 and d2 = 8 the argument is 8 / 16 = 0.5 and p = 0.5^4 = 0.0625.
    double p = incbeta(d2 / 2, d1 / 2, d2 / (d2 + d1 * F));
    if (p > 1) p = 2 - p;
    return p;
}

// Stores a pair's value in both triangles.
void setpair(PairMatrix& m, int i, int j, double v) {
    m[i][j] = v;
    m[j][i] = v;
}

// The sequential Bonferroni flags of a pair matrix of p values.
TarrayBB seqbonferroni(const PairMatrix& p, int k) {
    // holmflags() is given a zero-based lower triangle, so the indices shift down by one here and
    // up again when the flags are copied into both triangles.
    std::vector<std::vector<double>> lower(k, std::vector<double>(k, 0.0));
    for (int i = 1; i <= k; ++i)
        for (int j = 1; j < i; ++j) lower[i - 1][j - 1] = p[i][j];
    const auto flags = holmflags(lower);
    TarrayBB sig(k + 1, k + 1, 0);
    for (int i = 1; i <= k; ++i)
        for (int j = 1; j < i; ++j)
            if (flags[i - 1][j - 1]) {
                sig[i][j] = 1;
                sig[j][i] = 1;
            }
    return sig;
}

double largestvalue(const Samples& samples) {
    double m = 0;
    for (const TarrayD& x : samples)
        for (std::size_t j = 1; j < x.length(); ++j) m = std::max(m, std::fabs(x[j]));
    return m;
}

}  // namespace

// Makes three passes over the samples, each needing totals from the one before, then derives the
// statistics. A sample with fewer than two values or no variance ends the work early with a
// message; `ok` is set only on the last step, so the other fields count only when it is true.
// Loops run from 1 to count(), so a sample's values must lie there without gaps.
AnovaResult anova(const Samples& given, int nperm, const std::function<void(int)>& progress) {
    // The tests run on the values brought to the scale of 1 and are the
    // same as on the values given; what is in the values' units (means,
    // sums of squares) is taken back to them at the end.
    const double scale = unitscale(largestvalue(given));
    // A copy is scaled because the caller's values must stay as they are and are still needed
    // below to tell truly equal values from ones lost in scaling.
    Samples samples = given;
    if (scale != 1)
        for (TarrayD& x : samples)
            for (std::size_t j = 1; j < x.length(); ++j) x[j] *= scale;
    AnovaResult r;
    const int k = static_cast<int>(samples.size());
    r.k = k;
    r.nperm = nperm;
    r.n.assign(k + 1, 0);
    r.means.setlength(k + 1);
    std::vector<double> var(k + 1), med(k + 1), w(k + 1);

    // First pass: sizes, moments and the overall mean absolute deviations.
    double T = 0, D = 0, E = 0, W = 0;
    int N = 0;
    for (int i = 1; i <= k; ++i) {
        const TarrayD& x = samples[i - 1];
        const int ni = static_cast<int>(x.count());
        if (ni < 2) {
            r.message = "More than one value must be given in each sample";
            return r;
        }
        var[i] = variancevec(x);
        if (var[i] == 0) {
            // Unequal values whose variance is lost at the scale of the
            // largest value (1e-323 beside 9) are too small to compute with
            // beside the others.
            r.message = allequal(ni, given[i - 1]) ? "Sample contains all equal values (no variance)" : toosmalltext;
            return r;
        }
        r.n[i] = ni;
        r.means[i] = meanvec(x);
        med[i] = medianvec(x);
        for (int j = 1; j <= ni; ++j) {
            T += x[j];
            D += std::fabs(x[j] - r.means[i]);
            E += std::fabs(x[j] - med[i]);
        }
        N += ni;
        // Welch's weight, size over variance: 5 values with variance 2 weigh 2.5. The refusal of
        // zero variance above keeps this division finite.
        w[i] = ni / var[i];
        W += w[i];
    }
    r.N = N;
    r.df_within = N - k;
    r.resvals.setlength(N + 1);
    r.resmeans.setlength(N + 1);
    const double M = T / N, Dbar = D / N, Ebar = E / N;

    // Second pass: sums of squares, residuals and Levene's sums.
    double LBmean = 0, LBmed = 0, LWmean = 0, LWmed = 0, U = 0, Sn2 = 0;
    for (int i = 1, pos = 0; i <= k; ++i) {
        const TarrayD& x = samples[i - 1];
        const int ni = r.n[i];
        const double mi = r.means[i];
        r.SSB += ni * (mi - M) * (mi - M);
        r.SSW += (ni - 1) * var[i];
        double Di = 0, Ei = 0;
        for (int j = 1; j <= ni; ++j) {
            ++pos;
            // resvals takes the values themselves, not residuals, and resmeans the sample's mean
            // at the same position; onewaytests() subtracts one from the other.
            r.resvals[pos] = x[j];
            r.resmeans[pos] = mi;
            Di += std::fabs(x[j] - mi);
            Ei += std::fabs(x[j] - med[i]);
        }
        // Levene's test is a one-way analysis of the absolute deviations: LB gathers the spread
        // between samples of their mean deviation, LW the spread within. The loop below needs Di
        // and Ei complete, hence a second run over the same values.
        LBmean += ni * (Di / ni - Dbar) * (Di / ni - Dbar);
        LBmed += ni * (Ei / ni - Ebar) * (Ei / ni - Ebar);
        for (int j = 1; j <= ni; ++j) {
            const double a = std::fabs(x[j] - mi) - Di / ni;
            const double b = std::fabs(x[j] - med[i]) - Ei / ni;
            LWmean += a * a;
            LWmed += b * b;
        }
        U += w[i] * mi;
        Sn2 += static_cast<double>(ni) * ni;
    }

    // Third pass: Welch's weighted spread of the means.
    const double mw = U / W;
    double A = 0, B = 0;
    for (int i = 1; i <= k; ++i) {
        // A is the weighted spread of the means about the weighted mean mw; B corrects for the
        // weights being estimated from samples of finite size.
        A += w[i] * (r.means[i] - mw) * (r.means[i] - mw);
        B += (1 - w[i] / W) * (1 - w[i] / W) / (r.n[i] - 1);
    }
    A /= k - 1;

    const double df1 = k - 1, df2 = N - k;
    r.MSB = r.SSB / df1;
    r.MSW = r.SSW / df2;
    r.F = r.MSB / r.MSW;
    r.p = fupper(r.F, df1, df2);
    r.critF = finv(df1, df2, 0.05);
    // The estimate turns negative when F is below 1 and is then reported as 0.
    r.omega2 = std::max(0.0, (r.SSB - df1 * r.MSW) / (r.SSB + r.SSW + r.MSW));
    // The samples, F and the overall mean M must be on the same scale, so this runs before the
    // results go back to the values' units.
    r.permp = permtest(samples, r.F, M, nperm, progress);

    // n0 is the effective sample size: three samples of 5 give (15 - 75 / 15) / 2 = 5, while sizes
    // 2 and 4 give 6 - 20 / 6 = 2.67. The group variance, and the ICC with it, comes out negative
    // when MSB is below MSW and is kept so.
    const double n0 = (N - Sn2 / N) / (k - 1);
    r.vargroup = (r.MSB - r.MSW) / n0;
    r.icc = r.vargroup / (r.vargroup + r.MSW);

    auto levene = [&](double LB, double LW) -> std::optional<double> {
        // No spread within the deviations leaves nothing to divide by: samples {1, 3} and {2, 6}
        // have deviations 1, 1 and 2, 2. The report then prints N/A.
        if (LW / df2 == 0) return std::nullopt;
        const double FL = (LB / df1) / (LW / df2);
        return incbeta(df2 / 2, df1 / 2, df2 / (df2 + df1 * FL));
    };
    r.leveneMeanP = levene(LBmean, LWmean);
    r.leveneMedianP = levene(LBmed, LWmed);

    const double kk = static_cast<double>(k) * k;
    // With two samples the factor k - 2 removes the correction, F is the square of Welch's t, and
    // the degrees of freedom reduce to 1 / B.
    r.welchF = A / (1 + 2 * (k - 2) * B / (kk - 1));
    r.welchDf = (kk - 1) / (3 * B);
    r.welchP = fupper(r.welchF, df1, r.welchDf);

    r.bayes = bayesfactor(r.n, r.means, r.SSW, r.SSB + r.SSW);

    // Effects and Tukey matrices.
    r.multiplet = PairMatrix(k + 1, k + 1, 0.0);
    r.tukeyQ = PairMatrix(k + 1, k + 1, 0.0);
    r.tukeyaP = PairMatrix(k + 1, k + 1, 0.0);
    r.tukeybP = PairMatrix(k + 1, k + 1, 0.0);
    Tworkticker ticker(progress);
    for (int i = 1; i <= k; ++i)
        for (int j = i + 1; j <= k; ++j) {
            // Two studentized-range integrals per pair.
            ticker.tick(4e4);
            const double inv = 1.0 / r.n[i] + 1.0 / r.n[j];
            // The pooled standard error of the difference between the two means, in the values'
            // units and so rescaled at the end.
            setpair(r.multiplet, i, j, std::sqrt(r.MSW) * std::sqrt(inv));
            const double hi = std::max(r.means[i], r.means[j]), lo = std::min(r.means[i], r.means[j]);
            // 2 / inv is the harmonic mean of the two sizes: 4 and 12 give 6. Taking the larger
            // mean first keeps Q from being negative, so one value serves both triangles.
            const double Q = (hi - lo) / std::sqrt(r.MSW / (2 / inv));
            setpair(r.tukeyQ, i, j, Q);
            int ifault = 0;
            setpair(r.tukeyaP, i, j, 1 - studrangeprob(Q, r.df_within, k, ifault));
            setpair(r.tukeybP, i, j, 1 - studrangecdf(Q, 1, k, r.df_within));
        }
    // Only quantities with units are converted. F, omega squared, the ICC, Q and the p values are
    // ratios in which the scale cancels.
    if (scale != 1) {
        // Back to the values' units: once for values, twice for squares.
        const double unit = 1 / scale;
        for (int i = 1; i <= k; ++i) r.means[i] *= unit;
        for (int j = 1; j <= N; ++j) {
            r.resvals[j] *= unit;
            r.resmeans[j] *= unit;
        }
        for (double* v : {&r.SSB, &r.SSW, &r.MSB, &r.MSW, &r.vargroup}) *v = *v * unit * unit;
        for (int i = 1; i <= k; ++i)
            for (int j = 1; j <= k; ++j) r.multiplet[i][j] *= unit;
    }
    r.ok = true;
    return r;
}

// Estimates p by shuffling the sample labels over the pooled values. The values stay in place, so
// the sample sizes and the overall mean hold for every shuffle, and only the sample means and the
// sums of squares are worked out again.
double permtest(const Samples& samples, double orgf, double totmean, int nperm, const std::function<void(int)>& progress) {
    const int k = static_cast<int>(samples.size());
    // The vectors start with one dummy element so that the appended values begin at index 1.
    std::vector<double> v(1), size(k + 1);
    std::vector<int> L(1);
    for (int i = 1; i <= k; ++i) {
        const TarrayD& x = samples[i - 1];
        size[i] = static_cast<double>(x.count());
        for (std::size_t j = 1; j < x.length(); ++j) {
            v.push_back(x[j]);
            L.push_back(i);
        }
    }
    const int N = static_cast<int>(v.size()) - 1;
    std::vector<double> sum(k + 1), ss(k + 1);
    // The observed arrangement's own F, recomputed here, may differ from
    // orgf in the last bits; such a rounding must not decide whether an
    // arrangement as extreme as the observed one counts.
    const double bar = orgf - 1e-12 * std::fabs(orgf);
    long long count = 0;
    std::vector<double> u(static_cast<std::size_t>(std::max(N - 1, 1)));
    // Reports about once per two million values handled, between every shuffle and every 1000th: N
    // = 10000 reports every 200 shuffles, N = 100 every 1000.
    const int every = std::clamp(2'000'000 / std::max(N, 1), 1, 1000);
    for (int rep = 0; rep < nperm; ++rep) {
        // Often enough for a prompt Stop when the samples are large.
        if (progress && rep % every == 0) progress(rep);
        {
            // One shuffle's draws are one batch of the shared stream.
            RandomStreamLock stream;
            // The inner block ends the lock before the arithmetic, so other users of the stream
            // wait only for the draws.
            stream.uniforms(u.data(), N - 1);
        }
        // A Fisher-Yates shuffle from the top down, using exactly the N - 1 draws. A draw must be
        // below 1 for s to stay within 1 to l: 0.37 with l = 10 gives s = 4. Each round shuffles
        // the previous arrangement further, which is as random as starting from the first one.
        for (int l = N; l >= 2; --l) {
            const int s = static_cast<int>(u[static_cast<std::size_t>(N - l)] * l) + 1;
            std::swap(L[s], L[l]);
        }
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(ss.begin(), ss.end(), 0.0);
        for (int j = 1; j <= N; ++j) sum[L[j]] += v[j];
        for (int i = 1; i <= k; ++i) sum[i] /= size[i];  // now the group means
        for (int j = 1; j <= N; ++j) {
            const double d = v[j] - sum[L[j]];
            ss[L[j]] += d * d;
        }
        double ssb = 0, ssw = 0;
        for (int i = 1; i <= k; ++i) {
            ssb += size[i] * (sum[i] - totmean) * (sum[i] - totmean);
            if (size[i] > 1) ssw += ss[i];  // (n_i - 1) times the group's variance
        }
        // A shuffle that leaves no spread within the samples gives an infinite F, which passes the
        // comparison and is counted.
        const double f = (ssb / (k - 1)) / (ssw / (N - k));
        if (f >= bar) ++count;
    }
    return resamplingp(count, nperm);
}

// The prior density of g, an inverse gamma with shape and scale 1/2. It needs g above 0.
// bayesanovafunc() has the same formula in logarithms as logpi, so the two must change together.
double pifunc(double g) { return std::pow(2 * std::numbers::pi, -0.5) * std::pow(g, -1.5) * std::exp(-1 / (2 * g)); }

// The factor of the integrand that depends only on g and the sample sizes; n[0] is skipped. Its
// logarithm is logK in bayesanovafunc(). It tends to 1 as g nears 0.
double Kfunc(double g, const std::vector<int>& n) {
    double prod = 1, sum = 0;
    int N = 0;
    for (std::size_t i = 1; i < n.size(); ++i) {
        prod *= 1 / (1 + g * n[i]);
        sum += n[i] / (1 + g * n[i]);
        N += n[i];
    }
    return std::sqrt(static_cast<double>(N)) * std::sqrt(prod / sum);
}

// The integrand of the Bayes factor at one g: the likelihood ratio against equal means, times the
// prior. All sums of squares and means must be on one scale, which then cancels in the ratio.
double bayesanovafunc(double g, const std::vector<int>& n, const TarrayD& means, double sswithin, double sstot) {
    // Worked in logarithms: for many values the power term alone leaves the
    // range of a double long before the product does.
    double logprod = 0, sum = 0, sc = 0, scm = 0, scm2 = 0;
    int N = 0;
    for (std::size_t i = 1; i < n.size(); ++i) {
        const double gn = g * n[i];
        // log1p keeps the digits of gn when g is very small, where 1 + gn would round to 1.
        logprod -= std::log1p(gn);
        sum += n[i] / (1 + gn);
        const double c = gn / (gn + 1);  // n_i / (n_i + 1/g)
        sc += c;
        scm += c * means[i];
        scm2 += c * means[i] * means[i];
        N += n[i];
    }
    // The spread of the means about their own weighted mean, with weights c that shrink towards 0
    // as g does.
    const double S = scm2 - scm * scm / sc;
    const double logK = 0.5 * std::log(static_cast<double>(N)) + 0.5 * (logprod - std::log(sum));
    const double logratio = std::log((sswithin + S / g) / sstot);
    const double logpi = -0.5 * std::log(2 * std::numbers::pi) - 1.5 * std::log(g) - 1 / (2 * g);
    // A ratio of 0.5 with N = 3001 already makes the power term about 1e451, past the largest
    // double, though the sum of the logarithms may be moderate.
    return std::exp(logK - 0.5 * (N - 1) * logratio + logpi);
}

double bayesfactor(const std::vector<int>& n, const TarrayD& means, double sswithin, double sstot) {
    // The midpoint rule does not evaluate its end points, which matters at g = 0, where the
    // integrand takes log(g) and divides by g. The range of g has no upper end and is cut at
    // 50000.
    return midpointrule([&](double g) { return bayesanovafunc(g, n, means, sswithin, sstot); }, 0, 50000, 13);
}

QString bayesverdict(double bf) {
    QString v = bayesevidence(bf);
    // The verdict stands in brackets after the number, hence the small first letter. The text must
    // not be empty, since its first character is accessed.
    v[0] = v[0].toLower();
    return v;
}

// Formats the results with `ind` tags giving the x position of each column. It does not look at
// `ok` or the message, so the caller has to check them first.
QString anovareport(const AnovaResult& r, const NumFormat& fmt) {
    const int k = r.k, N = r.N;
    const QString levene = QString("Levene") + QChar(0x00B4) + "s";
    auto pOrNA = [&](const std::optional<double>& p) { return p ? fmt(*p, 4) : QString("N/A"); };
    QString s;
    s += "<b>Test for equal means</b><br><br><b><ind x=\"120\">Sum of sqrs<ind x=\"210\">df<ind x=\"250\">Mean "
         "square<ind x=\"350\"><i>F</i><ind x=\"450\"><i>p</i> (same)<ind x=\"550\">Critical <i>F</i> "
         "(p=0.05)</b><br><b>Between groups:</b><ind x=\"120\">";
    s += fmt(r.SSB, 6) + "<ind x=\"210\">" + QString::number(k - 1) + "<ind x=\"250\">" + fmt(r.MSB, 6) +
         "<ind x=\"350\">" + fmt(r.F, 4) + "<ind x=\"450\">" + fmt(r.p, 4) + "<ind x=\"550\">" + fmt(r.critF, 4) +
         "<br>";
    s += "<b>Within groups:</b><ind x=\"120\">" + fmt(r.SSW, 6) + "<ind x=\"210\">" + QString::number(N - k) +
         "<ind x=\"250\">" + fmt(r.MSW, 6) + "<ind x=\"450\"><b>Permutation <i>p</i> (n=" + QString::number(r.nperm) +
         ")</b><br>";
    // The permutation p in this row belongs under the heading that the row above put at the same
    // column.
    s += "<b>Total:</b><ind x=\"120\">" + fmt(r.SSB + r.SSW, 6) + "<ind x=\"210\">" +
         QString::number((k - 1) + (N - k)) + "<ind x=\"450\">" + fmt(r.permp, 4) + "<br><br>";
    s += "<b>Components of variance (only for random effects):</b><br><b>Var(group):</b><ind x=\"100\">" +
         fmt(r.vargroup, 6) + "<ind x=\"200\"><b>Var(error):</b><ind x=\"300\">" + fmt(r.MSW, 6) +
         "<ind x=\"400\"><b>ICC:</b><ind x=\"450\">" + fmt(r.icc, 6) + "<br><br>";
    s += "<b><i>omega</i><sup>2</sup>:</b><ind x=\"100\">" + fmt(r.omega2, 4) + "<br><br>";
    s += "<b>" + levene + " test for homogeneity of variance, from means<ind x=\"350\"><i>p</i> (same):</b>" +
         "<ind x=\"450\">" + pOrNA(r.leveneMeanP) + "<br>";
    s += "<b>" + levene + " test, from medians<ind x=\"350\"><i>p</i> (same):</b>" + "<ind x=\"450\">" +
         pOrNA(r.leveneMedianP) + "<br><br>";
    s += "<b>Welch <i>F</i> test in the case of unequal variances:</b> <i>F</i>=" + fmt(r.welchF, 4) +
         ", df=" + fmt(r.welchDf, 4) + ", <i>p</i>=" + fmt(r.welchP, 4) + "<br><br>";
    s += "<b>Bayes factor:</b> " + fmt(r.bayes, 4) + " (" + bayesverdict(r.bayes) + ")<br>";
    return s;
}

// The two-sided 5% t quantile with the Bonferroni correction for all pairs: k = 4 has 6 pairs and
// asks for the quantile at 1 - 0.05 / 12 = 0.99583. k must be at least 2, as one sample has no
// pairs to divide by.
double effectst(int k, int df_within) {
    double t = 0;
    tquantile(1 - 0.05 / (2.0 * (k * (k - 1) / 2)), df_within, t);
    return t;
}

// Two-sided Mann-Whitney test by the normal approximation with corrections for ties and
// continuity. Both outputs are set to "no evidence" first, so the early returns leave usable
// values.
void mannwhit(const TarrayD& x, const TarrayD& y, int n1, int n2, double& sig, double& U) {
    sig = 1;
    U = 0.5 * n1 * n2;
    // A pair with an empty sample has nothing to rank (and no x[1] to
    // compare with); a complete tie has U = n1 n2 / 2 and no evidence.
    if (n1 < 1 || n2 < 1) return;
    bool alltied = true;
    for (int i = 1; i <= n1 && alltied; ++i) alltied = x[i] == x[1];
    for (int i = 1; i <= n2 && alltied; ++i) alltied = y[i] == x[1];
    if (alltied) return;

    const int n = n1 + n2;
    TarrayD pool(n + 1), label(n + 1);
    for (int i = 1; i <= n1; ++i) pool[i] = x[i];
    for (int i = 1; i <= n2; ++i) {
        pool[n1 + i] = y[i];
        // Label 1 marks y; the labels of x keep their initial value, which the rank sum below
        // reads as 0.
        label[n1 + i] = 1;
    }
    // The labels travel with the values through the sort. Ranking needs sorted input, replaces the
    // values in `pool` by their ranks and sets T, the sum of t^3 - t over the ties.
    sortvec2(n, pool, label);
    double T = 0;
    rankvec(n, pool, T);
    double R1 = 0;
    for (int i = 1; i <= n; ++i)
        if (label[i] == 0) R1 += pool[i];
    const double nn = static_cast<double>(n1) * n2;
    // For x = {1, 2} and y = {3, 4, 5} the rank sum is 3, so U1 = 0 and U = min(0, 6) = 0.
    const double U1 = R1 - n1 * (n1 + 1.0) / 2;
    U = std::min(U1, nn - U1);
    // U is at most nn / 2, so adding 0.5 moves it towards the mean. The example continues with d =
    // 2.5, a variance of 3, z = 1.44 and p of about 0.15.
    const double d = std::fabs(U - nn / 2 + 0.5);
    const double dn = n;
    const double z = d < 1e-12 ? 0 : d / std::sqrt(nn / (dn * (dn - 1)) * (dn * dn * dn - dn - T) / 12);
    sig = erfcomp(std::fabs(z) / std::sqrt(2.0));
}

// Ranks all samples together for H and Dunn's tests, while each Mann-Whitney test ranks only its
// own pair. Unlike anova() it has no refusal: whatever cannot be tested gets p = 1.
KruskalResult kruskal(const Samples& samples, const std::function<void(int)>& progress) {
    KruskalResult r;
    const int k = static_cast<int>(samples.size());
    r.k = k;
    std::vector<int> n(k + 1);
    int N = 0;
    for (int i = 1; i <= k; ++i) N += n[i] = static_cast<int>(samples[i - 1].count());
    r.N = N;

    TarrayD pooled(N + 1), label(N + 1);
    for (int i = 1, pos = 0; i <= k; ++i)
        for (int j = 1; j <= n[i]; ++j) {
            pooled[++pos] = samples[i - 1][j];
            // The label is stored as a double so that sortvec2() can carry it along, and is cast
            // back to an index when the ranks are summed.
            label[pos] = i;
        }
    if (N >= 1) {
        sortvec2(N, pooled, label);
        rankvec(N, pooled, r.T);
    }
    std::vector<double> R(k + 1, 0.0);
    for (int j = 1; j <= N; ++j) R[static_cast<int>(label[j])] += pooled[j];

    // An empty sample (a pair of group codes without rows) takes no part in
    // H and its degrees of freedom; its pairs are reported as untestable.
    const double dN = N;
    double sumR2 = 0;
    int present = 0;
    r.meanranks.setlength(k + 1, MISSING);
    for (int i = 1; i <= k; ++i)
        if (n[i] > 0) {
            sumR2 += R[i] * R[i] / n[i];
            r.meanranks[i] = R[i] / n[i];
            ++present;
        }
    // Samples {1, 2} and {3, 4, 5} have rank sums 3 and 12: 12 / 30 * (4.5 + 48) - 18 = 3.
    r.H = N > 0 ? 12 / (dN * (dN + 1)) * sumR2 - 3 * (dN + 1) : 0;
    // One minus the share of ties: the values 1, 1, 2 have T = 6 and a factor of 1 - 6 / 24 =
    // 0.75. It is 0 when all values are equal.
    const double tiefactor = 1 - r.T / (dN * dN * dN - dN);
    // The negated comparison also catches the NaN that 0 / 0 yields when N is 0 or 1.
    if (N < 2 || present < 2 || !(tiefactor > 0)) {
        // No two distinct values or no two samples: nothing to test.
        r.Hc = tiefactor > 0 ? r.H / tiefactor : 0;
        r.p = 1;
    } else {
        r.Hc = r.H / tiefactor;
        // Rounding can bring H just below 0 when the mean ranks agree, and the incomplete gamma
        // function takes no negative argument.
        r.p = r.Hc < 0 ? 1 : gammq((present - 1) / 2.0, r.Hc / 2);
    }

    // Counts all pairs, including those with an empty sample, so untestable pairs still add to the
    // Bonferroni factor.
    const int m = k * (k - 1) / 2;
    r.dunnsP = PairMatrix(k + 1, k + 1, 0.0);
    r.dunnbonfP = PairMatrix(k + 1, k + 1, 0.0);
    r.dunnsZ = PairMatrix(k + 1, k + 1, 0.0);
    r.mannwhitP = PairMatrix(k + 1, k + 1, 0.0);
    r.mannwhitbonfP = PairMatrix(k + 1, k + 1, 0.0);
    r.mannwhitU = PairMatrix(k + 1, k + 1, 0.0);
    for (int i = 1; i <= k; ++i)
        for (int j = i + 1; j <= k; ++j) {
            double z = 0, p = 1;
            if (n[i] > 0 && n[j] > 0) {
                // The variance of the difference between two mean ranks, reduced for ties; it
                // reaches 0 when all values are equal, and p then stays 1. In the example above it
                // is 2.5 * (1/2 + 1/3) = 2.083, z = 2.5 / 1.443 = 1.732, and with only two samples
                // z squared equals H.
                const double s2 = (dN * (dN + 1) / 12 - r.T / (12 * (dN - 1))) * (1.0 / n[i] + 1.0 / n[j]);
                if (s2 > 0) {
                    z = std::fabs(r.meanranks[i] - r.meanranks[j]) / std::sqrt(s2);
                    p = erfcomp(z / std::sqrt(2.0));
                }
            }
            setpair(r.dunnsP, i, j, p);
            setpair(r.dunnbonfP, i, j, bonferronip(p, m));
            setpair(r.dunnsZ, i, j, z);
        }
    // The sequential procedure applies its own correction, so it is given the plain p values and
    // not the Bonferroni ones.
    r.seqbonfsig_dunn = seqbonferroni(r.dunnsP, k);

    Tworkticker ticker(progress);
    for (int i = 1; i <= k; ++i)
        for (int j = i + 1; j <= k; ++j) {
            // The work of a pair is weighed as n log n for its sort; the added 1 keeps the
            // logarithm defined for two empty samples.
            ticker.tick(static_cast<double>(n[i] + n[j]) * std::log2(n[i] + n[j] + 1.0));
            double p = 1, U = 0;
            mannwhit(samples[i - 1], samples[j - 1], n[i], n[j], p, U);
            setpair(r.mannwhitP, i, j, p);
            setpair(r.mannwhitbonfP, i, j, bonferronip(p, m));
            setpair(r.mannwhitU, i, j, U);
        }
    r.seqbonfsig = seqbonferroni(r.mannwhitP, k);
    return r;
}

// Runs both branches on the same samples. Kruskal-Wallis is computed even when anova() refuses the
// data, but the normality test needs its residuals and is then left out.
OnewayResults onewaytests(const Samples& samples, const std::function<void(int percent)>& progress) {
    OnewayResults r;
    // Large samples take fewer shuffles (permutationsfor); the report names
    // the count taken.
    long long N = 0;
    for (const TarrayD& x : samples) N += x.count();
    const int nperm = permutationsfor(99999, N);
    const std::function<void(int)> steps = [&progress, nperm](int done) {
        // Turns a count of shuffles into a percentage that ends at 95, leaving room for the work
        // after them: 50000 of 99999 gives 47. A negative count is passed on as -1 and not as a
        // percentage.
        if (progress) progress(done < 0 ? -1 : static_cast<int>(95LL * done / nperm));
    };
    r.anova = anova(samples, nperm, steps);
    r.kruskal = kruskal(samples, steps);
    if (r.anova.ok) {
        const int N = r.anova.N;
        TarrayD e(N + 1);
        for (int j = 1; j <= N; ++j) e[j] = r.anova.resvals[j] - r.anova.resmeans[j];
        // The test does not change with the residuals' scale, which is set
        // to 1 so that their squares keep their digits.
        double largest = 0;
        for (int j = 1; j <= N; ++j) largest = std::max(largest, std::fabs(e[j]));
        const double scale = unitscale(largest);
        for (int j = 1; j <= N; ++j) e[j] *= scale;
        // The Shapiro-Wilk statistic is defined on ordered values, so the residuals are sorted
        // first. Its weights are symmetric apart from their sign, so `a` needs room for only half
        // of them.
        sortvec(N, e);
        bool init = false;
        TarrayD a(N / 2 + 1);
        shapirowilk(init, e, N, N, N / 2, a, r.W, r.pW, 0);
    }
    return r;
}

QString kruskalreport(const KruskalResult& r, const NumFormat& fmt) {
    QString s = "<b>Kruskal-Wallis test for equal medians</b><br><br><b><i>H</i> (<i>chi</i><sup>2</sup>):</b><ind "
                "x=\"150\">";
    s += fmt(r.H, 4) + "<br>";
    s += "<b><i>H<sub>c</sub></i> (tie corrected):</b><ind x=\"150\">" + fmt(r.Hc, 4) + "<br>";
    s += "<b><i>p</i> (same):</b><ind x=\"150\">" + fmt(r.p, 4) + "<br><br>";
    // The comparison is strict, so p = 0.05 exactly counts as no difference, as does the p = 1
    // that kruskal() gives for data it cannot test.
    s += r.p < 0.05 ? "There is a significant difference between sample medians<br>"
                    : "There is no significant difference between sample medians<br>";
    return s;
}

}  // namespace stelk::oneway
