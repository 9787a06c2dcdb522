// The Display menu of the property tour: the view's painting and layout members.
#include "app/cmd_tour_common.h"
#include "app/forms/background_style_form.h"
#include "app/forms/display_mode_form.h"
#include "app/forms/preset_frame_form.h"
#include "app/unit1.h"
#include "app/view_presenters.h"
#include "mview/qt/qt_mview.h"

#include <QComboBox>

namespace {
constexpr int kBar = 3;
// The rows below reach the menu through this pair of bar and caption, so all of them must use the
// same two constants.
constexpr const char* kMenu = "Display";

// Cancel leaves the view as it was: the style is written back and the view repainted only after
// the form is accepted.
void BackgroundStyle(TForm1& f) {
  // The list is shown so that a style can be chosen; entries name styles, not style values.
  TLumivexMView& v = f.MView();
  TFormBackgroundStyle form(&f);
  form.SetStyle(v.BackgroundStyle);
  if (f.ShowModalForm(form) != QDialog::Accepted) return;
  v.BackgroundStyle = form.Style(v.BackgroundStyle);
  v.Update();
}

void DisplayMode(TForm1& f) {
  TLumivexMView& v = f.MView();
  TFormDisplayMode form(&f);
  // The combo box index is taken to equal the display mode's enum value, so the order of its
  // entries must match the enum.
  form.DisplayMode1->setCurrentIndex(int(v.DisplayMode()));
  if (f.ShowModalForm(form) != QDialog::Accepted) return;
  // Only index 1 means single display; every other index, including the -1 of an empty choice,
  // gives the grid.
  v.SetDisplayMode(form.DisplayMode1->currentIndex() == 1 ? mdSingle : mdGrid);
}

void DisplayImageAt(TForm1& f) {
  TLumivexMView& v = f.MView();
  int idx = 0;
  // An empty view would give an upper limit of -1, so the limit is held at 0. The test below then
  // turns index 0 away, because 0 is not less than a count of 0.
  if (!f.QueryValue("Display Image At", "ImageIndex", idx, 0, std::max(0, v.ImageCount() - 1))) return;
  if (idx < v.ImageCount()) v.DisplayImageAt(idx, 0, 0);
}

// The form is given the main view itself, and its result is not looked at. The chosen preset is
// remembered through the callback at each change, not when the form closes.
void SetPresetThumbnailFrame(TForm1& f) {
  TFormPresetThumbnailFrame form(f.ThumbView, &f);
  // The index is set before the callback is assigned, so filling in the current preset cannot
  // report itself as a change.
  form.SetPresetIndex(int(f.APresetThumbnailFrame));
  form.OnPresetChanged = [&f](int i) { f.APresetThumbnailFrame = TPresetThumbnailFrame(i); };
  f.ShowModalForm(form);
}
}  // namespace

TLXCommandTable TourDisplayCommands() {
  // GridWidth may be queried from -1 to 1000, while both borders start at 0. The rows pushed after
  // this list follow it in the table.
  TLXCommandTable t = {
      {kBar, kMenu, "Animation", [](TForm1& f) { TLXHorizontalFlow::Attach(*f.ThumbView); }},
      {kBar, kMenu, "UnAnimation", [](TForm1& f) { TLXHorizontalFlow::Remove(*f.ThumbView); }},
      {kBar, kMenu, "BackgroundStyle", BackgroundStyle},
      {kBar, kMenu, "CenterFrame", [](TForm1& f) { f.MView().CenterFrame(); }, cfCheckable},
      {kBar, kMenu, "ClearImageCache", [](TForm1& f) { f.MView().ClearImageCache(0); }},
      {kBar, kMenu, "DisplayImageAt", DisplayImageAt, cfWait},
      {kBar, kMenu, "DisplayMode", DisplayMode},
      TourToggle(kBar, kMenu, "EnableAlphaChannel", [](TLumivexMView& v) { return v.EnableAlphaChannel; },
                 [](TLumivexMView& v, bool b) { v.EnableAlphaChannel = b; }),
      TourColor(kBar, kMenu, "GradientEndColor", [](TLumivexMView& v) { return v.GradientEndColor; },
                [](TLumivexMView& v, uint32_t c) { v.GradientEndColor = c; }),
      TourNoAction(kBar, kMenu, "HighlightColor"),
      TourNoAction(kBar, kMenu, "HighlightTextColor"),
      TourQuery(kBar, kMenu, "GridWidth", "Set Grid Width", "Enter a grid width value",
                [](TLumivexMView& v) { return v.GridWidth(); }, [](TLumivexMView& v, int x) { v.SetGridWidth(x); },
                -1, 1000),
      TourQuery(kBar, kMenu, "HorizBorder", "Set Horiz Border", "Enter a horiz border value",
                [](TLumivexMView& v) { return v.HorizBorder(); }, [](TLumivexMView& v, int x) { v.SetHorizBorder(x); },
                0, 1000),
      TourQuery(kBar, kMenu, "VertBorder", "Set Vert Border", "Enter a vert border value",
                [](TLumivexMView& v) { return v.VertBorder(); }, [](TLumivexMView& v, int x) { v.SetVertBorder(x); },
                0, 1000),
  };
  // These rows have no function to call, which cfNotImpl marks.
  for (const char* c : {"LockPaint", "LockPaintCount", "LockUpdate", "LockUpdateCount", "MaximumViewX", "MaximumViewY",
                        "SetViewXY", "UnLockPaint", "UnLockUpdate", "ViewX", "ViewY", "VisibleFrame", "WallPaper",
                        "WallPaperStyle"})
    t.push_back({kBar, kMenu, c, nullptr, cfNotImpl});
  t.push_back({kBar, kMenu, "SetChessboardStyle", [](TForm1& f) {
                 // Colours none: the squares keep the background style's own two colours.
                 f.MView().SetChessboardStyle(8, bsSolid, clNone, clNone);
               }});
  t.push_back({kBar, kMenu, "SetPresetThumbnailFrame", SetPresetThumbnailFrame});
  // This row switches both members on and never off. Choosing it again changes nothing, and the
  // alpha channel can be turned off again with the EnableAlphaChannel row.
  t.push_back({kBar, kMenu, "SoftShadow", [](TForm1& f) {
                 TLumivexMView& v = f.MView();
                 v.EnableAlphaChannel = true;
                 v.SoftShadow.Enabled = true;
                 v.UpdateEx(true, false);  // the shadow is part of each display thumbnail
               }});
  // Sets one fixed style; no row of this table sets another.
  t.push_back({kBar, kMenu, "Style", [](TForm1& f) { f.MView().SetStyle(lxmsFlat); }});
  return t;
}
