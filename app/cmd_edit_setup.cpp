// Wiring of the editing, printing and acquisition commands into the window once it exists.
#include "app/edit_state.h"
#include "app/unit1.h"
#include "pack/imageview.h"
#include "pack/print_canvas.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>

void LXAcquisitionDeviceChosen(TForm1& f, int index, bool fromNames);

void LXEditCommandsSetup(TForm1& f) {
  TLXEditState& s = TLXEditState::Of(f);
  TLumivexView* v = f.LumivexView1;
  f.PreviewLayerCount = [v] { return v->LayersCount(); };
  // Undo and Redo act on both processors, so either one having a step enables them.
  f.PreviewCanUndo = [&s] { return s.PreviewProc.CanUndo() || s.ViewProc.CanUndo(); };
  f.PreviewCanRedo = [&s] { return s.PreviewProc.CanRedo() || s.ViewProc.CanRedo(); };
  f.PreviewHasSelection = [v] { return v->HasSelection(); };
  QObject::connect(v, &TLumivexView::SelectionChanged, &f, [&f] { f.UpdateControls(); });
  QObject::connect(v, &TLumivexView::LayersChanged, &f, [&f] { f.UpdateControls(); });
  if (QMenu* edit = f.DropDown(1, "Edit")) QObject::connect(edit, &QMenu::aboutToShow, &f, [&f] { f.UpdateControls(); });

  // "Zoom" is the Select menus' choice at start.
  v->SetMouseInteractGeneral(miZoom);
  v->SetCursorId(LX_CURSOR_CROSS);
  for (int bar : {1, 2})
    if (QAction* zoom = f.Command(bar, "Select", "Zoom")) zoom->setChecked(true);

  if (QAction* a = f.Command(5, "Printing", "Print Images To File")) {
    a->setToolTip("Print thumbails of images to a file");
    a->setStatusTip(a->toolTip());
  }
  LXInstallQtPrintText();

  // Acquisition starts disabled; the device list after show enables it.
  for (const char* c : {"SelectAcquireSource", "Aquire"})
    if (QAction* a = f.Command(5, "Twain/WIA ", c)) a->setEnabled(false);
  if (f.AquireSource1) {
    f.AquireSource1->setEnabled(false);
    QObject::connect(f.AquireSource1, &QPushButton::clicked, &f, [&f] {
      if (QAction* a = f.Command(5, "Twain/WIA ", "SelectAcquireSource")) a->trigger();
    });
  }
  if (f.Aquire1) {
    f.Aquire1->setEnabled(false);
    QObject::connect(f.Aquire1, &QPushButton::clicked, &f, [&f] {
      if (QAction* a = f.Command(5, "Twain/WIA ", "Aquire")) a->trigger();
    });
  }
  if (f.ComboBox1)
    QObject::connect(f.ComboBox1, &QComboBox::activated, &f, [&f](int i) { LXAcquisitionDeviceChosen(f, i, true); });
  if (f.ComboBox2)
    QObject::connect(f.ComboBox2, &QComboBox::activated, &f, [&f](int i) { LXAcquisitionDeviceChosen(f, i, false); });
}
