#include "plots/networkCompute.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "app/selection.h"
#include "numlib/eigen.h"
#include "numlib/nlmessage.h"
#include "numlib/popcountclones.h"
#include "numlib/rtlrandom.h"

namespace stelk {

namespace {

// The indices whose routines are asked not to show their own messages.
bool quietindex(DistIndex index) {
    switch (index) {
        case DistIndex::Gower:
        case DistIndex::Hamming:
        case DistIndex::JukesCantor:
        case DistIndex::Kimura:
        case DistIndex::TajimaNei:
        case DistIndex::Tamura:
            return true;
        default:
            return false;
    }
}

void tick(const Tnetworkprogress& progress, int percent) {
    if (progress) progress(percent);
}

// The pairs i > j of rows linked by an edge, 0-based.
std::vector<std::pair<int, int>> edgelist(const Tnetwork& net, double cutoff) {
    std::vector<std::pair<int, int>> out;
    for (int i = 2; i <= net.M; ++i) {
        const double* row = net.carr[i].data();
        for (int j = 1; j < i; ++j)
            if (row[j] >= cutoff) out.emplace_back(i - 1, j - 1);
    }
    return out;
}

// The force layout shared by the row graph and the bipartite graph: n
// nodes from random starts; repulsion between all pairs (weighted by
// `weight`), attraction along `edges` (the second node pulled `pull` times
// as hard), skipped every fifth iteration when `rest` is set.
struct Tforces {
    int n = 0;
    double k = 1, reach = 1;
    std::vector<std::pair<int, int>> edges;
    std::function<double(int, int)> weight;  // empty: 1
    double pull = 1;
    bool rest = false;
};

void forcelayout(const Tforces& f, TarrayD& X, TarrayD& Y, const Tnetworkprogress& progress) {
    const int n = f.n;
    std::vector<double> x(n), y(n), dx(n), dy(n);
    for (int i = 0; i < n; ++i) {
        x[i] = rtlRandom() - 0.5;
        y[i] = rtlRandom() - 0.5;
    }
    const double reach2 = f.reach * f.reach, k = f.k;
    double t = 0.5;
    for (int iter = 1; iter <= 200; ++iter) {
        std::fill(dx.begin(), dx.end(), 0.0);
        std::fill(dy.begin(), dy.end(), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                const double ddx = x[i] - x[j], ddy = y[i] - y[j];
                const double d2 = ddx * ddx + ddy * ddy;
                // Coinciding nodes have no direction to push along.
                if (d2 == 0 || d2 > reach2) continue;
                const double d = std::sqrt(d2);
                double s = k * 0.5 * k / d / d;
                if (f.weight) s *= f.weight(i, j);
                dx[i] += ddx * s, dy[i] += ddy * s;
                dx[j] -= ddx * s, dy[j] -= ddy * s;
            }
        if (!f.rest || iter % 5 != 0)
            for (const auto& [i, j] : f.edges) {
                const double ddx = x[i] - x[j], ddy = y[i] - y[j];
                const double d = std::sqrt(ddx * ddx + ddy * ddy);
                if (d == 0) continue;
                const double s = d * 0.5 * d / k / d;
                dx[i] -= ddx * s, dy[i] -= ddy * s;
                dx[j] += f.pull * ddx * s, dy[j] += f.pull * ddy * s;
            }
        for (int i = 0; i < n; ++i) {
            const double s = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
            const double m = s > t ? t / s : 1;
            x[i] = std::clamp(x[i] + m * dx[i], -5.0, 5.0);
            y[i] = std::clamp(y[i] + m * dy[i], -5.0, 5.0);
        }
        t *= 0.99;
        if (iter % 10 == 0) tick(progress, iter / 2);
    }
    X = TarrayD(static_cast<std::size_t>(n) + 1);
    Y = TarrayD(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) X[i + 1] = x[i], Y[i + 1] = y[i];
    rescaleunit(X, n);
    rescaleunit(Y, n);
}

}  // namespace

bool networksimilarity(const Tmyarray& data, int item, const MixedOptions* mixed, TarrayDD& carr, QString& message) {
    message.clear();
    const int M = data.numrows, N = data.numcolumns;
    if (item < 0 || item >= 25) item = 0;
    const auto index = static_cast<DistIndex>(item);
    const bool quiet = quietindex(index);
    int err = 0;
    try {
        if (index == DistIndex::UserSimilarity || index == DistIndex::UserDistance) {
            // The square block of the first M columns; a block with fewer
            // columns than rows is refused by the catalogue.
            const int cols = std::min(N, M);
            TarrayDD square(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(cols) + 1, 0.0);
            for (int i = 1; i <= M; ++i)
                for (int j = 1; j <= cols; ++j) square[i][j] = data.arr[i][j];
            indexmatrix(square, carr, M, cols, index, DistForm::Similarity, err, false);
        } else {
            indexmatrix(data.arr, carr, M, N, index, DistForm::Similarity, err, quiet, mixed);
        }
    } catch (const StelkError& e) {
        message = QString::fromStdString(e.what());
        return false;
    }
    if (err) {
        if (quiet)
            message = QStringLiteral("The %1 index could not be computed for these data")
                          .arg(QString::fromLatin1(distIndexTable[static_cast<std::size_t>(item)].caption));
        return false;
    }
    double lo = 2147483647.0, hi = -2147483647.0;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= M; ++j) {
            const double s = carr[i][j];
            // Manhattan leaves a pair without common columns undefined.
            if (s == MISSING || !std::isfinite(s)) {
                message = QString::fromLatin1(MSG_NO_COMMON_VALUES);
                return false;
            }
            lo = std::min(lo, s), hi = std::max(hi, s);
        }
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= M; ++j)
            // Entries all equal are all as similar as can be.
            carr[i][j] = hi > lo ? (carr[i][j] - lo) * 100 / (hi - lo) : 100.0;
    return true;
}

void networkdegrees(Tnetwork& net, double cutoff) {
    net.cardinality = TarrayI(static_cast<std::size_t>(net.M) + 1, 0);
    net.maxcard = 0;
    for (int i = 1; i <= net.M; ++i) {
        int n = 0;
        for (int j = 1; j <= net.M; ++j)
            if (j != i && net.carr[i][j] >= cutoff) ++n;
        net.cardinality[i] = n;
        net.maxcard = std::max(net.maxcard, n);
    }
    if (net.maxcard == 0) net.maxcard = 1;
}

void bipartitedegrees(Tnetwork& net, const TarrayDD& data) {
    net.cardinality = TarrayI(static_cast<std::size_t>(net.M) + 1, 0);
    net.cardinalitycol = TarrayI(static_cast<std::size_t>(net.N) + 1, 0);
    for (int i = 1; i <= net.M; ++i)
        for (int j = 1; j <= net.N; ++j)
            if (data[i][j] != MISSING && data[i][j] > 0) {
                ++net.cardinality[i];
                ++net.cardinalitycol[j];
            }
    net.maxcard = net.maxcardcol = 0;
    for (int i = 1; i <= net.M; ++i) net.maxcard = std::max(net.maxcard, net.cardinality[i]);
    for (int j = 1; j <= net.N; ++j) net.maxcardcol = std::max(net.maxcardcol, net.cardinalitycol[j]);
    if (net.maxcard == 0) net.maxcard = 1;
    if (net.maxcardcol == 0) net.maxcardcol = 1;
}

void rescaleunit(TarrayD& v, int n) {
    double lo = 2147483647.0, hi = -2147483647.0;
    for (int i = 1; i <= n; ++i) lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
    for (int i = 1; i <= n; ++i) v[i] = hi > lo ? (v[i] - lo) * 2 / (hi - lo) - 1 : 0.0;
}

void circularlayout(Tnetwork& net) {
    const int M = net.M;
    net.Vposx = TarrayD(static_cast<std::size_t>(M) + 1);
    net.Vposy = TarrayD(static_cast<std::size_t>(M) + 1);
    for (int i = 1; i <= M; ++i) {
        const double a = (i - 1) * 2 * std::numbers::pi / M;
        net.Vposx[i] = std::cos(a);
        net.Vposy[i] = std::sin(a);
    }
}

void frlayout(Tnetwork& net, double cutoff, const Tnetworkprogress& progress) {
    Tforces f;
    f.n = net.M;
    f.k = std::sqrt(100.0 / net.M);
    f.reach = 10 / std::sqrt(double(net.M));
    f.edges = edgelist(net, cutoff);
    f.rest = true;
    forcelayout(f, net.Vposx, net.Vposy, progress);
}

void bipartitefrlayout(Tnetwork& net, const TarrayDD& data, const Tnetworkprogress& progress) {
    const int M = net.M;
    Tforces f;
    f.n = M + net.N;
    f.k = std::sqrt(100.0 / M);
    f.reach = 10 / std::sqrt(double(M));
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= net.N; ++j)
            if (data[i][j] != MISSING && data[i][j] > 0) f.edges.emplace_back(i - 1, M + j - 1);
    // Rows push each other ten times as hard; a column follows its rows
    // ten times as fast.
    f.weight = [M](int i, int j) { return i < M && j < M ? 10.0 : 1.0; };
    f.pull = 10;
    forcelayout(f, net.Vposx, net.Vposy, progress);
}

void pcolayout(Tnetwork& net) {
    const int M = net.M;
    const std::size_t n1 = static_cast<std::size_t>(M) + 1;
    TarrayDD B(n1, n1, 0.0);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= M; ++j) {
            const double d = 100 - net.carr[i][j];
            B[i][j] = -0.5 * d * d;
        }
    std::vector<double> r(n1, 0.0), c(n1, 0.0);
    double g = 0;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= M; ++j) r[i] += B[i][j] / M, c[j] += B[i][j] / M;
    for (int i = 1; i <= M; ++i) g += r[i] / M;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= M; ++j) B[i][j] += g - r[i] - c[j];
    TarrayD d;
    TarrayDD v(n1, n1, 0.0);
    std::int32_t iter = 0;
    eigensym(B, M, d, v, iter, true);
    eigsort(d, v, M);
    const double l1 = std::max(0.0, d[1]), l2 = M >= 2 ? std::max(0.0, d[2]) : 0.0;
    net.Vposx = TarrayD(n1);
    net.Vposy = TarrayD(n1);
    for (int i = 1; i <= M; ++i) {
        net.Vposx[i] = v[i][1] * std::sqrt(l1);
        net.Vposy[i] = M >= 2 ? v[i][2] * std::sqrt(l2) : 0.0;
    }
    rescaleunit(net.Vposx, M);
    rescaleunit(net.Vposy, M);
}

namespace {

// The node sets of the statistics: row i of `bits`, `words` words long,
// holds the neighbours of node i.
struct Tneighbourbits {
    const std::vector<std::uint64_t>& bits;
    std::size_t words;
    const std::uint64_t* row(int i) const { return &bits[static_cast<std::size_t>(i) * words]; }
};

// Breadth-first search from src, by the neighbour lists (a sparse graph)
// or level by level over the neighbour sets (a dense one, where each
// reached node's set is read once instead of every edge twice): dist
// receives the number of edges to each node, -1 where none leads.
STELK_POPCOUNT void bfsdistances(int src, const std::vector<std::vector<int>>& adj, const Tneighbourbits& nb, bool dense,
                                 std::vector<int>& dist, std::vector<int>& queue, std::vector<std::uint64_t>& seen,
                                 std::vector<std::uint64_t>& next) {
    std::fill(dist.begin(), dist.end(), -1);
    dist[static_cast<std::size_t>(src)] = 0;
    if (!dense) {
        int head = 0, tail = 0;
        queue[tail++] = src;
        while (head < tail) {
            const int u = queue[head++];
            for (int w : adj[static_cast<std::size_t>(u)])
                if (dist[static_cast<std::size_t>(w)] < 0) {
                    dist[static_cast<std::size_t>(w)] = dist[static_cast<std::size_t>(u)] + 1;
                    queue[tail++] = w;
                }
        }
        return;
    }
    std::fill(seen.begin(), seen.end(), 0);
    seen[static_cast<std::size_t>(src) / 64] |= std::uint64_t{1} << (src % 64);
    int from = 0, to = 0;
    queue[to++] = src;
    for (int level = 1; from < to; ++level) {
        std::fill(next.begin(), next.end(), 0);
        for (int k = from; k < to; ++k) {
            const std::uint64_t* r = nb.row(queue[k]);
            for (std::size_t w = 0; w < nb.words; ++w) next[w] |= r[w];
        }
        from = to;
        for (std::size_t w = 0; w < nb.words; ++w) {
            std::uint64_t fresh = next[w] & ~seen[w];
            seen[w] |= fresh;
            for (; fresh; fresh &= fresh - 1) {
                const int v = static_cast<int>(w * 64) + std::countr_zero(fresh);
                dist[static_cast<std::size_t>(v)] = level;
                queue[to++] = v;
            }
        }
    }
}

// Twice the links among the neighbours of node i (each counted from both
// ends).
STELK_POPCOUNT long neighbourlinks(int i, const std::vector<int>& neighbours, const Tneighbourbits& nb) {
    long links = 0;
    const std::uint64_t* ni = nb.row(i);
    for (int j : neighbours) {
        const std::uint64_t* nj = nb.row(j);
        for (std::size_t w = 0; w < nb.words; ++w) links += std::popcount(ni[w] & nj[w]);
    }
    return links;
}

}  // namespace

Tnetworkstats networkstatistics(const Tnetwork& net, double cutoff, const Tnetworkprogress& progress) {
    const int M = net.M;
    Tnetworkstats s;
    s.nodes = M;
    std::vector<std::vector<int>> adj(static_cast<std::size_t>(M));
    const std::size_t words = (static_cast<std::size_t>(M) + 63) / 64;
    std::vector<std::uint64_t> bits(static_cast<std::size_t>(M) * words, 0);
    for (const auto& [i, j] : edgelist(net, cutoff)) {
        adj[i].push_back(j);
        adj[j].push_back(i);
        bits[i * words + j / 64] |= std::uint64_t{1} << (j % 64);
        bits[j * words + i / 64] |= std::uint64_t{1} << (i % 64);
        ++s.edges;
    }
    long degreesum = 0;
    for (const auto& a : adj) degreesum += static_cast<long>(a.size());
    s.density = M > 1 ? 2.0 * s.edges / (double(M) * (M - 1)) : 0.0;
    s.meandegree = M > 0 ? double(degreesum) / M : 0.0;

    // Every edge has length 1: breadth-first search from each node gives
    // the same lengths as the all-pairs relaxation.
    s.eccentricity = TarrayD(static_cast<std::size_t>(M) + 1);
    std::vector<int> dist(static_cast<std::size_t>(M)), queue(static_cast<std::size_t>(M));
    const Tneighbourbits nb{bits, words};
    // A search reads every edge twice by the lists, every reached node's
    // set once by the sets.
    const bool dense = 2.0 * static_cast<double>(s.edges) > static_cast<double>(M) * static_cast<double>(words);
    std::vector<std::uint64_t> seen(dense ? words : 0), next(dense ? words : 0);
    double pathsum = 0;
    for (int src = 0; src < M; ++src) {
        bfsdistances(src, adj, nb, dense, dist, queue, seen, next);
        double e = 0;
        for (int j = 0; j < M; ++j) {
            const double d = dist[j] < 0 ? networkinfinity : dist[j];
            e = std::max(e, d);
            if (j < src) pathsum += d;
        }
        s.eccentricity[src + 1] = e;
        if (src % 64 == 0) tick(progress, 50 + 40 * src / std::max(M, 1));
    }
    s.diameter = s.radius = M > 0 ? s.eccentricity[1] : 0;
    for (int i = 1; i <= M; ++i) s.diameter = std::max(s.diameter, s.eccentricity[i]), s.radius = std::min(s.radius, s.eccentricity[i]);
    s.charpath = M > 1 ? pathsum / (double(M) * (M - 1) / 2) : 0.0;

    s.clustering = TarrayD(static_cast<std::size_t>(M) + 1);
    double ccsum = 0;
    for (int i = 0; i < M; ++i) {
        const std::size_t k = adj[i].size();
        double cc = 1;
        if (k >= 2) cc = double(neighbourlinks(i, adj[i], nb)) / (double(k) * (k - 1));
        s.clustering[i + 1] = cc;
        ccsum += cc;
    }
    s.clustercoeff = M > 0 ? ccsum / M : 0.0;
    return s;
}

QString networkreport(const Tnetworkstats& s, const std::function<QString(double)>& fmt) {
    const QString ind = QStringLiteral("<ind x=\"200\">");
    const QString infinite = QStringLiteral("Infinite (disconnected graph)<br>");
    auto line = [&](const char* label, const QString& value) {
        return QStringLiteral("<b>%1</b>").arg(QString::fromLatin1(label)) + ind + value;
    };
    QString r = QStringLiteral("<b>Network statistics (unweighted graph)</b><br><br>");
    r += line("Number of nodes:", QString::number(s.nodes) + "<br>");
    r += line("Number of edges:", QString::number(s.edges) + "<br>");
    r += line("Graph density:", fmt(s.density) + "<br>");
    r += line("Avg. number of neighbors:", fmt(s.meandegree) + "<br>");
    r += line("Network diameter:", s.diameter > 1000000 ? infinite : fmt(s.diameter) + "<br>");
    r += line("Network radius:", s.radius > 1000000 ? infinite : fmt(s.radius) + "<br>");
    r += line("Characteristic path length:", s.radius > 1000000 ? infinite : fmt(s.charpath) + "<br>");
    r += line("Cluster coefficient:", fmt(s.clustercoeff) + "<br>");
    return r;
}

}  // namespace stelk
