#pragma once
// TLXQtMView: the thumbnail view as a Qt widget. It owns one TLumivexMView core, serves as its
// ViewHost (size, scroll bars, timers, fonts, palette) and turns Qt events into core calls.
#include "mview/mview.h"
#include <QAbstractScrollArea>
#include <QCollator>
#include <QFileIconProvider>
#include <QPointer>
#include <map>
#include <memory>

#include <QLineEdit>
#include <QMenu>
class QMimeData;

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
  bool DrawOnBitmap(TLXBitmap& bmp, const std::function<void(Canvas&)>& draw) override;

  // Called by the core when a timer fires (id as given to StartTimer).
  std::function<void(int id)> OnTimer;

  // ---- Interaction ----
  std::string UpperCase(const std::string& s) const override;
  bool ParseShortDate(const std::string& s, double& days) const override;
  TLXPoint CursorPos() const override;
  int DoubleClickInterval() const override;
  void CancelHint() override;
  void SetCursor(TLXCursorKind kind) override;
  void Beep(TLXBeepKind kind) override;
  void TakeFocus() override;
  void ShowTextEditor(const TLXTextEditorRequest& r) override;
  std::string TextEditorText() const override;
  void HideTextEditor() override;
  bool BeginDrag() override;
  void EndDrag() override;
  bool PopupMenu(TLXMPopupMode kind, int idx, const TLXMViewMenuItems& items, int x, int y) override;
  void MoveTextEditor(const TLXRect& r) override;
  // The context menu shown last (owned by the view, replaced by the next one), else nullptr.
  QMenu* PopupMenuWidget() const { return fPopup; }
  // The caption editor while it is open (for tests and styling), else nullptr.
  QLineEdit* TextEditor() const { return fEditor; }
  // The data a drag of this view's selection carries (private MIME type, this view and the entries).
  static constexpr const char* kDragMimeType = "application/x-lumivex-mview-entries";
  QMimeData* MakeDragData();
  // Replaces the built-in context menus: kind, entry (-1 for the background) and global position;
  // true when it showed one.
  std::function<bool(TLXMPopupMode kind, int idx, QPoint globalPos)> OnPopupMenu;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dragLeaveEvent(QDragLeaveEvent*) override;
  void dropEvent(QDropEvent*) override;
  bool viewportEvent(QEvent*) override;
  bool event(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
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
  QPointer<QLineEdit> fEditor;
  QPointer<QMenu> fPopup;
  bool fContextFromViewport = false;
  void PlaceEditor(const TLXRect& r);
  bool fInDrag = false;
  QPoint fDragPos{-1, -1};
  bool fDragAccepted = false;
  Qt::MouseButtons fButtons;
  bool FromSelf(const QMimeData* m) const;
};
