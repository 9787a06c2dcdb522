#include "codecs/heif/heif_api.h"
#include "platform/shared_library.h"

const TLXHeifApi* LXHeifApi(std::string* why) {
  return LXLazyTable<TLXHeifApi>(
      [](TLXHeifApi& api) -> std::string {
        std::string error;
        void* lib = LXOpenSharedLibrary({"libheif.so.1", "libheif.so"}, &error);
        if (!lib) return error;
#define LX_HEIF_BIND(f) LX_BIND_SYMBOL(lib, api, f, "libheif")
        LX_HEIF_FUNCTIONS(LX_HEIF_BIND)
#undef LX_HEIF_BIND
        return {};
      },
      why);
}
