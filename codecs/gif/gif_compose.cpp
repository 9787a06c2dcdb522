/*
 * Builds the picture a viewer shows for a GIF frame by decoding colour indexes and painting them
 * on a 32-bit canvas that is kept between calls. LXGIFComposeFrame drives it: Compose brings the
 * calling thread's canvas to the wanted frame, then ToBitmap copies it out. Compose goes on from
 * the last frame drawn when the file's fingerprint and canvas size match and the wanted frame is
 * not an earlier one; otherwise it starts again at frame 0. A failure on the way clears the
 * composer, so that a half-built canvas is not reused.
 */
#include "codecs/gif/gif_compose.h"
#include "codecs/gif/gif_limits.h"
#include "codecs/gif/gif_read.h"
#include <algorithm>
#include "platform/memory.h"
#include <atomic>
#include <cstring>

void LXGIFCanvasSize(const TLXGIFFile& f, int& width, int& height) {
  width = f.screenWidth;
  height = f.screenHeight;
  if (!f.frames.empty()) {
    const TLXGIFFrame& fr = f.frames[0];
    if (width <= 0) width = fr.left + fr.width;
    if (height <= 0) height = fr.top + fr.height;
  }
}

uint64_t LXGIFFingerprint(const uint8_t* data, size_t size) {
  // The size is part of the seed and all bytes are read, so even a cache hit costs one pass over
  // the file. Equal values are taken to mean the same file.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
  size_t i = 0;
  // memcpy is used because data + i need not be aligned for a 64-bit read. 20 bytes give two
  // 8-byte steps, and the loop below takes the other four.
  for (; i + 8 <= size; i += 8) {
    uint64_t v;
    std::memcpy(&v, data + i, 8);
    h = (h ^ v) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
  return h;
}

void TLXGIFComposer::Clear() {
  fKey = 0;
  fFrame = -1;
  fCanvas.clear();
  fCanvas.shrink_to_fit();
  fSaved.clear();
  fIdx.clear();
}

TLXGIFComposer::Rect TLXGIFComposer::clipped(const TLXGIFFrame& fr) const {
  Rect r;
  // With a canvas 100 wide, a frame at left 90 and width 20 gives x 90, w 10; one at left 120
  // gives x 100, w 0.
  r.x = std::min(fr.left, fW);
  r.y = std::min(fr.top, fH);
  r.w = std::min(fr.left + fr.width, fW) - r.x;
  r.h = std::min(fr.top + fr.height, fH) - r.y;
  if (r.w < 0) r.w = 0;
  if (r.h < 0) r.h = 0;
  return r;
}

bool TLXGIFComposer::drawFrame(const uint8_t* data, size_t size, const TLXGIFFile& f, int j, std::string* why) {
  const TLXGIFFrame& fr = f.frames[j];
  Rect r = clipped(fr);
  if (fr.width <= 0 || fr.height <= 0) return true;  // nothing to draw
  // Decoding comes before the test for an empty rectangle, so damaged data is reported even for a
  // frame that lies outside the canvas.
  if (!LXGIFDecodeIndexes(data, size, fr, fIdx, why)) return false;
  if (r.w == 0 || r.h == 0) return true;
  const TLXGIFPalette& pal = LXGIFFramePalette(f, fr);
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i)
    lut[i] = 0xFF000000u | (uint32_t(pal.colors[i].r) << 16) | (uint32_t(pal.colors[i].g) << 8) | pal.colors[i].b;
  // -1 means no transparent colour; no byte index can equal it.
  const int ti = fr.transparent ? fr.transIndex : -1;
  for (int y = 0; y < r.h; ++y) {
    // Rows of fIdx are fr.width long even when the frame is cut at the right edge, so the step is
    // fr.width and not r.w.
    const uint8_t* s = fIdx.data() + (size_t)(r.y - fr.top + y) * fr.width + (r.x - fr.left);
    uint32_t* d = fCanvas.data() + (size_t)(r.y + y) * fW + r.x;
    if (ti < 0) {
      for (int x = 0; x < r.w; ++x) d[x] = lut[s[x]];
    } else {
      for (int x = 0; x < r.w; ++x) if (s[x] != ti) d[x] = lut[s[x]];
    }
  }
  return true;
}

bool TLXGIFComposer::Compose(const uint8_t* data, size_t size, const TLXGIFFile& f, int k, TProgressRec& pr) {
  if (k < 0 || k >= (int)f.frames.size()) { pr.Fail("GIF frame index out of range"); return false; }
  int cw, ch;
  LXGIFCanvasSize(f, cw, ch);
  std::string why;
  if (!LXGIFCheckCanvas(cw, ch, (int64_t)size, &why)) { pr.Fail(why, LXGIFCanvasResult(cw, ch, (int64_t)size)); return false; }
  uint64_t key = LXGIFFingerprint(data, size);
  int start = 0;
  // With frame 3 on the canvas, a request for 5 draws 4 and 5, a request for 3 draws nothing, and
  // a request for 2 starts over.
  if (key == fKey && fFrame >= 0 && fFrame <= k && cw == fW && ch == fH) {
    start = fFrame + 1;
  } else {
    // The cache is marked empty before anything else changes, so leaving early below cannot make a
    // later call trust the old canvas.
    fKey = 0;
    fFrame = -1;
    fW = cw;
    fH = ch;
    TRGB bg = f.hasGlobal ? f.global.colors[f.bgIndex] : TRGB{};
    fBackground = (uint32_t(bg.r) << 16) | (uint32_t(bg.g) << 8) | bg.b;  // alpha 0: transparent
    // The screen starts as the background colour: transparent when the first frame has a
    // transparent colour, opaque otherwise (as ImageMagick's coalescing does).
    if (!LXChargeLoadBudget((uint64_t)cw * ch * 4)) { pr.Fail("cannot allocate the GIF canvas", TLXResult::NoMemory); return false; }
    fCanvas.assign((size_t)cw * ch, f.frames[0].transparent ? fBackground : fBackground | 0xFF000000u);
    fSaved.clear();
    fSavedRect = Rect();
  }
  for (int j = start; j <= k; ++j) {
    // A frame's disposal waits until its successor is drawn. The canvas left after frame k
    // therefore still shows k itself, and the next call can go on from there.
    if (j > 0) {
      const TLXGIFFrame& pf = f.frames[j - 1];
      Rect r = clipped(pf);
      if (pf.disposal == ioGIF_DrawBackground) {
        for (int y = 0; y < r.h; ++y) std::fill_n(fCanvas.data() + (size_t)(r.y + y) * fW + r.x, r.w, fBackground);
      } else if (pf.disposal == ioGIF_RestorePrev) {
        const Rect& s = fSavedRect;
        // A frame wholly outside the canvas saved nothing (and the saved buffer has no storage).
        for (int y = 0; s.w > 0 && y < s.h; ++y)
          std::memcpy(fCanvas.data() + (size_t)(s.y + y) * fW + s.x, fSaved.data() + (size_t)y * s.w, (size_t)s.w * 4);
      }
    }
    const TLXGIFFrame& fr = f.frames[j];
    // The copy has to be taken after the previous frame's disposal and before this frame is drawn;
    // otherwise the wrong picture would come back later.
    if (fr.disposal == ioGIF_RestorePrev) {
      fSavedRect = clipped(fr);
      const Rect& s = fSavedRect;
      fSaved.resize((size_t)s.w * s.h);
      for (int y = 0; s.w > 0 && y < s.h; ++y)
        std::memcpy(fSaved.data() + (size_t)y * s.w, fCanvas.data() + (size_t)(s.y + y) * fW + s.x, (size_t)s.w * 4);
    }
    // An earlier frame that cannot be decoded leaves the canvas as it was; the wanted one fails.
    if (!drawFrame(data, size, f, j, &why) && j == k) {
      // The previous frame's disposal has already been applied, so the canvas no longer matches
      // fFrame and must not be continued from.
      fKey = 0;
      fFrame = -1;
      const TLXGIFFrame& fr = f.frames[k];
      pr.Fail(why, LXGIFFrameResult(fr.width, fr.height, std::max<int64_t>(fr.end - fr.dataStart, 0)));
      return false;
    }
    fKey = key;
    fFrame = j;
    // Progress runs from 30 to 70 here: drawing four frames reports 40, 50, 60 and 70. A single
    // frame reports nothing, and a cancel drops the cache.
    if (k > start && !pr.Report(30 + 40.0 * (j - start + 1) / (k - start + 1))) { fKey = 0; fFrame = -1; return false; }
  }
  return true;
}

bool TLXGIFComposer::ToBitmap(TLXBitmap& bmp) const {
  if (!bmp.Allocate(fW, fH, lx24RGB)) return false;
  bmp.RemoveAlphaChannel();
  const int w = fW;
  // One pass: colours into the bitmap, alpha into a scratch plane kept only when needed.
  static thread_local std::vector<uint8_t> alpha;
  alpha.resize(fCanvas.size());
  // The AND of all pixels keeps 0xFF in its top byte only if every alpha is 0xFF.
  uint32_t all = 0xFFFFFFFFu;
  for (int y = 0; y < fH; ++y) {
    const uint32_t* __restrict s = fCanvas.data() + (size_t)y * w;
    auto* __restrict d = static_cast<uint8_t*>(bmp.GetScanline(y));
    uint8_t* __restrict ad = alpha.data() + (size_t)y * w;
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      uint32_t p0 = s[x], p1 = s[x + 1], p2 = s[x + 2], p3 = s[x + 3];
      all &= p0 & p1 & p2 & p3;
      // Packs four pixels into 12 bytes in blue, green, red order, which relies on a little-endian
      // machine. 0xFF112233 followed by 0xFF445566 makes the first word 0x66112233, stored as 33
      // 22 11 66.
      uint32_t o[3] = {(p0 & 0xFFFFFFu) | (p1 << 24), ((p1 >> 8) & 0xFFFFu) | (p2 << 16), ((p2 >> 16) & 0xFFu) | (p3 << 8)};
      std::memcpy(d + x * 3, o, 12);
      ad[x] = uint8_t(p0 >> 24); ad[x + 1] = uint8_t(p1 >> 24); ad[x + 2] = uint8_t(p2 >> 24); ad[x + 3] = uint8_t(p3 >> 24);
    }
    for (; x < w; ++x) {
      uint32_t v = s[x];
      all &= v;
      d[x * 3] = uint8_t(v);
      d[x * 3 + 1] = uint8_t(v >> 8);
      d[x * 3 + 2] = uint8_t(v >> 16);
      ad[x] = uint8_t(v >> 24);
    }
  }
  if ((all >> 24) != 0xFF) {
    TLXBitmap* a = bmp.AlphaChannel();
    for (int y = 0; y < fH; ++y) std::memcpy(a->GetScanline(y), alpha.data() + (size_t)y * w, (size_t)w);
    a->SetFull(false);
  }
  return true;
}

namespace {
std::atomic<bool> gCacheOn{true};
}

// The switch is shared by all threads but frees nothing itself; each thread clears its own
// composer at its next LXGIFComposeFrame.
void LXGIFSetFrameCache(bool enabled) { gCacheOn = enabled; }

bool LXGIFComposeFrame(const uint8_t* data, size_t size, const TLXGIFFile& f, int k, TLXBitmap& bmp, TProgressRec& pr) {
  // One composer per thread needs no lock. It holds on to the last canvas until it is cleared or
  // the thread ends.
  static thread_local TLXGIFComposer composer;
  if (!gCacheOn) composer.Clear();
  if (!composer.Compose(data, size, f, k, pr)) { composer.Clear(); return false; }
  if (!composer.ToBitmap(bmp)) { composer.Clear(); pr.Fail("cannot allocate the GIF canvas", TLXResult::NoMemory); return false; }
  return true;
}
