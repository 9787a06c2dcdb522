/*
 * Checks that rows are padded to multiples of 4 bytes and that an impossible size leaves width and
 * height at zero.
 */
#include "model/bitmap.h"
#include <gtest/gtest.h>

TEST(Bitmap, RowLengthFollowsAlignment) {
  TLXBitmap b;
  ASSERT_TRUE(b.Allocate(1, 1, lx1g));
  EXPECT_EQ(b.RowLen(), 4);
  // 33 bits need 5 bytes, padded to 8.
  ASSERT_TRUE(b.Allocate(33, 2, lx1g));
  EXPECT_EQ(b.RowLen(), 8);
}

TEST(Bitmap, OversizedAllocationFailsCleanly) {
  TLXBitmap b;
  EXPECT_FALSE(b.Allocate(2000000000, 2000000000, lx48RGB));
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
}
