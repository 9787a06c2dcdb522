// The built-in context menus' standard item sets and the process-wide view settings.
#include "mview/mview.h"

// Holds the settings shared by the whole process and builds the standard context menus as plain
// item lists. The settings start with LXDefaultMViewMenu as their menu builder, which returns the
// entry menu for impSelection and the background menu otherwise. Captions, shortcut texts, check
// marks and enabled states are fixed while the list is built, but the actions run later and read
// the view again. They capture the view by reference, so it must outlive the menu.
TLXMViewSettings& LXMViewSettings() {
  static TLXMViewSettings s{LXDefaultMViewMenu};
  return s;
}

std::string LXShortcutText(int v) {
  std::string s;
  if (v & kShortcutCtrl) s += "Ctrl+";
  if (v & kShortcutShift) s += "Shift+";
  if (v & kShortcutAlt) s += "Alt+";
  // With the modifier bits removed, a key of 0 gives an empty text even when modifiers were set.
  const int key = v & ~(kShortcutCtrl | kShortcutShift | kShortcutAlt);
  // Function keys count from lxkF2: lxkF2 - 1 gives F1 and lxkF2 + 10 gives F12. A key with no
  // name here is written as # and its number.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) s += (char)key;
  else if (key >= lxkF2 - 1 && key <= lxkF2 + 10) s += "F" + std::to_string(key - lxkF2 + 2);
  else if (key == lxkPlus) s += "+";
  else if (key == lxkMinus) s += "-";
  else if (key == lxkDelete) s += "Del";
  else if (key == 0) return "";
  else s += "#" + std::to_string(key);
  return s;
}

namespace {
// Entries are found again by their record when an action runs: the menu may stay open while
// background work inserts or removes entries.
int IndexOfEntry(TLXCustomMView& v, const TLXImageInfo* e) {
  // Only addresses are compared and e is never read, so a record removed in the meantime gives -1
  // instead of a read of freed memory.
  if (!e) return -1;
  for (int i = 0; i < v.ImageCount(); ++i)
    if (v.Entry(i) == e) return i;
  return -1;
}

// Icons of the freedesktop naming scheme for the standard items.
const char* IconOf(const std::string& caption) {
  static const std::pair<const char*, const char*> icons[] = {
      {"Rename", "edit-rename"},       {"Select All", "edit-select-all"}, {"Remove", "list-remove"},
      {"Remove Selected", "list-remove"}, {"Zoom In", "zoom-in"},        {"Zoom Out", "zoom-out"},
      {"Actual Size", "zoom-original"}, {"Sort By", "view-sort-ascending"}};
  for (const auto& [c, icon] : icons)
    if (caption == c) return icon;
  return "";
}

TLXMViewMenuItem Item(std::string caption, std::function<void()> action, bool enabled = true,
                      TLXKeyboardShortcut* shortcut = nullptr) {
  TLXMViewMenuItem it;
  // The icon must be looked up before the next line moves the caption away.
  it.IconName = IconOf(caption);
  it.Caption = std::move(caption);
  it.Action = std::move(action);
  it.Enabled = enabled;
  if (shortcut) it.ShortcutText = LXShortcutText(TLXCustomMView::KeyboardShortcut(*shortcut));
  return it;
}

TLXMViewMenuItem Shortcut(std::string caption, TLXKeyboardShortcut s, std::function<void()> action, bool enabled) {
  return Item(std::move(caption), std::move(action), enabled, &s);
}

void AddSelectionItems(TLXCustomMView& v, TLXMViewMenuItems& out) {
  out.push_back(Shortcut("Select All", lxksSelectAll, [&v] {
    bool allow = true;
    // The handler can veto the action by clearing allow.
    if (v.OnSelectionChanging) v.OnSelectionChanging(&v, -99, allow);
    if (allow) v.SelectAll();
  }, v.EnableMultiSelect && v.ImageCount() > 0));
  out.push_back(Item("Deselect", [&v] { v.Deselect(-1); }, v.MultiSelectedImagesCount() > 0));
}

void AddCheckAll(TLXCustomMView& v, TLXMViewMenuItems& out) {
  // Without check boxes not even the blank item is added, so the menu does not end in an empty
  // group.
  if (v.Checkboxes == lxcbNone) return;
  out.push_back({});
  out.push_back(Item("Check All", [&v] { v.CheckAll(); }, v.ImageCount() > 0));
  out.push_back(Item("Uncheck All", [&v] { v.UncheckAll(); }, v.CheckedCount() > 0));
}

TLXMViewMenuItems EntryMenu(TLXCustomMView& v, int idx) {
  TLXMViewMenuItems out;
  TLXImageInfo* key = v.Entry(idx);
  if (!key) return out;
  // Remembered from when the menu was built: Check and Remove act on the whole selection only if
  // the entry was selected then and still is when the action runs.
  const bool onSelection = v.IsSelected(idx);
  // The rows tried in the editor's order: bottom, info, top.
  bool editable = false;
  for (TLXMTextPos pos : {lxmtpBottom, lxmtpInfo, lxmtpTop})
    editable |= LXEditableTextKind(v.DefaultText(pos));
  // Selecting the entry can fail, so the editor opens only after the selection is seen to have
  // arrived there.
  out.push_back(Shortcut("Rename", lxksRename, [&v, key] {
    const int i = IndexOfEntry(v, key);
    if (i < 0) return;
    if (!v.IsSelected(i)) v.SetSelectedImage(i);
    if (v.SelectedImage() == i) v.ShowTextEditor(false);
  }, editable && !v.ReadOnly));
  if (v.Checkboxes != lxcbNone) {
    TLXMViewMenuItem check = Item("Check", [&v, key, onSelection] {
      const int i = IndexOfEntry(v, key);
      if (i < 0) return;
      // The clicked entry decides for all: if it is checked, every selected entry ends unchecked,
      // whatever its own state was.
      const bool to = !v.Checked(i);
      if (onSelection && v.IsSelected(i)) {
        v.LockPaint();
        for (int s : v.MultiSelectedImagesList()) v.SetChecked(s, to);
        v.UnlockPaint();
      } else {
        v.SetChecked(i, to);
      }
    });
    check.Checkable = true;
    check.Checked = v.Checked(idx);
    out.push_back(std::move(check));
  }
  out.push_back({});
  AddSelectionItems(v, out);
  out.push_back({});
  out.push_back(Item(onSelection && v.MultiSelectedImagesCount() > 1 ? "Remove Selected" : "Remove",
                     [&v, key, onSelection] {
                       const int i = IndexOfEntry(v, key);
                       if (i < 0) return;
                       if (onSelection && v.IsSelected(i)) v.DeleteSelectedImages();
                       else v.DeleteImage(i);
                     }));
  return out;
}

TLXMViewMenuItems BackgroundMenu(TLXCustomMView& v) {
  TLXMViewMenuItems out;
  AddSelectionItems(v, out);
  out.push_back({});
  const double z = v.Zoom();
  // The step starts from the zoom at the time of the click; z only decides whether the item is
  // enabled. A MaxZoom of 0 or less means no upper limit.
  out.push_back(Shortcut("Zoom In", lxksZoomIn, [&v] { v.SetZoom(TLXCustomMView::NextZoomIn(v.Zoom())); },
                         v.MaxZoom <= 0 || z < v.MaxZoom));
  out.push_back(Shortcut("Zoom Out", lxksZoomOut, [&v] { v.SetZoom(TLXCustomMView::NextZoomOut(v.Zoom())); }, z > 1));
  out.push_back(Shortcut("Actual Size", lxksResetZoom, [&v] { v.SetZoom(100); }, z != 100));
  out.push_back({});
  TLXMViewMenuItem sort;
  sort.Caption = "Sort By";
  sort.IconName = IconOf(sort.Caption);
  sort.Enabled = v.ImageCount() > 1;
  const std::pair<const char*, TLXLumivexMViewSortBy> orders[] = {
      {"Name", lxsbFilenameWithoutPath}, {"Type", lxsbFileType}, {"Size", lxsbFileSize},
      {"Date Created", lxsbCreateDate}, {"Date Modified", lxsbEditDate}};
  for (const auto& [caption, by] : orders) {
    // The order is copied into the action, because the orders table is gone once this function
    // returns.
    TLXMViewMenuItem it = Item(caption, [&v, by = by] { v.Sort(by); });
    it.Checkable = true;
    it.Checked = v.SortOrder() == by;
    sort.Items.push_back(std::move(it));
  }
  out.push_back(std::move(sort));
  AddCheckAll(v, out);
  return out;
}
}  // namespace

// idx matters only for impSelection; an index without an entry gives an empty menu.
TLXMViewMenuItems LXDefaultMViewMenu(TLXCustomMView& view, TLXMPopupMode kind, int idx) {
  return kind == impSelection ? EntryMenu(view, idx) : BackgroundMenu(view);
}
