/*
 * Turns two PNG byte arrays linked into the program into bitmaps and hands out references to them.
 * The function-local statics own the bitmaps, so callers must not free them.
 */
#include "mview/builtin_pictures.h"
#include "codecs/png/png_codec.h"
#include "model/ioparams.h"
#include "platform/stream.h"
#include <atomic>
#include <cstddef>
#include <memory>

extern const unsigned char kLXPicture_loading[];
extern const size_t kLXPicture_loading_size;
extern const unsigned char kLXPicture_missing[];
extern const size_t kLXPicture_missing_size;

namespace {
std::unique_ptr<TLXBitmap> Decode(const unsigned char* data, size_t size) {
  auto b = std::make_unique<TLXBitmap>();
  TLXMemoryStream s(data, (int64_t)size);
  TIOParams params;
  std::atomic<bool> aborting{false};
  TProgressRec pr;
  pr.Aborting = &aborting;
  // The reader gets a local abort flag that nothing here sets. A failed read is freed, so callers
  // see an empty bitmap and not a partly decoded one.
  if (!PNGReadImage(s, *b, params, pr, false) || aborting.load()) b->FreeImage();
  return b;
}
}  // namespace

const TLXBitmap& LXBuiltinPicture(TLXBuiltinPicture which) {
  // Both made on first use (thread-safe), read only afterwards.
  static const std::unique_ptr<TLXBitmap> loading = Decode(kLXPicture_loading, kLXPicture_loading_size);
  static const std::unique_ptr<TLXBitmap> missing = Decode(kLXPicture_missing, kLXPicture_missing_size);
  return which == lxbpMissing ? *missing : *loading;
}
