#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "graph/graxes.h"
#include "graph/grbuilders.h"
#include "graph/grformat.h"
#include "graph/grmapping.h"
#include "graph/grscale.h"
#include "graph/grtextdraw.h"
#include "graph/grtexts.h"
#include "graph/grlines.h"
#include "graph/grrecord.h"
#include "grdrawtest.h"
#include "support/figurecheck.h"

using namespace stelk;
using stelk::test::drawlast;
using stelk::test::pixelgraph;

namespace {
constexpr TColor red = 0xFFFF0000u;

// The metrics of the graph's font on its bitmap, as its drawers measure.
QFontMetricsF canvasmetrics(grcontext& g) {
    QPainter p(g.bitmap);
    p.setFont(grfont(g));
    return QFontMetricsF(p.font(), p.device());
}

double number(const QString& text, const QString& pattern) {
    const auto m = QRegularExpression(pattern).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : -1e300;
}
}  // namespace

TEST(GraphTexts, AddersKeepTheAnchor) {
    pixelgraph t;
    addtxt(*t, 3, 4, 2, red, QStringLiteral("a"), false);
    const grobject& o = t->grobjects.back();
    EXPECT_EQ(o.otyp, otype::Txt);
    EXPECT_EQ(o.x1r, 3);
    EXPECT_EQ(o.y1r, 4);
    EXPECT_EQ(o.x2, 3);
    EXPECT_FALSE(o.visible);
    addtoplabel(*t, 2.5, 4, 10, red, QStringLiteral("c"));
    EXPECT_EQ(t->grobjects.back().x1, 2.5);
    EXPECT_EQ(t->grobjects.back().x2, 4);
    addtxtcenter(*t, MISSING, 4, 2, red, QStringLiteral("a"), true);
    addtxtrot(*t, 1, MISSING, 2, 0, red, QStringLiteral("a"));
    EXPECT_EQ(t->grobjects.size(), 2u);
}

TEST(GraphTexts, HorizontalKinds) {
    pixelgraph t;
    grcontext& g = *t;
    // The files set each text on the baseline the canvas draws it on: its
    // box is a line high, centred on the point.
    const QFontMetricsF fm = canvasmetrics(g);
    const QString baseline = grnum(100 - fm.height() / 2 + fm.ascent());
    const QString pdfbaseline = grnum(400 - (100 - fm.height() / 2 + fm.ascent()));
    const QString text = QStringLiteral("a<b & c");
    addtxtright(g, 120, 300, 1, red, text, true);  // pixel (200, 100)
    auto out = drawlast(g);
    EXPECT_EQ(out.svg, QStringList({QStringLiteral(R"x(<text x="200" y="%1" font-size="11" fill="rgb(255,0,0)" font-family="Arial" text-anchor="end">a&#60;b &#38; c</text>)x").arg(baseline)}));
    // PDF at (X - w, the baseline); the text itself unescaped.
    ASSERT_EQ(out.pdf.size(), 1);
    EXPECT_TRUE(out.pdf[0].startsWith(QStringLiteral("1 0 0 rg BT /F1 11 Tf %1 %2 Td (a<b & c)Tj ET ")
                                          .arg(grnum(200 - fm.horizontalAdvance(text)), pdfbaseline)))
        << out.pdf[0].toStdString();

    addtxtcenter(g, 120, 300, 1, red, QStringLiteral("f(x)"), true);
    out = drawlast(g);
    EXPECT_EQ(out.svg, QStringList({QStringLiteral(R"x(<text x="200" y="%1" font-size="11" fill="rgb(255,0,0)" font-family="Arial" text-anchor="middle">f(x)</text>)x").arg(baseline)}));
    EXPECT_TRUE(out.pdf.value(0).endsWith(QStringLiteral(" %1 Td (f\\(x\\))Tj ET ").arg(pdfbaseline)));

    addtxt(g, 120, 300, 1, red, text, true);
    out = drawlast(g);
    ASSERT_EQ(out.svg.size(), 1);
    const auto m = QRegularExpression(
                       R"x(^<text x="200" y="([0-9.]+)" font-size="11" fill="rgb\(255,0,0\)" font-family="Arial">a&#60;b &#38; c</text>$)x")
                       .match(out.svg[0]);
    ASSERT_TRUE(m.hasMatch()) << out.svg[0].toStdString();
    EXPECT_EQ(m.captured(1), baseline);
    EXPECT_TRUE(out.pdf.value(0).contains(QStringLiteral(" Tf 200 ")));

    // Invisible: stored, not drawn. Colours off: black.
    addtxt(g, 120, 300, 1, red, text, false);
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
    g.colors = false;
    addtxtcenter(g, 120, 300, 1, red, text, true);
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).contains(QStringLiteral("fill=\"rgb(0,0,0)\"")));
    EXPECT_TRUE(out.pdf.value(0).startsWith(QStringLiteral("0 0 0 rg ")));
}

TEST(GraphTexts, LogarithmsOnlyForTxt) {
    pixelgraph t;
    grcontext& g = *t;
    g.logx = true;
    g.xscalestart = 0;
    g.xscaleend = 4;  // 80 pixels per decade
    setscale(g);
    addtxt(g, 100, 300, 1, red, QStringLiteral("a"), true);
    EXPECT_TRUE(drawlast(g).svg.value(0).startsWith(QStringLiteral("<text x=\"240\" ")));
    addtxtcenter(g, 100, 300, 1, red, QStringLiteral("a"), true);
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
    addtxtrot(g, 100, 300, 1, 0, red, QStringLiteral("a"));
    EXPECT_TRUE(drawlast(g).svg.isEmpty());
}

TEST(GraphTexts, RotatedTextSvgAndPdf) {
    pixelgraph t;
    grcontext& g = *t;
    QPainter m(g.bitmap);
    m.setFont(grfont(g));
    const double a = QFontMetricsF(m.font(), m.device()).ascent();
    m.end();
    // The files start the text on the canvas's baseline: an ascent below
    // the box's top-left corner (50, 60), turned with the box.
    struct {
        double angle;
        QString svg, pdf;
    } cases[] = {
        {-90, QStringLiteral(R"x(<text transform="translate(%1,60),rotate(-90)" font-size="11" fill="rgb(0,0,0)" font-family="Arial">T(1)</text>)x").arg(grnum(50 + a)),
         QStringLiteral("0 0 0 rg BT /F1 11 Tf 0 1 -1 0 %1 340 Tm 0 0 Td (T\\(1\\))Tj ET ").arg(grnum(50 + a))},
        {0, QStringLiteral(R"x(<text transform="translate(50,%1),rotate(0)" font-size="11" fill="rgb(0,0,0)" font-family="Arial">T(1)</text>)x").arg(grnum(60 + a)),
         QStringLiteral("0 0 0 rg BT /F1 11 Tf 1 0 -0 1 50 %1 Tm 0 0 Td (T\\(1\\))Tj ET ").arg(grnum(400 - 60 - a))},
    };
    for (const auto& c : cases) {
        g.svgfile.clear();
        g.pdfw = pdfwriterstate();
        g.svg = g.pdf = true;
        {
            QPainter p(g.bitmap);
            p.setFont(grfont(g));
            const QTransform before = p.worldTransform();
            rotatedtext(g, p, 50, 60, c.angle, QStringLiteral("T(1)"), colBlack);
            EXPECT_EQ(p.worldTransform(), before);
        }
        g.svg = g.pdf = false;
        EXPECT_EQ(stelk::test::splitcrlf(g.svgfile.bytes()), QStringList({c.svg}));
        EXPECT_EQ(stelk::test::splitcrlf(g.pdfw.content), QStringList({c.pdf}));
    }
}

TEST(GraphTexts, RotatedKindsAndEdgeLabels) {
    pixelgraph t;
    grcontext& g = *t;
    g.fontsize = 9.3f;
    addtxtrot(g, 120, 300, 1, 0, red, QStringLiteral("r"));
    auto out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).contains(QStringLiteral("rotate(-90)\" font-size=\"9.30000019073486\"")));
    EXPECT_TRUE(out.pdf.value(0).contains(QStringLiteral("/F1 9.30000019073486 Tf 0 1 -1 0 ")));
    g.fontsize = 11;

    // Top label: slot 2.5 of 5 on a 480-pixel bitmap with margin 80 stands at
    // 2.5 * 64 + 80 = 240 (less half the text height, turned by 90 degrees),
    // in a top margin that holds it (an edge label with no room is not
    // drawn at all).
    g.ymargin = 80;
    setscale(g);
    g.vertfontrotation = 0;
    addtoplabel(g, 2.5, 4, 10, red, QStringLiteral("c"));
    out = drawlast(g);
    EXPECT_TRUE(out.svg.value(0).startsWith(QStringLiteral("<text transform=\"translate(240,"))) << out.svg.value(0).toStdString();
    g.vertfontrotation = 90;
    out = drawlast(g);
    EXPECT_LT(number(out.svg.value(0), R"x(translate\(([0-9.]+),)x"), 250);

    // Edge labels are drawn by the render pass only in layer 10.
    g.grobjects.clear();
    addtoplabel(g, 0.5, 0, 10, red, QStringLiteral("top"));
    addrightlabel(g, 0.5, 0, 3, red, QStringLiteral("right"));
    g.axes = false;
    const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
    EXPECT_TRUE(svg.contains(QStringLiteral(">top</text>")));
    EXPECT_FALSE(svg.contains(QStringLiteral(">right</text>")));
    // After the clip group closes.
    EXPECT_GT(svg.indexOf(QStringLiteral(">top</text>")), svg.indexOf(QStringLiteral("</g>")));
}

namespace {

// A graph of the unit square without frame or axes, its texts drawn where
// their window puts them.
void opengraph(grcontext& g) {
    g.axes = false;
    g.frame = false;
    stelk::test::askmargins(g, 20);
    stelk::test::setrange(g, 0, 10, 0, 10);
}

const grtextbox* drawnnamed(const grcontext& g, const QString& text) {
    for (const grtextbox& t : g.drawntexts)
        if (t.text == text) return &t;
    return nullptr;
}

}  // namespace

TEST(GraphTexts, ATurnedTextPinnedAtItsMiddleIsCentredOnItsPoint) {
    // Pin 0 starts the text (reading upwards) 2 pixels above its point;
    // any other pin centres it there, whole or shortened.
    stelk::test::testgraph t;
    grcontext& g = *t;
    opengraph(g);
    addtxtrot(g, 3, 5, 1, 0, colBlack, QStringLiteral("started"));
    addtxtrot(g, 7, 5, 1, 1, colBlack, QStringLiteral("centred"));
    ASSERT_TRUE(drawgraph(g));
    double x = 5, y = 5;
    topixel(g, x, y);
    const grtextbox* started = drawnnamed(g, QStringLiteral("started"));
    const grtextbox* centred = drawnnamed(g, QStringLiteral("centred"));
    ASSERT_TRUE(started && centred);
    EXPECT_NEAR(started->box.bottom(), y - 2, 2);
    EXPECT_NEAR(centred->box.center().y(), y, 1);
    EXPECT_GT(centred->box.height(), 3 * centred->box.width());  // turned
}

TEST(GraphTexts, ALabelTiedToAMarkSlidesToAFreeLineWithItsLeader) {
    // Fixed labels: one tied to a mark elsewhere (its anchor apart from its
    // place) moves a line off a text in its way and is joined to its mark;
    // an untied one in the same place gives way (shortened or left out).
    for (const bool tied : {true, false}) {
        stelk::test::testgraph t;
        grcontext& g = *t;
        opengraph(g);
        g.fixedlabels = true;
        addtxtcenter(g, 5, 5, 1, colBlack, QStringLiteral("In the way"), true);
        addtxt(g, 4, 5, 2, colBlack, QStringLiteral(" Globigerina bulloides"), true);
        if (tied) g.grobjects.back().x1r = 3;
        const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
        const grtextbox* way = drawnnamed(g, QStringLiteral("In the way"));
        const grtextbox* label = drawnnamed(g, QStringLiteral(" Globigerina bulloides"));
        ASSERT_NE(way, nullptr);
        EXPECT_EQ(svg.contains(QStringLiteral("stroke-width=\"0.5\"")), tied) << tied;
        if (!tied) {
            EXPECT_EQ(label, nullptr);
            continue;
        }
        ASSERT_NE(label, nullptr);
        // Clear of the text in its way by a blank, within two lines of its
        // place.
        EXPECT_FALSE(label->box.adjusted(-1, -1, 1, 1).intersects(way->box));
        EXPECT_LT(std::fabs(label->box.center().y() - way->box.center().y()), 2.5 * way->box.height() + 4);
    }
}

// Values standing on lines drawn for the eye (a grid's values on its
// lines) each step off their line; the lines are found once per render, at
// that render's own scale, so that a graph drawn at one size and then at
// another places its values as one drawn only at the second, every value
// drawn and none crossed by a line.
TEST(GraphTexts, ValuesOnGuidesStepOffThemAtEachRendersScale) {
    auto build = [](grcontext& g) {
        opengraph(g);
        g.fixedlabels = true;
        const std::size_t from = g.grobjects.size();
        for (int k = 1; k <= 4; ++k) {
            addline(g, 0, 2 * k, 10, 2 * k, 0, 0xFF808080u, dashstyle::Solid, -1);
            addline(g, 2 * k, 0, 2 * k, 10, 0, 0xFF808080u, dashstyle::Solid, -1);
        }
        markguides(g, from);
        for (int i = 1; i <= 5; ++i)
            for (int k = 1; k <= 4; ++k) addtxtcenter(g, 2 * i - 1, 2 * k, 1, colBlack, QString::number(10 * i + k), true);
    };
    stelk::test::testgraph once(360, 320), twice(480, 414);
    build(*once);
    build(*twice);
    ASSERT_TRUE(drawgraph(*twice));
    twice.bitmap = QImage(360, 320, QImage::Format_ARGB32_Premultiplied);
    setscale(*twice);
    ASSERT_TRUE(stelk::test::renderrecorded(*twice));
    ASSERT_TRUE(stelk::test::renderrecorded(*once));
    ASSERT_EQ(twice->drawntexts.size(), 20u);
    ASSERT_EQ(once->drawntexts.size(), twice->drawntexts.size());
    for (std::size_t i = 0; i < once->drawntexts.size(); ++i) {
        EXPECT_EQ(twice->drawntexts[i].text, once->drawntexts[i].text);
        EXPECT_EQ(twice->drawntexts[i].box, once->drawntexts[i].box) << once->drawntexts[i].text.toStdString();
    }
    for (const stelk::test::figurefault& f : stelk::test::figurefaults(*twice))
        EXPECT_NE(f.rule, 11) << f.what;
}

// The ticks of axes through the origin are guides too, and how many an axis
// carries depends on the size of its labels: a value drawn in one font
// steps off the ticks that font's axis has, also when a value in another
// font was placed before it in the same pass (whose axis has fewer ticks).
TEST(GraphTexts, AValueStepsOffTheTicksOfItsOwnFontSize) {
    stelk::test::testgraph t(480, 400);
    grcontext& g = *t;
    g.axes = true;
    g.centerAx = true;
    g.ymargin = 0;
    g.mintick2 = 30;
    stelk::test::setrange(g, -200, 200, 0, 400);
    QFont small = grfont(g), large = grfont(g);
    large.setPointSizeF(small.pointSizeF() * 4);
    const QFontMetricsF fmsmall(small, g.bitmap), fmlarge(large, g.bitmap);
    const std::vector<axistick> fine = axisticks(g, false, fmsmall), coarse = axisticks(g, false, fmlarge);
    ASSERT_GT(fine.size(), coarse.size());
    // A tick of the small font's axis that the large font's lacks.
    const auto lone = std::find_if(fine.begin(), fine.end(), [&](const axistick& f) {
        return std::none_of(coarse.begin(), coarse.end(), [&](const axistick& c) { return c.value == f.value; });
    });
    ASSERT_NE(lone, fine.end());
    // "7" left of the vertical axis, clear of it but across the tick's
    // 5 pixels; the large value stands apart, up the axis.
    double ax = 0, ay = 0;
    topixel(g, ax, ay);
    const double halfwidth = fmsmall.horizontalAdvance(QStringLiteral("7")) / 2;
    const double x = (ax - 2.5 - halfwidth - g.xmargin) / g.scalex + g.xscalestart;
    addtxtcenter(g, 150, 350, 2, colBlack, QStringLiteral("40"), true);
    addtxtcenter(g, x, lone->value, 2, colBlack, QStringLiteral("7"), true);
    auto place = [&](bool largefirst) {
        // As a render does: texts recorded within the bitmap, no guides known.
        g.drawntexts.clear();
        g.guidelinesofrender.clear();
        g.textarea = QRectF(0, 0, g.bitmap->width(), g.bitmap->height());
        QPainter canvas(g.bitmap);
        if (largefirst) {
            canvas.setFont(large);
            drawtxtcenter(g, 0, canvas);
        }
        canvas.setFont(small);
        drawtxtcenter(g, 1, canvas);
        EXPECT_FALSE(g.drawntexts.empty());
        return g.drawntexts.empty() ? QRectF() : g.drawntexts.back().box;
    };
    const QRectF alone = place(false), after = place(true);
    // Alone it moved off the tick at its anchor; after the large value it
    // moves the same way.
    double px = x, py = lone->value;
    topixel(g, px, py);
    EXPECT_GT(std::fabs(alone.center().y() - py) + std::fabs(alone.center().x() - px), 1.0);
    EXPECT_EQ(after, alone);
}

// A name set outward of its point (the end of a spoke, the rim of a round
// grid) stands wholly beyond the line through the point across its
// direction, whatever the direction and the name's width, so that nothing
// inside the circle through the point reaches it; straight above, below or
// beside the point it is centred on the direction. The render widens a
// fitted range by what the name needs on each side.
TEST(GraphTexts, AnOutwardNameStandsBeyondItsPointInItsDirection) {
    pixelgraph t;
    grcontext& g = *t;
    const QFontMetricsF fm = canvasmetrics(g);
    const QPointF at(200, 200);  // pixel (280, 200)
    for (const QString& text : {QStringLiteral("0"), QStringLiteral("Stephanodiscus parvus")})
        for (int degrees = 0; degrees < 360; degrees += 15) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(degrees));
            const double a = degrees * std::numbers::pi / 180;
            addtxtoutward(g, at.x(), at.y(), a, 1, red, text);
            const auto out = drawlast(g);
            ASSERT_EQ(out.svg.size(), 1);
            ASSERT_TRUE(out.svg[0].contains(QStringLiteral("text-anchor=\"middle\"")));
            const double cx = number(out.svg[0], R"x(x="([-0-9.]+)")x");
            const double top = number(out.svg[0], R"x(y="([-0-9.]+)")x") - fm.ascent();
            const double w = fm.horizontalAdvance(text), h = fm.height();
            const QPointF u(std::cos(a), -std::sin(a)), pixel(280, 200);
            double nearest = 1e300;
            for (const QPointF& q : {QPointF(cx - w / 2, top), QPointF(cx + w / 2, top), QPointF(cx - w / 2, top + h),
                                     QPointF(cx + w / 2, top + h)})
                nearest = std::min(nearest, QPointF::dotProduct(q - pixel, u));
            EXPECT_GE(nearest, 2.5);
            EXPECT_LE(nearest, 3.5);
            if (degrees % 180 == 90) {
                EXPECT_NEAR(cx, 280, 0.01);
            }
            if (degrees % 180 == 0) {
                EXPECT_NEAR(top + h / 2, 200, 0.01);
            }
        }

    // A range fitted to the point is widened to hold the name beside it.
    grcontext& f = *t;
    f.grobjects.clear();
    addtxtoutward(f, 100, 100, 0, 1, red, QStringLiteral("Stephanodiscus parvus"));
    f.xscalestart = f.autoset[0] = f.autofit[0] = 0;
    f.xscaleend = f.autoset[1] = f.autofit[1] = 100;
    f.yscalestart = f.autoset[2] = f.autofit[2] = 0;
    f.yscaleend = f.autoset[3] = f.autofit[3] = 100;
    f.autoscaled = true;
    setscale(f);
    padsymbols(f, &fm);
    const double pixels = f.xscaleend > 100 ? (f.xscaleend - 100) * f.width / (f.xscaleend - f.xscalestart) : 0;
    EXPECT_GE(pixels, 3 + fm.horizontalAdvance(QStringLiteral("Stephanodiscus parvus")));
    EXPECT_EQ(f.xscalestart, 0);
}

// A value with places of its own (a radar ring's value) stands at the first
// of them where no data line and no guide runs through it, at the size
// drawn; where every place is crossed it is left out and counted in the
// note, never drawn over the data.
TEST(GraphTexts, AValueTakesTheFirstOfItsPlacesThatTheDataLeaveClear) {
    struct {
        const char* what;
        std::vector<QPointF> places;  // after its own point (5, 5)
        int takes;                    // the place it stands at: 0 its own, -1 none
    } cases[] = {
        {"own place clear", {}, 0},
        {"own place under the data, the next one clear", {{1.5, 1.5}}, 1},
        {"both first places under the data", {{6, 4}, {1.5, 8.5}}, 2},
        {"every place under the data", {{4, 6}, {6.5, 3.5}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stelk::test::testgraph t(360, 320);
        grcontext& g = *t;
        opengraph(g);
        g.fixedlabels = true;
        // A block of data lines a few pixels apart over (3..7, 3..7), except
        // in the first case, and a guide through the value's own point.
        if (c.takes != 0)
            for (double y = 3; y <= 7.001; y += 0.15) addline(g, 3, y, 7, y, 0, red, dashstyle::Solid, -1);
        const std::size_t guide = g.grobjects.size();
        addline(g, 0, 5, 10, 5, 0, 0xFF808080u, dashstyle::Solid, -1);
        markguides(g, guide);
        const std::size_t value = g.grobjects.size();
        addtxtvalue(g, 5, 5, c.places, 1, colBlack, QStringLiteral("42"));
        ASSERT_EQ(g.grobjects.size(), value + 1);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        const grtextbox* drawn = drawnnamed(g, QStringLiteral("42"));
        if (c.takes < 0) {
            EXPECT_EQ(drawn, nullptr);
            EXPECT_EQ(g.textsleftout, 1);
        } else {
            ASSERT_NE(drawn, nullptr);
            EXPECT_EQ(g.textsleftout, 0);
            QPointF at = c.takes == 0 ? QPointF(5, 5) : c.places[static_cast<std::size_t>(c.takes - 1)];
            double x = at.x(), y = at.y();
            topixel(g, x, y);
            // At its place, or a step off the guide beside it.
            EXPECT_LE(std::fabs(drawn->box.center().x() - x), drawn->box.width());
            EXPECT_LE(std::fabs(drawn->box.center().y() - y), 2 * drawn->box.height());
        }
        for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
            EXPECT_TRUE(f.rule != 2 && f.rule != 4 && f.rule != 11) << "rule " << f.rule << ": " << f.what;
    }
}

// Names in a column beside the plot (a crowd of curves' ends): each drawn
// whole in the right margin, all starting at one left edge, a line apart
// and within the plot's height, tied to its own point by a leader that
// starts just off the point and ends short of the name, no two leaders
// crossing, the figure breaking no rule; the layout gives the margin the
// widest name. On a bitmap too short for the column the names it has no
// line for are counted as names left out, never dropped silently.
TEST(GraphTexts, ColumnNamesStandBesideThePlotTiedToTheirPoints) {
    for (const int height : {400, 90}) {
        SCOPED_TRACE(height);
        stelk::test::testgraph t(480, height);
        grcontext& g = *t;
        g.axes = true;
        g.frame = true;
        // Twenty curves' ends: a crowd at the foot, one far up the plot and
        // one beside the column level with the crowd, whose names stand on
        // lines above it in order of height: the leaders from the crowd to
        // them would cross its leader, and give it another line.
        std::vector<QPointF> ends;
        for (int i = 0; i < 20; ++i)
            ends.emplace_back(i < 2 ? 90 + 5 * i : 5 + (i * 7) % 13, i == 0 ? 40 : i == 1 ? 6 : 2 + (i * 5) % 9);
        for (std::size_t i = 0; i < ends.size(); ++i) {
            TarrayD x(3), y(3);
            x[1] = 0, y[1] = 0, x[2] = ends[i].x(), y[2] = ends[i].y();
            addpolyline(g, x, y, 1, red, dashstyle::Solid, false, 1);
            addcolumnname(g, ends[i].x(), ends[i].y(), red, QStringLiteral("Sample %1 core").arg(i + 1));
        }
        g.xscalestart = 0, g.xscaleend = 100, g.yscalestart = 0, g.yscaleend = 45;
        setscale(g);
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        if (height < 100) {
            EXPECT_GT(namesleftout(g), 0);
            EXPECT_EQ(g.textsleftout, namesleftout(g));
            continue;
        }
        EXPECT_TRUE(stelk::test::figureclear(g));
        const double plotright = g.bitmap->width() - rightmargin(g), plotbottom = g.bitmap->height() - bottommargin(g);
        std::vector<const grtextbox*> names;
        for (const grtextbox& b : g.drawntexts)
            if (b.role == grtextrole::Object && b.source >= 0 && columnname(g.grobjects[static_cast<std::size_t>(b.source)])) names.push_back(&b);
        ASSERT_EQ(names.size(), ends.size());
        std::vector<QLineF> leaders;
        for (const grtextbox* b : names) {
            const grobject& o = g.grobjects[static_cast<std::size_t>(b->source)];
            EXPECT_EQ(b->text, o.text);
            EXPECT_NEAR(b->box.left(), names.front()->box.left(), 1.0);
            EXPECT_GE(b->box.left(), plotright + columnleaderroom - 1);
            EXPECT_LE(b->box.right(), g.bitmap->width());
            EXPECT_GE(b->box.top(), g.ymargin - 1.0);
            EXPECT_LE(b->box.bottom(), plotbottom + 1.0);
            for (const grtextbox* other : names)
                if (other != b) {
                    EXPECT_GE(std::fabs(other->box.center().y() - b->box.center().y()), b->box.height() - 1.0);
                }
            double ax = o.x1r, ay = o.y1r;
            topixel(g, ax, ay);
            int own = 0;
            for (const grmarkbox& m : g.drawnmarks)
                if (m.kind == grmarkkind::Leader && m.source == b->source) {
                    ++own;
                    const QLineF l(m.shape.front(), m.shape.back());
                    EXPECT_LE(QLineF(l.p1(), QPointF(ax, ay)).length(), 2.0);
                    EXPECT_LT(l.p2().x(), b->box.left());
                    EXPECT_NEAR(l.p2().y(), b->box.center().y(), b->box.height() / 2);
                    for (const QLineF& k : leaders) EXPECT_NE(l.intersects(k, nullptr), QLineF::BoundedIntersection);
                    leaders.push_back(l);
                }
            EXPECT_EQ(own, 1) << o.text.toStdString();
        }
    }
}
