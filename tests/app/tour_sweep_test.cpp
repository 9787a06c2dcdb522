// Every item of the property tour, triggered in two states (an empty view; five images with the
// third selected): each is in its menu, none crashes or ends in an error box, the guarded and
// not-implemented rows say so in the exact words, and every box has one of the tour's titles.
#include "tour_test_util.h"

#include <set>

namespace {
// A new box title has to be added here, or the sweep fails for the item that shows it. Only
// information and warning boxes are looked up in this set; an error box fails whatever its title.
const std::set<QString> kTitles = {"Information", "Warning", "Not Implemented", "No Selection",
                                   "Toggle Playing", "End Loop", "LumivexMView Updated",
                                   "LumivexMView ImageUserPointer To String"};
// Boxes() joins kind, title and text with bars, so these constants pin all three at once, down to
// the full stop.
const QString kGuard = "warning|Warning|Please make a selection.";
const QString kNotImpl = "warning|Not Implemented|Not implemented.";
}  // namespace

// Each row runs in its own window, once per state, so nothing an item changes in the view can
// reach the next item.
TEST_F(AppTest, EveryTourItemRunsInBothStates) {
  const std::vector<TLXCommand> rows = TourRows();
  // The ten menus with their item counts (the Thumbnails button's own click is one more row;
  // Input/Output has three more items from the file commands).
  std::map<QString, int> perMenu;
  // A row with an empty caption is a button's own click and adds 0, so the counts below are of
  // menu items only.
  for (const TLXCommand& c : rows) perMenu[c.Menu] += c.Caption.isEmpty() ? 0 : 1;
  EXPECT_EQ(perMenu["Display"], 32);
  EXPECT_EQ(perMenu["Image Editing"], 11);
  EXPECT_EQ(perMenu["Image Access"], 12);
  EXPECT_EQ(perMenu["ImageInfo"], 14);
  EXPECT_EQ(perMenu["Thumbnails"], 20);
  EXPECT_EQ(perMenu["Input/Output"], 19);
  EXPECT_EQ(perMenu["Selections"], 24);
  EXPECT_EQ(perMenu["UserInteraction"], 11);
  EXPECT_EQ(perMenu["AnimationsTransitions"], 7);
  EXPECT_EQ(perMenu["Others"], 7);

  // State 0 leaves the view empty. State 1 fills in five images of different sizes and selects
  // index 2, the 64 x 48 one.
  for (int state = 0; state < 2; ++state) {
    for (const TLXCommand& c : rows) {
      SCOPED_TRACE((state ? "five images: " : "empty: ") + c.Menu.toStdString() + " / " + c.Caption.toStdString());
      TourWindow w;
      if (state) w.Fill({{40, 30}, {50, 20}, {64, 48}, {30, 30}, {20, 60}}, 2);
      // Run returns false only when the window has no action for this bar, menu and caption, which
      // is why a failure here means a missing menu entry.
      ASSERT_TRUE(w.Run(c)) << "not in its menu";
      const QStringList boxes = w.Boxes();
      for (const auto& r : w.p->Records) {
        EXPECT_NE(r.Kind, "error") << r.Text.toStdString();
        // The records also hold prompts of other kinds, such as the "save" dialog, and those have
        // no box title to check.
        if (r.Kind == "information" || r.Kind == "warning") {
          EXPECT_TRUE(kTitles.count(r.Title)) << r.Title.toStdString();
        }
      }
      // The whole list is compared, so a second box fails as well. This holds in both states,
      // which means a row cannot carry cfNotImpl and cfSel together: on the empty view it would
      // need two different lists.
      if (c.Flags & cfNotImpl) {
        EXPECT_EQ(boxes, QStringList{kNotImpl});
      }
      // With nothing selected, a cfSel item must stop at the guard: one box with the guard text
      // and no other.
      if ((c.Flags & cfSel) && state == 0) {
        EXPECT_EQ(boxes, QStringList{kGuard});
      }
      // This is asked of every row, not just the cfSel ones: once an image is selected, no item
      // may still ask for a selection.
      if (state == 1) {
        EXPECT_FALSE(boxes.contains(kGuard));
      }
    }
  }
}

// The sweep checks titles and the two fixed texts; here the full wording of chosen boxes is
// pinned, with the numbers they report.
TEST_F(AppTest, TourBoxesSpeakTheExactTexts) {
  struct Case {
    int bar;
    const char* menu;
    const char* caption;
    bool filled;
    // The one box the item must show, in the "kind|title|text" form of Boxes().
    QString box;
  };
  // The filled numbers follow from Fill: 24 bits from lx24RGB, and 64 and 48 from the selected
  // third image. Positions are worded in two ways: SelectedImage reports that image as 3, while
  // IsSelected and GetImageUserPointer call it image 2.
  const Case cases[] = {
      {3, "ImageInfo", "ImageCount", false, "information|Information|The image count is 0."},
      {3, "ImageInfo", "ImageCount", true, "information|Information|The image count is 5."},
      {3, "ImageInfo", "ImageBitCount", true, "information|Information|The image bitcount is 24."},
      {3, "ImageInfo", "ImageOriginalWidth", true, "information|Information|The image original width is 64."},
      {3, "ImageInfo", "ImageOriginalHeight", true, "information|Information|The image original height is 48."},
      {3, "ImageInfo", "ImageTag", true, "information|Information|The image original tag is 0."},
      {3, "ImageInfo", "SetImageUserPointer", false, "warning|No Selection|Please select an image and try again."},
      {3, "ImageInfo", "GetImageUserPointer", false, "warning|No Selection|Please select an image and try again."},
      {3, "ImageInfo", "GetImageUserPointer", true,
       "information|LumivexMView ImageUserPointer To String|No record is attached to image 2."},
      {4, "Selections", "SelectedImage", true, "information|Information|The selected image is 3."},
      {4, "Selections", "IsSelected", true, "information|Information|Image 2 is selected."},
      {4, "Selections", "SelectAll", true, "warning|Warning|Please enable multiselect."},
      {4, "Selections", "MultiSelectedImagesCount", false, "information|Information|0 images are selected."},
      {4, "Others", "LumivexVersion", false, "information|Information|The Lumivex Version is 14.2.1 Beta."},
      {4, "Others", "Update", false, "warning|LumivexMView Updated|LumivexMview was updated."},
      {3, "Display", "WallPaper", true, kNotImpl},
      {3, "Image Editing", "CreateMorphingSequence", true, kNotImpl},
      {3, "Image Access", "Bitmap", true, kNotImpl},
      {3, "Input/Output", "GetImageToFile", true,
       "warning|Warning|The selected image does not come from a file of several frames."},
      {3, "Image Editing", "DeleteImage", false, kGuard},
      {3, "Image Access", "GetBitmap", false, kGuard},
      {3, "Image Editing", "MoveImage", false, kGuard},
      {4, "Selections", "IsSelected", false, kGuard},
      {3, "Input/Output", "GetImageToFile", false, kGuard},
      {4, "UserInteraction", "ImageAtPos", false, kGuard},
  };
  // A fresh window per case keeps the box list down to what this one item showed.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + (c.filled ? " (filled)" : " (empty)"));
    TourWindow w;
    if (c.filled) w.Fill({{40, 30}, {50, 20}, {64, 48}, {30, 30}, {20, 60}}, 2);
    ASSERT_TRUE(w.Run(c.bar, c.menu, c.caption));
    EXPECT_EQ(w.Boxes(), QStringList{c.box});
  }
  // Reports that read the layout: the texts carry the view's own answer.
  TourWindow w;
  // One window serves all four reports, so their boxes pile up in the order of the calls and the
  // expected list must keep that order.
  w.Fill({{40, 30}, {50, 20}, {64, 48}, {30, 30}, {20, 60}}, 2);
  TLumivexMView& v = w.V();
  w.Run(4, "Others", "CalcGridWidth");
  w.Run(4, "UserInteraction", "ImageAtPos");
  w.Run(4, "UserInteraction", "ImageAtGridPos");
  w.Run(4, "UserInteraction", "GetImageVisibility");
  // Indexed by the number GetImageVisibility returns, so the order must match its values: 0
  // invisible, 1 partially visible, 2 visible.
  const char* vis[] = {" is invisible.", " is partially visible.", " is visible."};
  // The expected numbers are asked from the view after the items ran, not written out, because
  // they depend on the layout. That works as long as none of the four items changes the layout.
  EXPECT_EQ(w.Boxes(), (QStringList{
                           "information|Information|The grid width is " + QString::number(v.CalcGridWidth()) + ".",
                           "information|Information|The index of image at 2 is " +
                               QString::number(v.ImageAtPos(100, 100, true)) + ".",
                           "information|Information|The index of image at 2 is " +
                               QString::number(v.ImageAtGridPos(2, 0)) + ".",
                           "information|Information|Image 2" + QString(vis[v.GetImageVisibility(2)]),
                       }));
}

// Object names let an action be found with findChild, which is of use only if no two commands
// share a name.
TEST_F(AppTest, EveryCommandActionHasItsOwnObjectName) {
  TourWindow w;
  std::set<QString> seen;
  int named = 0;
  for (auto table : LXCommandTables())
    for (const TLXCommand& c : table()) {
      if (c.Caption == "-") continue;
      QAction* a = w.f.Command(c.Bar, c.Menu, c.Caption);
      // Rows without an action in the window are passed over without failing; the count after the
      // loop keeps this from hiding a large loss.
      if (!a) continue;
      SCOPED_TRACE(c.Menu.toStdString() + " / " + c.Caption.toStdString());
      EXPECT_FALSE(a->objectName().isEmpty());
      // insert reports false for a name already seen. Two rows that lead to the same action fail
      // here too, since its name comes up twice.
      EXPECT_TRUE(seen.insert(a->objectName()).second) << a->objectName().toStdString();
      ++named;
    }
  // A lower bound, so adding commands does not break the test, but a loop that skipped nearly
  // everything would.
  EXPECT_GT(named, 250);
  // The names the handlers carry, and the tour's items by caption.
  const struct { const char* name; int bar; const char* menu; const char* caption; } cases[] = {
      {"Clear1", 1, "File", "Clear"},
      {"Clear4", 0, kPreviewPopup, "Clear"},
      {"SaveAs1", 1, "File", "SaveAs"},
      {"SaveAs3", 0, kPreviewPopup, "SaveAs"},
      {"FillFromDirectory1", 1, "File", "Fill"},
      {"FillFromDirectory2", 3, "Input/Output", "FillFromDirectory"},
      {"N32Bit1", 4, "Convert", "32-Bit"},
      {"Video1", 6, "Video", ""},
      {"ImageCount1", 3, "ImageInfo", "ImageCount"},
      {"SelectSeek1", 4, "Selections", "SelectSeek"},
      {"DragDrop1", 4, "Others", "Drag & Drop"},
  };
  // Captions that repeat are told apart by the number at the end, as with Clear1 and Clear4. Other
  // names differ from their caption: "32-Bit" gives N32Bit1, "Drag & Drop" gives DragDrop1, and
  // the Video button with its empty caption gives Video1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QAction* a = w.f.findChild<QAction*>(c.name);
    ASSERT_NE(a, nullptr);
    // Comparing pointers shows that the name belongs to this very command and not to another
    // action that happens to carry it.
    EXPECT_EQ(a, w.f.Command(c.bar, c.menu, c.caption));
  }
  // Found by name, the item runs as from its menu.
  w.f.findChild<QAction*>("ImageCount1")->trigger();
  QApplication::processEvents();
  // trigger() does nothing on a disabled action, so the box also shows that ImageCount stays
  // enabled while the view is empty.
  EXPECT_EQ(w.Boxes(), QStringList{"information|Information|The image count is 0."});
}
