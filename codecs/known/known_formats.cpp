// Formats the engine knows by name, extension and content although no codec of this build
// decodes them: the registry lists them (a plug-in or the application may handle them), the
// save side maps their extensions, and detection names them rather than mistaking them for
// something else.
#include "codecs/codec_api.h"
#include "codecs/common/sniff_tiff.h"

namespace {

TLXCodec entry(TIOFileType id, const char* name, const char* ext, uint32_t caps = 0) {
  TLXCodec c;
  c.FileType = id;
  c.Name = name;
  c.Extensions = ext;
  c.Caps = caps;
  return c;
}

// The standard header (type 1, a header of 9 words), after a placeable header where its key
// says there is one.
bool metafile(const TLXSniffData& b) {
  constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
  constexpr int64_t kPlaceableSize = 22;
  constexpr uint16_t kHeaderWords = 9;
  const int64_t o = b.LE32(0) == kPlaceableKey ? kPlaceableSize : 0;
  return b.Has(o, 4) && b.LE16(o) == 1 && b.LE16(o + 2) == kHeaderWords;
}

}  // namespace

void LXRegisterKnownFormats() {
  LXRegisterCodec(entry(fmtBMPRAW, "Raw Bitmap", ""));

  TLXCodec wmf = entry(fmtWMF, "Windows Metafile", "WMF");
  wmf.SniffPriority = 410;
  wmf.Sniff = metafile;
  LXRegisterCodec(wmf);

  TLXCodec emf = entry(fmtEMF, "Enhanced Metafile", "EMF");
  emf.SniffPriority = 420;
  // Record type 1 (the header) with the " EMF" signature.
  emf.Sniff = [](const TLXSniffData& b) { return b.LE32(0) == 1 && b.Eq(40, " EMF"); };
  LXRegisterCodec(emf);

  // Vector objects are not found by content: this build has no vector support.
  LXRegisterCodec(entry(fmtLXV, "Vector Objects File", "LXV"));
  LXRegisterCodec(entry(fmtALL, "Vector Advanced File", "ALL"));

  TLXCodec lyr = entry(fmtLYR, "Lumivex Layers", "LXN;LUMIVEX;LYR", lxcNoImageNeeded);
  lyr.CaptionExtensions = 2;
  lyr.SniffPriority = 450;
  lyr.Sniff = [](const TLXSniffData& b) { return b.Eq(0, "LUMIVEXLAYERS") && (int32_t)b.LE32(13) > 0; };
  LXRegisterCodec(lyr);

  // HD Photo: a little-endian TIFF-like shell (its own magic number) with its image tags.
  TLXCodec hdp = entry(fmtHDP, "Microsoft HD Photo", "HDP;WDP;JXR", lxcUnlisted);
  hdp.CaptionExtensions = 2;
  hdp.SniffPriority = 200;
  hdp.Sniff = [](const TLXSniffData& d) {
    TLXTIFFIFDReader ifd;
    if (d.Size <= 8 || !d.Eq(0, "II") || !LXSniffTIFFDirectory(d, true, ifd)) return false;
    for (uint16_t tag : {kTagHDPImageWidth, kTagHDPImageHeight, kTagHDPPixelFormat, kTagHDPImageOffset, kTagHDPImageByteCount})
      if (!ifd.Has(tag)) return false;
    return true;
  };
  LXRegisterCodec(hdp);

  // Known to the save side by extension only, for the engines that may take them.
  LXRegisterCodec(entry(fmtDDS, "DirectDraw Surface", "DDS", lxcUnlisted | lxcMultiFrameRead));
  LXRegisterCodec(entry(fmtArchive, "Zip Archive", "7Z;TAR;ZIP;ZIPX;BZIP2;BZ2;GZIP;CAB;RAR;EPUB;ISO;CHM;LZH",
                        lxcUnlisted | lxcMultiFrameRead));
}
