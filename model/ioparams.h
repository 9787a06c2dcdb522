#pragma once
// TIOParams: everything about one image that is not pixels. The fields of each format
// group live in model/params/<group>.h; TIOParams inherits them all so that they read
// as params.TIFF_Compression, params.JPEG_Quality, ...
#include "model/lxdefs.h"
#include "model/params/general_params.h"
#include "model/params/tiff_params.h"
#include "model/params/gif_params.h"
#include "model/params/jpeg_params.h"
#include "model/params/png_params.h"
#include "model/params/bmp_params.h"
#include "model/params/pcx_params.h"
#include "model/params/ico_params.h"
#include "model/params/dicom_params.h"
#include "model/params/pdf_params.h"
#include "model/params/ps_params.h"
#include "model/params/j2000_params.h"
#include "model/params/exif_params.h"

class TIOParams : public TIOParamsGeneral,
                  public TIOParamsTIFF,
                  public TIOParamsGIF,
                  public TIOParamsJPEG,
                  public TIOParamsPNG,
                  public TIOParamsBMP,
                  public TIOParamsPCX,
                  public TIOParamsICO,
                  public TIOParamsDICOM,
                  public TIOParamsPDF,
                  public TIOParamsPS,
                  public TIOParamsJ2000,
                  public TIOParamsEXIF {
public:
  TIOParams() { SetDefaultParams(); }
  void SetDefaultParams() { *this = TIOParams(0); }
  void Assign(const TIOParams& src) { if (&src != this) *this = src; }
private:
  explicit TIOParams(int) {}  // each group's member initialisers are its defaults
};
