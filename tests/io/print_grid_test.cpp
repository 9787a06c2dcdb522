// The printing grid: page counts, cell geometry, contact sheets on bitmaps and in files.
#include "io/lumivex_mio.h"
#include "../common/run_tool.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Lays out numbered images in a grid and checks the arithmetic, the drawn pages and the written
// files. ColorOf gives image i a colour computed from its index and Fill appends solid images in
// those colours, so the colour at the centre of a cell tells which image was placed there.
// LXPrintGridCell serves both as a subject of the tests and as the way to find the pixels to
// sample, so an error in cell geometry can also show up in the page tests.
TColor ColorOf(int i) { return TColor((i * 37 % 256) | ((i * 91 % 256) << 8) | ((200 - i * 3 % 200) << 16)); }
void Fill(TLumivexMIO& mio, int n, int w = 60, int h = 40) {
  for (int i = 0; i < n; ++i) {
    TLXBitmap b(w, h, lx24RGB, double(ColorOf(i)));
    mio.LXMBitmap()->AppendImage(b);
  }
}
// The tolerance applies to each channel separately.
bool Near(TRGB a, TColor c, int tol = 2) {
  const TRGB b = LXColorToRGB(c);
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
std::string TempDir() {
  const fs::path p = fs::temp_directory_path() / ("lxprint" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(p);
  return p.string();
}
}  // namespace

TEST(PrintGrid, PageCountIsTheCeilingOfImagesPerPage) {
  const struct { int n, c, r, pages; } cases[] = {
      {0, 6, 4, 0}, {1, 6, 4, 1}, {24, 6, 4, 1}, {25, 6, 4, 2}, {40, 6, 6, 2}, {72, 6, 6, 2}, {73, 6, 6, 3}, {5, 0, 4, 0},
  };
  // 24 images fill a 6 x 4 page exactly and 25 need a second one. No images, or a grid with no
  // columns, gives 0 pages instead of a division by zero.
  for (const auto& c : cases) EXPECT_EQ(LXPrintGridPageCount(c.n, c.c, c.r), c.pages) << c.n << " " << c.c << "x" << c.r;
}

TEST(PrintGrid, CellsSplitThePageBetweenMarginsAndSpacing) {
  TLXPrintGridOptions o;
  o.Columns = 2;
  o.Rows = 2;
  o.HorizSpace = o.VertSpace = 10;
  o.LeftMargin = o.TopMargin = o.RightMargin = o.BottomMargin = 5;
  // Cell 3 is the second column of the second row. Its width is (100 - 5 - 5 - 10) / 2 = 40 and x
  // is 5 + 40 + 10 = 55; the height is (80 - 20) / 2 = 30 and y is 45.
  const TLXPrintRect c3 = LXPrintGridCell(o, 100, 80, 3);
  EXPECT_DOUBLE_EQ(c3.x, 55);
  EXPECT_DOUBLE_EQ(c3.y, 45);
  EXPECT_DOUBLE_EQ(c3.w, 40);
  EXPECT_DOUBLE_EQ(c3.h, 30);
  // A heading takes its height off the cells only when there is one.
  o.Heading = "Sheet";
  o.HeadingHeight = 10;
  // The 10 units are shared by two rows, so each loses 5, while the first row starts 10 lower.
  EXPECT_DOUBLE_EQ(LXPrintGridCell(o, 100, 80, 0).h, 25);
  EXPECT_DOUBLE_EQ(LXPrintGridCell(o, 100, 80, 0).y, 15);
  // Negative spacing counts as none.
  o.Heading.clear();
  o.HorizSpace = -50;
  // With the spacing taken as 0 the width is (100 - 10) / 2 = 45.
  EXPECT_DOUBLE_EQ(LXPrintGridCell(o, 100, 80, 1).w, 45);
  // The image is scaled by one half to 100 x 50 and centred, leaving 25 above it.
  const TLXPrintRect fit = LXFitRect({0, 0, 100, 100}, 200, 100);
  EXPECT_DOUBLE_EQ(fit.w, 100);
  EXPECT_DOUBLE_EQ(fit.h, 50);
  EXPECT_DOUBLE_EQ(fit.y, 25);
}

TEST(PrintGrid, ContactSheetPagesHoldTheirImagesInOrder) {
  TLumivexMIO mio;
  Fill(mio, 40);
  TLXBitmap page;
  TLXPrintGridOptions o;
  o.Columns = o.Rows = 6;
  o.HorizSpace = o.VertSpace = 6;
  o.LeftMargin = o.RightMargin = o.TopMargin = o.BottomMargin = 12;
  o.CellBorder = true;
  o.ShowText = false;
  o.BackgroundColor = clWhite;
  // The last argument picks the page, from 0, while the result is the page count of the whole job:
  // 40 images at 36 a page make 2.
  ASSERT_EQ(mio.PrintImagesToBitmap(page, 800, 600, o, false, 0), 2);
  ASSERT_EQ(page.Width(), 800);
  ASSERT_EQ(page.PixelFormat(), lx24RGB);
  for (int k : {0, 7, 35}) {
    const TLXPrintRect c = LXPrintGridCell(o, 800, 600, k);
    EXPECT_TRUE(Near(page.GetPixelRGB(int(c.x + c.w / 2), int(c.y + c.h / 2)), ColorOf(k))) << k;
  }
  // The cell border lies one pixel outside the cell.
  const TLXPrintRect c0 = LXPrintGridCell(o, 800, 600, 0);
  EXPECT_TRUE(Near(page.GetPixelRGB(int(c0.x) - 1, int(c0.y + 5)), clBlack));
  // This point lies in the 12-pixel margin, where only the background shows.
  EXPECT_TRUE(Near(page.GetPixelRGB(3, 3), clWhite));
  ASSERT_EQ(mio.PrintImagesToBitmap(page, 800, 600, o, false, 1), 2);
  const TLXPrintRect c = LXPrintGridCell(o, 800, 600, 0);
  // Page 1 starts with index 36, right after the 36 images of page 0.
  EXPECT_TRUE(Near(page.GetPixelRGB(int(c.x + c.w / 2), int(c.y + c.h / 2)), ColorOf(36)));
  const TLXPrintRect empty = LXPrintGridCell(o, 800, 600, 5);  // image 41 does not exist
  EXPECT_TRUE(Near(page.GetPixelRGB(int(empty.x + empty.w / 2), int(empty.y + empty.h / 2)), clWhite));
  // The drop shadow darkens the page below-right of an image, on the page's colour.
  o.DropShadow = true;
  // The border goes off so that its black pixels are not counted as shadow.
  o.CellBorder = false;
  mio.PrintImagesToBitmap(page, 800, 600, o, false, 0);
  int dark = 0;
  for (int y = int(c0.y); y < int(c0.y + c0.h); ++y)
    for (int x = int(c0.x); x < int(c0.x + c0.w); ++x) {
      const TRGB p = page.GetPixelRGB(x, y);
      // The image itself is blue 200 and fails the limit of 160; the wide tolerance also leaves
      // out pixels close to its colour.
      dark += p.r < 160 && p.g < 160 && p.b < 160 && !Near(p, ColorOf(0), 40);
    }
  EXPECT_GT(dark, 20);
  // Nothing to print, or an absurd page size.
  TLumivexMIO none;
  EXPECT_EQ(none.PrintImagesToBitmap(page, 800, 600, o, false, 0), 0);
  EXPECT_EQ(mio.PrintImagesToBitmap(page, 0, 600, o, false, 0), 0);
  EXPECT_TRUE(mio.Aborting());
  // 2 to the power of 20 on each side would be 2 to the power of 40 pixels.
  EXPECT_EQ(mio.PrintImagesToBitmap(page, 1 << 20, 1 << 20, o, false, 0), 0);
}

TEST(PrintGrid, ContactSheetFilesGetPageSuffixes) {
  const std::string dir = TempDir();
  const struct { int images, cols, rows; std::vector<std::string> files; } cases[] = {
      {40, 6, 6, {"ContactSheet.jpg", "ContactSheet_2.jpg"}},
      {25, 3, 3, {"sheet.jpg", "sheet_2.jpg", "sheet_3.jpg"}},
  };
  for (const auto& c : cases) {
    TLumivexMIO mio;
    Fill(mio, c.images);
    const std::string target = dir + "/" + c.files[0];
    const int written = mio.PrintImagesToFile(target, 80, 800, 800, c.cols, c.rows, 6, 6, false, 12, 12, false, true,
                                              true, clWhite, clBlack, "", 5, clBlack, -1, false);
    EXPECT_EQ(written, int(c.files.size())) << mio.LastError();
    for (const auto& f : c.files) {
      ToolRun r = RunTool("identify -format '%m %w %h' '" + dir + "/" + f + "'");
      EXPECT_EQ(r.out, "JPEG 800 800") << f;
    }
    // The page after the last must not exist, which catches an extra empty sheet.
    const std::string next = TLumivexMIO::PrintPageFileName(target, int(c.files.size()) + 1);
    EXPECT_FALSE(fs::exists(next)) << next;
  }
  // The dot in the folder name is no extension, so the suffix goes at the end; in the next case
  // only the last dot counts.
  EXPECT_EQ(TLumivexMIO::PrintPageFileName("/a.b/sheet", 2), "/a.b/sheet_2");
  EXPECT_EQ(TLumivexMIO::PrintPageFileName("/a/s.x.jpg", 12), "/a/s.x_12.jpg");
  // One page only.
  TLumivexMIO mio;
  Fill(mio, 40);
  // The argument 1 before the last selects a single page, and its file gets no suffix.
  EXPECT_EQ(mio.PrintImagesToFile(dir + "/one.jpg", 80, 300, 200, 6, 6, 6, 6, false, 12, 12, false, false, false,
                                  clWhite, clBlack, "", 5, clBlack, 1, false), 1);
  EXPECT_TRUE(fs::exists(dir + "/one.jpg"));
  EXPECT_FALSE(fs::exists(dir + "/one_2.jpg"));
  fs::remove_all(dir);
}
