// The file commands: the File menu, the file buttons of tool bar 2, the view's and the
// preview's pop-up menus, the recent lists, URL, Video and the Convert menu.
#include "app/commands.h"
#include "app/file_filters.h"
#include "app/file_ops.h"
#include "app/unit1.h"

#include "codecs/codec_api.h"
#include "io/file_formats.h"
#include "io/lumivex_io.h"
#include "io/lumivex_mio.h"
#include "mview/qt/qt_mview.h"
#include "pack/imageview.h"
#include "pack/statusbar.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSpinBox>

namespace {

// Runs the file commands: each handler sets up a shared dialog or asks a question, calls the view
// or an image engine, then reports failures through the form. Two members of the form tie the
// commands together: AFilename, the current file that Save and the save dialogs start from, and
// AFolder, the folder that Fill reads. FileCommands lists the handlers by button and caption,
// while the recent lists build their commands when clicked. The LX functions are shared steps;
// opening a file passes through LXOpenFile, which clears the view, loads through LXLoadEntries and
// shows image 0 through LXShowEntryInPreview. Engine results are mostly read from the Aborting
// flag and LastError after the call, so these must be read before the next engine operation.
std::string Std(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Returns the extension with its dot, so "Scan.TIFF" gives ".tiff". A name without an extension
// gives an empty string, not a lone dot, and so matches none of the comparisons below.
QString LowerExt(const QString& name) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  return suffix.isEmpty() ? QString() : "." + suffix;
}

// AFilename and AFolder are not reset here, so a Fill after Clear still reads the folder chosen
// before.
void Clear1Click(TForm1& f) {
  f.setWindowTitle(kFormCaption);
  f.ClearStatusBar();
  f.MView().Clear();
  f.BlankPreview();
  f.UpdateControls();
  f.FitPreviewIfChecked();
}

void Open1Click(TForm1& f) {
  TLXFileDialog& d = f.OpenPictureDialog1;
  d.DialogKind = TLXFileDialog::fdOpen;
  d.MultiSelect = true;
  // The dialog object is shared with Append and Video, which set filters of their own. With the
  // box checked, this function leaves the filter as it finds it.
  if (!f.UseLXWin7FileDialogs1->isChecked()) d.Filter = LXLongOpenFilter(true);
  if (!f.Execute(d)) return;
  // This test must stay ahead of LXOpenFile, which empties the view before it tries to load.
  if (!QFileInfo(d.FileName).isFile()) return;
  TLXWaitCursor wait;
  LXOpenFile(f, d.FileName);
}

// A normal store takes the size from the entry's parameters and shows 0 x 0 without them; other
// stores use the original size kept by the view. An image of 640 by 480 with 3 samples of 8 bits
// gives "640 x 480 RGB24-bit". With p null the bit text is left out.
QString TopText(TForm1& f, int idx, const TIOParams* p) {
  TLumivexMView& m = f.MView();
  const bool normal = m.StoreType() == lxtNormal;
  const int w = normal ? (p ? p->Width : 0) : m.ImageOriginalWidth(idx);
  const int h = normal ? (p ? p->Height : 0) : m.ImageOriginalHeight(idx);
  return TForm1::FormatThousands(w) + " x " + TForm1::FormatThousands(h) +
         (p ? LXBitsText(p->BitsPerSample, p->SamplesPerPixel, true) : QString());
}

// Each chosen file is loaded into the preview first, and its bitmap and parameters are then handed
// to a new entry of the view. A file that is missing or unreadable is skipped and the loop goes on
// with the next one.
void Append1Click(TForm1& f) {
  TLXFileDialog& d = f.OpenPictureDialog1;
  d.DialogKind = TLXFileDialog::fdOpen;
  d.MultiSelect = true;
  d.Filter = LXLongOpenFilter(false);
  if (!f.Execute(d)) return;
  TLumivexMView& m = f.MView();
  for (const QString& name : d.Files) {
    if (m.StoreType() == lxtThumb) f.Info("Thumbnail mode");
    if (!QFileInfo(name).isFile()) continue;
    TLXWaitCursor wait;
    // The preview loads first, so that a file that cannot be read adds no empty entry.
    TLumivexIO& io = f.PreviewIO();
    if (!io.LoadFromFile(Std(name), true)) {
      f.Warn("The file " + name + " could not be loaded.");
      f.BlankPreview();
      continue;
    }
    if (m.ImageCount() > 0) {
      m.SetSelectedImage(m.ImageCount() - 1);
      m.Deselect();
    }
    const int idx = m.AppendImage();
    f.LumivexView1->Update();
    // A copy, so that setting the file name for the new entry does not alter the preview engine's
    // own parameters.
    TIOParams p = io.Params();
    p.Filename = Std(name);
    p.ImageIndex = io.Params().ImageIndex;
    m.SetLXBitmapEx(idx, &f.LumivexView1->IEBitmap(), &p, false, false);
    m.SetImageFileName(idx, Std(name));
    m.UpdateImage(idx);
    // Read again from the view's engine, because the texts describe the stored entry and not the
    // local copy. It can be null, in which case the DPI text is left out.
    TIOParams* ep = f.MIO().Params(idx);
    if (m.StoreType() == lxtNormal) m.SetImageTopText(idx, Std(TopText(f, idx, ep)));
    if (ep) m.SetImageInfoText(idx, "DPI: " + std::to_string(ep->DpiX));
    m.SetImageBottomText(idx, Std(LXFilePart(name)));
    m.SetSelectedImage(idx);
  }
  f.FitPreviewIfChecked();
}

// Only remembers the folder; Fill loads it. AFolder is kept with a trailing slash, so "/home/pics"
// is stored as "/home/pics/", while the recent list receives the path as it was chosen. A
// cancelled choice keeps the previous folder.
void Folder1Click(TForm1& f) {
  const QString folder = f.Prompts().ChooseFolder("Select Folder", TForm1::GetDesktopFolder());
  if (folder.isEmpty()) return;
  f.AFolder = folder.endsWith('/') ? folder : folder + "/";
  f.AddMostRecentFolder(folder);
  f.UpdateControls();
}

// Fills the view from AFolder (entries load when shown), then image 0 is selected, becomes the
// current file and shows in the preview.
void FillAndShowFirst(TForm1& f, bool supportedOnly, bool detect) {
  TLumivexMView& m = f.MView();
  TLXWaitCursor wait;
  m.FillFromDirectory(Std(f.AFolder), -1, !supportedOnly, "", detect, "", false, true, lxdtNone, lxdtNone,
                      lxdtFilename, false, false, "");
  // With nothing found, AFilename and the preview stay as they were, so a caller that wants an
  // empty preview must blank it beforehand, as FillFromDirectory1Click does.
  if (m.ImageCount() == 0) return;
  m.SetSelectedImage(0);
  f.AFilename = Q(m.ImageFileName(0));
  if (!f.PreviewIO().LoadFromFile(Std(f.AFilename), true)) f.BlankPreview();
  f.LumivexView1->Update();
  f.FitPreviewIfChecked();
}

void FillFromDirectory1Click(TForm1& f) {
  if (!QFileInfo(f.AFolder).isDir()) {
    f.Warn("The folder " + f.AFolder + " does not exist.");
    return;
  }
  // Asked before anything is cleared, so that Cancel leaves the view as it was.
  const TLXAnswer a = f.Prompts().Message(
      lxmiQuestion, "Add Supported Images Only",
      "Add supported image types only?\n\r\n\rIf Yes then only known and supported file formats will be loaded, "
      "if No then all files will be loaded.  If Cancel then abort.",
      lxbYesNoCancel);
  // Testing for Yes and No, not for Cancel, makes every other answer abort too.
  if (a != lxaYes && a != lxaNo) {
    f.setWindowTitle(kFormCaption);
    return;
  }
  // The one answer drives both flags of FillAndShowFirst: Yes turns on the supported-only fill and
  // the detection, No turns off both.
  const bool supportedOnly = a == lxaYes;
  f.setWindowTitle(QString(kFormCaption) + (supportedOnly ? "- All Supported Images In " : "- All Supported Files In ") +
                   f.AFolder);
  f.MView().Clear();
  f.BlankPreview();
  FillAndShowFirst(f, supportedOnly, supportedOnly);
  // FillAndShowFirst has selected image 0. Deselecting afterwards leaves AFilename and the preview
  // on that image, although no selection is asked for any more.
  f.MView().Deselect();
  f.UpdateControls();
  f.UpdateStatusBar();
}

// The variant without questions: a missing folder ends it silently, and the fill is limited to
// supported types with detection off.
void FillFromDirectory2Click(TForm1& f) {
  if (!QFileInfo(f.AFolder).isDir()) return;
  f.MView().Clear();
  FillAndShowFirst(f, true, false);
}

// After the deletion the preview moves to the last remaining entry, not to the neighbour of the
// deleted one: deleting index 1 of 5 images shows index 3.
void Delete1Click(TForm1& f) {
  TLumivexMView& m = f.MView();
  m.DeleteImage(m.SelectedImage());
  if (m.ImageCount() > 0)
    LXShowEntryInPreview(f, m.ImageCount() - 1);
  else
    f.BlankPreview();
}

// Writes only over a file that already exists. An empty AFilename fails the same test, so Save
// does nothing until there is a current file.
void Save1Click(TForm1& f) {
  if (!QFileInfo(f.AFilename).isFile()) return;
  TLXWaitCursor wait;
  f.MIO().SaveToFile(Std(f.AFilename), 0, false);
  LXCheckSaved(f, f.AFilename);
}

// Preset of both SaveAs dialogs from the current file.
void PresetSaveDialog(TForm1& f, TLXFileDialog& d, const QString& filter) {
  d.DialogKind = TLXFileDialog::fdSave;
  d.OverwritePrompt = true;
  d.Filter = filter;
  if (QFileInfo(f.AFilename).isFile()) {
    const QString ext = LowerExt(f.AFilename);
    // Metafiles are recognised by extension and get a fixed filter entry; other files use the type
    // recorded for entry 0. If that entry has no parameters, or there is no current file, the
    // index from the dialog's last use stays.
    if (ext == ".wmf" || ext == ".emf") {
      d.FilterIndex = 7;
    } else if (TIOParams* p = f.MIO().Params(0)) {
      d.FilterIndex = FilterIndexOfType(p->FileType);
    }
  }
  d.DefaultExt = ".png";
  d.FileName = LXFilePart(f.AFilename);
  d.Title = "Save As- " + f.AFilename;
}

// Video endings are settled here before the registry is asked: "clip.mkv" gives fmtMPEG. The
// suffix is passed on in upper case and without its dot.
TIOFileType TypeOfName(const QString& name) {
  const QString ext = QFileInfo(name).suffix().toUpper();
  if (ext == "MPEG" || ext == "MPG" || ext == "MP4" || ext == "MKV") return fmtMPEG;
  if (ext == "WMV") return fmtWMV;
  return FormatFromExtension(Std(ext));
}

// The extension of the chosen name decides between two paths: a format that holds one image gets
// the current image from the view, while multi-frame and unknown types go to the engine with the
// whole list.
void SaveAs1Click(TForm1& f) {
  TLXFileDialog& d = f.SavePictureDialog1;
  if (!f.UseLXWin7FileDialogs1->isChecked()) PresetSaveDialog(f, d, LXGraphicFilter(true));
  // Set again because the preset above, which also sets it, is skipped when the box is checked.
  d.DialogKind = TLXFileDialog::fdSave;
  if (!f.Execute(d) || d.FileName.isEmpty()) return;
  TLXWaitCursor wait;
  const QString name = d.FileName;
  const TIOFileType t = TypeOfName(name);
  TLumivexMView& m = f.MView();
  bool ok;
  if (t != fmtUnknown && !IsMultiFrameWriteFormat(t)) {
    // A single-image format holds the current image only; a list is never written under its
    // name in another format.
    int idx = m.SelectedImage();
    // Without a valid selection the first image is saved. The message below counts from 1, so idx
    // 1 is reported as image 2.
    if (idx < 0 || idx >= m.ImageCount()) idx = 0;
    ok = m.GetImageToFile(idx, Std(name));
    if (!ok) f.Warn("The image could not be saved to " + name + ".");
    else if (m.ImageCount() > 1)
      f.Info("The format of " + LXFilePart(name) + " holds one image: only image " + QString::number(idx + 1) +
             " was saved.");
  } else {
    if (TIOParams* p = f.MIO().Params(0)) p->FileType = t;
    f.MIO().SaveToFile(Std(name), 0, false);
    ok = LXCheckSaved(f, name);
  }
  // The current file changes only after a successful write; otherwise a later Save could aim at a
  // file that was never completed.
  if (ok) {
    f.AFilename = name;
    f.AddMostRecentFile(name);
  }
}

// Works on the preview's own engine, not on the list. AFilename and the recent files are left
// alone, because the saved picture need not be the current file.
void PreviewSaveAs(TForm1& f) {
  if (f.LumivexView1->IsEmpty()) {
    f.Warn("The preview holds no image.");
    return;
  }
  TLXFileDialog& d = f.SavePictureDialog1;
  PresetSaveDialog(f, d, LXPreviewSaveFilter());
  if (!f.Execute(d) || d.FileName.isEmpty()) return;
  TLXWaitCursor wait;
  TLumivexIO& io = f.PreviewIO();
  if (!io.SaveToFile(Std(d.FileName), 0)) f.Warn("The image could not be saved to " + d.FileName + ": " + Q(io.LastError()));
}

void PreviewClear(TForm1& f) { f.BlankPreview(); }

void SavePages1Click(TForm1& f) {
  if (!QFileInfo(f.AFilename).isFile()) return;
  TLXFileDialog& d = f.SavePictureDialog1;
  d.DialogKind = TLXFileDialog::fdSave;
  d.OverwritePrompt = true;
  d.Filter = LXSavePagesFilter();
  const QString ext = LowerExt(f.AFilename);
  // The current file's extension preselects the matching filter. For other extensions the dialog
  // keeps the index and default extension of its last use.
  if (ext == ".tif" || ext == ".tiff") d.FilterIndex = 1, d.DefaultExt = ".tif";
  else if (ext == ".gif") d.FilterIndex = 2, d.DefaultExt = ".gif";
  else if (ext == ".ico") d.FilterIndex = 3, d.DefaultExt = ".ico";
  else if (ext == ".dcx") d.FilterIndex = 4, d.DefaultExt = ".dcx";
  d.FileName = LXFilePart(f.AFilename);
  d.Title = "Save As- " + f.AFilename;
  if (!f.Execute(d) || d.FileName.isEmpty()) return;
  const QString name = d.FileName;
  // The writer is picked by the extension of the chosen name and not by the filter index, so a
  // name typed with another ending follows that ending.
  const QString e = LowerExt(name);
  TLumivexMIO& mio = f.MIO();
  TLXWaitCursor wait;
  if (e == ".tif" || e == ".tiff") {
    // The TIFF writer is the only one here called with true, for the selected pages, so an empty
    // multi-selection is stopped before a file is written.
    if (f.MView().MultiSelectedImages().empty()) {
      f.Warn("Select the pages to save first (Ctrl+click).");
      return;
    }
    mio.SaveToFileTIFF(Std(name), true);
  } else if (e == ".gif") {
    mio.SaveToFileGIF(Std(name), false);
  } else if (e == ".ico") {
    if (f.MView().ImageCount() > 32) f.Info("An icon file holds at most 32 images: the first 32 are saved.");
    mio.SaveToFileICO(Std(name), false);
  } else if (e == ".dcx") {
    mio.SaveToFileDCX(Std(name), false);
  } else {
    f.Warn("Pages can be saved as .tif, .gif, .ico or .dcx only.");
    return;
  }
  LXCheckSaved(f, name);
}

void SaveSnapshot1Click(TForm1& f) {
  TLXFileDialog& d = f.SaveDialog1;
  d.DialogKind = TLXFileDialog::fdSave;
  if (!f.Execute(d) || d.FileName.isEmpty()) return;
  TLXWaitCursor wait;
  // The display cache included, uncompressed, without parameters.
  if (!f.MView().SaveSnapshot(Std(d.FileName), true, false, false))
    f.Warn("The snapshot could not be saved to " + d.FileName + ": " + Q(f.MView().SnapshotError()));
}

void LoadSnapshot1Click(TForm1& f) {
  TLXFileDialog& d = f.OpenDialog1;
  d.DialogKind = TLXFileDialog::fdOpen;
  if (!f.Execute(d) || !QFileInfo(d.FileName).isFile()) return;
  TLXWaitCursor wait;
  // The preview is blanked only after a successful load, so a failed one leaves the picture in
  // place. Snapshot errors come from the view's SnapshotError, not from the engine's LastError.
  if (!f.MView().LoadSnapshot(Std(d.FileName))) {
    f.Warn("The snapshot " + d.FileName + " could not be loaded: " + Q(f.MView().SnapshotError()));
    return;
  }
  f.BlankPreview();
}

void LoadFromURL1Click(TForm1& f) {
  QString url = LXSampleImageUrl();
  for (;;) {
    // The flag is also the success test below, so it has to be reset before each attempt; a value
    // left by the previous failure would make a good load look failed.
    f.MIO().SetAborting(false);
    TLXWaitCursor wait;
    f.MIO().LoadFromURL(Std(url));
    if (!f.MIO().Aborting()) return;
    if (f.Prompts().Message(lxmiWarning, "Warning", "URL image could not be found.  Do you want to correct the url?",
                            lxbYesNo) != lxaYes)
      return;
    // The edited text becomes the address of the next attempt and the proposal of the next edit.
    // Cancelling returns no value and ends the loop.
    const std::optional<QString> edited = f.Prompts().InputQuery("URL", "Edit the URL", url);
    if (!edited) return;
    url = *edited;
  }
}

void Video1Click(TForm1& f) {
  TLXFileDialog& d = f.OpenPictureDialog1;
  d.DialogKind = TLXFileDialog::fdOpen;
  d.FileName.clear();
  d.Filter = LXVideoFilter();
  if (!f.Execute(d) || !QFileInfo(d.FileName).isFile()) return;
  f.Info("The file " + d.FileName + " does not have an explorer thumbnail.");
}

void N32Bit1Click(TForm1& f) {
  if (TIOParams* p = f.MIO().Params(f.MView().SelectedImage())) p->GIF_FlagTranspColor = true;
}

}  // namespace

// A row holds the tool bar number (0 for the pop-up menus), the button or menu caption, the item
// caption, the handler and flags. An empty item caption belongs to a button without a menu. One
// handler may serve several rows, so a change to Open1Click reaches two tool bars and the view's
// pop-up. Handlers such as Clear1Click and FillFromDirectory1Click call UpdateControls themselves
// and are listed without cfUpdate.
TLXCommandTable FileCommands() {
  return {
      {1, "File", "Clear", Clear1Click},
      {1, "File", "Open", Open1Click, cfUpdate},
      {1, "File", "Folder", Folder1Click},
      {1, "File", "Fill", FillFromDirectory1Click},
      {1, "File", "Save", Save1Click, cfUpdate},
      {1, "File", "SaveAs", SaveAs1Click, cfUpdate},
      {1, "File", "Save SnapShot", SaveSnapshot1Click, cfUpdate},
      {1, "File", "Load SnapShot", LoadSnapshot1Click, cfUpdate},
      {2, "Clear", "", Clear1Click},
      {2, "Open", "", Open1Click, cfUpdate},
      {2, "Append", "", Append1Click, cfUpdate},
      {2, "Folder", "", Folder1Click},
      {2, "Fill", "", FillFromDirectory1Click},
      {2, "Save", "", Save1Click, cfUpdate},
      {2, "SaveAs", "", SaveAs1Click, cfUpdate},
      {2, "Save Pages", "", SavePages1Click, cfUpdate},
      {3, "Input/Output", "FillFromDirectory", FillFromDirectory2Click, cfUpdate},
      {3, "Input/Output", "SaveSnapshot", SaveSnapshot1Click, cfUpdate},
      {3, "Input/Output", "LoadSnapshot", LoadSnapshot1Click, cfUpdate},
      {4, "Convert", "32-Bit", N32Bit1Click, cfSel},
      {4, "Convert", "24-Bit", nullptr},
      {4, "Convert", "8-Bit", nullptr},
      {5, "Generic input/output", "LoadFromURL", LoadFromURL1Click, cfUpdate},
      {5, "Generic input/output", "LoadFromStream", nullptr, cfNotImpl},
      {6, "Video", "", Video1Click},
      {0, kViewPopup, "Open", Open1Click, cfUpdate},
      {0, kViewPopup, "Append", Append1Click, cfUpdate},
      {0, kViewPopup, "Fill", FillFromDirectory1Click},
      {0, kViewPopup, "Delete", Delete1Click, cfSel | cfUpdate},
      {0, kViewPopup, "Insert", nullptr, cfNotImpl},
      {0, kPreviewPopup, "Clear", PreviewClear, cfUpdate},
      {0, kPreviewPopup, "SaveAs", PreviewSaveAs},
  };
}

// ---- shared steps ----

QString& LXSampleImageUrl() {
  // Returned by reference, so an assignment by a caller lasts until the program ends.
  // LoadFromURL1Click takes a copy, and edits made there are not kept.
  static QString url = "https://upload.wikimedia.org/wikipedia/commons/2/2c/Rotating_earth_%28large%29.gif";
  return url;
}

// Splits an entry into file and frame: "a.tif::3" returns "a.tif" with frame 3. If the part after
// the last "::" is not a number of 0 or more, the name stays whole and the frame comes from the
// entry's parameters, or is 0 without them. An index out of range returns an empty name and leaves
// *frame unset, so callers must test the name first.
QString LXEntryFile(TForm1& f, int idx, int* frame) {
  TLumivexMView& m = f.MView();
  if (idx < 0 || idx >= m.ImageCount()) return {};
  QString name = Q(m.ImageFileName(idx));
  int fr = -1;
  const qsizetype k = name.lastIndexOf("::");
  if (k > 0) {
    bool ok = false;
    const int v = name.mid(k + 2).toInt(&ok);
    if (ok && v >= 0) {
      fr = v;
      name = name.left(k);
    }
  }
  const TIOParams* p = f.MIO().Params(idx);
  if (name.isEmpty() && p) name = Q(p->Filename);
  if (fr < 0) fr = p ? std::max(0, p->ImageIndex) : 0;
  if (frame) *frame = fr;
  return name;
}

QString LXFilePart(const QString& path) { return QFileInfo(path).fileName(); }

// The product of bits and samples alone picks the text: 8 x 4 gives "RGBA32-bit", 8 x 3 gives
// "RGB24-bit" and 1 x 1 gives "RGB1-bit".
QString LXBitsText(int bps, int spp, bool leadingSpace) {
  const int bits = bps * spp;
  return QString(leadingSpace ? " " : "") + (bits == 32 ? QString("RGBA32-bit") : "RGB" + QString::number(bits) + "-bit");
}

// Judges the save just made by the engine's Aborting flag, so it must directly follow the save
// call. On failure it has already warned the user, and callers need only act on the result.
bool LXCheckSaved(TForm1& f, const QString& fileName) {
  if (!f.MIO().Aborting()) return true;
  const QString why = Q(f.MIO().LastError());
  f.Warn("The images could not be saved to " + fileName + (why.isEmpty() ? QString(".") : ": " + why + "."));
  return false;
}

int LXLoadEntries(TForm1& f, const QString& fileName, const std::function<bool()>& load, int* firstOut) {
  TLumivexMView& m = f.MView();
  const int before = m.ImageCount();
  const int sel = m.SelectedImage();
  // New entries are expected right after the selected one, or at the end without a selection: with
  // 5 images, selection 1 gives 2 and no selection gives 5. Both values must be read before load()
  // changes the list.
  const int first = sel >= 0 && sel < before ? sel + 1 : before;
  // The result of load is not used; the growth of the list tells how many entries arrived. A
  // loader passed in here must therefore add its entries in one run and remove none.
  load();
  const int n = m.ImageCount() - before;
  const std::string part = Std(LXFilePart(fileName));
  for (int i = 0; i < n; ++i) {
    // The entry's frame in its file (the engine stores the list position).
    if (TIOParams* p = f.MIO().Params(first + i)) p->ImageIndex = i;
    m.SetImageBottomText(first + i, part);
  }
  if (firstOut) *firstOut = first;
  return n;
}

// An index out of range or an entry without pixels blanks the preview instead of leaving the
// previous picture there.
void LXShowEntryInPreview(TForm1& f, int idx) {
  TLumivexMView& m = f.MView();
  TLXBitmap* bmp = idx >= 0 && idx < m.ImageCount() ? m.GetTLXBitmap(idx, true) : nullptr;
  if (!bmp || bmp->IsEmpty()) {
    if (bmp) m.ReleaseBitmap(idx, false);
    f.BlankPreview();
    return;
  }
  f.LumivexView1->IEBitmap().Assign(*bmp);
  // Each bitmap obtained above is released on both paths, and here only after Assign has taken the
  // pixels. bmp must not be used below this line.
  m.ReleaseBitmap(idx, false);
  // Keeps the preview engine's parameters in step with the picture, since PreviewSaveAs writes
  // through that engine.
  if (TIOParams* p = f.MIO().Params(idx)) f.PreviewIO().Params().Assign(*p);
  f.LumivexView1->Update();
}

void LXOpenFile(TForm1& f, const QString& name) {
  TLumivexMView& m = f.MView();
  f.AFilename = name;
  f.setWindowTitle(QString(kFormCaption) + "- " + name);
  f.AddMostRecentFile(name);
  // Emptying the view first makes LXLoadEntries start at index 0, which is why the loop and the
  // selection below can address the new entries as 0 to n - 1.
  m.Clear();
  f.BlankPreview();
  const int n = LXLoadEntries(f, name, [&] { return f.MIO().LoadFromFile(Std(name), false); });
  if (n > 0) {
    const TIOParams* p0 = f.MIO().Params(0);
    const TIOFileType t = p0 ? p0->FileType : fmtUnknown;
    // All frames of these formats carry the plain file name, and the frame number stays in
    // ImageIndex. A TIFF of three pages gives three equal names with indexes 0, 1 and 2, which
    // LXEntryFile can take apart again.
    if (t == fmtICO || t == fmtTIFF || t == fmtGIF) {
      for (int i = 0; i < n; ++i) m.SetImageFileName(i, Std(name));
      m.EnableLoadEXIFThumbnails = true;
    }
    m.SetSelectedImage(0);
    LXShowEntryInPreview(f, 0);
  } else {
    const QString why = Q(f.MIO().LastError());
    f.Warn("The file " + name + " could not be loaded" + (why.isEmpty() ? QString(".") : ": " + why + "."));
  }
  f.FitPreviewIfChecked();
}

// ---- recent lists ----

void TForm1::MostRecentFileClick(const QString& path) {
  // A command made on the spot, so that a recent file runs through RunCommand like a table row.
  // The path is captured by value: the reference passed in might belong to the list from which
  // removeAll deletes it.
  TLXCommand c{2, "Open", path, [path](TForm1& f) {
                 if (QFileInfo(path).isFile()) {
                   TLXWaitCursor wait;
                   // Opens the file as Open does: the entries of other files keep their names.
                   if (IsReadableFileName(Std(path), false)) LXOpenFile(f, path);
                   f.StatusBar1->SetPanelText(0, QFileInfo(path).absolutePath());
                   f.StatusBar1->SetPanelText(1, LXFilePart(path));
                   TLumivexMView& m = f.MView();
                   // Rewrites the texts of the whole view. TopText copes with missing parameters,
                   // but the DPI needs them.
                   for (int i = 0; i < m.ImageCount(); ++i) {
                     TIOParams* p = f.MIO().Params(i);
                     m.SetImageTopText(i, Std(TopText(f, i, p)));
                     if (p) m.SetImageInfoText(i, "DPI: " + std::to_string(p->DpiX));
                   }
                   return;
                 }
                 f.Prompts().Beep();
                 if (f.Prompts().Message(lxmiQuestion, "Confirm",
                                         "The file " + path + " does not exist.  Remove the file from the list?",
                                         lxbYesNo) == lxaYes)
                   f.AMostRecentFiles.removeAll(path);
               },
               cfUpdate};
  RunCommand(c);
}

void TForm1::MostRecentFolderClick(const QString& folder) {
  // Picks the folder without loading it, as the Folder button does; Fill then reads AFolder. A
  // folder that is gone stays in the list unless the user answers Yes.
  TLXCommand c{2, "Folder", folder, [folder](TForm1& f) {
                 if (QFileInfo(folder).isDir()) {
                   f.AFolder = folder.endsWith('/') ? folder : folder + "/";
                   f.setWindowTitle(QString(kFormCaption) + "- " + folder);
                   f.StatusBar1->SetPanelText(0, folder);
                   return;
                 }
                 f.Prompts().Beep();
                 if (f.Prompts().Message(lxmiQuestion, "Confirm",
                                         "The folder " + folder + " does not exist.  Remove the folder from the list??",
                                         lxbYesNo) == lxaYes)
                   f.AMostRecentFolders.removeAll(folder);
               }};
  RunCommand(c);
}
