// DICOM image extraction: locating frame ImageIndex in native or encapsulated pixel data and
// decoding it by transfer syntax.
#include "codecs/dicom/dicom_j2k.h"
#include "codecs/dicom/dicom_jpegls.h"
#include "codecs/dicom/dicom_ljpeg.h"
#include "codecs/dicom/dicom_pixels.h"
#include "codecs/dicom/dicom_reader.h"
#include "codecs/dicom/dicom_rle.h"
#include "model/global_settings.h"
#include <algorithm>
#include <cstring>
#if __has_include("codecs/jpeg/jpeg_mem.h")
#include "codecs/jpeg/jpeg_mem.h"
// Defined when the JPEG codec's header is present in the source tree; without it DecodeFrame
// answers the lossy JPEG syntaxes with a failure.
#define LX_DICOM_HAVE_JPEG 1
#endif

namespace {
// 2^31 pixels. GetImage holds the header's image size against it, and DecodeFrame passes it to the
// lossless JPEG, JPEG 2000 and JPEG-LS decoders.
constexpr int64_t kMaxPixels = int64_t(1) << 31;

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

enum class Syntax { Native, RLE, JPEG, JPEGLossless, J2K, JPEGLS, MPEG, Unknown };

// Picks the decoding path from the transfer syntax UID. The encapsulated flag matters just for the
// uncompressed and the unrecognised UIDs: fragmented data then gives Unknown, plain data gives
// Native.
Syntax syntaxOf(const std::string& ts, bool encapsulated) {
  // A deflated data set has been inflated while parsing; its pixels are then native.
  if (ts.empty() || ts == "1.2.840.10008.1.2" || ts == "1.2.840.10008.1.2.1" || ts == "1.2.840.10008.1.2.2" ||
      ts == "1.2.840.10008.1.2.1.99")
    return encapsulated ? Syntax::Unknown : Syntax::Native;
  if (ts == "1.2.840.10008.1.2.5") return Syntax::RLE;
  if (ts == "1.2.840.10008.1.2.4.50" || ts == "1.2.840.10008.1.2.4.51") return Syntax::JPEG;
  if (ts == "1.2.840.10008.1.2.4.57" || ts == "1.2.840.10008.1.2.4.70") return Syntax::JPEGLossless;
  if (ts == "1.2.840.10008.1.2.4.90" || ts == "1.2.840.10008.1.2.4.91" || ts == "1.2.840.10008.1.2.4.92" ||
      ts == "1.2.840.10008.1.2.4.93" || ts == "1.2.840.10008.1.2.4.201" || ts == "1.2.840.10008.1.2.4.202" ||
      ts == "1.2.840.10008.1.2.4.203")
    return Syntax::J2K;
  if (ts == "1.2.840.10008.1.2.4.80" || ts == "1.2.840.10008.1.2.4.81") return Syntax::JPEGLS;
  // A prefix match, so 4.100, 4.101 and the rest of that run land here; DecodeFrame refuses them
  // as unsupported.
  if (startsWith(ts, "1.2.840.10008.1.2.4.10")) return Syntax::MPEG;
  return encapsulated ? Syntax::Unknown : Syntax::Native;
}

// Frame starts of the codings whose fragments may be split arbitrarily.
bool beginsFrame(const uint8_t* p, int64_t n, Syntax s) {
  if (n < 4) return false;
  // The SOI marker followed by the 0xFF that opens the next marker.
  if (s == Syntax::JPEG || s == Syntax::JPEGLossless) return p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF;
  // Either a raw code stream, which opens with the SOC and SIZ markers, or a JP2 file, whose first
  // box is 12 bytes long and has a type starting with "jP".
  if (s == Syntax::J2K)
    return (p[0] == 0xFF && p[1] == 0x4F && p[2] == 0xFF && p[3] == 0x51) ||
           (n >= 8 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0x0C && p[4] == 'j' && p[5] == 'P');
  return false;
}

// Depth-first search: tags of a level win over nested ones, and among nested ones the first in
// item order is returned. The depth test bounds the recursion.
const TLXDicomTag* findDeep(const TLXDicomTags& tags, uint16_t g, uint16_t e, int depth = 0) {
  if (depth > kDicomMaxDepth) return nullptr;
  if (const TLXDicomTag* t = tags.Find(g, e)) return t;
  for (const auto& t : tags.Items)
    for (const auto& item : t.Children)
      if (const TLXDicomTag* f = findDeep(item, g, e, depth + 1)) return f;
  return nullptr;
}
}  // namespace

bool TDicomReadContext::IsEncapsulated() const { return fEncapsulatedPixel; }

// Bytes that one frame takes in uncompressed data, or -1 when a dimension is missing or a sample
// is neither 1 bit nor whole bytes; 12 bits allocated gives -1.
int64_t TDicomReadContext::NativeFrameBytes() const {
  if (Width <= 0 || Height <= 0 || SamplesPerPixel <= 0 || BitsAllocated <= 0) return -1;
  int64_t px = (int64_t)Width * Height;
  if (BitsAllocated == 1) return (px + 7) / 8;
  if (BitsAllocated % 8) return -1;
  const std::string& p = PhotometricInterpretation;
  // Two neighbouring pixels share one Cb and one Cr, so a pair takes four samples instead of six.
  // A 5 x 2 image at 8 bits has three pairs per row and takes 3 * 4 * 2 = 24 bytes.
  if (SamplesPerPixel == 3 && (p == "YBR_FULL_422" || p == "YBR_PARTIAL_422"))
    return ((int64_t)(Width + 1) / 2) * 4 * Height * (BitsAllocated / 8);
  return px * SamplesPerPixel * (BitsAllocated / 8);
}

// When the data ends inside the frame, the result is a failure but out keeps the bytes that were
// there. DecodeFrame relies on this to show the part of the picture that exists.
bool TDicomReadContext::ReadNativeFrame(int index, std::vector<uint8_t>& out) {
  out.clear();
  int64_t frame = NativeFrameBytes();
  if (frame <= 0) return Fail("unsupported pixel layout", TLXResult::Unsupported);
  int64_t start, length;
  int bitOffset = 0;
  if (BitsAllocated == 1) {
    // Frames of 1-bit data follow each other bit by bit.
    int64_t bit = (int64_t)index * Width * Height;
    // For 10 x 3 pixels a frame has 30 bits, so frame 1 starts at bit 30, which is byte 3 with bit
    // offset 6, and (30 + 6 + 7) / 8 = 5 bytes are read.
    start = bit / 8;
    bitOffset = int(bit % 8);
    length = ((int64_t)Width * Height + bitOffset + 7) / 8;
  } else {
    // The index and the frame size both go back to header values; a product that wrapped round
    // could pass the limit test below.
    if (__builtin_mul_overflow((int64_t)index, frame, &start)) return Fail("frame beyond the pixel data");
    length = frame;
  }
  // A negative ImageLength leaves the end of the stream as the limit, and a declared length
  // running past the stream is cut down to it.
  int64_t limit = ImageLength >= 0 ? std::min<int64_t>(ImageLength, StreamSize - ImagePos) : StreamSize - ImagePos;
  if (start >= limit) return Fail("frame " + std::to_string(index) + " lies beyond the pixel data");
  int64_t avail = std::min(length, limit - start);
  out.resize((size_t)avail);
  fIn.Seek(ImagePos + start);
  if (!fIn.Read(out.data(), avail)) return Fail("short read of pixel data", TLXResult::Incomplete);
  if (!LittleEndian) {
    // Big-endian OW data is stored in swapped 16-bit words; wider samples in their own units.
    int unit = BitsAllocated >= 16 ? BitsAllocated / 8 : (PixelVR == lxdvOB ? 1 : 2);
    if (unit > 1)
      for (size_t i = 0; i + (size_t)unit <= out.size(); i += (size_t)unit)
        std::reverse(out.begin() + (long)i, out.begin() + (long)i + unit);
  }
  if (BitsAllocated == 1 && bitOffset) {
    // Re-align so the frame starts at bit 0.
    std::vector<uint8_t> a((size_t)(((int64_t)Width * Height + 7) / 8), 0);
    for (size_t i = 0; i < a.size(); ++i) {
      // With offset 6, output byte 0 gets the top two bits of input byte 0 as its lowest bits and
      // the low six bits of input byte 1 above them.
      unsigned lo = out[i] >> bitOffset, hi = i + 1 < out.size() ? (out[i + 1] << (8 - bitOffset)) & 0xFF : 0;
      a[i] = uint8_t(lo | hi);
    }
    out.swap(a);
  }
  return avail == length ? true : Fail("pixel data shorter than frame " + std::to_string(index), TLXResult::Incomplete);
}

// Walks the items of encapsulated pixel data and records where they lie, without loading fragment
// data. The first item is the offset table, which may be empty and then leaves offsets empty; the
// items after it are fragments. A stream that ends without the delimiter sets Truncated and still
// succeeds if a fragment was found.
bool TDicomReadContext::ListFragments(std::vector<TDicomFragment>& fragments, std::vector<uint32_t>& offsets) {
  fragments.clear();
  offsets.clear();
  fIn.Seek(ImagePos);
  bool first = true;
  const bool little = LittleEndian;
  while (fIn.Remaining() >= 8) {
    int64_t itemPos = fIn.Pos();
    uint16_t g, e;
    uint32_t len;
    if (!fIn.U16(g, little) || !fIn.U16(e, little) || !fIn.U32(len, little)) break;
    // (FFFE,E0DD) is the sequence delimiter that closes the pixel data; (FFFE,E000) opens an item.
    if (g == 0xFFFE && e == 0xE0DD) return true;
    if (g != 0xFFFE || e != 0xE000) return Fail("damaged encapsulated pixel data");
    if (len == 0xFFFFFFFF || (int64_t)len > fIn.Remaining()) {
      Truncated = true;
      if (len == 0xFFFFFFFF) return Fail("fragment of undefined length");
      len = (uint32_t)fIn.Remaining();  // keep what there is of the last fragment
    }
    if (first) {
      first = false;
      for (uint32_t i = 0; i + 4 <= len; i += 4) {
        uint32_t o;
        if (!fIn.U32(o, little)) break;
        offsets.push_back(o);
      }
      // A table length that is not a multiple of four leaves a tail unread, so the next item is
      // located from the item's start rather than from the read position.
      fIn.Seek(itemPos + 8 + len);
      continue;
    }
    fragments.push_back({itemPos, fIn.Pos(), (int64_t)len});
    fIn.Skip(len);
  }
  Truncated = true;  // no sequence delimiter
  return !fragments.empty() ? true : Fail("no fragments in the pixel data");
}

// Joins the fragments of one frame into out. A single-frame file takes all fragments; otherwise
// the offset table is preferred, then a one-to-one match of fragments and frames, and last a
// search for start markers.
bool TDicomReadContext::ReadEncapsulatedFrame(int index, std::vector<uint8_t>& out) {
  out.clear();
  std::vector<TDicomFragment> frags;
  std::vector<uint32_t> offs;
  // A listing that broke off after some fragments is still used, so frames before the damage stay
  // readable.
  if (!ListFragments(frags, offs) && frags.empty()) return false;
  const Syntax syn = syntaxOf(TransferSyntax, true);
  std::vector<size_t> pick;
  if (FrameCount <= 1) {
    for (size_t i = 0; i < frags.size(); ++i) pick.push_back(i);
  } else if (offs.size() >= (size_t)FrameCount && std::is_sorted(offs.begin(), offs.end())) {
    // Offsets count from the first fragment's item tag.
    const int64_t base = frags.front().ItemPos;
    const int64_t lo = base + offs[(size_t)index];
    // With base 500 and offsets 0 and 1000, frame 0 takes the items at 500 to 1499, and frame 1,
    // being the last, takes everything from 1500 on.
    const int64_t hi = (size_t)index + 1 < offs.size() ? base + offs[(size_t)index + 1] : INT64_MAX;
    for (size_t i = 0; i < frags.size(); ++i)
      if (frags[i].ItemPos >= lo && frags[i].ItemPos < hi) pick.push_back(i);
  } else if (frags.size() == (size_t)FrameCount) {
    pick.push_back((size_t)index);
  } else {
    // No usable offset table and more fragments than frames: frames begin at their coding's
    // start marker.
    std::vector<size_t> starts;
    for (size_t i = 0; i < frags.size(); ++i) {
      uint8_t head[8] = {0};
      fIn.Seek(frags[i].DataPos);
      int64_t n = std::min<int64_t>(8, frags[i].Length);
      if (fIn.Read(head, n) && beginsFrame(head, n, syn)) starts.push_back(i);
    }
    if ((size_t)index < starts.size()) {
      // With starts at 0, 3 and 5 among seven fragments, frame 1 is made of fragments 3 and 4, and
      // frame 2 of fragments 5 and 6.
      size_t end = (size_t)index + 1 < starts.size() ? starts[(size_t)index + 1] : frags.size();
      for (size_t i = starts[(size_t)index]; i < end; ++i) pick.push_back(i);
    } else if ((size_t)index < frags.size() && starts.empty()) {
      // No fragment showed a start marker, as happens with RLE, for which beginsFrame knows none;
      // the frame index then serves as the fragment index.
      pick.push_back((size_t)index);
    }
  }
  if (pick.empty()) return Fail("no data for frame " + std::to_string(index));
  int64_t total = 0;
  for (size_t i : pick) total += frags[i].Length;
  // Fragments are separate stretches of the stream, so their sum cannot really exceed it. The test
  // comes before the allocation.
  if (total > StreamSize) return Fail("damaged fragment lengths");
  out.resize((size_t)total);
  size_t at = 0;
  for (size_t i : pick) {
    fIn.Seek(frags[i].DataPos);
    if (!fIn.Read(out.data() + at, frags[i].Length)) return Fail("short read of a fragment", TLXResult::Incomplete);
    at += (size_t)frags[i].Length;
  }
  return true;
}

// Gathers layout, windowing and palette from the header fields, then brings the frame to plain
// samples by transfer syntax and hands them to LXDicomSamplesToBitmap. The cases adjust L wherever
// the decoder's output differs from what the header describes. Lossy JPEG is the exception: it
// yields a bitmap directly and returns from its case.
bool TDicomReadContext::DecodeFrame(int index, TLXBitmap& bmp, TIOParams& params) {
  TDicomPixelLayout L;
  L.Width = Width;
  L.Height = Height;
  L.Samples = SamplesPerPixel;
  L.BitsAllocated = BitsAllocated;
  L.BitsStored = BitsStored;
  L.HighBit = HighBit;
  L.Signed = PixelRepresentation == 1;
  L.Planar = PlanarConfiguration;
  L.Photometric = PhotometricInterpretation;
  TDicomWindowing win;
  win.Center = WindowCenter;
  win.Width = WindowWidth;
  win.Intercept = RescaleIntercept;
  win.Slope = RescaleSlope;
  win.Range = params.DICOM_Range;
  TDicomPalette pal;
  pal.R = RMap;
  pal.G = GMap;
  pal.B = BMap;
  pal.First = PaletteFirstMapped;
  pal.Depth = PaletteDepth;

  const Syntax syn = syntaxOf(TransferSyntax, fEncapsulatedPixel);
  std::vector<uint8_t> samples;
  std::string why;
  bool ok = true;
  switch (syn) {
    case Syntax::Native: {
      // A cut-off frame still has samples and goes on to conversion; an empty buffer ends the
      // decoding.
      if (!ReadNativeFrame(index, samples) && samples.empty()) return false;
      ok = !Progress.IsAborting();
      break;
    }
    case Syntax::RLE: {
      std::vector<uint8_t> coded;
      if (!ReadEncapsulatedFrame(index, coded)) return false;
      if (BitsAllocated % 8 || BitsAllocated > 32) return Fail("RLE with " + std::to_string(BitsAllocated) + " bits allocated");
      // A 512 x 512 image with one 16-bit sample has 2 byte planes of 2048 runs, so a frame under
      // 64 + 4096 = 4160 bytes is refused below. The 64 is the size of the RLE header.
      int bps = BitsAllocated / 8, planes = SamplesPerPixel * bps;
      // A whole segment takes at least two bytes per 128 pixels: a frame under half of that
      // is refused before anything is allocated for it.
      if ((int64_t)coded.size() < 64 + (int64_t)planes * (((int64_t)Width * Height + 127) / 128))
        return Fail("RLE frame too short for its image size", TLXResult::Incomplete);
      ok = LXDicomRLEDecode(coded.data(), coded.size(), Width, Height, SamplesPerPixel, bps, samples, &why);
      L.Planar = 0;
      if (!ok) Fail(why);
      break;
    }
    case Syntax::JPEGLossless: {
      std::vector<uint8_t> coded;
      if (!ReadEncapsulatedFrame(index, coded)) return false;
      TLXLosslessJpegInfo info;
      if (!LXLosslessJpegReadInfo(coded.data(), coded.size(), info, &why)) return Fail(why);
      if (info.Width != Width || info.Height != Height || info.Components != SamplesPerPixel)
        return Fail("lossless JPEG frame size differs from the image");
      // A Huffman-coded difference costs at least one bit, so there must be about as many bits as
      // samples, with 1024 bits of slack. One sample at 512 x 512 needs at least 32640 bytes.
      if ((int64_t)coded.size() * 8 + 1024 < (int64_t)Width * Height * SamplesPerPixel)
        return Fail("lossless JPEG frame too short for its image size", TLXResult::Incomplete);
      ok = LXLosslessJpegDecode(coded.data(), coded.size(), samples, info, &why, kMaxPixels);
      if (!ok && samples.empty()) return Fail(why);
      // Samples decoded before the error are still converted to a picture, while ok stays false so
      // that the caller learns of the failure.
      if (!ok) Fail(why);
      L.Planar = 0;
      if (info.Precision <= 8 && BitsAllocated != 8) {
        // Widen to the allocated size.
        std::vector<uint8_t> w(samples.size() * 2);
        // The 8-bit sample becomes the low byte of a little-endian 16-bit word, so 0x5A is stored
        // as 5A 00.
        for (size_t i = 0; i < samples.size(); ++i) w[i * 2] = samples[i];
        samples.swap(w);
      } else if (info.Precision > 8 && BitsAllocated == 8) {
        return Fail("lossless JPEG precision exceeds the allocated bits");
      }
      break;
    }
    case Syntax::J2K: {
      std::vector<uint8_t> coded;
      if (!ReadEncapsulatedFrame(index, coded)) return false;
      TLXJ2KInfo info;
      if (!LXJ2KDecodeMem(coded.data(), coded.size(), samples, info, &why, kMaxPixels)) return Fail(why);
      if (info.Width != Width || info.Height != Height || info.Components != SamplesPerPixel)
        return Fail("JPEG 2000 frame size differs from the image");
      // Bytes per sample as decoded and as the header allocates them: 12-bit precision gives 2,
      // and 16 bits allocated also gives 2, so nothing is widened then. One bit allocated gives 0
      // and is refused.
      const int have = info.Precision <= 8 ? 1 : (info.Precision <= 16 ? 2 : 4), want = BitsAllocated / 8;
      if (want < 1 || have > want) return Fail("JPEG 2000 precision exceeds the allocated bits");
      if (have < want) {
        std::vector<uint8_t> w(samples.size() / (size_t)have * (size_t)want, 0);
        for (size_t i = 0, n = samples.size() / (size_t)have; i < n; ++i) {
          std::memcpy(&w[i * (size_t)want], &samples[i * (size_t)have], (size_t)have);
          // Negative samples need their sign carried into the added bytes: 0xF0 widened to 16 bits
          // must become 0xFFF0, or -16 would read as 240.
          if (info.Signed && (samples[i * (size_t)have + (size_t)have - 1] & 0x80))
            std::memset(&w[i * (size_t)want + (size_t)have], 0xFF, (size_t)(want - have));
        }
        samples.swap(w);
      }
      // The code stream's own signedness decides how its samples read.
      L.Signed = info.Signed;
      // When header and code stream disagree on the sign, the stored bits are capped at the
      // stream's precision, so that the sign bit is looked for where the stream has it: 16 stored
      // bits and a 12-bit stream give 12.
      if (L.Signed != (PixelRepresentation == 1)) L.BitsStored = std::min(L.BitsStored, info.Precision);
      L.Planar = 0;
      // Decoding already undoes the component transform, so the samples are RGB and must not be
      // converted a second time.
      if (L.Photometric == "YBR_RCT" || L.Photometric == "YBR_ICT") L.Photometric = "RGB";
      break;
    }
    case Syntax::JPEG: {
#ifdef LX_DICOM_HAVE_JPEG
      std::vector<uint8_t> coded;
      if (!ReadEncapsulatedFrame(index, coded)) return false;
      TLXJpegImageInfo info;
      if (!LXJpegReadInfoMem(coded.data(), coded.size(), info, nullptr, 0, &why)) return Fail(why);
      if (info.BitsPerSample != 8) return Fail("12-bit JPEG is not supported by this build", TLXResult::Unsupported);
      if (info.Width != Width || info.Height != Height || info.Components != SamplesPerPixel)
        return Fail("JPEG frame size differs from the image");
      TLXJpegDecodeOptions o;
      o.NativePixelFormat = true;
      // RGB data stays RGB; the luminance/chrominance interpretations are converted by libjpeg.
      if (SamplesPerPixel == 3) o.Components = L.Photometric == "RGB" ? lxjcRGB : lxjcYCbCr;
      TLXBitmap jb;
      ok = LXJpegDecodeMem(coded.data(), coded.size(), jb, o, &info, Progress);
      // A decode that reported an error but produced a bitmap goes on, and its false result is
      // returned along with the partial picture.
      if (jb.IsEmpty()) return false;
      // In MONOCHROME1 the lowest value is white, so the grey values are turned over: 0 becomes
      // 255 and 200 becomes 55.
      if (L.Photometric == "MONOCHROME1" && jb.PixelFormat() == lx8g)
        for (int y = 0; y < jb.Height(); ++y) {
          auto* r = static_cast<uint8_t*>(jb.GetScanline(y));
          for (int x = 0; x < jb.Width(); ++x) r[x] = uint8_t(255 - r[x]);
        }
      bmp.Assign(jb);
      // This path skips LXDicomSamplesToBitmap, so neither window nor rescale values have been
      // applied to the pixels.
      params.DICOM_RangeAdjusted = false;
      return ok;
#else
      return Fail("JPEG transfer syntax not available in this build");
#endif
    }
    case Syntax::JPEGLS: {
      std::vector<uint8_t> coded;
      if (!ReadEncapsulatedFrame(index, coded)) return false;
      TLXJpegLSInfo info;
      if (!LXJpegLSDecode(coded.data(), coded.size(), samples, info, &why, kMaxPixels)) return Fail(why);
      if (info.Width != Width || info.Height != Height || info.Components != SamplesPerPixel)
        return Fail("JPEG-LS frame size differs from the image");
      if (info.Precision <= 8 && BitsAllocated > 8) {
        std::vector<uint8_t> w(samples.size() * 2, 0);
        // As in the lossless JPEG case, the sample goes into the low byte and the high byte stays
        // zero.
        for (size_t i = 0; i < samples.size(); ++i) w[i * 2] = samples[i];
        samples.swap(w);
      } else if (info.Precision > 8 && BitsAllocated <= 8) {
        return Fail("JPEG-LS precision exceeds the allocated bits");
      }
      L.Planar = 0;
      break;
    }
    case Syntax::MPEG: return Fail("MPEG transfer syntaxes are not supported", TLXResult::Unsupported);
    default: return Fail("unsupported transfer syntax " + TransferSyntax, TLXResult::Unsupported);
  }
  std::string convWhy;
  bool conv = LXDicomSamplesToBitmap(samples.data(), samples.size(), L, win, pal, bmp, params, &convWhy);
  if (!conv) {
    Fail(convWhy);
    return false;
  }
  // May be false although bmp has been filled, when the coded data was damaged or loading was
  // aborted.
  return ok;
}

// Needs ReadHeader and ReadTags to have run, since it works from the fields they fill. Parameters
// are set first, so they are available even when the call then fails. After that it stops for
// paramsOnly, copies the frame's stored bytes to imageStream, or decodes into dst, in that order
// of precedence.
bool TDicomReadContext::GetImage(TLXBitmap* dst, TIOParams& params, TLXStream* imageStream, bool paramsOnly) {
  Bitmap = dst;
  params.ImageCount = FrameCount;
  params.DICOM_WindowCenter = WindowCenter;
  params.DICOM_WindowWidth = WindowWidth;
  params.DICOM_RescaleIntercept = RescaleIntercept;
  params.DICOM_RescaleSlope = RescaleSlope;
  params.DICOM_ContainsImage = ImagePos >= 0 || ThumbPos >= 0;
  params.DICOM_RangeAdjusted = false;
  params.DICOM_Compression = LXDicomCompressionFromUID(TransferSyntax);
  params.Width = params.OriginalWidth = Width;
  params.Height = params.OriginalHeight = Height;
  const bool palette = PhotometricInterpretation == "PALETTE COLOR";
  params.SamplesPerPixel = palette ? 3 : SamplesPerPixel;
  // Palette images are described by their colours, not their indices: three samples of 16 bits if
  // the palette is 16 bits deep and more than 8 bits are stored, otherwise of 8.
  params.BitsPerSample = palette ? (PaletteDepth == 16 && BitsStored > 8 ? 16 : 8) : BitsAllocated;
  if (!params.DICOM_ContainsImage) params.ImageCount = 0;
  if (ImagePos < 0) {
    if (dst && !paramsOnly) dst->FreeImage();
    // A file without an image is not an error when just the parameters are wanted; ImageCount is
    // then 0.
    if (paramsOnly) return true;
    return Fail(ThumbPos >= 0 ? "the file holds only a thumbnail" : "no pixel data");
  }
  if (Width <= 0 || Height <= 0) return Fail("image size missing");
  if ((int64_t)Width * Height > kMaxPixels) return Fail("image larger than the pixel limit");
  // The load limits hold for this reader as for the others.
  std::string limit;
  if (!LXCheckImageSize(Width, Height, &limit)) return Fail(limit, TLXResult::NoMemory);
  if (FrameCount <= 0) return paramsOnly ? true : Fail("no frames");
  int index = params.ImageIndex;
  // An index out of range is moved to the nearest frame: with 10 frames, 12 becomes 9 and -1
  // becomes 0.
  if (index >= FrameCount) index = FrameCount - 1;
  if (index < 0) index = 0;
  // Per-frame functional groups: this frame's window, when it has one.
  if (const TLXDicomTag* pf = params.DICOM_Tags.Find(0x5200, 0x9230))
    if ((size_t)index < pf->Children.size()) {
      double c, w;
      const TLXDicomTag* tc = findDeep(pf->Children[(size_t)index], 0x28, 0x1050);
      const TLXDicomTag* tw = findDeep(pf->Children[(size_t)index], 0x28, 0x1051);
      if (tc && tw && LXDicomTagNumber(*tc, 0, c) && LXDicomTagNumber(*tw, 0, w)) {
        // Written to the context as well as to params, because DecodeFrame takes its windowing
        // from the context; this must therefore come before decoding. The window changes only if
        // both centre and width are present and numeric.
        WindowCenter = params.DICOM_WindowCenter = c;
        WindowWidth = params.DICOM_WindowWidth = w;
      }
      const TLXDicomTag* ti = findDeep(pf->Children[(size_t)index], 0x28, 0x1052);
      const TLXDicomTag* ts = findDeep(pf->Children[(size_t)index], 0x28, 0x1053);
      if (ti && LXDicomTagNumber(*ti, 0, c)) RescaleIntercept = params.DICOM_RescaleIntercept = c;
      // A slope of zero would turn every sample into the intercept, so the file-wide slope is kept
      // instead.
      if (ts && LXDicomTagNumber(*ts, 0, c) && c != 0) RescaleSlope = params.DICOM_RescaleSlope = c;
    }
  if (paramsOnly) return true;
  if (imageStream) {
    std::vector<uint8_t> raw;
    // Encapsulated frames are copied still compressed, with their fragments joined. A native frame
    // that is cut short is not copied at all.
    bool got = fEncapsulatedPixel ? ReadEncapsulatedFrame(index, raw) : ReadNativeFrame(index, raw);
    if (!got) return false;
    if (imageStream->Write(raw.data(), (int64_t)raw.size()) != (int64_t)raw.size())
      return Fail("short copy of the frame data", TLXResult::Incomplete);
    return true;
  }
  if (!dst) return Fail("no destination bitmap");
  Progress.per1 = 100.0;
  Progress.per2 = 0;
  bool ok = DecodeFrame(index, *dst, params);
  Progress.Report(1.0);
  return ok && !Progress.IsAborting();
}

// UIDs without a value of their own, such as deflated or JPEG-LS, come back as lxdcUncompressed.
// The result is therefore informative; DecodeFrame chooses its decoder from the UID itself.
TLXDicomCompression LXDicomCompressionFromUID(const std::string& uid) {
  if (uid == "1.2.840.10008.1.2") return lxdcUncompressed_Implicit;
  if (uid == "1.2.840.10008.1.2.2") return lxdcUncompressed_BE;
  if (uid == "1.2.840.10008.1.2.5") return lxdcRLE;
  if (uid == "1.2.840.10008.1.2.4.57") return lxdcLSJPEG1;
  if (uid == "1.2.840.10008.1.2.4.70") return lxdcLSJPEG2;
  if (uid == "1.2.840.10008.1.2.4.50") return lxdcJPEG;
  if (uid == "1.2.840.10008.1.2.4.51") return lxdcJPEG12Bit;
  if (uid == "1.2.840.10008.1.2.4.91") return lxdcJPEG2000;
  if (uid == "1.2.840.10008.1.2.4.90") return lxdcLosslessJPEG2000;
  if (startsWith(uid, "1.2.840.10008.1.2.4.10")) return lxdcMPEG;
  return lxdcUncompressed;
}

// Not a full inverse of LXDicomCompressionFromUID: the whole MPEG run maps back to 4.100, and
// values not listed give explicit little endian.
const char* LXDicomUIDFromCompression(TLXDicomCompression c) {
  switch (c) {
    case lxdcUncompressed_Implicit: return "1.2.840.10008.1.2";
    case lxdcUncompressed_BE: return "1.2.840.10008.1.2.2";
    case lxdcRLE: return "1.2.840.10008.1.2.5";
    case lxdcLSJPEG1: return "1.2.840.10008.1.2.4.57";
    case lxdcLSJPEG2: return "1.2.840.10008.1.2.4.70";
    case lxdcJPEG: return "1.2.840.10008.1.2.4.50";
    case lxdcJPEG12Bit: return "1.2.840.10008.1.2.4.51";
    case lxdcJPEG2000: return "1.2.840.10008.1.2.4.91";
    case lxdcLosslessJPEG2000: return "1.2.840.10008.1.2.4.90";
    case lxdcMPEG: return "1.2.840.10008.1.2.4.100";
    default: return "1.2.840.10008.1.2.1";
  }
}

bool DICOMReadImage(TLXStream& stream, TIOParams& params, TLXBitmap& bmp, bool paramsOnly, TProgressRec& progress) {
  TDicomReadContext ctx(stream, progress);
  if (!ctx.ReadHeader()) return false;
  bool tagsOk = ctx.ReadTags(params);
  // Damage in the tags is tolerated once the pixel data has been located, so the image can still
  // be tried. After an abort no further error is reported.
  if (!tagsOk && ctx.ImagePos < 0) {
    if (!progress.IsAborting()) progress.Fail("DICOM: no data set");
    return false;
  }
  return ctx.GetImage(&bmp, params, nullptr, paramsOnly);
}

// Parses the file with a progress record of its own, so a failure here does not reach the caller
// except as a count of 0.
int DICOMCountFrames(TLXStream& stream) {
  TLXLocalProgress local;
  TDicomReadContext ctx(stream, local.rec);
  TIOParams params;
  if (!ctx.ReadHeader()) return 0;
  ctx.ReadTags(params);
  if (ctx.ImagePos < 0) return 0;
  // The frame count is taken from the file's tags, so a negative value is turned into 0.
  return std::max(0, ctx.FrameCount);
}
