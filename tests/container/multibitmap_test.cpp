/*
 * Checks a list of images in which an entry has pixels, parameters, a tag and a file name. Tests
 * build their own lists, edit them, and read the entries back by index to see that the parts of an
 * entry stay together. For an index outside the list, the getters tested give a neutral value (0,
 * -1, an empty name or null), while copying pixels out throws. Other tests cover lending bitmaps,
 * change notices, a mode in which a callback supplies the images, and entries loaded from files or
 * streams.
 */
#include "io/lumivex_io.h"
#include <filesystem>
#include <cstring>
#include "model/container/multibitmap.h"
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TLXBitmap> solidPtr(int w, int h, TColor c) {
  auto b = std::make_unique<TLXBitmap>();
  b->Allocate(w, h, lx24RGB, c);
  return b;
}

TEST(MultiBitmap, InsertPastTheEndAppends) {
  TLXMultiBitmap mb;
  for (int i = 0; i < 3; ++i) mb.AppendImage(4, 4, lx24RGB);
  // Index 99 in a list of three lands at index 3, and the former last entry stays at 2.
  mb.InsertImage(99);
  EXPECT_EQ(mb.Count(), 4);
  EXPECT_EQ(mb.ImageWidth(3), 0);  // the new entry has no pixels
  EXPECT_EQ(mb.ImageWidth(2), 4);
}

TEST(MultiBitmap, NewParametersInheritTheCompressionOfTheEntryBefore) {
  TLXMultiBitmap mb;
  for (int i = 0; i < 6; ++i) mb.AppendImage();
  // Entry 5 already exists when entry 4 changes, so the quality has to be taken over after the
  // append. Reading Params(5) before this line would test something else.
  mb.Params(4)->JPEG_Quality = 37;
  EXPECT_EQ(mb.Params(5)->JPEG_Quality, 37);
  EXPECT_EQ(mb.Params(6), nullptr);
  EXPECT_EQ(mb.Params(-1), nullptr);
}

TEST(MultiBitmap, InvalidIndexesAreIgnoredOrNeutral) {
  TLXMultiBitmap mb;
  mb.AppendImage();
  mb.SetImageTag(5, 3);
  EXPECT_EQ(mb.ImageTag(5), -1);
  EXPECT_EQ(mb.ImageFileName(-1), "");
  EXPECT_EQ(mb.ImageWidth(7), 0);
  EXPECT_EQ(mb.GetTLXBitmap(3), nullptr);
  TLXBitmap out;
  EXPECT_THROW(mb.CopyToLXBitmap(3, out), ELXException);
  EXPECT_THROW(mb.CopyToLXBitmap(0, out), ELXException);  // no pixels: "Bitmap is unavailable"
}

TEST(MultiBitmap, DelayTimeComesFromTheParametersWhenTheyHaveOne) {
  TLXMultiBitmap mb;
  mb.AppendImage();
  mb.SetImageDelayTime(0, 66.6);
  EXPECT_DOUBLE_EQ(mb.ImageDelayTime(0), 66.6);  // no format: the parameters hold no delay
  // The same call now gives another result because the file type decides where the delay is kept:
  // 66.6 becomes 67 whole milliseconds.
  mb.Params(0)->FileType = 15;                  // AVI keeps its delay in milliseconds
  mb.SetImageDelayTime(0, 66.6);
  EXPECT_DOUBLE_EQ(mb.ImageDelayTime(0), 67);
}

TEST(MultiBitmap, AppendSplitWalksTheGridRowByRow) {
  TLXBitmap grid(300, 200, lx24RGB);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      auto* p = static_cast<uint8_t*>(grid.GetScanline(y)) + x * 3;
      // Cells are numbered from left to right, then down: x = 250, y = 150 gives 2 + 3 * 1 = 5,
      // the last of the six.
      p[0] = uint8_t(x / 100 + 3 * (y / 100));  // cell number in the blue channel
    }
  TLXMultiBitmap mb;
  EXPECT_EQ(mb.AppendSplit(grid, 100, 100), 6);
  ASSERT_EQ(mb.Count(), 6);
  for (int i = 0; i < 6; ++i) {
    TLXBitmap out;
    mb.CopyToLXBitmap(i, out);
    EXPECT_EQ(out.Width(), 100);
    // Byte 150 is the blue byte of pixel 50, so this samples the middle of the cell, where its
    // number was written.
    EXPECT_EQ(static_cast<uint8_t*>(out.GetScanline(50))[150], i);
  }
  TLXMultiBitmap few;
  // The limit of 4 stops the walk after the first row of three cells and one cell of the second.
  EXPECT_EQ(few.AppendSplit(grid, 100, 100, 4), 4);
}

TEST(MultiBitmap, RemoveBlankPagesTrimsOneEndUnlessComplete) {
  auto make = [] {
    auto mb = std::make_unique<TLXMultiBitmap>();
    for (int i = 0; i < 4; ++i) {
      auto pagePtr = solidPtr(60, 80, clWhite);
      TLXBitmap& page = *pagePtr;
      // Pixels 10 to 39 of rows 10 to 39 turn black: 900 of 4800, or 18.75 percent, well above the
      // 0.05 passed below.
      if (i == 2)  // a page of text: a third of it dark
        for (int y = 10; y < 40; ++y) std::memset(static_cast<uint8_t*>(page.GetScanline(y)) + 30, 0, 90);
      mb->AppendImage(page);
      // The tag records the original position, which tells the surviving pages apart after a
      // removal.
      mb->SetImageTag(i, i);
    }
    return mb;
  };
  auto mb = make();
  // The pages are blank, blank, text, blank. Trimming from the front removes two and stops at the
  // text page, so the last blank page stays.
  EXPECT_EQ(mb->RemoveBlankPages(0.05, false, true), 2);
  ASSERT_EQ(mb->Count(), 2);
  EXPECT_EQ(mb->ImageTag(0), 2);
  auto all = make();
  // With the second argument true, blank pages go wherever they are, including the one behind the
  // text.
  EXPECT_EQ(all->RemoveBlankPages(0.05, true, true), 3);
  auto back = make();
  // From the back only page 3 goes, since the text page stops the trimming.
  EXPECT_EQ(back->RemoveBlankPages(0.05, false, false), 1);
}

TEST(MultiBitmap, RemoveDuplicatesAndEquals) {
  TLXMultiBitmap mb, other;
  auto ap = solidPtr(5, 5, 0x0000FF), bp = solidPtr(5, 5, 0x00FF00);
  TLXBitmap &a = *ap, &b = *bp;
  mb.AppendImage(a);
  mb.AppendImage(b);
  mb.AppendImage(a);
  other.AppendImage(a);
  other.AppendImage(b);
  EXPECT_FALSE(mb.Equals(other));
  // Of a, b, a the later copy goes. The first a keeps its place, so b is still at index 1 below.
  EXPECT_EQ(mb.RemoveDuplicates(), 1);
  EXPECT_TRUE(mb.Equals(other));
  EXPECT_EQ(mb.IndexOf(b), 1);
}

TEST(MultiBitmap, MoveAndSwapCarryTheParameters) {
  TLXMultiBitmap mb;
  for (int i = 0; i < 4; ++i) {
    mb.AppendImage(2, 2, lx8g);
    mb.Params(i)->JPEG_Quality = 10 + i;
    mb.SetImageTag(i, i);
  }
  // The tags go from 0, 1, 2, 3 to 1, 2, 3, 0, and the swap below makes them 2, 1, 3, 0. The
  // quality is 10 plus the tag, which shows whether the parameters moved along.
  mb.MoveImage(0, 99);  // past the end: to the end
  EXPECT_EQ(mb.ImageTag(3), 0);
  EXPECT_EQ(mb.Params(3)->JPEG_Quality, 10);
  mb.SwapImages(0, 1);
  EXPECT_EQ(mb.ImageTag(0), 2);
  EXPECT_EQ(mb.Params(0)->JPEG_Quality, 12);
  mb.MoveImage(-1, 2);  // ignored
  EXPECT_EQ(mb.ImageTag(0), 2);
}

TEST(MultiBitmap, BorrowingSharesTheBitmapAndDeletingKeepsItAlive) {
  TLXMultiBitmap mb;
  auto ap = solidPtr(8, 8, 0x102030);
  TLXBitmap& a = *ap;
  mb.AppendImage(a);
  TLXBitmap* b1 = mb.GetTLXBitmap(0);
  TLXBitmap* b2 = mb.GetTLXBitmap(0);
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(b1, b2);
  b1->Fill(0x00FFFFFF);
  // Two releases pair with the two borrows. The white fill has to survive although the second
  // release passes false.
  mb.ReleaseBitmap(0, true);
  mb.ReleaseBitmap(0, false);
  TLXBitmap out;
  mb.CopyToLXBitmap(0, out);
  EXPECT_EQ(out.GetPixelRGB(1, 1).g, 255);

  TLXBitmap* lent = mb.GetTLXBitmap(0);
  // The entry is deleted while its bitmap is still lent, so deleting must not free the bitmap
  // under the borrower.
  mb.DeleteImage(0);
  lent->Fill(0);  // still the borrower's to use
  EXPECT_EQ(mb.Count(), 0);
}

TEST(MultiBitmap, ChangesAreNotifiedAndBatched) {
  TLXMultiBitmap mb;
  std::vector<int> seen;
  mb.OnChanged = [&](TLXCustomMultiBitmap*, int idx) { seen.push_back(idx); };
  mb.AppendImage(3, 3, lx8g);
  EXPECT_TRUE(mb.Modified());
  EXPECT_FALSE(seen.empty());
  mb.SetModified(false);
  EXPECT_FALSE(mb.Modified());
  mb.LockUpdate();
  mb.LockUpdate();
  // Locks nest, and unlocking returns the depth that remains: two locks give 1, then 0.
  EXPECT_EQ(mb.UnlockUpdate(), 1);
  EXPECT_EQ(mb.UnlockUpdate(), 0);
  EXPECT_EQ(mb.UnlockUpdate(), 0);  // never below 0
}

TEST(MultiBitmap, VirtualModeAsksTheOwnerForEverything) {
  TLXMultiBitmap mb;
  // The callback must set w and h on each call, but b and p can be null when only the size is
  // wanted, hence the checks. Sizes and qualities depend on idx, so an answer for the wrong entry
  // shows up: index 2 is 12 wide with quality 52.
  mb.OnGetVirtual = [](TLXCustomMultiBitmap*, int idx, TIOParams* p, TLXBitmap* b, int& w, int& h) {
    w = 10 + idx;
    h = 20;
    if (b) b->Allocate(w, h, lx8g, idx);
    if (p) p->JPEG_Quality = 50 + idx;
  };
  mb.SetIsVirtual(true);
  mb.SetVirtualCount(3);
  EXPECT_EQ(mb.Count(), 3);
  EXPECT_EQ(mb.ImageWidth(2), 12);
  TLXBitmap* b = mb.GetTLXBitmap(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 11);
  mb.ReleaseBitmap(1, false);
  EXPECT_EQ(mb.Params(2)->JPEG_Quality, 52);
  // Removing duplicates and moving work on stored entries, so they throw in this mode, whereas
  // InsertImage is accepted and raises the count from 3 to 4.
  EXPECT_THROW(mb.RemoveDuplicates(), ELXException);
  EXPECT_THROW(mb.MoveImage(0, 1), ELXException);
  mb.InsertImage(0);
  EXPECT_EQ(mb.Count(), 4);
}

TEST(MultiBitmap, ClearEmptiesEverything) {
  TLXMultiBitmap mb;
  mb.AppendImage(4, 4, lx24RGB);
  mb.AppendImage(4, 4, lx24RGB);
  mb.Clear();
  EXPECT_EQ(mb.Count(), 0);
  // Parameters and pixels sit in lists of their own, and both must be emptied along with the
  // entries.
  EXPECT_EQ(mb.ParamsList().Count(), 0);
  EXPECT_EQ(mb.ImageList().GetImageCount(), 0);
}

}  // namespace

namespace {

// Entries made from files: loaded through the single-image engine, and on demand from "name::n".
TEST(MultiBitmap, FileEntriesLoadAndNamedFramesLoadOnDemand) {
  const std::string dir = LUMIVEX_BINARY_DIR "/container_files";
  std::filesystem::create_directories(dir);
  TLXBitmap b(7, 5, lx24RGB);
  b.Fill(0x3050A0);
  TLumivexIO io(b);
  ASSERT_TRUE(io.SaveToFile(dir + "/one.bmp"));

  TLXMultiBitmap mb;
  // Appending returns the new entry's index, or -1 when the file can't be loaded.
  EXPECT_EQ(mb.AppendImage(dir + "/one.bmp"), 0);
  EXPECT_EQ(mb.ImageFileName(0), dir + "/one.bmp");
  EXPECT_EQ(mb.ImageWidth(0), 7);
  EXPECT_EQ(mb.AppendImage(dir + "/missing.bmp"), -1);
  EXPECT_EQ(mb.Count(), 1);  // no half-made entry

  mb.AppendImage();
  // The part after "::" picks the frame. Setting the name only marks the entry; the size query
  // below triggers the load, and the name then reads back without that part.
  mb.SetImageFileName(1, dir + "/one.bmp::0");
  EXPECT_TRUE(mb.ImageInfo(1)->OnDemand);
  EXPECT_EQ(mb.ImageHeight(1), 5);  // loaded when first looked at
  EXPECT_EQ(mb.ImageFileName(1), dir + "/one.bmp");

  TLXMemoryStream out;
  ASSERT_TRUE(mb.GetImageToStream(0, out, fmtBMP));
  // Loading starts at the current position, so the stream has to be rewound after the write.
  out.SetPosition(0);
  EXPECT_EQ(mb.AppendImage(out, fmtBMP), 2);
  EXPECT_EQ(mb.ImageHash(2), mb.ImageHash(0));
}

}  // namespace

namespace {

TEST(MultiBitmap, PixelOperationsChangeTheStoredImage) {
  TLXMultiBitmap mb;
  mb.AppendImage(40, 20, lx24RGB);
  mb.AppendImage(10, 10, lx8g);
  // A quarter turn makes 40x20 into 20x40, and halving then gives 10x20. Entry 1 goes from 10x10
  // to 5x5.
  mb.Rotate(0, 90);
  EXPECT_EQ(mb.ImageWidth(0), 20);
  EXPECT_EQ(mb.ImageHeight(0), 40);
  mb.ResampleAll(0.5, rfFastLinear);
  EXPECT_EQ(mb.ImageWidth(0), 10);
  EXPECT_EQ(mb.ImageWidth(1), 5);
  // A width of -1 is worked out from the height to keep the proportions: 5x5 at height 50 becomes
  // 50x50.
  mb.Resample(1, -1, 50, rfBicubic);
  EXPECT_EQ(mb.ImageHeight(1), 50);
  EXPECT_EQ(mb.ImageWidth(1), 50);
  mb.AppendImage();
  EXPECT_THROW(mb.Flip(2, fdHorizontal), ELXException);  // no pixels
}

}  // namespace
