// The thumbnail view in the main window: put in place of its placeholder, driven by the
// thumbnail-size bar, filled with the files of the command line, showing the clicked image in
// the preview.
#include "app/unit1.h"

#include "io/lumivex_mio.h"
#include "mview/qt/qt_mview.h"
#include "pack/imageview.h"
#include "pack/statusbar.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QSpinBox>
#include <QSplitter>

namespace {
int ValueOr(QSpinBox* s, int fallback) { return s && s->value() > 0 ? s->value() : fallback; }
}  // namespace

TLumivexMView& TForm1::MView() { return ThumbView->MView(); }

void TForm1::CreateThumbnailView() {
  ThumbView = new TLXQtMView;  // the splitter adopts it in place of the placeholder
  ThumbView->setObjectName("LumivexMView1");
  SetThumbnailView(ThumbView);
  // Before the window is shown the splitter has no sizes to keep: the design widths again.
  Splitter1->setSizes({175, kDesignWidth - 175 - 407 - 12, 407});
  TLumivexMView& m = MView();
  m.LockUpdate();
  m.SetGridWidth(ValueOr(Columns1, 3));
  m.SetThumbWidth(ValueOr(ThumbWidth2, 125));
  m.SetThumbHeight(ValueOr(ThumbHeight2, 100));
  m.SetHorizBorder(HorzBorder1 ? HorzBorder1->value() : 4);
  m.SetVertBorder(VertBorder1 ? VertBorder1->value() : 4);
  m.SetDefaultBottomText(lxdtFilename);
  m.UnlockUpdate();
  m.OnImageSelect = [this](TLXCustomMView*, int idx) { LumivexMView1ImageSelect(idx); };
  connect(Columns1, &QSpinBox::valueChanged, this, [this] { Columns1Change(); });
  connect(ThumbWidth2, &QSpinBox::valueChanged, this, [this] { ThumbWidth2Change(); });
  connect(ThumbHeight2, &QSpinBox::valueChanged, this, [this] { ThumbHeight2Change(); });
  connect(HorzBorder1, &QSpinBox::valueChanged, this, [this] { HorzBorder1Change(); });
  connect(VertBorder1, &QSpinBox::valueChanged, this, [this] { VertBorder1Change(); });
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
  TLumivexMIO mio;
  mio.SetAttachedMView(&m);
  m.LockUpdate();
  for (const QString& f : files) {
    if (!QFileInfo(f).isFile()) continue;
    const int first = m.ImageCount();
    mio.LoadFromFile(QFileInfo(f).absoluteFilePath().toStdString(), true);
    // Every frame is captioned with its file's name (and its frame number when there are several).
    const int n = m.ImageCount() - first;
    const std::string name = QFileInfo(f).fileName().toStdString();
    for (int i = 0; i < n; ++i) {
      m.SetImageFileName(first + i, QFileInfo(f).absoluteFilePath().toStdString());
      m.SetImageBottomText(first + i, n > 1 ? name + " [" + std::to_string(i + 1) + "]" : name);
    }
  }
  m.UnlockUpdate();
  if (m.ImageCount() > 0) {
    m.SetSelectedImage(0);
    ShowInPreview(0);
  }
}

void TForm1::ShowInPreview(int idx) {
  if (!ThumbView) return;
  TLumivexMView& m = MView();
  TLXBitmap* bmp = m.GetTLXBitmap(idx, true);
  if (!bmp) {
    LumivexView1->Blank();
    return;
  }
  LumivexView1->IEBitmap().Assign(*bmp);
  m.ReleaseBitmap(idx, false);
  LumivexView1->Update();
  if (Fit1->isChecked()) LumivexView1->Fit();
  const QString name = QString::fromStdString(m.ImageFileName(idx));
  if (QFileInfo(name).isFile()) {
    AFilename = name;
    setWindowTitle(QString(kFormCaption) + "- " + AFilename);
    StatusBar1->SetPanelText(0, QFileInfo(name).absolutePath() + "/");
    StatusBar1->SetPanelText(1, QFileInfo(name).fileName());
  }
  StatusBar1->SetPanelText(3, "Frame: " + QString::number(idx + 1));
  StatusBar1->SetPanelText(9, "Images: " + FormatThousands(m.ImageCount()));
}

void TForm1::LumivexMView1ImageSelect(int idx) {
  if (idx < 0) return;
  ShowInPreview(idx);
}
