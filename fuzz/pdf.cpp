// Fuzz target: the PDF reader (pages drawn by poppler), every frame.
#include "fuzz/fuzz_common.h"
LX_FUZZ_TARGET(fmtPDF)
