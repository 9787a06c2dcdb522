/*
 * Turns the core's drawing calls into QPainter calls, converting colours, fonts and rectangles
 * with exclusive right and bottom edges on the way. Fills and image calls do nothing for an empty
 * rectangle. Shapes that need their own pen, brush or antialiasing set them between save and
 * restore, while DrawText leaves its font and pen on the painter. A clip set here holds for the
 * calls that follow until it is replaced or cleared.
 */
#include "mview/qt/qt_canvas.h"
#include <QApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

// Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is dropped, so an
// unresolved clWindow (0xFF000005) would come out almost black.
QColor LXToQColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// An empty name or a height of 0 or less keeps the family or size of base; bold is always taken
// from f. The view measures text through this same function, so measured and drawn widths agree.
QFont LXToQFont(const TLXFont& f, const QFont& base) {
  QFont q = base;
  if (!f.Name.empty()) q.setFamily(QString::fromStdString(f.Name));
  if (f.Height > 0) q.setPixelSize(f.Height);
  q.setBold(f.Bold);
  return q;
}

namespace {
QRect QR(const TLXRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
}

void QtCanvas::FillRect(const TLXRect& r, TColor c) {
  if (!LXRectEmpty(r)) fP.fillRect(QR(r), LXToQColor(c));
}

void QtCanvas::FillRoundRect(const TLXRect& r, int corner, TColor c) {
  if (LXRectEmpty(r)) return;
  fP.save();
  // With antialiasing off a pixel is either filled or untouched, so the corners get no blended
  // edge.
  fP.setRenderHint(QPainter::Antialiasing, false);
  fP.setPen(Qt::NoPen);
  fP.setBrush(LXToQColor(c));
  // A corner ellipse `corner` wide is a radius of corner / 2.
  fP.drawRoundedRect(QRectF(QR(r)), corner / 2.0, corner / 2.0, Qt::AbsoluteSize);
  fP.restore();
}

void QtCanvas::Frame(const TLXRect& r, TColor c) {
  if (LXRectEmpty(r)) return;
  fP.save();
  fP.setPen(QPen(LXToQColor(c), 1));
  fP.setBrush(Qt::NoBrush);
  // A one-pixel outline covers one pixel more than the size given to drawRect. For a rectangle
  // from 0 to 10 the size 9 puts the lines on columns 0 and 9, inside r.
  fP.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
  fP.restore();
}

void QtCanvas::RoundFrame(const TLXRect& r, int corner, TColor c, int penWidth) {
  if (LXRectEmpty(r)) return;
  fP.save();
  fP.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(LXToQColor(c), penWidth);
  // With corner 0 the outline is a plain rectangle, and the miter join keeps its corners square.
  pen.setJoinStyle(Qt::MiterJoin);
  fP.setPen(pen);
  fP.setBrush(Qt::NoBrush);
  // The pen is centred on the outline, so the outline moves in by half the pen: width 2 on 0 to 10
  // runs from 1 to 9 and paints no further than r.
  const qreal h = penWidth / 2.0;
  fP.drawRoundedRect(QRectF(r.Left + h, r.Top + h, r.Width() - penWidth, r.Height() - penWidth), corner / 2.0,
                     corner / 2.0, Qt::AbsoluteSize);
  fP.restore();
}

void QtCanvas::Hatch(const TLXRect& r, TLXBackgroundStyle style, TColor fg, TColor bg) {
  if (LXRectEmpty(r)) return;
  Qt::BrushStyle b = Qt::SolidPattern;
  switch (style) {
    case lxbsHorizontal: b = Qt::HorPattern; break;
    case lxbsVertical: b = Qt::VerPattern; break;
    case lxbsFDiagonal: b = Qt::FDiagPattern; break;
    case lxbsBDiagonal: b = Qt::BDiagPattern; break;
    case lxbsCross: b = Qt::CrossPattern; break;
    case lxbsDiagCross: b = Qt::DiagCrossPattern; break;
    // Styles without a line pattern become a plain fill in bg.
    default: b = Qt::SolidPattern; fg = bg; break;
  }
  // A pattern brush paints just its lines, so the gaps need bg underneath first.
  fP.fillRect(QR(r), LXToQColor(bg));
  fP.fillRect(QR(r), QBrush(LXToQColor(fg), b));
}

void QtCanvas::Gradient(const TLXRect& r, TColor from, TColor to, TLXGradientDir dir) {
  if (LXRectEmpty(r)) return;
  QLinearGradient g(r.Left, r.Top, dir == gpgVertical ? r.Left : r.Right, dir == gpgVertical ? r.Bottom : r.Top);
  g.setColorAt(0, LXToQColor(from));
  g.setColorAt(1, LXToQColor(to));
  fP.fillRect(QR(r), g);
}

void QtCanvas::Line(int x1, int y1, int x2, int y2, TColor c) {
  fP.save();
  fP.setPen(QPen(LXToQColor(c), 1));
  fP.drawLine(x1, y1, x2, y2);
  fP.restore();
}

void QtCanvas::AlphaFill(const TLXRect& r, TColor c, int opacity) {
  if (LXRectEmpty(r)) return;
  QColor q = LXToQColor(c);
  // An opacity of 300 becomes 255, since QColor accepts alpha from 0 to 255 only.
  q.setAlpha(std::clamp(opacity, 0, 255));
  fP.fillRect(QR(r), q);
}

void QtCanvas::DrawImage(const TLXImageRef& img, const TLXRect& dst, bool smooth) {
  if (!img || LXRectEmpty(dst)) return;
  // Wraps the pixels without copying them.
  const QImage q(img.Bits, img.Width, img.Height, (qsizetype)img.Stride,
                 img.HasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (img.Width == dst.Width() && img.Height == dst.Height()) {
    fP.drawImage(QPoint(dst.Left, dst.Top), q);
    return;
  }
  // No other painter state changes here, so putting this one hint back is enough.
  const bool old = fP.testRenderHint(QPainter::SmoothPixmapTransform);
  fP.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  fP.drawImage(QR(dst), q);
  fP.setRenderHint(QPainter::SmoothPixmapTransform, old);
}

void QtCanvas::DrawText(int x, int y, const std::string& utf8, const TLXFont& font, TColor c) {
  const QFont f = LXToQFont(font, fBase);
  fP.setFont(f);
  fP.setPen(LXToQColor(c));
  const QFontMetrics fm(f);
  // The caller's y is the top of the text while Qt expects the baseline: y 10 with an ascent of 9
  // draws at 19.
  fP.drawText(QPoint(x, y + fm.ascent()), QString::fromUtf8(utf8.data(), (qsizetype)utf8.size()));
}

// The rectangle replaces the former clip instead of being intersected with it.
void QtCanvas::SetClip(const TLXRect& r) { fP.setClipRect(QR(r)); }
void QtCanvas::ClearClip() { fP.setClipping(false); }

void QtCanvas::CheckBox(const TLXRect& r, bool checked, bool enabled) {
  QStyleOptionButton o;
  o.rect = QR(r);
  o.state = (checked ? QStyle::State_On : QStyle::State_Off) | (enabled ? QStyle::State_Enabled : QStyle::State_None);
  QStyle* s = fWidget ? fWidget->style() : QApplication::style();
  s->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &fP, fWidget);
}

void QtCanvas::FocusRect(const TLXRect& r) {
  fP.save();
  QPen pen(Qt::black, 1, Qt::DotLine);
  fP.setPen(pen);
  fP.setBrush(Qt::NoBrush);
  fP.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
  fP.restore();
}

namespace {
// Antialiased shapes with round joins, as a drawing program draws them.
void ShapePen(QPainter& p, TColor pen, int penWidth, TColor fill, bool fillable) {
  p.setRenderHint(QPainter::Antialiasing, true);
  // Qt draws a pen of width 0 as a thin line, so no outline needs NoPen.
  if (penWidth > 0) p.setPen(QPen(LXToQColor(pen), penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  else p.setPen(Qt::NoPen);
  p.setBrush(fillable && fill != clNone ? QBrush(LXToQColor(fill)) : QBrush(Qt::NoBrush));
}
}  // namespace

void QtCanvas::Polyline(const std::vector<TLXPoint>& pts, bool closed, TColor pen, int penWidth, TColor fill) {
  if (pts.size() < 2) return;
  // Half a pixel moves each point to a pixel centre; an antialiased one-pixel line on whole
  // coordinates would spread over two pixels and look blurred.
  QPainterPath path(QPointF(pts[0].X + 0.5, pts[0].Y + 0.5));
  for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i].X + 0.5, pts[i].Y + 0.5);
  if (closed) path.closeSubpath();
  fP.save();
  ShapePen(fP, pen, penWidth, fill, closed);
  fP.drawPath(path);
  fP.restore();
}

void QtCanvas::Ellipse(const TLXRect& r, TColor pen, int penWidth, TColor fill) {
  if (LXRectEmpty(r)) return;
  fP.save();
  ShapePen(fP, pen, penWidth, fill, true);
  fP.drawEllipse(QRectF(r.Left + 0.5, r.Top + 0.5, r.Width(), r.Height()));
  fP.restore();
}
