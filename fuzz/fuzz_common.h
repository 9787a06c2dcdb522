#pragma once
// Shared body of the reader fuzz targets: decode every frame of the input through one codec,
// under the tool's own limits (image size, pixel count, the per-load memory budget), so that a
// file which makes a reader allocate far more than its data can fill shows up as a finding of
// libFuzzer's -rss_limit_mb / -malloc_limit_mb rather than passing unnoticed.
#include "codecs/codec_api.h"
#include "model/global_settings.h"
#include <cstddef>
#include <cstdint>
#include <exception>

// Frames decoded per input: enough to reach the composition and chain paths of multi-frame
// formats while each run stays short.
constexpr int kFuzzMaxFrames = 16;

inline int LXFuzzDecodeAll(TIOFileType fmt, const uint8_t* data, size_t size) {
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
