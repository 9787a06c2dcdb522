// The Selections menu of the property tour, and the "Select" button of the acquisition bar.
#include "app/cmd_tour_common.h"
#include "app/forms/select_images_form.h"
#include "app/unit1.h"
#include "mview/qt/qt_mview.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {
constexpr int kBar = 4;
constexpr const char* kMenu = "Selections";

QString N(int v) { return QString::number(v); }

// Runs body between BeginSelectImages and EndSelectImages, the end also when body throws.
void InSelectBatch(TLumivexMView& v, const std::function<void()>& body) {
  v.BeginSelectImages(false);
  // The guard is built after BeginSelectImages has returned, so a throw from that call does not
  // lead to an unmatched EndSelectImages.
  struct End {
    TLumivexMView& v;
    ~End() { v.EndSelectImages(); }
  } end{v};
  body();
}

// The BeginSelectImages and EndSelectImages items share this handler, so neither click leaves a
// batch open.
void BeginEndSelect(TForm1& f) {
  TLumivexMView& v = f.MView();
  InSelectBatch(v, [&] { v.SelectAll(); });
}

// Relies on the cfSel flag of its row: RunCommand has already turned the click away when no image
// is selected.
void IsSelectedCmd(TForm1& f) {
  const int i = f.MView().SelectedImage();
  if (f.MView().IsSelected(i)) f.Info("Image " + N(i) + " is selected.");
  else f.Warn("Image " + N(i) + " is not selected.");
}

// Loads one chosen file into all selected images. When TourOpenFile returns false, the view is
// left untouched.
void MultiSelectedImagesCmd(TForm1& f) {
  QString name;
  if (!TourOpenFile(f, name)) return;
  TLumivexMView& v = f.MView();
  // A local copy of the indexes, so replacing images in the loop cannot alter the sequence being
  // walked. The single Update after the loop covers all of them.
  const std::vector<int> list = v.MultiSelectedImages();
  for (int k : list) v.SetImageFromFile(k, name.toStdString(), 0, 0);
  v.Update();
}

void MultiSelectingCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  v.Deselect(-1);
  // Set around the two calls so that image 1 joins image 0 in the selection instead of replacing
  // it, and cleared again so that later selections do not keep adding.
  v.MultiSelecting = true;
  v.SetSelectedImage(0);
  v.SetSelectedImage(1);
  v.MultiSelecting = false;
}

void SelectAllCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  if (!v.EnableMultiSelect) return f.Warn("Please enable multiselect.");
  v.SelectAll();
}

// Shows Deselect on a single index: with four images, SelectAll takes 0 to 3 and Deselect(0)
// leaves 1, 2 and 3.
void UnSelectImage(TForm1& f) {
  TLumivexMView& v = f.MView();
  v.SelectAll();
  v.Deselect(0);
}
}  // namespace

// Replaces the selection with the images listed in text. Entries the parser rejects are collected
// in bad and do not stop the others, so a text without a valid entry ends with the old selection
// dropped and nothing put in its place.
void TourSelectImages(TForm1& f, const QString& text) {
  TLumivexMView& v = f.MView();
  QStringList bad;
  const std::vector<int> list = LXParseIndexList(text, &bad);
  v.Deselect(-1);
  // One batch: the view reports the new selection once, at its end.
  InSelectBatch(v, [&] {
    for (int i : list) v.SetSelectedImage(i);
  });
  // Comes after the batch has closed, so the view is not held between Begin and End while the
  // message box waits.
  if (!bad.isEmpty()) f.Warn("These are not image numbers and were left out: " + bad.join(", "));
}

// Refreshes the controls and the status bar itself, because the row that calls it in TourWireForm
// carries no cfUpdate flag. Leaving the form without Ok skips both the selection and the refresh.
void TourSelectButtonClick(TForm1& f) {
  TFormSelectImages form(&f);
  if (f.ShowModalForm(form) != QDialog::Accepted) return;
  TourSelectImages(f, form.Edit1->text());
  f.UpdateControls();
  f.UpdateStatusBar();
}

// Row order is the order of the items in the menu. Handlers that read the current selection carry
// cfSel, and cfUpdate marks those after which the controls and status bar are refreshed.
TLXCommandTable TourSelectionCommands() {
  return {
      {kBar, kMenu, "BeginSelectImages", BeginEndSelect},
      {kBar, kMenu, "EndSelectImages", BeginEndSelect},
      {kBar, kMenu, "CenterSelected", [](TForm1& f) { f.MView().CenterSelected(); }},
      {kBar, kMenu, "CheckThumbBoundsOnSelect", [](TForm1& f) {
         f.MView().CheckThumbBoundsOnSelect = !f.MView().CheckThumbBoundsOnSelect;
       }},
      {kBar, kMenu, "DeleteSelectedImages", [](TForm1& f) {
         f.MView().DeleteSelectedImages();
         // Once the last image is gone the preview has no entry left to show, so it is blanked.
         if (f.MView().ImageCount() == 0) f.BlankPreview();
       }, cfSel | cfUpdate},
      {kBar, kMenu, "DeSelect", [](TForm1& f) { f.MView().Deselect(-1); }, cfUpdate},
      TourToggle(kBar, kMenu, "EnableMultiSelect", [](TLumivexMView& v) { return v.EnableMultiSelect; },
                 [](TLumivexMView& v, bool b) { v.SetEnableMultiSelect(b); }),
      {kBar, kMenu, "IsSelected", IsSelectedCmd, cfSel},
      {kBar, kMenu, "MoveSelectedImagesTo", [](TForm1& f) { f.MView().MoveSelectedImagesTo(0, true); }, cfSel},
      {kBar, kMenu, "MultiSelectedImages", MultiSelectedImagesCmd, cfSel | cfUpdate},
      {kBar, kMenu, "MultiSelectedImagesCount", [](TForm1& f) {
         f.Info(N(int(f.MView().MultiSelectedImages().size())) + " images are selected.");
       }},
      {kBar, kMenu, "MultiSelecting", MultiSelectingCmd, cfUpdate},
      TourNoAction(kBar, kMenu, "MultiSelectionOptions"),
      TourNoAction(kBar, kMenu, "SelectionStyle"),
      {kBar, kMenu, "MultiSelectSortList", [](TForm1& f) { f.MView().MultiSelectSortList(); }},
      {kBar, kMenu, "SelectAll", SelectAllCmd, cfUpdate},
      {kBar, kMenu, "SelectedImage",
       [](TForm1& f) { f.Info("The selected image is " + N(f.MView().SelectedImage() + 1) + "."); }, cfSel},
      TourToggle(kBar, kMenu, "SelectionAntialiased", [](TLumivexMView& v) { return v.ThumbnailsBorderCurved; },
                 [](TLumivexMView& v, bool b) { v.ThumbnailsBorderCurved = b; }),
      TourColor(kBar, kMenu, "SelectionColor", [](TLumivexMView& v) { return v.SelectionColor; },
                [](TLumivexMView& v, uint32_t c) { v.SelectionColor = c; }),
      TourQuery(kBar, kMenu, "SelectionWidth", "Set Selection Width", "Enter a selection width value",
                [](TLumivexMView& v) { return v.SelectionWidth; }, [](TLumivexMView& v, int x) { v.SelectionWidth = x; },
                0, 100),
      {kBar, kMenu, "SelectionWidthNoFocus", [](TForm1& f) { f.MView().HideSelectionOnDefocus = true; }},
      {kBar, kMenu, "SelectSeek", [](TForm1& f) {
         TLumivexMView& v = f.MView();
         v.SelectSeek(v.SelectedImage() < v.ImageCount() ? iskLast : iskFirst);
       }, cfSel | cfUpdate},
      {kBar, kMenu, "UnSelectImage", UnSelectImage, cfUpdate},
      TourToggle(kBar, kMenu, "VisibleSelection", [](TLumivexMView& v) { return v.VisibleSelection; },
                 [](TLumivexMView& v, bool b) { v.VisibleSelection = b; }),
  };
}

void TourWireForm(TForm1& f) {
  // Static because the click handler outlives this call and keeps using the row. It stands outside
  // the command tables, since Select1 is a plain button and not a drop-down item.
  static const TLXCommand row{0, "", "Select", TourSelectButtonClick};
  // Going through RunCommand gives the button the same exception handling and the same lock
  // against overlapping commands as the menu items. Passing the form as context ends the
  // connection when the form is destroyed.
  QObject::connect(f.Select1, &QPushButton::clicked, &f, [&f] { f.RunCommand(row); });
  // "EnableMultiSelect" is the Selections menu's default item.
  if (QAction* a = f.Command(kBar, kMenu, "EnableMultiSelect")) {
    // QAction::font returns a copy, so the changed font has to be set back.
    QFont font = a->font();
    font.setBold(true);
    a->setFont(font);
    if (QMenu* m = f.DropDown(kBar, kMenu)) m->setDefaultAction(a);
  }
}
