#pragma once
// I/O parameters of the DICOM group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include "model/params/dicom_tags.h"
#include <string>
#include <vector>

enum TLXDicomRange { lxdrAdjust = 0, lxdrSetBlackWhite = 1 };

enum TLXDicomCompression {
  lxdcUncompressed_Implicit, lxdcUncompressed, lxdcUncompressed_BE, lxdcRLE, lxdcLSJPEG1, lxdcLSJPEG2,
  lxdcJPEG, lxdcJPEG12Bit, lxdcJPEG2000, lxdcLosslessJPEG2000, lxdcMPEG
};

struct TIOParamsDICOM {
  // Every data element of the file (pixel data excluded), nested sequences included.
  TLXDicomTags DICOM_Tags;
  double DICOM_WindowCenterOffset = 0;
  TLXDicomRange DICOM_Range = lxdrAdjust;
  int DICOM_JPEGQuality = 80;
  // Lossy JPEG 2000: the coded size as a fraction of the uncompressed size.
  double DICOM_J2000Rate = 0.07;
  double DICOM_RescaleIntercept = 0;
  double DICOM_RescaleSlope = 1;
  double DICOM_WindowCenter = 0, DICOM_WindowWidth = 0;
  TLXDicomCompression DICOM_Compression = lxdcUncompressed;
  bool DICOM_ContainsImage = true;
  bool DICOM_RangeAdjusted = false;
  // The 16-bit gray bitmap holds the file's stored values (signed ones offset by
  // 2^(BitsStored-1)), read with NativePixelFormat. A save then writes them back as they were,
  // with the bits stored, pixel representation, rescale and window of DICOM_Tags.
  bool DICOM_StoredValues = false;

  // Frame Time (0018,1063) in milliseconds; 0 when the tags have none.
  double DICOM_FrameTime() const { return DICOM_Tags.GetTagNumeric(0x0018, 0x1063, 0); }
  void SetDICOM_FrameTime(double ms);
};
