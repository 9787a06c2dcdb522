#pragma once
// TFormInsertingPoint: copies thumbnails from a source view into a destination view, by
// "Copy ->" or by dragging them across; they land at the destination's inserting point.
#include "app/forms/option_form.h"

class QPushButton;
class TLXThumbDragSource;
class TLXThumbDropTarget;

class TFormInsertingPoint : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormInsertingPoint(QWidget* owner = nullptr);
  // Copies the source's multi-selected images (in the order of the multi-selection list; the
  // selected image when none is multi-selected) into the destination at InsertingPoint(x, y).
  // Returns how many were copied.
  int CopyTo(int x, int y);

  TLXQtMView* LumivexMView1 = nullptr;  // source
  TLXQtMView* LumivexMView2 = nullptr;  // destination
  QPushButton* Copy1 = nullptr;
  QPushButton* Clear1 = nullptr;
  TLXThumbDragSource* DragSource = nullptr;
  TLXThumbDropTarget* DropTarget = nullptr;
};
