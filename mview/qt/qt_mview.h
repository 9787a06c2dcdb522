#pragma once
// TLXQtMView: the thumbnail view as a Qt widget. It owns one TLumivexMView core, serves as its
// ViewHost (size, scroll bars, timers, fonts, palette) and turns Qt events into core calls.
#include "mview/mview.h"
#include <QAbstractScrollArea>
#include <QCollator>
#include <QFileIconProvider>
#include <map>
#include <memory>

class TLXQtMView : public QAbstractScrollArea, public ViewHost {
  Q_OBJECT
public:
  explicit TLXQtMView(QWidget* parent = nullptr);
  ~TLXQtMView() override;

  TLumivexMView& MView() { return *fCore; }
  // Paints the whole client into an image of the viewport's size (offscreen rendering).
  QImage Grab();
  QSize sizeHint() const override { return {175, 400}; }

  // ViewHost
  bool HasWindow() const override { return true; }
  int ControlWidth() const override { return width(); }
  int ControlHeight() const override { return height(); }
  int ClientWidth() const override;
  int ClientHeight() const override;
  int ScrollBarExtent() const override;
  void SetScrollBar(TLXScrollBarKind kind, const TLXScrollBarState& state) override;
  void Invalidate(const TLXRect& r) override;
  void InvalidateAll() override;
  void ScrollPixels(int dx, int dy) override;
  void RepaintNow() override;
  int64_t NowMs() const override;
  void StartTimer(int id, int intervalMs) override;
  void KillTimer(int id) override;
  void Post(std::function<void()> fn) override;
  int Modifiers() const override;
  int Buttons() const override;
  bool HasFocus() const override { return hasFocus(); }
  bool IsEnabled() const override { return isEnabled(); }
  bool RightToLeft() const override { return layoutDirection() == Qt::RightToLeft; }
  double DevicePixelRatio() const override { return devicePixelRatioF(); }
  int TextWidth(const TLXFont& font, const std::string& utf8) const override;
  int TextHeight(const TLXFont& font) const override;
  TLXFont DefaultFont() const override;
  TColor ResolveColor(TColor c) const override;
  char32_t DecimalSeparator() const override;
  char32_t ThousandSeparator() const override;
  std::string FormatDate(double days, bool withTime) const override;
  bool FileIcon(const std::string& fileName, bool isFolder, int size, TLXBitmap& out) const override;
  int Compare(const std::string& a, const std::string& b, bool caseSensitive, bool natural) const override;
  bool FileIcon(const std::string& displayName, const std::string& path, bool isFolder, int size,
                TLXBitmap& out) override;

  // Called by the core when a timer fires (id as given to StartTimer).
  std::function<void(int id)> OnTimer;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void timerEvent(QTimerEvent*) override;

private:
  std::unique_ptr<TLumivexMView> fCore;
  bool fBarShown[2] = {false, false};
  bool fSyncingBars = false;
  std::map<int, int> fTimers;  // core id -> Qt timer id
  mutable QCollator fCollator;
  mutable QFileIconProvider fIconProvider;
};
