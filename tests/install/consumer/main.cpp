// Prints the number of frames of each file and the size of its first one.
#include "io/file_formats.h"
#include "io/lumivex_io.h"
#include <cstdio>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    TLumivexIO io;
    if (!io.LoadFromFile(argv[i])) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      return 1;
    }
    std::printf("%d %dx%d\n", FileFrameCount(argv[i]), io.Bitmap().Width(), io.Bitmap().Height());
  }
  return 0;
}
