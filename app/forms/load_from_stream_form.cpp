/*
 * Shows loaded images in a view and writes captions from their I/O parameters. The images have to
 * be in the view before CaptionImages runs; showing the form triggers it, and images loaded later
 * need another call.
 */
#include "app/forms/load_from_stream_form.h"

#include "mview/qt/qt_mview.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QVBoxLayout>

TFormLoadFromStream::TFormLoadFromStream(QWidget* owner)
    : TLXOptionForm(owner, "LoadFromStream", 645, 373, false) {
  setObjectName("FormLoadFromStream");
  auto* lay = new QVBoxLayout(Body());
  auto* g = new QGroupBox("LumivexMView", Body());
  auto* gl = new QVBoxLayout(g);
  LumivexMView1 = LXCreateSandboxView(g, lxsdStandard);
  gl->addWidget(LumivexMView1);
  lay->addWidget(g);
  AddButton("Ok", Accepted, "Ok1");
}

void TFormLoadFromStream::CaptionImages() {
  TLumivexMView& v = LumivexMView1->MView();
  TLXMultiBitmap& list = v.LXMBitmap();
  // The parameter list and the view can differ in length; the smaller count keeps k valid in both.
  const int n = std::min<int>(list.ParamsList().Count(), v.ImageCount());
  for (int k = 0; k < n; ++k) {
    const TIOParams* p = list.Params(k);
    if (!p) continue;
    const QString name = QString::fromStdString(p->Filename);
    LumivexMView1->setToolTip(name);
    v.SetImageTopText(k, QFileInfo(name).fileName().toStdString());
    // Frames are counted from 1 for the reader, so entry 0 reads "Frame 1".
    v.SetImageBottomText(k, "Frame " + std::to_string(k + 1));
    v.SetImageInfoText(k, (QString::number(p->Width) + " x " + QString::number(p->Height) + " " + LXBitText(*p))
                              .toStdString());
  }
}

void TFormLoadFromStream::showEvent(QShowEvent* e) {
  // Captions are set on each show, not in the constructor, where the view is still empty.
  TLXOptionForm::showEvent(e);
  CaptionImages();
}
