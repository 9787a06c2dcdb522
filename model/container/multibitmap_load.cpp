// Loading and saving single entries through the single-image engine.
#include "io/file_formats.h"
#include "io/lumivex_io.h"
#include "io/lumivex_mio.h"
#include "model/container/multibitmap.h"

namespace {
// Moves images between the container and files, streams or memory buffers. Single entries go
// through a local TLumivexIO that works on an attached bitmap, while whole lists go through a
// TLumivexMIO built on the container itself. Loading a whole list ends with Update, whatever the
// result.
bool isURL(const std::string& s) {
  // A search limited to position 0 makes this a case-sensitive prefix test.
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0 || s.rfind("ftp://", 0) == 0;
}
}  // namespace

// A stream takes precedence over the file name, and a URL is loaded without regard to format.
// Failure, abort, an empty bitmap and any exception all come back as false; params is assigned
// only after a good load, but bmp may already have changed.
bool TLXCustomMultiBitmap::LoadOne(const std::string* fileName, TLXStream* stream, int sourceImageIndex,
                                   TIOFileType format, TColor background, TLXBitmap& bmp, TIOParams& params) {
  try {
    TLumivexIO io;
    io.AttachLXBitmap(&bmp);
    // Must be set before loading, as it selects the frame to read.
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
  // The caller's parameters win, then the entry's own if parameters are enabled; otherwise the
  // engine keeps its defaults.
  if (ioParams) io.Params().Assign(*ioParams);
  else if (fParamsEnabled) io.Params().Assign(*Params(idx));
  io.AttachLXBitmap(b);
  bool ok = io.SaveToFile(fileName, 0);
  io.AttachLXBitmap(nullptr);
  // Saving only reads the pixels, so the loan is returned without storing them again.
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

bool TLXCustomMultiBitmap::LoadFromFile(const std::string& fileName, bool checkUnknown, bool onDemand) {
  if (onDemand) {
    // Frames are inserted from index 0, ahead of any existing entries. A three-frame "a.tif"
    // yields "a.tif::0" to "a.tif::2"; a count of 0 adds nothing and returns false.
    const int n = FileFrameCount(fileName);
    for (int i = 0; i < n; ++i) {
      InsertImage(i);
      SetImageFileName(i, fileName + "::" + std::to_string(i));
    }
    Update();
    return n > 0;
  }
  TLumivexMIO mio(this);
  mio.AutoAdjustDPI = LXGlobalSettings().AutoAdjustDPI;
  mio.OnProgress = OnProgress;
  bool ok = mio.LoadFromFile(fileName, checkUnknown);
  Update();
  return ok;
}

bool TLXCustomMultiBitmap::LoadFromStream(TLXStream& s, TIOFileType format) {
  TLumivexMIO mio(this);
  mio.OnProgress = OnProgress;
  bool ok = mio.LoadFromStream(s, format);
  Update();
  return ok;
}

bool TLXCustomMultiBitmap::LoadFromBuffer(const void* buffer, int64_t size, TIOFileType format) {
  TLumivexMIO mio(this);
  mio.OnProgress = OnProgress;
  bool ok = mio.LoadFromBuffer(buffer, size, format);
  Update();
  return ok;
}

bool TLXCustomMultiBitmap::SaveToFile(const std::string& fileName, TIOFileType format) {
  TLumivexMIO mio(this);
  mio.OnProgress = OnProgress;
  mio.SaveToFile(fileName, format, false);
  // The result reflects only the engine's abort flag.
  return !mio.Aborting();
}

bool TLXCustomMultiBitmap::SaveToStream(TLXStream& s, TIOFileType format) {
  TLumivexMIO mio(this);
  mio.OnProgress = OnProgress;
  mio.SaveToStream(s, format, false);
  return !mio.Aborting();
}
