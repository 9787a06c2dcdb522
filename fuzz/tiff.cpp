// Fuzz target: the TIFF reader, every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtTIFF)
