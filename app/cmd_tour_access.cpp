// The Image Access menu of the property tour: lending, copying and setting an entry's pixels.
#include "app/cmd_tour_common.h"
#include "app/unit1.h"
#include "mview/qt/qt_mview.h"
#include "pack/imageview.h"

#include <QApplication>

namespace {
constexpr int kBar = 3;
constexpr const char* kMenu = "Image Access";

void CopyToLXBitmapCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  const int i = v.SelectedImage();
  f.BlankPreview();
  TourPause(TourPauseMs);
  f.LumivexView1->Update();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  TourPause(TourPauseMs);
  // The view may have changed while the window was live; the selection is checked again.
  if (i < 0 || i >= v.ImageCount()) return;
  v.CopyToLXBitmap(i, f.LumivexView1->IEBitmap(), false);
  f.LumivexView1->Update();
}

// The preview shows a copy of the lent bitmap, which goes back at once.
void BorrowIntoPreview(TForm1& f) {
  TLumivexMView& v = f.MView();
  const int i = v.SelectedImage();
  TLXBitmap* b = v.GetTLXBitmap(i, false);
  if (!b) {
    f.BlankPreview();
    return;
  }
  f.LumivexView1->IEBitmap().Assign(*b);
  f.LumivexView1->Update();
  f.LumivexView1->Fit();
  v.ReleaseBitmap(i, true);
}

// A new image 0 set from the file loaded into the preview.
void SetFromPreview(TForm1& f, bool emptyFilter) {
  QString name;
  if (!TourOpenFile(f, name, emptyFilter) || !TourPreviewLoad(f, name)) return;
  TLumivexMView& v = f.MView();
  v.InsertImageEx(0, imsNever);
  v.SetImage(0, f.LumivexView1->IEBitmap());
  v.Update();
}

// A red 5-pixel outline from (0, 0) to (32, 32), clipped to the bitmap.
void RedSquare(TLXBitmap& b) {
  if (b.PixelFormat() != lx24RGB) b.SetPixelFormat(lx24RGB);
  const int pen = 5, lo = -pen / 2, hi = 32 + pen / 2;
  for (int y = std::max(0, lo); y <= std::min(b.Height() - 1, hi); ++y) {
    auto* row = static_cast<TRGB*>(b.GetScanline(y));
    for (int x = std::max(0, lo); x <= std::min(b.Width() - 1, hi); ++x) {
      const bool edge = x <= lo + pen - 1 || x >= hi - pen + 1 || y <= lo + pen - 1 || y >= hi - pen + 1;
      if (edge) row[x] = TRGB{0, 0, 255};
    }
  }
}

void UpdateImageCmd(TForm1& f) {
  TLumivexMView& v = f.MView();
  const int i = v.SelectedImage();
  if (i < 0) return;
  TLXBitmap* b = v.GetTLXBitmap(i, false);
  if (!b) return;
  RedSquare(*b);
  v.InsertImageEx(0, imsNever);
  v.SetImage(0, *b);
  v.UpdateImage(0);
  // The lent bitmap goes back to the entry it came from, now one further on.
  v.ReleaseBitmap(i + 1, true);
  v.Update();
}
}  // namespace

TLXCommandTable TourAccessCommands() {
  TLXCommandTable t;
  for (const char* c : {"Bitmap", "LXBitmap", "PrepareSpaceFor", "SetImageRect"})
    t.push_back({kBar, kMenu, c, nullptr, cfNotImpl});
  t.push_back({kBar, kMenu, "CopyToLXBitmap", CopyToLXBitmapCmd, cfSel | cfWait});
  for (const char* c : {"GetBitmap", "GetTLXBitmap", "ReleaseBitmap"})
    t.push_back({kBar, kMenu, c, BorrowIntoPreview, cfSel | cfWait});
  t.push_back({kBar, kMenu, "SetLXBitmap", [](TForm1& f) { SetFromPreview(f, false); }});
  t.push_back({kBar, kMenu, "SetImage", [](TForm1& f) { SetFromPreview(f, false); }});
  t.push_back({kBar, kMenu, "SetImageEx", [](TForm1& f) { SetFromPreview(f, true); }});
  t.push_back({kBar, kMenu, "UpdateImage", UpdateImageCmd});
  return t;
}
