#include "codecs/svg/svg_api.h"
#include "platform/shared_library.h"

const TLXSvgApi* LXSvgApi(std::string* why) {
  return LXLazyTable<TLXSvgApi>(
      [](TLXSvgApi& api) -> std::string {
        std::string error;
        void* lib = LXOpenSharedLibrary({"librsvg-2.so.2", "librsvg-2.so"}, &error);
        if (!lib) return error;
#define LX_SVG_BIND(f) LX_BIND_SYMBOL(lib, api, f, "librsvg")
        LX_SVG_FUNCTIONS(LX_SVG_BIND)
#undef LX_SVG_BIND
        return {};
      },
      why);
}
