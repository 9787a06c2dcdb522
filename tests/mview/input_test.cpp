// Mouse and keyboard interaction on the fake host: clicks with Ctrl and Shift, the options that
// change them, the rubber band and its auto-scroll, check boxes, hints, the caption editor,
// drag support and context menus.
#include "tests/mview/grid_fixture.h"
#include <gtest/gtest.h>

TEST(Mouse, ClickCtrlAndShiftTable) {
  struct Step { int idx, mods; };
  struct Case { const char* name; std::vector<Step> steps; std::vector<int> want; int current; };
  // A plain click sets the anchor and Shift selects from it to the clicked entry. In "shift keeps
  // the anchor" the range 4 to 6 is replaced by 2 to 4, because the anchor stays at 4 and does not
  // move to 6. Toggling an entry off leaves no current entry (-1), even though 5 is still
  // selected.
  const Case cases[] = {
      {"plain clicks replace", {{2, 0}, {5, 0}}, {5}, 5},
      {"ctrl adds", {{2, 0}, {5, lxssCtrl}, {7, lxssCtrl}}, {2, 5, 7}, 7},
      {"ctrl toggles off", {{2, 0}, {5, lxssCtrl}, {2, lxssCtrl}}, {5}, -1},
      {"shift range", {{2, 0}, {6, lxssShift}}, {2, 3, 4, 5, 6}, 6},
      {"shift range backwards", {{6, 0}, {3, lxssShift}}, {3, 4, 5, 6}, 3},
      {"shift keeps the anchor", {{4, 0}, {6, lxssShift}, {2, lxssShift}}, {2, 3, 4}, 2},
      {"shift without anchor starts at 0", {{5, lxssShift}}, {0, 1, 2, 3, 4, 5}, 5},
      {"ctrl after shift adds", {{1, 0}, {3, lxssShift}, {9, lxssCtrl}}, {1, 2, 3, 9}, 9},
  };
  for (const Case& c : cases) {
    GridFixture f;
    for (const Step& s : c.steps) f.Click(s.idx, s.mods);
    EXPECT_EQ(f.Sel(), c.want) << c.name;
    EXPECT_EQ(f.view.SelectedImage(), c.current) << c.name;
  }
}

TEST(Mouse, CtrlClickOnTheOnlySelectedEntry) {
  for (bool leaveOne : {false, true}) {
    GridFixture f;
    // With this option, Ctrl cannot remove the last selected entry. Without it the selection
    // becomes empty, which is reported as a select event with index -1.
    if (leaveOne) f.view.MultiSelectionOptions = lxmoLeaveOneSelected;
    f.Click(3);
    // Drops the event of the first click, so that only what the Ctrl click reports is compared.
    f.selected.clear();
    f.Click(3, lxssCtrl);
    EXPECT_EQ(f.view.SelectedImage(), leaveOne ? 3 : -1);
    EXPECT_EQ(f.Sel(), leaveOne ? std::vector<int>{3} : std::vector<int>{});
    if (!leaveOne) EXPECT_EQ(f.selected, (std::vector<int>{-1}));
    if (!leaveOne) EXPECT_EQ(f.deselected.back(), 3);
  }
}

TEST(Mouse, WithoutMultiSelectModifiersActLikeAPlainClick) {
  GridFixture f(12, false);
  f.Click(2);
  f.Click(6, lxssCtrl);
  // With multi-selection off, Shift builds no range and Ctrl adds nothing, so just the last entry
  // clicked remains.
  f.Click(8, lxssShift);
  EXPECT_EQ(f.Sel(), (std::vector<int>{8}));
}

TEST(Mouse, OptimizeForDraggingPressAndRelease) {
  GridFixture f;
  f.view.MultiSelectionOptions = lxmoOptimizeForDragging;
  f.view.SetMultiSelectedImages({1, 2, 3});
  // Entry 2 is already selected. Reducing the selection on the press would make it impossible to
  // drag all three, so that waits for a release without a drag.
  f.Press(2);
  EXPECT_EQ(f.Sel(), (std::vector<int>{1, 2, 3})) << "the selection is kept for dragging";
  f.Release(2);
  EXPECT_EQ(f.Sel(), (std::vector<int>{2})) << "a release without a drag leaves it alone";
  f.view.SetMultiSelectedImages({1, 2, 3});
  f.Press(3, lxssCtrl);
  EXPECT_EQ(f.Sel(), (std::vector<int>{1, 2})) << "ctrl deselects on the press";
  // The press has already taken entry 3 out. The release must not toggle it a second time, which
  // would bring it back.
  f.Release(3, lxssCtrl);
  EXPECT_EQ(f.Sel(), (std::vector<int>{1, 2}));
}

TEST(Mouse, RightClickSelectsOnlyWithTheOption) {
  for (bool option : {false, true}) {
    GridFixture f;
    f.Click(1);
    if (option) f.view.MultiSelectionOptions = lxmoSelectOnRightClick;
    f.Click(5, 0, lxmbRight);
    EXPECT_EQ(f.view.SelectedImage(), option ? 5 : 1) << option;
  }
}

TEST(Mouse, SelectOnMouseUpActsOnRelease) {
  GridFixture f;
  f.view.MultiSelectionOptions = lxmoSelectOnMouseUp;
  f.Press(4);
  // A press alone must leave the selection empty with this option.
  EXPECT_EQ(f.view.SelectedImage(), -1);
  f.Release(4);
  EXPECT_EQ(f.view.SelectedImage(), 4);
}

TEST(Mouse, DragWithoutRegionSelectsTheIndexRange) {
  GridFixture f;
  f.Press(1);
  const TLXPoint p = f.At(6);
  f.view.MouseMove(0, p.X, p.Y);
  f.Release(6);
  // Without the region option the drag works on indexes and not on area. With four columns, a
  // rectangle from entry 1 to entry 6 would meet only 1, 2, 5 and 6, but 3 and 4 are selected as
  // well.
  EXPECT_EQ(f.Sel(), Range(1, 6));
}

namespace {
// Brute force: the entries whose cell has a pixel inside the band (client rectangle, inclusive).
std::vector<int> CellsMeeting(GridFixture& f, TLXRect band) {
  std::vector<int> v;
  const TLXPoint c = f.view.ThumbSizeInfo(itsCell);
  for (int i = 0; i < f.view.ImageCount(); ++i) {
    const int x = f.view.ImageX(i) - f.view.ViewX(), y = f.view.ImageY(i) - f.view.ViewY();
    // The band includes both its edges, while a cell covers x up to x + c.X - 1. That is why one
    // comparison is <= and the other is <.
    if (x <= band.Right && band.Left < x + c.X && y <= band.Bottom && band.Top < y + c.Y) v.push_back(i);
  }
  return v;
}
}  // namespace

TEST(Mouse, RubberBandSelectsTheCellsItMeets) {
  struct Case { int x1, y1, x2, y2; };
  // The second band is drawn from right to left. The third and fourth are only a few pixels wide,
  // so they select by touching a cell without covering it.
  const Case cases[] = {{1, 1, 250, 150}, {590, 5, 230, 390}, {103, 0, 105, 399}, {2, 200, 3, 201}, {300, 300, 420, 330}};
  for (const Case& c : cases) {
    GridFixture f(20);
    f.view.MultiSelectionOptions = lxmoRegion;
    f.view.MouseDown(lxmbLeft, 0, c.x1, c.y1);
    // The stop halfway gives a different band first. The final selection must match the last band
    // alone, with nothing wrong left over from this one.
    f.view.MouseMove(0, (c.x1 + c.x2) / 2, (c.y1 + c.y2) / 2);
    f.view.MouseMove(0, c.x2, c.y2);
    EXPECT_FALSE(LXRectEmpty(f.view.SelectionRect()));
    // The corners are put in order because the drag may run towards smaller coordinates, as from x
    // 590 to x 230.
    const std::vector<int> want =
        CellsMeeting(f, LXRect(std::min(c.x1, c.x2), std::min(c.y1, c.y2), std::max(c.x1, c.x2), std::max(c.y1, c.y2)));
    EXPECT_EQ(f.Sel(), want) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    f.view.MouseUp(lxmbLeft, 0, c.x2, c.y2);
    EXPECT_TRUE(LXRectEmpty(f.view.SelectionRect()));
    EXPECT_EQ(f.Sel(), want) << "the release keeps the band's selection";
  }
}

TEST(Mouse, RubberBandAutoScrollsOnATimerWhileHeldInTheBand) {
  // Forty entries in four columns make ten rows, more than the client height can show, so there is
  // something to scroll.
  GridFixture f(40);
  f.view.MultiSelectionOptions = lxmoRegion;
  f.host.buttons = lxmbLeft;
  f.view.MouseDown(lxmbLeft, 0, 5, 5);
  // This move both scrolls once and starts the timer, so y1 is already above 0 before the first
  // tick.
  f.view.MouseMove(0, 300, 395);  // in the bottom band
  ASSERT_TRUE(f.host.timers.count(TLXCustomMView::kTimerAutoScroll));
  const int y1 = f.view.ViewY();
  EXPECT_GT(y1, 0);
  // A timer tick carries no mouse position, so the pointer is placed on the host for the view to
  // ask.
  f.host.cursor = {300, 395};
  f.view.TimerTick(TLXCustomMView::kTimerAutoScroll);
  EXPECT_GT(f.view.ViewY(), y1) << "the timer keeps scrolling while the pointer rests";
  // The entry now under the pointer was further down when the drag began. It is selected because
  // the band grows with the scrolling.
  EXPECT_TRUE(f.view.IsSelected(f.view.ImageAtPos(300, 390, false)));
  f.host.buttons = 0;
  f.view.MouseUp(lxmbLeft, 0, 300, 395);
  EXPECT_FALSE(f.host.timers.count(TLXCustomMView::kTimerAutoScroll));
}

TEST(Mouse, PanningWithScrollInteraction) {
  GridFixture f(40);
  f.view.MouseInteract = mmiScroll;
  f.view.SetViewXY(0, 100);
  f.view.MouseDown(lxmbLeft, 0, 200, 200);
  f.view.MouseMove(0, 200, 150);
  // Dragging up by 50 pixels moves the content along with the pointer, so the view position goes
  // from 100 to 150.
  EXPECT_EQ(f.view.ViewY(), 150);
  f.view.MouseUp(lxmbLeft, 0, 200, 150);
  EXPECT_EQ(f.view.SelectedImage(), -1) << "panning selects nothing";
}

TEST(Mouse, CheckboxClickTogglesAndCanBeRefused) {
  GridFixture f(4);
  f.view.Checkboxes = lxcbAlways;
  // The box starts 4 pixels inside the cell, and 6 more pixels reach close to its middle.
  const int cx = f.view.ImageX(2) - f.view.ViewX() + 4 + 6, cy = f.view.ImageY(2) - f.view.ViewY() + 4 + 6;
  f.view.MouseDown(lxmbLeft, 0, cx, cy);
  f.view.MouseUp(lxmbLeft, 0, cx, cy);
  EXPECT_TRUE(f.view.Checked(2));
  EXPECT_EQ(f.view.SelectedImage(), -1) << "a check-box click does not select";
  // The handler receives the new state by reference and can change it. The second click would
  // clear the box, but the handler sets it again.
  f.view.OnCheckboxClick = [](TLXCustomMView*, int, bool& checked) { checked = true; };
  f.view.MouseDown(lxmbLeft, 0, cx, cy);
  EXPECT_TRUE(f.view.Checked(2)) << "the handler changed the new state";
  // When the box is not shown, its area belongs to the cell again and the same click position
  // selects the entry.
  f.view.OnShowCheckbox = [](TLXCustomMView*, int, bool& allow) { allow = false; };
  f.view.MouseDown(lxmbLeft, 0, cx, cy);
  f.view.MouseUp(lxmbLeft, 0, cx, cy);
  EXPECT_EQ(f.view.SelectedImage(), 2) << "a hidden check box lets the click select";
}

TEST(Mouse, ThumbnailHintsFollowThePointer) {
  GridFixture f(3);
  f.view.SetShowThumbnailHint(true);
  EXPECT_TRUE(f.view.ShowHint);
  const TLXPoint p = f.At(1);
  f.view.MouseMove(0, p.X, p.Y);
  // rfind with start 0 finds a match only at the very beginning, so this checks the first two
  // lines of the hint without fixing what follows.
  EXPECT_EQ(f.view.Hint.rfind("File: img1.png\r\nFolder: ", 0), 0u) << f.view.Hint;
  EXPECT_NE(f.view.Hint.find("Dimensions: "), std::string::npos);
  // The count is taken before a one-pixel move inside the same entry. Cancelling the hint there
  // would make it flicker at every movement, so it is cancelled only when the text changes.
  const int cancelled = f.host.hintsCancelled;
  f.view.MouseMove(0, p.X + 1, p.Y);
  EXPECT_EQ(f.host.hintsCancelled, cancelled) << "the same text keeps the hint on screen";
  // The handler can replace the text by reference. The different text then has to cancel the hint
  // on screen.
  f.view.OnGetHint = [](TLXCustomMView*, TLXHintSource src, int idx, int, std::string& h) {
    h = "entry " + std::to_string(idx) + (src == lxhsThumbnail ? " thumb" : "");
  };
  f.view.MouseMove(0, p.X, p.Y);
  EXPECT_EQ(f.view.Hint, "entry 1 thumb");
  EXPECT_GT(f.host.hintsCancelled, cancelled);
  f.view.SetShowThumbnailHint(false);
  EXPECT_TRUE(f.view.Hint.empty());
}

namespace {
// A view whose bottom captions are file names, painted once so that the caption rows are known.
struct EditorFixture : GridFixture {
  EditorFixture(bool multi = true) : GridFixture(6, multi) {
    view.SetDefaultBottomText(lxdtFilename);
    for (int i = 0; i < 6; ++i) view.SetImageFileName(i, "/p/photo" + std::to_string(i) + ".jpg");
    PaintAll();
  }
  // GetTextRect answers in layout coordinates, so the view position is subtracted to get a client
  // position for mouse events. It needs the caption rows, hence the painting in the constructor.
  TLXPoint Caption(int i) {
    const TLXRect r = view.GetTextRect(i, lxmtpBottom);
    return {(r.Left + r.Right) / 2 - view.ViewX(), (r.Top + r.Bottom) / 2 - view.ViewY()};
  }
};
}  // namespace

TEST(Editor, SecondClickOpensOnlyUnderItsConditions) {
  struct Case { const char* name; bool multi, readOnly; int mods; bool onCaption, doubleClick, opens; };
  // The first click selects the entry, and only a second plain click on the caption of a selected
  // entry may lead to the editor. Each further case changes one condition and must keep it closed.
  const Case cases[] = {
      {"second click on the caption", true, false, 0, true, false, true},
      {"read only", true, true, 0, true, false, false},
      {"with ctrl", true, false, lxssCtrl, true, false, false},
      {"off the caption", true, false, 0, false, false, false},
      {"double click follows", true, false, 0, true, true, false},
      {"without multi-selection", false, false, 0, true, false, false},
  };
  for (const Case& c : cases) {
    EditorFixture f(c.multi);
    f.view.ReadOnly = c.readOnly;
    f.Click(2);
    const TLXPoint p = c.onCaption ? f.Caption(2) : f.At(2);
    // The host cursor is put at the click position too, because the opening happens later in a
    // timer tick that carries no position.
    f.host.cursor = p;
    f.view.MouseDown(lxmbLeft, c.mods, p.X, p.Y);
    f.view.MouseUp(lxmbLeft, c.mods, p.X, p.Y);
    if (c.doubleClick) {
      f.view.DoubleClick(lxmbLeft, 0, p.X, p.Y);
      f.view.MouseUp(lxmbLeft, 0, p.X, p.Y);
    }
    // The deferred opening runs when its timer fires, if that timer is still wanted.
    if (f.host.timers.count(TLXCustomMView::kTimerCaptionEditor)) {
      EXPECT_GE(f.host.timers[TLXCustomMView::kTimerCaptionEditor], 400) << "waits for a double click";
      f.view.TimerTick(TLXCustomMView::kTimerCaptionEditor);
    }
    EXPECT_EQ(f.host.editorOpen, c.opens) << c.name;
  }
}

TEST(Editor, FileNameRowSelectsTheNameAndEscapeDiscards) {
  EditorFixture f;
  f.view.SetSelectedImage(1);
  f.view.SetDefaultBottomText(lxdtCustom);
  f.view.SetImageBottomText(1, "photo.jpg");
  f.PaintAll();
  f.view.SetDefaultBottomText(lxdtFilename);
  // The entry's own text is emptied, so that the row shows the file name and the editor works on
  // that.
  f.view.SetImageBottomText(1, "");
  f.view.SetImageFileName(1, "/p/photo.jpg");
  f.Key(lxkF2);
  ASSERT_TRUE(f.host.editorOpen);
  EXPECT_EQ(f.host.editor.Text, "photo.jpg");
  EXPECT_EQ(f.host.editor.SelStart, 0);
  // The selection covers "photo" and stops before ".jpg", so typing replaces the name and keeps
  // the extension.
  EXPECT_EQ(f.host.editor.SelLength, 5);
  EXPECT_TRUE(f.host.editor.FileNameOnly);
  f.host.editorText = "other.jpg";
  // Passing false closes without taking the text, so "other.jpg" must not reach the file name.
  f.view.HideTextEditor(false);
  EXPECT_FALSE(f.host.editorOpen);
  EXPECT_EQ(f.view.ImageFileName(1), "/p/photo.jpg");
}

TEST(Editor, RefusingHandlerKeepsItOpenAndCustomRowsTakeTheText) {
  EditorFixture f;
  f.view.SetDefaultBottomText(lxdtCustom);
  f.view.SetImageBottomText(3, "old");
  f.PaintAll();
  f.view.SetSelectedImage(3);
  bool allow = false;
  std::string seen;
  f.view.OnEditText = [&](TLXCustomMView*, int idx, TLXMTextPos pos, std::string& text, bool& a) {
    // The index, position and text are joined into one string, so a single comparison checks all
    // three; the bottom row is position 1.
    seen = std::to_string(idx) + ":" + std::to_string(pos) + ":" + text;
    a = allow;
  };
  EXPECT_TRUE(f.view.ShowTextEditor(false));
  // All of "old" is selected, unlike a file name, where the extension is left out.
  EXPECT_EQ(f.host.editor.SelLength, 3);
  EXPECT_FALSE(f.host.editor.FileNameOnly);
  f.host.editorText = "new";
  f.view.HideTextEditor(true);
  EXPECT_EQ(seen, "3:1:new");
  EXPECT_TRUE(f.host.editorOpen) << "a refused text keeps the editor open";
  EXPECT_EQ(f.view.ImageBottomText(3), "old");
  allow = true;
  // The editor is still open with the same text, so closing it again needs no second opening once
  // the handler agrees.
  f.view.HideTextEditor(true);
  EXPECT_FALSE(f.host.editorOpen);
  EXPECT_EQ(f.view.ImageBottomText(3), "new");
  // Scrolling and selection changes close it without changes.
  EXPECT_TRUE(f.view.ShowTextEditor(false));
  f.host.editorText = "lost";
  // Moving the selection closes the editor as a cancel, so "lost" is dropped even though the
  // handler would now accept it.
  f.view.SetSelectedImage(4);
  EXPECT_FALSE(f.host.editorOpen);
  EXPECT_EQ(f.view.ImageBottomText(3), "new");
}

TEST(Editor, RefusedFileNameCharacters) {
  // These are the printable characters that Windows does not allow in file names. Other
  // characters, including non-ASCII letters, pass.
  for (char32_t c : {U'"', U'*', U'/', U':', U'<', U'>', U'?', U'\\', U'|'}) EXPECT_TRUE(LXIsFileNameCharRefused(c));
  for (char32_t c : {U'a', U'.', U' ', U'-', U'é', U'_'}) EXPECT_FALSE(LXIsFileNameCharRefused(c));
}

TEST(Drag, BeginOverDropAndTheAcceleratingScrollTimer) {
  GridFixture f(60);
  f.view.SetThumbnailOptionsEx(f.view.ThumbnailOptionsEx() | lxtxShowInsertPointWhileDragging);
  f.view.LXBeginDrag(true);
  EXPECT_EQ(f.host.dragsStarted, 1);
  EXPECT_TRUE(f.view.Dragging());
  EXPECT_EQ(f.host.timers[TLXCustomMView::kTimerDragScroll], 250);
  // Starts as true to show that the view itself sets it to false when there is no handler.
  bool accept = true;
  f.view.DragOver(10, 10, true, accept);
  EXPECT_FALSE(accept) << "without a drag-over handler nothing is accepted";
  EXPECT_EQ(f.view.DropMarkerIndex(), -1);
  // Accepting only drags from the view itself shows that the source flag reaches the handler.
  f.view.OnDragOver = [](TLXCustomMView*, bool fromSelf, int, int, bool& a) { a = fromSelf; };
  const TLXPoint p = f.At(5);
  f.view.DragOver(p.X, p.Y, true, accept);
  EXPECT_TRUE(accept);
  EXPECT_EQ(f.view.DropMarkerIndex(), f.view.InsertingPoint(p.X, p.Y));
  f.host.cursor = {300, 395};  // near the bottom edge
  // The pointer stays near the edge, so each tick scrolls. The fifth one shortens the interval to
  // three quarters: 250 * 3 / 4 = 187.5, cut to 187.
  for (int k = 0; k < 5; ++k) f.view.TimerTick(TLXCustomMView::kTimerDragScroll);
  EXPECT_GT(f.view.ViewY(), 0);
  EXPECT_EQ(f.host.timers[TLXCustomMView::kTimerDragScroll], 187) << "every fifth scroll is faster";
  // The middle of the client area causes no scrolling, so the speed-up is lost and the interval
  // returns to 250.
  f.host.cursor = {300, 200};
  f.view.TimerTick(TLXCustomMView::kTimerDragScroll);
  EXPECT_EQ(f.host.timers[TLXCustomMView::kTimerDragScroll], 250) << "a tick without a scroll starts again";
  f.view.DragLeave();
  EXPECT_EQ(f.view.DropMarkerIndex(), -1);
  int ended = 0;
  f.view.OnEndDrag = [&](TLXCustomMView*) { ++ended; };
  // The end of the drag both reports to the handler and stops the scroll timer, which would
  // otherwise keep ticking.
  f.view.DragEnded();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(f.view.Dragging());
  EXPECT_FALSE(f.host.timers.count(TLXCustomMView::kTimerDragScroll));
}

TEST(ContextMenu, KindByPositionAndSet) {
  struct Case { TLXMPopupModes modes; bool onEntry; int kind; };
  // The selection menu needs an entry under the pointer, so alone it shows nothing on empty space.
  // With both kinds enabled, empty space gets the default menu. The default menu also appears over
  // an entry when it is the only kind enabled.
  const Case cases[] = {{0, true, -1}, {impSelection, true, impSelection}, {impSelection, false, -1},
                        {impDefault | impSelection, false, impDefault}, {impDefault, true, impDefault}};
  for (const Case& c : cases) {
    GridFixture f(3);
    f.view.PopupMenus = c.modes;
    // The three entries fill part of the first row, so this point near the lower right corner lies
    // on no cell.
    const TLXPoint p = c.onEntry ? f.At(1) : TLXPoint{590, 390};
    const bool shown = f.view.ContextPopup(p.X, p.Y);
    EXPECT_EQ(shown, c.kind >= 0);
    if (c.kind >= 0) {
      ASSERT_EQ(f.host.popups.size(), 1u);
      EXPECT_EQ((int)f.host.popups[0].first, c.kind);
      // Only the selection menu is tied to an entry; the default menu passes -1 even when the
      // pointer is over one.
      EXPECT_EQ(f.host.popups[0].second, c.kind == impSelection ? 1 : -1);
    }
  }
}

TEST(Paint, CellBorderIsSkippedOnlyForTheExtendedDrawHook) {
  struct Case { bool plain, ex; size_t borders; };
  // Three entries give three borders. The plain hook leaves them in place, while the extended one
  // suppresses the border of every cell.
  for (const Case c : {Case{false, false, 3}, Case{true, false, 3}, Case{false, true, 0}}) {
    GridFixture f(3, false);
    if (c.plain) f.view.OnBeforeImageDraw = [](TLXCustomMView*, int, int, int, Canvas&) {};
    if (c.ex) f.view.OnBeforeImageDrawEx = [](TLXCustomMView*, int, int, int, Canvas&, TLXRect&) {};
    RecordingCanvas canvas;
    f.view.Paint(canvas, LXRect(0, 0, 600, 400));
    EXPECT_EQ(canvas.Of("roundframe").size(), c.borders) << c.plain << c.ex;
  }
}

TEST(Editor, ReLayoutsMoveItWithItsEntryOrCloseIt) {
  struct Case { const char* name; std::function<void(TLumivexMView&, FakeHost&)> act; bool open; int idx; };
  // The editor starts on entry 4 and follows it: to 5 after an insertion before it, to 3 after a
  // removal before it. It closes when the selection is repositioned, the caches are cleared, the
  // density changes or its entry is filtered out, because its place or its entry is then no longer
  // kept.
  const Case cases[] = {
      {"an entry inserted before it", [](TLumivexMView& v, FakeHost&) { v.InsertImageEx(0, imsNever); }, true, 5},
      {"an entry removed before it", [](TLumivexMView& v, FakeHost&) {
         v.SelectedImageAlwaysVisible = false;  // else the re-layout repositions the selection
         v.DeleteImage(1);
       }, true, 3},
      {"an entry removed, the selection scrolled into view", [](TLumivexMView& v, FakeHost&) { v.DeleteImage(1); },
       false, -1},
      {"a narrower client reflows the grid", [](TLumivexMView& v, FakeHost& h) { h.width = 300; v.Resize(); }, true, 4},
      {"caches cleared", [](TLumivexMView& v, FakeHost&) { v.UpdateEx(true, false); }, false, -1},
      {"selection repositioned", [](TLumivexMView& v, FakeHost&) { v.UpdateEx(false, true); }, false, -1},
      {"a new device density", [](TLumivexMView& v, FakeHost& h) { h.dpr = 2; v.Resize(); }, false, -1},
      {"its entry hidden by the filter", [](TLumivexMView& v, FakeHost&) { v.SetFilter("#0-3"); }, false, -1},
  };
  for (const Case& c : cases) {
    EditorFixture f;
    int edits = 0;
    // The handler runs only when text is offered for acceptance, so a count of 0 proves that a
    // re-layout did not commit anything.
    f.view.OnEditText = [&](TLXCustomMView*, int, TLXMTextPos, std::string&, bool&) { ++edits; };
    f.view.SetSelectedImage(4);
    ASSERT_TRUE(f.view.ShowTextEditor(false));
    const std::string text = f.host.editor.Text;
    c.act(f.view, f.host);
    EXPECT_EQ(f.host.editorOpen, c.open) << c.name;
    EXPECT_EQ(f.view.TextEditorIndex(), c.idx) << c.name;
    EXPECT_EQ(edits, 0) << c.name << ": closing by a re-layout discards";
    // A closed editor has no entry and no rectangle, so the remaining checks apply only to the
    // open ones.
    if (!c.open) continue;
    // The rectangle is read after the change and converted to client coordinates, so the editor
    // must have moved with the caption and not just stayed open.
    const TLXRect want = f.view.GetTextRect(c.idx, lxmtpBottom);
    EXPECT_EQ(f.host.editor.Rect, LXRect(want.Left - f.view.ViewX(), want.Top - f.view.ViewY(),
                                         want.Right - f.view.ViewX(), want.Bottom - f.view.ViewY()))
        << c.name << ": the editor lies over its entry's caption";
    EXPECT_EQ(f.view.CaptionText(c.idx, lxmtpBottom, false), text) << c.name;
    // The moved editor must still work: accepting it calls the handler exactly once.
    f.view.HideTextEditor(true);
    EXPECT_EQ(edits, 1) << c.name;
  }
}

TEST(Selection, EnableMultiSelectSetterReLaysOutKeepingThumbnails) {
  GridFixture f(8);
  f.view.SetMultiSelectedImages({1, 2, 3});
  f.PaintAll();
  // The counters are read after painting, so the thumbnails already exist and a later rise would
  // mean they were made again.
  const int passes = f.view.LayoutPasses(), made = f.view.DisplayThumbnailsMade(), inval = f.host.invalidateAll;
  f.view.SetEnableMultiSelect(false);
  EXPECT_GT(f.view.LayoutPasses(), passes);
  EXPECT_GT(f.host.invalidateAll, inval) << "the cells drawn selected change";
  // With multi-selection off only the current entry, 3, counts as selected. The larger set is kept
  // behind it and returns when the setting is switched on again.
  EXPECT_EQ(f.Sel(), (std::vector<int>{3}));
  f.PaintAll();
  EXPECT_EQ(f.view.DisplayThumbnailsMade(), made) << "display thumbnails are kept";
  f.view.SetEnableMultiSelect(true);
  EXPECT_EQ(f.Sel(), (std::vector<int>{1, 2, 3}));
  const int again = f.view.LayoutPasses();
  f.view.SetEnableMultiSelect(true);
  EXPECT_EQ(f.view.LayoutPasses(), again) << "the same value changes nothing";
}

TEST(Mouse, CheckboxHitFollowsTheFrameInset) {
  auto frame = [] {
    auto b = std::make_unique<TLXBitmap>();
    b->Allocate(20, 20, lx24RGB);
    return b;
  };
  // The view is given raw pointers, so the bitmaps are owned outside the loop and outlive every
  // fixture that uses them.
  const auto normal = frame(), selected = frame();
  struct Case { bool frames; int dx, dy; bool toggles; };
  // The box is 13 pixels square, 4 pixels in; the frame's inner area starts 10 right, 12 down.
  const Case cases[] = {{false, 6, 6, true}, {true, 6, 6, false}, {true, 20, 22, true}, {false, 20, 22, false}};
  for (const Case& c : cases) {
    GridFixture f(3, false);
    f.view.Checkboxes = lxcbAlways;
    if (c.frames) {
      f.view.SetThumbnailFrame(normal.get());
      f.view.SetThumbnailFrameSelected(selected.get());
    }
    // The inner rectangle is set in the cases without frame bitmaps too, where it must have no
    // effect on the box.
    f.view.SetThumbnailFrameRect(LXRect(10, 12, 70, 62));
    const int L = f.view.ImageX(1) - f.view.ViewX(), T = f.view.ImageY(1) - f.view.ViewY();
    f.host.buttons = lxmbLeft;
    f.view.MouseDown(lxmbLeft, 0, L + c.dx, T + c.dy);
    f.host.buttons = 0;
    f.view.MouseUp(lxmbLeft, 0, L + c.dx, T + c.dy);
    EXPECT_EQ(f.view.Checked(1), c.toggles) << c.frames << " " << c.dx;
    // The painter draws the box where the click finds it.
    RecordingCanvas canvas;
    f.view.Paint(canvas, LXRect(0, 0, 600, 400));
    // The click position is looked up in the drawn boxes as well, so painting and hit testing
    // cannot drift apart unnoticed.
    bool drawnThere = false;
    for (const auto& op : canvas.Of("check"))
      drawnThere |= op.r.Left <= L + c.dx && L + c.dx < op.r.Right && op.r.Top <= T + c.dy && T + c.dy < op.r.Bottom;
    EXPECT_EQ(drawnThere, c.toggles) << c.frames << " " << c.dx;
  }
}
