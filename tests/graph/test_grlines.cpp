#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "graph/grcolors.h"
#include "graph/grlines.h"
#include "grdrawtest.h"

using namespace stelk;
using stelk::test::drawlast;
using stelk::test::pixelgraph;

namespace {

constexpr TColor red = 0xFFFF0000u;
constexpr TColor green = 0xFF00FF00u;

grobject polygonof(std::vector<double> x, std::vector<double> y, TColor colour) {
    grobject o;
    o.otyp = otype::Polygon;
    o.tag = 1;
    o.Color = colour;
    o.pointlistx = makepointlist(std::move(x));
    o.pointlisty = makepointlist(std::move(y));
    return o;
}

}  // namespace

TEST(GraphLines, Clipline) {
    struct {
        double x1, y1, x2, y2;
        bool inside;
        double cx1, cy1, cx2, cy2;
    } cases[] = {
        {-1, 0.5, 2, 0.5, true, 0, 0.5, 1, 0.5},       // both ends cut to the side edges
        {-0.5, 0.6, 0.4, 1.5, false, 0, 0, 0, 0},     // passes beside the top-left corner
        {0, 0, 1, 0, true, 0, 0, 1, 0},               // along the bottom edge: inside
        {0.5, -1, 0.5, 0.5, true, 0.5, 0, 0.5, 0.5},  // one end below
        {2, 2, 3, 3, false, 0, 0, 0, 0},              // beyond one corner
    };
    for (const auto& c : cases) {
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ASSERT_EQ(clipline(x1, y1, x2, y2, 0, 1, 0, 1), c.inside) << c.x1 << "," << c.y1;
        if (!c.inside) continue;
        EXPECT_DOUBLE_EQ(x1, c.cx1);
        EXPECT_DOUBLE_EQ(y1, c.cy1);
        EXPECT_DOUBLE_EQ(x2, c.cx2);
        EXPECT_DOUBLE_EQ(y2, c.cy2);
    }
}

TEST(GraphLines, LineSvgAndPdf) {
    pixelgraph t;
    grcontext& g = *t;
    g.penwidth = 2;
    addline(g, 10, 20, 30, 40, 1, red, dashstyle::Solid, -1);
    auto out = drawlast(g);
    EXPECT_EQ(out.svg, QStringList({R"x(<line x1="90" y1="380" x2="110" y2="360" stroke-width="2" stroke="rgb(255,0,0)")x",
                                    "/>"}));
    EXPECT_EQ(out.pdf, QStringList({"[] 0 d 2 w 1 0 0 RG 90 20 m 110 40 l S "}));

    // The dash the canvas draws, in widths of the stroke (dot: 1 on, 2
    // off); the stored single-precision width.
    addline(g, 10, 20, 30, 40, 1, red, dashstyle::Dot, 1.2);
    out = drawlast(g);
    EXPECT_EQ(out.svg, QStringList({R"x(<line x1="90" y1="380" x2="110" y2="360" stroke-width="1.20000004768372" stroke="rgb(255,0,0)")x",
                                    R"x( stroke-dasharray="1.20000004768372,2.40000009536743")x", "/>"}));
    EXPECT_EQ(out.pdf, QStringList({"[1.20000004768372 2.40000009536743] 0 d 1.20000004768372 w 1 0 0 RG 90 20 m 110 40 l S [] 0 d "}));
    // Each style its own pattern, the canvas's own for the named styles; a
    // stroke thinner than a pixel counts as one.
    const struct {
        dashstyle style;
        Qt::PenStyle canvas;
        double width;
        const char* svg;
        const char* pdf;
    } dashes[] = {
        {dashstyle::Dash, Qt::DashLine, 1, R"x( stroke-dasharray="4,2")x", "[4 2] 0 d "},
        {dashstyle::DashDot, Qt::DashDotLine, 2, R"x( stroke-dasharray="8,4,2,4")x", "[8 4 2 4] 0 d "},
        {dashstyle::DashDotDot, Qt::DashDotDotLine, 0.5, R"x( stroke-dasharray="4,2,1,2,1,2")x", "[4 2 1 2 1 2] 0 d "},
        {dashstyle::Custom, Qt::CustomDashLine, 1, R"x( stroke-dasharray="5,5")x", "[5 5] 0 d "},
        {dashstyle::Solid, Qt::SolidLine, 1, "", "[] 0 d "},
    };
    for (const auto& d : dashes) {
        EXPECT_EQ(svgdash(d.style, d.width), QString::fromLatin1(d.svg));
        EXPECT_EQ(pdfdash(d.style, d.width), QString::fromLatin1(d.pdf));
        if (d.canvas != Qt::CustomDashLine) {
            QPen qt(Qt::red, d.width, d.canvas);
            EXPECT_EQ(grpen(red, d.width, d.style).dashPattern(), qt.dashPattern());
        }
    }

    // Clipped to the world range; colours off write black.
    g.colors = false;
    addline(g, -10, 100, 400, 100, 1, red, dashstyle::Solid, 0.5);
    out = drawlast(g);
    EXPECT_EQ(out.svg.value(0), QStringLiteral(R"x(<line x1="80" y1="300" x2="400" y2="300" stroke-width="0.5" stroke="rgb(0,0,0)")x"));
    EXPECT_EQ(out.pdf.value(0), QStringLiteral("[] 0 d 0.5 w 0 0 0 RG 80 100 m 400 100 l S "));

    // Wholly beyond one edge, or rejected by the clip: nothing.
    addline(g, -10, 100, -5, 200, 1, red, dashstyle::Solid, -1);
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
    // Missing values add no object.
    const std::size_t n = g.grobjects.size();
    addline(g, MISSING, 1, 2, 3, 1, red, dashstyle::Solid, -1);
    addarrow(g, 1, 2, 3, MISSING, 1, red, 8, -1, 0, false);
    EXPECT_EQ(g.grobjects.size(), n);
}

TEST(GraphLines, ArrowHeads) {
    pixelgraph t;
    grcontext& g = *t;
    // Pointing right: barbs at T + 8(cos 150, sin 150) and T + 8(cos 210, sin 210).
    addarrow(g, 10, 20, 50, 20, 1, colBlack, 8, -1, 0, false);
    auto out = drawlast(g);
    EXPECT_EQ(out.svg, QStringList({R"x(<line x1="90" y1="380" x2="130" y2="380" stroke-width="1" stroke="rgb(0,0,0)"/>)x",
                                    R"x(<path d="M 123.071796769724 384 L 130 380 123.071796769724 376" fill="none" stroke="rgb(0,0,0)" stroke-width="1"/>)x"}));
    EXPECT_EQ(out.pdf, QStringList({"[] 0 d 1 w 0 0 0 RG 90 20 m 130 20 l S ",
                                    "123.071796769724 16 m 130 20 l 123.071796769724 24 l S "}));

    // A triangle at the middle, filled and outlined all round as on the canvas.
    addarrow(g, 10, 20, 50, 20, 1, red, 8, -1, 1, true);
    out = drawlast(g);
    ASSERT_EQ(out.svg.size(), 2);
    EXPECT_EQ(out.svg[1], QStringLiteral(R"x(<path d="M 110 380 L 103.071796769724 384 103.071796769724 376 Z" fill="rgb(255,0,0)" stroke="rgb(255,0,0)" stroke-width="1"/>)x"));
    EXPECT_EQ(out.pdf.value(1), QStringLiteral("1 0 0 rg 103.071796769724 16 m 110 20 l 103.071796769724 24 l b "));

    // Halfway of the clipped part: the end beyond the range is cut first.
    addarrow(g, 10, 20, 410, 20, 1, red, 8, -1, 1, true);
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(1).startsWith(QStringLiteral("<path d=\"M 245 380 "))) << out.svg.value(1).toStdString();

    // No head: zero size, zero length, another style.
    for (auto [size, x2, style] : {std::tuple{0.0, 50.0, 0}, std::tuple{8.0, 10.0, 0}, std::tuple{8.0, 50.0, 2}}) {
        addarrow(g, 10, 20, x2, 20, 1, red, size, -1, style, false);
        out = drawlast(g);
        EXPECT_EQ(out.svg.size(), 1);
        EXPECT_EQ(out.pdf.size(), 1);
    }
}

TEST(GraphLines, BarLines) {
    pixelgraph t;
    grcontext& g = *t;
    // Dashed as on the canvas, the dash set back to solid after it.
    addhoribarline(g, 2, 5, 1, 1, colBlack, dashstyle::Dash);
    auto out = drawlast(g);
    EXPECT_EQ(out.svg, QStringList({R"x(<path d="M 82 399 L 85 399 M 82 396 L 82 402 M 85 396 L 85 402" stroke="rgb(0,0,0)" fill="none" stroke-width="1" stroke-dasharray="4,2"/>)x"}));
    EXPECT_EQ(out.pdf, QStringList({"[4 2] 0 d 0 0 0 RG 1 w 82 1 m 85 1 l 82 4 m 82 -2 l 85 4 m 85 -2 l S [] 0 d "}));
    addvertbarline(g, 10, 30, 5, 1, red, dashstyle::Solid);
    out = drawlast(g);
    EXPECT_EQ(out.svg, QStringList({R"x(<path d="M 85 390 L 85 370 M 82 390 L 88 390 M 82 370 L 88 370" stroke="rgb(255,0,0)" fill="none" stroke-width="1"/>)x"}));
    EXPECT_EQ(out.pdf, QStringList({"1 0 0 RG 1 w 85 10 m 85 30 l 82 10 m 88 10 l 82 30 m 88 30 l S "}));
    // Both ends left of the range: nothing; one overhanging end: written whole.
    addhoribarline(g, -5, -2, 1, 1, colBlack, dashstyle::Solid);
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
    addhoribarline(g, -5, 2, 1, 1, colBlack, dashstyle::Solid);
    EXPECT_TRUE(drawlast(g).svg.value(0).startsWith(QStringLiteral("<path d=\"M 75 399 L 82 399")));
}

TEST(GraphLines, Rectangles) {
    pixelgraph t;
    grcontext& g = *t;
    addrec(g, 0, 0, 10, 500, 1, red, false, false);  // cut at the top of the range (400)
    auto out = drawlast(g);
    EXPECT_EQ(out.svg, QStringList({R"x(<rect width="10" height="400" x="80" y="0" fill="rgb(255,0,0)" stroke="rgb(0,0,0)" stroke-width="1" fill-opacity="1"/>)x"}));
    EXPECT_EQ(out.pdf, QStringList({"q 0 0 0 RG 1 0 0 rg 1 w 80 0 10 400 re b Q "}));

    addrec(g, 0, 0, 10, 20, 1, red, true, true);
    out = drawlast(g);
    // Half opaque in both files, as on the canvas.
    EXPECT_EQ(out.svg, QStringList({R"x(<rect width="10" height="20" x="80" y="380" fill="rgb(255,0,0)" stroke="none" stroke-width="1" fill-opacity="0.5"/>)x"}));
    EXPECT_EQ(out.pdf, QStringList({"q 0 0 0 RG 1 0 0 rg /GS2 gs 1 w 80 0 10 20 re f Q "}));

    addrec(g, 0, 0, 10, 20, 1, 0, false, false);  // colour 0: outline only
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).contains(QStringLiteral("fill=\"none\" stroke=\"rgb(0,0,0)\"")));
    EXPECT_EQ(out.pdf, QStringList({"q 0 0 0 RG 1 w 80 380 10 20 re s Q "}).replaceInStrings("380", "0"));
    g.filledpoly = true;  // ... filled black under filled regions
    EXPECT_TRUE(drawlast(g).svg.value(0).contains(QStringLiteral("fill=\"rgb(0,0,0)\"")));
    g.filledpoly = false;

    addrec(g, 0, 0, 10, 20, 1, 0, false, true);  // neither fill nor outline: no PDF text
    EXPECT_TRUE(drawlast(g).pdf.isEmpty());

    g.colors = false;  // grey of the mean of red, green and blue; black outline
    addrec(g, 0, 0, 10, 20, 1, red, false, false);
    EXPECT_TRUE(drawlast(g).svg.value(0).contains(QStringLiteral("fill=\"rgb(85,85,85)\" stroke=\"rgb(0,0,0)\"")));
    g.colors = true;

    g.reversex = true;  // x = 1..2 lies at pixels 398..399: positive width, left corner
    addrec(g, 1, 0, 2, 20, 1, red, false, false);
    EXPECT_TRUE(drawlast(g).svg.value(0).startsWith(QStringLiteral(R"x(<rect width="1" height="20" x="398" y="380")x")));
}

TEST(GraphLines, RectangleCanvasFill) {
    pixelgraph t;
    grcontext& g = *t;
    g.bitmap->fill(Qt::white);
    addrec(g, 100, 100, 200, 200, 1, 0xFF0000FFu, true, true);
    drawlast(g);
    const QColor c(g.bitmap->pixel(230, 250));  // half-transparent blue over white
    EXPECT_NEAR(c.blue(), 255, 1);
    EXPECT_NEAR(c.red(), 127, 2);
}

TEST(GraphLines, Bubbles) {
    pixelgraph t;
    grcontext& g = *t;
    g.xscaleend = 3.2;  // 100 pixels per x unit
    setscale(g);
    addbubble(g, 1, 200, 0.5, red, 0, false, 0, 1, false);
    auto out = drawlast(g);
    // One element, no line end.
    // The canvas draws the circle a pixel beyond its radius, and the files
    // write it so: 51 pixels; 0.551784 * 51 = 28.140984.
    EXPECT_EQ(QString::fromLatin1(g.svgfile.bytes()),
              QStringLiteral(R"x(<circle cx="180" cy="200" r="51" stroke="rgb(255,0,0)" fill="none" stroke-width="1" fill-opacity="1"/>)x"));
    EXPECT_EQ(out.pdf, QStringList({"q 1 w 1 0 0 RG 129 200 m 129 228.140984 151.859016 251 180 251 c 208.140984 251 231 228.140984 231 200 c "
                                    "231 171.859016 208.140984 149 180 149 c 151.859016 149 129 171.859016 129 200 c S Q "}));
    g.bitmap->fill(Qt::white);
    drawlast(g);
    EXPECT_NE(QColor(g.bitmap->pixel(180 + 51, 200)), QColor(Qt::white));
    EXPECT_EQ(QColor(g.bitmap->pixel(180 + 53, 200)), QColor(Qt::white));

    // Translucent fill in the outline colour under filled regions.
    g.filledpoly = true;
    addbubble(g, 1, 200, 0.5, red, 0, false, 0, 1, true);
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).contains(QStringLiteral(R"x(fill="rgb(255,0,0)" stroke-width="1" fill-opacity="0.25"/>)x")));
    EXPECT_TRUE(out.pdf.value(0).startsWith(QStringLiteral("q 1 w 1 0 0 RG 1 0 0 rg /GS1 gs 129 200 m ")));
    EXPECT_TRUE(out.pdf.value(0).endsWith(QStringLiteral("B Q ")));
    g.filledpoly = false;

    // Colour-mapped: radius in pixels, outline and fill from the gradient,
    // as the canvas fills it.
    addbubble(g, 1, 200, 8, red, green, true, 0.3, 1, false);
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).startsWith(QStringLiteral(R"x(<circle cx="180" cy="200" r="9" stroke="%1" fill="%1")x")
                                                .arg(svgrgb(gradientcolor(g, 0.3)))));
    // A dashed outline is dashed in both files.
    addbubble(g, 1, 200, 0.5, red, 0, false, 0, 1, false);
    g.grobjects.back().style = dashstyle::Dash;
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).endsWith(QStringLiteral(R"x( stroke-dasharray="4,2"/>)x"))) << out.svg.value(0).toStdString();
    EXPECT_TRUE(out.pdf.value(0).startsWith(QStringLiteral("q [4 2] 0 d 1 w 1 0 0 RG "))) << out.pdf.value(0).toStdString();

    // Two in a row share one SVG line; a centre outside is skipped.
    g.svgfile.clear();
    g.svg = true;
    {
        QPainter p(g.bitmap);
        drawbubble(g, 0, p);
        drawbubble(g, 0, p);
    }
    g.svg = false;
    EXPECT_EQ(stelk::test::splitcrlf(g.svgfile.bytes()).size(), 1);
    EXPECT_EQ(QString::fromLatin1(g.svgfile.bytes()).count(QStringLiteral("<circle")), 2);
    addbubble(g, 3.3, 200, 0.5, red, 0, false, 0, 1, false);
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
}

TEST(GraphLines, PolylineWritesSinglePrecisionVertices) {
    pixelgraph t;
    grcontext& g = *t;
    g.penwidth = 2;
    grobject o;
    o.otyp = otype::Polyline;
    o.tag = 1;
    o.Color = red;
    o.width = -1;
    o.pointlistx = makepointlist({0, 10, 43.456});
    o.pointlisty = makepointlist({0, 20, 10});
    g.grobjects.push_back(o);
    const auto out = drawlast(g);
    EXPECT_EQ(out.svg, QStringList({R"x(<path d="M 80 400 L 90 380 123.456001281738 390" stroke="rgb(255,0,0)" fill="none" stroke-width="2"/>)x"}));
    EXPECT_EQ(out.pdf, QStringList({"1 0 0 RG 2 w 80 0 m ", "90 20 l ", "123.456001281738 10 l ", "S "}));
}

TEST(GraphLines, PolylineSplitsIntoPiecesOf30001Vertices) {
    struct {
        std::size_t n;
        int pieces;
        std::size_t lastfirst;  // first vertex of the last piece
    } cases[] = {{30001, 1, 0}, {30002, 2, 30000}, {60003, 3, 60001}};
    for (const auto& c : cases) {
        pixelgraph t;
        grcontext& g = *t;
        std::vector<double> x(c.n), y(c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            x[i] = static_cast<double>(i % 300);  // whole pixels, vertex i at x = i mod 300
            y[i] = static_cast<double>(i / 300);
        }
        grobject o;
        o.otyp = otype::Polyline;
        o.Color = red;
        o.width = 0.5;
        o.pointlistx = makepointlist(x);
        o.pointlisty = makepointlist(y);
        g.grobjects.push_back(o);
        const auto out = drawlast(g);
        ASSERT_EQ(out.svg.size(), c.pieces) << c.n;
        for (const QString& piece : out.svg)
            EXPECT_TRUE(piece.endsWith(QStringLiteral(R"x(" stroke="rgb(255,0,0)" fill="none" stroke-width="0.5"/>)x")));
        EXPECT_EQ(out.pdf.count(QStringLiteral("S ")), c.pieces);
        EXPECT_EQ(out.pdf.filter(QStringLiteral(" m ")).size(), c.pieces);
        EXPECT_EQ(out.pdf.filter(QStringLiteral(" l ")).size(), static_cast<qsizetype>(c.n - 1));
        const std::size_t f = c.lastfirst;
        const QString last = out.svg.back();
        const QString start = QStringLiteral("<path d=\"M %1 %2 L").arg(80 + f % 300).arg(400 - f / 300);
        EXPECT_TRUE(last.startsWith(start)) << last.left(60).toStdString();
        // The last piece runs from its start vertex to vertex n - 1.
        const qsizetype vertices = last.section(QLatin1Char('"'), 1, 1).split(QLatin1Char(' ')).size() / 2 - 1;  // less the M and L
        EXPECT_EQ(vertices, static_cast<qsizetype>(c.n - f)) << c.n;
    }
}

TEST(GraphLines, PolygonFillRules) {
    pixelgraph t;
    grcontext& g = *t;
    // Outline only (hull): four SVG points, three PDF points closed by "s".
    g.grobjects.push_back(polygonof({0, 10, 0}, {0, 0, 10}, green));
    auto out = drawlast(g);
    EXPECT_EQ(out.svg, QStringList({R"x(<path d="M 80 400 L 90 400 80 390 80 400" stroke="rgb(0,255,0)" fill="none" stroke-width="1" fill-opacity="1"/>)x"}));
    EXPECT_EQ(out.pdf, QStringList({"q 1 w 0 1 0 RG 80 0 m 90 0 l 80 10 l s Q "}));
    // Under filled regions: filled in its outline colour, translucent.
    g.filledpoly = true;
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).endsWith(QStringLiteral(R"x(stroke="rgb(0,255,0)" fill="rgb(0,255,0)" stroke-width="1" fill-opacity="0.25"/>)x")));
    EXPECT_EQ(out.pdf, QStringList({"q 1 w 0 1 0 RG 0 1 0 rg /GS1 gs 80 0 m 90 0 l 80 10 l b Q "}));
    g.filledpoly = false;

    // Band: fill only.
    grobject band = polygonof({0, 10, 0}, {0, 0, 10}, green);
    band.fillColor = green;
    band.transparent = true;
    band.nostroke = true;
    g.grobjects.push_back(band);
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).endsWith(QStringLiteral(R"x(stroke="none" fill="rgb(0,255,0)" stroke-width="1" fill-opacity="0.25"/>)x")));
    EXPECT_EQ(out.pdf, QStringList({"q 1 w 0 1 0 RG 0 1 0 rg /GS1 gs 80 0 m 90 0 l 80 10 l f Q "}));
    g.colors = false;  // grey band, black outline
    EXPECT_TRUE(drawlast(g).svg.value(0).contains(QStringLiteral(R"x(fill="rgb(85,85,85)")x")));
    g.colors = true;

    // Colour-mapped cell: opaque gradient colour.
    grobject cell = polygonof({0, 10, 0}, {0, 0, 10}, colBlack);
    cell.fillColor = red;
    cell.colormapped = true;
    cell.fillValue = 0.7;
    g.grobjects.push_back(cell);
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).endsWith(
        QStringLiteral(R"x(fill="%1" stroke-width="1" fill-opacity="1"/>)x").arg(svgrgb(gradientcolor(g, 0.7)))));
    EXPECT_FALSE(out.pdf.value(0).contains(QStringLiteral("/GS1 gs")));
    EXPECT_TRUE(out.pdf.value(0).endsWith(QStringLiteral("b Q ")));

    // force_nofill wins over a fill colour.
    cell.force_nofill = true;
    g.grobjects.push_back(cell);
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).contains(QStringLiteral(R"x(fill="none")x")));
    EXPECT_TRUE(out.pdf.value(0).endsWith(QStringLiteral("s Q ")));

    // No vertices: nothing.
    g.grobjects.push_back(polygonof({}, {}, green));
    out = drawlast(g);
    EXPECT_TRUE(out.svg.isEmpty());
    EXPECT_TRUE(out.pdf.isEmpty());
}

TEST(GraphLines, DrawersSetTheirOwnStroke) {
    // A thick dashed line leaves nothing behind for the next drawer.
    pixelgraph t;
    grcontext& g = *t;
    QPainter p(g.bitmap);
    addline(g, 10, 20, 30, 40, 1, red, dashstyle::Dash, 5);
    drawline(g, 0, p);
    g.grobjects.push_back(polygonof({0, 10, 0}, {0, 0, 10}, green));
    drawpolygon(g, 1, p);
    EXPECT_EQ(p.pen().style(), Qt::SolidLine);
    EXPECT_EQ(p.pen().widthF(), 1.0);
}

// A line of far more vertices than the plot has pixels across is drawn on a
// raster canvas through the vertices that show; the picture must be the one
// every vertex draws, and the files must still get every vertex. A
// reduction that kept only each pixel column's ends (losing the spikes)
// must show in the same comparison.
TEST(GraphLines, LongPolylineDrawsTheSamePictureThroughFewerVertices) {
    struct {
        bool spectrum;  // x grows (its upper half beyond the right edge), else x and y wander in and out
        int n;
        double width;
        bool smooth;
    } cases[] = {{true, 8000, 2, true}, {true, 8000, 1, false}, {false, 6000, 2, true}, {false, 6000, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spectrum ? "spectrum" : "walk") + (c.smooth ? " smooth" : " plain"));
        std::vector<double> x(static_cast<std::size_t>(c.n)), y(x.size());
        std::uint32_t state = 12345u;
        auto next = [&state] { return (state = state * 1664525u + 1013904223u) / 4294967296.0; };
        double wx = 160, wy = 200;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (c.spectrum) {
                x[i] = 640.0 * static_cast<double>(i) / static_cast<double>(c.n);
                const double spike = next();
                y[i] = 200 + 100 * std::sin(x[i] / 15) + 20 * next() + (spike > 0.99 ? 100 * spike : 0);
            } else {
                wx += 12 * (next() - 0.5);
                wy += 12 * (next() - 0.5);
                x[i] = wx;
                y[i] = wy;
            }
        }
        pixelgraph t;
        grcontext& g = *t;
        g.penwidth = static_cast<float>(c.width);
        grobject o;
        o.otyp = otype::Polyline;
        o.Color = red;
        o.width = -1;
        o.pointlistx = makepointlist(x);
        o.pointlisty = makepointlist(y);
        g.grobjects.push_back(o);
        auto paint = [&](const std::function<void(QPainter&)>& draw) {
            QImage image(480, 400, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter canvas(&image);
            canvas.setRenderHint(QPainter::Antialiasing, c.smooth);
            canvas.setClipRect(QRect(80, 0, 320, 400));  // world 0..320 by 0..400
            draw(canvas);
            return image;
        };
        QPolygonF pts, ends;
        for (std::size_t i = 0; i < x.size(); ++i) pts << QPointF(80 + x[i], 400 - y[i]);
        for (qsizetype i = 0; i < pts.size(); ++i)
            if (i == 0 || i + 1 == pts.size() || std::floor(pts[i].x()) != std::floor(pts[i - 1].x()) ||
                std::floor(pts[i].x()) != std::floor(pts[i + 1].x()))
                ends << pts[i];
        auto through = [&](const QPolygonF& vertices) {
            return paint([&](QPainter& canvas) {
                canvas.setPen(grpen(red, c.width, dashstyle::Solid));
                canvas.drawPolyline(vertices);
            });
        };
        const QImage drawn = paint([&](QPainter& canvas) { drawpolyline(g, 0, canvas); });
        const QImage every = through(pts), endsonly = through(ends);
        auto differing = [&every](const QImage& image) {
            int count = 0;
            for (int row = 0; row < image.height(); ++row)
                for (int col = 0; col < image.width(); ++col)
                    count += std::abs(qGreen(image.pixel(col, row)) - qGreen(every.pixel(col, row))) > 64;
            return count;
        };
        int inked = 0;
        for (int row = 0; row < every.height(); ++row)
            for (int col = 0; col < every.width(); ++col) inked += every.pixel(col, row) != qRgb(255, 255, 255);
        EXPECT_GT(inked, 5000);
        // Only a few edge pixels of the smoothed band may differ.
        const int differ = differing(drawn);
        EXPECT_LE(differ, inked / 500) << differ << " of " << inked << " inked pixels differ";
        if (c.spectrum) { EXPECT_GT(differing(endsonly), 4 * std::max(differ, inked / 500)); }
        // The files get every vertex.
        const auto out = drawlast(g);
        EXPECT_EQ(out.pdf.filter(QStringLiteral(" l ")).size(), static_cast<qsizetype>(c.n - 1));
    }
}

// The reduced vertices: a run beyond one side keeps its ends, a run in one
// column its ends and extremes, in their order.
TEST(GraphLines, RasterVerticesKeepEndsAndExtremesOfEachRun) {
    const QPolygonF pts{{0.2, 5}, {0.5, 9}, {0.6, 3}, {0.7, 1}, {0.9, 4},  // one column: ends, max 9, min 1
                        {1.5, 3},                                         // a column of its own
                        {50, 2},  {60, 7},  {55, 3},  {52, 6},            // beyond the right side
                        {2.5, 4}, {2.6, 4}};                              // back in: ends of a column
    // Columns are a quarter of a device pixel: a scale of a quarter makes
    // them a canvas unit wide.
    const QTransform quarter = QTransform::fromScale(0.25, 0.25);
    EXPECT_EQ(rastervertices(pts, quarter, QRectF(0, 0, 10, 10), 1),
              (QPolygonF{{0.2, 5}, {0.5, 9}, {0.7, 1}, {0.9, 4}, {1.5, 3}, {50, 2}, {52, 6}, {2.5, 4}, {2.6, 4}}));
    // A scale of a half splits each such column into two.
    const QPolygonF fine{{0.1, 1}, {0.2, 5}, {0.3, 0}, {0.35, 3}, {0.4, 2}, {0.6, 3}, {0.7, 9}, {0.8, 4}, {0.9, 2}};
    EXPECT_EQ(rastervertices(fine, quarter, QRectF(0, 0, 10, 10), 1),
              (QPolygonF{{0.1, 1}, {0.3, 0}, {0.7, 9}, {0.9, 2}}));
    EXPECT_EQ(rastervertices(fine, QTransform::fromScale(0.5, 0.5), QRectF(0, 0, 10, 10), 1),
              (QPolygonF{{0.1, 1}, {0.2, 5}, {0.3, 0}, {0.4, 2}, {0.6, 3}, {0.7, 9}, {0.9, 2}}));
    // A turned canvas keeps every vertex.
    QTransform turned;
    turned.rotate(30);
    EXPECT_EQ(rastervertices(fine, turned, QRectF(0, 0, 10, 10), 1), fine);
    // A vertex of a failed value (NaN) starting a column's run stays as it
    // is, and the column's lowest and highest after it are still kept.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QPolygonF failed = rastervertices(QPolygonF{{0.2, nan}, {0.5, 9}, {0.6, 1}, {0.9, 4}}, quarter, QRectF(0, 0, 10, 10), 1);
    ASSERT_EQ(failed.size(), 4);
    EXPECT_TRUE(std::isnan(failed[0].y()));
    EXPECT_EQ(failed.mid(1), (QPolygonF{{0.5, 9}, {0.6, 1}, {0.9, 4}}));
}
