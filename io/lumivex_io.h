#pragma once
// TLumivexIO: loads one image (one frame of a file) into a bitmap and saves one bitmap, choosing
// the format through the registry, reporting progress, honouring an abort request and, in
// asynchronous mode, working on a background thread.
//
// Failures never throw: the result is false (or -1), Aborting() is true, LastError() tells
// why and LastResult() what kind of failure it was (after a file cut short, most readers leave
// the rows they read in the bitmap). ELXException is raised only for misuse (an empty bitmap to
// save, an unsupported pixel format for DICOM, an unknown text format).
#include "io/file_formats.h"
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

enum TLXTask { lxtUnknown, lxtLoading, lxtSaving, lxtOtherIO, lxtAcquisition };
enum TLXGIFFrameCaching { lxfcNever, lxfcAuto, lxfcAlways, lxfcAllFrames };
enum TLXTextFormat { lxtfPascal, lxtfHex, lxtfBase64, lxtfASCIIArt };
enum TLXSeekDestination { lxioSeekFirst, lxioSeekPrior, lxioSeekNext, lxioSeekLast };

// What an attached view hears: work codes (0/2/4/6 start, 1/3/5/7/8 finish), refreshes after a
// load, and whether a call made on a worker thread must be carried to its own thread.
class TLXIOViewSink {
public:
  virtual ~TLXIOViewSink() = default;
  virtual void WorkCode(int code) = 0;
  virtual void Refresh() = 0;
  // Runs fn on the view's thread (posting it); the default runs it at once.
  virtual void Post(std::function<void()> fn) { fn(); }
};

class TLXIOWorker;

class TLumivexIO : public TIOParamsOwner {
public:
  TLumivexIO();
  explicit TLumivexIO(TLXBitmap& bitmap);
  ~TLumivexIO() override;
  TLumivexIO(const TLumivexIO&) = delete;
  TLumivexIO& operator=(const TLumivexIO&) = delete;

  // Working bitmap
  TLXBitmap& Bitmap() { return *fBitmap; }
  void AttachLXBitmap(TLXBitmap* b);  // nullptr returns to an own bitmap
  bool OwnsBitmap() const { return fOwnBitmap != nullptr && fBitmap == fOwnBitmap.get(); }
  void SetViewSink(TLXIOViewSink* sink) { fView = sink; }
  TLXBitmap* ParamsOwnerBitmap() override { return fBitmap; }

  // The working bitmap's own parameters when it has them, else the component's.
  TIOParams& Params();
  void AssignParams(const TIOParams& p) { Params().Assign(p); }

  // Loading
  bool LoadFromFile(const std::string& fileName, TIOFileType fileFormat = 0);
  bool LoadFromFile(const std::string& fileName, bool checkUnknown);
  bool LoadFromFileAuto(const std::string& fileName);
  bool LoadFromFileFormat(const std::string& fileName, TIOFileType fileFormat);
  bool LoadFromStream(TLXStream& s, TIOFileType fileFormat = 0);
  bool LoadFromStreamFormat(TLXStream& s, TIOFileType fileFormat) { return LoadFromStream(s, fileFormat); }
  bool LoadFromBuffer(const void* buffer, int64_t size, TIOFileType fileFormat = 0);
  bool LoadFromURL(const std::string& url);
  // Per-format loads; TIFF and GIF give the number of frames (-1 when aborted).
  int LoadFromFileTIFF(const std::string& f) { return LoadCount(f, fmtTIFF); }
  int LoadFromFileGIF(const std::string& f) { return LoadCount(f, fmtGIF); }
  int LoadFromStreamTIFF(TLXStream& s) { return LoadCount(s, fmtTIFF); }
  int LoadFromStreamGIF(TLXStream& s) { return LoadCount(s, fmtGIF); }
#define LX_LOAD_AS(Name, id) \
  bool LoadFromFile##Name(const std::string& f) { return LoadFromFileFormat(f, id); } \
  bool LoadFromStream##Name(TLXStream& s) { return LoadFromStream(s, id); }
  LX_LOAD_AS(Jpeg, fmtJPEG) LX_LOAD_AS(PCX, fmtPCX) LX_LOAD_AS(DCX, fmtDCX) LX_LOAD_AS(BMP, fmtBMP)
  LX_LOAD_AS(ICO, fmtICO) LX_LOAD_AS(CUR, fmtCUR) LX_LOAD_AS(PNG, fmtPNG) LX_LOAD_AS(DICOM, fmtDICOM)
  LX_LOAD_AS(TGA, fmtTGA) LX_LOAD_AS(PXM, fmtPXM) LX_LOAD_AS(JP2, fmtJP2) LX_LOAD_AS(J2K, fmtJ2K)
  LX_LOAD_AS(WBMP, fmtWBMP) LX_LOAD_AS(PSD, fmtPSD) LX_LOAD_AS(RAW, fmtRAW) LX_LOAD_AS(BMPRAW, fmtBMPRAW)
  LX_LOAD_AS(HDP, fmtHDP) LX_LOAD_AS(WIC, fmtWIC) LX_LOAD_AS(WebP, fmtWEBP) LX_LOAD_AS(PDF, fmtPDF)
  LX_LOAD_AS(LXN, fmtLYR) LX_LOAD_AS(ZIP, fmtArchive)
#undef LX_LOAD_AS

  // Saving
  bool SaveToFile(const std::string& fileName, TIOFileType imageFormat = 0);
  bool SaveToStream(TLXStream& s, TIOFileType fileType = 0);
#define LX_SAVE_AS(Name, id) \
  bool SaveToFile##Name(const std::string& f) { return SaveToFile(f, id); } \
  bool SaveToStream##Name(TLXStream& s) { return SaveToStream(s, id); }
  LX_SAVE_AS(TIFF, fmtTIFF) LX_SAVE_AS(GIF, fmtGIF) LX_SAVE_AS(Jpeg, fmtJPEG) LX_SAVE_AS(PCX, fmtPCX)
  LX_SAVE_AS(DCX, fmtDCX) LX_SAVE_AS(BMP, fmtBMP) LX_SAVE_AS(ICO, fmtICO) LX_SAVE_AS(PNG, fmtPNG)
  LX_SAVE_AS(DICOM, fmtDICOM) LX_SAVE_AS(TGA, fmtTGA) LX_SAVE_AS(PXM, fmtPXM) LX_SAVE_AS(JP2, fmtJP2)
  LX_SAVE_AS(J2K, fmtJ2K) LX_SAVE_AS(WBMP, fmtWBMP) LX_SAVE_AS(PS, fmtPS) LX_SAVE_AS(PDF, fmtPDF)
  LX_SAVE_AS(PSD, fmtPSD) LX_SAVE_AS(HDP, fmtHDP) LX_SAVE_AS(WIC, fmtWIC) LX_SAVE_AS(WebP, fmtWEBP)
  LX_SAVE_AS(BMPRAW, fmtBMPRAW) LX_SAVE_AS(LXN, fmtLYR) LX_SAVE_AS(SVG, fmtSVG)
#undef LX_SAVE_AS
  // One frame of an existing multi-frame file, at Params().ImageIndex (the file is rewritten
  // through a temporary copy, so a failure leaves it as it was).
  bool InsertToFileTIFF(const std::string& f) { return EditFrames(f, fmtTIFF, false); }
  bool ReplaceFileTIFF(const std::string& f) { return EditFrames(f, fmtTIFF, true); }
  bool InsertToFileGIF(const std::string& f) { return EditFrames(f, fmtGIF, false); }
  bool ReplaceFileGIF(const std::string& f) { return EditFrames(f, fmtGIF, true); }
  bool InsertToFileDCX(const std::string& f) { return EditFrames(f, fmtDCX, false); }

  // Documents written page by page. Create starts the document (under a temporary name in
  // the target's folder), each SaveTo adds the working bitmap as one page (lx1g or lx24RGB;
  // other formats are converted in place), Close writes it out and renames it over the
  // target. A page that fails leaves the document as it was and still closeable; Close of a
  // document without pages writes nothing. Documents still open when the component goes are
  // closed then.
  bool CreatePDFFile(const std::string& fileName);
  bool SaveToPDF();
  bool ClosePDFFile();
  bool CreatePSFile(const std::string& fileName);
  bool SaveToPS();
  bool ClosePSFile();
  int PDFPageCount() const;
  int PSPageCount() const;

  // Header-only reading: fills Params(), never decodes pixels.
  bool ParamsFromFile(const std::string& fileName, TIOFileType format = 0);
  bool ParamsFromFile(const std::string& fileName, bool useExtension);
  bool ParamsFromStream(TLXStream& s, TIOFileType format = 0);
  bool ParamsFromBuffer(const void* buffer, int64_t size, TIOFileType format = 0);

  // Other
  int Seek(TLXSeekDestination dest, const std::string& fileName = {});
  void AdjustDPI();
  bool SaveToText(const std::string& fileName, TIOFileType imageFormat, TLXTextFormat textFormat);
  bool SaveToText(TLXStream& s, TIOFileType imageFormat, TLXTextFormat textFormat);
  bool LoadFromText(const std::string& fileName, TLXTextFormat textFormat);
  bool LoadFromText(TLXStream& s, TLXTextFormat textFormat);
  // The desktop's cached thumbnail of a file (freedesktop thumbnail cache), never generated.
  bool LoadThumbnailFromExplorer(const std::string& fileName, int desiredWidth, int desiredHeight);

  // Asynchronous mode: with a bitmap attached, every load and save is queued on the
  // component's worker thread and runs in order; the call returns true at once. A stream
  // handed to a queued call must live until WaitThreads returns. WaitThreads(true) aborts the
  // running request and drops those not started.
  void SetAsyncMode(bool v) { fAsyncMode = v; }
  bool AsyncMode() const { return fAsyncMode; }
  void WaitThreads(bool abortAll = false);
  int AsyncRunning() const;
  // Cooperative: the worker pauses at its next progress report.
  void SuspendThreads();
  void ResumeThreads();

  // Options
  bool StreamHeaders = false;
  bool AutoAdjustDPI = false;
  bool FilteredAdjustDPI = false;
  TLXGIFFrameCaching GIFFrameCaching = lxfcAuto;
  bool WicFastLoading = false;
  TColor Background = clWhite;
  bool NativePixelFormat() { return Params().NativePixelFormat; }
  void SetNativePixelFormat(bool v) { Params().NativePixelFormat = v; }
  TLXDitherMethod DefaultDitherMethod() const { return fDither; }
  void SetDefaultDitherMethod(TLXDitherMethod m);

  // State and events
  bool Aborting() const { return fAborting.load(); }
  void SetAborting(bool v) { fAborting.store(v); }
  TLXTask ProgressTask() const { return fTask; }
  bool Seeking() const { return fSeeking; }
  std::string LastError() const;
  // The kind of the last failure (Ok after a success); reset with the message.
  TLXResult LastResult() const;
  std::function<void(TLumivexIO* sender, int percent)> OnProgress;
  std::function<void(TLumivexIO* sender)> OnFinishWork;

private:
  friend class TLXIOWorker;
  int LoadCount(const std::string& f, TIOFileType t);
  int LoadCount(TLXStream& s, TIOFileType t);
  bool EditFrames(const std::string& fileName, TIOFileType t, bool replace);
  bool LoadFileNow(const std::string& fileName, TIOFileType fmt, bool paramsOnly);
  bool LoadStreamNow(TLXStream& s, TIOFileType fmt, const std::string& fileName, bool paramsOnly);
  bool SaveStreamNow(TLXStream& s, TIOFileType fmt, bool fileForm);
  bool SaveFileNow(const std::string& fileName, TIOFileType fmt);
  void PrepareForSave(TIOFileType fmt);
  void UpdateJPEGMarkers();
  // Queues fn on the worker when asynchronous mode applies; true when it did.
  bool Defer(std::function<void()> fn);
  bool OnWorkerThread() const;
  void StartWork(int code);
  void FinishWork(int code);
  void Fail(const std::string& why, TLXResult code = TLXResult::Invalid);
  void ClearError();
  TProgressRec MakeProgress();
  void DeliverProgress(int per);
  void Notify(std::function<void()> fn);
  void ValidateBitmap(bool needImage);

  std::unique_ptr<TLXBitmap> fOwnBitmap;
  TLXBitmap* fBitmap = nullptr;
  TIOParams fParams{static_cast<TIOParamsOwner*>(this)};
  TLXIOViewSink* fView = nullptr;
  TLXDitherMethod fDither = lxThreshold;
  std::atomic<bool> fAborting{false};
  std::atomic<bool> fPaused{false};
  TLXTask fTask = lxtUnknown;
  bool fSeeking = false;
  bool fAsyncMode = false;
  int fLastPer = -1;
  mutable std::mutex fErrorLock;
  std::string fError;        // reason of the last failure (set through the progress record)
  TLXResult fResult = TLXResult::Ok;  // its kind
  std::unique_ptr<TLXIOWorker> fWorker;
  // Requests queued before the last WaitThreads(true) stay aborted even though each work
  // clears the flag when it starts.
  std::atomic<uint64_t> fQueued{0}, fCancelledUpTo{0};
  uint64_t fRunningRequest = 0;  // touched by the worker only
  // Open page-by-page documents (declared last: closed before anything else goes).
  struct PageDocs;
  struct PageDocsCloser { void operator()(PageDocs* d) const; };
  std::unique_ptr<PageDocs, PageDocsCloser> fDocs;
  PageDocs& Docs();
  void CloseDocuments();
};

// Base64 (RFC 4648) used by the text forms and data URIs.
std::string LXBase64Encode(const uint8_t* data, size_t len, int lineLength = 0);
bool LXBase64Decode(const std::string& text, std::vector<uint8_t>& out);
// "data:image/<ext>;base64,<data>" of a bitmap saved in its FileType (JPEG when unknown).
std::string LXBitmapAsBase64(TLXBitmap& bmp);
bool LXBitmapFromBase64(TLXBitmap& bmp, const std::string& dataUri);

// Downloads a web address into memory (http, https and ftp). Fails on a non-2xx status, a body
// shorter than announced, more than maxBytes, a redirect to another scheme, or abort.
bool LXDownload(const std::string& url, std::vector<uint8_t>& out, TProgressRec& progress, std::string& error,
                std::string* contentType = nullptr);
