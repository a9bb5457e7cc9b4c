// The Venn diagram window and its geometry: area-proportional circles and
// the regions they cut the plane into, against closed forms, NumPy and
// Shapely.
#include <QCheckBox>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "plots/vennGeometry.h"
#include "plots/vennUnit.h"
#include "plotsfixture.h"
#include "support/figurecheck.h"

using namespace stelk;
using namespace stelk::test;
using namespace stelk::venn;

namespace {

constexpr double pi = std::numbers::pi;

double lens(const Tcircles3& c, int i, int j) {
    const double d = std::hypot(c.centersx[i] - c.centersx[j], c.centersy[i] - c.centersy[j]);
    return fx(d, c.radii[i], c.radii[j], 0);
}

double dist(const Tcircles3& c, int i, int j) {
    return std::hypot(c.centersx[i] - c.centersx[j], c.centersy[i] - c.centersy[j]);
}

Tcircles3 circles(std::array<double, 3> x, std::array<double, 3> y, std::array<double, 3> r) {
    Tcircles3 c;
    c.centersx = x;
    c.centersy = y;
    c.radii = r;
    return c;
}

// Whether (x, y) lies in region i (in the order of the counts) of the three
// circles, by the circles themselves, with a margin of tol inside.
bool inregion(const Tcircles3& c, int i, double x, double y, double tol = 1e-9) {
    static const int pattern[7] = {1, 2, 3, 4, 5, 6, 7};  // bit 0 set 1, bit 1 set 2, bit 2 set 3
    for (int k = 0; k < 3; ++k) {
        const double d = std::hypot(x - c.centersx[k], y - c.centersy[k]);
        const bool member = (pattern[i] >> k) & 1;
        if (member ? d > c.radii[k] - tol : d < c.radii[k] + tol) return false;
    }
    return true;
}

}  // namespace

TEST(VennCircles, LensAreaAndBisection) {
    // The lens of unit circles 1 apart: 2 pi / 3 - sqrt(3) / 2.
    EXPECT_NEAR(fx(1, 1, 1, 0), 2 * pi / 3 - std::sqrt(3.0) / 2, 1e-14);
    EXPECT_EQ(fx(3, 1, 1, 0), 0);
    EXPECT_NEAR(fx(0.2, 1, 0.5, 0), pi * 0.25, 1e-15);
    EXPECT_NEAR(rtbis(0, 4, 1e-12, 1, 1, 2 * pi / 3 - std::sqrt(3.0) / 2), 1, 1e-11);
    EXPECT_EQ(rtbis(0, 0.1, 1e-4, 1, 1, 0.01), 0);  // no sign change between the bounds
}

TEST(VennCircles, PairwiseOverlapsMeetTheirTargets) {
    // Counts 100..111 = 10, 8, 3, 6, 2, 4, 1 (sum 34): sets 16/34, 16/34,
    // 13/34; overlaps 12: 4/34, 23: 5/34, 13: 3/34.
    const auto areas = compute_venn3_areas({10, 8, 3, 6, 2, 4, 1}, true);
    const double expected[7] = {16.0 / 34, 16.0 / 34, 13.0 / 34, 4.0 / 34, 5.0 / 34, 3.0 / 34, 1.0 / 34};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(areas[static_cast<std::size_t>(i)], expected[i], 1e-15);
    const Tcircles3 c = solve_venn3_circles(areas);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pi * c.radii[k] * c.radii[k], expected[k], 1e-12);
    // NumPy lens formula at the solved distances (rtbis stops within 1e-4
    // of the distance).
    EXPECT_NEAR(lens(c, 0, 1), 4.0 / 34, 1e-4);
    EXPECT_NEAR(lens(c, 1, 2), 5.0 / 34, 1e-4);
    EXPECT_NEAR(lens(c, 2, 0), 3.0 / 34, 1e-4);
    // Centred on the area-weighted centre of mass.
    double mx = 0;
    for (int k = 0; k < 3; ++k) mx += c.radii[k] * c.radii[k] * c.centersx[k];
    EXPECT_NEAR(mx, 0, 1e-12);
}

TEST(VennCircles, TheLayoutCases) {
    // Proportional off: three equal circles of area 9/19, overlaps 3/19,
    // on an equilateral triangle.
    Tcircles3 c = solve_venn3_circles(compute_venn3_areas({0, 0, 0, 0, 0, 0, 0}, false));
    EXPECT_NEAR(pi * c.radii[0] * c.radii[0], 9.0 / 19, 1e-15);
    EXPECT_NEAR(dist(c, 0, 1), dist(c, 1, 2), 1e-12);
    EXPECT_NEAR(dist(c, 1, 2), dist(c, 2, 0), 1e-12);
    EXPECT_NEAR(lens(c, 0, 1), 3.0 / 19, 1e-4);

    // All counts zero: three tiny circles in a row, apart.
    c = solve_venn3_circles(compute_venn3_areas({0, 0, 0, 0, 0, 0, 0}, true));
    EXPECT_NEAR(pi * c.radii[2] * c.radii[2], 1e-6, 1e-18);
    EXPECT_EQ(c.centersy, (std::array<double, 3>{0, 0, 0}));
    EXPECT_NEAR(dist(c, 0, 1), 2.1 * c.radii[0], 1e-15);

    // Every member of set 1 is in set 2: circle 1 inside circle 2, 0.0001
    // from touching.
    c = solve_venn3_circles(compute_venn3_areas({0, 5, 3, 4, 0, 1, 0}, true));
    EXPECT_NEAR(dist(c, 0, 1), c.radii[1] - c.radii[0] + 0.0001, 1e-12);

    // Pairs 12 and 23 overlap, 13 not: one line, 1 and 3 at the ends, apart.
    c = solve_venn3_circles(compute_venn3_areas({5, 2, 2, 5, 0, 2, 0}, true));
    EXPECT_EQ(c.centersy, (std::array<double, 3>{0, 0, 0}));
    EXPECT_GE(dist(c, 0, 2), c.radii[0] + c.radii[2]);
    EXPECT_NEAR(dist(c, 0, 2), std::max(c.radii[0] + c.radii[2] + 0.00002, dist(c, 0, 1) + dist(c, 1, 2)), 1e-9);

    // Only 12 overlaps: circle 3 beside circle 2 with a gap of 0.1 of its radius.
    c = solve_venn3_circles(compute_venn3_areas({5, 5, 2, 5, 0, 0, 0}, true));
    EXPECT_NEAR(dist(c, 1, 2), c.radii[1] + 1.1 * c.radii[2], 1e-12);
}

TEST(VennRegions, ArcsAndSimpleCuts) {
    Tarc arc;
    init_Arc(arc, 0, 0, 1, 350, 10, true);
    EXPECT_DOUBLE_EQ(arc_length_degrees(arc), 20);
    init_Arc(arc, 0, 0, 1, 350, 10, false);
    EXPECT_DOUBLE_EQ(arc_length_degrees(arc), 340);
    init_Arc(arc, 0, 0, 1, 30 + 5e-11, 30, true);
    arc_fix_360_to_0(arc);
    EXPECT_EQ(arc_length_degrees(arc), 0);

    Tregion A, sub, inter;
    init_VennCircleRegion(A, 0, 0, 1);
    // Disjoint: A minus B is A, A within B is Empty without a label.
    subtract_and_intersect_circle(sub, inter, A, 3, 0, 1);
    EXPECT_EQ(sub.regtype, Tregiontype::Circle);
    EXPECT_EQ(inter.regtype, Tregiontype::Empty);
    EXPECT_EQ(inter.label_x, MISSING);
    // Equal and concentric: nothing left, all within.
    subtract_and_intersect_circle(sub, inter, A, 0, 0, 1);
    EXPECT_EQ(sub.regtype, Tregiontype::Empty);
    EXPECT_EQ(inter.regtype, Tregiontype::Circle);
    // Inside a larger circle, touching it: Empty and the circle itself.
    subtract_and_intersect_circle(sub, inter, A, 1, 0, 2);
    EXPECT_EQ(sub.regtype, Tregiontype::Empty);
    EXPECT_EQ(inter.regtype, Tregiontype::Circle);
    // A hole (a circle strictly inside) is not supported: both Empty
    // without a label, whatever the outputs held before.
    init_VennCircleRegion(sub, 5, 5, 5);
    subtract_and_intersect_circle(sub, inter, A, 0.3, 0, 0.4);
    EXPECT_EQ(sub.regtype, Tregiontype::Empty);
    EXPECT_EQ(sub.label_x, MISSING);
    EXPECT_EQ(inter.regtype, Tregiontype::Empty);

    // The lens of unit circles 1 apart.
    subtract_and_intersect_circle(sub, inter, A, 1, 0, 1);
    ASSERT_EQ(inter.regtype, Tregiontype::Arcgon);
    EXPECT_NEAR(regionsize(inter), 2 * pi / 3 - std::sqrt(3.0) / 2, 1e-12);
    EXPECT_NEAR(regionsize(sub), pi - (2 * pi / 3 - std::sqrt(3.0) / 2), 1e-12);
    // Cut by a circle crossing each of its arcs once: two three-arc parts.
    Tregion lsub, linter;
    subtract_and_intersect_circle(lsub, linter, inter, 0.5, 1, 0.5);
    EXPECT_EQ(lsub.regtype, Tregiontype::Arcgon);
    EXPECT_EQ(lsub.numarcs, 3);
    EXPECT_EQ(linter.numarcs, 3);
    EXPECT_NEAR(regionsize(lsub) + regionsize(linter), regionsize(inter), 1e-12);
}

TEST(VennRegions, AreasAndLabelsAgreeWithShapely) {
    // Shapely (resolution 4096 buffers): the seven regions A-B-C, B-A-C,
    // (A&B)-C, C-A-B, (A&C)-B, (B&C)-A, A&B&C.
    const struct {
        Tcircles3 c;
        double area[7];
    } configs[] = {
        {circles({0, 1.2, 0.5}, {0, 0, -1.0}, {1, 0.9, 0.8}),
         {1.96051981, 1.63750631, 0.5179354, 1.15614992, 0.46522106, 0.19133197, 0.19791631}},
        // Set 1 minus set 2 is a crescent whose horns lie inside circle 3:
        // its part outside circle 3 is a four-arc band, its part inside two
        // pieces (area 0.0277782 together).
        {circles({0, 0, 0}, {0, 0.5, 1.0}, {1, 1, 1.35}),
         {0.96170521, 0.0, 0.18164383, 2.73782552, 0.0277782, 0.98948342, 1.97046533}},
    };
    for (const auto& cfg : configs) {
        const auto regions = compute_venn3_regions(cfg.c);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            const Tregion& r = regions[static_cast<std::size_t>(i)];
            double x, y;
            label_position(x, y, r);
            if (cfg.area[i] == 0) {
                EXPECT_EQ(r.regtype, Tregiontype::Empty);
                EXPECT_EQ(x, MISSING);
                continue;
            }
            ASSERT_NE(x, MISSING);
            EXPECT_TRUE(inregion(cfg.c, i, x, y)) << x << " " << y;
            if (r.regtype != Tregiontype::Empty) {
                EXPECT_NEAR(regionsize(r), cfg.area[i], 1e-4);
            }
        }
    }
    for (const Tregion& r : compute_venn3_regions(configs[0].c)) EXPECT_EQ(r.regtype, Tregiontype::Arcgon);
    const auto band = compute_venn3_regions(configs[1].c);
    EXPECT_EQ(band[0].numarcs, 4);
    EXPECT_EQ(band[4].regtype, Tregiontype::Empty);  // two pieces: a label, no shape
}

// A count stands at the centre of the largest disc its region holds: for
// a crescent between circles centred on one axis, on that axis where the
// crescent is widest, never at a point with less room than the mean of
// its arcs gives; a region of no area has no such point.
TEST(VennRegions, ACountStandsWhereItsRegionIsWidest) {
    // Circle 0 less circle 1 is a crescent widest on the negative x axis,
    // from -1 to 0.4 - 0.7: its widest disc has radius 0.35 about -0.65.
    // Circle 2 stands apart.
    const Tcircles3 crescent = circles({0, 0.4, 5}, {0, 0, 0}, {1, 0.7, 0.5});
    double x, y, room;
    widest_point(crescent, 0, x, y, room);
    EXPECT_NEAR(x, -0.65, 1e-4);
    EXPECT_NEAR(y, 0, 1e-4);
    EXPECT_NEAR(room, 0.35, 1e-4);
    widest_point(crescent, 6, x, y, room);
    EXPECT_EQ(x, MISSING);
    EXPECT_EQ(room, 0);

    auto clearance = [](const Tcircles3& c, double px, double py) {
        double d = HUGE_VAL;
        for (int k = 0; k < 3; ++k) d = std::min(d, std::fabs(std::hypot(px - c.centersx[k], py - c.centersy[k]) - c.radii[k]));
        return d;
    };
    for (const Tcircles3& c : {circles({0, 1.2, 0.5}, {0, 0, -1.0}, {1, 0.9, 0.8}), crescent,
                               circles({0, 0, 0}, {0, 0.5, 1.0}, {1, 1, 1.35})}) {
        const auto regions = compute_venn3_regions(c);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            double mx, my;
            label_position(mx, my, regions[static_cast<std::size_t>(i)]);
            widest_point(c, i, x, y, room);
            if (mx == MISSING || !inregion(c, i, mx, my)) continue;
            ASSERT_NE(x, MISSING);
            EXPECT_TRUE(inregion(c, i, x, y));
            EXPECT_NEAR(room, clearance(c, x, y), 1e-12);
            EXPECT_GE(room, clearance(c, mx, my) - 1e-9);
        }
    }
}

namespace {
using VennWindow = PlotFixture;

QStringList numbers(const grcontext& g) { return texts(g, otype::TxtCenter); }

// The counts written beside the circles, led out of their regions (and,
// with the box, the "none" count).
std::vector<const grobject*> besidecounts(const grcontext& g) {
    std::vector<const grobject*> out = objects(g, otype::Txt);
    for (const grobject* o : objects(g, otype::TxtRight)) out.push_back(o);
    return out;
}

// Whether (x, y) lies inside circle k (from 0) of the diagram.
bool incircle(const grcontext& g, std::size_t k, double x, double y) {
    const auto circles = objects(g, otype::Bubble);
    return k < circles.size() && std::hypot(x - circles[k]->x1, y - circles[k]->y1) < circles[k]->r;
}
}  // namespace

TEST_F(VennWindow, TwoSetLayoutsAndTheNoneBox) {
    // One column of three counts: no "none" count, the box disabled.
    column(4, "n", {"6", "4", "2"});
    select(4, 4, 3);
    auto* w = open<TvennForm>();
    w->outsideboxCheck->setChecked(true);
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Venn diagram");
    EXPECT_EQ(w->numsets, 2);
    EXPECT_FALSE(w->outsideboxCheck->isEnabled());
    EXPECT_FALSE(w->outsideboxCheck->isChecked());
    const auto circles2 = objects(*w->grc(), otype::Bubble);
    ASSERT_EQ(circles2.size(), 2u);
    EXPECT_NEAR(pi * circles2[0]->r * circles2[0]->r, 8, 1e-12);  // first only + both
    const double d = circles2[1]->x1;
    EXPECT_NEAR(fx(d, circles2[0]->r, circles2[1]->r, 0), 2, 1e-3);
    EXPECT_EQ(numbers(*w->grc()), (QStringList{"6", "2", "4"}));

    // Four counts: the fourth is the count in neither set.
    column(4, "n", {"6", "4", "2", "12.5"});
    select(4, 4, 4);
    w->execute();
    EXPECT_TRUE(w->outsideboxCheck->isEnabled());
    w->outsideboxCheck->setChecked(true);
    EXPECT_EQ(count(*w->grc(), otype::Rec), 1);
    EXPECT_EQ(texts(*w->grc(), otype::TxtRight), QStringList{"12.5"});
    const grobject& box = *objects(*w->grc(), otype::Rec)[0];
    EXPECT_LE(w->grc()->xscalestart, std::min(box.x1, box.x2));
    delete w;
}

TEST_F(VennWindow, RawDataCountsAndProportionalCases) {
    // Rows (1,0), (1,1), (0,1), (0,0), (-1,1), (?, 1): A only 1, both 1,
    // B only 2 (an empty cell is no membership), neither 1; the row with -1
    // is not counted.
    column(4, "A", {"1", "1", "0", "0", "-1", "?"});
    column(5, "B", {"0", "1", "1", "0", "1", "1"});
    select(4, 5, 6);
    auto* w = open<TvennForm>();
    w->execute();
    EXPECT_EQ(numbers(*w->grc()), (QStringList{"1", "1", "2"}));
    const auto n = vennpatterns(*w->arr, 2);
    EXPECT_EQ(n[0], 1);

    // Three rows of two columns are raw data too: the row with -1 is left
    // out, not refused as a negative count.
    column(4, "A", {"1", "-1", "0"});
    column(5, "B", {"1", "1", "1"});
    select(4, 5, 3);
    dialogs().clear();
    w->execute();
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(numbers(*w->grc()), (QStringList{"1", "1"}));  // both, B only
    select(4, 5, 6);

    // No common item: apart with a gap of a tenth of the first radius.
    column(4, "A", {"1", "1", "0", "0", "0", "0"});
    column(5, "B", {"0", "0", "1", "1", "1", "0"});
    w->execute();
    auto c = objects(*w->grc(), otype::Bubble);
    EXPECT_NEAR(c[1]->x1, 1.1 * c[0]->r + c[1]->r, 1e-12);
    EXPECT_EQ(numbers(*w->grc()), (QStringList{"2", "3"}));  // no number for the empty lens
    // Not proportional: equal circles, all three numbers, zeros included.
    w->proportionalCheck->setChecked(false);
    c = objects(*w->grc(), otype::Bubble);
    EXPECT_EQ(c[0]->r, c[1]->r);
    EXPECT_EQ(numbers(*w->grc()), (QStringList{"2", "0", "3"}));
    w->proportionalCheck->setChecked(true);
    // Every member of B also in A: B inside A, touching.
    column(4, "A", {"1", "1", "1", "1", "1", "0"});
    column(5, "B", {"0", "0", "0", "1", "1", "0"});
    w->execute();
    c = objects(*w->grc(), otype::Bubble);
    EXPECT_NEAR(c[1]->x1, c[0]->r - c[1]->r, 1e-12);
    delete w;
}

TEST_F(VennWindow, ThreeAndFourSets) {
    column(4, "s1", {"1", "1", "1", "0", "1", "0", "0"});
    column(5, "s2", {"0", "1", "1", "1", "0", "0", "0"});
    column(6, "s3", {"0", "0", "1", "1", "1", "1", "0"});
    select(4, 6, 7);
    auto* w = open<TvennForm>();
    w->execute();
    ASSERT_EQ(w->numsets, 3);
    EXPECT_EQ(w->c100, 1);
    EXPECT_EQ(w->c110, 1);
    EXPECT_EQ(w->c111, 1);
    EXPECT_EQ(w->c011, 1);
    EXPECT_EQ(w->c101, 1);
    EXPECT_EQ(w->c001, 1);
    EXPECT_EQ(w->c000, 1);
    EXPECT_EQ(w->c010, 0);
    EXPECT_EQ(count(*w->grc(), otype::Bubble), 3);
    // The empty region (s2 only) has no number in the proportional diagram;
    // with equal circles it has an area and its 0.
    EXPECT_EQ(numbers(*w->grc()).size(), 6);
    EXPECT_FALSE(numbers(*w->grc()).contains("0"));
    w->proportionalCheck->setChecked(false);
    EXPECT_EQ(numbers(*w->grc()).size(), 7);
    EXPECT_EQ(numbers(*w->grc()).count("0"), 1);
    w->proportionalCheck->setChecked(true);
    // The "none" box lies inside the plotted range, its count at its corner.
    w->outsideboxCheck->setChecked(true);
    const grcontext& g = *w->grc();
    const grobject& box = *objects(g, otype::Rec)[0];
    EXPECT_GE(std::min(box.x1, box.x2), g.xscalestart - 1e-12);
    EXPECT_LE(std::max(box.x1, box.x2), g.xscaleend + 1e-12);
    EXPECT_GE(std::min(box.y1, box.y2), g.yscalestart - 1e-12);
    EXPECT_LE(std::max(box.y1, box.y2), g.yscaleend + 1e-12);
    EXPECT_EQ(texts(g, otype::Txt), QStringList{"1"});

    // Seven zero counts of the count layout: the box takes the circles' extent.
    column(4, "n", {"0", "0", "0", "0", "0", "0", "0", "3"});
    select(4, 4, 8);
    w->execute();
    const grcontext& z = *w->grc();
    EXPECT_TRUE(std::isfinite(z.xscaleend - z.xscalestart));
    EXPECT_GT(z.xscaleend - z.xscalestart, 0);

    // Four sets: Proportional off and disabled, fifteen numbers.
    for (int col = 4; col <= 7; ++col) column(col, "s", {"1", "0", "1"});
    select(4, 7, 3);
    w->execute();
    EXPECT_EQ(w->numsets, 4);
    EXPECT_FALSE(w->proportionalCheck->isEnabled());
    EXPECT_FALSE(w->proportionalCheck->isChecked());
    EXPECT_EQ(count(*w->grc(), otype::Ellipse), 4);
    const QStringList four = numbers(*w->grc());
    EXPECT_EQ(four.size(), 15);
    EXPECT_EQ(four.last(), "2");  // all four
    EXPECT_EQ(four.count("0"), 14);
    // A later run with three sets enables it again.
    select(4, 6, 3);
    w->execute();
    EXPECT_TRUE(w->proportionalCheck->isEnabled());
    delete w;
}

// A region too thin to hold its count (one item beside sixty shared) has
// the count beside the circles, tied to the region by a leader line; the
// wide regions keep theirs inside.
TEST_F(VennWindow, AThinRegionsCountIsLedOutOfTheCircles) {
    column(4, "n", {"1", "0", "20", "0", "0", "0", "60", "5"});
    select(4, 4, 8);
    auto* w = open<TvennForm>();
    w->execute();
    ASSERT_EQ(w->numsets, 3);
    grcontext& g = *w->grc();
    EXPECT_EQ(numbers(g), (QStringList{"20", "60"}));
    const std::vector<const grobject*> out = besidecounts(g);
    ASSERT_EQ(out.size(), 1u);
    const grobject& one = *out[0];
    EXPECT_EQ(one.text, "1");
    ASSERT_EQ(count(g, otype::Bubble), 3);
    auto inside = [&](std::size_t k, double x, double y) { return incircle(g, k, x, y); };
    // Tied to a place in the first set only, standing outside every circle.
    EXPECT_TRUE(inside(0, one.x1r, one.y1r));
    EXPECT_FALSE(inside(1, one.x1r, one.y1r));
    EXPECT_FALSE(inside(2, one.x1r, one.y1r));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_FALSE(inside(k, one.x1, one.y1)) << k;
    EXPECT_GE(one.x1, g.xscalestart);
    EXPECT_LE(one.x1, g.xscaleend);
    ASSERT_TRUE(renderrecorded(g));
    EXPECT_TRUE(stelk::test::drawntexts(g).contains("1"));
    EXPECT_EQ(g.drawnleaders.size(), 1u);
    // The "none" count keeps the corner of its box, which the range widened
    // for the count led out does not move.
    w->outsideboxCheck->setChecked(true);
    const grcontext& boxed = *w->grc();
    const grobject& box = *objects(boxed, otype::Rec)[0];
    const auto none = objects(boxed, otype::Txt);
    const auto five = std::find_if(none.begin(), none.end(), [](const grobject* o) { return o->text == "5"; });
    ASSERT_NE(five, none.end());
    EXPECT_DOUBLE_EQ((*five)->x1, std::min(box.x1, box.x2));
    const double top = std::max(box.y1, box.y2), bottom = std::min(box.y1, box.y2);
    EXPECT_NEAR((*five)->y1, top - (top - bottom) / 30, 1e-12);
    delete w;
}

// Two sets place their counts as three do: each at the centre of the
// largest disc its region holds, and one too thin for a number led out
// beside the circles. Two circles on the x axis, B right of A: the widest
// disc of A only lies on the axis between A's left edge and B's left edge
// (of two points as far from A's centre, the one opposite B's is farthest
// from B), the lens's between B's left edge and A's right edge, and a
// circle apart from the other holds its widest disc about its centre.
TEST_F(VennWindow, TwoSetCountsStandWhereTheirRegionsAreWidest) {
    const struct {
        const char* what;
        std::vector<std::string> n;  // A only, B only, both
    } cases[] = {{"apart", {"5", "3", "0"}}, {"overlapping", {"6", "4", "2"}}};
    auto* w = open<TvennForm>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        column(4, "n", c.n);
        select(4, 4, 3);
        w->execute();
        const grcontext& g = *w->grc();
        const auto circles2 = objects(g, otype::Bubble);
        ASSERT_EQ(circles2.size(), 2u);
        const double r1 = circles2[0]->r, r2 = circles2[1]->r, u = circles2[1]->x1;
        const bool apart = u >= r1 + r2;
        const std::map<QString, double> want = apart ? std::map<QString, double>{{"5", 0}, {"3", u}}
                                                     : std::map<QString, double>{{"6", (-r1 + u - r2) / 2},
                                                                                 {"2", (u - r2 + r1) / 2},
                                                                                 {"4", (r1 + u + r2) / 2}};
        const auto placed = objects(g, otype::TxtCenter);
        ASSERT_EQ(placed.size(), want.size());
        for (const grobject* o : placed) {
            ASSERT_TRUE(want.count(o->text)) << o->text.toStdString();
            EXPECT_NEAR(o->x1, want.at(o->text), 1e-6 * r1) << o->text.toStdString();
            EXPECT_NEAR(o->y1, 0, 1e-6 * r1) << o->text.toStdString();
        }
    }

    // One item in A alone beside sixty shared: A's crescent is too thin for
    // its count, which stands outside both circles, tied to the crescent.
    column(4, "n", {"1", "20", "60"});
    select(4, 4, 3);
    w->execute();
    grcontext& g = *w->grc();
    EXPECT_EQ(numbers(g), (QStringList{"60", "20"}));
    const std::vector<const grobject*> out = besidecounts(g);
    ASSERT_EQ(out.size(), 1u);
    const grobject& one = *out[0];
    EXPECT_EQ(one.text, "1");
    EXPECT_TRUE(incircle(g, 0, one.x1r, one.y1r));
    EXPECT_FALSE(incircle(g, 1, one.x1r, one.y1r));
    EXPECT_FALSE(incircle(g, 0, one.x1, one.y1));
    EXPECT_FALSE(incircle(g, 1, one.x1, one.y1));
    EXPECT_GE(one.x1, g.xscalestart);
    EXPECT_LE(one.x1, g.xscaleend);
    ASSERT_TRUE(renderrecorded(g));
    EXPECT_TRUE(stelk::test::drawntexts(g).contains("1"));
    EXPECT_EQ(g.drawnleaders.size(), 1u);
    delete w;
}

TEST_F(VennWindow, RefusedLayouts) {
    const struct {
        std::vector<std::string> a, b;
        int lastcol, rows;
        const char* message;
    } table[] = {
        {{"1", "2", "3", "4", "5"}, {}, 4, 5, "Incorrect data format for Venn diagram - see manual"},
        {{"1"}, {"2"}, 5, 1, "Incorrect data format for Venn diagram - see manual"},
        {{"3", "-1", "2"}, {}, 4, 3, "Counts must not be negative"},
        {{"3", "1"}, {"-2", "0"}, 5, 2, "Counts must not be negative"},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.message);
        column(4, "a", t.a);
        if (!t.b.empty()) column(5, "b", t.b);
        select(4, t.lastcol, t.rows);
        dialogs().clear();
        auto* w = open<TvennForm>();
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{t.message});
        EXPECT_FALSE(w->isVisible());
        delete w;
    }
}
