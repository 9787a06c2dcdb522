#pragma once
// Process-wide settings of the thumbnail views: the item sets of their built-in context menus
// and the delay before an attached single-image view follows the selection. GUI thread only.
#include "mview/mview_types.h"
#include <functional>
#include <string>
#include <vector>

class TLXCustomMView;

// One item of a context menu. An item without caption and sub-items is a separator.
struct TLXMViewMenuItem {
  std::string Caption;
  std::string ShortcutText;  // shown beside the caption ("Ctrl+A"); the keys themselves are the view's
  std::string IconName;      // a freedesktop icon name ("zoom-in"), shown when the desktop has it
  bool Enabled = true;
  bool Checkable = false, Checked = false;
  std::function<void()> Action;
  std::vector<TLXMViewMenuItem> Items;  // a submenu when not empty
  bool IsSeparator() const { return Caption.empty() && Items.empty(); }
};
using TLXMViewMenuItems = std::vector<TLXMViewMenuItem>;
// The items of one menu kind: impSelection for the entry idx under the pointer, impDefault for
// the background (idx -1).
using TLXMViewMenuMaker = std::function<TLXMViewMenuItems(TLXCustomMView& view, TLXMPopupMode kind, int idx)>;

struct TLXMViewSettings {
  // The item sets of the built-in menus (LXDefaultMViewMenu unless replaced). An empty maker or
  // an empty set shows no menu.
  TLXMViewMenuMaker MenuItems;
  // Milliseconds between a selection change and the refresh of an attached single-image view
  // (each change restarts the wait); 0 refreshes at once.
  int ProcessingDelay = 100;
};
TLXMViewSettings& LXMViewSettings();

// The standard sets. Entry menu: Rename, Check, Select All, Deselect, Remove. Background menu:
// Select All, Deselect, the zoom steps, Sort By, Check All and Uncheck All. An action acts on
// the selection when the entry under the pointer is selected, else on that entry alone.
TLXMViewMenuItems LXDefaultMViewMenu(TLXCustomMView& view, TLXMPopupMode kind, int idx);
// A view shortcut value (key code plus kShortcut* flags) as menu text: "Ctrl+A", "F2", "Ctrl++".
std::string LXShortcutText(int shortcut);
