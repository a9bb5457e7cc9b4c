// The elliptic Fourier outline routines: coefficients of polygons against
// SciPy's quadrature of the arc-length parametrised outline, the worked
// circle, the invariances of the normalisation, reconstruction, the refusal
// of repeated points, and the unscaled FFT against NumPy.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "messagerecorder.h"
#include "numlib/efa.h"

using namespace stelk;

namespace {

struct Coefficients {
    TarrayD a, b, c, d;
    double A0 = 0, C0 = 0, T = 0;
    int err = 0;
};

Coefficients efa(const std::vector<double>& x, const std::vector<double>& y, int nharm) {
    const int n = static_cast<int>(x.size());
    TarrayD X(1), Y(1);
    for (int i = 0; i < n; ++i) {
        X.storage().push_back(x[static_cast<std::size_t>(i)]);
        Y.storage().push_back(y[static_cast<std::size_t>(i)]);
    }
    TarrayD dx, dy, dxdt, dydt, dt;
    double mx, my, x1, y1;
    outlinediffs(n, X, Y, dx, dy, mx, my, x1, y1);
    Coefficients c;
    efacoefficients(1, n, dx, dy, nharm, x1 - mx, y1 - my, c.a, c.b, c.c, c.d, c.A0, c.C0, c.T, dxdt, dydt, dt, c.err);
    return c;
}

const std::vector<double> px = {0, 3, 5, 4.5, 2, 0.5, -1}, py = {0, -1, 1, 3.5, 4, 2.5, 1.2};

}  // namespace

TEST(EllipticFourier, PolygonAgainstQuadrature) {
    const Coefficients c = efa(px, py, 5);
    ASSERT_EQ(c.err, 0);
    // x(t), y(t) the polygon by arc length t in [0, T]; T = perimeter;
    // a_j = 2/T quad(x(t) cos(2 pi j t / T)), b_j with sin, c_j and d_j with y;
    // A0 = quad(x(t)) / T - mean(x), C0 likewise (scipy.integrate.quad with
    // the vertices as break points).
    EXPECT_NEAR(c.T, 16.758037901376248, 1e-12);
    const double size = 5;  // the outline's extent
    EXPECT_NEAR(c.A0, 0.2572805299198424, 1e-6 * size);
    EXPECT_NEAR(c.C0, -0.09507525365261804, 1e-6 * size);
    const struct {
        int j;
        double v[4];
    } want[] = {{1, {-2.1844900216548013, 1.560719881771637, -1.5638835618816072, -1.6886551068808338}},
                {2, {-0.07734820823717914, 0.0849043807063184, 0.17164245832201436, 0.08007029779065299}},
                {3, {-0.050551766050490284, 0.15013782937012143, 0.035844370787936786, -0.0078022969555455075}},
                {5, {0.030148754750857525, -0.039827534562737875, -0.09201618217746807, 0.04160500731798971}}};
    for (const auto& w : want) {
        EXPECT_NEAR(c.a[w.j], w.v[0], 1e-6 * size) << w.j;
        EXPECT_NEAR(c.b[w.j], w.v[1], 1e-6 * size) << w.j;
        EXPECT_NEAR(c.c[w.j], w.v[2], 1e-6 * size) << w.j;
        EXPECT_NEAR(c.d[w.j], w.v[3], 1e-6 * size) << w.j;
    }
}

TEST(EllipticFourier, CircleNormalisesToTheUnitCircle) {
    std::vector<double> x, y;
    for (int i = 0; i < 64; ++i) {
        x.push_back(3 * std::cos(2 * M_PI * i / 64));
        y.push_back(3 * std::sin(2 * M_PI * i / 64));
    }
    Coefficients c = efa(x, y, 10);
    ASSERT_EQ(c.err, 0);
    double size = 0, psi = 0, theta = 0;
    efanormalize(10, c.a, c.b, c.c, c.d, 1, 1, 1, size, psi, theta, c.A0, c.C0);
    // The semi-major axis of the chord-parametrised 64-gon's first harmonic.
    EXPECT_NEAR(size, 2.99759, 5e-6);
    EXPECT_NEAR(c.a[1], 1, 1e-9);
    EXPECT_NEAR(c.b[1], 0, 1e-9);
    EXPECT_NEAR(c.c[1], 0, 1e-9);
    EXPECT_NEAR(c.d[1], 1, 1e-6);
    for (int j = 2; j <= 10; ++j) EXPECT_LT(std::fabs(c.a[j]) + std::fabs(c.d[j]), 1e-3) << j;
    EXPECT_NEAR(c.A0, 0, 1e-9);
    EXPECT_NEAR(c.C0, 0, 1e-9);
}

TEST(EllipticFourier, NormalisedCoefficientsIgnoreSizePlaceAngleAndStart) {
    const int h = 8;
    Coefficients ref = efa(px, py, h);
    double size, psi, theta;
    efanormalize(h, ref.a, ref.b, ref.c, ref.d, 1, 1, 1, size, psi, theta, ref.A0, ref.C0);
    EXPECT_NEAR(ref.a[1], 1, 1e-12);
    EXPECT_NEAR(ref.c[1], 0, 1e-12);
    // Turned by 40 degrees, scaled by 2.5, moved, and started at the fourth point.
    const double ang = 40 * M_PI / 180;
    std::vector<double> x, y;
    for (std::size_t i = 0; i < px.size(); ++i) {
        const std::size_t k = (i + 3) % px.size();
        x.push_back(2.5 * (std::cos(ang) * px[k] - std::sin(ang) * py[k]) + 7);
        y.push_back(2.5 * (std::sin(ang) * px[k] + std::cos(ang) * py[k]) - 3);
    }
    Coefficients moved = efa(x, y, h);
    efanormalize(h, moved.a, moved.b, moved.c, moved.d, 1, 1, 1, size, psi, theta, moved.A0, moved.C0);
    // The ends of the first ellipse's major axis are not told apart: the
    // coefficients agree, or agree with every even harmonic negated. The
    // truncated 2 pi of the harmonics' frequency limits agreement to about 1e-6.
    const bool flipped = std::fabs(moved.a[2] + ref.a[2]) < std::fabs(moved.a[2] - ref.a[2]);
    for (int j = 1; j <= h; ++j) {
        const double s = j % 2 == 0 && flipped ? -1 : 1;
        EXPECT_NEAR(moved.a[j], s * ref.a[j], 1e-5) << j;
        EXPECT_NEAR(moved.b[j], s * ref.b[j], 1e-5) << j;
        EXPECT_NEAR(moved.c[j], s * ref.c[j], 1e-5) << j;
        EXPECT_NEAR(moved.d[j], s * ref.d[j], 1e-5) << j;
    }
    // Without rotation and start normalisation only the size is removed.
    Coefficients sized = efa(px, py, h), raw = efa(px, py, h);
    efanormalize(h, sized.a, sized.b, sized.c, sized.d, 1, 0, 0, size, psi, theta, sized.A0, sized.C0);
    EXPECT_EQ(psi, 0);
    EXPECT_EQ(theta, 0);
    for (int j = 1; j <= h; ++j) EXPECT_NEAR(sized.b[j] * size, raw.b[j], 1e-12);
}

TEST(EllipticFourier, ReconstructionFollowsTheOutline) {
    // A square of side 2 centred on (1, 1): with many harmonics the curve at
    // t = 0 is the first corner and the points lie around the square's middle.
    const std::vector<double> x = {0, 2, 2, 0}, y = {0, 0, 2, 2};
    Coefficients c = efa(x, y, 30);
    ASSERT_EQ(c.err, 0);
    TarrayD xs, ys;
    efareconstruct(30, c.a, c.b, c.c, c.d, c.A0 + 1, c.C0 + 1, 100, xs, ys);
    ASSERT_EQ(xs.length(), 101u);
    EXPECT_NEAR(xs[1], 0, 0.03);
    EXPECT_NEAR(ys[1], 0, 0.03);
    // t = pi/2 is a quarter of the perimeter on: the second corner.
    EXPECT_NEAR(xs[26], 2, 0.03);
    EXPECT_NEAR(ys[26], 0, 0.03);
    double mx = 0;
    for (int i = 1; i <= 100; ++i) mx += xs[i] / 100;
    EXPECT_NEAR(mx, 1, 1e-3);
}

TEST(EllipticFourier, RepeatedPointIsRefused) {
    stelk::testing::MessageRecorder log;
    const Coefficients c = efa({0, 1, 1, 0, 0}, {0, 0, 1, 1, 0}, 4);
    EXPECT_EQ(c.err, 1);
    EXPECT_EQ(log.messages, std::vector<std::string>{"Consecutive points identical - can not compute"});
}

TEST(EllipticFourier, UnscaledFftAgainstNumPy) {
    const std::vector<std::complex<double>> in = {{0.3, 0.5}, {-1.2, 0.1}, {2.5, -0.3}, {0.7, 1.4},
                                                  {-0.4, 0.2}, {1.1, -0.6}, {0.0, 0.9},  {-2.2, 0.35}};
    TarrayD data(17);
    for (int k = 0; k < 8; ++k) {
        data[2 * k + 1] = in[static_cast<std::size_t>(k)].real();
        data[2 * k + 2] = in[static_cast<std::size_t>(k)].imag();
    }
    const TarrayD original = data;
    realfftangle(data, 8, -1);
    // numpy.fft.fft(x)
    const double want[8][2] = {{0.8, 2.55},  {-2.9395183950935895, -2.8717514421272208},
                               {-4.85, -1.3}, {6.814392129246505, 2.6232233047033624},
                               {4, 0.05},    {1.9395183950935895, -1.5282485578727796},
                               {-0.35, 1.5}, {-3.0143921292465055, 2.9767766952966372}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(data[2 * k + 1], want[k][0], 1e-12) << k;
        EXPECT_NEAR(data[2 * k + 2], want[k][1], 1e-12) << k;
    }
    realfftangle(data, 8, 1);
    for (int i = 1; i <= 16; ++i) EXPECT_NEAR(data[i], 8 * original[i], 1e-12);
}
