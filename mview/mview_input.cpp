// Mouse input from the host: click selects, hovering marks the cell under the pointer.
#include "mview/mview.h"

void TLXCustomMView::MouseDown(int button, int modifiers, int x, int y) {
  int idx = ImageAtPos(x, y, true);
  if (OnImageAtPos) OnImageAtPos(this, idx, x, y);
  if (idx < 0 || idx >= ImageCount()) return;
  if (button == lxmbLeft || button == lxmbRight) {
    fUserAction = true;
    SetSelectedImage(idx);
    fUserAction = false;
  }
}

void TLXCustomMView::MouseMove(int modifiers, int x, int y) {
  int idx = ImageAtPos(x, y, true);
  if (OnImageAtPos) OnImageAtPos(this, idx, x, y);
  SetHoverImage(idx);
}

void TLXCustomMView::MouseLeave() { SetHoverImage(-1); }

void TLXCustomMView::FocusChanged() {
  if (HideSelectionOnDefocus) fHost.InvalidateAll();
}
