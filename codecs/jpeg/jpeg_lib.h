#pragma once
// The thin layer over libjpeg shared by the memory API and the file codec: error handling that
// never lets a libjpeg error leave the library as a crash, data sources and destinations for
// memory and TLXStream, and one decoder and one encoder object.
//
// libjpeg reports fatal errors through longjmp. Every member that calls into libjpeg sets its
// own jump point and keeps no object with a destructor in that frame, so a jump back never
// skips a destructor.
#include "codecs/jpeg/jpeg_mem.h"
#include "platform/stream.h"
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <memory>

struct LXJpegErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {0};
  int warnings = 0;
  int lastWarning = 0;
  bool truncated = false;   // the data ended (libjpeg was handed an end marker)
  bool dataCut = false;     // ... and entropy data was still needed after that
  bool aborted = false;
  TProgressRec* progress = nullptr;  // checked from libjpeg's progress monitor
  jpeg_progress_mgr monitor;
};

// Sets up the error manager (and the abort check) on a libjpeg object.
void LXJpegSetupErrors(j_common_ptr cinfo, LXJpegErrorMgr& err);

// libjpeg's memory cap for one image (coefficient buffers of progressive files); above it the
// library fails with "insufficient memory" instead of allocating.
constexpr long kLXJpegMaxMemory = 2047L * 1024 * 1024;

// Largest decoded image accepted (pixels); the global limits apply as well once they exist.
constexpr int64_t kLXJpegMaxPixels = int64_t(1) << 31;

class TLXJpegDecoder {
public:
  TLXJpegDecoder();
  ~TLXJpegDecoder();
  TLXJpegDecoder(const TLXJpegDecoder&) = delete;
  TLXJpegDecoder& operator=(const TLXJpegDecoder&) = delete;

  bool Valid() const { return fCreated; }
  jpeg_decompress_struct& CInfo() { return fInfo; }
  LXJpegErrorMgr& Err() { return fErr; }
  const char* Error() const { return fErr.message; }

  // Reads a tables-only stream (no image required).
  bool ReadTables(const uint8_t* data, size_t size);
  void SetSourceMem(const uint8_t* data, size_t size);
  // Reads from the stream's position through a 64 KiB buffer.
  void SetSourceStream(TLXStream& s);
  // COM and APP0..APP15 kept, up to 65535 bytes each.
  void SaveMarkers();
  bool ReadHeader();
  // The stream's layout after ReadHeader.
  void FillInfo(TLXJpegImageInfo& info) const;
  // Forces how the components are taken (after ReadHeader).
  void ForceComponents(TLXJpegComponents c);

  // Decodes into bmp; the bitmap is allocated at the output size (RowLimit rows at most).
  // CMYK into lx24RGB goes through a work row and LXCMYKToColor.
  bool Decode(TLXBitmap& bmp, const TLXJpegDecodeOptions& opt, TProgressRec& progress, TLXJpegImageInfo* info);
  // Drops the current image, keeping the tables (for the next image of a container).
  void Abort();

private:
  bool startDecode(const TLXJpegDecodeOptions& opt);
  bool readRows(TLXBitmap& bmp, const TLXJpegDecodeOptions& opt, int rows, TProgressRec& progress, uint8_t* work);
  bool finishDecode(bool complete);

  jpeg_decompress_struct fInfo;
  LXJpegErrorMgr fErr;
  bool fCreated = false;
  std::unique_ptr<struct LXJpegStreamSource> fStreamSrc;
  volatile int fRowsDone = 0;  // survives a jump back from libjpeg
  int64_t fSourceBytes = -1;   // bytes the source holds from its start (-1: unknown)
};

class TLXJpegEncoder {
public:
  TLXJpegEncoder();
  ~TLXJpegEncoder();
  TLXJpegEncoder(const TLXJpegEncoder&) = delete;
  TLXJpegEncoder& operator=(const TLXJpegEncoder&) = delete;

  bool Valid() const { return fCreated; }
  const char* Error() const { return fErr.message; }
  // Output appended to a vector or written to a stream through a 64 KiB buffer.
  void SetDestVector(std::vector<uint8_t>& out);
  void SetDestStream(TLXStream& s);
  // Encodes the bitmap (see LXJpegEncodeMem); extraRows supplies rows of other formats.
  bool Encode(TLXBitmap& bmp, const TLXJpegEncodeOptions& opt, TProgressRec& progress);
  bool EncodeTables(const TLXJpegEncodeOptions& opt);

private:
  bool setup(int width, int height, J_COLOR_SPACE in, int inComponents, const TLXJpegEncodeOptions& opt);
  bool writeMarkers(const TLXJpegEncodeOptions& opt);
  bool writeRows(TLXBitmap& bmp, const TLXJpegEncodeOptions& opt, J_COLOR_SPACE in, TProgressRec& progress,
                 uint8_t* work);
  bool finish();

  jpeg_compress_struct fInfo;
  LXJpegErrorMgr fErr;
  bool fCreated = false;
  std::unique_ptr<struct LXJpegDest> fDest;
};

// Joins the "ICC_PROFILE" APP2 chunks of a marker list in sequence order. An incomplete or
// inconsistent set (missing, repeated or out-of-range sequence numbers) gives no profile.
bool LXJpegJoinICC(const TLXMarkerList& markers, std::vector<uint8_t>& profile);
// Cuts a profile into APP2 chunk bodies ("ICC_PROFILE", 0, sequence, count, data) of at most
// chunkSize profile bytes; false when more than 255 chunks would be needed.
bool LXJpegSplitICC(const std::vector<uint8_t>& profile, size_t chunkSize, std::vector<std::vector<uint8_t>>& chunks);
// Quality estimate from a luminance quantisation table in natural order (64 values).
int LXJpegQualityFromTable(const uint16_t* table);
