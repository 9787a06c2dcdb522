#pragma once
// Dragging thumbnails out of one view and dropping them on a view: a left-button move starts
// a drag at once (the view stops selecting meanwhile), and a drop target accepts drags whose
// source passes its test. The data names no file; the source view is the drag's source object.
#include <QObject>
#include <QPoint>
#include <functional>

class TLXQtMView;

inline constexpr const char* kLXThumbnailsMime = "application/x-lumivex-thumbnails";

class TLXThumbDragSource : public QObject {
  Q_OBJECT
public:
  explicit TLXThumbDragSource(TLXQtMView* view);
  // Begins the drag (normally called from a left-button move); returns when it has ended.
  void LXBeginDrag();
  // Run when the drag has ended, whatever its outcome.
  void LXEndDrag();
  bool Dragging() const { return fDragging; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TLXQtMView* fView;
  bool fDragging = false;
  bool fPressedOnImage = false;
};

class TLXThumbDropTarget : public QObject {
  Q_OBJECT
public:
  explicit TLXThumbDropTarget(TLXQtMView* view);
  // Which sources are accepted (default: any thumbnail view).
  std::function<bool(TLXQtMView* source)> Accepts;
  // Each accepted drag move and the drop, at viewport coordinates.
  std::function<void(TLXQtMView* source, QPoint pos)> OnDragOver, OnDrop;
  std::function<void()> OnDragLeave;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TLXQtMView* fView;
};
