/*
 * Paints a row of sunken text panels from two parallel lists, widths and texts. SetPanelWidths
 * keeps both the same length, so one check against PanelCount covers either list, and painting and
 * partial repaints both take their geometry from PanelRect.
 */
#include "pack/statusbar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

TLXStatusBar::TLXStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

void TLXStatusBar::SetPanelWidths(const std::vector<int>& widths) {
  fWidths = widths;
  while (fTexts.size() < qsizetype(fWidths.size())) fTexts.append(QString());
  while (fTexts.size() > qsizetype(fWidths.size())) fTexts.removeLast();
  update();
}

int TLXStatusBar::PanelWidth(int i) const { return i >= 0 && i < PanelCount() ? fWidths[size_t(i)] : 0; }

QString TLXStatusBar::PanelText(int i) const { return i >= 0 && i < PanelCount() ? fTexts[i] : QString(); }

void TLXStatusBar::SetPanelText(int i, const QString& text) {
  // Unchanged text returns before update, so setting it again causes no repaint.
  if (i < 0 || i >= PanelCount() || fTexts[i] == text) return;
  fTexts[i] = text;
  update(PanelRect(i));
}

void TLXStatusBar::ClearPanels() {
  for (auto& t : fTexts) t.clear();
  update();
}

QRect TLXStatusBar::PanelRect(int i) const {
  if (i < 0 || i >= PanelCount()) return {};
  int x = 0;
  // Widths 100, 50, 80 put panel 2 at x = 150.
  for (int k = 0; k < i; ++k) x += fWidths[size_t(k)];
  return {x, 0, fWidths[size_t(i)], height()};
}

QSize TLXStatusBar::sizeHint() const {
  return {200, fontMetrics().height() + 8};
}

QSize TLXStatusBar::minimumSizeHint() const { return {0, fontMetrics().height() + 8}; }

// The base class's painting is not called, so text given to showMessage is not drawn.
void TLXStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const QFontMetrics fm = fontMetrics();
  for (int i = 0; i < PanelCount(); ++i) {
    // Taking 2 pixels off the right leaves a gap between panels: width 80 gives a frame of 78 and
    // a text area of 71.
    const QRect r = PanelRect(i).adjusted(0, 2, -2, -1);
    if (r.left() >= width()) break;
    qDrawShadePanel(&p, r, palette(), true, 1);
    const QRect tr = r.adjusted(4, 0, -3, 0);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(fTexts[i], Qt::ElideRight, tr.width()));
  }
}
