#pragma once
// TLumivexView: a single-image view that shows a TLXBitmap, with zoom, fit and scrolling.
#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <memory>

class TLXBitmap;

enum TLXMouseInteract { lxmiNone = 0, lxmiScroll = 1, lxmiZoom = 2 };

class TLumivexView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TLumivexView(QWidget* parent = nullptr);
  ~TLumivexView() override;

  // The image shown. After changing its pixels call Update().
  TLXBitmap& IEBitmap() { return *fBitmap; }
  // Re-reads the bitmap and repaints; with AutoShrink on, a bitmap larger than the view is fitted.
  void Update();
  // Empties the image.
  void Blank();
  bool IsEmpty() const;

  double Zoom() const { return fZoom; }
  void SetZoom(double percent);  // clamped to 1 .. 5000
  // Zoom so that the whole image is visible (shrinking only while AutoShrink is on).
  void Fit();
  bool AutoShrink() const { return fAutoShrink; }
  void SetAutoShrink(bool on);

  TLXMouseInteract MouseInteract() const { return fMouseInteract; }
  void SetMouseInteract(TLXMouseInteract m) { fMouseInteract = m; }
  QColor Background() const { return fBackground; }
  void SetBackground(const QColor& c);
  bool EnableAlphaChannel() const { return fEnableAlpha; }
  void SetEnableAlphaChannel(bool on);

  // The rendered image (for tests and for copying to the clipboard).
  const QImage& DisplayImage() const { return fImage; }
  QSize sizeHint() const override { return {200, 200}; }

signals:
  // Zoom or view position changed.
  void ViewChange();

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  double FitZoom() const;
  void UpdateScrollBars();
  QRect ImageRect() const;  // where the image lies in viewport coordinates

  std::unique_ptr<TLXBitmap> fBitmap;
  QImage fImage;
  double fZoom = 100;
  bool fAutoShrink = false;
  bool fEnableAlpha = true;
  TLXMouseInteract fMouseInteract = lxmiScroll;
  QColor fBackground = Qt::white;
  bool fDragging = false;
  QPoint fDragStart, fDragScroll;
};
