// Writes seeds for the parameter-stream fuzz target: the parameters of real files (EXIF, XMP,
// IPTC, ICC profiles, DICOM tag trees, comments, palettes) in their stream form, one per input.
// Usage: lumivex_params_seeds OUTDIR FILE...
#include "io/lumivex_io.h"
#include "io/params_stream.h"
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTDIR FILE...\n", argv[0]);
    return 2;
  }
  int written = 0;
  for (int i = 2; i < argc; ++i) {
    TLumivexIO io;
    if (!io.ParamsFromFile(argv[i])) continue;
    const std::string out = std::string(argv[1]) + "/seed-" + std::to_string(i - 1);
    if (LXParamsSaveToFile(io.Params(), out)) ++written;
  }
  // The defaults too: every field at its starting value.
  TIOParams defaults;
  if (LXParamsSaveToFile(defaults, std::string(argv[1]) + "/seed-0")) ++written;
  std::printf("%d seeds\n", written);
  return written > 0 ? 0 : 1;
}
