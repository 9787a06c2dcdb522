/*
 * Applies edits to thumbnail entries through a working copy and runs print jobs. An entry's pixels
 * go into ViewBitmap, ViewProc changes them there, and the result is stored back in the view. The
 * undo steps in ViewProc belong to the one entry recorded in ViewEntry, so editing, undo and redo
 * must agree on that index.
 */
#include "app/edit_state.h"
#include "app/unit1.h"
#include "model/bitmap.h"
#include "mview/mview.h"
#include "pack/imageview.h"

#include <QPainter>
#include <QPrinter>

TLXEditState::TLXEditState(TForm1& form) : QObject(&form), Form(form), PreviewProc(form.LumivexView1), ViewProc(&ViewBitmap) {
  setObjectName(QStringLiteral("LXEditState"));
  // Undo steps are saved by the commands themselves, up to 99 of them.
  PreviewProc.AutoUndo = false;
  PreviewProc.SetUndoLimit(99);
  ViewProc.AutoUndo = false;
  ViewProc.SetUndoLimit(99);
}

TLXEditState& TLXEditState::Of(TForm1& f) {
  // Finds the object by the name its constructor sets. The form is its parent and deletes it, so
  // callers must not.
  if (auto* s = f.findChild<TLXEditState*>(QStringLiteral("LXEditState"), Qt::FindDirectChildrenOnly)) return *s;
  return *new TLXEditState(f);
}

namespace {
// Leaves into unchanged when it returns false, for an index out of range or an entry without
// pixels.
bool copyEntry(TForm1& f, int idx, TLXBitmap& into) {
  TLumivexMView& m = f.MView();
  if (idx < 0 || idx >= m.ImageCount()) return false;
  TLXBitmap* b = m.GetTLXBitmap(idx, true);
  const bool ok = b && !b->IsEmpty();
  if (ok) into.Assign(*b);
  // An empty bitmap is released too, since the release pairs with GetTLXBitmap and not with a
  // successful copy.
  if (b) m.ReleaseBitmap(idx, false);
  return ok;
}
void storeEntry(TForm1& f, int idx, TLXBitmap& from) {
  TLumivexMView& m = f.MView();
  if (idx < 0 || idx >= m.ImageCount() || from.IsEmpty()) return;
  m.SetImage(idx, from);
  m.UpdateImage(idx);
}
}  // namespace

bool TLXEditState::OnViewImage(int idx, bool saveUndo, const std::function<bool(TLumivexProc&)>& op) {
  // Copying comes first, so a bad index leaves ViewEntry and its undo steps intact.
  if (!copyEntry(Form, idx, ViewBitmap)) return false;
  if (idx != ViewEntry) {
    // Steps kept for another entry would write its pixels into this one.
    ViewProc.ClearUndo();
    ViewProc.ClearRedo();
    ViewEntry = idx;
  }
  if (saveUndo) ViewProc.SaveUndo();
  const bool changed = op ? op(ViewProc) : false;
  if (changed) storeEntry(Form, idx, ViewBitmap);
  // True means the entry was found, even if op reported no change and nothing was stored.
  return true;
}

bool TLXEditState::ViewUndo() {
  // The fresh copy makes the undo start from the pixels the view holds now. Before the first edit
  // ViewEntry is -1, which copyEntry refuses.
  if (!ViewProc.CanUndo() || !copyEntry(Form, ViewEntry, ViewBitmap)) return false;
  if (!ViewProc.Undo(true)) return false;
  storeEntry(Form, ViewEntry, ViewBitmap);
  return true;
}

bool TLXEditState::ViewRedo() {
  if (!ViewProc.CanRedo() || !copyEntry(Form, ViewEntry, ViewBitmap)) return false;
  if (!ViewProc.Redo(true)) return false;
  storeEntry(Form, ViewEntry, ViewBitmap);
  return true;
}

bool TLXEditState::Job(const QString& title, const std::function<bool(QPainter&, QPagedPaintDevice&)>& fn) {
  // Cleared first, so a cancelled dialog does not leave the previous job's file name behind.
  LastJobFile.clear();
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(title);
  if (!LXPrinterConfigured()) {
    // Without a printer the pages go to a PDF file instead of nowhere.
    TLXFileDialog d;
    d.DialogKind = TLXFileDialog::fdSave;
    d.Filter = "PDF Document (*.pdf)|*.pdf|";
    d.DefaultExt = "pdf";
    d.Title = "No printer is configured: print to a PDF file";
    d.FileName = title + ".pdf";
    d.OverwritePrompt = true;
    if (!Form.Execute(d) || d.FileName.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(d.FileName);
    LastJobFile = d.FileName;
  }
  // Declared after printer, so the painter is destroyed before its device even when fn throws.
  QPainter p;
  if (!p.begin(&printer)) {
    Form.Warn("The print job could not be started" + (LastJobFile.isEmpty() ? QString(".") : ": " + LastJobFile));
    return false;
  }
  const bool ok = fn(p, printer);
  p.end();
  return ok;
}
