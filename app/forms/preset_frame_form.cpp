/*
 * Lets the user choose a thumbnail frame and its two colours and applies each change to the target
 * view immediately. List changes go through PresetFrameIndex1Change and colour changes through
 * ColorChange; both hand the current colours, converted to the view's notation, to
 * LXApplyPresetFrame. Since the view is altered live, Cancel does not take changes back.
 */
#include "app/forms/preset_frame_form.h"

#include "app/forms/preset_frames.h"
#include "mview/qt/qt_mview.h"
#include "pack/colorbox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

TFormPresetThumbnailFrame::TFormPresetThumbnailFrame(TLXQtMView* target, QWidget* owner)
    : TLXOptionForm(owner, "Preset Thumbnail Frame", 274, 211, false, "Tahoma", 8), fTarget(target) {
  setObjectName("FormPresetThumbnailFrame");
  auto* lay = new QVBoxLayout(Body());
  auto* g = new QGroupBox("Preset Thumbnail Frame", Body());
  auto* fl = new QFormLayout(g);
  PresetFrameIndex1 = new QComboBox(g);
  PresetFrameIndex1->setObjectName("PresetFrameIndex1");
  PresetFrameIndex1->addItems({"Rounded Frame", "FilmStrip", "Spiral Notebook", "Picture Frame", "Normal"});
  // Set before the signal is connected, so opening the form does not touch the view.
  PresetFrameIndex1->setCurrentIndex(4);
  fl->addRow("Preset Frame Index", PresetFrameIndex1);
  SelectedColor1 = new TLXColorBox(g);
  SelectedColor1->setObjectName("SelectedColor1");
  SelectedColor1->SetSelected(0xC0DCC0);  // money green
  fl->addRow("Selected Color", SelectedColor1);
  UnselectedColor1 = new TLXColorBox(g);
  UnselectedColor1->setObjectName("UnselectedColor1");
  UnselectedColor1->SetSelected(0xFFFFFF);
  fl->addRow("Unselected Color", UnselectedColor1);
  lay->addWidget(g);
  connect(PresetFrameIndex1, &QComboBox::currentIndexChanged, this, [this] {
    if (!fPresetting) PresetFrameIndex1Change();
  });
  connect(SelectedColor1, &TLXColorBox::ColorSelected, this, [this] { ColorChange(); });
  connect(UnselectedColor1, &TLXColorBox::ColorSelected, this, [this] { ColorChange(); });
  AddButton("Ok", Accepted, "Ok1");
  AddButton("Cancel", Rejected, "Cancel1");
}

void TFormPresetThumbnailFrame::SetPresetIndex(int index) {
  // setCurrentIndex emits its signal before it returns, so the flag is up just long enough to keep
  // the handler from running. The index is clamped: -1 selects 0 and 9 selects 4.
  fPresetting = true;
  PresetFrameIndex1->setCurrentIndex(std::clamp(index, 0, 4));
  fPresetting = false;
}

void TFormPresetThumbnailFrame::PresetFrameIndex1Change() {
  if (!fTarget) return;
  const int n = PresetFrameIndex1->currentIndex();
  LXApplyPresetFrame(*fTarget, n, LXBoxToViewColor(SelectedColor1->Selected()),
                     LXBoxToViewColor(UnselectedColor1->Selected()));
  // "Normal" also needs the plain layout back, and LXResetPresetFrame ends with its own Update;
  // the other entries are refreshed here.
  if (n == 4) LXResetPresetFrame(*fTarget);
  else fTarget->MView().Update();
  // An empty selection gives -1, which is not reported.
  if (OnPresetChanged && n >= 0) OnPresetChanged(n);
}

void TFormPresetThumbnailFrame::ColorChange() {
  if (!fTarget) return;
  const int n = PresetFrameIndex1->currentIndex();
  // "Normal" has no frame to tint, so a colour change only sets the flat style.
  if (n > 3) {
    fTarget->MView().SetStyle(lxmsFlat);
    return;
  }
  LXApplyPresetFrame(*fTarget, n, LXBoxToViewColor(SelectedColor1->Selected()),
                     LXBoxToViewColor(UnselectedColor1->Selected()));
  fTarget->MView().Update();
}
