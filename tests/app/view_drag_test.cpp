// Dragging thumbnails inside the main window's view: what starts a drag, the column and row in
// the status bar and the red insertion line while dragging, the new order after the drop, and
// the preview following its entry.
#include "app/unit1.h"
#include "app_test_env.h"

#include "model/bitmap.h"
#include "mview/qt/qt_mview.h"
#include "pack/statusbar.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

class ViewDrag : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    Make();
  }
  // A fresh window holding the seven entries.
  void Make() {
    f.reset();
    f = std::make_unique<TForm1>();
    Script(*f);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    f->Columns1->setValue(3);
    TLumivexMView& m = f->MView();
    // Seven entries in three columns; each tag is the entry's first place.
    for (int k = 0; k < 7; ++k) {
      TLXBitmap b;
      b.AllocateColor(60, 40, TColor(0x101010 * (k + 1)));
      const int i = m.AppendImage();
      m.SetImage(i, b);
      m.SetImageTag(i, k);
      m.SetImageFileName(i, "/pictures/p" + std::to_string(k) + ".png");
    }
    QApplication::processEvents();
    ASSERT_EQ(m.CalcGridWidth(), 3);
  }
  void TearDown() override { f.reset(); }

  TLumivexMView& M() { return f->MView(); }
  QWidget* Port() { return f->ThumbView->viewport(); }
  // A point inside cell idx (view coordinates).
  QPoint At(int idx, int dx = 20, int dy = 20) {
    return {M().ImageX(idx) - M().ViewX() + dx, M().ImageY(idx) - M().ViewY() + dy};
  }
  // Past the last cell of the last row.
  QPoint PastTheEnd() { return At(6, M().ThumbSizeInfo(itsOuter).X + 20, 20); }
  std::vector<int> Tags() {
    std::vector<int> t;
    for (int i = 0; i < M().ImageCount(); ++i) t.push_back(M().ImageTag(i));
    return t;
  }
  QString Panel(int i) { return f->StatusBar1->PanelText(i); }

  // A drag of this view's own data: enter and move to p; true when the view accepted it.
  bool DragTo(const QPoint& p, QMimeData* data) {
    QDragEnterEvent enter(p, Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(Port(), &enter);
    QDragMoveEvent move(p, Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(Port(), &move);
    return move.isAccepted();
  }
  void DropAt(const QPoint& p, QMimeData* data) {
    QDropEvent drop(QPointF(p), Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(Port(), &drop);
  }

  std::unique_ptr<TForm1> f;
};

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

}  // namespace

TEST_F(ViewDrag, PanelsAndInsertionLineFollowThePointer) {
  M().SetSelectedImage(0);
  std::unique_ptr<QMimeData> data(f->ThumbView->MakeDragData());
  const int tw = M().ThumbWidth();
  const struct {
    const char* name;
    QPoint at;
    int col, row;
    bool vertical;
  } cases[] = {
      {"second column", At(1), 1, 0, true},
      {"third column, second row", At(5), 2, 1, true},
      {"first column", At(3), 0, 1, false},
      {"past the last image", PastTheEnd(), 1, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DragTo(c.at, data.get()));
    EXPECT_EQ(Panel(3), "Col: " + QString::number(c.col));
    EXPECT_EQ(Panel(4), "Row: " + QString::number(c.row));
    const TForm1::TLXDragLine& l = f->DragInsertionLine();
    ASSERT_TRUE(l.Visible);
    EXPECT_EQ(l.Width, M().SelectionWidth);
    const int idx = M().InsertingPoint(c.at.x(), c.at.y());
    if (c.vertical) {
      // In the gap left of the place the images go, within the row.
      ASSERT_EQ(l.X1, l.X2);
      const int left = At(idx - 1, 0, 0).x() + tw;
      const int right = idx < M().ImageCount() ? At(idx, 0, 0).x() : left + M().ThumbSizeInfo(itsOuter).X;
      EXPECT_GE(l.X1, left);
      EXPECT_LT(l.X1, right);
      const int top = At(idx - 1, 0, 0).y();
      EXPECT_GT(std::min(l.Y1, l.Y2), top);
      EXPECT_LT(std::max(l.Y1, l.Y2), top + M().ThumbHeight());
    } else {
      // Across the top of the image the line marks.
      EXPECT_EQ(l.Y1, l.Y2);
      EXPECT_EQ(QPoint(l.X1, l.Y1), At(idx, 0, 0));
      EXPECT_EQ(l.X2 - l.X1, tw);
    }
    // The line is painted in red over the view.
    const QImage img = f->ThumbView->Grab();
    const QPoint mid((l.X1 + l.X2) / 2, (l.Y1 + l.Y2) / 2);
    EXPECT_TRUE(IsRed(img.pixel(mid))) << QColor(img.pixel(mid)).name().toStdString();
  }
  // Data from elsewhere is refused and the line goes.
  QMimeData foreign;
  foreign.setText("x");
  EXPECT_FALSE(DragTo(At(1), &foreign));
  EXPECT_FALSE(f->DragInsertionLine().Visible);
  EXPECT_FALSE(IsRed(f->ThumbView->Grab().pixel(At(1, -2, 30))));
}

TEST_F(ViewDrag, TheDropPutsTheImagesBeforeTheMarkedPlace) {
  const struct {
    const char* name;
    bool multi;
    std::vector<int> selected;
    int target;  // cell under the pointer, -1: past the last image
    std::vector<int> order;
  } cases[] = {
      {"one image forward", false, {0}, 3, {1, 2, 0, 3, 4, 5, 6}},
      {"one image back", false, {5}, 1, {0, 5, 1, 2, 3, 4, 6}},
      {"one image to the end", false, {1}, -1, {0, 2, 3, 4, 5, 6, 1}},
      {"onto itself", false, {2}, 2, {0, 1, 2, 3, 4, 5, 6}},
      {"several, in display order", true, {4, 1}, 3, {0, 2, 1, 4, 3, 5, 6}},
      {"several to the front", true, {6, 2, 5}, 0, {2, 5, 6, 0, 1, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    TLumivexMView& m = M();
    m.EnableMultiSelect = c.multi;
    if (c.multi) m.SetMultiSelectedImages(c.selected);
    else m.SetSelectedImage(c.selected.front());
    // The preview shows the first selected entry; it follows that entry to its new place.
    f->LumivexMView1ImageSelect(c.selected.front());
    ASSERT_EQ(f->PreviewEntry(), c.selected.front());
    std::unique_ptr<QMimeData> data(f->ThumbView->MakeDragData());
    const QPoint p = c.target < 0 ? PastTheEnd() : At(c.target);
    ASSERT_TRUE(DragTo(p, data.get()));
    DropAt(p, data.get());
    EXPECT_EQ(Tags(), c.order);
    EXPECT_FALSE(f->DragInsertionLine().Visible);
    ASSERT_GE(f->PreviewEntry(), 0);
    EXPECT_EQ(m.ImageTag(f->PreviewEntry()), c.selected.front());
  }
}

TEST_F(ViewDrag, AMoveFromAThumbnailStartsTheDragAndItsEndRestoresTheView) {
  TLumivexMView& m = M();
  const QPoint from = At(2);
  // A press on empty space drags nothing.
  QTest::mousePress(Port(), Qt::LeftButton, {}, PastTheEnd());
  QTest::mouseMove(Port(), PastTheEnd() + QPoint(0, 40));
  EXPECT_FALSE(m.Dragging());
  QTest::mouseRelease(Port(), Qt::LeftButton, {}, PastTheEnd() + QPoint(0, 40));
  // A press on a thumbnail: a shift of a pixel is still a click, a real move starts the drag.
  QTest::mousePress(Port(), Qt::LeftButton, {}, from);
  QTest::mouseMove(Port(), from + QPoint(1, 0));
  EXPECT_FALSE(m.Dragging());
  QTest::mouseMove(Port(), from + QPoint(40, 0));
  EXPECT_TRUE(m.Dragging());
  EXPECT_EQ(m.MouseInteract, 0u);  // no range selection while dragging
  EXPECT_EQ(m.SelectedImage(), 2);
  // The drag runs from the event loop; it is cancelled once it runs.
  bool ended = false;
  QTimer::singleShot(200, [&] {
    QDrag::cancel();
    ended = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended && !m.Dragging(); }, 5000));
  EXPECT_EQ(m.MouseInteract, TLXMMouseInteract(mmiSelect));
  EXPECT_EQ(Panel(3), "Frame: 3");
  EXPECT_EQ(Tags(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // The hint names the file under the pointer.
  QTest::mouseMove(Port(), At(4));
  EXPECT_EQ(m.Hint, "p4.png");
  QTest::mouseMove(Port(), PastTheEnd());
  EXPECT_EQ(m.Hint, "");
}
