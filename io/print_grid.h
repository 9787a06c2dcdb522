#pragma once
// The printing grid: images laid out Columns × Rows per page, each in its cell with its texts,
// drawn through a TLXPrintCanvas (a printer page in inches, or a bitmap in pixels).
#include "model/bitmap.h"
#include "model/progress.h"
#include <functional>
#include <string>
#include <vector>

struct TLXPrintGridOptions {
  int Columns = 6, Rows = 4;
  double HorizSpace = 0.5, VertSpace = 0.5;  // between cells
  double LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
  bool CellBorder = true, ShowText = true, DropShadow = false, ImageBorder = false;
  TColor BorderColor = clBlack;
  TColor BackgroundColor = clWhite;  // of bitmap pages; printer paper counts as white
  std::string Heading;  // a heading line above the grid when not empty
  double HeadingHeight = 5;
  TColor HeadingColor = clBlack;
  TResampleFilter Filter = rfFastLinear;  // for images drawn smaller than they are
};

struct TLXPrintRect {
  double x = 0, y = 0, w = 0, h = 0;
};

// Where the grid draws. Units are the caller's (inches, pixels); the canvas maps them.
class TLXPrintCanvas {
public:
  virtual ~TLXPrintCanvas() = default;
  virtual void FillRect(const TLXPrintRect& r, TColor c) = 0;
  // An outline of one device pixel along the rectangle's edge.
  virtual void FrameRect(const TLXPrintRect& r, TColor c) = 0;
  virtual void DrawBitmap(TLXBitmap& bmp, const TLXPrintRect& r, TResampleFilter filter) = 0;
  // One line of text, cut to the rectangle's width; align -1 left, 0 centred.
  virtual void DrawText(const std::string& utf8, const TLXPrintRect& r, int align, TColor c) = 0;
  // The height of one text line and the size of one device pixel, in units.
  virtual double TextLineHeight() const = 0;
  virtual double DevicePixel() const = 0;
};

// What is printed: the images and their top, info and bottom texts.
class TLXPrintSource {
public:
  virtual ~TLXPrintSource() = default;
  virtual int Count() = 0;
  // A copy of image idx (full resolution); false when it has no pixels.
  virtual bool GetImage(int idx, TLXBitmap& out) = 0;
  virtual std::string TopText(int idx) { return {}; }
  virtual std::string InfoText(int idx) { return {}; }
  virtual std::string BottomText(int idx) { return {}; }
};

// Pages for n images: ceiling(n ÷ (columns × rows)); 0 for no images or an empty grid.
int LXPrintGridPageCount(int images, int columns, int rows);
// The cell of position k (0-based, row by row) on a page of the given size.
TLXPrintRect LXPrintGridCell(const TLXPrintGridOptions& o, double pageWidth, double pageHeight, int k);
// The rectangle an image of w × h takes inside box, keeping its aspect ratio, centred.
TLXPrintRect LXFitRect(const TLXPrintRect& box, int w, int h);

// Draws page `page` of the images `indexes` (positions in the source). Progress per image;
// false when the progress record asks to stop. Images without pixels leave their cell empty.
bool LXPrintGridPage(TLXPrintCanvas& canvas, TLXPrintSource& source, const std::vector<int>& indexes,
                     const TLXPrintGridOptions& o, double pageWidth, double pageHeight, int page,
                     TProgressRec* progress = nullptr);

// A canvas over a bitmap in pixels. Text goes through the renderer installed by the toolkit
// side (none: no text).
class TLXBitmapPrintCanvas : public TLXPrintCanvas {
public:
  explicit TLXBitmapPrintCanvas(TLXBitmap& dest) : fDest(dest) {}
  void FillRect(const TLXPrintRect& r, TColor c) override;
  void FrameRect(const TLXPrintRect& r, TColor c) override;
  void DrawBitmap(TLXBitmap& bmp, const TLXPrintRect& r, TResampleFilter filter) override;
  void DrawText(const std::string& utf8, const TLXPrintRect& r, int align, TColor c) override;
  double TextLineHeight() const override { return 14; }
  double DevicePixel() const override { return 1; }

private:
  TLXBitmap& fDest;
};

// Draws one line of text into a rectangle of an lx24RGB bitmap (x, y, w, h in pixels).
using TLXPrintTextRenderer =
    std::function<void(TLXBitmap& dest, int x, int y, int w, int h, const std::string& utf8, int align, TColor c)>;
void LXSetPrintTextRenderer(TLXPrintTextRenderer r);
