// GIF writing: files read back by ImageMagick, giftext and gifsicle with the pixels, delays,
// disposal, transparency and single looping block we wrote.
#include "test_tools.h"
#include "codecs/gif/gif_write.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

using namespace lxtest;

namespace {

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// occurs twice in "aaa". The tests use it to require that a line appears an exact number of times
// in a tool's listing.
int occurrences(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST(GifWrite, SingleFramesReadBackEqual) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  TempDir t;
  struct Case { int colours; bool interlaced; int bits; };
  // Each case asks for no more colours than its depth can index (200 in 8 bits, 16 in 4, 2 in 1),
  // which is what allows the comparisons below to demand zero differing pixels.
  for (Case c : {Case{200, false, 8}, Case{200, true, 8}, Case{16, false, 4}, Case{2, false, 1}}) {
    TLXBitmap pic;
    MakePicture(pic, 37, 29, c.colours);
    if (c.bits == 1)
      for (int y = 0; y < pic.Height(); ++y) {
        auto* r = static_cast<uint8_t*>(pic.GetScanline(y));
        // Black where x * y is a multiple of 5, which covers all of row 0 and column 0, and white
        // elsewhere: x = 2, y = 3 gives 6, so white. One memset fills all three channels of a
        // pixel, keeping the picture to two colours.
        for (int x = 0; x < pic.Width(); ++x) std::memset(r + x * 3, (x * y) % 5 ? 255 : 0, 3);
      }
    TIOParams p;
    p.BitsPerSample = c.bits;
    p.GIF_Interlaced = c.interlaced;
    p.GIF_Comments = {std::string(300, 'c'), "second"};  // a line above 255 bytes is split
    std::vector<uint8_t> out;
    std::string err;
    ASSERT_TRUE(Encode(fmtGIF, pic, p, out, &err)) << err;
    std::string path = t.File("s.gif");
    WriteBytes(path, out);
    auto im = MagickFrames(path, false);
    ASSERT_EQ(im.size(), 1u);
    EXPECT_EQ(CountDiff(ToRGBA(pic), im[0]), 0) << c.colours << " interlaced " << c.interlaced;
    TLXBitmap back;
    TIOParams bp;
    ASSERT_TRUE(Decode(fmtGIF, out, 0, back, bp, &err)) << err;
    EXPECT_EQ(CountDiff(ToRGBA(pic), ToRGBA(back)), 0);
    EXPECT_EQ(bp.GIF_Interlaced, c.interlaced);
    EXPECT_EQ(bp.BitsPerSample, c.bits);
    // The long comment may come back in several pieces, so the pieces are joined and compared as
    // one text of 306 characters, wherever the split fell.
    std::string all;
    for (auto& l : bp.GIF_Comments) all += l;
    EXPECT_EQ(all, std::string(300, 'c') + "second");
    if (HaveTool("giftext")) {
      std::string gt = Shell("giftext " + Q(path) + " 2>&1");
      EXPECT_NE(gt.find("GIF file terminated normally"), std::string::npos) << gt;
    }
  }
}

// A bitmap with alpha at 8 bits: 255 colours and index 255 transparent.
TEST(GifWrite, AlphaReservesTheLastIndex) {
  TLXBitmap pic;
  MakePicture(pic, 40, 30, 0);
  TLXBitmap* a = pic.AlphaChannel();
  // Rows 0 to 9 are fully transparent and rows 10 to 29 opaque. The two alpha checks below sample
  // the first pixel of row 0 and of row 20, one from each zone.
  for (int y = 0; y < 30; ++y) std::memset(static_cast<uint8_t*>(a->GetScanline(y)), y < 10 ? 0 : 255, 40);
  TIOParams p;
  std::vector<uint8_t> out;
  ASSERT_TRUE(Encode(fmtGIF, pic, p, out));
  TLXBitmap back;
  TIOParams bp;
  ASSERT_TRUE(Decode(fmtGIF, out, 0, back, bp));
  EXPECT_TRUE(bp.GIF_FlagTranspColor);
  ASSERT_TRUE(back.HasAlphaChannel());
  RGBAImage r = ToRGBA(back);
  EXPECT_EQ(r.px[3], 0);
  EXPECT_EQ(r.px[(size_t)(20 * 40) * 4 + 3], 255);
  if (HaveTool("giftext")) {
    TempDir t;
    WriteBytes(t.File("a.gif"), out);
    std::string gt = Shell("giftext " + Q(t.File("a.gif")));
    EXPECT_NE(gt.find("Transparent Index: 255"), std::string::npos) << gt;
    EXPECT_NE(gt.find("BitsPerPixel = 8"), std::string::npos);
  }
  // One bit with transparency takes two bits rather than losing the image.
  TIOParams one;
  // One bit gives two indices, and transparency takes one of them, leaving a single colour for the
  // picture. The file must therefore report two bits.
  one.BitsPerSample = 1;
  ASSERT_TRUE(Encode(fmtGIF, pic, one, out));
  ASSERT_TRUE(Decode(fmtGIF, out, 0, back, bp));
  EXPECT_EQ(bp.BitsPerSample, 2);
  EXPECT_TRUE(back.HasAlphaChannel());
}

TEST(GifWrite, AnimationKeepsDelaysDisposalTransparencyAndLoop) {
  TLXBitmap f0, f1, f2;
  MakePicture(f0, 30, 20, 50);
  MakePicture(f1, 10, 8, 7);
  // 12 × 6 is 72 pixels, so this frame cannot exceed a 256-colour palette and can be compared
  // exactly.
  MakePicture(f2, 12, 6, 0);
  TLXBitmap* a = f1.AlphaChannel();
  // Only this frame gets an alpha channel, which is why giftext must report transparency exactly
  // once.
  std::memset(static_cast<uint8_t*>(a->GetScanline(0)), 0, 10);
  VectorSource src;
  const int delays[] = {10, 20, 30};
  const TLXGIFAction acts[] = {ioGIF_DontRemove, ioGIF_DrawBackground, ioGIF_RestorePrev};
  TLXBitmap* bm[] = {&f0, &f1, &f2};
  for (int i = 0; i < 3; ++i) {
    TIOParams p;
    p.GIF_DelayTime = delays[i];
    p.GIF_Action = acts[i];
    // The offsets are (0,0), (5,3) and (10,6). The last frame ends at x = 22, y = 12, so all three
    // lie inside the 30 × 20 area of the first.
    p.GIF_XPos = i * 5;
    p.GIF_YPos = i * 3;
    // The same loop count goes into each frame's parameters, yet gifsicle must list it only once
    // for the file.
    p.GIF_LoopCount = 5;
    src.items.push_back({bm[i], p});
  }
  TLXMemoryStream s;
  TLXLocalProgress pr;
  ASSERT_TRUE(LXGIFWriteMulti(s, src, pr.rec)) << pr.error;
  std::vector<uint8_t> out = s.Bytes();
  TempDir t;
  std::string path = t.File("anim.gif");
  WriteBytes(path, out);
  for (int i = 0; i < 3; ++i) {
    TLXBitmap b;
    TIOParams p;
    // A raw load returns the frame as stored, at its own size, so it can be compared with the
    // source bitmap. The later ImageMagick check leaves this off and compares composed frames
    // instead.
    p.GIF_RAWLoad = true;
    ASSERT_TRUE(Decode(fmtGIF, out, i, b, p));
    EXPECT_EQ(p.GIF_DelayTime, delays[i]);
    EXPECT_EQ(p.GIF_Action, acts[i]);
    EXPECT_EQ(p.GIF_XPos, i * 5);
    EXPECT_EQ(p.GIF_LoopCount, 5);
    EXPECT_EQ(p.ImageCount, 3);
    EXPECT_EQ(CountDiff(ToRGBA(*bm[i]), ToRGBA(b)), 0) << i;
  }
  if (HaveTool("giftext")) {
    std::string gt = Shell("giftext " + Q(path));
    EXPECT_NE(gt.find("GIF file terminated normally"), std::string::npos);
    // The three actions correspond to GIF disposal codes 1, 2 and 3. Each frame uses a different
    // one, so each code must appear once.
    EXPECT_EQ(occurrences(gt, "Disposal Mode: 1"), 1);
    EXPECT_EQ(occurrences(gt, "Disposal Mode: 2"), 1);
    EXPECT_EQ(occurrences(gt, "Disposal Mode: 3"), 1);
    EXPECT_EQ(occurrences(gt, "DelayTime: 20"), 1);
    EXPECT_EQ(occurrences(gt, "Transparency on: yes"), 1);
  }
  if (HaveTool("gifsicle")) {
    // Standard error is merged into the output so that the search for "error" below also sees
    // gifsicle's diagnostics.
    std::string info = Shell("gifsicle --info " + Q(path) + " 2>&1");
    EXPECT_EQ(occurrences(info, "loop count 5"), 1) << info;
    EXPECT_EQ(occurrences(info, "+ image #"), 3) << info;
    EXPECT_EQ(info.find("error"), std::string::npos) << info;
  }
  if (HaveTool("convert")) {
    auto im = MagickFrames(path, true);
    ASSERT_EQ(im.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      TLXBitmap b;
      TIOParams p;
      ASSERT_TRUE(Decode(fmtGIF, out, i, b, p));
      EXPECT_EQ(CountDiff(ToRGBA(b), im[i]), 0) << i;
    }
  }
}

// Files re-encoded by gifsicle (optimised frames, fewer colours) compose as ImageMagick does.
TEST(GifWrite, GifsicleOptimisedFilesComposeLikeMagick) {
  if (!HaveTool("gifsicle")) GTEST_SKIP() << "gifsicle missing";
  TempDir t;
  std::string src = CorpusPath("gif/dispose_bgnd_transparency.gif");
  Shell("gifsicle -O2 --colors 64 " + Q(src) + " > " + Q(t.File("o.gif")) + " 2>/dev/null");
  auto data = ReadBytes(t.File("o.gif"));
  // The exit status of gifsicle is not read, so a failed run shows up here as an empty file.
  ASSERT_FALSE(data.empty());
  auto im = MagickFrames(t.File("o.gif"), true);
  for (int k = 0; k < (int)im.size(); ++k) {
    TLXBitmap b;
    TIOParams p;
    ASSERT_TRUE(Decode(fmtGIF, data, k, b, p));
    EXPECT_EQ(CountDiff(ToRGBA(b), im[k]), 0) << k;
  }
}

}  // namespace

namespace {
// Averages the squared error over red, green and blue only; every fourth byte is alpha and is
// skipped.
double psnr(const RGBAImage& a, const RGBAImage& b) {
  double se = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.px.size() && i < b.px.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = double(a.px[i]) - double(b.px[i]);
    se += d * d;
    ++n;
  }
  // If every sample is off by 5, the mean squared error is 25 and the result is 10 · log10(65025 /
  // 25), about 34.2 dB. Identical images would divide by zero, so they get 99.
  return n && se > 0 ? 10 * std::log10(255.0 * 255.0 * (double)n / se) : 99;
}
}  // namespace

// A photograph has far more than 256 colours: the GIF and PCX palettes (weighted median cut)
// stay within a decibel of ImageMagick's undithered 256 colours.
TEST(GifWrite, PhotographsKeepImageMagicksQuality) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  TempDir t;
  for (const char* name : {"jpeg/testorig.jpg", "jpeg/flower2_exif_xmp_iptc_icc_restart.jpg"}) {
    TLXBitmap photo;
    TIOParams jp;
    std::string err;
    ASSERT_TRUE(Decode(fmtJPEG, ReadBytes(CorpusPath(name)), 0, photo, jp, &err)) << err;
    ASSERT_EQ(photo.PixelFormat(), lx24RGB);
    const RGBAImage original = ToRGBA(photo);
    // ImageMagick starts from the pixels our JPEG reader produced, so differences between JPEG
    // decoders cannot affect the comparison of palettes.
    ASSERT_TRUE(WritePPM(t.File("o.ppm"), original));
    Shell("convert " + Q(t.File("o.ppm")) + " +dither -colors 256 " + Q(t.File("im.gif")));
    auto im = MagickFrames(t.File("im.gif"), false);
    ASSERT_EQ(im.size(), 1u);
    const double reference = psnr(original, im[0]);
    for (TIOFileType fmt : {fmtGIF, fmtPCX}) {
      TIOParams p;
      // Eight bits in one sample per pixel asks for an indexed image; PCX could otherwise hold
      // full colour in three planes and bypass the palette.
      p.BitsPerSample = 8;
      p.SamplesPerPixel = 1;
      std::vector<uint8_t> out;
      ASSERT_TRUE(Encode(fmt, photo, p, out, &err)) << err;
      TLXBitmap back;
      TIOParams bp;
      ASSERT_TRUE(Decode(fmt, out, 0, back, bp, &err)) << err;
      const double ours = psnr(original, ToRGBA(back));
      // One decibel allows a mean squared error about 26% above ImageMagick's: with a reference of
      // 35 dB, 34 dB still passes.
      EXPECT_GE(ours, reference - 1.0) << name << " format " << fmt << ": " << ours << " dB against " << reference;
    }
  }
}
