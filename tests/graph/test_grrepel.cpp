#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grmapping.h"
#include "graph/grrender.h"
#include "graph/grplaceforce.h"
#include "graph/grplacekept.h"
#include "graph/grplacemarks.h"
#include "graph/grrenderstep.h"
#include "graph/grrepel.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "graph/grtextdraw.h"
#include "graph/grtexts.h"
#include "grtesthelp.h"
#include "platform/eventloop.h"
#include "support/figurecheck.h"

using namespace stelk;
using stelk::test::setrange;
using stelk::test::testgraph;

namespace {

// Plot area 320 x 254 with margins 80; one world unit per pixel, so the
// world point (x, y) is the pixel (x + 80, 334 - y).
void pixelworld(grcontext& g) {
    g.xscalestart = 0;
    g.xscaleend = 320;
    g.yscalestart = 0;
    g.yscaleend = 254;
    stelk::test::askmargins(g);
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

// The box (a line high) of a label as the last placement put it.
QRectF labelbox(testgraph& t, std::size_t i) {
    grcontext& g = *t;
    QPainter canvas(&t.bitmap);
    canvas.setFont(grfont(g));
    const double w = grtextwidth(g, canvas, g.grobjects[i].text), h = grtextheight(g, canvas);
    const QPointF at = drawnat(g, i);
    return QRectF(at.x(), at.y() - h / 2, w, h);
}

// Scores on the first (axis 1) or second principal component of the
// dune meadow data, from R: library(vegan); data(dune); prcomp(dune)$x[, 1:2].
TarrayD dunescores(int axis) {
    if (axis == 1)
        return TarrayD::fromValues({2.941119, 5.646102, 1.510769, -0.164585, 5.576359, 6.777187, 6.153660,
                                    -3.054471, -0.031033, 6.572465, 3.573847, -3.495312, -2.400831, -5.116445,
                                    -6.475696, -9.778162, -0.160163, 0.924635, -0.964402, -8.035044});
    return TarrayD::fromValues({0.506323, 3.611717, 6.997289, 6.009348, -0.851599, -3.172326, -0.945728,
                                3.202489, 4.866118, -1.450635, -3.547929, 4.286993, 6.412706, -2.869656,
                                -3.307076, 0.611227, -5.074211, -5.038356, -6.431737, -3.814957});
}

// Forty named stations packed into rows in a graph of 0..10 both ways.
void fortystations(grcontext& g) {
    setrange(g, 0, 10, 0, 10);
    for (int i = 0; i < 40; ++i) {
        const double x = 2 + (i % 8), y = 3 + (i / 8) * 0.8;
        adddot(g, x, y, 1, colBlack);
        addtxt(g, x, y, 2, colBlack, QStringLiteral("Station %1").arg(i + 1), true);
    }
}

void repel(testgraph& t) {
    QPainter canvas(&t.bitmap);
    canvas.setFont(grfont(*t));
    repellabels(*t, canvas);
}

}  // namespace

TEST(GraphRepel, TwoPointForceExample) {
    // Two labels starting at (100, 100) and (110, 100) in a plot area of
    // 320 x 254 with margins 80, repel 10: a^2 = 94 * 160 / 2 = 7520.
    std::vector<double> X = {100, 110}, Y = {100, 100};
    repelforce(X, Y, 2, 10 * 0.001 * 7520, HUGE_VAL);
    EXPECT_NEAR(X[0], 93.081, 5e-4);
    EXPECT_NEAR(X[1], 115.699, 5e-4);
    EXPECT_NEAR(Y[0], 100, 1e-9);
    EXPECT_NEAR(Y[1], 100, 1e-9);
    // No point ends farther than 3 (1 - 0.9^10) / 0.1 pixels from its start.
    EXPECT_LE(100 - X[0], 19.54);
    EXPECT_LE(X[1] - 110, 19.54);
    // Cells as wide as a reach beyond both points give the same result.
    std::vector<double> X2 = {100, 110}, Y2 = {100, 100};
    repelforce(X2, Y2, 2, 10 * 0.001 * 7520, 100);
    EXPECT_DOUBLE_EQ(X2[0], X[0]);
    EXPECT_DOUBLE_EQ(X2[1], X[1]);
    // A point that only pushes (an obstacle) stays; one out of reach does
    // not act; points at one place do not push each other.
    std::vector<double> X3 = {100, 110, 400, 500}, Y3 = {100, 100, 100, 500};
    repelforce(X3, Y3, 1, 10 * 0.001 * 7520, 100);
    EXPECT_LT(X3[0], 95);
    EXPECT_EQ(X3[1], 110);
    EXPECT_EQ(X3[2], 400);
    std::vector<double> X4 = {100, 100}, Y4 = {50, 50};
    repelforce(X4, Y4, 2, 10 * 0.001 * 7520, 100);
    EXPECT_EQ(X4[0], 100);
    EXPECT_EQ(X4[1], 100);
}

TEST(GraphRepel, LabelsTakeTheFirstFreePlaceAroundTheirMark) {
    // A dot (radius 3) with a label; other dots block places around it.
    // The label stands right of its mark, else left, above, below, a pixel
    // or two off the dot's edge. Blocked on all four sides, the places on
    // the diagonals stand as near to the blocking dots as to its own: the
    // label is led to its dot by a line.
    struct {
        const char* what;
        std::vector<QPointF> blocks;  // pixel offsets of blocking dots
        char side;                    // r, l, a (above), b (below), d (diagonal)
    } cases[] = {
        {"free", {}, 'r'},
        {"right blocked", {{12, 0}}, 'l'},
        {"both sides blocked", {{12, 0}, {-12, 0}}, 'a'},
        {"above too", {{12, 0}, {-12, 0}, {0, -10}}, 'b'},
        {"all four sides", {{12, 0}, {-12, 0}, {0, -10}, {0, 10}}, 'd'},
    };
    for (const auto& c : cases) {
        testgraph t;
        grcontext& g = *t;
        pixelworld(g);
        const QPointF a(240, 200);  // pixel of the anchor
        adddot(g, a.x() - 80, 334 - a.y(), 1, colBlack);
        addtxt(g, a.x() - 80, 334 - a.y(), 2, colBlack, QStringLiteral("label"), true);
        for (const QPointF& b : c.blocks) adddot(g, a.x() + b.x() - 80, 334 - (a.y() + b.y()), 1, colBlack);
        repel(t);
        const QPointF at = drawnat(g, 1);
        const QRectF box = labelbox(t, 1);
        switch (c.side) {
            case 'r': EXPECT_TRUE(box.left() > a.x() + 3 && box.left() < a.x() + 8 && std::fabs(at.y() - a.y()) < 1) << c.what; break;
            case 'l': EXPECT_TRUE(box.right() < a.x() - 3 && box.right() > a.x() - 8 && std::fabs(at.y() - a.y()) < 1) << c.what; break;
            case 'a': EXPECT_TRUE(box.bottom() < a.y() && box.bottom() > a.y() - 8 && box.contains(a.x(), box.center().y())) << c.what; break;
            case 'b': EXPECT_TRUE(box.top() > a.y() && box.top() < a.y() + 8 && box.contains(a.x(), box.center().y())) << c.what; break;
            default: EXPECT_TRUE(!box.contains(a.x(), box.center().y()) && std::fabs(at.y() - a.y()) > 3) << c.what; break;
        }
        EXPECT_EQ(g.labelleaders.empty(), c.side != 'd') << c.what;
    }
}

TEST(GraphRepel, LabelsKeepABlankApart) {
    // Two labels whose places right of their anchors would leave only 2
    // pixels between them (they would read as one text): the first takes
    // another place.
    testgraph t;
    grcontext& g = *t;
    pixelworld(g);
    addtxt(g, 100, 100, 2, colBlack, QStringLiteral("Core 5"), true);
    const double w = labelbox(t, 0).width();
    addtxt(g, 100 + w + 2, 100, 2, colBlack, QStringLiteral("Core 7"), true);
    repel(t);
    const QRectF a = labelbox(t, 0), b = labelbox(t, 1);
    EXPECT_TRUE(b.left() - a.right() >= 3 || a.left() - b.right() >= 3 || a.top() >= b.bottom() || b.top() >= a.bottom())
        << a.left() << ".." << a.right() << " and " << b.left() << ".." << b.right();
}

TEST(GraphRepel, LabelsKeepOffLinesAndOtherLabels) {
    // A line leaving the anchor to the right, another label's place and a
    // centred text around: the label takes a place that touches none of
    // them, and the drawn graph shows no text over another.
    testgraph t;
    grcontext& g = *t;
    pixelworld(g);
    adddot(g, 160, 134, 1, colBlack);                                  // pixel (240, 200)
    addline(g, 160, 134, 260, 134, 1, colBlack, dashstyle::Solid, -1);  // to the right
    addtxtcenter(g, 145, 134, 2, colBlack, QStringLiteral("fixed"), true);  // to the left
    addtxt(g, 160, 134, 2, colBlack, QStringLiteral("Orbulina universa"), true);
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(stelk::test::textsclear(g));
    // What the label inks keeps a pixel off the line (its stroke half a
    // pixel either side) and off the dot.
    const auto drawn = std::find_if(g.drawntexts.begin(), g.drawntexts.end(),
                                    [](const grtextbox& d) { return d.text == QStringLiteral("Orbulina universa"); });
    ASSERT_NE(drawn, g.drawntexts.end());
    const QRectF ink = drawn->box;
    EXPECT_FALSE(ink.intersects(QRectF(240, 199, 100, 2))) << ink.x() << " " << ink.y() << " " << ink.height();
    EXPECT_FALSE(ink.contains(QPointF(240, 200)));
}

TEST(GraphRepel, CrowdedLabelsAreLedToTheirMarksOrCounted) {
    // Labels on a tight cluster of dots: each drawn label stands clear of
    // every dot but its own and of every other text; those placed away
    // from their dots are joined to them by a thin line, drawn on screen
    // and in both files, that crosses no text and no other such line (the
    // labels beside the cluster's edge would close the way out, so the
    // crowd's labels are led out of it); those without any room are
    // counted in the note.
    testgraph t;
    grcontext& g = *t;
    pixelworld(g);
    for (int i = 0; i < 40; ++i) {
        const double x = 150 + (i % 8) * 5, y = 120 + (i / 8) * 5;
        adddot(g, x, y, 1, colBlack);
        addtxt(g, x, y, 2, colBlack, QStringLiteral("s%1").arg(i + 1), true);
    }
    const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
    const int leftout = g.textsleftout;
    EXPECT_TRUE(stelk::test::textsclear(g));
    EXPECT_FALSE(g.labelleaders.empty());
    int shown = 0;
    for (int i = 0; i < 40; ++i) shown += svg.contains(QStringLiteral(">s%1</text>").arg(i + 1));
    EXPECT_EQ(shown + leftout, 40);
    EXPECT_GE(shown, 27);
    EXPECT_EQ(svg.count(QStringLiteral("stroke-width=\"0.5\" stroke=\"rgb(0,0,0)\"/>")),
              static_cast<int>(g.labelleaders.size()));
    const QString pdf = QString::fromLatin1(stelk::test::renderpdf(g));
    EXPECT_EQ(pdf.count(QStringLiteral(" RG 0.5 w ")), static_cast<int>(g.labelleaders.size()));
    if (leftout > 0) {
        EXPECT_TRUE(svg.contains(QStringLiteral("labels not shown")) || svg.contains(QStringLiteral("label not shown")));
    }
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    const std::set<int> broken = stelk::test::brokenrules(stelk::test::figurefaults(g));
    for (const int rule : {1, 2, 10, 11}) EXPECT_FALSE(broken.count(rule)) << stelk::test::listfaults(stelk::test::figurefaults(g));
    // Every drawn label's box keeps off the dots but its own.
    QPainter canvas(&t.bitmap);
    canvas.setFont(grfont(g));
    const double h = grtextheight(g, canvas);
    for (std::size_t k = 1; k < g.grobjects.size(); k += 2) {
        const grobject& o = g.grobjects[k];
        if (labelleftout(g, static_cast<int>(k))) continue;
        const QPointF at = drawnat(g, k);
        const QRectF box(at.x(), at.y() - h / 2 + 1, grtextwidth(g, canvas, o.text), h - 2);
        for (std::size_t d = 0; d < g.grobjects.size(); d += 2) {
            if (d + 1 == k) continue;
            double x = g.grobjects[d].x1, y = g.grobjects[d].y1;
            topixel(g, x, y);
            EXPECT_FALSE(box.intersects(QRectF(x - 3, y - 3, 6, 6).adjusted(0.5, 0.5, -0.5, -0.5))) << o.text.toStdString();
        }
    }
}

// Rows without names give labels with nothing to read: they take no room
// from the named ones and are never counted in the note (a network of 200
// unnamed rows said "74 labels not shown" of labels that had no text).
TEST(GraphRepel, LabelsWithoutTextAreNeitherPlacedNorCounted) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "every other named" : "none named");
        testgraph t;
        grcontext& g = *t;
        pixelworld(g);
        int names = 0;
        for (int i = 0; i < 40; ++i) {
            const double x = 150 + (i % 8) * 5, y = 120 + (i / 8) * 5;
            adddot(g, x, y, 1, colBlack);
            const bool has = named && i % 2 == 0;
            names += has;
            addtxt(g, x, y, 2, colBlack, has ? QStringLiteral("s%1").arg(i + 1) : QStringLiteral(" "), true);
        }
        const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
        int shown = 0;
        for (int i = 0; i < 40; ++i) shown += svg.contains(QStringLiteral(">s%1</text>").arg(i + 1));
        EXPECT_EQ(g.labelsplaced, static_cast<std::size_t>(names));
        EXPECT_EQ(shown + g.textsleftout, names);
        if (!named) { EXPECT_FALSE(svg.contains(QStringLiteral("not shown"))); }
    }
}

TEST(GraphRepel, ThousandsOfLabelsArePlacedOrCounted) {
    // More labels than the plot can hold, among a few hundred dots: none
    // overlaps another, and those drawn and those counted as not shown make
    // up all of them.
    testgraph t(1000, 800);
    grcontext& g = *t;
    setrange(g, 0, 1000, 0, 800);
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        const double x = 5 + (i * 37 % 990), y = 5 + (i * 53 % 790);
        if (i % 10 == 0) adddot(g, x, y, 1, colBlack);
        addtxt(g, x, y, 2, colBlack, QStringLiteral("p%1").arg(i), true);
    }
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(stelk::test::textsclear(g));
    int drawn = 0;
    for (const grtextbox& b : g.drawntexts) drawn += b.text.startsWith(QLatin1Char('p'));
    EXPECT_EQ(drawn + g.textsleftout, n);
    EXPECT_GT(drawn, 500);
    EXPECT_GT(g.textsleftout, 0);
    EXPECT_TRUE(stelk::test::drawntexts(g).contains(QStringLiteral("%1 labels not shown").arg(g.textsleftout)));
}

TEST(GraphRepel, TensOfThousandsOfLabelsArePlacedOrCounted) {
    // Many times more labels than the plot's line-high squares, on as many
    // dots: those placed keep clear of each other, every other label is
    // counted as not shown and found so by the drawer, and the list of
    // those left out stays in the graph's order.
    testgraph t(400, 300);
    grcontext& g = *t;
    setrange(g, 0, 1000, 0, 1000);
    // The first few spread over the right half, the rest crammed into the
    // left quarter.
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
        const double x = i < 60 ? 550 + (i % 6) * 80 : 1 + (i * 37 % 240), y = i < 60 ? 50 + (i / 6) * 95 : 1 + (i * 53 % 997);
        adddot(g, x, y, 1, colBlack);
        addtxt(g, x, y, 2, colBlack, QStringLiteral("p%1").arg(i), true);
    }
    ASSERT_TRUE(drawgraph(g));
    EXPECT_TRUE(stelk::test::textsclear(g));
    EXPECT_TRUE(std::is_sorted(g.labelsleftout.begin(), g.labelsleftout.end()));
    QSet<QString> drawn;
    for (const grtextbox& b : g.drawntexts)
        if (b.text.startsWith(QLatin1Char('p'))) drawn.insert(b.text);
    EXPECT_GT(drawn.size(), 20);
    EXPECT_EQ(drawn.size() + g.textsleftout, n);
    int counted = 0;
    for (std::size_t i = 0; i < g.grobjects.size(); ++i)
        if (g.grobjects[i].otyp == otype::Txt && labelleftout(g, static_cast<int>(i))) {
            ++counted;
            EXPECT_FALSE(drawn.contains(g.grobjects[i].text)) << g.grobjects[i].text.toStdString();
        }
    EXPECT_EQ(counted + drawn.size(), n);
}

TEST(GraphRepel, TwoHundredThousandLabelsOnACrowdKeepTheRules) {
    // A score plot of 200,000 rows: forty points spread over the
    // plot, the rest crowding a spot a few pixels wide, as scores do where
    // outliers stretch the axes; every point a dot with its name. The
    // labels placed stand clear of each other and of every dot but their
    // own, checked against every dot drawn; each spread point shows its
    // name, and every label not drawn is counted as not shown.
    testgraph t(400, 300);
    grcontext& g = *t;
    setrange(g, 0, 1000, 0, 1000);
    const int n = 200000, spread = 40;
    for (int i = 0; i < n; ++i) {
        const double x = i < spread ? 100 + (i % 5) * 200 : 500 + (i * 7 % 97) * 0.1;
        const double y = i < spread ? 60 + (i / 5) * 120 : 400 + (i * 13 % 89) * 0.1;
        adddot(g, x, y, 1, colBlack);
        addtxt(g, x, y, 2, colBlack, QStringLiteral("p%1").arg(i), true);
    }
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    EXPECT_TRUE(stelk::test::textsclear(g));
    std::vector<const grmarkbox*> dots;
    for (const grmarkbox& m : g.drawnmarks)
        if (m.kind == grmarkkind::Symbol && m.source >= 0) dots.push_back(&m);
    ASSERT_EQ(dots.size(), static_cast<std::size_t>(n));
    int drawn = 0;
    QSet<QString> names;
    for (const grtextbox& b : g.drawntexts) {
        if (!b.text.startsWith(QLatin1Char('p')) || b.source < 0) continue;
        ++drawn;
        names.insert(b.text);
        // The label's own dot is the one added just before it.
        for (const grmarkbox* m : dots) {
            const double reach = m->stroke + 2;
            if (m->source == b.source - 1 || !m->box.adjusted(-reach, -reach, reach, reach).intersects(b.box)) continue;
            EXPECT_FALSE(stelk::test::figure::textovermark(b.shape, *m))
                << b.text.toStdString() << " covers the dot of object " << m->source;
        }
    }
    for (int i = 0; i < spread; ++i) EXPECT_TRUE(names.contains(QStringLiteral("p%1").arg(i))) << i;
    EXPECT_EQ(drawn + g.textsleftout, n);
}

// Whether boxes stand clear of the marks, for boxes all over the bitmap
// and beyond its edges, of a pixel to a third of its width, asked about
// together and one by one: the answers are those of every dot and line of
// the graph looked at in turn, inside the plot, in its margins and at the
// bitmap's edges.
TEST(GraphRepel, ClearOfMarksAgreesWithEveryMarkInTurn) {
    testgraph t(400, 300);
    grcontext& g = *t;
    setrange(g, 0, 1000, 0, 1000);
    std::mt19937 gen(20261214u);
    std::uniform_real_distribution<double> world(0, 1000), wx(-20, 420), wy(-20, 320), ww(1, 130), wh(1, 20);
    for (int i = 0; i < 400; ++i) adddot(g, world(gen), world(gen), 1, colBlack);
    // Outlined symbols ink half a pixel past their shape.
    for (int i = 0; i < 100; ++i) addsymbolkind(g, i % 2 ? otype::Circle : otype::Square, world(gen), world(gen), 1, colBlack);
    addline(g, 0, 0, 1000, 1000, 1, colBlack, dashstyle::Solid, -1);
    addline(g, 0, 520, 1000, 480, 3, colBlack, dashstyle::Solid, -1);
    // A text takes no part.
    addtxt(g, 500, 500, 2, colBlack, QStringLiteral("over all"), true);
    std::vector<QRectF> boxes;
    for (int i = 0; i < 600; ++i) boxes.emplace_back(wx(gen), wy(gen), i % 3 ? wh(gen) : ww(gen), wh(gen));
    const std::vector<bool> clear = clearofmarks(g, boxes);
    ASSERT_EQ(clear.size(), boxes.size());
    const QRectF whole(0, 0, 400, 300);
    // A box keeps a quarter pixel off what a symbol inks (its outline
    // stroked half a pixel past its shape): the ink of a text there would
    // touch the symbol.
    auto meets = [](const QRectF& a, const QRectF& b) {
        return std::min(a.right(), b.right()) - std::max(a.left(), b.left()) > -0.25 &&
               std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) > -0.25;
    };
    std::size_t free = 0, inside = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QRectF& b = boxes[i];
        bool expected = whole.adjusted(-0.5, -0.5, 0.5, 0.5).contains(b);
        inside += expected;
        for (const grobject& o : g.grobjects) {
            if (!expected) break;
            if (o.otyp == otype::Line) {
                double x1 = o.x1, y1 = o.y1, x2 = o.x2, y2 = o.y2;
                topixel(g, x1, y1);
                topixel(g, x2, y2);
                if (clipline(x1, y1, x2, y2, 0, 400, 0, 300) && clipline(x1, y1, x2, y2, b.left(), b.right(), b.top(), b.bottom()))
                    expected = false;
            } else if (issymbolkind(o.otyp)) {
                const auto [rx, ry] = pixelreach(g, o);
                const double ink = symbolstroke(o.otyp) / 2;
                double x = o.x1, y = o.y1;
                topixel(g, x, y);
                if ((rx > 0 || ry > 0) && meets(QRectF(x - rx - ink, y - ry - ink, 2 * (rx + ink), 2 * (ry + ink)), b)) expected = false;
            }
        }
        free += expected;
        EXPECT_EQ(clearofmarks(g, {b}).front(), expected) << "box " << i << " alone";
        EXPECT_EQ(clear[i], expected) << "box " << i << " at " << b.x() << ", " << b.y() << " of " << b.width() << " x " << b.height();
    }
    // Both answers are given, inside the bitmap and out of it.
    EXPECT_GT(free, 0u);
    EXPECT_LT(free, inside);
    EXPECT_LT(inside, boxes.size());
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
    // They were placed apart: each drawn or counted, none over another.
    EXPECT_TRUE(stelk::test::textsclear(g));
    EXPECT_EQ(svg.count(QStringLiteral(">L</text>")) + g.textsleftout, 4);
}

TEST(GraphRepel, WhoTakesPart) {
    // One label among others that take no part: switched off, anchored
    // outside the range, or of another text kind away from it. It stands
    // where it stands alone, and the others do not move.
    testgraph alone, among;
    for (testgraph* t : {&alone, &among}) {
        pixelworld(**t);
        labelstartingat(**t, 200, 200);
    }
    grcontext& g = *among;
    labelstartingat(g, 205, 200);
    g.grobjects.back().visible = false;
    addtxt(g, 400, 100, 2, colBlack, QStringLiteral("out"), true);
    addtxtcenter(g, 125, 30, 2, colBlack, QStringLiteral("c"), true);
    repel(alone);
    repel(among);
    EXPECT_EQ(g.grobjects[0].x1, alone->grobjects[0].x1);
    EXPECT_EQ(g.grobjects[0].y1, alone->grobjects[0].y1);
    EXPECT_EQ(g.grobjects[1].x1, g.grobjects[1].x1r);
    EXPECT_EQ(g.grobjects[2].x1, 400);
    EXPECT_EQ(g.grobjects[3].x1, 125);
    // Anchors stay: a second pass gives the same places.
    const double first = g.grobjects[0].x1;
    repel(among);
    EXPECT_DOUBLE_EQ(g.grobjects[0].x1, first);

    // Two labels at one anchor take two places around it.
    testgraph c;
    pixelworld(*c);
    labelstartingat(*c, 150, 150);
    labelstartingat(*c, 150, 150);
    ASSERT_TRUE(drawgraph(*c));
    EXPECT_EQ(stelk::test::drawntexts(*c).count(QStringLiteral("x")), 2);
    EXPECT_TRUE(stelk::test::textsclear(*c));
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

TEST(GraphRepel, LabelsAtTheEdgesStayInsideAndAreDrawn) {
    // Labels anchored on or next to the edges of the plot area, some close
    // together: every one is placed whole inside the plot area and drawn,
    // none over another.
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
    addtxt(g, 319, 200, 2, colBlack, QStringLiteral("right"), true);
    g.repel = 40;
    const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
    for (const grobject& o : g.grobjects) {
        EXPECT_FALSE(isoutside(g, o.x1, o.y1)) << o.text.toStdString();
        EXPECT_TRUE(svg.contains(QLatin1Char('>') + o.text + QStringLiteral("</text>"))) << o.text.toStdString();
    }
    EXPECT_EQ(g.textsleftout, 0);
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
    // Repelled, the label of the top-most site was pushed off the top edge
    // before.
    testgraph t;
    grcontext& g = *t;
    const TarrayD x = dunescores(1), y = dunescores(2);
    QStringList labels;
    for (int i = 1; i <= 20; ++i) labels << QStringLiteral("s%1").arg(i);
    plotlabels(g, x, y, colBlack, labels, true, false);
    autoscale(g, true, true);
    const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
    for (const QString& label : labels)
        EXPECT_TRUE(svg.contains(QLatin1Char('>') + label + QStringLiteral("</text>"))) << label.toStdString();
}

TEST(GraphRepel, LongNamesOfAScoreScatterAreAllShownAsTheirPointsOwn) {
    // The dune scores with a point each and names of 10 to 19 characters,
    // at the size of a score plot (about 450 x 380), with the axes through
    // the origin: every name is shown, none stands nearer to another point
    // than to its own without a leader line, no leader line crosses a text
    // or another, and neither axis runs through a name.
    testgraph t(450, 380);
    grcontext& g = *t;
    g.centerAx = true;
    g.frame = false;
    const TarrayD x = dunescores(1), y = dunescores(2);
    const QStringList names = {"Lake Windermere", "Loch Lomond North", "Esthwaite Water",  "Lake Constance",
                               "Ullswater South", "Derwentwater",      "Bassenthwaite Lake", "Coniston Water",
                               "Lake Geneva West", "Loch Ness Dores",  "Grasmere Inlet",   "Rydal Water Pool",
                               "Crummock Water",  "Buttermere Head",   "Thirlmere Dam",    "Haweswater East",
                               "Wastwater Screes", "Ennerdale Water",  "Loweswater Bay",   "Elterwater Reeds"};
    QStringList symbols;
    for (int i = 0; i < 20; ++i) symbols << QStringLiteral("Dot");
    plotsymbols(g, x, y, 1, symbols, names, TarrayCol(21, colBlack), false);
    plotlabels(g, x, y, colBlack, names, true, false);
    autoscale(g, true, true);
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " left out";
    stelk::test::figureneeds needs;
    needs.ownsize = true;
    const std::vector<stelk::test::figurefault> faults = stelk::test::figurefaults(g, needs);
    const std::set<int> broken = stelk::test::brokenrules(faults);
    for (const int rule : {1, 2, 10, 11}) EXPECT_FALSE(broken.count(rule)) << stelk::test::listfaults(faults);
}

TEST(GraphRepel, LabelsKeepOffTheAxesThroughTheOriginAndTheGrid) {
    // Labels whose first place would lie across an axis through the origin
    // or a grid line take another: no such line runs through a label.
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "axes through the origin");
        testgraph t;
        grcontext& g = *t;
        g.centerAx = !grid;
        g.grid = grid;
        setrange(g, -10, 10, -10, 10);
        // Just left of and below the lines at 0 and at the grid's steps.
        for (int i = 0; i < 5; ++i) {
            const double v = -0.3 + (grid ? 2 * i - 4 : 0), w = -4 + 2 * i;
            adddot(g, v, w, 1, colBlack);
            addtxt(g, v, w, 2, colBlack, QStringLiteral("Site %1").arg(i + 1), true);
            adddot(g, w + 0.5, v, 1, colBlack);
            addtxt(g, w + 0.5, v, 2, colBlack, QStringLiteral("Core %1").arg(i + 1), true);
        }
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        EXPECT_TRUE(g.labelsleftout.empty());
        const std::vector<stelk::test::figurefault> faults = stelk::test::figurefaults(g);
        EXPECT_FALSE(stelk::test::brokenrules(faults).count(11)) << stelk::test::listfaults(faults);
    }
}

TEST(GraphRepel, LabelsOfPointsThatCoincideFanOut) {
    // Ten labels of one point (ten samples alike): those that find no
    // place beside it are led to it by lines that leave the point in
    // different directions; lines from one point do not cross, and all ten
    // are shown.
    testgraph t;
    grcontext& g = *t;
    pixelworld(g);
    adddot(g, 160, 120, 1, colBlack);
    for (int i = 1; i <= 10; ++i) addtxt(g, 160, 120, 2, colBlack, QStringLiteral("sample %1").arg(i), true);
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    EXPECT_TRUE(g.labelsleftout.empty());
    EXPECT_GE(g.labelleaders.size(), 4u);
    const std::vector<stelk::test::figurefault> faults = stelk::test::figurefaults(g);
    for (const int rule : {1, 2, 10, 11}) EXPECT_FALSE(stelk::test::brokenrules(faults).count(rule)) << stelk::test::listfaults(faults);
}

TEST(GraphRepel, LabelsOfPointsAPixelOrTwoApartAreStackedBesideTheirSpot) {
    // Twelve rows nearly alike (rare species, a count or two among zeros)
    // fall within a pixel or two of each other under one blob in a corner
    // of the plot, among a few other points: no leader line leaves one of
    // them without crossing the others, and lines from points a pixel
    // apart cross beside the spot. Their labels stand together in one
    // block beside the spot, read as its points' (one line leads the block
    // where it stands off the spot), and every label is shown.
    struct blobcase {
        const char* what;
        QPointF spot;                // world units, one per pixel
        std::vector<QPointF> others;  // points around it
    };
    const std::vector<blobcase> cases = {
        {"in the lower left corner", {14, 12}, {{40, 14}, {70, 20}, {60, 60}}},
        {"in the middle", {160, 120}, {{185, 122}, {135, 118}, {160, 148}, {162, 92}, {190, 150}, {130, 90}}},
    };
    for (const blobcase& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t;
        grcontext& g = *t;
        pixelworld(g);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> within(-1.2, 1.2);
        QStringList names;
        for (int i = 0; i < 12; ++i) {
            const double x = c.spot.x() + within(random), y = c.spot.y() + within(random);
            adddot(g, x, y, 1, colBlack);
            addtxt(g, x, y, 2, colBlack, QStringLiteral("Globorotalia rarissima %1").arg(i + 1), true);
        }
        for (std::size_t i = 0; i < c.others.size(); ++i) {
            adddot(g, c.others[i].x(), c.others[i].y(), 1, colBlack);
            addtxt(g, c.others[i].x(), c.others[i].y(), 2, colBlack, QStringLiteral("Orbulina %1").arg(i + 1), true);
        }
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " left out";
        stelk::test::figureneeds needs;
        needs.ownsize = true;
        const std::vector<stelk::test::figurefault> faults = stelk::test::figurefaults(g, needs);
        for (const int rule : {1, 2, 10, 11, 15}) EXPECT_FALSE(stelk::test::brokenrules(faults).count(rule)) << stelk::test::listfaults(faults);
    }
}

TEST(GraphRepel, ThirtyTwoLongNamesCrowdingOneCornerAreAllShown) {
    // 32 points with names of 10 to 19 characters crowd the top right
    // part of a 480 x 414 graph whose range is fixed (0 to 100 both ways),
    // a quarter of a name's width apart: beside the points there is room
    // for few of them. Every name is shown, at a smaller type where the size asked
    // for cannot hold them (never below 7 points), those away from their
    // points led to them by lines that cross no text and no other line.
    testgraph t;
    grcontext& g = *t;
    setrange(g, 0, 100, 0, 100);
    const QStringList names = {
        "Lake Windermere",  "Loch Lomond North", "Esthwaite Water",   "Lake Constance",   "Ullswater South",
        "Derwentwater",     "Bassenthwaite Lake", "Coniston Water",   "Lake Geneva West", "Loch Ness Dores",
        "Grasmere Inlet",   "Rydal Water Pool",  "Crummock Water",    "Buttermere Head",  "Thirlmere Dam",
        "Haweswater East",  "Wastwater Screes",  "Ennerdale Water",   "Loweswater Bay",   "Elterwater Reeds",
        "Blea Tarn Moss",   "Devoke Water Fell", "Talkin Tarn",       "Tarn Hows Woods",  "Loch Awe Narrows",
        "Loch Tay Kenmore", "Llyn Tegid Bala",   "Llyn Padarn East",  "Lough Neagh Shore", "Lough Erne Upper",
        "Malham Tarn",      "Semerwater Dale"};
    ASSERT_EQ(names.size(), 32);
    for (int i = 0; i < 32; ++i) {
        // An 8 x 4 lattice, every other row shifted by half a step, 8
        // units (about 35 pixels) apart: far less than a name's width.
        const double x = 41 + 8 * (i % 8) + (i / 8 % 2) * 4, y = 71 + 8 * (i / 8);
        adddot(g, x, y, 1, colBlack);
        addtxt(g, x, y, 2, colBlack, names[i], true);
    }
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " left out";
    EXPECT_GE(g.fontsize, leastfontsize - 1e-3f);
    EXPECT_FALSE(g.labelleaders.empty());
    const std::vector<stelk::test::figurefault> faults = stelk::test::figurefaults(g);
    for (const int rule : {1, 2, 10, 11}) EXPECT_FALSE(stelk::test::brokenrules(faults).count(rule)) << stelk::test::listfaults(faults);
}

TEST(GraphRepel, EveryLabelPlacedIsDrawnClearOfOtherPointsSymbols) {
    // Crowds of outlined symbols whose names reach up (capitals) and down
    // (descenders): the drawer, which keeps two pixels between the inks of
    // texts, draws every label the placement placed (only those it left
    // out are counted in the note), and no label's ink touches a symbol or
    // a text but its own.
    struct crowd {
        unsigned seed;
        int points;
        double spread;
    };
    for (const crowd c : {crowd{1, 30, 1}, crowd{2, 40, 0.6}, crowd{3, 24, 0.4}, crowd{4, 36, 0.8}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        testgraph t(360, 300);
        grcontext& g = *t;
        setrange(g, -1.2, 1.2, -1.2, 1.2);
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int i = 0; i < c.points; ++i) {
            const double x = c.spread * u(random), y = c.spread * u(random);
            addsymbolkind(g, i % 2 ? otype::Circle : otype::Square, x, y, 1, colBlack);
            addtxt(g, x, y, 2, colBlack, QStringLiteral("Jgyq %1 Qpy").arg(i + 1), true);
        }
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        EXPECT_EQ(g.textsleftout, static_cast<int>(g.labelsleftout.size()));
        const std::vector<stelk::test::figurefault> faults = stelk::test::figurefaults(g);
        for (const int rule : {1, 2}) EXPECT_FALSE(stelk::test::brokenrules(faults).count(rule)) << stelk::test::listfaults(faults);
    }
}

TEST(GraphRepel, AGraphKnowsHowManyLabelsItsLastRenderPlaced) {
    // A few dozen labels among thousands of dots (a render drawn on a pool
    // thread) count as few for the graph itself, whichever thread drew it
    // and whatever graph was drawn after it; a graph of a hundred labels
    // does not.
    testgraph few;
    setrange(*few, 0, 100, 0, 100);
    for (int i = 0; i < 2100; ++i) adddot(*few, 60 + (i % 40), 60 + (i / 40) * 0.7, 1, colBlack);
    for (int i = 0; i < 30; ++i) addtxt(*few, 5 + 3 * (i % 10), 5 + 10 * (i / 10), 2, colBlack, QStringLiteral("p%1").arg(i), true);
    ASSERT_TRUE(drawgraph(*few));
    EXPECT_EQ(few->labelsplaced, 30u);
    EXPECT_TRUE(fewlabels(*few));
    testgraph many;
    setrange(*many, 0, 100, 0, 100);
    for (int i = 0; i < 100; ++i) addtxt(*many, i % 10 * 10, i / 10 * 10, 2, colBlack, QStringLiteral("q%1").arg(i), true);
    ASSERT_TRUE(drawgraph(*many));
    EXPECT_FALSE(fewlabels(*many));
    EXPECT_TRUE(fewlabels(*few));
    // Drawn with its labels fixed in place, a graph places none.
    few->fixedlabels = true;
    ASSERT_TRUE(drawgraph(*few));
    EXPECT_EQ(few->labelsplaced, 0u);
}

TEST(GraphRepel, TextsShrinkToTheLeastSizeBeforeLabelsAreLeftOut) {
    // Forty labelled points packed into a small graph: where not even the
    // least size places every label, the graph keeps the least size, which
    // leaves fewer out than the size asked for, and still tells the size
    // asked for.
    testgraph t(220, 160);
    grcontext& g = *t;
    fortystations(g);
    ASSERT_TRUE(drawgraph(g));
    ASSERT_GT(g.textsleftout, 0) << "the case no longer leaves labels out";
    EXPECT_FLOAT_EQ(g.fontsize, leastfontsize);
    EXPECT_FLOAT_EQ(askedfontsize(g), 11);
    const std::size_t atleast = g.labelsleftout.size();
    g.fontsize = 11;
    QPainter canvas(&t.bitmap);
    canvas.setFont(grfont(g));
    repellabels(g, canvas);
    EXPECT_GT(g.labelsleftout.size(), atleast);
}

TEST(GraphRepel, ARenderThatOnlyAsksWhetherTextsFitLeavesTheTypeSizeAsItFoundIt) {
    // The crowd of the test above, shrunk to the least size: a render that
    // only asks whether its texts fit tells that none does, and the graph
    // keeps the size it was drawn at and the size asked for.
    testgraph t(220, 160);
    grcontext& g = *t;
    fortystations(g);
    ASSERT_TRUE(drawgraph(g));
    ASSERT_FLOAT_EQ(g.fontsize, leastfontsize);
    const std::vector<int> leftout = g.labelsleftout;
    {
        const grfitrenders fitonly(g);
        ASSERT_TRUE(drawgraph(g));
        EXPECT_TRUE(labelsneedroom(g));
        EXPECT_FLOAT_EQ(g.fontsize, leastfontsize);
    }
    EXPECT_FLOAT_EQ(askedfontsize(g), 11);
    // Shown again, the graph is drawn as before the question.
    ASSERT_TRUE(drawgraph(g));
    EXPECT_FLOAT_EQ(g.fontsize, leastfontsize);
    EXPECT_EQ(g.labelsleftout, leftout);
    // In a graph four times as large the size asked for fits; the question
    // leaves the graph's size as it was there too.
    testgraph large(880, 640);
    setrange(*large, 0, 10, 0, 10);
    for (const grobject& o : g.grobjects) large->grobjects.push_back(o);
    {
        const grfitrenders fitonly(*large);
        ASSERT_TRUE(drawgraph(*large));
        EXPECT_FALSE(labelsneedroom(*large));
        EXPECT_FLOAT_EQ(large->fontsize, 11);
    }
}

TEST(GraphRepel, ASessionTakesTheLastPassesPlacesOnlyWhileTheObjectsAreThoseItPlaced) {
    // A search over sizes begins with the places of the graph's last
    // render: a point moved since then (its label's anchor with it) has
    // its label placed anew beside its new place, not left where it was.
    testgraph t(430, 340);
    grcontext& g = *t;
    setrange(g, 0, 10, 0, 10);
    for (int i = 0; i < 12; ++i) {
        const double x = 1 + (i % 4) * 0.4, y = 1 + (i / 4) * 0.4;
        adddot(g, x, y, 1, colBlack);
        addtxt(g, x, y, 2, colBlack, QStringLiteral("Site %1").arg(i + 1), true);
    }
    ASSERT_TRUE(drawgraph(g));
    const std::size_t moved = 1;  // the first label; its dot is object 0
    ASSERT_EQ(g.grobjects[moved].otyp, otype::Txt);
    const QPointF before = drawnat(g, moved);
    // The same objects: the session takes the places, the same as before.
    {
        const labelplacements session(g, true);
        ASSERT_TRUE(drawgraph(g));
        EXPECT_EQ(drawnat(g, moved), before);
    }
    for (const std::size_t i : {moved - 1, moved}) {
        g.grobjects[i].x1r = g.grobjects[i].x1 = 8.5;
        g.grobjects[i].y1r = g.grobjects[i].y1 = 8.5;
    }
    double ax = 8.5, ay = 8.5;
    topixel(g, ax, ay);
    {
        const labelplacements session(g, true);
        ASSERT_TRUE(drawgraph(g));
        const QPointF now = drawnat(g, moved);
        EXPECT_LT(std::hypot(now.x() - ax, now.y() - ay), 40) << "the label stayed at " << before.x() << ", " << before.y();
    }
}

TEST(GraphRepel, NamesArePlacedBeforeTheLabelsOfPoints) {
    // A biplot's variable named at the tip of its arrow among a crowd of
    // labelled points listed before it: the name takes its place first.
    testgraph t(300, 240);
    grcontext& g = *t;
    setrange(g, -5, 5, -5, 5);
    for (int i = 0; i < 50; ++i) {
        const double x = 1 + 0.15 * (i % 10), y = 1 + 0.3 * (i / 10);
        adddot(g, x, y, 1, colBlack);
        addtxt(g, x, y, 2, colBlack, QStringLiteral("Site %1").arg(i + 1), true);
    }
    addbiplotarrow(g, 1.7, 1.6, 1, 0xFF008000u, 0xFF0000FFu, QStringLiteral("Conductivity"));
    const int name = static_cast<int>(g.grobjects.size()) - 1;
    ASSERT_TRUE(txtname(g.grobjects.back()));
    QPainter canvas(&t.bitmap);
    canvas.setFont(grfont(g));
    drawgraph(g);
    repellabels(g, canvas);
    EXPECT_FALSE(g.labelsleftout.empty()) << "the crowd leaves no label out";
    EXPECT_FALSE(labelleftout(g, name));
}

TEST(GraphRepel, ACrowdedTriplotKeepsEveryVariablesName) {
    // A dozen short arrows whose names end among a tight crowd of labelled
    // sites, with species far out that stretch the ranges: the points'
    // labels are thinned, each name keeps its place, and no label stands
    // on a line nor is led along one (the figure check's rules 9, 11, 15).
    struct crowd {
        int seed, sites, arrows;
        QSize box;
    };
    // The crowd of seed 8 (ten arrows among thirty sites in 440 x 340)
    // fenced in one name with the leader lines of the others; those of
    // seeds 6 and 8 left one out, or led it too far, once the note below
    // the plot took its line.
    for (const crowd c : {crowd{2, 40, 12, {440, 340}}, crowd{4, 30, 10, {400, 340}}, crowd{5, 35, 11, {440, 380}},
                          crowd{6, 40, 12, {360, 340}}, crowd{8, 30, 10, {440, 340}}, crowd{9, 35, 11, {360, 380}}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        testgraph t(c.box.width(), c.box.height());
        grcontext& g = *t;
        g.axes = true;
        g.centerAx = true;
        g.frame = false;
        std::mt19937 random(static_cast<unsigned>(c.seed));
        std::normal_distribution<double> z(0, 1);
        std::uniform_real_distribution<double> u(0, 1);
        auto name = [&](const char* stem, int i) {
            QString s = QString::fromLatin1(stem);
            for (int k = 0, n = 4 + static_cast<int>(random() % 14); k < n; ++k) s += QChar('a' + static_cast<int>(random() % 26));
            return s + QString::number(i);
        };
        for (int i = 0; i < c.sites; ++i) {
            const double x = 0.3 * z(random), y = 0.3 * z(random);
            adddot(g, x, y, 1, colBlack);
            addtxt(g, x, y, 2, colBlack, name("S", i), true);
        }
        for (int i = 0; i < 6; ++i) {
            const double a = 6.283 * u(random);
            adddot(g, 3.5 * std::cos(a), 3 * std::sin(a), 1, 0xFF0000FFu);
            addtxt(g, 3.5 * std::cos(a), 3 * std::sin(a), 2, 0xFF0000FFu, QStringLiteral("Species %1").arg(i + 1), true);
        }
        for (int i = 0; i < c.arrows; ++i) {
            const double a = 6.283 * u(random), r = 0.2 + 0.5 * u(random);
            addbiplotarrow(g, r * std::cos(a), r * std::sin(a), 1, 0xFF008000u, 0xFF0000FFu, name("Var ", i));
        }
        autoscale(g, true, true);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        EXPECT_FALSE(g.labelsleftout.empty()) << "the crowd leaves no label out";
        for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
            EXPECT_TRUE(f.rule != 9 && f.rule != 11 && f.rule != 15) << "rule " << f.rule << ": " << f.what;
    }
}

TEST(GraphRepel, AShortArrowsNameUnderACrowdIsLedAheadOffItsLine) {
    // Arrows of nearly no length at the centre of a cloud of 1,500
    // labelled points (more than the rings are searched for, for points'
    // labels): each name is shown, its leader line leaving the tip ahead
    // of the arrow at 20 to 60 degrees off its line, neither in line with
    // it (a longer arrow) nor aside or back (an arrow of another way).
    testgraph t(480, 360);
    grcontext& g = *t;
    std::mt19937 random(11);
    std::normal_distribution<double> z(0, 1);
    for (int i = 0; i < 1500; ++i) {
        const double x = 0.3 * z(random), y = 0.3 * z(random);
        adddot(g, x, y, 1, colBlack);
        addtxt(g, x, y, 2, colBlack, QStringLiteral("S%1").arg(i + 1), true);
    }
    const std::vector<std::pair<QPointF, QString>> arrows = {
        {{0.004, 0.003}, QStringLiteral("Temperature")}, {{-0.002, 0.004}, QStringLiteral("Wind")}, {{0.001, -0.003}, QStringLiteral("pH")}};
    std::vector<int> names;
    for (const auto& [tip, name] : arrows) {
        addbiplotarrow(g, tip.x(), tip.y(), 1, 0xFF008000u, 0xFF008000u, name);
        names.push_back(static_cast<int>(g.grobjects.size()) - 1);
    }
    autoscale(g, true, true);
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    for (std::size_t a = 0; a < arrows.size(); ++a) {
        SCOPED_TRACE(arrows[a].second.toStdString());
        EXPECT_FALSE(labelleftout(g, names[a]));
        double fx = 0, fy = 0, tx = arrows[a].first.x(), ty = arrows[a].first.y();
        topixel(g, fx, fy);
        topixel(g, tx, ty);
        const QLineF arrow(QPointF(fx, fy), QPointF(tx, ty));
        const auto leader = std::find_if(g.drawnmarks.begin(), g.drawnmarks.end(), [&](const grmarkbox& m) {
            return m.kind == grmarkkind::Leader && m.source == names[a];
        });
        ASSERT_NE(leader, g.drawnmarks.end()) << "no leader line leads the name out of the crowd";
        const QLineF line(leader->shape.front(), leader->shape.back());
        const double off = std::min(arrow.angleTo(line), line.angleTo(arrow));
        EXPECT_GE(off, 19);
        EXPECT_LE(off, 61);
    }
    for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
        EXPECT_TRUE(f.rule != 2 && f.rule != 9 && f.rule != 11 && f.rule != 15) << "rule " << f.rule << ": " << f.what;
}

TEST(GraphRepel, AGivenUpRenderStopsThePlacement) {
    // Placing labels is a long step of a render: a render given up (a newer
    // plot replaces it) ends there, not after every untangling round.
    testgraph t(480, 360);
    grcontext& g = *t;
    setrange(g, 0, 1, 0, 1);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 150; ++i) {
        const double x = 0.45 + 0.1 * u(random), y = 0.45 + 0.1 * u(random);
        adddot(g, x, y, 1, colBlack);
        addtxt(g, x, y, 2, colBlack, QStringLiteral("Sample %1").arg(i + 1), true);
    }
    drawgraph(g);
    QPainter canvas(&t.bitmap);
    canvas.setFont(grfont(g));
    std::atomic<bool> stop{true};
    grrenderstop giveup(stop);
    EXPECT_THROW(repellabels(g, canvas), ComputationStopped);
}

TEST(GraphRepel, PointsSqueezedOntoOneSpotByFarOutliersAreAllLabelled) {
    // A few values a thousand times the rest squeeze the other points onto
    // one spot of a few pixels, whatever the size of the graph: beside
    // each point and on the rings around it there is room for a few of
    // their labels only, as each ring's room is taken by the labels of the
    // points beside it. Every label is shown all the same, its own point's
    // by a leader line that crosses no text and no other leader line and
    // reaches no further than a quarter of the plot's shorter side, in a
    // graph of the size that such a crowd asks of its window (the window
    // grows its graph and scrolls, see forms/graphplace.h).
    struct squeeze {
        const char* what;
        int points;
        std::vector<QPointF> outliers;
        int width, height;
    };
    const std::vector<squeeze> cases = {
        {"a crowd at the foot, outliers above either side", 30, {{-1500, 1400}, {1300, 1200}}, 900, 760},
        {"a crowd in a corner, outliers above and right", 20, {{1100, 900}, {700, 1500}, {1400, 300}}, 900, 900},
    };
    for (const squeeze& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t(c.width, c.height);
        grcontext& g = *t;
        const int count = c.points + static_cast<int>(c.outliers.size());
        TarrayD x(static_cast<std::size_t>(count) + 1), y(static_cast<std::size_t>(count) + 1);
        QStringList names;
        for (int i = 1; i <= count; ++i) {
            // The crowd spreads over 1 to 3 units both ways.
            const bool far = i <= static_cast<int>(c.outliers.size());
            x[i] = far ? c.outliers[static_cast<std::size_t>(i - 1)].x() : 1 + 2 * std::fmod(0.618034 * i, 1.0);
            y[i] = far ? c.outliers[static_cast<std::size_t>(i - 1)].y() : 1 + 2 * std::fmod(0.414214 * i, 1.0);
            names << QStringLiteral("Site %1").arg(i);
        }
        plotxy(g, x, y, colBlack, false);
        plotlabels(g, x, y, colBlack, names, true, false);
        autoscale(g, true, true);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " of " << count << " left out";
        // Squeezed within a pixel or two, the crowd's points coincide: its
        // labels stand together in blocks beside their spots (each block
        // led to its spot by one line where it stands off it) rather than
        // each led out on a line of its own; the figure check reads each
        // block as its spot's (rule 10 below).
        stelk::test::figureneeds needs;
        needs.ownsize = true;
        const std::vector<stelk::test::figurefault> faults = stelk::test::figurefaults(g, needs);
        const std::set<int> broken = stelk::test::brokenrules(faults);
        for (const int rule : {1, 2, 10, 11, 15}) EXPECT_FALSE(broken.count(rule)) << "rule " << rule << "\n" << stelk::test::listfaults(faults);
    }
}

TEST(GraphRepel, LabelsLedOutOfATightCrowdTakeTheNearerPlaces) {
    // Thirty labelled points in a tight crowd left of the middle and six
    // spread over a 480 x 414 graph: most of the crowd's labels are led
    // out of it. The first placement led the last of them to whatever
    // free place their turn left, out to the rings' reach (a quarter of
    // the plot's shorter side, 0.19 to 0.23 of it here); the labels
    // placed before held the nearer places, beside their own points or on
    // shorter rings (75 to 88 pixels of 386 in these four, in the
    // program's own type). After those places are traded the longest
    // leader line is a fifth to a third shorter (52 to 69 pixels), within
    // 0.18 of the shorter side, where a reader still follows it at a
    // glance, with no label left out, none meeting another and no leader
    // line crossing another or a text.
    for (const unsigned seed : {8u, 9u, 18u, 30u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        testgraph t(480, 414);
        grcontext& g = *t;
        std::mt19937 random(seed);
        std::normal_distribution<double> z(0, 1);
        std::uniform_real_distribution<double> u(-1, 1);
        const QStringList stems = {"Wyn", "Islis", "Lunhaven", "Stomouth", "Gul", "Treock", "Brye", "Polmouth Sound", "Ash", "Falvik"};
        for (int i = 0; i < 36; ++i) {
            const bool crowd = i < 30;
            const double x = crowd ? -0.3 + 0.2 * z(random) : u(random), y = crowd ? 0.1 + 0.2 * z(random) : u(random);
            adddot(g, x, y, 1, colBlack);
            addtxt(g, x, y, 2, colBlack, QStringLiteral("%1 %2").arg(stems[i % 10]).arg(i + 1), true);
        }
        setrange(g, -1.1, 1.1, -1.1, 1.1);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " left out";
        double longest = 0;
        for (const grmarkbox& m : g.drawnmarks)
            if (m.kind == grmarkkind::Leader && m.shape.size() >= 2)
                longest = std::max(longest, QLineF(m.shape.front(), m.shape.back()).length());
        const QRectF plot = stelk::test::figure::plotrect(g);
        EXPECT_GT(g.labelleaders.size(), 8u);
        EXPECT_LE(longest, 0.18 * std::min(plot.width(), plot.height()));
        const std::vector<stelk::test::figurefault> faults = stelk::test::figurefaults(g);
        for (const int rule : {1, 2, 10, 11, 15}) EXPECT_FALSE(stelk::test::brokenrules(faults).count(rule)) << stelk::test::listfaults(faults);
    }
}
