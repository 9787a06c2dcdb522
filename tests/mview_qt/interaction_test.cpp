// The Qt adapter's input: clicks with modifiers, keys, the rubber band with its timer, the caption
// editor (typing, pasting, Escape, Enter), thumbnail tooltips and a drag that reorders entries.
#include "mview/qt/qt_mview.h"
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {
// Returns early when an application exists, because Qt allows one at a time and each View calls
// this through AppFirst.
void App() {
  if (qApp) return;
  static int argc = 1;
  static char name[] = "test_mview_qt_input";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
  QApplication::setStyle("Fusion");
}

// Members are built in the order of their declaration, so a struct that holds a widget must
// declare this one above it. Qt aborts when a widget is constructed without an application.
struct AppFirst {
  AppFirst() { App(); }
};

struct View {
  AppFirst app;  // the application exists before the widget
  TLXQtMView v;
  TLumivexMView& m = v.MView();
  // Fills the grid with n entries whose tags are their starting indexes, so a test can follow them
  // through a reorder. Multiple selection is on, and the window is shown and painted once before
  // the test begins.
  explicit View(int n = 12) {
    v.resize(420, 300);
    m.EnableMultiSelect = true;
    m.SetDefaultBottomText(lxdtFilename);
    m.LockUpdate();
    for (int i = 0; i < n; ++i) {
      const int idx = m.AppendImage(30, 20, lx24RGB);
      m.SetImageFileName(idx, "/pictures/photo" + std::to_string(i) + ".png");
      m.SetImageTag(idx, i);
    }
    m.UnlockUpdate();
    // Tests compare the whole selection, so anything selected while filling is cleared first.
    m.Deselect(-1);
    v.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&v));
    m.SetViewXY(0, 0);
    v.Grab();  // one paint, so that the caption rows are known
  }
  QPoint At(int i) const {
    // Turns a layout position into a viewport position by taking off the scroll offset: a cell at
    // X 110, 100 wide, in an unscrolled view gives X 160. The point is valid until the next scroll
    // or re-layout, so ask again after either.
    return {m.ImageX(i) - m.ViewX() + m.ThumbSizeInfo(itsCell).X / 2, m.ImageY(i) - m.ViewY() + 30};
  }
  // Indexes come out in ascending order, whatever the order of selecting, so they compare directly
  // with a written list.
  std::vector<int> Sel() {
    std::vector<int> s;
    for (int i = 0; i < m.ImageCount(); ++i)
      if (m.IsSelected(i)) s.push_back(i);
    return s;
  }
};
}  // namespace

TEST(MViewQtInput, ClickCtrlClickShiftClick) {
  View w;
  std::vector<int> events;
  w.m.OnImageSelect = [&](TLXCustomMView*, int idx) { events.push_back(idx); };
  QTest::mouseClick(w.v.viewport(), Qt::LeftButton, {}, w.At(1));
  QTest::mouseClick(w.v.viewport(), Qt::LeftButton, Qt::ControlModifier, w.At(3));
  EXPECT_EQ(w.Sel(), (std::vector<int>{1, 3}));
  QTest::mouseClick(w.v.viewport(), Qt::LeftButton, Qt::ShiftModifier, w.At(6));
  // The range starts at 3, the entry clicked last, and replaces the old selection, so 1 drops out.
  EXPECT_EQ(w.Sel(), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(w.m.SelectedImage(), 6);
  // Just the first and last reports are checked; how many come between is left open.
  EXPECT_EQ(events.front(), 1);
  EXPECT_EQ(events.back(), 6);
}

TEST(MViewQtInput, KeysMoveSelectAndReportDelete) {
  View w;
  w.v.setFocus();
  // The click gives the keys a known starting entry.
  QTest::mouseClick(w.v.viewport(), Qt::LeftButton, {}, w.At(0));
  QTest::keyClick(&w.v, Qt::Key_Right);
  EXPECT_EQ(w.m.SelectedImage(), 1);
  QTest::keyClick(&w.v, Qt::Key_End, Qt::ShiftModifier);
  // Shift+End extends from entry 1 to entry 11, which makes 11 entries.
  EXPECT_EQ(w.Sel().size(), 11u);
  QTest::keyClick(&w.v, Qt::Key_Home);
  EXPECT_EQ(w.Sel(), (std::vector<int>{0}));
  QTest::keyClick(&w.v, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.Sel().size(), 12u);
  int reported = 0;
  // Only the Delete key is counted, so other keys reaching the handler would not disturb the
  // result.
  w.m.OnKeyDown = [&](TLXCustomMView*, int& key, int) { reported += key == lxkDelete; };
  QTest::keyClick(&w.v, Qt::Key_Delete);
  EXPECT_EQ(reported, 1);
}

TEST(MViewQtInput, RubberBandAndItsAutoScrollTimer) {
  // 60 entries do not fit in the window, which leaves room to scroll.
  View w(60);
  w.m.MultiSelectionOptions = lxmoRegion;
  QWidget* vp = w.v.viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseMove(vp, QPoint(150, 120));
  EXPECT_FALSE(LXRectEmpty(w.m.SelectionRect()));
  // Kept for the end of the test, where the band must have grown beyond this selection.
  const std::vector<int> band = w.Sel();
  EXPECT_GE(band.size(), 2u);
  EXPECT_TRUE(w.m.IsSelected(0));
  // Held in the bottom band, the timer keeps scrolling.
  QTest::mouseMove(vp, QPoint(150, vp->height() - 3));
  const int y = w.m.ViewY();
  // The move into the bottom band has already scrolled once; the timer is tested from this
  // position on.
  EXPECT_GT(y, 0);
  // Puts the real cursor where the move event was, so both agree on the pointer's place while the
  // timer runs.
  QCursor::setPos(vp->mapToGlobal(QPoint(150, vp->height() - 3)));
  // Waits up to about two seconds, 200 times 10 ms, and stops at the first scroll.
  for (int k = 0; k < 200 && w.m.ViewY() == y; ++k) QTest::qWait(10);
  EXPECT_GT(w.m.ViewY(), y);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(150, vp->height() - 3));
  // Releasing the button removes the band but leaves its selection, which the next check reads.
  EXPECT_TRUE(LXRectEmpty(w.m.SelectionRect()));
  EXPECT_GT(w.Sel().size(), band.size());
}

TEST(MViewQtInput, CaptionEditorRefusesFileNameCharactersAndCloses) {
  View w;
  QTest::mouseClick(w.v.viewport(), Qt::LeftButton, {}, w.At(2));
  QTest::keyClick(&w.v, Qt::Key_F2);
  QLineEdit* ed = w.v.TextEditor();
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->text(), "photo2.png");
  // The extension is left out of the selection, so typing replaces the stem and keeps .png.
  EXPECT_EQ(ed->selectedText(), "photo2");
  QTest::keyClicks(ed, "a:b");
  // The colon is refused while a and b go through, so the stem becomes ab.
  EXPECT_EQ(ed->text(), "ab.png");
  QApplication::clipboard()->setText("x|y?z");
  // The cursor stands after ab, so the filtered xyz lands between it and the extension.
  ed->paste();
  EXPECT_EQ(ed->text(), "abxyz.png") << "pasted characters are filtered too";
  QTest::keyClick(ed, Qt::Key_Escape);
  // Runs queued events, so an editor that is closed through the event loop is gone before the
  // check.
  QApplication::processEvents();
  EXPECT_EQ(w.v.TextEditor(), nullptr);
  EXPECT_EQ(w.m.ImageFileName(2), "/pictures/photo2.png");
  // Enter with a refusing handler keeps it open; allowed, the handler gets the text.
  bool allow = false;
  std::string got;
  // The handler reads allow through a reference, so the same handler refuses the first Enter and
  // accepts the second.
  w.m.OnEditText = [&](TLXCustomMView*, int, TLXMTextPos, std::string& text, bool& a) {
    got = text;
    a = allow;
  };
  QTest::keyClick(&w.v, Qt::Key_F2);
  // Fetched again, because the earlier pointer belongs to the editor that Escape closed.
  ed = w.v.TextEditor();
  ASSERT_NE(ed, nullptr);
  QTest::keyClicks(ed, "renamed");
  QTest::keyClick(ed, Qt::Key_Return);
  EXPECT_EQ(got, "renamed.png");
  EXPECT_NE(w.v.TextEditor(), nullptr);
  allow = true;
  QTest::keyClick(ed, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(w.v.TextEditor(), nullptr);
}

TEST(MViewQtInput, TooltipShowsTheThumbnailHint) {
  View w;
  w.m.SetShowThumbnailHint(true);
  const QPoint p = w.At(4);
  QTest::mouseMove(w.v.viewport(), p);
  // The help event is sent by hand, which avoids waiting for Qt's tooltip delay.
  QHelpEvent help(QEvent::ToolTip, p, w.v.viewport()->mapToGlobal(p));
  QApplication::sendEvent(w.v.viewport(), &help);
  // Compares just the start of the text and leaves the folder and what follows it open.
  EXPECT_TRUE(QToolTip::text().startsWith("File: photo4.png\r\nFolder: ")) << QToolTip::text().toStdString();
  // Tooltips are shared by the whole application, so this one is hidden before the next test.
  QToolTip::hideText();
}

TEST(MViewQtInput, DragReorderChangesTheOrder) {
  View w;
  TLumivexMView& m = w.m;
  m.SetThumbnailOptionsEx(m.ThumbnailOptionsEx() | lxtxShowInsertPointWhileDragging);
  m.OnDragOver = [](TLXCustomMView*, bool fromSelf, int, int, bool& accept) { accept = fromSelf; };
  m.OnDragDrop = [](TLXCustomMView* v, bool, int x, int y) { v->MoveSelectedImagesTo(v->InsertingPoint(x, y), true); };
  QTest::mouseClick(w.v.viewport(), Qt::LeftButton, {}, w.At(0));
  // The drag is played with hand-made events: a real one would run its own event loop and wait for
  // the mouse. The test owns the data, which must outlive the events pointing to it.
  std::unique_ptr<QMimeData> data(w.v.MakeDragData());
  EXPECT_TRUE(data->hasFormat(TLXQtMView::kDragMimeType));
  // Two pixels inside the left edge of cell 3, so the insert point falls before entry 3.
  const QPoint target(m.ImageX(3) - m.ViewX() + 2, m.ImageY(3) - m.ViewY() + 20);
  // Enter, move and drop follow the order in which Qt delivers them during a real drag.
  QDragEnterEvent enter(target, Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(w.v.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(target, Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(w.v.viewport(), &move);
  EXPECT_EQ(m.DropMarkerIndex(), 3);
  QDropEvent drop(QPointF(target), Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(w.v.viewport(), &drop);
  std::vector<int> tags;
  for (int i = 0; i < 5; ++i) tags.push_back(m.ImageTag(i));
  // Entry 0 leaves the front and goes in before 3, so 0 1 2 3 4 becomes 1 2 0 3 4.
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 0, 3, 4}));
  // Data from elsewhere is refused by this handler.
  QMimeData foreign;
  // Plain text lacks the view's own drag format, so fromSelf is false and the handler does not
  // accept it.
  foreign.setText("x");
  QDragEnterEvent other(target, Qt::MoveAction, &foreign, Qt::LeftButton, {});
  QApplication::sendEvent(w.v.viewport(), &other);
  EXPECT_FALSE(other.isAccepted());
}

namespace {
// Searches depth first and returns the first match, or null. A plain action has no submenu, so the
// recursive call gets null and ends at once.
QAction* MenuAction(QMenu* m, const QString& caption) {
  if (!m) return nullptr;
  for (QAction* a : m->actions()) {
    // Compares the part before the tab, where the shortcut begins: "Rename\tF2" matches "Rename".
    // The match is exact, so "Remove" does not find "Remove Selected".
    if (a->text().section('\t', 0, 0) == caption) return a;
    if (QAction* sub = MenuAction(a->menu(), caption)) return sub;
  }
  return nullptr;
}

// Sends the event straight to the viewport; the menu it opened is then read from PopupMenuWidget.
void RightClickMenu(View& w, QPoint p) {
  QContextMenuEvent ev(QContextMenuEvent::Mouse, p, w.v.viewport()->mapToGlobal(p));
  QApplication::sendEvent(w.v.viewport(), &ev);
}
}  // namespace

TEST(MViewQtInput, ContextMenusPopUpAndTheirActionsRun) {
  View w;
  w.m.PopupMenus = impDefault | impSelection;
  w.m.SetMultiSelectedImages({1, 2});
  // The click lands on a selected entry, so both 1 and 2 are still selected when the action runs.
  RightClickMenu(w, w.At(2));
  QMenu* entry = w.v.PopupMenuWidget();
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isVisible());
  ASSERT_NE(MenuAction(entry, "Rename"), nullptr);
  EXPECT_EQ(MenuAction(entry, "Rename")->text(), "Rename\tF2");
  QAction* remove = MenuAction(entry, "Remove Selected");
  ASSERT_NE(remove, nullptr);
  remove->trigger();
  // Two of the 12 entries go, and photo3 moves up from index 3 to index 1.
  EXPECT_EQ(w.m.ImageCount(), 10);
  EXPECT_EQ(w.m.ImageFileName(1), "/pictures/photo3.png");
  entry->hide();
  // The empty space below the grid: the background menu, which replaces the entry menu.
  const QPoint below(w.v.viewport()->width() - 5, w.v.viewport()->height() - 5);
  RightClickMenu(w, below);
  QMenu* background = w.v.PopupMenuWidget();
  ASSERT_NE(background, nullptr);
  EXPECT_NE(background, entry);
  // The background menu has no entry under the pointer, so it must not offer to remove one.
  EXPECT_EQ(MenuAction(background, "Remove"), nullptr);
  ASSERT_NE(MenuAction(background, "Zoom In"), nullptr);
  MenuAction(background, "Zoom In")->trigger();
  EXPECT_EQ(w.m.Zoom(), 150);
  ASSERT_NE(MenuAction(background, "Name"), nullptr) << "the Sort By submenu";
  background->hide();
  // The application's own menu (a custom policy) takes the place of the built-in ones.
  int custom = 0;
  w.v.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&w.v, &QWidget::customContextMenuRequested, [&] { ++custom; });
  RightClickMenu(w, w.At(0));
  EXPECT_EQ(custom, 1);
  // The widget is still the earlier background menu, which shows that no built-in menu was made
  // for this click.
  EXPECT_EQ(w.v.PopupMenuWidget(), background);
}

TEST(MViewQtInput, MenuKeyOpensTheCurrentEntrysMenuAtItsCell) {
  View w;
  w.m.PopupMenus = impDefault | impSelection;
  w.m.SetSelectedImage(5);
  // A keyboard event carries no useful position, here the corner of the widget, so the view has to
  // find the current entry's cell by itself.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), w.v.mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(&w.v, &key);  // the menu key reaches the scroll area itself
  QMenu* m = w.v.PopupMenuWidget();
  ASSERT_NE(m, nullptr);
  EXPECT_NE(MenuAction(m, "Remove"), nullptr) << "the entry menu, not the background's";
  const QPoint cell = w.v.viewport()->mapToGlobal(QPoint(w.m.ImageX(5) - w.m.ViewX(), w.m.ImageY(5) - w.m.ViewY()));
  const QPoint size(w.m.ThumbSizeInfo(itsCell).X, w.m.ThumbSizeInfo(itsCell).Y);
  // The cell is computed in screen coordinates, since that is how a popup menu reports its
  // position.
  EXPECT_TRUE(QRect(cell, cell + size).contains(m->pos())) << "it opens over the entry";
  MenuAction(m, "Remove")->trigger();
  // The menu acted on entry 5: with it removed, photo6 takes index 5.
  EXPECT_EQ(w.m.ImageFileName(5), "/pictures/photo6.png");
  m->hide();
  // Without a current entry, the same key event must fall back to the other menu.
  w.m.SetSelectedImage(-1);
  QApplication::sendEvent(&w.v, &key);
  ASSERT_NE(w.v.PopupMenuWidget(), nullptr);
  EXPECT_NE(MenuAction(w.v.PopupMenuWidget(), "Zoom In"), nullptr) << "nothing current: the background menu";
  w.v.PopupMenuWidget()->hide();
}

TEST(MViewQtInput, CaptionEditorMovesWithItsEntry) {
  View w;
  QTest::mouseClick(w.v.viewport(), Qt::LeftButton, {}, w.At(4));
  QTest::keyClick(&w.v, Qt::Key_F2);
  QLineEdit* ed = w.v.TextEditor();
  ASSERT_NE(ed, nullptr);
  // Kept to show that the editor really moved after the insert.
  const QRect before = ed->geometry();
  QTest::keyClicks(ed, "moved");
  w.m.InsertImageEx(0, imsNever);  // a load inserts an entry before it
  // It must be the same widget, or the text typed so far would be lost.
  ASSERT_EQ(w.v.TextEditor(), ed);
  EXPECT_EQ(w.m.TextEditorIndex(), 5);
  EXPECT_NE(ed->geometry(), before);
  const TLXRect r = w.m.GetTextRect(5, lxmtpBottom);
  // The text rectangle is in layout coordinates, so the scroll offset is taken off to compare it
  // with the editor's place in the viewport.
  EXPECT_EQ(ed->geometry().topLeft(), QPoint(r.Left - w.m.ViewX(), r.Top - w.m.ViewY()));
  std::string got;
  int index = -1;
  w.m.OnEditText = [&](TLXCustomMView*, int idx, TLXMTextPos, std::string& text, bool&) {
    got = text;
    index = idx;
  };
  QTest::keyClick(ed, Qt::Key_Return);
  // The typed text replaced the selected stem and survived the move.
  EXPECT_EQ(got, "moved.png");
  EXPECT_EQ(index, 5) << "the entry edited, at its new index";
  // A re-layout that clears caches closes it without changes.
  QTest::keyClick(&w.v, Qt::Key_F2);
  ASSERT_NE(w.v.TextEditor(), nullptr);
  // Emptied first, so text found at the end could only come from a new call of the handler.
  got.clear();
  w.m.UpdateEx(true, false);
  QApplication::processEvents();
  EXPECT_EQ(w.v.TextEditor(), nullptr);
  EXPECT_TRUE(got.empty());
}
