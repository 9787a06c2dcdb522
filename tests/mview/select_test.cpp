// The selection model: the core's toggling and batches, Select All, the list readers, file
// names of the selection, check state, the filter, and navigation by keys and letters.
#include "tests/mview/grid_fixture.h"
#include <gtest/gtest.h>

// Add and Remove report whether the list changed. Membership has to agree with the items after
// each edit: 5, 2 and 900 lose 2, then Remap drops 900 for its -1 and moves 5 to 6.
TEST(SelectionList, MembershipFollowsEveryChange) {
  TLXSelectionList l;
  EXPECT_TRUE(l.Add(5));
  EXPECT_FALSE(l.Add(5));
  l.Add(2);
  l.Add(900);
  EXPECT_TRUE(l.Contains(900));
  EXPECT_FALSE(l.Contains(3));
  EXPECT_FALSE(l.Contains(-1));
  EXPECT_TRUE(l.Remove(2));
  EXPECT_FALSE(l.Contains(2));
  l.Remap([](int i) { return i == 900 ? -1 : i + 1; });  // dropped and shifted
  EXPECT_EQ(l.Items(), (std::vector<int>{6}));
  EXPECT_TRUE(l.Contains(6));
  EXPECT_FALSE(l.Contains(5));
  EXPECT_FALSE(l.Contains(900));
  l.clear();
  EXPECT_FALSE(l.Contains(6));
  EXPECT_TRUE(l.empty());
}

// With MultiSelecting on, setting the current entry again toggles it off. lxmoLeaveOneSelected
// refuses to take away the last selected entry, so 2 stays both current and listed.
TEST(Selection, MultiSelectingToggleWithAndWithoutLeaveOneSelected) {
  for (bool leaveOne : {false, true}) {
    GridFixture f;
    if (leaveOne) f.view.MultiSelectionOptions = lxmoLeaveOneSelected;
    f.view.SetSelectedImage(2);
    f.view.MultiSelecting = true;
    f.view.SetSelectedImage(2);
    EXPECT_EQ(f.view.SelectedImage(), leaveOne ? 2 : -1) << leaveOne;
    EXPECT_EQ(f.Sel(), leaveOne ? std::vector<int>{2} : std::vector<int>{}) << leaveOne;
    EXPECT_TRUE(f.selected.empty()) << "program code fires no image-select event";
  }
}

TEST(Selection, IsSelectedAndCurrentEntryRules) {
  GridFixture f;
  EXPECT_TRUE(f.view.IsSelected(-1)) << "-1 counts as selected when nothing is current";
  f.view.SetSelectedImage(1);
  EXPECT_FALSE(f.view.IsSelected(-1));
  // Writing the list makes its last entry current.
  f.view.SetMultiSelectedImages({4, 0, 7});
  // The current entry comes from the order as written, while the list reads back sorted unless
  // lxmoDontSortMultiSelection is set. Unsorted, position 1 holds entry 0, and position 3 is past
  // the end and gives -1.
  EXPECT_EQ(f.view.SelectedImage(), 7);
  EXPECT_EQ(f.view.MultiSelectedImagesList(), (std::vector<int>{0, 4, 7}));
  f.view.MultiSelectionOptions = lxmoDontSortMultiSelection;
  f.view.SetMultiSelectedImages({4, 0, 7});
  EXPECT_EQ(f.view.MultiSelectedImagesList(), (std::vector<int>{4, 0, 7}));
  EXPECT_EQ(f.view.MultiSelectedImages(1), 0);
  EXPECT_EQ(f.view.MultiSelectedImages(3), -1);
}

// The fixture's false turns multi-selection off. The list readers then act as if the current entry
// were a list of one, or of none when nothing is current.
TEST(Selection, WithoutMultiSelectTheListIsTheCurrentEntry) {
  GridFixture f(5, false);
  EXPECT_EQ(f.view.MultiSelectedImagesCount(), 0);
  EXPECT_EQ(f.view.MultiSelectedImages(0), -1);
  f.view.SetSelectedImage(3);
  EXPECT_EQ(f.view.MultiSelectedImagesCount(), 1);
  EXPECT_EQ(f.view.MultiSelectedImages(0), 3);
  f.view.SelectAll();
  EXPECT_EQ(f.Sel(), (std::vector<int>{3})) << "Select All needs multi-selection";
}

// Setting, adding and selecting all have to pass over a hidden entry. Select All ends on the last
// entry that it could take, 3 and not 4.
TEST(Selection, FilteredEntriesAreNeverSelected) {
  GridFixture f(5);
  f.view.OnFilter = [](TLXCustomMView*, int idx, const std::string&, bool& show) { show = idx != 4; };
  f.view.Update();
  f.view.SetSelectedImage(4);
  EXPECT_EQ(f.view.SelectedImage(), -1);
  f.view.SelectImage(4);
  EXPECT_FALSE(f.view.IsSelected(4));
  f.view.SelectAll();
  EXPECT_EQ(f.Sel(), Range(0, 3));
  EXPECT_EQ(f.view.SelectedImage(), 3);
}

TEST(Selection, BatchesAddAndEndOnTheLastListed) {
  GridFixture f;
  f.view.SetSelectedImage(0);
  // The argument true keeps the existing selection, so entry 0 is still there when the batch ends.
  f.view.BeginSelectImages(true);
  f.view.SetSelectedImage(5);
  f.view.SetSelectedImage(3);
  EXPECT_EQ(f.view.SelectedImage(), -1) << "a batch keeps no current entry";
  // The repeated 5 neither removes the entry nor moves it to the end. The order of adding stays 0,
  // 5, 3, which is why 3 becomes current when the batch ends.
  f.view.SetSelectedImage(5);  // no toggling inside a batch
  f.view.EndSelectImages();
  EXPECT_EQ(f.Sel(), (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(f.view.SelectedImage(), 3);
  f.view.SelectImage(8);  // adds, without the caller's MultiSelecting
  EXPECT_EQ(f.Sel(), (std::vector<int>{0, 3, 5, 8}));
  EXPECT_EQ(f.view.SelectedImage(), 8);
  EXPECT_FALSE(f.view.MultiSelecting);
  f.view.ToggleSelectImage(3);
  EXPECT_EQ(f.Sel(), (std::vector<int>{0, 5, 8}));
  // Taking away the current entry leaves none current. The rest of the list stays selected and no
  // other entry is promoted.
  f.view.Deselect(8);
  EXPECT_EQ(f.view.SelectedImage(), -1);
  EXPECT_EQ(f.Sel(), (std::vector<int>{0, 5}));
}

// In the source the current entry is 4, the last one written. The copy is made in ascending order,
// so its last entry, 9, becomes current instead. Indexes mean the same only when both views have
// equally many entries, so a copy between different counts does nothing.
TEST(Selection, CopySelectionTakesTheSourceInAscendingOrder) {
  GridFixture a, b;
  a.view.SetMultiSelectedImages({9, 2, 4});
  b.view.CopySelection(a.view);
  EXPECT_EQ(b.Sel(), (std::vector<int>{2, 4, 9}));
  EXPECT_EQ(b.view.SelectedImage(), 9);
  GridFixture c(5);
  c.view.SetSelectedImage(1);
  c.view.CopySelection(a.view);  // a different entry count: nothing happens
  EXPECT_EQ(c.Sel(), (std::vector<int>{1}));
}

TEST(Selection, SelectedFilenameOfFrameEntries) {
  struct Case { int frame; const char* want; };
  for (const Case c : {Case{2, "a.tif::2"}, Case{0, "a.tif"}}) {
    GridFixture f(2, false);
    // The entry's own name is emptied so that the name has to come from its Params: the file name,
    // followed by :: and the frame index when that is not 0.
    f.view.SetImageFileName(1, "");
    f.view.SetImageID(1, -1);
    TIOParams* p = f.view.LXMBitmap().Params(1);
    ASSERT_NE(p, nullptr);
    p->Filename = "a.tif";
    p->ImageIndex = c.frame;
    f.view.SetSelectedImage(1);
    EXPECT_EQ(f.view.SelectedFilename(), c.want);
  }
  GridFixture f(4);
  // The lookup ignores case. A name that is not found selects entry 0; it does not clear the
  // selection.
  f.view.SetSelectedFilename("/P/IMG2.PNG");
  EXPECT_EQ(f.view.SelectedImage(), 2);
  f.view.SetSelectedFilename("missing");
  EXPECT_EQ(f.view.SelectedImage(), 0);
  f.view.SetMultiSelectedImages({3, 1});
  std::vector<std::string> names;
  // The names come in entry order, 1 before 3, although the list was written as 3, 1.
  EXPECT_EQ(f.view.SelectedFilenames(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"/p/img1.png", "/p/img3.png"}));
}

TEST(Selection, CheckedCountIsCachedAndFollowsChanges) {
  GridFixture f(6);
  EXPECT_EQ(f.view.CheckedCount(), 0);
  f.view.SetChecked(1, true);
  f.view.SetChecked(1, true);  // unchanged: counted once
  f.view.SetChecked(4, true);
  EXPECT_EQ(f.view.CheckedCount(), 2);
  // Deleting the checked entry 1 moves the other checked entry from 4 to 3, so the cached count
  // has to drop by one.
  f.view.DeleteImage(1);
  EXPECT_EQ(f.view.CheckedCount(), 1);
  f.view.OnFilter = [](TLXCustomMView*, int idx, const std::string&, bool& show) { show = idx < 2; };
  f.view.Update();
  EXPECT_FALSE(f.view.Checked(3)) << "a filtered entry reads unchecked";
  f.view.CheckAll();
  EXPECT_EQ(f.view.CheckedCount(), 2) << "only visible entries are checked";
  f.view.OnFilter = nullptr;
  f.view.Update();
  // The check on entry 3 outlived the filter: 0 and 1 came from CheckAll, and 3 counts again as
  // soon as it is visible.
  EXPECT_EQ(f.view.CheckedCount(), 3);
  f.view.UncheckAll();
  EXPECT_EQ(f.view.CheckedCount(), 0);
}

namespace {
// One table row for an entry. Width times height is the value that the lxsbImageSize comparisons
// work on.
struct Item { const char* name; int w, h; };
// Builds a view from the items, applies the field and filter, and returns the indexes left visible
// in ascending order. The tables can therefore compare whole results, including the entries that
// must be hidden.
std::vector<int> Shown(const std::vector<Item>& items, const std::string& filter, TLXLumivexMViewSortBy field) {
  GridFixture f((int)items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    f.view.SetImageFileName((int)i, items[i].name);
    f.view.SetImageOriginalWidth((int)i, items[i].w);
    f.view.SetImageOriginalHeight((int)i, items[i].h);
  }
  f.view.SetFilterField(field);
  f.view.SetFilter(filter);
  std::vector<int> v;
  for (int i = 0; i < (int)items.size(); ++i)
    if (!f.view.ImageFiltered(i)) v.push_back(i);
  return v;
}
}  // namespace

// Matching ignores case. A star at the front asks for the end of the name, one at the back for its
// beginning, and quotes or no star at all accept the text anywhere in it or as a whole, as the
// rows show. "*ab" on abab has to test the end, since the first ab found is not there. A
// comparison without a number shows every entry, but a number against the file name field shows
// none.
TEST(Filter, StringsTable) {
  const std::vector<Item> names = {{"/d/x.jpg", 1, 1}, {"/d/jpg.png", 1, 1}, {"/d/A.JPG", 1, 1}, {"/d/abab", 1, 1}};
  const std::vector<Item> sizes = {{"a", 1000, 1000}, {"b", 999, 1000}, {"c", 50000, 50000}, {"d", 0, 0}};
  std::vector<Item> twelve;
  // Twelve entries give the open range 10+ two matches, 10 and 11. Their names are alike, so only
  // the position can tell them apart.
  for (int i = 0; i < 12; ++i) twelve.push_back({"n", 1, 1});
  struct Case { const std::vector<Item>* items; const char* filter; TLXLumivexMViewSortBy field; std::vector<int> want; };
  const Case cases[] = {
      {&names, "*.JPG", lxsbFilenameWithoutPath, {0, 2}},
      {&names, "\"a.jpg\"", lxsbFilenameWithoutPath, {2}},
      {&names, "*ab", lxsbFilenameWithoutPath, {3}},
      {&names, "jp*", lxsbFilenameWithoutPath, {1}},
      {&names, "*PG*", lxsbFilenameWithoutPath, {0, 1, 2}},
      {&names, "png", lxsbFilenameWithoutPath, {1}},
      {&names, "*", lxsbFilenameWithoutPath, {0, 1, 2, 3}},
      {&names, "x", lxsbNone, {0, 1, 2, 3}},
      {&sizes, ">=1000000", lxsbImageSize, {0, 2}},
      {&sizes, "<1000000", lxsbImageSize, {1, 3}},
      {&sizes, "=999000", lxsbImageSize, {1}},
      {&sizes, ">2000000000", lxsbImageSize, {2}},  // 2.5e9 pixels: no 32-bit overflow
      {&sizes, ">=abc", lxsbImageSize, {0, 1, 2, 3}},
      {&sizes, ">=5", lxsbFilename, {}},
      {&twelve, "#0,2,5-7,10+", lxsbFilenameWithoutPath, {0, 2, 5, 6, 7, 10, 11}},
      {&twelve, "# 3, 1", lxsbFilenameWithoutPath, {1, 3}},
      {&twelve, "#-5", lxsbFilenameWithoutPath, {}},  // an open low bound never matches
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(*c.items, c.filter, c.field), c.want) << c.filter;
}

// Entries 0 to 2 are a.jpg, 3 is keep.png, and 4 and 5 are b.jpg. Hiding 3 moves the selection
// back to 2, not forward to 4. With keep.png alone shown nothing lies before 2, so the selection
// goes forward to 3.
TEST(Filter, ChangeSelectsTheNearestShownEntryBeforeTheCurrentOne) {
  GridFixture f(6);
  for (int i = 0; i < 6; ++i) f.view.SetImageFileName(i, i == 3 ? "/d/keep.png" : i < 3 ? "/d/a.jpg" : "/d/b.jpg");
  f.view.SetSelectedImage(3);
  f.view.SetFilter("*.jpg");
  EXPECT_EQ(f.view.SelectedImage(), 2);
  f.view.SetFilter("\"keep.png\"");
  EXPECT_EQ(f.view.SelectedImage(), 3);
  EXPECT_EQ(f.view.FilteredCount(), 1);
}

// Four columns make Down a step of 4. The range always starts at the anchor 3, so the second step
// extends 3 to 7 into 3 to 11 and does not begin again at 7.
TEST(Navigation, ShiftDownExtendsFromTheAnchor) {
  GridFixture f(12);
  f.view.SetSelectedImage(3);
  f.Key(lxkDown, lxssShift);
  EXPECT_EQ(f.Sel(), Range(3, 7));
  EXPECT_EQ(f.view.SelectedImage(), 7);
  f.Key(lxkDown, lxssShift);
  EXPECT_EQ(f.Sel(), Range(3, 11));
  EXPECT_EQ(f.view.SelectedImage(), 11);
  f.view.SetSelectedImage(9);
  f.Key(lxkDown);
  EXPECT_EQ(f.view.SelectedImage(), 9) << "no row below";
  // The event of the second Shift+Down is still the last one. Neither setting 9 from the program
  // nor the key press that could not move has added another.
  EXPECT_EQ(f.selected.back(), 11) << "keys fire the image-select event";
}

// A move that would leave the grid keeps the current entry and does not clamp to the edge: Up from
// 1 stays at 1, and Page Down from 30 would reach 42 of 40 entries, so it stays at 30. A page is 3
// rows of 4, which takes 0 to 12 and 30 to 18. With nothing current, Right starts at 0.
TEST(Navigation, KeysTable) {
  struct Case { int start, key; int want; };
  const Case cases[] = {
      {5, lxkRight, 6},  {5, lxkLeft, 4},   {5, lxkUp, 1},     {1, lxkUp, 1},    {-1, lxkRight, 0},
      {5, lxkHome, 0},   {5, lxkEnd, 39},   {0, lxkPageDown, 12}, {30, lxkPageDown, 30}, {30, lxkPageUp, 18},
      {39, lxkRight, 39}, {0, lxkLeft, 0},
  };
  for (const Case& c : cases) {
    GridFixture f(40);  // 4 columns, 3 rows of 108 pixels per 400-pixel page
    f.view.SetSelectedImage(c.start);
    f.Key(c.key);
    EXPECT_EQ(f.view.SelectedImage(), c.want) << "from " << c.start << " key " << c.key;
  }
}

TEST(Navigation, PageKeysMoveInAViewShorterThanACell) {
  GridFixture f(40);
  // At 50 pixels no row of 108 fits, so the page would come out as zero rows and the key would do
  // nothing. The minimum of one row moves 0 to 4.
  f.host.height = 50;
  f.view.Update();
  f.view.SetSelectedImage(0);
  f.Key(lxkPageDown);
  EXPECT_EQ(f.view.SelectedImage(), 4) << "one row per page at least";
  EXPECT_EQ(f.view.GetImageVisibility(4) > 0, true) << "scrolled to the new row";
}

// The handler is asked before anything changes and receives the entry about to be selected, 3 for
// Right from 2. Select All has no single target and passes -99. After a refusal both the current
// entry and the list are as before.
TEST(Navigation, SelectionChangingCanRefuse) {
  GridFixture f(12);
  f.view.SetSelectedImage(2);
  std::vector<int> asked;
  f.view.OnSelectionChanging = [&](TLXCustomMView*, int idx, bool& allow) { asked.push_back(idx); allow = false; };
  f.Key(lxkRight);
  f.Key('A', lxssCtrl);
  EXPECT_EQ(f.view.SelectedImage(), 2);
  EXPECT_EQ(asked, (std::vector<int>{3, -99}));
  EXPECT_EQ(f.Sel(), (std::vector<int>{2}));
}

// The search compares file names without their path and ignores case. It starts after the current
// entry and wraps: from b1 to B2, then past the end back to b1. A letter without a match leaves
// the selection alone and makes the view beep once.
TEST(Navigation, SeekAndLetterSearch) {
  GridFixture f(3);
  f.view.SetImageFileName(0, "/x/a.jpg");
  f.view.SetImageFileName(1, "/x/b1.jpg");
  f.view.SetImageFileName(2, "/x/B2.jpg");
  f.view.KeyInteract |= mkiLetterNavigation;
  f.view.SetSelectedImage(1);
  f.Key('B');
  EXPECT_EQ(f.view.SelectedImage(), 2);
  f.Key('B');
  EXPECT_EQ(f.view.SelectedImage(), 1);
  f.Key('Q');
  EXPECT_EQ(f.host.beeps[lxbkWarning], 1);
  f.view.Deselect(-1);
  EXPECT_FALSE(f.view.SelectByLetter('Q'));
  // Seek works without a current entry, moves the selection and returns the new index.
  EXPECT_EQ(f.view.Seek(lxioSeekLast), 2);
  EXPECT_EQ(f.view.Seek(lxioSeekPrior), 1);
  EXPECT_EQ(f.view.Seek(lxioSeekFirst), 0);
  EXPECT_EQ(f.view.SelectedImage(), 0);
}

// Only 1 and 2 are visible. From 5 nothing lies ahead, so with turning allowed the search reverses
// and meets 2 first. Two visible steps from 0 pass 1 and end on 2. INT_MAX is tried because adding
// a step to it would overflow an int.
TEST(Navigation, NearestVisibleTurnsRoundOnlyWhenAllowed) {
  GridFixture f(6);
  f.view.OnFilter = [](TLXCustomMView*, int idx, const std::string&, bool& show) { show = idx == 1 || idx == 2; };
  f.view.Update();
  EXPECT_EQ(f.view.NearestVisible(5, 1, 0, true), 2) << "hidden start: one visible, turning round";
  EXPECT_EQ(f.view.NearestVisible(2, 1, 1, false), 2) << "none after: the start";
  EXPECT_EQ(f.view.NearestVisible(0, 1, 2, false), 2);
  EXPECT_EQ(f.view.NearestVisible(INT_MAX, 1, 0, true), 2) << "the largest start searches back";
}

// Zooming moves to the next fixed step, also from a value between steps, such as 450 to 500. Going
// out retraces the steps of going in, and 1 is the lowest value. In the view the two loops run 100
// up to 300 and down to 75 before Ctrl+0 returns to 100.
TEST(Keys, ZoomSteps) {
  EXPECT_EQ(TLXCustomMView::NextZoomIn(100), 150);
  EXPECT_EQ(TLXCustomMView::NextZoomIn(150), 200);
  EXPECT_EQ(TLXCustomMView::NextZoomIn(200), 300);
  EXPECT_EQ(TLXCustomMView::NextZoomIn(450), 500);
  EXPECT_EQ(TLXCustomMView::NextZoomIn(500), 750);
  EXPECT_EQ(TLXCustomMView::NextZoomOut(300), 200);
  EXPECT_EQ(TLXCustomMView::NextZoomOut(200), 150);
  EXPECT_EQ(TLXCustomMView::NextZoomOut(150), 100);
  EXPECT_EQ(TLXCustomMView::NextZoomOut(100), 75);
  EXPECT_EQ(TLXCustomMView::NextZoomOut(750), 500);
  EXPECT_EQ(TLXCustomMView::NextZoomOut(1), 1);
  GridFixture f(3);
  const int steps[] = {150, 200, 300};
  for (int z : steps) {
    f.Key(lxkPlus, lxssCtrl);
    EXPECT_EQ(f.view.Zoom(), z);
  }
  for (int z : {200, 150, 100, 75}) {
    f.Key(lxkMinus, lxssCtrl);
    EXPECT_EQ(f.view.Zoom(), z);
  }
  f.Key('0', lxssCtrl);
  EXPECT_EQ(f.view.Zoom(), 100);
}

// The Delete key reaches OnKeyDown but removes no entry. A cancelled shortcut leaves the selection
// as it was, and the same key press works again once the handler is gone.
TEST(Keys, DeleteIsReportedAndShortcutsCanBeCancelled) {
  GridFixture f(4);
  std::vector<int> keys;
  f.view.OnKeyDown = [&](TLXCustomMView*, int& key, int) { keys.push_back(key); };
  f.view.SetSelectedImage(1);
  f.Key(lxkDelete);
  EXPECT_EQ(keys, (std::vector<int>{lxkDelete}));
  EXPECT_EQ(f.view.ImageCount(), 4) << "the view leaves deleting to the application";
  f.view.OnKeyboardShortcut = [](TLXCustomMView*, TLXKeyboardShortcut s, bool& allow) { allow = s != lxksSelectAll; };
  f.Key('A', lxssCtrl);
  EXPECT_EQ(f.Sel(), (std::vector<int>{1}));
  f.view.OnKeyboardShortcut = nullptr;
  f.Key('A', lxssCtrl);
  EXPECT_EQ(f.Sel(), Range(0, 3));
  EXPECT_EQ(f.view.SelectedImage(), 3);
}
