/*
 * Loads the frames of a file, stream, buffer or web address into a list of images, and writes
 * chosen entries of that list as one multi-frame file. The load calls settle the format and meet
 * in LoadStreamFrames, which reads each frame through a TLumivexIO of its own; the save calls meet
 * in SaveIndexes, which feeds the codec through ListSource. The list belongs to an attached view,
 * to the caller or to this object, and Target hides the difference while loading. fAborting,
 * fError and fResult carry the outcome: the central routines reset them at the start, and Fail
 * keeps the first reason.
 */
#include "io/lumivex_mio.h"
#include "io/file_formats.h"
#include "io/lumivex_io.h"
#include "io/safe_save.h"
#include "io/save_depth.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// The string is taken by value, so lower-casing it leaves the caller's name alone. rfind with
// position 0 can match only at the start, which makes it a prefix test.
bool isURL(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), ::tolower);
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0 || s.rfind("ftp://", 0) == 0;
}

// For " a b " a is 1 and b is 3, so 3 characters are kept. A blank string gives npos for a and
// returns empty before the length is computed.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The images of a list, in the order given, handed one at a time to a multi-frame writer.
class ListSource : public TLXImageSource {
public:
  // The list is held by reference and must outlive the source; the indexes are the source's own
  // copy.
  ListSource(TLXCustomMultiBitmap& list, std::vector<int> indexes, TLXDitherMethod dither, TIOFileType fmt)
      : fList(list), fIndexes(std::move(indexes)), fDither(dither), fFormat(fmt) {}
  int Count() override { return (int)fIndexes.size(); }
  // i counts within the selection, idx within the list: with indexes {4, 7}, GetImage(1) copies
  // image 7 and hands it out with ImageIndex 1. An image that cannot be copied gives false instead
  // of letting the exception run through the codec.
  bool GetImage(int i, TLXBitmap& bmp, TIOParams& params) override {
    if (i < 0 || i >= Count()) return false;
    const int idx = fIndexes[i];
    try {
      fList.CopyToLXBitmap(idx, bmp);
    } catch (const ELXException&) {
      return false;
    }
    if (TIOParams* p = fList.Params(idx)) params.Assign(*p);
    params.ImageIndex = i;
    // Video frames take the entry's display time.
    if (params.AVI_FrameDelayTime <= 0) params.AVI_FrameDelayTime = std::max(1.0, fList.ImageDelayTime(idx));
    bmp.SetDefaultDitherMethod(fDither);
    LXReconcileSaveParams(bmp, params, fFormat);
    return true;
  }
private:
  TLXCustomMultiBitmap& fList;
  std::vector<int> fIndexes;
  TLXDitherMethod fDither;
  TIOFileType fFormat;
};

}  // namespace

TLumivexMIO::TLumivexMIO() : fLXMBitmap(new TLXMultiBitmap()), fLXMBitmapCreated(true) {}

// The delegated constructor first makes an own list, which SetAttachedLXMBitmap then deletes and
// replaces. A null list ends with a fresh own one.
TLumivexMIO::TLumivexMIO(TLXCustomMultiBitmap* list) : TLumivexMIO() { SetAttachedLXMBitmap(list); }

TLumivexMIO::~TLumivexMIO() {
  if (fLXMBitmapCreated) delete fLXMBitmap;
}

// fLXMBitmapCreated marks a list that this object must delete; an attached list is merely let go.
// While a view is attached fLXMBitmap stays null, and detaching the view makes a new empty list,
// so there is a target to work on again.
void TLumivexMIO::SetAttachedMView(TLXMIOView* view) {
  fMView = view;
  if (view) {
    if (fLXMBitmapCreated) delete fLXMBitmap;
    fLXMBitmap = nullptr;
    fLXMBitmapCreated = false;
  } else if (!fLXMBitmap) {
    fLXMBitmap = new TLXMultiBitmap();
    fLXMBitmapCreated = true;
  }
}

void TLumivexMIO::SetAttachedLXMBitmap(TLXCustomMultiBitmap* list) {
  // With a view attached there is no separate list to detach, so null changes nothing. A non-null
  // list, in contrast, replaces the view.
  if (!list && fMView) return;
  if (fLXMBitmapCreated) delete fLXMBitmap;
  fLXMBitmap = list;
  fLXMBitmapCreated = false;
  if (list) fMView = nullptr;
  if (!fLXMBitmap && !fMView) {
    fLXMBitmap = new TLXMultiBitmap();
    fLXMBitmapCreated = true;
  }
}

TLXCustomMultiBitmap* TLumivexMIO::LXMBitmap() const { return fMView ? &fMView->MIOList() : fLXMBitmap; }

// The six target primitives go to the view when one is attached, else to the list.
class TLumivexMIO::Target {
public:
  // Dereferences LXMBitmap(), so the caller must have checked it for null, as LoadStreamFrames
  // does.
  explicit Target(TLumivexMIO& m) : fMIO(m), fList(*m.LXMBitmap()) {}
  TLXCustomMultiBitmap& List() { return fList; }
  void InsertEmpty(int idx) { fMIO.fMView ? fMIO.fMView->MIOInsertEmpty(idx) : fList.InsertImage(idx); }
  void Delete(int idx) { fMIO.fMView ? fMIO.fMView->MIODelete(idx) : fList.DeleteImage(idx); }
  void Store(int idx, TLXBitmap& b) { fMIO.fMView ? fMIO.fMView->MIOStore(idx, b) : fList.SetImage(idx, b); }
  void Loaded(int idx) {
    if (fMIO.fMView) fMIO.fMView->MIOImageLoaded(idx);
    else if (fList.OnImageLoaded) fList.OnImageLoaded(&fList, idx);
  }
  void LockPaint() { if (fMIO.fMView) fMIO.fMView->MIOLockPaint(); }
  void UnlockPaint() { if (fMIO.fMView) fMIO.fMView->MIOUnlockPaint(); }
  void Update() { fMIO.fMView ? fMIO.fMView->MIOUpdate() : fList.Update(); }
private:
  TLumivexMIO& fMIO;
  TLXCustomMultiBitmap& fList;
};

// The first reason wins: later and more general messages only set fAborting again. An Ok code is
// turned into Invalid, so a failure cannot read as a success in fResult.
void TLumivexMIO::Fail(const std::string& why, TLXResult code) {
  fAborting = true;
  if (!fError.empty()) return;
  fError = why;
  fResult = code == TLXResult::Ok ? TLXResult::Invalid : code;
}

// Unlike Fail, this overwrites an earlier reason and leaves fAborting alone, so callers set the
// flag themselves.
void TLumivexMIO::SetError(const std::string& why, TLXResult code) {
  fError = why;
  fResult = code;
}

// Ends failed runs as well as good ones, so 100 percent does not mean success. An exception from
// OnProgress is swallowed here; otherwise OnFinishWork would not be called and the task would stay
// at loading or saving.
void TLumivexMIO::Finish() {
  if (OnProgress) {
    try { OnProgress(this, 100); } catch (...) {}
  }
  if (OnFinishWork) OnFinishWork(this);
  fProgressTask = lxtUnknown;
  if (fMView) fMView->MIOSetProgressTask(lxtUnknown);
}

// With image 2 of 5 selected in the view, new frames start at 3. Without a view or a valid
// selection they are appended.
int TLumivexMIO::InsertionPoint() {
  TLXCustomMultiBitmap* list = LXMBitmap();
  if (fMView) {
    int sel = fMView->MIOSelectedImage();
    if (sel >= 0 && sel < list->Count()) return sel + 1;
  }
  return list->Count();
}

// Makes the pixels square by rescaling one side, the height when it is the smaller one, else the
// width. For 1728 x 1100 at 204 x 98 dpi the height becomes 1100 / 98 * 204 = 2289 and both
// resolutions become 204. Equal or missing resolutions leave the image as it is.
void TLumivexMIO::AdjustDPI(TLXBitmap& bmp, TIOParams& p) {
  if (p.DpiX == p.DpiY || p.DpiX < 1 || p.DpiY < 1 || bmp.IsEmpty() || p.Width < 1 || p.Height < 1) return;
  if (p.Height < p.Width) {
    p.Height = (int)std::trunc((double)p.Height / p.DpiY * p.DpiX);
    p.DpiY = p.DpiX;
  } else {
    p.Width = (int)std::trunc((double)p.Width / p.DpiX * p.DpiY);
    p.DpiX = p.DpiY;
  }
  if (p.Width < 1 || p.Height < 1) return;
  if (FilteredAdjustDPI) {
    bmp.SetPixelFormat(lx24RGB);
    bmp.Resample(p.Width, p.Height, LXGlobalSettings().DefaultResampleFilter);
  } else {
    bmp.Resample(p.Width, p.Height, rfNone);  // stretched in its own format, alpha alongside
  }
}

// ---- loading ----

bool TLumivexMIO::LoadStreamFrames(TLXStream& s, TIOFileType fmt) {
  fAborting = false;
  ClearError();
  TLXCustomMultiBitmap* list = LXMBitmap();
  if (!list) {
    Fail("no list to load into");
    Finish();
    return false;
  }
  Target t(*this);
  t.LockPaint();
  fProgressTask = lxtLoading;
  if (fMView) fMView->MIOSetProgressTask(lxtLoading);
  // The reader picks a frame by ImageIndex and needs the whole data each time, so the stream
  // returns to this position before each read.
  const int64_t start = s.Position();
  int idx = InsertionPoint();
  const TLXCodec* codec = LXFindCodec(fmt);
  // n has three states: -1 while the number of frames is unknown, 0 when nothing can be loaded,
  // else the number of frames. Codecs without Count leave it at -1, which lets the loop make its
  // first pass.
  int n = -1;  // unknown until the first read tells
  if (codec && codec->Count) {
    try {
      s.SetPosition(start);
      n = codec->Count(s);
    } catch (...) {
      n = 0;
    }
    std::string why;
    if (n > 0 && !LXCheckFrameCount(n, &why)) {
      Fail(why, TLXResult::NoMemory);
      // Zero keeps the loop from running. The general message for n == 0 below does not replace
      // this reason, because Fail keeps the first one.
      n = 0;
    }
  }
  // A file with no readable frame is a failure, not an empty success.
  if (n == 0) Fail("no readable image in the " + LXFormatShortName(fmt) + " data");
  int lastDelay = 100;
  for (int i = 0; (n < 0 || i < n) && !fAborting; ++i) {
    // The place is made before the frame is read. Each path that gives the frame up must delete it
    // again, or an empty image would stay in the list.
    t.InsertEmpty(idx);
    TLXBitmap bmp;
    TLumivexIO io(bmp);
    io.Params().ImageIndex = i;
    io.Params().NativePixelFormat = NativePixelFormat;
    // The inner engine has its own abort flag, so an abort of this one is handed on at the next
    // progress report. Its percentage is dropped; OnProgress here counts whole frames.
    io.OnProgress = [this](TLumivexIO* sender, int) {
      if (fAborting) sender->SetAborting(true);
    };
    s.SetPosition(start);
    bool ok = io.LoadFromStream(s, fmt);
    TIOParams& p = io.Params();
    // The first frame read tells how many there are. At least 1 is assumed, so n is no longer
    // negative and the loop has an end.
    if (n < 0) n = std::max(1, p.ImageCount);
    if (!ok && fmt == fmtTIFF && AllowMalformedPages && n != 0) {
      // A damaged page is kept as far as it was read and the next page is tried.
      ok = !bmp.IsEmpty();
      if (!ok) {
        t.Delete(idx);
        // Moves to the next page without advancing idx, so no gap is left: if page 1 of 0 to 2 is
        // unreadable, pages 0 and 2 land side by side.
        continue;
      }
    }
    if (!ok || bmp.IsEmpty()) {
      t.Delete(idx);
      // Only the failing frame is removed. Those stored before it stay in the list although the
      // result is false.
      Fail(io.LastError().empty() ? "cannot read frame " + std::to_string(i) : io.LastError(), io.LastResult());
      break;
    }
    if (AutoAdjustDPI && fmt != fmtICO) AdjustDPI(bmp, p);
    // From here on ImageIndex is the place in the list, no longer the frame number in the file.
    // The parameters are assigned after Store, so the values read from the file have the last
    // word.
    p.ImageIndex = idx;
    p.FileType = fmt;
    p.Filename = fLoadingFileName;
    t.Store(idx, bmp);
    if (TIOParams* dst = list->Params(idx)) dst->Assign(p);
    if (TLXImageInfo* rec = list->ImageInfo(idx)) {
      if (fmt == fmtGIF) rec->Background = LXRGBToColor(p.GIF_Background);
      int d = p.ImageDelayTime();
      // A GIF frame without a delay takes that of the frame before it: 50, 0, 80 become 50, 50,
      // 80, and a first frame without one gets 100. A DICOM frame without a delay gets 100
      // regardless of its neighbours.
      if (fmt == fmtGIF || fmt == fmtDICOM) {
        if (d >= 1) lastDelay = d;
        rec->DTime = fmt == fmtGIF ? lastDelay : (d > 0 ? d : 100);
      }
      if (!IsMultiFrameReadFormat(fmt) && rec->Filename.empty()) rec->Filename = fLoadingFileName;
    }
    t.Loaded(idx);
    if (OnProgress) {
      try { OnProgress(this, (int)((int64_t)(i + 1) * 100 / std::max(1, n))); } catch (...) {}
    }
    ++idx;
  }
  t.Update();
  list->SetModified(false);
  t.UnlockPaint();
  Finish();
  return !fAborting;
}

bool TLumivexMIO::LoadFileWithFormat(const std::string& fileName, TIOFileType fmt) {
  fAborting = false;
  ClearError();
  TLXFileStream f(fileName, fmOpenRead);
  if (!f.IsOpen()) {
    Fail(f.ErrorText());
    Finish();
    return false;
  }
  // LoadStreamFrames copies this name into the parameters of each frame. It is cleared afterwards,
  // so frames of other loads do not inherit it.
  fLoadingFileName = fileName;
  bool ok = LoadStreamFrames(f, fmt);
  fLoadingFileName.clear();
  // Recorded whatever the outcome. ChooseSaveFormat later uses the extension of this name when a
  // save gives no format of its own.
  fLastFilename = fileName;
  if (TLXCustomMultiBitmap* l = LXMBitmap()) l->SetFilename(fileName);
  return ok;
}

bool TLumivexMIO::LoadFromFile(const std::string& fileName, TIOFileType fileFormat) {
  if (fileName.empty()) {
    Fail("no file name");
    Finish();
    return false;
  }
  if (isURL(fileName)) return LoadFromURL(fileName);
  if (fileFormat == fmtUnknown) fileFormat = DetectFileFormat(fileName);
  if (fileFormat == fmtUnknown) {
    fAborting = true;
    // SetError rather than Fail: nothing on this path has cleared fError, and Fail would keep an
    // old message.
    SetError(fileName + ": unknown file format", TLXResult::Unsupported);
    Finish();
    return false;
  }
  return LoadFileWithFormat(fileName, fileFormat);
}

bool TLumivexMIO::LoadFromFile(const std::string& fileName, bool checkUnknown) {
  // Failure is assumed until a load that really starts clears the flag.
  fAborting = true;
  ClearError();
  if (fileName.empty()) {
    SetError("no file name", TLXResult::Invalid);
    Finish();
    return false;
  }
  if (isURL(fileName)) return LoadFromURL(fileName);
  TIOFileType fmt = FormatFromExtension(LXExtractExtension(fileName));
  if (fmt == fmtUnknown && LXExtensionMatches(LXExtractExtension(fileName), "*.AVI")) fmt = fmtAVI;
  bool ok = false;
  if (fmt != fmtUnknown) ok = LoadFromFile(fileName, fmt);
  if (!ok && checkUnknown) {
    TIOFileType detected = DetectFileFormat(fileName);
    // The extension is tried first and the content second. A PNG named .jpg fails as JPEG, is
    // detected as PNG and loaded again with the first error cleared. When detection agrees with
    // the extension, a second try would fail the same way and is left out.
    if (detected != fmtUnknown && detected != fmt) {
      ClearError();
      ok = LoadFromFile(fileName, detected);
    }
  }
  if (!ok && fError.empty()) SetError(fileName + ": unknown file format", TLXResult::Unsupported);
  if (!ok) fAborting = true;
  return ok;
}

bool TLumivexMIO::LoadFromFileAuto(const std::string& fileName) {
  TIOFileType fmt = DetectFileFormat(fileName);
  if (fmt == fmtUnknown) {
    // These video types are accepted by extension when the content is not recognised. Anything
    // else stays fmtUnknown, and LoadFromFile detects once more and reports the error.
    std::string ext = LXExtractExtension(fileName);
    if (LXExtensionMatches(ext, "*.MPEG;*.MPG;*.MP4;*.MKV")) fmt = fmtMPEG;
    else if (LXExtensionMatches(ext, "*.WMV")) fmt = fmtWMV;
  }
  return LoadFromFile(fileName, fmt);
}

bool TLumivexMIO::LoadFromFiles(const std::string& fileNames, bool autoDetect, bool loadWhenViewed) {
  std::vector<std::string> names;
  std::stringstream in(fileNames);
  std::string piece;
  while (std::getline(in, piece, '|')) names.push_back(trim(piece));
  // Drops a blank last piece, as in "a.tif|b.gif| ", which would otherwise count as a third file.
  if (!names.empty() && names.back().empty()) names.pop_back();
  bool all = true;
  for (size_t j = 0; j < names.size(); ++j) {
    const std::string& name = names[j];
    // Taken before loading, because the load can change the count and the selection; the caption
    // below belongs to the first new image.
    int at = InsertionPoint();
    bool ok;
    if (autoDetect) {
      ok = LoadFromFileAuto(name);
    } else if (loadWhenViewed && fMView && fMView->MIOLoadsWhenViewed()) {
      TLXCustomMultiBitmap* list = LXMBitmap();
      // Nothing is decoded here: an empty image is appended at the end and given the file name
      // with "::0" added.
      list->InsertImage(list->Count());
      list->SetImageFileName(list->Count() - 1, name + "::0");
      ok = true;
    } else {
      ok = LoadFromFile(name, false);
    }
    all = all && ok;
    // A name without a slash gives npos, and npos + 1 wraps to 0, so the whole name is shown.
    if (fMView) fMView->MIOSetBottomText(at, name.substr(name.find_last_of('/') + 1));
    if (OnProgress) OnProgress(this, (int)((j + 1) * 100 / names.size()));
  }
  return all;
}

bool TLumivexMIO::LoadFromStream(TLXStream& s, TIOFileType fileFormat) {
  if (fileFormat == fmtUnknown) {
    // Detection may move the position, and the frames must be read from where the caller's data
    // starts.
    int64_t pos = s.Position();
    fileFormat = DetectStreamFormat(s);
    s.SetPosition(pos);
  }
  if (fileFormat == fmtUnknown) {
    fAborting = true;
    SetError("unknown stream format", TLXResult::Unsupported);
    Finish();
    return false;
  }
  fLoadingFileName.clear();
  return LoadStreamFrames(s, fileFormat);
}

bool TLumivexMIO::LoadFromBuffer(const void* buffer, int64_t size, TIOFileType fileFormat) {
  if (!buffer || size <= 0) {
    Fail("empty buffer");
    Finish();
    return false;
  }
  TLXMemoryStream s(buffer, size);
  return LoadFromStream(s, fileFormat);
}

bool TLumivexMIO::LoadFromURL(const std::string& url) {
  fAborting = false;
  ClearError();
  std::vector<uint8_t> data;
  TLXLocalProgress pr;
  std::string error;
  if (!LXDownload(url, data, pr.rec, error)) {
    Fail(error.empty() ? url + ": download failed" : error);
    Finish();
    return false;
  }
  TLXMemoryStream s(std::move(data));
  TIOFileType fmt = DetectStreamFormat(s);
  s.SetPosition(0);
  // The content decides first; the extension of the address is only a fallback. The query and
  // fragment are cut off before, so "a.png?size=2" still ends in .png.
  if (fmt == fmtUnknown) fmt = FormatFromExtension(LXExtractExtension(url.substr(0, url.find_first_of("?#"))));
  bool ok = LoadFromStream(s, fmt);
  if (ok) fLastFilename = url;
  return ok;
}

int TLumivexMIO::FrameCount(const std::string& fileName) { return FileFrameCount(fileName); }

// ---- saving ----

std::vector<int> TLumivexMIO::IndexesToSave(bool selectedOnly) {
  TLXCustomMultiBitmap* list = LXMBitmap();
  // Only a view knows a selection. Without one, selectedOnly has no effect and the whole list is
  // saved.
  if (selectedOnly && fMView) return fMView->MIOMultiSelected();
  std::vector<int> all;
  for (int i = 0; list && i < list->Count(); ++i) all.push_back(i);
  return all;
}

TIOFileType TLumivexMIO::ChooseSaveFormat(const std::string& fileName, TIOFileType fmt) {
  if (fmt != fmtUnknown) return fmt;
  if (!fileName.empty()) fmt = SaveFormatFromFileName(fileName, true);
  // A name whose extension has no writer must not silently become a TIFF. The value below
  // fmtUnknown stops the search here, and SaveIndexes turns it into an "unknown file format"
  // error.
  if (fmt == fmtUnknown && !fileName.empty() && !LXExtractExtension(fileName).empty()) return fmtUnknown - 1;
  // Reached only without a usable name of its own: saving "out" after loading "scan.gif" gives
  // GIF. Next comes the type of the first image, then TIFF.
  if (fmt == fmtUnknown && !fLastFilename.empty()) fmt = SaveFormatFromFileName(fLastFilename, true);
  if (fmt == fmtUnknown && LXMBitmap() && LXMBitmap()->Count() > 0) fmt = LXMBitmap()->Params(0)->FileType;
  if (fmt == fmtUnknown) fmt = fmtTIFF;
  return fmt;
}

// Writes to the file when fileName is given, else to s, so one of them must be non-null. The
// checks on list and format come before any file is opened, so a refused save touches nothing on
// disk.
void TLumivexMIO::SaveIndexes(TLXStream* s, const std::string* fileName, TIOFileType fmt, const std::vector<int>& indexes) {
  fAborting = false;
  ClearError();
  TLXCustomMultiBitmap* list = LXMBitmap();
  if (!list || indexes.empty()) {
    // Nothing to write: a failure, and no file is made.
    Fail("no images to save");
    Finish();
    return;
  }
  if (!IsMultiFrameWriteFormat(fmt)) {
    Fail(fmt < 0 ? "unknown file format for \"" + (fileName ? *fileName : std::string()) + "\""
                 : "the format cannot hold a list of images: " + LXFormatShortName(fmt));
    Finish();
    return;
  }
  const TLXCodec* codec = LXFindCodec(fmt);
  // A codec without WriteMulti can still serve when exactly one image is saved, through its plain
  // Write.
  if (!codec || (!codec->WriteMulti && !(codec->Write && indexes.size() == 1))) {
    Fail("saving " + LXFormatShortName(fmt) + " lists is not available");
    Finish();
    return;
  }
  fProgressTask = lxtSaving;
  if (fMView) fMView->MIOSetProgressTask(lxtSaving);
  ListSource src(*list, indexes, DefaultDitherMethod, fmt);
  TLXLocalProgress pr;
  pr.rec.per1 = 1;
  pr.rec.OnProgress = [this](void*, int per) {
    if (OnProgress) {
      try { OnProgress(this, per); } catch (...) {}
    }
  };
  // The abort flag of this engine stops the writer too.
  pr.rec.Aborting = &fAborting;
  // The codec writes its reason straight into fError, so the general "cannot write" message at the
  // end appears only when no reason was given.
  pr.rec.ErrorText = &fError;
  pr.rec.Result = &fResult;
  auto write = [&](TLXStream& out) {
    try {
      if (codec->WriteMulti) return codec->WriteMulti(out, src, pr.rec) && !fAborting;
      TLXBitmap bmp;
      TIOParams p;
      return src.GetImage(0, bmp, p) && codec->Write(out, bmp, p, pr.rec) && !fAborting;
    } catch (const std::exception& e) {
      Fail(e.what());
      return false;
    }
  };
  bool ok;
  if (fileName) {
    TLXSafeFile f(*fileName);
    std::string err;
    // The order matters: Commit runs only after Open and the writer have both succeeded, so a
    // failed or aborted save does not replace the target.
    ok = f.Open(err) && write(f.Stream()) && f.Commit(err);
    if (!ok && !err.empty()) Fail(err);
    if (ok) list->SetFilename(*fileName);
  } else {
    ok = write(*s);
  }
  if (!ok) Fail("cannot write " + LXFormatShortName(fmt));
  Finish();
}

void TLumivexMIO::SaveToFile(const std::string& fileName, TIOFileType fileFormat, bool selectedOnly) {
  if (trim(fileName).empty()) {
    fAborting = true;
    SetError("no file name", TLXResult::Invalid);
    return;
  }
  SaveIndexes(nullptr, &fileName, ChooseSaveFormat(fileName, fileFormat), IndexesToSave(selectedOnly));
}

void TLumivexMIO::SaveIndexesToFile(const std::string& fileName, const std::vector<int>& indexes, TIOFileType fmt) {
  if (trim(fileName).empty()) {
    fAborting = true;
    SetError("no file name", TLXResult::Invalid);
    return;
  }
  SaveIndexes(nullptr, &fileName, ChooseSaveFormat(fileName, fmt), indexes);
}

void TLumivexMIO::SaveToFileAVI(const std::string& fileName, const std::string& codec, bool selectedOnly) {
  std::vector<int> idx = IndexesToSave(selectedOnly);
  // The codec goes into the parameters of the first image to be saved, from where ListSource
  // copies it to the writer. It stays in the list after the save.
  if (!idx.empty() && LXMBitmap()) LXMBitmap()->Params(idx[0])->AVI_Codec = codec.empty() ? "DIB " : codec;
  SaveIndexes(nullptr, &fileName, fmtAVI, idx);
}

void TLumivexMIO::SaveToStream(TLXStream& s, TIOFileType fileFormat, bool selectedOnly) {
  if (fileFormat == fmtUnknown) fileFormat = ChooseSaveFormat("", fileFormat);
  // Tested after the format is chosen, since the choice itself can be AVI, for instance when the
  // last file loaded was one.
  if (fileFormat == fmtAVI) {
    Fail("AVI is written to files only");
    Finish();
    return;
  }
  SaveIndexes(&s, nullptr, fileFormat, IndexesToSave(selectedOnly));
}

// ---- parameters ----

bool TLumivexMIO::ParamsFromStream(TLXStream& s, TIOFileType format) {
  fAborting = false;
  ClearError();
  TLXCustomMultiBitmap* list = LXMBitmap();
  if (!list) return false;
  const int64_t start = s.Position();
  TIOMultiParams& pl = list->ParamsList();
  // One pass is certain, and the first header then gives the real number: for 5 frames the loop
  // goes on to k = 4. The parameter list is sized only at that point, after the count has been
  // checked, so an excessive number allocates nothing.
  int count = 1;
  for (int k = 0; k < count; ++k) {
    TLumivexIO io;
    io.Params().ImageIndex = k;
    s.SetPosition(start);
    if (!io.ParamsFromStream(s, format)) {
      Fail(io.LastError(), io.LastResult());
      break;
    }
    if (k == 0) {
      count = std::max(1, io.Params().ImageCount);
      std::string why;
      if (!LXCheckFrameCount(count, &why)) { Fail(why, TLXResult::NoMemory); break; }
      pl.UpdateEx(lxpuAllocate, 0, count);
    }
    if (TIOParams* p = pl.Params(k)) p->Assign(io.Params());
  }
  Finish();
  return !fAborting;
}

bool TLumivexMIO::ParamsFromFile(const std::string& fileName, TIOFileType format) {
  TLXFileStream f(fileName, fmOpenRead);
  if (!f.IsOpen()) {
    Fail(f.ErrorText());
    Finish();
    return false;
  }
  if (format == fmtUnknown) format = DetectFileFormat(fileName);
  return ParamsFromStream(f, format);
}

bool TLumivexMIO::ParamsFromFile(const std::string& fileName, bool useExtension) {
  // An extension that is not recognised gives fmtUnknown, and the other overload then detects the
  // format from the file.
  return ParamsFromFile(fileName, useExtension ? FormatFromExtension(LXExtractExtension(fileName)) : TIOFileType(0));
}

bool TLumivexMIO::ParamsFromBuffer(const void* buffer, int64_t size, TIOFileType format) {
  if (!buffer || size <= 0) {
    Fail("empty buffer");
    return false;
  }
  TLXMemoryStream s(buffer, size);
  return ParamsFromStream(s, format);
}

TIOParams* TLumivexMIO::Params(int idx) { return LXMBitmap() ? LXMBitmap()->Params(idx) : nullptr; }
int TLumivexMIO::ParamsCount() const { return LXMBitmap() ? LXMBitmap()->ParamsList().Count() : 0; }
TIOMultiParams* TLumivexMIO::ParamsList() { return LXMBitmap() ? &LXMBitmap()->ParamsList() : nullptr; }
void TLumivexMIO::DuplicateCompressionInfo(bool includePDFInfo) {
  if (TIOMultiParams* p = ParamsList()) p->DuplicateCompressionInfo(includePDFInfo);
}
