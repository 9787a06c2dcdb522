// The keyboard: the view's shortcuts, navigation keys, scrolling keys, zoom steps, Select All and
// the search by first letter.
#include "mview/mview.h"
#include <cmath>

namespace {
// The shortcut table shared by every view of the process (key code + kShortcut* flags).
int gShortcuts[] = {kShortcutCtrl + 'A', kShortcutCtrl + lxkPlus, kShortcutCtrl + lxkMinus, kShortcutCtrl + '0', lxkF2};

// KeyDown lets only these eight keys through to NavigationKey, whose default branches rely on that
// to stand for the keys not named there.
bool IsNavigationKey(int key) {
  return key == lxkPageUp || key == lxkPageDown || key == lxkEnd || key == lxkHome || key == lxkLeft ||
         key == lxkUp || key == lxkRight || key == lxkDown;
}
}  // namespace

// The enum value is the index into the table, so the table's order must follow the enum.
int TLXCustomMView::KeyboardShortcut(TLXKeyboardShortcut s) { return gShortcuts[s]; }
void TLXCustomMView::SetKeyboardShortcut(TLXKeyboardShortcut s, int value) { gShortcuts[s] = value; }

// Below 150 the next larger value of the list is taken, so 110 gives 150. From there it goes to
// the next multiple of 100, or of 250 from 500 on: 150 gives 200 and 620 gives 750.
int TLXCustomMView::NextZoomIn(double zoom) {
  if (zoom < 150) {
    for (int z : {1, 5, 10, 25, 33, 50, 75, 100, 150})
      if (z > zoom) return z;
  }
  const int step = zoom < 500 ? 100 : 250;
  return (int)std::trunc(zoom) / step * step + step;
}

int TLXCustomMView::NextZoomOut(double zoom) {
  if (zoom <= 200) {
    for (int z : {150, 100, 75, 50, 33, 25, 10, 5, 1})
      if (z < zoom) return z;
    // Reached at 1 or below, which makes 1 the smallest step.
    return 1;
  }
  const int step = zoom <= 500 ? 100 : 250;
  // Subtracting 1 first makes an exact multiple move down: 300 becomes 299 and then 200, and 750
  // becomes 749 and then 500.
  return (int)std::trunc(zoom - 1) / step * step;
}

bool TLXCustomMView::ShortcutMatches(TLXKeyboardShortcut s, int key, int modifiers) {
  // Key and modifiers are joined as in the table and must match exactly, so Ctrl+Shift+A doesn't
  // trigger a Ctrl+A shortcut. Only after a match is the handler asked; its refusal counts as no
  // match, and KeyDown tries its later branches.
  const int v = key | (modifiers & lxssCtrl ? kShortcutCtrl : 0) | (modifiers & lxssShift ? kShortcutShift : 0) |
                (modifiers & lxssAlt ? kShortcutAlt : 0);
  if (v != gShortcuts[s]) return false;
  bool allow = true;
  if (OnKeyboardShortcut) OnKeyboardShortcut(this, s, allow);
  return allow;
}

bool TLXCustomMView::NavigationKey(int key, int modifiers) {
  // With a single image shown there is no range to extend, so modifiers are ignored. Page Up and
  // Home both take the default branch to the first image.
  if (fDisplayMode == mdSingle) {
    switch (key) {
      case lxkPageDown: case lxkEnd: Seek(lxioSeekLast); break;
      case lxkLeft: case lxkDown: Seek(lxioSeekPrior); break;
      case lxkUp: case lxkRight: Seek(lxioSeekNext); break;
      default: Seek(lxioSeekFirst); break;
    }
    return true;
  }
  const bool shift = modifiers & lxssShift, ctrl = modifiers & lxssCtrl;
  const bool oldMS = MultiSelecting, oldInc = fSelectInclusive;
  // Multiple selection is switched on just for this one step; the old values are put back after
  // the seek.
  if (EnableMultiSelect && (ctrl || shift)) MultiSelecting = fSelectInclusive = true;
  // The anchor is the fixed end of a Shift selection. With image 4 selected, the first Shift+Right
  // takes 4 as anchor and later ones keep it, until a step without Shift resets it to -1.
  const int anchor = shift ? (fShiftStartIdx >= 0 ? fShiftStartIdx : fSelectedImage) : -1;
  TLXSeek pos = iskDown;
  switch (key) {
    case lxkPageUp: pos = iskPagUp; break;
    case lxkPageDown: pos = iskPagDown; break;
    case lxkEnd: pos = iskLast; break;
    case lxkHome: pos = iskFirst; break;
    case lxkLeft: pos = iskLeft; break;
    case lxkUp: pos = iskUp; break;
    case lxkRight: pos = iskRight; break;
    default: pos = iskDown; break;
  }
  SelectSeekEx(pos, anchor);
  MultiSelecting = oldMS;
  fSelectInclusive = oldInc;
  fShiftStartIdx = anchor;
  if (OnViewChange) OnViewChange(this, 0);
  return true;
}

bool TLXCustomMView::ScrollKey(int key) {
  switch (key) {
    case lxkPageUp: ScrollCommand(sbVertical, scPageUp); break;
    case lxkPageDown: ScrollCommand(sbVertical, scPageDown); break;
    case lxkEnd: ScrollCommand(sbVertical, scBottom); break;
    case lxkHome: ScrollCommand(sbVertical, scTop); break;
    case lxkUp: ScrollCommand(sbVertical, scLineUp); break;
    case lxkDown: ScrollCommand(sbVertical, scLineDown); break;
    case lxkLeft: ScrollCommand(sbHorizontal, scLineUp); break;
    case lxkRight: ScrollCommand(sbHorizontal, scLineDown); break;
    default: return false;
  }
  return true;
}

bool TLXCustomMView::KeyDown(int key, int modifiers) {
  if (OnKeyDown && !fDestroying) OnKeyDown(this, key, modifiers);
  // Tested after OnKeyDown, so the handler still hears of a zero key, which then counts as used.
  if (key == 0) return true;
  if (fPlaying) return false;
  // Marks what follows as done by the user. Both early returns come before this, so the flag is
  // cleared at the end on each normal way out.
  fUserAction = true;
  fEventModifiers = modifiers;
  bool used = false;
  // The first matching branch wins. Rename comes before navigation, and navigation keys scroll
  // only when mkiMoveSelected is off.
  if (!ReadOnly && ShortcutMatches(lxksRename, key, modifiers)) {
    ShowTextEditor(false);
    used = true;
  } else if ((KeyInteract & mkiMoveSelected) && IsNavigationKey(key)) {
    fHoverLastPos = {-1, -1};
    used = NavigationKey(key, modifiers);
  } else if ((KeyInteract & mkiScrollView) && IsNavigationKey(key)) {
    used = ScrollKey(key);
  } else if ((KeyInteract & mkiMiscellaneous) && ShortcutMatches(lxksZoomIn, key, modifiers)) {
    SetZoom(NextZoomIn(fZoom));
    used = true;
  } else if ((KeyInteract & mkiMiscellaneous) && ShortcutMatches(lxksZoomOut, key, modifiers)) {
    SetZoom(NextZoomOut(fZoom));
    used = true;
  } else if ((KeyInteract & mkiMiscellaneous) && ShortcutMatches(lxksResetZoom, key, modifiers)) {
    SetZoom(100);
    used = true;
  } else if ((KeyInteract & mkiMoveSelected) && ShortcutMatches(lxksSelectAll, key, modifiers)) {
    // The key counts as used even if the selection is refused.
    if (AllowSelection(-99)) SelectAll();
    used = true;
  } else if (modifiers == 0 && (KeyInteract & mkiLetterNavigation) &&
             ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))) {
    // Only plain digits and letters get here, so Ctrl combinations never start a search. A search
    // without a hit beeps but still uses up the key.
    if (!SelectByLetter((char32_t)key)) fHost.Beep(lxbkWarning);
    used = true;
  }
  fUserAction = false;
  if (OnAfterEvent && !fDestroying) OnAfterEvent(this, lxaeKeyDown);
  return used;
}

void TLXCustomMView::KeyUp(int, int) {
  if (OnAfterEvent && !fDestroying) OnAfterEvent(this, lxaeKeyUp);
}
