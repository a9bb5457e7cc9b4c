#include <gtest/gtest.h>

#include <cmath>

#include "graph/grrose.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {
std::vector<const grobject*> ofkind(const grcontext& g, otype kind) {
    std::vector<const grobject*> v;
    for (const grobject& o : g.grobjects)
        if (o.otyp == kind) v.push_back(&o);
    return v;
}
}  // namespace

TEST(GraphRose, CountsEdgesAndLargest) {
    testgraph t;
    int largest = -1;
    // Indices trunc(4v/360) = 0, 0, 1, 3, 4 -> 3: counts 2, 1, 0, 2.
    const TarrayD a = TarrayD::fromValues({0, 45, 90, 359, 360});
    plotrose(*t, a, 4, false, false, false, true, true, true, largest);
    EXPECT_EQ(largest, 2);
    EXPECT_TRUE(t->grobjects.empty()) << "draw off appends nothing";

    plotrose(*t, a, 4, false, false, true, true, false, false, largest);
    const auto s = ofkind(*t, otype::Sector);
    ASSERT_EQ(s.size(), 4u);  // the empty sector gets its wedge too
    const double counts[4] = {2, 1, 0, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s[i]->a1, 90.0 * i);
        EXPECT_EQ(s[i]->a2, 90.0 * (i + 1));
        EXPECT_EQ(s[i]->r, counts[i]);
        EXPECT_EQ(s[i]->tag, 1);
        EXPECT_EQ(s[i]->Color, 0xFFD2B48Cu);
    }
    EXPECT_TRUE(ofkind(*t, otype::Polyline).empty());
}

TEST(GraphRose, LabelsEqualAreaAndStrayAngles) {
    testgraph t;
    int largest = 0;
    TarrayD a(1);
    for (int i = 0; i < 9; ++i) a.storage().push_back(10);  // sector 1
    for (double v : {80.0, 150.0, 220.0, 300.0}) a.storage().push_back(v);
    // Not directions in 0..360: left out, not counted in a foreign sector.
    for (double v : {-0.5, 361.0, MISSING}) a.storage().push_back(v);
    plotrose(*t, a, 5, true, true, true, true, false, true, largest);
    EXPECT_EQ(largest, 9);
    const auto s = ofkind(*t, otype::Sector);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0]->r, 3);  // sqrt(9)
    EXPECT_EQ(s[4]->r, 1);
    // Half labels with s = 5: sectors 1 and 2 only.
    const auto texts = ofkind(*t, otype::TxtCenter);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, QStringLiteral("9"));
    EXPECT_EQ(texts[1]->text, QStringLiteral("1"));
}

TEST(GraphRose, DensityCurveAgainstR) {
    testgraph t;
    int largest = 0;
    const TarrayD a = TarrayD::fromValues({10, 25, 40, 44, 70, 95, 130, 200, 210, 215, 300, 350, 355});
    plotrose(*t, a, 8, false, false, true, false, true, false, largest);
    ASSERT_EQ(t->grobjects.size(), 1u);
    const grobject& c = t->grobjects[0];
    ASSERT_EQ(c.otyp, otype::Polyline);
    ASSERT_EQ(c.pointcount(), 100u);
    EXPECT_EQ(c.Color, 0xFF800000u);
    EXPECT_EQ(c.tag, 1);
    EXPECT_EQ(c.width, -1);
    // R: h <- bw.nrd0(v); hk <- h/1.5; T <- 13*360/8; th <- (j-1)*2*pi/99
    //    d <- acos(cos(th)*cos(v*pi/180) + sin(th)*sin(v*pi/180))*180/pi
    //    r <- T*sum(exp(-0.5*(d/hk)^2))/(hk*13*sqrt(2*pi)); c(r*cos(th), r*sin(th))
    const struct {
        int j;
        double x, y;
    } want[] = {{1, 2.3834462731718986, 0},
                {25, 0.08872799874713129, 1.86262991906174946},
                {50, -1.29086873564344784, 0.04097722769663039},
                {100, 2.3834462731718995, 0}};
    for (const auto& w : want) {
        EXPECT_NEAR((*c.pointlistx)[w.j - 1], w.x, 1e-12) << w.j;
        EXPECT_NEAR((*c.pointlisty)[w.j - 1], w.y, 1e-12) << w.j;
    }

    // Equal area: the radius is the square root. R: sqrt(r) at j = 25 -> 1.36555557898734614
    testgraph e;
    plotrose(*e, a, 8, true, false, true, false, true, false, largest);
    const grobject& ce = e->grobjects[0];
    EXPECT_NEAR(std::hypot((*ce.pointlistx)[24], (*ce.pointlisty)[24]), 1.36555557898734614, 1e-12);
}

TEST(GraphRose, NoDensityWithoutSpreadOrAngles) {
    for (const TarrayD& a : {TarrayD(1), TarrayD::fromValues({30}), TarrayD::fromValues({30, 30, 30})}) {
        testgraph t;
        int largest = -1;
        plotrose(*t, a, 6, false, false, true, true, true, false, largest);
        EXPECT_EQ(ofkind(*t, otype::Sector).size(), 6u);
        EXPECT_TRUE(ofkind(*t, otype::Polyline).empty());
        EXPECT_EQ(largest, static_cast<int>(a.count()));
    }
}
