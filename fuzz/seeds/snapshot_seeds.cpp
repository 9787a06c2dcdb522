// Writes seed snapshots for the snapshot fuzz target into the folder given: views and
// containers with a few small images of several pixel formats, with and without the display
// thumbnails, parameters and compression.
#include "fuzz/snapshot_host.h"
#include <cstdio>
#include <string>

// Builds one view with five small images and an entry without pixels, paints it once, then saves
// it under every combination of the options. Each successful save adds one to n.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  LXFuzzHost host;
  TLumivexMView view(host);
  view.SetImageCacheUseDisk(false);
  const TLXPixelFormat formats[] = {lx24RGB, lx8g, lx8p, lx1g, lx32RGB};
  for (int i = 0; i < 5; ++i) {
    // Sizes grow with the index, from 3 x 2 to 7 x 6, so each format gets its own. The 1-bit image
    // is 6 x 5, which leaves unused bits at the end of its rows.
    TLXBitmap b(3 + i, 2 + i, formats[i]);
    b.Fill(TRGBA{uint8_t(40 * i), 20, 200, 255});
    // Only the palette image gets an alpha channel.
    if (i == 2) b.AlphaChannel()->Fill(90);
    view.AppendImage(b);
    view.SetImageFileName(i, "f" + std::to_string(i) + ".gif");
    view.SetImageTopText(i, "t" + std::to_string(i));
    // Tags run from -2 to 2, so negative values and zero are stored as well.
    view.SetImageTag(i, i - 2);
    view.LXMBitmap().Params(i)->JPEG_Quality = 60 + i;
  }
  view.AppendImage();  // an entry without pixels
  view.Entry(1)->userDict = std::make_unique<TLXDictionary>();
  view.Entry(1)->userDict->Insert("key", "value");
  // Display thumbnails for the cache store.
  struct NullCanvas : Canvas {
    void FillRect(const TLXRect&, TColor) override {}
    void FillRoundRect(const TLXRect&, int, TColor) override {}
    void Frame(const TLXRect&, TColor) override {}
    void RoundFrame(const TLXRect&, int, TColor, int) override {}
    void Hatch(const TLXRect&, TLXBackgroundStyle, TColor, TColor) override {}
    void Gradient(const TLXRect&, TColor, TColor, TLXGradientDir) override {}
    void Line(int, int, int, int, TColor) override {}
    void AlphaFill(const TLXRect&, TColor, int) override {}
    void DrawImage(const TLXImageRef&, const TLXRect&, bool) override {}
    void DrawText(int, int, const std::string&, const TLXFont&, TColor) override {}
    void SetClip(const TLXRect&) override {}
    void ClearClip() override {}
    void CheckBox(const TLXRect&, bool, bool) override {}
    void FocusRect(const TLXRect&) override {}
  } canvas;
  view.SetThumbnailSize(24, 24);
  // Has to come before the saves, or the snapshots would lack what painting produces. The canvas
  // discards all drawing.
  view.Paint(canvas, TLXRect{0, 0, 320, 240});
  int n = 0;
  // The three digits in the name are the switches in order: seed-view-101 has cache and parameters
  // but no compression.
  for (int cache = 0; cache < 2; ++cache)
    for (int packed = 0; packed < 2; ++packed)
      for (int params = 0; params < 2; ++params)
        n += view.SaveSnapshot(dir + "/seed-view-" + std::to_string(cache) + std::to_string(packed) +
                                   std::to_string(params) + ".snp",
                               cache, packed, params);
  // 0 to 3 covers both settings of the two lowest option bits.
  for (int options = 0; options < 4; ++options)
    n += view.LXMBitmap().SaveSnapshot(dir + "/seed-list-" + std::to_string(options) + ".snp", options);
  std::printf("%d seeds\n", n);
  // Eight view snapshots and four list snapshots; a single failed save makes the exit code 1.
  return n == 12 ? 0 : 1;
}
