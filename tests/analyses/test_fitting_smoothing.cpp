/*
 * Checks spline and LOESS smoothing on three levels: the numeric routines, the computations the
 * windows call, and the windows themselves driven through a main form. Expected numbers come from
 * R results quoted beside them, from hand-worked cases, or from properties the fit must have. The
 * arrays passed to the routines are 1-based while the std::vector data is 0-based, hence the i - 1
 * in many comparisons. The window tests write text cells into the current sheet, select a range,
 * call execute() on an opened form, then read back grid cells, fields and recorded dialogs.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analyses/fitting/deboorCompute.h"
#include "analyses/fitting/deboorUnit.h"
#include "analyses/fitting/loessCompute.h"
#include "analyses/fitting/loessUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/analysisForm.h"
#include "forms/virtualGrid.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"
#include "support/busystop.h"
#include "numlib/lowess.h"
#include "numlib/smoothspline.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// v[0] lands at index 1, so a result for n values is used over 1..n, matching the n + 1 sizes
// given to the other arrays.
TarrayD vec(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

const std::vector<double> sx = {0.5, 1.2, 2.0, 3.1, 3.9, 5.2, 6.0, 7.4, 8.1, 9.5};
const std::vector<double> sy = {1.3, 2.1, 1.8, 3.5, 4.2, 3.9, 5.6, 5.1, 6.8, 7.9};
const std::vector<double> sdy = {0.5, 0.4, 0.6, 0.5, 0.3, 0.5, 0.4, 0.6, 0.5, 0.4};

// Keeps the evaluator together with its data and coefficients, because ppvalu is a member of d and
// uses its search position. The two tables are transposed: a[i][k] is indexed by point first,
// coef[k][i] by derivative order first, with k = 1 for the value, 2 for the slope, and so on.
struct Fitted {
    Tdeboor d;
    TarrayDD a, coef;
    TarrayD x, y, dy;
    double sf = 0;
    int n = 0;
};

// Fits with residual bound s: 0 forces interpolation, and a larger s allows a smoother curve. The
// six-argument fitspline used further down is a separate overload that fills a SplineCurve.
Fitted fitspline(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& dys,
                 double s) {
    Fitted f;
    f.x = vec(xs);
    f.y = vec(ys);
    f.dy = vec(dys);
    f.n = static_cast<int>(xs.size());
    // Index 0 is unused in both directions, leaving rows 1..n + 1 and columns 1..4.
    f.a = TarrayDD(f.n + 2, 5);
    f.sf = f.d.smooth(f.x, f.y, f.dy, f.n, s, f.a);
    f.coef = splinecoefs(f.a, f.n);
    // Gives the interval search a valid starting index before the first ppvalu call.
    f.d.ilo = 1;
    return f;
}

}  // namespace

TEST(SmoothingSpline, InterpolatesWithZeroBound) {
    Fitted f = fitspline(sx, sy, sdy, 0);
    EXPECT_EQ(f.d.err, 0);
    for (int i = 1; i <= f.n; ++i) EXPECT_NEAR(f.a[i][1], sy[i - 1], 1e-12);
    // R: spline(x, y, method="natural", xout=c(0.5, 2.5, 9.5))$y (x, y as sx, sy)
    const double xs[] = {0.5, 2.5, 9.5};
    // The outer two values are data points; only 2.5, between the knots 2.0 and 3.1, tests the
    // shape of the curve between knots.
    const double expect[] = {1.3, 2.35611942493, 7.9};
    // The arguments after the coefficients are the number of pieces (one less than the points),
    // the order 4 of a cubic, the position, and derivative 0 for the value itself.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(f.d.ppvalu(f.x, f.coef, f.n - 1, 4, xs[k], 0), expect[k], 1e-9);
}

// The weighted straight line leaves a residual sum of only about 10.7, far under the bound of 1e6,
// so nothing forces the curve to bend.
TEST(SmoothingSpline, LargeBoundGivesWeightedLine) {
    Fitted f = fitspline(sx, sy, sdy, 1e6);
    // R: coef(lm(y ~ x, weights=1/dy^2))
    const double b0 = 1.13818453065, b1 = 0.690962068526;
    for (int i = 1; i <= f.n; ++i) EXPECT_NEAR(f.a[i][1], b0 + b1 * sx[i - 1], 1e-9);
    // Stops at n - 1 because the higher derivatives belong to pieces, and n points have n - 1 of
    // them.
    for (int i = 1; i < f.n; ++i) {
        EXPECT_NEAR(f.a[i][3], 0, 1e-12);
        EXPECT_NEAR(f.a[i][4], 0, 1e-12);
    }
}

TEST(SmoothingSpline, SmoothedFitMinimisesPenalisedCriterion) {
    // Just under the 10.7 or so that the straight line leaves, so the bound is active and the fit
    // has to bend a little.
    const double S = 10;
    Fitted f = fitspline(sx, sy, sdy, S);
    ASSERT_EQ(f.d.err, 0);
    // The search for the smoothing parameter may stop near the bound, so 1% is allowed here. The
    // recomputed sum below is held to the returned sf much more tightly.
    EXPECT_NEAR(f.sf, S, 0.01 * S);
    double reached = 0;
    for (int i = 1; i <= f.n; ++i) reached += std::pow((sy[i - 1] - f.a[i][1]) / sdy[i - 1], 2);
    EXPECT_NEAR(reached, f.sf, 1e-8 * S);
    // The minimiser of sum w (y - g)^2 + lambda int g''^2 is the natural
    // spline with w (y - g) = lambda Q gamma (gamma the second derivatives at
    // the knots): the ratio must be one constant over all interior knots.
    std::vector<double> gamma(f.n + 1, 0.0);
    // Second derivatives at the knots. The last one is set by the natural end condition, since row
    // n starts no piece; the first is checked to be zero as well.
    for (int i = 1; i < f.n; ++i) gamma[i] = f.a[i][3];
    gamma[f.n] = 0;
    EXPECT_NEAR(gamma[1], 0, 1e-10);
    std::vector<double> h(f.n);
    // h[i] is the gap between knots i and i + 1 in 1-based terms: h[1] = 1.2 - 0.5 = 0.7.
    for (int i = 1; i < f.n; ++i) h[i] = sx[i] - sx[i - 1];
    double lambda = 0;
    for (int i = 1; i <= f.n; ++i) {
        // Row i of Q gamma, a second difference over uneven gaps. The conditions leave out
        // gamma[1] and gamma[n], which are zero, and also keep h[0] and h[n] from being used.
        double qg = 0;
        if (i >= 2 && i <= f.n - 1) qg += gamma[i] * (-1 / h[i - 1] - 1 / h[i]);
        if (i - 1 >= 2) qg += gamma[i - 1] / h[i - 1];
        if (i + 1 <= f.n - 1) qg += gamma[i + 1] / h[i];
        const double lhs = (sy[i - 1] - f.a[i][1]) / (sdy[i - 1] * sdy[i - 1]);
        // The first knot fixes lambda, with qg reduced to gamma[2] / h[1]. Its own comparison
        // therefore holds trivially, and the test lies in the remaining knots.
        if (i == 1) lambda = lhs / qg;
        EXPECT_NEAR(lhs, lambda * qg, 1e-9) << i;
    }
    // The fitted value at x_i agrees with the piecewise evaluation.
    for (int i = 1; i <= f.n; ++i) EXPECT_NEAR(f.d.ppvalu(f.x, f.coef, f.n - 1, 4, sx[i - 1], 0), f.a[i][1], 1e-10);
}

TEST(SmoothingSpline, TwoAndThreePoints) {
    // Two points always give a line, whatever the bound: slope (6 - 2) / (3 - 1) = 2, and at 2.5
    // the value 2 + 2 * 1.5 = 5.
    Fitted two = fitspline({1, 3}, {2, 6}, {1, 1}, 5);
    EXPECT_DOUBLE_EQ(two.a[1][2], 2);
    EXPECT_DOUBLE_EQ(two.d.ppvalu(two.x, two.coef, 1, 4, 2.5, 0), 5);
    // By hand, the second derivative at the middle knot is 6 * (-0.5 - 2) / (2 * (1 + 2)) = -2.5.
    // Halfway along the second piece the chord gives 1.5 and the curvature adds 2.5 * 4 / 16 =
    // 0.625, together 2.125.
    Fitted three = fitspline({0, 1, 3}, {0, 2, 1}, {1, 1, 1}, 0);
    EXPECT_NEAR(three.a[2][1], 2, 1e-12);
    // R: spline(c(0,1,3), c(0,2,1), method="natural", xout=2)$y
    EXPECT_NEAR(three.d.ppvalu(three.x, three.coef, 2, 4, 2, 0), 2.125, 1e-12);
}

TEST(SmoothingSpline, ExtrapolatesEndCubics) {
    Fitted f = fitspline(sx, sy, sdy, 10);
    const double t = 11 - sx.back();
    const int l = f.n - 1;
    // Distance from the left end of the last piece, not from the last point: 9.5 - 8.1 + 1.5 =
    // 2.9. Beyond the data the last cubic simply continues.
    const double h = sx.back() - sx[l - 1] + t;
    // The coefficients are derivatives at the left breakpoint, so the square and cubic terms need
    // the Taylor divisors 2 and 6.
    const double expect = f.coef[1][l] + f.coef[2][l] * h + f.coef[3][l] * h * h / 2 + f.coef[4][l] * h * h * h / 6;
    EXPECT_NEAR(f.d.ppvalu(f.x, f.coef, l, 4, 11, 0), expect, 1e-12);
    int left = 0, mflag = 0;
    // Below the range, interv still returns the usable piece 1 and reports the side through mflag.
    f.d.interv(f.x, f.n, -1, left, mflag);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(mflag, -1);
    // The last breakpoint counts as inside the last piece, so left is n - 1 rather than n and
    // mflag stays 0.
    f.d.interv(f.x, f.n, sx.back(), left, mflag);
    EXPECT_EQ(left, f.n - 1);
    EXPECT_EQ(mflag, 0);
    // 4.0 lies between the fifth knot, 3.9, and the sixth, 5.2.
    f.d.interv(f.x, f.n, 4.0, left, mflag);
    EXPECT_EQ(left, 5);
}

TEST(SmoothingSpline, MonotoneTest) {
    TarrayD brk = vec({0, 1, 2});
    // Derivative orders 1..4 by pieces 1..2. Entries not assigned below are relied on to start at
    // zero.
    TarrayDD coef(5, 3);
    // Piece 1: slope 1 + 2t - 3t^2 ... slopes at both ends positive but a
    // dip below zero inside piece 2: c2 = 1, c3 = -4, c4 = 6 on [0, 1).
    coef[2][1] = 1;
    // Piece 1 has constant slope 1. Piece 2 has slope 1 - 4t + 3t^2, which is 1 at t = 0 and 0 at
    // t = 1 but -1/3 at t = 2/3, so looking at the breakpoints alone would miss the dip.
    coef[2][2] = 1;
    coef[3][2] = -4;
    coef[4][2] = 6;
    EXPECT_FALSE(monotone(brk, coef, 2));
    coef[3][2] = 0;
    coef[4][2] = 0;
    EXPECT_TRUE(monotone(brk, coef, 2));
    // Each piece is now monotone by itself, but one rises and the other falls, so the direction
    // must also agree across pieces.
    coef[2][2] = -0.5;
    EXPECT_FALSE(monotone(brk, coef, 2));
}

TEST(SmoothingLowess, MatchesReference) {
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Roughly y = 2x except for the outlier 30.0 at x = 8. There the expected fit for f = 0.5 is
    // 20.07 with no robustness steps and 16.01 with two, so the cases tell whether the reweighting
    // works.
    const std::vector<double> y = {2.1, 3.9, 6.2, 7.8, 10.5, 11.9, 14.2, 30.0, 18.1, 19.8, 22.3, 23.9};
    struct Case {
        double f;
        int nsteps;
        std::vector<double> expect;
    };
    const Case cases[] = {
        // R: lowess(x, y, f=0.5, iter=2, delta=0)$y
        {0.5, 2, {2.0382675027, 4.03690924567, 6.0419694837, 8.10060135555, 10.0979853938, 12.1155743931,
                  14.0735398084, 16.0148991498, 18.0157979368, 20.0065141665, 22.0139789812, 24.0209159051}},
        // R: lowess(x, y, f=0.5, iter=0, delta=0)$y
        {0.5, 0, {2.03689002529, 4.03550562659, 6.04054089537, 8.10203492189, 10.1066663749, 13.531502633,
                  17.6812159935, 20.0665922717, 21.6168599478, 21.4358802678, 22.0978349133, 23.1897927084}},
        // R: lowess(x, y, f=0.6, iter=2, delta=0)$y
        {0.6, 2, {2.02248132619, 4.03936191866, 6.05995145455, 8.09621487308, 10.09602787, 12.1337798672,
                  14.1134595956, 16.0692378628, 18.053338042, 20.0430590732, 22.0166543927, 24.000464693}},
    };
    const int n = 12;
    for (const Case& c : cases) {
        TarrayD xs = vec(x), ys = vec(y), out(n + 1), rw(n + 1), res(n + 1);
        // A delta of 0 makes lowess fit at each distinct x instead of interpolating between nearby
        // ones.
        lowess(xs, ys, n, c.f, c.nsteps, 0, out, rw, res);
        for (int i = 1; i <= n; ++i) {
            EXPECT_NEAR(out[i], c.expect[i - 1], 1e-8) << "f=" << c.f << " i=" << i;
            EXPECT_NEAR(res[i], y[i - 1] - out[i], 1e-12);
        }
    }
}

TEST(SmoothingLowess, TiesGetEqualValues) {
    // R: lowess(c(1,2,2,3,5,5,6,8), c(1,3,2,4,6,5,7,8), f=0.5, iter=2, delta=0)$y
    const std::vector<double> expect = {1, 2.5, 2.5, 4, 5.5, 5.5, 7, 8};
    // The tied pairs have y values 3, 2 and 6, 5; each pair must share one fitted value, here
    // their means 2.5 and 5.5.
    TarrayD x = vec({1, 2, 2, 3, 5, 5, 6, 8}), y = vec({1, 3, 2, 4, 6, 5, 7, 8});
    TarrayD out(9), rw(9), res(9);
    lowess(x, y, 8, 0.5, 2, 0, out, rw, res);
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(out[i], expect[i - 1], 1e-10);
}

// ---- The windows' computations ----

TEST(SmoothingSplineCompute, MergesTiesByInverseVariance) {
    TarrayD x = vec({2, 1, 2}), y = vec({1, 5, 3}), dy = vec({1, 1, 2});
    TarrayD xr, yr, dyr, ind;
    // Returns the number of distinct x values and writes the merged points in ascending x,
    // although the input is unsorted.
    ASSERT_EQ(mergeties(x, y, dy, 3, xr, yr, dyr, ind), 2);
    EXPECT_EQ(xr[1], 1);
    EXPECT_EQ(yr[1], 5);
    EXPECT_EQ(ind[1], 2);
    EXPECT_EQ(xr[2], 2);
    // weights 1 and 1/4: (1 + 3/4) / (5/4)
    EXPECT_NEAR(yr[2], 1.4, 1e-12);
    // The merged standard error follows from the summed weights: 1 / sqrt(1 + 1/4), about 0.894.
    EXPECT_NEAR(dyr[2], 1 / std::sqrt(1.25), 1e-12);
}

TEST(SmoothingSplineCompute, CrossValidation) {
    // Points on a line: every factor predicts the left-out points exactly,
    // and ties keep the smallest factor.
    TarrayD x = vec({1, 2, 4, 5, 7, 8}), y = vec({3, 5, 9, 11, 15, 17}), dy(7, 0.5);
    // The last argument asks for monotone fits only; it is off here and on for the step data
    // below.
    EXPECT_EQ(crossvalidate(x, y, dy, 6, false), 0);
    // A zigzag: interpolating the rest overshoots; smoothing does better,
    // so the choice is a positive factor within the grid.
    TarrayD z = vec({0, 2, 0, 2, 0, 2});
    TarrayD one(7, 1.0);
    const double best = crossvalidate(x, z, one, 6, false);
    EXPECT_GT(best, 0);
    EXPECT_LE(best, 10);
    // A step: the interpolating leave-one-out splines overshoot and turn
    // back, so the monotone choice must be a factor whose every reduced fit
    // is monotone, while factor 0 is not.
    TarrayD step = vec({0, 0.1, 0.2, 5, 5.1, 5.2});
    const double mono = crossvalidate(x, step, one, 6, true);
    ASSERT_GT(mono, 0);
    // Repeats the leave-one-out fits independently of crossvalidate: each interior point 2..5 is
    // dropped in turn, the other five are refitted with factor sf, and one non-monotone curve is
    // enough to reject the factor.
    auto allmonotone = [&](double sf) {
        for (int i = 2; i <= 5; ++i) {
            TarrayD rx(6), ry(6), rdy(6, 1.0);
            int m = 0;
            for (int j = 1; j <= 6; ++j)
                if (j != i) {
                    // m closes the gap left by the dropped point: without point 3, point 4 moves
                    // to slot 3. The five remaining points give the four pieces passed to
                    // monotone.
                    ++m;
                    rx[m] = x[j];
                    ry[m] = step[j];
                }
            SplineCurve c;
            fitspline(rx, ry, rdy, 5, sf, c);
            if (!monotone(c.brk, c.coef, 4)) return false;
        }
        return true;
    };
    // Confirms that the data really needs smoothing; if factor 0 already passed, the monotone
    // option would not be tested.
    EXPECT_FALSE(allmonotone(0));
    EXPECT_TRUE(allmonotone(mono));
}

TEST(SmoothingSplineCompute, BootstrapLimits) {
    SplineBootInput in;
    in.npoints = 6;
    // The column count selects where the noise comes from: with 7 it is dy2, zero in this test,
    // and with the 3 set later it is the standard errors in dy.
    in.ncols = 7;
    in.x = vec({1, 2, 3, 4, 5, 6});
    in.y = vec({1.2, 1.9, 3.2, 3.8, 5.1, 6.0});
    in.dy = TarrayD(7, 0.3);
    in.dx1 = TarrayD(7);
    in.dx2 = TarrayD(7);
    in.dy2 = TarrayD(7, 0.0);  // no noise: every replicate is the fit itself
    in.interpx = vec({1.5, 3.5});
    in.ninterp = 2;
    in.xfirst = 1;
    in.xlast = 6;
    Tgasdev g;
    SplineBootResult out;
    // splinebootstrap gets its smoothing factor through this callback, by reference; the constant
    // 1 matches the reference fit c below.
    auto factor = [](double& sf) {
        sf = 1;
        return true;
    };
    ASSERT_TRUE(splinebootstrap(in, g, factor, nullptr, out));
    SplineCurve c;
    fitspline(in.x, in.y, in.dy, 6, 1, c);
    c.d.ilo = 1;
    EXPECT_NEAR(out.interplo[1], c.value(1.5), 1e-12);
    EXPECT_NEAR(out.interphi[2], c.value(3.5), 1e-12);
    // A difference belongs to two neighbouring interpolation positions, so entry 1 is the second
    // value minus the first.
    EXPECT_NEAR(out.difflo[1], c.value(3.5) - c.value(1.5), 1e-12);
    // The band is evaluated at 50 positions, the last of which falls on xlast.
    EXPECT_NEAR(out.confx[50], 6, 1e-12);
    EXPECT_NEAR(out.conflo[50], c.value(6), 1e-12);
    // Noise from the standard errors widens the limits around the fit.
    in.ncols = 3;
    ASSERT_TRUE(splinebootstrap(in, g, factor, nullptr, out));
    for (int q = 1; q <= 50; ++q) {
        EXPECT_LT(out.conflo[q], out.confhi[q]);
        EXPECT_LT(out.conflo[q], c.value(out.confx[q]));
        EXPECT_GT(out.confhi[q], c.value(out.confx[q]));
    }
    // The callback reports success, yet a factor of -2 must still make the whole bootstrap fail.
    auto refused = [](double& sf) {
        sf = -2;
        return true;
    };
    EXPECT_FALSE(splinebootstrap(in, g, refused, nullptr, out));
}

TEST(SmoothingLoessCompute, PredictionFromTrainingCurve) {
    TarrayD xs = vec({1, 2, 4, 5}), fs = vec({10, 12, 13, 17});
    struct Case {
        double u, expect;
    };
    // Linear between training points: u = 3 gives 12 + (13 - 12) / 2 = 12.5. Outside them the end
    // segments continue: u = 0 gives 10 - 2 = 8, and u = 6 gives 17 + 4 = 21.
    const Case cases[] = {{0, 8}, {1, 10}, {1.5, 11}, {2, 12}, {3, 12.5}, {5, 17}, {6, 21}};
    for (const Case& c : cases) EXPECT_NEAR(loesspredict(xs, fs, 4, c.u), c.expect, 1e-12) << c.u;
}

TEST(SmoothingLoessCompute, BootstrapAndOptimisation) {
    const int n = 12;
    TarrayD x(n + 1), y(n + 1), lin(n + 1);
    for (int i = 1; i <= n; ++i) {
        x[i] = i;
        lin[i] = 2 * i + 1;
        // A sine plus a fixed ripple of 0 to 0.2 in place of random noise, so the data are the
        // same on each run.
        y[i] = std::sin(0.6 * i) + 0.05 * ((i * 7) % 5);
    }
    // A straight line is reproduced exactly: zero residuals, a band of zero
    // width.
    TarrayD ys, res, lo, hi;
    loesssmooth(x, lin, n, 0.5, ys, res);
    loessbootstrap(x, lin, n, 0.5, ys, res, nullptr, lo, hi);
    for (int i = 1; i <= n; ++i) {
        EXPECT_NEAR(ys[i], lin[i], 1e-9);
        EXPECT_NEAR(lo[i], ys[i], 1e-9);
        EXPECT_NEAR(hi[i], ys[i], 1e-9);
    }
    loesssmooth(x, y, n, 0.5, ys, res);
    loessbootstrap(x, y, n, 0.5, ys, res, nullptr, lo, hi);
    for (int i = 1; i <= n; ++i) EXPECT_LE(lo[i], hi[i]);
    TarrayI perm = loessfoldorder(n);
    std::vector<int> seen(n + 1, 0);
    // Each index 1..n must occur exactly once; a repeated or lost point would distort the folds.
    for (int i = 1; i <= n; ++i) ++seen[perm[i]];
    for (int i = 1; i <= n; ++i) EXPECT_EQ(seen[i], 1);
    TarrayD scores;
    // Scores one smoothing factor per entry v = 1..81, with f = 0.01 * v + 0.14, so from 0.15 to
    // 0.95.
    const double best = loessoptimize(x, y, n, perm, nullptr, scores);
    double low = scores[1];
    for (int v = 1; v <= 81; ++v) low = std::min(low, scores[v]);
    // On equal scores the smallest factor wins, so the first entry equal to the minimum is the one
    // to compare with.
    int first = 0;
    for (int v = 1; v <= 81 && first == 0; ++v)
        if (scores[v] == low) first = v;
    EXPECT_NEAR(best, 0.01 * first + 0.14, 1e-12);
    // Five points or fewer leave folds without points; they add nothing.
    TarrayD s3;
    const double b3 = loessoptimize(vec({1, 2, 3}), vec({1, 3, 2}), 3, loessfoldorder(3), nullptr, s3);
    EXPECT_GE(b3, 0.15);
    for (int v = 1; v <= 81; ++v) EXPECT_TRUE(std::isfinite(s3[v]));
}

// ---- The windows ----

namespace {

// Gives each test a fresh main form and sheet. The dialog record outlives a single test, so it is
// cleared before and after.
class SmoothingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void TearDown() override { dialogs().clear(); }
    TSheet& sheet() { return form->currentSheet(); }
    // Writes the name in row 2 and the data from row 3 on, so n cells end in row n + 2; the
    // selections in the tests follow from this.
    void column(int col, const std::string& name, const std::vector<std::string>& cells) {
        sheet().setCell(col, 2, name);
        for (std::size_t i = 0; i < cells.size(); ++i) sheet().setCell(col, 3 + static_cast<int>(i), cells[i]);
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

// A long series is smoothed with the bar moving: Stop keeps the curve and
// table on show, and a smoothing left to run replaces them.
TEST_F(SmoothingWindow, LoessStopKeepsTheCurveOnShow) {
    // Long enough for the progress bar to take a value between its ends while the smoothing runs.
    const int n = 20000;
    std::vector<std::string> x, y;
    for (int i = 0; i < n; ++i) {
        x.push_back(std::to_string(i));
        y.push_back(std::to_string(std::sin(i * 0.001) + 0.1 * std::cos(i * 7.3)));
    }
    // The data reach row n + 2, so the sheet is enlarged before the columns are written.
    sheet().setSize(std::max(sheet().colCount(), 8), n + 4);
    column(4, "x", x);
    column(5, "y", y);
    sheet().selectRange(4, 3, 5, n + 2);
    auto* w = openform<TloessForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    auto* grid = w->findChild<TvirtualGrid*>("TMSFNCGrid1");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), n + 1);
    // Fitted value in the middle of the table from the first run, kept to tell whether a later run
    // has replaced it.
    const QString fit = gridcell(grid, 3, n / 2);
    w->smoothEdit->setText("0.5");
    // Must be in place before the click, because the click does not return until the smoothing has
    // finished or been stopped.
    stelk::test::StopWhenTheBarMoves stopper(w);
    w->computeButton->click();
    stopper.end();
    // One recorded bar position strictly between 0 and 100 shows that the stop came in the middle
    // of the work.
    ASSERT_EQ(stopper.shown.size(), 1u);
    EXPECT_GT(stopper.shown.front(), 0);
    EXPECT_LT(stopper.shown.front(), 100);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(gridcell(grid, 3, n / 2), fit);
    // Same factor without the stopper: now the run completes and the cell has to change.
    w->computeButton->click();
    EXPECT_NE(gridcell(grid, 3, n / 2), fit);
    w->close();
}

TEST_F(SmoothingWindow, LoessTableBootstrapAndRefusal) {
    column(4, "age", {"3", "1", "2", "?", "5", "4", "6", "8", "7"});
    column(5, "size", {"2.5", "1.1", "1.9", "4", "4.8", "3.7", "6.2", "7.9", "7.1"});
    // A single column is refused with a message; the same window is then executed again on a valid
    // selection.
    sheet().selectRange(4, 3, 4, 11);
    auto* w = openform<TloessForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Two columns must be selected"}));
    dialogs().clear();
    sheet().selectRange(4, 3, 5, 11);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "LOESS smoothing");
    EXPECT_EQ(w->smoothEdit->text(), "0.3");
    auto* grid = w->findChild<TvirtualGrid*>("TMSFNCGrid1");
    ASSERT_NE(grid, nullptr);
    // Eight complete rows sorted by x; the row with "?" is left out.
    EXPECT_EQ(grid->rowCount(), 9);
    EXPECT_EQ(grid->columnCount(), 5);
    EXPECT_EQ(gridcell(grid, 1, 0), "age");
    EXPECT_EQ(gridcell(grid, 3, 0), "LOESS");
    EXPECT_EQ(gridcell(grid, 4, 0), "Residual");
    EXPECT_EQ(gridcell(grid, 1, 1), "1");
    EXPECT_EQ(gridcell(grid, 2, 1), "1.1");
    EXPECT_EQ(gridcell(grid, 1, 8), "8");
    // R: lowess(c(1,2,3,4,5,6,7,8), c(1.1,1.9,2.5,3.7,4.8,6.2,7.1,7.9), f=0.3, iter=2, delta=0)$y
    // windows of two points reproduce every y
    EXPECT_EQ(gridcell(grid, 3, 4), "3.7");
    // Ticking the box runs the bootstrap at once and appends the two percentile columns, from 5 to
    // 7.
    w->bootCheck->setChecked(true);
    EXPECT_EQ(grid->columnCount(), 7);
    EXPECT_EQ(gridcell(grid, 5, 0), "2.5 percentile");
    EXPECT_EQ(gridcell(grid, 6, 0), "97.5 percentile");
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->computeButton->isEnabled());
    // The chosen factor is written back into the edit field, so it is read from there and must lie
    // in the searched range.
    w->optimButton->click();
    double f = 0;
    ASSERT_TRUE(parseNumber(w->smoothEdit->text().toStdString(), '.', f));
    EXPECT_GE(f, 0.15);
    EXPECT_LE(f, 0.95);
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}

TEST_F(SmoothingWindow, SplineMessagesTablesAndBootstrap) {
    column(4, "x", {"1", "2", "2", "4", "5", "7"});
    column(5, "y", {"1.0", "2.2", "1.8", "3.9", "5.2", "6.8"});
    column(6, "se", {"0.3", "0.3", "0.3", "0.4", "?", "0.3"});
    column(7, "at", {"1.5", "6"});
    column(8, "lo", {"1", "2", "2", "4", "5", "7"});
    auto* w = openform<TdeboorForm>(form.get());
    // The window is opened once and executed on three selections: one column is too few, five lack
    // the upper boundaries that go with the fifth, and four are accepted.
    sheet().selectRange(4, 3, 4, 8);
    w->execute();
    sheet().selectRange(4, 3, 8, 8);
    w->execute();
    EXPECT_EQ(dialogs().texts(),
              QStringList({"At least two columns must be selected", "Need additional column with x upper boundaries"}));
    dialogs().clear();
    sheet().selectRange(4, 3, 7, 8);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "Smoothing spline");
    EXPECT_EQ(w->npoints, 6);
    EXPECT_EQ(w->npointsred, 5);  // the two points at x = 2 merged
    // Equal standard errors make the merged value the plain mean, (2.2 + 1.8) / 2.
    EXPECT_NEAR(w->yred[2], 2.0, 1e-12);
    // A missing standard error takes the mean of the column: (0.3*4 + 0.4) / 5
    EXPECT_NEAR(w->dy[5], 0.32, 1e-12);
    auto* g1 = w->findChild<TvirtualGrid*>("TMSFNCGrid1");
    auto* g2 = w->findChild<TvirtualGrid*>("TMSFNCGrid2");
    EXPECT_EQ(g1->rowCount(), 7);
    EXPECT_EQ(gridcell(g1, 8, 0), "s(y)@p=.5");
    // Both points at x = 2 show the one spline value there.
    EXPECT_EQ(gridcell(g1, 3, 2), gridcell(g1, 3, 3));
    EXPECT_EQ(g2->rowCount(), 3);
    EXPECT_EQ(gridcell(g2, 3, 0), "Difference");
    // The second of the two values has no following one to be compared with, so its difference is
    // blank.
    EXPECT_EQ(gridcell(g2, 3, 2), "");
    // The values at the given x are not named: the first column stays empty.
    EXPECT_EQ(gridcell(g2, 0, 1), "");
    EXPECT_TRUE(w->errorbarCheck->isEnabled());
    // The confidence band can be switched on only once a bootstrap has supplied it.
    EXPECT_FALSE(w->confCheck->isEnabled());
    w->bootstrapButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->confCheck->isEnabled());
    EXPECT_EQ(g2->columnCount(), 8);
    // The bootstrap rebuilds this table, and column 3 changes from the difference to the lower
    // limit.
    EXPECT_EQ(gridcell(g2, 3, 0), "Lower 95% point");
    EXPECT_EQ(gridcell(g2, 0, 1), "");
    double lo = 0, y = 0, hi = 0;
    ASSERT_TRUE(parseNumber(gridcell(g2, 3, 1).toStdString(), '.', lo));
    ASSERT_TRUE(parseNumber(gridcell(g2, 2, 1).toStdString(), '.', y));
    ASSERT_TRUE(parseNumber(gridcell(g2, 4, 1).toStdString(), '.', hi));
    EXPECT_LT(lo, y);
    EXPECT_GT(hi, y);
    // A factor that is not a number must end in a message rather than a bootstrap with an old
    // value.
    w->smoothEdit->setText("abc");
    w->bootstrapButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Bootstrapping failed"}));
    dialogs().clear();
    w->smoothEdit->setText("0.5");
    w->computeButton->click();
    EXPECT_EQ(w->smoothSF, 0.5);
    w->crossvalButton->click();
    EXPECT_TRUE(dialogs().requests.empty());
    // Zero is allowed, since cross-validation may choose pure interpolation.
    EXPECT_GE(w->smoothSF, 0);
    w->close();
}
