// The per-format menus of tool bar 6: load and save through the view's engine, and the stream
// round trips shown in a window of their own.
#include "app/commands.h"
#include "app/file_filters.h"
#include "app/file_ops.h"
#include "app/unit1.h"

#include "codecs/codec_api.h"
#include "io/file_formats.h"
#include "io/lumivex_mio.h"
#include "mview/qt/qt_mview.h"
#include "platform/stream.h"

#include "app/forms/load_from_stream_form.h"

#include <QFileInfo>

namespace {

// Builds the command rows of tool bar 6 and the steps behind them. Rows describes the regular
// formats in a small table and turns each entry into closures that call OpenWith, StreamRoundTrip,
// SaveToCurrent or SaveAsWith; formats with their own engine calls are added by hand. The steps
// share the form's open and save dialogs, whose settings persist between commands, and AFilename,
// which supplies the proposed save name. Closures kept in the table must own their data, because
// they run long after Rows has returned.
std::string Std(const QString& s) { return s.toStdString(); }

// The shape of one format's dialogs and engine calls.
struct TLXFormatMenu {
  const char* Menu;  // button caption
  const char* Name;  // "DCX" in "LoadFromFileDCX"
  TIOFileType Type;
  const char* Ext;   // without the dot
};

// Open commands: dialog settings, then the engine load for an existing file.
struct OpenSpec {
  QString Title;    // empty: unchanged
  QString Filter;   // empty: unchanged
  int FilterIndex;  // 0: unchanged
  QString DefaultExt;
  bool SetsFilename = true;
};

// Adds to the view without clearing it, unlike LXOpenFile. The caller supplies just the engine
// call; the dialog, the entry texts and the error report are handled here.
void OpenWith(TForm1& f, const OpenSpec& s, const std::function<bool(const std::string&)>& load) {
  TLXFileDialog& d = f.OpenPictureDialog1;
  d.DialogKind = TLXFileDialog::fdOpen;
  if (!s.Title.isEmpty()) d.Title = s.Title;
  if (!s.Filter.isEmpty()) d.Filter = s.Filter;
  if (s.FilterIndex > 0) d.FilterIndex = s.FilterIndex;
  if (!s.DefaultExt.isEmpty()) d.DefaultExt = s.DefaultExt;
  if (!f.Execute(d) || !QFileInfo(d.FileName).isFile()) return;
  const QString name = d.FileName;
  if (s.SetsFilename) f.AFilename = name;
  TLXWaitCursor wait;
  const int n = LXLoadEntries(f, name, [&] { return load(Std(name)); });
  // Two separate signs of trouble: nothing was added, or the engine stopped partway. In the second
  // case the entries already loaded stay in the view and the warning still appears.
  if (n == 0 || f.MIO().Aborting()) {
    const QString why = QString::fromStdString(f.MIO().LastError());
    f.Warn("The file " + name + " could not be loaded" + (why.isEmpty() ? QString(".") : ": " + why + "."));
  }
  // Runs over the whole view but fills in only empty names, so entries loaded earlier from other
  // files keep theirs.
  for (int i = 0; i < f.MView().ImageCount(); ++i)
    if (f.MView().ImageFileName(i).empty()) f.MView().SetImageFileName(i, Std(name));
}

// Save-as commands: title, proposed name with the format's extension, filter, index, extension.
bool SaveDialog(TForm1& f, const QString& title, const QString& filter, int filterIndex, const QString& ext,
                const QString& proposedExt, QString& name) {
  TLXFileDialog& d = f.SavePictureDialog1;
  d.DialogKind = TLXFileDialog::fdSave;
  d.OverwritePrompt = true;
  d.Title = title;
  d.Filter = filter;
  d.FilterIndex = filterIndex;
  if (!ext.isEmpty()) d.DefaultExt = ext;
  // Drops the last suffix only: "scan.v1.tif" is proposed as "scan.v1.pdf" for a PDF. Without a
  // current file the proposal is empty, not a bare extension.
  const QString base = QFileInfo(f.AFilename).completeBaseName();
  d.FileName = base.isEmpty() ? QString() : base + "." + proposedExt;
  if (!f.Execute(d) || d.FileName.trimmed().isEmpty()) return false;
  name = d.FileName;
  return true;
}

// With an empty ext, as in the DICOM row, the proposed name takes its extension from the format
// registry.
void SaveAsWith(TForm1& f, const QString& title, const QString& filter, int filterIndex, const QString& ext,
                TIOFileType type, bool setsFilename) {
  QString name;
  const QString proposed = QString::fromStdString(LXSuitableExtension(type));
  if (!SaveDialog(f, title, filter, filterIndex, ext, ext.isEmpty() ? proposed : ext, name)) return;
  TLXWaitCursor wait;
  // AVI has its own writer, which takes a four-character codec code; the blank at the end of "DIB
  // " is part of it.
  if (type == fmtAVI)
    f.MIO().SaveToFileAVI(Std(name), "DIB ", false);
  else
    f.MIO().SaveToFile(Std(name), type, false);
  // The check stands first so that a failure is reported even when setsFilename is false, as it is
  // for TIFF.
  if (LXCheckSaved(f, name) && setsFilename) f.AFilename = name;
}

// The format comes from the menu and not from the extension of AFilename. Nothing is written
// unless the current file exists.
void SaveToCurrent(TForm1& f, TIOFileType type) {
  if (!QFileInfo(f.AFilename).isFile()) return;
  TLXWaitCursor wait;
  f.MIO().SaveToFile(Std(f.AFilename), type, false);
  LXCheckSaved(f, f.AFilename);
}

// The images written into a memory stream in the format and read back into a view of their own.
void StreamRoundTrip(TForm1& f, TIOFileType type, const QString& caption) {
  TLXMemoryStream ms;
  {
    // The inner block ends the wait cursor before a warning or the modal window comes up.
    TLXWaitCursor wait;
    f.MIO().SaveToStream(ms, type, false);
  }
  if (f.MIO().Aborting()) {
    f.Warn("The images could not be written as " + QString::fromStdString(LXFormatShortName(type)) + ": " +
           QString::fromStdString(f.MIO().LastError()));
    return;
  }
  // Writing leaves the position at the end of the data, so without the rewind the reader would
  // find nothing.
  ms.SetPosition(0);
  TFormLoadFromStream form(&f);
  form.setWindowTitle(caption);
  // This view has an engine of its own, so reading the stream back changes neither the main view
  // nor its error state.
  TLXQtMView* view = form.LumivexMView1;
  {
    TLXWaitCursor wait;
    view->MView().MIO().LoadFromStream(ms, type);
  }
  // If at least one image was read, the window is shown even though the engine stopped early.
  if (view->MView().MIO().Aborting() && view->MView().ImageCount() == 0) {
    f.Warn("The stream could not be read back: " + QString::fromStdString(view->MView().MIO().LastError()));
    return;
  }
  f.ShowModalForm(form);
}

// The extra part must begin with "|" to separate it from the list before it. The fixed filter
// indexes in Rows are positions in the joined list, so they have to be checked when
// LXGraphicFilter gains or loses entries.
QString GraphicFilterPlus(const QString& extra) { return LXGraphicFilter(false) + extra; }

TLXCommandTable Rows() {
  TLXCommandTable t;
  // AVI
  t.push_back({6, "AVI", "LoadFromFileAVI", [](TForm1& f) {
                 OpenWith(f, {{}, "AVI Video (AVI)|*.avi|", 0, "avi"},
                          [&](const std::string& n) { return f.MIO().LoadFromFileAVI(n); });
               }, cfUpdate});
  t.push_back({6, "AVI", "SaveToFileAsAVI", [](TForm1& f) {
                 SaveAsWith(f, "SaveAs AVI", LXGraphicFilter(true), 1, "avi", fmtAVI, true);
               }, cfUpdate});
  t.push_back({6, "AVI", "Append Image", [](TForm1& f) {
                 TLXFileDialog& d = f.OpenPictureDialog1;
                 d.DialogKind = TLXFileDialog::fdOpen;
                 d.Filter = LXVideoFilter();
                 d.DefaultExt = ".avi";
                 f.Info("Shell thumbnails are used for: AVI;WMV;MP4;MPG;MPEG;MKV;MOV");
                 if (!f.Execute(d) || !QFileInfo(d.FileName).isFile()) return;
                 TLXWaitCursor wait;
                 // The view appends the file directly, without LXLoadEntries, and AFilename stays
                 // as it is. A negative index means that there is no entry to update.
                 const int idx = f.MView().AppendImage(Std(d.FileName));
                 if (idx >= 0) f.MView().UpdateImage(idx);
               }, cfUpdate});
  // DCX, GIF, ICO, TIFF: load, stream pair, save to the current file, save as.
  struct Fmt {
    const char* Menu;
    TIOFileType Type;
    OpenSpec Open;
    QString SaveTitle, SaveFilter;
    int SaveIndex;
    QString SaveExt;
    bool SaveSetsFilename;
  };
  const Fmt fmts[] = {
      {"DCX", fmtDCX, {"Open DCX", GraphicFilterPlus("|DCX File (Dcx)|*.dcx|"), 36, "dcx"}, "SaveAs DCX",
       GraphicFilterPlus("|Multipage PCX (DCX)|*.dcx|"), 36, "dcx", true},
      {"GIF", fmtGIF, {{}, "CompuServe Bitmap (GIF)|*.gif|", 0, "gif"}, "SaveAs GIF", LXGraphicFilter(true), 24, "gif",
       true},
      {"ICO", fmtICO, {"Open Icon", LXGraphicFilter(false), 33, "ico"}, "SaveAs Icon", LXGraphicFilter(true), 33, "ico",
       true},
      {"TIFF", fmtTIFF, {{}, "TIFF Bitmap (TIF)|*.tif|", 0, "tif"}, "SaveAs TIF", LXGraphicFilter(true), 29, "tif",
       false},
  };
  for (const Fmt& x : fmts) {
    const QString name = x.Menu;
    const TIOFileType type = x.Type;
    // Copied because x refers to the local array, which no longer exists when the command runs.
    // The inner closure may capture by reference, since OpenWith calls it before returning.
    const OpenSpec open = x.Open;
    t.push_back({6, name, "LoadFromFile" + name, [open, type](TForm1& f) {
                   OpenWith(f, open, [&](const std::string& n) { return f.MIO().LoadFromFile(n, type); });
                 }, cfUpdate});
    // Both captions run the same round trip and differ only in the window title.
    for (const QString caption : {"LoadFromStream" + name, "SaveToStream" + name})
      t.push_back({6, name, caption, [type, caption](TForm1& f) { StreamRoundTrip(f, type, caption); }, cfUpdate});
    t.push_back({6, name, "SaveToFile" + name, [type](TForm1& f) { SaveToCurrent(f, type); }, cfUpdate});
    const Fmt copy = x;
    t.push_back({6, name, "SaveToFileAs" + name, [copy](TForm1& f) {
                   SaveAsWith(f, copy.SaveTitle, copy.SaveFilter, copy.SaveIndex, copy.SaveExt, copy.Type,
                              copy.SaveSetsFilename);
                 }, cfUpdate});
  }
  t.push_back({6, "DirectShow", "LoadFromMediaFile", [](TForm1& f) {
                 // The false at the end of the settings keeps AFilename, so loading a video does
                 // not make it the target of a later Save.
                 OpenWith(f,
                          {{}, "AVI Video (AVI)|*.avi|Windows Media (WMV)|*.wmv|Video MPEG (MPEG)|*.mpg|", 0, ".avi",
                           false},
                          [&](const std::string& n) { return f.MIO().LoadFromFile(n, true); });
               }, cfUpdate});
  t.push_back({6, "PDF", "SaveToFilePDF", [](TForm1& f) {
                 QString name;
                 // The PDF writer is a separate engine call, so the steps of SaveAsWith are
                 // repeated here: dialog, write, check, then the new current file.
                 if (!SaveDialog(f, "Save As- PDF", GraphicFilterPlus("|Adobe PDF (PDF)|*.pdf|"), 36, {}, "pdf", name)) return;
                 TLXWaitCursor wait;
                 f.MIO().SaveToFilePDF(Std(name), false);
                 if (LXCheckSaved(f, name)) f.AFilename = name;
                 // Called directly because this row carries no cfUpdate flag; the PostScript row
                 // does the same.
                 f.UpdateStatusBar();
               }});
  t.push_back({6, "PostScript", "SaveToFileAsPS", [](TForm1& f) {
                 QString name;
                 if (!SaveDialog(f, "Save As PS", GraphicFilterPlus("|Adobe PS (PS)|*.ps|"), 36, {}, "ps", name)) return;
                 TLXWaitCursor wait;
                 f.MIO().SaveToFilePS(Std(name), false);
                 if (LXCheckSaved(f, name)) f.AFilename = name;
                 f.UpdateStatusBar();
               }});
  t.push_back({6, "DICOM ", "LoadFromFileDICOM", [](TForm1& f) {
                 // The registry also knows .dcm, .dic and .v2 as DICOM.
                 OpenWith(f, {{}, "DICOM medical imaging (DICOM)|*.dicom;*.dcm;*.dic;*.v2|", 0, ".dicom"},
                          [&](const std::string& n) { return f.MIO().LoadFromFileDICOM(n); });
               }, cfUpdate});
  t.push_back({6, "DICOM ", "SaveToFileAsDICOM", [](TForm1& f) {
                 SaveAsWith(f, "SaveAs Dicom", GraphicFilterPlus("|Dicom File (Dicom)|*.dicom|"), 36, {}, fmtDICOM,
                            true);
               }, cfUpdate});
  return t;
}

}  // namespace

TLXCommandTable FormatCommands() { return Rows(); }
