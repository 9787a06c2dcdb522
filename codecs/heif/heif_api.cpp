#include "codecs/heif/heif_api.h"
#include "platform/shared_library.h"
#include <mutex>

const TLXHeifApi* LXHeifApi(std::string* why) {
  static TLXHeifApi api;
  static std::string error;
  static bool ok = false;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = LXOpenSharedLibrary({"libheif.so.1", "libheif.so"}, &error);
    if (!lib) return;
#define LX_HEIF_BIND(f)                                                      \
  api.f = reinterpret_cast<decltype(&::f)>(LXSharedLibrarySymbol(lib, #f));  \
  if (!api.f) { error = "libheif lacks " #f; return; }
    LX_HEIF_FUNCTIONS(LX_HEIF_BIND)
#undef LX_HEIF_BIND
    ok = true;
  });
  if (!ok && why) *why = error;
  return ok ? &api : nullptr;
}
