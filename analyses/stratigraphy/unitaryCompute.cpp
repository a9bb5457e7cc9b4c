/*
 * Turns a table of samples by taxa into a sequence of unitary associations. Each step of compute
 * reads what earlier ones left: levels (BGA, BGB, BGC), taxon superpositions (BGD), cliques (BGE),
 * their graph (BGF, BGG) and its longest path (BGH), then the associations (BG1, BGM, BGI), which
 * are matched back to the levels. A positive entry [v][w] means w lies above v. Taxa, cliques and
 * associations are numbered from 1 but stored in lists from 0, hence the many - 1. Levels go by
 * their index in BGA, where the smaller index of a section lies higher.
 */
#include "analyses/stratigraphy/unitaryCompute.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

#include "numlib/vecstat.h"

namespace stelk {

namespace {

// A hard superposition in BGD; in BGF the weight of a hard arc.
constexpr int HARD = 2147483647;
// BGF of an arc without contrary evidence.
constexpr int SIMPLE = 2147483646;
// The largest count an arc with contrary evidence can show.
constexpr int MAXCOUNT = 2147483645;
// findfadlad's "not in this section".
constexpr int NOLAD = 99999;

// A row of bits over 0..n, for reachability among levels, cliques and UAs,
// whose numbers are not bounded by the taxon sets.
using bitrow = std::vector<std::uint64_t>;
// One word more than n / 64 makes room for bit n itself: n = 64 needs two words, because the bits
// run from 0 to 64.
inline bitrow makebitrow(int n) { return bitrow(static_cast<std::size_t>(n) / 64 + 1, 0); }
inline void setbit(bitrow& r, int i) { r[static_cast<std::size_t>(i) >> 6] |= std::uint64_t{1} << (i & 63); }
inline bool testbit(const bitrow& r, int i) { return (r[static_cast<std::size_t>(i) >> 6] >> (i & 63)) & 1u; }
// Expects from to have at least as many words as to; the callers make the rows they join with the
// same n.
inline void orbits(bitrow& to, const bitrow& from) {
    for (std::size_t k = 0; k < to.size(); ++k) to[k] |= from[k];
}

// Depth-first walk from v over the edges that follow(x, w) reports among the vertices 1..M. A
// vertex is marked when it is pushed, so it enters the stack once at most and a cycle cannot keep
// the walk going. v itself counts as reached.
template <class Follow>
void closure(int v, std::vector<char>& reached, int M, Follow follow) {
    // Growing keeps the marks of an earlier call. Vertices already marked are not entered again,
    // so calls that share one vector add up their results.
    if (static_cast<int>(reached.size()) < M + 1) reached.resize(static_cast<std::size_t>(M) + 1, 0);
    std::vector<int> stack{v};
    reached[static_cast<std::size_t>(v)] = 1;
    while (!stack.empty()) {
        const int x = stack.back();
        stack.pop_back();
        for (int w = 1; w <= M; ++w)
            if (!reached[static_cast<std::size_t>(w)] && follow(x, w)) {
                reached[static_cast<std::size_t>(w)] = 1;
                stack.push_back(w);
            }
    }
}

// Marks every level whose taxa lie in those of another level not marked
// yet; cardinalities screen out the pairs that cannot be subsets.
void markcontained(levellist& list, std::size_t from, std::size_t to) {
    std::vector<int> count(to - from);
    for (std::size_t i = from; i < to; ++i) count[i - from] = bigsetcount(list[i].taxa);
    // A marked j can be skipped without loss, because whatever contains it also contains i. Of
    // equal sets the last one survives: with sets 0 and 1 alike, 0 is marked because of 1, and 1
    // is then no longer compared with 0.
    for (std::size_t i = from; i < to; ++i)
        for (std::size_t j = from; j < to; ++j)
            if (j != i && !list[j].notmax && count[i - from] <= count[j - from] &&
                setsetin(list[i].taxa, list[j].taxa)) {
                list[i].notmax = true;
                break;
            }
}

// Sets of cliques as bit rows: for each vertex of a DAG (positive [v][w]:
// w above v), the vertices above it (up) or below it (down), itself included.
std::vector<bitrow> dagclosures(const TarrayII& adj, int M, const std::vector<int>& order, bool up) {
    std::vector<bitrow> sets(static_cast<std::size_t>(M) + 1, makebitrow(M));
    // Joins the finished sets of the direct neighbours into that of v, so v must be visited after
    // the neighbours it draws on; the loops below choose their direction accordingly. A 0 is the
    // padding topologicalorder leaves for a cyclic graph.
    auto visit = [&](int v) {
        if (v == 0) return;
        bitrow& s = sets[static_cast<std::size_t>(v)];
        setbit(s, v);
        const auto row = adj[static_cast<std::size_t>(v)];
        for (int w = 1; w <= M; ++w)
            if (up ? row[static_cast<std::size_t>(w)] > 0 : row[static_cast<std::size_t>(w)] < 0)
                orbits(s, sets[static_cast<std::size_t>(w)]);
    };
    // Above-sets need the vertices above first: reverse topological order.
    if (up)
        for (auto it = order.rbegin(); it != order.rend(); ++it) visit(*it);
    else
        for (int v : order) visit(v);
    return sets;
}

// The longest path of a DAG as the clique graph and the UA graph take it:
// the first start with the longest path from it, the first end at that
// length, traced back through the highest-numbered predecessor. Empty when
// no vertex reaches another.
std::vector<int> longestpath(const TarrayII& adj, int M, const std::vector<int>& order,
                             std::vector<int>* lengthsout = nullptr) {
    // Longest path from each vertex: over the reverse topological order.
    std::vector<int> height(static_cast<std::size_t>(M) + 1, 0);
    // height[v] is the number of arcs on the longest upward path from v. Going through the order
    // backwards, the vertices above v are done first: for 1 below 2 below 3 the heights come out
    // as 2, 1 and 0.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int v = *it;
        if (v == 0) continue;
        const auto row = adj[static_cast<std::size_t>(v)];
        int h = 0;
        // A taxon given as lying above itself makes its clique lie above
        // itself: that is no path.
        for (int w = 1; w <= M; ++w)
            if (w != v && row[static_cast<std::size_t>(w)] > 0) h = std::max(h, height[static_cast<std::size_t>(w)] + 1);
        height[static_cast<std::size_t>(v)] = h;
    }
    // The strict comparison picks the lowest number among ties. start remains 0 when no vertex has
    // another above it, and the empty path reports that.
    int best = 0, start = 0;
    for (int s = 1; s <= M; ++s)
        if (height[static_cast<std::size_t>(s)] > best) {
            best = height[static_cast<std::size_t>(s)];
            start = s;
        }
    if (start == 0) return {};
    // A second measurement, now counted from start alone, gives the distances that the trace back
    // needs; vertices that start does not lead to hold -1.
    std::vector<int> lengths = setlengths(start, M, adj, order);
    int end = 0, longest = 0;
    for (int v = 1; v <= M; ++v)
        if (lengths[static_cast<std::size_t>(v)] > longest) {
            longest = lengths[static_cast<std::size_t>(v)];
            end = v;
        }
    std::vector<int> path;
    // Each step goes to a predecessor whose length is exactly one less, so the walk ends at start.
    // setlengths finds predecessors by a positive adj[u][e] and this loop by a negative adj[e][u],
    // so the matrix must hold each arc with both signs.
    int e = end;
    while (e != start) {
        path.push_back(e);
        int next = 0;
        for (int u = 1; u <= M; ++u)
            if (adj[static_cast<std::size_t>(e)][static_cast<std::size_t>(u)] < 0 &&
                lengths[static_cast<std::size_t>(e)] == lengths[static_cast<std::size_t>(u)] + 1)
                next = u;
        e = next;
    }
    path.push_back(start);
    std::reverse(path.begin(), path.end());
    if (lengthsout) *lengthsout = std::move(lengths);
    return path;
}

// Strongly connected components of the arcs u -> v with adj[u][v] > 0
// among the given vertices (ascending): comp[v] receives a component number
// from `next` on; returns the next free number.
int components(const TarrayII& adj, const std::vector<int>& vertices, std::vector<int>& comp, int next) {
    const std::size_t n = vertices.size();
    // Tarjan's algorithm. index is the order of discovery, and low the smallest index known to be
    // reachable through vertices still on the stack. Both use positions within vertices, so a part
    // of the graph can be split without looking at the rest.
    std::vector<int> index(n, -1), low(n, 0), local(comp.size(), -1);
    for (std::size_t k = 0; k < n; ++k) local[static_cast<std::size_t>(vertices[k])] = static_cast<int>(k);
    std::vector<char> onstack(n, 0);
    std::vector<int> stack;
    int counter = 0;
    // The recursion is kept in a list of frames: next remembers which neighbour to try when
    // control returns to v, and the depth is not bound by the call stack.
    struct Frame {
        int v;
        std::size_t next;
    };
    for (std::size_t root = 0; root < n; ++root) {
        if (index[root] >= 0) continue;
        std::vector<Frame> calls{{static_cast<int>(root), 0}};
        index[root] = low[root] = counter++;
        stack.push_back(static_cast<int>(root));
        onstack[root] = 1;
        while (!calls.empty()) {
            // The push_back on calls below may move the frames and leave f dangling, which is why
            // the inner loop breaks and the outer one continues without touching f again.
            Frame& f = calls.back();
            const std::size_t v = static_cast<std::size_t>(f.v);
            const auto row = adj[static_cast<std::size_t>(vertices[v])];
            bool descended = false;
            while (f.next < n) {
                const std::size_t w = f.next++;
                if (row[static_cast<std::size_t>(vertices[w])] <= 0) continue;
                if (index[w] < 0) {
                    index[w] = low[w] = counter++;
                    stack.push_back(static_cast<int>(w));
                    onstack[w] = 1;
                    calls.push_back({static_cast<int>(w), 0});
                    descended = true;
                    break;
                }
                // Vertices no longer on the stack belong to finished components. Letting them
                // lower low[v] would join components between which arcs run one way only.
                if (onstack[w]) low[v] = std::min(low[v], index[w]);
            }
            if (descended) continue;
            // v is the first vertex found of its component, and what was stacked since then and is
            // still there belongs to it. With arcs 1 to 2, 2 to 1 and 2 to 3, vertex 3 is closed
            // first, then 2 and 1 are popped together under one number.
            if (low[v] == index[v]) {
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onstack[static_cast<std::size_t>(w)] = 0;
                    comp[static_cast<std::size_t>(vertices[static_cast<std::size_t>(w)])] = next;
                } while (w != static_cast<int>(v));
                ++next;
            }
            calls.pop_back();
            // A finished vertex hands its low value to the vertex it was entered from, as the
            // return of a recursive call would.
            if (!calls.empty()) {
                const std::size_t u = static_cast<std::size_t>(calls.back().v);
                low[u] = std::min(low[u], low[v]);
            }
        }
    }
    return next;
}

// The weights of one clique against every taxon: for taxon y, the sum of
// BGD[x][y] + 1 over the clique's taxa x with y above x (c side) and of
// BGD[y][x] + 1 over those with x above y (b side), with the pair counts
// and whether a hard superposition was among them.
struct cliqueweights {
    // Indexed by taxon, with slot 0 unused. One object can serve many cliques in turn, since make
    // refills all six arrays.
    std::vector<long long> csum, bsum;
    std::vector<int> ccount, bcount;
    std::vector<char> chard, bhard;
    // Sums one clique against the whole range of taxa once, so that against can compare it with
    // another clique by adding up that clique's slots instead of visiting all pairs of taxa. BGDt
    // is BGD transposed, which lets the b side read along a row too.
    void make(const std::vector<int>& taxa, const TarrayII& BGD, const TarrayII& BGDt, int N) {
        const std::size_t n = static_cast<std::size_t>(N) + 1;
        csum.assign(n, 0);
        bsum.assign(n, 0);
        ccount.assign(n, 0);
        bcount.assign(n, 0);
        chard.assign(n, 0);
        bhard.assign(n, 0);
        for (int x : taxa) {
            const std::int32_t* above = BGD[static_cast<std::size_t>(x)].data();
            const std::int32_t* below = BGDt[static_cast<std::size_t>(x)].data();
            for (std::size_t y = 1; y < n; ++y) {
                const std::int32_t d = above[y];
                // The + 1 is added for each pair, so two pairs with counts 3 and 1 weigh 4 + 2 =
                // 6. Entries of 0 or -1 fall through to the opposite direction.
                if (d > 0) {
                    // A hard pair sets a flag and stays out of the sum, where its code would swamp
                    // the counts, but it still adds to the number of pairs.
                    if (d == HARD)
                        chard[y] = 1;
                    else
                        csum[y] += static_cast<long long>(d) + 1;
                    ++ccount[y];
                } else {
                    const std::int32_t e = below[y];
                    if (e > 0) {
                        if (e == HARD)
                            bhard[y] = 1;
                        else
                            bsum[y] += static_cast<long long>(e) + 1;
                        ++bcount[y];
                    }
                }
            }
        }
    }
    // The pair's weights against the taxa of another clique.
    struct pairweights {
        long long c = 0, b = 0;
        int ibelowj = 0, jbelowi = 0;
        bool chard = false, bhard = false;
    };
    // The clique last given to make is i and the one passed here is j: c and ibelowj speak for j
    // above i, b and jbelowi for i above j.
    pairweights against(const std::vector<int>& taxa) const {
        pairweights p;
        for (int y : taxa) {
            const std::size_t k = static_cast<std::size_t>(y);
            p.c += csum[k];
            p.b += bsum[k];
            p.ibelowj += ccount[k];
            p.jbelowi += bcount[k];
            p.chard = p.chard || chard[k];
            p.bhard = p.bhard || bhard[k];
        }
        return p;
    }
};

TarrayII transposed(const TarrayII& m) {
    TarrayII t(m.rowlength(), m.length());
    for (std::size_t i = 0; i < m.length(); ++i)
        for (std::size_t j = 0; j < m.rowlength(); ++j) t[j][i] = m[i][j];
    return t;
}

std::vector<int> members(const setofbyte16& s) {
    std::vector<int> v;
    foreachmember(s, [&](int t) { v.push_back(t); });
    return v;
}

}  // namespace

// ---- Levels and lists ---------------------------------------------------------

levelT newlevel(int section, int level, int gridrow) {
    levelT l;
    l.section = section;
    l.level = level;
    l.gridrow = gridrow;
    return l;
}

// Counts taxa 1..N alone. maximal_cliques picks its next seed by this number and overwrites it
// with -1 once the level is used, so it is no lasting size.
void setcardinality(levellist& list, int N) {
    for (levelT& l : list) l.cardinality = bigsetcountupto(l.taxa, N);
}

// For lists that no clique range refers to yet: levels move up without any renumbering, unlike in
// compactlist.
void compactlist2(levellist& list) {
    markcontained(list, 0, list.size());
    std::erase_if(list, [](const levelT& l) { return l.notmax; });
}

// Drops contained levels and keeps the ua1 and ua2 of the cliques pointing at levels that remain,
// which is why the marks are walked before the erase.
void compactlist(levellist& list, levellist& cliques) {
    markcontained(list, 0, list.size());
    int position = 1;  // the position the next level has in the shrinking list
    for (const levelT& l : list) {
        if (!l.notmax) {
            ++position;
            continue;
        }
        // Removing the level at position shortens the ranges that cover it and shifts those above
        // it. A range 2..4 becomes 2..3 whether level 2, 3 or 4 goes, and 5..6 becomes 4..5.
        for (levelT& c : cliques) {
            if (c.ua1 > position) --c.ua1;
            if (c.ua2 >= position) --c.ua2;
        }
    }
    std::erase_if(list, [](const levelT& l) { return l.notmax; });
}

// Marks v and whatever lies below it, directly or through others, by following the negative
// entries of each row.
void findpredecessors(int v, std::vector<char>& reached, int M, const TarrayII& adjacency) {
    closure(v, reached, M, [&](int x, int w) { return adjacency[static_cast<std::size_t>(x)][static_cast<std::size_t>(w)] < 0; });
}
void findsuccessors(int v, std::vector<char>& reached, int M, const TarrayII& adjacency) {
    closure(v, reached, M, [&](int x, int w) { return adjacency[static_cast<std::size_t>(x)][static_cast<std::size_t>(w)] > 0; });
}
// Finds what lies below from the positive entries in the column of x, so it works on a matrix that
// holds the upward arcs alone.
void findpredecessors_rev(int v, std::vector<char>& reached, int M, const TarrayII& adjacency) {
    closure(v, reached, M, [&](int x, int w) { return adjacency[static_cast<std::size_t>(w)][static_cast<std::size_t>(x)] > 0; });
}
// Upward arcs are read from the rows in both variants, so the plain search already serves a matrix
// without negative entries.
void findsuccessors_rev(int v, std::vector<char>& reached, int M, const TarrayII& adjacency) {
    findsuccessors(v, reached, M, adjacency);
}

// ---- Orderings ------------------------------------------------------------------

std::vector<int> topologicalorder(const TarrayII& adjacency, int M) {
    // The smallest vertex with nothing below it that is not placed yet.
    std::vector<int> below(static_cast<std::size_t>(M) + 1, 0);
    std::vector<std::vector<int>> above(static_cast<std::size_t>(M) + 1);
    // below[v] counts the direct predecessors of v still to be placed, and above[u] lists the
    // vertices that wait for u. Arcs are read from negative entries alone, so each must show as
    // one in the row of its upper vertex.
    for (int v = 1; v <= M; ++v) {
        const auto row = adjacency[static_cast<std::size_t>(v)];
        for (int u = 1; u <= M; ++u)
            if (row[static_cast<std::size_t>(u)] < 0) {
                ++below[static_cast<std::size_t>(v)];
                above[static_cast<std::size_t>(u)].push_back(v);
            }
    }
    // std::greater turns the queue into a min-heap: the lowest free number goes first, which
    // settles the order among vertices that are free together.
    std::priority_queue<int, std::vector<int>, std::greater<int>> free;
    for (int v = 1; v <= M; ++v)
        if (below[static_cast<std::size_t>(v)] == 0) free.push(v);
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(M));
    while (!free.empty()) {
        const int v = free.top();
        free.pop();
        order.push_back(v);
        for (int w : above[static_cast<std::size_t>(v)])
            if (--below[static_cast<std::size_t>(w)] == 0) free.push(w);
    }
    // A cycle leaves no free vertex: the rest of the order is 0.
    order.resize(static_cast<std::size_t>(M), 0);
    return order;
}

// Longest distance in arcs from s to each vertex, -1 where s does not lead. The ordering must be
// topological, since a vertex takes its value from predecessors already settled. With arcs s to a,
// s to b and a to b, a gets 1 and b gets 2.
std::vector<int> setlengths(int s, int M, const TarrayII& adjacency, const std::vector<int>& ordering) {
    std::vector<int> lengths(static_cast<std::size_t>(M) + 1, -1);
    lengths[static_cast<std::size_t>(s)] = 0;
    const auto at = std::find(ordering.begin(), ordering.end(), s);
    // In a cyclic graph s may be missing from the ordering; then s alone has a length.
    if (at == ordering.end()) return lengths;
    for (auto it = at + 1; it != ordering.end(); ++it) {
        const int v = *it;
        if (v == 0) continue;
        int c = -1;
        for (int u = 1; u <= M; ++u)
            if (adjacency[static_cast<std::size_t>(u)][static_cast<std::size_t>(v)] > 0)
                c = std::max(c, lengths[static_cast<std::size_t>(u)]);
        if (c >= 0) lengths[static_cast<std::size_t>(v)] = c + 1;
    }
    return lengths;
}

// Numbers the components of the whole graph from 0. Two vertices share a number exactly when each
// leads to the other; slot 0 of the result keeps -1.
std::vector<int> strongcomponents(const TarrayII& adjacency, int M) {
    std::vector<int> all(static_cast<std::size_t>(std::max(M, 0)));
    for (int v = 1; v <= M; ++v) all[static_cast<std::size_t>(v) - 1] = v;
    std::vector<int> comp(static_cast<std::size_t>(std::max(M, 0)) + 1, -1);
    components(adjacency, all, comp, 0);
    return comp;
}

// Heap sort of positions 1..n by ra in descending order, carrying rb, rc and rd along. The
// smallest key sits at the root and is swapped to the end of the shrinking heap: 3, 1, 2 is heaped
// to 1, 3, 2 and ends as 3, 2, 1. Equal keys may change their order.
void sort4(int n, TarrayD& ra, TarrayD& rb, TarrayD& rc, TarrayD& rd) {
    if (n < 2) return;
    auto swapall = [&](std::size_t a, std::size_t b) {
        std::swap(ra[a], ra[b]);
        std::swap(rb[a], rb[b]);
        std::swap(rc[a], rc[b]);
        std::swap(rd[a], rd[b]);
    };
    // Sift down in a heap whose root holds the smallest key.
    auto sift = [&](std::size_t l, std::size_t r) {
        std::size_t j = l;
        std::size_t i = 2 * l;
        while (i <= r) {
            if (i < r && ra[i + 1] < ra[i]) ++i;
            if (ra[i] < ra[j]) {
                swapall(i, j);
                j = i;
                i = 2 * j;
            } else {
                break;
            }
        }
    };
    const std::size_t nn = static_cast<std::size_t>(n);
    for (std::size_t l = nn / 2; l >= 1; --l) sift(l, nn);
    for (std::size_t r = nn; r >= 2; --r) {
        swapall(1, r);
        sift(1, r - 1);
    }
}

// Returns the taxa ordered by first association, then by last. Marks of 1 are passed over, and a
// taxon without a mark above 1 gets the key (2147483647, -1) and comes last. Keys (1, 3), (1, 2)
// and (2, 2) for taxa 1 to 3 give the order 2, 1, 3.
TarrayI uasort(const TarrayII& uaarray, int uaM, int uaN) {
    TarrayI order(static_cast<std::size_t>(uaN) + 1);
    if (uaN < 1) return order;
    std::vector<std::pair<int, int>> key(static_cast<std::size_t>(uaN) + 1);
    for (int t = 1; t <= uaN; ++t) {
        order[static_cast<std::size_t>(t)] = t;
        int first = 2147483647, last = -1;
        for (int u = 1; u <= uaM; ++u)
            if (uaarray[static_cast<std::size_t>(u)][static_cast<std::size_t>(t)] > 1) {
                if (first == 2147483647) first = u;
                last = u;
            }
        key[static_cast<std::size_t>(t)] = {first, last};
    }
    auto keyof = [&](std::size_t pos) { return key[static_cast<std::size_t>(order[pos])]; };
    // The classic heap sort: the right child is taken when its key is at
    // least the left one's, and an element sinks while its key is at most
    // the chosen child's.
    auto sift = [&](std::size_t l, std::size_t r) {
        // The sinking element is held aside while children move up into the gap, so a single write
        // at the end puts it in place.
        const std::int32_t temp = order[l];
        const auto tempkey = key[static_cast<std::size_t>(temp)];
        std::size_t j = l;
        std::size_t i = 2 * l;
        while (i <= r) {
            if (i < r && keyof(i) <= keyof(i + 1)) ++i;
            if (tempkey <= keyof(i)) {
                order[j] = order[i];
                j = i;
                i = 2 * j;
            } else {
                break;
            }
        }
        order[j] = temp;
    };
    const std::size_t n = static_cast<std::size_t>(uaN);
    if (n < 2) return order;
    for (std::size_t l = n / 2; l >= 1; --l) sift(l, n);
    // The root holds the largest key; moving it behind the shrinking heap builds the ascending
    // order.
    for (std::size_t r = n; r >= 2; --r) {
        std::swap(order[1], order[r]);
        sift(1, r - 1);
    }
    return order;
}

// ---- The pipeline ---------------------------------------------------------------

void Tunitary::tick() {
    // Calls letrun at most once in 100 ms, measured from the last call by tick or say, so inner
    // loops can call this on each round at little cost.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastrun_ < std::chrono::milliseconds(100)) return;
    lastrun_ = now;
    if (progress.letrun) progress.letrun();
}

// Passes the status on and calls letrun whatever the time. Restarting the timer keeps the next
// tick from calling it again right away.
void Tunitary::say(const std::string& status) {
    if (progress.status) progress.status(status);
    lastrun_ = std::chrono::steady_clock::now();
    if (progress.letrun) progress.letrun();
}

void Tunitary::showmessage(const std::string& text) {
    if (progress.message) progress.message(text);
}

void Tunitary::setlabel(UAlabel which, int value) {
    if (progress.label) progress.label(which, value);
}

void Tunitary::begin(const Tmyarray& data, const UAoptions& opts, const UAprogress& prog) {
    options = opts;
    progress = prog;
    N = data.numcolumns;
    colnames = data.colnames;
    // Padding with empty names or cutting the list keeps colnames[t - 1] valid for every taxon
    // 1..N.
    colnames.resize(static_cast<std::size_t>(std::max(N, 0)));
    sectionnames = data.group1names;
    sectionofrow = data.group1nums;
    // No selection at all means all sections. This must come before the resize, which fills a
    // short list with false and would turn an empty one into nothing selected.
    if (options.selected.empty()) options.selected.assign(static_cast<std::size_t>(data.numgroups1), true);
    options.selected.resize(static_cast<std::size_t>(data.numgroups1), false);
    lastrun_ = std::chrono::steady_clock::now();
}

// Bad input throws StelkError, while a run that cannot lead to a result throws UAended. The data
// the steps share fixes their order; in particular maximumpath sets the clique ranges ua1 and ua2,
// and the three steps after it renumber them as the list of associations changes.
void Tunitary::compute(const Tmyarray& data, const UAoptions& opts, const UAprogress& prog) {
    begin(data, opts, prog);
    checksections(data);
    checkhard();
    // Repeated names are reported once per repeating column; the run goes on.
    for (int i = 1; i <= N; ++i)
        for (int k = 1; k < i; ++k)
            if (colnames[static_cast<std::size_t>(i) - 1] == colnames[static_cast<std::size_t>(k) - 1]) {
                showmessage("Taxon " + colnames[static_cast<std::size_t>(i) - 1] + " duplicated");
                break;
            }
    say("Setting up data ...");
    makehorizons(data);
    // With a single residual horizon all others are contained in it, so no two sets of taxa remain
    // that could be ordered.
    if (BGC.size() <= 1) throw UAended("Only one residual horizon - no stratigraphic information");
    // The slower comparison follows links between sections and needs the reach table that
    // rangethrough makes on this same condition. The list can exist and yet be empty, after a
    // marker bed was refused; the slower way is taken then too.
    if (markerlinklist)
        makematrix_A(N);
    else
        makematrix_A_fast(N);
    say("Maximal cliques ...");
    if (options.skipmax)
        copyBGCtoBGE();
    else
        maximal_cliques(N);
    setlabel(UAlabel::maximalcliques, static_cast<int>(BGE.size()));
    say("");
    contradictions = makematrix_h(N);
    setlabel(UAlabel::contradictions, contradictions);
    cyclecliques = connexe(N);
    setlabel(UAlabel::cyclecliques, cyclecliques);
    // The message was shown by the path search.
    if (maximumpath(N) != 0) throw UAended("");
    say("Generating UAs ...");
    continuity(N);
    virtualedges = insertedge(N);
    setlabel(UAlabel::virtualedges, virtualedges);
    residualarcs(N);
    setlabel(UAlabel::unitaryassociations, static_cast<int>(BGI.size()));
    correlate();
    reproducibility();
    computeBp(N);
    reducebiozones(N);
    numspecies = N;
    computed = true;
    say("Z4 cycles ...");
    computeZ4();
    say("Postprocessing ...");
    prepareUA(N);
    sortcontradictions();
}

// Marker links are indices into BGA, so the levels come first and must keep their places
// afterwards.
void Tunitary::makehorizons(const Tmyarray& data) {
    makelevels(data);
    setupmarkers();
    makemarkerlinklist();
    if (options.endemic) nullendemics();
    // Copied after the endemics are gone and before rangethrough fills gaps, so origtaxa holds
    // what was found at the level itself; prepareUA uses it to tell found taxa from inferred ones.
    for (levelT& l : BGA) l.origtaxa = l.taxa;
    rangethrough();
    local_maximal_horizons(static_cast<int>(BGA.size()), N);
    say("Residual horizons ...");
    residual_maximal_horizons(N);
    residualhorizons = static_cast<int>(BGC.size());
    setlabel(UAlabel::residualhorizons, residualhorizons);
}

// makelevels treats each run of equal codes as one section, so a section split in two would count
// twice: codes 1, 1, 2, 1 are refused at the fourth row.
void Tunitary::checksections(const Tmyarray& data) const {
    const int S = data.numgroups1;
    std::vector<char> seen(static_cast<std::size_t>(S) + 1, 0);
    int previous = 0;
    for (int r = 1; r <= data.numrows; ++r) {
        const int code = data.group1nums[static_cast<std::size_t>(r)];
        if (code < 1 || code > S) {
            const std::size_t k = static_cast<std::size_t>(r) - 1;
            const std::string name =
                k < data.rownames.size() && !data.rownames[k].empty() ? data.rownames[k] : std::to_string(r);
            throw StelkError("Row " + name + " has no section");
        }
        if (code == previous) continue;
        if (seen[static_cast<std::size_t>(code)])
            throw StelkError("Section " + data.group1names[static_cast<std::size_t>(code) - 1] +
                             " is not in consecutive rows");
        seen[static_cast<std::size_t>(code)] = 1;
        previous = code;
    }
    if (std::none_of(options.selected.begin(), options.selected.end(), [](bool b) { return b; }))
        throw StelkError("No section selected");
}

// Finds pairs that are the exact reverse of each other, such as A above B and B above A. A pair
// with a name that is no column is passed over, and so is a taxon placed above itself.
void Tunitary::checkhard() const {
    std::size_t r = 0;
    // r ends one past the last pair with both names filled in; incomplete pairs before it stay in
    // the list.
    for (std::size_t k = 0; k < options.hard.size(); ++k)
        if (!options.hard[k][0].empty() && !options.hard[k][1].empty()) r = k + 1;
    auto known = [&](const std::string& name) { return std::find(colnames.begin(), colnames.end(), name) != colnames.end(); };
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = i + 1; j < r; ++j) {
            const auto& a = options.hard[i];
            const auto& b = options.hard[j];
            if (a[0] != a[1] && a[0] == b[1] && a[1] == b[0] && known(a[0]) && known(a[1]))
                throw StelkError("Hard superpositions place " + a[0] + " and " + a[1] + " above each other");
        }
}

void Tunitary::makelevels(const Tmyarray& data) {
    BGA.clear();
    seclist = TarrayI(static_cast<std::size_t>(data.numgroups1) + 1);
    numsections = 0;
    // run numbers the sections of the data and numsections the selected ones, which are numbered
    // anew without gaps. With the second of three left out, seclist starts with 1 and 3, and the
    // levels of the third section get section 2.
    int run = 0, previous = 0, position = 0;
    bool selected = false;
    for (int r = 1; r <= data.numrows; ++r) {
        const int code = data.group1nums[static_cast<std::size_t>(r)];
        if (r == 1 || code != previous) {
            ++run;
            previous = code;
            position = 0;
            selected = run <= static_cast<int>(options.selected.size()) && options.selected[static_cast<std::size_t>(run) - 1];
            if (selected) {
                seclist[static_cast<std::size_t>(numsections)] = run;
                ++numsections;
            }
        }
        ++position;
        if (!selected) continue;
        // position restarts at 1 in each section, while gridrow is the data row from 1 and
        // orglevel the same row from 0. gridrow later leads from a copied horizon back to its
        // level.
        levelT l = newlevel(numsections, position, r);
        l.orglevel = r - 1;
        const std::size_t k = static_cast<std::size_t>(r) - 1;
        l.levelabel = k < data.rownames.size() ? data.rownames[k] : std::string();
        l.levetag = code;
        const auto row = data.arr[static_cast<std::size_t>(r)];
        // An empty or unknown cell is an absence, not a huge abundance.
        for (int t = 1; t <= N; ++t) {
            const double v = row[static_cast<std::size_t>(t)];
            if (v > 0 && v != MISSING) includebigset(l.taxa, t);
        }
        BGA.push_back(std::move(l));
    }
}

// Leaves markerlist unset when no marker row names a sample, which selects the run without links.
// Otherwise rows up to the last filled one are taken over, blank ones between them included.
void Tunitary::setupmarkers() {
    markerlist.reset();
    std::size_t r = 0;
    for (std::size_t k = 0; k < options.markers.size(); ++k)
        if (!options.markers[k][0].empty() || !options.markers[k][1].empty()) r = k + 1;
    if (r == 0) return;
    markerlist.emplace();
    for (std::size_t k = 0; k < r; ++k) {
        markerT m;
        m.abovesample = options.markers[k][1];
        m.belowsample = options.markers[k][0];
        m.markername = options.markers[k][2];
        markerlist->push_back(std::move(m));
    }
}

// A marker bed is named by the sample next to it on one side; the level on the other side is that
// sample's neighbour in the same section. Beds of the same name then link places: the level above
// the bed in one lies above the level below it in another.
void Tunitary::makemarkerlinklist() {
    markerlinklist.reset();
    if (!markerlist) return;
    markerlinklist.emplace();
    const int L = static_cast<int>(BGA.size());
    auto samesection = [&](int a, int b) {
        return a >= 0 && b >= 0 && a < L && b < L &&
               BGA[static_cast<std::size_t>(a)].section == BGA[static_cast<std::size_t>(b)].section;
    };
    for (markerT& m : *markerlist) {
        // The counts tell a missing name (0) from an ambiguous one (2 or more), while xa and xb
        // keep the last match.
        int ja = 0, jb = 0, xa = 0, xb = 0;
        for (int x = 0; x < L; ++x) {
            const std::string& label = BGA[static_cast<std::size_t>(x)].levelabel;
            if (label == m.abovesample) {
                ++ja;
                xa = x;
            }
            if (label == m.belowsample) {
                ++jb;
                xb = x;
            }
        }
        std::string stop;
        if (ja == 0 && jb == 0)
            stop = !m.abovesample.empty()   ? "Marker bed sample " + m.abovesample + " not found"
                   : !m.belowsample.empty() ? "Marker bed sample " + m.belowsample + " not found"
                                            : "Marker bed above and below sample are blank";
        else if (ja >= 2)
            stop = "Marker bed sample " + m.abovesample + " not unique";
        else if (jb >= 2)
            stop = "Marker bed sample " + m.belowsample + " not unique";
        else if (ja == 1 && jb == 1)
            stop = "Both below and above sample given for marker bed - exiting";
        if (!stop.empty()) {
            // The list has been created but holds no links yet, as these are made after the loop,
            // so the run goes on without any link between sections.
            showmessage(stop);
            return;
        }
        // xa + 1 is the next level down. When the bed lies under the last sample of its section
        // there is none, and NOLAD says so; -1 does the same for a bed over the first sample.
        if (ja == 1) {
            m.abovelevel = xa;
            m.belowlevel = samesection(xa + 1, xa) ? xa + 1 : NOLAD;
        } else {
            m.belowlevel = xb;
            m.abovelevel = xb > 0 && samesection(xb - 1, xb) ? xb - 1 : -1;
        }
    }
    const auto& list = *markerlist;
    // Both orders of p and q are tried, so two places with the same bed can give two links. A bed
    // between levels 3 and 4 in one section and between 8 and 9 in another puts 3 above 9 and 8
    // above 4.
    for (std::size_t p = 0; p < list.size(); ++p)
        for (std::size_t q = 0; q < list.size(); ++q)
            if (p != q && list[p].markername == list[q].markername && list[p].abovelevel >= 0 &&
                list[q].belowlevel < NOLAD)
                markerlinklist->push_back({list[p].abovelevel, list[q].belowlevel});
}

void Tunitary::nullendemics() {
    // last[t] remembers the section counted most recently for t. Sections start at 1, so 0 stands
    // for none yet. A taxon whose count ends at 1 is removed from all levels.
    std::vector<int> sections(static_cast<std::size_t>(N) + 1, 0), last(static_cast<std::size_t>(N) + 1, 0);
    // A section's levels are consecutive in BGA, so a change of section
    // counts each section once.
    for (const levelT& l : BGA)
        foreachmember(l.taxa, [&](int t) {
            if (last[static_cast<std::size_t>(t)] != l.section) {
                last[static_cast<std::size_t>(t)] = l.section;
                ++sections[static_cast<std::size_t>(t)];
            }
        });
    setofbyte16 endemic;
    for (int t = 1; t <= N; ++t)
        if (sections[static_cast<std::size_t>(t)] == 1) includebigset(endemic, t);
    for (levelT& l : BGA) subtractsets(l.taxa, l.taxa, endemic);
}

// Puts the levels in an order with upper ones first, from two kinds of arcs: each level to the
// next in its section, and the marker links. Returns false when a cycle keeps some levels from
// becoming ready.
bool Tunitary::levelorder(std::vector<int>& topological) const {
    const int L = static_cast<int>(BGA.size());
    std::vector<std::vector<int>> down(static_cast<std::size_t>(L));
    std::vector<int> into(static_cast<std::size_t>(L), 0);
    for (int x = 0; x + 1 < L; ++x)
        if (BGA[static_cast<std::size_t>(x)].section == BGA[static_cast<std::size_t>(x) + 1].section) {
            down[static_cast<std::size_t>(x)].push_back(x + 1);
            ++into[static_cast<std::size_t>(x) + 1];
        }
    if (markerlinklist)
        for (const markerlinkT& k : *markerlinklist) {
            // A link listed twice is entered twice in both tables, so the countdown still reaches
            // 0.
            down[static_cast<std::size_t>(k.upper)].push_back(k.lower);
            ++into[static_cast<std::size_t>(k.lower)];
        }
    topological.clear();
    std::vector<int> ready;
    for (int x = L - 1; x >= 0; --x)
        if (into[static_cast<std::size_t>(x)] == 0) ready.push_back(x);
    while (!ready.empty()) {
        const int x = ready.back();
        ready.pop_back();
        topological.push_back(x);
        for (int y : down[static_cast<std::size_t>(x)])
            if (--into[static_cast<std::size_t>(y)] == 0) ready.push_back(y);
    }
    return static_cast<int>(topological.size()) == L;
}

// Fills gaps in taxon ranges: a taxon found at or above a level and also at or below it is added
// there. The searches follow the marker links, so finds in other sections count too. What they
// find stays in foundup_ and founddown_ for later queries.
void Tunitary::rangethrough() {
    const int L = static_cast<int>(BGA.size());
    std::vector<int> order;
    // A cycle (marker beds placing one section above another and back)
    // leaves no order in which one level lies above another.
    if (!levelorder(order)) throw UAended("Cycle in section superpositions");
    std::vector<std::vector<int>> uppers(static_cast<std::size_t>(L)), lowers(static_cast<std::size_t>(L));
    if (markerlinklist)
        for (const markerlinkT& k : *markerlinklist) {
            uppers[static_cast<std::size_t>(k.lower)].push_back(k.upper);
            lowers[static_cast<std::size_t>(k.upper)].push_back(k.lower);
        }
    auto samesection = [&](int a, int b) {
        return BGA[static_cast<std::size_t>(a)].section == BGA[static_cast<std::size_t>(b)].section;
    };
    // What the searches of each level find: the taxa at the levels they reach.
    // A taxon added by this step lies between two finds of it, so adding it
    // changes no search's answer, and the sets can be made once.
    foundup_.assign(static_cast<std::size_t>(L), setofbyte16{});
    founddown_.assign(static_cast<std::size_t>(L), setofbyte16{});
    // Upper levels come first in order, so the sets of the level above and of the linked upper
    // levels are complete when they are joined in. The next loop runs backwards for the same
    // reason.
    for (int x : order) {
        setofbyte16& s = foundup_[static_cast<std::size_t>(x)];
        s = BGA[static_cast<std::size_t>(x)].taxa;
        if (x > 0 && samesection(x - 1, x)) addtoset(s, foundup_[static_cast<std::size_t>(x) - 1]);
        for (int u : uppers[static_cast<std::size_t>(x)]) addtoset(s, foundup_[static_cast<std::size_t>(u)]);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int x = *it;
        setofbyte16& s = founddown_[static_cast<std::size_t>(x)];
        s = BGA[static_cast<std::size_t>(x)].taxa;
        if (x + 1 < L && samesection(x + 1, x)) addtoset(s, founddown_[static_cast<std::size_t>(x) + 1]);
        for (int w : lowers[static_cast<std::size_t>(x)]) addtoset(s, founddown_[static_cast<std::size_t>(w)]);
    }
    // The sections' spans in BGA.
    std::vector<std::pair<int, int>> spans;
    for (int x = 0; x < L; ++x)
        if (x == 0 || !samesection(x - 1, x))
            spans.push_back({x, x});
        else
            spans.back().second = x;
    for (int t = 1; t <= N; ++t)
        for (const auto& [first, last] : spans) {
            int H = -1, I = -1;
            for (int x = first; x <= last && H < 0; ++x)
                if (foundabove(t, x)) H = x;
            for (int x = last; x >= first && I < 0; --x)
                if (foundbelow(t, x)) I = x;
            if (H >= 0 && I >= 0 && H <= I)
                for (int x = H; x <= I; ++x) includebigset(BGA[static_cast<std::size_t>(x)].taxa, t);
        }

    // Which level lies below which, for the comparison across sections.
    levelreach_.clear();
    // Without marker beds levelreach_ stays empty, and superpos_level then compares positions
    // within a section instead.
    if (!markerlinklist) return;
    levelreach_.assign(static_cast<std::size_t>(L), makebitrow(L));
    // Lower levels are finished first, so a row can take over their reach whole; each level also
    // reaches itself.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int x = *it;
        bitrow& r = levelreach_[static_cast<std::size_t>(x)];
        setbit(r, x);
        if (x + 1 < L && samesection(x + 1, x)) orbits(r, levelreach_[static_cast<std::size_t>(x) + 1]);
        for (int w : lowers[static_cast<std::size_t>(x)]) orbits(r, levelreach_[static_cast<std::size_t>(w)]);
    }
}

// A find at level x itself counts as well, here and in foundbelow. Both need rangethrough to have
// run for the present levels; .at throws for an index outside the table.
bool Tunitary::foundabove(int tax, int x) const { return inbigset(tax, foundup_.at(static_cast<std::size_t>(x))); }

bool Tunitary::foundbelow(int tax, int x) const { return inbigset(tax, founddown_.at(static_cast<std::size_t>(x))); }

// True when alevel is blevel or lies above it. Without links two levels of different sections are
// never superposed; with them the reach table can answer across sections.
bool Tunitary::superpos_level(int alevel, int blevel) const {
    if (alevel == blevel) return true;
    if (levelreach_.empty())
        return alevel < blevel && BGA.at(static_cast<std::size_t>(alevel)).section ==
                                      BGA.at(static_cast<std::size_t>(blevel)).section;
    return testbit(levelreach_.at(static_cast<std::size_t>(alevel)), blevel);
}

// Collects the levels not contained in another of their section. BGB keeps the top-down order of
// BGA, on which makematrix_A_fast relies to find the topmost and the lowest horizon.
void Tunitary::local_maximal_horizons(int M, int N_) {
    (void)N_;
    BGB.clear();
    const std::size_t L = std::min(static_cast<std::size_t>(std::max(M, 0)), BGA.size());
    std::size_t first = 0;
    // Levels are compared within their section only.
    while (first < L) {
        std::size_t last = first + 1;
        while (last < L && BGA[last].section == BGA[first].section) ++last;
        markcontained(BGA, first, last);
        // The marks stay on BGA, while the copies have notmax still false and can be compared anew
        // by residual_maximal_horizons.
        for (std::size_t i = first; i < last; ++i)
            if (!BGA[i].notmax) BGB.push_back(BGA[i]);
        first = last;
    }
}

// Now the horizons of all sections are compared with each other. Contained ones are marked but
// stay in BGB, from which the taxon superpositions are read; BGC supplies the seeds of the
// cliques.
void Tunitary::residual_maximal_horizons(int N_) {
    (void)N_;
    BGC.clear();
    markcontained(BGB, 0, BGB.size());
    for (const levelT& l : BGB)
        if (!l.notmax) BGC.push_back(l);
}

// Creates BGD and revers as zeros and enters the hard pairs. It must run before the comparison of
// taxa, which leaves those entries alone.
void Tunitary::hardsuperpositions(int N_) {
    hardsupertaxlist.emplace();
    std::size_t r = 0;
    for (std::size_t k = 0; k < options.hard.size(); ++k)
        if (!options.hard[k][0].empty() && !options.hard[k][1].empty()) r = k + 1;
    for (std::size_t k = 0; k < r; ++k) hardsupertaxlist->push_back({options.hard[k][0], options.hard[k][1]});
    const std::size_t n = static_cast<std::size_t>(N_) + 1;
    BGD = TarrayII(n, n, 0);
    revers = TarrayBB(n, n, 0);
    // A name that matches no column gives 0. Its pair then lands in row or column 0, which the
    // loops over taxa 1..N do not read. With repeated names the first column is taken.
    auto taxon = [&](const std::string& name) {
        for (int t = 1; t <= N_; ++t)
            if (colnames[static_cast<std::size_t>(t) - 1] == name) return t;
        return 0;
    };
    for (const hardsupertaxT& h : *hardsupertaxlist) {
        const int a = taxon(h.abovetaxon), b = taxon(h.belowtaxon);
        // A taxon above itself says nothing, and would set its cliques
        // above themselves, where no longest path can be traced.
        if (a == b && a != 0) continue;
        BGD[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = HARD;
    }
}

namespace {

// The final pass of both comparisons.
void finalpass(TarrayII& BGD, TarrayII& BGDOrig, const TarrayBB& revers, int N) {
    // BGDOrig keeps the counts from before pairs seen in both orders are set to -1, the code that
    // co-occurrence has. With a above b in 3 sections and b above a in 1, BGD[b][a] = 3 and
    // BGD[a][b] = 1 both become -1, while insertedge still finds the 3 and the 1 in BGDOrig.
    BGDOrig = TarrayII(static_cast<std::size_t>(N) + 1, static_cast<std::size_t>(N) + 1, 0);
    for (int a = 1; a <= N; ++a)
        for (int b = 1; b <= N; ++b) {
            const std::size_t i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
            BGDOrig[i][j] = BGD[i][j];
            if (BGD[i][j] > 0 && revers[i][j]) BGD[i][j] = -1;
        }
}

// The pair loop of both comparisons: every ordered pair (a, b) that no hard
// superposition fixes gets BGD[a][b] = -1 when compare(a, b, count, rev)
// meets an overlap, else the count it found, and revers[a][b] = rev;
// before each taxon a, first(a).
template <class First, class Compare>
void comparepairs(TarrayII& BGD, TarrayBB& revers, int N, bool hard, First first, Compare compare) {
    for (int a = 1; a <= N; ++a) {
        first(a);
        const std::size_t i = static_cast<std::size_t>(a);
        std::int32_t* row = BGD[i].data();
        std::uint8_t* revrow = revers[i].data();
        for (int b = 1; b <= N; ++b) {
            const std::size_t j = static_cast<std::size_t>(b);
            // The hard entry stays in its one direction, and the opposite one keeps its 0 and no
            // reverse mark, so finalpass does not turn the pair into -1.
            if (hard && (row[j] == HARD || BGD[j][i] == HARD)) continue;
            int count = 0;
            bool rev = false;
            const bool overlap = compare(a, b, count, rev);
            // An overlap discards the count gathered so far. revers may be set as well in that
            // case, but finalpass looks at it for positive counts alone.
            row[j] = overlap ? -1 : count;
            revrow[j] = rev;
        }
    }
}

}  // namespace

// Without marker beds horizons are ordered within their section only, so the position in BGB
// serves as depth, and the topmost and lowest position per taxon and section decide each pair.
void Tunitary::makematrix_A_fast(int N_) {
    say("Superpositions of taxa ...");
    hardsuperpositions(N_);
    const bool hard = !hardsupertaxlist->empty();
    const int S = numsections;
    // Both tables are flat, with the entry for taxon t and section s at t * stride + s and -1
    // where the taxon does not occur in that section.
    const std::size_t stride = static_cast<std::size_t>(S) + 1;
    // Each taxon's topmost and lowest horizon (positions in BGB) per section.
    std::vector<int> top((static_cast<std::size_t>(N_) + 1) * stride, -1), bot(top.size(), -1);
    std::vector<std::vector<int>> sections(static_cast<std::size_t>(N_) + 1);
    for (std::size_t p = 0; p < BGB.size(); ++p) {
        const int s = BGB[p].section;
        foreachmember(BGB[p].taxa, [&](int t) {
            if (t > N_) return;
            const std::size_t k = static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(s);
            // BGB runs downwards, so the first horizon met is the topmost and the last one written
            // is the lowest. sections[t] thereby lists each section once, in ascending order.
            if (top[k] < 0) {
                top[k] = static_cast<int>(p);
                sections[static_cast<std::size_t>(t)].push_back(s);
            }
            bot[k] = static_cast<int>(p);
        });
    }
    comparepairs(BGD, revers, N_, hard, [this](int) { tick(); }, [&](int a, int b, int& count, bool& rev) {
        const std::size_t ka = static_cast<std::size_t>(a) * stride, kb = static_cast<std::size_t>(b) * stride;
        // Sections in order; the first overlap settles the pair.
        for (int s : sections[static_cast<std::size_t>(a)]) {
            const int topB = top[kb + static_cast<std::size_t>(s)];
            if (topB < 0) continue;
            const int topA = top[ka + static_cast<std::size_t>(s)], botA = bot[ka + static_cast<std::size_t>(s)];
            const int botB = bot[kb + static_cast<std::size_t>(s)];
            // Ranges that share a position count as occurring together, even if no single horizon
            // holds both taxa. A at 2..4 and B at 4..6 overlap; A at 2..3 and B at 4..6 put A on
            // top, which sets rev; B on top adds to the count.
            if (topA <= botB && topB <= botA) return true;
            if (botA < topB)
                rev = true;
            else
                ++count;
        }
        return false;
    });
    finalpass(BGD, BGDOrig, revers, N_);
}

// Gives for one taxon and section what makematrix_A tabulates for all: fad is the largest level
// index, the lowest find, and lad the smallest, the highest find. A taxon missing from the section
// gives -1 and NOLAD.
void Tunitary::findfadlad(int taxon, int section, int& fad, int& lad) const {
    fad = -1;
    lad = NOLAD;
    // The level index of a horizon is that of the sample level (same row)
    // it was copied from.
    auto indexof = [&](int gridrow) {
        for (std::size_t x = 0; x < BGA.size(); ++x)
            if (BGA[x].gridrow == gridrow) return static_cast<int>(x);
        return -1;
    };
    for (const levelT& h : BGB)
        if (h.section == section && inbigset(taxon, h.taxa)) {
            const int x = indexof(h.gridrow);
            fad = std::max(fad, x);
            lad = std::min(lad, x);
        }
}

// With marker beds, levels of different sections may be ordered too, so each section of a is
// compared with each section of b until an overlap is met. The result has the same form as that of
// makematrix_A_fast.
void Tunitary::makematrix_A(int N_) {
    hardsuperpositions(N_);
    const bool hard = !hardsupertaxlist->empty();
    const int S = numsections;
    const std::size_t stride = static_cast<std::size_t>(S) + 1;
    // findfadlad for every taxon and section at once: the level index of a
    // horizon is that of the sample level it was copied from.
    std::vector<int> index;
    // gridrow is unique among the levels, one per data row, so this table leads from a horizon
    // straight back to its place in BGA.
    for (std::size_t x = 0; x < BGA.size(); ++x) {
        const std::size_t row = static_cast<std::size_t>(BGA[x].gridrow);
        if (row >= index.size()) index.resize(row + 1, -1);
        index[row] = static_cast<int>(x);
    }
    std::vector<int> fad((static_cast<std::size_t>(N_) + 1) * stride, -1), lad(fad.size(), NOLAD);
    for (const levelT& h : BGB) {
        const int x = index[static_cast<std::size_t>(h.gridrow)];
        foreachmember(h.taxa, [&](int t) {
            if (t > N_) return;
            const std::size_t k = static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(h.section);
            fad[k] = std::max(fad[k], x);
            lad[k] = std::min(lad[k], x);
        });
    }
    std::vector<std::vector<int>> sections(static_cast<std::size_t>(N_) + 1);
    for (int t = 1; t <= N_; ++t)
        for (int s = 1; s <= S; ++s)
            if (fad[static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(s)] >= 0)
                sections[static_cast<std::size_t>(t)].push_back(s);
    // superpos_level as a bit test on the rows of the level order's
    // reachability (every level reaches itself).
    std::vector<const std::uint64_t*> reach(BGA.size());
    // Relies on rangethrough having filled levelreach_, which it does when the marker link list
    // exists; .at throws otherwise.
    for (std::size_t x = 0; x < BGA.size(); ++x) reach[x] = levelreach_.at(x).data();
    auto below = [&](int a, int b) {
        return (reach[static_cast<std::size_t>(a)][static_cast<std::size_t>(b) >> 6] >> (b & 63)) & 1u;
    };
    comparepairs(
        BGD, revers, N_, hard, [this](int a) { say("Superpositions: taxon " + std::to_string(a)); },
        [&](int a, int b, int& count, bool& rev) {
            const std::size_t ka = static_cast<std::size_t>(a) * stride, kb = static_cast<std::size_t>(b) * stride;
            for (int k : sections[static_cast<std::size_t>(a)]) {
                const int fadA = fad[ka + static_cast<std::size_t>(k)], ladA = lad[ka + static_cast<std::size_t>(k)];
                for (int l : sections[static_cast<std::size_t>(b)]) {
                    const int fadB = fad[kb + static_cast<std::size_t>(l)], ladB = lad[kb + static_cast<std::size_t>(l)];
                    if (k == l) {
                        // Index ranges lad..fad that touch mean co-occurrence, and this settles
                        // the pair at once. Otherwise one taxon lies wholly above the other in
                        // this section, and smaller indices for a put a on top.
                        if (fadB >= ladA && fadA >= ladB) return true;
                        if (ladA < ladB && fadA < fadB)
                            rev = true;
                        else
                            ++count;
                    } else if (below(fadB, ladA)) {
                        // The highest find of a lies under the lowest find of b, so in these two
                        // sections all of b lies above all of a. Sections with no such order add
                        // nothing either way.
                        ++count;
                    } else if (below(fadA, ladB)) {
                        rev = true;
                    }
                }
            }
            return false;
        });
    finalpass(BGD, BGDOrig, revers, N_);
}

// Grows one clique from each residual horizon by adding taxa that go with all members so far. Taxa
// are tried in ascending number, so where two candidates exclude each other the lower number gets
// in.
void Tunitary::maximal_cliques(int N_) {
    BGE.clear();
    setcardinality(BGC, N_);
    // The taxa co-occurring with (or contradicted against) each taxon.
    std::vector<setofbyte16> with(static_cast<std::size_t>(N_) + 1);
    for (int t = 1; t <= N_; ++t) {
        const auto row = BGD[static_cast<std::size_t>(t)];
        for (int u = 1; u <= N_; ++u)
            if (row[static_cast<std::size_t>(u)] == -1) includebigset(with[static_cast<std::size_t>(t)], u);
    }
    for (std::size_t round = 0; round < BGC.size(); ++round) {
        // The largest unused horizon comes next, the first of them on ties. Used ones have -1,
        // below the 0 of an empty set, so each is taken once.
        std::size_t seed = 0;
        int best = -2;
        for (std::size_t k = 0; k < BGC.size(); ++k)
            if (BGC[k].cardinality > best) {
                best = BGC[k].cardinality;
                seed = k;
            }
        levelT& s = BGC[seed];
        setofbyte16 S = s.taxa;
        // Testing against the grown S, not against the horizon, keeps later additions compatible
        // with earlier ones.
        for (int t = 1; t <= N_; ++t)
            if (setsetin(S, with[static_cast<std::size_t>(t)])) includebigset(S, t);
        levelT c = newlevel(s.section, s.level, 0);
        c.taxa = S;
        c.levelabel = s.levelabel;
        // The star shows that the clique holds more taxa than the horizon whose label it bears.
        if (!(S == s.taxa)) c.levelabel += "*";
        BGE.push_back(std::move(c));
        setlabel(UAlabel::maximalcliques, static_cast<int>(BGE.size()));
        tick();
        s.cardinality = -1;
    }
    // Different seeds can grow into the same set, or into one inside another; such cliques are
    // dropped here. No range refers to them by position yet, so compactlist2 is enough.
    compactlist2(BGE);
}

// Takes the residual horizons as cliques unchanged. They are already free of contained sets, so no
// compaction follows.
void Tunitary::copyBGCtoBGE() {
    BGE.clear();
    for (const levelT& h : BGC) {
        levelT c = newlevel(h.section, h.level, 0);
        c.taxa = h.taxa;
        c.levelabel = h.levelabel;
        c.levetag = h.levetag;
        BGE.push_back(std::move(c));
    }
}

namespace {

// BGF of a pair from its weights (c for j above i, b for i above j).
int arcvalue(long long c, long long b, bool chard, bool bhard) {
    // Swapping the two sides gives the same size with the opposite sign, so BGF holds each arc in
    // both directions. With c = 6: b = 0 gives SIMPLE, b = 2 gives 6, b = 6 gives 0 and b = 9
    // gives -9. Two hard sides cancel to 0.
    const long long cw = chard ? HARD : c, bw = bhard ? HARD : b;
    if (cw == bw) return 0;
    if (chard) return HARD;
    if (bhard) return -HARD;
    if (cw >= 1 && bw == 0) return SIMPLE;
    if (cw == 0 && bw > 0) return -SIMPLE;
    // Sums beyond the codes above are shown at the largest plain count.
    if (bw < cw) return static_cast<int>(std::min<long long>(cw, MAXCOUNT));
    return -static_cast<int>(std::min<long long>(bw, MAXCOUNT));
}

}  // namespace

// Weighs the cliques against each other in both orders, (i, j) and (j, i), and fills BGF from the
// stronger side. A contradiction has evidence both ways; it is met in both orders, hence the
// halved count, but listed for j < i alone.
int Tunitary::makematrix_h(int N_) {
    const int M = static_cast<int>(BGE.size());
    const std::size_t m = static_cast<std::size_t>(M) + 1;
    BGF = TarrayII(m, m, 0);
    contralist.clear();
    // connexe uses these member lists again and clears them at its end.
    for (levelT& c : BGE) c.taxlist = members(c.taxa);
    const TarrayII BGDt = transposed(BGD);
    cliqueweights w;
    int count = 0;
    for (int i = 1; i <= M; ++i) {
        tick();
        const levelT& ci = BGE[static_cast<std::size_t>(i) - 1];
        w.make(ci.taxlist, BGD, BGDt, N_);
        for (int j = 1; j <= M; ++j) {
            const levelT& cj = BGE[static_cast<std::size_t>(j) - 1];
            const auto p = w.against(cj.taxlist);
            const bool cpos = p.chard || p.c > 0, bpos = p.bhard || p.b > 0;
            if (cpos && bpos) {
                ++count;
                if (j < i) {
                    contraT k;
                    k.levelabel1 = ci.levelabel;
                    k.levelabel2 = cj.levelabel;
                    k.ibelowj = p.ibelowj;
                    k.jbelowi = p.jbelowi;
                    k.cliq1 = i;
                    k.cliq2 = j;
                    // The third value of an arc is positive when y lies above x and negative the
                    // other way round; the details window takes the direction of its arrows from
                    // this sign.
                    for (int x : ci.taxlist)
                        for (int y : cj.taxlist) {
                            const int up = BGD[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
                            const int down = BGD[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                            if (up > 0)
                                k.arcs.push_back({x, y, up});
                            else if (down > 0)
                                k.arcs.push_back({x, y, -down});
                        }
                    contralist.push_back(std::move(k));
                }
            }
            BGF[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = arcvalue(p.c, p.b, p.chard, p.bhard);
        }
    }
    return count / 2;
}

// Makes BGG, a copy of BGF without cycles, by taking out arcs until no strongly connected
// component has two members. BGF keeps the full graph. The result is the number of cliques that
// were in a cycle at some time.
int Tunitary::connexe(int N_) {
    const int M = static_cast<int>(BGE.size());
    MMM = M;
    BGG = BGF;
    std::vector<int> all(static_cast<std::size_t>(M));
    for (int v = 1; v <= M; ++v) all[static_cast<std::size_t>(v) - 1] = v;
    std::vector<int> comp(static_cast<std::size_t>(M) + 1, 0);
    components(BGG, all, comp, 0);

    // Ratios are only ever compared within a cycle, and cycles only shrink:
    // they are made for the pairs of each strongly connected component of
    // the graph as it comes.
    std::vector<std::vector<int>> groups;
    {
        std::vector<std::vector<int>> byid(static_cast<std::size_t>(M) + 1);
        for (int v = 1; v <= M; ++v) byid[static_cast<std::size_t>(comp[static_cast<std::size_t>(v)])].push_back(v);
        for (auto& g : byid)
            if (g.size() >= 2) groups.push_back(std::move(g));
    }
    // group and local lead from a clique to its component and to its place there; -1 marks cliques
    // that are in no cycle to begin with.
    std::vector<int> group(static_cast<std::size_t>(M) + 1, -1), local(static_cast<std::size_t>(M) + 1, -1);
    std::vector<std::vector<double>> ratio(groups.size());
    const TarrayII BGDt = transposed(BGD);
    cliqueweights w;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::vector<int>& vs = groups[g];
        const std::size_t n = vs.size();
        // Entry a * n + b holds the smaller sum divided by the larger: sums 6 and 2 give 0.33, and
        // one-sided evidence gives 0. Values near 1 mean that the direction is nearly undecided.
        ratio[g].assign(n * n, 0);
        for (std::size_t a = 0; a < n; ++a) {
            group[static_cast<std::size_t>(vs[a])] = static_cast<int>(g);
            local[static_cast<std::size_t>(vs[a])] = static_cast<int>(a);
        }
        for (std::size_t a = 0; a < n; ++a) {
            tick();
            w.make(BGE[static_cast<std::size_t>(vs[a]) - 1].taxlist, BGD, BGDt, N_);
            for (std::size_t b = 0; b < n; ++b) {
                if (BGG[static_cast<std::size_t>(vs[a])][static_cast<std::size_t>(vs[b])] == 0) continue;
                const auto p = w.against(BGE[static_cast<std::size_t>(vs[b]) - 1].taxlist);
                double r = -1.0;
                if (!p.chard && !p.bhard) {
                    const double c = static_cast<double>(p.c), bb = static_cast<double>(p.b);
                    r = std::max(c, bb) > 0 ? std::min(c, bb) / std::max(c, bb) : 0;
                }
                ratio[g][a * n + b] = r;
            }
        }
    }

    std::vector<char> incycle(static_cast<std::size_t>(M) + 1, 0);
    int pass = 0;
    bool removed = true;
    // Taking out one arc can leave smaller cycles behind, so passes go on until one removes
    // nothing. Each removal lowers the number of arcs, which bounds the loop.
    while (removed) {
        removed = false;
        ++pass;
        say("Removing cycles pass " + std::to_string(pass));
        int next = components(BGG, all, comp, 0);
        for (int v = 1; v <= M; ++v) {
            tick();
            const int id = comp[static_cast<std::size_t>(v)];
            // The members of v's present cycle have the same component number. Looking within the
            // first grouping is enough, since taking out arcs cannot join components.
            std::vector<int> K;
            if (group[static_cast<std::size_t>(v)] >= 0)
                for (int u : groups[static_cast<std::size_t>(group[static_cast<std::size_t>(v)])])
                    if (comp[static_cast<std::size_t>(u)] == id) K.push_back(u);
            if (K.size() < 2) continue;
            for (int u : K) incycle[static_cast<std::size_t>(u)] = 1;
            // The least certain arc of the cycle: the first with the largest
            // ratio; a hard arc (-1) only when no other is left.
            const std::size_t g = static_cast<std::size_t>(group[static_cast<std::size_t>(v)]);
            const std::size_t n = groups[g].size();
            double best = -2;
            int ba = 0, bb = 0;
            for (int a : K)
                for (int b : K) {
                    if (BGG[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] == 0) continue;
                    const double r = ratio[g][static_cast<std::size_t>(local[static_cast<std::size_t>(a)]) * n +
                                              static_cast<std::size_t>(local[static_cast<std::size_t>(b)])];
                    if (r > best) {
                        best = r;
                        ba = a;
                        bb = b;
                    }
                }
            // Both directions go, so BGG stays mirrored as topologicalorder and longestpath need
            // it.
            BGG[static_cast<std::size_t>(ba)][static_cast<std::size_t>(bb)] = 0;
            BGG[static_cast<std::size_t>(bb)][static_cast<std::size_t>(ba)] = 0;
            removed = true;
            // Splits this one component again under numbers not used before, so its parts cannot
            // be confused with other components and later rounds of v see the new state.
            next = components(BGG, K, comp, next);
        }
    }
    for (levelT& c : BGE) c.taxlist.clear();
    return static_cast<int>(std::count(incycle.begin(), incycle.end(), 1));
}

// Takes the longest chain of cliques as backbone and tries to fit each other clique into one of
// its rows, leaving it a range of rows where that fails. Returns 1, after a message, when no
// clique lies above another.
int Tunitary::maximumpath(int N_) {
    const int M = static_cast<int>(BGE.size());
    const std::vector<int> order = topologicalorder(BGG, M);
    pathmax = longestpath(BGG, M, order);
    if (pathmax.empty()) {
        showmessage("No superpositions between cliques - no stratigraphic information");
        return 1;
    }
    const int L = static_cast<int>(pathmax.size());
    // Row k belongs to the k-th clique of the path, row 1 being the lowest, and a 1 marks the
    // taxon as present.
    BGH = TarrayII(static_cast<std::size_t>(L) + 1, static_cast<std::size_t>(N_) + 1, 0);
    std::vector<int> position(static_cast<std::size_t>(M) + 1, 0);
    for (int k = 1; k <= L; ++k) {
        const int c = pathmax[static_cast<std::size_t>(k) - 1];
        position[static_cast<std::size_t>(c)] = k;
        foreachmember(BGE[static_cast<std::size_t>(c) - 1].taxa, [&](int t) {
            if (t <= N_) BGH[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)] = 1;
        });
    }
    const std::vector<bitrow> above = dagclosures(BGG, M, order, true);
    const std::vector<bitrow> below = dagclosures(BGG, M, order, false);
    // Fractions are cut off and negative settings act as 0, so 33.9 counts as 33.
    const int threshold = static_cast<int>(std::max(0.0, std::trunc(options.mergethreshold)));
    bool unconnected = false;
    for (int v = 1; v <= M; ++v) {
        if (position[static_cast<std::size_t>(v)] != 0) continue;
        tick();
        levelT& cv = BGE[static_cast<std::size_t>(v) - 1];
        const bitrow& P = below[static_cast<std::size_t>(v)];
        const bitrow& S = above[static_cast<std::size_t>(v)];
        bool pathbelow = false, pathabove = false;
        std::vector<int> I;
        for (int c : pathmax) {
            const bool inP = testbit(P, c), inS = testbit(S, c);
            pathbelow = pathbelow || inP;
            pathabove = pathabove || inS;
            if (!inP && !inS) I.push_back(c);
        }
        cv.cherry = !pathbelow || !pathabove;
        // Sorted by clique number, so the strict test below gives ties in shared taxa to the
        // lowest number, not to the lowest row.
        std::sort(I.begin(), I.end());
        // united starts at 1 to keep the percentage defined when there is no partner; shared is
        // then 0 and the test fails.
        int partner = 0, shared = 0, united = 1;
        for (int u : I) {
            const int common = bigsetcommon(BGE[static_cast<std::size_t>(u) - 1].taxa, cv.taxa);
            if (common > shared) {
                shared = common;
                partner = u;
            }
        }
        if (partner != 0) {
            setofbyte16 both;
            addsets(both, BGE[static_cast<std::size_t>(partner) - 1].taxa, cv.taxa);
            united = bigsetcount(both);
        }
        int row = 0;
        // Shared taxa as a percentage of the united set: 3 shared out of 6 make 50, which passes a
        // threshold of 49 but not one of 50.
        if (shared * 100.0 / united > threshold) row = position[static_cast<std::size_t>(partner)];
        // Failing that, v may still have a place in row k, when the path clique one row down lies
        // below v and the one a row up lies above it. pathmax starts at 0, so k - 2 and k are the
        // neighbours of row k.
        if (row == 0)
            for (int k = 2; k <= L - 1; ++k)
                if (testbit(P, pathmax[static_cast<std::size_t>(k) - 2]) && testbit(S, pathmax[static_cast<std::size_t>(k)]))
                    row = k;
        if (row != 0) {
            foreachmember(cv.taxa, [&](int t) {
                if (t <= N_) BGH[static_cast<std::size_t>(row)][static_cast<std::size_t>(t)] = 1;
            });
            continue;
        }
        // The clique gets no row but a range ua1..ua2 of rows where it could lie. prepareUA shows
        // taxa that are in no association as possible over such ranges.
        cv.notmerged = true;
        unconnected = true;
        if (cv.cherry && !pathbelow) {
            // Nothing of the path lies below v, so the range starts at row 1 and ends just under
            // the first path clique above v: if that is row 4, the range is 1..3. Without any it
            // stays 1..L.
            cv.ua1 = 1;
            cv.ua2 = L;
            for (int k = 2; k <= L; ++k)
                if (testbit(S, pathmax[static_cast<std::size_t>(k) - 1])) {
                    cv.ua2 = k - 1;
                    break;
                }
        } else if (cv.cherry) {
            // The mirror case: from just over the highest path clique below v up to the top row.
            cv.ua2 = L;
            cv.ua1 = 1;
            for (int k = L - 1; k >= 1; --k)
                if (testbit(P, pathmax[static_cast<std::size_t>(k) - 1])) {
                    cv.ua1 = k + 1;
                    break;
                }
        } else {
            // Path cliques lie on both sides, and the range spans the unordered ones between them.
            // There is at least one, since a clique fitting between two neighbours of the path
            // would have made a longer path.
            cv.ua1 = 99999;
            cv.ua2 = 0;
            for (int u : I) {
                cv.ua1 = std::min(cv.ua1, position[static_cast<std::size_t>(u)]);
                cv.ua2 = std::max(cv.ua2, position[static_cast<std::size_t>(u)]);
            }
        }
    }
    if (unconnected) showmessage("Some cliques left unconnected - compositing of sections recommended");
    bghM = L;
    return 0;
}

// Turns the rows of BGH into levels and closes gaps, so each taxon has an unbroken range: present
// in 2 and 5, it is added to 3 and 4. Rows then contained in others are dropped, which also
// renumbers the clique ranges.
void Tunitary::continuity(int N_) {
    BG1.clear();
    for (int k = 1; k <= bghM; ++k) {
        levelT u = newlevel(0, k, 0);
        for (int t = 1; t <= N_; ++t)
            if (BGH[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)] == 1) includebigset(u.taxa, t);
        BG1.push_back(std::move(u));
    }
    for (int t = 1; t <= N_; ++t) {
        int first = 0, last = 0;
        for (int k = 1; k <= static_cast<int>(BG1.size()); ++k)
            if (inbigset(t, BG1[static_cast<std::size_t>(k) - 1].taxa)) {
                if (first == 0) first = k;
                last = k;
            }
        for (int k = first; k >= 1 && k <= last; ++k) includebigset(BG1[static_cast<std::size_t>(k) - 1].taxa, t);
    }
    compactlist(BG1, BGE);
}

// Looks for pairs of taxa seen in one order but placed in the opposite one, and extends ranges
// until the two meet. Extensions go to BGM while BG1 stays as it was, so the decision for one pair
// does not depend on those before it. Returns the number of such pairs.
int Tunitary::insertedge(int N_) {
    BGM.clear();
    for (const levelT& l : BG1) {
        levelT c = newlevel(l.section, l.level, 0);
        c.taxa = l.taxa;
        BGM.push_back(std::move(c));
    }
    const int L = static_cast<int>(BG1.size());
    // Highest and lowest positions of each taxon in BG1 (0: none).
    std::vector<int> hi(static_cast<std::size_t>(N_) + 1, 0), lo(static_cast<std::size_t>(N_) + 1, 0);
    for (int k = 1; k <= L; ++k)
        foreachmember(BG1[static_cast<std::size_t>(k) - 1].taxa, [&](int t) {
            if (t > N_) return;
            hi[static_cast<std::size_t>(t)] = k;
            if (lo[static_cast<std::size_t>(t)] == 0) lo[static_cast<std::size_t>(t)] = k;
        });
    auto at = [&](levellist& list, int k) -> setofbyte16& { return list[static_cast<std::size_t>(k) - 1].taxa; };
    int count = 0;
    for (int i = 1; i <= N_; ++i) {
        tick();
        const int h = hi[static_cast<std::size_t>(i)];
        if (h < 1) continue;
        for (int j = 1; j <= N_; ++j) {
            if (BGDOrig[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] <= 0) continue;
            const int l = lo[static_cast<std::size_t>(j)];
            // i was seen above j, so there is a conflict when the highest row of i is still under
            // the lowest row of j. Otherwise the two already meet or stand in the order seen.
            if (l == 0 || h >= l) continue;
            ++count;
            // A holds the taxa that i would newly meet if extended up to row l, B those that j
            // would meet if extended down to row h. na and nb count the observed orders each
            // extension would blur: taxa of A seen above i, and taxa of B seen below j.
            setofbyte16 A, B;
            for (int k = h + 1; k <= l; ++k) addtoset(A, at(BG1, k));
            subtractsets(A, A, at(BG1, h));
            for (int k = h; k <= l - 1; ++k) addtoset(B, at(BG1, k));
            subtractsets(B, B, at(BG1, l));
            int na = 0, nb = 0;
            foreachmember(A, [&](int k) {
                if (k <= N_ && BGDOrig[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] > 0) ++na;
            });
            foreachmember(B, [&](int k) {
                if (k <= N_ && BGDOrig[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] > 0) ++nb;
            });
            // The extension that blurs fewer orders is made: j goes down to row h, or i goes up to
            // row l.
            if (nb < na) {
                for (int k = h; k <= l - 1; ++k) includebigset(at(BGM, k), j);
            } else if (na < nb) {
                for (int k = h + 1; k <= l; ++k) includebigset(at(BGM, k), i);
            } else if (l == h + 1) {
                // Equal cost in adjacent rows: each taxon enters the other's row, so neither is
                // preferred.
                includebigset(at(BGM, h), j);
                includebigset(at(BGM, l), i);
            } else {
                // Equal cost with rows between: both are extended to the middle one. For h = 2 and
                // l = 6, c = 4; i enters 3 and 4, j enters 4 and 5, and they meet in 4.
                const int c = h + (l - h) / 2;
                for (int k = h + 1; k <= c; ++k) includebigset(at(BGM, k), i);
                for (int k = c; k <= l - 1; ++k) includebigset(at(BGM, k), j);
            }
        }
    }
    compactlist(BGM, BGE);
    return count;
}

// Splits an association when a taxon that ends in it is known to lie below one that begins in it,
// so that two rows can show the order which a single row hides.
void Tunitary::residualarcs(int N_) {
    BGI.clear();
    const int L = static_cast<int>(BGM.size());
    for (int p = 1; p <= L; ++p) {
        const levelT& s = BGM[static_cast<std::size_t>(p) - 1];
        levelT lower = s;
        // A taxon begins here if the row below lacks it and ends here if the row above does. The
        // lowest row has nothing below, so all its taxa begin there, and all taxa of the highest
        // row end there.
        setofbyte16 begin = s.taxa, end = s.taxa;
        if (p > 1) subtractsets(begin, s.taxa, BGM[static_cast<std::size_t>(p) - 2].taxa);
        if (p < L) subtractsets(end, s.taxa, BGM[static_cast<std::size_t>(p)].taxa);
        std::vector<std::pair<int, int>> arcs;
        foreachmember(end, [&](int e) {
            if (e > N_) return;
            foreachmember(begin, [&](int b) {
                if (b <= N_ && BGD[static_cast<std::size_t>(e)][static_cast<std::size_t>(b)] > 0) arcs.push_back({e, b});
            });
        });
        if (arcs.empty()) {
            BGI.push_back(std::move(lower));
            continue;
        }
        levelT upper = s;
        for (levelT& c : BGE) {
            if (p < c.ua1) ++c.ua1;
            if (p < c.ua2) ++c.ua2;
        }
        setofbyte16 Eremoved, Bremoved;
        // The lower half loses the beginning taxa of the arcs and the upper half the ending ones,
        // while the remaining taxa stay in both.
        for (const auto& [e, b] : arcs) {
            subtractfrom(upper.taxa, e);
            subtractfrom(lower.taxa, b);
            includebigset(Eremoved, e);
            includebigset(Bremoved, b);
        }
        // A removed pair known to occur together must still share a row. With arcs e1-b1 and
        // e2-b2, and e1 found with b2, b2 returns to the lower half and e1 to the upper, so the
        // two meet in both.
        foreachmember(Bremoved, [&](int b) {
            foreachmember(Eremoved, [&](int e) {
                if (BGD[static_cast<std::size_t>(b)][static_cast<std::size_t>(e)] == -1) {
                    includebigset(lower.taxa, b);
                    includebigset(upper.taxa, e);
                }
            });
        });
        BGI.push_back(std::move(lower));
        BGI.push_back(std::move(upper));
    }
    compactlist(BGI, BGE);
}

// Gives each level the first and last association that holds all its taxa. A level that fits none
// keeps 2147483647 and 0, an inverted range that later loops pass over. Levels without taxa are
// left that way on purpose, since an empty set would fit everywhere.
void Tunitary::correlate() {
    for (levelT& l : BGA) {
        l.ua1 = 2147483647;
        l.ua2 = 0;
        if (empty(l.taxa)) continue;
        for (int u = 1; u <= static_cast<int>(BGI.size()); ++u)
            if (setsetin(l.taxa, BGI[static_cast<std::size_t>(u) - 1].taxa)) {
                l.ua1 = std::min(l.ua1, u);
                l.ua2 = std::max(l.ua2, u);
            }
    }
}

// Marks in BGL which associations are identified in which section: 2 where a level fits exactly
// one, 1 along the range of a level that fits several and overlaps none of the levels accepted
// before it.
void Tunitary::reproducibility() {
    const int U = static_cast<int>(BGI.size()), S = numsections;
    BGL = TarrayII(static_cast<std::size_t>(U) + 1, static_cast<std::size_t>(S) + 1, 0);
    std::size_t first = 0;
    for (int s = 1; s <= S; ++s) {
        while (first < BGA.size() && BGA[first].section < s) ++first;
        std::size_t last = first;
        while (last < BGA.size() && BGA[last].section == s) ++last;
        const int n = static_cast<int>(last - first);
        if (n == 0) continue;
        const std::size_t nn = static_cast<std::size_t>(n) + 1;
        // Levels that fit no association have lo = 2147483647 and hi = 0. They meet no range in
        // the overlap test, and the loop that writes their marks does not run, so they need no
        // case of their own.
        std::vector<long long> lo(nn), hi(nn);
        std::vector<int> status(nn, 0);
        TarrayD width(nn);
        TarrayI order(nn);
        for (int k = 1; k <= n; ++k) {
            const levelT& l = BGA[first + static_cast<std::size_t>(k) - 1];
            lo[static_cast<std::size_t>(k)] = l.ua1;
            hi[static_cast<std::size_t>(k)] = l.ua2;
            width[static_cast<std::size_t>(k)] = static_cast<double>(l.ua2) - static_cast<double>(l.ua1);
            order[static_cast<std::size_t>(k)] = k;
        }
        if (n > 1) sortvec2(n, width, order);
        for (int idx = 1; idx <= n; ++idx) {
            const std::size_t e = static_cast<std::size_t>(order[static_cast<std::size_t>(idx)]);
            if (hi[e] - lo[e] == 0) {
                status[e] = 2;
                continue;
            }
            // The test looks at the two ends of the earlier range alone. That is enough when it is
            // no wider than the present one, which is why the order by width matters. Levels
            // already rejected with status 0 block nobody.
            bool overlaps = false;
            for (int before = 1; before < idx && !overlaps; ++before) {
                const std::size_t x = static_cast<std::size_t>(order[static_cast<std::size_t>(before)]);
                if (status[x] == 0) continue;
                overlaps = (lo[x] >= lo[e] && lo[x] <= hi[e]) || (hi[x] >= lo[e] && hi[x] <= hi[e]);
            }
            status[e] = overlaps ? 0 : 1;
        }
        for (int k = 1; k <= n; ++k) {
            const std::size_t kk = static_cast<std::size_t>(k);
            if (status[kk] == 0) continue;
            for (long long u = std::max<long long>(lo[kk], 1); u <= std::min<long long>(hi[kk], U); ++u)
                BGL[static_cast<std::size_t>(u)][static_cast<std::size_t>(s)] = status[kk];
        }
        first = last;
    }
}

// Two associations that are each identified alone in the same section are superposed there. The
// sign follows from their numbers, so sections cannot disagree and the graph has no cycle.
void Tunitary::computeBp(int N_) {
    (void)N_;
    const int U = static_cast<int>(BGI.size());
    Bp = TarrayII(static_cast<std::size_t>(U) + 1, static_cast<std::size_t>(U) + 1, 0);
    for (int s = 1; s <= numsections; ++s) {
        std::vector<int> alone;
        for (int u = 1; u <= U; ++u)
            if (BGL[static_cast<std::size_t>(u)][static_cast<std::size_t>(s)] == 2) alone.push_back(u);
        for (int u : alone)
            for (int v : alone)
                if (u != v) Bp[static_cast<std::size_t>(u)][static_cast<std::size_t>(v)] = u < v ? 1 : -1;
    }
}

// Suggests which associations off the longest observed chain could be merged with one on it. BGI
// is left as it is; the suggestions are codes written into Bp.
void Tunitary::reducebiozones(int N_) {
    (void)N_;
    const int U = static_cast<int>(BGI.size());
    if (U <= 1) return;
    const std::vector<int> order = topologicalorder(Bp, U);
    const std::vector<int> path = longestpath(Bp, U, order);
    // Without any UA order there is no chain to merge into.
    if (path.empty()) return;
    std::vector<char> onpath(static_cast<std::size_t>(U) + 1, 0);
    for (int u : path) onpath[static_cast<std::size_t>(u)] = 1;
    // Rows of positive (above) and negative (below) entries; a suggested
    // merge adds arcs that later closures follow.
    std::vector<bitrow> up(static_cast<std::size_t>(U) + 1, makebitrow(U)), down = up;
    for (int v = 1; v <= U; ++v)
        for (int w = 1; w <= U; ++w) {
            const int x = Bp[static_cast<std::size_t>(v)][static_cast<std::size_t>(w)];
            if (x > 0) setbit(up[static_cast<std::size_t>(v)], w);
            if (x < 0) setbit(down[static_cast<std::size_t>(v)], w);
        }
    // Collects all that v leads to, afresh for each v because the up rows grow as pairs are
    // marked. fresh holds the targets not seen yet, and fresh &= fresh - 1 clears the lowest bit,
    // the one just pushed.
    auto reach = [&](int v, const std::vector<bitrow>& rows) {
        bitrow seen = makebitrow(U);
        setbit(seen, v);
        std::vector<int> stack{v};
        while (!stack.empty()) {
            const int x = stack.back();
            stack.pop_back();
            const bitrow& r = rows[static_cast<std::size_t>(x)];
            for (std::size_t k = 0; k < r.size(); ++k) {
                std::uint64_t fresh = r[k] & ~seen[k];
                seen[k] |= fresh;
                while (fresh) {
                    stack.push_back(static_cast<int>(k * 64) + std::countr_zero(fresh));
                    fresh &= fresh - 1;
                }
            }
        }
        return seen;
    };
    for (int v = 1; v <= U; ++v) {
        if (onpath[static_cast<std::size_t>(v)]) continue;
        tick();
        const bitrow P = reach(v, down), Q = reach(v, up);
        // The partner is the chain member without a known order to v that shares the most taxa
        // with it, the lowest number on ties. Where no taxon is shared, v gets no suggestion.
        int partner = 0, shared = 0;
        for (int w = 1; w <= U; ++w) {
            if (!onpath[static_cast<std::size_t>(w)] || testbit(P, w) || testbit(Q, w)) continue;
            const int common = bigsetcommon(BGI[static_cast<std::size_t>(w) - 1].taxa, BGI[static_cast<std::size_t>(v) - 1].taxa);
            if (common > shared) {
                shared = common;
                partner = w;
            }
        }
        if (partner == 0) continue;
        // A pair without an order gets 10 in both directions, and each direction joins the up
        // rows, so later upward searches can pass through the pair.
        auto mark = [&](int a, int b) {
            std::int32_t& x = Bp[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
            if (x == 0) {
                x = 10;
                setbit(up[static_cast<std::size_t>(a)], b);
            } else if (x == 1) {
                x = 11;
            } else if (x == -1) {
                x = -11;
            }
        };
        mark(v, partner);
        mark(partner, v);
    }
}

// Counts rings of four taxa in which neighbours occur together and the diagonals do not. i is the
// smallest member and m > j fixes the direction, so each ring counts once: 1-2-3-4 is taken with j
// = 2 and m = 4, while 1-4-3-2 is refused.
void Tunitary::computeZ4() {
    const int n = numspecies;
    std::vector<std::vector<int>> adj(static_cast<std::size_t>(n) + 1);
    for (int t = 1; t <= n; ++t) {
        const auto row = BGD[static_cast<std::size_t>(t)];
        for (int u = 1; u <= n; ++u)
            if (row[static_cast<std::size_t>(u)] == -1) adj[static_cast<std::size_t>(t)].push_back(u);
    }
    z4count = 0;
    z4list.clear();
    z4pertaxon.assign(static_cast<std::size_t>(n) + 1, 0);
    bool asked = false, listing = true;
    auto d = [&](int a, int b) { return BGD[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]; };
    for (int i = 1; i <= n; ++i) {
        tick();
        for (int j : adj[static_cast<std::size_t>(i)]) {
            if (j <= i) continue;
            for (int l : adj[static_cast<std::size_t>(j)]) {
                if (l <= i || l == j || d(i, l) < 0) continue;
                for (int m : adj[static_cast<std::size_t>(l)]) {
                    if (m <= i || m <= j || m == l) continue;
                    if (!(d(m, i) == -1 || d(i, m) == -1) || d(j, m) < 0) continue;
                    ++z4count;
                    for (int t : {i, j, l, m}) ++z4pertaxon[static_cast<std::size_t>(t)];
                    if (listing) z4list.push_back({i, j, l, m});
                    // Asked once, on reaching 10000. After a yes, or when there is no callback to
                    // ask, the list stops growing while the counting goes on.
                    if (z4count == 10000 && !asked) {
                        asked = true;
                        const bool yes =
                            !progress.askyesno || progress.askyesno("Truncate list after 10000 cycles, to save memory?");
                        listing = !yes;
                    }
                }
            }
        }
    }
    // Three taxa or fewer cannot form a ring, and the formulas below would give 0 as divisor, so
    // the saturation stays MISSING.
    z4saturation = MISSING;
    if (n > 3) {
        const long long N64 = n;
        double most;
        if (n % 2 == 0) {
            // The largest number of rings arises when two equal halves occur with each other but
            // not within themselves, each ring taking a pair from both. For n = 6, h = 6 * 4 / 8 =
            // 3 pairs per half, which makes 9 rings.
            const long long h = N64 * (N64 - 2) / 8;
            most = static_cast<double>(h) * static_cast<double>(h);
        } else {
            // For an odd number the halves differ by one. n = 5 gives o = 1 and 1 + (64 - 32) / 16
            // = 3, the one pair of two taxa times the three pairs of three.
            const long long o = (N64 - 3) * (N64 - 1) / 8;
            const double m1 = static_cast<double>(N64 - 1);
            most = static_cast<double>(o) * static_cast<double>(o) + (m1 * m1 * m1 - 2 * m1 * m1) / 16.0;
        }
        z4saturation = static_cast<double>(z4count) / most;
    }
}

// Fills uar2 with 0 for absent, 1 for possible, 2 for present and found, 3 for present by
// inference. Members of associations first get 2 throughout; taxa in no association may get 1; the
// last loop turns a 2 without a find into 3.
void Tunitary::prepareUA(int N_) {
    uaM = static_cast<int>(BGI.size());
    uaN = N_;
    const std::size_t rows = static_cast<std::size_t>(uaM) + 1, cols = static_cast<std::size_t>(uaN) + 1;
    uaarray = TarrayII(rows, cols, 0);
    uar2 = TarrayII(rows, cols, 0);
    setofbyte16 inua;
    for (int u = 1; u <= uaM; ++u) {
        const setofbyte16& taxa = BGI[static_cast<std::size_t>(u) - 1].taxa;
        addtoset(inua, taxa);
        for (int t = 1; t <= uaN; ++t)
            if (inbigset(t, taxa)) uar2[static_cast<std::size_t>(u)][static_cast<std::size_t>(t)] = 2;
    }
    for (int t = 1; t <= uaN; ++t) {
        if (inbigset(t, inua)) continue;
        // These starting values leave the loop below without a round when no unmerged clique holds
        // t.
        int lo = 2147483647, hi = -2147483647;
        for (const levelT& c : BGE)
            if (c.notmerged && inbigset(t, c.taxa)) {
                lo = std::min(lo, c.ua1);
                hi = std::max(hi, c.ua2);
            }
        // Ranges beyond the UAs are held to them.
        for (int u = std::max(lo, 1); u <= std::min(hi, uaM); ++u)
            uar2[static_cast<std::size_t>(u)][static_cast<std::size_t>(t)] = 1;
    }
    // The taxa observed at levels that correlate with one UA alone.
    std::vector<setofbyte16> seen(rows);
    // A level counts as proof when it fits one association alone. origtaxa is used instead of
    // taxa, so what rangethrough added does not pass for a find.
    for (const levelT& l : BGA)
        if (l.ua1 == l.ua2 && l.ua1 >= 1 && l.ua1 <= uaM) addtoset(seen[static_cast<std::size_t>(l.ua1)], l.origtaxa);
    for (int u = 1; u <= uaM; ++u)
        for (int t = 1; t <= uaN; ++t)
            if (uar2[static_cast<std::size_t>(u)][static_cast<std::size_t>(t)] == 2 && !inbigset(t, seen[static_cast<std::size_t>(u)]))
                uar2[static_cast<std::size_t>(u)][static_cast<std::size_t>(t)] = 3;
}

// The ratio is the smaller count over the larger, so 2 against 8 and 8 against 2 both give 0.25,
// and evenly balanced contradictions come first. A zero count gives 1 instead of a division by it.
// The stable sort keeps the order of discovery among equals.
void Tunitary::sortcontradictions() {
    for (contraT& c : contralist) {
        if (c.ibelowj == 0 || c.jbelowi == 0) {
            c.ratio = 1;
            continue;
        }
        c.ratio = static_cast<double>(c.ibelowj) / c.jbelowi;
        if (c.ratio > 1) c.ratio = 1 / c.ratio;
    }
    std::stable_sort(contralist.begin(), contralist.end(),
                     [](const contraT& a, const contraT& b) { return a.ratio > b.ratio; });
}

}  // namespace stelk
