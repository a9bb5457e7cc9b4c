#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "numlib/fft.h"
#include "numlib/geometry.h"

using namespace stelk;

TEST(Fft, FFT2IsTheUnscaledPositiveExponentTransform) {
    // numpy 1.24: j = arange(16); x = cos(0.3 j) + 0.2 j + 1j sin(1.1 j);
    // X = numpy.fft.ifft(x) * 16
    TarrayD ar(17), ai(17);
    for (int j = 0; j < 16; ++j) {
        ar[j + 1] = std::cos(0.3 * j) + 0.2 * j;
        ai[j + 1] = std::sin(1.1 * j);
    }
    FFT2(ar, ai, 16);
    struct Case { int m; double re, im; };
    const Case cases[] = {{0, 21.160643363783997, 1.0324473890578003},
                          {1, 3.921501648567096, -1.370547360189939},
                          {5, -1.557858932269791, -0.644230007124334},
                          {8, -1.068471714030542, 0.2646617134170717},
                          {13, 5.294255346179286, -2.1668458531730566}};
    for (const Case& c : cases) {
        EXPECT_NEAR(ar[c.m + 1], c.re, 1e-12) << c.m;
        EXPECT_NEAR(ai[c.m + 1], c.im, 1e-12) << c.m;
    }
    TarrayD three(4), bad(4);
    EXPECT_THROW(FFT2(three, bad, 3), std::invalid_argument);
}

TEST(Fft, ComplexConventionsAgree) {
    // fftcomplex1 with +1 equals FFT2 on the same points; +1 then -1 gives
    // nn times the input; fftcomplex is the same core scaled by 1/(2 nn).
    TarrayD ar(9), ai(9), inter(17), scaled(16);
    for (int j = 1; j <= 8; ++j) {
        ar[j] = std::sin(0.9 * j) + j;
        ai[j] = 0.1 * j * j;
        inter[2 * j - 1] = ar[j];
        inter[2 * j] = ai[j];
        scaled[2 * j - 2] = ar[j];
        scaled[2 * j - 1] = ai[j];
    }
    const TarrayD before = inter;
    FFT2(ar, ai, 8);
    fftcomplex1(inter, 8, 1);
    fftcomplex(scaled, 8, true);
    for (int j = 1; j <= 8; ++j) {
        EXPECT_NEAR(inter[2 * j - 1], ar[j], 1e-13);
        EXPECT_NEAR(inter[2 * j], ai[j], 1e-13);
        EXPECT_NEAR(scaled[2 * j - 2] * 16.0, ar[j], 1e-13);
    }
    fftcomplex1(inter, 8, -1);
    for (int i = 1; i <= 16; ++i) EXPECT_NEAR(inter[i], 8.0 * before[i], 1e-12);
}

TEST(Fft, ZeroPaddedCoreGivesTheSameNumbers) {
    // Only the first `filled` points non-zero: the stages that meet zeros
    // only are copies, so the result is the full transform's, exactly.
    for (const std::int32_t nn : {1, 2, 8, 64, 1024})
        for (const std::int32_t filled : {0, 1, 3, nn / 4, nn / 4 + 1, nn / 2, nn - 1, nn}) {
            if (filled < 0 || filled > nn) continue;
            for (const int sign : {1, -1}) {
                std::vector<double> a(2 * static_cast<std::size_t>(nn), 0.0);
                for (std::int32_t j = 0; j < 2 * filled; ++j) a[static_cast<std::size_t>(j)] = std::sin(1.3 * j + 0.2) + 0.1 * j;
                std::vector<double> b = a;
                fftcore(a.data(), nn, sign);
                fftcore(b.data(), nn, sign, filled);
                for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << nn << " " << filled << " " << i;
            }
        }
}

TEST(Fft, RealTransformPackingAndInverse) {
    // numpy 1.24: j = arange(32); y = sin(0.7 j) + 0.05 j**2;
    // R = numpy.fft.rfft(y); the positive exponent negates the imaginary parts.
    TarrayD d(33);
    for (int j = 0; j < 32; ++j) d[j + 1] = std::sin(0.7 * j) + 0.05 * j * j;
    const TarrayD y = d;
    realfft1(d, 32, 1);
    EXPECT_NEAR(d[1], 523.6253920342729, 1e-11);   // X_0
    EXPECT_NEAR(d[2], -24.951207473192028, 1e-12);  // X_16, the Nyquist term
    struct Case { int k; double re, im; };
    const Case cases[] = {{1, 60.72860455591095, -260.1007445737514},
                          {2, -0.49811073419930274, -129.17819995521484},
                          {7, -24.49752297904653, -30.851509047832717},
                          {8, -24.608799013736302, -25.34010607042157},
                          {9, -24.705861503053548, -20.806281120047952},
                          {15, -24.94729943622987, -2.4991646286720197}};
    for (const Case& c : cases) {
        EXPECT_NEAR(d[2 * c.k + 1], c.re, 1e-11) << c.k;
        EXPECT_NEAR(d[2 * c.k + 2], c.im, 1e-11) << c.k;
    }
    realfft1(d, 32, -1);
    for (int i = 1; i <= 32; ++i) EXPECT_NEAR(d[i] / 16.0, y[i], 1e-12);
}

TEST(Fft, PaddedRealTransformOfOnes) {
    // 32 ones padded to 128: the zero term is 32, the Nyquist term 0, and
    // every fourth frequency (a whole number of cycles over 32 points) is 0.
    const std::vector<double> ones(32, 1.0);
    TarrayD out;
    padrealfft(ones.data(), 32, 128, out);
    ASSERT_EQ(out.length(), 129u);
    EXPECT_NEAR(out[0], 32.0, 1e-12);
    EXPECT_NEAR(out[1], 0.0, 1e-12);
    for (int f = 4; f < 64; f += 4) {
        EXPECT_NEAR(out[2 * f], 0.0, 1e-12) << f;
        EXPECT_NEAR(out[2 * f + 1], 0.0, 1e-12) << f;
    }
    EXPECT_GT(std::hypot(out[2], out[3]), 1.0);
    double a[6] = {1, 2, 3, 4, 5, 6};
    zerorange(a, 5, 5);
    EXPECT_EQ(a[4], 5);
    zerorange(a, 2, 4);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(a[3], 0);
    EXPECT_EQ(a[4], 5);
}
