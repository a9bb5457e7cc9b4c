// Contour tracing (ring order, border moves, crossings) and contour plots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <utility>

#include "graph/grcontour.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {

TDataMatrix filled(int M, int N, double v) {
    return TDataMatrix(static_cast<std::size_t>(M), std::vector<double>(static_cast<std::size_t>(N), v));
}

struct move {
    int mx, my, dir;
    double fx, fy;
};

void expectring(const TContourRing& ring, const std::vector<move>& want) {
    ASSERT_EQ(ring.NumOfMoves(), static_cast<int>(want.size()));
    for (int k = 1; k <= ring.NumOfMoves(); ++k) {
        const TMoveRecord& m = ring.Moves(k);
        const move& w = want[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(m.MovePosX, w.mx) << "move " << k;
        EXPECT_EQ(m.MovePosY, w.my) << "move " << k;
        EXPECT_EQ(m.MoveDir, w.dir) << "move " << k;
        EXPECT_DOUBLE_EQ(m.FloatPosX, w.fx) << "move " << k;
        EXPECT_DOUBLE_EQ(m.FloatPosY, w.fy) << "move " << k;
        // The destination is the starting cell stepped once in the direction.
        const int dx[4] = {-1, 0, 1, 0}, dy[4] = {0, 1, 0, -1};
        EXPECT_EQ(m.DestPosX, w.mx + dx[w.dir]);
        EXPECT_EQ(m.DestPosY, w.my + dy[w.dir]);
    }
}

// The crossings of a ring with consecutive repeats removed (also across the
// ring's end).
std::vector<std::pair<double, double>> distinctcrossings(const TContourRing& ring, double level) {
    std::vector<std::pair<double, double>> v;
    for (int k = 1; k <= ring.NumOfMoves(); ++k) {
        const std::pair<double, double> p{ring.Moves(k).CorrectX(level), ring.Moves(k).CorrectY(level)};
        if (v.empty() || v.back() != p) v.push_back(p);
    }
    while (v.size() > 1 && v.back() == v.front()) v.pop_back();
    return v;
}

using crossing = std::pair<std::pair<int, int>, std::pair<int, int>>;
std::set<crossing> crossingsof(const TContourRing& ring) {
    std::set<crossing> s;
    for (int k = 1; k <= ring.NumOfMoves(); ++k) {
        const TMoveRecord& m = ring.Moves(k);
        s.insert({{m.MovePosX, m.MovePosY}, {m.DestPosX, m.DestPosY}});
    }
    return s;
}

std::vector<std::pair<double, double>> polylinepoints(const grobject& o) {
    std::vector<std::pair<double, double>> v;
    for (std::size_t k = 0; k < o.pointcount(); ++k) v.emplace_back((*o.pointlistx)[k], (*o.pointlisty)[k]);
    return v;
}

TarrayDD gridof(const std::vector<std::vector<double>>& rows) {
    TarrayDD m(rows.size() + 1, rows[0].size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) m(i + 1, j + 1) = rows[i][j];
    return m;
}

}  // namespace

TEST(ContourTrace, SingleCellRing) {
    TDataMatrix D = filled(3, 3, 0);
    D[1][1] = 10;
    std::unique_ptr<TContour> c;
    tracecontour(false, 5, D, c);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Height, 5);
    ASSERT_EQ(c->NumOfRings(), 1);
    // Walked by hand on the doubled mask: the start record from below, then
    // the left, top and right neighbours, each edge met from both mask cells
    // along it, and the bottom edge again from its second mask cell.
    expectring(c->Rings(1), {{1, 0, 1, 1, 0.5},
                             {0, 1, 2, 0.5, 1},
                             {0, 1, 2, 0.5, 1.5},
                             {1, 2, 3, 1, 2},
                             {1, 2, 3, 1.5, 2},
                             {2, 1, 0, 2, 1.5},
                             {2, 1, 0, 2, 1},
                             {1, 0, 1, 1.5, 0.5}});
    const auto p = distinctcrossings(c->Rings(1), c->Height);
    const std::vector<std::pair<double, double>> want = {{1, 0.5}, {0.5, 1}, {1, 1.5}, {1.5, 1}};
    EXPECT_EQ(p, want);
    for (int k = 1; k <= c->Rings(1).NumOfMoves(); ++k) {
        EXPECT_EQ(c->Rings(1).Moves(k).Location, TMoveLocation::tmlInner);
        EXPECT_EQ(c->Rings(1).Moves(k).MoveHeight, 0);
        EXPECT_EQ(c->Rings(1).Moves(k).DestHeight, 10);
    }
}

TEST(ContourTrace, PocketIsTracedFromInside) {
    TDataMatrix D = filled(5, 5, 10);
    D[2][2] = 0;
    std::unique_ptr<TContour> c;
    tracecontour(false, 5, D, c);
    ASSERT_EQ(c->NumOfRings(), 2);
    // The outline of the whole grid: border moves only, every one of the
    // 20 crossings between the grid and its border.
    const TContourRing& outer = c->Rings(1);
    for (int k = 1; k <= outer.NumOfMoves(); ++k) {
        EXPECT_EQ(outer.Moves(k).Location, TMoveLocation::tmlBorder);
        EXPECT_EQ(outer.Moves(k).MoveHeight, 5);  // the level stands in for a border cell
    }
    EXPECT_EQ(crossingsof(outer).size(), 20u);
    // The pocket, walked by hand: the first trace from its top mask row
    // closes at once; the second starts from the mask cell below it.
    expectring(c->Rings(2), {{2, 2, 1, 2.5, 2.5},
                             {2, 2, 1, 2, 2.5},
                             {2, 2, 0, 2, 2.5},
                             {2, 2, 0, 2, 2},
                             {2, 2, 3, 2, 2},
                             {2, 2, 3, 2.5, 2},
                             {2, 2, 2, 2.5, 2}});
    const auto p = distinctcrossings(c->Rings(2), c->Height);
    const std::vector<std::pair<double, double>> want = {{2, 2.5}, {1.5, 2}, {2, 1.5}, {2.5, 2}};
    EXPECT_EQ(p, want);
}

TEST(ContourTrace, DiagnosticListing) {
    TDataMatrix D = filled(5, 5, 10);
    D[2][2] = 0;
    std::unique_ptr<TContour> c;
    tracecontour(false, 5, D, c);
    std::ostringstream out;
    std::istringstream in("\n");
    c->DebugSTDIO(out, in);
    const std::string s = out.str();
    const std::string header = "B | MD | tfx  tfy  | mx my | tx ty | f(mx,my) f(tx,ty) \n"
                               "--+----+-----------+-------+-------+-------------------\n";
    EXPECT_EQ(s.rfind(header, 0), 0u);
    // One pause before the second ring, whose first line is its start record.
    EXPECT_NE(s.find("\n..show next ring <Enter>\n" + header +
                     "I |  1 | 2.000000 2.500000 |  2  2 |  2  3 | 0.000000 10.000000 \n"),
              std::string::npos);
    EXPECT_NE(s.find("B |  1 | "), std::string::npos);
    EXPECT_NE(s.find(" | NAN 10.000000 \n"), std::string::npos);
}

TEST(ContourTrace, CornerTouchAndEdgeRegions) {
    // Two cells touching at a corner make one ring with all 8 crossings.
    TDataMatrix D = filled(4, 4, 0);
    D[1][1] = 10;
    D[2][2] = 10;
    std::unique_ptr<TContour> c;
    tracecontour(false, 5, D, c);
    ASSERT_EQ(c->NumOfRings(), 1);
    EXPECT_EQ(crossingsof(c->Rings(1)).size(), 8u);

    // A region on the grid's edge: its ring holds border moves along it.
    TDataMatrix E = filled(3, 3, 0);
    E[0][1] = 10;
    c->Clear();
    tracecontour(false, 5, E, c);
    ASSERT_EQ(c->NumOfRings(), 1);
    int border = 0;
    for (int k = 1; k <= c->Rings(1).NumOfMoves(); ++k)
        if (c->Rings(1).Moves(k).Location == TMoveLocation::tmlBorder) {
            ++border;
            EXPECT_EQ(c->Rings(1).Moves(k).MovePosX, -1);
        }
    EXPECT_GT(border, 0);
    EXPECT_EQ(crossingsof(c->Rings(1)).size(), 4u);
}

TEST(ContourTrace, NothingAboveTheLevel) {
    // Equal to the level is not above it.
    TDataMatrix D = filled(3, 4, 5);
    std::unique_ptr<TContour> c;
    tracecontour(false, 5, D, c);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Height, 5);
    EXPECT_EQ(c->NumOfRings(), 0);
    // Rings already held stay; an empty grid adds none.
    D[1][1] = 6;
    tracecontour(false, 5, D, c);
    tracecontour(false, 5, D, c);
    EXPECT_EQ(c->NumOfRings(), 2);
    tracecontour(false, 1, TDataMatrix{}, c);
    EXPECT_EQ(c->NumOfRings(), 2);
    EXPECT_EQ(c->Height, 1);
    EXPECT_THROW(tracecontour(false, 1, TDataMatrix{{1, 2}, {3}}, c), std::invalid_argument);
}

TEST(ContourTrace, CrossingPointInterpolates) {
    TMoveRecord m;
    m.MovePosX = 3;
    m.MovePosY = 4;
    m.MoveHeight = 2;
    m.DestHeight = 6;
    const double level = 3;  // a quarter of the way
    const struct {
        int dir;
        double x, y;
    } cases[] = {{0, 2.75, 4}, {1, 3, 4.25}, {2, 3.25, 4}, {3, 3, 3.75}};
    for (const auto& k : cases) {
        m.MoveDir = static_cast<std::uint8_t>(k.dir);
        EXPECT_DOUBLE_EQ(m.CorrectX(level), k.x) << k.dir;
        EXPECT_DOUBLE_EQ(m.CorrectY(level), k.y) << k.dir;
    }
}

TEST(ContourPlot, SingleCellBecomesOneClosedPolyline) {
    testgraph t;
    grcontext& g = *t;
    const TarrayDD grid = gridof({{0, 0, 0}, {0, 10, 0}, {0, 0, 0}});
    plotcontours(g, grid, 0, 0, 3, 3, false, TarrayD(), TarrayD(), 1, 0, 10, colBlack);
    ASSERT_EQ(g.grobjects.size(), 1u);
    const grobject& o = g.grobjects[0];
    EXPECT_EQ(o.otyp, otype::Polyline);
    EXPECT_EQ(o.tag, 2);
    EXPECT_EQ(o.Color, colBlack);
    EXPECT_EQ(o.style, dashstyle::Solid);
    EXPECT_DOUBLE_EQ(o.width, 0.707);
    const std::vector<std::pair<double, double>> want = {{1.5, 1}, {1, 1.5}, {1.5, 2}, {2, 1.5}, {1.5, 1}};
    EXPECT_EQ(polylinepoints(o), want);
}

TEST(ContourPlot, NothingForSmallOrConstantGrids) {
    testgraph t;
    grcontext& g = *t;
    plotcontours(g, gridof({{1, 5, 2}}), 0, 0, 3, 1, false, TarrayD(), TarrayD(), 10, MISSING, 0, colBlack);
    plotcontours(g, gridof({{1}, {5}, {2}}), 0, 0, 1, 3, false, TarrayD(), TarrayD(), 10, MISSING, 0, colBlack);
    plotcontours(g, TarrayDD(), 0, 0, 1, 3, false, TarrayD(), TarrayD(), 10, MISSING, 0, colBlack);
    plotcontours(g, gridof({{4, 4}, {4, 4}}), 0, 0, 2, 2, false, TarrayD(), TarrayD(), 10, MISSING, 0, colBlack);
    EXPECT_TRUE(g.grobjects.empty());
}

TEST(ContourPlot, BorderAndHullCutTheLines) {
    testgraph t;
    grcontext& g = *t;
    // A 3 x 3 block above the level in a 5 x 5 grid over 0..5: its ring runs
    // clockwise (y up) from the lower-left cell's bottom crossing.
    std::vector<std::vector<double>> rows(5, std::vector<double>(5, 0));
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 10;
    const TarrayDD grid = gridof(rows);
    plotcontours(g, grid, 0, 0, 5, 5, false, TarrayD(), TarrayD(), 1, 0, 10, 0xFF0000FFu);
    ASSERT_EQ(g.grobjects.size(), 1u);
    const std::vector<std::pair<double, double>> ring = {{1.5, 1}, {1, 1.5}, {1, 2.5}, {1, 3.5}, {1.5, 4},
                                                         {2.5, 4}, {3.5, 4}, {4, 3.5}, {4, 2.5}, {4, 1.5},
                                                         {3.5, 1}, {2.5, 1}, {1.5, 1}};
    EXPECT_EQ(polylinepoints(g.grobjects[0]), ring);
    EXPECT_EQ(g.grobjects[0].Color, 0xFF0000FFu);

    // A hull whose left edge passes right of (1, 3.5) only: the line is cut
    // there, and the stretch through the first crossing ends at it.
    g.grobjects.clear();
    const double a = 0.9 - 2.5 / 3, b = 1.4 + 1.0 / 3;
    const TarrayD hx = TarrayD::fromValues({a, 5, 5, b}), hy = TarrayD::fromValues({0, 0, 5, 5});
    plotcontours(g, grid, 0, 0, 5, 5, true, hx, hy, 1, 0, 10, colBlack);
    ASSERT_EQ(g.grobjects.size(), 2u);
    const std::vector<std::pair<double, double>> first = {{1.5, 1}, {1, 1.5}, {1, 2.5}};
    const std::vector<std::pair<double, double>> second(ring.begin() + 4, ring.end());
    EXPECT_EQ(polylinepoints(g.grobjects[0]), first);
    EXPECT_EQ(polylinepoints(g.grobjects[1]), second);

    // A region on the grid's edge: only its inner crossings, no point outside the grid.
    g.grobjects.clear();
    plotcontours(g, gridof({{10, 10, 0}, {10, 0, 0}, {0, 0, 0}}), 0, 0, 3, 3, false, TarrayD(), TarrayD(), 1, 0, 10,
                 colBlack);
    ASSERT_EQ(g.grobjects.size(), 1u);
    const std::vector<std::pair<double, double>> edge = {{0.5, 1}, {1, 1.5}, {1.5, 2}, {2, 2.5}};
    auto pts = polylinepoints(g.grobjects[0]);
    std::sort(pts.begin(), pts.end());
    auto sortededge = edge;
    std::sort(sortededge.begin(), sortededge.end());
    EXPECT_EQ(pts, sortededge);
}

TEST(ContourPlot, CrossingsMatchAnIndependentContourer) {
    // Grid rows top to bottom over x 0..5, y 0..4, values at the cell centres.
    const TarrayDD grid = gridof({{1, 2, 2.5, 2, 1}, {2, 6.5, 8, 5, 2}, {1, 5, 9, 4, 1}, {0, 1, 2, 1, 0}});
    // R: m <- matrix(c(1,2,2.5,2,1, 2,6.5,8,5,2, 1,5,9,4,1, 0,1,2,1,0), nrow=4, byrow=TRUE)
    //    cl <- contourLines(x=(1:5)-0.5, y=(1:4)-0.5, z=t(m[4:1, ]), levels=7.2/4*(1:3))
    //    (all points of all lines, printed with %.17g)
    const std::vector<std::pair<double, double>> reference = {
        // level 1.8
        {2.2999999999999998, 0.5}, {1.5, 0.69999999999999996}, {0.69999999999999996, 1.5}, {0.5, 2.2999999999999998},
        {0.5, 2.7000000000000002}, {1.3, 3.5}, {2.7000000000000002, 0.5}, {3.5, 0.76666666666666661},
        {4.2333333333333334, 1.5}, {4.5, 2.2999999999999998}, {4.5, 2.7000000000000002}, {3.7000000000000002, 3.5},
        // level 3.6
        {1.5, 1.1499999999999999}, {1.1499999999999999, 1.5}, {0.85555555555555562, 2.5}, {1.5, 3.1444444444444444},
        {2.5, 3.2999999999999998}, {3.5, 2.9666666666666668}, {3.9666666666666668, 2.5}, {3.6333333333333333, 1.5},
        {3.5, 1.3666666666666667}, {2.5, 0.72857142857142865},
        // level 5.4
        {1.5, 1.7666666666666668}, {1.2555555555555555, 2.5}, {1.5, 2.7444444444444445}, {2.5, 2.9727272727272727},
        {3.3666666666666667, 2.5}, {3.2199999999999998, 1.5}, {2.5, 0.98571428571428577}, {1.6000000000000001, 1.5}};
    testgraph t;
    grcontext& g = *t;
    plotcontours(g, grid, 0, 0, 5, 4, false, TarrayD(), TarrayD(), 3, 0, 7.2, colBlack);
    std::vector<std::pair<double, double>> ours;
    for (const grobject& o : g.grobjects)
        for (const auto& p : polylinepoints(o)) ours.push_back(p);
    auto near = [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        return std::fabs(a.first - b.first) < 1e-9 && std::fabs(a.second - b.second) < 1e-9;
    };
    for (const auto& r : reference)
        EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [&](const auto& p) { return near(p, r); }))
            << r.first << ", " << r.second;
    for (const auto& p : ours)
        EXPECT_TRUE(std::any_of(reference.begin(), reference.end(), [&](const auto& r) { return near(p, r); }))
            << p.first << ", " << p.second;
    // Two closed inner rings (levels 3.6 and 5.4) and the level 1.8 lines cut at the border.
    EXPECT_GE(g.grobjects.size(), 4u);
}
