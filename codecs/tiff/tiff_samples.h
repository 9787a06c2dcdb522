#pragma once
// Conversion of decoded TIFF sample rows into the pixels of a bitmap.
#include "codecs/tiff/tiff_page.h"
#include "model/bitmap.h"

// The bitmap format a page is read into.
TLXPixelFormat LXTIFFChooseFormat(const TLXTIFFPageInfo& p, bool native);
// Index of the sample that becomes alpha, or -1.
int LXTIFFAlphaSample(const TLXTIFFPageInfo& p);

class TLXTIFFSampleConverter {
public:
  TLXTIFFSampleConverter(const TLXTIFFPageInfo& p, TLXBitmap& bmp, TLXBitmap* alpha);
  // row: n pixels of chunky samples (16-, 32- and 64-bit samples in host byte order), written to
  // pixels x0 .. x0 + n - 1 of row y.
  void Convert(const uint8_t* row, int x0, int y, int n);
  // One row of YCbCr subsampling units (8-bit), covering image rows y .. y + SubV - 1.
  void ConvertYCbCrUnits(const uint8_t* units, int x0, int y, int n);

private:
  void Unpack(const uint8_t* row, int n);
  void PutRGB(uint8_t* dst, int x, int r, int g, int b);
  void CMYKThroughProfile(int n);
  const TLXTIFFPageInfo& P;
  TLXBitmap& B;
  TLXBitmap* A;
  TLXPixelFormat fFmt;
  int fSpp, fBps, fAlpha;
  bool fFloat;
  bool fAssoc = false;
  std::vector<uint32_t> fRaw;
  std::vector<float> fF;
  std::vector<uint16_t> fMap;  // colour map as 16-bit (N entries × 3)
  int fMapN = 0;
  std::vector<TRGB> fIndexRGB;  // 8-bit palette pages read as colour: each index's pixel
  // CMYK read into colour goes through the colour profile when one is in use, as every other
  // CMYK conversion does; fProfileRGB holds the row's colours.
  bool fCMYKProfile = false;
  std::vector<TCMYK> fInks;
  std::vector<TRGB> fProfileRGB;
};
