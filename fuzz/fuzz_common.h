#pragma once
// Shared body of the reader fuzz targets: decode every frame of the input through one codec,
// under the limits mature harnesses use (small images only, a bounded number of frames).
#include "codecs/codec_api.h"
#include "model/global_settings.h"
#include <cstddef>
#include <cstdint>
#include <exception>

constexpr int64_t kFuzzMaxPixels = 4 * 1024 * 1024;
constexpr int kFuzzMaxFrames = 16;

inline int LXFuzzDecodeAll(TIOFileType fmt, const uint8_t* data, size_t size) {
  static const bool limited = [] {
    // The same policy every reader applies, with small limits so each run stays fast.
    auto& l = LXGlobalSettings().Limits;
    l.MaxPixels = kFuzzMaxPixels;
    l.MaxWidth = l.MaxHeight = 1 << 14;
    l.MaxFrames = 1 << 12;
    return true;
  }();
  (void)limited;
  const TLXCodec* c = LXFindCodec(fmt);
  if (!c || !c->Read) return 0;
  try {
    TLXMemoryStream s(data, (int64_t)size);
    if (c->Try) { (void)c->Try(s); s.SetPosition(0); }
    int frames = 1;
    if (c->Count) { frames = c->Count(s); s.SetPosition(0); }
    if (frames < 1) frames = 1;
    if (frames > kFuzzMaxFrames) frames = kFuzzMaxFrames;
    for (int i = 0; i < frames; ++i) {
      TIOParams p;
      p.ImageIndex = i;
      TLXBitmap b;
      TLXLocalProgress pr;
      s.SetPosition(0);
      c->Read(s, b, p, pr.rec, true);
      if ((int64_t)p.Width * p.Height > kFuzzMaxPixels || p.Width < 0 || p.Height < 0) continue;
      TIOParams q;
      q.ImageIndex = i;
      TLXLocalProgress pr2;
      s.SetPosition(0);
      c->Read(s, b, q, pr2.rec, false);
      if (i == 0) {
        // Once more turned upright by the file's orientation tag (JPEG and TIFF honour it).
        TIOParams o;
        o.SetEnableAdjustOrientation(true);
        TLXLocalProgress pr3;
        s.SetPosition(0);
        c->Read(s, b, o, pr3.rec, false);
      }
    }
  } catch (const std::bad_alloc&) {
    // The I/O components turn allocation failures into a failed load; so does the harness.
  }
  return 0;
}

#define LX_FUZZ_TARGET(fmt) \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return LXFuzzDecodeAll(fmt, data, size); }
