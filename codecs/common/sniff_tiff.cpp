/*
 * Decides from a file's leading bytes and first TIFF directory whether it looks like a plain
 * image, camera raw data or neither. LXSniffTIFFDirectory checks the header and entry count before
 * handing over to the IFD reader; the shape test then judges the tags by their presence and inline
 * values, without further stream reads. The camera header test looks at fixed signature bytes
 * only.
 */
#include "codecs/common/sniff_tiff.h"

bool LXSniffTIFFDirectory(const TLXSniffData& d, bool forceLittle, TLXTIFFIFDReader& out) {
  if (!d.Stream || !d.Has(0, 16)) return false;
  TLXTIFFHeader h;
  h.LittleEndian = forceLittle || d.Eq(0, "II");
  if (!forceLittle && !d.Eq(0, "II") && !d.Eq(0, "MM")) return false;
  auto rd = [&](const TLXByteView& b, int64_t o, int bytes) { return b.Uint(o, bytes, h.LittleEndian); };
  const uint64_t magic = rd(d, 2, 2);
  // With forceLittle the magic number is not a condition, but 43 still selects the BigTIFF layout.
  h.BigTIFF = magic == 43;
  if (!forceLittle && magic != 42 && !h.BigTIFF) return false;
  if (h.BigTIFF && (rd(d, 4, 2) != 8 || rd(d, 6, 2) != 0)) return false;
  h.FirstIFD = h.BigTIFF ? rd(d, 8, 8) : rd(d, 4, 4);
  h.Base = d.Start;
  const int64_t countSize = h.BigTIFF ? 8 : 2, entrySize = h.BigTIFF ? 20 : 12;
  if (h.FirstIFD < 8 || (int64_t)h.FirstIFD > d.Size - countSize) return false;
  // The entry count, checked before the directory is read.
  uint8_t cb[8];
  d.Stream->Seek(d.Start + (int64_t)h.FirstIFD, soBeginning);
  if (!d.Stream->ReadExact(cb, countSize)) return false;
  const TLXByteView c{std::span<const uint8_t>(cb, (size_t)countSize)};
  const uint64_t n = rd(c, 0, (int)countSize);
  constexpr uint64_t kMaxEntries = 4096;  // no real first directory has more
  // The count is limited before it is multiplied, so the product stays small (4096 * 20 = 81920).
  // ReadIFD would quietly shorten a directory that does not fit, so it has to be refused here.
  if (n == 0 || n > kMaxEntries || (int64_t)n * entrySize > d.Size - (int64_t)h.FirstIFD - countSize) return false;
  return out.ReadIFD(*d.Stream, h, h.FirstIFD);
}

// Three SHORT values take 6 bytes: they are inline in BigTIFF, but in classic TIFF they exceed the
// 4-byte field and the result is 0.
uint64_t LXSniffInlineValue(const TLXTIFFIFDReader& ifd, uint16_t tag) {
  const TLXTIFFEntry* e = ifd.Find(tag);
  return e && e->IsInline ? ifd.Item(e->Inline, e->Type, 0) : 0;
}

bool LXSniffCameraRawHeader(const TLXSniffData& d) {
  if (d.Size <= 16 || !d.Has(0, 16)) return false;
  const bool mmii = d.Eq(0, "MM") || d.Eq(0, "II");
  if (mmii && (d.Eq(2, "RO") || d.Eq(2, "OR") || d.Eq(2, "RS"))) return true;
  if (d.Eq(0, "FUJIFILM")) return true;
  if (d.Eq(1, "MRM")) return true;
  if (mmii && d.Eq(8, "CR")) return true;
  if (mmii && d.At(6) == 'H' && d.At(11) == 'C' && d.At(12) == 'D' && d.At(13) == 'R') return true;
  return false;
}

TLXTIFFShape LXSniffTIFFShape(const TLXSniffData& d) {
  TLXTIFFIFDReader ifd;
  if (!LXSniffTIFFDirectory(d, false, ifd)) return TLXTIFFShape::None;
  if (!ifd.Has(kTagImageWidth) || !ifd.Has(kTagImageLength)) return TLXTIFFShape::None;
  const TLXTIFFEntry* dng = ifd.Find(kTagDNGVersion);
  const TLXTIFFEntry* pi = ifd.Find(kTagPhotometric);
  const uint64_t photometric = LXSniffInlineValue(ifd, kTagPhotometric);
  constexpr uint64_t kPreviewSide = 200;  // raw files put a small preview in the first directory
  // Any one of the three marks is enough. A 160 x 120 first image with sub-directories and the
  // TIFF/EP id counts as raw, while a 4000 x 3000 one with the same tags is an image unless
  // another mark applies.
  const bool rawLike = (dng && dng->Type == ttByte && dng->Count == 4) ||
                       (pi && pi->Type == ttShort && pi->Count == 1 &&
                        (photometric == kPhotometricCFA || photometric == kPhotometricLinearRaw)) ||
                       (ifd.Has(kTagSubIFDs) && ifd.Has(kTagTIFFEPStandardID) &&
                        LXSniffInlineValue(ifd, kTagImageWidth) < kPreviewSide &&
                        LXSniffInlineValue(ifd, kTagImageLength) < kPreviewSide);
  return rawLike ? TLXTIFFShape::RawLike : TLXTIFFShape::Image;
}
