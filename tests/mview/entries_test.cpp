// Entries: inserting, deleting, moving, sorting, storing pixels, locks.
#include "tests/mview/fake_host.h"
#include <cstring>
#include <gtest/gtest.h>

namespace {
// The host comes first because members are built in declaration order and the view is constructed
// from it. Destruction runs backwards, so the host also outlives the view.
struct Fixture {
  FakeHost host;
  TLumivexMView view{host};
  void Add(int n) {
    for (int i = 0; i < n; ++i) view.AppendImage(10, 10, lx24RGB);
  }
};
}  // namespace

TEST(Entries, DeleteKeepsAValidSelection) {
  struct Case { int sel, del, want; };
  // Deleting after the selection leaves the index alone ({2, 4, 2}), and deleting before it moves
  // the index down by one ({3, 1, 2}). Deleting the selected entry keeps the index, which then
  // names the next entry. In {4, 4, 3} there is no next entry, so the index falls back to 3, the
  // last of the four left.
  const Case cases[] = {{2, 4, 2}, {2, 2, 2}, {4, 4, 3}, {3, 1, 2}, {-1, 2, -1}, {1, 4, 1}};
  for (const Case& c : cases) {
    Fixture f;
    f.Add(5);
    f.view.SetSelectedImage(c.sel);
    // The case with -1 starts from an explicit Deselect, and deleting an entry must not create a
    // selection.
    if (c.sel < 0) f.view.Deselect();
    f.view.DeleteImage(c.del);
    EXPECT_EQ(f.view.SelectedImage(), c.want) << "selected " << c.sel << ", deleted " << c.del;
    EXPECT_EQ(f.view.ImageCount(), 4);
  }
}

TEST(Entries, MoveRemapsTheMultiSelection) {
  Fixture f;
  f.Add(4);
  f.view.EnableMultiSelect = true;
  f.view.SetMultiSelectedImages({0, 2});
  // The old entries 0, 1, 2, 3 end up in the order 2, 0, 1, 3. The selected entry 2 is now at 0
  // and the selected entry 0 is now at 1.
  f.view.MoveImage(2, 0);
  std::vector<int> sel = f.view.MultiSelectedImages();
  // The test is about which indexes are selected, so the order in which the view returns them is
  // levelled out first.
  std::sort(sel.begin(), sel.end());
  EXPECT_EQ(sel, (std::vector<int>{0, 1}));
}

TEST(Entries, MovePastTheEndStaysInRange) {
  Fixture f;
  f.Add(3);
  f.view.SetImageTag(0, 7);
  f.view.SetSelectedImage(0);
  // Target 10 lies beyond three entries, so the entry goes to the last index, 2. The tag shows
  // that the entry itself moved and not just the selection.
  f.view.MoveImage(0, 10);
  EXPECT_EQ(f.view.SelectedImage(), 2);
  EXPECT_EQ(f.view.ImageTag(2), 7);
}

TEST(Entries, MoveSelectedGroupBeforeAnEntry) {
  Fixture f;
  f.Add(5);
  for (int i = 0; i < 5; ++i) f.view.SetImageTag(i, i);
  f.view.EnableMultiSelect = true;
  f.view.SetMultiSelectedImages({3, 0});
  // Index 5 is one past the last entry, so the group goes to the end. The unselected 1, 2, 4 close
  // up, followed by 0 and 3: the group keeps its index order although it was selected as {3, 0}.
  f.view.MoveSelectedImagesTo(5, true);
  std::vector<int> tags;
  for (int i = 0; i < 5; ++i) tags.push_back(f.view.ImageTag(i));
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 4, 0, 3}));
  EXPECT_EQ(f.view.MultiSelectedImages(), (std::vector<int>{3, 4}));
}

TEST(Entries, NaturalSortKeepsTheSelectedIndex) {
  Fixture f;
  f.Add(4);
  // The folders would sort a, b, c and put img2.png first, so this order comes out only if the
  // path is ignored. A plain character comparison would put img10.png before img2.png, where the
  // natural order compares the numbers 2 and 10.
  const char* names[] = {"b/img10.png", "a/img2.png", "c/img1.png", "img100.png"};
  for (int i = 0; i < 4; ++i) f.view.SetImageFileName(i, names[i]);
  f.view.SetSelectedImage(1);
  f.view.Sort(lxsbFilenameWithoutPath, lxsNaturalSorting);
  std::vector<std::string> got;
  for (int i = 0; i < 4; ++i) got.push_back(LXDisplayName(f.view.ImageFileName(i)));
  EXPECT_EQ(got, (std::vector<std::string>{"img1.png", "img2.png", "img10.png", "img100.png"}));
  EXPECT_EQ(f.view.SelectedImage(), 1);
  // The direction is a flag joined to the comparison method, so the same natural order is reversed
  // and 100 comes first.
  f.view.Sort(lxsbFilenameWithoutPath, lxsNaturalSorting | lxsDescending);
  EXPECT_EQ(LXDisplayName(f.view.ImageFileName(0)), "img100.png");
}

TEST(Entries, FileSizesSortAs64BitValues) {
  Fixture f;
  f.Add(3);
  // Both large sizes need more than 32 bits or the sign bit. Cut to 32 bits, 5 << 30 would become
  // 1 << 30 and sort before 3 << 30, and 3 << 30 would turn negative as a signed value and sort
  // before 1.
  const int64_t sizes[] = {5LL << 30, 1, 3LL << 30};
  for (int i = 0; i < 3; ++i) {
    f.view.SetImageFileSize(i, sizes[i]);
    f.view.SetImageFileName(i, "f" + std::to_string(i));
    // The size is set once more after the name, so the sort works on these numbers whatever naming
    // an entry does to its stored size.
    f.view.SetImageFileSize(i, sizes[i]);
  }
  f.view.Sort(lxsbFileSize);
  EXPECT_EQ(f.view.ImageFileSize(0), 1);
  EXPECT_EQ(f.view.ImageFileSize(1), 3LL << 30);
  EXPECT_EQ(f.view.ImageFileSize(2), 5LL << 30);
}

TEST(Entries, ThumbStoreReducesLargeAndStretchesSmallOnlyWhenAsked) {
  Fixture f;
  f.view.SetStoreType(lxtThumb);
  TLXBitmap big(400, 200, lx24RGB), small(20, 10, lx24RGB);
  // The 400 x 200 picture is reduced by 4 to 100 x 50, while the original width stays available as
  // 400.
  int i = f.view.AppendImage(big);
  EXPECT_EQ(f.view.ImageWidth(i), 100);
  EXPECT_EQ(f.view.ImageHeight(i), 50);
  EXPECT_EQ(f.view.ImageOriginalWidth(i), 400);
  i = f.view.AppendImage(small);  // lxtxStretchSmallImages is on by default
  EXPECT_EQ(f.view.ImageWidth(i), 100);
  // Only the stretch bit is cleared and the other options stay as they were. The 20 x 10 picture,
  // enlarged five times just before, is now stored at its own size.
  f.view.SetThumbnailOptionsEx(f.view.ThumbnailOptionsEx() & ~uint32_t(lxtxStretchSmallImages));
  i = f.view.AppendImage(small);
  EXPECT_EQ(f.view.ImageWidth(i), 20);
  EXPECT_EQ(f.view.ImageHeight(i), 10);
}

TEST(Entries, StoringNeverChangesTheCallersBitmap) {
  Fixture f;
  f.view.SetStoreType(lxtThumb);
  // This source needs reducing, and it is 8-bit and wholly transparent. Any step of storing that
  // worked in place would show up in the caller's pixel format or in the value 77.
  TLXBitmap src(300, 300, lx8g);
  for (int y = 0; y < 300; ++y) std::memset(src.GetScanline(y), 77, 300);
  TLXBitmap* a = src.AlphaChannel();
  for (int y = 0; y < 300; ++y) std::memset(a->GetScanline(y), 0, 300);
  f.view.AppendImage(src);
  EXPECT_EQ(src.PixelFormat(), lx8g);
  EXPECT_EQ(((uint8_t*)src.GetScanline(10))[10], 77);
}

TEST(Entries, NamesWithFrameMarkAreLoadedOnDemand) {
  Fixture f;
  // The path does not exist, so the append succeeds only because nothing is read yet. The entry is
  // marked OnDemand and its width stays 0 until a load.
  const int i = f.view.AppendImage(std::string("/nonexistent/a.tif::2"));
  EXPECT_EQ(f.view.ImageFileName(i), "/nonexistent/a.tif::2");
  EXPECT_TRUE(f.view.Entry(i)->OnDemand);
  EXPECT_EQ(f.view.ImageWidth(i), 0);
  // A frame passed as a number ends up in the name after "::", in the same form as a name that
  // already carries it.
  EXPECT_EQ(f.view.AppendImage(std::string("/nonexistent/b.png"), 3), 1);
  EXPECT_EQ(f.view.ImageFileName(1), "/nonexistent/b.png::3");
}

TEST(Entries, FilenameCaptionHoldsTheNameWhileSetAllTextHoldsTheMarker) {
  Fixture f;
  // A caption type given while appending is turned into text at once, so the entry holds the name
  // itself. SetAllText stores a marker instead, which CaptionText resolves when it is read.
  const int i = f.view.AppendImage("/x/y/photo.JPG", true, lxdtNone, lxdtNone, lxdtFilename, false);
  EXPECT_EQ(f.view.ImageBottomText(i), "photo.JPG");
  f.view.SetAllText(lxdtNone, lxdtNone, lxdtFilename);
  EXPECT_EQ(f.view.ImageBottomText(i), "$LXM_FILENAME$");
  EXPECT_EQ(f.view.CaptionText(i, 1), "photo.JPG");
  // Markers are recognised in either letter case, but only when they make up the whole text. One
  // leading character makes it ordinary text.
  EXPECT_EQ(LXMarkerKind("$lxm_filesize$"), lxdtFileSize);
  EXPECT_EQ(LXMarkerKind("x$LXM_FILESIZE$"), lxdtNone);
}

TEST(Entries, BadArgumentsAreRefused) {
  Fixture f;
  TLXBitmap grid(30, 20, lx24RGB);
  EXPECT_EQ(f.view.AppendSplit(grid, 0, 10), 0);
  EXPECT_EQ(f.view.AppendSplit(grid, 10, -1), 0);
  // Cells of 16 on a 30 x 20 picture give columns of 16 and 14 and rows of 16 and 4, so four
  // entries. The refused calls above added nothing, so index 1 is the right-hand cell of the first
  // row, 14 wide.
  EXPECT_EQ(f.view.AppendSplit(grid, 16, 16), 4);  // partial cells at the edges
  EXPECT_EQ(f.view.ImageWidth(1), 14);
  EXPECT_FALSE(f.view.PrepareSpaceFor(-1, 10, 24, 10));
  // These arguments multiply to 4.8e20, beyond what 64 bits hold (about 1.8e19). A product that
  // wrapped round could look small enough to accept.
  EXPECT_FALSE(f.view.PrepareSpaceFor(100000, 100000, 24, 2000000000));
  // Getters answer a bad index with a neutral value, 0 for the tag and -1 for the file size, while
  // CopyToLXBitmap throws.
  EXPECT_EQ(f.view.ImageTag(99), 0);
  EXPECT_EQ(f.view.ImageFileSize(-1), -1);
  TLXBitmap out;
  EXPECT_THROW(f.view.CopyToLXBitmap(99, out), ELXException);
}

TEST(Entries, SetImageRectClampsItsCorners) {
  Fixture f;
  f.Add(1);
  TLXBitmap src(10, 10, lx24RGB);
  // The corners are inclusive and clamped to the 10 x 10 source: (-5, -5) becomes (0, 0) and x 50
  // becomes 9. Columns 0 to 9 and rows 0 to 3 remain, which is 10 x 4.
  f.view.SetImageRect(0, src, -5, -5, 50, 3);
  EXPECT_EQ(f.view.ImageWidth(0), 10);
  EXPECT_EQ(f.view.ImageHeight(0), 4);
  f.view.SetImageRect(0, src, 6, 6, 2, 2);  // empty: ignored
  EXPECT_EQ(f.view.ImageHeight(0), 4);
}

TEST(Entries, LocksNeverGoBelowZeroAndTheLastUnlockRelaysOut) {
  Fixture f;
  // An unlock without a lock must leave the count at 0. If it went to -1, the two locks below
  // would bring it only to 1, and the first unlock would return 0 instead of 1.
  EXPECT_EQ(f.view.UnlockUpdate(), 0);
  f.view.LockUpdate();
  f.view.LockUpdate();
  const int passes = f.view.LayoutPasses();
  f.Add(5);
  // Five appends under the lock cause no layout pass. The work is put off until the count is back
  // at 0, and the unlock to 1 does not trigger it either.
  EXPECT_EQ(f.view.LayoutPasses(), passes);
  EXPECT_EQ(f.view.UnlockUpdate(), 1);
  EXPECT_EQ(f.view.LayoutPasses(), passes);
  EXPECT_EQ(f.view.UnlockUpdate(), 0);
  EXPECT_GT(f.view.LayoutPasses(), passes);
  // The fifth entry is in the second row, so the delayed pass has placed the entries added under
  // the lock.
  EXPECT_EQ(f.view.ImageRow(4), 1);
}

TEST(Entries, ChangeNotificationsAndClear) {
  Fixture f;
  int changed = 0, added = 0, destroyed = 0;
  f.view.OnChanged = [&](TLXCustomMView*) { ++changed; };
  f.view.OnImageAdded = [&](TLXCustomMView*, int) { ++added; };
  f.view.OnDestroyImage = [&](TLXCustomMView*, int) { ++destroyed; };
  f.Add(3);
  EXPECT_EQ(added, 3);
  // The number of change events for one append is left open, so only a lower bound is checked,
  // while added and destroyed must match the entries one for one.
  EXPECT_GE(changed, 3);
  f.view.Clear();
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(f.view.ImageCount(), 0);
  EXPECT_EQ(f.view.SelectedImage(), -1);
  EXPECT_EQ(f.view.FilenameToIndex(""), -1);
}

TEST(Entries, SavesThroughTheEngineAndNamesTheFileType) {
  Fixture f;
  TLXBitmap b(30, 20, lx24RGB);
  // Each row gets its own grey, up to 19 * 10 = 190, which still fits in a byte.
  for (int y = 0; y < 20; ++y) std::memset(b.GetScanline(y), y * 10, (size_t)b.RowLen());
  const int i = f.view.AppendImage(b);
  const std::string path = std::string(LUMIVEX_BINARY_DIR) + "/mview_saved.bmp";
  // The rest of the test loads this file again, so a failed save ends it here.
  ASSERT_TRUE(f.view.GetImageToFile(i, path));
  const int j = f.view.AppendImage(path);
  EXPECT_EQ(f.view.ImageWidth(j), 30);
  EXPECT_EQ(f.view.ImageHeight(j), 20);
  EXPECT_FALSE(f.view.ImageFileType(j).empty());
  EXPECT_EQ(f.view.ImageGetDisplayText(j, lxdtFileType), f.view.ImageFileType(j));
  EXPECT_EQ(f.view.ImageType(j), lxftSupportedImage);
  f.view.SetImageFileName(0, "/x/notes.txt");
  f.view.ClearImageCache(0);
  // After the new name and the cleared cache, nothing of the earlier picture may still be reported
  // as the file type.
  EXPECT_EQ(f.view.ImageFileType(0), "");
  std::remove(path.c_str());
}

TEST(Entries, RemoveBlankPagesWalksFromTheChosenEnd) {
  // 'w' white, 'b' almost white (a 2 % mark), 't' text (a third dark).
  struct Case { const char* pages; double tolerance; bool complete, leftToRight; const char* left; int removed; };
  // Without complete, pages go from the chosen end until the first one that is not blank: "wwtw"
  // loses two from the left but one from the right, and "twwt" loses none. With complete, the
  // blank pages between the others go too. The 2 % mark on 'b' is under the tolerance 0.05 but
  // over 0.01, so 'b' goes in one case and stays in the other.
  const Case cases[] = {
      {"wwtw", 0.05, false, true, "tw", 2},
      {"wwtw", 0.05, false, false, "wwt", 1},
      {"wtwbt", 0.05, true, true, "tt", 3},
      {"wtwbt", 0.01, true, false, "tbt", 2},
      {"twwt", 0.05, false, true, "twwt", 0},
      {"", 0.1, true, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    Fixture f;
    for (const char* p = c.pages; *p; ++p) {
      TLXBitmap b(50, 50, lx24RGB);
      b.Fill(TRGBA{255, 255, 255, 255});
      // Of 50 rows, 17 black ones make 34 % and one makes 2 %. A row is 50 pixels of 3 bytes,
      // hence the 150 below.
      const int dark = *p == 't' ? 17 : *p == 'b' ? 1 : 0;  // rows of black
      for (int y = 0; y < dark; ++y) std::memset(b.GetScanline(y), 0, 150);
      const int i = f.view.AppendImage(b);
      // The page letter travels with the entry as its tag, so the remaining pages can be read back
      // as a string.
      f.view.SetImageTag(i, *p);
    }
    f.view.SetSelectedImage(f.view.ImageCount() - 1);
    EXPECT_EQ(f.view.RemoveBlankPages(c.tolerance, c.complete, c.leftToRight), c.removed);
    std::string left;
    for (int i = 0; i < f.view.ImageCount(); ++i) left += char(f.view.ImageTag(i));
    EXPECT_EQ(left, c.left);
    // The last page was selected before the removal, so its index may now be too high. With no
    // pages the count is 0 and the selection has to be negative.
    EXPECT_LT(f.view.SelectedImage(), f.view.ImageCount());
  }
}

TEST(Entries, ThumbStoreReducesWithTheResampleFilter) {
  // One-pixel stripes: the built-in reduction averages them to grey, a nearest-pixel filter
  // keeps pure black or white.
  struct Case { TResampleFilter filter; bool grey; };
  for (const Case c : {Case{rfNone, true}, Case{rfNearest, false}}) {
    SCOPED_TRACE(c.filter);
    Fixture f;
    f.view.SetStoreType(lxtThumb);
    f.view.ThumbnailResampleFilter = c.filter;
    TLXBitmap src(400, 400, lx8g);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) ((uint8_t*)src.GetScanline(y))[x] = (x & 1) ? 255 : 0;
    const int i = f.view.AppendImage(src);
    TLXBitmap* b = f.view.GetTLXBitmap(i, false);
    ASSERT_NE(b, nullptr);
    EXPECT_LT(b->Width(), 400);
    EXPECT_EQ(b->PixelFormat(), lx24RGB);
    // The middle pixel of the middle row is read at 3 bytes a pixel, as the stored copy is 24-bit
    // although the source was 8-bit. One channel is enough because the source is grey.
    const uint8_t v = ((uint8_t*)b->GetScanline(b->Height() / 2))[(b->Width() / 2) * 3];
    // The mean of 0 and 255 is 127.5, and the margin of 20 allows for uneven weights when the
    // stripes do not divide evenly into the target pixels.
    if (c.grey) EXPECT_NEAR(v, 128, 20);
    else EXPECT_TRUE(v == 0 || v == 255) << int(v);
    f.view.ReleaseBitmap(i, false);
  }
}

TEST(Entries, FilteredThumbStoreGreysWhatIsTransparent) {
  Fixture f;
  f.view.SetStoreType(lxtThumb);
  f.view.ThumbnailResampleFilter = rfNearest;
  TLXBitmap src(400, 400, lx24RGB);
  src.Fill(TRGBA{0, 0, 255, 255});  // B, G, R, A: red
  TLXBitmap* a = src.AlphaChannel();
  // The upper half is transparent and the lower half opaque, so one picture shows both treatments.
  for (int y = 0; y < 400; ++y) std::memset(a->GetScanline(y), y < 200 ? 0 : 255, 400);
  const int i = f.view.AppendImage(src);
  TLXBitmap* b = f.view.GetTLXBitmap(i, false);
  ASSERT_NE(b, nullptr);
  ASSERT_LT(b->Height(), 400);
  // Rows are read one at a time: a row pointer is good until the next row is asked for.
  auto pixel = [](TLXBitmap& bmp, int y) {
    const uint8_t* p = (const uint8_t*)bmp.GetScanline(y);
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // Row 2 comes from the transparent half and the third row from the bottom out of the opaque
  // half, both well away from the border between them.
  EXPECT_EQ(pixel(*b, 2), (std::vector<int>{128, 128, 128}));
  EXPECT_EQ(pixel(*b, b->Height() - 3), (std::vector<int>{0, 0, 255}));  // the opaque part keeps its red
  ASSERT_NE(b->AlphaChannelOpt(), nullptr);
  // Greying changes only the colour: the stored copy still has an alpha channel, and it is still 0
  // here.
  EXPECT_EQ(((const uint8_t*)b->AlphaChannelOpt()->GetScanline(2))[0], 0);
  f.view.ReleaseBitmap(i, false);
  // The caller's picture is not changed.
  EXPECT_EQ(pixel(src, 2), (std::vector<int>{0, 0, 255}));
}
