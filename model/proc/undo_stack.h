#pragma once
// TLXUndoStack: undo and redo as whole-image snapshots with captions.
#include "model/bitmap.h"
#include <memory>
#include <string>
#include <vector>

class TLXUndoStack {
public:
  int UndoLimit() const { return fLimit; }
  // At least 1; the oldest steps beyond the limit are dropped.
  void SetUndoLimit(int n);

  // Stores a copy of bmp (pixels, palette and alpha) as the newest undo step and forgets the
  // redo steps, as any new edit does.
  void SaveUndo(const TLXBitmap& bmp, const std::string& caption = {});
  // A redo step without touching the undo steps.
  void SaveRedo(const TLXBitmap& bmp, const std::string& caption = {});
  // Restores the newest undo step into bmp; saveRedo first stores bmp as a redo step.
  // False when there is nothing to undo.
  bool Undo(TLXBitmap& bmp, bool saveRedo);
  bool Redo(TLXBitmap& bmp, bool saveUndo);
  int UndoCount() const { return (int)fUndo.size(); }
  int RedoCount() const { return (int)fRedo.size(); }
  bool CanUndo() const { return !fUndo.empty(); }
  bool CanRedo() const { return !fRedo.empty(); }
  std::string UndoCaption() const { return fUndo.empty() ? std::string() : fUndo.back().caption; }
  std::string RedoCaption() const { return fRedo.empty() ? std::string() : fRedo.back().caption; }
  void ClearUndo() { fUndo.clear(); }
  void ClearRedo() { fRedo.clear(); }

private:
  struct Step {
    std::unique_ptr<TLXBitmap> image;
    std::string caption;
  };
  static Step Snapshot(const TLXBitmap& bmp, const std::string& caption);
  static void Restore(Step& s, TLXBitmap& bmp);
  void Trim(std::vector<Step>& v);
  std::vector<Step> fUndo, fRedo;
  int fLimit = 99;
};
