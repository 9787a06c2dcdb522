#include "platform/settings.h"
#include <gtest/gtest.h>

TEST(GlobalSettings, Defaults) {
  auto& s = LXGlobalSettings();
  EXPECT_EQ(&s, &TLXGlobalSettings::Instance());
  EXPECT_EQ(s.DefaultDpiX, 300);
  EXPECT_EQ(s.DefaultDpiY, 300);
  EXPECT_EQ(s.RedToGrayCoef, 21);
  EXPECT_EQ(s.GreenToGrayCoef, 71);
  EXPECT_EQ(s.BlueToGrayCoef, 8);
  EXPECT_EQ(s.DefMinFileSize, -1);
  EXPECT_TRUE(s.AutoFragmentBitmap);
  EXPECT_TRUE(s.AutoLocateOnDisk);
  EXPECT_EQ(s.DefaultResampleFilter, rfFastLinear);
  EXPECT_EQ(s.DefaultPreviewsZoomFilter, rfFastLinear);
  EXPECT_EQ(s.GetTempPath(), "");
  s.SetTempPath("/var/tmp");
  EXPECT_EQ(s.GetTempPath(), "/var/tmp");
  s.SetTempPath("");
}
