// The attached single-image view: it shows the current entry a moment after each selection
// change, and its previous/next buttons move the selection.
#include "mview/mview.h"
#include <climits>

void TLXCustomMView::SetAttachedLumivexView(TLXMViewAttachedView* v) {
  if (v == fAttached.View) return;
  fHost.KillTimer(kTimerAttachedRefresh);
  if (TLXMViewAttachedView* old = fAttached.View) {
    fAttached.View = nullptr;
    old->AttachedTo(nullptr);
  }
  fAttached.View = v;
  fAttachedKey.clear();
  fAttachedShown = false;
  if (!v) return;
  v->AttachedTo(this);
  RefreshAttachedView();
}

void TLXCustomMView::AttachedNavigate(bool next, bool toEnd) {
  if (!fAttached.View || fDestroying) return;
  const bool old = fUserAction;
  fUserAction = true;
  Seek(toEnd ? (next ? lxioSeekLast : lxioSeekFirst) : (next ? lxioSeekNext : lxioSeekPrior));
  fUserAction = old;
}

void TLXCustomMView::FireSelectionChanged() {
  if (fDestroying) return;
  if (OnSelectionChanged) OnSelectionChanged(this);
  RefreshAttachedView();
}

void TLXCustomMView::RefreshAttachedView() {
  if (!fAttached.View || fDestroying || fLockUpdate > 0 || fLockPaint > 0) return;
  const int delay = LXMViewSettings().ProcessingDelay;
  if (delay <= 0) RefreshAttachedViewNow();
  else fHost.StartTimer(kTimerAttachedRefresh, delay);  // restarts a wait already running
}

void TLXCustomMView::RefreshAttachedViewNow() {
  fHost.KillTimer(kTimerAttachedRefresh);
  TLXMViewAttachedView* a = fAttached.View;
  if (!a || fDestroying || fLockUpdate > 0 || fLockPaint > 0) return;
  const int n = ImageCount();
  const int cur = fDisplayMode == mdSingle ? fVisibleFrame : fSelectedImage;
  const bool known = cur >= 0 && cur < n;
  // The buttons: a visible entry before and after the current one (from none, any is after).
  bool prior = false, next = false;
  if (known) {
    for (int i = cur - 1; i >= 0 && !prior; --i) prior = !Entry(i)->Filtered;
    for (int i = cur + 1; i < n && !next; ++i) next = !Entry(i)->Filtered;
  } else {
    next = n > fFilteredCount;
  }
  a->SetNavigation(prior, next);

  const std::string name = SelectedFilename();
  const std::string key = name + "~" + std::to_string(known ? cur : -1);
  if (fAttachedShown && key == fAttachedKey) return;
  if (!a->OwnsBitmap()) return;
  try {
    if (!known) {
      a->Blank();
    } else if (fStoreType == lxtNormal || Bulk()) {
      // The store holds the full image: the attached view takes a copy.
      if (TLXBitmap* b = GetTLXBitmap(cur, true)) {
        a->ShowCopy(*b, name);
        ReleaseBitmap(cur, false);
      } else {
        a->Blank();
      }
    } else if (name.empty() || !a->LoadFile(name)) {
      // Reduced stores keep thumbnails only: the attached view reads the file itself.
      a->Blank();
    }
  } catch (const std::exception&) {
    // A picture that cannot be shown leaves the attached view as the failure left it.
  }
  fAttachedKey = key;
  fAttachedShown = true;
}
