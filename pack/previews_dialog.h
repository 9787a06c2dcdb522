#pragma once
// The parameters-preview dialog: edits the saving parameters of one image (JPEG, TIFF, GIF,
// PNG pages) beside a preview of it.
#include "io/lumivex_mio.h"
#include <QString>
#include <functional>

class QWidget;
class QDialog;

enum TPreviewParamsItem : unsigned {
  ppALL = 1u << 0, ppAUTO = 1u << 1, ppJPEG = 1u << 2, ppTIFF = 1u << 3, ppGIF = 1u << 4, ppBMP = 1u << 5,
  ppPNG = 1u << 6, ppJ2000 = 1u << 7, ppPDF = 1u << 8
};
using TPreviewParams = unsigned;
enum TIOPreviewsParamsItem : unsigned { ioppDefaultLockPreview = 1u << 0, ioppApplyButton = 1u << 1 };
using TIOPreviewsParams = unsigned;

// The dialog over params (pages: ppAUTO picks the page of params' file type, ppALL shows all).
// Apply (with ioppApplyButton) and OK write the edits into params; Cancel after Apply keeps
// what was applied. Result: closed with OK.
// exec shows the dialog modally (default: QDialog::exec).
bool LXPreviewsDialog(TIOParams& params, TLXBitmap* image, TPreviewParams pages, TIOPreviewsParams options,
                      bool simplified, QWidget* parent, const std::function<int(QDialog&)>& exec = {});

// The engine's DoPreviews: idx -7 edits image 0 and copies its compression settings to every
// image, -9 the attached view's selected image; other indexes that image (0 when negative).
// False with no images, for -9 without a selection, or when cancelled.
bool LXDoPreviews(TLumivexMIO& mio, int idx, TPreviewParams pages, TIOPreviewsParams options, bool simplified,
                  QWidget* parent, const std::function<int(QDialog&)>& exec = {});
