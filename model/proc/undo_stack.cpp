/*
 * Keeps two stacks of whole-image copies with the newest step at the back, each trimmed to fLimit
 * after a push. Undo and Redo mirror each other: one takes a step off its own stack, can put the
 * current image on the other under the same caption, and then overwrites the caller's bitmap.
 */
#include "model/proc/undo_stack.h"
#include <algorithm>

void TLXUndoStack::SetUndoLimit(int n) {
  fLimit = std::max(1, n);
  Trim(fUndo);
  Trim(fRedo);
}

TLXUndoStack::Step TLXUndoStack::Snapshot(const TLXBitmap& bmp, const std::string& caption) {
  Step s;
  s.image = std::make_unique<TLXBitmap>();
  s.image->AssignEx(bmp, false);
  s.caption = caption;
  return s;
}

void TLXUndoStack::Restore(Step& s, TLXBitmap& bmp) {
  // The snapshot's storage becomes the image's; the alpha channel follows or goes.
  bmp.AssignEx(*s.image, false);
  bmp.Changed();
}

void TLXUndoStack::Trim(std::vector<Step>& v) {
  // Erases from the front, where the oldest steps are.
  if ((int)v.size() > fLimit) v.erase(v.begin(), v.begin() + (v.size() - fLimit));
}

void TLXUndoStack::SaveUndo(const TLXBitmap& bmp, const std::string& caption) {
  fUndo.push_back(Snapshot(bmp, caption));
  Trim(fUndo);
  fRedo.clear();
}

void TLXUndoStack::SaveRedo(const TLXBitmap& bmp, const std::string& caption) {
  fRedo.push_back(Snapshot(bmp, caption));
  Trim(fRedo);
}

bool TLXUndoStack::Undo(TLXBitmap& bmp, bool saveRedo) {
  if (fUndo.empty()) return false;
  Step s = std::move(fUndo.back());
  fUndo.pop_back();
  if (saveRedo) {
    // The current image has to be copied before Restore overwrites it.
    fRedo.push_back(Snapshot(bmp, s.caption));
    Trim(fRedo);
  }
  Restore(s, bmp);
  return true;
}

bool TLXUndoStack::Redo(TLXBitmap& bmp, bool saveUndo) {
  if (fRedo.empty()) return false;
  Step s = std::move(fRedo.back());
  fRedo.pop_back();
  if (saveUndo) {
    fUndo.push_back(Snapshot(bmp, s.caption));
    Trim(fUndo);
  }
  Restore(s, bmp);
  return true;
}
