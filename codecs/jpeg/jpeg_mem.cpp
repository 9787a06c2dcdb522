/*
 * Runs each call on a decoder or encoder of its own, so no codec state carries over to the next
 * call. Decoding keeps a fixed order: tables if given, then the source, the header, the forced
 * components and the rows. The first step that fails ends the call, and its reason goes out
 * through progress or the optional why string.
 */
#include "codecs/jpeg/jpeg_mem.h"
#include "codecs/jpeg/jpeg_lib.h"

// Joins the two texts as "what: why", or gives what alone when why is null or empty; the constant
// false lets callers report and return in one statement.
static bool failWith(TProgressRec& progress, const char* what, const char* why, TLXResult code = TLXResult::Invalid) {
  progress.Fail(std::string(what) + (why && *why ? std::string(": ") + why : std::string()), code);
  return false;
}

bool LXJpegReadInfoMem(const uint8_t* data, size_t size, TLXJpegImageInfo& info, const uint8_t* tables,
                       size_t tablesSize, std::string* why) {
  // Reset first, so that a failed call leaves defaults and not the values of an earlier image.
  info = TLXJpegImageInfo();
  TLXJpegDecoder dec;
  if (!dec.Valid() || !data || size == 0) {
    if (why) *why = "no JPEG data";
    return false;
  }
  if (tables && tablesSize && !dec.ReadTables(tables, tablesSize)) {
    if (why) *why = std::string("JPEG tables: ") + dec.Error();
    return false;
  }
  dec.SetSourceMem(data, size);
  if (!dec.ReadHeader()) {
    if (why) *why = dec.Error();
    return false;
  }
  dec.FillInfo(info);
  return true;
}

bool LXJpegDecodeMem(const uint8_t* data, size_t size, TLXBitmap& bmp, const TLXJpegDecodeOptions& opt,
                     TLXJpegImageInfo* info, TProgressRec& progress) {
  if (info) *info = TLXJpegImageInfo();
  if (!data || size == 0) return failWith(progress, "JPEG", "no data");
  TLXJpegDecoder dec;
  if (!dec.Valid()) return failWith(progress, "JPEG", "cannot create the decoder");
  // libjpeg keeps quantisation and Huffman tables in the decoder object between streams, so the
  // ones read here serve the abbreviated image that follows.
  if (opt.Tables && opt.TablesSize && !dec.ReadTables(opt.Tables, opt.TablesSize))
    return failWith(progress, "JPEG tables", dec.Error());
  dec.SetSourceMem(data, size);
  if (!dec.ReadHeader()) return failWith(progress, "JPEG", dec.Error(), dec.Err().truncated ? TLXResult::Incomplete : TLXResult::Invalid);
  dec.ForceComponents(opt.Components);
  // Filled before decoding, so the caller has the header's values even when Decode fails.
  if (info) dec.FillInfo(*info);
  if (!dec.Decode(bmp, opt, progress, info)) return failWith(progress, "JPEG", dec.Error(), dec.Err().truncated ? TLXResult::Incomplete : TLXResult::Invalid);
  return true;
}

bool LXJpegEncodeMem(TLXBitmap& bmp, const TLXJpegEncodeOptions& opt, std::vector<uint8_t>& out,
                     TProgressRec& progress) {
  TLXJpegEncoder enc;
  if (!enc.Valid()) return failWith(progress, "JPEG", "cannot create the encoder");
  enc.SetDestVector(out);
  if (!enc.Encode(bmp, opt, progress)) return failWith(progress, "JPEG encoding", enc.Error());
  return true;
}

bool LXJpegEncodeTables(const TLXJpegEncodeOptions& opt, std::vector<uint8_t>& out, std::string* why) {
  TLXJpegEncoder enc;
  if (!enc.Valid()) {
    if (why) *why = "cannot create the encoder";
    return false;
  }
  enc.SetDestVector(out);
  if (!enc.EncodeTables(opt)) {
    if (why) *why = enc.Error();
    return false;
  }
  return true;
}

int LXJpegEstimateQuality(const uint8_t* data, size_t size) {
  TLXJpegImageInfo info;
  // An unreadable header gives 0, the same value as a stream without an estimate.
  if (!LXJpegReadInfoMem(data, size, info)) return 0;
  return info.Quality;
}
