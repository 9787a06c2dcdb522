/*
 * Passes pictures and navigation between a thumbnail grid and a single-image view. The grid pushes
 * its current entry in through ShowCopy or LoadFile and reports through SetNavigation whether
 * neighbours exist; Prior and Next send requests back to it. Either view may be absent, so the
 * pointers are tested before they are followed.
 */
#include "pack/attached_view.h"

#include "io/lumivex_io.h"
#include "model/bitmap.h"
#include "mview/mview.h"
#include "pack/imageview.h"

TLXAttachedImageView::TLXAttachedImageView(TLumivexView* view, QObject* parent) : QObject(parent), fView(view) {
  // The single-image view going first: the grid forgets this link.
  if (view)
    connect(view, &QObject::destroyed, this, [this] {
      if (fMView) fMView->SetAttachedLumivexView(nullptr);
    });
}

TLXAttachedImageView::~TLXAttachedImageView() {
  // The grid may already serve another link, so only a link to this object is cleared.
  if (fMView && fMView->AttachedLumivexView() == this) fMView->SetAttachedLumivexView(nullptr);
}

void TLXAttachedImageView::Prior(bool toFirst) {
  // Going to the first entry skips the fPrior check; a single step needs it.
  if (fMView && (fPrior || toFirst)) fMView->AttachedNavigate(false, toFirst);
}

void TLXAttachedImageView::Next(bool toLast) {
  if (fMView && (fNext || toLast)) fMView->AttachedNavigate(true, toLast);
}

void TLXAttachedImageView::ShowCopy(const TLXBitmap& bmp, const std::string& fileName) {
  if (!fView) return;
  if (OnBeforeLoadImage) OnBeforeLoadImage(fMView);
  fView->Blank();  // layers and selection go with the old picture
  fView->IEBitmap().Assign(bmp);
  fView->Update();
  fFileName = fileName;
  if (OnImageLoaded) OnImageLoaded(fMView);
}

bool TLXAttachedImageView::LoadFile(const std::string& fileName) {
  if (!fView) return false;
  fView->Blank();
  TLumivexIO io(fView->IEBitmap());
  if (!io.LoadFromFile(fileName)) return false;  // "name::n" reads frame n
  fView->Update();
  fFileName = fileName;
  return true;
}

void TLXAttachedImageView::Blank() {
  fFileName.clear();
  if (fView) fView->Blank();
}

void TLXAttachedImageView::SetNavigation(bool hasPrior, bool hasNext) {
  // Unchanged flags emit nothing.
  if (hasPrior == fPrior && hasNext == fNext) return;
  fPrior = hasPrior;
  fNext = hasNext;
  emit NavigationChanged(hasPrior, hasNext);
}
