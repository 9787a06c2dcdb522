#pragma once
// TLumivexProc: the image processor bound to a bitmap, or to a single-image view (then it
// works on the view's image and selection and repaints the view after each change), with
// undo and redo.
#include "model/proc/image_proc.h"
#include "model/proc/undo_stack.h"
#include <string>

class TLumivexView;

class TLumivexProc {
public:
  explicit TLumivexProc(TLXBitmap* bitmap = nullptr) : fBitmap(bitmap) {}
  explicit TLumivexProc(TLumivexView* view);
  void AttachBitmap(TLXBitmap* b) { fBitmap = b; fView = nullptr; }
  void AttachView(TLumivexView* v);
  TLXBitmap* Bitmap() const { return fBitmap; }

  // Undo: with AutoUndo every operation first saves an undo step of its own.
  bool AutoUndo = true;
  int UndoLimit() const { return fUndo.UndoLimit(); }
  void SetUndoLimit(int n) { fUndo.SetUndoLimit(n); }
  void SaveUndo() { SaveUndoCaptioned({}); }
  void SaveUndoCaptioned(const std::string& caption);
  void SaveRedo();
  // saveRedo / saveUndo keep the state left behind so that it can be gone back to.
  bool Undo(bool saveRedo = true);
  bool Redo(bool saveUndo = true);
  int UndoCount() const { return fUndo.UndoCount(); }
  int RedoCount() const { return fUndo.RedoCount(); }
  bool CanUndo() const { return fUndo.CanUndo(); }
  bool CanRedo() const { return fUndo.CanRedo(); }
  std::string UndoCaption() const { return fUndo.UndoCaption(); }
  void ClearUndo() { fUndo.ClearUndo(); }
  void ClearRedo() { fUndo.ClearRedo(); }

  // Operations: false (nothing changed, no undo step kept) when there is no image or the
  // operation does not apply.
  bool CropSel(bool transparencyOnly = false, TColor fill = clNone);  // the view's selection
  bool AutoImageEnhance1(int subsampleSize = 60, int slope = 20, int cut = 25, int neighbour = 2);
  static std::string AutoImageEnhance1Name() { return LXAutoImageEnhance1Name(); }
  bool Rotate(double angle, bool antialias = true, TColor background = clWhite);
  TLXProcRect AutoCrop(int tolerance = 10, TColor background = clBlack, bool crop = true, bool inner = false,
                       int threshold = 0);
  // Canvas size without scaling; background clNone takes Background.
  bool ImageResize(int newWidth, int newHeight, TColor background = clNone, int fillAlpha = 255);
  bool Resample(int newWidth, int newHeight, TResampleFilter filter = rfLanczos3);
  bool AddSoftShadow(int radius = 4, int offset = 4, int intensity = 100, int alphaThreshold = 128);
  bool FlattenAlpha(TColor background = clWhite);
  bool IntensityRGBall(int dr, int dg, int db);
  TColor Background = clWhite;

private:
  bool Begin();
  bool End(bool changed);
  TLXBitmap* fBitmap = nullptr;
  TLumivexView* fView = nullptr;
  TLXUndoStack fUndo;
  bool fAutoSaved = false;
};
