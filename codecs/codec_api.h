#pragma once
// The table of built-in codecs through which the I/O components dispatch by format identifier.
// Each codec directory registers its entry from its registration function (see CMakeLists).
#include "model/bitmap.h"
#include "model/global_settings.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/stream.h"
#include <functional>
#include <vector>

// Well-known format identifiers.
enum : TIOFileType {
  fmtUnknown = 0, fmtTIFF = 1, fmtGIF = 2, fmtJPEG = 3, fmtPCX = 4, fmtBMP = 5, fmtICO = 6, fmtCUR = 7,
  fmtPNG = 8, fmtWMF = 9, fmtEMF = 10, fmtTGA = 11, fmtPXM = 12, fmtJP2 = 13, fmtJ2K = 14, fmtAVI = 15,
  fmtWBMP = 16, fmtPS = 17, fmtPDF = 18, fmtDCX = 19, fmtRAW = 20, fmtBMPRAW = 21, fmtWMV = 22,
  fmtMPEG = 23, fmtPSD = 24, fmtLXV = 25, fmtLYR = 26, fmtALL = 27, fmtDICOM = 28, fmtHDP = 29,
  fmtSVG = 31, fmtDDS = 32, fmtHEIF = 33, fmtWEBP = 34, fmtWIC = 99, fmtArchive = 8292
};

// An image's data as its file holds them, for a writer that can store them unchanged.
struct TLXCodedImage {
  enum TKind { lxcNone, lxcJPEG } Kind = lxcNone;
  std::vector<uint8_t> Data;  // JPEG: the stream from its start to its end-of-image marker
  int Width = 0, Height = 0, Components = 0;
  bool CompressionChosen = false;  // the save names a compression; the writer keeps the data only for that one
};

// Frames of a list handed to a multi-frame writer, one at a time.
class TLXImageSource {
public:
  virtual ~TLXImageSource() = default;
  virtual int Count() = 0;
  // Fills bmp and params with image i; false when it cannot be had.
  virtual bool GetImage(int i, TLXBitmap& bmp, TIOParams& params) = 0;
  // Image i's coded data and params, without decoding, when nothing asked of the save changes
  // its pixels; false (the default) when it must be decoded through GetImage.
  virtual bool GetCoded(int /*i*/, TLXCodedImage& /*coded*/, TIOParams& /*params*/) { return false; }
};

struct TLXCodec {
  TIOFileType FileType = fmtUnknown;
  // Decodes the stream at its position (frame params.ImageIndex) into bmp; paramsOnly reads just the header.
  std::function<bool(TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&, bool paramsOnly)> Read;
  // Encodes one image.
  std::function<bool(TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&)> Write;
  // Content test at the stream's position (the position is restored by the caller).
  std::function<bool(TLXStream&)> Try;
  // Number of frames, without decoding.
  std::function<int(TLXStream&)> Count;
  // Optional: the header-only parameters of every frame in one pass (what Read with paramsOnly
  // gives for each), for formats where reading frame k alone costs time in k.
  std::function<bool(TLXStream&, std::vector<TIOParams>&, TProgressRec&)> ReadHeaders;
  // Writes every image of a list as one multi-frame file.
  std::function<bool(TLXStream&, TLXImageSource&, TProgressRec&)> WriteMulti;

  // Editing an existing multi-frame file in place (the stream is opened for reading and
  // writing, positioned at 0). Each is optional; a missing one means "not supported".
  // Inserts the image as frame params.ImageIndex (at the end when it equals the count).
  std::function<bool(TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&)> InsertFrame;
  // Replaces frame params.ImageIndex with the image.
  std::function<bool(TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&)> ReplaceFrame;
  // Removes frame `index`.
  std::function<bool(TLXStream&, int index, TProgressRec&)> DeleteFrame;
  // Appends every image of a list after the frames already in the stream.
  std::function<bool(TLXStream&, TLXImageSource&, TProgressRec&)> AppendMulti;
  // Writes to `out` a file of the input's frames in the order given (a subset or a new order),
  // each copied as stored, never decoded.
  std::function<bool(TLXStream& in, TLXStream& out, const std::vector<int>& order, TProgressRec&)> CopyFrames;
};

void LXRegisterCodec(const TLXCodec& codec);
const TLXCodec* LXFindCodec(TIOFileType type);
const std::vector<TLXCodec>& LXCodecs();
