/*
 * Fits a straight line to paired data by one of five methods, adds significance tests, bootstrap
 * limits and residual diagnostics, and formats the results as report markup. oneregress drives one
 * pair: it checks and optionally log-transforms the data, fits, runs bootstrap, then
 * residualstats, anovastats and a permutation test. It writes to row regnum of a shared
 * LinmodResults, from which the band, predict and report functions later read. Both resize methods
 * must therefore have made room for that row first. Data arrays and result rows are addressed from
 * 1. The user is reached through RegressHooks alone, for messages, progress and the start and end
 * of the bootstrap.
 */
#include "analyses/linear/linmodCompute.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analyses/linear/fastltsCompute.h"
#include "app/output.h"
#include "numlib/curveboot.h"
#include "numlib/distrib.h"
#include "numlib/eigen.h"
#include "numlib/linefit.h"
#include "numlib/linsolve.h"
#include "numlib/random.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"

namespace stelk {

const std::array<const char*, 5> regressionMethodCaptions = {"Ordinary LS", "RMA", "MA", "Robust",
                                                              "Prais-Winsten"};
// title indexes this array with the numeric value of the method, so the order of the entries has
// to follow the order of the RegressionMethod enumerators.
const std::array<const char*, 5> regressionMethodNames = {"Ordinary Least Squares Regression", "RMA Regression",
                                                           "MA regression", "Robust Regression",
                                                           "Prais-Winsten Regression"};

// Makes room for rows 1..k, hence the length k + 1. The bootstrap band is rebuilt at 22 columns,
// of which bootstrap fills columns 1 to 21.
void LinmodResults::resize(int k) {
    numreg = k;
    const std::size_t len = static_cast<std::size_t>(k) + 1;
    for (TarrayD* v : {&avec, &bvec, &sigavec, &sigbvec, &atvec, &apvec, &alovec, &ahivec, &blovec, &bhivec,
                       &minxvec, &maxxvec, &meanxvec, &meanyvec, &sxvec, &sxxvec, &s2vec, &rvec, &tvec, &pvec,
                       &ppermutvec, &rhovec, &regSSvec, &resSSvec, &sumxyvec, &SEEvec, &durbinvec, &durbinpvec,
                       &breuschvec, &breuschpvec})
        v->setlength(len);
    n1vec.setlength(len);
    // Band rows keep their entries where the pair existed before.
    TarrayDD lo(len, 22), hi(len, 22);
    // The bounds are taken from bootconflo for both matrices, so the two must keep the same shape.
    // The smaller of the old and new row counts is used, which makes both growing and shrinking k
    // valid.
    for (std::size_t i = 0; i < std::min(len, bootconflo.length()); ++i)
        for (std::size_t j = 0; j < 22 && j < bootconflo.rowlength(); ++j) {
            lo[i][j] = bootconflo[i][j];
            hi[i][j] = bootconfhi[i][j];
        }
    bootconflo = std::move(lo);
    bootconfhi = std::move(hi);
}

// The sums are reset to zero for every pair, unlike the band rows of LinmodResults, which survive
// a resize. oneregress then fills row regnum.
void PairAccumulators::resize(int k) {
    const std::size_t len = static_cast<std::size_t>(k) + 1;
    for (TarrayD* v : {&s2xi, &s2yi, &sxyi, &sumxx, &sumyy, &sumx, &sumy}) v->setlength(len, 0.0);
}

namespace {

// Sample covariance as covariancevec computes it, from running sums: the
// permutation test compares it exactly with its own recomputation.
double pairedcov(double sx, double sy, double sxy, int n) {
    // The cast comes before the multiplication because n * (n - 1) as an int would overflow from
    // about n = 46342 on. With n = 3, sums 6 and 9 and a product sum of 20 the result is (60 - 54)
    // / 6 = 1.
    return (n * sxy - sx * sy) / (static_cast<double>(n) * (n - 1));
}

// Two-sided p of Student's t through the incomplete beta function. At t = 0 the last argument is
// 1, which gives p = 1, and a growing |t| drives it towards 0.
double twotailedt(double t, double df) { return incbeta(df / 2, 0.5, df / (df + t * t)); }

// The refit of one bootstrap resample by the chosen method.
bool refit(const TarrayD& x, const TarrayD& y, int n, const LinmodOptions& opt, double& a, double& b) {
    // On success a holds the intercept and b the slope. A false return marks the resample as
    // unusable, and bootstrap then draws another one instead of storing a value.
    const bool zero = opt.zeroInter;
    switch (opt.method) {
        case RegressionMethod::OLS: {
            double siga = 0, sigb = 0, chi2 = 0, q = 0;
            bool err = false;
            fitline(x, y, n, TarrayD(), false, a, b, siga, sigb, chi2, q, zero, err);
            return !err;
        }
        case RegressionMethod::RMA:
        case RegressionMethod::MA: {
            double mx = 0, my = 0;
            // Without an intercept the means stay 0, so the moments below are taken about the
            // origin, in step with the zero-intercept branches of oneregress.
            if (!zero) {
                for (int i = 1; i <= n; ++i) {
                    mx += x[i];
                    my += y[i];
                }
                mx /= n;
                my /= n;
            }
            double vx = 0, vy = 0, c = 0;
            for (int i = 1; i <= n; ++i) {
                vx += (x[i] - mx) * (x[i] - mx);
                vy += (y[i] - my) * (y[i] - my);
                c += (x[i] - mx) * (y[i] - my);
            }
            vx /= n - 1;
            vy /= n - 1;
            c /= n - 1;
            if (opt.method == RegressionMethod::RMA) {
                // A resample can repeat one case until x or y no longer varies. The slope would
                // then be 0 or a division by 0, so the resample is rejected.
                if (vx == 0 || vy == 0) return false;
                b = std::sqrt(vy) / std::sqrt(vx);
                // The ratio of standard deviations has no sign, so it is borrowed from the
                // covariance. This is the centred covariance even when the line goes through the
                // origin, as in oneregress, so that estimate and replicates follow the same rule.
                if (covariancevec(x, y, n) < 0) b = -b;
            } else {
                if (vx == 0 || vy == 0 || c == 0) return false;
                // Slope of the first principal axis of the 2 x 2 covariance matrix. With vx = 1,
                // vy = 4 and c = 1.5 it is (3 + sqrt(9 + 9)) / 3 = 2.41. The division by c is why
                // c == 0 is refused above.
                b = ((vy - vx) + std::sqrt((vy - vx) * (vy - vx) + 4 * c * c)) / (2 * c);
            }
            a = zero ? 0.0 : my - b * mx;
            return true;
        }
        case RegressionMethod::Robust: {
            bool ltserr = false;
            // fastlts hands back the slope before the intercept, the reverse of fitline, hence b
            // ahead of a.
            fastlts(x, y, n, b, a, ltserr, zero, true);
            return !ltserr;
        }
        // This method has no refit: resampling cases would destroy the serial order its rho
        // depends on. oneregress does not call bootstrap for it.
        case RegressionMethod::Prais: break;
    }
    return false;
}

// Ends the bootstrap's busy state on every way out of the loop.
struct BootGuard {
    // A reference, so the hooks must outlive the guard. In bootstrap they are the caller's
    // argument and do.
    const RegressHooks& hooks;
    ~BootGuard() {
        if (hooks.bootend) hooks.bootend();
    }
};

}  // namespace

// Least squares on data that praiswinsten has already transformed with rho. Returns false, with
// the four outputs untouched, when |rho| exceeds 1 or is not a number, when all xs are 0, or when
// the normal matrix cannot be inverted.
bool praislinreg(const TarrayD& xs, const TarrayD& ys, int n, bool zeroInter, double rho, double& beta0,
                 double& beta1, double& sig0, double& sig1) {
    // The transformation is undefined beyond |rho| = 1 (sqrt(1 - rho^2)).
    if (!(std::fabs(rho) <= 1)) return false;
    // Through the origin there is no intercept column to transform, so one sum of squares replaces
    // the matrix and rho plays no further part here.
    if (zeroInter) {
        double sxx = 0, syy = 0, sxy = 0;
        for (int i = 1; i <= n; ++i) {
            sxx += xs[i] * xs[i];
            syy += ys[i] * ys[i];
            sxy += xs[i] * ys[i];
        }
        if (sxx == 0) return false;
        beta0 = 0;
        beta1 = sxy / sxx;
        sig0 = 0;
        // One fitted parameter: residual variance RSS/(n - 1), RSS = Syy - Sxy^2/Sxx.
        sig1 = std::sqrt(std::max(0.0, syy - sxy * sxy / sxx) / ((n - 1) * sxx));
        return true;
    }
    TarrayD z(n + 1);
    // The column of ones goes through the same transformation as x and y: the first case is scaled
    // by sqrt(1 - rho^2), the later ones lose rho times their predecessor. For rho = 0.6 the
    // column is 0.8, 0.4, 0.4 and so on. Because z carries this scaling, b0 is the intercept on
    // the original scale.
    for (int i = 1; i <= n; ++i) z[i] = i == 1 ? std::sqrt(1 - rho * rho) : 1 - rho;
    TarrayDD c(3, 3), none(3, 1);
    for (int i = 1; i <= n; ++i) {
        c[1][1] += z[i] * z[i];
        c[1][2] += z[i] * xs[i];
        c[2][2] += xs[i] * xs[i];
    }
    c[2][1] = c[1][2];
    std::int32_t err = 0;
    // With no right-hand sides the call serves only to replace c by its inverse, which gives both
    // the coefficients and, by its diagonal, their standard errors.
    gaussjordan(c, 2, none, 0, err, true);
    if (err != 0) return false;
    double b0 = 0, b1 = 0;
    for (int i = 1; i <= n; ++i) {
        b0 += (c[1][1] * z[i] + c[1][2] * xs[i]) * ys[i];
        b1 += (c[2][1] * z[i] + c[2][2] * xs[i]) * ys[i];
    }
    double sse = 0;
    for (int i = 1; i <= n; ++i) {
        const double r = ys[i] - (b0 * z[i] + b1 * xs[i]);
        sse += r * r;
    }
    beta0 = b0;
    beta1 = b1;
    // Two parameters are fitted, so the residual variance is sse / (n - 2); the diagonal of the
    // inverse scales it for each coefficient.
    sig0 = std::sqrt(c[1][1] * sse / (n - 2));
    sig1 = std::sqrt(c[2][2] * sse / (n - 2));
    return true;
}

// Alternates between estimating the lag-one autocorrelation rho of the residuals and refitting
// with it. error is set to 1 on failure but not cleared, so the caller has to pass it in as 0.
void praiswinsten(const TarrayD& x, const TarrayD& y, int n, bool zeroInter, double& a0, double& a1, double& se0,
                  double& se1, double& rho, int& error, const RegressHooks& hooks) {
    double chi2 = 0, q = 0;
    bool err = false;
    a0 = a1 = se0 = se1 = 0;
    // The ordinary fit supplies the residuals from which the first pass takes its rho.
    fitline(x, y, n, TarrayD(), false, a0, a1, se0, se1, chi2, q, zeroInter, err);
    rho = 0;
    double previous = MISSING;
    int passes = 0;
    TarrayD e(n + 1), lagx(n + 1), lagy(n + 1), xs(n + 1), ys(n + 1);
    // Stops once rho moves by no more than 0.001, or after ten passes if it keeps moving. The
    // coefficients come from the last successful refit.
    while (std::fabs(rho - previous) > 0.001 && passes < 10) {
        ++passes;
        previous = rho;
        // The residuals use the original x and y, not the transformed ones, because rho describes
        // the errors before the transformation.
        for (int i = 1; i <= n; ++i) e[i] = y[i] - a1 * x[i] - a0;
        for (int i = 1; i < n; ++i) {
            lagx[i] = e[i];
            lagy[i] = e[i + 1];
        }
        double ra = 0, rb = 0, ras = 0, rbs = 0;
        // Regresses each residual on its predecessor through the origin, over n - 1 pairs; the
        // slope is the new rho.
        fitline(lagx, lagy, n - 1, TarrayD(), false, ra, rb, ras, rbs, chi2, q, true, err);
        rho = err ? 0.0 : rb;  // fitline leaves the slope at 0 when it fails
        // The estimate can exceed 1 in size. The max then keeps the root real, and praislinreg
        // turns the value down.
        const double first = std::sqrt(std::max(0.0, 1 - rho * rho));
        // The first case has no predecessor, so it is scaled instead of differenced. That keeps
        // all n cases in the fit; with rho = 0.6 its values are multiplied by 0.8.
        ys[1] = y[1] * first;
        xs[1] = x[1] * first;
        for (int i = 2; i <= n; ++i) {
            ys[i] = y[i] - rho * y[i - 1];
            xs[i] = x[i] - rho * x[i - 1];
        }
        if (!praislinreg(xs, ys, n, zeroInter, rho, a0, a1, se0, se1)) {
            hooks.say("Matrix not invertible - regression failed");
            error = 1;
        }
    }
}

// Resamples whole cases with replacement and refits each resample. Returns false, with limits and
// band untouched, when bootbegin declines. Otherwise it returns true, even if fewer replicates
// than wanted or none succeeded. minxvec and maxxvec of row whichreg must be set beforehand, since
// the band is laid out between them.
bool bootstrap(const TarrayD& vec1, const TarrayD& vec2, int whichreg, const LinmodOptions& opt, LinmodResults& res,
               double& alo, double& ahi, double& blo, double& bhi, double obsa, double obsb,
               const RegressHooks& hooks) {
    if (hooks.bootbegin && !hooks.bootbegin()) return false;
    const int n = static_cast<int>(vec1.length()) - 1;
    std::vector<double> inter(bootReplicates + 1, 0.0), slope(bootReplicates + 1, 0.0);
    int r = 1;
    {
        BootGuard guard{hooks};
        TarrayD bx(n + 1), by(n + 1);
        std::vector<double> draws(static_cast<std::size_t>(n));
        // A robust refit of a few thousand points takes a tenth of a second
        // and more: between the fixed points every 200 replicates the
        // window hears from the loop as often as SteadyProgress asks, so
        // that it repaints and answers Stop.
        SteadyProgress pace(hooks.progress);
        int attempt = 1;
        // r advances on a successful refit and attempt on every one, so data whose resamples keep
        // failing end the loop after 9998 tries instead of hanging it.
        while (r <= bootReplicates && attempt < 9999) {
            const int percent = static_cast<int>((r - 1) * 100 / 1999.0);
            if (r % 200 == 0) pace.report(percent);
            // The draws of one replicate are taken from the shared stream at
            // once.
            RandomStreamLock().uniforms(draws.data(), n);
            for (int i = 1; i <= n; ++i) {
                // Maps a uniform draw below 1 to an index from 1 to n: with n = 10 a draw of 0.37
                // gives 3 + 1 = 4.
                const int j = static_cast<int>(draws[static_cast<std::size_t>(i - 1)] * n) + 1;
                // x and y are taken with the same index, so the pairing within a case is
                // preserved.
                bx[i] = vec1[j];
                by[i] = vec2[j];
            }
            double a = 0, b = 0;
            if (refit(bx, by, n, opt, a, b)) {
                inter[r] = a;
                slope[r] = b;
                ++r;
            }
            ++attempt;
            pace.step(percent);
        }
    }
    const int got = r - 1;
    if (got < bootReplicates) hooks.say("Bootstrapping failed");
    // Limits and band come from the replicates obtained; none: not available.
    const BootPositions pos = bootpositions(got);
    const double minx = res.minxvec[whichreg], maxx = res.maxxvec[whichreg];
    TarrayD pred(got + 1);
    for (int k = 0; k <= 20; ++k) {
        if (got == 0) {
            res.bootconflo[whichreg][k + 1] = res.bootconfhi[whichreg][k + 1] = MISSING;
            continue;
        }
        // The band has 21 evenly spaced points, both ends included. bootstrapband recomputes the
        // same positions, so the two divisors of 20 have to change together.
        const double xk = minx + k * (maxx - minx) / 20;
        for (int j = 1; j <= got; ++j) pred[j] = inter[j] + slope[j] * xk;
        // Sorting reorders pred only. inter and slope must stay aligned by replicate, because the
        // next point again combines inter[j] with slope[j].
        sortvec(got, pred);
        res.bootconflo[whichreg][k + 1] = pred[pos.lower];
        res.bootconfhi[whichreg][k + 1] = pred[pos.upper];
    }
    if (got == 0) {
        alo = ahi = blo = bhi = MISSING;
        return true;
    }
    // Only the replicates obtained are copied; the unused zeros behind them would otherwise be
    // sorted in and shift the limits.
    TarrayD ia = TarrayD::fromRange(inter.begin() + 1, inter.begin() + 1 + got);
    TarrayD sb = TarrayD::fromRange(slope.begin() + 1, slope.begin() + 1 + got);
    sortvec(got, ia);
    sortvec(got, sb);
    // The limits are mirrored about the observed value, so the upper position yields the lower
    // limit. With an estimate of 2 and replicate positions at 1.5 and 2.7 the interval is 1.3 to
    // 2.5. The band above uses the sorted values directly, without this reflection.
    alo = 2 * obsa - ia[pos.upper];
    ahi = 2 * obsa - ia[pos.lower];
    blo = 2 * obsb - sb[pos.upper];
    bhi = 2 * obsb - sb[pos.lower];
    return true;
}

// Probability that a sum of squared standard normals weighted by A[1..M] stays below A[0] times
// their unweighted sum, plus C. A[0] carries the threshold and A[1..M] must be sorted, in either
// direction. N is the number of integration nodes per interval. residualstats calls it with C = 0
// for the Durbin-Watson p.
double GRADSOL(const TarrayD& A, int M, double C, int N) {
    const double d = A[0];
    // The scan starts at the smallest weight whichever way the array is sorted, and stops at the
    // first one that reaches d.
    int step = A[1] > A[M] ? -1 : 1;
    const int first = step == 1 ? 1 : M, last = step == 1 ? M : 1;
    int nu = 0;
    bool found = false;
    for (int i = first; step == 1 ? i <= last : i >= last; i += step)
        if (A[i] >= d) {
            nu = i;
            found = true;
            break;
        }
    if (!found) {
        // Each weight is below d, so with C >= 0 the inequality is certain and needs no
        // integration.
        if (C >= 0) return 1;
        nu = last + step;
    }
    // Even the smallest weight reaches d, so with C <= 0 the event has probability 0.
    if (nu == first && C <= 0) return 0;
    // From here on nu counts the weights from index 1 up to the crossing of d, for both sort
    // orders.
    if (step == 1) nu -= 1;
    int h = M - nu;
    // The sign decides from which end of the array to integrate; for C = 0 that is the side of d
    // with fewer weights. M = 10 and nu = 3 give 4, so the work starts at index 1 and takes in
    // three weights rather than seven.
    const double yv = C == 0 ? static_cast<double>(M - 2 * nu) : C * (A[1] - A[M]);
    int k, j1, j2, j3, j4;
    if (yv >= 0) {
        k = 2;
        h = nu;
        step = -step;
        j1 = 0;
        j2 = 2;
        j3 = 3;
        j4 = 1;
    } else {
        k = -2;
        nu += 1;
        j1 = M - 2;
        j2 = M - 1;
        j3 = M + 1;
        j4 = M;
    }
    // w is a quarter turn divided by N, and the odd multiples used below lie strictly between 0
    // and pi. For N = 12 the angles are 7.5, 22.5, up to 172.5 degrees, so a node does not fall on
    // an end of an interval of non-zero width.
    const double w = 2 * std::atan(1.0) / N;
    double sum = (step + 1) / 2.0;
    double sign = static_cast<double>(step) / N;
    // The weights are taken in pairs. An odd h leaves one over, and the second pass runs only
    // then.
    for (int pass = 1; pass <= h % 2 + 1; ++pass) {
        while ((k > 0 && j2 <= nu) || (k < 0 && j2 >= nu)) {
            // Centre and half-width of the interval between two neighbouring weights, over which
            // the nodes are spread by the cosine.
            const double mid = (A[j4] + A[j2]) / 2, half = (A[j4] - A[j2]) / 2;
            double s = 0;
            for (int j = 1; j <= 2 * N - 1; j += 2) {
                const double u = mid - half * std::cos(j * w);
                const double v = u - d;
                // With C = 0 the exponential is 1 for any v, so it is skipped and no division by v
                // takes place.
                double q = C == 0 ? 1.0 : std::exp(-C / v);
                // The two loops go over the weights outside the current pair, up to j1 and from
                // j3. The pair itself is left out because the cosine spacing of the nodes already
                // accounts for its factors.
                for (int l = 1; l <= j1; ++l) q *= v / (u - A[l]);
                for (int l = j3; l <= M; ++l) q *= v / (u - A[l]);
                s += std::sqrt(std::fabs(q));
            }
            sign = -sign;
            sum += sign * s;
            j1 += k;
            j2 += k;
            j3 += k;
            j4 += k;
        }
        if (k == 2)
            j3 -= 1;
        else
            j1 += 1;
        // Setting j2 and nu to 0 makes the inner loop run exactly once more, pairing the leftover
        // weight A[j4] with A[0], the threshold itself. In the example with nu = 3 this is the
        // interval from A[3] to d.
        j2 = 0;
        nu = 0;
    }
    return sum;
}

// Here a is the slope and b the intercept. Fills the standard error of estimate and the
// Breusch-Pagan and Durbin-Watson entries of the row; what cannot be computed is left as MISSING,
// which residualreport prints as not available.
void residualstats(const TarrayD& x, const TarrayD& y, double a, double b, int regnum, LinmodResults& res) {
    const int n = static_cast<int>(x.length()) - 1;
    TarrayD e(n + 1), e2(n + 1);
    double sse = 0;
    for (int i = 1; i <= n; ++i) {
        e[i] = y[i] - (a * x[i] + b);
        e2[i] = e[i] * e[i];
        sse += e2[i];
    }
    res.SEEvec[regnum] = std::sqrt(sse / (n - 2));

    const double sx = stdevvec(x), se = stdevvec(e2);
    // Squared residuals that are all equal have no spread to correlate with x, and the correlation
    // would be 0/0.
    if (se != 0) {
        const double r = std::clamp(covariancevec(x, e2, n) / (sx * se), -1.0, 1.0);
        // n times the squared correlation of x with the squared residuals, referred to chi-square
        // with 1 degree of freedom. For n = 20 and r = 0.5 the statistic is 5 and p about 0.025.
        // The clamp above absorbs rounding that would push r past 1.
        res.breuschvec[regnum] = n * r * r;
        res.breuschpvec[regnum] = gammq(0.5, n * r * r / 2);
    } else {
        res.breuschvec[regnum] = res.breuschpvec[regnum] = MISSING;
    }

    // A perfect fit has no Durbin-Watson statistic (0/0).
    if (sse == 0) {
        res.durbinvec[regnum] = res.durbinpvec[regnum] = MISSING;
        return;
    }
    double num = 0;
    for (int i = 2; i <= n; ++i) num += (e[i] - e[i - 1]) * (e[i] - e[i - 1]);
    const double d = num / sse;
    res.durbinvec[regnum] = d;
    // Set in advance, so that each early return below leaves the statistic in place and only its p
    // unavailable.
    res.durbinpvec[regnum] = MISSING;
    // The exact p needs n x n matrices and a product of order n^3, about 64 million steps at n =
    // 400, so larger tables get the statistic alone.
    if (n > 400 || n < 3) return;

    // M = I - X (X'X)^-1 X' of the straight line with intercept.
    TarrayDD xtx(3, 3), none(3, 1);
    for (int i = 1; i <= n; ++i) {
        xtx[1][1] += 1;
        xtx[1][2] += x[i];
        xtx[2][2] += x[i] * x[i];
    }
    xtx[2][1] = xtx[1][2];
    std::int32_t err = 0;
    gaussjordan(xtx, 2, none, 0, err, true);
    if (err != 0) return;
    TarrayDD m(n + 1, n + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            const double hij = xtx[1][1] + xtx[1][2] * (x[i] + x[j]) + xtx[2][2] * x[i] * x[j];
            m[i][j] = (i == j ? 1.0 : 0.0) - hij;
        }
    // MA (A the tridiagonal matrix of the sum of squared differences), then
    // M A M, symmetric with the eigenvalues of M A.
    TarrayDD ma(n + 1, n + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            // The first and last residuals occur in one difference, the others in two. For n = 3
            // the rows of A are 1 -1 0, -1 2 -1 and 0 -1 1.
            const double ajj = (j == 1 || j == n) ? 1.0 : 2.0;
            double s = m[i][j] * ajj;
            if (j > 1) s -= m[i][j - 1];
            if (j < n) s -= m[i][j + 1];
            ma[i][j] = s;
        }
    TarrayDD mam(n + 1, n + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            double s = 0;
            for (int k = 1; k <= n; ++k) s += ma[i][k] * m[k][j];
            mam[i][j] = mam[j][i] = s;
        }
    TarrayD lambda;
    TarrayDD v(n + 1, n + 1);
    std::int32_t iter = 0;
    eigensym(mam, n, lambda, v, iter, true);
    // A non-zero iter counts as a failed decomposition, and the p stays MISSING.
    if (iter != 0) return;
    eigsort(lambda, v, n);
    lambda[0] = d;
    // The projection removes the intercept and x, so two of the n eigenvalues are 0 and carry no
    // information. Passing n - 2 drops them, which relies on eigsort placing them last. The result
    // is the chance of a d this small or smaller under independent errors, a one-sided test
    // against positive autocorrelation.
    res.durbinpvec[regnum] = GRADSOL(lambda, n - 2, 0, 12);
}

// Reads the mean of y from the row, so meanyvec must be filled before the call. The regression sum
// is taken about that mean, which is why anovareport replaces it for a line through the origin.
void anovastats(const TarrayD& x, const TarrayD& y, double slope, double intercept, int regnum, LinmodResults& res) {
    const int n = static_cast<int>(x.length()) - 1;
    const double ybar = res.meanyvec[regnum];
    double ssres = 0, ssreg = 0;
    for (int i = 1; i <= n; ++i) {
        const double yhat = slope * x[i] + intercept;
        ssres += (y[i] - yhat) * (y[i] - yhat);
        ssreg += (yhat - ybar) * (yhat - ybar);
    }
    res.resSSvec[regnum] = ssres;
    res.regSSvec[regnum] = ssreg;
}

// Returns the reason why a pair cannot be fitted, or an empty string if it can. The count is
// tested first, so the constancy checks run only on three or more values.
std::string pairrefusal(const TarrayD& x, const TarrayD& y, int n) {
    if (n < 3) return "At least 3 value pairs must be given";
    auto constant = [n](const TarrayD& v) {
        for (int i = 2; i <= n; ++i)
            if (v[i] != v[1]) return false;
        return true;
    };
    if (constant(x)) return "Zero variance on X";
    if (constant(y)) return "Zero variance on Y";
    return {};
}

// Fits one pair into row regnum and returns 0, or 1 after a refusal or a failed fit. vec1bb and
// vec2bb receive the values actually fitted, thus the logarithms when loglog is set.
int oneregress(const TarrayD& vec1, const TarrayD& vec2, TarrayD& vec1bb, TarrayD& vec2bb, int n, int regnum,
               const LinmodOptions& opt, LinmodResults& res, PairAccumulators& acc, const RegressHooks& hooks) {
    int error = 0;
    // Emptied before the first check, so every early return leaves them empty and no values of a
    // previous pair remain.
    vec1bb = TarrayD();
    vec2bb = TarrayD();
    // The raw values are checked before the logarithms are taken, and the transformed ones again
    // afterwards.
    if (const std::string refusal = pairrefusal(vec1, vec2, n); !refusal.empty()) {
        hooks.say(refusal);
        return 1;
    }
    const bool zero = opt.zeroInter;
    TarrayD x(n + 1), y(n + 1);
    for (int i = 1; i <= n; ++i) {
        x[i] = vec1[i];
        y[i] = vec2[i];
        if (opt.loglog) {
            if (x[i] <= 0 || y[i] <= 0) {
                hooks.say("Cannot logplot zero or negative values");
                return 1;
            }
            x[i] = std::log10(x[i]);
            y[i] = std::log10(y[i]);
        }
    }
    // Logarithms of values a few units in the last place apart can coincide.
    if (const std::string refusal = pairrefusal(x, y, n); opt.loglog && !refusal.empty()) {
        hooks.say(refusal);
        return 1;
    }
    double minx = 0, maxx = 0, sumx = 0, sumy = 0, sumxx = 0, sumyy = 0, sumxy = 0;
    for (int i = 1; i <= n; ++i) {
        minx = i == 1 ? x[i] : std::min(minx, x[i]);
        maxx = i == 1 ? x[i] : std::max(maxx, x[i]);
        sumx += x[i];
        sumy += y[i];
        sumxx += x[i] * x[i];
        sumyy += y[i] * y[i];
        sumxy += x[i] * y[i];
    }
    res.minxvec[regnum] = minx;
    res.maxxvec[regnum] = maxx;
    res.n1vec[regnum] = n;
    const double xbar = meanvec(x), ybar = meanvec(y);
    res.meanxvec[regnum] = xbar;
    res.meanyvec[regnum] = ybar;

    const double sx = stdevvec(x), sy = stdevvec(y);
    const double nm1 = n - 1;
    // For a line through the origin the moments are raw sums over n - 1; otherwise they are the
    // centred sample variances and covariance.
    acc.s2xi[regnum] = zero ? sumxx / nm1 : sx * sx;
    acc.s2yi[regnum] = zero ? sumyy / nm1 : sy * sy;
    const double cov = covariancevec(x, y, n);
    acc.sxyi[regnum] = zero ? sumxy / nm1 : cov;

    // Correlation, always centred.
    const double r = std::clamp(cov / (sx * sy), -1.0, 1.0);
    const double dfr = n - 2;
    // The 1e-15 terms keep t finite for a perfect correlation: with n = 10 and r = 1, t is about
    // 6.3e7 instead of a division by 0.
    const double t = r * std::sqrt(dfr / ((1 - r + 1e-15) * (1 + r + 1e-15)));
    const double p = dfr + t * t == 0 ? 1.0 : incbeta(dfr / 2, 0.5, dfr / (dfr + t * t));
    res.rvec[regnum] = r;
    res.tvec[regnum] = t;
    res.pvec[regnum] = p;

    double a0 = 0, a1 = 0, se0 = 0, se1 = 0;
    switch (opt.method) {
        case RegressionMethod::RMA: {
            a1 = zero ? std::sqrt(sumyy / sumxx) : sy / sx;
            // The slope takes the sign of the centred correlation even without an intercept, the
            // same rule as in refit.
            if (r < 0) a1 = -a1;
            a0 = zero ? 0.0 : ybar - a1 * xbar;
            se1 = zero ? std::fabs(a1) * std::sqrt((1 - sumxy * sumxy / (sumyy * sumxx)) / nm1)
                       : std::fabs(a1) * std::sqrt((1 - r * r) / (n - 2));
            double ubar = 0;
            for (int i = 1; i <= n; ++i) ubar += y[i] - a1 * x[i];
            ubar = zero ? 0.0 : ubar / n;
            double ssu = 0;
            for (int i = 1; i <= n; ++i) ssu += (y[i] - a1 * x[i] - ubar) * (y[i] - a1 * x[i] - ubar);
            // Combines the variance of the mean residual with the slope's uncertainty carried over
            // the distance from the mean of x to 0. An intercept far from the data is therefore
            // the less certain one.
            se0 = zero ? 0.0 : std::sqrt((ssu / nm1) / n + xbar * xbar * se1 * se1);
            break;
        }
        case RegressionMethod::OLS: {
            double chi2 = 0, q = 0;
            bool err = false;
            fitline(x, y, n, TarrayD(), false, a0, a1, se0, se1, chi2, q, zero, err);
            if (err) error = 1;
            break;
        }
        case RegressionMethod::Prais: {
            double rho = 0;
            praiswinsten(x, y, n, zero, a0, a1, se0, se1, rho, error, hooks);
            res.rhovec[regnum] = rho;
            break;
        }
        case RegressionMethod::MA: {
            const double vxx = zero ? sumxx / nm1 : sx * sx, vyy = zero ? sumyy / nm1 : sy * sy;
            const double vxy = zero ? sumxy / nm1 : cov;
            // Uncorrelated data have no major axis (the slope would divide by 0).
            if (vxy == 0) {
                error = 1;
                break;
            }
            a1 = ((vyy - vxx) + std::sqrt((vyy - vxx) * (vyy - vxx) + 4 * vxy * vxy)) / (2 * vxy);
            a0 = zero ? 0.0 : ybar - a1 * xbar;
            TarrayD u(n + 1), w(n + 1);
            for (int i = 1; i <= n; ++i) {
                // u and w are the positions across and along the fitted axis, both stretched by
                // the same factor sqrt(1 + a1^2). The factor cancels in the variance ratios used
                // for se1.
                u[i] = y[i] - a1 * x[i];
                w[i] = a1 * y[i] + x[i];
            }
            double vu = 0, vw = 0;
            if (zero) {
                for (int i = 1; i <= n; ++i) {
                    vu += u[i] * u[i];
                    vw += w[i] * w[i];
                }
                vu /= nm1;
                vw /= nm1;
            } else {
                vu = stdevvec(u) * stdevvec(u);
                vw = stdevvec(w) * stdevvec(w);
            }
            const double df = zero ? nm1 : n - 2;
            se1 = std::sqrt(((a1 * a1 + 1) * (a1 * a1 + 1) / df) / (vw / vu + vu / vw - 1));
            se0 = zero ? 0.0 : std::sqrt(vu / n + xbar * xbar * se1 * se1);
            break;
        }
        case RegressionMethod::Robust: {
            bool ltserr = false;
            // The slope comes back first here too. The message hook is passed for this fit but not
            // for the refits in bootstrap, which would otherwise repeat a message many times.
            fastlts(x, y, n, a1, a0, ltserr, zero, false, hooks.message);
            if (ltserr) error = 1;
            // No standard errors are computed for this method. The zeros make t and p come out as
            // 0 further down, and statsreport leaves those items out.
            se0 = se1 = 0;
            break;
        }
    }

    // Raw sums for the comparison of slopes and the zero-intercept ANOVA; kept
    // for every method so that no stale sum of another method is ever read.
    acc.sumx[regnum] = sumx;
    acc.sumy[regnum] = sumy;
    acc.sumxx[regnum] = sumxx;
    acc.sumyy[regnum] = sumyy;
    res.sumxyvec[regnum] = sumxy;

    // Starts from the stored limits, and they are written back only if the bootstrap ran, so a
    // declined bootstrap leaves the row's earlier limits standing.
    double alo = res.alovec[regnum], ahi = res.ahivec[regnum], blo = res.blovec[regnum], bhi = res.bhivec[regnum];
    // The bootstrap is the first half of the pair's work, the permutation
    // test the second.
    RegressHooks halfway = hooks;
    // Halves the percentage, so 60 within the bootstrap is shown as 30. Negative values are passed
    // through unchanged, as they are not a share of the work.
    if (hooks.progress)
        halfway.progress = [&hooks](int percent) { hooks.progress(percent < 0 ? percent : percent / 2); };
    // The method is tested first, so for Prais-Winsten bootstrap is not entered and bootbegin is
    // not asked. The intercept goes in as obsa and the slope as obsb, matching the order in which
    // refit returns them.
    const bool booted = opt.method != RegressionMethod::Prais &&
                        bootstrap(x, y, regnum, opt, res, alo, ahi, blo, bhi, a0, a1, halfway);

    double sse = 0;
    for (int i = 1; i <= n; ++i) sse += (y[i] - a0 - a1 * x[i]) * (y[i] - a0 - a1 * x[i]);
    // Residual variance about the fitted line, with one degree of freedom lost per fitted
    // coefficient. regressionband builds on it.
    res.s2vec[regnum] = sse / (zero ? nm1 : n - 2);
    // This is the raw sum of squares, needed by the bands through the origin; the bands with an
    // intercept use the standard deviation stored next.
    res.sxxvec[regnum] = sumxx;
    res.sxvec[regnum] = sx;

    // Extent, means, correlation, s2 and possibly the band rows have been written by now, while
    // coefficients, standard errors and limits have not. After a return of 1 the row is therefore
    // a mixture and must not be reported.
    if (error != 0) {
        hooks.say("Error in regression");
        return error;
    }
    double df = zero ? nm1 : n - 2;
    // Estimating rho costs one more degree of freedom: 20 cases with an intercept leave 17.
    if (opt.method == RegressionMethod::Prais) df -= 1;
    double ta = 0, pa = 0;
    // A standard error of 0, from an exact fit or the robust method, would divide by 0; t and p
    // then stay 0.
    if (se1 > 0) {
        ta = std::fabs(a1) / se1;
        pa = twotailedt(ta, df);
    }
    res.atvec[regnum] = ta;
    res.apvec[regnum] = pa;
    res.avec[regnum] = a0;
    res.bvec[regnum] = a1;
    res.sigavec[regnum] = se0;
    res.sigbvec[regnum] = se1;
    if (booted) {
        res.alovec[regnum] = alo;
        res.ahivec[regnum] = ahi;
        res.blovec[regnum] = blo;
        res.bhivec[regnum] = bhi;
    }
    residualstats(x, y, a1, a0, regnum, res);
    anovastats(x, y, a1, a0, regnum, res);
    vec1bb = x;
    vec2bb = y;

    // Permutation test of the correlation: y shuffled in place, the shuffles
    // accumulating. The draws of one shuffle are taken from the shared
    // stream at once; on a large table the test is most of the work, and it
    // tells how far it is and answers Stop.
    const double c0 = pairedcov(sumx, sumy, sumxy, n);
    TarrayD yp = y;
    std::vector<double> draws(static_cast<std::size_t>(std::max(n - 1, 0)));
    long long count = 0;
    SteadyProgress pace(hooks.progress);
    for (int rep = 1; rep <= permutations; ++rep) {
        // The second half of the scale: it runs from 50 at the first repetition to 99 at the last.
        const int percent = 50 + static_cast<int>(50.0 * (rep - 1) / permutations);
        if (rep % 1000 == 0) pace.report(percent);
        if (!draws.empty()) RandomStreamLock().uniforms(draws.data(), n - 1);
        // Swaps each position from the top down with a random one at or below it, which makes
        // every order equally likely. For n = 5, position 5 uses draws[0] and position 2 uses
        // draws[3]; position 1 needs none, hence n - 1 draws.
        for (int i = n; i >= 2; --i) {
            const int j = static_cast<int>(draws[static_cast<std::size_t>(n - i)] * i) + 1;
            std::swap(yp[j], yp[i]);
        }
        double sxyp = 0;
        for (int i = 1; i <= n; ++i) sxyp += x[i] * yp[i];
        const double c = pairedcov(sumx, sumy, sxyp, n);
        // Comparing squares makes the test two-sided, and a tie counts as at least as extreme as
        // the observed value.
        if (c0 * c0 <= c * c) ++count;
        pace.step(percent);
    }
    res.ppermutvec[regnum] = resamplingp(count, permutations);
    return 0;
}

// 95 % confidence band of the fitted line at 11 evenly spaced points over the range of x, stored
// in entries 1 to 11. It needs a row completed by oneregress.
void regressionband(const LinmodResults& res, int i, bool zeroInter, TarrayD& x, TarrayD& lo, TarrayD& hi) {
    x.setlength(12);
    lo.setlength(12);
    hi.setlength(12);
    const int n = res.n1vec[i];
    double t = 0;
    tquantile(0.025, zeroInter ? n - 1 : n - 2, t);
    // Only the size of the quantile matters, so its sign is dropped.
    t = std::fabs(t);
    const double a = res.bvec[i], s2 = res.s2vec[i];
    for (int k = 0; k <= 10; ++k) {
        const double xk = res.minxvec[i] + k * (res.maxxvec[i] - res.minxvec[i]) / 10;
        const double dx = xk - res.meanxvec[i];
        // With an intercept the centre is written from the point of means, the place where the
        // band is narrowest: there dx = 0 and the half-width is t sqrt(s2 / n). Through the origin
        // the width shrinks to 0 at x = 0.
        const double centre = zeroInter ? a * xk : res.meanyvec[i] + a * dx;
        const double h = zeroInter ? t * std::sqrt(s2 * xk * xk / res.sxxvec[i])
                                   : t * std::sqrt(s2 * (1.0 / n + dx * dx / ((n - 1) * res.sxvec[i] * res.sxvec[i])));
        x[k + 1] = xk;
        lo[k + 1] = centre - h;
        hi[k + 1] = centre + h;
    }
}

namespace {

// The half-width of the 95 % prediction interval of a new observation at x:
// t s sqrt(1 + 1/n + (x - mean)^2 / Sxx) about the centred sum of squares,
// or t s sqrt(1 + x^2 / sum x^2) through the origin.
double predictionhalfwidth(const LinmodResults& res, int i, bool zeroInter, double x) {
    const int n = res.n1vec[i];
    double t = 0;
    tquantile(0.025, zeroInter ? n - 1 : n - 2, t);
    t = std::fabs(t);
    if (zeroInter) return t * std::sqrt(res.s2vec[i] * (1 + x * x / res.sxxvec[i]));
    const double see = res.SEEvec[i], dx = x - res.meanxvec[i];
    const double sxxc = (n - 1) * res.sxvec[i] * res.sxvec[i];
    return t * see * std::sqrt(1 + 1.0 / n + dx * dx / sxxc);
}

}  // namespace

// Same grid and centre as regressionband, but with the wider interval for a single new
// observation, whose own scatter adds the 1 under the root.
void forecastband(const LinmodResults& res, int i, bool zeroInter, TarrayD& x, TarrayD& lo, TarrayD& hi) {
    x.setlength(12);
    lo.setlength(12);
    hi.setlength(12);
    const double a = res.bvec[i];
    for (int k = 0; k <= 10; ++k) {
        const double xk = res.minxvec[i] + k * (res.maxxvec[i] - res.minxvec[i]) / 10;
        const double centre = zeroInter ? a * xk : res.meanyvec[i] + a * (xk - res.meanxvec[i]);
        const double h = predictionhalfwidth(res, i, zeroInter, xk);
        x[k + 1] = xk;
        lo[k + 1] = centre - h;
        hi[k + 1] = centre + h;
    }
}

// Copies the stored band and recreates its x positions. Entries are MISSING when no replicate
// succeeded, so the caller has to expect that.
void bootstrapband(const LinmodResults& res, int i, TarrayD& x, TarrayD& lo, TarrayD& hi) {
    x.setlength(22);
    lo.setlength(22);
    hi.setlength(22);
    for (int k = 0; k <= 20; ++k) {
        x[k + 1] = res.minxvec[i] + k * (res.maxxvec[i] - res.minxvec[i]) / 20;
        lo[k + 1] = res.bootconflo[i][k + 1];
        hi[k + 1] = res.bootconfhi[i][k + 1];
    }
}

// Works on row 1 only, so the fit must have been stored there. x has to be on the fitted scale, a
// logarithm after a log-log fit, and y and its limits come back on that scale.
Prediction predict(const LinmodResults& res, bool zeroInter, double x) {
    Prediction p;
    p.y = res.avec[1] + res.bvec[1] * x;
    const double h = predictionhalfwidth(res, 1, zeroInter, x);
    p.lo = p.y - h;
    p.hi = p.y + h;
    return p;
}

namespace {

QString title(const LinmodOptions& opt, const QString& item) {
    return "<b>" + QString(regressionMethodNames[static_cast<int>(opt.method)]) + ": " + item +
           (opt.loglog ? ", log-log transformed" : "") + "</b>";
}

}  // namespace

// The report calls the slope a and the intercept b, while the stored vectors are the other way
// round: bvec, sigbvec, blovec and bhivec belong to the slope, the avec family to the intercept.
QString statsreport(const LinmodResults& res, int i, const LinmodOptions& opt, const QString& item,
                    const NumFormat& fmt) {
    auto f = [&fmt](double v) { return fmt(v, 5); };
    const bool robust = opt.method == RegressionMethod::Robust;
    QString s = title(opt, item) + "<br><br>";
    s += "<b>Slope <i>a</i>:</b><ind x=\"100\">" + f(res.bvec[i]);
    if (!robust)
        s += "<ind x=\"200\"><b>Std. error <i>a</i>:</b><ind x=\"300\">" + f(res.sigbvec[i]) + "<br>" +
             "<ind x=\"50\"><b><i>t</i>:</b><ind x=\"100\">" + f(res.atvec[i]) +
             "<ind x=\"200\"><b><i>p</i> (slope):</b><ind x=\"300\">" + f(res.apvec[i]);
    s += "<br><b>Intercept <i>b</i>:</b><ind x=\"100\">" + f(res.avec[i]);
    if (!robust) s += "<ind x=\"200\"><b>Std. error <i>b</i>:</b><ind x=\"300\">" + f(res.sigavec[i]);
    s += "<br><br>";
    // Prais-Winsten fits are not bootstrapped, so their limits would be leftovers; rho is printed
    // in that place.
    if (opt.method != RegressionMethod::Prais)
        s += "<b>95% bootstrapped confidence intervals (<i>N</i>=1999):</b><br>"
             "<b>Slope <i>a</i>:</b><ind x=\"100\">(" +
             f(res.blovec[i]) + ", " + f(res.bhivec[i]) + ")<br>" + "<b>Intercept <i>b</i>:</b><ind x=\"100\">(" +
             f(res.alovec[i]) + ", " + f(res.ahivec[i]) + ")<br><br>";
    else
        s += "<b><i>rho</i>:</b><ind x=\"100\">" + f(res.rhovec[i]) + "<br><br>";
    const double r = res.rvec[i];
    s += "<b>Correlation:</b><br>";
    s += "<b><i>r</i>:</b><ind x=\"100\">" + f(r) + "<br>";
    s += "<b><i>r</i><sup>2</sup>:</b><ind x=\"100\">" + f(r * r) + "<br>";
    s += "<b><i>t</i>:</b><ind x=\"100\">" + f(res.tvec[i]) + "<br>";
    s += "<b><i>p</i> (uncorr.):</b><ind x=\"100\">" + f(res.pvec[i]) + "<br>";
    s += "<b>Permutation <i>p</i>:</b><ind x=\"100\">" + f(res.ppermutvec[i]) + "<br>";
    return s;
}

QString anovareport(const LinmodResults& res, int i, const LinmodOptions& opt, const QString& item,
                    const NumFormat& fmt) {
    auto f = [&fmt](double v) { return fmt(v, 5); };
    QString s = title(opt, item) + "<br>";
    if (opt.zeroInter) s += "ANOVA table controversial for zero intercepts<br>";
    if (opt.method != RegressionMethod::OLS) s += "Meaning of ANOVA table uncertain for other than OLS regression<br>";
    s += "<br>";
    // Through the origin the regression sum is taken about 0, as slope times the sum of products.
    // For x = 1, 2, 3 and y = 2, 4, 5 least squares gives 44.64, and with the residual 0.36 it
    // adds up to 45, the sum of y squared.
    const double ssreg = opt.zeroInter ? res.bvec[i] * res.sumxyvec[i] : res.regSSvec[i];
    const double ssres = res.resSSvec[i];
    const int df = res.n1vec[i] - (opt.zeroInter ? 1 : 2);
    // One coefficient is tested, so the regression mean square equals its sum of squares. The
    // example above has 2 residual degrees of freedom and F = 250.
    const double F = ssreg / (ssres / df);
    // An F with 1 and df degrees of freedom is the square of a t with df, so this is the formula
    // of twotailedt with F in place of t * t.
    const double p = incbeta(df / 2.0, 0.5, df / (df + F));
    s += "<b><ind x=\"90\">SS<ind x=\"180\">df<ind x=\"250\">MS<ind x=\"340\">F<ind x=\"430\">p</b><br>";
    s += "<b>Regression</b><ind x=\"90\">" + f(ssreg) + "<ind x=\"180\">1<ind x=\"250\">" + f(ssreg) +
         "<ind x=\"340\">" + myfloat(F, 5, 2, 0) + "<ind x=\"430\">" + f(p) + "<br>";
    s += "<b>Residual</b><ind x=\"90\">" + f(ssres) + "<ind x=\"180\">" + QString::number(df) + "<ind x=\"250\">" +
         f(ssres / df) + "<br>";
    s += "<b>Total SS</b><ind x=\"90\">" + f(ssreg + ssres) + "<br>";
    return s;
}

QString residualreport(const LinmodResults& res, int i, const NumFormat& fmt) {
    auto f = [&fmt](double v) { return fmt(v, 5); };
    // Covers the statistics that residualstats may leave as MISSING, so that the marker value is
    // not printed as a number.
    auto orNA = [&f](double v, const char* end) {
        return ismissing(v) ? QString("Not available") + end : f(v) + end;
    };
    QString s = "<b>Std. error of estimate:</b><br>" + f(res.SEEvec[i]) + "<br><br>";
    s += "<b>Durbin-Watson statistic:</b><br>" + orNA(res.durbinvec[i], "<br>");
    s += "<b><i>p</i> (no pos. autocorr.):</b><br>" + orNA(res.durbinpvec[i], "<br><br>");
    s += "<b>Breusch-Pagan statistic:</b><br>" + orNA(res.breuschvec[i], "<br>");
    s += "<b><i>p</i> (homoskedastic):</b><br>" + orNA(res.breuschpvec[i], "<br>");
    return s;
}

}  // namespace stelk
