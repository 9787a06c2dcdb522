// The renderer: a block copy when nothing needs processing, else per-format row
// fetchers through column/row lookup tables, adjustments, operation and alpha.
#include "model/render.h"
#include "model/bitmap.h"
#include "model/convert.h"
#include "model/convert_rows.h"
#include "model/render_internal.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// The target only borrows bits, so the buffer must outlive it. Stride is signed and Row multiplies
// it by y, so a bottom-up buffer works when bits points at the row shown on top and stride is
// negative.
TLXRenderTarget TLXRenderTarget::Memory(uint8_t* bits, int width, int height, ptrdiff_t stride, int bpp) {
  TLXRenderTarget t;
  t.Bits = bits;
  t.Width = width;
  t.Height = height;
  t.Stride = stride;
  t.BytesPerPixel = bpp;
  return t;
}

TLXRenderTarget TLXRenderTarget::Of(TLXBitmap& bmp) {
  TLXRenderTarget t;
  if (bmp.IsEmpty() || (bmp.PixelFormat() != lx24RGB && bmp.PixelFormat() != lx32RGB)) return t;
  t.Bitmap = &bmp;
  t.Width = bmp.Width();
  t.Height = bmp.Height();
  t.BytesPerPixel = bmp.PixelFormat() == lx24RGB ? 3 : 4;
  return t;
}

uint8_t* TLXRenderTarget::Row(int y) const {
  if (y < 0 || y >= Height) return nullptr;
  if (Bitmap) return static_cast<uint8_t*>(Bitmap->GetScanline(y));
  return Bits + (ptrdiff_t)y * Stride;
}

namespace {

// ---- Per-format row fetchers: n source pixels at columns xl[] to b, g, r bytes.

struct FetchCtx {
  // Points into the vector handed to prepareFetch, so that vector has to outlive the fetch calls.
  const TRGB* palette = nullptr;
  uint8_t lut8[256];             // lx8g: display window or identity
  std::vector<uint8_t> lut16;    // lx16g: display window or high byte
  double black = 0, white = 0;   // lx32f display window (equal: none)
  std::shared_ptr<const TLXCMYKTransforms> cms;
};
using FetchFn = void (*)(const uint8_t* row, const int* xl, int n, uint8_t* out, const FetchCtx& c);

inline uint16_t ld16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void put(uint8_t* o, uint8_t v) { o[0] = o[1] = o[2] = v; }

void fetch1g(const uint8_t* s, const int* xl, int n, uint8_t* o, const FetchCtx&) {
  // The leftmost pixel is the highest bit of a byte: column 10 is byte 1, mask 0x20.
  for (int i = 0; i < n; ++i, o += 3) put(o, (s[xl[i] >> 3] & (0x80 >> (xl[i] & 7))) ? 255 : 0);
}
void fetch8p(const uint8_t* s, const int* xl, int n, uint8_t* o, const FetchCtx& c) {
  for (int i = 0; i < n; ++i, o += 3) { TRGB p = c.palette[s[xl[i]]]; o[0] = p.b; o[1] = p.g; o[2] = p.r; }
}
void fetch8g(const uint8_t* s, const int* xl, int n, uint8_t* o, const FetchCtx& c) {
  for (int i = 0; i < n; ++i, o += 3) put(o, c.lut8[s[xl[i]]]);
}
void fetch16g(const uint8_t* s, const int* xl, int n, uint8_t* o, const FetchCtx& c) {
  for (int i = 0; i < n; ++i, o += 3) put(o, c.lut16[ld16(s + 2 * xl[i])]);
}
void fetch24(const uint8_t* s, const int* xl, int n, uint8_t* o, const FetchCtx&) {
  for (int i = 0; i < n; ++i, o += 3) std::memcpy(o, s + 3 * xl[i], 3);
}
void fetch32(const uint8_t* s, const int* xl, int n, uint8_t* o, const FetchCtx&) {
  for (int i = 0; i < n; ++i, o += 3) std::memcpy(o, s + 4 * xl[i], 3);
}
void fetch48(const uint8_t* s, const int* xl, int n, uint8_t* o, const FetchCtx&) {
  for (int i = 0; i < n; ++i, o += 3) {
    const uint8_t* p = s + 6 * xl[i];
    o[0] = uint8_t(ld16(p + 4) >> 8); o[1] = uint8_t(ld16(p + 2) >> 8); o[2] = uint8_t(ld16(p) >> 8);
  }
}
void fetch32f(const uint8_t* s, const int* xl, int n, uint8_t* o, const FetchCtx& c) {
  const bool win = c.black != c.white;
  for (int i = 0; i < n; ++i, o += 3) {
    float v;
    std::memcpy(&v, s + 4 * xl[i], 4);
    uint8_t g;
    // Without a window 0 to 1 maps to 0 to 255, truncated, so 0.5 gives 127. The test is written
    // !(v > 0) so that NaN also becomes 0.
    if (win) g = (uint8_t)LXDisplayWindow(v, c.black, c.white, 255);
    else g = !(v > 0) ? 0 : v >= 1 ? 255 : (uint8_t)(v * 255.0f);
    put(o, g);
  }
}
void fetchCMYK(const uint8_t* s, const int* xl, int n, uint8_t* o, const FetchCtx& c) {
  // ToRGB works on one packed run, so the selected pixels are gathered first; xl can skip or
  // repeat columns. Without a transform, the fallback below multiplies each ink by the fourth
  // component, with 255 meaning no ink: 200 and 128 give 100.
  if (c.cms) {
    std::vector<uint8_t> k((size_t)n * 4);
    for (int i = 0; i < n; ++i) std::memcpy(&k[4 * i], s + 4 * xl[i], 4);
    c.cms->ToRGB(k.data(), o, n, 3);
    return;
  }
  for (int i = 0; i < n; ++i, o += 3) {
    const uint8_t* p = s + 4 * xl[i];
    o[0] = uint8_t(p[3] * p[2] / 255); o[1] = uint8_t(p[3] * p[1] / 255); o[2] = uint8_t(p[3] * p[0] / 255);
  }
}
void fetchLab(const uint8_t* s, const int* xl, int n, uint8_t* o, const FetchCtx&) {
  for (int i = 0; i < n; ++i, o += 3) {
    TCIELab l;
    std::memcpy(&l, s + 3 * xl[i], 3);
    TRGB c = LXLabToColor(l);
    o[0] = c.b; o[1] = c.g; o[2] = c.r;
  }
}

FetchFn fetcherFor(TLXPixelFormat pf) {
  switch (pf) {
    case lx1g: return fetch1g;
    case lx8p: return fetch8p;
    case lx8g: return fetch8g;
    case lx16g: return fetch16g;
    case lx24RGB: return fetch24;
    case lx32f: return fetch32f;
    case lxCMYK: return fetchCMYK;
    case lx48RGB: return fetch48;
    case lxCIELab: return fetchLab;
    case lx32RGB: return fetch32;
    default: return nullptr;
  }
}

// These formats take the display window while fetching, on the stored sample values. The others,
// lx1g and lx8p included, take it later through the adjustment tables of renderGeneral.
bool isGraySource(TLXPixelFormat pf) { return pf == lx8g || pf == lx16g || pf == lx32f; }

void prepareFetch(const TLXBitmap& src, FetchCtx& c, bool window, std::vector<TRGB>& pal) {
  // Equal values mean no window, so passing false for window selects the plain conversion:
  // identity for lx8g, the high byte for lx16g.
  const double B = window ? src.BlackValue() : 0, W = window ? src.WhiteValue() : 0;
  switch (src.PixelFormat()) {
    case lx8p:
      pal.resize(256);
      for (int i = 0; i < 256; ++i) pal[i] = src.GetPalette(i);
      c.palette = pal.data();
      break;
    case lx8g:
      for (int v = 0; v < 256; ++v) c.lut8[v] = B == W ? uint8_t(v) : (uint8_t)LXDisplayWindow(v, B, W, 255);
      break;
    case lx16g:
      c.lut16.resize(65536);
      for (int v = 0; v < 65536; ++v) c.lut16[v] = B == W ? uint8_t(v >> 8) : (uint8_t)LXDisplayWindow(v, B, W, 255);
      break;
    case lx32f: c.black = B; c.white = W; break;
    case lxCMYK: c.cms = LXCMYKProfileTransforms(); break;
    default: break;
  }
}

// ---- Geometry

struct Plan {
  TLXRenderRect S, D;        // source rectangle (inside the image), destination rectangle
  int x0, x1, y0, y1;  // destination pixels to touch: [x0, x1) × [y0, y1)
};

bool makePlan(const TLXBitmap& src, const TLXRenderTarget& dst, const TLXRenderOptions& o, Plan& p) {
  TLXRenderRect S = o.Src;
  // A negative size selects the whole extent and discards the given offset. A size of zero is not
  // replaced and ends in the false return below.
  if (S.W < 0) { S.X = 0; S.W = src.Width(); }
  if (S.H < 0) { S.Y = 0; S.H = src.Height(); }
  // The source rectangle is clipped to the image.
  int sx0 = std::max(S.X, 0), sy0 = std::max(S.Y, 0);
  int sx1 = (int)std::min<int64_t>((int64_t)S.X + S.W, src.Width());
  int sy1 = (int)std::min<int64_t>((int64_t)S.Y + S.H, src.Height());
  if (sx1 <= sx0 || sy1 <= sy0) return false;
  TLXRenderRect D = o.Dst;
  // A negative size gives one-to-one drawing of the clipped source. An explicit size is kept as it
  // is, so a source cut by the clip is stretched over the whole destination rectangle.
  if (D.W < 0) D.W = sx1 - sx0;
  if (D.H < 0) D.H = sy1 - sy0;
  if (D.W <= 0 || D.H <= 0) return false;
  p.S = TLXRenderRect{sx0, sy0, sx1 - sx0, sy1 - sy0};
  p.D = D;
  // Clipping narrows only the touched range, while p.D keeps its full size and position. The
  // lookup tables are built for all of D, so an update of a small area samples the same source
  // pixels as a full draw.
  int64_t x0 = std::max<int64_t>(D.X, 0), y0 = std::max<int64_t>(D.Y, 0);
  int64_t x1 = std::min<int64_t>((int64_t)D.X + D.W, dst.Width), y1 = std::min<int64_t>((int64_t)D.Y + D.H, dst.Height);
  if (o.Update.W >= 0 && o.Update.H >= 0) {
    x0 = std::max<int64_t>(x0, o.Update.X);
    y0 = std::max<int64_t>(y0, o.Update.Y);
    x1 = std::min<int64_t>(x1, (int64_t)o.Update.X + o.Update.W);
    y1 = std::min<int64_t>(y1, (int64_t)o.Update.Y + o.Update.H);
  }
  if (x1 <= x0 || y1 <= y0) return false;
  p.x0 = (int)x0; p.x1 = (int)x1; p.y0 = (int)y0; p.y1 = (int)y1;
  return true;
}

// Nearest neighbour: destination i samples the source pixel under its centre.
void buildLUT(std::vector<int>& lut, int dstN, int srcStart, int srcN) {
  lut.resize(dstN);
  // Scaling 4 columns to 2 picks columns 1 and 3; scaling 2 columns to 4 gives 0 0 1 1. The
  // numerator stays below 2 * dstN * srcN, so the result is always inside the source rectangle.
  for (int i = 0; i < dstN; ++i) lut[i] = srcStart + (int)(((2 * (int64_t)i + 1) * srcN) / (2 * (int64_t)dstN));
}

// A caller's table is kept when it fits; anything else is rebuilt.
std::vector<int>& lutFor(std::vector<int>* given, std::vector<int>& own, int dstN, int srcStart, int srcN) {
  std::vector<int>& t = given ? *given : own;
  bool ok = (int)t.size() == dstN;
  // Checks only length and range, not the mapping itself. A caller can therefore supply its own
  // mapping, but a table left from another scaling that passes both tests is used unchanged. A
  // rebuild writes into the caller's vector, which can serve as a cache for the next call.
  for (size_t i = 0; ok && i < t.size(); ++i) ok = t[i] >= srcStart && t[i] < srcStart + srcN;
  if (!ok) buildLUT(t, dstN, srcStart, srcN);
  return t;
}

bool noAdjustments(const TLXRenderAdjustments* a) {
  return !a || (!a->EnableChannelOffset && a->Contrast == 0 && a->ColorMap.empty());
}

// ---- The general renderer

bool renderGeneral(const TLXBitmap& src, const TLXRenderTarget& dst, const TLXRenderOptions& o, const Plan& p,
                   bool applyWindow) {
  // Each row goes through fetch, adjustment tables, operation, alpha blend and colour map, in that
  // order. Most of what doesn't depend on the pixel's position is worked out in tables before the
  // row loop.
  const TLXPixelFormat pf = src.PixelFormat();
  FetchFn fetch = fetcherFor(pf);
  if (!fetch) return false;
  const TLXRenderAdjustments* adj = o.Adjustments;
  const bool windowSet = applyWindow && src.WhiteValue() != src.BlackValue();
  FetchCtx fc;
  std::vector<TRGB> pal;
  prepareFetch(src, fc, applyWindow, pal);

  // Step 1 tables: contrast and channel offset, then (colour sources) the display window.
  const bool colourWindow = windowSet && !isGraySource(pf);
  const bool adjust = colourWindow || (adj && (adj->EnableChannelOffset || adj->Contrast != 0));
  uint8_t adjLut[3][256];  // b, g, r
  if (adjust) {
    const int k = adj ? std::max(adj->Contrast, -100) : 0;  // below -100 the factor would turn negative
    // The factor is 16.16 fixed point and scales around 128. Contrast 10 doubles the distance, so
    // 148 becomes 168; -25 halves it, so 64 becomes 96; 0 gives exactly 65536 and changes nothing.
    const int64_t w = k < 0 ? (int64_t)((1 - std::sqrt(double(-k)) / 10) * 65536) : (int64_t)((k / 10.0 + 1) * 65536);
    for (int c = 0; c < 3; ++c) {
      // The tables run blue, green, red and the offsets red, green, blue, hence the reversed
      // index.
      const int off = adj && adj->EnableChannelOffset ? adj->ChannelOffset[2 - c] : 0;
      for (int v = 0; v < 256; ++v) {
        int64_t r = w * (v + off - 128) / 65536 + 128;
        int x = (int)std::clamp<int64_t>(r, 0, 255);
        if (colourWindow) x = (int)LXDisplayWindow(x, src.BlackValue(), src.WhiteValue(), 255);
        adjLut[c][v] = (uint8_t)x;
      }
    }
  }
  const std::vector<TRGB>* cmap = adj && !adj->ColorMap.empty() ? &adj->ColorMap : nullptr;
  const bool masked = adj && adj->InsideMask;

  // Step 3: the alpha of each pixel, Trunc(Opacity × min(Transparency, alpha)).
  const bool rgba = o.EnableAlpha && pf == lx32RGB && src.AlphaLocation() == iaRGBA;
  const TLXBitmap* alpha = o.EnableAlpha && !rgba ? src.AlphaChannelOpt() : nullptr;
  if (alpha && (alpha->IsEmpty() || alpha->Full())) alpha = nullptr;
  const double opacity = std::clamp(o.Opacity, 0.0, 1.0);
  const int transparency = std::clamp(o.Transparency, 0, 255);
  uint8_t alphaLut[256];
  for (int v = 0; v < 256; ++v) alphaLut[v] = (uint8_t)(opacity * std::min(transparency, v));
  const int constAlpha = (int)(opacity * transparency);
  // A constant alpha of 0 counts as success and leaves the target untouched, even when a colour
  // map is given.
  if (!alpha && !rgba && constAlpha <= 0) return true;

  std::vector<int> ownX, ownY, ax, ay;
  std::vector<int>& xl = lutFor(o.XLUT, ownX, p.D.W, p.S.X, p.S.W);
  std::vector<int>& yl = lutFor(o.YLUT, ownY, p.D.H, p.S.Y, p.S.H);
  // An alpha channel of another size is read at the corresponding position.
  if (alpha) {
    ax.resize(xl.size());
    ay.resize(yl.size());
    for (size_t i = 0; i < xl.size(); ++i) ax[i] = (int)((int64_t)xl[i] * alpha->Width() / src.Width());
    for (size_t i = 0; i < yl.size(); ++i) ay[i] = (int)((int64_t)yl[i] * alpha->Height() / src.Height());
  }

  TLXRowContext gray;  // gray8 for the colour map
  const int n = p.x1 - p.x0, bpp = dst.BytesPerPixel;
  std::vector<uint8_t> buf((size_t)n * 3), alphaRow(alpha ? alpha->Width() : 0);
  // Table entry 0 belongs to column D.X, which may lie left of the target. With D.X = -5 and x0 =
  // 0, xs starts at entry 5.
  const int* xs = xl.data() + (p.x0 - p.D.X);
  const bool plain = o.Operation == lxlNormal && !alpha && !rgba && constAlpha >= 255 && !cmap;
  TLXAccessScope ro(src, lxdRead);

  for (int y = p.y0; y < p.y1; ++y) {
    const int sy = yl[y - p.D.Y];
    auto* srow = static_cast<const uint8_t*>(src.GetScanlineRO(sy));
    if (!srow) continue;
    fetch(srow, xs, n, buf.data(), fc);
    // The pixels are already in buf when this second row is requested. srow is read again further
    // down only for rgba, where alpha is null, so a reused row buffer loses nothing that is still
    // needed.
    if (alpha) {
      // Copied, since the source and its alpha channel may share a file-backed row buffer.
      auto* a = static_cast<const uint8_t*>(alpha->GetScanlineRO(ay[y - p.D.Y]));
      if (a) std::memcpy(alphaRow.data(), a, alphaRow.size());
    }
    if (adjust) {
      for (int i = 0; i < n; ++i) {
        // The mask is asked in source coordinates, and skipping leaves out contrast, offset and
        // the colour window together.
        if (masked && !adj->InsideMask(xs[i], sy)) continue;
        uint8_t* b = &buf[3 * i];
        b[0] = adjLut[0][b[0]]; b[1] = adjLut[1][b[1]]; b[2] = adjLut[2][b[2]];
      }
    }
    uint8_t* d = dst.Row(y);
    if (!d) continue;
    d += (size_t)p.x0 * bpp;
    if (plain) {
      if (bpp == 3) std::memcpy(d, buf.data(), buf.size());
      else for (int i = 0; i < n; ++i) { std::memcpy(d + 4 * i, &buf[3 * i], 3); d[4 * i + 3] = 255; }
      continue;
    }
    for (int i = 0; i < n; ++i, d += bpp) {
      const uint8_t* s = &buf[3 * i];
      uint8_t r[3];
      // The operation takes d as its backdrop, so the result goes to r first and is blended into d
      // afterwards.
      if (o.Operation == lxlNormal) std::memcpy(r, s, 3);
      else LXBlendPixel(o.Operation, s, d, r, y);
      const int a = alpha ? alphaLut[alphaRow[ax[(p.x0 - p.D.X) + i]]] : rgba ? alphaLut[srow[4 * xs[i] + 3]] : constAlpha;
      if (a >= 255) {
        std::memcpy(d, r, 3);
      } else if (a > 0) {
        for (int c = 0; c < 3; ++c) d[c] = (uint8_t)LXAlphaBlend(d[c], r[c], a);
      }
      if (cmap) {
        // Maps the finished target pixel, not the source, so it also recolours pixels whose alpha
        // is 0. A map of 16 entries sends gray 200 to entry 12.
        const int g = gray.Gray8(d[2], d[1], d[0]);
        const int nMap = (int)cmap->size();
        const TRGB m = (*cmap)[nMap == 256 ? g : g * nMap / 256];
        d[0] = m.b; d[1] = m.g; d[2] = m.r;
      }
      // The target's own alpha grows towards 255 by the share a: 100 with a = 128 becomes 178.
      if (bpp == 4) d[3] = (uint8_t)(a >= 255 ? 255 : d[3] + ((255 - d[3]) * a + 127) / 255);
    }
  }
  return true;
}

// Filtered scaling: the source rectangle is resampled to the destination size, then
// rendered one to one.
bool renderFiltered(const TLXBitmap& src, const TLXRenderTarget& dst, const TLXRenderOptions& o, const Plan& p) {
  FetchFn fetch = fetcherFor(src.PixelFormat());
  if (!fetch) return false;
  FetchCtx fc;
  std::vector<TRGB> pal;
  prepareFetch(src, fc, true, pal);
  const bool grayWindowDone = isGraySource(src.PixelFormat());
  TLXBitmap scaled;
  // The whole destination size is allocated and resampled, even if only a small update area is
  // drawn at the end.
  if (!scaled.Allocate(p.D.W, p.D.H, lx24RGB)) return false;
  std::vector<int> cols(p.S.W);
  for (int i = 0; i < p.S.W; ++i) cols[i] = p.S.X + i;
  {
    TLXAccessScope ro(src, lxdRead);
    LXResampleRows(p.S.W, p.S.H, 3,
                   [&](int sy, uint8_t* row) {
                     fetch(static_cast<const uint8_t*>(src.GetScanlineRO(p.S.Y + sy)), cols.data(), p.S.W, row, fc);
                   },
                   scaled, o.Filter);
  }
  const bool rgba = o.EnableAlpha && src.PixelFormat() == lx32RGB && src.AlphaLocation() == iaRGBA;
  // The lx24RGB intermediate has no fourth byte, so the alpha bytes are resampled on their own and
  // travel as its alpha channel.
  if (rgba) {
    auto a = std::make_unique<TLXBitmap>();
    if (!a->Allocate(p.D.W, p.D.H, lx8g)) return false;
    TLXAccessScope ro(src, lxdRead);
    LXResampleRows(p.S.W, p.S.H, 1,
                   [&](int sy, uint8_t* row) {
                     auto* s = static_cast<const uint8_t*>(src.GetScanlineRO(p.S.Y + sy));
                     for (int i = 0; i < p.S.W; ++i) row[i] = s[4 * (p.S.X + i) + 3];
                   },
                   *a, o.Filter);
    scaled.ReplaceAlphaChannel(std::move(a));
  }
  const TLXBitmap* alpha = o.EnableAlpha && !rgba ? src.AlphaChannelOpt() : nullptr;
  if (alpha && !alpha->IsEmpty() && !alpha->Full()) {
    auto a = std::make_unique<TLXBitmap>();
    if (!a->Allocate(p.D.W, p.D.H, lx8g)) return false;
    TLXAccessScope ro(*alpha, lxdRead);
    std::vector<uint8_t> line(alpha->Width());
    LXResampleRows(p.S.W, p.S.H, 1,
                   [&](int sy, uint8_t* row) {
                     const int ay = (int)((int64_t)(p.S.Y + sy) * alpha->Height() / src.Height());
                     // Copied as a full row in the alpha channel's own width, which may differ
                     // from the image's; the next line picks the corresponding columns.
                     std::memcpy(line.data(), alpha->GetScanlineRO(ay), line.size());
                     for (int i = 0; i < p.S.W; ++i) row[i] = line[(int64_t)(p.S.X + i) * alpha->Width() / src.Width()];
                   },
                   *a, o.Filter);
    scaled.ReplaceAlphaChannel(std::move(a));
  }
  // The colour display window still applies in the second pass; a gray one was applied above.
  if (!grayWindowDone) { scaled.SetBlackValue(src.BlackValue()); scaled.SetWhiteValue(src.WhiteValue()); }
  TLXRenderOptions o2 = o;
  o2.Src = TLXRenderRect{};
  o2.Filter = rfNone;
  // A caller's tables refer to the original image; the second pass would misread or overwrite
  // them.
  o2.XLUT = o2.YLUT = nullptr;
  TLXRenderAdjustments adj2;
  if (o.Adjustments && o.Adjustments->InsideMask) {
    adj2 = *o.Adjustments;
    auto inside = o.Adjustments->InsideMask;
    const TLXRenderRect S = p.S, D = p.D;
    // The second pass asks about positions in the scaled image, so they are mapped back to the
    // source. With S.X = 10, S.W = 50 and D.W = 100, x = 40 asks for column 30.
    adj2.InsideMask = [inside, S, D](int x, int y) {
      return inside(S.X + (int)((int64_t)x * S.W / D.W), S.Y + (int)((int64_t)y * S.H / D.H));
    };
    o2.Adjustments = &adj2;
  }
  Plan p2 = p;
  // The source is now the scaled image, the same size as D, so the second pass maps one to one;
  // the touched range stays that of p.
  p2.S = TLXRenderRect{0, 0, p.D.W, p.D.H};
  return renderGeneral(scaled, dst, o2, p2, true);
}

}  // namespace

bool LXRenderToTarget(const TLXBitmap& src, const TLXRenderTarget& dst, const TLXRenderOptions& options) {
  if (src.IsEmpty() || !dst.Valid()) return false;
  Plan p;
  if (!makePlan(src, dst, options, p)) return false;
  // Without adjustments of its own the call takes the bitmap's.
  TLXRenderOptions o = options;
  TLXRenderAdjustments own;
  // Passing any adjustments, even empty ones, replaces those stored in the bitmap. o may point at
  // own, so own has to live until the renderers return.
  if (!o.Adjustments) {
    own.EnableChannelOffset = src.EnableChannelOffset();
    for (int c = 0; c < 3; ++c) own.ChannelOffset[c] = src.ChannelOffset(c);
    own.Contrast = src.Contrast();
    own.ColorMap = src.ColorMap();
    if (!noAdjustments(&own)) o.Adjustments = &own;
  }
  const TLXBitmap* alpha = o.EnableAlpha ? src.AlphaChannelOpt() : nullptr;
  const bool hasAlpha = (alpha && !alpha->IsEmpty() && !alpha->Full()) ||
                        (o.EnableAlpha && src.PixelFormat() == lx32RGB && src.AlphaLocation() == iaRGBA);
  const bool sameSize = p.S.W == p.D.W && p.S.H == p.D.H;

  // Nothing to process: the rows are copied as they are.
  if (src.PixelFormat() == lx24RGB && !hasAlpha && o.Transparency >= 255 && o.Operation == lxlNormal &&
      o.Opacity >= 1.0 && sameSize && noAdjustments(o.Adjustments) && src.BlackValue() == src.WhiteValue()) {
    TLXAccessScope ro(src, lxdRead);
    const int n = p.x1 - p.x0;
    for (int y = p.y0; y < p.y1; ++y) {
      // Moves from target to source position: with S.X = 0, D.X = -5 and x0 = 0 the copy starts at
      // source column 5.
      auto* s = static_cast<const uint8_t*>(src.GetScanlineRO(p.S.Y + y - p.D.Y)) + 3 * (size_t)(p.S.X + p.x0 - p.D.X);
      uint8_t* d = dst.Row(y) + (size_t)p.x0 * dst.BytesPerPixel;
      if (dst.BytesPerPixel == 3) std::memcpy(d, s, (size_t)n * 3);
      else for (int i = 0; i < n; ++i) { std::memcpy(d + 4 * i, s + 3 * i, 3); d[4 * i + 3] = 255; }
    }
    return true;
  }
  if (o.Filter != rfNone && !sameSize) return renderFiltered(src, dst, o, p);
  return renderGeneral(src, dst, o, p, true);
}

bool LXRenderToTLXBitmap(const TLXBitmap& src, TLXBitmap& dest, const TLXRenderOptions& o) {
  // Target rows are written while source rows are still being read, so drawing an image onto
  // itself is refused.
  if (&src == &dest) return false;
  const bool ok = LXRenderToTarget(src, TLXRenderTarget::Of(dest), o);
  if (ok) dest.Changed();
  return ok;
}

bool LXDrawToTLXBitmap(const TLXBitmap& src, TLXBitmap& dest, int x, int y) {
  TLXRenderOptions o;
  o.Dst = TLXRenderRect{x, y, src.Width(), src.Height()};
  return LXRenderToTLXBitmap(src, dest, o);
}

// A negative width or height in srcRect selects the image's full extent, in dstRect the size of
// the clipped source.
bool LXStretchRectTo(const TLXBitmap& src, TLXBitmap& dest, TLXRenderRect dstRect, TLXRenderRect srcRect, TResampleFilter filter,
                     TLXRenderOperation op, double opacity) {
  TLXRenderOptions o;
  o.Dst = dstRect;
  o.Src = srcRect;
  o.Filter = filter;
  o.Operation = op;
  o.Opacity = opacity;
  return LXRenderToTLXBitmap(src, dest, o);
}

// Draws at source size; each pixel's alpha comes from the alpha byte or channel of src, if it has
// one, and is scaled by opacity.
bool LXMergeWithAlpha(const TLXBitmap& src, TLXBitmap& dest, int x, int y, double opacity) {
  TLXRenderOptions o;
  o.Dst = TLXRenderRect{x, y, src.Width(), src.Height()};
  o.Opacity = opacity;
  o.EnableAlpha = true;
  return LXRenderToTLXBitmap(src, dest, o);
}
