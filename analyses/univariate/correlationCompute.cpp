#include "analyses/univariate/correlationCompute.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "numlib/distrib.h"
#include "numlib/linsolve.h"
#include "numlib/minimize.h"
#include "numlib/nlmessage.h"
#include "numlib/random.h"
#include "numlib/specfunc.h"
#include "numlib/twosample.h"
#include "numlib/vecstat.h"

namespace stelk {

const std::array<const char*, 8> corrStatCaptions = {
    "Linear r (Pearson)", "Spearman's D",    "Spearman's rs",       "Kendall's tau",
    "Polyserial rho",     "Partial linear", "Phi (compositional)", "Tetrachoric (binary)"};

namespace {

constexpr double pi = std::numbers::pi;

double mean(const TarrayD& v, int n) {
    double s = 0;
    for (int i = 1; i <= n; ++i) s += v[i];
    return s / n;
}

// Sum of (x - mx)(y - my): the observed statistic and every permuted one go
// through this same loop, so the identity arrangement compares equal.
double crossproduct(const TarrayD& x, const TarrayD& y, int n, double mx, double my) {
    double s = 0;
    for (int i = 1; i <= n; ++i) s += (x[i] - mx) * (y[i] - my);
    return s;
}

bool isconstant(const TarrayD& v, int n) {
    for (int i = 2; i <= n; ++i)
        if (v[i] != v[1]) return false;
    return true;
}

// The two-sided p value of Student's t with df degrees of freedom.
double tprob(double df, double t2) { return incbeta(df / 2, 0.5, df / (df + t2)); }

void setpair(TarrayDD& m, int a, int b, double v) {
    m[a][b] = v;
    m[b][a] = v;
}

// One Fisher-Yates pass over y[1..n] from the top, continuing from the order
// the previous pass left.
void shuffle(TarrayD& y, int n, RandomStreamLock& stream) {
    for (int k = n; k >= 2; --k) {
        const int j = static_cast<int>(stream.uniform() * k) + 1;
        std::swap(y[j], y[k]);
    }
}

// The rows of columns b and a that are both known, in row order.
int completerows(const TarrayDD& data, int M, int b, int a, TarrayD& x, TarrayD& y) {
    x.setlength(M + 1);
    y.setlength(M + 1);
    int n = 0;
    for (int i = 1; i <= M; ++i) {
        const double u = data[i][b], v = data[i][a];
        if (ismissing(u) || ismissing(v)) continue;
        ++n;
        x[n] = u;
        y[n] = v;
    }
    return n;
}

// The permutation p of one pair: `stat` recomputes the statistic on x and
// the shuffled y; a replicate counts when it is at least `observed`.
template <class Stat>
double permutationp(const TarrayD& x, TarrayD y, int n, double observed, Stat stat) {
    long long c = 0;
    RandomStreamLock stream;
    for (int r = 1; r <= corrPermutations; ++r) {
        shuffle(y, n, stream);
        if (stat(x, y) >= observed) ++c;
    }
    return (static_cast<double>(c) + 1) / (corrPermutations + 1);
}

// The partial linear r of every pair given all other columns, missing
// values standing for their column's mean.
void partialcorrelations(const TarrayDD& data, int M, int N, CorrelationMatrices& m) {
    TarrayDD filled(M + 1, N + 1);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) filled[i][j] = data[i][j];
    fillmissingmean(filled);
    TarrayD x(M + 1), y(M + 1);
    TarrayDD Z(M + 1, N - 1);
    for (int b = 2; b <= N; ++b)
        for (int a = 1; a < b; ++a) {
            for (int i = 1; i <= M; ++i) {
                x[i] = filled[i][b];
                y[i] = filled[i][a];
                for (int j = 1, k = 1; j <= N; ++j)
                    if (j != a && j != b) Z[i][k++] = filled[i][j];
            }
            double r = 0, prob = 0;
            parscorr(x, y, Z, M, N - 2, r, prob);
            if (prob == -1) r = prob = MISSING;
            setpair(m.rvals, a, b, r);
            setpair(m.pvals, a, b, prob);
        }
}

// The polyserial rho of column 1 (continuous) with column 2 (ordinal codes)
// and its likelihood-ratio p; false when the codes do not allow it.
bool polyserialpair(const TarrayD& x, const TarrayD& ycodes, int n, double& rho, double& p) {
    double lo = ycodes[1], hi = ycodes[1];
    for (int i = 1; i <= n; ++i) {
        const double c = ycodes[i];
        if (c != std::trunc(c)) return false;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    // At most 100 categories between the lowest and the highest code; at
    // least two, or there are no thresholds to relate x to.
    if (hi - lo + 1 > 100 || hi - lo < 1) return false;
    TarrayI y(n + 1);
    for (int i = 1; i <= n; ++i) y[i] = static_cast<int>(ycodes[i] - lo) + 1;
    const int r = static_cast<int>(hi - lo) + 1;

    TarrayD cum(r + 1, 0.0), tau(r + 1, 0.0);
    for (int i = 1; i <= n; ++i) cum[y[i]] += 1;
    for (int k = 2; k <= r; ++k) cum[k] += cum[k - 1];
    for (int k = 1; k <= r; ++k) tau[k] = normalquantile(cum[k] / n);

    const double mx = mean(x, n);
    double ss = 0;
    for (int i = 1; i <= n; ++i) ss += (x[i] - mx) * (x[i] - mx);
    const double sigma = std::sqrt(ss / n);
    // A constant continuous column carries no information on rho.
    if (sigma == 0) return false;
    TarrayD z(n + 1);
    for (int i = 1; i <= n; ++i) z[i] = (x[i] - mx) / sigma;

    double chisq = 0;
    polyser(z, tau, y, n, r, rho, chisq, sigma);
    p = gammq(0.5, chisq / 2);
    return true;
}

}  // namespace

void linearr(const TarrayD& x, const TarrayD& y, int n, double& r, double& p) {
    const double mx = mean(x, n), my = mean(y, n);
    double sxx = 0, syy = 0;
    for (int i = 1; i <= n; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    const double sxy = crossproduct(x, y, n, mx, my);
    r = sxy / (std::sqrt(sxx * syy) + 1e-20);
    double q = (n - 2) / ((1 - r + 1e-10) * (1 + r + 1e-10));
    if (q < 0) q = 0;
    const double t = r * std::sqrt(q);
    p = tprob(n - 2, t * t);
}

double hypgeom(double a, double b, double c, double z) {
    double sum = 1, term = 1;
    for (int i = 0; i <= 100; ++i) {
        term = term * (a + i) * (b + i) * z / ((c + i) * (i + 1));
        sum += term;
    }
    return sum;
}

double bayesfactor(double r, int n) {
    const double dn = n;
    return std::sqrt(pi) / 2 * std::exp(loggamma2((dn + 1) / 2) - loggamma2((dn + 2) / 2)) *
           hypgeom((2 * dn - 3) / 4, (2 * dn - 1) / 4, (dn + 2) / 2, r * r);
}

void phicoefficient(const TarrayD& x, const TarrayD& y, int n, double& phi, double& p) {
    TarrayD xs(n + 1), ys(n + 1);
    for (int i = 1; i <= n; ++i) {
        xs[i] = x[i];
        ys[i] = y[i];
    }
    const double gx = geomeanvec(xs), gy = geomeanvec(ys);
    TarrayD ratio(n + 1), u(n + 1), v(n + 1);
    for (int k = 1; k <= n; ++k) {
        ratio[k] = std::log(x[k] / y[k]);
        u[k] = std::log(x[k] / gx);
        v[k] = std::log(y[k] / gy);
    }
    phi = variancevec(ratio) / (variancevec(u) + 1e-20);

    const double mu = mean(u, n), mv = mean(v, n);
    double suu = 0, svv = 0, suv = 0;
    for (int k = 1; k <= n; ++k) {
        const double a = u[k] - mu, b = v[k] - mv;
        suu += a * a;
        svv += b * b;
        suv += a * b;
    }
    const double d = (suu + svv) * (suu + svv) - 4 * suv * suv;
    if (std::fabs(d) < 1e-20) {
        p = 0;
        return;
    }
    const double rho2 = (suu - svv) * (suu - svv) / d;
    const double F = (n - 2) * rho2 / (1 - rho2);
    p = (incbeta((n - 2) / 2.0, 0.5, (n - 2) / ((n - 2) + F)) + 1 - incbeta(0.5, (n - 2) / 2.0, F / (F + n - 2))) / 2;
}

void tetrachoric(const TarrayD& vec1, const TarrayD& vec2, int N, double& r, double& p) {
    double A = 0.5, B = 0.5, C = 0.5, D = 0.5;
    for (int i = 1; i <= N; ++i) {
        const bool xp = vec1[i] > 0, yp = vec2[i] > 0;
        if (xp && yp)
            A += 1;
        else if (xp)
            B += 1;
        else if (yp)
            C += 1;
        else
            D += 1;
    }
    const double psi = A * D / (B * C);
    const double s = std::sqrt(1 / A + 1 / B + 1 / C + 1 / D);
    const double total = N + 2.0;
    const double pA = A / total, pB = B / total, pC = C / total, pD = D / total;
    const double r1 = pA + pB, r2 = pC + pD, c1 = pA + pC, c2 = pB + pD;
    const double pmin = std::min({r1, r2, c1, c2});
    const double kappa = (1 - std::fabs(r1 - c1) / 5 - (0.5 - pmin) * (0.5 - pmin)) / 2;
    const double omega = std::pow(psi, kappa);
    r = std::cos(pi / (1 + omega));
    const double se = s * pi * kappa * omega * std::sin(pi / (1 + omega)) / ((1 + omega) * (1 + omega));
    p = erfcomp(std::fabs(r) / (se * std::sqrt(2.0)));
}

void parscorr(const TarrayD& x, const TarrayD& y, const TarrayDD& z, int n, int p, double& r, double& prob) {
    const int q = p + 1;
    // Without a residual degree of freedom neither r nor its t is defined.
    const int df = n - p - 2;
    if (df < 1) {
        prob = -1;
        return;
    }
    TarrayDD X(n + 1, q + 1);
    for (int i = 1; i <= n; ++i) {
        X[i][1] = 1;
        for (int j = 1; j <= p; ++j) X[i][j + 1] = z[i][j];
    }
    TarrayDD A(q + 1, q + 1);
    for (int j = 1; j <= q; ++j)
        for (int k = 1; k <= q; ++k) {
            double s = 0;
            for (int i = 1; i <= n; ++i) s += X[i][j] * X[i][k];
            A[j][k] = s;
        }
    TarrayDD none;
    std::int32_t err = 0;
    gaussjordan(A, q, none, 0, err, true);
    if (err != 0) {
        prob = -1;
        return;
    }
    // Coefficients of x and y on the design: A^-1 X' x and A^-1 X' y.
    TarrayD xtx(q + 1, 0.0), xty(q + 1, 0.0), bx(q + 1, 0.0), by(q + 1, 0.0);
    for (int j = 1; j <= q; ++j)
        for (int i = 1; i <= n; ++i) {
            xtx[j] += X[i][j] * x[i];
            xty[j] += X[i][j] * y[i];
        }
    for (int j = 1; j <= q; ++j)
        for (int k = 1; k <= q; ++k) {
            bx[j] += A[j][k] * xtx[k];
            by[j] += A[j][k] * xty[k];
        }
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int i = 1; i <= n; ++i) {
        double fx = 0, fy = 0;
        for (int j = 1; j <= q; ++j) {
            fx += bx[j] * X[i][j];
            fy += by[j] * X[i][j];
        }
        const double ex = x[i] - fx, ey = y[i] - fy;
        sx += ex;
        sy += ey;
        sxx += ex * ex;
        syy += ey * ey;
        sxy += ex * ey;
    }
    r = (n * sxy - sx * sy) / (std::sqrt(n * sxx - sx * sx) * std::sqrt(n * syy - sy * sy));
    const double t2 = df * r * r / (1 - r * r);
    prob = tprob(df, t2);
}

double clipln(double x) { return std::log(std::max(x, 1e-200)); }

double func(double rho, const TarrayD& tau, const TarrayD& z, const TarrayI& y, int N, int r) {
    if (rho <= -1 || rho >= 1) return 1e100;
    const double a = std::sqrt(1 - rho * rho);
    double sum = 0;
    for (int i = 1; i <= N; ++i) {
        const int k = y[i];
        const double rz = rho * z[i];
        double P;
        if (k == 1)
            P = normaltail((tau[1] - rz) / a, false);
        else if (k == r)
            P = 1 - normaltail((tau[r - 1] - rz) / a, false);
        else
            P = normaltail((tau[k] - rz) / a, false) - normaltail((tau[k - 1] - rz) / a, false);
        sum += clipln(P);
    }
    return -sum;
}

void polyser(const TarrayD& z, const TarrayD& tau, const TarrayI& y, int N, int r, double& rho, double& chisq,
             double sigma) {
    // sigma's log-density term is the same at every rho and cancels from the
    // likelihood ratio.
    (void)sigma;
    const TMinFunction f = [&](double v) { return func(v, tau, z, y, N, r); };
    double ax = -1, bx = 0, cx = 0, fa = 0, fb = 0, fc = 0;
    mnbrak(ax, bx, cx, fa, fb, fc, f);
    const double fmin = brent(ax, bx, cx, 1e-6, rho, f);
    // Brent starts at rho = 0, so the difference is never negative; a fit
    // no better than 0 (up to rounding) is held at the floor.
    chisq = std::max(2 * (func(0, tau, z, y, N, r) - fmin), 1e-10);
}

void computecorrelation(const TarrayDD& data, int M, int N, CorrStat stat, bool permutation,
                        CorrelationMatrices& m) {
    m.haveperm = false;
    const std::size_t len = static_cast<std::size_t>(N) + 1;
    for (TarrayDD* t : {&m.rvals, &m.pvals, &m.ppvals, &m.bayesvals})
        if (t->length() != len || t->rowlength() != len) *t = TarrayDD(len, len);
    for (int a = 1; a <= N; ++a)
        for (int b = 1; b <= N; ++b) m.ppvals[a][b] = MISSING;

    // Partial r given no other column is linear r.
    if (stat == CorrStat::Partial && N < 3) stat = CorrStat::Pearson;

    if (stat == CorrStat::Partial) {
        partialcorrelations(data, M, N, m);
        return;
    }
    TarrayD x, y;
    if (stat == CorrStat::Polyserial) {
        if (N != 2) throw StelkError("Polyserial correlation supported for two columns only");
        // x: column 1, continuous; y: column 2, ordinal.
        const int n = completerows(data, M, 1, 2, x, y);
        if (n < 3) throw StelkError("The columns contain too few non-missing values");
        double rho = MISSING, p = MISSING;
        if (!polyserialpair(x, y, n, rho, p)) rho = p = MISSING;
        setpair(m.rvals, 1, 2, rho);
        setpair(m.pvals, 1, 2, p);
        return;
    }
    if (stat == CorrStat::Phi)
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= N; ++j)
                if (!ismissing(data[i][j]) && !(data[i][j] > 0)) throw StelkError("All values must be positive (not 0)");

    for (int b = 2; b <= N; ++b)
        for (int a = 1; a < b; ++a) {
            const int n = completerows(data, M, b, a, x, y);
            if (n < 3) throw StelkError("Some pair of columns contains too many missing values");
            double s = 0, p = 0, pp = MISSING;
            switch (stat) {
                case CorrStat::Pearson: {
                    // A constant column has no spread to go with the other:
                    // r is 0/0, not "no correlation" with p = 1.
                    if (isconstant(x, n) || isconstant(y, n)) {
                        s = p = MISSING;
                        setpair(m.bayesvals, a, b, MISSING);
                        break;
                    }
                    linearr(x, y, n, s, p);
                    setpair(m.bayesvals, a, b, bayesfactor(s, n));
                    if (permutation) {
                        const double mx = mean(x, n), my = mean(y, n);
                        pp = permutationp(x, y, n, std::fabs(crossproduct(x, y, n, mx, my)),
                                          [&](const TarrayD& xx, const TarrayD& yy) {
                                              return std::fabs(crossproduct(xx, yy, n, mx, my));
                                          });
                    }
                    break;
                }
                case CorrStat::SpearmanD:
                case CorrStat::SpearmanRS: {
                    // With a constant column the ranks carry no order: the
                    // pair is not available rather than "significant".
                    if (isconstant(x, n) || isconstant(y, n)) {
                        s = p = MISSING;
                        setpair(m.bayesvals, a, b, MISSING);
                        break;
                    }
                    double d, zd, probd, rs, probrs;
                    spearmantest(x, y, n, d, zd, probd, rs, probrs);
                    const bool useD = stat == CorrStat::SpearmanD;
                    s = useD ? d : rs;
                    p = useD ? probd : probrs;
                    if (!useD && n <= 9) spearmanexact(x, y, n, p);
                    if (permutation)
                        // Two-sided for D as well: D's distance from its
                        // expectation, measured by |zd|, at least the observed.
                        pp = permutationp(x, y, n, std::fabs(useD ? zd : rs),
                                          [&](const TarrayD& xx, const TarrayD& yy) {
                                              double d2, zd2, pd2, rs2, prs2;
                                              spearmantest(xx, yy, n, d2, zd2, pd2, rs2, prs2);
                                              return std::fabs(useD ? zd2 : rs2);
                                          });
                    break;
                }
                case CorrStat::Kendall: {
                    double z;
                    kendalltau(x, y, n, s, z, p);
                    if (ismissing(s))
                        p = MISSING;
                    else if (permutation)
                        pp = permutationp(x, y, n, std::fabs(s), [&](const TarrayD& xx, const TarrayD& yy) {
                            double t, z2, p2;
                            kendalltau(xx, yy, n, t, z2, p2);
                            return std::fabs(t);
                        });
                    break;
                }
                case CorrStat::Phi:
                    phicoefficient(x, y, n, s, p);
                    break;
                case CorrStat::Tetrachoric:
                    tetrachoric(x, y, n, s, p);
                    if (permutation)
                        pp = permutationp(x, y, n, std::fabs(s), [&](const TarrayD& xx, const TarrayD& yy) {
                            double t, p2;
                            tetrachoric(xx, yy, n, t, p2);
                            return std::fabs(t);
                        });
                    break;
                default:
                    break;
            }
            setpair(m.rvals, a, b, s);
            setpair(m.pvals, a, b, p);
            if (permutation && stat != CorrStat::Phi && !ismissing(s)) {
                setpair(m.ppvals, a, b, pp);
                m.haveperm = true;
            }
        }
}

}  // namespace stelk
