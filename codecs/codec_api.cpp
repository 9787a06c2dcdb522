#include "codecs/codec_api.h"
#include <mutex>

void LXRegisterBuiltinCodecs();  // generated: calls every codec's registration function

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
