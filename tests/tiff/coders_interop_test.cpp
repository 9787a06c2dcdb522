// The LZW encoder and the CCITT decoder beside libtiff, on awkward inputs: what we encode,
// libtiff (tiffinfo -D, and ImageMagick over it) reads back exactly, and what libtiff's tiffcp
// encodes, in every Group 3 / Group 4 shape, we decode exactly.
#include "codecs/common/ccitt.h"
#include "codecs/common/lzw.h"
#include "codecs/common/lzw_strip.h"
#include "codecs/common/tiff_ifd.h"
#include "platform/stream.h"
#include "test_files.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>

using namespace lxtest;

namespace {

// A one-strip little-endian TIFF around coded data.
struct TStrip {
  uint32_t width, height;
  int bits = 8;
  int compression = 1;
  int photometric = 1;  // 1: 0 is black (gray); 0: 0 is white (bilevel)
  int fillOrder = 1;
  int t4Options = -1;  // written when >= 0
};

std::vector<uint8_t> tiffFile(const TStrip& t, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
  auto put16 = [&](uint32_t v) { f.push_back((uint8_t)v); f.push_back((uint8_t)(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  f.insert(f.end(), data.begin(), data.end());
  if (f.size() & 1) f.push_back(0);
  const uint32_t ifd = (uint32_t)f.size();
  std::memcpy(&f[4], &ifd, 4);
  struct E { uint16_t tag, type; uint32_t value; };
  std::vector<E> e = {{256, 4, t.width}, {257, 4, t.height}, {258, 3, (uint32_t)t.bits}, {259, 3, (uint32_t)t.compression},
                      {262, 3, (uint32_t)t.photometric}, {266, 3, (uint32_t)t.fillOrder}, {273, 4, 8},
                      {277, 3, 1}, {278, 4, t.height}, {279, 4, (uint32_t)data.size()}};
  if (t.t4Options >= 0) e.push_back({292, 4, (uint32_t)t.t4Options});
  put16((uint32_t)e.size());
  for (const E& x : e) {
    put16(x.tag);
    put16(x.type);
    put32(1);
    if (x.type == 3) { put16(x.value); put16(0); } else put32(x.value);
  }
  put32(0);
  return f;
}

// libtiff's reading of the file: tiffinfo -D must be clean, and ImageMagick's 8-bit gray pixels.
std::vector<uint8_t> libtiffGray(const TempDir& dir, const std::vector<uint8_t>& file, std::string* log) {
  const std::string path = dir / "t.tif", raw = dir / "t.gray";
  EXPECT_TRUE(WriteBytes(path, file));
  ToolRun info = RunTool("tiffinfo -D " + Q(path) + " >/dev/null");
  *log = info.out;
  if (info.status != 0 || info.out.find("rror") != std::string::npos) return {};
  if (RunTool("convert " + Q(path) + " -depth 8 gray:" + Q(raw)).status != 0) return {};
  return ReadBytes(raw);
}

std::vector<uint8_t> noise(size_t n, int levels, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = (uint8_t)(rng() % levels);
  return v;
}

// Image-like bytes: a ramp with noise, and repeated stretches that grow long strings.
std::vector<uint8_t> imageLike(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)((i / 7) % 200 + rng() % 3);
  for (size_t i = 1000; i + 600 < n; i += 5000) std::memcpy(&v[i + 300], &v[i], 300);
  return v;
}

std::vector<uint8_t> lzwInChunks(const std::vector<uint8_t>& src, size_t chunk) {
  std::vector<uint8_t> out, drained;
  TLXLZWEncoder e(out);
  for (size_t i = 0; i < src.size(); i += chunk) {
    e.Encode({src.data() + i, std::min(chunk, src.size() - i)});
    // Callers drain the buffer between calls.
    drained.insert(drained.end(), out.begin(), out.end());
    out.clear();
  }
  e.Finish();
  drained.insert(drained.end(), out.begin(), out.end());
  return drained;
}

struct LZWCase {
  const char* name;
  uint32_t width, height;
  std::vector<uint8_t> bytes;
};

TEST(LZWEncoder, AwkwardInputsReadBackThroughLibtiffAndOurDecoders) {
  const LZWCase cases[] = {
      {"one byte", 1, 1, {0x9C}},
      {"two bytes", 2, 1, {0, 255}},
      {"odd row width", 13, 3, noise(39, 256, 1)},
      {"long run of one value", 1000, 300, std::vector<uint8_t>(300000, 'a')},
      {"random bytes, many table resets", 512, 600, noise(512 * 600, 256, 2)},
      {"three levels", 999, 201, noise(999 * 201, 3, 3)},
      {"two levels", 4000, 25, noise(100000, 2, 4)},
      {"image-like", 2000, 150, imageLike(300000, 5)},
  };
  for (const LZWCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.bytes.size(), (size_t)c.width * c.height);
    const std::vector<uint8_t> enc = LXLZWEncode(c.bytes);
    // Encoding in pieces gives the same bytes as in one go.
    for (size_t chunk : {(size_t)1, (size_t)7, (size_t)4093, (size_t)65536})
      ASSERT_EQ(lzwInChunks(c.bytes, chunk), enc) << "chunk " << chunk;
    // Both of our decoders.
    TLXLZWDecoder d;
    d.Begin(enc);
    std::vector<uint8_t> out(c.bytes.size() + 16);
    EXPECT_EQ(d.Read({out.data(), c.bytes.size()}), c.bytes.size());
    out.resize(c.bytes.size());
    EXPECT_EQ(out, c.bytes);
    EXPECT_FALSE(d.Failed());
    TLXLZWStripDecoder s;
    s.Begin(enc);
    std::vector<uint8_t> buf;
    ASSERT_EQ(s.Decode(buf, c.bytes.size()), c.bytes.size());
    EXPECT_EQ(0, std::memcmp(buf.data() + TLXLZWStripDecoder::kPrefix, c.bytes.data(), c.bytes.size()));
    EXPECT_FALSE(s.Failed());
    // libtiff.
    TempDir dir;
    std::string log;
    EXPECT_EQ(libtiffGray(dir, tiffFile({c.width, c.height, 8, 5}, enc), &log), c.bytes) << log;
  }
}

TEST(LZWEncoder, EmptyInputIsAValidEmptyStream) {
  std::vector<uint8_t> out;
  TLXLZWEncoder e(out);
  e.Encode({});
  e.Finish();
  ASSERT_FALSE(out.empty());
  TLXLZWDecoder d;
  d.Begin(out);
  uint8_t b[16];
  EXPECT_EQ(d.Read(b), 0u);
  EXPECT_TRUE(d.Ended());
  EXPECT_FALSE(d.Failed());
}

// ---- CCITT ---------------------------------------------------------------------------------

// Rows of 1 bit per pixel (1 = black): blocks, lines, dither, runs past the make-up limits, and
// a change at every pixel (more changes than the decoder first makes room for).
std::vector<uint8_t> page(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  const size_t rb = ((size_t)w + 7) / 8;
  std::vector<uint8_t> img(rb * h, 0);
  auto set = [&](int x, int y) { img[y * rb + x / 8] |= (uint8_t)(0x80 >> (x % 8)); };
  for (int y = 0; y < h; ++y) {
    const int kind = y % 6;
    for (int x = 0; x < w; ++x) {
      bool black = false;
      if (kind == 0) black = ((x / 3 + y) & 3) == 0;              // halftone-like
      else if (kind == 1) black = x >= w / 4 && x < w - w / 5;    // one long run
      else if (kind == 2) black = (rng() % 7) == 0;                // noise
      else if (kind == 3) black = ((x ^ y) & 8) != 0;              // checks
      else if (kind == 4) black = x == 0 || x == w - 1;            // edges only
      else black = (x & 1) != 0;                                   // a change at every pixel
      if (black) set(x, y);
    }
  }
  return img;
}

std::vector<uint8_t> asGray(const std::vector<uint8_t>& rows, int w, int h) {
  const size_t rb = ((size_t)w + 7) / 8;
  std::vector<uint8_t> g((size_t)w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g[(size_t)y * w + x] = (rows[y * rb + x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
  return g;
}

std::vector<uint8_t> decodeRows(TLXFaxMode m, int w, int h, const std::vector<uint8_t>& data, bool lsb, int* errors) {
  TLXFaxDecoder d(m, w, data, lsb);
  const size_t rb = ((size_t)w + 7) / 8;
  std::vector<uint8_t> rows(rb * h);
  for (int y = 0; y < h; ++y) d.DecodeRow({&rows[y * rb], rb});
  *errors = d.Errors();
  return rows;
}

struct FaxShape {
  const char* tiffcp;  // tiffcp's -c value
  TLXFaxMode mode;
  int compression;
  int t4Options;  // bit 0: 2-D, bit 2: fill bits so that each EOL ends on a byte boundary
};

const FaxShape kShapes[] = {
    {"g4", lxfaxG4, 4, -1},
    {"g3:1d", lxfaxG3_1D, 3, 0},
    {"g3:2d", lxfaxG3_2D, 3, 1},
    {"g3:1d:fill", lxfaxG3_1D, 3, 4},
    {"g3:2d:fill", lxfaxG3_2D, 3, 5},
};

TEST(FaxDecoder, DecodesWhatLibtiffEncodesInEveryShape) {
  for (int w : {1, 7, 9, 64, 1728, 2551}) {
    const int h = 40;
    const std::vector<uint8_t> rows = page(w, h, (unsigned)w);
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "raw.tif", tiffFile({(uint32_t)w, (uint32_t)h, 1, 1, 0}, rows)));
    for (const FaxShape& s : kShapes) {
      for (const char* fill : {"msb2lsb", "lsb2msb"}) {
        SCOPED_TRACE(std::string(s.tiffcp) + " " + fill + " width " + std::to_string(w));
        const std::string out = dir / "c.tif";
        ASSERT_EQ(RunTool(std::string("tiffcp -c ") + s.tiffcp + " -f " + fill + " -r " + std::to_string(h) + " " +
                          Q(dir / "raw.tif") + " " + Q(out)).status, 0);
        TLXMemoryStream st(ReadBytes(out));
        TLXTIFFHeader hd;
        ASSERT_TRUE(LXTIFFReadHeader(st, hd));
        TLXTIFFIFDReader ifd;
        ASSERT_TRUE(ifd.ReadIFD(st, hd, hd.FirstIFD));
        ASSERT_EQ(ifd.ReadInteger(st, 259, 0), s.compression);
        const int64_t off = ifd.ReadInteger(st, 273, 0), cnt = ifd.ReadInteger(st, 279, 0);
        std::vector<uint8_t> strip((size_t)cnt);
        st.SetPosition(off);
        ASSERT_EQ(st.Read(strip.data(), cnt), cnt);
        const bool lsb = ifd.ReadInteger(st, 266, 1) == 2;
        int errors = -1;
        EXPECT_EQ(decodeRows(s.mode, w, h, strip, lsb, &errors), rows);
        EXPECT_EQ(errors, 0);
      }
    }
  }
}

TEST(FaxEncoder, LibtiffReadsWhatWeEncodeInEveryShape) {
  for (int w : {1, 9, 1728, 2551}) {
    const int h = 30;
    const std::vector<uint8_t> rows = page(w, h, (unsigned)w + 1);
    const size_t rb = ((size_t)w + 7) / 8;
    std::vector<FaxShape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.push_back({"modified Huffman", lxfaxMH, 2, -1});
    for (const FaxShape& s : shapes) {
      for (bool lsb : {false, true}) {
        SCOPED_TRACE(std::string(s.tiffcp) + (lsb ? " lsb" : " msb") + " width " + std::to_string(w));
        std::vector<uint8_t> data;
        const bool align = s.t4Options >= 0 && (s.t4Options & 4);
        TLXFaxEncoder e(s.mode, w, data, lsb, s.mode == lxfaxG3_2D ? 4 : 0, align);
        for (int y = 0; y < h; ++y) e.EncodeRow(&rows[y * rb]);
        e.Finish();
        int errors = -1;
        EXPECT_EQ(decodeRows(s.mode, w, h, data, lsb, &errors), rows);
        EXPECT_EQ(errors, 0);
        if (s.mode == lxfaxMH) data.push_back(0);  // libtiff reads a byte past the last row, as the writer knows
        TempDir dir;
        std::string log;
        const TStrip t{(uint32_t)w, (uint32_t)h, 1, s.compression, 0, lsb ? 2 : 1, s.t4Options};
        EXPECT_EQ(libtiffGray(dir, tiffFile(t, data), &log), asGray(rows, w, h)) << log;
      }
    }
  }
}

TEST(FaxDecoder, TruncatedAndDamagedStreamsKeepTheRowsBefore) {
  const int w = 1728, h = 60;
  const std::vector<uint8_t> rows = page(w, h, 9);
  const size_t rb = ((size_t)w + 7) / 8;
  for (TLXFaxMode m : {lxfaxG4, lxfaxG3_2D, lxfaxG3_1D}) {
    const std::vector<uint8_t> enc = LXFaxEncode(m, rows, w, h, false, 3);
    // Cut in the middle: the rows wholly before the cut are intact, the rest come out white or damaged,
    // and nothing runs past a row.
    std::vector<uint8_t> cut(enc.begin(), enc.begin() + enc.size() / 2);
    TLXFaxDecoder d(m, w, cut);
    std::vector<uint8_t> row(rb + 8, 0xEE);
    int same = 0;
    for (int y = 0; y < h; ++y) {
      d.DecodeRow(row);
      for (size_t i = rb; i < rb + 8; ++i) ASSERT_EQ(row[i], 0xEE);
      if (std::memcmp(row.data(), &rows[y * rb], rb) == 0 && same == y) ++same;
    }
    EXPECT_GE(same, h / 3) << "mode " << m;
    EXPECT_LT(same, h) << "mode " << m;
  }
}

}  // namespace

namespace {

TEST(FaxCoders, BuffersShorterThanTheImageAreNotOverrun) {
  const int w = 100, h = 6;
  const size_t rb = 13;
  const std::vector<uint8_t> rows = page(w, h, 3);
  // Fewer rows than the height: only the whole rows given are encoded.
  const std::vector<uint8_t> enc = LXFaxEncode(lxfaxG4, {rows.data(), rb * 4 + 5}, w, h);
  TLXFaxDecoder d(lxfaxG4, w, enc);
  std::vector<uint8_t> row(rb);
  for (int y = 0; y < 4; ++y) {
    ASSERT_TRUE(d.DecodeRow(row));
    EXPECT_EQ(0, std::memcmp(row.data(), &rows[y * rb], rb)) << "row " << y;
  }
  EXPECT_FALSE(d.DecodeRow(row));
  // A row buffer too short for the width is refused and left as it was.
  TLXFaxDecoder d2(lxfaxG4, w, enc);
  std::vector<uint8_t> shortRow(rb - 1, 0xEE);
  EXPECT_FALSE(d2.DecodeRow(shortRow));
  EXPECT_EQ(shortRow, std::vector<uint8_t>(rb - 1, 0xEE));
}

}  // namespace
