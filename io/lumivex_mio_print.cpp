// TLumivexMIO's printing grid on bitmaps and files (contact sheets); the printer side lives
// with the toolkit.
#include "io/lumivex_mio.h"
#include <cmath>

namespace {
// Draws contact sheets from the target list's images onto a page bitmap and can save the pages as
// files. PrintImagesToFile renders through PrintImagesToBitmap, which gets the image order from
// PrintIndexes and passes a canvas over the page to PrintGridPage, where a ListSource supplies
// pixels and texts. The stop flag and error text are shared by the whole run, and each
// PrintImagesToBitmap call resets both, so a stop must be noticed before the next page is
// rendered.
class ListSource : public TLXPrintSource {
public:
  explicit ListSource(TLXCustomMultiBitmap* list) : fList(list) {}
  int Count() override { return fList ? fList->Count() : 0; }
  bool GetImage(int idx, TLXBitmap& out) override {
    if (!fList || idx < 0 || idx >= fList->Count()) return false;
    // Each non-null bitmap obtained here is released below, even an empty one. out is filled
    // before the release, while b is still held.
    TLXBitmap* b = fList->GetTLXBitmap(idx);
    const bool ok = b && !b->IsEmpty();
    if (ok) out.AssignEx(*b, false);
    if (b) fList->ReleaseBitmap(idx, false);
    return ok;
  }
  std::string TopText(int idx) override { return text(idx, 0); }
  std::string InfoText(int idx) override { return text(idx, 1); }
  std::string BottomText(int idx) override { return text(idx, 2); }

private:
  std::string text(int idx, int which) {
    TLXImageInfo* info = fList ? fList->ImageInfo(idx) : nullptr;
    if (!info) return {};
    return which == 0 ? info->TopText : which == 1 ? info->InfoText : info->BottomText;
  }
  TLXCustomMultiBitmap* fList;
};
}  // namespace

std::vector<int> TLumivexMIO::PrintIndexes(bool printSelectedOnly) { return IndexesToSave(printSelectedOnly); }

// The source keeps a plain pointer to the list that is current now, so that list must outlive it,
// and attaching another target later does not redirect it.
std::unique_ptr<TLXPrintSource> TLumivexMIO::MakePrintSource() { return std::make_unique<ListSource>(LXMBitmap()); }

bool TLumivexMIO::PrintGridPage(TLXPrintCanvas& canvas, double pw, double ph, const TLXPrintGridOptions& o,
                                const std::vector<int>& indexes, int page) {
  auto src = MakePrintSource();
  TProgressRec pr;
  pr.Sender = this;
  pr.Aborting = &fAborting;
  pr.OnProgress = OnProgress;
  // At least 1, so an empty index list cannot divide by zero. The share is taken over all indexes,
  // not just this page's: 20 images give 5 percent each.
  const int n = std::max<int>(1, int(indexes.size()));
  pr.per1 = 100.0 / n;
  // The flag is tested again because it can be set while the grid routine runs; pr refers to the
  // same atomic.
  return LXPrintGridPage(canvas, *src, indexes, o, pw, ph, page, &pr) && !fAborting.load();
}

int TLumivexMIO::PrintImagesToBitmap(TLXBitmap& dest, int w, int h, const TLXPrintGridOptions& o, bool selectedOnly,
                                     int pageNo) {
  ClearError();
  fAborting = false;
  // Pages of a contact sheet are kept to a sane size: 2^15 pixels a side.
  if (w < 1 || h < 1 || w > 32768 || h > 32768) {
    Fail("invalid page size");
    return 0;
  }
  const std::vector<int> indexes = PrintIndexes(selectedOnly);
  const int pages = LXPrintGridPageCount(int(indexes.size()), o.Columns, o.Rows);
  // The page is allocated and filled before the page count is tested, so a caller without images
  // still gets a blank background page along with the 0.
  if (!dest.Allocate(w, h, lx24RGB, double(LXResolveColor(o.BackgroundColor)))) {
    Fail("cannot allocate the page");
    return 0;
  }
  dest.RemoveAlphaChannel();
  if (pages == 0) return 0;
  TLXPrintGridOptions opt = o;
  // The engine's own filter setting replaces whatever Filter the caller put in the options, which
  // is why a copy is changed.
  opt.Filter = PrintingFilterOnSubsampling;
  TLXBitmapPrintCanvas canvas(dest);
  // An out-of-range page number draws the nearest page: with 3 pages, 7 draws page 2. The count is
  // returned even if drawing was stopped, so callers must also test Aborting.
  PrintGridPage(canvas, w, h, opt, indexes, std::clamp(pageNo, 0, pages - 1));
  return pages;
}

// One horizontal margin serves left and right, one vertical margin top and bottom. Options without
// a parameter here keep their defaults.
int TLumivexMIO::PrintImagesToBitmap(TLXBitmap& dest, int w, int h, int columns, int rows, int hs, int vs,
                                     bool selectedOnly, int hm, int vm, bool cellBorder, bool showText,
                                     bool dropShadow, TColor bg, TColor border, const std::string& heading,
                                     int headingHeight, TColor headingColor, int pageNo, bool imageBorder) {
  TLXPrintGridOptions o;
  o.Columns = columns;
  o.Rows = rows;
  o.HorizSpace = hs;
  o.VertSpace = vs;
  o.LeftMargin = o.RightMargin = hm;
  o.TopMargin = o.BottomMargin = vm;
  o.CellBorder = cellBorder;
  o.ShowText = showText;
  o.DropShadow = dropShadow;
  o.BackgroundColor = bg;
  o.BorderColor = border;
  o.Heading = heading;
  o.HeadingHeight = headingHeight;
  o.HeadingColor = headingColor;
  o.ImageBorder = imageBorder;
  return PrintImagesToBitmap(dest, w, h, o, selectedOnly, pageNo);
}

std::string TLumivexMIO::PrintPageFileName(const std::string& fileName, int k) {
  if (k <= 1) return fileName;
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  // A dot counts as an extension only after the last slash: "out/sheet.jpg" with k = 3 gives
  // "out/sheet_3.jpg", while "a.b/sheet" with k = 2 gives "a.b/sheet_2".
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExt ? fileName.substr(0, dot) : fileName;
  const std::string ext = hasExt ? fileName.substr(dot) : std::string();
  return stem + "_" + std::to_string(k) + ext;
}

int TLumivexMIO::PrintImagesToFile(const std::string& fileName, int jpegQuality, int w, int h,
                                   const TLXPrintGridOptions& o, bool selectedOnly, int pageNo) {
  if (fileName.empty()) {
    fAborting = true;
    SetError("no file name", TLXResult::Invalid);
    return 0;
  }
  TLXBitmap page;
  // This first call finds the page count and also renders the first page to be saved, so the loop
  // need not draw it again.
  const int pages = PrintImagesToBitmap(page, w, h, o, selectedOnly, pageNo < 0 ? 0 : pageNo);
  if (pages == 0) {
    // A real failure has already left its reason in fError; an empty one means the list or
    // selection had no images.
    if (fError.empty()) Fail("no images to print");
    Finish();
    return 0;
  }
  // Clamped the same way as in PrintImagesToBitmap, so from names the page that was really drawn.
  // A negative pageNo covers pages 0 to pages - 1.
  const int from = pageNo < 0 ? 0 : std::min(pageNo, pages - 1), to = pageNo < 0 ? pages - 1 : from;
  int written = 0;
  int rendered = pageNo < 0 ? 0 : from;  // the page `page` holds now
  // The flag is read before the next render clears it, so a stop requested from OnProgress after a
  // save ends the run.
  for (int k = from; k <= to && !fAborting.load(); ++k) {
    if (k != rendered) {
      if (PrintImagesToBitmap(page, w, h, o, selectedOnly, k) == 0 || fAborting.load()) break;
      rendered = k;
    }
    TLumivexIO io(page);
    io.Params().JPEG_Quality = std::clamp(jpegQuality, 1, 100);
    const std::string name = pageNo < 0 ? PrintPageFileName(fileName, k + 1) : fileName;
    if (!io.SaveToFile(name)) {
      Fail(name + ": " + io.LastError());
      break;
    }
    ++written;
    // k is the zero-based page just saved, so 4 pages report 0, 25, 50 and 75.
    if (pageNo < 0 && OnProgress) OnProgress(this, int(std::trunc(double(k) / pages * 100)));
  }
  Finish();
  // A stopped or failed run returns 0 even if earlier pages were saved; their files are not
  // removed here.
  return fAborting.load() ? 0 : written;
}

int TLumivexMIO::PrintImagesToFile(const std::string& fileName, int jpegQuality, int w, int h, int columns, int rows,
                                   int hs, int vs, bool selectedOnly, int hm, int vm, bool cellBorder, bool showText,
                                   bool dropShadow, TColor bg, TColor border, const std::string& heading,
                                   int headingHeight, TColor headingColor, int pageNo, bool imageBorder) {
  TLXPrintGridOptions o;
  o.Columns = columns;
  o.Rows = rows;
  o.HorizSpace = hs;
  o.VertSpace = vs;
  o.LeftMargin = o.RightMargin = hm;
  o.TopMargin = o.BottomMargin = vm;
  o.CellBorder = cellBorder;
  o.ShowText = showText;
  o.DropShadow = dropShadow;
  o.BackgroundColor = bg;
  o.BorderColor = border;
  o.Heading = heading;
  o.HeadingHeight = headingHeight;
  o.HeadingColor = headingColor;
  o.ImageBorder = imageBorder;
  return PrintImagesToFile(fileName, jpegQuality, w, h, o, selectedOnly, pageNo);
}
