/*
 * Wraps libjpeg's decompressor and compressor so that a fatal library error becomes a false result
 * with a message. Steps that may fail set a jump point in fErr, and errorExit jumps back to it.
 * For decoding, a source is set, ReadHeader parses the header, and Decode picks the output format,
 * checks the size, reads rows and finishes. For encoding, a destination is set and Encode runs
 * setup, writeMarkers, writeRows and finish in that order. Free functions at the end split and
 * join ICC profiles and estimate the quality.
 */
#include "codecs/jpeg/jpeg_lib.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "model/convert.h"
#include "model/global_settings.h"
#include <algorithm>
#include <cstring>
#include <jerror.h>
#include <new>

// ---- errors ------------------------------------------------------------------------------

static LXJpegErrorMgr* errOf(j_common_ptr c) { return reinterpret_cast<LXJpegErrorMgr*>(c->err); }

// libjpeg requires that error_exit does not return. The jump lands at the latest setjmp on
// e->jump, whose function must still be running, which is why a method arms its own before calling
// the library. After an abort the text already in message is kept.
static void errorExit(j_common_ptr c) {
  LXJpegErrorMgr* e = errOf(c);
  if (!e->aborted) (*c->err->format_message)(c, e->message);
  longjmp(e->jump, 1);
}

// Negative levels are warnings: they are counted and decoding goes on. The order of the two flags
// matters. srcFill's end-of-data warning sets truncated; if the Huffman decoder then runs into a
// marker while it still needs bits, dataCut is set too. A file that lacks only its end marker thus
// gets truncated alone, and Decode can still accept it.
static void emitMessage(j_common_ptr c, int level) {
  if (level >= 0) return;  // trace messages
  LXJpegErrorMgr* e = errOf(c);
  c->err->num_warnings++;
  e->warnings++;
  e->lastWarning = c->err->msg_code;
  if (c->err->msg_code == JWRN_JPEG_EOF) e->truncated = true;
  if (c->err->msg_code == JWRN_HIT_MARKER && e->truncated) e->dataCut = true;
}

static void outputMessage(j_common_ptr) {}

// libjpeg calls this during its passes, also while it takes in a whole progressive image before
// the first row comes out, so an abort is noticed there too. It leaves by longjmp like an error,
// with its own text since libjpeg has none for it.
static void progressMonitor(j_common_ptr c) {
  LXJpegErrorMgr* e = errOf(c);
  if (e->progress && e->progress->IsAborting()) {
    e->aborted = true;
    std::strcpy(e->message, "aborted");
    longjmp(e->jump, 1);
  }
}

// Has to run before the jpeg_create call, which can already report errors. errOf casts cinfo->err
// back to LXJpegErrorMgr, so pub must stay its first member.
void LXJpegSetupErrors(j_common_ptr cinfo, LXJpegErrorMgr& err) {
  cinfo->err = jpeg_std_error(&err.pub);
  err.pub.error_exit = errorExit;
  err.pub.emit_message = emitMessage;
  err.pub.output_message = outputMessage;
}

// To be called after the jpeg_create call, which clears the structure except for a few fields such
// as err; a monitor attached earlier would be lost.
static void attachMonitor(j_common_ptr cinfo, LXJpegErrorMgr& err) {
  err.monitor.progress_monitor = progressMonitor;
  cinfo->progress = &err.monitor;
}

// ---- source: memory or TLXStream -----------------------------------------------------------

static const JOCTET kFakeEOI[2] = {0xFF, JPEG_EOI};
// The size of the output buffer in LXJpegDest; input uses the block sizes below.
constexpr size_t kIOBuffer = 64 * 1024;
// A stream is read in large blocks: libjpeg decodes the Huffman data on its fast path only while
// a few kilobytes remain in the buffer, so every refill costs a stretch of slow decoding (512 KB
// blocks take about 4 % off a 12-megapixel decode at 1/8 beside 64 KB ones). A smaller stream
// gets a buffer its size, so that a small file touches no more memory than it holds.
constexpr size_t kStreamBlock = 512 * 1024, kStreamBlockMin = 16 * 1024;

// pub has to stay the first member, because the callbacks cast c->src back to this type. buffer
// points either to small in the same object or to large, so a copied object would point into the
// original.
struct LXJpegStreamSource {
  jpeg_source_mgr pub;
  TLXStream* stream = nullptr;  // null: memory
  const uint8_t* mem = nullptr;
  size_t memSize = 0;
  JOCTET* buffer = small;
  size_t capacity = sizeof small;
  std::unique_ptr<JOCTET[]> large;  // the block for streams beyond the small buffer, when it could be had
  size_t largeSize = 0;
  JOCTET small[kStreamBlockMin];
};

// Nothing to do: the SetSource methods have set the pointers before libjpeg calls this, and
// clearing them here would lose a memory block.
static void srcInit(j_decompress_ptr) {}

// A memory source was handed over whole, so for it any refill means the end and n stays 0. The
// result is TRUE in both cases, so libjpeg never suspends to wait for input. The warning passes
// through emitMessage, which sets truncated.
static boolean srcFill(j_decompress_ptr c) {
  auto* s = reinterpret_cast<LXJpegStreamSource*>(c->src);
  int64_t n = 0;
  if (s->stream) n = s->stream->Read(s->buffer, (int64_t)s->capacity);
  if (n <= 0) {
    // The data ended: hand libjpeg an end marker so that it stops, and remember why.
    WARNMS(c, JWRN_JPEG_EOF);
    s->pub.next_input_byte = kFakeEOI;
    s->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  s->pub.next_input_byte = s->buffer;
  s->pub.bytes_in_buffer = (size_t)n;
  return TRUE;
}

// The stream stands at the end of the buffered block, so the seek covers only what is left after
// the buffer. With 1000 bytes buffered and a capacity of 16384, a skip of 100000 seeks over 99000
// and refills, while a skip of 6000 refills and steps over 5000.
static void srcSkip(j_decompress_ptr c, long num) {
  auto* s = reinterpret_cast<LXJpegStreamSource*>(c->src);
  if (num <= 0) return;
  while ((size_t)num > s->pub.bytes_in_buffer) {
    num -= (long)s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
    if (s->stream && num > (long)s->capacity) {
      // Large skips seek instead of reading; past the end the next fill reports the end.
      s->stream->Seek(num, soCurrent);
      num = 0;
    }
    srcFill(c);
    // The end marker is left unread, so that libjpeg finds it as its next marker and stops.
    if (s->pub.next_input_byte == kFakeEOI) return;
  }
  s->pub.next_input_byte += num;
  s->pub.bytes_in_buffer -= (size_t)num;
}

// jpeg_finish_decompress calls this but jpeg_abort_decompress does not, so after an aborted decode
// the stream stays at the end of the last block read. With 1000 unused bytes in the buffer the
// seek goes back by 1000.
static void srcTerm(j_decompress_ptr c) {
  auto* s = reinterpret_cast<LXJpegStreamSource*>(c->src);
  // Give back what was read ahead, so the stream stands just after the data used.
  if (s->stream && s->pub.bytes_in_buffer && s->pub.next_input_byte != kFakeEOI)
    s->stream->Seek(-(int64_t)s->pub.bytes_in_buffer, soCurrent);
  s->pub.bytes_in_buffer = 0;
}

// ---- decoder -------------------------------------------------------------------------------

TLXJpegDecoder::TLXJpegDecoder() : fStreamSrc(new (std::nothrow) LXJpegStreamSource) {
  std::memset(&fInfo, 0, sizeof fInfo);
  LXJpegSetupErrors((j_common_ptr)&fInfo, fErr);
  // When the source cannot be allocated or the creation jumps back, fCreated stays false;
  // ReadHeader then returns false, and the destructor leaves fInfo alone.
  if (!fStreamSrc) return;
  if (setjmp(fErr.jump)) return;
  jpeg_create_decompress(&fInfo);
  fCreated = true;
  attachMonitor((j_common_ptr)&fInfo, fErr);
  // The memory manager exists only once jpeg_create_decompress has run, so the limit cannot be set
  // earlier.
  fInfo.mem->max_memory_to_use = kLXJpegMaxMemory;
  fStreamSrc->pub.init_source = srcInit;
  fStreamSrc->pub.fill_input_buffer = srcFill;
  fStreamSrc->pub.skip_input_data = srcSkip;
  fStreamSrc->pub.resync_to_restart = jpeg_resync_to_restart;
  fStreamSrc->pub.term_source = srcTerm;
  fInfo.src = &fStreamSrc->pub;
}

TLXJpegDecoder::~TLXJpegDecoder() {
  if (fCreated) {
    fInfo.src = nullptr;  // ours, not libjpeg's pool memory
    jpeg_destroy_decompress(&fInfo);
  }
}

// The block is not copied and must outlive the decoding. Null data gives an empty source and a
// size of -1, which switches off the size check in Decode.
void TLXJpegDecoder::SetSourceMem(const uint8_t* data, size_t size) {
  fStreamSrc->stream = nullptr;
  fStreamSrc->mem = data;
  fStreamSrc->memSize = size;
  fStreamSrc->pub.next_input_byte = data;
  fStreamSrc->pub.bytes_in_buffer = data ? size : 0;
  fInfo.src = &fStreamSrc->pub;
  fSourceBytes = data ? (int64_t)size : -1;
}

// Reads from the stream's current position; the stream must outlive the decoding. With 10000 bytes
// left the built-in 16 KB buffer is enough, 100000 get a block of that size, and 3 MB get 512 KB.
// A length of 0 or less counts as unknown and asks for the full block. If the block cannot be
// allocated, the small buffer serves instead, only more slowly.
void TLXJpegDecoder::SetSourceStream(TLXStream& s) {
  LXJpegStreamSource& src = *fStreamSrc;
  src.stream = &s;
  src.mem = nullptr;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  const int64_t left = s.Remaining();
  const size_t want = left <= 0 ? kStreamBlock : (size_t)std::min<int64_t>(left, (int64_t)kStreamBlock);
  src.buffer = src.small;
  src.capacity = sizeof src.small;
  if (want > sizeof src.small) {
    // A block from an earlier stream is used again when it is large enough; capacity is still set
    // to what this stream wants.
    if (src.largeSize < want) {
      src.large.reset(new (std::nothrow) JOCTET[want]);
      src.largeSize = src.large ? want : 0;
    }
    if (src.large) {
      src.buffer = src.large.get();
      src.capacity = want;
    }
  }
  fInfo.src = &src.pub;
  fSourceBytes = s.Remaining();
}

// Loads quantization and Huffman tables from a stream without an image; with FALSE libjpeg accepts
// that, and the tables stay in fInfo for the next ReadHeader. The source is replaced here, so the
// image's source has to be set afterwards.
bool TLXJpegDecoder::ReadTables(const uint8_t* data, size_t size) {
  if (!fCreated) return false;
  SetSourceMem(data, size);
  if (setjmp(fErr.jump)) {
    jpeg_abort_decompress(&fInfo);
    return false;
  }
  jpeg_read_header(&fInfo, FALSE);
  // A tables stream leaves the decoder ready for the image; the end-of-data warning of a
  // tables stream without its EOI does not make the image truncated.
  fErr.truncated = false;
  return true;
}

// Call it before ReadHeader, as libjpeg keeps only segments it meets after the request. The limit
// of 0xFFFF is above the longest payload, 65533 bytes, so no segment is shortened.
void TLXJpegDecoder::SaveMarkers() {
  if (!fCreated || setjmp(fErr.jump)) return;
  jpeg_save_markers(&fInfo, JPEG_COM, 0xFFFF);
  for (int i = 0; i < 16; ++i) jpeg_save_markers(&fInfo, JPEG_APP0 + i, 0xFFFF);
}

// Clears the row count, warnings and message of a previous image, so one decoder can read several.
// With TRUE a stream holding only tables is an error. After a failure the abort returns fInfo to
// its idle state while the message stays in fErr.
bool TLXJpegDecoder::ReadHeader() {
  if (!fCreated) return false;
  fRowsDone = 0;
  fErr.warnings = fErr.lastWarning = 0;
  fErr.truncated = fErr.dataCut = fErr.aborted = false;
  fErr.message[0] = 0;
  if (setjmp(fErr.jump)) {
    jpeg_abort_decompress(&fInfo);
    return false;
  }
  return jpeg_read_header(&fInfo, TRUE) == JPEG_HEADER_OK;
}

// A space libjpeg cannot name, such as that of a two-component file, is reported as YCbCr here,
// while Decode refuses it.
static TIOJPEGColorspace toIO(J_COLOR_SPACE cs) {
  switch (cs) {
    case JCS_GRAYSCALE: return ioJPEG_GRAYLEV;
    case JCS_RGB: return ioJPEG_RGB;
    case JCS_CMYK: return ioJPEG_CMYK;
    case JCS_YCCK: return ioJPEG_YCbCrK;
    default: return ioJPEG_YCbCr;
  }
}

// Meaningful only after a successful ReadHeader. Quality stays 0 when the header has defined no
// quantization table 0, and AdobeTransform is -1 without an Adobe marker, since 0 is a real value
// there.
void TLXJpegDecoder::FillInfo(TLXJpegImageInfo& info) const {
  info.Width = (int)fInfo.image_width;
  info.Height = (int)fInfo.image_height;
  info.Components = fInfo.num_components;
  info.BitsPerSample = fInfo.data_precision;
  info.ColorSpace = toIO(fInfo.jpeg_color_space);
  info.Progressive = fInfo.progressive_mode;
  info.Arithmetic = fInfo.arith_code;
  info.HasJFIF = fInfo.saw_JFIF_marker;
  info.DensityUnit = fInfo.density_unit;
  info.XDensity = fInfo.X_density;
  info.YDensity = fInfo.Y_density;
  info.HasAdobe = fInfo.saw_Adobe_marker;
  info.AdobeTransform = fInfo.saw_Adobe_marker ? fInfo.Adobe_transform : -1;
  for (int i = 0; i < std::min(fInfo.num_components, 4); ++i) {
    info.HSampling[i] = fInfo.comp_info[i].h_samp_factor;
    info.VSampling[i] = fInfo.comp_info[i].v_samp_factor;
  }
  info.Quality = 0;
  if (fInfo.quant_tbl_ptrs[0]) {
    uint16_t t[64];
    for (int i = 0; i < 64; ++i) t[i] = fInfo.quant_tbl_ptrs[0]->quantval[i];
    info.Quality = LXJpegQualityFromTable(t);
  }
  info.WarningTot = fErr.warnings;
  info.WarningCode = fErr.lastWarning;
}

// Overrides the colour space libjpeg guessed from the markers. It has to come between ReadHeader,
// which sets the guess, and Decode, which chooses the output conversion by it.
void TLXJpegDecoder::ForceComponents(TLXJpegComponents c) {
  switch (c) {
    case lxjcRGB: fInfo.jpeg_color_space = JCS_RGB; break;
    case lxjcGray: fInfo.jpeg_color_space = JCS_GRAYSCALE; break;
    case lxjcYCbCr: fInfo.jpeg_color_space = JCS_YCbCr; break;
    case lxjcCMYK: fInfo.jpeg_color_space = JCS_CMYK; break;
    case lxjcYCCK: fInfo.jpeg_color_space = JCS_YCCK; break;
    default: break;
  }
}

void TLXJpegDecoder::Abort() {
  if (fCreated && !setjmp(fErr.jump)) jpeg_abort_decompress(&fInfo);
  fRowsDone = 0;
}

// A function of its own so that a jump from libjpeg ends here and does not pass over Decode's
// strings and vectors, whose destructors a longjmp would skip. For a progressive image the whole
// input may be read in this call.
bool TLXJpegDecoder::startDecode(const TLXJpegDecodeOptions& opt) {
  if (setjmp(fErr.jump)) return false;
  jpeg_start_decompress(&fInfo);
  return true;
}

// With invert, the samples are stored as 255 minus the ink, so a stored 255 means ink 0. The
// output order is blue, green, red, as in the rows libjpeg writes for JCS_EXT_BGR.
static void cmykRowToBGR(const uint8_t* src, uint8_t* dst, int width, bool invert) {
  for (int x = 0; x < width; ++x, src += 4, dst += 3) {
    TCMYK k;
    if (invert) k = TCMYK{uint8_t(255 - src[0]), uint8_t(255 - src[1]), uint8_t(255 - src[2]), uint8_t(255 - src[3])};
    else k = TCMYK{src[0], src[1], src[2], src[3]};
    TRGB c = LXCMYKToColor(k);
    dst[0] = c.b;
    dst[1] = c.g;
    dst[2] = c.r;
  }
}

// Without work, libjpeg writes straight into the bitmap's scanline, so the pixel format must match
// out_color_space; with it, a CMYK row is converted on the way. False means a libjpeg error only:
// a stop by the user or a lack of rows returns true, and Decode finds it by comparing fRowsDone
// with rows. The count is a member so that it survives the jump.
bool TLXJpegDecoder::readRows(TLXBitmap& bmp, const TLXJpegDecodeOptions& opt, int rows, TProgressRec& progress,
                              uint8_t* work) {
  if (setjmp(fErr.jump)) return false;
  const int width = (int)fInfo.output_width;
  const bool invertNative = opt.InvertCMYK && bmp.PixelFormat() == lxCMYK;
  while (fRowsDone < rows) {
    uint8_t* dst = static_cast<uint8_t*>(bmp.GetScanline(fRowsDone));
    JSAMPROW row = work ? work : dst;
    if (jpeg_read_scanlines(&fInfo, &row, 1) != 1) break;
    if (work) cmykRowToBGR(work, dst, width, opt.InvertCMYK);
    else if (invertNative)
      for (int i = 0; i < width * 4; ++i) dst[i] = uint8_t(255 - dst[i]);
    fRowsDone = fRowsDone + 1;
    if (progress.IsAborting()) break;
    if (opt.ReportProgress && !progress.Report(fRowsDone)) break;
  }
  return true;
}

// jpeg_finish_decompress raises an error unless all output rows were read, so a decode stopped
// early, say by a RowLimit of 100 out of 2000 rows, is aborted instead.
bool TLXJpegDecoder::finishDecode(bool complete) {
  if (setjmp(fErr.jump)) {
    // Errors after the last row (trailing garbage) no longer matter.
    jpeg_abort_decompress(&fInfo);
    return true;
  }
  if (complete) jpeg_finish_decompress(&fInfo);
  else jpeg_abort_decompress(&fInfo);
  return true;
}

// Needs a successful ReadHeader first. A truncated file gives false, but bmp then keeps the rows
// that were decoded and info tells how many.
bool TLXJpegDecoder::Decode(TLXBitmap& bmp, const TLXJpegDecodeOptions& opt, TProgressRec& progress,
                            TLXJpegImageInfo* info) {
  fErr.progress = &progress;
  const J_COLOR_SPACE stored = fInfo.jpeg_color_space;
  TLXPixelFormat pf = lx24RGB;
  bool cmykWork = false;
  switch (stored) {
    case JCS_GRAYSCALE:
      if (opt.NativePixelFormat) { pf = lx8g; fInfo.out_color_space = JCS_GRAYSCALE; }
      else fInfo.out_color_space = JCS_EXT_BGR;
      break;
    case JCS_YCbCr:
      fInfo.out_color_space = opt.RawColor ? JCS_YCbCr : JCS_EXT_BGR;
      break;
    case JCS_RGB:
      fInfo.out_color_space = JCS_EXT_BGR;
      break;
    // libjpeg turns YCCK into CMYK but has no conversion from CMYK to RGB. Unless the caller wants
    // native CMYK, rows therefore go through a work row and cmykRowToBGR.
    case JCS_CMYK:
    case JCS_YCCK:
      fInfo.out_color_space = JCS_CMYK;
      if (opt.NativePixelFormat) pf = lxCMYK;
      else cmykWork = true;
      break;
    default:
      std::snprintf(fErr.message, sizeof fErr.message, "unsupported JPEG colour space (%d components)",
                    fInfo.num_components);
      return false;
  }
  const int scale = (opt.Scale == 2 || opt.Scale == 4 || opt.Scale == 8) ? opt.Scale : 1;
  fInfo.scale_num = 1;
  fInfo.scale_denom = (unsigned)scale;
  fInfo.dct_method = opt.DCTMethod == ioJPEG_IFAST ? JDCT_IFAST : opt.DCTMethod == ioJPEG_FLOAT ? JDCT_FLOAT : JDCT_ISLOW;

  // Sizes are checked before libjpeg allocates anything for them.
  const int64_t pixels = (int64_t)fInfo.image_width * fInfo.image_height;
  std::string why;
  if (fInfo.image_width == 0 || fInfo.image_height == 0 || pixels > kLXJpegMaxPixels ||
      !LXCheckImageSize(fInfo.image_width, fInfo.image_height, &why)) {
    std::snprintf(fErr.message, sizeof fErr.message, "JPEG image size %ux%u is out of range%s%s", fInfo.image_width,
                  fInfo.image_height, why.empty() ? "" : ": ", why.c_str());
    return false;
  }
  // Huffman coding spends at least one bit per 8x8 block of the fullest component in its DC
  // scan, so a file holds at least one byte per 512 pixels: far fewer bytes are a header
  // claiming a size its data cannot fill (arithmetic coding can go below that and is not judged).
  if (!fInfo.arith_code && fSourceBytes >= 0 && pixels / 512 > fSourceBytes + 4096) {
    std::snprintf(fErr.message, sizeof fErr.message, "JPEG data far too short for the image size %ux%u",
                  fInfo.image_width, fInfo.image_height);
    return false;
  }
  if (!startDecode(opt)) {
    Abort();
    return false;
  }
  // The scaled size is read from libjpeg, which rounds up: a width of 1001 at 1/8 gives 126. A
  // negative RowLimit means all rows.
  const int outW = (int)fInfo.output_width, outH = (int)fInfo.output_height;
  const int rows = opt.RowLimit >= 0 ? std::min(opt.RowLimit, outH) : outH;
  if (info) {
    info->OutWidth = outW;
    info->OutHeight = outH;
  }
  if (rows <= 0 || !bmp.Allocate(outW, rows, pf)) {
    std::strcpy(fErr.message, "out of memory for the JPEG image");
    Abort();
    return false;
  }
  std::vector<uint8_t> work;
  if (cmykWork) {
    try {
      work.resize((size_t)outW * 4);
    } catch (const std::bad_alloc&) {
      std::strcpy(fErr.message, "out of memory for the JPEG image");
      Abort();
      return false;
    }
  }
  bool ok = readRows(bmp, opt, rows, progress, work.empty() ? nullptr : work.data());
  // Taken before Abort below sets fRowsDone back to 0. The test for a cut file treats progressive
  // images more strictly, because they deliver all their rows even when later scans are missing.
  const int done = fRowsDone;
  // The data ended where the decoder still needed it: a cut file, whatever libjpeg filled in.
  const bool cut = fErr.truncated && (fErr.dataCut || fInfo.progressive_mode || done < rows);
  if (ok) finishDecode(done == outH && !cut);
  else Abort();
  if (info) {
    info->RowsDecoded = done;
    info->Truncated = cut;
    info->WarningTot = fErr.warnings;
    info->WarningCode = fErr.lastWarning;
  }
  if (!ok) return false;
  if (progress.IsAborting() && done < rows) {
    std::strcpy(fErr.message, "aborted");
    return false;
  }
  if (cut || done < rows) {
    if (done < rows)
      std::snprintf(fErr.message, sizeof fErr.message, "truncated JPEG data (%d of %d rows decoded)", done, rows);
    else
      std::strcpy(fErr.message, "truncated JPEG data (the end of the image is missing)");
    return false;
  }
  return true;
}

// ---- destination: vector or TLXStream ------------------------------------------------------

struct LXJpegDest {
  // Has to stay the first member, as the callbacks cast c->dest back to LXJpegDest.
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* vec = nullptr;
  TLXStream* stream = nullptr;
  JOCTET buffer[kIOBuffer];
};

// Appends to the vector without clearing it. The exception is caught here because it must not
// travel through libjpeg's C code; the callers turn false into a libjpeg error.
static bool flushDest(LXJpegDest* d, size_t n) {
  if (d->stream) return d->stream->WriteAll(d->buffer, (int64_t)n);
  try {
    d->vec->insert(d->vec->end(), d->buffer, d->buffer + n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

static void destInit(j_compress_ptr c) {
  auto* d = reinterpret_cast<LXJpegDest*>(c->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kIOBuffer;
}

// libjpeg calls this with the buffer full and does not promise that free_in_buffer is up to date,
// so the whole buffer is written whatever the count says.
static boolean destEmpty(j_compress_ptr c) {
  auto* d = reinterpret_cast<LXJpegDest*>(c->dest);
  if (!flushDest(d, kIOBuffer)) ERREXIT(c, JERR_FILE_WRITE);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kIOBuffer;
  return TRUE;
}

// Writes the part filled since the last flush: with 60000 bytes still free, 65536 - 60000 = 5536
// bytes.
static void destTerm(j_compress_ptr c) {
  auto* d = reinterpret_cast<LXJpegDest*>(c->dest);
  size_t n = kIOBuffer - d->pub.free_in_buffer;
  if (n && !flushDest(d, n)) ERREXIT(c, JERR_FILE_WRITE);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kIOBuffer;
}

// ---- encoder -------------------------------------------------------------------------------

TLXJpegEncoder::TLXJpegEncoder() : fDest(new (std::nothrow) LXJpegDest) {
  std::memset(&fInfo, 0, sizeof fInfo);
  LXJpegSetupErrors((j_common_ptr)&fInfo, fErr);
  if (!fDest) return;
  if (setjmp(fErr.jump)) return;
  jpeg_create_compress(&fInfo);
  fCreated = true;
  attachMonitor((j_common_ptr)&fInfo, fErr);
  fDest->pub.init_destination = destInit;
  fDest->pub.empty_output_buffer = destEmpty;
  fDest->pub.term_destination = destTerm;
  fInfo.dest = &fDest->pub;
}

TLXJpegEncoder::~TLXJpegEncoder() {
  if (fCreated) {
    fInfo.dest = nullptr;
    jpeg_destroy_compress(&fInfo);
  }
}

void TLXJpegEncoder::SetDestVector(std::vector<uint8_t>& out) {
  fDest->vec = &out;
  fDest->stream = nullptr;
}

void TLXJpegEncoder::SetDestStream(TLXStream& s) {
  fDest->vec = nullptr;
  fDest->stream = &s;
}

static J_COLOR_SPACE fileSpace(TIOJPEGColorspace cs) {
  switch (cs) {
    case ioJPEG_RGB: return JCS_RGB;
    case ioJPEG_GRAYLEV: return JCS_GRAYSCALE;
    case ioJPEG_CMYK: return JCS_CMYK;
    case ioJPEG_YCbCrK: return JCS_YCCK;
    default: return JCS_YCbCr;
  }
}

// The order counts: jpeg_set_defaults needs the input colour space and component count and resets
// the other settings, jpeg_set_colorspace resets the sampling factors, and jpeg_simple_progression
// builds its scans for the colour space then in force. Moving a setting above the call that resets
// it would lose it.
bool TLXJpegEncoder::setup(int width, int height, J_COLOR_SPACE in, int inComponents,
                           const TLXJpegEncodeOptions& opt) {
  if (setjmp(fErr.jump)) return false;
  fInfo.image_width = (JDIMENSION)width;
  fInfo.image_height = (JDIMENSION)height;
  fInfo.in_color_space = in;
  fInfo.input_components = inComponents;
  jpeg_set_defaults(&fInfo);
  const J_COLOR_SPACE file = fileSpace(opt.ColorSpace);
  jpeg_set_colorspace(&fInfo, file);
  jpeg_set_quality(&fInfo, std::clamp(opt.Quality, 1, 100), TRUE);
  fInfo.dct_method = opt.DCTMethod == ioJPEG_IFAST ? JDCT_IFAST : opt.DCTMethod == ioJPEG_FLOAT ? JDCT_FLOAT : JDCT_ISLOW;
  fInfo.optimize_coding = opt.OptimalHuffman;
  fInfo.smoothing_factor = std::clamp(opt.Smooth, 0, 100);
  fInfo.restart_in_rows = std::max(opt.RestartRows, 0);
  if (file == JCS_YCbCr || file == JCS_YCCK) {
    // YCCK subsamples its chroma like YCbCr; K is sampled like Y.
    int h = 2, v = 2;
    // Explicit factors win only when both are positive. Otherwise Y is sampled 2 x 2 against 1 x 1
    // chroma, 2 x 1 for ioJPEG_MEDIUM and 1 x 1 for ioJPEG_NONE.
    if (opt.SamplingH > 0 && opt.SamplingV > 0) {
      h = std::clamp(opt.SamplingH, 1, 4);
      v = std::clamp(opt.SamplingV, 1, 4);
    } else if (opt.Subsampling == ioJPEG_MEDIUM) {
      v = 1;
    } else if (opt.Subsampling == ioJPEG_NONE) {
      h = v = 1;
    }
    fInfo.comp_info[0].h_samp_factor = h;
    fInfo.comp_info[0].v_samp_factor = v;
    for (int i = 1; i < 3; ++i) fInfo.comp_info[i].h_samp_factor = fInfo.comp_info[i].v_samp_factor = 1;
    if (file == JCS_YCCK) {
      fInfo.comp_info[3].h_samp_factor = h;
      fInfo.comp_info[3].v_samp_factor = v;
    }
  }
  fInfo.write_JFIF_header = opt.WriteJFIF;
  if (opt.WriteJFIF && file != JCS_YCbCr && file != JCS_GRAYSCALE) {
    // JFIF means YCbCr or gray to every decoder: RGB and CMYK files carry an Adobe marker with
    // their transform (0, or 2 for YCCK) instead.
    fInfo.write_JFIF_header = FALSE;
    fInfo.write_Adobe_marker = TRUE;
  }
  // Unit 1 is dots per inch, in 16-bit fields. Without both values, unit 0 with 1 : 1 states only
  // square pixels.
  if (opt.DpiX > 0 && opt.DpiY > 0) {
    fInfo.density_unit = 1;
    fInfo.X_density = (UINT16)std::min(opt.DpiX, 65535);
    fInfo.Y_density = (UINT16)std::min(opt.DpiY, 65535);
  } else {
    fInfo.density_unit = 0;
    fInfo.X_density = fInfo.Y_density = 1;
  }
  if (opt.Progressive) jpeg_simple_progression(&fInfo);
  return true;
}

// Writes a stream of tables alone, the counterpart of an Encode with WriteTables off. The size of
// 8 x 8 is nominal, as no pixels follow. Optimal Huffman tables depend on the image's data, so the
// standard ones are forced here.
bool TLXJpegEncoder::EncodeTables(const TLXJpegEncodeOptions& opt) {
  if (!fCreated) return false;
  const J_COLOR_SPACE file = fileSpace(opt.ColorSpace);
  const int comps = file == JCS_GRAYSCALE ? 1 : (file == JCS_CMYK || file == JCS_YCCK) ? 4 : 3;
  const J_COLOR_SPACE in = comps == 1 ? JCS_GRAYSCALE : comps == 4 ? JCS_CMYK : JCS_RGB;
  TLXJpegEncodeOptions o = opt;
  o.Progressive = false;
  o.OptimalHuffman = false;
  if (!setup(8, 8, in, comps, o)) return false;
  if (setjmp(fErr.jump)) return false;
  jpeg_write_tables(&fInfo);
  return true;
}

// libjpeg accepts extra segments only between jpeg_start_compress and the first row, hence this
// place. A payload over 65533 bytes does not fit, as the 16-bit length counts its own two bytes,
// and is left out.
bool TLXJpegEncoder::writeMarkers(const TLXJpegEncodeOptions& opt) {
  if (setjmp(fErr.jump)) return false;
  if (!opt.WriteTables) jpeg_suppress_tables(&fInfo, TRUE);
  jpeg_start_compress(&fInfo, opt.WriteTables ? TRUE : FALSE);
  if (opt.Markers) {
    const TLXMarkerList& m = *opt.Markers;
    for (int i = 0; i < m.Count(); ++i) {
      if (m.MarkerType(i) == 0xEE) continue;  // Adobe: libjpeg writes its own when needed
      if (m.MarkerLength(i) > 65533) continue;
      jpeg_write_marker(&fInfo, m.MarkerType(i), m.MarkerData(i).data(), (unsigned)m.MarkerLength(i));
    }
  }
  return true;
}

// One row of any format as blue, green, red (or CMYK when the encoder takes CMYK).
static void convertRow(TLXBitmap& bmp, const uint8_t* src, uint8_t* dst, J_COLOR_SPACE in) {
  const int w = bmp.Width();
  for (int x = 0; x < w; ++x) {
    TRGB c = LXPixelToRGB(bmp, src, x);
    if (in == JCS_CMYK) {
      TCMYK k = LXColorToCMYK(c);
      dst[x * 4] = k.c;
      dst[x * 4 + 1] = k.m;
      dst[x * 4 + 2] = k.y;
      dst[x * 4 + 3] = k.k;
    } else if (in == JCS_GRAYSCALE) {
      dst[x] = LXRGBToGray(c);
    } else {
      dst[x * 3] = c.b;
      dst[x * 3 + 1] = c.g;
      dst[x * 3 + 2] = c.r;
    }
  }
}

// The return value of jpeg_write_scanlines needs no check, because destEmpty never suspends and
// the row is taken. False comes from a libjpeg error or from the user stopping; Encode writes
// "aborted" when no message is there.
bool TLXJpegEncoder::writeRows(TLXBitmap& bmp, const TLXJpegEncodeOptions& opt, J_COLOR_SPACE in,
                               TProgressRec& progress, uint8_t* work) {
  if (setjmp(fErr.jump)) return false;
  const int h = bmp.Height();
  for (int y = 0; y < h; ++y) {
    uint8_t* src = static_cast<uint8_t*>(bmp.GetScanline(y));
    if (work) convertRow(bmp, src, work, in);
    JSAMPROW row = work ? work : src;
    jpeg_write_scanlines(&fInfo, &row, 1);
    if (progress.IsAborting()) return false;
    if (opt.ReportProgress && !progress.Report(y + 1)) return false;
  }
  return true;
}

// With optimal Huffman or progressive coding the entropy-coded data is written only in this call,
// so write errors can first show up here.
bool TLXJpegEncoder::finish() {
  if (setjmp(fErr.jump)) return false;
  jpeg_finish_compress(&fInfo);
  return true;
}

bool TLXJpegEncoder::Encode(TLXBitmap& bmp, const TLXJpegEncodeOptions& opt, TProgressRec& progress) {
  if (!fCreated) return false;
  fErr.progress = &progress;
  if (bmp.IsEmpty()) {
    std::strcpy(fErr.message, "empty bitmap");
    return false;
  }
  const J_COLOR_SPACE file = fileSpace(opt.ColorSpace);
  const TLXPixelFormat pf = bmp.PixelFormat();
  J_COLOR_SPACE in;
  int comps;
  bool direct;
  // direct means the bitmap's rows already have the layout libjpeg is told to expect and are
  // passed without a copy. A gray file from lx24RGB is direct too, since libjpeg reduces the
  // colours itself; other formats go through convertRow.
  if (file == JCS_CMYK || file == JCS_YCCK) {
    in = JCS_CMYK, comps = 4, direct = pf == lxCMYK;
  } else if (file == JCS_GRAYSCALE && pf != lx24RGB) {
    in = JCS_GRAYSCALE, comps = 1, direct = pf == lx8g;
  } else {
    in = JCS_EXT_BGR, comps = 3, direct = pf == lx24RGB;
  }
  std::vector<uint8_t> work;
  if (!direct) {
    try {
      work.resize((size_t)bmp.Width() * comps);
    } catch (const std::bad_alloc&) {
      std::strcpy(fErr.message, "out of memory");
      return false;
    }
  }
  // ICC chunks join the caller's segments; the list is sorted into the usual order.
  TLXMarkerList markers;
  if (opt.Markers) markers = *opt.Markers;
  if (!opt.ICCProfile.empty()) {
    std::vector<std::vector<uint8_t>> chunks;
    // 65519 bytes of profile and the 14-byte chunk header make 65533, the largest payload a
    // segment can hold.
    if (!LXJpegSplitICC(opt.ICCProfile, 65519, chunks)) {
      std::strcpy(fErr.message, "ICC profile too large for JPEG");
      return false;
    }
    // Goes backwards so that a deletion does not shift the indices still to be visited. Old ICC
    // segments must go, or a reader would find two sets of chunks.
    for (int i = markers.Count() - 1; i >= 0; --i)
      if (LXJpegIsICC(markers, i)) markers.DeleteMarker(i);
    for (auto& c : chunks) markers.AddMarker(0xE2, c.data(), c.size());
  }
  LXJpegSortMarkers(markers);
  TLXJpegEncodeOptions o = opt;
  o.Markers = &markers;
  if (!setup(bmp.Width(), bmp.Height(), in, comps, o)) return false;
  if (!writeMarkers(o)) return false;
  if (!writeRows(bmp, o, in, progress, work.empty() ? nullptr : work.data())) {
    if (!fErr.message[0]) std::strcpy(fErr.message, "aborted");
    jpeg_abort_compress(&fInfo);
    return false;
  }
  return finish();
}

// ---- ICC chunks, quality -------------------------------------------------------------------

bool LXJpegJoinICC(const TLXMarkerList& markers, std::vector<uint8_t>& profile) {
  // Bytes 12 and 13 of a chunk are its number, from 1, and the chunk count. Chunks are placed by
  // number, so 2 of 2 may come before 1 of 2; a duplicate, a gap or differing counts make the
  // result false. parts points into the marker list, which must not change meanwhile.
  profile.clear();
  int count = 0;
  const std::vector<uint8_t>* parts[256] = {nullptr};
  for (int i = 0; i < markers.Count(); ++i) {
    if (!LXJpegIsICC(markers, i) || markers.MarkerLength(i) < 14) continue;
    const auto& d = markers.MarkerData(i);
    const int seq = d[12], n = d[13];
    if (n == 0 || seq == 0 || seq > n) return false;
    if (count == 0) count = n;
    if (n != count || parts[seq]) return false;
    parts[seq] = &d;
  }
  if (count == 0) return false;
  size_t total = 0;
  for (int s = 1; s <= count; ++s) {
    if (!parts[s]) return false;
    total += parts[s]->size() - 14;
  }
  profile.reserve(total);
  for (int s = 1; s <= count; ++s) profile.insert(profile.end(), parts[s]->begin() + 14, parts[s]->end());
  return !profile.empty();
}

bool LXJpegSplitICC(const std::vector<uint8_t>& profile, size_t chunkSize, std::vector<std::vector<uint8_t>>& chunks) {
  chunks.clear();
  if (profile.empty() || chunkSize == 0) return false;
  // Rounds up: a profile of 150000 bytes in chunks of 65519 gives 3, the last with 18962 bytes.
  // The count is stored in one byte, hence the limit of 255.
  const size_t n = (profile.size() + chunkSize - 1) / chunkSize;
  if (n > 255) return false;
  for (size_t i = 0; i < n; ++i) {
    const size_t off = i * chunkSize, len = std::min(chunkSize, profile.size() - off);
    std::vector<uint8_t> c(14 + len);
    // Copies 12 bytes, the 11 letters and the terminating zero, which belongs to the signature.
    std::memcpy(c.data(), "ICC_PROFILE", 12);
    c[12] = uint8_t(i + 1);
    c[13] = uint8_t(n);
    std::memcpy(c.data() + 14, profile.data() + off, len);
    chunks.push_back(std::move(c));
  }
  return true;
}

int LXJpegQualityFromTable(const uint16_t* table) {
  // The IJG luminance table that quality scaling starts from (natural order).
  static const uint16_t kStd[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  double sumT = 0, sumS = 0;
  for (int i = 0; i < 64; ++i) {
    sumT += table[i];
    sumS += kStd[i];
  }
  if (sumT <= 0) return 0;
  // Reverses the IJG scaling, which uses 200 - 2q percent from quality 50 up and 5000 / q below. A
  // table with the standard sum gives 100 and so quality 50, half that sum gives 75, and four
  // times gives 12.5, rounded to 13. Only sums are compared, so the order of the entries does not
  // matter and a custom table gets just an estimate.
  const double scale = sumT * 100.0 / sumS;
  double q = scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
  // A table of 64 ones is the finest possible, but its ratio to the standard sum would come out
  // slightly below 100.
  if (sumT <= 64) q = 100;
  return std::clamp((int)(q + 0.5), 1, 100);
}
