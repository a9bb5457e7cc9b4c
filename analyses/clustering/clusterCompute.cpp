#include "analyses/clustering/clusterCompute.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <map>
#include <unordered_map>
#include <utility>

#include <QString>

#include "app/output.h"
#include "forms/dendrogram.h"
#include "numlib/bigstore.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/random.h"

namespace stelk {

const std::array<const char*, 4> clusterAlgorithmCaptions = {"Paired group (UPGMA)", "Single linkage",
                                                              "Ward's method", "Complete linkage"};

nodetypeP Dendrogram::newnode() {
    store_.push_back(std::make_unique<nodetype>());
    return store_.back().get();
}

// ---- Index dispatch ----------------------------------------------------------

bool isdistanceitem(DistIndex index) {
    switch (index) {
        case DistIndex::Euclidean:
        case DistIndex::Gower:
        case DistIndex::Chord:
        case DistIndex::Manhattan:
        case DistIndex::Mahalanobis:
        case DistIndex::Hamming:
        case DistIndex::JukesCantor:
        case DistIndex::Kimura:
        case DistIndex::TajimaNei:
        case DistIndex::Tamura:
        case DistIndex::UserDistance: return true;
        default: return false;
    }
}

bool symmetricindex(DistIndex index) {
    switch (index) {
        case DistIndex::UserSimilarity:
        case DistIndex::UserDistance:
        case DistIndex::Kimura:
        case DistIndex::Mixed: return false;
        default: return true;
    }
}

void clustersimilarity(const TarrayDD& data, int n, int m, DistIndex index, const MixedOptions* mixed, TarrayDD& sim,
                       int& err) {
    int e = 0;
    try {
        if (index == DistIndex::UserSimilarity || index == DistIndex::UserDistance) {
            // The matrix is the square block of the first n columns; columns
            // beyond it are not read.
            const int cols = std::min(n, m);
            TarrayDD square(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(cols) + 1, 0.0);
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= cols; ++j) square[i][j] = data[i][j];
            indexmatrix(square, sim, n, cols, index, DistForm::Similarity, e, false);
        } else {
            indexmatrix(data, sim, n, m, index, DistForm::Similarity, e, false, mixed);
        }
    } catch (const StelkError& error) {
        nlmessage(error.what());
        e = 1;
    }
    if (e != 0) err = 1;
}

// ---- Leaves ------------------------------------------------------------------

std::vector<nodetypeP> makeleaves(Dendrogram& tree, int n, const ClusterItems& items, double level) {
    const bool grouped = static_cast<int>(items.groups.size()) > n;
    std::map<int, int> groupsize;
    if (grouped)
        for (int i = 1; i <= n; ++i) ++groupsize[items.groups[i]];
    std::vector<nodetypeP> leaves;
    leaves.reserve(n);
    for (int i = 1; i <= n; ++i) {
        nodetypeP leaf = tree.newnode();
        if (static_cast<int>(items.names.size()) >= i) leaf->name = items.names[i - 1];
        leaf->color = static_cast<int>(items.colors.size()) > i ? items.colors[i] : 0xFF000000u;
        leaf->level = level;
        leaf->indx = i;
        leaf->ordpos = i;
        leaf->group = grouped ? items.groups[i] : 1;
        leaf->groupn = grouped ? groupsize[items.groups[i]] : n;
        if (leaf->groupn == 1) leaf->group = 0;
        leaf->nodesabove = 1;
        leaf->leaflist = {i};
        leaves.push_back(leaf);
    }
    return leaves;
}

// ---- Paired group, single and complete linkage -------------------------------

double clustersim(ClusterAlgorithm algorithm, const TarrayDD& sim, const std::vector<int>& a,
                  const std::vector<int>& b) {
    switch (algorithm) {
        case ClusterAlgorithm::SingleLinkage: {
            double best = -1e20;
            for (int x : a)
                for (int y : b)
                    if (sim[x][y] > best) best = sim[x][y];
            return best;
        }
        case ClusterAlgorithm::CompleteLinkage: {
            double worst = 1e20;
            for (int x : a)
                for (int y : b)
                    if (sim[x][y] < worst) worst = sim[x][y];
            return worst;
        }
        default: {
            double sum = 0;
            for (int x : a)
                for (int y : b) sum += sim[x][y];
            return sum / (static_cast<double>(a.size()) * static_cast<double>(b.size()));
        }
    }
}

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

// The scans below run on the widest vector unit of the processor; they only
// compare and select, so every unit gives the same bests.
#define STELK_SCAN __attribute__((target_clones("avx512f", "avx2", "default")))

// Four lanes of doubles, and their comparison masks.
typedef double Lanes __attribute__((vector_size(32)));
typedef long long LaneMask __attribute__((vector_size(32)));

// One step of topscan in every lane: a the largest so far, at its first
// position ia, b the second largest at ib. Each line is one min, max or
// select, no branch: the lines read as std::min(x, a) (a < x ? a : x) and
// std::max(b, y) (b < y ? y : b), so a NaN x leaves a lane as it is.
__attribute__((always_inline)) inline void seelanes(Lanes& a, Lanes& b, Lanes& ia, Lanes& ib, Lanes x, Lanes l) {
    const LaneMask above = x > a;
    const Lanes lower = a < x ? a : x;
    const Lanes lowerat = above ? ia : l;
    ib = lower > b ? lowerat : ib;
    b = b < lower ? lower : b;
    ia = above ? l : ia;
    a = above ? x : a;
}

// Positions from..to-1 of a column into the lanes.
__attribute__((always_inline)) inline void scanrange(const double* col, int from, int to, Lanes& a, Lanes& b,
                                                     Lanes& ia, Lanes& ib) {
    constexpr double none = -std::numeric_limits<double>::infinity();
    int l = from;
    Lanes at = {static_cast<double>(l), static_cast<double>(l) + 1, static_cast<double>(l) + 2,
                static_cast<double>(l) + 3};
    const Lanes four = {4, 4, 4, 4};
    for (; l + 4 <= to; l += 4) {
        Lanes x;
        __builtin_memcpy(&x, col + l, sizeof x);
        seelanes(a, b, ia, ib, x, at);
        at += four;
    }
    // The rest one by one in the first lane, the others seeing nothing.
    for (; l < to; ++l) {
        const Lanes x = {col[l], none, none, none};
        const Lanes at1 = {static_cast<double>(l), -1, -1, -1};
        seelanes(a, b, ia, ib, x, at1);
    }
}

// A column without constraint, l != c, l < k: the two largest values and
// the first position of the largest, in four lanes (the positions are whole
// numbers held as doubles so that they move in the same registers).
STELK_SCAN ColumnBest topscan(const double* col, int c, int k) {
    constexpr double none = -std::numeric_limits<double>::infinity();
    Lanes a = {none, none, none, none}, b = a;
    Lanes ia = {-1, -1, -1, -1}, ib = ia;
    scanrange(col, 0, c, a, b, ia, ib);
    scanrange(col, c + 1, k, a, b, ia, ib);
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
// A store of doubles for the columns. A large one is mapped apart from
// the heap, on huge pages where the system offers them (bigstore.h): a
// store on the heap would also leave the next large similarity matrix to be
// mapped and touched anew instead of reusing the heap's memory.
struct FreeStore {
    std::size_t mapped = 0;  // bytes from bigallocate; 0 for a store from the heap
    void operator()(double* p) const {
        if (mapped > 0)
            bigrelease(p, mapped);
        else
            std::free(p);
    }
};
using Store = std::unique_ptr<double[], FreeStore>;
Store newstore(std::size_t count) {
    const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(double);
    if (bytes >= (std::size_t(4) << 20)) return Store(static_cast<double*>(bigallocate(bytes)), FreeStore{bytes});
    void* p = std::malloc(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return Store(static_cast<double*>(p), FreeStore{});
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
        // The unchanged clusters and the new ones apart, so that the loops
        // over a column do not branch on which kind each entry is.
        std::vector<int> kept, keptfrom, joinedat;
        for (int x = 0; x < live; ++x) {
            const auto [px, qx] = from[static_cast<std::size_t>(x)];
            if (qx < 0) {
                kept.push_back(x);
                keptfrom.push_back(px);
            } else {
                joinedat.push_back(x);
            }
        }
        eachcolumn(live, static_cast<double>(live) * live, [&](int y) {
            const auto [py, qy] = from[static_cast<std::size_t>(y)];
            const double* P = m.col[static_cast<std::size_t>(py)];
            const double* Q = qy >= 0 ? m.col[static_cast<std::size_t>(qy)] : nullptr;
            double* out = const_cast<double*>(col[static_cast<std::size_t>(y)]);
            const std::size_t nk = kept.size();
            if (qy < 0) {
                for (std::size_t t = 0; t < nk; ++t) out[kept[t]] = P[keptfrom[t]];
            } else {
                for (std::size_t t = 0; t < nk; ++t) out[kept[t]] = joinedvalue<J>(P, Q, py, qy, keptfrom[t], -1, N);
            }
            for (int x : joinedat) {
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

}  // namespace

bool linkagetree(ClusterAlgorithm algorithm, const TarrayDD& sim, std::vector<nodetypeP> list,
                 ClusterConstraint constraint, Dendrogram& tree, bool symmetric,
                 const std::function<void(int)>& progress) {
    tree.root = nullptr;
    auto point = [&progress] {
        if (progress) progress(-1);
    };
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
            if (c % 64 == 0) point();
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
        // A pass costs at most one read and write of the k x k columns.
        point();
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

// ---- Ward's method -----------------------------------------------------------

std::vector<double> varmeans(const TarrayDD& data, int n, int m) {
    std::vector<double> means(m + 1, 0.0);
    for (int j = 1; j <= m; ++j) {
        double sum = 0;
        int count = 0;
        for (int i = 1; i <= n; ++i)
            if (!ismissing(data[i][j])) {
                sum += data[i][j];
                ++count;
            }
        means[j] = count > 0 ? sum / count : MISSING;
    }
    return means;
}

bool wardtree(const TarrayDD& data, int n, int m, const std::vector<double>& means, std::vector<nodetypeP> nodes,
              Dendrogram& tree, const std::function<void(int)>& progress) {
    tree.root = nullptr;
    auto point = [&progress] {
        if (progress) progress(-1);
    };
    const int k0 = static_cast<int>(nodes.size());
    if (k0 < 2 || n < k0) return false;
    (void)data(static_cast<std::size_t>(k0), static_cast<std::size_t>(std::max(m, 0)));
    (void)means.at(static_cast<std::size_t>(std::max(m, 0)));
    // The clusters occupy slots 0..k0-1 (leaf i in slot i - 1; a merged
    // cluster takes its left child's slot). inc holds, for every two live
    // slots, the increase of the within-group sum of squares on joining
    // them, n_p n_q / (n_p + n_q) |c_p - c_q|^2, packed as a triangle.
    std::vector<std::size_t> rowstart(k0);
    for (int p = 0; p < k0; ++p) rowstart[p] = static_cast<std::size_t>(p) * (2 * static_cast<std::size_t>(k0) - p - 1) / 2;
    auto at = [&](int p, int q) { return p < q ? rowstart[p] + (q - p - 1) : rowstart[q] + (p - q - 1); };
    std::vector<double> inc(static_cast<std::size_t>(k0) * (k0 - 1) / 2);
    // Visits every live cluster q != x in increasing q with its increase
    // with x: down the triangle's column x, then along its row x.
    std::vector<char> live(k0, 1);
    auto eachother = [&](int x, auto&& visit) {
        for (int q = 0; q < x; ++q)
            if (live[q]) visit(q, inc[rowstart[q] + (x - q - 1)]);
        // Entry (x, q) at rowstart[x] + q - x - 1 (unsigned: the sum wraps
        // back into range for x = 0).
        const std::size_t row = rowstart[x] - x - 1;
        for (int q = x + 1; q < k0; ++q)
            if (live[q]) visit(q, inc[row + q]);
    };
    {
        // The data with each missing value replaced by its stand-in.
        std::vector<double> x(static_cast<std::size_t>(k0) * m);
        for (int i = 0; i < k0; ++i) {
            const double* row = data[i + 1].data();
            for (int j = 1; j <= m; ++j)
                x[static_cast<std::size_t>(i) * m + j - 1] = ismissing(row[j]) ? means[j] : row[j];
        }
        for (int p = 0; p < k0; ++p) {
            // Every row of the triangle costs up to k0 m steps.
            if (p % 32 == 0) point();
            const double* xp = x.data() + static_cast<std::size_t>(p) * m;
            double* out = inc.data() + at(p, p + 1);
            for (int q = p + 1; q < k0; ++q) {
                const double* xq = x.data() + static_cast<std::size_t>(q) * m;
                double d2 = 0;
                for (int j = 0; j < m; ++j) d2 += (xp[j] - xq[j]) * (xp[j] - xq[j]);
                out[q - p - 1] = 0.5 * d2;
            }
        }
    }
    std::vector<double> size(k0, 1.0), wss(k0, 0.0);
    std::vector<nodetypeP> cluster(nodes.begin(), nodes.end());
    // A cluster's place in the list of clusters (leaves in row order, merged
    // nodes appended as they are made): equal increases go to the earlier.
    std::vector<int> place(k0);
    for (int p = 0; p < k0; ++p) place[p] = p;
    int made = k0;
    nodetypeP last = nullptr;

    // The nearest-neighbour chain: from any cluster, follow nearest
    // neighbours until two clusters are each other's nearest; Ward's
    // increases never fall for a cluster when two others merge, so such a
    // reciprocal pair is a pair that the greedy procedure joins too.
    std::vector<int> chain;
    for (int remaining = k0, steps = 0; remaining > 1;) {
        // Each step of the chain visits every live cluster once.
        if (++steps % 512 == 0) point();
        if (chain.empty()) {
            int first = -1;
            for (int p = 0; p < k0; ++p)
                if (live[p] && (first < 0 || place[p] < place[first])) first = p;
            chain.push_back(first);
        }
        const int x = chain.back();
        // The previous cluster of the chain keeps a tie, so that the chain
        // ends instead of going round.
        const int y = chain.size() >= 2 ? chain[chain.size() - 2] : -1;
        int best = y;
        double low = y >= 0 ? inc[at(x, y)] : 1e50;
        eachother(x, [&](int q, double d) {
            if (d < low || (d == low && best >= 0 && best != y && place[q] < place[best])) {
                low = d;
                best = q;
            }
        });
        if (best < 0) return false;  // undefined increases: no pair
        if (best != y) {
            chain.push_back(best);
            continue;
        }
        chain.resize(chain.size() - 2);
        // Join x and y: the earlier in the list is the left child.
        const int a = place[x] < place[y] ? x : y, b = a == x ? y : x;
        nodetypeP left = cluster[a], right = cluster[b];
        nodetypeP node = tree.newnode();
        link(node, left, right);
        // Ward ignores groups; a node keeps a code only while all its rows
        // share it, so that collapsing draws whole groups only.
        node->groupn = left->groupn;
        node->group = (left->group > 0 && left->group == right->group) ? left->group : -1;
        if (node->group > 0 && node->nodesabove == node->groupn) node->group = 0;
        const double joined = wss[a] + wss[b] + low;
        node->level = -std::sqrt(joined) + 0.0;
        last = node;
        // Lance-Williams: the increases of the new cluster follow from its
        // parts' without the centroids.
        const double na = size[a], nb = size[b];
        live[b] = 0;
        eachother(a, [&](int q, double& d) {
            const double nq = size[q];
            d = ((na + nq) * d + (nb + nq) * inc[at(b, q)] - nq * low) / (na + nb + nq);
        });
        size[a] = na + nb;
        wss[a] = joined;
        cluster[a] = node;
        place[a] = made++;
        --remaining;
    }
    tree.root = last;
    return true;
}

// ---- Stratigraphic post-processing -------------------------------------------

std::vector<nodetypeP> postorder(nodetypeP root) {
    std::vector<nodetypeP> out;
    if (!root) return out;
    // Reversed (node, right, left) pre-order is (left, right, node) post-order.
    std::vector<nodetypeP> stack{root};
    while (!stack.empty()) {
        nodetypeP nd = stack.back();
        stack.pop_back();
        out.push_back(nd);
        if (!nd->isleaf()) {
            stack.push_back(nd->left);
            stack.push_back(nd->right);
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

void set_tree_ordpos(nodetypeP root) {
    for (nodetypeP nd : postorder(root))
        if (!nd->isleaf()) nd->ordpos = (nd->left->ordpos + nd->right->ordpos) / 2;
}

void fixconstraintree(nodetypeP root) {
    for (nodetypeP nd : postorder(root)) {
        if (nd->isleaf()) continue;
        nd->level = std::min({nd->level, nd->left->level, nd->right->level});
        if (nd->left->ordpos > nd->right->ordpos) std::swap(nd->left, nd->right);
    }
}

// ---- One computation ---------------------------------------------------------

double rowleaflevel(const ClusterOptions& options, const TarrayDD& data) {
    if (options.algorithm == ClusterAlgorithm::Ward) return 0;
    if (options.index == DistIndex::UserSimilarity) return data[1][1];
    return isdistanceitem(options.index) ? 0 : 1;
}

bool clustertree(const TarrayDD& data, int n, int m, const ClusterItems& items, const ClusterOptions& options,
                 double leaflevel, const std::vector<double>& means, bool computematrix, Dendrogram& tree,
                 TarrayDD& sim, const std::function<void(int)>& progress) {
    tree = Dendrogram();
    std::vector<nodetypeP> leaves = makeleaves(tree, n, items, leaflevel);
    int err = 0;
    if (computematrix) clustersimilarity(data, n, m, options.index, &options.mixed, sim, err);
    if (err != 0) return false;
    if (progress) progress(-1);
    if (options.algorithm == ClusterAlgorithm::Ward) return wardtree(data, n, m, means, std::move(leaves), tree, progress);
    return linkagetree(options.algorithm, sim, std::move(leaves), options.constraint, tree,
                       symmetricindex(options.index), progress);
}

// ---- Bootstrap ---------------------------------------------------------------

namespace {

struct bootgroupT {
    setofbyte20 taxa;
    nodetypeP belongstonode = nullptr;
};

// The row set of every node of a tree, in post-order.
std::vector<std::pair<nodetypeP, setofbyte20>> rowsets(nodetypeP root) {
    std::vector<std::pair<nodetypeP, setofbyte20>> sets;
    std::map<const nodetype*, std::size_t> at;
    for (nodetypeP nd : postorder(root)) {
        setofbyte20 s;
        if (nd->isleaf())
            s.set(static_cast<std::size_t>(nd->indx));
        else
            s = sets[at[nd->left]].second | sets[at[nd->right]].second;
        at[nd] = sets.size();
        sets.emplace_back(nd, s);
    }
    return sets;
}

std::vector<bootgroupT> bootmakegroups(nodetypeP root) {
    std::vector<bootgroupT> list;
    for (auto& [nd, s] : rowsets(root)) {
        nd->numrep = 0;
        if (!nd->isleaf()) list.push_back({s, nd});
    }
    return list;
}

// The real tree's merged nodes by their row sets: the nodes of a tree have
// different row sets, so a replicate's set matches one node at most, found
// without comparing it with every node (thousands of rows make millions of
// comparisons of sets of thousands of bits per replicate).
using bootindexT = std::unordered_map<setofbyte20, nodetypeP>;

bootindexT bootindex(const std::vector<bootgroupT>& list) {
    bootindexT index;
    for (const bootgroupT& g : list) index.emplace(g.taxa, g.belongstonode);
    return index;
}

void bootcountgroups(nodetypeP root, const bootindexT& index) {
    for (auto& [nd, s] : rowsets(root)) {
        if (nd->isleaf()) continue;
        if (const auto at = index.find(s); at != index.end()) ++at->second->numrep;
    }
}

}  // namespace

bool clusterboot(const TarrayDD& data, int n, int m, const ClusterItems& items, const ClusterOptions& options,
                 const std::vector<double>& colmeans, Dendrogram& real, const std::function<void(int)>& progress,
                 const std::function<void()>& stoppoint) {
    if (n > maxbootrows) throw StelkError("Maximum 4095 rows in bootstrap mode");
    const bootindexT index = bootindex(bootmakegroups(real.root));
    const bool ward = options.algorithm == ClusterAlgorithm::Ward;
    // Replicate leaves carry no names; their level only mirrors the real tree's.
    ClusterItems anonymous{{}, items.colors, items.groups};
    const double level = (ward || isdistanceitem(options.index)) ? 0 : 1;
    TarrayDD resampled(n + 1, m + 1);
    TarrayDD sim;
    // The tree's own progress points serve as the replicate's stop points;
    // the bar moves once per replicate.
    std::function<void(int)> inner;
    if (stoppoint) inner = [&stoppoint](int) { stoppoint(); };
    for (int r = 1; r <= options.bootn; ++r) {
        // Every replicate: one replicate of thousands of rows takes seconds.
        if (progress) progress(static_cast<int>((r - 1) * 100LL / options.bootn));
        for (int j = 1; j <= m; ++j) {
            const int k = static_cast<int>(uniformdeviate() * m) + 1;
            for (int i = 1; i <= n; ++i) resampled[i][j] = data[i][k];
        }
        Dendrogram replicate;
        if (stoppoint) stoppoint();
        if (!clustertree(resampled, n, m, anonymous, options, level, colmeans, !ward, replicate, sim, inner))
            return false;
        bootcountgroups(replicate.root, index);
    }
    return true;
}

int bootpercent(const nodetype* node, int bootn) {
    return bootn > 0 ? static_cast<int>(static_cast<long long>(node->numrep) * 100 / bootn) : 0;
}

// ---- Cophenetic correlation --------------------------------------------------

double copheneticcorrelation(const Dendrogram& tree, const TarrayDD& sim, int n) {
    if (!tree.root || n < 2) return std::numeric_limits<double>::quiet_NaN();
    // Leaves in tree order; every node covers a run [lo, hi] of that order,
    // split after mid between its children. The pairs across the split have
    // the node as their lowest common ancestor.
    const std::vector<nodetypeP> order = make_toplist(tree.root);
    struct Run {
        std::size_t lo, mid, hi;
    };
    std::map<const nodetype*, Run> runs;
    std::size_t next = 0;
    std::vector<std::pair<const nodetype*, Run>> merged;
    for (nodetypeP nd : postorder(tree.root)) {
        if (nd->isleaf()) {
            runs[nd] = {next, next, next};
            ++next;
        } else {
            const Run a = runs[nd->left], b = runs[nd->right];
            runs[nd] = {a.lo, a.hi, b.hi};
            merged.emplace_back(nd, runs[nd]);
        }
    }
    auto forpairs = [&](auto&& f) {
        for (const auto& [nd, run] : merged)
            for (std::size_t a = run.lo; a <= run.mid; ++a)
                for (std::size_t b = run.mid + 1; b <= run.hi; ++b) {
                    const int i = std::min(order[a]->indx, order[b]->indx);
                    const int p = std::max(order[a]->indx, order[b]->indx);
                    f(sim[i][p], nd->level);
                }
    };
    double sx = 0, sy = 0, count = 0;
    forpairs([&](double x, double y) {
        sx += x;
        sy += y;
        count += 1;
    });
    const double mx = sx / count, my = sy / count;
    double sxx = 0, syy = 0, sxy = 0;
    forpairs([&](double x, double y) {
        sxx += (x - mx) * (x - mx);
        syy += (y - my) * (y - my);
        sxy += (x - mx) * (y - my);
    });
    if (sxx * syy == 0) return std::numeric_limits<double>::quiet_NaN();
    return sxy / std::sqrt(sxx * syy);
}

// ---- Layout ------------------------------------------------------------------

std::vector<nodetypeP> make_toplist(nodetypeP root) {
    std::vector<nodetypeP> leaves;
    for (nodetypeP nd : postorder(root))
        if (nd->isleaf()) leaves.push_back(nd);
    return leaves;
}

void set_tree_xpos(nodetypeP root, int& clevel) {
    for (nodetypeP nd : postorder(root)) {
        if (nd->isleaf()) {
            nd->leftx = nd->rightx = clevel++;
        } else {
            nd->leftx = (nd->left->leftx + nd->left->rightx) / 2;
            nd->rightx = (nd->right->leftx + nd->right->rightx) / 2;
        }
    }
}

double find_leftmost(const nodetype* node) {
    while (!node->isleaf()) node = node->left;
    return node->leftx;
}

double find_rightmost(const nodetype* node) {
    while (!node->isleaf()) node = node->right;
    return node->rightx;
}

void minmax_xpos(const nodetype* root, double& mn, double& mx) {
    mn = 1e300;
    mx = -1e300;
    for (nodetypeP nd : postorder(const_cast<nodetypeP>(root))) {
        mn = std::min(mn, nd->level);
        mx = std::max(mx, nd->level);
    }
}

void scale_xpos(nodetypeP root, double bias, double factor) {
    for (nodetypeP nd : postorder(root)) nd->level = (nd->level - bias) * factor;
}

// ---- Export ------------------------------------------------------------------

void writenexusnode(std::string& out, const nodetype* node, double parentlevel, int bootn) {
    // Branch lengths always take a point, whatever the decimal-mark setting:
    // Nexus readers expect one.
    const std::string length = myfloat(node->level - parentlevel, 4, 2, 1).toStdString();
    if (node->isleaf()) {
        out += node->name + ":" + length;
        return;
    }
    out += "(";
    writenexusnode(out, node->left, node->level, bootn);
    out += ",";
    writenexusnode(out, node->right, node->level, bootn);
    out += ")";
    if (bootn >= 1) out += std::to_string(bootpercent(node, bootn));
    out += ":" + length;
}

std::string dendronexus(const Dendrogram& tree, int bootn) {
    std::string line;
    if (tree.root) writenexusnode(line, tree.root, tree.root->level, bootn);
    return dendronexusfile(line);
}

std::string clustermatrixtext(const TarrayDD& data, int M, int N, const std::vector<std::string>& rownames,
                              const std::vector<std::string>& colnames, const std::vector<int>& qpermut,
                              const std::vector<int>& rpermut, char decimal) {
    auto number = [decimal](double v) {
        if (ismissing(v)) return std::string("2147483647");
        std::string s = QString::number(v, 'g', 15).toUpper().toStdString();
        std::replace(s.begin(), s.end(), '.', decimal);
        return s;
    };
    std::string out = ":\t\t\t";
    for (int k = 1; k <= M; ++k) out += "-\t";
    out += "\r\n\t\t\t";
    for (int k = 1; k <= M; ++k) out += rownames[qpermut[k] - 1] + "\t";
    out += "\r\n";
    for (int i = 1; i <= N; ++i) {
        const int c = rpermut[N - i + 1];
        out += "#FF000000\tDot\t" + colnames[c - 1] + "\t";
        for (int k = 1; k <= M; ++k) out += number(data[qpermut[k]][c]) + "\t";
        out += "\r\n";
    }
    return out;
}

}  // namespace stelk
