/*
 * Calculates tests for a complete table with subjects in rows and treatments in columns, and turns
 * the ANOVA and Friedman results into HTML. repmeasanova comes first: its F, total mean and
 * subject sum of squares feed repmeaspermutest, and its means and error mean square feed
 * repmeastukey. The Friedman and pairwise Wilcoxon tests work from the table alone. Tables and
 * arrays of the TarrayD family are used from slot 1, plain vectors often from 0, so indices shift
 * where the two meet. The permutation test draws from the shared random stream; the other
 * calculations have no side effects beyond progress reports.
 */
#include "analyses/univariate/onewayrepmeasCompute.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "numlib/distrib.h"
#include "numlib/random.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

// Sums of squares computed from the data differ from their exact values by
// rounding; an error sum that cancels to within this share of the total is
// zero (an additive table, or a shuffled one, has no error variance).
constexpr double zeroShare = 1e-12;

// Copies column j into slots 1 to n; slot 0 is there only to keep the numbering.
TarrayD column(const TarrayDD& x, int j) {
    const int n = static_cast<int>(x.rows());
    TarrayD c(n + 1);
    for (int i = 1; i <= n; ++i) c[i] = x[i][j];
    return c;
}

// Upper tail of F with d1 and d2 degrees of freedom.
double fupper(double F, double d1, double d2) { return incbeta(d2 / 2, d1 / 2, d2 / (d2 + d1 * F)); }

// Levene's one-way test on the absolute deviations of each value from its
// column's centre; empty when the within part is zero.
std::optional<double> levene(const TarrayDD& x, const std::vector<double>& centre) {
    // An ordinary one-way ANOVA whose data are the distances |x - centre|. Unequal spreads show up
    // as unequal mean distances, so a small p speaks against equal variances.
    const int n = static_cast<int>(x.rows()), k = static_cast<int>(x.cols());
    const double N = static_cast<double>(n) * k;
    std::vector<double> zbar(k, 0.0);
    double A = 0;
    for (int j = 1; j <= k; ++j) {
        for (int i = 1; i <= n; ++i) zbar[j - 1] += std::fabs(x[i][j] - centre[j - 1]);
        // Adds the column's plain sum before the next line turns zbar into a mean, so A divided by
        // N afterwards is the grand mean of all distances.
        A += zbar[j - 1];
        zbar[j - 1] /= n;
    }
    A /= N;
    double between = 0, within = 0;
    for (int j = 1; j <= k; ++j) {
        between += n * (zbar[j - 1] - A) * (zbar[j - 1] - A);
        for (int i = 1; i <= n; ++i) {
            const double e = std::fabs(x[i][j] - centre[j - 1]) - zbar[j - 1];
            within += e * e;
        }
    }
    within /= N - k;
    // Guards the division below. It happens when the distances are constant within each column, as
    // with the values 1 and 3 about 2, which both lie 1 away.
    if (within == 0) return std::nullopt;
    const double FL = (between / (k - 1)) / within;
    return fupper(FL, k - 1, N - k);
}

}  // namespace

// Splits the variation within columns into a part due to subjects and an error part. Example with
// rows (1, 2), (2, 4), (3, 6): the column means 2 and 4 about 3 give SSB = 6, SSW = 2 + 8 = 10,
// the row means give SSS = 9, and SSE = 1 remains. With 1 and 2 degrees of freedom F = 6 / 0.5 =
// 12, the square of the paired t.
RepmeasAnova repmeasanova(const TarrayDD& x) {
    RepmeasAnova a;
    const int n = static_cast<int>(x.rows()), k = static_cast<int>(x.cols());
    a.n = n;
    a.k = k;
    const int N = n * k;
    std::vector<double> medians;
    double sum = 0;
    for (int j = 1; j <= k; ++j) {
        const TarrayD c = column(x, j);
        // All values equal: tested on the values themselves, since a
        // computed variance may keep a rounding residue.
        bool allequal = true;
        for (int i = 2; i <= n; ++i) allequal = allequal && c[i] == c[1];
        if (allequal) {
            // One constant column ends the whole analysis. The remaining fields keep their initial
            // values and means may be incomplete, so novariance has to be looked at before
            // anything else is used.
            a.novariance = true;
            return a;
        }
        a.means.push_back(meanvec(c));
        medians.push_back(medianvec(c));
        // Multiplying the variance by n - 1 gives back the column's sum of squares about its own
        // mean.
        a.SSW += (n - 1) * variancevec(c);
        sum += sumvec(c);
    }
    const double G = sum / N;
    a.totmean = G;
    for (double m : a.means) a.SSB += n * (m - G) * (m - G);
    for (int i = 1; i <= n; ++i) {
        double r = 0;
        for (int j = 1; j <= k; ++j) r += x[i][j];
        r /= k;
        a.SSS += k * (r - G) * (r - G);
    }
    a.SSE = a.SSW - a.SSS;
    // SSE is a difference of two computed sums, so where it should vanish it can come out as a
    // tiny number of either sign. Setting it to zero keeps a meaningless huge or negative F from
    // arising.
    if (a.SSE <= zeroShare * (a.SSB + a.SSW)) a.SSE = 0;
    a.dfB = k - 1;
    a.dfW = N - k;
    a.dfS = n - 1;
    a.dfE = (n - 1) * (k - 1);
    a.MSB = a.SSB / a.dfB;
    a.MSW = a.SSW / a.dfW;
    a.MSS = a.SSS / a.dfS;
    a.MSE = a.SSE / a.dfE;
    // Without error variance there is no ratio to form; F is then set to 0, for which fupper gives
    // p = 1.
    a.F = a.MSE == 0 ? 0 : a.MSB / a.MSE;
    a.p = fupper(a.F, a.dfB, a.dfE);

    a.levenemeanp = levene(x, a.means);
    a.levenemedianp = levene(x, medians);

    // Not a number when the covariances leave nothing to estimate from; the optional fields then
    // stay empty and the report prints N/A for them.
    const double eps = greenhouse_geisser(x);
    if (std::isfinite(eps)) {
        // A sphericity correction leaves F alone and scales both degrees of freedom by e. For k =
        // 4, n = 10 and e = 0.7, the pair 3 and 27 becomes 2.1 and 18.9.
        auto corrected = [&](double e, std::optional<double>& df1, std::optional<double>& df2, std::optional<double>& p) {
            df1 = e * (k - 1);
            df2 = e * (k - 1) * (n - 1);
            p = fupper(a.F, *df1, *df2);
        };
        a.gg = eps;
        corrected(eps, a.ggdf1, a.ggdf2, a.ggp);
        // Derived from the Greenhouse-Geisser value, so it exists only together with it.
        a.hf = huynhfeldt(eps, n, k);
        corrected(*a.hf, a.hfdf1, a.hfdf2, a.hfp);
    }
    return a;
}

double repmeaspermutest(const TarrayDD& x, double F, double totmean, double sssubjects, int nperm,
                        const std::function<void(int)>& progress) {
    // Values are shuffled only within a subject. Row sums therefore do not change, so the total
    // mean and the subject sum of squares of the observed table hold for every shuffle and are
    // passed in instead of being recomputed.
    const int n = static_cast<int>(x.rows()), k = static_cast<int>(x.cols());
    // Row-major copy, shuffled in place from one replicate to the next.
    std::vector<double> y(static_cast<std::size_t>(n) * k);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= k; ++j) y[(i - 1) * k + (j - 1)] = x[i][j];
    // The same number as (n - 1)(k - 1), multiplied out: for n = 3 and k = 2 it is 6 - 2 - 3 + 1 =
    // 2.
    const double dfE = static_cast<double>(n * k - k - n + 1);
    long long count = 0;
    Tworkticker ticker(progress);
    for (int r = 0; r < nperm; ++r) {
        ticker.tick(static_cast<double>(n) * k);
        // One shuffle's draws are one batch of the shared stream.
        RandomStreamLock stream;
        for (int i = 0; i < n; ++i) {
            double* row = &y[static_cast<std::size_t>(i) * k];
            // Fisher-Yates shuffle from the end of the row: position p swaps with a random q from
            // 1 to p, which makes all orders equally likely. It relies on draws below 1; with p =
            // 3 a draw of 0.99 gives 2.97, cut to 2, so q = 3.
            for (int p = k; p >= 2; --p) {
                const int q = static_cast<int>(stream.uniform() * p) + 1;
                std::swap(row[q - 1], row[p - 1]);
            }
        }
        double ssb = 0, ssw = 0;
        for (int j = 0; j < k; ++j) {
            double s = 0;
            for (int i = 0; i < n; ++i) s += y[static_cast<std::size_t>(i) * k + j];
            const double m = s / n;
            for (int i = 0; i < n; ++i) {
                const double d = y[static_cast<std::size_t>(i) * k + j] - m;
                ssw += d * d;
            }
            ssb += n * (m - totmean) * (m - totmean);
        }
        // Same subtraction as in repmeasanova, with the subject part carried over unchanged. The
        // next line applies the same zero test before dividing by it.
        const double sse = ssw - sssubjects;
        const double Fstar = sse <= zeroShare * (ssb + ssw) ? MISSING : (ssb / (k - 1)) / (sse / dfE);
        // A shuffle that reproduces the observed F (a reversed row order, a
        // relabelling) must count, even when rounding puts it a hair below.
        if (Fstar >= F * (1 - 1e-12)) ++count;
    }
    return resamplingp(count, nperm);
}

// Measures how far the covariances of the treatments are from sphericity: 1 when it holds, down to
// 1 / (k - 1) at worst. With two treatments there is a single difference and the result is 1.
double greenhouse_geisser(const TarrayDD& x) {
    const int n = static_cast<int>(x.rows()), k = static_cast<int>(x.cols());
    std::vector<double> c(k + 1, 0.0);
    for (int j = 1; j <= k; ++j) {
        for (int i = 1; i <= n; ++i) c[j] += x[i][j];
        c[j] /= n;
    }
    TarrayDD S(k + 1, k + 1, 0.0);
    // sumS2 only sets the scale for the zero test at the end. Both sides there are sums of
    // squares, which is why zeroShare enters twice.
    double T = 0, sumS2 = 0;
    for (int a = 1; a <= k; ++a)
        for (int b = 1; b <= k; ++b) {
            double s = 0;
            for (int i = 1; i <= n; ++i) s += (x[i][a] - c[a]) * (x[i][b] - c[b]);
            S[a][b] = s / (n - 1);
            T += S[a][b];
            sumS2 += S[a][b] * S[a][b];
        }
    std::vector<double> rowmean(k + 1, 0.0);
    for (int a = 1; a <= k; ++a) {
        // S is symmetric, so this column mean is also the row mean, and one vector serves for both
        // corrections below.
        for (int b = 1; b <= k; ++b) rowmean[a] += S[b][a];
        rowmean[a] /= k;
    }
    double trace = 0, sumC2 = 0;
    for (int a = 1; a <= k; ++a)
        for (int b = 1; b <= k; ++b) {
            // Double centring: subtracting the row and column means and adding back the grand mean
            // T / k^2 makes the rows and columns of C sum to zero, which removes the variation
            // that all treatments share.
            const double C = S[a][b] - rowmean[a] - rowmean[b] + T / (static_cast<double>(k) * k);
            if (a == b) trace += C;
            sumC2 += C * C;
        }
    // A matrix that is zero but for rounding leaves the epsilon undefined.
    if (sumC2 <= zeroShare * zeroShare * sumS2) return std::nan("");
    // The squared sum of the eigenvalues of C over k - 1 times the sum of their squares, found
    // from the trace and the squared elements so that no eigenvalues need computing.
    return trace * trace / ((k - 1) * sumC2);
}

double huynhfeldt(double gg, int n, int k) {
    // For n = 10, k = 4 and gg = 0.7 the denominator is 3 * (9 - 2.1) = 20.7 and the result 19 /
    // 20.7, about 0.918. With n = 3 it would be 3 * (2 - 2.1), below zero, and the answer is then
    // 1, meaning no correction. Larger estimates are also cut to 1.
    const double den = (k - 1) * (n - 1 - (k - 1) * gg);
    if (den <= 0) return 1;
    return std::min(1.0, (n * (k - 1) * gg - 2) / den);
}

// Needs a completed repmeasanova result, since it uses all k means, MSE and dfE. Its matrices are
// 0-based and symmetric; the diagonal keeps Q = 0 and p = 1, a treatment compared with itself.
RepmeasTukey repmeastukey(const RepmeasAnova& a, const std::function<void(int)>& progress) {
    const int k = a.k;
    RepmeasTukey t;
    t.Q.assign(k, std::vector<double>(k, 0.0));
    t.p.assign(k, std::vector<double>(k, 1.0));
    Tworkticker ticker(progress);
    for (int i = 0; i < k; ++i)
        for (int j = i + 1; j < k; ++j) {
            // The studentized range takes an integral of about this much work.
            ticker.tick(2e4);
            // Distance of two means in units of the standard error of one mean. Means 2 and 4 with
            // MSE = 0.5 and n = 3 give 2 / sqrt(0.5 / 3), about 4.90. Without error variance Q is
            // set to 0, as F is in repmeasanova.
            const double Q = a.MSE == 0 ? 0
                                        : (std::max(a.means[i], a.means[j]) - std::min(a.means[i], a.means[j])) /
                                              std::sqrt(a.MSE / a.n);
            const double p = 1 - studrangecdf(Q, 1, k, a.dfE);
            t.Q[i][j] = t.Q[j][i] = Q;
            t.p[i][j] = t.p[j][i] = p;
        }
    return t;
}

QString repmeasanovareport(const RepmeasAnova& a, const NumFormat& fmt) {
    auto f6 = [&](double v) { return fmt(v, 6); };
    auto f4 = [&](double v) { return fmt(v, 4); };
    // Empty optionals are results that could not be calculated; they print as N/A so that the
    // layout of the table stays the same.
    auto opt4 = [&](const std::optional<double>& v) { return v ? f4(*v) : QString("N/A"); };
    // For the uncorrected degrees of freedom, which are whole numbers. The corrected ones are
    // fractions and go through opt4 instead.
    auto I = [](double v) { return QString::number(static_cast<long long>(v)); };
    QString r;
    r += "<b>Test for equal means</b><br><br><b><ind x=\"150\">Sum of sqrs<ind x=\"250\">df<ind x=\"300\">Mean "
         "square<ind x=\"400\"><i>F</i><ind x=\"500\"><i>p</i> (same)</b><br><b>Between groups:</b><ind x=\"150\">" +
         f6(a.SSB) + "<ind x=\"250\">" + I(a.dfB) + "<ind x=\"300\">" + f6(a.MSB) + "<ind x=\"400\">" + f4(a.F) +
         "<ind x=\"500\">" + f4(a.p) + "<br>";
    // This row has no F of its own, so its last column serves as the caption for the permutation p
    // that the Error row prints beneath it. The number of permutations is added only when fewer
    // than repmeasPermutations were made.
    r += "<b>Within groups:</b><ind x=\"150\">" + f6(a.SSW) + "<ind x=\"250\">" + I(a.dfW) + "<ind x=\"300\">" +
         f6(a.MSW) + "<ind x=\"500\"><b>Perm. <i>p</i>" +
         (a.nperm < repmeasPermutations ? " (n=" + QString::number(a.nperm) + ")" : QString()) + "</b><br>";
    r += "<b>Error:</b><ind x=\"150\">" + f6(a.SSE) + "<ind x=\"250\">" + I(a.dfE) + "<ind x=\"300\">" + f6(a.MSE) +
         "<ind x=\"500\">" + f4(a.permp) + "<br>";
    r += "<b>Between subjects:</b><ind x=\"150\">" + f6(a.SSS) + "<ind x=\"250\">" + I(a.dfS) + "<ind x=\"300\">" +
         f6(a.MSS) + "<br>";
    // Only SSB and SSW are added, because the error and subject sums are parts of SSW. In the same
    // way the degrees of freedom come to nk - 1.
    r += "<b>Total:</b><ind x=\"150\">" + f6(a.SSB + a.SSW) + "<ind x=\"250\">" + I(a.n * a.k - 1) + "<br><br>";
    r += QString::fromUtf8("<b>Levene\u00b4s test, homogeneity of variance, from means<ind x=\"350\"><i>p</i> "
                           "(same):</b><ind x=\"450\">") +
         opt4(a.levenemeanp) + "<br>";
    r += QString::fromUtf8("<b>Levene\u00b4s test, from medians<ind x=\"350\"><i>p</i> (same):</b><ind x=\"450\">") +
         opt4(a.levenemedianp) + "<br><br>";
    r += "<b><i>Sphericity</i></b><br>";
    r += "<b>Greenhouse-Geisser epsilon:</b><ind x=\"225\">" + opt4(a.gg) +
         "<ind x=\"300\"><b>Corrected df1, df2:</b><ind x=\"450\">" + opt4(a.ggdf1) + ", " + opt4(a.ggdf2) + "<br>" +
         "<b>Corrected p(same):</b><ind x=\"225\">" + opt4(a.ggp) + "<br>";
    r += "<b>Huynh-Feldt epsilon:</b><ind x=\"225\">" + opt4(a.hf) +
         "<ind x=\"300\"><b>Corrected df1, df2:</b><ind x=\"450\">" + opt4(a.hfdf1) + ", " + opt4(a.hfdf2) + "<br>" +
         "<b>Corrected p(same):</b><ind x=\"225\">" + opt4(a.hfp) + "<br><br>";
    return r;
}

namespace {

// Exact null distribution of the Friedman statistic: every attainable value
// (written as the exact ratio 12 S / (n k (k + 1))) with the probability
// that the statistic reaches it when all within-subject orders are equally
// likely, rounded to three decimals from 0.01 up and to two significant
// digits below. Tables that start at a value above 0 begin with a 0 entry.
struct FriedmanEntry {
    // x is an attainable value of the statistic, p the probability of reaching at least x. Within
    // a table x must rise from entry to entry, since friedmanexactp stops at the first one above
    // its argument.
    double x, p;
};

// The name gives k, then n. The last entry is the case where all three subjects agree: the rank
// sums 3, 6, 9 give S = 18 and 12 * 18 / (9 * 4) = 6, and 6 of the 6^3 = 216 arrangements do so,
// which is 0.028.
const FriedmanEntry friedman3_3[] = {{0.0, 1.0}, {2.0 / 3, 0.944}, {2.0, 0.528}, {8.0 / 3, 0.361}, {14.0 / 3, 0.194}, {6.0, 0.028}};
const FriedmanEntry friedman3_4[] = {{0.0, 1.0}, {1.0 / 2, 0.931}, {3.0 / 2, 0.653}, {2.0, 0.431}, {7.0 / 2, 0.273}, {9.0 / 2, 0.125}, {6.0, 0.069}, {13.0 / 2, 0.042}, {8.0, 0.0046}};
const FriedmanEntry friedman3_5[] = {{0.0, 1.0}, {2.0 / 5, 0.954}, {6.0 / 5, 0.691}, {8.0 / 5, 0.522}, {14.0 / 5, 0.367}, {18.0 / 5, 0.182}, {24.0 / 5, 0.124}, {26.0 / 5, 0.093}, {32.0 / 5, 0.039}, {38.0 / 5, 0.024}, {42.0 / 5, 0.0085}, {10.0, 0.00077}};
const FriedmanEntry friedman3_6[] = {{0.0, 1.0}, {1.0 / 3, 0.956}, {1.0, 0.74}, {4.0 / 3, 0.57}, {7.0 / 3, 0.43}, {3.0, 0.252}, {4.0, 0.184}, {13.0 / 3, 0.142}, {16.0 / 3, 0.072}, {19.0 / 3, 0.052}, {7.0, 0.029}, {25.0 / 3, 0.012}, {9.0, 0.0081}, {28.0 / 3, 0.0055}, {31.0 / 3, 0.0017}, {12.0, 0.00013}};
const FriedmanEntry friedman3_7[] = {{0.0, 1.0}, {2.0 / 7, 0.964}, {6.0 / 7, 0.768}, {8.0 / 7, 0.62}, {2.0, 0.486}, {18.0 / 7, 0.305}, {24.0 / 7, 0.237}, {26.0 / 7, 0.192}, {32.0 / 7, 0.112}, {38.0 / 7, 0.085}, {6.0, 0.051}, {50.0 / 7, 0.027}, {54.0 / 7, 0.021}, {8.0, 0.016}, {62.0 / 7, 0.0084}, {72.0 / 7, 0.0036}, {74.0 / 7, 0.0027}, {78.0 / 7, 0.0012}, {86.0 / 7, 0.00032}, {14.0, 2.1e-05}};
const FriedmanEntry friedman3_8[] = {{0.0, 1.0}, {1.0 / 4, 0.967}, {3.0 / 4, 0.794}, {1.0, 0.654}, {7.0 / 4, 0.531}, {9.0 / 4, 0.355}, {3.0, 0.285}, {13.0 / 4, 0.236}, {4.0, 0.149}, {19.0 / 4, 0.12}, {21.0 / 4, 0.079}, {25.0 / 4, 0.047}, {27.0 / 4, 0.038}, {7.0, 0.03}, {31.0 / 4, 0.018}, {9.0, 0.0099}, {37.0 / 4, 0.008}, {39.0 / 4, 0.0048}, {43.0 / 4, 0.0024}, {12.0, 0.0011}, {49.0 / 4, 0.00086}, {13.0, 0.00026}, {57.0 / 4, 6.1e-05}, {16.0, 3.6e-06}};
const FriedmanEntry friedman3_9[] = {{0.0, 1.0}, {2.0 / 9, 0.971}, {2.0 / 3, 0.814}, {8.0 / 9, 0.685}, {14.0 / 9, 0.569}, {2.0, 0.398}, {8.0 / 3, 0.328}, {26.0 / 9, 0.278}, {32.0 / 9, 0.187}, {38.0 / 9, 0.154}, {14.0 / 3, 0.107}, {50.0 / 9, 0.069}, {6.0, 0.057}, {56.0 / 9, 0.048}, {62.0 / 9, 0.031}, {8.0, 0.019}, {74.0 / 9, 0.016}, {26.0 / 3, 0.01}, {86.0 / 9, 0.006}, {32.0 / 3, 0.0035}, {98.0 / 9, 0.0029}, {104.0 / 9, 0.0013}, {38.0 / 3, 0.00066}, {122.0 / 9, 0.00035}, {14.0, 0.0002}, {128.0 / 9, 9.7e-05}, {134.0 / 9, 5.4e-05}, {146.0 / 9, 1.1e-05}, {18.0, 6e-07}};
// In each table the last value is n(k - 1), here 3 * 3 = 9, reached when all subjects give the
// same order. Its probability is 1 / (k!)^(n - 1), here 1 / 576, about 0.0017, which is a quick
// check for an added table.
const FriedmanEntry friedman4_3[] = {{0.0, 1.0}, {1.0 / 5, 1.0}, {3.0 / 5, 0.958}, {1.0, 0.91}, {9.0 / 5, 0.727}, {11.0 / 5, 0.608}, {13.0 / 5, 0.524}, {17.0 / 5, 0.446}, {19.0 / 5, 0.342}, {21.0 / 5, 0.3}, {5.0, 0.207}, {27.0 / 5, 0.175}, {29.0 / 5, 0.148}, {33.0 / 5, 0.075}, {7.0, 0.054}, {37.0 / 5, 0.033}, {41.0 / 5, 0.017}, {9.0, 0.0017}};
const FriedmanEntry friedman4_4[] = {{0.0, 1.0}, {3.0 / 10, 0.992}, {3.0 / 5, 0.928}, {9.0 / 10, 0.9}, {6.0 / 5, 0.8}, {3.0 / 2, 0.754}, {9.0 / 5, 0.677}, {21.0 / 10, 0.649}, {12.0 / 5, 0.524}, {27.0 / 10, 0.508}, {3.0, 0.432}, {33.0 / 10, 0.389}, {18.0 / 5, 0.355}, {39.0 / 10, 0.324}, {9.0 / 2, 0.242}, {24.0 / 5, 0.2}, {51.0 / 10, 0.19}, {27.0 / 5, 0.158}, {57.0 / 10, 0.141}, {6.0, 0.105}, {63.0 / 10, 0.094}, {33.0 / 5, 0.077}, {69.0 / 10, 0.068}, {36.0 / 5, 0.054}, {15.0 / 2, 0.052}, {39.0 / 5, 0.036}, {81.0 / 10, 0.033}, {42.0 / 5, 0.019}, {87.0 / 10, 0.014}, {93.0 / 10, 0.012}, {48.0 / 5, 0.0069}, {99.0 / 10, 0.0062}, {51.0 / 5, 0.0027}, {54.0 / 5, 0.0016}, {111.0 / 10, 0.00094}, {12.0, 7.2e-05}};
const FriedmanEntry friedman4_5[] = {{0.0, 1.0}, {3.0 / 25, 1.0}, {9.0 / 25, 0.975}, {3.0 / 5, 0.944}, {27.0 / 25, 0.857}, {33.0 / 25, 0.771}, {39.0 / 25, 0.709}, {51.0 / 25, 0.652}, {57.0 / 25, 0.561}, {63.0 / 25, 0.521}, {3.0, 0.445}, {81.0 / 25, 0.408}, {87.0 / 25, 0.372}, {99.0 / 25, 0.298}, {21.0 / 5, 0.26}, {111.0 / 25, 0.226}, {123.0 / 25, 0.21}, {129.0 / 25, 0.162}, {27.0 / 5, 0.151}, {147.0 / 25, 0.123}, {153.0 / 25, 0.107}, {159.0 / 25, 0.093}, {171.0 / 25, 0.075}, {177.0 / 25, 0.067}, {183.0 / 25, 0.055}, {39.0 / 5, 0.044}, {201.0 / 25, 0.034}, {207.0 / 25, 0.031}, {219.0 / 25, 0.023}, {9.0, 0.02}, {231.0 / 25, 0.017}, {243.0 / 25, 0.012}, {249.0 / 25, 0.0087}, {51.0 / 5, 0.0067}, {267.0 / 25, 0.0055}, {273.0 / 25, 0.0031}, {279.0 / 25, 0.0023}, {291.0 / 25, 0.0018}, {297.0 / 25, 0.0016}, {303.0 / 25, 0.0014}, {63.0 / 5, 0.00064}, {321.0 / 25, 0.00033}, {327.0 / 25, 0.00021}, {339.0 / 25, 0.00014}, {351.0 / 25, 4.8e-05}, {15.0, 3e-06}};
const FriedmanEntry friedman4_6[] = {{0.0, 1.0}, {1.0 / 5, 0.996}, {2.0 / 5, 0.957}, {3.0 / 5, 0.94}, {4.0 / 5, 0.874}, {1.0, 0.844}, {6.0 / 5, 0.789}, {7.0 / 5, 0.772}, {8.0 / 5, 0.679}, {9.0 / 5, 0.668}, {2.0, 0.609}, {11.0 / 5, 0.574}, {12.0 / 5, 0.541}, {13.0 / 5, 0.512}, {3.0, 0.431}, {16.0 / 5, 0.386}, {17.0 / 5, 0.375}, {18.0 / 5, 0.338}, {19.0 / 5, 0.317}, {4.0, 0.27}, {21.0 / 5, 0.256}, {22.0 / 5, 0.23}, {23.0 / 5, 0.218}, {24.0 / 5, 0.197}, {5.0, 0.194}, {26.0 / 5, 0.163}, {27.0 / 5, 0.155}, {28.0 / 5, 0.127}, {29.0 / 5, 0.114}, {31.0 / 5, 0.108}, {32.0 / 5, 0.089}, {33.0 / 5, 0.088}, {34.0 / 5, 0.073}, {7.0, 0.066}, {36.0 / 5, 0.06}, {37.0 / 5, 0.056}, {38.0 / 5, 0.043}, {39.0 / 5, 0.041}, {8.0, 0.037}, {41.0 / 5, 0.035}, {42.0 / 5, 0.032}, {43.0 / 5, 0.029}, {44.0 / 5, 0.023}, {9.0, 0.022}, {47.0 / 5, 0.017}, {48.0 / 5, 0.014}, {49.0 / 5, 0.013}, {10.0, 0.01}, {51.0 / 5, 0.0096}, {52.0 / 5, 0.0085}, {53.0 / 5, 0.0073}, {54.0 / 5, 0.0061}, {11.0, 0.0057}, {57.0 / 5, 0.004}, {58.0 / 5, 0.0033}, {59.0 / 5, 0.0028}, {12.0, 0.0023}, {61.0 / 5, 0.002}, {63.0 / 5, 0.0015}, {64.0 / 5, 0.0009}, {13.0, 0.00087}, {66.0 / 5, 0.00073}, {67.0 / 5, 0.00065}, {68.0 / 5, 0.0004}, {69.0 / 5, 0.00036}, {14.0, 0.00028}, {72.0 / 5, 0.00024}, {73.0 / 5, 0.00022}, {74.0 / 5, 0.00012}, {15.0, 9.5e-05}, {76.0 / 5, 6.2e-05}, {77.0 / 5, 4.6e-05}, {79.0 / 5, 2.4e-05}, {16.0, 1.6e-05}, {81.0 / 5, 1.2e-05}, {82.0 / 5, 8e-06}, {17.0, 2.4e-06}, {18.0, 1.3e-07}};
const FriedmanEntry friedman4_7[] = {{0.0, 1.0}, {3.0 / 35, 1.0}, {9.0 / 35, 0.984}, {3.0 / 7, 0.963}, {27.0 / 35, 0.906}, {33.0 / 35, 0.845}, {39.0 / 35, 0.8}, {51.0 / 35, 0.757}, {57.0 / 35, 0.685}, {9.0 / 5, 0.652}, {15.0 / 7, 0.59}, {81.0 / 35, 0.557}, {87.0 / 35, 0.524}, {99.0 / 35, 0.456}, {3.0, 0.418}, {111.0 / 35, 0.382}, {123.0 / 35, 0.366}, {129.0 / 35, 0.31}, {27.0 / 7, 0.297}, {21.0 / 5, 0.262}, {153.0 / 35, 0.239}, {159.0 / 35, 0.22}, {171.0 / 35, 0.195}, {177.0 / 35, 0.18}, {183.0 / 35, 0.161}, {39.0 / 7, 0.143}, {201.0 / 35, 0.122}, {207.0 / 35, 0.118}, {219.0 / 35, 0.1}, {45.0 / 7, 0.093}, {33.0 / 5, 0.085}, {243.0 / 35, 0.073}, {249.0 / 35, 0.063}, {51.0 / 7, 0.056}, {267.0 / 35, 0.052}, {39.0 / 5, 0.041}, {279.0 / 35, 0.038}, {291.0 / 35, 0.035}, {297.0 / 35, 0.033}, {303.0 / 35, 0.03}, {9.0, 0.023}, {321.0 / 35, 0.02}, {327.0 / 35, 0.017}, {339.0 / 35, 0.015}, {69.0 / 7, 0.013}, {351.0 / 35, 0.012}, {363.0 / 35, 0.01}, {369.0 / 35, 0.0091}, {75.0 / 7, 0.0084}, {387.0 / 35, 0.0067}, {393.0 / 35, 0.0053}, {57.0 / 5, 0.0043}, {411.0 / 35, 0.0039}, {417.0 / 35, 0.0034}, {423.0 / 35, 0.003}, {87.0 / 7, 0.0025}, {63.0 / 5, 0.0021}, {447.0 / 35, 0.0019}, {459.0 / 35, 0.0014}, {93.0 / 7, 0.0011}, {471.0 / 35, 0.00095}, {69.0 / 5, 0.00079}, {489.0 / 35, 0.00055}, {99.0 / 7, 0.00052}, {507.0 / 35, 0.00045}, {513.0 / 35, 0.00037}, {519.0 / 35, 0.00029}, {531.0 / 35, 0.00019}, {537.0 / 35, 0.00017}, {543.0 / 35, 0.00013}, {111.0 / 7, 0.00011}, {561.0 / 35, 7.5e-05}, {81.0 / 5, 6.9e-05}, {579.0 / 35, 4.5e-05}, {117.0 / 7, 4.2e-05}, {591.0 / 35, 3.5e-05}, {603.0 / 35, 2.5e-05}, {87.0 / 5, 1.6e-05}, {123.0 / 7, 1.2e-05}, {627.0 / 35, 8.1e-06}, {639.0 / 35, 3.2e-06}, {657.0 / 35, 1.7e-06}, {663.0 / 35, 1.3e-06}, {135.0 / 7, 4.4e-07}, {699.0 / 35, 1.2e-07}, {21.0, 5.2e-09}};

// Ties an entry array to its k and n, with its length, because the arrays differ in size and a
// pointer does not carry it.
struct FriedmanTable {
    int k, n;
    const FriedmanEntry* entries;
    int count;
};

// Builds the array name from k and n, so the key of a table and the array behind it cannot drift
// apart.
#define FRIEDMAN_TABLE(k, n) {k, n, friedman##k##_##n, static_cast<int>(std::size(friedman##k##_##n))}
const FriedmanTable friedmanTables[] = {
    FRIEDMAN_TABLE(3, 3), FRIEDMAN_TABLE(3, 4), FRIEDMAN_TABLE(3, 5), FRIEDMAN_TABLE(3, 6),
    FRIEDMAN_TABLE(3, 7), FRIEDMAN_TABLE(3, 8), FRIEDMAN_TABLE(3, 9), FRIEDMAN_TABLE(4, 3),
    FRIEDMAN_TABLE(4, 4), FRIEDMAN_TABLE(4, 5), FRIEDMAN_TABLE(4, 6), FRIEDMAN_TABLE(4, 7),
};
#undef FRIEDMAN_TABLE

}  // namespace

std::optional<double> friedmanexactp(int k, int n, double chi2) {
    for (const FriedmanTable& t : friedmanTables) {
        if (t.k != k || t.n != n) continue;
        const FriedmanEntry* e = t.entries;
        const int c = t.count;
        // Nothing lies above the largest attainable value, so its probability serves for
        // everything from there on. This also ensures that the search below finds a larger entry.
        if (chi2 >= e[c - 1].x) return e[c - 1].p;
        int i = 1;
        while (i < c - 1 && !(e[i].x > chi2)) ++i;
        if (chi2 < e[0].x) return e[0].p;
        // Straight line between the neighbouring entries, needed because ties give values that no
        // table holds. For k = 3, n = 3 and 5 it lies between 14/3 and 6: 0.194 - 0.333 * 0.166 /
        // 1.333, about 0.15. A value equal to an entry returns that entry's p, and one a rounding
        // error below it nearly the same.
        return e[i - 1].p + (chi2 - e[i - 1].x) * (e[i].p - e[i - 1].p) / (e[i].x - e[i - 1].x);
    }
    // Sizes without a table, such as k = 5, have no exact p; the report then leaves the line out.
    return std::nullopt;
}

// Ranks the treatments within each subject and compares their rank sums. Three subjects who all
// order three treatments alike give S = 18, chi2 = 6, the continuity-corrected 12 * 3 * 2 * 17 /
// 240 = 5.1 and an asymptotic p of exp(-2.55), about 0.078.
RepmeasFriedman repmeasfriedman(const TarrayDD& x) {
    RepmeasFriedman f;
    const int n = static_cast<int>(x.rows()), k = static_cast<int>(x.cols());
    f.n = n;
    f.k = k;
    std::vector<double> R(k + 1, 0.0);
    double T = 0;
    TarrayD vals(k + 1), cols(k + 1);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= k; ++j) {
            vals[j] = x[i][j];
            cols[j] = j;
        }
        // Sorting moves the values, so cols travels with them and remembers which treatment each
        // came from; after rankvec the ranks are added to the sums through it.
        sortvec2(k, vals, cols);
        double t = 0;
        rankvec(k, vals, t);
        // Tie terms add up over the subjects, as ranking is done separately for each.
        T += t;
        for (int j = 1; j <= k; ++j) R[static_cast<int>(cols[j])] += vals[j];
    }
    double S = 0;
    // n(k + 1) / 2 is the rank sum each treatment would have if there were no differences.
    for (int j = 1; j <= k; ++j) S += (R[j] - n * (k + 1) / 2.0) * (R[j] - n * (k + 1) / 2.0);
    const double nk = static_cast<double>(n) * k;
    f.chi2 = 12 * S / (nk * (k + 1));
    // A subject with all values equal contributes k^3 - k to T, so the factor falls to 0 when
    // every subject does. One tied pair in a 3 by 3 table gives T = 6 and 1 - 6 / 72, about 0.917;
    // dividing by it raises the statistic.
    const double tiefactor = 1 - T / (nk * (static_cast<double>(k) * k - 1));
    if (tiefactor <= 0) {
        // Every subject gave all treatments the same value: no ordering at
        // all, so nothing speaks against equal medians.
        f.chi2t = f.chi2c = 0;
        f.pasym = 1;
    } else {
        f.chi2t = f.chi2 / tiefactor;
        const double kk = static_cast<double>(k);
        f.chi2c = 12.0 * n * (k - 1) * (S - 1) / (static_cast<double>(n) * n * (kk * kk * kk - kk) + 24) / tiefactor;
        // The correction takes 1 from S and can pass below zero when the rank sums are nearly
        // equal; gammq needs an argument of at least 0.
        if (f.chi2c < 0) f.chi2c = 0;
        // The upper tail of chi-squared with k - 1 degrees of freedom, written as an incomplete
        // gamma function.
        f.pasym = gammq((k - 1) / 2.0, f.chi2c / 2);
    }
    // Looked up with the tie-corrected value, not the continuity-corrected one: the tables hold
    // values of the statistic itself, and the continuity step serves only the smooth
    // approximation.
    f.pexact = friedmanexactp(k, n, f.chi2t);
    return f;
}

QString repmeasfriedmanreport(const RepmeasFriedman& f, const NumFormat& fmt) {
    auto f5 = [&](double v) { return fmt(v, 5); };
    QString r = "<b>Test for equal medians</b><br><br><b>chi<sup>2</sup>:</b><ind x=\"200\">" + f5(f.chi2) +
                "<ind x=\"300\"><b>Degrees of freedom:</b><ind x=\"450\">" + QString::number(f.k - 1) + "<br>" +
                "<b>chi<sup>2</sup>, tie corrected:</b><ind x=\"200\">" + f5(f.chi2t) + "<br>" +
                "<b>chi<sup>2</sup>, continuity corrected:</b><ind x=\"200\">" + f5(f.chi2c) + "<br>" +
                "<b><i>p</i> (same), asymptotic:</b><ind x=\"200\">" + f5(f.pasym) + "<br>";
    if (f.pexact) r += "<b><i>p</i> (same), exact:</b><ind x=\"200\">" + f5(*f.pexact) + "<br>";
    return r;
}

// Pairs the two samples slot by slot, drops pairs without a difference, and ranks the rest by
// size. Swapping a and b only exchanges the two rank sums, so W and p stay the same.
RepmeasWilcoxon repmeaswilcoxon(const TarrayD& a, const TarrayD& b) {
    RepmeasWilcoxon w;
    const int n = static_cast<int>(std::min(a.count(), b.count()));
    // Each array begins with slot 0 alone, so the values appended below land in slots 1 onwards as
    // sortvec2 and rankvec expect.
    TarrayD absd(1), signd(1);
    for (int i = 1; i <= n; ++i)
        if (a[i] != b[i]) {
            absd.storage().push_back(std::fabs(a[i] - b[i]));
            signd.storage().push_back(a[i] - b[i]);
        }
    const int m = static_cast<int>(absd.count());
    w.m = m;
    // Without differences there is nothing to rank; the result keeps its initial W and p.
    if (m == 0) return w;
    sortvec2(m, absd, signd);
    double Tw = 0;
    rankvec(m, absd, Tw);
    double wplus = 0, wminus = 0;
    for (int q = 1; q <= m; ++q) (signd[q] > 0 ? wplus : wminus) += absd[q];
    w.W = std::max(wplus, wminus);
    // From 20 differences on the normal approximation is used, with Tw lowering the variance for
    // ties. Smaller samples take the exact count below, so exactly one of the two sets p.
    if (m >= 20) {
        const double md = m;
        const double z = (w.W - md * (md + 1) / 4) / std::sqrt(md * (md + 1) * (2 * md + 1) / 24 - Tw / 48);
        w.p = erfcomp(std::fabs(z) / std::sqrt(2.0));
        return w;
    }
    // Exact: every assignment of signs to the ranks. The rank sums of the
    // positive signs over all 2^m assignments are the subset sums of the
    // ranks, counted here by their distribution (mid-ranks are whole or half,
    // so twice a rank is a whole number); the observed assignment is one of
    // them, so the share is count / 2^m.
    std::vector<int> twice(m);
    int total = 0;
    for (int q = 1; q <= m; ++q) {
        twice[q - 1] = static_cast<int>(std::lround(2 * absd[q]));
        total += twice[q - 1];
    }
    // ways[s] is the number of sign assignments whose doubled positive rank sum is s. The table
    // grows only with total, instead of with 2^m as listing the assignments would.
    std::vector<std::int64_t> ways(total + 1, 0);
    ways[0] = 1;
    // The inner loop runs downwards so that each rank enters a sum at most once; upwards, ways[s -
    // r] would already include the rank being added.
    for (int r : twice)
        for (int s = total; s >= r; --s) ways[s] += ways[s - r];
    const long long Wtwice = std::lround(2 * w.W);
    // Counts both tails by taking the larger of a sum and its complement. With ranks 1, 2, 3 all
    // positive, total and Wtwice are 12, only s = 0 and s = 12 qualify, and p = 2 / 8 = 0.25.
    std::int64_t count = 0;
    for (int s = 0; s <= total; ++s)
        if (std::max(s, total - s) >= Wtwice) count += ways[s];
    w.p = static_cast<double>(count) / static_cast<double>(std::int64_t{1} << m);
    return w;
}

// Tests each pair of treatments once and mirrors the results, so a matrix can be read with either
// treatment first. The matrices of the result are used from index 1 and keep 0 on the diagonal.
RepmeasWilcoxonPairs repmeaswilcoxonpairs(const TarrayDD& x, const std::function<void(int)>& progress) {
    const int k = static_cast<int>(x.cols());
    RepmeasWilcoxonPairs w;
    w.P = TarrayDD(k + 1, k + 1, 0.0);
    w.bonfP = TarrayDD(k + 1, k + 1, 0.0);
    w.W = TarrayDD(k + 1, k + 1, 0.0);
    // Number of pairs, by which the Bonferroni correction is made: 4 treatments give 6.
    const int M = k * (k - 1) / 2;
    std::vector<TarrayD> cols;
    for (int j = 1; j <= k; ++j) cols.push_back(column(x, j));
    // A 0-based copy for holmflags, with p values below the diagonal and 1 elsewhere.
    std::vector<std::vector<double>> lower(k, std::vector<double>(k, 1.0));
    Tworkticker ticker(progress);
    const double n = static_cast<double>(x.rows());
    for (int a = 2; a <= k; ++a)
        for (int b = 1; b < a; ++b) {
            ticker.tick(n * std::log2(n + 1));
            const RepmeasWilcoxon r = repmeaswilcoxon(cols[a - 1], cols[b - 1]);
            w.P[a][b] = w.P[b][a] = r.p;
            w.bonfP[a][b] = w.bonfP[b][a] = bonferronip(r.p, M);
            w.W[a][b] = w.W[b][a] = r.W;
            lower[a - 1][b - 1] = r.p;
        }
    // The sequential method judges each p value by its place among all of them, so it can run only
    // after the last pair is done.
    const std::vector<std::vector<bool>> flags = holmflags(lower);
    // Moves the flags from 0-based back to 1-based indices and mirrors them, to match P, bonfP and
    // W.
    w.seqbonf.assign(k + 1, std::vector<bool>(k + 1, false));
    for (int a = 2; a <= k; ++a)
        for (int b = 1; b < a; ++b) w.seqbonf[a][b] = w.seqbonf[b][a] = flags[a - 1][b - 1];
    return w;
}

const char* const repmeasWilcoxCaptions[4] = {
    "Raw p values, uncorrected significance",
    "Raw p values, sequential Bonferroni significance",
    "Bonferroni corrected p values",
    "Wilcoxon W",
};

}  // namespace stelk
