// The built-in context menus' item sets: which items each menu holds and when they are enabled,
// what their actions do (as the user's actions), and actions run after entries moved.
#include "tests/mview/grid_fixture.h"
#include <gtest/gtest.h>

namespace {
// The tests pop up a view's context menu, check its items and run them as a user would. Open asks
// the view for the menu at a point and hands back f.host.menu; Find looks a caption up there,
// going down into sub-menus, and Act runs the Action of the item found. So Act needs an Open
// before it and works on the menu opened last. What an action did is then read from the view or
// from the fixture's event records. The last two tests do without these helpers: one swaps the
// shared menu maker, the other turns shortcut values into text.
const TLXMViewMenuItem* Find(const TLXMViewMenuItems& items, const std::string& caption) {
  for (const TLXMViewMenuItem& it : items) {
    if (it.Caption == caption) return &it;
    if (const TLXMViewMenuItem* sub = Find(it.Items, caption)) return sub;
  }
  return nullptr;
}

// Sub-menu items are left out: "Sort By" is listed, the "Name" inside it is not. Separators become
// "-", so a comparison also checks where the groups are divided.
std::vector<std::string> Captions(const TLXMViewMenuItems& items) {
  std::vector<std::string> v;
  for (const TLXMViewMenuItem& it : items) v.push_back(it.IsSeparator() ? "-" : it.Caption);
  return v;
}

// Opens the menu at entry idx (-1: the empty space below the grid) and returns its items.
const TLXMViewMenuItems& Open(GridFixture& f, int idx) {
  f.view.PopupMenus = impDefault | impSelection;
  const TLXPoint p = idx >= 0 ? f.At(idx) : TLXPoint{590, 390};
  // EXPECT lets the test go on after a failure, so the items returned may then be those of an
  // earlier menu.
  EXPECT_TRUE(f.view.ContextPopup(p.X, p.Y));
  return f.host.menu;
}

// The ASSERTs leave this helper and not the calling test, which goes on with the action not run.
void Act(GridFixture& f, const std::string& caption) {
  const TLXMViewMenuItem* it = Find(f.host.menu, caption);
  ASSERT_NE(it, nullptr) << caption;
  ASSERT_TRUE(it->Action) << caption;
  it->Action();
}

std::vector<std::string> Names(GridFixture& f) {
  std::vector<std::string> v;
  for (int i = 0; i < f.view.ImageCount(); ++i) v.push_back(f.view.ImageFileName(i));
  return v;
}
}  // namespace

TEST(ContextMenuItems, TheTwoSets) {
  GridFixture f(6);
  f.view.Checkboxes = lxcbAlways;
  EXPECT_EQ(Captions(Open(f, 2)),
            (std::vector<std::string>{"Rename", "Check", "-", "Select All", "Deselect", "-", "Remove"}));
  EXPECT_EQ(Captions(Open(f, -1)), (std::vector<std::string>{"Select All", "Deselect", "-", "Zoom In", "Zoom Out",
                                                             "Actual Size", "-", "Sort By", "-", "Check All",
                                                             "Uncheck All"}));
  EXPECT_EQ(Find(f.host.menu, "Select All")->ShortcutText, "Ctrl+A");
  EXPECT_EQ(Find(f.host.menu, "Zoom In")->ShortcutText, "Ctrl++");
  // The items are made anew at each opening, so the menus opened below follow the new setting.
  f.view.Checkboxes = lxcbNone;
  EXPECT_EQ(Find(Open(f, 2), "Check"), nullptr) << "no check item without check boxes";
  EXPECT_EQ(Find(Open(f, -1), "Check All"), nullptr);
}

TEST(ContextMenuItems, EnabledStates) {
  struct Case { const char* name; bool multi, readOnly; TLXLumivexMViewDefaultText bottom; int at;
                const char* item; bool enabled; };
  const Case cases[] = {
      {"select all needs multi-select", false, false, lxdtNone, -1, "Select All", false},
      {"select all with multi-select", true, false, lxdtNone, -1, "Select All", true},
      {"deselect with nothing selected", true, false, lxdtNone, -1, "Deselect", false},
      {"rename needs an editable caption", true, false, lxdtFileSize, 1, "Rename", false},
      {"rename a file name", true, false, lxdtFilename, 1, "Rename", true},
      {"rename is off when read-only", true, true, lxdtFilename, 1, "Rename", false},
      {"actual size at 100 %", true, false, lxdtNone, -1, "Actual Size", false},
  };
  // A fresh view for each row, so no setting or selection carries over. The settings must precede
  // Open, whose menu carries the Enabled state checked here.
  for (const Case& c : cases) {
    GridFixture f(6, c.multi);
    f.view.ReadOnly = c.readOnly;
    f.view.SetDefaultBottomText(c.bottom);
    const TLXMViewMenuItem* it = Find(Open(f, c.at), c.item);
    ASSERT_NE(it, nullptr) << c.name;
    EXPECT_EQ(it->Enabled, c.enabled) << c.name;
  }
}

TEST(ContextMenuItems, ActionsOnTheSelectionOrOnTheEntryAlone) {
  GridFixture f(8);
  f.view.SetMultiSelectedImages({1, 2});
  Open(f, 2);
  EXPECT_NE(Find(f.host.menu, "Remove Selected"), nullptr) << "the entry is one of several selected";
  // Entries 1 and 2 go, leaving img0, img3, img4 and so on: six entries, with img3 moved up to
  // index 1.
  Act(f, "Remove Selected");
  EXPECT_EQ(f.view.ImageCount(), 6);
  EXPECT_EQ(f.view.ImageFileName(1), "/p/img3.png");

  GridFixture g(8);
  g.view.SetMultiSelectedImages({1, 2});
  Open(g, 5);  // not selected: the action is for that entry alone
  Act(g, "Remove");
  EXPECT_EQ(g.view.ImageCount(), 7);
  EXPECT_EQ(g.view.ImageFileName(5), "/p/img6.png");
  EXPECT_EQ(g.view.ImageFileName(2), "/p/img2.png") << "the selected entries stay";

  g.view.SetMultiSelectedImages({1, 2});
  g.view.Checkboxes = lxcbAlways;
  Open(g, 1);
  Act(g, "Check");
  EXPECT_TRUE(g.view.Checked(1) && g.view.Checked(2)) << "the selection is checked together";
  EXPECT_FALSE(g.view.Checked(3));
  Open(g, 2);
  EXPECT_TRUE(Find(g.host.menu, "Check")->Checked);
  // Entry 4 is outside the selection and is checked alone: 2 + 1 = 3.
  Open(g, 4);
  Act(g, "Check");
  EXPECT_EQ(g.view.CheckedCount(), 3);
  Open(g, -1);
  Act(g, "Uncheck All");
  EXPECT_EQ(g.view.CheckedCount(), 0);
}

TEST(ContextMenuItems, ActionsFindTheirEntryAfterItMoved) {
  GridFixture f(8);
  Open(f, 5);
  // img5 slides from index 5 to 4. An action that had kept the index would now remove img6, so the
  // checks look for img5 by name and for img6 at index 4.
  f.view.DeleteImage(0);  // background work while the menu is open
  Act(f, "Remove");
  EXPECT_EQ(f.view.ImageCount(), 6);
  for (const std::string& n : Names(f)) EXPECT_NE(n, "/p/img5.png");
  EXPECT_EQ(f.view.ImageFileName(4), "/p/img6.png");
  // Index 3 now holds img4. Once that is deleted img6 sits there, and Remove must not take it
  // instead: the count stays 5.
  Open(f, 3);
  f.view.DeleteImage(3);
  Act(f, "Remove");  // its entry is gone: nothing happens
  EXPECT_EQ(f.view.ImageCount(), 5);
}

TEST(ContextMenuItems, RenameSelectsTheEntryAndOpensTheEditor) {
  GridFixture f(6);
  f.view.SetDefaultBottomText(lxdtFilename);
  f.PaintAll();  // caption rows are known after a paint
  f.view.SetSelectedImage(1);
  Open(f, 4);
  Act(f, "Rename");
  EXPECT_EQ(f.Sel(), (std::vector<int>{4}));
  EXPECT_TRUE(f.host.editorOpen);
  EXPECT_EQ(f.view.TextEditorIndex(), 4);
  EXPECT_EQ(f.host.editor.Text, "img4.png");
}

TEST(ContextMenuItems, ActionsAreTheUsersAndProgramCallsAreNot) {
  GridFixture f(5);
  f.view.SelectAll();
  EXPECT_TRUE(f.selected.empty()) << "code does not fire OnImageSelect";
  f.view.Deselect(-1);
  Open(f, -1);
  Act(f, "Select All");
  EXPECT_EQ(f.Sel(), Range(0, 4));
  // One event for the whole action, with the last index, and not five events.
  EXPECT_EQ(f.selected, (std::vector<int>{4}));
  bool refused = false;
  f.view.OnSelectionChanging = [&](TLXCustomMView*, int idx, bool& allow) {
    // Select All asks with -99 in place of an entry index. The flag is set anew on each call, so
    // it tells about the last question asked.
    refused = idx == -99;
    allow = false;
  };
  // The refusing handler is already in place, yet this program call still clears the selection;
  // otherwise the check for an empty selection at the end would fail.
  f.view.Deselect(-1);
  Open(f, -1);
  Act(f, "Select All");
  EXPECT_TRUE(refused);
  EXPECT_TRUE(f.Sel().empty());
}

TEST(ContextMenuItems, ZoomAndSort) {
  GridFixture f(4);
  Open(f, -1);
  Act(f, "Zoom In");
  EXPECT_EQ(f.view.Zoom(), 150);
  Open(f, -1);
  Act(f, "Zoom Out");
  EXPECT_EQ(f.view.Zoom(), 100);
  // zz sorts after img1 to img3, so sorting by name must carry entry 0 to the last place, index 3.
  f.view.SetImageFileName(0, "/p/zz.png");
  Open(f, -1);
  Act(f, "Name");
  EXPECT_EQ(f.view.ImageFileName(3), "/p/zz.png");
  Open(f, -1);
  EXPECT_TRUE(Find(f.host.menu, "Name")->Checked);
  EXPECT_FALSE(Find(f.host.menu, "Size")->Checked);
}

TEST(ContextMenuItems, AMakerOfNoItemsShowsNoMenu) {
  GridFixture f(3);
  TLXMViewSettings& s = LXMViewSettings();
  // The settings are shared beyond this test, so the maker is kept to be put back. The replacement
  // below also refers to the local counter and must not outlive the test.
  const TLXMViewMenuMaker saved = s.MenuItems;
  int asked = 0;
  s.MenuItems = [&](TLXCustomMView&, TLXMPopupMode, int) {
    ++asked;
    return TLXMViewMenuItems{};
  };
  f.view.PopupMenus = impDefault;
  EXPECT_FALSE(f.view.ContextPopup(590, 390));
  EXPECT_TRUE(f.host.popups.empty());
  EXPECT_EQ(asked, 1);
  s.MenuItems = nullptr;
  EXPECT_FALSE(f.view.ContextPopup(590, 390));
  s.MenuItems = saved;
  EXPECT_TRUE(f.view.ContextPopup(590, 390));
}

TEST(ContextMenuItems, ShortcutTexts) {
  // A value is a key code with modifier flags added. Ctrl comes before Shift in the text, and 0
  // gives an empty text. In "Ctrl++" the second plus is the key itself.
  const std::pair<int, const char*> cases[] = {{kShortcutCtrl + 'A', "Ctrl+A"}, {lxkF2, "F2"},
                                               {kShortcutCtrl + lxkPlus, "Ctrl++"},
                                               {kShortcutCtrl + lxkMinus, "Ctrl+-"}, {kShortcutCtrl + '0', "Ctrl+0"},
                                               {kShortcutCtrl + kShortcutShift + 'Z', "Ctrl+Shift+Z"}, {0, ""}};
  for (const auto& [value, text] : cases) EXPECT_EQ(LXShortcutText(value), text) << value;
}
