#include "analyses/ordination/umapCompute.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numlib/levmar.h"
#include "numlib/ordination.h"
#include "numlib/parallel.h"
#include "numlib/stoppoll.h"

namespace stelk {

namespace {

constexpr double SEARCHBOUND = 2147483647.0;

std::size_t sz(int n) { return static_cast<std::size_t>(n); }

}  // namespace

// ---- Spectral embedding ------------------------------------------------------

void SpectralEmbedding(const TarrayDD& dist, TarrayDD& y, int n_neighb, bool kernel, const NlProgress& progress) {
    const int n = static_cast<int>(dist.rows());
    // Shares of the time: the neighbour graph, then the eigenvectors.
    constexpr double graph = 0.3;
    TarrayDD W(sz(n) + 1, sz(n) + 1, 0.0);
    std::vector<char> used(sz(n) + 1);
    for (int i = 1; i <= n; ++i) {
        if (progress && !progress(graph * (i - 1) / n)) return;
        std::fill(used.begin(), used.end(), 0);
        for (int pass = 0; pass < n_neighb; ++pass) {
            double best = SEARCHBOUND;
            int bestj = 0;
            for (int j = 1; j <= n; ++j)
                if (j != i && !used[sz(j)] && dist[i][j] < best) {
                    best = dist[i][j];
                    bestj = j;
                }
            // Every other row taken already: further passes add nothing.
            if (bestj == 0) break;
            W[i][bestj] = W[bestj][i] = 1;
            used[sz(bestj)] = 1;
        }
    }

    // Each pass over the n x n matrices below takes a while on many rows
    // and a loaded machine: Stop is looked at every block of rows.
    auto stopped = [&progress](int i) { return progress && i % 64 == 0 && !progress(graph); };
    if (kernel) {
        double v = -SEARCHBOUND;
        for (int i = 1; i <= n; ++i) {
            if (stopped(i)) return;
            for (int j = 1; j < i; ++j) v = std::max(v, dist[i][j]);
        }
        // All distances 0 leave the kernel without a width; the weights then
        // stay 1, the limit of the kernel at distance 0.
        if (v > 0)
            for (int i = 1; i <= n; ++i) {
                if (stopped(i)) return;
                for (int j = 1; j <= n; ++j)
                    if (W[i][j] == 1) W[i][j] = std::exp(-dist[i][j] / (0.02 * v));
            }
    }

    if (progress && !progress(graph)) return;
    TarrayD D(sz(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        if (stopped(i)) return;
        for (int j = 1; j <= n; ++j) D[i] += W[i][j];
    }
    TarrayDD L(sz(n) + 1, sz(n) + 1, 0.0);
    if (progress && !progress(graph)) return;
    for (int i = 1; i <= n; ++i) {
        if (stopped(i)) return;
        for (int j = 1; j <= n; ++j) L[i][j] = i == j ? D[i] - W[i][i] : -W[i][j];
    }
    // A row without edges (degree 0) has an all-zero row and column; it is
    // left so instead of being divided by zero.
    for (int i = 1; i <= n; ++i) {
        if (stopped(i)) return;
        for (int j = 1; j <= n; ++j) {
            if (D[i] > 0) L[i][j] /= std::sqrt(D[i]);
            if (D[j] > 0) L[i][j] /= std::sqrt(D[j]);
        }
    }

    TarrayD eig;
    TarrayDD vec;
    bool going = true;
    NlProgress eigenprogress;
    if (progress) eigenprogress = [&](double f) { return going = progress(graph + (1 - graph) * f); };
    ordinationeigen(L, n, eig, vec, eigenprogress);
    if (!going) return;

    y = TarrayDD(sz(n) + 1, 3, 0.0);
    for (int c = 1; c <= 2; ++c)
        for (int i = 1; i <= n; ++i) y[i][c] = n - c >= 0 ? vec[i][sz(n - c)] : 0;
}

// ---- Memberships ------------------------------------------------------------

void umaprho(const TarrayDD& dist, int n, TarrayD& rho) {
    rho = TarrayD(sz(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        double best = SEARCHBOUND;
        for (int j = 1; j <= n; ++j)
            if (j != i && dist[i][j] < best) best = dist[i][j];
        rho[i] = best;
    }
}

void prob_high_dim(const TarrayDD& dist, const TarrayD& rho, int n, double sigma, int row, TarrayD& ans) {
    if (ans.length() < sz(n) + 1) ans = TarrayD(sz(n) + 1, 0.0);
    for (int j = 1; j <= n; ++j) ans[j] = std::exp(-std::max(dist[row][j] - rho[row], 0.0) / sigma);
}

double umapk(const TarrayD& prob, int n) {
    double s = 0;
    for (int j = 1; j <= n; ++j) s += prob[j];
    return std::pow(2.0, s);
}

double sigma_binary_search(const TarrayDD& dist, const TarrayD& rho, int n, int row, double fixed_k) {
    double lower = 0, upper = 1000, sigma = 0;
    TarrayD prob(sz(n) + 1, 0.0);
    for (int it = 0; it < 20; ++it) {
        sigma = (lower + upper) / 2;
        prob_high_dim(dist, rho, n, sigma, row, prob);
        const double k = umapk(prob, n);
        if (k < fixed_k)
            lower = sigma;
        else
            upper = sigma;
        if (std::fabs(fixed_k - k) <= 1e-5) break;
    }
    return sigma;
}

TarrayDD umapmemberships(const TarrayDD& dist, int n, int n_neighbor, const NlProgress& progress) {
    TarrayD rho;
    umaprho(dist, n, rho);
    TarrayDD prob(sz(n) + 1, sz(n) + 1, 0.0);
    TarrayD row(sz(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        const double sigma = sigma_binary_search(dist, rho, n, i, n_neighbor);
        prob_high_dim(dist, rho, n, sigma, i, row);
        for (int j = 1; j <= n; ++j) prob[i][j] = row[j];
        if (progress && !progress(static_cast<double>(i) / n)) return prob;
    }
    if (progress && !progress(1)) return prob;
    TarrayDD P(sz(n) + 1, sz(n) + 1, 0.0);
    // Reading the transpose misses the cache at every step: on many rows
    // this pass takes long enough for Stop to be looked at by blocks of rows.
    for (int i = 1; i <= n; ++i) {
        if (progress && i % 64 == 0 && !progress(1)) return prob;
        for (int j = 1; j <= n; ++j) P[i][j] = (prob[i][j] + prob[j][i]) / 2;
    }
    return P;
}

// ---- Layout ----------------------------------------------------------------------

void find_ab(double& a, double& b, double min_dist) {
    TarrayD x(1001, 0.0), y(1001, 0.0);
    for (int i = 1; i <= 1000; ++i) {
        x[i] = (i - 1) / 100.0;
        y[i] = x[i] < min_dist ? 1 : std::exp(min_dist - x[i]);
    }
    std::vector<double> par{1, 1};
    lmstatus status;
    lmminimize(2, par, x, y, 1000, 99, false, lmdefaultcontrol, status, 0);
    a = par[0];
    b = par[1];
}

bool CE_gradient(TarrayDD& ans, const TarrayDD& P, const TarrayDD& Y, int n, double a, double b,
                 const NlProgress& progress, double done, UmapGradientWork* work) {
    const std::size_t n1 = sz(n) + 1;
    // Every pass below takes a good part of a second on many rows and a
    // loaded machine: Stop is looked at row by row (the poll itself asks
    // progress only every few milliseconds).
    StopPoll poll(progress);
    auto stopped = [&poll, done] {
        if (poll.going(done)) return false;
        poll.rethrow();
        return true;
    };
    // Squared layout distances; the differences, the inverse-distance factor
    // and the factor matrix are formed where they are used, which keeps the
    // memory to three n x n matrices.
    // Every cell of rows and columns 1..n of the three is written below
    // before it is read, so matrices kept from the step before serve as they
    // are; Q is made last, so that its size tells that all three are there.
    UmapGradientWork own;
    UmapGradientWork& w = work ? *work : own;
    if (w.Q.length() != n1 || w.Q.rowlength() != n1) {
        w = UmapGradientWork();
        w.D = TarrayDD(n1, n1, 0.0);
        if (stopped()) return false;
        w.Z = TarrayDD(n1, n1, 0.0);
        if (stopped()) return false;
        w.Q = TarrayDD(n1, n1, 0.0);
    }
    TarrayDD &D = w.D, &Z = w.Z, &Q = w.Q;
    for (int i = 1; i <= n; ++i) {
        if (stopped()) return false;
        for (int j = 1; j <= n; ++j) {
            const double d1 = Y[i][1] - Y[j][1], d2 = Y[i][2] - Y[j][2];
            D[i][j] = d1 * d1 + d2 * d2;
            Z[i][j] = 1 / (D[i][j] + 0.001);
        }
    }

    // Q = (1 - P) Z, by blocks of rows on all cores. The blocks read only
    // P and Z and write disjoint rows of Q, so they need no lock; each row
    // is summed as on one thread.
    constexpr int rowsperblock = 8;
    const int blocks = (n + rowsperblock - 1) / rowsperblock;
    parallelfor(blocks, [&](int k) {
        std::vector<double> t(sz(n) + 1);
        const int first = 1 + k * rowsperblock, last = std::min(n, first + rowsperblock - 1);
        for (int i = first; i <= last; ++i) {
            if (!poll.going(done)) return;
            const double* prow = P[i].data();
            for (int l = 1; l <= n; ++l) t[sz(l)] = 1 - prow[l];
            double* qrow = Q[i].data();
            for (int j = 1; j <= n; ++j) {
                const double* zrow = Z[j].data();
                double s = 0;
                for (int l = 1; l <= n; ++l) s += t[sz(l)] * zrow[l];
                qrow[j] = s;
            }
        }
    });
    if (stopped()) return false;

    for (int i = 1; i <= n; ++i) {
        if (stopped()) return false;
        Q[i][i] = 0;
        double s = 0;
        for (int j = 1; j <= n; ++j) s += Q[i][j];
        // A row whose memberships are all 1 has no repulsion; it stays 0
        // instead of becoming 0 / 0.
        if (s != 0)
            for (int j = 1; j <= n; ++j) Q[i][j] /= s;
    }

    TarrayDD gradient(n1, 3, 0.0);
    for (int i = 1; i <= n; ++i) {
        if (stopped()) return false;
        double g1 = 0, g2 = 0;
        for (int j = 1; j <= n; ++j) {
            const double d1 = Y[i][1] - Y[j][1], d2 = Y[i][2] - Y[j][2];
            const double V = 1 / (a * std::pow(D[i][j], b) + 1);
            const double F = a * P[i][j] * std::pow(D[i][j] + 1e-8, b - 1) - Q[i][j];
            g1 += F * V * d1;
            g2 += F * V * d2;
        }
        gradient[i][1] = 2 * b * g1;
        gradient[i][2] = 2 * b * g2;
    }
    ans = std::move(gradient);
    return true;
}

void umapoptimise(TarrayDD& y, const TarrayDD& P, int n, double a, double b, int max_iter, double learning_rate,
                  const NlProgress& progress) {
    TarrayDD G;
    UmapGradientWork work;
    for (int it = 1; it <= max_iter; ++it) {
        if (!CE_gradient(G, P, y, n, a, b, progress, static_cast<double>(it - 1) / max_iter, &work)) return;
        for (int i = 1; i <= n; ++i)
            for (int c = 1; c <= 2; ++c) y[i][c] -= learning_rate * G[i][c];
        if (progress && !progress(static_cast<double>(it) / max_iter)) return;
    }
}

UmapResult computeUmap(const TarrayDD& dist2, int n, const UmapOptions& options, const NlProgress& progress) {
    // Shares of the whole: the memberships, the eigenvectors, the steps.
    const double memberships = 0.2, embedding = options.umap ? 0.3 : 0.8;
    // Once progress answers false, nothing more is computed.
    bool going = true;
    auto part = [&progress, &going](double from, double share) -> NlProgress {
        if (!progress) return {};
        return [&progress, &going, from, share](double f) { return going = going && progress(from + share * f); };
    };
    UmapResult r;
    const TarrayDD P = umapmemberships(dist2, n, options.umapneighbors, part(0, memberships));
    if (!going) return r;
    find_ab(r.a, r.b, options.mindist);
    SpectralEmbedding(dist2, r.yfinal, options.embedneighbors, options.kernel, part(memberships, embedding));
    if (!going) return r;
    if (options.umap)
        umapoptimise(r.yfinal, P, n, r.a, r.b, options.iterations, 1.0,
                     part(memberships + embedding, 1 - memberships - embedding));
    return r;
}

}  // namespace stelk
