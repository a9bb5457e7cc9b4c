#include "analyses/ordination/cabfacCompute.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "numlib/eigen.h"
#include "numlib/linefit.h"
#include "numlib/linsolve.h"
#include "numlib/nlmessage.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/eventloop.h"

namespace stelk {

namespace {

std::size_t sz(int n) { return static_cast<std::size_t>(std::max(n, 0)) + 1; }

// The samples listed in rows (1-based sample numbers) as data of their own.
CabfacData subset(const CabfacData& data, const std::vector<int>& rows) {
    CabfacData s;
    s.M = static_cast<int>(rows.size());
    s.N = data.N;
    s.hasenv = data.hasenv;
    s.abund = TarrayDD(sz(s.M), sz(s.N));
    s.env = TarrayD(sz(s.M));
    for (int i = 1; i <= s.M; ++i) {
        const int src = rows[static_cast<std::size_t>(i - 1)];
        for (int j = 1; j <= s.N; ++j) s.abund[i][j] = data.abund[src][j];
        if (data.hasenv) s.env[i] = data.env[src];
    }
    return s;
}

}  // namespace

CabfacData cabfacprepare(const TarrayDD& arr, int rows, int cols, bool hasenv) {
    CabfacData d;
    d.M = rows;
    d.N = hasenv ? cols - 1 : cols;
    d.hasenv = hasenv;
    if (d.N < 1) throw StelkError("At least one species column required");
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j)
            if (arr[i][j] == MISSING) throw StelkError("Missing values not supported in factor analysis");
    const int first = hasenv ? 1 : 0;
    d.abund = TarrayDD(sz(d.M), sz(d.N));
    d.env = TarrayD(sz(hasenv ? d.M : 0));
    for (int i = 1; i <= d.M; ++i) {
        if (hasenv) d.env[i] = arr[i][1];
        double ss = 0;
        for (int j = 1; j <= d.N; ++j) ss += arr[i][j + first] * arr[i][j + first];
        if (!(ss > 0)) throw StelkError("Sample " + std::to_string(i) + " has no abundances");
        const double len = std::sqrt(ss);
        for (int j = 1; j <= d.N; ++j) d.abund[i][j] = arr[i][j + first] / len;
    }
    return d;
}

CabfacEigen cabfacdecompose(const TarrayDD& abund, int M, int N, bool quiet, const NlProgress& progress) {
    // The cross-products are summed row by row, each over the rows in
    // order as before, reading the table once in its own order rather
    // than once down its rows for every pair of columns. The sums take
    // the first part of the progress in proportion to their work against
    // the decomposition's, about N^3.
    TarrayDD c(sz(N), sz(N));
    const double sums = static_cast<double>(M) * N * (N + 1) / 2, share = sums / (sums + 4.0 * N * N * N);
    // A report about every million products.
    const int block = static_cast<int>(std::max<long long>(1, (1LL << 20) / (static_cast<long long>(N) * (N + 1) / 2)));
    for (int i = 1; i <= M; ++i) {
        if (progress && i % block == 0 && !progress(share * i / M)) throw ComputationStopped();
        for (int p = 1; p <= N; ++p) {
            const double a = abund[i][p];
            for (int q = 1; q <= p; ++q) c[p][q] += a * abund[i][q];
        }
    }
    for (int p = 1; p <= N; ++p)
        for (int q = 1; q < p; ++q) c[q][p] = c[p][q];
    CabfacEigen e;
    e.Fpca = TarrayDD(sz(N), sz(N));
    std::int32_t iter = 0;
    const NlProgress rest = [&](double f) { return progress(share + (1 - share) * f); };
    eigensym(c, N, e.lambda, e.Fpca, iter, quiet, progress ? rest : NlProgress());
    if (iter == -1) throw ComputationStopped();
    eigsort(e.lambda, e.Fpca, N);
    for (int p = 1; p <= N; ++p) e.eigtotal += e.lambda[p];
    return e;
}

int cabfacretained(const TarrayD& lambda, int N) {
    int r = 0;
    while (r < N && r < 10 && !(lambda[r + 1] < cabfacEigenFloor)) ++r;
    return r;
}

int cabfacfactorlist(const TarrayD& lambda, int N, int k) {
    int p = 0;
    while (p < k && p < N && !(lambda[p + 1] < cabfacEigenFloor)) ++p;
    return p;
}

int cabfacterms(int k) { return (k * k + 3 * k) / 2; }

void cabfacexpand(const TarrayDD& f, int row, int k, TarrayD& terms) {
    terms.setlength(sz(cabfacterms(k)));
    int t = 0;
    for (int j = 1; j <= k; ++j) terms[++t] = f[row][j] * f[row][j];
    for (int j = 1; j < k; ++j)
        for (int l = j + 1; l <= k; ++l) terms[++t] = f[row][j] * f[row][l];
    for (int j = 1; j <= k; ++j) terms[++t] = f[row][j];
}

CabfacModel cabfacmodel(const CabfacData& data, const CabfacEigen& eig, int kasked, bool quiet) {
    const int M = data.M, N = data.N;
    CabfacModel m;
    m.r = cabfacretained(eig.lambda, N);
    m.k = std::clamp(kasked, 0, m.r);
    const int r = m.r, k = m.k;

    // Unrotated loadings on the retained eigenvectors; the rotation reads
    // the first k of them.
    TarrayDD F(sz(M), sz(r));
    for (int i = 1; i <= M; ++i)
        for (int p = 1; p <= r; ++p) {
            double s = 0;
            for (int j = 1; j <= N; ++j) s += data.abund[i][j] * eig.Fpca[j][p];
            F[i][p] = s;
        }
    TarrayD communalities;
    m.T = TarrayDD(sz(k), sz(k));
    if (k > 0) varimax(k, M, r, F, m.T, communalities);

    m.USS = TarrayDD(sz(N), sz(k));
    m.A = TarrayDD(sz(N), sz(k));
    const double rootN = std::sqrt(static_cast<double>(N));
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= k; ++j) {
            double s = 0;
            for (int l = 1; l <= k; ++l) s += eig.Fpca[i][l] * m.T[l][j];
            m.USS[i][j] = s;
            m.A[i][j] = s * rootN;
        }
    m.F = TarrayDD(sz(M), sz(k));
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= k; ++j) {
            double s = 0;
            for (int l = 1; l <= N; ++l) s += data.abund[i][l] * m.USS[l][j];
            m.F[i][j] = s;
        }

    if (!data.hasenv) return m;
    // Normal equations of env on (1, terms): (D'D) b = D' env.
    const int g = cabfacterms(k), n = g + 1;
    TarrayDD dtd(sz(n), sz(n)), rhs(sz(n), sz(1));
    TarrayD terms, row(sz(n));
    for (int i = 1; i <= M; ++i) {
        cabfacexpand(m.F, i, k, terms);
        row[1] = 1;
        for (int t = 1; t <= g; ++t) row[t + 1] = terms[t];
        for (int p = 1; p <= n; ++p) {
            rhs[p][1] += row[p] * data.env[i];
            for (int q = 1; q <= n; ++q) dtd[p][q] += row[p] * row[q];
        }
    }
    std::int32_t err = 0;
    gaussjordan(dtd, n, rhs, 1, err, true);
    // The user chose the factor count: say what it asks of the samples
    // rather than what the elimination met.
    if (err != 0 && !quiet)
        nlmessage(M < n ? "The transfer function cannot be fitted: " + std::to_string(k) + " factors need " +
                              std::to_string(n) + " coefficients, more than the " + std::to_string(M) +
                              " samples give. Choose fewer factors."
                        : std::string("The transfer function cannot be fitted: its terms are linearly dependent on "
                                      "these samples. Choose fewer factors."));
    m.fitted = err == 0;
    m.b = TarrayD(sz(n));
    for (int p = 1; p <= n; ++p) m.b[p] = rhs[p][1];
    m.Yhatct = TarrayD(sz(M));
    for (int i = 1; i <= M; ++i) m.Yhatct[i] = cabfacpredict(m, data.abund, i, N);
    return m;
}

double cabfacpredict(const CabfacModel& model, const TarrayDD& abund, int row, int N) {
    const int k = model.k;
    TarrayDD f(sz(1), sz(k));
    for (int j = 1; j <= k; ++j) {
        double s = 0;
        for (int l = 1; l <= N; ++l) s += abund[row][l] * model.USS[l][j];
        f[1][j] = s;
    }
    TarrayD terms;
    cabfacexpand(f, 1, k, terms);
    double y = model.b[1];
    for (int t = 1; t <= cabfacterms(k); ++t) y += model.b[t + 1] * terms[t];
    return y;
}

int cabfacfoldstart(int f, int M, int K) {
    if (f > K) return M + 1;
    return static_cast<int>(std::floor((f - 1) * (static_cast<double>(M) / K) + 1));
}

TarrayD cabfaccrossvalidate(const CabfacData& data, const CabfacModel& full, CabfacCrossval choice, bool quiet) {
    const int M = data.M;
    if (choice == CabfacCrossval::None) return full.Yhatct;
    const int K = choice == CabfacCrossval::LeaveOneOut ? M
                  : choice == CabfacCrossval::TenFold   ? 10
                  : choice == CabfacCrossval::FiveFold  ? 5
                                                        : 2;
    std::vector<int> order(sz(M));
    std::iota(order.begin(), order.end(), 0);
    for (int i = M; i >= 2; --i) {
        const int j = static_cast<int>(uniformdeviate() * i) + 1;
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(std::min(j, i))]);
    }
    TarrayD pred(sz(M), MISSING);
    for (int f = 1; f <= K; ++f) {
        std::vector<int> train, test;
        if (choice == CabfacCrossval::LeaveOneOut) {
            for (int i = 1; i <= M; ++i) (i == f ? test : train).push_back(i);
        } else {
            const int lo = cabfacfoldstart(f, M, K), hi = cabfacfoldstart(f + 1, M, K);
            for (int p = 1; p <= M; ++p) (p >= lo && p < hi ? test : train).push_back(order[static_cast<std::size_t>(p)]);
        }
        const CabfacData t = subset(data, train);
        const CabfacModel fold = cabfacmodel(t, cabfacdecompose(t.abund, t.M, t.N, quiet), full.k, quiet);
        for (int i : test) pred[i] = cabfacpredict(fold, data.abund, i, data.N);
    }
    return pred;
}

std::string cabfacfitstats(const TarrayD& observed, const TarrayD& predicted, int M, double& r2, double& rmse) {
    TarrayD obs(sz(M)), pre(sz(M));
    for (int i = 1; i <= M; ++i) {
        obs[i] = observed[i];
        pre[i] = predicted[i];
    }
    const double sx = stdevvec(obs), sy = stdevvec(pre);
    if (!(sx > 0)) return "Zero variance on X";
    if (!(sy > 0)) return "Zero variance on Y";
    const double r = std::clamp(covariancevec(obs, pre, M) / (sx * sy), -1.0, 1.0);
    r2 = r * r;
    double ss = 0;
    for (int i = 1; i <= M; ++i) ss += (pre[i] - obs[i]) * (pre[i] - obs[i]);
    rmse = std::sqrt(ss / M);
    return {};
}

formats::CabfacTransfer cabfactransfer(const CabfacData& data, const CabfacEigen& eig, const CabfacModel& model) {
    formats::CabfacTransfer t;
    t.N = data.N;
    t.M = data.M;
    t.E = model.r;
    t.f = model.k;
    t.F = TarrayDD(sz(t.N), sz(t.E));
    for (int i = 1; i <= t.N; ++i)
        for (int p = 1; p <= t.E; ++p) t.F[i][p] = eig.Fpca[i][p];
    t.A = data.abund;
    t.b = model.b;
    return t;
}

}  // namespace stelk
