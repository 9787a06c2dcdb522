// A thumbnail grid driving the pack's single-image view through its attached-view link: the
// picture follows the selection (copied from the store, or read from the file for thumbnail
// stores), the previous/next buttons move the selection, and either side may go first.
#include "mview/qt/qt_mview.h"
#include "model/bitmap.h"
#include "pack/attached_view.h"
#include "pack/imageview.h"
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
void App() {
  if (qApp) return;
  static int argc = 1;
  static char name[] = "test_mview_attached_qt";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

struct AppFirst {
  AppFirst() { App(); }
};

struct Grid {
  AppFirst app;  // the application exists before the widgets
  TLXQtMView grid;
  TLumivexMView& m = grid.MView();
  std::unique_ptr<TLumivexView> image = std::make_unique<TLumivexView>();
  std::unique_ptr<TLXAttachedImageView> link = std::make_unique<TLXAttachedImageView>(image.get());
  int ShownWidth() { return image->IEBitmap().Width(); }
};
}  // namespace

TEST(AttachedImageView, FollowsTheSelectionAndItsButtonsMoveIt) {
  Grid g;
  g.m.EnableMultiSelect = true;
  for (int i = 0; i < 4; ++i) {
    const int idx = g.m.AppendImage(20 + i, 10, lx24RGB);
    g.m.SetImageFileName(idx, "/pictures/p" + std::to_string(i) + ".png");
  }
  QSignalSpy nav(g.link.get(), &TLXAttachedImageView::NavigationChanged);
  int before = 0, loaded = 0;
  g.link->OnBeforeLoadImage = [&](TLXCustomMView* s) { before += s == &g.m; };
  g.link->OnImageLoaded = [&](TLXCustomMView* s) { loaded += s == &g.m; };
  g.m.SetAttachedLumivexView(g.link.get());
  EXPECT_EQ(g.link->MView(), &g.m);
  g.m.SetSelectedImage(2);
  EXPECT_EQ(g.ShownWidth(), 0) << "the refresh waits for the processing delay";
  QTRY_COMPARE(g.ShownWidth(), 22);
  EXPECT_EQ(g.link->FileName(), "/pictures/p2.png");
  EXPECT_EQ(before, 1);
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(g.link->PriorEnabled() && g.link->NextEnabled());
  EXPECT_GE(nav.count(), 1);
  g.link->Next();
  EXPECT_EQ(g.m.SelectedImage(), 3);
  QTRY_COMPARE(g.ShownWidth(), 23);
  EXPECT_FALSE(g.link->NextEnabled());
  g.link->Next();
  EXPECT_EQ(g.m.SelectedImage(), 3) << "no next entry: the button does nothing";
  g.link->Prior(true);
  EXPECT_EQ(g.m.SelectedImage(), 0);
  QTRY_COMPARE(g.ShownWidth(), 20);
  g.m.SetSelectedImage(-1);
  QTRY_VERIFY(g.image->IsEmpty());
  EXPECT_TRUE(g.link->FileName().empty());
}

TEST(AttachedImageView, ThumbnailStoresReadTheFullImageFromItsFile) {
  Grid g;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = (dir.path() + "/big.png").toStdString();
  QImage big(640, 480, QImage::Format_RGB32);
  big.fill(Qt::darkCyan);
  ASSERT_TRUE(big.save(QString::fromStdString(file)));
  g.m.SetStoreType(lxtThumb);
  g.m.AppendImage(file);
  g.m.AppendImage(file + ".missing");
  ASSERT_EQ(g.m.ImageCount(), 2);
  LXMViewSettings().ProcessingDelay = 0;
  g.m.SetAttachedLumivexView(g.link.get());
  g.m.SetSelectedImage(0);
  LXMViewSettings().ProcessingDelay = 100;
  EXPECT_EQ(g.ShownWidth(), 640) << "the attached view reads the file, not the thumbnail";
  EXPECT_EQ(g.image->IEBitmap().Height(), 480);
  g.m.SetSelectedImage(1);
  QTRY_VERIFY(g.image->IsEmpty());  // a file that cannot be read blanks it
}

TEST(AttachedImageView, EitherSideMayGoFirst) {
  {
    Grid g;
    g.m.SetAttachedLumivexView(g.link.get());
    g.image.reset();  // the single-image view goes: the grid forgets the link
    EXPECT_EQ(g.m.AttachedLumivexView(), nullptr);
    g.m.AppendImage(4, 4, lx24RGB);
    g.m.SetSelectedImage(0);
    QTest::qWait(150);  // no refresh reaches the view that is gone
  }
  {
    Grid g;
    g.m.SetAttachedLumivexView(g.link.get());
    g.link.reset();  // the link goes: the grid lets it go
    EXPECT_EQ(g.m.AttachedLumivexView(), nullptr);
  }
  {
    auto g = std::make_unique<Grid>();
    std::unique_ptr<TLXAttachedImageView> link = std::move(g->link);
    g->m.SetAttachedLumivexView(link.get());
    std::unique_ptr<TLumivexView> image = std::move(g->image);
    g.reset();  // the grid goes first
    EXPECT_EQ(link->MView(), nullptr);
    link->Next();  // harmless now
  }
}
