#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <stdexcept>
#include <thread>

#include "graph/graxes.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "grtesthelp.h"
#include "platform/graphtype.h"

using namespace stelk;
using stelk::test::setrange;
using stelk::test::drawerswap;
using stelk::test::makeobject;
using stelk::test::rendersvg;
using stelk::test::testgraph;

namespace {

// A drawer that writes "<obj x1>" into the SVG, so the order shows.
void markdrawer(grcontext& g, int index, QPainter&) {
    if (g.svg) svgline(g, QStringLiteral("<obj %1/>").arg(g.grobjects[static_cast<std::size_t>(index)].x1));
}

}  // namespace

TEST(GraphRender, GridLinePositions) {
    struct {
        double lo, hi;
        std::vector<double> x, y;
    } cases[] = {
        {0, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},  // no line on the top edge
        {0, 25, {10, 20}, {10, 20}},
        {-5, 5, {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5}, {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        testgraph t;
        setrange(*t, c.lo, c.hi, c.lo, c.hi);
        const std::vector<double> gx = gridvaluesx(*t), gy = gridvaluesy(*t);
        ASSERT_EQ(gx.size(), c.x.size()) << c.lo << ".." << c.hi;
        ASSERT_EQ(gy.size(), c.y.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < gx.size(); ++i) EXPECT_NEAR(gx[i], c.x[i], 1e-6);
        for (std::size_t i = 0; i < gy.size(); ++i) EXPECT_NEAR(gy[i], c.y[i], 1e-6);
    }
}

TEST(GraphRender, GridInSvgAndPdfFollowsReversedX) {
    testgraph t;
    grcontext& g = *t;
    g.grid = true;
    g.reversex = true;
    g.axes = false;  // count the grid's lines alone
    stelk::test::askmargins(g);
    setrange(g, 0, 25, 0, 10);  // plot area 320 x 254, 12.8 px per x unit
    const QString svg = QString::fromLatin1(rendersvg(g));
    // x = 10 and x = 20 on an axis running right to left: 80 + (25 - x) * 12.8.
    EXPECT_TRUE(svg.contains(QStringLiteral(
        "<line x1=\"272\" y1=\"80\" x2=\"272\" y2=\"334\" stroke-width=\"0.5\" stroke=\"gray\" />")));
    EXPECT_TRUE(svg.contains(QStringLiteral(
        "<line x1=\"144\" y1=\"80\" x2=\"144\" y2=\"334\" stroke-width=\"0.5\" stroke=\"gray\" />")));
    // y = 1 is 25.4 px above the bottom edge at 334.
    EXPECT_TRUE(svg.contains(QStringLiteral(
        "<line x1=\"80\" y1=\"308.6\" x2=\"400\" y2=\"308.6\" stroke-width=\"0.5\" stroke=\"gray\" />")));
    EXPECT_EQ(svg.count(QStringLiteral("<line ")), 2 + 9);

    const QString pdf = QString::fromLatin1(stelk::test::renderpdf(g));
    // Half a pixel wide in the PDF too, as on screen and in SVG.
    EXPECT_TRUE(pdf.contains(QStringLiteral("q \r\n0.5 w 0.5 0.5 0.5 RG 272 334 m 272 80 l S \r\n")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("0.5 w 0.5 0.5 0.5 RG 80 105.4 m 400 105.4 l S \r\n")));

    g.polargrid = true;
    EXPECT_EQ(QString::fromLatin1(rendersvg(g)).count(QStringLiteral("<line ")), 0);
}

TEST(GraphRender, LayersInOrderWithTheGridAfterLayerZero) {
    drawerswap dots(otype::Dot, markdrawer);
    drawerswap lines(otype::Line, markdrawer);
    drawerswap tops(otype::Toplabel, markdrawer);
    testgraph t;
    grcontext& g = *t;
    g.grid = true;
    setrange(g, 0, 10, 0, 10);
    g.grobjects.push_back(makeobject(otype::Dot, 3, 0, 0, 0, 3));
    g.grobjects.push_back(makeobject(otype::Dot, 1, 0, 0, 0, 1));
    g.grobjects.push_back(makeobject(otype::Dot, 0, 0, 0, 0, 0));
    g.grobjects.push_back(makeobject(otype::Dot, 11, 0, 0, 0, 1));  // same layer: list order
    g.grobjects.push_back(makeobject(otype::Dot, 4, 0, 0, 0, 4));   // layer 4: never drawn
    g.grobjects.push_back(makeobject(otype::Line, 10, 0, 0, 0, 10));  // a line is no edge label
    g.grobjects.push_back(makeobject(otype::Toplabel, 12, 0, 0, 0, 0));  // edge labels only in 10
    g.grobjects.push_back(makeobject(otype::Toplabel, 13, 0, 0, 0, 10));
    g.grobjects.push_back(makeobject(otype::Dot3D, 14, 0, 0, 0, 0));  // never drawn
    const QString svg = QString::fromLatin1(rendersvg(g));

    const qsizetype p0 = svg.indexOf(QStringLiteral("<obj 0/>"));
    const qsizetype pgrid = svg.indexOf(QStringLiteral("<line "));
    const qsizetype p1 = svg.indexOf(QStringLiteral("<obj 1/>"));
    const qsizetype p11 = svg.indexOf(QStringLiteral("<obj 11/>"));
    const qsizetype p3 = svg.indexOf(QStringLiteral("<obj 3/>"));
    const qsizetype pend = svg.indexOf(QStringLiteral("</g>"));
    const qsizetype p13 = svg.indexOf(QStringLiteral("<obj 13/>"));
    ASSERT_GE(p0, 0);
    EXPECT_LT(p0, pgrid);
    EXPECT_LT(pgrid, p1);
    EXPECT_LT(p1, p11);
    EXPECT_LT(p11, p3);
    EXPECT_LT(p3, pend);
    EXPECT_GT(p13, pend);
    EXPECT_FALSE(svg.contains(QStringLiteral("<obj 4/>")));
    EXPECT_FALSE(svg.contains(QStringLiteral("<obj 10/>")));
    EXPECT_FALSE(svg.contains(QStringLiteral("<obj 12/>")));
    EXPECT_FALSE(svg.contains(QStringLiteral("<obj 14/>")));
}

TEST(GraphRender, PassHooksRunInOrderOnlyWhenSwitchedOn) {
    QStringList calls;
    grpasshooks saved = renderhooks();
    renderhooks().repellabels = [&](grcontext&, QPainter&) { calls << "repel"; };
    renderhooks().colorscale = [&](grcontext&, QPainter&) { calls << "scale"; };
    renderhooks().axes = [&](grcontext&, QPainter&) { calls << "axes"; };
    renderhooks().legend = [&](grcontext&, QPainter&) { calls << "legend"; };
    testgraph t;
    grcontext& g = *t;
    setrange(g, 0, 1, 0, 1);
    g.colorscale = g.legend = true;
    drawgraph(g);
    EXPECT_EQ(calls, (QStringList{"repel", "scale", "axes", "legend"}));
    calls.clear();
    g.fixedlabels = true;
    g.colorscale = g.legend = g.axes = false;
    drawgraph(g);
    EXPECT_TRUE(calls.isEmpty());
    renderhooks() = saved;
}

// A render on a worker sets the point for its own pass only: the numbers
// the interface thread formats meanwhile keep the user's mark, and the
// scopes ending in the other order leave no mark of the other behind.
TEST(GraphRender, ARenderOnAWorkerLeavesTheInterfaceThreadsDecimalMark) {
    decimalmarkguard comma(QLatin1Char(','));
    QSemaphore inside, done;
    QChar seen;
    std::thread worker([&] {
        {
            decimalmarkguard point(QLatin1Char('.'));
            seen = decimalmark();
            inside.release();
            done.acquire();
        }
    });
    inside.acquire();
    EXPECT_EQ(seen, QLatin1Char('.'));
    EXPECT_EQ(generalformat(1.5), QStringLiteral("1,5"));
    {
        decimalmarkguard point(QLatin1Char('.'));
        done.release();
        worker.join();  // the worker's scope ends inside this thread's
    }
    EXPECT_EQ(decimalmark(), QLatin1Char(','));
}

TEST(GraphRender, DecimalMarkIsThePointDuringThePassAndRestoredAfter) {
    QChar seen;
    drawerswap dots(otype::Dot, [&seen](grcontext&, int, QPainter&) { seen = decimalmark(); });
    decimalmarkguard comma(QLatin1Char(','));
    testgraph t;
    grcontext& g = *t;
    g.grobjects.push_back(makeobject(otype::Dot, 0.5, 0.5, 0.5, 0.5));
    setrange(g, 0, 1, 0, 1);
    EXPECT_TRUE(drawgraph(g));
    EXPECT_EQ(seen, QLatin1Char('.'));
    EXPECT_EQ(decimalmark(), QLatin1Char(','));
    EXPECT_EQ(generalformat(1.5), QStringLiteral("1,5"));

    // Early returns: margins wider than the bitmap, reversed range.
    g.xmargin = 300;
    EXPECT_FALSE(drawgraph(g));
    EXPECT_EQ(decimalmark(), QLatin1Char(','));
    g.xmargin = 80;
    setrange(g, 1, 0, 0, 1);
    EXPECT_FALSE(drawgraph(g));
    EXPECT_EQ(decimalmark(), QLatin1Char(','));

    // A drawer that fails.
    setrange(g, 0, 1, 0, 1);
    drawerswap failing(otype::Dot, [](grcontext&, int, QPainter&) { throw std::runtime_error("boom"); });
    EXPECT_THROW(drawgraph(g), std::runtime_error);
    EXPECT_EQ(decimalmark(), QLatin1Char(','));
}

TEST(GraphRender, ALargeGraphDrawsTheSameWhereverItIsRenderedAndPassesOnAFailure) {
    // Thousands of tall translucent bars, polygons and texts: the size of
    // graph that is drawn on a thread of Qt's pool (as its own pass would
    // be there) while the caller waits.
    auto fill = [](grcontext& g) {
        setrange(g, 0, 3000, 0, 10);
        g.axes = true;
        g.title = QStringLiteral("Bars");
        for (int i = 0; i < 2400; ++i) {
            grobject bar = makeobject(otype::Rec, i, 0, i + 0.7, 1 + i % 9, 0);
            bar.Color = 0xFF000000u | static_cast<TColor>(i * 2654435761u % 0xFFFFFFu);
            bar.transparent = i % 2 == 0;
            bar.nostroke = i % 3 != 0;
            g.grobjects.push_back(bar);
        }
        for (int i = 0; i < 600; ++i) {
            grobject p = makeobject(otype::Polygon, 0, 0, 0, 0, 1);
            p.Color = 0xFF0000FFu;
            p.pointlistx = makepointlist({5.0 * i, 5.0 * i + 40, 5.0 * i + 20});
            p.pointlisty = makepointlist({1, 2, 9});
            g.grobjects.push_back(p);
        }
        g.filledpoly = true;
    };
    testgraph here, pooled;
    fill(*here);
    fill(*pooled);
    ASSERT_TRUE(drawgraph(*here));
    bool drawn = false;
    QSemaphore done;
    ASSERT_TRUE(QThreadPool::globalInstance()->tryStart([&] {
        drawn = drawgraph(*pooled);
        done.release();
    }));
    done.acquire();
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(here.bitmap == pooled.bitmap);
    EXPECT_EQ(here->thumbnail, pooled->thumbnail);
    EXPECT_FALSE(here->plainfills);  // a state of the render only

    // A drawer that fails: the failure reaches the caller, the decimal mark
    // is given back.
    decimalmarkguard comma(QLatin1Char(','));
    drawerswap failing(otype::Rec, [](grcontext&, int, QPainter&) { throw std::runtime_error("boom"); });
    EXPECT_THROW(drawgraph(*here), std::runtime_error);
    EXPECT_EQ(decimalmark(), QLatin1Char(','));
}

// The interface's own painting hands its fills to Qt's global pool and
// waits for them: while a large graph renders on that pool, the pool holds a
// thread more, so that the interface paints on (a progress window with its
// Stop) also where the pool has one thread, as on a machine of one core.
TEST(GraphRender, PaintingGoesOnWhileARenderHoldsTheGlobalPool) {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->waitForDone();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore started, painted;
    bool sawpainting = false;
    ASSERT_TRUE(renderonglobalpool(
        [&] {
            started.release();
            // The limit only keeps a broken pool from hanging the test.
            sawpainting = painted.tryAcquire(1, 60000);
        },
        true));
    started.acquire();
    QImage image(2000, 2000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.fillRect(image.rect(), QColor(10, 20, 30));
    }
    painted.release();
    pool->waitForDone();
    EXPECT_TRUE(sawpainting);
    EXPECT_EQ(image.pixelColor(1999, 1999), QColor(10, 20, 30));
    // The room goes with the render.
    EXPECT_EQ(pool->maxThreadCount(), 1);
    pool->setMaxThreadCount(threads);
}

TEST(GraphRender, EarlyReturnLeavesWhiteBitmapNoTextAndOldThumbnail) {
    testgraph t;
    grcontext& g = *t;
    t.bitmap.fill(Qt::red);
    setrange(g, 0, 0, 0, 1);  // empty x range
    EXPECT_TRUE(rendersvg(g).isEmpty());
    EXPECT_TRUE(stelk::test::renderpdf(g).isEmpty());
    EXPECT_EQ(t.bitmap.pixel(200, 200), 0xFFFFFFFFu);
    EXPECT_TRUE(g.thumbnail.isNull());

    setrange(g, 0, 1, 0, 1);
    g.blue = true;
    EXPECT_TRUE(drawgraph(g));
    EXPECT_EQ(g.thumbnail.size(), QSize(80, 80));
    EXPECT_EQ(t.bitmap.pixel(200, 200), 0xFFADD8E6u);  // plot area filled with framecol
    EXPECT_EQ(t.bitmap.pixel(3, 3), 0xFFFFFFFFu);      // margin white
}

TEST(GraphRender, TitleUnlessLegend) {
    testgraph t;
    grcontext& g = *t;
    setrange(g, 0, 1, 0, 1);
    g.title = QStringLiteral("Rarefaction <n>");
    g.axes = false;  // the title is the only text
    stelk::test::askmargins(g);
    const QString svg = QString::fromLatin1(rendersvg(g));
    // Centred in the top margin of 80, its baseline where the canvas has it.
    QPainter p(&t.bitmap);
    p.setFont(grfont(g));
    const QFontMetricsF fm(p.font(), p.device());
    p.end();
    EXPECT_TRUE(svg.endsWith(QStringLiteral(
        "<text x=\"240\" y=\"%1\" font-size=\"11\" text-anchor=\"middle\" fill=\"black\" font-family=\"Arial\">"
        "Rarefaction &#60;n&#62;</text>\r\n</svg>\r\n").arg(grnum(40 - fm.height() / 2 + fm.ascent()))))
        << svg.toStdString();
    g.legend = true;
    EXPECT_FALSE(QString::fromLatin1(rendersvg(g)).contains(QStringLiteral("<text")));
}

TEST(GraphRender, FontSizeIsInRasterPixels) {
    testgraph t;
    const QFont f = grfont(*t);
    EXPECT_EQ(f.family(), owntypefamily());
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 11 * 0.75);
}
