// The page reader: header and chain, the page's tags into TIOParams, then the pixels.
#include "codecs/common/exif.h"
#include "codecs/jpeg/jpeg_orient.h"
#include "codecs/tiff/tiff_codec.h"
#include "codecs/tiff/tiff_decode.h"
#include "codecs/tiff/tiff_samples.h"
#include <algorithm>
#include <cmath>

namespace {

TIOTIFFCompression mapCompression(int c, uint32_t t4) {
  switch (c) {
    case 1: return ioTIFF_UNCOMPRESSED;
    case 2: return ioTIFF_CCITT1D;
    // Bit 0 of T4Options marks two-dimensional coding: t4 = 5 gives G3FAX2D, t4 = 4 gives G3FAX1D.
    case 3: return (t4 & 1) ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case 4: return ioTIFF_G4FAX;
    case 5: return ioTIFF_LZW;
    case 6: return ioTIFF_OLDJPEG;
    case 7: return ioTIFF_JPEG;
    case 8: return ioTIFF_DEFLATE;
    case 32773: return ioTIFF_PACKBITS;
    case 32946: return ioTIFF_ZIP;
    default: return ioTIFF_UNKNOWN;
  }
}

TIOTIFFPhotometInterpret mapPhotometric(int p) {
  switch (p) {
    case 1: return ioTIFF_BLACKISZERO;
    case 2: return ioTIFF_RGB;
    case 3: return ioTIFF_RGBPALETTE;
    case 4: return ioTIFF_TRANSPMASK;
    case 5: return ioTIFF_CMYK;
    case 6: return ioTIFF_YCBCR;
    case 8: return ioTIFF_CIELAB;
    // Value 0 and values not listed above both report WHITEISZERO.
    default: return ioTIFF_WHITEISZERO;
  }
}

// Fills p from the page's tags, taking values from info where LXTIFFParsePage has already worked
// them out. TIFFReadPage calls it before its paramsOnly exit, so header-only reads get all of this
// too.
void readMetadata(TLXStream& s, const TLXTIFFIFDReader& ifd, const TLXTIFFPageInfo& info, TIOParams& p) {
  p.TIFF_DocumentName = ifd.ReadString(s, tagDocumentName);
  p.TIFF_ImageDescription = ifd.ReadString(s, tagImageDescription);
  p.TIFF_PageName = ifd.ReadString(s, tagPageName);
  p.TIFF_PageNumber = (int)ifd.ReadInteger(s, tagPageNumber, 0, 0);
  p.TIFF_PageCount = (int)ifd.ReadInteger(s, tagPageNumber, 0, 1);
  p.TIFF_NewSubfileType = (int)ifd.ReadInteger(s, tagNewSubfileType, 0);
  p.TIFF_FillOrder = info.FillOrder;
  p.TIFF_PlanarConf = info.Planar;
  p.SetTIFF_Orientation(info.Orientation);
  LXReadEXIFTags(s, ifd, p);
  if (info.Photometric == 6) {
    // The YCbCr coding is undone in decoding: the bitmap holds RGB, which these do not describe.
    std::fill(std::begin(p.EXIF_YCbCrCoefficients), std::end(p.EXIF_YCbCrCoefficients), -1.0);
    std::fill(std::begin(p.EXIF_ReferenceBlackWhite), std::end(p.EXIF_ReferenceBlackWhite), -1.0);
  }
  const double defDpi = LXGlobalSettings().DefaultDpiX;
  const double xr = ifd.ReadRational(s, tagXResolution, defDpi), yr = ifd.ReadRational(s, tagYResolution, defDpi);
  // A missing unit means inches, the default of the TIFF standard.
  const int unit = (int)ifd.ReadInteger(s, tagResolutionUnit, 2);
  p.EXIF_ResolutionUnit = unit;
  p.EXIF_XResolution = xr;
  p.EXIF_YResolution = yr;
  // Unit 3 is pixels per centimetre: 118.11 × 2.54 gives 300 dpi.
  const double f = unit == 3 ? 2.54 : 1.0;
  // Refuses NaN, infinity, zero, negatives and huge values, so that the rounded result fits an
  // int.
  auto okDpi = [](double v) { return std::isfinite(v) && v > 0 && v < 1e7; };
  p.DpiX = okDpi(xr * f) ? (int)std::lround(xr * f) : LXGlobalSettings().DefaultDpiX;
  p.DpiY = okDpi(yr * f) ? (int)std::lround(yr * f) : LXGlobalSettings().DefaultDpiY;
  // Tiny resolutions pass okDpi but round to 0 or 1; those fall back to the default as well.
  if (p.DpiX < 2) p.DpiX = LXGlobalSettings().DefaultDpiX;
  if (p.DpiY < 2) p.DpiY = LXGlobalSettings().DefaultDpiY;
  const double xp = ifd.ReadRational(s, tagXPosition, 0), yp = ifd.ReadRational(s, tagYPosition, 0);
  p.TIFF_XPos = std::isfinite(xp * f) && std::fabs(xp * f) < 1e9 ? (int)(xp * f) : 0;
  p.TIFF_YPos = std::isfinite(yp * f) && std::fabs(yp * f) < 1e9 ? (int)(yp * f) : 0;
  // One curve or three of 2^BitsPerSample entries; any other count is not a transfer function.
  p.TIFF_TransferFunction.clear();
  // The limit keeps the shift in range and a curve at 65536 entries or fewer. For 8-bit samples,
  // 256 or 768 entries are accepted.
  if (info.BitsPerSample <= 16) {
    const size_t n = (size_t)1 << info.BitsPerSample;
    auto tf = ifd.ReadIntegers(s, tagTransferFunction, 3 * n);
    if (tf.size() == n || tf.size() == 3 * n) p.TIFF_TransferFunction.assign(tf.begin(), tf.end());
  }
  if (!info.ColorMap.empty()) {
    // The map holds all reds, then all greens, then all blues: 48 values make n = 16, and the
    // green of entry 5 is at 21.
    const int n = (int)info.ColorMap.size() / 3;
    // A map with no value above 255 is taken as 8-bit; otherwise the high byte is used, so 0xFF00
    // becomes 255.
    const bool eight = *std::max_element(info.ColorMap.begin(), info.ColorMap.end()) < 256;
    const int m = std::min(n, 256);
    std::vector<TRGB> map((size_t)m);
    for (int i = 0; i < m; ++i) {
      auto c = [&](int k) { uint16_t v = info.ColorMap[(size_t)k * n + i]; return (uint8_t)(eight ? v : v >> 8); };
      // TRGB is filled blue first, hence plane 2 before plane 0.
      map[i] = TRGB{c(2), c(1), c(0)};
    }
    p.InitColorMap(m, map.data());
  }
  // Only XMP and IPTC depend on GetMetaData; the Photoshop, annotation and ICC data below are read
  // either way.
  if (p.GetMetaData) {
    auto xmp = ifd.ReadRaw(s, tagXMP, 1 << 26);
    if (!xmp.empty()) p.XMP_Info.assign(xmp.begin(), xmp.end());
    auto iptc = ifd.ReadRaw(s, tagIPTC, 1 << 26);
    if (!iptc.empty()) p.IPTC_Info->LoadFromStandardBuffer(iptc.data(), iptc.size());
  }
  p.TIFF_PhotoshopImageResources = ifd.ReadRaw(s, tagPhotoshop, 1 << 26);
  p.TIFF_PhotoshopImageSourceData = ifd.ReadRaw(s, tagPhotoshopSource, 1 << 26);
  auto annot = ifd.ReadRaw(s, tagImagingAnnot, 1 << 26);
  if (!annot.empty()) p.ImagingAnnot->Assign(annot.data(), annot.size());
  auto icc = ifd.ReadRaw(s, tagICCProfile, 1 << 26);
  if (!icc.empty()) p.InputICCProfile->LoadFromBuffer(icc.data(), icc.size());
}

}  // namespace

// Reads the page p.ImageIndex into p and, unless paramsOnly is set or bmp is null, its pixels into
// bmp. numi holds the page count even when a later step fails.
bool TIFFReadPage(TLXStream& s, TLXBitmap* bmp, int& numi, TIOParams& p, TProgressRec& pr, bool paramsOnly,
                  const TLXTIFFReadOptions& opt) {
  numi = 0;
  TLXTIFFHeader h;
  if (!LXTIFFReadHeader(s, h)) {
    pr.Fail("not a TIFF file (bad header)");
    return false;
  }
  std::vector<uint64_t> walked;
  // A caller that already has the chain, such as TIFFReadHeaders, passes it in and saves a walk
  // for each page. walked is declared outside the if because chain may refer to it.
  if (!opt.Chain) walked = LXTIFFWalkChain(s, h, (size_t)LXGlobalSettings().Limits.MaxFrames);
  const std::vector<uint64_t>& chain = opt.Chain ? *opt.Chain : walked;
  numi = (int)chain.size();
  const int index = p.ImageIndex;
  p.SetImageCount(numi);
  // A bad index returns false without a message when the file has pages; the count is already in
  // numi and p by then.
  if (index < 0 || index >= numi) {
    if (numi == 0) pr.Fail("TIFF file without pages");
    return false;
  }
  TLXTIFFIFDReader ifd;
  if (!ifd.ReadIFD(s, h, chain[index])) {
    pr.Fail("cannot read the page's directory");
    return false;
  }
  if (p.TIFF_SubIndex >= 0) {
    const int64_t sub = ifd.ReadInteger(s, tagSubIFDs, 0, (uint64_t)p.TIFF_SubIndex);
    TLXTIFFIFDReader subIfd;
    // ifd is replaced only after the sub-IFD was read. If it is absent or unreadable, the page's
    // own directory is used.
    if (sub > 0 && subIfd.ReadSubIFD(s, ifd, (uint64_t)sub)) ifd = std::move(subIfd);
  }
  TLXTIFFPageInfo info;
  std::string why;
  // The kind reported unless LXTIFFParsePage sets another, such as NoMemory for a page over the
  // load limits.
  TLXResult kind = TLXResult::Invalid;
  if (!LXTIFFParsePage(s, ifd, info, &why, &kind)) {
    pr.Fail(why, kind);
    return false;
  }
  if (opt.IsExifThumb && (info.Width > 1024 || info.Height > 1024)) {
    pr.Fail("EXIF thumbnail too large");
    return false;
  }
  int tile = p.TIFF_GetTile;
  uint32_t outW = info.Width, outH = info.Height;
  // A single tile can be asked for only on tiled pages; otherwise the request is dropped and -1
  // selects the whole page. The output then has the full tile size, even for a tile at the page's
  // edge.
  if (tile >= 0 && info.Tiled) {
    outW = info.TileWidth;
    outH = info.TileLength;
  } else {
    tile = -1;
  }
  p.Width = p.OriginalWidth = (int)outW;
  p.Height = p.OriginalHeight = (int)outH;
  p.BitsPerSample = (int)info.BitsPerSample;
  p.SamplesPerPixel = (int)info.SamplesPerPixel;
  p.TIFF_BigTIFF = h.BigTIFF;
  p.TIFF_ByteOrder = h.LittleEndian ? ioLittleEndian : ioBigEndian;
  p.TIFF_Compression = mapCompression(info.Compression, info.T4Options);
  p.TIFF_PhotometInterpret = mapPhotometric(info.Photometric);
  if (info.SamplesPerPixel == 1 && info.BitsPerSample == 1 && info.Photometric == 1 && info.Compression != 1 &&
      (info.Compression < 2 || info.Compression > 4))
    p.TIFF_PhotometInterpret = ioTIFF_BLACKISZERO;
  readMetadata(s, ifd, info, p);
  if (paramsOnly || !bmp) {
    pr.Report(100);
    return true;
  }
  const TLXPixelFormat pf = LXTIFFChooseFormat(info, p.NativePixelFormat);
  if (!bmp->Allocate((int)outW, (int)outH, pf, pf == lx1g ? 1 : -1)) {
    pr.Fail("cannot allocate the bitmap", TLXResult::NoMemory);
    return false;
  }
  TLXBitmap* alpha = nullptr;
  bmp->RemoveAlphaChannel();
  const bool jpeg = info.Compression == 6 || info.Compression == 7;
  // With alpha left null the converter writes no alpha; JPEG-compressed pages take this way even
  // when they have extra samples.
  if (!opt.IgnoreAlpha && !jpeg && LXTIFFAlphaSample(info) >= 0) alpha = bmp->AlphaChannel();
  pr.per1 = 1;
  pr.per2 = 0;
  const bool ok = LXTIFFDecodePixels(s, h.Base, info, *bmp, alpha, tile, pr);
  if (alpha) bmp->HasAlphaChannel(true);
  // Only whole pages are turned, never a single tile. Orientations 5 to 8 swap the sides, so the
  // size is read back from the bitmap: 200 × 100 with orientation 6 becomes 100 × 200.
  if (ok && tile < 0 && p.TIFF_EnableAdjustOrientation && info.Orientation > 1 && info.Orientation <= 8) {
    // Turned upright; from here on the page reads as stored upright.
    LXApplyOrientation(*bmp, info.Orientation);
    p.Width = bmp->Width();
    p.Height = bmp->Height();
    p.SetTIFF_Orientation(1);
  }
  if (ok) pr.Report(100);
  // An aborted read counts as a failure even if decoding itself returned true.
  return ok && !pr.IsAborting();
}

// Reads the parameters of all pages without pixels. The first page that fails ends the loop with
// false, leaving the later entries at their defaults; a chain without pages also returns false.
bool TIFFReadHeaders(TLXStream& s, std::vector<TIOParams>& out, TProgressRec& pr) {
  out.clear();
  const int64_t pos = s.Position();
  TLXTIFFHeader h;
  if (!LXTIFFReadHeader(s, h)) {
    pr.Fail("not a TIFF file (bad header)");
    return false;
  }
  const auto chain = LXTIFFWalkChain(s, h, (size_t)LXGlobalSettings().Limits.MaxFrames);
  TLXTIFFReadOptions opt;
  opt.Chain = &chain;
  out.resize(chain.size());
  for (size_t k = 0; k < chain.size(); ++k) {
    int numi = 0;
    out[k].ImageIndex = (int)k;
    // TIFFReadPage reads the header again from the current position, which the previous page has
    // moved.
    s.SetPosition(pos);
    if (!TIFFReadPage(s, nullptr, numi, out[k], pr, true, opt)) return false;
  }
  return !chain.empty();
}

// Returns 0 for a stream that is no TIFF. The count stops at MaxFrames, and the position is put
// back in both cases.
int TIFFCountPages(TLXStream& s) {
  const int64_t pos = s.Position();
  TLXTIFFHeader h;
  int n = 0;
  if (LXTIFFReadHeader(s, h)) n = (int)LXTIFFWalkChain(s, h, (size_t)LXGlobalSettings().Limits.MaxFrames).size();
  s.SetPosition(pos);
  return n;
}
