// What the tour's items change: toggles, value queries (prefilled with the member's value,
// Cancel and bad text change nothing), the area sort, the user-pointer records, UpdateImage, the
// delay query, and the "Select" button's list.
#include "tour_test_util.h"

#include "app/forms/select_images_form.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

using Sizes = std::vector<std::pair<int, int>>;

TEST_F(AppTest, TourTogglesInvertTheirMember) {
  // Each getter names the member the row really changes, which is not always the one in the
  // caption: "SelectionAntialiased" flips ThumbnailsBorderCurved, and the two scroll bar rows flip
  // Tracking.
  const struct { int bar; const char* menu; const char* caption; std::function<bool(TLumivexMView&)> get; } cases[] = {
      {3, "Display", "EnableAlphaChannel", [](TLumivexMView& v) { return v.EnableAlphaChannel; }},
      {3, "Input/Output", "EnableImageCaching", [](TLumivexMView& v) { return v.EnableImageCaching(); }},
      {3, "Input/Output", "ImageCacheUseDisk", [](TLumivexMView& v) { return v.ImageCacheUseDisk(); }},
      {4, "Selections", "EnableMultiSelect", [](TLumivexMView& v) { return v.EnableMultiSelect; }},
      {4, "Selections", "SelectionAntialiased", [](TLumivexMView& v) { return v.ThumbnailsBorderCurved; }},
      {4, "Selections", "VisibleSelection", [](TLumivexMView& v) { return v.VisibleSelection; }},
      {4, "UserInteraction", "HScrollBarParams", [](TLumivexMView& v) { return v.HorizScrollBarParams.Tracking; }},
      {4, "UserInteraction", "VScrollBarParams", [](TLumivexMView& v) { return v.VertScrollBarParams.Tracking; }},
      {3, "Input/Output", "EnableAdjustOrientation", [](TLumivexMView& v) { return v.EnableAdjustOrientation; }},
      {3, "Input/Output", "EnableLoadEXIFThumbnails", [](TLumivexMView& v) { return v.EnableLoadEXIFThumbnails; }},
  };
  TourWindow w;
  w.Fill({{40, 30}, {50, 20}}, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // The starting value is read rather than assumed, so a changed default does not break the
    // test. The second run puts it back, which lets all rows share one window.
    const bool before = c.get(w.V());
    ASSERT_TRUE(w.Run(c.bar, c.menu, c.caption));
    EXPECT_EQ(c.get(w.V()), !before);
    w.Run(c.bar, c.menu, c.caption);
    EXPECT_EQ(c.get(w.V()), before);
  }
  EXPECT_TRUE(w.Boxes().isEmpty());
  // One-way settings.
  w.V().HideSelectionOnDefocus = false;
  // This row and the two after it set a fixed value instead of inverting one. Each member is first
  // given a different value, or the check would pass without any change.
  w.Run(4, "Selections", "SelectionWidthNoFocus");
  EXPECT_TRUE(w.V().HideSelectionOnDefocus);
  w.V().SoftShadow.Enabled = false;
  w.V().EnableAlphaChannel = false;
  // The shadow row has to switch on the alpha channel as well, so both start off.
  w.Run(3, "Display", "SoftShadow");
  EXPECT_TRUE(w.V().SoftShadow.Enabled);
  EXPECT_TRUE(w.V().EnableAlphaChannel);
  w.V().SetStyle(lxmsColumns);
  w.Run(3, "Display", "Style");
  EXPECT_EQ(w.V().Style(), lxmsFlat);
}

TEST_F(AppTest, TourQueriesShowTheValueAndAssignOnlyIntegers) {
  const struct {
    int bar;
    const char* menu;
    const char* caption;
    const char* title;
    const char* prompt;
    std::function<int(TLumivexMView&)> get;
  } cases[] = {
      {3, "Display", "GridWidth", "Set Grid Width", "Enter a grid width value",
       [](TLumivexMView& v) { return v.GridWidth(); }},
      {3, "Display", "HorizBorder", "Set Horiz Border", "Enter a horiz border value",
       [](TLumivexMView& v) { return v.HorizBorder(); }},
      {3, "Display", "VertBorder", "Set Vert Border", "Enter a vert border value",
       [](TLumivexMView& v) { return v.VertBorder(); }},
      {3, "Input/Output", "ImageCacheSize", "Set Image Cache Size", "Enter a cache size",
       [](TLumivexMView& v) { return v.ImageCacheSize(); }},
      {4, "Selections", "SelectionWidth", "Set Selection Width", "Enter a selection width value",
       [](TLumivexMView& v) { return v.SelectionWidth; }},
      {3, "Input/Output", "LookAhead", "Set Look Ahead", "Enter a look ahead value",
       [](TLumivexMView& v) { return v.LookAhead; }},
      // Its own value, not the look-ahead's.
      {3, "Input/Output", "MaintainInvisibleImages", "Set Maintain Invisible Images",
       "Enter a maintain invisible images value", [](TLumivexMView& v) { return v.MaintainInvisibleImages; }},
      {3, "Input/Output", "ThreadPoolSize", "Set Thread Pool Size", "Enter a thread pool size value",
       [](TLumivexMView& v) { return v.ThreadPoolSize(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // A fresh window for each row keeps Records[0] the first query of that row.
    TourWindow w;
    w.Fill({{40, 30}}, 0);
    const int before = c.get(w.V());
    // The answer is prepared before Run, because the query asks for it while the item is running.
    w.p->Cancel();
    w.Run(c.bar, c.menu, c.caption);
    ASSERT_EQ(w.p->Records.size(), 1u);
    EXPECT_EQ(w.p->Records[0].Kind, "input");
    EXPECT_EQ(w.p->Records[0].Title, c.title);
    EXPECT_EQ(w.p->Records[0].Text, c.prompt);
    // For an input query the record's FileName field holds the text the edit starts with.
    EXPECT_EQ(w.p->Records[0].Dialog.FileName, QString::number(before));  // prefilled
    EXPECT_EQ(c.get(w.V()), before);
    // A digit somewhere in the text is not enough: "x7" as a whole is no integer and changes
    // nothing, while " 7 " with blanks around it counts as 7.
    w.p->Text("x7");
    w.Run(c.bar, c.menu, c.caption);
    EXPECT_EQ(c.get(w.V()), before);
    w.p->Text(" 7 ");
    w.Run(c.bar, c.menu, c.caption);
    EXPECT_EQ(c.get(w.V()), 7);
  }
  // Display Image At starts at 0 and takes an image index.
  TourWindow w;
  w.Fill({{40, 30}, {50, 20}, {64, 48}}, 0);
  w.p->Text("2");
  w.Run(3, "Display", "DisplayImageAt");
  EXPECT_EQ(w.p->Records[0].Title, "Display Image At");
  EXPECT_EQ(w.p->Records[0].Text, "ImageIndex");
  // The prefilled text is 0 because no image has been asked for yet; the answer 2 is the index of
  // the last of the three images.
  EXPECT_EQ(w.p->Records[0].Dialog.FileName, "0");
}

TEST_F(AppTest, SortByAreaComparesWholeAreas) {
  TourWindow w;
  // 10x11 (110), 10x10 (100), 20x5 (100), 3x3 (9)
  w.Fill({{10, 11}, {10, 10}, {20, 5}, {3, 3}}, -1);
  TLumivexMView& v = w.V();
  // 10x10 and 20x5 both cover 100 and compare equal although their sides differ. For 110 against
  // 100 the result is 1, and the last argument turns it into -1 for descending order.
  EXPECT_EQ(TourCompareArea(v, 1, 2, false), 0);
  EXPECT_EQ(TourCompareArea(v, 0, 1, false), 1);
  EXPECT_EQ(TourCompareArea(v, 0, 1, true), -1);
  w.Run(3, "Image Editing", "Sort Ascending");
  Sizes s = ViewSizes(v);
  // Just the two ends are checked. The middle pair has equal areas, so its order is left open.
  EXPECT_EQ(s.front(), (std::pair<int, int>{3, 3}));
  EXPECT_EQ(s.back(), (std::pair<int, int>{10, 11}));
  w.Run(3, "Image Editing", "Sort Descending");
  s = ViewSizes(v);
  EXPECT_EQ(s.front(), (std::pair<int, int>{10, 11}));
  EXPECT_EQ(s.back(), (std::pair<int, int>{3, 3}));
  // Areas past the 32-bit range compare without overflow.
  v.SetImageOriginalWidth(0, 100000);
  v.SetImageOriginalHeight(0, 100000);
  v.SetImageOriginalWidth(1, 50000);
  v.SetImageOriginalHeight(1, 100000);
  // 100000 x 100000 is 10,000,000,000, and even the other image with 5,000,000,000 is beyond 32
  // bits. The product has to be formed in 64 bits.
  EXPECT_EQ(TourArea(v, 0), int64_t(10000000000));
  EXPECT_EQ(TourCompareArea(v, 0, 1, false), 1);
}

TEST_F(AppTest, UserPointerRecordsAreOwnedAndReplaced) {
  TourWindow w;
  w.Fill({{10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}}, 4);
  // The typed text does not reach the record: its description stays "ImageUserPointer (4)", built
  // from the index of the selected image.
  w.p->Text("ignored");
  w.Run(3, "ImageInfo", "SetImageUserPointer");
  EXPECT_EQ(w.p->Records[0].Kind, "input");
  EXPECT_EQ(w.p->Records[0].Title, "ImageUserPointer");
  EXPECT_EQ(w.p->Records[0].Text, "Enter a string");
  EXPECT_EQ(w.p->Records[0].Dialog.FileName, "ImageUserPointer (4)");
  EXPECT_EQ(w.Boxes(), QStringList{"information|Information|ImageUserPointer (4) is 4"});
  auto* first = static_cast<TFileDataRecord*>(w.V().ImageUserPointer(4));
  ASSERT_NE(first, nullptr);
  // The form and the view hold the same record, so whoever frees it has to reset both pointers.
  EXPECT_EQ(w.f.AImageRecord, first);
  // Without this the box of the first item would still be in the list compared below.
  w.Clear();
  w.Run(3, "ImageInfo", "GetImageUserPointer");
  EXPECT_EQ(w.Boxes(), QStringList{"information|LumivexMView ImageUserPointer To String|ImageUserPointer (4)"});
  // Attaching again replaces the record (the old one is freed, not leaked).
  w.Run(3, "ImageInfo", "SetImageUserPointer");
  // The pointer is fetched again because `first` now points to freed memory. It is not compared
  // with `first` either, since the allocator may hand out the same address again.
  EXPECT_NE(w.V().ImageUserPointer(4), nullptr);
  EXPECT_EQ(static_cast<TFileDataRecord*>(w.V().ImageUserPointer(4))->Description, "ImageUserPointer (4)");
  // Indexes beyond a byte keep their number.
  TFileDataRecord* r = TourAttachRecord(w.f, 3, "big");
  // 300 does not fit in a byte, where it would turn into 44 (300 - 256).
  r->ID = 300;
  EXPECT_EQ(r->ID, 300);
  // This frees the record behind r as well, so r must not be used from here on. The two checks
  // below show that neither the view nor the form keeps a pointer to freed memory.
  TourFreeRecords(w.f);
  EXPECT_EQ(w.V().ImageUserPointer(3), nullptr);
  EXPECT_EQ(w.f.AImageRecord, nullptr);
}

TEST_F(AppTest, UpdateImageMarksACopyAtTheTop) {
  TourWindow w;
  // Every image has its own size, so the sizes alone tell which entry stands where.
  w.Fill({{40, 40}, {41, 41}, {42, 42}, {43, 43}}, 2);
  w.Run(3, "Image Access", "UpdateImage");
  TLumivexMView& v = w.V();
  ASSERT_EQ(v.ImageCount(), 5);
  Sizes s = ViewSizes(v);
  // The copy of the selected image is inserted at 0 and pushes the others down by one, so the
  // original moves from 2 to 3.
  EXPECT_EQ(s[0], (std::pair<int, int>{42, 42}));
  EXPECT_EQ(s[3], (std::pair<int, int>{42, 42}));
  TLXBitmap* top = v.GetTLXBitmap(0, false);
  ASSERT_NE(top, nullptr);
  // Pixel 10 of row 1 lies on the red mark and pixel 16 of row 16 within it. The second one not
  // being red shows that the mark is an outline and not a filled area.
  const TRGB edge = static_cast<TRGB*>(top->GetScanline(1))[10];
  const TRGB inside = static_cast<TRGB*>(top->GetScanline(16))[16];
  EXPECT_EQ(edge.r, 255);
  EXPECT_EQ(edge.g, 0);
  EXPECT_NE(inside.r, 255);
  // Each bitmap fetched is handed back before the next is asked for; `top` is not used after this.
  v.ReleaseBitmap(0, false);
  // The borrowed bitmap went back, marked, to the image it came from (now at 3).
  TLXBitmap* back = v.GetTLXBitmap(3, false);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<TRGB*>(back->GetScanline(1))[10].r, 255);
  v.ReleaseBitmap(3, false);
}

TEST_F(AppTest, DelayQueryCancelKeepsTheDelay) {
  TourWindow w;
  w.Fill({{10, 10}, {11, 11}}, 1);
  w.V().SetImageDelayTime(1, 120);
  w.p->Cancel();
  w.Run(4, "AnimationsTransitions", "ImageDelayTime");
  EXPECT_EQ(w.p->Records[0].Title, "Set Image Delay Time");
  EXPECT_EQ(w.p->Records[0].Text, "Enter a delay time");
  // The query suggests 500 although the image has 120, so this edit does not show the stored
  // value. Cancel must therefore leave the 120 alone and not store the suggestion.
  EXPECT_EQ(w.p->Records[0].Dialog.FileName, "500");
  EXPECT_EQ(w.V().ImageDelayTime(1), 120);
  w.p->Text("250");
  w.Run(4, "AnimationsTransitions", "ImageDelayTime");
  EXPECT_EQ(w.V().ImageDelayTime(1), 250);
}

TEST_F(AppTest, SelectButtonSelectsTheListedImages) {
  TourWindow w;
  w.Fill({{10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}}, 0);
  w.V().EnableMultiSelect = true;
  QString shown;
  // The hook plays the user: it gets the dialog, fills it in and returns the result that closing
  // it would give. A dialog of another type is rejected, which leaves `shown` empty and fails the
  // test.
  w.f.ModalHook = [&](QDialog& d) {
    auto* form = dynamic_cast<TFormSelectImages*>(&d);
    if (!form) return int(QDialog::Rejected);
    shown = form->Edit1->text();
    // The blank after the first comma and the empty piece between the other two are accepted
    // without a warning, so the text still means 1, 3 and 5.
    form->Edit1->setText("1, 3,,5");
    return int(QDialog::Accepted);
  };
  w.f.Select1->click();
  // Events queued by the click are handled before the results are read.
  QApplication::processEvents();
  EXPECT_EQ(shown, "1,3,5");
  std::vector<int> sel = w.V().MultiSelectedImages();
  // Sorting makes the comparison independent of the order in which the view returns the selected
  // indexes.
  std::sort(sel.begin(), sel.end());
  EXPECT_EQ(sel, (std::vector<int>{1, 3, 5}));
  EXPECT_TRUE(w.Boxes().isEmpty());
  // Pieces that are no numbers are named; the others still count.
  w.f.ModalHook = [&](QDialog& d) {
    if (auto* form = dynamic_cast<TFormSelectImages*>(&d)) form->Edit1->setText("2, x");
    return int(QDialog::Accepted);
  };
  w.f.Select1->click();
  QApplication::processEvents();
  // The valid 2 is taken even though the "x" next to it is refused and named in the box.
  EXPECT_TRUE(w.V().IsSelected(2));
  EXPECT_EQ(w.Boxes(), QStringList{"warning|Warning|These are not image numbers and were left out: x"});
  // Cancel selects nothing new.
  w.Clear();
  w.f.ModalHook = [](QDialog&) { return int(QDialog::Rejected); };
  w.f.Select1->click();
  // Image 2 is still selected from the step before, so Cancel does not clear a selection either.
  EXPECT_TRUE(w.V().IsSelected(2));
}

TEST_F(AppTest, ThreadPoolSizeStaysWithinSaneBounds) {
  TourWindow w;
  // These are proper integers but outside the accepted range. They are refused and the old size
  // stays; they are not moved to the nearest limit.
  for (const char* bad : {"0", "-3", "1000000"}) {
    SCOPED_TRACE(bad);
    const int before = w.V().ThreadPoolSize();
    w.p->Text(bad);
    w.Run(3, "Input/Output", "ThreadPoolSize");
    EXPECT_EQ(w.V().ThreadPoolSize(), before);
  }
  // Anything reported for the refused sizes is dropped here, so that the list below holds just the
  // two job counts.
  w.Clear();
  w.Run(3, "Input/Output", "JobsRunning");
  w.Run(3, "Input/Output", "JobsWaiting");
  EXPECT_EQ(w.Boxes(), (QStringList{"information|Information|Number of LumivexMView Jobs Running: 0",
                                    "information|Information|Number of LumivexMView Jobs Waiting: 0."}));
}

TEST_F(AppTest, LoadIconOnUnknownFormatFillsFromTheChosenFolder) {
  const QString dir = fTmp.path() + "/pictures";
  QDir().mkpath(dir);
  ASSERT_TRUE(QFile::copy(QString(LUMIVEX_CORPUS_DIR) + "/png/icc_profile.png", dir + "/a.png"));
  {
    // The inner block closes the file, so its content is on disk before the folder is read.
    QFile f(dir + "/notes.xyz");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  TourWindow w;
  w.Fill({{10, 10}}, 0);
  const QString before = w.f.AFolder;
  w.p->Folder("");  // cancelled: the folder stays
  w.Run(3, "Input/Output", "LoadIconOnUnknownFormat");
  EXPECT_EQ(w.f.AFolder, before);
  EXPECT_EQ(w.V().ImageCount(), 1);
  w.p->Folder(dir);
  w.Run(3, "Input/Output", "LoadIconOnUnknownFormat");
  // The folder is stored with a slash at its end, though the answer had none.
  EXPECT_EQ(w.f.AFolder, dir + "/");
  EXPECT_EQ(w.V().ThumbnailOptionsEx(), TLXMThumbnailOptionsEx(lxtxShowIconForUnknownFormat));
  // The count is a.png and notes.xyz. The image that Fill put in is gone, so the folder replaces
  // the old content instead of being added to it.
  ASSERT_EQ(w.V().ImageCount(), 2);  // the unknown file is listed too, as an icon
  EXPECT_EQ(w.V().SelectedImage(), 0);
  EXPECT_TRUE(w.Boxes().isEmpty()) << w.Boxes().join("; ").toStdString();
}

TEST_F(AppTest, TourSettingRowsGiveTheViewTheirValues) {
  const struct {
    int bar;
    const char* menu;
    const char* caption;
    // `before` moves the view away from the expected value, so that `after` cannot succeed on a
    // default. The SelectSeek row needs no such step, because Fill already selects index 2 and the
    // expected index is 4.
    std::function<void(TLumivexMView&)> before;
    std::function<bool(TLumivexMView&)> after;
  } cases[] = {
      {4, "UserInteraction", "KeyInteract", [](TLumivexMView& v) { v.KeyInteract = mkiScrollView | mkiMiscellaneous; },
       [](TLumivexMView& v) { return v.KeyInteract == mkiMoveSelected; }},
      {4, "UserInteraction", "MouseInteract", [](TLumivexMView& v) { v.MouseInteract = 0; },
       [](TLumivexMView& v) { return v.MouseInteract == (mmiScroll | mmiSelect); }},
      {3, "Display", "SetChessboardStyle",
       [](TLumivexMView& v) { v.SetChessboardStyle(16, bsCross, 0x0000FF, 0xFF0000); },
       [](TLumivexMView& v) {
         // The row resets all four chessboard members, each of which `before` had set to something
         // else.
         return v.ChessboardSize == 8 && v.ChessboardBrushStyle == bsSolid && v.ChessboardColor1 == clNone &&
                v.ChessboardColor2 == clNone;
       }},
      // With the third of five selected: the last one.
      {4, "Selections", "SelectSeek", [](TLumivexMView&) {}, [](TLumivexMView& v) { return v.SelectedImage() == 4; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TourWindow w;
    w.Fill({{40, 30}, {50, 20}, {64, 48}, {30, 30}, {20, 60}}, 2);
    c.before(w.V());
    ASSERT_TRUE(w.Run(c.bar, c.menu, c.caption));
    EXPECT_TRUE(c.after(w.V()));
    EXPECT_TRUE(w.Boxes().isEmpty());
  }
}

TEST_F(AppTest, RemoveBlankPagesKeepsOnlyPagesWithContent) {
  TourWindow w;
  // Plain pages around one with a dark band over half of it.
  for (int k = 0; k < 4; ++k) {
    // The page is 60 x 40 pixels with three bytes each, filled with 255, which is plain white.
    TLXBitmap b(60, 40, lx24RGB, 255.0);
    // Clearing 180 bytes (60 x 3) in each of the first 20 of 40 rows blackens the upper half of
    // page 1.
    if (k == 1)
      for (int y = 0; y < 20; ++y) std::memset(b.GetScanline(y), 0, 60 * 3);
    // The tag keeps the original page number, so the survivor can be identified after its index
    // has changed to 0.
    w.V().SetImageTag(w.V().AppendImage(b), k);
  }
  // The selected page is a blank one at the end, so the command has to cope with removing the
  // selected image.
  w.V().SetSelectedImage(3);
  w.Run(3, "Image Editing", "RemoveBlankPages");
  ASSERT_EQ(w.V().ImageCount(), 1);
  EXPECT_EQ(w.V().ImageTag(0), 1);
  EXPECT_TRUE(w.Boxes().isEmpty());
}

TEST_F(AppTest, SelectButtonSelectsInOneBatch) {
  TourWindow w;
  w.Fill({{10, 10}, {11, 11}, {12, 12}, {13, 13}}, 0);
  w.V().EnableMultiSelect = true;
  // A number listed twice stays selected (outside a batch a second pick would take it out
  // again); one out of range is passed over.
  TourSelectImages(w.f, "3, 1, 3, 9");
  std::vector<int> sel = w.V().MultiSelectedImages();
  std::sort(sel.begin(), sel.end());
  EXPECT_EQ(sel, (std::vector<int>{1, 3}));
  // Both flags must be down again when the call returns; left up, later selections would still
  // count as part of the batch.
  EXPECT_FALSE(w.V().SelectingImages());
  EXPECT_FALSE(w.V().MultiSelecting);
}

TEST_F(AppTest, LookRowsRemakeTheDisplayThumbnails) {
  // Alpha, shadow and corners are part of each display thumbnail: a row that changes them
  // has the visible thumbnails made again.
  const struct { int bar; const char* menu; const char* caption; } cases[] = {
      {3, "Display", "SoftShadow"},
      {3, "Display", "EnableAlphaChannel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TourWindow w;
    w.Fill({{40, 30}, {50, 20}}, 0);
    // Grabbing paints the widget, and painting is what makes the display thumbnails. Without this
    // first grab the counter would have no meaningful starting value.
    w.f.ThumbView->grab();
    const int before = w.V().DisplayThumbnailsMade();
    ASSERT_GT(before, 0);
    w.Run(c.bar, c.menu, c.caption);
    w.f.ThumbView->grab();
    // Both images are in view, so a full remake adds at least two. More are allowed, since an
    // extra repaint does no harm.
    EXPECT_GE(w.V().DisplayThumbnailsMade(), before + 2);
  }
}
