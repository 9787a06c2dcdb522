// The ImageInfo menu of the property tour: one member of the selected entry per item, and the
// user-pointer records.
#include "app/cmd_tour_common.h"
#include "app/unit1.h"
#include "mview/qt/qt_mview.h"

namespace {
constexpr int kBar = 3;
constexpr const char* kMenu = "ImageInfo";

// Builds a row that shows the text, the value and a full stop: column 2 gives "The image column is
// 2.". The index is passed to the value function unchecked, so the row carries cfSel.
TLXCommand Report(const char* caption, const char* text, std::function<QString(TLumivexMView&, int)> value) {
  // The text is copied into a QString that the lambda keeps, so the row does not rely on the
  // caller's pointer.
  const QString t = text;
  return {kBar, kMenu, caption,
          [t, value](TForm1& f) { f.Info(t + value(f.MView(), f.MView().SelectedImage()) + "."); }, cfSel};
}

QString N(int v) { return QString::number(v); }

// The two user-pointer rows carry no cfSel, so they call this first. Both ends of the range are
// tested, and the user is told when nothing is selected.
bool HasSelection(TForm1& f) {
  const int i = f.MView().SelectedImage();
  if (i >= 0 && i < f.MView().ImageCount()) return true;
  f.Warn("Please select an image and try again.", "No Selection");
  return false;
}

// Whether the query is confirmed or cancelled, a record with the fixed text is attached, and it
// replaces the one the image had.
void SetImageUserPointer(TForm1& f) {
  if (!HasSelection(f)) return;
  const int i = f.MView().SelectedImage();
  const QString text = "ImageUserPointer (" + QString::number(i) + ")";
  f.Prompts().InputQuery("ImageUserPointer", "Enter a string", text);  // the answer is not kept
  TFileDataRecord* r = TourAttachRecord(f, i, text);
  // This has to come after attaching, which resets AImageRecord if it pointed at the replaced
  // record.
  f.AImageRecord = r;
  // For image 3 this reads "ImageUserPointer (3) is 3".
  f.Info(r->Description + " is " + QString::number(r->ID));
}

void GetImageUserPointer(TForm1& f) {
  if (!HasSelection(f)) return;
  const int i = f.MView().SelectedImage();
  // The view stores an untyped pointer, so the cast holds only as long as nothing but a
  // TFileDataRecord is attached to the main view's images.
  auto* r = static_cast<TFileDataRecord*>(f.MView().ImageUserPointer(i));
  if (!r) {
    f.Info("No record is attached to image " + QString::number(i) + ".", "LumivexMView ImageUserPointer To String");
    return;
  }
  // This pointer does not own the record; the form's container does. When no record is found,
  // AImageRecord keeps its former value.
  f.AImageRecord = r;
  f.Info(r->Description, "LumivexMView ImageUserPointer To String");
}
}  // namespace

TLXCommandTable TourInfoCommands() {
  // ImageCount concerns the whole view, so it is written out here without cfSel instead of going
  // through Report.
  return {
      Report("ImageBitCount", "The image bitcount is ", [](TLumivexMView& v, int i) { return N(v.ImageBitCount(i)); }),
      Report("ImageCol", "The image column is ", [](TLumivexMView& v, int i) { return N(v.ImageCol(i)); }),
      {kBar, kMenu, "ImageCount",
       [](TForm1& f) { f.Info("The image count is " + N(f.MView().ImageCount()) + "."); }},
      Report("ImageFileName", "The image filename is ",
             [](TLumivexMView& v, int i) { return QString::fromStdString(v.ImageFileName(i)); }),
      Report("ImageHeight", "The image height is ", [](TLumivexMView& v, int i) { return N(v.ImageHeight(i)); }),
      Report("ImageID", "The image ID is ", [](TLumivexMView& v, int i) { return N(v.ImageID(i)); }),
      Report("ImageOriginalHeight", "The image original height is ",
             [](TLumivexMView& v, int i) { return N(v.ImageOriginalHeight(i)); }),
      Report("ImageOriginalWidth", "The image original width is ",
             [](TLumivexMView& v, int i) { return N(v.ImageOriginalWidth(i)); }),
      Report("ImageRow", "The image original row is ", [](TLumivexMView& v, int i) { return N(v.ImageRow(i)); }),
      Report("ImageTag", "The image original tag is ", [](TLumivexMView& v, int i) { return N(v.ImageTag(i)); }),
      Report("ImageX", "The image X is ", [](TLumivexMView& v, int i) { return N(v.ImageX(i)); }),
      Report("ImageY", "The image Y is ", [](TLumivexMView& v, int i) { return N(v.ImageY(i)); }),
      {kBar, kMenu, "SetImageUserPointer", SetImageUserPointer},
      {kBar, kMenu, "GetImageUserPointer", GetImageUserPointer},
  };
}
