#pragma once
// Panels and tool bars painted with a horizontal gradient (light on the left).
#include <QColor>
#include <QFrame>
#include <QToolBar>

class QPainter;

// Fills rect with the horizontal gradient from start to end.
void LXPaintHorizontalGradient(QPainter& p, const QRect& rect, const QColor& start, const QColor& end);

// TLXGradientBar: a panel that lays out controls on a gradient background.
class TLXGradientBar : public QFrame {
  Q_OBJECT
public:
  explicit TLXGradientBar(QWidget* parent = nullptr);
  QColor StartColor() const { return fStart; }
  QColor EndColor() const { return fEnd; }
  void SetColors(const QColor& start, const QColor& end);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QColor fStart, fEnd;
};

// A tool bar with captions shown (text-only buttons) and the horizontal gradient style.
class TLXGradientToolBar : public QToolBar {
  Q_OBJECT
public:
  explicit TLXGradientToolBar(const QString& title, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent*) override;
};
