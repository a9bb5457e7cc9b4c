#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cmath>
#include <limits>
#include <utility>

#include "graph/graxes.h"
#include "graph/grbounds.h"
#include "graph/grlines.h"
#include "graph/grmapping.h"
#include "graph/grrecord.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "grtesthelp.h"
#include "support/figurecheck.h"

using namespace stelk;
using stelk::test::makeobject;
using stelk::test::testgraph;

namespace {

struct rangecase {
    double lo, hi;          // extent of the objects in x
    double wantlo, wanthi;  // fitted range with rounding on
    const char* why;
};

// Worked examples of the range rule: round to whole mantissas of one power
// of ten when the data fill at least half of that, else pad by 10 %; powers
// of ten are single precision (0.1f = 0.100000001490116...). Where that
// power leaves an end more than a quarter of the span from the data, a
// finer power rounds it (a small negative end under data in the thousands
// once started the range at -1000).
const rangecase rangecases[] = {
    {0.13, 0.87, 0.100000001490116, 0.900000013411045, "data fill at least half of 0.1..0.9"},
    {95, 105, 94, 106, "0..200 more than twice the span: padded"},
    {0, 0.05, -0.005, 0.055, "zero is (0, 0); 0..1 too wide"},
    {-3.2, 7.5, -4, 8, "negative mantissa drops by one"},
    {0, 1750, 0, 2000, "ends within a quarter of the span of the data"},
    {-5, 1750, -100, 1800, "-1000 is far below the data: hundreds round it"},
    {10, 1010, 0, 1100, "2000 lies far above 1010: hundreds round it"},
};

}  // namespace

TEST(GraphScale, AutoscaleRangeRule) {
    for (const rangecase& c : rangecases) {
        testgraph t;
        // A rectangle's outline: a curve would keep a few pixels off the
        // frame along y.
        t->grobjects.push_back(makeobject(otype::Rec, c.lo, 0, c.hi, 1));
        autoscale(*t, true, false);
        EXPECT_NEAR(t->xscalestart, c.wantlo, 1e-15) << c.why;
        EXPECT_NEAR(t->xscaleend, c.wanthi, 1e-15) << c.why;
        // y unrounded: exactly the extent.
        EXPECT_EQ(t->yscalestart, 0) << c.why;
        EXPECT_EQ(t->yscaleend, 1) << c.why;
    }
}

TEST(GraphScale, AutoscaleTakesEveryKindsCandidates) {
    testgraph t;
    grcontext& g = *t;
    grobject poly = makeobject(otype::Polygon, 0, 0, 0, 0);
    poly.pointlistx = makepointlist({-2, 3});
    poly.pointlisty = makepointlist({1, 11});
    g.grobjects.push_back(poly);
    // Ellipse with given semi-axes 2 and 1 turned by 90 degrees: x +-1, y +-2.
    grobject e = makeobject(otype::Ellipse, 10, 5, 2, 1, 4);  // tag 4: never drawn, still counted
    e.r = M_PI / 2;
    g.grobjects.push_back(e);
    // 3D kinds contribute projected reference coordinates.
    grobject d3 = makeobject(otype::Dot3D, 999, 999, 999, 999);
    d3.x1r = 8;
    d3.z1r = 2;
    d3.x2r = 8;
    d3.z2r = 2;
    d3.y1r = d3.y2r = 6;
    g.grobjects.push_back(d3);
    autoscale(g, false, false);
    EXPECT_EQ(g.xscalestart, -2);
    EXPECT_NEAR(g.xscaleend, 11, 1e-12);
    EXPECT_NEAR(g.yscalestart, 1, 1e-12);
    EXPECT_NEAR(g.yscaleend, 11, 1e-12);
}

TEST(GraphScale, ConfidenceEllipseIsSizedByTheFQuantile) {
    testgraph t;
    grcontext& g = *t;
    // n = 10 points, variances 4 and 1 along x and y, no rotation.
    grobject e = makeobject(otype::Ellipse, 0, 0, 4, 1);
    e.a1 = 10;
    e.x1r = 4;
    e.y1r = 1;
    g.grobjects.push_back(e);
    autoscale(g, false, false);
    // R: qf(0.95, 2, 8) = 4.458970107524511; c = 9*2/8 * that
    const double c = 9.0 * 2 / 8 * 4.458970107524511;
    EXPECT_NEAR(g.xscaleend, std::sqrt(c * 4), 1e-9);
    EXPECT_NEAR(g.yscalestart, -std::sqrt(c * 1), 1e-9);
}

TEST(GraphScale, ExactExtentLogAndEmptyGraph) {
    testgraph t;
    grcontext& g = *t;
    autoscale(g, true, true);  // no objects: nothing changes
    EXPECT_EQ(g.xscaleend, 1);
    EXPECT_EQ(g.scalex, 0);

    // Symbols of no size: the exact extent.
    g.symbolsize = 0;
    g.grobjects.push_back(makeobject(otype::Dot, 0.13, 2, 0.87, 3));
    autoscale(g, false, false);
    EXPECT_EQ(g.xscalestart, 0.13);
    EXPECT_EQ(g.xscaleend, 0.87);

    // A log axis fits the values it can show: 0 is left out, and the
    // range does not stretch down to any stand-in for it.
    g.logx = true;
    g.grobjects.push_back(makeobject(otype::Dot, 0, 2, 100, 3));
    autoscale(g, false, false);
    EXPECT_EQ(g.xscalestart, std::log10(0.13));
    EXPECT_EQ(g.xscaleend, 2);
}

TEST(GraphScale, SymbolsAtTheEndsOfAFittedRangeShowWhole) {
    // Dots of radius 2 s at the corners of the data: the fitted range
    // leaves each a pixel more than its radius inside the plot area, at the
    // plot size of every render; an end a window set stays as it is.
    testgraph t;
    grcontext& g = *t;
    g.symbolsize = 3;  // dots of radius 6
    adddot(g, 0, 0, 1, colBlack);
    adddot(g, 10, 5, 1, colBlack);
    addbubble(g, 5, 2.5, 9, colBlack, 0, true, 0, 1, false);  // 9 pixels, in the middle
    auto inside = [&g](double x, double y, double reach) {
        topixel(g, x, y);
        return x - g.xmargin >= reach && g.xmargin + g.width - x >= reach && y - g.ymargin >= reach &&
               g.ymargin + g.height - y >= reach;
    };
    for (bool round : {false, true}) {
        autoscale(g, round, round);
        EXPECT_TRUE(inside(0, 0, 6.5)) << round;
        EXPECT_TRUE(inside(10, 5, 6.5)) << round;
        ASSERT_TRUE(drawgraph(g));
        EXPECT_TRUE(inside(0, 0, 6.5)) << round;
        EXPECT_TRUE(inside(10, 5, 6.5)) << round;
        // Not much more than that: the exact extent spans the plot area
        // but for the symbols' room.
        if (!round) {
            EXPECT_GT(10 * g.scalex, g.width - 20);
        }
    }
    // A bubble of pixel radius at the edge counts as well.
    addbubble(g, 10, 0, 20, colBlack, 0, true, 0, 1, false);
    autoscale(g, false, false);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(inside(10, 0, 20.5));

    // The window fixes the y range after fitting: only x is padded again.
    autoscale(g, false, false);
    g.yscalestart = 0;
    g.yscaleend = 5;
    setscale(g);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_EQ(g.yscalestart, 0);
    EXPECT_EQ(g.yscaleend, 5);
    EXPECT_TRUE(inside(10, 2.5, 20.5));
}

TEST(GraphScale, BubblesOfWorldRadiusAtTheEndsShowWhole) {
    // Bubbles sized in x units (a bubble plot's third variable) at the
    // corners of the data: the drawn outline, a pixel beyond the radius,
    // stays inside the plot area, on small and large plots and whether the
    // range is rounded or not.
    for (const auto& [w, h] : {std::pair(191, 207), std::pair(480, 414)})
        for (bool round : {false, true}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << (round ? " rounded" : ""));
            testgraph t(w, h);
            grcontext& g = *t;
            addbubble(g, 4.3, 2.0, 0.013, colBlack, 0, false, 0, 1, false);
            addbubble(g, 7.9, 3.8, 0.064, colBlack, 0, false, 0, 1, false);
            addbubble(g, 6.0, 4.4, 0.05, colBlack, 0, false, 0, 1, false);
            autoscale(g, round, round);
            ASSERT_TRUE(stelk::test::renderrecorded(g));
            const QRectF plot(g.xmargin, g.ymargin, g.width, g.height);
            int bubbles = 0;
            for (const grmarkbox& m : g.drawnmarks) {
                if (m.kind != grmarkkind::Bubble) continue;
                ++bubbles;
                const double half = m.stroke / 2;
                EXPECT_TRUE(plot.adjusted(-0.5, -0.5, 0.5, 0.5).contains(m.box.adjusted(-half, -half, half, half)))
                    << m.box.left() << "," << m.box.top() << " " << m.box.width() << " in " << plot.left() << ".."
                    << plot.right() << " x " << plot.top() << ".." << plot.bottom();
            }
            EXPECT_EQ(bubbles, 3);
        }
}

TEST(GraphScale, ConstantDataGetAVisibleRange) {
    // All objects at x = 5 (and y = 0): the range must not collapse, or the
    // graph of valid data would stay blank.
    for (bool flag : {false, true}) {
        testgraph t;
        t->grobjects.push_back(makeobject(otype::Dot, 5, 0, 5, 0));
        t->grobjects.push_back(makeobject(otype::Dot, 5, 0, 5, 0));
        autoscale(*t, flag, flag);
        EXPECT_LT(t->xscalestart, 5);
        EXPECT_GT(t->xscaleend, 5);
        EXPECT_LT(t->yscalestart, 0);
        EXPECT_GT(t->yscaleend, 0);
        setscale(*t);
        EXPECT_TRUE(drawgraph(*t));
    }
    // A constant that went through sums ends a few units of rounding
    // apart: still one value, not a range that draws the rounding as a
    // fall across the whole plot.
    for (bool flag : {false, true}) {
        testgraph t;
        addline(*t, 1, 4, 8, 4, 1, colBlack, dashstyle::Solid, -1);
        addline(*t, 8, 4, 9, 3.9999999999999956, 1, colBlack, dashstyle::Solid, -1);
        autoscale(*t, flag, flag);
        EXPECT_LE(t->yscalestart, 3.9) << flag;
        EXPECT_GE(t->yscaleend, 4.1) << flag;
    }
    // Values that differ in their tenth digit are kept apart.
    testgraph t;
    addline(*t, 1, 4, 9, 4.000000001, 1, colBlack, dashstyle::Solid, -1);
    autoscale(*t, false, false);
    // The line keeps its few pixels off the frame, no more.
    EXPECT_LE(t->yscalestart, 4);
    EXPECT_GE(t->yscaleend, 4.000000001);
    EXPECT_LT(t->yscaleend - t->yscalestart, 2e-9);
}

// A constant opens by a step of 1, 2 or 5 times a power of ten near a
// tenth of it to either side, rounded or not: the value in the middle, and
// a row of ticks over the range that has a tick on the value itself. Once
// a constant 5 opened to 4.5 and 5.5 and was then rounded outward again to
// 4.5 and 5.6, its line off the middle and its ticks off the value.
TEST(GraphScale, AConstantStandsInTheMiddleOfARoundRange) {
    const struct {
        double v, lo, hi;
    } cases[] = {
        {5, 4.5, 5.5}, {1, 0.9, 1.1}, {0, -1, 1}, {-3.7, -3.9, -3.5}, {0.0042, 0.004, 0.0044}, {250000, 230000, 270000},
    };
    for (const auto& c : cases)
        for (bool round : {false, true}) {
            testgraph t;
            addline(*t, 1, c.v, 9, c.v, 1, colBlack, dashstyle::Solid, -1);
            autoscale(*t, round, round);
            const double tol = 1e-12 * std::max(1.0, std::fabs(c.v));
            EXPECT_NEAR(t->yscalestart, c.lo, tol) << c.v << " round " << round;
            EXPECT_NEAR(t->yscaleend, c.hi, tol) << c.v << " round " << round;
            const tickrow row = niceticks(t->yscalestart, t->yscaleend, 5);
            ASSERT_EQ(row.err, 0) << c.v;
            const double k = (c.v - row.first) / row.step;
            EXPECT_NEAR(k, std::round(k), 1e-9) << c.v << ": no tick on the value";
        }
}

// A window that knows its quantity's bounds holds the range within them:
// an axis bounded at both ends shows the whole interval, one bounded at
// one end is cut there, and objects beyond a bound are never cut off. An
// end held at its bound carries the bound's tick and reaches a narrow
// strip beyond it without ticks, so that a line along the bound is not
// drawn on the frame; an end the data set is left as it was.
TEST(GraphScale, BoundsHoldTheRangeAndNeverCutTheData) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double y1, y2;
        axisbounds b;
        double ylo, yhi;     // the span that carries ticks
        bool heldlo, heldhi;  // the range reaches beyond that end
        const char* why;
    } cases[] = {
        {1, 1, {.ylo = 0, .yhi = 1}, 0, 1, true, true, "a probability that stays 1 reads against 0 to 1, not 0.9 to 1.1"},
        {0.3, 0.9, {.ylo = 0, .yhi = 1}, 0, 1, true, true, "a probability's whole scale"},
        {0, 1, {.ylo = 0, .yhi = 1}, 0, 1, true, true, "a curve from 1 down to 0"},
        {0.3, 1.02, {.ylo = 0, .yhi = 1}, 0, 1.02, true, false, "a mark beyond the bound still shows"},
        {0, 0, {.ylo = 0}, 0, 1, true, false, "a constant 0 of a quantity that is never negative opens upward only"},
        {2, 7, {.ylo = 0, .yhi = inf}, 2, 7, false, false, "a bound the range does not reach changes nothing"},
    };
    for (const auto& c : cases) {
        testgraph t;
        addline(*t, 1, c.y1, 9, c.y2, 1, colBlack, dashstyle::Solid, -1);
        autoscale(*t, false, false);
        // The fitted range keeps the curve a few pixels off the frame; a
        // bound it does not reach leaves it there.
        const double fitlo = t->yscalestart, fithi = t->yscaleend;
        holdbounds(*t, c.b);
        if (!c.heldlo && !c.heldhi) {
            EXPECT_EQ(t->yscalestart, fitlo) << c.why;
            EXPECT_EQ(t->yscaleend, fithi) << c.why;
        }
        const auto [lo, hi] = tickspan(*t, false);
        EXPECT_NEAR(lo, c.heldlo ? c.ylo : t->yscalestart, 1e-12) << c.why;
        EXPECT_NEAR(hi, c.heldhi ? c.yhi : t->yscaleend, 1e-12) << c.why;
        // The strip beyond a held end is narrow: a few pixels, not a step
        // of the ticks; an end not held reaches the span's end and at
        // most as far.
        const double span = c.yhi - c.ylo;
        auto strip = [&](double beyond, bool held) {
            if (held) { EXPECT_GT(beyond, 0.01 * span) << c.why; }
            EXPECT_GE(beyond, 0) << c.why;
            EXPECT_LT(beyond, 0.06 * span) << c.why;
        };
        strip(c.ylo - t->yscalestart, c.heldlo);
        strip(t->yscaleend - c.yhi, c.heldhi);
        // The x axis has no bounds and keeps its fitted range.
        EXPECT_EQ(t->xscalestart, 1) << c.why;
        EXPECT_EQ(t->xscaleend, 9) << c.why;
        EXPECT_EQ(tickspan(*t, true), std::pair(1.0, 9.0)) << c.why;
        // The bound's tick ends the row; none stands in the strip.
        const QFontMetricsF fm(grfont(*t));
        const std::vector<axistick> ticks = axisticks(*t, false, fm);
        ASSERT_FALSE(ticks.empty()) << c.why;
        for (const axistick& k : ticks) {
            EXPECT_GE(k.value, c.ylo - 1e-9) << c.why;
            EXPECT_LE(k.value, c.yhi + 1e-9) << c.why;
        }
        if (c.heldlo) {
            EXPECT_NEAR(ticks.front().value, c.ylo, 1e-9) << c.why;
        }
        if (c.heldhi) {
            EXPECT_NEAR(ticks.back().value, c.yhi, 1e-9) << c.why;
        }
    }
    // Drawn, the strip is a few pixels at least, on a small plot too, and
    // the render's padding for symbols leaves a held end where the strip
    // puts it: a symbol at a survival of 1 does not lift the axis to ticks
    // above 1.
    for (const QSize size : {QSize(480, 414), QSize(200, 110)}) {
        testgraph t(size.width(), size.height());
        t->symbolsize = 3;
        addline(*t, 1, 1, 9, 1, 1, colBlack, dashstyle::Solid, -1);
        adddot(*t, 5, 1, 1, colBlack);
        autoscale(*t, true, true);
        holdbounds(*t, {.ylo = 0, .yhi = 1});
        ASSERT_TRUE(drawgraph(*t));
        EXPECT_EQ(tickspan(*t, false), std::pair(0.0, 1.0)) << size.height();
        EXPECT_GE(-t->yscalestart * t->scaley, 5 - 1e-9) << size.height();
        EXPECT_GE((t->yscaleend - 1) * t->scaley, 5 - 1e-9) << size.height();
        EXPECT_LE((t->yscaleend - 1) * t->scaley, std::max(5.0, 0.05 * t->height) + 1e-9) << size.height();
    }
    testgraph t;
    addline(*t, 1, 1, 9, 0, 1, colBlack, dashstyle::Solid, -1);
    autoscale(*t, true, true);
    holdbounds(*t, {.ylo = 0, .yhi = 1});
    // An end set since (the preferences, a zoom) ticks to its end, the
    // other still held stops at its bound; a range fitted anew is held at
    // nothing until the window holds it.
    t->yscaleend = 1.5;
    EXPECT_EQ(tickspan(*t, false), std::pair(0.0, 1.5));
    holdbounds(*t, {.ylo = 0, .yhi = 1});
    autoscale(*t, true, true);
    EXPECT_EQ(tickspan(*t, false), std::pair(t->yscalestart, t->yscaleend));
}

TEST(GraphScale, NonFiniteCoordinatesAreIgnored) {
    testgraph t;
    grcontext& g = *t;
    const double inf = std::numeric_limits<double>::infinity();
    g.grobjects.push_back(makeobject(otype::Dot, inf, std::nan(""), inf, std::nan("")));
    g.grobjects.push_back(makeobject(otype::Dot, 1, 2, 3, 4));
    autoscale(g, true, true);  // used to scale an infinite mantissa forever
    EXPECT_TRUE(std::isfinite(g.xscalestart) && std::isfinite(g.xscaleend));
    EXPECT_LE(g.xscalestart, 1);
    EXPECT_GE(g.xscaleend, 3);
    EXPECT_LE(g.yscalestart, 2);

    // Only non-finite values: the range stays.
    testgraph u;
    u->grobjects.push_back(makeobject(otype::Dot, inf, inf, inf, inf));
    autoscale(*u, true, true);
    EXPECT_EQ(u->xscalestart, 0);
    EXPECT_EQ(u->xscaleend, 1);
}

TEST(GraphScale, MantexpAndPowers) {
    struct {
        double x, m;
        int e;
    } cases[] = {{0, 0, 0}, {250, 2.5, 2}, {-0.03, -3, -2}, {7, 7, 0}, {10, 1, 1}};
    for (auto c : cases) {
        const mantissaexp r = mantexp(c.x);
        EXPECT_NEAR(r.m, c.m, 1e-12) << c.x;
        EXPECT_EQ(r.e, c.e) << c.x;
    }
    const mantissaexp inf = mantexp(std::numeric_limits<double>::infinity());
    EXPECT_EQ(inf.e, 0);
    const mantissaexp nan = mantexp(std::nan(""));
    EXPECT_EQ(nan.e, 0);
    EXPECT_EQ(pow10single(-1), static_cast<double>(0.1f));
    EXPECT_EQ(pow10single(2), 100);
    EXPECT_EQ(safelog10(1000), 3);
    // No logarithm: no place on a log axis.
    EXPECT_TRUE(std::isnan(safelog10(0)));
    EXPECT_TRUE(std::isnan(safelog10(-5)));
}

TEST(GraphScale, MappingAndOutsideTests) {
    testgraph t(480, 414);
    grcontext& g = *t;
    g.xscalestart = 0;
    g.xscaleend = 10;
    g.yscalestart = -1;
    g.yscaleend = 1;
    setscale(g);
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.height, 254);
    EXPECT_EQ(g.scalex, 32);
    EXPECT_EQ(g.scaley, 127);

    double x = 0, y = -1;
    topixel(g, x, y);
    EXPECT_EQ(x, 80);
    EXPECT_EQ(y, 334);
    x = 10;
    y = 1;
    topixel(g, x, y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 80);

    g.reversex = true;
    x = 10;
    y = 0;
    topixel(g, x, y);
    EXPECT_EQ(x, 80);

    EXPECT_FALSE(isoutside(g, 10, 1));
    EXPECT_FALSE(isoutside(g, 0, -1));
    EXPECT_TRUE(isoutside(g, 10.001, 0));
    EXPECT_TRUE(isoutside(g, 5, -1.5));
    EXPECT_TRUE(isoutside(g, std::nan(""), 0));
    EXPECT_TRUE(isoutside(g, 5, std::nan("")));
    EXPECT_TRUE(isoutsideline(g, -1, 0, -2, 0.5));
    EXPECT_TRUE(isoutsideline(g, 3, 2, 4, 5));
    EXPECT_FALSE(isoutsideline(g, -1, 0, 11, 0));
    EXPECT_FALSE(isoutsideline(g, -1, 2, 11, -2));  // crosses, may still miss: clipped later
}

TEST(GraphScale, SetscaleEdgeCases) {
    testgraph t(100, 100);
    grcontext& g = *t;
    g.xmargin = 60;  // wider than the bitmap: one pixel
    g.ymargin = 10;
    g.xscalestart = 0;
    g.xscaleend = 2;
    g.yscalestart = 3;
    g.yscaleend = 3;  // empty: scale kept
    g.scaley = 17;
    setscale(g);
    EXPECT_EQ(g.width, 1);
    EXPECT_EQ(g.scalex, 0.5);
    EXPECT_EQ(g.height, 80);
    EXPECT_EQ(g.scaley, 17);
}
