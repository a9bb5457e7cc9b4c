#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graph/grtps.h"
#include "grtesthelp.h"
#include "numlib/nlmessage.h"
#include "numlib/tps.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {
struct landmarks {
    TarrayD sx, sy, tx, ty;
    int n() const { return static_cast<int>(sx.count()); }
};

landmarks make(const std::vector<std::array<double, 4>>& rows) {
    landmarks l{TarrayD(1), TarrayD(1), TarrayD(1), TarrayD(1)};
    for (const auto& r : rows) {
        l.sx.storage().push_back(r[0]);
        l.sy.storage().push_back(r[1]);
        l.tx.storage().push_back(r[2]);
        l.ty.storage().push_back(r[3]);
    }
    return l;
}

void plot(grcontext& g, const landmarks& l, bool colour, double x0, double y0, double x1, double y1, int m) {
    plottpsgrid(g, l.sx, l.sy, l.tx, l.ty, l.n(), colour, x0, y0, x1, y1, m);
}

// Records the library's messages for the life of the object.
struct messages {
    std::vector<std::string> texts;
    NlMessageSink previous;
    messages() { previous = setNlMessageSink([this](const std::string& m) { texts.push_back(m); }); }
    ~messages() { setNlMessageSink(previous); }
};

const landmarks sixR = make({{0, 0, 0.2, -0.1},
                             {4, 0, 4.1, 0.3},
                             {4, 3, 3.7, 3.2},
                             {0, 3, -0.3, 2.9},
                             {2, 1.5, 2.4, 1.2},
                             {1, 2.5, 1.0, 2.9}});
}  // namespace

TEST(GraphTps, MappedNodesAgainstSciPy) {
    testgraph t;
    plot(*t, sixR, false, -0.5, -0.5, 4.5, 3.5, 4);
    ASSERT_EQ(t->grobjects.size(), 9u);
    // Python: RBFInterpolator(src, tgt, kernel='thin_plate_spline', degree=1) at the
    // nodes (x0 + i (x1 - x0)/3, y0 + j (y1 - y0)/3), i, j = 0..3, in row order i.
    const double want[16][2] = {
        {-0.31961544664551084, -0.6263458081137845}, {-0.4488456614150657, 0.6888500904556786},
        {-0.6737885640916026, 1.9933886111793666},   {-0.9717272820003777, 3.188830000758297},
        {1.5333094512860237, -0.6012497537128902},   {1.5260546612458084, 0.6571389051778217},
        {1.2958973716575553, 2.4327971733094027},    {0.8896802294339907, 3.7862099418745636},
        {3.153077709858521, -0.4477689737504651},    {3.166765102006669, 0.6311474513149601},
        {2.972434078534319, 2.100201948442815},      {2.569524229480986, 3.722419651729615},
        {4.554003288988367, -0.007825588549820406},  {4.462855603298868, 1.1415326820008298},
        {4.290012116874926, 2.402946609117355},      {4.015333219859974, 3.8093421752127816}};
    auto node = [&](int i, int j) { return want[i * 4 + j]; };
    // Cell (i, j) is appended as number 3 i + j with corners (i,j), (i+1,j), (i+1,j+1), (i,j+1).
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const grobject& c = t->grobjects[3 * i + j];
            ASSERT_EQ(c.otyp, otype::Polygon);
            ASSERT_EQ(c.pointcount(), 4u);
            const int ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR((*c.pointlistx)[k], node(ci[k], cj[k])[0], 1e-10) << i << j << k;
                EXPECT_NEAR((*c.pointlisty)[k], node(ci[k], cj[k])[1], 1e-10) << i << j << k;
            }
            EXPECT_EQ(c.tag, 0);
            EXPECT_EQ(c.Color, 0xFF0000FFu);
            EXPECT_EQ(c.fillColor, 0u);
            EXPECT_TRUE(c.force_nofill);
            EXPECT_TRUE(c.colormapped);
        }
    }
    EXPECT_FALSE(t->colorscale);
}

TEST(GraphTps, ExpansionFactors) {
    testgraph t;
    t->colorscale = false;
    plot(*t, sixR, true, -0.5, -0.5, 4.5, 3.5, 4);
    // Python: |det| of the central-difference Jacobian of the same interpolant
    // at the centre of cell (1, 1) -> 1.2321157246137089
    EXPECT_NEAR(t->grobjects[4].fillValue, 1.2321157246137089, 1e-8);
    EXPECT_TRUE(t->colorscale);
    EXPECT_EQ(t->colorscaletitle, QStringLiteral("Expansion"));
    EXPECT_EQ(t->grobjects[4].fillColor, 0xFF808080u);
    EXPECT_FALSE(t->grobjects[4].force_nofill);
    double lo = 1e300, hi = -1e300;
    for (const grobject& o : t->grobjects) {
        lo = std::min(lo, o.fillValue);
        hi = std::max(hi, o.fillValue);
    }
    // The limits also cover the last row and column of nodes, which have no cell.
    EXPECT_LE(t->colorscalemin, lo);
    EXPECT_GE(t->colorscalemax, hi);

    // Identity, scaling by 2 and a three-landmark affine map.
    const struct {
        landmarks l;
        double e;
    } cases[] = {
        {make({{0, 0, 0, 0}, {3, 0, 3, 0}, {0, 2, 0, 2}, {1, 1, 1, 1}, {2, 3, 2, 3}}), 1},
        {make({{0, 0, 0, 0}, {3, 0, 6, 0}, {0, 2, 0, 4}, {1, 1, 2, 2}, {2, 3, 4, 6}}), 4},
        {make({{0, 0, 1, 1}, {1, 0, 3, 1.5}, {0, 1, 0.5, 4}}), std::fabs(2 * 3 - 0.5 * -0.5)},
    };
    for (const auto& c : cases) {
        testgraph g;
        plot(*g, c.l, true, 0, 0, 3, 3, 5);
        ASSERT_EQ(g->grobjects.size(), 16u);
        for (const grobject& o : g->grobjects) EXPECT_NEAR(o.fillValue, c.e, 1e-9);
        EXPECT_NEAR(g->colorscalemin, c.e, 1e-9);
        EXPECT_NEAR(g->colorscalemax, c.e, 1e-9);
    }
    // The identity leaves the regular grid: node (1, 2) of m = 4 over 0..3 is (1, 2).
    testgraph id;
    plot(*id, cases[0].l, false, 0, 0, 3, 3, 4);
    EXPECT_NEAR((*id->grobjects[3 * 1 + 2].pointlistx)[0], 1, 1e-12);
    EXPECT_NEAR((*id->grobjects[3 * 1 + 2].pointlisty)[0], 2, 1e-12);
}

TEST(GraphTps, UnsolvableSystemAddsNoCellsAndReportsOnce) {
    const landmarks coincident = make({{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 0, 1.2, 0.1}, {0, 1, 0, 1}});
    const landmarks collinear = make({{0, 0, 0, 0}, {1, 1, 1, 1.1}, {2, 2, 2, 2}, {3, 3, 3.2, 3}});
    const landmarks two = make({{0, 0, 0, 0}, {1, 0, 1, 1}});
    for (const landmarks* l : {&coincident, &collinear, &two}) {
        messages log;
        testgraph t;
        plot(*t, *l, true, 0, 0, 1, 1, 5);
        EXPECT_TRUE(t->grobjects.empty());
        ASSERT_EQ(log.texts.size(), 1u);
        EXPECT_EQ(log.texts[0], tpsunsolvablemessage);
        // Re-plots of the same landmarks stay silent and still add nothing.
        plot(*t, *l, true, 0, 0, 1, 1, 5);
        plot(*t, *l, false, 0, 0, 1, 1, 8);
        EXPECT_TRUE(t->grobjects.empty());
        EXPECT_EQ(log.texts.size(), 1u);
        // A good configuration in between, and the failure is news again.
        plot(*t, sixR, false, 0, 0, 1, 1, 3);
        EXPECT_EQ(t->grobjects.size(), 4u);
        plot(*t, *l, true, 0, 0, 1, 1, 5);
        EXPECT_EQ(log.texts.size(), 2u);
        EXPECT_EQ(t->grobjects.size(), 4u);
    }
}
