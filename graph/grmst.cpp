#include "graph/grmst.h"

#include <cmath>

#include "graph/grcontext.h"
#include "graph/grlines.h"

namespace stelk {

void heapsortedges(std::vector<mstedge>& edges) {
    const std::size_t m = edges.size();
    if (m < 2) return;
    // Positions 1..m stand for edges[0..m-1].
    mstedge* const base = edges.data();
    auto a = [base](std::size_t p) -> mstedge& { return base[p - 1]; };
    std::size_t l = m / 2 + 1, r = m;
    for (;;) {
        mstedge t;
        if (l > 1) {
            t = a(--l);
        } else {
            t = a(r);
            a(r) = a(1);
            if (--r == 1) {
                a(1) = t;
                return;
            }
        }
        std::size_t i = l, j = 2 * l;
        while (j <= r) {
            if (j < r && a(j).length < a(j + 1).length) ++j;
            if (t.length < a(j).length) {
                a(i) = a(j);
                i = j;
                j *= 2;
            } else {
                j = r + 1;
            }
        }
        a(i) = t;
    }
}

void kruskal(int n, const std::vector<mstedge>& sorted, std::vector<std::int32_t>& parent,
             std::vector<mstedge>& tree) {
    tree.clear();
    parent.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int k = 0; k < n; ++k) parent[k] = k;
    if (n < 2) return;
    tree.reserve(static_cast<std::size_t>(n) - 1);
    auto find = [&](std::int32_t k) {
        while (parent[k] != k) k = parent[k];
        return k;
    };
    for (const mstedge& e : sorted) {
        if (tree.size() == static_cast<std::size_t>(n) - 1) break;
        const std::int32_t ra = find(e.i), rb = find(e.j);
        if (ra == rb) continue;
        if (ra < rb) parent[rb] = ra;
        else parent[ra] = rb;
        tree.push_back(e);
    }
}

void minspantree(int n, const TarrayDD& distances, std::vector<std::int32_t>& parent, std::vector<mstedge>& edges,
                 std::vector<mstedge>& tree) {
    edges.clear();
    if (n >= 2) {
        edges.reserve(static_cast<std::size_t>(n) * (n - 1) / 2);
        for (int i = 0; i < n; ++i) {
            const auto row = distances[i];
            for (int j = i + 1; j < n; ++j) edges.push_back({i, j, row[j]});
        }
    }
    heapsortedges(edges);
    kruskal(n, edges, parent, tree);
}

void plotmst(grcontext& g, const TarrayD& x, const TarrayD& y, int n, const TarrayDD& distances, bool usegiven,
             bool swap) {
    // Kept points in row order: their plotted coordinates and original rows.
    std::vector<double> u, v;
    std::vector<int> row;
    for (int p = 1; p <= n; ++p) {
        if (ismissing(x[p]) || ismissing(y[p])) continue;
        u.push_back(swap ? y[p] : x[p]);
        v.push_back(swap ? x[p] : y[p]);
        row.push_back(p);
    }
    const int k = static_cast<int>(u.size());
    if (k < 2) return;

    std::vector<mstedge> edges;
    edges.reserve(static_cast<std::size_t>(k) * (k - 1) / 2);
    for (int a = 0; a < k; ++a) {
        for (int b = a + 1; b < k; ++b) {
            // The given matrix belongs to the rows of the sheet selection, so
            // a skipped row must not shift the others' distances.
            const double d = usegiven ? distances[row[a]][row[b]]
                                      : std::sqrt((u[a] - u[b]) * (u[a] - u[b]) + (v[a] - v[b]) * (v[a] - v[b]));
            edges.push_back({a, b, d});
        }
    }
    heapsortedges(edges);
    std::vector<std::int32_t> parent;
    std::vector<mstedge> tree;
    kruskal(k, edges, parent, tree);
    edges = std::vector<mstedge>();  // release before the objects are added
    for (const mstedge& e : tree)
        addline(g, u[e.i], v[e.i], u[e.j], v[e.j], 1, 0xFF808080u, dashstyle::Solid, -1);
}

}  // namespace stelk
