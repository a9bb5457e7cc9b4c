#include <gtest/gtest.h>

#include "numlib/arrays.h"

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
