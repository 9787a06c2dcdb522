// The Image Editing menu of the property tour: adding, removing, moving and sorting entries.
#include "app/cmd_tour_common.h"
#include "app/unit1.h"
#include "mview/qt/qt_mview.h"
#include "pack/imageview.h"

namespace {
constexpr int kBar = 3;
constexpr const char* kMenu = "Image Editing";

void AppendImageCmd(TForm1& f) {
  QString name;
  if (!TourOpenFile(f, name)) return;
  TLumivexMView& v = f.MView();
  // The count before appending tells a new entry from an old one: with 4 entries before and 5
  // after, only index 4 is accepted below. Any other result is neither read nor deleted.
  const int before = v.ImageCount();
  const int k = v.AppendImage(name.toStdString());
  // An entry whose file could not be read is not kept.
  TLXBitmap* b = k >= before && k < v.ImageCount() ? v.GetTLXBitmap(k, false) : nullptr;
  const bool read = b && !b->IsEmpty();
  // The bitmap is given back before the entry may be deleted, and b is not used after this; read
  // already holds the answer.
  if (b) v.ReleaseBitmap(k, false);
  if (!read) {
    if (k >= before && k < v.ImageCount()) v.DeleteImage(k);
    f.Warn("Could not load " + name + ".");
  }
}

void AppendSplit(TForm1& f) {
  TLumivexMView& v = f.MView();
  if (v.ImageCount() == 0) {
    f.Warn("Please make a selection.");
    return;
  }
  TLXBitmap* grid = v.GetTLXBitmap(0, false);
  if (!grid) return;
  TLXBitmap copy;
  copy.Assign(*grid);  // the cells are appended behind image 0, which must not move under us
  v.ReleaseBitmap(0, false);
  v.AppendSplit(copy, 32, 32, 5);
}

// Inserts the file in the preview as a new image 0 (ex: without selecting it).
void InsertFromPreview(TForm1& f, bool ex) {
  QString name;
  // Both steps must succeed before anything is inserted, so a cancelled dialog or an unreadable
  // file leaves no empty entry behind.
  if (!TourOpenFile(f, name) || !TourPreviewLoad(f, name)) return;
  TLumivexMView& v = f.MView();
  if (ex) v.InsertImageEx(0, imsNever);
  else v.InsertImage(0);
  // The new entry gets its pixels from the preview, so the file is not read a second time.
  v.SetImage(0, f.LumivexView1->IEBitmap());
}

void DeleteImageCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  v.DeleteImage(v.SelectedImage());
  v.Update();
  // With the last entry gone, the preview would otherwise go on showing an image the view no
  // longer has.
  if (v.ImageCount() == 0) f.BlankPreview();
}

void MoveImageCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  const int i = v.SelectedImage();
  // The query offers 1 at first. With 5 entries the range is 0 to 4, and the limit cannot drop
  // below 0.
  int dest = 1;
  if (!f.QueryValue("Move frame from " + QString::number(i) + " to " + "1", "Destination Index", dest, 0,
                    std::max(0, v.ImageCount() - 1)))
    return;
  v.MoveImage(i, dest);
}

void SortByArea(TForm1& f, bool descending) {
  TLumivexMView& v = f.MView();
  // The comparison receives image indexes and looks up the original sizes, so the size of the
  // thumbnails plays no part in the order.
  v.Sort([&v, descending](int a, int b) { return TourCompareArea(v, a, b, descending); });
}
}  // namespace

TLXCommandTable TourEditingCommands() {
  return {
      {kBar, kMenu, "AppendImage", AppendImageCmd, cfUpdate},
      {kBar, kMenu, "AppendSplit", AppendSplit, cfUpdate},
      {kBar, kMenu, "Clear", [](TForm1& f) { f.MView().Clear(); f.BlankPreview(); }, cfUpdate},
      {kBar, kMenu, "CreateMorphingSequence", nullptr, cfNotImpl},
      {kBar, kMenu, "DeleteImage", DeleteImageCmd, cfSel | cfWait | cfUpdate},
      {kBar, kMenu, "InsertImage", [](TForm1& f) { InsertFromPreview(f, false); }, cfUpdate},
      {kBar, kMenu, "InsertImageEx", [](TForm1& f) { InsertFromPreview(f, true); }},
      {kBar, kMenu, "MoveImage", MoveImageCmd, cfSel},
      {kBar, kMenu, "RemoveBlankPages", [](TForm1& f) {
         // The view is updated after the removal so that it is drawn without the removed pages.
         f.MView().RemoveBlankPages(0.1, true, false);
         f.MView().Update();
       }, cfUpdate},
      {kBar, kMenu, "Sort Ascending", [](TForm1& f) { SortByArea(f, false); }},
      {kBar, kMenu, "Sort Descending", [](TForm1& f) { SortByArea(f, true); }},
  };
}
