// Fuzz target: the JPEG reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtJPEG)
