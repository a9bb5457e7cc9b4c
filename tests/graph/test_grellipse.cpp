#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <numbers>

#include "graph/grcolors.h"
#include "graph/grconfellipse.h"
#include "graph/grellipse.h"
#include "graph/grfiles.h"
#include "graph/grscale.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::renderpdf;
using stelk::test::rendersvg;
using stelk::test::testgraph;

namespace {

// Plot area 320 x 254 on the 480 x 414 bitmap with margins 80; x range
// 0..32 gives 10 pixels per unit, y 0..25.4 also 10.
// Ten pixels per unit on the plot area of the classic margins.
void tenperunit(grcontext& g) {
    g.axes = false;
    g.frame = false;
    g.xscalestart = 0;
    g.xscaleend = 32;
    g.yscalestart = 0;
    g.yscaleend = 25.4;
    stelk::test::askmargins(g);
}

QString svgof(grcontext& g) { return QString::fromLatin1(rendersvg(g)); }
QString pdfof(grcontext& g) { return QString::fromLatin1(renderpdf(g)); }

grobject confidence(double n, double v1, double v2) {
    grobject o;
    o.otyp = otype::Ellipse;
    o.a1 = n;
    o.x1r = o.x2 = v1;
    o.y1r = o.y2 = v2;
    return o;
}

}  // namespace

TEST(GraphEllipse, ConfidenceSemiAxesFollowTheFDistribution) {
    // R: k <- 2*(n-1)/(n-2)*qf(level/100, 2, n-2)
    struct {
        double n, level, k;
    } cases[] = {
        {10, 95, 10.0326827419301},  // 2*9/8*qf(0.95,2,8)
        {10, 50, 1.70286403502449},  // 2*9/8*qf(0.5,2,8)
        {3, 95, 797.999999999999},   // 2*2/1*qf(0.95,2,1)
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(confidenceellipsefactor(c.n, c.level), c.k, 1e-7 * c.k) << c.n << " " << c.level;
        double a = 0, b = 0;
        ASSERT_TRUE(ellipsesemiaxes(confidence(c.n, 4, 1), c.level, a, b));
        EXPECT_NEAR(a, std::sqrt(4 * c.k), 1e-7 * a);
        EXPECT_NEAR(b, std::sqrt(c.k), 1e-7 * b);
    }
    // A plain ellipse keeps its own semi-axes.
    grobject plain = confidence(0, 0, 0);
    plain.x2 = 3;
    plain.y2 = 2;
    double a = 0, b = 0;
    ASSERT_TRUE(ellipsesemiaxes(plain, 95, a, b));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 2);
}

TEST(GraphEllipse, TooFewPointsAreSkippedInDrawingAndScaling) {
    // n = 2 would give k = 0 * infinity and n = 1 a zero ellipse.
    for (double n : {1.0, 2.0}) {
        double a = 1, b = 1;
        EXPECT_FALSE(ellipsesemiaxes(confidence(n, 4, 1), 95, a, b)) << n;

        testgraph t;
        grcontext& g = *t;
        tenperunit(g);
        addellipse(g, 10, 10, 4, 1, 0, 0, 0xFFFF0000u, dashstyle::Solid, static_cast<int>(n), false, false);
        EXPECT_FALSE(svgof(g).contains(QStringLiteral("<ellipse")));
        EXPECT_FALSE(pdfof(g).contains(QStringLiteral(" c S Q ")));
        // The ellipse gives no extent: the range fits the dot alone.
        addellipse(g, 50, 50, 9, 9, 0, 0, 0xFFFF0000u, dashstyle::Solid, static_cast<int>(n), false, false);
        grobject dot;
        dot.otyp = otype::Dot;
        dot.x1 = dot.x2 = 2;
        dot.y1 = dot.y2 = 3;
        g.grobjects.push_back(dot);
        autoscale(g, false, false);
        EXPECT_TRUE(std::isfinite(g.xscalestart) && std::isfinite(g.xscaleend));
        EXPECT_LT(g.xscaleend, 10);
        EXPECT_LT(g.yscaleend, 10);
    }
}

TEST(GraphEllipse, AutoscaleUsesTheConfidenceSize) {
    testgraph t;
    grcontext& g = *t;
    // n = 10 at 95 %: semi-axes sqrt(k * 4) and sqrt(k), k from R as above.
    const double k = 10.0326827419301;
    addellipse(g, 0, 0, 4, 1, 0, 0, colBlack, dashstyle::Solid, 10, false, false);
    autoscale(g, false, false);
    EXPECT_NEAR(g.xscaleend, std::sqrt(4 * k), 1e-6);
    EXPECT_NEAR(g.yscalestart, -std::sqrt(k), 1e-6);
}

TEST(GraphEllipse, PlainEllipseSvgAndPdfLines) {
    testgraph t;
    grcontext& g = *t;
    tenperunit(g);
    addellipse(g, 10, 10, 5, 2, 0, 0, 0xFFFF0000u, dashstyle::Solid, 0, false, false);
    // The canvas's path in pixels, centre (180, 234): its kappa 0.55228474
    // gives 27.614237 across 50 pixels and 11.0456948 across 20.
    const QString svg = svgof(g);
    EXPECT_TRUE(svg.contains(QStringLiteral(
        "<path d=\"M 130 234 C 130 222.9543052 152.385763 214 180 214 C 207.614237 214 230 222.9543052 230 234 "
        "C 230 245.0456948 207.614237 254 180 254 C 152.385763 254 130 245.0456948 130 234 Z\" stroke-width=\"1\" "
        "stroke=\"rgb(255,0,0)\" fill=\"none\"/>\r\n")))
        << svg.toStdString();
    // Centre (180, 180) on the page; kappa 0.551784: 0.551784 * 50 = 27.5892,
    // 0.551784 * 20 = 11.03568.
    const QString pdf = pdfof(g);
    EXPECT_TRUE(pdf.contains(QStringLiteral(
        "q 1 w 1 0 0 RG 130 180 m 130 191.03568 152.4108 200 180 200 c 207.5892 200 230 191.03568 230 180 c "
        "230 168.96432 207.5892 160 180 160 c 152.4108 160 130 168.96432 130 180 c S Q \r\n")))
        << pdf.toStdString();
}

TEST(GraphEllipse, FilledDashedTranslucentTurnedEllipse) {
    testgraph t;
    grcontext& g = *t;
    tenperunit(g);
    g.filledpoly = true;
    g.penwidth = 2;
    addellipse(g, 10, 10, 5, 2, 200 * std::numbers::pi / 180, 0, 0xFF0000FFu, dashstyle::Dash, 0, true, false);
    // Pen width and dash in pixels, as the canvas draws them (dash: 4 on
    // and 2 off in widths of the pen).
    const QString svg = svgof(g);
    EXPECT_TRUE(svg.contains(QStringLiteral(
        "Z\" stroke-width=\"2\" stroke=\"rgb(0,0,255)\" fill=\"rgb(0,0,255)\" fill-opacity=\"0.25\" "
        "stroke-dasharray=\"8,4\"/>\r\n")))
        << svg.toStdString();
    const QString pdf = pdfof(g);
    EXPECT_TRUE(pdf.contains(QStringLiteral("q [8 4] 0 d 2 w 0 0 1 RG 0 0 1 rg /GS1 gs "))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral(" c B Q \r\n")));

    // force_nofill wins over filledpoly; colors off makes everything black.
    g.grobjects.back().force_nofill = true;
    g.colors = false;
    const QString plain = svgof(g);
    EXPECT_TRUE(plain.contains(QStringLiteral("stroke=\"rgb(0,0,0)\" fill=\"none\" stroke-dasharray")));
    EXPECT_TRUE(pdfof(g).contains(QStringLiteral("q [8 4] 0 d 2 w 0 0 0 RG /GS1 gs ")));
}

TEST(GraphEllipse, TurnedPdfPathQuarterTurn) {
    // A quarter turn maps (u, v) to (-v, u): the path starts below the centre.
    testgraph t;
    grcontext& g = *t;
    tenperunit(g);
    const QString p = pdfellipsepath(g, 5, 2, 90, 5, 15, 12, 8, true, false, false, QStringLiteral("1 0 0"),
                                     QString(), 1, QString());
    EXPECT_TRUE(p.startsWith(QStringLiteral("q 1 w 1 0 0 RG 180 130 m "))) << p.toStdString();
    EXPECT_TRUE(p.endsWith(QStringLiteral("180 130 c S Q "))) << p.toStdString();
    EXPECT_TRUE(p.contains(QStringLiteral(" 160 180 c "))) << p.toStdString();
}

TEST(GraphEllipse, BoxBeyondAnEdgeIsSkipped) {
    testgraph t;
    grcontext& g = *t;
    tenperunit(g);
    // Unturned box -3..-1 lies left of the range even though the turned
    // shape would not reach in either; the centre is outside too.
    addellipse(g, -2, 10, 1, 8, 1.2, 0, colBlack, dashstyle::Solid, 0, false, false);
    EXPECT_FALSE(svgof(g).contains(QStringLiteral("<path")));
    // Partly inside: drawn whole.
    g.grobjects.back().x1 = 0.5;
    EXPECT_TRUE(svgof(g).contains(QStringLiteral("<path")));
}

TEST(GraphEllipse, ColourCircleSvgAndPdfLines) {
    testgraph t;
    grcontext& g = *t;
    tenperunit(g);
    g.colors = false;
    g.filledpoly = true;
    addcolcircle(g, 10, 10, 2, 0.3, 0, false);
    const QString svg = svgof(g);
    EXPECT_TRUE(svg.contains(QStringLiteral(
        "<path d=\"M 160 234 C 160 222.9543052 168.9543052 214 180 214 C 191.0456948 214 200 222.9543052 200 234 "
        "C 200 245.0456948 191.0456948 254 180 254 C 168.9543052 254 160 245.0456948 160 234 Z\" stroke-width=\"1\" "
        "stroke=\"rgb(0,0,0)\" fill=\"rgb(0,0,0)\"/>\r\n")))
        << svg.toStdString();
    // Drawn about the page origin and placed at (180, 180); 0.551784 * 20.
    const QString pdf = pdfof(g);
    EXPECT_TRUE(pdf.contains(QStringLiteral(
        "q 1 0 -0 1 180 180 cm 1 w 0 0 0 RG 0 0 0 rg -20 0 m -20 11.03568 -11.03568 20 0 20 c "
        "11.03568 20 20 11.03568 20 0 c 20 -11.03568 11.03568 -20 0 -20 c -11.03568 -20 -20 -11.03568 -20 0 c "
        "B Q \r\n")))
        << pdf.toStdString();

    // Colours from the gradient; a translucent circle selects the fill state;
    // unequal scales make it an ellipse.
    g.colors = true;
    g.filledpoly = false;
    g.grobjects.back().transparent = true;
    g.yscaleend = 12.7;  // 20 pixels per y unit
    setscale(g);
    const QString c = svgrgb(gradientcolor(g, 0.3));
    EXPECT_TRUE(svgof(g).contains(QStringLiteral("stroke=\"%1\" fill=\"none\"/>").arg(c)));
    const QString p2 = pdfof(g);
    EXPECT_TRUE(p2.contains(QStringLiteral("q 1 0 -0 1 180 280 cm 1 w ") + pdfcolor(gradientcolor(g, 0.3)) +
                            QStringLiteral(" RG /GS1 gs -20 0 m ")))
        << p2.toStdString();
    EXPECT_TRUE(p2.contains(QStringLiteral(" 0 40 c ")));
}

TEST(GraphEllipse, CanvasFillFollowsTheFlags) {
    // Fill on the canvas in the outline colour, alpha 64 when translucent.
    testgraph t(200, 200);
    grcontext& g = *t;
    g.axes = false;
    g.frame = false;
    g.xmargin = g.ymargin = 0;
    g.xscalestart = g.yscalestart = -10;
    g.xscaleend = g.yscaleend = 10;
    setscale(g);
    g.filledpoly = true;
    addellipse(g, 0, 0, 6, 6, 0, 0, 0xFF0000FFu, dashstyle::Solid, 0, false, false);
    drawgraph(g);
    EXPECT_EQ(QColor(t.bitmap.pixel(100, 100)), QColor(0, 0, 255));
    g.grobjects.back().transparent = true;
    drawgraph(g);
    const QColor c(t.bitmap.pixel(100, 100));
    EXPECT_GT(c.red(), 150);  // a quarter of blue over white
    EXPECT_EQ(c.blue(), 255);
    g.filledpoly = false;
    drawgraph(g);
    EXPECT_EQ(QColor(t.bitmap.pixel(100, 100)), QColor(255, 255, 255));
}
