// The Edit and Select menus and the editing buttons (Undo, Redo, Crop, Enhance, Rotate): they
// work on the preview and on the thumbnail view's selected image.
#include "app/commands.h"
#include "app/edit_state.h"
#include "app/unit1.h"
#include "model/bitmap.h"
#include "mview/mview.h"
#include "pack/imageview.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QToolButton>

namespace {
// LumivexView1 must exist before any of these commands runs, since the pointer is used directly.
TLumivexView& preview(TForm1& f) { return *f.LumivexView1; }

// The preview's pixels go back into image i only when the preview shows that entry, so that
// an edit never lands in an entry the preview does not show.
void storePreviewInto(TForm1& f, int i) {
  TLumivexMView& m = f.MView();
  if (i < 0 || i >= m.ImageCount() || f.PreviewEntry() != i || preview(f).IEBitmap().IsEmpty()) return;
  m.SetImage(i, preview(f).IEBitmap());
  m.UpdateImage(i);
}

// The menu action and the tool button each carry their own tooltip, so both are set; either may be
// absent.
void setUndoHint(TForm1& f, const QString& hint) {
  if (QAction* a = f.Command(2, "Undo")) a->setToolTip(hint);
  if (QToolButton* b = f.ToolButton(2, "Undo")) b->setToolTip(hint);
}

void refreshUndoButtons(TForm1& f) {
  TLXEditState& s = TLXEditState::Of(f);
  // PreviewCanUndo and PreviewCanRedo are assigned in LXEditCommandsSetup and are true when either
  // of the two processors has a step.
  if (QAction* a = f.Command(2, "Undo")) a->setEnabled(f.PreviewCanUndo());
  if (QAction* a = f.Command(2, "Redo")) a->setEnabled(f.PreviewCanRedo());
}

// The Select menus of bars 1 and 2 are one radio group.
void checkSelectItem(TForm1& f, const QString& caption) {
  // Matching by caption ticks the twin item on the other bar as well. setChecked does not emit
  // triggered, so ticking an item here does not count as a click on it.
  for (int bar : {1, 2})
    if (QMenu* m = f.DropDown(bar, "Select"))
      for (QAction* a : m->actions())
        if (a->isCheckable() && a->text() != "Layers") a->setChecked(a->text() == caption);
}

void setMode(TForm1& f, const QString& caption, TLXMouseInteractGeneral mode) {
  TLumivexView& v = preview(f);
  // Mode 0 is the None item: it drops the selection and brings back the arrow cursor, while every
  // other mode gets the cross.
  if (mode == 0) v.Deselect();
  v.SetMouseInteractGeneral(mode);
  v.SetCursorId(mode == 0 ? LX_CURSOR_ARROW : LX_CURSOR_CROSS);
  checkSelectItem(f, caption);
}

void undo(TForm1& f) {
  TLXEditState& s = TLXEditState::Of(f);
  // One undo goes back one step in both processors; the older steps stay.
  s.ViewUndo();
  s.PreviewProc.Undo(true);
  f.FitPreviewIfChecked();
  refreshUndoButtons(f);
}

void redo(TForm1& f) {
  TLXEditState& s = TLXEditState::Of(f);
  // Both processors go forward, so the preview shows what the view holds.
  s.ViewRedo();
  s.PreviewProc.Redo(true);
  f.FitPreviewIfChecked();
  refreshUndoButtons(f);
}

void crop(TForm1& f) {
  TLumivexView& v = preview(f);
  if (!v.HasSelection()) {
    f.Warn("Please make a selection.");
    return;
  }
  TLXEditState& s = TLXEditState::Of(f);
  const int i = f.MView().SelectedImage();
  // The order matters from here on: the selected entry and the undo step are dealt with while the
  // preview still has its uncropped pixels, CropSel needs the selection that Deselect then drops,
  // and storePreviewInto comes after the crop because it takes the preview's current pixels.
  if (i >= 0) s.OnViewImage(i, true, {});
  s.PreviewProc.SaveUndoCaptioned("CropSel " + std::to_string(s.PreviewProc.UndoCount()));
  setUndoHint(f, "CropSel " + QString::number(s.PreviewProc.UndoCount()));
  s.PreviewProc.CropSel(false, clNone);
  v.Deselect();
  if (i >= 0) storePreviewInto(f, i);
  v.SetCursorId(LX_CURSOR_ARROW);
  checkSelectItem(f, "None");
  v.SetMouseInteractGeneral(miScroll);
  f.FitPreviewIfChecked();
  refreshUndoButtons(f);
}

void enhance(TForm1& f) {
  TLXEditState& s = TLXEditState::Of(f);
  const std::string name = TLumivexProc::AutoImageEnhance1Name();
  const int i = f.MView().SelectedImage();
  s.PreviewProc.SaveUndoCaptioned(name + " " + std::to_string(s.PreviewProc.UndoCount()));
  setUndoHint(f, QString::fromStdString(name) + " " + QString::number(s.PreviewProc.UndoCount()));
  // The entry and the preview are enhanced separately with the same four arguments, and nothing is
  // copied between them. Change the values in both calls, or the two images drift apart.
  if (i >= 0) s.OnViewImage(i, true, [](TLumivexProc& p) { return p.AutoImageEnhance1(60, 20, 25, 2); });
  s.PreviewProc.AutoImageEnhance1(60, 20, 25, 2);
  if (QAction* a = f.Command(2, "Undo")) a->setEnabled(f.PreviewCanUndo());
}

void rotate(TForm1& f) {
  TLXEditState& s = TLXEditState::Of(f);
  const int i = f.MView().SelectedImage();
  // When the entry could not be rotated, the preview is left alone and gets no undo step of its
  // own.
  if (!s.OnViewImage(i, true, [](TLumivexProc& p) { return p.Rotate(90, true, 0xFFFFFF); })) return;
  // The preview follows the rotated entry; its own step keeps one Undo undoing both.
  TLumivexView& v = preview(f);
  // The step is saved before Assign, so that it holds the preview as it was before the rotation.
  s.PreviewProc.SaveUndo();
  TLXBitmap* b = f.MView().GetTLXBitmap(i, true);
  if (b) {
    v.IEBitmap().Assign(*b);
    // Gives back the bitmap taken by GetTLXBitmap; this is needed only when that call returned
    // one.
    f.MView().ReleaseBitmap(i, false);
  }
  v.Update();
}

void removeAllLayers(TForm1& f) {
  TLumivexView& v = preview(f);
  v.SetLayersCurrent(0);
  // Runs from the top down, because removing a layer shifts the indexes above it. With four layers
  // it removes 3, 2 and 1; layer 0 stays.
  for (int k = v.LayersCount() - 1; k >= 1; --k) v.LayersRemove(k);
  storePreviewInto(f, f.MView().SelectedImage());
  v.Update();
}

void removeLayer(TForm1& f) {
  TLumivexView& v = preview(f);
  // Layer 0 is the base that the others are merged into, so it is not removed.
  if (v.LayersCurrent() == 0) return;
  v.LayersRemove(v.LayersCurrent());
  v.Update();
  // The layers as the pack's layer stream, merged in a temporary view.
  TLumivexView temp;
  // The merge happens in temp, so the preview keeps its remaining layers apart while the entry
  // gets one flat image. If the stream cannot be loaded, the entry keeps its old pixels.
  if (!temp.LayersLoadFromBuffer(v.LayersSaveToBuffer())) return;
  temp.LayersMergeAll(false);
  const int i = f.MView().SelectedImage();
  TLumivexMView& m = f.MView();
  // The same conditions as in storePreviewInto, but the pixels come from temp instead of the
  // preview.
  if (i >= 0 && i < m.ImageCount() && f.PreviewEntry() == i && !temp.IEBitmap().IsEmpty()) {
    m.SetImage(i, temp.IEBitmap());
    m.UpdateImage(i);
  }
}
}  // namespace

TLXCommandTable EditCommands() {
  TLXCommandTable t = {
      {1, "Edit", "Undo", [](TForm1& f) { undo(f); }, cfUpdate},
      {1, "Edit", "Redo", [](TForm1& f) { redo(f); }, cfUpdate},
      {1, "Edit", "Remove All Layers", [](TForm1& f) { removeAllLayers(f); }, cfUpdate},
      {1, "Edit", "Merge All Layers", [](TForm1& f) { preview(f).LayersMergeAll(false); preview(f).Update(); }, cfUpdate},
      {1, "Edit", "Remove Layer", [](TForm1& f) { removeLayer(f); }, cfUpdate},
      {1, "Edit", "Merge Selected Layer",
       [](TForm1& f) {
         TLumivexView& v = preview(f);
         // Merges the current layer into layer 0; with layer 0 current there is nothing to merge.
         if (v.LayersCurrent() != 0) v.LayersMerge(0, v.LayersCurrent(), true);
         v.Update();
       },
       cfUpdate},
      {2, "Undo", "", [](TForm1& f) { undo(f); }, cfUpdate},
      {2, "Redo", "", [](TForm1& f) { redo(f); }, cfUpdate},
      {2, "Crop", "", [](TForm1& f) { crop(f); }, cfUpdate},
      {2, "Enhance", "", [](TForm1& f) { enhance(f); }, cfWait | cfUpdate | cfCheckable},
      {3, "Rotate", "", [](TForm1& f) { rotate(f); }, cfSel | cfUpdate},
  };
  static const std::pair<const char*, TLXMouseInteractGeneral> modes[] = {
      {"None", 0}, {"Rectangle", miSelect}, {"Polygon", miSelectPolygon}, {"Ellipse", miSelectCircle},
      {"Zoom", miZoom}, {"MagicWand", miSelectMagicWand}, {"Lasso", miSelectLasso},
  };
  for (int bar : {1, 2}) {
    for (const auto& [caption, mode] : modes) {
      const QString c = QString::fromUtf8(caption);
      // The lambda outlives this loop, so it captures plain copies; a structured binding such as
      // mode cannot be captured before C++20.
      const TLXMouseInteractGeneral m = mode;
      t.push_back({bar, "Select", c, [c, m](TForm1& f) { setMode(f, c, m); }, cfCheckable});
    }
    // Layers is not checkable, unlike the seven modes, so it stays outside the radio group and
    // leaves the ticked mode as it is.
    t.push_back({bar, "Select", "Layers",
                 [](TForm1& f) { preview(f).SetMouseInteractLayers(mlMoveLayers | mlResizeLayers); }});
  }
  return t;
}
