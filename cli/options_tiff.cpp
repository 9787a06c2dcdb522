// TIFF options of `convert` and the TIFF details of `info`.
#include "cli/cli_options.h"
#include "codecs/codec_api.h"

// The names accepted here should stay in step with those regName returns at the end of the file,
// so that a compression shown to the user can be typed back as an option.
static const int regCompression = LXCliAddFormatOption(
    {"compression", {fmtTIFF}, "none|lzw|packbits|deflate|g3|g3-2d|g4|mh|jpeg",
     [](TIOParams& p, const std::string& v, std::string& err) {
       if (LXCliIEquals(v, "none") || LXCliIEquals(v, "uncompressed")) p.TIFF_Compression = ioTIFF_UNCOMPRESSED;
       else if (LXCliIEquals(v, "lzw")) p.TIFF_Compression = ioTIFF_LZW;
       else if (LXCliIEquals(v, "packbits")) p.TIFF_Compression = ioTIFF_PACKBITS;
       else if (LXCliIEquals(v, "deflate") || LXCliIEquals(v, "zip")) p.TIFF_Compression = ioTIFF_ZIP;
       else if (LXCliIEquals(v, "g3")) p.TIFF_Compression = ioTIFF_G3FAX1D;
       else if (LXCliIEquals(v, "g3-2d")) p.TIFF_Compression = ioTIFF_G3FAX2D;
       else if (LXCliIEquals(v, "g4")) p.TIFF_Compression = ioTIFF_G4FAX;
       else if (LXCliIEquals(v, "mh") || LXCliIEquals(v, "ccitt")) p.TIFF_Compression = ioTIFF_CCITT1D;
       else if (LXCliIEquals(v, "jpeg")) p.TIFF_Compression = ioTIFF_JPEG;
       else { err = "TIFF compression is none, lzw, packbits, deflate, g3, g3-2d, g4, mh or jpeg"; return false; }
       return true;
     }});

static const int regPredictor = LXCliAddFormatOption(
    {"predictor", {fmtTIFF}, "none|horizontal|float", [](TIOParams& p, const std::string& v, std::string& err) {
       // The stored numbers are the values of the TIFF Predictor tag, and they may be typed
       // directly: "2" and "horizontal" give the same result. Digits are compared as text, so "02"
       // is refused.
       if (LXCliIEquals(v, "none") || v == "1") p.TIFF_Predictor = 1;
       else if (LXCliIEquals(v, "horizontal") || v == "2") p.TIFF_Predictor = 2;
       else if (LXCliIEquals(v, "float") || v == "3") p.TIFF_Predictor = 3;
       else { err = "predictor is none, horizontal or float"; return false; }
       return true;
     }});

static const int regByteOrder = LXCliAddFormatOption(
    {"byte-order", {fmtTIFF}, "II|MM", [](TIOParams& p, const std::string& v, std::string& err) {
       // II and MM are the marks that open a TIFF file, for little-endian and big-endian data.
       if (LXCliIEquals(v, "II") || LXCliIEquals(v, "little")) p.TIFF_ByteOrder = ioLittleEndian;
       else if (LXCliIEquals(v, "MM") || LXCliIEquals(v, "big")) p.TIFF_ByteOrder = ioBigEndian;
       else { err = "byte order is II or MM"; return false; }
       return true;
     }});

static const int regBigTIFF = LXCliAddFormatOption(
    {"bigtiff", {fmtTIFF}, "", [](TIOParams& p, const std::string&, std::string&) {
       // The value is ignored: naming the option sets the flag, and nothing in this handler clears
       // it.
       p.TIFF_BigTIFF = true;
       return true;
     }, false});

static const int regName = LXCliAddCompressionName(fmtTIFF, [](const TIOParams& p) -> std::string {
  switch (p.TIFF_Compression) {
    case ioTIFF_UNCOMPRESSED: return "none";
    case ioTIFF_CCITT1D: return "mh";
    case ioTIFF_G3FAX1D: return "g3";
    case ioTIFF_G3FAX2D: return "g3-2d";
    case ioTIFF_G4FAX: return "g4";
    case ioTIFF_LZW: return "lzw";
    // A file can carry this coding, but the compression option has no such name, so it serves only
    // for display. The same goes for adobe-deflate and unknown below.
    case ioTIFF_OLDJPEG: return "old-jpeg";
    case ioTIFF_JPEG: return "jpeg";
    case ioTIFF_PACKBITS: return "packbits";
    case ioTIFF_ZIP: return "deflate";
    case ioTIFF_DEFLATE: return "adobe-deflate";
    default: return "unknown";
  }
});
