// Unitary associations: the stages on small hand-made inputs (the edge
// cases the procedures name), and the results that independent programs
// compute: Z4 cycles (R igraph), maximal cliques and longest paths
// (networkx), section similarities (R vegan), the saturation index
// (binomial coefficients).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "analyses/stratigraphy/unitaryCompute.h"
#include "analyses/stratigraphy/unitaryTables.h"
#include "analyses/stratigraphy_charts.h"
#include "numlib/nlmessage.h"

using namespace stelk;
using test::chartof;

namespace {

constexpr int HARD = 2147483647;
std::size_t z(int i) { return static_cast<std::size_t>(i); }

setofbyte16 setof(std::initializer_list<int> members) {
    setofbyte16 s;
    for (int m : members) includebigset(s, m);
    return s;
}

levelT levelof(std::initializer_list<int> taxa, int section = 0, int level = 0) {
    levelT l = newlevel(section, level, 0);
    l.taxa = setof(taxa);
    return l;
}

// A symmetric co-occurrence matrix of n taxa from an edge list, every taxon
// co-occurring with itself.
TarrayII cooccurrence(int n, const std::vector<std::pair<int, int>>& edges) {
    TarrayII d(z(n) + 1, z(n) + 1, 0);
    for (int t = 1; t <= n; ++t) d[z(t)][z(t)] = -1;
    for (const auto& [a, b] : edges) d[z(a)][z(b)] = d[z(b)][z(a)] = -1;
    return d;
}

// The run of a chart up to the taxon superposition matrix.
Tunitary tomatrix(const Tmyarray& data, const UAoptions& options = {}) {
    Tunitary r;
    r.begin(data, options);
    r.makehorizons(data);
    if (r.markerlinklist)
        r.makematrix_A(r.N);
    else
        r.makematrix_A_fast(r.N);
    return r;
}

// The 14-taxon graph drawn in R with
//   set.seed(7); n <- 14; for (i in 1:13) for (j in (i+1):14) if (runif(1) < 0.35) edge (i, j)
const std::vector<std::pair<int, int>> graph14 = {
    {1, 4},  {1, 5},   {1, 6},   {1, 8},   {1, 10},  {1, 12},  {1, 13},  {2, 3},   {2, 5},   {2, 7},
    {2, 9},  {2, 11},  {3, 4},   {3, 10},  {3, 11},  {3, 12},  {4, 14},  {5, 6},   {6, 8},   {6, 9},
    {6, 11}, {6, 12},  {7, 13},  {8, 9},   {8, 13},  {10, 12}, {11, 12}, {11, 13}, {12, 13}, {13, 14}};

}  // namespace

// ---- Sets, compaction and closures ----------------------------------------------

TEST(StratigraphyUnitaryCases, CompactionKeepsTheLastOfEqualLevelsAndShiftsCliqueRanges) {
    levellist equal = {levelof({1, 2}, 0, 1), levelof({1, 2}, 0, 2), levelof({1, 2}, 0, 3)};
    compactlist2(equal);
    ASSERT_EQ(equal.size(), 1u);
    EXPECT_EQ(equal[0].level, 3);

    levellist withempty = {levelof({}, 0, 1), levelof({4}, 0, 2)};
    compactlist2(withempty);
    ASSERT_EQ(withempty.size(), 1u);
    EXPECT_EQ(withempty[0].level, 2);

    // Removing position 3 turns the clique range 3..5 into 3..4 and 1..3 into 1..2.
    levellist uas = {levelof({1, 2}), levelof({2, 3}), levelof({3}), levelof({3, 4}), levelof({4, 5})};
    levellist cliques(2);
    cliques[0].ua1 = 3;
    cliques[0].ua2 = 5;
    cliques[1].ua1 = 1;
    cliques[1].ua2 = 3;
    compactlist(uas, cliques);
    ASSERT_EQ(uas.size(), 4u);
    EXPECT_EQ(cliques[0].ua1, 3);
    EXPECT_EQ(cliques[0].ua2, 4);
    EXPECT_EQ(cliques[1].ua1, 1);
    EXPECT_EQ(cliques[1].ua2, 2);
}

TEST(StratigraphyUnitaryCases, ClosuresFollowTheirSigns) {
    // 1 below 2 below 3; 4 apart.
    TarrayII m(5, 5, 0);
    m[1][2] = 1, m[2][1] = -1, m[2][3] = 5, m[3][2] = -5;
    auto set = [](auto f, int v, const TarrayII& a) {
        std::vector<char> r;
        f(v, r, 4, a);
        std::vector<int> out;
        for (int k = 1; k <= 4; ++k)
            if (r[z(k)]) out.push_back(k);
        return out;
    };
    EXPECT_EQ(set(findsuccessors, 1, m), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(set(findpredecessors, 3, m), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(set(findpredecessors_rev, 3, m), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(set(findsuccessors_rev, 2, m), (std::vector<int>{2, 3}));
    EXPECT_EQ(set(findsuccessors, 4, m), (std::vector<int>{4}));
}

// ---- Levels, horizons and the superposition matrix ----------------------------------

TEST(StratigraphyUnitaryCases, LevelsRangeThroughAndHorizons) {
    // t2 is missing from a2 between finds above and below it; a2, a3 and a4
    // then hold equal taxa (one local horizon, the lowest); S2's top level
    // equals S1's top level (one residual horizon, S2's).
    const Tmyarray d = chartof({{"S1", "a1", "1100"},
                                {"S1", "a2", "0010"},
                                {"S1", "a3", "0110"},
                                {"S1", "a4", "0110"},
                                {"S2", "b1", "1100"},
                                {"S2", "b2", "0.01"}});
    UAoptions o;
    o.selected = {true, true};
    Tunitary r = tomatrix(d, o);
    ASSERT_EQ(r.BGA.size(), 6u);
    EXPECT_EQ(r.BGA[4].section, 2);
    EXPECT_EQ(r.BGA[4].level, 1);
    EXPECT_EQ(r.BGA[4].gridrow, 5);
    EXPECT_EQ(r.BGA[4].levetag, 2);
    // An empty cell is an absence.
    EXPECT_TRUE(equalset(r.BGA[5].taxa, setof({4})));
    EXPECT_TRUE(equalset(r.BGA[1].taxa, setof({2, 3})));
    EXPECT_TRUE(equalset(r.BGA[1].origtaxa, setof({3})));
    std::vector<std::string> local, residual;
    for (const levelT& l : r.BGB) local.push_back(l.levelabel);
    for (const levelT& l : r.BGC) residual.push_back(l.levelabel);
    EXPECT_EQ(local, (std::vector<std::string>{"a1", "a4", "b1", "b2"}));
    EXPECT_EQ(residual, (std::vector<std::string>{"a4", "b1", "b2"}));

    // Deselecting S1 renumbers S2 as section 1.
    o.selected = {false, true};
    Tunitary s;
    s.begin(d, o);
    s.makelevels(d);
    ASSERT_EQ(s.BGA.size(), 2u);
    EXPECT_EQ(s.BGA[0].section, 1);
    EXPECT_EQ(s.numsections, 1);
    EXPECT_EQ(s.seclist[0], 2);
}

TEST(StratigraphyUnitaryCases, SuperpositionMatrixCodes) {
    // t2 above t1 in S1 and S2, t1 above t2 in S3; t3 and t4 together in
    // one sample of S1; t5 never found.
    const Tmyarray d = chartof({{"S1", "a1", "01000"},
                                {"S1", "a2", "10110"},
                                {"S2", "b1", "01000"},
                                {"S2", "b2", "10000"},
                                {"S3", "c1", "10010"},
                                {"S3", "c2", "01100"}});
    UAoptions o;
    o.selected = {true, true, true};
    Tunitary r = tomatrix(d, o);
    EXPECT_EQ(r.BGDOrig[1][2], 2);
    EXPECT_EQ(r.BGD[1][2], -1);
    EXPECT_TRUE(r.revers[1][2]);
    EXPECT_EQ(r.BGD[3][4], -1);
    EXPECT_EQ(r.BGD[4][3], -1);
    for (int t = 1; t <= 5; ++t) {
        EXPECT_EQ(r.BGD[5][z(t)], 0);
        EXPECT_EQ(r.BGD[z(t)][5], 0);
    }

    // A hard superposition wins over the data (t1 is found above t3 in S3,
    // yet t3 is given above t1); a name that is not a taxon does nothing; a
    // taxon above itself says nothing.
    o.hard = {{"t3", "t1"}, {"nobody", "t2"}, {"t4", "t4"}};
    Tunitary h = tomatrix(d, o);
    EXPECT_EQ(h.BGD[1][3], HARD);
    EXPECT_EQ(h.BGD[3][1], 0);
    EXPECT_EQ(h.BGD[4][4], -1);
    EXPECT_EQ(h.BGD[1][2], -1);
    ASSERT_TRUE(h.hardsupertaxlist);
    EXPECT_EQ(h.hardsupertaxlist->size(), 3u);
}

// ---- Cliques ---------------------------------------------------------------------

// Without hard superpositions every clique is a maximal clique of the
// co-occurrence graph. python3: networkx.find_cliques on graph14 gives
// these 20 (sorted):
TEST(StratigraphyUnitaryCases, CliquesAreMaximalCliquesOfNetworkx) {
    const std::vector<std::vector<int>> expected = {
        {1, 4},      {1, 5, 6},   {1, 6, 8},    {1, 6, 12},   {1, 8, 13},   {1, 10, 12},  {1, 12, 13},
        {2, 3, 11},  {2, 5},      {2, 7},       {2, 9},       {3, 4},       {3, 10, 12},  {3, 11, 12},
        {4, 14},     {6, 8, 9},   {6, 11, 12},  {7, 13},      {11, 12, 13}, {13, 14}};
    Tunitary r;
    r.N = 14;
    r.BGD = cooccurrence(14, graph14);
    // Every edge is a horizon (a seed).
    for (const auto& [a, b] : graph14) {
        levelT h = levelof({a, b}, 1, 1);
        h.levelabel = std::to_string(a) + "-" + std::to_string(b);
        r.BGC.push_back(h);
    }
    r.maximal_cliques(14);
    std::vector<std::vector<int>> found;
    for (const levelT& c : r.BGE) {
        std::vector<int> members;
        foreachmember(c.taxa, [&](int t) { members.push_back(t); });
        found.push_back(members);
        // A clique larger than its seed says so.
        EXPECT_EQ(c.levelabel.back() == '*', members.size() > 2) << c.levelabel;
    }
    for (const auto& c : found) EXPECT_NE(std::find(expected.begin(), expected.end(), c), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(std::unique(found.begin(), found.end()), found.end());

    // With "Skip max cliques step" the horizons are the cliques.
    r.copyBGCtoBGE();
    EXPECT_EQ(r.BGE.size(), graph14.size());
}

TEST(StratigraphyUnitaryCases, CliquesDoNotJoinAcrossAHardSuperposition) {
    Tunitary r;
    r.N = 3;
    r.BGD = cooccurrence(3, {{1, 2}, {2, 3}});
    r.BGD[1][3] = 0;
    r.BGD[3][1] = HARD;  // t1 above t3
    r.BGC = {levelof({1, 2}, 1, 1), levelof({2, 3}, 1, 2)};
    r.maximal_cliques(3);
    ASSERT_EQ(r.BGE.size(), 2u);
    EXPECT_TRUE(equalset(r.BGE[0].taxa, setof({1, 2})));
    EXPECT_TRUE(equalset(r.BGE[1].taxa, setof({2, 3})));
}

// ---- The clique graph ---------------------------------------------------------------

TEST(StratigraphyUnitaryCases, ThreeCliqueCycleLosesItsLeastCertainArc) {
    // Cliques A = {1, 2}, B = {3, 4}, C = {5, 6}. B lies above A without
    // contrary evidence (ratio 0); C above B by weight 8 against 2 (0.25);
    // A above C by weight 4 against 2 (0.5).
    Tunitary r;
    r.N = 6;
    r.BGD = cooccurrence(6, {{1, 2}, {3, 4}, {5, 6}});
    r.BGD[1][3] = 1;
    r.BGD[3][5] = 3;
    r.BGD[4][6] = 3;
    r.BGD[6][3] = 1;
    r.BGD[5][1] = 3;
    r.BGD[2][6] = 1;
    r.BGE = {levelof({1, 2}), levelof({3, 4}), levelof({5, 6})};
    EXPECT_EQ(r.makematrix_h(6), 2);
    EXPECT_EQ(r.BGF[1][2], 2147483646);
    EXPECT_EQ(r.BGF[2][3], 8);
    EXPECT_EQ(r.BGF[3][1], 4);
    EXPECT_EQ(r.BGF[1][3], -4);
    ASSERT_EQ(r.contralist.size(), 2u);
    EXPECT_EQ(r.contralist[0].cliq1, 3);
    EXPECT_EQ(r.contralist[0].cliq2, 1);
    EXPECT_EQ(r.contralist[0].arcs, (std::vector<contraarcT>{{5, 1, 3}, {6, 2, -1}}));
    EXPECT_EQ(r.connexe(6), 3);
    EXPECT_EQ(r.BGG[1][3], 0);
    EXPECT_EQ(r.BGG[3][1], 0);
    EXPECT_EQ(r.BGG[2][3], 8);
    EXPECT_EQ(r.BGG[1][2], 2147483646);
}

TEST(StratigraphyUnitaryCases, EqualWeightsEachWayCancel) {
    Tunitary r;
    r.N = 4;
    r.BGD = cooccurrence(4, {{1, 2}, {3, 4}});
    r.BGD[1][3] = 1;  // 3 above 1
    r.BGD[4][2] = 1;  // 2 above 4
    r.BGE = {levelof({1, 2}), levelof({3, 4})};
    EXPECT_EQ(r.makematrix_h(4), 1);
    EXPECT_EQ(r.BGF[1][2], 0);
    EXPECT_EQ(r.BGF[2][1], 0);
    // A hard superposition decides the pair unless the other way is hard too.
    r.BGD[4][2] = HARD;
    r.makematrix_h(4);
    EXPECT_EQ(r.BGF[1][2], -HARD);
    r.BGD[1][3] = HARD;
    r.makematrix_h(4);
    EXPECT_EQ(r.BGF[1][2], 0);
}

namespace {

// Cliques 1..M with one taxon each (taxon k in clique k) and the arcs
// (u, v): v above u.
Tunitary cliquegraph(int M, const std::vector<std::pair<int, int>>& arcs) {
    Tunitary r;
    r.N = M;
    for (int k = 1; k <= M; ++k) r.BGE.push_back(levelof({k}, 1, k));
    r.BGG = TarrayII(z(M) + 1, z(M) + 1, 0);
    for (const auto& [u, v] : arcs) {
        r.BGG[z(u)][z(v)] = 2147483646;
        r.BGG[z(v)][z(u)] = -2147483646;
    }
    return r;
}

}  // namespace

// python3: networkx.dag_longest_path_length(DiGraph(arcs)) = 3 for these arcs
// (drawn with random.seed(3), i < j, probability 0.25).
TEST(StratigraphyUnitaryCases, LongestPathAgainstNetworkx) {
    Tunitary r = cliquegraph(12, {{1, 2}, {1, 7}, {1, 8}, {1, 11}, {2, 7}, {3, 4}, {3, 8}, {4, 12}, {5, 6},
                                  {5, 7}, {7, 12}, {9, 11}, {11, 12}});
    ASSERT_EQ(r.maximumpath(12), 0);
    EXPECT_EQ(r.bghM - 1, 3);
    // The first start with a longest path (1), its first end (12), traced
    // back through the highest-numbered predecessor.
    EXPECT_EQ(r.pathmax, (std::vector<int>{1, 2, 7, 12}));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(r.BGH[z(k)][z(r.pathmax[z(k) - 1])], 1);
}

TEST(StratigraphyUnitaryCases, PathTies) {
    // Two paths of one arc: the lower start wins.
    Tunitary a = cliquegraph(4, {{3, 4}, {1, 2}});
    a.maximumpath(4);
    EXPECT_EQ(a.pathmax, (std::vector<int>{1, 2}));
    // Two ends at the same length: the lower end.
    Tunitary b = cliquegraph(3, {{1, 3}, {1, 2}});
    b.maximumpath(3);
    EXPECT_EQ(b.pathmax, (std::vector<int>{1, 2}));
    // Two equally good predecessors: the higher-numbered one.
    Tunitary c = cliquegraph(4, {{1, 2}, {1, 3}, {2, 4}, {3, 4}});
    c.maximumpath(4);
    EXPECT_EQ(c.pathmax, (std::vector<int>{1, 3, 4}));
    // No arc: no path, with the message.
    Tunitary d = cliquegraph(3, {});
    std::vector<std::string> messages;
    d.progress.message = [&](const std::string& m) { messages.push_back(m); };
    EXPECT_EQ(d.maximumpath(3), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{"No superpositions between cliques - no stratigraphic information"}));
}

TEST(StratigraphyUnitaryCases, MergeThresholdsAndUnmergedRanges) {
    // Path 1 -> 2 -> 3; clique 4 lies above clique 1 only and shares a taxon
    // with clique 2 (1 of 3 taxa in either: 33 %).
    auto make = [](double threshold) {
        Tunitary r = cliquegraph(4, {{1, 2}, {2, 3}, {1, 4}});
        r.N = 6;
        r.BGE[1].taxa = setof({2, 5});
        r.BGE[3].taxa = setof({4, 5});
        r.options.mergethreshold = threshold;
        r.maximumpath(6);
        return r;
    };
    const Tunitary merged = make(0);
    EXPECT_EQ(merged.pathmax, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(merged.BGH[2][4], 1);
    EXPECT_TRUE(merged.BGE[3].cherry);
    EXPECT_FALSE(merged.BGE[3].notmerged);

    std::vector<std::string> messages;
    Tunitary r = cliquegraph(4, {{1, 2}, {2, 3}, {1, 4}});
    r.N = 6;
    r.BGE[1].taxa = setof({2, 5});
    r.BGE[3].taxa = setof({4, 5});
    r.options.mergethreshold = 100;
    r.progress.message = [&](const std::string& m) { messages.push_back(m); };
    r.maximumpath(6);
    EXPECT_EQ(r.BGH[2][4], 0);
    EXPECT_TRUE(r.BGE[3].notmerged);
    EXPECT_EQ(r.BGE[3].ua1, 2);
    EXPECT_EQ(r.BGE[3].ua2, 3);
    EXPECT_EQ(messages, (std::vector<std::string>{"Some cliques left unconnected - compositing of sections recommended"}));

    // Between two path cliques, the position test merges whatever the
    // threshold: clique 2 lies above path clique 1 and below path clique 4
    // and shares no taxon.
    Tunitary p = cliquegraph(4, {{1, 3}, {3, 4}, {1, 2}, {2, 4}});
    p.options.mergethreshold = 100;
    p.maximumpath(4);
    EXPECT_EQ(p.pathmax, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(p.BGH[2][2], 1);
    EXPECT_FALSE(p.BGE[1].notmerged);
}

TEST(StratigraphyUnitaryCases, CliqueBelowThePathGetsTheFirstPosition) {
    // Cliques 1 and 2 both lie below clique 3: the path starts at 1 and
    // clique 2 has nothing of the path below it and the oldest path clique
    // but one above it, sharing no taxon with clique 1.
    Tunitary s = cliquegraph(4, {{1, 3}, {2, 3}, {3, 4}});
    s.maximumpath(4);
    ASSERT_EQ(s.pathmax, (std::vector<int>{1, 3, 4}));
    EXPECT_TRUE(s.BGE[1].cherry);
    EXPECT_TRUE(s.BGE[1].notmerged);
    EXPECT_EQ(s.BGE[1].ua1, 1);
    EXPECT_EQ(s.BGE[1].ua2, 1);
}

// ---- From the path to the UAs --------------------------------------------------------

TEST(StratigraphyUnitaryCases, ContinuityVirtualEdgesAndSplitting) {
    Tunitary r;
    r.N = 5;
    r.bghM = 5;
    r.BGH = TarrayII(6, 6, 0);
    r.BGH[2][1] = r.BGH[5][1] = 1;
    for (int k = 1; k <= 5; ++k) r.BGH[z(k)][2] = 1;
    r.BGH[1][3] = 1;
    r.continuity(5);
    // Taxon 1 ranges through 2..5; level 1 ({2, 3}) stays, the others
    // ({1, 2}) are equal and only the last of them stays.
    ASSERT_EQ(r.BG1.size(), 2u);
    EXPECT_TRUE(equalset(r.BG1[0].taxa, setof({2, 3})));
    EXPECT_TRUE(equalset(r.BG1[1].taxa, setof({1, 2})));

    // No contradicting superposition: no virtual edge, BGM = BG1.
    r.BGDOrig = TarrayII(6, 6, 0);
    EXPECT_EQ(r.insertedge(5), 0);
    ASSERT_EQ(r.BGM.size(), 2u);
    EXPECT_TRUE(equalset(r.BGM[1].taxa, r.BG1[1].taxa));

    // Taxon 1 seen above taxon 3 while the sequence puts 3 wholly below 1:
    // equal evidence, neighbouring UAs: each extends into the other.
    Tunitary v;
    v.N = 3;
    v.BG1 = {levelof({1}), levelof({2}), levelof({3})};
    v.BGDOrig = TarrayII(4, 4, 0);
    v.BGDOrig[2][1] = 1;
    EXPECT_EQ(v.insertedge(3), 1);
    ASSERT_EQ(v.BGM.size(), 2u);
    EXPECT_TRUE(equalset(v.BGM[0].taxa, setof({1, 2})));
    EXPECT_TRUE(equalset(v.BGM[1].taxa, setof({3})));

    // A beginning taxon (4) observed above an ending taxon (2) splits UA 2.
    Tunitary s;
    s.N = 5;
    s.BGM = {levelof({1, 2}), levelof({2, 3, 4}), levelof({4, 5})};
    s.BGD = TarrayII(6, 6, 0);
    s.BGD[2][4] = 1;
    s.BGE = {levelof({}), levelof({})};
    s.BGE[0].ua1 = s.BGE[0].ua2 = 3;
    s.BGE[1].ua1 = 1;
    s.BGE[1].ua2 = 2;
    s.residualarcs(5);
    ASSERT_EQ(s.BGI.size(), 4u);
    EXPECT_TRUE(equalset(s.BGI[1].taxa, setof({2, 3})));
    EXPECT_TRUE(equalset(s.BGI[2].taxa, setof({3, 4})));
    EXPECT_EQ(s.BGE[0].ua1, 4);
    EXPECT_EQ(s.BGE[0].ua2, 4);
    EXPECT_EQ(s.BGE[1].ua1, 1);
    EXPECT_EQ(s.BGE[1].ua2, 2);
}

TEST(StratigraphyUnitaryCases, CorrelationReproducibilityAndUaOrder) {
    Tunitary r;
    r.numsections = 1;
    r.BGI = {levelof({1}), levelof({1, 2}), levelof({2, 3}), levelof({3, 4}), levelof({4, 5})};
    auto at = [](std::initializer_list<int> taxa) { return levelof(taxa, 1, 1); };
    r.BGA = {at({3}), at({4}), at({2}), at({}), at({9})};
    r.correlate();
    EXPECT_EQ(r.BGA[0].ua1, 3);
    EXPECT_EQ(r.BGA[0].ua2, 4);
    EXPECT_EQ(r.BGA[3].ua1, 2147483647);
    EXPECT_EQ(r.BGA[3].ua2, 0);
    EXPECT_EQ(r.BGA[4].ua1, 2147483647);

    // UA 4 alone (2); UAs 3..5 overlap it (0); UAs 1..2 apart (1).
    r.BGA = {at({}), at({}), at({}), at({})};
    const int ranges[4][2] = {{4, 4}, {3, 5}, {1, 2}, {2147483647, 0}};
    for (int k = 0; k < 4; ++k) {
        r.BGA[z(k)].ua1 = ranges[k][0];
        r.BGA[z(k)].ua2 = ranges[k][1];
    }
    r.reproducibility();
    const int expected[6] = {0, 1, 1, 0, 2, 0};
    for (int u = 1; u <= 5; ++u) EXPECT_EQ(r.BGL[z(u)][1], expected[u]) << u;

    // Two UAs identified alone in one section order each other.
    r.numsections = 2;
    r.BGL = TarrayII(6, 3, 0);
    r.BGL[2][1] = r.BGL[4][1] = 2;
    r.BGL[4][2] = r.BGL[5][2] = 2;
    r.BGL[1][2] = 1;
    r.computeBp(0);
    EXPECT_EQ(r.Bp[2][4], 1);
    EXPECT_EQ(r.Bp[4][2], -1);
    EXPECT_EQ(r.Bp[4][5], 1);
    EXPECT_EQ(r.Bp[1][2], 0);
    // UA 1 and UA 3 are off the path 2 -> 4 -> 5 and incomparable with all
    // of it: UA 1 shares taxon 1 with UA 2; UA 3 shares one taxon with UA 2
    // and one with UA 4, and the first of them is its partner.
    r.reducebiozones(0);
    EXPECT_EQ(r.Bp[3][2], 10);
    EXPECT_EQ(r.Bp[2][3], 10);
    EXPECT_EQ(r.Bp[1][2], 10);
}

TEST(StratigraphyUnitaryCases, UaTablePreparationAndSort) {
    Tunitary r;
    r.BGI = {levelof({1, 2}), levelof({2, 3}), levelof({3})};
    // Taxon 4 is in no UA but in an unmerged clique over UAs 2..3; taxon 5 in nothing.
    levelT c = levelof({4});
    c.notmerged = true;
    c.ua1 = 2;
    c.ua2 = 3;
    r.BGE = {c};
    levelT seen = levelof({1, 2}, 1, 1);
    seen.origtaxa = setof({1});
    seen.ua1 = seen.ua2 = 1;
    r.BGA = {seen};
    r.prepareUA(5);
    const int expected[4][6] = {{0}, {0, 2, 3, 0, 0, 0}, {0, 0, 3, 3, 1, 0}, {0, 0, 0, 3, 1, 0}};
    for (int u = 1; u <= 3; ++u)
        for (int t = 1; t <= 5; ++t) EXPECT_EQ(r.uar2[z(u)][z(t)], expected[u][t]) << u << " " << t;

    // Sort by first and last UA with a value above 1: taxa 4 and 5 have none
    // and come last.
    const uatableview v = makeuatable(r, true);
    EXPECT_EQ(v.order[1], 1);
    EXPECT_EQ(v.order[2], 2);
    EXPECT_EQ(v.order[3], 3);
    EXPECT_TRUE((v.order[4] == 4 && v.order[5] == 5) || (v.order[4] == 5 && v.order[5] == 4));
    EXPECT_EQ(uataxa(v.uaarray, 2, 5), 2);
    // D of UA 2: taxon 3 new (1 of 2) plus taxon 1 gone (1 of 2).
    EXPECT_DOUBLE_EQ(uadissimilarity(v.uaarray, 2, 5), 1.0);
    const uatableview plain = makeuatable(r, false);
    EXPECT_EQ(plain.uaarray, r.uar2);
}

TEST(StratigraphyUnitaryCases, UaSortOrdersByFirstThenLast) {
    // Columns: 1 spans 2..3, 2 spans 1..3, 3 has nothing, 4 spans 1..1, 5 spans 2..2.
    TarrayII a(4, 6, 0);
    a[2][1] = a[3][1] = 2;
    a[1][2] = a[2][2] = a[3][2] = 3;
    a[1][4] = 2;
    a[2][5] = 2;
    a[1][3] = 1;
    const TarrayI order = uasort(a, 3, 5);
    EXPECT_EQ(order, TarrayI::fromValues({4, 2, 5, 1, 3}));
}

// ---- Z4 cycles ------------------------------------------------------------------------

// R igraph: subgraph_isomorphisms(make_ring(4), g, induced = TRUE) on graph14
// gives 80 mappings (8 per cycle): 10 cycles, through the taxa
//   Z = 4 4 2 3 2 6 1 2 2 1 5 2 5 1
TEST(StratigraphyUnitaryCases, Z4CyclesAgainstIgraph) {
    Tunitary r;
    r.N = r.numspecies = 14;
    r.BGD = cooccurrence(14, graph14);
    r.computeZ4();
    EXPECT_EQ(r.z4count, 10);
    const long long Z[15] = {0, 4, 4, 2, 3, 2, 6, 1, 2, 2, 1, 5, 2, 5, 1};
    for (int t = 1; t <= 14; ++t) EXPECT_EQ(r.z4pertaxon[z(t)], Z[t]) << t;
    // Each listed ring i, j, l, m: i the smallest, edges i-j, j-l, l-m, m-i,
    // no diagonal.
    ASSERT_EQ(r.z4list.size(), 10u);
    for (const auto& c : r.z4list) {
        EXPECT_LT(c[0], c[1]);
        EXPECT_LT(c[0], c[2]);
        EXPECT_LT(c[1], c[3]);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(r.BGD[z(c[z(k)])][z(c[z((k + 1) % 4)])], -1);
        EXPECT_NE(r.BGD[z(c[0])][z(c[2])], -1);
        EXPECT_NE(r.BGD[z(c[1])][z(c[3])], -1);
    }
    // Saturation: 10 of C(7, 2)^2 = 441.
    EXPECT_DOUBLE_EQ(r.z4saturation, 10.0 / 441.0);

    // The clique statistics sum Z over a clique's taxa.
    r.BGE = {levelof({6, 11, 12})};
    r.BGDOrig = r.BGD;
    r.revers = TarrayBB(15, 15, 0);
    const std::vector<cliquestats> s = cliquestatistics(r);
    EXPECT_EQ(s[1].n, 3);
    EXPECT_EQ(s[1].Z, 6 + 5 + 2);
}

TEST(StratigraphyUnitaryCases, Z4RingAndSaturationAgainstBinomials) {
    // A-B, B-C, C-D, D-A without diagonals: one cycle, listed as A, B, C, D.
    Tunitary r;
    r.N = r.numspecies = 4;
    r.BGD = cooccurrence(4, {{1, 2}, {2, 3}, {3, 4}, {4, 1}});
    r.computeZ4();
    EXPECT_EQ(r.z4count, 1);
    EXPECT_EQ(r.z4list, (std::vector<std::array<int, 4>>{{1, 2, 3, 4}}));
    EXPECT_DOUBLE_EQ(r.z4saturation, 1.0);
    // Fewer than 4 taxa: no index.
    Tunitary s;
    s.N = s.numspecies = 3;
    s.BGD = cooccurrence(3, {{1, 2}, {2, 3}});
    s.computeZ4();
    EXPECT_EQ(s.z4saturation, MISSING);
    // The largest number of Z4 cycles, C(N/2, 2)^2 for even N and
    // C((N - 1)/2, 2) C((N + 1)/2, 2) for odd N, reached by the complete
    // bipartite graph with halves as equal as possible.
    auto C2 = [](long long k) { return k * (k - 1) / 2; };
    for (int n = 4; n <= 11; ++n) {
        Tunitary b;
        b.N = b.numspecies = n;
        std::vector<std::pair<int, int>> edges;
        for (int i = 1; i <= n / 2; ++i)
            for (int j = n / 2 + 1; j <= n; ++j) edges.push_back({i, j});
        b.BGD = cooccurrence(n, edges);
        b.computeZ4();
        const long long most = n % 2 == 0 ? C2(n / 2) * C2(n / 2) : C2((n - 1) / 2) * C2((n + 1) / 2);
        EXPECT_EQ(b.z4count, most) << n;
        EXPECT_DOUBLE_EQ(b.z4saturation, 1.0) << n;
    }
}

TEST(StratigraphyUnitaryCases, Z4ListTruncationAsksOnce) {
    // The complete bipartite graph K(15, 15): C(15, 2)^2 = 11025 cycles.
    Tunitary r;
    r.N = r.numspecies = 30;
    std::vector<std::pair<int, int>> edges;
    for (int i = 1; i <= 15; ++i)
        for (int j = 16; j <= 30; ++j) edges.push_back({i, j});
    r.BGD = cooccurrence(30, edges);
    int asked = 0;
    r.progress.askyesno = [&](const std::string& q) {
        EXPECT_EQ(q, "Truncate list after 10000 cycles, to save memory?");
        ++asked;
        return true;
    };
    r.computeZ4();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.z4count, 105 * 105);
    EXPECT_EQ(r.z4list.size(), 10000u);
    r.progress.askyesno = [](const std::string&) { return false; };
    r.computeZ4();
    EXPECT_EQ(r.z4list.size(), 105u * 105u);
}

// ---- Section similarities ------------------------------------------------------------

// R vegan: x <- rbind(S1 = c(1,1,1,0,0,0), S2 = c(1,0,0,1,1,0), S3 = rep(1, 6),
//   S4 = rep(0, 6), S5 = c(0,1,1,0,0,1)); trunc(100 * (1 - vegdist(x, "jaccard",
//   binary = TRUE)) + 1e-9) gives S1-S2 20, S1-S3 50, S2-S3 50, S1-S5 50,
//   S3-S5 50, S2-S5 0 and 0 against the empty S4 (vegan's distance 1).
TEST(StratigraphyUnitaryCases, SectionSimilarityAgainstVegan) {
    // Empty cells and "?" are absences; the sections' taxa are the union of
    // their rows.
    const Tmyarray d = chartof({{"S1", "a1", "110.00"},
                                {"S1", "a2", "011000"},
                                {"S2", "b1", "100100"},
                                {"S2", "b2", "000110"},
                                {"S3", "c1", "111111"},
                                {"S4", "d1", "0.0000"},
                                {"S5", "e1", "011001"}});
    std::vector<secsimrow> rows = sectionsimilarity(d);
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_GE(rows[k - 1].percent, rows[k].percent);
    std::map<std::string, std::pair<int, int>> expected = {
        {"S1S2", {1, 20}}, {"S1S3", {3, 50}}, {"S2S3", {3, 50}}, {"S1S5", {2, 50}}, {"S3S5", {3, 50}},
        {"S2S5", {0, 0}},  {"S1S4", {0, 0}},  {"S2S4", {0, 0}},  {"S3S4", {0, 0}},  {"S4S5", {0, 0}}};
    for (const secsimrow& s : rows) {
        const auto it = expected.find(s.a + s.b);
        ASSERT_NE(it, expected.end()) << s.a << s.b;
        EXPECT_EQ(s.common, it->second.first) << s.a << s.b;
        EXPECT_EQ(s.percent, it->second.second) << s.a << s.b;
        expected.erase(it);
    }
    // Two sections without any taxon: 0, not a division by zero.
    const Tmyarray e = chartof({{"A", "a", "00"}, {"B", "b", "0."}});
    rows = sectionsimilarity(e);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].percent, 0);
}

// Every pair of runs is a row of the table: runs of alternating sections
// are listed up to the limit, and one run more is refused at once with the
// counts, where 200,000 runs held the window for most of a minute.
TEST(StratigraphyUnitaryCases, SectionSimilarityRefusesTooManyPairs) {
    std::vector<std::array<std::string, 3>> rows;
    for (int r = 0; r < maxsimilaritysections; ++r)
        rows.push_back({r % 2 ? "B" : "A", "r" + std::to_string(r), r % 3 == 0 ? "100" : r % 3 == 1 ? "010" : "011"});
    std::vector<secsimrow> listed = sectionsimilarity(chartof(rows));
    ASSERT_EQ(static_cast<long long>(listed.size()), maxsectionpairs);
    // Runs 0 and 6 hold the same taxon; runs 0 and 1 none in common; runs 1
    // and 2 one of two.
    EXPECT_EQ(listed.front().percent, 100);
    EXPECT_EQ(listed.back().percent, 0);
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const secsimrow& s) { return s.percent == 50; }),
              [&] {
                  long long n = 0;
                  for (int i = 0; i < maxsimilaritysections; ++i)
                      for (int j = i + 1; j < maxsimilaritysections; ++j) n += (i % 3 != 0 && j % 3 != 0 && i % 3 != j % 3);
                  return n;
              }());
    // The last run is of A (row 1414): B and A make two runs more.
    rows.push_back({"B", "last", "100"});
    rows.push_back({"A", "last", "100"});
    try {
        sectionsimilarity(chartof(rows));
        ADD_FAILURE() << "1417 runs were listed";
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "1417 runs of sections make 1003236 pairs, too many to list: select at most 1415 runs of sections");
    }
}

TEST(StratigraphyUnitaryCases, Sort4IsDescending) {
    TarrayD a = TarrayD::fromValues({3, 9, 1, 9, 5, 0, 7}), b = TarrayD::fromValues({1, 2, 3, 4, 5, 6, 7});
    TarrayD c = b, d = b;
    sort4(7, a, b, c, d);
    EXPECT_EQ(a, TarrayD::fromValues({9, 9, 7, 5, 3, 1, 0}));
    EXPECT_EQ(b[3], 7);
    EXPECT_EQ(b[7], 6);
    EXPECT_TRUE((b[1] == 2 && b[2] == 4) || (b[1] == 4 && b[2] == 2));
    EXPECT_EQ(b, c);
}

// ---- Taxon tables ----------------------------------------------------------------------

TEST(StratigraphyUnitaryCases, CooccurrencesFrequenciesAndDiachronism) {
    // t3 and t4 above t1 and t2 in S1; t2 and t3 together above t1 in S2.
    // The UAs are {t1, t2}, {t2, t3}, {t3, t4}.
    const Tmyarray d = chartof({{"S1", "a1", "0011"},
                                {"S1", "a2", "1100"},
                                {"S2", "b1", "0110"},
                                {"S2", "b2", "1000"}});
    UAoptions o;
    o.selected = {true, true};
    Tunitary r;
    r.compute(d, o);
    ASSERT_EQ(r.BGI.size(), 3u);
    EXPECT_TRUE(equalset(r.BGI[1].taxa, setof({2, 3})));
    const std::vector<cooccurrow> rows = cooccurrences(r);
    const auto pair21 = std::find_if(rows.begin(), rows.end(), [](const cooccurrow& c) { return c.A == 2 && c.B == 1; });
    ASSERT_NE(pair21, rows.end());
    EXPECT_EQ(pair21->c, 1);
    EXPECT_EQ(pair21->s, 1);
    EXPECT_EQ(pair21->firstlabel, "a2");
    EXPECT_TRUE(pair21->superposed);
    EXPECT_EQ(taxonfrequencies(r), (std::vector<int>{0, 2, 2, 2, 1}));
    // t1 first appears in UA 1 in both sections: no spread, section 1 shown.
    const diachronrow d1 = diachronism(r, 1);
    EXPECT_TRUE(d1.shown);
    EXPECT_EQ(d1.fadmin.ua1, 1);
    EXPECT_EQ(d1.fadmin.section, 1);
    EXPECT_EQ(d1.Da, 0);
    // t3: UA 3 in S1, UA 2 in S2.
    const diachronrow d3 = diachronism(r, 3);
    EXPECT_EQ(d3.fadmin.ua1, 2);
    EXPECT_EQ(d3.fadmin.section, 2);
    EXPECT_EQ(d3.fadmax.ua2, 3);
    EXPECT_EQ(d3.fadmax.section, 1);
    EXPECT_EQ(d3.Da, 1);
    EXPECT_EQ(d3.Dd, 1);
    EXPECT_EQ(d3.Dt, 2);
    // The distribution of t3: observed alone in UA 3 in S1 and UA 2 in S2.
    EXPECT_EQ(distributioncode(r, 3, 1, 3), 2);
    EXPECT_EQ(distributioncode(r, 3, 2, 2), 2);
    EXPECT_EQ(distributioncode(r, 3, 2, 3), 1);
    EXPECT_EQ(distributioncode(r, 3, 1, 1), 0);
    // Real arcs: t1 only in UA 1, t3 only in UA 2, t3 found above t1.
    EXPECT_EQ(realarcs(r, 1), 1);
}

// ---- Table files -----------------------------------------------------------------------

TEST(StratigraphyUnitaryCases, TableTextRoundTripAndReading) {
    const std::vector<std::vector<std::string>> rows = {
        {"Globigerina bulloides", "Orbulina universa"}, {"", "t2"}, {"", ""}, {"t4", ""}, {"", ""}};
    const std::string text = tabletext(rows, 2);
    EXPECT_EQ(text, "Globigerina bulloides\tOrbulina universa\t\r\n.\tt2\t\r\n.\t.\t\r\nt4\t.\t\r\n");
    const tablecells back = readtabletext(text, 2);
    EXPECT_EQ(back.endrow, 5);
    ASSERT_EQ(back.cells.size(), 4u);
    EXPECT_EQ(back.cells[0], (std::vector<std::string>{"Globigerina bulloides", "Orbulina universa"}));
    EXPECT_EQ(back.cells[1], (std::vector<std::string>{"", "t2"}));
    EXPECT_EQ(back.cells[3], (std::vector<std::string>{"t4", ""}));

    // LF and CR line ends both start rows; the last cell of a file without
    // a line end is kept; extra cells are dropped; runs of TABs make no
    // empty cells.
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> cells;
        int endrow;
    };
    const Case cases[] = {
        {"a\tb\nc\td", {{"a", "b"}, {"c", "d"}}, 2},
        {"a\tb\rc\td\r", {{"a", "b"}, {"c", "d"}}, 3},
        {"a\t\tb\tx\ty\r\n", {{"a", "b"}}, 2},
        {"\r\n\r\nz\t.", {{}, {}, {"z", ""}}, 3},
    };
    for (const Case& c : cases) {
        const tablecells t = readtabletext(c.text, 2);
        EXPECT_EQ(t.cells, c.cells) << c.text;
        EXPECT_EQ(t.endrow, c.endrow) << c.text;
    }
}
