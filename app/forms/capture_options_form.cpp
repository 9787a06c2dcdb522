/*
 * Builds the dialog that asks what to grab from the screen, and answers through small getters that
 * read the widgets directly. The widgets are the only store: Ok copies nothing and Cancel restores
 * nothing, so the dialog result must be checked before the getters are trusted as a choice.
 */
#include "app/forms/capture_options_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFormCaptureOptions::TFormCaptureOptions(QWidget* owner)
    : TLXOptionForm(owner, "Capture Options", 264, 281, false) {
  setObjectName("FormCaptureOptions");
  auto* lay = new QVBoxLayout(Body());
  lay->setContentsMargins(6, 4, 6, 0);
  lay->setSpacing(4);
  auto* src = new QGroupBox("Capture Source", Body());
  src->setObjectName("CaptureSource1");
  auto* sl = new QVBoxLayout(src);
  sl->setContentsMargins(6, 2, 6, 2);
  sl->setSpacing(0);
  CaptureSource1 = new QButtonGroup(this);
  const char* items[] = {"Capture current desktop", "Capture foreground window",
                         "Capture foreground window client area"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(items[i], src);
    // The loop index becomes the button id, so the order of the texts gives CaptureSource() its
    // meaning. Moving a text changes the number its button reports.
    CaptureSource1->addButton(r, i);
    sl->addWidget(r);
  }
  CaptureSource1->button(0)->setChecked(true);
  lay->addWidget(src);
  auto* delay = new QGroupBox("Delay", Body());
  auto* dl = new QHBoxLayout(delay);
  dl->setContentsMargins(6, 2, 6, 2);
  Delay1 = new QSpinBox(delay);
  Delay1->setObjectName("Delay1");
  // The spin box clamps typed and assigned values to this range, so Delay() needs no check of its
  // own; one arrow step takes 500 to 600.
  Delay1->setRange(0, 5000);
  Delay1->setSingleStep(100);
  Delay1->setGroupSeparatorShown(false);
  Delay1->setValue(500);
  dl->addWidget(Delay1);
  dl->addStretch(1);
  lay->addWidget(delay);
  ShowCursor1 = new QCheckBox("Show Cursor", Body());
  ShowCursor1->setObjectName("ShowCursor1");
  lay->addWidget(ShowCursor1);
  Label1 = new QLabel("To provide time to position the cursor before the capture, use a high delay time "
                      "(3000-5000 ms). The other Capture commands show further ways to grab the screen.",
                      Body());
  Label1->setWordWrap(true);
  lay->addWidget(Label1);
  lay->addStretch(1);
  AddButton("Ok", Accepted, "Ok1");
  AddButton("Cancel", Rejected, "Cancel1");
}

int TFormCaptureOptions::CaptureSource() const { return CaptureSource1->checkedId(); }
void TFormCaptureOptions::SetCaptureSource(int i) {
  // button() gives null for an id outside 0 to 2, so such an index leaves the current choice
  // standing.
  if (auto* b = CaptureSource1->button(i)) b->setChecked(true);
}
int TFormCaptureOptions::Delay() const { return Delay1->value(); }
bool TFormCaptureOptions::ShowCursor() const { return ShowCursor1->isChecked(); }
