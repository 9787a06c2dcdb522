#pragma once
// DICOM writing: file meta and data set from TIOParams (DICOM_Tags), then one frame per image,
// native or encapsulated (RLE, JPEG baseline/extended, JPEG 2000).
#include "model/bitmap.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/stream.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Writes through an 8192-byte buffer; earlier bytes can be patched once they are out.
class TLXBufferedWriteStream {
public:
  explicit TLXBufferedWriteStream(TLXStream& out, size_t bufferSize = 8192);
  ~TLXBufferedWriteStream();
  bool Write(const void* data, size_t n);
  bool WriteByte(uint8_t b) { return Write(&b, 1); }
  // Position (in the underlying stream) of the next byte written.
  int64_t Position() const { return fBufStart + (int64_t)fBuf.size(); }
  // Overwrites bytes already written at pos.
  bool Patch(int64_t pos, const void* data, size_t n);
  bool Flush();
  bool Failed() const { return fFailed; }

private:
  TLXStream& fOut;
  std::vector<uint8_t> fBuf;
  size_t fCap;
  int64_t fBufStart;
  bool fFailed = false;
};

// The pixel layouts a DICOM file is written in.
enum class TLXDicomLayout { None, RGB8, Gray1, Gray8, Gray16, Gray32 };

struct TLXDicomWriteContext {
  std::unique_ptr<TLXBufferedWriteStream> Stream;
  TProgressRec* Progress = nullptr;
  TLXLocalProgress LProgress;
  TIOParams Params;
  int ImagesCount = 0, AddedImages = 0;
  bool LittleEndian = true, Implicit = false;
  std::string TransferSyntax;
  bool IsCompressed = false;
  TLXDicomLayout Layout = TLXDicomLayout::None;
  int Width = 0, Height = 0;
  double FloatIntercept = 0, FloatSlope = 1;
  int64_t ImageTagLengthPos = -1, FrameIndexPos = -1, FirstImagePos = -1, GroupLengthPos = -1;
  int64_t PixelBytes = 0;      // native data written so far
  std::vector<uint32_t> FrameOffsets;
  uint8_t BitAcc = 0;          // 1-bit frames run on bit by bit
  int BitCount = 0;
  std::string Error;
  bool Failed = false;
};

// The layout for a bitmap format (None when DICOM cannot hold it).
TLXDicomLayout LXDicomLayoutFor(TLXPixelFormat pf);
// Checks the layout against the transfer syntax; false with *why when it cannot be written.
bool LXDicomCanWrite(TLXDicomLayout layout, const std::string& transferSyntax, std::string* why);

// Starts a file. imagesCount 0 writes the tags only. With prepareTags the image tags are set
// from params (Width, Height, BitsPerSample, SamplesPerPixel, DICOM_Compression). Raises
// ELXException for layouts DICOM cannot hold and for DICOM_Range = lxdrSetBlackWhite, before
// any byte is written.
std::unique_ptr<TLXDicomWriteContext> DICOMBeginWrite(TLXStream& out, const TIOParams& params, int imagesCount,
                                                      bool prepareTags, TProgressRec& progress);
// Appends one frame; the bitmap must have the first image's size and layout.
bool DICOMAddImage(TLXDicomWriteContext& ctx, TLXBitmap& bmp);
// Ends encapsulated data, patches lengths and the offset table, flushes.
bool DICOMEndWrite(TLXDicomWriteContext& ctx);

// A new globally unique identifier of the form 2.25.<128-bit random number>.
std::string LXDicomNewUID();
