/*
 * Stores a frame time as text of six significant digits: 33.33333 becomes 33.3333.
 */
#include "model/params/dicom_params.h"
#include <cstdio>

void TIOParamsDICOM::SetDICOM_FrameTime(double ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", ms);
  DICOM_Tags.SetString(0x0018, 0x1063, lxdvDS, buf);
}
