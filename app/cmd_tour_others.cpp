// The Others menu of the property tour: grid width, version, store type, Update, and reordering
// through the drag-and-drop form.
#include "app/cmd_tour_common.h"
#include "app/forms/drag_and_drop_form.h"
#include "app/forms/store_type_form.h"
#include "app/unit1.h"
#include "io/lumivex_mio.h"
#include "mview/qt/qt_mview.h"

void TourOpenInsertingPoint(TForm1& f);

namespace {
constexpr int kBar = 4;
constexpr const char* kMenu = "Others";

void StoreTypeCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  TFormStoreType form(&f);
  LXCopyImagesInto(v, form.LumivexMView1->MView(), false);
  // Starts on the view's own type, so that Ok without a change changes nothing.
  form.SetChoice(v.StoreType());
  if (f.ShowModalForm(form) != QDialog::Accepted) return;
  v.SetStoreType(form.Choice(v.StoreType()));
}

void DragAndDropCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  TFormDragAndDrop form(&f);
  form.LoadFrom(v);
  if (f.ShowModalForm(form) != QDialog::Accepted) return;
  // The new order is given by moving the entries themselves: each keeps its name, captions,
  // parameters, user pointer and full-resolution pixels.
  LXApplyOrder(v, form.ResultOrder());
  v.Update();
}
}  // namespace

TLXCommandTable TourOtherCommands() {
  return {
      {kBar, kMenu, "CalcGridWidth",
       [](TForm1& f) { f.Info("The grid width is " + QString::number(f.MView().CalcGridWidth()) + "."); }},
      {kBar, kMenu, "LXBeginDrag", TourOpenInsertingPoint},
      {kBar, kMenu, "LXEndDrag", TourOpenInsertingPoint},
      {kBar, kMenu, "LumivexVersion", [](TForm1& f) {
         f.Info("The Lumivex Version is " + QString::fromStdString(TLumivexMIO::LumivexVersion()) + ".");
       }},
      {kBar, kMenu, "StoreType", StoreTypeCmd, cfUpdate},
      {kBar, kMenu, "Update", [](TForm1& f) {
         f.MView().Update();
         f.Warn("LumivexMview was updated.", "LumivexMView Updated");
       }},
      {kBar, kMenu, "Drag & Drop", DragAndDropCmd, cfUpdate},
  };
}
