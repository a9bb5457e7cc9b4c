// The compute half of the parsimony window: the character matrix, step
// counts, the exact and heuristic searches, the tree store, the bootstrap,
// the consensus and the reconstruction of a stored tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "analyses/phylogenetics/parsimonyCompute.h"
#include "numlib/nlmessage.h"
#include "numlib/rtlstream.h"
#include "numlib/vecstat.h"
#include <functional>

using namespace stelk;

namespace {

constexpr double X = MISSING;

TarrayDD matrix(const std::vector<std::vector<double>>& rows) {
    const std::size_t n = rows.size(), k = rows.at(0).size();
    TarrayDD a(n + 1, k + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < k; ++j) a[i + 1][j + 1] = rows[i][j];
    return a;
}

Tcharmatrix prepared(const std::vector<std::vector<double>>& rows) {
    return preparematrix(matrix(rows), static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
}

std::string refusal(const std::vector<std::vector<double>>& rows) {
    try {
        prepared(rows);
    } catch (const StelkError& e) {
        return e.what();
    }
    return "";
}

Tparsresult search(const Tcharmatrix& m, Tparsalgo algo, bool ordered = false, int bremer = 0, int boot = 0,
                   std::uint32_t seed = 0, int reorderings = 9, const Tparshooks& hooks = {}) {
    Tparsoptions o;
    o.algo = algo;
    o.ordered = ordered;
    o.bremer = bremer;
    o.bootreplicates = boot;
    o.seed = seed;
    o.reorderings = reorderings;
    return runparsimony(m, o, hooks);
}

// The groups of a stored tree of sizes 2..M-2, as "a b c|d e" sorted (the
// form the R scripts print).
std::string groupstext(const Tstoredtree& t, int M) {
    std::vector<std::string> parts;
    for (const setofbyte2& g : treegroups(t, M)) {
        if (g.count() < 2 || static_cast<int>(g.count()) > M - 2) continue;
        std::string s;
        for (int i = 1; i <= M; ++i)
            if (g.test(static_cast<std::size_t>(i))) s += (s.empty() ? "" : " ") + std::to_string(i);
        parts.push_back(s);
    }
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "|") + p;
    return out;
}

std::vector<std::string> forestgroups(const Tparsresult& r, int M) {
    std::vector<std::string> out;
    for (const Tstoredtree& t : r.forest) out.push_back(groupstext(t, M));
    std::sort(out.begin(), out.end());
    return out;
}

std::map<int, double> histogram(const Tparsresult& r) {
    std::map<int, double> h;
    for (std::size_t L = 0; L < r.lengthcounts.size(); ++L)
        if (r.lengthcounts[L] > 0) h[static_cast<int>(L)] = r.lengthcounts[L];
    return h;
}

// 8 taxa, 12 characters: a singleton (column 3), states 20 and 21 (column
// 5), a constant column (7), a singleton of 3 ordered steps (9), three
// missing entries. R: set.seed(11); m <- matrix(sample(0:3, 96, TRUE,
// prob = c(.4, .3, .2, .1)), 8) with those columns set (m8.R).
const std::vector<std::vector<double>> m8 = {
    {0, 2, 0, 0, 20, 0, 0, 1, 0, 1, X, 2}, {0, X, 0, 1, 20, 0, 0, 2, 0, 0, 1, 0},
    {1, 0, 0, 0, 21, 1, 0, 0, 0, 3, 1, 0}, {0, 1, 0, 0, 21, 1, 0, 1, 3, 1, 0, 2},
    {0, 3, 0, 0, 20, 0, 0, 0, 0, X, 2, 0}, {3, 2, 0, 0, 21, 2, 0, 2, 0, 0, 1, 1},
    {0, 2, 1, 1, 20, 1, 0, 0, 0, 0, 0, 2}, {0, 1, 0, 0, 20, 0, 0, 1, 0, 0, 1, 0},
};

}  // namespace

// ---- The character matrix ------------------------------------------------------------

TEST(ParsimonyMatrix, RefusalsAndStateTruncation) {
    const std::vector<std::vector<double>> four = {{0}, {0}, {1}, {1}};
    EXPECT_EQ(refusal(four), "");
    EXPECT_EQ(refusal({{0}, {0}, {1}}), "At least four rows (taxa) required");
    EXPECT_EQ(refusal(std::vector<std::vector<double>>(251, {0.0})), "Too many taxa (max 250)");
    EXPECT_EQ(refusal(std::vector<std::vector<double>>(250, {0.0})), "");
    for (double bad : {32.0, -1.0, 1e12})
        EXPECT_EQ(refusal({{0}, {0}, {1}, {bad}}), "Character states must be in the range 0-31") << bad;
    // 31.7 is state 31 and -0.5 state 0.
    const Tcharmatrix m = prepared({{31.7}, {31}, {-0.5}, {0}});
    ASSERT_EQ(m.Nred, 1);
    EXPECT_EQ(m.redarr[1][1], 31);
    EXPECT_EQ(m.redarr[3][1], 0);
}

TEST(ParsimonyMatrix, SingletonInformativeAndDroppedCharacters) {
    // Columns: 0,0,0,1 singleton; 0,0,0,3 singleton of 3 ordered steps;
    // 0,0,1,2 informative; constant; known in one taxon; two known and
    // different (a singleton); 0,0,1,1 informative.
    const Tcharmatrix m = prepared({{0, 0, 0, 5, X, 4, 0}, {0, 0, 0, 5, X, X, 0}, {0, 0, 1, 5, 7, X, 1}, {1, 3, 2, 5, X, 6, 1}});
    EXPECT_EQ(m.Nsingletons, 3);
    EXPECT_EQ(m.Nsingletons_wagner, 1 + 3 + 2);
    EXPECT_EQ(m.Nred, 2);
    EXPECT_EQ(m.fulltored.storage(), (std::vector<int>{-1, -1, -1, 1, -1, -1, -1, 2}));
    // Taxon 4 deviates in the first two; of the two known taxa of the sixth
    // one of them (by the heap sort's order of equal counts) is charged.
    EXPECT_EQ(m.Nsingletons_pertaxon[4] + m.Nsingletons_pertaxon[1], 3);
    EXPECT_EQ(m.Nsingletons_pertaxon[2] + m.Nsingletons_pertaxon[3], 0);
    EXPECT_EQ(m.Nsingletons_pertaxon_wagner[4] + m.Nsingletons_pertaxon_wagner[1], 6);
    EXPECT_EQ(m.allstates[1], 0b111u);
    EXPECT_EQ(m.allstates[2], 0b11u);
    // Taxa 1..k lack states 1 and 2 of character 1 and state 1 of 2 until
    // taxon 3 brings two of them.
    EXPECT_EQ(m.Nabsent.storage(), (std::vector<int>{0, 3, 3, 1, 0}));
}

TEST(ParsimonyMatrix, DefaultAlgorithmByTaxa) {
    const std::vector<std::pair<int, Tparsalgo>> cases = {{4, Tparsalgo::Exhaustive},   {10, Tparsalgo::Exhaustive},
                                                          {11, Tparsalgo::BranchBound}, {12, Tparsalgo::BranchBound},
                                                          {13, Tparsalgo::BranchBound}, {14, Tparsalgo::SPR},
                                                          {40, Tparsalgo::SPR},         {41, Tparsalgo::NNI}};
    for (const auto& [M, algo] : cases) EXPECT_EQ(defaultalgo(M), algo) << M;
}

// ---- Step counting and the exact searches --------------------------------------------

TEST(ParsimonySteps, FourTaxaLengthsByRule) {
    // Unordered 0,0,1,1: the tree joining taxa 1 and 2 has length 1, the
    // two others 2. Ordered 0,0,2,2: 2 and 4.
    const Tparsresult u = search(prepared({{0}, {0}, {1}, {1}}), Tparsalgo::Exhaustive);
    EXPECT_EQ(u.numtrees, 3);
    EXPECT_EQ(histogram(u), (std::map<int, double>{{1, 1}, {2, 2}}));
    ASSERT_EQ(u.forest.size(), 1u);
    EXPECT_EQ(groupstext(u.forest[0], 4), "3 4");

    const Tparsresult o = search(prepared({{0}, {0}, {2}, {2}}), Tparsalgo::Exhaustive, true);
    EXPECT_EQ(histogram(o), (std::map<int, double>{{2, 1}, {4, 2}}));

    const std::vector<std::tuple<std::vector<std::vector<double>>, bool, std::map<int, double>, const char*>> cases = {
        // A missing entry never adds a step.
        // Pruning the missing taxon 2 leaves one quartet of three on 5
        // positions each.
        {{{0}, {X}, {1}, {1}, {0}}, false, {{1, 5}, {2, 10}}, "missing, unordered"},
        {{{0}, {X}, {2}, {2}, {0}}, true, {{2, 5}, {4, 10}}, "missing, ordered"},
        // Sister taxa sharing state 20 share a state.
        {{{20}, {20}, {21}, {21}}, false, {{1, 1}, {2, 2}}, "states above 15"},
        // Three singleton characters add 3 to every tree.
        {{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 0, 1, 1}, {1, 1, 1, 0, 1}}, false, {{3 + 1 + 1, 1}, {3 + 2 + 2, 2}}, "singletons"},
        // No informative character: every tree has the singleton length.
        {{{0, 0}, {0, 0}, {0, 1}, {1, 0}}, false, {{2, 3}}, "Nred 0"},
    };
    for (const auto& [rows, ordered, expected, what] : cases)
        EXPECT_EQ(histogram(search(prepared(rows), Tparsalgo::Exhaustive, ordered)), expected) << what;
}

TEST(ParsimonySteps, ExhaustiveCountsEveryTree) {
    // 1 x 3 x 5 x ... x (2M - 5) trees.
    const std::vector<std::pair<int, long long>> cases = {{4, 3}, {5, 15}, {8, 10395}};
    for (const auto& [M, trees] : cases) {
        std::vector<std::vector<double>> rows;
        for (int t = 0; t < M; ++t) rows.push_back({static_cast<double>(t % 2), static_cast<double>(t / 3 % 2)});
        const Tparsresult r = search(prepared(rows), Tparsalgo::Exhaustive);
        EXPECT_EQ(r.numtrees, trees) << M;
        double total = 0;
        for (double c : r.lengthcounts) total += c;
        EXPECT_EQ(total, static_cast<double>(trees)) << M;
    }
}

TEST(ParsimonySteps, PackedSetsCountAsThe32BitSets) {
    // The searches keep their sets bit-parallel; the rule on them must give
    // the steps and sets of the rule on 32-bit sets, for every layout: one
    // block of two or four words, several blocks, blocks of more states.
    struct Case {
        int Nred, states;  // characters, and states 0..states-1
        int uniform, fixed;
    };
    const std::vector<Case> cases = {{10, 2, 2, 2},  {40, 4, 4, 4},  {64, 3, 4, 4},   {65, 2, 2, 0},
                                     {130, 4, 4, 0}, {150, 7, 0, 0}, {5, 32, 0, 0},   {70, 12, 0, 0}};
    TrtlStream rng(5);
    for (const Case& c : cases) {
        const std::size_t n = static_cast<std::size_t>(c.Nred);
        // The states that occur: at least two per character, the most in
        // some of them.
        TarrayWord allstates(n + 1, 0u);
        for (std::size_t i = 1; i <= n; ++i) {
            const int a = rng.next(c.states), b = (a + 1 + rng.next(c.states - 1)) % c.states;
            allstates[i] = (1u << a) | (1u << b);
            for (int s = 0; s < c.states; ++s)
                if (rng.next(3) == 0 || i % 7 == 0) allstates[i] |= 1u << s;
        }
        const Tfitchpack p = fitchpacking(allstates, c.Nred);
        EXPECT_EQ(p.uniform, c.uniform) << c.Nred << " " << c.states;
        EXPECT_EQ(p.fixed(), c.fixed) << c.Nred << " " << c.states;
        // The sets the rule meets: all states (a missing entry), a single
        // state (a leaf), or states that occur (made by the rule).
        auto randomset = [&](std::size_t i) {
            const std::uint32_t P = allstates[i + 1];
            std::uint32_t one = P;
            for (int skip = rng.next(std::popcount(P)); skip > 0; --skip) one &= one - 1;
            one &= ~one + 1;
            switch (rng.next(4)) {
                case 0: return ~0u;
                case 1: return one;
                default: {
                    const std::uint32_t some = static_cast<std::uint32_t>(rng.next(1 << 16)) << rng.next(17);
                    return (P & some) | one;
                }
            }
        };
        std::vector<std::uint32_t> L(n), R(n), out(n);
        std::vector<std::uint64_t> pl(static_cast<std::size_t>(p.words)), pr(pl), pout(pl), pwant(pl);
        for (int trial = 0; trial < 200; ++trial) {
            for (std::size_t i = 0; i < n; ++i) {
                L[i] = randomset(i);
                R[i] = randomset(i);
            }
            p.pack(L.data(), pl.data());
            p.pack(R.data(), pr.data());
            const int steps = fitchstep(L.data(), R.data(), out.data(), c.Nred);
            ASSERT_EQ(packedfitchstep(p, pl.data(), pr.data(), pout.data()), steps) << c.Nred << " " << c.states;
            p.pack(out.data(), pwant.data());
            ASSERT_EQ(pout, pwant) << c.Nred << " " << c.states;
            ASSERT_EQ(packedmisses(p, pl.data(), pr.data()), fitchmisses(L.data(), R.data(), c.Nred));
        }
    }
}

TEST(ParsimonySteps, EightTaxaAgainstPhangorn) {
    // R (m8.R, m9.R): d <- phyDat(m, type = "USER", levels = as.character(0:31),
    // ambiguity = "?"); trees <- allTrees(8, rooted = FALSE, tip.label = ...);
    // table(parsimony(trees, d, method = "fitch")) and method = "sankoff",
    // cost = abs(outer(0:31, 0:31, "-")); the shortest trees as their groups
    // not holding taxon 1.
    const Tcharmatrix m = prepared(m8);
    const Tparsresult u = search(m, Tparsalgo::Exhaustive);
    EXPECT_EQ(histogram(u), (std::map<int, double>{{25, 8}, {26, 97}, {27, 661}, {28, 2236}, {29, 3153}, {30, 2512},
                                                    {31, 1259}, {32, 469}}));
    EXPECT_EQ(u.shortest, 25);
    EXPECT_EQ(forestgroups(u, 8), (std::vector<std::string>{
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5 6 8|2 6 8|2 8",
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5 6 8|2 6 8|6 8",
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5 6 8|2 6|2 6 8",
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5 6 8|2 6|5 8",
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5 6|2 5 6 8|2 6",
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5 8|2 8|3 6",
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5 8|3 6|5 8",
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5|2 5 8|3 6",
                                  }));
    for (const Tstoredtree& t : u.forest) EXPECT_EQ(t.length, 25);

    const Tparsresult o = search(m, Tparsalgo::Exhaustive, true);
    EXPECT_EQ(histogram(o), (std::map<int, double>{{33, 3}, {34, 68}, {35, 263}, {36, 893}, {37, 1631}, {38, 2246},
                                                    {39, 2305}, {40, 1807}, {41, 859}, {42, 296}, {43, 24}}));
    EXPECT_EQ(forestgroups(o, 8), (std::vector<std::string>{
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5 8|2 8|3 6",
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5 8|3 6|5 8",
                                      "2 3 5 6 7 8|2 3 5 6 8|2 5|2 5 8|3 6",
                                  }));
    // Branch and bound finds the same trees.
    EXPECT_EQ(forestgroups(search(m, Tparsalgo::BranchBound), 8), forestgroups(u, 8));
    // A ninth taxon (m9.R): all 135,135 trees of nine taxa.
    std::vector<std::vector<double>> nine = m8;
    nine.push_back({1, 1, 0, 0, 21, 2, 0, 1, 0, 2, 1, 2});
    const Tcharmatrix m9x = prepared(nine);
    EXPECT_EQ(histogram(search(m9x, Tparsalgo::Exhaustive)),
              (std::map<int, double>{{29, 88}, {30, 1525}, {31, 7359}, {32, 17318}, {33, 28399}, {34, 33582},
                                     {35, 27427}, {36, 13783}, {37, 4923}, {38, 731}}));
    EXPECT_EQ(histogram(search(m9x, Tparsalgo::Exhaustive, true)),
              (std::map<int, double>{{35, 9}, {36, 82}, {37, 414}, {38, 1328}, {39, 3188}, {40, 6559}, {41, 10817},
                                     {42, 15408}, {43, 19310}, {44, 22474}, {45, 22112}, {46, 17958}, {47, 10264},
                                     {48, 4375}, {49, 825}, {50, 12}}));
    EXPECT_EQ(forestgroups(search(m, Tparsalgo::BranchBound, true), 8), forestgroups(o, 8));
}

namespace {

// A stored tree from Newick text with taxon numbers whose outer pair is
// taxon 1 and the rest, "(1,((2,3),4))": inner nodes numbered in pre-order.
Tstoredtree parsetree(const std::string& text, int M, int length = 0) {
    Tstoredtree t;
    t.length = length;
    t.kids.assign(2 * static_cast<std::size_t>(M - 1), 0);
    std::size_t at = 0;
    int next = M + 1;
    std::function<int()> read = [&]() -> int {
        if (text[at] == '(') {
            ++at;
            const int id = next++;
            const std::size_t slot = 2 * static_cast<std::size_t>(id - M - 1);
            t.kids[slot] = static_cast<std::uint16_t>(read());
            ++at;  // ','
            t.kids[slot + 1] = static_cast<std::uint16_t>(read());
            ++at;  // ')'
            return id;
        }
        std::size_t end = text.find_first_of(",)", at);
        const int taxon = std::stoi(text.substr(at, end - at));
        at = end;
        return taxon;
    };
    read();
    return t;
}

// The searches in their plain row-order form, written
// out plainly: taxa added in row order at every position in stack order
// (sorted by length for branch and bound), every tree counted from
// scratch. Their stored trees, in order, are what the window must store.
struct RowOrderSearch {
    int M;
    std::vector<std::vector<int>> st;  // [taxon][char], -1 missing
    struct N {
        int l = -1, r = -1, p = -1, taxon = 0;
    };
    std::vector<N> nd;
    int bremer = 0;
    int shortest = MISSING_INT;
    std::vector<Tstoredtree> forest;

    std::uint32_t set(int v, int c, int& steps) {
        if (nd[v].l < 0) return st[nd[v].taxon][c] < 0 ? ~0u : 1u << st[nd[v].taxon][c];
        const std::uint32_t a = set(nd[v].l, c, steps), b = set(nd[v].r, c, steps);
        if (a & b) return a & b;
        ++steps;
        return a | b;
    }
    int singletons = 0;
    int length() {
        int steps = singletons;
        for (std::size_t c = 0; c < st[1].size(); ++c) {
            const std::uint32_t root = set(0, static_cast<int>(c), steps);
            if (st[1][c] >= 0 && !(root & (1u << st[1][c]))) ++steps;
        }
        return steps;
    }
    void insert(int n, int taxon, int l, int q) {
        nd[l] = N{-1, -1, -1, taxon};
        nd[q] = N{};
        if (n != 0) {
            const int P = nd[n].p;
            (nd[P].l == n ? nd[P].l : nd[P].r) = q;
            nd[q] = N{n, l, P, 0};
            nd[n].p = nd[l].p = q;
        } else {
            nd[q] = N{nd[0].l, nd[0].r, 0, 0};
            nd[nd[q].l].p = nd[nd[q].r].p = q;
            nd[0].l = l;
            nd[0].r = q;
            nd[l].p = 0;
        }
    }
    void remove(int n, int q) {
        if (n == 0) {
            nd[0].l = nd[q].l;
            nd[0].r = nd[q].r;
            nd[nd[0].l].p = nd[nd[0].r].p = 0;
        } else {
            const int P = nd[q].p;
            (nd[P].l == q ? nd[P].l : nd[P].r) = n;
            nd[n].p = P;
        }
    }
    void store(int L) {
        if (L > shortest && L > bremer) return;
        if (L < shortest) {
            if (bremer == 0) forest.clear();
            shortest = L;
        }
        if ((bremer > 0 && L > bremer) || forest.size() >= 10000) return;
        Tstoredtree t;
        t.length = L;
        t.kids.assign(2 * static_cast<std::size_t>(M - 1), 0);
        int next = M + 1;
        t.kids[0] = 1;
        std::function<int(int)> emit = [&](int v) -> int {
            if (nd[v].l < 0) return nd[v].taxon;
            const int id = next++;
            const std::size_t slot = 2 * static_cast<std::size_t>(id - M - 1);
            t.kids[slot] = static_cast<std::uint16_t>(emit(nd[v].l));
            t.kids[slot + 1] = static_cast<std::uint16_t>(emit(nd[v].r));
            return id;
        };
        ++next;  // the stored root
        t.kids[1] = static_cast<std::uint16_t>(emit(0));
        forest.push_back(t);
    }
    void tryall(int k, int top, bool bb) {
        if (k == M) {
            store(length());
            return;
        }
        TarrayD keys(static_cast<std::size_t>(top) + 1);
        TarrayI pos(static_cast<std::size_t>(top) + 1);
        for (int j = 0; j < top; ++j) {
            insert(j, k + 1, top, top + 1);
            keys[static_cast<std::size_t>(j) + 1] = length();
            pos[static_cast<std::size_t>(j) + 1] = j;
            remove(j, top + 1);
        }
        if (bb) sortvec2(top, keys, pos);
        for (int i = 1; i <= top; ++i) {
            if (bb && keys[static_cast<std::size_t>(i)] > std::max(shortest, bremer)) break;
            insert(pos[static_cast<std::size_t>(i)], k + 1, top, top + 1);
            tryall(k + 1, top + 2, bb);
            remove(pos[static_cast<std::size_t>(i)], top + 1);
        }
    }
    RowOrderSearch(const std::vector<std::vector<double>>& rows, bool bb, int limit = 0)
        : M(static_cast<int>(rows.size())), bremer(limit) {
        const Tcharmatrix m = prepared(rows);
        singletons = m.Nsingletons;
        st.assign(static_cast<std::size_t>(M) + 1, std::vector<int>(static_cast<std::size_t>(m.Nred), -1));
        for (int t = 1; t <= M; ++t)
            for (int c = 1; c <= m.Nred; ++c)
                if (m.redarr[t][c] != MISSING_INT) st[static_cast<std::size_t>(t)][static_cast<std::size_t>(c) - 1] = m.redarr[t][c];
        nd.assign(2 * static_cast<std::size_t>(M), N{});
        nd[0] = N{1, 2, -1, 1};
        nd[1] = N{-1, -1, 0, 2};
        nd[2] = N{-1, -1, 0, 3};
        tryall(3, 3, bb);
    }
};

std::vector<std::vector<std::uint16_t>> kidsof(const std::vector<Tstoredtree>& forest) {
    std::vector<std::vector<std::uint16_t>> out;
    for (const Tstoredtree& t : forest) out.push_back(t.kids);
    return out;
}

// 9 taxa with few characters: many equally short trees.
const std::vector<std::vector<double>> m9 = {{0, 1, 0}, {0, 1, 1}, {1, 0, X}, {1, 0, 0}, {2, 1, 1},
                                             {2, 0, 0}, {0, 0, 1}, {1, 1, 0}, {2, 1, 1}};

}  // namespace

TEST(ParsimonySearch, StoresTheTreesOfTheRowOrderSearchInItsOrder) {
    // The branch-and-bound search adds taxa in another order and then
    // brings its trees into the form and order of the search in row order.
    const std::vector<std::vector<double>> four = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (const auto* rows : {&m8, &m9, &four}) {
        const int M = static_cast<int>(rows->size());
        const Tcharmatrix m = prepared(*rows);
        const RowOrderSearch bb(*rows, true);
        const Tparsresult r = search(m, Tparsalgo::BranchBound);
        EXPECT_EQ(r.shortest, bb.shortest);
        EXPECT_EQ(kidsof(r.forest), kidsof(bb.forest)) << M;
        const RowOrderSearch all(*rows, false);
        EXPECT_EQ(kidsof(search(m, Tparsalgo::Exhaustive).forest), kidsof(all.forest)) << M;
    }
    EXPECT_EQ(RowOrderSearch(m9, true).forest.size(), 9u);
}

TEST(ParsimonySearch, WideMatricesAsTheRowOrderSearch) {
    // More characters than one block of sets holds, binary ones and ones
    // of many states with missing entries: the stored trees of the search
    // in row order, counted character by character.
    TrtlStream rng(17);
    for (const auto& [M, N, states] : std::vector<std::tuple<int, int, int>>{{8, 70, 2}, {8, 150, 7}, {7, 40, 3}}) {
        std::vector<std::vector<double>> rows;
        for (int t = 0; t < M; ++t) {
            std::vector<double> r;
            for (int c = 0; c < N; ++c)
                r.push_back(rng.next(15) == 0 ? X : static_cast<double>((t / 2 + c + rng.next(2) * (c % states)) % states));
            rows.push_back(r);
        }
        const Tcharmatrix m = prepared(rows);
        ASSERT_GT(m.Nred, N / 2);
        for (const auto& [algo, bb] : {std::pair{Tparsalgo::BranchBound, true}, std::pair{Tparsalgo::Exhaustive, false}}) {
            const RowOrderSearch plain(rows, bb);
            const Tparsresult r = search(m, algo);
            EXPECT_EQ(r.shortest, plain.shortest) << M << " " << N;
            EXPECT_EQ(kidsof(r.forest), kidsof(plain.forest)) << M << " " << N << " " << bb;
        }
    }
}

TEST(ParsimonySearch, BranchAndBoundFindsTheExhaustiveTrees) {
    // 10 taxa, 2,027,025 trees.
    std::vector<std::vector<double>> rows;
    TrtlStream rng(3);
    for (int t = 0; t < 10; ++t) {
        std::vector<double> r;
        for (int c = 0; c < 8; ++c) r.push_back((t * (c + 1) / 4 + rng.next(2)) % 3);
        rows.push_back(r);
    }
    const Tcharmatrix m = prepared(rows);
    for (bool ordered : {false, true}) {
        const Tparsresult all = search(m, Tparsalgo::Exhaustive, ordered);
        EXPECT_EQ(all.numtrees, 2027025);
        const Tparsresult bb = search(m, Tparsalgo::BranchBound, ordered);
        EXPECT_EQ(bb.shortest, all.shortest);
        EXPECT_EQ(forestgroups(bb, 10), forestgroups(all, 10)) << ordered;
        EXPECT_LT(bb.numtrees, all.numtrees);
    }
}

// The part of the search reported with the trees evaluated: in an
// exhaustive search exactly the share of the (2M - 5)!! trees counted; in
// branch and bound an estimate that never falls and runs from near 0 to
// near 1; with bootstrap replicates each search in its own equal span.
TEST(ParsimonySearch, ProgressFollowsTheSearch) {
    struct Report {
        long long trees;
        double done;
        int replicate;
    };
    auto reports = [](const Tcharmatrix& m, Tparsalgo algo, int boot) {
        std::vector<Report> out;
        int replicate = 0;
        Tparshooks hooks;
        hooks.replicate = [&](int r) { replicate = r; };
        hooks.evaluated = [&](long long n, double done) { out.push_back({n, done, replicate}); };
        search(m, algo, false, 0, boot, 1, 9, hooks);
        return out;
    };
    auto rising = [](const std::vector<Report>& r) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_GE(r[i].done, 0) << i;
            EXPECT_LE(r[i].done, 1) << i;
            if (i > 0) {
                EXPECT_GE(r[i].done, r[i - 1].done) << i;
            }
        }
    };
    TrtlStream rng(3);
    auto randomrows = [&](int taxa, int characters) {
        std::vector<std::vector<double>> rows(static_cast<std::size_t>(taxa));
        for (int t = 0; t < taxa; ++t)
            for (int c = 0; c < characters; ++c) rows[static_cast<std::size_t>(t)].push_back((t * (c + 1) / 4 + rng.next(2)) % 3);
        return rows;
    };
    // (2M - 5)!!: 2,027,025 unrooted binary trees of 10 taxa; the parts are
    // summed over some 10^5 partial trees.
    const Tcharmatrix ten = prepared(randomrows(10, 8));
    const std::vector<Report> all = reports(ten, Tparsalgo::Exhaustive, 0);
    ASSERT_GT(all.size(), 200u);
    for (const Report& r : all) EXPECT_NEAR(r.done, static_cast<double>(r.trees) / 2027025, 1e-10) << r.trees;

    // Branch and bound on 12 taxa, some 700,000 trees evaluated: the part
    // reported halfway through the evaluations is well inside (0, 1), the
    // last near the end.
    const std::vector<Report> bb = reports(prepared(randomrows(12, 12)), Tparsalgo::BranchBound, 0);
    ASSERT_GT(bb.size(), 20u);
    rising(bb);
    EXPECT_LT(bb.front().done, 0.01);
    const auto half = std::find_if(bb.begin(), bb.end(), [&](const Report& r) { return r.trees >= bb.back().trees / 2; });
    EXPECT_GT(half->done, 0.2);
    EXPECT_LT(half->done, 0.8);
    EXPECT_GT(bb.back().done, 0.9);

    const int boot = 3;
    const std::vector<Report> replicated = reports(ten, Tparsalgo::BranchBound, boot);
    ASSERT_GT(replicated.size(), 4u);
    rising(replicated);
    for (const Report& r : replicated) {
        EXPECT_GE(r.done, (r.replicate - 1.0) / (boot + 1)) << r.replicate;
        if (r.replicate < boot) {
            EXPECT_LE(r.done, r.replicate / (boot + 1.0)) << r.replicate;
        }
    }
}

TEST(ParsimonySearch, LongestTreeKept) {
    // m8: 8 trees of length 25 and 97 of length 26 (R, m8.R).
    const Tcharmatrix m = prepared(m8);
    for (Tparsalgo algo : {Tparsalgo::Exhaustive, Tparsalgo::BranchBound}) {
        const Tparsresult r = search(m, algo, false, 26);
        EXPECT_EQ(r.forest.size(), 105u);
        EXPECT_EQ(r.shortest, 25);
        std::map<int, int> lengths;
        for (const Tstoredtree& t : r.forest) ++lengths[t.length];
        EXPECT_EQ(lengths, (std::map<int, int>{{25, 8}, {26, 97}}));
        // A limit below the shortest length keeps nothing.
        EXPECT_TRUE(search(m, algo, false, 24).forest.empty());
    }
    // The store holds 10,000 trees at most; the histogram counts them all.
    const Tparsresult big = search(m, Tparsalgo::Exhaustive, false, 100);
    EXPECT_EQ(big.forest.size(), 10000u);
    EXPECT_EQ(big.numshortest, 10000);
    EXPECT_EQ(big.numtrees, 10395);
    // Branch and bound with more trees to keep than the store holds, and
    // with fewer: those of the search in row order, in its order.
    for (int limit : {26, 32})
        EXPECT_EQ(kidsof(search(m, Tparsalgo::BranchBound, false, limit).forest),
                  kidsof(RowOrderSearch(m8, true, limit).forest))
            << limit;
}

TEST(ParsimonySearch, RefusedOptions) {
    Tparsoptions o;
    auto refused = [&](int M) {
        try {
            checkparsoptions(o, M);
        } catch (const StelkError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    o.algo = Tparsalgo::Exhaustive;
    o.bootreplicates = 10;
    EXPECT_EQ(refused(5), "Exhaustive bootstrap is a bad idea.");
    o.bootreplicates = 0;
    EXPECT_EQ(refused(12), "");
    EXPECT_EQ(refused(13), "Can not do exhaustive search for more than 12 taxa");
    o.algo = Tparsalgo::BranchBound;
    EXPECT_EQ(refused(30), "");
    EXPECT_EQ(refused(31), "Can not do branch&bound search for more than 30 taxa");
    o.algo = Tparsalgo::SPR;
    EXPECT_EQ(refused(250), "");
}

TEST(ParsimonySearch, HeuristicRepeatsWithTheSeedAndFindsCompatibleTrees) {
    // 14 taxa whose characters nest on one caterpillar: R (heur.R)
    // bab(phyDat(m, "USER", levels = 0:31)) gives one tree of length 11.
    std::vector<std::vector<double>> cat(14, std::vector<double>(11, 0.0));
    for (int j = 1; j <= 11; ++j)
        for (int t = j + 2; t <= 14; ++t) cat[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(j - 1)] = 1;
    for (Tparsalgo algo : {Tparsalgo::NNI, Tparsalgo::SPR, Tparsalgo::TBR}) {
        const Tparsresult r = search(prepared(cat), algo, false, 0, 0, 5);
        EXPECT_EQ(r.shortest, 11);
        ASSERT_EQ(r.forest.size(), 1u);
        EXPECT_EQ(groupstext(r.forest[0], 14),
                  "10 11 12 13 14|11 12 13 14|12 13 14|13 14|3 4 5 6 7 8 9 10 11 12 13 14|4 5 6 7 8 9 10 11 12 13 "
                  "14|5 6 7 8 9 10 11 12 13 14|6 7 8 9 10 11 12 13 14|7 8 9 10 11 12 13 14|8 9 10 11 12 13 14|9 10 "
                  "11 12 13 14");
    }
    // A matrix with many short trees: the same seed gives the same trees in
    // the same order, another seed other orders of addition.
    std::vector<std::vector<double>> rows;
    TrtlStream rng(11);
    for (int t = 0; t < 16; ++t) {
        std::vector<double> r;
        for (int c = 0; c < 10; ++c) r.push_back(rng.next(3));
        rows.push_back(r);
    }
    const Tcharmatrix m = prepared(rows);
    const Tparsresult a = search(m, Tparsalgo::SPR, false, 0, 0, 42), b = search(m, Tparsalgo::SPR, false, 0, 0, 42);
    EXPECT_EQ(kidsof(a.forest), kidsof(b.forest));
    EXPECT_EQ(a.numtrees, b.numtrees);
    // No stored tree twice, and none longer than the shortest.
    std::set<std::string> seen;
    for (const Tstoredtree& t : a.forest) {
        EXPECT_TRUE(seen.insert(groupstext(t, 16)).second);
        EXPECT_EQ(t.length, a.shortest);
    }
    // One addition sequence (no reorderings) in row order: 2k - 3
    // positions for each added taxon, the start tree and the tree built.
    const Tparsresult nni = search(prepared(cat), Tparsalgo::NNI, false, 0, 0, 0, 0);
    long long positions = 0;
    for (int k = 3; k < 14; ++k) positions += 2 * k - 3 + 1;
    EXPECT_EQ(nni.numtrees, 1 + positions + 2 * 11);  // then two NNI moves per inner node but the root

    // Four taxa, every tree kept: NNI on the stepwise tree reaches the two
    // other trees; SPR finds no branch to regraft on (the rest of the tree
    // is two taxa at the root).
    const Tcharmatrix four = prepared({{0}, {0}, {1}, {1}});
    const Tparsresult n4 = search(four, Tparsalgo::NNI, false, 100, 0, 0, 0);
    EXPECT_EQ(n4.forest.size(), 3u);
    EXPECT_EQ(n4.forest[0].length, 1);  // the stepwise tree is offered first
    const Tparsresult s4 = search(four, Tparsalgo::SPR, false, 100, 0, 0, 0);
    EXPECT_EQ(s4.forest.size(), 1u);
    EXPECT_EQ(s4.numtrees, 1 + 3 + 1);
}

// ---- Bootstrap, consensus, reconstruction ------------------------------------------------

TEST(ParsimonyBootstrap, ReplicatesAgainstPhangornAndSupportRounding) {
    // Seed 7: the replicates draw these columns of the 9 informative ones
    // (the generator seed * 134775813 + 1, (seed * 9) div 2^32 + 1). R
    // (boot.R): bab() on each resampled matrix, plus the 2 singletons.
    const Tcharmatrix m = prepared(m8);
    ASSERT_EQ(m.Nred, 9);
    std::vector<int> lengths;
    int current = 0;
    Tparshooks hooks;
    hooks.shortest = [&](int L) { current = L; };
    hooks.replicate = [&](int r) {
        if (r > 1) lengths.push_back(current);
    };
    const Tparsresult r = search(m, Tparsalgo::BranchBound, false, 0, 6, 7, 9, hooks);
    // The last replicate ended where the main search began: its shortest
    // tree was reported before the main search's.
    EXPECT_EQ(lengths, (std::vector<int>{26, 25, 21, 24, 26}));
    EXPECT_EQ(r.numbootrep, 6);
    EXPECT_EQ(r.shortest, 25);
    // The group of all taxa but taxon 1 is in every tree of every replicate.
    setofbyte2 all;
    for (int t = 2; t <= 8; ++t) all.set(static_cast<std::size_t>(t));
    EXPECT_EQ(bootval(r.allbootlist, r.numbootrep, all), 100);
    for (const Tbootgroup& g : r.allbootlist) EXPECT_LE(g.count, 6u);

    // Rounding: 375 of 1000 is 38, 37 of 100 is 37, never recorded 0.
    setofbyte2 a, b, c;
    a.set(2).set(3);
    b.set(4).set(5);
    c.set(6).set(7);
    const std::vector<Tbootgroup> groups = {{a, 375}, {b, 37}};
    EXPECT_EQ(bootval(groups, 1000, a), 38);
    EXPECT_EQ(bootval(groups, 100, b), 37);
    EXPECT_EQ(bootval(groups, 100, c), 0);
}

TEST(ParsimonyConsensus, StrictAndMajorityAgainstApe) {
    // R (cons.R): the trees of m8 of length at most 25 and 26 rooted at
    // taxon 1; ape::consensus(trees, p = 1, rooted = TRUE) and p = 0.5.
    auto groups = [](const Tctree& t) {
        std::vector<std::string> parts;
        for (const auto& n : t.nodes) {
            if (n->children.empty() || n->taxa.test(1) || n->taxa.count() > 6) continue;
            std::string s;
            for (int i = 1; i <= 8; ++i)
                if (n->taxa.test(static_cast<std::size_t>(i))) s += (s.empty() ? "" : " ") + std::to_string(i);
            parts.push_back(s);
        }
        std::sort(parts.begin(), parts.end());
        std::string out;
        for (const std::string& p : parts) out += (out.empty() ? "" : "|") + p;
        return out;
    };
    const Tcharmatrix m = prepared(m8);
    const Tparsresult shortest = search(m, Tparsalgo::Exhaustive);
    ASSERT_EQ(shortest.forest.size(), 8u);
    EXPECT_EQ(groups(strictconsensus(shortest.forest, 8, false)), "2 3 5 6 7 8|2 3 5 6 8");
    EXPECT_EQ(groups(strictconsensus(shortest.forest, 8, true)), "2 3 5 6 7 8|2 3 5 6 8|2 5 6 8");
    const Tparsresult kept = search(m, Tparsalgo::Exhaustive, false, 26);
    ASSERT_EQ(kept.forest.size(), 105u);
    EXPECT_EQ(groups(strictconsensus(kept.forest, 8, false)), "");
    EXPECT_EQ(groups(strictconsensus(kept.forest, 8, true)), "2 3 5 6 7 8|2 3 5 6 8");

    // One tree: both rules give it back. Three trees, the first without the
    // group {3, 4} that the other two hold: the majority keeps it.
    const std::vector<Tstoredtree> one = {parsetree("(1,(((2,3),4),5))", 5)};
    for (bool majority : {false, true}) {
        const Tctree t = strictconsensus(one, 5, majority);
        EXPECT_EQ(t.nodes.size(), 9u);
        EXPECT_EQ(t.leaforder, (std::vector<int>{1, 2, 3, 4, 5}));
    }
    const std::vector<Tstoredtree> three = {parsetree("(1,(((2,3),4),5))", 5), parsetree("(1,(((3,4),2),5))", 5),
                                            parsetree("(1,(2,((3,4),5)))", 5)};
    const Tctree strict = strictconsensus(three, 5, false), majority = strictconsensus(three, 5, true);
    EXPECT_EQ(strict.nodes.size(), 7u);  // root, {2..5}, five leaves
    ASSERT_EQ(majority.nodes.size(), 9u);
    // Leaves keep the first tree's order where the groups allow: 3 and 4
    // come together.
    EXPECT_EQ(majority.leaforder, (std::vector<int>{1, 2, 3, 4, 5}));
    // Drawing positions: leaves at 1..5, an inner node where 45-degree
    // lines from its outermost leaves meet.
    for (const auto& n : majority.nodes)
        if (n->taxa == setofbyte2().set(3).set(4)) {
            EXPECT_DOUBLE_EQ(n->x, 3.5);
            EXPECT_DOUBLE_EQ(n->y, -0.5);
        }
    EXPECT_DOUBLE_EQ(majority.root->x, 3);
    EXPECT_DOUBLE_EQ(majority.root->y, -2);
}

TEST(ParsimonyReconstruction, IndicesAgainstPhangorn) {
    // m8 with its missing entries filled; R (ci.R): phangorn::CI(tree, d)
    // and RI(tree, d) on two trees.
    const std::vector<std::vector<double>> full = {
        {0, 2, 0, 0, 20, 0, 0, 1, 0, 1, 1, 2}, {0, 2, 0, 1, 20, 0, 0, 2, 0, 0, 1, 0},
        {1, 0, 0, 0, 21, 1, 0, 0, 0, 3, 1, 0}, {0, 1, 0, 0, 21, 1, 0, 1, 3, 1, 0, 2},
        {0, 3, 0, 0, 20, 0, 0, 0, 0, 0, 2, 0}, {3, 2, 0, 0, 21, 2, 0, 2, 0, 0, 1, 1},
        {0, 2, 1, 1, 20, 1, 0, 0, 0, 0, 0, 2}, {0, 1, 0, 0, 20, 0, 0, 1, 0, 0, 1, 0},
    };
    const Tcharmatrix m = prepared(full);
    const std::vector<std::tuple<const char*, int, double, double>> cases = {
        {"(1,((2,(6,8)),((3,(4,7)),5)))", 27, 0.703703703703704, 0.384615384615385},
        {"(1,(((2,8),(3,6)),((4,7),5)))", 28, 0.678571428571429, 0.307692307692308},
    };
    for (const auto& [text, length, ci, ri] : cases) {
        const treeP t = preparetree(parsetree(text, 8), m, false);
        EXPECT_EQ(t->length, length) << text;
        const Ttreestats s = treestats(t->root, m);
        EXPECT_NEAR(static_cast<double>(s.Mm + m.Nsingletons) / static_cast<double>(s.S + m.Nsingletons), ci, 1e-12);
        EXPECT_NEAR(static_cast<double>(s.G - s.S) / static_cast<double>(s.G - s.Mm), ri, 1e-12);
        // The steps of the branches add up to the length.
        double sum = 0;
        for (const nodeT* n : preorder(t->root)) sum += n->branchlength;
        EXPECT_EQ(sum, length) << text;
    }
}

TEST(ParsimonyReconstruction, BranchStepsAndStates) {
    // Four taxa, one character 0,0,1,1: one change on the tree joining
    // taxa 1 and 2, two on the tree joining 1 and 3.
    const Tcharmatrix m = prepared({{0}, {0}, {1}, {1}});
    const treeT* t12 = nullptr;
    const treeP a = preparetree(parsetree("(1,(2,(3,4)))", 4), m, false);
    t12 = a.get();
    Ttreestats s = treestats(t12->root, m);
    EXPECT_EQ(t12->length, 1);
    EXPECT_EQ(s.s[1], 1);
    EXPECT_EQ(s.m[1], 1);
    EXPECT_EQ(s.g[1], 2);
    const treeP b = preparetree(parsetree("(1,(3,(2,4)))", 4), m, false);
    s = treestats(b->root, m);
    EXPECT_EQ(b->length, 2);
    EXPECT_EQ(s.s[1], 2);
    EXPECT_EQ(s.m[1], 1);
    EXPECT_EQ(s.g[1], 2);
    // The stored root shares the state arrays of the taxon-1 leaf.
    EXPECT_EQ(b->root->states, b->root->left->states);
    EXPECT_EQ(b->root->left->taxon, 1);
    EXPECT_EQ(b->root->taxon, 0);
    EXPECT_EQ(b->root->right->taxon, 0);

    // Singleton steps: on the terminal branch of their taxon; those of
    // taxon 1 on the branch from the root to the rest. Columns: a singleton
    // of taxon 4 (3 ordered steps), one of taxon 1, and 0,0,1,1.
    const Tcharmatrix sm = prepared({{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {3, 0, 1}});
    for (bool ordered : {false, true}) {
        const treeP t = preparetree(parsetree("(1,(2,(3,4)))", 4), sm, ordered);
        const nodeT* root = t->root;
        const nodeT* leaf4 = root->right->right->right;
        ASSERT_EQ(leaf4->taxon, 4);
        EXPECT_EQ(leaf4->branchlength, ordered ? 3 : 1);
        EXPECT_EQ(root->left->branchlength, 0);        // taxon 1 itself
        EXPECT_EQ(root->right->branchlength, 1);       // taxon 1's singleton
        EXPECT_EQ(root->right->right->branchlength, 1);  // the change of 0,0,1,1
        EXPECT_EQ(t->length, ordered ? 5 : 3);
    }

    // A missing entry never adds a step to its branch, also when it is
    // taxon 1's: the root then takes a state the rest of the tree allows.
    const Tcharmatrix mm = prepared({{X, 0}, {0, 0}, {1, 1}, {1, 1}, {0, 0}});
    for (bool ordered : {false, true}) {
        const treeP t = preparetree(parsetree("(1,((2,5),(3,4)))", 5), mm, ordered);
        double sum = 0;
        for (const nodeT* n : preorder(t->root)) sum += n->branchlength;
        EXPECT_EQ(t->length, 2);
        EXPECT_EQ(sum, 2) << ordered;
        EXPECT_EQ(t->root->left->branchlength, 0);
        EXPECT_EQ(t->root->right->branchlength, 0);
    }
}

// ---- Nexus export ----------------------------------------------------------------------

TEST(ParsimonyNexus, DataAndTreesBlocks) {
    // R (rd.R) on a file of this form with states up to V and a trees
    // block: ape::read.nexus.data reads 12 symbols per row (once the blanks
    // between groups of five are taken out: its parser refuses blanks
    // inside a row), ape::read.nexus the trees with their lengths (1.23E03
    // as 1230) once "utree" is "tree".
    // Before any search: the data block only. 12 characters: five values,
    // a space, five values, a space, two values.
    TarrayDD a = matrix({{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}, {1, X, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0.7}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}});
    const std::vector<std::string> names = {"A", "B", "C"};
    EXPECT_EQ(parsimonynexus(a, names, 3, 12, false, {}),
              "#NEXUS\r\nbegin data;\r\n  dimensions ntax=3 nchar=12;\r\n  format missing=?;\r\n  matrix\r\n"
              "A\t01201 20120 12\r\nB\t1?011 10001 10\r\nC\t22222 22222 22\r\n;\r\nend;\r\n");
    // After a search: translate table and one tree entry per stored tree.
    EXPECT_EQ(parsimonynexus(a, names, 3, 12, true, {"(1:0,(2:1,3:2):0):0"}),
              "#NEXUS\r\nbegin data;\r\n  dimensions ntax=3 nchar=12;\r\n  format missing=?;\r\n  matrix\r\n"
              "A\t01201 20120 12\r\nB\t1?011 10001 10\r\nC\t22222 22222 22\r\n;\r\nendblock;\r\nbegin trees;\r\n"
              "  translate\r\n    1 A,\r\n    2 B,\r\n    3 C\r\n    ;\r\nutree STELK_1=\r\n(1:0,(2:1,3:2):0):0;\r\n\r\nend;\r\n");

    // States above 9 as letters (one symbol each, so rows keep nchar
    // symbols), with the symbols list; names that are not one word quoted.
    TarrayDD big = matrix({{10, 31, 9}, {0, 1, 2}});
    const std::string text = parsimonynexus(big, {"Homo sapiens", "P'x"}, 2, 3, false, {});
    EXPECT_NE(text.find("  format missing=? symbols=\"0123456789ABCDEFGHIJKLMNOPQRSTUV\";\r\n"), std::string::npos);
    EXPECT_NE(text.find("'Homo sapiens'\tAV9\r\n'P''x'\t012\r\n"), std::string::npos);
    EXPECT_EQ(statesymbol(0), '0');
    EXPECT_EQ(statesymbol(10), 'A');
    EXPECT_EQ(statesymbol(31), 'V');
}

TEST(ParsimonyNexus, TreeTextOfAShownTree) {
    // The tree of four taxa with 2 and 3 sisters: (1:a,((2:b,3:c):d,4:e):f):g
    // with "." as decimal mark, lengths of 1000 and more in scientific form.
    // Characters 0,1,1,0 (one change above (2,3)) and 0,0,1,1: taxon 1's 0
    // at the root, 1 from the root's right child on (the sets below it are
    // {0,1} and {1}), so taxon 2 changes back to 0.
    const Tcharmatrix m = prepared({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const treeP t = preparetree(parsetree("(1,((2,3),4))", 4), m, false);
    std::string text;
    writenexusnode(text, t->root);
    EXPECT_EQ(text, "(1:0,((2:1,3:0):1,4:0):1):0");
    t->root->right->branchlength = 1234;
    t->root->right->left->branchlength = 0.5;
    text.clear();
    writenexusnode(text, t->root);
    EXPECT_EQ(text, "(1:0,((2:1,3:0):0.5,4:0):1.23E03):0");
    // A tree never shown is written with the lengths showing it gives, not
    // with zeros.
    EXPECT_EQ(storednewick(parsetree("(1,((2,3),4))", 4), m, false), "(1:0,((2:1,3:0):1,4:0):1):0");
}
