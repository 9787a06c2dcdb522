// The shared coders on their own: round trips, the edge cases of each scheme, and bounds on
// damaged input.
#include "codecs/common/bitrev.h"
#include "codecs/common/ccitt.h"
#include "codecs/common/deflate.h"
#include "codecs/common/lzw.h"
#include "codecs/common/packbits.h"
#include "codecs/common/predictor.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// Reads until expect bytes have come or a Read returns nothing, then trims the result to what was
// delivered, so a decoder that stops early shows up as a shorter vector. Output beyond expect is
// not asked for and goes unseen.
std::vector<uint8_t> lzwDecodeAll(const std::vector<uint8_t>& enc, size_t expect, size_t chunk) {
  TLXLZWDecoder d;
  d.Begin(enc);
  std::vector<uint8_t> out(expect + 16);
  size_t got = 0;
  while (got < expect) {
    size_t n = d.Read({out.data() + got, std::min(chunk, expect - got)});
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return out;
}

// The seed fixes the sequence, so a failing case repeats. levels is a divisor and must not be
// zero; 1 gives a run of zeros.
std::vector<uint8_t> noise(size_t n, int levels, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = (uint8_t)(rng() % levels);
  return v;
}

TEST(LZW, RoundTripsAcrossTableResetsAndChunkSizes) {
  // Random bytes fill the table quickly: several Clear codes are needed.
  for (auto [n, levels] : {std::pair<size_t, int>{1, 256}, {2, 2}, {5000, 256}, {200000, 256}, {100000, 3}, {65536, 1}}) {
    auto src = noise(n, levels, (unsigned)n);
    auto enc = LXLZWEncode(src);
    // Small chunks cut table strings in two, so the decoder has to carry the rest of a string into
    // the next call.
    for (size_t chunk : {(size_t)1, (size_t)7, (size_t)4096, src.size()}) {
      auto dec = lzwDecodeAll(enc, src.size(), chunk);
      ASSERT_EQ(dec, src) << "n=" << n << " levels=" << levels << " chunk=" << chunk;
    }
  }
}

TEST(LZW, EncoderEmitsClearWhenTableFills) {
  auto src = noise(60000, 256, 7);
  auto enc = LXLZWEncode(src);
  // Scan the code stream for Clear codes after the first one.
  int width = 9, next = 258, clears = 0;
  uint64_t acc = 0;
  int bits = 0;
  size_t pos = 0;
  bool first = true;
  for (;;) {
    while (bits < width && pos < enc.size()) { acc = (acc << 8) | enc[pos++]; bits += 8; }
    if (bits < width) break;
    int code = (int)((acc >> (bits - width)) & ((1u << width) - 1));
    bits -= width;
    if (code == 257) break;
    if (code == 256) { ++clears; width = 9; next = 258; first = true; continue; }
    if (!first) ++next;
    first = false;
    // Early change: the width grows one entry before the codes run out. The 254th code after a
    // Clear brings next to 511, so the following code is read with 10 bits.
    if (next >= (1 << width) - 1 && width < 12) ++width;
  }
  // The count includes a Clear at the head of the stream, so 2 asks for a further one after it.
  EXPECT_GE(clears, 2);
}

TEST(LZW, KwKwKAndStripWithoutLeadingClear) {
  // "aaaa..." exercises the code-equal-to-next-free case from the second code on.
  std::vector<uint8_t> src(1000, 'a');
  auto enc = LXLZWEncode(src);
  EXPECT_EQ(lzwDecodeAll(enc, src.size(), 13), src);
  // Hand-built stream without a leading Clear: codes 'A' 'B' 258 EOI in 9 bits.
  std::vector<int> codes = {'A', 'B', 258, 257};
  std::vector<uint8_t> enc2;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : codes) {
    acc = (acc << 9) | c;
    bits += 9;
    while (bits >= 8) { bits -= 8; enc2.push_back((uint8_t)(acc >> bits)); }
  }
  if (bits) enc2.push_back((uint8_t)(acc << (8 - bits)));
  auto dec = lzwDecodeAll(enc2, 4, 4);
  EXPECT_EQ(std::string(dec.begin(), dec.end()), "ABAB");
}

TEST(LZW, DamagedDataStopsWithoutOverrun) {
  auto src = noise(20000, 256, 3);
  auto enc = LXLZWEncode(src);
  // Starting at byte 40 leaves the head of the stream whole. What comes out after the damage is
  // unpredictable, so just the count is checked.
  for (size_t i = 40; i < enc.size(); i += 97) enc[i] ^= 0x5A;
  TLXLZWDecoder d;
  d.Begin(enc);
  std::vector<uint8_t> out(src.size());
  size_t got = d.Read(out);
  EXPECT_LE(got, out.size());
  // A truncated stream ends like EndOfInformation.
  auto enc2 = LXLZWEncode(src);
  TLXLZWDecoder d2;
  d2.Begin({enc2.data(), enc2.size() / 2});
  size_t got2 = d2.Read(out);
  EXPECT_LT(got2, src.size());
  EXPECT_TRUE(d2.Ended());
  EXPECT_EQ(0, std::memcmp(out.data(), src.data(), got2));
}

TEST(LZW, OldStyleDataIsDetectedAndDecoded) {
  // LSB-first codes, late width change: Clear 'X' 'Y' 258 EOI.
  std::vector<int> codes = {256, 'X', 'Y', 258, 257};
  std::vector<uint8_t> enc;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : codes) {
    acc |= (uint32_t)c << bits;
    bits += 9;
    while (bits >= 8) { enc.push_back((uint8_t)acc); acc >>= 8; bits -= 8; }
  }
  if (bits) enc.push_back((uint8_t)acc);
  // Clear is 256: its low eight bits are zero and its ninth is one. Packed LSB first it gives a 0
  // byte and then a byte with its lowest bit set, the mark by which the old style is told.
  ASSERT_EQ(enc[0], 0);
  ASSERT_TRUE(enc[1] & 1);
  TLXLZWDecoder d;
  d.Begin(enc);
  uint8_t out[8] = {};
  EXPECT_EQ(d.Read(out), 4u);
  EXPECT_EQ(d.Variant(), lzwCompat);
  EXPECT_EQ(std::string((char*)out, 4), "XYXY");
}

TEST(PackBits, EdgeCasesAndRoundTrip) {
  // 0x80 is a no-op, 0x02 copies the next 3 bytes, and 0xFE, read as -2, repeats the next byte 1 +
  // 2 = 3 times.
  const uint8_t noop[] = {0x80, 0x02, 'a', 'b', 'c', 0xFE, 'z'};
  uint8_t out[16] = {};
  EXPECT_EQ(LXPackBitsDecode(noop, out), 6u);
  EXPECT_EQ(std::string((char*)out, 6), "abczzz");
  // Output is capped and a literal running past the input stops at its end.
  const uint8_t longRun[] = {0x81, 7};
  EXPECT_EQ(LXPackBitsDecode(longRun, {out, 5}), 5u);
  const uint8_t cut[] = {0x05, 1, 2};
  EXPECT_EQ(LXPackBitsDecode(cut, out), 2u);
  for (int levels : {1, 2, 3, 256}) {
    auto src = noise(5000, levels, levels);
    std::vector<uint8_t> enc;
    // The encoder appends to enc, and packets carry no state between them, so two halves coded
    // apart decode as one stream.
    LXPackBitsEncode({src.data(), 2500}, enc);
    LXPackBitsEncode({src.data() + 2500, 2500}, enc);
    std::vector<uint8_t> dec(5000);
    ASSERT_EQ(LXPackBitsDecode(enc, dec), 5000u);
    EXPECT_EQ(dec, src);
  }
}

TEST(Deflate, InflatesToTheKnownSizeAndKeepsWhatATruncatedStreamHeld) {
  auto src = noise(100000, 4, 11);
  auto enc = LXDeflate(src, 6);
  std::vector<uint8_t> out(src.size());
  size_t got = 0;
  EXPECT_TRUE(LXInflate(enc, out, &got));
  EXPECT_EQ(got, src.size());
  EXPECT_EQ(out, src);
  // A bomb is cut at the wanted size: a 10 MB stream into a 1000-byte buffer.
  std::vector<uint8_t> zeros(10 << 20);
  auto bomb = LXDeflate(zeros, 9);
  std::vector<uint8_t> small(1000);
  EXPECT_TRUE(LXInflate(bomb, small, &got));
  EXPECT_EQ(got, 1000u);
  std::string err;
  // Failure still reports through got how many bytes were recovered, so a caller can keep them.
  EXPECT_FALSE(LXInflate({enc.data(), enc.size() / 2}, out, &got, &err));
  EXPECT_GT(got, 0u);
  EXPECT_LT(got, src.size());
  EXPECT_FALSE(err.empty());
  std::vector<uint8_t> junk(100, 0x55);
  EXPECT_FALSE(LXInflate(junk, out, &got, &err));
}

struct FaxCase {
  TLXFaxMode mode;
  bool lsb;
};

// Builds rows that start on a byte, with the leftmost pixel in the top bit and 1 for black. The
// padding bits stay 0, which the round-trip test relies on when it clears them in the decoded row
// alone.
std::vector<uint8_t> bilevelImage(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  const size_t rb = (w + 7) / 8;
  std::vector<uint8_t> img(rb * h, 0);
  // Blocks, lines and noise: long runs, short runs and runs crossing make-up thresholds.
  for (int y = 0; y < h; ++y) {
    int x = 0;
    bool black = (rng() & 3) == 0;
    while (x < w) {
      // One run in four may reach 2999 pixels, beyond the longest make-up code of 2560; the others
      // have 0 to 8. A run of 0 just swaps the colour, joining its neighbours.
      int run = (rng() % 4 == 0) ? (int)(rng() % 3000) : (int)(rng() % 9);
      for (int i = x; i < std::min(w, x + run); ++i)
        if (black) img[y * rb + i / 8] |= 0x80 >> (i % 8);
      x += run;
      black = !black;
    }
    if (y > 0 && rng() % 3 == 0) std::memcpy(&img[y * rb], &img[(y - 1) * rb], rb);  // 2-D friendly
  }
  return img;
}

TEST(CCITT, EveryModeRoundTripsAtOddWidths) {
  for (FaxCase c : {FaxCase{lxfaxMH, false}, {lxfaxG3_1D, false}, {lxfaxG3_2D, false}, {lxfaxG4, false},
                    {lxfaxG4, true}, {lxfaxG3_2D, true}}) {
    // The widths sit on both sides of a byte edge and of 64, the first make-up length; 2561 is one
    // pixel past the longest.
    for (int w : {1, 7, 8, 9, 63, 64, 65, 1728, 2561, 5200}) {
      const int h = 23;
      auto img = bilevelImage(w, h, (unsigned)w * 31 + c.mode);
      auto enc = LXFaxEncode(c.mode, img, w, h, c.lsb);
      TLXFaxDecoder d(c.mode, w, enc, c.lsb);
      const size_t rb = (w + 7) / 8;
      std::vector<uint8_t> row(rb);
      for (int y = 0; y < h; ++y) {
        // Rows have to be taken in order, since 2-D coding describes a row by its changes against
        // the one above.
        ASSERT_TRUE(d.DecodeRow(row)) << "mode " << c.mode << " w " << w << " row " << y;
        // Padding bits beyond the width are not compared.
        if (w % 8) { row[rb - 1] &= (uint8_t)(0xFF << (8 - w % 8)); }
        std::vector<uint8_t> want(img.begin() + y * rb, img.begin() + (y + 1) * rb);
        ASSERT_EQ(row, want) << "mode " << c.mode << " w " << w << " row " << y;
      }
      EXPECT_EQ(d.Errors(), 0);
    }
  }
}

TEST(CCITT, StreamShapes) {
  const int w = 100;
  std::vector<uint8_t> white(13 * 4, 0);
  // Group 4 of an all-white page: one V0 code (bit 1) per row, then EOFB.
  auto g4 = LXFaxEncode(lxfaxG4, white, w, 4);
  // 4 bits of V0 and 24 of EOFB make 28, padded to 4 bytes.
  ASSERT_EQ(g4.size(), 4u);
  EXPECT_EQ(g4[0], 0xF0);  // 1111, then two EOLs
  EXPECT_EQ(g4[1], 0x01);
  EXPECT_EQ(g4[2], 0x00);
  EXPECT_EQ(g4[3], 0x10);
  // Group 3 2-D starts with EOL and tag bit 1.
  auto g32 = LXFaxEncode(lxfaxG3_2D, white, w, 4);
  ASSERT_GE(g32.size(), 2u);
  EXPECT_EQ(g32[0], 0x00);
  EXPECT_EQ(g32[1] & 0xF8, 0x18);  // 0001 (end of EOL) then tag 1
}

TEST(CCITT, DamagedDataNeverWritesPastTheRow) {
  const int w = 77, h = 30;
  auto img = bilevelImage(w, h, 5);
  for (TLXFaxMode m : {lxfaxMH, lxfaxG3_1D, lxfaxG3_2D, lxfaxG4}) {
    auto enc = LXFaxEncode(m, img, w, h);
    std::mt19937 rng(m);
    for (int trial = 0; trial < 50; ++trial) {
      auto bad = enc;
      for (int k = 0; k < 5; ++k) bad[rng() % bad.size()] = (uint8_t)rng();
      TLXFaxDecoder d(m, w, {bad.data(), bad.size() - trial % 3});
      // 77 pixels take 10 bytes, and the 16 after them are a guard. DecodeRow is handed all 26, so
      // it must stop by the width, not by the span's size.
      std::vector<uint8_t> row(10 + 16, 0xEE);
      for (int y = 0; y < h + 5; ++y) {
        d.DecodeRow(row);
        for (int i = 10; i < 26; ++i) ASSERT_EQ(row[i], 0xEE);
      }
    }
  }
}

TEST(Predictor, HorizontalRoundTrips) {
  for (int bits : {8, 16, 32}) {
    for (int spp : {1, 3, 4, 5}) {
      const int w = 37;
      auto src = noise((size_t)w * spp * bits / 8, 256, bits * spp);
      auto row = src;
      ASSERT_TRUE(LXHorizontalPredictorEncode(row.data(), w, spp, bits));
      ASSERT_TRUE(LXHorizontalPredictorDecode(row.data(), w, spp, bits));
      EXPECT_EQ(row, src) << bits << "x" << spp;
    }
  }
  // A sample is stored as the difference from the one before: 10, then 10 + 5 = 15, then 15 + 250
  // = 265, which is 9 in a byte.
  uint8_t r[3] = {10, 5, 250};
  LXHorizontalPredictorDecode(r, 3, 1, 8);
  EXPECT_EQ(r[1], 15);
  EXPECT_EQ(r[2], 9);  // wraps modulo 256
}

TEST(Predictor, FloatingPointKeepsEveryValue) {
  const int w = 5, spp = 3;
  float vals[w * spp] = {0.f, 1.f, -2.5f, 1e6f, 0.125f, NAN, INFINITY, -0.f, 3.f, 7.f, 65504.f, 1e-30f, 2.f, 0.5f, -1.f};
  std::vector<uint8_t> row(sizeof(vals)), tmp(sizeof(vals));
  std::memcpy(row.data(), vals, sizeof(vals));
  ASSERT_TRUE(LXFloatPredictorEncode(row.data(), w, spp, 4, tmp.data()));
  ASSERT_TRUE(LXFloatPredictorDecode(row.data(), w, spp, 4, tmp.data()));
  // Compared as bytes: NAN is unequal to itself and -0.f equals 0.f, so comparing floats would
  // fail on the one and miss the loss of the other's sign.
  EXPECT_EQ(0, std::memcmp(row.data(), vals, sizeof(vals)));
}

TEST(BitOrder, ReverseTable) {
  EXPECT_EQ(LXBitReverseTable[0x01], 0x80);
  EXPECT_EQ(LXBitReverseTable[0xC4], 0x23);
  uint8_t b[2] = {0x0F, 0xAA};
  LXReverseBits(b);
  EXPECT_EQ(b[0], 0xF0);
  EXPECT_EQ(b[1], 0x55);
}

}  // namespace
