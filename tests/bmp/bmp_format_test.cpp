// The BMP byte format: header fields, bit depths, RLE coding, written files read back by others.
#include "codecs/bmp/bmp.h"
#include "test_tools.h"
#include <cstring>
#include <gtest/gtest.h>

using namespace lxtest;

namespace {

// The top byte is widened before its shift because a value of 128 or more moved 24 places would
// not fit a signed int. Nothing checks the range: the caller must have o + 4 bytes.
uint32_t le32(const std::vector<uint8_t>& d, size_t o) { return d[o] | (d[o + 1] << 8) | (d[o + 2] << 16) | (uint32_t(d[o + 3]) << 24); }
uint16_t le16(const std::vector<uint8_t>& d, size_t o) { return uint16_t(d[o] | (d[o + 1] << 8)); }

// A BMP file in memory: 40-byte header unless headerSize says otherwise.
std::vector<uint8_t> makeBMP(int w, int h, int bits, uint32_t comp, const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& pixels, const std::vector<uint32_t>& masks = {}) {
  // Builds the file in stored order: headers, masks, palette, pixels. Fields that depend on the
  // final layout are filled in as the vector grows, and the lambdas index d afresh on each call,
  // so reallocation does no harm.
  std::vector<uint8_t> d(14 + 40);
  auto put32 = [&](size_t o, uint32_t v) { for (int i = 0; i < 4; ++i) d[o + i] = uint8_t(v >> (8 * i)); };
  auto put16 = [&](size_t o, uint32_t v) { d[o] = uint8_t(v); d[o + 1] = uint8_t(v >> 8); };
  d[0] = 'B'; d[1] = 'M';
  // A negative height goes in as two's complement, so -2 becomes 0xFFFFFFFE, which marks rows
  // stored from the top down.
  put32(14, 40); put32(18, (uint32_t)w); put32(22, (uint32_t)h); put16(26, 1); put16(28, (uint32_t)bits);
  // 2835 pixels per metre is 72 dots per inch. The palette count is written even when it is 0.
  put32(30, comp); put32(34, (uint32_t)pixels.size()); put32(38, 2835); put32(42, 2835); put32(46, (uint32_t)palette.size());
  for (uint32_t m : masks) for (int i = 0; i < 4; ++i) d.push_back(uint8_t(m >> (8 * i)));
  // Palette values are 0xRRGGBB; low byte first gives the blue, green, red, zero order of the
  // format.
  for (uint32_t c : palette) for (int i = 0; i < 4; ++i) d.push_back(uint8_t(c >> (8 * i)));
  // The pixel offset is known only once masks and palette are in: 54 with neither, 54 + 1024 =
  // 1078 with 256 colours.
  put32(10, (uint32_t)d.size());
  d.insert(d.end(), pixels.begin(), pixels.end());
  put32(2, (uint32_t)d.size());
  return d;
}

struct Loaded {
  bool ok = false;
  TLXBitmap bmp;
  TIOParams params;
  std::string error;
};

// The native flag must be set before decoding. Tests that look at palette indices in the rows pass
// true; the others compare colours.
void load(const std::vector<uint8_t>& d, Loaded& out, bool native = false) {
  out.params.NativePixelFormat = native;
  out.ok = Decode(fmtBMP, d, 0, out.bmp, out.params, &out.error);
}

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value. The
// parameters are passed by reference, and a test can read what the encoder put there, such as
// ColorMapCount.
std::vector<uint8_t> save(TLXBitmap& b, TIOParams& p) {
  std::vector<uint8_t> out;
  std::string err;
  EXPECT_TRUE(Encode(fmtBMP, b, p, out, &err)) << err;
  return out;
}

TEST(BMPWrite, TwentyFourBitFileLayout) {
  TLXBitmap b(400, 300, lx24RGB);
  TIOParams p;
  p.DpiX = p.DpiY = 300;
  auto d = save(b, p);
  // A row is 400 * 3 = 1200 bytes, already a multiple of four, so the file is 1200 * 300 + 54
  // bytes.
  ASSERT_EQ(d.size(), 360054u);
  EXPECT_EQ(le32(d, 2), 360054u);
  EXPECT_EQ(le32(d, 10), 54u);
  // 300 dots per inch divided by 0.0254 is 11811.02 pixels per metre, stored as a whole number.
  EXPECT_EQ(le32(d, 38), 11811u);
  EXPECT_EQ(le32(d, 42), 11811u);
  EXPECT_EQ(le32(d, 46), 0u);
  EXPECT_EQ(le32(d, 50), 16777216u);
  EXPECT_EQ(le16(d, 28), 24);
  EXPECT_EQ(le32(d, 34), 360000u);
}

// 24-bit rows go bottom-up, each padded with zeros to four bytes, whatever storage the bitmap
// has (one block, a file, outside memory held top-down) and whatever its padding bytes hold;
// the large images take several writes.
TEST(BMPWrite, TwentyFourBitRowsBottomUpWithZeroPadding) {
  enum Storage { Block, File, TopDown };
  struct Case { int w, h; Storage storage; bool dirtyPadding; };
  // The widths cover each padding length: 1 pixel leaves 1 byte, 2 leave 2, 3 leave 3 and 4 leave
  // none.
  const std::vector<Case> cases = {
      {1, 3, Block, false},    {2, 5, Block, true},     {3, 4, TopDown, false}, {4, 2, Block, false},
      {5, 7, File, false},     {37, 19, Block, true},   {37, 19, TopDown, true}, {1500, 1100, Block, false},
      {1501, 1100, Block, true}, {1501, 1000, Block, false},
  };
  for (auto& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " storage " + std::to_string(c.storage);
    TLXBitmap pic, src;
    MakePicture(pic, c.w, c.h, 0);
    std::vector<uint8_t> outside;
    if (c.storage == TopDown) {
      outside.assign((size_t)pic.RowLen() * c.h, 0);
      ASSERT_TRUE(src.EncapsulateMemory(outside.data(), c.w, c.h, lx24RGB, true, lxboTOPLEFT));
    } else {
      // The threshold has to be lowered before Allocate, which picks the storage; the Location
      // check further down proves that this small picture really went to a file.
      if (c.storage == File) src.SetMinFileSize(0);
      ASSERT_TRUE(src.Allocate(c.w, c.h, lx24RGB));
    }
    // Rounds up to four bytes: 5 pixels use 15 bytes and take 16, while 4 pixels use 12 and stay
    // at 12.
    const int64_t used = (int64_t)c.w * 3, rowBytes = (used + 3) / 4 * 4;
    for (int y = 0; y < c.h; ++y) {
      auto* r = static_cast<uint8_t*>(src.GetScanline(y));
      // Only the colour bytes are copied, so the padding of src is left to the dirtyPadding step.
      std::memcpy(r, pic.GetScanline(y), (size_t)used);
      // Rows not in the middle of a run break it.
      if (c.dirtyPadding && used < src.RowLen() && y % 3 == 1) r[used] = 0xAB;
    }
    if (c.storage == File) ASSERT_EQ(src.Location(), lxFile) << what;
    TIOParams p;
    auto d = save(src, p);
    ASSERT_EQ(le16(d, 28), 24) << what;
    const uint32_t off = le32(d, 10);
    ASSERT_EQ(d.size(), off + (size_t)rowBytes * c.h) << what;
    int64_t bad = 0;
    // Row k of the file is picture row h - 1 - k. The comparison uses pic, not src, so the marks
    // put in the padding of src cannot hide an error.
    for (int k = 0; k < c.h; ++k) {
      const uint8_t* f = d.data() + off + (size_t)k * rowBytes;
      const auto* r = static_cast<const uint8_t*>(pic.GetScanline(c.h - 1 - k));
      if (std::memcmp(f, r, (size_t)used) != 0) ++bad;
      for (int64_t i = used; i < rowBytes; ++i) bad += f[i] != 0;
    }
    EXPECT_EQ(bad, 0) << what;
  }
}

TEST(BMPWrite, CoreHeaderHasThreeBytePaletteAndNeverCompresses) {
  TLXBitmap b;
  MakePicture(b, 21, 7, 12);
  TIOParams p;
  p.BMP_Version = ioBMP_BMOS2V1;
  // RLE is asked for on purpose: the 12-byte header has no compression field, so the writer has to
  // ignore the request.
  p.BMP_Compression = ioBMP_RLE;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  auto d = save(b, p);
  EXPECT_EQ(le32(d, 14), 12u);
  // Palette entries take three bytes here, not four: 14 + 12 + 768 puts the pixels at 794.
  EXPECT_EQ(le32(d, 10), 14u + 12 + 256 * 3);
  EXPECT_EQ(d.size(), 14u + 12 + 256 * 3 + 24 * 7);  // rows of 21 bytes padded to 24, no RLE
  Loaded l;
  load(d, l);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.params.BMP_Version, ioBMP_BMOS2V1);
  EXPECT_EQ(CountDiff(ToRGBA(b), ToRGBA(l.bmp)), 0);
}

TEST(BMPRLE, EncodesRunsAndLiteralsAsTheFormatDefines) {
  struct Case { std::vector<uint8_t> row; int bits; std::vector<uint8_t> expect; };
  std::vector<uint8_t> same(300, 7);
  // A count byte holds at most 255, so 300 equal values split into 255 and 45. Literals need at
  // least three values, since 0 followed by 0, 1 or 2 is a control code; shorter leftovers become
  // runs of one. Literal data is padded to an even length, and each row ends with 0, 0. At 4 bits
  // a run alternates two values, so 9, 4 fits in one run of 0x94.
  const std::vector<Case> cases = {
      {same, 8, {255, 7, 45, 7, 0, 0}},
      {{1, 2, 3}, 8, {0, 3, 1, 2, 3, 0, 0, 0}},
      {{1, 2, 3, 4, 5}, 4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0}},
      {{9}, 8, {1, 9, 0, 0}},
      {{9, 4}, 8, {1, 9, 1, 4, 0, 0}},
      {{9, 4}, 4, {2, 0x94, 0, 0}},
      {{5, 5, 5, 1, 2, 3, 3}, 8, {3, 5, 1, 1, 1, 2, 2, 3, 0, 0}},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> out;
    BMPEncodeRLERow(c.row.data(), (int)c.row.size(), c.bits, out);
    EXPECT_EQ(out, c.expect) << "row of " << c.row.size() << " at " << c.bits << " bits";
  }
}

TEST(BMPRLE, EncodedRowsDecodeBack) {
  // Long literal stretches (over 255 values), runs at the ends and odd lengths.
  for (int bits : {4, 8}) {
    const int w = 700, h = 3;
    TLXBitmap idx(w, h, lx8p);
    std::vector<uint8_t> all;
    for (int y = 0; y < h; ++y) {
      auto* r = static_cast<uint8_t*>(idx.GetScanline(y));
      // The first 300 neighbours differ by 7, giving a literal stretch too long for one count
      // byte. From column 300 on, x / 40 gives runs of 20 or 40. Adding y makes the rows differ,
      // so a swapped row would show.
      for (int x = 0; x < w; ++x) r[x] = uint8_t(((x < 300 ? x * 7 : x / 40) + y) % (bits == 4 ? 16 : 256));
    }
    // Rows are encoded from the bottom up, as the file stores them. The encoder appends to the
    // vector, which is how one stream builds up over the calls.
    for (int y = h - 1; y >= 0; --y) BMPEncodeRLERow(static_cast<uint8_t*>(idx.GetScanline(y)), w, bits, all);
    // The row encoder writes only end-of-row codes; 0, 1 closes the whole bitmap.
    all.push_back(0);
    all.push_back(1);
    // The decoder fills a bitmap that already has its size and format, so both must match the
    // encoded rows.
    TLXBitmap back(w, h, lx8p);
    TLXLocalProgress pr;
    std::string err;
    ASSERT_TRUE(BMPDecodeRLE(all.data(), all.size(), bits, back, false, pr.rec, &err)) << err;
    EXPECT_TRUE(back.Equals(idx)) << bits;
  }
}

TEST(BMPRead, DeltaMovesFromTheCurrentColumn) {
  // Row 0: 2 pixels of 1, delta (3, 1), 1 pixel of 2: that pixel is at column 5 of row 1.
  std::vector<uint8_t> rle = {2, 1, 0, 2, 3, 1, 1, 2, 0, 0, 0, 1};
  std::vector<uint32_t> pal(256, 0);
  pal[1] = 0xFF0000;
  pal[2] = 0x00FF00;
  Loaded l;
  load(makeBMP(8, 3, 8, 1, pal, rle), l, true);
  ASSERT_TRUE(l.ok) << l.error;
  auto* row1 = static_cast<uint8_t*>(l.bmp.GetScanline(1));  // second stored row from the bottom
  EXPECT_EQ(row1[5], 2);
  // The delta jumps from column 2 to column 5, and the pixels it skips keep index 0.
  EXPECT_EQ(row1[4], 0);
  auto* row2 = static_cast<uint8_t*>(l.bmp.GetScanline(2));
  EXPECT_EQ(row2[0], 1);
  EXPECT_EQ(row2[1], 1);
}

TEST(BMPRead, RLERunsPastTheRowEndAreClipped) {
  // Encoders pad rows with pixels past the row end; they are dropped, and the rest of the row
  // (after the end-of-row code) and the next rows decode as usual. Rows of 8 at 8 and 4 bits.
  struct Case { int bits; std::vector<uint8_t> rle; std::vector<uint8_t> bottom; };
  // A clipped literal must still be consumed whole, with its padding byte: nine values take 10
  // bytes at 8 bits and 6 bytes at 4 bits. Stopping at the eighth value would make the reader take
  // the leftovers for codes. In the third case runs of 4 and 6 meet a row of 8, so four pixels of
  // the second are kept.
  const std::vector<Case> cases = {
      {8, {9, 1, 0, 0, 2, 2, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},                   // run of 9
      {8, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 2, 2, 0, 0, 0, 1}, {1, 2, 3, 4, 5, 6, 7, 8}},  // literal of 9
      {8, {4, 3, 6, 4, 0, 0, 2, 2, 0, 0, 0, 1}, {3, 3, 3, 3, 4, 4, 4, 4}},             // second run passes the end
      {4, {10, 0x12, 0, 0, 2, 0x22, 0, 0, 0, 1}, {1, 2, 1, 2, 1, 2, 1, 2}},            // RLE4 run of 10
      {4, {0, 9, 0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 0, 2, 0x22, 0, 0, 0, 1}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    // The colours can all be black because only indices are compared; the table has 256 or 16
    // entries to suit the depth.
    const std::vector<uint32_t> pal((size_t)1 << c.bits, 0);
    Loaded l;
    load(makeBMP(8, 3, c.bits, c.bits == 8 ? 1 : 2, pal, c.rle), l, true);
    ASSERT_TRUE(l.ok) << l.error;
    auto* bottom = static_cast<uint8_t*>(l.bmp.GetScanline(2));
    EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 8), c.bottom);
    // The second stored row starts at column 0 again, whatever ran over before it. The third row
    // has no data, and the end-of-bitmap code makes that acceptable.
    auto* middle = static_cast<uint8_t*>(l.bmp.GetScanline(1));
    EXPECT_EQ(middle[0], 2);
    EXPECT_EQ(middle[1], 2);
  }
}

TEST(BMPRead, RLEPastTheImageFails) {
  std::vector<uint32_t> pal(256, 0);
  // The first stream moves 9 rows down in an image of 3. The second simply runs out after one row,
  // with no end-of-bitmap code, which sets it apart from a picture that ends early on purpose.
  const std::vector<std::vector<uint8_t>> bad = {
      {0, 2, 1, 9, 0, 1},            // delta beyond the last row
      {2, 1, 0, 0},                  // data end before the last row
  };
  for (auto& rle : bad) {
    Loaded l;
    load(makeBMP(8, 3, 8, 1, pal, rle), l);
    EXPECT_FALSE(l.ok);
    EXPECT_FALSE(l.error.empty());
  }
}

TEST(BMPRead, TopDownRowsStartAtTheTop) {
  // Each row has 6 colour bytes and 2 of padding, and colours are stored blue first, so 0, 0, 255
  // is red.
  std::vector<uint8_t> px = {0, 0, 255, 0, 0, 0, 0, 0,   // first stored row: red pixel, black
                             0, 255, 0, 0, 0, 0, 0, 0};  // second: green
  Loaded l;
  load(makeBMP(2, -2, 24, 0, {}, px), l);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(l.bmp.GetPixelRGB(0, 0).r, 255);
  EXPECT_EQ(l.bmp.GetPixelRGB(0, 1).g, 255);
}

TEST(BMPRead, OneBitPalettes) {
  // The highest bit is the leftmost pixel, so pixel 0 takes palette entry 1 and pixel 1 takes
  // entry 0.
  const std::vector<uint8_t> px = {0x80, 0, 0, 0};  // first pixel 1, second 0
  {
    Loaded l;
    load(makeBMP(2, 1, 1, 0, {0xFFFFFF, 0x000000}, px), l);  // white, black
    ASSERT_TRUE(l.ok);
    // A black and white palette keeps one bit per pixel even with white first, so the colours must
    // still follow the palette: entry 1 is black.
    EXPECT_EQ(l.bmp.PixelFormat(), lx1g);
    EXPECT_EQ(l.bmp.GetPixelRGB(0, 0).r, 0);
    EXPECT_EQ(l.bmp.GetPixelRGB(1, 0).r, 255);
  }
  {
    Loaded l;
    load(makeBMP(2, 1, 1, 0, {0xFF0000, 0x0000FF}, px), l);  // red, blue
    ASSERT_TRUE(l.ok);
    // Colours that are not black and white cannot be held as one-bit grey, so the pixels are
    // expanded to 24 bits.
    EXPECT_EQ(l.bmp.PixelFormat(), lx24RGB);
    EXPECT_EQ(l.bmp.GetPixelRGB(0, 0).b, 255);
    EXPECT_EQ(l.bmp.GetPixelRGB(1, 0).r, 255);
  }
}

TEST(BMPRead, SixteenBitMasks) {
  struct Case { std::vector<uint32_t> masks; uint16_t v; TRGB expect; };
  // Masks are listed red, green, blue, while TRGB is filled blue, green, red. Each value is
  // shifted to the top of a byte: five bits give 31 << 3 = 248, six give 63 << 2 = 252, and two
  // give 3 << 6 = 192. The 11-bit blue is shifted down instead: 2047 >> 3 = 255.
  const std::vector<Case> cases = {
      {{}, 0x7FFF, TRGB{248, 248, 248}},                                      // 5-5-5 default
      {{0xF800, 0x07E0, 0x001F}, 0xFFFF, TRGB{248, 252, 248}},                // 5-6-5
      {{0x0003, 0x001C, 0xFFE0}, 0xFFFF, TRGB{255, 224, 192}},                // blue wider than 8 bits, red lowest
      {{0x0001, 0x0006, 0x0000}, 0x0007, TRGB{0, 192, 128}},                  // zero mask gives 0
  };
  for (auto& c : cases) {
    std::vector<uint8_t> px = {uint8_t(c.v), uint8_t(c.v >> 8), 0, 0};
    Loaded l;
    // Compression 3 says that masks follow the header; with 0 the reader must fall back on 5-5-5.
    load(makeBMP(1, 1, 16, c.masks.empty() ? 0 : 3, {}, px, c.masks), l);
    ASSERT_TRUE(l.ok) << l.error;
    TRGB got = l.bmp.GetPixelRGB(0, 0);
    EXPECT_EQ(got.r, c.expect.r);
    EXPECT_EQ(got.g, c.expect.g);
    EXPECT_EQ(got.b, c.expect.b);
  }
}

TEST(BMPRead, ThirtyTwoBitAlpha) {
  // A fourth byte that is 0 throughout is taken as unused, not as a fully transparent picture;
  // values that vary are kept as alpha.
  std::vector<uint8_t> opaque0 = {10, 20, 30, 0, 40, 50, 60, 0};
  std::vector<uint8_t> varying = {10, 20, 30, 255, 40, 50, 60, 128};
  Loaded a, b;
  load(makeBMP(2, 1, 32, 0, {}, opaque0), a);
  load(makeBMP(2, 1, 32, 0, {}, varying), b);
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_FALSE(a.bmp.HasAlphaChannel());
  ASSERT_TRUE(b.bmp.HasAlphaChannel());
  EXPECT_TRUE(b.params.BMP_HandleTransparency);
  EXPECT_EQ(static_cast<uint8_t*>(b.bmp.AlphaChannel()->GetScanline(0))[1], 128);
}

TEST(BMPRead, DamagedHeadersFailWithAReason) {
  auto good = makeBMP(2, 2, 24, 0, {}, std::vector<uint8_t>(16, 1));
  struct Case { const char* what; size_t at; std::vector<uint8_t> bytes; };
  // Each case overwrites a few bytes of a valid file, so only that field can be the cause. INT_MIN
  // is there because its sign cannot be flipped in 32 bits, and the largest width because its row
  // size does not fit 32 bits either.
  const std::vector<Case> cases = {
      {"magic", 0, {'X', 'M'}},
      {"header size", 14, {0xFF, 0xFF, 0, 0}},
      {"width 0", 18, {0, 0, 0, 0}},
      {"negative width", 18, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"height INT_MIN", 22, {0, 0, 0, 0x80}},
      {"planes", 26, {2, 0}},
      {"bit count 33", 28, {33, 0}},
      {"compression", 30, {9, 0, 0, 0}},
      {"pixel offset", 10, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"huge size", 18, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (auto& c : cases) {
    auto d = good;
    std::copy(c.bytes.begin(), c.bytes.end(), d.begin() + (long)c.at);
    Loaded l;
    load(d, l);
    EXPECT_FALSE(l.ok) << c.what;
    EXPECT_FALSE(l.error.empty()) << c.what;
  }
  // Truncated pixel data keeps the rows read and reports the shortage.
  auto cut = good;
  // A row of 2 pixels takes 8 bytes with padding, so this removes exactly the last stored row.
  cut.resize(cut.size() - 8);
  Loaded l;
  load(cut, l);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.bmp.Width(), 2);
}

TEST(BMPWrite, RoundTripsAtEveryDepth) {
  struct Case { TLXPixelFormat pf; int colours; int bits, samples; TIOBMPCompression comp; bool exact; };
  const std::vector<Case> cases = {
      {lx24RGB, 0, 8, 3, ioBMP_UNCOMPRESSED, true},
      {lx24RGB, 14, 4, 1, ioBMP_UNCOMPRESSED, true},
      {lx24RGB, 14, 4, 1, ioBMP_RLE, true},
      {lx24RGB, 200, 8, 1, ioBMP_UNCOMPRESSED, true},
      {lx24RGB, 200, 8, 1, ioBMP_RLE, true},
      {lx24RGB, 2, 1, 1, ioBMP_UNCOMPRESSED, true},
      {lx1g, 0, 1, 1, ioBMP_UNCOMPRESSED, true},
      {lx8g, 0, 8, 1, ioBMP_UNCOMPRESSED, true},
      {lx24RGB, 0, 8, 1, ioBMP_RLE, false},  // many colours into 256
  };
  for (auto& c : cases) {
    TLXBitmap src;
    MakePicture(src, 37, 19, c.colours);
    // The conversion comes before saving, so the file is compared with the grey or one-bit picture
    // and not with the colours it was made from.
    if (c.pf != lx24RGB) src.SetPixelFormat(c.pf);
    TIOParams p;
    p.BitsPerSample = c.bits;
    p.SamplesPerPixel = c.samples;
    p.BMP_Compression = c.comp;
    auto d = save(src, p);
    Loaded l;
    load(d, l);
    ASSERT_TRUE(l.ok) << l.error;
    // Reducing many colours to 256 shifts them, so that case allows 48 per channel; the others
    // have few enough colours, or enough bits, to match exactly.
    const int64_t diff = CountDiff(ToRGBA(src), ToRGBA(l.bmp), c.exact ? 0 : 48);
    EXPECT_EQ(diff, 0) << "bits " << c.bits << " pf " << c.pf << " comp " << c.comp;
  }
}

TEST(BMPWrite, PalettedImageAtFourBitsIsRequantised) {
  TLXBitmap src(40, 4, lx8p);
  for (int i = 0; i < 256; ++i) src.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  // The two indices in use, 200 and 30, do not fit in four bits, so the writer has to build a new
  // table. Two colours fit easily in 16 entries, hence the exact comparison.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 40; ++x) static_cast<uint8_t*>(src.GetScanline(y))[x] = uint8_t(x < 20 ? 200 : 30);
  TIOParams p;
  p.BitsPerSample = 4;
  p.SamplesPerPixel = 1;
  auto d = save(src, p);
  Loaded l;
  load(d, l);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(CountDiff(ToRGBA(src), ToRGBA(l.bmp)), 0);
  EXPECT_EQ(p.ColorMapCount, 16);
}

TEST(BMPWrite, AlphaIsKeptOnlyWhenAsked) {
  TLXBitmap src;
  MakePicture(src, 9, 5, 0);
  auto* a = src.AlphaChannel();
  // Only column 2 gets the value 10, so the plane is not uniform and is not dropped on reading.
  for (int y = 0; y < 5; ++y) static_cast<uint8_t*>(a->GetScanline(y))[2] = 10;
  TIOParams keep;
  keep.BMP_HandleTransparency = true;
  auto d = save(src, keep);
  EXPECT_EQ(le16(d, 28), 32);
  Loaded l;
  load(d, l);
  ASSERT_TRUE(l.ok && l.bmp.HasAlphaChannel());
  EXPECT_EQ(static_cast<uint8_t*>(l.bmp.AlphaChannel()->GetScanline(3))[2], 10);
  TIOParams drop;
  auto d2 = save(src, drop);
  EXPECT_EQ(le16(d2, 28), 24);
  EXPECT_TRUE(src.HasAlphaChannel());  // the caller's bitmap keeps its alpha
}

TEST(BMPWrite, AbortLeavesZeroSizes) {
  TLXBitmap src;
  MakePicture(src, 16, 64, 0);
  TIOParams p;
  TLXMemoryStream m;
  TLXLocalProgress pr;
  // The callback raises the abort flag once progress passes 10 percent, while rows are still being
  // written.
  pr.rec.OnProgress = [&](void*, int per) { if (per > 10) pr.aborting = true; };
  EXPECT_FALSE(BMPWriteImage(m, src, p, false, pr.rec));
  // Guards the read below: the file header must be present before its size field can be examined.
  // That field stays 0 because the real size is filled in only when the writing completes.
  ASSERT_GE(m.Size(), 14);
  EXPECT_EQ(le32(m.Bytes(), 2), 0u);
}

TEST(BMPWrite, ReadByIndependentTools) {
  if (!HaveTool("identify") || !HaveTool("bmptopnm")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  TempDir t;
  struct Case { int bits, samples; TIOBMPCompression comp; TIOBMPVersion ver; int colours; const char* idType; };
  const std::vector<Case> cases = {
      {8, 3, ioBMP_UNCOMPRESSED, ioBMP_BM3, 0, "BMP3"},
      {8, 1, ioBMP_RLE, ioBMP_BM3, 100, "BMP3"},
      {4, 1, ioBMP_RLE, ioBMP_BM3, 9, "BMP3"},
      {1, 1, ioBMP_UNCOMPRESSED, ioBMP_BM3, 2, "BMP3"},
      {8, 1, ioBMP_UNCOMPRESSED, ioBMP_BMOS2V1, 50, "BMP2"},
  };
  int n = 0;
  for (auto& c : cases) {
    TLXBitmap src;
    MakePicture(src, 33, 17, c.colours);
    TIOParams p;
    p.BitsPerSample = c.bits;
    p.SamplesPerPixel = c.samples;
    p.BMP_Compression = c.comp;
    p.BMP_Version = c.ver;
    auto d = save(src, p);
    const std::string f = t.File("w" + std::to_string(n++) + ".bmp");
    WriteBytes(f, d);
    // Error output is merged into the result, so a warning from the tool also fails the comparison
    // and shows in the message.
    EXPECT_EQ(Shell("identify -format '%m %w %h' " + Q(f) + " 2>&1"), std::string(c.idType) + " 33 17");
    auto im = MagickFrames(f, false);
    ASSERT_EQ(im.size(), 1u);
    EXPECT_EQ(CountDiff(ToRGBA(src), im[0]), 0) << f;
    // A second decoder from another project reads the same file, so an error that one tool
    // tolerates can still be caught by the other.
    RGBAImage pnm;
    ASSERT_TRUE(NetpbmImage("bmptopnm " + Q(f), pnm)) << f;
    EXPECT_EQ(CountDiff(ToRGBA(src), pnm), 0) << f;
  }
}

}  // namespace
