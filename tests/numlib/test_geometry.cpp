/*
 * Checks the in-place geometry routines against numpy reference values and against properties that
 * must hold whatever the arithmetic, such as kept distances. Since the routines overwrite their
 * arguments, a test that needs the input afterwards works on a copy. Two layouts are in use:
 * Fourier data starts at slot 0 with real and imaginary parts alternating, while the coordinate
 * and series arrays hold their first value in slot 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "messagerecorder.h"
#include "numlib/geometry.h"

using namespace stelk;
using stelk::testing::MessageRecorder;

namespace {

using cplx = std::complex<double>;

// Point k goes to slots 2k and 2k + 1, so {2, -1} at k = 1 becomes d[2] = 2 and d[3] = -1.
TarrayD interleave(const std::vector<cplx>& z) {
    TarrayD d(2 * z.size());
    for (std::size_t k = 0; k < z.size(); ++k) {
        d[2 * k] = z[k].real();
        d[2 * k + 1] = z[k].imag();
    }
    return d;
}

// The points sum to (7, 2), which gives a quick check of the first reference entries: doubled it
// is (14, 4), and divided by 8 and halved it is (0.4375, 0.125).
const std::vector<cplx> signal8 = {{1, 0}, {2, -1}, {0.5, 0.5}, {-1, 2}, {3, 0}, {0, -1}, {2, 2}, {-0.5, -0.5}};

}  // namespace

TEST(Fftcomplex, BothSignsMatchReferenceWithTheirScaling) {
    struct {
        bool sign;
        std::vector<cplx> expected;
    } cases[] = {
        // 2 * numpy.fft.fft(x)
        {false,
         {{14, 4}, {0.0710678118654755, -2.6568542494923806}, {-4, -12}, {-1, -1.5857864376269046},
          {12, 6}, {-14.071067811865476, 8.65685424949238}, {10, 2}, {-1, -4.414213562373096}}},
        // numpy.fft.ifft(x) / 2
        {true,
         {{0.4375, 0.125}, {-0.03125, -0.13794417382415924}, {0.3125, 0.0625}, {-0.4397208691207961, 0.27052669529663687},
          {0.375, 0.1875}, {-0.03125, -0.04955582617584077}, {-0.125, -0.375}, {0.00222086912079611, -0.0830266952966369}}},
    };
    for (const auto& c : cases) {
        TarrayD d = interleave(signal8);
        // The size is the number of complex points, 8, not the 16 doubles that hold them.
        fftcomplex(d, 8, c.sign);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_NEAR(d[2 * k], c.expected[k].real(), 1e-13) << k;
            EXPECT_NEAR(d[2 * k + 1], c.expected[k].imag(), 1e-13) << k;
        }
    }
}

// The factor 2 of one direction and the 1/2 of the other cancel, so the pair returns the input
// without further scaling.
TEST(Fftcomplex, RoundTripConstantAndSinglePoint) {
    TarrayD d = interleave(signal8);
    const TarrayD original = d;
    fftcomplex(d, 8, false);
    fftcomplex(d, 8, true);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(d[i], original[i], 1e-14);

    // Four points of 3 sum to 12; divided by 4 and halved this leaves 1.5 in the first point, and
    // a constant has nothing at the other frequencies.
    TarrayD c = interleave(std::vector<cplx>(4, cplx(3, 0)));
    fftcomplex(c, 4, true);
    EXPECT_DOUBLE_EQ(c[0], 1.5);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_NEAR(c[i], 0, 1e-15);

    // With one point only the scaling remains: (3, -2) is halved to (1.5, -1) and then doubled
    // back. Both steps are exact in binary, hence the exact comparisons.
    TarrayD one = interleave({{3, -2}});
    fftcomplex(one, 1, true);
    EXPECT_EQ(one[0], 1.5);
    EXPECT_EQ(one[1], -1);
    fftcomplex(one, 1, false);
    EXPECT_EQ(one[0], 3);

    // Twelve slots are enough for 6 points, so the refusal comes from 6 not being a power of two.
    // Below, 4 is a valid size but needs 8 slots, and only 6 exist.
    TarrayD six(12);
    EXPECT_THROW(fftcomplex(six, 6, true), std::invalid_argument);
    TarrayD shortdata(6);
    EXPECT_THROW(fftcomplex(shortdata, 4, true), TarrayBoundsError);
}

TEST(Bitreverse, ReordersPoints) {
    TarrayD d(16);
    for (std::size_t k = 0; k < 8; ++k) d[2 * k] = static_cast<double>(k);
    // Unlike in fftcomplex, the size here counts doubles: 16 for 8 points. Point 1 (binary 001)
    // trades places with point 4 (100), and 3 (011) with 6 (110).
    bitreverse(d, 16);
    const int expected[] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(d[2 * k], expected[k]);
}

TEST(Principalaxes, TwoDimensionalRotation) {
    const TarrayD x0 = TarrayD::fromValues({1, 2, 4, 5, 7, 8}), y0 = TarrayD::fromValues({2, 1, 5, 4, 9, 6});
    TarrayD x = x0, y = y0;
    principalaxes2d(x, y, 6);
    // numpy: P @ (first eigenvector of numpy.cov(P.T)), up to sign.
    const double first[] = {2.141457051087706, 2.09929801636441, 6.382212118539822,
                            6.340053083816526, 11.350839214595606, 9.852936122664975};
    // An eigenvector may come out negated, so the sign of the first point decides how the whole
    // column is compared.
    const double s = x[1] < 0 ? -1 : 1;
    double mx = 0, my = 0, sxy = 0;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_NEAR(s * x[i], first[i - 1], 1e-12);
        // Distances from the origin are kept, which means the points turn about the origin and are
        // not moved to their centroid.
        EXPECT_NEAR(x[i] * x[i] + y[i] * y[i], x0[i] * x0[i] + y0[i] * y0[i], 1e-11);
        // A proper rotation: the orientation of every triangle is kept.
        mx += x[i] / 6;
        my += y[i] / 6;
    }
    // Along principal axes the two coordinates are uncorrelated, so their summed cross products
    // about the mean vanish.
    for (int i = 1; i <= 6; ++i) sxy += (x[i] - mx) * (y[i] - my);
    EXPECT_NEAR(sxy, 0, 1e-11);
    // Twice the signed area of the triangle of the first three points, here 1 * 3 - (-1) * 3 = 6.
    // A mirrored result would give -6 although it passes the distance check.
    const double before = (x0[2] - x0[1]) * (y0[3] - y0[1]) - (y0[2] - y0[1]) * (x0[3] - x0[1]);
    const double after = (x[2] - x[1]) * (y[3] - y[1]) - (y[2] - y[1]) * (x[3] - x[1]);
    EXPECT_NEAR(after, before, 1e-11);
}

TEST(Principalaxes, LinesAndIdenticalPoints) {
    struct {
        const char* name;
        TarrayD x, y;
    } cases[] = {
        {"on y = 2x", TarrayD::fromValues({-2, 1, 3, 4}), TarrayD::fromValues({-4, 2, 6, 8})},
        // Equal spreads and covariance: the whole covariance matrix is one
        // value; this used to end in the degenerate-input message with the
        // points left unrotated.
        {"on y = x", TarrayD::fromValues({1, 2, 3, 5}), TarrayD::fromValues({1, 2, 3, 5})},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder rec;
        TarrayD x = c.x, y = c.y;
        principalaxes2d(x, y, 4);
        EXPECT_TRUE(rec.messages.empty());
        for (int i = 1; i <= 4; ++i) {
            EXPECT_NEAR(y[i], 0, 1e-12);
            // Both lines pass through the origin, so the first coordinate carries the full
            // distance: (1, 2) ends at plus or minus 2.236.
            EXPECT_NEAR(std::fabs(x[i]), std::hypot(c.x[i], c.y[i]), 1e-12);
        }
    }
    // Points without spread define no direction; they must come back exactly as they were, and
    // without a message.
    MessageRecorder rec;
    TarrayD x = TarrayD::fromValues({2, 2, 2}), y = TarrayD::fromValues({-1, -1, -1});
    principalaxes2d(x, y, 3);
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(x, TarrayD::fromValues({2, 2, 2}));
    EXPECT_EQ(y, TarrayD::fromValues({-1, -1, -1}));
}

TEST(Principalaxes, ThreeDimensionalProjection) {
    TarrayD x = TarrayD::fromValues({1, 2, 4, 5, 7, 8}), y = TarrayD::fromValues({2, 1, 5, 4, 9, 6}),
            z = TarrayD::fromValues({0.5, 1, 0, 2, 1, 3});
    principalaxes3d(x, y, z, 6);
    // numpy: P @ eigenvectors of numpy.cov(P.T), descending, up to sign per axis.
    const double expected[6][3] = {{-2.182546505967003, -0.35827396109841897, 0.5984400705919323},
                                   {-2.2199672581574883, 1.0343802617928715, 0.04245994255806584},
                                   {-6.321344474635777, -0.9884950234716785, -0.2519555944277998},
                                   {-6.556552073418051, 1.3839047217203964, 0.3105360361656313},
                                   {-11.372971207821845, -1.2226132915407235, 0.40092723205503233},
                                   {-10.178094970753106, 2.3170719096444907, 0.19380539689793075}};
    const TarrayD* axes[] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c) {
        // Each axis has its own free sign, so s is found per column from point 1; the handedness
        // of the three axes is therefore not tested.
        const double s = ((*axes[c])[1] < 0) == (expected[0][c] < 0) ? 1 : -1;
        for (int i = 1; i <= 6; ++i) EXPECT_NEAR(s * (*axes[c])[i], expected[i - 1][c], 1e-8) << c << "," << i;
    }
}

TEST(Detrendvec, RemovesLeastSquaresLine) {
    // The uneven spacing makes the fit depend on the values of t and not just on the positions in
    // the array.
    const TarrayD t = TarrayD::fromValues({0, 1, 2, 3, 5, 8});
    TarrayD s = TarrayD::fromValues({1, 3, 2, 5, 4, 9});
    detrendvec(t, s, 6);
    // s - numpy.polyval(numpy.polyfit(t, s, 1), t)
    const double expected[] = {-0.19066147859922222, 0.9221789883268476, -0.9649805447470818,
                               1.1478599221789878,   -1.626459143968872, 0.7120622568093378};
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(s[i], expected[i - 1], 1e-14);
    // These points lie on 3 + 2t, so removing the line leaves nothing but rounding.
    TarrayD line = TarrayD::fromValues({3, 5, 7, 13});
    detrendvec(TarrayD::fromValues({0, 1, 2, 5}), line, 4);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(line[i], 0, 1e-14);
}

TEST(Pointinpolygon, ConvexCounterClockwise) {
    // The same unit square in both directions: sx, sy run counterclockwise and cx, cy clockwise.
    // Points on an edge or corner count as inside, but the clockwise order gives false even for
    // the centre, so callers must pass vertices counterclockwise.
    const TarrayD sx = TarrayD::fromValues({0, 1, 1, 0}), sy = TarrayD::fromValues({0, 0, 1, 1});
    const TarrayD cx = TarrayD::fromValues({0, 0, 1, 1}), cy = TarrayD::fromValues({0, 1, 1, 0});
    struct {
        double px, py;
        bool ccw, cw;
    } cases[] = {{0.5, 0.5, true, false}, {1, 0.5, true, false}, {0, 0, true, false}, {2, 0.5, false, false},
                 {0.5, -0.01, false, false}};
    for (auto c : cases) {
        EXPECT_EQ(pointinpolygon(c.px, c.py, sx, sy), c.ccw) << c.px << "," << c.py;
        EXPECT_EQ(pointinpolygon(c.px, c.py, cx, cy), c.cw) << c.px << "," << c.py;
    }
    // Without vertices the answer is true for a point anywhere, as no edge can exclude it. An
    // array of length 1 has only slot 0 and counts as empty too.
    EXPECT_TRUE(pointinpolygon(5, 5, TarrayD(), TarrayD()));
    EXPECT_TRUE(pointinpolygon(5, 5, TarrayD(1), TarrayD(1)));
}
