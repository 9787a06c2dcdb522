#include "codecs/codec_api.h"
#include <mutex>

void LXRegisterBuiltinCodecs();  // generated: calls every codec's registration function
void LXInstallQuantizer();       // codecs/quantizer: the palette builder of conversions to lx8p

// Any program that uses the codecs reduces colours with TLXQuantizer, even before
// it looks up its first codec.
static const bool kQuantizerInstalled = (LXInstallQuantizer(), true);

static std::vector<TLXCodec>& table() {
  static std::vector<TLXCodec> t;
  return t;
}

static void ensureRegistered() {
  static std::once_flag once;
  std::call_once(once, [] { LXRegisterBuiltinCodecs(); });
}

void LXRegisterCodec(const TLXCodec& codec) {
  for (auto& c : table())
    if (c.FileType == codec.FileType) { c = codec; return; }
  table().push_back(codec);
}

const TLXCodec* LXFindCodec(TIOFileType type) {
  ensureRegistered();
  for (auto& c : table())
    if (c.FileType == type) return &c;
  return nullptr;
}

const std::vector<TLXCodec>& LXCodecs() {
  ensureRegistered();
  return table();
}
