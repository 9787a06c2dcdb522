#pragma once
// The table of built-in codecs through which the I/O components dispatch by format identifier.
// Each codec directory registers its entry from its registration function (see CMakeLists); the
// entry is all the engine knows of a format: its names, extensions, content test, what it can
// hold and how a bitmap is made ready for its writer. The registry, detection and the dialogs
// are derived from these entries.
#include "model/bitmap.h"
#include "model/global_settings.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include "platform/byte_view.h"
#include "platform/stream.h"
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// What a format can do beyond one image in, one image out.
enum TLXCodecCaps : uint32_t {
  lxcMultiFrameRead = 1u << 0,   // a file holds several frames, read one at a time
  lxcMultiFrameWrite = 1u << 1,  // a list of images can be saved as one file
  lxcNoImageNeeded = 1u << 2,    // saving takes its content from elsewhere; an empty bitmap is fine
  lxcUnlisted = 1u << 3,         // known to detection and dispatch, but not a registry entry (video, system codecs)
  lxcUnlistedWrite = 1u << 4,    // the writer is reached by identifier only; the registry does not offer it
  // Read with paramsOnly stops at the header: it neither decodes pixels nor takes in the whole
  // data first, so asking a file's size and depth costs little.
  lxcHeaderOnlyRead = 1u << 5,
};

// What a content test sees: the first bytes of the data (at most kLXSniffPrefix), the size of
// the whole data from its start, and the stream itself for tests whose proof lies further on
// (a TIFF directory). Tests may move the stream; detection restores its position.
constexpr int64_t kLXSniffPrefix = 4096;
struct TLXSniffData : TLXByteView {
  int64_t Size = 0;
  TLXStream* Stream = nullptr;
  int64_t Start = 0;
};
using TLXSniffer = std::function<bool(const TLXSniffData&)>;
// Runs a sniffer over the stream from its position (which it may leave moved).
bool LXSniffStream(TLXStream& s, const TLXSniffer& sniff);

// An image's data as its file holds them, for a writer that can store them unchanged.
struct TLXCodedImage {
  enum TKind { lxcNone, lxcJPEG, lxcCCITT, lxcFlate, lxcLZW } Kind = lxcNone;
  std::vector<uint8_t> Data;  // JPEG: the stream from its start to its end-of-image marker
  int Width = 0, Height = 0, Components = 0;
  bool CompressionChosen = false;  // the save names a compression; the writer keeps the data only for that one
  // Coded data other than whole JPEG files (TIFF strips).
  int BitsPerComponent = 8;
  bool MinIsWhite = false;  // grey and bilevel samples: 0 is white
  int Predictor = 1;        // Flate and LZW: 2 when each row is stored as differences from its left neighbour
  int FaxK = -1;            // CCITT: -1 Group 4, 0 Group 3 one-dimensional, > 0 Group 3 two-dimensional
  bool FaxBlackIs1 = false; // CCITT: the decoded 1 bits are black
  bool FaxByteAlign = false;  // CCITT: each row starts on a byte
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
  std::string Name;        // the registry's full name ("TIFF Image")
  std::string Extensions;  // upper case, no dots, ";"-separated, the first one preferred
  uint32_t Caps = 0;       // TLXCodecCaps
  // How many extensions a dialog's caption shows (the filter still holds all); 0 for all.
  int CaptionExtensions = 0;
  // Content detection asks the entries' sniffers in ascending Priority; the first yes wins.
  // Sniffers of 500 and above come after the content tests of run-time plug-ins.
  int SniffPriority = 0;
  TLXSniffer Sniff;
  // The 4-character magic of the 12-byte header a stream of several images puts before each
  // image of this format (magic, 4 bytes, the image's length); empty when the format uses none.
  std::string StreamMagic;
  // Makes the bitmap fit what the writer stores (pixel format, alpha); may throw ELXException
  // for a bitmap the format cannot hold. Absent: the writer takes any bitmap as it is.
  std::function<void(TLXBitmap&, TIOParams&)> PrepareForWrite;

  // Decodes the stream at its position (frame params.ImageIndex) into bmp; paramsOnly reads just the header.
  std::function<bool(TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&, bool paramsOnly)> Read;
  // Encodes one image.
  std::function<bool(TLXStream&, TLXBitmap&, TIOParams&, TProgressRec&)> Write;
  // Content test at the stream's position (the position is restored by the caller). An entry
  // with a sniffer gets the sniffer here when it is registered.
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

// The preparations several writers share.
void LXPrepareAs1or24(TLXBitmap& bmp);  // anything but black-and-white becomes 24-bit RGB

void LXRegisterCodec(const TLXCodec& codec);
const TLXCodec* LXFindCodec(TIOFileType type);
// Entries never move once registered (a deque): pointers to them stay valid for the process.
const std::deque<TLXCodec>& LXCodecs();
