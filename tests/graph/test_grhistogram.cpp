#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graph/grcolors.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "grtesthelp.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {
const double M = MISSING;

std::vector<const grobject*> ofkind(const grcontext& g, otype kind) {
    std::vector<const grobject*> v;
    for (const grobject& o : g.grobjects)
        if (o.otyp == kind) v.push_back(&o);
    return v;
}

// Counts by bin read back from the bars (bar i spans edge i to edge i+1).
std::vector<double> barcounts(const grcontext& g, double a, double w, int bins) {
    std::vector<double> c(bins, 0);
    for (const grobject* o : ofkind(g, otype::Rec)) {
        const int i = static_cast<int>(std::lround((o->x1 - a) / w));
        c.at(i) = o->y1;
    }
    return c;
}

// R: y <- c(2.3, 4.1, 3.3, 5.9, 1.7, 3.8, 4.4, 2.9, 6.2, 3.5, 4.0, 2.2, 5.1, 3.9, 4.7, 3.0, 2.6, 4.9, 3.4, 7.8, 1.1)
const TarrayD yR = TarrayD::fromValues({2.3, 4.1, 3.3, 5.9, 1.7, 3.8, 4.4, 2.9, 6.2, 3.5, 4.0, 2.2, 5.1, 3.9, 4.7,
                                        3.0, 2.6, 4.9, 3.4, 7.8, 1.1});
}  // namespace

TEST(GraphHistogram, Histbins) {
    TarrayD s(101);
    for (int i = 1; i <= 100; ++i) s[i] = i;
    // Q1 = 26, Q3 = 76, s = 29.01 < 37.06: h = 21.81, 99 / 21.81 = 4.54 -> 5.
    EXPECT_EQ(histbins(s), 5);
    s[50] = M;  // skipped, not a value
    EXPECT_EQ(histbins(s), 5);
    // Equal quartile entries (c[3] = c[7] for n = 8) give A = 0 and 2 bins.
    EXPECT_EQ(histbins(TarrayD::fromValues({1, 5, 5, 5, 5, 5, 5, 9})), 2);
    EXPECT_EQ(histbins(TarrayD::fromValues({3})), 2);
    // No values at all: the fallback, not a read past the end.
    EXPECT_EQ(histbins(TarrayD(1)), 2);
    EXPECT_EQ(histbins(TarrayD()), 2);
    EXPECT_EQ(histbins(TarrayD::fromValues({M, M})), 2);
    // A range that overflows and a spread of denormals give a count an int
    // holds (an infinite quotient cast to int would be INT_MIN).
    for (const TarrayD& wild : {TarrayD::fromValues({-1e308, -1, 0, 1, 1e308}),
                                TarrayD::fromValues({0, 5e-324, 1e-323, 1.5e-323, 1e-300})}) {
        const int b = histbins(wild);
        EXPECT_GE(b, 2);
        EXPECT_LE(b, 1000000);
    }
}

TEST(GraphHistogram, KernelBandwidth) {
    // R: bw.nrd0(y) (its type-7 quartiles are x[6] and x[16] for n = 21, as here)
    EXPECT_NEAR(kernelbandwidth(yR), 0.6576068936417786, 1e-13);
    // Equal quartile entries: the standard deviation is used.
    // R: 0.9 * sd(c(1, 5, 5, 5, 5, 5, 5, 9)) * 8^(-0.2)
    const TarrayD tied = TarrayD::fromValues({1, 5, 5, 5, 5, 5, 5, 9});
    EXPECT_NEAR(kernelbandwidth(tied), 0.9 * 2.1380899352993952 * std::pow(8.0, -0.2), 1e-13);
    EXPECT_EQ(kernelbandwidth(TarrayD::fromValues({4, 4, 4})), 0);
    EXPECT_EQ(kernelbandwidth(TarrayD(1)), 0);
    EXPECT_EQ(kernelbandwidth(TarrayD()), 0);
}

TEST(GraphHistogram, BinsEdgesAndWrittenBackEnds) {
    testgraph t;
    grcontext& g = *t;
    const TarrayD s = TarrayD::fromValues({0, 1, 2, 2.5, 4, M, 10});
    double lo = MISSING, hi = MISSING;
    plothistogram(g, s, 0, 1, 0xFF00FF00u, 5, lo, hi, false, false, false, false, false);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 10);
    // Width 2: 0 and 1 in bin 1, 2 and 2.5 in bin 2, 4 in bin 3, 10 (the upper end) in bin 5.
    EXPECT_EQ(barcounts(g, 0, 2, 5), (std::vector<double>{2, 2, 1, 0, 1}));
    const auto bars = ofkind(g, otype::Rec);
    ASSERT_EQ(bars.size(), 4u);  // the empty bin gets no bar
    EXPECT_EQ(bars[0]->x1, 0);
    EXPECT_EQ(bars[0]->x2, 2);
    EXPECT_EQ(bars[0]->y2, 0);
    EXPECT_EQ(bars[0]->tag, 1);
    EXPECT_EQ(bars[0]->Color, 0xFF00FF00u);
    EXPECT_TRUE(bars[0]->transparent);
    EXPECT_FALSE(bars[0]->nostroke);
}

TEST(GraphHistogram, TypedEndsCountOnlyValuesInside) {
    testgraph t;
    // Ends 0..10 in 5 bins of width 2: -1.5 lies within one bin width below
    // the start and 11 within one above the end; neither is counted.
    const TarrayD s = TarrayD::fromValues({-1.5, -0.0001, 0, 3, 10, 10.5, 11, 25});
    double lo = 0, hi = 10;
    plothistogram(*t, s, 0, 1, 0, 5, lo, hi, false, false, false, false, false);
    EXPECT_EQ(barcounts(*t, 0, 2, 5), (std::vector<double>{1, 1, 0, 0, 1}));
}

TEST(GraphHistogram, CountIntervalsAgainstBinomTest) {
    testgraph t;
    // 20 values in 4 bins of 0..4: counts 0, 3, 7, 10.
    TarrayD s(21);
    int k = 1;
    for (int i = 0; i < 3; ++i) s[k++] = 1.5;
    for (int i = 0; i < 7; ++i) s[k++] = 2.5;
    for (int i = 0; i < 10; ++i) s[k++] = 3.5;
    double lo = 0, hi = 4;
    plothistogram(*t, s, 0, 1, 0, 4, lo, hi, false, false, false, true, false);
    const auto bars = ofkind(*t, otype::Vertbarline);
    ASSERT_EQ(bars.size(), 4u);
    // R: binom.test(c, 20)$conf.int * 20 for c = 0, 3, 7, 10
    const double want[4][2] = {{0, 3.3686694196617073},
                               {0.64141874370927454, 7.57853653090627866},
                               {3.0781840956908231, 11.8437706906565623},
                               {5.4391569912158371, 14.5608430087841629}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(bars[i]->y1, want[i][0], 1e-7) << i;
        EXPECT_NEAR(bars[i]->y2, want[i][1], 1e-7) << i;
        EXPECT_EQ(bars[i]->x1, i + 0.5);
        EXPECT_EQ(bars[i]->Color, colBlack);
        EXPECT_EQ(bars[i]->tag, 1);
    }

    // A bin with every value reaches n. R: binom.test(20, 20)$conf.int * 20 -> 16.631330580338293 20
    testgraph t2;
    TarrayD all(21, 0.5);
    lo = 0;
    hi = 4;
    plothistogram(*t2, all, 0, 1, 0, 4, lo, hi, false, false, true, true, false);
    const auto h = ofkind(*t2, otype::Horibarline);
    ASSERT_EQ(h.size(), 4u);
    EXPECT_NEAR(h[0]->x1, 16.631330580338293, 1e-7);
    EXPECT_EQ(h[0]->x2, 20);
    EXPECT_EQ(h[0]->y1, 0.5);
}

TEST(GraphHistogram, KernelCurveAgainstDirectSum) {
    testgraph t;
    double lo = MISSING, hi = MISSING;
    plothistogram(*t, yR, 0, 1, 0, 6, lo, hi, false, true, false, false, false);
    const auto curves = ofkind(*t, otype::Polygon);
    ASSERT_EQ(curves.size(), 1u);
    const grobject& c = *curves[0];
    ASSERT_EQ(c.pointcount(), 201u);
    EXPECT_EQ(c.tag, 2);
    EXPECT_EQ(c.fillColor, 0u);
    EXPECT_EQ(c.Color, getpalette(1, t->discretecolorscheme)[0]);
    // R: h <- bw.nrd0(y); a <- min(y); b <- max(y); lo <- 1.2*a - 0.2*b; hi <- 1.2*b - 0.2*a
    //    xs <- (lo - 3*h) + j * ((hi + 6*h) - lo)/200; 21 * (b - a)/6 * mean(dnorm(xs, y, h))
    const struct {
        int j;
        double y;
    } want[] = {{50, 1.5334367723838442}, {100, 5.0484243047059705}, {137, 0.87883514532574047}};
    for (const auto& w : want) EXPECT_NEAR((*c.pointlisty)[w.j], w.y, 1e-12) << w.j;
    // First and last points sit on the baseline.
    EXPECT_EQ((*c.pointlisty)[0], 0);
    EXPECT_EQ((*c.pointlisty)[200], 0);
    const double h = 0.6576068936417786;
    EXPECT_NEAR((*c.pointlistx)[0], (1.2 * 1.1 - 0.2 * 7.8) - 3 * h, 1e-12);
    EXPECT_NEAR((*c.pointlistx)[200], (1.2 * 7.8 - 0.2 * 1.1) + 3 * h, 1e-12);
}

TEST(GraphHistogram, NormalCurveMirrorAndOffset) {
    testgraph t;
    grcontext& g = *t;
    const TarrayD s = TarrayD::fromValues({1, 2, 2, 3, 3, 3, 4, 4, 5});
    double lo = 1, hi = 5;
    // Second of two histograms: shifted by 0.2 * w / 2 = 0.1 bin width.
    plothistogram(g, s, 1, 2, 0, 4, lo, hi, true, false, false, false, false);
    const auto bars = ofkind(g, otype::Rec);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_DOUBLE_EQ(bars[0]->x1, 1.1);
    EXPECT_DOUBLE_EQ(bars[0]->x2, 2.1);
    const std::vector<TColor> pal = getpalette(2, g.discretecolorscheme);
    EXPECT_EQ(bars[0]->Color, pal[1]);
    const auto curve = ofkind(g, otype::Polygon);
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0]->Color, pal[1]);
    // mean 3, variance 1.5 (divisor n - 1); point 100 at x = 3 (lo 0.2 .. hi 5.8).
    EXPECT_DOUBLE_EQ((*curve[0]->pointlistx)[100], 3);
    EXPECT_NEAR((*curve[0]->pointlisty)[100], 1 / std::sqrt(2 * std::numbers::pi * 1.5) * 1 * 9, 1e-12);

    // Mirror: negated counts and curve, no offset.
    testgraph m;
    lo = 1;
    hi = 5;
    plothistogram(*m, s, 1, 2, 0, 4, lo, hi, true, false, false, true, true);
    const auto mb = ofkind(*m, otype::Rec);
    EXPECT_EQ(mb[0]->x1, 1);
    EXPECT_EQ(mb[0]->y1, -1);
    const auto mv = ofkind(*m, otype::Vertbarline);
    EXPECT_LT(mv[0]->y2, 0);
    EXPECT_NEAR((*ofkind(*m, otype::Polygon)[0]->pointlisty)[100], -1 / std::sqrt(2 * std::numbers::pi * 1.5) * 9, 1e-12);
}

TEST(GraphHistogram, NoSpreadAndReversedEnds) {
    auto& log = stelk::test::dialogs();
    log.clear();
    testgraph t;
    double lo = MISSING, hi = MISSING;
    plothistogram(*t, TarrayD::fromValues({2, 2, 2}), 0, 1, 0, 5, lo, hi, true, true, false, true, false);
    EXPECT_TRUE(t->grobjects.empty());
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(log.texts(), QStringList{QStringLiteral("No spread in data")});

    log.clear();
    lo = 5;
    hi = 1;
    plothistogram(*t, TarrayD::fromValues({1, 2, 3}), 0, 1, 0, 5, lo, hi, true, true, false, true, false);
    EXPECT_TRUE(t->grobjects.empty());
    EXPECT_TRUE(log.requests.empty());

    // Typed ends around a constant sample: bars, but neither curve (no spread).
    lo = 0;
    hi = 4;
    plothistogram(*t, TarrayD::fromValues({2, 2, 2}), 0, 1, 0, 4, lo, hi, true, true, false, false, false);
    EXPECT_EQ(ofkind(*t, otype::Rec).size(), 1u);
    EXPECT_TRUE(ofkind(*t, otype::Polygon).empty());
    EXPECT_TRUE(log.requests.empty());
}

// Every window that draws a histogram scales it here: the rounded counts'
// range ended on a round number just above the tallest bar (80 over a bar
// of 79), which stood a hair under the frame and read as cut by it. The
// counts' axis now keeps room beyond the tallest and the deepest bar, upright
// and flipped, while bars standing on 0 stay on the frame's foot.
TEST(GraphHistogram, TheCountsAxisKeepsRoomBeyondTheTallestBar) {
    struct Case {
        bool horizontal;
        std::vector<double> heights;  // one bar per bin, from 0
    } cases[] = {{false, {79, 10}}, {true, {79, 10}}, {false, {79, -60}}, {true, {40, -79}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.horizontal ? "flipped" : "upright") << ", least " << c.heights.back());
        testgraph t;
        grcontext& g = *t;
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            const double a = static_cast<double>(i), b = a + 1, h = c.heights[i];
            if (c.horizontal)
                addrec(g, 0, a, h, b, 1, colBlack, true, false);
            else
                addrec(g, a, h, b, 0, 1, colBlack, true, false);
        }
        autoscalehistogram(g, c.horizontal);
        const double start = c.horizontal ? g.xscalestart : g.yscalestart;
        const double end = c.horizontal ? g.xscaleend : g.yscaleend;
        const double top = *std::max_element(c.heights.begin(), c.heights.end());
        const double bottom = std::min(0.0, *std::min_element(c.heights.begin(), c.heights.end()));
        const double room = (top - bottom) / 25;
        EXPECT_GE(end, top + room - 1e-9) << "the tallest bar against the frame";
        if (bottom < 0) {
            EXPECT_LE(start, bottom - room + 1e-9) << "the deepest bar against the frame";
        } else {
            EXPECT_EQ(start, 0) << "the bars no longer stand on the frame's foot";
        }
    }
}
