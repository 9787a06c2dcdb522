#include "codecs/codec_api.h"
#include <algorithm>
#include <mutex>
#include <new>
#include <string>

void LXRegisterBuiltinCodecs();  // generated: calls every codec's registration function
void LXInstallQuantizer();       // codecs/quantizer: the palette builder of conversions to lx8p

// Any program that uses the codecs reduces colours with TLXQuantizer, even before
// it looks up its first codec.
static const bool kQuantizerInstalled = (LXInstallQuantizer(), true);

static std::deque<TLXCodec>& table() {
  static std::deque<TLXCodec> t;
  return t;
}

static void ensureRegistered() {
  static std::once_flag once;
  std::call_once(once, [] { LXRegisterBuiltinCodecs(); });
}

// Every read runs under the load budget, so what a reader allocates from a file's claims is
// bounded even where the reader's own checks let it through.
static TLXCodec withLoadBudget(const TLXCodec& codec) {
  TLXCodec c = codec;
  if (!c.Read) return c;
  c.Read = [inner = codec.Read](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    const int64_t limit = LXGlobalSettings().Limits.MaxLoadBytes;
    TLXLoadBudget budget(limit > 0 ? (uint64_t)limit : UINT64_MAX);
    bool ok;
    try {
      ok = inner(s, b, p, pr, paramsOnly);
    } catch (const std::bad_alloc&) {
      ok = false;
      pr.Fail("out of memory", TLXResult::NoMemory);
    }
    if (budget.Exceeded()) {
      const std::string why = "the image needs more memory than one load may take (" +
                              std::to_string(budget.Limit() >> 20) + " MiB)";
      pr.Abort();
      if (pr.ErrorText) *pr.ErrorText = why;
      if (pr.Result) *pr.Result = TLXResult::NoMemory;
      return false;
    }
    return ok;
  };
  return c;
}

// A format has one content test: where the entry has a sniffer, the stream test is that
// sniffer over the stream's first bytes, so detection and the codec never disagree.
static TLXCodec withSnifferAsTry(TLXCodec c) {
  if (c.Sniff) c.Try = [sniff = c.Sniff](TLXStream& s) { return LXSniffStream(s, sniff); };
  return c;
}

bool LXSniffStream(TLXStream& s, const TLXSniffer& sniff) {
  const int64_t start = s.Position();
  const int64_t size = s.Size() - start;
  if (size <= 0) return false;
  std::vector<uint8_t> buf((size_t)std::min(size, kLXSniffPrefix));
  const int64_t n = std::max<int64_t>(0, s.Read(buf.data(), (int64_t)buf.size()));
  const TLXSniffData d{{std::span<const uint8_t>(buf.data(), (size_t)n)}, size, &s, start};
  return sniff(d);
}

void LXRegisterCodec(const TLXCodec& codec) {
  const TLXCodec entry = withLoadBudget(withSnifferAsTry(codec));
  for (auto& c : table())
    if (c.FileType == codec.FileType) { c = entry; return; }
  table().push_back(entry);
}

const TLXCodec* LXFindCodec(TIOFileType type) {
  ensureRegistered();
  for (auto& c : table())
    if (c.FileType == type) return &c;
  return nullptr;
}

const std::deque<TLXCodec>& LXCodecs() {
  ensureRegistered();
  return table();
}

void LXPrepareAs1or24(TLXBitmap& bmp) {
  const TLXPixelFormat pf = bmp.PixelFormat();
  if (pf != lx1g && pf != lx24RGB) bmp.SetPixelFormat(lx24RGB);
}
