#include "platform/proc/flip_rotate.h"
#include "platform/proc/resample.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// An interleaved image in memory for the resampler's callbacks.
template <typename T>
struct Img {
  int w, h, ch;
  std::vector<T> px;
  Img(int w_, int h_, int ch_) : w(w_), h(h_), ch(ch_), px((size_t)w_ * h_ * ch_) {}
  T& at(int x, int y, int c) { return px[((size_t)y * w + x) * ch + c]; }
  TLXResampleSource source(TLXSampleType t) {
    TLXResampleSource s;
    s.width = w; s.height = h; s.channels = ch; s.type = t;
    s.row = [this](int y) { return static_cast<const void*>(&px[(size_t)y * w * ch]); };
    return s;
  }
  TLXResampleTarget target() {
    TLXResampleTarget t;
    t.width = w; t.height = h;
    t.row = [this](int y) { return static_cast<void*>(&px[(size_t)y * w * ch]); };
    return t;
  }
};

const TResampleFilter kAll[] = {rfNone, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell,
                                rfNearest, rfLinear, rfFastLinear, rfBilinear, rfBicubic, rfProjectBW,
                                rfProjectWB, rfWICNearestNeighbor, rfWICLinear, rfWICCubic, rfWICFant,
                                rfWICCubicHQ};

}  // namespace

TEST(Resample, FlatImageStaysFlatWithEveryFilterAndSize) {
  for (TResampleFilter f : kAll)
    for (auto [w, h] : {std::pair{7, 5}, std::pair{40, 3}, std::pair{1, 1}, std::pair{13, 29}}) {
      Img<uint8_t> src(17, 11, 3), dst(w, h, 3);
      for (size_t i = 0; i < src.px.size(); ++i) src.px[i] = uint8_t(50 + i % 3 * 60);
      ASSERT_TRUE(LXResample(src.source(TLXSampleType::U8), dst.target(), f)) << f;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) ASSERT_EQ(dst.at(x, y, c), 50 + c * 60) << "filter " << f << " " << w << "x" << h;
    }
}

TEST(Resample, SameSizeIsIdentityForInterpolatingFilters) {
  Img<uint8_t> src(9, 6, 1), dst(9, 6, 1);
  for (size_t i = 0; i < src.px.size(); ++i) src.px[i] = uint8_t(i * 37);
  for (TResampleFilter f : {rfNearest, rfTriangle, rfLanczos3, rfBicubic, rfHermite, rfWICFant, rfProjectBW}) {
    ASSERT_TRUE(LXResample(src.source(TLXSampleType::U8), dst.target(), f));
    EXPECT_EQ(dst.px, src.px) << f;
  }
}

TEST(Resample, HalvingALinearRampAveragesPairs) {
  Img<uint16_t> src(8, 1, 1), dst(4, 1, 1);
  for (int x = 0; x < 8; ++x) src.at(x, 0, 0) = uint16_t(1000 * x);
  ASSERT_TRUE(LXResample(src.source(TLXSampleType::U16), dst.target(), rfTriangle));
  // Inside the ramp a symmetric filter gives the mean of each pair.
  EXPECT_EQ(dst.at(1, 0, 0), 2500);
  EXPECT_EQ(dst.at(2, 0, 0), 4500);
  ASSERT_TRUE(LXResample(src.source(TLXSampleType::U16), dst.target(), rfWICFant));
  EXPECT_EQ(dst.at(0, 0, 0), 500);
  EXPECT_EQ(dst.at(3, 0, 0), 6500);
}

TEST(Resample, FloatSamplesAreNotClamped) {
  Img<float> src(4, 4, 1), dst(2, 2, 1);
  for (auto& v : src.px) v = 2.5f;
  ASSERT_TRUE(LXResample(src.source(TLXSampleType::F32), dst.target(), rfLanczos3));
  for (float v : dst.px) EXPECT_NEAR(v, 2.5f, 1e-5);
}

TEST(Resample, SignedChannelsKeepTheirSign) {
  Img<uint8_t> src(6, 6, 3), dst(3, 3, 3);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      src.at(x, y, 0) = 200;
      src.at(x, y, 1) = uint8_t(int8_t(-100));
      src.at(x, y, 2) = uint8_t(int8_t(x < 3 ? -10 : 10));
    }
  TLXResampleSource s = src.source(TLXSampleType::U8);
  s.signedChannels = 0b110;
  ASSERT_TRUE(LXResample(s, dst.target(), rfTriangle));
  EXPECT_EQ(dst.at(1, 1, 0), 200);
  EXPECT_EQ(int8_t(dst.at(1, 1, 1)), -100);
  EXPECT_EQ(int8_t(dst.at(0, 0, 2)), -10);
  EXPECT_EQ(int8_t(dst.at(2, 0, 2)), 10);
}

TEST(Resample, ProjectionsLetBlackOrWhiteWin) {
  Img<uint8_t> src(4, 4, 1), dst(2, 2, 1);
  for (auto& v : src.px) v = 255;
  src.at(1, 1, 0) = 0;  // one black pixel in the top-left quarter
  ASSERT_TRUE(LXResample(src.source(TLXSampleType::U8), dst.target(), rfProjectBW));
  EXPECT_EQ(dst.at(0, 0, 0), 0);
  EXPECT_EQ(dst.at(1, 0, 0), 255);
  ASSERT_TRUE(LXResample(src.source(TLXSampleType::U8), dst.target(), rfProjectWB));
  EXPECT_EQ(dst.at(0, 0, 0), 255);
}

TEST(Resample, ProgressIsReportedAndCanStop) {
  Img<uint8_t> src(10, 10, 1), dst(5, 50, 1);
  std::vector<int> seen;
  ASSERT_TRUE(LXResample(src.source(TLXSampleType::U8), dst.target(), rfBicubic, [&](int p) {
    seen.push_back(p);
    return true;
  }));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  int calls = 0;
  EXPECT_FALSE(LXResample(src.source(TLXSampleType::U8), dst.target(), rfBicubic, [&](int) { return ++calls < 3; }));
  EXPECT_EQ(calls, 3);
}

TEST(Resample, InvalidArgumentsFail) {
  Img<uint8_t> src(4, 4, 1), dst(2, 2, 1);
  TLXResampleTarget t = dst.target();
  t.width = 0;
  EXPECT_FALSE(LXResample(src.source(TLXSampleType::U8), t, rfLinear));
  TLXResampleSource s = src.source(TLXSampleType::U8);
  s.row = nullptr;
  EXPECT_FALSE(LXResample(s, dst.target(), rfLinear));
}

TEST(FlipRotate, ReverseRowAllDepths) {
  uint8_t bits[2] = {0b10110000, 0b01000000};  // 10 pixels: 1011000001
  LXReverseRow(bits, 10, 1);
  EXPECT_EQ(bits[0], 0b10000011);
  EXPECT_EQ(bits[1] & 0xC0, 0b01000000);
  uint8_t rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  LXReverseRow(rgb, 3, 24);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 9), (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(FlipRotate, QuarterTurnsBothWaysAndSmallBands) {
  // 3 × 2 image of one-byte pixels: rows "abc" / "def".
  const uint8_t src[2][3] = {{'a', 'b', 'c'}, {'d', 'e', 'f'}};
  for (size_t band : {size_t(1), size_t(1) << 20}) {
    uint8_t cw[3][2] = {}, ccw[3][2] = {};
    ASSERT_TRUE(LXRotateQuarter(3, 2, 8, true, [&](int y) { return src[y]; }, [&](int y) { return cw[y]; }, band));
    ASSERT_TRUE(LXRotateQuarter(3, 2, 8, false, [&](int y) { return src[y]; }, [&](int y) { return ccw[y]; }, band));
    EXPECT_EQ(std::string((char*)cw, 6), "dae" "bfc");   // clockwise: da / eb / fc
    EXPECT_EQ(std::string((char*)ccw, 6), "cf" "be" "ad");
  }
  // 1-bit: 9 × 1 row with only pixel 8 set turns into a column with the last bit set.
  const uint8_t row[2] = {0, 0x80};
  uint8_t col[9] = {};
  ASSERT_TRUE(LXRotateQuarter(9, 1, 1, true, [&](int) { return row; }, [&](int y) { return &col[y]; }));
  for (int y = 0; y < 9; ++y) EXPECT_EQ(col[y] & 0x80, y == 8 ? 0x80 : 0) << y;
}
