#pragma once
// The main window's commands as tables.
//
// How to add commands (one file per tool-bar group, e.g. app/cmd_display.cpp):
//
//   #include "app/commands.h"
//   TLXCommandTable DisplayCommands() {
//     return {
//       {3, "Display", "Zoom", [](TForm1& f) { f.Info("Zoom = " + QString::number(f.MView().Zoom()) + "."); }},
//       {3, "Display", "ShowText", [](TForm1& f) { f.MView().ShowText = !f.MView().ShowText; }, cfUpdate},
//       {3, "Display", "Frame", [](TForm1& f) { ... }, cfSel | cfWait | cfUpdate},
//       {3, "Display", "WallPaper", nullptr, cfNotImpl},
//     };
//   }
//
// and add the function to the one list in app/command_list.cpp (declaration and entry). Nothing
// else needs editing: TForm1 builds every drop-down from all listed tables at creation, in list
// order and row order.
//
// Rows: {Bar, Menu, Caption, Handler, Flags}
//   Bar 1..6 and Menu = the caption of a drop-down button of that tool bar ("Display",
//   "DICOM " with its blank); Caption = the item. An empty Caption is the button's own click
//   (Bar 2 "Clear"). Caption "-" adds a separator. Bar 0 is a pop-up menu: Menu kViewPopup
//   (the thumbnail view's) or kPreviewPopup (the preview's).
// Flags
//   cfSel       the selection guard: with no selected image the warning "Please make a
//               selection." (title "Warning") and the handler is not called;
//   cfWait      the hourglass while the handler runs (restored also on errors);
//   cfUpdate    UpdateControls and UpdateStatusBar afterwards;
//   cfNotImpl   shows "Not implemented." titled "Not Implemented" (Handler may be null);
//   cfCheckable the item is a check item (the handler reads QAction::isChecked via
//               f.CurrentAction()).
// Every command runs through TForm1::RunCommand, which also catches exceptions (the message is
// shown in an "Error" box), ignores commands while another one runs (Escape still aborts a
// load) and never lets an exception reach the event loop.
//
// Helpers for handlers (TForm1, see unit1.h): Prompts() (every dialog and box), Info(text),
// Warn(text), SelectionGuard(), NotImplemented(), QueryValue(caption, prompt, value, min, max),
// Toggle(get, set), ChooseColor(current, out), MIO(), MView(), UpdateControls(),
// UpdateStatusBar(). Dialog settings persist in OpenPictureDialog1, SavePictureDialog1,
// OpenDialog1, SaveDialog1 (TLXFileDialog); show them with f.Execute(dialog).
#include <QString>
#include <functional>
#include <vector>

class QApplication;
class TForm1;

enum TLXCommandFlag : unsigned {
  cfNone = 0,
  cfSel = 1,
  cfWait = 2,
  cfUpdate = 4,
  cfNotImpl = 8,
  cfCheckable = 16,
};

inline constexpr const char* kViewPopup = "PopupMenu1";
inline constexpr const char* kPreviewPopup = "PopupMenuPreview1";

struct TLXCommand {
  int Bar = 0;
  QString Menu;
  QString Caption;
  std::function<void(TForm1&)> Handler;
  unsigned Flags = cfNone;
};
using TLXCommandTable = std::vector<TLXCommand>;

// All registered tables (app/command_list.cpp).
const std::vector<TLXCommandTable (*)()>& LXCommandTables();

// The hourglass for as long as it lives.
class TLXWaitCursor {
public:
  TLXWaitCursor();
  ~TLXWaitCursor();
  TLXWaitCursor(const TLXWaitCursor&) = delete;
  TLXWaitCursor& operator=(const TLXWaitCursor&) = delete;

private:
  bool fSet = false;
};
