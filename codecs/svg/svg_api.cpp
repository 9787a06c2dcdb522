#include "codecs/svg/svg_api.h"
#include "platform/shared_library.h"
#include <mutex>

const TLXSvgApi* LXSvgApi(std::string* why) {
  static TLXSvgApi api;
  static std::string error;
  static bool ok = false;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = LXOpenSharedLibrary({"librsvg-2.so.2", "librsvg-2.so"}, &error);
    if (!lib) return;
#define LX_SVG_BIND(f)                                                                  \
  api.f = reinterpret_cast<decltype(&::f)>(LXSharedLibrarySymbol(lib, #f));             \
  if (!api.f) { error = "librsvg lacks " #f; return; }
    LX_SVG_FUNCTIONS(LX_SVG_BIND)
#undef LX_SVG_BIND
    ok = true;
  });
  if (!ok && why) *why = error;
  return ok ? &api : nullptr;
}
