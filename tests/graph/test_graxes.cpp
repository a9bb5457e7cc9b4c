#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QRegularExpression>
#include <cmath>
#include <vector>

#include "graph/graxes.h"
#include "graph/graxesdraw.h"
#include "graph/grbuilders.h"
#include "graph/grformat.h"
#include "graph/grrender.h"
#include "grdrawtest.h"

using namespace stelk;
using stelk::test::setrange;
using stelk::test::testgraph;

TEST(GraphTicks, NicetickRows) {
    struct {
        double min, max;
        int count;
        double first, step, last;
        int decimals;
        bool exp, wide;
    } cases[] = {
        {0, 10, 11, 0, 1, 10, 0, false, false},
        {0, 1, 11, 0, 0.1, 1, 1, false, false},
        {-3.7, 12.2, 11, -6, 2, 14, 0, false, false},
        {0, 7, 5, 0, 2, 8, 0, false, false},
        {0, 0, 11, 0, 0.1, 1, 0, false, false},       // widened to 0..1; only 0 is labelled
        {5, 5, 11, 0, 0.5, 5, 0, false, false},       // widened to 0..5; no tick in [5, 5] below 5
        {-5, -5, 11, -5, 0.5, 0, 0, false, false},    // widened to -5..0
        {0, 100000, 11, 0, 10000, 100000, 0, false, true},
        {0, 0.00001, 11, 0, 0.000001, 0.00001, 0, true, false},
        {-100000, 100000, 5, -100000, 50000, 100000, 0, false, true},  // plain labels follow "-1E05"
        {0, 2.5, 6, 0, 0.5, 2.5, 1, false, false},
        // A step of 14.999999999999998 from -75 sums to 1e-14 where zero
        // stands: the labels are whole numbers all the same.
        {-59.52419006512908, 11.120488652894775, 7, -75, 15, 15, 0, false, false},
        {-98.22558711631488, 77.28179084324925, 6, -150, 50, 100, 0, false, false},
    };
    for (const auto& c : cases) {
        const tickrow r = niceticks(c.min, c.max, c.count);
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " / " << c.count);
        EXPECT_EQ(r.err, 0);
        EXPECT_NEAR(r.first, c.first, 1e-12);
        EXPECT_NEAR(r.step, c.step, 1e-12);
        EXPECT_NEAR(r.last, c.last, 1e-12);
        EXPECT_EQ(r.decimals, c.decimals);
        EXPECT_EQ(r.exp, c.exp);
        EXPECT_EQ(r.wide, c.wide);
    }
}

TEST(GraphTicks, FailurePathsKeepTheLabelOutputs) {
    double first = 7, step = 7, last = 7;
    int err = 0, decimals = 3;
    bool exp = true, wide = true;
    niceticks(5, 1, 11, first, step, last, err, decimals, exp, wide);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(step, 7);  // not written
    EXPECT_EQ(decimals, 3);
    EXPECT_TRUE(exp && wide);
    niceticks(0, 10, 1, first, step, last, err, decimals, exp, wide);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(step, 1);
}

TEST(GraphTicks, LabelFormats) {
    decimalmarkguard mark(QLatin1Char('.'));
    EXPECT_EQ(ticklabel(20000, 0, true, false), QStringLiteral("2.0E+04"));
    EXPECT_EQ(ticklabel(0.0015, 2, true, false), QStringLiteral("1.50E-03"));
    EXPECT_EQ(ticklabel(-0.0, 1, true, false), QStringLiteral("0.0E+00"));
    EXPECT_EQ(ticklabel(-0.00001, 2, false, false), QStringLiteral("0.00"));
    EXPECT_EQ(ticklabel(-0.0, 0, false, false), QStringLiteral("0"));
    EXPECT_EQ(ticklabel(-5.55e-17, 1, false, false), QStringLiteral("0.0"));
    EXPECT_EQ(ticklabel(2.5, 2, false, false), QStringLiteral("2.50"));
    EXPECT_EQ(ticklabel(12345.6, 1, false, true), QStringLiteral("12346"));
    EXPECT_EQ(ticklabel(0.1 + 0.2, 1, false, false), QStringLiteral("0.3"));
    EXPECT_EQ(ticklabel(123456789, 0, false, true), QStringLiteral("1.234568E08"));
    // Logarithmic labels: 10^-1 keeps its digit.
    EXPECT_EQ(logticklabel(10, -1, 0), QStringLiteral("0.1"));
    EXPECT_EQ(logticklabel(10, 2, 0), QStringLiteral("100"));
    EXPECT_EQ(logticklabel(2, -2, 0), QStringLiteral("0.25"));
    EXPECT_EQ(logticklabel(10, 0.5, 1), QStringLiteral("3.2"));
}

namespace {

struct axisoutput {
    QStringList svg, pdf;
};

axisoutput drawaxesof(grcontext& g) {
    decimalmarkguard mark(QLatin1Char('.'));
    g.svgfile.clear();
    g.pdfw = pdfwriterstate();
    g.svg = g.pdf = true;
    {
        QPainter p(g.bitmap);
        p.setFont(grfont(g));
        drawaxes(g, p);
    }
    g.svg = g.pdf = false;
    return {stelk::test::splitcrlf(g.svgfile.bytes()), stelk::test::splitcrlf(g.pdfw.content)};
}

// Texts of the SVG elements whose line matches `marker`, in order.
QStringList texts(const QStringList& svg, const QRegularExpression& marker) {
    QStringList out;
    static const QRegularExpression content(QStringLiteral(">([^<]*)</text>"));
    for (const QString& line : svg)
        if (marker.match(line).hasMatch()) out << content.match(line).captured(1);
    return out;
}
QStringList texts(const QStringList& svg, const QString& marker) {
    return texts(svg, QRegularExpression(QRegularExpression::escape(marker)));
}

// Ascent and descent of the graph font on its canvas.
std::pair<double, double> fontextent(grcontext& g) {
    QPainter p(g.bitmap);
    p.setFont(grfont(g));
    const QFontMetricsF fm(p.font(), p.device());
    return {fm.ascent(), fm.descent()};
}

// The baseline of the horizontal axis title of a 414-pixel-high graph with
// a bottom margin of 80: its box stands 25 pixels below the axis.
double titlebaseline(grcontext& g) { return 414 - 80 + 25 + fontextent(g).first; }

// Tick labels: horizontal ones are black and centred (the axis title is the
// one other such text); vertical ones are black and end at their point.
QRegularExpression horizontallabels(grcontext& g) {
    return QRegularExpression(
        QStringLiteral(R"x(^<text x="[^"]*" y="(?!%1")[^"]*" font-size="[^"]*" text-anchor="middle" fill="black")x")
            .arg(QRegularExpression::escape(grnum(titlebaseline(g)))));
}
const QRegularExpression vertical(QStringLiteral(R"x(^<text x="[^"]*" y="[^"]*" font-size="[^"]*" text-anchor="end" fill="black")x"));

}  // namespace

TEST(GraphAxes, LinesTicksAndLabelsInSvgAndPdf) {
    testgraph t;  // 480 x 414, margins 80
    grcontext& g = *t;
    g.frame = false;
    g.xlabeltext = QStringLiteral("x & y");
    setrange(g, 0, 10, 0, 10);
    const auto out = drawaxesof(g);
    EXPECT_EQ(out.svg.value(0), QStringLiteral(R"x(<line x1="80" y1="80" x2="80" y2="334" stroke-width="1" stroke="black"/>)x"));
    EXPECT_EQ(out.svg.value(1), QStringLiteral(R"x(<line x1="80" y1="334" x2="400" y2="334" stroke-width="1" stroke="black"/>)x"));
    EXPECT_EQ(out.pdf.value(0), QStringLiteral("0 0 0 RG 1 w 80 334 m 80 80 l S "));
    EXPECT_EQ(out.pdf.value(1), QStringLiteral("0 0 0 RG 1 w 80 80 m 400 80 l S "));
    // First horizontal tick: mark, then label.
    EXPECT_EQ(out.svg.value(2), QStringLiteral(R"x(<line x1="80" y1="334" x2="80" y2="339" stroke-width="1" stroke="black"/>)x"));
    // Labels are placed by their baseline alone: one ascent below the top of
    // the box the canvas fills (5 pixels below the axis), or for vertical
    // ones half the box height above its middle.
    const auto [ascent, descent] = fontextent(g);
    EXPECT_EQ(out.svg.value(3), QStringLiteral(R"x(<text x="80" y="%1" font-size="11" text-anchor="middle" fill="black" font-family="Arial">0</text>)x").arg(grnum(339 + ascent)));
    EXPECT_EQ(out.pdf.value(2), QStringLiteral("0 0 0 RG 1 w 80 80 m 80 75 l S "));
    EXPECT_TRUE(out.pdf.value(3).startsWith(QStringLiteral("0 0 0 rg BT /F1 11 Tf ")));
    // The PDF text on the same baseline.
    EXPECT_TRUE(out.pdf.value(3).endsWith(QStringLiteral(" %1 Td (0)Tj ET ").arg(grnum(414 - 339 - ascent))));
    // Ticks 0..9: none at the row's end.
    EXPECT_EQ(texts(out.svg, horizontallabels(g)), QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(texts(out.svg, vertical), QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // Title escaped in SVG, plain in PDF, centred under the plot area.
    EXPECT_TRUE(out.svg.contains(QStringLiteral(R"x(<text x="240" y="%1" font-size="11" text-anchor="middle" fill="black" font-family="Arial">x &#38; y</text>)x").arg(grnum(titlebaseline(g)))));
    EXPECT_TRUE(out.pdf.filter(QStringLiteral("(x & y)Tj")).size() == 1);
    // First vertical tick.
    EXPECT_TRUE(out.svg.contains(QStringLiteral(R"x(<line x1="75" y1="334" x2="80" y2="334" stroke-width="1" stroke="black"/>)x")));
    EXPECT_TRUE(out.svg.contains(QStringLiteral(R"x(<text x="72" y="%1" font-size="11" text-anchor="end" fill="black" font-family="Arial">0</text>)x").arg(grnum(334 - (ascent + descent) / 2 + ascent))));
    EXPECT_FALSE(out.svg.join(QString()).contains(QStringLiteral("dominant-baseline")));
    EXPECT_TRUE(out.pdf.contains(QStringLiteral("0 0 0 RG 1 w 75 80 m 80 80 l S ")));
    // Without a vertical title the files hold no empty text, which a
    // reader would find where the screen shows none; a title is turned text.
    EXPECT_FALSE(out.svg.join(QString()).contains(QStringLiteral("rotate(-90)")));
    EXPECT_TRUE(out.pdf.filter(QStringLiteral("()Tj")).isEmpty());
    g.ylabeltext = QStringLiteral("y");
    EXPECT_TRUE(drawaxesof(g).svg.back().contains(QStringLiteral("rotate(-90)")));
    g.ylabeltext.clear();

    // With the frame drawn, no axis lines; ticks as before.
    g.frame = true;
    const auto framed = drawaxesof(g);
    EXPECT_EQ(framed.svg.value(0), out.svg.value(2));
}

TEST(GraphAxes, NegatedAndCentredAxes) {
    testgraph t;
    grcontext& g = *t;
    g.negativex = true;
    g.mintick = 6;
    setrange(g, -5, 0, 0, 10);
    const QRegularExpression horizontal = horizontallabels(g);
    EXPECT_EQ(texts(drawaxesof(g).svg, horizontal), QStringList({"5", "4", "3", "2", "1"}));

    g.negativex = false;
    g.mintick = 11;
    g.centerAx = true;
    setrange(g, -5, 5, -5, 5);
    auto out = drawaxesof(g);
    // Crossing at the plot centre; no tick at 0 on either axis.
    EXPECT_EQ(out.svg.value(0), QStringLiteral(R"x(<line x1="240" y1="80" x2="240" y2="334" stroke-width="1" stroke="black"/>)x"));
    EXPECT_EQ(out.svg.value(1), QStringLiteral(R"x(<line x1="80" y1="207" x2="400" y2="207" stroke-width="1" stroke="black"/>)x"));
    EXPECT_EQ(out.pdf.value(0), QStringLiteral("0 0 0 RG 1 w 240 334 m 240 80 l 80 207 m 400 207 l S "));
    // The frame is drawn: the labels of -5, on the frame's left and bottom
    // edges, would be crossed by it and are left out (their ticks stay).
    const QStringList row({"-4", "-3", "-2", "-1", "1", "2", "3", "4"});
    EXPECT_EQ(texts(out.svg, horizontal), row);
    EXPECT_EQ(texts(out.svg, vertical), row);
    g.frame = false;
    out = drawaxesof(g);
    const QStringList whole({"-5", "-4", "-3", "-2", "-1", "1", "2", "3", "4"});
    EXPECT_EQ(texts(out.svg, horizontal), whole);
    EXPECT_EQ(texts(out.svg, vertical), whole);

    // -1..1: the sixth sum (about -5.6e-17) is 0 on both axes, where the
    // other axis would run through its label.
    setrange(g, -1, 1, -1, 1);
    out = drawaxesof(g);
    EXPECT_FALSE(texts(out.svg, horizontal).contains(QStringLiteral("0.0")));
    EXPECT_EQ(texts(out.svg, horizontal).size(), 9);
    EXPECT_FALSE(texts(out.svg, vertical).contains(QStringLiteral("0.0")));
    EXPECT_EQ(texts(out.svg, vertical).size(), 9);
}

// Axes through the origin where the range leaves the origin out: each axis
// whose zero is out of range stands along its usual edge (the left, the
// bottom) with all its numbers, never outside the plot.
TEST(GraphAxes, CentredAxesStandAtTheEdgeWhereTheRangeLeavesZeroOut) {
    testgraph t;
    grcontext& g = *t;
    g.centerAx = true;
    g.frame = false;
    g.mintick = 6;
    g.mintick2 = 6;
    setrange(g, 2, 7, -9, -4);  // neither axis holds zero
    auto out = drawaxesof(g);
    EXPECT_EQ(out.svg.value(0), QStringLiteral(R"x(<line x1="80" y1="80" x2="80" y2="334" stroke-width="1" stroke="black"/>)x"));
    EXPECT_EQ(out.svg.value(1), QStringLiteral(R"x(<line x1="80" y1="334" x2="400" y2="334" stroke-width="1" stroke="black"/>)x"));
    // As on axes through the origin, the numbers stop short of the far ends.
    EXPECT_EQ(texts(out.svg, horizontallabels(g)), QStringList({"2", "3", "4", "5", "6"}));
    EXPECT_EQ(texts(out.svg, vertical), QStringList({"-9", "-8", "-7", "-6", "-5"}));

    setrange(g, -5, 5, -9, -4);  // the vertical axis at zero, the other along the bottom
    out = drawaxesof(g);
    EXPECT_EQ(out.svg.value(0), QStringLiteral(R"x(<line x1="240" y1="80" x2="240" y2="334" stroke-width="1" stroke="black"/>)x"));
    EXPECT_EQ(out.svg.value(1), QStringLiteral(R"x(<line x1="80" y1="334" x2="400" y2="334" stroke-width="1" stroke="black"/>)x"));
    EXPECT_EQ(texts(out.svg, vertical), QStringList({"-9", "-8", "-7", "-6", "-5"}));

    // Reversed, zero stands 8 units from the left edge, not 2.
    g.reversex = true;
    setrange(g, -2, 8, -9, -4);
    out = drawaxesof(g);
    EXPECT_EQ(out.svg.value(0), QStringLiteral(R"x(<line x1="336" y1="80" x2="336" y2="334" stroke-width="1" stroke="black"/>)x"));
}

TEST(GraphAxes, LogarithmicLabelsShowFractions) {
    testgraph t;
    grcontext& g = *t;
    g.logy = true;
    g.mintick2 = 5;
    setrange(g, 0, 10, -1, 3);
    EXPECT_EQ(texts(drawaxesof(g).svg, vertical), QStringList({"0.1", "1", "10", "100"}));
}

TEST(GraphAxes, TernaryCornerLabels) {
    testgraph t;
    grcontext& g = *t;
    g.ternary = true;
    g.frame = false;
    g.ternarylabel1 = QStringLiteral("A");
    g.ternarylabel2 = QStringLiteral("B");
    g.ternarylabel3 = QStringLiteral("C");
    setrange(g, 0, 1, 0, 1);
    const auto out = drawaxesof(g);
    ASSERT_EQ(out.svg.size(), 3);
    // Each file text on the baseline the canvas draws it on: the base
    // labels' boxes start 5 pixels below the base (pixel 334); the apex
    // label's box would end 4 pixels below y 0.9 (pixel 105.4), which on a
    // triangle this small comes within 5 pixels of the apex (pixel 114.03),
    // over a point there: it ends 8 pixels above the apex.
    const auto [ascent, descent] = fontextent(g);
    const double apex = 334 - (334 - 105.4) / 0.9 * std::sqrt(3.0) / 2;
    EXPECT_EQ(out.svg[0], QStringLiteral(R"x(<text x="240" y="%1" font-size="11" fill="rgb(0,0,0)" font-family="Arial" text-anchor="middle">A</text>)x").arg(grnum(apex - 8 - descent)));
    EXPECT_EQ(out.svg[1], QStringLiteral(R"x(<text x="80" y="%1" font-size="11" fill="rgb(0,0,0)" font-family="Arial" text-anchor="end">B</text>)x").arg(grnum(339 + ascent)));
    EXPECT_EQ(out.svg[2], QStringLiteral(R"x(<text x="400" y="%1" font-size="11" fill="rgb(0,0,0)" font-family="Arial">C</text>)x").arg(grnum(339 + ascent)));
    EXPECT_EQ(out.pdf.size(), 3);
    EXPECT_TRUE(out.pdf[2].endsWith(QStringLiteral(" 400 %1 Td (C)Tj ET ").arg(grnum(414 - 339 - ascent))));
}

// An axis of rows or columns (wholex, wholey) is numbered at them: 1..24
// with eleven ticks wanted would step by 2.5; it steps by 5 instead, and
// a short range of 1..4 by 1, never by 0.5. Other axes keep their steps.
TEST(GraphAxes, AnAxisOfRowsIsNumberedByWholeNumbers) {
    const struct {
        double lo, hi;
        bool whole;
        std::vector<double> ticks;
    } cases[] = {
        {1, 24, true, {5, 10, 15, 20}},
        {1, 24, false, {2.5, 5, 7.5, 10, 12.5, 15, 17.5, 20, 22.5}},
        {1, 4, true, {1, 2, 3, 4}},
        {0, 61, true, {0, 10, 20, 30, 40, 50, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi) + (c.whole ? " whole" : ""));
        for (const bool horizontal : {true, false}) {
            testgraph t;
            grcontext& g = *t;
            if (horizontal) {
                setrange(g, c.lo, c.hi, 0, 1);
                g.wholex = c.whole;
            } else {
                setrange(g, 0, 1, c.lo, c.hi);
                g.wholey = c.whole;
            }
            std::vector<double> values;
            for (const axistick& tick : axisticks(g, horizontal, QFontMetricsF(grfont(g), g.bitmap))) values.push_back(tick.value);
            ASSERT_EQ(values.size(), c.ticks.size()) << horizontal;
            for (std::size_t k = 0; k < values.size(); ++k) EXPECT_NEAR(values[k], c.ticks[k], 1e-9) << horizontal;
        }
    }
}

// Every tick's label reads as the tick's value. Five significant digits
// do not hold a northing at a 250 m step (4722750 was written 4.7228E+06,
// 50 m off), nor a small step far from zero.
TEST(GraphAxes, EveryTickLabelReadsAsItsTick) {
    decimalmarkguard mark(QLatin1Char('.'));
    const struct {
        double lo, hi;
    } cases[] = {
        {4722610, 4724090},      // UTM northings
        {4722500, 4725000},      // ... at round ends
        {4722530, 4722870},      // ... over a few hundred metres
        {512030, 513170},        // UTM eastings
        {99991, 100019},         // across the plain/exponent switch
        {1000.05, 1000.55},      // a small step far from zero
        {123456.1, 123457.9},    // six digits and decimals
        {-4724090, -4722610},    // negated
        {2.1e9, 2.100035e9},     // beyond plain whole numbers
        {0, 10},
    };
    for (const auto& c : cases) {
        for (const bool horizontal : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << (horizontal ? " horizontal" : " vertical"));
            testgraph t;
            grcontext& g = *t;
            if (horizontal)
                setrange(g, c.lo, c.hi, 0, 1);
            else
                setrange(g, 0, 1, c.lo, c.hi);
            const std::vector<axistick> ticks = axisticks(g, horizontal, QFontMetricsF(grfont(g), g.bitmap));
            ASSERT_GE(ticks.size(), 2u);
            const double step = std::fabs(ticks[1].value - ticks[0].value);
            for (const axistick& tick : ticks) {
                bool ok = false;
                const double read = tick.label.toDouble(&ok);
                ASSERT_TRUE(ok) << tick.label.toStdString();
                EXPECT_NEAR(read, tick.value, step * 1e-6) << tick.label.toStdString();
                // Whole numbers below ten million are written plainly.
                if (std::fabs(tick.value) < 1e7 && std::fabs(step - std::round(step)) < 1e-9 * step && step >= 1) {
                    EXPECT_FALSE(tick.label.contains(QLatin1Char('E')) || tick.label.contains(QLatin1Char('.')))
                        << tick.label.toStdString() << " step " << step;
                }
            }
        }
    }
}

TEST(GraphAxes, CategoryLabels) {
    testgraph t;
    grcontext& g = *t;
    setrange(g, 0, 4, 0, 10);
    g.xlabels = true;
    g.M = 3;
    g.xlabelstringlist = {QStringLiteral("first"), QStringLiteral("a label much longer than twenty"), QStringLiteral("third")};
    g.xlabeltext = QStringLiteral("xtitle");
    g.ylabeltext = QStringLiteral("ytitle");
    // The long label is longer than a bottom margin of 100 holds with the
    // title under it: it is shortened in its middle, keeping its first 8
    // characters and its end, instead of running past the bitmap's edge.
    g.ymargin = 100;
    setscale(g);
    const QString name = QStringLiteral("a label much longer than twenty");
    auto shortened = [&name](const QString& shown) {
        const QStringList parts = shown.split(QStringLiteral("&#8230;"));
        return parts.size() == 2 && parts[0].size() >= 8 && name.startsWith(parts[0]) && name.endsWith(parts[1]);
    };
    QStringList turned = texts(drawaxesof(g).svg, QStringLiteral("rotate(-90)"));
    ASSERT_EQ(turned.size(), 4);
    EXPECT_TRUE(shortened(turned[1])) << turned[1].toStdString();
    // With the room, the whole name shows.
    g.ymargin = 200;
    setscale(g);
    auto out = drawaxesof(g);
    turned = texts(out.svg, QStringLiteral("rotate(-90)"));
    // Three black labels, then the vertical title.
    EXPECT_EQ(turned, QStringList({"first", name, "third", "ytitle"}));
    EXPECT_EQ(out.svg.filter(QStringLiteral("rotate(-90)\" font-size=\"11\" fill=\"rgb(0,0,0)\"")).size(), 4);
    EXPECT_FALSE(texts(out.svg, vertical).isEmpty());
    // No numeric labels on the horizontal axis; its title stands under the
    // category labels, centred under the plot area.
    EXPECT_EQ(texts(out.svg, QStringLiteral("text-anchor=\"middle\" fill")), QStringList({"xtitle"}));

    // Flipped: labels left of the vertical axis, the horizontal axis titled
    // with ylabeltext, the vertical one with xlabeltext beside the labels;
    // in a margin too narrow the long label shortened.
    g.flipaxes = true;
    g.ymargin = 80;
    g.xmargin = 130;
    setscale(g);
    out = drawaxesof(g);
    const QStringList left = texts(out.svg, QStringLiteral("text-anchor=\"end\">"));
    ASSERT_EQ(left.size(), 3);
    EXPECT_EQ(left[0], QStringLiteral("first"));
    EXPECT_TRUE(shortened(left[1])) << left[1].toStdString();
    EXPECT_EQ(left[2], QStringLiteral("third"));
    EXPECT_FALSE(texts(out.svg, horizontallabels(g)).isEmpty());
    EXPECT_TRUE(texts(out.svg, vertical).isEmpty());
    EXPECT_EQ(texts(out.svg, QStringLiteral("y=\"%1\"").arg(grnum(titlebaseline(g)))), QStringList({"ytitle"}));
    EXPECT_EQ(texts(out.svg, QStringLiteral("rotate(-90)")), QStringList({"xtitle"}));
}

TEST(GraphAxes, YCategoryLabelsWithoutColoursAreBlack) {
    testgraph t;
    grcontext& g = *t;
    setrange(g, 0, 4, -2, 1);
    g.ylabels = true;
    g.N = 3;
    g.ylabelstringlist = {QStringLiteral("u"), QStringLiteral("v"), QStringLiteral("w")};
    // ylabelcolors left empty: no read beyond it.
    const auto out = drawaxesof(g);
    const QStringList labels = out.svg.filter(QStringLiteral("text-anchor=\"end\">"));
    ASSERT_EQ(labels.size(), 3);
    for (const QString& l : labels) EXPECT_TRUE(l.contains(QStringLiteral("fill=\"rgb(0,0,0)\"")));
    // Label 1 at world y 0: row 334 - 2 * 84.67, the middle of its box;
    // SVG y is its baseline.
    const auto [ascent, descent] = fontextent(g);
    EXPECT_TRUE(labels[0].startsWith(QStringLiteral("<text x=\"77\" y=\"%1\"")
                                         .arg(grnum(414 - 80 - 2 * (254.0 / 3) - (ascent + descent) / 2 + ascent))))
        << labels[0].toStdString();
    EXPECT_TRUE(texts(out.svg, vertical).isEmpty());

    // A colour list that stops short also falls back to black.
    g.ylabelcolors = TarrayCol::fromValues({0xFFFF0000u});
    const auto coloured = drawaxesof(g).svg.filter(QStringLiteral("text-anchor=\"end\">"));
    EXPECT_TRUE(coloured.value(0).contains(QStringLiteral("fill=\"rgb(255,0,0)\"")));
    EXPECT_TRUE(coloured.value(2).contains(QStringLiteral("fill=\"rgb(0,0,0)\"")));
}

TEST(GraphAxes, HooksIntoTheRenderPass) {
    testgraph t;
    grcontext& g = *t;
    setrange(g, 0, 10, 0, 10);
    const QString svg = QString::fromLatin1(stelk::test::rendersvg(g));
    EXPECT_EQ(texts(stelk::test::splitcrlf(svg.toLatin1()), vertical).size(), 10);
    g.axes = false;
    EXPECT_TRUE(texts(stelk::test::splitcrlf(stelk::test::rendersvg(g)), vertical).isEmpty());
}

TEST(GraphAxes, TickLabelsThroughTheOriginStayUnderAndLeftOfTheirAxes) {
    // 480 x 414, margins 80, -5..5 both ways: the axes cross at (240, 207);
    // a unit is 32 pixels across and 25.4 up. A point 0.4 below the
    // horizontal axis sits where its tick labels stand, one 0.4 above it
    // where they would stand on the far side, among the data. A label
    // whose place holds data is left out; none is ever moved across its
    // axis.
    struct {
        const char* what;
        std::vector<QPointF> points;
        const char* missing;   // the horizontal label left out
        const char* vmissing;  // the vertical label left out
    } cases[] = {
        {"no data near the labels", {}, "", ""},
        {"a point under the label 1", {{1, -0.4}}, "1", ""},
        {"a point over the label 2, on the far side", {{2, 0.4}}, "", ""},
        {"points under and over the label -3", {{-3, -0.4}, {-3, 0.4}}, "-3", ""},
        {"a point left of the label 2 of the vertical axis", {{-0.3, 2}}, "", "2"},
        {"a point right of the label -4 of the vertical axis", {{0.3, -4}}, "", ""},
    };
    static const QRegularExpression middle(
        QStringLiteral(R"x(^<text x="[^"]*" y="([^"]*)" font-size="[^"]*" text-anchor="middle" fill="black"[^>]*>([^<]+)</text>)x"));
    static const QRegularExpression side(
        QStringLiteral(R"x(^<text x="([^"]*)" y="[^"]*" font-size="[^"]*" text-anchor="(start|end)" fill="black"[^>]*>([^<]+)</text>)x"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testgraph t;
        grcontext& g = *t;
        g.centerAx = true;
        // As the score plots draw them: without a frame, whose edges would
        // cross the labels of -5.
        g.frame = false;
        g.mintick = g.mintick2 = 11;
        for (const QPointF& p : c.points) addsymbol(g, p.x(), p.y(), 1, QStringLiteral("Dot"), QString(), colBlack);
        setrange(g, -5, 5, -5, 5);
        QStringList horizontal, vertical;
        for (const QString& line : drawaxesof(g).svg) {
            if (const QRegularExpressionMatch m = middle.match(line); m.hasMatch()) {
                horizontal << m.captured(2);
                EXPECT_GT(m.captured(1).toDouble(), 207) << line.toStdString();
            }
            if (const QRegularExpressionMatch m = side.match(line); m.hasMatch()) {
                vertical << m.captured(3);
                EXPECT_EQ(m.captured(2), QLatin1String("end")) << line.toStdString();
                EXPECT_LT(m.captured(1).toDouble(), 240) << line.toStdString();
            }
        }
        QStringList row({"-5", "-4", "-3", "-2", "-1", "1", "2", "3", "4"});
        QStringList vrow = row;
        row.removeAll(QLatin1String(c.missing));
        vrow.removeAll(QLatin1String(c.vmissing));
        EXPECT_EQ(horizontal, row);
        EXPECT_EQ(vertical, vrow);
    }
}
