// The DICOM entry of the codec table.
#include "codecs/codec_api.h"
#include "codecs/dicom/dicom_reader.h"
#include "codecs/dicom/dicom_writer.h"
#include "model/convert.h"
#include <algorithm>
#include <cmath>

namespace {

// A 16-bit image whose black and white values are set (not stretched) is stretched through
// them into a copy, which is saved as an adjusted range.
void stretchBlackWhite(TLXBitmap& src, TLXBitmap& dst) {
  dst.Allocate(src.Width(), src.Height(), lx16g);
  double b = src.BlackValue(), w = src.WhiteValue();
  // Equal or reversed values would make the divisor below zero or negative, so the full range
  // stands in, which leaves the samples as they are.
  if (w <= b) { b = 0; w = 65535; }
  for (int y = 0; y < src.Height(); ++y) {
    auto* s = static_cast<const uint16_t*>(src.GetScanline(y));
    auto* d = static_cast<uint16_t*>(dst.GetScanline(y));
    // With black 1000 and white 3000, a sample of 2000 gives 0.5 and is stored as 32768; samples
    // under 1000 become 0 and those over 3000 become 65535.
    for (int x = 0; x < src.Width(); ++x)
      d[x] = (uint16_t)std::lround(std::clamp((s[x] - b) / (w - b), 0.0, 1.0) * 65535.0);
  }
}

// Has to be given the bitmap that is really written, so writeOne calls it after choosing between
// the original and the stretched copy.
void describe(TIOParams& p, const TLXBitmap& bmp) {
  p.Width = bmp.Width();
  p.Height = bmp.Height();
  p.SamplesPerPixel = bmp.PixelFormat() == lx24RGB ? 3 : 1;
  p.BitsPerSample = bmp.PixelFormat() == lx24RGB ? 8 : LXPixelFormatBits[bmp.PixelFormat()];
}

// Checks what can be checked before the first byte goes out.
bool admissible(const TLXBitmap& bmp, const TIOParams& p, TProgressRec& pr) {
  if (bmp.IsEmpty()) { pr.Fail("DICOM saving: empty image"); return false; }
  std::string why;
  std::string ts = LXDicomUIDFromCompression(p.DICOM_Compression);
  if (!LXDicomCanWrite(LXDicomLayoutFor(bmp.PixelFormat()), ts, &why)) { pr.Fail(why); return false; }
  // DICOM holds Rows and Columns as unsigned 16-bit values, so a longer side could not be
  // expressed in the header.
  if (bmp.Width() > 65535 || bmp.Height() > 65535) {
    pr.Fail("DICOM saving: image size must be 1 to 65535 pixels per side");
    return false;
  }
  return true;
}

bool writeOne(TLXStream& s, TLXBitmap& bmp, TIOParams& params, TProgressRec& pr) {
  TIOParams p = params;
  TLXBitmap stretched;
  TLXBitmap* src = &bmp;
  if (p.DICOM_Range == lxdrSetBlackWhite && bmp.PixelFormat() == lx16g) {
    stretchBlackWhite(bmp, stretched);
    src = &stretched;
  }
  // Set after the test above has read the requested range. It changes the local copy, so the
  // caller's params stay as they were.
  p.DICOM_Range = lxdrAdjust;
  if (!admissible(*src, p, pr)) return false;
  describe(p, *src);
  try {
    auto ctx = DICOMBeginWrite(s, p, 1, true, pr);
    bool ok = DICOMAddImage(*ctx, *src);
    // DICOMEndWrite stands first so that it runs even when adding the image failed; with the
    // operands swapped it would be skipped.
    ok = DICOMEndWrite(*ctx) && ok;
    return ok && !pr.IsAborting();
  } catch (const ELXException& e) {
    pr.Fail(e.what());
    return false;
  }
}

// Image 0 sets the parameters and the pixel format for the whole file. Parameters fetched with
// later images are dropped, and images in another format are converted to the first one's.
bool writeMulti(TLXStream& s, TLXImageSource& source, TProgressRec& pr) {
  const int n = source.Count();
  if (n <= 0) { pr.Fail("DICOM saving: no images"); return false; }
  TLXBitmap first;
  TIOParams p;
  if (!source.GetImage(0, first, p)) { pr.Fail("DICOM saving: image 0 unavailable"); return false; }
  p.DICOM_Range = lxdrAdjust;
  if (!admissible(first, p, pr)) return false;
  describe(p, first);
  const TLXPixelFormat pf = first.PixelFormat();
  try {
    auto ctx = DICOMBeginWrite(s, p, n, true, pr);
    bool ok = DICOMAddImage(*ctx, first);
    // An abort ends the loop early; the writer is still closed below, and the result is then
    // false.
    for (int i = 1; ok && i < n && !pr.IsAborting(); ++i) {
      TLXBitmap b;
      TIOParams q;
      if (!source.GetImage(i, b, q)) { pr.Fail("DICOM saving: image " + std::to_string(i) + " unavailable"); ok = false; break; }
      if (b.PixelFormat() != pf) {
        TLXBitmap c;
        if (!LXConvertTo(b, c, pf, lxThreshold)) { pr.Fail("DICOM saving: pixel format conversion failed"); ok = false; break; }
        b.SwitchTo(c);
        c.SwitchTo(b);
      }
      ok = DICOMAddImage(*ctx, b);
    }
    ok = DICOMEndWrite(*ctx) && ok;
    return ok && !pr.IsAborting();
  } catch (const ELXException& e) {
    pr.Fail(e.what());
    return false;
  }
}

}  // namespace

void LXRegisterDicomCodec() {
  TLXCodec c;
  c.FileType = fmtDICOM;
  c.Name = "DICOM Medical Image";
  c.Extensions = "DICOM;DCM;DIC;V2";
  c.Caps = lxcMultiFrameRead | lxcMultiFrameWrite;
  c.CaptionExtensions = 2;
  c.SniffPriority = 310;
  c.Sniff = [](const TLXSniffData& d) { return d.Eq(128, "DICM"); };  // the preamble's mark
  // Nothing is converted here: a bitmap in a format outside this list is refused with an
  // exception.
  c.PrepareForWrite = [](TLXBitmap& b, TIOParams&) {
    const TLXPixelFormat pf = b.PixelFormat();
    if (pf != lx1g && pf != lx8g && pf != lx16g && pf != lx24RGB && pf != lx32f) throw ELXException("Unsupported pixel format");
  };
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return DICOMReadImage(s, p, b, paramsOnly, pr);
  };
  c.Write = writeOne;
  c.Count = [](TLXStream& s) { return DICOMCountFrames(s); };
  c.WriteMulti = writeMulti;
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);
}
