/*
 * Fits a model curve to data pairs by damped least-squares steps. lmminimize owns the residual
 * vector, runs lmcore and turns its result into a status. Each outer pass of lmcore builds a
 * Jacobian from repeated lmresiduals calls, factorises it with qrfactorize and tests the gradient;
 * its inner loop takes a step of limited length from lmstep, which solves damped systems with
 * qrsolvediag, and accepts or rejects it. One array holds in turn the Jacobian, the reflectors
 * with R, and R with S below it, so the order of these calls matters. Data arrays are read from
 * index 1, work vectors from 0.
 */
#include "levmar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "nlmessage.h"

namespace stelk {

namespace {

constexpr double MACHEP = 5.55e-17;   // relative machine precision as the tests use it
constexpr double DWARF = 1e-323;      // smallest norm treated as an exact fit
// Below this a square would fall under about 1e-320, where doubles have lost nearly all their
// digits, so euclidnorm scales such values before squaring them.
constexpr double SQRT_DWARF = 1e-160;
constexpr double SQRT_GIANT = 1e150;

// The smaller and the larger of two doubles, the first on ties.
inline double lmfmin(double a, double b) { return b < a ? b : a; }
inline double lmfmax(double a, double b) { return b > a ? b : a; }

inline double sq(double x) { return x * x; }

// Fifteen significant digits need at most 22 characters, sign and exponent included, so the buffer
// of 40 cannot be overrun.
std::string generalnumber(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", x);
    return buf;
}

// Householder QR of the m x n matrix a (column by column, column j at a + j*m)
// with column pivoting: ipvt[j] is the original column now at position j,
// rdiag the diagonal of R, acnorm the original column norms.
void qrfactorize(std::int32_t m, std::int32_t n, double* a, std::int32_t* ipvt, double* rdiag, double* acnorm,
                 double* wa) {
    // The index is widened before the multiplication, so j * m is not limited to the 32-bit range.
    auto col = [&](std::int32_t j) { return a + static_cast<std::size_t>(j) * m; };
    for (std::int32_t j = 0; j < n; ++j) {
        // The norms are taken before any column moves, so acnorm stays in original column order
        // and has to be read through ipvt. rdiag holds the norm of what is left of each column, wa
        // the value at its last full computation.
        acnorm[j] = euclidnorm(m, col(j));
        rdiag[j] = acnorm[j];
        wa[j] = rdiag[j];
        ipvt[j] = j;
    }
    const std::int32_t minmn = std::min(m, n);
    for (std::int32_t j = 0; j < minmn; ++j) {
        std::int32_t kmax = j;
        for (std::int32_t k = j + 1; k < n; ++k)
            if (rdiag[k] > rdiag[kmax]) kmax = k;
        if (kmax != j) {
            std::swap_ranges(col(j), col(j) + m, col(kmax));
            // Only position kmax needs the old norm of column j: the entry at j is overwritten
            // with R's diagonal at the end of the pass.
            rdiag[kmax] = rdiag[j];
            wa[kmax] = wa[j];
            std::swap(ipvt[j], ipvt[kmax]);
        }
        double* cj = col(j);
        double ajnorm = euclidnorm(m - j, cj, j);
        // The pivot was the largest remaining column, so nothing is left to reflect. cj[j] stays
        // 0, which lmcore later reads as "no reflector here".
        if (ajnorm == 0) {
            rdiag[j] = 0;
            continue;
        }
        // Taking the sign of cj[j] makes the scaled entry non-negative, so adding 1 cannot cancel
        // and the divisor cj[j] lies between 1 and 2. Example: the column (3, 4) has norm 5,
        // becomes the reflector (1.6, 0.8), and the diagonal of R is -5.
        if (cj[j] < 0) ajnorm = -ajnorm;
        for (std::int32_t i = j; i < m; ++i) cj[i] /= ajnorm;
        cj[j] += 1;
        for (std::int32_t k = j + 1; k < n; ++k) {
            double* ck = col(k);
            double sum = 0;
            for (std::int32_t i = j; i < m; ++i) sum += cj[i] * ck[i];
            const double temp = sum / cj[j];
            for (std::int32_t i = j; i < m; ++i) ck[i] -= temp * cj[i];
            if (rdiag[k] == 0) continue;
            const double t = ck[j] / rdiag[k];
            // The remaining norm is updated without a new pass over the column: with norm 5 and an
            // entry of 3 moved into R, t is 0.6 and 5 * 0.8 = 4 is left. The max with 0 keeps
            // rounding from producing the root of a negative number.
            rdiag[k] *= std::sqrt(lmfmax(0.0, 1.0 - t * t));
            // Once the norm has shrunk to about 3e-8 of its last computed value, the repeated
            // updates have lost their accuracy to cancellation, so it is summed afresh from the
            // rows below j.
            if (0.05 * sq(rdiag[k] / wa[k]) <= MACHEP) {
                rdiag[k] = euclidnorm(m - j - 1, ck, j + 1);
                wa[k] = rdiag[k];
            }
        }
        rdiag[j] = -ajnorm;
    }
}

// Solves min |(A; D) x - (b; 0)| given the QR factors of A P (R in the upper
// triangle of r, leading dimension ldr) and Q^T b in qtb, eliminating the
// diagonal D (diag, in original order) by Givens rotations. The lower
// triangle of r receives the transposed triangular factor S and sdiag its
// diagonal; r's upper triangle and diagonal are kept.
void qrsolvediag(std::int32_t n, double* r, std::int32_t ldr, const std::int32_t* ipvt, const double* diag,
                 const double* qtb, double* x, double* sdiag, double* wa) {
    auto R = [&](std::int32_t i, std::int32_t j) -> double& { return r[static_cast<std::size_t>(j) * ldr + i]; };
    for (std::int32_t j = 0; j < n; ++j) {
        // The rotations work on this copy in the lower triangle, and x keeps the diagonal
        // meanwhile. The upper triangle therefore survives, and lmstep can try several parameters
        // on one factorisation.
        for (std::int32_t i = j; i < n; ++i) R(i, j) = R(j, i);
        x[j] = R(j, j);
        wa[j] = qtb[j];
    }
    for (std::int32_t j = 0; j < n; ++j) {
        const std::int32_t l = ipvt[j];
        if (diag[l] != 0) {
            // Entries before j already hold the finished diagonal of S; those from j on are
            // scratch for the row of D being eliminated, which fills in as the rotations proceed.
            for (std::int32_t k = j; k < n; ++k) sdiag[k] = 0;
            sdiag[j] = diag[l];
            double qtbpj = 0;
            for (std::int32_t k = j; k < n; ++k) {
                if (sdiag[k] == 0) continue;
                double sn, cs;
                // Dividing by the larger of the two keeps the quotient at most 1 in size, so its
                // square cannot overflow. Example: R = 3 and sdiag = 4 give cotan 0.75, sn 0.8 and
                // cs 0.6, and the new diagonal is 0.6 * 3 + 0.8 * 4 = 5.
                if (std::fabs(R(k, k)) < std::fabs(sdiag[k])) {
                    const double cotan = R(k, k) / sdiag[k];
                    sn = 0.5 / std::sqrt(0.25 + 0.25 * cotan * cotan);
                    cs = sn * cotan;
                } else {
                    const double tan = sdiag[k] / R(k, k);
                    cs = 0.5 / std::sqrt(0.25 + 0.25 * tan * tan);
                    sn = cs * tan;
                }
                R(k, k) = cs * R(k, k) + sn * sdiag[k];
                const double temp = cs * wa[k] + sn * qtbpj;
                // The row of D starts with right-hand side 0; each rotation moves part of wa[k]
                // into it, and this must use the old wa[k], hence temp.
                qtbpj = -sn * wa[k] + cs * qtbpj;
                wa[k] = temp;
                for (std::int32_t i = k + 1; i < n; ++i) {
                    const double t = cs * R(i, k) + sn * sdiag[i];
                    sdiag[i] = -sn * R(i, k) + cs * sdiag[i];
                    R(i, k) = t;
                }
            }
        }
        sdiag[j] = R(j, j);
        R(j, j) = x[j];
    }
    std::int32_t nsing = n;
    for (std::int32_t j = 0; j < n; ++j) {
        // From the first zero on the diagonal onwards the unknowns are set to 0, so the back
        // substitution never divides by zero.
        if (sdiag[j] == 0 && nsing == n) nsing = j;
        if (nsing < n) wa[j] = 0;
    }
    for (std::int32_t j = nsing - 1; j >= 0; --j) {
        double sum = 0;
        // R(i, j) with i > j is the copy below the diagonal, which now holds S transposed, so this
        // reads row j of S.
        for (std::int32_t i = j + 1; i < nsing; ++i) sum += R(i, j) * wa[i];
        wa[j] = (wa[j] - sum) / sdiag[j];
    }
    // The unknowns were solved in pivoted order; ipvt puts each back at its original parameter.
    for (std::int32_t j = 0; j < n; ++j) x[ipvt[j]] = wa[j];
}

// Levenberg-Marquardt parameter par for the trust region delta, and the
// step x that solves the damped system (More 1978, section 5).
void lmstep(std::int32_t n, double* r, std::int32_t ldr, const std::int32_t* ipvt, const double* diag,
            const double* qtb, double delta, double& par, double* x, double* sdiag, double* wa1, double* wa2) {
    auto R = [&](std::int32_t i, std::int32_t j) -> double& { return r[static_cast<std::size_t>(j) * ldr + i]; };
    // Gauss-Newton direction; a rank-deficient R gives a least-squares one.
    std::int32_t nsing = n;
    for (std::int32_t j = 0; j < n; ++j) {
        wa1[j] = qtb[j];
        if (R(j, j) == 0 && nsing == n) nsing = j;
        if (nsing < n) wa1[j] = 0;
    }
    for (std::int32_t j = nsing - 1; j >= 0; --j) {
        wa1[j] /= R(j, j);
        const double temp = wa1[j];
        // Column-wise back substitution: as soon as an unknown is known, its share is taken out of
        // all the rows above.
        for (std::int32_t i = 0; i < j; ++i) wa1[i] -= R(i, j) * temp;
    }
    for (std::int32_t j = 0; j < n; ++j) x[ipvt[j]] = wa1[j];

    std::int32_t iter = 0;
    for (std::int32_t j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
    double dxnorm = euclidnorm(n, wa2);
    double fp = dxnorm - delta;
    // A full step up to 10 % longer than delta is accepted undamped. With delta 10, a scaled
    // length of 10.8 gives fp = 0.8, which is within 1, so par becomes 0.
    if (fp <= 0.1 * delta) {
        par = 0;
        return;
    }
    // Lower bound from the Newton step, when R has full rank.
    double parl = 0;
    // The bound is a Newton step from par = 0 on the excess length fp, and its slope needs a solve
    // with R transposed. A zero on R's diagonal would make that impossible, so the lower bound
    // then stays 0.
    if (nsing >= n) {
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t l = ipvt[j];
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
        }
        for (std::int32_t j = 0; j < n; ++j) {
            double sum = 0;
            for (std::int32_t i = 0; i < j; ++i) sum += R(i, j) * wa1[i];
            wa1[j] = (wa1[j] - sum) / R(j, j);
        }
        const double temp = euclidnorm(n, wa1);
        parl = fp / delta / temp / temp;
    }
    // Upper bound.
    for (std::int32_t j = 0; j < n; ++j) {
        // Forms the gradient, R transposed times qtb, with each entry divided by its scale factor;
        // its norm over delta bounds the parameter from above.
        double sum = 0;
        for (std::int32_t i = 0; i <= j; ++i) sum += R(i, j) * qtb[i];
        wa1[j] = sum / diag[ipvt[j]];
    }
    const double gnorm = euclidnorm(n, wa1);
    double paru = gnorm / delta;
    if (paru == 0) paru = DWARF / lmfmin(delta, 0.1);
    // The search starts from the parameter of the previous call, moved into the bounds, since
    // successive steps tend to need similar damping.
    par = lmfmax(par, parl);
    par = lmfmin(par, paru);
    if (par == 0) par = gnorm / dxnorm;

    for (;;) {
        ++iter;
        if (par == 0) par = lmfmax(DWARF, 0.001 * paru);
        const double temp = std::sqrt(par);
        // The damping enters as extra rows sqrt(par) * D, so that squaring them in the
        // least-squares problem gives par * D^2.
        for (std::int32_t j = 0; j < n; ++j) wa1[j] = temp * diag[j];
        qrsolvediag(n, r, ldr, ipvt, wa1, qtb, x, sdiag, wa2);
        for (std::int32_t j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
        dxnorm = euclidnorm(n, wa2);
        const double fpold = fp;
        fp = dxnorm - delta;
        // Ends when the length is within 10 % of delta, after ten tries, or when without a lower
        // bound the step was already too short and has not grown.
        if (std::fabs(fp) <= 0.1 * delta || (parl == 0 && fp <= fpold && fpold < 0) || iter == 10) break;
        // Newton correction.
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t l = ipvt[j];
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
        }
        for (std::int32_t j = 0; j < n; ++j) {
            // Forward substitution with S transposed, taken from sdiag and the part of r below the
            // diagonal as the last qrsolvediag call left them.
            wa1[j] /= sdiag[j];
            const double t = wa1[j];
            for (std::int32_t i = j + 1; i < n; ++i) wa1[i] -= R(i, j) * t;
        }
        const double t = euclidnorm(n, wa1);
        const double parc = fp / delta / t / t;
        // A step still too long means par is too small and raises the lower bound; one too short
        // lowers the upper bound.
        if (fp > 0) parl = lmfmax(parl, par);
        if (fp < 0) paru = lmfmin(paru, par);
        par = lmfmax(parl, par + parc);
    }
}

bool allfinite(const std::vector<double>& v, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// The iteration; returns the outcome (negative: stop) and leaves in fvec the
// residuals of the parameters left in par.
std::int32_t lmcore(std::int32_t n, std::vector<double>& par, std::int32_t m, std::vector<double>& fvec,
                    const TarrayD& x, const TarrayD& y, std::int32_t model, bool noconst, const lmcontrol& control,
                    std::int32_t& nfev, std::int32_t print) {
    nfev = 0;
    const std::int32_t maxfev = (n + 1) * control.patience;
    // Fewer data than parameters are refused, since the later loops read R's diagonal for all n
    // columns out of m rows. Nothing has been evaluated at this point, so par is unchanged.
    if (n < 1 || m < n || control.ftol < 0 || control.xtol < 0 || control.gtol < 0 || maxfev < 1 ||
        control.stepbound <= 0 || !lmmodelknown(model))
        return 10;
    if (par.size() < static_cast<std::size_t>(n)) throw TarrayBoundsError(n - 1, par.size());
    // The pairs occupy slots 1..m, so an array needs length m + 1 at least.
    if (x.length() <= static_cast<std::size_t>(m)) throw TarrayBoundsError(m, x.length());
    if (y.length() <= static_cast<std::size_t>(m)) throw TarrayBoundsError(m, y.length());

    const std::size_t N = static_cast<std::size_t>(n), M = static_cast<std::size_t>(m);
    std::vector<double> diag(N, 1.0), qtf(N), wa1(N), wa2(N), wa3(N), wa4(M), fjac(N * M);
    std::vector<std::int32_t> ipvt(N);
    // Copying the whole vector carries along entries beyond the n fitted ones, so the model sees
    // them unchanged at every trial.
    std::vector<double> trial(par);
    const double eps = std::sqrt(lmfmax(control.epsilon, MACHEP));
    std::int32_t stop = 0;
    auto evaluate = [&](const std::vector<double>& p, std::vector<double>& f, std::int32_t stage, std::int32_t iter) {
        lmresiduals(p, m, f, x, y, stop, model, noconst);
        ++nfev;
        // The values printed are those of this evaluation, so during a Jacobian or a trial step
        // they are the shifted or tried parameters, not the accepted ones.
        if (print) lmprintout(n, p, m, f, control.printflags, stage, iter, nfev);
    };

    // Residuals that are not numbers at the start or in a Jacobian column
    // would only carry not-a-number through every test until the evaluation
    // limit: the fit stops at once instead.
    evaluate(par, fvec, 0, 0);
    if (stop < 0) return stop;
    if (!allfinite(fvec, m)) return -1;
    double fnorm = euclidnorm(m, fvec.data());
    if (fnorm <= DWARF) return 0;

    double lmpar = 0, delta = 0, xnorm = 0;
    for (std::int32_t iter = 0;; ++iter) {
        // a. Forward-difference Jacobian.
        for (std::int32_t j = 0; j < n; ++j) {
            const double temp = par[j];
            // The step is relative to the parameter, with a floor so that a zero parameter still
            // moves. With epsilon 1e-14, eps is 1e-7: a parameter of 2 moves by 2e-7, one of 0 by
            // 1e-14.
            const double step = lmfmax(eps * eps, eps * std::fabs(temp));
            par[j] = temp + step;
            evaluate(par, wa4, 1, iter);
            // Restored before the checks below, so that a return from here leaves the accepted
            // parameters in par.
            par[j] = temp;
            if (stop < 0) return stop;
            if (!allfinite(wa4, m)) return -1;
            double* cj = fjac.data() + j * M;
            for (std::int32_t i = 0; i < m; ++i) cj[i] = (wa4[i] - fvec[i]) / step;
        }
        // b. QR with column pivoting.
        qrfactorize(m, n, fjac.data(), ipvt.data(), wa1.data(), wa2.data(), wa3.data());
        // c. Scale factors and the initial trust region.
        if (iter == 0) {
            // A column of zeros, a parameter without effect at the start, gets scale 1, because
            // lmstep divides by the scale factors.
            if (control.scaling == 1)
                for (std::int32_t j = 0; j < n; ++j) diag[j] = wa2[j] == 0 ? 1.0 : wa2[j];
            for (std::int32_t j = 0; j < n; ++j) wa3[j] = diag[j] * par[j];
            xnorm = euclidnorm(n, wa3.data());
            delta = control.stepbound * xnorm;
            if (delta == 0) delta = control.stepbound;
        } else if (control.scaling == 1) {
            // Scale factors only grow, so a column that becomes small for a while does not loosen
            // the limit on its parameter.
            for (std::int32_t j = 0; j < n; ++j) diag[j] = lmfmax(diag[j], wa2[j]);
        }
        // d. Q^T residuals; R's diagonal goes back into the factor.
        std::copy(fvec.begin(), fvec.begin() + m, wa4.begin());
        for (std::int32_t j = 0; j < n; ++j) {
            double* cj = fjac.data() + j * M;
            // Applies the stored reflectors in the order they were made, turning wa4 into Q^T
            // times the residuals. The diagonal can take R's value only afterwards, since until
            // then it belongs to the reflector.
            if (cj[j] != 0) {
                double sum = 0;
                for (std::int32_t i = j; i < m; ++i) sum += cj[i] * wa4[i];
                const double temp = -sum / cj[j];
                for (std::int32_t i = j; i < m; ++i) wa4[i] += cj[i] * temp;
            }
            cj[j] = wa1[j];
            qtf[j] = wa4[j];
        }
        // e. Gradient test: cosine between residuals and Jacobian columns.
        double gnorm = 0;
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t l = ipvt[j];
            if (wa2[l] == 0) continue;
            double sum = 0;
            const double* cj = fjac.data() + j * M;
            // R's column times Q^T f equals the Jacobian column times f, so the cosine needs only
            // j + 1 terms. fnorm cannot be 0 here, as an exact fit has already returned.
            for (std::int32_t i = 0; i <= j; ++i) sum += cj[i] * (qtf[i] / fnorm);
            gnorm = lmfmax(gnorm, std::fabs(sum / wa2[l]));
        }
        if (gnorm <= control.gtol) return 4;

        // f. Inner loop: trial steps until one reduces the sum of squares.
        double ratio = 0;
        do {
            // The call uses wa2 and wa4 as work space, so the column norms are gone after it; the
            // next factorisation supplies new ones.
            lmstep(n, fjac.data(), m, ipvt.data(), diag.data(), qtf.data(), delta, lmpar, wa1.data(), wa2.data(),
                   wa3.data(), wa4.data());
            for (std::int32_t j = 0; j < n; ++j) {
                // lmstep solves J x = f for the residuals f, and the step that reduces them is -x.
                wa1[j] = -wa1[j];
                trial[j] = par[j] + wa1[j];
                wa3[j] = diag[j] * wa1[j];
            }
            const double pnorm = euclidnorm(n, wa3.data());
            // True only at the first trial, after one starting evaluation and n for the Jacobian.
            // It cuts the generous initial region down to the length of the step actually taken.
            if (nfev <= 1 + n) delta = lmfmin(delta, pnorm);

            evaluate(trial, wa4, 2, iter);
            if (stop < 0) return stop;
            // A step into a region where the model is not finite is a failed
            // step like any other that increases the sum of squares.
            double fnorm1 = euclidnorm(m, wa4.data());
            if (!std::isfinite(fnorm1)) fnorm1 = HUGE_VAL;

            double actred = -1;
            // The relative reduction of the sum of squares: norms 10 and then 8 give 1 - 0.64 =
            // 0.36. A norm ten times larger or more, infinity included, keeps the -1 and is not
            // squared.
            if (0.1 * fnorm1 < fnorm) actred = 1 - sq(fnorm1 / fnorm);
            // Multiplies R by the pivoted step for the reduction the linear model predicts.
            // Clearing wa3[j] inside the loop is enough, because column j reaches no entry beyond
            // j.
            for (std::int32_t j = 0; j < n; ++j) {
                wa3[j] = 0;
                const double temp = wa1[ipvt[j]];
                const double* cj = fjac.data() + j * M;
                for (std::int32_t i = 0; i <= j; ++i) wa3[i] += cj[i] * temp;
            }
            const double temp1 = euclidnorm(n, wa3.data()) / fnorm;
            const double temp2 = std::sqrt(lmpar) * pnorm / fnorm;
            const double prered = temp1 * temp1 + temp2 * temp2 / 0.5;
            const double dirder = -(temp1 * temp1 + temp2 * temp2);
            ratio = prered != 0 ? actred / prered : 0;

            if (ratio <= 0.25) {
                // After an increase the factor is the minimum of a parabola along the step: actred
                // and dirder both -0.5 give 0.25 / 0.75, so the region shrinks to a third and
                // lmpar triples. The factor stays between 0.1 and 0.5.
                double temp = actred >= 0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
                if (0.1 * fnorm1 >= fnorm || temp < 0.1) temp = 0.1;
                delta = temp * lmfmin(delta, pnorm / 0.1);
                lmpar /= temp;
            } else if (lmpar == 0 || ratio >= 0.75) {
                delta = pnorm / 0.5;
                lmpar *= 0.5;
            }
            // Only here do par, fvec and fnorm change, and they change together, so after a
            // rejected step they still describe the last accepted point.
            if (ratio >= 1e-4) {
                for (std::int32_t j = 0; j < n; ++j) {
                    par[j] = trial[j];
                    wa2[j] = diag[j] * par[j];
                }
                std::copy(wa4.begin(), wa4.begin() + m, fvec.begin());
                xnorm = euclidnorm(n, wa2.data());
                fnorm = fnorm1;
            }
            if (fnorm <= DWARF) return 0;
            std::int32_t info = 0;
            if (std::fabs(actred) <= control.ftol && prered <= control.ftol && 0.5 * ratio <= 1) info = 1;
            // Adding 2 makes 3 when both tests hold.
            if (delta <= control.xtol * xnorm) info += 2;
            if (info != 0) return info;
            // Tested after the convergence tests, so a fit that converges on its last permitted
            // evaluation is reported as converged. The evaluations inside a Jacobian are not
            // checked against the limit.
            if (nfev >= maxfev) return 5;
            if (std::fabs(actred) <= MACHEP && prered <= MACHEP && 0.5 * ratio <= 1) return 6;
            if (delta <= MACHEP * xnorm) return 7;
            if (gnorm <= MACHEP) return 8;
        } while (ratio < 1e-4);
    }
}

}  // namespace

double euclidnorm(std::int32_t n, const double* values, std::int32_t offset) {
    if (n <= 0) return 0;
    const double* v = values + offset;
    double s1 = 0, s2 = 0, s3 = 0, x1max = 0, x3max = 0;
    // Dividing by n keeps the sum of up to n squares below 1e300.
    const double agiant = SQRT_GIANT / n;
    for (std::int32_t i = 0; i < n; ++i) {
        const double xabs = std::fabs(v[i]);
        if (xabs > SQRT_DWARF) {
            if (xabs < agiant) {
                s2 += xabs * xabs;
            } else if (xabs > x1max) {
                // The large values are summed relative to the largest so far, and the sum is
                // rescaled when a larger one comes. Example: 3e200 then 4e200 gives s1 = 1 +
                // 0.75^2 = 1.5625, and the norm is 4e200 * 1.25 = 5e200.
                const double t = x1max / xabs;
                s1 = 1 + s1 * t * t;
                x1max = xabs;
            } else {
                const double t = xabs / x1max;
                s1 += t * t;
            }
        } else if (xabs > x3max) {
            const double t = x3max / xabs;
            s3 = 1 + s3 * t * t;
            x3max = xabs;
        } else if (xabs != 0) {
            const double t = xabs / x3max;
            s3 += t * t;
        }
    }
    // Next to a value above agiant the tiny ones cannot change the result, so s3 is left out.
    // Dividing by x1max twice avoids squaring it.
    if (s1 != 0) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
    if (s2 != 0) {
        if (s2 >= x3max) return std::sqrt(s2 * (1 + (x3max / s2) * (x3max * s3)));
        return std::sqrt(x3max * ((s2 / x3max) + (x3max * s3)));
    }
    return x3max * std::sqrt(s3);
}

bool lmmodelknown(std::int32_t model) { return (model >= 2 && model <= 9) || model == 99; }

void lmresiduals(const std::vector<double>& par, std::int32_t ndat, std::vector<double>& residuals, const TarrayD& x,
                 const TarrayD& y, std::int32_t& /*stop*/, std::int32_t model, bool noconst) {
    if (residuals.size() < static_cast<std::size_t>(std::max(ndat, 0))) residuals.resize(static_cast<std::size_t>(ndat));
    if (!lmmodelknown(model)) return;
    // Parameters are read with at(), so a vector too short for the chosen model throws instead of
    // being read past its end. With noconst the constant term is not read and may be absent.
    const double a = par.at(0);
    for (std::int32_t i = 1; i <= ndat; ++i) {
        const double xi = x[i];
        double f = 0;
        switch (model) {
            case 2:
                f = a * std::pow(xi, par.at(1)) + (noconst ? 0.0 : par.at(2));
                break;
            case 3:
                f = a * std::exp(par.at(1) * xi) + (noconst ? 0.0 : par.at(2));
                break;
            case 4:
                f = a * (1.0 - par.at(1) * std::exp(-par.at(2) * xi));
                break;
            case 5:
                f = a * xi / (par.at(1) + xi);
                break;
            case 6:
                f = a / (par.at(1) * std::exp(-par.at(2) * xi) + 1.0);
                break;
            case 7: {
                const double g = par.at(2) * xi;
                // Both caps keep the nested exponentials finite: e^70 is about 2.5e30, whereas an
                // uncapped exponent above about 709 would overflow.
                double h = par.at(1) * std::exp(std::min(g, 70.0));
                h = std::min(h, 70.0);
                f = a * std::exp(h);
                break;
            }
            case 8: {
                const double c = par.at(2);
                f = a * std::exp(-sq(xi - par.at(1)) / (2.0 * c * c));
                break;
            }
            case 9: {
                // At x = b the power is 1 and p is 2, so the curve lies midway between a and d.
                // For positive b and c, x = 0 makes p infinite and the curve equals d.
                const double p = std::pow(par.at(1) / xi, par.at(2)) + 1.0;
                f = noconst ? a / p : par.at(3) + (a - par.at(3)) / p;
                break;
            }
            case 99:
                f = 1.0 / (a * std::pow(xi, 2.0 * par.at(1)) + 1.0);
                break;
        }
        // Data minus model: the Jacobian in lmcore is that of these residuals, so its sign and
        // that of the step depend on this order.
        residuals[static_cast<std::size_t>(i - 1)] = y[i] - f;
    }
}

void lmprintout(std::int32_t npar, const std::vector<double>& par, std::int32_t ndat,
                const std::vector<double>& residuals, std::int32_t printflags, std::int32_t stage,
                std::int32_t iteration, std::int32_t nfev) {
    // The bits are tested independently and may be combined; with printflags 0 nothing is printed
    // even when the caller asks for output.
    if (printflags & 1) {
        switch (stage) {
            case 0:
                nlmessage("starting minimization");
                break;
            case 1:
                nlmessage("determining gradient (iteration " + std::to_string(iteration) + ")");
                break;
            case 2:
                nlmessage("trying step in gradient direction");
                break;
            case -1:
                nlmessage("terminated after " + std::to_string(nfev) + " evaluations");
                break;
        }
    }
    if (printflags & 2) {
        nlmessage("par:");
        for (std::int32_t i = 0; i < npar; ++i) nlmessage(generalnumber(par.at(static_cast<std::size_t>(i))));
        nlmessage("=> " + generalnumber(euclidnorm(ndat, residuals.data())));
    }
    if ((printflags & 8) || ((printflags & 4) && stage == -1)) {
        nlmessage("residuals:");
        for (std::int32_t i = 0; i < ndat; ++i)
            nlmessage("fvec[" + std::to_string(i) + "]=" + generalnumber(residuals.at(static_cast<std::size_t>(i))));
    }
}

const char* lmfailure(std::int32_t outcome) {
    switch (outcome) {
        case 5: return "Fit did not converge";
        case 10:
        case 11: return "Fit failed";
        // Every other number, known or not, also gives a null pointer, so callers must test for it
        // before using the text.
        default: return nullptr;
    }
}

void lmminimize(std::int32_t npar, std::vector<double>& par, const TarrayD& x, const TarrayD& y, std::int32_t ndat,
                std::int32_t model, bool noconst, const lmcontrol& control, lmstatus& status, std::int32_t print) {
    status.outcome = 0;
    // A negative ndat would turn into a huge size; it is taken as 0 here and refused by lmcore.
    // The zeros also mean that outcome 10 reports a norm of 0, so fnorm says nothing about the fit
    // unless outcome is looked at too.
    std::vector<double> fvec(static_cast<std::size_t>(std::max(ndat, 0)), 0.0);
    std::int32_t outcome = lmcore(npar, par, ndat, fvec, x, y, model, noconst, control, status.nfev, print);
    if (print) lmprintout(npar, par, ndat, fvec, control.printflags, -1, 0, status.nfev);
    status.fnorm = euclidnorm(ndat, fvec.data());
    // lmcore's negative stop values become the single public outcome 11.
    status.outcome = outcome < 0 ? 11 : outcome;
}

}  // namespace stelk
