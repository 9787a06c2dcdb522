// The GIF LZW coder: round trips over every code size, table resets, the code defined by its own
// use, and damaged code streams.
#include "codecs/gif/gif_lzw.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace {

std::vector<uint8_t> codesOf(const std::vector<uint8_t>& block, int& minCode) {
  // Strip the code size byte and the sub-block lengths.
  minCode = block[0];
  std::vector<uint8_t> c;
  size_t p = 1;
  while (p < block.size() && block[p]) { c.insert(c.end(), block.begin() + p + 1, block.begin() + p + 1 + block[p]); p += 1 + block[p]; }
  return c;
}

TEST(GifLzw, RoundTripsEveryCodeSizeAndLength) {
  std::mt19937 rng(7);
  for (int bits = 1; bits <= 8; ++bits)
    for (size_t n : {size_t(1), size_t(2), size_t(300), size_t(70000)})
      for (int pattern = 0; pattern < 3; ++pattern) {
        std::vector<uint8_t> px(n);
        for (size_t i = 0; i < n; ++i) {
          uint32_t r = rng();
          // random, long runs (strings defined by their own use), repeating motifs
          px[i] = uint8_t(pattern == 0 ? r : pattern == 1 ? (i / 997) : (i % 13) ^ (i / 4096)) & ((1 << bits) - 1);
        }
        std::vector<uint8_t> block;
        LXLZWEncodeGIF(px.data(), n, bits, block);
        int minCode = 0;
        auto codes = codesOf(block, minCode);
        EXPECT_EQ(minCode, std::max(bits, 2));
        std::vector<uint8_t> back(n + 5, 0xEE);
        auto r = LXLZWDecode(codes.data(), codes.size(), minCode, back.data(), n + 5);
        ASSERT_EQ(r.produced, n) << bits << " " << n << " " << pattern;
        EXPECT_TRUE(std::equal(px.begin(), px.end(), back.begin())) << bits << " " << n << " " << pattern;
        EXPECT_TRUE(r.sawEnd);
        EXPECT_FALSE(r.invalid);
      }
}

TEST(GifLzw, DamagedCodesStopQuietly) {
  std::vector<uint8_t> px(5000);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 7) % 251);
  std::vector<uint8_t> block;
  LXLZWEncodeGIF(px.data(), px.size(), 8, block);
  int minCode;
  auto codes = codesOf(block, minCode);
  // Cut short: what was decoded is right.
  std::vector<uint8_t> out(px.size(), 0);
  auto r = LXLZWDecode(codes.data(), codes.size() / 3, minCode, out.data(), out.size());
  EXPECT_GT(r.produced, 0u);
  EXPECT_LT(r.produced, px.size());
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + r.produced, px.begin()));
  // A code beyond the next free one stops decoding.
  std::vector<uint8_t> bad = {0x00, 0xFF, 0xFF, 0xFF};  // clear-less stream of large codes
  r = LXLZWDecode(bad.data(), bad.size(), 2, out.data(), out.size());
  EXPECT_TRUE(r.invalid);
  // Output smaller than the data: filled exactly, nothing beyond.
  std::vector<uint8_t> small(100, 0), guard(small);
  guard.push_back(0xAB);
  r = LXLZWDecode(codes.data(), codes.size(), minCode, guard.data(), 100);
  EXPECT_EQ(r.produced, 100u);
  EXPECT_EQ(guard[100], 0xAB);
}

TEST(GifLzw, InterlaceOrderVisitsEveryRowOnce) {
  for (int h = 1; h <= 20; ++h) {
    auto o = LXGIFInterlaceOrder(h);
    ASSERT_EQ((int)o.size(), h);
    auto s = o;
    std::sort(s.begin(), s.end());
    for (int i = 0; i < h; ++i) EXPECT_EQ(s[i], i);
  }
  EXPECT_EQ(LXGIFInterlaceOrder(10), (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

}  // namespace
