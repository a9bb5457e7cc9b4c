#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "graph/grconfellipse.h"
#include "graph/grgroups.h"
#include "numlib/nlmessage.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {

struct pt {
    double x, y;
};

// Columns of one sheet selection: values from row 1, group codes, colours.
struct rows {
    TarrayD x, y;
    TarrayI groups;
    TarrayCol colours;
    rows(const std::vector<pt>& p, const std::vector<int>& g, TColor colour = 0xFF00FF00u) {
        x.setlength(p.size() + 1);
        y.setlength(p.size() + 1);
        groups.setlength(p.size() + 1);
        colours.setlength(p.size() + 1, colour);
        for (std::size_t i = 0; i < p.size(); ++i) {
            x[i + 1] = p[i].x;
            y[i + 1] = p[i].y;
            groups[i + 1] = g.empty() ? 1 : g[i];
        }
    }
};

std::vector<pt> corners(const grobject& o) {
    std::vector<pt> v;
    for (std::size_t i = 0; i < o.pointcount(); ++i) v.push_back({(*o.pointlistx)[i], (*o.pointlisty)[i]});
    return v;
}

void expectcorners(const grobject& o, const std::vector<pt>& want) {
    const std::vector<pt> got = corners(o);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << "corner " << i;
        EXPECT_EQ(got[i].y, want[i].y) << "corner " << i;
    }
}

int count(const grcontext& g, otype kind) {
    int n = 0;
    for (const grobject& o : g.grobjects) n += o.otyp == kind;
    return n;
}

}  // namespace

TEST(GraphGroups, HullMatchesScipyInGeneralPosition) {
    // SciPy: scipy.spatial.ConvexHull(np.array(points)).vertices, which lists
    // the corners counter-clockwise; rotated here to start at the lowest point.
    struct {
        std::vector<double> x, y;
        std::vector<std::size_t> hull;
    } cases[] = {
        {{0.3, 2.5, 4.1, 3.3, 1.7, 0.2, 2.2, 3.0, 1.1},
         {1.2, 0.1, 1.9, 4.2, 3.1, 3.9, 2.0, 1.1, 0.4},
         {1, 2, 3, 5, 0, 8}},
        {{-1.5, 0.75, 2.25, 1.0, -0.5, 0.1, 0.4, -1.2, 1.9, 0.0},
         {0.25, -2.0, 0.5, 2.75, 1.5, 0.2, -0.6, -1.1, -1.3, 0.9},
         {1, 8, 2, 3, 4, 0, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gifthull(c.x, c.y), c.hull);
        // The builder gives the same corners, as a Polygon in layer 0.
        std::vector<pt> p;
        for (std::size_t i = 0; i < c.x.size(); ++i) p.push_back({c.x[i], c.y[i]});
        rows r(p, {});
        testgraph t;
        plothulls(*t, r.x, r.y, r.groups, 1, r.colours, false);
        ASSERT_EQ(t->grobjects.size(), 1u);
        const grobject& o = t->grobjects[0];
        EXPECT_EQ(o.otyp, otype::Polygon);
        EXPECT_EQ(o.tag, 0);
        EXPECT_EQ(o.Color, 0xFF00FF00u);
        EXPECT_EQ(o.fillColor, 0u);
        std::vector<pt> want;
        for (std::size_t k : c.hull) want.push_back(p[k]);
        expectcorners(o, want);
    }
}

TEST(GraphGroups, HullCollinearRules) {
    struct {
        const char* what;
        std::vector<pt> points;
        std::vector<pt> hull;  // empty: no polygon
    } cases[] = {
        {"triangle", {{0, 0}, {2, 0}, {1, 1}}, {{0, 0}, {2, 0}, {1, 1}}},
        {"sloped line", {{0, 0}, {1, 1}, {2, 2}}, {}},
        {"one point thrice", {{3, 3}, {3, 3}, {3, 3}}, {}},
        {"near repeats count once", {{0, 0}, {1e-12, 0}, {1, 1}}, {}},
        {"horizontal line (height 0)", {{0, 0}, {1, 0}, {2, 0}, {5, 0}}, {}},
        {"square and centre", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {"square, right corner first", {{2, 0}, {0, 0}, {2, 2}, {0, 2}}, {{2, 0}, {2, 2}, {0, 2}, {0, 0}}},
        // A point on an edge is a corner when taken before the edge's far end...
        {"edge midpoint first", {{0, 0}, {1, 0}, {2, 0}, {1, 1}}, {{0, 0}, {1, 0}, {2, 0}, {1, 1}}},
        // ...and passed over when taken after it.
        {"edge midpoint last", {{0, 0}, {2, 0}, {1, 0}, {1, 1}}, {{0, 0}, {2, 0}, {1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rows r(c.points, {});
        testgraph t;
        plothulls(*t, r.x, r.y, r.groups, 1, r.colours, false);
        if (c.hull.empty()) {
            EXPECT_TRUE(t->grobjects.empty());
        } else {
            ASSERT_EQ(t->grobjects.size(), 1u);
            expectcorners(t->grobjects[0], c.hull);
        }
    }
}

TEST(GraphGroups, GroupsMissingValuesAndSwap) {
    // Group 1 (rows 1, 3, 5, 6) with row 1's x missing; group 2 has two
    // members only; row 7 has no group.
    rows r({{MISSING, 0}, {5, 5}, {0, 0}, {6, 6}, {2, 0}, {1, 1}, {9, 9}}, {1, 2, 1, 2, 1, 1, MISSING_INT});
    r.colours[1] = 0xFFFF0000u;  // the first row, but not a member
    r.colours[3] = 0xFF0000FFu;
    testgraph t;
    plothulls(*t, r.x, r.y, r.groups, 2, r.colours, false);
    ASSERT_EQ(t->grobjects.size(), 1u);
    EXPECT_EQ(t->grobjects[0].Color, 0xFF0000FFu);
    expectcorners(t->grobjects[0], {{0, 0}, {2, 0}, {1, 1}});

    // Swapped: the same hull mirrored on the diagonal, counter-clockwise
    // again from its lowest point.
    testgraph s;
    plothulls(*s, r.x, r.y, r.groups, 2, r.colours, true);
    ASSERT_EQ(s->grobjects.size(), 1u);
    expectcorners(s->grobjects[0], {{0, 0}, {1, 1}, {0, 2}});

    // Labels: every group with a member, at its centroid, red, layer 3.
    testgraph l;
    plotgrouplabels(*l, r.x, r.y, r.groups, {QStringLiteral("A"), QStringLiteral("B")}, true);
    ASSERT_EQ(l->grobjects.size(), 2u);
    const grobject& a = l->grobjects[0];
    EXPECT_EQ(a.otyp, otype::TxtCenter);
    EXPECT_EQ(a.text, QStringLiteral("A"));
    EXPECT_EQ(a.tag, 3);
    EXPECT_EQ(a.Color, 0xFFFF0000u);
    EXPECT_TRUE(a.visible);
    EXPECT_DOUBLE_EQ(a.x1, 1.0 / 3);  // swapped: the mean of y
    EXPECT_DOUBLE_EQ(a.y1, 1.0);      // the mean of x
    EXPECT_EQ(l->grobjects[1].text, QStringLiteral("B"));
    EXPECT_DOUBLE_EQ(l->grobjects[1].x1, 5.5);

    // Ellipses: group 2 has too few members.
    testgraph e;
    plotellipses(*e, r.x, r.y, r.groups, r.colours, false);
    ASSERT_EQ(e->grobjects.size(), 1u);
    EXPECT_EQ(e->grobjects[0].Color, 0xFF0000FFu);
}

TEST(GraphGroups, EllipsesMatchR) {
    // R: X <- cbind(u, v); n <- nrow(X); e <- eigen(cov(X));
    //    k <- 2*(n-1)/(n-2)*qf(level/100, 2, n-2)
    //    sqrt(k*e$values); atan2(e$vectors[2,1], e$vectors[1,1])
    struct {
        std::vector<double> u, v;
        double level, a, b, angle;
    } cases[] = {
        {{1, 2, 4, 3, 5}, {2, 1, 5, 4, 4}, 95, 10.8275574359695, 3.90124471345004, 0.81037736125842},
        {{0, 1, 2, 3}, {0, 1, 2, 3.5}, 95, 14.8812362215148, 0.781862212589466, 0.858247822222206},
        {{-1, 0.5, 2, 1.5, 0, 3}, {4, 2, 2.5, 1, 3, 0.2}, 90, 6.33692960877755, 1.70019632726652, 2.38788647685317},
        {{0, 1, 0}, {0, 0, 1}, 95, 19.9749843554382, 11.5325625946708, 2.35619449019234},
    };
    for (const auto& c : cases) {
        std::vector<pt> p;
        for (std::size_t i = 0; i < c.u.size(); ++i) p.push_back({c.u[i], c.v[i]});
        rows r(p, {});
        testgraph t;
        t->ellipselevel = c.level;
        plotellipses(*t, r.x, r.y, r.groups, r.colours, false);
        ASSERT_EQ(t->grobjects.size(), 1u);
        const grobject& o = t->grobjects[0];
        EXPECT_EQ(o.otyp, otype::Ellipse);
        EXPECT_EQ(o.a1, static_cast<double>(c.u.size()));
        EXPECT_TRUE(o.transparent);
        EXPECT_FALSE(o.force_nofill);
        EXPECT_EQ(o.tag, 0);
        double mu = 0, mv = 0;
        for (std::size_t i = 0; i < c.u.size(); ++i) {
            mu += c.u[i] / static_cast<double>(c.u.size());
            mv += c.v[i] / static_cast<double>(c.u.size());
        }
        EXPECT_NEAR(o.x1, mu, 1e-12);
        EXPECT_NEAR(o.y1, mv, 1e-12);
        double a = 0, b = 0;
        ASSERT_TRUE(ellipsesemiaxes(o, t->ellipselevel, a, b));
        EXPECT_NEAR(a, c.a, 1e-7 * c.a);
        EXPECT_NEAR(b, c.b, 1e-7 * c.b);
        // An axis has no direction: compare the angles modulo pi.
        const double turn = std::remainder(o.r - c.angle, std::numbers::pi);
        EXPECT_NEAR(turn, 0, 1e-9);
    }
}

TEST(GraphGroups, EllipseOnALineOfSlopeOneNeedsNoMessage) {
    // Every covariance entry equals 1: variances 2 and 0 along the diagonal.
    std::vector<std::string> messages;
    const NlMessageSink old = setNlMessageSink([&](const std::string& m) { messages.push_back(m); });
    rows r({{0, 0}, {1, 1}, {2, 2}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}, {1, 1, 1, 2, 2, 2, 3});
    testgraph t;
    plotellipses(*t, r.x, r.y, r.groups, r.colours, false);
    plotellipses(*t, r.x, r.y, r.groups, r.colours, false);  // a re-plot
    setNlMessageSink(old);
    EXPECT_TRUE(messages.empty());
    // Group 2 is one point four times and group 3 has one member: no ellipse.
    ASSERT_EQ(count(*t, otype::Ellipse), 2);
    const grobject& o = t->grobjects[0];
    EXPECT_NEAR(o.x2, 2, 1e-12);
    EXPECT_NEAR(o.y2, 0, 1e-12);
    EXPECT_NEAR(o.r, std::numbers::pi / 4, 1e-12);
}

TEST(GraphGroups, ClosedFormEigenAgainstR) {
    // R: eigen(matrix(c(3, 1, 1, 2), 2))$values -> 3.61803398874989 1.38196601125011
    double d1 = 0, d2 = 0, angle = 0;
    symeigen2(3, 1, 2, d1, d2, angle);
    EXPECT_NEAR(d1, 3.61803398874989, 1e-13);
    EXPECT_NEAR(d2, 1.38196601125011, 1e-13);
    // The eigenvector (1, 0.618...) of the larger value.
    EXPECT_NEAR(std::tan(angle), 0.618033988749895, 1e-12);
    // A larger vertical variance turns the first axis upright.
    symeigen2(1, 0, 4, d1, d2, angle);
    EXPECT_EQ(d1, 4);
    EXPECT_EQ(d2, 1);
    EXPECT_NEAR(std::fabs(angle), std::numbers::pi / 2, 1e-15);
}
