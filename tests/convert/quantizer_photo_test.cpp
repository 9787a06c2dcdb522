// Colour reduction of real photographs: a quality floor for each method.
#include "codecs/quantizer/quantizer.h"
#include "model/bitmap.h"
#include "model/convert.h"
#include "model/convert_settings.h"
#include "test_images.h"
#include <gtest/gtest.h>

namespace {
struct Photo { const char* path; };
const Photo kPhotos[] = {{"jpeg/peacock.progressive.jpeg"}, {"jpeg/flower_exif.jpg"}, {"bench/harvesters.jpeg"}};
}  // namespace

TEST(QuantizerPhotos, PSNRFloorsAtEachPaletteSize) {
  int tested = 0;
  for (const auto& ph : kPhotos) {
    TLXBitmap b;
    // A photograph that cannot be loaded is passed over, and the others are still tested.
    if (!LoadPhoto(ph.path, b, 400)) continue;
    ++tested;
    SCOPED_TRACE(ph.path);
    // The floor falls with the palette size, since fewer colours leave a larger error in each
    // pixel.
    struct { int colors; double floor; } levels[] = {{256, 30}, {64, 25}, {16, 20}};
    for (auto l : levels) {
      TLXBitmap d;
      ASSERT_GT(LXQuantize(b, d, l.colors), 0);
      double plain = PSNR(b, d);
      EXPECT_GT(plain, l.floor) << l.colors << " colours";
      TLXQuantizeOptions o;
      o.Dither = true;
      ASSERT_GT(LXQuantize(b, d, l.colors, o), 0);
      // Dithering trades pixel accuracy for a better local average, so its PSNR is allowed to be 3
      // dB lower.
      EXPECT_GT(PSNR(b, d), l.floor - 3) << l.colors << " colours, dithered";
    }
    // Both methods at 256 colours through the conversion itself.
    for (int alg : {0, 1}) {
      // Selects the method through the shared settings, because LXConvertTo takes no argument for
      // it.
      LXConvertSettings().ColorReductionAlgorithm = alg;
      TLXBitmap p;
      ASSERT_TRUE(LXConvertTo(b, p, lx8p, lxThreshold));
      EXPECT_GT(PSNR(b, p), 30) << "method " << alg;
    }
    // Returns to the automatic choice for the tests that run after this one.
    LXConvertSettings().ColorReductionAlgorithm = -1;
  }
  // Without this, a run that loaded no photograph would be reported as passed.
  if (!tested) GTEST_SKIP() << "no photographs or no ImageMagick";
}
