// Dragging thumbnails inside the thumbnail view: a left-button move from a thumbnail starts the
// drag, the status bar shows the column and row under the pointer, a red line marks where the
// images will go, and the drop moves the selected images there.
#include "app/edit_state.h"
#include "app/file_ops.h"
#include "app/unit1.h"

#include "mview/qt/qt_mview.h"
#include "mview/store/image_info.h"
#include "pack/statusbar.h"

#include <QApplication>
#include <QCursor>
#include <QToolTip>
#include <algorithm>

namespace {
constexpr TColor kRed = 0x0000FF;  // 0x00BBGGRR

int KeyIndex(TLumivexMView& m, uint64_t key) {
  if (key == 0) return -1;
  for (int i = 0; i < m.ImageCount(); ++i)
    if (TLXImageInfo* e = m.Entry(i); e && e->Key == key) return i;
  return -1;
}

uint64_t KeyOf(TLumivexMView& m, int idx) {
  TLXImageInfo* e = m.Entry(idx);
  return e ? e->Key : 0;
}
}  // namespace

void TForm1::WireViewDrag() {
  TLumivexMView& m = MView();
  m.OnMouseDown = [this](TLXCustomMView*, int button, int, int x, int y) { LumivexMView1MouseDown(button, x, y); };
  m.OnMouseMove = [this](TLXCustomMView*, int buttons, int, int x, int y) { LumivexMView1MouseMove(buttons, x, y); };
  m.OnDragOver = [this](TLXCustomMView*, bool fromSelf, int x, int y, bool& accept) {
    accept = LumivexMView1DragOver(fromSelf, x, y);
  };
  m.OnDragDrop = [this](TLXCustomMView*, bool fromSelf, int x, int y) { LumivexMView1DragDrop(fromSelf, x, y); };
  m.OnEndDrag = [this](TLXCustomMView*) { LumivexMView1EndDrag(); };
  // The insertion line is drawn over the painted cells, so that every repaint keeps it.
  auto previous = m.OnDrawCanvas;
  m.OnDrawCanvas = [this, previous](TLXCustomMView* v, Canvas& c, const TLXRect& r) {
    if (previous) previous(v, c, r);
    if (!fDragLine.Visible) return;
    const int w = std::max(1, fDragLine.Width), lo = w / 2;
    c.ClearClip();
    if (fDragLine.X1 == fDragLine.X2)
      c.FillRect(LXRect(fDragLine.X1 - lo, std::min(fDragLine.Y1, fDragLine.Y2), fDragLine.X1 - lo + w,
                        std::max(fDragLine.Y1, fDragLine.Y2) + 1),
                 kRed);
    else
      c.FillRect(LXRect(std::min(fDragLine.X1, fDragLine.X2), fDragLine.Y1 - lo, std::max(fDragLine.X1, fDragLine.X2) + 1,
                        fDragLine.Y1 - lo + w),
                 kRed);
  };
}

void TForm1::LumivexMView1MouseDown(int button, int x, int y) {
  TLumivexMView& m = MView();
  // Only a press on a thumbnail can start a drag: dragging from empty space moves nothing.
  fDragPressOnImage = button == lxmbLeft && m.ImageAtPos(x, y, true) >= 0;
  fDragPress = QPoint(x, y);
}

void TForm1::LumivexMView1MouseMove(int buttons, int x, int y) {
  TLumivexMView& m = MView();
  // The hint names the file under the pointer.
  const int at = m.ImageAtPos(x, y, true);
  const std::string hint = at >= 0 ? LXFilePart(QString::fromStdString(m.ImageFileName(at))).toStdString() : "";
  if (hint != m.Hint) {
    m.Hint = hint;
    if (QToolTip::isVisible()) {
      if (hint.empty()) QToolTip::hideText();
      else QToolTip::showText(QCursor::pos(), QString::fromStdString(hint), ThumbView->viewport());
    }
  }
  if (!(buttons & lxmbLeft) || !fDragPressOnImage || m.Dragging() || m.ImageCount() == 0) return;
  // The drag starts once the pointer has left the platform's drag distance, so that a click whose
  // pointer shifts a pixel stays a click (a Ctrl-click still toggles, nothing is reordered).
  if ((QPoint(x, y) - fDragPress).manhattanLength() < QApplication::startDragDistance()) return;
  fDragPressOnImage = false;
  m.MouseInteract = 0;
  m.LXBeginDrag(true, -1);
}

TForm1::TLXDragPlace TForm1::DragPlaceAt(int x, int y) {
  TLXDragPlace p;
  TLumivexMView& m = MView();
  const int n = m.ImageCount();
  if (n == 0) return p;
  p.Index = m.InsertingPoint(x, y);
  const TLXPoint outer = m.ThumbSizeInfo(itsOuter);
  int64_t ix, iy;
  if (p.Index < n) {
    p.Col = m.ImageCol(p.Index);
    p.Row = m.ImageRow(p.Index);
    ix = m.ImageX(p.Index);
    iy = m.ImageY(p.Index);
  } else {
    // Past the last image: the place the next image would take.
    const int last = n - 1, cols = std::max(1, m.CalcGridWidth());
    p.Col = m.ImageCol(last) + 1;
    p.Row = m.ImageRow(last);
    ix = int64_t(m.ImageX(last)) + outer.X;
    iy = m.ImageY(last);
    if (p.Col >= cols) {
      p.Col = 0;
      ++p.Row;
      ix = m.ImageX(0);
      iy += outer.Y;
    }
  }
  ix -= m.ViewX();
  iy -= m.ViewY();
  const int sw = std::max(1, m.SelectionWidth);
  int64_t x1, y1, x2, y2;
  if (p.Col != 0) {
    x1 = x2 = ix - m.HorizBorder() / 2;
    y1 = iy + 2 * sw;
    y2 = iy + (m.ThumbHeight() - int64_t(m.VertBorder()) * sw * 2);
  } else {
    x1 = ix;
    x2 = ix + m.ThumbWidth();
    y1 = y2 = iy;
  }
  // Far outside the client the line is of no use (and would not fit the canvas' coordinates).
  constexpr int64_t kFar = 1 << 24;
  if (std::max({std::abs(x1), std::abs(x2), std::abs(y1), std::abs(y2)}) > kFar) return p;
  p.Line = {true, int(x1), int(y1), int(x2), int(y2), sw};
  return p;
}

bool TForm1::LumivexMView1DragOver(bool fromSelf, int x, int y) {
  if (!fromSelf || MView().ImageCount() == 0) {
    HideDragLine();
    return false;
  }
  const TLXDragPlace p = DragPlaceAt(x, y);
  StatusBar1->SetPanelText(3, "Col: " + QString::number(p.Col));
  StatusBar1->SetPanelText(4, "Row: " + QString::number(p.Row));
  fDragLine = p.Line;
  ThumbView->viewport()->update();
  return true;
}

void TForm1::HideDragLine() {
  if (!fDragLine.Visible) return;
  fDragLine.Visible = false;
  if (ThumbView) ThumbView->viewport()->update();
}

void TForm1::LumivexMView1DragDrop(bool fromSelf, int x, int y) {
  HideDragLine();
  TLumivexMView& m = MView();
  if (!fromSelf || m.ImageCount() == 0) return;
  // The preview and the editing history name entries by index: they follow their entries.
  TLXEditState& edit = TLXEditState::Of(*this);
  const uint64_t previewKey = KeyOf(m, fPreviewEntry), editKey = KeyOf(m, edit.ViewEntry);
  const int before = m.InsertingPoint(x, y);
  const int sel = m.SelectedImage();
  if (!m.EnableMultiSelect) {
    // One image lands before the image the line marks: moving it forward, that image moves up
    // one place once it is out of the way.
    if (sel >= 0) m.MoveImage(sel, before > sel ? before - 1 : before);
  } else {
    m.MultiSelectSortList();
    m.MoveSelectedImagesTo(before, true);
  }
  if (previewKey) fPreviewEntry = KeyIndex(m, previewKey);
  if (editKey) edit.ViewEntry = KeyIndex(m, editKey);
}

void TForm1::LumivexMView1EndDrag() {
  HideDragLine();
  TLumivexMView& m = MView();
  m.LXEndDrag();
  m.MouseInteract = mmiSelect;
  // Panels 3 and 4 showed the drag's column and row.
  UpdateStatusBar();
  UpdateControls();
}
