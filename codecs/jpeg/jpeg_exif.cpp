/*
 * Turns a TIFF-structured EXIF block into the EXIF fields of TIOParams, and can overwrite the
 * orientation value inside such a block. TiffView reads numbers in the block's byte order; walkIfd
 * goes through one directory and hands the entries, located and bounds-checked by readEntry, to a
 * lambda that picks fields by tag. The primary directory comes first because the offsets of the
 * others start from it, and the walks share one set of visited offsets. Offsets count from the
 * TIFF header, which may follow a 6-byte prefix.
 */
#include "codecs/jpeg/jpeg_exif.h"
#include "codecs/jpeg/jpeg_mem.h"
#include <cstdint>
#include <cstring>
#include <set>

namespace {

// A view from the TIFF header on; it owns nothing. u16 and u32 do no checking, so the range has to
// pass has() first. has() compares len with n - off instead of adding, so a huge offset cannot
// wrap: with n = 100, off = 90 and len = 20, 20 <= 10 fails.
struct TiffView {
  const uint8_t* p;
  size_t n;
  bool be;
  bool has(uint64_t off, uint64_t len) const { return off <= n && len <= n - off; }
  uint16_t u16(size_t o) const { return be ? uint16_t(p[o] << 8 | p[o + 1]) : uint16_t(p[o + 1] << 8 | p[o]); }
  uint32_t u32(size_t o) const {
    return be ? (uint32_t(p[o]) << 24 | uint32_t(p[o + 1]) << 16 | uint32_t(p[o + 2]) << 8 | p[o + 3])
              : (uint32_t(p[o + 3]) << 24 | uint32_t(p[o + 2]) << 16 | uint32_t(p[o + 1]) << 8 | p[o]);
  }
};

// Bytes per value, indexed by the TIFF type code 1 to 12; index 0 is no type and readEntry refuses
// it.
const int kTypeSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// ok stays false for an unknown type or a value that leaves the block. Such an entry still reaches
// the callback, where number gives -1 and text an empty string.
struct Entry {
  uint16_t tag = 0, type = 0;
  uint32_t count = 0;
  size_t valueOff = 0;  // where the value bytes are (checked)
  bool ok = false;
};

// The value of an entry: inline within 4 bytes, else at its offset.
Entry readEntry(const TiffView& t, size_t at) {
  Entry e;
  e.tag = t.u16(at);
  e.type = t.u16(at + 2);
  e.count = t.u32(at + 4);
  if (e.type == 0 || e.type > 12) return e;
  // Computed in 64 bits, as a 32-bit count times 8 can overflow. Two 2-byte values make 4 bytes
  // and sit in the entry itself; three rationals make 24, so the same four bytes hold their offset
  // instead.
  const uint64_t bytes = (uint64_t)e.count * kTypeSize[e.type];
  e.valueOff = bytes <= 4 ? at + 8 : t.u32(at + 8);
  e.ok = t.has(e.valueOff, bytes);
  return e;
}

// Value i of an entry as a double, or -1 when it is absent, damaged or of the text type. A
// fraction with denominator 0 gives 0 instead of dividing.
double number(const TiffView& t, const Entry& e, uint32_t i = 0) {
  if (!e.ok || i >= e.count) return -1;
  const size_t o = e.valueOff + (size_t)i * kTypeSize[e.type];
  switch (e.type) {
    case 1: case 7: return t.p[o];
    case 6: return (int8_t)t.p[o];
    case 3: return t.u16(o);
    case 8: return (int16_t)t.u16(o);
    case 4: return t.u32(o);
    case 9: return (int32_t)t.u32(o);
    case 5: { uint32_t d = t.u32(o + 4); return d ? (double)t.u32(o) / d : 0; }
    case 10: { int32_t d = (int32_t)t.u32(o + 4); return d ? (double)(int32_t)t.u32(o) / d : 0; }
    case 11: { float f; uint32_t v = t.u32(o); std::memcpy(&f, &v, 4); return f; }
    case 12: {
      uint64_t v = t.be ? (uint64_t)t.u32(o) << 32 | t.u32(o + 4) : (uint64_t)t.u32(o + 4) << 32 | t.u32(o);
      double d;
      std::memcpy(&d, &v, 8);
      return d;
    }
  }
  return -1;
}

// Values from the file fit the field they go to, whatever the file says (NaN and out of range
// become 0 or the nearest bound instead of undefined conversions).
int asInt(double v) { return v != v ? 0 : v <= INT32_MIN ? INT32_MIN : v >= INT32_MAX ? INT32_MAX : (int)v; }
// The test !(v > 0) catches NaN as well as negatives, so the -1 of a missing value becomes 0,
// which LXReadEXIF takes as no directory.
uint32_t asU32(double v) { return !(v > 0) ? 0 : v >= 4294967295.0 ? UINT32_MAX : (uint32_t)v; }

// Cuts at the first zero byte, as the count of a TIFF string includes its terminator, then drops
// trailing blanks.
std::string text(const TiffView& t, const Entry& e) {
  if (!e.ok || (e.type != 2 && e.type != 7 && e.type != 1)) return {};
  std::string s(reinterpret_cast<const char*>(t.p + e.valueOff), e.count);
  size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Calls f for each entry of the directory at off and stores the link to the following directory in
// *next, or 0. A directory is 2 bytes of count, 12 per entry and 4 of link: at offset 8 with 2
// entries, the entries lie at 10 and 22 and the link at 34. An offset already in seen is skipped,
// which ends loops; a count that overruns the block drops the whole directory.
template <class F>
void walkIfd(const TiffView& t, uint32_t off, std::set<uint32_t>& seen, F&& f, uint32_t* next = nullptr) {
  if (next) *next = 0;
  if (!seen.insert(off).second || !t.has(off, 2)) return;
  const uint32_t n = t.u16(off);
  if (!t.has(off + 2, (uint64_t)n * 12)) return;
  for (uint32_t i = 0; i < n; ++i) f(readEntry(t, off + 2 + (size_t)i * 12));
  if (next && t.has(off + 2 + (size_t)n * 12, 4)) *next = t.u32(off + 2 + (size_t)n * 12);
}

}  // namespace

static size_t exifStart(const uint8_t* d, size_t n) {
  return n >= 6 && std::memcmp(d, "Exif\0", 5) == 0 ? 6 : 0;
}

bool LXIsEXIFData(const uint8_t* data, size_t size) {
  if (!data) return false;
  const size_t s = exifStart(data, size);
  // The header takes 8 bytes: byte order, the number 42 and the first directory's offset.
  // LXReadEXIF and LXExifSetOrientation read that offset with u32(4) relying on this test.
  if (size < s + 8) return false;
  const uint8_t* p = data + s;
  return (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) || (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42);
}

bool LXReadEXIF(const uint8_t* data, size_t size, TIOParams& params, bool readThumbnail) {
  if (!LXIsEXIFData(data, size)) return false;
  const size_t s = exifStart(data, size);
  TiffView t{data + s, size - s, data[s] == 'M'};
  std::set<uint32_t> seen;
  uint32_t exifIfd = 0, gpsIfd = 0, interopIfd = 0, ifd1 = 0;
  params.EXIF_HasEXIFData = true;
  auto rational3 = [&](const Entry& e, double& a, double& b, double& c) {
    a = number(t, e, 0), b = number(t, e, 1), c = number(t, e, 2);
  };
  walkIfd(t, t.u32(4), seen, [&](const Entry& e) {
    switch (e.tag) {
      case 0x010E: params.EXIF_ImageDescription = text(t, e); break;
      case 0x010F: params.EXIF_Make = text(t, e); break;
      case 0x0110: params.EXIF_Model = text(t, e); break;
      case 0x0112: { int o = asInt(number(t, e)); params.SetEXIF_Orientation(o >= 1 && o <= 8 ? o : 1); break; }
      case 0x011A: params.EXIF_XResolution = number(t, e); break;
      case 0x011B: params.EXIF_YResolution = number(t, e); break;
      case 0x0128: params.EXIF_ResolutionUnit = asInt(number(t, e)); break;
      case 0x0131: params.EXIF_Software = text(t, e); break;
      case 0x0132: params.EXIF_DateTime = text(t, e); break;
      case 0x013B: params.EXIF_Artist = text(t, e); break;
      case 0x8298: params.EXIF_Copyright = text(t, e); break;
      case 0x8769: exifIfd = asU32(number(t, e)); break;
      case 0x8825: gpsIfd = asU32(number(t, e)); break;
    }
  }, &ifd1);
  if (exifIfd) walkIfd(t, exifIfd, seen, [&](const Entry& e) {
    switch (e.tag) {
      case 0x829A: params.EXIF_ExposureTime = number(t, e); break;
      case 0x829D: params.EXIF_FNumber = number(t, e); break;
      case 0x8822: params.EXIF_ExposureProgram = asInt(number(t, e)); break;
      case 0x8827:
        params.EXIF_ISOSpeedRatings[0] = (int)number(t, e, 0);
        if (e.count > 1) params.EXIF_ISOSpeedRatings[1] = (int)number(t, e, 1);
        break;
      case 0x9000: params.EXIF_ExifVersion = text(t, e); break;
      case 0x9003: params.EXIF_DateTimeOriginal = text(t, e); break;
      case 0x9004: params.EXIF_DateTimeDigitized = text(t, e); break;
      case 0x9201: params.EXIF_ShutterSpeedValue = number(t, e); break;
      case 0x9202: params.EXIF_ApertureValue = number(t, e); break;
      case 0x9204: params.EXIF_ExposureBiasValue = number(t, e); break;
      case 0x9205: params.EXIF_MaxApertureValue = number(t, e); break;
      case 0x9207: params.EXIF_MeteringMode = asInt(number(t, e)); break;
      case 0x9208: params.EXIF_LightSource = asInt(number(t, e)); break;
      case 0x9209: params.EXIF_Flash = asInt(number(t, e)); break;
      case 0x920A: params.EXIF_FocalLength = number(t, e); break;
      case 0xA000: params.EXIF_FlashPixVersion = text(t, e); break;
      case 0xA001: params.EXIF_ColorSpace = asInt(number(t, e)); break;
      case 0xA002: params.EXIF_ExifImageWidth = asInt(number(t, e)); break;
      case 0xA003: params.EXIF_ExifImageHeight = asInt(number(t, e)); break;
      case 0xA005: interopIfd = asU32(number(t, e)); break;
      case 0xA402: params.EXIF_ExposureMode = asInt(number(t, e)); break;
      case 0xA403: params.EXIF_WhiteBalance = asInt(number(t, e)); break;
      case 0xA405: params.EXIF_FocalLengthIn35mmFilm = asInt(number(t, e)); break;
      case 0xA406: params.EXIF_SceneCaptureType = asInt(number(t, e)); break;
      case 0xA420: params.EXIF_ImageUniqueID = text(t, e); break;
      case 0xA430: params.EXIF_CameraOwnerName = text(t, e); break;
      case 0xA431: params.EXIF_BodySerialNumber = text(t, e); break;
      case 0xA433: params.EXIF_LensMake = text(t, e); break;
      case 0xA434: params.EXIF_LensModel = text(t, e); break;
    }
  });
  if (interopIfd) walkIfd(t, interopIfd, seen, [&](const Entry& e) {
    if (e.tag == 0x0001) params.EXIF_InteropIndex = text(t, e);
    else if (e.tag == 0x0002) params.EXIF_InteropVersion = text(t, e);
  });
  if (gpsIfd) walkIfd(t, gpsIfd, seen, [&](const Entry& e) {
    switch (e.tag) {
      case 1: params.EXIF_GPSLatitudeRef = text(t, e); break;
      case 2: rational3(e, params.EXIF_GPSLatitudeDegrees, params.EXIF_GPSLatitudeMinutes, params.EXIF_GPSLatitudeSeconds); break;
      case 3: params.EXIF_GPSLongitudeRef = text(t, e); break;
      case 4: rational3(e, params.EXIF_GPSLongitudeDegrees, params.EXIF_GPSLongitudeMinutes, params.EXIF_GPSLongitudeSeconds); break;
      case 5: params.EXIF_GPSAltitudeRef = asInt(number(t, e)); break;
      case 6: params.EXIF_GPSAltitude = number(t, e); break;
      case 18: params.EXIF_GPSMapDatum = text(t, e); break;
      case 29: params.EXIF_GPSDateStamp = text(t, e); break;
    }
  });
  if (readThumbnail && ifd1) {
    uint32_t off = 0, len = 0;
    walkIfd(t, ifd1, seen, [&](const Entry& e) {
      if (e.tag == 0x0201) off = asU32(number(t, e));
      else if (e.tag == 0x0202) len = asU32(number(t, e));
    });
    // The thumbnail is optional: when its range leaves the block or it does not decode,
    // EXIF_Bitmap is left alone and the result is still true.
    if (len && t.has(off, len)) {
      TLXBitmap thumb;
      TLXLocalProgress pr;
      if (LXJpegDecodeMem(t.p + off, len, thumb, {}, nullptr, pr.rec)) params.EXIF_Bitmap->Assign(thumb);
    }
  }
  return true;
}

bool LXExifSetOrientation(std::vector<uint8_t>& block, int orientation) {
  if (orientation < 1 || orientation > 8 || !LXIsEXIFData(block.data(), block.size())) return false;
  const size_t s = exifStart(block.data(), block.size());
  TiffView t{block.data() + s, block.size() - s, block[s] == 'M'};
  const uint32_t ifd = t.u32(4);
  if (!t.has(ifd, 2)) return false;
  const uint32_t n = t.u16(ifd);
  if (!t.has(ifd + 2, (uint64_t)n * 12)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const size_t at = ifd + 2 + (size_t)i * 12;
    // Only a single 16-bit value is rewritten, since it lies inside the entry and nothing has to
    // move. Orientation 6 becomes the bytes 00 06 in big-endian order and 06 00 in little-endian.
    if (t.u16(at) != 0x0112 || t.u16(at + 2) != 3 || t.u32(at + 4) != 1) continue;
    uint8_t* v = block.data() + s + at + 8;
    if (t.be) v[0] = 0, v[1] = uint8_t(orientation);
    else v[0] = uint8_t(orientation), v[1] = 0;
    return true;
  }
  return false;
}
