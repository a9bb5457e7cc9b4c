// The tree of paired group, single and complete linkage was made faster:
// after each pass the similarities of the clusters that stay are copied and
// those of the new clusters computed in separate loops instead of one loop
// that asks for every entry which kind it is, and the scans for each
// column's best partners run on the processor's vector unit. Only the order
// of loops changed, not the arithmetic of any similarity, so the tree must
// be the one the previous implementation (kept below, as it was) built: the
// same clusters in the same passes, the same left and right children, and
// the same levels to the last bit, for every method and constraint, on any
// number of cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "analyses/clustering/clusterCompute.h"
#include "numlib/parallel.h"

using namespace stelk;

namespace {

void link(nodetypeP node, nodetypeP left, nodetypeP right) {
    node->left = left;
    node->right = right;
    left->parent = node;
    right->parent = node;
    node->nodesabove = left->nodesabove + right->nodesabove;
    node->color = left->color;
}

// Per column c of one pass: the largest S(l, c) over the allowed l != c with
// the first l that reaches it (a1), and the largest over the allowed l other
// than c and a1, with one l that reaches it (a2). NaN never counts, and
// neither does -infinity, the value of the slots of clusters that are gone.
struct ColumnBest {
    double v1 = -std::numeric_limits<double>::infinity(), v2 = -std::numeric_limits<double>::infinity();
    int a1 = -1, a2 = -1;
    // The value at l, seen after every l' < l (or, when l is a new value in
    // a column whose bests stand, at any time: a tie at a smaller l takes
    // the first place).
    void see(double x, int l) {
        if (x > v1 || (x == v1 && l < a1)) {
            v2 = v1;
            a2 = a1;
            v1 = x;
            a1 = l;
        } else if (x > v2) {
            v2 = x;
            a2 = l;
        }
    }
};

// One lane of topscan: a the largest so far, at its first position ia, b
// the second largest at ib. Each line is one min, max or select
// instruction, no branch: std::min(x, a) is a < x ? a : x, std::max(b, y)
// is b < y ? y : b, so a NaN x leaves the lane as it is.
inline void seelane(double& a, double& b, double& ia, double& ib, double x, double l) {
    const double lower = std::min(x, a);
    const double lowerat = x > a ? ia : l;
    ib = lower > b ? lowerat : ib;
    b = std::max(b, lower);
    ia = x > a ? l : ia;
    a = std::max(a, x);
}

// A column without constraint, l != c, l < k: the two largest values and
// the first position of the largest, in four lanes (position l in lane l
// mod 4; the positions are whole numbers held as doubles so that they move
// in the same registers).
ColumnBest topscan(const double* col, int c, int k) {
    constexpr double none = -std::numeric_limits<double>::infinity();
    double a[4] = {none, none, none, none}, b[4] = {none, none, none, none};
    double ia[4] = {-1, -1, -1, -1}, ib[4] = {-1, -1, -1, -1};
    auto range = [&](int from, int to) {
        int l = from;
        for (; l + 4 <= to; l += 4) {
            const double dl = l;
            seelane(a[0], b[0], ia[0], ib[0], col[l], dl);
            seelane(a[1], b[1], ia[1], ib[1], col[l + 1], dl + 1);
            seelane(a[2], b[2], ia[2], ib[2], col[l + 2], dl + 2);
            seelane(a[3], b[3], ia[3], ib[3], col[l + 3], dl + 3);
        }
        for (; l < to; ++l) seelane(a[0], b[0], ia[0], ib[0], col[l], l);
    };
    range(0, c);
    range(c + 1, k);
    ColumnBest r;
    int top = -1;
    for (int t = 0; t < 4; ++t)
        if (a[t] > r.v1 || (a[t] == r.v1 && top >= 0 && ia[t] < ia[top])) {
            r.v1 = a[t];
            top = t;
        }
    for (int t = 0; t < 4; ++t) {
        if (b[t] > r.v2) {
            r.v2 = b[t];
            r.a2 = static_cast<int>(ib[t]);
        }
        if (t != top && a[t] > r.v2) {
            r.v2 = a[t];
            r.a2 = static_cast<int>(ia[t]);
        }
    }
    if (top >= 0) r.a1 = static_cast<int>(ia[top]);
    return r;
}

// The bests of column c (slots 0..k-1) under the constraint: "Groups" lets
// only equal codes join; "Stratigraphic" only neighbours in the list, the
// clusters in the slots before and after (-1: none).
ColumnBest scancolumn(const double* col, int c, int k, ClusterConstraint constraint, const std::vector<int>& code,
                      int before, int after) {
    ColumnBest b;
    switch (constraint) {
        case ClusterConstraint::Stratigraphic:
            for (int l : {before, after})
                if (l >= 0) b.see(col[l], l);
            return b;
        case ClusterConstraint::Groups:
            for (int l = 0; l < k; ++l)
                if (l != c && code[l] == code[c]) b.see(col[l], l);
            return b;
        default: return topscan(col, c, k);
    }
}

// Runs column(c) for c = 0..k-1, on all cores when there are enough columns
// of enough work (count x length) to pay for waking them; each column is
// computed alone, so the result is the same either way.
void eachcolumn(int k, double work, const std::function<void(int c)>& column) {
    if (work < 250000 || k < 2) {
        for (int c = 0; c < k; ++c) column(c);
        return;
    }
    parallelfor(k, column);
}

// How the similarity of two clusters follows from their parts'.
enum class Join { Mean, Largest, Smallest };

// The similarity of two new clusters from the similarities v[t] of their
// parts' pairs, in the order (first part of x with first of y, first with
// second, second with first, second with second), with the pairs' leaf
// products w[t]: the mean weighted by leaf counts, the largest or the
// smallest. The starts are those of the leaf-pair rules, so undefined values
// are skipped by the largest and smallest alike.
template <Join J, int T>
inline double joined(const double (&v)[T], const double (&w)[T]) {
    double value = J == Join::Largest ? -1e20 : J == Join::Smallest ? 1e20 : 0.0;
    double weight = 0;
    for (int t = 0; t < T; ++t) {
        if constexpr (J == Join::Largest) {
            if (v[t] > value) value = v[t];
        } else if constexpr (J == Join::Smallest) {
            if (v[t] < value) value = v[t];
        } else {
            value += w[t] * v[t];
        }
        weight += w[t];
    }
    return J == Join::Mean ? value / weight : value;
}

// The similarities after a pass, as column y of the pass's outcome holds
// them: the value of cluster x in column y, from the columns of their parts
// before the pass (P, Q: the columns of y's parts; px, qx: the slots of x's
// parts, -1 for an unchanged cluster; n the parts' leaf counts). Pairs of
// two unchanged clusters keep their value.
template <Join J>
inline double joinedvalue(const double* P, const double* Q, int py, int qy, int px, int qx, const double* n) {
    if (qy < 0) {
        if (qx < 0) return P[px];
        return joined<J>({P[px], P[qx]}, {n[px] * n[py], n[qx] * n[py]});
    }
    if (qx < 0) return joined<J>({P[px], Q[px]}, {n[px] * n[py], n[px] * n[qy]});
    return joined<J>({P[px], Q[px], P[qx], Q[qx]}, {n[px] * n[py], n[px] * n[qy], n[qx] * n[py], n[qx] * n[qy]});
}

// The similarities of the current clusters by column: column c (at
// col[c]) holds S(l, c) at entry l for the slots l, c of the clusters, so
// that the scans over l for a fixed c (best partner, mutual test) run along
// one row of memory. A cluster keeps its slot from pass to pass (a new
// cluster takes its left child's, the slot of its right child is freed and
// holds -infinity in every column from then on), so the clusters in slot
// order are the list in its order. After a pass the columns are updated in
// place: a new cluster's column anew, every other column at the slots of
// the new clusters, and the bests of each column kept up to date. After a
// pass that frees half of the slots, or makes many new clusters (where
// copying whole columns costs less than writing one value per cache line
// of each), the columns are copied into a store of the live clusters alone.
// A store of doubles for the columns (the heap's; where the memory comes
// from changes no number).
struct FreeStore {
    void operator()(double* p) const { std::free(p); }
};
using Store = std::unique_ptr<double[], FreeStore>;
Store newstore(std::size_t count) {
    void* p = std::malloc(std::max<std::size_t>(count, 1) * sizeof(double));
    if (p == nullptr) throw std::bad_alloc();
    return Store(static_cast<double*>(p));
}

struct Columns {
    std::vector<const double*> col;  // by slot; nullptr for a free slot
    Store store;  // the columns when they are ours (else sim's rows)
    // The store before the last copy, kept for the next one (the stores
    // only shrink), so that its memory is not requested and touched anew.
    Store spare;
    std::size_t sparesize = 0, storesize = 0;
    int span = 0;  // slots 0..span-1
    double* owned(int c) { return const_cast<double*>(col[static_cast<std::size_t>(c)]); }
};

// Whether sim[i][j] == sim[j][i] for i, j = 1..n, compared in tiles so that
// both sides stay in the cache.
bool issymmetric(const TarrayDD& sim, int n) {
    constexpr int tile = 64;
    for (int i0 = 1; i0 <= n; i0 += tile)
        for (int j0 = 1; j0 <= i0; j0 += tile)
            for (int i = i0; i < std::min(n + 1, i0 + tile); ++i) {
                const double* r = sim[i].data();
                for (int j = j0; j < std::min(i, j0 + tile); ++j) {
                    const double a = r[j], b = sim.data()[static_cast<std::size_t>(j) * sim.rowlength() + i];
                    if (!(a == b) && !(std::isnan(a) && std::isnan(b))) return false;
                }
            }
    return true;
}

// The outcome of a pass: for each slot its parts before the pass (the left
// child's slot and the right child's for a new cluster, {slot, -1} for an
// unchanged one, {-1, -1} for a slot that is free after the pass). Returns
// true when the columns were copied into a store of the live clusters
// alone (their slots are then their places in the list).
template <Join J>
bool updatecolumns(Columns& m, const std::vector<std::array<int, 2>>& parts, const std::vector<double>& n,
                   ClusterConstraint constraint, const std::vector<int>& code, std::vector<ColumnBest>& best,
                   int live) {
    const int k = m.span;
    std::vector<int> made, freed, alive;
    std::vector<char> changed(static_cast<std::size_t>(k), 0);
    for (int s = 0; s < k; ++s) {
        const auto& p = parts[static_cast<std::size_t>(s)];
        if (p[0] < 0) {
            if (m.col[static_cast<std::size_t>(s)]) {
                freed.push_back(s);
                changed[static_cast<std::size_t>(s)] = 1;
            }
        } else {
            alive.push_back(s);
            if (p[1] >= 0) {
                made.push_back(s);
                changed[static_cast<std::size_t>(s)] = 1;
            }
        }
    }
    // Neighbours in the list, for the stratigraphic constraint.
    auto neighbours = [&](std::size_t t, const std::vector<int>& order) {
        return std::pair<int, int>(t > 0 ? order[t - 1] : -1, t + 1 < order.size() ? order[t + 1] : -1);
    };
    const double* N = n.data();
    // In place, every other column is written at the new clusters' slots,
    // one value per cache line; a pass that makes many new clusters
    // copies all columns instead, reading and writing whole lines, and so
    // does a pass after which half of the slots are free.
    if (m.store == nullptr || 2 * live <= k || 16 * made.size() >= static_cast<std::size_t>(live)) {
        // A store of the live clusters alone, slot = position in the list.
        const std::size_t need = static_cast<std::size_t>(live) * static_cast<std::size_t>(live);
        Store store = std::move(m.spare);
        std::size_t storesize = m.sparesize;
        if (storesize < need) {
            store = newstore(need);  // every entry is written below
            storesize = need;
        }
        std::vector<const double*> col(static_cast<std::size_t>(live));
        for (int y = 0; y < live; ++y) col[static_cast<std::size_t>(y)] = store.get() + static_cast<std::size_t>(y) * live;
        std::vector<std::array<int, 2>> from(static_cast<std::size_t>(live));
        for (int y = 0; y < live; ++y) from[static_cast<std::size_t>(y)] = parts[static_cast<std::size_t>(alive[static_cast<std::size_t>(y)])];
        std::vector<ColumnBest> fresh(static_cast<std::size_t>(live));
        std::vector<int> codes(static_cast<std::size_t>(live));
        for (int y = 0; y < live; ++y) codes[static_cast<std::size_t>(y)] = code[static_cast<std::size_t>(alive[static_cast<std::size_t>(y)])];
        eachcolumn(live, static_cast<double>(live) * live, [&](int y) {
            const auto [py, qy] = from[static_cast<std::size_t>(y)];
            const double* P = m.col[static_cast<std::size_t>(py)];
            const double* Q = qy >= 0 ? m.col[static_cast<std::size_t>(qy)] : nullptr;
            double* out = const_cast<double*>(col[static_cast<std::size_t>(y)]);
            for (int x = 0; x < live; ++x) {
                if (x == y) continue;
                const auto [px, qx] = from[static_cast<std::size_t>(x)];
                out[x] = joinedvalue<J>(P, Q, py, qy, px, qx, N);
            }
            out[y] = 0;
            // Scanned while it is still in the cache.
            fresh[static_cast<std::size_t>(y)] =
                scancolumn(out, y, live, constraint, codes, y > 0 ? y - 1 : -1, y + 1 < live ? y + 1 : -1);
        });
        m.spare = std::move(m.store);
        m.sparesize = m.storesize;
        m.store = std::move(store);
        m.storesize = storesize;
        m.col = std::move(col);
        m.span = live;
        best = std::move(fresh);
        return true;
    }
    // In place. Each live column reads only its own entries and, for a new
    // cluster, those of its right child's column, which is free from now
    // on: the columns are independent of each other.
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<int>& order = alive;
    eachcolumn(static_cast<int>(alive.size()), static_cast<double>(made.size() + 1) * k, [&](int t) {
        const int y = alive[static_cast<std::size_t>(t)];
        const auto [py, qy] = parts[static_cast<std::size_t>(y)];
        double* out = m.owned(y);
        ColumnBest& b = best[static_cast<std::size_t>(y)];
        const auto [before, after] = neighbours(static_cast<std::size_t>(t), order);
        if (qy >= 0) {
            const double* Q = m.col[static_cast<std::size_t>(qy)];
            for (int x : alive) {
                if (x == y) continue;
                const auto [px, qx] = parts[static_cast<std::size_t>(x)];
                out[x] = joinedvalue<J>(out, Q, py, qy, px, qx, N);
            }
            for (int x : freed) out[x] = -infinity;
            b = scancolumn(out, y, k, constraint, code, before, after);
            return;
        }
        for (int x : made) out[x] = joinedvalue<J>(out, nullptr, py, qy, x, parts[static_cast<std::size_t>(x)][1], N);
        for (int x : freed) out[x] = -infinity;
        // The bests stand unless one of them was at a slot that changed:
        // then the new values are simply seen.
        if (constraint == ClusterConstraint::None && (b.a1 < 0 || !changed[static_cast<std::size_t>(b.a1)]) &&
            (b.a2 < 0 || !changed[static_cast<std::size_t>(b.a2)])) {
            for (int x : made) b.see(out[x], x);
            return;
        }
        b = scancolumn(out, y, k, constraint, code, before, after);
    });
    for (int x : freed) m.col[static_cast<std::size_t>(x)] = nullptr;
    return false;
}

bool previouslinkagetree(ClusterAlgorithm algorithm, const TarrayDD& sim, std::vector<nodetypeP> list,
                         ClusterConstraint constraint, Dendrogram& tree, bool symmetric) {
    tree.root = nullptr;
    if (list.empty()) return false;
    const int k0 = static_cast<int>(list.size());
    // The clusters by slot (nullptr: free) and their group codes.
    std::vector<nodetypeP> cluster = std::move(list);
    std::vector<int> code(static_cast<std::size_t>(k0));
    for (int c = 0; c < k0; ++c) code[static_cast<std::size_t>(c)] = cluster[static_cast<std::size_t>(c)]->group;
    // The first columns. After each pass the merged clusters' similarities
    // follow from their parts' (mean weighted by leaf counts, largest or
    // smallest), which equals the value over all leaf pairs without visiting
    // them again.
    Columns m;
    m.span = k0;
    m.col.resize(static_cast<std::size_t>(k0));
    bool identity = static_cast<std::size_t>(k0) <= sim.rows() && static_cast<std::size_t>(k0) <= sim.cols();
    for (int p = 0; p < k0 && identity; ++p)
        identity = cluster[static_cast<std::size_t>(p)]->leaflist.size() == 1 &&
                   cluster[static_cast<std::size_t>(p)]->leaflist[0] == p + 1;
    if (identity && (symmetric || issymmetric(sim, k0))) {
        // The first list is the items in order and the matrix is symmetric:
        // its rows are the columns, read until the first pass has made
        // columns of our own.
        for (int c = 0; c < k0; ++c) m.col[static_cast<std::size_t>(c)] = sim[c + 1].data() + 1;
    } else {
        m.storesize = static_cast<std::size_t>(k0) * static_cast<std::size_t>(k0);
        m.store = newstore(m.storesize);
        for (int c = 0; c < k0; ++c) {
            double* col = m.store.get() + static_cast<std::size_t>(c) * k0;
            m.col[static_cast<std::size_t>(c)] = col;
            if (identity) {
                // The items in order, from a matrix that need not be
                // symmetric (a user-supplied one): read down its columns.
                for (int l = 0; l < k0; ++l) col[l] = sim[l + 1][c + 1];
            } else {
                for (int l = 0; l < k0; ++l)
                    col[l] = l == c ? 0.0
                                    : clustersim(algorithm, sim, cluster[static_cast<std::size_t>(l)]->leaflist,
                                                 cluster[static_cast<std::size_t>(c)]->leaflist);
            }
        }
    }
    std::vector<ColumnBest> best(static_cast<std::size_t>(k0));
    eachcolumn(k0, static_cast<double>(k0) * k0, [&](int c) {
        best[static_cast<std::size_t>(c)] =
            scancolumn(m.col[static_cast<std::size_t>(c)], c, k0, constraint, code, c - 1, c + 1 < k0 ? c + 1 : -1);
    });
    std::vector<int> order(static_cast<std::size_t>(k0));  // the live slots, in list order
    for (int c = 0; c < k0; ++c) order[static_cast<std::size_t>(c)] = c;
    while (order.size() > 1) {
        const int span = m.span;
        // partner[p]: q + 1 when p makes a node with q, -(q + 1) when p is
        // the right child of q's node, 0 while unpaired (by slot).
        std::vector<int> partner(static_cast<std::size_t>(span), 0);
        for (std::size_t t = 1; t < order.size(); ++t) {
            const int i = order[t];
            if (partner[static_cast<std::size_t>(i)] != 0) continue;
            const ColumnBest& bi = best[static_cast<std::size_t>(i)];
            // The best partner of i: the first l with the largest S(l, i),
            // if it is above -1e20.
            if (!(bi.v1 > -1e20)) continue;
            const int j = bi.a1;
            const double o = bi.v1;
            // Mutual: no l other than i and j has S(l, j) above o + 1e-10.
            const ColumnBest& bj = best[static_cast<std::size_t>(j)];
            const double rival = bj.a1 != i ? bj.v1 : bj.v2;
            if (rival > o + 1e-10) continue;
            if (partner[static_cast<std::size_t>(j)] == 0) {
                partner[static_cast<std::size_t>(i)] = j + 1;
                partner[static_cast<std::size_t>(j)] = -(i + 1);
            }
        }
        std::vector<std::array<int, 2>> parts(static_cast<std::size_t>(span), {-1, -1});
        std::vector<double> leaves(static_cast<std::size_t>(span), 0.0);  // leaf counts before the pass
        std::vector<int> next;
        next.reserve(order.size());
        for (int p : order) {
            leaves[static_cast<std::size_t>(p)] = cluster[static_cast<std::size_t>(p)]->nodesabove;
            const int pp = partner[static_cast<std::size_t>(p)];
            if (pp == 0) {
                parts[static_cast<std::size_t>(p)] = {p, -1};
                next.push_back(p);
            } else if (pp > 0) {
                const int q = pp - 1;
                nodetypeP a = cluster[static_cast<std::size_t>(p)], b = cluster[static_cast<std::size_t>(q)];
                nodetypeP node = tree.newnode();
                link(node, a, b);
                node->group = a->group;
                node->groupn = a->groupn;
                node->level = m.col[static_cast<std::size_t>(q)][p];
                if (node->nodesabove == node->groupn) node->group = 0;
                node->leaflist = std::move(a->leaflist);
                node->leaflist.insert(node->leaflist.end(), b->leaflist.begin(), b->leaflist.end());
                a->leaflist = {};
                b->leaflist = {};
                parts[static_cast<std::size_t>(p)] = {p, q};
                next.push_back(p);
            }
        }
        if (next.size() == order.size()) return false;  // no pair formed
        for (int p : next) {
            const int q = parts[static_cast<std::size_t>(p)][1];
            if (q < 0) continue;
            cluster[static_cast<std::size_t>(p)] = cluster[static_cast<std::size_t>(p)]->parent;
            cluster[static_cast<std::size_t>(q)] = nullptr;
            code[static_cast<std::size_t>(p)] = cluster[static_cast<std::size_t>(p)]->group;
        }
        const int live = static_cast<int>(next.size());
        bool compact = false;
        switch (algorithm) {
            case ClusterAlgorithm::SingleLinkage:
                compact = updatecolumns<Join::Largest>(m, parts, leaves, constraint, code, best, live);
                break;
            case ClusterAlgorithm::CompleteLinkage:
                compact = updatecolumns<Join::Smallest>(m, parts, leaves, constraint, code, best, live);
                break;
            default: compact = updatecolumns<Join::Mean>(m, parts, leaves, constraint, code, best, live);
        }
        if (compact) {
            std::vector<nodetypeP> kept(static_cast<std::size_t>(live));
            std::vector<int> codes(static_cast<std::size_t>(live));
            for (int y = 0; y < live; ++y) {
                kept[static_cast<std::size_t>(y)] = cluster[static_cast<std::size_t>(next[static_cast<std::size_t>(y)])];
                codes[static_cast<std::size_t>(y)] = code[static_cast<std::size_t>(next[static_cast<std::size_t>(y)])];
            }
            cluster = std::move(kept);
            code = std::move(codes);
            for (int y = 0; y < live; ++y) next[static_cast<std::size_t>(y)] = y;
        }
        order = std::move(next);
    }
    tree.root = cluster[static_cast<std::size_t>(order[0])];
    tree.root->leaflist.clear();
    return true;
}

// Reproducible uniform numbers in [0, 1) from a small LCG, independent of
// the library's stream.
struct Uniform {
    std::uint32_t seed;
    double operator()() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    }
};

// n rows of m whole numbers from 0 to top: few distinct distances, so that
// the passes meet many ties, of best partners and of rivals.
TarrayDD integerrows(int n, int m, int top, std::uint32_t seed) {
    Uniform next{seed};
    TarrayDD a(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(m) + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) a[i][j] = std::floor(next() * (top + 1));
    return a;
}

// Items 1..n with group codes from 1 to groups (none when groups is 0).
ClusterItems itemsof(int n, int groups, std::uint32_t seed) {
    ClusterItems items;
    items.colors.assign(static_cast<std::size_t>(n) + 1, 0xFF000000u);
    if (groups > 0) {
        Uniform next{seed};
        items.groups.assign(static_cast<std::size_t>(n) + 1, 0);
        for (int i = 1; i <= n; ++i) items.groups[static_cast<std::size_t>(i)] = 1 + static_cast<int>(next() * groups);
    }
    return items;
}

// Both trees node by node from the root: the same leaf, or the same level
// and the same left and right subtrees.
void expectsametree(const nodetype* a, const nodetype* b) {
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->isleaf(), b->isleaf());
    if (a->isleaf()) {
        EXPECT_EQ(a->indx, b->indx);
        return;
    }
    ASSERT_EQ(a->nodesabove, b->nodesabove);
    // Bit for bit: -0.0 and 0.0 count as equal.
    ASSERT_EQ(a->level, b->level);
    EXPECT_EQ(a->group, b->group);
    expectsametree(a->left, b->left);
    expectsametree(a->right, b->right);
}

// Runs both tree builders on the same matrix and items.
void expectprevioustree(ClusterAlgorithm algo, const TarrayDD& sim, int n, const ClusterItems& items,
                        ClusterConstraint constraint, bool symmetric) {
    Dendrogram previous, now;
    const bool before = previouslinkagetree(algo, sim, makeleaves(previous, n, items, 0), constraint, previous,
                                            symmetric);
    const bool after = linkagetree(algo, sim, makeleaves(now, n, items, 0), constraint, now, symmetric);
    ASSERT_EQ(before, after);
    if (!before) return;
    expectsametree(previous.root, now.root);
}

}  // namespace

TEST(ClusterLinkagePrevious, SameTreesAsThePreviousImplementationOnIntegerData) {
    // Sizes from a handful of passes to thousands of clusters over dozens of
    // passes; whole numbers in few columns tie often; Manhattan distances
    // tie more than Euclidean ones.
    const struct {
        int n, m, top;
        DistIndex index;
    } sets[] = {{12, 2, 3, DistIndex::Euclidean},  {90, 3, 4, DistIndex::Manhattan},
                {400, 2, 9, DistIndex::Euclidean}, {400, 4, 3, DistIndex::Manhattan},
                {1500, 5, 6, DistIndex::Euclidean}, {2100, 3, 5, DistIndex::Manhattan}};
    std::uint32_t seed = 7;
    for (const auto& set : sets) {
        const TarrayDD data = integerrows(set.n, set.m, set.top, seed++);
        TarrayDD sim;
        int err = 0;
        clustersimilarity(data, set.n, set.m, set.index, nullptr, sim, err);
        ASSERT_EQ(err, 0);
        for (ClusterConstraint constraint :
             {ClusterConstraint::None, ClusterConstraint::Groups, ClusterConstraint::Stratigraphic})
            for (ClusterAlgorithm algo :
                 {ClusterAlgorithm::PairedGroup, ClusterAlgorithm::SingleLinkage, ClusterAlgorithm::CompleteLinkage}) {
                SCOPED_TRACE(std::to_string(set.n) + " rows, constraint " + std::to_string(static_cast<int>(constraint)) +
                             ", " + clusterAlgorithmCaptions[static_cast<int>(algo)]);
                const ClusterItems items = itemsof(set.n, constraint == ClusterConstraint::Groups ? 5 : 0, seed);
                expectprevioustree(algo, sim, set.n, items, constraint, true);
            }
    }
}

TEST(ClusterLinkagePrevious, SameTreesOnAnyNumberOfCores) {
    // The columns of a pass are spread over the cores; each is computed
    // alone, so the tree is the same on one core as on four.
    const TarrayDD data = integerrows(1800, 4, 7, 99);
    TarrayDD sim;
    int err = 0;
    clustersimilarity(data, 1800, 4, DistIndex::Euclidean, nullptr, sim, err);
    ASSERT_EQ(err, 0);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        setparallelthreads(threads);
        for (ClusterAlgorithm algo : {ClusterAlgorithm::PairedGroup, ClusterAlgorithm::CompleteLinkage})
            expectprevioustree(algo, sim, 1800, itemsof(1800, 0, 1), ClusterConstraint::None, true);
    }
    setparallelthreads(0);
}

TEST(ClusterLinkagePrevious, SameTreesFromAMatrixThatIsNotSymmetric) {
    // A user-supplied matrix need not be symmetric: its columns are copied
    // down the matrix before the first pass.
    Uniform next{41};
    const int n = 300;
    TarrayDD asym(n + 1, n + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) asym[i][j] = i == j ? 10 : std::floor(next() * 10);
    for (ClusterAlgorithm algo :
         {ClusterAlgorithm::PairedGroup, ClusterAlgorithm::SingleLinkage, ClusterAlgorithm::CompleteLinkage}) {
        SCOPED_TRACE(clusterAlgorithmCaptions[static_cast<int>(algo)]);
        expectprevioustree(algo, asym, n, itemsof(n, 0, 1), ClusterConstraint::None, false);
        expectprevioustree(algo, asym, n, itemsof(n, 3, 5), ClusterConstraint::Groups, false);
    }
}
