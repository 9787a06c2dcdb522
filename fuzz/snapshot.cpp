// Fuzz target: the view snapshot and container snapshot readers (stores, entry records,
// parameters, zlib bodies). A loaded view is saved again, so that whatever a reader accepts is
// also consistent enough to be written.
#include "fuzz/snapshot_host.h"
#include "model/global_settings.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = [] {
    auto& l = LXGlobalSettings().Limits;
    l.MaxPixels = 4 * 1024 * 1024;
    l.MaxWidth = l.MaxHeight = 1 << 14;
    return true;
  }();
  (void)limited;
  static LXFuzzHost host;
  {
    TLumivexMView view(host);
    view.SetImageCacheUseDisk(false);
    TLXMemoryStream s(data, (int64_t)size);
    if (view.LoadSnapshotEx(s, 100) || (s.SetPosition(0), view.LoadSnapshotEx(s, 7))) {
      TLXMemoryStream out;
      view.SaveSnapshot(out, true, false, true);
      for (int i = 0; i < view.ImageCount() && i < 8; ++i) {
        TLXBitmap b;
        if (TLXImageInfo* e = view.Entry(i); e && e->image) view.LXMBitmap().ImageList().CopyToLXBitmap(e->image, b);
      }
    }
  }
  {
    TLXMultiBitmap mb(false);
    TLXMemoryStream s(data, (int64_t)size);
    if (mb.LoadSnapshot(s)) {
      TLXMemoryStream out;
      mb.SaveSnapshot(out, lxssoSaveIOParams);
    }
  }
  return 0;
}
