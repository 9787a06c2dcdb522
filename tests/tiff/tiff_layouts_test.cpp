// The sample converter on every common layout: noise images made by ImageMagick (8 and 16 bits,
// grey, grey with alpha, RGB, RGBA, CMYK; 8-bit palette), rewritten by libtiff's tiffcp as contiguous and planar
// pages in both byte orders, uncompressed, LZW and Deflate with the horizontal predictor, and
// PackBits. Every variant must decode, in its native pixel format, to exactly the samples
// ImageMagick reads from the uncompressed source.
#include "tiff_test_util.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

struct Layout {
  const char* name;
  const char* make;  // ImageMagick options after the noise
  const char* dump;  // raw format ImageMagick dumps the source in
  int channels;      // of that dump
  int bits;
  bool planar;       // a planar variant can be made (tiffcp splits only 8-bit samples; ImageMagick
                     // writes planar RGB and RGBA of any depth)
  bool native = true;  // read in the page's own pixel format, else as 24-bit colour
};

const Layout kLayouts[] = {
    {"gray8", "-colorspace Gray -type Grayscale -depth 8", "gray", 1, 8, true},
    {"gray16", "-colorspace Gray -type Grayscale -depth 16", "gray", 1, 16, false},
    {"graya8", "-colorspace Gray -type GrayscaleAlpha -depth 8", "rgba", 4, 8, true},
    {"graya16", "-colorspace Gray -type GrayscaleAlpha -depth 16", "rgba", 4, 16, false},
    {"rgb8", "-type TrueColor -depth 8", "rgb", 3, 8, true},
    {"rgb16", "-type TrueColor -depth 16", "rgb", 3, 16, true},
    {"rgba8", "-type TrueColorAlpha -depth 8", "rgba", 4, 8, true},
    {"rgba16", "-type TrueColorAlpha -depth 16", "rgba", 4, 16, true},
    {"cmyk8", "-colorspace CMYK -type ColorSeparation -depth 8", "cmyk", 4, 8, true},
    {"cmyk16", "-colorspace CMYK -type ColorSeparation -depth 16", "cmyk", 4, 16, false},
    {"palette8", "-type Palette -depth 8", "rgb", 3, 8, true},
    {"palette8 as colour", "-type Palette -depth 8", "rgb", 3, 8, true, false},
};

// Our decoded pixel in the dump's channel order, each value with the bits it carries.
struct Sample {
  int value, bits;
};
std::vector<Sample> ourPixel(TLXBitmap& b, int x, int y, int channels) {
  std::vector<Sample> v;
  const auto* s = static_cast<const uint8_t*>(b.GetScanline(y));
  auto u16 = [&](size_t i) { uint16_t w; std::memcpy(&w, s + i * 2, 2); return (int)w; };
  switch (b.PixelFormat()) {
    case lx8g: v.assign(channels == 1 ? 1 : 3, Sample{s[x], 8}); break;
    case lx8p: {
      const TRGB c = b.GetPalette(s[x]);
      v = {{c.r, 8}, {c.g, 8}, {c.b, 8}};
      break;
    }
    case lx16g: v.assign(channels == 1 ? 1 : 3, Sample{u16((size_t)x), 16}); break;
    case lx24RGB: v = {{s[x * 3 + 2], 8}, {s[x * 3 + 1], 8}, {s[x * 3], 8}}; break;
    case lx48RGB: v = {{u16((size_t)x * 3), 16}, {u16((size_t)x * 3 + 1), 16}, {u16((size_t)x * 3 + 2), 16}}; break;
    case lxCMYK:  // stored inverted: 255 is no ink
      for (int c = 0; c < 4; ++c) v.push_back({255 - s[x * 4 + c], 8});
      break;
    default: break;
  }
  if ((int)v.size() < channels && b.HasAlphaChannel())
    v.push_back({static_cast<const uint8_t*>(b.AlphaChannel()->GetScanline(y))[x], 8});
  return v;
}

TEST(TiffLayouts, EveryLayoutDecodesToTheSamplesImageMagickReads) {
  const std::string dir = TestTempDir();
  const int W = 37, H = 23;  // odd sizes: rows end inside a vector block
  const char* comps[] = {"none", "lzw:2", "zip:2", "packbits"};
  int checked = 0;
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    std::string name = l.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string src = dir + "/" + name + ".tif", srcP = dir + "/" + name + "_p.tif", raw = dir + "/" + name + ".raw";
    // Random alpha as well as colour, so that a swapped or misplaced sample shows.
    // The same noise (one seed, every channel its own) made contiguous and, where ImageMagick
    // can, planar.
    const std::string make = "convert -size " + std::to_string(W) + "x" + std::to_string(H) +
                             " xc:'srgb(128,128,128)' -alpha set -channel RGBA -seed 7 +noise Random +channel " + l.make +
                             " -compress none ";
    auto made = RunTool(make + "'" + src + "' && " + make + "-interlace plane '" + srcP + "' && convert '" + src +
                        "' -depth " + std::to_string(l.bits) + " -endian LSB " + l.dump + ":'" + raw + "'");
    ASSERT_EQ(made.status, 0) << made.err;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> ref((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t bytes = (size_t)l.bits / 8;
    ASSERT_EQ(ref.size(), (size_t)W * H * l.channels * bytes);
    auto refAt = [&](size_t i) { return bytes == 1 ? (int)ref[i] : ref[i * 2] | ref[i * 2 + 1] << 8; };
    for (const char* planar : {"contig", "separate"})
      for (const char* order : {"-L", "-B"})
        for (const char* comp : comps) {
          const bool sep = planar[0] == 's';
          if (sep && !l.planar) continue;
          const std::string v = dir + "/" + name + "_" + planar + order + "_" + comp + ".tif";
          SCOPED_TRACE(v);
          auto cp = RunTool(std::string("tiffcp ") + order + " -p " + planar + " -c " + comp + " '" + (sep ? srcP : src) + "' '" + v + "'");
          ASSERT_EQ(cp.status, 0) << cp.err;
          TLXBitmap bmp;
          TIOParams p;
          p.NativePixelFormat = l.native;
          std::string err;
          ASSERT_TRUE(DecodeFile(v, 0, bmp, &p, &err)) << err;
          ASSERT_EQ(bmp.Width(), W);
          ASSERT_EQ(bmp.Height(), H);
          int bad = 0;
          for (int y = 0; y < H && bad < 3; ++y)
            for (int x = 0; x < W && bad < 3; ++x) {
              const auto px = ourPixel(bmp, x, y, l.channels);
              ASSERT_EQ((int)px.size(), l.channels) << "pixel format " << (int)bmp.PixelFormat();
              for (int c = 0; c < l.channels; ++c) {
                int want = refAt(((size_t)y * W + x) * l.channels + c);
                if (px[c].bits == 8 && l.bits == 16) want >>= 8;
                if (px[c].value != want) {
                  ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << px[c].value << ", want " << want;
                  ++bad;
                }
              }
            }
          ++checked;
        }
  }
  EXPECT_EQ(checked, 168);
}

}  // namespace
