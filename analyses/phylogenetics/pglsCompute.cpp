/*
 * Turns a table of two variables and a tree into a regression that allows for shared ancestry, and
 * into likelihood curves over lambda. pglsrows renumbers the usable rows 1 to nred, and the
 * vectors and the covariance matrix all follow that numbering; buildCphyl gets from a leaf to its
 * matrix row through invindex. checktreerows has to pass before buildCphyl runs, because the
 * leaf's taxon is then used as an index without another test. glsfit and lambdaprofile both start
 * from the matrix and the two vectors, one solving for a single lambda and the other scanning the
 * grid. Index 0 of the arrays is left unused throughout.
 */
#include "analyses/phylogenetics/pglsCompute.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "numlib/eigen.h"
#include "numlib/linsolve.h"

namespace stelk {

namespace {

constexpr double twopi = 6.283185307179586;
// The same text can be fatal or not: glsfit throws xcxfailed, while lambdaprofile records it as a
// warning and goes on, as it does with kroneckerfailed.
const char* const notinvertible = "Phylogenetic matrix not invertible - failed";
const char* const xcxfailed = "Matrix X\u00B4C^(-1)X not invertible - failed";
const char* const vlambdafailed = "V(lambda) matrix not invertible - Pagel lambda failed";
const char* const vlambdanotpd = "V(lambda) matrix not positive definite - Pagel lambda failed";
const char* const kroneckerfailed = "Kronecker matrix not invertible - failed";

// Inverts the 2 x 2 matrix {a, b; b, d} with the library's singularity test.
bool invert2(double a, double b, double d, TarrayDD& inv) {
    inv = TarrayDD(3, 3, 0.0);
    inv[1][1] = a;
    inv[1][2] = inv[2][1] = b;
    inv[2][2] = d;
    // The elimination is given zero right-hand sides, so this array is only a placeholder and the
    // inverse is left in inv.
    TarrayDD none(3, 1, 0.0);
    std::int32_t err = 0;
    gaussjordan(inv, 2, none, 0, err, true);
    return err == 0;
}

}  // namespace

// Counts first and fills second, so that the arrays get their exact size. With numrows 5 and y
// missing in row 3, nred is 3, index holds 2, 4, 5, and invindex gives 1, 2, 3 for those rows and
// MISSING_INT for rows 1 and 3.
Tpglsrows pglsrows(const TarrayDD& arr, int numrows) {
    Tpglsrows r;
    for (int i = 2; i <= numrows; ++i) r.nred += !ismissing(arr[i][1]) && !ismissing(arr[i][2]);
    const std::size_t n = static_cast<std::size_t>(r.nred) + 1;
    r.index = TarrayI(n, 0);
    r.vecx = TarrayD(n, 0.0);
    r.vecy = TarrayD(n, 0.0);
    r.invindex = TarrayI(static_cast<std::size_t>(numrows) + 1, MISSING_INT);
    int k = 0;
    for (int i = 2; i <= numrows; ++i) {
        if (ismissing(arr[i][1]) || ismissing(arr[i][2])) continue;
        ++k;
        r.index[static_cast<std::size_t>(k)] = i;
        r.vecx[static_cast<std::size_t>(k)] = arr[i][1];
        r.vecy[static_cast<std::size_t>(k)] = arr[i][2];
        r.invindex[static_cast<std::size_t>(i)] = k;
    }
    return r;
}

void checktreerows(const nodeT* root, int numrows) {
    std::vector<char> seen(static_cast<std::size_t>(numrows) + 1, 0);
    for (const nodeT* n : preorder(const_cast<nodeT*>(root))) {
        if (n->left || n->right) continue;
        const int t = n->taxon;
        // The range tests come before seen[t], so an out-of-range taxon never reaches the lookup.
        // With numrows 4, a leaf numbered 5 or a second leaf numbered 3 is refused.
        if (t < 1 || t > numrows || t > maxpglstaxon || seen[static_cast<std::size_t>(t)])
            throw StelkError("Tree taxa do not match the selected rows");
        seen[static_cast<std::size_t>(t)] = 1;
    }
}

// One pass down the tree sets each node's distance from the root, and one pass up fills the
// off-diagonal entries. If two tips with branches 3 and 4 join at a node whose sum is 2, their
// diagonal entries are 5 and 6 and their shared entry is 2. Every inner node must have two
// children. A tip directly below the root gets sum 0, so its row in the matrix is all zero.
TarrayDD buildCphyl(nodeT* root, const Tpglsrows& rows) {
    const int n = rows.nred;
    TarrayDD C(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(n) + 1, 0.0);
    root->parent = nullptr;
    root->branchlength = root->sum = 0;
    for (nodeP c : {root->left, root->right})
        if (c) c->branchlength = c->sum = 0;
    const std::vector<nodeP> order = preorder(root);
    // Preorder puts a parent before its children, so the parent's sum is final when it is added
    // here.
    for (nodeP v : order) {
        if (v != root) v->sum = v->branchlength + v->parent->sum;
        if (!v->left && !v->right) {
            const int k = rows.invindex[static_cast<std::size_t>(v->taxon)];
            if (k != MISSING_INT) C[k][k] = v->sum;
        }
    }
    // Two tips share the path down to their most recent common ancestor:
    // the node where one lies in its left and the other in its right
    // subtree.
    std::vector<std::vector<int>> below(order.size());
    std::unordered_map<const nodeT*, std::size_t> at;
    for (std::size_t i = 0; i < order.size(); ++i) at[order[i]] = i;
    // Reversed preorder reaches both children before their parent, so their lists of rows are
    // complete when they are paired.
    for (std::size_t i = order.size(); i-- > 0;) {
        nodeP v = order[i];
        std::vector<int>& mine = below[i];
        if (!v->left && !v->right) {
            const int k = rows.invindex[static_cast<std::size_t>(v->taxon)];
            if (k != MISSING_INT) mine.push_back(k);
            continue;
        }
        std::vector<int>& a = below[at[v->left]];
        std::vector<int>& b = below[at[v->right]];
        for (int j : a)
            for (int l : b) C[j][l] = C[l][j] = v->sum;
        // The lists are handed up only after the pairs are written. The references a, b and mine
        // stay valid because below is never resized.
        mine = std::move(a);
        mine.insert(mine.end(), b.begin(), b.end());
        b.clear();
    }
    return C;
}

// Works on a copy and leaves the diagonal alone, so lambda 1 returns C unchanged and lambda 0
// leaves only the diagonal.
TarrayDD pagel(const TarrayDD& C, int n, double lambda) {
    TarrayDD V = C;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            if (i != j) V[i][j] *= lambda;
    return V;
}

// X has a column of ones and the column x, so A1 sums the columns of the inverse and A2 weights
// them by x. n must be above 2, because the residual variance is divided by n - 2.
Tglsfit glsfit(const TarrayDD& C, double lambda, const TarrayD& x, const TarrayD& y, int n) {
    TarrayDD Cinv = pagel(C, n, lambda);
    TarrayDD none(static_cast<std::size_t>(n) + 1, 1, 0.0);
    std::int32_t err = 0;
    gaussjordan(Cinv, n, none, 0, err, true);
    if (err) throw StelkError(notinvertible);
    // A = X' Cinv (2 x n), B = A X, c = A y.
    std::vector<double> A1(static_cast<std::size_t>(n) + 1, 0.0), A2(static_cast<std::size_t>(n) + 1, 0.0);
    for (int t = 1; t <= n; ++t)
        for (int k = 1; k <= n; ++k) {
            A1[static_cast<std::size_t>(t)] += Cinv[k][t];
            A2[static_cast<std::size_t>(t)] += x[static_cast<std::size_t>(k)] * Cinv[k][t];
        }
    double b11 = 0, b12 = 0, b22 = 0, c1 = 0, c2 = 0;
    for (int t = 1; t <= n; ++t) {
        const std::size_t s = static_cast<std::size_t>(t);
        b11 += A1[s];
        b12 += A1[s] * x[s];
        b22 += A2[s] * x[s];
        c1 += A1[s] * y[s];
        c2 += A2[s] * y[s];
    }
    TarrayDD Binv;
    if (!invert2(b11, b12, b22, Binv)) throw StelkError(xcxfailed);
    Tglsfit f;
    f.intercept = Binv[1][1] * c1 + Binv[1][2] * c2;
    f.slope = Binv[2][1] * c1 + Binv[2][2] * c2;
    double s2 = 0;
    std::vector<double> r(static_cast<std::size_t>(n) + 1, 0.0);
    for (int k = 1; k <= n; ++k)
        r[static_cast<std::size_t>(k)] = y[static_cast<std::size_t>(k)] - (f.intercept + f.slope * x[static_cast<std::size_t>(k)]);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) s2 += r[static_cast<std::size_t>(i)] * Cinv[i][j] * r[static_cast<std::size_t>(j)];
    s2 /= n - 2;
    f.interceptstd = std::sqrt(Binv[1][1] * s2);
    f.slopestd = std::sqrt(Binv[2][2] * s2);
    return f;
}

// Moves ones, x and y into the eigenbasis once; there V(lambda) is diagonal, and each quadratic
// form in its inverse is a single weighted sum.
Tlambdaprofile lambdaprofile(const TarrayDD& C, const TarrayD& x, const TarrayD& y, int n, const NlProgress& progress) {
    const std::size_t N = static_cast<std::size_t>(n);
    // D and R = D^-1/2 C D^-1/2.
    std::vector<double> dhalf(N + 1);
    double logdetD = 0;
    for (std::size_t k = 1; k <= N; ++k) {
        const double d = C[k][k];
        if (d == 0) throw StelkError(vlambdafailed);
        // Written as a negated comparison so that a diagonal entry that is not a number is refused
        // too.
        if (!(d > 0)) throw StelkError(vlambdanotpd);
        dhalf[k] = std::sqrt(d);
        logdetD += std::log(d);
    }
    TarrayDD R(N + 1, N + 1, 0.0), Q(N + 1, N + 1, 0.0);
    for (std::size_t i = 1; i <= N; ++i)
        for (std::size_t j = 1; j <= N; ++j) R[i][j] = C[i][j] / (dhalf[i] * dhalf[j]);
    TarrayD e;
    std::int32_t iter = 0;
    eigensym(R, n, e, Q, iter, true);
    if (iter != 0) throw StelkError(vlambdafailed);
    // The data in the eigenbasis: u = Q' D^-1/2 z.
    std::vector<double> u1(N + 1, 0.0), ux(N + 1, 0.0), uy(N + 1, 0.0);
    for (std::size_t i = 1; i <= N; ++i)
        for (std::size_t k = 1; k <= N; ++k) {
            const double q = Q[k][i] / dhalf[k];
            u1[i] += q;
            ux[i] += q * x[k];
            uy[i] += q * y[k];
        }

    Tlambdaprofile p;
    for (TarrayD* a : {&p.xprofile, &p.yprofile, &p.bothprofile, &p.residprofile}) *a = TarrayD(1002, 0.0);
    double max1 = -1e99, max2 = -1e99, maxboth = -1e99, maxresid = -1e99;
    bool warnedK = false, warnedB = false;
    std::vector<double> w(N + 1), rx(N + 1), ry(N + 1), rr(N + 1);
    // Gives a' V^-1 b for the current lambda. It reads w by reference, so w must be refilled at
    // each grid value before the first call.
    auto quad = [&](const std::vector<double>& a, const std::vector<double>& b) {
        double s = 0;
        for (std::size_t i = 1; i <= N; ++i) s += w[i] * a[i] * b[i];
        return s;
    };
    const double nn = n;
    for (int P = 1; P <= 1001; ++P) {
        // Derived from the integer P instead of by adding steps, so no rounding builds up and P =
        // 1001 gives exactly 1.
        const double lambda = (P - 1) / 1000.0;
        double mumax = 0, mumin = std::numeric_limits<double>::infinity(), logdet = logdetD;
        for (std::size_t i = 1; i <= N; ++i) {
            // An eigenvalue of V(lambda) without its diagonal scaling: e = 0.2 at lambda 0.5 gives
            // 0.6, and at lambda 0 every one is 1.
            const double mu = lambda * e[i] + 1 - lambda;
            mumax = std::max(mumax, std::fabs(mu));
            mumin = std::min(mumin, mu);
        }
        // The tolerance is relative to the largest eigenvalue. This test precedes the sign test,
        // so a tiny negative value from rounding counts as singular, not as indefinite. Either
        // throw abandons the whole profile, even if only the last grid value fails.
        if (std::fabs(mumin) <= nn * DBL_EPSILON * mumax) throw StelkError(vlambdafailed);
        if (mumin < 0) throw StelkError(vlambdanotpd);
        for (std::size_t i = 1; i <= N; ++i) {
            const double mu = lambda * e[i] + 1 - lambda;
            w[i] = 1 / mu;
            logdet += std::log(mu);
        }
        const double q11 = quad(u1, u1);
        // x and y alone.
        const double alpha1 = quad(u1, ux) / q11, alpha2 = quad(u1, uy) / q11;
        for (std::size_t i = 1; i <= N; ++i) {
            rx[i] = ux[i] - alpha1 * u1[i];
            ry[i] = uy[i] - alpha2 * u1[i];
        }
        const double qxx = quad(rx, rx), qyy = quad(ry, ry), qxy = quad(rx, ry);
        // The variance estimate is put back into the likelihood, so the last term is (n - 1) / 2
        // whatever q is. The divisors differ by profile: n - 1 here, n - 2 for the joint one and n
        // for the residuals.
        auto single = [&](double q) {
            const double sigma2 = q / (nn - 1);
            return -(nn / 2) * std::log(twopi * sigma2) - 0.5 * logdet - q / (2 * sigma2);
        };
        const double Lx = single(qxx), Ly = single(qyy);
        // Jointly: K = sigmamat (x) V, so ln det K = n ln det sigmamat + 2 ln
        // det V and e' K^-1 e = sum_ab sigmamat^-1_ab r_a' V^-1 r_b.
        double Lboth = std::numeric_limits<double>::quiet_NaN();
        const double s11 = qxx / (nn - 2), s12 = qxy / (nn - 2), s22 = qyy / (nn - 2);
        TarrayDD Sinv;
        const double detS = s11 * s22 - s12 * s12;
        // A constant x or y, or y exactly linear in x, makes this matrix singular. The entry then
        // stays not-a-number and the scan goes on, with the message added only the first time.
        if (invert2(s11, s12, s22, Sinv) && detS > 0) {
            const double form = Sinv[1][1] * qxx + 2 * Sinv[1][2] * qxy + Sinv[2][2] * qyy;
            Lboth = -nn * std::log(twopi) - 0.5 * (nn * std::log(detS) + 2 * logdet) - form / 2;
        } else if (!warnedK) {
            warnedK = true;
            p.warnings.push_back(kroneckerfailed);
        }
        // The residuals of the regression.
        double Lresid = std::numeric_limits<double>::quiet_NaN();
        TarrayDD Binv;
        // Solves the same normal equations as glsfit, but from weighted sums in the eigenbasis, so
        // no matrix of size n is inverted.
        if (invert2(q11, quad(u1, ux), quad(ux, ux), Binv)) {
            const double c1 = quad(u1, uy), c2 = quad(ux, uy);
            const double beta1 = Binv[1][1] * c1 + Binv[1][2] * c2, beta2 = Binv[2][1] * c1 + Binv[2][2] * c2;
            for (std::size_t i = 1; i <= N; ++i) rr[i] = uy[i] - beta1 * u1[i] - beta2 * ux[i];
            const double q = quad(rr, rr), sigma2 = q / nn;
            Lresid = -(nn / 2) * std::log(twopi) - 0.5 * (nn * std::log(sigma2) + logdet) - q / (2 * sigma2);
        } else if (!warnedB) {
            warnedB = true;
            p.warnings.push_back(xcxfailed);
        }
        const std::size_t s = static_cast<std::size_t>(P);
        p.xprofile[s] = Lx;
        p.yprofile[s] = Ly;
        p.bothprofile[s] = Lboth;
        p.residprofile[s] = Lresid;
        // Strictly greater: the smallest lambda wins among equals, and a
        // value that is not a number never wins.
        if (Lx > max1) max1 = Lx, p.lambdamax1 = lambda;
        if (Ly > max2) max2 = Ly, p.lambdamax2 = lambda;
        if (Lboth > maxboth) maxboth = Lboth, p.lambdamaxboth = lambda;
        if (Lresid > maxresid) maxresid = Lresid, p.lambdamaxresid = lambda;
        // Reports every 50 grid values; the last report comes at P = 1000, so the fraction stops
        // just short of 1.
        if (progress && P % 50 == 0) progress(P / 1001.0);
    }
    // A peak still at its starting -1 means that no entry of that profile ever won.
    for (double* l : {&p.lambdamax1, &p.lambdamax2, &p.lambdamaxboth, &p.lambdamaxresid})
        if (*l < 0) *l = 0;
    return p;
}

}  // namespace stelk
