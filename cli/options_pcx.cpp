// PCX and DCX options of `convert` and their details in `info`.
#include "cli/cli_options.h"
#include "codecs/codec_api.h"

namespace {

// The constant exists for its initializer, which registers the option during static
// initialization. A value that matches no name sets err and leaves p as it was.
const int regCompression = LXCliAddFormatOption(
    {"compression", {fmtPCX, fmtDCX}, "none|rle", [](TIOParams& p, const std::string& v, std::string& err) {
       if (LXCliIEquals(v, "none") || LXCliIEquals(v, "uncompressed")) p.PCX_Compression = ioPCX_UNCOMPRESSED;
       else if (LXCliIEquals(v, "rle")) p.PCX_Compression = ioPCX_RLE;
       else { err = "PCX compression is none or rle"; return false; }
       return true;
     }});

// Anything other than ioPCX_RLE is reported as none; both formats share the one PCX_Compression
// field.
std::string describe(const TIOParams& p) { return p.PCX_Compression == ioPCX_RLE ? "rle" : "none"; }
const int regName = LXCliAddCompressionName(fmtPCX, describe);
const int regName2 = LXCliAddCompressionName(fmtDCX, describe);

}  // namespace
