// The Generic input/output and Dialogs menus: the thumbnail view's engine and its dialogs.
#include "app/commands.h"
#include "app/edit_state.h"
#include "app/file_filters.h"
#include "app/file_ops.h"
#include "app/forms/msg_language_form.h"
#include "app/unit1.h"
#include "io/dialog_filter.h"
#include "io/lumivex_io.h"
#include "io/lumivex_mio.h"
#include "model/bitmap.h"
#include "model/global_settings.h"
#include "mview/mview.h"
#include "pack/imageview.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {
std::string Std(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The engine's open dialog: the registry's image formats, no title, filter index as given.
QString engineOpenDialog(TForm1& f, int filterIndex, bool multiSelect) {
  // Returns an empty string when the dialog is cancelled, and the callers test for that. With
  // multiSelect the names come back as one string joined by '|', for example "a.png|b.png", which
  // LoadFromFiles is given as it stands.
  TLXFileDialog d;
  d.DialogKind = TLXFileDialog::fdOpen;
  d.Filter = Q(BuildDialogFilter(false, lxsfImagesOnly));
  d.FilterIndex = filterIndex;
  d.MultiSelect = multiSelect;
  if (!f.Execute(d)) return {};
  return multiSelect ? d.Files.join('|') : d.FileName;
}

// Like engineOpenDialog, gives an empty string on cancel. The filter is built for saving, and the
// dialog asks before an existing file is replaced.
QString engineSaveDialog(TForm1& f) {
  TLXFileDialog d;
  d.DialogKind = TLXFileDialog::fdSave;
  d.Filter = Q(BuildDialogFilter(true, lxsfImagesOnly));
  d.FilterIndex = 0;
  d.OverwritePrompt = true;
  if (!f.Execute(d)) return {};
  return d.FileName;
}

void update(TForm1& f) {
  f.UpdateControls();
  f.UpdateStatusBar();
}

// Replace Bitmap / Replace LXBitmap: image i takes LumivexView3's image.
void replaceBitmap(TForm1& f) {
  TLumivexView* v3 = f.LumivexView3;
  // Both the source image and the target entry are checked before anything changes, so a warning
  // leaves the thumbnail view as it was.
  if (!v3 || v3->IEBitmap().IsEmpty()) {
    f.Warn("There is no replacement image.");
    return;
  }
  TLumivexMView& m = f.MView();
  const int i = m.SelectedImage();
  if (i < 0 || i >= m.ImageCount()) {
    f.Warn("Please make a selection.");
    return;
  }
  TLXBitmap& b = v3->IEBitmap();
  m.SetImage(i, b);
  m.UpdateImage(i);
  // The replacement's own parameters live with its bitmap (LumivexView3 has no engine).
  const TIOParams& p = b.Params();
  // The depth is bits per sample times samples per pixel: 8 and 3 in a 640 by 480 image give "640
  // x 480 RGB 24-bit".
  m.SetImageTopText(i, std::to_string(b.Width()) + " x " + std::to_string(b.Height()) + " RGB " +
                           std::to_string(p.BitsPerSample * p.SamplesPerPixel) + "-bit");
  m.SetImageInfoText(i, "DPI: " + std::to_string(f.PreviewIO().Params().DpiX));
  m.SetImageBottomText(i, Std(LXFilePart(Q(p.Filename))));
}

void saveToFile(TForm1& f) {
  // Without a current file that exists on disk there is nothing to save under a new name, and the
  // command ends silently.
  if (f.AFilename.isEmpty() || !QFileInfo(f.AFilename).isFile()) return;
  TLXFileDialog& d = f.SavePictureDialog1;
  // SavePictureDialog1 is shared with the contact sheet command, so the kind, filter, index,
  // extension, name and title are all set again here.
  d.DialogKind = TLXFileDialog::fdSave;
  d.Filter = LXPreviewSaveFilter();
  const QString ext = QFileInfo(f.AFilename).suffix().toLower();
  TIOParams* p0 = f.MIO().Params(0);
  // The index is a position in the list from LXPreviewSaveFilter, so 7 must follow that list if
  // its order changes. A name ending in "wmf" or "emf" gets 7; any other takes the index for the
  // file type of Params(0), or 1 when there are no parameters.
  d.FilterIndex = ext != "wmf" && ext != "emf" ? (p0 ? FilterIndexOfType(p0->FileType) : 1) : 7;
  d.DefaultExt = "png";
  d.FileName = LXFilePart(f.AFilename);
  d.Title = "Save As- " + f.AFilename;
  if (!f.Execute(d) || d.FileName.isEmpty()) return;
  // Created only after the dialog has closed, and lives until the function returns.
  TLXWaitCursor wait;
  f.MIO().SaveToFile(Std(d.FileName), 0, false);
  // The name becomes the current file only when the save worked.
  if (LXCheckSaved(f, d.FileName)) f.AFilename = d.FileName;
  update(f);
}

void proxyLoad(TForm1& f, bool withUser) {
  TLXEditState& s = TLXEditState::Of(f);
  auto& g = LXGlobalSettings();
  // The proxy settings are global to the engine and have to be in place before LoadFromURL below.
  // Without withUser, the user and password from an earlier call stay as they are.
  g.ProxyAddress = Std(s.ProxyAddress);
  if (withUser) {
    // The password is asked for when needed and kept in memory only.
    if (s.ProxyPassword.isEmpty()) {
      const std::optional<QString> pw = f.Prompts().InputQuery("Proxy Password", "Password for " + s.ProxyUser, {});
      // A cancelled prompt stops before the download, but the proxy address has already been set.
      // An empty answer is accepted and goes on; since the stored password is then still empty,
      // the next call asks again.
      if (!pw) return;
      s.ProxyPassword = *pw;
    }
    g.ProxyUser = Std(s.ProxyUser);
    g.ProxyPassword = Std(s.ProxyPassword);
  }
  f.MIO().LoadFromURL("https://www.w3.org/Graphics/GIF/gif.gif");
}

void doPreviews(TForm1& f) {
  // Extensions compare without regard to case.
  if (QFileInfo(f.AFilename).suffix().compare("ico", Qt::CaseInsensitive) == 0) {
    f.Info("Icon files are not supported by IO Previews.");
    return;
  }
  TLXEditState& s = TLXEditState::Of(f);
  // The flags and the simplified setting come from the edit state, where the PreviewsParams and
  // SimplifiedParamsDialogs menu items change them. The dialog itself is run through
  // ShowModalForm.
  LXDoPreviews(f.MIO(), f.MView().SelectedImage(), ppAUTO, s.PreviewsParams, s.SimplifiedParamsDialogs, &f,
               [&f](QDialog& d) { return f.ShowModalForm(d); });
}

void msgLanguage(TForm1& f) {
  TLXEditState& s = TLXEditState::Of(f);
  TFormMsgLanguage form(&f);
  form.SetLanguage(TMsgLanguage(s.MsgLanguage));
  // The language is kept as an int in the edit state and cast back when the form opens; any result
  // other than Accepted leaves it unchanged.
  if (f.ShowModalForm(form) == QDialog::Accepted) s.MsgLanguage = int(form.Language());
}

void previewDialog(TForm1& f, const QString& task, const QString& caption, bool thumbs, TLXThumbnailStyle style,
                   bool setParams) {
  TLXEditState& s = TLXEditState::Of(f);
  // thumbs and style count only with setParams. What they set stays in the edit state, so a later
  // call without setParams shows the preview with the values of the last call that had it.
  if (setParams) {
    s.PrintPreviewParams.PrintThumbnails = thumbs;
    s.PrintPreviewParams.ThumbnailStyle = style;
  }
  LXDoPrintPreviewDialog(
      f.MIO(), task, false, caption, false, s.PrintPreviewParams, &f,
      [&](const QString& text) { f.Prompts().Message(lxmiError, "Error", text); },
      [&f](QDialog& d) { return f.ShowModalForm(d); });
}
}  // namespace

// Shared with the printing commands.
void LXEnginePrintPreview(TForm1& f, const QString& task, const QString& caption, bool thumbs, TLXThumbnailStyle style,
                          bool setParams) {
  // previewDialog has internal linkage; this wrapper makes it reachable from the printing
  // commands, which repeat its declaration themselves. Change both signatures together, or the
  // program no longer links.
  previewDialog(f, task, caption, thumbs, style, setParams);
}

// Entries with cfNotImpl carry a null handler, so the flag must be looked at before the handler is
// called. The plain option items flip a flag on each click, while DefaultDitherMethod and
// NativePixelFormat set one fixed value that a second click does not undo.
TLXCommandTable EngineCommands() {
  const QString g = "Generic input/output";
  return {
      {5, g, "Aborting", nullptr, cfNotImpl},
      {5, g, "AllowMalformedPages", [](TForm1& f) { f.MIO().AllowMalformedPages = !f.MIO().AllowMalformedPages; }},
      {5, g, "AttachedMView", nullptr, cfNotImpl},
      {5, g, "AutoAdjustDPI", [](TForm1& f) { f.MIO().AutoAdjustDPI = !f.MIO().AutoAdjustDPI; }},
      {5, g, "DefaultDitherMethod", [](TForm1& f) { f.MIO().DefaultDitherMethod = lxThreshold; }},
      {5, g, "DuplicateCompressionInfo", [](TForm1& f) { f.MIO().DuplicateCompressionInfo(false); }},
      {5, g, "ExecuteOpenDialog",
       [](TForm1& f) {
         const QString name = engineOpenDialog(f, 0, false);
         if (!name.isEmpty()) f.MIO().LoadFromFileAuto(Std(name));
       },
       cfUpdate},
      {5, g, "ExecuteSaveDialog",
       [](TForm1& f) {
         const QString name = engineSaveDialog(f);
         // An empty name means that the dialog was cancelled, so neither the save nor its check
         // runs.
         if (name.isEmpty()) return;
         f.MIO().SaveToFile(Std(name), 0, false);
         LXCheckSaved(f, name);
       }},
      {5, g, "FilteredAdjustDPI", [](TForm1& f) { f.MIO().FilteredAdjustDPI = !f.MIO().FilteredAdjustDPI; }},
      {5, g, "LoadFromBuffer", nullptr, cfNotImpl},
      {5, g, "LoadFromFile",
       [](TForm1& f) {
         const QString name = engineOpenDialog(f, 0, false);
         if (!name.isEmpty()) f.MIO().LoadFromFile(Std(name), false);
       },
       cfUpdate},
      {5, g, "LoadFromFileAuto",
       [](TForm1& f) {
         const QString name = engineOpenDialog(f, 0, false);
         if (!name.isEmpty()) f.MIO().LoadFromFileAuto(Std(name));
       },
       cfUpdate},
      {5, g, "LoadFromFileFormat",
       [](TForm1& f) {
         const QString name = engineOpenDialog(f, 0, false);
         // Passes PNG as the format whatever the name ends in. The cast makes the second argument
         // a file type, unlike the bool in the LoadFromFile entry above.
         if (!name.isEmpty()) f.MIO().LoadFromFile(Std(name), TIOFileType(fmtPNG));
       },
       cfUpdate},
      {5, g, "LoadFromFiles",
       [](TForm1& f) {
         // A cancelled dialog loads nothing and leaves the window as it was.
         const QString names = engineOpenDialog(f, 1, true);
         if (names.isEmpty()) return;
         f.MIO().LoadFromFiles(Std(names), false, false);
         // This entry has no cfUpdate, so it refreshes the window itself, and only after a load
         // was started.
         update(f);
       }},
      {5, g, "LoadFromStreamFormat", nullptr, cfNotImpl},
      {5, g, "NativePixelFormat", [](TForm1& f) { f.MIO().NativePixelFormat = false; }},
      {5, g, "Params", nullptr, cfNotImpl},
      {5, g, "ParamsCount", [](TForm1& f) { f.Info("The ParamsCount is " + QString::number(f.MIO().ParamsCount()) + "."); }},
      {5, g, "ProxyAddress", [](TForm1& f) { proxyLoad(f, false); }},
      {5, g, "ProxyUser", [](TForm1& f) { proxyLoad(f, true); }},
      {5, g, "ProxyPassword", [](TForm1& f) { proxyLoad(f, true); }},
      {5, g, "Replace Bitmap", [](TForm1& f) { replaceBitmap(f); }, cfUpdate},
      {5, g, "Replace LXBitmap", [](TForm1& f) { replaceBitmap(f); }, cfUpdate},
      {5, g, "SaveToFile", [](TForm1& f) { saveToFile(f); }},
      {5, g, "Update", nullptr, cfNotImpl},

      {5, "Dialogs", "DialogsMeasureUnit",
       [](TForm1& f) {
         // The unit is set through the returned reference and outlasts this dialog. It has to be
         // set before the preview opens; the false at the end of the next call keeps the stored
         // preview parameters.
         LXDialogsMeasureUnit() = lxduCm;
         previewDialog(f, "", "", false, ptFlat, false);
       }},
      {5, "Dialogs", "DoPreviews", [](TForm1& f) { doPreviews(f); }, cfSel},
      {5, "Dialogs", "MsgLanguage", [](TForm1& f) { msgLanguage(f); }},
      {5, "Dialogs", "PreviewFont", nullptr, cfNotImpl},
      {5, "Dialogs", "PreviewsParams",
       [](TForm1& f) { TLXEditState::Of(f).PreviewsParams = ioppDefaultLockPreview | ioppApplyButton; }},
      {5, "Dialogs", "SimplifiedParamsDialogs",
       [](TForm1& f) {
         TLXEditState& s = TLXEditState::Of(f);
         s.SimplifiedParamsDialogs = !s.SimplifiedParamsDialogs;
       }},
  };
}
