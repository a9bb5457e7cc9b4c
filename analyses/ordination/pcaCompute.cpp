/*
 * Turns a table of rows and columns into principal components and the figures reported about them.
 * computePca copies the data columns after the supplementary ones, fills gaps, applies the group
 * option, centres and perhaps standardises, and decomposes the result into eigenvalues and
 * eigenvectors. Everything is kept in one PcaResult, which the score, loading, distance, bootstrap
 * and report functions read afterwards, so computePca has to succeed before they are called.
 * Scores are projections of the prepared rows in arr, even when the decomposed matrix held group
 * means or within-group values. The scree functions stand apart and need only a vector of
 * eigenvalues.
 */
#include "analyses/ordination/pcaCompute.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/selection.h"
#include "numlib/distances.h"
#include "numlib/eigen.h"
#include "numlib/linsolve.h"
#include "numlib/pcacommon.h"
#include "numlib/specfunc.h"
#include "numlib/svd.h"
#include "numlib/vecstat.h"
#include "platform/eventloop.h"

namespace stelk {

namespace {

using std::size_t;

// Arrays here are indexed from 1 and leave slot 0 unused, so n elements need n + 1 slots: sz(3) is
// 4.
inline size_t sz(int n) { return static_cast<size_t>(n) + 1; }

// Column numbers start at 1 while the colnames vector starts at 0. A number outside the vector
// gives a blank name, so building an error message cannot itself read out of bounds.
std::string colnameof(const Tmyarray& data, int col) {
    return col >= 1 && col <= static_cast<int>(data.colnames.size()) ? data.colnames[static_cast<size_t>(col - 1)]
                                                                      : std::string();
}

// Divides each (centred) column by sqrt(sum x^2 / (n - 1)) over its known
// cells; false at a zero deviation, with that column in *badcolumn.
bool standardisecolumns(TarrayDD& A, int n, int p, int* badcolumn = nullptr) {
    for (int j = 1; j <= p; ++j) {
        double ss = 0;
        int k = 0;
        for (int i = 1; i <= n; ++i)
            if (!ismissing(A[i][j])) {
                ss += A[i][j] * A[i][j];
                ++k;
            }
        // A column with fewer than two known values counts as having zero deviation. On failure
        // the columns to its left have already been divided, so A must not be used further.
        const double sd = k > 1 ? std::sqrt(ss / (k - 1)) : 0;
        if (sd == 0) {
            if (badcolumn) *badcolumn = j;
            return false;
        }
        for (int i = 1; i <= n; ++i)
            if (!ismissing(A[i][j])) A[i][j] /= sd;
    }
    return true;
}

// Group means [1..ng][1..p] of the rows of A by group code; a group
// without a known value in a column stops with the window's message.
TarrayDD groupmeansof(const Tmyarray& data, const TarrayDD& A, int M, int p, int ng, int envn) {
    TarrayDD G;
    int g = 0, j = 0;
    if (!groupmeans(A, data.group1nums, M, p, ng, G, g, j)) {
        const std::string group =
            g <= static_cast<int>(data.group1names.size()) ? data.group1names[static_cast<size_t>(g - 1)] : "";
        // j counts columns after the supplementary ones were cut off; adding envn gives the column
        // of the selection. With envn 2, j = 1 names column 3.
        throw StelkError("No values for variable " + colnameof(data, j + envn) + " in group " + group);
    }
    return G;
}

}  // namespace

// Compares the squared correlations with the squared partial correlations, both summed off the
// diagonal, and returns the share of the former. For two columns correlated 0.5 the inverse has
// 1.333 on the diagonal and -0.667 off it, the partial correlation is again 0.5, and the result is
// 0.5 / (0.5 + 0.5) = 0.5.
double kmomeasure(const TarrayDD& X, int nobs, int p) {
    TarrayD mean(sz(p), 0.0);
    for (int j = 1; j <= p; ++j) {
        for (int i = 1; i <= nobs; ++i) mean[j] += X[i][j];
        mean[j] /= nobs;
    }
    TarrayDD S(sz(p), sz(p), 0.0);
    for (int a = 1; a <= p; ++a)
        for (int b = a; b <= p; ++b) {
            double s = 0;
            for (int i = 1; i <= nobs; ++i) s += (X[i][a] - mean[a]) * (X[i][b] - mean[b]);
            S[a][b] = S[b][a] = s;
        }
    // The tiny term in the divisor makes a constant column correlate 0 with the others instead of
    // dividing 0 by 0.
    TarrayDD R(sz(p), sz(p), 0.0);
    for (int a = 1; a <= p; ++a)
        for (int b = 1; b <= p; ++b)
            R[a][b] = a == b ? 1.0 : S[a][b] / (std::sqrt(S[a][a] * S[b][b]) + 1e-20);
    // The inversion overwrites its argument, so it works on a copy; R is still needed for the sum
    // of squared correlations.
    TarrayDD Rinv = R, none;
    std::int32_t err = 0;
    gaussjordan(Rinv, p, none, 0, err, true);
    if (err) return 0;
    double r2 = 0, p2 = 0;
    for (int a = 1; a <= p; ++a)
        for (int b = 1; b <= p; ++b) {
            const double dd = Rinv[a][a] * Rinv[b][b];
            if (dd <= 0) return 0;
            if (a == b) continue;
            const double partial = -Rinv[a][b] / std::sqrt(dd);
            r2 += R[a][b] * R[a][b];
            p2 += partial * partial;
        }
    // With a single column there are no pairs, both sums stay 0 and the answer is 0.
    return r2 + p2 > 0 ? r2 / (r2 + p2) : 0;
}

PcaResult computePca(const Tmyarray& data, const PcaOptions& o, const NlProgress& progress) {
    PcaResult r;
    const int M = r.M = data.numrows;
    const int N = r.N = data.numcolumns;
    const int envn = o.envn;
    if (envn < 0 || envn >= N) throw StelkError("At least one data column must remain besides the supplementary variables");
    const int p = r.p = N - envn;
    const int ng = data.numgroups1;
    const bool correlation = o.matrix == PcaMatrix::Correlation;

    TarrayDD& arr = r.arr;
    arr = TarrayDD(sz(M), sz(p), 0.0);
    const int nmiss = missingcells(data.arr, M, N);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= p; ++j) arr[i][j] = data.arr[i][j + envn];

    // A column without any value has nothing to impute from; catch it before
    // the imputation turns it into undefined numbers.
    if (const int j = emptycolumn(arr, M, p)) throw StelkError("No values for variable " + colnameof(data, j + envn));

    int svderr = 0;
    if (nmiss > 0) {
        if (o.missing == PcaMissing::Mean)
            fillmissingmean(arr);
        else
            iterate_missing(arr, correlation, svderr);
    }
    // Taken after the gaps are filled but before the centring below overwrites arr, because
    // bootstrap replicates are centred on their own means.
    if (o.bootn > 0) r.arr_bootfrom = arr;

    const bool within = ng > 1 && o.groups == PcaGroups::Within;
    const bool between = ng > 1 && o.groups == PcaGroups::Between;
    r.groupsused = within || between;
    TarrayDD W, G;
    // Both group options start from the uncentred arr, so this must come before arr is centred. In
    // the between case a group contributes one row of means, whatever its size.
    if (within) {
        W = withingroups(arr, data.group1nums, M, p, ng, groupmeansof(data, arr, M, p, ng, envn));
    } else if (between) {
        G = groupmeansof(data, arr, M, p, ng, envn);
        centrecolumns(G, ng, p);
    }

    int bad = 0;
    if (!centrecolumns(arr, M, p, &bad)) throw StelkError("No values for variable " + colnameof(data, bad + envn));
    if (correlation) {
        // The user has to find the constant column among many: name it.
        auto standardise = [&](TarrayDD& A, int rows) {
            if (!standardisecolumns(A, rows, p, &bad))
                throw StelkError("Zero variance in column " + colnameof(data, bad + envn));
        };
        // arr is standardised even when W or G is decomposed, since the scores are computed from
        // arr. In the between case a column can also fail because its group means are equal
        // although its rows vary.
        standardise(arr, M);
        if (within) standardise(W, M);
        if (between) standardise(G, ng);
    }

    const TarrayDD& X = between ? G : within ? W : arr;
    r.nobs = between ? ng : M;
    r.KMO = correlation ? kmomeasure(X, r.nobs, p) : 0;

    bool stopped = false;
    // Remembers that the caller asked to stop, so that a stop raises ComputationStopped while a
    // failed decomposition ends with err = 1. Without a callback an empty one is passed on, and
    // progress is not called.
    const NlProgress told = [&](double fraction) { return !(stopped = !progress(fraction)); };
    const bool decomposed = !svderr && svdeigen(X, r.nobs, p, r.d, r.V, false, progress ? told : NlProgress());
    if (stopped) throw ComputationStopped();
    if (!decomposed) {
        r.err = 1;
        return r;
    }

    // Centring uses up one degree of freedom, so n rows give at most n - 1 components: 10 columns
    // and 3 groups in the between case give 2.
    r.numcomp = std::min(p, between ? ng - 1 : M - 1);
    while (r.naxes < r.numcomp && !(r.d[r.naxes + 1] < 1e-30)) ++r.naxes;
    for (int k = 1; k <= r.numcomp; ++k) r.total += std::fabs(r.d[k]);
    // Constant data under the covariance option ends here, before anything is divided by the
    // total.
    if (r.total == 0) {
        r.err = 1;
        return r;
    }

    // For correlations the product of the eigenvalues is the determinant itself. For covariances
    // they are first divided by their total, which removes the unit of measurement: eigenvalues 3
    // and 1 give 0.75 * 0.25 = 0.1875.
    r.determinant = 1;
    for (int k = 1; k <= p; ++k) r.determinant *= correlation ? r.d[k] : r.d[k] / r.total;

    // The sign of an eigenvector is arbitrary; it is fixed so that the coefficients do not sum
    // below 0. (-0.8, 0.6) sums to -0.2 and becomes (0.8, -0.6). This has to precede the
    // supplementary correlations, whose signs follow the scores.
    for (int k = 1; k <= p; ++k) {
        double s = 0;
        for (int j = 1; j <= p; ++j) s += r.V[j][k];
        if (s < 0)
            for (int j = 1; j <= p; ++j) r.V[j][k] = -r.V[j][k];
    }

    if (envn > 0) {
        TarrayDD S(sz(M), sz(r.numcomp), 0.0);
        for (int i = 1; i <= M; ++i)
            for (int k = 1; k <= r.numcomp; ++k) S[i][k] = pcascore(r, i, k, false);
        r.envcorr = TarrayDD(sz(envn), sz(r.numcomp), 0.0);
        for (int e = 1; e <= envn; ++e)
            for (int k = 1; k <= r.numcomp; ++k) r.envcorr[e][k] = corrvec(data.arr, S, M, e, k);
    }
    return r;
}

// An empty distmat marks the distances as not yet made. Once made they are kept, so a later change
// to arr would not show in them.
const TarrayDD& pcarowdistances(PcaResult& r) {
    if (r.distmat.rows() == 0) {
        int err = 0;
        euclideandist(r.arr, r.distmat, r.M, r.p, err);
    }
    return r.distmat;
}

double pcascore(const PcaResult& r, int i, int k, bool scaled) {
    return componentscore(r.arr, r.V, r.d, r.p, i, k, scaled);
}

// Computes v * sqrt(d / variance of the column); squaring v loses its sign, which is put back in
// front. With v = -0.6, d = 2 and variance 1 the result is -0.85. A constant column gives 0.
double pcaloadcorr(const PcaResult& r, int j, int k) {
    double mean = 0;
    for (int i = 1; i <= r.M; ++i) mean += r.arr[i][j];
    mean /= r.M;
    double var = 0;
    for (int i = 1; i <= r.M; ++i) var += (r.arr[i][j] - mean) * (r.arr[i][j] - mean);
    var /= r.M - 1;
    if (var == 0) return 0;
    const double v = r.V[j][k];
    return (v < 0 ? -1 : 1) * std::sqrt(v * v * r.d[k] / var);
}

// Needs a result made by computePca with bootn above 0, as the replicates are drawn from
// arr_bootfrom, and the same options, as the matrix type is read again here.
bool pcabootstrap(PcaResult& r, const PcaOptions& o, const std::function<void(int)>& tick) {
    const int M = r.M, p = r.p, B = o.bootn;
    const bool correlation = o.matrix == PcaMatrix::Correlation;
    TarrayDD E(sz(p), sz(B), 0.0);
    std::vector<TarrayD> Lc(static_cast<size_t>(p) * static_cast<size_t>(p), TarrayD(sz(B), 0.0));
    // One vector of B replicate values per coefficient, stored row by row: with p = 3, j = 2 and k
    // = 3 is vector 5.
    auto lc = [&](int j, int k) -> TarrayD& { return Lc[static_cast<size_t>((j - 1) * p + (k - 1))]; };
    auto analyse = [&](TarrayDD& b, TarrayD& dB, TarrayDD& VB) -> std::string {
        centrecolumns(b, M, p);
        // Deviations are taken afresh for each replicate, because drawing rows with replacement
        // can leave a column constant that varies in the full data.
        if (correlation && !standardisecolumns(b, M, p)) return "Zero variance in column in bootstrap replicate";
        return svdeigen(b, M, p, dB, VB, true) ? std::string() : std::string("SVD did not converge");
    };
    auto record = [&](int rep, const TarrayD& dB, const TarrayDD& VB) {
        double totalB = 0;
        for (int k = 1; k <= r.numcomp; ++k) totalB += std::fabs(dB[k]);
        for (int k = 1; k <= p; ++k) {
            E[k][rep] = 100 * dB[k] / totalB;
            for (int j = 1; j <= p; ++j) lc(j, k)[rep] = VB[j][k];
        }
    };
    if (!bootstrapcomponents(r.arr_bootfrom, M, p, r.V, r.numcomp, B, analyse, record, tick)) return false;
    const int lo = bootlowpos(B), hi = boothighpos(B);
    bootstraplimits(E, r.numcomp, B, r.booteiglo, r.booteighi);
    r.booteiglo.setlength(sz(p));
    r.booteighi.setlength(sz(p));
    // Columns beyond numcomp keep their zeros, as the loop below fills only the reported
    // components.
    r.bootloadlo = TarrayDD(sz(p), sz(p), 0.0);
    r.bootloadhi = TarrayDD(sz(p), sz(p), 0.0);
    for (int k = 1; k <= r.numcomp; ++k) {
        for (int j = 1; j <= p; ++j) {
            TarrayD& l = lc(j, k);
            // Sorting turns positions into ranks, so lo and hi pick the limits directly. It also
            // destroys the replicate order, so values of different coefficients no longer belong
            // together by index.
            sortvec(B, l);
            r.bootloadlo[j][k] = l[lo];
            r.bootloadhi[j][k] = l[hi];
        }
    }
    r.bootdone = true;
    return true;
}

QString sphericityreport(const PcaResult& r, PcaMatrix matrix, const std::function<QString(double)>& fmt) {
    const bool correlation = matrix == PcaMatrix::Correlation;
    const int q = r.numcomp;
    const double det = r.determinant;
    QString t = "<b>Bartletts\u00b4s sphericity test</b><br><br>";
    if (!correlation)
        t += "Warning: Bartlett\u00b4s test on the var-covar matrix is unconventional, see the Stelk manual<br>";
    t += "<b>Determinant:</b><ind x=\"150\">" + fmt(det) + "<br>";
    // The logarithm below needs a positive determinant, which a zero eigenvalue or rounding can
    // deny.
    if (det <= 0) {
        t += "<i>Non-positive determinant, could not compute Bartlett\u00b4s test</i><br><br>";
    } else {
        double chi2, df;
        // With M = 20, q = 3 and determinant 0.5, the correlation form gives (19 - 11/6) * 0.693 =
        // 11.9 with 3 degrees of freedom, the covariance form 13.0 with 5.
        if (correlation) {
            chi2 = -((r.M - 1) - (2.0 * q + 5) / 6) * std::log(det);
            df = q * (q - 1) / 2.0;
        } else {
            chi2 = -(r.M - (2.0 * q + 1 + 2.0 / q) / 6) * std::log(det);
            df = (q + 2) * (q - 1) / 2.0;
        }
        // A determinant rounded to just above 1 has a positive logarithm and would make chi2
        // negative.
        if (chi2 < 0) chi2 = 0;
        const double prob = gammq(df / 2, chi2 / 2);
        t += "<b><i>chi2</i>:</b><ind x=\"150\">" + fmt(chi2) + "<br>" + "<b><i>df</i>:</b><ind x=\"150\">" +
             fmt(df) + "<br>" + "<b><i>p</i> (spherical):</b><ind x=\"150\">" + fmt(prob) + "<br><br>";
    }
    t += "<b>Kaiser-Meyer-Olkin measure</b><br><br>";
    if (!correlation) {
        t += "KMO on the var-covar matrix is not supported<br>";
    } else {
        // A value on a boundary takes the better rating, so 0.7 is "good". The 0 returned for a
        // matrix that cannot be inverted reads as "unacceptable".
        const double kmo = r.KMO;
        const char* rating = kmo < 0.5 ? " (\"unacceptable\")"
                             : kmo < 0.7 ? " (\"mediocre\")"
                             : kmo < 0.8 ? " (\"good\")"
                                         : " (\"excellent\")";
        t += "<b><i>KMO</i>:</b><ind x=\"150\">" + fmt(kmo) + rating + "<br><br>";
    }
    return t;
}

// The broken stick expects 100 / n times the sum of 1/m for m from k to n. For n = 4 that is 52.1,
// 27.1, 14.6 and 6.25, which add up to 100.
ScreeCurves screecurves(const TarrayD& d, int n) {
    ScreeCurves s;
    s.e = TarrayD(sz(n), 0.0);
    s.b = TarrayD(sz(n), 0.0);
    double total = 0;
    for (int m = 1; m <= n; ++m) total += std::fabs(d[m]);
    for (int k = 1; k <= n; ++k) {
        s.e[k] = total > 0 ? 100 * d[k] / total : 0;
        double h = 0;
        for (int m = k; m <= n; ++m) h += 1.0 / m;
        s.b[k] = 100.0 / n * h;
    }
    // Both counts stop at the first component that fails. Eigenvalues 6, 2, 1, 1 give 60, 20, 10
    // and 10 percent: k1 is 1, although the fourth again exceeds its 6.25, and k2 is 1 against the
    // average of 25.
    s.g = 100.0 / n;
    while (s.k1 < n && s.e[s.k1 + 1] > s.b[s.k1 + 1]) ++s.k1;
    while (s.k2 < n && s.e[s.k2 + 1] > s.g) ++s.k2;
    return s;
}

// Each placeholder number is filled at all its places by one arg call, so the order of the calls
// must match the numbering. The second argument brings its own leading blank.
QString screeadvice(int k1, int k2) {
    return QString("<i>Prundel says:</i> The first %1%2 above the broken stick curve, suggesting that %1 PCs are "
                   "informative. By the Kaiser-Guttman criterion, %3 eigenvalues are above the average, suggesting "
                   "%3 informative PCs.  Both of these criteria are a little ad hoc - take them with a grain of salt.")
        .arg(k1)
        .arg(k1 == 1 ? " eigenvalue is" : " eigenvalues are")
        .arg(k2);
}

}  // namespace stelk
