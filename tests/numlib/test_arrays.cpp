#include <gtest/gtest.h>

#include "numlib/arrays.h"
#include "numlib/bigtouch.h"

using namespace stelk;

TEST(Arrays, VectorIsOneBasedAndChecked) {
    TarrayD v = TarrayD::fromValues({3.0, 1.0, 2.0});
    EXPECT_EQ(v.length(), 4u);
    EXPECT_EQ(v.count(), 3u);
    EXPECT_EQ(v[1], 3.0);
    EXPECT_EQ(v[3], 2.0);
    EXPECT_THROW(v[4], TarrayBoundsError);
    TarrayD empty;
    EXPECT_THROW(empty[0], TarrayBoundsError);
    EXPECT_EQ(empty.count(), 0u);
}

TEST(Arrays, MatrixIsCheckedInBothIndexesAndKeepsValuesOnResize) {
    TarrayDD m(3, 4);  // 2 x 3 data cells
    EXPECT_EQ(m.rows(), 2u);
    EXPECT_EQ(m.cols(), 3u);
    m[2][3] = 7.5;
    EXPECT_EQ(m(2, 3), 7.5);
    EXPECT_THROW(m[3][1], TarrayBoundsError);
    EXPECT_THROW(m[1][4], TarrayBoundsError);
    m.setlength(4, 5);
    EXPECT_EQ(m[2][3], 7.5);
    EXPECT_EQ(m[3][4], 0.0);
    m.setlength(3, 3);
    EXPECT_THROW(m[2][3], TarrayBoundsError);
}

TEST(Arrays, MissingValueIsTheLargest32BitInteger) {
    EXPECT_EQ(MISSING, 2147483647.0);
    EXPECT_TRUE(ismissing(2147483647.0));
    EXPECT_FALSE(ismissing(2147483646.0));
}

TEST(Arrays, LargeMatricesOnTheirOwnMappingStartZeroAndKeepValues) {
    // 2,101 x 2,101 doubles (35 MB) come from the huge-page store, 1,001 x
    // 1,001 from the heap; a resize across the boundary, in both directions,
    // copies between the two. Every cell must start at zero and values must
    // survive copies, moves and resizes.
    const std::size_t big = 2101, small = 1001;
    static_assert(big * big * sizeof(double) >= bigstorebytes);
    static_assert(small * small * sizeof(double) < bigstorebytes);
    TarrayDD m(big, big);
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < big; ++i)
        for (std::size_t j = 0; j < big; ++j) nonzero += m(i, j) != 0.0;
    EXPECT_EQ(nonzero, 0u);
    for (std::size_t i = 1; i < big; ++i) {
        m(i, i) = static_cast<double>(i);
        m(i, 1) = -static_cast<double>(i);
    }
    TarrayDD copy = m;
    EXPECT_TRUE(copy == m);
    TarrayDD moved = std::move(copy);
    EXPECT_EQ(moved(2100, 2100), 2100.0);
    EXPECT_EQ(moved(2100, 1), -2100.0);
    moved.setlength(small, small);  // another row length: copied into a heap block
    EXPECT_THROW(moved(1, 1001), TarrayBoundsError);
    EXPECT_THROW(moved(1001, 1), TarrayBoundsError);
    for (std::size_t i = 2; i < small; ++i) {
        ASSERT_EQ(moved(i, i), static_cast<double>(i));
        ASSERT_EQ(moved(i, 1), -static_cast<double>(i));
        ASSERT_EQ(moved(i, i - 1), i == 2 ? -2.0 : 0.0);
    }
    moved.setlength(big, big + 1);  // back to a mapped block
    EXPECT_EQ(moved(1000, 1000), 1000.0);
    EXPECT_EQ(moved(1000, 1), -1000.0);
    EXPECT_EQ(moved(2100, 2100), 0.0);
    EXPECT_EQ(moved(2100, 2101), 0.0);
}

namespace {
int touchchecks = 0, throwfrom = -1;
struct Stopped {};
void countingcheck() {
    if (++touchchecks == throwfrom) throw Stopped();
}
}  // namespace

TEST(Arrays, FreshLargeMatricesAreTouchedWithACheckAfterEachHugePage) {
    // 2,101 x 2,101 doubles take 17 huge pages of 2 MB; a heap matrix and a
    // thread without a check touch nothing on the side.
    const std::size_t big = 2101;
    const std::size_t pieces = (big * big * sizeof(double) + (std::size_t(2) << 20) - 1) / (std::size_t(2) << 20);
    touchchecks = 0;
    throwfrom = -1;
    const BigTouchCheck before = setbigtouchcheck(countingcheck);
    {
        TarrayDD m(big, big);
        EXPECT_EQ(touchchecks, static_cast<int>(pieces));
        EXPECT_EQ(m(big - 1, big - 1), 0.0);
        touchchecks = 0;
        TarrayDD small(1001, 1001);
        EXPECT_EQ(touchchecks, 0);
    }
    // A check that throws ends the allocation with its exception, and the
    // next allocation goes on as ever.
    touchchecks = 0;
    throwfrom = 3;
    EXPECT_THROW(TarrayDD(big, big, 1.0), Stopped);
    EXPECT_EQ(touchchecks, 3);
    EXPECT_EQ(setbigtouchcheck(before), countingcheck);
    touchchecks = 0;
    TarrayDD after(big, big, 1.0);
    EXPECT_EQ(touchchecks, 0);
    EXPECT_EQ(after(big - 1, big - 1), 1.0);
}
