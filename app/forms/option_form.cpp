/*
 * Provides the frame the option dialogs are built on, plus helpers for their sandbox views. The
 * constructor stacks an empty body over a button panel; a derived form lays out the body and adds
 * its buttons with AddButton. The free functions create and style a view, fill it with copied
 * images, word the bit depth and translate system colours between two notations.
 */
#include "app/forms/option_form.h"

#include "mview/qt/qt_mview.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

TLXOptionForm::TLXOptionForm(QWidget* owner, const QString& caption, int clientWidth, int clientHeight,
                             bool sizeable, const QString& fontName, int ptSize)
    : QDialog(owner) {
  setWindowTitle(caption);
  QFont f(fontName);
  f.setPointSize(ptSize);
  setFont(f);
  QPalette pal = palette();
  // The dialog background is painted with the Window role, so this gives it the colour of input
  // fields.
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
  setAutoFillBackground(true);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  fBody = new QWidget(this);
  fBody->setObjectName("Body");
  lay->addWidget(fBody, 1);
  fPanel = new QWidget(this);
  fPanel->setObjectName("Panel1");
  fPanel->setFixedHeight(32);
  auto* pl = new QHBoxLayout(fPanel);
  pl->setContentsMargins(6, 3, 6, 3);
  // The stretch comes first and takes up the spare width, which pushes the buttons to the right.
  pl->addStretch(1);
  lay->addWidget(fPanel);
  if (sizeable) {
    resize(clientWidth, clientHeight);
  } else {
    setFixedSize(clientWidth, clientHeight);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
  }
}

QPushButton* TLXOptionForm::AddButton(const QString& caption, int result, const QString& objectName) {
  auto* b = new QPushButton(caption, fPanel);
  if (!objectName.isEmpty()) b->setObjectName(objectName);
  // Without this, a focused button in a QDialog would take over the Enter key from the default
  // button.
  b->setAutoDefault(false);
  static_cast<QHBoxLayout*>(fPanel->layout())->addWidget(b);
  if (result == QDialog::Accepted) {
    b->setDefault(true);
    connect(b, &QPushButton::clicked, this, &QDialog::accept);
  } else if (result == QDialog::Rejected) {
    connect(b, &QPushButton::clicked, this, &QDialog::reject);
  }
  // Any other result gets no connection, and the caller attaches its own action to the returned
  // button.
  return b;
}

TLXQtMView* LXCreateSandboxView(QWidget* parent, TLXSandboxDesign design, const QString& name) {
  auto* v = new TLXQtMView(parent);
  v->setObjectName(name);
  v->setMinimumSize(60, 60);  // the forms' design sizes decide, not the view's size hint
  LXApplySandboxDesign(*v, design);
  return v;
}

void LXApplySandboxDesign(TLXQtMView& w, TLXSandboxDesign design) {
  TLumivexMView& v = w.MView();
  // The values common to all designs are set first and the switch then overrides or adds to them,
  // all under one update lock. Values a case does not mention, such as the borders for
  // lxsdInsertingPoint, stay as the view had them.
  v.LockUpdate();
  v.SetTextMargin(0);
  v.ThumbnailsBackground = clBtnFace;
  v.ThumbnailsBackgroundSelected = clBtnFace;
  v.Background = clBtnFace;
  v.ThumbnailsBorderWidth = 0;
  v.ThumbnailsBorderColor = clBlack;
  v.MultiSelectionOptions = 0;
  v.SetGridWidth(1);
  v.SetDefaultTopText(lxdtNone);
  v.SetDefaultInfoText(lxdtNone);
  v.SetDefaultBottomText(lxdtNone);
  v.SetThumbnailDisplayFilter(rfNone);
  switch (design) {
    case lxsdStandard:
      v.SetStoreType(lxtNormal);
      v.SetThumbnailSize(150, 150);
      v.SetHorizBorder(4);
      v.SetVertBorder(4);
      v.SelectionColor = 13542013;
      v.SetStyle(lxmsFlat);
      v.SetEnableMultiSelect(true);
      v.SelectedFontColor = clNone;
      v.ThumbnailResampleFilter = rfFastLinear;
      break;
    case lxsdInsertingPoint:
      v.SetThumbnailSize(150, 150);
      v.SetEnableMultiSelect(true);
      break;
    case lxsdDragAndDrop:
      v.SetThumbnailSize(150, 150);
      v.SetHorizBorder(4);
      v.SetVertBorder(8);
      break;
    case lxsdProperties:
      v.SetThumbnailSize(125, 125);
      w.resize(154, w.height());
      break;
  }
  v.UnlockUpdate();
}

QString LXBitText(int bitsPerSample, int samplesPerPixel) {
  const int bits = bitsPerSample * samplesPerPixel;
  // 8 bits x 3 samples gives "RGB24-bit", 8 x 4 gives "RGBA32-bit", and 16 x 3 gives "RGB48-bit".
  return bits == 32 ? QString("RGBA32-bit") : "RGB" + QString::number(bits) + "-bit";
}

QString LXBitText(const TIOParams& p) { return LXBitText(p.BitsPerSample, p.SamplesPerPixel); }

// The two views must be different: the source count is read again on each pass, so appending to
// the source itself would keep the loop going.
void LXCopyImagesInto(TLumivexMView& from, TLumivexMView& to, bool withParams) {
  to.LockUpdate();
  for (int k = 0; k < from.ImageCount(); ++k) {
    // The new index differs from k when the target already holds images: with three there, the
    // first copy is entry 3.
    const int n = to.AppendImage();
    if (TLXBitmap* b = from.GetTLXBitmap(k, false)) {
      to.SetImage(n, *b);
      from.ReleaseBitmap(k, false);
    }
    if (withParams) {
      TIOParams* src = from.LXMBitmap().Params(k);
      TIOParams* dst = to.LXMBitmap().Params(n);
      if (src && dst) dst->Assign(*src);
    }
  }
  to.UnlockUpdate();
}

uint32_t LXBoxToViewColor(uint32_t c) {
  // Only the top byte decides: 0x8000000F becomes 0xFF00000F, while an ordinary colour such as
  // 0x00C0DCC0 passes through.
  return (c & 0xFF000000u) == 0x80000000u ? (0xFF000000u | (c & 0xFFu)) : c;
}

uint32_t LXViewToBoxColor(uint32_t c) {
  return LXIsSystemColor(c) ? (0x80000000u | (c & 0xFFu)) : c;
}
