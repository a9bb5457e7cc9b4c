#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <stdexcept>
#include <vector>

#include "numlib/multitaper.h"
#include "numlib/nlmessage.h"
#include "numlib/tridiag.h"

using namespace stelk;

TEST(Tridiag, MachinePrecisionAndPythag) {
    EXPECT_EQ(EPSLON(1.0), std::ldexp(1.0, -52));
    EXPECT_EQ(EPSLON(-8.0), std::ldexp(1.0, -49));
    EXPECT_NEAR(PYTHAG(3, 4), 5.0, 1e-15);
    EXPECT_EQ(PYTHAG(0, 0), 0.0);
    EXPECT_NEAR(PYTHAG(1e200, 1e200), std::sqrt(2.0) * 1e200, 1e185);
    EXPECT_NEAR(PYTHAG(-1e-200, 0), 1e-200, 1e-215);
}

TEST(Tridiag, SelectedEigenpairsOfASplitMatrixInBothPrecisions) {
    // numpy 1.24: numpy.linalg.eigh of the tridiagonal matrix with
    // d = [4, -1, 2.5, 3, 0.5, -2, 1.5], sub-diagonal [1.2, -0.7, 0, 2, 0.3, -1.1]
    // (the zero splits it into blocks 1..3 and 4..7).
    const double w[] = {-2.356423221728523, -1.3928888334050802, -0.5743018558569636, 1.8184761003196197,
                        2.6056404969521583, 4.1122489772658675, 4.2872483364529215};
    const double v1[] = {-0.21393259452291732, 0.9614289167533481, 0.17287938868233116, 0, 0, 0, 0};
    const double v2[] = {0, 0, 0, 0.48307741793149417, -0.8633322557175649, -0.1289179710814327,
                         -0.06836505872525943};
    const double v3[] = {0, 0, 0, 0.030004636955556677, -0.017725597832111657, -0.2779335033887662,
                         0.9599679643804299};
    const double v4[] = {0.12737863149436185, -0.1480096710911606, 0.9807486026001313, 0, 0, 0, 0};
    const double* vecs[] = {v1, v2, v3, v4};
    for (const eigenprecision& prec : {laterprecision, fixedprecision}) {
        const TarrayD d = TarrayD::fromValues({4, -1, 2.5, 3, 0.5, -2, 1.5});
        const TarrayD e = TarrayD::fromValues({0, 1.2, -0.7, 0, 2, 0.3, -1.1});
        TarrayD e2(8), rv1(8), rv2(8), rv3(8), rv4(8), rv5(8), rv6(8), W(5), Z(4 * 7 + 1);
        for (int i = 1; i <= 7; ++i) e2[i] = e[i] * e[i];
        TarrayI ind(5);
        double eps1 = 0, lb = 0, ub = 0;
        int ierr = -1;
        // Eigenvalues 2 to 5 of 7.
        TRIDIB(7, eps1, d, e, e2, lb, ub, 2, 4, W, ind, ierr, rv4, rv5, prec);
        EXPECT_EQ(ierr, 0);
        EXPECT_LT(eps1, 0.0);  // the default tolerance was put in
        EXPECT_LT(lb, w[1]);
        EXPECT_GT(lb, w[0]);
        EXPECT_GT(ub, w[4]);
        EXPECT_LT(ub, w[5]);
        const int blocks[] = {1, 2, 2, 1};
        for (int r = 1; r <= 4; ++r) {
            EXPECT_NEAR(W[r], w[r], 1e-13) << r;
            EXPECT_EQ(ind[r], blocks[r - 1]) << r;
        }
        TINVIT(7, 7, d, e, e2, 4, W, ind, Z, ierr, rv1, rv2, rv3, rv4, rv6, prec);
        EXPECT_EQ(ierr, 0);
        for (int r = 1; r <= 4; ++r) {
            const double* ref = vecs[r - 1];
            double dot = 0;
            for (int i = 1; i <= 7; ++i) dot += Z[(r - 1) * 7 + i] * ref[i - 1];
            const double sign = dot < 0 ? -1 : 1;
            for (int i = 1; i <= 7; ++i) EXPECT_NEAR(sign * Z[(r - 1) * 7 + i], ref[i - 1], 1e-12) << r << " " << i;
        }
    }
}

namespace {

// Compares taper k (0-based, flat layout) with reference samples up to sign.
void expectTaper(const std::vector<double>& tapers, int n, int k, const std::vector<std::pair<int, double>>& ref,
                 double tol) {
    const double* t = tapers.data() + static_cast<std::size_t>(k) * n;
    const double sign = t[ref[0].first] * ref[0].second < 0 ? -1 : 1;
    for (const auto& [i, v] : ref) EXPECT_NEAR(sign * t[i], v, tol) << "taper " << k << " sample " << i;
}

}  // namespace

TEST(Multitaper, TapersMatchScipyDpssInBothPrecisions) {
    // SciPy 1.10: scipy.signal.windows.dpss(n, NW, K, norm=2) * sqrt(n),
    // samples of each taper (equal up to sign); tapers of even order sum to
    // (near) zero. Inverse iteration accepts a vector once its residual is
    // below about n times the rounding of the matrix norm, so the agreement
    // loosens as n grows (1e-9 at n = 1000, where the norm is 5e5, and 2e-8
    // with the fixed precision of 1.25e-15).
    struct Case {
        int n, K;
        double NW, tol;
        std::vector<std::vector<std::pair<int, double>>> samples;
    };
    const std::vector<Case> cases = {
        {100, 5, 3.0, 1e-10,
         {{{0, 0.0023157055912327064}, {1, 0.004144078074217599}, {17, 0.23651130887455338},
           {49, 1.8394445980758687}, {83, 0.2039800353725008}, {99, 0.00231570559123269}},
          {{0, 0.01705420177009998}, {17, 0.7269937921022158}, {49, 0.07620929846901625},
           {50, -0.07620929846903711}, {83, -0.6530618626399058}},
          {{0, 0.08408330471313029}, {17, 1.3425640483505865}, {49, -1.2302998224772945}, {83, 1.2682480066556334}},
          {{0, 0.3134852111706813}, {17, 1.5595448196253021}, {50, 0.08385818532361511}, {83, -1.5835939248802886}},
          {{0, 0.8888578620141923}, {1, 1.0275386025314668}, {49, 0.9605037830970131}, {83, 1.0412217403267578}}}},
        {32, 3, 3.0, 1e-10,
         {{{0, 0.004913100072234874}, {5, 0.2307018330862196}, {15, 1.8284692298273253}},
          {{0, 0.03066019878201844}, {5, 0.7107251497014444}, {15, 0.23617702017381859}, {31, -0.030660198782018446}},
          {{0, 0.12925664411282559}, {5, 1.3232769145769163}, {15, -1.2094222890457538}}}},
        {1000, 3, 2.0, 5e-8,
         {{{0, 0.02662764292608624}, {123, 0.26628540847444365}, {500, 1.6519666423639656}},
          {{0, 0.16357917150799695}, {123, 0.8059147472060613}, {500, -0.00540844718041569}},
          {{0, 0.6133342674755462}, {123, 1.391345381612037}, {500, -1.0489748707241002}}}},
    };
    for (const Case& c : cases)
        for (const eigenprecision& prec : {laterprecision, fixedprecision}) {
            std::vector<double> tapers, tapsum;
            TarrayD el;
            slepiantapers(c.n, c.K, c.NW, prec, tapers, el, tapsum);
            for (int k = 0; k < c.K; ++k) {
                SCOPED_TRACE(prec.fixedeps);
                expectTaper(tapers, c.n, k, c.samples[static_cast<std::size_t>(k)], c.tol);
                double ss = 0;
                for (int i = 0; i < c.n; ++i) {
                    const double t = tapers[static_cast<std::size_t>(k * c.n + i)];
                    ss += t * t;
                }
                EXPECT_NEAR(ss, c.n, 1e-9 * c.n);
                if (k % 2 == 1) {
                    EXPECT_NEAR(tapsum[static_cast<std::size_t>(k)], 0.0, 1e3 * c.tol);
                }
                if (k > 0) {
                    EXPECT_LE(el[k + 1], el[k]);
                }
            }
        }
    // Retention factors near scipy's concentration ratios
    // (dpss(100, 3, 5, return_ratios=True)[1]).
    const double ratios[] = {0.99999987, 0.99999092, 0.99971844, 0.99495153, 0.94632048};
    std::vector<double> tapers, tapsum;
    TarrayD el;
    EXPECT_EQ(dpsstapers(100, 5, el, 3.0, tapers, tapsum), 1);
    for (int k = 1; k <= 5; ++k) EXPECT_NEAR(el[k], ratios[k - 1], 0.015) << k;

    EXPECT_THROW(slepiantapers(6, 3, 3.0, laterprecision, tapers, el, tapsum), std::invalid_argument);  // W = 1/2
    EXPECT_THROW(slepiantapers(8, 9, 2.0, laterprecision, tapers, el, tapsum), std::invalid_argument);  // K > n
}

TEST(Multitaper, AdaptiveWeightsAndHarmonicF) {
    // Frequency 0: equal powers, so every weight is sqrt(l) S/(l S + 1 - l)
    // at the common value and the iteration stops at the start value.
    // Frequency 1: all powers zero gives zero, not 0/0. Frequency 2: numpy
    // transcription of the rounds (l = [0.999, 0.99, 0.9], s = [4, 1, 0.25]).
    const double lambda[] = {0.999, 0.99, 0.9};
    const double s[] = {2.0, 0.0, 4.0, 2.0, 0.0, 1.0, 2.0, 0.0, 0.25};
    double S[3], d[9], dof[3];
    adaptiveweights(s, 3, lambda, 3, S, d, dof);
    EXPECT_DOUBLE_EQ(S[0], 2.0);
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(d[3 * k], std::sqrt(lambda[k]) * 2.0 / (lambda[k] * 2.0 + 1.0 - lambda[k]));
    EXPECT_NEAR(dof[0], 2.0 * (d[0] * d[0] + d[3] * d[3] + d[6] * d[6]) / (d[0] * d[0]), 1e-15);
    EXPECT_EQ(S[1], 0.0);
    EXPECT_EQ(dof[1], 0.0);
    EXPECT_NEAR(S[2], 1.7587849133305509, 1e-14);
    EXPECT_NEAR(dof[2], 5.963715671665451, 1e-12);
    // A pure line (coefficients proportional to the taper sums) has no
    // residual; a residual orthogonal to H gives F = (K - 1)|mu|^2 SH / E.
    const double H[] = {3.0, 0.0, 2.0};
    const double re[] = {1.5, 0.5, 1.0}, im[] = {-0.3, 0.0, -0.2};
    double mur = 0, mui = 0;
    const double F = harmonicF(re, im, H, 3, mur, mui);
    EXPECT_NEAR(mur, 0.5, 1e-15);
    EXPECT_NEAR(mui, -0.1, 1e-15);
    EXPECT_NEAR(F, 2.0 * (0.25 + 0.01) * 13.0 / 0.25, 1e-12);
}

TEST(Multitaper, OneSegmentSpectrumHighResolutionAndFTest) {
    // /usr/bin/python3, SciPy 1.10: x_i = sin(2 pi i / 6) + 0.3 cos(0.5 i^2),
    // i = 0..31; tapers dpss(32, 3, 3, norm=2) * sqrt(32); per-taper power
    // abs(numpy.fft.rfft(x h_k, 128))^2; amplitude sqrt(sum_k P_k / (l_k 3))
    // with the retention factors of the two asymptotic formulas; harmonic F
    // from the eigencoefficients and the taper sums.
    std::vector<double> x(32);
    for (int i = 0; i < 32; ++i) x[static_cast<std::size_t>(i)] = std::sin(2 * M_PI * i / 6.0) + 0.3 * std::cos(0.5 * i * i);
    std::vector<double> tapers, tapsum;
    TarrayD el, spectrum, dof, F;
    dpsstapers(32, 3, el, 3.0, tapers, tapsum);
    multitaperspectrum(x.data(), 32, 1, 3, 0, 1.0, spectrum, dof, &F, el, tapers, tapsum, 128);
    ASSERT_GE(spectrum.length(), 66u);  // 65 frequencies, the last at Nyquist
    struct Case { int bin; double amplitude, F; };
    const Case cases[] = {{0, 1.3261487168198791, 0.6420392737492769},
                          {10, 1.4318217120010175, 3.9215449014467225},
                          {21, 8.41030468829447, 86.5817972856348},
                          {64, 1.3579873327426293, 0.35724462851779537}};
    for (const Case& c : cases) {
        EXPECT_NEAR(spectrum[c.bin + 1], c.amplitude, 1e-8 * c.amplitude) << c.bin;
        EXPECT_NEAR(F[c.bin + 1], c.F, 1e-7 * c.F) << c.bin;
        EXPECT_EQ(dof[c.bin + 1], 2.0);
    }
    // The adaptive kind of the same segment: a power, weighted so that the
    // line at bin 21 keeps more than one taper's degrees of freedom.
    multitaperspectrum(x.data(), 32, 2, 3, 1, 1.0, spectrum, dof, nullptr, el, tapers, tapsum, 128);
    EXPECT_GT(spectrum[22], spectrum[11]);
    EXPECT_GT(dof[22], 2.0);
    // A segment of zeros: no positive value to take the root of, said once,
    // and a zero adaptive spectrum (no variance to divide by).
    std::vector<std::string> said;
    const NlMessageSink old = setNlMessageSink([&](const std::string& m) { said.push_back(m); });
    const std::vector<double> zeros(32, 0.0);
    multitaperspectrum(zeros.data(), 32, 1, 3, 0, 1.0, spectrum, dof, nullptr, el, tapers, tapsum, 128);
    EXPECT_EQ(said, std::vector<std::string>({"sqrt problem in hires"}));
    multitaperspectrum(zeros.data(), 32, 2, 3, 1, 1.0, spectrum, dof, nullptr, el, tapers, tapsum, 128);
    EXPECT_EQ(spectrum[5], 0.0);
    setNlMessageSink(old);
}
