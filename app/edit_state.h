#pragma once
// What the editing, printing, scanning and capture commands keep between runs: the preview's
// processor and the thumbnail view's, the acquisition front end, the dialog settings and
// where print jobs go. One per main window, created on first use.
#include "pack/acquire.h"
#include "pack/previews_dialog.h"
#include "pack/print.h"
#include "pack/proc.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;
class TForm1;

class TLXEditState : public QObject {
public:
  explicit TLXEditState(TForm1& form);
  static TLXEditState& Of(TForm1& f);

  TForm1& Form;
  // The preview's processor works on LumivexView1 and its selection.
  TLumivexProc PreviewProc;
  // The thumbnail view's processor works on a copy of entry ViewEntry and writes it back.
  TLumivexProc ViewProc;
  TLXBitmap ViewBitmap;
  int ViewEntry = -1;
  // Runs op on entry idx through the view's processor (saving an undo step first when
  // saveUndo) and stores the result back; false when there is no such entry.
  bool OnViewImage(int idx, bool saveUndo, const std::function<bool(TLumivexProc&)>& op);
  // Undo/redo of the view's processor, written back into the entry the steps belong to.
  bool ViewUndo();
  bool ViewRedo();

  TLXAcquisition Acquisition;
  TLXPrintPreviewParams PrintPreviewParams;
  TIOPreviewsParams PreviewsParams = 0;
  bool SimplifiedParamsDialogs = true;
  int MsgLanguage = 1;  // the pack's message language (msEnglish)
  // Proxy settings of the URL loads (the password lives only in memory).
  QString ProxyAddress = "localhost:8080", ProxyUser = "testuser", ProxyPassword;

  // A print job: a painter on the printer, or, with no printer configured, on a PDF file the
  // user names (cancel: no job). fn draws; false when there was no job or drawing failed.
  bool Job(const QString& title, const std::function<bool(QPainter&, QPagedPaintDevice&)>& fn);
  // Where the last job's pages went ("" for a real printer).
  QString LastJobFile;
};

// Wiring done once the window exists (the Select radio group, the acquisition buttons, the
// enabled-state hooks).
void LXEditCommandsSetup(TForm1& f);
// After the window is shown: the acquisition devices are listed in the background.
void LXAcquisitionAfterShow(TForm1& f);
