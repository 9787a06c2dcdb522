/*
 * Writes a DICOM file in three stages that share one TLXDicomWriteContext. DICOMBeginWrite settles
 * the transfer syntax and pixel layout, adjusts its own copy of the tags and writes preamble, file
 * meta and data set. DICOMAddImage then appends one frame per call, native or encapsulated, and
 * the first call also writes the header of the pixel data element. DICOMEndWrite closes that
 * element and goes back to fill in what was unknown earlier: the native length or the table of
 * frame offsets. Bytes go out through TLXBufferedWriteStream, whose positions are recorded in the
 * context for those patches.
 */
#include "codecs/dicom/dicom_writer.h"
#include "codecs/dicom/dicom_dict.h"
#include "codecs/dicom/dicom_j2k.h"
#include "codecs/dicom/dicom_reader.h"
#include "codecs/dicom/dicom_rle.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#if __has_include("codecs/jpeg/jpeg_mem.h")
#include "codecs/jpeg/jpeg_mem.h"
// Without this macro LXDicomCanWrite turns the JPEG syntaxes down, so DICOMBeginWrite raises
// before anything is written.
#define LX_DICOM_HAVE_JPEG 1
#endif

namespace {
// The syntaxes this writer can produce; DICOMBeginWrite falls back to kExplicit for any other.
const char* const kImplicit = "1.2.840.10008.1.2";
const char* const kExplicit = "1.2.840.10008.1.2.1";
const char* const kBigEndian = "1.2.840.10008.1.2.2";
const char* const kRLE = "1.2.840.10008.1.2.5";
const char* const kJPEG = "1.2.840.10008.1.2.4.50";
const char* const kJPEG12 = "1.2.840.10008.1.2.4.51";
const char* const kJ2KLossless = "1.2.840.10008.1.2.4.90";
const char* const kJ2K = "1.2.840.10008.1.2.4.91";
// Also serves as the prefix by which useMultiFrameClass recognises the multi-frame capture
// classes.
const char* const kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";
// This implementation's class UID (a fixed 2.25 identifier) and version name.
const char* const kImplementationUID = "2.25.203818113404582911204932755162735912113";
const char* const kImplementationName = "LUMIVEX_01";

// A syntax added here also needs its own branch in DICOMAddImage, where whatever is compressed but
// neither RLE nor JPEG 2000 is coded as JPEG.
bool isWritableSyntax(const std::string& ts) {
  return ts == kImplicit || ts == kExplicit || ts == kBigEndian || ts == kRLE || ts == kJPEG || ts == kJPEG12 ||
         ts == kJ2KLossless || ts == kJ2K;
}
bool isJPEG(const std::string& ts) { return ts == kJPEG || ts == kJPEG12; }
bool isJ2K(const std::string& ts) { return ts == kJ2K || ts == kJ2KLossless; }

// UID values are padded to even length with a zero byte, so the 17 characters of
// "1.2.840.10008.1.2" arrive as 18 bytes and would match no constant untrimmed.
std::string trimmed(const std::vector<uint8_t>& d) {
  std::string s(d.begin(), d.end());
  while (!s.empty() && (s.back() == 0 || s.back() == ' ')) s.pop_back();
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

void put16(std::vector<uint8_t>& v, uint16_t x, bool little) {
  if (little) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
  else { v.push_back(uint8_t(x >> 8)); v.push_back(uint8_t(x)); }
}
// 0x01020304 goes out as 04 03 02 01 when little, else as 01 02 03 04.
void put32(std::vector<uint8_t>& v, uint32_t x, bool little) {
  if (little) for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  else for (int i = 3; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}
std::vector<uint8_t> le32bytes(uint32_t x) { return {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}; }

// Encodes one element (and, for sequences, its items) with undefined sequence lengths.
void encodeElement(const TLXDicomTag& t, bool explicitVR, bool little, std::vector<uint8_t>& out, int depth) {
  TLXDicomVR vr = t.VR;
  if (vr >= lxdvCount) vr = lxdvUN;
  // Padding and byte swapping work on a copy, so the caller's tag stays as it was.
  std::vector<uint8_t> data = t.Data;
  // Values must have even lengths. Text is padded with a space ("WSD" becomes "WSD "), UIDs and
  // binary values with a zero byte.
  if (vr != lxdvSQ && (data.size() & 1)) data.push_back(vr == lxdvUI || !LXDicomVRIsText(vr) ? 0 : ' ');
  // Short-form VRs have a 16-bit length, and 0xFFFE is the largest even number it holds. The test
  // comes after padding so that it sees the final size.
  if (vr != lxdvSQ && !LXDicomVRHasLongLength(vr) && data.size() > 0xFFFE) vr = lxdvUN;  // too long for its VR
  // Tag data is held little endian, so big endian output reverses each unit of the VR. Bytes left
  // over after the last whole unit stay in place.
  if (!little) {
    int unit = LXDicomVRUnitSize(vr);
    if (unit > 1)
      for (size_t i = 0; i + (size_t)unit <= data.size(); i += (size_t)unit)
        std::reverse(data.begin() + (long)i, data.begin() + (long)i + unit);
  }
  put16(out, t.Group, little);
  put16(out, t.Element, little);
  // Undefined length spares measuring the nested items first; the delimiters written below mark
  // the ends instead. A sequence's own Data is not written.
  const bool undefinedSeq = vr == lxdvSQ;
  if (explicitVR) {
    const char* name = LXDicomVRName(vr);
    out.push_back((uint8_t)name[0]);
    out.push_back((uint8_t)name[1]);
    // The long form has two reserved bytes and a 32-bit length, 12 header bytes in all; the short
    // form takes 8.
    if (LXDicomVRHasLongLength(vr)) {
      out.push_back(0);
      out.push_back(0);
      put32(out, undefinedSeq ? 0xFFFFFFFF : (uint32_t)data.size(), little);
    } else {
      put16(out, (uint16_t)data.size(), little);
    }
  } else {
    // Implicit VR writes no VR name, and its length has 32 bits for every element.
    put32(out, undefinedSeq ? 0xFFFFFFFF : (uint32_t)data.size(), little);
  }
  if (!undefinedSeq) {
    out.insert(out.end(), data.begin(), data.end());
    return;
  }
  // Bounds the recursion. A sequence at depth 64 loses its items but still gets its delimiter, so
  // the elements after it remain readable.
  if (depth < 64)
    for (const auto& item : t.Children) {
      put16(out, 0xFFFE, little);
      put16(out, 0xE000, little);
      put32(out, 0xFFFFFFFF, little);
      // Elements must ascend by tag within an item too; sorting a copy leaves the caller's item
      // alone.
      TLXDicomTags sorted = item;
      sorted.Sort();
      for (const auto& c : sorted.Items) encodeElement(c, explicitVR, little, out, depth + 1);
      put16(out, 0xFFFE, little);
      put16(out, 0xE00D, little);
      put32(out, 0, little);
    }
  // Written for an empty sequence as well, since its length was given as undefined.
  put16(out, 0xFFFE, little);
  put16(out, 0xE0DD, little);
  put32(out, 0, little);
}

// A DS value may have at most 16 characters. The float slope 1/4294967295 becomes
// "2.328306437e-10", which is 15.
std::string fmtNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

void setIfMissing(TLXDicomTags& t, uint16_t g, uint16_t e, TLXDicomVR vr, const std::string& v) {
  if (!t.Has(g, e)) t.SetString(g, e, vr, v);
}

// Bits and sign of stored values carried in the parameters' tags (16 unsigned when absent).
struct TLXStoredValues {
  int Bits = 16;
  bool Signed = false;
};

// Shared by prepareImageTags and frameSamples, so the tags and the samples agree on bit depth and
// sign.
TLXStoredValues storedValues(const TIOParams& p) {
  TLXStoredValues sv;
  const double bits = p.DICOM_Tags.GetTagNumeric(0x28, 0x0101, 16);
  // A value outside 1 to 16 leaves the default: 12 is taken as 12, 32 gives 16.
  if (bits >= 1 && bits <= 16) sv.Bits = (int)bits;
  sv.Signed = p.DICOM_Tags.GetTagNumeric(0x28, 0x0103, 0) == 1;
  return sv;
}

// Describes the pixels for the chosen layout and syntax. 16-bit stored values then get the
// source's own bits, sign, rescale and window back; for all other images, tags tied to the
// source's pixels are dropped.
void prepareImageTags(TLXDicomTags& tags, TLXDicomLayout layout, const TIOParams& p, int images,
                      const std::string& ts, double fIntercept, double fSlope) {
  // tags may be p's own: what stored values keep is taken before anything is set.
  const bool stored = layout == TLXDicomLayout::Gray16 && p.DICOM_StoredValues;
  // DICOMBeginWrite passes tags that belong to p. Read any later, a 12-bit source would already
  // show the 16 bits set below.
  const TLXStoredValues sv = storedValues(p);
  std::vector<std::pair<uint16_t, std::string>> kept;
  if (stored)
    for (uint16_t e : {0x1050, 0x1051, 0x1052, 0x1053, 0x1054}) kept.emplace_back(e, p.DICOM_Tags.GetTagString(0x28, e));
  const bool lossy = isJPEG(ts) || ts == kJ2K;
  tags.SetString(0x28, 0x2110, lxdvCS, lossy ? "01" : "00");
  if (lossy) tags.SetString(0x28, 0x2114, lxdvCS, isJPEG(ts) ? "ISO_10918_1" : "ISO_15444_1");
  else tags.Delete(0x28, 0x2114);
  const int samples = layout == TLXDicomLayout::RGB8 ? 3 : 1;
  tags.SetUS(0x28, 0x0002, (uint16_t)samples);
  int bits = 8;
  std::string photometric = "MONOCHROME2", center, width;
  switch (layout) {
    case TLXDicomLayout::RGB8:
      // JPEG colour data is coded as luminance/chrominance 4:2:2; JPEG 2000 with its
      // component transform. The photometric interpretation says so.
      photometric = isJPEG(ts) ? "YBR_FULL_422" : ts == kJ2KLossless ? "YBR_RCT" : ts == kJ2K ? "YBR_ICT" : "RGB";
      center = "128";
      width = "255";
      break;
    // Leaves center and width empty, which makes the code below delete the window tags.
    case TLXDicomLayout::Gray1: bits = 1; break;
    case TLXDicomLayout::Gray8: center = "128"; width = "255"; break;
    case TLXDicomLayout::Gray16: bits = 16; center = "32768"; width = "65535"; break;
    // The window applies after the rescale, so it covers the float range 0 to 1 and not the 32-bit
    // integers stored.
    case TLXDicomLayout::Gray32: bits = 32; center = "0.5"; width = "1"; break;
    default: break;
  }
  tags.SetString(0x28, 0x0004, lxdvCS, photometric);
  tags.SetUS(0x28, 0x0100, (uint16_t)bits);
  tags.SetUS(0x28, 0x0101, (uint16_t)bits);
  // The high bit counts from zero: 16 bits give 15.
  tags.SetUS(0x28, 0x0102, (uint16_t)(bits - 1));
  // Planar configuration exists only for colour data.
  if (samples == 3) tags.SetUS(0x28, 0x0006, ts == kRLE ? 1 : 0);
  else tags.Delete(0x28, 0x0006);
  if (!center.empty()) {
    tags.SetString(0x28, 0x1050, lxdvDS, center);
    tags.SetString(0x28, 0x1051, lxdvDS, width);
  } else {
    tags.Delete(0x28, 0x1050);
    tags.Delete(0x28, 0x1051);
  }
  tags.SetString(0x28, 0x0008, lxdvIS, std::to_string(std::max(images, 1)));
  // Both sides fit 16 bits, because DICOMBeginWrite has refused sizes above 65535 before this
  // runs.
  tags.SetUS(0x28, 0x0011, (uint16_t)p.Width);
  tags.SetUS(0x28, 0x0010, (uint16_t)p.Height);
  if (stored) {
    // Stored values go back as they were read: their bits, sign, rescale and window stay.
    tags.SetUS(0x28, 0x0101, (uint16_t)sv.Bits);
    // Bits allocated stay 16 as set above, while stored bits and high bit shrink: a 12-bit source
    // gives 16, 12 and 11.
    tags.SetUS(0x28, 0x0102, (uint16_t)(sv.Bits - 1));
    tags.SetUS(0x28, 0x0103, sv.Signed ? 1 : 0);
    // A value the source lacked is deleted, which also removes the default window set above.
    for (auto& [e, v] : kept) {
      if (!v.empty()) tags.SetString(0x28, e, e == 0x1054 ? lxdvLO : lxdvDS, v);
      else tags.Delete(0x28, e);
    }
    // Returns before the deletions below, so the tags listed there survive with the stored values.
    return;
  }
  tags.SetUS(0x28, 0x0103, 0);
  // Values that described the source's pixels no longer apply.
  for (uint16_t e : {0x0106, 0x0107, 0x0108, 0x0109, 0x0120, 0x1052, 0x1053, 0x1054, 0x1101, 0x1102, 0x1103,
                     0x1199, 0x1201, 0x1202, 0x1203, 0x1221, 0x1222, 0x1223, 0x3000, 0x3010, 0x2112})
    tags.Delete(0x28, e);
  if (layout == TLXDicomLayout::Gray32) {
    // Float samples are stored as 32-bit integers that the rescale maps back.
    tags.SetString(0x28, 0x1052, lxdvDS, fmtNumber(fIntercept));
    tags.SetString(0x28, 0x1053, lxdvDS, fmtNumber(fSlope));
    tags.SetString(0x28, 0x1054, lxdvLO, "US");
  }
}

// Type 1 and 2 attributes of a secondary capture image that a new image lacks.
void completeInstance(TLXDicomTags& tags) {
  // Has to run before useMultiFrameClass and the file meta are built, since both read the class
  // set here and the meta also reads the instance UID.
  setIfMissing(tags, 0x08, 0x0016, lxdvUI, kSecondaryCapture);
  setIfMissing(tags, 0x08, 0x0018, lxdvUI, LXDicomNewUID());
  setIfMissing(tags, 0x20, 0x000D, lxdvUI, LXDicomNewUID());
  setIfMissing(tags, 0x20, 0x000E, lxdvUI, LXDicomNewUID());
  // Empty strings are deliberate: these attributes must be present but may have no value.
  setIfMissing(tags, 0x08, 0x0020, lxdvDA, "");
  setIfMissing(tags, 0x08, 0x0030, lxdvTM, "");
  setIfMissing(tags, 0x08, 0x0050, lxdvSH, "");
  setIfMissing(tags, 0x08, 0x0060, lxdvCS, "OT");
  setIfMissing(tags, 0x08, 0x0064, lxdvCS, "WSD");
  setIfMissing(tags, 0x08, 0x0090, lxdvPN, "");
  setIfMissing(tags, 0x10, 0x0010, lxdvPN, "");
  setIfMissing(tags, 0x10, 0x0020, lxdvLO, "");
  setIfMissing(tags, 0x10, 0x0030, lxdvDA, "");
  setIfMissing(tags, 0x10, 0x0040, lxdvCS, "");
  setIfMissing(tags, 0x20, 0x0010, lxdvSH, "");
  setIfMissing(tags, 0x20, 0x0011, lxdvIS, "");
  setIfMissing(tags, 0x20, 0x0013, lxdvIS, "");
  setIfMissing(tags, 0x20, 0x0020, lxdvCS, "");
  setIfMissing(tags, 0x20, 0x0060, lxdvCS, "");
}

// Several frames under the single-frame secondary capture class are not a valid instance: such
// files go under the multi-frame capture class of their layout, with what that class requires.
void useMultiFrameClass(TLXDicomTags& tags, TLXDicomLayout layout, int images) {
  if (images < 2) return;
  const std::string cls = tags.GetTagString(0x08, 0x0016);
  // The added dot keeps other classes out: one ending in ".1.1.77.1.1" also begins with the
  // capture UID's characters but is no child of it. Images of any other class keep it.
  if (cls != kSecondaryCapture && cls.rfind(std::string(kSecondaryCapture) + ".", 0) != 0) return;
  const char* mf = nullptr;
  switch (layout) {
    case TLXDicomLayout::Gray1: mf = "1.2.840.10008.5.1.4.1.1.7.1"; break;
    case TLXDicomLayout::Gray8: mf = "1.2.840.10008.5.1.4.1.1.7.2"; break;
    case TLXDicomLayout::Gray16: mf = "1.2.840.10008.5.1.4.1.1.7.3"; break;
    case TLXDicomLayout::RGB8: mf = "1.2.840.10008.5.1.4.1.1.7.4"; break;
    default: return;  // no multi-frame capture class holds float samples
  }
  tags.SetString(0x08, 0x0016, lxdvUI, mf);
  setIfMissing(tags, 0x28, 0x0301, lxdvCS, "NO");
  if (layout == TLXDicomLayout::Gray8 || layout == TLXDicomLayout::Gray16) {
    // Only gaps are filled, so a rescale that prepareImageTags kept for stored values stays.
    setIfMissing(tags, 0x28, 0x1052, lxdvDS, "0");
    setIfMissing(tags, 0x28, 0x1053, lxdvDS, "1");
    setIfMissing(tags, 0x28, 0x1054, lxdvLO, "US");
    setIfMissing(tags, 0x2050, 0x0020, lxdvCS, "IDENTITY");
  }
  // A frame increment pointer from the caller is kept, and no page numbers are then added.
  if (tags.Has(0x28, 0x0009)) return;
  // Frames step by their frame time when one is given, else by page number.
  uint16_t g = 0x18, e = 0x1063;
  if (!tags.Has(0x18, 0x1063) && !tags.Has(0x18, 0x1065)) {
    std::string pages;
    // Backslash separates the values of one element: three images give "1\2\3".
    for (int i = 1; i <= images; ++i) pages += (i > 1 ? "\\" : "") + std::to_string(i);
    tags.SetString(0x18, 0x2001, lxdvIS, pages);
    e = 0x2001;
  } else if (!tags.Has(0x18, 0x1063)) {
    // With no single frame time, the pointer names the frame time vector.
    e = 0x1065;
  }
  // An AT value holds group, then element, each little endian here: (0018,1063) is stored as 18 00
  // 63 10.
  tags.Add(0x28, 0x0009, lxdvAT, {uint8_t(g), uint8_t(g >> 8), uint8_t(e), uint8_t(e >> 8)});
}

// Keeps the first error, since later ones tend to follow from it. Failed stays set, so
// DICOMAddImage refuses further frames and DICOMEndWrite returns false.
bool fail(TLXDicomWriteContext& ctx, const std::string& why) {
  ctx.Failed = true;
  if (ctx.Error.empty()) ctx.Error = why;
  if (ctx.Progress) ctx.Progress->Fail("DICOM: " + why);
  return false;
}

// The frame's samples as DICOM stores them natively (little endian, interleaved).
void frameSamples(TLXDicomWriteContext& ctx, TLXBitmap& bmp, std::vector<uint8_t>& out) {
  const int W = bmp.Width(), H = bmp.Height();
  out.clear();
  switch (ctx.Layout) {
    case TLXDicomLayout::RGB8:
      out.resize((size_t)W * H * 3);
      for (int y = 0; y < H; ++y) {
        // Channels are copied by member name, so the output is red, green, blue whatever the order
        // inside TRGB.
        auto* row = static_cast<const TRGB*>(bmp.GetScanline(y));
        uint8_t* d = out.data() + (size_t)y * W * 3;
        for (int x = 0; x < W; ++x) {
          d[x * 3] = row[x].r;
          d[x * 3 + 1] = row[x].g;
          d[x * 3 + 2] = row[x].b;
        }
      }
      break;
    case TLXDicomLayout::Gray8:
      out.resize((size_t)W * H);
      // Rows are copied one at a time and only W bytes each, so the output has no gaps between
      // rows.
      for (int y = 0; y < H; ++y) std::memcpy(out.data() + (size_t)y * W, bmp.GetScanline(y), (size_t)W);
      break;
    case TLXDicomLayout::Gray16: {
      // Stored values read natively: signed ones lose their offset and go back in two's complement.
      const TLXStoredValues sv = storedValues(ctx.Params);
      const bool stored = ctx.Params.DICOM_StoredValues;
      // A signed 12-bit source has offset 2048: a bitmap value of 2000 becomes -48 and is stored
      // as 0xFFD0.
      const int32_t offset = stored && sv.Signed ? 1 << (sv.Bits - 1) : 0;
      out.resize((size_t)W * H * 2);
      for (int y = 0; y < H; ++y) {
        auto* row = static_cast<const uint16_t*>(bmp.GetScanline(y));
        uint8_t* d = out.data() + (size_t)y * W * 2;
        for (int x = 0; x < W; ++x) {
          const uint16_t v = uint16_t((int32_t)row[x] - offset);
          d[x * 2] = uint8_t(v);
          d[x * 2 + 1] = uint8_t(v >> 8);
        }
      }
      break;
    }
    case TLXDicomLayout::Gray32:
      out.resize((size_t)W * H * 4);
      for (int y = 0; y < H; ++y) {
        auto* row = static_cast<const float*>(bmp.GetScanline(y));
        uint8_t* d = out.data() + (size_t)y * W * 4;
        for (int x = 0; x < W; ++x) {
          // NaN and infinities become 0 here, because clamp cannot bring a NaN into range and
          // converting it to an integer has no defined result.
          double q = std::isfinite(row[x]) ? (row[x] - ctx.FloatIntercept) / ctx.FloatSlope : 0.0;
          // Floats outside 0 to 1 saturate: 1.5 is stored as 4294967295, the same as 1.0. The
          // rounding needs 64 bits because that limit exceeds a signed 32-bit integer.
          uint32_t v = (uint32_t)std::llround(std::clamp(q, 0.0, 4294967295.0));
          for (int b = 0; b < 4; ++b) d[x * 4 + b] = uint8_t(v >> (8 * b));
        }
      }
      break;
    default: break;
  }
}
}  // namespace

// Starts at the stream's current position, so a file can begin part way into out. All positions
// handed out are absolute in that stream.
TLXBufferedWriteStream::TLXBufferedWriteStream(TLXStream& out, size_t bufferSize)
    : fOut(out), fCap(bufferSize), fBufStart(out.Position()) {
  fBuf.reserve(fCap);
}

// A failure here cannot be reported; DICOMEndWrite therefore flushes and checks Failed() itself.
TLXBufferedWriteStream::~TLXBufferedWriteStream() { Flush(); }

// Once a write has failed, the failure is permanent: nothing more goes out and every later Flush,
// Write or Patch returns false.
bool TLXBufferedWriteStream::Flush() {
  if (fBuf.empty() || fFailed) return !fFailed;
  fOut.SetPosition(fBufStart);
  if (!fOut.WriteAll(fBuf.data(), (int64_t)fBuf.size())) fFailed = true;
  // Moving the start by what the buffer held keeps Position() the same before and after a flush.
  fBufStart += (int64_t)fBuf.size();
  fBuf.clear();
  return !fFailed;
}

bool TLXBufferedWriteStream::Write(const void* data, size_t n) {
  if (fFailed) return false;
  auto* p = static_cast<const uint8_t*>(data);
  // With 8000 of 8192 bytes in use, 300 more cause a flush and then become the new buffer content.
  if (fBuf.size() + n > fCap) {
    if (!Flush()) return false;
    // A block as large as the buffer goes straight to the stream. The flush before it keeps the
    // bytes in order.
    if (n >= fCap) {
      fOut.SetPosition(fBufStart);
      if (!fOut.WriteAll(p, (int64_t)n)) return !(fFailed = true);
      fBufStart += (int64_t)n;
      return true;
    }
  }
  fBuf.insert(fBuf.end(), p, p + n);
  return true;
}

// Flushes first, because the bytes to overwrite may still be in the buffer. fBufStart does not
// change, so appending goes on where it was.
bool TLXBufferedWriteStream::Patch(int64_t pos, const void* data, size_t n) {
  if (!Flush()) return false;
  fOut.SetPosition(pos);
  if (!fOut.WriteAll(data, (int64_t)n)) return !(fFailed = true);
  // Returns to the end of the data. After the last patch DICOMEndWrite may have nothing left to
  // flush, and this is what leaves the stream there.
  fOut.SetPosition(fBufStart);
  return true;
}

std::string LXDicomNewUID() {
  std::random_device rd;
  unsigned __int128 v = 0;
  // Four 32-bit draws fill the 128 bits. That is at most 39 decimal digits, or 44 characters with
  // the prefix, within the 64 a UID may have.
  for (int i = 0; i < 4; ++i) v = (v << 32) | rd();
  std::string digits;
  do {
    // Remainders come lowest digit first, hence the insertion at the front. The loop runs at least
    // once, so zero still yields "0".
    digits.insert(digits.begin(), char('0' + int(v % 10)));
    v /= 10;
  } while (v);
  return "2.25." + digits;
}

TLXDicomLayout LXDicomLayoutFor(TLXPixelFormat pf) {
  switch (pf) {
    case lx24RGB: return TLXDicomLayout::RGB8;
    case lx1g: return TLXDicomLayout::Gray1;
    case lx8g: return TLXDicomLayout::Gray8;
    case lx16g: return TLXDicomLayout::Gray16;
    case lx32f: return TLXDicomLayout::Gray32;
    default: return TLXDicomLayout::None;
  }
}

// Tests only the pairing of layout and syntax; DICOMBeginWrite checks the image size itself. The
// pointer why may be null.
bool LXDicomCanWrite(TLXDicomLayout layout, const std::string& ts, std::string* why) {
  auto no = [&](const char* w) { if (why) *why = w; return false; };
  if (layout == TLXDicomLayout::None) return no("DICOM saving: unsupported SamplesPerPixel and/or BitsPerSample");
  if (isJPEG(ts)) {
#ifndef LX_DICOM_HAVE_JPEG
    return no("DICOM saving: JPEG coding is not available in this build");
#endif
    if (layout != TLXDicomLayout::RGB8 && layout != TLXDicomLayout::Gray8)
      return no("DICOM saving: JPEG baseline and extended hold 8-bit grey or colour images only");
  }
  if (isJ2K(ts) && (layout == TLXDicomLayout::Gray32 || layout == TLXDicomLayout::Gray1))
    return no("DICOM saving: JPEG 2000 holds 8 or 16-bit images only");
  if (ts == kRLE && layout == TLXDicomLayout::Gray1) return no("DICOM saving: RLE cannot hold 1-bit images");
  return true;
}

std::unique_ptr<TLXDicomWriteContext> DICOMBeginWrite(TLXStream& out, const TIOParams& params, int imagesCount,
                                                      bool prepareTags, TProgressRec& progress) {
  auto ctx = std::make_unique<TLXDicomWriteContext>();
  ctx->Progress = &progress;
  ctx->Params = params;
  ctx->ImagesCount = std::max(0, imagesCount);
  // Refers to the context's copy, so the caller's params are not changed by the edits below.
  TLXDicomTags& tags = ctx->Params.DICOM_Tags;
  std::string ts;
  // When the tags are not prepared, the syntax the caller's own tags name is followed, and the
  // compression setting is ignored.
  if (prepareTags) {
    ts = LXDicomUIDFromCompression(params.DICOM_Compression);
  } else if (const TLXDicomTag* t = tags.Find(2, 0x10)) {
    ts = trimmed(t->Data);
  }
  if (!isWritableSyntax(ts)) ts = kExplicit;
  ctx->TransferSyntax = ts;
  ctx->LittleEndian = ts != kBigEndian;
  ctx->Implicit = ts == kImplicit;
  ctx->IsCompressed = !(ts == kImplicit || ts == kExplicit || ts == kBigEndian);

  // With no images the layout stays None, which makes DICOMAddImage refuse any frame.
  if (ctx->ImagesCount > 0) {
    if (params.DICOM_Range == lxdrSetBlackWhite)
      throw ELXException("DICOM_Range = lxdrSetBlackWhite not supported for saving");
    TLXDicomLayout layout = TLXDicomLayout::None;
    if (params.SamplesPerPixel == 3 && params.BitsPerSample == 8) layout = TLXDicomLayout::RGB8;
    else if (params.SamplesPerPixel == 1 && params.BitsPerSample == 1) layout = TLXDicomLayout::Gray1;
    else if (params.SamplesPerPixel == 1 && params.BitsPerSample == 8) layout = TLXDicomLayout::Gray8;
    else if (params.SamplesPerPixel == 1 && params.BitsPerSample == 16) layout = TLXDicomLayout::Gray16;
    else if (params.SamplesPerPixel == 1 && params.BitsPerSample == 32) layout = TLXDicomLayout::Gray32;
    std::string why;
    if (!LXDicomCanWrite(layout, ts, &why)) throw ELXException(why);
    if (params.Width <= 0 || params.Height <= 0 || params.Width > 65535 || params.Height > 65535)
      throw ELXException("DICOM saving: image size must be 1 to 65535 pixels per side");
    ctx->Layout = layout;
    ctx->Width = params.Width;
    ctx->Height = params.Height;
    if (layout == TLXDicomLayout::Gray32) {
      ctx->FloatIntercept = 0;
      // Spreads the floats 0 to 1 over the whole unsigned 32-bit range.
      ctx->FloatSlope = 1.0 / 4294967295.0;
    }
  }

  // Tags: what the caller gave, less what this writer owns and regenerates.
  tags.DeleteGroup(0x0002);
  tags.DeleteGroup(0xFFFE);
  tags.DeleteGroup(0xFFFC);
  // Group lengths (element 0) would be wrong once tags change, and the pixel data element is
  // written by DICOMAddImage.
  tags.Items.erase(std::remove_if(tags.Items.begin(), tags.Items.end(),
                                  [](const TLXDicomTag& t) { return t.Element == 0 || t.Group == 0x7FE0; }),
                   tags.Items.end());
  if (prepareTags && ctx->ImagesCount > 0)
    prepareImageTags(tags, ctx->Layout, ctx->Params, ctx->ImagesCount, ts, ctx->FloatIntercept, ctx->FloatSlope);
  if (prepareTags) completeInstance(tags);
  if (prepareTags) useMultiFrameClass(tags, ctx->Layout, ctx->ImagesCount);
  // A data set must be in ascending tag order, and the steps above may have added tags out of
  // place.
  tags.Sort();

  // File meta (explicit VR little endian, its group length first).
  TLXDicomTags meta;
  std::string sopClass = tags.GetTagString(0x08, 0x0016), sopInstance = tags.GetTagString(0x08, 0x0018);
  if (sopClass.empty()) sopClass = kSecondaryCapture;
  if (sopInstance.empty()) sopInstance = LXDicomNewUID();
  meta.Add(2, 0x0001, lxdvOB, {0, 1});
  meta.SetString(2, 0x0002, lxdvUI, sopClass);
  meta.SetString(2, 0x0003, lxdvUI, sopInstance);
  meta.SetString(2, 0x0010, lxdvUI, ts);
  meta.SetString(2, 0x0012, lxdvUI, kImplementationUID);
  meta.SetString(2, 0x0013, lxdvSH, kImplementationName);
  std::vector<uint8_t> metaBytes;
  for (const auto& t : meta.Items) encodeElement(t, true, true, metaBytes, 0);
  TLXDicomTag groupLength;
  groupLength.Group = 2;
  groupLength.VR = lxdvUL;
  // Counts the bytes after the group length element itself, so the rest of the meta has to be
  // encoded first.
  groupLength.Data = le32bytes((uint32_t)metaBytes.size());
  std::vector<uint8_t> head(128, 0);
  head.insert(head.end(), {'D', 'I', 'C', 'M'});
  encodeElement(groupLength, true, true, head, 0);
  head.insert(head.end(), metaBytes.begin(), metaBytes.end());
  for (const auto& t : tags.Items) encodeElement(t, !ctx->Implicit, ctx->LittleEndian, head, 0);

  ctx->Stream = std::make_unique<TLXBufferedWriteStream>(out);
  // The value lies after the 128-byte preamble, the 4 letters and the element's 8-byte header, 140
  // bytes in. Position() must be read before the write, while it is still the start of the file.
  ctx->GroupLengthPos = ctx->Stream->Position() + 128 + 4 + 8;
  ctx->Stream->Write(head.data(), head.size());
  return ctx;
}

bool DICOMAddImage(TLXDicomWriteContext& ctx, TLXBitmap& bmp) {
  if (ctx.Failed) return false;
  if (ctx.Layout == TLXDicomLayout::None || ctx.AddedImages >= ctx.ImagesCount)
    return fail(ctx, "no room for another image");
  // The tags already in the file describe a single size and format, so a frame that differs cannot
  // be stored.
  if (bmp.Width() != ctx.Width || bmp.Height() != ctx.Height || LXDicomLayoutFor(bmp.PixelFormat()) != ctx.Layout)
    return fail(ctx, "every frame must have the first image's size and pixel format");
  TLXBufferedWriteStream& s = *ctx.Stream;
  const bool little = ctx.LittleEndian;
  // Waiting for the first frame means that a file with tags only has no pixel data element.
  if (ctx.AddedImages == 0) {
    // The pixel data element.
    std::vector<uint8_t> el;
    put16(el, 0x7FE0, little);
    put16(el, 0x0010, little);
    const bool ob = ctx.IsCompressed || ctx.Layout == TLXDicomLayout::Gray8 || ctx.Layout == TLXDicomLayout::RGB8 ||
                    ctx.Layout == TLXDicomLayout::Gray1;
    if (!ctx.Implicit) {
      el.push_back('O');
      el.push_back(ob ? 'B' : 'W');
      el.push_back(0);
      el.push_back(0);
    }
    // The length follows the tag, and in explicit VR also the VR and two reserved bytes: 4 or 8
    // bytes into the element.
    ctx.ImageTagLengthPos = s.Position() + (int64_t)el.size();
    // Encapsulated data keeps the undefined length. The native 0 holds the place until
    // DICOMEndWrite knows the total.
    put32(el, ctx.IsCompressed ? 0xFFFFFFFF : 0, little);
    if (ctx.IsCompressed) {
      // The basic offset table, one entry per frame, patched at the end.
      put16(el, 0xFFFE, little);
      put16(el, 0xE000, little);
      // Sized by the announced count, because the table comes before the frames and cannot grow
      // later.
      put32(el, (uint32_t)(4 * ctx.ImagesCount), little);
      ctx.FrameIndexPos = s.Position() + (int64_t)el.size();
      el.resize(el.size() + 4 * (size_t)ctx.ImagesCount, 0);
    }
    s.Write(el.data(), el.size());
    // Frame offsets count from here, the first byte after the offset table, so the first frame has
    // offset 0.
    ctx.FirstImagePos = s.Position();
  }
  TProgressRec& pr = *ctx.Progress;
  // Each frame takes an equal share of the progress: the third of four gets a share of 25 starting
  // at 50.
  pr.per1 = 100.0 / ctx.ImagesCount;
  pr.per2 = 100.0 * ctx.AddedImages / ctx.ImagesCount;
  std::vector<uint8_t> pix;
  if (ctx.Layout == TLXDicomLayout::Gray1) {
    // Bits run on from frame to frame, least significant bit first.
    std::vector<uint8_t> out;
    for (int y = 0; y < bmp.Height(); ++y) {
      auto* row = static_cast<const uint8_t*>(bmp.GetScanline(y));
      for (int x = 0; x < bmp.Width(); ++x) {
        // The bitmap has its leftmost pixel in the highest bit, DICOM in the lowest, so the order
        // within each byte is turned round.
        if ((row[x >> 3] >> (7 - (x & 7))) & 1) ctx.BitAcc |= uint8_t(1 << ctx.BitCount);
        // The count lives in the context, and neither rows nor frames are padded: a 10 × 3 frame
        // gives 3 whole bytes and leaves 6 bits for the next frame or DICOMEndWrite.
        if (++ctx.BitCount == 8) {
          out.push_back(ctx.BitAcc);
          ctx.BitAcc = 0;
          ctx.BitCount = 0;
        }
      }
    }
    s.Write(out.data(), out.size());
    ctx.PixelBytes += (int64_t)out.size();
  } else {
    frameSamples(ctx, bmp, pix);
    if (!ctx.IsCompressed) {
      if (!little) {
        // frameSamples delivers little endian, so samples of 2 or 4 bytes are reversed for the big
        // endian syntax; single bytes need nothing.
        int unit = ctx.Layout == TLXDicomLayout::Gray16 ? 2 : ctx.Layout == TLXDicomLayout::Gray32 ? 4 : 1;
        if (unit > 1)
          for (size_t i = 0; i + (size_t)unit <= pix.size(); i += (size_t)unit)
            std::reverse(pix.begin() + (long)i, pix.begin() + (long)i + unit);
      }
      s.Write(pix.data(), pix.size());
      ctx.PixelBytes += (int64_t)pix.size();
    } else {
      std::vector<uint8_t> coded;
      std::string why;
      const int samples = ctx.Layout == TLXDicomLayout::RGB8 ? 3 : 1;
      const int bps = ctx.Layout == TLXDicomLayout::Gray16 ? 2 : ctx.Layout == TLXDicomLayout::Gray32 ? 4 : 1;
      if (ctx.TransferSyntax == kRLE) {
        LXDicomRLEEncode(pix.data(), bmp.Width(), bmp.Height(), samples, bps, coded);
      } else if (isJ2K(ctx.TransferSyntax)) {
        TLXJ2KEncodeOptions o;
        o.Lossless = ctx.TransferSyntax == kJ2KLossless;
        o.Rate = ctx.Params.DICOM_J2000Rate;
        if (!LXJ2KEncodeMem(pix.data(), bmp.Width(), bmp.Height(), samples, bps * 8, false, o, coded, &why))
          return fail(ctx, why);
      } else {
#ifdef LX_DICOM_HAVE_JPEG
        TLXJpegEncodeOptions o;
        o.Quality = std::clamp(ctx.Params.DICOM_JPEGQuality, 1, 100);
        o.ColorSpace = samples == 3 ? ioJPEG_YCbCr : ioJPEG_GRAYLEV;
        // Halving the chroma horizontally only is 4:2:2, which prepareImageTags declares as
        // YBR_FULL_422; the two must change together.
        o.SamplingH = 2;
        o.SamplingV = 1;
        o.WriteJFIF = false;
        // This coder reads the bitmap directly, not the samples gathered in pix.
        if (!LXJpegEncodeMem(bmp, o, coded, pr)) return fail(ctx, "JPEG coding failed");
#else
        return fail(ctx, "JPEG coding is not available in this build");
#endif
      }
      // Item lengths must be even, and the padding has to be in place before the length is
      // written.
      if (coded.size() & 1) coded.push_back(0);
      std::vector<uint8_t> item;
      put16(item, 0xFFFE, little);
      put16(item, 0xE000, little);
      put32(item, (uint32_t)coded.size(), little);
      // Points at the item's tag, not its data: if the first frame codes to 1000 bytes, the second
      // has offset 1008.
      ctx.FrameOffsets.push_back((uint32_t)(s.Position() - ctx.FirstImagePos));
      s.Write(item.data(), item.size());
      s.Write(coded.data(), coded.size());
    }
  }
  ++ctx.AddedImages;
  pr.Report(1.0);
  // One check per frame is enough, since a failed write stays recorded in the stream.
  if (s.Failed()) return fail(ctx, "write error");
  // An abort returns false without setting Failed; the frame has already been written and counted.
  return !pr.IsAborting();
}

bool DICOMEndWrite(TLXDicomWriteContext& ctx) {
  TLXBufferedWriteStream& s = *ctx.Stream;
  const bool little = ctx.LittleEndian;
  if (ctx.AddedImages > 0) {
    // The last bits of a 1-bit image go out as one byte with its unused high bits zero. This comes
    // before the parity check below, which must count that byte.
    if (ctx.Layout == TLXDicomLayout::Gray1 && ctx.BitCount > 0) {
      s.WriteByte(ctx.BitAcc);
      ++ctx.PixelBytes;
      ctx.BitCount = 0;
    }
    if (ctx.IsCompressed) {
      std::vector<uint8_t> d;
      // The sequence delimiter ends the pixel data, whose length was left undefined.
      put16(d, 0xFFFE, little);
      put16(d, 0xE0DD, little);
      put32(d, 0, little);
      s.Write(d.data(), d.size());
      std::vector<uint8_t> table;
      // The table is rebuilt at its reserved size, with 0 for frames that were never added.
      for (int i = 0; i < ctx.ImagesCount; ++i)
        put32(table, i < (int)ctx.FrameOffsets.size() ? ctx.FrameOffsets[(size_t)i] : 0, little);
      if (!table.empty()) s.Patch(ctx.FrameIndexPos, table.data(), table.size());
    } else {
      // The padding byte counts towards the length: nine 8-bit pixels are written as 10 bytes with
      // length 10.
      if (ctx.PixelBytes & 1) {  // values have even lengths
        s.WriteByte(0);
        ++ctx.PixelBytes;
      }
      std::vector<uint8_t> len;
      put32(len, (uint32_t)ctx.PixelBytes, little);
      s.Patch(ctx.ImageTagLengthPos, len.data(), len.size());
    }
    if (ctx.AddedImages < ctx.ImagesCount) {
      // Fewer frames than announced: the count follows what was written.
      fail(ctx, "fewer images than announced");
    }
  }
  // For a file with tags only, a header smaller than the buffer reaches the stream here for the
  // first time.
  s.Flush();
  if (s.Failed()) return fail(ctx, "write error");
  return !ctx.Failed;
}
