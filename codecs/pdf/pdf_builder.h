#pragma once
// TLXPDFBuilder: a PDF 1.4 document built page by page in memory (image data parked in
// temporary files) and written out when it is saved.
#include "codecs/codec_api.h"
#include "codecs/pdf/pdf_objects.h"
#include "model/bitmap.h"
#include "model/ioparams.h"
#include "model/progress.h"
#include <array>
#include <ctime>
#include <string>
#include <vector>

enum TLXPDFRenderingMode { lxpdfFillText, lxpdfStrokeText, lxpdfFillStroke };
enum TLXPDFEndingCap { lxpdfButtCaps, lxpdfRoundCaps, lxpdfProjectingSqCaps };

struct TDPoint {
  double X = 0, Y = 0;
};

// The font description the text operations take (the platform's font, reduced to what maps
// onto the standard fonts).
struct TLXFontDesc {
  std::string Name = "Helvetica";
  bool Bold = false, Italic = false;
  TColor Color = clBlack;
};

// One layer of a page drawn with the builder's operations.
class TLXPDFBuilder;
class TLXPDFLayer {
public:
  virtual ~TLXPDFLayer() = default;
  virtual bool Visible() const { return true; }
  virtual bool IsMask() const { return false; }
  virtual bool IsBlankImage() const { return false; }
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void DrawTo(TLXPDFBuilder& pdf) = 0;
};

class TLXPDFBuilder {
public:
  // PDFium mode is not available on this platform: asking for it raises.
  explicit TLXPDFBuilder(bool usePDFium = false);

  int AddPage(double paperWidth, double paperHeight, int insertIndex = -1);
  int AddPage(TIOPDFPaperSize size, TLXPageLayout layout, int insertIndex = -1);
  int CurrentPageIndex() const { return fPageIndex; }
  void SetCurrentPageIndex(int i);
  int PageCount() const { return (int)pages.size(); }
  // Takes a page out again (e.g. one whose image failed half-way); what it referenced stays in
  // the file unreferenced. Out-of-range indexes are ignored.
  void RemovePage(int index);

  int AddPageWithImage(TLXBitmap& bmp, TIOParams& params, TProgressRec* progress = nullptr, int insertIndex = -1);
  // A page holding coded data as they are (JPEG as DCTDecode), placed as AddPageWithImage places
  // an image of that size; the data are taken out of `coded`.
  int AddPageWithCoded(TLXCodedImage& coded, TIOParams& params, int insertIndex = -1);
  // Whether AddPageWithCoded can keep these data under these parameters.
  static bool CanKeepCoded(const TLXCodedImage& coded, const TIOParams& params);
  int AddPageWithLayers(std::vector<TLXPDFLayer*>& layers, TIOParams& params, TProgressRec* progress = nullptr,
                        int insertIndex = -1);
  int AddPageWithLayers(std::vector<TLXPDFLayer*>& layers, double pageWidth, double pageHeight, double vertMargin,
                        double horzMargin, TProgressRec* progress = nullptr, int insertIndex = -1);

  // Draws bmp (lx1g or lx24RGB; other formats are converted) in the rectangle, y from the top.
  void AddImage(double x, double y, double width, double height, TLXBitmap& bmp, double rotation, double opacity,
                TIOParams& params, TProgressRec* progress = nullptr);
  void AddImage(double x, double y, double width, double height, TLXBitmap& bmp, double rotation, double opacity,
                TIOPDFCompression compression);

  void AddText(double x, double y, const std::string& text, double fontSize, const std::string& fontName,
               double rotation, TColor fillColor, double fillOpacity, TColor borderColor, double borderOpacity,
               TLXPDFRenderingMode mode, double lineWidth);
  void AddText(double x, double y, const std::string& text, double fontSize, const TLXFontDesc& font,
               double rotation, double opacity);
  // Text wrapped into the rectangle (left, top, right, bottom).
  void AddText(double left, double top, double right, double bottom, const std::string& text, double fontSize,
               const TLXFontDesc& font, double rotation, double opacity);

  void AddLinePath(const std::vector<TDPoint>& points, bool closed, TColor lineColor, double lineWidth,
                   double lineOpacity, TLXPDFEndingCap cap, bool filled, TColor fillColor, double fillOpacity);
  void AddEllipse(double x1, double y1, double x2, double y2, TColor lineColor, double lineWidth, double lineOpacity,
                  bool filled, TColor fillColor, double fillOpacity);

  void ApplyChanges(bool closePage) {}

  // Writes the document (information strings in UTF-8; creation time 0 = now).
  void SaveToStream(TLXStream& fs, const std::string& title = {}, const std::string& author = {},
                    const std::string& subject = {}, const std::string& keywords = {}, const std::string& creator = {},
                    const std::string& producer = {}, std::time_t creationTime = 0);
  bool SaveToFile(const std::string& fileName, const std::string& title = {}, const std::string& author = {},
                  const std::string& subject = {}, const std::string& keywords = {}, const std::string& creator = {},
                  const std::string& producer = {}, std::time_t creationTime = 0);

  // Folder of the temporary files (empty: the system's).
  std::string TempFolder;

  // Writes the document into s as it is built: image data go out as each image is added instead
  // of being parked in temporary files, and SaveToStream(s) then adds the rest. Only before the
  // first page; the stream must not be written to by anyone else until the document is saved.
  void StreamTo(TLXStream& s);

  // The standard font's width of a text in points (for wrapping and tests).
  static double TextWidth(const std::string& utf8, const std::string& fontName, double fontSize);
  static std::string StandardFontFor(const TLXFontDesc& f);

private:
  int Register(TLXPDFObjectPtr o);
  void RequirePage() const;
  TLXPDFStreamPtr& Content();
  double PageHeight() const;
  std::string FillOpacity(double o);
  std::string StrokeOpacity(double o);
  int FontNumber(const std::string& name);
  void ParkStream(const TLXPDFStreamPtr& s);
  struct TPlacement {
    double PaperW, PaperH, X, Y, W, H;
  };
  TPlacement Place(int imageW, int imageH, const TIOParams& params) const;
  // Draws the last image added, (x, py) its top left corner in page coordinates.
  void DrawXObject(const TLXPDFObject& img, double x, double py, double W, double H, double rotation, double opacity);

  int fPageIndex = -1;
  std::vector<TLXPDFObjectPtr> indirectObjects;
  std::vector<TLXPDFDictPtr> pages;
  std::vector<TLXPDFStreamPtr> images;
  std::vector<TLXPDFStreamPtr> contentStreams;
  TLXPDFDictPtr resources, catalog, info;
  TLXPDFDictPtr fXObjects, fFonts, fGStates;
  std::vector<std::string> fonts;
  std::array<bool, 256> usedStrokeTransps{}, usedFillTransps{};
  std::vector<std::pair<double, double>> pagesSizes;
  bool fSaved = false;
  // Direct writing (StreamTo): where objects already written start, by object number (-1: not yet).
  TLXStream* fDirect = nullptr;
  int64_t fDirectBase = 0;
  std::vector<int64_t> fWrittenAt;
  std::vector<uint8_t> fScratch;  // image data of the page being added, reused page after page
  void PutObject(TLXStream& s, int64_t base, TLXPDFObject& o);
};

// Encodes bytes in the RunLengthDecode format of PDF and PostScript; dst must hold 2 × count + 1
// bytes. Returns the bytes written, the end-of-data byte included.
size_t RunLengthEncode(const uint8_t* src, size_t count, uint8_t* dst);

struct TLXJpegEncodeOptions;
// The JPEG settings of the parameters as the DCT images of PDF and PostScript use them
// (baseline: no progressive coding, no JFIF marker).
void LXDocumentJpegOptions(const TIOParams& p, TLXJpegEncodeOptions& o);

// A document information string: PDFDocEncoding when every character has a code there, else
// UTF-16BE with its byte-order mark.
std::string LXPDFTextString(const std::string& utf8);
// Page text for a WinAnsiEncoding font: Windows-1252, characters it lacks as '?'.
std::string LXPDFWinAnsi(const std::string& utf8);
