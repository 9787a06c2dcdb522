// Fuzz target: the SVG reader (librsvg).
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtSVG)
