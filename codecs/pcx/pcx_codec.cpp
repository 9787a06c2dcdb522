// The PCX and DCX entries of the codec table.
#include "codecs/codec_api.h"
#include "codecs/pcx/pcx.h"

// Fills two codec table entries and hands each to LXRegisterCodec: one for single PCX images and
// one for DCX files, which hold several PCX pages. Each entry pairs a Sniff test, which recognises
// the data from its first bytes, with the functions that read and write it. The DCX entry also
// carries the calls that count, insert, replace, delete, append and copy pages.
void LXRegisterPCXCodec() {
  TLXCodec c;
  c.FileType = fmtPCX;
  c.Name = "PaintBrush";
  c.Extensions = "PCX";
  c.StreamMagic = "PCX2";
  c.SniffPriority = 110;
  c.Sniff = [](const TLXSniffData& d) {
    constexpr uint8_t kManufacturer = 0x0A, kMaxVersion = 5;
    // "PCX" and a NUL: the older 4-byte stream header.
    return (d.Size > 4 && d.CStr(4) == "PCX") || (d.Size > 128 && d.At(0) == kManufacturer && d.At(1) <= kMaxVersion);
  };
  c.PrepareForWrite = [](TLXBitmap& b, TIOParams&) { LXPrepareAs1or24(b); };
  c.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return PCXReadImage(s, b, p, paramsOnly, pr, s.Remaining());
  };
  c.Write = PCXWriteImage;
  c.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(c);

  TLXCodec d;
  d.FileType = fmtDCX;
  d.Name = "Multipage PCX";
  d.Extensions = "DCX";
  d.Caps = lxcMultiFrameRead | lxcMultiFrameWrite;
  d.SniffPriority = 400;
  // The magic number, then page offsets that all lie inside the data.
  d.Sniff = [](const TLXSniffData& b) {
    constexpr uint32_t kDCXMagic = 987654321u;
    constexpr int64_t kMaxPages = 1024;
    if (b.LE32(0) != kDCXMagic) return false;
    const uint32_t first = b.LE32(4);
    if (first == 0 || first >= b.Size) return false;
    // Checks up to 1024 offsets, at bytes 4 to 4096; a zero ends the table. A table cut off by the
    // end of the sniffed data still passes, since Has stops the loop.
    for (int64_t o = 4; b.Has(o, 4) && o < 4 + 4 * kMaxPages; o += 4) {
      const uint32_t v = b.LE32(o);
      if (v == 0) break;
      if (v >= b.Size) return false;
    }
    return true;
  };
  d.Read = [](TLXStream& s, TLXBitmap& b, TIOParams& p, TProgressRec& pr, bool paramsOnly) {
    return DCXReadPage(s, b, p, paramsOnly, pr);
  };
  d.Write = LXDCXWrite;
  d.Count = DCXCountPages;
  d.WriteMulti = LXDCXWriteMulti;
  d.InsertFrame = DCXInsertPage;
  d.ReplaceFrame = DCXReplacePage;
  d.DeleteFrame = DCXDeletePage;
  d.AppendMulti = DCXAppendPages;
  d.CopyFrames = DCXCopyPages;
  d.Caps |= lxcHeaderOnlyRead;
  LXRegisterCodec(d);
}
