/*
 * Turns mouse moves on a view's viewport into a drag of thumbnails, and drag events on a viewport
 * into callbacks. The source's event filter remembers whether the left button went down on an
 * image; the next move then runs the drag, with the view's own mouse interaction off until it
 * ends. The target's filter checks the source view and the data format on enter, move and drop,
 * then hands the source and the position to its callbacks.
 */
#include "app/forms/thumb_drag.h"

#include "mview/qt/qt_mview.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

TLXThumbDragSource::TLXThumbDragSource(TLXQtMView* view) : QObject(view), fView(view) {
  fView->viewport()->installEventFilter(this);
}

void TLXThumbDragSource::LXBeginDrag() {
  if (fDragging) return;
  fDragging = true;
  // The view's own mouse handling rests while the drag runs; selecting comes back after it.
  fView->MView().MouseInteract = 0;
  auto* drag = new QDrag(fView);
  auto* mime = new QMimeData;
  // The target's filter tests only that this format is present and takes the view from the event's
  // source(), not from the address written here.
  mime->setData(kLXThumbnailsMime, QByteArray::number(qulonglong(quintptr(fView))));
  drag->setMimeData(mime);
  // exec() returns only when the drag is over, so the mouse interaction is restored straight after
  // it.
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  LXEndDrag();
}

void TLXThumbDragSource::LXEndDrag() {
  if (!fDragging) return;
  fDragging = false;
  fView->MView().MouseInteract = mmiSelect;
}

bool TLXThumbDragSource::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fView->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint p = me->position().toPoint();
      fPressedOnImage = me->button() == Qt::LeftButton && fView->MView().ImageAtPos(p.x(), p.y(), true) >= 0;
    } else if (event->type() == QEvent::MouseMove) {
      auto* me = static_cast<QMouseEvent*>(event);
      // Only a press on a thumbnail starts a drag: a press on empty space drags nothing.
      if ((me->buttons() & Qt::LeftButton) && fPressedOnImage && !fDragging) {
        // Cleared first, so one press starts at most one drag.
        fPressedOnImage = false;
        LXBeginDrag();
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

TLXThumbDropTarget::TLXThumbDropTarget(TLXQtMView* view) : QObject(view), fView(view) {
  fView->viewport()->setAcceptDrops(true);
  fView->viewport()->installEventFilter(this);
}

bool TLXThumbDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != fView->viewport()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* de = static_cast<QDragMoveEvent*>(event);
      // source() is null for a drag from another application, which is therefore refused.
      auto* src = qobject_cast<TLXQtMView*>(de->source());
      const bool ok = src && de->mimeData()->hasFormat(kLXThumbnailsMime) && (!Accepts || Accepts(src));
      if (!ok) {
        de->ignore();
        return true;
      }
      de->acceptProposedAction();
      if (OnDragOver) OnDragOver(src, de->position().toPoint());
      return true;
    }
    case QEvent::DragLeave:
      if (OnDragLeave) OnDragLeave();
      return true;
    case QEvent::Drop: {
      auto* de = static_cast<QDropEvent*>(event);
      auto* src = qobject_cast<TLXQtMView*>(de->source());
      if (!src || !de->mimeData()->hasFormat(kLXThumbnailsMime) || (Accepts && !Accepts(src))) {
        de->ignore();
        return true;
      }
      de->acceptProposedAction();
      // A drop brings no DragLeave event of its own, so the leave callback runs here and hover
      // state can be cleared before OnDrop.
      if (OnDragLeave) OnDragLeave();
      if (OnDrop) OnDrop(src, de->position().toPoint());
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}
