// TLXBitmap: resampling, canvas resizing, flips, quarter turns, crops and rectangle copies.
#include "model/bitmap.h"
#include "model/bitmap_rows.h"
#include "model/convert.h"
#include "model/ioparams.h"
#include "model/mask.h"
#include "platform/proc/flip_rotate.h"
#include "platform/proc/resample.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// How the resampler sees the samples of a format.
struct SampleLayout {
  TLXSampleType type = TLXSampleType::U8;
  int channels = 1;
  uint32_t signedMask = 0;
};

SampleLayout layoutOf(TLXPixelFormat pf) {
  switch (pf) {
    case lx16g: return {TLXSampleType::U16, 1, 0};
    case lx24RGB: return {TLXSampleType::U8, 3, 0};
    case lx32f: return {TLXSampleType::F32, 1, 0};
    case lxCMYK:
    case lx32RGB: return {TLXSampleType::U8, 4, 0};
    case lx48RGB: return {TLXSampleType::U16, 3, 0};
    // The mask marks a and b as signed, since these two can be negative while L cannot.
    case lxCIELab: return {TLXSampleType::U8, 3, 0b110};
    // One byte per sample fits lx8g and lx8p. Packed lx1g rows do not fit this layout, so Resample
    // expands them to gray first.
    default: return {TLXSampleType::U8, 1, 0};
  }
}

// Rounds to nearest with halves to even.
int64_t roundHalfEven(double v) { return (int64_t)std::nearbyint(v); }

}  // namespace

// Resamples src into dst (allocated here, same format) with the resampler.
static bool resampleInto(TLXBitmap& src, TLXBitmap& dst, int w, int h, TResampleFilter filter,
                         const TLXResampleProgress& progress) {
  dst.SetOrigin(src.Origin());
  dst.SetBitAlignment(src.BitAlignment());
  if (!dst.Allocate(w, h, src.PixelFormat())) return false;
  const SampleLayout l = layoutOf(src.PixelFormat());
  TLXResampleSource s;
  s.width = src.Width();
  s.height = src.Height();
  s.channels = l.channels;
  s.type = l.type;
  s.signedChannels = l.signedMask;
  // The source is only read and the target only written during the pass; both get full access back
  // even when LXResample returns false.
  src.SetAccess(lxdRead);
  s.row = [&](int y) { return static_cast<const void*>(src.GetScanline(y)); };
  TLXResampleTarget t;
  t.width = w;
  t.height = h;
  dst.SetAccess(lxdWrite);
  t.row = [&](int y) { return dst.GetScanline(y); };
  const bool ok = LXResample(s, t, filter, progress);
  src.SetAccess(lxdRead | lxdWrite);
  dst.SetAccess(lxdRead | lxdWrite);
  dst.FlushRows(true);
  return ok;
}

// Puts a finished image in place of this one. The alpha location and storage location are read
// before the switch, because they belong to this bitmap and not to the temporary result, and are
// put back afterwards.
void TLXBitmap::AdoptResult(TLXBitmap& result, std::unique_ptr<TLXBitmap> alpha) {
  const TLXAlphaLocation al = fAlphaLocation;
  const TLXLocation loc = fLocation;
  result.SwitchTo(*this);
  if (alpha) ReplaceAlphaChannel(std::move(alpha));
  fAlphaLocation = al;
  if (loc == lxTBitmap) SetLocation(lxTBitmap);  // a toolkit raster stays one
  Changed();
}

bool TLXBitmap::Resample(int newWidth, int newHeight, TResampleFilter filter, bool maintainAspectRatio,
                         bool shrinkOnly) {
  if (IsEmpty()) return true;
  const int64_t W = fWidth, H = fHeight;
  const bool bothPositive = newWidth > 0 && newHeight > 0;
  // 0 keeps the current side, and a value below -1 is an exact size given with a minus sign, so
  // -300 means 300. -1 passes through here and is settled just below.
  auto own = [](int64_t v, int64_t cur) { return v == 0 ? cur : v < -1 ? -v : v; };
  int64_t nw = own(newWidth, W), nh = own(newHeight, H);
  // A single -1 follows the other side by the image's ratio: 400x300 with width -1 and height 150
  // gives 400 * 150 / 300 = 200. Two of them keep the size.
  if (newWidth == -1 && newHeight == -1) nw = W, nh = H;
  else if (newWidth == -1) nw = W * nh / H;
  else if (newHeight == -1) nh = H * nw / W;
  if (maintainAspectRatio && bothPositive) {
    // Compares the ratios by cross products, without fractions. For 400x300 into 200x200, 400 *
    // 200 = 80000 exceeds 300 * 200 = 60000, so the width limits and the height becomes 300 * 200
    // / 400 = 150.
    if (W * nh > H * nw) nh = H * nw / W;  // the width limits
    else nw = W * nh / H;
  }
  // The divisions round down and can reach 0: 1000x2 at width 100 gives height 200 / 1000 = 0,
  // which is raised to 1.
  nw = std::clamp<int64_t>(nw, 1, INT32_MAX);
  nh = std::clamp<int64_t>(nh, 1, INT32_MAX);
  if (nw == W && nh == H) return true;
  // Both sides must get smaller; if one grows or stays equal, the image is left alone and the call
  // still succeeds.
  if (shrinkOnly && !(nw < W && nh < H)) return true;

  FlushRows(false);
  TLXResampleProgress progress;
  if (OnProgress) progress = [this](int per) { OnProgress(this, per); return true; };

  // 1-bit images are filtered as gray and thresholded back; paletted ones are filtered in
  // colour (indices cannot be averaged) unless the filter only picks pixels.
  const TLXPixelFormat pf = fPixelFormat;
  const bool picksOnly = LXKernelOf(filter) == TLXKernel::Nearest;
  TLXBitmap work, out;
  TLXBitmap* src = this;
  if (pf == lx1g || (pf == lx8p && !picksOnly)) {
    if (!LXConvertTo(*this, work, pf == lx1g ? lx8g : lx24RGB, fDefaultDitherMethod)) return false;
    src = &work;
  }
  if (!resampleInto(*src, out, (int)nw, (int)nh, filter, progress)) return false;
  if (pf == lx1g) {
    TLXBitmap bw;
    bw.SetOrigin(fOrigin);
    if (!bw.Allocate((int)nw, (int)nh, lx1g)) return false;
    for (int y = 0; y < (int)nh; ++y) {
      const uint8_t* s = out.ReadRow(y);
      uint8_t* d = bw.WriteRow(y);
      if (s && d)
        for (int x = 0; x < (int)nw; ++x) LXSetBitRun(d, x, 1, s[x] >= 128);
    }
    // From here on out holds the 1-bit image, so the remaining steps are the same for every
    // format.
    bw.SwitchTo(out);
  }
  std::unique_ptr<TLXBitmap> alpha;
  if (fAlphaChannel && !fAlphaChannel->IsEmpty()) {
    alpha = std::make_unique<TLXBitmap>();
    if (!resampleInto(*fAlphaChannel, *alpha, (int)nw, (int)nh, filter, {})) alpha.reset();
  }
  // The result is still lx8p only if the filter just picked pixels; its indices then need the old
  // palette. Otherwise a paletted image ends up as lx24RGB.
  if (out.fPixelFormat == lx8p) out.fRGBPalette = fRGBPalette;
  AdoptResult(out, std::move(alpha));
  fFull = false;
  return true;
}

// The sign of the scale is ignored and 0 changes nothing. Halves go to the even number: a scale of
// 0.5 turns 5 pixels into 2 (from 2.5) and 7 into 4 (from 3.5).
bool TLXBitmap::Resample(double scaleBy, TResampleFilter filter) {
  if (scaleBy == 0 || IsEmpty()) return true;
  const int64_t w = roundHalfEven(std::fabs(scaleBy) * fWidth), h = roundHalfEven(std::fabs(scaleBy) * fHeight);
  return Resample((int)std::clamp<int64_t>(w, 1, INT32_MAX), (int)std::clamp<int64_t>(h, 1, INT32_MAX), filter);
}

// Copies the overlap of src's (sx, sy, w, h) rectangle into dst at (dx, dy), same format.
static void copyBlock(TLXBitmap& src, int sx, int sy, TLXBitmap& dst, int dx, int dy, int w, int h) {
  // Clip against both images.
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  // Cutting the target's left edge skips as many source pixels: dx = -3 moves sx right by 3,
  // shortens w by 3 and sets dx to 0.
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  // The starts are no longer negative, so only the far ends are left to clip. The width or height
  // may drop to 0 or below when nothing overlaps.
  w = std::min({w, src.Width() - sx, dst.Width() - dx});
  h = std::min({h, src.Height() - sy, dst.Height() - dy});
  if (w <= 0 || h <= 0) return;
  const int bits = src.BitCount();
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(src.GetRow(sy + y));
    auto* d = static_cast<uint8_t*>(dst.GetRow(dy + y));
    if (s && d) {
      // 1-bit pixels may start inside a byte and need a bit copy. The other depths are whole
      // bytes: at 24 bits, dx = 5 is byte 15.
      if (bits == 1) LXCopyBits(d, dx, s, sx, w);
      else std::memmove(d + (int64_t)dx * bits / 8, s + (int64_t)sx * bits / 8, (size_t)((int64_t)w * bits / 8));
    }
    dst.FreeRow(dy + y);
    src.FreeRow(sy + y);
  }
}

void TLXBitmap::Resize(int newWidth, int newHeight, double backgroundValue, int fillAlpha, TLXHAlign hAlign,
                       TLXVAlign vAlign) {
  if (newWidth < 0 || newHeight < 0) throw ELXException("Invalid size");
  // The left share of the difference; the rest goes to the right. Centring 100 pixels in 105 adds
  // 5 / 2 = 2 on the left and 3 on the right, and going from 105 to 100 cuts 2 and 3.
  const int dx = hAlign == lxhLeft ? 0 : hAlign == lxhCenter ? (newWidth - fWidth) / 2 : newWidth - fWidth;
  const int dy = vAlign == lxvTop ? 0 : vAlign == lxvCenter ? (newHeight - fHeight) / 2 : newHeight - fHeight;
  ResizeBy(dx, dy, newWidth - fWidth - dx, newHeight - fHeight - dy, backgroundValue, fillAlpha);
}

void TLXBitmap::ResizeBy(int addLeft, int addTop, int addRight, int addBottom, double backgroundValue, int fillAlpha) {
  // Summed in 64 bits, so that large margins cannot overflow int before the range is checked.
  const int64_t nw64 = (int64_t)fWidth + addLeft + addRight, nh64 = (int64_t)fHeight + addTop + addBottom;
  if (nw64 < 0 || nh64 < 0 || nw64 > INT32_MAX || nh64 > INT32_MAX) throw ELXException("Invalid size");
  const int nw = (int)nw64, nh = (int)nh64;
  // An unchanged size is not enough to stop here: addLeft 5 with addRight -5 keeps the width but
  // shifts the picture.
  if (nw == fWidth && nh == fHeight && addLeft == 0 && addTop == 0) return;
  if (IsEmpty()) return;
  if (nw == 0 || nh == 0) {
    FreeImage(true);
    Changed();
    return;
  }
  const bool transparent = backgroundValue == LX_FILL_TRANSPARENT;
  if (transparent) {
    // LX_FILL_TRANSPARENT is a marker and not a colour, so it must be replaced before Fill sees
    // it. The new area gets alpha 0 over white in the two 8-bit RGB formats and over 0 in the
    // others.
    fillAlpha = 0;
    backgroundValue = fPixelFormat == lx24RGB || fPixelFormat == lx32RGB ? (double)clWhite : 0;
  }
  FlushRows(false);
  TLXBitmap out;
  out.SetOrigin(fOrigin);
  out.SetBitAlignment(fBitAlignment);
  out.SetMinFileSize(fMinFileSize);
  if (!out.Allocate(nw, nh, fPixelFormat)) return;
  out.fRGBPalette = fRGBPalette;
  out.Fill(backgroundValue);
  copyBlock(*this, 0, 0, out, addLeft, addTop, fWidth, fHeight);
  // A positive left or top margin uncovers pixels even if the image as a whole gets no larger.
  const bool grows = nw > fWidth || nh > fHeight || addLeft > 0 || addTop > 0;
  std::unique_ptr<TLXBitmap> alpha;
  if ((fAlphaChannel && !fAlphaChannel->IsEmpty()) || (grows && fillAlpha < 255)) {
    alpha = CreateAsAlphaChannel(nw, nh, fLocation);
    alpha->Fill(std::clamp(fillAlpha, 0, 255));
    if (fAlphaChannel && !fAlphaChannel->IsEmpty()) {
      copyBlock(*fAlphaChannel, 0, 0, *alpha, addLeft, addTop, fWidth, fHeight);
    } else {
      // Without an alpha channel the old picture counts as opaque, so its area is set to 255 and
      // fillAlpha remains only around it.
      alpha->FillRect(addLeft, addTop, addLeft + fWidth - 1, addTop + fHeight - 1, 255);
    }
    alpha->SyncFull();
  }
  AdoptResult(out, std::move(alpha));
  fFull = false;
}

// Two negative limits are an exact size, any other limit below 1 keeps the size, and positive
// limits are a box to fit. Fitting can also enlarge: 400x300 in a 1000x600 box becomes 800x600.
void TLXBitmap::AssignTo(TLXBitmap& dest, int maxWidth, int maxHeight, TResampleFilter filter) {
  if (&dest == this) return;
  int64_t tw, th;
  if (maxWidth < 0 && maxHeight < 0) {
    // Widened before the sign is changed, because negating the smallest int would overflow.
    tw = -(int64_t)maxWidth;
    th = -(int64_t)maxHeight;
  } else if (maxWidth < 1 || maxHeight < 1) {
    tw = fWidth;
    th = fHeight;
  } else if (IsEmpty()) {
    tw = th = 0;
  } else {
    // Fit inside the box keeping the ratio.
    if ((int64_t)fWidth * maxHeight > (int64_t)fHeight * maxWidth) {
      tw = maxWidth;
      th = std::max<int64_t>(1, (int64_t)fHeight * maxWidth / fWidth);
    } else {
      th = maxHeight;
      tw = std::max<int64_t>(1, (int64_t)fWidth * maxHeight / fHeight);
    }
  }
  // The copy is made first and then resampled within dest, so this image keeps its own size.
  dest.AssignEx(*this, true);
  if (!dest.IsEmpty() && (tw != fWidth || th != fHeight) && tw > 0 && th > 0)
    dest.Resample((int)std::min<int64_t>(tw, INT32_MAX), (int)std::min<int64_t>(th, INT32_MAX), filter);
}

void TLXBitmap::AssignTo(TLXBitmap& dest, double scale, TResampleFilter filter) {
  const int64_t w = roundHalfEven(scale * fWidth), h = roundHalfEven(scale * fHeight);
  // Negative sizes select the exact-size branch of the other overload: a scale of 0.5 on 400x300
  // passes -200 and -150. Clamping to at least 1 first makes sure that both really are negative.
  AssignTo(dest, (int)-std::clamp<int64_t>(w, 1, INT32_MAX), (int)-std::clamp<int64_t>(h, 1, INT32_MAX), filter);
}

void TLXBitmap::Flip(TFlipDir dir) {
  if (IsEmpty()) return;
  if (dir == fdHorizontal) {
    for (int y = 0; y < fHeight; ++y) LXReverseRow(MapRow(y, lxdRead | lxdWrite, false), fWidth, fBitCount);
  } else {
    std::vector<uint8_t> tmp((size_t)fRowLen);
    // Swaps rows from the outside inwards; with an odd height the middle row stays where it is.
    for (int a = 0, b = fHeight - 1; a < b; ++a, --b) {
      // Both rows are needed at once. GetRow holds each until FreeRow, whereas asking for a second
      // working row would release the first.
      auto* pa = static_cast<uint8_t*>(GetRow(a));
      auto* pb = static_cast<uint8_t*>(GetRow(b));
      if (pa && pb) {
        std::memcpy(tmp.data(), pa, tmp.size());
        std::memcpy(pa, pb, tmp.size());
        std::memcpy(pb, tmp.data(), tmp.size());
      }
      FreeRow(b);
      FreeRow(a);
    }
  }
  if (fAlphaChannel && !fAlphaChannel->IsEmpty()) fAlphaChannel->Flip(dir);
  Changed();
}

// A quarter turn of one bitmap into a new one of swapped size.
static bool rotateQuarterInto(TLXBitmap& src, TLXBitmap& dst, bool clockwise) {
  // Origin and alignment are set before Allocate, which lays out the rows.
  dst.SetOrigin(src.Origin());
  dst.SetBitAlignment(src.BitAlignment());
  if (!dst.Allocate(src.Height(), src.Width(), src.PixelFormat())) return false;
  src.SetAccess(lxdRead);
  const bool ok = LXRotateQuarter(
      src.Width(), src.Height(), src.BitCount(), clockwise,
      [&](int y) { return static_cast<const uint8_t*>(src.GetScanline(y)); },
      [&](int y) { return static_cast<uint8_t*>(dst.GetScanline(y)); });
  src.SetAccess(lxdRead | lxdWrite);
  dst.FlushRows(true);
  return ok;
}

bool TLXBitmap::Rotate(double angle) {
  // Brings the angle into 0 up to 360, so -90 becomes 270 and 450 becomes 90. Positive angles turn
  // counterclockwise, which is why 270 is the clockwise quarter turn below.
  double a = std::fmod(angle, 360.0);
  if (a < 0) a += 360.0;
  if (a != 0 && a != 90 && a != 180 && a != 270) return false;
  if (a == 0 || IsEmpty()) return true;
  if (a == 180) {
    // Two mirrorings make a half turn in place, without a second image; Flip takes the alpha
    // channel along each time.
    Flip(fdVertical);
    Flip(fdHorizontal);
    return true;
  }
  FlushRows(false);
  const bool clockwise = a == 270;
  TLXBitmap out;
  if (!rotateQuarterInto(*this, out, clockwise)) return false;
  std::unique_ptr<TLXBitmap> alpha;
  if (fAlphaChannel && !fAlphaChannel->IsEmpty()) {
    alpha = std::make_unique<TLXBitmap>();
    // Image and alpha are both turned before this bitmap is replaced, so a failure here leaves the
    // old picture in place.
    if (!rotateQuarterInto(*fAlphaChannel, *alpha, clockwise)) return false;
  }
  out.fRGBPalette = fRGBPalette;
  // A turn moves pixels without changing their values, so the full flag stays valid and is carried
  // over the switch.
  const bool full = fFull;
  AdoptResult(out, std::move(alpha));
  fFull = full;
  return true;
}

void TLXBitmap::Crop(int x1, int y1, int x2, int y2) {
  if (IsEmpty()) return;
  TLXBitmap part(*this, x1, y1, x2, y2);
  const TLXLocation loc = fLocation;
  const TLXAlphaLocation al = fAlphaLocation;
  part.SwitchTo(*this);
  fAlphaLocation = al;
  // The toolkit raster is only restored if the crop left any pixels.
  if (loc == lxTBitmap && !IsEmpty()) SetLocation(lxTBitmap);
  Changed();
}

void TLXBitmap::AssignRect(const TLXBitmap& src, int x1, int y1, int x2, int y2, bool assignParams) {
  if (&src == this) {
    Crop(x1, y1, x2, y2);
    return;
  }
  TLXBitmap part(src, x1, y1, x2, y2);
  AssignEx(part, false);
  if (assignParams && src.HasParams()) Params().Assign(*src.fIOParams);
}

void TLXBitmap::CopyRectTo(TLXBitmap& dest, int srcX, int srcY, int dstX, int dstY, int width, int height,
                           bool copyAlpha) {
  if (IsEmpty() || dest.IsEmpty() || &dest == this) return;
  FlushRows(false);
  if (dest.fPixelFormat == fPixelFormat) {
    copyBlock(*this, srcX, srcY, dest, dstX, dstY, width, height);
  } else {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int sx = srcX + x, sy = srcY + y, dx = dstX + x, dy = dstY + y;
        // Only the source position is checked here, because SetPixels ignores positions outside
        // the target.
        if (sx >= 0 && sy >= 0 && sx < fWidth && sy < fHeight) dest.SetPixels(dx, dy, GetPixelRGB(sx, sy));
      }
  }
  if (copyAlpha && !dest.fIsAlpha) {
    if (fAlphaChannel && !fAlphaChannel->IsEmpty()) {
      TLXBitmap* da = dest.AlphaChannel();
      if (da->Width() != dest.fWidth || da->Height() != dest.fHeight) da->Allocate(dest.fWidth, dest.fHeight, lx8g, 255);
      copyBlock(*fAlphaChannel, srcX, srcY, *da, dstX, dstY, width, height);
      da->SyncFull();
    } else if (dest.fAlphaChannel) {
      // A source without alpha counts as opaque. If the target has a channel, its old transparency
      // must be cleared over the copied rectangle, or it would apply to the new pixels.
      dest.AlphaFillRect(dstX, dstY, dstX + width - 1, dstY + height - 1, 255);
    }
  }
  // The copied pixels are not examined, so the flag falls back to false; SyncFull can set it
  // again.
  dest.fFull = false;
  dest.Changed();
}

void TLXBitmap::CopyFromTLXMask(const TLXMask* mask) {
  if (!mask) {
    // No mask stands for everything selected: 255 is the maximum in lx8g and sets the bits in
    // lx1g.
    Fill(255);
    return;
  }
  const int bits = mask->BitsPerPixel();
  if (mask->Width() <= 0 || mask->Height() <= 0 || !Allocate(mask->Width(), mask->Height(), bits == 1 ? lx1g : lx8g)) {
    if (mask->Width() <= 0 || mask->Height() <= 0) FreeImage(true);
    return;
  }
  // The cast is needed to call GetScanline on a const mask; the rows are only read here.
  auto& m = const_cast<TLXMask&>(*mask);
  for (int y = 0; y < fHeight; ++y) {
    const uint8_t* s = m.GetScanline(y);
    uint8_t* d = WriteRow(y);
    if (s && d) LXCopyPixels(d, s, fWidth, bits);
  }
  fFull = mask->Full();
  if (fIsAlpha && fPixelFormat == lx1g) SetPixelFormat(lx8g);  // set bits become 255
  Changed();
}
