#pragma once
// The printing grid's canvas over a QPainter (printer pages and previews), and the text
// renderer that lets bitmap contact sheets carry their texts.
#include "io/print_grid.h"
#include <QFont>

class QPainter;

class TLXQtPrintCanvas : public TLXPrintCanvas {
public:
  // devicePerUnit: device pixels in one unit of the grid (the printer's DPI for inches).
  TLXQtPrintCanvas(QPainter& p, double devicePerUnit);
  void FillRect(const TLXPrintRect& r, TColor c) override;
  void FrameRect(const TLXPrintRect& r, TColor c) override;
  void DrawBitmap(TLXBitmap& bmp, const TLXPrintRect& r, TResampleFilter filter) override;
  void DrawText(const std::string& utf8, const TLXPrintRect& r, int align, TColor c) override;
  double TextLineHeight() const override;
  double DevicePixel() const override { return 1.0 / fScale; }
  QFont Font;  // its point size sets the text lines' height

private:
  QRectF Device(const TLXPrintRect& r) const;
  QPainter& fP;
  double fScale;
};

// Installs the Qt text renderer for bitmap contact sheets (needs a QGuiApplication).
void LXInstallQtPrintText();
