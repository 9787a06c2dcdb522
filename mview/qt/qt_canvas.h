/*
 * Declares the adapter that carries the core's drawing onto a QPainter, with the helpers that
 * convert colours and fonts. Colours are converted without a palette, so system colours have to be
 * resolved before they are passed in.
 */
#pragma once
// QtCanvas: the core's Canvas over a QPainter.
#include "mview/canvas.h"
#include <QFont>
#include <QPainter>

class QWidget;

QColor LXToQColor(TColor c);  // c must be a plain 0x00BBGGRR colour
QFont LXToQFont(const TLXFont& f, const QFont& base);

// Owns neither the painter nor the widget: both must outlive the canvas, and the painter must be
// active while anything is drawn.
class QtCanvas : public Canvas {
public:
  // widget (may be null) gives the style for check boxes and the base font.
  QtCanvas(QPainter& p, QWidget* widget, const QFont& baseFont) : fP(p), fWidget(widget), fBase(baseFont) {}
  void FillRect(const TLXRect& r, TColor c) override;
  void FillRoundRect(const TLXRect& r, int corner, TColor c) override;
  void Frame(const TLXRect& r, TColor c) override;
  void RoundFrame(const TLXRect& r, int corner, TColor c, int penWidth) override;
  void Hatch(const TLXRect& r, TLXBackgroundStyle style, TColor fg, TColor bg) override;
  void Gradient(const TLXRect& r, TColor from, TColor to, TLXGradientDir dir) override;
  void Line(int x1, int y1, int x2, int y2, TColor c) override;
  void AlphaFill(const TLXRect& r, TColor c, int opacity) override;
  void DrawImage(const TLXImageRef& img, const TLXRect& dst, bool smooth) override;
  void DrawText(int x, int y, const std::string& utf8, const TLXFont& font, TColor c) override;
  void SetClip(const TLXRect& r) override;
  void ClearClip() override;
  void CheckBox(const TLXRect& r, bool checked, bool enabled) override;
  void FocusRect(const TLXRect& r) override;
  void Polyline(const std::vector<TLXPoint>& pts, bool closed, TColor pen, int penWidth, TColor fill) override;
  void Ellipse(const TLXRect& r, TColor pen, int penWidth, TColor fill) override;

private:
  QPainter& fP;
  QWidget* fWidget;
  // A copy, so later changes to the widget's font do not reach this canvas. Fonts without a name
  // or height take them from here.
  QFont fBase;
};
