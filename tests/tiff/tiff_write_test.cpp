// The page writer and the page operations: what we write passes libtiff without a warning and
// decodes, in libtiff and ImageMagick, to the pixels we wrote; inserting and deleting pages gives
// the order and count other tools report, keeping every other page's data and EXIF.
#include "tiff_test_util.h"
#include <gtest/gtest.h>
#include <cstring>
#include <sstream>
#include "model/convert.h"
#include "model/convert_settings.h"
#include <iostream>
#include "codecs/common/tiff_ifd.h"

namespace {

// A test image with gradients, flat areas and noise, in the format asked for.
void makeImage(TLXBitmap& b, TLXPixelFormat pf, int w = 157, int h = 61) {
  // Draws in 24-bit RGB first, so each format starts from the same picture. The ramps stop short
  // of 255: at width 157 the last column gives 156 * 255 / 157 = 253. The third channel jumps
  // between 40 and 220 in slanted stripes, which is hard on lossy coding.
  TLXBitmap rgb(w, h, lx24RGB);
  for (int y = 0; y < h; ++y) {
    auto* r = static_cast<uint8_t*>(rgb.GetScanline(y));
    for (int x = 0; x < w; ++x) {
      r[x * 3] = (uint8_t)(x * 255 / w);
      r[x * 3 + 1] = (uint8_t)(y * 255 / h);
      r[x * 3 + 2] = (uint8_t)((x * 7 + y * 13) % 256 < 128 ? 40 : 220);
    }
  }
  if (pf == lx24RGB) { b.Assign(rgb); return; }
  // The ASSERT leaves only this helper, and the calling test goes on. It is also why the helper
  // returns void.
  ASSERT_TRUE(LXConvertTo(rgb, b, pf, lxThreshold));
}

// One layout to write. name serves as file name and as gtest parameter name, so it must be unique
// and made of letters, digits and underscores.
struct WriteCase {
  const char* name;
  TLXPixelFormat pf;
  TIOTIFFCompression comp;
  TIOByteOrder order;
  bool big;
  double minPSNR;  // 0: exact
};

class TiffWrite : public ::testing::TestWithParam<WriteCase> {};

// Writes one file, then judges it in four ways: tiffinfo must have no complaint, libtiff must be
// able to copy it to an uncompressed file, ImageMagick's view of that copy must match the source,
// and our own reader must return the bitmap.
TEST_P(TiffWrite, LibtiffReadsWhatWeWrite) {
  const WriteCase& c = GetParam();
  TLXBitmap src;
  makeImage(src, c.pf);
  TIOParams p;
  p.TIFF_Compression = c.comp;
  p.TIFF_ByteOrder = c.order;
  p.TIFF_BigTIFF = c.big;
  // At 61 rows this gives ceil(61 / 4) = 16 rows per strip, so strips of 16, 16, 16 and 13 rows.
  p.TIFF_StripCount = 4;  // several strips, the last one shorter
  p.UpdateBitDepth(src.PixelFormat(), fmtTIFF);
  const std::string dir = TestTempDir(), f = dir + "/" + c.name + ".tif";
  {
    // The stream lives in its own block so that it is closed before the tools open the file.
    TLXFileStream out(f, fmCreate);
    TLXLocalProgress pr;
    ASSERT_TRUE(TIFFWriteNewFile(out, src, p, pr.rec)) << pr.error;
  }
  // With -D tiffinfo reads the image data too, not only the tags. Warnings go to stderr and need
  // not change the exit code, so stderr must be empty as well.
  auto info = RunTool("tiffinfo -D '" + f + "'");
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.err, "") << c.name;
  // libtiff's own decode (tiffcp to uncompressed), then ImageMagick, against what we wrote.
  const std::string plain = dir + "/" + c.name + ".plain.tif", theirs = dir + "/" + c.name + ".theirs.ppm",
                    mine = dir + "/" + c.name + ".src.ppm";
  ASSERT_EQ(RunTool("tiffcp -c none '" + f + "' '" + plain + "'").status, 0);
  ASSERT_EQ(RunTool("convert '" + plain + "' -depth 8 '" + theirs + "'").status, 0);
  // The reference is the source bitmap itself, written through the same 8-bit reduction that our
  // decoded pages go through.
  ASSERT_TRUE(WritePPM(src, mine));
  if (c.pf == lxCMYK) {
    // Compare the ink values themselves (colour conversions of CMYK differ between programs).
    const std::string raw = dir + "/" + c.name + ".cmyk";
    ASSERT_EQ(RunTool("convert '" + plain + "' -depth 8 'cmyk:" + raw + "'").status, 0);
    std::vector<uint8_t> ink;
    ASSERT_TRUE(LXReadFile(raw, ink));
    // Four bytes per pixel without a header: 157 * 61 * 4 = 38308. The size is checked first
    // because the loop below indexes ink without a bound.
    ASSERT_EQ(ink.size(), (size_t)src.Width() * src.Height() * 4);
    for (int y = 0; y < src.Height(); ++y) {
      auto* r = static_cast<const uint8_t*>(src.GetScanline(y));
      // The bitmap holds inks inverted with respect to the file: a byte of 200 in memory must
      // appear as 55 in the raw output.
      for (int i = 0; i < src.Width() * 4; ++i) ASSERT_EQ(ink[(size_t)y * src.Width() * 4 + i], (uint8_t)~r[i]) << y << " " << i;
    }
  } else if (c.minPSNR > 0) {
    EXPECT_GE(ComparePSNR(theirs, mine), c.minPSNR) << c.name;
  } else {
    // 16-bit samples: ImageMagick rounds to 8 bits where the bitmap truncates.
    EXPECT_EQ(CompareAE(theirs, mine, c.pf == lx16g || c.pf == lx48RGB ? "1" : "0"), 0) << c.name;
  }
  // And our own reader gives the same back.
  TLXBitmap back;
  TIOParams bp;
  // Without this the reader may convert to another format, and the bitmap could not be held
  // against the source as it was written.
  bp.NativePixelFormat = true;
  ASSERT_TRUE(DecodeFile(f, 0, back, &bp));
  // Equality is asked only of lossless cases whose format survives the round trip. For the others
  // the comparison with libtiff's decode has to do.
  if (c.minPSNR == 0 && src.PixelFormat() == back.PixelFormat()) EXPECT_TRUE(back.Equals(src)) << c.name;
}

// Covers the bitmap formats with the codings that suit them: the fax codings take 1-bit images
// only, and JPEG appears with 8-bit grey and RGB. The JPEG rows alone have a PSNR floor, and the
// _mm rows repeat a layout in big-endian order.
const WriteCase kCases[] = {
    {"rgb_none", lx24RGB, ioTIFF_UNCOMPRESSED, ioLittleEndian, false, 0},
    {"rgb_lzw", lx24RGB, ioTIFF_LZW, ioLittleEndian, false, 0},
    {"rgb_lzw_mm", lx24RGB, ioTIFF_LZW, ioBigEndian, false, 0},
    {"rgb_lzw_bigtiff", lx24RGB, ioTIFF_LZW, ioLittleEndian, true, 0},
    {"rgb_packbits", lx24RGB, ioTIFF_PACKBITS, ioLittleEndian, false, 0},
    {"rgb_deflate", lx24RGB, ioTIFF_ZIP, ioLittleEndian, false, 0},
    {"rgb_jpeg", lx24RGB, ioTIFF_JPEG, ioLittleEndian, false, 20},  // sharp 40/220 stripes
    {"gray8_lzw", lx8g, ioTIFF_LZW, ioLittleEndian, false, 0},
    {"gray8_jpeg", lx8g, ioTIFF_JPEG, ioLittleEndian, false, 30},
    {"gray16_deflate_mm", lx16g, ioTIFF_DEFLATE, ioBigEndian, false, 0},
    {"rgb48_lzw", lx48RGB, ioTIFF_LZW, ioLittleEndian, false, 0},
    {"rgb48_none_mm", lx48RGB, ioTIFF_UNCOMPRESSED, ioBigEndian, false, 0},
    {"cmyk_lzw", lxCMYK, ioTIFF_LZW, ioLittleEndian, false, 0},
    {"palette_packbits", lx8p, ioTIFF_PACKBITS, ioLittleEndian, false, 0},
    {"bilevel_none", lx1g, ioTIFF_UNCOMPRESSED, ioLittleEndian, false, 0},
    {"bilevel_mh", lx1g, ioTIFF_CCITT1D, ioLittleEndian, false, 0},
    {"bilevel_g3", lx1g, ioTIFF_G3FAX1D, ioLittleEndian, false, 0},
    {"bilevel_g3_2d", lx1g, ioTIFF_G3FAX2D, ioLittleEndian, false, 0},
    {"bilevel_g4", lx1g, ioTIFF_G4FAX, ioLittleEndian, false, 0},
    {"bilevel_g4_mm", lx1g, ioTIFF_G4FAX, ioBigEndian, false, 0},
    {"bilevel_lzw", lx1g, ioTIFF_LZW, ioLittleEndian, false, 0},
};
INSTANTIATE_TEST_SUITE_P(Layouts, TiffWrite, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

TEST(TiffWriter, AlphaBecomesAnUnassociatedExtraSample) {
  TLXBitmap src;
  makeImage(src, lx24RGB, 40, 30);
  auto* a = src.AlphaChannel();
  // Alpha has one byte per pixel, so 40 bytes fill a row. The value grows by 8 per row and reaches
  // 29 * 8 = 232, which still fits in a byte and makes a shifted or flipped channel show.
  for (int y = 0; y < 30; ++y) std::memset(a->GetScanline(y), y * 8, 40);
  TIOParams p;
  p.TIFF_Compression = ioTIFF_LZW;
  const std::string f = TestTempDir() + "/alpha.tif";
  {
    TLXFileStream out(f, fmCreate);
    TLXLocalProgress pr;
    ASSERT_TRUE(TIFFWriteNewFile(out, src, p, pr.rec));
  }
  EXPECT_EQ(RunTool("tiffinfo -D '" + f + "'").err, "");
  // tiffinfo's own wording shows how libtiff understands the extra sample. The exact comparison
  // below then shows that its values survived.
  EXPECT_NE(RunTool("tiffinfo '" + f + "'").out.find("unassoc-alpha"), std::string::npos);
  TLXBitmap back;
  ASSERT_TRUE(DecodeFile(f, 0, back));
  ASSERT_NE(back.AlphaChannelOpt(), nullptr);
  EXPECT_TRUE(back.AlphaChannelOpt()->Equals(*src.AlphaChannelOpt()));
}

// A colour bitmap saved with palette parameters: at most 256 colours become an exact palette
// (each pixel its own colour), grey ones a grey page, and more colours stay RGB.
TEST(TiffWriter, ColourBitmapsWithPaletteParametersKeepEveryColour) {
  // The cases sit at the edges of the rule: 5 and 256 colours fit a palette, 257 do not, and 200
  // greys need none. photometric is the text that tiffinfo must print.
  struct Case { const char* name; int colours; bool grey; const char* photometric; };
  for (const Case c : {Case{"few", 5, false, "palette"}, Case{"full", 256, false, "palette"},
                       Case{"grey", 200, true, "min-is-black"}, Case{"many", 257, false, "RGB"}}) {
    // Colours spread over the whole cube (neighbours in the key space collide in small tables).
    std::vector<TRGB> cols;
    for (int i = 0; i < c.colours; ++i) {
      // 97 is odd, so i * 97 modulo 256 takes a different value for each i below 256, and the 200
      // greys are all distinct.
      const uint8_t v = (uint8_t)(i * 97 % 256);
      // 53 is odd too, so the first component alone tells colours 0 to 255 apart. Colour 256 has 0
      // there like colour 0, but its second component is 256 / 3 * 7 % 256 = 83 instead of 0. So
      // there really are 257 colours.
      cols.push_back(c.grey ? TRGB{v, v, v} : TRGB{(uint8_t)(i * 53 % 256), (uint8_t)(i / 3 * 7 % 256), (uint8_t)(i % 2 * 128 + i % 4)});
    }
    TLXBitmap src(61, 23, lx24RGB);
    for (int y = 0; y < src.Height(); ++y) {
      auto* r = static_cast<TRGB*>(src.GetScanline(y));
      // Colours come in runs of three pixels that carry on from row to row. The 61 * 23 = 1403
      // pixels hold 468 runs, enough for each of the 257 colours to appear.
      for (int x = 0; x < src.Width(); ++x) r[x] = cols[(size_t)((y * src.Width() + x) / 3 % c.colours)];
    }
    TIOParams p;
    // The same request for an 8-bit palette page in each case; what the writer makes of it must
    // depend on the colours it finds.
    p.SamplesPerPixel = 1;
    p.BitsPerSample = 8;
    p.TIFF_PhotometInterpret = ioTIFF_RGBPALETTE;
    p.TIFF_Compression = ioTIFF_LZW;
    const std::string f = TestTempDir() + "/pal_" + c.name + ".tif";
    {
      TLXFileStream out(f, fmCreate);
      TLXLocalProgress pr;
      ASSERT_TRUE(TIFFWriteNewFile(out, src, p, pr.rec)) << pr.error;
    }
    EXPECT_NE(RunTool("tiffinfo '" + f + "'").out.find(c.photometric), std::string::npos) << c.name;
    TLXBitmap back;
    ASSERT_TRUE(DecodeFile(f, 0, back)) << c.name;
    TLXBitmap rgb;
    // The pages come back in different formats, so they are brought to 24-bit RGB before the
    // comparison, which allows no deviation.
    ASSERT_TRUE(LXConvertTo(back, rgb, lx24RGB, lxThreshold));
    EXPECT_TRUE(rgb.Equals(src)) << c.name;
  }
}

// A CMYK page read as colour converts its inks the way every other CMYK path does: through the
// colour profile when one is in use, else the formulas.
TEST(TiffWriter, CMYKPagesReadAsColourLikeEveryCMYKConversion) {
  // A reference to the settings shared by the process, so the change below affects conversions
  // everywhere until it is undone.
  auto& st = LXConvertSettings();
  const bool was = st.UseCMYKProfile;
  // Restores the setting when the test is left by any return, including the one inside a failed
  // ASSERT, so later tests see the old value.
  struct Restore {
    bool v;
    ~Restore() { LXConvertSettings().UseCMYKProfile = v; }
  } restore{was};
  // The products wrap around at 256 through the casts, which spreads the four inks over many
  // combinations in a small image.
  TLXBitmap inks(67, 9, lxCMYK);
  for (int y = 0; y < inks.Height(); ++y) {
    auto* r = static_cast<TCMYK*>(inks.GetScanline(y));
    for (int x = 0; x < inks.Width(); ++x)
      r[x] = TCMYK{(uint8_t)(x * 37 + y), (uint8_t)(x * 11 + y * 29), (uint8_t)(255 - x * 3), (uint8_t)(y * 31 + x % 5)};
  }
  const std::string dir = TestTempDir(), f = dir + "/inks.tif";
  {
    // The file is written once, ahead of the loop: the same stored inks are then read under each
    // setting, and only the conversion on reading differs.
    TIOParams p;
    p.UpdateBitDepth(lxCMYK, fmtTIFF);
    TLXFileStream out(f, fmCreate);
    TLXLocalProgress pr;
    ASSERT_TRUE(TIFFWriteNewFile(out, inks, p, pr.rec)) << pr.error;
  }
  for (bool profile : {false, true}) {
    st.UseCMYKProfile = profile;
    // Switching the setting on is not enough, since a profile must also be available. Otherwise
    // this round would only repeat the formulas.
    if (profile && !LXCMYKUsesProfile()) {
      std::cout << "no CMYK profile installed (ghostscript's default_cmyk.icc); profile case skipped\n";
      continue;
    }
    TLXBitmap back;
    ASSERT_TRUE(DecodeFile(f, 0, back));
    // No native format is asked for, so the reader must have converted the inks; the loop below
    // also relies on TRGB pixels.
    ASSERT_EQ(back.PixelFormat(), lx24RGB);
    int wrong = 0;
    for (int y = 0; y < inks.Height(); ++y) {
      auto* k = static_cast<const TCMYK*>(inks.GetScanline(y));
      auto* c = static_cast<const TRGB*>(back.GetScanline(y));
      for (int x = 0; x < inks.Width(); ++x) {
        // The expected colour is computed under the setting now in force, the same one the reader
        // used.
        const TRGB want = LXCMYKToColor(k[x]);
        // The formulas work on 16-bit inks here; one step of rounding apart at most.
        const int tol = profile ? 0 : 1;
        if (std::abs(want.r - c[x].r) > tol || std::abs(want.g - c[x].g) > tol || std::abs(want.b - c[x].b) > tol)
          ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << (profile ? "profile" : "formulas");
  }
}

// Asking for 43 strips of 91 rows gives ceil(91 / 43) = 3 rows each and thus ceil(91 / 3) = 31
// strips, not 43. Asking for 30 of 10 rows gives one row per strip and 10 strips.
TEST(TiffWriter, StripCountCoversEveryRow) {
  // Rows per strip = ceil(height / wanted), strips = ceil(height / rows per strip).
  struct { int h, want, rps, strips; } cases[] = {{10, 3, 4, 3}, {10, 30, 1, 10}, {91, 43, 3, 31}, {7, 1, 7, 1}};
  for (auto c : cases) {
    TLXBitmap src;
    makeImage(src, lx8g, 9, c.h);
    TIOParams p;
    p.TIFF_StripCount = c.want;
    TLXMemoryStream s;
    TLXLocalProgress pr;
    ASSERT_TRUE(TIFFWriteNewFile(s, src, p, pr.rec));
    // Writing left the stream at another position; the header is read from the start.
    s.SetPosition(0);
    TLXTIFFHeader h;
    ASSERT_TRUE(LXTIFFReadHeader(s, h));
    TLXTIFFIFDReader r;
    ASSERT_TRUE(r.ReadIFD(s, h, h.FirstIFD));
    // Tag 278 is RowsPerStrip. Tag 273 holds one offset per strip, so its count is the number of
    // strips really written.
    EXPECT_EQ(r.ReadInteger(s, 278, 0), c.rps) << c.h << "/" << c.want;
    EXPECT_EQ((int)r.Count(273), c.strips) << c.h << "/" << c.want;
    TLXBitmap back;
    TIOParams bp;
    bp.NativePixelFormat = true;
    s.SetPosition(0);
    int numi;
    ASSERT_TRUE(TIFFReadPage(s, &back, numi, bp, pr.rec, false));
    EXPECT_TRUE(back.Equals(src));
  }
}

// Feeds TIFFWriteMulti: the writer asks for the number of pages, then for each image together with
// the parameters it is to be written with.
class TSource : public TLXImageSource {
public:
  std::vector<TLXPixelFormat> formats;
  int Count() override { return (int)formats.size(); }
  bool GetImage(int i, TLXBitmap& bmp, TIOParams& p) override {
    // Both sides depend on the index, so a page can be told by its width: page 3 is 60 by 23.
    makeImage(bmp, formats[i], 30 + i * 10, 20 + i);
    // Group 4 codes 1-bit images only, so the other formats get LZW.
    p.TIFF_Compression = formats[i] == lx1g ? ioTIFF_G4FAX : ioTIFF_LZW;
    p.UpdateBitDepth(formats[i], fmtTIFF);
    return true;
  }
};

// Writes a five-page file whose pages differ in size: page i is (30 + 10 i) wide.
std::string fivePages(const std::string& name) {
  // Uses EXPECT and not ASSERT, because ASSERT needs a function returning void. The stream is
  // closed when the function returns, so the caller can hand the path to other programs at once.
  TSource src;
  src.formats = {lx24RGB, lx8g, lx1g, lx48RGB, lx24RGB};
  const std::string f = TestTempDir() + "/" + name;
  TLXFileStream out(f, fmCreate);
  TLXLocalProgress pr;
  EXPECT_TRUE(TIFFWriteMulti(out, src, pr.rec)) << pr.error;
  return f;
}

// identify prints one line per page, which makes the vector's length the page count and its order
// the page order, both as ImageMagick sees them.
std::vector<int> widths(const std::string& f) {
  auto r = RunTool("identify -format '%w\\n' '" + f + "'");
  std::vector<int> v;
  std::stringstream ss(r.out);
  std::string l;
  while (std::getline(ss, l)) if (!l.empty()) v.push_back(std::atoi(l.c_str()));
  return v;
}

// Checks order through the widths, structure through tiffinfo, and at the end the pixels of a page
// that was moved.
TEST(TiffPages, MultiPageInsertAndDelete) {
  const std::string f = fivePages("five.tif");
  EXPECT_EQ(RunTool("tiffinfo -D '" + f + "'").err, "");
  EXPECT_EQ(widths(f), (std::vector<int>{30, 40, 50, 60, 70}));
  // Deleting pages 1 and 3 leaves 0, 2, 4 in order.
  std::string err;
  const std::string del = TestTempDir() + "/del.tif";
  // The page functions change the file they are given, and the original is needed again for the
  // pixel comparison at the end.
  RunTool("cp '" + f + "' '" + del + "'");
  // Indexes count from 0 and refer to the file before the deletion: removing 1 does not turn 3
  // into 2. The result is the number of pages left.
  EXPECT_EQ(TIFFDeletePagesFile(del, {1, 3}, &err), 3) << err;
  EXPECT_EQ(widths(del), (std::vector<int>{30, 50, 70}));
  EXPECT_EQ(RunTool("tiffinfo -D '" + del + "'").err, "");
  // Insert at 0, in the middle and past the end.
  for (auto [at, expect] : {std::pair<int, std::vector<int>>{0, {99, 30, 50, 70}}, {2, {30, 50, 99, 70}}, {9, {30, 50, 70, 99}}}) {
    const std::string ins = TestTempDir() + "/ins.tif";
    // Each round starts from a new copy, so the expected lists do not build on each other. An
    // index past the end, 9 with three pages, appends.
    RunTool("cp '" + del + "' '" + ins + "'");
    TLXBitmap b;
    makeImage(b, lx24RGB, 99, 10);
    TIOParams p;
    EXPECT_EQ(TIFFInsertPageFile(ins, at, b, p, &err), 4) << err;
    EXPECT_EQ(widths(ins), expect) << at;
    EXPECT_EQ(RunTool("tiffinfo -D '" + ins + "'").err, "");
    EXPECT_EQ(RunTool("tiffinfo '" + ins + "' | grep -c 'TIFF Directory'").out, "4\n");
  }
  // The kept pages' pixels are untouched.
  TLXBitmap a, b;
  // Page 4 of the original has become page 2 after pages 1 and 3 went.
  ASSERT_TRUE(DecodeFile(f, 4, a));
  ASSERT_TRUE(DecodeFile(del, 2, b));
  EXPECT_TRUE(a.Equals(b));
}

TEST(TiffPages, DeleteKeepsBigTIFFAndEXIF) {
  const std::string dir = TestTempDir(), src = dir + "/exif3.tif", big = dir + "/big3.tif";
  ASSERT_EQ(RunTool("tiffcp '" + CorpusTiff("hopper.tif") + "' '" + CorpusTiff("gray8-zip-pc.tif") + "' '" +
                    CorpusTiff("hopper_g4.tif") + "' '" + src + "'").status, 0);
  ASSERT_EQ(RunTool("exiftool -q -overwrite_original -Make=ACME -Model=Cam1 -ExposureTime=1/125 -FNumber=2.8 "
                    "-GPSLatitude=48.5 -GPSLatitudeRef=N -GPSLongitude=2.25 -GPSLongitudeRef=E '" + src + "'").status, 0);
  // Takes one value from each of the main, EXIF and GPS directories, which hang off the first page
  // through offsets. If those directories were not carried along with the page, the text would
  // differ afterwards.
  const auto before = RunTool("exiftool -a -G1 -s -IFD0:Make -ExifIFD:ExposureTime -GPS:GPSLatitude '" + src + "'").out;
  // Guards the later comparison: had exiftool written nothing, two empty outputs would count as
  // equal.
  ASSERT_NE(before.find("ACME"), std::string::npos);
  std::string err;
  EXPECT_EQ(TIFFDeletePagesFile(src, {2}, &err), 2) << err;
  EXPECT_EQ(RunTool("exiftool -a -G1 -s -IFD0:Make -ExifIFD:ExposureTime -GPS:GPSLatitude '" + src + "'").out, before);
  EXPECT_EQ(RunTool("tiffinfo -D '" + src + "'").err, "");
  // BigTIFF stays BigTIFF.
  ASSERT_EQ(RunTool("tiffcp -8 '" + CorpusTiff("hopper.tif") + "' '" + CorpusTiff("hopper_g4.tif") + "' '" + big + "'").status, 0);
  // Removes the first page, so the start of the chain has to move to the page that stays.
  EXPECT_EQ(TIFFDeletePagesFile(big, {0}, &err), 1) << err;
  EXPECT_NE(RunTool("tiffdump '" + big + "' | head -3").out.find("BigTIFF"), std::string::npos);
  EXPECT_EQ(RunTool("tiffinfo -D '" + big + "'").err, "");
}

// Takes the bytes of the file before and after two refused operations and wants them identical,
// not merely readable.
TEST(TiffPages, FailuresLeaveTheFileAsItWas) {
  const std::string f = fivePages("keep.tif");
  std::vector<uint8_t> before, after;
  LXReadFile(f, before);
  std::string err;
  EXPECT_LT(TIFFDeletePagesFile(f, {0, 1, 2, 3, 4}, &err), 0);  // no pages left
  TLXBitmap b;
  makeImage(b, lx24RGB, 5, 5);
  TIOParams p;
  // Page 17 does not exist in a five-page file, so there is nothing to replace.
  EXPECT_LT(TIFFReplacePageFile(f, 17, b, p, &err), 0);
  LXReadFile(f, after);
  EXPECT_EQ(before, after);
  // A file that is not a TIFF is refused.
  const std::string junk = TestTempDir() + "/junk.tif";
  // A thousand zero bytes have no TIFF byte-order mark at the start.
  RunTool("head -c 1000 /dev/zero > '" + junk + "'");
  EXPECT_LT(TIFFDeletePagesFile(junk, {0}, &err), 0);
}

// Makes a two-page file, bends its chain into a loop and deletes page 0. A result of 1 shows that
// the remaining page was written once, although following the links would reach it again and
// again.
TEST(TiffPages, PagesOfALoopingChainAreCopiedOnce) {
  const std::string dir = TestTempDir(), src = dir + "/loop_src.tif", loop = dir + "/loop.tif";
  ASSERT_EQ(RunTool("tiffcp '" + CorpusTiff("hopper.tif") + "' '" + CorpusTiff("gray8-zip-pc.tif") + "' '" + src + "'").status, 0);
  ASSERT_EQ(RunTool("python3 '" + Fixtures("tiff_chain.py") + "' '" + src + "' '" + loop + "' loop").status, 0);
  std::string err;
  EXPECT_EQ(TIFFDeletePagesFile(loop, {0}, &err), 1) << err;
  // The rewritten file must also satisfy libtiff, so the loop may not be carried over into it.
  EXPECT_EQ(RunTool("tiffinfo -D '" + loop + "'").err, "");
}

}  // namespace
