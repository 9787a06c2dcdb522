// The tour items that open a form: each form is the right one, starts from the main view, and
// on Ok gives back what the item takes.
#include "tour_test_util.h"

#include "app/forms/background_style_form.h"
#include "app/forms/display_mode_form.h"
#include "app/forms/drag_and_drop_form.h"
#include "app/forms/inserting_point_form.h"
#include "app/forms/preset_frame_form.h"
#include "app/forms/scroll_bars_form.h"
#include "app/forms/store_type_form.h"
#include "app/forms/thumbnail_properties_form.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>

namespace {
// A hook that hands the form, if it is an F, to `act` and closes it with act's result.
template <class F>
std::function<int(QDialog&)> On(std::function<int(F&)> act, bool* seen) {
  // `act` is copied into the hook, because the hook is called long after On has returned. `seen`
  // is just a pointer, so its variable must live as long as the hook does. It is rewritten for
  // each dialog and so tells about the latest one; a dialog of another type is rejected without
  // calling `act`. Callers name F themselves, as it cannot be deduced from a lambda.
  return [act, seen](QDialog& d) {
    auto* form = dynamic_cast<F*>(&d);
    if (seen) *seen = form != nullptr;
    return form ? act(*form) : int(QDialog::Rejected);
  };
}
}  // namespace

TEST_F(AppTest, ThumbnailsItemsOpenThePropertiesForm) {
  TourWindow w;
  w.Fill({{40, 30}, {50, 20}, {64, 48}}, 0);
  int opened = 0;
  w.f.ModalHook = [&](QDialog& d) {
    auto* form = dynamic_cast<TFormLumivexMView*>(&d);
    // An opening counts only if the form is the right type and its own view already holds the
    // three images.
    if (form && form->LumivexMView1->MView().ImageCount() == 3) ++opened;
    return int(QDialog::Rejected);
  };
  const TLumivexMView& v = w.V();
  // The value is kept before any form opens, so that the check after the four cancelled runs has
  // something to compare with.
  const int gap = v.BottomGap();
  for (const QString& c : {QString(), QString("BottomGap"), QString("ThumbWidth"), QString("ThumbnailFrame")})
    ASSERT_TRUE(w.Run(3, "Thumbnails", c)) << c.toStdString();
  EXPECT_EQ(opened, 4);
  EXPECT_EQ(v.BottomGap(), gap);  // Cancel takes nothing back
  // Ok takes the sandbox's gaps back and remembers the thumbnail size.
  w.f.ModalHook = [](QDialog&) { return int(QDialog::Accepted); };
  w.Run(3, "Thumbnails", "UpperGap");
  EXPECT_EQ(v.BottomGap(), 10);
  EXPECT_EQ(v.UpperGap(), 10);
  EXPECT_EQ(w.f.AThumbWidth, v.ThumbWidth());
  EXPECT_EQ(w.f.AThumbHeight, v.ThumbHeight());
}

TEST_F(AppTest, DisplayItemsOpenTheirForms) {
  TourWindow w;
  w.Fill({{40, 30}, {50, 20}}, 0);
  bool seen = false;
  // The form has to start on index 0, the grid the view is in. Choosing index 1 and accepting
  // switches the view to a single image.
  w.f.ModalHook = On<TFormDisplayMode>([](TFormDisplayMode& f) {
    EXPECT_EQ(f.DisplayMode1->currentIndex(), 0);
    f.DisplayMode1->setCurrentIndex(1);
    return int(QDialog::Accepted);
  }, &seen);
  w.Run(3, "Display", "DisplayMode");
  EXPECT_TRUE(seen);
  EXPECT_EQ(w.V().DisplayMode(), mdSingle);
  // The grid is put back so that the remaining steps do not run in single image mode.
  w.V().SetDisplayMode(mdGrid);

  // A style is set first, so that the text found in the form proves that it was read from the main
  // view.
  w.V().BackgroundStyle = lxbsCross;
  w.f.ModalHook = On<TFormBackgroundStyle>([](TFormBackgroundStyle& f) {
    EXPECT_EQ(f.BackgroundStyle1->currentText(), QString("Cross"));
    f.BackgroundStyle1->setCurrentIndex(2);  // "(Chessboard) a chessboard picture "
    return int(QDialog::Accepted);
  }, &seen);
  w.Run(3, "Display", "BackgroundStyle");
  EXPECT_TRUE(seen);
  EXPECT_EQ(w.V().BackgroundStyle, lxbsChessboard);

  w.f.ModalHook = On<TFormPresetThumbnailFrame>([](TFormPresetThumbnailFrame& f) {
    EXPECT_EQ(f.PresetFrameIndex1->currentIndex(), 4);  // lxNormal
    f.PresetFrameIndex1->setCurrentIndex(1);
    return int(QDialog::Rejected);  // the form's changes stay whichever way it closes
  }, &seen);
  w.Run(3, "Display", "SetPresetThumbnailFrame");
  EXPECT_TRUE(seen);
  // Index 1 in the list stands for the film strip, which also brings its own thumbnail size of 112
  // x 100.
  EXPECT_EQ(w.f.APresetThumbnailFrame, lxFilmStrip);
  EXPECT_EQ(w.V().ThumbWidth(), 112);
  EXPECT_EQ(w.V().ThumbHeight(), 100);
}

TEST_F(AppTest, StoreTypeStartsOnTheViewsTypeAndTakesTheChoice) {
  TourWindow w;
  w.Fill({{40, 30}, {50, 20}}, 0);
  ASSERT_EQ(w.V().StoreType(), lxtNormal);
  bool seen = false;
  // Ok without a change keeps the store type.
  w.f.ModalHook = On<TFormStoreType>([](TFormStoreType& f) {
    // The ids of the buttons follow the store types: 0 is lxtNormal and 1 is lxtThumb. If the form
    // did not start on the type of the view, a plain Ok would change it.
    EXPECT_EQ(f.StoreType1->checkedId(), 0);
    EXPECT_EQ(f.LumivexMView1->MView().ImageCount(), 2);
    return int(QDialog::Accepted);
  }, &seen);
  w.Run(4, "Others", "StoreType");
  EXPECT_TRUE(seen);
  EXPECT_EQ(w.V().StoreType(), lxtNormal);
  w.f.ModalHook = On<TFormStoreType>([](TFormStoreType& f) {
    // click() goes the way of a user's click and emits the clicked signal, which setChecked()
    // would not.
    f.StoreType1->button(1)->click();
    return int(QDialog::Accepted);
  }, &seen);
  w.Run(4, "Others", "StoreType");
  EXPECT_EQ(w.V().StoreType(), lxtThumb);
}

TEST_F(AppTest, DragAndDropItemReordersTheMainViewKeepingEachEntry) {
  TourWindow w;
  w.Fill({{40, 30}, {50, 20}, {64, 48}}, 0);
  // Each entry gets its own name, so the test can follow names as well as sizes through the
  // reordering.
  for (int k = 0; k < 3; ++k) w.V().SetImageFileName(k, "/pictures/p" + std::to_string(k) + ".png");
  bool seen = false;
  w.f.ModalHook = On<TFormDragAndDrop>([](TFormDragAndDrop& f) {
    TLumivexMView& v = f.LumivexMView1->MView();
    // The last image is the one dragged. Scrolling to the origin first makes the drop point (0, 0)
    // fall at the very start of the list, which turns p0, p1, p2 into p2, p0, p1.
    v.SetSelectedImage(2);
    v.SetViewXY(0, 0);
    f.DropAt(0, 0);
    return int(QDialog::Accepted);
  }, &seen);
  w.Run(4, "Others", "Drag & Drop");
  EXPECT_TRUE(seen);
  EXPECT_EQ(w.V().ImageFileName(0), "/pictures/p2.png");
  EXPECT_EQ(w.V().ImageFileName(1), "/pictures/p0.png");
  // The picture has moved along with its file name: 64 x 48 was the size of the last image.
  EXPECT_EQ(ViewSizes(w.V()).front(), (std::pair<int, int>{64, 48}));
}

TEST_F(AppTest, InteractionFormsGetCopiesOfTheImages) {
  TourWindow w;
  w.Fill({{40, 30}, {50, 20}, {64, 48}}, 0);
  int opened = 0;
  w.f.ModalHook = [&](QDialog& d) {
    // The condition adds 1 when it holds and 0 otherwise. This form must have the images in its
    // first view and nothing in the second.
    if (auto* f = dynamic_cast<TFormInsertingPoint*>(&d))
      opened += f->LumivexMView1->MView().ImageCount() == 3 && f->LumivexMView2->MView().ImageCount() == 0;
    if (auto* f = dynamic_cast<TFormScrollbars*>(&d)) opened += f->LumivexMView1->MView().ImageCount() == 3;
    // Ok is returned on purpose: the unchanged main view then shows that even an accepted form
    // hands nothing back.
    return int(QDialog::Accepted);
  };
  w.Run(4, "UserInteraction", "InsertingPoint");
  w.Run(4, "Others", "LXBeginDrag");
  w.Run(4, "Others", "LXEndDrag");
  w.Run(4, "UserInteraction", "ScrollBars");
  w.Run(4, "UserInteraction", "ScrollBarsAlwaysVisible");
  // One for each of the five items run above; an item that opened no form, or one without its
  // images, would leave the sum short.
  EXPECT_EQ(opened, 5);
  EXPECT_EQ(w.V().ImageCount(), 3);  // nothing is taken back
}
