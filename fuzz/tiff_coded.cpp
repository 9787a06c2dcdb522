// Fuzz target: reading TIFF pages as their coded strips, and storing them in a PDF. What the
// reader hands over must be bounded by the input, and the PDF writer must take whatever it
// accepts.
#include "codecs/pdf/pdf_builder.h"
#include "codecs/tiff/tiff_coded.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLXMemoryStream s(data, (int64_t)size);
  for (int page = 0; page < 16; ++page) {
    TLXCodedImage c;
    s.SetPosition(0);
    if (!LXTIFFReadCoded(s, page, c)) continue;
    // Strips gain a few bytes where they are joined, JPEG strips their tables: a bounded
    // growth, never what a header claims.
    if (c.Kind != TLXCodedImage::lxcJPEG && c.Data.size() > 2 * size + 64) std::abort();
    TIOParams p;
    if (!TLXPDFBuilder::CanKeepCoded(c, p)) std::abort();
    try {
      TLXPDFBuilder b;
      TLXMemoryStream out;
      b.StreamTo(out);
      b.AddPageWithCoded(c, p);
      b.SaveToStream(out);
    } catch (const std::exception&) {
      std::abort();  // accepted data must be writable
    }
  }
  return 0;
}
