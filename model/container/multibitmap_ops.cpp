// Pixel operations on one or every image of the list.
#include "model/container/multibitmap.h"
#include <cmath>

namespace {
template <class F>
void withBorrowed(TLXCustomMultiBitmap& mb, int idx, F&& f) {
  // A null bitmap throws before f runs, so f can take its reference without a test of its own.
  TLXBitmap* b = mb.GetTLXBitmap(idx);
  if (!b) throw ELXException("Bitmap is unavailable");
  f(*b);
  mb.ReleaseBitmap(idx, true);
}

// Runs f(i) over the list inside one LockUpdate/UnlockUpdate pair, so the Update() that each
// single-entry method ends with falls within the lock. The count is read once, so f must not add
// or remove entries.
template <class F>
void forAll(TLXCustomMultiBitmap& mb, const TLXProgressEvent& progress, F&& f) {
  mb.LockUpdate();
  const int n = mb.Count();
  for (int i = 0; i < n; ++i) {
    // With four images this reports 0, 25, 50 and 75. Dividing as double keeps i / n from
    // collapsing to 0.
    if (progress) progress(&mb, (int)std::trunc((double)i / n * 100));
    f(i);
  }
  mb.UnlockUpdate();
}
}  // namespace

void TLXCustomMultiBitmap::Flip(int idx, TFlipDir dir) {
  withBorrowed(*this, idx, [&](TLXBitmap& b) { b.Flip(dir); });
  Update();
}

void TLXCustomMultiBitmap::Rotate(int idx, double angle) {
  withBorrowed(*this, idx, [&](TLXBitmap& b) {
    // Forwards the bitmap's progress with the list as sender. The handler captures this list, so
    // it is cleared again before the bitmap is handed back.
    b.OnProgress = OnProgress ? [this](void*, int per) { OnProgress(this, per); } : TLXProgressEvent();
    b.Rotate(angle);
    b.OnProgress = nullptr;
  });
  Update();
}

void TLXCustomMultiBitmap::Resample(int idx, double scaleBy, TResampleFilter filter) {
  withBorrowed(*this, idx, [&](TLXBitmap& b) { b.Resample(scaleBy, filter); });
  Update();
}

void TLXCustomMultiBitmap::Resample(int idx, int w, int h, TResampleFilter filter, bool keepAspect, bool shrinkOnly) {
  withBorrowed(*this, idx, [&](TLXBitmap& b) { b.Resample(w, h, filter, keepAspect, shrinkOnly); });
  Update();
}

void TLXCustomMultiBitmap::FlipAll(TFlipDir dir) { forAll(*this, OnProgress, [&](int i) { Flip(i, dir); }); }
void TLXCustomMultiBitmap::RotateAll(double a) { forAll(*this, OnProgress, [&](int i) { Rotate(i, a); }); }
void TLXCustomMultiBitmap::ResampleAll(double s, TResampleFilter f) { forAll(*this, OnProgress, [&](int i) { Resample(i, s, f); }); }
void TLXCustomMultiBitmap::ResampleAll(int w, int h, TResampleFilter f, bool k, bool s) {
  forAll(*this, OnProgress, [&](int i) { Resample(i, w, h, f, k, s); });
}
