// The pieces every PCA shares: iterative imputation, replicate matching,
// bootstrap limit positions and the replicate loop.
#include <gtest/gtest.h>

#include <cmath>

#include "messagerecorder.h"
#include "numlib/parallel.h"
#include "numlib/pcacommon.h"
#include "numlib/rtlrandom.h"

using namespace stelk;

namespace {

// An 8 x 5 matrix of rank 2 about its column means: c + a u' + b v'.
TarrayDD ranktwo() {
    const double a[8] = {1, -2, 0.5, 3, -1, 2, -0.5, 0.3}, b[8] = {0.2, 1, -1.5, 0.4, 2, -0.7, 1.1, -2};
    const double u[5] = {1, 0.5, -0.3, 2, 0.1}, v[5] = {-0.4, 1, 0.8, 0.2, -1.2}, c[5] = {10, -3, 4, 0.5, 7};
    TarrayDD m(9, 6, 0.0);
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 5; ++j) m[i][j] = c[j - 1] + a[i - 1] * u[j - 1] + b[i - 1] * v[j - 1];
    return m;
}

}  // namespace

TEST(PcaCommon, IterativeImputationRecoversARankTwoMatrix) {
    const TarrayDD full = ranktwo();
    TarrayDD m = full;
    m[2][3] = MISSING;
    m[5][1] = MISSING;
    m[7][5] = MISSING;
    int err = 0;
    iterate_missing(m, false, err);
    EXPECT_EQ(err, 0);
    // The passes stop when the estimates move by less than 1e-4 together.
    EXPECT_NEAR(m[2][3], full[2][3], 1e-3);
    EXPECT_NEAR(m[5][1], full[5][1], 1e-3);
    EXPECT_NEAR(m[7][5], full[7][5], 1e-3);
    EXPECT_EQ(m[1][1], full[1][1]);
}

TEST(PcaCommon, MissingCellsAreCountedInTheBlockOnly) {
    TarrayDD m = ranktwo();
    EXPECT_EQ(missingcells(m, 8, 5), 0);
    m[1][1] = MISSING;
    m[8][5] = MISSING;
    m[4][2] = MISSING;
    EXPECT_EQ(missingcells(m, 8, 5), 3);
    // The corners of the block are inside it; the rest of the array is not.
    EXPECT_EQ(missingcells(m, 7, 5), 2);
    EXPECT_EQ(missingcells(m, 8, 4), 2);
    EXPECT_EQ(missingcells(m, 3, 5), 1);
}

TEST(PcaCommon, MatchingUndoesPermutedAndFlippedComponents) {
    // V: the eigenvectors of an analysis; the replicate holds them in another
    // order, some negated, with their eigenvalues along.
    TarrayD d;
    TarrayDD V;
    ASSERT_TRUE(svdeigen(ranktwo(), 8, 5, d, V, true));
    const int order[5] = {3, 1, 5, 2, 4};
    const double sign[5] = {1, -1, -1, 1, 1};
    TarrayD dB(6, 0.0);
    TarrayDD VB(6, 6, 0.0);
    for (int k = 1; k <= 5; ++k) {
        dB[k] = d[order[k - 1]];
        for (int j = 1; j <= 5; ++j) VB[j][k] = sign[k - 1] * V[j][order[k - 1]];
    }
    bool zero = false;
    matchcomponents(dB, VB, V, 5, &zero);
    EXPECT_FALSE(zero);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(dB[k], d[k]) << k;
        for (int j = 1; j <= 5; ++j) EXPECT_NEAR(VB[j][k], V[j][k], 1e-15) << j << " " << k;
    }
}

TEST(PcaCommon, LimitPositions) {
    // Trunc(0.025 B) + 1 and Trunc(0.975 B): the 26th and the 975th of 1000.
    const struct {
        int B, lo, hi;
    } cases[] = {{1000, 26, 975}, {39, 1, 38}, {9999, 250, 9749}, {1, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(bootlowpos(c.B), c.lo) << c.B;
        EXPECT_EQ(boothighpos(c.B), c.hi) << c.B;
    }
}

TEST(PcaCommon, ReplicatesAreTheSameOnAnyNumberOfThreads) {
    TarrayDD data = ranktwo();
    for (int i = 1; i <= 8; ++i) data[i][2] += 0.1 * std::sin(7.0 * i);  // full rank
    TarrayD d;
    TarrayDD V;
    TarrayDD centred = data;
    centrecolumns(centred, 8, 5);
    ASSERT_TRUE(svdeigen(centred, 8, 5, d, V, true));
    auto analyse = [](TarrayDD& b, TarrayD& dB, TarrayDD& VB) {
        centrecolumns(b, 8, 5);
        return svdeigen(b, 8, 5, dB, VB, true) ? std::string() : std::string("SVD did not converge");
    };
    auto run = [&](int threads) {
        setparallelthreads(threads);
        rtlRandSeed(99);
        TarrayD first(31, 0.0);
        const bool ok = bootstrapcomponents(
            data, 8, 5, V, 5, 30, analyse, [&](int rep, const TarrayD& dB, const TarrayDD&) { first[rep] = dB[1]; },
            {});
        EXPECT_TRUE(ok);
        return first;
    };
    const TarrayD serial = run(1), parallel = run(0);
    setparallelthreads(0);
    EXPECT_EQ(serial, parallel);
    // A replicate of one row drawn M times has no variance: the loop stops
    // with the message.
    stelk::testing::MessageRecorder log;
    TarrayDD same(9, 6, 1.0);
    EXPECT_FALSE(bootstrapcomponents(same, 8, 5, V, 5, 3, analyse, [](int, const TarrayD&, const TarrayDD&) {}, {}));
    EXPECT_EQ(log.messages.back(), "Total variance is zero in bootstrap replicate");
}
