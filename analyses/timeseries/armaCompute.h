// Exact maximum-likelihood fitting of a zero-mean ARMA(p, q) model and the
// innovations of a series under given coefficients.
//
// Coefficients as the window shows them: x_t + a_1 x_{t-1} + ... + a_p
// x_{t-p} = e_t + b_1 e_{t-1} + ... + b_q e_{t-q} (alpha = a, beta = b, the
// negatives of the usual autoregressive coefficients). lkhood and wilson
// take the model as x_t - sum P_j x_{t-j} = e_t - sum Q_j e_{t-j} (P = -a,
// Q = -b). All arrays are indexed from 1.
//
// Methods: Tunnicliffe Wilson's autocovariances of an ARMA process (J. Roy.
// Statist. Soc. B 1979); Melard's fast recursions for the exact likelihood,
// a Kalman filter in Chandrasekhar form that switches to plain recursions
// once converged (Appl. Statist. 33, 1984, AS 197); a Nelder-Mead simplex
// (O'Neill, Appl. Statist. 20, 1971, AS 47) over the partial
// autocorrelations mapped to the real line, so that every point gives a
// stationary and invertible model.
#pragma once

#include <functional>
#include <vector>

#include "numlib/arrays.h"

namespace stelk {

// Work vectors shared by lkhood and wilson: 21 slots each, which bounds
// max(p, q + 1) to 20.
struct ArmaWork {
    TarrayD vw{TarrayD(21, 0.0)}, vl{TarrayD(21, 0.0)}, vk{TarrayD(21, 0.0)};
};

// a[1..p]: partial autocorrelations in, in place; out the coefficients of
// the Durbin-Levinson recursion with their signs changed.
void partar(TarrayD& a, int p);

// Autocovariances acf[k + 1] = gamma(k) (k = 0..ma - 1) with unit innovation
// variance and covariances cvli[k + 1] of x_t with e_{t-k}. ier: 0, 1..4 for
// inconsistent sizes, 5 for a partial autocorrelation of magnitude 1.
void wilson(const TarrayD& P, int np, const TarrayD& Q, int nq, TarrayD& acf, int ma, TarrayD& cvli, int mxpqp1,
            TarrayD& alph, int mxpq, int& ier);

// Innovations e[1..n] of y[1..n] (one-step prediction errors scaled to the
// innovation variance), their sum of squares S and F, the n-th root of the
// determinant of the covariance matrix over sigma^2, so that -2 log L =
// n (ln 2 pi + 1 + ln(S / n) + ln F). ier: -i after switching to the plain
// recursions at observation i; 8 when the prediction variance ratio falls
// to 1e-10; 9 for n <= 0; wilson's statuses.
void lkhood(const TarrayD& P, int np, const TarrayD& Q, int nq, const TarrayD& y, TarrayD& e, int n, double& sumsq,
            double& fact, ArmaWork& w, double tol, int& ier);

// -2 log L at the transformed parameters theta[1..p+q]; alpha and beta
// receive the coefficients (display signs), e the innovations, rv = S / n.
// tol: lkhood's switch to the plain recursions.
double armalk(const TarrayD& theta, int np, int nq, int n, const TarrayD& y, TarrayD& alpha, TarrayD& beta,
              TarrayD& e, ArmaWork& w, double& rv, int& ier, double tol = 0.0001);

// Innovations e[1..n] of y under alpha and beta (display signs, which are
// kept also when lkhood fails).
void myarmalk(int np, int nq, int n, const TarrayD& y, TarrayD& alpha, TarrayD& beta, TarrayD& e, ArmaWork& w,
              int& ier);

// Called at every likelihood evaluation of a search with -1, and with the
// percentage done between its stages: the place where a stop request ends
// the search by throwing (a check that costs nothing beside a likelihood).
using ArmaTick = std::function<void(int percent)>;

struct ArmaFit {
    int ier = 0;        // 0 or negative success, 1 budget exceeded, others lkhood's or wilson's
    double am2ll = 0;   // -2 log L at the end point
    double rv = 0;      // innovation variance S / n at the end point
    double vvar = 0;    // variance of the simplex values at convergence
    TarrayD alpha, beta;  // the end point's coefficients (display signs)
    TarrayD theta;        // the end point in the optimiser's coordinates
};

// The Nelder-Mead search from start[1..p+q] (usually zeros) with restarts
// after a local check of the end point; eps the convergence threshold on
// the variance of the simplex values, maxit the evaluation budget. On
// success the result holds the value and coefficients of the end point
// itself; when the budget runs out, theta holds the best vertex so far.
ArmaFit dtarma(TarrayD start, double eps, int maxit, const TarrayD& dat, int ny, int np, int nq,
               const ArmaTick& tick = {});

// The maximum-likelihood fit of the ARMA window. The simplex search alone
// stops short of the optimum at higher orders (its threshold on the spread
// of the vertex values is coarse, and the surface has several valleys), so
// it runs on a short budget from the white-noise model and from the
// Hannan-Rissanen estimate, each end point is refined by a quasi-Newton
// (BFGS) descent and checked by the simplex's probes; a third descent runs
// from the white-noise model over the moving-average coefficients
// themselves (where an optimum on the edge of invertibility is a finite
// point), and the best end point is kept. The value reported is armalk's at
// that point. ier: 0 on success, 1 when the descent was still gaining after
// its iterations, the failure of lkhood or wilson when no start gave a
// likelihood.
ArmaFit armafit(const TarrayD& dat, int ny, int np, int nq, const ArmaTick& tick = {});

}  // namespace stelk
