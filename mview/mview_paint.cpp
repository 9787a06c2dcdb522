// Painting: the background, the visible cells, display thumbnails.
#include "mview/mview.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "mview/soft_shadow.h"

namespace {
// Draws the view and makes the display thumbnails it needs. Paint calls PaintToEx, which draws the
// background, collects the entries that meet the paint rectangle, asks for missing images and
// passes each entry to DrawCell. DrawCell takes the thumbnail from fCacheList or has
// MakeDisplayThumb create it, then adds captions, check box, buttons and border. Entry positions
// are content coordinates, so the view offset is subtracted before drawing. Handlers run between
// the steps and may change what is drawn.
TColor Invert(TColor c) { return (~c) & 0xFFFFFF; }
}  // namespace

void TLXCustomMView::Paint(Canvas& canvas, const TLXRect& r) {
  if (fLockPaint > 0 || !fHost.HasWindow()) return;
  const TLXRect client = LXRect(0, 0, fHost.ClientWidth(), fHost.ClientHeight());
  if (LXRectEmpty(client)) return;
  // A locked update leaves out the cells and the rubber band, but the drawing handlers and the
  // drop marker still run.
  if (fLockUpdate == 0) {
    PaintToEx(canvas, OptimizePainting ? LXIntersect(r, client) : client);
    DrawRubberBand(canvas);
  }
  if (OnDrawCanvas) OnDrawCanvas(this, canvas, client);
  if (OnPaint) OnPaint(this);
  DrawDropMarker(canvas);
  if (OnAfterEvent) OnAfterEvent(this, lxaePaint);
}

// The style is given the whole client area besides the part to paint, so a partial repaint can
// match what is already on screen.
void TLXCustomMView::DrawBackground(Canvas& canvas, const TLXRect& r) {
  PaintStyle(canvas, r, LXRect(0, 0, fHost.ClientWidth(), fHost.ClientHeight()), BackgroundStyle, Background,
             BackgroundColor2);
}

void TLXCustomMView::PaintToEx(Canvas& canvas, const TLXRect& paintRect) {
  const int cw = fHost.ClientWidth(), ch = fHost.ClientHeight();
  const TLXPoint outer = ThumbSizeInfo(itsOuter), cell = ThumbSizeInfo(itsCell);
  if (fImageCacheSize >= 100) {
    // Partly visible cells count too, so both divisions round up: 1000 by 600 pixels with cells of
    // 150 by 200 give 7 * 3 = 21. With a smaller cache, thumbnails of one paint could push each
    // other out.
    const int screenful = ((cw + outer.X - 1) / outer.X) * ((ch + outer.Y - 1) / outer.Y);
    fCacheList->SetMaxImagesInMemory(std::max(fImageCacheSize, screenful + outer.X));
  }
  canvas.SetClip(paintRect);
  fPaintClip = paintRect;
  DrawBackground(canvas, paintRect);
  DrawWallpaper(canvas, paintRect);
  // Only the rows and columns that meet the paint rectangle are walked.
  std::vector<int> todo;
  if (fDisplayMode == mdSingle) {
    if (ImageCount() > 0) todo.push_back(std::clamp(fVisibleFrame, 0, ImageCount() - 1));
  } else if (!fVisible.empty()) {
    const int cols = std::max(1, fDisplayedColumns);
    const TLXPoint o = GridOrigin(), m = MarginPoint();
    const int oy = std::max(o.Y, m.Y);
    // The paint rectangle is in client coordinates, so the view offset is added first. One row
    // more on each side covers rounding and borders: with rows of 200, offset 450 and a rectangle
    // from 0 to 600, rows 1 to 6 are tried.
    const int r0 = std::max(0, (paintRect.Top + fViewY - oy) / outer.Y - 1);
    const int r1 = (paintRect.Bottom + fViewY - oy) / outer.Y + 1;
    const int64_t p0 = int64_t(r0) * cols, p1 = std::min<int64_t>((int64_t(r1) + 1) * cols, (int64_t)fVisible.size());
    for (int64_t p = p0; p < p1; ++p) {
      const int idx = fVisible[(size_t)p];
      TLXImageInfo* e = fMBitmap->ImageInfo(idx);
      const TLXRect c = LXRect(e->X - fViewX, e->Y - fViewY, e->X - fViewX + cell.X, e->Y - fViewY + cell.Y);
      // Borders are drawn outside the cell, so a cell is also taken when only its border meets the
      // paint rectangle.
      const int s = std::max(1, std::max(SelectionWidth, ThumbnailsBorderWidth));
      if (LXRectsMeet(LXRect(c.Left - s, c.Top - s, c.Right + s, c.Bottom + s), paintRect)) todo.push_back(idx);
    }
  }
  // The requests of this paint are ordered together before the workers take the first.
  struct Release {
    TLXCustomMView* v;
    // Only the call that really took the hold gives it back. The destructor does so on the early
    // return below too; otherwise the workers would stay held.
    bool held;
    ~Release() {
      if (held) v->HoldLoads(false);
    }
  } release{this, HoldLoads(true)};
  bool allHave = true;
  const int n = (int)todo.size();
  for (int k = 0; k < n; ++k) {
    const int idx = todo[(size_t)k];
    // k stays below n, so 100 is reported only after the walk.
    if (n > 1 && OnDrawProgress) OnDrawProgress(this, k * 100 / n, idx);
    TLXImageInfo* e = Entry(idx);
    if (!e) continue;
    if (!e->image && !e->cacheImage && !fMBitmap->IsVirtual()) {
      // Queued for the workers in screen order, or loaded now (the selected entry, no pool).
      bool restart = false;
      LoadForPaint(idx, k, restart);
      if (restart) {
        // An entry was removed (lxixRemoveCorrupted): the walk starts again with the next paint.
        canvas.ClearClip();
        fHost.InvalidateAll();
        return;
      }
      // Loading can change the list, so the record is fetched again rather than trusted.
      e = Entry(idx);
      if (!e) continue;
    }
    if (!e->image && !e->cacheImage) allHave = false;
    const bool selected = IsSelected(idx) && VisibleSelection && fDisplayMode == mdGrid;
    DrawCell(canvas, idx, selected);
  }
  DrawColumnsHeader(canvas, paintRect);
  canvas.ClearClip();
  // Look-ahead, pruning of what scrolled away, forgetting far images.
  PlanLoads();
  if (n > 1 && OnDrawProgress) OnDrawProgress(this, 100, 0);
  if (allHave && JobsWaiting() == 0 && JobsRunning() == 0 && !fAllDisplayed) {
    // Set before the handler runs, so a paint it causes does not report again. A later paint that
    // lacks an image clears the flag, and the event can come once more.
    fAllDisplayed = true;
    if (OnAllDisplayed) OnAllDisplayed(this);
  } else if (!allHave) {
    fAllDisplayed = false;
  }
}

// Makes the thumbnail for a box of bw by bh and stores it in e->cacheImage, with its place in
// e->InternalRect. Returns false without an image or when a step fails. The store's bitmap is only
// lent, so each way out after the first check has to release it.
bool TLXCustomMView::MakeDisplayThumb(int idx, TLXImageInfo* e, int bw, int bh) {
  TLXVirtualImageList& store = fMBitmap->ImageList();
  TLXBitmap* const lent = e->image ? store.GetBitmap(e->image) : nullptr;
  if (!lent) return false;
  TLXBitmap* src = lent;
  std::unique_ptr<TLXBitmap> out;
  // The handler works on a copy, so the stored image keeps its pixels. Leaving the copy empty
  // means no thumbnail.
  if (OnImageOut) {
    out = std::make_unique<TLXBitmap>();
    out->Assign(*lent);
    OnImageOut(this, idx, *out);
    if (out->IsEmpty()) {
      store.ReleaseBitmap(lent, false);
      return false;
    }
    src = out.get();
  }
  // The entry's annotation objects go on a copy, which is reduced in place of the image.
  TLXBitmap annotated;
  if (AnnotatedCopy(idx, *src, annotated)) src = &annotated;
  // Clipping applies to pictures only; other source types are always fitted whole.
  const bool plain = e->SourceType == lxstDefault || e->SourceType == lxstCustomImage;
  const int s = ShadowExtentFor(e->SourceType, bh);
  // The shadow takes its room from the box, so picture and shadow together still fit the cell.
  const int fw = std::max(1, bw - s), fh = std::max(1, bh - s);
  TLXFitResult fit = LXThumbnailFit(src->Width(), src->Height(), fw, fh, plain ? fThumbnailClipping : 0);
  const int sw0 = src->Width(), sh0 = src->Height();
  if (sw0 <= fw && sh0 <= fh) {
    // A picture smaller than the box: pictures grow only with lxtxStretchSmallImages; icons as
    // IconSize says (large ones, or all, fill the box; a small one may show at double size).
    bool enlarge;
    if (plain) {
      enlarge = HasOption(lxtxStretchSmallImages);
    } else {
      enlarge = IconSize == lxicStretchAll || (IconSize == lxicStretchHD && sw0 >= 33 && sh0 >= 33);
      // Both sides must fit at double size: in a 100 by 100 box, a 32 by 32 icon is shown at 64 by
      // 64, while one of 60 by 60 keeps its size.
      if (!enlarge && IconSize != lxicStandardSize && sw0 * 2 <= fw && sh0 * 2 <= fh) {
        fit = {sw0 * 2, sh0 * 2, sw0 * 2, sh0 * 2};
        enlarge = true;
      }
    }
    if (!enlarge) fit = {sw0, sh0, sw0, sh0};
  }
  if (fit.SW <= 0 || fit.SH <= 0) {
    store.ReleaseBitmap(lent, false);
    return false;
  }
  // The visible part of the scaled image, in source pixels, around the centre.
  const double scale = double(fit.SW) / src->Width();
  // SW and SH are the scaled whole, VW and VH the part that shows. A 400 by 200 source scaled to
  // 200 by 100 with 100 by 100 visible gives a source part of 200 by 200, starting at x 100.
  const double sw = fit.VW / scale, sh = fit.VH / (double(fit.SH) / src->Height());
  const double sx = (src->Width() - sw) / 2, sy = (src->Height() - sh) / 2;
  const double dpr = std::max(1.0, fHost.DevicePixelRatio());
  // The thumbnail is stored in device pixels, so it stays sharp on scaled screens: 100 logical
  // pixels at a ratio of 1.5 become 150.
  const int dw = std::max(1, (int)std::lround(fit.VW * dpr)), dh = std::max(1, (int)std::lround(fit.VH * dpr));
  const int ds = (int)std::lround(s * dpr);
  TLXBitmap thumb;
  bool ok = thumb.Allocate(dw + ds, dh + ds, lx32RGB);
  if (ok) {
    // Stored rows are reversed so that the mapped block reads top row first (no copy when drawn).
    const int H = dh + ds;
    // The resampler fills only the picture's own area; the shadow margin around it has to start
    // out transparent.
    for (int y = 0; y < H; ++y) std::memset(thumb.GetScanline(y), 0, (size_t)thumb.RowLen());
    const int ox = ds / 2, oy = ds / 2;
    // Another filter than the built-in area/bilinear one: the visible part is resampled with it
    // first (1-bit sources always take the built-in path).
    TLXBitmap filtered;
    TLXBitmap* from = src;
    double fx = sx, fy = sy, fw = sw, fh = sh;
    if (fThumbnailDisplayFilter != rfFastLinear && src->PixelFormat() != lx1g) {
      // The cut is widened to whole pixels and its last column and row are inclusive: from 10.4
      // with width 50, columns 10 to 60 are taken. If the copy or the resampling fails, from still
      // points to the source and the built-in path is used.
      filtered.AssignRect(*src, (int)std::floor(sx), (int)std::floor(sy), (int)std::ceil(sx + sw) - 1,
                          (int)std::ceil(sy + sh) - 1, false);
      if (!filtered.IsEmpty() && filtered.Resample(dw, dh, fThumbnailDisplayFilter)) {
        from = &filtered;
        fx = fy = 0;
        fw = dw;
        fh = dh;
      }
    }
    ok = LXResampleRectToBGRA(*from, fx, fy, fw, fh, dw, dh, EnableAlphaChannel, [&](int y) {
      return (uint8_t*)thumb.GetScanline(H - 1 - (y + oy)) + (size_t)ox * 4;
    });
    if (ok && ThumbsRounded >= 1) {
      // Corners outside quarter circles of the corner size become transparent (before the
      // shadow, which then follows the rounded outline).
      const double rad = std::max(1, std::min(bw, bh) / ThumbsRounded) * dpr / 2.0;
      // The quotient above is the corner's diameter: a 120 pixel box with ThumbsRounded 4 gives
      // 30, so the radius is 15 at a ratio of 1.
      for (int y = 0; y < dh; ++y) {
        uint8_t* row = (uint8_t*)thumb.GetScanline(H - 1 - (y + oy)) + (size_t)ox * 4;
        // The centre of the nearest corner circle, or -1 between the corners, where the row stays
        // untouched. Pixels are measured at their centres, hence the 0.5.
        const double cy = y + 0.5 < rad ? rad : (y + 0.5 > dh - rad ? dh - rad : -1);
        if (cy < 0) continue;
        for (int x = 0; x < dw; ++x) {
          const double cx = x + 0.5 < rad ? rad : (x + 0.5 > dw - rad ? dw - rad : -1);
          if (cx < 0) continue;
          const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
          // Colour and alpha are cleared together, because premultiplied colour must not exceed
          // its alpha.
          if (dx * dx + dy * dy > rad * rad) std::memset(row + (size_t)x * 4, 0, 4);
        }
      }
    }
    if (ok && ds > 0) LXDrawSoftShadow(dw + ds, H, ox, oy, dw, dh, ShadowLook(dpr), [&](int y) {
      return (uint8_t*)thumb.GetScanline(H - 1 - y);
    });
  }
  // src may still be the lent bitmap, so it is released only after the last read.
  store.ReleaseBitmap(lent, false);
  if (!ok) return false;
  e->cacheImage = fCacheList->AddLXBitmap(thumb);
  if (!e->cacheImage) return false;
  fCacheList->SetImageIdentifier(e->cacheImage, std::to_string(idx) + "/" + e->Filename);
  // InternalRect: the picture's place in logical pixels, inside the shadow margin when there is one.
  const int lm = s / 2;
  // With a shadow, the right and bottom edges are stored one too large, and DrawCell takes that
  // off again. For s 8 and a width of 100 the edges are 4 and 105.
  e->InternalRect = s ? TLXRect{lm, lm, lm + fit.VW + 1, lm + fit.VH + 1} : TLXRect{0, 0, fit.VW, fit.VH};
  ++fThumbsMade;
  // Requires a file name and image caching: the entry then lives on its thumbnail and the file.
  // Without caching the thumbnail is dropped after each paint, and nothing would be left to draw
  // from.
  if (fStoreType == lxtFastThumb && e->OnDemand == false && !e->Filename.empty() && fEnableImageCaching) {
    // Only the display thumbnail is kept; the image can be loaded again from its file.
    store.Delete(e->image);
    e->image = nullptr;
    e->OnDemand = true;
  }
  return true;
}

void TLXCustomMView::DrawCell(Canvas& canvas, int idx, bool selected) {
  TLXImageInfo* e = Entry(idx);
  int L = e->X - fViewX, T = e->Y - fViewY;
  // Runs before the cell rectangle is set up, so a changed L or T moves the whole cell, check box
  // included.
  if (OnBeforeImageDraw) OnBeforeImageDraw(this, idx, L, T, canvas);
  const TLXPoint cell = ThumbSizeInfo(itsCell);
  int W = cell.X, H = cell.Y;
  const int TB = SideTextBlockWidth();
  const TLXRect g = GapRect();
  const bool wide = TB > 0;
  const TLXRect cellRect = LXRect(L, T, L + W, T + H);  // check box and buttons keep to the whole cell
  const bool framed = DrawFramePicture(canvas, selected, L, T, W, H, TB);
  if (OnBeforeImageDrawEx) {
    // The rectangle is relative to the cell. Narrowing it moves the fill, image and captions,
    // while the check box and buttons keep their places.
    TLXRect tr = LXRect(0, 0, W, H);
    OnBeforeImageDrawEx(this, idx, L, T, canvas, tr);
    L += tr.Left;
    T += tr.Top;
    W = std::max(1, tr.Width());
    H = std::max(1, tr.Height());
  }
  const int checkOff = CheckboxOffset(wide);
  // Text block and gaps can use up a small cell; the box stays at least one pixel so the fitting
  // has a valid size.
  const int BW = std::max(1, W - TB - g.Left - g.Right), BH = std::max(1, H - g.Top - g.Bottom);

  // Colours.
  const bool focused = fHost.HasFocus(), enabled = fHost.IsEnabled();
  const bool selectionHidden = HideSelectionOnDefocus && !focused;
  const bool hover = idx == fHoverImage && fDisplayMode == mdGrid;
  TColor fill;
  // The first match wins: the image's own background, hover, selection, then the ordinary colour.
  // Hover does not cover a selected cell unless the selection is hidden for lack of focus.
  if (!FillThumbnail) fill = clNone;
  else if (HasOption(lxtxFillWithImgBackground)) fill = e->Background;
  else if (hover && ThumbnailsBackgroundHover != clNone && (!selected || selectionHidden)) fill = ThumbnailsBackgroundHover;
  else if (selected) fill = (enabled && focused) || !HideSelectionOnDefocus ? ThumbnailsBackgroundSelected : cl3DLight;
  else fill = ThumbnailsBackground;
  if (FillThumbnail && fill == clNone) fill = ThumbnailsBackground != clNone ? ThumbnailsBackground : Background;
  // A negative SelectionWidth leaves selected cells with the ordinary border width.
  int borderWidth = selected && SelectionWidth >= 0 ? SelectionWidth : ThumbnailsBorderWidth;
  TColor border;
  if (borderWidth < 1 || fDisplayMode == mdSingle) border = clNone;
  else if (!enabled || selectionHidden) border = clBtnShadow;
  else if (selected) border = SelectionColor;
  else border = ThumbnailsBorderColor;
  TLXBackgroundStyle fillStyle = ThumbnailsBackgroundStyle;
  // Comes after the defaults, so the handler has the last word; setting a colour to clNone leaves
  // out that fill or border.
  if (OnGetColors) OnGetColors(this, idx, selected, hover, fill, fillStyle, border, borderWidth);

  // Fill.
  int fillW = W;
  const TLXRect fillRect = LXRect(L, T, L + fillW, T + H);
  const bool filled = fill != clNone && FillThumbnail;
  if (filled) {
    PaintCellFill(canvas, fillRect, fillStyle, fill);
  }

  // Image.
  const TLXRect box = LXRect(L + checkOff + g.Left, T + g.Top, L + checkOff + g.Left + BW, T + g.Top + BH);
  // Stays empty unless a thumbnail is really drawn; the internal border depends on that.
  TLXRect imageRect{};
  // Without image caching the thumbnail is made for this paint only and dropped once drawn.
  const bool madeForNow = !e->cacheImage && (e->image || fMBitmap->IsVirtual()) && MakeDisplayThumb(idx, e, BW, BH) &&
                          !fEnableImageCaching;
  if (e->cacheImage) {
    // Left plus right gives the full width with both shadow margins: edges 4 and 105 make 109,
    // less the extra one 108, which is the 100 pixel picture and its 8 of shadow.
    const int lw = std::max(1, e->InternalRect.Right + e->InternalRect.Left);
    const int lh = std::max(1, e->InternalRect.Bottom + e->InternalRect.Top);
    const int w = e->InternalRect.Left ? lw - 1 : lw, h = e->InternalRect.Top ? lh - 1 : lh;
    const int left = box.Left + (BW - w) / 2, top = box.Top + (BH - h) / 2;
    // The pin keeps the block in memory and has to last until DrawImage has read it.
    TLXPinnedBlock pin = fCacheList->GetImageBits(e->cacheImage);
    if (pin) {
      TLXImageRef ref;
      ref.Bits = pin.Bits();
      ref.Width = fCacheList->GetImageWidth(e->cacheImage);
      ref.Height = fCacheList->GetImageHeight(e->cacheImage);
      ref.Stride = (int64_t)((ref.Width * 32 + 31) / 32) * 4;
      ref.HasAlpha = true;
      canvas.DrawImage(ref, LXRect(left, top, left + w, top + h), true);
      imageRect = LXRect(left + e->InternalRect.Left, top + e->InternalRect.Top,
                         left + (e->InternalRect.Left ? e->InternalRect.Right - 1 : e->InternalRect.Right),
                         top + (e->InternalRect.Top ? e->InternalRect.Bottom - 1 : e->InternalRect.Bottom));
    }
  } else if (e->image) {
    // A stored image that gives no display thumbnail.
    if (HasOption(lxtxEnableInternalIcons)) DrawPlaceholder(canvas, box, !HasOption(lxtxShowIconForUnknownFormat));
    else DrawQuestionMark(canvas, box, H);
  } else {
    // Nothing yet: the file's icon while it loads, or the loading picture. An entry whose load
    // failed (a file icon without one) is not loading any more: it shows the missing picture.
    const bool iconFirst = HasOption(lxtxShowIconWhileLoading) && !e->Filename.empty();
    if (!(iconFirst && DrawFileIcon(canvas, idx, box)) && HasOption(lxtxEnableInternalIcons))
      DrawPlaceholder(canvas, box, e->SourceType != lxstFileIcon);
  }
  // Lies one pixel outside the picture and is drawn for pictures only, not for icons.
  if (ThumbnailsInternalBorder && !LXRectEmpty(imageRect) &&
      (e->SourceType == lxstDefault || e->SourceType == lxstCustomImage))
    canvas.Frame(LXRect(imageRect.Left - 1, imageRect.Top - 1, imageRect.Right + 1, imageRect.Bottom + 1),
                 Resolve(ThumbnailsInternalBorderColor));

  // Only after the drawing is done, as the image step above reads the thumbnail from the cache.
  if (madeForNow) DropDisplayThumb(e);

  int widest = 0;
  if (ShowText) DrawCaptions(canvas, idx, L, T, W, H, TB, g, selected, checkOff, widest);

  DrawCheckbox(canvas, idx, cellRect, wide, hover);
  DrawThumbButtons(canvas, idx, cellRect);
  if (OnImageDraw) OnImageDraw(this, idx, L, T, canvas);
  if (OnImageDraw2) OnImageDraw2(this, idx, L, T, imageRect, canvas);

  // Border.
  if (borderWidth >= 1 && border != clNone && !OnBeforeImageDrawEx && !framed) {
    const int bw = filled ? fillW : W + checkOff;
    const TLXRect r = LXRect(L, T, L + bw, T + H);
    if (ThumbnailsBorderCurved) {
      const int d = borderWidth / 2;
      canvas.RoundFrame(LXRect(r.Left - d, r.Top - d, r.Right + d, r.Bottom + d), 4, Resolve(border), borderWidth);
    } else {
      // Each ring lies one pixel further out, so a width of 3 reaches 2 pixels beyond the cell.
      // PaintToEx allows for this when it picks the cells.
      for (int k = 0; k < borderWidth; ++k)
        canvas.Frame(LXRect(r.Left - k, r.Top - k, r.Right + k, r.Bottom + k), Resolve(border));
    }
  }
}

// Draws up to three texts. In narrow cells text 0 goes to the top, text 2 directly below the image
// area and text 1 to the lower edge; wide cells stack them in that order beside the image. The
// columns style hands over to DrawColumnCaptions.
void TLXCustomMView::DrawCaptions(Canvas& canvas, int idx, int L, int T, int W, int H, int TB, const TLXRect& g,
                                  bool selected, int checkOff, int& widest) {
  std::string texts[3];
  for (int pos = 0; pos < 3; ++pos) texts[pos] = CaptionText(idx, pos, true);
  if (fStyle == lxmsFilenames) {
    // This style shows a single text, the first that is not empty of 1, 0 and 2, and always in
    // place 1.
    std::string s = !texts[1].empty() ? texts[1] : !texts[0].empty() ? texts[0] : texts[2];
    texts[0].clear();
    texts[2].clear();
    texts[1] = s;
  }
  auto colourOf = [&](int pos) {
    // Disabled wins over selected, and selected over the font's own colour.
    if (!fHost.IsEnabled()) return Resolve(clGrayText);
    if (selected && SelectedFontColor != clNone) return Resolve(SelectedFontColor);
    return Resolve(fFonts[pos].Color);
  };
  const bool wide = TB > 0;
  if (fStyle == lxmsColumns && wide) {
    DrawColumnCaptions(canvas, idx, L, T, W, H, TB, texts, selected, checkOff, widest);
    return;
  }
  if (!wide) {
    const int avail = W - 2 * fTextMargin - 2;
    for (int pos : {0, 2, 1}) {
      TLXFont f = fFonts[pos];
      TLXBackgroundStyle bgStyle = TextBackgroundStyle;
      TColor bgColor = TextBackgroundColor;
      TLXMTruncSide side = TextTruncSide;
      // The handler may replace or empty the text, so the checks and the measuring come after it.
      if (OnGetTextEx && !texts[pos].empty()) OnGetTextEx(this, idx, pos, texts[pos], f, bgStyle, bgColor, side);
      if (texts[pos].empty()) continue;
      const std::string s = TruncateText(texts[pos], f, avail, side);
      if (s.empty()) continue;
      const int tw = fHost.TextWidth(f, s), th = fHost.TextHeight(f);
      // Centred in the cell: W 120 and a text of 60 start 30 pixels from the left edge.
      const int x = L + 1 + (W - tw - 2) / 2;
      const int y = pos == 0 ? T + fTextMargin : pos == 2 ? T + H - g.Bottom : T + H - th - fTextMargin - 1;
      if (bgStyle != lxbsClear) {
        const TLXRect bg = HasOption(lxtxDrawTextFullWidth) ? LXRect(L, y, L + W, y + th) : LXRect(x, y, x + tw, y + th);
        if (bgStyle == lxbsSolid) canvas.FillRect(bg, Resolve(bgColor));
        else PaintStyle(canvas, bg, bg, bgStyle, bgColor, BackgroundColor2);
      }
      canvas.DrawText(x, y, s, f, colourOf(pos));
      // Kept relative to the cell's corner, so that scrolling does not make it stale.
      fCaptionRects[pos] = LXRect(x - L, y - T, x - L + tw, y - T + th);
      widest = std::max(widest, tw);
    }
    return;
  }
  // Wide styles: the text block right of the image, in three slots (top, info, bottom).
  const int x = L + checkOff + (W - TB) + fTextMargin;
  const int avail = TB - 2 * fTextMargin;
  const int blockH = H - 2 * fTextMargin;
  int order[3] = {0, 2, 1};
  int present = 0;
  for (int pos : order) present += !texts[pos].empty();
  if (present == 0) return;
  int slot = 0;
  // Counted before the handler runs, so a text it empties still uses up its slot and the others do
  // not shift. With H 100 and a margin of 2, two texts get 48 pixels each.
  const int slots = present == 1 ? 1 : present == 2 ? 2 : 3;
  const int slotH = std::max(1, blockH / slots);
  for (int pos : order) {
    if (texts[pos].empty()) continue;
    TLXFont f = fFonts[pos];
    TLXBackgroundStyle bgStyle = TextBackgroundStyle;
    TColor bgColor = TextBackgroundColor;
    TLXMTruncSide side = TextTruncSide;
    if (OnGetTextEx) OnGetTextEx(this, idx, pos, texts[pos], f, bgStyle, bgColor, side);
    if (texts[pos].empty()) { ++slot; continue; }
    const std::string s = TruncateText(texts[pos], f, avail, side);
    const int th = fHost.TextHeight(f);
    // A text too tall for its slot would run into its neighbours and is left out; only the first
    // slot draws it anyway.
    if (s.empty() || (th > slotH && slot > 0)) { ++slot; continue; }
    const int y = T + fTextMargin + slot * slotH + (slotH - th) / 2;
    const int tw = fHost.TextWidth(f, s);
    canvas.DrawText(x, y, s, f, colourOf(pos));
    fCaptionRects[pos] = LXRect(x - L, y - T, x - L + tw, y - T + th);
    widest = std::max(widest, tw);
    ++slot;
  }
}
