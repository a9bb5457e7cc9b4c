// The tangent-angle (Hangle) coefficients, the starting-point matching and
// the drawing of an outline from its coefficients: against an independent
// numpy transcription (tests/data/hangle_reference.py), against geometry
// (circles, mirror images, ellipses, rotations) and on the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "analyses/morphometrics/hangleCompute.h"
#include "morphfixture.h"
#include "numlib/nlmessage.h"

using namespace stelk;

namespace {

constexpr double pi = std::numbers::pi;
using Points = std::vector<std::pair<double, double>>;

// The lopsided, dented outline of the numpy reference, counter-clockwise.
const Points kOutline = {{0, 0},   {2, -0.5}, {4, 0},     {5.5, 1}, {6, 3},    {5, 4.5},
                         {3.5, 4}, {2.5, 5},  {1, 4.8},   {-0.5, 3.5}, {-1, 2}, {-0.8, 0.8}};

Points circle(int n, double r = 1) {
    Points p;
    for (int i = 0; i < n; ++i) p.emplace_back(r * std::cos(2 * pi * i / n), r * std::sin(2 * pi * i / n));
    return p;
}

// Rows of outlines (their own lengths; shorter rows end in empty cells) as
// a selection r1, r2, ...
Tmyarray block(const std::vector<Points>& rows) {
    std::size_t width = 0;
    for (const Points& p : rows) width = std::max(width, 2 * p.size());
    std::vector<std::vector<double>> coords;
    std::vector<std::string> names;
    for (std::size_t j = 1; j <= width; ++j) names.push_back("c" + std::to_string(j));
    for (const Points& p : rows) {
        std::vector<double> v(width, MISSING);
        for (std::size_t i = 0; i < p.size(); ++i) {
            v[2 * i] = p[i].first;
            v[2 * i + 1] = p[i].second;
        }
        coords.push_back(v);
    }
    return stelk::test::specimenblock(coords, nullptr, nullptr, names);
}

struct Outcome {
    HangleResult res;
    std::vector<std::string> messages;
};

Outcome hangle(const std::vector<Points>& rows, HangleStart start, int nadj) {
    Outcome run;
    HangleHooks hooks;
    hooks.message = [&](const std::string& t) { run.messages.push_back(t); };
    HangleOptions o;
    o.start = start;
    o.nadj = nadj;
    run.res = computeHangle(packhanglerows(block(rows)), o, hooks);
    return run;
}

std::complex<double> coef(const HangleResult& r, int row, int f) {
    return {r.outcoeffsre[row][f - 1], r.outcoeffsim[row][f - 1]};
}

}  // namespace

TEST(HangleCoefficients, LobattoRuleIsExactUpToDegreeSeven) {
    const HangleQuadrature& q = lobatto();
    EXPECT_NEAR(q.POS[2], 0.1726731646460114, 1e-15);
    EXPECT_NEAR(q.W[2], 0.2722222222222222, 1e-15);
    for (int k = 0; k <= 7; ++k) {
        double s = 0;
        for (int i = 1; i <= 5; ++i) s += q.W[i] * std::pow(q.POS[i], k);
        EXPECT_NEAR(s, 1.0 / (k + 1), 1e-15) << "t^" << k;
    }
}

TEST(HangleCoefficients, MatchTheNumpyTranscription) {
    // /usr/bin/python3 tests/data/hangle_reference.py: frequencies 2, 3, 5,
    // 10, 24 without smoothing, with 5 passes, and with 1 pass normalised on
    // frequency 2 ("3rd harmonic").
    struct Case {
        int nadj;
        HangleStart start;
        std::vector<std::pair<int, std::complex<double>>> expected;
    };
    const std::vector<Case> cases = {
        {0, HangleStart::None,
         {{2, {0.13665686367018878, 0.005872975451508054}},
          {3, {-0.08048769997556969, -0.051568329363596066}},
          {5, {-0.07982668441223045, 0.04737895638640205}},
          {10, {-0.013542920284094331, -0.007265445279596423}},
          {24, {0.00023996459167670926, -0.0022171139746281375}}}},
        {5, HangleStart::None,
         {{2, {0.09735886120268664, -0.018163634815319615}},
          {3, {0.00517181226619627, -0.00814771722549388}},
          {5, {0.001545675438875633, 0.0008009828449461916}},
          {10, {-0.002470104355792196, 0.00592874236025925}},
          {24, {-0.00025950640595611254, 0.00048575468007327994}}}},
        {1, HangleStart::Third,
         {{2, {0, -0.1055600469246719}},
          {3, {-0.018310026052691494, 0.02903387646901288}},
          {5, {0.01023059063696469, -0.010533908072100402}},
          {10, {-0.00100449406916209, -0.004118539253518935}},
          {24, {-0.001374639789816166, 2.049850447536903e-05}}}},
    };
    for (const Case& c : cases) {
        const Outcome run = hangle({kOutline}, c.start, c.nadj);
        EXPECT_TRUE(run.messages.empty());
        for (const auto& [f, z] : c.expected) {
            EXPECT_NEAR(coef(run.res, 1, f).real(), z.real(), 1e-12) << "nadj " << c.nadj << " f " << f;
            EXPECT_NEAR(coef(run.res, 1, f).imag(), z.imag(), 1e-12) << "nadj " << c.nadj << " f " << f;
        }
    }
}

TEST(HangleCoefficients, EachFittedSegmentEndsOnTheNextPoint) {
    // The fit makes a segment end on its chord (to the root of the double
    // precision, where 1 + S^2 = 1); at the fraction 1 of its arc length the
    // curve is at the next point.
    std::vector<double> v;
    for (const auto& [x, y] : kOutline) v.insert(v.end(), {x, y});
    HangleWork w;
    HangleFlags flags;
    SUBFIT(v.data(), static_cast<int>(v.size()), "r1", 0, hangleNFFT, w, flags, HangleHooks{});
    ASSERT_EQ(w.NM, 12);
    EXPECT_EQ(w.K0, 1);
    for (int j = 2; j <= w.N; ++j) {
        double A = 0, X = 0, Y = 0;
        GETSPL(1, A, X, Y, w.XVAL[j - 1], w.YVAL[j - 1], w.AVAL[j - 1], w.AVAL[j], w.AMEAN[j], w.DDA[j - 1],
               w.DSVAL[j], lobatto());
        EXPECT_NEAR(X, w.XVAL[j], 1e-7) << j;
        EXPECT_NEAR(Y, w.YVAL[j], 1e-7) << j;
        EXPECT_NEAR(A, w.AVAL[j], 1e-12) << j;
        // The arc is at least as long as its chord.
        EXPECT_GE(w.SVAL[j] - w.SVAL[j - 1], std::hypot(w.XVAL[j] - w.XVAL[j - 1], w.YVAL[j] - w.YVAL[j - 1]));
    }
}

TEST(HangleCoefficients, GeometricCases) {
    // A circle of 100 points: nothing but the circle's own growth.
    {
        const Outcome run = hangle({circle(100, 3)}, HangleStart::None, 5);
        EXPECT_TRUE(run.messages.empty());
        for (int f = 2; f <= 24; ++f) EXPECT_LT(std::abs(coef(run.res, 1, f)), 1e-12) << f;
    }
    // A clockwise outline is its mirror image: the same points with y
    // negated run counter-clockwise from the same first point.
    {
        Points cw;
        for (const auto& [x, y] : kOutline) cw.emplace_back(x, -y);
        const Outcome a = hangle({cw, kOutline}, HangleStart::None, 5);
        EXPECT_TRUE(a.messages.empty());
        for (int f = 2; f <= 24; ++f) EXPECT_LT(std::abs(coef(a.res, 1, f) - coef(a.res, 2, f)), 1e-14) << f;
    }
    // Normalised on frequency 2 ("3rd harmonic"), its coefficient points
    // straight down; normalising moves only the start, so every modulus
    // stays.
    {
        const Outcome raw = hangle({kOutline, circle(30)}, HangleStart::None, 5);
        const Outcome norm = hangle({kOutline, circle(30)}, HangleStart::Third, 5);
        EXPECT_LT(std::fabs(coef(norm.res, 1, 2).real()), 1e-16);
        EXPECT_LT(coef(norm.res, 1, 2).imag(), 0);
        for (int f = 2; f <= 24; ++f)
            EXPECT_NEAR(std::abs(coef(norm.res, 1, f)), std::abs(coef(raw.res, 1, f)), 1e-15) << f;
    }
    // Starting at another point of the same outline (here three of its
    // twelve points later, with no smoothing) changes the raw coefficients
    // but not, up to the sampling (the 1024 positions fall elsewhere on the
    // curve), the ones normalised on frequency 1.
    {
        Points moved(kOutline.begin() + 3, kOutline.end());
        moved.insert(moved.end(), kOutline.begin(), kOutline.begin() + 3);
        const Outcome raw = hangle({kOutline, moved}, HangleStart::None, 0);
        const Outcome norm = hangle({kOutline, moved}, HangleStart::Second, 0);
        EXPECT_GT(std::abs(coef(raw.res, 1, 3) - coef(raw.res, 2, 3)), 1e-2);
        for (int f = 2; f <= 24; ++f) EXPECT_LT(std::abs(coef(norm.res, 1, f) - coef(norm.res, 2, f)), 2e-5) << f;
    }
}

TEST(HangleCoefficients, WarningsAndTheirRepeats) {
    // A row that repeats its first point gives the numbers of the row
    // without it and warns each time; a repeated point warns once per
    // computation.
    Points closed = kOutline;
    closed.push_back(kOutline.front());
    Points doubled = kOutline;
    doubled.insert(doubled.begin() + 4, kOutline[3]);
    const Outcome plain = hangle({kOutline}, HangleStart::None, 5);
    const Outcome run = hangle({closed, closed, doubled, doubled}, HangleStart::None, 5);
    const std::string dup = "Warning: Have discarded duplicate of point";
    EXPECT_EQ(run.messages, (std::vector<std::string>{dup, dup, dup}));
    for (int row = 1; row <= 4; ++row)
        for (int f = 2; f <= 24; ++f) EXPECT_EQ(coef(run.res, row, f), coef(plain.res, 1, f)) << row << " " << f;

    // A spike turns by more than a right angle: once, naming the first row.
    Points spike = circle(16, 2);
    spike.insert(spike.begin() + 5, {3.5, 3.5});
    const Outcome s = hangle({circle(16), spike, spike}, HangleStart::None, 0);
    EXPECT_EQ(s.messages, std::vector<std::string>{"Warning: Angle between segments exceeds 90 degrees, row r2"});

    // A figure eight does not turn once: its error, each time, and numbers
    // all the same.
    Points eight;
    for (int i = 0; i < 40; ++i) {
        const double t = 2 * pi * i / 40;
        eight.emplace_back(std::sin(t), std::sin(t) * std::cos(t));
    }
    const Outcome e = hangle({eight, eight}, HangleStart::None, 0);
    const std::string loop = "Error: Approach will fail as this is not a simple loop";
    EXPECT_EQ(e.messages, (std::vector<std::string>{loop, loop}));
    for (int f = 2; f <= 24; ++f) EXPECT_TRUE(std::isfinite(std::abs(coef(e.res, 1, f))));

    // A circle's coefficient of frequency 3 is exactly 0 only by chance; a
    // zero coefficient keeps the start. Straight from the routine:
    TarrayD AOUT(hangleNFFT + 1, 0.0), re, im, work;
    for (int p = 1; p <= hangleNFFT; ++p) AOUT[p] = 2 * pi * (p - 1) / hangleNFFT;
    std::vector<std::string> said;
    HangleHooks hooks;
    hooks.message = [&](const std::string& t) { said.push_back(t); };
    SUBPOS(3, hangleNCOEFF, hangleNFFT, AOUT, re, im, work, hooks);
    EXPECT_EQ(said, std::vector<std::string>{
                        "Warning: Have kept initital starting point because coefficient to be used iz zero"});
}

TEST(HangleCoefficients, FitsThatDoNotSettleStopAtTheirLimit) {
    // Tangents far beyond the chord's right angle (never met in an outline,
    // whose tangents are held within it) and an angle that is no number.
    for (const double a : {5.0, std::nan("")}) {
        double dda = 0, ds = 1;
        EXPECT_FALSE(FITSPL(a, a, 0, dda, ds, lobatto())) << a;
    }
    double dda = 0, ds = 1;
    EXPECT_TRUE(FITSPL(1.5, 1.5, 0, dda, ds, lobatto()));
    // In an outline: the warning once per computation, naming the row, and
    // the computation goes on to the end.
    std::vector<double> v;
    for (const auto& [x, y] : kOutline) v.insert(v.end(), {x, y});
    v[9] = NAN;
    std::vector<std::string> said;
    HangleHooks hooks;
    hooks.message = [&](const std::string& t) { said.push_back(t); };
    HangleWork w;
    HangleFlags flags;
    for (const char* row : {"r4", "r5"})
        SUBFIT(v.data(), static_cast<int>(v.size()), row, 0, hangleNFFT, w, flags, hooks);
    EXPECT_EQ(std::count(said.begin(), said.end(), "Warning: Spline fit did not converge, row r4"), 1);
    EXPECT_EQ(std::count(said.begin(), said.end(), "Warning: Spline fit did not converge, row r5"), 0);
}

TEST(HangleCoefficients, RowsAreRefusedByName) {
    const std::vector<std::pair<Points, std::string>> cases = {
        {{{1, 1}, {1, 1}, {2, 2}, {1, 1}, {2, 2}}, "At least three distinct points required, row r1"},
        {{{0, 0}, {1e-200, 0}, {0, 1e-200}, {0, 0}}, "Outline has zero perimeter, row r1"},
    };
    for (const auto& [points, message] : cases) {
        try {
            packhanglerows(block({points}));
            ADD_FAILURE() << message;
        } catch (const StelkError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(HangleCoefficients, ComplexPowers) {
    struct Case {
        double re, im;
        int expo;
        double outre, outim;
    };
    for (const Case& c : std::vector<Case>{{0, 2, 3, 0, -8}, {1, 1, 0, 1, 0}, {0, 0, 2, 0, 0}, {-1, 0, 5, -1, 0}}) {
        double r = 0, i = 0;
        complexpow(c.re, c.im, c.expo, r, i);
        EXPECT_NEAR(r, c.outre, 1e-14);
        EXPECT_NEAR(i, c.outim, 1e-14);
    }
}

// ---- Matching ----------------------------------------------------------------------------

namespace {

// Coefficient rows of one outline turned by angle[x] each (frequency c + 1
// in column c).
void turnedrows(const std::vector<double>& angles, TarrayDD& re, TarrayDD& im) {
    const int Nr = static_cast<int>(angles.size());
    re = TarrayDD(Nr + 1, 24, 0.0);
    im = re;
    for (int x = 1; x <= Nr; ++x)
        for (int c = 1; c <= 23; ++c) {
            const int k = c + 1;
            const std::complex<double> base(std::cos(0.7 * k) / (k * k), std::sin(1.3 * k) / (k * k));
            const std::complex<double> z = base * std::polar(1.0, k * angles[static_cast<std::size_t>(x - 1)]);
            re[x][c] = z.real();
            im[x][c] = z.imag();
        }
}

double rowgap(const TarrayDD& re, const TarrayDD& im, int a, int b) {
    double s = 0;
    for (int c = 1; c <= 23; ++c) s += std::hypot(re[a][c] - re[b][c], im[a][c] - im[b][c]);
    return s;
}

}  // namespace

TEST(HangleMatching, HmatchBringsWholeStepShiftsTogether) {
    const double q = 2 * pi / hangleNFFT;
    TarrayDD re, im;
    turnedrows({0, 5 * q, -7 * q, 12 * q}, re, im);
    HMATCH(hangleNFFT, hangleNCOEFF, 4, re, im, HangleHooks{});
    for (int x = 2; x <= 4; ++x) EXPECT_LT(rowgap(re, im, 1, x), 1e-12) << x;

    // Shifts 3 and 0 recentre to 2 and -1, -3 and 0 to -2 and 1: the mean
    // is rounded towards zero, so both end one step from outline 1's start,
    // on its own side.
    for (const auto& [steps, end] : std::vector<std::pair<int, int>>{{3, -1}, {-3, 1}}) {
        TarrayDD r2, i2, want, wanti;
        turnedrows({0, -steps * q}, r2, i2);
        turnedrows({end * q}, want, wanti);
        HMATCH(hangleNFFT, hangleNCOEFF, 2, r2, i2, HangleHooks{});
        for (int c = 1; c <= 23; ++c) {
            for (int x = 1; x <= 2; ++x) {
                EXPECT_NEAR(r2[x][c], want[1][c], 1e-13) << steps << " " << x << " " << c;
                EXPECT_NEAR(i2[x][c], wanti[1][c], 1e-13) << steps << " " << x << " " << c;
            }
        }
    }
}

TEST(HangleMatching, OneOutlineMovesNothing) {
    TarrayDD re, im;
    turnedrows({0.4}, re, im);
    const TarrayDD r0 = re, i0 = im;
    HMATCH(hangleNFFT, hangleNCOEFF, 1, re, im, HangleHooks{});
    HTREE(hangleNFFT, hangleNCOEFF, 1, re, im, HangleHooks{});
    EXPECT_EQ(re, r0);
    EXPECT_EQ(im, i0);
}

TEST(HangleMatching, DistFindsTheGlobalShift) {
    // Columns (transposed: [position][outline]) of outlines turned by 0,
    // 0 and 4 radians, and one unrelated.
    TarrayDD re, im;
    turnedrows({0, 0, 4}, re, im);
    TarrayDD Cre(26, 5, 0.0), Cim(Cre);
    for (int x = 1; x <= 3; ++x)
        for (int i = 3; i <= 25; ++i) {
            Cre[i][x] = re[x][i - 2];
            Cim[i][x] = im[x][i - 2];
        }
    for (int i = 3; i <= 25; ++i) {
        Cre[i][4] = std::sin(3.1 * i) / i;
        Cim[i][4] = std::cos(0.9 * i) / (i * i);
    }
    double D = -1, S = -1;
    DIST(25, 1, 2, Cre, Cim, D, S);
    EXPECT_EQ(D, 0);
    EXPECT_EQ(S, 0);
    // Turning column 3 back by 4 radians matches it: reported as 4 - 2 pi.
    DIST(25, 3, 1, Cre, Cim, D, S);
    EXPECT_NEAR(D, 0, 1e-9);
    EXPECT_NEAR(S, 4 - 2 * pi, 1e-9);
    // Against a search over 200,000 angles: no shift is closer.
    DIST(25, 1, 4, Cre, Cim, D, S);
    double best = 1e300;
    for (int s = 0; s < 200000; ++s) {
        const double a = 2 * pi * s / 200000;
        double d2 = 0;
        for (int i = 3; i <= 25; ++i) {
            const std::complex<double> A(Cre[i][1], Cim[i][1]), B(Cre[i][4], Cim[i][4]);
            d2 += std::norm(A - B * std::polar(1.0, (i - 1) * a));
        }
        best = std::min(best, std::sqrt(d2));
    }
    EXPECT_LE(D, best + 1e-12);
    EXPECT_GT(S, -pi);
    EXPECT_LE(S, pi);
}

TEST(HangleMatching, HtreeMergesTheLastOfTiedPairsAndAlignsTurnedOutlines) {
    // Outlines 1 to 3 are one outline: (1, 2), (1, 3) and (2, 3) all have
    // distance 0, and the pair met last is merged first.
    TarrayDD re, im;
    turnedrows({0, 0, 0, 0}, re, im);
    for (int c = 1; c <= 23; ++c) re[4][c] += 0.01 * c;
    std::vector<std::pair<int, int>> merges;
    HTREE(hangleNFFT, hangleNCOEFF, 4, re, im, HangleHooks{}, &merges);
    EXPECT_EQ(merges, (std::vector<std::pair<int, int>>{{2, 3}, {1, 2}, {1, 4}}));

    // Outlines turned by any angles come out on one start.
    turnedrows({0, 0.3, -1.1, 2.0, 2.9}, re, im);
    HTREE(hangleNFFT, hangleNCOEFF, 5, re, im, HangleHooks{});
    for (int x = 2; x <= 5; ++x) EXPECT_LT(rowgap(re, im, 1, x), 1e-9) << x;
}

TEST(HangleMatching, MatchingFromTheWholeComputation) {
    // One outline from several starting points, through the whole
    // computation. Htree normalises on frequency 5 and then turns the
    // outlines continuously: they coincide up to the sampling. Hmatch moves
    // whole steps from where they are, each to the nearest place where a
    // step either way brings it no closer to the others' mean: from starts
    // a few points apart that is the common start, to within half a step.
    const Points base = circle(96, 2);
    auto startingat = [&](int s) {
        Points p;
        for (int i = 0; i < 96; ++i) {
            const auto [x, y] = base[static_cast<std::size_t>((i + s) % 96)];
            const double t = std::atan2(y, x);
            p.emplace_back(x * (1 + 0.2 * std::cos(3 * t)), y * (1 + 0.1 * std::sin(2 * t)));
        }
        return p;
    };
    const Outcome tree = hangle({startingat(0), startingat(17), startingat(40), startingat(71)}, HangleStart::Htree, 0);
    for (int x = 2; x <= 4; ++x) EXPECT_LT(rowgap(tree.res.outcoeffsre, tree.res.outcoeffsim, 1, x), 1e-4) << x;
    const Outcome raw = hangle({startingat(0), startingat(1), startingat(3)}, HangleStart::None, 0);
    const Outcome match = hangle({startingat(0), startingat(1), startingat(3)}, HangleStart::Hmatch, 0);
    for (int x = 2; x <= 3; ++x) {
        EXPECT_GT(rowgap(raw.res.outcoeffsre, raw.res.outcoeffsim, 1, x), 0.1) << x;
        EXPECT_LT(rowgap(match.res.outcoeffsre, match.res.outcoeffsim, 1, x), 0.02) << x;
    }
}

// ---- Drawing back ------------------------------------------------------------------------

TEST(HangleDrawing, OutlinesFromTheirCoefficients) {
    TarrayD x, y;
    // No shape beyond the circle: a circle of perimeter 2 pi, closed.
    const std::vector<double> zero(23, 0.0);
    ASSERT_EQ(hangleoutline(zero.data(), zero.data(), 23, x, y), HangleDraw::Drawn);
    ASSERT_EQ(x.count(), 1025u);
    EXPECT_EQ(x[1025], x[1]);
    EXPECT_EQ(y[1025], y[1]);
    for (int p = 1; p <= 1024; p += 37) EXPECT_NEAR(std::hypot(x[p], y[p]), 1, 1e-5) << p;

    // Frequency 2 alone repeats every half turn: the shape is symmetric
    // about its centre.
    const Outcome ell = hangle({[] {
                               Points p;
                               for (int i = 0; i < 200; ++i)
                                   p.emplace_back(2 * std::cos(2 * pi * i / 200), std::sin(2 * pi * i / 200));
                               return p;
                           }()},
                           HangleStart::None, 0);
    const double* re = &ell.res.outcoeffsre[1][1];
    const double* im = &ell.res.outcoeffsim[1][1];
    ASSERT_EQ(hangleoutline(re, im, 1, x, y), HangleDraw::Drawn);
    for (int p = 1; p <= 512; p += 29) {
        EXPECT_NEAR(x[p], -x[p + 512], 1e-9) << p;
        EXPECT_NEAR(y[p], -y[p + 512], 1e-9) << p;
    }
    // From all 23 the ellipse of axes 2 and 1 comes back: its extents along
    // its principal axes stand as 2 to 1.
    ASSERT_EQ(hangleoutline(re, im, 23, x, y), HangleDraw::Drawn);
    double sxx = 0, syy = 0, sxy = 0;
    for (int p = 1; p <= 1024; ++p) {
        sxx += x[p] * x[p];
        syy += y[p] * y[p];
        sxy += x[p] * y[p];
    }
    const double axis = 0.5 * std::atan2(2 * sxy, sxx - syy);
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (int p = 1; p <= 1024; ++p) {
        const double u = x[p] * std::cos(axis) + y[p] * std::sin(axis);
        const double v = -x[p] * std::sin(axis) + y[p] * std::cos(axis);
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    EXPECT_NEAR((u1 - u0) / (v1 - v0), 2, 2e-3);
    EXPECT_NEAR(u0 + u1, 0, 1e-3);
}
