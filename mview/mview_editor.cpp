// The in-place caption editor and the thumbnail hint text.
#include "mview/mview.h"

// Only lxdtCustom text is written back by HideTextEditor itself; an edit of the name kinds reaches
// nothing but the OnEditText handler.
bool LXEditableTextKind(TLXLumivexMViewDefaultText k) {
  return k == lxdtFilename || k == lxdtFilenameNoExt || k == lxdtLayerName || k == lxdtCustom;
}

namespace {
// When more than one row can be edited, the first match in this order gets the editor.
constexpr TLXMTextPos kEditOrder[3] = {lxmtpBottom, lxmtpInfo, lxmtpTop};

// Counts UTF-8 characters in the first bytes of s by skipping continuation bytes (10xxxxxx). For
// "é.jpg" the dot is at byte 2, and the count up to it is 1.
int CharCount(const std::string& s, size_t bytes) {
  int n = 0;
  for (size_t i = 0; i < bytes && i < s.size(); ++i) n += ((unsigned char)s[i] & 0xC0) != 0x80;
  return n;
}
}  // namespace

// The result is in content coordinates, so callers subtract fViewX and fViewY for the window. An
// entry at Y 100 with a band of 80 to 95 gives 178 to 197. A missing entry or a band without
// height gives an empty rectangle.
TLXRect TLXCustomMView::GetTextRect(int idx, TLXMTextPos position) const {
  TLXImageInfo* e = Entry(idx);
  const TLXRect r = fCaptionRects[position];
  if (!e || r.Bottom <= r.Top) return {};
  // The row's band as last painted; the whole cell width, since the last painted text was another entry's.
  const int w = ThumbSizeInfo(itsCell).X;
  return LXRect(e->X, e->Y + r.Top - 2, e->X + w, e->Y + r.Bottom + 2);
}

// Returns true only when an editor was opened. At the cursor, the entry under the pointer must
// already be the selected one.
bool TLXCustomMView::ShowTextEditor(bool atCursor) {
  if (atCursor) {
    TLXPoint p = fHost.CursorPos();
    // (-1, -1) from the host counts as no position, and the last mouse position stands in.
    if (p.X == -1 && p.Y == -1) p = {fLastMouseX, fLastMouseY};
    const int idx = HitEntry(p.X, p.Y, true);
    if (idx < 0 || idx != fSelectedImage) return false;
    for (TLXMTextPos pos : kEditOrder) {
      if (!LXEditableTextKind(fDefaultText[pos])) continue;
      const TLXRect r = GetTextRect(idx, pos);
      // The scroll offset is added because GetTextRect answers in content coordinates.
      const int vx = p.X + fViewX, vy = p.Y + fViewY;
      if (vx >= r.Left && vx < r.Right && vy >= r.Top && vy < r.Bottom) {
        ShowTextEditor(idx, pos);
        return true;
      }
    }
    return false;
  }
  if (fSelectedImage < 0) return false;
  for (TLXMTextPos pos : kEditOrder)
    if (LXEditableTextKind(fDefaultText[pos]) && !LXRectEmpty(GetTextRect(fSelectedImage, pos))) {
      ShowTextEditor(fSelectedImage, pos);
      return true;
    }
  return false;
}

void TLXCustomMView::ShowTextEditor(int idx, TLXMTextPos position) {
  if (idx < 0 || !Entry(idx)) return;
  TLXTextEditorRequest q;
  const TLXRect r = GetTextRect(idx, position);
  q.Rect = LXRect(r.Left - fViewX, r.Top - fViewY, r.Right - fViewX, r.Bottom - fViewY);
  q.Font = fFonts[position];
  q.Text = CaptionText(idx, position, false);
  const TLXLumivexMViewDefaultText kind = fDefaultText[position];
  q.SelStart = 0;
  // The selection is measured in characters, not bytes.
  q.SelLength = CharCount(q.Text, q.Text.size());
  if (kind == lxdtFilename) {
    // "photo.jpg": the name is selected, the extension left out.
    const size_t dot = q.Text.rfind('.');
    // The last dot decides: "a.b.jpg" selects three characters. Without a dot the whole text stays
    // selected.
    if (dot != std::string::npos) q.SelLength = CharCount(q.Text, dot);
  }
  q.FileNameOnly = kind == lxdtFilename || kind == lxdtFilenameNoExt;
  fEditorIndex = idx;
  fEditorField = position;
  // The record is kept beside the index because the index goes stale when entries move;
  // FollowTextEditor compares the two.
  fEditorEntry = Entry(idx);
  fEditorRect = q.Rect;
  fHost.ShowTextEditor(q);
}

// fEditorIndex below zero means that no editor is open, and the call does nothing.
void TLXCustomMView::HideTextEditor(bool enactChanges) {
  if (fEditorIndex < 0) return;
  const int idx = fEditorIndex;
  const TLXMTextPos pos = fEditorField;
  if (enactChanges) {
    std::string text = fHost.TextEditorText();
    bool allow = true;
    if (OnEditText && !fDestroying) OnEditText(this, idx, pos, text, allow);
    if (!allow) return;  // the editor stays open with its text
    if (fDefaultText[pos] == lxdtCustom) SetCaption(idx, pos, text);
  }
  // The state is cleared before the host hides the editor, so a nested call made meanwhile returns
  // at the first test.
  fEditorIndex = -1;
  fEditorEntry = nullptr;
  fHost.HideTextEditor();
  if (!fDestroying) fHost.TakeFocus();
}

// Keeps the open editor on its caption when the layout, the scroll position or the entry order has
// changed.
void TLXCustomMView::FollowTextEditor() {
  if (fEditorIndex < 0) return;
  int idx = fEditorIndex;
  if (Entry(idx) != fEditorEntry) {
    // Entries were inserted, removed or moved: find the edited one again by its record.
    idx = -1;
    // The old record is only compared by address, never read, since it may be gone by now.
    for (int i = 0, n = ImageCount(); i < n && idx < 0; ++i)
      if (Entry(i) == fEditorEntry) idx = i;
  }
  // An entry that was removed or filtered out closes the editor and drops the typed text.
  if (idx < 0 || Entry(idx)->Filtered) {
    HideTextEditor(false);
    return;
  }
  fEditorIndex = idx;
  const TLXRect t = GetTextRect(idx, fEditorField);
  // With no band to go to, the editor stays where it is.
  if (LXRectEmpty(t)) return;
  const TLXRect r = LXRect(t.Left - fViewX, t.Top - fViewY, t.Right - fViewX, t.Bottom - fViewY);
  if (r.Left == fEditorRect.Left && r.Top == fEditorRect.Top && r.Right == fEditorRect.Right &&
      r.Bottom == fEditorRect.Bottom)
    return;
  fEditorRect = r;
  fHost.MoveTextEditor(r);
}

// With a file name the hint is a list of labelled lines, where empty values are left out; without
// one it is made of the captions.
std::string TLXCustomMView::ThumbnailHint(int idx) const {
  TLXImageInfo* e = Entry(idx);
  if (!e) return "";
  std::string out;
  auto line = [&](const char* label, const std::string& value) {
    if (value.empty()) return;
    if (!out.empty()) out += "\r\n";
    out += label;
    out += ": ";
    out += value;
  };
  if (!e->Filename.empty()) {
    if (ImageType(idx) == lxftFolder) {
      line("Folder", LXDisplayName(e->Filename));
    } else {
      line("File", LXDisplayName(e->Filename));
      line("Folder", ImageGetDisplayText(idx, lxdtFilePath));
      line("Dimensions", ImageGetDisplayText(idx, lxdtImageDimensions));
      line("Type", ImageGetDisplayText(idx, lxdtFileType));
      line("Size", ImageGetDisplayText(idx, lxdtFileSize));
    }
    line("Date Created", ImageGetDisplayText(idx, lxdtFileCreateDate));
    line("Date Modified", ImageGetDisplayText(idx, lxdtFileEditDate));
    return out;
  }
  // Position 1 is the bottom text and 2 the info text, so this order reads from top to bottom.
  for (int pos : {0, 2, 1}) {
    const std::string t = CaptionText(idx, pos, true);
    if (t.empty()) continue;
    if (!out.empty()) out += "\r\n";
    out += t;
  }
  return out;
}

namespace {
// Menu actions are the user's: they fire the selection events as a click would.
void AsUserActions(TLXMViewMenuItems& items, bool& flag) {
  for (TLXMViewMenuItem& it : items) {
    // The wrapper keeps a reference to the flag, so an item must not be run after the flag's owner
    // is gone.
    if (it.Action)
      it.Action = [a = std::move(it.Action), &flag] {
        // The former value is restored rather than false, so an action run inside another leaves
        // the outer one marked.
        const bool old = flag;
        flag = true;
        try {
          a();
        } catch (...) {
          flag = old;
          throw;
        }
        flag = old;
      };
    AsUserActions(it.Items, flag);
  }
}
}  // namespace

// A hit on an entry prefers the selection menu; otherwise the default menu is made with index -1.
// False means that no menu was shown, also when the maker is unset or returns no items.
bool TLXCustomMView::ContextPopup(int x, int y) {
  if (PopupMenus == 0 || fDestroying) return false;
  const int idx = HitEntry(x, y, true);
  TLXMPopupMode kind;
  if ((PopupMenus & impSelection) && idx >= 0) kind = impSelection;
  else if (PopupMenus & impDefault) kind = impDefault;
  else return false;
  const int at = kind == impSelection ? idx : -1;
  const TLXMViewMenuMaker& make = LXMViewSettings().MenuItems;
  TLXMViewMenuItems items = make ? make(*this, kind, at) : TLXMViewMenuItems{};
  if (items.empty()) return false;
  AsUserActions(items, fUserAction);
  return fHost.PopupMenu(kind, at, items, x, y);
}
