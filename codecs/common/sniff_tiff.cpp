#include "codecs/common/sniff_tiff.h"

bool LXSniffTIFFDirectory(const TLXSniffData& d, bool forceLittle, std::vector<TLXSniffTIFFEntry>& out) {
  const bool little = forceLittle || d.Eq(0, "II");
  if (!forceLittle && !d.Eq(0, "II") && !d.Eq(0, "MM")) return false;
  if (!d.Stream) return false;
  auto rd16 = [&](const uint8_t* q) { return little ? uint16_t(q[0] | (q[1] << 8)) : uint16_t((q[0] << 8) | q[1]); };
  auto rd32 = [&](const uint8_t* q) {
    return little ? uint32_t(q[0] | (q[1] << 8) | (q[2] << 16) | (uint32_t(q[3]) << 24))
                  : (uint32_t(q[0]) << 24) | (q[1] << 16) | (q[2] << 8) | q[3];
  };
  auto rd64 = [&](const uint8_t* q) {
    uint64_t a = rd32(q), c = rd32(q + 4);
    return little ? (c << 32) | a : (a << 32) | c;
  };
  if (!d.Has(0, 16)) return false;
  const uint16_t magic = rd16(d.P() + 2);
  const bool big = magic == 43;
  if (!forceLittle && magic != 42 && !big) return false;
  if (big && (rd16(d.P() + 4) != 8 || rd16(d.P() + 6) != 0)) return false;
  const uint64_t ifd = big ? rd64(d.P() + 8) : rd32(d.P() + 4);
  const int64_t countSize = big ? 8 : 2, entrySize = big ? 20 : 12;
  if (ifd < 8 || (int64_t)ifd > d.Size - countSize) return false;
  uint8_t cb[8];
  TLXStream& s = *d.Stream;
  s.Seek(d.Start + (int64_t)ifd, soBeginning);
  if (!s.ReadExact(cb, countSize)) return false;
  const uint64_t n = big ? rd64(cb) : rd16(cb);
  constexpr uint64_t kMaxEntries = 4096;  // no real first directory has more
  if (n == 0 || n > kMaxEntries || (int64_t)n * entrySize > d.Size - (int64_t)ifd - countSize) return false;
  std::vector<uint8_t> e((size_t)(n * entrySize));
  if (!s.ReadExact(e.data(), (int64_t)e.size())) return false;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* q = e.data() + i * entrySize;
    TLXSniffTIFFEntry t{rd16(q), rd16(q + 2), big ? rd64(q + 4) : rd32(q + 4), 0};
    const uint8_t* v = q + (big ? 12 : 8);
    t.Value = t.Type == ttShort ? rd16(v) : rd32(v);
    out.push_back(t);
  }
  return true;
}

const TLXSniffTIFFEntry* LXSniffFindTag(const std::vector<TLXSniffTIFFEntry>& v, uint16_t tag) {
  for (auto& e : v)
    if (e.Tag == tag) return &e;
  return nullptr;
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
  std::vector<TLXSniffTIFFEntry> ifd;
  if (!LXSniffTIFFDirectory(d, false, ifd)) return TLXTIFFShape::None;
  const TLXSniffTIFFEntry* w = LXSniffFindTag(ifd, kTagImageWidth);
  const TLXSniffTIFFEntry* h = LXSniffFindTag(ifd, kTagImageLength);
  if (!w || !h) return TLXTIFFShape::None;
  const TLXSniffTIFFEntry* dng = LXSniffFindTag(ifd, kTagDNGVersion);
  const TLXSniffTIFFEntry* pi = LXSniffFindTag(ifd, kTagPhotometric);
  constexpr uint64_t kPreviewSide = 200;  // raw files put a small preview in the first directory
  const bool rawLike = (dng && dng->Type == ttByte && dng->Count == 4) ||
                       (pi && pi->Type == ttShort && pi->Count == 1 &&
                        (pi->Value == kPhotometricCFA || pi->Value == kPhotometricLinearRaw)) ||
                       (LXSniffFindTag(ifd, kTagSubIFDs) && LXSniffFindTag(ifd, kTagTIFFEPStandardID) &&
                        w->Value < kPreviewSide && h->Value < kPreviewSide);
  return rawLike ? TLXTIFFShape::RawLike : TLXTIFFShape::Image;
}
