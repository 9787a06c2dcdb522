// Loading and saving single entries through the single-image engine.
#include "io/lumivex_io.h"
#include "model/container/multibitmap.h"

namespace {
bool isURL(const std::string& s) {
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0 || s.rfind("ftp://", 0) == 0;
}
}  // namespace

bool TLXCustomMultiBitmap::LoadOne(const std::string* fileName, TLXStream* stream, int sourceImageIndex,
                                   TIOFileType format, TColor background, TLXBitmap& bmp, TIOParams& params) {
  try {
    TLumivexIO io;
    io.AttachLXBitmap(&bmp);
    io.Params().ImageIndex = sourceImageIndex;
    bool ok;
    if (stream) ok = io.LoadFromStream(*stream, format);
    else if (isURL(*fileName)) ok = io.LoadFromURL(*fileName);
    else if (format) ok = io.LoadFromFileFormat(*fileName, format);
    else ok = io.LoadFromFileAuto(*fileName);
    if (!ok || io.Aborting() || bmp.IsEmpty()) return false;
    params.Assign(io.Params());
    io.AttachLXBitmap(nullptr);
    return true;
  } catch (...) {
    return false;
  }
}

bool TLXCustomMultiBitmap::GetImageToFile(int idx, const std::string& fileName, TIOParams* ioParams) {
  TLXBitmap* b = GetTLXBitmap(idx);
  if (!b) throw ELXException("Bitmap is unavailable");
  TLumivexIO io;
  if (ioParams) io.Params().Assign(*ioParams);
  else if (fParamsEnabled) io.Params().Assign(*Params(idx));
  io.AttachLXBitmap(b);
  bool ok = io.SaveToFile(fileName, 0);
  io.AttachLXBitmap(nullptr);
  ReleaseBitmap(idx, false);
  return ok;
}

bool TLXCustomMultiBitmap::GetImageToStream(int idx, TLXStream& stream, TIOFileType format, TIOParams* ioParams) {
  TLXBitmap* b = GetTLXBitmap(idx);
  if (!b) throw ELXException("Bitmap is unavailable");
  TLumivexIO io;
  if (ioParams) io.Params().Assign(*ioParams);
  else if (fParamsEnabled) io.Params().Assign(*Params(idx));
  io.AttachLXBitmap(b);
  bool ok = io.SaveToStream(stream, format);
  io.AttachLXBitmap(nullptr);
  ReleaseBitmap(idx, false);
  return ok;
}
