/*
 * Turns sizes claimed by a GIF into a verdict before memory is reserved for them. The bool checks
 * and the TLXResult functions test in the same order: no pixels, then the pixel limit, then the
 * bound on what the data can produce. Frames and canvases share that arithmetic and differ in the
 * message and in which byte count the caller passes.
 */
#include "codecs/gif/gif_limits.h"
#include "model/global_settings.h"

namespace {

// At most 4 codes of at most 4096 bytes per data byte.
bool tooShort(int64_t w, int64_t h, int64_t bytes) { return w * h > (bytes + 1) * 4 * 4096; }

TLXResult sizeResult(int64_t w, int64_t h, int64_t bytes) {
  if (w <= 0 || h <= 0) return TLXResult::Invalid;
  if (!LXCheckImageSize(w, h)) return TLXResult::NoMemory;
  // Comes last, so w * h is formed only for sizes LXCheckImageSize accepted. With 0 bytes the
  // bound is 16384 pixels: 128 × 128 passes, 129 × 128 is Incomplete.
  return tooShort(w, h, bytes) ? TLXResult::Incomplete : TLXResult::Ok;
}

bool withinLimit(int64_t w, int64_t h, std::string* why) {
  if (w <= 0 || h <= 0) { if (why) *why = "GIF image has no pixels"; return false; }
  return LXCheckImageSize(w, h, why);
}

}  // namespace

bool LXGIFCheckFrame(int64_t width, int64_t height, int64_t dataBytes, std::string* why) {
  if (!withinLimit(width, height, why)) return false;
  if (tooShort(width, height, dataBytes)) {
    if (why) *why = "GIF frame data are far too short for the frame size";
    return false;
  }
  return true;
}

bool LXGIFCheckCanvas(int64_t width, int64_t height, int64_t fileBytes, std::string* why) {
  if (!withinLimit(width, height, why)) return false;
  if (tooShort(width, height, fileBytes)) {
    if (why) *why = "GIF file far too short for its screen size";
    return false;
  }
  return true;
}

TLXResult LXGIFFrameResult(int64_t width, int64_t height, int64_t dataBytes) { return sizeResult(width, height, dataBytes); }
TLXResult LXGIFCanvasResult(int64_t width, int64_t height, int64_t fileBytes) { return sizeResult(width, height, fileBytes); }
