/*
 * Shows a source and a destination thumbnail view side by side and copies images from the first to
 * the second. A drop on the destination and the Copy button both end in CopyTo, which differs only
 * in the point it is given. The source keeps its images.
 */
#include "app/forms/inserting_point_form.h"

#include "app/forms/thumb_drag.h"
#include "mview/qt/qt_mview.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFormInsertingPoint::TFormInsertingPoint(QWidget* owner)
    : TLXOptionForm(owner, "InsertingPoint- Drag and Drop Between LumivexMViews", 490, 552, false, "Tahoma", 8) {
  setObjectName("FormInsertingPoint");
  auto* lay = new QHBoxLayout(Body());
  auto* gs = new QGroupBox("LumivexMView Source", Body());
  auto* gsl = new QVBoxLayout(gs);
  LumivexMView1 = LXCreateSandboxView(gs, lxsdInsertingPoint, "LumivexMView1");
  gsl->addWidget(LumivexMView1);
  lay->addWidget(gs, 1);
  Copy1 = new QPushButton("Copy ->", Body());
  Copy1->setObjectName("Copy1");
  Copy1->setAutoDefault(false);
  Copy1->setToolTip("Copy selected images from LumivexMView1 to LumivexMView2 (or drag and drop)");
  lay->addWidget(Copy1);
  auto* gd = new QGroupBox("LumivexMView Destination", Body());
  auto* gdl = new QVBoxLayout(gd);
  LumivexMView2 = LXCreateSandboxView(gd, lxsdInsertingPoint, "LumivexMView2");
  gdl->addWidget(LumivexMView2);
  lay->addWidget(gd, 1);

  DragSource = new TLXThumbDragSource(LumivexMView1);
  DropTarget = new TLXThumbDropTarget(LumivexMView2);
  DropTarget->OnDrop = [this](TLXQtMView*, QPoint p) { CopyTo(p.x(), p.y()); };
  // The button has no drop position, so the view's own top left corner serves as the point.
  connect(Copy1, &QPushButton::clicked, this, [this] { CopyTo(0, 0); });

  AddButton("Ok", Accepted, "Ok1");
  // With -1 the button gets no closing action, so clearing leaves the dialog open.
  Clear1 = AddButton("Clear", -1, "Clear1");
  connect(Clear1, &QPushButton::clicked, this, [this] { LumivexMView2->MView().Clear(); });
}

int TFormInsertingPoint::CopyTo(int x, int y) {
  TLumivexMView& src = LumivexMView1->MView();
  TLumivexMView& dst = LumivexMView2->MView();
  std::vector<int> list = src.MultiSelectedImages();
  if (list.empty() && src.SelectedImage() >= 0) list.push_back(src.SelectedImage());
  // The point is looked up once, before anything is inserted. From there the position advances per
  // copied image: starting at 2, three images land at 2, 3 and 4 and keep their order.
  int at = dst.InsertingPoint(x, y);
  int copied = 0;
  dst.LockUpdate();
  for (int k : list) {
    TLXBitmap* b = src.GetTLXBitmap(k, false);
    if (!b) continue;  // an entry without pixels has nothing to copy
    dst.InsertImageEx(at, imsNever);
    dst.SetImage(at, *b);
    // Each bitmap obtained is released, after SetImage has used it.
    src.ReleaseBitmap(k, false);
    ++at;
    ++copied;
  }
  dst.UnlockUpdate();
  return copied;
}
