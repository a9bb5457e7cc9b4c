#include <gtest/gtest.h>

#include <QRegularExpression>

#include "graph/grimages.h"
#include "graph/grsymbols.h"
#include "grdrawtest.h"

using namespace stelk;
using stelk::test::drawlast;
using stelk::test::pixelgraph;

namespace {

// Installs a 40 x 20 red picture in slot 2 for one test.
struct picturestore {
    symbolpicturesource old;
    picturestore() {
        old = setsymbolpicturesource([](int slot) {
            if (slot != 2) return QImage();
            QImage img(40, 20, QImage::Format_ARGB32);
            img.fill(Qt::red);
            return img;
        });
    }
    ~picturestore() { setsymbolpicturesource(std::move(old)); }
};

}  // namespace

TEST(GraphImages, Base64LinesOf76) {
    const QByteArray data(200, 'x');
    const QByteArray b = base64lines(data);
    const QList<QByteArray> lines = b.split('\n');
    ASSERT_EQ(lines.size(), 4);  // 268 characters
    EXPECT_EQ(lines[0].size(), 77);  // 76 and the CR
    EXPECT_TRUE(lines[0].endsWith('\r'));
    EXPECT_EQ(lines[3].size(), 268 - 3 * 76);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(b).replace("\r\n", "")), data);
}

TEST(GraphImages, DrawnAtAThirdOfSymbolSizeAndEmbeddedAsPng) {
    picturestore store;
    pixelgraph t;
    grcontext& g = *t;
    g.bitmap->fill(Qt::white);
    addimage(g, 120, 200, 1, 2, 0xFF00FF00u);  // pixel (200, 200)
    const grobject& o = g.grobjects.back();
    EXPECT_EQ(o.otyp, otype::Image);
    EXPECT_EQ(o.symbol, 2);
    const auto out = drawlast(g);
    // Canvas: 20 x 10 pixels centred on the point.
    EXPECT_EQ(QColor(g.bitmap->pixel(191, 196)), QColor(Qt::red));
    EXPECT_EQ(QColor(g.bitmap->pixel(211, 200)), QColor(Qt::white));
    EXPECT_EQ(QColor(g.bitmap->pixel(200, 206)), QColor(Qt::white));
    // SVG: one element over several lines; nothing in PDF.
    EXPECT_TRUE(out.pdf.isEmpty());
    ASSERT_GE(out.svg.size(), 1);
    EXPECT_TRUE(out.svg[0].startsWith(QStringLiteral(
        R"x(<image preserveAspectRatio="none" width="20" height="10" x="190" y="195" xlink:href="data:image/png;base64,)x")));
    EXPECT_TRUE(out.svg.back().endsWith(QStringLiteral("\"/>")));
    QString b64 = out.svg.join(QString());
    b64 = b64.section(QStringLiteral("base64,"), 1).section(QLatin1Char('"'), 0, 0);
    for (int i = 0; i + 1 < out.svg.size(); ++i) EXPECT_LE(out.svg[i].section(QStringLiteral("base64,"), -1).size(), 76);
    const QImage back = QImage::fromData(QByteArray::fromBase64(b64.toLatin1()), "PNG");
    EXPECT_EQ(back.size(), QSize(40, 20));
}

TEST(GraphImages, RulesOfTheirOwn) {
    picturestore store;
    pixelgraph t;
    grcontext& g = *t;
    addimage(g, 120, 200, 1, 2, 0);
    // Size 3: the picture's own size; size 0: still written, 0 wide.
    g.symbolsize = 3;
    EXPECT_TRUE(drawlast(g).svg.value(0).contains(QStringLiteral("width=\"40\" height=\"20\"")));
    g.symbolsize = 0;
    EXPECT_TRUE(drawlast(g).svg.value(0).contains(QStringLiteral("width=\"0\" height=\"0\"")));
    g.symbolsize = 1.5;
    // Point symbols leave pictures alone.
    g.pointsymbols = true;
    EXPECT_TRUE(drawlast(g).svg.value(0).startsWith(QStringLiteral("<image ")));
    // No logarithm: x = 120 is outside a log range of 0..4.
    g.logx = true;
    g.xscaleend = 4;
    setscale(g);
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
    g.logx = false;
    g.xscaleend = 320;
    setscale(g);
    // An empty slot, or one outside 1..8: nothing.
    addimage(g, 120, 200, 1, 3, 0);
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
    addimage(g, 120, 200, 1, 9, 0);
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
    addimage(g, MISSING, 200, 1, 2, 0);
    EXPECT_EQ(g.grobjects.back().symbol, 9);
}
