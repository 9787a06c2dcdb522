#pragma once
// TLumivexMIO: the multi-image engine. It reads files and streams holding several images into a
// list (one entry per frame, each with its own TIOParams) and writes a list back as one
// multi-frame file. Its target is an attached view, an attached container, or a TLXMultiBitmap
// of its own.
#include "codecs/codec_api.h"
#include "io/lumivex_io.h"
#include "io/print_grid.h"
#include "model/container/multibitmap.h"
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>


// What an attached view offers the engine. Defaults work on the view's container.
class TLXMIOView {
public:
  virtual ~TLXMIOView() = default;
  virtual TLXCustomMultiBitmap& MIOList() = 0;
  virtual int MIOSelectedImage() { return -1; }
  // The multi-selection in selection order (for saving the selected images only).
  virtual std::vector<int> MIOMultiSelected() { return {}; }
  virtual void MIOInsertEmpty(int idx) { MIOList().InsertImage(idx); }
  virtual void MIODelete(int idx) { MIOList().DeleteImage(idx); }
  virtual void MIOStore(int idx, TLXBitmap& bmp) { MIOList().SetImage(idx, bmp); }
  virtual bool MIOSetImageFromFile(int idx, const std::string& file, TIOFileType fmt, int frame) {
    return MIOList().SetImage(idx, file, frame, fmt);
  }
  virtual void MIOImageLoaded(int idx) {
    if (MIOList().OnImageLoaded) MIOList().OnImageLoaded(&MIOList(), idx);
  }
  virtual void MIOLockPaint() {}
  virtual void MIOUnlockPaint() {}
  virtual void MIOSetProgressTask(TLXTask) {}
  virtual void MIOUpdate() { MIOList().Update(); }
  // For LoadFromFiles with LoadWhenViewed: the view loads the entry when it is displayed.
  virtual bool MIOLoadsWhenViewed() { return false; }
  virtual void MIOSetBottomText(int idx, const std::string& text) {}
};

class TLumivexMIO {
public:
  TLumivexMIO();
  explicit TLumivexMIO(TLXCustomMultiBitmap* list);  // CreateFromLXMBitmap
  ~TLumivexMIO();
  TLumivexMIO(const TLumivexMIO&) = delete;
  TLumivexMIO& operator=(const TLumivexMIO&) = delete;

  // Attachment
  TLXMIOView* AttachedMView() const { return fMView; }
  void SetAttachedMView(TLXMIOView* view);
  TLXCustomMultiBitmap* AttachedLXMBitmap() const { return fLXMBitmapCreated ? nullptr : fLXMBitmap; }
  void SetAttachedLXMBitmap(TLXCustomMultiBitmap* list);
  // The current target list: the view's when a view is attached.
  TLXCustomMultiBitmap* LXMBitmap() const;

  // Loading (true on success; Aborting set on failure)
  bool LoadFromFile(const std::string& fileName, bool checkUnknown = false);
  bool LoadFromFile(const std::string& fileName, TIOFileType fileFormat);
  bool LoadFromFileFormat(const std::string& fileName, TIOFileType fileFormat) { return LoadFromFile(fileName, fileFormat); }
  bool LoadFromFileAuto(const std::string& fileName);
  bool LoadFromFiles(const std::string& fileNames, bool autoDetect = false, bool loadWhenViewed = false);
  bool LoadFromStream(TLXStream& s, TIOFileType fileFormat = 0);
  bool LoadFromStreamFormat(TLXStream& s, TIOFileType fileFormat) { return LoadFromStream(s, fileFormat); }
  bool LoadFromBuffer(const void* buffer, int64_t size, TIOFileType fileFormat = 0);
  bool LoadFromURL(const std::string& url);
#define LX_MIO_LOADER(Name, id)                                                              \
  bool LoadFromFile##Name(const std::string& f) { return LoadFromFile(f, TIOFileType(id)); } \
  bool LoadFromStream##Name(TLXStream& s) { return LoadFromStream(s, TIOFileType(id)); }
  LX_MIO_LOADER(TIFF, fmtTIFF)
  LX_MIO_LOADER(GIF, fmtGIF)
  LX_MIO_LOADER(ICO, fmtICO)
  LX_MIO_LOADER(CUR, fmtCUR)
  LX_MIO_LOADER(DCX, fmtDCX)
  LX_MIO_LOADER(DICOM, fmtDICOM)
#undef LX_MIO_LOADER
  bool LoadFromFileAVI(const std::string& f) { return LoadFromFile(f, TIOFileType(fmtAVI)); }

  // Saving (Aborting tells failure)
  void SaveToFile(const std::string& fileName, TIOFileType fileFormat = 0, bool selectedOnly = false);
  void SaveToFile(const std::string& fileName, bool selectedOnly) { SaveToFile(fileName, 0, selectedOnly); }
  void SaveToStream(TLXStream& s, TIOFileType fileFormat, bool selectedOnly = false);
#define LX_MIO_SAVER(Name, id)                                                                                      \
  void SaveToFile##Name(const std::string& f, bool selectedOnly = false) { SaveToFile(f, TIOFileType(id), selectedOnly); } \
  void SaveToStream##Name(TLXStream& s, bool selectedOnly = false) { SaveToStream(s, TIOFileType(id), selectedOnly); }
  LX_MIO_SAVER(TIFF, fmtTIFF)
  LX_MIO_SAVER(GIF, fmtGIF)
  LX_MIO_SAVER(ICO, fmtICO)
  LX_MIO_SAVER(DCX, fmtDCX)
  LX_MIO_SAVER(DICOM, fmtDICOM)
  LX_MIO_SAVER(PDF, fmtPDF)
  LX_MIO_SAVER(PS, fmtPS)
#undef LX_MIO_SAVER
  // Video: codec "DIB " (uncompressed) or "MJPG" (JPEG frames); the frame rate follows the
  // first image's display time.
  void SaveToFileAVI(const std::string& fileName, const std::string& codec = "DIB ", bool selectedOnly = false);
  // Saves the images whose indexes are given (in that order), e.g. a page range.
  void SaveIndexesToFile(const std::string& fileName, const std::vector<int>& indexes, TIOFileType fileFormat = 0);

  // Contact sheets: the images (or the multi-selected ones) on pages of a grid, in pixels.
  // PrintImagesToBitmap makes dest an lx24RGB page of imageWidth × imageHeight filled with the
  // background and draws page pageNo (from 0) on it; it returns the page count (0 without
  // images or with an invalid size). PrintImagesToFile writes one page (pageNo ≥ 0) to
  // fileName, or every page: page 1 to fileName, page k to fileName with "_k" before its
  // extension; JPEG pages with jpegQuality. It returns the pages written (Aborting set and
  // 0 on failure).
  int PrintImagesToBitmap(TLXBitmap& dest, int imageWidth, int imageHeight, const TLXPrintGridOptions& o,
                          bool printSelectedOnly, int pageNo);
  int PrintImagesToBitmap(TLXBitmap& dest, int imageWidth, int imageHeight, int columns, int rows, int horzSpace,
                          int vertSpace, bool printSelectedOnly, int horzMargin, int vertMargin, bool cellBorder,
                          bool showText, bool dropShadow, TColor backgroundColor, TColor borderColor,
                          const std::string& heading, int headingHeight, TColor headingColor, int pageNo,
                          bool imageBorder);
  int PrintImagesToFile(const std::string& fileName, int jpegQuality, int imageWidth, int imageHeight,
                        const TLXPrintGridOptions& o, bool printSelectedOnly, int pageNo);
  int PrintImagesToFile(const std::string& fileName, int jpegQuality, int imageWidth, int imageHeight, int columns,
                        int rows, int horzSpace, int vertSpace, bool printSelectedOnly, int horzMargin, int vertMargin,
                        bool cellBorder, bool showText, bool dropShadow, TColor backgroundColor, TColor borderColor,
                        const std::string& heading, int headingHeight, TColor headingColor, int pageNo,
                        bool imageBorder);
  // The name page k (from 1) of a contact-sheet run goes to.
  static std::string PrintPageFileName(const std::string& fileName, int k);
  // The images a grid prints, in order, and the source that hands them out.
  std::vector<int> PrintIndexes(bool printSelectedOnly);
  std::unique_ptr<TLXPrintSource> MakePrintSource();
  // Draws page `page` of the grid on any canvas (the printer's as well); false when stopped.
  bool PrintGridPage(TLXPrintCanvas& canvas, double pageWidth, double pageHeight, const TLXPrintGridOptions& o,
                     const std::vector<int>& indexes, int page);
  TResampleFilter PrintingFilterOnSubsampling = rfFastLinear;
  bool PrintingMaintainAR = true;

  // Parameters only
  bool ParamsFromFile(const std::string& fileName, TIOFileType format = 0);
  bool ParamsFromFile(const std::string& fileName, bool useExtension);
  bool ParamsFromStream(TLXStream& s, TIOFileType format = 0);
  bool ParamsFromBuffer(const void* buffer, int64_t size, TIOFileType format = 0);
  TIOParams* Params(int idx);
  int ParamsCount() const;
  TIOMultiParams* ParamsList();
  void DuplicateCompressionInfo(bool includePDFInfo);

  // Frames of a file or stream without decoding them (0 when unknown or unreadable).
  static int FrameCount(const std::string& fileName);

  // Settings and state
  bool Aborting() const { return fAborting.load(); }
  void SetAborting(bool v) { fAborting.store(v); }
  bool AllowMalformedPages = false;
  bool AutoAdjustDPI = false;
  bool FilteredAdjustDPI = false;
  bool NativePixelFormat = false;
  TLXDitherMethod DefaultDitherMethod = lxThreshold;
  TLXTask ProgressTask() const { return fProgressTask; }
  const std::string& LastFilename() const { return fLastFilename; }
  std::string LastError() const { return fError; }
  // The kind of the last failure (Ok after a success); reset with the message.
  TLXResult LastResult() const { return fResult; }
  static std::string LumivexVersion() { return "14.2.1 Beta"; }

  TLXProgressEvent OnProgress;
  std::function<void(TLumivexMIO*)> OnFinishWork;

private:
  class Target;
  bool LoadStreamFrames(TLXStream& s, TIOFileType fmt);
  bool LoadGeneric(const std::string* fileName, TLXStream* s, TIOFileType fmt);
  bool LoadFileWithFormat(const std::string& fileName, TIOFileType fmt);
  void SaveIndexes(TLXStream* s, const std::string* fileName, TIOFileType fmt, const std::vector<int>& indexes);
  std::vector<int> IndexesToSave(bool selectedOnly);
  TIOFileType ChooseSaveFormat(const std::string& fileName, TIOFileType fmt);
  int InsertionPoint();
  void Finish();
  void Fail(const std::string& why, TLXResult code = TLXResult::Invalid);
  // Replaces the reason and its kind, for the callers that retry in another format.
  void SetError(const std::string& why, TLXResult code);
  void ClearError() { SetError(std::string(), TLXResult::Ok); }
  void AdjustDPI(TLXBitmap& bmp, TIOParams& p);

  TLXMIOView* fMView = nullptr;
  TLXCustomMultiBitmap* fLXMBitmap = nullptr;
  bool fLXMBitmapCreated = false;
  std::atomic<bool> fAborting{false};
  TLXTask fProgressTask = lxtUnknown;
  std::string fLoadingFileName, fLastFilename, fError;
  TLXResult fResult = TLXResult::Ok;
};
