// TLumivexIO: load and save of one image.
#include "io/lumivex_io.h"
#include "io/io_streams.h"
#include "io/io_worker.h"
#include "io/safe_save.h"
#include "io/save_depth.h"
#include "codecs/common/exif.h"
#include "model/convert.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

// True for anything stat can reach, directories included; a stat that fails for another reason,
// such as missing access rights, also reads as absent.
bool fileExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// "name::N" names frame N of name, but only when the whole name is not a file itself.
bool splitFrameSuffix(const std::string& name, std::string& path, int& index) {
  // The last "::" counts: "scan.tif::3" gives the path "scan.tif" and index 3, while "scan.tif::"
  // and "scan.tif::3a" are left whole.
  const size_t p = name.rfind("::");
  if (p == std::string::npos || p + 2 >= name.size()) return false;
  for (size_t i = p + 2; i < name.size(); ++i)
    if (!std::isdigit((unsigned char)name[i])) return false;
  // Nine digits at most keep std::stoi from throwing, since 999999999 still fits a 32-bit int. The
  // disk is asked last, for names that already passed the syntax check.
  if (name.size() - p - 2 > 9 || fileExists(name)) return false;
  path = name.substr(0, p);
  index = std::stoi(name.substr(p + 2));
  return true;
}

bool isURL(const std::string& n) {
  std::string l = n.substr(0, 8);
  for (auto& c : l) c = (char)std::tolower((unsigned char)c);
  return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0 || l.rfind("ftp://", 0) == 0;
}

// Video files: read by their codec, which has no registry entry.
bool isVideoFormat(TIOFileType t) { return t == fmtAVI || t == fmtMPEG || t == fmtWMV; }
// Formats a codec can read although it flags them as having no registry entry; file and stream
// loading accept them next to the registered ones.
bool readsUnlisted(TIOFileType t) {
  const TLXCodec* c = LXFindCodec(t);
  return c && (c->Caps & lxcUnlisted) && c->Read;
}

// Tries the registry, then the codec, then two fixed video names, and ends with the bare number,
// so a message has a label even for an identifier none of them knows.
std::string formatLabel(TIOFileType t) {
  if (auto e = FormatInfoById(t)) return e->FullName;
  if (const TLXCodec* c = LXFindCodec(t); c && !c->Name.empty()) return c->Name;
  if (t == fmtMPEG) return "MPEG Video";
  if (t == fmtWMV) return "Windows Media Video";
  return "format " + std::to_string(t);
}

// Why a format without a registry entry cannot be read.
std::string notReadable(TIOFileType t) {
  return formatLabel(t) + (isVideoFormat(t) ? " reading is not active in this build" : " is not a registered format");
}

// The formats whose images a multi-image stream frames with a 12-byte header.
bool usesStreamHeader(TIOFileType t) {
  const TLXCodec* c = LXFindCodec(t);
  return c && !c->StreamMagic.empty();
}

// Low byte first: 5000 (0x1388) is stored as 88 13 00 00.
void putLE32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

}  // namespace

// fOwnBitmap holds the ownership, fBitmap is the pointer the methods work through. With a caller's
// bitmap fOwnBitmap stays empty, and the caller must keep that bitmap alive as long as it is
// attached.
TLumivexIO::TLumivexIO() : fOwnBitmap(std::make_unique<TLXBitmap>()) { fBitmap = fOwnBitmap.get(); }

TLumivexIO::TLumivexIO(TLXBitmap& bitmap) : fBitmap(&bitmap) {}

TLumivexIO::~TLumivexIO() {
  // Queued work finishes (without aborting) before the component goes.
  fWorker.reset();
  CloseDocuments();
}

void TLumivexIO::AttachLXBitmap(TLXBitmap* b) {
  // Queued requests reach the image through fBitmap, so they have to finish before the pointer
  // changes.
  WaitThreads(false);
  if (b) {
    fBitmap = b;
    fOwnBitmap.reset();
  } else if (!fOwnBitmap) {
    fOwnBitmap = std::make_unique<TLXBitmap>();
    fBitmap = fOwnBitmap.get();
  }
}

// A bitmap that has parameters of its own takes precedence over the component's set. Don't keep
// the reference across AttachLXBitmap, which can change which set is meant.
TIOParams& TLumivexIO::Params() { return fBitmap->HasParams() ? fBitmap->Params() : fParams; }

void TLumivexIO::SetDefaultDitherMethod(TLXDitherMethod m) {
  fDither = m;
  fBitmap->SetDefaultDitherMethod(m);
}

std::string TLumivexIO::LastError() const {
  std::lock_guard l(fErrorLock);
  return fError;
}

TLXResult TLumivexIO::LastResult() const {
  std::lock_guard l(fErrorLock);
  return fResult;
}

void TLumivexIO::ClearError() {
  std::lock_guard l(fErrorLock);
  fError.clear();
  fResult = TLXResult::Ok;
}

void TLumivexIO::Fail(const std::string& why, TLXResult code) {
  // The abort flag goes up even when an earlier message is kept. The first failure is the one
  // reported, since later ones are often just its consequences. An Ok code becomes Invalid, so
  // that a failure cannot leave a success result behind.
  fAborting.store(true);
  std::lock_guard l(fErrorLock);
  if (!fError.empty()) return;
  fError = why;
  fResult = code == TLXResult::Ok ? TLXResult::Invalid : code;
}

// --- progress and work codes ---------------------------------------------------------------

void TLumivexIO::Notify(std::function<void()> fn) {
  // On the worker the call is posted to the view, so the closures passed here capture by value; a
  // reference to a local could be gone by the time they run. Elsewhere, or without a view, the
  // call runs at once.
  if (fView && OnWorkerThread()) fView->Post(std::move(fn));
  else fn();
}

void TLumivexIO::DeliverProgress(int per) {
  // Cooperative pause: a suspended worker waits here, between two units of work.
  while (fPaused.load() && OnWorkerThread() && !fAborting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Repeated percentages are swallowed. StartWork sets the last value to -1, so that the first 0
  // of a new job still gets through.
  if (per == fLastPer) return;
  fLastPer = per;
  if (!OnProgress) return;
  Notify([this, per] {
    try {
      OnProgress(this, per);
    } catch (...) {
      // A failing handler counts as "go on".
    }
  });
}

// Ties a codec call to this component: the codec gets a pointer to fAborting, and its progress
// reports pass through DeliverProgress, where a pause takes effect. Callers then point ErrorText
// and Result at their own locals, so the record must not outlive the call.
TProgressRec TLumivexIO::MakeProgress() {
  TProgressRec pr;
  pr.Sender = this;
  pr.Aborting = &fAborting;
  pr.OnProgress = [this](void*, int per) { DeliverProgress(per); };
  // The reason is copied out of the record when the work finishes (see FinishWork callers).
  return pr;
}

void TLumivexIO::StartWork(int code) {
  // An even code opens a job and the next odd one closes it: 0 and 1 for loading, 2 and 3 for
  // saving, 6 and 7 for header reads. Code 8 marks a load that failed before decoding and goes to
  // FinishWork alone.
  switch (code) {
    case 0: fTask = lxtLoading; break;
    case 2: fTask = lxtSaving; break;
    case 4: fTask = lxtAcquisition; break;
    case 6: fTask = lxtOtherIO; break;
    default: throw ELXException("Unexpected Error (#11021)");
  }
  fLastPer = -1;
  // Callers lower fAborting just before this, which could wipe out a cancel that came a moment
  // earlier. The request number still tells: with fCancelledUpTo at 5, request 5 fails here and
  // request 6 runs.
  if (OnWorkerThread() && fRunningRequest <= fCancelledUpTo.load()) Fail("aborted", TLXResult::Aborted);
  if (fView) Notify([this, code] { fView->WorkCode(code); });
}

// Closes a job whether it succeeded or not. Unless 100 was the last value sent, it is sent after a
// failure too, so handlers must ask LastResult for the outcome and not rely on the percentage.
void TLumivexIO::FinishWork(int code) {
  if (fView) Notify([this, code] { fView->WorkCode(code); });
  DeliverProgress(100);
  if (OnFinishWork) Notify([this] {
    try {
      OnFinishWork(this);
    } catch (...) {
    }
  });
  fTask = lxtUnknown;
}

// Throws instead of calling Fail, so on the caller's thread no error text is set. In a queued
// request the exception ends in Defer's handler, which turns it into a Fail.
void TLumivexIO::ValidateBitmap(bool needImage) {
  if (!fBitmap) throw ELXException("Bitmap is not valid");
  if (needImage && fBitmap->IsEmpty()) throw ELXException("Bitmap is not valid");
}

bool TLumivexIO::OnWorkerThread() const { return fWorker && fWorker->OnWorkerThread(); }

// True means that the request was queued, not that it worked. The closure calls the same public
// method again; there OnWorkerThread makes this return false, and the real work runs. Numbers
// start at 1 and grow with each request, which is what cancelling relies on.
bool TLumivexIO::Defer(std::function<void()> fn) {
  if (!fAsyncMode || OwnsBitmap() || OnWorkerThread()) return false;
  if (!fWorker) fWorker = std::make_unique<TLXIOWorker>();
  const uint64_t id = ++fQueued;
  fWorker->Push([this, id, fn = std::move(fn)] {
    fRunningRequest = id;
    try {
      fn();
    } catch (...) {
      Fail("unexpected error in background work");
    }
  });
  return true;
}

void TLumivexIO::WaitThreads(bool abortAll) {
  if (!fWorker) return;
  if (abortAll) {
    // Requests not started yet would clear the flag again: they are dropped.
    fCancelledUpTo.store(fQueued.load());
    // With five requests queued and the third running, 4 and 5 are dropped here. Request 3 stops
    // through the abort flag or, if it is just about to lower that flag, at the check in
    // StartWork. A later request 6 is not affected.
    fWorker->DropPending();
    fAborting.store(true);
  }
  // A paused worker would not become idle, so the pause has to end before the wait.
  fPaused.store(false);
  fWorker->WaitIdle();
}

int TLumivexIO::AsyncRunning() const { return fWorker ? fWorker->Pending() : 0; }
void TLumivexIO::SuspendThreads() { fPaused.store(true); }
void TLumivexIO::ResumeThreads() { fPaused.store(false); }

// --- loading --------------------------------------------------------------------------------

bool TLumivexIO::LoadStreamNow(TLXStream& src, TIOFileType fmt, const std::string& fileName, bool paramsOnly) {
  TIOParams& p = Params();
  // Flag and error still belong to the previous job. They must be reset before StartWork, which
  // may fail a cancelled request at once; resetting later would revive it.
  fAborting.store(false);
  ClearError();
  std::string why;
  TProgressRec pr = MakeProgress();
  pr.ErrorText = &why;
  TLXResult whyCode = TLXResult::Ok;
  pr.Result = &whyCode;
  StartWork(paramsOnly ? 6 : 0);
  p.ResetInfo(lxrAllInfo);
  // A header-only read leaves the pixels in place, so their alpha channel stays as well.
  if (!paramsOnly) fBitmap->RemoveAlphaChannel();
  p.FileType = fmt;

  const int64_t start = src.Position();
  int64_t dataStart = start, dataLen = src.Size() - start, after = -1;
  bool ok = true;
  // With stream headers several images can follow one another: a text mark in front, the data
  // length in bytes 8 to 11, then the data. For a start of 100 and a length of 5000, the data
  // begins at 112 and the next image at 5112, which is kept in after. If after stays -1, the
  // stream is not repositioned.
  if (StreamHeaders && usesStreamHeader(fmt)) {
    uint8_t h[12] = {0};
    const bool got = src.Read(h, 12) == 12;
    std::string magic;
    for (int i = 0; i < 5 && h[i]; ++i) magic += (char)h[i];
    const uint32_t len = TLXByteView{h}.LE32(8);
    if (fmt == fmtTIFF && (!got || magic != "TIFF")) {
      pr.Fail("missing TIFF stream header");
      ok = false;
    } else if (fmt == fmtPCX && (!got || magic.substr(0, 3) != "PCX")) {
      pr.Fail("missing PCX stream header");
      ok = false;
    } else if (fmt == fmtPCX && magic != "PCX2") {
      dataStart = start + 4;  // the older 4-byte header: data to the end
      dataLen = src.Size() - dataStart;
    } else if (fmt == fmtJPEG && magic != "JFIF") {
      // No header: read from the start as it is.
    } else {
      // The header's length must lie within the stream.
      if ((int64_t)len > src.Size() - start - 12) {
        pr.Fail("stream header length beyond the data", TLXResult::Incomplete);
        ok = false;
      }
      dataStart = start + 12;
      dataLen = len;
      after = start + 12 + len;
    }
  }

  const TLXCodec* codec = LXFindCodec(fmt);
  TLXFileFormatRef entry = FormatInfoById(fmt);
  if (ok) {
    // The window keeps the codec from reading into whatever follows this image, and the buffer
    // spares the source many small reads. A negative length becomes an empty window.
    TLXSubStream window(src, dataStart, std::max<int64_t>(0, dataLen));
    TLXBufferedInStream in(window, fmt == fmtJPEG ? 65536 : 8192);
    try {
      if (entry && !entry->InternalFormat && entry->ReadFunction) {
        ok = entry->ReadFunction(in, *fBitmap, p, pr, paramsOnly);
      } else if (codec && codec->Read && !(fmt == fmtPDF && !LXPDFEngineActive())) {
        ok = codec->Read(in, *fBitmap, p, pr, paramsOnly);
      } else {
        pr.Fail(formatLabel(fmt) + " reading is not active in this build", TLXResult::Unsupported);
        ok = false;
      }
    } catch (const ELXException&) {
      // Library exceptions go on to the caller, but the listeners still get their closing code
      // first. Other exceptions are turned into a message, and the method carries on to its normal
      // end.
      FinishWork(paramsOnly ? 7 : 1);
      throw;
    } catch (const std::bad_alloc&) {
      pr.Fail("out of memory", TLXResult::NoMemory);
    } catch (const std::exception& e) {
      pr.Fail(std::string("decoder error: ") + e.what());
    } catch (...) {
      pr.Fail("decoder error");
    }
    // A codec may return false without a reason; one is supplied here unless the abort flag
    // already explains the stop.
    if (!ok && !fAborting.load()) pr.Fail("cannot read the " + formatLabel(fmt) + " data");
  }
  if (!fAborting.load()) {
    if (fmt == fmtTIFF && p.TIFF_Compression == ioTIFF_UNKNOWN) pr.Fail("unknown TIFF compression", TLXResult::Unsupported);
  }
  // Moves the reason from the local record to LastError. Fail also raises the abort flag, which
  // the rest of the method tests instead of ok.
  if (!why.empty()) Fail(why, whyCode);
  if (!fAborting.load() && fmt == fmtJPEG) {
    // No real density in the JPEG header: take the resolution from EXIF.
    if (p.DpiX == 1 && p.DpiY == 1) {
      // EXIF unit 3 is pixels per centimetre, hence 2.54: 118.11 becomes 299.9994 and is cut to
      // 299, not rounded. NaN and infinity give 0, because converting them to int is undefined.
      const double f = p.EXIF_ResolutionUnit == 3 ? 2.54 : 1;
      auto trunc32 = [](double v) { return std::isfinite(v) ? (int)std::clamp(std::trunc(v), -1.0, 2147483647.0) : 0; };
      p.DpiX = trunc32(p.EXIF_XResolution * f);
      p.DpiY = trunc32(p.EXIF_YResolution * f);
    }
    p.UpdateDpi(dpiCheckValidity);
  }
  if (fAborting.load()) {
    // The flag is up but the codec gave no reason, so the stop came from outside. A text already
    // set by StartWork is kept.
    if (why.empty()) Fail("aborted", TLXResult::Aborted);
  } else if (!paramsOnly && AutoAdjustDPI) {
    AdjustDPI();
  }
  // Done after a failure too, so that a caller reading several images can go on with the next one.
  if (after >= 0) src.Seek(after, soBeginning);
  if (fAborting.load()) {
    // Values the codec filled in before it stopped must not pass for those of a loaded file.
    p.ResetInfo(lxrAllInfo);
    p.Filename.clear();
    p.FileType = fmtUnknown;
  } else {
    p.Filename = fileName;
    p.FileType = fmt;
    LXMarkLoadedDepth(p);
    if (paramsOnly) p.UpdateDpi(dpiCheckValidity);
    else {
      // The image now matches its file, so it counts as unmodified. A header-only read skips this,
      // since the pixels and any edits to them are still the old ones.
      fBitmap->SetModified(false);
      if (fView) Notify([this] { fView->Refresh(); });
    }
  }
  FinishWork(paramsOnly ? 7 : 1);
  // Stopped from the last progress report: still a failure with its reason.
  if (fAborting.load() && LastError().empty()) Fail("aborted", TLXResult::Aborted);
  return !fAborting.load();
}

bool TLumivexIO::LoadFileNow(const std::string& fileName, TIOFileType fmt, bool paramsOnly) {
  fAborting.store(true);
  ClearError();
  TLXFileStream f(fileName, fmOpenRead);
  if (!f.IsOpen()) {
    Fail(f.ErrorText());
    Params().FileType = fmtUnknown;
    FinishWork(8);
    return false;
  }
  return LoadStreamNow(f, fmt, fileName, paramsOnly);
}

bool TLumivexIO::LoadFromFile(const std::string& fileName, TIOFileType fileFormat) {
  if (Defer([this, fileName, fileFormat] { LoadFromFile(fileName, fileFormat); })) return true;
  std::string name = fileName;
  std::string path;
  int index = 0;
  // Split off first, so that the URL test and the format detection below see the bare name. The
  // frame number travels to the loader in the parameters.
  if (splitFrameSuffix(name, path, index)) {
    Params().SetImageIndex(index);
    name = path;
  }
  ClearError();
  if (name.empty()) {
    Fail("no file name");
    FinishWork(8);
    return false;
  }
  if (isURL(name)) return LoadFromURL(name);
  if (name.rfind("WPD:", 0) == 0) {
    Fail("portable device names are not supported; use the mounted folder");
    FinishWork(8);
    return false;
  }
  TIOFileType fmt = fileFormat;
  // A format named by the caller is taken at its word; detection runs just for fmtUnknown.
  if (fmt == fmtUnknown) fmt = DetectFileFormat(name, 0);
  if (fmt == fmtUnknown) {
    Fail(fileExists(name) ? "unknown file format" : name + ": No such file or directory",
         fileExists(name) ? TLXResult::Unsupported : TLXResult::Invalid);
    Params().FileType = fmtUnknown;
    FinishWork(8);
    return false;
  }
  // Video frames have a codec but, like the system's own video formats, no registry entry.
  if (!FormatInfoById(fmt) && !readsUnlisted(fmt)) {
    Fail(notReadable(fmt), TLXResult::Unsupported);
    Params().FileType = fmtUnknown;
    FinishWork(8);
    return false;
  }
  ValidateBitmap(false);
  return LoadFileNow(name, fmt, false);
}

bool TLumivexIO::LoadFromFile(const std::string& fileName, bool checkUnknown) {
  if (Defer([this, fileName, checkUnknown] { LoadFromFile(fileName, checkUnknown); })) return true;
  std::string name = fileName, path;
  int index = 0;
  if (splitFrameSuffix(name, path, index)) {
    Params().SetImageIndex(index);
    name = path;
  }
  // Extension first, content second: a JPEG named "a.png" fails as PNG and, with checkUnknown, is
  // then loaded by what its data says. If the content points to the same format again, there is no
  // second try, as it has just failed.
  TIOFileType byExt = FormatFromExtension(LXExtractExtension(name));
  bool ok = byExt != fmtUnknown && LoadFromFile(name, byExt);
  if (!ok && checkUnknown) {
    TIOFileType byContent = DetectFileFormat(name, 0);
    if (byContent != fmtUnknown && byContent != byExt) ok = LoadFromFile(name, byContent);
  }
  // In this case no load was tried, so the error has to be set here.
  if (!ok && byExt == fmtUnknown && !checkUnknown) {
    ClearError();
    Fail("unknown file extension", TLXResult::Unsupported);
    FinishWork(8);
  }
  return ok;
}

bool TLumivexIO::LoadFromFileAuto(const std::string& fileName) {
  return LoadFromFile(fileName, DetectFileFormat(fileName, 2));
}

bool TLumivexIO::LoadFromFileFormat(const std::string& fileName, TIOFileType fileFormat) {
  if (fileFormat == fmtUnknown) {
    ClearError();
    Fail("no format given");
    return false;
  }
  return LoadFromFile(fileName, fileFormat);
}

bool TLumivexIO::LoadFromStream(TLXStream& s, TIOFileType fileFormat) {
  // The closure keeps a reference, not a copy: in asynchronous mode the stream must stay alive
  // until the request has run, for instance until WaitThreads returns.
  if (Defer([this, &s, fileFormat] { LoadFromStream(s, fileFormat); })) return true;
  ClearError();
  TIOFileType fmt = fileFormat == fmtUnknown ? DetectStreamFormat(s) : fileFormat;
  if (fmt == fmtUnknown || (!FormatInfoById(fmt) && !readsUnlisted(fmt))) {
    Fail(fmt == fmtUnknown ? "unknown data format" : notReadable(fmt), TLXResult::Unsupported);
    Params().FileType = fmtUnknown;
    FinishWork(8);
    return false;
  }
  ValidateBitmap(false);
  return LoadStreamNow(s, fmt, {}, false);
}

bool TLumivexIO::LoadFromBuffer(const void* buffer, int64_t size, TIOFileType fileFormat) {
  if (!buffer || size <= 0) {
    ClearError();
    Fail("empty buffer");
    return false;
  }
  TLXMemoryStream m(buffer, size);
  const bool wasAsync = fAsyncMode;
  fAsyncMode = false;  // the buffer is the caller's: never outlive the call
  const bool ok = LoadFromStream(m, fileFormat);
  fAsyncMode = wasAsync;
  return ok;
}

int TLumivexIO::LoadCount(const std::string& f, TIOFileType t) {
  // A queued load has no count yet, so -1 means "not known" here, whereas from the synchronous
  // path below it means that the load failed.
  if (fAsyncMode && !OwnsBitmap() && !OnWorkerThread()) {
    LoadFromFile(f, t);
    return -1;
  }
  if (!LoadFromFile(f, t)) return -1;
  return Params().ImageCount;
}

int TLumivexIO::LoadCount(TLXStream& s, TIOFileType t) {
  if (fAsyncMode && !OwnsBitmap() && !OnWorkerThread()) {
    LoadFromStream(s, t);
    return -1;
  }
  if (!LoadFromStream(s, t)) return -1;
  return Params().ImageCount;
}

bool TLumivexIO::LoadFromURL(const std::string& url) {
  if (Defer([this, url] { LoadFromURL(url); })) return true;
  fAborting.store(false);
  ClearError();
  std::string why, contentType;
  TProgressRec pr = MakeProgress();
  pr.ErrorText = &why;
  TLXResult whyCode = TLXResult::Ok;
  pr.Result = &whyCode;
  pr.per1 = 1;
  StartWork(0);
  std::vector<uint8_t> data;
  bool ok = false;
  try {
    ok = LXDownload(url, data, pr, why, &contentType);
  } catch (...) {
    why = "download failed";
  }
  // A transfer that succeeds but brings no bytes counts as a failure as well.
  if (!ok || data.empty()) {
    Fail(why.empty() ? "download failed" : why, whyCode);
    Params().FileType = fmtUnknown;
    FinishWork(8);
    return false;
  }
  // The download ends as a job of its own and LoadStreamNow opens another, so listeners see two
  // starts and two finishes for one successful call.
  FinishWork(1);
  TLXMemoryStream m(std::move(data));
  // The data decides before the name, because a URL may have no extension or a misleading one.
  TIOFileType fmt = DetectStreamFormat(m);
  if (fmt == fmtUnknown) fmt = FormatFromExtension(LXExtractExtension(url));
  if (fmt == fmtUnknown || !FormatInfoById(fmt)) {
    Fail("unknown data format", TLXResult::Unsupported);
    Params().FileType = fmtUnknown;
    FinishWork(8);
    return false;
  }
  const bool r = LoadStreamNow(m, fmt, {}, false);
  // LoadStreamNow was given an empty name, so the URL is filled in afterwards.
  if (r) Params().Filename = url;
  return r;
}

// --- header-only ------------------------------------------------------------------------------

bool TLumivexIO::ParamsFromFile(const std::string& fileName, TIOFileType format) {
  // Header reads are not queued, even in asynchronous mode: they run on the calling thread. They
  // share fAborting, the error and the parameters with queued work, so let that finish first.
  ClearError();
  TIOFileType fmt = format;
  if (fmt == fmtUnknown) fmt = DetectFileFormat(fileName, 2);
  if (fmt == fmtUnknown) {
    Params().FileType = fmtUnknown;
    Fail(fileExists(fileName) ? "unknown file format" : fileName + ": No such file or directory",
         fileExists(fileName) ? TLXResult::Unsupported : TLXResult::Invalid);
    FinishWork(8);
    return false;
  }
  return LoadFileNow(fileName, fmt, true);
}

bool TLumivexIO::ParamsFromFile(const std::string& fileName, bool useExtension) {
  // The cast picks the overload that takes a format, not this one again.
  if (!useExtension) return ParamsFromFile(fileName, TIOFileType(0));
  return ParamsFromFile(fileName, FormatFromExtension(LXExtractExtension(fileName)));
}

bool TLumivexIO::ParamsFromStream(TLXStream& s, TIOFileType format) {
  ClearError();
  TIOFileType fmt = format == fmtUnknown ? DetectStreamFormat(s) : format;
  if (fmt == fmtUnknown) {
    Params().FileType = fmtUnknown;
    Fail("unknown data format", TLXResult::Unsupported);
    FinishWork(8);
    return false;
  }
  return LoadStreamNow(s, fmt, {}, true);
}

bool TLumivexIO::ParamsFromBuffer(const void* buffer, int64_t size, TIOFileType format) {
  if (!buffer || size <= 0) {
    ClearError();
    Fail("empty buffer");
    return false;
  }
  TLXMemoryStream m(buffer, size);
  return ParamsFromStream(m, format);
}

// --- saving ---------------------------------------------------------------------------------

void TLumivexIO::PrepareForSave(TIOFileType fmt) {
  TLXBitmap& b = *fBitmap;
  // Works on the live bitmap, so a save can change the image in memory and not just the file. The
  // pixel format must be settled first, because the bit depth in the parameters is derived from it
  // afterwards.
  const TLXCodec* codec = LXFindCodec(fmt);
  if (codec && codec->Write) {
    if (codec->PrepareForWrite) codec->PrepareForWrite(b, Params());
  } else {
    // A plug-in's writer gets what every writer can take.
    LXPrepareAs1or24(b);
  }
  if (LXGlobalSettings().AutoSetBitDepth) Params().UpdateBitDepth(b.PixelFormat(), fmt);
  else LXReconcileSaveParams(b, Params(), fmt);
}

// Brings the marker list in line with the parameters and must run before the JPEG codec does.
// Existing markers are replaced or deleted before new ones go in, so saving twice does not pile up
// copies.
void TLumivexIO::UpdateJPEGMarkers() {
  TIOParams& p = Params();
  TLXMarkerList& m = p.JPEG_MarkerList.Get();
  // 1. Photoshop resolution resource inside APP13, bounded by the marker size.
  for (int i = m.IndexOf(0xED); i >= 0; i = m.IndexOf(0xED, i + 1)) {
    std::vector<uint8_t> d = m.MarkerData(i);
    // The 14 bytes are the text plus its closing zero; a payload without them is walked from its
    // first byte.
    size_t k = d.size() >= 14 && std::memcmp(d.data(), "Photoshop 3.0", 14) == 0 ? 14 : 0;
    bool changed = false;
    while (k + 12 <= d.size() && std::memcmp(d.data() + k, "8BIM", 4) == 0) {
      const unsigned id = (d[k + 4] << 8) | d[k + 5];
      const size_t nameLen = d[k + 6];
      // The name is a length byte plus text, padded to an even total: an empty name takes 2 bytes,
      // three letters take 4 and four letters take 6.
      size_t pos = k + 6 + ((nameLen + 2) & ~size_t(1));
      if (pos + 4 > d.size()) break;
      const uint64_t size = (uint64_t(d[pos]) << 24) | (d[pos + 1] << 16) | (d[pos + 2] << 8) | d[pos + 3];
      pos += 4;
      // The check above guarantees that pos is within the data, so the subtraction cannot wrap. A
      // length running past the marker ends the walk.
      if (size > d.size() - pos) break;
      if (id == 0x03ED && size >= 16) {
        auto fixed = [&](size_t at, int dpi, size_t unitAt) {
          // Big-endian 16.16 fixed point: 300 dpi is 0x012C0000, stored as 01 2C 00 00. The clamp
          // keeps the number positive when it is read as signed. Both unit fields after it are set
          // to 1, which stands for inches.
          const uint32_t v = uint32_t(std::clamp(dpi, 0, 32767)) << 16;
          for (int s = 0; s < 4; ++s) d[at + s] = uint8_t(v >> (24 - 8 * s));
          d[unitAt] = 0; d[unitAt + 1] = 1; d[unitAt + 2] = 0; d[unitAt + 3] = 1;
        };
        fixed(pos, p.DpiX, pos + 4);
        fixed(pos + 8, p.DpiY, pos + 12);
        changed = true;
      }
      // Resource data is padded to an even length, so 7 bytes advance by 8.
      k = pos + (size_t)size + (size & 1);
    }
    if (changed) m.SetMarker(i, 0xED, d.data(), d.size());
  }
  // 2. IPTC
  if (TLXIPTCInfoList* iptc = p.IPTC_Info.Opt()) {
    // Rebuilt after an edit, or when there are fields but no markers at all. Otherwise the marker
    // stays as it was read, apart from the resolution set above. An edit that removed all fields
    // removes the marker too.
    if (iptc->UserChanged || (iptc->Count() > 0 && m.Count() == 0)) {
      const int at = m.IndexOf(0xED);
      if (iptc->Count() == 0) {
        if (at >= 0) m.DeleteMarker(at);
      } else {
        std::vector<uint8_t> data = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
        auto res = iptc->SaveToPhotoshopResource();
        data.insert(data.end(), res.begin(), res.end());
        if (at >= 0) m.SetMarker(at, 0xED, data.data(), data.size());
        else m.AddMarker(0xED, data.data(), data.size());
      }
    }
  }
  // 3. EXIF, rebuilt from the parameters so that edited fields are what the file says.
  if (p.EXIF_HasEXIFData) {
    std::vector<uint8_t> d(kLXExifPrefix.begin(), kLXExifPrefix.end());
    const std::vector<uint8_t> block = LXWriteEXIFBlock(p);
    d.insert(d.end(), block.begin(), block.end());
    // A JPEG segment length has 16 bits and counts its own two bytes, which leaves 65535 - 2 for
    // the payload.
    if (d.size() <= 65533) {  // else the block read stays as it was
      const int e = m.IndexOfWithPrefix(0xE1, kLXExifPrefix);
      if (e >= 0) m.DeleteMarker(e);
      // The new block takes the place of the old one; without an old one it goes to the front,
      // where EXIF readers look for it.
      m.InsertMarker(e >= 0 ? e : 0, 0xE1, d.data(), d.size());
    }
  }
  // 4. XMP
  int x = m.IndexOfWithPrefix(0xE1, kLXXmpPrefix);
  // Deleted in either case, so that clearing XMP_Info also takes the packet out of the list.
  if (x >= 0) m.DeleteMarker(x);
  if (!p.XMP_Info.empty()) {
    // The zero byte is built as a string of length 1, because appending the literal "\0" would add
    // nothing.
    std::string d = kLXXmpPrefix + std::string(1, '\0') + p.XMP_Info;
    m.AddMarker(0xE1, d.data(), d.size());
  }
  // 5. Annotations
  int a = m.IndexOfWithPrefix(0xE1, kLXAnnotPrefix);
  if (a >= 0) m.DeleteMarker(a);
  if (const TLXLumivexAnnot* an = p.LumivexAnnot.Opt(); an && !an->Empty()) {
    std::vector<uint8_t> d(kLXAnnotPrefix.begin(), kLXAnnotPrefix.end());
    d.insert(d.end(), an->Data.begin(), an->Data.end());
    m.AddMarker(0xE1, d.data(), d.size());
  }
}

// fileForm is true when SaveFileNow is the caller: a file gets no stream header, and the error was
// already cleared there.
bool TLumivexIO::SaveStreamNow(TLXStream& s, TIOFileType fmt, bool fileForm) {
  TIOParams& p = Params();
  const TLXCodec* codec = LXFindCodec(fmt);
  const bool needImage = !(codec && (codec->Caps & lxcNoImageNeeded));
  ValidateBitmap(needImage);
  fAborting.store(false);
  if (!fileForm) ClearError();
  std::string why;
  TProgressRec pr = MakeProgress();
  pr.ErrorText = &why;
  TLXResult whyCode = TLXResult::Ok;
  pr.Result = &whyCode;
  TLXFileFormatRef entry = FormatInfoById(fmt);
  const bool plugin = entry && !entry->InternalFormat && entry->WriteFunction;
  // Checked before PrepareForSave and StartWork, so an unsupported format leaves the bitmap
  // unconverted and sends no work codes.
  if (!plugin && !(codec && codec->Write)) {
    Fail(formatLabel(fmt) + " writing is not active in this build", TLXResult::Unsupported);
    return false;
  }
  PrepareForSave(fmt);
  StartWork(2);
  if (fmt == fmtJPEG) UpdateJPEGMarkers();
  const bool header = StreamHeaders && !fileForm && usesStreamHeader(fmt);
  const int64_t start = s.Position();
  bool ok = true;
  if (header) {
    // The length is not known yet. Twelve zero bytes hold the place and are overwritten once the
    // codec is done, so the stream must be able to seek back.
    uint8_t zero[12] = {0};
    ok = s.WriteAll(zero, 12);
  }
  p.FileType = fmt;
  try {
    if (ok) ok = plugin ? entry->WriteFunction(s, *fBitmap, p, pr) : codec->Write(s, *fBitmap, p, pr);
  } catch (const ELXException&) {
    FinishWork(3);
    throw;
  } catch (const std::bad_alloc&) {
    pr.Fail("out of memory", TLXResult::NoMemory);
    ok = false;
  } catch (const std::exception& e) {
    pr.Fail(std::string("encoder error: ") + e.what());
    ok = false;
  } catch (...) {
    pr.Fail("encoder error");
    ok = false;
  }
  if (!ok && !fAborting.load()) pr.Fail("cannot write the " + formatLabel(fmt) + " data");
  if (!why.empty()) Fail(why, whyCode);
  if (header && !fAborting.load()) {
    const int64_t end = s.Position();
    // A start of 100 and an end of 5112 give 5000 bytes of data. After the header is filled in,
    // the position returns to the end, so that the next image can follow directly.
    const int64_t len = end - start - 12;
    uint8_t h[12] = {0};
    std::memcpy(h, codec->StreamMagic.data(), std::min<size_t>(4, codec->StreamMagic.size()));
    putLE32(h + 8, (uint32_t)std::min<int64_t>(len, 0xFFFFFFFF));
    s.Seek(start, soBeginning);
    if (!s.WriteAll(h, 12)) Fail("write error");
    s.Seek(end, soBeginning);
  }
  // A plug-in that reports success without moving the stream wrote nothing; failing here keeps
  // SaveFileNow from committing an empty file.
  if (!fAborting.load() && plugin && s.Position() == start) Fail("the writer produced no data");
  if (fAborting.load() && why.empty()) Fail("aborted", TLXResult::Aborted);
  if (!fAborting.load()) p.FileType = fmt;
  FinishWork(3);
  return !fAborting.load();
}

bool TLumivexIO::SaveFileNow(const std::string& fileName, TIOFileType fmt) {
  fAborting.store(true);
  ClearError();
  std::string err;
  // New content reaches fileName with Commit alone; a failed write or an exception leads to
  // Discard.
  TLXSafeFile out(fileName);
  if (!out.Open(err)) {
    Fail(err);
    return false;
  }
  bool ok = false;
  try {
    ok = SaveStreamNow(out.Stream(), fmt, true);
  } catch (...) {
    out.Discard();
    throw;
  }
  // A writer stopped by the disk says only that it failed: the reason is the file's.
  if (!ok && !out.WriteError().empty()) {
    std::lock_guard l(fErrorLock);
    // Set directly because Fail would keep the codec's earlier text. The message becomes the file
    // name, the disk's reason and then the codec's text in brackets; fResult stays as it was.
    fError = fileName + ": " + out.WriteError() + (fError.empty() ? "" : " (" + fError + ")");
  }
  if (ok && !out.Commit(err)) {
    Fail(err);
    ok = false;
  }
  if (!ok) out.Discard();
  else Params().Filename = fileName;
  return ok;
}

bool TLumivexIO::SaveToFile(const std::string& fileName, TIOFileType imageFormat) {
  if (fileName.empty()) return false;
  if (Defer([this, fileName, imageFormat] { SaveToFile(fileName, imageFormat); })) return true;
  TIOFileType fmt = imageFormat;
  // Order of choice: the caller's format, the file name, the format the parameters hold from an
  // earlier load or save, then JPEG.
  if (fmt < 1) fmt = SaveFormatFromFileName(fileName, false, true);
  if (fmt == fmtUnknown) fmt = Params().FileType;
  if (fmt == fmtUnknown) fmt = fmtJPEG;
  return SaveFileNow(fileName, fmt);
}

bool TLumivexIO::SaveToStream(TLXStream& s, TIOFileType fileType) {
  if (Defer([this, &s, fileType] { SaveToStream(s, fileType); })) return true;
  TIOFileType fmt = fileType;
  // Resolved when the request runs, not when it is queued, so a load queued earlier has already
  // set FileType.
  if (fmt == fmtUnknown) fmt = Params().FileType;
  if (fmt == fmtUnknown) fmt = fmtJPEG;
  return SaveStreamNow(s, fmt, false);
}

bool TLumivexIO::EditFrames(const std::string& fileName, TIOFileType t, bool replace) {
  if (Defer([this, fileName, t, replace] { EditFrames(fileName, t, replace); })) return true;
  ValidateBitmap(true);
  ClearError();
  fAborting.store(false);
  const TLXCodec* c = LXFindCodec(t);
  // A null hook covers both a missing codec and one without this kind of edit.
  auto hook = c ? (replace ? c->ReplaceFrame : c->InsertFrame) : nullptr;
  if (!hook) {
    Fail(formatLabel(t) + (replace ? " frame replacing" : " frame inserting") + " is not active in this build");
    return false;
  }
  std::string err, why;
  // Work on a copy of the file; it replaces the original only when the edit succeeded.
  TLXSafeFile out(fileName);
  if (!out.OpenCopy(err)) {
    Fail(err);
    return false;
  }
  TProgressRec pr = MakeProgress();
  pr.ErrorText = &why;
  TLXResult whyCode = TLXResult::Ok;
  pr.Result = &whyCode;
  PrepareForSave(t);
  StartWork(2);
  bool ok = false;
  try {
    out.Stream().SetPosition(0);
    ok = hook(out.Stream(), *fBitmap, Params(), pr);
  } catch (const ELXException&) {
    out.Discard();
    FinishWork(3);
    throw;
  } catch (...) {
    pr.Fail("encoder error");
  }
  if (!why.empty()) Fail(why, whyCode);
  if (!ok && !fAborting.load()) Fail("cannot update the file");
  if (!fAborting.load() && !out.Commit(err)) Fail(err);
  // Fail raises fAborting, so this also catches a Commit that failed on the line before.
  if (fAborting.load()) out.Discard();
  FinishWork(3);
  return !fAborting.load();
}

// --- other ----------------------------------------------------------------------------------

int TLumivexIO::Seek(TLXSeekDestination dest, const std::string& fileName) {
  TIOParams& p = Params();
  const int count = p.ImageCount;
  // Next and last need a known image count; first and prior do without one.
  if (count <= 0 && (dest == lxioSeekNext || dest == lxioSeekLast)) return -1;
  int target = 0;
  switch (dest) {
    case lxioSeekFirst: target = 0; break;
    case lxioSeekPrior: target = std::max(0, p.ImageIndex - 1); break;
    // Positions are clamped, not wrapped: with 5 images, next from index 4 stays at 4.
    case lxioSeekNext: target = std::min(count - 1, p.ImageIndex + 1); break;
    case lxioSeekLast: target = count - 1; break;
  }
  std::string name = fileName;
  if (name.empty()) {
    name = p.Filename;
    // The image is already loaded, so nothing is read. With an explicit name the load goes ahead
    // even for the same index, as it may be another file.
    if (target == p.ImageIndex) return target;
  }
  fSeeking = true;
  p.SetImageIndex(target);
  // In asynchronous mode true means queued, so the target is returned before its image has
  // arrived.
  const bool ok = LoadFromFile(name, true);
  fSeeking = false;
  return ok ? target : -1;
}

void TLumivexIO::AdjustDPI() {
  TIOParams& p = Params();
  TLXBitmap& b = *fBitmap;
  if (p.DpiX == p.DpiY || p.DpiX < 1 || p.DpiY < 1 || b.IsEmpty() || p.Width <= 0 || p.Height <= 0) return;
  // A crafted resolution pair must not turn into a huge allocation.
  const double ratio = (double)p.DpiX / p.DpiY;
  if (ratio > 16 || ratio < 1.0 / 16) return;
  int64_t w = p.Width, h = p.Height;
  // The shorter side is rescaled and the printed size stays the same. 1000 x 500 at 200 x 100 dpi
  // gets 500 / 100 * 200 = 1000 rows and 200 dpi both ways; 500 x 1000 at the same resolutions
  // gets 500 / 200 * 100 = 250 columns and 100 dpi.
  if (p.Height < p.Width) h = (int64_t)std::trunc((double)p.Height / p.DpiY * p.DpiX);
  else w = (int64_t)std::trunc((double)p.Width / p.DpiX * p.DpiY);
  w = std::max<int64_t>(w, 1);
  h = std::max<int64_t>(h, 1);
  // Tested before the parameters are touched, so a rejected size leaves them and the image as they
  // were.
  if (!LXCheckImageSize(w, h)) return;
  if (p.Height < p.Width) p.DpiY = p.DpiX;
  else p.DpiX = p.DpiY;
  p.Width = (int)w;
  p.Height = (int)h;
  auto stretch = [](TLXBitmap& src, int nw, int nh) {
    TLXBitmap dst;
    if (!dst.Allocate(nw, nh, src.PixelFormat())) return;
    if (src.PixelFormat() == lx8p) src.CopyPaletteTo(dst);
    const int bits = src.BitCount();
    for (int y = 0; y < nh; ++y) {
      // Picks the source row by integer division: from 500 to 1000 rows, rows 0 and 1 both take
      // row 0, and row 999 takes 499, so the result stays below the height. The 64-bit product
      // cannot overflow.
      auto* s = static_cast<const uint8_t*>(src.GetScanline((int)((int64_t)y * src.Height() / nh)));
      auto* d = static_cast<uint8_t*>(dst.GetScanline(y));
      for (int x = 0; x < nw; ++x) {
        const int sx = (int)((int64_t)x * src.Width() / nw);
        if (bits == 1) {
          // The leftmost pixel is the high bit: sx = 10 is byte 1, mask 0x20. Since just the set
          // bits are written, this relies on dst starting out zeroed.
          if (s[sx >> 3] & (0x80 >> (sx & 7))) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else {
          std::memcpy(d + (int64_t)x * bits / 8, s + (int64_t)sx * bits / 8, (size_t)bits / 8);
        }
      }
    }
    // Taken off before the swap and resampled by the same division, so that mask and pixels stay
    // aligned. If its new bitmap cannot be allocated, the image goes on without alpha.
    auto alpha = src.DetachAlphaChannel();
    dst.SwitchTo(src);
    if (alpha) {
      TLXBitmap& a = *alpha;
      TLXBitmap na;
      if (na.Allocate(nw, nh, lx8g)) {
        for (int y = 0; y < nh; ++y) {
          auto* s = static_cast<const uint8_t*>(a.GetScanline((int)((int64_t)y * a.Height() / nh)));
          auto* d = static_cast<uint8_t*>(na.GetScanline(y));
          for (int x = 0; x < nw; ++x) d[x] = s[(int64_t)x * a.Width() / nw];
        }
        auto np = std::make_unique<TLXBitmap>();
        na.SwitchTo(*np);
        src.ReplaceAlphaChannel(std::move(np));
      }
    }
  };
  if (FilteredAdjustDPI && b.PixelFormat() != lx24RGB) b.SetPixelFormat(lx24RGB);
  stretch(b, (int)w, (int)h);
}
