// The thumbnail view in the main window: put in place of its placeholder, driven by the
// thumbnail-size bar, filled with the files of the command line, showing the clicked image in
// the preview.
#include "app/unit1.h"

#include "app/file_ops.h"
#include "io/lumivex_io.h"
#include "io/lumivex_mio.h"
#include "mview/qt/qt_mview.h"
#include "pack/imageview.h"
#include "pack/statusbar.h"
#include "model/bitmap.h"

#include <QCheckBox>
#include <cstdio>
#include <QFileInfo>
#include <QSpinBox>
#include <QProgressBar>
#include <QSplitter>
#include <QTimer>
#include <cmath>

namespace {
int ValueOr(QSpinBox* s, int fallback) { return s && s->value() > 0 ? s->value() : fallback; }
// Ctrl-clicks that build a multi-selection only move the preview along.
bool ViewMultiSelecting(TLumivexMView& m) { return m.MultiSelectedImages().size() > 1; }
}  // namespace

TLumivexMView& TForm1::MView() { return ThumbView->MView(); }

void TForm1::CreateThumbnailView() {
  ThumbView = new TLXQtMView;  // the splitter adopts it in place of the placeholder
  ThumbView->setObjectName("LumivexMView1");
  SetThumbnailView(ThumbView);
  // Before the window is shown the splitter has no sizes to keep: the design widths again.
  Splitter1->setSizes({175, kDesignWidth - 175 - 407 - 12, 407});
  TLumivexMView& m = MView();
  // The view as designed, then the modern styling, which runs last and so decides the final
  // gaps and borders.
  m.LockUpdate();
  m.SetStoreType(lxtNormal);
  m.SetThumbWidth(125);
  m.SetThumbHeight(75);
  m.SetHorizBorder(5);
  m.SetVertBorder(5);
  m.SetTextMargin(0);
  m.ThumbnailsBackground = clWindow;
  m.ThumbnailsBackgroundSelected = clBtnFace;
  m.ThumbnailsBorderWidth = 0;
  m.ThumbnailsBorderColor = clBlack;
  m.Background = clWhite;
  m.SetGridWidth(3);
  m.SetBottomGap(0);
  m.SetUpperGap(10);
  m.SetVertBorder(0);
  m.SetModernStyling(false, 0, 0, true, false);
  // The pane starts 175 pixels wide, which holds one column of 125-pixel thumbnails, and the
  // Columns edit starts at 1: the grid starts with the edit's column count, so that every
  // thumbnail is in view and the edit tells the truth. Choosing more columns widens the pane.
  m.SetGridWidth(ValueOr(Columns1, 1));
  m.UnlockUpdate();
  AThumbWidth = m.ThumbWidth();
  AThumbHeight = m.ThumbHeight();
  m.OnImageSelect = [this](TLXCustomMView*, int idx) { LumivexMView1ImageSelect(idx); };
  connect(Columns1, &QSpinBox::valueChanged, this, [this] { Columns1Change(); });
  connect(ThumbWidth2, &QSpinBox::valueChanged, this, [this] { ThumbWidth2Change(); });
  connect(ThumbHeight2, &QSpinBox::valueChanged, this, [this] { ThumbHeight2Change(); });
  connect(HorzBorder1, &QSpinBox::valueChanged, this, [this] { HorzBorder1Change(); });
  connect(VertBorder1, &QSpinBox::valueChanged, this, [this] { VertBorder1Change(); });
  connect(FrameIndex1, &QSpinBox::valueChanged, this, [this] { FrameIndex1Change(); });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
  WireViewDrag();
  m.OnAllDisplayed = [this](TLXCustomMView*) {
    UpdateControls();
    UpdateStatusBar();
    ProgressBar1->setValue(0);
  };
  // The preview's layers and selection enable their commands.
  PreviewLayerCount = [this] { return LumivexView1->LayersCount(); };
  PreviewHasSelection = [this] { return LumivexView1->HasSelection(); };
  connect(LumivexView1, &TLumivexView::SelectionChanged, this, [this] { UpdateControls(); });
  connect(LumivexView1, &TLumivexView::LayersChanged, this, [this] { UpdateControls(); });
}

void TForm1::ApplyThumbViewWidth() {
  if (!ThumbView) return;
  TLumivexMView& m = MView();
  const int w = (m.ThumbWidth() + m.HorizBorder()) * std::max(1, m.GridWidth()) + 5 * m.HorizBorder();
  QList<int> sizes = Splitter1->sizes();
  if (sizes.size() < 2) return;
  const int total = sizes[0] + sizes[1];
  sizes[0] = std::clamp(w, 20, std::max(20, total - 20));
  sizes[1] = total - sizes[0];
  Splitter1->setSizes(sizes);
}

void TForm1::Columns1Change() {
  if (!ThumbView) return;
  TLumivexMView& m = MView();
  m.LockUpdate();
  m.SetGridWidth(ValueOr(Columns1, 3));
  m.SetThumbWidth(ValueOr(ThumbWidth2, 125));
  m.SetThumbHeight(ValueOr(ThumbHeight2, 100));
  m.SetHorizBorder(HorzBorder1->value());
  m.SetVertBorder(VertBorder1->value());
  m.UnlockUpdate();
  ApplyThumbViewWidth();
}

void TForm1::ThumbWidth2Change() {
  if (!ThumbView) return;
  TLumivexMView& m = MView();
  m.LockUpdate();
  m.SetThumbWidth(ValueOr(ThumbWidth2, 125));
  m.SetGridWidth(ValueOr(Columns1, 3));
  m.UnlockUpdate();
  ApplyThumbViewWidth();
}

void TForm1::ThumbHeight2Change() {
  if (ThumbView) MView().SetThumbHeight(ValueOr(ThumbHeight2, 75));
}

void TForm1::HorzBorder1Change() {
  if (!ThumbView) return;
  TLumivexMView& m = MView();
  m.LockUpdate();
  m.SetHorizBorder(HorzBorder1->value());
  m.SetGridWidth(ValueOr(Columns1, 3));
  m.UnlockUpdate();
  ApplyThumbViewWidth();
}

void TForm1::VertBorder1Change() {
  if (ThumbView) MView().SetVertBorder(VertBorder1->value());
}

void TForm1::LoadIntoThumbnailView(const QStringList& files) {
  if (!ThumbView) return;
  TLumivexMView& m = MView();
  // Nothing is decoded here: folders become on-demand entries of their image files, files one
  // on-demand entry per frame; the view loads what it shows in the background, so the window
  // answers at once however many files there are.
  m.LockUpdate();
  for (const QString& f : files) {
    const QFileInfo fi(f);
    if (fi.isDir()) {
      // A folder of thumbnails: entries keep reduced images, decoded at the thumbnail size.
      if (m.StoreType() == lxtNormal) m.SetStoreType(lxtThumb);
      try {
        m.FillFromDirectory(fi.absoluteFilePath().toStdString(), lxfAllImages, "", true, lxdtNone, lxdtNone,
                            lxdtFilename);
      } catch (const ELXException& e) {
        std::fprintf(stderr, "lumivexmview: %s\n", e.what());
      }
      continue;
    }
    if (!fi.isFile()) continue;
    const int first = m.ImageCount();
    m.LoadFromFileOnDemand(fi.absoluteFilePath().toStdString(), true);
    // Every frame is captioned with its file's name.
    const std::string name = fi.fileName().toStdString();
    for (int i = first; i < m.ImageCount(); ++i) m.SetImageBottomText(i, name);
  }
  m.UnlockUpdate();
  if (m.ImageCount() > 0) {
    m.SetSelectedImage(0);
    ShowInPreview(0);
  }
  UpdateControls();
  UpdateStatusBar();
  WatchThumbnailLoading();
}

void TForm1::WatchThumbnailLoading() {
  // The progress bar follows the background loads: the share of the loads since the view
  // last went busy that are done.
  if (LoadWatch) return;
  LoadWatch = new QTimer(this);
  LoadWatch->setInterval(250);
  connect(LoadWatch, &QTimer::timeout, this, [this] {
    if (!ThumbView) return;
    TLumivexMView& m = MView();
    const int64_t outstanding = m.JobsRunning() + m.JobsWaiting();
    const int64_t started = m.LoadsStarted();
    if (outstanding == 0) {
      if (LoadWatchBusy) ProgressBar1->setValue(0);
      LoadWatchBusy = false;
      LoadWatchBase = started;
      return;
    }
    LoadWatchBusy = true;
    const int64_t done = std::max<int64_t>(0, started - LoadWatchBase - m.JobsRunning());
    ProgressBar1->setValue((int)std::min<int64_t>(100, done * 100 / std::max<int64_t>(1, done + outstanding)));
  });
  LoadWatch->start();
}

void TForm1::ShowInPreview(int idx) {
  if (!ThumbView) return;
  LXShowEntryInPreview(*this, idx);
  fPreviewEntry = LumivexView1->IsEmpty() ? -1 : idx;
  FitPreviewIfChecked();
  const QString name = LXEntryFile(*this, idx);
  if (QFileInfo(name).isFile()) AFilename = name;
}

void TForm1::Splitter1Moved() {
  if (!ThumbView) return;
  TLumivexMView& m = MView();
  if (m.GridWidth() != 1) {
    m.LockUpdate();
    m.SetThumbWidth(AThumbWidth);
    m.SetThumbHeight(AThumbHeight);
    m.UnlockUpdate();
    return;
  }
  // One column: the cell fills the view's width and keeps the thumbnail's aspect ratio (real
  // division: an integer quotient made heights jump or drop to 0).
  const int w = std::max(1, ThumbView->ClientWidth() - m.HorizBorder());
  const double aspect = AThumbWidth > 0 && AThumbHeight > 0 ? double(AThumbHeight) / AThumbWidth : 0.6;
  const int h = std::max(1, int(std::lround(w * aspect)));
  m.LockUpdate();
  m.SetThumbWidth(w);
  m.SetThumbHeight(h);
  m.UnlockUpdate();
  const QSignalBlocker b1(ThumbWidth2), b2(ThumbHeight2);
  ThumbWidth2->setValue(w);
  ThumbHeight2->setValue(h);
}

void TForm1::FrameIndex1Change() {
  if (!ThumbView) return;
  TLumivexMView& m = MView();
  const int sel = m.SelectedImage();
  if (ViewMultiSelecting(m) || sel < 0 || sel >= m.ImageCount()) return;
  const QString name = LXEntryFile(*this, sel);
  if (QFileInfo(name).isFile()) {
    AFilename = name;
    setWindowTitle(QString(kFormCaption) + "- " + name);
    TLXWaitCursor wait;
    PreviewIO().Params().ImageIndex = FrameIndex1->value() - 1;
    if (!PreviewIO().LoadFromFile(name.toStdString(), true)) LumivexView1->Blank();
    LumivexView1->Update();
    // The preview shows a frame of the file, not necessarily the selected entry.
    fPreviewEntry = FrameIndex1->value() - 1 == EntryFrame(sel) ? sel : -1;
    FitPreviewIfChecked();
  }
  TLXBitmap& b = LumivexView1->IEBitmap();
  const TIOParams& p = PreviewIO().Params();
  StatusBar1->SetPanelText(2, "Frames: " + QString::number(TLumivexMIO::FrameCount(AFilename.toStdString())));
  StatusBar1->SetPanelText(3, "Frame: " + FrameIndex1->text());
  StatusBar1->SetPanelText(5, FormatThousands(b.Width()) + " pixels x " + FormatThousands(b.Height()) + " pixels");
  StatusBar1->SetPanelText(6, LXBitsText(p.BitsPerSample, p.SamplesPerPixel, false));
  StatusBar1->SetPanelText(7, b.HasAlphaChannel() ? "Has AlphaChannel" : "No AlphaChannel");
}

int TForm1::EntryFrame(int idx) {
  int frame = 0;
  LXEntryFile(*this, idx, &frame);
  return frame;
}

void TForm1::LumivexMView1ImageSelect(int idx) {
  TLumivexMView& m = MView();
  // A Shift range or a drag reports every entry it adds: the first is shown at once and, when the
  // input event is over, the entry that is current then; the ones between are not loaded.
  if (idx >= 0 && property("lxPreviewPending").toBool()) return;
  if (idx >= 0) {
    setProperty("lxPreviewPending", true);
    QTimer::singleShot(0, this, [this, idx] {
      setProperty("lxPreviewPending", false);
      const int current = MView().SelectedImage();
      if (current >= 0 && current != idx) LumivexMView1ImageSelect(current);
    });
  }
  if (idx < 0 || idx >= m.ImageCount()) {
    // A multi-selected entry toggled off: nothing is selected any more.
    BlankPreview();
    UpdateStatusBar();
    UpdateControls();
    return;
  }
  if (ViewMultiSelecting(m)) {
    // While multi-selecting only the preview follows; the entry's file and type stay its own.
    ShowInPreview(idx);
    return;
  }
  TLXWaitCursor wait;
  const QString name = LXEntryFile(*this, idx);
  if (QFileInfo(name).isFile()) {
    {
      QSignalBlocker block(FrameIndex1);
      FrameIndex1->setMaximum(std::max(1, TLumivexMIO::FrameCount(name.toStdString())));
      FrameIndex1->setValue(1);
    }
    AFilename = name;
    setWindowTitle(QString(kFormCaption) + "- " + name);
    if (m.StoreType() != lxtNormal) {
      PreviewIO().Params().ImageIndex = EntryFrame(idx);
      if (!PreviewIO().LoadFromFile(name.toStdString(), true)) BlankPreview();
      LumivexView1->Update();
      fPreviewEntry = idx;
      FitPreviewIfChecked();
    } else {
      ShowInPreview(idx);
    }
  } else {
    // Pixels held in memory (snapshots, captures) are shown even without a file.
    ShowInPreview(idx);
  }
  UpdateStatusBar();
  UpdateControls();
}
