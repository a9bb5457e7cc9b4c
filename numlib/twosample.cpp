// Two-sample, correlation and permutation tests; see twosample.h.
#include "twosample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "random.h"
#include "specfunc.h"
#include "distrib.h"
#include "svd.h"
#include "vecstat.h"

namespace stelk {

double ttestpooled(double variance1, double variance2, double mean1, double mean2, int n1, int n2, double& t,
                   double& p) {
    const double df = n1 + n2 - 2;
    const double s =
        std::sqrt(((n1 - 1) * variance1 + (n2 - 1) * variance2) / df * (1.0 / n1 + 1.0 / n2));
    t = (mean1 - mean2) / s;
    p = incbeta(df / 2, 0.5, df / (df + t * t));
    return p;
}

double ttestwelch(double variance1, double variance2, double mean1, double mean2, int n1, int n2, double& t,
                  double& p, double& df) {
    const double a = variance1 / n1, b = variance2 / n2;
    t = (mean1 - mean2) / std::sqrt(a + b);
    df = (a + b) * (a + b) / (a * a / (n1 - 1) + b * b / (n2 - 1));
    p = incbeta(df / 2, 0.5, df / (df + t * t));
    return p;
}

void ftestvar(double variance1, double variance2, int n1, int n2, double& F, double& p, int& df1, int& df2) {
    if (variance1 > variance2) {
        F = variance1 / variance2;
        df1 = n1 - 1;
        df2 = n2 - 1;
    } else {
        F = variance2 / variance1;
        df1 = n2 - 1;
        df2 = n1 - 1;
    }
    const double a = df1, b = df2;
    p = incbeta(b / 2, a / 2, b / (b + a * F)) + 1.0 - incbeta(a / 2, b / 2, a / (a + b / F));
    if (p > 1.0) p = 2.0 - p;
}

namespace {

// x followed by y in slots 1..n1+n2.
TarrayD poolOf(const TarrayD& x, const TarrayD& y) {
    const std::size_t n1 = x.count(), n2 = y.count();
    TarrayD pool(n1 + n2 + 1);
    for (std::size_t i = 1; i <= n1; ++i) pool[i] = x[i];
    for (std::size_t i = 1; i <= n2; ++i) pool[n1 + i] = y[i];
    return pool;
}

// Asks the caller's progress function every 64 shuffles; false ends the
// test.
bool goon(const NlProgress& progress, int k, int nperm) {
    return !progress || k % 64 != 0 || progress(static_cast<double>(k) / nperm);
}

// One in-place shuffle of slots 1..N, continuing from the present order.
void shufflepool(TarrayD& pool, int N) {
    double* v = pool.data();
    for (int k = N; k >= 2; --k) {
        const int j = static_cast<int>(uniformdeviate() * k) + 1;
        std::swap(v[j], v[k]);
    }
}

double meanof(const double* v, int from, int to) {
    double s = 0.0;
    for (int i = from; i <= to; ++i) s += v[i];
    return s / (to - from + 1);
}

double varianceof(const double* v, int from, int to) {
    const double m = meanof(v, from, to);
    double s = 0.0;
    for (int i = from; i <= to; ++i) s += (v[i] - m) * (v[i] - m);
    return s / (to - from);
}

}  // namespace

void permtestmean(const TarrayD& x, const TarrayD& y, double observed, double& p, int nperm,
                  const NlProgress& progress) {
    if (!allfinite(x) || !allfinite(y)) {
        p = MISSING;
        return;
    }
    const int n1 = static_cast<int>(x.count()), N = n1 + static_cast<int>(y.count());
    TarrayD pool = poolOf(x, y);
    RandomStreamLock lock;
    int count = 0;
    for (int k = 0; k < nperm; ++k) {
        if (!goon(progress, k, nperm)) {
            p = MISSING;
            return;
        }
        shufflepool(pool, N);
        const double* v = pool.data();
        if (std::fabs(meanof(v, 1, n1) - meanof(v, n1 + 1, N)) >= observed) ++count;
    }
    p = (count + 1.0) / (nperm + 1.0);
}

void permtestvar(const TarrayD& x, const TarrayD& y, double observedF, double& p, int nperm,
                 const NlProgress& progress) {
    if (!allfinite(x) || !allfinite(y)) {
        p = MISSING;
        return;
    }
    const int n1 = static_cast<int>(x.count()), N = n1 + static_cast<int>(y.count());
    TarrayD pool = poolOf(x, y);
    RandomStreamLock lock;
    int count = 0, valid = 0;
    for (int k = 0; k < nperm; ++k) {
        if (!goon(progress, k, nperm)) {
            p = MISSING;
            return;
        }
        shufflepool(pool, N);
        const double* v = pool.data();
        const double v1 = varianceof(v, 1, n1), v2 = varianceof(v, n1 + 1, N);
        if (v1 == 0.0 || v2 == 0.0) continue;
        ++valid;
        if (std::max(v1, v2) / std::min(v1, v2) >= observedF) ++count;
    }
    p = (count + 1.0) / (valid + 1.0);
}

bool pseudoinverse(TarrayDD& A, int n, TarrayDD& Ainv, int& rank) {
    TarrayD w(n + 1);
    TarrayDD v(n + 1, n + 1);
    std::int32_t err = 0;
    svd(A, n, n, w, v, err, NlProgress(), true);
    rank = 0;
    if (err != 0) {
        Ainv = TarrayDD();
        return false;
    }
    double wmax = 0.0;
    for (int k = 1; k <= n; ++k) wmax = std::max(wmax, w[k]);
    for (int k = 1; k <= n; ++k) {
        if (w[k] < 1e-20 * wmax || w[k] == 0.0) w[k] = 0.0;
        else ++rank;
    }
    Ainv = TarrayDD(n + 1, n + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double s = 0.0;
            for (int k = 1; k <= n; ++k)
                if (w[k] != 0.0) s += v[i][k] / w[k] * A[j][k];
            Ainv[i][j] = s;
        }
    return true;
}

void eppssingleton(int n1, int n2, const TarrayD& x, const TarrayD& y, double& W2, double& p) {
    const int N = n1 + n2;
    if (!allfinite(n1, x) || !allfinite(n2, y)) {
        W2 = MISSING;
        p = 1.0;
        return;
    }
    TarrayD pool(N + 1);
    for (int i = 1; i <= n1; ++i) pool[i] = x[i];
    for (int i = 1; i <= n2; ++i) pool[n1 + i] = y[i];
    bool allEqual = true;
    for (int i = 2; i <= N && allEqual; ++i) allEqual = pool[i] == pool[1];
    if (N < 2 || allEqual) {
        W2 = std::numeric_limits<double>::infinity();
        p = 1.0;
        return;
    }
    // The quartile rule below needs slots i and i + 1 with i >= 1.
    if (N < 4) {
        W2 = MISSING;
        p = 1.0;
        return;
    }
    sortvec(N, pool);
    const int i = N / 4, j = (3 * N) / 4;
    const double q1 = (pool[i] + pool[i + 1]) / 2, q3 = (pool[j] + pool[j - 1]) / 2;
    const double s = (q3 - q1) / 2;
    if (!(s > 0.0)) {
        W2 = MISSING;
        p = 1.0;
        return;
    }
    const double t1 = 0.4 / s, t2 = 0.8 / s;

    // The four characteristic-function terms of each value, rows 1..4.
    auto terms = [&](const TarrayD& v, int n, TarrayD rows[5], double mean[5], double cov[5][5]) {
        for (int r = 1; r <= 4; ++r) rows[r] = TarrayD(n + 1);
        for (int k = 1; k <= n; ++k) {
            rows[1][k] = std::cos(t1 * v[k]);
            rows[2][k] = std::sin(t1 * v[k]);
            rows[3][k] = std::cos(t2 * v[k]);
            rows[4][k] = std::sin(t2 * v[k]);
        }
        for (int r = 1; r <= 4; ++r) mean[r] = meanvec(rows[r]);
        for (int a = 1; a <= 4; ++a)
            for (int b = 1; b <= 4; ++b) cov[a][b] = (n - 1.0) / n * covariancevec(rows[a], rows[b], n);
    };
    TarrayD rx[5], ry[5];
    double mx[5], my[5], cx[5][5], cy[5][5];
    terms(x, n1, rx, mx, cx);
    terms(y, n2, ry, my, cy);
    TarrayDD omega(5, 5), inv;
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b) omega[a][b] = double(N) / n1 * cx[a][b] + double(N) / n2 * cy[a][b];
    int rank = 0;
    if (!pseudoinverse(omega, 4, inv, rank)) {
        W2 = MISSING;
        p = 1.0;
        return;
    }
    double q = 0.0;
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b) q += (mx[a] - my[a]) * inv[a][b] * (mx[b] - my[b]);
    W2 = N * q;
    if (n1 < 25 && n2 < 25)
        W2 /= 1.0 + std::pow(N, -0.45) + 10.1 * (std::pow(n1, -1.7) + std::pow(n2, -1.7));
    p = gammq(rank / 2.0, W2 / 2.0);
}

double ksdistance(const double* a, int n, const double* b, int m) {
    // Each step passes every value equal to the smaller current one in both
    // samples: comparing after a tied value of one sample only would measure
    // a distance between the steps of the distribution functions.
    int i = 0, j = 0;
    double D = 0.0;
    while (i < n && j < m) {
        const double t = std::min(a[i], b[j]);
        while (i < n && a[i] == t) ++i;
        while (j < m && b[j] == t) ++j;
        D = std::max(D, std::fabs(double(j) / m - double(i) / n));
    }
    return D;
}

void kstwosample(int n1, int n2, TarrayD& x, TarrayD& y, double& D, double& p) {
    if (!allfinite(n1, x) || !allfinite(n2, y)) {
        D = p = MISSING;
        return;
    }
    sortvec(n1, x);
    sortvec(n2, y);
    D = ksdistance(x.data() + 1, n1, y.data() + 1, n2);
    const double en = std::sqrt(double(n1) * n2 / (n1 + n2));
    p = ksprob((en + 0.12 + 0.11 / en) * D);
}

namespace {

// Ranks of x and y with their pairs kept matched (rx[k] and ry[k] belong to
// the same case), and the tie sums.
void pairedranks(const TarrayD& x, const TarrayD& y, int n, TarrayD& rx, TarrayD& ry, double& sf, double& sg) {
    rx = TarrayD(n + 1);
    ry = TarrayD(n + 1);
    for (int k = 1; k <= n; ++k) {
        rx[k] = x[k];
        ry[k] = y[k];
    }
    sortvec2(n, rx, ry);
    rankvec(n, rx, sf);
    sortvec2(n, ry, rx);
    rankvec(n, ry, sg);
}

double spearmanrs(double d, double e, double sf, double sg, double fac) {
    return (1.0 - (6.0 / e) * (d + (sf + sg) / 12.0)) / std::sqrt(fac);
}

}  // namespace

void spearmantest(const TarrayD& x, const TarrayD& y, int n, double& d, double& zd, double& probd, double& rs,
                  double& probrs) {
    if (!allfinite(n, x) || !allfinite(n, y)) {
        d = zd = probd = rs = probrs = MISSING;
        return;
    }
    TarrayD rx, ry;
    double sf = 0.0, sg = 0.0;
    pairedranks(x, y, n, rx, ry, sf, sg);
    d = 0.0;
    for (int k = 1; k <= n; ++k) d += (rx[k] - ry[k]) * (rx[k] - ry[k]);
    const double en = n, e = en * en * en - en;
    const double fac = (1.0 - sf / e) * (1.0 - sg / e);
    if (fac == 0.0) {
        zd = probd = rs = probrs = 0.0;
        return;
    }
    const double expected = e / 6.0 - (sf + sg) / 12.0;
    const double variance = (en - 1.0) * en * en * (en + 1.0) * (en + 1.0) / 36.0 * fac;
    zd = (d - expected) / std::sqrt(variance);
    probd = erfcomp(std::fabs(zd) / 1.4142136);
    rs = spearmanrs(d, e, sf, sg, fac);
    const double g = (1.0 + rs) * (1.0 - rs);
    if (g > 0.0) {
        const double t = rs * std::sqrt((en - 2.0) / g);
        probrs = incbeta((en - 2.0) / 2.0, 0.5, (en - 2.0) / (en - 2.0 + t * t));
    } else {
        probrs = 0.0;
    }
}

void spearmanexact(const TarrayD& x, const TarrayD& y, int n, double& p) {
    // One pairing is the identity itself: a single case carries no order.
    if (n < 2) {
        p = 1.0;
        return;
    }
    // n! pairings: 12! took some 20 s, and from 13 on n! passes 32 bits.
    if (n > kSpearmanExactMaxN || !allfinite(n, x) || !allfinite(n, y)) {
        p = MISSING;
        return;
    }
    TarrayD rx, ry;
    double sf = 0.0, sg = 0.0;
    pairedranks(x, y, n, rx, ry, sf, sg);
    const double en = n, e = en * en * en - en;
    const double fac = (1.0 - sf / e) * (1.0 - sg / e);
    if (fac == 0.0) {
        p = 1.0;
        return;
    }
    double d = 0.0;
    for (int k = 1; k <= n; ++k) d += (rx[k] - ry[k]) * (rx[k] - ry[k]);
    const double rs = spearmanrs(d, e, sf, sg, fac);
    // rs of a pairing and of its mirror image differ only in sign, but 1 -
    // (6/e)(d + ...) rounds differently on the two sides; a margin far below
    // the smallest step between possible rs^2 keeps the mirror images counted.
    const double observed = rs * rs - 1e-12;

    // Every pairing of the x ranks with the y ranks, built position by
    // position with the next free y rank.
    std::vector<int> order(n + 1, 0);
    std::vector<bool> used(n + 1, false);
    std::int64_t count = 0;
    auto enumerate = [&](auto&& self, int pos) -> void {
        if (pos > n) {
            double dd = 0.0;
            for (int k = 1; k <= n; ++k) dd += (rx[k] - ry[order[k]]) * (rx[k] - ry[order[k]]);
            const double r = spearmanrs(dd, e, sf, sg, fac);
            if (r * r >= observed) ++count;
            return;
        }
        for (int k = 1; k <= n; ++k) {
            if (used[k]) continue;
            used[k] = true;
            order[pos] = k;
            self(self, pos + 1);
            used[k] = false;
        }
    };
    enumerate(enumerate, 1);
    std::int64_t nfact = 1;
    for (int k = 2; k <= n; ++k) nfact *= k;
    p = double(count) / double(nfact);
}

namespace {

// Over the groups of t tied values: the sums of t(t - 1), t(t - 1)(t - 2)
// and t(t - 1)(2t + 5) that correct the variance of Kendall's score.
struct KendallTies {
    double t1 = 0.0, t2 = 0.0, t5 = 0.0;
};

KendallTies kendallties(const TarrayD& v, int n) {
    std::vector<double> s(v.data() + 1, v.data() + 1 + n);
    std::sort(s.begin(), s.end());
    KendallTies k;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t j = i + 1;
        while (j < s.size() && s[j] == s[i]) ++j;
        const double t = double(j - i);
        k.t1 += t * (t - 1.0);
        k.t2 += t * (t - 1.0) * (t - 2.0);
        k.t5 += t * (t - 1.0) * (2.0 * t + 5.0);
        i = j;
    }
    return k;
}

}  // namespace

void kendalltau(const TarrayD& x, const TarrayD& y, int n, double& tau, double& z, double& p) {
    if (!allfinite(n, x) || !allfinite(n, y)) {
        tau = z = p = MISSING;
        return;
    }
    double c1 = 0.0, c2 = 0.0, score = 0.0;
    for (int i = 1; i < n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            const double a1 = x[i] - x[j], a2 = y[i] - y[j];
            const double aa = a1 * a2;
            if (aa != 0.0) {
                ++c1;
                ++c2;
                score += aa > 0.0 ? 1.0 : -1.0;
            } else {
                if (a1 != 0.0) ++c1;
                if (a2 != 0.0) ++c2;
            }
        }
    if (!(c1 * c2 > 0.0)) {
        // A variable with only ties: no order to test.
        tau = z = MISSING;
        p = 0.0;
        return;
    }
    tau = score / (std::sqrt(c1) * std::sqrt(c2));
    // Variance of the score under independence with both variables' ties
    // (Kendall, Rank Correlation Methods, 4th ed., 1970); without ties it is
    // n (n - 1)(2n + 5)/18, the untied variance of tau scaled by (n(n-1)/2)^2.
    const KendallTies tx = kendallties(x, n), ty = kendallties(y, n);
    const double en = n;
    double var = (en * (en - 1.0) * (2.0 * en + 5.0) - tx.t5 - ty.t5) / 18.0 +
                 tx.t1 * ty.t1 / (2.0 * en * (en - 1.0));
    if (n > 2) var += tx.t2 * ty.t2 / (9.0 * en * (en - 1.0) * (en - 2.0));
    z = score / std::sqrt(var);
    p = erfcomp(std::fabs(z) / 1.4142136);
}

}  // namespace stelk
