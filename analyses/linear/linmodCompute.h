// The compute half of the bivariate regression window: one straight line
// y = a x + b per x-y pair by ordinary least squares, reduced major axis,
// major axis, least trimmed squares or Prais-Winsten, with the correlation
// and its permutation test, bootstrap limits and band, ANOVA sums of squares
// and the residual diagnostics (standard error of estimate, Breusch-Pagan,
// Durbin-Watson with its exact probability), and the report texts.
//
// Results live in LinmodResults, one slot per pair, kept between
// computations: a pair whose fit fails keeps the estimates of its previous
// computation (zero the first time).
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <string>

#include "forms/analysiscommon.h"
#include "numlib/arrays.h"

namespace stelk {

enum class RegressionMethod { OLS = 0, RMA = 1, MA = 2, Robust = 3, Prais = 4 };
// The radio captions ("Ordinary LS", ...) and the report titles
// ("Ordinary Least Squares Regression", ...), by method.
extern const std::array<const char*, 5> regressionMethodCaptions;
extern const std::array<const char*, 5> regressionMethodNames;

struct LinmodOptions {
    RegressionMethod method = RegressionMethod::OLS;  // the estimator
    bool zeroInter = false;                           // line through the origin
    bool loglog = false;                              // fit log10 y on log10 x
};

// Per-pair results, slots 1..numreg (slot 0 unused). avec is the intercept,
// bvec the slope. MISSING in the diagnostics means "not available".
struct LinmodResults {
    int numreg = 0;
    TarrayD avec, bvec, sigavec, sigbvec, atvec, apvec;
    TarrayD alovec, ahivec, blovec, bhivec;
    TarrayD minxvec, maxxvec, meanxvec, meanyvec, sxvec, sxxvec, s2vec;
    TarrayD rvec, tvec, pvec, ppermutvec, rhovec;
    TarrayD regSSvec, resSSvec, sumxyvec;
    TarrayD SEEvec, durbinvec, durbinpvec, breuschvec, breuschpvec;
    TarrayI n1vec;
    TarrayDD bootconflo, bootconfhi;  // numreg + 1 rows of 22, entries 1..21
    // Sizes every vector for numreg pairs; slots that did not exist are 0.
    void resize(int numreg);
};

// The moments compute accumulates per pair for the comparison of slopes.
struct PairAccumulators {
    TarrayD s2xi, s2yi, sxyi, sumxx, sumyy, sumx, sumy;
    void resize(int numreg);
};

// How the compute half talks to its window: error dialogs, and the bootstrap
// loop's busy state and progress. Empty hooks do nothing (begin: proceed).
struct RegressHooks {
    std::function<void(const std::string&)> message;
    std::function<bool()> bootbegin;    // false: a bootstrap already runs
    std::function<void()> bootend;
    std::function<void(int percent)> progress;  // every 200 replicates, and at the pace of SteadyProgress between
    void say(const std::string& text) const {
        if (message) message(text);
    }
};

inline constexpr int bootReplicates = 1999;
inline constexpr int permutations = 9999;

// Why the points (x[i], y[i]), i = 1..n, cannot be fitted: fewer than 3
// ("At least 3 value pairs must be given": no residual degree of freedom
// for the tests), all x equal ("Zero variance on X") or all y equal ("Zero
// variance on Y"); empty when they can. Equality is exact, so that values
// whose mean rounds away from them still count as constant.
std::string pairrefusal(const TarrayD& x, const TarrayD& y, int n);

// Fits pair regnum to the points (vec1[i], vec2[i]), i = 1..n, no missing
// values, and stores every result of that pair. vec1bb, vec2bb receive the
// fitted x and y (log10 with Log-log) after a successful fit and are left
// empty otherwise. Returns the error flag (0 = fitted).
int oneregress(const TarrayD& vec1, const TarrayD& vec2, TarrayD& vec1bb, TarrayD& vec2bb, int n, int regnum,
               const LinmodOptions& opt, LinmodResults& res, PairAccumulators& acc, const RegressHooks& hooks);

// Prais-Winsten: ordinary least squares, then up to 10 passes of the lag-one
// autocorrelation rho of the residuals, the transformation with the first
// point scaled by sqrt(1 - rho^2) and a generalised least-squares refit.
// error is set to 1 when a pass cannot invert the cross products (its message
// is said once per failed pass).
void praiswinsten(const TarrayD& x, const TarrayD& y, int n, bool zeroInter, double& a0, double& a1, double& se0,
                  double& se1, double& rho, int& error, const RegressHooks& hooks);
// One generalised least-squares fit of the transformed points; false (outputs
// untouched) when the cross-product matrix is singular, which includes
// |rho| >= 1.
bool praislinreg(const TarrayD& xs, const TarrayD& ys, int n, bool zeroInter, double rho, double& beta0,
                 double& beta1, double& sig0, double& sig1);

// Bootstrap of pair whichreg: 1999 resamples refitted by opt.method (all
// but Prais-Winsten); basic (reflected) limits of intercept and slope, and
// the percentile band at 21 abscissae into bootconflo/hi. Returns false
// without writing anything when hooks.bootbegin refuses.
bool bootstrap(const TarrayD& vec1, const TarrayD& vec2, int whichreg, const LinmodOptions& opt, LinmodResults& res,
               double& alo, double& ahi, double& blo, double& bhi, double obsa, double obsb,
               const RegressHooks& hooks);

// Standard error of estimate, Breusch-Pagan and Durbin-Watson (exact
// probability for n <= 400) of the residuals of y = a x + b.
void residualstats(const TarrayD& x, const TarrayD& y, double a, double b, int regnum, LinmodResults& res);
// Pan's procedure (algorithm AS 153): P(sum (A[j] - A[0]) z_j^2 < 0) for
// the A[1..M] in monotone order, by N quadrature terms.
double GRADSOL(const TarrayD& A, int M, double C, int N);
// Regression and residual sums of squares of the fitted line.
void anovastats(const TarrayD& x, const TarrayD& y, double slope, double intercept, int regnum, LinmodResults& res);

// 95 % regression and forecast bands of pair i at 11 abscissae (Ordinary LS);
// bootstrap band at 21. x, lo, hi are resized to points + 1.
void regressionband(const LinmodResults& res, int i, bool zeroInter, TarrayD& x, TarrayD& lo, TarrayD& hi);
void forecastband(const LinmodResults& res, int i, bool zeroInter, TarrayD& x, TarrayD& lo, TarrayD& hi);
void bootstrapband(const LinmodResults& res, int i, TarrayD& x, TarrayD& lo, TarrayD& hi);

// Prediction of pair 1 at x (fitted units): the predicted y and its 95 %
// prediction limits.
struct Prediction {
    double y = 0, lo = 0, hi = 0;
};
Prediction predict(const LinmodResults& res, bool zeroInter, double x);

// The report texts of pair i; item is the pair selector's text.
QString statsreport(const LinmodResults& res, int i, const LinmodOptions& opt, const QString& item,
                    const NumFormat& fmt);
QString anovareport(const LinmodResults& res, int i, const LinmodOptions& opt, const QString& item,
                    const NumFormat& fmt);
QString residualreport(const LinmodResults& res, int i, const NumFormat& fmt);

}  // namespace stelk
