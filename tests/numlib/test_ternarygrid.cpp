// Ternary coordinates, the merging of coincident points, the spline grid
// and the density grid, against SciPy and scikit-learn.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "messagerecorder.h"
#include "numlib/ternarygrid.h"

using namespace stelk;

namespace {

const double h3 = std::sqrt(3.0) / 2;

// Ternary points of compositions given as rows (a, b, c).
void points(const std::vector<std::array<double, 3>>& comps, TarrayD& x, TarrayD& y) {
    x = TarrayD(comps.size() + 1);
    y = TarrayD(comps.size() + 1);
    for (std::size_t i = 0; i < comps.size(); ++i)
        ASSERT_TRUE(ternarypoint(comps[i][0], comps[i][1], comps[i][2], x[i + 1], y[i + 1]));
}

}  // namespace

TEST(Ternary, CornersAndProportionalCompositions) {
    double x = -1, y = -1;
    const struct {
        double a, b, c, x, y;
    } table[] = {{1, 0, 0, 0.5, h3}, {0, 1, 0, 0, 0}, {0, 0, 1, 1, 0}, {1, 1, 1, 0.5, h3 / 3}, {2, 2, 2, 0.5, h3 / 3}};
    for (const auto& t : table) {
        ASSERT_TRUE(ternarypoint(t.a, t.b, t.c, x, y));
        EXPECT_NEAR(x, t.x, 1e-15);
        EXPECT_NEAR(y, t.y, 1e-15);
    }
    // No point for a missing value, or for a sum of 0 (all zeros, or
    // values that cancel): never infinite coordinates.
    x = y = -1;
    EXPECT_FALSE(ternarypoint(MISSING, 1, 1, x, y));
    EXPECT_FALSE(ternarypoint(0, 0, 0, x, y));
    EXPECT_FALSE(ternarypoint(1, -1, 0, x, y));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(ternarynodey(1, ternarygridrows), h3);
    EXPECT_EQ(ternarynodey(ternarygridrows, ternarygridrows), 0);
    EXPECT_EQ(ternarynodex(ternarygridcols, ternarygridcols), 1);
}

TEST(Ternary, CoincidentPointsMergeIntoTheFirstWithTheMeanValue) {
    TarrayD x, y;
    points({{1, 1, 1}, {1, 0, 3}, {2, 2, 2}, {0, 1, 0}, {3, 3, 3}, {2, 0, 6}}, x, y);
    TarrayD z = TarrayD::fromValues({4, 10, 6, 7, 8, 20});
    EXPECT_EQ(mergecoincident(x, y, z), 3);
    // (1,1,1), (2,2,2), (3,3,3): one point with (4 + 6 + 8)/3; (1,0,3) and
    // (2,0,6) with 15; order of first occurrence kept.
    EXPECT_EQ(z[1], 6);
    EXPECT_EQ(z[2], 15);
    EXPECT_EQ(z[3], 7);
    EXPECT_NEAR(x[1], 0.5, 1e-15);
    EXPECT_EQ(x[3], 0);
}

TEST(Ternary, SplineMatchesSciPyRadialBasisInterpolation) {
    // SciPy: RBFInterpolator(p, z, kernel="linear", degree=1, smoothing=0)
    // at the nodes, p the ternary points of the compositions below.
    TarrayD x, y;
    points({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 1, 0.5}, {0.2, 3, 1}, {1, 0.5, 2}}, x, y);
    const TarrayD z = TarrayD::fromValues({5.0, 1.0, 3.0, 2.5, 4.2, 0.7, 3.3});
    TarrayDD grid;
    std::int32_t err = 0;
    gridspline(grid, x, y, z, 7, ternarygridrows, ternarygridcols, err);
    ASSERT_EQ(err, 0);
    const struct {
        int r, k;
        double v;
    } nodes[] = {{40, 40, 3.1962226912118865},
                 {60, 20, 1.1703138761709295},
                 {68, 70, 2.679692961255329},
                 {30, 45, 4.144109392335726},
                 {55, 60, 3.038148671604094}};
    for (const auto& n : nodes) EXPECT_NEAR(grid[n.r][n.k], n.v, 1e-9) << n.r << " " << n.k;
    // The spline passes through its points: (0, 0) is node (69, 1).
    EXPECT_NEAR(grid[ternarygridrows][1], 1.0, 1e-9);
    // Above a slanted side by more than 0.03: 0.
    EXPECT_EQ(grid[1][1], 0);
}

TEST(Ternary, ThreePointsGiveTheirPlaneAndCollinearPointsAreSingular) {
    TarrayD x, y;
    points({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, x, y);
    // z = 2 + 3x + 4y at the three corners.
    TarrayD z(4);
    for (int i = 1; i <= 3; ++i) z[i] = 2 + 3 * x[i] + 4 * y[i];
    TarrayDD grid;
    std::int32_t err = 0;
    gridspline(grid, x, y, z, 3, ternarygridrows, ternarygridcols, err);
    ASSERT_EQ(err, 0);
    for (int r : {10, 35, 69})
        for (int k : {30, 40, 50}) {
            const double nx = ternarynodex(k, ternarygridcols), ny = ternarynodey(r, ternarygridrows);
            if (ny > (0.5 - std::abs(nx - 0.5)) * std::sqrt(3.0) + 0.03) continue;
            EXPECT_NEAR(grid[r][k], 2 + 3 * nx + 4 * ny, 1e-9);
        }

    stelk::testing::MessageRecorder messages;
    points({{1, 1, 0}, {1, 1, 1}, {1, 1, 2}}, x, y);  // three points on one line
    gridspline(grid, x, y, z, 3, ternarygridrows, ternarygridcols, err);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(messages.messages.size(), 1u);
}

TEST(Ternary, DensityMatchesScikitLearnKernelDensity) {
    // scikit-learn: KernelDensity(kernel="gaussian", bandwidth=0.08) fitted
    // to the points; D = 2 n exp(score_samples(node)).
    TarrayD x, y;
    points({{1, 1, 1}, {2, 1, 1}, {1, 3, 1}, {1, 1, 4}, {5, 1, 1}, {1, 2, 2}, {3, 2, 1}, {1, 1, 1}}, x, y);
    const TarrayDD d = ternarydensity(x, y, ternarygridrows, ternarygridcols);
    const struct {
        int r, k;
        double v;
    } nodes[] = {{1, 1, 1.3989507081435677e-09}, {40, 40, 121.54478672819398}, {60, 20, 29.0965094663648},
                 {69, 80, 0.07400008442751006},  {50, 33, 77.26203789025257},  {20, 41, 53.87859608989937}};
    for (const auto& n : nodes) EXPECT_NEAR(d[n.r][n.k], n.v, 1e-10 * n.v) << n.r << " " << n.k;
}
