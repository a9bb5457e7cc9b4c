#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "graph/grmst.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {
const double M = MISSING;

// Euclidean distance matrix indexed from 0.
TarrayDD distances0(const std::vector<std::array<double, 2>>& p) {
    const std::size_t n = p.size();
    TarrayDD d(n, n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) d[i][j] = std::hypot(p[i][0] - p[j][0], p[i][1] - p[j][1]);
    return d;
}

std::vector<std::pair<int, int>> pairsof(const std::vector<mstedge>& tree) {
    std::vector<std::pair<int, int>> v;
    for (const mstedge& e : tree) v.emplace_back(e.i, e.j);
    return v;
}

std::vector<mstedge> treeof(const std::vector<std::array<double, 2>>& p) {
    std::vector<std::int32_t> parent;
    std::vector<mstedge> edges, tree;
    minspantree(static_cast<int>(p.size()), distances0(p), parent, edges, tree);
    return tree;
}
}  // namespace

TEST(GraphMst, TieOrderOfTheHeapSort) {
    using P = std::vector<std::pair<int, int>>;
    // Unit square: the sides sort as (0,1), (2,3), (0,2), (1,3), so the tree
    // is (0,1), (2,3), (0,2), not the (0,1), (0,2), (1,3) of a stable sort.
    const std::vector<std::array<double, 2>> square = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::vector<std::int32_t> parent;
    std::vector<mstedge> edges, tree;
    minspantree(4, distances0(square), parent, edges, tree);
    ASSERT_EQ(edges.size(), 6u);
    EXPECT_EQ(pairsof({edges.begin(), edges.begin() + 4}), (P{{0, 1}, {2, 3}, {0, 2}, {1, 3}}));
    EXPECT_EQ(pairsof(tree), (P{{0, 1}, {2, 3}, {0, 2}}));
    EXPECT_EQ(parent, (std::vector<std::int32_t>{0, 0, 0, 2}));
    for (std::size_t i = 1; i < edges.size(); ++i) EXPECT_LE(edges[i - 1].length, edges[i].length);

    EXPECT_EQ(pairsof(treeof({{0, 0}, {1, 0}, {2, 0}, {3, 0}})), (P{{2, 3}, {0, 1}, {1, 2}}));
    const auto tri = treeof({{0, 0}, {1, 0}, {0, 2}});
    EXPECT_EQ(pairsof(tri), (P{{0, 1}, {0, 2}}));
    EXPECT_EQ(tri[0].length, 1);
    EXPECT_EQ(tri[1].length, 2);
    EXPECT_TRUE(treeof({{4, 4}}).empty());
    EXPECT_TRUE(treeof({}).empty());
}

TEST(GraphMst, TotalLengthAgainstSciPy) {
    // Python: rng = np.random.default_rng(18); P = np.round(rng.uniform(0, 10, size=(15, 2)), 3)
    //         minimum_spanning_tree(cdist(P, P)).sum() -> 27.0125430307105
    const std::vector<std::array<double, 2>> p = {
        {3.993, 7.174}, {2.808, 0.827}, {9.698, 5.639}, {6.443, 5.769}, {4.754, 1.224},
        {3.136, 7.362}, {9.074, 8.886}, {9.483, 0.254}, {7.38, 6.726},  {6.252, 6.376},
        {1.263, 6.262}, {7.871, 0.074}, {9.21, 1.306},  {3.757, 5.507}, {6.083, 5.494}};
    // The background use: the tree computed off the interface thread.
    std::vector<mstedge> tree;
    std::thread worker([&] { tree = treeof(p); });
    worker.join();
    ASSERT_EQ(tree.size(), 14u);
    double total = 0;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        total += tree[i].length;
        if (i > 0) {
            EXPECT_LE(tree[i - 1].length, tree[i].length);
        }
    }
    EXPECT_NEAR(total, 27.0125430307105, 1e-12);
}

TEST(GraphMst, PlotmstSkipsMissingRowsAndSwaps) {
    testgraph t;
    const TarrayD x = TarrayD::fromValues({0, 5, 1, 0});
    const TarrayD y = TarrayD::fromValues({0, 5, 0, 2});
    TarrayD xm = x;
    xm[2] = M;
    plotmst(*t, xm, y, 4, TarrayDD(), false, true);
    ASSERT_EQ(t->grobjects.size(), 2u);
    for (const grobject& o : t->grobjects) {
        EXPECT_EQ(o.otyp, otype::Line);
        EXPECT_EQ(o.tag, 1);
        EXPECT_EQ(o.Color, 0xFF808080u);
        EXPECT_EQ(o.width, -1);
    }
    // Kept points (0,0), (1,0), (0,2) mirrored: lines (0,0)-(0,1) and (0,0)-(2,0).
    EXPECT_EQ(t->grobjects[0].x2, 0);
    EXPECT_EQ(t->grobjects[0].y2, 1);
    EXPECT_EQ(t->grobjects[1].x2, 2);
    EXPECT_EQ(t->grobjects[1].y2, 0);

    testgraph one, two;
    plotmst(*one, x, y, 1, TarrayDD(), false, false);
    EXPECT_TRUE(one->grobjects.empty());
    plotmst(*two, x, y, 2, TarrayDD(), false, false);
    EXPECT_EQ(two->grobjects.size(), 1u);
}

TEST(GraphMst, GivenMatrixFollowsTheOriginalRows) {
    // Rows 1..4, row 2 without x. The given distances belong to the rows:
    // among rows 1, 3, 4 the tree is 1-4 (1) and 3-4 (2). Reading the matrix
    // in keeping order would take rows 1, 2, 3 instead and join 1-4 and 1-3.
    const TarrayD x = TarrayD::fromValues({0, M, 10, 20});
    const TarrayD y = TarrayD::fromValues({0, 1, 0, 0});
    TarrayDD d(5, 5, 9.0);
    auto set = [&](int a, int b, double v) { d[a][b] = d[b][a] = v; };
    set(1, 3, 5);
    set(1, 4, 1);
    set(3, 4, 2);
    testgraph t;
    plotmst(*t, x, y, 4, d, true, false);
    ASSERT_EQ(t->grobjects.size(), 2u);
    EXPECT_EQ(t->grobjects[0].x1, 0);
    EXPECT_EQ(t->grobjects[0].x2, 20);
    EXPECT_EQ(t->grobjects[1].x1, 10);
    EXPECT_EQ(t->grobjects[1].x2, 20);
}
