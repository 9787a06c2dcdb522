#pragma once
// I/O parameters of the JPEG 2000 group; member initialisers are the defaults.
#include "model/lxdefs.h"
#include <string>
#include <vector>

enum TIOJ2000ColorSpace { ioJ2000_GRAYLEV = 0, ioJ2000_RGB = 1, ioJ2000_YCbCr = 2 };
enum TIOJ2000ScalableBy { ioJ2000_Rate = 0, ioJ2000_Resolution = 1 };

struct TIOParamsJ2000 {
  TIOJ2000ColorSpace J2000_ColorSpace = ioJ2000_RGB;
  double J2000_Rate = 0.95;       // compressed size as a fraction of the raw size; 1 = lossless
  TIOJ2000ScalableBy J2000_ScalableBy = ioJ2000_Rate;
  int J2000_SubSamplingH = 1, J2000_SubSamplingV = 1;
  int J2000_Reduce = 0;           // resolution levels dropped on reading (-1: automatic)
  double J2000_Quality = 100;
};
