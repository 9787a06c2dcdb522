#include "app/forms/drag_and_drop_form.h"

#include "app/forms/thumb_drag.h"
#include "mview/qt/qt_mview.h"

#include <QGroupBox>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace {
// Paints the insertion marker over the view without taking its mouse events.
class TMarkerOverlay : public QWidget {
public:
  TMarkerOverlay(QWidget* parent, const QLine* line) : QWidget(parent), fLine(line) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (fLine->isNull()) return;
    QPainter p(this);
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(*fLine);
  }

private:
  const QLine* fLine;
};
}  // namespace

TFormDragAndDrop::TFormDragAndDrop(QWidget* owner) : TLXOptionForm(owner, "Drag & Drop", 223, 555, true) {
  setObjectName("FormDragAndDrop");
  auto* lay = new QVBoxLayout(Body());
  auto* g = new QGroupBox("LumivexMView Drag Thumbnails", Body());
  g->setMinimumWidth(100);  // the title may be clipped; the form keeps its design width
  auto* gl = new QVBoxLayout(g);
  LumivexMView1 = LXCreateSandboxView(g, lxsdDragAndDrop);
  gl->addWidget(LumivexMView1);
  lay->addWidget(g);
  fOverlay = new TMarkerOverlay(LumivexMView1->viewport(), &fMarker);
  fOverlay->resize(4000, 4000);

  DragSource = new TLXThumbDragSource(LumivexMView1);
  DropTarget = new TLXThumbDropTarget(LumivexMView1);
  DropTarget->Accepts = [this](TLXQtMView* src) { return src == LumivexMView1; };
  DropTarget->OnDragOver = [this](TLXQtMView*, QPoint p) { DragOverAt(p.x(), p.y()); };
  DropTarget->OnDragLeave = [this] { SetMarker({}); };
  DropTarget->OnDrop = [this](TLXQtMView*, QPoint p) { DropAt(p.x(), p.y()); };
  AddButton("Ok", Accepted, "Ok1");
}

void TFormDragAndDrop::LoadFrom(TLumivexMView& from) {
  TLumivexMView& v = LumivexMView1->MView();
  const int first = v.ImageCount();
  LXCopyImagesInto(from, v, true);
  // The tag travels with the entry when it moves: the original index of each copy.
  for (int k = first; k < v.ImageCount(); ++k) v.SetImageTag(k, k - first);
}

void TFormDragAndDrop::SetMarker(const QLine& l) {
  fMarker = l;
  fOverlay->move(0, 0);  // scrolling the viewport moves its children along
  fOverlay->raise();
  fOverlay->update();
}

bool TFormDragAndDrop::DragOverAt(int x, int y) {
  TLumivexMView& v = LumivexMView1->MView();
  int idx = v.InsertingPoint(x, y);
  // Past the last image the marker goes under the last one.
  const bool after = idx >= v.ImageCount();
  if (after) idx = v.ImageCount() - 1;
  if (idx < 0) {
    SetMarker({});
    return false;
  }
  const int64_t ix = int64_t(v.ImageX(idx)) - v.ViewX();
  int64_t iy = int64_t(v.ImageY(idx)) - v.ViewY();
  if (after) iy += v.ThumbSizeInfo(itsOuter).Y;
  const int64_t x1 = ix + 10, x2 = ix + v.ThumbWidth() - 10;
  if (std::max({std::abs(x1), std::abs(x2), std::abs(iy)}) > INT_MAX / 2) return false;
  LumivexMView1->viewport()->update();
  SetMarker(QLine(int(x1), int(iy), int(x2), int(iy)));
  return true;
}

void TFormDragAndDrop::DropAt(int x, int y) {
  TLumivexMView& v = LumivexMView1->MView();
  SetMarker({});
  const int before = v.InsertingPoint(x, y);
  const int sel = v.SelectedImage();
  if (!v.EnableMultiSelect && sel >= 0) {
    // One image lands before the image at the inserting point: moving it forward, that image
    // moves up one place once it is out of the way.
    v.MoveImage(sel, before > sel ? before - 1 : before);
    return;
  }
  // In display order, as the multi-selection list sorted.
  v.MoveSelectedImagesTo(before, true);
}

std::vector<int> TFormDragAndDrop::ResultOrder() const {
  TLumivexMView& v = LumivexMView1->MView();
  std::vector<int> out;
  for (int k = 0; k < v.ImageCount(); ++k) out.push_back(v.ImageTag(k));
  return out;
}

bool LXApplyOrder(TLumivexMView& view, const std::vector<int>& order) {
  const int n = view.ImageCount();
  if (int(order.size()) != n) return false;
  std::vector<char> seen(size_t(n), 0);
  for (int i : order) {
    if (i < 0 || i >= n || seen[size_t(i)]) return false;
    seen[size_t(i)] = 1;
  }
  // cur[p] = the original index of the entry now at p.
  std::vector<int> cur(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) cur[size_t(i)] = i;
  view.LockUpdate();
  for (int p = 0; p < n; ++p) {
    const int j = int(std::find(cur.begin() + p, cur.end(), order[size_t(p)]) - cur.begin());
    if (j == p) continue;
    view.MoveImage(j, p);
    const int moved = cur[size_t(j)];
    cur.erase(cur.begin() + j);
    cur.insert(cur.begin() + p, moved);
  }
  view.UnlockUpdate();
  return true;
}
