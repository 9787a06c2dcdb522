// The selection: the current entry, the multi-selection list, batches, and the check state.
// Every way of selecting ends in SelectCore; OnImageSelect/OnImageDeselect fire only for the
// user's actions, OnSelectionChanged after every completed change.
#include "mview/mview.h"
#include <algorithm>
#include <climits>

namespace {
// "name::N" (N a number) -> the name and N; false when the text has no such suffix.
bool SplitFrameSuffix(const std::string& s, std::string& name, long long& n) {
  // The last "::" counts, so a name that holds one itself stays whole: "a::b::2" gives "a::b" and
  // 2.
  const size_t p = s.rfind("::");
  if (p == std::string::npos || p + 2 >= s.size()) return false;
  const std::string tail = s.substr(p + 2);
  size_t k = tail[0] == '-' || tail[0] == '+' ? 1 : 0;
  // A sign alone is no number, and at most 18 characters keep std::stoll within range, so it
  // cannot throw here.
  if (k >= tail.size() || tail.size() > 18) return false;
  for (size_t i = k; i < tail.size(); ++i)
    if (tail[i] < '0' || tail[i] > '9') return false;
  name = s.substr(0, p);
  n = std::stoll(tail);
  return true;
}
}  // namespace

// Without a handler the answer is yes. SelectCore does not ask, so a caller that wants the handler
// heard must call this first.
bool TLXCustomMView::AllowSelection(int idx) {
  bool allow = true;
  if (OnSelectionChanging && !fDestroying) OnSelectionChanging(this, idx, allow);
  return allow;
}

void TLXCustomMView::MakeCurrent(int idx) {
  fSelectedImage = idx;
  if (OnBitmapChange && !fDestroying) OnBitmapChange(this);
}

void TLXCustomMView::EmptyList(bool repaintCells) {
  if (fMultiSelected.empty()) return;
  const bool fire = fUserAction && !fDestroying && OnImageDeselect;
  if (fire || (repaintCells && VisibleSelection)) {
    // The list is copied and cleared before the handlers run, so they already see it empty and a
    // change they make to it cannot upset this loop.
    const std::vector<int> members = fMultiSelected;
    fMultiSelected.clear();
    for (int i : members) {
      if (fire) OnImageDeselect(this, i);
      if (repaintCells && VisibleSelection) InvalidateImage(i);
    }
  } else {
    fMultiSelected.clear();
  }
  fMultiSelectedNeedSorting = false;
}

// Applies one choice to the list and the current entry, and leaves in fChangedSel whether it
// changed something. It does not fire OnSelectionChanged; that is left to the callers. An idx of
// -1 means no current entry.
void TLXCustomMView::SelectCore(int idx, bool repaintCells) {
  fChangedSel = false;
  if (fPlaying) return;  // the selection is frozen while playing
  HideTextEditor(false);
  const int n = ImageCount();
  if (idx < -1 || idx >= n) return;
  if (idx >= 0 && Entry(idx)->Filtered) return;
  if (fSelectedImage >= 0 && !EnableMultiSelect && repaintCells) InvalidateImage(fSelectedImage);
  if (EnableMultiSelect) {
    // An ordinary selection replaces the list; with MultiSelecting on, the entry is added, or
    // taken out if it was already there.
    if (!MultiSelecting) {
      EmptyList(repaintCells);
      fChangedSel = true;
    } else if (idx >= 0 && !fSelectingImages && fMultiSelected.Contains(idx) &&
               !((MultiSelectionOptions & lxmoLeaveOneSelected) && fMultiSelected.size() == 1)) {
      if (fUserAction && !fDestroying && OnImageDeselect) OnImageDeselect(this, idx);
      fMultiSelected.Remove(idx);
      InvalidateImage(idx);
      fChangedSel = true;
      // After taking an entry out there is no current one. With fSelectInclusive the code runs on
      // instead, so the entry is added again below and becomes current.
      if (!fSelectInclusive) {
        MakeCurrent(-1);
        if (fUserAction && !fDestroying && OnImageSelect) OnImageSelect(this, -1);
        return;
      }
    }
    if (idx >= 0 && fMultiSelected.Add(idx)) {
      fMultiSelectedNeedSorting = true;
      fChangedSel = true;
    }
  }
  // During a batch just the list grows and no entry is current; EndSelectImages names the current
  // one.
  if (fSelectingImages) {
    fSelectedImage = -1;
    return;
  }
  if (idx != fSelectedImage) fChangedSel = true;
  if (idx == -1) {
    MakeCurrent(-1);
    return;
  }
  if (repaintCells && VisibleSelection) InvalidateImage(idx);
  MakeCurrent(idx);
  if (fUserAction && !fDestroying && OnImageSelect) OnImageSelect(this, idx);
}

void TLXCustomMView::ChangeSelection(int idx, bool repaintCells, bool notify) {
  if (fPlaying) return;
  // Choosing the current entry again has no effect, except with MultiSelecting on, where it may
  // have to be taken out of the list.
  if (idx == fSelectedImage && !MultiSelecting) return;
  if (idx >= ImageCount() || idx < -1) return;
  // The old cell must be invalidated before SelectCore replaces fSelectedImage; the new one
  // follows after the call.
  if (repaintCells) InvalidateImage(fSelectedImage);
  SelectCore(idx, repaintCells);
  fShiftStartIdx = idx;
  if (!fSelectingImages) {
    if (repaintCells) InvalidateImage(fSelectedImage);
    else UpdateEx(false, SelectedImageAlwaysVisible);
  }
  if (notify) FireSelectionChanged();
}

// Clears the list and the current entry without firing OnSelectionChanged, so a caller can go on
// building a new selection and announce it once.
void TLXCustomMView::DeselectAll(bool repaintCells) {
  HideTextEditor(false);
  if (EnableMultiSelect) {
    EmptyList(repaintCells);
    if (repaintCells) InvalidateImage(fSelectedImage);
  } else if (fSelectedImage >= 0) {
    if (fUserAction && !fDestroying && OnImageDeselect) OnImageDeselect(this, fSelectedImage);
    if (repaintCells) InvalidateImage(fSelectedImage);
  }
  fSelectedImage = -1;
  fChangedSel = true;
}

// An index of -1 clears everything. For another index nothing is removed unless it is selected,
// yet the update and OnSelectionChanged follow in all cases.
void TLXCustomMView::Deselect(int index) {
  if (index == -1) {
    DeselectAll(false);
  } else if (index >= 0 && index < ImageCount() && IsSelected(index)) {
    if (index == fSelectedImage) {
      ClearImageCache(index);
      fMultiSelected.Remove(index);
      fSelectedImage = -1;
    } else {
      fMultiSelected.Remove(index);
    }
    if (fUserAction && !fDestroying && OnImageDeselect) OnImageDeselect(this, index);
  }
  UpdateEx(false, false);
  FireSelectionChanged();
}

void TLXCustomMView::SelectImage(int idx) {
  TLXImageInfo* e = Entry(idx);
  if (!e || e->Filtered) return;
  if (idx != fSelectedImage) {
    if (!fSelectingImages) {
      // A one-entry batch adds without toggling; the caller's MultiSelecting is kept.
      const bool oldMS = MultiSelecting;
      // With fSelectingImages set, SelectCore skips its toggle, so an entry already in the list
      // stays in it.
      fSelectingImages = MultiSelecting = true;
      SetSelectedImage(idx);
      fSelectingImages = false;
      MultiSelecting = oldMS;
      // The batch left no entry current, so the chosen one is made current here.
      MakeCurrent(idx);
    } else {
      SetSelectedImage(idx);
    }
  }
  UpdateEx(false, false);
  FireSelectionChanged();
}

void TLXCustomMView::ToggleSelectImage(int idx) {
  if (IsSelected(idx) && idx >= 0) Deselect(idx);
  else SelectImage(idx);
}

// Starts a batch that EndSelectImages must close: until then further selections add to the list
// and none becomes current.
void TLXCustomMView::BeginSelectImages(bool addToSelection) {
  if (!addToSelection) DeselectAll(false);
  fSelectingImages = MultiSelecting = true;
}

void TLXCustomMView::EndSelectImages() {
  fSelectingImages = MultiSelecting = false;
  // The entry added last becomes the current one. An empty batch keeps what fSelectedImage held.
  if (!fMultiSelected.empty()) fSelectedImage = fMultiSelected.back();
  MakeCurrent(fSelectedImage);
  UpdateEx(false, false);
  FireSelectionChanged();
}

void TLXCustomMView::SelectAll() {
  if (!EnableMultiSelect) return;
  DeselectAll(false);
  const int last = NearestVisible(INT_MAX, -1, 0, true);
  if (last >= 0) {
    const bool oldMS = MultiSelecting;
    MultiSelecting = true;
    const int n = ImageCount();
    for (int i = 0; i < n; ++i)
      if (i != last && !fMBitmap->ImageInfo(i)->Filtered) fMultiSelected.Add(i);
    fMultiSelectedNeedSorting = true;
    // The other entries went straight into the list; the last visible one takes the full path, so
    // there is one change of the current entry instead of one for each image.
    SelectCore(last, false);
    MultiSelecting = oldMS;
  }
  UpdateEx(false, false);
  FireSelectionChanged();
}

void TLXCustomMView::CopySelection(TLXCustomMView& source) {
  // Entries are matched by index, so both views must hold the same number of them.
  if (source.ImageCount() != ImageCount() || !EnableMultiSelect) return;
  DeselectAll(false);
  const bool oldMS = MultiSelecting;
  // MultiSelecting makes the calls add up instead of replacing each other. Nothing is toggled off,
  // because the list was emptied and each index comes once.
  MultiSelecting = true;
  for (int i = 0, n = ImageCount(); i < n; ++i)
    if (source.IsSelected(i)) SelectCore(i, false);
  MultiSelecting = oldMS;
  UpdateEx(false, false);
  FireSelectionChanged();
}

bool TLXCustomMView::IsSelected(int idx) const {
  // With nothing current, -1 equals fSelectedImage and counts as selected, which is why
  // ToggleSelectImage also tests for idx >= 0.
  if (idx == fSelectedImage) return true;
  return EnableMultiSelect && fMultiSelected.Contains(idx);
}

void TLXCustomMView::MultiSelectSortList() {
  fMultiSelected.Sort();
  fMultiSelectedNeedSorting = false;
}

// Sorting is put off until the list is read, so adding many entries costs one sort. An index out
// of range gives -1; with multi-selection off, index 0 is the current entry.
int TLXCustomMView::MultiSelectedImages(int index) {
  if (fMultiSelectedNeedSorting && MultiSelectedImagesAutoSort()) MultiSelectSortList();
  if (EnableMultiSelect) return index >= 0 && (size_t)index < fMultiSelected.size() ? fMultiSelected[(size_t)index] : -1;
  return index == 0 && fSelectedImage >= 0 ? fSelectedImage : -1;
}

int TLXCustomMView::MultiSelectedImagesCount() const {
  if (EnableMultiSelect) return (int)fMultiSelected.size();
  return fSelectedImage >= 0 ? 1 : 0;
}

std::vector<int> TLXCustomMView::MultiSelectedImagesList() {
  if (fMultiSelectedNeedSorting && MultiSelectedImagesAutoSort()) MultiSelectSortList();
  if (EnableMultiSelect) return fMultiSelected.Items();
  if (fSelectedImage >= 0) return {fSelectedImage};
  return {};
}

void TLXCustomMView::SetMultiSelectedImagesList(const std::vector<int>& list) {
  if (!EnableMultiSelect) {
    // Only one entry can be selected: the last valid one of the list.
    int last = -1;
    for (int i : list)
      if (TLXImageInfo* e = Entry(i); e && !e->Filtered) last = i;
    Deselect(-1);
    SetSelectedImage(last);
    return;
  }
  BeginSelectImages(false);
  Deselect(-1);
  for (int i : list) SetSelectedImage(i);
  EndSelectImages();
}

// The option is stored the other way round: the flag being set means no sorting.
void TLXCustomMView::SetMultiSelectedImagesAutoSort(bool v) {
  if (v) MultiSelectionOptions &= ~(uint32_t)lxmoDontSortMultiSelection;
  else MultiSelectionOptions |= lxmoDontSortMultiSelection;
}

void TLXCustomMView::SetEnableMultiSelect(bool v) {
  if (v == EnableMultiSelect) return;
  EnableMultiSelect = v;
  UpdateEx(false, false);
}

void TLXCustomMView::SetSelectedImageAlwaysVisible(bool v) {
  SelectedImageAlwaysVisible = v;
  if (v) ScrollSelectionIntoView();
}

// Both the cell left and the cell entered are invalidated, the old one before its index is
// overwritten.
void TLXCustomMView::SetHoverImage(int idx) {
  if (idx == fHoverImage) return;
  InvalidateImage(fHoverImage);
  fHoverImage = idx;
  InvalidateImage(idx);
}

// ---- file names of the selection ----

std::string TLXCustomMView::SelectedFilename() const {
  const int idx = fDisplayMode == mdSingle ? fVisibleFrame : fSelectedImage;
  TLXImageInfo* e = Entry(idx);
  if (!e) return "";
  std::string s = e->Filename;
  // An entry without a name of its own takes the one in its parameters, with the image index
  // added: "scan.tif::3".
  if (s.empty() && e->ID == -1) {
    if (TIOParams* p = fMBitmap->Params(idx); p && !p->Filename.empty())
      s = p->Filename + "::" + std::to_string(p->ImageIndex);
  }
  std::string name;
  long long n = 0;
  // A suffix of 0 or less is dropped, so "scan.tif::0" comes back as "scan.tif", while
  // "scan.tif::3" keeps its number.
  if (SplitFrameSuffix(s, name, n) && n <= 0) return name;
  return s;
}

void TLXCustomMView::SetSelectedFilename(const std::string& name) {
  if (ImageCount() == 0) return;
  const int i = FilenameToIndex(name);
  // A name that is not found selects entry 0.
  SetSelectedImage(i >= 0 ? i : 0);
}

int TLXCustomMView::SelectedFilenames(std::vector<std::string>& dest) const {
  dest.clear();
  if (fDisplayMode != mdSingle && EnableMultiSelect) {
    // A copy is sorted, because this method is const and must leave the order of the real list
    // alone. Entries without a file name are left out, so the result can be shorter than the
    // selection.
    std::vector<int> list = fMultiSelected;
    if (MultiSelectedImagesAutoSort()) std::sort(list.begin(), list.end());
    for (int i : list)
      if (TLXImageInfo* e = Entry(i); e && !e->Filename.empty()) dest.push_back(e->Filename);
  } else {
    const std::string s = SelectedFilename();
    if (!s.empty()) dest.push_back(s);
  }
  return (int)dest.size();
}

// ---- check state ----

bool TLXCustomMView::Checked(int idx) const {
  TLXImageInfo* e = Entry(idx);
  return e && !e->Filtered && e->Checked;
}

void TLXCustomMView::SetChecked(int idx, bool v) {
  TLXImageInfo* e = Entry(idx);
  if (!e || e->Checked == v) return;
  e->Checked = v;
  // A negative count means it is not known; then it is left so, and CheckedCount works it out when
  // asked.
  if (fCheckedCount >= 0) fCheckedCount += v ? 1 : -1;
  InvalidateImage(idx);
}

// Counts on the first call after the total was lost and keeps the result, though the method is
// const. Filtered entries do not count.
int TLXCustomMView::CheckedCount() const {
  if (fCheckedCount < 0) {
    int c = 0;
    for (int i = 0, n = ImageCount(); i < n; ++i) {
      const TLXImageInfo* e = fMBitmap->ImageInfo(i);
      c += e->Checked && !e->Filtered;
    }
    fCheckedCount = c;
  }
  return fCheckedCount;
}

void TLXCustomMView::CheckAll() {
  for (int i = 0, n = ImageCount(); i < n; ++i) {
    TLXImageInfo* e = fMBitmap->ImageInfo(i);
    if (!e->Filtered) e->Checked = true;
  }
  // The total is marked as unknown here, since the loop does not track how many entries it
  // changed.
  fCheckedCount = -1;
  fHost.InvalidateAll();
}

// Unlike CheckAll this reaches filtered entries too, so the count is known to be 0 without another
// pass.
void TLXCustomMView::UncheckAll() {
  for (int i = 0, n = ImageCount(); i < n; ++i) fMBitmap->ImageInfo(i)->Checked = false;
  fCheckedCount = 0;
  fHost.InvalidateAll();
}
