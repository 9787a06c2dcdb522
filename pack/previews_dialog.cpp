/*
 * Shows a modal dialog for editing an image's saving parameters and writes the edits back into the
 * caller's TIOParams. A Page holds pointers to the edit widgets that were created, and apply
 * copies their values into the parameters, both for the Apply button and after OK. LXDoPreviews
 * sits on top: it turns an index, or one of two special negative values, into an image of the
 * list, runs the dialog on that image's parameters, releases the bitmap and, when asked, spreads
 * the compression settings to the other images.
 */
#include "pack/previews_dialog.h"
#include "model/bitmap.h"
#include "pack/qimage_convert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {
// A null pointer means that the control was not built, either because its page is not shown or
// because the simplified form leaves it out. The widgets belong to the dialog, so a Page must not
// be used after the dialog is gone.
struct Page {
  QSpinBox* jpegQuality = nullptr;
  QCheckBox* jpegProgressive = nullptr;
  QComboBox* tiffCompression = nullptr;
  QCheckBox* gifInterlaced = nullptr;
  QCheckBox* pngInterlaced = nullptr;
  QSpinBox* pngCompression = nullptr;
};

const std::pair<TIOTIFFCompression, const char*> kTiff[] = {
    {ioTIFF_UNCOMPRESSED, "None"}, {ioTIFF_LZW, "LZW"}, {ioTIFF_PACKBITS, "PackBits"}, {ioTIFF_ZIP, "Deflate"},
    {ioTIFF_JPEG, "JPEG"}, {ioTIFF_G4FAX, "CCITT Group 4"}, {ioTIFF_G3FAX2D, "CCITT Group 3 2-D"},
};

// Parameters without a control keep their old values. With just the TIFF page open, for instance,
// JPEG_Quality and the PNG fields are left untouched.
void apply(const Page& pg, TIOParams& p) {
  if (pg.jpegQuality) p.JPEG_Quality = pg.jpegQuality->value();
  if (pg.jpegProgressive) p.JPEG_Progressive = pg.jpegProgressive->isChecked();
  if (pg.tiffCompression) p.TIFF_Compression = TIOTIFFCompression(pg.tiffCompression->currentData().toInt());
  if (pg.gifInterlaced) p.GIF_Interlaced = pg.gifInterlaced->isChecked();
  if (pg.pngInterlaced) p.PNG_Interlaced = pg.pngInterlaced->isChecked();
  if (pg.pngCompression) p.PNG_Compression = pg.pngCompression->value();
}
}  // namespace

bool LXPreviewsDialog(TIOParams& params, TLXBitmap* image, TPreviewParams pages, TIOPreviewsParams options,
                      bool simplified, QWidget* parent, const std::function<int(QDialog&)>& exec) {
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("LXPreviewsDialog"));
  dlg.setWindowTitle(QStringLiteral("Parameters"));
  auto* tabs = new QTabWidget(&dlg);
  Page pg;
  const TIOFileType ft = params.FileType;
  // ppAUTO compares against the file type read when the dialog was built. With ppAUTO | ppGIF and
  // a PNG file, both the GIF and the PNG pages appear.
  auto wants = [&](TPreviewParamsItem item, TIOFileType type) {
    if (pages & ppALL) return true;
    if (pages & item) return true;
    return (pages & ppAUTO) && ft == type;
  };
  // True when the flags would give no page at all, such as ppBMP alone, or ppAUTO with a file type
  // that has no page here. The JPEG page then stands in, so the tab widget is not empty. A new
  // page type must be added to both halves of this test.
  const bool noneChosen = !(pages & (ppALL | ppJPEG | ppTIFF | ppGIF | ppPNG)) &&
                          !((pages & ppAUTO) && (ft == fmtJPEG || ft == fmtTIFF || ft == fmtGIF || ft == fmtPNG));
  if (wants(ppJPEG, fmtJPEG) || noneChosen) {
    // The page starts without a parent; addTab below hands it to the tab widget, which then owns
    // it together with its controls.
    auto* w = new QWidget;
    auto* f = new QFormLayout(w);
    pg.jpegQuality = new QSpinBox(w);
    pg.jpegQuality->setObjectName(QStringLiteral("JPEG_Quality"));
    // The range is set before the value because a spin box clamps to its current range, which
    // starts as 0 to 99: a quality of 100 set first would become 99.
    pg.jpegQuality->setRange(1, 100);
    pg.jpegQuality->setValue(params.JPEG_Quality);
    f->addRow(QStringLiteral("Quality"), pg.jpegQuality);
    if (!simplified) {
      pg.jpegProgressive = new QCheckBox(w);
      pg.jpegProgressive->setChecked(params.JPEG_Progressive);
      f->addRow(QStringLiteral("Progressive"), pg.jpegProgressive);
    }
    tabs->addTab(w, QStringLiteral("JPEG"));
  }
  if (wants(ppTIFF, fmtTIFF)) {
    auto* w = new QWidget;
    auto* f = new QFormLayout(w);
    pg.tiffCompression = new QComboBox(w);
    pg.tiffCompression->setObjectName(QStringLiteral("TIFF_Compression"));
    for (const auto& [c, name] : kTiff) {
      pg.tiffCompression->addItem(QString::fromUtf8(name), int(c));
      // The entry was just appended, so count() - 1 is its index. The enum value travels as item
      // data, which lets apply read it back whatever the order of kTiff.
      if (c == params.TIFF_Compression) pg.tiffCompression->setCurrentIndex(pg.tiffCompression->count() - 1);
    }
    f->addRow(QStringLiteral("Compression"), pg.tiffCompression);
    tabs->addTab(w, QStringLiteral("TIFF"));
  }
  if (wants(ppGIF, fmtGIF)) {
    auto* w = new QWidget;
    auto* f = new QFormLayout(w);
    pg.gifInterlaced = new QCheckBox(w);
    pg.gifInterlaced->setObjectName(QStringLiteral("GIF_Interlaced"));
    pg.gifInterlaced->setChecked(params.GIF_Interlaced);
    f->addRow(QStringLiteral("Interlaced"), pg.gifInterlaced);
    tabs->addTab(w, QStringLiteral("GIF"));
  }
  if (wants(ppPNG, fmtPNG)) {
    auto* w = new QWidget;
    auto* f = new QFormLayout(w);
    pg.pngCompression = new QSpinBox(w);
    pg.pngCompression->setObjectName(QStringLiteral("PNG_Compression"));
    pg.pngCompression->setRange(0, 9);
    pg.pngCompression->setValue(params.PNG_Compression);
    f->addRow(QStringLiteral("Compression"), pg.pngCompression);
    pg.pngInterlaced = new QCheckBox(w);
    pg.pngInterlaced->setChecked(params.PNG_Interlaced);
    f->addRow(QStringLiteral("Interlaced"), pg.pngInterlaced);
    tabs->addTab(w, QStringLiteral("PNG"));
  }
  auto* preview = new QLabel(&dlg);
  preview->setObjectName(QStringLiteral("PreviewImage"));
  preview->setMinimumSize(200, 160);
  preview->setAlignment(Qt::AlignCenter);
  // Without an image the label stays blank, but the parameters can still be edited.
  if (image && !image->IsEmpty())
    preview->setPixmap(QPixmap::fromImage(LXBitmapToQImage(*image).scaled(200, 160, Qt::KeepAspectRatio,
                                                                         Qt::SmoothTransformation)));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  if (options & ioppApplyButton) {
    QPushButton* applyBtn = buttons->addButton(QDialogButtonBox::Apply);
    // Apply writes into params while the dialog stays open. The captured references stay valid
    // because exec runs inside this function, where pg and params are alive.
    QObject::connect(applyBtn, &QPushButton::clicked, &dlg, [&] { apply(pg, params); });
  }
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  auto* top = new QHBoxLayout;
  top->addWidget(preview);
  top->addWidget(tabs, 1);
  auto* lay = new QVBoxLayout(&dlg);
  lay->addLayout(top);
  lay->addWidget(buttons);
  // Any result other than Accepted skips the final write, yet edits already written by Apply are
  // not rolled back.
  if ((exec ? exec(dlg) : dlg.exec()) != QDialog::Accepted) return false;
  apply(pg, params);
  return true;
}

bool LXDoPreviews(TLumivexMIO& mio, int idx, TPreviewParams pages, TIOPreviewsParams options, bool simplified,
                  QWidget* parent, const std::function<int(QDialog&)>& exec) {
  TLXCustomMultiBitmap* list = mio.LXMBitmap();
  if (!list || list->Count() == 0) return false;
  bool all = false;
  if (idx == -7) {
    all = true;
    idx = 0;
  } else if (idx == -9) {
    // A missing view and a missing selection both end as a negative index. This has to be caught
    // before the clamp below, which would turn -1 into image 0.
    idx = mio.AttachedMView() ? mio.AttachedMView()->MIOSelectedImage() : -1;
    if (idx < 0) return false;
  }
  // With three images, an index of 10 becomes 2 and -1 becomes 0.
  idx = std::clamp(idx, 0, list->Count() - 1);
  TIOParams* p = list->Params(idx);
  if (!p) return false;
  TLXBitmap* bmp = list->GetTLXBitmap(idx);
  const bool ok = LXPreviewsDialog(*p, bmp, pages, options, simplified, parent, exec);
  // Pairs with GetTLXBitmap above and runs on OK and on Cancel alike.
  if (bmp) list->ReleaseBitmap(idx, false);
  if (ok && all) mio.DuplicateCompressionInfo(false);
  return ok;
}
