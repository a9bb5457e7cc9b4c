#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "graph/grbuilders.h"
#include "graph/grrender.h"
#include "graph/grrepel.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "grtesthelp.h"
#include "support/figurecheck.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {

// Plot area 320 x 254 with margins 80; one world unit per pixel, so the
// world point (x, y) is the pixel (x + 80, 334 - y).
void pixelworld(grcontext& g) {
    g.xscalestart = 0;
    g.xscaleend = 320;
    g.yscalestart = 0;
    g.yscaleend = 254;
    setscale(g);
}

// A label whose start position (anchor + (4, -4) pixels) is the pixel (px, py).
void labelstartingat(grcontext& g, double px, double py, const QString& text = QStringLiteral("x")) {
    addtxt(g, px - 4 - 80, 334 - (py + 4), 2, colBlack, text, true);
}

// Pixel position of object i's drawn place.
QPointF drawnat(const grcontext& g, std::size_t i) {
    double x = g.grobjects[i].x1, y = g.grobjects[i].y1;
    topixel(g, x, y);
    return {x, y};
}

void repel(testgraph& t) {
    QPainter canvas(&t.bitmap);
    canvas.setFont(grfont(*t));
    repellabels(*t, canvas);
}

}  // namespace

TEST(GraphRepel, TwoLabelExample) {
    // Starts (100, 100) and (110, 100), repel 10, a^2 = 94 * 160 / 2 = 7520.
    testgraph t;
    grcontext& g = *t;
    pixelworld(g);
    labelstartingat(g, 100, 100);
    labelstartingat(g, 110, 100);
    repel(t);
    EXPECT_NEAR(drawnat(g, 0).x(), 93.081, 5e-4);
    EXPECT_NEAR(drawnat(g, 1).x(), 115.699, 5e-4);
    EXPECT_NEAR(drawnat(g, 0).y(), 100, 1e-9);
    EXPECT_NEAR(drawnat(g, 1).y(), 100, 1e-9);
    // Anchors stay: a second pass gives the same places.
    const double first = g.grobjects[0].x1;
    repel(t);
    EXPECT_DOUBLE_EQ(g.grobjects[0].x1, first);
    EXPECT_EQ(g.grobjects[0].x1r, 100 - 4 - 80);
    // No label ends farther than 3 (1 - 0.9^10) / 0.1 pixels from its start.
    EXPECT_LE(100 - drawnat(g, 0).x(), 19.54);
    EXPECT_LE(drawnat(g, 1).x() - 110, 19.54);
}

TEST(GraphRepel, WhoTakesPart) {
    // One label among others that do not push: switched off, anchored
    // outside the range, or of another text kind. It stays 4 right and 4 up.
    testgraph t;
    grcontext& g = *t;
    pixelworld(g);
    labelstartingat(g, 200, 200);
    labelstartingat(g, 205, 200);
    g.grobjects.back().visible = false;
    addtxt(g, 400, 100, 2, colBlack, QStringLiteral("out"), true);
    addtxtcenter(g, 125, 30, 2, colBlack, QStringLiteral("c"), true);  // away from the label
    repel(t);
    EXPECT_NEAR(drawnat(g, 0).x(), 200, 1e-9);
    EXPECT_NEAR(drawnat(g, 0).y(), 200, 1e-9);
    EXPECT_EQ(g.grobjects[1].x1, g.grobjects[1].x1r);
    EXPECT_EQ(g.grobjects[2].x1, 400);
    EXPECT_EQ(g.grobjects[3].x1, 125);

    // Two labels at one start position do not push each other (their force
    // has no direction); they are parted by the step that moves labels
    // still overlapping, the shorter way out: a one-letter label is
    // narrower than high, so sideways, each by half, the first one left.
    testgraph c;
    pixelworld(*c);
    labelstartingat(*c, 150, 150);
    labelstartingat(*c, 150, 150);
    repel(c);
    QPainter canvas(&c.bitmap);
    canvas.setFont(grfont(*c));
    const double w = QFontMetricsF(canvas.font(), canvas.device()).tightBoundingRect(QStringLiteral("x")).width();
    canvas.end();
    EXPECT_NEAR(drawnat(*c, 0).x() + drawnat(*c, 1).x(), 300, 1e-9);
    EXPECT_GE(drawnat(*c, 1).x() - drawnat(*c, 0).x(), w + 1);
    EXPECT_LE(drawnat(*c, 1).x() - drawnat(*c, 0).x(), w + 4);
    EXPECT_NEAR(drawnat(*c, 0).y(), 150, 1e-9);
    EXPECT_NEAR(drawnat(*c, 1).y(), 150, 1e-9);
}

TEST(GraphRepel, AtMostFiveHundredLabels) {
    for (int n : {500, 501}) {
        testgraph t;
        grcontext& g = *t;
        pixelworld(g);
        for (int i = 0; i < n; ++i) labelstartingat(g, 100 + (i % 25) * 10, 100 + (i / 25) * 10);
        repel(t);
        int moved = 0;
        for (const grobject& o : g.grobjects) moved += o.x1 != o.x1r || o.y1 != o.y1r;
        if (n == 500)
            EXPECT_EQ(moved, 500);
        else
            EXPECT_EQ(moved, 0);
    }
}

TEST(GraphRepel, EdgesReversedAxisAndNoForce) {
    testgraph t;
    grcontext& g = *t;
    pixelworld(g);
    g.repel = 0;
    const QString text = QStringLiteral("a long label");
    addtxt(g, 319, 100, 2, colBlack, text, true);  // anchor at pixel 399: past the right edge at 400
    addtxt(g, 100, 252, 2, colBlack, text, true);  // anchor 2 pixels below the top edge
    repel(t);
    QPainter canvas(&t.bitmap);
    canvas.setFont(grfont(g));
    const double w = grtextwidth(g, canvas, text), h = grtextheight(g, canvas);
    canvas.end();
    EXPECT_EQ(drawnat(g, 0).x(), std::trunc(480 - 80 - w - 4));
    // A label starting on the top edge is kept whole inside the plot area:
    // its middle half a line below the edge.
    EXPECT_NEAR(drawnat(g, 1).y(), 80 + h / 2, 1e-9);
    EXPECT_NEAR(drawnat(g, 1).x(), 184, 1e-9);

    // On a reversed axis an unmoved label is still 4 pixels right of its point.
    testgraph r;
    pixelworld(*r);
    r->reversex = true;
    r->repel = 0;
    addtxt(*r, 100, 100, 2, colBlack, text, true);
    repel(r);
    double ax = 100, ay = 100;
    topixel(*r, ax, ay);
    EXPECT_NEAR(drawnat(*r, 0).x(), ax + 4, 1e-9);
    EXPECT_NEAR(drawnat(*r, 0).y(), ay - 4, 1e-9);
}

TEST(GraphRepel, SmallGraphGivesFinitePositions) {
    // Plot area 40 x 40: less the margins once more it would be negative.
    testgraph t(200, 200);
    grcontext& g = *t;
    g.xscalestart = g.yscalestart = 0;
    g.xscaleend = g.yscaleend = 10;
    setscale(g);
    for (int i = 0; i < 4; ++i) addtxt(g, 2 + i, 3, 2, colBlack, QStringLiteral("L"), true);
    const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
    for (const grobject& o : g.grobjects) {
        EXPECT_TRUE(std::isfinite(o.x1));
        EXPECT_TRUE(std::isfinite(o.y1));
    }
    EXPECT_FALSE(svg.contains(QStringLiteral("NAN")));
    EXPECT_FALSE(svg.contains(QStringLiteral("=\"nan"), Qt::CaseInsensitive));
    // They were repelled: the first is pushed left of its unforced place.
    EXPECT_LT(g.grobjects[0].x1, g.grobjects[0].x1r + 4 / g.scalex - 0.01);
}

TEST(GraphRepel, LogAxesRepelInLogUnits) {
    // An unmoved label on a log axis is drawn 4 pixels right and up of its point.
    testgraph t;
    grcontext& g = *t;
    g.logx = true;
    g.xscalestart = 0;
    g.xscaleend = 3;  // 10 .. 1000 in log units
    g.yscalestart = 0;
    g.yscaleend = 254;
    setscale(g);
    g.repel = 0;
    addtxt(g, 100, 100, 2, colBlack, QStringLiteral("x"), true);
    repel(t);
    double x = std::log10(g.grobjects[0].x1), y = g.grobjects[0].y1;
    topixel(g, x, y);
    double ax = 2, ay = 100;
    topixel(g, ax, ay);
    EXPECT_NEAR(x, ax + 4, 1e-9);
    EXPECT_NEAR(y, ay - 4, 1e-9);
}

TEST(GraphRepel, PushedLabelsStayInsideAndAreDrawn) {
    // A label that starts on the top edge (its anchor 2 pixels below it) is
    // pushed up by the labels just below it; labels crowded at the left and
    // bottom edges are pushed out there. After repulsion every label lies in
    // the range and is drawn.
    testgraph t;
    grcontext& g = *t;
    pixelworld(g);
    addtxt(g, 150, 252, 2, colBlack, QStringLiteral("top"), true);
    addtxt(g, 150, 240, 2, colBlack, QStringLiteral("b1"), true);
    addtxt(g, 160, 242, 2, colBlack, QStringLiteral("b2"), true);
    addtxt(g, 0, 100, 2, colBlack, QStringLiteral("left"), true);
    addtxt(g, 6, 100, 2, colBlack, QStringLiteral("l2"), true);
    addtxt(g, 100, 0, 2, colBlack, QStringLiteral("low"), true);
    addtxt(g, 100, 12, 2, colBlack, QStringLiteral("o2"), true);
    g.repel = 40;
    const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
    for (const grobject& o : g.grobjects) {
        EXPECT_FALSE(isoutside(g, o.x1, o.y1)) << o.text.toStdString();
        EXPECT_TRUE(svg.contains(QLatin1Char('>') + o.text + QStringLiteral("</text>"))) << o.text.toStdString();
    }
    // The top label is held whole below the top edge, the left one on the
    // left edge, the low one whole above the bottom edge; none is cut.
    QPainter canvas(&t.bitmap);
    canvas.setFont(grfont(g));
    const double h = grtextheight(g, canvas);
    canvas.end();
    EXPECT_NEAR(drawnat(g, 0).y(), 80 + h / 2, 1e-9);
    EXPECT_NEAR(drawnat(g, 3).x(), 80, 1e-9);
    EXPECT_NEAR(drawnat(g, 5).y(), 334 - h / 2, 1e-9);
    EXPECT_TRUE(stelk::test::textsclear(g));
}

TEST(GraphRepel, LabelsThatStillOverlapArePushedApartInsideThePlot) {
    // Eight long labels at nearly one point, and one anchored at the right
    // edge: where there is room none overlaps another, and each stands
    // whole inside the plot area.
    testgraph t;
    grcontext& g = *t;
    pixelworld(g);
    for (int i = 0; i < 8; ++i)
        addtxt(g, 150 + i, 120 + (i % 3), 2, colBlack, QStringLiteral("Neogloboquadrina %1").arg(i), true);
    addtxt(g, 318, 40, 2, colBlack, QStringLiteral("Orbulina universa"), true);
    drawgraph(g);
    EXPECT_TRUE(stelk::test::textsclear(g));
    EXPECT_EQ(g.drawntexts.size() - std::count_if(g.drawntexts.begin(), g.drawntexts.end(),
                                                  [](const grtextbox& b) { return b.area.width() == 480; }),
              9u);
    // The same with the axes through the origin: labels keep off their
    // tick labels.
    testgraph c;
    grcontext& h = *c;
    h.centerAx = true;
    h.xscalestart = h.yscalestart = -5;
    h.xscaleend = h.yscaleend = 5;
    setscale(h);
    for (int i = 0; i < 6; ++i) addtxt(h, -3 + i, -0.1, 2, colBlack, QStringLiteral("site %1").arg(i), true);
    addtxt(h, -0.2, 2, 2, colBlack, QStringLiteral("on the axis"), true);
    drawgraph(h);
    EXPECT_TRUE(stelk::test::textsclear(h));
}

TEST(GraphRepel, LabelsWithoutFiniteAnchorsTakeNoPart) {
    // A label at a point that is not a number neither moves nor pushes, and
    // the others end where they would without it.
    testgraph plain, withnan;
    for (testgraph* t : {&plain, &withnan}) {
        pixelworld(**t);
        labelstartingat(**t, 100, 100);
        if (t == &withnan) addtxt(**t, std::nan(""), 50, 2, colBlack, QStringLiteral("n"), true);
        labelstartingat(**t, 110, 100);
        repel(*t);
    }
    EXPECT_EQ(withnan->grobjects[0].x1, plain->grobjects[0].x1);
    EXPECT_EQ(withnan->grobjects[2].x1, plain->grobjects[1].x1);
    EXPECT_EQ(withnan->grobjects[2].y1, plain->grobjects[1].y1);
    EXPECT_TRUE(std::isnan(withnan->grobjects[1].x1));
    // Nor is it drawn.
    EXPECT_FALSE(QString::fromLatin1(stelk::test::rendersvg(*withnan)).contains(QStringLiteral(">n</text>")));
}

TEST(GraphRepel, EveryLabelOfACrowdedScatterIsDrawn) {
    // Scores of the first two principal components of the dune meadow data,
    // from R: library(vegan); data(dune); prcomp(dune)$x[, 1:2]. Repelled,
    // the label of the top-most site was pushed off the top edge before.
    testgraph t;
    grcontext& g = *t;
    const TarrayD x = TarrayD::fromValues({2.941119, 5.646102, 1.510769, -0.164585, 5.576359, 6.777187, 6.153660,
                                           -3.054471, -0.031033, 6.572465, 3.573847, -3.495312, -2.400831, -5.116445,
                                           -6.475696, -9.778162, -0.160163, 0.924635, -0.964402, -8.035044});
    const TarrayD y = TarrayD::fromValues({0.506323, 3.611717, 6.997289, 6.009348, -0.851599, -3.172326, -0.945728,
                                           3.202489, 4.866118, -1.450635, -3.547929, 4.286993, 6.412706, -2.869656,
                                           -3.307076, 0.611227, -5.074211, -5.038356, -6.431737, -3.814957});
    QStringList labels;
    for (int i = 1; i <= 20; ++i) labels << QStringLiteral("s%1").arg(i);
    plotlabels(g, x, y, colBlack, labels, true, false);
    autoscale(g, true, true);
    const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
    for (const QString& label : labels)
        EXPECT_TRUE(svg.contains(QLatin1Char('>') + label + QStringLiteral("</text>"))) << label.toStdString();
}
