/*
 * Reads and writes JPEG files through the decoder and encoder wrappers, carrying metadata between
 * the file's segments and TIOParams. A read finds the start of image, parses the header, collects
 * the saved segments into params.JPEG_MarkerList, takes metadata and the ICC profile from them,
 * and then decodes at the chosen scale. A write starts from that same list, brings its orientation
 * and profile up to date and hands it to the encoder, so segments survive a read and write. The
 * thumbnail mode is a layer above, which may run the reader twice.
 */
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/codec_api.h"
#include "codecs/common/sniff_tiff.h"
#include "codecs/jpeg/jpeg_exif.h"
#include "codecs/jpeg/jpeg_lib.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/jpeg_orient.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Returns the stream position of the first FF D8 FF, or -1, and leaves the stream where it was.
// The buffer has 152 bytes because a match at the last offset tried, 149, needs bytes up to 151.
int64_t JPEGFindStart(TLXStream& s) {
  const int64_t start = s.Position();
  uint8_t buf[152];
  const int64_t n = s.Read(buf, sizeof buf);
  s.SetPosition(start);
  for (int64_t i = 0; i + 2 < n && i < 150; ++i)
    if (buf[i] == 0xFF && buf[i + 1] == 0xD8 && buf[i + 2] == 0xFF) return start + i;
  return -1;
}

// Picks the largest reduction that still covers the fitted size, so a later resize has to shrink,
// not enlarge. For 1000 x 800 into 300 x 300 the fitted size is 300 x 240; 1/8 and 1/4 give widths
// of 125 and 250, too small, so the answer is 2. Missing sizes give 1.
int JPEGAutoScale(int w, int h, int loadW, int loadH) {
  if (loadW <= 0 || loadH <= 0 || w <= 0 || h <= 0) return 1;
  const double x = std::min((double)loadH / h, (double)loadW / w);
  const int ww = std::max(1, std::min(loadW, (int)std::lround(w * x)));
  const int hh = std::max(1, std::min(loadH, (int)std::lround(h * x)));
  for (int f : {8, 4, 2})
    if (w / f >= ww && h / f >= hh) return f;
  return 1;
}

static int scaleOf(const TIOParams& p) {
  switch (p.JPEG_Scale) {
    case ioJPEG_HALF: return 2;
    case ioJPEG_QUARTER: return 4;
    case ioJPEG_EIGHTH: return 8;
    // Width and Height must already hold the size from the header of this file.
    case ioJPEG_AUTOCALC: return JPEGAutoScale(p.Width, p.Height, p.LoadToWidth, p.LoadToHeight);
    default: return 1;
  }
}

// Metadata of the kept segments (step "metadata" of reading); returns whether EXIF was found.
static bool readMetadata(const TLXMarkerList& m, TIOParams& params) {
  // A flag is set once its kind has loaded, so the first good segment wins and a bad one does not
  // stop a later one from being tried.
  bool iptc = false, exif = false, xmp = false;
  for (int i = 0; i < m.Count(); ++i) {
    const auto& d = m.MarkerData(i);
    if (!iptc && m.MarkerType(i) == 0xED) {
      static const char kPS[] = "Photoshop 3.0";
      // The 14 bytes compared include the zero that ends the identifier; the resources follow it.
      if (d.size() > 14 && std::memcmp(d.data(), kPS, 14) == 0)
        iptc = params.IPTC_Info->LoadFromPhotoshopResources(d.data() + 14, d.size() - 14);
      if (iptc) params.IPTC_Info->UserChanged = false;
    } else if (!exif && LXJpegIsEXIF(m, i)) {
      exif = LXReadEXIF(d.data(), d.size(), params, true);
    } else if (!xmp && LXJpegIsXMP(m, i)) {
      // The XMP packet starts after the zero that ends the identifier. A segment without one is
      // passed over.
      auto z = std::find(d.begin(), d.end(), 0);
      if (z != d.end()) {
        params.XMP_Info.assign(z + 1, d.end());
        xmp = true;
      }
    }
  }
  return exif;
}

static std::string samplingName(const TLXJpegImageInfo& i) {
  if (i.Components < 3) return {};
  const int h = i.HSampling[0], v = i.VSampling[0];
  // The usual names apply when both chroma components have factors 1x1, so the luma factors alone
  // tell the ratio: 2x2 is 4:2:0. Other layouts are spelled out, for example "2x2,2x1,2x1".
  const bool chromaFull = i.HSampling[1] == 1 && i.VSampling[1] == 1 && i.HSampling[2] == 1 && i.VSampling[2] == 1;
  if (chromaFull && h == 1 && v == 1) return "4:4:4";
  if (chromaFull && h == 2 && v == 1) return "4:2:2";
  if (chromaFull && h == 2 && v == 2) return "4:2:0";
  if (chromaFull && h == 4 && v == 1) return "4:1:1";
  std::string s;
  for (int c = 0; c < std::min(i.Components, 4); ++c)
    s += (c ? "," : "") + std::to_string(i.HSampling[c]) + "x" + std::to_string(i.VSampling[c]);
  return s;
}

static bool fail(TProgressRec& progress, const std::string& why, TLXResult code = TLXResult::Invalid) {
  progress.Fail(why, code);
  return false;
}

// The kind of the decoder's failure: the data ended, the size is over the limits, or damage.
static TLXResult decodeResult(TLXJpegDecoder& dec) {
  if (dec.Err().truncated) return TLXResult::Incomplete;
  const jpeg_decompress_struct& ci = dec.CInfo();
  // The size is still zero when the header failed before the frame was described, and that counts
  // as damage. The product is taken in 64 bits.
  if (ci.image_width && ci.image_height &&
      ((int64_t)ci.image_width * ci.image_height > kLXJpegMaxPixels || !LXCheckImageSize(ci.image_width, ci.image_height)))
    return TLXResult::NoMemory;
  return TLXResult::Invalid;
}

static bool readImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress, bool paramsOnly);

bool JPEGReadImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress, bool paramsOnly) {
  if (!params.JPEG_GetExifThumbnail || paramsOnly) return readImage(s, bmp, params, progress, paramsOnly);
  // Embedded thumbnail mode: the EXIF thumbnail when there is one, else a reduced decode.
  const int64_t start = s.Position();
  // A thumbnail left from an earlier file would otherwise be taken for this one's.
  params.EXIF_Bitmap.Reset();
  params.JPEG_GetExifThumbnail = false;
  const int w = params.Width, h = params.Height;
  // A header-only pass is enough to load the metadata, and with it the thumbnail.
  bool ok = readImage(s, bmp, params, progress, true);
  // A second pass has to begin where the first one did.
  s.SetPosition(start);
  params.JPEG_GetExifThumbnail = true;
  if (!ok) return false;
  if (params.EXIF_Bitmap.Opt() && !params.EXIF_Bitmap.Opt()->IsEmpty()) {
    bmp.AssignImage(*params.EXIF_Bitmap.Opt());
    if (params.JPEG_EnableAdjustOrientation && params.EXIF_Orientation > 1) LXApplyOrientation(bmp, params.EXIF_Orientation);
    params.Width = bmp.Width();
    params.Height = bmp.Height();
    return true;
  }
  // With no scale chosen, the fallback decodes for a 300 x 300 box. This selects a decoder
  // reduction and not an exact size: 4000 x 3000 is read at 1/8 as 500 x 375. The caller's
  // settings are put back whether or not the read succeeds.
  if (params.JPEG_Scale == ioJPEG_FULLSIZE) {
    const int lw = params.LoadToWidth, lh = params.LoadToHeight;
    params.LoadToWidth = params.LoadToHeight = 300;
    params.JPEG_Scale = ioJPEG_AUTOCALC;
    params.JPEG_GetExifThumbnail = false;
    ok = readImage(s, bmp, params, progress, false);
    params.JPEG_Scale = ioJPEG_FULLSIZE;
    params.LoadToWidth = lw;
    params.LoadToHeight = lh;
    params.JPEG_GetExifThumbnail = true;
    return ok;
  }
  // The first pass replaced these with the header's size.
  params.Width = w;
  params.Height = h;
  params.JPEG_GetExifThumbnail = false;
  ok = readImage(s, bmp, params, progress, false);
  params.JPEG_GetExifThumbnail = true;
  return ok;
}

static bool readImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress, bool paramsOnly) {
  params.JPEG_WarningTot = params.JPEG_WarningCode = 0;
  const int64_t start = JPEGFindStart(s);
  if (start < 0) return fail(progress, "not a JPEG file (no start of image within 150 bytes)");
  s.SetPosition(start);

  TLXJpegDecoder dec;
  if (!dec.Valid()) return fail(progress, "cannot create the JPEG decoder");
  dec.SetSourceStream(s);
  // Has to come before ReadHeader, since libjpeg discards segments it was not asked to keep while
  // it parses them.
  dec.SaveMarkers();
  if (!dec.ReadHeader()) return fail(progress, std::string("JPEG: ") + dec.Error(), decodeResult(dec));
  jpeg_decompress_struct& ci = dec.CInfo();
  TLXJpegImageInfo info;
  dec.FillInfo(info);

  // Resolution from the JFIF density.
  if (info.DensityUnit == 2) {
    // Unit 2 is dots per centimetre: 118 gives 299.72, cut to 299. Other units are taken over
    // unchanged.
    params.DpiX = (int)std::trunc(info.XDensity * 2.54);
    params.DpiY = (int)std::trunc(info.YDensity * 2.54);
  } else {
    params.DpiX = info.XDensity;
    params.DpiY = info.YDensity;
  }

  // Every kept segment in file order, the first APP0 (JFIF header) excepted.
  TLXMarkerList& markers = *params.JPEG_MarkerList;
  markers.Clear();
  bool firstApp0 = true;
  for (jpeg_saved_marker_ptr m = ci.marker_list; m; m = m->next) {
    // Later APP0 segments, such as JFXX extensions, pass through to the list.
    if (m->marker == JPEG_APP0 && firstApp0) {
      firstApp0 = false;
      continue;
    }
    markers.AddMarker((uint8_t)m->marker, m->data, m->data_length);
  }

  bool exif = false;
  if (params.GetMetaData) {
    exif = readMetadata(markers, params);
    // A density of 1 x 1 is what libjpeg reports when the file gives none, so the EXIF resolution
    // takes over. EXIF unit 3 is the centimetre.
    if (exif && params.DpiX == 1 && params.DpiY == 1) {
      const double f = params.EXIF_ResolutionUnit == 3 ? 2.54 : 1;
      // Converting a double outside the int range is undefined, so NaN and negative values become
      // 0 and large ones INT32_MAX. The test v != v is true for NaN alone.
      auto dpi = [](double v) { return v != v || v < 0 ? 0 : v >= INT32_MAX ? INT32_MAX : (int)std::trunc(v); };
      params.DpiX = dpi(params.EXIF_XResolution * f);
      params.DpiY = dpi(params.EXIF_YResolution * f);
    }
  }
  std::vector<uint8_t> icc;
  // A profile may be spread over several APP2 segments and is loaded once they join up. This does
  // not depend on GetMetaData.
  if (LXJpegJoinICC(markers, icc)) params.InputICCProfile->LoadFromBuffer(icc.data(), icc.size());

  params.SetImageCount(1);
  params.BitsPerSample = info.BitsPerSample;
  params.JPEG_ColorSpace = info.ColorSpace;
  params.SamplesPerPixel = info.Components;
  params.FreeColorMap();
  params.JPEG_Progressive = info.Progressive;
  params.JPEG_EstimatedQuality = info.Quality;
  params.JPEG_Sampling = samplingName(info);
  params.OriginalWidth = info.Width;
  params.OriginalHeight = info.Height;
  params.Width = info.Width;
  params.Height = info.Height;
  // Placed after Width and Height are set, because the automatic scale is computed from them.
  const int scale = scaleOf(params);
  params.JPEG_Scale_Used = scale;
  if (paramsOnly) {
    params.JPEG_WarningTot = info.WarningTot;
    params.JPEG_WarningCode = info.WarningCode;
    return true;
  }

  TLXJpegDecodeOptions opt;
  opt.NativePixelFormat = params.NativePixelFormat;
  opt.Scale = scale;
  opt.DCTMethod = params.JPEG_DCTMethod;
  opt.ReportProgress = true;
  // Output height is known only once decoding starts; libjpeg rounds up.
  const int outH = (int)((info.Height + scale - 1) / scale);
  progress.per1 = 100.0 / std::max(outH, 1);
  progress.per2 = 0;
  const bool ok = dec.Decode(bmp, opt, progress, &info);
  // Size and warnings are stored before the result is tested, so after a failed decode they still
  // describe what bmp holds.
  params.Width = bmp.Width();
  params.Height = bmp.Height();
  if (info.WarningTot) {
    params.JPEG_WarningTot = info.WarningTot;
    params.JPEG_WarningCode = info.WarningCode;
  }
  if (!ok) return fail(progress, std::string("JPEG: ") + dec.Error(), decodeResult(dec));
  if (exif && params.JPEG_EnableAdjustOrientation && params.EXIF_Orientation > 1) {
    LXApplyOrientation(bmp, params.EXIF_Orientation);
    params.Width = bmp.Width();
    params.Height = bmp.Height();
    // The pixels are now upright. Keeping the old value would make a later write store it, and
    // viewers would turn the image a second time.
    params.SetEXIF_Orientation(1);
  }
  return true;
}

// ---- writing -----------------------------------------------------------------------------

// ICC chunks of 32,000 bytes as usual; a profile that would need more than 255 of them
// (about 8 MB) goes in the largest chunks a segment holds.
static bool iccChunks(const std::vector<uint8_t>& profile, std::vector<std::vector<uint8_t>>& chunks) {
  // The first try holds up to 255 * 32,000 = 8,160,000 bytes. The second uses 65,533 data bytes
  // less the 14-byte ICC header, 65,519 per segment, for about 16.7 MB.
  return LXJpegSplitICC(profile, 32000, chunks) || LXJpegSplitICC(profile, 65519, chunks);
}

// Replaces the APP2 segments of a list by the profile's chunks; false when it does not fit.
static bool putICCMarkers(TLXMarkerList& m, const std::vector<uint8_t>& profile) {
  std::vector<std::vector<uint8_t>> chunks;
  // Splitting comes first, so a profile that does not fit leaves the list untouched.
  if (!iccChunks(profile, chunks)) return false;
  // Runs backwards because a deletion shifts the indexes of the segments after it.
  for (int i = m.Count() - 1; i >= 0; --i)
    if (m.MarkerType(i) == 0xE2) m.DeleteMarker(i);
  for (auto& c : chunks) m.AddMarker(0xE2, c.data(), c.size());
  return true;
}

// Puts the input profile into the list held by params itself. False means that there is no valid
// profile or that it is too large.
bool JPEGAddICCMarkers(TIOParams& params) {
  if (!params.InputICCProfile.Opt() || !params.InputICCProfile.Opt()->IsValid()) return false;
  return putICCMarkers(*params.JPEG_MarkerList, params.InputICCProfile.Opt()->Raw());
}

bool JPEGWriteImage(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& progress) {
  if (bmp.IsEmpty()) return fail(progress, "empty bitmap");
  // Alpha is blended over white on a copy; the caller's bitmap keeps its channel.
  TLXBitmap blended;
  TLXBitmap* src = &bmp;
  if (bmp.AlphaChannelOpt()) {
    blended.AssignImage(bmp);
    // The copy gets an alpha channel of its own, which the blend then uses up.
    blended.ReplaceAlphaChannel(std::make_unique<TLXBitmap>());
    blended.AlphaChannelOpt()->AssignImage(*bmp.AlphaChannelOpt());
    blended.RemoveAlphaChannel(true, clWhite);
    src = &blended;
  }
  // The marker list as it stands, with the profile's chunks in place of any APP2 segments.
  TLXMarkerList markers;
  if (params.JPEG_MarkerList.Opt()) markers = *params.JPEG_MarkerList.Opt();
  // The EXIF block carried over says how the pixels stand now (1 after turning them upright).
  if (params.EXIF_HasEXIFData)
    for (int i = 0; i < markers.Count(); ++i)
      if (LXJpegIsEXIF(markers, i)) {
        // Edited as a copy and put back if the orientation could be set. The search ends at the
        // first EXIF segment either way.
        std::vector<uint8_t> d = markers.MarkerData(i);
        if (LXExifSetOrientation(d, params.EXIF_Orientation)) markers.SetMarker(i, 0xE1, d.data(), d.size());
        break;
      }
  // A profile that cannot be stored fails the write instead of being dropped silently, which would
  // change how the colors are read.
  if (params.InputICCProfile.Opt() && params.InputICCProfile.Opt()->IsValid() &&
      !putICCMarkers(markers, params.InputICCProfile.Opt()->Raw()))
    return fail(progress, "ICC profile too large for JPEG");
  TLXJpegEncodeOptions opt;
  opt.Quality = params.JPEG_Quality;
  opt.ColorSpace = params.JPEG_ColorSpace;
  opt.Subsampling = params.JPEG_CromaSubsampling;
  opt.Progressive = params.JPEG_Progressive;
  opt.OptimalHuffman = params.JPEG_OptimalHuffman;
  opt.Smooth = params.JPEG_Smooth;
  opt.DCTMethod = params.JPEG_DCTMethod;
  // A resolution of 0 or less counts as unset.
  opt.DpiX = params.DpiX > 0 ? params.DpiX : LXGlobalSettings().DefaultDpiX;
  opt.DpiY = params.DpiY > 0 ? params.DpiY : LXGlobalSettings().DefaultDpiY;
  opt.Markers = &markers;
  opt.ReportProgress = true;
  progress.per1 = 100.0 / std::max(src->Height(), 1);
  progress.per2 = 0;
  TLXJpegEncoder enc;
  if (!enc.Valid()) return fail(progress, "cannot create the JPEG encoder");
  enc.SetDestStream(s);
  if (!enc.Encode(*src, opt, progress)) return fail(progress, std::string("JPEG: ") + enc.Error());
  return true;
}

void LXRegisterJpegCodec() {
  TLXCodec c;
  c.FileType = fmtJPEG;
  c.Name = "JPEG Image";
  c.Extensions = "JPEG;JPG;JPE;JIF;JFIF";
  c.CaptionExtensions = 2;
  c.StreamMagic = "JFIF";
  // A start of image within the first bytes, late in the order: many formats may hold one.
  c.SniffPriority = 460;
  c.Sniff = [](const TLXSniffData& d) {
    // Camera raw files can carry an embedded JPEG near the start, so their headers are ruled out
    // first.
    if (LXSniffCameraRawHeader(d)) return false;
    constexpr int64_t kSearch = 150;
    // Covers the same 150 offsets as JPEGFindStart, so what is recognised here is also found by
    // the reader.
    for (int64_t i = 0; i < kSearch && d.Has(i, 3); ++i)
      if (d.At(i) == 0xFF && d.At(i + 1) == 0xD8 && d.At(i + 2) == 0xFF) return true;
    return false;
  };
  // Inks read natively go back as inks when the file is to be CMYK: no round trip through RGB.
  c.PrepareForWrite = [](TLXBitmap& b, TIOParams& p) {
    if (b.PixelFormat() == lxCMYK && (p.JPEG_ColorSpace == ioJPEG_CMYK || p.JPEG_ColorSpace == ioJPEG_YCbCrK)) return;
    LXPrepareAs1or24(b);
  };
  c.Read = JPEGReadImage;
  c.Write = JPEGWriteImage;
  // A JPEG file counts as one image, and a stream without a start of image as none.
  c.Count = [](TLXStream& s) { return JPEGFindStart(s) >= 0 ? 1 : 0; };
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
