// Background styles of the control and of cells, and the wallpaper over the control background.
#include "mview/mview.h"
#include "mview/thumb_fit.h"
#include <algorithm>
#include <cmath>

// Paints the background styles of the view and its cells and keeps the wallpaper drawn behind
// them. A source bitmap is turned once into a BGRA pixel buffer, which later draws use without
// touching the bitmap again. Style painting resolves two colours, clips the requested rectangle to
// the styled area, then branches on the style; patterns are positioned from the area, not from the
// clipped part, so that a partial repaint joins up with what is already on screen. The setters
// only store state and request a repaint.
bool TLXLooksPicture::Set(const TLXBitmap* bmp) {
  Clear();
  if (!bmp || bmp->IsEmpty() || bmp->Width() <= 0 || bmp->Height() <= 0) return false;
  TLXBitmap& src = const_cast<TLXBitmap&>(*bmp);  // only read
  const int w = src.Width(), h = src.Height();
  // The cast comes first so that the whole product is computed in size_t and cannot overflow int
  // for a large picture.
  Pixels.resize((size_t)w * h * 4);
  if (!LXResampleToBGRA(src, w, h, true, [&](int y) { return Pixels.data() + (size_t)y * w * 4; })) {
    Clear();
    return false;
  }
  Width = w;
  Height = h;
  HasAlpha = src.HasAlphaChannel();
  return true;
}

namespace {
TColor Invert(TColor c) { return (~c) & 0xFFFFFF; }
}  // namespace

void TLXCustomMView::SetChessboardStyle(int size, TLXBrushStyle brush, TColor color1, TColor color2) {
  // The size is used as a divisor and loop step when painting, so it must be at least 1.
  ChessboardSize = std::max(1, size);
  ChessboardBrushStyle = brush;
  ChessboardColor1 = color1;
  ChessboardColor2 = color2;
  Update();
}

TColor TLXCustomMView::SecondColor(TColor first, TColor second) const {
  // With no second colour given, button face pairs with white, other system colours with light
  // grey, and a plain colour with its inverse: 0x102030 gives 0xEFDFCF.
  if (second == clNone) second = first == clBtnFace ? clWhite : LXIsSystemColor(first) ? 0xEEEEEE : Invert(Resolve(first));
  return Resolve(second);
}

void TLXCustomMView::PaintStyle(Canvas& canvas, const TLXRect& paint, const TLXRect& area, TLXBackgroundStyle style,
                                TColor first, TColor second) {
  const TColor c1 = Resolve(first), c2 = SecondColor(first, second);
  const TLXRect r = LXIntersect(paint, area);
  // Past this point r is non-empty and inside the area, so offsets from the area's corner are
  // never negative.
  if (LXRectEmpty(r)) return;
  switch (style) {
    case lxbsHorizontal: case lxbsVertical: case lxbsFDiagonal: case lxbsBDiagonal: case lxbsCross: case lxbsDiagCross:
      canvas.Hatch(r, style, c2, c1);
      break;
    case lxbsChessboard: case lxbsPhotoLike: {
      // Squares counted from the area's corner, so a cell's pattern does not depend on scrolling.
      const int s = std::max(1, ChessboardSize);
      const TColor b1 = ChessboardColor1 == clNone ? c1 : Resolve(ChessboardColor1);
      const TColor b2 = ChessboardColor2 == clNone ? c2 : Resolve(ChessboardColor2);
      canvas.FillRect(r, b1);
      if (ChessboardBrushStyle == bsClear) break;
      // Starts at the square that contains r's corner: with s = 8, area.Left = 100 and r.Left =
      // 121, x starts at 116, which is column 2. Squares with an odd column plus row get the
      // second colour.
      for (int y = area.Top + ((r.Top - area.Top) / s) * s; y < r.Bottom; y += s)
        for (int x = area.Left + ((r.Left - area.Left) / s) * s; x < r.Right; x += s)
          if ((((x - area.Left) / s) + ((y - area.Top) / s)) & 1) {
            const TLXRect q = LXIntersect(LXRect(x, y, x + s, y + s), r);
            if (ChessboardBrushStyle == bsSolid) canvas.FillRect(q, b2);
            else canvas.Hatch(q, TLXBackgroundStyle(lxbsHorizontal + (ChessboardBrushStyle - bsHorizontal)), b2, b1);
          }
      break;
    }
    case lxbsGradient: {
      // The part r of the area's gradient: its end colours taken where r starts and ends, so
      // that no clip (which the caller owns) is needed.
      const TColor c3 = Resolve(GradientEndColor);
      const bool v = GradientDir == gpgVertical;
      const int a0 = v ? area.Top : area.Left, len = std::max(1, v ? area.Height() : area.Width());
      // Interpolates each 8-bit channel separately. For an area from 0 to 200 and r from 50 to
      // 100, t is 0.25 and 0.5, so a channel running from 0 to 200 gives 50 and 100.
      auto at = [&](int pos) {
        const double t = std::clamp(double(pos - a0) / len, 0.0, 1.0);
        TColor c = 0;
        for (int k = 0; k < 24; k += 8) {
          const int x = (c1 >> k) & 0xFF, y = (c3 >> k) & 0xFF;
          c |= TColor(std::lround(x + (y - x) * t)) << k;
        }
        return c;
      };
      canvas.Gradient(r, at(v ? r.Top : r.Left), at(v ? r.Bottom : r.Right), GradientDir);
      break;
    }
    case lxbsDiagonals:
      canvas.FillRect(r, c1);
      canvas.Line(area.Left, area.Top, area.Right - 1, area.Bottom - 1, c2);
      canvas.Line(area.Left, area.Bottom - 1, area.Right - 1, area.Top, c2);
      break;
    case lxbsCropped:
      // Button face with a sunken edge around the area.
      canvas.FillRect(r, Resolve(clBtnFace));
      canvas.Line(area.Left, area.Top, area.Right - 1, area.Top, Resolve(clBtnShadow));
      canvas.Line(area.Left, area.Top, area.Left, area.Bottom - 1, Resolve(clBtnShadow));
      canvas.Line(area.Left, area.Bottom - 1, area.Right - 1, area.Bottom - 1, Resolve(clBtnHighlight));
      canvas.Line(area.Right - 1, area.Top, area.Right - 1, area.Bottom - 1, Resolve(clBtnHighlight));
      break;
    case lxbsCropShadow: {
      // The area less a shadow strip right and below it.
      const int s = std::max(2, std::min(area.Width(), area.Height()) / 25);
      canvas.FillRect(LXIntersect(r, LXRect(area.Left, area.Top, area.Right - s, area.Bottom - s)), c1);
      canvas.AlphaFill(LXIntersect(LXRect(area.Right - s, area.Top + s, area.Right, area.Bottom), r), clBlack, 80);
      // Stops at Right - s because the right strip already covers the corner; overlapping them
      // would darken it twice.
      canvas.AlphaFill(LXIntersect(LXRect(area.Left + s, area.Bottom - s, area.Right - s, area.Bottom), r), clBlack, 80);
      break;
    }
    case lxbsSoftShadow: {
      // Rings that fade outward around an inner rectangle of the first colour.
      const int s = std::max(3, std::min(area.Width(), area.Height()) / 20);
      // Each fill covers the whole inner rectangle, so the blends add up towards the middle. A 100
      // by 100 area gives s = 5 and alphas 6, 14, 22, 30 and 38.
      for (int k = 0; k < s; ++k) {
        const TLXRect ring = LXRect(area.Left + k, area.Top + k, area.Right - k, area.Bottom - k);
        canvas.AlphaFill(LXIntersect(ring, r), clBlack, 6 + 40 * k / s);
      }
      canvas.FillRect(LXIntersect(LXRect(area.Left + s, area.Top + s, area.Right - s, area.Bottom - s), r), c1);
      break;
    }
    case lxbsPaper: case lxbsMetal: {
      // Simple procedural textures: fine streaks over the first colour, fixed to the area.
      canvas.FillRect(r, c1);
      const bool metal = style == lxbsMetal;
      for (int y = r.Top; y < r.Bottom; ++y) {
        // Hashing the row's offset in the area, rather than using a random number, gives a row the
        // same streak on every repaint.
        const uint32_t hsh = (uint32_t)(y - area.Top) * 2654435761u;
        // The top four bits range from 0 to 15, so metal streaks 10 of the 16 values and paper 13.
        if ((hsh >> 28) > (metal ? 9u : 12u)) continue;
        canvas.AlphaFill(LXRect(r.Left, y, r.Right, y + 1), metal ? clWhite : clBlack, metal ? 40 : 12);
      }
      break;
    }
    case lxbsClear:
      break;
    default:  // solid, and the blurred-image style, which this view paints plain
      canvas.FillRect(r, c1);
  }
}

void TLXCustomMView::SetWallpaper(const TLXBitmap* picture) {
  // A null or unusable picture leaves the wallpaper cleared, which is how it is removed.
  fWallpaper.Set(picture);
  fHost.InvalidateAll();
}

void TLXCustomMView::DrawWallpaper(Canvas& canvas, const TLXRect& paint) {
  if (fWallpaper.empty()) return;
  const TLXImageRef ref = fWallpaper.Ref();
  const int cw = fHost.ClientWidth(), ch = fHost.ClientHeight();
  switch (WallpaperStyle) {
    case lxwoStretch:
      canvas.DrawImage(ref, LXRect(0, 0, cw, ch), true);
      break;
    case lxwoTile:
      // Tiles line up with the client origin, not the paint rectangle: paint.Top = 130 with a
      // height of 50 starts at 100.
      for (int y = (paint.Top / ref.Height) * ref.Height; y < paint.Bottom; y += ref.Height)
        for (int x = (paint.Left / ref.Width) * ref.Width; x < paint.Right; x += ref.Width)
          canvas.DrawImage(ref, LXRect(x, y, x + ref.Width, y + ref.Height), false);
      break;
    default:
      canvas.DrawImage(ref, LXRect(0, 0, ref.Width, ref.Height), false);
  }
}
