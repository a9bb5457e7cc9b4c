// The eigenshape analysis: resampling along the outline, the number of
// points, the turning angles and their principal components, against a
// numpy resampler and numpy.linalg.svd (tests/data/eigenshapes_reference.py),
// and the checks and edge cases of the computation.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analyses/morphometrics/eigenshapesCompute.h"
#include "morphfixture.h"
#include "numlib/nlmessage.h"
#include "refusal.h"

using namespace stelk;

namespace {

constexpr double pi = std::numbers::pi;

// Six outlines of thirty points (the reference script's, as it prints them).
const std::vector<std::vector<double>> kOutlines = {
    {1.0106, 0.0000, 0.9870, 0.2098, 0.9131, 0.4066, 0.8068, 0.5862, 0.6649, 0.7385, 0.4986, 0.8636, 0.3077, 0.9469, 0.1047, 0.9959, -0.1039, 0.9887, -0.3122, 0.9610, -0.5024, 0.8701, -0.6737, 0.7483, -0.8099, 0.5884, -0.9107, 0.4055, -0.9759, 0.2074, -0.9982, 0.0000, -0.9733, -0.2069, -0.9115, -0.4058, -0.8125, -0.5903, -0.6696, -0.7436, -0.4995, -0.8652, -0.3108, -0.9565, -0.1044, -0.9934, 0.1036, -0.9853, 0.3067, -0.9440, 0.4965, -0.8600, 0.6632, -0.7365, 0.8029, -0.5833, 0.9151, -0.4074, 0.9857, -0.2095},
    {1.0102, 0.0000, 0.9996, 0.2023, 0.9516, 0.4035, 0.8576, 0.5934, 0.7240, 0.7658, 0.5455, 0.8999, 0.3334, 0.9772, 0.1106, 1.0020, -0.1087, 0.9852, -0.3156, 0.9251, -0.5089, 0.8395, -0.6791, 0.7183, -0.8380, 0.5799, -0.9664, 0.4098, -1.0490, 0.2124, -1.0872, 0.0000, -1.0583, -0.2142, -0.9668, -0.4099, -0.8450, -0.5847, -0.6850, -0.7246, -0.5080, -0.8379, -0.3158, -0.9257, -0.1090, -0.9876, 0.1104, -1.0000, 0.3344, -0.9803, 0.5446, -0.8984, 0.7175, -0.7589, 0.8598, -0.5950, 0.9479, -0.4019, 1.0012, -0.2027},
    {1.0275, 0.0000, 1.0201, 0.1971, 0.9809, 0.3970, 0.9102, 0.6012, 0.7750, 0.7824, 0.5873, 0.9248, 0.3573, 0.9997, 0.1178, 1.0191, -0.1129, 0.9767, -0.3216, 0.8997, -0.5152, 0.8112, -0.7005, 0.7073, -0.8782, 0.5800, -1.0190, 0.4125, -1.1371, 0.2197, -1.1745, 0.0000, -1.1329, -0.2189, -1.0213, -0.4134, -0.8763, -0.5788, -0.6931, -0.6998, -0.5150, -0.8110, -0.3236, -0.9053, -0.1119, -0.9679, 0.1172, -1.0136, 0.3562, -0.9967, 0.5868, -0.9239, 0.7797, -0.7872, 0.9152, -0.6045, 0.9773, -0.3956, 1.0162, -0.1964},
    {1.2786, 0.0000, 1.2228, 0.2260, 1.0817, 0.4188, 0.9011, 0.5693, 0.7038, 0.6796, 0.5139, 0.7739, 0.3240, 0.8671, 0.1165, 0.9636, -0.1243, 1.0282, -0.3856, 1.0319, -0.6352, 0.9567, -0.8312, 0.8028, -0.9589, 0.6058, -1.0214, 0.3954, -1.0280, 0.1900, -1.0220, 0.0000, -1.0348, -0.1913, -1.0185, -0.3943, -0.9686, -0.6119, -0.8354, -0.8068, -0.6346, -0.9558, -0.3837, -1.0267, -0.1248, -1.0322, 0.1175, -0.9723, 0.3239, -0.8667, 0.5128, -0.7724, 0.7056, -0.6815, 0.8969, -0.5667, 1.0837, -0.4196, 1.2193, -0.2254},
    {1.2398, 0.0000, 1.2012, 0.2128, 1.1100, 0.4119, 0.9606, 0.5816, 0.7853, 0.7268, 0.5776, 0.8337, 0.3600, 0.9234, 0.1247, 0.9888, -0.1263, 1.0010, -0.3803, 0.9754, -0.6186, 0.8928, -0.8259, 0.7644, -0.9826, 0.5949, -1.0910, 0.4048, -1.1459, 0.2030, -1.1621, 0.0000, -1.1430, -0.2025, -1.0844, -0.4023, -0.9751, -0.5904, -0.8199, -0.7588, -0.6171, -0.8906, -0.3798, -0.9742, -0.1264, -1.0020, 0.1234, -0.9780, 0.3621, -0.9286, 0.5833, -0.8419, 0.7877, -0.7291, 0.9644, -0.5839, 1.1032, -0.4093, 1.1977, -0.2122},
    {1.6308, 0.0000, 1.5300, 0.2602, 1.2581, 0.4481, 0.9137, 0.5311, 0.6336, 0.5630, 0.4377, 0.6064, 0.2929, 0.7211, 0.1188, 0.9040, -0.1429, 1.0880, -0.4808, 1.1838, -0.8097, 1.1220, -1.0399, 0.9240, -1.1025, 0.6408, -1.0361, 0.3690, -0.9221, 0.1568, -0.8761, 0.0000, -0.9284, -0.1579, -1.0369, -0.3693, -1.1068, -0.6433, -1.0408, -0.9247, -0.8124, -1.1257, -0.4803, -1.1825, -0.1426, -1.0852, 0.1187, -0.9034, 0.2920, -0.7191, 0.4380, -0.6069, 0.6279, -0.5579, 0.9206, -0.5351, 1.2449, -0.4434, 1.5174, -0.2580}};

Tmyarray outlineblock(const std::vector<std::vector<double>>& rows) {
    std::vector<std::string> names;
    for (std::size_t j = 1; j <= rows.front().size(); ++j) names.push_back("c" + std::to_string(j));
    return stelk::test::specimenblock(rows, nullptr, nullptr, names);
}

// Records the numerical library's messages for one test.
class Messages {
public:
    Messages() {
        previous_ = setNlMessageSink([this](const std::string& t) { said.push_back(t); });
    }
    ~Messages() { setNlMessageSink(previous_); }
    std::vector<std::string> said;

private:
    NlMessageSink previous_;
};

}  // namespace

TEST(Eigenshapes, ResamplingWalksAlongThePolyline) {
    // An L of lengths 2 and 2: five points at every unit of length.
    TarrayDD in(4, 3, 0.0), out;
    in[2][1] = 2;
    in[3][1] = 2, in[3][2] = 2;
    EXPECT_EQ(outlinelength(in, 3), 4);
    makeinterp(in, out, 3, 5, 4);
    const double want[5][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_DOUBLE_EQ(out[i][1], want[i - 1][0]) << i;
        EXPECT_DOUBLE_EQ(out[i][2], want[i - 1][1]) << i;
    }
    // Two points: only the ends.
    makeinterp(in, out, 3, 2, 4);
    EXPECT_EQ(out[2][1], 2);
    EXPECT_EQ(out[2][2], 2);
}

TEST(Eigenshapes, PointCountsAsThePlainScan) {
    // The count is found with sums that may end early; it must be the
    // count of resampling each n in turn and measuring the whole polyline,
    // on smooth and noisy outlines and on ones at the 99 % line.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (const double noise : {0.0, 0.001, 0.003, 0.01, 0.05, 0.3}) {
        for (int trial = 0; trial < 4; ++trial) {
            const int N2 = 60 + 40 * trial;
            TarrayDD o(static_cast<std::size_t>(N2) + 1, 3, 0.0);
            for (int i = 1; i <= N2; ++i) {
                const double t = 2 * pi * (i - 1) / N2;
                o[i][1] = std::cos(t) * (1 + 0.3 * std::cos(3 * t)) + noise * u(rng);
                o[i][2] = std::sin(t) + noise * u(rng);
            }
            const double L = outlinelength(o, N2);
            int plain = 3;
            for (;; ++plain) {
                TarrayDD r;
                makeinterp(o, r, N2, plain, L);
                if (outlinelength(r, plain) > 0.99 * L || plain >= N2) break;
            }
            EXPECT_EQ(eigenshapepoints(o, N2), plain) << noise << " " << N2;
        }
    }
}

TEST(Eigenshapes, DirectionsOfVerticalSteps) {
    EXPECT_EQ(stepdirection(1, 1, 1, 3), pi / 2);
    EXPECT_EQ(stepdirection(1, 1, 1, -3), -pi / 2);
    EXPECT_EQ(stepdirection(1, 1, 1, 1), -pi / 2);
    EXPECT_DOUBLE_EQ(stepdirection(0, 0, -1, 0), pi);
    // Down a vertical line and then left: a quarter turn to the right.
    TarrayDD o(4, 3, 0.0), ar(2, 2, 0.0);
    o[1][2] = 2, o[2][2] = 1, o[3][1] = -1, o[3][2] = 1;
    computephi(o, ar, 3, 1, 1);
    EXPECT_DOUBLE_EQ(ar[1][1], -pi / 2);
}

TEST(Eigenshapes, MatchNumpy) {
    // /usr/bin/python3 tests/data/eigenshapes_reference.py: points per
    // outline 16, 16, 17, 17, 15, 26; eigenvalues s^2 / 5 of the centred
    // angles, eigenvectors turned to a non-negative sum, scores of row 1.
    const Tmyarray data = outlineblock(kOutlines);
    const std::vector<int> points = {16, 16, 17, 17, 15, 26};
    for (int r = 1; r <= 6; ++r) {
        TarrayDD o(31, 3, 0.0);
        for (int i = 1; i <= 30; ++i) o[i][1] = data.arr[r][2 * i - 1], o[i][2] = data.arr[r][2 * i];
        EXPECT_EQ(eigenshapepoints(o, 30), points[static_cast<std::size_t>(r - 1)]) << r;
    }
    struct Case {
        bool closed;
        int Nang;
        std::vector<double> d;
        std::vector<double> V1;  // loadings 1..3 of component 1
        double Vlast2;           // loading Nang of component 2
        std::vector<double> scores;  // row 1 on components 1..3
        std::vector<double> mean;    // mean angles 1..2
    };
    const std::vector<Case> cases = {
        {false, 24,
         {0.6308958829573312, 0.01736499416196346, 0.00491283507189538, 0.00357724359754834, 0.00252390081351269},
         {-0.17078987350056302, -0.03730480793816425, 0.09111120910571598}, -0.09380664624644067,
         {0.33121394288878403, -0.1146154375343162, 0.1195160580414219},
         {0.32336689681187053, 0.262899293322247}},
        {true, 26,
         {0.7260747697007003, 0.01833201167604643, 0.00711718351648042, 0.00433710832729667, 0.00266453237871227},
         {0.15964527780442278, 0.03461574327826889, -0.08552387496292492}, 0.19602534145335135,
         {-0.3609771039039296, 0.10395762337062733, 0.09273384976348485},
         {0.32336689681187053, 0.262899293322247}},
    };
    for (const Case& c : cases) {
        EigenshapesOptions o;
        o.closed = c.closed;
        const EigenshapesResult r = computeEigenshapes(data, o);
        ASSERT_EQ(r.err, 0);
        EXPECT_EQ(r.max, 26);
        EXPECT_EQ(r.Nang, c.Nang);
        // Fewer outlines than angles: five components.
        EXPECT_EQ(r.pca.numcomp, 5);
        for (int k = 1; k <= 5; ++k) EXPECT_NEAR(r.pca.d[k], c.d[k - 1], 1e-12 * c.d[0]) << c.closed << " " << k;
        // The turning angles of a closed outline add up to one turn, so the
        // centred angles and every eigenvector sum to 0 but for rounding:
        // there the sign rule decides by rounding, and the comparison
        // allows either sign, the same for loadings and scores.
        auto sign = [&](double ours, double theirs) { return c.closed && ours * theirs < 0 ? -1.0 : 1.0; };
        const double s1 = sign(r.pca.V[1][1], c.V1[0]), s2 = sign(r.pca.V[c.Nang][2], c.Vlast2);
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(s1 * r.pca.V[j][1], c.V1[j - 1], 1e-10) << j;
        EXPECT_NEAR(s2 * r.pca.V[c.Nang][2], c.Vlast2, 1e-9);
        EXPECT_NEAR(s1 * shapescore(r.pca, 1, 1, false), c.scores[0], 1e-10);
        EXPECT_NEAR(s2 * shapescore(r.pca, 1, 2, false), c.scores[1], 1e-10);
        EXPECT_NEAR(s1 * shapescore(r.pca, 1, 1, true), c.scores[0] / std::sqrt(c.d[0]), 1e-10);
        if (!c.closed) {
            EXPECT_NEAR(shapescore(r.pca, 1, 3, false), c.scores[2], 1e-10);
        }
        for (int j = 1; j <= 2; ++j) EXPECT_NEAR(r.pca.meanshape[j], c.mean[j - 1], 1e-13);
    }
}

TEST(Eigenshapes, OutlinesFromTheMeanAndAnEigenshape) {
    const EigenshapesResult r = computeEigenshapes(outlineblock(kOutlines), EigenshapesOptions{true});
    ASSERT_EQ(r.err, 0);
    TarrayD x, y;
    // At score 0 the walk turns by the mean angles with unit steps.
    eigenshapeoutline(r, 1, 0, false, x, y);
    ASSERT_EQ(x.count(), 26u);
    EXPECT_EQ(x[1], 0);
    EXPECT_EQ(y[1], 0);
    EXPECT_DOUBLE_EQ(x[2], 1);
    EXPECT_NEAR(x[3], 1 + std::cos(r.pca.meanshape[1]), 1e-15);
    EXPECT_NEAR(y[3], std::sin(r.pca.meanshape[1]), 1e-15);
    for (int i = 2; i <= 26; ++i) EXPECT_NEAR(std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]), 1, 1e-12);
    // On the eigenvalue scale, score 1 turns by the mean plus sqrt(d1) V1.
    eigenshapeoutline(r, 1, 1, true, x, y);
    const double turn = r.pca.meanshape[1] + std::sqrt(r.pca.d[1]) * r.pca.V[1][1];
    EXPECT_NEAR(x[3], 1 + std::cos(turn), 1e-14);
}

TEST(Eigenshapes, EdgeCasesAndRefusals) {
    // Straight lines turn nowhere: no variance.
    {
        Messages m;
        std::vector<std::vector<double>> lines;
        for (int r = 0; r < 3; ++r) {
            std::vector<double> v;
            for (int i = 0; i < 12; ++i) v.insert(v.end(), {i * (1.0 + r), 0.5 * i});
            lines.push_back(v);
        }
        const EigenshapesResult res = computeEigenshapes(outlineblock(lines), EigenshapesOptions{});
        EXPECT_EQ(res.err, 1);
        EXPECT_EQ(m.said, std::vector<std::string>{"Total variance is zero"});
    }
    // One outline moved, scaled and turned: its turning angles are the same
    // up to the rounding of the resampling, so there is no variation in
    // shape to analyse (a PCA of ~1e-17 eigenvalues would share out noise).
    {
        Messages m;
        std::vector<std::vector<double>> copies;
        const double turns[] = {0, 0.7, -2.1, 1.3};
        const double scales[] = {1, 2.5, 0.013, 40};
        for (int r = 0; r < 4; ++r) {
            std::vector<double> v;
            const double c = std::cos(turns[r]), s = std::sin(turns[r]);
            for (std::size_t i = 0; i < kOutlines[5].size(); i += 2) {
                const double x = kOutlines[5][i], y = kOutlines[5][i + 1];
                v.push_back(scales[r] * (c * x - s * y) + 3.0 * r);
                v.push_back(scales[r] * (s * x + c * y) - 7.0 * r);
            }
            copies.push_back(v);
        }
        for (bool closed : {false, true}) {
            m.said.clear();
            const EigenshapesResult res = computeEigenshapes(outlineblock(copies), EigenshapesOptions{closed});
            EXPECT_EQ(res.err, 1);
            EXPECT_EQ(m.said, std::vector<std::string>{noshapemessage});
        }
        // A real difference of shape, one coordinate moved by a thousandth,
        // is analysed.
        m.said.clear();
        copies[2][11] += 0.001;
        EXPECT_EQ(computeEigenshapes(outlineblock(copies), EigenshapesOptions{}).err, 0);
        EXPECT_TRUE(m.said.empty());
    }
    // Coordinates of +-1e308 make outlines of no finite length.
    std::vector<std::vector<double>> far(kOutlines.begin(), kOutlines.begin() + 3);
    far[1][0] = 1e308;
    far[1][2] = -1e308;
    EXPECT_EQ(stelk::test::refusedwith([&] { computeEigenshapes(outlineblock(far), EigenshapesOptions{}); }),
              "The values are too large to compute with.");
    // Checks named by row (and column).
    std::vector<std::vector<double>> rows(kOutlines.begin(), kOutlines.begin() + 3);
    struct Case {
        std::vector<std::vector<double>> rows;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({rows, ""});
    cases.back().rows[1][4] = MISSING;
    cases.back().message = "Missing value in row r2, column c5";
    cases.push_back({rows, "Outline of zero length, row r3"});
    cases.back().rows[2].assign(60, 1.5);
    cases.push_back({{std::vector<double>(rows[0].begin(), rows[0].begin() + 18), std::vector<double>(18, 0.0)},
                     "At least 20 columns required (10 x,y pairs)"});
    cases.push_back({{std::vector<double>(rows[0].begin(), rows[0].begin() + 21), std::vector<double>(21, 0.0)},
                     "Even number of columns required (x/y)"});
    cases.push_back({{rows[0]}, "At least two rows required"});
    cases.push_back({{std::vector<double>(10002, 1.0), std::vector<double>(10002, 2.0)},
                     "PCA handles maximum 10,000 columns"});
    for (const Case& c : cases) {
        try {
            computeEigenshapes(outlineblock(c.rows), EigenshapesOptions{});
            ADD_FAILURE() << c.message;
        } catch (const StelkError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}
