/*
 * Turns bitmaps into GIF files, for one image or a list. A bitmap is first prepared as palette
 * indexes with an optional transparent slot; the append functions then add header, control, image
 * and comment blocks to a byte vector, and the order of those calls is the order in the file. The
 * first image's palette becomes the global table and later images carry local ones. The stream is
 * written once, after everything is encoded, so an earlier failure or a cancelled list leaves no
 * partial file in it.
 */
#include "codecs/gif/gif_write.h"
#include "codecs/gif/gif_lzw.h"
#include "codecs/gif/palette_reduce.h"
#include "model/convert.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Low byte first, as GIF stores its numbers: 300 becomes 0x2C 0x01. Higher bits are dropped, so
// callers limit values to 65535.
void put16(std::vector<uint8_t>& o, int v) { o.push_back(uint8_t(v)); o.push_back(uint8_t(v >> 8)); }

// An alpha channel that is 255 everywhere counts as none, so no palette slot is given up for it.
bool hasTransparency(TLXBitmap& bmp) {
  TLXBitmap* a = bmp.AlphaChannelOpt();
  if (!a || a->IsEmpty()) return false;
  for (int y = 0; y < a->Height(); ++y) {
    auto* r = static_cast<const uint8_t*>(a->GetScanline(y));
    for (int x = 0; x < a->Width(); ++x) if (r[x] != 255) return true;
  }
  return false;
}

// Marks every pixel whose alpha is below 255 with the transparent index.
void applyAlpha(TLXBitmap& bmp, TLXGIFIndexed& out) {
  // Used only after hasTransparency returned true, so the channel exists. It is read with the
  // frame's width and height and must be at least that large.
  TLXBitmap* a = bmp.AlphaChannelOpt();
  for (int y = 0; y < out.height; ++y) {
    auto* r = static_cast<const uint8_t*>(a->GetScanline(y));
    uint8_t* o = out.index.data() + (size_t)y * out.width;
    for (int x = 0; x < out.width; ++x) if (r[x] != 255) o[x] = uint8_t(out.transIndex);
  }
}

}  // namespace

bool LXGIFPrepareFrame(TLXBitmap& bmp, const TIOParams& p, TLXGIFIndexed& out, std::string* why) {
  // Clears whatever the caller's object held, including an old transparent index that would
  // otherwise be taken as current.
  out = TLXGIFIndexed();
  if (bmp.IsEmpty()) { if (why) *why = "nothing to write: the bitmap is empty"; return false; }
  // Width and height are 16-bit fields in the file.
  if (bmp.Width() > 65535 || bmp.Height() > 65535) { if (why) *why = "GIF frames are at most 65535 pixels wide and high"; return false; }
  const int w = bmp.Width(), h = bmp.Height();
  out.width = w;
  out.height = h;
  int bits = p.BitsPerSample;
  if (bits < 1 || bits > 8) bits = 8;
  const bool alpha = hasTransparency(bmp);
  // One bit leaves no colour beside a transparent one: use two.
  if (bits == 1 && alpha) bits = 2;
  out.bits = bits;
  const int colours = 1 << bits;
  // With alpha the last slot is kept for transparency: 3 bits give 8 colours, of which 0..6 hold
  // image colours and 7 is transparent.
  const int usable = alpha ? colours - 1 : colours;
  out.index.assign((size_t)w * h, 0);

  if (bits == 1) {
    TLXBitmap conv;
    TLXBitmap* src = &bmp;
    if (bmp.PixelFormat() != lx1g) {
      // Two colours of any kind keep their colours; only more are reduced to black and white.
      TLXBitmap rgb;
      TLXBitmap* from = &bmp;
      if (bmp.PixelFormat() != lx24RGB && LXConvertTo(bmp, rgb, lx24RGB, lxThreshold)) from = &rgb;
      TLXReducedImage red;
      // Only an exact reduction is taken, so an image with more than two colours goes on to the
      // black and white conversion below.
      if (from->PixelFormat() == lx24RGB && LXReducePalette(*from, 2, nullptr, red) && red.exact) {
        out.index = std::move(red.index);
        for (size_t i = 0; i < red.palette.size() && i < 2; ++i) out.palette[i] = red.palette[i];
        // Leaving before the alpha step is right here, since a bitmap with transparency was raised
        // to 2 bits above.
        return true;
      }
    }
    if (bmp.PixelFormat() != lx1g) {
      if (!LXConvertTo(bmp, conv, lx1g, bmp.DefaultDitherMethod())) { if (why) *why = "cannot convert the image to 1 bit"; return false; }
      src = &conv;
    }
    for (int y = 0; y < h; ++y) {
      auto* r = static_cast<const uint8_t*>(src->GetScanline(y));
      uint8_t* o = out.index.data() + (size_t)y * w;
      // The leftmost pixel is the high bit: for x = 10, bit 5 of byte 1 is taken.
      for (int x = 0; x < w; ++x) o[x] = (r[x >> 3] >> (7 - (x & 7))) & 1;
    }
    out.palette[0] = TRGB{0, 0, 0};
    out.palette[1] = TRGB{255, 255, 255};
    return true;
  }

  bool done = false;
  if (bmp.PixelFormat() == lx8p) {
    int maxIdx = 0;
    for (int y = 0; y < h; ++y) {
      auto* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
      for (int x = 0; x < w; ++x) maxIdx = std::max<int>(maxIdx, r[x]);
    }
    // The bitmap's own palette is kept only if its highest used index leaves the transparent slot
    // free. At 4 bits index 15 is fine without alpha, but with alpha only 0..14 are usable and the
    // image is reduced again through RGB.
    if (maxIdx < usable) {
      for (int y = 0; y < h; ++y) std::memcpy(out.index.data() + (size_t)y * w, bmp.GetScanline(y), (size_t)w);
      for (int i = 0; i < usable; ++i) out.palette[i] = bmp.GetPalette(i);
      done = true;
    }
  } else if (bmp.PixelFormat() == lx1g && usable >= 2) {
    for (int y = 0; y < h; ++y) {
      auto* r = static_cast<const uint8_t*>(bmp.GetScanline(y));
      uint8_t* o = out.index.data() + (size_t)y * w;
      for (int x = 0; x < w; ++x) o[x] = (r[x >> 3] >> (7 - (x & 7))) & 1;
    }
    out.palette[0] = TRGB{0, 0, 0};
    out.palette[1] = TRGB{255, 255, 255};
    done = true;
  }
  if (!done) {
    TLXBitmap conv;
    TLXBitmap* src = &bmp;
    if (bmp.PixelFormat() != lx24RGB) {
      if (!LXConvertTo(bmp, conv, lx24RGB, bmp.DefaultDitherMethod())) { if (why) *why = "cannot convert the image to RGB"; return false; }
      src = &conv;
    }
    TLXReducedImage red;
    if (!LXReducePalette(*src, usable, alpha ? bmp.AlphaChannelOpt() : nullptr, red)) { if (why) *why = "cannot build a palette"; return false; }
    out.index = std::move(red.index);
    for (size_t i = 0; i < red.palette.size() && i < 256; ++i) out.palette[i] = red.palette[i];
  }
  if (alpha) {
    // Must follow the palette and index work above, because it overwrites the last palette entry
    // and the indexes of pixels that are not fully opaque.
    out.transIndex = colours - 1;
    out.palette[out.transIndex] = p.GIF_TranspColor;
    applyAlpha(bmp, out);
  }
  return true;
}

// Transparency taken from alpha wins. Otherwise, if the flag is set, the palette entry nearest to
// the wanted colour becomes transparent, even without an exact match, and with it every pixel
// using that index. -1 means none.
int LXGIFTransparentIndex(const TLXGIFIndexed& fr, const TIOParams& p) {
  if (fr.transIndex >= 0) return fr.transIndex;
  if (!p.GIF_FlagTranspColor) return -1;
  return LXNearestColor(fr.palette, 1 << fr.bits, p.GIF_TranspColor);
}

// Grows the declared screen until the frame fits: window width 50, offset 10 and frame width 100
// give 110. Negative offsets count as 0, as they do when the image descriptor is written.
void LXGIFScreenFor(const TIOParams& p, int w, int h, int& screenW, int& screenH) {
  screenW = std::min(65535, std::max(p.GIF_WinWidth, std::max(p.GIF_XPos, 0) + w));
  screenH = std::min(65535, std::max(p.GIF_WinHeight, std::max(p.GIF_YPos, 0) + h));
}

void LXGIFAppendHeader(std::vector<uint8_t>& o, const std::string& version, int screenW, int screenH,
                       const TLXGIFIndexed* global, int bgIndex) {
  // A version that is not six characters starting with GIF is replaced, which keeps the header at
  // its fixed length.
  std::string v = version.size() == 6 && version.compare(0, 3, "GIF") == 0 ? version : std::string("GIF89a");
  o.insert(o.end(), v.begin(), v.end());
  put16(o, screenW);
  put16(o, screenH);
  if (global) {
    int b = global->bits - 1;
    // Table flag, colour resolution and table size share one byte: 3 bits give b = 2 and 0xA2.
    o.push_back(uint8_t(0x80 | (b << 4) | b));
  } else {
    o.push_back(0x70);
  }
  o.push_back(uint8_t(global ? bgIndex : 0));
  o.push_back(0);
  if (global)
    for (int i = 0; i < (1 << global->bits); ++i) {
      o.push_back(global->palette[i].r);
      o.push_back(global->palette[i].g);
      o.push_back(global->palette[i].b);
    }
}

void LXGIFAppendLoop(std::vector<uint8_t>& o, int loopCount) {
  static const uint8_t head[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};
  o.insert(o.end(), head, head + sizeof head);
  // A count of 0 is kept; in this extension it means looping without end.
  put16(o, std::clamp(loopCount, 0, 65535));
  o.push_back(0);
}

void LXGIFAppendControl(std::vector<uint8_t>& o, int action, int delay, bool transparent, int transIndex) {
  o.push_back(0x21);
  o.push_back(0xF9);
  o.push_back(4);
  // Disposal sits above the transparency flag: action 2 with transparency gives 9.
  o.push_back(uint8_t(((action & 7) << 2) | (transparent ? 1 : 0)));
  put16(o, std::clamp(delay, 0, 65535));
  // Callers pass -1 when there is no transparent index; writing 0 then avoids storing it as 255.
  o.push_back(uint8_t(transparent ? transIndex : 0));
  o.push_back(0);
}

void LXGIFAppendImage(std::vector<uint8_t>& o, const TLXGIFIndexed& fr, int left, int top, bool interlaced, bool local) {
  o.push_back(0x2C);
  put16(o, std::clamp(left, 0, 65535));
  put16(o, std::clamp(top, 0, 65535));
  put16(o, fr.width);
  put16(o, fr.height);
  uint8_t packed = interlaced ? 0x40 : 0;
  // A local table of 8 bits gives 0x87, or 0xC7 when interlaced.
  if (local) packed |= uint8_t(0x80 | (fr.bits - 1));
  o.push_back(packed);
  if (local)
    for (int i = 0; i < (1 << fr.bits); ++i) {
      o.push_back(fr.palette[i].r);
      o.push_back(fr.palette[i].g);
      o.push_back(fr.palette[i].b);
    }
  const uint8_t* src = fr.index.data();
  std::vector<uint8_t> il;
  if (interlaced) {
    il.resize(fr.index.size());
    auto order = LXGIFInterlaceOrder(fr.height);
    // Stored row i comes from image row order[i], the reverse of the copy made when reading.
    for (int i = 0; i < fr.height; ++i)
      std::memcpy(il.data() + (size_t)i * fr.width, fr.index.data() + (size_t)order[i] * fr.width, (size_t)fr.width);
    src = il.data();
  }
  // Adds the code size byte and the terminator itself, so the next block can follow directly.
  LXLZWEncodeGIF(src, fr.index.size(), fr.bits, o);
}

void LXGIFAppendComments(std::vector<uint8_t>& o, const std::vector<std::string>& lines) {
  o.push_back(0x21);
  o.push_back(0xFE);
  for (const std::string& l : lines)
    for (size_t at = 0; at < l.size(); at += 255) {
      // A sub-block holds at most 255 bytes, so a line of 600 is split into 255, 255 and 90. An
      // empty line adds nothing, since a length of 0 would end the comment early.
      size_t n = std::min<size_t>(255, l.size() - at);
      o.push_back(uint8_t(n));
      o.insert(o.end(), l.begin() + at, l.begin() + at + n);
    }
  o.push_back(0);
}

void LXGIFAppendFrame(std::vector<uint8_t>& o, const TLXGIFIndexed& fr, const TIOParams& p, bool local) {
  int ti = LXGIFTransparentIndex(fr, p);
  // The control block applies to the image after it, so it must come first. It is written without
  // transparency too, because it also carries the delay and the disposal action.
  LXGIFAppendControl(o, p.GIF_Action, p.GIF_DelayTime, ti >= 0, ti);
  LXGIFAppendImage(o, fr, p.GIF_XPos, p.GIF_YPos, p.GIF_Interlaced, local);
}

bool GIFWriteFile(TLXStream& s, TLXBitmap& bmp, TIOParams& p, TProgressRec& pr) {
  try {
    TLXGIFIndexed fr;
    std::string why;
    if (!LXGIFPrepareFrame(bmp, p, fr, &why)) { pr.Fail(why); return false; }
    pr.Report(30);
    int sw, sh;
    LXGIFScreenFor(p, fr.width, fr.height, sw, sh);
    std::vector<uint8_t> o;
    o.reserve(fr.index.size() / 2 + 1024);
    // The transparent index is the last slot, so using it as the entry count keeps it out of the
    // search for the background colour.
    LXGIFAppendHeader(o, p.GIF_Version, sw, sh, &fr, LXNearestColor(fr.palette, fr.transIndex >= 0 ? fr.transIndex : 1 << fr.bits, p.GIF_Background));
    pr.Report(70);
    LXGIFAppendFrame(o, fr, p, false);
    if (!p.GIF_Comments.empty()) LXGIFAppendComments(o, p.GIF_Comments);
    o.push_back(0x3B);
    if (!s.WriteAll(o.data(), (int64_t)o.size())) { pr.Fail("cannot write the GIF file"); return false; }
    // Tells the caller that transparency was written even if it came from alpha alone; p stays
    // unchanged when writing fails.
    p.GIF_FlagTranspColor = fr.transIndex >= 0 || p.GIF_FlagTranspColor;
    pr.Report(100);
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory writing the GIF file", TLXResult::NoMemory);
    return false;
  }
}

bool LXGIFWriteMulti(TLXStream& s, TLXImageSource& src, TProgressRec& pr) {
  try {
    const int n = src.Count();
    if (n <= 0) { pr.Fail("nothing to write: the list is empty"); return false; }
    // Frames are collected apart from the header, because the screen size is known only after the
    // last image and the global table comes from the first.
    std::vector<uint8_t> body;
    TLXGIFIndexed first;
    TIOParams firstParams;
    int sw = 0, sh = 0;
    for (int i = 0; i < n; ++i) {
      TLXBitmap bmp;
      TIOParams p;
      if (!src.GetImage(i, bmp, p)) { pr.Fail("cannot get image " + std::to_string(i) + " of the list"); return false; }
      TLXGIFIndexed fr;
      std::string why;
      if (!LXGIFPrepareFrame(bmp, p, fr, &why)) { pr.Fail(why); return false; }
      int w, h;
      LXGIFScreenFor(p, fr.width, fr.height, w, h);
      sw = std::max(sw, w);
      sh = std::max(sh, h);
      if (i == 0) {
        LXGIFAppendFrame(body, fr, p, false);
        if (!p.GIF_Comments.empty()) LXGIFAppendComments(body, p.GIF_Comments);
        // Moved only after the frame has been appended, since the move empties fr.
        first = std::move(fr);
        firstParams = p;
      } else {
        LXGIFAppendFrame(body, fr, p, true);
      }
      // A false return from Report stops the work without a failure message, before anything
      // reaches the stream.
      if (!pr.Report(100.0 * (i + 1) / (n + 1))) return false;
    }
    std::vector<uint8_t> o;
    o.reserve(body.size() + 1024);
    int bg = LXNearestColor(first.palette, first.transIndex >= 0 ? first.transIndex : 1 << first.bits, firstParams.GIF_Background);
    LXGIFAppendHeader(o, "GIF89a", sw, sh, &first, bg);
    // Must stand before the first frame. A single image or a negative count gets no loop block.
    if (n > 1 && firstParams.GIF_LoopCount >= 0) LXGIFAppendLoop(o, firstParams.GIF_LoopCount);
    o.insert(o.end(), body.begin(), body.end());
    o.push_back(0x3B);
    if (!s.WriteAll(o.data(), (int64_t)o.size())) { pr.Fail("cannot write the GIF file"); return false; }
    pr.Report(100);
    return true;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory writing the GIF file", TLXResult::NoMemory);
    return false;
  }
}
