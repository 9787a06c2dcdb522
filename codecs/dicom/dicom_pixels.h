#pragma once
// Conversion of decoded DICOM samples (native layout, little endian) into a bitmap, with
// masking to the stored bits, sign handling, rescale, windowing and range mapping.
#include "model/bitmap.h"
#include "model/ioparams.h"
#include <cstdint>
#include <string>
#include <vector>

struct TDicomPixelLayout {
  int Width = 0, Height = 0, Samples = 1;
  int BitsAllocated = 8, BitsStored = 8, HighBit = 7;
  bool Signed = false;
  int Planar = 0;
  std::string Photometric = "MONOCHROME2";
  int BitOffset = 0;  // 1-bit data: bit at which the frame starts in the first byte
};

struct TDicomWindowing {
  double Center = 0, Width = 0;  // in modality units; Width <= 0: from the pixels
  double Intercept = 0, Slope = 1;
  TLXDicomRange Range = lxdrAdjust;
};

struct TDicomPalette {
  std::vector<uint16_t> R, G, B;
  int First = 0;
  int Depth = 16;
};

// Fills bmp from `size` bytes of samples. Rows missing at the end of short data stay black;
// the result is then false. Sets params.DICOM_WindowCenterOffset and DICOM_RangeAdjusted.
bool LXDicomSamplesToBitmap(const uint8_t* data, size_t size, const TDicomPixelLayout& layout,
                            const TDicomWindowing& win, const TDicomPalette& pal, TLXBitmap& bmp, TIOParams& params,
                            std::string* why);
// The pixel format LXDicomSamplesToBitmap produces for a layout (lxNull when unsupported).
TLXPixelFormat LXDicomTargetFormat(const TDicomPixelLayout& layout, const TDicomPalette& pal);
