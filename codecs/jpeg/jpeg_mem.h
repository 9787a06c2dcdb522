#pragma once
// JPEG coding of one image held in memory, for the codecs that carry JPEG data inside their own
// containers: TIFF compression 7 (and old-style 6 rebuilt into a JPEG stream), the DICOM JPEG
// transfer syntaxes, PDF and PostScript DCT images. Built on libjpeg-turbo; pixels come and go
// in the bitmap's own order (blue, green, red for lx24RGB; inverted CMYK for lxCMYK).
//
// Failure never throws for bad data: the functions return false, call progress.Fail(reason) and,
// when decoding, leave the rows decoded so far in the bitmap.
#include "model/bitmap.h"
#include "model/params/jpeg_params.h"
#include "model/params/marker_list.h"
#include "model/progress.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the components of a stream are to be taken. Auto follows the stream (JFIF, Adobe APP14,
// component identifiers), as libjpeg does; the others force it, as containers that know the
// photometric interpretation need (a TIFF RGB page holds untransformed RGB components).
enum TLXJpegComponents {
  lxjcAuto = -1,
  lxjcRGB = ioJPEG_RGB,
  lxjcGray = ioJPEG_GRAYLEV,
  lxjcYCbCr = ioJPEG_YCbCr,
  lxjcCMYK = ioJPEG_CMYK,
  lxjcYCCK = ioJPEG_YCbCrK,
};

struct TLXJpegDecodeOptions {
  // A tables-only stream (TIFF JPEGTables: SOI, DQT/DHT, EOI) read before the data, so
  // that abbreviated image streams decode. Null or empty for none.
  const uint8_t* Tables = nullptr;
  size_t TablesSize = 0;
  TLXJpegComponents Components = lxjcAuto;
  // Gray output into lx8g and CMYK output into lxCMYK; otherwise always lx24RGB.
  bool NativePixelFormat = false;
  // YCbCr delivered as stored (Y, Cb, Cr in the bitmap's three bytes), no conversion to RGB.
  bool RawColor = false;
  // Inverts CMYK samples before they are converted to RGB (plain CMYK writers store ink as 255;
  // Adobe files store it inverted, which is what lxCMYK holds).
  bool InvertCMYK = false;
  int Scale = 1;                       // 1, 2, 4 or 8: decode at 1/Scale by DCT scaling
  TIOJPEGDctMethod DCTMethod = ioJPEG_ISLOW;
  int RowLimit = -1;                   // decode at most this many rows (-1: all)
  // Call progress.Report(rows done) after each row (the caller sets per1/per2); the abort flag
  // is honoured either way.
  bool ReportProgress = false;
};

struct TLXJpegImageInfo {
  int Width = 0, Height = 0;           // stored size
  int OutWidth = 0, OutHeight = 0;     // decoded size after scaling
  int Components = 0;
  int BitsPerSample = 8;
  TIOJPEGColorspace ColorSpace = ioJPEG_YCbCr;  // colour space of the stream
  bool Progressive = false;
  bool Arithmetic = false;
  bool HasJFIF = false;
  int DensityUnit = 0, XDensity = 0, YDensity = 0;  // JFIF density (unit 1 dpi, 2 dots/cm)
  bool HasAdobe = false;
  int AdobeTransform = -1;
  int HSampling[4] = {0, 0, 0, 0}, VSampling[4] = {0, 0, 0, 0};
  int Quality = 0;                     // estimate from the luminance table (0: none)
  int RowsDecoded = 0;
  int WarningTot = 0, WarningCode = 0;
  bool Truncated = false;              // the data ended before the image did
};

// Reads the header only (with the tables stream, when given). False when it is not a JPEG
// stream that this build decodes; *why gets the reason.
bool LXJpegReadInfoMem(const uint8_t* data, size_t size, TLXJpegImageInfo& info, const uint8_t* tables = nullptr,
                       size_t tablesSize = 0, std::string* why = nullptr);

// Decodes into bmp, allocated at the decoded size (lx24RGB, or lx8g/lxCMYK with
// NativePixelFormat). True only when every wanted row was decoded from complete data.
bool LXJpegDecodeMem(const uint8_t* data, size_t size, TLXBitmap& bmp, const TLXJpegDecodeOptions& opt,
                     TLXJpegImageInfo* info, TProgressRec& progress);

struct TLXJpegEncodeOptions {
  int Quality = 80;                    // 1..100, baseline-compatible tables
  TIOJPEGColorspace ColorSpace = ioJPEG_YCbCr;   // colour space of the file
  TIOJPEGCromaSubsampling Subsampling = ioJPEG_HIGH;  // YCbCr only: 4:2:2, 4:2:0, 4:4:4
  // Explicit luminance sampling factors (1, 2 or 4; both set overrides Subsampling), for
  // containers that state them (TIFF YCbCrSubSampling).
  int SamplingH = 0, SamplingV = 0;
  bool Progressive = false;
  bool OptimalHuffman = false;
  int Smooth = 0;                      // 0..100
  TIOJPEGDctMethod DCTMethod = ioJPEG_ISLOW;
  int RestartRows = 0;                 // restart marker every n MCU rows (0: none)
  // JFIF APP0 with density unit 1 and these values (0 each: unit 0, aspect 1:1).
  bool WriteJFIF = true;
  int DpiX = 0, DpiY = 0;
  // false: an abbreviated image stream without DQT/DHT (tables go in LXJpegEncodeTables).
  bool WriteTables = true;
  // Embedded as "ICC_PROFILE" APP2 chunks (at most 65,519 bytes of profile each).
  std::vector<uint8_t> ICCProfile;
  // Further segments written after the tables, in list order (APP14 is left to libjpeg).
  const TLXMarkerList* Markers = nullptr;
  bool ReportProgress = false;         // as for decoding
};

// Encodes bmp as one JPEG stream appended to out. lx24RGB, lx8g and lxCMYK rows are passed to
// libjpeg as they are; any other format is converted row by row. The alpha channel is ignored
// (callers that want it blended do so first).
bool LXJpegEncodeMem(TLXBitmap& bmp, const TLXJpegEncodeOptions& opt, std::vector<uint8_t>& out, TProgressRec& progress);

// The tables-only stream (SOI, DQT, DHT, EOI) that goes with abbreviated image streams
// encoded with the same Quality and ColorSpace (and without OptimalHuffman).
bool LXJpegEncodeTables(const TLXJpegEncodeOptions& opt, std::vector<uint8_t>& out, std::string* why = nullptr);

// Quality estimate (1..100) from the luminance quantisation table of a stream, 0 when none.
int LXJpegEstimateQuality(const uint8_t* data, size_t size);
