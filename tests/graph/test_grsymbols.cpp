#include <gtest/gtest.h>

#include "graph/grformat.h"
#include "graph/grsymbols.h"
#include "grdrawtest.h"

using namespace stelk;
using stelk::test::drawlast;
using stelk::test::pixelgraph;

namespace {

constexpr TColor blue = 0xFF0000FFu;
constexpr TColor red = 0xFFFF0000u;

// PDF ellipse paths written from the four-Bezier template with k = 0.551784.
const QString dotpath =
    "97 350 m 97 351.655352 98.344648 353 100 353 c 101.655352 353 103 351.655352 103 350 c "
    "103 348.344648 101.655352 347 100 347 c 98.344648 347 97 348.344648 97 350 c ";
const QString ovalpath =
    "97 350 m 97 350.827676 98.344648 351.5 100 351.5 c 101.655352 351.5 103 350.827676 103 350 c "
    "103 349.172324 101.655352 348.5 100 348.5 c 98.344648 348.5 97 349.172324 97 350 c ";

}  // namespace

TEST(GraphSymbols, VocabularyAndKinds) {
    const char* expected[] = {"Dot",  "Plus", "Square", "X",           "Triangle",    "O",
                              "Diamond", "Dash", "Bar", "Fill square", "Star",        "Oval",
                              "Fill triang", "Inv. triang", "Fill inv. tri", "Fill diamond"};
    const otype kinds[] = {otype::Dot,       otype::Cross,      otype::Square,     otype::Crossx,
                           otype::Triangle,  otype::Circle,     otype::Diamond,    otype::Linesymbol,
                           otype::Bar,       otype::Filledsq,   otype::Star,       otype::Oval,
                           otype::Filledtri, otype::Invtri,     otype::Fillinvtri, otype::Filldiamond};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(symbolname(i), QString::fromLatin1(expected[i]));
        EXPECT_EQ(symbolindex(symbolname(i)), i);
        EXPECT_EQ(symbolkind(i), kinds[i]) << i;
    }
    EXPECT_EQ(static_cast<int>(symbolkind(12)), 24);  // index 12..15 are kinds 24..27
    EXPECT_EQ(static_cast<int>(symbolkind(15)), 27);
    EXPECT_EQ(symbolname(16), QString());
    EXPECT_EQ(symbolname(-1), QString());
    for (const char* other : {"fill square", "", "Image 1", "Label text", "Dot "})
        EXPECT_EQ(symbolindex(QString::fromLatin1(other)), 0) << other;
}

TEST(GraphSymbols, AddersStoreThePointTwice) {
    pixelgraph t;
    addinvtri(*t, 3, 4, 2, red);
    const grobject& o = t->grobjects.back();
    EXPECT_EQ(o.otyp, otype::Invtri);
    EXPECT_EQ(o.x1, 3);
    EXPECT_EQ(o.x2, 3);
    EXPECT_EQ(o.y1, 4);
    EXPECT_EQ(o.y2, 4);
    EXPECT_EQ(o.tag, 2);
    EXPECT_EQ(o.Color, red);
    // A missing coordinate adds no object.
    adddot(*t, MISSING, 4, 1, red);
    addcross(*t, 3, MISSING, 1, red);
    EXPECT_EQ(t->grobjects.size(), 1u);
}

// Each kind at pixel (100, 50) with symbol size 1.5 on a bitmap 400 high,
// in opaque blue; expected lines written out from the element templates.
TEST(GraphSymbols, SvgAndPdfOfEveryKind) {
    struct {
        otype kind;
        const char* svg;
        QString pdf;
    } cases[] = {
        {otype::Dot, R"x(<circle cx="100" cy="50" r="3" fill="rgb(0,0,255)" stroke="none"/>)x",
         "q 0 0 1 rg " + dotpath + "f Q "},
        {otype::Cross, R"x(<path d="M 97 50 L 103 50 M 100 47 L 100 53" stroke-width="1" stroke="rgb(0,0,255)" fill="none"/>)x",
         "0 0 1 RG 1 w 97 350 m 103 350 l 100 347 m 100 353 l S "},
        {otype::Square, R"x(<rect width="6" height="6" x="97" y="47" stroke="rgb(0,0,255)" fill="none"/>)x",
         "0 0 1 RG 1 w 97 347 6 6 re S "},
        {otype::Crossx, R"x(<path d="M 97 47 L 103 53 M 97 53 L 103 47" stroke-width="1" stroke="rgb(0,0,255)" fill="none"/>)x",
         "0 0 1 RG 1 w 97 353 m 103 347 l 97 347 m 103 353 l S "},
        {otype::Triangle, R"x(<path d="M 100 47.402 L 97 52.598 103 52.598 100 47.402" stroke="rgb(0,0,255)" fill="none"/>)x",
         "0 0 1 RG 1 w 100 352.598 m 97 347.402 l 103 347.402 l s "},
        {otype::Circle, R"x(<circle cx="100" cy="50" r="3" stroke="rgb(0,0,255)" fill="none"/>)x",
         "q 1 w 0 0 1 RG " + dotpath + "S Q "},
        {otype::Diamond, R"x(<path d="M 100 47 L 97 50 100 53 103 50 100 47" stroke="rgb(0,0,255)" fill="none"/>)x",
         "0 0 1 RG 1 w 100 353 m 97 350 l 100 347 l 103 350 l s "},
        {otype::Linesymbol, R"x(<rect width="6" height="3" x="97" y="48.5" fill="rgb(0,0,255)" stroke="none"/>)x",
         "0 0 1 rg 97 348.5 6 3 re f "},
        {otype::Bar, R"x(<rect width="3" height="6" x="98.5" y="47" fill="rgb(0,0,255)" stroke="none"/>)x",
         "0 0 1 rg 98.5 347 3 6 re f "},
        {otype::Filledsq, R"x(<rect width="6" height="6" x="97" y="47" fill="rgb(0,0,255)" stroke="none"/>)x",
         "0 0 1 rg 97 347 6 6 re f "},
        {otype::Star,
         R"x(<path d="M 97.879 47.879 L 102.121 52.121 M 97.879 52.121 L 102.121 47.879 M 100 47 L 100 53 M 97 50 L 103 50" stroke-width="1" stroke="rgb(0,0,255)" fill="none"/>)x",
         "0 0 1 RG 1 w 97.879 352.121 m 102.121 347.879 l 97.879 347.879 m 102.121 352.121 l 100 353 m 100 347 l "
         "97 350 m 103 350 l S "},
        {otype::Oval, R"x(<ellipse cx="100" cy="50" rx="3" ry="1.5" stroke="rgb(0,0,255)" fill="none"/>)x",
         "q 1 w 0 0 1 RG " + ovalpath + "S Q "},
        {otype::Filledtri, R"x(<path d="M 100 47.402 L 97 52.598 103 52.598" fill="rgb(0,0,255)" stroke="none"/>)x",
         "0 0 1 rg 100 352.598 m 97 347.402 l 103 347.402 l f "},
        {otype::Invtri, R"x(<path d="M 100 52.598 L 97 47.402 103 47.402 100 52.598" stroke="rgb(0,0,255)" fill="none"/>)x",
         "0 0 1 RG 1 w 100 347.402 m 97 352.598 l 103 352.598 l s "},
        {otype::Fillinvtri, R"x(<path d="M 100 52.598 L 97 47.402 103 47.402" fill="rgb(0,0,255)" stroke="none"/>)x",
         "0 0 1 rg 100 347.402 m 97 352.598 l 103 352.598 l f "},
        {otype::Filldiamond, R"x(<path d="M 100 47 L 97 50 100 53 103 50" fill="rgb(0,0,255)" stroke="none"/>)x",
         "0 0 1 rg 100 353 m 97 350 l 100 347 l 103 350 l f "},
    };
    for (const auto& c : cases) {
        pixelgraph t;
        addsymbolkind(*t, c.kind, 20, 350, 1, blue);  // pixel (100, 50)
        const auto out = drawlast(*t);
        ASSERT_EQ(out.svg.size(), 1) << otypename(c.kind);
        EXPECT_EQ(out.svg[0], QString::fromLatin1(c.svg)) << otypename(c.kind);
        ASSERT_EQ(out.pdf.size(), 1) << otypename(c.kind);
        EXPECT_EQ(out.pdf[0], c.pdf) << otypename(c.kind);
    }
}

TEST(GraphSymbols, SizeColoursAndPointSymbolsRules) {
    pixelgraph t;
    grcontext& g = *t;
    addstar(g, 20, 350, 1, red);
    // Point symbols on: the star is written exactly as a red dot.
    g.pointsymbols = true;
    auto out = drawlast(g);
    ASSERT_EQ(out.svg.size(), 1);
    EXPECT_EQ(out.svg[0], QStringLiteral(R"x(<circle cx="100" cy="50" r="3" fill="rgb(255,0,0)" stroke="none"/>)x"));
    EXPECT_EQ(out.pdf[0], "q 1 0 0 rg " + dotpath + "f Q ");
    g.pointsymbols = false;
    // Colours off: black.
    g.colors = false;
    out = drawlast(g);
    EXPECT_TRUE(out.svg[0].contains(QStringLiteral("stroke=\"rgb(0,0,0)\"")));
    EXPECT_TRUE(out.pdf[0].startsWith(QStringLiteral("0 0 0 RG ")));
    g.colors = true;
    // Size 0: nothing anywhere, not even as a dot.
    g.symbolsize = 0;
    g.pointsymbols = true;
    out = drawlast(g);
    EXPECT_TRUE(out.svg.isEmpty());
    EXPECT_TRUE(out.pdf.isEmpty());
}

TEST(GraphSymbols, OutsideTestIsOnTheCentre) {
    pixelgraph t;
    grcontext& g = *t;
    adddot(g, 320, 400, 1, red);  // the top-right corner: inside
    EXPECT_EQ(drawlast(g).svg.size(), 1);
    adddot(g, 320.001, 200, 1, red);
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
    // Log x: a point at x <= 0 has no place on the axis and is never
    // drawn, not even where the range reaches far down.
    g.logx = true;
    g.xscalestart = -10;
    g.xscaleend = 3;
    setscale(g);
    adddot(g, 0, 200, 1, red);
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
    adddot(g, 100, 200, 1, red);  // log10(100) = 2, at 80 + 12 * 320 / 13
    const QString svg = drawlast(g).svg.value(0);
    EXPECT_TRUE(svg.startsWith(QStringLiteral("<circle cx=\"%1\"").arg(grnum(80 + 12 * (320.0 / 13))))) << svg.toStdString();
}

TEST(GraphSymbols, LayerOutsideZeroToThreeIsNeverDrawn) {
    pixelgraph t;
    adddot(*t, 20, 200, 5, red);
    adddot(*t, 30, 200, 3, red);
    t->axes = false;
    const QString svg = QString::fromLatin1(stelk::test::rendersvg(*t));
    EXPECT_EQ(svg.count(QStringLiteral("<circle")), 1);
    EXPECT_EQ(t->grobjects.size(), 2u);
}

TEST(GraphSymbols, CanvasShowsTheShape) {
    pixelgraph t;
    grcontext& g = *t;
    g.bitmap->fill(Qt::white);
    g.symbolsize = 5;  // filled square 20 x 20 pixels
    addfilledsq(g, 120, 200, 1, red);  // centred on pixel (200, 200)
    stelk::test::drawlast(g);
    EXPECT_EQ(QColor(g.bitmap->pixel(200, 200)), QColor(Qt::red));
    EXPECT_EQ(QColor(g.bitmap->pixel(208, 192)), QColor(Qt::red));
    EXPECT_EQ(QColor(g.bitmap->pixel(213, 200)), QColor(Qt::white));
}

TEST(GraphSymbols, DotsOnABitmapLookLikeTheirEllipses) {
    // Dots on a bitmap are stamped from small pictures at quarter-pixel
    // positions; each must cover the pixels its ellipse covers, to within
    // antialiasing: the same ink, centred within an eighth of a pixel.
    for (double size : {0.5, 1.0, 2.5}) {
        for (double fx : {0.0, 0.13, 0.37, 0.5, 0.88}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " offset " << fx);
            const double x = 30 + fx, y = 20 + fx / 2;
            grcontext g;
            g.symbolsize = size;
            QImage stamped(64, 48, QImage::Format_ARGB32_Premultiplied);
            stamped.fill(Qt::transparent);
            {
                QPainter p(&stamped);
                p.setRenderHint(QPainter::Antialiasing, true);
                paintsymbol(g, p, otype::Dot, x, y, blue);
            }
            QImage drawn(64, 48, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            {
                QPainter p(&drawn);
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor::fromRgba(blue));
                const double r = 2 * size;
                p.drawEllipse(QRectF(x - r, y - r, 2 * r, 2 * r));
            }
            auto ink = [](const QImage& im, double& cx, double& cy) {
                double a = 0, sx = 0, sy = 0;
                for (int j = 0; j < im.height(); ++j)
                    for (int i = 0; i < im.width(); ++i) {
                        const double w = qAlpha(im.pixel(i, j)) / 255.0;
                        a += w;
                        sx += w * (i + 0.5);
                        sy += w * (j + 0.5);
                    }
                cx = sx / a;
                cy = sy / a;
                return a;
            };
            double cx1, cy1, cx2, cy2;
            const double a1 = ink(stamped, cx1, cy1), a2 = ink(drawn, cx2, cy2);
            EXPECT_NEAR(a1, a2, 0.08 * a2 + 0.3);
            EXPECT_NEAR(cx1, cx2, 0.15);
            EXPECT_NEAR(cy1, cy2, 0.15);
        }
    }
}
