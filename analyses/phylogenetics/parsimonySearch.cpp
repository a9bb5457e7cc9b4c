// The searches of the parsimony window and their tree store.
//
// The tree under construction lives in one pool of nodes: node 0 is the
// root (taxon 1), then the leaves of the second and third taxa, then for
// each added taxon its leaf and its new inner node, so that a node's pool
// index is also its place in the node stack (exact searches) or the node
// list (heuristic search), and the insertion positions are visited in that
// order. Leaves read their states from one table per taxon; inner nodes
// keep their own state rows: the Fitch sets packed bit-parallel
// (Tfitchpack), the Wagner intervals padded to a multiple of four
// characters with intervals that never cost a step.
//
// Cache: a node's states and steps depend on its subtree only, so every
// change of a node's children clears `evaluated` on that node and on its
// ancestors. Clearing stops at the first node already cleared, because a
// cleared node's ancestors are always cleared too (evaluation works from the
// root down to every cleared node).
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "analyses/phylogenetics/parsimonyCompute.h"
#include "numlib/popcountclones.h"
#include "numlib/rtlstream.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

struct Snode {
    int left = -1, right = -1, parent = -1;
    int taxon = 0;
    int deltasteps = 0;
    bool evaluated = false;
};

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The parts of share that the first n positions of visit (lengths in
// ascending order, each within room steps) take in the progress of a
// branch-and-bound search, with r taxa still to add below them. A position
// s steps under the room leaves C(s + r, r) ways to spread at most s more
// steps over those taxa: the partial trees that survive below it grow with
// that number, so it takes a part in that proportion. With no taxon left
// the parts are equal.
void positionparts(const std::vector<std::pair<int, int>>& visit, std::size_t n, int room, int r, double share,
                   std::vector<double>& part) {
    // log C(s + r, r) less that of the position with the least room, from
    // the last position back: going from s' to s > s' multiplies it by
    // (r + x) / x for x = s' + 1 .. s.
    part.assign(n, 0.0);
    double logw = 0;
    for (std::size_t i = n - 1; i-- > 0;) {
        for (int x = room - visit[i + 1].first + 1; x <= room - visit[i].first; ++x) logw += std::log1p(static_cast<double>(r) / x);
        part[i] = logw;
    }
    // The first position has the most room; scaled to it, no weight overflows.
    const double most = part[0];
    double sum = 0;
    for (double& p : part) sum += (p = std::exp(p - most));
    for (double& p : part) p *= share / sum;
}

// The positions 0..top-1 in ascending order of their lengths, by the heap
// sort whose order among equal lengths the search follows.
void sortpositions(const std::vector<int>& lengths, int top, TarrayD& keys, TarrayI& pos) {
    keys.setlength(static_cast<std::size_t>(top) + 1);
    pos.setlength(static_cast<std::size_t>(top) + 1);
    for (int j = 0; j < top; ++j) {
        keys[static_cast<std::size_t>(j) + 1] = lengths[static_cast<std::size_t>(j)];
        pos[static_cast<std::size_t>(j) + 1] = j;
    }
    sortvec2(top, keys, pos);
}

// An order-free key of a set of groups: two trees with the same groups have
// the same key.
std::uint64_t groupskey(const std::vector<setofbyte2>& groups) {
    std::hash<setofbyte2> h;
    std::uint64_t k = 0;
    for (const setofbyte2& g : groups) k += mix(h(g));
    return k;
}

class Tsearch {
public:
    Tsearch(const Tcharmatrix& m, const Tparsoptions& o, const Tparshooks& h)
        : mat(m), opts(o), hooks(h), M(m.M), ordered(o.ordered), bremer(o.bremer), reorderings(o.reorderings) {
        rng.setseed(o.seed);
        const std::size_t pool = 2 * static_cast<std::size_t>(M) - 1;
        nd.resize(pool);
        stack.resize(pool);
        order.resize(pool);
        permorder.resize(static_cast<std::size_t>(M) + 1);
        for (int i = 1; i <= M; ++i) permorder[static_cast<std::size_t>(i)] = i;
        buildleaftables();
    }

    void run(Tparsalgo algo, int replicates, Tparsresult& out);

private:
    Tcharmatrix mat;
    Tparsoptions opts;
    const Tparshooks& hooks;
    int M;
    bool ordered;
    int bremer;
    int reorderings;
    TrtlStream rng;
    std::vector<int> permorder;

    // ---- The tree pool ----
    // Unordered characters keep packed sets (FW words a row), ordered ones
    // intervals (W bytes a row); only the rows of the rule in use are made.
    Tfitchpack pack;
    std::size_t FW = 0;
    std::size_t W = 0;
    std::vector<Snode> nd;
    std::vector<std::uint64_t> S;
    std::vector<std::uint8_t> LO, HI;
    // Sets (intervals) of the rest of the tree seen from the branch above
    // each node: the insertion costs of all positions at once.
    std::vector<std::uint64_t> US, ES;
    std::vector<std::uint8_t> ULO, UHI, ELO, EHI;
    // The positions of the tree but the root's, in pre-order, as the last
    // up-pass found them: order[0..norder-1].
    std::vector<int> order;
    std::size_t norder = 0;
    std::span<const int> positions() const { return {order.data(), norder}; }
    std::vector<int> walk;
    std::vector<int> stack;  // room for every node of the pool
    // [k * (M + 1) + t]: the states that taxa k+1..M other than t bring
    // into the characters and that neither taxa 1..k nor t have.
    std::vector<int> newstates;
    std::vector<std::uint64_t> leafS;
    std::vector<std::uint8_t> leafLO, leafHI;
    std::vector<std::uint8_t> rootstate;   // taxon 1's state, 255 when missing

    // ---- Search state ----
    bool branchbound = false, heurist = false;
    int swapmethod = 0;
    int shortest = MISSING_INT;
    int length = 0;
    long long numtrees = 0;
    long long countdown = 1;
    int numshortest = 0;
    std::vector<Tstoredtree> forest;
    std::unordered_multimap<std::uint64_t, std::size_t> forestkeys;  // heuristic duplicate test
    std::vector<double> lengthcounts;
    std::vector<TarrayD> bbkeys;
    std::vector<TarrayI> bbpos;
    std::vector<std::vector<int>> costs;  // per level: the lengths of the positions
    std::vector<std::vector<std::pair<int, int>>> visits;  // per level: the positions to visit, with their lengths
    // The order of visit among equally long positions is free: the caller
    // brings the trees stored into its own order.
    bool anyorder = false;
    bool overflow = false;  // a tree was dropped because the store was full
    // ---- Progress ----
    // The part of this search's tree of partial trees that is done: a
    // partial tree's part is split among the positions of the next taxon
    // that it goes on to visit (positionparts; evenly in an exhaustive
    // search, where the parts are exact shares of the trees), and counts as
    // done once they are visited or cut off by the bound.
    double covered = 0;
    std::vector<std::vector<double>> parts;  // per level: the parts of the positions to visit
    // Where this search lies within the whole run (the bootstrap replicates
    // and the main search each take an equal span).
    double runbase = 0, runspan = 1;
    // The part of the whole run last reported; it never falls.
    double reported = 0;
    std::vector<Tbootgroup> allbootlist;
    std::unordered_map<setofbyte2, std::size_t> allbootindex;

    void buildleaftables();
    bool isleaf(int v) const { return nd[static_cast<std::size_t>(v)].left < 0; }
    const std::uint64_t* stp(int v) const {
        const Snode& n = nd[static_cast<std::size_t>(v)];
        return n.left < 0 ? leafS.data() + static_cast<std::size_t>(n.taxon) * FW : S.data() + static_cast<std::size_t>(v) * FW;
    }
    std::uint64_t* srow(std::vector<std::uint64_t>& rows, int v) { return rows.data() + static_cast<std::size_t>(v) * FW; }
    const std::uint64_t* srow(const std::vector<std::uint64_t>& rows, int v) const {
        return rows.data() + static_cast<std::size_t>(v) * FW;
    }
    // The same with the row length known when the loops are built.
    template <int K>
    std::size_t stride() const {
        return K > 0 ? static_cast<std::size_t>(K) : FW;
    }
    template <int K>
    const std::uint64_t* stpK(int v) const {
        const Snode& n = nd[static_cast<std::size_t>(v)];
        return n.left < 0 ? leafS.data() + static_cast<std::size_t>(n.taxon) * stride<K>()
                          : S.data() + static_cast<std::size_t>(v) * stride<K>();
    }
    template <int K>
    std::uint64_t* rowK(std::vector<std::uint64_t>& rows, int v) {
        return rows.data() + static_cast<std::size_t>(v) * stride<K>();
    }
    template <int K>
    const std::uint64_t* rowK(const std::vector<std::uint64_t>& rows, int v) const {
        return rows.data() + static_cast<std::size_t>(v) * stride<K>();
    }
    const std::uint8_t* lop(int v) const {
        const Snode& n = nd[static_cast<std::size_t>(v)];
        return n.left < 0 ? &leafLO[static_cast<std::size_t>(n.taxon) * W] : &LO[static_cast<std::size_t>(v) * W];
    }
    const std::uint8_t* hip(int v) const {
        const Snode& n = nd[static_cast<std::size_t>(v)];
        return n.left < 0 ? &leafHI[static_cast<std::size_t>(n.taxon) * W] : &HI[static_cast<std::size_t>(v) * W];
    }
    Snode& node(int v) { return nd[static_cast<std::size_t>(v)]; }
    void clearup(int v) {
        while (v >= 0 && nd[static_cast<std::size_t>(v)].evaluated) {
            nd[static_cast<std::size_t>(v)].evaluated = false;
            v = nd[static_cast<std::size_t>(v)].parent;
        }
    }
    int sibling(int p) {
        const Snode& P = node(node(p).parent);
        return P.left == p ? P.right : P.left;
    }
    static void setchild(Snode& parent, int oldchild, int newchild) {
        if (parent.left == oldchild)
            parent.left = newchild;
        else
            parent.right = newchild;
    }

    void starttree(int taxon2, int taxon3);
    void insert(int n, int taxon, int l, int q);
    void remove(int n, int l, int q);
    // The unordered loops, for blocks of K words (K = 0: any packing); each
    // is reached through the function below it, which picks K.
    template <int K>
    void fitchK(int v);
    STELK_POPCOUNT void fitch(int v);
    void wagner(int v);
    STELK_POPCOUNT int treelength();
    void evaluatetree();
    void counted(long long n);
    void uppass();
    template <int K>
    void fitchuppassK(int taxon, int L, int* lengths);
    STELK_POPCOUNT void fitchuppass(int taxon, int L, int* lengths);
    template <int K>
    int insertcostK(int taxon, int v) const;
    int insertcost(int taxon, int v) const;
    int positionlengths(int taxon, int top, std::vector<int>& lengths);
    template <int K>
    bool beyondboundK(int k, int L, const std::vector<int>& lengths) const;
    STELK_POPCOUNT bool beyondbound(int k, int L, const std::vector<int>& lengths) const;
    int upperbound();
    int climb();
    int joincost(int p, int v) const;
    void graft(int v, int p, int q);

    void exhaustive(bool bb);
    // share: the part of the search below this partial tree.
    void tryall(int k, int top, double share);
    void finishtree();
    std::vector<setofbyte2> searchgroups();
    bool alreadyinforest(const std::vector<setofbyte2>& groups, std::uint64_t key) const;
    Tstoredtree compact() const;

    void heuristic(int swapm);
    void heutryall(int k, int top);
    void permutate();
    void rearrange(int p);
    void nni(int p);
    void spr(int p);
    void regraft(int n, int p);

    void runsearch(Tparsalgo algo);
    void bootstrap(Tparsalgo algo, int replicates);
    void emptystore() {
        forest.clear();
        forestkeys.clear();
        numshortest = 0;
        overflow = false;
    }
    // Branch and bound in a better addition order, with the trees found
    // brought into the form and the order of the search in row order.
    bool branchandbound();
    std::vector<int> furthestorder();
    Tstoredtree rowform(const Tstoredtree& tree, std::vector<int>& ranks);
};

void Tsearch::buildleaftables() {
    const std::size_t rows = static_cast<std::size_t>(M) + 1;
    const std::size_t Nred = static_cast<std::size_t>(mat.Nred);
    const std::size_t pool = nd.size();
    if (ordered) {
        W = (Nred + 3) / 4 * 4;
        for (auto* v : {&LO, &HI, &ULO, &UHI, &ELO, &EHI}) v->assign(pool * W, 0);
        leafLO.assign(rows * W, 0);
        leafHI.assign(rows * W, 255);
        rootstate.assign(W, 255);
        for (int t = 1; t <= M; ++t)
            for (std::size_t i = 1; i <= Nred; ++i) {
                const int s = mat.redarr[t][i];
                if (s == MISSING_INT) continue;
                const std::size_t at = static_cast<std::size_t>(t) * W + i - 1;
                leafLO[at] = leafHI[at] = static_cast<std::uint8_t>(s);
                if (t == 1) rootstate[i - 1] = static_cast<std::uint8_t>(s);
            }
    } else {
        pack = fitchpacking(mat.allstates, mat.Nred);
        FW = static_cast<std::size_t>(pack.words);
        for (auto* v : {&S, &US, &ES}) v->assign(pool * FW, 0u);
        leafS.assign(rows * FW, 0u);
        std::vector<std::uint32_t> sets(Nred);
        for (int t = 1; t <= M; ++t) {
            for (std::size_t i = 1; i <= Nred; ++i) {
                const int s = mat.redarr[t][i];
                sets[i - 1] = s == MISSING_INT ? ~0u : 1u << s;
            }
            pack.pack(sets.data(), srow(leafS, t));
        }
    }
    newstates.assign(rows * rows, 0);
    std::vector<std::uint32_t> seen(Nred + 1, 0u), later(Nred + 1);
    for (int k = 1; k < M; ++k) {
        std::fill(later.begin(), later.end(), 0u);
        for (std::size_t i = 1; i <= Nred; ++i) {
            const int s = mat.redarr[k][i];
            if (s != MISSING_INT) seen[i] |= 1u << s;
            for (int t = k + 1; t <= M; ++t) {
                const int u = mat.redarr[t][i];
                if (u != MISSING_INT) later[i] |= 1u << u;
            }
        }
        for (int t = k + 1; t <= M; ++t) {
            int n = 0;
            for (std::size_t i = 1; i <= Nred; ++i) {
                const int u = mat.redarr[t][i];
                const std::uint32_t own = u == MISSING_INT ? 0u : 1u << u;
                n += std::popcount(later[i] & ~seen[i] & ~own);
            }
            newstates[static_cast<std::size_t>(k) * rows + static_cast<std::size_t>(t)] = n;
        }
    }
}

// ---- Step counting ------------------------------------------------------------------

template <int K>
[[gnu::always_inline]] inline void Tsearch::fitchK(int v) {
    // Post-order over the nodes that are not up to date, without recursion.
    Snode* N = nd.data();
    auto stale = [&](int u) { return N[u].left >= 0 && !N[u].evaluated; };
    if (!stale(v)) return;
    // A node is entered as itself, to put its stale children above it, and
    // then as its complement, to be counted once they are.
    int* open = stack.data();
    std::size_t depth = 0;
    open[depth++] = v;
    while (depth > 0) {
        const int x = open[--depth];
        if (x >= 0) {
            open[depth++] = ~x;
            if (stale(N[x].right)) open[depth++] = N[x].right;
            if (stale(N[x].left)) open[depth++] = N[x].left;
            continue;
        }
        Snode& n = N[~x];
        const int steps = packedfitchstep<K>(pack, stpK<K>(n.left), stpK<K>(n.right), rowK<K>(S, ~x));
        n.deltasteps = N[n.left].deltasteps + N[n.right].deltasteps + steps;
        n.evaluated = true;
    }
}

void Tsearch::fitch(int v) {
    // The loops for the packing, inlined here: built twice, as this is.
    switch (pack.fixed()) {
        case 2: return fitchK<2>(v);
        case 4: return fitchK<4>(v);
        default: return fitchK<0>(v);
    }
}

void Tsearch::wagner(int v) {
    Snode& n = node(v);
    if (n.left < 0 || n.evaluated) return;
    wagner(n.left);
    wagner(n.right);
    const std::size_t at = static_cast<std::size_t>(v) * W;
    const int steps =
        wagnerstep(lop(n.left), hip(n.left), lop(n.right), hip(n.right), &LO[at], &HI[at], static_cast<int>(W));
    n.deltasteps = node(n.left).deltasteps + node(n.right).deltasteps + steps;
    n.evaluated = true;
}

int Tsearch::treelength() {
    int len = 0;
    if (ordered) {
        wagner(0);
        len = node(0).deltasteps + mat.Nsingletons_wagner;
        for (std::size_t i = 0; i < W; ++i) {
            const int v = rootstate[i];
            if (v == 255) continue;
            if (v < LO[i])
                len += LO[i] - v;
            else if (v > HI[i])
                len += v - HI[i];
        }
    } else {
        // Taxon 1 joins the root's set: a step where they share no state.
        fitch(0);
        len = node(0).deltasteps + mat.Nsingletons + packedmisses(pack, srow(leafS, 1), srow(S, 0));
    }
    return len;
}

void Tsearch::evaluatetree() {
    length = treelength();
    counted(1);
}

void Tsearch::counted(long long n) {
    numtrees += n;
    countdown -= n;
    if (countdown <= 0) {
        countdown = 10000 - (-countdown % 10000);
        reported = std::clamp(runbase + runspan * covered, reported, 1.0);
        if (hooks.evaluated) hooks.evaluated(numtrees, reported);
    }
}

void Tsearch::uppass() {
    // Pre-order from the root's children; the root's own position is the
    // branch between taxon 1 and the rest.
    if (!ordered) {
        fitchuppass(0, 0, nullptr);
        return;
    }
    const int w = static_cast<int>(W);
    const std::size_t one = W;  // the leaf row of taxon 1
    const int a = node(0).left, b = node(0).right;
    wagnerstep(&leafLO[one], &leafHI[one], lop(b), hip(b), &ULO[static_cast<std::size_t>(a) * W],
               &UHI[static_cast<std::size_t>(a) * W], w);
    wagnerstep(&leafLO[one], &leafHI[one], lop(a), hip(a), &ULO[static_cast<std::size_t>(b) * W],
               &UHI[static_cast<std::size_t>(b) * W], w);
    norder = 0;
    walk.clear();
    walk.push_back(b);
    walk.push_back(a);
    while (!walk.empty()) {
        const int v = walk.back();
        walk.pop_back();
        order[norder++] = v;
        const Snode& n = node(v);
        if (n.left < 0) continue;
        const std::size_t at = static_cast<std::size_t>(v) * W;
        wagnerstep(&ULO[at], &UHI[at], lop(n.right), hip(n.right), &ULO[static_cast<std::size_t>(n.left) * W],
                   &UHI[static_cast<std::size_t>(n.left) * W], w);
        wagnerstep(&ULO[at], &UHI[at], lop(n.left), hip(n.left), &ULO[static_cast<std::size_t>(n.right) * W],
                   &UHI[static_cast<std::size_t>(n.right) * W], w);
        walk.push_back(n.right);
        walk.push_back(n.left);
    }
    // The intervals of each branch: of the branch between taxon 1 and the
    // rest at position 0, of the branch above the node elsewhere.
    wagnerstep(&leafLO[one], &leafHI[one], &LO[0], &HI[0], &ELO[0], &EHI[0], w);
    for (int v : positions()) {
        const std::size_t at = static_cast<std::size_t>(v) * W;
        wagnerstep(lop(v), hip(v), &ULO[at], &UHI[at], &ELO[at], &EHI[at], w);
    }
}

template <int K>
[[gnu::always_inline]] inline void Tsearch::fitchuppassK(int taxon, int L, int* lengths) {
    // As uppass, with each node's branch sets made as soon as the sets of
    // the rest of the tree above it are known, and, for a taxon, the
    // length of the tree with it on that branch counted while they are at
    // hand.
    const Snode* N = nd.data();
    const std::uint64_t* one = rowK<K>(leafS, 1);
    const bool count = taxon > 0;
    const std::uint64_t* leaf = rowK<K>(leafS, taxon);
    const int a = N[0].left, b = N[0].right;
    packedfitchstep<K>(pack, one, stpK<K>(b), rowK<K>(US, a));
    packedfitchstep<K>(pack, one, stpK<K>(a), rowK<K>(US, b));
    packedfitchstep<K>(pack, one, rowK<K>(S, 0), rowK<K>(ES, 0));
    if (count) lengths[0] = L + packedmisses<K>(pack, leaf, rowK<K>(ES, 0));
    int* done = order.data();
    int* open = stack.data();
    std::size_t ndone = 0, nopen = 0;
    open[nopen++] = b;
    open[nopen++] = a;
    while (nopen > 0) {
        const int v = open[--nopen];
        done[ndone++] = v;
        const Snode& n = N[v];
        const std::uint64_t* up = rowK<K>(US, v);
        std::uint64_t* here = rowK<K>(ES, v);
        packedfitchstep<K>(pack, stpK<K>(v), up, here);
        if (count) lengths[v] = L + packedmisses<K>(pack, leaf, here);
        if (n.left < 0) continue;
        packedfitchstep<K>(pack, up, stpK<K>(n.right), rowK<K>(US, n.left));
        packedfitchstep<K>(pack, up, stpK<K>(n.left), rowK<K>(US, n.right));
        open[nopen++] = n.right;
        open[nopen++] = n.left;
    }
    norder = ndone;
}

void Tsearch::fitchuppass(int taxon, int L, int* lengths) {
    // The loops for the packing, inlined here: built twice, as this is.
    switch (pack.fixed()) {
        case 2: return fitchuppassK<2>(taxon, L, lengths);
        case 4: return fitchuppassK<4>(taxon, L, lengths);
        default: return fitchuppassK<0>(taxon, L, lengths);
    }
}

template <int K>
[[gnu::always_inline]] inline int Tsearch::insertcostK(int taxon, int v) const {
    if (!ordered) return packedmisses<K>(pack, rowK<K>(leafS, taxon), rowK<K>(ES, v));
    const int w = static_cast<int>(W);
    const std::size_t t = static_cast<std::size_t>(taxon) * W, at = static_cast<std::size_t>(v) * W;
    return wagnerdistance(&leafLO[t], &leafHI[t], &ELO[at], &EHI[at], w);
}

int Tsearch::insertcost(int taxon, int v) const { return insertcostK<0>(taxon, v); }

int Tsearch::positionlengths(int taxon, int top, std::vector<int>& lengths) {
    // The tree's own length with its sets brought up to date, then the
    // lengths with the leaf at each position.
    const int L = treelength();
    lengths.resize(static_cast<std::size_t>(top));
    if (!ordered) {
        fitchuppass(taxon, L, lengths.data());
        return L;
    }
    uppass();
    lengths[0] = L + insertcost(taxon, 0);
    for (int v : positions()) lengths[static_cast<std::size_t>(v)] = L + insertcost(taxon, v);
    return L;
}

template <int K>
[[gnu::always_inline]] inline bool Tsearch::beyondboundK(int k, int L, const std::vector<int>& lengths) const {
    // Removing a taxon never lengthens a tree, so every completion of this
    // tree is at least as long as the tree with any one remaining taxon t
    // at its best position, plus (unordered) one step for each state that
    // the other remaining taxa bring and that neither the tree nor t has.
    // The next taxon's lengths are known already.
    const int limit = std::max(shortest, bremer);
    if (L > limit) return true;
    for (int t = k + 1; t <= M; ++t) {
        const int extra = ordered ? 0 : newstates[static_cast<std::size_t>(k) * (static_cast<std::size_t>(M) + 1) + static_cast<std::size_t>(t)];
        const int need = limit - L - extra;  // the most t may add
        if (need < 0) return true;
        int best;
        if (t == k + 1) {
            best = *std::min_element(lengths.begin(), lengths.end()) - L;
        } else {
            best = insertcostK<K>(t, 0);
            for (std::size_t i = 0; i < norder && best > need; ++i)
                best = std::min(best, insertcostK<K>(t, order[i]));
        }
        if (best > need) return true;
    }
    return false;
}

bool Tsearch::beyondbound(int k, int L, const std::vector<int>& lengths) const {
    // The loops for the packing, inlined here: built twice, as this is.
    switch (pack.fixed()) {
        case 2: return beyondboundK<2>(k, L, lengths);
        case 4: return beyondboundK<4>(k, L, lengths);
        default: return beyondboundK<0>(k, L, lengths);
    }
}

// ---- Building trees -----------------------------------------------------------------------

void Tsearch::starttree(int taxon2, int taxon3) {
    node(0) = Snode{1, 2, -1, 1, 0, false};
    node(1) = Snode{-1, -1, 0, taxon2, 0, false};
    node(2) = Snode{-1, -1, 0, taxon3, 0, false};
}

void Tsearch::insert(int n, int taxon, int l, int q) {
    node(l) = Snode{-1, -1, -1, taxon, 0, false};
    node(q) = Snode{};
    Snode& N = node(n);
    if (N.parent >= 0) {
        const int P = N.parent;
        setchild(node(P), n, q);
        node(q).parent = P;
        node(q).left = n;
        node(q).right = l;
        N.parent = q;
        node(l).parent = q;
        clearup(P);
    } else {
        Snode& Q = node(q);
        Q.left = N.left;
        Q.right = N.right;
        node(Q.left).parent = q;
        node(Q.right).parent = q;
        N.left = l;
        N.right = q;
        node(l).parent = n;
        Q.parent = n;
        N.evaluated = false;
    }
}

void Tsearch::remove(int n, int l, int q) {
    (void)l;
    Snode& Q = node(q);
    Snode& N = node(n);
    if (N.parent < 0 && N.right == q) {
        // n is the root: it takes its two former children back.
        N.left = Q.left;
        N.right = Q.right;
        node(N.left).parent = n;
        node(N.right).parent = n;
        N.evaluated = false;
    } else {
        const int P = Q.parent;
        setchild(node(P), q, n);
        N.parent = P;
        clearup(P);
    }
}

// ---- The store -----------------------------------------------------------------------------

std::vector<setofbyte2> Tsearch::searchgroups() {
    std::vector<setofbyte2> sets(nd.size());
    std::vector<setofbyte2> groups;
    groups.reserve(static_cast<std::size_t>(M));
    // Post-order without recursion: a node is done after both children.
    std::vector<std::pair<int, bool>> todo{{0, false}};
    while (!todo.empty()) {
        auto [v, expanded] = todo.back();
        todo.pop_back();
        const Snode& n = node(v);
        if (n.left < 0) {
            sets[static_cast<std::size_t>(v)].reset();
            sets[static_cast<std::size_t>(v)].set(static_cast<std::size_t>(n.taxon));
            continue;
        }
        if (!expanded) {
            todo.push_back({v, true});
            todo.push_back({n.right, false});
            todo.push_back({n.left, false});
            continue;
        }
        sets[static_cast<std::size_t>(v)] = sets[static_cast<std::size_t>(n.left)] | sets[static_cast<std::size_t>(n.right)];
        groups.push_back(sets[static_cast<std::size_t>(v)]);
    }
    return groups;
}

bool Tsearch::alreadyinforest(const std::vector<setofbyte2>& groups, std::uint64_t key) const {
    auto [first, last] = forestkeys.equal_range(key);
    for (auto it = first; it != last; ++it) {
        const std::vector<setofbyte2> stored = treegroups(forest[it->second], M);
        const std::unordered_set<setofbyte2> have(stored.begin(), stored.end());
        bool same = have.size() == groups.size();
        for (std::size_t g = 0; same && g < groups.size(); ++g) same = have.count(groups[g]) > 0;
        if (same) return true;
    }
    return false;
}

Tstoredtree Tsearch::compact() const {
    Tstoredtree t;
    t.length = length;
    t.kids.assign(2 * static_cast<std::size_t>(M - 1), 0);
    int next = M + 1;
    // The stored root: the leaf of taxon 1 on the left, the search root on
    // the right, then the search tree in pre-order.
    const int storedroot = next++;
    t.kids[0] = 1;
    struct Frame {
        int v;
        std::size_t slot;  // where the node's number goes
    };
    std::vector<Frame> todo{{0, 1}};
    (void)storedroot;
    while (!todo.empty()) {
        const Frame f = todo.back();
        todo.pop_back();
        const Snode& n = nd[static_cast<std::size_t>(f.v)];
        if (n.left < 0) {
            t.kids[f.slot] = static_cast<std::uint16_t>(n.taxon);
            continue;
        }
        const int id = next++;
        t.kids[f.slot] = static_cast<std::uint16_t>(id);
        const std::size_t at = 2 * static_cast<std::size_t>(id - M - 1);
        todo.push_back({n.right, at + 1});
        todo.push_back({n.left, at});
    }
    return t;
}

void Tsearch::finishtree() {
    const int L = length;
    if (!(L <= shortest || L <= bremer)) return;
    if (L < shortest) {
        if (bremer == 0) emptystore();
        shortest = L;
        if (hooks.shortest) hooks.shortest(L);
    }
    if (!(bremer == 0 || L <= bremer)) return;
    if (forest.size() >= static_cast<std::size_t>(maxstoredtrees)) {
        overflow = true;
        return;
    }
    std::uint64_t key = 0;
    if (heurist) {
        // The exact searches never build a topology twice.
        const std::vector<setofbyte2> groups = searchgroups();
        key = groupskey(groups);
        if (alreadyinforest(groups, key)) return;
        forestkeys.emplace(key, forest.size());
    }
    ++numshortest;
    if (hooks.stored) hooks.stored(numshortest);
    forest.push_back(compact());
}

// ---- Exhaustive and branch-and-bound search --------------------------------------------

void Tsearch::exhaustive(bool bb) {
    branchbound = bb;
    heurist = false;
    if (!bb) lengthcounts.assign(static_cast<std::size_t>(maxcountedlength) + 1, 0.0);
    numtrees = 0;
    countdown = 1;
    // A tree from a quick heuristic bounds the search from the start: every
    // subtree cut off by it holds only trees longer than the shortest, so
    // the trees stored and their order are those of a search started
    // without it.
    if (bb) {
        const int bound = upperbound();
        if (bound < shortest) {
            shortest = bound;
            if (hooks.shortest) hooks.shortest(bound);
        }
    }
    starttree(2, 3);
    costs.assign(static_cast<std::size_t>(M) + 1, std::vector<int>());
    bbkeys.assign(static_cast<std::size_t>(M) + 1, TarrayD());
    bbpos.assign(static_cast<std::size_t>(M) + 1, TarrayI());
    visits.assign(static_cast<std::size_t>(M) + 1, {});
    parts.assign(static_cast<std::size_t>(M) + 1, {});
    covered = 0;
    tryall(3, 3, 1.0);
}

void Tsearch::tryall(int k, int top, double share) {
    const int taxon = k + 1;
    const int l = top, q = top + 1;
    const bool last = taxon == M;
    if (!branchbound && !last) {
        for (int j = 0; j < top; ++j) {
            insert(j, taxon, l, q);
            tryall(k + 1, top + 2, share / top);
            remove(j, l, q);
        }
        return;
    }
    std::vector<int>& lengths = costs[static_cast<std::size_t>(k)];
    const int L = positionlengths(taxon, top, lengths);
    if (branchbound && k > 3 && beyondbound(k, L, lengths)) {
        covered += share;
        return;
    }
    if (!branchbound) {
        // The complete trees of the last taxon: counted (their part done
        // first, so that the part reported is the share of the trees
        // counted), and built only to be stored.
        covered += share;
        counted(top);
        for (int j = 0; j < top; ++j) {
            const int L = lengths[static_cast<std::size_t>(j)];
            if (L <= maxcountedlength) lengthcounts[static_cast<std::size_t>(L)] += 1;
            if (!(L <= shortest || L <= bremer)) continue;
            insert(j, taxon, l, q);
            length = L;
            finishtree();
            remove(j, l, q);
        }
        return;
    }
    const int e = ordered ? 0 : mat.Nabsent[static_cast<std::size_t>(k) + 1];
    const auto within = [&](int L) { return L + e <= shortest || L + e <= bremer; };
    counted(top);
    std::vector<std::pair<int, int>>& visit = visits[static_cast<std::size_t>(k)];
    visit.clear();
    if (anyorder) {
        // Only the positions within the bound, shortest first.
        for (int j = 0; j < top; ++j)
            if (within(lengths[static_cast<std::size_t>(j)])) visit.push_back({lengths[static_cast<std::size_t>(j)], j});
        std::sort(visit.begin(), visit.end());
    } else {
        TarrayD& keys = bbkeys[static_cast<std::size_t>(k)];
        TarrayI& pos = bbpos[static_cast<std::size_t>(k)];
        sortpositions(lengths, top, keys, pos);
        for (int idx = 1; idx <= top; ++idx)
            visit.push_back({static_cast<int>(keys[static_cast<std::size_t>(idx)]), pos[static_cast<std::size_t>(idx)]});
    }
    // The positions within the bound now share this tree's part; those that
    // a shorter tree found meanwhile puts beyond it are done unvisited.
    const std::size_t planned =
        static_cast<std::size_t>(std::count_if(visit.begin(), visit.end(), [&](const auto& v) { return within(v.first); }));
    if (planned == 0) {
        covered += share;
        return;
    }
    std::vector<double>& part = parts[static_cast<std::size_t>(k)];
    positionparts(visit, planned, std::max(shortest, bremer) - e, M - taxon, share, part);
    std::size_t i = 0;
    for (; i < planned; ++i) {
        const auto [L, j] = visit[i];
        if (!within(L)) break;  // the lengths only grow from here
        insert(j, taxon, l, q);
        length = L;
        if (last) {
            finishtree();
            covered += part[i];
        } else {
            tryall(k + 1, top + 2, part[i]);
        }
        remove(j, l, q);
    }
    for (; i < planned; ++i) covered += part[i];
}

int Tsearch::upperbound() {
    // Stepwise addition in row order, then SPR moves as long as one makes
    // the tree shorter; no draw from the generator.
    starttree(2, 3);
    std::vector<int> lengths;
    for (int k = 3, top = 3; k < M; ++k, top += 2) {
        positionlengths(k + 1, top, lengths);
        counted(top);
        int best = 0;
        for (int n = 1; n < top; ++n)
            if (lengths[static_cast<std::size_t>(n)] < lengths[static_cast<std::size_t>(best)]) best = n;
        insert(best, k + 1, top, top + 1);
    }
    return climb();
}

int Tsearch::joincost(int p, int v) const {
    // The steps of the branch that joins subtree p to position v.
    if (!ordered) return packedmisses(pack, stp(p), srow(ES, v));
    const std::size_t at = static_cast<std::size_t>(v) * W;
    return wagnerdistance(lop(p), hip(p), &ELO[at], &EHI[at], static_cast<int>(W));
}

void Tsearch::graft(int v, int p, int q) {
    Snode& Q = node(q);
    Q.evaluated = false;
    if (v != 0) {
        const int P = node(v).parent;
        setchild(node(P), v, q);
        Q.left = v;
        Q.right = p;
        Q.parent = P;
        node(v).parent = q;
        node(p).parent = q;
        clearup(P);
        return;
    }
    Q.left = node(0).left;
    Q.right = node(0).right;
    Q.parent = 0;
    node(Q.left).parent = q;
    node(Q.right).parent = q;
    node(0).left = p;
    node(0).right = q;
    node(p).parent = 0;
    node(0).evaluated = false;
}

int Tsearch::climb() {
    // Each subtree is cut off and joined again where the tree becomes
    // shortest: the length is that of the rest, of the subtree, and of the
    // branch joining them (exact, as for a single taxon).
    const int top = 2 * M - 3;
    int L = treelength();
    for (bool again = true; again;) {
        again = false;
        for (int p = 1; p < top; ++p) {
            const int P = node(p).parent;
            int spare = P, back = 0;
            if (P != 0) {
                const int G = node(P).parent;
                back = sibling(p);
                setchild(node(G), P, back);
                node(back).parent = G;
                clearup(G);
            } else {
                spare = sibling(p);
                if (isleaf(spare)) continue;
                const int a = node(spare).left, b = node(spare).right;
                node(0).left = a;
                node(0).right = b;
                node(a).parent = node(b).parent = 0;
                node(0).evaluated = false;
            }
            const int rest = treelength();
            uppass();
            int sub = 0;
            if (!isleaf(p)) {
                if (ordered)
                    wagner(p);
                else
                    fitch(p);
                sub = node(p).deltasteps;
            }
            int best = back, cost = joincost(p, back);
            for (int v : positions()) {
                const int c = joincost(p, v);
                if (c < cost) {
                    cost = c;
                    best = v;
                }
            }
            if (joincost(p, 0) < cost) best = 0, cost = joincost(p, 0);
            if (rest + sub + cost < L) {
                L = rest + sub + cost;
                again = true;
            }
            graft(best, p, spare);
        }
    }
    return L;
}

std::vector<int> Tsearch::furthestorder() {
    // Taxon 1 stays the root; then each time the taxon that adds most steps
    // at its best position joins there, from the second taxon on (the first
    // ties win). Taxa that lengthen the tree early let the bound cut early.
    const int w = static_cast<int>(W);
    const std::size_t one = W;
    int second = 2, third = 3, most = -1;
    for (int t = 2; t <= M; ++t) {
        const std::size_t at = static_cast<std::size_t>(t) * W;
        const int d = ordered ? wagnerdistance(&leafLO[at], &leafHI[at], &leafLO[one], &leafHI[one], w)
                              : packedmisses(pack, srow(leafS, t), srow(leafS, 1));
        if (d > most) {
            most = d;
            second = t;
        }
    }
    most = -1;
    for (int t = 2; t <= M; ++t) {
        if (t == second) continue;
        starttree(second, t);
        const int L = treelength();
        if (L > most) {
            most = L;
            third = t;
        }
    }
    std::vector<int> ord{0, 1, second, third};
    std::vector<char> used(static_cast<std::size_t>(M) + 1, 0);
    used[1] = used[static_cast<std::size_t>(second)] = used[static_cast<std::size_t>(third)] = 1;
    starttree(second, third);
    for (int k = 3, top = 3; k < M; ++k, top += 2) {
        treelength();
        uppass();
        int taxon = 0, cost = -1, at = 0;
        for (int t = 2; t <= M; ++t) {
            if (used[static_cast<std::size_t>(t)]) continue;
            int best = insertcost(t, 0), pos = 0;
            for (int v : positions()) {
                const int c = insertcost(t, v);
                if (c < best) {
                    best = c;
                    pos = v;
                }
            }
            if (best > cost) {
                cost = best;
                taxon = t;
                at = pos;
            }
        }
        insert(at, taxon, top, top + 1);
        used[static_cast<std::size_t>(taxon)] = 1;
        ord.push_back(taxon);
    }
    return ord;
}

Tstoredtree Tsearch::rowform(const Tstoredtree& tree, std::vector<int>& ranks) {
    // The groups of the tree (at most 30 taxa: one bit each) and the parent
    // of every node.
    const std::size_t inner = tree.kids.size() / 2;
    std::vector<std::uint32_t> group(inner, 0u);
    std::vector<int> parent(2 * static_cast<std::size_t>(M) + 1, 0);
    for (std::size_t k = inner; k-- > 0;)
        for (std::size_t c = 0; c < 2; ++c) {
            const int child = tree.kids[2 * k + c];
            parent[static_cast<std::size_t>(child)] = M + 1 + static_cast<int>(k);
            group[k] |= child <= M ? 1u << child : group[static_cast<std::size_t>(child - M - 1)];
        }
    auto groupof = [&](int id) { return id <= M ? 1u << id : group[static_cast<std::size_t>(id - M - 1)]; };
    // Rebuild it in row order: taxon k+1 joins the tree of taxa 1..k on the
    // branch above the node holding what its sister group holds of them
    // (the root's position when that is all of them).
    std::vector<std::uint32_t> own(nd.size());
    std::function<std::uint32_t(int)> fill = [&](int v) -> std::uint32_t {
        const Snode& n = node(v);
        const std::uint32_t g = n.left < 0 ? 1u << n.taxon : fill(n.left) | fill(n.right);
        own[static_cast<std::size_t>(v)] = g;
        return g;
    };
    ranks.clear();
    starttree(2, 3);
    std::vector<int> lengths;
    TarrayD keys;
    TarrayI pos;
    for (int k = 3, top = 3; k < M; ++k, top += 2) {
        const int taxon = k + 1;
        const std::uint32_t have = ((1u << (k + 1)) - 1u) & ~3u;  // taxa 2..k
        int a = parent[static_cast<std::size_t>(taxon)];
        while ((groupof(a) & have) == 0) a = parent[static_cast<std::size_t>(a)];
        const std::uint32_t sister = groupof(a) & have;
        fill(0);
        int at = 0;
        for (int v = 1; v < top; ++v)
            if (own[static_cast<std::size_t>(v)] == sister) at = v;
        positionlengths(taxon, top, lengths);
        sortpositions(lengths, top, keys, pos);
        for (int idx = 1; idx <= top; ++idx)
            if (pos[static_cast<std::size_t>(idx)] == at) ranks.push_back(idx);
        insert(at, taxon, top, top + 1);
    }
    length = tree.length;
    return compact();
}

bool Tsearch::branchandbound() {
    const std::vector<int> ord = furthestorder();
    Tcharmatrix relabelled = mat;
    for (int i = 1; i <= M; ++i)
        for (int c = 1; c <= mat.Nred; ++c) relabelled.redarr[i][c] = mat.redarr[ord[static_cast<std::size_t>(i)]][c];
    setlowerbound(relabelled);
    Tsearch sub(relabelled, opts, hooks);
    sub.shortest = MISSING_INT;
    sub.anyorder = true;
    sub.runbase = runbase;
    sub.runspan = runspan;
    sub.reported = reported;
    sub.exhaustive(true);
    numtrees = sub.numtrees;
    reported = sub.reported;
    // More trees than the store holds: which of them the search in row
    // order keeps depends on its order of visit, so that search runs.
    if (sub.overflow) return false;
    shortest = sub.shortest;
    // The store of the search in row order: the same trees (any tree that
    // search keeps is at most as long as every tree either search cuts
    // off), in the order of its visit, which is the order of the ranks of
    // their insertion positions level by level.
    std::vector<std::pair<std::vector<int>, Tstoredtree>> found;
    for (Tstoredtree t : sub.forest) {
        for (std::uint16_t& kid : t.kids)
            if (kid <= M) kid = static_cast<std::uint16_t>(ord[kid]);
        std::vector<int> ranks;
        Tstoredtree row = rowform(t, ranks);
        found.push_back({std::move(ranks), std::move(row)});
    }
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    emptystore();
    for (auto& f : found) forest.push_back(std::move(f.second));
    numshortest = static_cast<int>(forest.size());
    return true;
}

// ---- Heuristic search ----------------------------------------------------------------------

void Tsearch::heuristic(int swapm) {
    swapmethod = swapm;
    branchbound = false;
    heurist = true;
    numtrees = 0;
    countdown = 1;
    costs.assign(static_cast<std::size_t>(M) + 1, std::vector<int>());
    // How long the swapping of an addition sequence runs is not known
    // beforehand: the part done counts the sequences finished.
    covered = 0;
    for (int rep = 0; rep <= reorderings; ++rep) {
        starttree(permorder[2], permorder[3]);
        evaluatetree();
        heutryall(3, 3);
        permutate();
        covered = static_cast<double>(rep + 1) / (reorderings + 1);
    }
}

void Tsearch::heutryall(int k, int top) {
    if (k == M) {
        finishtree();
        rearrange(0);
        return;
    }
    const int taxon = permorder[static_cast<std::size_t>(k) + 1];
    const int l = top, q = top + 1;
    std::vector<int>& lengths = costs[static_cast<std::size_t>(k)];
    positionlengths(taxon, top, lengths);
    counted(top);
    int best = 0;
    // Among equally short positions the last one wins.
    for (int n = 1; n < top; ++n)
        if (lengths[static_cast<std::size_t>(n)] <= lengths[static_cast<std::size_t>(best)]) best = n;
    insert(best, taxon, l, q);
    evaluatetree();
    heutryall(k + 1, top + 2);
}

void Tsearch::permutate() {
    for (int i = 2; i <= M; ++i) {
        const int j = 2 + rng.next(M - 1);
        std::swap(permorder[static_cast<std::size_t>(i)], permorder[static_cast<std::size_t>(j)]);
    }
}

void Tsearch::rearrange(int p) {
    const Snode n = node(p);
    if (n.left >= 0) {
        rearrange(n.left);
        rearrange(n.right);
    }
    if (p == 0) return;  // the root itself is never moved
    if (swapmethod == 1) {
        if (n.left >= 0) nni(p);
    } else {
        spr(p);
    }
}

void Tsearch::nni(int p) {
    const int P = node(p).parent;
    const int s = sibling(p);
    // Child `from` of p and p's sibling change places.
    auto exchange = [&](int& slot, int from, int to) {
        slot = to;
        node(to).parent = p;
        setchild(node(P), to, from);
        node(from).parent = P;
        node(p).evaluated = false;
        clearup(P);
    };
    for (int side = 0; side < 2; ++side) {
        int& slot = side == 0 ? node(p).left : node(p).right;
        const int a = slot;
        exchange(slot, a, s);
        evaluatetree();
        finishtree();
        exchange(slot, s, a);
    }
}

void Tsearch::spr(int p) {
    const int P = node(p).parent;
    if (P != 0) {
        const int G = node(P).parent;
        const int o = sibling(p);
        setchild(node(G), P, o);
        node(o).parent = G;
        clearup(G);
        regraft(0, p);
        setchild(node(G), o, P);
        node(o).parent = P;
        node(p).parent = P;
        node(P).evaluated = false;
        clearup(G);
        return;
    }
    const int s = sibling(p);
    // With a single taxon beside p, the rest of the tree is taxon 1 alone.
    if (isleaf(s)) return;
    const bool pleft = node(0).left == p;
    const int a = node(s).left, b = node(s).right;
    node(0).left = a;
    node(0).right = b;
    node(a).parent = 0;
    node(b).parent = 0;
    node(0).evaluated = false;
    regraft(0, p);
    node(a).parent = s;
    node(b).parent = s;
    node(0).left = pleft ? p : s;
    node(0).right = pleft ? s : p;
    node(p).parent = 0;
    node(s).parent = 0;
    node(s).evaluated = false;
    node(0).evaluated = false;
}

void Tsearch::regraft(int n, int p) {
    if (isleaf(n)) return;
    regraft(node(n).left, p);
    regraft(node(n).right, p);
    const int P = node(n).parent;
    if (P < 0) return;
    const int q = static_cast<int>(nd.size()) - 1;
    node(q) = Snode{};
    const bool wasleft = node(P).left == n;
    setchild(node(P), n, q);
    node(q).left = wasleft ? n : p;
    node(q).right = wasleft ? p : n;
    node(q).parent = P;
    node(n).parent = q;
    node(p).parent = q;
    clearup(P);
    evaluatetree();
    finishtree();
    setchild(node(P), q, n);
    node(n).parent = P;
    clearup(P);
}

// ---- Bootstrap and the whole run ---------------------------------------------------------

void Tsearch::runsearch(Tparsalgo algo) {
    switch (algo) {
        case Tparsalgo::Exhaustive: exhaustive(false); break;
        case Tparsalgo::BranchBound:
            if (!branchandbound()) exhaustive(true);
            break;
        case Tparsalgo::NNI: heuristic(1); break;
        case Tparsalgo::SPR: heuristic(2); break;
        case Tparsalgo::TBR: heuristic(3); break;
    }
}

void Tsearch::bootstrap(Tparsalgo algo, int replicates) {
    const TarrayII saved = mat.redarr;
    const std::size_t Nred = static_cast<std::size_t>(mat.Nred);
    for (int r = 1; r <= replicates; ++r) {
        runbase = static_cast<double>(r - 1) / (replicates + 1);
        runspan = 1.0 / (replicates + 1);
        if (hooks.replicate) hooks.replicate(r);
        for (std::size_t i = 1; i <= Nred; ++i) {
            const std::size_t a = 1 + static_cast<std::size_t>(rng.next(mat.Nred));
            for (int t = 1; t <= M; ++t) mat.redarr[t][i] = saved[t][a];
        }
        // The lower bound belongs to the resampled characters: the table of
        // the full matrix can exceed a replicate's true bound and cut off
        // its shortest trees.
        setlowerbound(mat);
        buildleaftables();
        shortest = MISSING_INT;
        emptystore();
        runsearch(algo);

        // The groups in more than half of the replicate's trees.
        std::unordered_map<setofbyte2, int> count;
        std::vector<std::vector<setofbyte2>> groups;
        for (const Tstoredtree& t : forest) {
            groups.push_back(treegroups(t, M));
            for (const setofbyte2& g : groups.back()) ++count[g];
        }
        const int half = static_cast<int>(forest.size()) / 2;
        std::unordered_set<setofbyte2> recorded;
        for (const std::vector<setofbyte2>& tree : groups)
            for (const setofbyte2& g : tree) {
                if (recorded.count(g) || count[g] <= half) continue;
                recorded.insert(g);
                auto it = allbootindex.find(g);
                if (it != allbootindex.end()) {
                    ++allbootlist[it->second].count;
                } else {
                    allbootindex.emplace(g, allbootlist.size());
                    allbootlist.push_back({g, 1});
                }
            }
        emptystore();
    }
    mat.redarr = saved;
    setlowerbound(mat);
    buildleaftables();
}

void Tsearch::run(Tparsalgo algo, int replicates, Tparsresult& out) {
    if (replicates > 0) bootstrap(algo, replicates);
    runbase = static_cast<double>(replicates) / (replicates + 1);
    runspan = 1.0 / (replicates + 1);
    shortest = MISSING_INT;
    emptystore();
    runsearch(algo);
    out.forest = std::move(forest);
    out.shortest = shortest;
    out.numtrees = numtrees;
    out.numshortest = numshortest;
    out.lengthcounts = std::move(lengthcounts);
    out.numbootrep = replicates;
    out.allbootlist = std::move(allbootlist);
}

}  // namespace

Tparsresult runparsimony(const Tcharmatrix& matrix, const Tparsoptions& options, const Tparshooks& hooks) {
    checkparsoptions(options, matrix.M);
    Tparsresult out;
    Tsearch search(matrix, options, hooks);
    search.run(options.algo, options.bootreplicates, out);
    return out;
}

std::vector<setofbyte2> treegroups(const Tstoredtree& tree, int M) {
    // Inner node v (M+1..2M-1) has its children at kids[2(v-M-1)]; the
    // pre-order numbering puts every child after its parent, so one pass
    // from the highest number down fills the sets bottom-up.
    const std::size_t inner = tree.kids.size() / 2;
    std::vector<setofbyte2> sets(inner);
    for (std::size_t k = inner; k-- > 0;) {
        for (int c = 0; c < 2; ++c) {
            const int child = tree.kids[2 * k + static_cast<std::size_t>(c)];
            if (child <= M)
                sets[k].set(static_cast<std::size_t>(child));
            else
                sets[k] |= sets[static_cast<std::size_t>(child - M - 1)];
        }
    }
    // The root's right child and the inner nodes below it: every inner node
    // but the root, in pre-order.
    return std::vector<setofbyte2>(sets.begin() + (inner > 0 ? 1 : 0), sets.end());
}

}  // namespace stelk
