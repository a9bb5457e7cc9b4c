// Arcs and sectors: adders, canvas direction, SVG paths and PDF Bezier paths.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>
#include <numbers>

#include "graph/grarcs.h"
#include "grdrawtest.h"

using namespace stelk;
using stelk::test::drawlast;
using stelk::test::pixelgraph;

namespace {

constexpr double pi = std::numbers::pi;
constexpr TColor red = 0xFFFF0000u, blue = 0xFF0000FFu;

int count(const QString& text, const QString& what) { return static_cast<int>(text.count(what)); }

bool reddish(QRgb p) { return qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80; }
bool white(QRgb p) { return qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255; }

}  // namespace

TEST(GraphArcs, SectorAdderRadiusTextAndLabel) {
    pixelgraph t;
    grcontext& g = *t;
    // Equal area: radius sqrt(4) = 2; the label sits at 4/5 of it on the middle angle.
    addsector(g, 0, 90, 4, 0, 0, 1, red, dashstyle::Solid, true, true);
    ASSERT_EQ(g.grobjects.size(), 2u);
    const grobject& s = g.grobjects[0];
    EXPECT_EQ(s.otyp, otype::Sector);
    EXPECT_DOUBLE_EQ(s.r, 2);
    EXPECT_DOUBLE_EQ(s.x1, -2);
    EXPECT_DOUBLE_EQ(s.y2, 2);
    EXPECT_EQ(s.text, QStringLiteral("4"));
    const grobject& label = g.grobjects[1];
    EXPECT_EQ(label.otyp, otype::TxtCenter);
    EXPECT_EQ(label.tag, 2);
    EXPECT_EQ(label.Color, colBlack);
    EXPECT_TRUE(label.visible);
    EXPECT_NEAR(label.x1, 1.6 * std::cos(pi / 4), 1e-12);  // about 1.131
    EXPECT_NEAR(label.y1, 1.6 * std::sin(pi / 4), 1e-12);

    // Stored and labelled truncated; no label for a radius of 0.
    addsector(g, 0, 90, 7.9, 0, 0, 1, red, dashstyle::Solid, false, true);
    EXPECT_EQ(g.grobjects[2].text, QStringLiteral("7"));
    EXPECT_EQ(g.grobjects[3].text, QStringLiteral("7"));
    const std::size_t before = g.grobjects.size();
    addsector(g, 0, 90, 0, 0, 0, 1, red, dashstyle::Solid, false, true);
    EXPECT_EQ(g.grobjects.size(), before + 1);
}

TEST(GraphArcs, SectorSvgPdfAndCanvas) {
    pixelgraph t;  // world (x, y) is pixel (80 + x, 400 - y)
    grcontext& g = *t;
    g.bitmap->fill(Qt::white);
    addsector(g, 0, 90, 50, 160, 200, 1, red, dashstyle::Solid, false, false);
    const auto out = drawlast(g);
    // Centre pixel (240, 200), radius 50; from direction 0 to direction 90.
    ASSERT_EQ(out.svg.size(), 3);
    EXPECT_EQ(out.svg[0], QStringLiteral("<path d=\"M 240 200 L 290 200 A 50 50 0 "));
    EXPECT_EQ(out.svg[1], QStringLiteral("0"));
    EXPECT_EQ(out.svg[2], QStringLiteral(" 0 240 150 z\" fill=\"rgb(255,0,0)\" stroke=\"black\" stroke-width=\"1\"/>"));
    // PDF: from the centre (240, 200) to direction 90 (240, 250), 11 segments back to (290, 200).
    ASSERT_EQ(out.pdf.size(), 1);
    const QString pdf = out.pdf[0];
    EXPECT_TRUE(pdf.startsWith(QStringLiteral("1 w 1 0 0 rg 0 0 0 RG 240 200 m 240 250 l "))) << pdf.toStdString();
    EXPECT_TRUE(pdf.endsWith(QStringLiteral(" 290 200 c b "))) << pdf.toStdString();
    EXPECT_EQ(count(pdf, QStringLiteral(" c ")), 11);
    // The wedge covers the upper-right quarter only.
    EXPECT_TRUE(reddish(g.bitmap->pixel(257, 182)));
    EXPECT_TRUE(white(g.bitmap->pixel(223, 182)));
    EXPECT_TRUE(white(g.bitmap->pixel(257, 218)));

    // Without colours: light grey fill, black outline.
    g.colors = false;
    EXPECT_TRUE(drawlast(g).svg[2].contains(QStringLiteral("fill=\"rgb(211,211,211)\" stroke=\"black\"")));
}

TEST(GraphArcs, SectorLargeArcFlag) {
    const struct {
        double a2;
        const char* flag;
    } cases[] = {{200, "1"}, {179.9, "0"}, {180, "1"}, {90, "0"}};
    for (const auto& c : cases) {
        pixelgraph t;
        addsector(*t, 0, c.a2, 50, 160, 200, 1, red, dashstyle::Solid, false, false);
        EXPECT_EQ(drawlast(*t).svg.value(1), QString::fromLatin1(c.flag)) << c.a2;
    }
}

TEST(GraphArcs, SectorBeyondTheRangeIsSkipped) {
    pixelgraph t;
    addsector(*t, 0, 90, 10, 500, 200, 1, red, dashstyle::Solid, false, false);  // wholly right of x = 320
    const auto out = drawlast(*t);
    EXPECT_TRUE(out.svg.isEmpty());
    EXPECT_TRUE(out.pdf.isEmpty());
}

TEST(GraphArcs, ArcSvgPdfAndCanvas) {
    pixelgraph t;
    grcontext& g = *t;
    g.bitmap->fill(Qt::white);
    g.colors = false;  // an arc keeps its colour
    // Centre pixel (80 + 160, 200): the arc maps y downward from the top margin.
    addarc(g, 160, 200, 0, pi / 2, 50, -1, 1, blue, dashstyle::Solid);
    const auto out = drawlast(g);
    ASSERT_EQ(out.svg.size(), 1);
    EXPECT_EQ(out.svg[0], QStringLiteral("<path d=\"M 290 200 A 50 50 0 0 0 240 150\" fill=\"none\" stroke=\"rgb(0,0,255)\" "
                                         "stroke-width=\"1\"/>"));
    ASSERT_EQ(out.pdf.size(), 1);
    EXPECT_TRUE(out.pdf[0].startsWith(QStringLiteral("1 w 0 0 1 RG 240 250 m "))) << out.pdf[0].toStdString();
    EXPECT_TRUE(out.pdf[0].endsWith(QStringLiteral(" 290 200 c S ")));
    // The quarter from the right-hand end up to the top, not the opposite one.
    const QRgb on = g.bitmap->pixel(275, 164);
    EXPECT_GT(qBlue(on), 150);
    EXPECT_LT(qRed(on), 200);
    EXPECT_TRUE(white(g.bitmap->pixel(204, 235)));
}

TEST(GraphArcs, NarrowArcHasOneBezierSegment) {
    pixelgraph t;
    grcontext& g = *t;
    addarc(g, 160, 200, 0, 5 * pi / 180, 50, 2, 1, blue, dashstyle::Solid);
    const auto out = drawlast(g);
    ASSERT_EQ(out.pdf.size(), 1);
    const QString pdf = out.pdf[0];
    EXPECT_EQ(count(pdf, QStringLiteral(" c ")), 1);
    EXPECT_FALSE(pdf.contains(QStringLiteral("NAN")) || pdf.contains(QStringLiteral("INF")));
    EXPECT_TRUE(pdf.startsWith(QStringLiteral("2 w 0 0 1 RG ")));
    // Ends at direction 0: (290, 200).
    EXPECT_TRUE(pdf.endsWith(QStringLiteral(" 290 200 c S "))) << pdf.toStdString();
    // A zero sweep still writes one (degenerate) segment.
    addarc(g, 160, 200, 1, 1, 50, 1, 1, blue, dashstyle::Solid);
    EXPECT_EQ(count(drawlast(g).pdf.value(0), QStringLiteral(" c ")), 1);
}

TEST(GraphArcs, SegmentCounts) {
    EXPECT_EQ(arcsegments(24), 3);
    EXPECT_EQ(arcsegments(23.9), 2);
    EXPECT_EQ(arcsegments(360), 45);
    EXPECT_EQ(arcsegments(-24), 3);
    EXPECT_EQ(arcsegments(5), 1);
    EXPECT_EQ(arcsegments(0), 1);
    EXPECT_EQ(arcsegments(std::nan("")), 1);
}

TEST(GraphArcs, BezierSegmentFollowsTheEllipse) {
    // Ellipse in the box (10, 20) 200 x 100: centre (110, 70), radii 100, 50.
    const double cx = 110, cy = 70, rx = 100, ry = 50;
    for (double sweep : {8.0, 11.95, 45.0, 90.0}) {
        const double start = -30;
        const auto b = arcbezier(10, 20, 200, 100, start, sweep);
        const double t1 = start * pi / 180, t2 = (start + sweep) * pi / 180;
        // End points on the ellipse, increasing angle clockwise on the page (y up).
        EXPECT_NEAR(b[0], cx + rx * std::cos(t1), 1e-9);
        EXPECT_NEAR(b[1], cy - ry * std::sin(t1), 1e-9);
        EXPECT_NEAR(b[6], cx + rx * std::cos(t2), 1e-9);
        EXPECT_NEAR(b[7], cy - ry * std::sin(t2), 1e-9);
        // Control points along the tangents.
        const double c1 = (b[2] - b[0]) * (-ry * std::cos(t1)) - (b[3] - b[1]) * (-rx * std::sin(t1));
        const double c2 = (b[6] - b[4]) * (-ry * std::cos(t2)) - (b[7] - b[5]) * (-rx * std::sin(t2));
        EXPECT_NEAR(c1, 0, 1e-9);
        EXPECT_NEAR(c2, 0, 1e-9);
        // The curve's middle lies on the ellipse within a small error
        // (a quarter of a circle of radius 1 misses by about 3e-4).
        const double mx = (b[0] + 3 * b[2] + 3 * b[4] + b[6]) / 8, my = (b[1] + 3 * b[3] + 3 * b[5] + b[7]) / 8;
        const double e = std::hypot((mx - cx) / rx, (my - cy) / ry) - 1;
        EXPECT_LT(std::fabs(e), sweep <= 12 ? 1e-6 : 2e-3) << sweep;
    }
}
