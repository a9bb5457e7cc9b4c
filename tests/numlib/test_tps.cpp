// The thin-plate spline fit against SciPy's radial basis interpolator and
// NumPy's inverse of the spline system.
#include <gtest/gtest.h>

#include <cmath>

#include "messagerecorder.h"
#include "numlib/tps.h"

using namespace stelk;

namespace {

struct Landmarks {
    TarrayD sx, sy, tx, ty;
};

Landmarks sixR() {
    return {TarrayD::fromValues({0, 4, 4, 0, 2, 1}), TarrayD::fromValues({0, 0, 3, 3, 1.5, 2.5}),
            TarrayD::fromValues({0.2, 4.1, 3.7, -0.3, 2.4, 1.0}), TarrayD::fromValues({-0.1, 0.3, 3.2, 2.9, 1.2, 2.9})};
}

}  // namespace

TEST(ThinPlateSpline, FitAgainstSciPyAndNumPy) {
    const Landmarks l = sixR();
    TpsSpline s;
    ASSERT_TRUE(tpsfit(l.sx, l.sy, l.tx, l.ty, 6, s, false));
    // f = scipy.interpolate.RBFInterpolator(P, Q, kernel="thin_plate_spline", degree=1);
    // f([[1.3, 0.7], [3.5, 2.2], [-1, 4]])
    const double at[3][2] = {{1.3, 0.7}, {3.5, 2.2}, {-1, 4}};
    const double want[3][2] = {{1.683972923504882, 0.49291830679339754},
                               {3.4938651125468696, 2.226954343152725},
                               {-1.6205530708023879, 3.530058500815337}};
    for (int i = 0; i < 3; ++i) {
        double u = 0, v = 0;
        s.map(at[i][0], at[i][1], u, v);
        EXPECT_NEAR(u, want[i][0], 1e-12);
        EXPECT_NEAR(v, want[i][1], 1e-12);
    }
    // Every landmark lands on its target.
    for (int t = 1; t <= 6; ++t) {
        double u = 0, v = 0;
        s.map(l.sx[t], l.sy[t], u, v);
        EXPECT_NEAR(u, l.tx[t], 1e-12);
        EXPECT_NEAR(v, l.ty[t], 1e-12);
    }
    // Li = numpy.linalg.inv(L), L = [[K, 1, P], [1', 0, 0], [P', 0, 0]];
    // (Li @ [Q; 0])[6:] and Li[:6, :6]
    EXPECT_NEAR(s.c1, 1.041400280491084, 1e-12);
    EXPECT_NEAR(s.c2, -0.2820956593755408, 1e-12);
    EXPECT_NEAR(s.a11, 0.9839067566665831, 1e-12);
    EXPECT_NEAR(s.a21, 0.17883989704998438, 1e-12);
    EXPECT_NEAR(s.a12, -0.14790830963191143, 1e-12);
    EXPECT_NEAR(s.a22, 0.9301627670360766, 1e-12);
    EXPECT_NEAR(s.wx[5], 0.07765917832009006, 1e-12);
    EXPECT_NEAR(s.wy[6], 0.2898108424198831, 1e-12);
    const TarrayDD Be = s.bendingenergy();
    const double row1[6] = {0.04039505019540401,  -0.020318855850792666, 0.0393250999810295,
                            -0.027808507351414147, -0.0444321895467207,  0.01283940257249403};
    const double diag[6] = {0.04039505019540401, 0.04212394801856691, 0.041534174939311067,
                            0.16625137313209679, 0.27887424749530715, 0.4721796248624708};
    for (int t = 1; t <= 6; ++t) {
        EXPECT_NEAR(Be[1][t], row1[t - 1], 1e-13);
        EXPECT_NEAR(Be[t][t], diag[t - 1], 1e-13);
    }
}

TEST(ThinPlateSpline, AffineTargetsHaveNoWarp) {
    // Q = c + A P with c = (1, -2), A = [[1.5, 0.3], [-0.2, 0.8]].
    const Landmarks l = sixR();
    TarrayD tx(7), ty(7);
    for (int t = 1; t <= 6; ++t) {
        tx[t] = 1 + 1.5 * l.sx[t] + 0.3 * l.sy[t];
        ty[t] = -2 - 0.2 * l.sx[t] + 0.8 * l.sy[t];
    }
    TpsSpline s;
    ASSERT_TRUE(tpsfit(l.sx, l.sy, tx, ty, 6, s, false));
    for (int t = 1; t <= 6; ++t) {
        EXPECT_NEAR(s.wx[t], 0, 1e-12);
        EXPECT_NEAR(s.wy[t], 0, 1e-12);
    }
    EXPECT_NEAR(s.c1, 1, 1e-12);
    EXPECT_NEAR(s.c2, -2, 1e-12);
    EXPECT_NEAR(s.a12, 0.3, 1e-12);
    EXPECT_NEAR(s.a21, -0.2, 1e-12);
    EXPECT_NEAR(s.expansion(0.7, 5.3), 1.5 * 0.8 + 0.3 * 0.2, 1e-12);
}

TEST(ThinPlateSpline, UnsolvableSystemsGiveOneMessage) {
    const struct {
        TarrayD x, y;
        int k;
    } cases[] = {
        {TarrayD::fromValues({0, 1}), TarrayD::fromValues({0, 0}), 2},                 // two landmarks
        {TarrayD::fromValues({0, 1, 2, 3}), TarrayD::fromValues({0, 1, 2, 3}), 4},     // on one line
        {TarrayD::fromValues({0, 1, 1, 0}), TarrayD::fromValues({0, 0, 0, 1}), 4},     // two coincide
    };
    for (const auto& c : cases) {
        stelk::testing::MessageRecorder log;
        TpsSpline s;
        EXPECT_FALSE(tpsfit(c.x, c.y, c.x, c.y, c.k, s, false));
        ASSERT_EQ(log.messages.size(), 1u);
        // In the user's words, not the elimination's ("Error in Gauss - ...").
        EXPECT_EQ(log.messages[0], tpsunsolvablemessage);
        EXPECT_FALSE(tpsfit(c.x, c.y, c.x, c.y, c.k, s, true));
        EXPECT_EQ(log.messages.size(), 1u);
    }
}
