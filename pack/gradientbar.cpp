/*
 * Paints panels and tool bars with a left-to-right gradient; both classes go through
 * LXPaintHorizontalGradient, the panel with colours that can be changed and the tool bar with a
 * fixed pair.
 */
#include "pack/gradientbar.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
// Window colour to button face, the gradient the tool bars of the original draw.
const QColor kStart(0xFF, 0xFF, 0xFF);
const QColor kEnd(0xD4, 0xDC, 0xE8);
}  // namespace

void LXPaintHorizontalGradient(QPainter& p, const QRect& rect, const QColor& start, const QColor& end) {
  QLinearGradient g(rect.topLeft(), rect.topRight());
  g.setColorAt(0, start);
  g.setColorAt(1, end);
  p.fillRect(rect, g);
}

TLXGradientBar::TLXGradientBar(QWidget* parent) : QFrame(parent), fStart(kStart), fEnd(kEnd) {}

void TLXGradientBar::SetColors(const QColor& start, const QColor& end) {
  fStart = start;
  fEnd = end;
  update();
}

void TLXGradientBar::paintEvent(QPaintEvent* e) {
  {
    // The inner scope ends this painter before QFrame::paintEvent opens its own on the same
    // widget; the frame then lies over the gradient.
    QPainter p(this);
    LXPaintHorizontalGradient(p, rect(), fStart, fEnd);
  }
  QFrame::paintEvent(e);
}

TLXGradientToolBar::TLXGradientToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setMovable(false);
  setFloatable(false);
}

// QToolBar::paintEvent is not called, so the style's own bar drawing does not cover the gradient.
void TLXGradientToolBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  LXPaintHorizontalGradient(p, rect(), kStart, kEnd);
  p.setPen(QColor(0xB0, 0xB8, 0xC4));
  p.drawLine(rect().bottomLeft(), rect().bottomRight());
}
