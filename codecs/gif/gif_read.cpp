/*
 * Loads a GIF into memory, parses its blocks and turns one chosen frame into a bitmap plus
 * parameters. The parsed structure holds offsets, not pixels, so the loaded bytes must live as
 * long as it is used for decoding. A frame is either decoded alone, from indexes through its
 * palette to a bitmap, or handed to the composer when it has to be drawn on the logical screen.
 * Parameters are filled before any pixels are decoded, which lets header-only calls stop early.
 * Running out of memory is caught at the public entry points and reported as a failure.
 */
#include "codecs/gif/gif_read.h"
#include "codecs/gif/gif_compose.h"
#include "codecs/gif/gif_limits.h"
#include "codecs/gif/gif_lzw.h"
#include <algorithm>
#include <cstring>
#include <new>

bool TLXGIFBytes::Load(TLXStream& s) {
  int64_t pos = s.Position();
  int64_t n = s.Remaining();
  // A memory stream is borrowed without copying, so it must outlive this object and keep its
  // buffer unchanged.
  if (auto* ms = dynamic_cast<TLXMemoryStream*>(&s)) {
    data = ms->Data() + pos;
    size = (size_t)n;
    return true;
  }
  own.resize((size_t)n);
  if (n > 0 && s.Read(own.data(), n) != n) return false;
  // data points into own, so a copy of this object would still point at the original's buffer.
  data = own.data();
  size = own.size();
  return true;
}

// What kind of failure a frame that cannot be decoded is (invalid unless its size says more).
static TLXResult frameResult(const TLXGIFFrame& fr) {
  // The byte count includes the code size byte and the block lengths, the same measure
  // LXGIFDecodeIndexes checks, so both reach the same verdict.
  return LXGIFFrameResult(fr.width, fr.height, std::max<int64_t>(fr.end - fr.dataStart, 0));
}

bool LXGIFDecodeIndexes(const uint8_t* data, size_t size, const TLXGIFFrame& fr, std::vector<uint8_t>& idx, std::string* why) {
  if (fr.width <= 0 || fr.height <= 0) { if (why) *why = "GIF frame has no pixels"; return false; }
  int64_t bytes = std::max<int64_t>(fr.end - fr.dataStart, 0);
  // Must come before the index buffer is sized, since width and height are taken from the file.
  if (!LXGIFCheckFrame(fr.width, fr.height, bytes, why)) return false;
  std::vector<uint8_t> codes;
  int minCode = 0;
  LXGIFGatherData(data, size, fr, codes, minCode);
  // Up to 8 the root codes are 0..255 and fit the byte-sized indexes.
  if (minCode < 1 || minCode > 8) { if (why) *why = "GIF frame has an invalid LZW code size"; return false; }
  const size_t total = (size_t)fr.width * (size_t)fr.height;
  // A stream that stops early is still accepted if it produced something, so the buffer is filled
  // with 0 first instead of keeping the caller's old contents.
  idx.assign(total, 0);
  TLXLZWDecodeResult r;
  if (fr.interlaced) {
    std::vector<uint8_t> linear(total, 0);
    r = LXLZWDecode(codes.data(), codes.size(), minCode, linear.data(), total);
    auto order = LXGIFInterlaceOrder(fr.height);
    for (int i = 0; i < fr.height; ++i)
      std::memcpy(idx.data() + (size_t)order[i] * fr.width, linear.data() + (size_t)i * fr.width, (size_t)fr.width);
  } else {
    r = LXLZWDecode(codes.data(), codes.size(), minCode, idx.data(), total);
  }
  // Only a total failure is refused; a partly decoded frame counts as success.
  if (r.produced == 0) { if (why) *why = "GIF frame data cannot be decoded"; return false; }
  return true;
}

void LXGIFFillParams(const TLXGIFFile& f, int k, TIOParams& p) {
  // k is not checked here; callers must have compared it with the number of frames.
  const TLXGIFFrame& fr = f.frames[k];
  const TLXGIFPalette& pal = LXGIFFramePalette(f, fr);
  p.GIF_Version = f.version;
  p.GIF_WinWidth = f.screenWidth;
  p.GIF_WinHeight = f.screenHeight;
  p.GIF_Ratio = f.aspect;
  p.GIF_Background = f.hasGlobal ? f.global.colors[f.bgIndex] : TRGB{};
  p.GIF_Comments = f.comments;
  p.GIF_LoopCount = f.loopCount;
  p.ImageCount = p.GIF_ImageCount = (int)f.frames.size();
  p.ImageIndex = p.GIF_ImageIndex = k;
  p.GIF_XPos = fr.left;
  p.GIF_YPos = fr.top;
  p.GIF_DelayTime = fr.delay;
  p.GIF_FlagTranspColor = fr.transparent;
  // The colour comes from the palette this frame draws with, so the same index can give different
  // colours in different frames.
  p.GIF_TranspColor = fr.transparent ? pal.colors[fr.transIndex] : TRGB{};
  p.GIF_Interlaced = fr.interlaced;
  // Disposal values above 3 have no action of their own and are read as 0.
  p.GIF_Action = TLXGIFAction(fr.disposal <= 3 ? fr.disposal : 0);
  int bits = LXGIFFrameBits(f, fr);
  p.BitsPerSample = bits;
  p.SamplesPerPixel = 1;
  // The map has the full power of two, not just the stored entries: 3 bits give 8 colours.
  p.ColorMap.assign(pal.colors, pal.colors + (1 << bits));
  p.ColorMapCount = 1 << bits;
  p.Width = p.OriginalWidth = fr.width;
  p.Height = p.OriginalHeight = fr.height;
  // GIF stores no resolution, so a fixed value is reported.
  p.DpiX = p.DpiY = 300;
}

namespace {

// Builds the bitmap of one frame alone from its indexes.
bool frameToBitmap(const TLXGIFFile& f, const TLXGIFFrame& fr, const std::vector<uint8_t>& idx, bool native,
                   bool ignoreAlpha, TLXBitmap& bmp, TProgressRec& pr) {
  const TLXGIFPalette& pal = LXGIFFramePalette(f, fr);
  const int bits = LXGIFFrameBits(f, fr);
  const int w = fr.width, h = fr.height;
  // A one-bit bitmap has no palette here, so it serves only black at 0 and white at 1. Two other
  // colours, or the same two swapped, take the palette or RGB format.
  const bool bilevel = bits == 1 && pal.colors[0] == TRGB{0, 0, 0} && pal.colors[1] == TRGB{255, 255, 255};
  TLXPixelFormat pf = bilevel ? lx1g : native ? lx8p : lx24RGB;
  if (!bmp.Allocate(w, h, pf)) { pr.Fail("cannot allocate the GIF frame", TLXResult::NoMemory); return false; }
  if (pf == lx8p) {
    for (int i = 0; i < 256; ++i) bmp.SetPalette(i, pal.colors[i]);
    bmp.SetPaletteUsed(1 << bits);
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = idx.data() + (size_t)y * w;
    auto* d = static_cast<uint8_t*>(bmp.GetScanline(y));
    if (pf == lx1g) {
      std::memset(d, 0, (size_t)bmp.RowLen());
      // Pixels are packed from the high bit down: x = 10 sets 0x20 in byte 1. The row was cleared
      // first because bits are only ever set.
      for (int x = 0; x < w; ++x) if (s[x] & 1) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
    } else if (pf == lx8p) {
      std::memcpy(d, s, (size_t)w);
    } else {
      for (int x = 0; x < w; ++x) {
        const TRGB& c = pal.colors[s[x]];
        d[x * 3] = c.b; d[x * 3 + 1] = c.g; d[x * 3 + 2] = c.r;
      }
    }
  }
  // The bitmap may be reused by the caller, so alpha left from an earlier image must go.
  bmp.RemoveAlphaChannel();
  if (fr.transparent && !ignoreAlpha) {
    TLXBitmap* a = bmp.AlphaChannel();
    bool any = false;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = idx.data() + (size_t)y * w;
      auto* d = static_cast<uint8_t*>(a->GetScanline(y));
      for (int x = 0; x < w; ++x) {
        bool t = s[x] == fr.transIndex;
        d[x] = t ? 0 : 255;
        any |= t;
      }
    }
    // A declared transparent index that no pixel uses leaves the bitmap without an alpha channel.
    if (!any) bmp.RemoveAlphaChannel();
    else a->SetFull(false);
  }
  return true;
}

// bytes and f belong to the caller because later decoding needs both: f gives the ranges and bytes
// the memory they refer to.
bool loadAndParse(TLXStream& s, TLXGIFBytes& bytes, TLXGIFFile& f, TProgressRec& pr) {
  if (!bytes.Load(s)) { pr.Fail("cannot read the GIF stream"); return false; }
  std::string why;
  if (!LXGIFParse(bytes.data, bytes.size, f, &why)) { pr.Fail(why); return false; }
  return true;
}

}  // namespace

bool GIFReadFrame(TLXStream& s, TLXBitmap& bmp, int index, int& frameCount, bool ignoreAlpha, bool paramsOnly,
                  TProgressRec& pr, TIOParams& params) {
  frameCount = 0;
  try {
    TLXGIFBytes bytes;
    TLXGIFFile f;
    if (!loadAndParse(s, bytes, f, pr)) return false;
    // Set before the index is tested, so a caller with an index out of range still learns the
    // count.
    frameCount = (int)f.frames.size();
    if (frameCount == 0) { pr.Fail("the GIF file holds no image"); return false; }
    if (index < 0 || index >= frameCount) { pr.Fail("GIF frame index out of range"); return false; }
    LXGIFFillParams(f, index, params);
    if (paramsOnly) return true;
    pr.Report(30);
    std::vector<uint8_t> idx;
    std::string why;
    // The kind of failure is worked out from the frame's size and data length, so too little data
    // is reported apart from other damage.
    if (!LXGIFDecodeIndexes(bytes.data, bytes.size, f.frames[index], idx, &why)) { pr.Fail(why, frameResult(f.frames[index])); return false; }
    pr.Report(70);
    if (!frameToBitmap(f, f.frames[index], idx, params.NativePixelFormat, ignoreAlpha, bmp, pr)) return false;
    pr.Report(100);
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory reading the GIF file", TLXResult::NoMemory);
    return false;
  }
}

namespace {

// The parameters of frame k as read: a frame of a composition has the screen's size.
bool headerParams(const TLXGIFFile& f, int k, size_t fileBytes, TIOParams& params, bool& alone, std::string& why,
                  TLXResult& kind) {
  const bool raw = params.GIF_RAWLoad;
  LXGIFFillParams(f, k, params);
  int cw = 0, ch = 0;
  LXGIFCanvasSize(f, cw, ch);
  const TLXGIFFrame& fr = f.frames[k];
  // One frame that fills the screen by itself is its own composition.
  alone = raw || (f.frames.size() == 1 && fr.left == 0 && fr.top == 0 && fr.width == cw && fr.height == ch);
  if (!alone) {
    // Composition allocates the whole screen, which is bounded by the size of the whole file and
    // not by one frame's data.
    if (!LXGIFCheckCanvas(cw, ch, (int64_t)fileBytes, &why)) {
      kind = LXGIFCanvasResult(cw, ch, (int64_t)fileBytes);
      return false;
    }
    params.Width = params.OriginalWidth = cw;
    params.Height = params.OriginalHeight = ch;
    // The composed bitmap covers the screen, so the frame's own offset is already used up in it.
    params.GIF_XPos = params.GIF_YPos = 0;
    params.GIF_Action = ioGIF_DrawBackground;
  }
  return true;
}

}  // namespace

bool LXGIFReadHeaders(TLXStream& s, std::vector<TIOParams>& out, TProgressRec& pr) {
  try {
    TLXGIFBytes bytes;
    TLXGIFFile f;
    if (!loadAndParse(s, bytes, f, pr)) return false;
    if (f.frames.empty()) { pr.Fail("the GIF file holds no image"); return false; }
    // Entries already in out keep their GIF_RAWLoad, which headerParams reads to choose between
    // frame size and screen size.
    out.resize(f.frames.size());
    for (size_t k = 0; k < f.frames.size(); ++k) {
      bool alone;
      std::string why;
      TLXResult kind = TLXResult::Invalid;
      // One refused frame fails the whole call, though out may already hold parameters of earlier
      // frames.
      if (!headerParams(f, (int)k, bytes.size, out[k], alone, why, kind)) { pr.Fail(why, kind); return false; }
    }
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory reading the GIF file", TLXResult::NoMemory);
    return false;
  }
}

bool LXGIFRead(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr, bool paramsOnly) {
  try {
    TLXGIFBytes bytes;
    TLXGIFFile f;
    if (!loadAndParse(s, bytes, f, pr)) return false;
    const int count = (int)f.frames.size();
    if (count == 0) { pr.Fail("the GIF file holds no image"); return false; }
    const int k = params.ImageIndex;
    if (k < 0 || k >= count) { pr.Fail("GIF frame index out of range"); return false; }
    bool alone = false;
    std::string hwhy;
    TLXResult kind = TLXResult::Invalid;
    // Runs before the paramsOnly exit, so a header-only read refuses an oversized screen too.
    if (!headerParams(f, k, bytes.size, params, alone, hwhy, kind)) { pr.Fail(hwhy, kind); return false; }
    const TLXGIFFrame& fr = f.frames[k];
    if (paramsOnly) return true;
    pr.Report(30);
    if (alone) {
      std::vector<uint8_t> idx;
      std::string why;
      if (!LXGIFDecodeIndexes(bytes.data, bytes.size, fr, idx, &why)) { pr.Fail(why, frameResult(fr)); return false; }
      pr.Report(70);
      if (!frameToBitmap(f, fr, idx, params.NativePixelFormat, false, bmp, pr)) return false;
    } else {
      if (!LXGIFComposeFrame(bytes.data, bytes.size, f, k, bmp, pr)) return false;
      // Replaces the frame's own flag: after composition, transparency depends on what is left
      // uncovered on the screen as well as on this frame.
      params.GIF_FlagTranspColor = bmp.HasAlphaChannel();
    }
    pr.Report(100);
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory reading the GIF file", TLXResult::NoMemory);
    return false;
  }
}

int LXGIFCount(TLXStream& s) {
  try {
    TLXGIFBytes bytes;
    // Failures give 0 without a reason, the same answer as for a file with no frames.
    if (!bytes.Load(s)) return 0;
    TLXGIFFile f;
    if (!LXGIFParse(bytes.data, bytes.size, f, nullptr)) return 0;
    return (int)f.frames.size();
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
