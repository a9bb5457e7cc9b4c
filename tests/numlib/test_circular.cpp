#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "messagerecorder.h"
#include "numlib/circular.h"
#include "numlib/random.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"

using namespace stelk;

namespace {

TarrayD arr(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

constexpr double pi = std::numbers::pi;

// The sample of most tests, degrees.
const std::vector<double> sample12 = {10, 25, 40, 355, 15, 70, 30, 5, 20, 50, 35, 300};
// 30 angles: R circular 0.5-4, set.seed(1);
// round((rvonmises(30, circular(pi/3), 1.5) * 180/pi) %% 360, 1)
const std::vector<double> sample30 = {80.2,  200.4, 357.1, 46.9,  153.6, 44.1,  39.6, 29.1,  18.3, 73.8,
                                      160.5, 93.8,  157.3, 320.9, 336,   297.6, 54.9, 13.7,  277.7, 33.9,
                                      18.7,  187.6, 32.6,  91.6,  23.7,  34.5,  340.9, 49.5, 125.2, 318.6};

TarrayD sortedcopy(const std::vector<double>& v) {
    TarrayD s = arr(v);
    sortvec(static_cast<int>(v.size()), s);
    return s;
}

}  // namespace

// ---- Mean direction, concentration, Rayleigh -----------------------------------------

TEST(CircularOneSample, MeanConcentrationAndRayleighMatchR) {
    // R circular 0.5-4 on circular(x, units = "degrees"):
    // mean.circular, rho.circular, rayleigh.test(x)$p.value; the axial rows
    // on (2 x) %% 360, mean halved. The concentration is the exact root of
    // I1(k)/I0(k) = rho, SciPy: brentq(lambda k: i1e(k)/i0e(k) - rho, 1e-8,
    // 1000, xtol=1e-14) (R's A1inv is Fisher's approximation, off by 0.026
    // at rho = 0.87).
    struct Case {
        const std::vector<double>* values;
        int m;
        double mean, rho, a1inv, rayleighp;
    };
    const Case cases[] = {
        {&sample12, 1, 21.102856717780192, 0.8686874339355507, 4.139718006941913, 2.7058471134518477e-06},
        {&sample12, 2, 25.319035389592024, 0.62546177246124179, 1.624611051414078, 0.0065826025706744451},
        {&sample30, 1, 38.851494711246183, 0.45457808541221822, 1.023279268973495, 0.0015912528960749762},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.values->size());
        const CircularSums s = circularsums(arr(*c.values), n, c.m);
        EXPECT_NEAR(s.mean, c.mean, 1e-10);
        EXPECT_NEAR(s.rbar, c.rho, 1e-12);
        EXPECT_NEAR(rayleigh(s.rbar, n), c.rayleighp, 1e-12 + 1e-9 * c.rayleighp);
        // The concentration before the small-sample correction.
        EXPECT_NEAR(rtbis(0.0001, 10000, 0.0001, s.rbar, n), c.a1inv, 1e-4);
    }
}

TEST(CircularOneSample, BesselRatio) {
    // R circular: A1(k) = besselI(k, 1, TRUE) / besselI(k, 0, TRUE); the
    // polynomial Bessel approximations (2e-7 relative each) hold it to 1e-6.
    struct Case { double k, a; };
    const Case cases[] = {{0.5, 0.24249961258080197}, {2, 0.69777465796400806}, {4.1132303059784157, 0.86773912185885926},
                          {50, 0.98994896737849769}, {700, 0.99928545881842623}};
    for (const Case& c : cases) EXPECT_NEAR(A(c.k), c.a, 1e-6 * c.a) << c.k;
    EXPECT_DOUBLE_EQ(fx(2, 0.7, 99), 0.7 - A(2));
}

TEST(CircularOneSample, SmallSampleCorrectionOfKappa) {
    // A single value: R = 1, kappa 10000, corrected to 0 (n - 1 = 0).
    EXPECT_DOUBLE_EQ(vonmiseskappa(1.0, 1), 0.0);
    // kappa >= 2 for n <= 15: (n - 1)^3 kappa / (n^3 + 1), the plus one in
    // the denominator as the correction has always been written here.
    const double k12 = rtbis(0.0001, 10000, 0.0001, 0.8686874339355507, 12);
    EXPECT_NEAR(vonmiseskappa(0.8686874339355507, 12), 1331.0 * k12 / 1729.0, 1e-12);
    // Below 2: kappa - 2 / (n kappa), never negative.
    const double k = rtbis(0.0001, 10000, 0.0001, 0.6, 10);
    ASSERT_LT(k, 2.0);
    EXPECT_NEAR(vonmiseskappa(0.6, 10), k - 2.0 / (10 * k), 1e-12);
    EXPECT_DOUBLE_EQ(vonmiseskappa(0.2, 5), 0.0);
    // From n = 16 on no correction.
    EXPECT_DOUBLE_EQ(vonmiseskappa(0.6, 16), rtbis(0.0001, 10000, 0.0001, 0.6, 16));
    // No sign change in the bracket: 0.
    EXPECT_DOUBLE_EQ(rtbis(0.0001, 10000, 0.0001, 0.0, 30), 0.0);
}

TEST(CircularOneSample, AnalyticIntervalAndZeroResultant) {
    // numpy on sample12: g = arctan2(S, C); rho = (cos 2g C2 + sin 2g S2)/n;
    // degrees(arcsin(1.96 sqrt((1 - rho)/(2 n R^2))))
    const CircularSums s = circularsums(arr(sample12), 12, 1);
    EXPECT_NEAR(meaninterval(s, 12, 1), 16.522616626154083, 1e-9);
    // Two opposite directions have no mean: the interval is undefined.
    const CircularSums z = circularsums(arr({0, 180}), 2, 1);
    EXPECT_NEAR(z.rbar, 0.0, 1e-15);
    // Axial data: 10 and 190 are one orientation.
    const CircularSums ax = circularsums(arr({10, 190}), 2, 2);
    EXPECT_NEAR(ax.mean, 10.0, 1e-12);
    EXPECT_NEAR(ax.rbar, 1.0, 1e-12);
}

// A large sample lets the events run at least every two million values
// drawn, not only every thousand replicates (which took seconds there).
TEST(CircularOneSample, BootstrapOfALargeSampleLetsTheEventsRunSteadily) {
    constexpr int n = 20000;
    TarrayD v(n + 1);
    for (int i = 1; i <= n; ++i) v[i] = (i * 37) % 360;
    TarrayD boot;
    int pumps = 0;
    meanbootstrap(v, boot, n, 0, 1, [&] { ++pumps; });
    EXPECT_GE(pumps, 5000LL * n / 2000000);
}

TEST(CircularOneSample, BootstrapDrawsAsOneValueAtATime) {
    // The bootstrap with a fixed seed must equal the plain loop: n draws
    // from the shared stream per replicate, each mean computed anew.
    const TarrayD v = arr(sample12);
    for (int m : {1, 2}) {
        const double theta = circularsums(v, 12, m).mean;
        setrandseed(-7);
        TarrayD boot;
        int pumps = 0;
        meanbootstrap(v, boot, 12, theta, m, [&] { ++pumps; });
        EXPECT_EQ(pumps, 5);
        setrandseed(-7);
        TarrayD plain(5001);
        for (int r = 1; r <= 5000; ++r) {
            TarrayD pick(13);
            for (int k = 1; k <= 12; ++k) pick[k] = v[static_cast<int>(uniformdeviate() * 12) + 1];
            double d = circularsums(pick, 12, m).mean - theta;
            const double half = m == 2 ? 90 : 180;
            while (d > half) d -= 2 * half;
            while (d < -half) d += 2 * half;
            plain[r] = d;
        }
        sortvec(5000, plain);
        for (int r = 1; r <= 5000; ++r) ASSERT_NEAR(boot[r], plain[r], 1e-9) << r;
        EXPECT_LT(boot[125], 0.0);
        EXPECT_GT(boot[4875], 0.0);
    }
}

// ---- Distribution function and Watson's U^2 ----------------------------------------

TEST(CircularVonMises, DistributionFunctionAgainstR) {
    // R circular: pvonmises(circular(q), circular(1.2), kappa, from = circular(0)).
    // The 1000-step Riemann sum is within 1e-3 of the integral.
    struct Case { double q, kappa, p; };
    const Case cases[] = {
        {0.5, 0.5, 0.099953323516487558}, {0.5, 8, 0.027498171105006408}, {1.0, 2, 0.32248028605281898},
        {1.0, 8, 0.28846595838756239},    {2.0, 0.5, 0.45367282031558009}, {2.0, 50, 0.99999998014404734},
        {3.0, 2, 0.89962471017739898},    {5.5, 8, 0.99912477276095546},  {1.0, 50, 0.079524316068375622},
    };
    for (const Case& c : cases) EXPECT_NEAR(vonmises_cdf(c.q, 1.2, c.kappa), c.p, 1e-3) << c.q << " " << c.kappa;
    // kappa 0: uniform.
    EXPECT_NEAR(vonmises_cdf(pi, 0.7, 0.0), 0.5, 1e-12);
    // Very concentrated: no overflow, a step at the mean.
    for (double kappa : {710.0, 5000.0, 10000.0}) {
        EXPECT_NEAR(vonmises_cdf(1.0, 1.2, kappa), 0.0, 1e-6);
        EXPECT_NEAR(vonmises_cdf(1.4, 1.2, kappa), 1.0, 1e-3);
        EXPECT_TRUE(std::isfinite(vonmises_cdf(2 * pi, 1.2, kappa)));
    }
}

TEST(CircularVonMises, WatsonU2AndItsLevels) {
    // R circular on sample30: mu = mean.circular, kappa = A1inv(rho.circular);
    // F = pvonmises(sort(x) in radians, mu, kappa, from = 0);
    // U2 = sum((F - (2i - 1)/(2n))^2) - n (mean(F) - 1/2)^2 + 1/(12n)
    const TarrayD y = sortedcopy(sample30);
    TarrayD rad(31);
    for (int i = 1; i <= 30; ++i) rad[i] = y[i] * pi / 180;
    EXPECT_NEAR(watsonu2(rad, 30, 38.851494711246183 * pi / 180, 1.019266379077558), 0.047879044858940054, 1e-3);
    // The critical values: the tabulated rows, interpolation between them.
    const auto c0 = watsoncritical(0.0);
    EXPECT_DOUBLE_EQ(c0[0], 0.030);
    EXPECT_DOUBLE_EQ(c0[7], 0.090);
    const auto c3 = watsoncritical(3.0);  // half way between kappa 2 and 4
    EXPECT_NEAR(c3[4], 0.5 * (0.101 + 0.113), 1e-12);
    const auto c9 = watsoncritical(5.0);  // between 4 and 9999
    EXPECT_NEAR(c9[0], 0.047 + (1.0 / 9995.0) * 0.001, 1e-12);
    struct Level { double U2, kappa; int level; };
    const Level levels[] = {{0.02, 0, 0}, {0.030, 0, 0}, {0.0301, 0, 1}, {0.0479, 1.019, 1},
                            {0.062, 0, 5}, {0.085, 0, 7}, {0.2, 2, 8},   {0.09, 0, 7}};
    for (const Level& l : levels) EXPECT_EQ(watsonlevel(l.U2, l.kappa), l.level) << l.U2;
}

// ---- Chi-square and helpers -----------------------------------------------------------

TEST(CircularTests, ChiSquareOnBinsAndFmod) {
    // scipy.stats.chisquare([5, 2, 1, 4], [3, 3, 3, 3]): 3.3333333333, p with
    // 3 df 0.34303015.
    double df = 0, chsq = 0, prob = -1;
    ASSERT_TRUE(chsone(arr({5, 2, 1, 4}), arr({3, 3, 3, 3}), 4, 1, df, chsq, prob));
    EXPECT_DOUBLE_EQ(df, 3);
    EXPECT_NEAR(chsq, 10.0 / 3.0, 1e-12);
    EXPECT_NEAR(prob, 0.3430301461382424, 1e-6);
    stelk::testing::MessageRecorder rec;
    prob = -1;
    EXPECT_FALSE(chsone(arr({1, 2}), arr({1, 0}), 2, 1, df, chsq, prob));
    EXPECT_EQ(rec.messages, std::vector<std::string>{"error in CHSONE - bad expected number"});
    EXPECT_DOUBLE_EQ(prob, -1);
    // The remainder takes the divisor's sign.
    EXPECT_DOUBLE_EQ(stelk::fmod(-10, 360), 350);
    EXPECT_DOUBLE_EQ(stelk::fmod(740, 360), 20);
    EXPECT_DOUBLE_EQ(stelk::fmod(7.5, 5), 2.5);
    EXPECT_DOUBLE_EQ(stelk::fmod(10, -3), -2);
}

// ---- Rao's spacing test ---------------------------------------------------------------

TEST(CircularRao, SpacingStatisticMatchesR) {
    // R circular: rao.spacing.test(x)$statistic.
    EXPECT_NEAR(raospacing(sortedcopy(sample12), 12), 225.0, 1e-9);
    EXPECT_NEAR(raospacing(sortedcopy(sample30), 30), 152.70000000000005, 1e-9);
    std::vector<double> doubled;
    for (double x : sample12) doubled.push_back(stelk::fmod(2 * x, 360));
    EXPECT_NEAR(raospacing(sortedcopy(doubled), 12), 160.0, 1e-9);
    EXPECT_DOUBLE_EQ(raospacing(arr({42}), 1), 0.0);
}

TEST(CircularRao, TableHoldsTheKnownRowsAndIsMonotone) {
    ASSERT_EQ(raotablesize(1), 4);
    ASSERT_EQ(raotablesize(27), 30);
    ASSERT_EQ(raotablesize(43), 1000);
    // Known rows of the table (headings 45, 50, 55, 60, 70, 80, 100,
    // 120, 150, 180, 200, 220).
    const int cols[] = {1, 2, 3, 4, 6, 8, 12, 16, 22, 28, 32, 36};
    struct Row { int row; double p[12]; };
    const Row rows[] = {
        {1, {0.961, 0.946, 0.928, 0.907, 0.853, 0.78, 0.602, 0.428, 0.197, 0.063, 0.029, 0.011}},
        {7, {1, 0.999, 0.998, 0.996, 0.985, 0.958, 0.822, 0.567, 0.185, 0.028, 0.005, 0.001}},
        {27, {1, 1, 1, 1, 1, 1, 0.974, 0.735, 0.109, 0.001, 0, 0}},
        {33, {1, 1, 1, 1, 1, 1, 1, 0.912, 0.02, 0, 0, 0}},
        {43, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}},
    };
    for (const Row& r : rows)
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(raotableentry(r.row, cols[k]), r.p[k], 0.001 + 1e-9) << r.row << " " << cols[k];
    // n = 1000 between 125 and 140 degrees.
    const double steep[] = {0.996, 0.804, 0.171, 0.003};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(raotableentry(43, 17 + k), steep[k], 0.001 + 1e-9);
    for (int row = 1; row <= raotablerows; ++row)
        for (int col = 2; col <= raotablecols; ++col)
            EXPECT_LE(raotableentry(row, col), raotableentry(row, col - 1)) << row << " " << col;
}

TEST(CircularRao, TableAgreesWithTheCriticalValuesOfR) {
    // R circular 0.5-4: circular:::rao.table (rows n = 4..30, 35, 40, 45,
    // 50, 75, 100, 150, 200, 300, ..., 1000; alpha 0.001, 0.01, 0.05, 0.10).
    const double crit[43][4] = {
        {247.32, 221.14, 186.45, 168.02}, {245.19, 211.93, 183.44, 168.66}, {236.81, 206.79, 180.65, 166.30},
        {229.46, 202.55, 177.83, 165.05}, {224.41, 198.46, 175.68, 163.56}, {219.52, 195.27, 173.68, 162.36},
        {215.44, 192.37, 171.98, 161.23}, {211.87, 189.88, 170.45, 160.24}, {208.69, 187.66, 169.09, 159.33},
        {205.87, 185.68, 167.87, 158.50}, {203.33, 183.90, 166.76, 157.75}, {201.04, 182.28, 165.75, 157.06},
        {198.96, 180.81, 164.83, 156.43}, {197.05, 179.46, 163.98, 155.84}, {195.29, 178.22, 163.20, 155.29},
        {193.67, 177.08, 162.47, 154.78}, {192.17, 176.01, 161.79, 154.31}, {190.78, 175.02, 161.16, 153.86},
        {189.47, 174.10, 160.56, 153.44}, {188.25, 173.23, 160.01, 153.05}, {187.11, 172.41, 159.48, 152.68},
        {186.03, 171.64, 158.99, 152.32}, {185.01, 170.92, 158.52, 151.99}, {184.05, 170.23, 158.07, 151.67},
        {183.14, 169.58, 157.65, 151.37}, {182.28, 168.96, 157.25, 151.08}, {181.45, 168.38, 156.87, 150.80},
        {177.88, 165.81, 155.19, 149.59}, {174.99, 163.73, 153.82, 148.60}, {172.58, 162.00, 152.68, 147.76},
        {170.54, 160.53, 151.70, 147.05}, {163.60, 155.49, 148.34, 144.56}, {159.45, 152.46, 146.29, 143.03},
        {154.51, 148.84, 143.83, 141.18}, {151.56, 146.67, 142.35, 140.06}, {148.06, 144.09, 140.57, 138.71},
        {145.96, 142.54, 139.50, 137.89}, {144.54, 141.48, 138.77, 137.33}, {143.48, 140.70, 138.23, 136.91},
        {142.66, 140.09, 137.80, 136.59}, {142.00, 139.60, 137.46, 136.33}, {141.45, 139.19, 137.18, 136.11},
        {140.99, 138.84, 136.94, 135.92}};
    const double alpha[4] = {0.001, 0.01, 0.05, 0.10};
    for (int row = 1; row <= 43; ++row)
        for (int a = 0; a < 4; ++a) {
            const double u = crit[row - 1][a];
            const int below = std::min(raotablecols, static_cast<int>(std::floor((u - 45) / 5)) + 1);
            EXPECT_GE(raotableentry(row, below) + 0.002, alpha[a]) << row << " " << u;
            if (below < raotablecols) {
                EXPECT_LE(raotableentry(row, below + 1) - 0.002, alpha[a]) << row << " " << u;
            }
        }
}

TEST(CircularRao, LookupTakesTheHeadingBelowAndInterpolatesUpward) {
    // Rows of resources/raotable.inc: n = 4 (first), 12, 30, 1000 (last).
    struct Case { int n; double U, p; };
    const Case cases[] = {
        {12, 150.0, 0.176},                         // a heading itself, not the one before it
        {12, 152.5, 0.5 * 0.176 + 0.5 * 0.131},     // half way to 155
        {12, 146.0, 0.8 * 0.230 + 0.2 * 0.176},
        {12, 30.0, 1.000},                          // below 45: the first column
        {4, 230.0, 0.011},                          // beyond 220: the last column
        {4, 220.0, 0.011},
        {3, 150.0, 0.197},                          // below 4: the first row
        {1, 0.0, 0.961},
        {32, 150.0, 0.109},                         // the row of 30
        {2000, 132.5, 0.5 * 0.804 + 0.5 * 0.171},   // 1000 and more: the last row
    };
    for (const Case& c : cases) EXPECT_NEAR(raotablep(c.n, c.U), c.p, 1e-12) << c.n << " " << c.U;
    // Statistics beyond the int range (or not finite) take the end columns
    // without becoming a column number first.
    EXPECT_DOUBLE_EQ(raotablep(12, 1e300), raotablep(12, 230.0));
    EXPECT_DOUBLE_EQ(raotablep(12, INFINITY), raotablep(12, 230.0));
    EXPECT_DOUBLE_EQ(raotablep(12, NAN), raotablep(12, 30.0));
}

TEST(CircularAngles, WrappingMovesAnyAngleByWholeTurnsAtOnce) {
    // Expected values: Python math.fmod, exact at any size (math.fmod(1e308,
    // 360) = 296, math.fmod(-1e308, 360) % 360 = 64); the rest by hand from
    // the loops "while x > hi: x -= span; while x < lo: x += span".
    struct Case {
        double x, lo, span;
        bool halfopen;
        double expected;
    };
    const double pi = std::numbers::pi;
    const Case cases[] = {
        {370, 0, 360, false, 10},
        {-10, 0, 360, false, 350},
        {360, 0, 360, false, 360},  // the upper end stays, as the loop leaves it
        {720, 0, 360, false, 360},
        {-360, 0, 360, false, 0},
        {0, 0, 360, false, 0},
        {360, 0, 360, true, 0},  // the half-open turn moves it
        {725, 0, 360, true, 5},
        {1e308, 0, 360, false, 296},
        {-1e308, 0, 360, false, 64},
        {1e308, 0, 180, false, 116},
        {190, -90, 180, false, 10},  // the bootstrap's deviations
        {-95, -90, 180, false, 85},
        {270, 0, 180, false, 90},
        {-180, 0, 180, false, 0},
        {4.0, -pi, 2 * pi, false, 4.0 - 2 * pi},  // turning angles
        {pi, -pi, 2 * pi, false, pi},              // keep both ends
        {-pi, -pi, 2 * pi, false, -pi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(wrapangle(c.x, c.lo, c.span, c.halfopen), c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)))
            << c.x << " into " << c.lo << " + " << c.span;
    EXPECT_TRUE(std::isnan(wrapangle(NAN, 0, 360)));
    EXPECT_EQ(wrapangle(INFINITY, 0, 360), INFINITY);
    // Degrees to radians by the direction they point in.
    EXPECT_NEAR(degtorad(1e308), 296 * pi / 180, 1e-15);
    EXPECT_NEAR(degtorad(-1e308), -296 * pi / 180, 1e-15);  // the sign kept: 64 degrees
    EXPECT_EQ(degtorad(45.0), 45.0 * pi / 180);
    auto arr = [](std::vector<double> v) { return TarrayD::fromRange(v.begin(), v.end()); };
    EXPECT_TRUE(finiteangles(arr({0.0, 1e308, -1e308}), 3));
    const double bad[] = {NAN, INFINITY, -INFINITY};
    for (double b : bad) EXPECT_FALSE(finiteangles(arr({0.0, 5.0, b}), 3));
}

TEST(CircularRao, MonteCarloPValue) {
    rtlRandSeed(11);
    // U = 0 is reached by every sample; a U beyond any sample by none.
    EXPECT_DOUBLE_EQ(raomontecarlo(12, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(raomontecarlo(12, 400.0), 0.001);
    // sample12 has U = 225, beyond the 1 % point of R's rao.table for n = 12 (183.90).
    EXPECT_LT(raomontecarlo(12, 225.0), 0.01);
    const double p = raomontecarlo(12, 150.0);
    EXPECT_NEAR(p, raotablep(12, 150.0), 0.05);
}

TEST(CircularWatson, LetsItsCallerRunEvery2000Values) {
    TarrayD y(5001);
    for (int i = 1; i <= 5000; ++i) y[i] = 6.28 * i / 5001.0;
    int calls = 0;
    const double plain = watsonu2(y, 5000, 1.0, 0.5);
    EXPECT_EQ(watsonu2(y, 5000, 1.0, 0.5, [&] { ++calls; }), plain);
    EXPECT_EQ(calls, 2);
}

TEST(CircularRao, MonteCarloLetsItsCallerRunBetweenSamples) {
    // 2000 angles a sample: the caller is called every 100 samples, and
    // the p is the one without it; a throw from it ends the simulations.
    int calls = 0;
    rtlRandSeed(5);
    const double plain = raomontecarlo(2000, 140.0);
    rtlRandSeed(5);
    EXPECT_EQ(raomontecarlo(2000, 140.0, [&] { ++calls; }), plain);
    EXPECT_EQ(calls, 9);
    struct Stopped {};
    calls = 0;
    EXPECT_THROW(raomontecarlo(2000, 140.0,
                               [&] {
                                   if (++calls == 2) throw Stopped{};
                               }),
                 Stopped);
    EXPECT_EQ(calls, 2);
}
