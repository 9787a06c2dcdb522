/*
 * Copies metadata between TIFF-style directories and the EXIF fields of TIOParams, in both
 * directions. One table, kTags, ties a tag number to a field and drives reading and writing of
 * single values; arrays, GPS triples and blobs are handled by hand in the two main functions.
 * Reading walks from the main directory to the EXIF, interoperability and GPS ones through their
 * offset tags. Writing goes the other way round, since a directory's offset is known only once it
 * is written. The block functions add the TIFF header, orientation and resolution for metadata
 * that stands alone.
 */
#include "codecs/common/exif.h"
#include <cmath>
#include <cstring>

namespace {
enum Ifd { ifdMain, ifdExif, ifdGps, ifdInterop };
enum Kind { kStr, kInt, kDbl, kVer, kWide };

// One of the three member pointers is set, chosen by kind: kStr, kWide and kVer use s, kInt uses
// i, kDbl uses d. Following a pointer that doesn't match the kind would dereference null, so
// entries are best made with the macros below.
struct TagDef {
  uint16_t tag;
  Ifd ifd;
  Kind kind;
  uint16_t type;  // field type written
  std::string TIOParamsEXIF::*s = nullptr;
  int TIOParamsEXIF::*i = nullptr;
  double TIOParamsEXIF::*d = nullptr;
};

#define S(t, f, fld, ty) TagDef{t, f, kStr, ty, &TIOParamsEXIF::fld, nullptr, nullptr}
#define I(t, f, fld, ty) TagDef{t, f, kInt, ty, nullptr, &TIOParamsEXIF::fld, nullptr}
#define D(t, f, fld, ty) TagDef{t, f, kDbl, ty, nullptr, nullptr, &TIOParamsEXIF::fld}
#define V(t, f, fld) TagDef{t, f, kVer, ttUndefined, &TIOParamsEXIF::fld, nullptr, nullptr}
#define W(t, fld) TagDef{t, ifdMain, kWide, ttByte, &TIOParamsEXIF::fld, nullptr, nullptr}

// A tag number is unique only within its directory: 1 appears under both ifdGps and ifdInterop.
// Lookups therefore have to compare ifd as well. Adding a line here covers both reading and
// writing, provided the field uses the unset value that addTag expects.
const TagDef kTags[] = {
    S(270, ifdMain, EXIF_ImageDescription, ttAscii), S(271, ifdMain, EXIF_Make, ttAscii),
    S(272, ifdMain, EXIF_Model, ttAscii), S(305, ifdMain, EXIF_Software, ttAscii),
    S(306, ifdMain, EXIF_DateTime, ttAscii), S(315, ifdMain, EXIF_Artist, ttAscii),
    S(33432, ifdMain, EXIF_Copyright, ttAscii), I(531, ifdMain, EXIF_YCbCrPositioning, ttShort),
    I(18246, ifdMain, EXIF_XPRating, ttShort),
    W(40091, EXIF_XPTitle), W(40092, EXIF_XPComment), W(40093, EXIF_XPAuthor), W(40094, EXIF_XPKeywords),
    W(40095, EXIF_XPSubject),
    D(33434, ifdExif, EXIF_ExposureTime, ttRational), D(33437, ifdExif, EXIF_FNumber, ttRational),
    I(34850, ifdExif, EXIF_ExposureProgram, ttShort), V(36864, ifdExif, EXIF_ExifVersion),
    S(36867, ifdExif, EXIF_DateTimeOriginal, ttAscii), S(36868, ifdExif, EXIF_DateTimeDigitized, ttAscii),
    D(37122, ifdExif, EXIF_CompressedBitsPerPixel, ttRational), D(37377, ifdExif, EXIF_ShutterSpeedValue, ttSRational),
    D(37378, ifdExif, EXIF_ApertureValue, ttRational), D(37379, ifdExif, EXIF_BrightnessValue, ttSRational),
    D(37380, ifdExif, EXIF_ExposureBiasValue, ttSRational), D(37381, ifdExif, EXIF_MaxApertureValue, ttRational),
    D(37382, ifdExif, EXIF_SubjectDistance, ttRational), I(37383, ifdExif, EXIF_MeteringMode, ttShort),
    I(37384, ifdExif, EXIF_LightSource, ttShort), I(37385, ifdExif, EXIF_Flash, ttShort),
    D(37386, ifdExif, EXIF_FocalLength, ttRational), S(37520, ifdExif, EXIF_SubsecTime, ttAscii),
    S(37521, ifdExif, EXIF_SubsecTimeOriginal, ttAscii), S(37522, ifdExif, EXIF_SubsecTimeDigitized, ttAscii),
    V(40960, ifdExif, EXIF_FlashPixVersion), I(40961, ifdExif, EXIF_ColorSpace, ttShort),
    S(40964, ifdExif, EXIF_RelatedSoundFile, ttAscii),
    D(41486, ifdExif, EXIF_FocalPlaneXResolution, ttRational), D(41487, ifdExif, EXIF_FocalPlaneYResolution, ttRational),
    I(41488, ifdExif, EXIF_FocalPlaneResolutionUnit, ttShort), D(41493, ifdExif, EXIF_ExposureIndex, ttRational),
    I(41495, ifdExif, EXIF_SensingMethod, ttShort), I(41728, ifdExif, EXIF_FileSource, ttUndefined),
    I(41729, ifdExif, EXIF_SceneType, ttUndefined), I(41986, ifdExif, EXIF_ExposureMode, ttShort),
    I(41987, ifdExif, EXIF_WhiteBalance, ttShort), D(41988, ifdExif, EXIF_DigitalZoomRatio, ttRational),
    I(41989, ifdExif, EXIF_FocalLengthIn35mmFilm, ttShort), I(41990, ifdExif, EXIF_SceneCaptureType, ttShort),
    I(41991, ifdExif, EXIF_GainControl, ttShort), I(41992, ifdExif, EXIF_Contrast, ttShort),
    I(41993, ifdExif, EXIF_Saturation, ttShort), I(41994, ifdExif, EXIF_Sharpness, ttShort),
    I(41996, ifdExif, EXIF_SubjectDistanceRange, ttShort), S(42016, ifdExif, EXIF_ImageUniqueID, ttAscii),
    S(42032, ifdExif, EXIF_CameraOwnerName, ttAscii), S(42033, ifdExif, EXIF_BodySerialNumber, ttAscii),
    S(42035, ifdExif, EXIF_LensMake, ttAscii), S(42036, ifdExif, EXIF_LensModel, ttAscii),
    S(42037, ifdExif, EXIF_LensSerialNumber, ttAscii), D(42240, ifdExif, EXIF_Gamma, ttRational),
    S(1, ifdGps, EXIF_GPSLatitudeRef, ttAscii), S(3, ifdGps, EXIF_GPSLongitudeRef, ttAscii),
    I(5, ifdGps, EXIF_GPSAltitudeRef, ttByte), D(6, ifdGps, EXIF_GPSAltitude, ttRational),
    S(8, ifdGps, EXIF_GPSSatellites, ttAscii), S(9, ifdGps, EXIF_GPSStatus, ttAscii),
    S(10, ifdGps, EXIF_GPSMeasureMode, ttAscii), D(11, ifdGps, EXIF_GPSDOP, ttRational),
    S(12, ifdGps, EXIF_GPSSpeedRef, ttAscii), D(13, ifdGps, EXIF_GPSSpeed, ttRational),
    S(14, ifdGps, EXIF_GPSTrackRef, ttAscii), D(15, ifdGps, EXIF_GPSTrack, ttRational),
    S(16, ifdGps, EXIF_GPSImgDirectionRef, ttAscii), D(17, ifdGps, EXIF_GPSImgDirection, ttRational),
    S(18, ifdGps, EXIF_GPSMapDatum, ttAscii), S(19, ifdGps, EXIF_GPSDestLatitudeRef, ttAscii),
    S(21, ifdGps, EXIF_GPSDestLongitudeRef, ttAscii), S(23, ifdGps, EXIF_GPSDestBearingRef, ttAscii),
    D(24, ifdGps, EXIF_GPSDestBearing, ttRational), S(25, ifdGps, EXIF_GPSDestDistanceRef, ttAscii),
    D(26, ifdGps, EXIF_GPSDestDistance, ttRational), S(29, ifdGps, EXIF_GPSDateStamp, ttAscii),
    S(1, ifdInterop, EXIF_InteropIndex, ttAscii), V(2, ifdInterop, EXIF_InteropVersion),
};

// GPS tags that hold three rationals, such as degrees, minutes and seconds, spread over three
// separate fields.
struct Triple {
  uint16_t tag;
  double TIOParamsEXIF::*a;
  double TIOParamsEXIF::*b;
  double TIOParamsEXIF::*c;
};
const Triple kGpsTriples[] = {
    {2, &TIOParamsEXIF::EXIF_GPSLatitudeDegrees, &TIOParamsEXIF::EXIF_GPSLatitudeMinutes, &TIOParamsEXIF::EXIF_GPSLatitudeSeconds},
    {4, &TIOParamsEXIF::EXIF_GPSLongitudeDegrees, &TIOParamsEXIF::EXIF_GPSLongitudeMinutes, &TIOParamsEXIF::EXIF_GPSLongitudeSeconds},
    {7, &TIOParamsEXIF::EXIF_GPSTimeStampHour, &TIOParamsEXIF::EXIF_GPSTimeStampMinute, &TIOParamsEXIF::EXIF_GPSTimeStampSecond},
    {20, &TIOParamsEXIF::EXIF_GPSDestLatitudeDegrees, &TIOParamsEXIF::EXIF_GPSDestLatitudeMinutes, &TIOParamsEXIF::EXIF_GPSDestLatitudeSeconds},
    {22, &TIOParamsEXIF::EXIF_GPSDestLongitudeDegrees, &TIOParamsEXIF::EXIF_GPSDestLongitudeMinutes, &TIOParamsEXIF::EXIF_GPSDestLongitudeSeconds},
};

// Fills the fields of one directory from the table. Tags that are absent leave their field as it
// was, so defaults set by the caller survive, and numeric reads pass the current value as the
// fallback.
void readIfd(TLXStream& s, const TLXTIFFIFDReader& r, Ifd which, TIOParams& p) {
  TIOParamsEXIF& e = p;
  for (const TagDef& t : kTags) {
    if (t.ifd != which || !r.Has(t.tag)) continue;
    switch (t.kind) {
      case kStr: e.*t.s = r.ReadString(s, t.tag); break;
      case kWide: e.*t.s = r.ReadWideString(s, t.tag); break;
      // The bytes are kept as they are, without cutting at a zero: the four bytes of a version
      // such as "0230" have no terminator.
      case kVer: {
        auto raw = r.ReadRaw(s, t.tag, 64);
        e.*t.s = std::string(raw.begin(), raw.end());
        break;
      }
      case kInt: e.*t.i = (int)r.ReadInteger(s, t.tag, e.*t.i); break;
      case kDbl: e.*t.d = r.ReadRational(s, t.tag, e.*t.d); break;
    }
  }
}
}  // namespace

// Expects main to be read already. Orientation and resolution are not touched here;
// LXReadEXIFBlock sets them itself.
void LXReadEXIFTags(TLXStream& s, const TLXTIFFIFDReader& main, TIOParams& p) {
  readIfd(s, main, ifdMain, p);
  auto wp = main.ReadRationals(s, 318, 2);
  // The bound on i protects the fixed array, and a short list changes only its first elements. The
  // arrays below follow the same pattern.
  for (size_t i = 0; i < wp.size() && i < 2; ++i) p.EXIF_WhitePoint[i] = wp[i];
  auto pc = main.ReadRationals(s, 319, 6);
  for (size_t i = 0; i < pc.size() && i < 6; ++i) p.EXIF_PrimaryChromaticities[i] = pc[i];
  auto yc = main.ReadRationals(s, 529, 3);
  for (size_t i = 0; i < yc.size() && i < 3; ++i) p.EXIF_YCbCrCoefficients[i] = yc[i];
  auto rb = main.ReadRationals(s, 532, 6);
  for (size_t i = 0; i < rb.size() && i < 6; ++i) p.EXIF_ReferenceBlackWhite[i] = rb[i];

  const int64_t exifOff = main.ReadInteger(s, 34665, 0);
  TLXTIFFIFDReader exif;
  // An offset of 0 means there is no such tag. A directory that can't be read is skipped without
  // an error, and EXIF_HasEXIFData then stays as it was.
  if (exifOff > 0 && exif.ReadSubIFD(s, main, (uint64_t)exifOff)) {
    p.EXIF_HasEXIFData = true;
    readIfd(s, exif, ifdExif, p);
    auto iso = exif.ReadIntegers(s, 34855, 2);
    for (size_t i = 0; i < iso.size() && i < 2; ++i) p.EXIF_ISOSpeedRatings[i] = (int)iso[i];
    auto sa = exif.ReadIntegers(s, 37396, 4);
    for (size_t i = 0; i < sa.size() && i < 4; ++i) p.EXIF_SubjectArea[i] = (int)sa[i];
    auto sl = exif.ReadIntegers(s, 41492, 2);
    // Taken only as a pair, so X and Y can't come from different sources.
    if (sl.size() == 2) { p.EXIF_SubjectLocationX = (int)sl[0]; p.EXIF_SubjectLocationY = (int)sl[1]; }
    p.EXIF_ExifImageWidth = (int)exif.ReadInteger(s, 40962, p.EXIF_ExifImageWidth);
    p.EXIF_ExifImageHeight = (int)exif.ReadInteger(s, 40963, p.EXIF_ExifImageHeight);
    auto uc = exif.ReadRaw(s, 37510, 1 << 20);
    // The value is an eight-byte character code followed by the text, so anything under nine bytes
    // holds no text.
    if (uc.size() >= 9) {
      std::string code(uc.begin(), uc.begin() + 8);
      // The code is padded with zeros: "ASCII" plus three of them becomes the five-letter string.
      // Without a zero, find returns npos and all eight characters stay.
      p.EXIF_UserCommentCode = code.substr(0, code.find('\0'));
      if (p.EXIF_UserCommentCode == "UNICODE") {
        // UTF-16 in the structure's byte order.
        std::string out;
        // Turns each 16-bit unit into one to three UTF-8 bytes, stopping at a zero unit; an odd
        // last byte is ignored. For example 0x00E9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
        for (size_t i = 8; i + 1 < uc.size(); i += 2) {
          uint32_t c = exif.LittleEndian ? (uc[i] | uc[i + 1] << 8) : (uc[i] << 8 | uc[i + 1]);
          if (c == 0) break;
          if (c < 0x80) out += (char)c;
          else if (c < 0x800) { out += (char)(0xC0 | c >> 6); out += (char)(0x80 | (c & 63)); }
          else { out += (char)(0xE0 | c >> 12); out += (char)(0x80 | ((c >> 6) & 63)); out += (char)(0x80 | (c & 63)); }
        }
        p.EXIF_UserComment = out;
      } else {
        std::string t(uc.begin() + 8, uc.end());
        p.EXIF_UserComment = t.substr(0, t.find('\0'));
      }
    }
    // Stored unparsed, up to 16 MiB, with the directory's byte order beside it, since the bytes
    // alone don't tell how their numbers are to be read.
    auto mn = exif.ReadRaw(s, 37500, 1 << 24);
    if (!mn.empty()) {
      p.EXIF_MakerNote->Data = mn;
      p.EXIF_MakerNote->BigEndian = !exif.LittleEndian;
    }
    const int64_t interOff = exif.ReadInteger(s, 40965, 0);
    TLXTIFFIFDReader inter;
    // The link to this directory sits in the EXIF one, but main is passed as the parent, as for
    // the other sub-directories.
    if (interOff > 0 && inter.ReadSubIFD(s, main, (uint64_t)interOff)) readIfd(s, inter, ifdInterop, p);
  }
  const int64_t gpsOff = main.ReadInteger(s, 34853, 0);
  TLXTIFFIFDReader gps;
  if (gpsOff > 0 && gps.ReadSubIFD(s, main, (uint64_t)gpsOff) && !gps.Entries.empty()) {
    readIfd(s, gps, ifdGps, p);
    auto ver = gps.ReadRaw(s, 0, 8);
    if (ver.size() >= 4) p.EXIF_GPSVersionID = std::to_string(ver[0]) + "." + std::to_string(ver[1]) + "." + std::to_string(ver[2]) + "." + std::to_string(ver[3]);
    else p.EXIF_GPSVersionID = "2.2.0.0";
    TIOParamsEXIF& e = p;
    for (const Triple& t : kGpsTriples) {
      auto v = gps.ReadRationals(s, t.tag, 3);
      // Takes as many parts as are there: a latitude with only degrees and minutes leaves the
      // seconds field unchanged.
      if (v.size() >= 1) e.*t.a = v[0];
      if (v.size() >= 2) e.*t.b = v[1];
      if (v.size() >= 3) e.*t.c = v[2];
    }
  }
}

// Reads a self-contained TIFF structure from memory. It returns false, with p untouched, when the
// header or the first directory can't be read; problems in the sub-directories don't make it fail.
bool LXReadEXIFBlock(std::span<const uint8_t> data, TIOParams& p) {
  TLXMemoryStream s(data.data(), (int64_t)data.size());
  TLXTIFFHeader h;
  if (!LXTIFFReadHeader(s, h)) return false;
  TLXTIFFIFDReader main;
  if (!main.ReadIFD(s, h, h.FirstIFD)) return false;
  LXReadEXIFTags(s, main, p);
  const int o = (int)main.ReadInteger(s, 274, 0);
  // Values outside 1 to 8 are no orientation and are dropped, which also covers the 0 passed as
  // the default for a missing tag.
  if (o >= 1 && o <= 8) p.SetEXIF_Orientation(o);
  const double xr = main.ReadRational(s, 282, 0), yr = main.ReadRational(s, 283, 0);
  if (xr > 0) p.EXIF_XResolution = xr;
  if (yr > 0) p.EXIF_YResolution = yr;
  p.EXIF_ResolutionUnit = (int)main.ReadInteger(s, 296, p.EXIF_ResolutionUnit);
  // Set even when the block has only a main directory, unlike in LXReadEXIFTags, where it takes a
  // readable EXIF sub-directory.
  p.EXIF_HasEXIFData = true;
  return true;
}

namespace {
// Writes one field unless it holds its unset value: an empty string, a negative integer or, for
// most doubles, a negative number. These rules have to agree with the initial values of the
// fields, or unset ones would end up in the output.
void addTag(TLXTIFFIFDWriter& w, const TagDef& t, const TIOParamsEXIF& e) {
  switch (t.kind) {
    case kStr: if (!(e.*t.s).empty()) w.AddString(t.tag, e.*t.s); break;
    case kWide: if (!(e.*t.s).empty()) w.AddWideString(t.tag, e.*t.s); break;
    case kVer: if (!(e.*t.s).empty()) w.AddBytes(t.tag, ttUndefined, (e.*t.s).data(), (e.*t.s).size()); break;
    case kInt: if (e.*t.i >= 0) w.AddInt(t.tag, t.type, (uint64_t)(e.*t.i)); break;
    case kDbl: {
      const double v = e.*t.d;
      // Tags 37379 to 37381 can be negative in earnest, so only -1000 and below counts as unset:
      // an exposure bias of -0.67 is written. GPS numbers always pass here, because
      // LXWriteEXIFTags has already left out the zero ones.
      const bool unset = (t.tag >= 37379 && t.tag <= 37381) ? v <= -1000 : (t.ifd == ifdGps ? false : v < 0);
      if (!unset) w.AddRationals(t.tag, t.type, {v});
      break;
    }
  }
}
}  // namespace

// Adds the metadata to main and writes the sub-directories to s at once, but leaves writing main
// itself to the caller, who can still add tags.
void LXWriteEXIFTags(TLXTIFFIFDWriter& main, TLXStream& s, int64_t base, const TIOParams& p) {
  const TIOParamsEXIF& e = p;
  for (const TagDef& t : kTags)
    if (t.ifd == ifdMain) addTag(main, t, e);
  // Writes an array whole or not at all: a single negative element, as in {0.31, -1}, means unset.
  auto arr = [&](uint16_t tag, const double* v, int n) {
    for (int i = 0; i < n; ++i)
      if (v[i] < 0) return;
    main.AddRationals(tag, ttRational, std::vector<double>(v, v + n));
  };
  arr(318, e.EXIF_WhitePoint, 2);
  arr(319, e.EXIF_PrimaryChromaticities, 6);
  arr(529, e.EXIF_YCbCrCoefficients, 3);
  arr(532, e.EXIF_ReferenceBlackWhite, 6);

  // The sub-directories must share main's byte order and format, since all are parts of one
  // structure.
  const bool little = main.LittleEndian(), big = main.BigTIFF();
  // Interoperability, then EXIF (which links it), then GPS.
  uint64_t interOff = 0;
  if (!e.EXIF_InteropIndex.empty() || !e.EXIF_InteropVersion.empty()) {
    TLXTIFFIFDWriter w(s, base, little, big);
    for (const TagDef& t : kTags)
      if (t.ifd == ifdInterop) addTag(w, t, e);
    // Stays 0 when nothing was written, and the link from the EXIF directory is then left out.
    interOff = w.Write(0);
  }
  TLXTIFFIFDWriter x(s, base, little, big);
  for (const TagDef& t : kTags)
    if (t.ifd == ifdExif) addTag(x, t, e);
  if (e.EXIF_ISOSpeedRatings[0] >= 0) x.AddInt(34855, ttShort, (uint64_t)e.EXIF_ISOSpeedRatings[0]);
  if (e.EXIF_ExifImageWidth > 0) x.AddInt(40962, ttLong, (uint64_t)e.EXIF_ExifImageWidth);
  if (e.EXIF_ExifImageHeight > 0) x.AddInt(40963, ttLong, (uint64_t)e.EXIF_ExifImageHeight);
  // Needs at least the first two values and stops at the first negative one, so {100, 200, 50, -1}
  // is written as three values: a centre and a diameter.
  if (e.EXIF_SubjectArea[0] >= 0 && e.EXIF_SubjectArea[1] >= 0) {
    std::vector<uint64_t> v;
    for (int i = 0; i < 4 && e.EXIF_SubjectArea[i] >= 0; ++i) v.push_back((uint64_t)e.EXIF_SubjectArea[i]);
    x.AddInts(37396, ttShort, v);
  }
  if (e.EXIF_SubjectLocationX >= 0 && e.EXIF_SubjectLocationY >= 0)
    x.AddInts(41492, ttShort, {(uint64_t)e.EXIF_SubjectLocationX, (uint64_t)e.EXIF_SubjectLocationY});
  if (!e.EXIF_UserComment.empty()) {
    // This is the eight-byte code that LXReadEXIFTags splits off again. With at least one
    // character after it, the value reaches the nine bytes the reader asks for.
    std::vector<uint8_t> b = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    b.insert(b.end(), e.EXIF_UserComment.begin(), e.EXIF_UserComment.end());
    x.AddBytes(37510, ttUndefined, b.data(), b.size());
  }
  if (p.EXIF_MakerNote.Assigned() && !p.EXIF_MakerNote.Opt()->Data.empty())
    x.AddBytes(37500, ttUndefined, p.EXIF_MakerNote.Opt()->Data.data(), p.EXIF_MakerNote.Opt()->Data.size());
  // Has to come before the count below, so that interoperability data alone still brings about the
  // EXIF directory that links to it.
  if (interOff) x.AddInt(40965, ttLong, interOff);
  // Any value makes the sub-IFD worth writing; ExifVersion is mandatory in it.
  if (x.Count() > 0 && !x.HasTag(36864)) x.AddBytes(36864, ttUndefined, "0230", 4);
  if (x.Count() > 0) {
    // Writing this directory yields the offset that main needs, so nothing can be added to x after
    // this point.
    const uint64_t off = x.Write(0);
    if (off) main.AddInt(34665, ttLong, off);
  }
  {
    TLXTIFFIFDWriter g(s, base, little, big);
    for (const TagDef& t : kTags)
      if (t.ifd == ifdGps) {
        // Zero stands for unset among the GPS numbers, and addTag wouldn't filter it.
        if (t.kind == kDbl && e.*t.d == 0) continue;
        // An altitude reference of 0 passes addTag's test for integers, so without this line it
        // could be written with no altitude and create a GPS directory by itself.
        if (t.tag == 5 && e.EXIF_GPSAltitude == 0) continue;
        addTag(g, t, e);
      }
    for (const Triple& t : kGpsTriples)
      if (e.*t.a != 0 || e.*t.b != 0 || e.*t.c != 0 || (t.tag == 2 && !e.EXIF_GPSLatitudeRef.empty()) ||
          (t.tag == 4 && !e.EXIF_GPSLongitudeRef.empty()))
        g.AddRationals(t.tag, ttRational, {e.*t.a, e.*t.b, e.*t.c});
    // Written when any GPS value is set (a time stamp or a status alone counts too).
    if (g.Count() > 0) {
      // Added only after the count, or the version alone would make every GPS directory non-empty.
      // The length is given because the literal contains zero bytes.
      g.AddBytes(0, ttByte, "\x02\x02\x00\x00", 4);
      const uint64_t off = g.Write(0);
      if (off) main.AddInt(34853, ttLong, off);
    }
  }
}

// Builds a little-endian classic TIFF structure in memory, the counterpart of LXReadEXIFBlock. The
// sub-directories land in the stream first and the main directory after them.
std::vector<uint8_t> LXWriteEXIFBlock(const TIOParams& p) {
  TLXMemoryStream s;
  uint64_t field;
  LXTIFFWriteHeader(s, true, false, 0, &field);
  TLXTIFFIFDWriter main(s, 0, true, false);
  LXWriteEXIFTags(main, s, 0, p);
  if (p.EXIF_Orientation >= 1 && p.EXIF_Orientation <= 8) main.AddInt(274, ttShort, (uint64_t)p.EXIF_Orientation);
  if (p.EXIF_XResolution > 0) main.AddRationals(282, ttRational, {p.EXIF_XResolution});
  if (p.EXIF_YResolution > 0) main.AddRationals(283, ttRational, {p.EXIF_YResolution});
  if (p.EXIF_ResolutionUnit > 0) main.AddInt(296, ttShort, (uint64_t)p.EXIF_ResolutionUnit);
  const uint64_t off = main.Write(0);
  // The header went out before the main directory had a position, so its offset field, remembered
  // in field, is filled in now.
  LXTIFFPatchOffset(s, 0, field, off, true, false);
  return s.Bytes();
}
