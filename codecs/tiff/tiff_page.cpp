/*
 * Turns the tags of one TIFF directory into a page description that the strip and tile decoders
 * can work from. Image size comes first, because the strip, tile and block-count checks are
 * measured against it. Absent tags get defaults, some odd values are replaced by usable ones, and
 * values that cannot be worked with end the parse. A failure returns false with a reason and a
 * result kind, where the caller asked for them, and leaves the page description partly filled.
 */
#include "codecs/tiff/tiff_page.h"
#include "model/global_settings.h"
#include <algorithm>

bool LXTIFFParsePage(TLXStream& s, const TLXTIFFIFDReader& ifd, TLXTIFFPageInfo& p, std::string* why, TLXResult* kind) {
  auto fail = [&](const char* w, TLXResult k = TLXResult::Invalid) {
    if (why) *why = w;
    if (kind) *kind = k;
    return false;
  };
  p.LittleEndian = ifd.LittleEndian;
  const int64_t w = ifd.ReadInteger(s, tagImageWidth, 0), h = ifd.ReadInteger(s, tagImageLength, 0);
  const auto& lim = LXGlobalSettings().Limits;
  if (w <= 0 || h <= 0) return fail("image width or height is 0");
  // The product is formed only after each side has passed its own limit.
  if (w > lim.MaxWidth || h > lim.MaxHeight || w * h > lim.MaxPixels) return fail("image too large", TLXResult::NoMemory);
  p.Width = (uint32_t)w;
  p.Height = (uint32_t)h;
  const int64_t spp = ifd.ReadInteger(s, tagSamplesPerPixel, 1);
  if (spp < 1 || spp > 64) return fail("invalid SamplesPerPixel");
  p.SamplesPerPixel = (uint32_t)spp;
  auto bps = ifd.ReadIntegers(s, tagBitsPerSample, 64);
  // One bit per sample is the TIFF default.
  if (bps.empty()) bps.push_back(1);
  for (auto b : bps)
    if (b != bps[0]) return fail("BitsPerSample differs between samples");
  if (bps[0] < 1 || (bps[0] > 16 && bps[0] != 24 && bps[0] != 32 && bps[0] != 64)) return fail("invalid BitsPerSample");
  p.BitsPerSample = (uint32_t)bps[0];
  p.Compression = (int)ifd.ReadInteger(s, tagCompression, 1);
  p.Photometric = (int)ifd.ReadInteger(s, tagPhotometric, -1);
  // With a single sample both layouts are the same, so separate planes are kept only for two or
  // more.
  p.Planar = (int)ifd.ReadInteger(s, tagPlanarConfig, 1) == 2 && spp > 1 ? 2 : 1;
  p.Predictor = (int)ifd.ReadInteger(s, tagPredictor, 1);
  p.FillOrder = (int)ifd.ReadInteger(s, tagFillOrder, 1) == 2 ? 2 : 1;
  p.SampleFormat = (int)ifd.ReadInteger(s, tagSampleFormat, 1);
  p.Orientation = (int)ifd.ReadInteger(s, tagOrientation, 1);
  if (p.Orientation < 1 || p.Orientation > 8) p.Orientation = 1;
  p.InkSet = (int)ifd.ReadInteger(s, tagInkSet, 1);
  p.T4Options = (uint32_t)ifd.ReadInteger(s, tagT4Options, 0);
  p.T6Options = (uint32_t)ifd.ReadInteger(s, tagT6Options, 0);
  if (p.SampleFormat == 3 && p.BitsPerSample != 16 && p.BitsPerSample != 32 && p.BitsPerSample != 64)
    return fail("unsupported floating-point sample size", TLXResult::Unsupported);
  // The -1 default above marks a missing tag. Three or more samples are taken as RGB (2), the fax
  // compressions 2 to 4 as white-is-zero (0), and the rest as black-is-zero (1).
  if (p.Photometric < 0) {
    // Missing photometric: what libtiff assumes.
    p.Photometric = p.SamplesPerPixel >= 3 ? 2 : (p.Compression >= 2 && p.Compression <= 4 ? 0 : 1);
  }
  // One 1-bit sample cannot be RGB, so the page is treated as bilevel.
  if (p.SamplesPerPixel == 1 && p.BitsPerSample == 1 && p.Photometric == 2)
    p.Photometric = (p.Compression >= 1 && p.Compression <= 4) ? 0 : 1;

  const int64_t tw = ifd.ReadInteger(s, tagTileWidth, 0), tl = ifd.ReadInteger(s, tagTileLength, 0);
  // One tile tag is enough to make the page tiled, and both tile dimensions must then be valid.
  if (ifd.Has(tagTileWidth) || ifd.Has(tagTileLength) || ifd.Has(tagTileOffsets)) {
    if (tw <= 0 || tl <= 0 || tw > lim.MaxWidth || tl > lim.MaxHeight || tw * tl > lim.MaxPixels)
      return fail("invalid tile size");
    p.Tiled = true;
    p.TileWidth = (uint32_t)tw;
    p.TileLength = (uint32_t)tl;
  }
  int64_t rps = ifd.ReadInteger(s, tagRowsPerStrip, h);
  // Writers may store a huge value to mean a single strip. The clamp also keeps the divisor below
  // from being zero.
  if (rps <= 0 || rps > h) rps = h;
  p.RowsPerStrip = (uint32_t)rps;

  // A tiled page without TileOffsets has its blocks looked up under the strip tags.
  const uint16_t offTag = p.Tiled && ifd.Has(tagTileOffsets) ? tagTileOffsets : tagStripOffsets;
  const uint16_t cntTag = offTag == tagTileOffsets ? tagTileByteCounts : tagStripByteCounts;
  const uint64_t planes = p.Planar == 2 ? p.SamplesPerPixel : 1;
  uint64_t blocks;
  // Partial tiles count: 600 x 400 with 256 x 256 tiles gives 3 * 2 = 6, and three separate planes
  // make it 18.
  if (p.Tiled) blocks = (uint64_t)((w + tw - 1) / tw) * (uint64_t)((h + tl - 1) / tl);
  else blocks = (uint64_t)((h + rps - 1) / rps);
  blocks *= planes;
  if (blocks > (1u << 26)) return fail("too many strips or tiles");
  // The list may come back shorter than blocks, so decoders must check an index before using it.
  p.Offsets = ifd.ReadIntegers(s, offTag, blocks + 16);
  p.ByteCounts = ifd.ReadIntegers(s, cntTag, blocks + 16);
  // Old-style JPEG pages may lack strip offsets, as an interchange stream can hold the whole
  // image.
  const bool ojpeg = p.Compression == 6 && (ifd.Has(tagJPEGIFOffset) || ifd.Has(tagJPEGQTables));
  if (p.Offsets.empty() && !ojpeg) return fail("no strip or tile offsets");

  auto cm = ifd.ReadIntegers(s, tagColorMap, 3 * 65536);
  if (!cm.empty()) {
    p.ColorMap.resize(cm.size());
    for (size_t i = 0; i < cm.size(); ++i) p.ColorMap[i] = (uint16_t)cm[i];
  }
  for (auto v : ifd.ReadIntegers(s, tagExtraSamples, 64)) p.ExtraSamples.push_back((int)v);
  auto sub = ifd.ReadIntegers(s, tagYCbCrSubSampling, 2);
  if (sub.size() == 2) {
    p.SubH = (int)sub[0];
    p.SubV = (int)sub[1];
  }
  auto okSub = [](int v) { return v == 1 || v == 2 || v == 4; };
  // Factors other than 1, 2 and 4 fall back to 2.
  if (!okSub(p.SubH)) p.SubH = 2;
  if (!okSub(p.SubV)) p.SubV = 2;
  auto coef = ifd.ReadRationals(s, tagYCbCrCoefficients, 3);
  // The green coefficient is a divisor in the YCbCr to RGB conversion, so a set without a positive
  // one is ignored.
  if (coef.size() == 3 && coef[1] > 0) std::copy(coef.begin(), coef.end(), p.YCbCrCoef);
  auto rbw = ifd.ReadRationals(s, tagReferenceBlackWhite, 6);
  if (rbw.size() == 6) std::copy(rbw.begin(), rbw.end(), p.RefBW);
  p.JPEGTables = ifd.ReadRaw(s, tagJPEGTables, 1 << 24);
  p.JPEGProc = (int)ifd.ReadInteger(s, tagJPEGProc, 0);
  // Negative values become 0, which LXTIFFDecodeOldJPEG takes as absent.
  p.JPEGIF = (uint64_t)std::max<int64_t>(0, ifd.ReadInteger(s, tagJPEGIFOffset, 0));
  p.JPEGIFLength = (uint64_t)std::max<int64_t>(0, ifd.ReadInteger(s, tagJPEGIFByteCount, 0));
  p.JPEGRestart = (int)ifd.ReadInteger(s, tagJPEGRestartInterval, 0);
  // These three lists hold file offsets of the tables, one per component, not the tables
  // themselves.
  p.JPEGQ = ifd.ReadIntegers(s, tagJPEGQTables, 7);
  p.JPEGDC = ifd.ReadIntegers(s, tagJPEGDCTables, 7);
  p.JPEGAC = ifd.ReadIntegers(s, tagJPEGACTables, 7);
  p.Software = ifd.ReadString(s, tagSoftware);
  return true;
}
