// The render's record of a figure (graph/grrecord.h) and the figure check
// that reads it (support/figurecheck.h, support/figureexport.h): every
// data mark is recorded where it is drawn, recording changes no pixel and
// no byte of the files, texts know the mark they label, and each rule of a
// finished figure is shown to catch a figure that breaks it and to pass
// one that keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <QLineF>
#include <QPainter>

#include "graph/grarcs.h"
#include "graph/grbuilders.h"
#include "graph/grellipse.h"
#include "graph/grlines.h"
#include "graph/grmapping.h"
#include "graph/grmatrix.h"
#include "graph/grrecord.h"
#include "graph/grsymbols.h"
#include "graph/grtextdraw.h"
#include "graph/grtexts.h"
#include "support/figurecheck.h"
#include "support/figureexport.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::figurefault;
using stelk::test::figurefaults;
using stelk::test::figureneeds;
using stelk::test::testgraph;

namespace {

// A 400 x 300 graph with margins of 50 and the range 0..10 by -5..5, no
// frame or axes: world (x, y) is the pixel (50 + 30 x, 150 - 20 y).
void plain(grcontext& g) {
    g.axes = false;
    g.frame = false;
    g.xmargin = g.ymargin = 50;
    g.symbolsize = 2;
    stelk::test::setrange(g, 0, 10, -5, 5);
}

// The same with the plot frame drawn.
void framed(grcontext& g) {
    plain(g);
    g.frame = true;
}

QPointF px(double x, double y) { return QPointF(50 + 30 * x, 150 - 20 * y); }

QRectF pxbox(double x1, double y1, double x2, double y2) { return QRectF(px(x1, y1), px(x2, y2)).normalized(); }

TarrayD values(std::initializer_list<double> v) { return TarrayD::fromValues(v); }

std::vector<const grmarkbox*> marksof(const grcontext& g, int source) {
    std::vector<const grmarkbox*> out;
    for (const grmarkbox& m : g.drawnmarks)
        if (m.source == source) out.push_back(&m);
    return out;
}

bool near(const QRectF& a, const QRectF& b, double tol = 1e-6) {
    return std::fabs(a.left() - b.left()) <= tol && std::fabs(a.right() - b.right()) <= tol &&
           std::fabs(a.top() - b.top()) <= tol && std::fabs(a.bottom() - b.bottom()) <= tol;
}

std::string boxtext(const QRectF& b) {
    return std::to_string(b.left()) + "," + std::to_string(b.top()) + " .. " + std::to_string(b.right()) + "," +
           std::to_string(b.bottom());
}

// One object of every kind of data mark, each with the box it covers in
// pixels, worked out from the mapping above.
struct Tdrawnkind {
    grmarkkind kind;
    QRectF box;
    int part = -1;
};

std::vector<Tdrawnkind> addeverykind(grcontext& g) {
    std::vector<Tdrawnkind> expected;
    TarrayDD m(3, 4);  // 2 rows by 3 columns
    for (std::size_t r = 1; r <= 2; ++r)
        for (std::size_t c = 1; c <= 3; ++c) m(r, c) = static_cast<double>(r * 3 + c) / 9;
    addmatrix(g, m, 0, -5, 3, -3, 0, 0, false);
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c)
            expected.push_back({grmarkkind::Tile, pxbox(c - 1, -3 - r, c, -2 - r), (r - 1) * 3 + c - 1});
    adddot(g, 2, 1, 1, 0xFFFF0000u);
    expected.push_back({grmarkkind::Symbol, QRectF(px(2, 1) - QPointF(4, 4), QSizeF(8, 8))});
    addfilledtri(g, 3, 1, 1, 0xFF0000FFu);
    // Tip 1.732 s above the point, base corners 2 s aside (s = 2).
    expected.push_back({grmarkkind::Symbol, QRectF(px(3, 1) - QPointF(4, 3.464), QSizeF(8, 6.928))});
    addline(g, 1, -1, 4, 2, 1, colBlack, dashstyle::Solid, -1);
    expected.push_back({grmarkkind::Segment, pxbox(1, -1, 4, 2)});
    addvertbarline(g, 1, 3, 9, 1, colBlack, dashstyle::Solid);
    expected.push_back({grmarkkind::Errorbar, pxbox(9, 1, 9, 3).adjusted(-3, 0, 3, 0)});
    addrec(g, 5, 1, 6, 3, 1, 0xFF00FF00u, false, false);
    expected.push_back({grmarkkind::Rectangle, pxbox(5, 1, 6, 3)});
    // Radius 0.5 world units of x: 15 pixels, drawn one pixel wider.
    addbubble(g, 8, -3, 0.5, colBlack, 0xFFFFFF00u, false, 0, 1, false);
    expected.push_back({grmarkkind::Bubble, QRectF(px(8, -3) - QPointF(16, 16), QSizeF(32, 32))});
    addpolyline(g, values({0, 1, 2}), values({0, 2, 1}), 1, colBlack, dashstyle::Solid, false, -1);
    expected.push_back({grmarkkind::Polyline, pxbox(0, 0, 2, 2)});
    addshade(g, {7, 9, 8}, {1, 1, 3}, 1, 0xFF808000u);
    expected.push_back({grmarkkind::Polygon, pxbox(7, 1, 9, 3)});
    // A quarter of radius 2 about (5, -2): 60 pixels across, 40 up.
    addsector(g, 0, 90, 2, 5, -2, 1, 0xFF00FFFFu, dashstyle::Solid, false, false);
    expected.push_back({grmarkkind::Sector, pxbox(5, -2, 7, 0)});
    addellipse(g, 3, 3, 1, 0.5, 0, 1, colBlack, dashstyle::Solid, 0, false, false);
    expected.push_back({grmarkkind::Ellipse, pxbox(2, 2.5, 4, 3.5)});
    // A quarter circle of radius 1 (30 pixels) about (1, -3); the arc takes
    // the centre's negated y.
    addarc(g, 1, 3, 0, std::numbers::pi / 2, 1, -1, 1, colBlack, dashstyle::Solid);
    expected.push_back({grmarkkind::Arc, QRectF(px(1, -3) - QPointF(0, 30), QSizeF(30, 30))});
    return expected;
}

}  // namespace

TEST(FigureRecord, EveryDataMarkIsRecordedWhereItIsDrawn) {
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    const std::vector<Tdrawnkind> expected = addeverykind(g);
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    // The matrix is object 0, its six tiles one mark each; the others follow.
    std::size_t e = 0;
    for (int source = 0; source < static_cast<int>(g.grobjects.size()); ++source) {
        const std::vector<const grmarkbox*> marks = marksof(g, source);
        ASSERT_FALSE(marks.empty()) << "object " << source;
        for (const grmarkbox* m : marks) {
            ASSERT_LT(e, expected.size());
            SCOPED_TRACE(testing::Message() << "object " << source << ", mark " << e);
            EXPECT_EQ(m->kind, expected[e].kind);
            EXPECT_EQ(m->part, expected[e].part);
            EXPECT_TRUE(near(m->box, expected[e].box)) << boxtext(m->box) << " instead of " << boxtext(expected[e].box);
            EXPECT_EQ(m->area, QRectF(0, 0, 400, 300));
            EXPECT_FALSE(m->guide);
            ++e;
        }
    }
    EXPECT_EQ(e, expected.size());
    // What the marks look like, as a legend's swatch must.
    const grmarkbox& dot = *marksof(g, 1).front();
    EXPECT_EQ(dot.look, (grmarklook{otype::Dot, 0, 0xFFFF0000u, dashstyle::Solid}));
    const grmarkbox& rec = *marksof(g, 5).front();
    EXPECT_EQ(rec.look, (grmarklook{otype::Line, colBlack, 0xFF00FF00u, dashstyle::Solid}));
    // The shade is translucent: a quarter of its colour's opacity.
    EXPECT_EQ(marksof(g, 8).front()->look.fill, 0x40808000u);
}

TEST(FigureRecord, MarksCutAtTheRangeOrByTheFrameSaySo) {
    testgraph t(400, 300);
    grcontext& g = *t;
    framed(g);
    addline(g, -1, 0, 5, 0, 1, colBlack, dashstyle::Solid, -1);   // one end beyond the range
    addline(g, -1, 1, 11, 1, 1, colBlack, dashstyle::Solid, -1);  // across the plot
    addrec(g, 9, 0, 12, 2, 1, colBlack, false, false);             // overhangs on the right
    adddot(g, 10, 4, 1, colBlack);                                 // on the edge, half outside
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    // The frame is recorded as a guide, first; the data marks follow.
    ASSERT_EQ(g.drawnmarks.size(), 5u);
    EXPECT_TRUE(g.drawnmarks[0].guide);
    EXPECT_EQ(g.drawnmarks[0].box, QRectF(50, 50, 300, 200));
    const std::vector<grmarkbox> data(g.drawnmarks.begin() + 1, g.drawnmarks.end());
    EXPECT_EQ(data[0].cuts, 1);
    EXPECT_TRUE(near(data[0].box, pxbox(0, 0, 5, 0)));
    EXPECT_EQ(data[1].cuts, 2);
    EXPECT_EQ(data[2].cuts, 1);
    EXPECT_TRUE(near(data[2].box, pxbox(9, 0, 10, 2)));
    EXPECT_EQ(data[3].cuts, 0);
    for (const grmarkbox& m : data) {
        EXPECT_FALSE(m.guide);
        EXPECT_EQ(m.area, QRectF(50, 50, 300, 200));
    }
    const std::set<int> broken = stelk::test::brokenrules(figurefaults(g));
    EXPECT_TRUE(broken.count(3));
    // The line across the plot is not cut; the other three are.
    int cut = 0;
    for (const figurefault& f : figurefaults(g)) cut += f.rule == 3;
    EXPECT_EQ(cut, 3) << stelk::test::listfaults(figurefaults(g));
}

// A filled bar whose end stands on the frame merges with it: its far end
// (a count's top, a flipped bar's right end) and the outer side of a first
// or last bin are reported when within a pixel of the frame of a range
// fitted to the graph, 3 pixels inside they are not, and bases standing on
// the zero baseline at the frame's foot (or, flipped, its left side) are
// the bars' design, as is an end on a range the window set itself.
TEST(FigureRules, ABarEndingOnTheFrameIsReported) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 4>> bars;  // x1, y1, x2, y2 on 0..10 by 0..5: 30 and 40 pixels a unit
        int onframe;
        TColor colour = 0xFF4060C0u;
        bool byhand = false;  // the range set by the window, not fitted
        double ylo = 0;       // the range's foot
    };
    const Case cases[] = {
        {"bases on the zero baseline", {{1, 0, 2, 3}, {2, 0, 3, 4.9}, {3, 0, 4, 2}}, 0},
        {"the tallest bar's top on the frame", {{1, 0, 2, 5}, {2, 0, 3, 4}}, 1},
        {"the first bin from 0 on the left side", {{0, 0, 1, 2}, {1, 0, 2, 4}, {2, 0, 3, 1}}, 1},
        {"the last bin on the right side", {{8, 0, 9, 2}, {9, 0, 10, 3}}, 1},
        {"the last bin 3 pixels inside", {{8, 0, 9, 2}, {9, 0, 9.9, 3}}, 0},
        {"the last bin 0.6 pixels inside", {{8, 0, 9, 2}, {9, 0, 9.98, 3}}, 1},
        {"flipped: bases on the left side", {{0, 1, 2, 2}, {0, 2, 4, 3}, {0, 3, 3, 4}}, 0},
        {"flipped: the longest bar's end on the right side", {{0, 1, 10, 2}, {0, 2, 4, 3}}, 1},
        {"a bar across the plot beside bars on the baseline", {{0, 1, 10, 2}, {1, 0, 2, 3}, {3, 0, 4, 3}}, 2},
        {"an outline without fill is no bar", {{1, 0, 10, 5}}, 0, 0},
        {"a bar shorter than a pixel down to the foot", {{1, 0, 2, -0.01}, {2, 0, 3, 4}}, 0, 0xFF4060C0u, false, -0.01},
        {"a bar 2 pixels long down to the foot", {{1, 0, 2, -0.05}, {2, 0, 3, 4}}, 1, 0xFF4060C0u, false, -0.05},
        {"the tallest bar's top on a range set by hand", {{1, 0, 2, 5}, {2, 0, 3, 4}}, 0, 0xFF4060C0u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        framed(g);
        for (const auto& b : c.bars) addrec(g, b[0], b[1], b[2], b[3], 1, c.colour, false, false);
        if (c.byhand)
            stelk::test::setrange(g, 0, 10, c.ylo, 5);
        else
            fitrange(g, 0, 10, c.ylo, 5);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        int onframe = 0;
        for (const figurefault& f : figurefaults(g))
            if (f.what.find("side of the frame") != std::string::npos) {
                EXPECT_EQ(f.rule, 3);
                ++onframe;
            }
        EXPECT_EQ(onframe, c.onframe) << stelk::test::listfaults(figurefaults(g));
    }
}

// A curve fitted to its range keeps off the frame's top and foot: a
// correlogram from 1 at lag 0 down to -1, a count of 0 drawn along the
// foot, as segments and as one polyline. Each keeps at least 5 pixels from
// the frame (a pixel or two still reads as lying on it), the check finds nothing, and it reports the same curve moved
// onto the frame where the range was fitted, but not where the window set
// the range itself.
TEST(FigureRules, ACurveOnTheFrameIsReportedAndAFittedRangeKeepsCurvesOffIt) {
    const TarrayD lags = values({0, 1, 2, 3, 4, 5, 6, 7, 8});
    const TarrayD r = values({1, 0.6, 0.1, -0.5, -1, -0.4, 0.2, 0.7, 0.9});
    const TarrayD counts = values({3, 0, 0, 0, 0, 0, 2, 0, 0});
    for (const bool poly : {false, true})
        for (const TarrayD* y : {&r, &counts}) {
            SCOPED_TRACE(std::string(poly ? "polyline " : "segments ") + (y == &r ? "correlogram" : "counts"));
            testgraph t(400, 300);
            grcontext& g = *t;
            framed(g);
            if (poly)
                addpolyline(g, lags, *y, 1, 0xFF2060A0u, dashstyle::Solid, false, -1);
            else
                plotlines(g, *y, 0, 0xFF2060A0u, dashstyle::Solid, false, -1);
            autoscale(g, false, false);
            ASSERT_TRUE(stelk::test::renderrecorded(g));
            double gap = 1e9;
            for (const grmarkbox& m : g.drawnmarks)
                if (!m.guide) gap = std::min({gap, m.box.top() - m.area.top(), m.area.bottom() - m.box.bottom()});
            EXPECT_GE(gap, 5);
            EXPECT_TRUE(stelk::test::curvesontheframe(g).empty());
            // The same record with the highest curve moved onto the top.
            grmarkbox* highest = nullptr;
            for (grmarkbox& m : g.drawnmarks)
                if (!m.guide && (!highest || m.box.top() < highest->box.top())) highest = &m;
            ASSERT_NE(highest, nullptr);
            highest->box.moveTop(highest->area.top() + 0.5);
            EXPECT_EQ(stelk::test::curvesontheframe(g).size(), 1u);
            g.yscaleend += 1;  // a range the window set: its design
            EXPECT_TRUE(stelk::test::curvesontheframe(g).empty());
        }
}

// A curve that runs up or down beside the left or right side of the frame
// reads as the frame's line: a k-distance curve's last step up the right
// side, a correlation that drops from 1 over the first of 400 lags, a
// staircase drawn as segments that ends in a riser, with x running right
// to left too. Where the x range was fitted, the render keeps such a
// curve off that side, and only that side: a series that meets a side at
// an angle keeps the range its data span and still starts on the frame.
// The check passes every render, reports the same curve moved onto the
// side it was kept off, and leaves a range the window set alone.
TEST(FigureRules, ACurveAlongTheLeftOrRightSideIsReportedAndAFittedRangeKeepsItOff) {
    std::vector<double> lags, assoc;
    for (int k = 0; k <= 400; ++k) {
        lags.push_back(k);
        assoc.push_back(k == 0 ? 1 : 0.1 * std::sin(k / 7.0));
    }
    struct Case {
        const char* what;
        std::vector<double> x, y;
        bool segments = false;  // one Line per step, else one polyline
        bool reversed = false;  // x runs right to left
        bool start = false, end = false;  // the curve runs beside the range's start, end
    };
    const Case cases[] = {
        {"a last step up the right side", {0, 1, 2, 3, 4, 5, 6, 6}, {0.1, 0.2, 0.2, 0.3, 0.4, 0.6, 0.9, 3}, false, false,
         false, true},
        {"the same with x reversed: the step on the left", {0, 1, 2, 3, 4, 5, 6, 6}, {0.1, 0.2, 0.2, 0.3, 0.4, 0.6, 0.9, 3},
         false, true, false, true},
        {"a drop over the first of 400 lags", lags, assoc, false, false, true, false},
        {"a staircase of segments ending in a riser", {0, 2, 2, 5, 5, 8, 8}, {1, 1, 0.7, 0.7, 0.4, 0.4, 0.1}, true,
         false, false, true},
        {"a series meeting both sides at an angle", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {2, 2.5, 3.5, 4, 3, 3.5, 2.5, 3, 2.5}},
    };
    // The case's curve on a range fitted to it.
    auto drawfitted = [](grcontext& g, const Case& c) {
        framed(g);
        g.reversex = c.reversed;
        if (c.segments)
            for (std::size_t k = 0; k + 1 < c.x.size(); ++k)
                addline(g, c.x[k], c.y[k], c.x[k + 1], c.y[k + 1], 1, 0xFF2060A0u, dashstyle::Solid, -1);
        else
            addpolyline(g, TarrayD::fromRange(c.x.begin(), c.x.end()), TarrayD::fromRange(c.y.begin(), c.y.end()), 1,
                        0xFF2060A0u, dashstyle::Solid, false, -1);
        autoscale(g, false, false);
        return stelk::test::renderrecorded(g);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        ASSERT_TRUE(drawfitted(g, c));
        // Room only at the end a curve runs beside.
        EXPECT_EQ(g.xscalestart < c.x.front(), c.start);
        EXPECT_EQ(g.xscaleend > c.x.back(), c.end);
        QRectF curves, area;
        for (const grmarkbox& m : g.drawnmarks)
            if (!m.guide) {
                curves = curves.isNull() ? m.box : curves.united(m.box);
                area = m.area;
            }
        const bool kept[2] = {c.reversed ? c.end : c.start, c.reversed ? c.start : c.end};  // left, right
        const double gap[2] = {curves.left() - area.left(), area.right() - curves.right()};
        for (int side = 0; side < 2; ++side) {
            if (kept[side]) {
                EXPECT_GE(gap[side], 6) << side;
            } else {
                EXPECT_LT(gap[side], 0.5) << side;
            }
        }
        EXPECT_TRUE(stelk::test::curvesontheframe(g).empty()) << stelk::test::listfaults(figurefaults(g));
        if (!kept[0] && !kept[1]) continue;
        // The same record with the curves moved onto the side kept clear.
        const int side = kept[0] ? 0 : 1;
        const double shift = side == 0 ? 0.5 - gap[0] : gap[1] - 0.5;
        for (grmarkbox& m : g.drawnmarks)
            if (!m.guide) {
                m.shape.translate(shift, 0);
                m.box.translate(shift, 0);
            }
        const std::vector<std::string> faults = stelk::test::curvesontheframe(g);
        EXPECT_EQ(faults.size(), 1u);
        for (const std::string& f : faults)
            EXPECT_NE(f.find(side == 0 ? "along the left side" : "along the right side"), std::string::npos) << f;
        // A range the window set there: its design.
        if ((side == 0) != c.reversed)
            g.xscalestart -= 1;
        else
            g.xscaleend += 1;
        EXPECT_TRUE(stelk::test::curvesontheframe(g).empty());
    }
}

TEST(FigureRecord, RecordingChangesNoPixelAndNoByteOfTheFiles) {
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    g.axes = g.frame = true;
    g.xlabeltext = QStringLiteral("Depth");
    addeverykind(g);
    addtxt(g, 2, 1, 2, colBlack, QStringLiteral("label"), true);
    const QByteArray svg = stelk::test::rendersvg(g);
    const QByteArray pdf = stelk::test::renderpdf(g);
    const QImage pixels = *g.bitmap;
    EXPECT_TRUE(g.drawnmarks.empty());
    g.recordmarks = true;
    EXPECT_EQ(stelk::test::rendersvg(g), svg);
    EXPECT_EQ(stelk::test::renderpdf(g), pdf);
    EXPECT_EQ(*g.bitmap, pixels);
    EXPECT_FALSE(g.drawnmarks.empty());
    g.recordmarks = false;
    drawgraph(g);
    EXPECT_TRUE(g.drawnmarks.empty());
}

TEST(FigureRecord, TextsKnowTheMarkTheyLabelAndWhatTheyAre) {
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    g.axes = true;
    g.xlabeltext = QStringLiteral("Depth");
    g.title = QStringLiteral("Ignored while a legend is shown");
    TarrayDD m(3, 4);
    for (std::size_t r = 1; r <= 2; ++r)
        for (std::size_t c = 1; c <= 3; ++c) m(r, c) = static_cast<double>(r + c);
    addmatrix(g, m, 0, -5, 3, -3, 0, 0, false);                            // 0
    adddot(g, 2, 1, 1, 0xFFFF0000u);                                       // 1
    addtxt(g, 2, 1, 2, colBlack, QStringLiteral("point"), true);           // 2: at the dot
    addsector(g, 0, 90, 2, 5, -2, 1, 0xFF00FFFFu, dashstyle::Solid, false, true);  // 3, its value 4: "2"
    addrec(g, 6, 1, 8, 3, 1, 0xFF00FF00u, false, false);                   // 5
    addtxtcenter(g, 7, 2, 2, colBlack, QStringLiteral("bar"), true);       // 6: inside the bar
    addline(g, 7, -4, 8, -2, 1, colBlack, dashstyle::Solid, -1);           // 7
    addtxt(g, 8, -2, 2, colBlack, QStringLiteral("tip"), true);            // 8: at the line's end
    addtxt(g, 4, 4, 2, colBlack, QStringLiteral("alone"), true);           // 9
    addtxtcenter(g, 2.5, -4.5, 2, colBlack, QStringLiteral("6"), true);    // 10: in tile (2, 3)
    const std::size_t grid = g.grobjects.size();
    addline(g, 0, 4, 9, 4, 0, 0xFF808080u, dashstyle::Solid, -1);          // 11: a guide
    markguides(g, grid);
    addtxt(g, 9, 4, 2, colBlack, QStringLiteral("grid"), true);            // 12: at the guide's end
    g.legend = true;
    g.grouplegend = true;
    g.legendstringlist = {QStringLiteral("first"), QStringLiteral("second")};
    g.symbolstringlist = {QStringLiteral("Dot"), QStringLiteral("Square")};
    g.legendcolors = TarrayCol(3, colBlack);
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    EXPECT_TRUE(g.grobjects[11].guide);
    EXPECT_FALSE(g.grobjects[12].guide);

    struct Towner {
        const char* text;
        int source, owner, part;
    } owners[] = {
        {"point", 2, 1, -1}, {"2", 4, 3, -1}, {"bar", 6, 5, -1}, {"tip", 8, 7, -1},
        {"alone", 9, -1, -1}, {"6", 10, 0, 5}, {"grid", 12, -1, -1},
    };
    for (const Towner& o : owners) {
        SCOPED_TRACE(o.text);
        const auto it = std::find_if(g.drawntexts.begin(), g.drawntexts.end(),
                                     [&](const grtextbox& b) { return b.source == o.source; });
        ASSERT_NE(it, g.drawntexts.end());
        EXPECT_EQ(it->role, grtextrole::Object);
        EXPECT_EQ(it->text, QLatin1String(o.text));
        EXPECT_EQ(it->owner, o.owner);
        EXPECT_EQ(it->ownerpart, o.part);
    }
    // The marks of the guide are guides; the axes' texts, the legend's and
    // its swatches know what they are.
    for (const grmarkbox* mk : marksof(g, 11)) EXPECT_TRUE(mk->guide);
    int legendtexts = 0, axistexts = 0;
    for (const grtextbox& b : g.drawntexts) {
        if (b.role == grtextrole::Legend) {
            ++legendtexts;
            EXPECT_EQ(b.text, g.legendstringlist.value(b.legendentry - 1));
        }
        if (b.role == grtextrole::Axis) ++axistexts;
        if (b.role != grtextrole::Object) {
            EXPECT_EQ(b.source, -1);
            EXPECT_EQ(b.owner, -1);
        }
    }
    EXPECT_EQ(legendtexts, 2);
    EXPECT_GT(axistexts, 2);
    std::vector<grmarklook> swatches;
    for (const grmarkbox& mk : g.drawnmarks)
        if (mk.legendentry > 0) {
            EXPECT_EQ(mk.source, -1);
            swatches.push_back(mk.look);
        }
    EXPECT_EQ(swatches, (std::vector<grmarklook>{{otype::Dot, 0, colBlack, dashstyle::Solid},
                                                 {otype::Square, colBlack, 0, dashstyle::Solid}}));
}

TEST(FigureRecord, ANoteDrawnInsideAnObjectsDrawerKeepsItsRole) {
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    adddot(g, 2, 1, 1, colBlack);
    // A drawer that adds a note beside its point, as a drawer that thins
    // its labels says how many it left out.
    const stelk::test::drawerswap swap(otype::Dot, [](grcontext& gc, int index, QPainter& canvas) {
        drawdot(gc, index, canvas);
        const grrecordscope note(gc, grtextrole::Note);
        grfilltext(gc, canvas, 100, 100, 60, 12, QStringLiteral("2 not shown"), colBlack);
    });
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    ASSERT_EQ(g.drawntexts.size(), 1u);
    EXPECT_EQ(g.drawntexts[0].role, grtextrole::Note);
    EXPECT_EQ(g.drawntexts[0].source, -1);
    ASSERT_EQ(g.drawnmarks.size(), 1u);
    EXPECT_EQ(g.drawnmarks[0].source, 0);
}

// ---- Each rule catches a figure that breaks it ------------------------------

namespace {

// A record made by hand on a 400 x 300 graph with margins of 50: texts and
// marks where a case puts them.
grtextbox text(const QString& s, QRectF box, int source = -1, int owner = -1) {
    grtextbox t;
    t.text = s;
    t.shape = QPolygonF(box);
    t.box = box;
    t.area = QRectF(0, 0, 400, 300);
    t.source = source;
    t.owner = owner;
    return t;
}

grmarkbox mark(grmarkkind kind, const QPolygonF& shape, bool closed, int source, double stroke = 1) {
    grmarkbox m;
    m.kind = kind;
    m.shape = shape;
    m.box = shape.boundingRect();
    m.closed = closed;
    m.source = source;
    m.stroke = stroke;
    m.area = QRectF(50, 50, 300, 200);
    return m;
}

grmarkbox square(QPointF c, double half, int source) {
    QPolygonF p(QRectF(c - QPointF(half, half), QSizeF(2 * half, 2 * half)));
    p.removeLast();
    return mark(grmarkkind::Symbol, p, true, source);
}

// The rules a record breaks, with the graph laid out as plain() lays it.
struct Trecordcase {
    const char* what;
    std::vector<grtextbox> texts;
    std::vector<grmarkbox> marks;
    std::set<int> broken;  // within rules 1 to 3
};

std::set<int> brokenwithin(const grcontext& g, std::set<int> rules, const figureneeds& needs = {}) {
    std::set<int> out;
    for (const figurefault& f : figurefaults(g, needs))
        if (rules.count(f.rule)) out.insert(f.rule);
    return out;
}

// Whether marks drawn on a graph with a legend of two entries ("Core 5",
// "Core 7") break the rule; `faults` gets what the check found.
bool legendcasebreaks(const std::vector<grmarkbox>& marks, int rule, std::string& faults) {
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    g.legend = true;
    g.legendstringlist = {QStringLiteral("Core 5"), QStringLiteral("Core 7")};
    g.drawnmarks = marks;
    faults = stelk::test::listfaults(figurefaults(g));
    return brokenwithin(g, {rule}).count(rule) == 1;
}

}  // namespace

TEST(FigureRules, TextsClearOfTextsAndMarksAndNothingCut) {
    const QRectF label(100, 100, 40, 10);
    grmarkbox wedge = mark(grmarkkind::Sector, QPolygonF{{200, 100}, {300, 100}, {300, 200}}, true, 3);
    grmarkbox guide = mark(grmarkkind::Segment, QPolygonF{{90, 105}, {160, 105}}, false, 4);
    guide.guide = true;
    grmarkbox tile = mark(grmarkkind::Tile, QPolygonF(QRectF(100, 100, 20, 20)), true, 5);
    tile.part = 7;
    grmarkbox cutline = mark(grmarkkind::Segment, QPolygonF{{50, 60}, {150, 60}}, false, 6);
    cutline.cuts = 1;
    grmarkbox across = mark(grmarkkind::Segment, QPolygonF{{50, 60}, {350, 60}}, false, 6);
    across.cuts = 2;
    grtextbox inplot = text("in", label);
    inplot.area = QRectF(50, 50, 300, 200);
    const Trecordcase cases[] = {
        {"texts apart", {text("a", label), text("b", label.translated(50, 0))}, {}, {}},
        {"a text over a text", {text("a", label), text("b", label.translated(20, 3))}, {}, {1}},
        {"texts that touch and read as one", {text("a", label), text("b", label.translated(40, 0))}, {}, {1}},
        {"texts two pixels apart, one over the other", {text("a", label), text("b", label.translated(0, 12))}, {}, {}},
        // On one line, two pixels read as one run of words.
        {"texts on one line two pixels apart", {text("a", label), text("b", label.translated(42, 0))}, {}, {1}},
        {"texts on one line a blank apart", {text("a", label), text("b", label.translated(43, 0))}, {}, {}},
        {"a text beside a point", {text("a", label)}, {square({150, 105}, 4, 1)}, {}},
        {"a text over another object's point", {text("a", label, 9, -1)}, {square({120, 105}, 4, 1)}, {2}},
        {"a label over its own point", {text("a", label, 9, 1)}, {square({120, 105}, 4, 1)}, {}},
        {"a value inside a wedge it does not label", {text("a", QRectF(250, 110, 20, 10))}, {wedge}, {}},
        {"a text across a wedge's edge", {text("a", QRectF(240, 80, 20, 30))}, {wedge}, {2}},
        {"a text across a line", {text("a", label)}, {mark(grmarkkind::Segment, QPolygonF{{90, 105}, {160, 105}}, false, 4)}, {2}},
        {"a text near a thick line", {text("a", label)}, {mark(grmarkkind::Segment, QPolygonF{{90, 111}, {160, 111}}, false, 4, 4)}, {2}},
        {"a text beside a thin line", {text("a", label)}, {mark(grmarkkind::Segment, QPolygonF{{90, 111}, {160, 111}}, false, 4, 1)}, {}},
        {"a text across a guide", {text("a", label)}, {guide}, {}},
        {"a value over a neighbouring tile", {[&] { grtextbox t = text("a", label, 9, 5); t.ownerpart = 6; return t; }()}, {tile}, {2}},
        {"a value in its own tile", {[&] { grtextbox t = text("a", QRectF(104, 104, 12, 12), 9, 5); t.ownerpart = 7; return t; }()}, {tile}, {}},
        {"a plot text past the frame", {[&] { grtextbox t = inplot; t.box = t.shape.boundingRect().translated(-60, 0); t.shape.translate(-60, 0); return t; }()}, {}, {3}},
        {"a plot text inside the frame", {inplot}, {}, {}},
        {"a text past the bitmap", {text("a", QRectF(380, 10, 40, 10))}, {}, {3}},
        {"a point half outside the frame", {}, {square({350, 100}, 4, 1)}, {3}},
        {"a point inside the frame", {}, {square({340, 100}, 4, 1)}, {}},
        {"a guide past the frame", {}, {[&] { grmarkbox m = guide; m.shape.translate(0, -80); m.box.translate(0, -80); return m; }()}, {}},
        {"a line cut at one end of the range", {}, {cutline}, {3}},
        {"a line drawn across the plot", {}, {across}, {}},
    };
    for (const Trecordcase& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        g.drawntexts = c.texts;
        g.drawnmarks = c.marks;
        EXPECT_EQ(brokenwithin(g, {1, 2, 3}), c.broken) << stelk::test::listfaults(figurefaults(g));
    }
}

TEST(FigureRules, NothingDroppedWithoutANote) {
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    addtxt(g, 2, 1, 2, colBlack, QStringLiteral("Globigerina bulloides"), true);  // 0
    addtxt(g, 3, 1, 2, colBlack, QStringLiteral("hidden"), false);                // 1: not meant to show
    addtxt(g, 30, 1, 2, colBlack, QStringLiteral("outside"), true);               // 2: beyond the range
    addtoplabel(g, 0.5, 1, 10, colBlack, QStringLiteral("column"));               // 3
    g.legend = true;
    g.legendstringlist = {QStringLiteral("series")};
    g.axes = true;
    g.xlabels = true;
    g.M = 2;
    g.xlabelstringlist = {QStringLiteral("Neogloboquadrina pachyderma"), QStringLiteral("Orbulina universa")};
    auto dropped = [&](const std::vector<grtextbox>& drawn) {
        g.drawntexts = drawn;
        std::vector<std::string> out;
        for (const figurefault& f : figurefaults(g))
            if (f.rule == 4) out.push_back(f.what);
        return out;
    };
    const QRectF b(60, 60, 30, 10);
    grtextbox entry = text("series", b.translated(0, 200));
    entry.role = grtextrole::Legend;
    entry.legendentry = 1;
    grtextbox first = text("Neogloboq\u2026pachyderma", b.translated(100, 200));
    first.role = grtextrole::Axis;
    grtextbox second = text("Orbulina universa", b.translated(200, 200));
    second.role = grtextrole::Axis;
    const grtextbox label = text("Globigerina\u2026", b, 0), top = text("column", b.translated(0, 30), 3);
    EXPECT_TRUE(dropped({label, top, entry, first, second}).empty());
    EXPECT_EQ(dropped({top, entry, first, second}).size(), 1u);
    EXPECT_EQ(dropped({label, entry, first, second}).size(), 1u);
    EXPECT_EQ(dropped({label, top, first, second}).size(), 1u);
    EXPECT_EQ(dropped({label, top, entry, first}).size(), 1u);
    // A note that says what is left out.
    grtextbox note = text("2 labels not shown", b.translated(0, 100));
    note.role = grtextrole::Note;
    EXPECT_TRUE(dropped({note}).empty());
    // A label drawn in a transparent colour is there, and missing.
    g.grobjects[0].Color = 0;
    EXPECT_EQ(dropped({label, top, entry, first, second}).size(), 2u);
}

// The values of a scale's rings (a radar's) are its tick labels: those
// shown step evenly from within one step of the innermost ring to within
// one of the outermost, with a note or without; a run with the inner values
// left out, or a note counting them as labels, does not pass. Only a scale
// with no value shown at all may be counted in a note.
TEST(FigureRules, AScalesValuesAreThinnedAsTicksAre) {
    struct Tcase {
        const char* what;
        std::set<int> shown;
        bool note;
        bool breaks;
    };
    const Tcase cases[] = {
        {"every value", {0, 1, 2, 3, 4, 5, 6}, false, false},
        {"every other, the outermost kept", {0, 2, 4, 6}, false, false},
        {"every other, the innermost left", {1, 3, 5}, false, false},
        {"every third", {0, 3, 6}, false, false},
        {"the outermost alone", {6}, false, false},
        {"the two innermost left out", {2, 3, 4, 5, 6}, false, true},
        {"the two innermost left out under a note", {2, 3, 4, 5, 6}, true, true},
        {"uneven steps", {1, 4, 6}, false, true},
        {"every third, the outer end left out", {0, 3}, false, true},
        {"none under a note", {}, true, false},
        {"none, and no note", {}, false, true},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        std::vector<grtextbox> drawn;
        for (int i = 0; i < 7; ++i) {
            const QString value = QString::number(10 * (i + 1));
            addtxtvalue(g, 1 + i, 0, {QPointF(1 + i, 1)}, 1, colBlack, value);
            if (c.shown.count(i)) drawn.push_back(text(value, QRectF(70 + 30 * i, 145, 14, 10), i));
        }
        if (c.note) {
            grtextbox note = text("2 labels not shown", QRectF(300, 280, 90, 10));
            note.role = grtextrole::Note;
            drawn.push_back(note);
        }
        g.drawntexts = drawn;
        EXPECT_EQ(brokenwithin(g, {4}).count(4), c.breaks ? 1u : 0u) << stelk::test::listfaults(figurefaults(g));
    }
}

// A ring's value reads as the ring its middle lies nearest: three square
// rings round (5, 0), 21 pixels apart across their sides, and the value of
// the middle ring drawn beside its side's middle, just beyond it (its own),
// nearer the ring outside or the ring inside (another's).
TEST(FigureRules, ARingValueNearerAnotherRingIsReported) {
    struct Tcase {
        const char* what;
        double out;  // pixels from the side's middle along its outward normal
        bool breaks;
    };
    const Tcase cases[] = {
        {"just beyond its ring", 6, false},
        {"just inside its ring", -6, false},
        {"nearer the ring outside", 14, true},
        {"nearer the ring inside", -14, true},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        // Ring k: a square with corners k to either side of the centre and
        // 1.5 k above and below it (30 k pixels both ways), and its spokes.
        for (int k = 1; k <= 3; ++k) {
            const QPointF corners[] = {{5.0 + k, 0}, {5, 1.5 * k}, {5.0 - k, 0}, {5, -1.5 * k}};
            for (int j = 0; j < 4; ++j)
                addline(g, corners[j].x(), corners[j].y(), corners[(j + 1) % 4].x(), corners[(j + 1) % 4].y(), 0, colBlack,
                        dashstyle::Solid, -1);
        }
        addline(g, 1, 0, 9, 0, 0, colBlack, dashstyle::Solid, -1);
        addline(g, 5, -4.5, 5, 4.5, 0, colBlack, dashstyle::Solid, -1);
        markguides(g, 0);
        // The middle ring's value, anchored at the middle of its upper
        // right side (pixel 230, 120), whose outward normal points up right.
        const int value = static_cast<int>(g.grobjects.size());
        addtxtvalue(g, 6, 1.5, {QPointF(4, 1.5)}, 1, colBlack, QStringLiteral("20"), QPointF(5, 0));
        const QPointF middle = QPointF(230, 120) + QPointF(1, -1) * (c.out / std::sqrt(2.0));
        g.drawntexts = {text(QStringLiteral("20"), QRectF(middle.x() - 7, middle.y() - 4, 14, 8), value)};
        EXPECT_EQ(brokenwithin(g, {4}).count(4), c.breaks ? 1u : 0u) << stelk::test::listfaults(figurefaults(g));
    }
}

TEST(FigureRules, ShortenedNamesStillNameTheirItem) {
    struct {
        const char* what;
        std::vector<QString> names, drawn;
        bool broken;
    } cases[] = {
        {"whole names", {"Neogloboquadrina pachyderma", "Orbulina universa"}, {"Neogloboquadrina pachyderma", "Orbulina universa"}, false},
        {"a stump", {"Neogloboquadrina pachyderma"}, {"Neogl\u2026"}, true},
        {"shortened in the middle", {"Neogloboquadrina pachyderma", "Neogloboquadrina incompta"},
         {"Neoglobo\u2026pachyderma", "Neoglobo\u2026incompta"}, false},
        {"two names shortened alike", {"Neogloboquadrina pachyderma", "Neogloboquadrina incompta"},
         {"Neogloboquadrin\u2026", "Neogloboquadrin\u2026"}, true},
        {"a short name", {"Bolivina"}, {"Bol\u2026"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        std::vector<grtextbox> drawn;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            addtxt(g, 1 + 3.0 * static_cast<double>(i), 1, 2, colBlack, c.names[i], true);
            drawn.push_back(text(c.drawn[i], QRectF(60 + 90.0 * static_cast<double>(i), 60, 80, 10), static_cast<int>(i)));
        }
        g.drawntexts = drawn;
        EXPECT_EQ(brokenwithin(g, {5}).count(5) == 1, c.broken) << stelk::test::listfaults(figurefaults(g));
    }
    // The category names of an axis are told apart from the lists they
    // come from.
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    g.xlabelstringlist = {QStringLiteral("Neogloboquadrina pachyderma"), QStringLiteral("Neogloboquadrina incompta")};
    grtextbox a = text("Neogloboquadrin\u2026", QRectF(60, 260, 80, 10)), b = a;
    b.box.translate(100, 0);
    b.shape.translate(100, 0);
    a.role = b.role = grtextrole::Axis;
    g.drawntexts = {a, b};
    EXPECT_TRUE(brokenwithin(g, {5}).count(5));
}

TEST(FigureRules, EveryLegendEntryTellsItsSeriesApart) {
    const QPolygonF radar{{100, 100}, {200, 120}, {150, 200}};
    grmarkbox greypolygon = mark(grmarkkind::Polygon, radar, true, 0);
    greypolygon.look = {otype::Line, 0xFF505050u, 0x40505050u, dashstyle::Solid};
    grmarkbox redpolygon = greypolygon;
    redpolygon.look = {otype::Line, 0xFFFF0000u, 0, dashstyle::Solid};
    grmarkbox reddot = square({60, 60}, 4, 1);
    reddot.look = {otype::Dot, 0, 0xFFFF0000u, dashstyle::Solid};
    grmarkbox bluedot = reddot;
    bluedot.look.fill = 0xFF0000FFu;
    auto swatch = [](const grmarkbox& like, int entry) {
        grmarkbox s = like;
        s.source = -1;
        s.legendentry = entry;
        return s;
    };
    grmarkbox blackbar = mark(grmarkkind::Segment, QPolygonF{{60, 20}, {70, 20}}, false, -1, 5);
    blackbar.look = {otype::Line, colBlack, 0, dashstyle::Solid};
    blackbar.legendentry = 1;
    grmarkbox redline = blackbar;
    redline.look.stroke = 0xFFFF0000u;
    grmarkbox greyfill = swatch(greypolygon, 1);
    struct {
        const char* what;
        std::vector<grmarkbox> marks;
        bool broken;
    } cases[] = {
        {"symbols of two colours", {reddot, bluedot, swatch(reddot, 1), swatch(bluedot, 2)}, false},
        {"the same swatch twice", {reddot, bluedot, swatch(reddot, 1), swatch(reddot, 2)}, true},
        {"an entry without a swatch", {reddot, bluedot, swatch(reddot, 1)}, true},
        {"black bars for grey polygons", {greypolygon, blackbar, [&] { grmarkbox s = blackbar; s.legendentry = 2; return s; }()}, true},
        {"a line for a filled polygon", {greypolygon, reddot, swatch(reddot, 2), [&] { grmarkbox s = redline; s.look.stroke = 0xFF505050u; return s; }()}, true},
        {"a line for an outlined polygon", {redpolygon, reddot, redline, swatch(reddot, 2)}, false},
        {"the polygon's own fill", {greypolygon, reddot, greyfill, swatch(reddot, 2)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string faults;
        EXPECT_EQ(legendcasebreaks(c.marks, 6, faults), c.broken) << faults;
    }
}

TEST(FigureRules, TheFigureFillsItsBox) {
    struct {
        const char* what;
        QRectF content;
        bool fixedaspect;
        bool broken;
        QLineF line = {};  // a straight line drawn beside the content
    } cases[] = {
        {"filled both ways", QRectF(10, 10, 380, 280), false, false},
        {"a narrow strip", QRectF(10, 100, 380, 80), false, true},
        {"60 % of the width", QRectF(80, 10, 240, 280), false, true},
        {"a round figure filling the height, centred", QRectF(60, 15, 280, 270), true, false},
        {"a round figure off centre", QRectF(0, 15, 280, 270), true, true},
        {"a round figure in half the box", QRectF(100, 75, 200, 150), true, true},
        // A tree without a frame: its lowest mark is the root's straight
        // line, a box of no height that still spans the figure.
        {"a strip above a straight line along the bottom", QRectF(10, 10, 380, 150), false, false, {10, 290, 390, 290}},
        {"a strip beside a straight line along the left", QRectF(200, 10, 190, 280), false, false, {10, 10, 10, 290}},
        {"a strip above a line that adds nothing", QRectF(10, 10, 380, 150), false, true, {100, 60, 300, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        g.keepaspect = c.fixedaspect;
        grmarkbox m = mark(grmarkkind::Polygon, QPolygonF(c.content), true, 0);
        m.area = QRectF(0, 0, 400, 300);
        g.drawnmarks = {m};
        if (!c.line.isNull()) {
            grmarkbox l = mark(grmarkkind::Segment, QPolygonF({c.line.p1(), c.line.p2()}), false, 1);
            l.area = m.area;
            g.drawnmarks.push_back(l);
        }
        EXPECT_EQ(brokenwithin(g, {7}).count(7) == 1, c.broken) << stelk::test::listfaults(figurefaults(g));
    }
    // A round figure of its own (a network's circle with its names beside
    // it) keeps its aspect as a polar plot does: filling the width, centred,
    // it fills its box; off centre it does not.
    for (const auto& [content, broken] : {std::pair(QRectF(15, 45, 370, 210), false), std::pair(QRectF(30, 0, 370, 210), true)}) {
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        grmarkbox m = mark(grmarkkind::Polygon, QPolygonF(content), true, 0);
        m.area = QRectF(0, 0, 400, 300);
        g.drawnmarks = {m};
        figureneeds round;
        round.round = true;
        EXPECT_EQ(brokenwithin(g, {7}, round).count(7) == 1, broken);
        EXPECT_EQ(brokenwithin(g, {7}).count(7), 1u);
    }
}

TEST(FigureRules, TheFrameIsMeasuredWithTheMarginOfEachSide) {
    // The layout gives each side its own margin: a frame with a wide right
    // margin leaves the box a fifth empty; one with a wide left margin that
    // its axis title fills does not.
    struct {
        const char* what;
        int left, right;
        bool broken;
    } cases[] = {
        {"wide right margin, nothing in it", 5, 80, true},
        {"wide left margin holding the title", 70, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        framed(g);
        g.xmargin = g.laidxmargin = c.left;
        g.laidrightmargin = c.right;
        g.ymargin = g.laidymargin = 5;
        g.laidbottommargin = 5;
        g.drawntexts = {text("Depth", QRectF(5, 100, 10, 40))};
        EXPECT_EQ(brokenwithin(g, {7}).count(7) == 1, c.broken) << stelk::test::listfaults(figurefaults(g));
    }
}


TEST(FigureRules, KeysAndTitlesTheGraphNeeds) {
    auto keytext = [](const char* s, double y) {
        grtextbox t = text(s, QRectF(360, y, 20, 10));
        t.role = grtextrole::Key;
        return t;
    };
    grtextbox xtitle = text("Sepal length", QRectF(150, 280, 60, 10));
    xtitle.role = grtextrole::Axis;
    TarrayDD values(2, 2);
    struct {
        const char* what;
        bool matrix;
        figureneeds needs;
        std::vector<grtextbox> texts;
        bool broken;
    } cases[] = {
        {"an x title shown", false, {true, false, false}, {xtitle}, false},
        {"no x title", false, {true, false, false}, {}, true},
        {"a matrix with its key", true, {}, {keytext("0", 200), keytext("2.5", 150), keytext("5", 100)}, false},
        {"a matrix without a key", true, {}, {}, true},
        {"a constant key", true, {}, {keytext("5", 200), keytext("5", 170), keytext("5", 140), keytext("5", 110)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        g.xlabeltext = QStringLiteral("Sepal length");
        if (c.matrix) addmatrix(g, values, 0, 0, 1, 1, 0, 0, false);
        g.drawntexts = c.texts;
        EXPECT_EQ(brokenwithin(g, {8}, c.needs).count(8) == 1, c.broken) << stelk::test::listfaults(figurefaults(g, c.needs));
    }
}

TEST(FigureRules, ANameThatIdentifiesSomethingIsNeverLeftOut) {
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    addtxt(g, 2, 1, 2, colBlack, QStringLiteral("Lake Windermere"), true);        // 0: a point's label, or a radar's axis
    addtoplabel(g, 0.5, 1, 10, colBlack, QStringLiteral("Sample 1"));               // 1
    addtxtrot(g, 4, 1, 2, 1, colBlack, QStringLiteral("Aulacoseira granulata"));    // 2
    addtxtcenter(g, 6, 3, 1, colBlack, QStringLiteral("Sample 2"), true);           // 3: a pie's title
    addtxtin(g, 7, -2, 9, 0, 2, colBlack, QStringLiteral("42"));                    // 4: a value in its tile
    addtxt(g, 8, 1, 2, colBlack, QStringLiteral(" Navicula radiosa"), true);       // 5: a slice's name
    addtxt(g, 3, -3, 2, colBlack, QStringLiteral("12.5"), true);                   // 6: a number
    addtxt(g, 5, -4, 2, colBlack, QStringLiteral("5E-6"), true);                   // 7: a number with an exponent
    g.legend = true;
    g.legendstringlist = {QStringLiteral("Navicula radiosa")};
    g.axes = true;
    g.xlabels = true;
    g.M = 2;
    g.xlabelstringlist = {QStringLiteral("Synedra ulna"), QStringLiteral("17")};
    std::vector<grtextbox> all;
    const QRectF b(60, 60, 30, 10);
    for (int i = 0; i <= 6; ++i) all.push_back(text(g.grobjects[static_cast<std::size_t>(i)].text, b.translated(0, 14 * i), i));
    grtextbox entry = text("Navicula radiosa", b.translated(200, 0));
    entry.role = grtextrole::Legend;
    entry.legendentry = 1;
    grtextbox category = text("Synedra ulna", b.translated(200, 200));
    category.role = grtextrole::Axis;
    grtextbox number = text("17", b.translated(250, 200));
    number.role = grtextrole::Axis;
    grtextbox note = text("3 labels not shown", b.translated(200, 100));
    note.role = grtextrole::Note;
    all.insert(all.end(), {entry, category, note, number});
    all.push_back(text(g.grobjects[7].text, b.translated(0, 14 * 7), 7));
    // Each case leaves one text out of the render, the note standing: a
    // name that identifies something breaks the rule all the same; a
    // point's label, a value or a number may be thinned with the note.
    const struct {
        const char* what;
        QString left;
        bool fixedlabels;
        bool broken;
        bool pie = false;
    } cases[] = {
        {"every name drawn", QString(), false, false},
        {"a swatch without its name", QStringLiteral("Navicula radiosa"), false, true},
        {"a category name", QStringLiteral("Synedra ulna"), false, true},
        {"an edge label", QStringLiteral("Sample 1"), false, true},
        {"a turned name", QStringLiteral("Aulacoseira granulata"), false, true},
        {"a title centred on its place", QStringLiteral("Sample 2"), false, true},
        {"a name its window ties to its place", QStringLiteral("Lake Windermere"), true, true},
        {"a point's label", QStringLiteral("Lake Windermere"), false, false},
        {"a value in its tile", QStringLiteral("42"), false, false},
        {"a row's number under a bar", QStringLiteral("17"), false, false},
        {"a number its window ties to its place", QStringLiteral("12.5"), true, false},
        {"a number with an exponent its window ties to its place", QStringLiteral("5E-6"), true, false},
        {"a slice's name that the legend shows", QStringLiteral(" Navicula radiosa"), true, false, true},
        {"a row's name that the legend shows, on a graph without slices", QStringLiteral(" Navicula radiosa"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g.grobjects.resize(8);
        if (c.pie) addsector(g, 0, 90, 1, 8, -3, 1, colBlack, dashstyle::Solid, false, false);
        g.fixedlabels = c.fixedlabels;
        g.drawntexts.clear();
        for (const grtextbox& d : all)
            if (d.text != c.left) g.drawntexts.push_back(d);
        EXPECT_EQ(brokenwithin(g, {9}).count(9) == 1, c.broken) << stelk::test::listfaults(figurefaults(g));
    }
    // A shortened legend name still names its entry.
    g.drawntexts = all;
    g.drawntexts[7].text = QStringLiteral("Navicula\u2026radiosa");
    EXPECT_TRUE(brokenwithin(g, {9}).empty()) << stelk::test::listfaults(figurefaults(g));
    // An entry of no name (a row whose name cell is empty) keyed by a
    // swatch tells the reader nothing; without a swatch it is no entry.
    g.drawntexts = all;
    g.legendstringlist = {QStringLiteral("Navicula radiosa"), QString()};
    EXPECT_TRUE(brokenwithin(g, {9}).empty()) << stelk::test::listfaults(figurefaults(g));
    grmarkbox swatch;
    swatch.kind = grmarkkind::Key;
    swatch.box = QRectF(190, 75, 8, 8);
    swatch.legendentry = 2;
    g.drawnmarks.push_back(swatch);
    EXPECT_EQ(brokenwithin(g, {9}), std::set<int>{9}) << stelk::test::listfaults(figurefaults(g));
    g.drawnmarks.pop_back();
    g.legendstringlist = {QStringLiteral("Navicula radiosa")};

    // The corners of a ternary plot.
    testgraph u(400, 300);
    grcontext& h = *u;
    plain(h);
    h.axes = h.ternary = true;
    h.ternarylabel1 = QStringLiteral("Sand");
    h.ternarylabel2 = QStringLiteral("Silt");
    h.ternarylabel3 = QStringLiteral("Clay");
    for (const char* corner : {"Sand", "Silt"}) {
        grtextbox n = text(corner, b.translated(h.drawntexts.size() * 100.0, 0));
        n.role = grtextrole::Axis;
        h.drawntexts.push_back(n);
    }
    EXPECT_EQ(brokenwithin(h, {9}), std::set<int>{9});

    // A mosaic: tiles under its columns' names. With nothing for a label
    // to stand for, a column name left out with a note is a name left out;
    // beside a point it may be that point's label, thinned with the note.
    testgraph m(400, 300);
    grcontext& k = *m;
    plain(k);
    addrec(k, 0, 4, 4, -4, 1, colBlack, false, false);
    addrec(k, 5, 4, 9, -4, 1, colBlack, false, false);
    addtxt(k, 0, 4.5, 1, colBlack, QStringLiteral("Aulacoseira granulata"), true);
    addtxt(k, 5, 4.5, 1, colBlack, QStringLiteral("Navicula radiosa"), true);
    k.drawnmarks = {mark(grmarkkind::Rectangle, QPolygonF(pxbox(0, 4, 4, -4)), true, 0),
                    mark(grmarkkind::Rectangle, QPolygonF(pxbox(5, 4, 9, -4)), true, 1)};
    grtextbox shown = text("Aulacoseira granulata", QRectF(px(0, 5), QSizeF(100, 12)), 2);
    grtextbox leftout = text("1 label not shown", QRectF(60, 270, 100, 12));
    leftout.role = grtextrole::Note;
    k.drawntexts = {shown, leftout};
    EXPECT_EQ(brokenwithin(k, {9}), std::set<int>{9}) << stelk::test::listfaults(figurefaults(k));
    k.drawntexts.push_back(text("Navicula radiosa", QRectF(px(5, 5), QSizeF(80, 12)), 3));
    EXPECT_TRUE(brokenwithin(k, {9}).empty()) << stelk::test::listfaults(figurefaults(k));
    k.drawntexts.pop_back();
    addsymbol(k, 7, 0, 1, QStringLiteral("Dot"), QString(), colBlack);
    k.drawnmarks.push_back(mark(grmarkkind::Symbol, QPolygonF(pxbox(6.9, 0.1, 7.1, -0.1)), true, 4));
    EXPECT_TRUE(brokenwithin(k, {9}).empty()) << stelk::test::listfaults(figurefaults(k));
    // Rows named beside their bands. A row's name may give way, with the
    // note, to a name drawn beside another band level with its own; where
    // the room level with its band is free, or without the note, it is a
    // name left out, however the legend keys it.
    k.fixedlabels = true;
    k.drawntexts.push_back(text("Navicula radiosa", QRectF(px(5, 5), QSizeF(80, 12)), 3));
    k.legend = true;
    k.legendstringlist = {QStringLiteral("Cymbella affinis"), QStringLiteral("Cymbella cistula"),
                          QStringLiteral("Cymbella tumida")};
    const int first = static_cast<int>(k.grobjects.size());
    addsidename(k, 4.8, -3.0, 2, colBlack, QStringLiteral("Cymbella affinis"));
    addsidename(k, 4.8, -3.3, 2, colBlack, QStringLiteral("Cymbella cistula"));
    addsidename(k, 4.8, -1.0, 2, colBlack, QStringLiteral("Cymbella tumida"));
    for (int e = 1; e <= 3; ++e) {
        grtextbox key = text(k.legendstringlist[e - 1], QRectF(300, 10.0 + 14 * e, 80, 10));
        key.role = grtextrole::Legend;
        key.legendentry = e;
        k.drawntexts.push_back(key);
    }
    auto beside = [](const char* name, double y, int source) {
        return text(name, QRectF(px(4.8, y) - QPointF(80, 5), QSizeF(78, 10)), source);
    };
    k.drawntexts.push_back(beside("Cymbella affinis", -3.0, first));
    k.drawntexts.push_back(beside("Cymbella tumida", -1.0, first + 2));
    EXPECT_TRUE(brokenwithin(k, {9}).empty()) << stelk::test::listfaults(figurefaults(k));
    const std::vector<grtextbox> rows = k.drawntexts;
    k.drawntexts.erase(k.drawntexts.begin() + 1);  // the note
    EXPECT_EQ(brokenwithin(k, {9}), std::set<int>{9}) << stelk::test::listfaults(figurefaults(k));
    k.drawntexts = rows;
    k.drawntexts.pop_back();  // the room level with the third band is free
    EXPECT_EQ(brokenwithin(k, {9}), std::set<int>{9}) << stelk::test::listfaults(figurefaults(k));
}

namespace {

// A pie of four quarter wedges about `c`, r pixels in radius, the last
// pulled out by `pull` pixels, recorded as the render records sectors.
std::vector<grmarkbox> pie(QPointF c, double r, int source, double pull = 0) {
    std::vector<grmarkbox> out;
    for (int q = 0; q < 4; ++q) {
        const double a = q * std::numbers::pi / 2, d = q == 3 ? pull : 0;
        const QPointF o = c + QPointF(std::cos(a + std::numbers::pi / 4), -std::sin(a + std::numbers::pi / 4)) * d;
        QPolygonF wedge{o};
        for (int k = 0; k <= 4; ++k)
            wedge << o + QPointF(r * std::cos(a + k * std::numbers::pi / 8), -r * std::sin(a + k * std::numbers::pi / 8));
        grmarkbox m = mark(grmarkkind::Sector, wedge, true, source + q);
        m.area = QRectF(0, 0, 400, 300);
        out.push_back(m);
    }
    return out;
}

}  // namespace

TEST(FigureRules, RoundFiguresKeepAUsefulSize) {
    // On a box of 400 x 300: pies at least 60 pixels across; a network,
    // a ternary triangle or a polar plot at least 180 pixels (60 % of 300);
    // a polar plot drawn round, a unit as long across as up and down.
    grmarkbox node = mark(grmarkkind::Symbol, QPolygonF(QRectF(0, 0, 8, 8)), true, 0);
    auto network = [&](double across) {
        grmarkbox a = node, b = node;
        a.shape.translate(100, 60);
        b.shape.translate(100 + across - 8, 60);
        a.box = a.shape.boundingRect();
        b.box = b.shape.boundingRect();
        grmarkbox edge = mark(grmarkkind::Segment, QPolygonF{a.box.center(), b.box.center()}, false, 1);
        return std::vector<grmarkbox>{a, b, edge};
    };
    auto both = [](std::vector<grmarkbox> a, const std::vector<grmarkbox>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct {
        const char* what;
        std::vector<grmarkbox> marks;
        bool round = false;       // the figure is a network
        double ternaryend = 0;    // a ternary plot on the range 0 .. this
        int polarmargin = 0;      // a polar plot in these margins
        bool broken = false;
        double squash = 1;        // the polar plot's units across over those up and down
    } cases[] = {
        {"two pies 80 pixels across", both(pie({120, 150}, 40, 0), pie({280, 150}, 40, 4))},
        {"a pie of 40 pixels beside one of 80", both(pie({120, 150}, 20, 0), pie({280, 150}, 40, 4)), false, 0, 0, true},
        {"a pie of 70 pixels with a slice pulled out", pie({200, 150}, 35, 0, 3)},
        {"a rose of 80 pixels with an empty petal", both(pie({200, 150}, 40, 0), pie({200, 150}, 0, 4))},
        {"a network 200 pixels across", network(200), true},
        {"a network 150 pixels across", network(150), true, 0, 0, true},
        {"the same marks not known to be a network", network(150)},
        {"a ternary triangle 300 pixels wide", {}, false, 1},
        {"a ternary triangle 150 pixels wide", {}, false, 2, 0, true},
        {"a polar plot 200 pixels high", {}, false, 0, 50},
        {"a polar plot 100 pixels high", {}, false, 0, 100, true},
        {"a polar plot 200 pixels high, 2 % wider than round", {}, false, 0, 50, true, 1.02},
        {"a polar plot 200 pixels high, 0.5 % wider than round", {}, false, 0, 50, false, 1.005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        if (c.ternaryend > 0) {
            g.ternary = true;
            stelk::test::setrange(g, 0, c.ternaryend, 0, c.ternaryend);
        }
        if (c.polarmargin > 0) {
            g.polargrid = true;
            g.xmargin = g.ymargin = g.laidxmargin = g.laidymargin = g.laidrightmargin = g.laidbottommargin = c.polarmargin;
            // Ten units up and down, across as many as the plot's shape
            // gives at equal scales (times the squash).
            const double width = 400.0 - 2 * c.polarmargin, height = 300.0 - 2 * c.polarmargin;
            stelk::test::setrange(g, 0, 10 * width / height / c.squash, 0, 10);
        }
        g.drawnmarks = c.marks;
        figureneeds needs;
        needs.round = c.round;
        EXPECT_EQ(brokenwithin(g, {13}, needs).count(13) == 1, c.broken) << stelk::test::listfaults(figurefaults(g, needs));
    }
}

TEST(FigureRules, EveryPointLabelIsItsOwnPoints) {
    // A label (object 0) of the point at world (2, 1), pixel (110, 130),
    // drawn as object 1; another point (object 2) nearby.
    const grmarkbox own = square({110, 130}, 3, 1);
    auto leader = [](QPointF a, QPointF b, int source) {
        grmarkbox m = mark(grmarkkind::Leader, QPolygonF{a, b}, false, source, 0.5);
        m.guide = true;
        return m;
    };
    struct {
        const char* what;
        QRectF label;
        std::vector<grmarkbox> marks;
        bool broken;
    } cases[] = {
        {"beside its own point", QRectF(116, 125, 30, 8), {own, square({200, 200}, 3, 2)}, false},
        {"as near to another point as to its own", QRectF(116, 125, 30, 8), {own, square({155, 130}, 3, 2)}, false},
        {"nearer to another point", QRectF(118, 125, 30, 8), {own, square({152, 130}, 3, 2)}, true},
        {"nearer to another point, with its leader line", QRectF(118, 125, 30, 8),
         {own, square({152, 130}, 3, 2), leader({113, 130}, {118, 129}, 0)}, false},
        {"nearer to another object's point on its own point", QRectF(118, 125, 30, 8), {own, square({110.5, 130.5}, 3, 2)}, false},
        {"leader lines that cross", QRectF(116, 125, 30, 8),
         {own, leader({60, 60}, {100, 100}, 3), leader({60, 100}, {100, 60}, 4)}, true},
        {"leader lines from one point", QRectF(116, 125, 30, 8),
         {own, leader({60, 60}, {100, 100}, 3), leader({60, 60}, {100, 60}, 4)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        addtxt(g, 2, 1, 2, colBlack, QStringLiteral("Core 5"), true);
        g.drawntexts = {text("Core 5", c.label, 0, 1)};
        g.drawnmarks = c.marks;
        EXPECT_EQ(brokenwithin(g, {10}).count(10) == 1, c.broken) << stelk::test::listfaults(figurefaults(g));
    }
    {
        // The labels of a graph whose window fixes them are not placed by
        // the render, and not held to standing nearest their point.
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        g.fixedlabels = true;
        addtxt(g, 2, 1, 2, colBlack, QStringLiteral("Core 5"), true);
        g.drawntexts = {text("Core 5", QRectF(118, 125, 30, 8), 0, 1)};
        g.drawnmarks = {own, square({152, 130}, 3, 2)};
        EXPECT_FALSE(brokenwithin(g, {10}).count(10)) << stelk::test::listfaults(figurefaults(g));
    }
    // At the window's own size up to 40 point labels are all shown; more
    // may be thinned, and a smaller graph may thin any.
    for (const auto& [labels, drawn, ownsize, broken] :
         {std::tuple(40, 39, true, true), std::tuple(40, 39, false, false), std::tuple(41, 40, true, false),
          std::tuple(40, 40, true, false)}) {
        SCOPED_TRACE(testing::Message() << drawn << " of " << labels << (ownsize ? " at its own size" : ""));
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        for (int i = 0; i < labels; ++i) addtxt(g, 0.2 * i, 1, 2, colBlack, QStringLiteral("p%1").arg(i), true);
        for (int i = 0; i < drawn; ++i) g.drawntexts.push_back(text(QStringLiteral("p%1").arg(i), QRectF(0, 0, 1, 1), i));
        grtextbox note = text("1 label not shown", QRectF(300, 280, 90, 10));
        note.role = grtextrole::Note;
        g.drawntexts.push_back(note);
        figureneeds needs;
        needs.ownsize = ownsize;
        EXPECT_EQ(brokenwithin(g, {10}, needs).count(10) == 1, broken);
    }
}

TEST(FigureRules, NoLineRunsThroughAText) {
    const QRectF label(100, 100, 40, 10);
    auto guide = [](const QPolygonF& line, int source = -1, bool closed = false) {
        grmarkbox m = mark(grmarkkind::Segment, line, closed, source);
        m.guide = true;
        return m;
    };
    grmarkbox ownleader = guide(QPolygonF{{80, 80}, {100, 104}}, 0);
    ownleader.kind = grmarkkind::Leader;
    grmarkbox otherleader = guide(QPolygonF{{80, 80}, {150, 110}}, 3);
    otherleader.kind = grmarkkind::Leader;
    grmarkbox branch = mark(grmarkkind::Polyline, QPolygonF{{60, 105}, {120, 105}}, false, 1);
    struct {
        const char* what;
        std::vector<grmarkbox> marks;
        int owner;
        bool broken;
    } cases[] = {
        {"an axis through the text", {guide(QPolygonF{{120, 50}, {120, 250}})}, -1, true},
        {"an axis beside the text", {guide(QPolygonF{{143, 50}, {143, 250}})}, -1, false},
        {"a grid line through the text", {guide(QPolygonF{{50, 104}, {350, 104}})}, -1, true},
        {"a frame around the text", {guide(QPolygonF(QRectF(50, 50, 300, 200)), -1, true)}, -1, false},
        {"a frame across the text", {guide(QPolygonF(QRectF(50, 50, 70, 200)), -1, true)}, -1, true},
        {"the text's own leader line", {ownleader}, -1, false},
        {"another label's leader line", {otherleader}, -1, true},
        {"the branch the text names running through it", {branch}, 1, true},
        {"another object's line (rule 2's)", {branch}, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        addtxt(g, 10, -5, 2, colBlack, QStringLiteral("Core 5"), true);  // its anchor away from every line
        g.drawntexts = {text("Core 5", label, 0, c.owner)};
        g.drawnmarks = c.marks;
        EXPECT_EQ(brokenwithin(g, {11}).count(11) == 1, c.broken) << stelk::test::listfaults(figurefaults(g));
    }
    // A spoke ending where its name begins meets the name without running
    // through it; drawn on past that point it runs through.
    for (const auto& [end, broken] : {std::pair(100.0, false), std::pair(110.0, true)}) {
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        addtxt(g, (100 - 50) / 30.0, (150 - 105) / 20.0, 2, colBlack, QStringLiteral("Core 5"), true);
        g.drawntexts = {text("Core 5", QRectF(100.5, 100, 40, 10), 0)};
        g.drawnmarks = {guide(QPolygonF{{60, 105}, {end, 105}})};
        EXPECT_EQ(brokenwithin(g, {11}).count(11) == 1, broken) << end;
    }
    // Axes through the origin: the horizontal one at y = 150, the vertical
    // one along the left edge, x = 50 (the range starts at 0). A point's
    // label against either, within two pixels, reads as its label.
    struct {
        const char* what;
        QRectF box;
        bool broken;
    } against[] = {
        {"a pixel over the horizontal axis", QRectF(100, 139, 40, 10), true},
        {"a pixel under it", QRectF(100, 151, 40, 10), true},
        {"three pixels over it", QRectF(100, 137, 40, 10), false},
        {"a pixel right of the vertical axis", QRectF(51, 100, 40, 10), true},
        {"four pixels right of it", QRectF(54, 100, 40, 10), false},
    };
    for (const auto& c : against) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        g.axes = true;
        g.centerAx = true;
        addtxt(g, 5, 3, 2, colBlack, QStringLiteral("Core 5"), true);
        g.drawntexts = {text("Core 5", c.box, 0)};
        EXPECT_EQ(brokenwithin(g, {11}).count(11) == 1, c.broken) << stelk::test::listfaults(figurefaults(g));
    }
}

TEST(FigureRules, LeaderLinesRunAlongNoLineAndNeverFar) {
    // A label (object 0) of the point at pixel (110, 130) on a plot area of
    // 300 x 200 pixels: a quarter of its shorter side is 50 pixels.
    auto line = [](QPointF a, QPointF b, grmarkkind kind, int source) {
        grmarkbox m = mark(kind, QPolygonF{a, b}, false, source, kind == grmarkkind::Leader ? 0.5 : 1);
        m.guide = true;
        return m;
    };
    const grmarkbox axis = line({50, 150}, {350, 150}, grmarkkind::Segment, -1);
    struct {
        const char* what;
        std::vector<grmarkbox> marks;
        bool frame;
        bool broken;
    } cases[] = {
        {"a short leader across the axis", {axis, line({110, 140}, {118, 162}, grmarkkind::Leader, 0)}, false, false},
        {"a leader along the axis", {axis, line({110, 151}, {150, 152}, grmarkkind::Leader, 0)}, false, true},
        {"a leader beside the axis, a few pixels off", {axis, line({110, 145}, {150, 144}, grmarkkind::Leader, 0)}, false, false},
        {"a leader along the frame", {line({60, 51.5}, {100, 51}, grmarkkind::Leader, 0)}, true, true},
        {"a leader of 45 pixels", {line({110, 130}, {155, 130}, grmarkkind::Leader, 0)}, false, false},
        {"a leader of 70 pixels", {line({110, 130}, {180, 130}, grmarkkind::Leader, 0)}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        plain(g);
        g.frame = c.frame;
        addtxt(g, 2, 1, 2, colBlack, QStringLiteral("Core 5"), true);
        g.drawntexts = {text("Core 5", QRectF(200, 60, 30, 8), 0, 1)};
        g.drawnmarks = c.marks;
        EXPECT_EQ(brokenwithin(g, {15}).count(15) == 1, c.broken) << stelk::test::listfaults(figurefaults(g));
    }
}

namespace {

// A score plot's axes through the origin with two points, rendered with
// its marks recorded.
void drawscoreaxes(testgraph& t) {
    grcontext& g = *t;
    g.centerAx = true;
    g.frame = false;
    addcircle(g, -2, -1.5, 1, colBlack);
    addcircle(g, 2.5, 2, 1, colBlack);
    stelk::test::setrange(g, -3, 3, -3, 3);
    stelk::test::renderrecorded(g);
}

}  // namespace

TEST(FigureRules, TickLabelsStandBesideTheirTicks) {
    // A score plot's axes through the origin, as drawn: every tick label
    // beside its tick; then one moved along its axis, one moved off across
    // it, and a point put beside one.
    const auto drawn = drawscoreaxes;
    testgraph clean(400, 300);
    drawn(clean);
    ASSERT_FALSE(brokenwithin(*clean, {14}).count(14)) << stelk::test::listfaults(figurefaults(*clean));
    auto ticklabel = [](grcontext& g) -> grtextbox* {
        for (grtextbox& t : g.drawntexts)
            if (t.role == grtextrole::Axis && t.text == QStringLiteral("1.50")) return &t;
        return nullptr;
    };
    for (const auto& [what, move, point] : {std::tuple("moved along its axis", QPointF(12, 0), false),
                                            std::tuple("moved off across its axis", QPointF(0, 14), false),
                                            std::tuple("beside a point", QPointF(0, 0), true)}) {
        SCOPED_TRACE(what);
        testgraph t(400, 300);
        drawn(t);
        grcontext& g = *t;
        grtextbox* label = ticklabel(g);
        ASSERT_TRUE(label) << stelk::test::drawntexts(g).join(QStringLiteral(" | ")).toStdString();
        label->box.translate(move);
        label->shape.translate(move);
        if (point) {
            grmarkbox m = square(label->box.bottomRight() + QPointF(4, 0), 2, 0);
            g.drawnmarks.push_back(m);
        }
        EXPECT_EQ(brokenwithin(g, {14}), std::set<int>{14}) << stelk::test::listfaults(figurefaults(g));
    }
    // A label of an axis through the origin put on the far side of its
    // axis, beside its tick but among the data: under the horizontal axis
    // moved over it, left of the vertical one moved right of it.
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "over the horizontal axis" : "right of the vertical axis");
        testgraph t(400, 300);
        drawn(t);
        grcontext& g = *t;
        grtextbox* label = nullptr;
        for (grtextbox& b : g.drawntexts)
            if (b.role == grtextrole::Axis && b.text == QStringLiteral("1.50") &&
                (!label || (horizontal ? b.box.top() > label->box.top() : b.box.left() < label->box.left())))
                label = &b;
        ASSERT_TRUE(label);
        const QPointF across = horizontal ? QPointF(0, -(label->box.height() + 10)) : QPointF(label->box.width() + 11, 0);
        label->box.translate(across);
        label->shape.translate(across);
        const std::vector<figurefault> f = figurefaults(g);
        EXPECT_TRUE(std::any_of(f.begin(), f.end(), [](const figurefault& x) {
            return x.rule == 14 && x.what.find("through the origin, among the data") != std::string::npos;
        })) << stelk::test::listfaults(f);
    }
}

// A name standing in the row of an axis's numbers, a few pixels beside
// one of them, reads as one more number (an arrow's name "Mg" just right
// of the -3 under an axis through the origin): the name moves. Off the
// row it stands clear.
TEST(FigureRules, ANameBesideANumberInItsRowReadsAsOne) {
    struct Case {
        const char* what;
        bool horizontal;  // beside a number of the horizontal axis
        QPointF off;      // from the number's box's far corner along the axis
        bool breaks;
    };
    const Case cases[] = {
        {"right of a number under the horizontal axis", true, {4, 0}, true},
        {"left of a number under the horizontal axis", true, {-4, 0}, true},
        {"above a number beside the vertical axis", false, {0, -4}, true},
        {"under the row of numbers", true, {4, 16}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        drawscoreaxes(t);
        grcontext& g = *t;
        ASSERT_FALSE(brokenwithin(g, {14}).count(14)) << stelk::test::listfaults(figurefaults(g));
        const grtextbox* number = nullptr;
        for (const grtextbox& b : g.drawntexts)
            if (b.role == grtextrole::Axis && b.text == QStringLiteral("1.50") &&
                (!number || (c.horizontal ? b.box.top() > number->box.top() : b.box.left() < number->box.left())))
                number = &b;
        ASSERT_TRUE(number);
        const QSizeF size(16, number->box.height());
        QPointF at;
        if (c.horizontal)
            at = c.off.x() > 0 ? number->box.topRight() + c.off : number->box.topLeft() + c.off - QPointF(size.width(), 0);
        else
            at = number->box.topRight() + c.off - QPointF(size.width(), size.height());
        g.drawntexts.push_back(text(QStringLiteral("Mg"), QRectF(at, size)));
        EXPECT_EQ(brokenwithin(g, {14}).count(14), c.breaks ? 1u : 0u) << stelk::test::listfaults(figurefaults(g));
    }
}

// A chart's category names that are numbers ("2.5", a sample named by
// its depth) stand under their places: the vertical axis's number of the
// same text is not their tick, and the check once read such a name as
// that number moved 31 pixels along its axis. A number beside the
// vertical axis, off its tick, still breaks the rule.
TEST(FigureRules, ANameUnderThePlotIsNotTheVerticalAxissNumber) {
    auto chart = [](testgraph& t, const QString& second) {
        grcontext& g = *t;
        g.axes = true;
        g.xlabels = true;
        g.M = 3;
        g.xlabelstringlist = {QStringLiteral("Abra alba"), second, QStringLiteral("1850")};
        adddot(g, 1, 2, 1, colBlack);
        adddot(g, 3, 18, 1, colBlack);
        stelk::test::setrange(g, 0.5, 3.5, 0, 20);
        stelk::test::renderrecorded(g);
    };
    // A number the vertical axis shows, away from the foot of the plot.
    testgraph first(400, 300);
    chart(first, QStringLiteral("Ostrea"));
    QString number;
    for (const grtextbox& b : first->drawntexts)
        if (b.role == grtextrole::Axis && b.box.right() <= stelk::test::figure::plotrect(*first).left() &&
            b.box.center().y() < stelk::test::figure::plotrect(*first).center().y())
            number = b.text;
    ASSERT_FALSE(number.isEmpty()) << stelk::test::drawntexts(*first).join(QStringLiteral(" | ")).toStdString();

    testgraph named(400, 300);
    chart(named, number);
    grcontext& g = *named;
    const auto name = std::count_if(g.drawntexts.begin(), g.drawntexts.end(), [&](const grtextbox& b) {
        return b.role == grtextrole::Axis && b.text == number && b.box.top() >= stelk::test::figure::plotrect(g).bottom();
    });
    ASSERT_EQ(name, 1) << stelk::test::drawntexts(g).join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(brokenwithin(g, {14}).count(14)) << stelk::test::listfaults(figurefaults(g));

    // The axis's own number moved along it.
    for (grtextbox& b : g.drawntexts)
        if (b.role == grtextrole::Axis && b.text == number && b.box.right() <= stelk::test::figure::plotrect(g).left()) {
            b.box.translate(0, 30);
            b.shape.translate(0, 30);
        }
    EXPECT_EQ(brokenwithin(g, {14}).count(14), 1u) << stelk::test::listfaults(figurefaults(g));
}

// A score plot of thousands of points around the origin covers its axes
// through the origin: beside them hardly a number had room, and the few
// left could not be read as a scale. Its numbers then stand along the
// frame's edges, every one beside its tick there; a cloud that leaves the
// axes room keeps them beside the axes. The check counts the numbers an
// axis through the origin shows.
TEST(FigureRules, AxesThroughTheOriginUnderACloudKeepTheirNumbers) {
    struct {
        const char* what;
        int points;
        double spread;
        bool edge;  // the numbers stand along the frame's edges
    } cases[] = {
        {"a cloud of 2,000 points over both axes", 2000, 1.0, true},
        {"a cloud of 300 points", 300, 1.0, true},
        {"two points far from the axes", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        g.centerAx = true;
        g.frame = false;
        std::mt19937 r(11);
        std::normal_distribution<double> z(0, c.spread);
        for (int i = 0; i < c.points; ++i) addcircle(g, std::clamp(z(r), -3.5, 3.5), std::clamp(z(r), -3.5, 3.5), 1, colBlack);
        addcircle(g, -2, -1.5, 1, colBlack);
        addcircle(g, 2.5, 2, 1, colBlack);
        stelk::test::setrange(g, -4, 4, -4, 4);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        EXPECT_FALSE(brokenwithin(g, {14}).count(14)) << stelk::test::listfaults(figurefaults(g));
        const QFontMetricsF fm(grfont(g), g.bitmap);
        const QRectF plot = stelk::test::figure::plotrect(g);
        for (const bool horizontal : {true, false}) {
            const std::vector<axistick> ticks = axisticks(g, horizontal, fm);
            ASSERT_GE(ticks.size(), 4u);
            std::size_t shown = 0, atedge = 0;
            for (const grtextbox& b : g.drawntexts) {
                if (b.role != grtextrole::Axis) continue;
                const bool mine = horizontal ? std::fabs(b.box.center().y() - plot.bottom()) > 1 &&
                                                   std::any_of(ticks.begin(), ticks.end(), [&](const axistick& k) {
                                                       return std::fabs(k.pixel - b.box.center().x()) < 3 && k.label == b.text;
                                                   })
                                             : std::any_of(ticks.begin(), ticks.end(), [&](const axistick& k) {
                                                   return std::fabs(k.pixel - b.box.center().y()) < 3 && k.label == b.text;
                                               });
                if (!mine) continue;
                ++shown;
                if (horizontal ? b.box.top() > plot.bottom() : b.box.right() < plot.left()) ++atedge;
            }
            if (c.edge) {
                EXPECT_EQ(shown, ticks.size()) << (horizontal ? "horizontal" : "vertical");
                EXPECT_EQ(atedge, shown) << (horizontal ? "horizontal" : "vertical");
            } else {
                EXPECT_EQ(atedge, 0u) << (horizontal ? "horizontal" : "vertical");
                EXPECT_GE(shown, std::max<std::size_t>(2, (ticks.size() + 2) / 3)) << (horizontal ? "horizontal" : "vertical");
            }
        }
    }
    // The check: the axes through the origin of the clear figure, with all
    // but one number of an axis taken out, no longer give a scale.
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "one number under the horizontal axis" : "one number left of the vertical axis");
        testgraph t(400, 300);
        grcontext& g = *t;
        g.centerAx = true;
        g.frame = false;
        addcircle(g, -2, -1.5, 1, colBlack);
        stelk::test::setrange(g, -4, 4, -4, 4);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        ASSERT_FALSE(brokenwithin(g, {14}).count(14)) << stelk::test::listfaults(figurefaults(g));
        const QFontMetricsF fm(grfont(g), g.bitmap);
        const std::vector<axistick> ticks = axisticks(g, horizontal, fm);
        const double x0 = g.xmargin + originx(g), y0 = g.bitmap->height() - bottommargin(g) - originy(g);
        auto mine = [&](const grtextbox& b) {
            if (b.role != grtextrole::Axis) return false;
            const QPointF c = b.box.center();
            return std::any_of(ticks.begin(), ticks.end(), [&](const axistick& k) {
                return k.label == b.text && (horizontal ? std::fabs(k.pixel - c.x()) < 3 && c.y() > y0
                                                        : std::fabs(k.pixel - c.y()) < 3 && c.x() < x0);
            });
        };
        ASSERT_GE(std::count_if(g.drawntexts.begin(), g.drawntexts.end(), mine), 4);
        const auto first = std::find_if(g.drawntexts.begin(), g.drawntexts.end(), mine);
        g.drawntexts.erase(std::remove_if(first + 1, g.drawntexts.end(), mine), g.drawntexts.end());
        EXPECT_EQ(brokenwithin(g, {14}), std::set<int>{14}) << stelk::test::listfaults(figurefaults(g));
    }
}

TEST(FigureRules, SeriesAreToldApart) {
    auto swatch = [](grmarkbox m, int entry) {
        m.source = -1;
        m.legendentry = entry;
        return m;
    };
    auto dot = [](QPointF c, otype symbol, TColor fill, int source) {
        grmarkbox m = square(c, 3, source);
        m.look = {symbol, 0, fill, dashstyle::Solid};
        return m;
    };
    auto stroke = [](TColor colour, dashstyle dash, int source) {
        grmarkbox m = mark(grmarkkind::Polyline, QPolygonF{{60, 200}, {300, 60}}, false, source);
        m.look = {otype::Line, colour, 0, dash};
        return m;
    };
    // Maroon and dark red lie Delta E 5 apart (R, farver: compare_colour
    // with method "cie1976"); teal and purple 77.
    const TColor maroon = 0xFF800000u, darkred = 0xFF8B0000u, teal = 0xFF1B9E77u, purple = 0xFF7570B3u;
    struct {
        const char* what;
        std::vector<grmarkbox> marks;
        bool broken;
    } cases[] = {
        {"dots of clearly different colours",
         {dot({60, 60}, otype::Dot, teal, 1), dot({90, 60}, otype::Dot, purple, 2), swatch(dot({360, 60}, otype::Dot, teal, 1), 1),
          swatch(dot({360, 80}, otype::Dot, purple, 2), 2)},
         false},
        {"dots of nearly one colour",
         {dot({60, 60}, otype::Dot, maroon, 1), dot({90, 60}, otype::Dot, darkred, 2),
          swatch(dot({360, 60}, otype::Dot, maroon, 1), 1), swatch(dot({360, 80}, otype::Dot, darkred, 2), 2)},
         true},
        {"nearly one colour, different symbols",
         {dot({60, 60}, otype::Dot, maroon, 1), dot({90, 60}, otype::Filledsq, darkred, 2),
          swatch(dot({360, 60}, otype::Dot, maroon, 1), 1), swatch(dot({360, 80}, otype::Filledsq, darkred, 2), 2)},
         false},
        {"one colour, different dashes",
         {stroke(teal, dashstyle::Solid, 1), stroke(teal, dashstyle::Dash, 2), swatch(stroke(teal, dashstyle::Solid, 1), 1),
          swatch(stroke(teal, dashstyle::Dash, 2), 2)},
         false},
        {"lines of one colour, one dash",
         {stroke(teal, dashstyle::Dash, 1), stroke(teal, dashstyle::Dash, 2), swatch(stroke(teal, dashstyle::Dash, 1), 1),
          swatch(stroke(teal, dashstyle::Dash, 2), 2)},
         true},
        {"lines of nearly one colour, one dash",
         {stroke(maroon, dashstyle::Solid, 1), stroke(darkred, dashstyle::Solid, 2),
          swatch(stroke(maroon, dashstyle::Solid, 1), 1), swatch(stroke(darkred, dashstyle::Solid, 2), 2)},
         true},
        {"a yellow line", {stroke(0xFFFFFF00u, dashstyle::Solid, 1)}, true},
        {"a yellow fill in a dark outline",
         {[] {
             grmarkbox m = mark(grmarkkind::Rectangle, QPolygonF(QRectF(60, 60, 40, 40)), true, 1);
             m.look = {otype::Line, colBlack, 0xFFFFFF00u, dashstyle::Solid};
             return m;
         }()},
         false},
        {"a pale grid line", {[&] {
             grmarkbox m = stroke(0xFFE0E0E0u, dashstyle::Solid, -1);
             m.guide = true;
             return m;
         }()},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string faults;
        EXPECT_EQ(legendcasebreaks(c.marks, 12, faults), c.broken) << faults;
    }
}

TEST(FigureRules, ARenderedFigureThatKeepsTheRulesPasses) {
    // Labelled points clear of each other inside a framed plot that fills
    // its box, axes titled, a legend whose symbols are the points'.
    testgraph t(400, 300);
    grcontext& g = *t;
    g.xlabeltext = QStringLiteral("Sand");
    g.ylabeltext = QStringLiteral("Clay");
    g.xmargin = g.ymargin = 40;
    stelk::test::setrange(g, 0, 10, 0, 10);
    g.fixedlabels = true;
    addsymbolkind(g, otype::Filledsq, 2, 3, 1, 0xFFFF0000u);
    addtxt(g, 2, 3, 2, colBlack, QStringLiteral("Core 5"), true);
    addsymbolkind(g, otype::Circle, 7, 6, 1, 0xFF0000FFu);
    addtxt(g, 7, 6, 2, colBlack, QStringLiteral("Core 7"), true);
    addline(g, 1, 8, 4, 9, 0, 0xFF808080u, dashstyle::Solid, -1);
    g.legend = true;
    g.grouplegend = true;
    g.legendstringlist = {QStringLiteral("north"), QStringLiteral("south")};
    g.symbolstringlist = {QStringLiteral("Fill square"), QStringLiteral("O")};
    g.legendcolors = TarrayCol::fromValues({0xFFFF0000u, 0xFF0000FFu});
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    // Two points, the line and two swatches besides the axes; both labels
    // drawn.
    EXPECT_EQ(std::count_if(g.drawnmarks.begin(), g.drawnmarks.end(), [](const grmarkbox& m) { return !m.guide; }), 5);
    EXPECT_TRUE(stelk::test::drawntexts(g).contains(QStringLiteral("Core 7")));
    EXPECT_TRUE(stelk::test::figureclear(g, {true, true, false}));
}

// ---- The exported file --------------------------------------------------------

TEST(FigureExport, TheExportedFileShowsWhatTheScreenShows) {
    testgraph t(400, 300);
    grcontext& g = *t;
    g.xlabeltext = QStringLiteral("Sand");
    stelk::test::setrange(g, 0, 10, -5, 5);
    addeverykind(g);
    addtxt(g, 2, 1, 2, colBlack, QStringLiteral("Core 5"), true);
    addtxtcenter(g, 7, 2, 2, colBlack, QStringLiteral("bar"), true);
    const QByteArray svg = stelk::test::exportrecorded(g);
    ASSERT_FALSE(svg.isEmpty());
    ASSERT_FALSE(g.drawnmarks.empty());
    EXPECT_EQ(stelk::test::listfaults(stelk::test::exportfaults(g, svg)), "");

    // A text the file puts elsewhere, and a mark it leaves out.
    grtextbox& moved = *std::find_if(g.drawntexts.begin(), g.drawntexts.end(),
                                     [](const grtextbox& b) { return b.text == QLatin1String("Core 5"); });
    moved.box.translate(5, 0);
    g.drawnmarks.push_back(square({200, 150}, 4, 1));
    std::vector<std::string> moves;
    for (const figurefault& f : stelk::test::exportfaults(g, svg))
        if (f.rule == stelk::test::exportrule) moves.push_back(f.what);
    EXPECT_EQ(moves.size(), 2u) << stelk::test::listfaults(stelk::test::exportfaults(g, svg));
}

TEST(FigureExport, ThePdfFileStartsEveryTextWhereTheScreenDoes) {
    testgraph t(400, 300);
    grcontext& g = *t;
    g.xlabeltext = QStringLiteral("Sand");
    g.ylabeltext = QStringLiteral("Depth (m\u00b2)");
    stelk::test::setrange(g, 0, 10, -5, 5);
    addeverykind(g);
    addtxt(g, 2, 1, 2, colBlack, QStringLiteral("Core (5)"), true);
    addtxtright(g, 7, 2, 2, colBlack, QStringLiteral("bar"), true);
    const QByteArray pdf = stelk::test::exportpdf(g);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(stelk::test::listfaults(stelk::test::pdfexportfaults(g, pdf)), "");

    // A text the file starts elsewhere, one it leaves out and one it shows
    // that the screen does not.
    auto named = [&g](const char* text) {
        return std::find_if(g.drawntexts.begin(), g.drawntexts.end(),
                            [text](const grtextbox& b) { return b.text == QLatin1String(text); });
    };
    ASSERT_NE(named("Core (5)"), g.drawntexts.end());
    named("Core (5)")->box.translate(0, 15);
    g.drawntexts.push_back(g.drawntexts.front());
    g.drawntexts.back().text = QStringLiteral("Silt");
    ASSERT_NE(named("bar"), g.drawntexts.end());
    g.drawntexts.erase(named("bar"));
    const std::string found = stelk::test::listfaults(stelk::test::pdfexportfaults(g, pdf));
    EXPECT_NE(found.find("\"Core (5)\""), std::string::npos) << found;
    EXPECT_NE(found.find("starts at"), std::string::npos) << found;
    EXPECT_NE(found.find("\"Silt\""), std::string::npos) << found;
    EXPECT_NE(found.find("not in the exported PDF"), std::string::npos) << found;
    EXPECT_NE(found.find("has the text \"bar\""), std::string::npos) << found;
}

namespace {

// The faults of the files' paint (rule 16) among all the export's.
std::vector<figurefault> lookfaults(const std::vector<figurefault>& all) {
    std::vector<figurefault> out;
    for (const figurefault& f : all)
        if (f.rule == stelk::test::exportlookrule) out.push_back(f);
    return out;
}

}  // namespace

// Rule 16: both files paint every mark as the screen does. A graph of every
// kind of mark, of every point symbol and of dashed lines, outlines and
// bars passes in the SVG and the PDF file; the same files with a dash
// taken out or a translucent fill made opaque do not, and neither does a
// symbol drawn in a shape other than the screen's.
TEST(FigureExport, TheFilesPaintEveryMarkAsTheScreenDoes) {
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    g.filledpoly = true;
    addeverykind(g);
    for (int k = 0; k < symbolcount; ++k) addsymbolkind(g, symbolkind(k), 0.5 + 0.6 * k, 4, 1, 0xFF1B9E77u);
    addline(g, 0, -4, 3, -4, 1, 0xFFD95F02u, dashstyle::DashDot, 2);
    addpolyline(g, values({4, 5, 6}), values({-4, -3, -4}), 1, 0xFF7570B3u, dashstyle::Dot, false, -1);
    addhoribarline(g, 7, 9, -4, 1, colBlack, dashstyle::Dash);
    addellipse(g, 8, 2, 1, 0.5, 0.3, 1, 0xFFE7298Au, dashstyle::Dash, 0, true, false);
    addarc(g, 5, 4, 0, std::numbers::pi / 2, 1, -1, 1, 0xFF66A61Eu, dashstyle::Dot);
    addbubble(g, 9, 4, 0.4, 0xFFA6761Du, 0, false, 0, 1, true);
    addrec(g, 6, -2, 7, -1, 1, 0xFF0000FFu, true, false);
    // A polygon outlined in a dash no other mark has.
    addshade(g, {1, 3, 2}, {-3, -3, -1}, 1, 0xFF808000u);
    g.grobjects.back().nostroke = false;
    g.grobjects.back().style = dashstyle::DashDotDot;
    const QByteArray svg = stelk::test::exportrecorded(g);
    ASSERT_FALSE(svg.isEmpty());
    EXPECT_EQ(stelk::test::listfaults(lookfaults(stelk::test::exportfaults(g, svg))), "");
    g.recordmarks = true;
    const QByteArray pdf = stelk::test::exportpdf(g);
    g.recordmarks = false;
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(stelk::test::listfaults(stelk::test::pdfpaintfaults(g, pdf)), "");

    // A writer that drops the polygon's dash.
    const QByteArray svgdash = " stroke-dasharray=\"4,2,1,2,1,2\"", pdfdash = "[4 2 1 2 1 2] 0 d ";
    ASSERT_EQ(svg.count(svgdash), 1);
    ASSERT_EQ(pdf.count(pdfdash), 1);
    std::vector<figurefault> f = lookfaults(stelk::test::exportfaults(g, QByteArray(svg).replace(svgdash, "")));
    ASSERT_EQ(f.size(), 1u) << stelk::test::listfaults(f);
    EXPECT_NE(f[0].what.find("polygon"), std::string::npos) << f[0].what;
    EXPECT_NE(f[0].what.find("is solid in the exported SVG (its <path>), dashed 4,2,1,2,1,2 on screen"), std::string::npos) << f[0].what;
    f = stelk::test::pdfpaintfaults(g, QByteArray(pdf).replace(pdfdash, ""));
    ASSERT_EQ(f.size(), 1u) << stelk::test::listfaults(f);
    EXPECT_NE(f[0].what.find("is solid in the exported PDF"), std::string::npos) << f[0].what;

    // Translucent fills written opaque.
    EXPECT_FALSE(lookfaults(stelk::test::exportfaults(g, QByteArray(svg).replace("fill-opacity=\"0.25\"", "fill-opacity=\"1\""))).empty());
    EXPECT_FALSE(stelk::test::pdfpaintfaults(g, QByteArray(pdf).replace("/GS1 gs ", "")).empty());

    // A triangle on screen that the files draw as a circle.
    const auto triangle = std::find_if(g.drawnmarks.begin(), g.drawnmarks.end(),
                                       [](const grmarkbox& m) { return m.look.symbol == otype::Filledtri; });
    ASSERT_NE(triangle, g.drawnmarks.end());
    triangle->look.symbol = otype::Dot;
    f = stelk::test::pdfpaintfaults(g, pdf);
    ASSERT_EQ(f.size(), 1u) << stelk::test::listfaults(f);
    EXPECT_NE(f[0].what.find("drawn as a triangle up in the exported PDF, as a circle on screen"), std::string::npos) << f[0].what;
}

// Rule 16 compares fills where the screen's outline has the area to show
// one (half a square pixel). The faintest dots of a correlation plot of
// many columns stand at that limit: colour circles and thin turned ellipses
// whose areas run across it pass where both files fill them as the screen
// does (the file's outline, of other chords than the screen's, measured a
// hair smaller, and its fill was taken for none); the same SVG with those
// fills taken out fails for every one the screen fills.
TEST(FigureExport, DotsAtTheLeastAreaThatShowsAFillPassWhereTheFilesFillThem) {
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    g.filledpoly = true;
    constexpr double pi = std::numbers::pi;
    for (int k = 0; k <= 20; ++k) {
        const double area = 0.496 + 0.0005 * k;  // square pixels
        // World units are 30 pixels across and 20 up.
        addcolcircle(g, 0.5 + 0.45 * k, 2, std::sqrt(area / (600 * pi)), 0.05, 2, false);
        addellipse(g, 0.5 + 0.45 * k, -2, 0.1, area / (600 * pi * 0.1), pi / 4, 1, 0xFF3030FFu, dashstyle::Solid, 0,
                   false, false);
    }
    const QByteArray svg = stelk::test::exportrecorded(g);
    ASSERT_FALSE(svg.isEmpty());
    int filled = 0, ellipses = 0;
    for (const grmarkbox& m : g.drawnmarks) {
        ellipses += m.kind == grmarkkind::Ellipse;
        filled += m.kind == grmarkkind::Ellipse && polygonarea(m.shape) >= 0.5;
    }
    ASSERT_EQ(ellipses, 42);
    // The dots run across the limit.
    ASSERT_GT(filled, 4);
    ASSERT_LT(filled, 38);
    EXPECT_EQ(stelk::test::listfaults(lookfaults(stelk::test::exportfaults(g, svg))), "");
    g.recordmarks = true;
    const QByteArray pdf = stelk::test::exportpdf(g);
    g.recordmarks = false;
    EXPECT_EQ(stelk::test::listfaults(stelk::test::pdfpaintfaults(g, pdf)), "");

    QString bare = QString::fromUtf8(svg);
    bare.replace(QRegularExpression(QStringLiteral("fill=\"rgb\\([^)]*\\)\"")), QStringLiteral("fill=\"none\""));
    int unfilled = 0;
    for (const figurefault& f : lookfaults(stelk::test::exportfaults(g, bare.toUtf8())))
        unfilled += f.what.find("is not filled in the exported SVG") != std::string::npos;
    EXPECT_EQ(unfilled, filled);
}

// Arcs of circles many times the box's size, as a large network's edges
// between nearly opposite nodes are: the outline recorded of each stands
// where the arc is (its box worked out from the circle), and both files
// paint each one there. An outline of chords of 5 degrees cut the bulge of
// such an arc by pixels, and the PDF, which paints the arc itself, was
// then found to lack it. The bisector of each pair of nodes is turned so
// that the arc's lowest point falls midway between two such chords.
TEST(FigureExport, ArcsOfCirclesLargerThanTheBoxStandWhereTheyAreDrawn) {
    struct Tcase {
        double apart;   // the nodes' angle apart on the unit circle, degrees
        double middle;  // the direction of the point midway between them
    };
    const Tcase cases[] = {{120, 117.5}, {150, 102.5}, {160, 97.5}, {170, 93.75}};
    testgraph t(1500, 1500);
    grcontext& g = *t;
    g.axes = false;
    g.frame = false;
    g.xmargin = g.ymargin = 50;
    stelk::test::setrange(g, -1.2, 1.2, -1.2, 1.2);
    const double scale = 1400 / 2.4;
    auto pixel = [scale](double x, double y) { return QPointF(50 + (x + 1.2) * scale, 50 + (1.2 - y) * scale); };
    const double deg = std::numbers::pi / 180;
    std::vector<QRectF> expected;
    for (const Tcase& c : cases) {
        // The circle through both nodes that meets the unit circle at right
        // angles: centred beyond their midpoint at 1 / cos(apart / 2), of
        // radius tan(apart / 2); it runs between them through the angles
        // about its centre that face the unit circle's centre.
        const double half = c.apart / 2 * deg, m = c.middle * deg;
        const double d = 1 / std::cos(half), r = std::tan(half);
        const double cx = d * std::cos(m), cy = d * std::sin(m);
        const double sweep = std::numbers::pi - c.apart * deg;
        const double a1 = m + std::numbers::pi - sweep / 2, a2 = a1 + sweep;
        addarc(g, cx, -cy, a1, a2, r, 1, 0, colBlack, dashstyle::Solid);
        // Its box: both ends, and the points where it turns across or up
        // and down between them.
        QPolygonF extremes{pixel(cx + r * std::cos(a1), cy + r * std::sin(a1)), pixel(cx + r * std::cos(a2), cy + r * std::sin(a2))};
        for (int k = 0; k < 8; ++k) {
            const double a = k * std::numbers::pi / 2;
            if (a > a1 && a < a2) extremes << pixel(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        expected.push_back(extremes.boundingRect());
    }
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    ASSERT_EQ(g.drawnmarks.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(cases[k].apart);
        EXPECT_TRUE(near(g.drawnmarks[k].box, expected[k], 0.5))
            << boxtext(g.drawnmarks[k].box) << " instead of " << boxtext(expected[k]);
    }
    const QByteArray svg = stelk::test::exportrecorded(g);
    ASSERT_FALSE(svg.isEmpty());
    EXPECT_EQ(stelk::test::listfaults(stelk::test::exportfaults(g, svg)), "");
    g.recordmarks = true;
    const QByteArray pdf = stelk::test::exportpdf(g);
    g.recordmarks = false;
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(stelk::test::listfaults(stelk::test::pdfpaintfaults(g, pdf)), "");
}

TEST(FigureExport, MarksTheFileClipsAtThePlotAreaAreCut) {
    // Without a frame the screen draws up to the bitmap's edge, and so does
    // the file; a file that clipped at the plot area would lose half the
    // point on the edge.
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    adddot(g, 10, 0, 1, colBlack);
    adddot(g, 5, 0, 1, colBlack);
    QByteArray svg = stelk::test::exportrecorded(g);
    EXPECT_EQ(stelk::test::listfaults(stelk::test::exportfaults(g, svg)), "");
    const QByteArray whole = "<rect x=\"0\" y=\"0\" width=\"400\" height=\"300\" />";
    ASSERT_TRUE(svg.contains(whole)) << svg.left(400).toStdString();
    const QRectF plot(g.xmargin, g.ymargin, g.width, g.height);
    svg.replace(whole, QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" />")
                           .arg(plot.x()).arg(plot.y()).arg(plot.width()).arg(plot.height()).toLatin1());
    const std::vector<figurefault> f = stelk::test::exportfaults(g, svg);
    ASSERT_EQ(f.size(), 1u) << stelk::test::listfaults(f);
    EXPECT_EQ(f[0].rule, 3);
}

TEST(FigureExport, OnlyValidAttributeValuesPass) {
    testgraph t(400, 300);
    grcontext& g = *t;
    plain(g);
    struct {
        const char* element;
        bool valid;
    } cases[] = {
        {R"svg(<text x="10" y="20" text-anchor="end">a</text>)svg", true},
        {R"svg(<text x="10" y="20" text-anchor="leading">a</text>)svg", false},
        {R"svg(<text x="10" y="20" font-size="abc">a</text>)svg", false},
        {R"svg(<rect x="1" y="2" width="3" height="4" fill="rgb(255,0,0)" fill-opacity="0.5"/>)svg", true},
        {R"svg(<rect x="1" y="2" width="-3" height="4"/>)svg", false},
        {R"svg(<rect x="1" y="2" width="3" height="4" fill="rgb(300,0,0)"/>)svg", false},
        {R"svg(<rect x="1" y="2" width="3" height="4" fill-opacity="1.5"/>)svg", false},
        {R"svg(<line x1="1" y1="2" x2="3" y2="nan" stroke="black"/>)svg", false},
        {R"svg(<line x1="1" y1="2" x2="3" y2="4" stroke="black" stroke-dasharray="5,5"/>)svg", true},
        {R"svg(<path d="M 1 2 L 3 4 A 5 5 0 1 0 7 8 z" stroke="none"/>)svg", true},
        {R"svg(<path d="M 1 2 Q 3 4 5 6"/>)svg", false},
        {R"svg(<ellipse cx="0" cy="0" rx="2" ry="1" transform="translate(5,5),scale(2,-2),rotate(30,0,0)"/>)svg", true},
        {R"svg(<ellipse cx="0" cy="0" rx="2" ry="1" transform="skew(5)"/>)svg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300">)") +
                               c.element + "</svg>";
        bool attributefault = false;
        for (const figurefault& f : stelk::test::exportfaults(g, svg)) attributefault = attributefault || f.rule == 8;
        EXPECT_EQ(attributefault, !c.valid);
    }
}

// Turned category names hang from the horizontal axis; the number at the
// foot of the vertical axis is centred on the axis's end and reaches below
// it, where the first name hangs when its category stands at the corner.
// Whatever the numbers' width (exponents, signs), the two never touch and
// every name is drawn.
TEST(FigureRules, TheFirstTurnedNameAndTheNumberAtTheFootOfTheAxisStandApart) {
    const struct {
        const char* what;
        double lo, hi;
        QStringList names;
    } cases[] = {
        {"whole numbers", 0, 10, {"Site 1", "Site 2", "Site 3", "Site 4"}},
        {"numbers with exponents", 0, 2.5e-5, {"Site 1", "Site 2", "Site 3", "Site 4"}},
        {"negative numbers", -40, -10, {"Łódź", "Ostrea edulis (Linné)", "1850", "Δ13C ‰"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(400, 300);
        grcontext& g = *t;
        g.axes = true;
        g.frame = false;
        g.xlabels = true;
        g.M = static_cast<int>(c.names.size());
        g.xlabelstringlist = c.names;
        adddot(g, 1, c.lo, 1, colBlack);
        adddot(g, g.M, c.hi, 1, colBlack);
        stelk::test::setrange(g, 1, g.M, c.lo, c.hi);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        const std::vector<figurefault> faults = figurefaults(g);
        for (const figurefault& f : faults) EXPECT_NE(f.rule, 1) << f.what;
        int names = 0;
        for (const grtextbox& d : g.drawntexts) names += c.names.contains(d.text);
        EXPECT_EQ(names, g.M) << stelk::test::listfaults(faults);
    }
}
