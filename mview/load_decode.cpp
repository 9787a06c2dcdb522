// The default decode of a background load. It reads only the request; everything it touches
// (the engine, the bitmaps, the cache files) is its own.
#include "io/lumivex_io.h"
#include "mview/disk_cache.h"
#include "mview/load_queue.h"
#include "mview/thumb_fit.h"
#include <algorithm>

namespace {
// The reduced copy stored under lxtThumb, made here so that the GUI thread only stores it.
void reduceInPlace(const TLXLoadRequest& r, TLXBitmap& bmp) {
  if (r.ReduceWidth <= 0 || r.ReduceHeight <= 0 || bmp.IsEmpty()) return;
  if (!r.Stretch && bmp.Width() <= r.ReduceWidth && bmp.Height() <= r.ReduceHeight) return;
  const TLXFitResult fit = LXThumbnailFit(bmp.Width(), bmp.Height(), r.ReduceWidth, r.ReduceHeight, r.Clipping);
  if (fit.SW <= 0 || fit.SH <= 0 || (fit.SW == bmp.Width() && fit.SH == bmp.Height())) return;
  if (!r.Stretch && fit.SW >= bmp.Width() && fit.SH >= bmp.Height()) return;
  TLXBitmap copy;
  if (LXMakeReducedCopy(bmp, fit.SW, fit.SH, copy, r.ReduceFilter)) bmp.Assign(copy);
}
}  // namespace

bool LXDecodeLoadRequest(const TLXLoadRequest& r, const std::atomic<bool>& abort, TLXLoadResult& out) {
  out.Bitmap = std::make_unique<TLXBitmap>();
  out.Params = std::make_unique<TIOParams>();
  TLXBitmap& bmp = *out.Bitmap;
  if (r.FileName.empty()) return false;

  const bool cacheable = !r.CacheFolder.empty() && !r.ParamsOnly && !r.HasFrame;
  std::string cacheFile;
  if (cacheable) {
    cacheFile = TLXMDiskCache::FileFor(r.CacheFolder, r.FileName, r.CacheKeyTail);
    if (TLXMDiskCache::Read(cacheFile, r.CacheFormat, bmp)) {
      out.FromCache = true;
      out.Params->Filename = r.FileName;
      return true;
    }
  }
  if (abort.load(std::memory_order_relaxed)) return false;

  TLumivexIO io(bmp);
  io.Background = r.Background;
  if (r.TryDesktopThumbnail && !r.ParamsOnly && !r.HasFrame &&
      io.LoadThumbnailFromExplorer(r.FileName, std::max(12, r.LoadToWidth), std::max(12, r.LoadToHeight))) {
    out.FromCache = true;
    out.Params->Filename = r.FileName;
    reduceInPlace(r, bmp);
    return true;
  }
  TIOParams& p = io.Params();
  if (r.Params) {
    p.Assign(*r.Params);
  } else {
    p.LoadToWidth = r.LoadToWidth;
    p.LoadToHeight = r.LoadToHeight;
    if (r.LoadToWidth > 0) p.JPEG_Scale = ioJPEG_AUTOCALC;
    p.SetGetThumbnail(r.AllowEmbeddedThumbnail);
    p.GetMetaData = r.WantMetadata;
    p.EnableAdjustOrientation = r.AdjustOrientation;
    p.JPEG_EnableAdjustOrientation = r.AdjustOrientation;
    p.TIFF_EnableAdjustOrientation = r.AdjustOrientation;
  }
  p.ImageIndex = r.HasFrame ? r.Frame : 0;
  // The abort flag reaches the decoder at its next progress report.
  io.OnProgress = [&abort](TLumivexIO* s, int) {
    if (abort.load(std::memory_order_relaxed)) s->SetAborting(true);
  };
  bool ok;
  if (r.ParamsOnly) {
    ok = r.ByExtension ? io.ParamsFromFile(r.FileName, true) : io.ParamsFromFile(r.FileName);
  } else if (r.ByExtension) {
    const TIOFileType t = FormatFromExtension(LXExtractExtension(r.FileName));
    ok = t != fmtUnknown && io.LoadFromFile(r.FileName, t);
  } else {
    ok = io.LoadFromFile(r.FileName, true);
  }
  if (ok && !r.ParamsOnly && r.AllowEmbeddedThumbnail && !r.Params && r.LoadToWidth > 0 && !bmp.IsEmpty()) {
    // An embedded thumbnail smaller than the box both ways would be shown enlarged or tiny:
    // the image itself is decoded instead (still reduced).
    const TLXFitResult need = LXThumbnailFit(std::max(1, p.OriginalWidth), std::max(1, p.OriginalHeight),
                                             r.LoadToWidth, r.LoadToHeight, 0);
    if (bmp.Width() < need.SW && bmp.Height() < need.SH && bmp.Width() < p.OriginalWidth) {
      p.SetGetThumbnail(false);
      ok = r.ByExtension ? io.LoadFromFile(r.FileName, FormatFromExtension(LXExtractExtension(r.FileName)))
                         : io.LoadFromFile(r.FileName, true);
    }
  }
  if (abort.load(std::memory_order_relaxed)) return false;
  out.Params->Assign(io.Params());
  out.Params->Filename = r.FileName;
  if (r.ParamsOnly) return ok;
  // A picture smaller than 2 x 2 counts as a failure.
  if (!ok || bmp.IsEmpty() || bmp.Width() < 2 || bmp.Height() < 2) return false;
  const int srcW = out.Params->OriginalWidth > 0 ? out.Params->OriginalWidth : bmp.Width();
  const int srcH = out.Params->OriginalHeight > 0 ? out.Params->OriginalHeight : bmp.Height();
  if (out.Params->OriginalWidth <= 0) {
    out.Params->OriginalWidth = srcW;
    out.Params->OriginalHeight = srcH;
  }
  reduceInPlace(r, bmp);
  if (cacheable && srcW >= r.CacheMinWidth && srcH > r.CacheMinHeight) TLXMDiskCache::Write(cacheFile, bmp, r.CacheFormat);
  return true;
}
