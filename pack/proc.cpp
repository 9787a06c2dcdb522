/*
 * Runs image operations on an attached bitmap or on a view's bitmap, with undo around them. An
 * operation calls Begin, which refuses a missing or empty image and saves an undo step when
 * AutoUndo is on, then passes its outcome to End. End drops that step if nothing changed, or
 * repaints the view if something did. Every successful Begin must be followed by End.
 */
#include "pack/proc.h"
#include "model/bitmap.h"
#include "model/mask.h"
#include "pack/imageview.h"

TLumivexProc::TLumivexProc(TLumivexView* view) { AttachView(view); }

void TLumivexProc::AttachView(TLumivexView* v) {
  fView = v;
  fBitmap = v ? &v->IEBitmap() : nullptr;
}

void TLumivexProc::SaveUndoCaptioned(const std::string& caption) {
  if (fBitmap) fUndo.SaveUndo(*fBitmap, caption);
}

void TLumivexProc::SaveRedo() {
  if (fBitmap) fUndo.SaveRedo(*fBitmap);
}

bool TLumivexProc::Undo(bool saveRedo) {
  if (!fBitmap || !fUndo.Undo(*fBitmap, saveRedo)) return false;
  if (fView) fView->Update();
  return true;
}

bool TLumivexProc::Redo(bool saveUndo) {
  if (!fBitmap || !fUndo.Redo(*fBitmap, saveUndo)) return false;
  if (fView) fView->Update();
  return true;
}

bool TLumivexProc::Begin() {
  if (!fBitmap || fBitmap->IsEmpty()) return false;
  // Remembered for End, so that it removes a step just when this call saved one.
  fAutoSaved = AutoUndo;
  if (AutoUndo) fUndo.SaveUndo(*fBitmap);
  return true;
}

bool TLumivexProc::End(bool changed) {
  // An operation that did nothing leaves no step behind to undo.
  if (!changed && fAutoSaved) {
    // Undoing into a scratch bitmap takes the step off the stack without touching the real image;
    // false keeps it from becoming a redo step.
    TLXBitmap same;
    fUndo.Undo(same, false);
  }
  fAutoSaved = false;
  if (changed && fView) fView->Update();
  return changed;
}

bool TLumivexProc::CropSel(bool transparencyOnly, TColor fill) {
  // The selection is tested before Begin, so a call without one saves no undo step.
  if (!fView || !fView->HasSelection() || !Begin()) return false;
  return End(LXCropToSelection(*fBitmap, *fView->SelectionMask(), transparencyOnly, fill));
}

bool TLumivexProc::AutoImageEnhance1(int subsampleSize, int slope, int cut, int neighbour) {
  if (!Begin()) return false;
  return End(LXAutoImageEnhance1(*fBitmap, subsampleSize, slope, cut, neighbour));
}

bool TLumivexProc::Rotate(double angle, bool antialias, TColor background) {
  if (!Begin()) return false;
  return End(LXRotate(*fBitmap, angle, antialias, background));
}

TLXProcRect TLumivexProc::AutoCrop(int tolerance, TColor background, bool crop, bool inner, int threshold) {
  if (!Begin()) return {};
  const int w = fBitmap->Width(), h = fBitmap->Height();
  const TLXProcRect r = LXAutoCrop(*fBitmap, tolerance, background, crop, inner, threshold);
  // Change is judged by size. With crop false, the found rectangle is still returned, but the
  // unchanged size makes End discard the undo step.
  End(fBitmap->Width() != w || fBitmap->Height() != h);
  return r;
}

bool TLumivexProc::ImageResize(int newWidth, int newHeight, TColor background, int fillAlpha) {
  if (!Begin()) return false;
  return End(LXCanvasResize(*fBitmap, newWidth, newHeight, background == clNone ? Background : background, fillAlpha));
}

bool TLumivexProc::Resample(int newWidth, int newHeight, TResampleFilter filter) {
  if (!Begin()) return false;
  // Sizes of zero or less skip the resampling and reach End as false, which removes the step Begin
  // saved.
  return End(newWidth > 0 && newHeight > 0 && fBitmap->Resample(newWidth, newHeight, filter));
}

bool TLumivexProc::AddSoftShadow(int radius, int offset, int intensity, int alphaThreshold) {
  if (!Begin()) return false;
  return End(LXSoftShadow(*fBitmap, radius, offset, intensity, alphaThreshold));
}

bool TLumivexProc::FlattenAlpha(TColor background) {
  if (!Begin()) return false;
  // Read before flattening, so the result tells whether the image had an alpha channel beforehand.
  const bool had = fBitmap->AlphaChannelOpt() != nullptr;
  LXFlattenAlpha(*fBitmap, background);
  return End(had);
}

bool TLumivexProc::IntensityRGBall(int dr, int dg, int db) {
  if (!Begin()) return false;
  return End(LXIntensityRGBall(*fBitmap, dr, dg, db));
}
