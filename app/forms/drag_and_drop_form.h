#pragma once
// TFormDragAndDrop: reorders copies of the main view's images by dragging them inside one view;
// a red line marks where they will land. Each copy carries the index of its original, so that
// the opening command can give the main view the new order by moving its own entries.
#include "app/forms/option_form.h"

#include <vector>

class TLXThumbDragSource;
class TLXThumbDropTarget;
class QWidget;

class TFormDragAndDrop : public TLXOptionForm {
  Q_OBJECT
public:
  explicit TFormDragAndDrop(QWidget* owner = nullptr);
  // Fills the view with copies of `from`'s images and parameters, each tagged with its index there.
  void LoadFrom(TLumivexMView& from);
  // Drag over (x, y): where the marker goes; false when there is no image to mark at.
  bool DragOverAt(int x, int y);
  // Drop at (x, y): the selected images move before InsertingPoint(x, y).
  void DropAt(int x, int y);
  // For each entry of the view, in order, the index its original has in the view it was loaded from.
  std::vector<int> ResultOrder() const;
  // The marker line in viewport coordinates (empty when none is shown).
  QLine Marker() const { return fMarker; }

  TLXQtMView* LumivexMView1 = nullptr;
  TLXThumbDragSource* DragSource = nullptr;
  TLXThumbDropTarget* DropTarget = nullptr;

private:
  void SetMarker(const QLine& l);
  QWidget* fOverlay = nullptr;
  QLine fMarker;
  std::vector<int> fTags;
};

// Gives `view` the order `order` (a permutation of its indexes: entry order[p] goes to p) by
// moving entries, so each keeps its name, captions, parameters and pixels. False when `order`
// is not a permutation of the view's indexes (nothing is moved then).
bool LXApplyOrder(TLumivexMView& view, const std::vector<int>& order);
