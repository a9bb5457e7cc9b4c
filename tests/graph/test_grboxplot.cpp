/*
 * Checks the box plot builder by comparing the quartiles, fences, outlier flags and graph objects
 * it produces with values worked out by hand, in R or by a plain scan. Samples and flags are
 * indexed from 1, so flags passed with n values have n + 1 elements. The plotboxplot tests hand in
 * mostly unsorted samples and read the objects back from the testgraph; the last test gives
 * plotsortedboxplot a sorted one. Many checks rely on the order of the object list: outlier
 * symbols, lower cap, upper cap, median, upper whisker, lower whisker, then the box.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/grboxplot.h"
#include "numlib/vecstat.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {
constexpr TColor boxtan = 0xFFD2B48Cu;

// Keeps the order of g.grobjects, so among the lines index 0 is the lower cap and index 1 the
// upper cap. The pointers refer into the graph's own list and hold only while that list is
// unchanged.
std::vector<const grobject*> ofkind(const grcontext& g, otype kind) {
    std::vector<const grobject*> v;
    for (const grobject& o : g.grobjects)
        if (o.otyp == kind) v.push_back(&o);
    return v;
}

TarrayD sample(std::initializer_list<double> v) { return TarrayD::fromValues(v); }
}  // namespace

TEST(GraphBoxplot, QuartilesAgainstR) {
    const std::vector<double> x = {3.1, 7.4, 1.2, 9.9, 4.4, 5.0, 2.8, 6.6, 8.1, 0.5, 30.0};
    struct Case {
        int n, method;
        double q1, q2, q3;
    } cases[] = {
        // R: quantile(x[1:n], c(.25, .5, .75), type = 6)
        {11, 1, 2.8, 5.0, 8.1},
        {10, 1, 2.3999999999999995, 4.7000000000000002, 7.5750000000000011},
        {4, 1, 1.6749999999999998, 5.25, 9.2750000000000004},
        // R: sort(x[1:n])[round((n + 1) * c(.25, .5, .75))]   (round() takes halves to even)
        {11, 0, 2.8, 5.0, 8.1},
        {10, 0, 2.8, 5.0, 7.4},
        {5, 0, 3.1, 4.4, 7.4},
    };
    // Both methods start from rank (n + 1) * p. For n = 10 and p = 0.25 that is 2.75: method 1
    // interpolates between the 2nd and 3rd values, 1.2 + 0.75 * 1.6 = 2.4, and method 0 rounds to
    // rank 3 and takes 2.8.
    for (const Case& c : cases) {
        TarrayD s = TarrayD::fromRange(x.begin(), x.begin() + c.n);
        // boxquartile picks values by rank, so the sample has to be in ascending order first.
        sortvec(c.n, s);
        EXPECT_NEAR(boxquartile(s, c.n, 0.25, c.method), c.q1, 1e-12) << c.n << " " << c.method;
        EXPECT_NEAR(boxquartile(s, c.n, 0.5, c.method), c.q2, 1e-12) << c.n << " " << c.method;
        EXPECT_NEAR(boxquartile(s, c.n, 0.75, c.method), c.q3, 1e-12) << c.n << " " << c.method;
    }
    // Two values: interpolation 1, 2, 3; rounding 1, 3, 3 (rank 1.5 -> 2).
    TarrayD two = sample({3, 1});
    sortvec(2, two);
    EXPECT_EQ(boxquartile(two, 2, 0.5, 1), 2);
    EXPECT_EQ(boxquartile(two, 2, 0.25, 0), 1);
    EXPECT_EQ(boxquartile(two, 2, 0.5, 0), 3);
    EXPECT_EQ(boxquartile(two, 2, 0.75, 0), 3);
}

TEST(GraphBoxplot, OutliersWhiskersAndObjectOrder) {
    testgraph t;
    grcontext& g = *t;
    TarrayD s = sample({40, 5, 3, 1, 9, 2, 8, 4, 7, 6});
    std::vector<bool> flags(11, true);
    // The flags go in all true, so the checks below also prove that the entries of ordinary values
    // are cleared. After the call flags[i] belongs to the i-th smallest value, not to the i-th one
    // passed in.
    plotboxplot(g, s, 2, 1, 1, false, true, false, boxtan, flags);

    for (int i = 1; i <= 10; ++i) EXPECT_EQ(s[i], i < 10 ? i : 40) << "left sorted";
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(flags[i], i == 10) << i;

    // Q1 = 2.75, Q3 = 8.25, R = 5.5: UF = 16.5, UF3 = 24.75, so 40 is a Star.
    ASSERT_EQ(g.grobjects.size(), 7u);
    const std::vector<otype> kinds = {otype::Star, otype::Line, otype::Line, otype::Line,
                                      otype::Line, otype::Line, otype::Rec};
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(g.grobjects[i].otyp, kinds[i]) << i;
    const auto& o = g.grobjects;
    EXPECT_EQ(o[0].x1, 2);
    EXPECT_EQ(o[0].y1, 40);
    EXPECT_EQ(o[0].tag, 1);
    // Lower cap at 1, upper cap at 9 (the whiskers stop at the fences).
    EXPECT_DOUBLE_EQ(o[1].x1, 1.9);
    // Caps span a fifth of the width, 2 - 0.1 to 2 + 0.1. These ends are not exact in binary,
    // unlike the quarters used for the box and median, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(o[1].x2, 2.1);
    EXPECT_EQ(o[1].y1, 1);
    EXPECT_EQ(o[2].y1, 9);
    // Median (1..9, 40: Q2 = 5.5) over half the width.
    EXPECT_EQ(o[3].x1, 1.75);
    EXPECT_EQ(o[3].x2, 2.25);
    EXPECT_EQ(o[3].y1, 5.5);
    // Upper whisker from Q3 to 9, lower from Q1 to 1.
    EXPECT_EQ(o[4].y1, 8.25);
    EXPECT_EQ(o[4].y2, 9);
    EXPECT_EQ(o[5].y1, 2.75);
    EXPECT_EQ(o[5].y2, 1);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(o[i].tag, 2);
        EXPECT_EQ(o[i].Color, colBlack);
        EXPECT_EQ(o[i].width, -1);
    }
    EXPECT_EQ(o[6].x1, 1.75);
    EXPECT_EQ(o[6].y1, 2.75);
    EXPECT_EQ(o[6].x2, 2.25);
    EXPECT_EQ(o[6].y2, 8.25);
    EXPECT_EQ(o[6].Color, boxtan);
    EXPECT_FALSE(o[6].transparent);
    EXPECT_FALSE(o[6].nostroke);
}

TEST(GraphBoxplot, FencesAreStrictAndZeroSpreadMakesStars) {
    // 1..8, 13.5, 20.25: Q1 = 2.75, Q3 = 8 + 0.25 * 5.5 = 9.375, R = 6.625,
    // UF = 19.3125 < 20.25 < UF3 = 29.25: one Circle.
    testgraph t;
    TarrayD s = sample({20.25, 1, 2, 3, 4, 5, 6, 7, 8, 13.5});
    std::vector<bool> flags(11);
    plotboxplot(*t, s, 1, 1, 1, false, true, false, boxtan, flags);
    const auto circles = ofkind(*t, otype::Circle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0]->y1, 20.25);
    EXPECT_TRUE(ofkind(*t, otype::Star).empty());
    EXPECT_TRUE(flags[10]);
    EXPECT_FALSE(flags[9]);
    EXPECT_EQ(ofkind(*t, otype::Line)[1]->y1, 13.5);  // upper cap at the last value inside

    // 1..11, 19.5: Q1 = 3.25, Q3 = 9.75, UF = 9.75 + 1.5 * 6.5 = 19.5 exactly:
    // a value on the fence is no outlier and the whisker reaches it.
    testgraph t2;
    TarrayD s2 = sample({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 19.5});
    std::vector<bool> f2(13);
    plotboxplot(*t2, s2, 1, 1, 1, false, true, false, boxtan, f2);
    EXPECT_TRUE(ofkind(*t2, otype::Circle).empty());
    EXPECT_TRUE(ofkind(*t2, otype::Star).empty());
    EXPECT_FALSE(f2[12]);
    EXPECT_EQ(ofkind(*t2, otype::Line)[1]->y1, 19.5);

    // Q1 = Q3: the fences coincide with the box, everything outside is a Star.
    testgraph t3;
    // Ranks 2.75 and 8.25 both fall among the fives, so R = 0 and all fences are 5; 4 and 6 lie
    // outside even the outer ones.
    TarrayD s3 = sample({5, 5, 5, 5, 5, 5, 5, 5, 4, 6});
    std::vector<bool> f3(11);
    plotboxplot(*t3, s3, 1, 1, 1, false, true, false, boxtan, f3);
    EXPECT_EQ(ofkind(*t3, otype::Star).size(), 2u);
    EXPECT_TRUE(f3[1]);
    EXPECT_TRUE(f3[10]);
}

TEST(GraphBoxplot, OneValueAndEmptySample) {
    // With n = 1 the quartile ranks are 0.5, 1 and 1.5, so they must be held to the single value
    // under both methods. The fences are then 4.5 too, and a value on the fence is not flagged.
    for (int method : {0, 1}) {
        testgraph t;
        TarrayD s = sample({4.5});
        std::vector<bool> flags(2, true);
        plotboxplot(*t, s, 1, 1, method, false, true, false, boxtan, flags);
        EXPECT_FALSE(flags[1]);
        ASSERT_EQ(t->grobjects.size(), 6u);  // no outlier symbol
        for (const grobject& o : t->grobjects) {
            EXPECT_EQ(o.y1, 4.5);
            EXPECT_EQ(o.y2, 4.5);
        }
    }
    testgraph t;
    // Only the unused element 0 exists, so the sample has no values. The flags vector has no
    // elements at all, so this case must not index it.
    TarrayD empty(1);
    std::vector<bool> flags;
    plotboxplot(*t, empty, 1, 1, 1, false, true, false, boxtan, flags);
    EXPECT_TRUE(t->grobjects.empty());
}

TEST(GraphBoxplot, NotchClampedToTheBox) {
    testgraph t;
    TarrayD s = sample({3, 1, 2});
    std::vector<bool> flags(4);
    plotboxplot(*t, s, 1, 2, 1, true, false, false, boxtan, flags);
    // h = 1.58 * 2 / sqrt(3) = 1.824 > 1: lo = Q1 = 1, hi = Q3 = 3.
    ASSERT_EQ(t->grobjects.size(), 6u);
    const grobject& median = t->grobjects[2];
    // The median line is shortened to the waist of the notch, the same 0.75 and 1.25 that the
    // polygon has at height 2.
    EXPECT_EQ(median.x1, 0.75);  // 1 - 0.125 * 2
    EXPECT_EQ(median.x2, 1.25);
    const grobject& p = t->grobjects.back();
    ASSERT_EQ(p.otyp, otype::Polygon);
    EXPECT_EQ(p.tag, 0);
    EXPECT_EQ(p.Color, colBlack);
    EXPECT_EQ(p.fillColor, boxtan);
    // The outline runs clockwise from the upper left corner. Points 2 and 4 are the upper and
    // lower ends of the right notch, 7 and 9 those of the left one. Clamping puts them on the box
    // corners, which is why points repeat.
    const std::vector<double> wx = {0.5, 1.5, 1.5, 1.25, 1.5, 1.5, 0.5, 0.5, 0.75, 0.5};
    const std::vector<double> wy = {3, 3, 3, 2, 1, 1, 1, 1, 2, 3};
    EXPECT_EQ(*p.pointlistx, wx);
    EXPECT_EQ(*p.pointlisty, wy);

    // Unclamped notch: 1..25, Q2 = 13, h = 1.58 * 13 / 5 = 4.108.
    testgraph t2;
    TarrayD s2(26);
    // Filled in descending order, so the result also depends on sorting. Q1 = 6.5 and Q3 = 19.5
    // give R = 13, and the notch from 8.892 to 17.108 stays inside the box.
    for (int i = 1; i <= 25; ++i) s2[i] = 26 - i;
    std::vector<bool> f2(26);
    plotboxplot(*t2, s2, 0, 1, 1, true, false, false, boxtan, f2);
    const grobject& p2 = t2->grobjects.back();
    EXPECT_DOUBLE_EQ((*p2.pointlisty)[2], 13 + 1.58 * 13 / 5);
    EXPECT_DOUBLE_EQ((*p2.pointlisty)[4], 13 - 1.58 * 13 / 5);
}

TEST(GraphBoxplot, HorizontalSwapsCoordinatesAndKeepsFlags) {
    TarrayD a = sample({40, 5, 3, 1, 9, 2, 8, 4, 7, 6, -30});
    TarrayD b = a;
    testgraph tv, th;
    std::vector<bool> fv(12), fh(12);
    plotboxplot(*tv, a, 3, 1, 1, false, true, false, boxtan, fv);
    // Differs from the call above only in the horizontal argument. Q1 = 2 and Q3 = 8 put the outer
    // fences at -16 and 26, so -30 and 40 are outliers at sorted positions 1 and 11.
    plotboxplot(*th, b, 3, 1, 1, false, true, true, boxtan, fh);
    EXPECT_EQ(fv, fh);
    EXPECT_TRUE(fh[1]);
    EXPECT_TRUE(fh[11]);
    ASSERT_EQ(tv->grobjects.size(), th->grobjects.size());
    for (std::size_t i = 0; i < tv->grobjects.size(); ++i) {
        const grobject &v = tv->grobjects[i], &h = th->grobjects[i];
        EXPECT_EQ(v.otyp, h.otyp);
        EXPECT_EQ(v.x1, h.y1);
        EXPECT_EQ(v.y1, h.x1);
        EXPECT_EQ(v.x2, h.y2);
        EXPECT_EQ(v.y2, h.x2);
    }
}

TEST(GraphBoxplot, OutliersOffRunWhiskersToTheExtremes) {
    testgraph t;
    TarrayD s = sample({40, 5, 3, 1, 9, 2, 8, 4, 7, 6});
    std::vector<bool> flags(11, true);
    plotboxplot(*t, s, 1, 1, 1, false, false, false, boxtan, flags);
    // Without outlier marking even 40 must be unflagged, although it lies beyond the upper fence
    // of 16.5.
    for (int i = 1; i <= 10; ++i) EXPECT_FALSE(flags[i]);
    ASSERT_EQ(t->grobjects.size(), 6u);
    EXPECT_EQ(t->grobjects[0].y1, 1);
    EXPECT_EQ(t->grobjects[1].y1, 40);
}

TEST(GraphBoxplot, SortedSampleFindsWhiskersAndOutliersByScanning) {
    // Samples in order, as a window sorts millions of ranks in the
    // background: far and near outliers on both sides, a value on the upper
    // fence, a box of no spread, and values beyond on one side only.
    const std::vector<std::vector<double>> samples = {
        {-30, -9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 40},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 19.5},
        {4, 5, 5, 5, 5, 5, 5, 5, 5, 6},
        {0, 0, 0, 0, 1e6, 2e6},
        {2.5},
    };
    // The method can change the outcome: in the first sample interpolation gives a lower fence of
    // -8.5, leaving -9 outside, while rounding gives -9.5 and -9 becomes the whisker's end.
    for (const std::vector<double>& v : samples)
        for (int method : {boxquartilesRounded, boxquartilesInterpolated}) {
            SCOPED_TRACE(testing::Message() << v.size() << " values, method " << method);
            const TarrayD sorted = TarrayD::fromRange(v.begin(), v.end());
            const int n = static_cast<int>(v.size());
            const double q1 = boxquartile(sorted, n, 0.25, method), q3 = boxquartile(sorted, n, 0.75, method);
            const double lf = q1 - 1.5 * (q3 - q1), uf = q3 + 1.5 * (q3 - q1);
            // What a scan over all the values finds: the whiskers at the
            // extreme values inside the fences, the outliers in order.
            double lw = v.back(), uw = v.front();
            std::vector<double> beyond;
            // lw and uw start at the opposite extremes, so the first value inside the fences
            // replaces them whatever it is.
            for (double x : v) {
                if (x >= lf && x <= uf) {
                    lw = std::min(lw, x);
                    uw = std::max(uw, x);
                } else {
                    beyond.push_back(x);
                }
            }
            testgraph t;
            const Tboxfences f = plotsortedboxplot(*t, sorted, 2, 1, method, false, true, false, boxtan);
            EXPECT_EQ(f.lower, lf);
            EXPECT_EQ(f.upper, uf);
            std::vector<double> marked;
            for (const grobject& o : t->grobjects)
                if (o.otyp == otype::Circle || o.otyp == otype::Star) marked.push_back(o.y1);
            // Equality of the vectors demands ascending order across both sides, with no value
            // missed or marked twice.
            EXPECT_EQ(marked, beyond);
            const auto lines = ofkind(*t, otype::Line);
            ASSERT_EQ(lines.size(), 5u);
            // An interpolated quartile can lie between an outlier and the nearest value inside,
            // and the cap then stops at the box edge. For two zeros and eight tens, Q1 = 7.5 and
            // the lower fence is 3.75; lw is 10, so the cap belongs at 7.5.
            EXPECT_EQ(lines[0]->y1, std::min(lw, q1));
            EXPECT_EQ(lines[1]->y1, std::max(uw, q3));
            for (int i = 1; i <= n; ++i) EXPECT_EQ(sorted[i], v[static_cast<std::size_t>(i - 1)]);
        }
}
