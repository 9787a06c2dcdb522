// What TForm1 shows of the current state: the enabled commands, the caption and the 13 status
// panels, and the engine's progress.
#include "app/unit1.h"

#include "io/lumivex_io.h"
#include "io/lumivex_mio.h"
#include "mview/qt/qt_mview.h"
#include "pack/imageview.h"
#include "pack/statusbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>

namespace {

// Turns the state of the thumbnail view and the preview into enabled commands, panel texts and
// progress. UpdateControls evaluates one of these conditions per caption, collects the results in
// a map and applies them to the tool buttons and then to the menu actions. UpdateStatusBar mixes
// facts of the selected entry with facts of the bitmap in the preview, so the preview has to be
// loaded before it is called. The engine accessors go through MView and need the thumbnail view in
// place, while PreviewIO works on the preview's own bitmap.
enum TLXWhen { wAlways, wImages, wLayers, wUndo, wRedo, wCrop };

// Caption is compared as a whole with the text on the button or action, so the trailing blanks of
// "Twain/WIA " and "DICOM " belong to it.
struct TLXEnableTarget {
  const char* Caption;
  TLXWhen When;
};

// Every caption names the tool-bar buttons and the menu items of that caption.
const std::vector<TLXEnableTarget>& EnableTargets() {
  // A caption that is not listed, such as "File" or "Enhance", keeps whatever state it has.
  // Renaming a button without changing its row here silently takes it out of the enabling logic.
  static const std::vector<TLXEnableTarget> t = {
      {"Open", wAlways}, {"Append", wAlways}, {"Folder", wAlways}, {"Fill", wAlways},
      {"FillFromDirectory", wAlways}, {"Thumbnails", wAlways}, {"Input/Output", wAlways}, {"Others", wAlways},
      {"Twain/WIA ", wAlways}, {"Generic input/output", wAlways}, {"AVI", wAlways}, {"DCX", wAlways},
      {"GIF", wAlways}, {"ICO", wAlways}, {"TIFF", wAlways}, {"DirectShow", wAlways}, {"PDF", wAlways},
      {"PostScript", wAlways}, {"DICOM ", wAlways},
      {"Clear", wImages}, {"GetImageToFile", wImages}, {"GetImageToStream", wImages}, {"ReloadImage", wImages},
      {"SaveSnapshot", wImages}, {"Save", wImages}, {"SaveAs", wImages}, {"Save Pages", wImages},
      {"Display", wImages}, {"Image Editing", wImages}, {"Image Access", wImages}, {"ImageInfo", wImages},
      {"Selections", wImages}, {"UserInteraction", wImages}, {"AnimationsTransitions", wImages},
      {"Dialogs", wImages}, {"Printing", wImages}, {"SaveToFile", wImages}, {"SaveToFileAsAVI", wImages},
      {"SaveToFileDCX", wImages}, {"SaveToStreamDCX", wImages}, {"SaveToFileGIF", wImages},
      {"SaveToStreamGIF", wImages}, {"SaveToFileICO", wImages}, {"SaveToStreamICO", wImages},
      {"SaveToFileTIFF", wImages}, {"SaveToStreamTIFF", wImages}, {"SaveToFilePDF", wImages},
      {"SaveToFileAsPS", wImages},
      {"Remove All Layers", wLayers}, {"Merge All Layers", wLayers}, {"Remove Layer", wLayers},
      {"Merge Selected Layer", wLayers},
      {"Undo", wUndo}, {"Redo", wRedo}, {"Crop", wCrop},
  };
  return t;
}

// Multiplies sample size by channel count: 8 bits x 3 gives "RGB24-bit", 8 x 4 gives "RGBA32-bit",
// and a 1-bit image gives "RGB1-bit". Without parameters the text is empty, which blanks the
// panel.
QString BitsText(const TIOParams* p) {
  if (!p) return {};
  const int bits = p->BitsPerSample * p->SamplesPerPixel;
  return bits == 32 ? QString("RGBA32-bit") : "RGB" + QString::number(bits) + "-bit";
}

}  // namespace

// MView dereferences ThumbView, so callers must make sure that the view exists.
TLumivexMIO& TForm1::MIO() { return MView().MIO(); }

// Created on first use and tied to the bitmap of LumivexView1, so what it loads lands in the
// preview. LumivexView1 must exist by then, which CreateWorkingArea sees to.
TLumivexIO& TForm1::PreviewIO() {
  if (!fPreviewIO) fPreviewIO = std::make_unique<TLumivexIO>(LumivexView1->IEBitmap());
  return *fPreviewIO;
}

void TForm1::UpdateControls() {
  // The test of ThumbView comes first because MView can't be called without it. The preview's
  // state below is asked for only when there are images.
  const bool images = ThumbView && MView().ImageCount() > 0;
  // A count of 1 is not enough: the layer commands need at least one layer beyond the first.
  const bool layers = images && PreviewLayerCount() > 1;
  std::map<QString, bool> state;
  for (const TLXEnableTarget& t : EnableTargets()) {
    bool on = true;
    switch (t.When) {
      case wAlways: on = true; break;
      case wImages: on = images; break;
      case wLayers: on = layers; break;
      case wUndo: on = images && PreviewCanUndo(); break;
      case wRedo: on = images && PreviewCanRedo(); break;
      case wCrop: on = images && PreviewHasSelection(); break;
    }
    state[t.Caption] = on;
  }
  for (auto& [key, b] : fButtons) {
    auto it = state.find(b->text());
    if (it == state.end()) continue;
    // A button with a default action takes its enabled state from that action, so the action has
    // to be changed; setting the button alone would be undone by the action's next change.
    if (b->defaultAction())
      b->defaultAction()->setEnabled(it->second);
    else
      b->setEnabled(it->second);
  }
  for (auto& [key, a] : fCommands) {
    if (key.startsWith("0/")) continue;  // pop-up menus keep their items
    // Captions in menus carry "&&" for a literal ampersand. The replacement works on a copy of the
    // text, so the action's own caption stays as it is.
    auto it = state.find(a->text().replace("&&", "&"));
    if (it != state.end()) a->setEnabled(it->second);
  }
}

void TForm1::ClearStatusBar() { StatusBar1->ClearPanels(); }

// Panels that are not written keep their old text: if AFilename is empty or no longer a file, the
// title and panels 0 to 2 stay as they were. ClearStatusBar is the way to empty them.
void TForm1::UpdateStatusBar() {
  if (!ThumbView) return;
  TLumivexMView& m = MView();
  const QFileInfo fi(AFilename);
  if (!AFilename.isEmpty() && fi.isFile()) {
    setWindowTitle(QString(kFormCaption) + "- " + AFilename);
    StatusBar1->SetPanelText(0, fi.absolutePath() + "/");
    StatusBar1->SetPanelText(1, MinimizeFileName(fi.fileName(), fontMetrics(), 125));
    StatusBar1->SetPanelText(2, "Frames: " + QString::number(TLumivexMIO::FrameCount(AFilename.toStdString())));
  }
  const int sel = m.SelectedImage();
  const int multi = int(m.MultiSelectedImages().size());
  if (sel >= 0 && sel < m.ImageCount()) {
    // Entries count from 0 inside and from 1 on screen, so entry 0 shows as "Frame: 1".
    StatusBar1->SetPanelText(3, "Frame: " + QString::number(sel + 1));
    // An empty multi-selection still counts as 1, because there is a valid selected entry in this
    // branch.
    StatusBar1->SetPanelText(4, multi <= 0 ? QString("Selected: 1") : "Selected: " + QString::number(multi));
    // Reduced stores keep a thumbnail: the image's own size is the original one, as in its hint.
    const bool reduced = m.StoreType() != lxtNormal;
    const int w = reduced ? m.ImageOriginalWidth(sel) : m.ImageWidth(sel);
    const int h = reduced ? m.ImageOriginalHeight(sel) : m.ImageHeight(sel);
    StatusBar1->SetPanelText(5, FormatThousands(w) + " pixels x " + FormatThousands(h) + " pixels");
    StatusBar1->SetPanelText(6, BitsText(MIO().Params(sel)));
    // This panel and the file type describe what the preview holds, not the entry in the view.
    StatusBar1->SetPanelText(7, LumivexView1->IEBitmap().HasAlphaChannel() ? "Has AlphaChannel" : "No AlphaChannel");
    StatusBar1->SetPanelText(8, QString::fromStdString(PreviewIO().Params().FileTypeStr()));
    StatusBar1->SetPanelText(9, "Images: " + FormatThousands(m.ImageCount()));
    StatusBar1->SetPanelText(10, m.StoreType() != lxtNormal ? "StoreType: Thumbnails" : "StoreType: Normal");
  }
  // Also covers a multi-selection without a valid current entry, where the block above is skipped.
  if (multi > 0) StatusBar1->SetPanelText(4, "Selected: " + QString::number(multi));
}

// Shortens only the folder part. The file name is never cut, so the result can still be wider than
// maxWidth once no folder is left.
QString TForm1::MinimizeFileName(const QString& name, const QFontMetrics& fm, int maxWidth) {
  const qsizetype slash = name.lastIndexOf('/');
  QString dir = slash >= 0 ? name.left(slash + 1) : QString();
  const QString file = name.mid(slash + 1);
  QString result = dir + file;
  // Each step drops one folder level ("/a/b/c/" -> "/.../b/c/" -> "/.../c/" -> ".../" -> "");
  // the bound only guards against a loop.
  for (int guard = 0; guard < 1024 && fm.horizontalAdvance(result) > maxWidth && !dir.isEmpty(); ++guard) {
    if (dir == "/.../") {
      dir = ".../";
    } else if (dir == "/") {
      dir.clear();
    } else {
      const bool lead = dir.startsWith('/');
      if (lead) dir.remove(0, 1);
      // Removes the ".../" left by the previous step, so that the next real folder is dropped:
      // "/.../b/c/" becomes "b/c/" here, then ".../c/", and gets its leading slash back.
      if (dir.startsWith('.')) dir.remove(0, std::min<qsizetype>(4, dir.size()));
      const qsizetype p = dir.indexOf('/');
      dir = p >= 0 ? ".../" + dir.mid(p + 1) : QString();
      if (lead) dir.prepend('/');
    }
    result = dir + file;
  }
  return result;
}

// Resets the parameters along with the picture, so the status panels don't go on reporting the
// previous file, and sets the entry to -1 for none.
void TForm1::BlankPreview() {
  LumivexView1->Blank();
  PreviewIO().Params().Assign(TIOParams());
  fPreviewEntry = -1;
}

void TForm1::FitPreviewIfChecked() {
  if (!Fit1->isChecked()) return;
  LumivexView1->SetAutoShrink(true);
  LumivexView1->Fit();
}

// Needs the thumbnail view, whose engine it hooks into. Both callbacks capture this form, so they
// must not be called after it is gone.
void TForm1::WireEngine() {
  TLumivexMIO& mio = MIO();
  mio.OnProgress = [this](void*, int per) {
    ProgressBar1->setValue(per);
    // Sleeps on the thread that runs the callback, so a positive delay slows the work itself at
    // each progress report.
    if (ProgressDelayMs > 0) QThread::msleep(ulong(ProgressDelayMs));
    // Lets Escape through; other commands are held off by the busy guard.
    QApplication::processEvents();
  };
  mio.OnFinishWork = [this](TLumivexMIO*) {
    // Leaves the bar at 99 during the optional pause; it goes back to 0 only afterwards, ready for
    // the next job.
    ProgressBar1->setValue(99);
    ProgressBar1->setValue(100);
    ProgressBar1->setValue(99);
    if (FinishDelayMs > 0) QThread::msleep(ulong(FinishDelayMs));
    ProgressBar1->setValue(0);
  };
}
