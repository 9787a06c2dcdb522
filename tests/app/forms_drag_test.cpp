// Copying thumbnails between two views at the inserting point, reordering inside one view, and
// giving the main view the new order by moving its own entries.
#include "forms_test_util.h"

#include "app/forms/drag_and_drop_form.h"
#include "app/forms/inserting_point_form.h"

#include <QPushButton>

using SizeList = std::vector<std::pair<int, int>>;

TEST_F(AppTest, InsertingPointCopiesTheMultiSelectionInItsOrder) {
  auto main = MakeFilledView({{10, 11}, {12, 13}, {14, 15}, {16, 17}, {18, 19}});
  TFormInsertingPoint f;
  EXPECT_EQ(f.windowTitle(), QString("InsertingPoint- Drag and Drop Between LumivexMViews"));
  f.show();
  LXCopyImagesInto(main->MView(), f.LumivexMView1->MView(), false);
  TLumivexMView& src = f.LumivexMView1->MView();
  TLumivexMView& dst = f.LumivexMView2->MView();
  EXPECT_TRUE(src.EnableMultiSelect);
  EXPECT_EQ(Sizes(src), Sizes(main->MView()));
  src.SetMultiSelectedImages({3, 0, 2});
  f.Copy1->click();
  EXPECT_EQ(Sizes(dst), (SizeList{{16, 17}, {10, 11}, {14, 15}}));
  // Into a filled destination: at the inserting point for (0, 0), before what is there.
  src.SetMultiSelectedImages({4});
  EXPECT_EQ(f.CopyTo(0, 0), 1);
  EXPECT_EQ(Sizes(dst).front(), (std::pair<int, int>{18, 19}));
  EXPECT_EQ(dst.ImageCount(), 4);
  // A drop past the last image appends.
  src.SetMultiSelectedImages({1});
  f.CopyTo(5, 10000);
  EXPECT_EQ(Sizes(dst).back(), (std::pair<int, int>{12, 13}));
  // The main view is untouched, and "Clear" empties the destination only.
  EXPECT_EQ(main->MView().ImageCount(), 5);
  f.Clear1->click();
  EXPECT_EQ(dst.ImageCount(), 0);
  EXPECT_EQ(src.ImageCount(), 5);
  // With nothing multi-selected the selected image is copied; with nothing selected, nothing.
  src.SetSelectedImage(2);
  EXPECT_EQ(f.CopyTo(0, 0), 1);
  src.SetSelectedImage(-1);
  EXPECT_EQ(f.CopyTo(0, 0), 0);
}

TEST_F(AppTest, DragAndDropReordersAndTheMainViewFollowsByMoves) {
  auto main = MakeFilledView({{10, 11}, {12, 13}, {14, 15}, {16, 17}});
  TLumivexMView& m = main->MView();
  for (int k = 0; k < 4; ++k) {
    m.SetImageFileName(k, "/pictures/p" + std::to_string(k) + ".png");
    m.SetImageBottomText(k, "caption " + std::to_string(k));
    m.LXMBitmap().Params(k)->Filename = "/pictures/p" + std::to_string(k) + ".png";
  }
  TFormDragAndDrop f;
  EXPECT_EQ(f.windowTitle(), QString("Drag & Drop"));
  f.show();
  f.LoadFrom(m);
  TLumivexMView& v = f.LumivexMView1->MView();
  EXPECT_EQ(v.LXMBitmap().Params(2)->Filename, "/pictures/p2.png");
  QApplication::processEvents();
  EXPECT_EQ(f.ResultOrder(), (std::vector<int>{0, 1, 2, 3}));
  // The last image dropped at the top.
  v.SetSelectedImage(3);
  v.SetViewXY(0, 0);  // selecting scrolled the last image into view
  f.DropAt(0, 0);
  EXPECT_EQ(f.ResultOrder(), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(Sizes(v).front(), (std::pair<int, int>{16, 17}));

  // Dropped between two images it lands between them, forward and backward.
  v.SetSelectedImage(0);  // original 3
  v.SetViewXY(0, 0);
  const int x3 = v.ImageX(3) - v.ViewX() + 2, y3 = v.ImageY(3) - v.ViewY() + 2;
  ASSERT_EQ(v.InsertingPoint(x3, y3), 3);
  f.DropAt(x3, y3);
  EXPECT_EQ(f.ResultOrder(), (std::vector<int>{0, 1, 3, 2}));
  v.SetSelectedImage(2);  // original 3 again
  v.SetViewXY(0, 0);
  f.DropAt(0, 0);
  EXPECT_EQ(f.ResultOrder(), (std::vector<int>{3, 0, 1, 2}));

  ASSERT_TRUE(LXApplyOrder(m, f.ResultOrder()));
  EXPECT_EQ(Sizes(m), (SizeList{{16, 17}, {10, 11}, {12, 13}, {14, 15}}));
  // Each entry kept its own name, caption and parameters.
  EXPECT_EQ(m.ImageFileName(0), "/pictures/p3.png");
  EXPECT_EQ(m.ImageBottomText(0), "caption 3");
  EXPECT_EQ(m.LXMBitmap().Params(0)->Filename, "/pictures/p3.png");
  EXPECT_EQ(m.ImageFileName(3), "/pictures/p2.png");

  // Orders that are no permutation of the view's indexes move nothing.
  for (const std::vector<int>& bad : {std::vector<int>{0, 1, 2}, {0, 1, 1, 2}, {0, 1, 2, 4}, {-1, 0, 1, 2}}) {
    EXPECT_FALSE(LXApplyOrder(m, bad));
    EXPECT_EQ(m.ImageFileName(0), "/pictures/p3.png");
  }
  // A full reversal.
  ASSERT_TRUE(LXApplyOrder(m, {3, 2, 1, 0}));
  EXPECT_EQ(m.ImageFileName(0), "/pictures/p2.png");
  EXPECT_EQ(m.ImageFileName(3), "/pictures/p3.png");
}

TEST_F(AppTest, DragAndDropMarkerLiesOnTheInsertingPoint) {
  auto main = MakeFilledView({{10, 11}, {12, 13}, {14, 15}});
  TFormDragAndDrop f;
  f.show();
  f.LoadFrom(main->MView());
  QApplication::processEvents();
  TLumivexMView& v = f.LumivexMView1->MView();
  const int x = v.ImageX(1) - v.ViewX() + 3, y = v.ImageY(1) - v.ViewY() + 3;
  const int at = v.InsertingPoint(x, y);
  ASSERT_GE(at, 0);
  ASSERT_LT(at, v.ImageCount());
  ASSERT_TRUE(f.DragOverAt(x, y));
  const int ix = v.ImageX(at) - v.ViewX(), iy = v.ImageY(at) - v.ViewY();
  EXPECT_EQ(f.Marker(), QLine(ix + 10, iy, ix + v.ThumbWidth() - 10, iy));
  // An empty view has nowhere to mark.
  v.Clear();
  EXPECT_FALSE(f.DragOverAt(x, y));
  EXPECT_TRUE(f.Marker().isNull());
}
