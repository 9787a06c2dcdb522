// The preview's editing services: selections drawn with the mouse, crop, undo, redo and
// rotate through the processor, and layers.
#include "app_test_env.h"

#include "model/bitmap.h"
#include "model/mask.h"
#include "pack/imageview.h"
#include "pack/proc.h"

#include <QSignalSpy>
#include <QTest>

namespace {
TRGB Px(int x, int y) { return TRGB{uint8_t(100 + x + 8 * y), uint8_t(20 * y + 60), uint8_t(20 * x + 60)}; }
void Fixture(TLumivexView& v) {
  TLXBitmap& b = v.IEBitmap();
  b.Allocate(8, 6, lx24RGB);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) b.SetPixels_lx24RGB(x, y, Px(x, y));
  v.Update();
}
bool Same(TRGB a, TRGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The view at 1000 %: image pixel (x, y) covers a 10 × 10 block of the viewport.
struct ShownView {
  TLumivexView v;
  ShownView() {
    v.resize(300, 260);
    v.show();
    Fixture(v);
    v.SetZoom(1000);
  }
  QPoint At(int x, int y) {
    const QSize vp = v.viewport()->size();
    return {(vp.width() - 80) / 2 + x * 10 + 5, (vp.height() - 60) / 2 + y * 10 + 5};
  }
  void Drag(QPoint a, QPoint b) {
    QTest::mousePress(v.viewport(), Qt::LeftButton, {}, a);
    QTest::mouseMove(v.viewport(), (a + b) / 2);
    QTest::mouseMove(v.viewport(), b);
    QTest::mouseRelease(v.viewport(), Qt::LeftButton, {}, b);
  }
};
}  // namespace

TEST_F(AppTest, RectangleDragCropUndoRedoRotateArePixelExact) {
  ShownView s;
  TLumivexView& v = s.v;
  EXPECT_EQ(v.ViewToImage(s.At(3, 2)), QPoint(3, 2));
  TLumivexProc proc(&v);
  proc.AutoUndo = false;
  proc.SetUndoLimit(99);
  const std::string original = v.IEBitmap().Hash();

  // Without a selection Crop does nothing.
  EXPECT_FALSE(proc.CropSel());
  EXPECT_EQ(v.IEBitmap().Hash(), original);

  v.SetMouseInteractGeneral(miSelect);
  QSignalSpy changed(&v, &TLumivexView::SelectionChanged);
  s.Drag(s.At(2, 1), s.At(5, 3));
  ASSERT_TRUE(v.HasSelection());
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(v.SelectionRect(), QRect(QPoint(2, 1), QPoint(5, 3)));

  proc.SaveUndoCaptioned("CropSel " + std::to_string(proc.UndoCount()));
  ASSERT_TRUE(proc.CropSel(false, clNone));
  v.Deselect();
  TLXBitmap& b = v.IEBitmap();
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(Same(b.GetPixelRGB(x, y), Px(x + 2, y + 1)));
  EXPECT_EQ(v.DisplayImage().size(), QSize(4, 3));
  const std::string cropped = b.Hash();
  EXPECT_EQ(proc.UndoCaption(), "CropSel 0");

  ASSERT_TRUE(proc.Undo(true));
  EXPECT_EQ(v.IEBitmap().Hash(), original);
  EXPECT_EQ(v.DisplayImage().size(), QSize(8, 6));
  ASSERT_TRUE(proc.CanRedo());
  ASSERT_TRUE(proc.Redo(true));
  EXPECT_EQ(v.IEBitmap().Hash(), cropped);

  // Rotate 90 (counter-clockwise) on the cropped 4 × 3: the top-right pixel comes top-left.
  proc.SaveUndo();
  ASSERT_TRUE(proc.Rotate(90, true, 0xFFFFFF));
  ASSERT_EQ(v.IEBitmap().Width(), 3);
  ASSERT_EQ(v.IEBitmap().Height(), 4);
  EXPECT_TRUE(Same(v.IEBitmap().GetPixelRGB(0, 0), Px(5, 1)));
  EXPECT_TRUE(Same(v.IEBitmap().GetPixelRGB(2, 3), Px(2, 3)));
  ASSERT_TRUE(proc.Undo(true));
  EXPECT_EQ(v.IEBitmap().Hash(), cropped);
  EXPECT_EQ(proc.UndoCount(), 1);  // undoing keeps the older steps
  ASSERT_TRUE(proc.Undo(true));
  EXPECT_EQ(v.IEBitmap().Hash(), original);

  // Nothing to work on: no crash, nothing kept.
  TLumivexView empty;
  TLumivexProc none(&empty);
  EXPECT_FALSE(none.Rotate(90));
  EXPECT_FALSE(none.AutoImageEnhance1());
  EXPECT_EQ(none.UndoCount(), 0);
}

TEST_F(AppTest, SelectionToolsShapeTheMask) {
  ShownView s;
  TLumivexView& v = s.v;
  // Ellipse over the whole image leaves the corners out.
  v.SetMouseInteractGeneral(miSelectCircle);
  s.Drag(s.At(0, 0), s.At(7, 5));
  ASSERT_TRUE(v.HasSelection());
  EXPECT_EQ(v.SelectionMask()->GetPixel(0, 0), 0);
  EXPECT_NE(v.SelectionMask()->GetPixel(4, 3), 0);
  // A click without a drag removes the selection.
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, s.At(4, 4));
  EXPECT_FALSE(v.HasSelection());
  // Polygon: three clicks and a double click.
  v.SetMouseInteractGeneral(miSelectPolygon);
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, s.At(0, 0));
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, s.At(7, 0));
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, s.At(0, 5));
  QTest::mouseDClick(v.viewport(), Qt::LeftButton, {}, s.At(0, 5));
  ASSERT_TRUE(v.HasSelection());
  EXPECT_NE(v.SelectionMask()->GetPixel(1, 1), 0);
  EXPECT_EQ(v.SelectionMask()->GetPixel(7, 5), 0);
  // Magic wand: a flat block in a different colour is picked alone.
  TLXBitmap& b = v.IEBitmap();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) b.SetPixels_lx24RGB(x, y, x >= 5 && y >= 3 ? TRGB{0, 0, 250} : TRGB{200, 200, 200});
  v.Update();
  v.SetMouseInteractGeneral(miSelectMagicWand);
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, s.At(6, 4));
  EXPECT_EQ(v.SelectionRect(), QRect(QPoint(5, 3), QPoint(7, 5)));
  // None: mouse does not select; Deselect clears.
  v.SetMouseInteractGeneral(0);
  v.SetCursorId(LX_CURSOR_ARROW);
  s.Drag(s.At(0, 0), s.At(2, 2));
  EXPECT_EQ(v.SelectionRect(), QRect(QPoint(5, 3), QPoint(7, 5)));
  v.Deselect();
  EXPECT_FALSE(v.HasSelection());
  EXPECT_EQ(v.CursorId(), LX_CURSOR_ARROW);
}

TEST_F(AppTest, LayersAddMergeRemoveAndStream) {
  ShownView s;
  TLumivexView& v = s.v;
  EXPECT_EQ(v.LayersCount(), 1);
  EXPECT_FALSE(v.LayersRemove(0));
  TLXBitmap red(2, 2, lx24RGB, 0x0000FF);
  ASSERT_EQ(v.LayersAdd(&red, 1, 1), 1);
  ASSERT_EQ(v.LayersAdd(&red, 6, 4), 2);
  EXPECT_EQ(v.LayersCount(), 3);
  EXPECT_EQ(v.LayersCurrent(), 2);
  // Shown over the image, not yet in it.
  EXPECT_EQ(v.DisplayImage().pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_TRUE(Same(v.IEBitmap().GetPixelRGB(1, 1), Px(1, 1)));

  // The stream round trip keeps every layer.
  const std::vector<uint8_t> stream = v.LayersSaveToBuffer();
  TLumivexView copy;
  ASSERT_TRUE(copy.LayersLoadFromBuffer(stream));
  EXPECT_EQ(copy.LayersCount(), 3);
  EXPECT_EQ(copy.Layer(2)->PosX, 6);
  copy.LayersMergeAll(false);
  EXPECT_EQ(copy.LayersCount(), 1);
  EXPECT_TRUE(Same(copy.IEBitmap().GetPixelRGB(7, 5), TRGB{0, 0, 255}));
  EXPECT_TRUE(Same(copy.IEBitmap().GetPixelRGB(0, 0), Px(0, 0)));
  // A damaged stream changes nothing.
  for (size_t cut : {size_t(4), size_t(20), stream.size() - 1}) {
    std::vector<uint8_t> bad(stream.begin(), stream.begin() + cut);
    EXPECT_FALSE(copy.LayersLoadFromBuffer(bad)) << cut;
  }
  std::vector<uint8_t> huge = stream;
  huge[8] = 0xFF;
  huge[9] = 0xFF;
  EXPECT_FALSE(copy.LayersLoadFromBuffer(huge));
  EXPECT_EQ(copy.LayersCount(), 1);

  // Merge the current layer into the image; remove another.
  ASSERT_TRUE(v.LayersMerge(0, 2, true));
  EXPECT_EQ(v.LayersCount(), 2);
  EXPECT_TRUE(Same(v.IEBitmap().GetPixelRGB(6, 4), TRGB{0, 0, 255}));
  ASSERT_TRUE(v.LayersRemove(1));
  EXPECT_EQ(v.LayersCount(), 1);
  EXPECT_TRUE(Same(v.IEBitmap().GetPixelRGB(1, 1), Px(1, 1)));

  // Moving a layer with the mouse.
  v.LayersAdd(&red, 0, 0);
  v.SetMouseInteractLayers(mlMoveLayers | mlResizeLayers);
  s.Drag(s.At(0, 0), s.At(3, 2));
  EXPECT_EQ(v.Layer(1)->PosX, 3);
  EXPECT_EQ(v.Layer(1)->PosY, 2);
}
