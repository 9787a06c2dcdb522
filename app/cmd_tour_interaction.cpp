// The UserInteraction menu of the property tour: visibility and hit tests, the interaction
// sets, and the inserting-point and scroll-bar forms.
#include "app/cmd_tour_common.h"
#include "app/forms/inserting_point_form.h"
#include "app/forms/scroll_bars_form.h"
#include "app/unit1.h"
#include "mview/qt/qt_mview.h"

namespace {
constexpr int kBar = 4;
constexpr const char* kMenu = "UserInteraction";

QString N(int v) { return QString::number(v); }

void Visibility(TForm1& f) {
  const int i = f.MView().SelectedImage();
  static const char* const kTexts[] = {" is invisible.", " is partially visible.", " is visible."};
  // The clamp keeps the index inside the three texts: a result below 0 reads as invisible, one
  // above 2 as visible.
  const int vis = std::clamp(f.MView().GetImageVisibility(i), 0, 2);
  f.Info("Image " + N(i) + kTexts[vis]);
}

// Gives a plain yes or no, where the row above also tells partly visible images apart; a no is
// shown as a warning.
void IsVisibleCmd(TForm1& f) {
  const int i = f.MView().SelectedImage();
  if (f.MView().IsVisible(i)) f.Info("Image " + N(i) + " is visible.");
  else f.Warn("Image " + N(i) + " is notvisible.");
}
}  // namespace

void TourOpenInsertingPoint(TForm1& f) {
  TFormInsertingPoint form(&f);
  // The form works on its own view, filled from the main one. The copy has to be made before the
  // form is shown, because ShowModalForm returns only when it is closed. Nothing is copied back
  // here.
  LXCopyImagesInto(f.MView(), form.LumivexMView1->MView(), false);
  f.ShowModalForm(form);
}

TLXCommandTable TourInteractionCommands() {
  // The two scroll-bar parameter rows flip only Tracking. KeyInteract and MouseInteract assign
  // fixed sets, so choosing them again changes nothing.
  return {
      {kBar, kMenu, "GetImageVisibility", Visibility, cfSel},
      TourToggle(kBar, kMenu, "HScrollBarParams", [](TLumivexMView& v) { return v.HorizScrollBarParams.Tracking; },
                 [](TLumivexMView& v, bool b) { v.HorizScrollBarParams.Tracking = b; }),
      TourToggle(kBar, kMenu, "VScrollBarParams", [](TLumivexMView& v) { return v.VertScrollBarParams.Tracking; },
                 [](TLumivexMView& v, bool b) { v.VertScrollBarParams.Tracking = b; }),
      {kBar, kMenu, "ImageAtGridPos", [](TForm1& f) {
         const int i = f.MView().SelectedImage();
         // The selected index serves as the first grid coordinate and the second is always 0: with
         // image 2 selected, the position asked for is (2, 0).
         f.Info("The index of image at " + N(i) + " is " + N(f.MView().ImageAtGridPos(i, 0)) + ".");
       }, cfSel},
      {kBar, kMenu, "ImageAtPos", [](TForm1& f) {
         const int i = f.MView().SelectedImage();
         // The point tested is fixed at (100, 100); the selected index goes only into the message.
         f.Info("The index of image at " + N(i) + " is " + N(f.MView().ImageAtPos(100, 100, true)) + ".");
       }, cfSel},
      {kBar, kMenu, "InsertingPoint", TourOpenInsertingPoint},
      {kBar, kMenu, "IsVisible", IsVisibleCmd, cfSel},
      {kBar, kMenu, "KeyInteract", [](TForm1& f) { f.MView().KeyInteract = mkiMoveSelected; }},
      {kBar, kMenu, "MouseInteract", [](TForm1& f) { f.MView().MouseInteract = mmiScroll | mmiSelect; }},
      {kBar, kMenu, "ScrollBars", [](TForm1& f) {
         // The form is local to the row, so its view and the copied images go away when the row
         // ends.
         TFormScrollbars form(&f);
         LXCopyImagesInto(f.MView(), form.LumivexMView1->MView(), false);
         f.ShowModalForm(form);
       }},
      {kBar, kMenu, "ScrollBarsAlwaysVisible", [](TForm1& f) {
         TFormScrollbars form(&f);
         LXCopyImagesInto(f.MView(), form.LumivexMView1->MView(), false);
         f.ShowModalForm(form);
       }},
  };
}
